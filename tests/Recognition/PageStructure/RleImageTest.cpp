// The run-length page: the exact record layout on a hand-computed page,
// decoding back to the page bit for bit, counts and profiles against naive
// counts, growth of the buffers, encoding again into kept buffers, a page put
// back after an erasure, memory failures, refused page sizes and the lookup
// edges, and the column band counts, the column count cache and the row gaps
// against the records.
#include "AsciiPage.h"
#include "RunPageCheck.h"

#include "Recognition/PageStructure/RleImage.h"
#include "ResourceStrings.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bv::CPoint;
using bv::CRect;
using bv::CRleImage;
using bv::HGLOBAL;
using bv::SIZE_T;
using bvtest::AsciiPage;
using bvtest::DecodesBack;
using bvtest::Record;
using bvtest::RunPage;

// Copies count words starting at word from into a vector, so that a failed EXPECT_EQ prints both
// word lists. The pointer is read without a bounds check; the caller must keep from + count inside
// the buffer.
std::vector<std::int16_t> Words(const std::int16_t* p, int from, int count)
{
    return std::vector<std::int16_t>(p + from, p + from + count);
}

// Counts ink pixel by pixel in columns from up to, but not including, to. It reads the bitmap and
// not the records, which makes it an independent reference for CountBlackInLine on row records.
int NaiveRow(const bv::DibImage* image, int y, int from, int to)
{
    int n = 0;
    for (int x = from; x < to; ++x)
        n += bvtest::IsInk(image, x, y);
    return n;
}

// The column counterpart of NaiveRow: rows from to to - 1 of column x, read from the bitmap.
int NaiveColumn(const bv::DibImage* image, int x, int from, int to)
{
    int n = 0;
    for (int y = from; y < to; ++y)
        n += bvtest::IsInk(image, x, y);
    return n;
}

// A page of random blobs and lines (ink share about a fifth), padding bits
// random too.
bvtest::DibPtr RandomPage(int width, int height, std::uint32_t seed, int toggle = 9)
{
    // A fixed seed gives the same page on each run with one standard library, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    bvtest::DibPtr page = bvtest::BlankPage(width, height);
    // The stride in bits, not the width, is the loop limit below: a page 30 pixels wide has 32
    // bits per row, and the last two get random values as well.
    const int padded = bv::GetImageStride(page.get()) * 8;
    for (int y = 0; y < height; ++y) {
        bool ink = false;
        for (int x = 0; x < padded; ++x) {
            // The color flips with a chance of 1 in toggle + 1, so runs average about toggle + 1
            // pixels: 3 for toggle 2, 10 for the default 9, 151 for 150. A small toggle makes many
            // short runs and so long records.
            if (std::uniform_int_distribution<int>(0, toggle)(random) == 0)
                ink = !ink;
            // Every row with y % 7 == 3 is written as paper whatever the color state, which puts
            // wholly white rows between the inked ones.
            bvtest::SetInk(page.get(), x, y, ink && (y % 7 != 3));
        }
    }
    return page;
}

using bvtest::AllocFailure;
using bvtest::BoxRecorder;

