// The editing context: a cursor of indices validated against the layout
// counter, clamped after a re-layout, the navigation between lines, pages
// and parts, the page queries and the frame of an edit.
#include "PaletteToolManager.h"
#include "ScoreEditingContext.h"

#include "GDI/DC.h"
#include "support/ScopedGuiApp.h"

#include "Score/Model/MeasureTextBuilder.h"
#include "Score/Model/ScoreTestSupport.h"

#include "AfxGlobals.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/ScoreServices.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

using namespace bv;

namespace {

// The overrides here record what the context asks of its view. Callbacks not listed keep the
// behaviour inherited from IEditingContextView. An empty `scrolls` is how several tests show that
// a navigation call had no effect.
class RecordingEditingView : public IEditingContextView
{
public:
    // The BOOL argument is dropped, so no test can check it through this view. The order of the
    // entries is the order of the calls, which is why tests read `back()` for the latest jump.
    void ScrollToPoint(CPoint pt, int nMode, BOOL) override { scrolls.emplace_back(pt, nMode); }
    std::vector<std::pair<CPoint, int>> scrolls;
};

// Lines of four bars of one staff, two lines to a page.
constexpr std::int32_t kTwoLinePage = 2 * 7008 + 5000 + 2000;

// Shared fixture: builds parts with a predictable pagination so that tests can name pages and
// lines by fixed indices. Contexts are created as locals in the test bodies, so they are destroyed
// before the document and `m_view`, which they point to.
class EditingContextTest : public ::testing::Test
{
protected:
    // A part of one staff and nBars bars on pages of nHeight.
    CPart* AddPart(int nBars, std::int32_t nHeight = kTwoLinePage)
    {
        // The measures are made visible before SetPageHeight runs, because that call lays the part
        // out and the layout has to see the final hidden flags.
        CPart* pPart = scoretest::MakePart(m_doc, 1, nBars);
        for (CSystem* pBar : pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
        // The default height is 2 * 7008 + 5000 + 2000 = 21016. The two margins of 1000 leave
        // 19016, which holds two times 7008 (14016) but not three times (21024).
        SetPageHeight(pPart, nHeight);
        return pPart;
    }

    // Also called in the middle of a test to force a new pagination: another height changes the
    // number of pages, and the layout counter moves with it.
    static void SetPageHeight(CPart* pPart, std::int32_t nHeight)
    {
        PageFormat format;
        format.width = 52000;
        format.height = nHeight;
        // Other tests rely on these margins of 1000 and the width of 52000, for example the
        // expected ruler marker at 52000 - 1000 less the right indent.
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        // Replacing the template does not stand in for a layout. The pages the tests read are made
        // by this call, so it comes after the format and the page type are set.
        pPart->Repaginate();
    }

    // Part A: 20 bars on 3 pages (2, 2 and 1 lines); part B: 8 bars on 1 page.
    void MakeTwoParts()
    {
        // The order fixes the page indices of the score: part A takes 0 to 2 and part B takes 3.
        // At four bars a line, 20 bars give five lines (2 + 2 + 1) and 8 bars give two.
        m_pA = AddPart(20);
        m_pB = AddPart(8);
        // ASSERT_* needs a function returning void, so the parts are handed over through members.
        // A failure here leaves this helper only; the calling test body goes on.
        ASSERT_EQ(m_pA->GetPages().size(), 3u);
        ASSERT_EQ(m_pB->GetPages().size(), 1u);
        ASSERT_EQ(Score().GetPages().size(), 4u);
        ASSERT_EQ(m_pA->GetPages()[1]->GetLineCount(), 2);
    }

    // A cursor position as the navigation tests compare it. The row is left out, since these tests
    // use parts of one staff, where it stays 0.
    struct Cursor
    {
        int page;
        int line;
        bool operator==(const Cursor& o) const { return page == o.page && line == o.line; }
    };
    // Reads the position after validation. Without the EnsureCursor call the indices could still
    // be those from before a re-layout or an out-of-range SetCursor.
    Cursor At(ScoreEditingContext& context)
    {
        context.EnsureCursor();
        return Cursor{context.GetPageIndex(), context.GetLineIndex()};
    }

    CScore& Score() { return m_doc.Score(); }

    // Members are constructed in this order and destroyed in reverse, so the application object
    // exists before the document is built and outlives it.
    bvtest::ScopedGuiApp m_app;
    scoretest::TestScoreDocument m_doc;
    RecordingEditingView m_view;
    // Borrowed pointers into the document, filled by MakeTwoParts. They stay null in tests that do
    // not call it.
    CPart* m_pA = nullptr;
    CPart* m_pB = nullptr;
};

} // namespace

TEST_F(EditingContextTest, ANewContextValidatesOnFirstUse)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // A stamp of 0 marks a context that has not been validated. GetCurrentPage does not validate
    // by itself, so it still answers null here.
    EXPECT_EQ(context.GetLayoutStamp(), 0u);
    EXPECT_EQ(context.GetCurrentPage(), nullptr);
    EXPECT_EQ(context.GetChangeVoiceTarget(), 2);
    ASSERT_TRUE(context.EnsureCursor());
    // Validation copies the layout counter into the stamp. As long as the two agree, the cached
    // page, line and row belong to the current layout.
    EXPECT_EQ(context.GetLayoutStamp(), static_cast<std::uint32_t>(Score().GetLayoutCounter()));
    EXPECT_EQ(context.GetCurrentPage(), Score().GetPages()[0]);
    EXPECT_EQ(context.GetCurrentPart(), m_pA);
    EXPECT_EQ(context.GetCurrentLine(), Score().GetPages()[0]->GetLines()[0]);
    EXPECT_EQ(context.GetCurrentRow(), Score().GetPages()[0]->GetLines()[0]->GetRows()[0]);
    // The drawing context knows every page of the score.
    EXPECT_EQ(context.GetDrawContext().GetPageCount(), 4);
}

TEST_F(EditingContextTest, ARelayoutThatRemovesPagesClampsTheCursor)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetCursor(3, 99, 99);
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetPageIndex(), 3);
    EXPECT_EQ(context.GetLineIndex(), 1);
    EXPECT_EQ(context.GetRowIndex(), 0);
    EXPECT_EQ(context.GetCurrentPart(), m_pB);

    // Part A on one tall page: the score has 2 pages and the cursor the last.
    SetPageHeight(m_pA, 1000000);
    ASSERT_EQ(Score().GetPages().size(), 2u);
    // The re-layout does not notify the context. The stamp simply no longer matches the counter,
    // and the clamping waits for the next EnsureCursor.
    EXPECT_NE(context.GetLayoutStamp(), static_cast<std::uint32_t>(Score().GetLayoutCounter()));
    ASSERT_TRUE(context.EnsureCursor());
    // Index 3 is past the end of a score of two pages, so it is clamped to 1. That is part B's
    // page, so the cursor remains in the same part.
    EXPECT_EQ(context.GetPageIndex(), 1);
    EXPECT_EQ(context.GetCurrentPage(), Score().GetPages()[1]);
    EXPECT_EQ(context.GetLayoutStamp(), static_cast<std::uint32_t>(Score().GetLayoutCounter()));
}

TEST_F(EditingContextTest, NavigationWalksLinesPagesAndParts)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    using Step = void (ScoreEditingContext::*)();
    // One navigation step, given as a pointer to member function, with the position expected after
    // it.
    struct Case
    {
        const char* what;
        Step step;
        Cursor expected;
    };
    // The steps run on one context and build on each other, so the order matters and a new row
    // shifts the start of those below it. From (0,0) the second step leaves the page's last line
    // for (1,0), and the third goes back to the last line of page 0, not to its first.
    const Case cases[] = {
        {"next line on the page", &ScoreEditingContext::GoToNextLine, {0, 1}},
        {"next line from the page's last", &ScoreEditingContext::GoToNextLine, {1, 0}},
        {"previous line from the page's first", &ScoreEditingContext::GoToPreviousLine, {0, 1}},
        {"previous line on the page", &ScoreEditingContext::GoToPreviousLine, {0, 0}},
        {"previous line at the start", &ScoreEditingContext::GoToPreviousLine, {0, 0}},
        {"next page", &ScoreEditingContext::GoToNextPage, {1, 0}},
        {"next part: its first page", &ScoreEditingContext::GoToNextPart, {3, 0}},
        {"next part past the last", &ScoreEditingContext::GoToNextPart, {3, 0}},
        {"previous part: its last page", &ScoreEditingContext::GoToPreviousPart, {2, 0}},
        {"previous page", &ScoreEditingContext::GoToPreviousPage, {1, 0}},
    };
    for (const Case& c : cases) {
        (context.*c.step)();
        // The steps at either end of the score expect the position of the step before, which shows
        // that a jump with no target leaves the cursor alone.
        EXPECT_EQ(At(context), c.expected) << c.what;
    }
    // Each jump scrolled the first row of the new line to the top-left.
    ASSERT_FALSE(m_view.scrolls.empty());
    EXPECT_EQ(m_view.scrolls.back().second, 2);
    EXPECT_EQ(m_view.scrolls.back().first,
              context.GetDrawContext().GetStaffOrigin(context.GetCurrentLine()->GetRows().front()));

    // The end of the last part: nothing further.
    context.SetCursor(3, 1, 0);
    EXPECT_FALSE(context.HasNextLine());
    EXPECT_FALSE(context.HasNextPage());
    EXPECT_TRUE(context.HasPreviousPart());
    EXPECT_TRUE(context.HasPreviousLine());
}

