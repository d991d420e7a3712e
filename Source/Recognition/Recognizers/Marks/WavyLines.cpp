// Wavy vertical lines: the rectangle is tightened onto its darkest column
// stretch, then the left and right ends of the stroke's run in each row
// must swing in step with a regular period.
#include "Recognition/Recognizers/Marks/WavyLines.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace bv {

// Runs of -1 become the straight line between the valid values around
// them; a run at the start comes from 0, one at the end goes towards 0.
void InterpolateProfileGaps(std::int16_t* v, int n)
{
    int i = 0;
    while (i < n) {
        if (v[i] != -1) {
            ++i;
            continue;
        }
        const int a = i;
        while (i < n && v[i] == -1)
            ++i;
        const int before = a - 1, after = i;
        const int p = before >= 0 ? v[before] : 0;
        const int q = after < n ? v[after] : 0;
        const int span = after - before;
        for (int k = a; k < after; ++k)
            v[k] = std::int16_t(p + (q - p) * (k - before) / span);
    }
}

namespace wavyline {

// Alternating maxima and minima of v[start .. end - 1] with the hysteresis
// h: the number of distances between consecutive maxima and minima and
// their sums.
struct Extrema
{
    int maxDistances = 0, maxSum = 0;
    int minDistances = 0, minSum = 0;
};

Extrema FindExtrema(const std::int16_t* v, int start, int end, int h)
{
    Extrema out;
    if (start >= end)
        return out;
    int mode = 0; // 0 undecided, 1 seeking a maximum, -1 a minimum
    int hi = v[start], hiAt = start, lo = v[start], loAt = start;
    int lastMax = -1, lastMin = -1;
    auto maximum = [&](int at) {
        if (lastMax >= 0) {
            ++out.maxDistances;
            out.maxSum += at - lastMax;
        }
        lastMax = at;
    };
    auto minimum = [&](int at) {
        if (lastMin >= 0) {
            ++out.minDistances;
            out.minSum += at - lastMin;
        }
        lastMin = at;
    };
    for (int i = start + 1; i < end; ++i) {
        const int x = v[i];
        if (mode >= 0 && x > hi) {
            hi = x;
            hiAt = i;
        }
        if (mode <= 0 && x < lo) {
            lo = x;
            loAt = i;
        }
        if (mode >= 0 && x <= hi - h) {
            maximum(hiAt);
            mode = -1;
            lo = x;
            loAt = i;
        } else if (mode <= 0 && x >= lo + h) {
            minimum(loAt);
            mode = 1;
            hi = x;
            hiAt = i;
        }
    }
    return out;
}

bool WithinFactor2(int a, int b)
{
    return a <= 2 * b && b <= 2 * a;
}

} // namespace wavyline
using namespace wavyline;

int ProfileRange(const std::int16_t* pValues, int nStart, int nEnd)
{
    if (nStart >= nEnd)
        return -INT_MAX;
    const auto [lo, hi] = std::minmax_element(pValues + nStart, pValues + nEnd);
    return *hi - *lo;
}

