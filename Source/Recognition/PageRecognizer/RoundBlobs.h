// Small filled round shapes of the run-length page: the round-blob search
// of a rectangle (clef dots, staccato dots) and the growth of a dot blob
// from one black run. The augmentation-dot finders of the page recognizer
// (FindDotInRect, TestDotBlob, IsDotAt) are members of CPageRecognizer.
#pragma once

#include "Recognition/PageStructure/RleImage.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;

// Label of the dot net for a dot.
constexpr int kDotLabel = 15;
// Runs kept per row while a dot blob grows.
constexpr int kBlobRowRuns = 50;

// Searches rect (left, top, right, bottom; right and bottom exclusive) for
// one round blob of size nMinSize..nMaxSize. Non-zero (the blob's largest
// right boundary) when found, with out = (second-smallest left, top,
// second-largest right, bottom + 1); 0 when none. The row buffer takes the
// rectangle's row profile (its height in values), the pair buffer two
// values per row of a blob (2 (nMaxSize + 1) values); either may be null,
// then the search uses its own. With nRightMargin > 0 the blob must end
// more than that many columns left of the right edge.
int RoundBlobFind(const CPageRecognizer& rec, const ShortRect& rect, std::int16_t* pRowBuffer,
                  std::int16_t* pPairBuffer, int nMinSize, int nMaxSize, int nRightMargin, ShortRect& out);

// One half of a dot blob grown from the black run first..last of a row,
// upwards (nDirection -1) or downwards (+1), while its width and height
// stay at most nLimit and it stays inside the clip rectangle. closed tells
// whether a row without overlapping runs ended it. An empty rectangle when
// the start run alone is too wide or outside the clip.
RectXYWH GrowBlobRows(const CPageRecognizer& rec, int nFirst, int nLast, int nRow, int nDirection,
                      const RectXYWH& clip, int nLimit, bool& closed);

class CStaveParams;

namespace roundblob {
// Line spacing s, mean line thickness t and the smallest dot side c of the
// parameters' stave; false for a stave without lines.
bool DotMeasures(const CStaveParams& params, int& s, int& t, int& c);
} // namespace roundblob

} // namespace bv
