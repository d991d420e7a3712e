// What follows stave building: refined line rows and ends, systems and
// their closing barlines, sample clean-up, the page's skew and the splitting
// of systems at wide white gaps.
#include "Recognition/PageStructure/StaffCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bv {

namespace {

int Lines(const std::int32_t* sample) { return SampleLineCount(sample); }
int TopRow(const std::int32_t* sample) { return sample[2]; }
// With no lines this reads word 2, the same as TopRow, so callers get an empty span and not the
// count word.
int BottomRow(const std::int32_t* sample) { return sample[1 + std::max(Lines(sample), 1)]; }
int LineRow(const std::int32_t* sample, int i) { return sample[2 + std::clamp(i, 0, std::max(Lines(sample) - 1, 0))]; }

// Moves up to five of the sample's line rows onto the middle of the dense bands in the row counts.
// A row is dense when its count exceeds nMax - 4 * unit. Each line searched also predicts the next
// one s rows below, so a correction at the top carries down the stave.
void RecentreLines(const CPageRecognizer& rec, int nMax, int s, std::int32_t* sample, const Profile& rows)
{
    const int unit = rec.m_nSmallUnit;
    if (s < 4 || rows.Empty())
        return;
    const int level = nMax - 4 * unit;
    int start = LineRow(sample, 0);
    for (int i = 0; i < std::min(Lines(sample), 5); ++i) {
        // Read afresh here because the previous pass may have replaced this row with its
        // prediction. If the previous line had no hit, this is still the stored row.
        if (i > 0)
            start = sample[2 + i];
        int hit = -1;
        // Searches outward from the expected row, the row above first at equal distance, and stays
        // within half a spacing so that it can't settle on a neighbouring line. With s = 20 it
        // looks at most 9 rows away.
        for (int k = 0; k <= s / 2 - 1 && hit < 0; ++k)
            for (int sign : {-1, 1}) {
                const int y = start + sign * k;
                if (rows.At(y) > level) {
                    hit = y;
                    break;
                }
            }
        if (hit < 0)
            continue;
        int top = hit, bottom = hit;
        while (rows.At(top - 1) > level && top - 1 >= rows.lo)
            --top;
        while (rows.At(bottom + 1) > level && bottom + 1 < rows.End())
            ++bottom;
        // A band of 2 * unit rows or more is too thick for a line, so the old row is kept. With
        // unit 2, dense rows 101 to 103 are three rows and give 102.
        if (bottom - top + 1 < 2 * unit)
            sample[2 + i] = (top + bottom) / 2;
        if (i + 1 < Lines(sample))
            sample[3 + i] = sample[2 + i] + s;
    }
}

// Corrects the stave's right end from the column counts around it. Going left it looks for f, the
// last tall column; e, where four columns in a row fall short of that height; d, the first blank
// column; and n, where ink resumes left of the blank. The record must have at least one sample,
// which RefineStaves checks before calling.
void FindLinesEnd(const CPageRecognizer& rec, const Profile& cols, StaveRecord& st)
{
    const int unit = rec.m_nSmallUnit, s = st.w[kSwSpacing];
    if (cols.Empty())
        return;
    const int left = cols.lo, right = cols.End() - 1;
    const int T = cols.max - unit + (unit + 2) / 4;
    int f = -1, e = -1, d = -1, n = -1;
    for (int x = right; x >= left; --x)
        if (cols.At(x) >= T) {
            f = x;
            break;
        }
    if (f < 0)
        return;
    for (int x = f - 1; x - 3 >= left; --x)
        if (cols.At(x) < T && cols.At(x - 1) < T && cols.At(x - 2) < T && cols.At(x - 3) < T) {
            e = x;
            break;
        }
    if (e >= 0)
        for (int x = e; x >= left; --x)
            if (cols.At(x) == 0) {
                d = x;
                break;
            }
    if (d >= 0) {
        const int white = unit < 3 ? 1 : (unit + 1) / 2;
        int sum = 0;
        for (int x = d; x >= left; --x) {
            if (cols.At(x) <= white)
                continue;
            // Thin columns are skipped and the rest add up until they pass 2 * unit, so a speck in
            // the gap isn't taken for the line ends. With unit 4, columns of 5 and then 4 reach 9
            // > 8, and the second one becomes n.
            if (sum + cols.At(x) > 2 * unit) {
                n = x;
                break;
            }
            sum += cols.At(x);
        }
    }
    std::int32_t* last = st.Sample(st.SampleCount() - 1);
    // Something tall stands apart from the lines beyond a blank, so the stave ends at n, before
    // the blank.
    if (n > left && n < d && d <= e && e < f) {
        last[0] = n;
        st.w[kSwRight] = n;
    } else if (n < 0 && d < 0 && e > left && e < f) {
        const int low = std::max(unit, (s + 2) / 4);
        int end = f;
        for (int x = left; x + 1 <= right; ++x)
            if (cols.At(x) <= low && cols.At(x + 1) <= low) {
                if (x >= f)
                    end = x;
                break;
            }
        last[0] = end;
        st.w[kSwRight] = end;
    }
}

// Looks for a solid dark block at the stave's right end and pulls the end back in front of it,
// returning 1 when the stroke words were set. RefineStaves first calls it with reach 0 for the
// staves, then with a positive reach for those left without a block.
int FindRightBlock(const CPageRecognizer& rec, StaveRecord& st, int reach)
{
    const int unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit, s = std::max(st.w[kSwSpacing], 1);
    // The stroke word must start at 0, since the second round in RefineStaves picks the staves
    // whose word is still 0.
    for (int i = 15; i <= 18; ++i)
        st.w[i] = 0;
    std::int32_t* last = st.Sample(st.SampleCount() - 1);
    const int x = last[0];
    const int top = std::max(TopRow(last) - 2 * s, 0), bottom = std::min(BottomRow(last) + 2 * s, rec.PageHeight());
    int left = x - 4 * sixth, right = x;
    for (int i = 0; i < 2; ++i) {
        const Profile p = RowCounts(rec, left, top, right, bottom);
        // Less than half a spacing of white per row on average means the window lies inside the
        // block, so it moves left, at most twice, to find the block's near edge.
        if (p.Empty() || (right - left) - p.mean >= (s + 1) / 2)
            break;
        left -= 4 * sixth;
        right -= 4 * sixth;
    }
    left = std::max(left, 0);
    right = std::min(x + reach, rec.PageWidth());
    if (left >= right || top >= bottom)
        return 0;
    const Profile cols = ColumnCounts(rec, left, top, right, bottom);
    const int tall = bottom - top, need = std::min((unit + 1) / 2, 3);
    int notFull = 0, c = right - 1;
    // Counts columns from the right that aren't black over the full height, and stops at the one
    // that makes up the allowance, 1 to 3 for a positive unit. The count is a total, not a run, so
    // a stray nick in the block is tolerated while the allowance is above 1.
    for (; c >= left; --c)
        if (cols.At(c) < tall && ++notFull >= need)
            break;
    // More than two spacings of almost solid columns make a block. From its edge the scan goes on
    // left while the counts don't rise above the three columns to their right, which passes the
    // block's ragged border, and the stave ends just right of where it stops.
    if (right - 1 - c > 2 * s) {
        st.w[kSwRightStroke] = c;
        int k = c;
        while (k > left) {
            const int highest = std::max({cols.At(k + 1), cols.At(k + 2), cols.At(k + 3)});
            if (cols.At(k) > highest)
                break;
            --k;
        }
        last[0] = k + 1;
        st.w[kSwRightStrokeEnd] = k + 1;
        st.w[kSwRight] = k + 1;
        return 1;
    }
    // Second round, no block of its own: the stroke word gets the right edge of the search window
    // and the end stays where it was, so that the stave still carries a limit for the barline
    // search in GetSystems.
    if (reach > 0) {
        st.w[kSwRightStrokeEnd] = st.w[kSwRight];
        st.w[kSwRightStroke] = right;
        return 1;
    }
    const Profile rows = RowCounts(rec, left, top, right, bottom);
    if (rows.min <= 2 * s && rows.mean <= 4 * s)
        return 0;
    // Without enough full columns the block's width is estimated from the rows: the mean count,
    // plus the amount by which the mean exceeds the minimum by more than s. A mean of 60, a
    // minimum of 30 and s = 20 give 60 + 10 = 70.
    int l2 = right - rows.mean;
    l2 -= std::max(0, (right - l2) - rows.min - s);
    const Profile again = RowCounts(rec, l2 - s, top, right - s, bottom);
    const int wide = right - l2;
    // The same width shifted left by one spacing must still be about seven eighths dark. For 70
    // columns the mean must reach 70 - 74 / 8 = 61.
    if (again.Empty() || again.mean < wide - (wide + 4) / 8)
        return 0;
    st.w[kSwRightStroke] = right - (again.min + 1 + again.mean) / 2;
    st.w[kSwRightStrokeEnd] = right - (again.max + 1 + again.mean) / 2;
    // Two spacings clear of the block, but not beyond the old right end and not left of the
    // stave's start.
    const int end = std::max(std::min(st.w[kSwRightStrokeEnd] - 2 * s, st.w[kSwRight]), st.w[kSwLeft]);
    last[0] = end;
    st.w[kSwRight] = end;
    return 1;
}

// Systems: [first, last] index pairs by the continuation flags.
std::vector<std::pair<int, int>> SystemsOf(const StaveList& list)
{
    std::vector<std::pair<int, int>> out;
    const int n = std::clamp(list.count, 0, kMaxStaves);
    for (int i = 0; i < n;) {
        int j = i;
        // Both sides must agree: flag 4 on the upper stave and 8 on the lower. Flag words 4, 12, 8
        // give one pair (0, 2); a stave without a confirmed link gives (i, i).
        while (j + 1 < n && (list.records[j].w[kSwSystem] & 4) && (list.records[j + 1].w[kSwSystem] & 8))
            ++j;
        out.emplace_back(i, j);
        i = j + 1;
    }
    return out;
}

// The start is stored twice, and the two must stay equal: GetStaveLinesAt tests x against kSwLeft
// but interpolates from the x of sample 0.
void SetLeftEnd(StaveRecord& st, int x)
{
    x = std::max(x, 0);
    st.Sample(0)[0] = x;
    st.w[kSwLeft] = x;
}

} // namespace