// Pins the word layout with numbers worked out by hand. A record is 8 header words followed by
// start/end pairs: word 0 is its own length, word 1 the length of the record before it, word 2 its
// ink pixels. An empty pair at the end of the line closes a record whose last run stops earlier.
TEST(RleImage, HandComputedPageEncodesToTheExpectedWords)
{
    // 30 pixels wide: two padding bits per row. Row 1 has ink padding.
    RunPage page(AsciiPage({"#####.....#####...............",
                            ".........................#####",
                            ".............................."}));
    for (int x = 30; x < 32; ++x)
        bvtest::SetInk(page.image.get(), x, 1, true);
    // Encode has to come before the buffer pointers are read, because it fills the buffers that
    // the two pointers below refer to.
    ASSERT_EQ(page.Encode(), 1);
    const std::int16_t* rows = page.rle.m_pRowRuns;
    // 4 index words, then the rows. Row 0 has two runs and the empty pair, 8 + 3 * 2 = 14 words;
    // row 1 has one run reaching the padded end, so no empty pair, 8 + 2 = 10; row 2 has just the
    // empty pair, again 10.
    EXPECT_EQ(page.rle.m_nRowWords, 4 + 14 + 10 + 10);
    EXPECT_EQ(Words(rows, 0, 2), (std::vector<std::int16_t>{4, 0})) << "index entry 0 is the first record";
    // Word 2 is 10 because the runs 0-5 and 10-15 hold five pixels each. The closing pair stands
    // at 32, the padded width, not at the page width of 30.
    EXPECT_EQ(Words(rows, 4, 14), (std::vector<std::int16_t>{14, 0, 10, 0, 0, 0, 0, 0, 0, 5, 10, 15, 32, 32}));
    // Word 1 is 14, the length of row 0's record, so a reader can step backwards from record to
    // record. The run 25-32 joins the five page pixels and the two padding pixels, hence 7 in word
    // 2.
    EXPECT_EQ(Words(rows, 18, 10), (std::vector<std::int16_t>{10, 14, 7, 0, 0, 0, 0, 0, 25, 32}))
        << "the padding run (30, 32) counts in word 2";
    EXPECT_EQ(Words(rows, 28, 10), (std::vector<std::int16_t>{10, 10, 0, 0, 0, 0, 0, 0, 32, 32}));

    const std::int16_t* columns = page.rle.m_pColumnRuns;
    // Ten index words, then 32 column records, padding columns included. A column with one black
    // pixel takes 8 + 2 + 2 = 12 words and a white one 10: columns 0-4 inked, 5-9 white, 10-14
    // inked, 15-24 white, 25-31 inked, 364 words together.
    EXPECT_EQ(page.rle.m_nColumnWords, 10 + 5 * 12 + 5 * 10 + 5 * 12 + 10 * 10 + 7 * 12);
    // Each entry is 32 bits wide, low word first. A strip is 16 columns: the first starts at word
    // 10, the second at 10 + 5 * 12 + 5 * 10 + 5 * 12 + 10 = 190, the record of column 16.
    EXPECT_EQ(Words(columns, 0, 4), (std::vector<std::int16_t>{10, 0, 190, 0})) << "one entry per strip";
    EXPECT_EQ(Words(columns, 10, 12), (std::vector<std::int16_t>{12, 0, 1, 0, 0, 0, 0, 0, 0, 1, 3, 3}));
    // Column 5, the first white one, lies after five records of 12 words: 10 + 60 = 70. Its
    // closing pair is 3, 3 because columns have no padding at the bottom.
    EXPECT_EQ(Words(columns, 70, 10), (std::vector<std::int16_t>{10, 12, 0, 0, 0, 0, 0, 0, 3, 3}));
    // Column 25 starts at 10 + 60 + 50 + 60 + 100 = 280. Its word 1 is 10, the length of the white
    // column 24 before it.
    EXPECT_EQ(Words(columns, 280, 12), (std::vector<std::int16_t>{12, 10, 1, 0, 0, 0, 0, 0, 1, 2, 3, 3}));
    EXPECT_EQ(Words(columns, 352, 12), (std::vector<std::int16_t>{12, 12, 1, 0, 0, 0, 0, 0, 1, 2, 3, 3}))
        << "padding column 31";

    // The same records as text. The numbers after @ are word offsets that follow from the lengths:
    // 4, then 4 + 14 = 18, then 18 + 10 = 28.
    EXPECT_EQ(bv::RunBufferText(rows, 3, bv::RowIndexWords(page.info)),
              "index 4\n"
              "line 0 @4 [14 0 10 0 0 0 0 0] 0-5 10-15 32-32\n"
              "line 1 @18 [10 14 7 0 0 0 0 0] 25-32\n"
              "line 2 @28 [10 10 0 0 0 0 0 0] 32-32\n");

    // The padding is never reported by the lookups.
    std::int16_t x = 29, end = 0;
    // A lookup returns 0 for a black run and 1 for a white one, and replaces x with the start of
    // the run. That is why x is set again before each call. The stored run is 25-32, but its
    // reported end is cut to 30.
    EXPECT_EQ(page.rle.RowRunAt(&x, &end, 1), 0);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(end, 30);
    x = 20;
    EXPECT_EQ(page.rle.RowRunAt(&x, &end, 1), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(end, 25);
    x = 20;
    EXPECT_EQ(page.rle.RowRunAt(&x, &end, 0), 1) << "the gap before the empty pair ends at the width";
    EXPECT_EQ(x, 15);
    EXPECT_EQ(end, 30);
    // The record of row 1 counts 7 in word 2, yet a count up to column 30 gives 5: the limits
    // passed in keep the padding out.
    EXPECT_EQ(CRleImage::CountBlackInLine(0, 30, page.rle.RowRuns(1)), 5);
    EXPECT_EQ(CRleImage::CountBlackInLine(0, 30, page.rle.RowRuns(0)), 10);
    EXPECT_EQ(CRleImage::CountBlackInLine(0, 30, page.rle.RowRuns(2)), 0);
    EXPECT_EQ(CRleImage::CountBlackInLine(5, 5, page.rle.RowRuns(0)), 0);
    EXPECT_EQ(CRleImage::CountBlackInLine(5, 10, page.rle.RowRuns(0)), 0) << "a run's end lies in the gap";
    // Both ends cut through a run: columns 3 and 4 of the first and 10 and 11 of the second make
    // 4.
    EXPECT_EQ(CRleImage::CountBlackInLine(3, 12, page.rle.RowRuns(0)), 4);
    EXPECT_TRUE(DecodesBack(page));
}

// Encodes random pages of many shapes and compares counts, profiles and sums with pixel counts of
// the bitmap. The widths include a single pixel, one just above 32 bits, and 510, which leaves two
// padding bits.
TEST(RleImage, PagesDecodeBackAndCountsMatchNaiveCounts)
{
    struct Case
    {
        int width, height, polarity, toggle = 9;
    };
    // The last two: runs long enough to span whole words of paper.
    const Case cases[] = {{1, 1, 1},      {16, 17, 1},     {33, 40, 1},       {97, 250, 1},
                          {200, 33, 0},   {510, 300, 1},   {510, 60, 1, 150}, {200, 33, 0, 150}};
    // Drives the choice of rows, columns and rectangles and runs on through the cases, so adding
    // or moving a case changes the positions tested in the later ones.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " polarity " +
                     std::to_string(c.polarity) + " toggle " + std::to_string(c.toggle));
        RunPage page(RandomPage(c.width, c.height, std::uint32_t(c.width * 31 + c.height), c.toggle));
        const int stride = bv::GetImageStride(page.image.get());
        // Flips all bits of the bitmap, padding included. Applied twice it restores the page,
        // which the polarity 0 case depends on.
        auto invert = [&] {
            for (int i = 0; i < stride * c.height; ++i)
                page.image->bits[i] ^= 0xFF;
        };
        if (c.polarity == 0) {
            // The same page with ink as the 1 bit, back after encoding.
            invert();
            page.info.polarity = 0;
            ASSERT_EQ(page.Encode(), 1);
            // The naive counters take the 0 bit as ink, so the bitmap must be flipped back before
            // they are compared with the records. The records stay as encoded from the flipped
            // bits.
            invert();
        } else {
            ASSERT_EQ(page.Encode(), 1);
        }
        EXPECT_TRUE(DecodesBack(page));
        const bv::DibImage* image = page.image.get();
        for (int k = 0; k < 200; ++k) {
            const int y = std::uniform_int_distribution<int>(0, c.height - 1)(random);
            const int x = std::uniform_int_distribution<int>(0, c.width - 1)(random);
            int a = std::uniform_int_distribution<int>(0, c.width)(random);
            int b = std::uniform_int_distribution<int>(0, c.width)(random);
            // The two ends are drawn independently, so a can equal or exceed b. Such an empty or
            // reversed range has to count 0, and the expected value says so without calling
            // NaiveRow.
            EXPECT_EQ(CRleImage::CountBlackInLine(a, b, page.rle.RowRuns(y)), a < b ? NaiveRow(image, y, a, b) : 0);
            a = std::uniform_int_distribution<int>(0, c.height)(random);
            b = std::uniform_int_distribution<int>(0, c.height)(random);
            EXPECT_EQ(CRleImage::CountBlackInLine(a, b, page.rle.ColumnRuns(x)),
                      a < b ? NaiveColumn(image, x, a, b) : 0);

            // A random rectangle's row and column profiles.
            const int l = std::uniform_int_distribution<int>(0, c.width - 1)(random);
            // Right is drawn from l + 1 and bottom from t + 1, so the rectangle holds at least one
            // pixel and the divisions for the mean below can't be by zero.
            const int r = std::uniform_int_distribution<int>(l + 1, c.width)(random);
            const int t = std::uniform_int_distribution<int>(0, c.height - 1)(random);
            const int btm = std::uniform_int_distribution<int>(t + 1, c.height)(random);
            bv::ShortRect rect{std::int16_t(l), std::int16_t(t), std::int16_t(r), std::int16_t(btm)};
            // One buffer serves both profiles, a value per column and then a value per row, so it
            // takes the larger of the two page sides. The -1 is no possible count and would show
            // an entry that was not written.
            std::vector<std::int16_t> counts(std::size_t(std::max(c.width, c.height)), -1);
            std::int16_t mn, mx, mean;
            std::int32_t sum = -1;
            const int spread = page.rle.ColumnProfile(rect, &mn, &mx, &mean, counts.data(), page.rle.m_pColumnRuns,
                                                      &sum);
            // The minimum starts at the rectangle's height, the largest count a column can have,
            // and the maximum at 0, so the first column sets both correctly.
            int naiveSum = 0, naiveMin = btm - t, naiveMax = 0;
            for (int cx = l; cx < r; ++cx) {
                const int n = NaiveColumn(image, cx, t, btm);
                ASSERT_EQ(counts[std::size_t(cx - l)], n);
                naiveSum += n;
                naiveMin = std::min(naiveMin, n);
                naiveMax = std::max(naiveMax, n);
            }
            EXPECT_EQ(sum, naiveSum);
            // ColumnProfile returns the difference between the largest and the smallest column
            // count; the total comes back through its last argument.
            EXPECT_EQ(spread, naiveMax - naiveMin);
            // The mean is rounded to the nearest whole number by adding half the divisor first: a
            // sum of 7 over 2 columns gives (7 + 1) / 2 = 4.
            EXPECT_EQ(mean, (naiveSum + (r - l) / 2) / (r - l));
            // The same rectangle given as left, top, width and height. A null counts pointer is
            // allowed when just the total is wanted.
            EXPECT_EQ(page.rle.ColumnProfileInRect(bv::RectXYWH(l, t, r - l, btm - t), nullptr), naiveSum);
            page.rle.RowProfile(rect, &mn, &mx, &mean, counts.data(), page.rle.m_pRowRuns);
            naiveSum = 0;
            for (int ry = t; ry < btm; ++ry) {
                ASSERT_EQ(counts[std::size_t(ry - t)], NaiveRow(image, ry, l, r));
                naiveSum += NaiveRow(image, ry, l, r);
            }
            EXPECT_EQ(mean, (naiveSum + (btm - t) / 2) / (btm - t));
            // The ink in a rectangle is one number whether it is added up by columns or by rows,
            // so both arms of the choice expect the same total, for narrow and for wide rectangles
            // alike.
            EXPECT_EQ(page.rle.ColumnProfileBetween(bv::RectXYWH(l, t, r - l, btm - t), counts.data()),
                      r - l < btm - t ? page.rle.ColumnProfileInRect(bv::RectXYWH(l, t, r - l, btm - t), nullptr)
                                      : naiveSum);
        }
    }
}

