// The run-length page: one bilevel page encoded row by row and column by
// column as lists of black runs, with the lookups, profiles and search
// helpers every recognition pass measures the page with, and the 16-bit
// rectangle helpers used beside them.
//
// Run buffer layout (rows and columns alike; all words 16-bit): an index
// of 32-bit entries, entry k the word position of line 16 k's record, then
// the records line after line. A record: word 0 its length (8 + 2 pairs),
// word 1 the previous record's length, word 2 the line's black count,
// words 3-7 zero, then (start, end) pairs of black runs, end exclusive; its
// last word is the encoded line length L (an empty pair (L, L) closes a line
// that ends white). Row records cover the padded row (bytes per row x 8
// pixels), column records the page height.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/TextEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bv {

// Page geometry of the run-length page, filled by the page driver.
struct RlePageInfo
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bytesPerRow = 0; // (width + 31) / 32 x 4
    std::uint32_t byteSize = 0;    // bytes per row x height
    std::int16_t polarity = 1;     // non-zero: a 0 bit is black
};

// Geometry of a width x height page with the given polarity.
RlePageInfo MakeRlePageInfo(int nWidth, int nHeight, int nPolarity = 1);

// Positions are 16-bit: a page (padded row included) of this many pixels or
// more in either direction is refused by the encoders.
constexpr int kRleMaxLine = 32768;
// Guards and growth steps of the encoders.
constexpr int kRowRoomWords = 40000;
constexpr std::uint32_t kRowGrowBytes = 640000;
constexpr int kColumnRoomWords = 160000;
constexpr std::uint32_t kColumnGrowBytes = 2560000;
// Words reserved for the index.
inline int RowIndexWords(const RlePageInfo& info) { return info.height / 16 * 2 + 4; }
inline int ColumnIndexWords(const RlePageInfo& info) { return info.width / 16 * 2 + 8; }

// Encoders; page bits are the bottom-up 1-bit rows. They return the 16-bit
// words used (index included), or 0 after a failure (refused page, failed
// reallocation). The buffer grows through its handle; the handle, buffer
// pointer and capacity (bytes) given are updated.
std::int32_t EncodeRowRuns(const RlePageInfo& info, const std::uint8_t* pBits, HGLOBAL& hRuns, std::int16_t*& pRuns,
                           std::uint32_t& nCapacity);
std::int32_t EncodeColumnRuns(const RlePageInfo& info, const std::uint8_t* pBits, HGLOBAL& hRuns,
                              std::int16_t*& pRuns, std::uint32_t& nCapacity);

class CRleImage;
// Encodes the page again into the run page's own buffers (each starting at
// half the page's byte size); 1 when both encodings succeed, else 0.
int EncodeRunPage(CRleImage& runPage, const RlePageInfo& info, const std::uint8_t* pBits);

// Column table of a straight line by Bresenham: table[x - first.x] = y,
// the last y written in a column kept.
void LineColumnTable(CPoint first, CPoint last, std::int32_t* pTable);

// A run pair of RunsOverlapping: first position low, last (inclusive) high.
inline std::uint64_t RunPair(std::int32_t first, std::int32_t last)
{
    return std::uint32_t(first) | (std::uint64_t(std::uint32_t(last)) << 32);
}
inline std::int32_t RunPairFirst(std::uint64_t pair) { return std::int32_t(std::uint32_t(pair)); }
inline std::int32_t RunPairLast(std::uint64_t pair) { return std::int32_t(std::uint32_t(pair >> 32)); }

// A growable list of (first, last) run pairs.
struct RunPairList
{
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;

    void Append(std::int32_t first, std::int32_t last) { pairs.emplace_back(first, last); }
    int Count() const { return int(pairs.size()); }
};

namespace rle_detail {

// A record's length in words; read unsigned, a column of 32,767
// alternating pixels needs more than 32,767 words.
inline int RecordLength(const std::int16_t* pRecord)
{
    return std::uint16_t(pRecord[0]);
}

} // namespace rle_detail

class CRleImage
{
public:
    CRleImage(const RlePageInfo* pInfo, const std::int16_t* pLargeUnit, const std::int16_t* pSmallUnit);
    ~CRleImage();
    CRleImage(const CRleImage&) = delete;
    CRleImage& operator=(const CRleImage&) = delete;

    // Encodes the page of that geometry into both run buffers (at least
    // half the page's byte size each; those of the last encoding are kept
    // when large enough); 1, or 0 after a failure (a buffer that cannot be
    // had shows its message box).
    int EncodePage(const RlePageInfo& info, const std::uint8_t* pBits);
    int EncodePage(const std::uint8_t* pBits) { return EncodePage(*m_pInfo, pBits); }
    void FreeBuffers();

