// The working page eraser: the staff-line zones, erasing around them
// however the chunks fall, byte masks at the span ends, sloped bands,
// repainting and re-encoding, and the page copies it swaps and restores.
#include "AsciiPage.h"

#include "Kit.h"

#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bv::CRect;
using bv::PageEraser;

// A page of random ink (about half), padding random too.
bvtest::DibPtr NoisePage(int width, int height, std::uint32_t seed)
{
    // The seed fixes the sequence, so two calls with the same arguments give identical pages; the
    // tests use the second as an untouched reference. Whole stride bytes are filled, so a stray
    // write into the padding shows.
    bvtest::DibPtr page = bvtest::BlankPage(width, height);
    std::mt19937 random(seed);
    const int stride = bv::GetImageStride(page.get());
    for (int i = 0; i < stride * height; ++i)
        page->bits[i] = std::uint8_t(random());
    return page;
}

std::vector<std::uint8_t> BitsOf(const bv::DibImage* page)
{
    return std::vector<std::uint8_t>(page->bits, page->bits + std::size_t(bv::GetImageStride(page)) *
                                                                   bv::GetImageHeight(page));
}

// One stave of five horizontal lines between two samples, or a sloped one.
bv::StaveList OneStave(int left, int right, int top, int spacing, int black, int drop = 0)
{
    // The drop is added at the right sample only: top 50, spacing 12 and drop 16 put the lines at
    // rows 50 to 98 on the left and 66 to 114 on the right.
    bv::StaveList list{};
    list.count = 1;
    bv::StaveRecord& r = list.records[0];
    r.w[bv::kSwSpacing] = spacing;
    r.w[bv::kSwColumnBlack] = black;
    r.w[bv::kSwLeft] = left;
    r.w[bv::kSwRight] = right;
    r.w[bv::kSwSampleCount] = 2;
    for (int k = 0; k < 2; ++k) {
        // A sample holds its column, the number of lines, then one row per line from index 2.
        std::int32_t* s = r.Sample(k);
        s[0] = k ? right : left;
        s[1] = 5;
        for (int i = 0; i < 5; ++i)
            s[2 + i] = top + i * spacing + k * drop;
    }
    return list;
}

// Keeps a page, its request, a run image and an eraser together. The order of the members matters:
// info, sixth and unit must exist before rle takes their addresses, and rle before the eraser
// does. The request only points at the header, which page owns.
struct ErasedPage
{
    bvtest::DibPtr page;
    bv::RecogPageRequest request;
    bv::RlePageInfo info;
    std::int16_t sixth = 50, unit = 4;
    bv::CRleImage rle{&info, &sixth, &unit};
    PageEraser eraser{&rle};

    explicit ErasedPage(bvtest::DibPtr p) : page(std::move(p))
    {
        request.ocrImages.bilevel = page->header;
        info = bv::MakeRlePageInfo(bv::GetImageWidth(page.get()), bv::GetImageHeight(page.get()));
    }
    // Zones are half-open in x but include their bottom row. With zone 0 at columns 20 to 60 and
    // rows 48 to 54, (59, 54) is inside, while column 60 belongs to the next zone.
    bool InZone(int x, int y) const
    {
        for (int i = 0; i < eraser.ZoneCount(); ++i) {
            const bv::EraserZone& z = eraser.Zone(i);
            if (z.left <= x && x < z.right && z.top <= y && y <= z.bottom)
                return true;
        }
        return false;
    }
};

