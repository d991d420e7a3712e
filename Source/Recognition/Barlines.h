// Barline detection per stave: candidates from the stave band's column
// profile, the barline and stem tests, double barlines and repeat dots,
// and the braces and brackets at the left of the staves. Results go into
// the page's barline table (one block of 150 entries per stave, entry 0
// its header) and the stave records' link words.
#pragma once

#include "Recognition/PageRecognizer.h"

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

// Steps of the barline pass kept by later work: barlines in the gaps and
// through the staves of a system, the column alignment of a system and
// the thickness vote. They leave the table as it is.
void FindGapBarlines(CPageRecognizer& rec);
void AlignBarlineColumns(CPageRecognizer& rec);
void VoteBarlineThickness(CPageRecognizer& rec, int nFirstStave, int nLastStave);

// Text dump of a stave's block: the header values, then one line per
// entry with its values and kind bits; and of every stave of the list.
std::string BarlineBlockText(const BarlineEntry* pBlock);
std::string BarlineTableText(const CPageRecognizer& rec);

} // namespace bv
