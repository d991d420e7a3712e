// The score clipboard on scores built in code: what a copy keeps, where an
// object paste lands, the three bar-paste modes, undo and redo, repeated
// pastes, the merged styles and templates, and the association map.
#include "ClipboardTestSupport.h"

#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Model/Operation.h"

#include <gtest/gtest.h>

#include <set>

namespace cliptest {

using namespace bv;
using Chunk = std::pair<std::int32_t, std::string>;
using Positions = std::vector<std::int32_t>;

// ---- copy -------------------------------------------------------------------------------------

TEST_F(ClipboardTest, ACopyKeepsTheBarsFromTheFirstToTheLastWithContent)
{
    CBrevisto4Doc* pSource = MakeScore(1, 5);
    AddRest(MeasureOf(pSource, 0, 1), 0x1000)->Select();
    AddRest(MeasureOf(pSource, 0, 3), 0x3000)->Select();
    AddRest(MeasureOf(pSource, 0, 4), 0x2000); // not selected

    // Trims and drops staves by default. Source bars 1, 2 and 3 become clipboard bars 0, 1 and 2.
    CopySelection(pSource);

    ASSERT_FALSE(m_clipboard->IsEmpty());
    CSystemManager* pClip = m_clipboard->GetPart()->GetManager();
    // Fatal, because the measures below are fetched by index and need all three bars.
    ASSERT_EQ(pClip->GetSystemCount(), 3) << "bars 0 and 4 hold nothing selected";
    CStaff* pStaff = pClip->GetStaff(0);
    EXPECT_EQ(EventPositions(pStaff->GetMeasure(0)), Positions{0x1000});
    EXPECT_EQ(EventPositions(pStaff->GetMeasure(1)), Positions{}) << "the empty bar between stays";
    EXPECT_EQ(EventPositions(pStaff->GetMeasure(2)), Positions{0x3000});
    EXPECT_GRID_SOUND(m_clipboard->GetPart());
}

// The counterpart of trimming: one selected rest on staff 0, bar 2 would shrink to a single bar
// and staff, yet with both switches off the clipboard has the full 2 by 4 grid of the source.
TEST_F(ClipboardTest, WithoutTrimmingEveryBarOfThePartIsKept)
{
    CBrevisto4Doc* pSource = MakeScore(2, 4);
    AddRest(MeasureOf(pSource, 0, 2), 0x1000)->Select();

    CopySelection(pSource, false, false);

    ASSERT_FALSE(m_clipboard->IsEmpty());
    EXPECT_EQ(m_clipboard->GetPart()->GetManager()->GetSystemCount(), 4);
    EXPECT_EQ(m_clipboard->GetPart()->GetManager()->GetStaffCount(), 2);
}

TEST_F(ClipboardTest, EmptyStavesAreDroppedWhenAsked)
{
    CBrevisto4Doc* pSource = MakeScore(3, 2);
    // The middle staff is used so that an empty staff has to go on either side of it; what was
    // staff 1 is then staff 0 of the clipboard.
    AddRest(MeasureOf(pSource, 1, 0), 0x1000)->Select();

    CopySelection(pSource, true, true);

    ASSERT_FALSE(m_clipboard->IsEmpty());
    CSystemManager* pClip = m_clipboard->GetPart()->GetManager();
    EXPECT_EQ(pClip->GetStaffCount(), 1);
    EXPECT_EQ(pClip->GetSystemCount(), 1);
    EXPECT_EQ(EventPositions(pClip->GetStaff(0)->GetMeasure(0)), Positions{0x1000});
}

TEST_F(ClipboardTest, CopyStaffKeepsTheOneStaffOfTheIndex)
{
    CBrevisto4Doc* pSource = MakeScore(3, 3);
    // The position tells the staff: 0x1000 on staff 0, 0x2000 on staff 1, 0x3000 on staff 2. All
    // three rests are in bar 1, so trimming leaves one bar whichever staff is copied.
    for (int s = 0; s < 3; ++s)
        AddRest(MeasureOf(pSource, s, 1), 0x1000 * (s + 1))->Select();
    // CopyStaff is called directly here, so the count that CopySelection would make first, and
    // which brings the changed flags in line with the selection, has to be made by hand.
    ASSERT_EQ(ScoreClipboard::CountPartsWithSelection(pSource->GetScore()), 1);

    // The second pass copies over a filled clipboard, so it also shows that staff 0's content is
    // replaced and not added to. For index 2 the expected position is 0x1000 * 3 = 0x3000.
    for (int nStaff : {0, 2}) {
        SCOPED_TRACE(nStaff);
        m_clipboard->CopyStaff(PartOf(pSource), true, nStaff);
        ASSERT_FALSE(m_clipboard->IsEmpty());
        CSystemManager* pClip = m_clipboard->GetPart()->GetManager();
        ASSERT_EQ(pClip->GetStaffCount(), 1);
        ASSERT_EQ(pClip->GetSystemCount(), 1);
        EXPECT_EQ(EventPositions(pClip->GetStaff(0)->GetMeasure(0)), Positions{0x1000 * (nStaff + 1)});
    }
}

TEST_F(ClipboardTest, AnEventWithoutDurationChunksIsNotCopied)
{
    CBrevisto4Doc* pSource = MakeScore(1, 2);
    AddRest(MeasureOf(pSource, 0, 0), 0x1000)->Select();
    CRestChunk* pBare = AddRest(MeasureOf(pSource, 0, 1), 0x2000);
    // Must come before the flags are set by hand below: counting makes them follow the selection,
    // and this second rest is not selected.
    ASSERT_EQ(ScoreClipboard::CountPartsWithSelection(pSource->GetScore()), 1);
    // The event is marked for the copy, its only voice is not: the stream
    // holds an event without duration chunks.
    pBare->GetVerticalEvent()->SetChanged(true);
    // The copy goes by the changed flags, so clearing this one leaves the rest out while its event
    // is still taken.
    pBare->SetChanged(false);

    // Copy is called directly because CopySelection would count again and undo the hand-made
    // flags. Trimming is off so that bar 1 remains in the clipboard and can be seen to be empty.
    m_clipboard->Copy(PartOf(pSource), false, false);

    ASSERT_FALSE(m_clipboard->IsEmpty());
    CStaff* pStaff = m_clipboard->GetPart()->GetManager()->GetStaff(0);
    EXPECT_EQ(EventPositions(pStaff->GetMeasure(0)), Positions{0x1000});
    EXPECT_EQ(EventPositions(pStaff->GetMeasure(1)), Positions{});
}

// A copy that finds nothing does not keep the previous content. The clipboard is filled first,
// since the emptying could not be seen on one that had never held anything.
TEST_F(ClipboardTest, ACopyWithNothingLeftEmptiesTheClipboard)
{
    CBrevisto4Doc* pSource = MakeScore(1, 3);
    CRestChunk* pRest = AddRest(MeasureOf(pSource, 0, 1), 0x1000);
    pRest->Select();
    CopySelection(pSource);
    ASSERT_FALSE(m_clipboard->IsEmpty());
    ASSERT_NE(m_clipboard->GetDocument(), nullptr);

    pRest->Deselect();
    ASSERT_EQ(ScoreClipboard::CountPartsWithSelection(pSource->GetScore()), 0);
    // CopySelection cannot be used here: it asserts that exactly one part has a selection, and the
    // count is now 0.
    m_clipboard->Copy(PartOf(pSource), true, true);

    EXPECT_TRUE(m_clipboard->IsEmpty());
    EXPECT_EQ(m_clipboard->GetDocument(), nullptr) << "the hidden document goes with its score";
    EXPECT_EQ(m_clipboard->GetScore(), nullptr);
}

TEST_F(ClipboardTest, TheClipboardOutlivesTheScoreItWasCopiedFrom)
{
    CBrevisto4Doc* pSource = MakeScore(1, 1);
    AddRest(MeasureOf(pSource, 0, 0), 0x2000)->Select();
    CopySelection(pSource);
    m_scores.clear(); // the source document and every object of it go

    m_clipboard->SetShowOptions(false);
    CBrevisto4Doc* pTarget = MakeScore(1, 2);
    // The clipboard's rest at 0x2000 is the earliest chunk and lands on the requested 0x3000, a
    // shift of 0x1000. It can do so only if the clipboard owns its chunks and refers to nothing in
    // the deleted source.
    m_clipboard->PasteObjects(MeasureOf(pTarget, 0, 1), 0x3000, pTarget->GetTransaction(), 0);

    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 1)), Positions{0x3000});
}