// With polarity 0 the 1 bit is ink. Flipping the whole bitmap and the polarity together must
// therefore give the same ink as the page that was drawn.
TEST(RleImage, PolarityZeroTakesTheOneBitAsInk)
{
    RunPage page(AsciiPage({"##..", "...#"}));
    const int stride = bv::GetImageStride(page.image.get());
    for (int i = 0; i < stride * 2; ++i)
        page.image->bits[i] ^= 0xFF;
    page.info.polarity = 0;
    ASSERT_EQ(page.Encode(), 1);
    EXPECT_EQ(CRleImage::CountBlackInLine(0, 4, page.rle.RowRuns(0)), 2);
    EXPECT_EQ(CRleImage::CountBlackInLine(0, 4, page.rle.RowRuns(1)), 1);
    // Four pixels leave 28 padding bits in the row. Were they taken for ink, word 2 would be 30
    // and not 2.
    EXPECT_EQ(page.rle.RowRuns(0)[2], 2) << "the inverted paper padding is white";
    std::int16_t y = 0, end = 0;
    // Column 3 is white in row 0 and black in row 1, so the white run found from y = 0 ends at 1.
    EXPECT_EQ(page.rle.ColumnRunAt(3, &y, &end), 1);
    EXPECT_EQ(end, 1);
}

// A buffer that grows several times must end up with the same words as one that was large enough
// from the start, so nothing may be lost or shifted when the block moves.
TEST(RleImage, GrowingInStepsGivesTheBuffersOfAOneShotEncode)
{
    // Toggle 2 gives runs of about three pixels, which makes the records far larger than the
    // bitmap and forces the growth this test needs.
    RunPage page(RandomPage(2000, 2000, 3, 2));
    const std::uint8_t* bits = page.bits();
    // Encodes into a block of start bytes and returns a copy of the words used. The handle,
    // pointer and capacity go to the encoder, which may replace the block; p is read after the
    // call and has to point to the grown one.
    auto encode = [&](std::uint32_t start, bool rows, int& reallocs) {
        HGLOBAL h = bv::GlobalAlloc(bv::GHND, start);
        auto* p = static_cast<std::int16_t*>(bv::GlobalBlock(h));
        std::uint32_t capacity = start;
        reallocs = 0;
        // The hook sees each allocation request and refuses it by returning true. Here it returns
        // false throughout and just counts the reallocations.
        AllocFailure count([&reallocs](SIZE_T, bool realloc) {
            reallocs += realloc;
            return false;
        });
        const std::int32_t used = rows ? bv::EncodeRowRuns(page.info, bits, h, p, capacity)
                                       : bv::EncodeColumnRuns(page.info, bits, h, p, capacity);
        // The words are copied out before GlobalFree, since p is no longer valid after it.
        std::vector<std::int16_t> words(p, p + used);
        bv::GlobalFree(h);
        return words;
    };
    for (bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "columns");
        int stepped = 0, none = 0;
        // The page pads to 2016 bits, 252 bytes a row, so its bitmap takes 504,000 bytes and the
        // small buffer starts with 252,000. The large one starts with 64 MiB and must not grow at
        // all.
        const auto small = encode(page.info.byteSize / 2, rows, stepped);
        const auto large = encode(64u << 20, rows, none);
        EXPECT_GE(stepped, 2) << "the page forces several reallocations";
        EXPECT_EQ(none, 0);
        EXPECT_FALSE(small.empty());
        EXPECT_EQ(small, large);
    }
}

