/*
 * Decides whether a hollow or filled note head sits beside a stem end and records the result in
 * the note record. FindHeadBesideStem builds a smoothed column profile of the area next to the
 * stem, gets two width guesses from HeadWidthByHalfHeight and HeadWidthByDrop, and hands the
 * resulting head boxes to the two scorers. HollowHeadScore and FilledHeadScore turn measurements
 * of the box into FuzzyRule inputs and compare the combined score with a threshold. The scorers
 * expect note.headRect, headLeft and pRecognizer to be set first, HollowHeadScore also position,
 * and pCounts to start at the box's first column. A hollow result may finally be overruled by the
 * note-head net.
 */
#include "NoteHeads.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/ShapeCounts.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

RectXYWH HeadNetWindow(const RectXYWH& box, int a)
{
    return NoteNetWindow(box, a);
}

namespace {

// Clears out as well, so a rule carries no earlier result into FuzzyRuleScore.
void SetHeadRule(FuzzyRule& r, double weight, double low, double high, double plateauLow, double plateauHigh,
             double value)
{
    r.weight = weight;
    r.low = low;
    r.high = high;
    r.plateauLow = plateauLow;
    r.plateauHigh = plateauHigh;
    r.value = value;
    r.out = 0.0;
}

int HeadRowBlack(const CPageRecognizer& rec, int y, int left, int right)
{
    return CRleImage::CountBlackInLine(left, right, rec.m_runPage.RowRuns(y));
}

int HeadColumnBlack(const CPageRecognizer& rec, int x, int top, int bottom)
{
    return CRleImage::CountBlackInLine(top, bottom, rec.m_runPage.ColumnRuns(x));
}

// The white runs of row y stepped over from left to right, a pixel
// outside the page counting as one.
int HeadRowGaps(const CPageRecognizer& rec, int y, int left, int right)
{
    // Pixels off the page are added without reading the run data. With a page 100 wide, the range
    // -3 to 10 gives 3 outside pixels plus the gaps in 0 to 10. Taking max(to, from) keeps a range
    // wholly beyond the right edge right as well: 105 to 110 gives 0 + (110 - 105) = 5.
    if (right <= left)
        return 0;
    if (y < 0 || y >= rec.PageHeight())
        return right - left;
    const int from = std::max(left, 0), to = std::min(right, rec.PageWidth());
    const int outside = (from - left) + (right - std::max(to, from));
    return outside + (from < to ? rec.m_runPage.RowGapsBetween(y, from, to) : 0);
}

// Rule 3 of the hollow score: rows of the box whose probe opens to the
// outside.
int CountHeadOpenings(const CPageRecognizer& rec, const CRect& r, bool bLeftOfStem)
{
    // The probe column v lies a fifth of the width inside the stem-side edge, and u the same
    // distance inside the far edge. For w = 20 and a head left of the stem, d = 4, v = left + 15,
    // u = left + 4 and c = left + 10. A single row can add two openings, for instance when its gap
    // runs out of the box on both sides, so the count may exceed the box height.
    const int w = r.Width();
    const int d = (w + 3) / 5;
    const int c = r.left + w / 2;
    const int centre = r.top + r.Height() / 2;
    const int v = bLeftOfStem ? r.right - 1 - d : r.left + d;
    const int u = bLeftOfStem ? r.left + d : r.right - 1 - d;
    int open = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        int g0 = 0, g1 = 0;
        const bool black = RowRunSpan(rec, v, y, g0, g1);
        if (bLeftOfStem) {
            if (black)
                continue;
            if (g0 < r.left - 2)
                ++open;
            if (g1 > r.right + 2 && g0 < c)
                ++open;
            // The gap ends before the far edge zone, so the black run that closes it is checked.
            // If that run also starts right of u, it is a stroke inside the box and not the head's
            // far wall, and the row counts as open.
            if (g0 > u) {
                int b0 = 0, b1 = 0;
                if (RowRunSpan(rec, g0 - 1, y, b0, b1) && b0 > u)
                    ++open;
            }
        } else if (!black) {
            if (g1 > r.right + 2)
                ++open;
            if (g0 < r.left - 2 && g1 > c)
                ++open;
            if (g1 < u) {
                int b0 = 0, b1 = 0;
                if (RowRunSpan(rec, g1, y, b0, b1) && b1 - 1 < u)
                    ++open;
            }
        } else if (y > centre && g0 > r.left + 2) {
            // Right of the stem a black probe can count too: in the lower half, ink that starts
            // more than two pixels right of the stem-side edge leaves the head detached from the
            // stem there. The left-hand case has no such test.
            ++open;
        }
    }
    return open;
}

