// The rest recogniser's shape measurements: fitting a candidate to its ink
// between the staff lines, the shares of full rows and columns, the stem of
// a flagged rest, the hook and flag balls and the quarter rest's stroke.
#include "RestRecognizer.h"

#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace {
// Scratch line records of the measurements.
constexpr int kFitLines = 1;
constexpr int kBandLines = 2;
constexpr int kStubLines = 3;
constexpr int kShareLines = 4;
} // namespace

// Fits the rows of q to its ink, judged mainly over columns a to b. The edges first move inwards
// past white rows and staff lines, then outwards while the next row holds ink. The outward part is
// what recovers ink lying beyond the box given, so q may end up taller than it began.
void CRestRecognizer::FitRowsToInk(CRect& q, int a, int b)
{
    const LinesAtX& lines = LinesAt((q.left + q.right) / 2, kFitLines);
    const double nearLine = 0.3 * m;
    int y = q.bottom;
    for (; y > q.top; --y) {
        if (RowWhiteAcross(y, a, b))
            continue;
        if (RowBlackAcross(y, a, b)) {
            if (LineDist(lines, y) < nearLine)
                continue;
            break;
        }
        // A row with some ink is still passed over when the row above it is white or a staff line
        // across q: it is taken for a scrap at the edge rather than the end of the shape.
        if (RowWhiteAcross(y - 1, q.left, q.right) ||
            (RowBlackAcross(y - 1, q.left, q.right) && LineDist(lines, y) < nearLine))
            continue;
        break;
    }
    q.bottom = y;

    y = q.top;
    for (; y < q.bottom; ++y) {
        if (RowWhiteAcross(y, q.left, q.right))
            continue;
        if (RowBlackAcross(y, q.left, q.right)) {
            if (LineDist(lines, y) < nearLine)
                continue;
            break;
        }
        int s = 0, e = 0;
        const int colour = RowRun(y + 1, a, s, e);
        // The same rule for the top: one single run covers a to b in the row below, either white
        // or a staff line.
        if (s <= a && e >= b && (colour != 0 || LineDist(lines, y) < nearLine))
            continue;
        break;
    }
    q.top = y;

    // The growth is capped at m_nLimit rows, since a stem or barline touching the shape could lead
    // it far away. The bottom grows first and is made exclusive by the added 1; the cap for the
    // top is then counted from this new bottom.
    while (!RowWhiteAcross(q.bottom + 1, a, b) && q.bottom + 1 < q.top + m_nLimit)
        ++q.bottom;
    q.bottom += 1;
    while (!RowWhiteAcross(q.top - 1, a, b) && q.top - 1 > q.bottom - m_nLimit)
        --q.top;
}

// Moves both sides outwards to the nearest column that is white between rows y0 and y1, at most
// m_nLimit columns. The right side thus ends as an exclusive edge, while the left side stands on
// the white column itself, which WidenToBands corrects. An empty row range leaves q alone, so
// callers may pass bands that q does not reach.
void CRestRecognizer::WidenBetweenRows(CRect& q, int y0, int y1)
{
    if (y0 >= y1)
        return;
    int right = q.right;
    while (right < q.left + m_nLimit && !ColumnWhiteAcross(right, y0, y1))
        ++right;
    int left = q.left;
    while (left > q.left - m_nLimit && !ColumnWhiteAcross(left, y0, y1))
        --left;
    q.right = right;
    q.left = left;
}

void CRestRecognizer::WidenToBands(CRect& q)
{
    FitRowsToInk(q, q.left, q.right);
    const int e = int(0.3 * m);
    const LinesAtX lines = LinesAt((q.left + q.right) / 2, kBandLines);
    int l[5];
    for (int k = 0; k < 5; ++k)
        l[k] = Line(lines, k);
    // Inside the staff the sides are widened band by band, with e rows left out around each line.
    // Otherwise the line's own ink would fill the columns and the widening would run to its limit.
    // With m = 20 and lines at 100 and 120 the band is 106 to 114. Each band starts from the sides
    // the previous one reached, so q takes the widest of them.
    if (InStaffBand(q, lines, e)) {
        if (q.top < l[0])
            WidenBetweenRows(q, q.top, l[0] - e);
        for (int k = 0; k < 4; ++k)
            WidenBetweenRows(q, std::max<int>(l[k] + e, q.top), std::min<int>(l[k + 1] - e, q.bottom));
        if (q.bottom > l[4])
            WidenBetweenRows(q, l[4] + e, q.bottom);
    } else {
        WidenBetweenRows(q, q.top, q.bottom);
    }
    // The left side stopped on a white column, so the shape starts one further right.
    q.left += 1;
}