// Refuses memory at three points: growth of a buffer, a work buffer of the column encoder, and the
// first allocation of the page buffers. Each must return 0 and show its own message, and the
// object must still encode afterwards.
TEST(RleImage, MemoryFailuresGiveZeroAfterTheirMessageBoxes)
{
    // The failure messages are Qt message boxes, which need a running application object. The
    // string table registered next supplies their texts.
    bvtest::ScopedGuiApp app;
    bv::res::RegisterResourceStringTable();
    RunPage page(RandomPage(700, 900, 5));
    {
        BoxRecorder boxes;
        // Lets fresh blocks through and refuses each growth. The 64-byte block below can therefore
        // be allocated, but is too small for the records of this page.
        AllocFailure fail([](SIZE_T, bool realloc) { return realloc; });
        HGLOBAL h = bv::GlobalAlloc(bv::GHND, 64);
        auto* p = static_cast<std::int16_t*>(bv::GlobalBlock(h));
        std::uint32_t capacity = 64;
        EXPECT_EQ(bv::EncodeRowRuns(page.info, page.bits(), h, p, capacity), 0);
        // A refused reallocation leaves the block, its pointer and its capacity as they were, so
        // the column encoder can be tried on the same block and the caller can still free it.
        EXPECT_EQ(capacity, 64u) << "the old block stays";
        EXPECT_EQ(bv::EncodeColumnRuns(page.info, page.bits(), h, p, capacity), 0);
        bv::GlobalFree(h);
        const std::string text = "ERROR: Not enought memory. Check whether you really process music notation sheet "
                                 "and whether staffline are horizaonally oriented";
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{text, text}));
    }
    {
        // The column encoder's work buffers hold one column record each.
        BoxRecorder boxes;
        // The longest column record has a run in every other row: 8 header words, 900 words of
        // pairs and the empty pair, height + 10 words in all. At 2 bytes a word plus 16 bytes that
        // makes 1,836 bytes. The size is how the hook tells work buffers from other blocks, so it
        // must follow any change in the encoder.
        const SIZE_T workSize = SIZE_T(page.info.height + 10) * 2 + 16;
        int workAllocs = 0;
        // The && chain raises the counter just for fresh blocks of the work size, so exactly the
        // fifth of them is refused and the four before it succeed.
        AllocFailure fail([&](SIZE_T size, bool realloc) { return !realloc && size == workSize && ++workAllocs == 5; });
        EXPECT_EQ(page.Encode(), 0);
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"ERROR: Can't allocate memory for Rle"}));
        // The column word count must be 0 after the failure, so that no length from an unfinished
        // encoding remains.
        EXPECT_EQ(page.rle.m_nColumnWords, 0);
    }
    {
        // A page without buffers that cannot have them.
        page.rle.FreeBuffers();
        BoxRecorder boxes;
        AllocFailure fail([](SIZE_T, bool realloc) { return !realloc; });
        EXPECT_EQ(page.Encode(), 0);
        EXPECT_EQ(boxes.boxes, (std::vector<std::string>{"MESSAGE: Can't allocate memory for Rle"}));
        EXPECT_EQ(page.rle.m_hRowRuns, nullptr);
    }
    // Takes the registered string table away again so that it does not carry over into other
    // tests. The encoding after it succeeds and needs no message text.
    bv::SetResourceStringProvider(nullptr);
    EXPECT_EQ(page.Encode(), 1) << "a later page encodes again";
    EXPECT_TRUE(DecodesBack(page));
}

