// Wavy vertical lines (the arpeggio sign): whether a tall rectangle of the
// page holds one, judged by the swing of its two edges.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/RleImage.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;

// Runs of -1 in v[0 .. n - 1] become the straight line between the valid
// values around them (integer steps); a run at the start rises from 0, one
// at the end falls towards 0.
void InterpolateProfileGaps(std::int16_t* v, int n);

// max - min of values[nStart .. nEnd - 1]; -(2^31 - 1) for an empty range.
int ProfileRange(const std::int16_t* pValues, int nStart, int nEnd);

// Whether the rectangle (right and bottom exclusive) holds a wavy vertical
// line; the rectangle is then the tightened one. The buffer holds
// nBufferRows counts; nPeriodLimit bounds the mean period of the edges.
bool IsWavyVerticalLine(const CPageRecognizer& rec, CRect& rect, std::int16_t* pBuffer, int nBufferRows,
                        int nPeriodLimit);
// The same for a 16-bit rectangle, with the period limit its height / 5
// and a buffer as large as it needs.
bool IsWavyGapLine(const CPageRecognizer& rec, const ShortRect& rect);

} // namespace bv
