// Search and fitting helpers on the run-length page: stroke tracing, runs
// along a row or column, growing rectangles to white borders, least-squares
// fits of a profile, and the column-count histograms.
#include "RleImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace bv {

namespace {

// The run of a record (null outside the page) holding a position below the
// line length; white and empty elsewhere.
int RunOfRecord(const std::int16_t* pRecord, int nLength, int nPos, int& nStart, int& nEnd)
{
    // An empty 0..0 run has no pixel in it, so callers that walk along a line can tell it by an
    // end not beyond their position. The colours are 1 for white and 0 for black.
    if (!pRecord || nPos < 0 || nPos >= nLength) {
        nStart = nEnd = 0;
        return 1;
    }
    // s carries the position in and brings the start of the run back. The end is exclusive, which
    // is why callers store e - 1 as the last pixel.
    std::int16_t s = std::int16_t(nPos), e = 0;
    const int result = CRleImage::FindRunInLine(&s, &e, pRecord, nullptr, nLength);
    nStart = s;
    nEnd = e;
    return result;
}

} // namespace

int CRleImage::ColumnRun(int x, int nPos, int& nStart, int& nEnd) const
{
    return RunOfRecord(ColumnRuns(x), Height(), nPos, nStart, nEnd);
}

int CRleImage::RowRun(int y, int nPos, int& nStart, int& nEnd) const
{
    return RunOfRecord(RowRuns(y), Width(), nPos, nStart, nEnd);
}

// A gap that runs to the end of the line counts as reaching beyond it.
bool CRleImage::ColumnWhiteAcross(int x, int nTop, int nBottom) const
{
    int s, e;
    // RunOfRecord also answers white for a missing record, so the record itself has to be checked
    // before a column counts as white.
    if (ColumnRun(x, nTop, s, e) != 1 || !ColumnRuns(x))
        return false;
    // nBottom is inclusive. For nTop 10 and nBottom 20 a white run 5..21 passes, while 5..20
    // passes only if the page is 20 rows high.
    return s <= nTop && (e > nBottom || e >= Height());
}

bool CRleImage::RowWhiteAcross(int y, int nLeft, int nRight) const
{
    int s, e;
    if (RowRun(y, nLeft, s, e) != 1 || !RowRuns(y))
        return false;
    return s <= nLeft && (e > nRight || e >= Width());
}

