/*
 * Looks for hollow heads beside one stem and appends them to a result list. Run first measures
 * typical head size, beam bands and the stem's extent, then scans the positions inside the stave
 * and those at ledger lines outside it. Both scans lead through TestPosition, which builds boxes
 * left and right of the stem, to TestCandidate, where the note-head test and then a neural net
 * decide; the tries in the stave go to TestCandidate directly. The stem and its notes are read,
 * while the findings go only into the results.
 */
#include "Recognition/Passes/StemNoteFinder.h"

#include "Recognition/Recognizers/Notes/LedgerSegments.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <algorithm>

namespace bv {

namespace {

RectXYWH SnXYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

std::int64_t SnArea(const RectXYWH& r)
{
    // Widening to 64 bits before multiplying keeps large boxes from overflowing, and a degenerate
    // box counts as area 0.
    return r.width > 0 && r.height > 0 ? std::int64_t(r.width) * r.height : 0;
}

bool SnHolds(const RectXYWH& band, int y)
{
    return band.height > 0 && y >= band.top && y < band.top + band.height;
}

} // namespace

StemNoteFinder::StemNoteFinder(CLocStem& stem, CStaveParams& params, const NoteTry* pFirst, const NoteTry* pEnd)
    : m_stem(stem), m_params(params), m_pFirst(pFirst), m_pEnd(pEnd)
{
    S = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

void StemNoteFinder::Run(std::vector<Result>& results)
{
    const Context ctx = Measure();
    ScanStave(ctx, results);
    ScanLedgers(ctx, results);
}

StemNoteFinder::Context StemNoteFinder::Measure() const
{
    Context ctx;
    // 1. Medians of the try sizes (selection).
    std::vector<int> widths, heights;
    for (const NoteTry* p = m_pFirst; p && p < m_pEnd && widths.size() < std::size_t(kStemTries); ++p) {
        widths.push_back(p->window.right - p->window.left);
        heights.push_back(p->window.bottom - p->window.top);
    }
    if (!widths.empty()) {
        // Widths and heights are reordered separately, so the two medians may come from different
        // tries. For an even count the upper middle value is taken: 10, 12, 14 and 20 give index 2
        // and so 14. Without tries both sizes stay 0, which makes TestPosition return at once.
        const std::size_t m = widths.size() / 2;
        std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(m), widths.end());
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(m), heights.end());
        ctx.w = widths[m];
        ctx.h = heights[m];
    }
    // 2. Beam bands per end, grown by half a spacing.
    const int g = (S + 1) / 2;
    for (int e = 0; e < 2; ++e) {
        RectXYWH band = m_stem.BeamBand(e, 2);
        if (band.width > 0 && band.height > 0) {
            band.top -= g;
            band.height += 2 * g;
        } else {
            // A zero height makes SnHolds answer false, so an end without a beam blocks no
            // position.
            band = RectXYWH(0, 0, 0, 0);
        }
        ctx.beamBand[e] = band;
    }
    // 3. The stem's extent.
    const CRect& r = m_stem.m_stemRect;
    ctx.extent = RectXYWH(r.left, r.top - g, r.right - r.left, r.bottom - r.top + 2 * g);
    return ctx;
}

void StemNoteFinder::ScanStave(const Context& ctx, std::vector<Result>& results)
{
    // 1. Only with tries and five lines at the stem.
    if (!m_pFirst || m_pFirst >= m_pEnd || !m_params.m_pStave)
        return;
    const CRect& stem = m_stem.m_stemRect;
    LinesAtX lines{};
    lines.w[0] = (stem.left + stem.right) / 2;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, *m_params.m_pStave);
    // The j range from -1 to 9 used below fits only five lines, with j = 0 on the top line and j =
    // 8 on the bottom one.
    if (SampleLineCount(lines.w) != 5)
        return;

    // 2. The tries inside the stave.
    int jmin = 10, jmax = -2;
    for (const NoteTry* p = m_pFirst; p < m_pEnd; ++p) {
        // The codes 127 to 137 are the stave with the space just below and just above it. Tries
        // outside it are left alone here.
        if (p->position < 127 || p->position > 137)
            continue;
        StemNote note(m_stem.m_pRecognizer);
        TestCandidate(p->window, p->side, p->position, note, results);
        // Codes count upwards and j counts downwards from the top line at 136. Tries at 133 and
        // 130 give j = 3 and j = 6, so the loops below test up to 2 and from 7 on; positions
        // between the outermost tries are not visited.
        const int j = 136 - p->position;
        jmin = std::min(jmin, j);
        jmax = std::max(jmax, j);
    }

    // 3. The positions the stem spans that no try stood for.
    const int nTop = StavePositionAtY(lines.w, ctx.extent.top);
    const int nBottom = StavePositionAtY(lines.w, ctx.extent.top + ctx.extent.height);
    for (int j = std::max(-1, nTop); j <= jmin - 1; ++j)
        TestPosition(j, StavePositionY(lines.w, j), ctx, results);
    for (int j = jmax + 1; j <= std::min(nBottom, 9); ++j)
        TestPosition(j, StavePositionY(lines.w, j), ctx, results);
}

