/*
 * Tests pasting staves between parts and repairing the clefs around pasted bars. CopyInto on a
 * staff or part carries bars, measure values, instruments and names to a target, noting in a
 * CPasteAssociationsMap which target object stands for which source id, while a contents-only
 * paste leaves the target's layout and names alone. RepairClefsAroundPaste is then tried by itself
 * on a prepared staff, with a table of cases. Source and target live in one document, and values
 * in the source differ from the defaults so that a value that was not copied can be told from one
 * that was.
 */
#include "ScoreTestSupport.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/ScoreServices.h"

#include <gtest/gtest.h>

#include <string>

namespace gridpaste_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;
using scoretest::TestTemplates;

// Records the calls a job makes on its progress.
class RecordingProgress : public IScoreProgress
{
public:
    // Every call adds a piece ending in a semicolon, so one string comparison checks the calls,
    // their arguments and their order together, as in "begin 2;step 1;end;".
    void BeginSubRange(int nParts) override { log += "begin " + std::to_string(nParts) + ";"; }
    void Step(int nParts) override { log += "step " + std::to_string(nParts) + ";"; }
    void EndSubRange() override { log += "end;"; }
    // Never reporting a cancellation lets the job run to its end, so the log covers the whole
    // paste.
    bool IsCancelled() const override { return false; }

    std::string log;
};

// A clipboard part of one staff and two bars (widths 12000 and 9000, line
// parameters set on the second, own name, template 1, grouping flags, a
// voice program and a measure layout value) and a target part of one staff
// and one bar, in one score.
class StaffPasteTest : public ::testing::Test
{
protected:
    StaffPasteTest()
    {
        // The templates must be in place before SetInstrumentTemplate(1) refers to one by index.
        // Index 0 is Flute and index 1 is Oboe.
        m_doc.Score().SetInstrumentTemplates(std::make_unique<TestTemplates>(
            std::vector<TestTemplates::Row>{{"Flute", "Fl", 73, 0}, {"Oboe", "Ob", 68, 0}}));
        m_pSourcePart = MakePart(m_doc, 1, 2);
        m_pTargetPart = MakePart(m_doc, 1, 1);
        CSystemManager* pSource = m_pSourcePart->GetManager();
        pSource->GetSystem(0)->SetWidth(12000);
        pSource->GetSystem(1)->SetWidth(9000);
        // Line parameters are set on the second bar only, since that is the one the target lacks
        // and has to create. The four values differ so that swapped parameters would be noticed.
        pSource->GetSystem(1)->SetParam(SYSPARAM_LINE_MARGIN, 500);
        pSource->GetSystem(1)->SetParam(SYSPARAM_LEFT_INDENT, 11);
        pSource->GetSystem(1)->SetParam(SYSPARAM_RIGHT_INDENT, 22);
        pSource->GetSystem(1)->SetParam(SYSPARAM_NAMES_OFFSET, 33);
        m_pSource = pSource->GetStaff(0);
        m_pSource->SetInstrumentTemplate(1);
        // The name deliberately differs from that of template 1, Oboe. A pasted staff showing
        // "Piccolo" together with the short name "Ob" then proves that the own name was copied
        // while the short name still comes from the template.
        m_pSource->SetName("Piccolo");
        m_pSource->ApplyBracketing(0x117);
        m_pSource->GetInstrument(0, nullptr)->SetProgram(40);
        // The two measures get different values, so a paste that mixed up the bars would fail.
        m_pSource->GetMeasure(0)->SetParam(MEASUREPARAM_SPACE_ABOVE, 3000);
        m_pSource->GetMeasure(1)->SetParam(MEASUREPARAM_SPACE_ABOVE, 3100);
        m_pTarget = m_pTargetPart->GetManager()->GetStaff(0);
    }

    CSystem* TargetBar(int n) const { return m_pTargetPart->GetManager()->GetSystem(n); }

    TestScoreDocument m_doc;
    // These point at objects made through m_doc and are never deleted by the fixture. Bars are
    // looked up by index through TargetBar instead, because a paste can add some.
    CPart* m_pSourcePart = nullptr;
    CPart* m_pTargetPart = nullptr;
    CStaff* m_pSource = nullptr;
    CStaff* m_pTarget = nullptr;
};

