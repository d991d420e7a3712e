/*
 * Decides whether a component's box on a run-length page is a particular dynamic or pedal mark,
 * and passes the collected marks to the page result. A matcher weighs the box against the stave's
 * spacing, takes the distance of six features from a prototype and, in nearly every class, checks
 * the shape through profiles and single runs. It answers with the distance cut to an int, or -1
 * for no match. Row and column profiles share one buffer, so a new profile replaces the last one.
 * CanMatch has to pass before the buffer, the page or a stave record is touched.
 */
#include "Symbols.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace {

// One run of a row or column: colour 0 black, 1 white; [start, end).
struct InkRun
{
    // A default run is white and empty, so it never counts as ink.
    int colour = 1;
    int start = 0;
    int end = 0;
    bool Black() const { return colour == 0; }
    // Any value but 0 counts as white, so an unexpected colour is not taken for ink.
    bool White() const { return colour != 0; }
};

// Gives the run of row y at column x. Callers step along the row by asking again at run.end for
// the next run, or at run.start - 1 for the one before. The row comes first in the arguments,
// unlike InkColumnRun.
InkRun InkRowRun(const CRleImage& page, int y, int x)
{
    // The clamp comes before the cast so that the position cannot wrap: 40000 becomes 32767, not
    // -25536. s goes in as the position and comes back as the run's start.
    std::int16_t s = std::int16_t(std::clamp(x, -1, 32767)), e = 0;
    InkRun run;
    run.colour = page.RowRunAt(&s, &e, y);
    run.start = s;
    run.end = e;
    return run;
}

// The vertical counterpart of InkRowRun: x comes first, and start and end are rows.
InkRun InkColumnRun(const CRleImage& page, int x, int y)
{
    std::int16_t s = std::int16_t(std::clamp(y, -1, 32767)), e = 0;
    InkRun run;
    run.colour = page.ColumnRunAt(x, &s, &e);
    run.start = s;
    run.end = e;
    return run;
}

// Whole-number centre: edges 10 and 15 give 12.
CPoint RectCentre(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

} // namespace

// --- CSymbol -----------------------------------------------------------------------

int CSymbol::MatchComponent(const CRect&, int, const CDynamicRecognizer&)
{
    // The default is no match; a class that recognises something overrides this.
    return -1;
}

// Stores what the matchers compare against; the limit is the largest distance they still accept.
void CSymbol::Set(int nCode, std::initializer_list<int> prototype, int nLimit)
{
    m_nCode = nCode;
    int k = 0;
    for (int v : prototype) {
        // Values past the sixth are dropped, and a shorter list leaves the remaining entries as
        // they were.
        if (k < 6)
            m_prototype[k++] = v;
    }
    m_nLimit = nLimit;
}

// The precondition of the matchers and shape tests. It makes sure that Page() can be dereferenced,
// that the profile buffer has room and that the stave index fits both the list's count and
// kMaxStaves. A spacing of 0 is refused because the size limits are multiples of it.
bool CSymbol::CanMatch(int nStave) const
{
    if (!m_pStaveList || !m_pProfile || m_nProfileRoom <= 0 || !m_pContext || !m_pContext->m_pRunPage)
        return false;
    if (nStave < 0 || nStave >= m_pStaveList->count || nStave >= kMaxStaves)
        return false;
    return Spacing(nStave) > 0;
}

// Dereferences without a check, so call it only after CanMatch has passed.
const CRleImage& CSymbol::Page() const
{
    return *m_pContext->m_pRunPage;
}

// Returns 0 for a stave that does not exist, which CanMatch then treats as unusable.
int CSymbol::Spacing(int nStave) const
{
    if (!m_pStaveList || nStave < 0 || nStave >= m_pStaveList->count || nStave >= kMaxStaves)
        return 0;
    return m_pStaveList->records[nStave].w[kSwSpacing];
}

