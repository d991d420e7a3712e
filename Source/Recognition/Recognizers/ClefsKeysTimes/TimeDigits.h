// The two numbers of a stacked numeric time signature, read from the
// run-length page with a rule tree over row and column profiles (no net).
// Digit rectangles are 16-bit (left, top, right, bottom), right and bottom
// exclusive; lineY is the staff line crossing the digit.
#pragma once

#include "Recognition/PageRecognizer/ShapeCounts.h"

#include <cstdint>
#include <string>

namespace bv {

// Loop codes of DigitHalfLoop.
constexpr int kLoopNone = 0xFFFF;
constexpr int kLoopOpenLeft = 0x300;
constexpr int kLoopOpenRight = 3;
constexpr int kLoopThinLeft = 0x200;
constexpr int kLoopThinRight = 2;

// Digit code 10 + d: a 1 followed by the digit d.
int ReadDigitOrPair(const CPageRecognizer& rec, ShortRect& digit, std::int16_t* pBuffer, int nLineY);
// 0 to 9 (0 also for not read). pPath (may be null) receives the name of
// the branch that decided ("two", "two-sides", "five", "one-four", "none").
int ClassifyDigit(const CPageRecognizer& rec, const ShortRect& digit, std::int16_t* pBuffer, int nLineY,
                  std::string* pPath = nullptr);
void TrimDigitColumns(const CPageRecognizer& rec, ShortRect& digit);
void TrimDigitRows(const CPageRecognizer& rec, ShortRect& digit);
int DigitHalfLoop(const CPageRecognizer& rec, const ShortRect& half, int nStartRow, bool bUpper);
int DigitLoopKind(const CPageRecognizer& rec, const ShortRect& digit, bool* pUncertain);
int DigitTestFourDiagonal(const CPageRecognizer& rec, const ShortRect& digit, int nLineY);

// Whether a number is accepted as a numerator or a denominator, and the
// denominator as reported (3, 6 and 9 become 8).
bool IsAcceptedNumerator(int n);
int NormalisedDenominator(int d);

} // namespace bv
