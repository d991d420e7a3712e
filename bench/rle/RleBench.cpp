// Run-length page timings: row and column encoding of a letter page at 300
// and 600 dpi (ms each), and CountBlackInLine and ColumnProfile calls per
// second on the 300 dpi page.
#include "ImageEditor/DibImage.h"
#include "Recognition/PageStructure/RleImage.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Clears one pixel to black, since the page starts as all one bits. The leftmost pixel is the top
// bit of its byte: x = 10 gives byte 1 and mask 0x80 >> 2 = 0x20. Points off the page are dropped,
// so the drawing loops need no clipping of their own.
void Ink(bv::DibImage* page, int x, int y)
{
    if (x >= 0 && y >= 0 && x < bv::GetImageWidth(page) && y < bv::GetImageHeight(page))
        bv::GetImageRow(page, y)[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
}

// A letter page of music-like ink: staves of five lines, barlines, and
// note heads with stems, at the resolution.
bv::DibImage* LetterPage(int dpi)
{
    // Multiplying before dividing keeps the 8.5 inch width exact in integers: 2550 x 3300 pixels
    // at 300 dpi, 5100 x 6600 at 600.
    const int width = dpi * 17 / 2, height = dpi * 11;
    bv::DibImage* page = bv::NewBilevelImage(height, width);
    // White is a one bit, so filling the whole stride also whitens the padding at the row ends.
    // This has to come before the first Ink call.
    std::memset(page->bits, 0xFF, std::size_t(bv::GetImageStride(page)) * height);
    // The fixed seed gives the same page on each run with the same standard library, so timings
    // can be compared.
    std::mt19937 random(3);
    const double s = dpi / 300.0;
    // At 300 dpi this gives a staff space of 22 and a line thickness of 2, at 600 dpi 44 and 4.
    // The minimum of 1 keeps lines visible at low resolutions.
    const int space = int(22 * s), line = std::max(1, int(2.4 * s)), left = int(200 * s), right = width - left;
    for (int top = int(300 * s); top + 4 * space < height - int(200 * s); top += int(290 * s)) {
        for (int k = 0; k < 5; ++k)
            for (int y = top + k * space; y < top + k * space + line; ++y)
                for (int x = left; x < right; ++x)
                    Ink(page, x, y);
        // Steps are 18 to 60 pixels at 300 dpi while a head is 29 wide, so neighbouring heads may
        // touch or overlap.
        for (int x = left + int(60 * s); x < right; x += std::uniform_int_distribution<int>(int(18 * s), int(60 * s))(random)) {
            // Counted in half spaces down from the top line: -4 is two spaces above the staff, 8
            // the bottom line, 12 two spaces below it.
            const int pos = std::uniform_int_distribution<int>(-4, 12)(random);
            const int cy = top + pos * space / 2, r = space / 2;
            // Fills an ellipse whose half width is 4/3 of its half height. With r = 11, dx runs to
            // 14, and 14 * 14 * 9 / 16 = 110 is still within 121.
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r - r / 3; dx <= r + r / 3; ++dx)
                    if (dx * dx * 9 / 16 + dy * dy <= r * r)
                        Ink(page, x + dx, cy + dy);
            // The stem rises three and a half spaces from the head's centre and grows leftwards
            // from the head's right edge, so it stays joined to the head.
            for (int y = cy - 7 * space / 2; y < cy; ++y)
                for (int dx = 0; dx < std::max(1, int(3 * s)); ++dx)
                    Ink(page, x + r + r / 3 - dx, y);
        }
        for (int x = left + int(500 * s); x < right; x += int(500 * s))
            for (int y = top; y < top + 4 * space + line; ++y)
                for (int dx = 0; dx < int(4 * s); ++dx)
                    Ink(page, x + dx, y);
    }
    // The caller owns the page and releases it with FreeDibImage.
    return page;
}

} // namespace