TEST_F(EditingContextTest, WithOnePartAndOnePageEveryTestIsFalse)
{
    // Four bars make a single line and the height of 1000000 leaves it on a single page, so there
    // is nowhere to go in any direction.
    AddPart(4, 1000000);
    ASSERT_EQ(Score().GetPages().size(), 1u);
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    EXPECT_FALSE(context.HasNextPart());
    EXPECT_FALSE(context.HasNextPage());
    EXPECT_FALSE(context.HasNextLine());
    EXPECT_FALSE(context.HasPreviousPart());
    EXPECT_FALSE(context.HasPreviousPage());
    EXPECT_FALSE(context.HasPreviousLine());
    EXPECT_FALSE(context.HasSeveralParts());
    EXPECT_EQ(context.GetPageCountOfPart(), 1);
    // The page number counts from 0, so the first page answers 0. A context without pages answers
    // -1 instead, which keeps the two cases apart.
    EXPECT_EQ(context.GetPageNumber(), 0);
    // Navigation without a target must not scroll either: the view would otherwise jump back to
    // the current line although the cursor did not move.
    context.GoToNextPage();
    context.GoToPreviousLine();
    EXPECT_TRUE(m_view.scrolls.empty());
}

TEST_F(EditingContextTest, PageQueriesAnswerForTheCurrentPage)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // A zoom of 50 means 50 percent, so values in view coordinates are half of those in layout
    // units.
    context.SetZoom(50.0);
    context.SetCursor(2, 0, 0);
    EXPECT_EQ(context.GetPageSize(), CSize(52000, kTwoLinePage));
    // Page index 2 is the third and last page of part A, hence number 2 out of a page count of 3
    // and part index 0.
    EXPECT_EQ(context.GetPageNumber(), 2);
    EXPECT_EQ(context.GetPageCountOfPart(), 3);
    EXPECT_EQ(context.GetPartIndex(), 0);
    EXPECT_TRUE(context.HasSeveralParts());
    const CPoint ptOrigin = context.GetPageOrigin(FALSE);
    EXPECT_EQ(ptOrigin, context.GetDrawContext().GetPageOrigin(2));
    // The argument selects the unit: FALSE gives the origin in layout units, TRUE the same point
    // scaled by the zoom, here halved.
    EXPECT_EQ(context.GetPageOrigin(TRUE), CPoint(ptOrigin.x / 2, ptOrigin.y / 2));
    const CSize extent = context.GetLayoutExtent();
    // The extent is already scaled by the zoom, unlike the width of the drawing context.
    // DrawOnWhite depends on this when it sizes its image.
    EXPECT_EQ(extent.cx, context.GetDrawContext().GetExtentWidth() / 2);
    EXPECT_GT(extent.cy, 0);
}

// A score without laid-out pages: the cursor points at nothing, its
// indices stay at 0, and the entry points return without effect.
TEST_F(EditingContextTest, WithoutPagesTheCursorIsInvalidAndEntryPointsReturn)
{
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // Indices are accepted although there is nothing to check them against. The validation below
    // then fails and resets the page index from 5 to 0.
    context.SetCursor(5, 2, 1);
    EXPECT_FALSE(context.EnsureCursor());
    EXPECT_FALSE(context.IsCursorValid());
    EXPECT_EQ(context.GetCurrentPage(), nullptr);
    EXPECT_EQ(context.GetCurrentLine(), nullptr);
    EXPECT_EQ(context.GetCurrentPart(), nullptr);
    EXPECT_EQ(context.GetPageIndex(), 0);
    EXPECT_GE(context.GetLineIndex(), 0);
    EXPECT_EQ(context.GetPageSize(), CSize(0, 0));
    EXPECT_EQ(context.GetPageOrigin(TRUE), CPoint(0, 0));
    EXPECT_EQ(context.GetPageNumber(), -1);
    context.GoToNextLine();
    context.GoToPreviousPart();
    EXPECT_TRUE(m_view.scrolls.empty());
    // The flag tells a refused edit from one that ran and reported failure: without a valid cursor
    // RunEdit must return before it calls the function.
    bool bRan = false;
    EXPECT_FALSE(context.RunEdit(44000, [&bRan](EditTransaction&) { bRan = true; }));
    EXPECT_FALSE(bRan);

    // Once the score has pages the next use validates at page 0.
    AddPart(4);
    EXPECT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentPage(), Score().GetPages()[0]);
}

TEST_F(EditingContextTest, AnEditRunsInOneUndoGroupAndRevalidates)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // A position other than (0,0), so that the check at the end can tell a kept cursor from one
    // that was reset.
    context.SetCursor(1, 1, 0);
    ASSERT_TRUE(context.EnsureCursor());
    const std::uint32_t nStamp = context.GetLayoutStamp();

    // The function receives the transaction and passes it to each change. RunEdit opens and closes
    // the group around it, so two renames count as one undo step.
    EXPECT_TRUE(context.RunEdit(44000, [this](EditTransaction& transaction) {
        m_pA->SetName(&transaction, "Violin");
        m_pA->SetName(&transaction, "Viola");
    }));
    EXPECT_EQ(m_pA->GetOwnName(), CString("Viola"));
    EXPECT_EQ(m_doc.History().Count(), 1);
    // A depth of 0 shows that the group was closed again. A group left open would swallow later
    // edits into the same step.
    EXPECT_EQ(m_doc.Transaction().GetDepth(), 0);
    // Laid out again and validated again, cursor kept.
    EXPECT_NE(context.GetLayoutStamp(), nStamp);
    // RunEdit does the re-layout and the validation itself, so the stamp is current before the
    // test calls anything that validates.
    EXPECT_EQ(context.GetLayoutStamp(), static_cast<std::uint32_t>(Score().GetLayoutCounter()));
    EXPECT_EQ(At(context), (Cursor{1, 1}));

    // An edit that changes nothing leaves no undo step.
    EXPECT_TRUE(context.RunEdit(44001, [](EditTransaction&) {}));
    EXPECT_EQ(m_doc.History().Count(), 1);
}

namespace {

// Four regular staves, the first hidden everywhere, and an ossia staff at
// the end: the lines show staves 1, 2, 3 and the ossia.
class StaffCommandTest : public EditingContextTest
{
protected:
    // Hiding has to follow the insertion, because the loop also visits the new ossia measure at
    // index 4, and the layout has to come last so that the lines leave the hidden staff out.
    void SetUp() override
    {
        m_pPart = scoretest::MakePart(m_doc, 4, 4);
        m_pPart->GetManager()->InsertStaffUndoable(nullptr, OSSIA_BELOW, 4);
        // The condition hides index 0 and explicitly shows the others, so the result does not
        // depend on the state the staves were created with.
        for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(s == 0);
        SetPageHeight(m_pPart, 1000000);
        ASSERT_FALSE(Score().GetPages().empty());
    }
    CPart* m_pPart = nullptr;
};

} // namespace

