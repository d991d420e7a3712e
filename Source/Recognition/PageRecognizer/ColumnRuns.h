// Column runs of a stave's measure: the three bands above, through and
// below the stave, the runs of dark columns in each once the items already
// known there are taken out, their merge and refinement into stroke
// candidates, and the sorted rectangle lists the passes keep.
//
// Run lists are 16-bit arrays: element 0 the length in elements (an empty
// list holds 4), element 1 where the latest section begins, 2 and 3
// reserved, then entries of four values. A column-run entry is (first
// column, columns, largest count, band middle y); after refinement (x,
// width, height, centre y). Rectangle lists hold (left, top, right, bottom)
// entries sorted by left, then top.
#pragma once

#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
struct BarlineEntry;

constexpr int kRunListElements = 1000;
constexpr int kSortedListElements = 3000;
constexpr int kRunListHeader = 4;

void ResetRunList(std::int16_t* pList);
inline int RunListEntries(const std::int16_t* pList) { return (pList[0] - kRunListHeader) / 4; }

// The three bands of a measure (right and bottom exclusive) and a lower
// bound callers may set for a measure's left edge.
struct ZoneRecord
{
    ShortRect upper{0, 0, 0, 0};
    ShortRect stave{0, 0, 0, 0};
    ShortRect lower{0, 0, 0, 0};
    std::int16_t leftBound = 0;
};

// The pass's workspace of one stave.
struct ColumnRunWork
{
    std::int16_t merged[kRunListElements];
    std::int16_t upper[kRunListElements];
    std::int16_t stave[kRunListElements];
    std::int16_t lower[kRunListElements];
    std::int16_t profile[kRleMaxLine];
    std::int16_t itemProfile[kRleMaxLine];
    // Items known in the upper and stave bands, and in the lower band.
    std::int16_t exclusions[kSortedListElements];
    std::int16_t lowerExclusions[kSortedListElements];

    // Every list emptied (before each stave).
    void Reset();
};

// Appends an entry (x, width, largest value, 0) for every maximal run of
// columns left <= x < right whose profile value is at least the threshold
// (profile[0] is column left); stops at kRunListElements. Entries in the
// list afterwards.
int FindColumnRuns(int nThreshold, int nLeft, int nRight, const std::int16_t* pProfile, std::int16_t* pList);

// The bands of measure n of a stave, from its barline block (entry 0 the
// header with the end index, entries 1.. the barlines): measure n ends at
// entry n, the first measure is n = 1 and the last n = the end index. The
// neighbouring staves (null when none) limit the bands. 0 when there is no
// such measure (its left barline lies within a line spacing of the stave's
// end), else 1.
int MeasureZones(const CPageRecognizer& rec, int n, const StaveRecord& stave, const StaveRecord* pAbove,
                 const StaveRecord* pBelow, ZoneRecord& zones, const BarlineEntry* pBlock);

// The bands of a whole stave from its start to its end x: the stave band
// from its outer lines, widened by half the stave height.
void StaveZones(const CPageRecognizer& rec, const StaveRecord& stave, const StaveRecord* pAbove,
                const StaveRecord* pBelow, ZoneRecord& zones);

// Cuts the entries from index nFirst on at the profile's steps (rises and
// falls of more than 2a/3 within two columns): an entry holding several
// strokes becomes one entry per stroke, one holding none is dropped. The
// profile's element 0 is the region's left column.
void SplitAtProfileSteps(const CPageRecognizer& rec, int a, int nFirst, const ShortRect& region, std::int16_t* pList,
                         const std::int16_t* pProfile);

// Strokes at least 2a + a/4 tall standing above the stave (after
// StaveZones): entries (x, width, top, height) appended to pOut; their
// number.
int FindTallStrokesAboveStave(const CPageRecognizer& rec, const StaveRecord& stave, const StaveRecord* pAbove,
                              ColumnRunWork& work, const ZoneRecord& zones, std::int16_t* pOut);

// Takes the item's column counts from the band's over the columns both
// share; 0 when they share no area.
int SubtractProfile(const ShortRect& band, std::int16_t* pBandProfile, const ShortRect& item,
                    const std::int16_t* pItemProfile);

// Merges the latest sections of the three lists by x into the output's
// latest section, joining entries that touch; the number of entries made.
int MergeZoneLists(const CPageRecognizer& rec, std::int16_t* pOut, const std::int16_t* pUpper,
                   const std::int16_t* pStave, const std::int16_t* pLower);

// Widens the merged entries of the measure over the dark columns of the
// bands and cuts them into vertical strokes between the known items.
int RefineStrokeList(const CPageRecognizer& rec, const StaveRecord& stave, ColumnRunWork& work,
                     const ZoneRecord& zones);

// Inserts a rectangle into a sorted rectangle list; 0 when the list is full.
int InsertSortedEntry(const std::int16_t* pEntry, std::int16_t* pList);

// The measure's column runs: 0 when the upper band is empty, else 1 with the
// band lists, the merged list and its refinement made.
int FindMeasureColumnRuns(CPageRecognizer& rec, const StaveRecord& stave, ColumnRunWork& work,
                          const ZoneRecord& zones);

} // namespace bv
