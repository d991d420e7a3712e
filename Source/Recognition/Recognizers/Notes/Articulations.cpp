/*
 * Finds the marks that belong to a note (fermatas, bowings, accents, wedges, tenutos, staccato
 * dots) by following black runs of the page's run-length image. The Search functions cut a window
 * above or below the note box, hand it to a shape finder, and on success set a flag and store the
 * mark's box in a fixed slot of pRects. Most shape finders walk the black runs of the window's
 * centre column and trace strokes from there, while dashes and brackets start from row counts.
 * SearchNoteMarks runs the searches in order, and its later steps depend on the flags gathered
 * before.
 */
#include "Articulations.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace {

// A half-open run of black pixels: rows when it comes from ColumnRun, columns when it comes from
// RowRun. Its length is b - a, and the last black pixel is b - 1.
struct Span
{
    int a = 0; // first
    int b = 0; // end, exclusive
    bool operator==(const Span& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Span& o) const { return !(*this == o); }
};

bool Inside(const CPageRecognizer& rec, int x, int y)
{
    return x >= 0 && y >= 0 && x < rec.PageWidth() && y < rec.PageHeight();
}

// The black column run through (x, y).
bool ColumnRun(const CPageRecognizer& rec, int x, int y, Span& s)
{
    if (!Inside(rec, x, y))
        return false;
    // ColumnRunAt takes the row in p and writes the run's start back into it, with the exclusive
    // end in e. A non-zero result is treated as no black run here, and s is then left as it was.
    std::int16_t p = std::int16_t(y), e = 0;
    if (rec.m_runPage.ColumnRunAt(x, &p, &e) != 0)
        return false;
    s = {p, e};
    return true;
}

// The black row run through (x, y).
bool RowRun(const CPageRecognizer& rec, int x, int y, Span& s)
{
    if (!Inside(rec, x, y))
        return false;
    std::int16_t p = std::int16_t(x), e = 0;
    if (rec.m_runPage.RowRunAt(&p, &e, y) != 0)
        return false;
    s = {p, e};
    return true;
}

bool Black(const CPageRecognizer& rec, int x, int y)
{
    Span s;
    return ColumnRun(rec, x, y, s);
}

// Black pixels of row y in columns [x0, x1). The column range is cut to the page, and a row
// without run data counts as 0.
int RowCount(const CPageRecognizer& rec, int y, int x0, int x1)
{
    const std::int16_t* p = rec.m_runPage.RowRuns(y);
    return p ? CRleImage::CountBlackInLine(std::max(0, x0), std::min(x1, rec.PageWidth()), p) : 0;
}

int ColumnCount(const CPageRecognizer& rec, int x, int y0, int y1)
{
    const std::int16_t* p = rec.m_runPage.ColumnRuns(x);
    return p ? CRleImage::CountBlackInLine(std::max(0, y0), std::min(y1, rec.PageHeight()), p) : 0;
}

// Builds a 16-bit window from int coordinates and cuts it to the page; false when nothing is left,
// so callers can skip the search near a page edge.
bool Clip(const CPageRecognizer& rec, int x0, int y0, int x1, int y1, ShortRect& out)
{
    ShortRect r;
    // The coordinates are clamped before they go into 16 bits, where a larger value would wrap
    // round to the other sign. The empty test below uses the unclamped values.
    SetRect16(r, std::clamp(x0, -32000, 32000), std::clamp(y0, -32000, 32000), std::clamp(x1, -32000, 32000),
              std::clamp(y1, -32000, 32000));
    if (x1 <= x0 || y1 <= y0)
        return false;
    return ClipRectToPage16(*rec.m_pPageInfo, out, r) != 0 && !IsRectEmpty16(out);
}

// Picks the column in first..last, both included, whose black run through row reaches farthest
// down or up; -1 when there is none. Runs of limit rows or more are passed over, so a long
// vertical stroke crossing the row cannot win. The mode settles ties: negative keeps the leftmost
// column, positive the rightmost, 0 the one nearest the middle.
int Deepest(const CPageRecognizer& rec, int first, int last, int row, int mode, int limit, bool below)
{
    if (last < first)
        return -1;
    int best = -1, bestReach = 0;
    auto consider = [&](int x, bool strictlyLarger) {
        Span s;
        if (!ColumnRun(rec, x, row, s) || s.b - s.a >= limit)
            return;
        // Rows of the run beyond row itself: for a run [20, 26) and row 22 this is 3 downwards and
        // 2 upwards. The first candidate is accepted even with reach 0, so a result does not prove
        // that there is ink in the next row.
        const int reach = below ? s.b - 1 - row : row - s.a;
        if (best < 0 || reach > bestReach || (!strictlyLarger && reach == bestReach)) {
            best = x;
            bestReach = reach;
        }
    };
    if (mode < 0) {
        for (int x = first; x <= last; ++x)
            consider(x, true);
    } else if (mode > 0) {
        for (int x = first; x <= last; ++x)
            consider(x, false);
    } else {
        // Columns are tried from the middle outwards, left before right: 10..14 gives 12, 11, 13,
        // 10, 14. As only a larger reach replaces the best, the column nearest the middle wins a
        // tie.
        const int mid = (first + last) / 2;
        for (int d = 0; mid - d >= first || mid + d <= last; ++d) {
            if (mid - d >= first)
                consider(mid - d, true);
            if (d > 0 && mid + d <= last)
                consider(mid + d, true);
        }
    }
    return best;
}

// The arms of an arc or wedge traced from its vertex.
struct ArmShape
{
    int vertexRow = 0;
    int vertexCentre = 0;
    // Number of rows compared on both arms: the shorter arm's length rounded down to an even
    // number.
    int k = 0;
    // Left edge of the left arm's last row; with last, the exclusive right edge of the right arm's
    // last row, it gives the width of the shape.
    int item = 0;
    int last = 0;
    // How many of the first k rows have different runs on the two arms. Where both arms give the
    // same run the shape is solid, so a low count means a filled shape.
    int differ = 0;
    // Mean run widths of the left and right arm from the row where they first part; -1 when they
    // never do.
    int thick1 = -1;
    int thick2 = -1;
    int dir = 1; // rows away from the vertex
    // Entry i of either arm is the row run at vertexRow + dir * i, so an index is also the
    // distance from the vertex.
    std::vector<Span> left;
    std::vector<Span> right;
};