void StemNoteFinder::TestPosition(int j, int y, const Context& ctx, std::vector<Result>& results)
{
    // 1. Inside a beam band: each position is judged by its own y.
    if (SnHolds(ctx.beamBand[0], y) || SnHolds(ctx.beamBand[1], y))
        return;
    // 2. Outside the stem.
    if (y < ctx.extent.top || y >= ctx.extent.top + ctx.extent.height)
        return;
    // 3. Boxes left and right of the stem.
    const CRect& stem = m_stem.m_stemRect;
    const int w = ctx.w, h = ctx.h;
    if (w <= 0 || h <= 0)
        return;
    // The box has the median try size and is centred on y; without that size the position can't be
    // tested.
    const int top = y - h / 2;
    const CRect boxes[2] = {CRect(stem.left - w, top, stem.left, top + h),
                            CRect(stem.right, top, stem.right + w, top + h)};
    // 4. Each side, then moved onto the stem.
    for (int side = 0; side < 2; ++side) {
        StemNote note(m_stem.m_pRecognizer);
        // A true answer means the side is decided, even if the net refused the head, so the
        // shifted box is tried only when the first one got no answer.
        if (TestCandidate(boxes[side], side, 136 - j, note, results))
            continue;
        CRect moved = boxes[side];
        // The shift makes the box cover the stem's own width, for heads that overlap the stem.
        // With a stem from 100 to 104 and w = 20, the left box moves from 80–100 to 84–104 and the
        // right one from 104–124 to 100–120.
        if (side == 0)
            moved.OffsetRect(stem.right - moved.right, 0);
        else
            moved.OffsetRect(stem.left - moved.left, 0);
        // A fresh note is used because the first attempt was handed the other one to fill.
        StemNote again(m_stem.m_pRecognizer);
        TestCandidate(moved, side, 136 - j, again, results);
    }
}

// False means that no head was established here and the caller may try another box. True means a
// head passed the head test, whether or not it became a result.
bool StemNoteFinder::TestCandidate(const CRect& box, int side, int position, StemNote& note,
                                   std::vector<Result>& results)
{
    CPageRecognizer* pRec = m_stem.m_pRecognizer;
    if (!pRec)
        return false;
    // 1. Inside the page and no note at that position yet.
    const RectXYWH b = SnXYWH(box);
    if (!pRec->IsRectInPage(b.left, b.top, b.width, b.height) || m_stem.HasNoteAt(position))
        return false;
    // 2. Not on a head of the stem.
    for (int k = 0; k < m_stem.m_nNotes && k < kStemNotes; ++k) {
        const RectXYWH hr = SnXYWH(m_stem.m_notes[k].headRect);
        const std::int64_t nSmaller = std::min(SnArea(b), SnArea(hr));
        // More than 19.9 percent of the smaller box counts as the same head. If the smaller area
        // is 400, an overlap of 80 gives 80000 against 79600 and is refused, while 79 passes.
        if (nSmaller > 0 && std::int64_t(IntersectionArea(b, hr)) * 1000 > 199 * nSmaller)
            return false;
    }
    // 3. The note-head test.
    TestNoteHead(note, side == 0 ? 1 : 0, position, box, m_params);
    // Either sign, found or testMark, is enough to go on to the net.
    if (note.found == 0 && note.testMark == 0)
        return false;
    // 4. An S-wide strip of the head at the stem side, the net's square
    // around it.
    const CRect& head = note.headRect;
    const CRect& stem = m_stem.m_stemRect;
    // Sums of both edges are compared instead of centres, which avoids losing half a pixel to
    // division.
    const bool bHeadLeft = head.left + head.right < stem.left + stem.right;
    const int x = bHeadLeft ? head.right - S : head.left;
    const RectXYWH strip(x, head.top, S, head.bottom - head.top);
    const RectXYWH window = NoteNetWindow(strip, S);
    // 5. Outside the page.
    if (!pRec->IsRectInPage(window.left, window.top, window.width, window.height))
        return true;
    // 6. The line or the space net.
    noveral::SymbolData answer;
    if (pRec->m_pNets) {
        // Odd codes are spaces and even ones are lines, counted from the bottom line at 128, and
        // each kind has its own net.
        const noveral::Rect r{window.left, window.top, window.width, window.height};
        if (position % 2 != 0)
            pRec->m_pNets->ClassifyStemNoteOnSpace(r, answer);
        else
            pRec->m_pNets->ClassifyStemNoteOnLine(r, answer);
    }
    if (answer.code != kLabelHollowHead)
        return true;
    // 7. A hollow head.
    if (int(results.size()) < kMaxResults) {
        Result res;
        res.rect = strip.ToCRect();
        // The head is on the right when its middle lies at or beyond the stem's left edge. With
        // stem.left at 100, a head from 84 to 104 gives 187 against 200 and side 0; one from 104
        // to 124 gives 227 and side 1.
        res.side = 2 * head.left + (head.right - head.left) - 1 >= 2 * stem.left ? 1 : 0;
        res.position = position;
        results.push_back(res);
    }
    return true;
}

