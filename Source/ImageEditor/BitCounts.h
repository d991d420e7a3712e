// Set bits counted without a call: the target has no popcount instruction,
// and std::popcount then calls the runtime.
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

// By halves, nibbles and bytes summed in the word.
constexpr int SetBitsOfWord(std::uint64_t word)
{
    word -= (word >> 1) & 0x5555555555555555ull;
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((word * 0x0101010101010101ull) >> 56);
}

} // namespace bv
