// What the System Manager applies: the permissions of its two modes, the
// visibility of each "Apply To" scope, names and staff kinds, and the
// insertion and removal of staves, on two parts of three staves and eight
// bars (two lines of four bars) with an ossia staff.
#include "LayoutDialogs/SystemManagerEdits.h"

#include "IO/InstrumentTemplates.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace bv;

// Each case pairs a mode and a scope with the controls expected to be editable. Names depend on
// the scope only in ordinary mode: off for the two system scopes, on from the score part upwards.
// Super mode turns visibility and voice checks off and opens names, insertion and removal in the
// scopes tried.
TEST(SystemManagerPermissionsTest, ModeAndScopeDecideTheEditableControls)
{
    // One insert column stands for both insertAbove and insertBelow. Instruments and applyVoices
    // have no column because the loop expects them to be true in every case.
    struct Case
    {
        bool super;
        int scope;
        bool visibility, voiceChecks, names, insert, remove, applyVisibility, applyNames;
    };
    const Case cases[] = {
        {false, kScopeSystem, true, true, false, false, false, true, false},
        {false, kScopeSystemOnward, true, true, false, false, false, true, false},
        {false, kScopeScorePart, true, true, true, false, false, true, false},
        {false, kScopeAll, true, true, true, false, false, true, false},
        {false, kScopeSuperSystem, false, true, true, false, false, true, false},
        {true, kScopeSystem, false, false, true, true, true, false, true},
        {true, kScopeAll, false, false, true, true, true, false, true},
        {true, kScopeSuperSystem, false, false, true, true, true, false, true},
    };
    for (const Case& c : cases) {
        const SystemPermissions p = PermissionsFor(c.super, c.scope);
        // Names the failing case in the message: the bool prints as 0 or 1, followed by the scope
        // code.
        const std::string at = std::to_string(c.super) + "/" + std::to_string(c.scope);
        EXPECT_EQ(p.visibility, c.visibility) << at;
        EXPECT_EQ(p.voiceChecks, c.voiceChecks) << at;
        EXPECT_EQ(p.names, c.names) << at;
        EXPECT_TRUE(p.instruments) << at;
        EXPECT_EQ(p.insertAbove, c.insert) << at;
        EXPECT_EQ(p.insertBelow, c.insert) << at;
        EXPECT_EQ(p.remove, c.remove) << at;
        EXPECT_EQ(p.applyVisibility, c.applyVisibility) << at;
        EXPECT_EQ(p.applyNames, c.applyNames) << at;
        EXPECT_TRUE(p.applyVoices) << at;
    }
}

TEST(SystemManagerPermissionsTest, ApplyToNewNeedsActiveModeAndAWholePartScope)
{
    // Walks the five list positions. ScopeCodeAt and ScopeIndexOf must be inverses, or a chosen
    // entry would come back as a different scope.
    for (int nIndex = 0; nIndex < 5; ++nIndex) {
        const int nScope = ScopeCodeAt(nIndex);
        EXPECT_EQ(ScopeIndexOf(nScope), nIndex);
        const bool bWhole = nScope == kScopeScorePart || nScope == kScopeAll;
        // With the flags true and false the scope alone decides the answer; the two other flag
        // pairs below refuse whatever the scope is.
        EXPECT_EQ(CanApplyToNew(true, false, nScope), bWhole) << nScope;
        EXPECT_FALSE(CanApplyToNew(true, true, nScope)) << nScope;
        EXPECT_FALSE(CanApplyToNew(false, false, nScope)) << nScope;
    }
    // A code that matches no list position answers -1, so callers must test for it before using
    // the result as an index.
    EXPECT_EQ(ScopeIndexOf(7), -1);
    EXPECT_EQ(ControllingValueAt(0), kControllingActive);
    EXPECT_EQ(ControllingValueAt(1), kControllingSuper);
}

TEST(SystemManagerNamesTest, TypedNamesGetTheirAbbreviation)
{
    // Fifteen characters pass unchanged; a longer name keeps its first 14 and gets a full stop.
    // "Contrabassoon II" has 16, so it becomes "Contrabassoon " plus ".", with the space kept. The
    // umlaut cases show that characters are counted and not UTF-8 bytes: 15 characters there take
    // 19 bytes and still fit.
    const struct
    {
        const char* name;
        const char* abbreviation;
    } cases[] = {{"Contrabassoon I", "Contrabassoon I"},
                 {"Contrabassoon II", "Contrabassoon ."},
                 {"Ütrabassoonäöü!", "Ütrabassoonäöü!"},
                 {"Ütrabassoonäöü!!", "Ütrabassoonäöü."}};
    for (const auto& c : cases)
        EXPECT_EQ(AbbreviationOf(CString(QString::fromUtf8(c.name))), CString(QString::fromUtf8(c.abbreviation)))
            << c.name;
}

