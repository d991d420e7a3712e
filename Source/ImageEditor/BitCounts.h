// Byte tables of bilevel rows: set bits counted without a call (the target
// has no popcount instruction, and std::popcount then calls the runtime),
// and bits in reverse order.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bv {

inline constexpr std::array<std::uint8_t, 256> kSetBitsOfByte = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(std::popcount(v));
    return table;
}();

// Bit b of the byte at bit 7 - b: a first pixel in the lowest bit becomes
// a bilevel byte's first pixel.
inline constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            if (v & (1u << b))
                table[v] = static_cast<std::uint8_t>(table[v] | (0x80u >> b));
    return table;
}();

// By halves, nibbles and bytes summed in the word.
constexpr int SetBitsOfWord(std::uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((word * 0x0101010101010101ull) >> 56);
}

// Set bits among the first nBits of a bilevel row, most significant bit
// first; eight bytes a count.
inline std::int64_t SetBitsOfRow(const std::uint8_t* pRow, std::size_t nBits)
{
    const std::size_t nWhole = nBits >> 3;
    std::int64_t set = 0;
    std::size_t i = 0;
    for (; i + 8 <= nWhole; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, pRow + i, sizeof word);
        set += SetBitsOfWord(word);
    }
    for (; i < nWhole; ++i)
        set += kSetBitsOfByte[pRow[i]];
    if (const unsigned nRest = unsigned(nBits & 7))
        set += kSetBitsOfByte[pRow[nWhole] & (0xFFu << (8 - nRest)) & 0xFFu];
    return set;
}

} // namespace bv