// Finds the longest suitable black run in the columns of rect, lengthens it over one short gap at
// each end, then follows a slanting stroke into neighbouring columns. Each end is returned as x,
// then y, the upper y inclusive and the lower y exclusive. Without a suitable run both ends are
// the top left corner of rect, and the result is still 1.
int CRleImage::TraceVerticalStroke(const ShortRect& rect, int nGapLimit, std::int16_t* pUpper, std::int16_t* pLower,
                                   const std::int16_t* pColumnRuns) const
{
    const int top = rect.top, bottom = rect.bottom;
    // Three quarters of Sixth(), the base for the least run length and extra reach when stepping
    // sideways; a value of 8 gives 6.
    const int e8 = Sixth() - Sixth() / 4;
    int bestX = rect.left, bestTop = top, bestBottom = top, bestLength = 0, bestPair = -1;
    // 1. the strongest near-vertical run
    for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, Width()); ++x) {
        const std::int16_t* record = ColumnRuns(x, pColumnRuns);
        if (!record)
            continue;
        // record[0] is 8 plus twice the number of black runs, and the start and end pairs follow
        // from index 8. The loop can stop at the first start below rect because the pairs ascend.
        const int pairs = (std::uint16_t(record[0]) - 8) / 2;
        const std::int16_t* p = record + 8;
        for (int i = 0; i < pairs && p[2 * i] < bottom; ++i) {
            const int u = p[2 * i];
            int o = std::min<int>(p[2 * i + 1], Height());
            if (o <= top || o <= u)
                continue;
            // A run that starts inside and leaves at the bottom counts only half its overhang:
            // with bottom 100, an end of 120 becomes 110. This shortened end is also the one kept
            // as bestBottom.
            if (u > top && o > bottom)
                o = (o + bottom) / 2;
            const int length = o - u;
            // Equal lengths do not replace the best, so the leftmost column, and the upper run
            // within it, wins a tie.
            if (length <= bestLength)
                continue;
            const bool full = u <= top && o >= bottom;
            // A run across one border is accepted only if less of it lies outside than inside. A
            // run 80..110 against bottom 100 has 10 outside and 20 inside, so it passes.
            const bool fromInside = u >= top && u < bottom && o - bottom < std::min(o, bottom) - u;
            const bool toInside = o > top && o <= bottom && top - u < o - std::max(u, top);
            if (full || fromInside || toInside) {
                bestX = x;
                bestTop = u;
                bestBottom = o;
                bestLength = length;
                bestPair = i;
            }
        }
    }
    int upperX = bestX, upperY = bestTop, lowerX = bestX, lowerY = bestBottom;
    if (bestPair >= 0) {
        const std::int16_t* record = ColumnRuns(bestX, pColumnRuns);
        const int pairs = (std::uint16_t(record[0]) - 8) / 2;
        const std::int16_t* p = record + 8;
        // 2. bridging short gaps above and below
        if (nGapLimit >= 1) {
            // A neighbouring run must be longer than a quarter of the stroke, or than half a
            // Unit() if that is more, so specks do not extend it. With Unit() 20 and a stroke of
            // 100 it needs more than 25 rows.
            const int least = std::max(2 * Unit(), bestLength) / 4;
            if (bestPair > 0) {
                const int s = p[2 * bestPair - 2], e = p[2 * bestPair - 1];
                if (upperY - e < nGapLimit && e - s > least)
                    upperY = s;
            }
            if (bestPair + 1 < pairs) {
                // The end is clamped to the page, which can empty a run starting at or past the
                // last row; the s < e test drops such a run.
                const int s = p[2 * bestPair + 2], e = std::min<int>(p[2 * bestPair + 3], Height());
                if (s < e && s - lowerY < nGapLimit && e - s > least)
                    lowerY = e;
            }
        }
        // 3. following the lower end sideways, then the upper end once
        auto candidate = [&](int x, int row, int dir, bool down, int& step, int& s, int& e) {
            int s1, e1, s2, e2;
            // Looks one and two columns to the side at the given row. The farther column is taken
            // only when its run reaches more than e8 beyond the nearer one, or beyond the row
            // itself if the nearer pixel is white.
            const bool near = ColumnRun(x + dir, row, s1, e1) == 0 && ColumnRuns(x + dir);
            const bool far = ColumnRun(x + 2 * dir, row, s2, e2) == 0 && ColumnRuns(x + 2 * dir);
            // Starts are negated when going up, so that a larger reach means farther along the
            // stroke in both directions.
            const int nearReach = near ? (down ? e1 : -s1) : (down ? row : -row);
            const int farReach = far ? (down ? e2 : -s2) : INT_MIN;
            if (far && farReach > nearReach + e8) {
                step = 2;
                s = s2;
                e = e2;
                return true;
            }
            if (near) {
                step = 1;
                s = s1;
                e = e1;
                return true;
            }
            return false;
        };
        auto pick = [&](int x, int row, bool down, int& dx, int& s, int& e) {
            int ls = 0, le = 0, rs = 0, re = 0, lstep = 0, rstep = 0;
            const bool left = candidate(x, row, -1, down, lstep, ls, le);
            const bool right = candidate(x, row, 1, down, rstep, rs, re);
            if (!left && !right)
                return false;
            // With runs on both sides the longer one is followed, and the left one on a tie. dx
            // becomes the signed column step of 1 or 2.
            if (left && (!right || le - ls >= re - rs)) {
                dx = -lstep;
                s = ls;
                e = le;
            } else {
                dx = rstep;
                s = rs;
                e = re;
            }
            return true;
        };
        for (;;) {
            int dx, s, e;
            // lowerY is exclusive, so the last black row is lowerY - 1; the test before it keeps
            // that row from being negative.
            if (lowerY < 1 || !pick(lowerX, lowerY - 1, true, dx, s, e))
                break;
            // A step of two columns needs twice the run length: with e8 at 6 it is more than 6 for
            // one column and more than 12 for two.
            const int least = e8 << (std::abs(dx) - 1);
            // The new run must end lower than the present one, which also guarantees that the loop
            // ends, and must overlap it by more than a quarter of least so that separate ink is
            // not joined.
            if (!(e > lowerY && e - s > least && s < lowerY - least / 4))
                break;
            lowerX += dx;
            lowerY = e;
        }
        int dx, s, e;
        // upperY is inclusive, so the row is used as it stands. The conditions mirror those of the
        // lower end.
        if (pick(upperX, upperY, false, dx, s, e)) {
            const int least = e8 << (std::abs(dx) - 1);
            if (s < upperY && e - s > least && e > upperY + least / 4) {
                upperX += dx;
                upperY = s;
            }
        }
    }
    pUpper[0] = std::int16_t(upperX);
    pUpper[1] = std::int16_t(upperY);
    pLower[0] = std::int16_t(lowerX);
    pLower[1] = std::int16_t(lowerY);
    return 1;
}

