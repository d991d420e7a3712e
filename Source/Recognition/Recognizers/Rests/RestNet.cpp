// Rests classified with the rests net: the region is checked against the
// stave, widened over a rest's even ink to the right, centred in a square
// of the staff's line span and given to the net; the label decides the rest
// value, whole and half rests by the ink between the rest and the lines.
#include "RestRecognizer.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

struct StaveMeasures
{
    int m = 0;
    int H = 0;
};

StaveMeasures MeasuresOf(const CLocStave& stave)
{
    StaveMeasures out;
    const StaveRecord* pRecord = stave.Params().m_pStave;
    if (!pRecord)
        return out;
    const std::int32_t* pFirst = pRecord->FirstSample();
    out.H = stave.Params().m_nHeight > 0 ? stave.Params().m_nHeight : StaveLineY(pFirst, 4) - StaveLineY(pFirst, 0);
    out.m = pRecord->w[kSwSpacing] > 0 ? pRecord->w[kSwSpacing] : out.H / 4;
    return out;
}

bool LinesOf(const CLocStave& stave, int x, LinesAtX& lines)
{
    const StaveRecord* pRecord = stave.Params().m_pStave;
    if (!pRecord)
        return false;
    lines = LinesAtX{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, *pRecord);
    return SampleLineCount(lines.w) >= 1;
}

int TopLine(const LinesAtX& lines)
{
    return lines.w[2];
}

int BottomLine(const LinesAtX& lines)
{
    return lines.w[2 + SampleLineCount(lines.w) - 1];
}

// Black pixels of a rectangle inside the page; 0 outside.
int InkOf(const CRleImage& page, int x, int y, int w, int h)
{
    return page.ColumnProfileBetween(RectXYWH(x, y, w, h), nullptr);
}

// The longest black column run meeting the box, over three of its columns.
int TallestColumnRun(const CRleImage& page, const RectXYWH& c)
{
    int best = 0;
    for (const int x : {c.left + c.width / 3, c.left + c.width / 2, c.left + 2 * c.width / 3}) {
        if (x < 0 || x >= page.Width())
            continue;
        // Black runs and white gaps in turn down the box.
        for (int y = std::max(c.top, 0); y < std::min(c.top + c.height, page.Height());) {
            std::int16_t y0 = std::int16_t(y), y1 = 0;
            const bool bBlack = page.ColumnRunAt(x, &y0, &y1) == 0;
            if (y1 <= y)
                break;
            if (bBlack)
                best = std::max(best, y1 - y0);
            y = y1;
        }
    }
    return best;
}

} // namespace

noveral::SymbolData CRestRecognizer::ClassifyWithNet(const RectXYWH& r, CLocStave& stave, int& nValue)
{
    const noveral::SymbolData empty;
    if (!m_pContext || !m_pPage || !m_pContext->IsRectInPage(r.left, r.top, r.width, r.height))
        return empty;
    LinesAtX lines;
    if (!LinesOf(stave, (2 * r.left + r.width - 1) / 2, lines))
        return empty;
    const StaveMeasures sm = MeasuresOf(stave);
    if (sm.m <= 0)
        return empty;
    const RectXYWH c = ExtendRight(r, stave, lines);
    const int top = TopLine(lines), bottom = BottomLine(lines);
    const int d = (sm.m + 1) / 2, f = bottom - top + 1;
    if (c.width < d || f < c.width || c.height < (2 * sm.m + 3) / 6 || f < c.height)
        return empty;
    if (!(top - d < c.top + c.height && c.top < bottom + d + 1))
        return empty;
    const RectXYWH square((2 * c.left - 1 + c.width) / 2 - f / 2, (2 * c.top - 1 + c.height) / 2 - f / 2, f, f);
    if (f <= 0 || !m_pContext->IsRectInPage(square.left, square.top, square.width, square.height))
        return empty;
    noveral::SymbolData out;
    nValue = ClassifyNetLabel(c, square, out, stave);
    if (nValue == kRestNone)
        return empty;
    return out;
}

