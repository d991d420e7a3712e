// Volta endings: the bracket search from a seed and the reading of the
// ending numbers.
#include "Recognition/Recognizers/Lines/Ending.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Recognition/ocr/TextOcr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bv {

CEnding::CEnding(int nStave, const CRect& rect, bool bLeftHook, bool bRightHook)
    : m_nStave(nStave), m_rect(rect), m_bLeftHook(bLeftHook ? 1 : 0), m_bRightHook(bRightHook ? 1 : 0)
{
}

CEnding::CEnding(const CEnding& other)
    : CObject(), m_nStave(other.m_nStave), m_rect(other.m_rect), m_rects(other.m_rects),
      m_nNumbers(other.m_nNumbers), m_bLeftHook(other.m_bLeftHook), m_bRightHook(other.m_bRightHook)
{
}

CEnding& CEnding::operator=(const CEnding& other)
{
    m_nStave = other.m_nStave;
    m_rect = other.m_rect;
    m_rects = other.m_rects;
    m_nNumbers = other.m_nNumbers;
    m_bLeftHook = other.m_bLeftHook;
    m_bRightHook = other.m_bRightHook;
    return *this;
}

CEnding::~CEnding() = default;

void CEnding::SetNumber(int nNumber)
{
    if (nNumber >= 1 && nNumber <= 8)
        m_nNumbers = static_cast<std::uint8_t>(m_nNumbers | (1u << (nNumber - 1)));
}

namespace endingwork {

// The measures of stave d an ending is judged with.
struct EndingMeasures
{
    int S = 0;
    int W = 0;
    int C = 0;
};

EndingMeasures MeasuresOfStave(const CLocLineSymbols& loc, int d)
{
    EndingMeasures m;
    const CStaveParams& params = d == loc.CurrentStave() ? loc.Params() : loc.ParamsOf(d);
    const StaveRecord* pRecord = params.m_pStave ? params.m_pStave : loc.RecordOf(d);
    m.S = pRecord ? pRecord->w[kSwSpacing] : 0;
    m.W = params.m_nHeadWidthB;
    m.C = params.m_nBeamThickness;
    return m;
}

// The black run of column x through row y: [top, end) when black.
bool EndingColumnRun(const CRleImage& page, int x, int y, int& nTop, int& nEnd)
{
    if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height())
        return false;
    std::int16_t s = std::int16_t(y), e = 0;
    const bool black = page.ColumnRunAt(x, &s, &e) == 0;
    nTop = s;
    nEnd = e;
    return black;
}

int BlackInRow(const CRleImage& page, int y, int x0, int x1)
{
    if (y < 0 || y >= page.Height())
        return 0;
    const std::int16_t* pRecord = page.RowRuns(y);
    return pRecord ? CRleImage::CountBlackInLine(std::max(0, x0), std::min(x1, page.Width()), pRecord) : 0;
}

int BlackInColumn(const CRleImage& page, int x, int y0, int y1)
{
    if (x < 0 || x >= page.Width())
        return 0;
    const std::int16_t* pRecord = page.ColumnRuns(x);
    return pRecord ? CRleImage::CountBlackInLine(std::max(0, y0), std::min(y1, page.Height()), pRecord) : 0;
}

// The hook at columns x0..x1 below the top row e: the longest reach of the
// runs at or just below e, in rows from e; -1 when a column's next run
// lies C or more below e.
int HookBelow(const CRleImage& page, int x0, int x1, int e, int nC)
{
    int nLongest = 0;
    for (int x = x0; x <= x1; ++x) {
        int top = 0, end = 0;
        if (!EndingColumnRun(page, x, e, top, end)) {
            // The white gap below the top row; the run after it.
            if (x < 0 || x >= page.Width() || e < 0 || e >= page.Height())
                return -1;
            const int nGapEnd = end;
            if (nGapEnd - e >= nC || !EndingColumnRun(page, x, nGapEnd, top, end))
                return -1;
        }
        nLongest = std::max(nLongest, end - e);
    }
    return nLongest;
}

// Whether the rectangle meets a stem with notes of stave k whose beam band
// at either end meets it too.
bool StripOnBeam(CPageRecognizer& rec, int k, const CRect& strip)
{
    if (k < 0 || k >= rec.StaveCount())
        return false;
    CLocStave& stave = rec.GetStave(k);
    for (int i = 0; i < stave.StemCount(); ++i) {
        const CLocStem& stem = stave.GetStem(i);
        if (stem.m_nNotes <= 0 || !RectsTouch(strip, stem.m_stemRect))
            continue;
        for (int nEnd = 0; nEnd < 2; ++nEnd) {
            const RectXYWH band = stem.BeamBand(nEnd, 2);
            if (band.width <= 0 || band.height <= 0)
                continue;
            const CRect r(band.left, band.top, band.left + band.width, band.top + band.height);
            if (RectsTouch(strip, r))
                return true;
        }
    }
    return false;
}