// ---- object paste -----------------------------------------------------------------------------

// A clipboard of two bars: a clef alone in the first, a rest at 0x2000 of
// the second.
class ObjectPasteTest : public ClipboardTest
{
protected:
    // Leaves the clipboard with two bars and the target with eight empty ones, enough for tests to
    // see bars on both sides of the pasted ones stay empty.
    void SetUp() override
    {
        ClipboardTest::SetUp();
        if (!Started())
            return;
        CBrevisto4Doc* pSource = MakeScore(1, 2);
        AddClef(pSource, MeasureOf(pSource, 0, 0), 0)->Select();
        AddRest(MeasureOf(pSource, 0, 1), 0x2000)->Select();
        // Both bars hold a selected chunk, and with trimming off the two-bar layout does not
        // depend on that.
        CopySelection(pSource, false, false);
        ASSERT_FALSE(m_clipboard->IsEmpty());
        m_clipboard->SetShowOptions(false);
        m_pTarget = MakeScore(1, 8);
    }

    CBrevisto4Doc* m_pTarget = nullptr;
};

// The anchor is the rest, although the clef stands in an earlier bar. The rest moves from 0x2000
// of clipboard bar 1 to 0x1000 of target bar 5, so clipboard bar 0 with its clef falls on target
// bar 5 - 1 = 4.
TEST_F(ObjectPasteTest, TheEarliestChunkLandsOnTheTargetPositionAndTheBarsBeforeItBefore)
{
    // The clef of the object paste comes along only with insert bars.
    m_clipboard->GetPasteOptions().Set(PasteOptions::INSERT_NEW_BARS, true);
    EditTransaction* t = m_pTarget->GetTransaction();
    const std::string before = ScoreBytes(m_pTarget);

    m_clipboard->PasteObjects(MeasureOf(m_pTarget, 0, 5), 0x1000, t, 0);

    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 5)), Positions{0x1000});
    const std::vector<Chunk> bar4 = Chunks(MeasureOf(m_pTarget, 0, 4));
    ASSERT_EQ(bar4.size(), 1u);
    EXPECT_EQ(bar4[0].second, "clef");
    // The remaining six bars, so that nothing has spilled beyond the two that the clipboard
    // covers.
    for (int b : {0, 1, 2, 3, 6, 7})
        EXPECT_TRUE(Chunks(MeasureOf(m_pTarget, 0, b)).empty()) << "bar " << b;
    EXPECT_EQ(t->GetDepth(), 0);
    ASSERT_EQ(m_pTarget->GetHistory().Count(), 1);
    EXPECT_EQ(m_pTarget->GetHistory().GetGroup(0)->GetNameId(), kUndoPaste);
    // Kept for the redo below, which has to bring back the same bytes as the paste, object ids
    // included as far as the score writes them.
    const std::string after = ScoreBytes(m_pTarget);

    ASSERT_TRUE(m_pTarget->GetHistory().Undo());
    EXPECT_EQ(ScoreBytes(m_pTarget), before);
    ASSERT_TRUE(m_pTarget->GetHistory().Redo());
    EXPECT_EQ(ScoreBytes(m_pTarget), after);
}