// Takes columns off both sides while they show nothing but white or pieces of staff line. A column
// with any other ink stops the trimming on that side. Away from the staff there are no lines to
// allow for, and only white columns go.
void CRestRecognizer::TrimLineStubs(CRect& q)
{
    const int e = int(0.35 * m);
    const LinesAtX lines = LinesAt((q.left + q.right) / 2, kStubLines);
    const bool bInBand = InStaffBand(q, lines, e);
    auto stub = [&](int x) {
        if (!bInBand)
            return ColumnWhiteAcross(x, q.top, q.bottom);
        int y = q.top;
        while (y < q.bottom) {
            int s = 0, end = 0;
            const int colour = ColumnRun(x, y, s, end);
            // The scan must move down even when the run returned does not reach past y, or the
            // loop would hang.
            if (end <= y)
                end = y + 1;
            if (colour == 0) {
                // The length is that of the whole run, including rows outside q, so a stem
                // crossing a staff line is not taken for a piece of the line.
                if (end - s >= 11)
                    return false;
                const int from = std::max<int>(s, q.top), to = std::min<int>(end, q.bottom) - 1;
                bool bOnLine = false;
                for (int k = 0; k < 5 && !bOnLine; ++k)
                    bOnLine = from >= Line(lines, k) - e && to <= Line(lines, k) + e;
                if (!bOnLine)
                    return false;
            }
            y = end;
        }
        return true;
    };
    while (q.left < q.right && stub(q.left))
        ++q.left;
    while (q.right > q.left && stub(q.right))
        --q.right;
}

// The result is the share of columns that are not full: 3 full columns out of 10 give 0.7. A box
// without width gives 0.0, the same as one filled completely.
double CRestRecognizer::FullColumnShare(const CRect& q)
{
    const int w = q.Width(), h = q.Height();
    if (w <= 0)
        return 0.0;
    const int n = ColumnProfile(q);
    int c = 0;
    for (int i = 0; i < n; ++i)
        c += m_pProfile[i] >= h;
    return 1.0 - double(c) / w;
}

// Again the share that is not full, by rows. Full rows within 0.3 * m of a staff line are left out
// of the count because the line alone can fill them: with m = 20 a full row 5 away is ignored and
// one 7 away counts.
double CRestRecognizer::FullRowShare(const CRect& q)
{
    const int w = q.Width(), h = q.Height();
    if (h <= 0)
        return 0.0;
    const LinesAtX lines = LinesAt((q.left + q.right) / 2, kShareLines);
    const int n = RowProfile(q);
    int full = 0;
    for (int i = 0; i < n && i < h; ++i) {
        if (m_pProfile[i] < w)
            continue;
        const int y = q.top + i;
        bool bNear = false;
        for (int k = 0; k < 5 && !bNear; ++k)
            bNear = std::abs(y - Line(lines, k)) < 0.3 * m;
        if (!bNear)
            ++full;
    }
    return 1.0 - double(full) / h;
}

// Compares the ink counts of neighbouring columns. One step larger than a is enough; otherwise a
// second rise is needed, and a new rise can begin only after a clear fall. With m = 20 the limits
// are a = 15 and b = 6, so counts of 4, 12, 5, 13 rise twice and are jagged.
bool CRestRecognizer::IsJagged(const CRect& q)
{
    if (q.Width() <= 1)
        return false;
    const int n = ColumnProfile(q);
    const int a = m >= 20 ? int(0.75 * m) : m;
    const int b = int(0.3 * m);
    int rises = 0;
    bool bRising = false;
    for (int i = 1; i < n; ++i) {
        const int c = m_pProfile[i - 1], d = m_pProfile[i];
        if (std::abs(c - d) > a)
            return true;
        if (!bRising && d > c + b) {
            bRising = true;
            ++rises;
        } else if (bRising && c > d + b) {
            bRising = false;
        }
    }
    return rises > 1;
}