bool IsWavyVerticalLine(const CPageRecognizer& rec, CRect& rect, std::int16_t* pBuffer, int nBufferRows,
                        int nPeriodLimit)
{
    const CRleImage& page = rec.m_runPage;
    CRect r = rect;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, rec.PageWidth());
    r.bottom = std::min(r.bottom, rec.PageHeight());
    int W = r.Width(), Ht = r.Height();
    if (W <= 0 || Ht <= 0 || Ht < 2 * W)
        return false;
    // 1. Every inner row holds black.
    {
        const int a = r.top + W / 2, b = r.bottom - W / 2;
        if (b <= a || b - a > nBufferRows)
            return false;
        std::int16_t lo = 0, hi = 0, mean = 0;
        const ShortRect rows{std::int16_t(r.left), std::int16_t(a), std::int16_t(r.right), std::int16_t(b)};
        page.RowProfile(rows, &lo, &hi, &mean, pBuffer, page.m_pRowRuns);
        if (lo <= 0)
            return false;
    }
    // 2. The stretch of dark columns around the darkest one.
    if (W <= nBufferRows) {
        std::int16_t lo = 0, hi = 0, mean = 0;
        const ShortRect cols{std::int16_t(r.left), std::int16_t(r.top), std::int16_t(r.right), std::int16_t(r.bottom)};
        page.ColumnProfile(cols, &lo, &hi, &mean, pBuffer, page.m_pColumnRuns, nullptr);
        const int peak = int(std::max_element(pBuffer, pBuffer + W) - pBuffer);
        if (pBuffer[peak] > Ht / 3) {
            int a = peak, b = peak;
            while (a > 0 && pBuffer[a - 1] > Ht / 3)
                --a;
            while (b < W - 1 && pBuffer[b + 1] > Ht / 3)
                ++b;
            const int left = r.left;
            r.left = std::max(0, left + a - W / 2);
            r.right = std::min(rec.PageWidth(), left + b + W / 2);
        }
        W = r.Width();
    }
    if (W <= 0)
        return false;
    // The black run of row y at or after the column at a quarter of the
    // width, when it lies inside the rectangle and is not wider than it.
    auto runIn = [&](int y, int& start, int& end) {
        std::int16_t x = std::int16_t(r.left + W / 4), e = 0;
        if (page.RowRunAt(&x, &e, y) != 0) {
            if (e >= r.right)
                return false;
            x = e;
            if (page.RowRunAt(&x, &e, y) != 0)
                return false;
        }
        start = x;
        end = e;
        return start >= r.left && end <= r.right && end - start <= W;
    };
    // 3. Rows trimmed at both ends.
    if (r.Height() >= 3 * W) {
        int s = 0, e = 0;
        while (r.top < r.bottom && !runIn(r.top, s, e))
            ++r.top;
        while (r.bottom > r.top && !runIn(r.bottom - 1, s, e))
            --r.bottom;
    }
    Ht = r.Height();
    const int n = Ht;
    // 4. Edge profiles.
    if (Ht < W || Ht <= 0 || 2 * n > nBufferRows)
        return false;
    std::int16_t* leftEdge = pBuffer;
    std::int16_t* rightEdge = pBuffer + n;
    for (int k = 0; k < n; ++k) {
        int s = 0, e = 0;
        if (runIn(r.top + k, s, e)) {
            leftEdge[k] = std::int16_t(s);
            rightEdge[k] = std::int16_t(e);
        } else {
            leftEdge[k] = rightEdge[k] = -1;
        }
    }
    InterpolateProfileGaps(leftEdge, n);
    InterpolateProfileGaps(rightEdge, n);
    // 5. The two edges swing alike.
    const int from = n / 10, to = n - n / 10;
    const int swingL = ProfileRange(leftEdge, from, to), swingR = ProfileRange(rightEdge, from, to);
    if (swingL < 0 || swingR < 0 || !WithinFactor2(swingL, swingR))
        return false;
    // 6. Extrema with hysteresis.
    if (swingL / 4 == 0 || swingR / 4 == 0)
        return false;
    const Extrema L = FindExtrema(leftEdge, from, to, std::max(2, swingL / 4));
    const Extrema R = FindExtrema(rightEdge, from, to, std::max(2, swingR / 4));
    // 7. A regular period.
    if (L.maxDistances < 2 || L.minDistances < 2 || R.maxDistances < 2 || R.minDistances < 2)
        return false;
    const int lMax = L.maxSum / L.maxDistances, lMin = L.minSum / L.minDistances;
    const int rMax = R.maxSum / R.maxDistances, rMin = R.minSum / R.minDistances;
    if (!WithinFactor2(lMax, rMin) || !WithinFactor2(lMin, rMax))
        return false;
    const struct
    {
        int mean, count;
    } periods[] = {{lMax, L.maxDistances}, {lMin, L.minDistances}, {rMax, R.maxDistances}, {rMin, R.minDistances}};
    for (const auto& p : periods) {
        if (2 * p.mean > 3 * nPeriodLimit)
            return false;
        if (5 * p.mean * (p.count + 2) < 4 * Ht)
            return false;
    }
    rect = r;
    return true;
}

bool IsWavyGapLine(const CPageRecognizer& rec, const ShortRect& rect)
{
    CRect r(rect.left, rect.top, rect.right, rect.bottom);
    const int need = std::max(1, std::max(2 * r.Height(), r.Width()));
    std::vector<std::int16_t> buffer(std::size_t(need), 0);
    return IsWavyVerticalLine(rec, r, buffer.data(), need, r.Height() / 5);
}

} // namespace bv
