/*
 * Checks how GlyphComponentFinder turns a bilevel page into glyph components and text lines, on
 * small pages drawn by hand. Ink is drawn through the Finder helper's page pointer before
 * labelling, because LabelComponents moves the ink off the page into a list of CBlob entries.
 * RemoveSpecks, KeepInsideRegions and MergeMarks then work on that list, so the tests call them
 * after it. Run goes from the page straight to finished lines, whose components are read through
 * GetLines. The last test covers the bilevel pixel iterator by itself.
 */
#include "Recognition/ocr/GlyphComponents.h"

#include "OcrTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace bv;
using ocrtest::BlankPage;
using ocrtest::FillBox;

namespace {

// Keeps a raw pointer to a page already handed to the finder: release() gives up ownership, so
// page must not be deleted here and is good only while the finder keeps that image.
struct Finder
{
    GlyphComponentFinder finder;
    CImage* page;
    explicit Finder(int w = 200, int h = 120)
    {
        auto p = BlankPage(w, h);
        page = p.get();
        finder.SetImage(p.release());
    }
};

} // namespace

TEST(GlyphComponents, LabelsEightConnectedAndClearsImage)
{
    Finder f(40, 20);
    f.page->SetPixel(5, 5, 1);
    f.page->SetPixel(6, 6, 1); // corner touch
    f.page->SetPixel(7, 7, 1);
    // Columns 36 to 39 and rows 15 to 19 end exactly at the edge of the 40 x 20 page, so a scan
    // stopping one short would give a smaller box or count.
    FillBox(*f.page, 36, 15, 4, 5); // touches last column and row
    f.finder.LabelComponents();
    std::vector<CBlob>& c = f.finder.GetComponents();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].left, 5);
    EXPECT_EQ(c[0].width, 3);
    EXPECT_EQ(c[0].height, 3);
    EXPECT_EQ(c[0].countBlack, 3);
    // Ink is 0 and paper 1 in a component's picture, the reverse of this page, where SetPixel with
    // 1 draws ink.
    EXPECT_EQ(c[0].GetPicture()->GetPixel(1, 1), 0);
    EXPECT_EQ(c[0].GetPicture()->GetPixel(1, 0), 1);
    EXPECT_EQ(c[1].left, 36);
    EXPECT_EQ(c[1].top, 15);
    EXPECT_EQ(c[1].width, 4);
    EXPECT_EQ(c[1].height, 5);
    EXPECT_EQ(c[1].countBlack, 20);
    // Labelling takes the ink off the page, so a second pass over the same page would find
    // nothing.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(f.page->GetPixel(x, y), 0);
}

TEST(GlyphComponents, SizeLimitsAndSpecks)
{
    struct Case
    {
        // Both sides of each limit: 350 x 250 stays, while one column or one row more drops the
        // box. At the small end 2 x 4 with 8 pixels goes and 3 x 3 with 9 stays.
        int w, h;
        bool bKept;
    } cases[] = {{351, 10, false}, {10, 251, false}, {350, 250, true}, {2, 4, false}, {3, 3, true}};
    for (const Case& k : cases) {
        Finder f(400, 300);
        FillBox(*f.page, 10, 10, k.w, k.h);
        f.finder.LabelComponents();
        f.finder.RemoveSpecks();
        EXPECT_EQ(f.finder.GetComponents().size(), k.bKept ? 1u : 0u) << k.w << "x" << k.h;
        // The ink leaves the page even when its component is thrown away.
        EXPECT_EQ(f.page->GetPixel(10, 10), 0);
    }
}

TEST(GlyphComponents, RegionFilterChecksRowsOnly)
{
    Finder f(200, 200);
    FillBox(*f.page, 10, 20, 5, 10);  // inside the first region
    FillBox(*f.page, 150, 19, 5, 10); // one row above it
    FillBox(*f.page, 10, 100, 5, 10); // inside the second
    FillBox(*f.page, 10, 160, 5, 10); // after the last
    // The second region ends at column 10, where the box at (10, 100) begins, yet that box is
    // kept: columns play no part. The box at row 19 fails because its first row lies above row 20.
    f.finder.SetRegions({CRect(0, 20, 100, 40), CRect(0, 95, 10, 120)});
    f.finder.LabelComponents();
    f.finder.KeepInsideRegions();
    const std::vector<CBlob>& c = f.finder.GetComponents();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].top, 20);
    EXPECT_EQ(c[1].top, 100);
}