TEST_F(StaffPasteTest, AStaffPastesItsBarsMeasuresInstrumentsAndNames)
{
    CPasteAssociationsMap associations;
    RecordingProgress progress;
    // The null arguments are the transaction, so nothing is recorded, and the options, so the
    // defaults apply. The final false asks for a full paste rather than contents only.
    m_pSource->CopyInto(m_pTarget, nullptr, associations, nullptr, &progress, 0, 0, false);

    ASSERT_EQ(m_pTargetPart->GetManager()->GetSystemCount(), 2);
    EXPECT_GRID_SOUND(m_pTargetPart);
    // The existing bar keeps its width; the added bar takes the source's
    // width and line parameters.
    EXPECT_EQ(TargetBar(0)->GetNominalWidth(), kDefaultBarWidth);
    EXPECT_EQ(TargetBar(1)->GetNominalWidth(), 9000);
    EXPECT_EQ(TargetBar(1)->GetParam(SYSPARAM_LINE_MARGIN), 500);
    EXPECT_EQ(TargetBar(1)->GetParam(SYSPARAM_LEFT_INDENT), 11);
    EXPECT_EQ(TargetBar(1)->GetParam(SYSPARAM_RIGHT_INDENT), 22);
    EXPECT_EQ(TargetBar(1)->GetParam(SYSPARAM_NAMES_OFFSET), 33);
    // The measures pasted themselves (their layout values came along).
    EXPECT_EQ(m_pTarget->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 3000);
    EXPECT_EQ(m_pTarget->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_ABOVE), 3100);
    // The map leads from a source id to the target object, for measures as well as for the staff;
    // the second measure's entry points at a measure that exists only because of this paste.
    EXPECT_EQ(associations.FindMeasure(m_pSource->GetMeasure(1)->GetId()), m_pTarget->GetMeasure(1));
    // Instruments, grouping, template and names.
    EXPECT_EQ(m_pTarget->GetVoiceInstrument(0)->GetProgram(), 40);
    EXPECT_EQ(m_pTarget->GetGroupingFlags(), 0x117u);
    EXPECT_EQ(m_pTarget->GetTemplateIndex(), 1);
    EXPECT_STREQ(m_pTarget->GetName(), "Piccolo");
    EXPECT_STREQ(m_pTarget->GetShortName(), "Ob");
    EXPECT_TRUE(m_pTarget->GetOwnShortName().IsEmpty()) << "the template's abbreviation is stored empty";
    EXPECT_EQ(associations.Find(m_pSource->GetId()), m_pTarget);
    // The source has two bars, so one sub-range of two parts is opened, one step is reported per
    // bar, and the range is closed.
    EXPECT_EQ(progress.log, "begin 2;step 1;step 1;end;");
}

TEST(StaffPasteOptionsTest, ResizingExistingBarsNeedsBothOptionBytes)
{
    struct Case
    {
        bool everything;
        bool resize;
        std::int32_t width;
    };
    // All four combinations are tried. A single option leaves the existing bar at the default
    // width, and only both together give it the source's 12000.
    for (const Case& c : {Case{false, false, kDefaultBarWidth}, Case{true, false, kDefaultBarWidth},
                          Case{false, true, kDefaultBarWidth}, Case{true, true, 12000}}) {
        // The trace names the failing case by its two flags: "10" is everything without resizing.
        SCOPED_TRACE(std::to_string(c.everything) + std::to_string(c.resize));
        TestScoreDocument doc;
        CPart* pSourcePart = MakePart(doc, 1, 1);
        CPart* pTargetPart = MakePart(doc, 1, 1);
        pSourcePart->GetManager()->GetSystem(0)->SetWidth(12000);
        PasteOptions options;
        options.Set(PasteOptions::PASTE_EVERYTHING, c.everything);
        options.Set(PasteOptions::RESIZE_EXISTING_BARS, c.resize);
        CPasteAssociationsMap associations;
        pSourcePart->GetManager()->GetStaff(0)->CopyInto(pTargetPart->GetManager()->GetStaff(0), nullptr,
                                                         associations, &options, nullptr, 0, 0, false);
        EXPECT_EQ(pTargetPart->GetManager()->GetSystem(0)->GetNominalWidth(), c.width);
    }
}

TEST_F(StaffPasteTest, ContentsOnlyLeavesMeasuresBarlinesAndNamesAlone)
{
    CPasteAssociationsMap associations;
    RecordingProgress progress;
    m_pSource->CopyInto(m_pTarget, nullptr, associations, nullptr, &progress, 0, 0, true);
    // A progress object is passed but must stay unused: a contents-only paste reports no steps.
    EXPECT_EQ(progress.log, "");
    // The value 2286 and the flags 7 checked below are what the target had before; only the
    // instrument program, 40, comes across, along with the staff's entry in the map.
    EXPECT_EQ(m_pTarget->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 2286);
    EXPECT_EQ(m_pTarget->GetTemplateIndex(), 0);
    EXPECT_EQ(m_pTarget->GetGroupingFlags(), 7u);
    EXPECT_EQ(m_pTarget->GetVoiceInstrument(0)->GetProgram(), 40);
    EXPECT_EQ(associations.Find(m_pSource->GetId()), m_pTarget);
    // A target without a measure at the bar index still gets its bar.
    CPasteAssociationsMap more;
    m_pSource->CopyInto(m_pTarget, nullptr, more, nullptr, nullptr, 5, 0, true);
    // Index 5 lies far beyond the last bar, yet the part ends with two bars, not the six that
    // filling up to that index would take. The bar is appended at the end.
    EXPECT_EQ(m_pTargetPart->GetManager()->GetSystemCount(), 2);
    EXPECT_GRID_SOUND(m_pTargetPart);
}