int main()
{
    std::printf("%-40s %12s\n", "measure", "value");
    // The encoder is built on the addresses of these variables, so they must outlive it. The page
    // geometry is filled in later, just before EncodePage.
    bv::RlePageInfo keep{};
    std::int16_t sixth = 50, unit = 4;
    bv::CRleImage rle(&keep, &sixth, &unit);
    for (int dpi : {300, 600}) {
        bv::DibImage* page = LetterPage(dpi);
        const bv::RlePageInfo info = bv::MakeRlePageInfo(bv::GetImageWidth(page), bv::GetImageHeight(page));
        // A 600 dpi page has four times the pixels, so fewer rounds do; the totals are divided by
        // this count when printed.
        const int rounds = dpi == 300 ? 20 : 8;
        double rowMs = 0, columnMs = 0;
        for (int r = 0; r < rounds; ++r) {
            for (bool rows : {true, false}) {
                std::uint32_t capacity = info.byteSize / 2;
                bv::HGLOBAL h = bv::GlobalAlloc(bv::GHND, capacity);
                auto* p = static_cast<std::int16_t*>(bv::GlobalBlock(h));
                // Only the encoding lies between the two clock readings; allocating and freeing
                // the buffer stay out of the figure.
                const auto a = Clock::now();
                const int used = rows ? bv::EncodeRowRuns(info, page->bits, h, p, capacity)
                                      : bv::EncodeColumnRuns(info, page->bits, h, p, capacity);
                const auto b = Clock::now();
                (rows ? rowMs : columnMs) += Ms(a, b);
                // Zero from the encoder is taken as failure; it is reported and the run goes on.
                if (!used)
                    std::printf("encoding failed\n");
                bv::GlobalFree(h);
            }
        }
        char label[64];
        std::snprintf(label, sizeof label, "row encoding, %d dpi letter page (ms)", dpi);
        std::printf("%-40s %12.2f\n", label, rowMs / rounds);
        std::snprintf(label, sizeof label, "column encoding, %d dpi letter page (ms)", dpi);
        std::printf("%-40s %12.2f\n", label, columnMs / rounds);
        if (dpi == 300) {
            keep = info;
            rle.EncodePage(page->bits);
            std::mt19937 random(5);
            // The queries are drawn before the clock starts, so random numbers cost nothing in the
            // timing. Each b is at least a + 1 and at most the page width, so no range is empty.
            std::vector<int> ys(4096), a(4096), b(4096);
            for (std::size_t i = 0; i < ys.size(); ++i) {
                ys[i] = std::uniform_int_distribution<int>(0, info.height - 1)(random);
                a[i] = std::uniform_int_distribution<int>(0, info.width - 1)(random);
                b[i] = std::min<int>(info.width, a[i] + std::uniform_int_distribution<int>(1, 400)(random));
            }
            const int calls = 4000000;
            long sum = 0;
            auto t0 = Clock::now();
            for (int i = 0; i < calls; ++i) {
                // The mask works as a modulo because the table holds 4096 entries, a power of two;
                // change both together.
                const std::size_t k = std::size_t(i) & 4095;
                sum += bv::CRleImage::CountBlackInLine(a[k], b[k], rle.RowRuns(ys[k]));
            }
            auto t1 = Clock::now();
            std::printf("%-40s %12.0f\n", "CountBlackInLine calls per second", calls / (Ms(t0, t1) / 1000.0));
            const int profiles = 200000;
            std::int16_t counts[64], mn, mx, mean;
            t0 = Clock::now();
            for (int i = 0; i < profiles; ++i) {
                const std::size_t k = std::size_t(i) & 4095;
                // Keeps the 16 x 88 rectangle on the page: its right edge is at most the width,
                // its bottom at most the height less 2.
                const int x = std::min<int>(a[k], info.width - 16), y = std::min<int>(ys[k], info.height - 90);
                const bv::ShortRect rect{std::int16_t(x), std::int16_t(y), std::int16_t(x + 16), std::int16_t(y + 88)};
                sum += rle.ColumnProfile(rect, &mn, &mx, &mean, counts, rle.m_pColumnRuns, nullptr);
            }
            t1 = Clock::now();
            std::printf("%-40s %12.0f\n", "ColumnProfile (16 x 88) calls per second", profiles / (Ms(t0, t1) / 1000.0));
            // Using the sum gives the timed calls a visible result, so the optimiser cannot drop
            // them as dead code.
            if (sum == 42)
                std::printf(" \n");
        }
        bv::FreeDibImage(page);
    }
    return 0;
}
