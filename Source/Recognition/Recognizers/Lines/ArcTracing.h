// Slurs and ties traced from a long horizontal run of the line-symbol band
// scan (a seed): the row followers down (or up) both sides of the curve,
// the ends attached to the notes the arc joins, the shape tests, the
// duplicate and merge tests against the arcs already found, the hand-over
// of flat lines to the long-pedal tracer, and the clean-up after all
// staves.
#pragma once

#include "AfxGeometry.h"

namespace bv {

class CArcheInfo;
class CLocLineSymbols;

// An arc from the seed (left, row, right exclusive, row) with the pass's
// direction: true when the seed was used (an arc added, merged into a
// known one or handed over as a pedal line).
bool TraceArcFromSeed(CLocLineSymbols& loc, const CRect& seed, bool bDownward);

// The arc-identity test against the known ties and slurs: true when the
// arc is one of them (a known arc may take the new one's data).
bool IsKnownArc(CLocLineSymbols& loc, CArcheInfo& arc);
// The identity test, then the merge of an arc with an open end into a
// known arc it continues: true when it was merged or known.
bool MergesWithKnownArc(CLocLineSymbols& loc, CArcheInfo& arc);

// After all staves: below-arcs above the first stave and the pairs of
// opposite arcs sharing an end are removed (hairpins stay).
void CleanUpArcs(CLocLineSymbols& loc);

// The pedal-line hand-over of a flat line of stave nStave to the
// long-pedal tracer: true when the rectangle meets a long-pedal item or the
// tracer takes it (the item list then holds the traced line).
bool HandOverPedalLine(CLocLineSymbols& loc, const CRect& rect, int nStave);

} // namespace bv