// One arm from the vertex; false when it runs longer than the rectangle.
bool TraceArm(const CPageRecognizer& rec, int row, int column, int dir, bool leftArm, int n, int W, int maxRows,
              std::vector<Span>& arm)
{
    arm.clear();
    int x = column, y = row;
    while (true) {
        Span s;
        if (!RowRun(rec, x, y, s))
            break;
        // A run wider than 2 * n is a line crossing the arm, such as a staff line. The previous
        // row's run stands in for it, so the trace passes through the line instead of spreading
        // along it.
        if (s.b - s.a > 2 * n && !arm.empty())
            s = arm.back();
        arm.push_back(s);
        if (int(arm.size()) > maxRows)
            return false;
        // The next row is entered from the outer third of the run, which keeps the two arms apart.
        // For a run [30, 42) the left arm tries columns 30 to 34 and the right arm 38 to 41.
        const int third = (s.b - s.a) / 3;
        const int c0 = leftArm ? s.a : s.a + 2 * (s.b - s.a) / 3;
        const int c1 = leftArm ? s.a + third : s.b - 1;
        int best = c0, bestReach = -1;
        for (int c = c0; c <= c1; ++c) {
            Span v;
            int reach = 0;
            if (ColumnRun(rec, c, y, v)) {
                // The reach counts the current row, so a black column scores at least 1. A column
                // run of W or more belongs to a long vertical stroke and scores 0, which leaves it
                // as a last resort.
                reach = dir > 0 ? v.b - y : y - v.a + 1;
                if (v.b - v.a >= W)
                    reach = 0;
            }
            // Ties go outwards: the left arm keeps the first and so leftmost column, the right arm
            // takes the last and so rightmost one.
            if (leftArm ? reach > bestReach : reach >= bestReach) {
                best = c;
                bestReach = reach;
            }
        }
        x = best;
        y += dir;
    }
    return true;
}

// Steps common to arcs and wedges, from the black run [r0, r1) of the
// centre column; false when a test fails.
bool TraceArms(const CPageRecognizer& rec, const ShortRect& rect, int n, bool vertexAtBottom, bool wedge, const Span& run,
               ArmShape& shape)
{
    const int W = 3 * n;
    const int c = (rect.left + rect.right) / 2;
    // Row step from the vertex into the shape. Its negative is the way outwards, towards the tip.
    const int inward = vertexAtBottom ? -1 : 1;
    int y = vertexAtBottom ? run.b - 1 : run.a;
    Span s;
    // Start at the run's outer end and move inwards past rows whose black run is W or wider, since
    // a staff line touching the tip would otherwise be taken for the vertex.
    while (y >= run.a && y < run.b && (!RowRun(rec, c, y, s) || s.b - s.a >= W))
        y += inward;
    if (y < run.a || y >= run.b)
        return false;
    // Follow the vertex outwards.
    int guard = rec.PageHeight();
    int col = c;
    while (guard-- > 0) {
        Span r;
        if (!RowRun(rec, col, y, r))
            return false;
        // Among the columns of the present row run, take the one that goes farthest outwards and
        // move one row along it. The walk ends when that row is white or too wide, which leaves y
        // on the outermost row of the tip.
        const int d = vertexAtBottom ? DeepestColumnBelow(rec, r.a, r.b - 1, y, 0, W)
                                     : DeepestColumnAbove(rec, r.a, r.b - 1, y, 0, W);
        if (d < 0)
            break;
        Span next;
        const int ny = y - inward;
        if (!RowRun(rec, d, ny, next) || next.b - next.a > W)
            break;
        col = d;
        y = ny;
    }
    Span v;
    if (!RowRun(rec, col, y, v))
        return false;
    const int vWidth = v.b - v.a;
    // The tip of a wedge has to be sharper than the crown of an arc: at most n / 2 columns against
    // n.
    if (vWidth > (wedge ? n / 2 : n))
        return false;
    const int vc = (v.a + v.b) / 2;
    if (vc < rect.left || vc > rect.right)
        return false;
    shape.vertexRow = y;
    shape.vertexCentre = vc;
    shape.dir = inward;
    const int height = rect.bottom - rect.top;
    if (!TraceArm(rec, y, vc, inward, true, n, W, height, shape.left) ||
        !TraceArm(rec, y, vc, inward, false, n, W, height, shape.right))
        return false;
    const int la = int(shape.left.size()), lb = int(shape.right.size());
    // The longer arm may be at most one and a half times the shorter. Lengths 12 and 8 pass (24
    // against 24), 12 and 7 fail (21 against 24).
    if (la == 0 || lb == 0 || 3 * la < 2 * lb || 3 * lb < 2 * la)
        return false;
    const int k = std::min(la, lb) & ~1;
    shape.k = k;
    shape.item = shape.left.back().a;
    shape.last = shape.right.back().b;
    if (!(shape.item < vc && vc < shape.last))
        return false;
    // The row halfway along the arms must lie in the window. The shape itself may stick out of it
    // at either end.
    const int half = y + inward * (k / 2);
    if (half < rect.top || half >= rect.bottom)
        return false;
    // Symmetry: in more than half of the k rows the distances from the middle to the two outer
    // edges must be within a factor of two. This also rejects k = 0, when each arm has a single
    // row, so the code below can count on k of at least 2.
    const int mid = (shape.item + shape.last) / 2;
    int even = 0;
    for (int i = 0; i < k; ++i) {
        const int dl = mid - shape.left[i].a, dr = shape.right[i].b - mid;
        if (dl <= 2 * dr && dr <= 2 * dl)
            ++even;
    }
    if (even <= k / 2)
        return false;
    int sl = 0, sr = 0;
    // Score for arms that spread: 8 per column moved outwards, 1 for a row without movement, minus
    // 10 per column moved back. With k = 8 the limit is 16: one outward step and six still rows
    // give 14 and fail, two outward steps and five still rows give 21 and pass.
    for (int i = 1; i < k; ++i) {
        const int ml = shape.left[i - 1].a - shape.left[i].a;
        const int mr = shape.right[i].b - shape.right[i - 1].b;
        sl += ml > 0 ? 8 * ml : (ml == 0 ? 1 : 10 * ml);
        sr += mr > 0 ? 8 * mr : (mr == 0 ? 1 : 10 * mr);
    }
    if (sl < 2 * k || sr < 2 * k)
        return false;
    shape.differ = 0;
    for (int i = 0; i < k; ++i)
        if (shape.left[i] != shape.right[i])
            ++shape.differ;
    int firstDiff = -1;
    for (int i = 0; i < std::min(la, lb); ++i)
        if (shape.left[i] != shape.right[i]) {
            firstDiff = i;
            break;
        }
    shape.thick1 = shape.thick2 = -1;
    // Rows before the arms part hold the joined tip, which would make both strokes look thicker
    // than they are. The mean therefore starts at firstDiff and runs to the end of each arm, also
    // past row k.
    if (firstDiff >= 0) {
        auto mean = [&](const std::vector<Span>& arm) {
            int sum = 0, count = 0;
            for (int i = firstDiff; i < int(arm.size()); ++i) {
                sum += arm[i].b - arm[i].a;
                ++count;
            }
            // The result is rounded down: widths 3 and 4 give (2 * 7 + 1) / 4 = 3.
            return count ? (2 * sum + 1) / (2 * count) : -1;
        };
        shape.thick1 = mean(shape.left);
        shape.thick2 = mean(shape.right);
    }
    return true;
}

