/*
 * Lays out small parts through the fixture and checks which bars end up in which line and on which
 * page. A test sets page formats and barline settings first, calls Layout, and then reads the
 * result back, either as the strings of Breaks or page by page. The expected values hang together:
 * four default bars of 10668 fit a usable width of 50000, and a one-staff line is 7008 high, so
 * page sizes are chosen to hold a known number of lines. Later tests walk between lines and pages
 * and count the pooled records a layout gives back.
 */
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using layouttest::LayoutFixture;

// Bars of 10668 on pages of usable width 50000: four bars to a line.
struct BreakCase
{
    const char* name;
    std::vector<std::pair<int, int>> settings; // (bar, line-break setting of its begin barline)
    std::vector<std::string> pages;
};

TEST(LayoutPagesTest, BarsBreakIntoLinesByWidthAndBarlineSettings)
{
    // Four bars take 42672 of the 50000 and a fifth would need 53340. Setting 2 joins a bar to the
    // one before it: in the second case bars 3 and 4 need 21336 together, which does not fit after
    // the 32004 of bars 0 to 2, so both move on. Setting 1 starts a new page at its bar.
    const BreakCase cases[] = {
        {"width only", {}, {"0,1,2,3|4,5,6,7|8,9"}},
        {"a joined pair is measured at once", {{4, 2}}, {"0,1,2|3,4,5,6|7,8,9"}},
        {"a joined run overflows its line", {{1, 2}, {2, 2}, {3, 2}, {4, 2}}, {"0,1,2,3,4|5,6,7,8|9"}},
        {"a page break", {{5, 1}}, {"0,1,2,3|4", "5,6,7,8|9"}},
        {"a page break where a line starts", {{4, 1}}, {"0,1,2,3", "4,5,6,7|8,9"}},
        {"a page break before the first line", {{0, 1}}, {"0,1,2,3|4,5,6,7|8,9"}},
    };
    for (const BreakCase& c : cases) {
        LayoutFixture part(1, 10);
        // A height of 1000000 has room for every line of these cases, so only a barline setting
        // can start another page.
        part.UsePages(52000, 1000000, 1000);
        for (const auto& [nBar, nSetting] : c.settings)
            part.Bar(nBar)->GetBeginBarline()->SetParameter(2, nSetting);
        part.Layout();
        // The page break at bar 0 must not produce an empty page in front of the music.
        EXPECT_EQ(part.Breaks(), c.pages) << c.name;
        // Every line is justified to the usable width (truncating).
        for (PageLayout* pPage : part.Pages()) {
            for (SystemLayout* pLine : pPage->GetLines()) {
                std::int32_t nSum = 0;
                for (int i = 0; i < pLine->GetSystemCount(); ++i)
                    nSum += pLine->GetSystem(i)->GetJustifiedWidth();
                // Truncation costs each bar less than one unit, so a line of n bars falls short by
                // less than n. Three bars get 16666 each and sum to 49998.
                EXPECT_LE(nSum, 50000) << c.name;
                EXPECT_GE(nSum, 50000 - pLine->GetSystemCount()) << c.name;
            }
        }
    }
}

TEST(LayoutPagesTest, AJoinedRunWiderThanTheLineIsSqueezed)
{
    LayoutFixture part(1, 6);
    part.UsePages(52000, 1000000, 1000);
    // Joins bars 0 to 4 into one run of 53340. It cannot be split, so each bar shrinks to 10668 *
    // 50000 / 53340 = 10000. Bar 5 is outside the run and is not checked.
    for (int b = 1; b <= 4; ++b)
        part.Bar(b)->GetBeginBarline()->SetParameter(2, 2);
    part.Layout();
    for (int b = 0; b <= 4; ++b)
        EXPECT_EQ(part.Bar(b)->GetJustifiedWidth(), 10000) << b;
}