    int Width() const { return m_pInfo->width; }
    int Height() const { return m_pInfo->height; }
    const RlePageInfo& Info() const { return *m_pInfo; }
    int Unit() const { return m_pSmallUnit ? *m_pSmallUnit : 1; }
    int Sixth() const { return m_pLargeUnit ? *m_pLargeUnit : 50; }

    // Run record of row y (column x); null outside the page.
    const std::int16_t* RowRuns(int y, const std::int16_t* pRowRuns) const;
    const std::int16_t* ColumnRuns(int x, const std::int16_t* pColumnRuns) const;
    const std::int16_t* RowRuns(int y) const
    {
        if (m_pRowRuns && y >= 0 && y < m_pInfo->height && std::size_t(y) < m_rowStarts.size())
            return m_pRowRuns + m_rowStarts[std::size_t(y)];
        return RowRuns(y, m_pRowRuns);
    }
    const std::int16_t* ColumnRuns(int x) const
    {
        if (m_pColumnRuns && x >= 0 && x < m_pInfo->width && std::size_t(x) < m_columnStarts.size())
            return m_pColumnRuns + m_columnStarts[std::size_t(x)];
        return ColumnRuns(x, m_pColumnRuns);
    }

    // f(start, end) for each black run of row y, end exclusive and clamped
    // to the width.
    template <class F>
    void ForEachRowRun(int y, F&& f) const
    {
        const std::int16_t* pRecord = RowRuns(y);
        if (!pRecord)
            return;
        const int pairs = (rle_detail::RecordLength(pRecord) - 8) / 2;
        for (int i = 0; i < pairs; ++i) {
            const int start = pRecord[8 + 2 * i], end = std::min<int>(pRecord[9 + 2 * i], Width());
            if (end > start)
                f(start, end);
        }
    }

    // Black pixels with from <= position < to of one record.
    static std::int16_t CountBlackInLine(int nFrom, int nTo, const std::int16_t* pRecord);
    // The run holding the position: 0 black, 1 white; start in *pPos, end
    // (exclusive) in *pEnd, both clamped to the line length. pPair (may be
    // null) gets the index of the pair the walk stopped at.
    static std::int16_t FindRunInLine(std::int16_t* pPos, std::int16_t* pEnd, const std::int16_t* pRecord, int* pPair,
                                      int nLineLength);
    std::int16_t RowRunAt(std::int16_t* pX, std::int16_t* pEnd, int y) const
    {
        return RunAt(RowRuns(y), Width(), pX, pEnd);
    }
    // White runs of row y (ends clamped to the width) that meet [left,
    // right), for 0 <= left < right <= width: the white runs RowRunAt
    // steps over from left to right, in one walk along the record.
    int RowGapsBetween(int y, int nLeft, int nRight) const;
    std::int16_t ColumnRunAt(int x, std::int16_t* pY, std::int16_t* pEnd) const
    {
        return RunAt(ColumnRuns(x), Height(), pY, pEnd);
    }

    // Profiles; rectangles are (left, top, right, bottom), right and bottom
    // exclusive. They return max - min, and count nothing (min, max and
    // mean 0) for a rectangle the page does not hold.
    bool HoldsRect(const ShortRect& rect) const;
    std::int16_t RowProfile(const ShortRect& rect, std::int16_t* pMin, std::int16_t* pMax, std::int16_t* pMean,
                            std::int16_t* pCounts, const std::int16_t* pRowRuns) const;
    std::int16_t ColumnProfile(const ShortRect& rect, std::int16_t* pMin, std::int16_t* pMax, std::int16_t* pMean,
                               std::int16_t* pCounts, const std::int16_t* pColumnRuns, std::int32_t* pSum) const;
    // (x, y, width, height); the sum of the counts.
    std::int32_t ColumnProfileInRect(const RectXYWH& rect, std::int16_t* pCounts) const;
    // Counts along the longer side: columns when width < height, else rows.
    std::int32_t ColumnProfileBetween(const RectXYWH& rect, std::int16_t* pCounts) const;
    // Black count of each column x0..x1 between the segment's y and y +
    // thickness; their sum, -1 over more than 10,000 columns, 0 for x1 < x0.
    std::int32_t SlopedBandProfile(const LineSegment& segment, std::int16_t* pCounts) const;

    void ClipRect16(ShortRect& rect) const;
    void ClipRectInt(CRect& rect) const;