// Box of the shape from the vertex row to k rows along the arms, both included, whichever way the
// arms run. A vertex at row 100 with dir -1 and k 8 gives top 92 and exclusive bottom 101.
void ArmRect(const ArmShape& s, ShortRect& out)
{
    const int y2 = s.vertexRow + s.dir * s.k;
    SetRect16(out, s.item, std::min(s.vertexRow, y2), s.last, std::max(s.vertexRow, y2) + 1);
}

// Whether the straight line from the vertex to the arm's far end lies in
// at least two thirds of the arm's first k rows.
bool Straight(const ArmShape& s, const std::vector<Span>& arm)
{
    const int k = s.k;
    if (k <= 0)
        return false;
    const Span& end = arm[k - 1];
    const int fx = (end.a + end.b) / 2;
    int in = 0;
    for (int i = 0; i < k; ++i) {
        // Column of the ideal line at row i. From vertex column 50 to end centre 59 with k = 4 the
        // rows expect 50, 53, 56 and 59. The test for k > 1 avoids a division by zero.
        const int x = k > 1 ? s.vertexCentre + (fx - s.vertexCentre) * i / (k - 1) : s.vertexCentre;
        if (x >= arm[i].a && x < arm[i].b)
            ++in;
    }
    return 3 * in >= 2 * k;
}

// The dot of an arc that sits low in its opening: the arms cross every row
// of the arc's rectangle, so its row profile has no band of the dot alone.
// The first black run on the vertex column past the crown, between the two
// arms' inner edges at its row nearest the crown, is searched instead.
bool FindDotUnderCrown(const CPageRecognizer& rec, const ShortRect& arc, const ArmShape& s, std::int16_t* pBuffer4,
                       std::int16_t* pBuffer5, ShortRect& dot)
{
    const int x = s.vertexCentre;
    Span crown;
    if (!ColumnRun(rec, x, s.vertexRow, crown))
        return false;
    // Past the crown, then over the white to the next black run.
    int y = s.dir > 0 ? crown.b : crown.a - 1;
    while (Inside(rec, x, y) && !Black(rec, x, y) && y >= arc.top && y < arc.bottom)
        y += s.dir;
    Span run;
    if (y < arc.top || y >= arc.bottom || !ColumnRun(rec, x, y, run))
        return false;
    // The dot's row nearest the crown, turned into a distance from the vertex, indexes both arms
    // directly. An arm that ends before that row gives no inner edge, so the search fails there.
    const int nearRow = s.dir > 0 ? run.a : run.b - 1;
    const std::size_t i = std::size_t(std::abs(nearRow - s.vertexRow));
    if (i >= s.left.size() || i >= s.right.size())
        return false;
    // The hollow lies between the right edge of the left arm and the left edge of the right arm.
    // It must be two columns wide and contain the vertex column; where the arms are still joined
    // it is empty or negative and is refused.
    const int x0 = s.left[i].b, x1 = s.right[i].a;
    if (x1 - x0 < 2 || x < x0 || x >= x1)
        return false;
    ShortRect hollow;
    SetRect16(hollow, x0, run.a, x1, run.b);
    // The blob search sees just the rows of this one run and the columns of the hollow, so the
    // arms themselves cannot be taken for the dot.
    return RoundBlobFind(rec, hollow, pBuffer4, pBuffer5, 2, s.last - s.item, 0, dot) != 0;
}

// Calls test on the black runs of the window's centre column from top to bottom and returns 1 at
// the first one accepted, else 0. A run is passed whole, so it may begin above the window or end
// below it.
template <typename Test>
int EachCentreRun(const CPageRecognizer& rec, const ShortRect& rect, Test test)
{
    const int c = (rect.left + rect.right) / 2;
    int y = rect.top;
    while (y < rect.bottom) {
        Span run;
        if (!ColumnRun(rec, c, y, run)) {
            std::int16_t p = std::int16_t(y), e = 0;
            if (!Inside(rec, c, y))
                return 0;
            // On a white pixel the same call is used for its end value, which is taken as the next
            // row to look at. An end that does not move forward stops the walk, as the loop would
            // otherwise never finish.
            rec.m_runPage.ColumnRunAt(c, &p, &e);
            if (e <= y)
                return 0;
            y = e;
            continue;
        }
        if (test(run))
            return 1;
        y = std::max(run.b, y + 1);
    }
    return 0;
}

} // namespace

int DeepestColumnBelow(const CPageRecognizer& rec, int first, int last, int row, int mode, int limit)
{
    return Deepest(rec, first, last, row, mode, limit, true);
}

int DeepestColumnAbove(const CPageRecognizer& rec, int first, int last, int row, int mode, int limit)
{
    return Deepest(rec, first, last, row, mode, limit, false);
}