// Encodes a sequence of pages with one object and compares its buffers with those of a new object
// that saw just the last page. The used words must be equal, and the words after them must not
// show what a longer, earlier page left there.
TEST(RleImage, EncodingAgainIntoKeptBuffersGivesTheBuffersOfAFreshEncode)
{
    bvtest::ScopedGuiApp app;
    // Pages of one geometry: dense, sparse and between.
    const int width = 900, height = 1200;
    // Toggle 2 makes the longest records, 60 the shortest and 9 lies between, so the order of the
    // pages decides whether the used part of the kept buffers grows or shrinks.
    RunPage dense(RandomPage(width, height, 11, 2)), sparse(RandomPage(width, height, 12, 60)),
        middle(RandomPage(width, height, 13, 9));
    struct Case
    {
        const char* name;
        std::vector<const RunPage*> before;
        bool failBefore; // the last encoding before fails where its rows grow
        const RunPage* page;
    };
    const Case cases[] = {
        {"dense, then sparse", {&dense}, false, &sparse},
        {"sparse, then dense", {&sparse}, false, &dense},
        {"dense, middle, then sparse", {&dense, &middle}, false, &sparse},
        {"sparse, a failed dense, then sparse", {&sparse, &dense}, true, &sparse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::RlePageInfo info = bv::MakeRlePageInfo(width, height);
        std::int16_t sixth = 50, unit = 4;
        CRleImage kept(&info, &sixth, &unit);
        // The furthest word that any of the earlier encodings used in each buffer. The check at
        // the end has to reach at least that far to find leftovers.
        std::int32_t rowsBefore = 0, columnsBefore = 0;
        for (std::size_t k = 0; k < c.before.size(); ++k) {
            // Only the last page of the list is made to fail, and only in the case that asks for
            // it; the pages before it must encode normally.
            const bool fail = c.failBefore && k + 1 == c.before.size();
            BoxRecorder boxes;
            int reallocs = 0;
            // Refuses the first reallocation of this encoding and lets later ones pass. The
            // counter starts again for each page.
            AllocFailure failure([&](SIZE_T, bool realloc) { return fail && realloc && ++reallocs == 1; });
            ASSERT_EQ(kept.EncodePage(c.before[k]->bits()), fail ? 0 : 1);
            // The sparse page grew the rows once; the failed dense one wrote
            // them up to the room before its growth.
            rowsBefore = std::max(rowsBefore, fail ? std::int32_t((info.byteSize / 2 + bv::kRowGrowBytes) / 2) -
                                                         bv::kRowRoomWords
                                                   : kept.m_nRowWords);
            columnsBefore = std::max(columnsBefore, kept.m_nColumnWords);
        }
        ASSERT_EQ(kept.EncodePage(c.page->bits()), 1);
        // The fresh object encodes with the same info, so the two differ in nothing but what the
        // kept one encoded before.
        CRleImage fresh(&info, &sixth, &unit);
        ASSERT_EQ(fresh.EncodePage(c.page->bits()), 1);
        ASSERT_EQ(kept.m_nRowWords, fresh.m_nRowWords);
        ASSERT_EQ(kept.m_nColumnWords, fresh.m_nColumnWords);
        EXPECT_EQ(Words(kept.m_pRowRuns, 0, kept.m_nRowWords), Words(fresh.m_pRowRuns, 0, kept.m_nRowWords));
        EXPECT_EQ(Words(kept.m_pColumnRuns, 0, kept.m_nColumnWords),
                  Words(fresh.m_pColumnRuns, 0, kept.m_nColumnWords));
        // What an earlier encoding left past the end reads as clear.
        const std::int32_t half = std::int32_t(info.byteSize / 4);
        // Each tuple holds a buffer, the words now used in it and the furthest word used before,
        // so rows and columns go through the same check.
        for (auto [p, used, before] : {std::tuple{kept.m_pRowRuns, kept.m_nRowWords, rowsBefore},
                                       std::tuple{kept.m_pColumnRuns, kept.m_nColumnWords, columnsBefore}}) {
            // Looks as far as the older records reached, and at least over the first 34,800 words.
            // If the new records go beyond that, there is nothing to look at.
            const std::int32_t end = std::max(before, half);
            if (end > used)
                EXPECT_EQ(Words(p, used, end - used), std::vector<std::int16_t>(std::size_t(end - used), 0));
        }
    }
}

// Runs a chain of edits on one page and encodes after each. After every step the buffers must
// equal those of an object with no past, so nothing kept from earlier encodings may show in the
// result.
TEST(RleImage, AnErasedPageAndThePagePutBackEncodeAsAFreshEncoderWould)
{
    // As the eraser works: one page buffer, erased on and put back, encoded
    // after each change; the bits that were encoded before are taken back.
    RunPage page(RandomPage(700, 900, 21));
    // Copied before the first change, padding bits included, so that putting the page back
    // restores it bit for bit.
    const std::vector<std::uint8_t> original(page.bits(), page.bits() + page.info.byteSize);
    // Paints a rectangle as paper; right and bottom are exclusive.
    auto erase = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                bvtest::SetInk(page.image.get(), x, y, false);
    };
    auto putBack = [&] { std::memcpy(page.image->bits, original.data(), original.size()); };
    struct Step
    {
        const char* name;
        std::function<void()> change;
        int polarity;
    };
    // The order matters, since each step works on what the one before left behind. The list
    // returns to the original bits several times, repeats an erasure, encodes unchanged bits,
    // widens the band by ten columns on the left, and changes the polarity while the bits stay the
    // same.
    const Step steps[] = {
        {"the page", [] {}, 1},
        {"a corner erased", [&] { erase(0, 0, 300, 200); }, 1},
        {"put back", putBack, 1},
        {"a band erased", [&] { erase(100, 400, 700, 420); }, 1},
        {"put back again", putBack, 1},
        {"the same band erased", [&] { erase(100, 400, 700, 420); }, 1},
        {"encoded again unchanged", [] {}, 1},
        {"the band widened", [&] { erase(90, 400, 700, 420); }, 1},
        {"the page as it was", putBack, 1},
        {"the same bits, ink the other way", [] {}, 0},
        {"and back", [] {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Set for each step before Encode, so the step with polarity 0 reads the same bits with
        // the opposite ink and can't reuse records made for polarity 1.
        page.info.polarity = std::int16_t(step.polarity);
        ASSERT_EQ(page.Encode(), 1);
        // A new object on its own bitmap, built for every step. It gets the current bits and
        // polarity but none of the earlier encodings.
        RunPage fresh(bvtest::BlankPage(700, 900));
        std::memcpy(fresh.image->bits, page.bits(), page.info.byteSize);
        fresh.info.polarity = page.info.polarity;
        ASSERT_EQ(fresh.Encode(), 1);
        ASSERT_EQ(page.rle.m_nRowWords, fresh.rle.m_nRowWords);
        ASSERT_EQ(page.rle.m_nColumnWords, fresh.rle.m_nColumnWords);
        EXPECT_EQ(Words(page.rle.m_pRowRuns, 0, page.rle.m_nRowWords),
                  Words(fresh.rle.m_pRowRuns, 0, fresh.rle.m_nRowWords));
        EXPECT_EQ(Words(page.rle.m_pColumnRuns, 0, page.rle.m_nColumnWords),
                  Words(fresh.rle.m_pColumnRuns, 0, fresh.rle.m_nColumnWords));
        // Rows 0 and 150 cross the erased corner, row 410 the erased band, and row 899 is touched
        // by no erasure.
        for (const int y : {0, 150, 410, 899})
            EXPECT_EQ(CRleImage::CountBlackInLine(0, 700, page.rle.RowRuns(y)),
                      CRleImage::CountBlackInLine(0, 700, fresh.rle.RowRuns(y)));
    }
    page.info.polarity = 1;
    putBack();
    // Freeing must also end any reuse of the earlier encoding: the same bits are encoded right
    // after it, and the records have to be written anew into new buffers.
    page.rle.FreeBuffers();
    EXPECT_EQ(page.rle.m_pRowRuns, nullptr);
    ASSERT_EQ(page.Encode(), 1) << "nothing is taken back once the buffers are freed";
    EXPECT_TRUE(DecodesBack(page));
}

// Positions are stored in signed 16-bit words, whose largest value is 32,767. A page whose height
// or padded width goes beyond that is refused with 0.
TEST(RleImage, PagesOf32768PixelsOrMoreAreRefused)
{
    struct Case
    {
        int width, height, expected;
    };
    // A width of 32,737 pads its rows to 32,768 pixels.
    const Case cases[] = {{8, 40000, 0}, {8, 32768, 0}, {8, 32767, 1}, {32737, 2, 0}, {32736, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RunPage page(bvtest::BlankPage(c.width, c.height));
        // Ink in the last pixel puts a run against the far edge, so an accepted page is tested at
        // its largest coordinates.
        bvtest::SetInk(page.image.get(), c.width - 1, c.height - 1, true);
        EXPECT_EQ(page.Encode(), c.expected);
        if (c.expected) {
            // Done for accepted pages alone: their height is at most 32,767, so height - 1 and the
            // run's end both fit in 16 bits.
            std::int16_t y = std::int16_t(c.height - 1), end = 0;
            EXPECT_EQ(page.rle.ColumnRunAt(c.width - 1, &y, &end), 0);
            EXPECT_EQ(end, c.height);
        }
    }
}

TEST(RleImage, TallDenseColumnsStayInsideTheBuffer)
{
    // 10,000 black runs in every column: a strip of 16 records needs about
    // 320,000 words, twice the fixed guard.
    RunPage page(bvtest::BlankPage(512, 20000));
    for (int y = 0; y < 20000; y += 2)
        std::memset(bv::GetImageRow(page.image.get(), y), 0, 64);
    // Half of the 1,280,000 bitmap bytes is 640,000 bytes or 320,000 words, less than the 16 *
    // 20,010 = 320,160 words of a single strip. The block has to grow before even the first strip
    // fits.
    HGLOBAL h = bv::GlobalAlloc(bv::GHND, page.info.byteSize / 2);
    auto* p = static_cast<std::int16_t*>(bv::GlobalBlock(h));
    std::uint32_t capacity = page.info.byteSize / 2;
    const std::int32_t used = bv::EncodeColumnRuns(page.info, page.bits(), h, p, capacity);
    // Per column 8 header words, 10,000 pairs and the empty pair, 20,010 words. The empty pair is
    // there because row 19,999 is white.
    EXPECT_EQ(used, bv::ColumnIndexWords(page.info) + 512 * (8 + 20002)) << "10,000 runs and the empty pair";
    // used counts words and capacity counts bytes, hence the factor 2.
    EXPECT_LE(std::uint64_t(used) * 2, capacity);
    const std::int16_t* last = Record(p, 511);
    EXPECT_EQ(last[2], 10000);
    // The start of the 10,000th run: pairs begin at word 8 and take two words each, and run number
    // 9,999 counted from 0 starts in row 2 * 9,999.
    EXPECT_EQ(last[8 + 2 * 9999], 19998);
    bv::GlobalFree(h);
}

// Fixes what the lookups answer at and beyond the page edges, for empty and oversized rectangles
// and for odd line segments. Callers can rely on these results in place of checking coordinates
// first.
TEST(RleImage, LookupEdges)
{
    RunPage page(AsciiPage({"..##....", "........", "#......#"}));
    ASSERT_EQ(page.Encode(), 1);
    struct RunCase
    {
        const char* what;
        int x, y, start, end, result;
    };
    // Outside the page a lookup answers white with an empty run: 0, 0 for a row outside or a
    // negative x, and 8, 8 for x at the width. Inside, run ends are exclusive, so x = 4 already
    // belongs to the gap after the run 2-4.
    const RunCase rows[] = {
        {"y = height", 3, 3, 0, 0, 1},   {"y = -1", 3, -1, 0, 0, 1},    {"x = width", 8, 0, 8, 8, 1},
        {"x < 0", -2, 0, 0, 0, 1},       {"black run", 2, 0, 2, 4, 0},  {"run end is white", 4, 0, 4, 8, 1},
        {"first gap", 1, 0, 0, 2, 1},    {"white row", 5, 1, 0, 8, 1},  {"black from 0", 0, 2, 0, 1, 0},
        {"black to the end", 7, 2, 7, 8, 0},
    };
    for (const RunCase& c : rows) {
        SCOPED_TRACE(c.what);
        // The end starts at -5, a value no case expects, so a lookup that fails to write it is
        // noticed.
        std::int16_t x = std::int16_t(c.x), end = -5;
        EXPECT_EQ(page.rle.RowRunAt(&x, &end, c.y), c.result);
        EXPECT_EQ(x, c.start);
        EXPECT_EQ(end, c.end);
    }
    std::int16_t y = 1, end = 0;
    // A column outside the page sets y to 0, whereas y at the height, tested next, stays at 3 with
    // an empty run there.
    EXPECT_EQ(page.rle.ColumnRunAt(8, &y, &end), 1);
    EXPECT_EQ(y, 0);
    y = 3;
    EXPECT_EQ(page.rle.ColumnRunAt(0, &y, &end), 1);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(end, 3);
    // An index outside the page gives a null record, so a caller that can't rule this out has to
    // test the pointer before reading it.
    EXPECT_EQ(page.rle.RowRuns(-1), nullptr);
    EXPECT_EQ(page.rle.ColumnRuns(8), nullptr);

    std::int16_t mn = 9, mx = 9, mean = 9;
    std::vector<std::int16_t> counts(4, 77);
    // The rectangle ends at 9 on a page 8 wide. It is rejected as a whole and not clipped, so it
    // yields 0 although most of it lies on the page.
    EXPECT_EQ(page.rle.RowProfile({0, 0, 9, 3}, &mn, &mx, &mean, counts.data(), page.rle.m_pRowRuns), 0);
    EXPECT_EQ(mn + mx + mean, 0) << "right > width zeroes min, max and mean";
    EXPECT_EQ(counts[0], 77) << "the counts are left untouched";
    mn = mx = mean = 9;
    // Left equals right, so there are no columns to average. The null pointers for the counts and
    // the sum are accepted.
    EXPECT_EQ(page.rle.ColumnProfile({3, 1, 3, 2}, &mn, &mx, &mean, nullptr, page.rle.m_pColumnRuns, nullptr), 0);
    EXPECT_EQ(mn + mx + mean, 0) << "empty rectangle";
    EXPECT_EQ(page.rle.ColumnProfileInRect(bv::RectXYWH(0, 0, 9, 1), nullptr), 0);

    // The two results differ: -1 for a line running far past the page, 0 for one whose right end
    // lies left of its start. A caller that adds up results has to treat -1 apart, as it is not a
    // count.
    EXPECT_EQ(page.rle.SlopedBandProfile(bv::LineSegment(0, 0, 10000, 0, 1), nullptr), -1);
    EXPECT_EQ(page.rle.SlopedBandProfile(bv::LineSegment(5, 0, 4, 0, 1), nullptr), 0);
    std::vector<std::int16_t> band(8, -1);
    // Both end columns belong to the line, so columns 0 to 7 fill eight entries. The ink of row 0
    // in columns 2 and 3 is missed because the line is already in row 1 there; just the pixel at
    // (7, 2) is met.
    EXPECT_EQ(page.rle.SlopedBandProfile(bv::LineSegment(0, 0, 7, 2, 1), band.data()), 1);
    // Bresenham from (0, 0) to (7, 2): y 0 0 1 1 1 1 2 2.
    EXPECT_EQ(band, (std::vector<std::int16_t>{0, 0, 0, 0, 0, 0, 0, 1}));
}

// Follows a rising line six pixels thick and adds up the pixels below its trace, column by column,
// as the reference for SlopedBandProfile.
TEST(RleImage, SlopedBandProfileMatchesNaiveCountsAlongTheLine)
{
    RunPage page(RandomPage(300, 200, 11));
    ASSERT_EQ(page.Encode(), 1);
    const bv::LineSegment segment(10, 150, 290, 40, 6);
    // Columns 10 to 290 with both ends included make 281 entries; entry i belongs to column 10 +
    // i.
    std::vector<std::int32_t> table(281);
    bv::LineColumnTable(CPoint(10, 150), CPoint(290, 40), table.data());
    std::vector<std::int16_t> counts(281);
    int sum = 0;
    // The band in a column runs from the table's y down to y + 5. With y between 40 and 150 it
    // stays inside the 200 rows, so the naive count needs no clipping.
    for (int x = 10; x <= 290; ++x)
        sum += NaiveColumn(page.image.get(), x, table[std::size_t(x - 10)], table[std::size_t(x - 10)] + 6);
    EXPECT_EQ(page.rle.SlopedBandProfile(segment, counts.data()), sum);
    EXPECT_EQ(table.front(), 150);
    EXPECT_EQ(table.back(), 40);
    // Steep lines keep the last y written in a column.
    std::vector<std::int32_t> steep(3);
    bv::LineColumnTable(CPoint(0, 0), CPoint(2, 9), steep.data());
    EXPECT_EQ(steep, (std::vector<std::int32_t>{2, 6, 9}));
}

// Checks ColumnBandCounts, a table for one window of the page, against the column records: single
// bands first, then sums along lines, the test for segments that fit, lines that leave the window,
// and a window that is too large.
TEST(RleImage, ColumnBandCountsGiveTheCountsOfTheColumnRecords)
{
    // A hand-made page (ink at both ends of the columns, a white column, a
    // full one) and a random one; windows inside, across the edges and over
    // the whole page.
    RunPage hand(AsciiPage({"#..#.#", "#..#..", "...#.#", "#.##..", "#..#.#", "...#.#", "#..#.."}));
    RunPage random(RandomPage(97, 120, 5, 4));
    ASSERT_EQ(hand.Encode(), 1);
    ASSERT_EQ(random.Encode(), 1);
    struct Case
    {
        RunPage* page;
        int left, top, right, bottom;
    };
    const Case cases[] = {{&hand, 0, 0, 6, 7},    {&hand, 1, 2, 4, 5},      {&hand, -3, -2, 9, 10},
                          {&hand, 5, 6, 6, 7},    {&random, 0, 0, 97, 120}, {&random, 20, 33, 61, 90},
                          {&random, 90, -5, 120, 30}, {&random, 3, 118, 9, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " - " + std::to_string(c.right) + "," +
                     std::to_string(c.bottom));
        const CRleImage& rle = c.page->rle;
        // The window is cut to the page: -3, -2, 9, 10 on the 6 x 7 page becomes 0, 0, 6, 7, as
        // the checks on Left and Bottom show.
        const bv::ColumnBandCounts counts(rle, c.left, c.top, c.right, c.bottom);
        ASSERT_TRUE(counts.Valid());
        EXPECT_EQ(counts.Left(), std::max(c.left, 0));
        EXPECT_EQ(counts.Bottom(), std::min(c.bottom, rle.Height()));
        for (int x = counts.Left(); x < counts.Right(); ++x) {
            // Every band of the window's rows, and bands reaching outside
            // the page from a window at its edge.
            const int from = counts.Top() == 0 ? -3 : counts.Top();
            const int to = counts.Bottom() == rle.Height() ? rle.Height() + 3 : counts.Bottom();
            for (int a = from; a <= to; ++a)
                for (int b = a; b <= to; ++b)
                    ASSERT_EQ(counts.Count(x, a, b), CRleImage::CountBlackInLine(a, b, rle.ColumnRuns(x)))
                        << "column " << x << " rows " << a << ".." << b;
        }
    }

    // Sums along lines in the window equal the sloped band profile.
    const bv::ColumnBandCounts window(random.rle, 10, 0, 70, 120);
    for (const int rise : {0, 7, -7, 25, -40, 59}) {
        for (const int thickness : {1, 4, 9}) {
            std::vector<std::int32_t> trace(60);
            // The trace starts at (0, 0) and so holds offsets. BandSum adds its y argument, and
            // one trace can be used at different heights.
            bv::LineColumnTable(CPoint(0, 0), CPoint(59, rise), trace.data());
            // Rising lines start at 60 and the others at 20, so the band stays in rows 0 to 119:
            // the extremes are 60 - 40 = 20 and 20 + 59 + 9 = 88.
            const int y = rise < 0 ? 60 : 20;
            // The segment runs to column 69 because its right end is included: 10 to 69 are the 60
            // columns of the trace.
            EXPECT_EQ(window.BandSum(10, y, trace.data(), 60, thickness),
                      random.rle.SlopedBandProfile(bv::LineSegment(10, y, 69, y + rise, thickness), nullptr))
                << "rise " << rise << " thickness " << thickness;
        }
    }

    // Segments the window holds, and those it does not.
    struct Segment
    {
        bv::LineSegment segment;
        bool held;
    };
    // The window covers columns 10 to 69 and rows 0 to 119. A thickness of 20 from row 100 just
    // fits, as 100 + 20 = 120; a thickness of 11 from row 110 would end at 121. The others fail at
    // column 9, at column 70 and at row -1.
    const Segment segments[] = {{bv::LineSegment(10, 20, 69, 79, 9), true},   {bv::LineSegment(30, 100, 50, 60, 20), true},
                                {bv::LineSegment(12, 5, 14, 110, 3), true},   {bv::LineSegment(9, 20, 40, 20, 3), false},
                                {bv::LineSegment(60, 20, 70, 20, 3), false},  {bv::LineSegment(20, 100, 30, 110, 11), false},
                                {bv::LineSegment(20, -1, 30, 10, 2), false}};
    for (const Segment& c : segments) {
        const bv::LineSegment& s = c.segment;
        EXPECT_EQ(window.Holds(s), c.held) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
        // SlopedBandSum is compared just for segments that Holds accepts, so a caller should ask
        // Holds first.
        if (c.held)
            EXPECT_EQ(window.SlopedBandSum(s), random.rle.SlopedBandProfile(s, nullptr))
                << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    }

    // A line leaving a window's rows counts only its part inside.
    const bv::ColumnBandCounts band(random.rle, 10, 30, 70, 90);
    for (const int rise : {0, 40, -40}) {
        std::vector<std::int32_t> trace(60);
        bv::LineColumnTable(CPoint(0, 0), CPoint(59, rise), trace.data());
        // The starts place the band of five rows above the window, across its top edge, inside it
        // and at its bottom edge. A level line from 28 covers rows 28 to 32, of which 30, 31 and
        // 32 count.
        for (const int y : {10, 28, 50, 85}) {
            int sum = 0;
            for (int i = 0; i < 60; ++i)
                sum += band.Count(10 + i, y + trace[std::size_t(i)], y + trace[std::size_t(i)] + 5);
            EXPECT_EQ(band.BandSum(10, y, trace.data(), 60, 5), sum) << "rise " << rise << " y " << y;
        }
    }

    // A window of more cells than the table holds is not built.
    RunPage tall(bvtest::BlankPage(400, 200));
    ASSERT_EQ(tall.Encode(), 1);
    EXPECT_FALSE(bv::ColumnBandCounts(tall.rle, 0, 0, 400, 200).Valid());
}

// Compares the cache with the records it stands for. Each answer must be right whether it is
// computed anew, found in the cache, or needs a slot that another strip occupied.
TEST(RleImage, ColumnCountCacheAnswersWhatTheRecordsCount)
{
    // Strips asked again and again (and slots shared by different strips)
    // give the counts of the column records; profiles match the page's,
    // rectangles outside it included.
    RunPage page(RandomPage(150, 130, 3, 5));
    ASSERT_EQ(page.Encode(), 1);
    bv::ColumnCountCache cache(page.rle);
    std::mt19937 random(17);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 3000; ++k) {
            const int x = std::uniform_int_distribution<int>(0, 149)(random);
            const int a = std::uniform_int_distribution<int>(0, 130)(random);
            // Strips are at most 40 rows high and cut at the page's 130 rows; a equal to b gives
            // an empty strip.
            const int b = std::uniform_int_distribution<int>(a, std::min(a + 40, 130))(random);
            ASSERT_EQ(cache.Count(x, a, b), CRleImage::CountBlackInLine(a, b, page.rle.ColumnRuns(x)))
                << "column " << x << " rows " << a << ".." << b;
        }
        // Starting the generator again makes the next round ask the same 3,000 questions in the
        // same order, now of a cache that has been filled.
        random.seed(17);
    }
    // Given as left, top, width, height. After four rectangles on the page come one starting at
    // column -1, one ending at column 151 of 150, one ending at row 131 of 130, one without width
    // and one with a negative height.
    const bv::RectXYWH rects[] = {{0, 0, 150, 130}, {20, 30, 40, 12}, {21, 30, 40, 12}, {149, 0, 1, 1}, {-1, 3, 5, 5},
                                  {140, 3, 11, 5},  {3, 125, 5, 6},   {3, 5, 0, 6},     {3, 5, 4, -1}};
    // The second pass asks for the same rectangles once more, when the cache has already dealt
    // with them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const bv::RectXYWH& r : rects) {
            // Both vectors start with -1 in every entry, so the comparison also shows an entry
            // that one side wrote and the other left alone, as with a refused rectangle.
            std::vector<std::int16_t> mine(150, -1), theirs(150, -1);
            EXPECT_EQ(cache.ColumnProfileInRect(r, mine.data()), page.rle.ColumnProfileInRect(r, theirs.data()))
                << r.left << "," << r.top << " " << r.width << "x" << r.height;
            EXPECT_EQ(mine, theirs);
        }
    }
}