TEST_F(StaffPasteTest, APasteIsUndoneAndRedoneAsOneGroup)
{
    CPart* pMidiTarget = nullptr;
    {
        m_doc.EnableMidi();
        // This target is made after MIDI was enabled, whereas the fixture's parts were built
        // before. The paste and its history are therefore tried on a part with a MIDI side.
        pMidiTarget = MakePart(m_doc, 1, 1);
    }
    CStaff* pTarget = pMidiTarget->GetManager()->GetStaff(0);
    EditTransaction& t = m_doc.Transaction();
    CPasteAssociationsMap associations;
    t.Begin(0);
    m_pSource->CopyInto(pTarget, &t, associations, nullptr, nullptr, 0, 0, false);
    t.End();
    ASSERT_EQ(pMidiTarget->GetManager()->GetSystemCount(), 2);
    EXPECT_STREQ(pTarget->GetName(), "Piccolo");
    EXPECT_GRID_SOUND(pMidiTarget);

    ASSERT_TRUE(m_doc.History().Undo());
    // One Undo has to reverse everything the paste did: the added bar, the grouping flags, the
    // template, the name and the measure value. If a part of the paste opened its own group, some
    // of these would remain.
    EXPECT_EQ(pMidiTarget->GetManager()->GetSystemCount(), 1);
    EXPECT_EQ(pTarget->GetGroupingFlags(), 7u);
    EXPECT_EQ(pTarget->GetTemplateIndex(), 0);
    EXPECT_TRUE(pTarget->GetOwnName().IsEmpty());
    EXPECT_EQ(pTarget->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 2286);
    EXPECT_GRID_SOUND(pMidiTarget);

    ASSERT_TRUE(m_doc.History().Redo());
    EXPECT_EQ(pMidiTarget->GetManager()->GetSystemCount(), 2);
    // The second measure is the telling one: its bar was removed by Undo, so Redo must create it
    // again and also restore the value 3100 inside it.
    EXPECT_EQ(pTarget->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_ABOVE), 3100);
    EXPECT_STREQ(pTarget->GetName(), "Piccolo");
    EXPECT_GRID_SOUND(pMidiTarget);
}

TEST(GridPasteTest, AssociatedStavesTakeTheirContentsAndTheTargetRelinksItsGroups)
{
    TestScoreDocument doc;
    CPart* pSourcePart = MakePart(doc, 2, 1);
    CPart* pTargetPart = MakePart(doc, 2, 1);
    CStaff* pSource = pSourcePart->GetManager()->GetStaff(0);
    CStaff* pTarget = pTargetPart->GetManager()->GetStaff(1);
    pSource->GetInstrument(0, nullptr)->SetProgram(41);
    pSource->SetName("Viola");
    for (CStaff* pStaff : pTargetPart->GetManager()->GetStaves())
        pStaff->ApplyBracketing(STAFFGROUP_BARLINE);
    CPasteAssociationsMap associations;
    // Source staff 0 is registered to target staff 1, so the test fails if staves are matched by
    // position instead of by the map.
    associations.Register(pSource->GetId(), pTarget);
    PasteOptions options;
    options.Set(PasteOptions::INSERT_NEW_BARS, true);

    pSourcePart->CopyInto(pTargetPart->GetManager(), 0, nullptr, associations, &options);

    // The associated staff takes its contents only: the instruments, not the name.
    EXPECT_EQ(pTarget->GetVoiceInstrument(0)->GetProgram(), 41);
    EXPECT_TRUE(pTarget->GetOwnName().IsEmpty());
    // Members without first and last bits become one group.
    EXPECT_EQ(pTargetPart->GetManager()->GetStaff(0)->GetGroupingFlags(), 3u);
    EXPECT_EQ(pTarget->GetGroupingFlags(), 5u);
    EXPECT_GRID_SOUND(pTargetPart);
}

// --- clefs around pasted bars ---------------------------------------------------------------