// Works on one stave at a time: first sample, left end, middle samples, last sample, right end.
// Line rows are recentred before the end they belong to is measured, because the later windows are
// placed by those rows. Blocks at the right come last, since a block found on one stave changes
// how the others are searched.
void RefineStaves(CPageRecognizer& rec, StaveList& list)
{
    const int unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    const int n = std::clamp(list.count, 0, kMaxStaves);
    for (int i = 0; i < n; ++i) {
        StaveRecord& st = list.records[i];
        const int N = st.SampleCount(), s = st.w[kSwSpacing];
        if (N == 0)
            continue;
        std::int32_t* first = st.Sample(0);
        int x = first[0];
        const int top = TopRow(first) - 4 * unit, bottom = BottomRow(first) + 4 * unit + 1;
        Profile rows = RowCounts(rec, x, top, x + 2 * sixth, bottom);
        RecentreLines(rec, rows.max, s, first, rows);
        const Profile cols = ColumnCounts(rec, x - 8 * unit, top, x + 2 * sixth, bottom);
        if (!cols.Empty()) {
            const int tallLevel = cols.max - (unit + 1) / 2;
            int c = cols.lo, end = cols.End();
            // Walks right to the first tall column, past it until three columns in a row are
            // lower, on to a blank column and over the blank. Ink after it becomes the start, so
            // whatever stood tall before the blank is cut off. If no blank follows, the start is
            // left alone.
            while (c < end && cols.At(c) < tallLevel)
                ++c;
            while (c < end && !(cols.At(c) < tallLevel && (c + 1 >= end || cols.At(c + 1) < tallLevel) &&
                                (c + 2 >= end || cols.At(c + 2) < tallLevel)))
                ++c;
            while (c < end && cols.At(c) != 0)
                ++c;
            while (c < end && cols.At(c) == 0)
                ++c;
            if (c < end)
                SetLeftEnd(st, c);
        }
        for (int k = 1; k + 1 < N; ++k) {
            std::int32_t* sample = st.Sample(k);
            rows = RowCounts(rec, sample[0] - sixth, top, sample[0] + sixth, bottom);
            // The strongest row must fill more than half of the 2 * sixth wide window; otherwise
            // there is too little line here to recentre on.
            if (2 * rows.max > 2 * sixth)
                RecentreLines(rec, rows.max, s, sample, rows);
        }
        std::int32_t* last = st.Sample(N - 1);
        x = last[0];
        const int ltop = TopRow(last) - 4 * unit, lbottom = BottomRow(last) + 4 * unit + 1;
        rows = RowCounts(rec, x - 2 * sixth, ltop, x, lbottom);
        RecentreLines(rec, rows.max, s, last, rows);
        const int r = unit > 4 ? (unit + 1) / 2 : 2;
        // The row margin is much tighter than the one used for recentring, so that ink above or
        // below the stave adds little to the column heights FindLinesEnd compares.
        FindLinesEnd(rec, ColumnCounts(rec, x - 2 * sixth, TopRow(last) - r, x + 8 * unit, BottomRow(last) + r + 1),
                     st);
    }
    bool block = false;
    // The bitwise form has no short circuit, so the call is made for each stave even after a block
    // was found.
    for (int i = 0; i < n; ++i)
        block |= FindRightBlock(rec, list.records[i], 0) != 0;
    if (block)
        for (int i = 0; i < n; ++i)
            if (list.records[i].w[kSwRightStroke] == 0)
                FindRightBlock(rec, list.records[i], 2 * sixth);
}