// Finds an arc with a dot in its opening, crown at the bottom when openingUp is set. The window's
// centre runs are tried in turn by TraceArms; out and the thicknesses are written only on success,
// and the thickness pointers may be null.
int FindArcWithDot(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t* pBuffer4,
                   std::int16_t* pBuffer5, bool openingUp, ShortRect& out, int* pThick1, int* pThick2)
{
    if (n <= 0 || IsRectEmpty16(rect))
        return 0;
    return EachCentreRun(rec, rect, [&](const Span& run) {
        ArmShape s;
        if (!TraceArms(rec, rect, n, openingUp, false, run, s))
            return false;
        const int w = s.last - s.item;
        // The arms must differ in at least three fifths of the rows, 6 of 10 for example, so a
        // solid blob is not taken for an arc. The width must lie between n and 4 * n.
        if (s.k < T / 2 || w < n || w > 4 * n || 5 * s.differ < 3 * s.k)
            return false;
        if (s.thick1 <= 0 || s.thick2 <= 0 || s.thick1 > 2 * s.thick2 || s.thick2 > 2 * s.thick1)
            return false;
        ShortRect arc;
        ArmRect(s, arc);
        ShortRect dot;
        // The dot is first looked for in the whole box of the arc. When the arms cross all the
        // dot's rows that search can miss it, and the hollow on the vertex column is tried
        // instead.
        if (!RoundBlobFind(rec, arc, pBuffer4, pBuffer5, 2, w, 0, dot) &&
            !FindDotUnderCrown(rec, arc, s, pBuffer4, pBuffer5, dot))
            return false;
        UnionRect16(out, arc, dot);
        if (pThick1)
            *pThick1 = s.thick1;
        if (pThick2)
            *pThick2 = s.thick2;
        return true;
    });
}

// Finds a wedge of two straight arms that meet in a sharp tip, at the bottom when vertexAtBottom
// is set. It uses the same trace as the arc but demands longer arms and has no dot; the two
// buffers are not used.
int FindWedgeShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t*, std::int16_t*,
                   bool vertexAtBottom, ShortRect& out, int* pThick1, int* pThick2)
{
    if (n <= 0 || IsRectEmpty16(rect))
        return 0;
    return EachCentreRun(rec, rect, [&](const Span& run) {
        ArmShape s;
        if (!TraceArms(rec, rect, n, vertexAtBottom, true, run, s))
            return false;
        const int w = s.last - s.item;
        if (s.k < T || 2 * w < n || w > 3 * n)
            return false;
        if (!Straight(s, s.left) || !Straight(s, s.right))
            return false;
        // A shape that takes more than two thirds of the window's width is refused.
        if (2 * w > 3 * (rect.right - rect.left))
            return false;
        ArmRect(s, out);
        // A solid wedge is still reported with its box, but with both thicknesses -1. Callers that
        // want an open wedge therefore have to test the thickness as well as the result.
        const bool filled = 5 * s.differ < 3 * s.k;
        if (pThick1)
            *pThick1 = filled ? -1 : s.thick1;
        if (pThick2)
            *pThick2 = filled ? -1 : s.thick2;
        return true;
    });
}

// Finds a thick horizontal bar with a leg hanging from each end. Bands of rows at least half black
// are tried from the bottom of the window upwards; each is widened to the bar's true ends, then
// checked for two legs and for nothing as long between them.
int CPageRecognizer::FindBracketShape(const ShortRect& rect, int n, std::int16_t*, std::int16_t*, ShortRect& out) const
{
    const CPageRecognizer& rec = *this;
    ShortRect r;
    if (!ClipRectToPage16(*m_pPageInfo, r, rect) || IsRectEmpty16(r))
        return 0;
    const int w = r.right - r.left;
    int i = r.bottom - 1;
    while (i >= r.top) {
        if (2 * RowCount(rec, i, r.left, r.right) < w) {
            --i;
            continue;
        }
        int j = i;
        while (j - 1 >= r.top && 2 * RowCount(rec, j - 1, r.left, r.right) >= w)
            --j;
        const int h = i - j + 1;
        // The bar may go a third of the window's width beyond it on either side, within the page.
        const int wl = std::max(0, r.left - w / 3), wr = std::min(PageWidth(), r.right + w / 3);
        const int middle = (r.left + r.right) / 2;
        // A column belongs to the bar when at least half of the band's rows are black in it. The
        // ends are found by walking outwards from the middle, so a gap there ends the test of this
        // band.
        auto full = [&](int x) { return 2 * ColumnCount(rec, x, j, i + 1) >= h; };
        bool ok = full(middle);
        int bl = middle, br = middle;
        if (ok) {
            while (bl - 1 >= wl && full(bl - 1))
                --bl;
            while (br + 1 < wr && full(br + 1))
                ++br;
            ok = bl > wl && br - bl + 1 >= n;
        }
        if (ok) {
            // Legs are looked for only in the outer quarters of the bar, on the row through its
            // middle.
            const int q = (br - bl + 1) / 4, mid = (j + i) / 2;
            auto leg = [&](int x, int& end) {
                Span s;
                // A leg must go down more than two bar heights from the bar's top. With top row 40
                // and height 4 its last black row has to be 49 or lower on the page.
                if (!ColumnRun(rec, x, mid, s) || s.b - 1 <= j + 2 * h)
                    return false;
                end = s.b;
                return true;
            };
            int lx = -1, rx = -1, lend = 0, rend = 0;
            // Both searches go from the inner side of the quarter to the outer end, so lx and rx
            // are the innermost leg columns found and the check between them does not meet the
            // legs' own ink.
            for (int x = bl + q; x >= bl && lx < 0; --x)
                if (leg(x, lend))
                    lx = x;
            for (int x = br - q; x <= br && rx < 0; ++x)
                if (leg(x, rend))
                    rx = x;
            if (lx >= 0 && rx > lx) {
                bool clean = true;
                for (int x = lx + 1; x < rx && clean; ++x) {
                    Span s;
                    // A column between the legs that hangs as low as a leg, or that rises more
                    // than a bar height above the bar, means another sign, such as a stem or a
                    // letter.
                    if (ColumnRun(rec, x, mid, s) && (s.b - 1 > j + 2 * h || s.a < j - h))
                        clean = false;
                }
                if (clean) {
                    SetRect16(out, bl, j, br + 1, std::max(lend, rend));
                    return 1;
                }
            }
        }
        i = j - 1;
    }
    return 0;
}