    // Search and fitting helpers (units from the unit pointers).
    int TraceVerticalStroke(const ShortRect& rect, int nGapLimit, std::int16_t* pUpper, std::int16_t* pLower,
                            const std::int16_t* pColumnRuns) const;
    int RunsOverlapping(const std::int32_t* pIntervals, int nIntervals, int y, std::uint64_t* pRuns, int* pCount,
                        int nColour) const;
    void ColumnRunsOverlapping(const RunPairList& intervals, int x, RunPairList& runs, const RectXYWH& clip,
                               int nColour, bool bWiden) const;
    int GrowToWhiteColumns(ShortRect& rect) const;
    int GrowToWhiteBorders(ShortRect& rect, int nLimit) const;
    int GrowDownToWhiteRow(ShortRect& rect, int nShortRun) const;
    // The black stroke the columns left..right - 1 hold between top and
    // bottom (exclusive): the longest stretch of rows with ink, white gaps
    // of at most nGap rows bridged. Its height (0 when none), its top and
    // exclusive bottom.
    int VerticalExtent(int nLeft, int nRight, int nTop, int nBottom, int nGap, int* pTop, int* pBottom) const;
    // The rectangle (right and bottom exclusive) trimmed to the ink it
    // holds, then grown by the margin on every side and clipped to the page;
    // 0 (rectangle unchanged) when it holds no ink.
    int TrimRect(CRect& rect, int nMargin) const;
    static int FitLine(const std::int16_t* pValues, int nCount, float* pSlope, float* pIntercept, float* pError,
                       int nUnit);
    int FitLine(const std::int16_t* pValues, int nCount, float* pSlope, float* pIntercept, float* pError) const
    {
        return FitLine(pValues, nCount, pSlope, pIntercept, pError, Unit());
    }
    static int FitParabola(const std::int16_t* pValues, int nCount, float* pA, float* pB, float* pC, float* pError,
                           int nUnit);
    int FitParabola(const std::int16_t* pValues, int nCount, float* pA, float* pB, float* pC, float* pError) const
    {
        return FitParabola(pValues, nCount, pA, pB, pC, pError, Unit());
    }

    const RlePageInfo* m_pInfo;
    const std::int16_t* m_pLargeUnit;
    const std::int16_t* m_pSmallUnit;
    HGLOBAL m_hRowRuns = nullptr;
    std::int16_t* m_pRowRuns = nullptr;
    HGLOBAL m_hColumnRuns = nullptr;
    std::int16_t* m_pColumnRuns = nullptr;
    // Words used by the last encoding (index included).
    std::int32_t m_nRowWords = 0;
    std::int32_t m_nColumnWords = 0;

private:
    // The run of a line's record holding a position: a line outside the
    // page answers (0, 0) white, a position outside the line (p, p) white
    // with p clamped to [0, length].
    static std::int16_t RunAt(const std::int16_t* pRecord, int nLength, std::int16_t* pPos, std::int16_t* pEnd);
    // The run of column x (row y) holding a position: 0 black, 1 white.
    int ColumnRun(int x, int nPos, int& nStart, int& nEnd) const;
    int RowRun(int y, int nPos, int& nStart, int& nEnd) const;
    // Whether the white gap holding (x, top) spans [top, bottom] of the
    // column (likewise along row y from left to right).
    bool ColumnWhiteAcross(int x, int nTop, int nBottom) const;
    bool RowWhiteAcross(int y, int nLeft, int nRight) const;
    // Where each row's (column's) record starts in the buffers of the last
    // encoding: a look-up instead of a walk from the index.
    std::vector<std::uint32_t> m_rowStarts;
    std::vector<std::uint32_t> m_columnStarts;
    // Bytes of each buffer, and the words its encodings may have left
    // written (all of them after a failed one); the rest is clear.
    std::uint32_t m_nRowCapacity = 0;
    std::uint32_t m_nColumnCapacity = 0;
    std::int32_t m_nRowWritten = 0;
    std::int32_t m_nColumnWritten = 0;
    // The geometry and page bits the buffers encode; no bits while they
    // hold no usable encoding.
    RlePageInfo m_encodedInfo;
    std::vector<std::uint8_t> m_encodedBits;

    // The encoding before the last one, buffers and all (null until there
    // is one). Passes that erase on a copy of the page put the page back
    // afterwards and encode it again: its runs are then taken back instead
    // of made anew.
    std::unique_ptr<CRleImage> m_pPrevious;
    // Trades the buffers in use for the previous encoding's.
    void SwapWithPrevious();
    // Whether the buffers in use hold the encoding of these bits.
    bool Encodes(const RlePageInfo& info, const std::uint8_t* pBits) const;
};