// The gap is the full white run of the column, so top and bottom may lie outside the head box; the
// rules in HollowHeadScore test for that.
struct HeadHoleColumn
{
    int x = 0;
    // The white gap's rows [top, bottom).
    int top = 0;
    int bottom = 0;
};

// The columns must end up in ascending x, because HollowHeadScore compares neighbours by index.
// The three counters later give partial credit in the slope rules.
struct HeadHoleTrace
{
    std::vector<HeadHoleColumn> columns;
    int retries = 0;
    int retries2 = 0;
    int raised = 0;
};

// One pass of the hole trace from column x0 in direction dx at row y0. A
// black probe beyond nRetryLimit (below it when dx > 0, above it else) is
// retried once a row nearer the centre. Stops at the column nStopX when no
// hole has started (false then).
bool TraceHeadHolePass(const CPageRecognizer& rec, const CRect& r, int x0, int dx, int y0, int nCentre, int nStopX,
               std::vector<HeadHoleColumn>& out, int& nRetries)
{
    bool started = false;
    int py = std::clamp(y0, int(r.top), int(r.bottom) - 1);
    for (int x = x0; x >= r.left && x < r.right; x += dx) {
        // A negative nStopX switches this limit off, which the upper pass relies on.
        if (!started && nStopX >= 0 && (dx > 0 ? x >= nStopX : x <= nStopX))
            return false;
        bool retried = false;
        bool ended = false;
        for (;;) {
            int s = 0, e = 0;
            if (!ColumnRunSpan(rec, x, py, s, e)) {
                out.push_back({x, s, e});
                started = true;
                // The next column is probed at the middle row of this gap, which lets the trace
                // follow a slanted hole: rows 40 to 48 give (40 + 49 - 1) / 2 = 44. The clamp
                // holds the probe in the box when the gap runs far out of it.
                py = std::clamp((s + e - 1) / 2, int(r.top), int(r.bottom) - 1);
                break;
            }
            const bool beyond = dx > 0 ? py > nCentre + 2 : py < nCentre - 2;
            if (!retried && beyond) {
                retried = true;
                ++nRetries;
                py += dx > 0 ? -1 : 1;
                continue;
            }
            // Black after the retry ends a hole that has started. Before that it is still the
            // head's wall, and the pass moves on to the next column, keeping any row shift the
            // retry made.
            ended = started;
            break;
        }
        if (ended)
            break;
    }
    return started;
}

// The hole of a hollow head: false when no hole starts before the middle
// column.
bool TraceHeadHole(const CPageRecognizer& rec, const CRect& r, bool bOnLine, HeadHoleTrace& trace)
{
    const int w = r.Width(), hh = r.Height();
    const int centre = r.top + hh / 2;
    // The lower pass goes left to right from a quarter height above the bottom. With top = 100 and
    // hh = 20 it starts at row 115, with the centre at 110.
    if (!TraceHeadHolePass(rec, r, r.left + 3, 1, r.bottom - hh / 4, centre, r.left + w / 2, trace.columns, trace.retries))
        return false;
    if (!bOnLine)
        return true;
    // The line cuts the hole: the lower trace's tops are the line's, so the
    // upper part is traced from the right.
    for (HeadHoleColumn& c : trace.columns)
        c.top = centre;
    std::vector<HeadHoleColumn> upper;
    // The result is ignored on purpose of the merge below: with no upper hole, the lower columns
    // simply keep the centre row as their top.
    TraceHeadHolePass(rec, r, r.right - 1 - 4, -1, r.top + hh / 4 - 1, centre, -1, upper, trace.retries2);
    for (const HeadHoleColumn& u : upper) {
        auto it = std::find_if(trace.columns.begin(), trace.columns.end(),
                               [&](const HeadHoleColumn& c) { return c.x == u.x; });
        if (it != trace.columns.end()) {
            // A column found by both passes takes its top from the upper one and keeps the lower
            // one's bottom, which bridges the staff line.
            it->top = u.top;
            continue;
        }
        HeadHoleColumn added = u;
        // A column seen by the upper pass alone usually stops at the staff line, so its bottom is
        // moved down to the centre and counted in raised.
        if (added.bottom < centre) {
            added.bottom = centre;
            ++trace.raised;
        }
        trace.columns.push_back(added);
    }
    // Columns from the upper pass were appended at the end and in falling x, so the order has to
    // be restored.
    std::sort(trace.columns.begin(), trace.columns.end(),
              [](const HeadHoleColumn& a, const HeadHoleColumn& b) { return a.x < b.x; });
    return true;
}

} // namespace