// Tells whether the upright stroke in the window is a line through the stave: 1 if so, 0 if not,
// and -1 or -2 when the ink next to it is heavy and uneven. GetSystems tests just for a positive
// result, so the three others count alike there.
int CheckConnectingLine(CPageRecognizer& rec, const StaveRecord& stave, const ShortRect& window, int)
{
    const int u = rec.m_nSmallUnit, s = stave.w[kSwSpacing], T = stave.w[kSwColumnBlack];
    const Profile p = ColumnCounts(rec, window.left, window.top, window.right, window.bottom);
    if (p.Empty())
        return 0;
    const int left = p.lo, right = p.End() - 1, mid = (left + right) / 2;
    int at = -1;
    // Takes the tallest column nearest the middle, the right one on a tie, since the caller
    // centres the window roughly on the stroke it found.
    for (int k = 0; at < 0 && (mid - k >= left || mid + k <= right); ++k) {
        if (mid + k <= right && p.At(mid + k) >= p.max)
            at = mid + k;
        else if (mid - k >= left && p.At(mid - k) >= p.max)
            at = mid - k;
    }
    // The stroke's edges are where the count falls below the midpoint between mean and maximum, so
    // they adapt to how much ink the window holds.
    const int level = (p.mean + 1 + p.max) / 2;
    int R = right, L = left;
    for (int x = at + 1; x <= right; ++x)
        if (p.At(x) < level) {
            R = x;
            break;
        }
    for (int x = at - 1; x > left; --x)
        if (p.At(x) < level) {
            L = x;
            break;
        }
    const int C = (L + 1 + R) / 2;
    // A stroke at either end of the stave is accepted without the tests below. With u = 4 the
    // tolerance is 10 columns at the right end and 6 at the left.
    for (int v : {L, R, C})
        if (std::abs(v - stave.w[kSwRight]) <= 2 * u + u / 2 || std::abs(v - stave.w[kSwLeft]) <= u + u / 2)
            return 1;
    const int top = window.top + u, bottom = window.bottom - u;
    // The minimum count in a strip beside the stroke is the ink present in each of its columns,
    // mainly the stave lines. Much more than that on one side means something is attached to the
    // stroke.
    const Profile a = ColumnCounts(rec, std::max(0, L - 2 * u), top, L, bottom);
    const Profile b = ColumnCounts(rec, R, top, R + 2 * u, bottom);
    const int am = a.Empty() ? 0 : a.min, bm = b.Empty() ? 0 : b.min;
    const int x = std::max(am, bm), diff = std::abs(am - bm);
    if (x > std::max(s, T) + u && diff > (u + 1) / 2)
        return x >= s + (s + 2) / 4 ? -1 : -2;
    if (diff >= std::max(u, std::min(am, bm)) && 2 * diff > 3 * u && s - diff / 4 - u < x)
        return 0;
    const int middle = (window.top + window.bottom) / 2;
    // The stroke must rise more than half a spacing above its surroundings in the upper and in the
    // lower half, with both sides about equal. One that covers a single half, as a note stem may,
    // fails.
    auto half = [&](int y0, int y1) {
        const Profile pa = ColumnCounts(rec, L - 4 * u, y0, L + 1, y1);
        const Profile pb = ColumnCounts(rec, R, y0, R + 4 * u + 1, y1);
        const Profile pm = ColumnCounts(rec, L, y0, R + 1, y1);
        const int a2 = pa.Empty() ? 0 : pa.min, b2 = pb.Empty() ? 0 : pb.min;
        return std::abs(a2 - b2) <= s / 2 && pm.max - std::max(a2, b2) > s / 2;
    };
    return half(window.top, middle) && half(middle, window.bottom) ? 1 : 0;
}