// The dot fills rows 10 to 14 and the stem rows 18 to 37, so the joined box is 28 rows high and
// takes the dot's width of 5. Picture row 6 is page row 16, in the gap, and must stay paper.
TEST(GlyphComponents, DotOfIMergesWithStem)
{
    Finder f;
    FillBox(*f.page, 20, 10, 5, 5);
    FillBox(*f.page, 20, 18, 4, 20);
    f.finder.Run();
    ASSERT_EQ(f.finder.GetLines().size(), 1u);
    const std::vector<CBlob>& line = f.finder.GetLines()[0]->components;
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].top, 10);
    EXPECT_EQ(line[0].height, 28);
    EXPECT_EQ(line[0].width, 5);
    EXPECT_EQ(line[0].countBlack, 25 + 80);
    EXPECT_EQ(line[0].GetPicture()->GetPixel(0, 0), 0);
    EXPECT_EQ(line[0].GetPicture()->GetPixel(0, 6), 1);
}

TEST(GlyphComponents, HollowSquareAndLowDotAreNoDots)
{
    Finder f(60, 40);
    FillBox(*f.page, 10, 10, 5, 5);
    f.page->SetPixel(12, 12, 0);
    FillBox(*f.page, 30, 34, 5, 5); // bottom in the last two rows
    FillBox(*f.page, 45, 10, 5, 5);
    f.finder.LabelComponents();
    std::vector<CBlob>& c = f.finder.GetComponents();
    // Components come in the order their top rows are met, so c[1] is the square at column 45 and
    // c[2] the low one drawn before it.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_FALSE(f.finder.IsDot(c[0]));
    // IsDot also records its verdict in the component: 0 after a refusal, 1 after a match.
    EXPECT_EQ(c[0].dotState, 0);
    EXPECT_TRUE(f.finder.IsDot(c[1]));
    EXPECT_EQ(c[1].dotState, 1);
    EXPECT_FALSE(f.finder.IsDot(c[2]));
}

// Same layout as the dotted i, but for one missing pixel in the middle of the square, which is
// enough to stop the merge.
TEST(GlyphComponents, HollowSquareAboveStemStaysAlone)
{
    Finder f;
    FillBox(*f.page, 20, 10, 5, 5);
    f.page->SetPixel(22, 12, 0);
    FillBox(*f.page, 20, 18, 4, 20);
    f.finder.LabelComponents();
    f.finder.MergeMarks();
    EXPECT_EQ(f.finder.GetComponents().size(), 2u);
}

TEST(GlyphComponents, UmlautDotsMergeAndMarkLetter)
{
    Finder f;
    FillBox(*f.page, 30, 20, 5, 5);
    FillBox(*f.page, 39, 20, 5, 5);
    FillBox(*f.page, 30, 28, 12, 14);
    f.finder.LabelComponents();
    f.finder.MergeMarks();
    const std::vector<CBlob>& c = f.finder.GetComponents();
    // The two dots become one component, 30 to 43 across, but the letter stays separate. Its
    // offset of 8 equals the distance from the dots' top row 20 to its own top row 28.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].umlautOffset, 0);
    EXPECT_EQ(c[0].left, 30);
    EXPECT_EQ(c[0].width, 14);
    EXPECT_EQ(c[0].countBlack, 50);
    EXPECT_EQ(c[1].umlautOffset, 8);
}

TEST(GlyphComponents, MergeSharesAndReleasesPictures)
{
    Finder f(40, 40);
    FillBox(*f.page, 2, 2, 3, 3);
    FillBox(*f.page, 10, 8, 3, 3);
    f.finder.LabelComponents();
    CBlob a = f.finder.GetComponents()[0];
    // The copy and the list entry share one picture. Merge must give the copy a picture of its
    // own, so both counts fall to 1 and the list entry is left unmerged.
    EXPECT_EQ(a.GetUseCount(), 2);
    a.Merge(f.finder.GetComponents()[1]);
    EXPECT_EQ(a.GetUseCount(), 1);
    EXPECT_EQ(f.finder.GetComponents()[0].GetUseCount(), 1);
    EXPECT_EQ(a.width, 11);
    EXPECT_EQ(a.height, 9);
    EXPECT_EQ(a.GetPicture()->GetPixel(0, 0), 0);
    // Picture pixel (9, 7) is page pixel (11, 9), inside the second square; (5, 4) is (7, 6),
    // between the squares.
    EXPECT_EQ(a.GetPicture()->GetPixel(9, 7), 0);
    EXPECT_EQ(a.GetPicture()->GetPixel(5, 4), 1);
}