// Euclidean distance over six features. Features are numbered from 1 and prototype entries from 0.
// Differences of 30 and 40 in two features and none elsewhere give 50, which a limit of 50 still
// accepts.
double CSymbol::Distance(const CDynamicRecognizer& features, const std::int32_t* pPrototype)
{
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        const double d = double(features.Feature(k + 1)) - double(pPrototype[k]);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Fills entry i with the ink of row top + i and gives the smallest and largest entry. An empty
// rectangle, or one with more rows than the buffer holds, returns false with both at 0 and leaves
// the old profile in place.
bool CSymbol::RowProfile(int left, int top, int right, int bottom, int& nMin, int& nMax) const
{
    nMin = nMax = 0;
    const int n = bottom - top;
    if (right <= left || n <= 0 || n > m_nProfileRoom)
        return false;
    // Only the n entries in use are cleared; what lies beyond them is left from earlier profiles
    // and must not be read.
    std::fill(m_pProfile, m_pProfile + n, std::int16_t(0));
    std::int16_t lo = 0, hi = 0, mean = 0;
    const ShortRect r{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    Page().RowProfile(r, &lo, &hi, &mean, m_pProfile, Page().m_pRowRuns);
    nMin = lo;
    nMax = hi;
    return true;
}

// The same for columns: entry i belongs to column left + i, and it is the width that has to fit
// the buffer.
bool CSymbol::ColumnProfile(int left, int top, int right, int bottom, int& nMin, int& nMax) const
{
    nMin = nMax = 0;
    const int n = right - left;
    if (n <= 0 || bottom <= top || n > m_nProfileRoom)
        return false;
    std::fill(m_pProfile, m_pProfile + n, std::int16_t(0));
    std::int16_t lo = 0, hi = 0, mean = 0;
    const ShortRect r{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    Page().ColumnProfile(r, &lo, &hi, &mean, m_pProfile, Page().m_pColumnRuns, nullptr);
    nMin = lo;
    nMax = hi;
    return true;
}

// --- dynamic symbols ---------------------------------------------------------------

int CDynamicSymbol::ChunkType() const
{
    // Turns the symbol code into the type number AddDynamic takes: 16509 to 16514 map in order to
    // 4 to 9, while 16558 stands apart with 15.
    switch (m_nCode) {
    case 16509:
        return 4;
    case 16510:
        return 5;
    case 16511:
        return 6;
    case 16512:
        return 7;
    case 16513:
        return 8;
    case 16514:
        return 9;
    case 16558:
        return 15;
    // 0 means no type, and EmitAll then adds nothing; codes 16516 and 16517 end up here.
    default:
        return 0;
    }
}

void CDynamicSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    // The loop compares a key only with the one before it, so equal keys must stand together
    // first.
    CLocMgr::SelectionSort();
    const int nType = ChunkType();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        // One seek serves a whole group: keys 3, 3, 5 seek twice. If the seek fails, bPlaced stays
        // false and the whole group is skipped.
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        if (bPlaced && nType != 0)
            result.AddDynamic(nSlot, m_items[i]->rect, nType);
    }
}

// Looks for the three upright strokes of an m as peaks of the column profile, and for arches
// between them that start about level with the first stroke's top. Exactly three peaks are needed.
bool CDynamicSymbol::LeftHalfIsM(const CRect& r, int nStave) const
{
    if (!CanMatch(nStave))
        return false;
    const double m = Spacing(nStave);
    const CPoint c = RectCentre(r);
    const int w = r.right - r.left;
    // The m's last stroke may stand up to half a spacing past the middle
    // (a narrow f beside it); only that stroke is looked for there.
    const int nReach = w / 2 + int(0.5 * m);
    int lo = 0, hi = 0;
    // Two columns more than the reach are profiled because a peak is compared with two neighbours
    // on each side.
    if (!ColumnProfile(r.left, r.top, std::min(r.right, r.left + nReach + 2), r.bottom, lo, hi))
        return false;
    const int n = std::min(r.right, r.left + nReach + 2) - r.left;
    const int T = int(0.8 * m);
    const CRleImage& page = Page();
    int peaks = 0, previous = 0, y0 = 0, nTallest = 0;
    // The bound is worked out anew on each pass. The first two strokes must lie left of the
    // middle, and only the search for the third goes on to nReach. Once three are found the bound
    // falls back to the middle, where a fourth peak still rejects the box.
    for (int i = 2; i < (peaks == 2 ? nReach : w / 2); ++i) {
        // Short of the last stroke the profile ends in the middle.
        const int nEnd = peaks == 2 ? n : c.x + 1 - r.left;
        const int v = Count(i, nEnd);
        // The strokes of an m hang together, so an empty column between the first and the third
        // rules it out.
        if (peaks >= 1 && peaks < 3 && v == 0)
            return false;
        bool bPeak = v >= T;
        // Equal neighbours are allowed, so each column of a flat top qualifies; the distance test
        // below keeps the first. At a spacing of 20, peaks at columns 10, 11 and 12 count once,
        // since the next must be more than 6 away.
        for (int k = i - 2; bPeak && k <= i + 2; ++k)
            bPeak = k == i || v >= Count(k, nEnd);
        if (bPeak && peaks > 0)
            bPeak = i - previous > 0.3 * m;
        // Past the middle, a stroke as tall as the others (not a stem).
        if (bPeak && i >= w / 2 && 2 * v > 3 * nTallest)
            return false;
        if (!bPeak)
            continue;
        nTallest = std::max(nTallest, v);
        // The first stroke sets y0, the row where its ink begins, as the level for the arches.
        if (peaks == 0) {
            const InkRun run = InkColumnRun(page, r.left + i, r.top);
            y0 = run.Black() ? r.top : run.end;
        } else {
            // Halfway between two strokes the ink must begin near y0. If y0 is white there, the
            // next ink below is taken. At a spacing of 20, a start 7 rows off is too far.
            const int x = r.left + (i + previous) / 2;
            const InkRun run = InkColumnRun(page, x, y0);
            const int start = run.Black() ? run.start : run.end;
            if (std::abs(start - y0) > 0.3 * m)
                return false;
        }
        if (++peaks > 3)
            return false;
        previous = i;
    }
    return peaks == 3;
}

// Tests for a p: a tall stem, one bowl to its right, nothing under the bowl, a hole of steady
// width and a straight lower stem. It may move the right edge of r, so callers that need their box
// pass a copy.
bool CDynamicSymbol::IsP(CRect& r, int nStave) const
{
    if (!CanMatch(nStave))
        return false;
    const double m = Spacing(nStave);
    const CRleImage& page = Page();
    int lo = 0, hi = 0;
    if (!ColumnProfile(r.left + 2, r.top, r.right, r.bottom, lo, hi))
        return false;
    const int n = r.right - r.left - 2;
    // An empty column ends the letter, and the right edge moves in according to its index. n keeps
    // the length of the uncut profile.
    if (lo == 0) {
        for (int i = 0; i < n; ++i) {
            if (m_pProfile[i] == 0) {
                r.right = r.left + i;
                break;
            }
        }
    }
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const CPoint c = RectCentre(r);

    // Peaks: the stem, then the bowl's right side.
    int T = int(0.8 * m);
    int peaks = 0, i1 = -1, i2 = -1;
    // Captures by reference, so the lowered T and the latest i2 apply at each call. bRightToo is
    // off for the last two columns, whose right neighbours lie outside the box.
    auto isPeak = [&](int i, bool bRightToo) {
        const int v = Count(i, n);
        if (v < T)
            return false;
        for (int k = i - 2; k < i; ++k) {
            if (v < Count(k, n))
                return false;
        }
        if (bRightToo) {
            for (int k = i + 1; k <= i + 2; ++k) {
                if (v < Count(k, n))
                    return false;
            }
        }
        return i - i2 > 0.5 * m;
    };
    for (int i = 2; i < w - 2; ++i) {
        if (peaks == 0) {
            // The stem has to be the tallest column of all. After it the threshold drops for the
            // bowl: at a spacing of 20 from 16 to 12.
            if (Count(i, n) == hi && Count(i, n) >= T) {
                peaks = 1;
                i1 = i2 = i;
                T = int(0.8 * T);
            }
            continue;
        }
        if (isPeak(i, true)) {
            if (++peaks > 2)
                return false;
            i2 = i;
        }
    }
    // The bowl's side may lie right at the edge, so the last two columns get their own pass,
    // compared only with their left neighbours.
    if (peaks >= 1) {
        for (int i = std::max(w - 2, 2); i < w; ++i) {
            if (isPeak(i, false)) {
                if (++peaks > 2)
                    return false;
                i2 = i;
            }
        }
    }
    if (peaks != 2)
        return false;

    // The bowl closes above the stem's lower part.
    const int xs = r.left + i2;
    InkRun run = InkColumnRun(page, xs, c.y);
    // If the middle row is white in the bowl's column, the bowl lies higher, so step up to the ink
    // above. A white run that starts at row 0 has nothing above it.
    if (run.White()) {
        if (run.start <= 0)
            return false;
        run = InkColumnRun(page, xs, run.start - 1);
        if (run.White())
            return false;
    }
    const int E = run.end;
    // E is the first row under the bowl's ink. It may lie at most a quarter of the height below
    // the centre: 10 rows in a box 40 high.
    if (E > c.y + h / 4)
        return false;
    // From there the column must stay white to within 0.3 of a spacing of the box's bottom.
    const InkRun below = InkColumnRun(page, xs, E);
    if (!below.White() || below.end < r.bottom - 0.3 * m)
        return false;

    // The hole of the bowl.
    const int yh = (r.top + E) / 2;
    const int xh = r.left + (i1 + i2) / 2;
    InkRun gap = InkRowRun(page, yh, xh);
    // The midpoint between the peaks can fall on ink. If that ink is nearer the stem the hole lies
    // to its right, otherwise to its left.
    if (gap.Black()) {
        const int centre = (gap.start + gap.end) / 2;
        if (std::abs(centre - (r.left + i1)) < std::abs(centre - (r.left + i2)))
            gap = InkRowRun(page, yh, gap.end);
        else
            gap = InkRowRun(page, yh, gap.start - 1);
    }
    if (!gap.White() || gap.start <= r.left + i1 || gap.end > r.right)
        return false;

    const int x0 = (gap.start + gap.end) / 2;
    int nRows = 0, nWider = 0;
    double sum = 0.0;
    InkRun previous;
    bool bPrevious = false;
    // Climbs from the bowl's lower edge through the hole, measuring the white run at x0 in each
    // row.
    for (int y = E; y >= r.top + 1; --y) {
        const InkRun g = InkRowRun(page, y, x0);
        if (g.Black()) {
            // With more than two rows counted, ink is the top of the hole and ends the climb.
            // Before that it is still the bowl's lower stroke, and counting starts afresh.
            if (nRows > 2)
                break;
            nRows = nWider = 0;
            sum = 0.0;
            bPrevious = false;
            continue;
        }
        // White that runs out past the left edge means that no stem closes the hole.
        if (g.start < r.left)
            return false;
        const int width = g.end - g.start;
        // Counts rows that reach at least as far as the previous one on both sides, equal rows
        // included. At a spacing of 20 the thirteenth such row rejects a hole that keeps opening
        // upwards.
        if (bPrevious && g.start <= previous.start && g.end >= previous.end) {
            if (++nWider > 0.6 * m)
                return false;
        }
        // Once four rows are in, a row more than 3.3 pixels wider than their mean shows a break in
        // the bowl.
        if (nRows > 3 && width - sum / nRows > 3.3)
            return false;
        ++nRows;
        sum += width;
        previous = g;
        bPrevious = true;
        if (nRows > 0.8 * m)
            break;
    }
    if (nRows <= 3 || sum / nRows == 0.0)
        return false;

    // The stem's left edge does not wander right below the middle.
    int nMoves = 0, lastLeft = 0;
    for (int y = c.y; y < r.bottom; ++y) {
        const InkRun at = InkRowRun(page, y, r.left);
        const int edge = at.Black() ? r.left : at.end;
        // Each step to the right counts once, whatever its size. At a spacing of 20 four are
        // tolerated and the fifth rejects.
        if (y > c.y && edge > lastLeft && ++nMoves > 0.2 * m)
            return false;
        lastLeft = edge;
    }
    return true;
}

// Works on its own rectangle from the centre column on, so IsP's trimming does not reach the
// caller.
bool CDynamicSymbol::RightHalfIsP(const CRect& r, int nStave) const
{
    CRect half(RectCentre(r).x, r.top, r.right, r.bottom);
    return IsP(half, nStave);
}

// Tests the right part of a box for an f: white space to the left of the hook in the top rows, and
// a heavy slanting stroke near the right edge. The stroke is followed only if some row holds
// little ink.
bool CDynamicSymbol::IsF(const CRect& r, int nStave) const
{
    if (!CanMatch(nStave))
        return false;
    const double m = Spacing(nStave);
    const CRleImage& page = Page();
    const CPoint c = RectCentre(r);
    const int h = r.bottom - r.top;
    int lo = 0, hi = 0;
    // The profile starts a quarter of the way in: a box from 0 to 40 is profiled from column 10. A
    // row without ink there rejects the box.
    if (!RowProfile((r.left + c.x) / 2, r.top, r.right, r.bottom, lo, hi) || lo == 0)
        return false;

    // The hook's rows at the top.
    int nOther = 0;
    for (int y = r.top; y < r.top + 0.5 * m; ++y) {
        const InkRun first = InkRowRun(page, y, r.left);
        bool bFine = false;
        // A row fits in three ways: a thin stroke at the left edge and then white past the middle,
        // white from the edge past the middle, or white, a thin stroke and white that crosses the
        // middle but stops well before the right edge.
        if (first.Black()) {
            const InkRun next = InkRowRun(page, y, first.end);
            bFine = first.end - first.start < 0.3 * m && next.White() && next.end > c.x;
        } else if (first.end > c.x) {
            bFine = true;
        } else {
            const InkRun stroke = InkRowRun(page, y, first.end);
            if (stroke.Black() && stroke.end - stroke.start < 0.3 * m) {
                const InkRun next = InkRowRun(page, y, stroke.end);
                bFine = next.White() && next.end > c.x && next.end < r.right - 0.5 * m;
            }
        }
        // At a spacing of 20 ten rows are looked at; six may fail and the seventh rejects.
        if (!bFine && ++nOther > 0.3 * m)
            return false;
    }

    // The heavy stroke nearest the right edge.
    if (lo < 0.3 * m) {
        // r.right lies just outside the box, so this run is usually white and the stroke is the
        // ink before it.
        InkRun run = InkRowRun(page, r.top, r.right);
        if (run.White()) {
            if (run.start <= 0)
                return false;
            run = InkRowRun(page, r.top, run.start - 1);
        }
        int k = 0, nMax = 0;
        long long nSum = 0;
        if (run.Black()) {
            int x = run.start;
            InkRun last = run;
            for (int i = 0; i <= h; ++i) {
                // Follows the slant down: first under the start of the last run, then under its
                // middle. The walk ends where both are white.
                InkRun at = InkRowRun(page, r.top + i, x);
                if (at.White())
                    at = InkRowRun(page, r.top + i, (last.start + last.end) / 2);
                if (at.White())
                    break;
                const int width = at.end - at.start;
                ++k;
                nSum += width;
                nMax = std::max(nMax, width);
                x = at.start;
                last = at;
            }
        }
        // A tenth of the mark's height is heavy too: a font's letters may
        // be small beside the stave's spacing (a bold italic f five pixels
        // wide, 44 high, at a spacing of 20).
        const double fStroke = std::min(std::floor(0.3 * m), std::floor(0.1 * h));
        // Both the mean and the widest run must be heavy enough. At spacing 20 and height 44 the
        // mean needs 4 and the widest 8. Testing k first avoids a division by zero.
        if (k == 0 || nSum / k < fStroke || nMax < std::floor(0.4 * m))
            return false;
    }
    return true;
}

int CDynamicF::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // At a spacing of 20 the box must be 40 to 80 high and at least 20 wide.
    if (!(w >= m && h >= 2 * m && h <= 4 * m && w < 1.5 * h))
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    int lo = 0, hi = 0;
    // A column black over the full height is an upright stem, which a slanted f does not have.
    if (!ColumnProfile(r.left, r.top, r.right, r.bottom, lo, hi) || hi == h)
        return -1;
    if (!RowProfile(r.left, r.top, r.right, r.bottom, lo, hi) || lo == 0 || hi < 0.5 * m)
        return -1;
    int nThin = 0;
    // The buffer now holds rows, since RowProfile ran last. At a spacing of 20 at most 20 rows may
    // have fewer than 4 black pixels.
    for (int i = 0; i < h; ++i) {
        if (m_pProfile[i] < 0.2 * m)
            ++nThin;
    }
    if (nThin > m)
        return -1;
    return int(d);
}

