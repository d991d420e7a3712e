/*
 * Edits the packed 1-bit page of a request in place, so whoever holds the request sees the changes
 * at once. Bind has to come first: it checks the page, caches its bits and geometry, and cuts the
 * staff lines into zones indexed by row. EraseRect and EraseBand both work through EraseRowSpan,
 * which leaves those zones out, while RepaintZones fills them with ink. None of the pixel edits
 * touches the run-length page, so RebuildRuns has to follow them before the runs are read again.
 * Snapshot, RestoreRect and SwapImage exchange pixels or whole pages with copies of equal size.
 */
#include "PageEraser.h"

#include <algorithm>
#include <cstring>

namespace bv {

namespace {

// Two colour entries of four bytes each lie between the header and the rows.
constexpr std::uint32_t kPaletteBytes = 8;
// The sub-segment levels the zones may be cut into.
constexpr int kMaxZoneLevels = 8;

// Sets (paper) or clears (ink) the pixels start <= x < end of a row.
void FillSpan(std::uint8_t* pRow, int start, int end, bool bPaper)
{
    if (start >= end)
        return;
    // The end is exclusive, so the last byte is that of pixel end - 1. For pixels 3 to 12 (end 13)
    // the bytes are 0 and 1, with masks 0x1F and 0xF8.
    const int first = start >> 3, last = (end - 1) >> 3;
    const std::uint8_t headMask = std::uint8_t(0xFF >> (start & 7));
    const std::uint8_t tailMask = std::uint8_t(0xFF << (7 - ((end - 1) & 7)));
    auto apply = [bPaper](std::uint8_t& byte, std::uint8_t mask) {
        byte = bPaper ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
    };
    // A span within one byte needs both masks at once; the general path would paint beyond the
    // span and give memset a length of -1 turned into a huge size.
    if (first == last) {
        apply(pRow[first], std::uint8_t(headMask & tailMask));
        return;
    }
    apply(pRow[first], headMask);
    std::memset(pRow + first + 1, bPaper ? 0xFF : 0x00, std::size_t(last - first - 1));
    apply(pRow[last], tailMask);
}

// Copies the pixels start <= x < end of a row from another row.
void CopySpan(std::uint8_t* pRow, const std::uint8_t* pFrom, int start, int end)
{
    if (start >= end)
        return;
    const int first = start >> 3, last = (end - 1) >> 3;
    const std::uint8_t headMask = std::uint8_t(0xFF >> (start & 7));
    const std::uint8_t tailMask = std::uint8_t(0xFF << (7 - ((end - 1) & 7)));
    auto apply = [](std::uint8_t& byte, std::uint8_t from, std::uint8_t mask) {
        // Bits outside the mask keep the target's value, so neighbouring pixels in the edge bytes
        // survive.
        byte = std::uint8_t((byte & ~mask) | (from & mask));
    };
    if (first == last) {
        apply(pRow[first], pFrom[first], std::uint8_t(headMask & tailMask));
        return;
    }
    apply(pRow[first], pFrom[first], headMask);
    std::memcpy(pRow + first + 1, pFrom + first + 1, std::size_t(last - first - 1));
    apply(pRow[last], pFrom[last], tailMask);
}

int StrideOf(int width)
{
    // Rows are padded to whole 32-bit words: a width of 32 takes 4 bytes, a width of 33 takes 8.
    return ((width + 31) >> 3) & ~3;
}

// A bottom-up 1-bit page the eraser can work on, whose stated image size
// (when given) holds all its rows.
bool UsablePage(const BITMAPINFOHEADER* pDib)
{
    // A negative height would mean a top-down page, which the row arithmetic here does not handle.
    // The upper limits let width and height fit the 16-bit fields of m_info.
    if (!pDib || pDib->biSize < sizeof(BITMAPINFOHEADER) || pDib->biBitCount != 1 || pDib->biWidth <= 0 ||
        pDib->biWidth > 0xFFFF || pDib->biHeight <= 0 || pDib->biHeight > 0xFFFF)
        return false;
    const std::uint64_t rows = std::uint64_t(StrideOf(pDib->biWidth)) * std::uint64_t(pDib->biHeight);
    return pDib->biSizeImage == 0 || pDib->biSizeImage >= rows;
}

std::uint8_t* BitsOf(const BITMAPINFOHEADER* pDib)
{
    // The header's own biSize is used, not the structure's size, so longer header variants still
    // lead to the right place.
    return const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(pDib)) + pDib->biSize + kPaletteBytes;
}

} // namespace

PageEraser::PageEraser(CRleImage* pRunPage) : m_pRunPage(pRunPage) {}

PageEraser::~PageEraser()
{
    // This lets go of the page without freeing it; neither the page nor the run-length page
    // belongs to the eraser.
    Unbind();
}