int CRleImage::RunsOverlapping(const std::int32_t* pIntervals, int nIntervals, int y, std::uint64_t* pRuns,
                               int* pCount, int nColour) const
{
    // *pCount is the capacity of pRuns on entry and the number of runs written on return. If the
    // room runs out, the runs found so far stay valid and the result is 0.
    const int capacity = *pCount;
    int count = 0;
    int previousEnd = INT_MIN;
    for (int k = 0; k < nIntervals; ++k) {
        const int last = pIntervals[2 * k + 1];
        // Starting behind the last run seen keeps a run that touches two intervals from being
        // reported twice, provided the intervals ascend. For 0..5 and 8..12, a run covering 3..9
        // is written once, whole and not cut to the interval.
        int pos = std::max(pIntervals[2 * k], previousEnd);
        while (pos <= last) {
            int s, e;
            const int colour = RowRun(y, pos, s, e);
            // Past the line end, or without a record, the run comes back empty; without this exit
            // pos would fall back to 0 and the loop would not end.
            if (e <= pos)
                break;
            if (colour == nColour) {
                if (count == capacity) {
                    *pCount = count;
                    return 0;
                }
                pRuns[count++] = RunPair(s, e - 1);
            }
            previousEnd = pos = e;
        }
    }
    *pCount = count;
    return 1;
}

// Works like RunsOverlapping, but on a column, with runs cut to the clip rows and appended to
// whatever the list already holds.
void CRleImage::ColumnRunsOverlapping(const RunPairList& intervals, int x, RunPairList& runs, const RectXYWH& clip,
                                      int nColour, bool bWiden) const
{
    int clipTop = 0, clipBottom = Height() - 1;
    // A clip with zero width or height means the whole column. Only its rows are used; its
    // horizontal position has no effect.
    if (clip.width != 0 && clip.height != 0) {
        clipTop = clip.top;
        clipBottom = clip.top + clip.height - 1;
    }
    int previousEnd = INT_MIN;
    for (const auto& [first0, last0] : intervals.pairs) {
        int first = first0, last = last0;
        // Widening by one pixel at each end also finds runs that touch an interval only
        // diagonally: 10..12 is searched as 9..13.
        if (bWiden) {
            first = std::max(first - 1, 0);
            last = std::min(last + 1, Height() - 1);
        }
        first = std::max(first, clipTop);
        last = std::min(last, clipBottom);
        int pos = std::max(first, previousEnd);
        while (pos <= last) {
            int s, e;
            const int colour = ColumnRun(x, pos, s, e);
            if (e <= pos)
                break;
            if (colour == nColour) {
                const int a = std::max(s, clipTop), b = std::min(e - 1, clipBottom);
                if (a <= b)
                    runs.Append(a, b);
            }
            previousEnd = pos = e;
        }
    }
}