// A second form of the mark; the matcher measures against both and keeps the nearer.
const std::int32_t CDynamicFF::kPrototypeB[6] = {250, 164, 11, 10, 0, 0};

int CDynamicFF::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2 * m && h >= 2.1 * m && w <= 1.5 * h))
        return -1;
    int lo = 0, hi = 0;
    if (!RowProfile(r.left, r.top, r.right, r.bottom, lo, hi) || lo == 0)
        return -1;
    // Neither an empty column nor one within two pixels of the full height is allowed: in a box 50
    // high, 48 already rejects.
    if (!ColumnProfile(r.left, r.top, r.right, r.bottom, lo, hi) || lo == 0 || hi >= h - 2)
        return -1;
    if (double(features.BlackCount()) / (double(w) * h) < 0.2)
        return -1;
    const double d = std::min(Distance(features, m_prototype), Distance(features, kPrototypeB));
    return d <= m_nLimit ? int(d) : -1;
}

int CDynamicP::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= m && h >= 1.4 * m && w < 2.8 * m) || features.Feature(6) == 0)
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    // IsP may trim its rectangle, and r belongs to the caller.
    CRect copy = r;
    return IsP(copy, nStave) ? int(d) : -1;
}

int CDynamicPP::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2.4 * m && h >= 1.4 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit || !RightHalfIsP(r, nStave))
        return -1;
    // The first p ends at the thinnest column of the upper middle.
    const CPoint c = RectCentre(r);
    int lo = 0, hi = 0;
    // Searches from the centre halfway to the right edge, over the upper three quarters of the
    // height. In a box from 0 to 80 that is columns 40 to 59, and the first one with the least ink
    // becomes the first p's right edge.
    if (!ColumnProfile(c.x, r.top, (r.right + c.x) / 2, (r.bottom + c.y) / 2, lo, hi))
        return -1;
    const int n = (r.right + c.x) / 2 - c.x;
    CRect first = r;
    for (int i = 0; i < n; ++i) {
        if (m_pProfile[i] == lo) {
            first.right = c.x + i;
            break;
        }
    }
    return IsP(first, nStave) ? int(d) : -1;
}