TEST_F(StaffCommandTest, InsertingAStaffNeedsRoomOrAHiddenNeighbour)
{
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    ASSERT_TRUE(context.EnsureCursor());
    SystemLayout* pLine = context.GetCurrentLine();
    // Five staves less the hidden one. The row indices in the cases below depend on this count.
    ASSERT_EQ(pLine->GetRowCount(), 4);
    struct Case
    {
        int nRow;
        int nRegular;
        bool bOssia;
        bool bAbove;
        bool bBelow;
    };
    // Regular staff 0 is hidden: the row of staff 1 may get it back above.
    const Case cases[] = {
        {0, 1, false, true, false},
        {1, 2, false, false, false},
        {2, 3, false, false, false},
        {3, -1, true, false, false},
    };
    for (const Case& c : cases) {
        context.SetCursor(0, 0, c.nRow);
        ASSERT_TRUE(context.EnsureCursor());
        ASSERT_EQ(context.GetCurrentRow()->GetStaff()->GetRegularIndex(), c.nRegular) << c.nRow;
        // The queries return BOOL. Comparing with FALSE turns them into bool, so that a nonzero
        // value other than 1 would still match true.
        EXPECT_EQ(context.IsOssiaRow() != FALSE, c.bOssia) << c.nRow;
        EXPECT_EQ(context.CanInsertStaffAbove() != FALSE, c.bAbove) << c.nRow;
        EXPECT_EQ(context.CanInsertStaffBelow() != FALSE, c.bBelow) << c.nRow;
        EXPECT_TRUE(context.CanRemoveStaff()) << c.nRow;
    }
}

TEST_F(EditingContextTest, WithFewerThanFourStavesAStaffCanAlwaysBeInserted)
{
    // A single visible staff: the part is below four staves, so no hidden neighbour is needed for
    // an insertion.
    AddPart(4, 1000000);
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    EXPECT_TRUE(context.CanInsertStaffAbove());
    EXPECT_TRUE(context.CanInsertStaffBelow());
    EXPECT_FALSE(context.IsOssiaRow());
    // The only regular row cannot go.
    EXPECT_FALSE(context.CanRemoveStaff());
}