// The lookups every pass asks most often, inline where they are asked.

namespace rle_detail {

// Binary search over the pairs 0..nLast - 1 of a record: the first whose
// end lies beyond the position, nLast when none does.
inline int FirstPairEndingAfter(const std::int16_t* pPairs, int nLast, int nPosition)
{
    int lo = 0, hi = nLast;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (pPairs[2 * mid + 1] > nPosition)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace rle_detail

inline std::int16_t CRleImage::CountBlackInLine(int nFrom, int nTo, const std::int16_t* pRecord)
{
    if (!pRecord || nFrom >= nTo)
        return 0;
    const int length = rle_detail::RecordLength(pRecord);
    const int pairs = (length - 8) / 2;
    const std::int16_t* p = pRecord + 8;
    if (pairs <= 0 || nTo < p[0] || nFrom >= pRecord[length - 1])
        return 0;
    // First pair whose end lies beyond from.
    const int lo = rle_detail::FirstPairEndingAfter(p, pairs - 1, nFrom);
    int sum = 0;
    for (int i = lo; i < pairs && p[2 * i] < nTo; ++i) {
        const int s = std::max<int>(p[2 * i], nFrom);
        const int e = std::min<int>(p[2 * i + 1], nTo);
        if (e > s)
            sum += e - s;
    }
    return std::int16_t(sum);
}

inline std::int16_t CRleImage::FindRunInLine(std::int16_t* pPos, std::int16_t* pEnd, const std::int16_t* pRecord,
                                             int* pPair, int nLineLength)
{
    const int p = *pPos;
    const int pairs = (rle_detail::RecordLength(pRecord) - 8) / 2;
    const std::int16_t* r = pRecord + 8;
    auto clamp = [nLineLength](int v) { return std::int16_t(v > nLineLength ? nLineLength : v); };
    if (pairs > 0 && p < r[1]) {
        if (pPair)
            *pPair = 0;
        if (p < r[0]) {
            *pPos = 0;
            *pEnd = clamp(r[0]);
            return 1;
        }
        *pPos = clamp(r[0]);
        *pEnd = clamp(r[1]);
        return 0;
    }
    // The first later pair ending beyond the position (the ends rise).
    const int i = 1 + rle_detail::FirstPairEndingAfter(r + 2, pairs - 1, p);
    if (i < pairs) {
        if (pPair)
            *pPair = i;
        if (p >= r[2 * i]) {
            *pPos = clamp(r[2 * i]);
            *pEnd = clamp(r[2 * i + 1]);
            return 0;
        }
        *pPos = clamp(r[2 * i - 1]);
        *pEnd = clamp(r[2 * i]);
        return 1;
    }
    if (pPair)
        *pPair = pairs;
    *pPos = *pEnd = std::int16_t(nLineLength);
    return 1;
}

inline std::int16_t CRleImage::RunAt(const std::int16_t* pRecord, int nLength, std::int16_t* pPos, std::int16_t* pEnd)
{
    if (!pRecord) {
        *pPos = *pEnd = 0;
        return 1;
    }
    if (*pPos < 0 || *pPos >= nLength) {
        *pPos = *pEnd = std::int16_t(*pPos < 0 ? 0 : nLength);
        return 1;
    }
    return FindRunInLine(pPos, pEnd, pRecord, nullptr, nLength);
}

// Black counts of a window of the page's columns, summed down each column
// once, so that the count of any band of a column inside the window is one
// difference instead of a search of the column's record. The window is
// clipped to the page; one of more than kCells counts is not built (Valid
// false).
class ColumnBandCounts
{
public:
    static constexpr int kCells = 32768;

    // Columns left..right - 1, rows top..bottom - 1.
    ColumnBandCounts(const CRleImage& page, int nLeft, int nTop, int nRight, int nBottom);

    bool Valid() const { return m_bValid; }
    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Right() const { return m_nRight; }
    int Bottom() const { return m_nBottom; }
    // Black pixels of column x (a column of the window) with from <= y < to
    // that lie in the window; the same as CountBlackInLine over the column's
    // record wherever the window holds every row of [from, to) in the page.
    int Count(int x, int nFrom, int nTo) const
    {
        const int from = std::clamp(nFrom, m_nTop, m_nBottom), to = std::clamp(nTo, m_nTop, m_nBottom);
        if (to <= from)
            return 0;
        const std::int16_t* pSums = m_sums.data() + std::size_t(x - m_nLeft) * std::size_t(m_nStride);
        return pSums[to - m_nTop] - pSums[from - m_nTop];
    }
    // The sum SlopedBandProfile gives for a segment from (x, y) over
    // nColumns columns whose rows, relative to y, are pOffsets (a
    // LineColumnTable from (0, 0)); its columns must be the window's.
    std::int32_t BandSum(int x, int y, const std::int32_t* pOffsets, int nColumns, int nThickness) const;
    // Whether the window holds every column and row of the segment's band.
    bool Holds(const LineSegment& segment) const;
    // SlopedBandProfile's sum for a segment the window holds.
    std::int32_t SlopedBandSum(const LineSegment& segment) const;

private:
    // Per column (stride rows + 1): black pixels above each row of the window.
    std::array<std::int16_t, kCells> m_sums;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    int m_nStride = 0;
    bool m_bValid = false;
};

// Black counts of columns between two rows, kept as they are taken, for
// searches that ask for the same columns again and again; valid while the
// page's runs do not change. Direct-mapped: a newer count of the same slot
// replaces the older one.
class ColumnCountCache
{
public:
    explicit ColumnCountCache(const CRleImage& page) : m_page(page) {}

    // CountBlackInLine of column x's record over [top, bottom), for x,
    // top and bottom inside the page (below 32768).
    int Count(int x, int nTop, int nBottom)
    {
        const std::uint64_t key = std::uint64_t(std::uint16_t(x)) | std::uint64_t(std::uint16_t(nTop)) << 16 |
                                  std::uint64_t(std::uint16_t(nBottom)) << 32 | kKept;
        std::uint64_t& entry = m_entries[std::size_t(x + 61 * nTop + 127 * nBottom) & (m_entries.size() - 1)];
        if ((entry & ~kCountBits) == key)
            return int((entry & kCountBits) >> 48);
        return Take(entry, key, x, nTop, nBottom);
    }
    // What CRleImage::ColumnProfileInRect gives, counts written alike.
    std::int32_t ColumnProfileInRect(const RectXYWH& rect, std::int16_t* pCounts)
    {
        const std::int64_t right = std::int64_t(rect.left) + rect.width;
        const std::int64_t bottom = std::int64_t(rect.top) + rect.height;
        if (rect.width <= 0 || rect.height <= 0 || rect.left < 0 || rect.top < 0 || right > m_page.Width() ||
            bottom > m_page.Height())
            return 0;
        std::int32_t sum = 0;
        for (int x = rect.left; x < right; ++x) {
            const int c = Count(x, rect.top, int(bottom));
            if (pCounts)
                pCounts[x - rect.left] = std::int16_t(c);
            sum += c;
        }
        return sum;
    }

private:
    static constexpr std::uint64_t kKept = std::uint64_t(1) << 63;
    static constexpr std::uint64_t kCountBits = std::uint64_t(0x7FFF) << 48;

    // Counts a strip the table does not hold and keeps it in entry.
    int Take(std::uint64_t& entry, std::uint64_t key, int x, int nTop, int nBottom);

    const CRleImage& m_page;
    // Bit 63 set for a kept count, the count in bits 48-62, bottom, top
    // and x below.
    std::array<std::uint64_t, 4096> m_entries{};
};

// 16-bit rectangle helpers (left, top, right, bottom; right and bottom
// exclusive).
int InflateClipRect(const RlePageInfo& info, ShortRect& rect, int dx, int dy);
int ClipRectToPage16(const RlePageInfo& info, ShortRect& out, const ShortRect& rect);
int IntersectRect16(ShortRect& out, const ShortRect& a, const ShortRect& b);
int UnionRect16(ShortRect& out, const ShortRect& a, const ShortRect& b);
int RectsOverlapX16(const ShortRect& a, const ShortRect& b);
int IsRectEmpty16(const ShortRect& rect);
int OffsetRect16(ShortRect& rect, int dx, int dy);
void SetRect16(ShortRect& rect, int left, int top, int right, int bottom);

// Count histogram: words 0-3 the rectangle, 6 a reference count, 7 the
// largest bin, bin 8 + v the columns of count v (room 8 + height + 1).
int ColumnCountHistogram(const ShortRect& rect, const std::int16_t* pCounts, std::int16_t* pHistogram);
int CumulativeCounts(const ShortRect& rect, int nFirst, int nEnd, const std::int16_t* pCounts, std::int16_t* pOut);
int TypicalColumnCount(const std::int16_t* pHistogram);

// Text dump of a run buffer for tests: the index entries, then one line per
// record with its eight header words and its pairs.
std::string RunBufferText(const std::int16_t* pRuns, int nLines, int nIndexWords);

} // namespace bv
