// Hairpins (crescendo and diminuendo wedges): two straight thin lines
// meeting at a point, found from a seed of the line-symbol band scan by
// tracking the line the seed lies on to the point, finding the second line
// there and testing the wedge's size, its place beside the staves, its two
// lengths and its open interior. Kept in the locator's arc array with the
// codes 16504 (point on the left) and 16505 (point on the right).
#pragma once

#include "AfxGeometry.h"

namespace bv {

class CLocLineSymbols;

// A hairpin with its point on the left (right) from the seed (left, row,
// right exclusive, row + 1) of the current stave: true when one was added.
bool HairpinPointLeft(CLocLineSymbols& loc, const CRect& seed);
bool HairpinPointRight(CLocLineSymbols& loc, const CRect& seed);

// The line tracker: from the black run through start, row by row
// downwards, tracking run starts (side -1, the line running left) or run
// ends (side +1); true when it ended below its start row, with the last
// tracked point.
bool TrackHairpinLine(const CLocLineSymbols& loc, CPoint start, int nSide, CPoint& end);

// The stave a hairpin rectangle belongs to beside the current stave, -1
// when it comes within a tenth of a line spacing of a stave.
int HairpinStave(const CLocLineSymbols& loc, const CRect& rect);

} // namespace bv