// Takes the width as the place where the profile falls from about its mean (m - 1 or more) to
// below it. Of several falls, result keeps the last one before 3a / 5 columns, or the first one if
// it comes later, and f takes the next fall from there on, or n if there is none.
int HeadWidthByDrop(const std::int16_t* pCounts, int n, int a, bool bFromEnd)
{
    if (!pCounts || n <= 0)
        return -1;
    auto at = [&](int d) { return int(pCounts[bFromEnd ? n - 1 - d : d]); };
    long long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += pCounts[i];
    const int m = int((sum + n / 2) / n);
    int result = -1, f = n;
    bool drop = false, high = false;
    for (int d = 0; d < n; ++d) {
        if (at(d) >= m - 1) {
            high = true;
            continue;
        }
        if (!high)
            continue;
        high = false;
        if (drop && d >= (3 * a + 3) / 5) {
            f = d;
            break;
        }
        result = d;
        drop = true;
    }
    // The later fall wins if it is nearer to the expected width a by more than one column. With a
    // = 20 and falls at 6 and 19, the distances are 14 and 1, so 19 is taken. With no fall at all
    // the width is n.
    if (!drop || std::abs(f - a) < std::abs(result - a) - 1)
        result = f;
    // A width of about 1.5a or more suggests that something else touches the head. The walk then
    // starts at 3a / 4 and goes down the profile until it rises again; that valley is the width.
    // With a = 20 this applies from 29 columns and starts at column 15. If the profile never rises
    // again, the first result stands.
    if (result < (3 * a - 1) / 2)
        return result;
    int d = (3 * a + 2) / 4;
    if (d < 0 || d >= n)
        return result;
    while (d + 1 < n && at(d + 1) <= at(d))
        ++d;
    return d + 1 < n ? d : result;
}

int HeadWidthByHalfHeight(const std::int16_t* pCounts, int n, int a, int b, bool bFromEnd)
{
    if (!pCounts || n <= 0)
        return -1;
    auto at = [&](int d) { return int(pCounts[bFromEnd ? n - 1 - d : d]); };
    long long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += pCounts[i];
    const int m = int((sum + n / 2) / n);
    // The head is followed while its columns hold at least about half the box height, or the mean
    // if that is lower. For b = 20 the limit is at most 11 and the walk starts at column 5, past
    // the uneven columns at the stem.
    const int f = std::min((b + 1) / 2 + 1, m);
    int d = (b + 2) / 4;
    if (d < 0 || d >= n)
        return -1;
    while (d < n && at(d) >= f)
        ++d;
    const int result = d;
    if (result < 4 * a / 3)
        return result;
    // A notch between two heads.
    const int last = std::min(n - 4, (5 * a + 2) / 4);
    // The bounds keep k - 3 and k + 3 inside the profile. For a = 20 columns 15 to 25 are tried at
    // most.
    for (int k = std::max(3, (3 * a + 2) / 4); k <= last; ++k) {
        int below = 0, above = 0;
        for (const int o : {-3, -2, -1, 1, 2, 3}) {
            const int v = at(k + o);
            if (at(k) < v)
                ++below;
            else if (at(k) > v)
                ++above;
        }
        // Ties count for neither side, so four taller neighbours suffice if the other two are
        // equal, but one shorter neighbour requires five taller ones. The notch column itself is
        // included in the width.
        if (below > above + 3)
            return k + 1;
    }
    return result;
}

