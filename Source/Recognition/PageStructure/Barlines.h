// Barline detection per stave: candidates from the stave band's column
// profile, the barline and stem tests, double barlines and repeat dots,
// and the braces and brackets at the left of the staves. Results go into
// the page's barline table (one block of 150 entries per stave, entry 0
// its header) and the stave records' link words.
#pragma once

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <cstdint>
#include <string>

namespace bv {

// BarlineEntry values.
enum BarlineValue : int
{
    kBvLeft = 0,
    kBvTop = 1,
    kBvRight = 2, // left + width
    kBvBottom = 3,
    kBvKind = 4,
};
// Header values (entry 0 of a block).
enum BarlineHeader : int
{
    kBhEnd = 0, // entry count + 1
    kBhOpenAbove = 1,
    kBhOpenBelow = 2,
    kBhFollowAbove = 3,
    kBhFollowBelow = 4,
};
// Kind bits.
enum BarlineKindBit : int
{
    kBarShort = 1,
    kBarThin = 2,
    kBarThick = 4,
    kBarOpening = 8,
    kBarRepeatDots = 16,
    kBarWide = 32,
    kBarDarkSides = 64 | 128,
};

// The block of stave k.
inline BarlineEntry* BarlineBlock(BarlineEntry* pTable, int k) { return pTable + k * kBarlineEntriesPerStave; }

// Fills the barline table and the stave fields of every stave: 1, or 0
// when the column-count buffer cannot be had.
int GetBarlines(CPageRecognizer& rec);

// Candidate k of the current stave tested into entry e (margin a); the
// kind (0: not a barline).
int CheckBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry, bool bAboveExempt,
                 bool bBelowExempt);
int CheckSingleStaveBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry);

// The line in a window of counts (height W = window bottom - top).
int MeasureBarline(const CPageRecognizer& rec, const ShortRect& window, int t, int nMax, int nMean, int* pX, int* pWidth,
                   const std::int16_t* pCounts);
int MeasureSingleStaveBarline(const CPageRecognizer& rec, const ShortRect& window, int t, int nMax, int nMean, int* pX,
                              int* pWidth, const std::int16_t* pCounts);

// Compacts every block and marks repeat dots.
void PairBarlines(CPageRecognizer& rec);
// Dots beside the entry (side +1 right, -1 left) for a pair of kind mask
// 6, 4 or 2; sets kind bit 16 when found. The entry lies in its block, the
// other line of the pair beside it.
bool FindRepeatDots(CPageRecognizer& rec, BarlineEntry* pEntry, int nSide, int nMask);

// Brace and bracket links of every stave (words 3 and 5); 1.
int FindBracesAndBrackets(CPageRecognizer& rec);
// Segment list: ten values filled from the end with (left, right) pairs,
// value 0 the first filled index (10 when none), value 1 the first filled
// index after a retry that found new segments.
struct SegmentList
{
    std::int16_t v[10];
    void Clear()
    {
        for (std::int16_t& x : v)
            x = 0;
        v[0] = 10;
    }
    int First() const { return v[0]; }
    int Count() const { return (10 - v[0]) / 2; }
};
// Cuts the counts over the window into dark segments scanning leftwards
// from column nStart at threshold nThreshold.
void SplitLeftProfile(const CPageRecognizer& rec, SegmentList& list, const std::int16_t* pCounts,
                      const ShortRect& window, int nStart, int nThreshold);
// Shape tests over height counts of a window nHeight rows high.
int IsBraceProfile(const CPageRecognizer& rec, int nHeight, const std::int16_t* pHeights);
int IsBraceGapProfile(const CPageRecognizer& rec, int nHeight, const std::int16_t* pHeights);

// Barlines in the gaps between joined staves: the gap lines of every
// joined stave into the space-barline table, their merge per system into
// the block of the system's first stave, and the test of one gap candidate
// (its line class: 0 none, 1, 2, 4 lines, 3, 5, 6 partial or irregular).
void FindGapLines(CPageRecognizer& rec);
void MergeSpaceBarlines(CPageRecognizer& rec);
int CheckSpaceBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry);
// The halving that rounds towards minus infinity.
int FloorHalf(int v);
// x per pixel of vertical drift of the stave's top line; nFlat when flat.
int DriftPerPixel(const StaveRecord& st, int nFlat);
// The shift of x on stave st (an entry at left, top) into the frame of the
// system's first stave; v is the reference y.
int ShiftToFirstStave(const StaveRecord& first, const StaveRecord& st, int left, int top, int v);

// Barlines carried through the staves of a system from the merged gap
// lines, and the thickness vote over a system's columns (staves nFirst to
// nEnd - 1).
void SpreadSystemBarlines(CPageRecognizer& rec);
void CarryGapBarlines(CPageRecognizer& rec, int nFirst, int nEnd, bool bKeepSearch);
void FollowGapBarline(CPageRecognizer& rec, int nMerged, int nFirst, int nEnd, int nRefY, bool bKeepSearch);
// Line rectangles are (left, top, right, bottom), right and bottom
// exclusive.
int MeasureCarriedBarline(const CPageRecognizer& rec, const ShortRect& window, int nEdge, int nMax,
                          const std::int16_t* pCounts);
int CheckCarriedStem(CPageRecognizer& rec, int nStave, const ShortRect& line, int nMargin);
int CheckCarriedSides(CPageRecognizer& rec, int nStave, const ShortRect& line, int nSpacing, int* pLineMax = nullptr);
bool GapAboveIsOpen(CPageRecognizer& rec, int nStave, const ShortRect& line);
bool GapBelowIsOpen(CPageRecognizer& rec, int nStave, const ShortRect& line);
void VoteBarlineThickness(CPageRecognizer& rec, int nFirst, int nEnd);
// Step 3 of the barline pass: gap lines, their merge and their carrying.
void FindGapBarlines(CPageRecognizer& rec);

// The column alignment of every system: the page result's systems when it
// has any, else the runs of staves joined by the system flags.
void AlignBarlineColumns(CPageRecognizer& rec, CRecogPageResult* pResult = nullptr);
// After the page result has built its systems: the columns aligned, every
// block rewritten into measure boundaries, one barline item (emit flag 0)
// per boundary group; 1.
int AlignSystemBarlines(CPageRecognizer& rec, CRecogPageResult& result);
// The last step of it: an opening line where a stave's first entry stands
// more than a sixth of an inch right of its start; none right before a
// line at the start.
void CheckOpeningBarlines(CPageRecognizer& rec, CRecogPageResult& result);

// Text dump of a stave's block: the header values, then one line per
// entry with its values and kind bits; and of every stave of the list.
std::string BarlineBlockText(const BarlineEntry* pBlock);
std::string BarlineTableText(const CPageRecognizer& rec);

} // namespace bv