int CRleImage::GrowToWhiteColumns(ShortRect& rect) const
{
    // right is exclusive and left inclusive, so the columns tested are the ones just outside the
    // rectangle. Growth stops at the page edge if no white column is met.
    while (rect.right <= Width() - 1 && !ColumnWhiteAcross(rect.right, rect.top, rect.bottom))
        ++rect.right;
    while (rect.left - 1 >= 0 && !ColumnWhiteAcross(rect.left - 1, rect.top, rect.bottom))
        --rect.left;
    return 1;
}

int CRleImage::GrowToWhiteBorders(ShortRect& rect, int nLimit) const
{
    // The order matters: the sides move first, and the rows are then tested over the widened span.
    // The sides are not tested again after the height has grown.
    while (rect.right - rect.left < nLimit && rect.right <= Width() - 1 &&
           !ColumnWhiteAcross(rect.right, rect.top, rect.bottom))
        ++rect.right;
    while (rect.right - rect.left < nLimit && rect.left - 1 >= 0 &&
           !ColumnWhiteAcross(rect.left - 1, rect.top, rect.bottom))
        --rect.left;
    while (rect.bottom - rect.top < nLimit && rect.top - 1 >= 0 && !RowWhiteAcross(rect.top - 1, rect.left, rect.right))
        --rect.top;
    while (rect.bottom - rect.top < nLimit && rect.bottom <= Height() - 1 &&
           !RowWhiteAcross(rect.bottom, rect.left, rect.right))
        ++rect.bottom;
    // Reaching nLimit in either direction gives 0, and the rectangle keeps the borders it has
    // grown to.
    return rect.bottom - rect.top < nLimit && rect.right - rect.left < nLimit ? 1 : 0;
}

int CRleImage::GrowDownToWhiteRow(ShortRect& rect, int nShortRun) const
{
    // A row also passes with one black run shorter than nShortRun, either at the left border or
    // after leading white, if white follows to beyond the right border. With a limit of 4, a speck
    // of 3 pixels is ignored.
    auto white = [&](int y) {
        int s0, e0, s1, e1, s2, e2;
        const int c0 = RowRun(y, rect.left, s0, e0);
        if (c0 == 1 && e0 > rect.right)
            return true;
        if (c0 == 0 && e0 - s0 < nShortRun)
            return RowRun(y, e0, s1, e1) == 1 && e1 > rect.right;
        if (c0 == 1 && RowRun(y, e0, s1, e1) == 0 && e1 - s1 < nShortRun)
            return RowRun(y, e1, s2, e2) == 1 && e2 > rect.right;
        return false;
    };
    while (rect.bottom <= Height() - 1 && !white(rect.bottom))
        ++rect.bottom;
    return 1;
}

namespace {

// Stopping index of a profile: points (i, values[i]) for i = 1, 2, ... up
// to the first zero value or the count.
int StoppingIndex(const std::int16_t* pValues, int nCount)
{
    // Entry 0 is not examined, and the result is at least 1 even for an empty profile.
    int n = 1;
    while (n < nCount && pValues[n] != 0)
        ++n;
    return n;
}

} // namespace

int CRleImage::FitLine(const std::int16_t* pValues, int nCount, float* pSlope, float* pIntercept, float* pError,
                       int nUnit)
{
    const int n = StoppingIndex(pValues, nCount);
    // The usable stretch must reach two units and a quarter of the profile: with nUnit 10 and
    // nCount 200, n must be at least 50. On a 0 result the output values are left untouched.
    if (n < std::max(2 * nUnit, nCount / 4))
        return 0;
    float si = 0, sii = 0, sv = 0, svi = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i), v = float(pValues[i]);
        si += fi;
        sii += fi * fi;
        sv += v;
        svi += v * fi;
    }
    const float fn = float(n);
    // The determinant of the normal equations is zero when the points do not fix a line, and
    // dividing by it would be meaningless.
    const float det = fn * sii - si * si;
    if (std::fabs(det) < 1e-10f)
        return 0;
    const float slope = (fn * svi - sv * si) / det;
    const float intercept = (sv * sii - svi * si) / det;
    float error = 0;
    for (int i = 1; i < n; ++i) {
        const float r = float(pValues[i]) - (slope * float(i) + intercept);
        error += r * r;
    }
    *pSlope = slope;
    *pIntercept = intercept;
    *pError = error / fn;
    return n;
}