// The palette's mode word reaches the score model: shape handles, the
// row colour states and hit rectangles of hidden elements.
TEST_F(EditingContextTest, ThePalettesModeReachesTheModel)
{
    // Eight bars make two lines on the page. The second line supplies the row that is not current,
    // which the colour checks need.
    CPart* pPart = AddPart(8);
    CDynaSymbolChunk* pHidden = InsertDynamicSymbol(nullptr, pPart->GetManager()->GetSystem(0)->GetMeasure(0), 3, 0);
    ASSERT_NE(pHidden, nullptr);
    pHidden->SetHidden(true);
    // Rows other than the current one are drawn inactive only while
    // "Show active staff" is on.
    IPropertiesOwner options;
    options.CreateOptionSet(false);
    options.RegisterBool(kOptionShowActiveStaff, false, true);
    // GetGlobalApp returns a reference to the pointer, so assigning to the call replaces the
    // application's options. The old pointer is kept for the restore.
    IPropertiesOwner* pOldApp = GetGlobalApp();
    GetGlobalApp() = &options;
    // Restores the options in its destructor, so that a failing ASSERT, which returns from the
    // test, cannot leave the global pointing at the local `options`. It is declared after
    // `options` and therefore destroyed before it.
    struct Restore
    {
        IPropertiesOwner* pOld;
        ~Restore() { GetGlobalApp() = pOld; }
    } restore{pOldApp};
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // The palette is one instance shared by the tests in this process, so a mode or tool left by
    // an earlier test would change the results.
    pTools->ResetState();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    ASSERT_TRUE(context.EnsureCursor());
    StaffRowLayout* pActive = context.GetCurrentRow();
    StaffRowLayout* pOther = Score().GetPages()[0]->GetLines()[1]->GetRows()[0];
    ASSERT_NE(pActive, pOther);
    // Builds the row's hit rectangles again on each call, since they are made under the mode of
    // that moment. The old ones are released first; otherwise the search could find an entry from
    // the previous mode.
    auto hiddenHasRect = [&] {
        pActive->ReleaseHitRects(false);
        pActive->BuildHitRects(false);
        for (int n : pActive->GetMainList()) {
            if (pActive->GetHitRect(n)->chunk == pHidden)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(context.IsShapeHandleMode());
    // 8 is the state of the current row with no mode set. It serves as the base for the sums
    // below.
    EXPECT_EQ(pActive->ColourState(&context), 8);
    EXPECT_FALSE(hiddenHasRect());

    pTools->SetMode(kEditModeShapeHandles, kEditModeShapeHandles);
    EXPECT_EQ(GetPaletteEditMode(), pTools->GetMode());
    EXPECT_TRUE(context.IsShapeHandleMode());
    // 4104 is 4096 + 8: the shape handle mode adds 4096 to both rows, and the 8 stays with the
    // current row alone.
    EXPECT_EQ(pActive->ColourState(&context), 4104);
    EXPECT_EQ(pOther->ColourState(&context), 4096);

    // The second argument is the mask of bits to change. The shape handle bit set before is
    // outside it and survives, which is why the sums still contain 4096 beside the new 8192.
    pTools->SetMode(kEditModeShowHidden, kEditModeShowHidden);
    EXPECT_EQ(pActive->ColourState(&context), 4104 | 8192);
    EXPECT_EQ(pOther->ColourState(&context), 4096 | 8192);
    EXPECT_TRUE(hiddenHasRect());

    pTools->ResetState();
    // Leaving the mode takes the hidden element's rectangle away again once the list is rebuilt,
    // so a hidden element cannot be hit in normal editing.
    EXPECT_FALSE(hiddenHasRect());
}

TEST_F(EditingContextTest, ControllerViewsPutThePaletteAsideAndBack)
{
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    pTools->ResetState();
    pTools->SelectTool(16403);
    const UINT nTool = pTools->GetCurrentTool();
    // The tool must be nonzero, or the later check for 0 would pass without anything having been
    // put aside.
    ASSERT_NE(nTool, 0u);
    const DWORD nMode = pTools->GetMode();

    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // Two settings work together: this call picks which controllers are meant, and
    // SetControllerView picks how they are shown. The lane queries below depend on both.
    context.ShowVelocityControllers();
    context.SetControllerView(kControllersLines);
    EXPECT_EQ(context.GetControllerView(), 3);
    EXPECT_TRUE(context.EditsVelocityControllers());
    EXPECT_TRUE(context.ShowsVelocityLane());
    EXPECT_FALSE(context.ShowsTempoLane());
    EXPECT_EQ(pTools->GetCurrentTool(), 0u);
    // The check covers the exclusive bits alone. Other mode bits are not part of what the
    // controller view puts aside.
    EXPECT_EQ(pTools->GetMode() & kExclusiveModes, 0u);

    context.SetControllerView(kControllersInvisible);
    EXPECT_FALSE(context.ShowsVelocityLane());
    // Making the controllers invisible gives back the tool and the exclusive mode bits as they
    // were before the view was switched on, so the context has to remember them in between.
    EXPECT_EQ(pTools->GetCurrentTool(), nTool);
    EXPECT_EQ(pTools->GetMode() & kExclusiveModes, nMode & kExclusiveModes);

    context.ShowTempoControllers();
    context.SetControllerView(kControllersBackground);
    // In the background view the tempo controllers are both shown and editable, so the lane and
    // the edit query agree here as they did for the velocities.
    EXPECT_TRUE(context.EditsTempoControllers());
    EXPECT_TRUE(context.ShowsTempoLane());
    pTools->ResetState();
}

namespace {

// The score drawn with a clip onto a white image of the extent.
QImage DrawOnWhite(ScoreEditingContext& context, const CSize& extent, const RECT* pClip)
{
    // The 10 extra pixels each way leave room for strokes on the right and bottom edges of the
    // extent.
    QImage image(extent.cx + 10, extent.cy + 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.Attach(new QPainter(&image));
    context.DrawScore(&dc, pClip);
    // Detach hands the painter back and the caller has to delete it. This also ends the painting,
    // which must happen before the image is returned and read.
    delete dc.Detach();
    return image;
}

// Counts the pixels that are not white. The alpha byte is masked out, so an opaque white pixel
// does not count as ink.
int InkIn(const QImage& image, const QRect& rect)
{
    int n = 0;
    // Reading a pixel outside an image is not valid, so the area is cut to the image first.
    // QRect's bottom and right are inclusive, hence the `<=` in the loops; an empty area runs
    // neither loop.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return n;
}

} // namespace

// The score is drawn page by page; a page outside the clip gets no ink.
TEST_F(EditingContextTest, DrawingSkipsPagesOutsideTheClip)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    // One percent turns a page width of 52000 into about 520 pixels, which keeps the image of all
    // four pages small.
    context.SetZoom(1.0);
    ASSERT_TRUE(context.EnsureCursor());
    const CRect rectFirst = context.GetDrawContext().GetPageRect(0);
    const CRect rectSecond = context.GetDrawContext().GetPageRect(1);
    // An empty rectangle would hold no ink whatever was drawn, so both are checked before the
    // counts are trusted.
    ASSERT_FALSE(rectFirst.IsRectEmpty());
    ASSERT_FALSE(rectSecond.IsRectEmpty());
    const CSize extent = context.GetLayoutExtent();

    // Built from position and size because CRect excludes its right and bottom edges and QRect
    // includes them; passing the corners straight over would add a row and a column.
    auto inkIn = [](const QImage& image, const CRect& rect) {
        return InkIn(image, QRect(rect.left, rect.top, rect.Width(), rect.Height()));
    };
    auto draw = [&](const RECT* pClip) { return DrawOnWhite(context, extent, pClip); };

    // Null means no clip. This image proves that the first page does produce ink, so that the 0 in
    // the clipped image comes from the clip.
    const QImage all = draw(nullptr);
    EXPECT_GT(inkIn(all, rectFirst), 0);
    EXPECT_GT(inkIn(all, rectSecond), 0);
    const QImage second = draw(&rectSecond);
    EXPECT_EQ(inkIn(second, rectFirst), 0);
    EXPECT_GT(inkIn(second, rectSecond), 0);
}

TEST_F(EditingContextTest, TheScanPositionMapsAPointOntoTheMeasuresScannedRectangle)
{
    CPart* pPart = AddPart(4, 1000000);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    // The scanned rectangle runs from 100 to 500 across and from 200 to 300 down, on image 3. The
    // expected points below are corners and midpoints of it.
    pMeasure->SetRecogRect(RecogRect(CRect(100, 200, 500, 300), 3));
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    StaffRowLayout* pRow = context.GetCurrentRow();
    ASSERT_NE(pRow, nullptr);
    // The row has to be the current object before PositionToY is asked, since the two heights are
    // wanted for this staff.
    context.GetDrawContext().SetCurrentObject(pRow);
    const int y0 = context.GetDrawContext().PositionToY(0x88000);
    const int y1 = context.GetDrawContext().PositionToY(0x88008);
    ASSERT_NE(y0, y1);
    // At a zoom of 100 a view unit equals a layout unit, so half of the measure's width can be
    // added to the row's left edge unscaled.
    const int xMid = pRow->GetExtent().left + pMeasure->GetSystemWidth() / 2;

    struct Case
    {
        CPoint view;
        CPoint scan;
    };
    // Halfway across gives 100 + 400 / 2 = 300, and the left edge gives 100. The height y0 maps to
    // the bottom of the scan, 300, and y1 to its top, 200.
    for (const Case& c : {Case{CPoint(xMid, y0), CPoint(300, 300)}, Case{CPoint(xMid, y1), CPoint(300, 200)},
                          Case{CPoint(pRow->GetExtent().left, y0), CPoint(100, 300)}}) {
        const ScoreEditingContext::ScanPosition pos = context.GetScanPosition(c.view);
        EXPECT_EQ(pos.point, c.scan) << c.view.x << "," << c.view.y;
        EXPECT_EQ(pos.image, 3);
    }
    // Left of the row: no measure, the point itself.
    const CPoint ptOutside(pRow->GetExtent().left - 50, y0);
    // A caller recognises a point without a measure by the image -1. The point comes back
    // unconverted, so it must not be read as a scan position.
    const ScoreEditingContext::ScanPosition none = context.GetScanPosition(ptOutside);
    EXPECT_EQ(none.point, ptOutside);
    EXPECT_EQ(none.image, -1);
}

TEST_F(EditingContextTest, ThePageImageOfTheCurrentPageComesFromItsPart)
{
    MakeTwoParts();
    // The file need not exist for the record to be kept.
    m_pA->SetPageImage(1, "scan.tif", 2, "");
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    EXPECT_FALSE(context.HasCurrentPageImage());
    // The image was stored under page 1 of part A, and A's pages start at 0 in the score, so the
    // same index addresses it through the cursor.
    context.SetCursor(1, 0, 0);
    CString strPath;
    int nPage = -1;
    ASSERT_TRUE(context.GetCurrentPageImage(strPath, nPage));
    EXPECT_EQ(strPath, CString("scan.tif"));
    CString strExpected;
    int nExpected = -1;
    ASSERT_TRUE(m_pA->GetPageImage(1, strExpected, nExpected));
    // The context is compared with what the part itself reports, so the test does not assume how
    // the part stores the page number it was given.
    EXPECT_EQ(nPage, nExpected);
    // Page 3 belongs to part B, which has no image of its own; the lookup must not fall back to
    // part A.
    context.SetCursor(3, 0, 0);
    EXPECT_FALSE(context.HasCurrentPageImage());
}

// Laying the part out again moves the layout counter; the context follows
// at once and keeps its place.
TEST_F(EditingContextTest, SyncWithScoreLaysOutAndRevalidates)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetCursor(2, 0, 0);
    ASSERT_TRUE(context.EnsureCursor());
    const std::int32_t nCounter = Score().GetLayoutCounter();
    // Nothing was edited beforehand: the call starts a layout in any case, and the new stamp shows
    // that the validation follows within the same call.
    context.SyncWithScore();
    EXPECT_NE(Score().GetLayoutCounter(), nCounter);
    EXPECT_EQ(context.GetLayoutStamp(), static_cast<std::uint32_t>(Score().GetLayoutCounter()));
    EXPECT_EQ(context.GetCurrentPage(), Score().GetPages()[2]);
}

TEST_F(EditingContextTest, GoToJumpsToThePartPageOrBarChosenInTheDialog)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetCursor(1, 1, 0);
    // Receives a copy of the request as the context filled it in, taken before the hook overwrites
    // the kind and the target.
    GoToRequest shown;
    int nAnswer = 1;
    GoToRequest choice;
    // Stands in for the dialog: it writes the choice into the request and returns the button, 1
    // for accepted and 2 for cancelled. It captures locals by reference, so the previous hook has
    // to be back in place before the test ends.
    const GoToDialogHook previous = SetGoToDialogHook([&](GoToRequest& request) {
        shown = request;
        request.nKind = choice.nKind;
        request.nTarget = choice.nTarget;
        return nAnswer;
    });

    choice.nKind = GoToRequest::kBar;
    choice.nTarget = 9;
    context.GoTo();
    // The dialog's numbers count from 1, while the cursor's indices count from 0: page index 1 is
    // shown as 2.
    EXPECT_EQ(shown.nPartNumber, 1);
    EXPECT_EQ(shown.nPageNumber, 2);
    EXPECT_EQ(shown.nBarNumber, 13);
    EXPECT_EQ(shown.nPartCount, 2);
    // The page count of 4 covers the whole score, but the bar range 1 to 20 covers the current
    // part alone.
    EXPECT_EQ(shown.nPageCount, 4);
    EXPECT_EQ(shown.nFirstBar, 1);
    EXPECT_EQ(shown.nLastBar, 20);
    EXPECT_EQ(At(context), (Cursor{1, 0}));

    struct Case
    {
        int nKind;
        int nTarget;
        Cursor expected;
    };
    // The cases run on one context in order. Bar 19 lies on A's last page and bar 14 on the line
    // of bars 13 to 16. Part 3 of 2, page 5 of 4 and bar 21 of 20 are out of range, so the cursor
    // stays at the (1,0) that page 2 had set.
    const Case cases[] = {
        {GoToRequest::kBar, 19, {2, 0}},  {GoToRequest::kBar, 14, {1, 1}}, {GoToRequest::kPart, 2, {3, 0}},
        {GoToRequest::kPage, 2, {1, 0}},  {GoToRequest::kPart, 3, {1, 0}}, {GoToRequest::kPage, 5, {1, 0}},
        {GoToRequest::kBar, 21, {1, 0}},
    };
    for (const Case& c : cases) {
        choice.nKind = c.nKind;
        choice.nTarget = c.nTarget;
        context.GoTo();
        EXPECT_EQ(At(context), c.expected) << c.nKind << " " << c.nTarget;
    }

    // Cancelled: the cursor stays.
    nAnswer = 2;
    choice.nKind = GoToRequest::kPage;
    choice.nTarget = 4;
    context.GoTo();
    EXPECT_EQ(At(context), (Cursor{1, 0}));
    // The installed hook refers to `shown`, `choice` and `nAnswer`, which are about to go out of
    // scope.
    SetGoToDialogHook(previous);
}