// With the rest aimed at bar 0, the clipboard's first bar would fall on bar -1. The paste is then
// given up as a whole; the rest is not placed alone.
TEST_F(ObjectPasteTest, ATargetWithTooFewBarsBeforeItGetsNothing)
{
    const std::string before = ScoreBytes(m_pTarget);
    EditTransaction* t = m_pTarget->GetTransaction();

    m_clipboard->PasteObjects(MeasureOf(m_pTarget, 0, 0), 0x1000, t, 0);

    EXPECT_EQ(t->GetDepth(), 0) << "the group closed";
    // A group that closes without any operation leaves no entry in the history, so the user gets
    // no undo step that does nothing.
    EXPECT_EQ(m_pTarget->GetHistory().Count(), 0);
    EXPECT_EQ(ScoreBytes(m_pTarget), before);
}

TEST_F(ClipboardTest, ObjectPasteWithReplaceDeletesTheTargetChunksInsideTheShiftedSpan)
{
    // Clipboard: rests at 0x1000 and 0x6000 of one bar.
    CBrevisto4Doc* pSource = MakeScore(1, 1);
    // The distance between the two rests, 0x6000 - 0x1000 = 0x5000, is the width of the span that
    // a replacing paste clears.
    AddRest(MeasureOf(pSource, 0, 0), 0x1000)->Select();
    AddRest(MeasureOf(pSource, 0, 0), 0x6000)->Select();
    CopySelection(pSource);
    m_clipboard->SetShowOptions(false);

    struct Case
    {
        const char* name;
        std::int32_t target;
        int replace;
        Positions bar1;
        Positions bar2;
    };
    // Target rests at 0x0800, 0x3000 and 0x7800 of bar 1 and 0x0400 and
    // 0x4000 of bar 2. Pasted at 0x4000 the span is 0x4000 .. 0x9000: it
    // reaches 0x1000 into bar 2.
    const Case cases[] = {
        {"merge", 0x4000, 0, {0x0800, 0x3000, 0x4000, 0x7800}, {0x0400, 0x1000, 0x4000}},
        {"replace", 0x4000, 1, {0x0800, 0x3000, 0x4000}, {0x1000, 0x4000}},
        {"replace from the bar start", 0x0000, 1, {0x0000, 0x5000, 0x7800}, {0x0400, 0x4000}},
    };
    // In the replace case 0x7800 of bar 1 and 0x0400 of bar 2 lie inside the span and go, while
    // 0x3000 before it and 0x4000 after it stay. From the bar start the span is 0x0000 to 0x5000:
    // it takes 0x0800 and 0x3000 and does not reach 0x7800 or bar 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, so that the deletions of one do not show up in the next.
        CBrevisto4Doc* pTarget = MakeScore(1, 3);
        for (std::int32_t p : {0x0800, 0x3000, 0x7800})
            AddRest(MeasureOf(pTarget, 0, 1), p);
        for (std::int32_t p : {0x0400, 0x4000})
            AddRest(MeasureOf(pTarget, 0, 2), p);

        // The last argument asks for replacing when it is 1; the clipboard's stored options are
        // not touched in this test.
        m_clipboard->PasteObjects(MeasureOf(pTarget, 0, 1), c.target, pTarget->GetTransaction(), c.replace);

        EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 1)), c.bar1);
        EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 2)), c.bar2);
    }
}