int CRleImage::FitParabola(const std::int16_t* pValues, int nCount, float* pA, float* pB, float* pC, float* pError,
                           int nUnit)
{
    const int n = StoppingIndex(pValues, nCount);
    if (n < std::max(2 * nUnit, nCount / 4))
        return 0;
    float s1 = 0, s2 = 0, s3 = 0, s4 = 0, sv = 0, svi = 0, svii = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i), v = float(pValues[i]);
        s1 += fi;
        s2 += fi * fi;
        s3 += fi * fi * fi;
        s4 += fi * fi * fi * fi;
        sv += v;
        svi += v * fi;
        svii += v * fi * fi;
    }
    const float fn = float(n);
    auto det3 = [](float a, float b, float c, float d, float e, float f, float g, float h, float k) {
        return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    };
    // [s4 s3 s2; s3 s2 s1; s2 s1 n] (a b c) = (svii svi sv)
    const float det = det3(s4, s3, s2, s3, s2, s1, s2, s1, fn);
    if (std::fabs(det) < 1e-10f)
        return 0;
    // Cramer's rule: the right-hand side replaces the first, second and third column in turn to
    // give a, b and c.
    const float a = det3(svii, s3, s2, svi, s2, s1, sv, s1, fn) / det;
    const float b = det3(s4, svii, s2, s3, svi, s1, s2, sv, fn) / det;
    const float c = det3(s4, s3, svii, s3, s2, svi, s2, s1, sv) / det;
    float error = 0;
    for (int i = 1; i < n; ++i) {
        const float fi = float(i);
        const float r = float(pValues[i]) - (a * fi * fi + b * fi + c);
        error += r * r;
    }
    *pA = a;
    *pB = b;
    *pC = c;
    *pError = error / fn;
    return n;
}

// Entries 0 to 3 hold the rectangle, 7 the largest bin, and 8 + v the number of columns with count
// v. The bins are added to and not cleared, so the caller must zero them and provide 9 + height
// entries.
int ColumnCountHistogram(const ShortRect& rect, const std::int16_t* pCounts, std::int16_t* pHistogram)
{
    pHistogram[0] = rect.left;
    pHistogram[1] = rect.top;
    pHistogram[2] = rect.right;
    pHistogram[3] = rect.bottom;
    const int height = rect.bottom - rect.top;
    for (int x = 0; x < rect.right - rect.left; ++x) {
        const int v = pCounts[x];
        if (v >= 0 && v <= height)
            ++pHistogram[8 + v];
    }
    int largest = 0;
    // Bins 0, 1 and height are left out, so blank, nearly blank and completely filled columns do
    // not decide the largest bin.
    if (height >= 3 && height <= 32759)
        for (int v = 2; v <= height - 1; ++v)
            largest = std::max<int>(largest, pHistogram[8 + v]);
    pHistogram[7] = std::int16_t(largest);
    return largest;
}

// pOut[k] becomes the number of columns whose count is at least k. Counts 0, 2 and 3 at height 4
// give 3, 2, 2, 1. nFirst and nEnd are page columns, while pCounts starts at rect.left, so nFirst
// must not lie before it.
int CumulativeCounts(const ShortRect& rect, int nFirst, int nEnd, const std::int16_t* pCounts, std::int16_t* pOut)
{
    if (rect.bottom < rect.top)
        return 0;
    std::fill(pOut, pOut + (rect.bottom - rect.top), std::int16_t(0));
    for (int x = nFirst; x < nEnd && x < rect.right; ++x) {
        const int count = pCounts[x - rect.left];
        for (int k = 0; k <= count && rect.top + k < rect.bottom; ++k)
            ++pOut[k];
    }
    return 0;
}