namespace {

// Adds timers, updates and the kind of pane to the recorded scrolls. Timers are merely noted; none
// is started, so a test fires one by calling OnTimer itself.
class ScrollingView : public RecordingEditingView
{
public:
    bool IsScorePane() const override { return bScorePane; }
    void StartViewTimer(UINT nId, UINT) override { started.push_back(nId); }
    void StopViewTimer(UINT nId) override { stopped.push_back(nId); }
    void UpdateAllViews() override { ++updates; }
    // Tests change this to make the same context behave as the image pane, which treats rulers and
    // page images differently.
    bool bScorePane = true;
    std::vector<UINT> started;
    std::vector<UINT> stopped;
    int updates = 0;
};

// Stores markers as (id, position) although the calls pass the position first, so that a test can
// look them up by id. `fills` gets an entry for coloured markers alone, so its indices do not
// match those of `markers`, and RemoveAllMarkers leaves it as it is.
class MarkerList : public IRulerMarkerSink
{
public:
    void RemoveAllMarkers() override { markers.clear(); }
    void AddMarker(int nPosition, int nId, BYTE, BYTE) override { markers.emplace_back(nId, nPosition); }
    void AddColouredMarker(int nPosition, int nId, BYTE, BYTE, COLORREF fill, COLORREF, COLORREF) override
    {
        markers.emplace_back(nId, nPosition);
        fills.push_back(fill);
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& m : markers)
            ids.push_back(m.first);
        return ids;
    }
    std::vector<std::pair<int, int>> markers;
    std::vector<COLORREF> fills;
};

} // namespace

// A line that fits is scrolled to with a sixth of the free space above its
// first staff; an x already strictly inside the visible range does not
// scroll sideways, one on the left edge does.
TEST_F(EditingContextTest, ALineThatFitsGetsASixthOfTheFreeSpaceAboveIt)
{
    MakeTwoParts();
    ScrollingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    context.SetCursor(1, 1, 0);
    ASSERT_TRUE(context.EnsureCursor());
    const SystemLayout* pLine = context.GetCurrentLine();
    ScoreDrawContext& draw = context.GetDrawContext();
    const CPoint ptFirst = draw.GetStaffOrigin(pLine->GetRows().front());
    // The line reaches from the first row's origin to two staff heights below the last row's
    // origin. The free space is what the visible height leaves over this.
    const int nBottom = draw.GetStaffOrigin(pLine->GetRows().back()).y +
                        2 * draw.GetStaffHeightOf(pLine->GetRows().back());
    const int nLineHeight = nBottom - ptFirst.y;
    ASSERT_GT(nLineHeight, 0);

    // Visible area far above the line, taller than the line.
    const int nHeight = nLineHeight + 600;
    // The x the context aims at for position 0: the row's left edge less a tenth of the visible
    // width of 2000, that is 200.
    const int x = ptFirst.x + pLine->GetRows().front()->GetExtent().left - 2000 / 10;
    // The visible range goes from x - 500 to x + 1500, so the target x is strictly inside it and
    // the horizontal position must not change.
    CRect visible(x - 500, 0, x - 500 + 2000, nHeight);
    context.ScrollToLine(0, &visible);
    ASSERT_EQ(view.scrolls.size(), 1u);
    EXPECT_EQ(view.scrolls[0].first.y, ptFirst.y - 600 / 6);
    EXPECT_EQ(view.scrolls[0].first.x, visible.left);
    EXPECT_EQ(view.scrolls[0].second, 2);

    // The target x on the visible left edge counts as outside.
    CRect edge(x, 0, x + 2000, nHeight);
    context.ScrollToLine(0, &edge);
    ASSERT_EQ(view.scrolls.size(), 2u);
    EXPECT_EQ(view.scrolls[1].first.x, x);

    // Already in view at the target: nothing happens.
    CRect there(view.scrolls[0].first.x, view.scrolls[0].first.y, view.scrolls[0].first.x + 2000,
                view.scrolls[0].first.y + nHeight);
    context.ScrollToLine(0, &there);
    EXPECT_EQ(view.scrolls.size(), 2u);
}

TEST_F(EditingContextTest, RulerMarkersFollowTheLineAndVanishWithTheHandTool)
{
    MakeTwoParts();
    ScrollingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // A hand mode left over from another test would suppress the markers before the first check.
    pTools->ResetState();

    MarkerList vertical;
    MarkerList horizontal;
    context.PlaceRulerMarkers(vertical, horizontal);
    const SystemLayout* pLine = context.GetCurrentLine();
    const StaffRowLayout* pRow = pLine->GetRows().front();
    // Margins of 1000 on a page 52000 wide.
    EXPECT_EQ(horizontal.markers.at(0), std::make_pair(256, pLine->GetLeftIndent() + 1000));
    EXPECT_EQ(horizontal.markers.at(1), std::make_pair(512, 52000 - pLine->GetRightIndent() - 1000));
    // The vertical markers are searched by id, not by position in the list, so the test does not
    // fix the order in which the context places them.
    const std::vector<int> ids = vertical.Ids();
    for (int id : {1024, 1280, 1536, 1792})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // Without heading spaces there are no heading markers.
    for (int id : {2560, 2816})
        EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // The marker 1280 sits at the row's top in the page and 1536 one staff height below it.
    const int y = pLine->GetRowY(pRow);
    EXPECT_NE(std::find(vertical.markers.begin(), vertical.markers.end(), std::make_pair(1280, y)),
              vertical.markers.end());
    EXPECT_NE(std::find(vertical.markers.begin(), vertical.markers.end(),
                        std::make_pair(1536, y + pRow->GetStaffHeight())),
              vertical.markers.end());
    // Row tops are blue, row bottoms red.
    EXPECT_EQ(vertical.fills.at(0), 0x0000FFu);
    EXPECT_EQ(vertical.fills.at(1), 0xFF0000u);

    // The lists still hold the markers of the first call, so finding them empty shows that the
    // context clears both before it decides to add none.
    pTools->SetMode(kModeHand, kModeHand);
    context.PlaceRulerMarkers(vertical, horizontal);
    EXPECT_TRUE(vertical.markers.empty());
    EXPECT_TRUE(horizontal.markers.empty());
    pTools->ResetState();

    // The image pane places none.
    view.bScorePane = false;
    MarkerList untouched;
    // The marker is put in beforehand to show that the image pane returns before it clears the
    // list. An empty list would not tell this from clearing.
    untouched.AddMarker(5, 99, 0, 0);
    context.PlaceRulerMarkers(untouched, horizontal);
    EXPECT_EQ(untouched.markers.size(), 1u);
}

TEST_F(EditingContextTest, AZoomChangeRevalidatesAndTheDeferredUpdateTimerRunsOnce)
{
    MakeTwoParts();
    ScrollingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    ASSERT_TRUE(context.EnsureCursor());
    ASSERT_NE(context.GetLayoutStamp(), 0u);
    // Changing the zoom sets the stamp back to 0, so the next use validates again although the
    // layout counter has not moved.
    context.SetZoom(150.0);
    EXPECT_EQ(context.GetLayoutStamp(), 0u);
    EXPECT_DOUBLE_EQ(context.GetZoom(), 150.0);

    // The handler stops the timer it was called for and updates the views once. Without the stop a
    // periodic timer would repeat the update.
    context.OnTimer(kTimerDeferredUpdate);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.stopped, std::vector<UINT>{kTimerDeferredUpdate});
    // An id the context does not handle is ignored: it causes no further update.
    context.OnTimer(9);
    EXPECT_EQ(view.updates, 1);
}

// The image pane keeps one cache entry per page image of every part; the
// score pane keeps none.
TEST_F(EditingContextTest, OnlyTheImagePaneKeepsAPageImageCache)
{
    MakeTwoParts();
    m_pA->GetPageImages().Set(0, "", 0, "", "");
    m_pA->GetPageImages().Set(2, "", 0, "", "");
    ScrollingView view;
    // Set before the context is built, so that the context sees an image pane from its first call
    // on.
    view.bScorePane = false;
    ScoreEditingContext images(&Score(), &m_doc.Transaction(), &view);
    images.SetZoom(100.0);
    ASSERT_TRUE(images.EnsureCursor());
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.Attach(new QPainter(&image));
    images.DrawPageImages(&dc, nullptr);
    // The painter has to go before `image` does, and the device context does not delete it by
    // itself after Detach.
    delete dc.Detach();
    // Empty slots render nothing and stay empty.
    EXPECT_EQ(images.CountCachedPageImages(), 0);

    ScrollingView scoreView;
    ScoreEditingContext score(&Score(), &m_doc.Transaction(), &scoreView);
    score.SetZoom(100.0);
    score.RefreshPageImages();
    EXPECT_EQ(score.CountCachedPageImages(), 0);
}

