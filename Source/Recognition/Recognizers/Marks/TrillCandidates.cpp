/*
 * Decides whether a candidate rectangle is a trill mark, running cheap geometric tests before the
 * neural net. Classify turns away candidates that touch a stave or lie under the last one, then
 * finds the stave the mark belongs to and takes its line spacing as the unit of size. From ink
 * components it assembles a box, with FindSecondPart supplying the second glyph, and tests that
 * box for shape, ink balance and surrounding text. A failed test ends the work with the empty
 * answer, so the net sees only boxes that passed them all.
 */
#include "TrillCandidates.h"

#include "Recognition/PageRecognizer/InkComponents.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

#include <algorithm>

namespace bv {

namespace {

// Smallest box around both. An empty rectangle would still stretch it to its origin, so callers
// check the second operand's size first.
RectXYWH Union(const RectXYWH& a, const RectXYWH& b)
{
    const int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    const int right = std::max(a.left + a.width, b.left + b.width);
    const int bottom = std::max(a.top + a.height, b.top + b.height);
    return RectXYWH(left, top, right - left, bottom - top);
}

// Top and bottom line of a stave at x; false without lines.
bool StaveSpanAt(const StaveRecord& record, int x, int& top, int& bottom)
{
    // w[0] carries x in; the line positions come back from w[2] on, so five lines end at w[6].
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, record);
    const int n = SampleLineCount(lines.w);
    if (n < 1)
        return false;
    top = lines.w[2];
    bottom = lines.w[2 + n - 1];
    return true;
}

} // namespace

RectXYWH TrillCandidateTest::FindSecondPart(const RectXYWH& t, int s)
{
    const CPageRecognizer& rec = *m_pRecognizer;
    // The first glyph must be narrow: 30 by 40 gives 750 and passes, 31 by 40 gives 775 and does
    // not. The zero checks also protect the division.
    if (t.width <= 0 || t.height <= 0 || t.width * 1000 / t.height > 750)
        return RectXYWH();
    const RectXYWH window(t.left + t.width, t.top + t.height / 4, t.height / 3, t.height / 3);
    if (!rec.IsRectInPage(window.left, window.top, window.width, window.height))
        return RectXYWH();
    const CPoint seed = FindInkSeed(*rec.m_pRunPage, window);
    if (seed.x < 0)
        return RectXYWH();
    const RectXYWH c = InkComponentBox(*rec.m_pRunPage, seed, t.height);
    // Middle column of the first glyph. With left 100, width 12 and s 10 it is 105, and the second
    // glyph must end by 105 + 25 - 6 = 124.
    const int centre = (2 * t.left + t.width - 1) / 2;
    if (c.width > 0 && c.height > 0 && c.left >= centre && c.left + c.width <= centre + (5 * s + 1) / 2 - t.width / 2 &&
        c.top >= t.top && c.top + c.height <= t.top + t.height * 6 / 5)
        return c;
    return RectXYWH();
}