int CDynamicMP::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2.6 * m && h >= 1.5 * m && w <= 3.8 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    // The distance is tested first, so the profiles are built only for boxes that are already
    // close.
    if (d > m_nLimit || !LeftHalfIsM(r, nStave) || !RightHalfIsP(r, nStave))
        return -1;
    return int(d);
}

int CDynamicMF::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2 * m && h >= 2 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    // IsF gets the whole box, not the right half, because it measures from the box's centre and
    // right edge itself.
    if (d > m_nLimit || !LeftHalfIsM(r, nStave) || !IsF(r, nStave))
        return -1;
    return int(d);
}

int CDynamicFP::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2 * m && h >= 2 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    const CRleImage& page = Page();
    const CPoint c = RectCentre(r);

    // The p's box.
    CRect q = r;
    // In the bottom row the white run at the centre ends where the p's stem stands, which gives
    // the p's left edge. Without such a run the centre serves.
    const InkRun base = InkRowRun(page, r.bottom - 1, c.x);
    q.left = base.White() && base.end < r.right ? base.end : c.x;
    for (int i = 0; i < h; ++i) {
        // The p begins at the first row whose ink comes within a tenth of a spacing of the right
        // edge.
        const InkRun at = InkRowRun(page, r.top + i, r.right);
        if (at.Black() || r.right - at.start < 0.1 * m) {
            q.top = r.top + i;
            break;
        }
    }
    while (q.bottom > q.top) {
        const InkRun row = InkRowRun(page, q.bottom, q.left);
        if (!(row.White() && row.start <= q.left && row.end >= q.right))
            break;
        --q.bottom;
    }
    if (!IsP(q, nStave))
        return -1;

    // No column of the f's part jumps up by more than a spacing.
    int lo = 0, hi = 0;
    const int n = q.left - r.left;
    // IsP has overwritten the buffer, so the f's columns are profiled anew. It moves only the
    // right edge, so q.left still holds.
    if (n > 1 && ColumnProfile(r.left, r.top, q.left, r.bottom, lo, hi)) {
        for (int i = 1; i <= n - 1; ++i) {
            // Only rises count: at a spacing of 20, going from 10 to 31 rejects, while a fall of
            // any size passes.
            if (m_pProfile[i] > m_pProfile[i - 1] + m)
                return -1;
        }
    }
    return int(d);
}