// Sets the system, left stroke and closing words of the staves in numbered steps that build on
// each other: the links of step 2 overrule the guesses of step 1, step 3 joins barlines just
// between linked staves, and step 4 reads the finished flags. Step 3 also uses the stroke words
// FindRightBlock fills. Returns 0 without a list or memory, 1 otherwise.
int GetSystems(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    if (!list)
        return 0;
    HGLOBAL hBuffer = GlobalAlloc(GHND, SIZE_T(std::max(rec.PageWidth(), 1)) * sizeof(std::int16_t));
    if (!hBuffer) {
        ShowStaffMessage(kStaffStrGetSystemsNoMemory, kStaffStrCaptionError);
        return 0;
    }
    const int u = rec.m_nSmallUnit, dpi = rec.m_nDpi;
    const int n = std::clamp(list->count, 0, kMaxStaves);
    StaveRecord* st = list->records;
    // 1. Strokes at the left ends.
    for (int i = 0; i < n; ++i) {
        StaveRecord& r = st[i];
        r.w[0] = r.w[1] = r.w[2] = 0;
        const int s = r.w[kSwSpacing];
        const std::int32_t* f = r.Sample(0);
        const int x = f[0];
        // The window runs from two spacings above the stave to its fourth line. A stroke confined
        // to the stave covers about 3 * s of it, so 2.5 * s proves a stroke, and more than 4 * s
        // proves that it goes on above the top line.
        Profile p = ColumnCounts(rec, x - s, TopRow(f) - 2 * s, x + s, LineRow(f, 3));
        int e;
        if (p.max < 2 * s + s / 2) {
            e = RightmostColumnBelow(p, std::max(u, 2));
        } else {
            r.w[kSwSystem] = p.max > 4 * s ? 10 : 2;
            e = RightmostColumnAtLeast(p, 2 * s + s / 2) - u;
        }
        SetLeftEnd(r, e);
        // The mirror image for the stave below, measured around the start just set, so SetLeftEnd
        // has to come first. If no stroke was found above, this one also decides the start.
        p = ColumnCounts(rec, e - s, LineRow(f, 1), e + s, BottomRow(f) + 2 * s + 1);
        if (p.max > 4 * s) {
            const bool none = r.w[kSwSystem] == 0;
            r.w[kSwSystem] |= 4;
            if (none)
                SetLeftEnd(r, RightmostColumnAtLeast(p, 4 * s) - u);
        }
    }
    // The outer staves have no neighbour on that side, and a flag left there would claim a link
    // that can't exist.
    if (n > 0) {
        st[0].w[kSwSystem] &= ~8;
        st[n - 1].w[kSwSystem] &= ~4;
    }
    // 2. Links at the left ends. A stave whose start was carried into the
    // text before it (an instrument's name touching its lines) can miss
    // the stroke to the stave below; once the stave below has its start
    // from its own link, the pair is tried again (from the foot up, so a
    // start mended below mends the one above it).
    int run = 1, prevX = 0, prevPrevX = 0;
    const auto linkPair = [&](int i) {
        StaveRecord& up = st[i - 1];
        StaveRecord& lo = st[i];
        const int m = std::max(up.w[kSwSpacing], lo.w[kSwSpacing]);
        const int A = up.w[kSwLeft], B = lo.w[kSwLeft];
        int top = BottomRow(up.Sample(0)), bottom = TopRow(lo.Sample(0));
        const int spare = bottom - top - 2 * m;
        // In a wide gap a quarter of the spare height is cut off at both ends, so that ink near
        // the staves counts less. With m = 20 and a gap of 100, spare is 60, 15 rows go at each
        // end and 70 remain.
        if (spare > 0) {
            top += spare / 4;
            bottom -= spare / 4;
        }
        const int h = bottom - top;
        const Profile p =
            StrokeColumnCounts(rec, std::max(u, std::min(A, B) - 2 * m), top, std::max(A, B) + 2 * m, bottom);
        int x = RightmostColumnAtLeast(p, 3 * h / 4) - u;
        // The tallest column must pass five eighths of the gap, and the chosen x must lie inside
        // the window, neither at its left edge nor more than 4 * h from it.
        const bool link = !p.Empty() && h > 0 && p.max > h / 2 + h / 8 && x > p.lo + u && x < p.lo + 4 * h;
        if (!link) {
            // The gap itself is the stronger evidence, so a failed link clears what step 1 had set
            // on both staves.
            up.w[kSwSystem] &= ~4;
            lo.w[kSwSystem] &= ~8;
            run = 1;
            return;
        }
        // A stroke left of both starts is sought again at a lower level, which can move the
        // rightmost match right; one beyond both starts at a higher level, which can move it left.
        // A new match too near the window's edge is dropped.
        if (x + 2 * u < A && x + 2 * u < B) {
            const int x2 = RightmostColumnAtLeast(p, h / 2) - u;
            if (!(x2 >= p.End() - 2 * u))
                x = x2;
        } else if (x - 2 * u > A && x - 2 * u > B) {
            const int x3 = RightmostColumnAtLeast(p, h - h / 8) - u;
            if (x3 > p.lo + 2 * u)
                x = x3;
        }
        if (x < A - (h + 4) / 8 || x < B - (h + 4) / 8) {
            up.w[kSwLeftStroke] |= 8;
            lo.w[kSwLeftStroke] |= 4;
        }
        SetLeftEnd(up, x);
        SetLeftEnd(lo, x);
        up.w[kSwSystem] |= 4;
        lo.w[kSwSystem] |= 8;
        ++run;
        const int tol = std::max(2 * u, 4);
        // Repairs an earlier odd link. With u = 3, links at x 100, 130 and 101 reach run 4 at the
        // third: 101 is 29 from the last link but 1 from the one before, so stave i - 2, still at
        // 130, moves to 101. At run 3 there is no older link to compare with, and the start test
        // alone protects a stave that already lies further left.
        if (run >= 3 && std::abs(x - prevX) > tol && (run == 3 || std::abs(x - prevPrevX) <= tol) && i >= 2 &&
            st[i - 2].w[kSwLeft] >= x - 2 * u) {
            SetLeftEnd(st[i - 2], x);
            st[i - 2].w[kSwLeftStroke] = 4;
        }
        prevPrevX = prevX;
        prevX = x;
        // Each stave checks its own start.
        for (int which = 0; which < 2; ++which) {
            StaveRecord& r = which == 0 ? up : lo;
            const int s = r.w[kSwSpacing];
            const std::int32_t* f = r.Sample(0);
            const int mid = LineRow(f, Lines(f) / 2);
            const Profile q = which == 0 ? ColumnCounts(rec, x - s / 2, mid, x + s / 2, BottomRow(f) + 2 * s)
                                         : ColumnCounts(rec, x - s / 2, TopRow(f) - 2 * s, x + s / 2, mid);
            // Measures from the stave's middle line two spacings out into the gap, and accepts the
            // result just when it is within 2 * u of the common start, so this is a fine
            // adjustment for a slanting stroke.
            const int c = RightmostColumnAtLeast(q, 3 * s) - u;
            if (!q.Empty() && std::abs(c - r.w[kSwLeft]) <= 2 * u)
                SetLeftEnd(r, c);
        }
    };
    for (int i = 1; i < n; ++i)
        linkPair(i);
    for (int i = n - 1; i >= 1; --i) {
        const int m = std::max(st[i - 1].w[kSwSpacing], st[i].w[kSwSpacing]);
        // The upper stave has no link down, the lower one has its own, and the upper start lies
        // more than 2 * m further left. Resetting run keeps the repair of stave i - 2 from
        // comparing with positions left over from another pair.
        if (!(st[i - 1].w[kSwSystem] & 4) && (st[i].w[kSwSystem] & 4) &&
            st[i].w[kSwLeft] > st[i - 1].w[kSwLeft] + 2 * m) {
            run = 1;
            linkPair(i);
        }
    }
    // 3. Closing barlines at the right ends.
    for (int i = 1; i < n; ++i) {
        StaveRecord& up = st[i - 1];
        StaveRecord& lo = st[i];
        const int m = std::max(up.w[kSwSpacing], lo.w[kSwSpacing]);
        const int s = m;
        const int P = up.w[kSwRight], Q = lo.w[kSwRight];
        int left = std::max(std::min(P, Q) - 4 * m, 0), right = std::max(P, Q) + m / 2;
        // The window stops halfway through a recorded block, so the block's solid part isn't taken
        // for a barline. Stroke words 1000 and 980 limit it to 990.
        for (const StaveRecord* r : {&up, &lo})
            if (r->w[kSwRightStroke] > 0)
                right = std::min(right, (r->w[kSwRightStroke] + r->w[kSwRightStrokeEnd] + 1) / 2);
        const std::int32_t* ul = up.LastSample();
        const std::int32_t* ll = lo.LastSample();
        const int gapTop = BottomRow(ul) + 1, gapBottom = TopRow(ll);
        const int g = gapBottom - gapTop;
        if (g <= 0)
            continue;
        const bool linked = (up.w[kSwSystem] & 4) && (lo.w[kSwSystem] & 8);
        // The stroke in the gap: first over the window, then widened 8m to
        // the left with a higher gap level.
        auto measure = [&](bool widened, int& x, int& sl, int& sr) {
            const int l = widened ? std::max(left - 8 * m, 0) : left;
            const Profile pu = ColumnCounts(rec, l, LineRow(ul, 3), right, LineRow(ul, 3) + 3 * s);
            const Profile pl = ColumnCounts(rec, l, LineRow(ll, 1) - 3 * s, right, LineRow(ll, 1));
            const Profile pg = ColumnCounts(rec, l, gapTop, right, gapBottom);
            if (pg.Empty())
                return false;
            int level = g / 2 + (dpi > 192 ? g / 16 : 0);
            // The first try needs the stroke to show in both staves as well as in the gap. The
            // widened try drops the stave test and asks for more of the gap instead: for g = 160
            // above 192 dpi the level is 90 first and 120 when widened.
            if (!widened && !(2 * pu.max > 3 * s && 2 * pl.max > 3 * s && pg.max > level))
                return false;
            if (widened)
                level = dpi > 192 ? g - g / 4 : g - g / 2;
            x = RightmostColumnAtLeast(pg, 3 * level / 4);
            if (x < pg.lo)
                return false;
            sl = sr = x;
            // The stroke grows right over columns of at least s but left over much taller ones, so
            // material touching its left side isn't swallowed into its width.
            const int keepLeft = widened ? 2 * s : std::max(pg.max - (pg.max - pg.min) / 3, 2 * s);
            while (sr + 1 < pg.End() && pg.At(sr + 1) >= s)
                ++sr;
            while (sl - 1 >= pg.lo && pg.At(sl - 1) >= keepLeft)
                --sl;
            return true;
        };
        int x = 0, sl = 0, sr = 0;
        const bool first = measure(false, x, sl, sr);
        const bool found = first || measure(true, x, sl, sr);
        if (!found || !linked)
            continue;
        // Wider than a line thickness plus a spacing is no barline.
        if (sr - sl + 1 >= u + s)
            continue;
        // The lower stave runs slightly past a barline found in the first try, so it is cut back
        // to it. A longer overhang is left, since the stroke may then stand inside the stave.
        if (first && lo.w[kSwRight] - x > u && lo.w[kSwRight] - x < u + s) {
            lo.w[kSwRight] = x;
            lo.Sample(lo.SampleCount() - 1)[0] = x;
        }
        int results[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            // GetCurrentStaveLinesAt reads the list's current stave, so the index has to be set
            // before the call. It is put back to 0 after the loop.
            list->current = i - 1 + which;
            LinesAtX at{};
            at.w[0] = x;
            GetCurrentStaveLinesAt(&list, at);
            const int cnt = std::max(at.w[1], 1);
            // The window is at least 2 * u wide on both sides of x and runs from top to bottom
            // line; the added ones make right and bottom exclusive. The count is raised to at
            // least 1 so that the bottom index doesn't land on the count word.
            ShortRect win{std::int16_t(std::min(sl - u / 2, x - 2 * u)), std::int16_t(at.w[2]),
                          std::int16_t(std::max(sr + u / 2, x + 2 * u) + 1), std::int16_t(at.w[1 + cnt] + 1)};
            results[which] = CheckConnectingLine(rec, st[i - 1 + which], win, 0);
            if (results[which] > 0)
                st[i - 1 + which].w[kSwClosing] |= 2;
        }
        if (results[0] > 0 && results[1] > 0) {
            up.w[kSwClosing] |= 4;
            lo.w[kSwClosing] |= 8;
        }
        // The upper stave gets a turn just in the first pair. A stave that stops short of x is
        // extended to a column covering seven eighths of its height: with h = 81 that is 81 - 10 =
        // 71 rows. The end can move right here, not left.
        for (int which = (i == 1 ? 0 : 1); which < 2; ++which) {
            StaveRecord& r = which == 0 ? up : lo;
            if (r.w[kSwRight] >= x)
                continue;
            const std::int32_t* last = r.LastSample();
            const int h = BottomRow(last) + 1 - TopRow(last);
            const Profile q = ColumnCounts(rec, r.w[kSwRight] - u, TopRow(last), r.w[kSwRight] + 2 * m,
                                           BottomRow(last) + 1);
            const int c = RightmostColumnAtLeast(q, h - h / 8);
            if (!q.Empty() && c > r.w[kSwRight]) {
                r.w[kSwRight] = c;
                r.Sample(r.SampleCount() - 1)[0] = c;
            }
        }
    }
    list->current = 0;
    // 4. Groups.
    for (const auto& [f, l] : SystemsOf(*list)) {
        if (f == l)
            continue;
        bool lacks = false, allJoined = true;
        for (int i = f; i < l; ++i) {
            lacks |= !(st[i].w[kSwClosing] & 2);
            allJoined &= (st[i].w[kSwClosing] & 4) != 0;
        }
        // One stave above the last without a closing line turns the whole system into a joined
        // group: the first gets 0x14, the last 0x18 and those between 0x1C.
        if (lacks)
            for (int i = f; i <= l; ++i) {
                if (i < l)
                    st[i].w[kSwClosing] |= 0x14;
                if (i > f)
                    st[i].w[kSwClosing] |= 0x18;
            }
        allJoined = true;
        for (int i = f; i < l; ++i)
            allJoined &= (st[i].w[kSwClosing] & 4) != 0;
        // Reached with closing lines present, a system needs three staves or more to become a
        // group; two joined staves keep their join flags without 0x10.
        if (l - f + 1 > 2 && allJoined)
            for (int i = f; i <= l; ++i)
                st[i].w[kSwClosing] |= 0x10;
    }
    if (n > 0 && n % 2 == 0)
        PairStaves(rec);
    GlobalFree(hBuffer);
    return 1;
}

