// Barlines and jump symbols as elements: the kinds the ending marks ask
// for and their undo, the search for an ending's end, palette answers,
// the jump symbols' rectangles at line breaks, and drawing.
#include "Score/Chunks/ChunkTestSupport.h"
#include "Score/Model/LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// Records the barline and jump calls.
class BarDrawContext : public ScoreDrawContext
{
public:
    void DrawBarline(int kind, bool lineStart, bool lineEnd) override
    {
        calls.push_back("barline " + std::to_string(kind) + (lineStart ? " start" : "") + (lineEnd ? " end" : ""));
    }
    void DrawEnding(bool lineStart, bool lineEnd, DWORD endingNumbers, bool closesEnding) override
    {
        calls.push_back("ending " + std::to_string(endingNumbers) + (closesEnding ? " closes" : ""));
    }
    void DrawMeasureNumber(int number) override { calls.push_back("number " + std::to_string(number)); }
    void DrawJump(int x, int finePosition, int kind) override
    {
        calls.push_back("jump " + std::to_string(kind) + " at " + std::to_string(x));
        lastPosition = finePosition;
    }

    std::vector<std::string> calls;
    int lastPosition = 0;
};

class BarlineJumpTest : public ChunkScore
{
protected:
    // Barline i: 0 begins bar 0, i ends bar i - 1.
    CBarlineChunk* Barline(int i) const
    {
        CSystemManager* pManager = m_pPart->GetManager();
        return i == 0 ? pManager->GetSystem(0)->GetBeginBarline() : pManager->GetSystem(i - 1)->GetEndBarline();
    }

    CJumpChunk* AddJump(CBarlineChunk* pBarline, int nKind)
    {
        auto* pJump = new CJumpChunk(NewId(), nKind);
        pJump->AttachToBarline(pBarline);
        return pJump;
    }

    // The barline drawn through a rectangle with the list flags.
    std::vector<std::string> DrawBarline(CBarlineChunk* pBarline, int nListFlags)
    {
        ChunkHitRect rect;
        rect.chunk = pBarline;
        rect.value = 2000;
        rect.listFlags = nListFlags;
        BarDrawContext context;
        pBarline->Draw(context, rect, 0, 0);
        return context.calls;
    }
};

// --- ending marks and kinds -----------------------------------------------------------------------

TEST_F(BarlineJumpTest, EndingMarksSetTheKindTheyNeedAndUndoTogether)
{
    const struct
    {
        int kind;
        std::uint32_t endings;
        bool end;
        int expected;
    } cases[] = {
        {BARLINE_DOUBLE, 0, true, BARLINE_FINAL},
        {BARLINE_SINGLE, 0, true, BARLINE_FINAL},
        {BARLINE_DOUBLE, 2, true, BARLINE_END_REPEAT},
        {BARLINE_BEGIN_REPEAT, 0, true, BARLINE_BEGIN_REPEAT},
        {BARLINE_FINAL, 1, false, BARLINE_SINGLE},
        {BARLINE_END_BEGIN_REPEAT, 0, false, BARLINE_END_BEGIN_REPEAT},
    };
    CBarlineChunk* pBarline = Barline(1);
    for (const auto& c : cases) {
        pBarline->SetParameter(0, c.kind);
        pBarline->SetAltEndings(c.endings);
        pBarline->SetAltEnd(false);
        T().Begin(44164);
        pBarline->ChangeAltRepeatEnd(&T(), c.end);
        T().End();
        EXPECT_EQ(pBarline->GetKind(), c.expected) << c.kind << " " << c.endings << " " << c.end;
        EXPECT_EQ(pBarline->IsAltEnd(), c.end);
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(pBarline->GetKind(), c.kind);
        EXPECT_FALSE(pBarline->IsAltEnd());
    }
    // Setting the endings that start here.
    pBarline->SetParameter(0, BARLINE_DOUBLE);
    pBarline->SetAltEndings(0);
    pBarline->ChangeAltRepeatNumber(nullptr, 3);
    EXPECT_EQ(pBarline->GetAltEndings(), 3u);
    EXPECT_EQ(pBarline->GetKind(), BARLINE_SINGLE);
}