TEST_F(ClipboardTest, ReplaceSpanEndsAtTheLastBarHoldingAChunk)
{
    // The clipboard's last bar is empty: the span ends at the last chunk
    // of the bar before it, not somewhere in the bar after.
    CBrevisto4Doc* pSource = MakeScore(1, 2);
    AddRest(MeasureOf(pSource, 0, 0), 0x1000)->Select();
    AddRest(MeasureOf(pSource, 0, 0), 0x3000)->Select();
    // Trimming would cut off the empty second bar, which is the subject of this test.
    CopySelection(pSource, false, false);
    ASSERT_EQ(m_clipboard->GetPart()->GetManager()->GetSystemCount(), 2);
    ASSERT_EQ(EventPositions(m_clipboard->GetPart()->GetManager()->GetStaff(0)->GetMeasure(1)), Positions{});
    m_clipboard->SetShowOptions(false);

    CBrevisto4Doc* pTarget = MakeScore(1, 3);
    // The span is 0x1000 to 0x3000. 0x1800 lies inside it and must go; 0x6000 here and the rest in
    // bar 2 lie behind it and would be lost if the empty clipboard bar stretched the span.
    for (std::int32_t p : {0x1800, 0x6000})
        AddRest(MeasureOf(pTarget, 0, 1), p);
    AddRest(MeasureOf(pTarget, 0, 2), 0x1000);
    EditTransaction* t = pTarget->GetTransaction();

    m_clipboard->PasteObjects(MeasureOf(pTarget, 0, 1), 0x1000, t, 1);

    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 1)), (Positions{0x1000, 0x3000, 0x6000}));
    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 2)), Positions{0x1000});
    EXPECT_EQ(t->GetDepth(), 0);
}