int CDynamicSF::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!(w >= 2 * m && h >= 2 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    const CRleImage& page = Page();
    const CPoint c = RectCentre(r);

    // The s box: its top row.
    CRect S(r.left, r.top, c.x, r.bottom);
    int lo = 0, hi = 0;
    if (!RowProfile(S.left, S.top, S.right, S.bottom, lo, hi))
        return -1;
    // S.top moves down with i, past rows that have little ink or whose ink begins only right of
    // the middle of S.
    int i = 0;
    for (; i < h; ++i) {
        if (m_pProfile[i] > 0.2 * m) {
            const InkRun at = InkRowRun(page, r.top + i, S.left);
            if (at.Black() || at.end <= (S.left + S.right) / 2)
                break;
        }
        ++S.top;
    }
    // Its bottom row.
    int nFarRow = 0, nFarEnd = -1;
    // Starts half a spacing below the top row, so that the s's own top is not taken for its end.
    for (i += int(0.5 * m); i < h; ++i) {
        const InkRun at = InkRowRun(page, r.top + i, r.left);
        if (at.White()) {
            if (at.end > (S.left + S.right) / 2) {
                S.bottom = r.top + i;
                break;
            }
            if (at.end > nFarEnd) {
                nFarEnd = at.end;
                nFarRow = i;
            }
        }
        // Near the bottom with no clear row found, the row whose left white reached farthest is
        // used. If there was none, nFarRow is still 0, S.bottom falls to r.top and the check below
        // rejects the box.
        if (h - i < 0.2 * m) {
            S.bottom = r.top + nFarRow;
            break;
        }
    }
    if (S.top >= S.bottom)
        return -1;

    // Its right edge: the thinnest columns near the middle.
    const int x0 = int(S.right - 0.3 * m);
    if (ColumnProfile(x0, S.top, S.right, S.bottom, lo, hi)) {
        const int n = S.right - x0;
        // Scanning from the right, the edge settles on the left end of the rightmost group of
        // thinnest columns. Counts 5, 2, 2, 4 put it at index 1.
        for (int k = n - 1; k >= 0; --k) {
            if (m_pProfile[k] == lo) {
                S.right = x0 + k;
                if (k > 0 && m_pProfile[k - 1] > lo)
                    break;
            }
        }
    }
    const int x1 = (r.left + S.right) / 2;
    // An empty column in the right half cuts the s there; a column of full height before it is a
    // stem and rejects.
    if (ColumnProfile(x1, S.top, S.right, S.bottom, lo, hi) && lo == 0) {
        const int n = S.right - x1;
        for (int k = 0; k < n; ++k) {
            if (m_pProfile[k] == S.bottom - S.top)
                return -1;
            if (m_pProfile[k] == 0) {
                S.right = x1 + k;
                break;
            }
        }
    }
    // Its left edge.
    while (S.right - (S.left - 1) <= 2 * m) {
        const InkRun at = InkColumnRun(page, S.left - 1, S.top);
        // S grows to the left, even beyond r, while the next column has ink between its top and
        // bottom. A run of no length also stops it.
        const bool bEmpty = at.White() && at.start <= S.top && at.end >= S.bottom;
        if (bEmpty || at.start == at.end)
            break;
        --S.left;
    }

    // Stroke widths down the s: thin in the middle.
    int nTop = 0, nMiddle = 0, nBottom = 0;
    bool bBottom = false;
    InkRun run = InkRowRun(page, S.top, S.left);
    if (run.White())
        run = InkRowRun(page, S.top, run.end);
    int x = run.start;
    for (int y = S.top; y < S.bottom; ++y) {
        InkRun at = InkRowRun(page, y, x);
        bool bAfterGap = false;
        // The stroke has moved away from x, so the next ink to the right is taken instead.
        if (at.White()) {
            at = InkRowRun(page, y, at.end);
            bAfterGap = true;
            if (at.White())
                break;
        }
        // Ink across a gap that ends well past the s belongs to the next letter. That is a plain
        // end once the bottom part has been reached, and a rejection before.
        if (bAfterGap && at.end - S.right > 0.2 * m) {
            if (!bBottom)
                return -1;
            break;
        }
        const int width = at.end - at.start;
        if (y - S.top < 0.3 * m) {
            nTop = std::max(nTop, width);
        } else if (S.bottom - y < 0.3 * m) {
            nBottom = std::max(nBottom, width);
            bBottom = true;
        } else if (width > nMiddle) {
            nMiddle = width;
            // The middle must stay narrower than the widest top row seen so far; an equal width
            // already rejects.
            if (nMiddle >= nTop)
                return -1;
        }
        x = at.start;
    }
    if (S.top >= S.bottom)
        return -1;
    const int sw = S.right - S.left, sh = S.bottom - S.top;
    // The s has to measure 16 to 28 by 16 to 30 at a spacing of 20. IsF overwrites the profile,
    // which is no longer needed here.
    if (nMiddle < nBottom && IsF(r, nStave) && sw >= 0.8 * m && sw <= 1.4 * m && sh >= 0.8 * m && sh <= 1.5 * m)
        return int(d);
    return -1;
}

