// The row tests of the ossia search: the line rows of a region's row
// profile and the regularity of their gaps.
#pragma once

#include <cstdint>

namespace bv {

// Rows whose count reaches b, each more than s / 4 below the last one
// taken, at most five; answers how many were taken.
int OssiaLineRows(const std::int16_t* pCounts, int nRows, int b, int s, int* pRows);
// Each of the four gaps of five rows differs from the one before it by at
// most a fifth of that gap.
bool OssiaGapsRegular(const int* pRows);

} // namespace bv