BITMAPINFOHEADER* PageEraser::Image() const
{
    // The working page is the request's own image block.
    return m_pRequest ? const_cast<BITMAPINFOHEADER*>(m_pRequest->ocrImages.bilevel) : nullptr;
}

bool PageEraser::Bind(RecogPageRequest& request, const StaveList& staves, int k)
{
    // The old binding goes first, so a refused page leaves the eraser unbound and not on the
    // previous page.
    Unbind();
    // The erase-all setting does not outlast a binding: SetEraseAll has to be called after Bind.
    m_bEraseAll = 0;
    const BITMAPINFOHEADER* pDib = request.ocrImages.bilevel;
    if (!UsablePage(pDib))
        return false;
    m_pRequest = &request;
    m_pBits = BitsOf(pDib);
    m_nStride = StrideOf(pDib->biWidth);
    m_nHeight = pDib->biHeight;
    m_info.width = std::uint16_t(pDib->biWidth & 0xFFFF);
    m_info.height = std::uint16_t(pDib->biHeight & 0xFFFF);
    m_info.stride = std::uint16_t(StrideOf(m_info.width));
    m_info.byteSize = std::uint32_t(m_info.stride) * m_info.height;
    m_info.polarity = 1;
    // The height has to be set by now, since the row index is sized by it. The clamp allows 1 to
    // 256 pieces between two samples.
    BuildZones(staves, std::clamp(k, 0, kMaxZoneLevels));
    m_bBound = 1;
    return true;
}

void PageEraser::BuildZones(const StaveList& staves, int k)
{
    const int pieces = 1 << k;
    const int nStaves = std::clamp(staves.count, 0, kMaxStaves);
    // This pass counts the zones and the second fills them by index, so both must walk staves,
    // samples and lines alike. One stave with 3 samples of 5 lines and k = 2 gives 2 * 5 * 4 = 40
    // zones.
    std::size_t total = 0;
    for (int i = 0; i < nStaves; ++i) {
        const StaveRecord& stave = staves.records[i];
        for (int j = 0; j + 1 < stave.SampleCount(); ++j)
            total += std::size_t(pieces) *
                     std::size_t(std::min(SampleLineCount(stave.Sample(j)), SampleLineCount(stave.Sample(j + 1))));
    }
    m_zones.assign(total, EraserZone{});
    m_nZoneCount = 0;

    std::vector<std::int32_t> xs(std::size_t(pieces) + 1), ys(std::size_t(pieces) + 1);
    int narrowest = 65535;
    for (int i = 0; i < nStaves; ++i) {
        const StaveRecord& stave = staves.records[i];
        const int margin = stave.w[kSwColumnBlack] / 10;
        for (int j = 0; j + 1 < stave.SampleCount(); ++j) {
            const std::int32_t* a = stave.Sample(j);
            const std::int32_t* b = stave.Sample(j + 1);
            const int lines = std::min(SampleLineCount(a), SampleLineCount(b));
            for (int line = 0; line < lines; ++line) {
                xs[0] = a[0];
                ys[0] = a[2 + line];
                xs[std::size_t(pieces)] = b[0];
                ys[std::size_t(pieces)] = b[2 + line];
                // Halves the stretches from coarse to fine, each midpoint resting on two points
                // already set. With 4 pieces from column 0 to 100, the step 2 sets 50, then the
                // step 1 sets 25 and 75.
                for (int d = pieces / 2; d >= 1; d /= 2)
                    for (int m = d; m < pieces; m += 2 * d) {
                        xs[std::size_t(m)] = (xs[std::size_t(m - d)] + xs[std::size_t(m + d)]) >> 1;
                        ys[std::size_t(m)] = (ys[std::size_t(m - d)] + ys[std::size_t(m + d)]) >> 1;
                    }
                for (int n = 0; n < pieces; ++n) {
                    EraserZone& z = m_zones[std::size_t(m_nZoneCount++)];
                    z.left = xs[std::size_t(n)];
                    z.right = xs[std::size_t(n + 1)];
                    // The zone spans the rows of both ends of its piece, so a sloping line stays
                    // covered; more pieces keep these boxes flatter.
                    z.top = std::min(ys[std::size_t(n)], ys[std::size_t(n + 1)]) - margin;
                    z.bottom = std::max(ys[std::size_t(n)], ys[std::size_t(n + 1)]) + margin;
                    narrowest = std::min(narrowest, z.right - z.left);
                }
            }
        }
    }
    // EraseRowSpan tests just the two ends of each stretch, so a stretch must not be wide enough
    // to hold a whole zone in its middle. A narrowest zone of 12 columns gives stretches of 10;
    // the minimum of 1 keeps that loop moving.
    m_nStep = narrowest - 2;
    if (m_nStep <= 0)
        m_nStep = 1;
    IndexZoneRows();
}