noveral::SymbolData TrillCandidateTest::Classify(const RectXYWH& r)
{
    const noveral::SymbolData refused;
    CPageRecognizer& rec = *m_pRecognizer;
    const StaveList* pList = rec.Staves();
    if (!rec.IsRectInPage(r.left, r.top, r.width, r.height) || !pList || pList->count <= 0)
        return refused;
    const int nStaves = std::min(pList->count, kMaxStaves);
    const int cx = r.left + r.width / 2;
    for (int k = 0; k < nStaves; ++k) {
        const StaveRecord& record = pList->records[k];
        int top = 0, bottom = 0;
        if (record.SampleCount() < 1 || !StaveSpanAt(record, cx, top, bottom))
            continue;
        const int x0 = record.FirstSample()[0], x1 = record.LastSample()[0];
        if (r.top <= bottom && r.top + r.height - 1 >= top && r.left <= x1 && r.left + r.width - 1 >= x0)
            return refused;
    }
    // Below the last stave there is no stave left for the mark to stand above.
    int lastTop = 0, lastBottom = 0;
    if (StaveSpanAt(pList->records[nStaves - 1], cx, lastTop, lastBottom) && lastBottom < r.top)
        return refused;

    // The stave the mark belongs to.
    int a = -1;
    // The first hit in list order wins, so this is the closest stave below only while the records
    // run down the page.
    for (int k = 0; k < nStaves && a < 0; ++k) {
        int top = 0, bottom = 0;
        if (StaveSpanAt(pList->records[k], cx, top, bottom) && top > r.top)
            a = k;
    }
    // NearestStave can fail by returning false or by throwing; both end in refusal.
    if (a < 0) {
        try {
            if (!rec.NearestStave(r.ToCRect(), &a))
                return refused;
        } catch (const CLocExc&) {
            return refused;
        }
    }
    if (a < 0 || a >= nStaves)
        return refused;
    const int s = pList->records[a].w[kSwSpacing];
    const CRleImage& image = *rec.m_pRunPage;

    // First glyph, second glyph, the start of the wavy line.
    const CPoint seed = FindInkSeed(image, RectXYWH(r.left, r.top, r.width / 2, r.height));
    const RectXYWH t = seed.x < 0 ? RectXYWH() : InkComponentBox(image, seed, (5 * s + 1) / 2);
    // The second condition still catches an empty box when the spacing is 0.
    if (t.height < s || t.height <= 0)
        return refused;
    const RectXYWH second = FindSecondPart(t, s);
    RectXYWH u = second.width > 0 ? Union(t, second) : t;
    const RectXYWH square(u.left + u.width, u.top + u.height / 4, u.height / 3, u.height / 3);
    const CPoint tail = FindInkSeed(image, square);
    // The tail is optional: it can only widen the box. For height 40, k is 5, so a speck under 25
    // pixels of box area is ignored.
    if (tail.x >= 0 && square.height > 0) {
        const RectXYWH e = InkComponentBox(image, tail, u.height / 2);
        const int k = std::max((u.height + 4) / 8, 2);
        if (e.width > 0 && e.height > 0 && e.width * e.height >= k * k && e.width * 1000 / e.height <= 1500)
            u = Union(u, e);
    }
    // At least three quarters of a spacing, rounded up: 8 for s = 10.
    if (u.width < (3 * s + 2) / 4 || u.height <= 0)
        return refused;
    const int aspect = u.width * 1000 / u.height;
    if (aspect < 800 || aspect > 1500)
        return refused;

    // Ink balance.
    auto ink = [&image](int x, int y, int w, int h) { return image.ColumnProfileBetween(RectXYWH(x, y, w, h), nullptr); };
    // For an odd width the middle column belongs to neither half.
    if (u.width > 1) {
        const int half = u.width / 2;
        if (ink(u.left, u.top, half, u.height) < ink(u.left + u.width - half, u.top, half, u.height))
            return refused;
    }
    // Refused only when the bottom third outweighs both others; one heavier third above it is
    // enough to pass.
    if (u.height > 2) {
        const int third = u.height / 3;
        const int top = ink(u.left, u.top, u.width, third);
        const int middle = ink(u.left, u.top + (u.height - third) / 2, u.width, third);
        const int bottom = ink(u.left, u.top + u.height - third, u.width, third);
        if (top < bottom && middle < bottom)
            return refused;
    }
    if (u.width >= 3) {
        // Width 31 gives thirds of 10 starting at offsets 0, 10 and 21.
        const int third = u.width / 3;
        const int left = ink(u.left, u.top, third, u.height);
        const int middle = ink(u.left + (u.width - third) / 2, u.top, third, u.height);
        const int right = ink(u.left + u.width - third, u.top, third, u.height);
        // The r's hook may weigh more than the t's crossbar left of the
        // stem (the notation font's own "tr": the left third holds about
        // four fifths of the right's ink), not half as much again.
        if (3 * left < 2 * right || middle < right)
            return refused;
    }
    {
        // The upper left corner needs a tenth of its pixels inked: 15 of 150 for a 15 by 10 box.
        const int w = u.width / 2, h = u.height / 4;
        if (w <= 0 || h <= 0 || ink(u.left, u.top, w, h) * 1000 / (w * h) < 100)
            return refused;
    }

    // Text around it.
    if (rec.m_pOcr) {
        const long long area = static_cast<long long>(u.width) * u.height;
        for (const TextLineResult& line : rec.m_pOcr->GetLineResults()) {
            // Only a text line covering at least 70 percent of the mark counts.
            if (IntersectionArea(u, RectXYWH(line.GetRect())) * 1000LL / area < 700)
                continue;
            const int own = ink(u.left, u.top, u.width, u.height);
            const int left = ink(u.left - u.width, u.top, u.width, u.height);
            const int right = ink(u.left + u.width, u.top, u.width, u.height);
            // Both neighbouring boxes must reach three quarters of the mark's ink, so text on one
            // side alone does not refuse it.
            const int limit = (3 * own + 2) / 4;
            if (left >= limit && right >= limit)
                return refused;
        }
    }

    // The net over a square around the mark.
    if (!rec.m_pNets)
        return refused;
    // The square has twice the longer side: left 100, width 30 and height 25 give side 60 and x =
    // 114 - 30 = 84.
    const int side = 2 * std::max(u.width, u.height);
    const noveral::Rect window{(2 * u.left - 1 + u.width) / 2 - side / 2, (2 * u.top - 1 + u.height) / 2 - side / 2, side,
                         side};
    // A square reaching out of the page is not read.
    if (!rec.IsRectInPage(window.x, window.y, window.width, window.height))
        return refused;
    noveral::SymbolData out;
    rec.m_pNets->ClassifyTrill(window, out);
    // Set after the net's call so that the answer carries the mark's own box, not the larger
    // square.
    out.x = u.left;
    out.y = u.top;
    out.width = u.width;
    out.height = u.height;
    return out;
}

} // namespace bv