void StemNoteFinder::ScanLedgers(const Context& ctx, std::vector<Result>& results)
{
    CPageRecognizer* pRec = m_stem.m_pRecognizer;
    if (!pRec || !m_params.m_pStave)
        return;
    // 1. The window around the stem must lie in the page.
    const int a = (3 * S + 1) / 2;
    const CRect& stem = m_stem.m_stemRect;
    const int x = (stem.left + stem.right) / 2;
    if (x - a < 0 || x + a + 1 > pRec->PageWidth())
        return;
    // 2. Ledger lines above and below the stave.
    LinesAtX lines{};
    lines.w[0] = x;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, *m_params.m_pStave);
    const int n = SampleLineCount(lines.w);
    if (n < 1)
        return;
    std::vector<std::vector<RectXYWH>> groups;
    // A side is searched only if the stem reaches its outer stave line; otherwise no head of this
    // stem is expected beyond it.
    if (lines.w[2] >= stem.top)
        FindLedgerSegments(*pRec, x - a, x + a + 1, true, m_params, groups);
    if (stem.bottom >= lines.w[2 + n - 1])
        FindLedgerSegments(*pRec, x - a, x + a + 1, false, m_params, groups);
    // 3. Each group.
    for (const std::vector<RectXYWH>& group : groups)
        ScanLedgerGroup(group, lines, ctx, results);
}

// Walks one group of ledger segments away from the stave and tests each ledger line and the space
// after it. The segments must be ordered outwards, since the first one fixes the side and the
// distance to the stave.
void StemNoteFinder::ScanLedgerGroup(const std::vector<RectXYWH>& group, const LinesAtX& lines, const Context& ctx,
                                     std::vector<Result>& results)
{
    if (group.empty())
        return;
    const int n = SampleLineCount(lines.w);
    if (n < 1)
        return;
    const int topLine = lines.w[2], bottomLine = lines.w[2 + n - 1];
    auto centre = [](const RectXYWH& r) { return (2 * r.top + r.height - 1) / 2; };
    const int c0 = centre(group.front());
    int c = 0, d = 0, e = 0;
    // c is the direction, +1 below and -1 above, and d starts at the space next to the stave. With
    // five lines and two ledgers below, d starts at 9 and the calls test j = 10, 11, 12 and 13.
    // The starting space itself is left to ScanStave.
    if (c0 > topLine) {
        c = 1;
        d = 2 * n - 1;
        // Half the distance from the outer stave line to the first ledger, rounded up. It places
        // the space beyond the last ledger, which has no further line to measure against.
        e = (c0 - bottomLine + 1) / 2;
    } else {
        c = -1;
        d = -1;
        e = (topLine + 1 - c0) / 2;
    }
    for (std::size_t i = 0; i + 1 < group.size(); ++i) {
        const int ci = centre(group[i]), cn = centre(group[i + 1]);
        TestPosition(d + c, ci, ctx, results);
        d += 2 * c;
        // The space's y is taken midway between the two measured ledgers, so uneven spacing is
        // followed.
        TestPosition(d, ci + c * (std::abs(cn - ci) / 2), ctx, results);
    }
    const int cl = centre(group.back());
    TestPosition(d + c, cl, ctx, results);
    TestPosition(d + 2 * c, cl + c * e, ctx, results);
}

} // namespace bv