// RowGapsBetween must give the number of white runs met when walking from a to b with RowRunAt. On
// the first row, 7 to 20 gives 2: the gap 5-10, entered in its middle, and the gap from 15 on.
TEST(RleImage, RowGapsAreTheWhiteRunsRowRunAtStepsOver)
{
    // Rows black at either end, white, full, and with ink in the padding
    // bits (30 pixels wide, two padding bits); then a random page.
    RunPage hand(AsciiPage({"#####.....#####...............", "..#.#.#.......#####.........##",
                            "..............................", "##############################",
                            "..........................#..."}));
    // The last row then has a white run from 27 to 30 with black padding behind it. The gap must
    // end at the page width, and the padding must not count as a run of its own.
    for (int x = 30; x < 32; ++x)
        bvtest::SetInk(hand.image.get(), x, 4, true);
    RunPage random(RandomPage(61, 20, 23, 3));
    for (RunPage* page : {&hand, &random}) {
        ASSERT_EQ(page->Encode(), 1);
        const CRleImage& rle = page->rle;
        for (int y = 0; y < rle.Height(); ++y) {
            for (int a = 0; a < rle.Width(); ++a) {
                for (int b = a + 1; b <= rle.Width(); ++b) {
                    int stepped = 0;
                    for (int x = a; x < b;) {
                        // RowRunAt overwrites the position with the start of the run, which can
                        // lie left of x. A copy is passed so that the walk does not go backwards.
                        std::int16_t s = std::int16_t(x), e = 0;
                        stepped += rle.RowRunAt(&s, &e, y) == 1;
                        // Moves on to the end of the run, and by at least one pixel, so that the
                        // loop ends whatever the lookup returns.
                        x = std::max<int>(e, x + 1);
                    }
                    ASSERT_EQ(rle.RowGapsBetween(y, a, b), stepped) << "row " << y << " from " << a << " to " << b;
                }
            }
        }
    }
}