int HollowHeadScore(NoteRecord& note, const std::int16_t* pCounts, const CStaveParams& params, int* pHollowLike)
{
    const CPageRecognizer* pRec = note.pRecognizer;
    const CRect r = note.headRect;
    const int w = r.Width(), hh = r.Height(), B = params.m_nHeadWidthB;
    if (!pRec || !pCounts || w <= 1 || hh <= 1 || B <= 1)
        return 0;
    const CPageRecognizer& rec = *pRec;
    const bool bLeft = note.headLeft != 0;
    // An even position is a staff line, an odd one a space. On a line the staff line's ink crosses
    // the hole, so several measurements below are corrected for it.
    const bool bOnLine = (note.position & 1) == 0;
    const int T = params.m_pStave ? params.m_pStave->w[kSwColumnBlack] : 0;

    FuzzyRule rules[8];
    SetHeadRule(rules[0], 1, 0.66, 1.5, 0.75, 1.25, double(w) / B);
    // An eighth of the width is left out at each side so that the head's walls weigh less: w = 20
    // uses columns 2 to 17.
    const int c0 = w / 8, c1 = w - w / 8 - 1;
    const int nCols = c1 - c0 + 1;
    double fill = 0.0, balance = 0.0;
    if (nCols > 0) {
        long long s = 0;
        for (int i = c0; i <= c1; ++i)
            s += pCounts[i];
        // Takes the estimated line thickness off every column, stopping at zero. With T = 30 that
        // is 3 pixels a column.
        if (bOnLine)
            s = std::max(0LL, s - (long long)nCols * ((T + 3) / 10));
        fill = double(s) / nCols / hh;
        const int mid = c0 + nCols / 2;
        long long sl = 0, sr = 0;
        for (int i = c0; i < mid; ++i)
            sl += pCounts[i];
        for (int i = mid; i <= c1; ++i)
            sr += pCounts[i];
        const double ml = mid > c0 ? double(sl) / (mid - c0) : 0.0;
        const double mr = c1 >= mid ? double(sr) / (c1 - mid + 1) : 0.0;
        if (ml > 0 && mr > 0)
            balance = std::min(ml, mr) / std::max(ml, mr);
    }
    SetHeadRule(rules[1], 1, 0.2, 0.9, 0.25, 0.75, fill);
    SetHeadRule(rules[2], 1, 0.44, 1.0, 0.66, 1.0, balance);
    SetHeadRule(rules[3], 1, 0.0, 0.33, 0.0, 0.25, double(CountHeadOpenings(rec, r, bLeft)) / hh);
    FuzzyRule first[5];
    std::copy(rules, rules + 4, first);
    // The cheap rules are scored first, so the hole is traced only for plausible boxes. Passing
    // here sets the hollow-like flag even if the full score later fails.
    if (FuzzyRuleScore(first, 5) < 0.75)
        return 0;
    if (pHollowLike)
        *pHollowLike = 1;

    // The hole trace starts at column left + 3, which a box this narrow does not have.
    if (w <= 3)
        return 0;
    HeadHoleTrace trace;
    if (!TraceHeadHole(rec, r, bOnLine, trace))
        return 0;
    const auto& cols = trace.columns;
    const int n = int(cols.size());
    // Rule 4: the hole's ends inside the box.
    int ends = 0;
    // Each end inside the box, with two pixels of tolerance, counts half a column. On a line,
    // columns lost to the staff line are made up: w = 20 with 15 enclosed columns gives (15 + 3) /
    // 20 = 0.9, capped at 0.95.
    for (const HeadHoleColumn& c : cols)
        ends += (c.bottom <= r.bottom + 2) + (c.top >= r.top - 2);
    double enclosed = ends / 2.0;
    if (bOnLine)
        enclosed = std::min(0.95, (enclosed + (w + 4) / 8) / w);
    else
        enclosed /= w;
    SetHeadRule(rules[4], 1, 0.33, 1.0, 0.5, 0.95, enclosed);
    // Rules 5 and 6: the hole's top rises to the right, so does its bottom.
    const int K = w >= 40 ? 2 : 1;
    const int limit = (3 * hh + 4) / 8;
    double top = bOnLine ? double((trace.raised + trace.retries2 + 1) / 2) : 0.0;
    int contrary = 0;
    // Rows grow downwards, so a left column with the larger top means the hole rises to the right
    // and adds one. For the last K steps the sign is turned, since the rounded right end bends
    // down. A top far above the box means the gap has leaked out and costs 1.5.
    for (int i = n - 2; i >= 0; --i) {
        if (cols[i].top < r.top - limit) {
            top -= 1.5;
            continue;
        }
        int sgn = cols[i].top > cols[i + 1].top ? 1 : (cols[i].top < cols[i + 1].top ? -1 : 0);
        if (i >= n - 1 - K)
            sgn = -sgn;
        top += sgn;
        if (sgn < 0)
            ++contrary;
    }
    if (bOnLine && contrary < 3)
        top += std::min(3 - contrary, n);
    SetHeadRule(rules[5], 1, 0.1, 1.0, 0.25, 1.0, top / hh);
    double bottom = double((trace.retries + 1) / 2);
    for (int i = 1; i < n; ++i) {
        if (cols[i].bottom > r.bottom + limit) {
            bottom -= 1.5;
            continue;
        }
        int sgn = cols[i].bottom < cols[i - 1].bottom ? 1 : (cols[i].bottom > cols[i - 1].bottom ? -1 : 0);
        if (i <= K)
            sgn = -sgn;
        bottom += sgn;
    }
    SetHeadRule(rules[6], 1, 0.1, 1.0, 0.25, 1.0, bottom / hh);
    const double score = FuzzyRuleScore(rules, 8);
    if (score <= 0.9)
        return 0;
    // The record is changed only on acceptance, so a caller can go on to try the filled score
    // after a failure.
    note.solid = 0;
    note.score = score;
    return 1;
}

