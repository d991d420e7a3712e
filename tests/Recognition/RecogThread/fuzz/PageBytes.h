// The page of the recognition fuzz entry as bytes: width and height less
// 64 (two bytes each, little-endian; taken modulo 1137, so from 64 to 1200
// pixels), the resolution less 100 in halves (one byte: 100 to 610 dpi),
// then the rows from the top, each of (width + 7) / 8 bytes, the leftmost
// pixel in the highest bit, a set bit ink. Rows the bytes do not reach are
// paper.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagebytes {

constexpr int kMinSide = 64;
constexpr int kMaxSide = 1200;
constexpr std::size_t kHeaderBytes = 5;

inline int Side(const std::uint8_t* p)
{
    return kMinSide + (p[0] | p[1] << 8) % (kMaxSide - kMinSide + 1);
}

inline int Dpi(std::uint8_t b)
{
    return 100 + 2 * b;
}

} // namespace pagebytes