// The editing context needs a view to scroll; this one ignores the request, so the tests run
// without a window.
class SystemManagerView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
};

class SystemManagerEditsTest : public ::testing::Test
{
protected:
    // Part 0: regular 0, regular 1, an ossia below regular 1, regular 2;
    // part 1: three staves. Every measure shown.
    void SetUp() override
    {
        // After the insertion m_pPart holds staff 0, staff 1, the ossia at index 2 and the last
        // regular staff at index 3. The null transaction keeps this step out of the history, which
        // the insertion and removal test counts from zero.
        m_pPart = AddPart(3);
        m_pPart->GetManager()->InsertStaffUndoable(nullptr, OSSIA_BELOW, 2);
        AddPart(3);
        // Both parts are made fully visible before they are paginated, so the "11111111" strings
        // and the line breaks start from a known state.
        for (CPart* pPart : {m_pPart, m_doc.Score().GetPart(1)}) {
            for (CSystem* pBar : pPart->GetManager()->GetSystems())
                for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                    pBar->GetMeasure(s)->ApplyHidden(false);
            pPart->Repaginate();
        }
        // The context comes last because the tests ask it for the current line, which exists only
        // once the parts have pages.
        m_context = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
        m_context->EnsureCursor();
    }

    CPart* AddPart(int nStaves)
    {
        // The width of 52000 less two margins of 1000 leaves 50000 for the music. The expected
        // strings depend on this breaking eight bars into two lines of four, so a change of size
        // here can upset them.
        CPart* pPart = scoretest::MakePart(m_doc, nStaves, 8);
        PageFormat format;
        format.width = 52000;
        format.height = 200000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        return pPart;
    }

    // Counts regular staves only, so Regular(2) is the staff at index 3 while the ossia is
    // present. The pointer is looked up again on every call, which matters after staves were
    // inserted or removed.
    CStaff* Regular(int i) const { return m_pPart->GetManager()->GetRegularStaff(i); }

    // "1" for a shown measure, "0" for a hidden one, bar by bar.
    static std::string Shown(const CStaff* pStaff)
    {
        std::string text;
        // A bar without a measure object counts as hidden, so the text has one digit for every bar
        // of the staff.
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
            text += pStaff->GetMeasure(b) && pStaff->GetMeasure(b)->IsShown() ? '1' : '0';
        return text;
    }

    // Serialises the whole score, so comparing two results shows whether an undo restored
    // everything that is written out and not just the staff under test.
    std::vector<std::uint8_t> Bytes()
    {
        EnfStreamWriter writer;
        m_doc.Score().WriteEnf(writer);
        return std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
    }

    void ApplyNames(SystemManagerEdits& edits)
    {
        // ApplyNamesAndVoices gets its undo group from here, whereas the tests call ApplyToScore
        // and ApplyToNewPart without opening one.
        m_doc.Transaction().Begin(kUndoSystemManagerChanges);
        edits.ApplyNamesAndVoices(m_pPart, &m_doc.Transaction());
        m_doc.Transaction().End();
    }

    // The context is given pointers to the document's score and transaction and to the view.
    // Members are destroyed in reverse order, so it must stay declared after both.
    scoretest::TestScoreDocument m_doc;
    SystemManagerView m_view;
    CPart* m_pPart = nullptr;
    std::unique_ptr<ScoreEditingContext> m_context;
};