namespace {

// A staff line turned by a fraction of a degree steps from row to row, and
// none of its rows is black across the window: a few neighbouring rows, none
// black across it alone, that are black across it together are the line
// too. rows holds the window's row counts, 0 for the staff lines found.
void DropSteppedLineRows(const CPageRecognizer& rec, const ShortRect& r, int T, std::vector<int>& rows)
{
    const int w = r.right - r.left, count = int(rows.size());
    // Largest number of neighbouring rows that may form one stepped line: 6 for T = 20, and never
    // below 2.
    const int most = std::max(2, T / 5 + 2);
    std::vector<char> line(static_cast<std::size_t>(count), 0);
    std::vector<char> mask(static_cast<std::size_t>(w));
    for (int i = 0; i + 1 < count; ++i) {
        int sum = 0;
        for (int k = 1; k <= most && i + k <= count && rows[i + k - 1] > 0; ++k) {
            sum += rows[i + k - 1];
            // The rows' counts added up are an upper bound for the columns they cover together, so
            // a sum below w - 2 rules the group out before the costlier mask is built.
            if (k < 2 || sum < w - 2)
                continue;
            std::fill(mask.begin(), mask.end(), char(0));
            for (int y = r.top + i; y < r.top + i + k; ++y)
                rec.m_runPage.ForEachRowRun(y, [&](int start, int end) {
                    for (int x = std::max<int>(start, r.left); x < std::min<int>(end, r.right); ++x)
                        mask[std::size_t(x - r.left)] = 1;
                });
            if (std::count(mask.begin(), mask.end(), char(1)) >= w - 2) {
                std::fill(line.begin() + i, line.begin() + i + k, char(1));
                break;
            }
        }
    }
    // Rows are cleared only after all groups have been tested. Clearing them at once would break
    // up groups that start one row later and share rows with the first.
    for (int i = 0; i < count; ++i)
        if (line[std::size_t(i)])
            rows[std::size_t(i)] = 0;
}

} // namespace

// Finds a short horizontal dash in the window on one side of a note. Staff lines are taken out of
// the row counts, the band of inked rows nearest the note is picked, its ends are found from
// column counts, and a series of tests then refuses anything that is part of a longer stroke.
int FindDashShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t*, std::int16_t*,
                  ShortRect& out, bool below)
{
    ShortRect r;
    if (n <= 0 || !Clip(rec, rect.left - n / 2, rect.top, rect.right + n / 2, rect.bottom, r))
        return 0;
    const int w = r.right - r.left;
    std::vector<int> rows(r.bottom - r.top);
    for (int y = r.top; y < r.bottom; ++y) {
        const int c = RowCount(rec, y, r.left, r.right);
        // A row black but for at most two pixels across the widened window is a staff line and
        // counts as empty, so it neither forms a band nor joins onto one.
        rows[y - r.top] = c >= w - 2 ? 0 : c;
    }
    const int count = int(rows.size());
    DropSteppedLineRows(rec, r, T, rows);
    int first = -1, end = -1;
    for (int k = 0; k < count; ++k) {
        // The scan starts at the note's side: downwards in a window below the note, upwards in one
        // above it. Only the first band met is judged; when it fails, no farther band is tried.
        const int idx = below ? k : count - 1 - k;
        if (rows[idx] > n / 2) {
            int e = idx;
            while (e + (below ? 1 : -1) >= 0 && e + (below ? 1 : -1) < count && rows[e + (below ? 1 : -1)] > n / 2)
                e += below ? 1 : -1;
            first = std::min(idx, e) + r.top;
            end = std::max(idx, e) + r.top + 1;
            break;
        }
    }
    if (first < 0)
        return 0;
    const int h = end - first;
    // The band must be at least 2 rows and at most two thirds of T high: 13 rows for T = 20.
    if (h < 2 || 3 * h > 2 * T)
        return 0;
    std::vector<int> cols(w);
    int mx = 0, mn = 1 << 30;
    for (int x = r.left; x < r.right; ++x) {
        cols[x - r.left] = ColumnCount(rec, x, first, end);
        mx = std::max(mx, cols[x - r.left]);
        mn = std::min(mn, cols[x - r.left]);
    }
    // The fullest column nearest the window's middle is the starting point for finding the ends,
    // so of several equal pieces of ink the central one is measured.
    int peak = -1;
    for (int d = 0; d < w && peak < 0; ++d)
        for (int x : {w / 2 - d, w / 2 + d})
            if (x >= 0 && x < w && cols[x] == mx && peak < 0)
                peak = x;
    // The cut lies a quarter of the way from the lowest to the highest column count. With counts
    // from 0 to 8 it is 2, and the dash goes on while columns hold 3 or more.
    const int cut = (mx + 3 * mn) / 4;
    int dl = peak, dr = peak;
    while (dl - 1 >= 0 && cols[dl - 1] > cut)
        --dl;
    while (dr + 1 < w && cols[dr + 1] > cut)
        ++dr;
    const int x0 = r.left + dl, x1 = r.left + dr + 1;
    const int dw = x1 - x0;
    if (dw < n - n / 4 || dw > 2 * n)
        return 0;
    const int centre = (x0 + x1) / 2;
    if (centre < rect.left || centre >= rect.right)
        return 0;
    // The dash may overhang the window by tol columns on each side, 5 for n = 12, while its centre
    // must be inside.
    const int tol = n / 3 + 1;
    const int overL = std::max(0, rect.left - x0), overR = std::max(0, x1 - rect.right);
    if (overL > tol || overR > tol || overL + overR > 2 * (n / 3) + 2)
        return 0;
    // On each row of the band the ink through the centre must end close to the dash's ends. A run
    // that goes on is a beam, a slur or a line.
    for (int y = first; y < end; ++y) {
        Span s;
        if (ColumnRun(rec, centre, y, s) && RowRun(rec, centre, y, s) &&
            (s.b - s.a > 2 * n || s.a < x0 - tol || s.b > x1 + tol))
            return 0;
    }
    const int mid = (first + end) / 2;
    int sum = 0;
    for (int x = x0; x < x1; ++x) {
        Span s;
        // The same test across the dash: a column that is tall, or that leaves the band by more
        // than tol, belongs to a stem or to another sign touching it.
        if (ColumnRun(rec, x, mid, s) && (3 * (s.b - s.a) >= 2 * T || s.a < first - tol || s.b > end + tol))
            return 0;
        sum += cols[x - r.left];
    }
    for (int x : {x0, x1 - 1})
        for (int y : {first, end - 1}) {
            Span s;
            if (RowRun(rec, x, y, s) && (s.a < x0 - tol || s.b > x1 + tol))
                return 0;
            if (ColumnRun(rec, x, y, s) && (s.a < first - tol || s.b > end + tol))
                return 0;
        }
    // Ink must fill more than two thirds of the box. A dash 4 rows by 18 columns has 72 pixels and
    // needs 49 of them black.
    if (2 * h * dw >= 3 * sum)
        return 0;
    // A dash stands apart from its note: ink of it that goes on into the
    // note's box is the head's rim, which the box can miss by a row.
    for (int x = x0; x < x1; ++x) {
        Span s;
        if (ColumnRun(rec, x, below ? first : end - 1, s) && (below ? s.a < rect.top : s.b > rect.bottom))
            return 0;
    }
    SetRect16(out, x0, first, x1, end);
    return 1;
}