// Has no shape test: only the minimum size and a distance of at most 20 decide.
int CDynamicSFZ::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double m = Spacing(nStave);
    if (!(r.right - r.left >= 2.8 * m && r.bottom - r.top >= 2.8 * m))
        return -1;
    const double d = Distance(features, m_prototype);
    return d <= m_nLimit ? int(d) : -1;
}

CDynamicPPPP::CDynamicPPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPPP::CDynamicPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPP::CDynamicPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    // The six numbers stand in the order of Feature(1) to Feature(6), and the last argument is the
    // largest distance accepted.
    Set(16509, {290, 163, 21, 8, 0, 1}, 60);
}
CDynamicP::CDynamicP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16510, {265, 136, 66, 21, 0, 7}, 60);
}
CDynamicMP::CDynamicMP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16511, {287, 178, 59, 12, 0, 1}, 50);
}
CDynamicFP::CDynamicFP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16558, {257, 85, 64, 27, 1, 7}, 55);
}
CDynamicMF::CDynamicMF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16512, {253, 137, 88, 28, 1, 6}, 62);
}
CDynamicF::CDynamicF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16513, {297, 259, 23, 24, 0, 12}, 50);
}
CDynamicFF::CDynamicFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    // The limit applies to the nearer of this prototype and kPrototypeB.
    Set(16514, {265, 156, 11, 12, 0, 4}, 25);
}
CDynamicFFF::CDynamicFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicFFFF::CDynamicFFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicSF::CDynamicSF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16516, {262, 170, 59, 17, 0, 6}, 60);
}
CDynamicSFZ::CDynamicSFZ(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16517, {285, 158, 34, 11, 0, 2}, 20);
}