// Tries the black runs of the lowest T rows as feet of the stem and follows each upwards. The
// first one longer than 0.4 and narrower than 0.5, in units of m, ends the search; if none passes,
// the fields keep the last one measured. m_flagBox is read here, so the flag or last hook must be
// measured before the stem.
void CRestRecognizer::MeasureStem(const CRect& q)
{
    const int T = std::max(5, H / 5 + 2);
    const int h = q.Height(), w = q.Width();
    m_stemBox = CRect();
    m_dStemLength = m_dStemWidth = 0.0;
    if (h <= 0 || w <= 0)
        return;
    // The flag box's centre row, when one was measured for this component.
    const int flagCentre = m_flagBox.IsRectNull() ? 0 : std::max(0, (m_flagBox.top + m_flagBox.bottom) / 2 - q.top);

    // A staff line crossing the component: black, sticking out on both sides and more than twice
    // as wide as q.
    auto wideLine = [&](int y, int footStart) {
        int s = 0, e = 0;
        const int x = (footStart + q.right) / 2;
        return RowRun(y, x, s, e) == 0 && s < footStart && e > q.right && e - s > 2 * w;
    };

    for (int f = 1; f <= T; ++f) {
        const int footRow = q.bottom - f;
        int x = q.left;
        for (int guard = 0; guard <= w + 1; ++guard) {
            int s = 0, e = 0;
            if (!NextBlackRun(footRow, x, q.right, s, e) || e <= x)
                break;
            x = e;
            // A run starting this far left of q belongs to a staff line or a neighbour, not to a
            // foot.
            if (s <= q.left - 0.3 * m)
                continue;
            // Follow the candidate upward.
            const int footStart = s;
            int ps = s, pe = e;
            long sum = 0;
            int count = 0;
            int k = h - 2;
            while (k >= 2) {
                int y = q.top - 1 + k;
                const int mx = (ps + pe) / 2;
                int ns = 0, ne = 0;
                int colour = RowRun(y, mx, ns, ne);
                if (colour != 0) {
                    // When the ink is not under the previous run's middle, the stem may lean to
                    // the right, so the next run on that side is tried. If there is none inside q,
                    // a gap of one row is jumped.
                    if (ne < q.right) {
                        colour = RowRun(y, ne, ns, ne);
                    } else {
                        --k;
                        if (k < 2)
                            break;
                        y = q.top - 1 + k;
                        colour = RowRun(y, mx, ns, ne);
                    }
                }
                if (colour != 0)
                    break;
                const int p = pe - ps, n = ne - ns;
                // The run has become too wide for a stem: from 5 to 9 pixels, for instance, since
                // 9 >= 1.6 * 5. The last test catches a slow widening by comparing with the mean
                // so far.
                const bool bEnds = n > p + T || (p > 1 && n >= 2 * p) || (p > 4 && n >= 1.6 * p) ||
                                   (count > 5 && p >= 2.0 * double(sum) / count);
                if (bEnds) {
                    // Width reaching well beyond q is a staff line, so the row is skipped and kept
                    // out of the mean. Any other widening is where the stem joins the flag, and
                    // the trace ends.
                    if (ne >= q.right + T) {
                        --k;
                        continue;
                    }
                    break;
                }
                sum += n;
                ++count;
                ps = ns;
                pe = ne;
                --k;
            }
            const int W = count > 0 ? int(std::ceil(double(sum) / count)) : 0;
            // A short trace gets a second try on row counts, which do not depend on the runs
            // lining up. Rows no wider than the mean width W and rows of a staff line lengthen the
            // stem. The climb goes no higher than the flag's centre row, or the flag itself would
            // be measured as stem.
            if (count > 0 && h - k < 0.8 * m) {
                const int n = RowProfile(CRect(footStart, q.top, q.right, q.bottom));
                int thin = 0;
                for (int i = std::min(k, n - 1); i >= flagCentre && i >= 0; --i) {
                    const int c = m_pProfile[i];
                    if (c > 0 && c <= W)
                        --k;
                    else if (c >= q.right - footStart && wideLine(q.top + i, footStart))
                        --k;
                    if (c == 0 || (W > 5 && c <= W / 2))
                        ++thin;
                    if (thin > 0.2 * m) {
                        k += i - thin;
                        break;
                    }
                }
                k = std::clamp(k, 0, h - 1);
            }
            double L = double(h - k - 1) / m;
            // A long stem may end on a staff line it only touches, so up to two such rows are
            // taken off its top. The length is counted from row k: with h = 60, k = 19 and m = 20
            // it is 40 / 20 = 2.0.
            if (L >= 1.5) {
                if (wideLine(q.top + k, footStart)) {
                    ++k;
                    if (wideLine(q.top + k, footStart))
                        ++k;
                } else if (wideLine(q.top + k + 1, footStart)) {
                    k += 2;
                }
                L = double(h - k - 1) / m;
            }
            const double F = count > 0 ? (double(sum) / count) / m : 0.0;
            m_dStemLength = L;
            m_dStemWidth = F;
            m_stemBox = CRect(footStart, q.top + k, footStart + W, q.bottom);
            if (L > 0.4 && F < 0.5)
                return;
        }
    }
}

