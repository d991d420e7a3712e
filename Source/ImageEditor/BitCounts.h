// Byte tables of bilevel rows: set bits counted without a call (the target
// has no popcount instruction, and std::popcount then calls the runtime),
// and bits in reverse order.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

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

} // namespace bv