// Staves are paired from the top, and an object paste adds none. Clipboard staff 0 meets the
// single target staff; staff 1 has no partner, so its rest at 0x2000 is left out and the paste
// still succeeds.
TEST_F(ClipboardTest, PairingStopsWhereTheTargetRunsOutOfStaves)
{
    CBrevisto4Doc* pSource = MakeScore(2, 1);
    AddRest(MeasureOf(pSource, 0, 0), 0x1000)->Select();
    AddRest(MeasureOf(pSource, 1, 0), 0x2000)->Select();
    CopySelection(pSource);
    m_clipboard->SetShowOptions(false);
    CBrevisto4Doc* pTarget = MakeScore(1, 2);
    EditTransaction* t = pTarget->GetTransaction();

    m_clipboard->PasteObjects(MeasureOf(pTarget, 0, 1), 0x1000, t, 0);

    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 1)), Positions{0x1000});
    EXPECT_EQ(GridOf(pTarget)->GetStaffCount(), 1);
    EXPECT_EQ(t->GetDepth(), 0);
    // The partial paste is an ordinary undo step, which the undo below takes back completely.
    EXPECT_EQ(pTarget->GetHistory().Count(), 1);
    EXPECT_GRID_SOUND(PartOf(pTarget));
    ASSERT_TRUE(pTarget->GetHistory().Undo());
    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 0, 1)), Positions{});
}

// ---- bar paste --------------------------------------------------------------------------------

// A clipboard of one bar with a rest at 0x2000; a target of three bars
// with a rest at 0x6000 of bar 1 and an ossia range inside bar 1.
class BarPasteTest : public OneRestBarTest
{
protected:
    void SetUp() override
    {
        OneRestBarTest::SetUp();
        if (!Started())
            return;
        m_clipboard->SetShowOptions(false);
        m_pTarget = MakeScore(1, 3);
        AddRest(MeasureOf(m_pTarget, 0, 1), 0x6000);
        // Inserted without a transaction, as the rest is, so the history is still empty when a
        // test begins. Both ends of the range lie in bar 1, which gives that bar two end markers.
        ASSERT_NE(InsertOssia(nullptr, MeasureOf(m_pTarget, 0, 1), 0x1000, MeasureOf(m_pTarget, 0, 1), 0x7000),
                  nullptr);
    }

    // Counts the chunks that mark an end of a long element. The ossia inside one bar counts as 2,
    // its start and its finish; EventPositions does not see them because it looks at vertical
    // events alone.
    int CountAnchors(int nBar) const
    {
        int n = 0;
        for (const CMeasureChunk* pChunk : MeasureOf(m_pTarget, 0, nBar)->GetChunks())
            n += pChunk->IsLongEnd() ? 1 : 0;
        return n;
    }

    CBrevisto4Doc* m_pTarget = nullptr;
};

TEST_F(BarPasteTest, TheThreeModesTreatTheTargetBarsAsNamed)
{
    struct Case
    {
        const char* name;
        bool insert;
        bool replace;
        int bars;
        int pastedBar;
        Positions pasted;
    };
    // The columns are insert, replace, the bar count afterwards, the index of the pasted bar and
    // the event positions expected there. Neither flag set means merge, which is why its row has
    // both the pasted 0x2000 and the old 0x6000.
    const Case cases[] = {
        {"insert before the barline", true, false, 4, 1, {0x2000}},
        {"replace existing bars", false, true, 3, 1, {0x2000}},
        {"merge with existing bars", false, false, 3, 1, {0x2000, 0x6000}},
    };
    const std::string before = ScoreBytes(m_pTarget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteOptions& options = m_clipboard->GetPasteOptions();
        options.Set(PasteOptions::INSERT_NEW_BARS, c.insert);
        options.Set(PasteOptions::REPLACE_EXISTING_BARS, c.replace);
        options.Set(PasteOptions::BEFORE_BARLINE, true);

        m_clipboard->Paste(GridOf(m_pTarget), 1, m_pTarget->GetTransaction(), 0);

        ASSERT_EQ(GridOf(m_pTarget)->GetSystemCount(), c.bars);
        EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, c.pastedBar)), c.pasted);
        if (c.insert) {
            // The clipboard's bar stands in front of the old bar 1.
            EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 2)), Positions{0x6000});
            // The ossia moved along with its bar, from index 1 to index 2.
            EXPECT_EQ(CountAnchors(2), 2);
        } else {
            EXPECT_EQ(CountAnchors(1), 2) << "the long-element markers stay";
        }
        EXPECT_GRID_SOUND(PartOf(m_pTarget));
        // Returns the shared target to its starting state; the next case counts its bars from
        // three again.
        ASSERT_TRUE(m_pTarget->GetHistory().Undo());
        EXPECT_EQ(ScoreBytes(m_pTarget), before);
    }
}

