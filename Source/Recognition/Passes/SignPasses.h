// The small helpers the symbol driver's stave loops share with the ossia
// pass: the head factors of a stave, the closing barline entry of a stave
// without barlines, the stave list's neighbour walk and the barline block
// of a stave. The passes themselves are CPageRecognizer's (SignPasses.cpp).
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>

namespace bv {

class CLocStave;
struct BarlineEntry;

// Setting: suppress fingerings.
constexpr unsigned kSettingSuppressFingerings = 8391;

// Stores the median stem width (index n / 2 of the sorted widths) in the
// stave parameters and answers it; 0 and nothing stored without stems.
int MedianStemWidth(CLocStave& stave);
// A stroke candidate a stem covers to 500 per mille of the smaller area.
bool StrokeCoveredByStem(const RectXYWH& candidate, const RectXYWH& stem);
// The stem-middle net's label for the window (kStemMiddleLabel: a stem's
// middle); 0 without nets or for a window that leaves the page.
constexpr int kStemMiddleLabel = 191;
int StemMiddleLabel(CPageRecognizer& rec, const RectXYWH& window);

// The stave's two head factors (lo, hi), computed as one 16-bit value
// lo + 256 x hi so that a carry out of lo passes into hi.
std::uint16_t StaveHeadFactors(const StaveRecord& stave);
inline int HeadFactorLo(std::uint16_t v) { return v & 0xFF; }
inline int HeadFactorHi(std::uint16_t v) { return v >> 8; }

// A block without entries (header value 0 at most 1) gets a closing entry
// 2 small units wide at the stave's right end; the working count (header
// value 4) becomes the entry count. True when the entry was added.
bool SetClosingEntry(BarlineEntry* pBlock, const StaveRecord& stave, int nSmallUnit);

// The barline block of stave d: the count of staves without the ossia
// marker before it; -1 for an ossia stave.
int BarlineBlockOf(const StaveList& list, int d);

// Makes stave d current with its previous and next staves, passing over
// ossia staves and the hidden parts of split systems.
void SetCurrentStave(StaveList& list, int d);

// Whether the thin-stem flag is set for these counts.
bool ThinStemsWanted(int nStaves, int nThin, int nWide);

} // namespace bv
