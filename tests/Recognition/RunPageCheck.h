// Checks of a run-length page against the page it was encoded from.
#pragma once

#include "AsciiPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace bvtest {

// Record of line n found through the index as the layout says.
inline const std::int16_t* Record(const std::int16_t* runs, int n)
{
    std::int32_t at;
    std::memcpy(&at, runs + 2 * (n / 16), 4);
    const std::int16_t* r = runs + at;
    for (int k = 0; k < n % 16; ++k)
        r += std::uint16_t(r[0]);
    return r;
}

// Whether the records of a buffer give back the page: every line of the
// encoded length L, its header checked, its pairs increasing, its last
// word L and its black count the sum of its runs.
template <typename Ink>
::testing::AssertionResult DecodesTo(const std::int16_t* runs, int lines, int length, const Ink& ink)
{
    int previous = 0;
    for (int n = 0; n < lines; ++n) {
        const std::int16_t* r = Record(runs, n);
        const int words = std::uint16_t(r[0]);
        if (words < 10 || words % 2 || r[1] != previous || r[words - 1] != length)
            return ::testing::AssertionFailure() << "bad header of line " << n;
        for (int i = 3; i < 8; ++i)
            if (r[i] != 0)
                return ::testing::AssertionFailure() << "word " << i << " of line " << n;
        previous = words;
        int pos = 0, black = 0;
        for (int i = 8; i < words; i += 2) {
            if (r[i] < pos || r[i + 1] < r[i])
                return ::testing::AssertionFailure() << "pairs out of order in line " << n;
            for (; pos < r[i]; ++pos)
                if (ink(n, pos))
                    return ::testing::AssertionFailure() << "line " << n << " pos " << pos << " should be white";
            for (; pos < r[i + 1]; ++pos, ++black)
                if (!ink(n, pos))
                    return ::testing::AssertionFailure() << "line " << n << " pos " << pos << " should be black";
        }
        if (black != r[2])
            return ::testing::AssertionFailure() << "black count of line " << n;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult DecodesBack(const RunPage& page)
{
    const bv::DibImage* image = page.image.get();
    const int height = page.info.height, padded = page.info.bytesPerRow * 8;
    const int stride = bv::GetImageStride(image);
    const std::uint8_t* bits = image->bits;
    auto isInk = [bits, stride, height](int x, int y) {
        return (bits[std::size_t(height - 1 - y) * stride + (x >> 3)] & (0x80 >> (x & 7))) == 0;
    };
    auto rows = DecodesTo(page.rle.m_pRowRuns, height, padded, [&isInk](int y, int x) { return isInk(x, y); });
    if (!rows)
        return rows << " (rows)";
    auto columns = DecodesTo(page.rle.m_pColumnRuns, padded, height, isInk);
    if (!columns)
        return columns << " (columns)";
    return ::testing::AssertionSuccess();
}

} // namespace bvtest
