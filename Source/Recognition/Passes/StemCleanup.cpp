// The page clean-up of a recognised stem: its symbols erased from the
// working page, and its parts outside the stave lines copied into a page
// bitmap.
#include "Recognition/Passes/GraceNotes.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstring>

namespace bv {

namespace stemcleanup_detail {

// The two colour entries of a one-bit DIB, four bytes each, lie between the header and the rows.
constexpr std::uint32_t kCleanupPaletteBytes = 8;

// Bytes in a row padded to whole 32-bit words, as DIB rows are: 33 pixels give 64 >> 3 = 8 bytes.
int CleanupStrideOf(int nWidth)
{
    return ((nWidth + 31) >> 3) & ~3;
}

// Accepts only bottom-up one-bit bitmaps, the layout PackedRowOf computes with. A size field of 0
// is allowed; any other value must cover all rows.
bool IsPackedPage(const BITMAPINFOHEADER* pDib)
{
    if (!pDib || pDib->biSize < sizeof(BITMAPINFOHEADER) || pDib->biBitCount != 1 || pDib->biWidth <= 0 ||
        pDib->biWidth > 0xFFFF || pDib->biHeight <= 0 || pDib->biHeight > 0xFFFF)
        return false;
    const std::uint64_t rows = std::uint64_t(CleanupStrideOf(pDib->biWidth)) * std::uint64_t(pDib->biHeight);
    return pDib->biSizeImage == 0 || pDib->biSizeImage >= rows;
}

// y counts from the top of the page but the rows are stored from the bottom, so y = 0 of 100 rows
// is stored row 99. y must lie inside the page.
const std::uint8_t* PackedRowOf(const BITMAPINFOHEADER* pDib, int y)
{
    return reinterpret_cast<const std::uint8_t*>(pDib) + pDib->biSize + kCleanupPaletteBytes +
           std::size_t(pDib->biHeight - 1 - y) * std::size_t(CleanupStrideOf(pDib->biWidth));
}

// The stem rectangle widened for erasing and copying.
CRect WidenedStem(const CLocStem& stem, int S)
{
    CRect r = stem.m_stemRect;
    // Each side grows by the stem's own width, at least 2 columns: a stem 3 wide becomes 9 wide.
    // The result may leave the page.
    const int dx = std::max<int>(r.Width(), 2);
    r.left -= dx;
    r.right += dx;
    r.top -= S / 4;
    r.bottom += S / 4;
    return r;
}

int CleanupSpacingOf(const CStaveParams& params)
{
    // Without a stave record the spacing is 0, and WidenedStem then adds no rows.
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

void EraseIfAny(PageEraser& eraser, const CRect& r)
{
    if (r.right > r.left && r.bottom > r.top)
        eraser.EraseRect(r);
}

} // namespace stemcleanup_detail

void CopyRegionBits(BITMAPINFOHEADER* pTarget, const CRect& rect, const BITMAPINFOHEADER* pSource)
{
    using namespace stemcleanup_detail;
    // Equal sizes give equal strides, so one byte index and one mask serve both pages below.
    if (!IsPackedPage(pTarget) || !IsPackedPage(pSource) || pTarget->biWidth != pSource->biWidth ||
        pTarget->biHeight != pSource->biHeight)
        return;
    const int left = std::max<int>(rect.left, 0), right = std::min<int>(rect.right, pSource->biWidth);
    const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, pSource->biHeight);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* pFrom = PackedRowOf(pSource, y);
        auto* pTo = const_cast<std::uint8_t*>(PackedRowOf(pTarget, y));
        for (int x = left; x < right; ++x) {
            const std::uint8_t mask = std::uint8_t(0x80 >> (x & 7));
            // White pixels are copied as well as black ones, and bits outside the rectangle stay
            // as they were. Column 10 is byte 1, mask 0x20.
            pTo[x >> 3] = std::uint8_t((pTo[x >> 3] & ~mask) | (pFrom[x >> 3] & mask));
        }
    }
}