// Boxes are drawn out of reading order, so the expected order must come from the finder. The comma
// reaches row 32, below the letters' last row 29, and still belongs to the first line, between the
// letters at 60 and 100.
TEST(GlyphComponents, LinesTopToBottomLeftToRightAndCommaKeepsMiddle)
{
    Finder f(300, 120);
    // First line: three letters and a comma; second line: two letters.
    FillBox(*f.page, 60, 10, 10, 20);
    FillBox(*f.page, 20, 12, 10, 18);
    FillBox(*f.page, 40, 10, 10, 20);
    FillBox(*f.page, 75, 27, 4, 6);
    FillBox(*f.page, 100, 12, 10, 18);
    FillBox(*f.page, 30, 70, 10, 20);
    FillBox(*f.page, 10, 70, 10, 20);
    f.finder.Run();
    const auto& lines = f.finder.GetLines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<int> lefts;
    for (const CBlob& c : lines[0]->components)
        lefts.push_back(c.left);
    EXPECT_EQ(lefts, (std::vector<int>{20, 40, 60, 75, 100}));
    ASSERT_EQ(lines[1]->components.size(), 2u);
    EXPECT_EQ(lines[1]->components[0].left, 10);
    EXPECT_EQ(lines[1]->finder, &f.finder);
}

// ExtractLine is called before any labelling, so it must report failure on an empty component
// list.
TEST(GlyphComponents, NoLineWhenNothingQualifies)
{
    Finder f;
    EXPECT_FALSE(f.finder.ExtractLine(10));
    f.finder.Run();
    EXPECT_TRUE(f.finder.GetLines().empty());
}

TEST(GlyphComponents, RandomPagesRunClean)
{
    // The fixed seed gives the same pages on each run, so a failure can be repeated. Sizes run
    // from 17 x 9 to 416 x 308 and density from 1 to 60 percent.
    std::mt19937 rng(7);
    for (int n = 0; n < 6; ++n) {
        const int w = 17 + int(rng() % 400), h = 9 + int(rng() % 300);
        Finder f(w, h);
        const int nDensity = 1 + int(rng() % 60);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (int(rng() % 100) < nDensity)
                    f.page->SetPixel(x, y, 1);
        // Odd rounds add two row bands with a gap, so the region filter runs too; the page must
        // still end up empty.
        if (n % 2)
            f.finder.SetRegions({CRect(0, h / 4, w, h / 2), CRect(0, h / 2 + 3, w, h)});
        f.finder.Run();
        size_t nTotal = f.finder.GetComponents().size();
        for (const auto& line : f.finder.GetLines()) {
            EXPECT_FALSE(line->components.empty());
            nTotal += line->components.size();
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(f.page->GetPixel(x, y), 0);
        (void)nTotal;
    }
}

// Pixels 7 and 8 of a row lie in different bytes. The iterator speaks in gray levels, so a set bit
// reads as 0 and a clear one as 255.
TEST(GlyphComponents, BilevelIteratorStepsAcrossBytesAndRows)
{
    auto page = BlankPage(20, 4);
    page->SetPixel(8, 2, 1);
    CBilevelImageIterator it(page.get());
    it.SetXY(7, 2);
    EXPECT_EQ(it.GetGray(), 255);
    it.NextX();
    EXPECT_EQ(it.x, 8);
    EXPECT_EQ(it.GetGray(), 0);
    EXPECT_EQ(it.GetGrayValue(), 0.0);
    it.PrevX();
    it.PrevY();
    it.SetGray(0);
    EXPECT_EQ(page->GetPixel(7, 1), 1);
    it.NextY();
    it.NextY();
    // Gray 200 is written as paper, where gray 0 set the bit.
    it.SetGray(200);
    EXPECT_EQ(it.y, 3);
    EXPECT_EQ(page->GetPixel(7, 3), 0);
    it.SetX(8);
    it.PrevY();
    double r, g, b;
    it.GetRGB(r, g, b);
    EXPECT_EQ(r + g + b, 0.0);
}