// Whether the columns x0..x1 at row y lie on a stave (between its top and
// bottom lines, within its columns).
bool StretchOnStave(const CLocLineSymbols& loc, int x0, int x1, int y)
{
    for (int k = 0; k < loc.StaveCount(); ++k) {
        const StaveRecord* pRecord = loc.RecordOf(k);
        if (!pRecord)
            continue;
        const int left = std::max<int>(x0, pRecord->w[kSwLeft]);
        const int right = std::min<int>(x1, pRecord->w[kSwRight]);
        for (int x = left; x <= right; ++x)
            if (y + 1 >= loc.TopYOf(k, x) && y <= loc.BottomYOf(k, x))
                return true;
    }
    return false;
}

// Dense ink inside the bracket's lower half that lies on no stave: text or
// a block, not an ending.
bool DenseOffStave(const CLocLineSymbols& loc, const CRect& bracket)
{
    const CRleImage& page = *loc.m_pPage;
    const int Z = (3 * loc.S() + 1) / 2;
    if (Z <= 0)
        return false;
    const int nStep = (Z + 1) / 2;
    const int nWidth = bracket.Width();
    const int nMiddle = (bracket.top + bracket.bottom) / 2;
    for (int y = bracket.bottom - 1; y >= nMiddle; --y) {
        int x = bracket.left;
        while (x + Z <= bracket.right) {
            const int nBlack = BlackInRow(page, y, x, x + Z) + BlackInRow(page, y + 1, x, x + Z);
            if (nBlack * 1000 < 450 * 2 * Z)
                break;
            x += nStep;
        }
        const int nCovered = x > bracket.left ? x - bracket.left + Z - nStep : 0;
        if (nCovered > 0 && 3 * nCovered >= nWidth &&
            !StretchOnStave(loc, bracket.left, bracket.left + nCovered - 1, y))
            return true;
    }
    return false;
}

// Inside a guitar item (counted from a sixth of its height above its top)
// that meets it.
bool InsideGuitarItem(CPageRecognizer& rec, const CRect& r)
{
    if (!rec.m_pGuitar)
        return false;
    for (int i = 0; i < rec.m_pGuitar->GetCount(); ++i) {
        CRect item = rec.m_pGuitar->GetItem(i).rect;
        item.top -= item.Height() / 6;
        if (RectsTouch(r, item) && r.left >= item.left && r.right <= item.right && r.top >= item.top &&
            r.bottom <= item.bottom)
            return true;
    }
    return false;
}

} // namespace endingwork



bool EndingFromSeed(CLocLineSymbols& loc, const CRect& seed)
{
    if (!loc.m_pPage || !loc.m_pRecognizer || seed.IsRectEmpty())
        return false;
    const CRleImage& page = *loc.m_pPage;
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const int y = seed.top;
    const int cx = (seed.left + seed.right) / 2;
    const int S = loc.S();

    // 1-2: well above or below the current stave; below it, the next
    // stave's ending.
    if (!(loc.TopY(cx) - y > S || y - loc.BottomY(cx) > S))
        return false;
    int d = loc.CurrentStave();
    if (y > loc.BottomY(seed.left)) {
        if (d + 1 >= loc.StaveCount())
            return false;
        ++d;
    }
    const endingwork::EndingMeasures md = endingwork::MeasuresOfStave(loc, d);
    if (md.C <= 0 || md.W <= 0 || md.S <= 0)
        return false;
    if (!(loc.TopYOf(d, cx) - y > md.S || y - loc.BottomYOf(d, cx) > md.S))
        return false;

    // 3: a thin line.
    double dSum = 0;
    int nColumns = 0;
    for (int x = seed.left; x < seed.right; ++x) {
        int top = 0, end = 0;
        if (!endingwork::EndingColumnRun(page, x, y, top, end))
            continue;
        dSum += std::min(end - top, md.C);
        ++nColumns;
    }
    if (nColumns == 0)
        return false;
    const double dThickness = dSum / nColumns;
    if (!(dThickness < 0.9 * md.C))
        return false;

    // 4-5: extended, level, below the previous stave.
    int u = seed.left, B = seed.right - 1, nLeftRow = y, nRightRow = y;
    ExtendThinLine(page, u, B, y, loc.T(), 3, 5, &nLeftRow, &nRightRow);
    const int e = std::min({y, nLeftRow, nRightRow});
    if (y - e > md.C)
        return false;
    if (d > 0 && !(e > loc.BottomYOf(d - 1, u)))
        return false;

    // 6: long enough, not inside an ending found before.
    if (B - u + 1 < 5 * md.W)
        return false;
    for (int i = 0; i < loc.m_endings.GetSize(); ++i) {
        const CRect& r = loc.m_endings[i]->m_rect;
        if (u >= r.left && B < r.right && e >= r.top && e < r.bottom)
            return false;
    }

    // 7: not on a beam.
    const int nStripHeight = std::min(int(std::lround(dThickness)), md.C);
    const CRect strip(u, e, B + 1, e + std::max(1, nStripHeight));
    int nNearest = -1;
    rec.NearestStave(strip, &nNearest);
    if (nNearest >= 0)
        for (int k = nNearest - 1; k <= nNearest + 1; ++k)
            if (endingwork::StripOnBeam(rec, k, strip))
                return false;

    // 8-11: the hooks.
    const int nHalf = md.W / 2;
    const double dHookMin = 1.5 * md.S;
    CRect bracket(u, e, B + 1, e);
    const int nLeftHook = nHalf > 0 ? endingwork::HookBelow(page, u, u + nHalf - 1, e, md.C) : 0;
    if (nLeftHook < 0)
        return false;
    bracket.bottom = e + nLeftHook;
    const bool bLeftHook = bracket.Height() >= dHookMin;
    if (!(bracket.bottom - 1 < loc.TopYOf(d, u)))
        return false;
    const int nRightHook = nHalf > 0 ? endingwork::HookBelow(page, B - nHalf + 1, B, e, md.C) : 0;
    if (nRightHook < 0)
        return false;
    const bool bRightHook = nRightHook >= dHookMin;
    if (!bLeftHook && !bRightHook)
        return false;
    bracket.bottom = e + std::max(nLeftHook, nRightHook);

    // 12: no guitar item around it, still above stave d.
    if (endingwork::InsideGuitarItem(rec, bracket) || !(bracket.bottom - 1 < loc.TopYOf(d, u)))
        return false;

    // 13: no dense ink off the staves inside it.
    if (endingwork::DenseOffStave(loc, bracket))
        return false;

    // 14.
    auto* pEnding = new CEnding(d, bracket, bLeftHook, bRightHook);
    if (bLeftHook)
        ReadEndingNumbers(loc, *pEnding);
    loc.m_endings.Add(pEnding);
    return true;
}