// Early rejections leave dScore as it was, while a score that falls short of the limit is still
// written.
int FilledHeadScore(NoteRecord& note, const std::int16_t* pCounts, double& dScore, const CStaveParams& params)
{
    const CPageRecognizer* pRec = note.pRecognizer;
    const CRect r = note.headRect;
    const int w = r.Width(), hh = r.Height(), A = params.m_nHeadWidthA;
    if (!pRec || !pCounts || w <= 1 || hh <= 1 || A <= 1)
        return 0;
    const CPageRecognizer& rec = *pRec;
    const bool bLeft = note.headLeft != 0;
    const int m = w - 3;
    long long S = 0;
    for (int i = 1; i <= w - 3; ++i)
        S += pCounts[i];
    // An almost solid block is accepted without the shape rules. For w = 20 and hh = 16 the 17
    // columns summed hold 272 pixels: more than 265.2 black ones accept at once, fewer than 136
    // reject.
    if (m > 0 && double(S) > 0.975 * m * hh) {
        dScore = 1.0;
        return 1;
    }
    if (double(S) < m * hh / 2.0)
        return 0;
    const int H = params.m_nHeight;
    if (w < 3 * hh / 4 || w < H / 6)
        return 0;

    FuzzyRule rules[8];
    double size = double(w) / A;
    // Narrow heads are measured against a divisor that grows as they shrink. With H = 80, A = 24
    // and w = 14 it is 20 + 24 - 14 - 1 = 29, so size is 0.48 instead of 0.58.
    if (w < H / 4) {
        const int d = H / 4 + A - w - 1;
        size = d > 0 ? double(w) / d : 10.0;
    }
    SetHeadRule(rules[0], 1.15, 0.6, 1.55, 0.75, 1.3, size);

    // Column profile: rising towards the middle from both edges.
    int rising = 0, falling = 0;
    const int mid = w / 2;
    for (int i = 0; i < mid; ++i) {
        if (pCounts[i + 1] > pCounts[i])
            ++rising;
        else if (pCounts[i + 1] < pCounts[i])
            ++falling;
    }
    for (int i = w - 1; i > mid; --i) {
        if (pCounts[i - 1] > pCounts[i])
            ++rising;
        else if (pCounts[i - 1] < pCounts[i])
            ++falling;
    }
    SetHeadRule(rules[1], 1, -0.2, 1.0, -0.15, 1.0, double(rising - falling) / w);

    // Row profile: rising up to the turning row, falling after it.
    const int shrink = (hh + 5) / 8;
    // The widest row is expected below the middle for a head left of the stem and above it for one
    // on the right, following the head's slant.
    const int turn = bLeft ? r.bottom - 3 * hh / 8 : r.top + 3 * hh / 8;
    int agree = 0, contrary = 0;
    int above = r.top + shrink + 1 < r.bottom - shrink ? HeadRowBlack(rec, r.top + shrink, r.left, r.right) : 0;
    for (int y = r.top + shrink; y + 1 < r.bottom - shrink; ++y) {
        const int below = HeadRowBlack(rec, y + 1, r.left, r.right);
        const int d = below - above;
        above = below;
        if (d == 0)
            continue;
        const bool up = y + 1 <= turn;
        if ((d > 0) == up)
            ++agree;
        else
            ++contrary;
    }
    // A step against the expected shape costs double, but fewer than three such steps earn a
    // bonus. With 8 agreeing and 1 contrary, rows = 6 + 2 = 8.
    double rows = agree - 2.0 * contrary;
    if (contrary < 3)
        rows += 3 - contrary;
    SetHeadRule(rules[2], 1, -0.15, 1.0, 0.0, 1.0, rows / hh);

    // Fill of the middle half of the columns, and of its core.
    const int q0 = w / 4, q1 = 3 * w / 4;
    long long middle = 0, core = 0;
    // The core is the middle half in both directions. It carries the largest weight of the rules,
    // since white there speaks against a filled head.
    const int coreTop = r.top + hh / 4, coreBottom = r.bottom - hh / 4;
    for (int i = q0; i < q1; ++i) {
        middle += pCounts[i];
        if (coreBottom > coreTop)
            core += HeadColumnBlack(rec, r.left + i, coreTop, coreBottom);
    }
    const int nq = q1 - q0;
    SetHeadRule(rules[3], 0.5, 0.6, 1.0, 0.8, 1.0, nq > 0 ? double(middle) / nq / hh : 0.0);
    SetHeadRule(rules[4], 1.75, 0.91, 1.0, 0.96, 1.0,
            nq > 0 && coreBottom > coreTop ? double(core) / (double(nq) * (coreBottom - coreTop)) : 0.0);

    // Texture: tall columns entered with a jump, rows with many gaps.
    int texture = 0;
    {
        // The window reaches beyond the box to catch strokes that pass through it. For w = 20 and
        // hh = 16 it is 24 by 32 before clipping, and a column counts with 28 black pixels and a
        // jump of more than 8 from its left neighbour.
        int wl = r.left - w / 8, wt = r.top - hh / 2;
        int ww = w + 2 * (w / 8), wh = hh + 2 * (hh / 2);
        rec.ClipRectToPage(wl, wt, ww, wh);
        int previous = -1;
        for (int x = wl; ww > 0 && wh > 0 && x < wl + ww; ++x) {
            const int c = HeadColumnBlack(rec, x, wt, wt + wh);
            if (previous >= 0 && 8 * c >= 7 * wh && c - previous > hh / 2)
                texture += 2;
            previous = c;
        }
        for (int y = r.top; y < r.bottom; ++y) {
            if (HeadRowGaps(rec, y, r.left, r.right) > 2)
                ++texture;
        }
    }
    SetHeadRule(rules[5], 1, 0.0, 1.5, 0.0, 2.5, texture);

    // Ragged edge: rows whose run through the probe column w / 4 inside the
    // far edge does not reach across to the box's stem-side edge, and far
    // edge columns whose run through the middle is short at both ends.
    int ragged = 0;
    {
        // The run must be unbroken from this probe to the stem-side edge, so a white gap near the
        // stem makes the row ragged.
        const int probe = bLeft ? r.left + w / 4 : r.right - 1 - w / 4;
        for (int y = r.top; y < r.bottom; ++y) {
            int s = 0, e = 0;
            const bool black = RowRunSpan(rec, probe, y, s, e);
            if (!black || (bLeft ? e < r.right : s > r.left))
                ++ragged;
        }
        const int centre = r.top + hh / 2;
        const int e0 = bLeft ? r.left : r.right - w / 4;
        for (int x = e0; x < e0 + w / 4; ++x) {
            int s = 0, e = 0;
            if (ColumnRunSpan(rec, x, centre, s, e) && s - r.top > hh / 8 && r.bottom - e > hh / 8)
                ragged += 2;
        }
    }
    SetHeadRule(rules[6], 1.15, 0.0, 0.525, 0.0, 0.425, double(ragged) / hh);

    dScore = FuzzyRuleScore(rules, 8);
    return dScore > 0.85 ? 1 : 0;
}

