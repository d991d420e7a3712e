#include "NetTestSupport.h"

#include "Recognition/Neural/VerScanner.h"

#include <gtest/gtest.h>

namespace noveral {
namespace {

// A page from rows of text: '#' ink (0), '+' the darkest background (171),
// '-' the lightest ink (170), anything else white.
std::shared_ptr<Image> PageFrom(const std::vector<std::string>& rows)
{
    auto page = test::WhitePage(int(rows[0].size()), int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            if (c != '.')
                page->At(int(x), int(y)) = c == '#' ? 0 : c == '+' ? 171 : 170;
        }
    return page;
}

std::vector<Rect> Scan(const std::shared_ptr<Image>& page, const Rect& region = {})
{
    VerScanner scanner(page, region);
    EXPECT_TRUE(scanner.Run());
    std::vector<Rect> bounds;
    for (const auto& object : scanner.Result())
        bounds.push_back(object->Bounds());
    return bounds;
}

bool operator==(const Rect& a, const Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(VerScannerTest, InkIsAtMost170)
{
    const auto objects = Scan(PageFrom({
        ".....",
        ".-.+.",
        ".-.+.",
        ".....",
    }));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE((objects[0] == Rect{1, 1, 1, 2}));
}

TEST(VerScannerTest, RunsJoinWhenTheyTouchAlsoDiagonally)
{
    // Column 2 ends at row 10; column 3 starts at row 11 (diagonal contact),
    // column 6 ends at row 10 and column 7 starts at row 12 (no contact).
    std::vector<std::string> rows(16, std::string(10, '.'));
    for (int y = 5; y <= 10; ++y) {
        rows[std::size_t(y)][2] = '#';
        rows[std::size_t(y)][6] = '#';
    }
    for (int y = 11; y <= 14; ++y)
        rows[std::size_t(y)][3] = '#';
    for (int y = 12; y <= 14; ++y)
        rows[std::size_t(y)][7] = '#';
    const auto objects = Scan(PageFrom(rows));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE((objects[0] == Rect{2, 5, 2, 10}));
    EXPECT_TRUE((objects[1] == Rect{6, 5, 1, 6}));
    EXPECT_TRUE((objects[2] == Rect{7, 12, 1, 3}));
}

TEST(VerScannerTest, AVBecomesOneObjectWhereItsArmsMeet)
{
    // Opening to the left: two arms in the first columns meet in column 2.
    const auto page = PageFrom({
        "#....",
        ".#...",
        "..#..",
        ".#...",
        "#....",
    });
    VerScanner scanner(page, {});
    scanner.Run();
    ASSERT_EQ(scanner.Result().size(), 1u);
    const auto& object = *scanner.Result()[0];
    EXPECT_TRUE((object.Bounds() == Rect{0, 0, 3, 5}));
    ASSERT_EQ(object.Columns().size(), 3u);
    ASSERT_EQ(object.Columns().at(0).size(), 2u);
    EXPECT_EQ(object.Columns().at(0)[0].top, 0);
    EXPECT_EQ(object.Columns().at(0)[1].top, 4);
}

TEST(VerScannerTest, AnObjectEndsWhereItStopsEvenIfInkReappears)
{
    // A U: the arms meet at the bottom, so one object; then a bar that does
    // not continue, and more ink further right without contact.
    const auto objects = Scan(PageFrom({
        "#.#..#.#",
        "#.#..#.#",
        "###..#.#",
        "........",
    }));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE((objects[0] == Rect{0, 0, 3, 3}));
    EXPECT_TRUE((objects[1] == Rect{5, 0, 1, 3}));
    EXPECT_TRUE((objects[2] == Rect{7, 0, 1, 3}));
}

TEST(VerScannerTest, RegionsAreResolvedAndClipped)
{
    const auto page = PageFrom({
        "##....",
        "##..#.",
        "....#.",
    });
    // All zeros: the whole image.
    EXPECT_EQ(Scan(page, {0, 0, 0, 0}).size(), 2u);
    // A region reaching outside the image is clipped to it.
    const auto clipped = Scan(page, {3, -5, 100, 100});
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_TRUE((clipped[0] == Rect{4, 1, 1, 2}));
    // A run open at the region's last row ends there.
    const auto cut = Scan(page, {4, 0, 2, 2});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE((cut[0] == Rect{4, 1, 1, 1}));
    EXPECT_TRUE(Scan(page, {-20, -20, 5, 5}).empty());
}

} // namespace
} // namespace noveral