TEST_F(BarlineJumpTest, AlternativeEndingEndIsFoundToTheRight)
{
    Barline(1)->SetAltEndings(1);
    EXPECT_EQ(Barline(1)->FindAltEndingEnd(), nullptr);
    Barline(3)->SetAltEnd(true);
    EXPECT_EQ(Barline(1)->FindAltEndingEnd(), Barline(3));
    Barline(2)->SetAltEndings(2);
    EXPECT_EQ(Barline(1)->FindAltEndingEnd(), nullptr) << "another ending starts first";
    EXPECT_EQ(Barline(2)->FindAltEndingEnd(), Barline(3));
    EXPECT_EQ(Barline(3)->FindAltEndingEnd(), nullptr) << "no ending starts there";
}

TEST_F(BarlineJumpTest, DamagedBarChainDoesNotLoop)
{
    CBarlineChunk* pBarline = Barline(1);
    pBarline->SetAltEndings(1);
    // The last bar also ends at the barline that begins it: a cycle.
    CBarlineChunk* pCycle = Barline(2);
    pCycle->AttachToSystem(m_pPart->GetManager()->GetSystem(2), false);
    ASSERT_EQ(pCycle->GetSystemAfter()->GetEndBarline(), pCycle);
    EXPECT_EQ(pBarline->FindAltEndingEnd(), nullptr);
}

// --- palette -----------------------------------------------------------------------------------------

TEST_F(BarlineJumpTest, FirstAndLastBarlinesAreNeverPickedForDeletion)
{
    for (int nTool : {0, 16456, 16461}) {
        EXPECT_FALSE(Barline(0)->CanApplyTool(nullptr, kToolModeDelete, nTool, false)) << nTool;
        EXPECT_FALSE(Barline(3)->CanApplyTool(nullptr, kToolModeDelete, nTool, false)) << nTool;
        EXPECT_TRUE(Barline(1)->CanApplyTool(nullptr, kToolModeDelete, nTool, false)) << nTool;
    }
    CBarlineChunk* pBarline = Barline(2);
    EXPECT_FALSE(pBarline->CanApplyTool(nullptr, kToolModeDelete, 16468, false));
    EXPECT_FALSE(pBarline->CanApplyTool(nullptr, kToolModeDelete, 16469, false));
    pBarline->SetAltEndings(4);
    pBarline->SetAltEnd(true);
    EXPECT_TRUE(pBarline->CanApplyTool(nullptr, kToolModeDelete, 16468, false));
    EXPECT_TRUE(pBarline->CanApplyTool(nullptr, kToolModeDelete, 16469, false));
    EXPECT_FALSE(pBarline->CanApplyTool(nullptr, kToolModeSelect, 0, false));
    EXPECT_TRUE(pBarline->CanApplyTool(nullptr, kToolModeInsert, 16560, false));
    EXPECT_FALSE(pBarline->CanApplyTool(nullptr, kToolModeInsert, 16474, false));
    EXPECT_TRUE(pBarline->CanApplyTool(nullptr, 0x2000, 0, false));
    EXPECT_TRUE(pBarline->CanApplyTool(nullptr, kToolModeProperties, 0, false));
    EXPECT_TRUE(Barline(0)->CanApplyTool(nullptr, 0, 0, true));

    const int tools[] = {16456, 16456, 16457, 16458, 16459, 16460, 16461, 16459, 16459, 16456};
    for (int nKind = 0; nKind <= 9; ++nKind) {
        pBarline->SetParameter(0, nKind);
        EXPECT_EQ(pBarline->GetKindTool(nullptr), tools[nKind]) << nKind;
    }
}

