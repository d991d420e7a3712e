// The page pass of time signatures: stacked numbers read by the numbers
// net and the common- and cut-time symbols read by the semicircle net,
// collected per system into the time-signature manager, with the probes and
// the item comparison it uses.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>
#include <vector>

namespace bv {

class CLocStave;
class CPageRecognizer;
class CRecogPageResult;
struct StaveRecord;

using TimeSignItems = std::vector<CLocMgrTimeSign::TTimeSignData>;

// Every stave of the page scanned into one list, appended to the manager
// after the items of the stave starts, then the overlaps resolved. Systems
// are the page result's.
void RecognizeTimeSignatures(CPageRecognizer& rec, const CRecogPageResult& result);
void RecognizeStaveTimeSignature(CPageRecognizer& rec, const CRecogPageResult& result, int nStave,
                                 TimeSignItems& items);

// Ink of columns [x, x + 2) (wide: [x, x + 3)) across space p (half
// spaces from the top line): above the line-weight threshold, or above 500
// per mille for wide probes.
bool SpaceInkProbe(const CPageRecognizer& rec, const CLocStave& stave, int x, int p, bool bWide);
bool ColumnHasInkInSpaces(const CPageRecognizer& rec, const CLocStave& stave, int x);

// SpaceInkProbe's answers for the columns left..right - 1 of one stave,
// each worked out once: the scan's windows overlap, and nothing changes the
// page while it runs. Other columns and positions are probed each time.
class SpaceProbeMemo
{
public:
    SpaceProbeMemo(const CPageRecognizer& rec, const CLocStave& stave, int nLeft, int nRight);

    bool Inked(int x, int p, bool bWide);

private:
    static constexpr int kPositions = 2 * kMaxSampleLines;
    // Narrow and wide answers of every position, then the lines' flag.
    static constexpr std::size_t kSlots = 2 * kPositions + 1;
    static constexpr std::uint8_t kUnknown = 0;
    static constexpr std::uint8_t kClear = 1;
    static constexpr std::uint8_t kInked = 2;

    const CPageRecognizer& m_rec;
    const CLocStave& m_stave;
    int m_nLeft;
    int m_nColumns;
    std::vector<LinesAtX> m_lines;
    std::vector<std::uint8_t> m_answers;
};

// Per mille threshold of the narrow space probes for the stave's line weight.
int SpaceInkThreshold(int nLineWeight);

// The number the time-signature numbers net reads in the window box (a
// signature's upper or lower window); -1 for none.
int ClassifyTimeSignatureNumber(CPageRecognizer& rec, const CRect& box);
// The box of stacked numbers around column m; empty when none.
CRect FindTimeSignatureDigits(CPageRecognizer& rec, const CLocStave& stave, int m);
// Grows R up and down by the components of the page-wide finder, up to two
// spaces past it.
void ExtendTimeSignatureRect(CPageRecognizer& rec, int nSpacing, CRect& r);
// The extent of a semicircle symbol starting at column m; empty when none.
CRect FindSemicircleExtent(const CPageRecognizer& rec, const CLocStave& stave, int m);

// The semicircle net's answer for no symbol.
constexpr int kNoSemicircleLabel = 171;
// The semicircle net's label for symbol candidate c of the stave, read in
// the square over the stave around it: 125 common time, 126 cut time, 171
// none; 0 without a net or a box.
int ClassifySemicircleSymbol(CPageRecognizer& rec, const StaveRecord& stave, const CRect& c);

// One symbol per group of overlapping candidates.
void GroupSemicircleCandidates(std::vector<CRect>& candidates);

void AddRecognizedTimeSignature(const CPageRecognizer& rec, const CRecogPageResult& result, int nNumerator,
                                int nDenominator, const CRect& rect, int nStave, TimeSignItems& items);
// -1: a goes; 1: b goes (its new parts joining a when the values agree); 0
// both stay.
int CompareTimeSignatures(const CPageRecognizer& rec, const CRecogPageResult& result,
                          CLocMgrTimeSign::TTimeSignData& a, const CLocMgrTimeSign::TTimeSignData& b);
void ResolveOverlappingTimeSignatures(CPageRecognizer& rec, const CRecogPageResult& result);

} // namespace bv
