// The working context of one recognition worker, reused page after page.
// This holds its page part: resolution and units, the page's working
// tables, the run-length page and the page's text engine. Staff detection
// (FindStaves and the stave building, refinement and system steps) runs on
// it.
#pragma once

#include "Recognition/RleImage.h"
#include "Recognition/StaveList.h"

#include <cstdint>

namespace bv {

class CTextOcr;
class CRecogThread;

// One barline-table entry: five 16-bit values.
struct BarlineEntry
{
    std::int16_t v[5];
};
constexpr int kBarlineEntriesPerStave = 150;

// A stave candidate: 15 slots of forty 16-bit words; slot 0 the header,
// slots 1..14 lines from the top down.
constexpr int kCandidateSlots = 15;
constexpr int kCandidateSlotWords = 40;
constexpr int kCandidateRoom = 37;
struct StaveCandidate
{
    std::int16_t slot[kCandidateSlots][kCandidateSlotWords];
};
// The projection buffer of the end searches, in counts.
constexpr int kProjectionCounts = 1250;
// Barline detection's fixed work buffers, in counts, and its candidates.
constexpr int kBarlineTestCounts = 2000;
constexpr int kMaxBarlineCandidates = 99;

class CPageRecognizer
{
public:
    explicit CPageRecognizer(CRecogThread* pOwner = nullptr);
    ~CPageRecognizer();
    CPageRecognizer(const CPageRecognizer&) = delete;
    CPageRecognizer& operator=(const CPageRecognizer&) = delete;

    // Sets resolution, units and page geometry for a page of that size.
    void SetPage(int nWidth, int nHeight, int nDpi, int nPolarity = 1);
    // Frees the page's buffers and the run-length page.
    void FreePageBuffers();

    int PageWidth() const { return m_pPageInfo->width; }
    int PageHeight() const { return m_pPageInfo->height; }
    StaveList* Staves() const { return m_pStaveList; }
    const LongRunTable* LongRuns() const { return m_pLongRuns; }

    CRecogThread* m_pOwner = nullptr;

    // Page part.
    std::int16_t m_nDpi = 0;
    std::int16_t m_nSmallUnit = 0;
    std::int16_t m_nLargeUnit = 0;
    HGLOBAL m_hLongRuns = nullptr;
    LongRunTable* m_pLongRuns = nullptr;
    HGLOBAL m_hBarlines = nullptr;
    BarlineEntry* m_pBarlines = nullptr;
    BarlineEntry* m_pBarlinesAt = nullptr;
    HGLOBAL m_hSpaceBarlines = nullptr;
    BarlineEntry* m_pSpaceBarlines = nullptr;
    RlePageInfo m_pageInfo;
    const RlePageInfo* m_pPageInfo;
    HGLOBAL m_hStaveList = nullptr;
    StaveList* m_pStaveList = nullptr;
    HGLOBAL m_hCandidates = nullptr;
    StaveCandidate* m_pCandidates = nullptr;
    HGLOBAL m_hScratch = nullptr;
    std::int16_t* m_pScratch = nullptr;
    std::uint16_t m_nScratchBytes = 0;
    CRleImage m_runPage;
    StaveList** m_ppStaveList;
    CTextOcr* m_pOcr = nullptr;

    // Barline detection's work storage: the stave band's column counts
    // (allocated per page), the test and height-count buffers, and the
    // candidates (first column, end) of the stave at hand.
    HGLOBAL m_hColumnCounts = nullptr;
    std::int16_t* m_pColumnCounts = nullptr;
    std::int16_t m_barlineTest[kBarlineTestCounts] = {};
    std::int16_t m_heightCounts[kBarlineTestCounts] = {};
    std::int16_t m_barCandidates[2 * kMaxBarlineCandidates] = {};
    int m_nBarCandidates = 0;
};

// Staff detection of a page whose geometry and units the recognizer holds
// (page bits bottom-up): 1 when the staves were found (the list may be
// empty), 0 after a failure.
int FindStaves(CPageRecognizer& rec, const std::uint8_t* pBits);
int CollectLongRuns(CPageRecognizer& rec);
// The long-run stage up to the spacing estimate, into the given table: the
// number of runs left, or -1 when none was found or the table overflowed.
int GatherLongRuns(CPageRecognizer& rec, LongRunTable& table);
// Reads one band of rows into the table; rows consumed, or -1 when the
// table overflows. A band that produced a record leaves it as the table's
// last record (count word = its number).
int ReadLineBand(CPageRecognizer& rec, int nFirstRow, LongRunTable& table, int a, int b);
// Run length with gap merging at x of row y; the span's end in *pEnd.
int RunSpanAt(const CPageRecognizer& rec, int y, int x, int* pEnd);
// Both: nSide 2; left only 0; right only 1.
void ExtendLongRuns(CPageRecognizer& rec, LongRunTable& table, int nSide);
void DropShortLongRuns(LongRunTable& table, int nLimit);
void EstimateLineDistance(CPageRecognizer& rec, LongRunTable& table, int* pMerge);
void MergeLineRuns(LongRunTable& table, int nMerge);
void EstimateStaveSpacing(CPageRecognizer& rec, LongRunTable& table);

// Stave building and what follows it.
int BuildStaves(CPageRecognizer& rec, LongRunTable& table);
int BuildStaveCandidate(CPageRecognizer& rec, int nMode, int nRun, StaveCandidate& cand, LongRunTable& table);
void CollectEndClusters(CPageRecognizer& rec, StaveCandidate& cand, int nSide);
void TrimCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, bool bPad);
void ExtendCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, int nSide);
int ExtendLineEnd(CPageRecognizer& rec, std::int16_t* pLine, int nEnd, int* pX, int* pY);
int ReachStaveEnds(CPageRecognizer& rec, StaveCandidate& cand, bool bGapSearch, int nSide);
int AddStaveToList(CPageRecognizer& rec, StaveList& list, const StaveCandidate& cand);
int LineYAt(int x, const std::int16_t* pLine);

void RefineStaves(CPageRecognizer& rec, StaveList& list);
int GetSystems(CPageRecognizer& rec);
void PairStaves(CPageRecognizer& rec);
void CleanStaveSamples(StaveList& list);
int MeasureSkew(CPageRecognizer& rec);
int SplitSystems(CPageRecognizer& rec);
// Whether the dark line in the gap window (16-bit, right and bottom
// exclusive) joins staves: 1, else 0 or a negative value (a stem).
int CheckConnectingLine(CPageRecognizer& rec, const StaveRecord& stave, const ShortRect& window, int nLevel);

} // namespace bv
