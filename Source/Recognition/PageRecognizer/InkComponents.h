// Ink components of the run-length page: the ink pixel nearest to a
// rectangle's centre, and the bounding box of the connected ink at a pixel.
#pragma once

#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"
#include "Recognition/PageStructure/RleImage.h"

namespace bv {

// Whether (x, y) is ink; false outside the page.
bool IsInkAt(const CRleImage& image, int x, int y);
// The ink pixel nearest to the rectangle's centre, searched ring by ring of
// a square spiral inside the rectangle (and the page); (-1, -1) when none.
CPoint FindInkSeed(const CRleImage& image, const RectXYWH& rect);
// The bounding box of the 8-connected ink at the seed, grown no further
// than nLimit in width and in height; empty for a seed that is not ink.
RectXYWH InkComponentBox(const CRleImage& image, CPoint seed, int nLimit);

} // namespace bv