TEST_F(BarPasteTest, UndoRestoresTheTargetExactlyAndRedoRepeatsThePaste)
{
    m_clipboard->GetPasteOptions().Set(PasteOptions::INSERT_NEW_BARS, true);
    const std::string before = ScoreBytes(m_pTarget);

    // Index 3 equals the number of bars, so the clipboard's bar is appended behind the last one
    // and becomes bar 3.
    m_clipboard->Paste(GridOf(m_pTarget), 3, m_pTarget->GetTransaction(), 0);
    const std::string after = ScoreBytes(m_pTarget);
    // Without a visible change the undo and redo comparisons below would hold trivially.
    ASSERT_NE(after, before);
    ASSERT_EQ(m_pTarget->GetHistory().Count(), 1);
    EXPECT_EQ(m_pTarget->GetHistory().GetGroup(0)->GetNameId(), kUndoPaste);

    ASSERT_TRUE(m_pTarget->GetHistory().Undo());
    EXPECT_EQ(ScoreBytes(m_pTarget), before);
    ASSERT_TRUE(m_pTarget->GetHistory().Redo());
    EXPECT_EQ(ScoreBytes(m_pTarget), after);
    EXPECT_EQ(EventPositions(MeasureOf(m_pTarget, 0, 3)), Positions{0x2000});
}

TEST_F(BarPasteTest, PastingTwiceMakesTwoIndependentSetsAndLeavesTheClipboardAlone)
{
    m_clipboard->GetPasteOptions().Set(PasteOptions::INSERT_NEW_BARS, true);
    // The bytes and the part pointer are both kept: the bytes show that the content did not
    // change, the pointer that the part was not swapped for an equal one.
    const std::string clipboard = ClipboardBytes();
    CPart* pClipboardPart = m_clipboard->GetPart();

    // Both pastes go in front of bar 0, so the second stands before the first. Bars 0 and 1 then
    // hold the pasted rests and the three old bars follow, 5 in all.
    m_clipboard->Paste(GridOf(m_pTarget), 0, m_pTarget->GetTransaction(), 0);
    m_clipboard->Paste(GridOf(m_pTarget), 0, m_pTarget->GetTransaction(), 0);

    ASSERT_EQ(GridOf(m_pTarget)->GetSystemCount(), 5);
    const CMeasureChunk* pFirst = MeasureOf(m_pTarget, 0, 0)->FindChunkByTag(EnfTag("vert"));
    const CMeasureChunk* pSecond = MeasureOf(m_pTarget, 0, 1)->FindChunkByTag(EnfTag("vert"));
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pFirst, pSecond);
    // Every object of the target has its own id.
    EXPECT_GRID_SOUND(PartOf(m_pTarget));
    // A set drops repeated ids, so its size matches the number of chunks just when no two of them
    // share one. The target has a single staff, so walking its bars reaches all its measures.
    std::set<std::uint32_t> ids;
    int nObjects = 0;
    for (int b = 0; b < GridOf(m_pTarget)->GetSystemCount(); ++b) {
        for (const CMeasureChunk* pChunk : MeasureOf(m_pTarget, 0, b)->GetChunks()) {
            ids.insert(pChunk->GetId());
            ++nObjects;
        }
    }
    EXPECT_EQ(static_cast<int>(ids.size()), nObjects);
    EXPECT_EQ(m_clipboard->GetPart(), pClipboardPart);
    EXPECT_EQ(ClipboardBytes(), clipboard);
    // The second paste alone is undone.
    ASSERT_TRUE(m_pTarget->GetHistory().Undo());
    // One bar fewer, 5 - 1 = 4: each paste has its own undo step.
    EXPECT_EQ(GridOf(m_pTarget)->GetSystemCount(), 4);
}

