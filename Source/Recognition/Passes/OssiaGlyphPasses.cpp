// The per-stave stroke and large-glyph steps of the symbol driver, the
// ossia search in a measure region and the ossia pass over the page.
#include "Recognition/Passes/OssiaGlyphPasses.h"

#include "ImageEditor/ImageHolders.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/ClefsKeysTimes/GlyphClassifier.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Passes/SignPasses.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bv {

namespace ossia_detail {

constexpr UINT kStrOssiaNoMemory = 24647;
constexpr UINT kStrCaptionError = 24642;

// A spacing of zero or less is raised to 1, since the limits below are multiples of it; with 0 a
// test such as b < 5 * s could not refuse anything.
int spacingOf(const StaveRecord& r) { return std::max(1, int(r.w[kSwSpacing])); }

} // namespace ossia_detail

// Keeps the first row of each line, up to five, and needs room for five in pRows. Rows up to s / 4
// below the kept row count as the same line: with s = 8 and row 10 kept, rows 11 and 12 are passed
// over and row 13 would start a new entry.
int OssiaLineRows(const std::int16_t* pCounts, int nRows, int b, int s, int* pRows)
{
    int n = 0;
    for (int y = 0; y < nRows && n < 5; ++y) {
        if (pCounts[y] < b)
            continue;
        if (n == 0 || y > pRows[n - 1] + s / 4)
            pRows[n++] = y;
    }
    return n;
}

// Needs all five rows filled in. Each gap is measured against the one before it, not against a
// mean, so gaps of 10, 11, 12 and 13 pass, while 10 followed by 13 fails because 3 is more than
// 0.2 * 10.
bool OssiaGapsRegular(const int* pRows)
{
    for (int k = 2; k < 5; ++k) {
        const int g0 = pRows[k - 1] - pRows[k - 2], g1 = pRows[k] - pRows[k - 1];
        if (std::abs(g1 - g0) > 0.2 * g0)
            return false;
    }
    return true;
}

void CPageRecognizer::ScanVerticalStrokes(int nStave, const ZoneRecord& region)
{
    const StaveList* pList = Staves();
    if (!pList || nStave < 0 || nStave >= pList->count)
        return;
    const int T = pList->records[nStave].w[kSwColumnBlack];
    // T / 5 is an integer division and the product is cut to an int: T = 20 gives 7 + 2 = 9, and T
    // = 4 falls back on the minimum, 6 + 2 = 8.
    const int nWide = std::max(int((T / 5 + 2) * 1.3), 6) + 2;
    // Both stroke finders over the region, with the current stave's
    // neighbours.
    const bool bCurrent = pList->current == nStave;
    // The list's previous and next indices belong to its current stave, so for another stave both
    // neighbours stay null.
    const StaveRecord* pAbove = bCurrent && pList->previous >= 0 ? &pList->records[pList->previous] : nullptr;
    const StaveRecord* pBelow = bCurrent && pList->next >= 0 ? &pList->records[pList->next] : nullptr;
    // Scratch counts, one per page column; each recognizer runs on one thread.
    thread_local std::vector<std::int16_t> profile, profile2;
    // Once a thread has sized the buffers, resize does nothing, and the counts of the former call
    // are handed over uncleared.
    profile.resize(kRleMaxLine);
    profile2.resize(kRleMaxLine);
    ScanMeasureStrokes(nStave, pAbove, pList->records[nStave], pBelow, profile.data(), profile2.data(), region,
                       nWide);
}