namespace {

// One stroke of an accent traced leftwards from the vertex column.
void TraceAccentStroke(const CPageRecognizer& rec, int vx, const Span& start, bool upper, int w, int hRect,
                       std::vector<Span>& stroke)
{
    stroke.clear();
    Span cur = start;
    // Entry i of stroke is the column run at vx - 1 - i. The limit of 2 * w columns also serves
    // the caller, which takes two strokes that both reach it for something longer than an accent.
    for (int x = vx; x > vx - 2 * w; --x) {
        const int mid = (cur.a + cur.b) / 2;
        // Each stroke follows its own half of the current run, so the two part as soon as the
        // opening begins.
        const int r0 = upper ? cur.a : mid, r1 = upper ? mid : cur.b - 1;
        int bestRow = -1, bestLeft = 1 << 30;
        for (int y = r0; y <= r1; ++y) {
            Span rr;
            // The row whose black run goes farthest left leads to the next column. Runs of 2 *
            // hRect or more are staff lines and would pull the trace off the stroke.
            if (RowRun(rec, x, y, rr) && rr.b - rr.a < 2 * hRect && rr.a < bestLeft) {
                bestLeft = rr.a;
                bestRow = y;
            }
        }
        Span next;
        // A column run of half the window's height or more is a stem or the like, and the stroke
        // ends before it.
        if (bestRow < 0 || !ColumnRun(rec, x - 1, bestRow, next) || 2 * (next.b - next.a) >= hRect)
            return;
        stroke.push_back(next);
        cur = next;
    }
}

} // namespace

// Finds an accent that opens to the left: from a run on the centre column it walks right to the
// vertex, traces the upper and lower strokes back to the left, and tests that they spread evenly
// and are straight. The buffers are not used.
int FindAccentShape(const CPageRecognizer& rec, const ShortRect& rect, int T, int n, std::int16_t*, std::int16_t*,
                    ShortRect& out)
{
    if (n <= 0 || IsRectEmpty16(rect))
        return 0;
    const int w = rect.right - rect.left, hRect = rect.bottom - rect.top;
    ShortRect walk = rect;
    // The centre column is walked up to T rows past the window, as far as the page goes. The size
    // limits still use the window's own height.
    walk.bottom = std::int16_t(std::min(rec.PageHeight(), rect.bottom + T));
    return EachCentreRun(rec, walk, [&](const Span& run) {
        const int c = (rect.left + rect.right) / 2;
        Span head;
        if (!RowRun(rec, c, run.a, head) || head.b - head.a > 2 * w)
            return false;
        int x = c, y = (run.a + run.b) / 2;
        Span col = run;
        // Walk to the vertex: step right while the pixel there is black, each time moving to a row
        // that reaches far to the right. When both halves of the column offer one, the row nearer
        // the middle is taken, which keeps the walk between the strokes.
        while (true) {
            Span rr;
            if (!RowRun(rec, x, y, rr) || rr.b - rr.a > 2 * w || !Black(rec, x + 1, y))
                break;
            ++x;
            if (!ColumnRun(rec, x, y, col))
                break;
            const int mid = (col.a + col.b) / 2;
            int upRow = -1, upReach = -1, loRow = -1, loReach = -1;
            for (int yy = col.a; yy < col.b; ++yy) {
                Span q;
                if (!RowRun(rec, x, yy, q))
                    continue;
                if (yy < mid && q.b > upReach) {
                    upReach = q.b;
                    upRow = yy;
                }
                if (yy >= mid && q.b > loReach) {
                    loReach = q.b;
                    loRow = yy;
                }
            }
            if (upRow < 0 && loRow < 0)
                break;
            if (upRow < 0)
                y = loRow;
            else if (loRow < 0)
                y = upRow;
            else
                y = (mid - upRow <= loRow - mid) ? upRow : loRow;
        }
        const int vx = x;
        Span vrun;
        if (!ColumnRun(rec, vx, y, vrun))
            return false;
        std::vector<Span> up, lo;
        TraceAccentStroke(rec, vx, vrun, true, w, hRect, up);
        TraceAccentStroke(rec, vx, vrun, false, w, hRect, lo);
        const int la = int(up.size()), lb = int(lo.size());
        if (la == 0 || lb == 0 || la > 2 * lb || lb > 2 * la)
            return false;
        // Strokes still going where the tracing stops are a hairpin's lines.
        if (la == 2 * w && lb == 2 * w)
            return false;
        // Strokes of equal length must differ in at least two thirds of their columns; otherwise
        // both traces followed one and the same line.
        if (la == lb) {
            int differ = 0;
            for (int i = 0; i < la; ++i)
                if (up[i] != lo[i])
                    ++differ;
            if (3 * differ < 2 * la)
                return false;
        }
        const int k = std::min(la, lb) & ~1;
        if (k < n - n / 4 || k > 3 * n)
            return false;
        // The middle of the accent must lie in the window's columns, and the vertex at most k
        // columns to the right of it.
        if (vx - k / 2 < rect.left || vx - k / 2 >= rect.right || vx > rect.right + k)
            return false;
        // Rows count downwards, so going left the upper stroke's top edge must get smaller from
        // start to middle to end, and the lower stroke's bottom edge must grow.
        if (!(up.front().a > up[la / 2].a && up[la / 2].a > up.back().a))
            return false;
        if (!(lo.front().b < lo[lb / 2].b && lo[lb / 2].b < lo.back().b))
            return false;
        // Spread score as for the arms, with a limit of 3 per column. For k = 10 the upper stroke
        // needs more than 30: one step outwards and eight still columns give 28 and fail, two and
        // seven give 38 and pass.
        int su = 0, sl = 0;
        for (int i = 1; i < k; ++i) {
            const int du = up[i - 1].a - up[i].a;
            su += du > 0 ? 12 * du : (du == 0 ? 2 : 14 * du);
            const int dl = lo[i].b - lo[i - 1].b;
            sl += dl > 0 ? 11 * dl : (dl == 0 ? 2 : 12 * dl);
        }
        if (su <= 3 * k || sl <= 3 * k)
            return false;
        auto straight = [&](const std::vector<Span>& s) {
            const Span& far = s[k - 1];
            const int fy = (far.a + far.b) / 2;
            int in = 0;
            for (int i = 0; i < k; ++i) {
                const int yy = k > 1 ? y + (fy - y) * i / (k - 1) : y;
                if (yy >= s[i].a && yy < s[i].b)
                    ++in;
            }
            return 4 * in >= 3 * k;
        };
        if (!straight(up) || !straight(lo))
            return false;
        int top = 1 << 30, bottom = 0;
        for (int i = 0; i < k; ++i) {
            top = std::min(top, up[i].a);
            bottom = std::max(bottom, lo[i].b);
        }
        // The box covers columns vx - k to vx - 1, the ones the first k entries of the strokes
        // stand for; the vertex column is not part of it.
        SetRect16(out, vx - k, top, vx, bottom);
        return true;
    });
}

