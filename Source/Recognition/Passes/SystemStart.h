// The analyses at the left end of a system's first stave, run by the symbol
// driver once the leading symbols and the measure columns are known. The
// leading area of a system reaches from the stave's left end to the right
// edge of its clef, key and time signature (the right edge of barline entry
// 1); strokes of those symbols that barline detection took for barlines
// would open an empty measure there.
#pragma once

#include <cstdint>

namespace bv {

class CPageRecognizer;
struct BarlineEntry;
struct StaveList;

// Room of the 16-bit lists the two analyses fill (work blocks of 2008
// bytes): length in elements including the 4 header elements, the index of
// the last insert, then rectangles of four values (left, top, right,
// bottom).
constexpr int kStartListElements = 1004;

// Appends the leading area of the system whose first stave is d, from
// column x on, to the list; false when the stave has no barline block or
// no leading area right of x.
bool AnalyseSystemStart(CPageRecognizer& rec, const StaveList& staves, int d, const BarlineEntry* pBlock, int x,
                        std::int16_t* pAreas);

// The barline items of staves d to d + n - 1 that would split a bar inside
// the last leading area of the list become strokes, never emitted; their
// rectangles (page columns, the staves' rows) are appended to pStrokes.
// Returns their number.
int AnalyseStartColumns(CPageRecognizer& rec, const StaveList& staves, int d, int n, const std::int16_t* pAreas,
                        std::int16_t* pStrokes);

} // namespace bv