// Goes down the rows and keeps the right end of the run through column x0, stopping before the
// next run ends more than 2 columns further right. Ends of 30, 31, 32 and 40 give 32, so a stem or
// line joining the ball is left out. Without ink the result is x0, a width of zero.
int CRestRecognizer::BallRight(int x0, int top, int bottom) const
{
    int R = x0;
    for (int i = 1; i <= bottom - top - 1; ++i) {
        int s = 0, e = 0;
        if (RowRun(top + i, x0, s, e) != 0)
            continue;
        R = e;
        int s2 = 0, e2 = 0;
        if (RowRun(top + i + 1, x0, s2, e2) != 0 || e2 > R + 2)
            break;
    }
    return R;
}

// The ink share of the box, 0 to 1: 60 black pixels in 10 by 8 give 0.75. It overwrites
// m_pProfile, as the other profile measurements do, so counts needed later must be used before the
// call.
double CRestRecognizer::Fill(const CRect& box)
{
    const int n = RowProfile(box);
    long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += m_pProfile[i];
    const double area = double(box.Width()) * box.Height();
    return sum == 0 || area <= 0 ? 0.0 : sum / area;
}

// Cuts a window at the hook's expected height, fits it to the ink of q's left half, then corrects
// the edges by the steps the plan turns on. The order matters, as each step works on the box left
// by the one before. When no usable box comes out, box stays null and out keeps its initial
// values.
void CRestRecognizer::MeasureHook(const CRect& q, const HookPlan& plan, CRect& box, HookMeasure& out)
{
    box = CRect();
    out = HookMeasure();
    const int mid = (q.left + q.right) / 2;
    int windowTop = q.top + plan.windowSteps * m;
    CRect win(q.left, windowTop, q.right, int(windowTop + plan.windowHeight * m));
    FitRowsToInk(win, q.left, mid);
    // The fit can climb back into the hook above. Starting on that hook's top row shows it, and
    // the window is then moved down by m and fitted once more. The earlier hook's box must
    // therefore already be measured.
    if (plan.pMoveOn && !plan.pMoveOn->IsRectNull() && win.top == plan.pMoveOn->top) {
        windowTop += m;
        win = CRect(q.left, windowTop, q.right, int(windowTop + plan.windowHeight * m));
        FitRowsToInk(win, q.left, mid);
    }
    int t = win.top, b = win.bottom;
    {
        int s = 0, e = 0;
        if (RowRun(t, q.left, s, e) != 0 && e >= mid)
            ++t;
    }
    int x0 = q.left;
    if (plan.columnStart) {
        // The hook starts at the first column with ink in at least half of its rows, which leaves
        // out thin scraps on the left.
        const int n = ColumnProfile(CRect(q.left, t, q.right, b));
        for (int i = 0; i < n; ++i) {
            if (m_pProfile[i] >= (b - t) / 2.0) {
                x0 = q.left + i;
                break;
            }
        }
    }
    if (plan.liftedBottom) {
        while (b - 1 > t) {
            int s = 0, e = 0;
            if (RowRun(b - 1, q.left, s, e) != 0 && e >= q.left + 0.15 * q.Width())
                --b;
            else
                break;
        }
    }
    int R = BallRight(x0, t, b);
    // A ball m wide or more has probably run along a line, so the width is taken again from the
    // first row with ink at x0 + 1.
    if (R - x0 >= m) {
        for (int y = t; y < b; ++y) {
            int s = 0, e = 0;
            if (RowRun(y, x0 + 1, s, e) == 0) {
                R = e;
                break;
            }
        }
    }
    if (b - t > m_nLimit || R - x0 > m_nLimit || R - x0 <= 0)
        return;

    // A very flat box gets its bottom from the mean reach of the column runs through row b. Runs
    // of m or longer are left out, since a stem would pull the mean down the page.
    if (plan.averaging && b - t < 0.3 * m && x0 < R) {
        long acc = 0;
        int count = 0;
        for (int x = x0; x < R; ++x) {
            int s = 0, e = 0;
            if (ColumnRun(x, b, s, e) == 0 && e - s < m) {
                acc += e - std::min(t, s);
                ++count;
            }
        }
        if (count > 0)
            b = t + int(acc / count);
    }
    if (plan.jumpRule || plan.firstEmpty || plan.emptyFrom10) {
        int n = RowProfile(CRect(x0, t, R, b));
        if (plan.jumpRule) {
            int cut = -1;
            // Walking upwards and overwriting cut leaves the topmost jump in the lower half.
            // Counts of 8, 8, 8, 4, 4, 12 give cut = 5, so the wide last row is removed.
            for (int i = n - 1; i >= std::max(1, n / 2); --i)
                if (m_pProfile[i] > 1.5 * m_pProfile[i - 1])
                    cut = i;
            if (cut >= 0) {
                b = t + cut;
                n = cut;
            }
        }
        if (plan.firstEmpty) {
            for (int i = 0; i < n; ++i) {
                if (m_pProfile[i] == 0) {
                    b = t + i;
                    break;
                }
            }
        }
        if (plan.emptyFrom10 && b - t > 10) {
            for (int i = 10; i < n; ++i) {
                if (m_pProfile[i] == 0) {
                    b = t + i;
                    break;
                }
            }
        }
    }
    const int cx = (x0 + R) / 2;
    auto runAt = [&](int y, bool bLong) {
        int s = 0, e = 0;
        if (RowRun(y, cx, s, e) != 0)
            return false;
        return bLong ? e - s > m : e - s <= m;
    };
    if (plan.growDown) {
        // A box lower than 0.47 * m is lengthened, first over runs longer than m, such as a staff
        // line cutting the ball, then over the shorter runs below. With m = 20 it stops at 10
        // rows.
        for (int steps = 0; (b - t) < 0.47 * m && steps < m_nLimit && runAt(b, true); ++steps)
            ++b;
        for (int steps = 0; (b - t) < 0.47 * m && steps < m_nLimit && runAt(b, false); ++steps)
            ++b;
    }
    if (plan.growUp) {
        for (int steps = 0; (b - t) < 0.47 * m && steps < m_nLimit && runAt(t - 1, true); ++steps)
            --t;
    }

    long sum = 0;
    const int n = RowProfile(CRect(x0, t, R, b));
    int restart = -1;
    for (int i = 0; i < n; ++i) {
        // An empty row separates the hook from ink above it: the sum starts again and the top
        // moves down to the last such row, so fill and height describe the same part.
        if (plan.fillRestarts && m_pProfile[i] == 0) {
            sum = 0;
            restart = i;
        } else {
            sum += m_pProfile[i];
        }
    }
    if (restart > 0)
        t += restart;
    box = CRect(x0, t, R, b);
    if (b <= t)
        return;
    out.height = double(b - t) / m;
    out.width = double(R - x0) / m;
    out.fill = sum == 0 ? 0.0 : double(sum) / (double(b - t) * (R - x0));
}

