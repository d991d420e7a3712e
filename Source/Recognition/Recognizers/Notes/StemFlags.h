// Flags of an unbeamed stem: located by tracing the ink right of the stem
// (or as a block of short runs there) and counted by the flag net, or, for
// hymnal fonts, counted as short dark bands beside the stem.
//
// bFlagsAtTop is 1 when the flags hang from the stem's top end (a stem
// going up), 0 when they rise from its bottom end. Stem rectangles have
// exclusive right and bottom edges.
#pragma once

#include "AfxGeometry.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
class CStaveParams;

// The number of flags (0 to 5); flagRect receives the flags' rectangle.
// Only the net's labels 202-206 count (1 to 5 flags); any other label, the
// 0 of a net not loaded included, means none.
int CountStemFlags(CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                   const CStaveParams& params);
// The number of flags drawn as short bands beside the stem; flagRect grows
// over the bands found.
int CountStemFlagBands(const CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                       const CStaveParams& params);
// The flags traced from the bumps of the stem's extent profile (one value
// per stem row, top first); flagRect becomes their union.
int TraceStemFlags(const CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                   const CStaveParams& params, const std::int16_t* pProfile);
// One flag followed from its peak row; flagBox holds the stem's rectangle
// on entry and the flag's extent on a true answer.
bool TraceOneFlag(const CPageRecognizer& rec, CRect& flagBox, int nPeakRow, int nPeakWidth, int nStemWidth,
                  const CStaveParams& params, int bFlagsAtTop);
// Drops noise from an edge profile: values above the limit, (with
// bDropJumps) values jumping by more than 5 from the one before, lone
// values beside a gap; the gaps are then interpolated.
void CleanEdgeProfile(std::int16_t* pProfile, int n, int nLimit, bool bDropJumps);

} // namespace bv