// Completes the barline joins on a page made up wholly of two-stave systems. The first loop just
// tests and counts, so one pair that doesn't fit ends the call with the records unchanged.
void PairStaves(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    const int n = list ? std::clamp(list->count, 0, kMaxStaves) : 0;
    if (n == 0 || n % 2)
        return;
    StaveRecord* st = list->records;
    int links = 0;
    for (int i = 0; i < n; i += 2) {
        const int a = st[i].w[kSwSystem], b = st[i + 1].w[kSwSystem];
        if (!((a & 4) && !(a & 8) && (b & 8) && !(b & 4)))
            return;
        // A pair can give two links, its two sides counted separately, so n is the maximum. On a
        // page of 8 staves 5 links are enough and 4 are not.
        links += ((st[i].w[kSwClosing] & 4) != 0) + ((st[i + 1].w[kSwClosing] & 8) != 0);
    }
    if (2 * links <= n) // more than half of the n links
        return;
    for (int i = 0; i < n; i += 2) {
        st[i].w[kSwClosing] |= 4;
        st[i + 1].w[kSwClosing] |= 8;
    }
}

// Leaves sample x words strictly increasing, so that neighbouring samples differ in x when
// GetStaveLinesAt divides by their distance, and brings the count and right end back into line
// with what remains.
void CleanStaveSamples(StaveList& list)
{
    for (int i = 0; i < std::clamp(list.count, 0, kMaxStaves); ++i) {
        StaveRecord& st = list.records[i];
        int N = st.SampleCount();
        for (int k = 1; k < N;) {
            if (st.Sample(k)[0] > st.Sample(k - 1)[0]) {
                ++k;
                continue;
            }
            // The later sample goes, and k stays put so that the next one is compared with the
            // same predecessor: x words 10, 50, 40, 50, 90 become 10, 50, 90. The freed slot at
            // the end is zeroed.
            std::memmove(st.Sample(k), st.Sample(k + 1), sizeof(std::int32_t) * kSampleWords * std::size_t(N - 1 - k));
            std::memset(st.Sample(N - 1), 0, sizeof(std::int32_t) * kSampleWords);
            --N;
        }
        st.w[kSwSampleCount] = N;
        if (N > 0)
            st.w[kSwRight] = st.Sample(N - 1)[0];
    }
}