// --- pedal symbols -----------------------------------------------------------------

CPedalPed::CPedalPed(CPageRecognizer* p) : CPedalSymbol(p)
{
    // EmitAll compares with this same code to tell the two pedal marks apart.
    Set(16532, {278, 167, 25, 13, 0, 5}, 45);
}

CPedalStar::CPedalStar(CPageRecognizer* p) : CPedalSymbol(p)
{
    Set(16533, {227, 8, 5, 2, 0, 0}, 35);
}

// Works like the dynamics' EmitAll, with one seek for each group of equal keys. The last argument
// of AddPedal is true for code 16532 and false for the star.
void CPedalSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    CLocMgr::SelectionSort();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        if (bPlaced)
            result.AddPedal(nSlot, m_items[i]->rect, m_nCode == 16532);
    }
}

// Gives the height of the stave's top line at the box's middle column. The record is read without
// a range check, so nStave must have passed CanMatch; stave 0 then exists too.
int CPedalSymbol::TopLineAt(int nStave, const CRect& rect) const
{
    LinesAtX lines{};
    lines.w[0] = (rect.left + rect.right) / 2;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, m_pStaveList->records[nStave]);
    return lines.w[2];
}

int CPedalPed::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double s = Spacing(nStave);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // At a spacing of 20 this admits widths from 58 to 76 and heights from 33 to 46.
    if (width < 2.9 * s || height < 1.62 * s || height > 2.3 * s || width > 3.8 * s)
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    // A box that ends above the top line of the first stave or of its own cannot be a pedal mark.
    if (r.bottom < TopLineAt(0, r) || r.bottom < TopLineAt(nStave, r))
        return -1;
    int lo = 0, hi = 0;
    if (!RowProfile(r.left, r.top, r.right, r.bottom, lo, hi) || hi < 1.6 * s - 3)
        return -1;
    const int M = hi;
    bool bFull = false;
    // The lowest quarter must hold a row within three pixels of the widest one: rows 30 to 39 in a
    // box 40 high.
    for (int i = int(0.75 * height); i < height && !bFull; ++i)
        bFull = m_pProfile[i] + 3 >= M;
    if (!bFull)
        return -1;
    if (!ColumnProfile(r.left, r.top, r.right, r.bottom, lo, hi))
        return -1;
    const int M2 = hi;
    bool bTall = false;
    // The tallest column, the stem, must stand in the left third.
    for (int i = 0; i < width / 3 && !bTall; ++i)
        bTall = m_pProfile[i] == M2;
    if (!bTall)
        return -1;
    if (lo == 0) {
        // Columns as tall as the stem restart; beyond a gap after them the
        // ink stays low.
        int nLimit = int(0.9 * height);
        int nGaps = 0;
        bool bInGap = false;
        for (int i = 0; i < width; ++i) {
            const int v = m_pProfile[i];
            if (v == M2) {
                nGaps = 0;
                bInGap = false;
                nLimit = int(0.9 * height);
                continue;
            }
            if (v == 0) {
                // A run of empty columns counts as one gap; a second gap since the last stem-high
                // column rejects.
                if (!bInGap && ++nGaps > 1)
                    return -1;
                bInGap = true;
                continue;
            }
            if (bInGap) {
                bInGap = false;
                // After a gap only low ink may follow, up to 10 pixels in a column at a spacing of
                // 20.
                nLimit = int(0.5 * s);
            }
            if (v > nLimit)
                return -1;
        }
    }
    const CRleImage& page = Page();
    const int cx = (r.left + r.right) / 2;
    int row = r.bottom;
    // Finds the first row below the top third that is white from the left edge past the centre. It
    // may come only within the last 0.2 of a spacing, 4 rows at 20. If there is none, row stays at
    // the bottom and the test passes.
    for (int y = r.top + height / 3; y < r.bottom; ++y) {
        const InkRun at = InkRowRun(page, y, r.left);
        if (at.White() && at.end > cx) {
            row = y;
            break;
        }
    }
    return r.bottom - row <= 0.2 * s ? int(d) : -1;
}