TEST_F(EditingContextTest, TrackingMovesTheCursorToThePageUnderThePoint)
{
    MakeTwoParts();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetZoom(50.0);
    ASSERT_TRUE(context.EnsureCursor());
    const CRect rectThird = context.GetDrawContext().GetPageRect(2);
    // The middle of page 2 in view coordinates; the page rectangle already contains the zoom of 50
    // percent.
    const CPoint ptView(rectThird.left + rectThird.Width() / 2, rectThird.top + rectThird.Height() / 2);
    // A single point is enough to move the cursor from page 0 to page 2. No SetCursor or
    // navigation call comes between.
    context.TrackPage(ptView);
    EXPECT_EQ(context.GetPageIndex(), 2);
    EXPECT_EQ(context.GetCurrentPage(), Score().GetPages()[2]);
}

TEST_F(EditingContextTest, ScrollingToAnObjectMovesTheCursorUnlessItIsInAnotherPart)
{
    MakeTwoParts();
    ScrollingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    ASSERT_EQ(context.GetCurrentPart(), m_pA);

    // An object on part B's page: not followed when it must stay in the part.
    ChunkHitRect inB;
    // A hit rectangle leads to its place through its row, from which the context finds the line,
    // the page and the part.
    inB.row = m_pB->GetPages()[0]->GetLines()[1]->GetRows()[0];
    // The second argument asks to stay in the current part. The call then changes neither the
    // cursor nor the scroll position.
    context.ScrollToObject(&inB, true, nullptr, false);
    EXPECT_EQ(context.GetPageIndex(), 0);
    EXPECT_TRUE(view.scrolls.empty());

    // An object on the second line of part A's second page.
    ChunkHitRect inA;
    inA.row = m_pA->GetPages()[1]->GetLines()[1]->GetRows()[0];
    inA.left = 300;
    context.ScrollToObject(&inA, true, nullptr, true);
    EXPECT_EQ(context.GetPageIndex(), 1);
    EXPECT_EQ(context.GetLineIndex(), 1);
    EXPECT_EQ(context.GetCurrentRow(), inA.row);
    EXPECT_EQ(context.GetHotObject(), &inA);
    ASSERT_EQ(view.scrolls.size(), 1u);
    const CPoint ptFirst = context.GetDrawContext().GetStaffOrigin(inA.row);
    // The scroll target is the row's staff origin moved right by the object's left edge of 300,
    // unscaled because the zoom is 100.
    EXPECT_EQ(view.scrolls[0].first, CPoint(ptFirst.x + 300, ptFirst.y));

    // Without the same-part condition another part's object is followed.
    context.ScrollToObject(&inB, false, nullptr, false);
    EXPECT_EQ(context.GetCurrentPart(), m_pB);
    EXPECT_EQ(context.GetLineIndex(), 1);
    // The hot object is a borrowed pointer to a local. The hit rectangles are destroyed before the
    // context, so it is cleared first.
    context.SetHotObject(nullptr);
}