// Derives the page's skew from the drift of the top lines and stores it in the list. The result is
// columns per row of drift, signed like the drift, so a larger number means a flatter page and 0
// means level or undecided.
int MeasureSkew(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    if (!list)
        return 0;
    const int n = std::clamp(list->count, 0, kMaxStaves), sixth = rec.m_nLargeUnit;
    int strongNeg = 0, neg = 0, level = 0, pos = 0, strongPos = 0;
    for (int i = 0; i < n; ++i) {
        StaveRecord& st = list->records[i];
        st.w[kSwDrift] = 0;
        // Short staves keep a drift of 0. They count as level below and so vote against a skew.
        if (st.SampleCount() > 0 && st.w[kSwRight] - st.w[kSwLeft] > 16 * sixth)
            st.w[kSwDrift] = TopRow(st.LastSample()) - TopRow(st.FirstSample());
        const int d = st.w[kSwDrift];
        if (d < -40)
            ++strongNeg;
        else if (d < -15)
            ++neg;
        else if (d <= 15)
            ++level;
        else if (d <= 40)
            ++pos;
        else
            ++strongPos;
    }
    const int N = neg + strongNeg, P = pos + strongPos, L = level;
    int dir = 0;
    // The staves must agree on a direction: either without exception, or with one dissenter
    // against at least four, or two against at least seven. Level staves are dissenters too.
    if (P + L == 0 && N > 0)
        dir = -1;
    else if (N + L == 0 && P > 0)
        dir = 1;
    else if ((P + L <= 1 && N > 3) || (P + L <= 2 && N > 6))
        dir = -1;
    else if ((N + L <= 1 && P > 3) || (N + L <= 2 && P > 6))
        dir = 1;
    int skew = 0;
    if (dir != 0) {
        long sum = 0;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const StaveRecord& st = list->records[i];
            const int d = st.w[kSwDrift];
            if (dir * d <= 15)
                continue;
            const int length = st.w[kSwRight] - st.w[kSwLeft];
            const int half = d < 0 ? (-d + 1) / 2 : d / 2;
            // Half the divisor is added for rounding to nearest: length 2000 and drift -30 give
            // 2015 / -30 = -67.
            sum += (length + half) / d;
            ++count;
        }
        if (count)
            skew = int((sum + (sum < 0 ? -count / 2 : count / 2)) / count);
    }
    list->skew = skew;
    return skew;
}