TEST(JumpTools, ToolsAndModes)
{
    const int tools[] = {16467, 16462, 16464, 16463, 16465, 16466, 16467, 16470, 16471, 16472, 16473, 16559, 16560, 16467};
    for (int nKind = 0; nKind <= 13; ++nKind) {
        CJumpChunk jump(1, nKind);
        EXPECT_EQ(jump.GetKindTool(nullptr), tools[nKind]) << nKind;
    }
    CJumpChunk jump(1, 9);
    EXPECT_TRUE(jump.CanApplyTool(nullptr, kToolModeDelete, 0, false));
    EXPECT_TRUE(jump.CanApplyTool(nullptr, kToolModeDelete, 16559, false));
    EXPECT_FALSE(jump.CanApplyTool(nullptr, kToolModeDelete, 16468, false));
    EXPECT_FALSE(jump.CanApplyTool(nullptr, kToolModeDelete, 16473, false));
    EXPECT_FALSE(jump.CanApplyTool(nullptr, kToolModeSelect, 0, false));
    EXPECT_TRUE(jump.CanApplyTool(nullptr, kToolModeInsert | kToolModeHiddenShown, 0, false));
    EXPECT_TRUE(jump.CanApplyTool(nullptr, 0, 0, true));
}

// --- jump rectangles ---------------------------------------------------------------------------------

TEST_F(BarlineJumpTest, JumpRectanglesByKindAndLineBreak)
{
    const struct
    {
        int kind;
        int left;
        int right;
        bool atStart;
        bool atEnd;
    } cases[] = {
        // x 1,000, size 10, offset 50: x' = 1,050.
        {9, 980, 1080, false, true},   {1, 960, 1060, false, true},  {7, 960, 1060, false, true},
        {5, 1030, 1070, false, true},  {11, 1030, 1070, false, true}, {6, 1040, 1060, true, false},
        {8, 1040, 1060, true, false},  {10, 1040, 1060, true, true},  {40, 1040, 1060, true, true},
    };
    for (const auto& c : cases) {
        CJumpChunk* pJump = AddJump(Barline(1), c.kind);
        pJump->SetPlacement(CJumpChunk::kDefaultPosition, 50);
        HitRectPool pool;
        PoolIndexList inside, atStart, atEnd;
        pJump->BuildHitRect(pool, 1000, 10, inside, false, false);
        pJump->BuildHitRect(pool, 1000, 10, atStart, true, false);
        pJump->BuildHitRect(pool, 1000, 10, atEnd, false, true);
        ASSERT_EQ(inside.size(), 1u) << c.kind;
        EXPECT_EQ(pool[inside[0]].left, c.left) << c.kind;
        EXPECT_EQ(pool[inside[0]].right, c.right) << c.kind;
        EXPECT_EQ(pool[inside[0]].top, CJumpChunk::kDefaultPosition - 256);
        EXPECT_EQ(pool[inside[0]].bottom, CJumpChunk::kDefaultPosition + 1024);
        EXPECT_EQ(atStart.size(), c.atStart ? 1u : 0u) << c.kind;
        EXPECT_EQ(atEnd.size(), c.atEnd ? 1u : 0u) << c.kind;
        pJump->ReleaseHitRects();
        pJump->DetachFromBarline(true);
    }
}