TEST(PageEraser, ZonesFollowTheSampledLinesWidenedByATenthOfTheLineWeight)
{
    ErasedPage p(bvtest::BlankPage(400, 200));
    const bv::StaveList staves = OneStave(20, 340, 50, 12, 25, 16);
    ASSERT_TRUE(p.eraser.Bind(p.request, staves, 3));
    EXPECT_TRUE(p.eraser.IsBound());
    ASSERT_EQ(5 * 8, p.eraser.ZoneCount());
    // Line 0 from (20, 50) to (340, 66): eighths of 40 columns, 2 rows each.
    for (int n = 0; n < 8; ++n) {
        // The zones of a line are consecutive, left to right. The margin is 25 / 10 = 2 rows,
        // truncated. In zone 3, columns 140 to 180, the line falls from row 56 to 58, so the zone
        // covers rows 54 to 60.
        const bv::EraserZone& z = p.eraser.Zone(n);
        EXPECT_EQ(20 + 40 * n, z.left);
        EXPECT_EQ(60 + 40 * n, z.right);
        EXPECT_EQ(50 + 2 * n - 2, z.top);
        EXPECT_EQ(52 + 2 * n + 2, z.bottom);
    }
    EXPECT_EQ(38, p.eraser.Step());
    p.eraser.Unbind();
    EXPECT_FALSE(p.eraser.IsBound());
    EXPECT_EQ(0, p.eraser.ZoneCount());

    // Samples two columns apart give step 1; no page, no binding.
    const bv::StaveList narrow = OneStave(20, 22, 50, 12, 25);
    ASSERT_TRUE(p.eraser.Bind(p.request, narrow, 0));
    EXPECT_EQ(1, p.eraser.Step());
    bv::RecogPageRequest empty;
    // The eraser is still bound to the narrow stave here; a refused Bind drops that binding
    // instead of keeping it.
    EXPECT_FALSE(p.eraser.Bind(empty, staves, 3));
    EXPECT_FALSE(p.eraser.IsBound());

    // A header whose image size cannot hold its rows is refused, and an
    // unbound eraser touches nothing.
    ErasedPage q(bvtest::AsciiPage(std::vector<std::string>(8, std::string(40, '#'))));
    // Forty one-bit pixels take 5 bytes, padded to a multiple of four: 8 bytes a row, 64 for eight
    // rows. One byte less is refused, exactly 64 is accepted.
    q.page->header->biSizeImage = 8 * 8 - 1;
    EXPECT_FALSE(q.eraser.Bind(q.request, staves, 3));
    q.page->header->biSizeImage = 8 * 8;
    ASSERT_TRUE(q.eraser.Bind(q.request, staves, 3));
    q.eraser.Unbind();
    // With erase-all on, no zone can be what saves the ink at (5, 5); only the missing binding
    // can.
    q.eraser.SetEraseAll(true);
    q.eraser.EraseRect(CRect(0, 0, 40, 8));
    q.eraser.RepaintZones();
    EXPECT_EQ(nullptr, q.eraser.Snapshot());
    EXPECT_TRUE(bvtest::IsInk(q.page.get(), 5, 5));
}

TEST(PageEraser, ErasingSparesTheZonesHoweverTheChunksFall)
{
    // The cases are the whole page, edges inside a byte (33 and 87), a single column, two rows
    // just above the sloping first line, and bounds beyond the page.
    const CRect rects[] = {{0, 0, 400, 200}, {33, 40, 87, 70}, {61, 55, 62, 100}, {100, 49, 300, 51},
                           {-20, -5, 17, 300}, {299, 0, 450, 120}};
    for (const CRect& rect : rects) {
        ErasedPage p(NoisePage(400, 200, 7));
        const bvtest::DibPtr original = NoisePage(400, 200, 7);
        ASSERT_TRUE(p.eraser.Bind(p.request, OneStave(20, 340, 50, 12, 25, 16), 3));
        p.eraser.EraseRect(rect);
        int cleared = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x) {
                const bool inside = rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
                // Only pixels inside the rectangle and outside the zones turn to paper. The others
                // must equal the reference, so added ink is caught too.
                const bool expected = inside && !p.InZone(x, y) ? false : bvtest::IsInk(original.get(), x, y);
                ASSERT_EQ(expected, bvtest::IsInk(p.page.get(), x, y))
                    << x << "," << y << " in " << rect.left << "," << rect.top;
                cleared += inside && !p.InZone(x, y);
            }
        // Keeps a case from passing without erasing: the two-row rectangle, for instance, lies
        // above the zones and must clear 200 x 2 = 400 pixels.
        EXPECT_GT(cleared, 0);
        // The padding beyond the page width is never touched.
        const int stride = bv::GetImageStride(p.page.get());
        for (int y = 0; y < 200; ++y)
            EXPECT_EQ(bv::GetImageRow(original.get(), y)[stride - 1], bv::GetImageRow(p.page.get(), y)[stride - 1]);
    }
}