void CRestRecognizer::MeasureSixteenthHook1(const CRect& q)
{
    const HookPlan plan{0, 0.7, nullptr, true, true, true, false, false, false, false, false, false};
    MeasureHook(q, plan, m_hook1Box, m_hook1);
}

// Has to follow MeasureSixteenthHook1, whose box tells whether the window slid back into the first
// hook. The result goes to m_flagBox, which marks the height where MeasureStem stops its climb.
void CRestRecognizer::MeasureSixteenthHook2(const CRect& q)
{
    const HookPlan plan{1, 0.6, &m_hook1Box, false, false, false, true, true, true, false, true, false};
    MeasureHook(q, plan, m_flagBox, m_hook2);
}

void CRestRecognizer::MeasureThirtySecondHook1(const CRect& q)
{
    const HookPlan plan{0, 0.7, nullptr, true, false, false, false, false, false, false, false, false};
    MeasureHook(q, plan, m_hook1Box, m_hook1);
}

void CRestRecognizer::MeasureThirtySecondHook2(const CRect& q)
{
    const HookPlan plan{1, 0.6, &m_hook1Box, true, false, false, true, false, false, true, false, false};
    MeasureHook(q, plan, m_hook2Box, m_hook2);
}

// The last of the three hooks, compared with the second one's box, so the three must be measured
// from the top down. It is this box that MeasureStem finds in m_flagBox.
void CRestRecognizer::MeasureThirtySecondHook3(const CRect& q)
{
    const HookPlan plan{2, 0.6, &m_hook2Box, false, false, false, true, true, false, true, false, true};
    MeasureHook(q, plan, m_flagBox, m_hook3);
}