// Rectangles are half-open: right and bottom lie just outside. The helpers report through their
// return value whether the result is usable, and the cases fix when that is 1 and when 0.
TEST(RleImage, RectangleHelpers)
{
    const bv::RlePageInfo info = bv::MakeRlePageInfo(100, 50);
    // 100 pixels pad to 128 bits, which is 16 bytes, and 50 such rows make 800 bytes.
    EXPECT_EQ(info.bytesPerRow, 16);
    EXPECT_EQ(info.byteSize, 800u);
    struct InflateCase
    {
        bv::ShortRect in;
        int dx, dy;
        bv::ShortRect out;
        int result;
    };
    // The result is 1 if nothing had to be cut and 0 if a side was moved to the page edge: 1 - 3 =
    // -2 becomes 0, and 99 + 2 = 101 becomes 100. The last case shrinks a rectangle 2 wide by 2 on
    // each side; left passes right and the result is still 1, so 1 does not mean the rectangle is
    // non-empty.
    const InflateCase inflate[] = {
        {{10, 10, 20, 20}, 2, 3, {8, 7, 22, 23}, 1},
        {{1, 10, 20, 20}, 3, 0, {0, 10, 23, 20}, 0},
        {{90, 40, 99, 49}, 2, 2, {88, 38, 100, 50}, 0},
        {{10, 10, 12, 20}, -2, 0, {12, 10, 10, 20}, 1},
    };
    for (const InflateCase& c : inflate) {
        bv::ShortRect r = c.in;
        EXPECT_EQ(bv::InflateClipRect(info, r, c.dx, c.dy), c.result);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.out.left, c.out.top, c.out.right, c.out.bottom}));
    }
    bv::ShortRect out{};
    EXPECT_EQ(bv::ClipRectToPage16(info, out, {-5, -5, 200, 10}), 1);
    EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}), std::vector<int>({0, 0, 100, 10}));
    // An empty rectangle and one wholly to the right of the page both give 0.
    EXPECT_EQ(bv::ClipRectToPage16(info, out, {5, 5, 5, 10}), 0);
    EXPECT_EQ(bv::ClipRectToPage16(info, out, {120, 5, 130, 10}), 0);
    EXPECT_EQ(bv::IntersectRect16(out, {0, 0, 10, 10}, {5, 5, 20, 20}), 1);
    EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}), std::vector<int>({5, 5, 10, 10}));
    // The first rectangle ends before column 10 and the second begins there, so they share no
    // pixel.
    EXPECT_EQ(bv::IntersectRect16(out, {0, 0, 10, 10}, {10, 0, 20, 10}), 0) << "touching";
    // The second rectangle has no width, and a union with an empty rectangle reports 0.
    EXPECT_EQ(bv::UnionRect16(out, {0, 0, 10, 10}, {5, 5, 5, 20}), 0);
    // The union is the box around both, so it also covers the columns 10 to 30 that belong to
    // neither.
    EXPECT_EQ(bv::UnionRect16(out, {0, 0, 10, 10}, {30, 5, 40, 20}), 1);
    EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}), std::vector<int>({0, 0, 40, 20}));
    // Only the column ranges are compared: these two overlap in columns 5 to 10 although their
    // rows lie far apart.
    EXPECT_EQ(bv::RectsOverlapX16({0, 0, 10, 10}, {5, 50, 20, 60}), 1);
    EXPECT_EQ(bv::RectsOverlapX16({0, 0, 10, 10}, {11, 0, 20, 10}), 0);
    EXPECT_EQ(bv::RectsOverlapX16({0, 0, 10, 10}, {2, 0, 2, 10}), 0) << "empty";
    EXPECT_EQ(bv::IsRectEmpty16({3, 3, 3, 9}), 1);
    bv::ShortRect r{1, 2, 3, 4};
    EXPECT_EQ(bv::OffsetRect16(r, 10, -2), 1);
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({11, 0, 13, 2}));
    RunPage page(bvtest::BlankPage(100, 50));
    bv::ShortRect c{-3, 5, 120, 70};
    // Clipping needs the page size but no records, so the page is not encoded here. Sides already
    // on the page, such as the top at 5, stay as they are.
    page.rle.ClipRect16(c);
    EXPECT_EQ(std::vector<int>({c.left, c.top, c.right, c.bottom}), std::vector<int>({0, 5, 100, 50}));
    CRect ci(-3, -1, 500, 20);
    page.rle.ClipRectInt(ci);
    EXPECT_EQ(ci, CRect(0, 0, 100, 20));
}

} // namespace