int TypicalColumnCount(const std::int16_t* pHistogram)
{
    const int a = pHistogram[6], b = pHistogram[7];
    if (b == 0)
        return a + a / 4;
    // The same upper bound that ColumnCountHistogram uses for the largest bin.
    const int last = pHistogram[3] - pHistogram[1] - 1;
    auto bin = [pHistogram](int v) { return int(pHistogram[8 + v]); };
    // The level falls by an eighth of the largest bin; a histogram whose
    // largest bin is below 8 would never leave the loop at a zero step.
    const int step = std::max(1, b / 8);
    int e = 4087;
    int c = b - b / 4;
    // Lowers the level c and takes the peak found there, until the estimate is no more than a + a
    // / 4 or c is below half the largest bin. With b at 80 the levels tried are at most 50, 40 and
    // 30.
    while (e > a + a / 4 && c >= b / 2) {
        c -= step;
        int v = 2;
        while (v <= last && bin(v) <= c)
            ++v;
        if (v <= last && v + 1 <= last) {
            int candidate = v + 1, best = bin(v + 1);
            for (int w = v + 2; w <= last && bin(w) > c; ++w)
                if (bin(w) > best) {
                    best = bin(w);
                    candidate = w;
                }
            // Finding the same peak again still lowers the estimate by one.
            e = candidate == e ? e - 1 : candidate;
        } else {
            e -= 1;
        }
    }
    return e;
}

int CRleImage::VerticalExtent(int nLeft, int nRight, int nTop, int nBottom, int nGap, int* pTop, int* pBottom) const
{
    nLeft = std::max(nLeft, 0);
    nRight = std::min(nRight, Width());
    nTop = std::max(nTop, 0);
    nBottom = std::min(nBottom, Height());
    int bestTop = 0, bestBottom = 0;
    int runTop = -1, lastInk = -1;
    for (int y = nTop; y <= nBottom; ++y) {
        const bool ink = y < nBottom && nLeft < nRight && CountBlackInLine(nLeft, nRight, RowRuns(y)) > 0;
        if (ink) {
            // Up to nGap white rows are bridged. With nGap 2, ink in rows 10 and 13 forms one
            // group of height 4, while ink in 10 and 14 forms two.
            if (runTop < 0 || y - lastInk - 1 > nGap)
                runTop = y;
            lastInk = y;
        }
        // Only a strictly taller group replaces the best, so the upper one wins a tie. Without ink
        // the extent stays 0..0.
        if (runTop >= 0 && (lastInk + 1 - runTop) > bestBottom - bestTop) {
            bestTop = runTop;
            bestBottom = lastInk + 1;
        }
    }
    if (pTop)
        *pTop = bestTop;
    if (pBottom)
        *pBottom = bestBottom;
    return bestBottom - bestTop;
}

int CRleImage::TrimRect(CRect& rect, int nMargin) const
{
    const int left = std::max<int>(rect.left, 0), right = std::min<int>(rect.right, Width());
    const int top = std::max<int>(rect.top, 0), bottom = std::min<int>(rect.bottom, Height());
    // The bounds start inverted, so the first ink sets them and a page area without ink is
    // recognised afterwards.
    int inkLeft = right, inkRight = left, inkTop = bottom, inkBottom = top;
    for (int y = top; y < bottom && left < right; ++y) {
        const std::int16_t* pRecord = RowRuns(y);
        if (!pRecord || CountBlackInLine(left, right, pRecord) == 0)
            continue;
        inkTop = std::min(inkTop, y);
        inkBottom = y + 1;
        // The first and last ink column of the row inside the span.
        std::int16_t x = std::int16_t(left), end = 0;
        while (x < right) {
            std::int16_t from = x;
            if (RowRunAt(&from, &end, y) == 0) {
                // A run may begin before the span or end after it, so both ends are clamped to it.
                inkLeft = std::min<int>(inkLeft, std::max<int>(from, left));
                inkRight = std::max<int>(inkRight, std::min<int>(end, right));
            }
            if (end <= x)
                break;
            x = end;
        }
    }
    if (inkBottom <= inkTop || inkRight <= inkLeft)
        return 0;
    // The margin is limited by the page and not by the old rectangle, so the result can be larger
    // than the input. Without ink the rectangle is left as it was.
    rect = CRect(std::max(inkLeft - nMargin, 0), std::max(inkTop - nMargin, 0), std::min(inkRight + nMargin, Width()),
                 std::min(inkBottom + nMargin, Height()));
    return 1;
}

} // namespace bv