TEST_F(SystemManagerEditsTest, EachScopeHidesTheUncheckedStaffWhereItReaches)
{
    // The strings hold eight bars, four to a line. Null strings mark the scope that deletes the
    // staff instead of hiding it, so there is nothing left to read.
    struct Case
    {
        int scope;
        bool secondLine;
        const char* staff;   // regular 1 after the apply
        const char* ossia;   // its ossia staff
        int staffCount;
    };
    // From the first line kScopeSystem hides bars 0 to 3 and gives "00001111". From the second
    // line kScopeSystemOnward hides bars 4 to 7 and leaves the first line, giving "11110000".
    // kScopeAll drops regular 1 together with its ossia, so four staves become two.
    const Case cases[] = {
        {kScopeSystem, false, "00001111", "00001111", 4},
        {kScopeSystemOnward, true, "11110000", "11110000", 4},
        {kScopeScorePart, false, "00000000", "00000000", 4},
        {kScopeAll, false, nullptr, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        if (c.secondLine)
            m_context->GoToNextLine();
        // Both baselines are taken per case, after the cursor move, so the checks below measure
        // this apply alone.
        const std::vector<std::uint8_t> before = Bytes();
        const int nHistory = m_doc.History().UndoCount();
        SystemManagerEdits edits;
        edits.Load(m_pPart, m_context->GetCurrentLine());
        // The staff must start checked, or unchecking it would be no change and the case would
        // prove nothing.
        ASSERT_TRUE(edits.IsCheckedInLine(1));
        edits.SetCheckedInLine(1, false);
        edits.applyVisibility = true;
        edits.ApplyToScore(*m_context, c.scope);

        CSystemManager* pManager = m_pPart->GetManager();
        ASSERT_EQ(pManager->GetStaffCount(), c.staffCount);
        if (c.staff) {
            EXPECT_EQ(Shown(Regular(1)), c.staff);
            EXPECT_EQ(Shown(pManager->GetStaff(2)), c.ossia);
        } else {
            // Two staves in total and two regular ones means that the ossia went with its staff.
            EXPECT_EQ(pManager->CountRegularStaves(), 2);
        }
        EXPECT_EQ(Shown(Regular(0)), "11111111");
        // The whole apply must form a single undo group. Groups count from zero, so the new one
        // sits at index nHistory.
        ASSERT_EQ(m_doc.History().UndoCount(), nHistory + 1);
        EXPECT_EQ(m_doc.History().GetGroup(nHistory)->GetNameId(), kUndoSystemManagerChanges);

        m_doc.History().Undo();
        // Undo restores the model; the pages are laid out again before the bytes are compared.
        m_pPart->Repaginate();
        EXPECT_EQ(Bytes(), before);
        // A new context replaces the one whose cursor was placed before the apply and the undo, so
        // no case inherits the position of the one before it.
        m_context = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
        m_context->EnsureCursor();
    }
}

TEST_F(SystemManagerEditsTest, SuperSystemAppliesNoVisibility)
{
    const std::vector<std::uint8_t> before = Bytes();
    SystemManagerEdits edits;
    edits.Load(m_pPart, m_context->GetCurrentLine());
    edits.SetCheckedInLine(1, false);
    // A voice change is requested along with the hidden staff, and the byte comparison at the end
    // shows that this scope writes neither to the score.
    edits.SetVoiceKept(0, 0, false);
    edits.applyVisibility = true;
    edits.ApplyToScore(*m_context, kScopeSuperSystem);
    EXPECT_EQ(Shown(Regular(1)), "11111111");
    EXPECT_EQ(Bytes(), before);
}

TEST_F(SystemManagerEditsTest, AVoiceSwitchedOffLosesItsNotesInTheCurrentLineOnly)
{
    CStaff* pStaff = Regular(0);
    // Every bar gets a rest so that voice 0 has something to lose in both lines; otherwise the
    // digits for the second line could not be 1.
    for (int b = 0; b < 8; ++b)
        ASSERT_NE(pStaff->GetMeasure(b)->InsertMeasureRest(nullptr), nullptr);
    ASSERT_TRUE(pStaff->GetMeasure(0)->HasVoice(0));
    SystemManagerEdits edits;
    edits.Load(m_pPart, m_context->GetCurrentLine());
    // Voices are addressed by the staff's index in the part, ossias included, so the index is read
    // from the staff.
    edits.SetVoiceKept(pStaff->GetIndex(), 0, false);
    edits.applyVisibility = true;
    edits.ApplyToScore(*m_context, kScopeSystem);
    std::string voices;
    for (int b = 0; b < 8; ++b)
        voices += pStaff->GetMeasure(b)->HasVoice(0) ? '1' : '0';
    // Bars 0 to 3 are the current line and lose the voice. The next check shows that removing a
    // voice does not hide the staff.
    EXPECT_EQ(voices, "00001111");
    EXPECT_EQ(Shown(pStaff), "11111111");
}

TEST_F(SystemManagerEditsTest, StaffKindsChangeOnlyWhereTheEntryWasEdited)
{
    CStaff* pTab = Regular(2);
    // The tablature staff is the witness: its kind may change only when its own row is edited.
    pTab->ConvertToTablature(nullptr, 6, nullptr, false, nullptr);
    ASSERT_TRUE(pTab->IsTablature());

    SystemManagerEdits edits;
    edits.Load(m_pPart, m_context->GetCurrentLine());
    // Rows follow the regular staves here: row 2 below is Regular(2), although the ossia pushes
    // that staff to index 3.
    edits.Rows().SetNames(0, "Violin", "Vl.");
    edits.applyNames = true;
    ApplyNames(edits);
    EXPECT_EQ(Regular(0)->GetName(), CString("Violin"));
    EXPECT_EQ(Regular(0)->GetShortName(), CString("Vl."));
    EXPECT_TRUE(pTab->IsTablature());

    // The rows are loaded again so that the earlier edit of row 0 no longer counts, and applyNames
    // is set again after the load.
    edits.Load(m_pPart, m_context->GetCurrentLine());
    edits.Rows().SetNames(2, "Guitar", "Gt.");
    edits.Rows().SetNames(1, "Drum", "Dr.");
    edits.applyNames = true;
    ApplyNames(edits);
    EXPECT_FALSE(pTab->IsTablature());
    // Leaving tablature must reset the staff space in every bar of the staff, not just in the
    // current line.
    for (int b = 0; b < pTab->GetMeasureCount(); ++b)
        EXPECT_EQ(pTab->GetMeasure(b)->GetParam(MEASUREPARAM_STAFF_SPACE), 457) << b;
    EXPECT_TRUE(Regular(1)->IsPercussion());

    // Renaming another staff keeps the percussion staff as it is.
    edits.Load(m_pPart, m_context->GetCurrentLine());
    edits.Rows().SetNames(0, "Viola", "Va.");
    edits.applyNames = true;
    ApplyNames(edits);
    EXPECT_TRUE(Regular(1)->IsPercussion());

    // "Apply to New" always applies names: unedited staves keep their kind.
    CStaff* pSecondTab = Regular(0);
    // This staff becomes a tablature after the earlier applies, so the coming load sees it as one
    // and no row is edited.
    pSecondTab->ConvertToTablature(nullptr, 6, nullptr, false, nullptr);
    ASSERT_TRUE(pSecondTab->IsTablature());
    edits.Load(m_pPart, m_context->GetCurrentLine());
    edits.applyNames = true;
    edits.ApplyToNewPart(m_pPart, &m_doc.Transaction());
    EXPECT_TRUE(pSecondTab->IsTablature());
    EXPECT_TRUE(Regular(1)->IsPercussion());
}

TEST_F(SystemManagerEditsTest, ACommittedNameCopiesAStaffOrATemplate)
{
    InstrumentTemplateTable table;
    const int nTemplate = table.AddDefaultRow();
    ASSERT_GE(nTemplate, 0);
    table.GetRow(nTemplate)->SetName("Cellone");
    table.GetRow(nTemplate)->SetShortName("Vcn.");
    table.GetRow(nTemplate)->program = 42;
    // The score table is built once the row has its names and program, so the lookups below find a
    // finished template.
    ScoreTemplateTable scoreTable(table);

    SystemManagerEdits edits;
    edits.Load(m_pPart, m_context->GetCurrentLine());
    SystemListModel& rows = edits.Rows();
    rows.SetNames(0, "Flute", "Fl.");
    // The four voices all get program 73, so the copy to row 1 can be checked voice by voice.
    for (int v = 0; v < 4; ++v)
        rows.SetVoiceProgram(0, v, 73);

    // Another staff's name, in any case: its settings.
    CommitPartName(rows, 1, "  fLUTE ", &scoreTable);
    EXPECT_EQ(rows.Entry(1).name, CString("Flute"));
    EXPECT_EQ(rows.Entry(1).abbreviation, CString("Fl."));
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(rows.VoiceProgram(1, v), 73);
    // A template's name: the template.
    CommitPartName(rows, 2, "CELLONE", &scoreTable);
    EXPECT_EQ(rows.Entry(2).name, CString("Cellone"));
    EXPECT_EQ(rows.Entry(2).abbreviation, CString("Vcn."));
    EXPECT_EQ(rows.Entry(2).templateIndex, nTemplate);
    // The template has one program, and even the last voice receives it.
    EXPECT_EQ(rows.VoiceProgram(2, 3), 42);
    // Its own name changes nothing; a new one gets its abbreviation.
    CommitPartName(rows, 0, "FLUTE", &scoreTable);
    EXPECT_EQ(rows.Entry(0).name, CString("Flute"));
    // This name matches neither a row nor the template, so it is kept trimmed and shortened: 16
    // characters give "Contrabassoon .".
    CommitPartName(rows, 0, " Contrabassoon II ", &scoreTable);
    EXPECT_EQ(rows.Entry(0).name, CString("Contrabassoon II"));
    EXPECT_EQ(rows.Entry(0).abbreviation, CString("Contrabassoon ."));
    // Nothing reached the score.
    EXPECT_EQ(Regular(0)->GetOwnName(), CString());
}

TEST_F(SystemManagerEditsTest, ApplyToNewKeepsTheLineBreaksAndOnlyTheCheckedStaves)
{
    auto barsPerLine = [this] {
        // Reads the layout afresh on every call, since the apply may replace the pages. Each count
        // is followed by a space, hence "4 4 ".
        std::string text;
        for (int p = 0; p < m_pPart->GetPageCount(); ++p)
            for (SystemLayout* pLine : m_pPart->GetPage(p)->GetLines())
                text += std::to_string(pLine->GetSystemCount()) + " ";
        return text;
    };
    const std::string lines = barsPerLine();
    ASSERT_EQ(lines, "4 4 ");

    SystemManagerEdits edits;
    edits.Load(m_pPart, m_context->GetCurrentLine());
    edits.SetCheckedInLine(1, false);
    edits.Rows().SetNames(0, "Violin", "Vl.");
    edits.applyVisibility = true;
    edits.applyNames = true;
    edits.ApplyToNewPart(m_pPart, &m_doc.Transaction());

    CSystemManager* pManager = m_pPart->GetManager();
    // Unchecking regular 1 removes its ossia as well, so regular 0 and the former regular 2
    // remain.
    ASSERT_EQ(pManager->GetStaffCount(), 2);
    EXPECT_EQ(Regular(0)->GetName(), CString("Violin"));
    for (CStaff* pStaff : pManager->GetStaves()) {
        EXPECT_EQ(Shown(pStaff), "11111111");
        // Bar 5 lies in the second line although the edits were loaded from the first, so the
        // spacing must reach the whole part.
        EXPECT_EQ(pStaff->GetMeasure(5)->GetParam(MEASUREPARAM_STAFF_SPACE), 457);
        EXPECT_EQ(pStaff->GetMeasure(5)->GetParam(MEASUREPARAM_SPACE_ABOVE), 2743);
    }
    EXPECT_EQ(pManager->GetSystem(3)->GetParam(SYSPARAM_LINE_MARGIN), 914);
    EXPECT_EQ(barsPerLine(), lines);
}

TEST_F(SystemManagerEditsTest, InsertedStaffStartsHiddenAndRemovalTakesItsOssia)
{
    const std::vector<std::uint8_t> before = Bytes();
    // The new staff takes position 1 and pushes the old regular 1 down, which raises the regular
    // count from 3 to 4.
    CStaff* pNew = InsertSystemStaff(m_pPart, 1, &m_doc.Transaction());
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(Regular(1), pNew);
    EXPECT_EQ(m_pPart->GetManager()->CountRegularStaves(), 4);
    EXPECT_EQ(Shown(pNew), "00000000");
    ASSERT_EQ(m_doc.History().Count(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), kUndoCreateStaff);
    // After this undo pNew no longer belongs to the part and must not be used.
    m_doc.History().Undo();
    m_pPart->Repaginate();
    EXPECT_EQ(Bytes(), before);

    ASSERT_TRUE(RemoveSystemStaff(Regular(1), &m_doc.Transaction()));
    CSystemManager* pManager = m_pPart->GetManager();
    EXPECT_EQ(pManager->GetStaffCount(), 2);
    for (CStaff* pStaff : pManager->GetStaves())
        EXPECT_FALSE(pStaff->IsOssia());
    // The count is 1 and not 2 because a new step discards the undone insertion; index 0 now holds
    // the deletion.
    ASSERT_EQ(m_doc.History().Count(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), kUndoDeleteStaff);
    m_doc.History().Undo();
    m_pPart->Repaginate();
    EXPECT_EQ(Bytes(), before);

    // A part's only staff stays.
    CPart* pSingle = AddPart(1);
    EXPECT_FALSE(RemoveSystemStaff(pSingle->GetManager()->GetStaff(0), &m_doc.Transaction()));
    EXPECT_EQ(pSingle->GetManager()->GetStaffCount(), 1);
}

} // namespace