TEST(LayoutPagesTest, ASinglePartOfOneBarGivesOneLineOnOnePage)
{
    LayoutFixture part(2, 1);
    part.Layout();
    ASSERT_EQ(part.Pages().size(), 1u);
    ASSERT_EQ(part.Pages()[0]->GetLineCount(), 1);
    EXPECT_EQ(part.Line(0, 0)->GetRowCount(), 2);
    // No format was set in this test, so the expected width is read from the page itself.
    const PageFormat& format = part.Pages()[0]->GetFormat();
    EXPECT_EQ(part.Bar(0)->GetJustifiedWidth(), format.width - format.leftMargin - format.rightMargin);
}

TEST(LayoutPagesTest, LinesThatDoNotFitMoveWholeToTheNextPage)
{
    // One staff: lines of 7008 (gaps 2286, staff 2436); two to a page.
    LayoutFixture part(1, 20);
    // The usable height is 2 * 7008 + 5000 = 19016. A third line would need 21024, so the
    // remaining 5000 stays empty instead of taking part of a line.
    part.UsePages(52000, 2 * 7008 + 5000 + 2000, 1000);
    part.Layout();
    EXPECT_EQ(part.Breaks(), (std::vector<std::string>{"0,1,2,3|4,5,6,7", "8,9,10,11|12,13,14,15", "16,17,18,19"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(part.Pages()[static_cast<std::size_t>(i)]->GetPageIndex(), i);
}

TEST(LayoutPagesTest, AWiderNextPageLetsARefusedLineTakeMoreBars)
{
    LayoutFixture part(1, 10);
    PageFormat narrow;
    // Leaves a usable width of 30000, enough for two bars (21336) but not three (32004), and a
    // usable height of 10000, enough for one line of 7008.
    narrow.width = 32000;
    narrow.height = 12000;
    narrow.topMargin = narrow.bottomMargin = narrow.leftMargin = narrow.rightMargin = 1000;
    PageFormat wide = narrow;
    wide.width = 62000;
    wide.height = 100000;
    part.Formats().SetTemplate(PAGESLOT_LEFT, narrow);
    part.Formats().SetTemplate(PAGESLOT_RIGHT, wide);
    // With facing pages the first page here takes the left template and the second the right one.
    part.Formats().SetPageType(PAGETYPE_FACING);
    part.Layout();
    // The line refused by page 0 was broken for a width of 30000. It has to be broken again for
    // the next page's 60000, where five bars (53340) fit; keeping the old break would leave bars 2
    // and 3 alone in their line.
    EXPECT_EQ(part.Breaks(), (std::vector<std::string>{"0,1", "2,3,4,5,6|7,8,9"}));
    EXPECT_EQ(part.Pages()[1]->GetFormat().width, 62000);
}

TEST(LayoutPagesTest, ContinuousModeMakesOnePageAsWideAsTheMusic)
{
    LayoutFixture part(2, 10);
    part.UsePages(52000, 300000, 1000);
    part.Bar(0)->SetParam(SYSPARAM_LEFT_INDENT, 500);
    part.Bar(0)->SetParam(SYSPARAM_RIGHT_INDENT, 300);
    // A page break that would split the music in paged mode; here it must have no effect.
    part.Bar(5)->GetBeginBarline()->SetParameter(2, 1);
    part.Part()->ApplyParam(PARTPARAM_HEADING0, 1);
    part.Layout(true);
    ASSERT_EQ(part.Pages().size(), 1u);
    PageLayout* pPage = part.Pages()[0];
    ASSERT_EQ(pPage->GetLineCount(), 1);
    EXPECT_EQ(part.Line(0, 0)->GetSystemCount(), 10);
    // The page width is derived from the music: nominal bar widths, indents of 500 + 300 and two
    // margins of 1000. The height follows the content in the same way, so the 52000 and 300000 of
    // the format drop out.
    EXPECT_EQ(pPage->GetFormat().width, 10 * kDefaultBarWidth + 800 + 2000);
    EXPECT_EQ(pPage->GetFormat().height, 2000 + kHeadingSpace + part.Line(0, 0)->GetHeight());
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(part.Bar(b)->GetJustifiedWidth(), kDefaultBarWidth) << b;
}

TEST(LayoutPagesTest, HeadingSpacesBelongToTheFirstPageAndPagesAreNumberedInTheScore)
{
    LayoutFixture part(1, 16);
    // With both heading spaces taken off, page 0 has exactly 7008 left for one line. Later pages
    // have that space free, so page 1 takes two of the four lines and page 2 the last.
    part.UsePages(52000, 7008 + 2000 + kHeadingSpace + kSubheadingSpace, 1000);
    part.Part()->ApplyParam(PARTPARAM_HEADING0, 1);
    part.Part()->ApplyParam(PARTPARAM_HEADING1, 1);
    // The second part is laid out before the first, yet its page must end up behind the first
    // part's three pages, with score index 3.
    CPart* pSecond = scoretest::MakePart(part.Doc(), 1, 2);
    pSecond->Layout(false);
    // Only a change of the counter is checked, not by how much it moves.
    const std::int32_t nCounter = part.Score().GetLayoutCounter();
    part.Layout();
    EXPECT_NE(part.Score().GetLayoutCounter(), nCounter);
    ASSERT_EQ(part.Pages().size(), 3u);
    EXPECT_EQ(part.Pages()[0]->GetHeadingSpace(), kHeadingSpace);
    EXPECT_EQ(part.Pages()[0]->GetSubheadingSpace(), kSubheadingSpace);
    EXPECT_EQ(part.Pages()[1]->GetHeadingSpace(), 0);
    EXPECT_EQ(part.Pages()[1]->GetSubheadingSpace(), 0);
    const std::vector<PageLayout*>& all = part.Score().GetPages();
    ASSERT_EQ(all.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(all[static_cast<std::size_t>(i)]->GetScorePageIndex(), i);
    EXPECT_EQ(all[3], pSecond->GetPages()[0]);
}

TEST(LayoutPagesTest, LinesAreFoundAcrossPages)
{
    LayoutFixture part(1, 12);
    // Room for exactly one line per page, so the line on page 1 holds bars 4 to 7.
    part.UsePages(52000, 7008 + 2000, 1000);
    part.Layout();
    ASSERT_EQ(part.Pages().size(), 3u);
    PageLayout* pFirst = part.Pages()[0];
    PageLayout* pSecond = part.Pages()[1];
    SystemLayout* pLine1 = part.Line(1, 0);
    // The flag decides whether the search may leave the page; without it the page's last line has
    // no successor.
    EXPECT_EQ(pFirst->NextLine(part.Line(0, 0), false), nullptr);
    EXPECT_EQ(pFirst->NextLine(part.Line(0, 0), true), pLine1);
    EXPECT_EQ(pSecond->PreviousLine(pLine1, true), part.Line(0, 0));
    EXPECT_EQ(pSecond->PreviousLine(pLine1, false), nullptr);
    // Starting from null gives the first line of the page.
    EXPECT_EQ(pSecond->NextLine(nullptr, false), pLine1);
    EXPECT_EQ(pFirst->PreviousLine(part.Line(0, 0), true), nullptr);
    EXPECT_EQ(pFirst->NextPage(), pSecond);
    EXPECT_TRUE(pFirst->IsFirstPage());
    EXPECT_FALSE(pSecond->IsFirstPage());
    EXPECT_TRUE(part.Line(0, 0)->IsFirstOfPart());
    EXPECT_FALSE(pLine1->IsFirstOfPart());
    EXPECT_EQ(pSecond->FindLineOfBar(part.Bar(5)), pLine1);
    EXPECT_EQ(pSecond->FindLineOfBarIndex(7), pLine1);
    // Bar 8 starts the line of page 2, so this page does not answer for it, though the part has
    // such a bar.
    EXPECT_EQ(pSecond->FindLineOfBarIndex(8), nullptr);
    EXPECT_EQ(pSecond->FindLineOfBarNumber(5), pLine1); // bars are numbered from 1
    EXPECT_EQ(pSecond->FindLineOfBarNumber(9), nullptr);
}

TEST(LayoutPagesTest, ThePartWalksItsPagesAndAnswersNullOutsideThem)
{
    const CPart unlaid(77);
    EXPECT_EQ(unlaid.GetPageCount(), 0);
    EXPECT_EQ(unlaid.GetFirstPage(), nullptr);
    EXPECT_EQ(unlaid.GetLastPage(), nullptr);
    EXPECT_EQ(unlaid.GetPage(0), nullptr);

    LayoutFixture part(1, 12);
    CPart* pPart = part.Part();
    part.UsePages(52000, 7008 + 2000, 1000);
    part.Layout();
    ASSERT_EQ(pPart->GetPageCount(), 3);
    PageLayout* pages[] = {part.Pages()[0], part.Pages()[1], part.Pages()[2]};
    struct Case
    {
        const char* name;
        PageLayout* found;
        PageLayout* expected;
    };
    const Case cases[] = {
        {"page 0", pPart->GetPage(0), pages[0]},
        {"page 2", pPart->GetPage(2), pages[2]},
        {"page 3", pPart->GetPage(3), nullptr},
        {"page -1", pPart->GetPage(-1), nullptr},
        {"first", pPart->GetFirstPage(), pages[0]},
        {"last", pPart->GetLastPage(), pages[2]},
        {"after the first", pPart->GetNextPage(pages[0]), pages[1]},
        {"after the last", pPart->GetNextPage(pages[2]), nullptr},
        {"before the last", pPart->GetPreviousPage(pages[2]), pages[1]},
        {"before the first", pPart->GetPreviousPage(pages[0]), nullptr},
        {"after no page", pPart->GetNextPage(nullptr), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, c.expected) << c.name;
    // The null entry put in beforehand shows that GetPages appends to the vector and does not
    // clear it.
    std::vector<PageLayout*> appended = {nullptr};
    pPart->GetPages(appended);
    EXPECT_EQ(appended, (std::vector<PageLayout*>{nullptr, pages[0], pages[1], pages[2]}));
}

TEST(LayoutPagesTest, EveryPassReleasesTheRecordsOfTheOldLayout)
{
    LayoutFixture part(2, 8);
    part.AddRect(0, 0, 0, layouttest::RowY(0), 100, layouttest::RowY(4));
    part.AddRect(3, 1, 0, layouttest::RowY(0), 100, layouttest::RowY(4));
    part.Layout();
    // The baseline is taken after a first pass, so the comparison below does not depend on what a
    // layout itself keeps.
    const int nFreeHits = part.Pools().hitRects.GetFreeCount();
    const int nFreeSnapshots = part.Pools().snapshots.GetFreeCount();
    ScoreDrawContext context;
    for (PageLayout* pPage : part.Pages()) {
        // Placing the pages and laying out the rows draws records from both pools; without this
        // the later equality would prove nothing.
        pPage->PlaceInView(context);
        for (SystemLayout* pLine : pPage->GetLines())
            pLine->LayoutRows(false);
    }
    EXPECT_LT(part.Pools().hitRects.GetFreeCount(), nFreeHits);
    EXPECT_LT(part.Pools().snapshots.GetFreeCount(), nFreeSnapshots);
    part.Layout();
    EXPECT_EQ(part.Pools().hitRects.GetFreeCount(), nFreeHits);
    EXPECT_EQ(part.Pools().snapshots.GetFreeCount(), nFreeSnapshots);

    // Deleting the part with built rows leaves nothing behind.
    for (PageLayout* pPage : part.Pages())
        pPage->RelayoutRows();
    // The rows were rebuilt just before, so records are in use when the part goes. The whole
    // capacity must be free afterwards.
    part.Score().DeletePartAt(0);
    EXPECT_TRUE(part.Score().GetPages().empty());
    EXPECT_EQ(part.Pools().hitRects.GetFreeCount(), part.Pools().hitRects.GetCapacity());
}

} // namespace