// ---- styles and templates ---------------------------------------------------------------------

TEST_F(ClipboardTest, OnlyTheMergedTextStylesThatPastedTextsUseStay)
{
    CBrevisto4Doc* pSource = MakeScore(1, 1);
    CETextStyleMgr* pStyles = pSource->GetScore()->GetTextStyleMgr();
    ASSERT_NE(pStyles, nullptr);
    // The number of styles in a new score is also the index at which the first added one lands, in
    // the source and in the target alike.
    const int nDefault = static_cast<int>(pStyles->GetSize());
    tagETextStyle unused = pStyles->GetStyle(0);
    SetTextStyleName(unused, "Unused");
    unused.font.lfHeight = -31;
    tagETextStyle used = pStyles->GetStyle(0);
    SetTextStyleName(used, "Used");
    used.font.lfHeight = -37;
    // The unused style goes in ahead of the used one, so the used one has index nDefault + 1 here
    // but nDefault in the target. The pasted text therefore has to be renumbered, and a style
    // number copied as it is would be noticed.
    pStyles->Add(unused);
    const int nUsed = static_cast<int>(pStyles->Add(used));
    AddText(MeasureOf(pSource, 0, 0), 0x1000, nUsed)->Select();
    CopySelection(pSource);
    m_clipboard->SetShowOptions(false);

    // Bar paste and object paste are checked against the same clipboard, each on a new target.
    for (bool bBars : {true, false}) {
        SCOPED_TRACE(bBars ? "bar paste" : "object paste");
        CBrevisto4Doc* pTarget = MakeScore(1, 2);
        const int nTargetStyles = static_cast<int>(pTarget->GetScore()->GetTextStyleMgr()->GetSize());
        ASSERT_EQ(nTargetStyles, nDefault);
        if (bBars)
            m_clipboard->Paste(GridOf(pTarget), 1, pTarget->GetTransaction(), 1);
        else
            m_clipboard->PasteObjects(MeasureOf(pTarget, 0, 1), 0x1000, pTarget->GetTransaction(), 0);

        const CETextStyleMgr* pResult = pTarget->GetScore()->GetTextStyleMgr();
        ASSERT_EQ(static_cast<int>(pResult->GetSize()), nDefault + 1) << "the used style once, the other not";
        EXPECT_STREQ(TextStyleName(pResult->GetStyle(nDefault)), "Used");
        const auto* pText = static_cast<const CTextChunk*>(MeasureOf(pTarget, 0, 1)->FindChunkByTag(EnfTag("text")));
        ASSERT_NE(pText, nullptr);
        // The text follows its style to the new index and does not keep the number it had in the
        // source.
        EXPECT_EQ(pText->GetTextData().GetStyle(), nDefault);

        // Merged styles belong to the paste's undo step and disappear with it.
        ASSERT_TRUE(pTarget->GetHistory().Undo());
        EXPECT_EQ(static_cast<int>(pTarget->GetScore()->GetTextStyleMgr()->GetSize()), nDefault);
    }
}

