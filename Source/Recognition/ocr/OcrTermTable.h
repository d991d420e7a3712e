// The table of music terms the interpreter of read words looks words up in.
#pragma once

#include "AfxString.h"

#include <cstddef>
#include <cstdint>

namespace bv {

// The four letters of a tag as one integer, the first in the high byte.
constexpr std::uint32_t TermKind(const char (&tag)[5])
{
    return (std::uint32_t(std::uint8_t(tag[0])) << 24) | (std::uint32_t(std::uint8_t(tag[1])) << 16) |
           (std::uint32_t(std::uint8_t(tag[2])) << 8) | std::uint32_t(std::uint8_t(tag[3]));
}

// One 208-byte record; integers little-endian.
struct OcrTermRecord
{
    char word[64];
    std::uint32_t kind;
    std::int32_t value;
    std::uint8_t exact;
    char display[131];
    std::int32_t reserved;
};
static_assert(sizeof(OcrTermRecord) == 208);
static_assert(offsetof(OcrTermRecord, kind) == 64 && offsetof(OcrTermRecord, value) == 68 &&
              offsetof(OcrTermRecord, exact) == 72 && offsetof(OcrTermRecord, display) == 73 &&
              offsetof(OcrTermRecord, reserved) == 204);

// 76 terms and the record with an empty word that ends them.
extern const OcrTermRecord OcrTermTable[77];
constexpr int kOcrTermCount = 76;

// Looks text up: first as given (blanks trimmed, the reject marks "~*@^$"
// removed, double blanks made single), then without ".", "-", "," and "_".
// Every out argument but the display text may be null.
bool FindTerm(const CString& strText, std::uint32_t* pKind, std::int32_t* pValue, CString& strDisplay,
              std::int32_t* pReserved);

} // namespace bv