TEST(PageEraser, SpanEndsOnlyTouchTheirOwnPixels)
{
    ErasedPage p(bvtest::AsciiPage(std::vector<std::string>(4, std::string(64, '#'))));
    ASSERT_TRUE(p.eraser.Bind(p.request, bv::StaveList{}, 3));
    // The pixel at from is erased, the one at to is not. The spans include a whole byte, both ends
    // within one byte, a single pixel, none at all, and ends clipped at the left and right edge.
    struct Span
    {
        int from, to;
    } spans[] = {{3, 16}, {8, 16}, {2, 5}, {0, 64}, {17, 18}, {40, 40}, {-4, 3}, {60, 90}};
    for (const Span& s : spans) {
        ErasedPage q(bvtest::AsciiPage(std::vector<std::string>(4, std::string(64, '#'))));
        ASSERT_TRUE(q.eraser.Bind(q.request, bv::StaveList{}, 3));
        q.eraser.EraseRowSpan(1, s.from, s.to);
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(!(x >= s.from && x < s.to), bvtest::IsInk(q.page.get(), x, 1))
                << s.from << "-" << s.to << " " << x;
            EXPECT_TRUE(bvtest::IsInk(q.page.get(), x, 0));
            EXPECT_TRUE(bvtest::IsInk(q.page.get(), x, 2));
        }
    }
    // A span ending on a byte boundary leaves that byte alone.
    ErasedPage q(bvtest::AsciiPage(std::vector<std::string>(4, std::string(64, '#'))));
    ASSERT_TRUE(q.eraser.Bind(q.request, bv::StaveList{}, 3));
    q.eraser.EraseRowSpan(2, 3, 16);
    EXPECT_EQ(0x00, bv::GetImageRow(q.page.get(), 2)[2]);
    // Paper is a set bit and the leftmost pixel is the highest one. Pixels 0 to 2 keep their 0
    // bits and 3 to 7 become 1, which gives 0001 1111.
    EXPECT_EQ(0x1F, bv::GetImageRow(q.page.get(), 2)[0]);
    EXPECT_EQ(0xFF, bv::GetImageRow(q.page.get(), 2)[1]);
    // Rows outside the page and empty rectangles do nothing.
    const std::vector<std::uint8_t> before = BitsOf(q.page.get());
    q.eraser.EraseRowSpan(-1, 0, 64);
    q.eraser.EraseRowSpan(4, 0, 64);
    q.eraser.EraseRect(CRect(10, 0, 10, 4));
    q.eraser.EraseRect(CRect(10, 3, 20, 1));
    EXPECT_EQ(before, BitsOf(q.page.get()));
}

TEST(PageEraser, BandsAreTheirQuadrilaterals)
{
    const std::vector<std::string> ink(60, std::string(80, '#'));
    {
        ErasedPage p(bvtest::AsciiPage(ink));
        ASSERT_TRUE(p.eraser.Bind(p.request, bv::StaveList{}, 3));
        // The arguments are the left column with its top and bottom row, then the same for the
        // right side. The right column and the bottom rows are excluded, so this clears 40 x 10
        // pixels.
        p.eraser.EraseBand(10, 20, 30, 50, 20, 30);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(!(x >= 10 && x < 50 && y >= 20 && y < 30), bvtest::IsInk(p.page.get(), x, y))
                    << x << "," << y;
    }
    // Sloped both ways: everything erased lies within the band's columns
    // and between its edges (one pixel of rounding), and the band's middle
    // line is erased.
    struct Band
    {
        int xL, topL, bottomL, xR, topR, bottomR;
    } bands[] = {{10, 10, 18, 70, 40, 48}, {10, 40, 48, 70, 10, 18}, {5, 20, 26, 75, 22, 35}};
    for (const Band& b : bands) {
        ErasedPage p(bvtest::AsciiPage(ink));
        ASSERT_TRUE(p.eraser.Bind(p.request, bv::StaveList{}, 3));
        p.eraser.EraseBand(b.xL, b.topL, b.bottomL, b.xR, b.topR, b.bottomR);
        const double w = b.xR - b.xL;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                // Both edges are interpolated linearly. In the first band, column 40 gives t = 30
                // / 60 = 0.5, a top of 25, a bottom of 33 and a middle of 29.
                const double t = (x - b.xL) / w;
                const double top = b.topL + t * (b.topR - b.topL), bottom = b.bottomL + t * (b.bottomR - b.bottomL);
                if (!bvtest::IsInk(p.page.get(), x, y)) {
                    ASSERT_TRUE(x >= b.xL && x < b.xR) << x << "," << y;
                    ASSERT_TRUE(y >= top - 1.5 && y < bottom + 1.5) << x << "," << y;
                }
                // A reach of 0.6 to either side spans more than one row, so each column has a row
                // to check even when the middle falls between two. The band's first and last
                // column are left out.
                if (x >= b.xL + 1 && x < b.xR - 1 && std::abs(y - (top + bottom) / 2) < 0.6) {
                    ASSERT_FALSE(bvtest::IsInk(p.page.get(), x, y)) << x << "," << y;
                }
            }
    }
}