namespace {

// Whether a mark found outside the stave stands apart: beside it, past a
// line thickness of its own outline, half a head width stays white in most
// of its rows (a row black across both sides is a line and does not
// count). A letter of a word under the stave has its neighbours closer, or
// is joined to them; a slur passing a mark touches only a few of its rows.
// A mark in a word of the page's text areas (the period after a lyric's
// word) is part of it.
bool StandsApart(const CPageRecognizer& rec, const NoteMarkInput& in, const ShortRect& mark)
{
    // A mark that shares rows with the stave passes without the tests below, which are meant for
    // text above and under it.
    if (mark.bottom > in.top && mark.top < in.bottom + 1)
        return true;
    if (rec.m_textAreas.Covers(CRect(mark.left, mark.top, mark.right, mark.bottom)))
        return false;
    const int u = std::max(2, in.T / 5), g = std::max(2, in.n / 2);
    // The strips checked for neighbours: with T = 20 and n = 20 the left one covers the 10 columns
    // that end 4 columns before the mark.
    const int l0 = mark.left - u - g, l1 = mark.left - u;
    const int r0 = mark.right + u, r1 = mark.right + u + g;
    int rows = 0, leftInk = 0, rightInk = 0;
    for (int y = mark.top; y < mark.bottom; ++y) {
        const int left = RowCount(rec, y, l0, l1), right = RowCount(rec, y, r0, r1);
        ++rows;
        // A line row still counts in rows but adds no ink on either side.
        if (left == l1 - l0 && right == r1 - r0)
            continue;
        leftInk += left > 0;
        rightInk += right > 0;
    }
    // Each side must have ink in fewer than half of the rows: for a mark of 9 rows, 4 pass and 5
    // fail.
    return 2 * leftInk < rows && 2 * rightInk < rows;
}

} // namespace

std::uint32_t SearchFermatas(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    std::uint32_t flags = 0;
    // The upper and lower limits take in both the note box and the stave, so the fermata windows
    // start outside both, even for a note in the middle of the stave.
    const int m = std::min<int>(in.box.top, in.top), M = std::max<int>(in.box.bottom, in.bottom);
    ShortRect r, out;
    int t1 = 0, t2 = 0;
    if (Clip(rec, in.box.left, m - 6 * in.T, in.box.right, m, r) &&
        FindArcWithDot(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, false, out, &t1, &t2) && t1 > 0) {
        flags |= kArtFermataAbove;
        pRects[2] = out;
    }
    if (Clip(rec, in.box.left, M, in.box.right, M + 6 * in.T, r) &&
        FindArcWithDot(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, true, out, &t1, &t2) && t1 > 0) {
        flags |= kArtFermataBelow;
        pRects[3] = out;
    }
    return flags;
}

std::uint32_t SearchBowings(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    std::uint32_t flags = 0;
    const int m = std::min<int>(in.box.top, in.top);
    ShortRect r, out;
    if (Clip(rec, in.box.left, m - 6 * in.T, in.box.right, m, r) &&
        rec.FindBracketShape(r, in.n, in.pBuffer4, in.pBuffer5, out)) {
        flags |= kArtDownBowAbove;
        pRects[1] = out;
    }
    int t1 = 0, t2 = 0;
    // The up-bow window goes down to the note box, so unlike the bracket's it can include rows of
    // the stave. The test of t1 drops solid wedges, for which FindWedgeShape reports -1.
    if (Clip(rec, in.box.left, m - 6 * in.T, in.box.right, in.box.top, r) &&
        FindWedgeShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, true, out, &t1, &t2) && t1 > 0) {
        flags |= kArtUpBowAbove;
        pRects[0] = out;
    }
    return flags;
}

std::uint32_t SearchAccents(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    std::uint32_t flags = 0;
    const int m = std::min<int>(in.box.top, in.top), M = std::max<int>(in.box.bottom, in.bottom);
    ShortRect r, out;
    // The window starts at the note box but reaches 6 * T beyond the farther of box and stave, so
    // a mark set outside the stave is found for a note inside it too.
    if (Clip(rec, in.box.left, m - 6 * in.T, in.box.right, in.box.top, r) &&
        FindAccentShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, out) && StandsApart(rec, in, out)) {
        flags |= kArtAccentAbove;
        pRects[4] = out;
    }
    if (Clip(rec, in.box.left, in.box.bottom, in.box.right, M + 6 * in.T, r) &&
        FindAccentShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, out) && StandsApart(rec, in, out)) {
        flags |= kArtAccentBelow;
        pRects[5] = out;
    }
    return flags;
}

std::uint32_t SearchWedgeAccents(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    std::uint32_t flags = 0;
    const int m = std::min<int>(in.box.top, in.top), M = std::max<int>(in.box.bottom, in.bottom);
    ShortRect r, out;
    int t1 = 0, t2 = 0;
    if (Clip(rec, in.box.left, in.box.bottom, in.box.right, M + 6 * in.T, r) &&
        FindWedgeShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, true, out, &t1, &t2) && t1 > 0 &&
        StandsApart(rec, in, out)) {
        flags |= kArtWedgeBelow;
        pRects[7] = out;
    }
    if (Clip(rec, in.box.left, m - 6 * in.T, in.box.right, in.box.top, r) &&
        FindWedgeShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, false, out, &t1, &t2) && t1 > 0 &&
        StandsApart(rec, in, out)) {
        flags |= kArtWedgeAbove;
        pRects[6] = out;
    }
    return flags;
}