int CRestRecognizer::ClassifyNetLabel(const RectXYWH& c, const RectXYWH& square, noveral::SymbolData& out,
                                      CLocStave& stave)
{
    out = noveral::SymbolData();
    if (m_pContext && m_pContext->m_pNets)
        m_pContext->m_pNets->ClassifyRest(noveral::Rect{square.left, square.top, square.width, square.height}, out);
    out.x = c.left;
    out.y = c.top;
    out.width = c.width;
    out.height = c.height;
    const StaveMeasures sm = MeasuresOf(stave);
    // No column run of 0.35 of a space: a thin stroke, no block or ball.
    auto isThin = [&] { return m_pPage && 20 * TallestColumnRun(*m_pPage, c) < 7 * sm.m; };
    // A straight stroke a space and a half long: an accidental's or a stem.
    auto hasLongStroke = [&] { return m_pPage && 2 * TallestColumnRun(*m_pPage, c) > 3 * sm.m; };
    switch (out.code) {
    case 199:
        // The upper part of a broken eighth rest holds its ball.
        return isThin() ? kRestNone : kRestEighth;
    case 115:
    case 200:
        return kRestEighth;
    // A quarter rest found whole, a sixteenth and a thirty-second rest stand
    // at least a space tall: a shorter box so named is an accent or an arc's
    // piece. A quarter rest has no straight stroke a space and a half long
    // either: that is a sharp's, a natural's or a flat's.
    case 116:
        return c.height < sm.m ? kRestNone : kRestSixteenth;
    case 117:
        return c.height < sm.m ? kRestNone : kRestThirtySecond;
    case 114:
    case 195:
        return c.height < sm.m || hasLongStroke() ? kRestNone : kRestQuarter;
    case 197:
    case 198: {
        // No piece of a quarter rest has a straight stroke a space and a
        // half long either: a flat's stem so named is none.
        if (hasLongStroke())
            return kRestNone;
        const int b = (9 * sm.m + 2) / 4;
        if (c.height < b) {
            const int y = out.code == 197 ? c.top : c.top + c.height - b;
            if (m_pContext && m_pContext->IsRectInPage(c.left, y, c.width, b)) {
                out.y = y;
                out.height = b;
                out.code = 114;
            }
        }
        return kRestQuarter;
    }
    case 194: {
        // A whole or half rest is a solid block half a space tall: a thin
        // piece of a slur or tie hanging under a line is none.
        if (isThin())
            return kRestNone;
        LinesAtX lines;
        if (!LinesOf(stave, (2 * c.left + c.width - 1) / 2, lines))
            return kRestNone;
        const int T = TopLine(lines), B = BottomLine(lines);
        const int o = (2 * c.top + c.height - 1) / 2;
        int value = kRestWhole;
        if (T < o && o < B) {
            const int a = LineGapInk(c, true, lines, stave);
            const int u = LineGapInk(c, false, lines, stave);
            if (a == -1 && u == -1)
                value = kRestWhole;
            else
                value = a < u ? kRestHalf : kRestWhole;
        } else {
            const int t = c.top + c.height - T - 1;
            value = std::abs(t) < 2 * sm.m ? kRestHalf : kRestWhole;
        }
        out.code = value == kRestWhole ? 112 : 113;
        return value;
    }
    default:
        return kRestNone;
    }
}

int CRestRecognizer::LineGapInk(const RectXYWH& c, bool bAbove, const LinesAtX& lines, CLocStave& stave)
{
    if (SampleLineCount(lines.w) != 5 || !m_pContext || !m_pPage)
        return -1;
    const int o = (2 * c.top + c.height - 1) / 2;
    int upper = 0, lower = 0;
    bool bFound = false;
    for (int i = 0; i < 4 && !bFound; ++i) {
        upper = StavePositionY(lines.w, 2 * i);
        lower = StavePositionY(lines.w, 2 * i + 2);
        bFound = upper < o && o < lower;
    }
    if (!bFound)
        return -1;
    const int g = MeasuresOf(stave).m, k = (g + 2) / 4;
    if (g <= 0)
        return -1;
    const int left = (2 * c.left + c.width - 1) / 2 - 2 * g + 1, width = 4 * g;
    const int y0 = bAbove ? upper - k : o + 1;
    const int y1 = bAbove ? o : lower + k;
    if (y1 - y0 + 1 > 1000 || y1 <= y0 || !m_pContext->IsRectInPage(left, y0, width, y1 - y0 + 1))
        return -1;
    int lineRow = y0, most = -1;
    for (int y = y0; y < y1; ++y) {
        const int ink = InkOf(*m_pPage, left, y, width, 2);
        if (ink > most) {
            most = ink;
            lineRow = y;
        }
    }
    const int a = bAbove ? lineRow : o, b = bAbove ? o : lineRow;
    if (b - a + 1 > 1000 || b < a || !m_pContext->IsRectInPage(left, a, width, b - a + 2))
        return -1;
    int least = -1;
    for (int y = a; y <= b; ++y) {
        const int ink = InkOf(*m_pPage, left, y, width, 2);
        if (least < 0 || ink < least)
            least = ink;
    }
    return least;
}

RectXYWH CRestRecognizer::ExtendRight(const RectXYWH& r, CLocStave& stave, const LinesAtX& lines)
{
    const int H = MeasuresOf(stave).H;
    if (!m_pPage || !m_pContext || SampleLineCount(lines.w) < 1)
        return r;
    const int span = BottomLine(lines) - TopLine(lines) + 1;
    if (!((2 * H + 3) / 6 <= r.height && r.height <= (3 * H + 1) / 2 && r.width > 2 && r.width <= span))
        return r;
    long sum = 0;
    int count = 0;
    for (int i = 0; i <= r.width - 3; ++i) {
        sum += InkOf(*m_pPage, r.left + i, r.top, 3, r.height);
        ++count;
    }
    const long a = count > 0 ? sum / count : 0;
    if (a == 0)
        return r;
    int rightEnd = r.left + r.width - 1;
    for (int j = 0; j < (3 * H + 1) / 2; ++j) {
        const int x = r.left + r.width - 2 + j;
        if (!m_pContext->IsRectInPage(x, r.top, 3, r.height))
            break;
        const long p = InkOf(*m_pPage, x, r.top, 3, r.height) * 1000L / a;
        if (p < 800 || p > 1200)
            break;
        rightEnd = x + 2;
    }
    return RectXYWH(r.left, r.top, rightEnd - r.left + 1, r.height);
}

} // namespace bv