TEST(PageEraser, CopiesSwapAndRestore)
{
    ErasedPage p(NoisePage(100, 40, 3));
    ASSERT_TRUE(p.eraser.Bind(p.request, bv::StaveList{}, 3));
    const std::vector<std::uint8_t> original = BitsOf(p.page.get());
    bv::BITMAPINFOHEADER* copy = p.eraser.Snapshot();
    ASSERT_NE(nullptr, copy);
    // The copy is one block laid out like the page: header, two colour entries of 4 bytes, then
    // the rows with their padding.
    EXPECT_EQ(0, std::memcmp(copy, p.page->header, p.page->header->biSize + 8 + original.size()));

    p.eraser.SetEraseAll(true);
    p.eraser.EraseRect(CRect(0, 0, 100, 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_FALSE(bvtest::IsInk(p.page.get(), x, y));

    // Restored pixels come back; their neighbours in the same bytes stay paper.
    p.eraser.RestoreRect(CRect(13, 5, 27, 9), copy);
    const bvtest::DibPtr reference = NoisePage(100, 40, 3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 13 && x < 27 && y >= 5 && y < 9;
            ASSERT_EQ(inside && bvtest::IsInk(reference.get(), x, y), bvtest::IsInk(p.page.get(), x, y))
                << x << "," << y;
        }

    bv::BITMAPINFOHEADER* const working = p.page->header;
    std::uint8_t* const workingBits = p.eraser.Bits();
    // SwapImage returns the header it replaces, and both the request and the eraser's bits move to
    // the new one. Swapping the returned header back in undoes both.
    bv::BITMAPINFOHEADER* old = p.eraser.SwapImage(copy);
    EXPECT_EQ(working, old);
    EXPECT_EQ(copy, p.request.ocrImages.bilevel);
    EXPECT_NE(workingBits, p.eraser.Bits());
    EXPECT_EQ(copy, p.eraser.SwapImage(old));
    EXPECT_EQ(working, p.request.ocrImages.bilevel);
    EXPECT_EQ(workingBits, p.eraser.Bits());

    // A page of another size is refused.
    bvtest::DibPtr other = bvtest::BlankPage(101, 40);
    // Rows of 100 and of 101 pixels both take 16 bytes, so the image sizes in bytes are equal and
    // only the width tells the pages apart.
    EXPECT_EQ(nullptr, p.eraser.SwapImage(other->header));
    EXPECT_EQ(working, p.request.ocrImages.bilevel);
    p.eraser.RestoreRect(CRect(0, 0, 100, 40), other->header);
    EXPECT_FALSE(bvtest::IsInk(p.page.get(), 0, 0));
    // The copy is the test's to release, and only once the working page is back in the request.
    PageEraser::FreeCopy(copy);
}

omrkit::Variant EraserVariant()
{
    omrkit::Variant v;
    v.name = "test";
    v.dpi = 300;
    return v;
}

TEST(PageEraser, KitPageErasedRepaintedAndEncodedAgain)
{
    bvtest::ScopedGuiApp app;
    omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "piano"), EraserVariant());
    bv::DibImage* page = drawn.bilevel.get();
    const int width = bv::GetImageWidth(page), height = bv::GetImageHeight(page);
    bv::CPageRecognizer rec;
    rec.SetPage(width, height, 300);
    // The size has to be set first, since the raw bits carry no width or height.
    ASSERT_EQ(1, bv::FindStaves(rec, page->bits));
    ASSERT_GT(rec.Staves()->count, 1);
    const bv::StaveList staves = *rec.Staves();

    bv::RecogPageRequest request;
    request.ocrImages.bilevel = page->header;
    // The eraser works on the recogniser's own run image, so RebuildRuns below replaces the runs
    // in rec.m_runPage.
    PageEraser eraser(&rec.m_runPage);
    ASSERT_TRUE(eraser.Bind(request, staves, 3));
    ASSERT_GT(eraser.ZoneCount(), 0);
    const std::vector<std::uint8_t> before = BitsOf(page);

    // Erase-all off: a rectangle across the first stave keeps the zone
    // pixels of its lines and clears the rest.
    const bv::StaveRecord& first = staves.records[0];
    const int x0 = (first.w[bv::kSwLeft] + first.w[bv::kSwRight]) / 2;
    // Indexes 2 and 6 are the first and fifth line of the sample. The 20 rows added on either side
    // give the eraser something to clear beyond the lines.
    const int y0 = first.Sample(0)[2] - 20, y1 = first.Sample(0)[6] + 20;
    eraser.EraseRect(CRect(x0, y0, x0 + 300, y1));
    auto inZone = [&eraser](int x, int y) {
        for (int i = 0; i < eraser.ZoneCount(); ++i) {
            const bv::EraserZone& z = eraser.Zone(i);
            if (z.left <= x && x < z.right && z.top <= y && y <= z.bottom)
                return true;
        }
        return false;
    };
    const int stride = bv::GetImageStride(page);
    int kept = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x0 + 300; ++x) {
            // Rows are stored bottom-up, so page row 0 is the last one in the buffer. Bits count
            // from the high end, and a clear bit is ink.
            const std::size_t byte = std::size_t(height - 1 - y) * std::size_t(stride) + std::size_t(x >> 3);
            const bool wasInk = (before[byte] & (0x80 >> (x & 7))) == 0;
            const bool zone = inZone(x, y);
            ASSERT_EQ(zone && wasInk, bvtest::IsInk(page, x, y)) << x << "," << y;
            kept += zone && wasInk;
        }
    // Five unbroken lines one pixel thick would keep 1500 pixels; half of that, 750, leaves room
    // for gaps.
    EXPECT_GT(kept, 5 * 300 / 2); // the five lines stay

    // Erase-all: the page goes blank, the repainted zones redraw the lines,
    // and the rebuilt runs are those of a fresh encoding.
    eraser.SetEraseAll(true);
    eraser.EraseRect(CRect(0, 0, width, height));
    // Repainting fills each zone completely, not just where the line had ink, so afterwards ink
    // and zones coincide.
    eraser.RepaintZones();
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3)
            ASSERT_EQ(inZone(x, y), bvtest::IsInk(page, x, y)) << x << "," << y;
    ASSERT_EQ(1, eraser.RebuildRuns());
    bv::RlePageInfo info = bv::MakeRlePageInfo(width, height);
    std::int16_t sixth = 50, unit = 4;
    // A separate encoder reads the same bits from scratch, so runs left over from the erased
    // symbols would show as a difference.
    bv::CRleImage fresh(&info, &sixth, &unit);
    ASSERT_EQ(1, fresh.EncodePage(page->bits));
    // The lengths must agree before the contents are compared, or memcmp could read past the
    // shorter buffer.
    ASSERT_EQ(fresh.m_nRowWords, rec.m_runPage.m_nRowWords);
    ASSERT_EQ(fresh.m_nColumnWords, rec.m_runPage.m_nColumnWords);
    EXPECT_EQ(0, std::memcmp(fresh.m_pRowRuns, rec.m_runPage.m_pRowRuns,
                             sizeof(std::int16_t) * std::size_t(fresh.m_nRowWords)));
    EXPECT_EQ(0, std::memcmp(fresh.m_pColumnRuns, rec.m_runPage.m_pColumnRuns,
                             sizeof(std::int16_t) * std::size_t(fresh.m_nColumnWords)));
    rec.FreePageBuffers();
}

} // namespace