std::uint32_t SearchTenutos(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    std::uint32_t flags = 0;
    ShortRect r, out;
    // The reach is counted from the note box alone, 3 * T, since FindDashShape judges only the
    // first band of ink from the note.
    if (Clip(rec, in.box.left, in.box.bottom, in.box.right, in.box.bottom + 3 * in.T, r) &&
        FindDashShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, out, true)) {
        flags |= kArtTenutoBelow;
        pRects[9] = out;
    }
    if (Clip(rec, in.box.left, in.box.top - 3 * in.T, in.box.right, in.box.top, r) &&
        FindDashShape(rec, r, in.T, in.n, in.pBuffer4, in.pBuffer5, out, false)) {
        flags |= kArtTenutoAbove;
        pRects[8] = out;
    }
    return flags;
}

namespace {

// Whether no ink lies beyond the dot, away from the note, within three
// quarters of a spacing over the dot's columns and a dot's width to each
// side: a fermata's arc caps its dot that close. A row inked three dot
// widths to each side is a staff line.
bool Uncapped(const CPageRecognizer& rec, const ShortRect& dot, bool below, int s)
{
    const int w = dot.right - dot.left;
    // Three quarters of the spacing, rounded to the nearest row: 15 for a spacing of 20, 16 for
    // 21.
    const int reach = (3 * s + 2) / 4;
    const int y0 = below ? dot.bottom : std::max(0, dot.top - reach);
    const int y1 = below ? std::min(rec.PageHeight(), dot.bottom + reach) : dot.top;
    const int l0 = std::max(0, dot.left - 3 * w), l1 = std::min(rec.PageWidth(), dot.right + 3 * w);
    // Any ink near the dot's columns fails the dot, unless the row is black over the whole wider
    // range and so is a staff line.
    for (int y = y0; y < y1; ++y)
        if (RowCount(rec, y, dot.left - w, dot.right + w) > 0 && RowCount(rec, y, l0, l1) < l1 - l0)
            return false;
    return true;
}

// One staccato search below (then above) the note for a dot of the sizes
// within reach d of the note box; cap: the dot must stand uncapped.
std::uint32_t FindStaccato(const CPageRecognizer& rec, const NoteMarkInput& in, int d, int minSize, int maxSize,
                           bool cap, ShortRect* pRects)
{
    // Spacing between two staff lines, taken as a quarter of the stave's height.
    const int s = (in.bottom - in.top) / 4;
    ShortRect r, out;
    if (Clip(rec, in.box.left, in.box.bottom, in.box.right, in.box.bottom + d, r) &&
        RoundBlobFind(rec, r, in.pBuffer4, in.pBuffer5, minSize, maxSize, minSize, out) &&
        StandsApart(rec, in, out) && (!cap || Uncapped(rec, out, true, s))) {
        pRects[11] = out;
        // A dot below ends the search, so one call reports at most one dot.
        return kArtStaccatoBelow;
    }
    if (Clip(rec, in.box.left, in.box.top - d, in.box.right, in.box.top, r) &&
        RoundBlobFind(rec, r, in.pBuffer4, in.pBuffer5, minSize, maxSize, minSize, out) &&
        StandsApart(rec, in, out) && (!cap || Uncapped(rec, out, false, s))) {
        pRects[10] = out;
        return kArtStaccatoAbove;
    }
    return 0;
}

} // namespace

std::uint32_t SearchStaccatos(const CPageRecognizer& rec, const NoteMarkInput& in, ShortRect* pRects)
{
    const int T = in.T;
    // One and a half T, rounded up: 32 for T = 21. The smallest dot is 4 up to T = 35 and an
    // eighth of T above that, and the largest is three quarters of T: 15 for T = 20.
    const int d = T + (T + 1) / 2;
    const int e = T > 35 ? (T + 4) / 8 : 4;
    const int maxSize = T - (T + 2) / 4;
    if (const std::uint32_t found = FindStaccato(rec, in, d, e, maxSize, false, pRects))
        return found;
    // The reach and size above go by the line count T. A font with thin
    // staff lines sets its dot as far off and as large as a heavier font:
    // about a spacing from the note and up to two thirds of a spacing in
    // size (a drop-shaped dot is higher than wide). Found there only, the
    // dot must not be capped like a fermata's.
    const int s = (in.bottom - in.top) / 4;
    // Both limits can only grow. With T = 16 and a spacing of 24 the reach goes from 24 to 30 and
    // the size from 12 to 16.
    const int wideReach = std::max(d, s + (s + 2) / 4);
    const int wideSize = std::max(maxSize, (2 * s + 1) / 3);
    // With neither limit wider, a second search would look at the same windows for the same sizes
    // again.
    if (wideReach == d && wideSize == maxSize)
        return 0;
    return FindStaccato(rec, in, wideReach, e, wideSize, true, pRects);
}

// Runs the searches for one note and returns their flags. pRects needs 12 entries: slots 0 to 9
// for the shapes and 10 and 11 for the staccato dots. A slot without its flag holds nothing to
// rely on, as a mark dropped here leaves its box behind.
std::uint32_t SearchNoteMarks(const CPageRecognizer& rec, const NoteMarkInput& in, bool bBowings, ShortRect* pRects)
{
    std::uint32_t flags = SearchFermatas(rec, in, pRects);
    if (bBowings)
        flags |= SearchBowings(rec, in, pRects);
    flags |= SearchAccents(rec, in, pRects);
    flags |= SearchWedgeAccents(rec, in, pRects);
    flags |= SearchTenutos(rec, in, pRects);
    // A shape found outside the stave in a word of the page's text areas is
    // part of the word (the "=" of a metronome mark over the stave, the
    // letters of a lyric under it), whether its letters were read or not.
    for (int slot = 0; slot < 10; ++slot) {
        // The loop needs bit slot of flags to belong to pRects[slot]. The box is read before the
        // flag is tested, so the array must be readable in slots that were not filled as well.
        const ShortRect& mark = pRects[slot];
        const bool bOutside = mark.bottom <= in.top || mark.top >= in.bottom + 1;
        if ((flags & (1u << slot)) && bOutside &&
            rec.m_textAreas.Covers(CRect(mark.left, mark.top, mark.right, mark.bottom)))
            flags &= ~(1u << slot);
    }
    // A fermata's own dot would pass as a staccato dot, so dots are looked for only without a
    // fermata. The order matters: a fermata just dropped as part of a word no longer blocks this
    // search. Staccato dots come after the loop because StandsApart has already checked them
    // against the text areas.
    if (!(flags & (kArtFermataAbove | kArtFermataBelow)))
        flags |= SearchStaccatos(rec, in, pRects);
    return flags;
}

} // namespace bv