void ReadEndingNumbers(CLocLineSymbols& loc, CEnding& ending)
{
    if (!loc.m_pPage || !loc.m_pRecognizer)
        return;
    const CRleImage& page = *loc.m_pPage;
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const CRect& r = ending.m_rect;

    // 1: the bracket and half as much below it, above the stave.
    CRect region = r;
    region.bottom += r.Height() / 2;
    region.bottom = std::min<int>(region.bottom, loc.TopYOf(ending.m_nStave, (r.left + r.right) / 2));
    region.left = std::max<int>(region.left, 0);
    region.top = std::max<int>(region.top, 0);
    region.right = std::min(region.right, page.Width());
    region.bottom = std::min(region.bottom, page.Height());
    if (region.IsRectEmpty())
        return;

    // 2: the region's top on the bracket line.
    {
        std::vector<int> counts;
        for (int yy = region.top; yy < region.bottom; ++yy)
            counts.push_back(endingwork::BlackInRow(page, yy, region.left, region.right));
        const int m = *std::min_element(counts.begin(), counts.end());
        const int n = *std::max_element(counts.begin(), counts.end());
        const int nLimit = std::min((m + n) / 2, region.Width() / 2);
        for (int i = int(counts.size()) / 2; i >= 0; --i)
            if (counts[std::size_t(i)] > nLimit) {
                region.top += i;
                break;
            }
    }
    // 3: its left past the hook.
    {
        std::vector<int> counts;
        for (int x = region.left; x < region.right; ++x)
            counts.push_back(endingwork::BlackInColumn(page, x, region.top, region.bottom));
        const int m = *std::min_element(counts.begin(), counts.end());
        const int n = *std::max_element(counts.begin(), counts.end());
        const int nLimit = std::min((m + n) / 2, region.Height() / 2);
        for (int i = 0; i < int(counts.size()) / 2; ++i)
            if (counts[std::size_t(i)] < nLimit) {
                region.left += i;
                break;
            }
    }

    // 4-5: read, and walk the words from the left.
    region.DeflateRect(1, 1);
    if (region.IsRectEmpty())
        return;
    CTextOcr* pOcr = rec.WordOcr();
    if (!pOcr)
        return;
    // Read as a region of words; an engine that finds no text line in it
    // (numbers alone under a line) is asked for one word.
    pOcr->RecognizeRegion(rec.m_pageImages, region);
    if (pOcr->GetSymbolResults().empty()) {
        pOcr = rec.WordOcr();
        pOcr->RecognizeWord(rec.m_pageImages, region);
    }
    const int S = loc.S();
    int x = region.left;
    for (const CharacterResult& word : pOcr->GetSymbolResults()) {
        if (word.rect.left - x >= 2 * S || word.rect.top - region.top >= 2 * S)
            continue;
        const CString& text = word.Recognized;
        if (text.IsEmpty())
            continue;
        const char c = char(text[0]);
        int nNumber = 0;
        if (c == '1' || c == 'I' || c == 'l')
            nNumber = 1;
        else if (c >= '2' && c <= '8')
            nNumber = c - '0';
        if (nNumber == 0)
            continue;
        ending.SetNumber(nNumber);
        x = word.rect.right;
    }
}

} // namespace bv