TEST_F(ClipboardTest, OnlyTheMergedInstrumentTemplatesThatPastedStavesUseStay)
{
    CBrevisto4Doc* pSource = MakeScore(1, 1);
    InstrumentTemplateTable* pTable = pSource->GetScore()->GetTemplateTable();
    ASSERT_NE(pTable, nullptr);
    const int nBuiltIn = pTable->GetCount();
    const int nUnused = pTable->AddDefaultRow();
    // As with the styles, the used row comes after the unused one: its source index nBuiltIn + 1
    // must turn into nBuiltIn once the unused row is left behind.
    const int nUsed = pTable->AddDefaultRow();
    ASSERT_GE(nUsed, 0);
    pTable->GetRow(nUnused)->SetName("Theremin");
    pTable->GetRow(nUnused)->program = 79;
    pTable->GetRow(nUsed)->SetName("Ondioline");
    pTable->GetRow(nUsed)->program = 81;
    GridOf(pSource)->GetStaff(0)->SetInstrumentTemplate(nUsed);
    // Gives the staff something selected; an empty staff would be dropped by the copy and its
    // template with it.
    AddRest(MeasureOf(pSource, 0, 0), 0x2000)->Select();
    CopySelection(pSource);
    m_clipboard->SetShowOptions(false);

    CBrevisto4Doc* pTarget = MakeScore(1, 2);
    ASSERT_EQ(pTarget->GetScore()->GetTemplateTable()->GetCount(), nBuiltIn);
    m_clipboard->GetPasteOptions().Set(PasteOptions::INSERT_NEW_BARS, true);
    m_clipboard->Paste(GridOf(pTarget), 1, pTarget->GetTransaction(), 0);

    const InstrumentTemplateTable* pResult = pTarget->GetScore()->GetTemplateTable();
    ASSERT_EQ(pResult->GetCount(), nBuiltIn + 1);
    EXPECT_STREQ(pResult->GetName(nBuiltIn), "Ondioline");
    // No staff had the template: a new one took it, at its new index.
    ASSERT_EQ(GridOf(pTarget)->GetStaffCount(), 2);
    EXPECT_EQ(GridOf(pTarget)->GetStaff(1)->GetTemplateIndex(), nBuiltIn);
    // The rest went to the added staff, in the bar inserted at index 1.
    EXPECT_EQ(EventPositions(MeasureOf(pTarget, 1, 1)), Positions{0x2000});

    // One undo takes back the added staff and the merged template row together.
    ASSERT_TRUE(pTarget->GetHistory().Undo());
    EXPECT_EQ(pTarget->GetScore()->GetTemplateTable()->GetCount(), nBuiltIn);
    EXPECT_EQ(GridOf(pTarget)->GetStaffCount(), 1);
}

// ---- associations -----------------------------------------------------------------------------

TEST_F(ClipboardTest, TheFirstRegistrationOfAnIdWinsAndMeasuresAreNotEntered)
{
    CBrevisto4Doc* pDoc = MakeScore(1, 3);
    CPasteAssociationsMap map;
    CStaff* pStaff = GridOf(pDoc)->GetStaff(0);
    CRestChunk* pRest = AddRest(MeasureOf(pDoc, 0, 0), 0);

    map.Register(7, pStaff);
    // The id is already taken by the staff, so this call changes nothing and Find(7) still gives
    // the staff.
    map.Register(7, pRest);
    // Measures have a registration of their own, by id and position, because one id can lead to
    // several of them; this plain call leaves id 8 unknown.
    map.Register(8, MeasureOf(pDoc, 0, 1));
    EXPECT_EQ(map.Find(7), pStaff);
    EXPECT_EQ(map.Find(8), nullptr);

    // Each entry holds from its position up to the next entry of the same id: 20 leads to bar 1
    // from 0x1000 and to bar 2 from 0x5000.
    map.RegisterMeasure(20, 0x1000, MeasureOf(pDoc, 0, 1));
    map.RegisterMeasure(20, 0x5000, MeasureOf(pDoc, 0, 2));
    struct Case
    {
        std::uint32_t id;
        std::int32_t position;
        int bar;
    };
    // The lookup takes the last entry whose start is not after the position. 0x0FFF is before the
    // first start and finds nothing, 0x4FFF still belongs to bar 1, 0x5000 already to bar 2. Id 21
    // was not registered. A bar of -1 stands for a null result.
    for (const Case& c : {Case{20, 0x0FFF, -1}, Case{20, 0x1000, 1}, Case{20, 0x4FFF, 1}, Case{20, 0x5000, 2},
                          Case{20, 0x7FFF, 2}, Case{21, 0x5000, -1}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(map.FindMeasure(c.id, c.position), c.bar < 0 ? nullptr : MeasureOf(pDoc, 0, c.bar));
    }
    // Empties the plain entries and the measure entries alike, as one lookup of each kind shows.
    map.ClearAssociations();
    EXPECT_EQ(map.Find(7), nullptr);
    EXPECT_EQ(map.FindMeasure(20, 0x5000), nullptr);
}

} // namespace cliptest