TEST_F(BarlineJumpTest, BarlineAddsItsJumpsRectanglesForItsAppearance)
{
    AddJump(Barline(2), 6);
    AddJump(Barline(2), 7);
    HitRectPool pool;
    PoolIndexList lineEnd, lineStart;
    Barline(2)->AddLowerHitRects(pool, 500, lineEnd, 10, false, true);
    Barline(2)->AddLowerHitRects(pool, 0, lineStart, 10, true, false);
    ASSERT_EQ(lineEnd.size(), 1u);
    EXPECT_EQ(static_cast<CJumpChunk*>(pool[lineEnd[0]].chunk)->GetKind(), 7);
    ASSERT_EQ(lineStart.size(), 1u);
    EXPECT_EQ(static_cast<CJumpChunk*>(pool[lineStart[0]].chunk)->GetKind(), 6);
    for (int i = 0; i < Barline(2)->GetJumpCount(); ++i)
        Barline(2)->GetJumpSymbol(i)->ReleaseHitRects();
    EXPECT_EQ(Barline(2)->FindJumpSymbolOfKind(7)->GetKind(), 7);
    EXPECT_EQ(Barline(2)->FindJumpSymbolOfKind(8), nullptr);
    bool kinds[13] = {};
    Barline(2)->MarkJumpKinds(kinds, 13);
    EXPECT_TRUE(kinds[6] && kinds[7]);
    EXPECT_FALSE(kinds[8]);
}

// --- drawing ---------------------------------------------------------------------------------------------

TEST_F(BarlineJumpTest, BarlineDrawingByLinePlaceNumbersAndEndings)
{
    m_doc.Properties().RegisterInt(8243, false, 2);
    m_doc.Properties().RegisterInt(8241, false, 0);
    CBarlineChunk* pBarline = Barline(1);
    pBarline->SetBarNumber(5);
    pBarline->SetParameter(0, BARLINE_BEGIN_REPEAT);
    using V = std::vector<std::string>;
    EXPECT_EQ(DrawBarline(pBarline, 0), (V{"barline 4", "number 5"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineEnd), (V{"barline 4 end"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineStart), (V{"barline 4 start", "number 5"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitRepeatStart), (V{"barline 4"}));

    // Endings 1 and 2 start here: no number; a repeat kind leaves them to
    // its copy at a line start.
    pBarline->SetAltEndings(3);
    EXPECT_EQ(DrawBarline(pBarline, 0), (V{"barline 4", "ending 3"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineStart), (V{"barline 4 start"}));
    pBarline->SetParameter(0, BARLINE_SINGLE);
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineStart), (V{"barline 1 start", "ending 3"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineEnd), (V{"barline 1 end"}));

    // An ending that ends here closes, except at a line start.
    pBarline->SetAltEndings(0);
    pBarline->SetAltEnd(true);
    pBarline->SetParameter(0, BARLINE_FINAL);
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineEnd), (V{"barline 3 end", "ending 0 closes"}));
    EXPECT_EQ(DrawBarline(pBarline, kHitAtLineStart), (V{"barline 3 start", "number 5"}));
}

TEST_F(BarlineJumpTest, BarlineHandlesSkipLineStartsAndRepeatCopies)
{
    const struct
    {
        int flags;
        int code; // 0: no item
    } cases[] = {{0, 4}, {kHitAtLineEnd, 2}, {kHitAtLineStart, 0}, {kHitRepeatStart, 0}};
    for (const auto& c : cases) {
        ChunkHitRect rect;
        rect.value = 1234;
        rect.listFlags = kHitListSpanning | c.flags;
        DisplayItemPool items;
        PoolIndexList list;
        Barline(1)->BuildDisplayItems(items, list, rect);
        ASSERT_EQ(list.size(), c.code ? 1u : 0u) << c.flags;
        if (c.code) {
            EXPECT_EQ(items[list[0]].anchorX, 1234);
            EXPECT_EQ(items[list[0]].anchorY, 0x800800);
            EXPECT_EQ(items[list[0]].kind, 2);
            EXPECT_EQ(items[list[0]].code, c.code);
        }
        Barline(1)->ReleaseDisplayItems();
    }
}

TEST_F(BarlineJumpTest, BarNumberOptions)
{
    m_doc.Properties().RegisterInt(8243, false, 1);
    m_doc.Properties().RegisterInt(8241, false, 0);
    Barline(0)->SetBarNumber(1);
    Barline(1)->SetBarNumber(2);
    using V = std::vector<std::string>;
    EXPECT_EQ(DrawBarline(Barline(1), 0), (V{"barline 1"})) << "line starts only";
    EXPECT_EQ(DrawBarline(Barline(1), kHitAtLineStart), (V{"barline 1 start", "number 2"}));
    EXPECT_EQ(DrawBarline(Barline(0), kHitAtLineStart), (V{"barline 1 start"})) << "first bar unnumbered";
    m_doc.Properties().SetOptionInt(8241, 1);
    EXPECT_EQ(DrawBarline(Barline(0), kHitAtLineStart), (V{"barline 1 start", "number 1"}));
    m_doc.Properties().SetOptionInt(8243, 0);
    EXPECT_EQ(DrawBarline(Barline(0), kHitAtLineStart), (V{"barline 1 start"}));
}

TEST_F(BarlineJumpTest, JumpsDrawAtTheirOffsetAndPosition)
{
    CJumpChunk* pJump = AddJump(Barline(1), 9);
    pJump->SetPlacement(0x8801000, 40);
    HitRectPool pool;
    PoolIndexList list;
    pJump->BuildHitRect(pool, 600, 10, list, false, false);
    ASSERT_EQ(list.size(), 1u);
    BarDrawContext context;
    pJump->Draw(context, pool[list[0]], 0, 0);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0], "jump 9 at 640");
    EXPECT_EQ(context.lastPosition, 0x8801000);
    DisplayItemPool items;
    PoolIndexList itemList;
    pJump->BuildDisplayItems(items, itemList, pool[list[0]]);
    ASSERT_EQ(itemList.size(), 1u);
    EXPECT_EQ(items[itemList[0]].anchorY, 0x8801000);
    EXPECT_EQ(items[itemList[0]].kind, 3);
    pJump->ReleaseDisplayItems();
    pJump->ReleaseHitRects();
}