// Cuts the window around x into bands of neighbouring columns with counts above s, then cuts each
// band at its empty rows and hands every piece to ReadLargeGlyph. nRunningX carries the right edge
// reached from one call to the next, so that overlapping windows do not read the same columns
// again.
void CPageRecognizer::ScanLargeGlyphs(const StaveRecord& record, int x, int y0, int y1, int& nRunningX, int nStave,
                                      const CImage* pImage)
{
    const int s = ossia_detail::spacingOf(record);
    // With x = 100, s = 10 and nRunningX = 75 the window runs from 76 to 140. x1 and bottom are
    // inclusive here, hence the + 1 wherever a rectangle is built.
    const int x0 = std::max({nRunningX + 1, x - 4 * s, 0});
    const int x1 = std::min(x + 4 * s, PageWidth() - 1);
    // Set before the early returns, so an empty window counts as read too; ReadLargeGlyph replaces
    // it with the right edge of a glyph it accepts by size.
    nRunningX = x + 4 * s;
    const int yEnd = std::max(y1 - s / 2, 0);
    const int top = std::max(y0, 0);
    const int bottom = std::min(yEnd, PageHeight() - 1);
    if (x1 < x0 || bottom < top || !m_runPage.m_pColumnRuns)
        return;
    const ShortRect rect{std::int16_t(x0), std::int16_t(top), std::int16_t(x1 + 1), std::int16_t(bottom + 1)};
    std::vector<std::int16_t> cols(std::size_t(x1 - x0 + 1) + 2, 0);
    std::int16_t lo = 0, hi = 0, mean = 0;
    m_runPage.ColumnProfile(rect, &lo, &hi, &mean, cols.data(), m_runPage.m_pColumnRuns, nullptr);
    if (hi <= s)
        return;
    std::vector<std::int16_t> rows(std::size_t(bottom - top + 1) + 2, 0);
    for (int c = 0; c <= x1 - x0;) {
        if (cols[std::size_t(c)] <= s) {
            ++c;
            continue;
        }
        int e = c;
        while (e + 1 <= x1 - x0 && cols[std::size_t(e + 1)] > s)
            ++e;
        const ShortRect band{std::int16_t(x0 + c), std::int16_t(top), std::int16_t(x0 + e + 1), std::int16_t(bottom + 1)};
        // The bands share this buffer, so the counts of the band before are wiped first.
        std::fill(rows.begin(), rows.end(), 0);
        m_runPage.RowProfile(band, &lo, &hi, &mean, rows.data(), m_runPage.m_pRowRuns);
        for (int y = 0; y <= bottom - top;) {
            if (rows[std::size_t(y)] == 0) {
                ++y;
                continue;
            }
            int f = y;
            while (f + 1 <= bottom - top && rows[std::size_t(f + 1)] != 0)
                ++f;
            const ShortRect seg{band.left, std::int16_t(top + y), band.right, std::int16_t(top + f + 1)};
            ReadLargeGlyph(seg, record, nRunningX, nStave, pImage);
            y = f + 1;
        }
        c = e + 1;
    }
}

// Grows the piece to a whole glyph, settles it against time signatures already found there, then
// classifies it and stores the result. nRunningX moves once the size tests are passed, even if
// nothing is recorded.
void CPageRecognizer::ReadLargeGlyph(const ShortRect& segment, const StaveRecord& record, int& nRunningX, int nStave,
                                     const CImage* pImage)
{
    const int s = ossia_detail::spacingOf(record);
    ShortRect seg = segment;
    if (seg.bottom - seg.top < 1.5 * s)
        return;
    if (!m_runPage.GrowToWhiteBorders(seg, 6 * s))
        return;
    // The size is tested a second time because growing may have changed seg.
    if (seg.right - seg.left < s || seg.bottom - seg.top < s)
        return;
    const CRect r(seg.left, seg.top, seg.right, seg.bottom);
    if (m_pTimeSigns) {
        // Runs backwards so that removing an item does not shift those still to be looked at.
        // Where two overlap the larger area stays: a 20 by 30 glyph gives way to a 25 by 40 item,
        // and on equal areas the new glyph wins.
        for (int i = m_pTimeSigns->GetCount() - 1; i >= 0; --i) {
            const CRect item = m_pTimeSigns->GetItem(i).rect;
            CRect meet;
            if (!meet.IntersectRect(&r, &item))
                continue;
            if (1LL * r.Width() * r.Height() < 1LL * item.Width() * item.Height()) {
                nRunningX = seg.right;
                return;
            }
            // The pointer is fetched before the removal, as index i no longer leads to the item
            // afterwards; the item is then deleted here.
            CLocMgr::TLocMgrData* pItem = &m_pTimeSigns->GetItem(i);
            m_pTimeSigns->RemoveItemAt(i);
            delete pItem;
        }
    }
    nRunningX = seg.right;
    if (!pImage || !pImage->image || !m_pTimeSigns)
        return;
    CImage crop = pImage->CopyRect(r);
    if (!crop.image)
        return;
    // The classifier gets the crop inverted: nonzero pixels become 0 and zero pixels become 1.
    for (int y = 0; y < crop.GetHeight(); ++y)
        for (int x = 0; x < crop.GetWidth(); ++x)
            crop.SetPixel(x, y, crop.GetPixel(x, y) ? 0 : 1);
    GlyphClassifier classifier{GlyphClassifier::LargeGlyphs{}};
    const char ch = classifier.Classify(crop);
    if (ch == '0' || ch == 0)
        return;
    // A 'C' is kept only with a long vertical run at its centre row, in at least one of six
    // columns around the middle. For a glyph 30 wide the run must be longer than 24.
    if (ch == 'C') {
        const int cx = (seg.left + seg.right) / 2, cy = (seg.top + seg.bottom) / 2;
        bool bStroke = false;
        for (int x = cx - 3; x <= cx + 2 && !bStroke; ++x) {
            if (x < 0 || x >= PageWidth())
                continue;
            std::int16_t y = std::int16_t(cy), end = 0;
            if (m_runPage.ColumnRunAt(x, &y, &end) == 0 && end - y > 0.8 * (seg.right - seg.left))
                bStroke = true;
        }
        if (!bStroke)
            return;
    }
    // The manager keeps time-signature records: a symbol with the common
    // (4) or cut (2) denominator, the character as its value.
    m_pTimeSigns->AddTimeSignature(true, nStave, r, 0, ch == 'S' ? 2 : 4);
    // Relies on the record just added being the last in the list.
    m_pTimeSigns->GetItem(m_pTimeSigns->GetCount() - 1).value = std::uint8_t(ch);
}