// Reads the drift words, so MeasureSkew must have run on this list before; the limit of 15 is the
// same.
bool AnyStaveDrifts(const StaveList& list)
{
    const int n = std::clamp(list.count, 0, kMaxStaves);
    return std::any_of(list.records, list.records + n,
                       [](const StaveRecord& st) { return std::abs(st.w[kSwDrift]) > 15; });
}

// Finds the skew without staves, by trying slopes and keeping the one that gathers long runs into
// the fewest rows. The result has the same unit and sign as MeasureSkew's, and 0 stands for level
// or nothing to measure.
int EstimateRowSkew(const CRleImage& page)
{
    const int W = page.Width(), H = page.Height();
    if (W < 2 || H < 2)
        return 0;
    // Runs of lines and beams; the short runs of heads and letters only blur
    // the projection.
    struct Run
    {
        int y, start, end;
    };
    std::vector<Run> runs;
    const int minRun = 2 * page.Unit();
    for (int y = 0; y < H; ++y)
        page.ForEachRowRun(y, [&](int start, int end) {
            if (end - start >= minRun)
                runs.push_back(Run{y, start, end});
        });
    if (runs.empty())
        return 0;
    std::vector<int> shift(std::size_t(W), 0);
    std::vector<std::uint32_t> bins;
    // Sum of squares of the row projection sheared by the slope: highest
    // when the lines fall into single rows.
    auto sharpness = [&](double slope) {
        // The margin on both sides exceeds the largest shift, so the bin index can't leave the
        // array for either sign of slope. W = 2000 and slope 0.05 shift by at most 100 rows and
        // get a reach of 101.
        const int reach = int(std::ceil(std::abs(slope) * W)) + 1;
        for (int x = 0; x < W; ++x)
            shift[std::size_t(x)] = int(std::lround(x * slope));
        bins.assign(std::size_t(H + 2 * reach), 0);
        for (const Run& r : runs)
            for (int x = r.start; x < r.end; ++x)
                ++bins[std::size_t(r.y + reach - shift[std::size_t(x)])];
        double sum = 0;
        for (const std::uint32_t b : bins)
            sum += double(b) * b;
        return sum;
    };
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    double bestDegrees = 0, best = -1;
    auto tryDegrees = [&](double degrees) {
        const double value = sharpness(std::tan(degrees * kRadians));
        // On a tie the angle tried first stays. Starting best at -1 makes the first trial count
        // whatever its score.
        if (value > best) {
            best = value;
            bestDegrees = degrees;
        }
    };
    // Quarter degrees up to 5 either way, then twentieths around the best.
    for (int k = -20; k <= 20; ++k)
        tryDegrees(k * 0.25);
    const double coarse = bestDegrees;
    // The centre is skipped because the coarse pass has already scored it.
    for (int k = -5; k <= 5; ++k)
        if (k != 0)
            tryDegrees(coarse + k * 0.05);
    const double slope = std::tan(bestDegrees * kRadians);
    // As MeasureSkew: a drift of 15 pixels or less leaves the page level.
    if (std::abs(slope) * W <= 15)
        return 0;
    return int(std::lround(1.0 / slope));
}

// The rows' estimate of the skew (0 when it finds none) and how far, in
// degrees, it lies from the staves' skew nSkew (not 0).
static double DegreesToRowSkew(int nSkew, const CRleImage& page, int& nRows)
{
    // A distance of 0 can mean agreement or no estimate, so callers have to test nRows first.
    nRows = EstimateRowSkew(page);
    if (nRows == 0)
        return 0;
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    return std::abs(std::atan(1.0 / nSkew) - std::atan(1.0 / nRows)) * kDegrees;
}

// Lets the rows overrule the staves when the two disagree by more than a quarter degree. A stave
// skew of 100 against 300 from the rows is 0.38 degrees apart and returns 300. A skew of 0 is
// passed through without looking at the page.
int CheckLoneStaveSkew(int nSkew, const CRleImage& page)
{
    if (nSkew == 0)
        return 0;
    int nRows = 0;
    const double fApart = DegreesToRowSkew(nSkew, page, nRows);
    return nRows != 0 && fApart > 0.25 ? nRows : nSkew;
}

// The opposite choice to CheckLoneStaveSkew: the rows' value is taken when it is close, as a finer
// reading of the same angle. 100 against 115 is under 0.1 degrees apart and returns 115, but
// against 300 the staves' 100 stays.
int RefineStaveSkew(int nSkew, const CRleImage& page)
{
    if (nSkew == 0)
        return 0;
    int nRows = 0;
    const double fApart = DegreesToRowSkew(nSkew, page, nRows);
    return nRows != 0 && fApart <= 0.25 ? nRows : nSkew;
}