void PageEraser::IndexZoneRows()
{
    // Counts go in one place late so that the running sum turns them into starts: rows holding 2,
    // 0 and 1 zones give 0, 2, 2, 3.
    m_rowStart.assign(std::size_t(m_nHeight) + 1, 0);
    for (int i = 0; i < m_nZoneCount; ++i) {
        const EraserZone& z = m_zones[std::size_t(i)];
        for (int y = std::max(z.top, 0); y <= std::min(z.bottom, m_nHeight - 1); ++y)
            ++m_rowStart[std::size_t(y) + 1];
    }
    for (int y = 0; y < m_nHeight; ++y)
        m_rowStart[std::size_t(y) + 1] += m_rowStart[std::size_t(y)];
    m_rowZones.assign(std::size_t(m_rowStart[std::size_t(m_nHeight)]), 0);
    // These are write positions that advance as zones are placed; m_rowStart itself has to stay as
    // it is for the lookups.
    std::vector<std::int32_t> fill(m_rowStart.begin(), m_rowStart.end() - 1);
    for (int i = 0; i < m_nZoneCount; ++i) {
        const EraserZone& z = m_zones[std::size_t(i)];
        for (int y = std::max(z.top, 0); y <= std::min(z.bottom, m_nHeight - 1); ++y)
            m_rowZones[std::size_t(fill[std::size_t(y)]++)] = i;
    }
}

void PageEraser::Unbind()
{
    m_zones.clear();
    m_zones.shrink_to_fit();
    m_rowStart.clear();
    m_rowZones.clear();
    m_nZoneCount = 0;
    m_bBound = 0;
    // The page goes with the request: nothing is touched until the next Bind.
    m_pRequest = nullptr;
    // The null pointer is what stops later erasing, repainting, encoding and copying, since the
    // height and m_info keep their old values.
    m_pBits = nullptr;
}

void PageEraser::EraseRowSpan(int y, int x0, int x1)
{
    if (!m_pBits || y < 0 || y >= m_nHeight)
        return;
    // Clipping here lets callers pass columns beyond the page.
    const int begin = std::max(x0, 0);
    const int end = std::min<int>(m_info.width, x1);
    if (begin >= end)
        return;
    std::uint8_t* pRow = Row(y);
    for (int d = begin; d < end; d += m_nStep) {
        int start = d;
        int stop = std::min(end, d + m_nStep);
        if (!m_bEraseAll && !m_rowStart.empty()) {
            for (int k = m_rowStart[std::size_t(y)]; k < m_rowStart[std::size_t(y) + 1]; ++k) {
                const EraserZone& z = m_zones[std::size_t(m_rowZones[std::size_t(k)])];
                // A zone over the start pushes it right, one over the end pulls it left. For the
                // stretch 100 to 110 and a zone 90 to 104, columns 104 to 109 are cleared. A zone
                // over the whole stretch leaves start beyond stop, and nothing is painted.
                if (z.left <= start && start < z.right)
                    start = z.right;
                if (z.left < stop && stop <= z.right)
                    stop = z.left;
            }
        }
        if (start <= stop)
            FillSpan(pRow, start, stop, true);
    }
}

void PageEraser::EraseRect(const CRect& rect)
{
    if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0)
        return;
    const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, m_nHeight);
    for (int y = top; y < bottom; ++y)
        EraseRowSpan(y, rect.left, rect.right);
}

void PageEraser::EraseBand(int xL, int topL, int bottomL, int xR, int topR, int bottomR)
{
    const std::int64_t w = std::int64_t(xR) - xL;
    const int topMin = std::min(topL, topR), topMax = std::max(topL, topR);
    const int bottomMin = std::min(bottomL, bottomR), bottomMax = std::max(bottomL, bottomR);
    const int from = std::max(topMin, 0), to = std::min(bottomMax, m_nHeight);
    for (int y = from; y < to; ++y) {
        // c and d are the offsets from xL at which this row crosses the top and the bottom edge. A
        // level edge has no crossing, which also avoids a division by zero.
        bool hasC = false, hasD = false;
        std::int64_t c = 0, d = 0;
        if (y >= topMin && y <= topMax && topL != topR) {
            const std::int64_t s = std::int64_t(y - topMin) * w;
            c = topR < topL ? w - s / (topL - topR) : s / (topR - topL);
            hasC = true;
        }
        if (y >= bottomMin && y <= bottomMax && bottomL != bottomR) {
            const std::int64_t s = std::int64_t(y - bottomMin) * w;
            d = bottomR < bottomL ? w - s / (bottomL - bottomR) : s / (bottomR - bottomL);
            hasD = true;
        }
        bool hasStart = false, hasEnd = false;
        std::int64_t startCross = 0, endCross = 0;
        if (hasC && hasD) {
            // A row cut by both edges is erased between the two crossings, whichever comes first.
            if (d < c)
                std::swap(c, d);
            startCross = c, hasStart = true;
            endCross = d, hasEnd = true;
        } else if (hasD) {
            if (bottomL <= y && y <= bottomR)
                startCross = d, hasStart = true;
            else
                endCross = d, hasEnd = true;
        } else if (hasC) {
            // For a top edge falling from row 10 at column 0 to row 20 at column 100, row 15
            // crosses at 50 and columns 0 to 49 lie below the edge. An edge rising to the right
            // keeps the part after the crossing instead.
            if (topL <= y && y <= topR)
                endCross = c, hasEnd = true;
            else
                startCross = c, hasStart = true;
        }
        std::int64_t start = xL;
        if (hasStart && xL + startCross <= xR)
            start = xL + startCross;
        const std::int64_t end = hasEnd ? std::min<std::int64_t>(xR, xL + endCross) : xR;
        EraseRowSpan(y, int(start), int(end));
    }
}