// Starts from a small box inside the expected ball and lets its edges grow until the ink widens,
// then cuts away what belongs to the stem or a staff line. With m = 20, q.top = 100 and a width of
// 20 the first box has rows 104 to 110 and the left 11 columns.
void CRestRecognizer::MeasureEighthFlag(const CRect& q)
{
    m_flagBox = CRect();
    m_flag = HookMeasure();
    const int w = q.Width();
    if (w <= 0 || q.Height() <= 0)
        return;
    const int Y = int(q.top + 0.7 * m);
    int L = q.left, R = q.right - int(0.45 * w);
    int T = q.top + int(0.35 * (Y - q.top));
    int B = Y - int(0.45 * (Y - T));
    auto measure = [&](int y) {
        int s = 0, e = 0;
        RowRun(y, (L + R) / 2, s, e);
        return std::min(R - s, e - s);
    };

    // Down, no further than q's bottom.
    int previous = R - L;
    // The ball narrows downwards, so a wider row normally ends it. One wider row is passed over
    // when the next is no wider than before.
    while (B < q.bottom) {
        const int v = measure(B);
        if (v <= previous) {
            previous = v;
            ++B;
            continue;
        }
        if (measure(B + 1) > previous)
            break;
        ++B;
    }

    // Up.
    {
        const int mid = (L + R) / 2;
        int s = 0, e = 0;
        // Upwards the rows must stay black in the middle and not grow wider. T stops on the first
        // row that fails, hence the step back by one.
        if (RowRun(T, mid, s, e) == 0) {
            int before = std::min<int>(R, q.right) - L;
            for (int steps = 0; steps < m_nLimit && RowRun(T, mid, s, e) == 0; ++steps) {
                const int v = std::min({R - s, e - s, e - L});
                if (v > before)
                    break;
                before = std::min(R - s, e - s);
                --T;
            }
            T += 1;
        }
    }

    // An empty row cuts the box.
    {
        const int n = RowProfile(CRect(L, T, R, B));
        for (int i = 0; i < n; ++i) {
            if (m_pProfile[i] == 0) {
                // The larger part is kept: with 10 rows and row 3 empty the top moves down, with
                // row 7 empty the bottom moves up.
                if (i < n - 1 - i)
                    T += i;
                else
                    B = T + i;
                break;
            }
        }
    }

    // Columns.
    R -= int(0.2 * (R - L));
    L += int(0.2 * (R - L));
    bool bCleared = false;
    {
        const int cy = (T + B) / 2;
        int limit = std::min<int>(B - q.top, q.bottom - q.top);
        while (L > q.left) {
            int s = 0, e = 0;
            ColumnRun(L, cy, s, e);
            const int v = std::min({B - s, e - s, e - T});
            if (v > limit)
                break;
            limit = std::min(B - s, e - s);
            --L;
            // Growth beyond the limit is no ball. The columns are emptied, which leaves the flag's
            // measures unset.
            if (R - L > m_nLimit) {
                L = R = 0;
                bCleared = true;
                break;
            }
        }
        if (!bCleared)
            L += 1;
    }

    // The ball.
    int ballWidth = 0;
    if (!bCleared) {
        int start = L;
        int Rb = BallRight(L, T, B);
        if (Rb - L >= m) {
            const int R2 = BallRight(L + 1, T, B);
            start = R2 == Rb ? L + 2 : L + 1;
            Rb = R2 == Rb ? BallRight(L + 2, T, B) : R2;
        }
        ballWidth = Rb - start;
    }

    if (B - T > m_nLimit / 2 || R - L > m_nLimit / 2) {
        m_flagBox = CRect(L, T, R, B);
        return;
    }
    // A ball as wide as the whole component has merged with the stem or a line, so its right edge
    // is sought elsewhere: from the fullest column of the right half when the box lies at the top
    // of q, otherwise from the row just above the box.
    if (!bCleared && ballWidth >= w) {
        if (T <= q.top + 0.2 * m) {
            const int n = ColumnProfile(CRect(L, T, R, B));
            int peak = 0;
            for (int i = 0; i < n; ++i)
                peak = std::max<int>(peak, m_pProfile[i]);
            for (int j = n / 2; j < n; ++j) {
                if (m_pProfile[j] == peak) {
                    R = L + w / 2 + (j - n / 2);
                    break;
                }
            }
        } else {
            const int y = T - 1, mid = (L + R) / 2;
            int s = 0, e = 0;
            const int colour = RowRun(y, mid, s, e);
            if (colour == 0 && e < R) {
                int s2 = 0, e2 = 0;
                if (NextBlackRun(y, e, R, s2, e2) && e2 < R) {
                    R = s2;
                    int cs = 0, ce = 0;
                    if (ColumnRun((L + R) / 2, T - 1, cs, ce) == 0)
                        T = std::max<int>(q.top, cs);
                }
            } else if (colour != 0 && s > L && e < R) {
                R = s;
            }
        }
    }
    m_flagBox = CRect(L, T, R, B);
    if (R <= L || B <= T)
        return;
    m_flag.height = double(B - T) / m;
    m_flag.width = double(R - L) / m;
    m_flag.fill = Fill(m_flagBox);
}

