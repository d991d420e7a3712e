// Braces and brackets left of the staves: dark segments of the strip left
// of each stave and of the gap above it, and the tapered shape of a brace
// seen through its height counts.
#include "Recognition/PageStructure/BarlineCommon.h"

#include <cmath>

namespace bv {

namespace {

// Whether column k ends the fall of a segment's edge: its count is at least
// the mean of the two before it (towards the segment), and so are the next
// two; columns outside [lo, hi) count as satisfied.
bool EdgeSettles(const std::int16_t* c, int lo, int hi, int k, int step)
{
    for (int i = 0; i < 3; ++i) {
        const int at = k + i * step;
        if (at < lo || at >= hi)
            return true;
        const int a = at - step, b = at - 2 * step;
        if (a < lo || a >= hi || b < lo || b >= hi)
            continue;
        if (c[at - lo] < (c[a - lo] + c[b - lo]) / 2)
            return false;
    }
    return true;
}

// The line and parabola tests over the height counts c(1), c(2), ...
int BraceShape(const CPageRecognizer& rec, int nHeight, const std::int16_t* pHeights, float slopeLow, float bHigh,
               float dHigh)
{
    const int u = rec.m_nSmallUnit;
    float p = 0, q = 0, lineError = 0;
    const int lineN = CRleImage::FitLine(pHeights, nHeight, &p, &q, &lineError, u);
    if (lineN > 0 && lineN > nHeight / 4 && p > slopeLow && p < -0.1f) {
        const float e = std::fabs(q - float(pHeights[1]));
        if ((e < 4 && lineError < 4) || e + lineError < 8)
            return 1;
    }
    float a = 0, b = 0, d = 0, error = 0;
    const int n = CRleImage::FitParabola(pHeights, nHeight, &a, &b, &d, &error, u);
    if (n <= 0 || n <= nHeight / 4 || (lineN > 0 && !(error < lineError)))
        return 0;
    return a > 0 && a < 0.05f && b > -1.2f && b < bHigh && d > 10 && d < dHigh ? 1 : 0;
}

// A strip or gap window with its profile in the test buffer.
struct Strip
{
    ShortRect rect{};
    int height = 0;
    bool valid = false;
};

Strip ProfileStrip(CPageRecognizer& rec, int left, int top, int right, int bottom)
{
    Strip s;
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(rec.PageWidth(), right);
    bottom = std::min(rec.PageHeight(), bottom);
    std::fill(std::begin(rec.m_barlineTest), std::end(rec.m_barlineTest), std::int16_t(0));
    std::fill(std::begin(rec.m_heightCounts), std::end(rec.m_heightCounts), std::int16_t(0));
    if (left >= right || top >= bottom || right - left > kBarlineTestCounts || bottom - top > kBarlineTestCounts)
        return s;
    s.rect = ShortRect{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    s.height = bottom - top;
    std::int16_t lo, hi, mean;
    rec.m_runPage.ColumnProfile(s.rect, &lo, &hi, &mean, rec.m_barlineTest, rec.m_runPage.m_pColumnRuns, nullptr);
    s.valid = true;
    return s;
}

using ShapeTest = int (*)(const CPageRecognizer&, int, const std::int16_t*);

int TestColumns(CPageRecognizer& rec, const Strip& strip, int a, int b, ShapeTest test)
{
    CumulativeCounts(strip.rect, a, b, rec.m_barlineTest, rec.m_heightCounts);
    return test(rec, strip.height, rec.m_heightCounts);
}

// Drops a leftmost pair lying at (or, with bEndingLeft, ending left of)
// the window's left edge.
void DropEdgePair(SegmentList& list, int left, bool bEndingLeft)
{
    if (list.First() >= 10)
        return;
    const int right = list.v[list.First() + 1];
    if (right == left || (bEndingLeft && right <= left))
        list.v[0] = std::int16_t(list.First() + 2);
}

void ClearColumns(CPageRecognizer& rec, const Strip& strip, int from, int to)
{
    from = std::max<int>(from, strip.rect.left);
    to = std::min<int>(to, strip.rect.right);
    for (int x = from; x < to; ++x)
        rec.m_barlineTest[x - strip.rect.left] = 0;
}

// The second split at a quarter of the height from the leftmost segment,
// the profile cleared to the new segment next to it, and the whole window
// tested once more. bEmptyRule: a first split that found nothing lets the
// rightmost new segment stand for the earlier one (stave strips).
int Retry(CPageRecognizer& rec, SegmentList& list, const Strip& strip, int nStaveLeft, bool bEmptyRule,
          ShapeTest test)
{
    const int u = rec.m_nSmallUnit;
    const int before = list.First();
    const bool hadSegment = before < 10;
    const int start = hadSegment ? list.v[before] - 1 : strip.rect.right - 1;
    SplitLeftProfile(rec, list, rec.m_barlineTest, strip.rect, start, (strip.height + 2) / 4);
    // A new leftmost segment ending at or left of the edge goes.
    if (list.First() < before)
        DropEdgePair(list, strip.rect.left, true);
    int earlier = before; // index of the earlier leftmost segment
    const int found = (before - list.First()) / 2;
    if (found > 0)
        list.v[1] = std::int16_t(list.First());
    if (!hadSegment && bEmptyRule && found >= 2 && list.v[8] >= nStaveLeft - 2 * u)
        earlier = 8;
    if (found == 0) {
        if (hadSegment)
            ClearColumns(rec, strip, strip.rect.left, strip.rect.right);
    } else {
        const int next = earlier < 10 ? earlier - 2 : 8;
        if (next >= list.First()) {
            ClearColumns(rec, strip, strip.rect.left, list.v[next]);
            if (earlier < 10)
                ClearColumns(rec, strip, list.v[earlier], strip.rect.right);
        }
    }
    return TestColumns(rec, strip, strip.rect.left, strip.rect.right, test);
}

// Strip of a stave: columns x0 - H .. x0 + u over its lines at its first
// sample.
struct StaveLeft
{
    int x0 = 0, top = 0, bottom = 0, H = 0;
};

StaveLeft LeftOf(const StaveRecord& st)
{
    StaveLeft out;
    const std::int32_t* sample = st.FirstSample();
    const int n = SampleLineCount(sample);
    out.x0 = sample[0];
    if (n > 0) {
        out.top = sample[2];
        out.bottom = sample[2 + n - 1];
    }
    out.H = out.bottom - out.top;
    return out;
}

} // namespace

void SplitLeftProfile(const CPageRecognizer& rec, SegmentList& list, const std::int16_t* c, const ShortRect& window,
                      int nStart, int d)
{
    (void)rec;
    const int lo = window.left, hi = window.right;
    auto at = [c, lo](int x) { return int(c[x - lo]); };
    int x = std::min(nStart, hi - 1);
    int recorded = 0;
    auto record = [&list, &recorded](int value) {
        list.v[0] = std::int16_t(list.v[0] - 1);
        list.v[list.v[0]] = std::int16_t(value);
        ++recorded;
    };
    while (list.First() >= 3 && x >= lo) {
        // 1. Over the light columns.
        while (x >= lo && at(x) < d)
            --x;
        if (x < lo) {
            record(lo);
            record(lo);
            break;
        }
        record(x);
        // 2. Right edge down to the foot of its fall.
        {
            const int r = x;
            int k = r + 2;
            while (k < hi && !EdgeSettles(c, lo, hi, k, 1))
                ++k;
            if (k > r + 2 && k <= hi) {
                const bool notLower = k - 1 < hi && k - 2 >= lo && at(k - 1) >= at(k - 2);
                list.v[list.First()] = std::int16_t(notLower ? k - 2 : k - 1);
            }
        }
        // 3. Over the dark columns, then the left edge.
        while (x >= lo && at(x) >= d)
            --x;
        int left = x + 1;
        if (x >= lo) {
            int k = left - 2;
            while (k >= lo && !EdgeSettles(c, lo, hi, k, -1))
                --k;
            if (k < left - 2 && k >= lo - 1) {
                const bool notLower = k + 1 >= lo && k + 2 < hi && at(k + 1) >= at(k + 2);
                left = std::max(lo, notLower ? k + 2 : k + 1);
            }
        }
        record(left);
        x = std::min(x, left - 1);
    }
    // 4. An open pair is closed at the window's left edge.
    if (recorded % 2)
        record(lo);
}

int IsBraceProfile(const CPageRecognizer& rec, int nHeight, const std::int16_t* pHeights)
{
    return BraceShape(rec, nHeight, pHeights, -0.55f, -0.2f, 30.0f);
}

int IsBraceGapProfile(const CPageRecognizer& rec, int nHeight, const std::int16_t* pHeights)
{
    return BraceShape(rec, nHeight, pHeights, -0.5f, -0.12f, 40.0f);
}

int FindBracesAndBrackets(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    if (!list)
        return 1;
    const int u = rec.m_nSmallUnit;
    const int count = std::clamp(list->count, 0, kMaxStaves);
    int stripResult[kMaxStaves] = {}, gapResult[kMaxStaves] = {};
    SegmentList gaps[kMaxStaves];
    for (int g = 0; g < count; ++g) {
        StaveRecord& st = list->records[g];
        for (int w = kSwBracket; w <= 6; ++w)
            st.w[w] = 0;
        gaps[g].Clear();
        const StaveLeft me = LeftOf(st);
        // 1.1-1.3 The strip left of the stave.
        const Strip strip = ProfileStrip(rec, me.x0 - me.H, me.top, me.x0 + u, me.bottom);
        if (strip.valid) {
            SegmentList segs;
            segs.Clear();
            SplitLeftProfile(rec, segs, rec.m_barlineTest, strip.rect, strip.rect.right - 1,
                             me.H - (me.H + 4) / 8);
            DropEdgePair(segs, strip.rect.left, false);
            for (int i = segs.First(); i < 10 && !stripResult[g]; i += 2)
                stripResult[g] = TestColumns(rec, strip, segs.v[i], segs.v[i + 1] + 1, IsBraceProfile);
            // 1.4 Retry at a quarter of the height.
            if (!stripResult[g] && segs.Count() <= 3 &&
                (segs.Count() == 0 || segs.v[segs.First()] > strip.rect.left + 3))
                stripResult[g] = Retry(rec, segs, strip, st.w[kSwLeft], true, IsBraceProfile);
        }
        // 1.5 The gap above a stave continuing a system.
        if (g == 0 || !(st.w[kSwSystem] & 8))
            continue;
        const StaveRecord& above = list->records[g - 1];
        const StaveLeft up = LeftOf(above);
        const int gx0 = std::max(up.x0, me.x0), gH = std::max(up.H, me.H);
        const Strip gap = ProfileStrip(rec, gx0 - gH, up.bottom + u, gx0 + u, me.top - u);
        if (!gap.valid)
            continue;
        SegmentList& segs = gaps[g];
        SplitLeftProfile(rec, segs, rec.m_barlineTest, gap.rect, gap.rect.right - 1,
                         gap.height - (gap.height + 4) / 8);
        DropEdgePair(segs, gap.rect.left, false);
        // A positive segment and those left of it leave the list; no retry
        // follows a positive segment.
        for (int i = segs.First(); i < 10; i += 2)
            if (TestColumns(rec, gap, segs.v[i], segs.v[i + 1] + 1, IsBraceGapProfile)) {
                gapResult[g] = 1;
                segs.v[0] = std::int16_t(i + 2);
                break;
            }
        if (gapResult[g])
            continue;
        if (segs.Count() == 0)
            gapResult[g] = TestColumns(rec, gap, gap.rect.left, gap.rect.right, IsBraceGapProfile);
        else if (segs.Count() <= 3 && segs.v[segs.First()] > gap.rect.left + 3)
            gapResult[g] = Retry(rec, segs, gap, st.w[kSwLeft], false, IsBraceGapProfile);
    }
    // 2. Bracket links.
    for (int i = 1; i < count; ++i) {
        StaveRecord& st = list->records[i];
        const SegmentList& segs = gaps[i];
        if (!(st.w[kSwSystem] & 8) || segs.First() < 1 || segs.First() > 8)
            continue;
        StaveRecord& above = list->records[i - 1];
        const int m = above.w[kSwLeft], e = st.w[kSwLeft];
        const int t = segs.v[8], f = segs.v[9];
        const int q = std::max((LeftOf(above).H + 2) / 4, (LeftOf(st).H + 2) / 4);
        auto near = [u](int a, int b) { return std::abs(a - b) <= u; };
        bool bracket = false;
        if (near(t, m) || near(t, e) || near(f, m) || near(f, e)) {
            // The rightmost segment is the opening line.
            if (segs.First() < 8) {
                const int B = segs.v[6], v = segs.v[7];
                bracket = t - v <= q && v - B > 0 && v - B <= q;
            }
        } else {
            bracket = f < m && f < e && f - t > 0 && f - t <= q;
        }
        if (bracket) {
            above.w[kSwBracket] |= 4;
            st.w[kSwBracket] |= 8;
        }
    }
    // 3. Brace links.
    for (int i = 1; i < count; ++i)
        if (stripResult[i - 1] && stripResult[i] && gapResult[i]) {
            list->records[i - 1].w[kSwBrace] |= 4;
            list->records[i].w[kSwBrace] |= 8;
        }
    return 1;
}

} // namespace bv