namespace {

// Application option 70 (seconds of fret entry) installed for one test.
class FretEntryOptionScope
{
public:
    // The set has to exist before the option can be registered in it, and the owner is complete
    // before it becomes the global one.
    explicit FretEntryOptionScope(int nSeconds)
    {
        m_owner.CreateOptionSet(false);
        m_owner.RegisterInt(kOptionFretEntrySeconds, false, nSeconds);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // Runs before the members are destroyed, so the global pointer has left `m_owner` by the time
    // that object goes.
    ~FretEntryOptionScope() { GetGlobalApp() = m_pOld; }
    // A copy would restore the old pointer a second time, at a moment when another owner may be
    // installed.
    FretEntryOptionScope(const FretEntryOptionScope&) = delete;
    FretEntryOptionScope& operator=(const FretEntryOptionScope&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// One started timer with its interval in milliseconds, comparable so that whole sequences can be
// checked at once.
struct TimerStart
{
    UINT id;
    UINT elapse;
    bool operator==(const TimerStart& o) const { return id == o.id && elapse == o.elapse; }
};

// Replaces the timer override of its base to keep the interval too, so the inherited `started`
// list stays empty in tests that use this view.
class TimingView : public ScrollingView
{
public:
    void StartViewTimer(UINT nId, UINT nElapse) override { starts.push_back({nId, nElapse}); }
    void RepaintView() override { ++repaints; }
    std::vector<TimerStart> starts;
    int repaints = 0;
};

} // namespace

// Fret entry starts with a replacing digit, goes on appending, moves to the
// next note and ends by its timer; with option 70 at 0 no timer ever runs.
TEST_F(EditingContextTest, FretEntryRunsUntilItsTimerAndNeverTimesOutAtZero)
{
    MakeTwoParts();
    struct Case
    {
        int nSeconds;
        std::vector<TimerStart> starts;
    };
    // Three seconds become 3000 milliseconds. The list has three entries because the test calls
    // BeginNumberEntry three times and each call starts the timer anew, which extends the time for
    // typing.
    const Case cases[] = {
        {3, {{kTimerEndNumberEntry, 3000}, {kTimerEndNumberEntry, 3000}, {kTimerEndNumberEntry, 3000}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        // Created inside the loop so that the option is set before the context of this case is
        // used and put back before the next case.
        FretEntryOptionScope option(c.nSeconds);
        TimingView view;
        ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
        ASSERT_TRUE(context.EnsureCursor());
        CTabulatureNoteChunk first(1);
        CTabulatureNoteChunk second(2);

        // True starts a new entry whose first digit replaces the old number; the call with false
        // below continues it, so further digits are appended.
        context.BeginNumberEntry(&first, true);
        EXPECT_EQ(first.GetFretEntry(), kFretEntryStarted);
        EXPECT_EQ(context.GetNumberTarget(), &first);
        context.BeginNumberEntry(&first, false);
        EXPECT_EQ(first.GetFretEntry(), kFretEntryRunning);
        // The next note takes over; the first one is left alone.
        context.BeginNumberEntry(&second, true);
        EXPECT_EQ(first.GetFretEntry(), kFretEntryIdle);
        EXPECT_EQ(second.GetFretEntry(), kFretEntryStarted);
        EXPECT_EQ(view.starts, c.starts) << c.nSeconds;
        EXPECT_GT(view.repaints, 0);

        // Other timers leave the entry running; timer 7 ends it.
        context.OnTimer(kTimerDeferredUpdate);
        EXPECT_EQ(context.GetNumberTarget(), &second);
        context.OnTimer(kTimerEndNumberEntry);
        // Ending by timer resets the state in the note, clears the target in the context and stops
        // the timer, so neither side still believes that digits are expected.
        EXPECT_EQ(second.GetFretEntry(), kFretEntryIdle);
        EXPECT_EQ(context.GetNumberTarget(), nullptr);
        EXPECT_EQ(view.stopped.back(), kTimerEndNumberEntry);
    }
}

// A note deleted while it receives digits is no longer laid out after the
// re-layout; the context drops it without touching it.
TEST_F(EditingContextTest, ANoteThatLeftTheLayoutIsDroppedAsFretTarget)
{
    MakeTwoParts();
    FretEntryOptionScope option(5);
    TimingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    ASSERT_TRUE(context.EnsureCursor());
    // Held on the heap so that the test can delete it while the context still has its address. It
    // was never placed in the score, so no layout contains it.
    auto pNote = std::make_unique<CTabulatureNoteChunk>(7);
    context.BeginNumberEntry(pNote.get(), true);
    ASSERT_EQ(context.GetNumberTarget(), pNote.get());
    const std::int32_t nCounter = Score().GetLayoutCounter();
    m_pA->Repaginate();
    // The moved counter is the sign by which the context can tell that its target has to be looked
    // up again.
    ASSERT_NE(Score().GetLayoutCounter(), nCounter);
    pNote.reset();
    EXPECT_EQ(context.GetNumberTarget(), nullptr);
    // Ending is allowed without a target. The timer is stopped in any case, as it may still be
    // running for the note that was dropped.
    context.EndNumberEntry();
    EXPECT_EQ(view.stopped.back(), kTimerEndNumberEntry);
}

// A marker dragged to a new place is found there when the markers are
// placed again after the edit; each drag is one undo step that undo takes
// back. Markers the context does not handle change nothing.
TEST_F(EditingContextTest, ARulerDragMovesItsMarkerThroughOneUndoableEdit)
{
    MakeTwoParts();
    ScrollingView view;
    PaletteToolManager::Instance()->ResetState();
    struct Case
    {
        int nId;
        bool bVertical;
        int nDelta;
    };
    // The row codes are used without an added number here, which means row 0. A drag is an
    // absolute position, so the delta is added to the marker's present place.
    const Case cases[] = {
        {kMarkerLineLeft, false, 600},  {kMarkerLineRight, false, -800}, {kMarkerLineTop, true, 400},
        {kMarkerRowGap, true, 500},     {kMarkerRowBottom, true, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nId);
        ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
        context.SetZoom(100.0);
        context.SetCursor(0, 0, 0);
        ASSERT_TRUE(context.EnsureCursor());
        // Places all markers afresh and returns the position of one of them. INT_MIN means that it
        // is absent; 0 would not do, as it is a possible position.
        auto placed = [&context](int nId, bool bVertical) {
            MarkerList vertical;
            MarkerList horizontal;
            context.PlaceRulerMarkers(vertical, horizontal);
            for (const auto& m : (bVertical ? vertical : horizontal).markers)
                if (m.first == nId)
                    return m.second;
            return INT_MIN;
        };
        const int nBefore = placed(c.nId, c.bVertical);
        ASSERT_NE(nBefore, INT_MIN);
        // Each case needs an empty history at the start, or the single undo below could take back
        // the step of another case.
        ASSERT_FALSE(m_doc.History().CanUndo());
        EXPECT_TRUE(context.ApplyRulerDrag(c.nId, nBefore + c.nDelta));
        EXPECT_EQ(placed(c.nId, c.bVertical), nBefore + c.nDelta);
        // One step: one undo takes it all back.
        ASSERT_TRUE(m_doc.History().Undo());
        EXPECT_FALSE(m_doc.History().CanUndo());
        // Undo restores the stored values, but the markers are read from the layout, so the score
        // is laid out again before they are compared.
        Score().Repaginate(nullptr);
        EXPECT_EQ(placed(c.nId, c.bVertical), nBefore);
    }

    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    ASSERT_TRUE(context.EnsureCursor());
    // No row 9 on a line of one staff; codes without a quantity, and a row
    // number on a code that names none, change nothing.
    EXPECT_FALSE(context.ApplyRulerDrag(kMarkerRowGap + 9, 1000));
    EXPECT_FALSE(context.ApplyRulerDrag(0xE00, 1000));
    EXPECT_FALSE(context.ApplyRulerDrag(0x000, 1000));
    EXPECT_FALSE(context.ApplyRulerDrag(kDragPageTopMargin + 1, 1000));
    EXPECT_FALSE(m_doc.History().CanUndo());
}

// The page-format margins and the part's offsets: each code changes its
// quantity by the distance the Part's formula gives, as one undo step that
// undo takes back.
TEST_F(EditingContextTest, MarginAndOffsetDragsChangeTheirQuantityAsOneUndoStep)
{
    MakeTwoParts();
    ScrollingView view;
    // `value` works out where the marker is dropped and `read` fetches the quantity from the page
    // or the part. Both are functions because the pages may be different objects after each
    // layout.
    struct Case
    {
        int nCode;
        // The dragged value from the current page, and the quantity read.
        std::function<int(const PageLayout&)> value;
        std::function<int(const PageLayout&, const CPart&)> read;
        int nExpectedChange;
    };
    auto size = [](const PageLayout& page, bool bWidth) {
        std::int32_t w = 0, h = 0;
        page.GetSize(w, h);
        return bWidth ? w : h;
    };
    // Margins at the far edges grow when the marker moves inwards: with a page height of 21016 and
    // a margin of 1000, dropping the bottom marker at 19816 gives 21016 - 19816 = 1200, a change
    // of 200. Top and left count directly, so 1000 + 300 gives 1300. The two offsets are measured
    // from below the margin and the heading spaces.
    const Case cases[] = {
        {kDragPageTopMargin, [](const PageLayout& p) { return p.GetFormat().topMargin + 300; },
         [](const PageLayout& p, const CPart&) { return p.GetFormat().topMargin; }, 300},
        {kDragPageBottomMargin,
         [&](const PageLayout& p) { return size(p, false) - p.GetFormat().bottomMargin - 200; },
         [](const PageLayout& p, const CPart&) { return p.GetFormat().bottomMargin; }, 200},
        {kDragPageLeftMargin, [](const PageLayout& p) { return p.GetFormat().leftMargin + 400; },
         [](const PageLayout& p, const CPart&) { return p.GetFormat().leftMargin; }, 400},
        {kDragPageRightMargin,
         [&](const PageLayout& p) { return size(p, true) - p.GetFormat().rightMargin - 500; },
         [](const PageLayout& p, const CPart&) { return p.GetFormat().rightMargin; }, 500},
        {kDragPartTopOffset,
         [](const PageLayout& p) { return p.GetFormat().topMargin + p.GetHeadingSpace() + 700; },
         [](const PageLayout&, const CPart& part) { return part.GetParam(PARTPARAM_HEADING_POS0); }, 700},
        {kDragPartBottomOffset,
         [](const PageLayout& p) {
             return p.GetFormat().topMargin + p.GetHeadingSpace() + p.GetSubheadingSpace() + 900;
         },
         [](const PageLayout&, const CPart& part) { return part.GetParam(PARTPARAM_HEADING_POS1); }, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
        context.SetCursor(1, 0, 0);
        ASSERT_TRUE(context.EnsureCursor());
        // Validates before it reads, because the edit, the undo and the layouts in between may
        // have replaced the page that the context knew.
        auto now = [&context, &c] {
            context.EnsureCursor();
            return c.read(*context.GetCurrentPage(), *context.GetCurrentPart());
        };
        const int nBefore = now();
        ASSERT_FALSE(m_doc.History().CanUndo());
        EXPECT_TRUE(context.ApplyRulerDrag(c.nCode, c.value(*context.GetCurrentPage())));
        EXPECT_EQ(now(), nBefore + c.nExpectedChange);
        // The other part keeps its page set-up.
        EXPECT_EQ(m_pB->GetPages().front()->GetFormat().topMargin, 1000);
        ASSERT_TRUE(m_doc.History().Undo());
        EXPECT_FALSE(m_doc.History().CanUndo());
        Score().Repaginate(nullptr);
        EXPECT_EQ(now(), nBefore);
    }
}

// The indent drags run as a progress job: the document is busy meanwhile
// and the job is one undo step with the indent.
TEST_F(EditingContextTest, AnIndentDragRunsAsAProgressJob)
{
    // Records the busy flag in order, so that a missing or doubled switch-off would show up in the
    // list.
    class JobView : public ScrollingView
    {
    public:
        void SetJobRunning(bool bRunning) override { jobs.push_back(bRunning); }
        std::vector<bool> jobs;
    };
    // Runs the job at once in the calling thread and without a progress object, so the job must
    // accept null. The job's own result is passed on as the result of the run.
    class CountingRunner : public IScoreProgressRunner
    {
    public:
        bool Run(const CString&, const ScoreProgressJob& job) override
        {
            ++runs;
            return job(nullptr);
        }
        int runs = 0;
    };
    MakeTwoParts();
    JobView view;
    CountingRunner runner;
    IScoreProgressRunner* pOld = SetScoreProgressRunner(&runner);
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    ASSERT_TRUE(context.EnsureCursor());
    const int nBefore = context.GetCurrentLine()->GetLeftIndent();
    const int nLeft = context.GetCurrentPage()->GetFormat().leftMargin;
    // The marker's position includes the page margin, so margin plus present indent plus 250 asks
    // for an indent that is 250 larger.
    EXPECT_TRUE(context.ApplyRulerDrag(kMarkerLineLeft, nLeft + nBefore + 250));
    // Put back straight after the drag, because the global setting must not outlive the local
    // runner.
    SetScoreProgressRunner(pOld);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(view.jobs, (std::vector<bool>{true, false}));
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetLeftIndent(), nBefore + 250);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_FALSE(m_doc.History().CanUndo());
}

// A position inside a measure in 1/32768 of its width, from its left x in
// the row.
TEST_F(EditingContextTest, XToRelativeCountsFromTheMeasuresLeftX)
{
    AddPart(8);
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    ASSERT_TRUE(context.EnsureCursor());
    StaffRowLayout* pRow = context.GetCurrentRow();
    ASSERT_NE(pRow, nullptr);
    ASSERT_GE(pRow->GetMeasureCount(), 2);
    CMeasure* pSecond = pRow->GetMeasure(1);
    const std::int32_t nLeft = pRow->GetMeasureOffset(1);
    const std::int32_t nWidth = pSecond->GetSystemWidth();
    // A quarter of the width is used below; at a width of 3 or less it would be 0 and the negative
    // case would test nothing.
    ASSERT_GT(nWidth, 3);
    EXPECT_EQ(pSecond->GetLeftX(), nLeft);
    struct Case
    {
        std::int32_t x;
        std::int32_t expected;
    };
    // With a width of 1000, the middle gives 500 * 32768 / 1000 = 16384, one unit gives 32, the
    // right edge 32768 and a quarter to the left -8192. Positions outside the measure are not
    // clamped, and division rounds towards zero. The 64-bit product matters because 32768 times
    // 65536 no longer fits in 32 bits.
    const Case cases[] = {
        {nLeft, 0},
        {nLeft + nWidth / 2, static_cast<std::int32_t>(std::int64_t(nWidth / 2) * 0x8000 / nWidth)},
        {nLeft + 1, 0x8000 / nWidth},
        {nLeft + nWidth, 0x8000},
        {nLeft - nWidth / 4, static_cast<std::int32_t>(-std::int64_t(nWidth / 4) * 0x8000 / nWidth)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pSecond->XToRelative(c.x), c.expected) << c.x;
    // A measure outside every bar has no width: no division.
    CMeasure loose(1);
    EXPECT_EQ(loose.GetSystemWidth(), 0);
    EXPECT_EQ(loose.XToRelative(5000), 0);
}

// Dragging the first row's top gives it that gap above; below another row
// the two rows share the gap equally.
TEST_F(EditingContextTest, DraggingARowTopSetsOrSharesTheGapAbove)
{
    // Built directly instead of through AddPart, which makes parts of one staff; sharing a gap
    // needs a second row.
    CPart* pPart = scoretest::MakePart(m_doc, 2, 4);
    for (CSystem* pBar : pPart->GetManager()->GetSystems())
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            pBar->GetMeasure(s)->ApplyHidden(false);
    SetPageHeight(pPart, 1000000);
    ScrollingView view;
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &view);
    ASSERT_TRUE(context.EnsureCursor());
    ASSERT_EQ(context.GetCurrentLine()->GetRowCount(), 2);

    const int y0 = context.GetCurrentLine()->GetRowY(context.GetCurrentLine()->GetRows()[0]);
    // The drop position is counted from the row's present top, so 300 further down becomes a gap
    // of 300.
    EXPECT_TRUE(context.ApplyRulerDrag(kMarkerRowTop, y0 + 300));
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetRows()[0]->GetGapAbove(), 300);

    // Fetched again after the edit, since the layout that followed it may have replaced the lines
    // and rows.
    SystemLayout* pLine = context.GetCurrentLine();
    // Read after the first drag, because the share is worked out from the gap as it stands when
    // the second drag begins.
    const int nBelowFirst = pLine->GetRows()[0]->GetGapBelow();
    const int y1 = pLine->GetRowY(pLine->GetRows()[1]);
    EXPECT_TRUE(context.ApplyRulerDrag(kMarkerRowTop + 1, y1 + 200));
    ASSERT_TRUE(context.EnsureCursor());
    // The drag adds 200 to the room between the rows, and both take half of the total. A gap of
    // 400 below the first row would give (200 + 400) / 2 = 300 for each.
    const int nShared = (200 + nBelowFirst) / 2;
    EXPECT_EQ(context.GetCurrentLine()->GetRows()[1]->GetGapAbove(), nShared);
    EXPECT_EQ(context.GetCurrentLine()->GetRows()[0]->GetGapBelow(), nShared);
}

// A clip around one line of a tall page leaves the lines far from it
// undrawn, and what lies inside the clip is drawn exactly as without a clip.
TEST_F(EditingContextTest, LinesFarFromTheClipAreSkippedWithoutChangingTheClippedArea)
{
    // The page is 49048 high, which leaves 47048 between the margins. Five lines of 7008 take
    // 35040, so all 20 bars fit on one page.
    CPart* pPart = AddPart(20, 6 * 7008 + 7000);
    ASSERT_EQ(pPart->GetPages().size(), 1u);
    PageLayout* pPage = pPart->GetPages().front();
    ASSERT_GE(pPage->GetLineCount(), 5);
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    context.SetZoom(5.0);
    ASSERT_TRUE(context.EnsureCursor());
    ScoreDrawContext& draw = context.GetDrawContext();
    const CRect page = draw.GetPageRect(0);
    // A line's band inside the page's paper (its outline is drawn whole).
    auto band = [&](int k) {
        const SystemLayout* pLine = pPage->GetLines()[static_cast<std::size_t>(k)];
        // The corners of a QRect are inclusive, while a CRect excludes its right edge. Hence right
        // - 2 is one pixel inside the paper, and the bottom is reduced by 1 so that neighbouring
        // bands do not overlap.
        return QRect(QPoint(page.left + 1, page.top + draw.Scaled(pLine->GetTop())),
                     QPoint(page.right - 2, page.top + draw.Scaled(pLine->GetTop() + pLine->GetHeight()) - 1));
    };
    const CSize extent = context.GetLayoutExtent();
    const QImage all = DrawOnWhite(context, extent, nullptr);
    const QRect first = band(0);
    // The reverse conversion: 1 is added to the inclusive right and bottom, so that the clip
    // covers exactly the pixels compared below.
    const CRect clip(first.left(), first.top(), first.right() + 1, first.bottom() + 1);
    const QImage clipped = DrawOnWhite(context, extent, &clip);
    EXPECT_EQ(all.copy(first), clipped.copy(first));
    const QRect last = band(pPage->GetLineCount() - 1);
    // Shows that the last line does produce ink without a clip. Otherwise the 0 in the clipped
    // image would prove nothing.
    EXPECT_GT(InkIn(all, last), 0);
    EXPECT_EQ(InkIn(clipped, last), 0);
}

// The drags walk a part's lines through ForEachLine: every line of every
// page of that part only, pages and lines in order.
TEST_F(EditingContextTest, ForEachLineVisitsThePartsLinesInPageOrder)
{
    MakeTwoParts();
    for (CPart* pPart : {m_pA, m_pB}) {
        std::vector<SystemLayout*> expected;
        // The expected order is built by hand from the pages, so the visit is compared for order
        // and for doubled or skipped lines, not just for the count.
        for (PageLayout* pPage : pPart->GetPages())
            expected.insert(expected.end(), pPage->GetLines().begin(), pPage->GetLines().end());
        std::vector<SystemLayout*> visited;
        pPart->ForEachLine([&](SystemLayout* pLine) { visited.push_back(pLine); });
        EXPECT_EQ(visited, expected);
    }
    EXPECT_EQ(m_pB->GetPages().front()->GetLineCount(), 2);
    std::vector<SystemLayout*> all;
    m_pA->ForEachLine([&](SystemLayout* pLine) { all.push_back(pLine); });
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back(), m_pA->GetPages().back()->GetLines().back());
}

TEST_F(EditingContextTest, VoiceTablesCoverThePartOrOnlyTheCurrentLine)
{
    CPart* pPart = AddPart(8, 1000000);
    // Bar 0 lies on the first line, bar 6 on the second.
    measuretext::BuildMeasure(pPart->GetManager()->GetSystem(0)->GetMeasure(0), "v1:q@0", m_doc.Counter());
    measuretext::BuildMeasure(pPart->GetManager()->GetSystem(6)->GetMeasure(0), "v2:q@0", m_doc.Counter());
    pPart->Repaginate();
    ScoreEditingContext context(&Score(), &m_doc.Transaction(), &m_view);
    ASSERT_TRUE(context.EnsureCursor());
    // These bounds keep the set-up valid: with one to six bars on the first line, the bar at index
    // 6 is certain to lie beyond it.
    ASSERT_GE(context.GetCurrentLine()->GetSystemCount(), 1);
    ASSERT_LE(context.GetCurrentLine()->GetSystemCount(), 6);

    // Filled with two entries of sevens on purpose, so that old content left in the table would be
    // noticed.
    StaffVoiceTable table(2, {7, 7, 7, 7});
    ASSERT_TRUE(context.GetVoiceTable(table, false));
    ASSERT_EQ(table.size(), 1u) << "one entry per staff, the old ones gone";
    // An entry is indexed by the voice number: voices 1 and 2 occur somewhere in the part, so
    // positions 1 and 2 are set and the others are 0.
    EXPECT_EQ(std::vector<int>(table[0].begin(), table[0].end()), (std::vector<int>{0, 1, 1, 0}));

    ASSERT_TRUE(context.GetVoiceTable(table, true));
    EXPECT_EQ(std::vector<int>(table[0].begin(), table[0].end()), (std::vector<int>{0, 1, 0, 0})) << "the first line only";
}