void PageEraser::RepaintZones()
{
    if (!m_pBits)
        return;
    for (int i = 0; i < m_nZoneCount; ++i) {
        const EraserZone& z = m_zones[std::size_t(i)];
        const int start = std::max(z.left, 0), end = std::min<int>(z.right, m_info.width);
        if (start >= end)
            continue;
        // The full zone rectangle turns to ink, margins included, whatever the erase-all setting;
        // the bottom row belongs to the zone.
        for (int y = std::max(z.top, 0); y <= std::min(z.bottom, m_nHeight - 1); ++y)
            FillSpan(Row(y), start, end, false);
    }
}

int PageEraser::RebuildRuns()
{
    if (!m_pBits || !m_pRunPage)
        return 0;
    const RlePageInfo info = MakeRlePageInfo(m_info.width, m_info.height, m_info.polarity);
    // The whole page is encoded anew, so one call after a batch of edits is enough.
    return EncodeRunPage(*m_pRunPage, info, m_pBits);
}

BITMAPINFOHEADER* PageEraser::Snapshot() const
{
    const BITMAPINFOHEADER* pDib = Image();
    if (!m_pBits || !pDib)
        return nullptr;
    const std::size_t head = std::size_t(pDib->biSize) + kPaletteBytes;
    const std::size_t size = head + std::size_t(m_info.byteSize);
    auto* pCopy = new std::uint8_t[size];
    std::memcpy(pCopy, pDib, head);
    std::memcpy(pCopy + head, m_pBits, m_info.byteSize);
    auto* pHeader = reinterpret_cast<BITMAPINFOHEADER*>(pCopy);
    // The source may state 0 here; the copy states its real size, which UsablePage accepts when
    // the copy comes back through SwapImage or RestoreRect.
    pHeader->biSizeImage = m_info.byteSize;
    return pHeader;
}

void PageEraser::FreeCopy(BITMAPINFOHEADER* pCopy)
{
    // The block was allocated as a byte array and has to be deleted as one; null is allowed.
    delete[] reinterpret_cast<std::uint8_t*>(pCopy);
}

bool PageEraser::SameGeometry(const BITMAPINFOHEADER* pDib) const
{
    // UsablePage comes first because it also turns away null before the fields are read.
    return UsablePage(pDib) && pDib->biWidth == m_info.width && pDib->biHeight == m_info.height;
}

void PageEraser::RestoreRect(const CRect& rect, const BITMAPINFOHEADER* pCopy)
{
    if (!m_pBits || !SameGeometry(pCopy))
        return;
    const std::uint8_t* pFromBits = BitsOf(pCopy);
    const int start = std::max<int>(rect.left, 0), end = std::min<int>(rect.right, m_info.width);
    if (start >= end)
        return;
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, m_nHeight); ++y) {
        // Equal geometry gives both pages the same stride, so one offset serves both. Row 0 of a
        // 100-row page lies 99 strides in. Zones are not spared here.
        const std::size_t offset = std::size_t(m_nHeight - 1 - y) * std::size_t(m_nStride);
        CopySpan(m_pBits + offset, pFromBits + offset, start, end);
    }
}

BITMAPINFOHEADER* PageEraser::SwapImage(BITMAPINFOHEADER* pDib)
{
    if (!m_pRequest || !SameGeometry(pDib))
        return nullptr;
    BITMAPINFOHEADER* pOld = Image();
    m_pRequest->ocrImages.bilevel = pDib;
    // Zones, stride and size remain valid for a page of equal geometry; the cached bits alone must
    // follow. The caller takes charge of the returned page.
    m_pBits = BitsOf(pDib);
    return pOld;
}

} // namespace bv