// Prepares q for the quarter rest tests: drops staff lines from the top, refuses jagged or broken
// shapes, then follows the stroke upwards to find its real sides. On a refusal q may already have
// lost rows at the top.
bool CRestRecognizer::TraceQuarter(CRect& q)
{
    while (q.top < q.bottom) {
        bool bLine = false;
        for (int j = 0; j < 3 && !bLine; ++j) {
            int s = 0, e = 0;
            bLine = RowRun(q.top + j, q.left, s, e) == 0 && e > q.right;
        }
        if (!bLine)
            break;
        ++q.top;
    }
    if (q.Height() <= 0 || q.Width() <= 0)
        return false;
    if (IsJagged(q))
        return false;
    int n = RowProfile(q);
    if (n > 0) {
        double empty = 0.0;
        for (int i = 0; i < n; ++i)
            if (m_pProfile[i] == 0)
                empty += 1.0 / n;
        // More than one empty row in twenty means separate pieces: 3 of 40 rows give 0.075 and are
        // refused.
        if (empty > 0.05)
            return false;
        // Wide rows at the bottom are a staff line or a foot. The profile is indexed from q.top,
        // so the top must not move between RowProfile and this loop.
        while (q.bottom - q.top > 1 && m_pProfile[q.bottom - q.top - 1] >= 0.5 * q.Width())
            --q.bottom;
    }

    int L = q.left, R = q.right;
    int y = q.bottom - 1;
    int s = 0, e = 0;
    if (NextBlackRun(y, L, R, s, e)) {
        const int steps = q.Height() - 2;
        for (int i = 0; i < steps; ++i) {
            --y;
            const int mx = (std::max(L, s) + std::min(R, e)) / 2;
            int ns = 0, ne = 0;
            const int colour = RowRun(y, mx, ns, ne);
            // Runs of 2 * m or wider are staff lines; the trace passes through them but they do
            // not widen the box.
            if (e - s < 2 * m && colour == 0 && ne - ns < 2 * m) {
                L = std::min(L, s);
                R = std::max(R, e);
            }
            if (colour != 0)
                break;
            s = ns;
            e = ne;
        }
    }
    q.left = L;
    q.right = R;
    return true;
}