int CPedalStar::MatchComponent(const CRect& r, int nStave, const CDynamicRecognizer& features)
{
    if (!CanMatch(nStave))
        return -1;
    const double s = Spacing(nStave);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width < 0.7 * s || height < 0.7 * s)
        return -1;
    const double d = Distance(features, m_prototype);
    if (d > m_nLimit)
        return -1;
    if (double(features.BlackCount()) / (double(width) * height) < 0.4)
        return -1;
    if (r.bottom < TopLineAt(0, r))
        return -1;
    int lo = 0, hi = 0;
    if (!RowProfile(r.left, r.top, r.right, r.bottom, lo, hi) || lo == 0)
        return -1;
    if (hi == width) {
        // A row black over the full width is allowed only near mid-height. At spacing 20 and
        // height 30 those are rows 11 to 19.
        for (int i = 0; i < height; ++i) {
            if (m_pProfile[i] == width && std::abs(height - 2 * i) > 0.4 * s)
                return -1;
        }
    }
    const CRleImage& page = Page();
    const int cy = (r.top + r.bottom) / 2;
    InkRun run = InkRowRun(page, cy, r.left);
    if (run.White())
        run = InkRowRun(page, cy, run.end);
    if (run.Black()) {
        for (int x = run.start; x < run.end; ++x) {
            // Measures the ink through the middle row on the page itself, so what continues beyond
            // the box counts too. More than two spacings, 40 pixels at 20, means a longer line
            // runs through.
            const InkRun col = InkColumnRun(page, x, cy);
            if (col.Black() && col.end - col.start > 2 * s)
                return -1;
        }
    }
    return int(d);
}

} // namespace bv
