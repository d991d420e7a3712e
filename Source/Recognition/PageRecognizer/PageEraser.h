// The working page eraser of a recognizer: clears recognised items from the
// bilevel page of the request (sparing the staff-line zones unless told to
// erase all), repaints the staff lines, keeps the run-length page in step,
// and snapshots, swaps and restores page copies.
//
// The page is a packed 1-bit DIB: header, two palette entries, rows
// bottom-up; a 1 bit is paper, pixel x is bit 7 - x % 8 of byte x / 8.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/ocr/TextOcr.h"

#include <cstdint>
#include <vector>

namespace bv {

// A protected staff-line zone: columns left <= x < right, rows top <= y <=
// bottom.
struct EraserZone
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What the run-length encoders are handed.
struct EraserImageInfo
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t stride = 0;
    std::uint32_t byteSize = 0;
    std::int32_t polarity = 1;
};

class PageEraser
{
public:
    explicit PageEraser(CRleImage* pRunPage);
    ~PageEraser();
    PageEraser(const PageEraser&) = delete;
    PageEraser& operator=(const PageEraser&) = delete;

    // Binds the request's page and builds the zones of the staves with 2^k
    // pieces between neighbouring samples. False (unbound) when the request
    // holds no usable 1-bit page.
    bool Bind(RecogPageRequest& request, const StaveList& staves, int k);
    // Frees the zones and lets go of the page.
    void Unbind();
    void SetEraseAll(bool bEraseAll) { m_bEraseAll = bEraseAll ? 1 : 0; }

    // Right and bottom exclusive.
    void EraseRect(const CRect& rect);
    void EraseRowSpan(int y, int x0, int x1);
    // The quadrilateral with left side column xL from topL to bottomL and
    // right side column xR from topR to bottomR.
    void EraseBand(int xL, int topL, int bottomL, int xR, int topR, int bottomR);
    void RepaintZones();
    // 1 when both encoders succeed.
    int RebuildRuns();

    // A new copy of the whole packed page; free it with FreeCopy.
    BITMAPINFOHEADER* Snapshot() const;
    static void FreeCopy(BITMAPINFOHEADER* pCopy);
    // Copies the pixels of the rectangle from a page of the same geometry.
    void RestoreRect(const CRect& rect, const BITMAPINFOHEADER* pCopy);
    // Puts another page of the same geometry into the request and returns
    // the one it replaces; null (nothing changed) for a missing or
    // different page.
    BITMAPINFOHEADER* SwapImage(BITMAPINFOHEADER* pDib);

    bool IsBound() const { return m_bBound != 0; }
    int ZoneCount() const { return m_nZoneCount; }
    const EraserZone& Zone(int i) const { return m_zones[std::size_t(i)]; }
    int Step() const { return m_nStep; }
    std::uint8_t* Bits() const { return m_pBits; }
    BITMAPINFOHEADER* Image() const;

    std::uint8_t m_bBound = 0;
    RecogPageRequest* m_pRequest = nullptr;
    CRleImage* m_pRunPage = nullptr;
    std::uint8_t* m_pBits = nullptr;
    std::int32_t m_nStride = 0;
    std::int32_t m_nHeight = 0;
    std::vector<EraserZone> m_zones;
    std::int32_t m_nZoneCount = 0;
    std::int32_t m_nStep = 1;
    std::uint8_t m_bEraseAll = 0;
    EraserImageInfo m_info;

private:
    // Zones holding each row, in zone order: the zones of row y are
    // m_rowZones[m_rowStart[y] .. m_rowStart[y + 1]).
    std::vector<std::int32_t> m_rowStart;
    std::vector<std::int32_t> m_rowZones;
    void IndexZoneRows();
    std::uint8_t* Row(int y) const { return m_pBits + std::size_t(m_nHeight - 1 - y) * std::size_t(m_nStride); }
    void BuildZones(const StaveList& staves, int k);
    bool SameGeometry(const BITMAPINFOHEADER* pDib) const;
};

} // namespace bv