// The longest stretch of rows, in units of m, in which at least one end of the run stays near
// where the stretch began. A stretch that breaks off above the centre row is not counted. With m =
// 20 the ends may move by 1 pixel, and 30 such rows give 1.5.
double CRestRecognizer::StraightRun(const CRect& q)
{
    const double tol = std::max(1.0, 0.05 * m);
    const int centre = (q.top + q.bottom) / 2;
    int s = 0, e = 0;
    if (!NextBlackRun(q.top, q.left, q.right, s, e))
        return 0.0;
    int fs = s, fe = e, first = q.top, last = q.top;
    // A row wider than 0.3 * m can start a stretch but adds no length to it.
    int length = e - s > 0.3 * m ? 0 : 1;
    int ps = s, pe = e;
    int best = 0;
    for (int y = q.top + 1; y < q.bottom; ++y) {
        int ns = 0, ne = 0;
        if (RowRun(y, (ps + pe) / 2, ns, ne) != 0 && !NextBlackRun(y, q.left, q.right, ns, ne))
            continue;
        // A run leaving q is a staff line; skipping the row keeps it from breaking the stretch.
        if (ns < q.left || ne > q.right)
            continue;
        if (std::abs(ns - fs) > tol && std::abs(ne - fe) > tol) {
            if (first >= centre || last >= centre)
                best = std::max(best, length);
            fs = ns;
            fe = ne;
            first = y;
            length = ne - ns > 0.3 * m ? 0 : 1;
        } else {
            ++length;
        }
        last = y;
        ps = ns;
        pe = ne;
    }
    best = std::max(best, length);
    return double(best) / m;
}

// Finds three rows and stores a position and a width for each: the widest in the lower part, the
// narrowest in the m rows above it, and the widest above that. Each window hangs on the bend found
// first, so without a bend all values stay 0. Positions are in units of 2 * m, widths in units of
// m.
void CRestRecognizer::MeasureZigzag(const CRect& q)
{
    std::fill(std::begin(m_zigzag), std::end(m_zigzag), 0.0);
    const int mx = (q.left + q.right) / 2;
    const int lowTop = int(q.top + 1.5 * m);
    int n = RowProfile(CRect(q.left, lowTop, q.right, q.bottom));
    int bend = -1, bendCount = -1;
    for (int i = n - 1; i >= 0; --i) {
        int s = 0, e = 0;
        // Runs of 1.3 * m or more are left out as staff lines. Among equal counts the lowest row
        // wins: with m = 20, q.bottom = 200 and the bend in row 180 the first value is 19 / 40 =
        // 0.475.
        if (RowRun(lowTop + i, mx, s, e) == 0 && e - s < 1.3 * m && m_pProfile[i] > bendCount) {
            bendCount = m_pProfile[i];
            bend = lowTop + i;
        }
    }
    if (bend < 0)
        return;
    m_zigzag[0] = (q.bottom - 1 - bend) / (2.0 * m);
    m_zigzag[1] = double(bendCount) / m;

    const int waistTop = bend - m;
    n = RowProfile(CRect(q.left, waistTop, q.right, bend + 1));
    if (n > 0) {
        int least = m_pProfile[0], at = 0;
        for (int i = 1; i < n; ++i) {
            if (m_pProfile[i] < least) {
                least = m_pProfile[i];
                at = i;
            }
        }
        // Counted from the top of this window, unlike the other two positions, which are counted
        // from the bottom of theirs.
        m_zigzag[2] = at / (2.0 * m);
        m_zigzag[3] = double(least) / m;
    }

    const int upperTop = int(q.top + 0.3 * m);
    n = RowProfile(CRect(q.left, upperTop, q.right, waistTop));
    int upper = -1, upperCount = -1;
    for (int i = 0; i < n; ++i) {
        int s = 0, e = 0;
        if (NextBlackRun(upperTop + i, q.left, q.right, s, e) && std::min<int>(e, q.right) - s < 1.3 * m &&
            m_pProfile[i] > upperCount) {
            upperCount = m_pProfile[i];
            upper = i;
        }
    }
    if (upper >= 0) {
        m_zigzag[4] = (n - 1 - upper) / (2.0 * m);
        m_zigzag[5] = double(upperCount) / m;
    }
}

} // namespace bv