// Grows the head by a quarter of its height at top and bottom, then pulls each edge in to a stave
// line close to it. A head on rows 100 to 120 with spacing 20 grows to 95 to 125; a line at 98
// makes the top 98, one at 121 the bottom 122.
CRect SnappedHeadRect(const CRect& head, const CStaveParams& params)
{
    CRect r = head;
    const int g = head.Height() / 4;
    r.top -= g;
    r.bottom += g;
    if (!params.m_pStave)
        return r;
    const int q = stemcleanup_detail::CleanupSpacingOf(params) / 4;
    LinesAtX lines{};
    lines.w[0] = (r.left + r.right) / 2;
    GetStaveLinesAt(lines, *params.m_pStave);
    const int n = SampleLineCount(lines.w);
    // Both loops measure against the grown edges, so one snap does not shift the window for the
    // next line.
    const CRect grown = r;
    for (int i = 0; i < n; ++i) {
        const int y = lines.w[2 + i];
        if (y >= grown.top && y <= grown.top + q)
            r.top = y;
    }
    for (int i = n - 1; i >= 0; --i) {
        const int y = lines.w[2 + i];
        if (y < grown.bottom && y >= grown.bottom - q)
            r.bottom = y + 1;
    }
    return r;
}

// Mode 0 erases the stem, flag, heads and accidentals; any other mode erases only accidentals
// whose extra is not zero.
void CLocStem::EraseFromPage(PageEraser& eraser, int nMode, CStaveParams& params)
{
    using namespace stemcleanup_detail;
    const int nNotes = std::clamp<int>(m_nNotes, 0, kStemNotes);
    if (nMode == 0) {
        if (m_stemRect.Width() > 0 && m_stemRect.Height() > 0)
            EraseIfAny(eraser, WidenedStem(*this, CleanupSpacingOf(params)));
        if (m_nFlagCount > 0)
            EraseIfAny(eraser, m_flagRect);
        for (int i = 0; i < nNotes; ++i)
            if (m_notes[i].headRect.Width() > 0 && m_notes[i].headRect.Height() > 0)
                EraseIfAny(eraser, SnappedHeadRect(m_notes[i].headRect, params));
    }
    for (int i = 0; i < nNotes; ++i) {
        const StemNote& note = m_notes[i];
        if (note.accidental == -1 || (nMode != 0 && note.accidentalExtra == 0))
            continue;
        EraseIfAny(eraser, note.accidentalRect);
    }
}

void CLocStem::CopyOutsideParts(BITMAPINFOHEADER* pTarget, const BITMAPINFOHEADER* pSource, CStaveParams& params)
{
    using namespace stemcleanup_detail;
    if (!params.m_pStave || !IsPackedPage(pTarget) || !IsPackedPage(pSource))
        return;
    auto copyOutside = [&](const CRect& r) {
        int nTop = 0, nBottom = 0;
        if (r.Width() <= 0 || r.Height() <= 0 || !StaveEdgesAt(*params.m_pStave, (r.left + r.right) / 2, nTop, nBottom))
            return;
        // A part the rectangle does not reach comes out without height and is dropped below. With
        // stave edges at 200 and 280, a rectangle from 150 to 300 leaves 150 to 200 and 281 to
        // 300.
        const CRect above(r.left, r.top, r.right, std::min<int>(r.bottom, nTop));
        const CRect below(r.left, std::max<int>(r.top, nBottom + 1), r.right, r.bottom);
        for (const CRect& part : {above, below}) {
            CRect clipped(std::max<int>(part.left, 0), std::max<int>(part.top, 0),
                          std::min<int>(part.right, pSource->biWidth), std::min<int>(part.bottom, pSource->biHeight));
            if (clipped.Width() > 0 && clipped.Height() > 0)
                CopyRegionBits(pTarget, clipped, pSource);
        }
    };
    if (m_stemRect.Width() > 0 && m_stemRect.Height() > 0)
        copyOutside(WidenedStem(*this, CleanupSpacingOf(params)));
    for (int i = 0; i < std::clamp<int>(m_nNotes, 0, kStemNotes); ++i)
        if (m_notes[i].headRect.Width() > 0 && m_notes[i].headRect.Height() > 0)
            copyOutside(SnappedHeadRect(m_notes[i].headRect, params));
}

void EraseStemFromPage(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nFlag)
{
    if (!rec.m_pEraser || !rec.m_pEraser->IsBound())
        return;
    stem.EraseFromPage(*rec.m_pEraser, nFlag, stave.Params());
}

} // namespace bv