// Cuts a system in two where a blank strip crosses it. The system's records are duplicated behind
// it, the originals then end at the gap and the copies begin after it. A system is split at most
// once per call.
int SplitSystems(CPageRecognizer& rec)
{
    StaveList* list = rec.m_pStaveList;
    if (!list)
        return 0;
    HGLOBAL hBuffer = GlobalAlloc(GHND, 10000 * sizeof(std::int16_t));
    if (!hBuffer)
        return 0;
    const int u = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    const auto systems = SystemsOf(*list);
    int shift = 0;
    // The index pairs were taken before the first split, so they are moved by the number of staves
    // inserted so far.
    for (auto [f, l] : systems) {
        f += shift;
        l += shift;
        StaveList& L = *list;
        const int sysLeft = std::max(L.records[f].w[kSwLeft], L.records[l].w[kSwLeft]);
        const int sysRight = std::min(L.records[f].w[kSwRight], L.records[l].w[kSwRight]);
        int top = 1 << 30, bottom = 0;
        for (int k = 0; k < L.records[f].SampleCount(); ++k)
            top = std::min(top, TopRow(L.records[f].Sample(k)) - u);
        for (int k = 0; k < L.records[l].SampleCount(); ++k)
            bottom = std::max(bottom, BottomRow(L.records[l].Sample(k)) + u + 1);
        const int wide = 4 * sixth;
        int J = -1, K = -1;
        for (int x = sysLeft; x + 2 * wide <= sysRight && J < 0; x += wide) {
            const Profile w1 = RowCounts(rec, x, top, x + wide, bottom);
            // Where lines run through, the fullest row has almost no white. These two row tests
            // pass over such windows before the costlier column scan.
            if (w1.Empty() || wide - w1.max < u)
                continue;
            const Profile w2 = RowCounts(rec, x + wide, top, x + 2 * wide, bottom);
            if (w2.Empty() || 2 * wide - w1.max - w2.max < 8 * u)
                continue;
            // The stretch from the first window on (a gap may reach past the
            // second one), at most the buffer's 10,000 columns.
            const Profile p = ColumnCounts(rec, x, top, std::min(sysRight, x + 10000), bottom);
            int c = p.lo;
            while (c < p.End()) {
                while (c < p.End() && p.At(c) != 0)
                    ++c;
                const int j = c;
                while (c < p.End() && p.At(c) == 0)
                    ++c;
                if (j >= p.End() || c >= p.End())
                    break;
                int k = c;
                // A tall column within 16 * u after the blank is taken as the stroke that opens
                // the next part, and the gap is stretched to that stroke's left edge, skipping
                // small ink in between.
                for (int q = k; q < k + 16 * u && q < p.End(); ++q)
                    if (4 * p.At(q) > 3 * p.max) {
                        int startRun = q;
                        while (startRun - 1 >= p.lo && 2 * p.At(startRun - 1) > p.max)
                            --startRun;
                        k = std::max(startRun, j);
                        break;
                    }
                if (k - j < 2 * u) {
                    c = std::max(c, k) + 1;
                    continue;
                }
                // Both remaining parts must keep 4 * sixth columns and the gap must span 2 *
                // sixth. With sixth = 20 that is 80 on either side and 40 between. The first gap
                // of at least 2 * u ends this window's scan whether it qualifies or not.
                if (j >= sysLeft + 4 * sixth && k <= sysRight - 4 * sixth && k - j >= 2 * sixth) {
                    J = j;
                    K = k;
                }
                break;
            }
        }
        if (J < 0)
            continue;
        const int count = l - f + 1;
        // The list holds 36 staves: a split that would grow it beyond is not made.
        if (L.count + count > kMaxStaves)
            continue;
        // The records behind the system move first, since the copy overwrites their old place.
        // Copying before the cuts below gives the right part the complete samples.
        std::memmove(&L.records[l + 1 + count], &L.records[l + 1], sizeof(StaveRecord) * std::size_t(L.count - l - 1));
        std::memcpy(&L.records[l + 1], &L.records[f], sizeof(StaveRecord) * std::size_t(count));
        for (int i = 0; i < count; ++i) {
            StaveRecord& a = L.records[f + i];
            StaveRecord& b = L.records[l + 1 + i];
            // Left part ends at the gap.
            int k = 0;
            while (k < a.SampleCount() - 1 && a.Sample(k)[0] < J)
                ++k;
            // The first sample at or past the gap, or else the last one, becomes the new end. Its
            // line rows are kept and just its x changes.
            a.Sample(k)[0] = J;
            for (int z = k + 1; z < a.SampleCount(); ++z)
                std::memset(a.Sample(z), 0, sizeof(std::int32_t) * kSampleWords);
            a.w[kSwSampleCount] = k + 1;
            a.w[kSwRight] = J;
            a.w[kSwSplit] |= 1 | (i == 0 ? 2 : 0) | (i == count - 1 ? 4 : 0);
            // Right part begins at the gap's end.
            LinesAtX at{};
            at.w[0] = K;
            // Must read the lines at K before the samples are moved. The result is used when no
            // sample lies at or beyond K.
            GetStaveLinesAt(at, b);
            int m = 0;
            while (m < b.SampleCount() && b.Sample(m)[0] < K)
                ++m;
            // One slot stays free for the new start. With samples at 0, 500, 1000, 1500 and 2000
            // and K = 1200, two are kept and the part gets 1200, 1500 and 2000, the first with the
            // rows of 1500.
            const int keep = std::min(b.SampleCount() - m, kMaxSamples - 1);
            std::memmove(b.Sample(1), b.Sample(m), sizeof(std::int32_t) * kSampleWords * std::size_t(keep));
            std::memcpy(b.Sample(0), keep > 0 ? b.Sample(1) : at.w, sizeof at.w);
            b.Sample(0)[0] = K;
            for (int z = keep + 1; z < kMaxSamples; ++z)
                std::memset(b.Sample(z), 0, sizeof(std::int32_t) * kSampleWords);
            b.w[kSwSampleCount] = keep + 1;
            b.w[kSwLeft] = K;
            b.w[kSwSplit] |= 0x10 | (i == 0 ? 0x20 : 0) | (i == count - 1 ? 0x40 : 0);
        }
        L.count += count;
        shift += count;
    }
    GlobalFree(hBuffer);
    return 1;
}

} // namespace bv