int FindHeadBesideStem(NoteRecord& note, int nSide, int nPosition, const CRect& box, CStaveParams& params,
                       ColumnCountCache* pColumnCounts)
{
    note.headLeft = nSide != 0 ? 1 : 0;
    note.position = nPosition;
    note.found = 0;
    CPageRecognizer* pRec = note.pRecognizer;
    const int w0 = box.Width(), h = box.Height();
    if (!pRec || w0 <= 0 || h <= 0)
        return 0;
    const bool bLeft = nSide != 0;
    CRect search = box;
    // The search area grows by three quarters of the box width away from the stem; the stem side
    // stays fixed because both widths are counted from it.
    if (bLeft)
        search.left = std::max(0, int(box.left) - 3 * w0 / 4);
    else
        search.right = std::min(pRec->PageWidth() - 1, int(box.right) + 3 * w0 / 4);
    const int n = search.Width();
    if (n <= 0)
        return 0;
    std::vector<std::int16_t> counts(std::size_t(n), 0);
    const RectXYWH searchRect(search.left, search.top, n, h);
    if (pColumnCounts)
        pColumnCounts->ColumnProfileInRect(searchRect, counts.data());
    else
        pRec->m_runPage.ColumnProfileInRect(searchRect, counts.data());
    // Smooths in place with the already smoothed left neighbour, so earlier columns carry on into
    // later ones: 0, 10, 10 becomes 0, 5, 7.
    for (int i = 1; i < n; ++i)
        counts[i] = std::int16_t((counts[i] + counts[i - 1]) / 2);

    const int A = params.m_nHeadWidthA, B = params.m_nHeadWidthB;
    const int hi = (3 * w0 - 1) / 2 + 1;
    auto inRange = [&](int g) { return g > w0 / 2 && g <= hi; };
    int g0 = HeadWidthByHalfHeight(counts.data(), n, A, h, bLeft);
    int g1 = 0;
    // Widths from just over half to about one and a half times the box width are usable; w0 = 20
    // allows 11 to 30. If the half-height guess falls outside, the drop guess serves for both.
    if (!inRange(g0)) {
        g0 = g1 = HeadWidthByDrop(counts.data(), n, B, bLeft);
    } else {
        g1 = HeadWidthByDrop(counts.data(), n, B, bLeft);
        if (g0 == -1)
            g0 = g1;
    }
    // The head box of width g from the stem side, and its counts.
    auto headOf = [&](int g, const std::int16_t*& pCounts) {
        CRect head = box;
        if (bLeft)
            head.left = std::max(int(search.left), int(box.right) - g);
        else
            head.right = std::min(int(search.right), int(box.left) + g);
        // Keeps pCounts[0] on the head's first column. With the search starting at 165 and the
        // head at 182, the pointer moves on by 17.
        pCounts = counts.data() + (head.left - search.left);
        return head;
    };
    const std::int16_t* pHead = nullptr;
    int found = 0;
    // Hollow is tried before filled, with the drop width. The record's headRect is that of the
    // last attempt, even when nothing was found.
    if (inRange(g1)) {
        note.headRect = headOf(g1, pHead);
        int hollowLike = 0;
        found = HollowHeadScore(note, pHead, params, &hollowLike);
        if (hollowLike)
            note.testMark = 1;
    }
    if (!found && inRange(g0)) {
        note.headRect = headOf(g0, pHead);
        note.solid = 1;
        found = FilledHeadScore(note, pHead, note.score, params);
    }
    // If the two widths differ by more than a sixth of the height, the hollow test gets a second
    // chance with the narrower box.
    if (!found && h / 6 < g1 - g0) {
        note.headRect = headOf(g0, pHead);
        found = HollowHeadScore(note, pHead, params, nullptr);
    }
    note.found = found;
    if (found && note.firstSearch && !note.solid && pRec->m_pNets) {
        const int s = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
        const RectXYWH win = HeadNetWindow(RectXYWH(note.headRect), s);
        noveral::SymbolData answer;
        pRec->m_pNets->ClassifyNotehead(noveral::Rect{win.left, win.top, win.width, win.height}, answer);
        // The net can turn the hollow head into a solid one, which keeps its box and score, or
        // reject it. Other codes leave the hollow result as it is.
        if (answer.code == 170)
            note.solid = 1;
        else if (answer.code == 171)
            note.found = found = 0;
    }
    return found;
}

} // namespace bv