// One staff of four bars: bar 0 starts with a treble clef; bar 1 (the
// pasted bar) and bar 2 may start with clefs of their own.
struct ClefCase
{
    const char* name;
    int pastedKind; // own clef of bar 1, 0 for none
    int nextKind;   // own clef of bar 2, 0 for none
    int first;
    int last;
    // The two arrays answer different questions: whether a clef object stands at the bar's start,
    // and which clef applies there. In the second case bar 3 has no clef of its own (0) but reads
    // treble (1), taken from the clef restored in bar 2.
    int leading[4]; // kind of each bar's own clef at position 0 afterwards, 0 none
    int start[4];   // kind of the clef in force at each bar's start
};

const ClefCase kClefCases[] = {
    {"a pasted clef repeating the clef in force goes", kClefTreble, 0, 1, 1, {1, 0, 0, 0}, {1, 1, 1, 1}},
    {"the bar after a pasted clef change gets the old clef back", kClefBass, 0, 1, 1, {1, 2, 1, 0}, {1, 2, 1, 1}},
    {"a bar after the paste with its own clef keeps it", kClefBass, kClefBass, 1, 1, {1, 2, 2, 0}, {1, 2, 2, 2}},
    {"a paste at the first bar has nothing before it", kClefBass, 0, 0, 1, {1, 2, 0, 0}, {1, 2, 2, 2}},
    {"a paste up to the last bar has nothing after it", kClefBass, 0, 1, 3, {1, 2, 0, 0}, {1, 2, 2, 2}},
};

int LeadingKind(CMeasure* pMeasure)
{
    // Returning 0 for a missing clef matches the table's notation for a bar without its own clef.
    CClefChunk* pClef = pMeasure->FindLeadingClef();
    return pClef ? pClef->GetKind() : 0;
}

TEST(RepairClefsTest, ClefsAroundPastedBars)
{
    for (const ClefCase& c : kClefCases) {
        SCOPED_TRACE(c.name);
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 4);
        CSystemManager* pManager = pPart->GetManager();
        CStaff* pStaff = pManager->GetStaff(0);
        // This clef keeps the kind it was inserted with, the treble clef that the table gives as 1
        // for bar 0; the optional clefs after it are changed to the kinds of the case.
        InsertClef(nullptr, pStaff->GetMeasure(0), 0, pManager->NewId());
        if (c.pastedKind)
            InsertClef(nullptr, pStaff->GetMeasure(1), 0, pManager->NewId())->ChangeClef(nullptr, c.pastedKind);
        if (c.nextKind)
            InsertClef(nullptr, pStaff->GetMeasure(2), 0, pManager->NewId())->ChangeClef(nullptr, c.nextKind);
        // The clefs were inserted directly, so the clef in force at each bar is brought up to date
        // before the repair relies on it.
        pStaff->UpdateClefs();

        pManager->RepairClefsAroundPaste(nullptr, pManager->GetSystem(c.first), pManager->GetSystem(c.last));

        for (int b = 0; b < 4; ++b) {
            SCOPED_TRACE("bar " + std::to_string(b));
            CMeasure* pMeasure = pStaff->GetMeasure(b);
            EXPECT_EQ(LeadingKind(pMeasure), c.leading[b]);
            // This is an assertion, not an expectation, because the next line dereferences the
            // pointer.
            ASSERT_NE(pMeasure->GetClefChunk(), nullptr);
            EXPECT_EQ(pMeasure->GetClefChunk()->GetKind(), c.start[b]);
            if (CClefChunk* pClef = pMeasure->FindLeadingClef()) {
                // A clef that stays must be visible, so a redundant clef has to be removed and may
                // not be kept in a hidden state.
                EXPECT_FALSE(pClef->IsHidden());
            }
        }
    }
}

TEST(RepairClefsTest, TheRepairIsUndoneWithThePaste)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    InsertClef(nullptr, pStaff->GetMeasure(0), 0, pManager->NewId());
    InsertClef(nullptr, pStaff->GetMeasure(1), 0, pManager->NewId())->ChangeClef(nullptr, kClefBass);
    pStaff->UpdateClefs();
    EditTransaction& t = doc.Transaction();
    t.Begin(0);
    pManager->RepairClefsAroundPaste(&t, pManager->GetSystem(1), pManager->GetSystem(1));
    t.End();
    // Confirms that the repair really put a treble clef into bar 2; without it, the check after
    // Undo would pass even if nothing had been done.
    ASSERT_EQ(LeadingKind(pStaff->GetMeasure(2)), kClefTreble);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pStaff->GetMeasure(2)->FindLeadingClef(), nullptr);
    // The bass clef in bar 1 was inserted without a transaction and survives Undo. With the
    // restored treble clef gone, it governs bar 2 again.
    EXPECT_EQ(pStaff->GetMeasure(2)->GetClefChunk()->GetKind(), kClefBass);
}

} // namespace gridpaste_test