// Looks for five evenly spaced long lines in the region and adds them as a stave record, returning
// 1. On 0 neither the list nor nRunningX has changed. The region is a copy, so the clipping does
// not reach the caller.
int CPageRecognizer::AddOssiaStave(CRect region, StaveList& staves, int nPosition, int& nRunningX, bool bInsert)
{
    const int nCount = std::clamp(staves.count, 0, kMaxStaves);
    if (nPosition < 0 || nPosition >= nCount || nCount >= kMaxStaves)
        return 0;
    const int s = ossia_detail::spacingOf(staves.records[nPosition]);
    region.bottom -= s;
    region.left = std::max<int>(region.left, 0);
    region.top = std::max<int>(region.top, 0);
    region.right = std::min(region.right, PageWidth());
    region.bottom = std::min(region.bottom, PageHeight());
    if (region.right <= region.left || region.bottom <= region.top || !m_runPage.m_pRowRuns)
        return 0;
    // A row must be black over 0.7 of the width to count as a stave line: 140 for a region 200
    // wide. Regions where this comes to less than five spacings are refused.
    const int b = int(0.7 * region.Width());
    if (b < 5 * s)
        return 0;
    std::vector<std::int16_t> counts(std::size_t(region.Height()) + 2, 0);
    std::int16_t lo = 0, hi = 0, mean = 0;
    const ShortRect band{std::int16_t(region.left), std::int16_t(region.top), std::int16_t(region.right),
                         std::int16_t(region.bottom)};
    m_runPage.RowProfile(band, &lo, &hi, &mean, counts.data(), m_runPage.m_pRowRuns);
    int rows[5] = {};
    // The count is tested first, because with fewer than five lines the rest of rows is still zero
    // and the gaps mean nothing.
    if (OssiaLineRows(counts.data(), region.Height(), b, s, rows) != 5 || !OssiaGapsRegular(rows))
        return 0;
    ShortRect grown{band.left, std::int16_t(region.top + rows[0]), band.right, std::int16_t(region.top + rows[4])};
    m_runPage.GrowToWhiteColumns(grown);
    if (grown.right - grown.left < 5 * s)
        return 0;
    nRunningX = grown.right;

    StaveRecord rec{};
    rec.w[kSwLeft] = grown.left;
    rec.w[kSwRight] = grown.right;
    rec.w[kSwSpacing] = rows[4] - rows[3];
    rec.w[kSwColumnBlack] = 2;
    rec.w[kSwSampleCount] = 2;
    rec.w[kSwOssia] = 1;
    // Two samples, one at each end, hold x, the number of lines and the five line rows. Both get
    // the same rows, so the stave is stored as level; region.top turns rows of the band into page
    // rows.
    for (int k = 0; k < 2; ++k) {
        std::int32_t* p = rec.Sample(k);
        p[0] = k == 0 ? grown.left : grown.right;
        p[1] = 5;
        for (int l = 0; l < 5; ++l)
            p[2 + l] = region.top + rows[l];
    }
    if (bInsert) {
        rec.w[kSwSystem] |= 4;
        // The flag on the following stave must be set before the records move, since this slot is
        // overwritten by the new record afterwards.
        StaveRecord& next = staves.records[nPosition];
        if (next.w[kSwSystem] & 8)
            rec.w[kSwSystem] |= 8;
        else
            next.w[kSwSystem] |= 8;
        // Copied from the end because the ranges overlap: with nPosition 1 and nCount 3, records 1
        // and 2 move to 2 and 3. The count check at the top guarantees the extra slot.
        std::copy_backward(staves.records + nPosition, staves.records + nCount, staves.records + nCount + 1);
        staves.records[nPosition] = rec;
    } else {
        rec.w[kSwSystem] |= 8;
        staves.records[nCount] = rec;
    }
    staves.count = nCount + 1;
    return 1;
}