// --- on a laid-out part -----------------------------------------------------------------------------

TEST(BarlineLayout, LineBreakBarlineDrawsItsEndAndItsStartOnTheLastRowOnly)
{
    layouttest::LayoutFixture part(2, 6);
    part.Doc().Properties().RegisterInt(8243, false, 2);
    part.Doc().Properties().RegisterInt(8241, false, 0);
    part.UsePages(52000, 1000000, 1000);
    part.Bar(3)->GetEndBarline()->SetParameter(0, BARLINE_BEGIN_REPEAT);
    part.Layout();
    part.Manager()->Renumber();
    ASSERT_EQ(part.Pages().size(), 1u);
    ASSERT_EQ(part.Pages()[0]->GetLineCount(), 2);
    ASSERT_EQ(part.Line(0, 0)->GetSystemCount(), 4) << "lines 0-3 and 4-5";
    CBarlineChunk* pBreak = part.Bar(3)->GetEndBarline();
    ASSERT_GT(pBreak->GetBarNumber(), 0);

    // What each row's spanning rectangles draw.
    auto drawn = [&](int nLine, int nRow) {
        StaffRowLayout* pRow = part.Line(0, nLine)->GetRows().at(static_cast<std::size_t>(nRow));
        pRow->BuildHitRects(false);
        BarDrawContext context;
        for (std::int32_t nIndex : pRow->GetSpanningList()) {
            ChunkHitRect* pRect = pRow->GetHitRect(nIndex);
            if (pRect && pRect->chunk == pBreak)
                pBreak->Draw(context, *pRect, 0, 0);
        }
        return context.calls;
    };
    using V = std::vector<std::string>;
    EXPECT_TRUE(drawn(0, 0).empty()) << "only the last row draws";
    EXPECT_EQ(drawn(0, 1), (V{"barline 4 end"}));
    // The next line's start: a thin line with the number, then the repeat
    // copy after the clef and key.
    EXPECT_EQ(drawn(1, 1), (V{"barline 4 start", "number " + std::to_string(pBreak->GetBarNumber()), "barline 4"}));
}

} // namespace