int CPageRecognizer::OssiaPass(StaveList& staves, BarlineEntry* pBarlines, CRecogPageResult* pResult)
{
    using namespace ossia_detail;
    if (!pBarlines)
        return 0;
    const int nSide = 8 * std::max(PageWidth(), PageHeight());
    const SIZE_T sizes[10] = {2008, 2008, 2008, 2008, SIZE_T(nSide), SIZE_T(nSide), 2008, 2008, 4, 4};
    HGLOBAL blocks[10] = {};
    // GlobalFree returns null on success, which clears the handle, and null entries are skipped,
    // so this also works after a partly failed allocation.
    auto freeBlocks = [&blocks]() {
        for (HGLOBAL& h : blocks)
            if (h)
                h = GlobalFree(h);
    };
    for (int k = 0; k < 10; ++k) {
        blocks[k] = GlobalAlloc(GHND, sizes[k]);
        if (!blocks[k] || !GlobalBlock(blocks[k])) {
            freeBlocks();
            CString text, caption;
            text.LoadString(kStrOssiaNoMemory);
            caption.LoadString(kStrCaptionError);
            MessageBoxA(nullptr, text, caption, MB_ICONSTOP | MB_OK);
            return 0;
        }
    }
    if (pResult)
        pResult->ResetCursor(0);
    int d = 0;
    // i counts barline blocks and d stave records. They drift apart as ossias go in: after one
    // insertion at stave 0 that stave is record 1, and the next round pairs block 1 with record 2.
    for (int i = 0; i < kMaxStaves && d < std::min(staves.count, kMaxStaves); ++i, ++d) {
        while (d < staves.count && staves.records[d].w[kSwOssia])
            ++d;
        if (d >= staves.count)
            break;
        SetCurrentStave(staves, d);
        BarlineEntry* pBlock = BarlineBlock(pBarlines, i);
        // Both entries are put back after the measure loop, so changes made to them for this
        // search do not last.
        const BarlineEntry savedHeader = pBlock[0];
        const BarlineEntry savedEntry2 = pBlock[2];
        const int s = spacingOf(staves.records[d]);
        SetClosingEntry(pBlock, staves.records[d], m_nSmallUnit);
        const int nWork = pBlock[0].v[4];
        // Entry 1 opens the first measure if it lies more than one spacing right of the stave's
        // left end, otherwise entry 2 is the first: with left 50 and s = 10, an entry at 65 starts
        // at 1 and one at 55 at 2.
        int k = pBlock[1].v[0] - staves.records[d].w[kSwLeft] > s ? 1 : 2;
        int nLastRight = 0;
        for (; k <= nWork && k < kBarlineEntriesPerStave; ++k) {
            // Fetched anew for each measure, because an insertion shifts the records and the
            // neighbour indices.
            const StaveRecord* pAbove = staves.previous >= 0 ? &staves.records[staves.previous] : nullptr;
            const StaveRecord* pBelow = staves.next >= 0 ? &staves.records[staves.next] : nullptr;
            ZoneRecord zones;
            const std::int16_t savedEnd = pBlock[0].v[0];
            // The header holds nWork just for this call and is restored before the result is
            // tested, so leaving the loop cannot skip it.
            pBlock[0].v[0] = std::int16_t(nWork);
            const int nRegion = MeasureZones(*this, k, staves.records[d], pAbove, pBelow, zones, pBlock);
            pBlock[0].v[0] = savedEnd;
            if (!nRegion)
                break;
            CRect region(zones.upper.left, zones.upper.top, zones.upper.right, zones.upper.bottom);
            // An ossia may have grown past its measure; starting right of it keeps it from being
            // added again. If it ended at 480, a region from 450 starts at 481.
            if (region.left <= nLastRight)
                region.left = nLastRight + 1;
            if (AddOssiaStave(region, staves, d, nLastRight, true)) {
                // The insertion pushed the main stave one record down, so d follows it and the
                // neighbours are set again.
                ++d;
                SetCurrentStave(staves, d);
            }
        }
        pBlock[0] = savedHeader;
        pBlock[2] = savedEntry2;
    }
    if (pResult)
        pResult->AddOssias(staves);
    freeBlocks();
    return 0;
}

} // namespace bv
