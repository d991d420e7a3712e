// Hairpins from the seeds of the line-symbol band scan.
#include "Recognition/Recognizers/Lines/Hairpins.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageStructure/RleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace hairpins {

// One horizontal run of equal colour. The default value, white with start and end 0, doubles as
// the answer for a point off the page.
struct Span
{
    int start = 0;
    int end = 0; // exclusive
    bool black = false;
};

// Gives the whole run, black or white, that holds (x, y), not just the part from x on. RowRunAt
// returns 0 for black. For a white answer, start and end are the bounds of the gap, which the line
// tracker uses to find the ink beside it.
Span RowSpanAt(const CLocLineSymbols& loc, int x, int y)
{
    Span s;
    if (!loc.m_pPage || x < 0 || y < 0 || x >= loc.PageWidth() || y >= loc.PageHeight())
        return s;
    std::int16_t a = std::int16_t(x), e = 0;
    s.black = loc.m_pPage->RowRunAt(&a, &e, y) == 0;
    s.start = a;
    s.end = e;
    return s;
}

ArcLineSegment Segment(CPoint a, CPoint b)
{
    ArcLineSegment s;
    s.first = a;
    s.second = b;
    s.length = std::hypot(double(a.x - b.x), double(a.y - b.y));
    return s;
}

// The interior walk from the open end towards the point: the middle row
// between the lines must be open (white, enclosed by the lines) often
// enough, and the lines must meet near the point.
bool InteriorOpen(const CLocLineSymbols& loc, const CRect& rect, const ArcLineSegment& upper,
                  const ArcLineSegment& lower, bool bPointLeft)
{
    const int W = loc.W(), C = loc.C();
    const int width = rect.Width();
    if (width <= 0)
        return false;
    // The walk starts at the open end, where the lines are farthest apart, and both loops below
    // move by dir towards the point's column.
    const int from = bPointLeft ? rect.right - 1 : rect.left;
    const int to = bPointLeft ? rect.left : rect.right - 1;
    const int dir = bPointLeft ? -1 : 1;
    const bool wide = width > 3 * W;
    // black and white count the current stretch of unsuitable columns and bad the finished ones.
    // An enclosed white column adds to none of them and does not reset white, so unenclosed
    // columns keep adding up until a black column comes.
    int black = 0, white = 0, bad = 0, walked = 0;
    bool enclosedSeen = false;
    int stop = to;
    for (int x = from;; x += dir) {
        const int yu = upper.YAt(x), yl = lower.YAt(x);
        const int mid = (yu + yl) / 2;
        const bool stopHere =
            enclosedSeen && wide && (bPointLeft ? yl - yu <= 2.0 / 3.0 * C : yu - yl <= 2.0 / 3.0 * C);
        const bool isBlack = loc.IsBlack(x, mid);
        if (stopHere && isBlack) {
            stop = x;
            break;
        }
        ++walked;
        if (isBlack) {
            ++black;
            bad += white;
            white = 0;
            if (black > W)
                return false;
        } else {
            bad += black;
            black = 0;
            std::int16_t gTop = std::int16_t(mid), gEnd = 0;
            loc.m_pPage->ColumnRunAt(x, &gTop, &gEnd);
            // The white gap counts as enclosed when it ends at both lines, give or take C / 2.
            // With C 6 and lines at rows 40 and 60, it may start no higher than row 37 and its
            // last white row may be no lower than 63.
            if (gTop >= yu - C / 2 && gEnd - 1 <= yl + C / 2) {
                enclosedSeen = true;
            } else if (++white > W) {
                return false;
            }
        }
        if (stopHere || x == to) {
            stop = x;
            break;
        }
    }
    if (walked == 0)
        return false;
    // The stretches still open when the walk ended are added here. Of 100 walked columns, 45 may
    // be unsuitable with the point on the left, but only 25 with it on the right.
    if (double(bad + black + white) / walked > (bPointLeft ? 0.45 : 0.25))
        return false;
    // From the stop column the two straight segments are followed until they cross. The columns
    // left from there to the point may be at most 0.25 of the width (point left) or 0.35 (point
    // right); otherwise the lines do not converge on the point.
    int x = stop;
    while (x != to && upper.YAt(x) < lower.YAt(x))
        x += dir;
    return double(std::abs(to - x)) / width <= (bPointLeft ? 0.25 : 0.35);
}

// Only an exact match counts: a rectangle that differs by one column or row is another hairpin.
bool SameHairpinKnown(const CLocLineSymbols& loc, const CArcheInfo& hairpin)
{
    for (int i = 0; i < loc.m_arcs.GetSize(); ++i) {
        const CArcheInfo& a = *loc.m_arcs[i];
        if (a.m_nCode == hairpin.m_nCode && a.m_nStave == hairpin.m_nStave && a.m_rect == hairpin.m_rect)
            return true;
    }
    return false;
}

// Both sides: bPointLeft traces the seed's left end down to the point on
// the left, else its right end down to the point on the right.
bool FindHairpin(CLocLineSymbols& loc, const CRect& seed, bool bPointLeft)
{
    if (!loc.m_pPage || seed.Width() <= 0)
        return false;
    const int W = loc.W(), C = loc.C(), T = loc.T();
    // A seed strictly between the stave's outer lines is refused before any tracing.
    const int row = seed.top, centre = (seed.left + seed.right) / 2;
    if (row > loc.TopY(centre) && row < loc.BottomY(centre))
        return false;
    // The line the seed lies on, tracked to the point.
    const int side = bPointLeft ? -1 : 1;
    // The seed is the top row of the upper line, so the line descends from the seed's end nearer
    // the point, while the opposite end marks the open side.
    const CPoint seedPoint(bPointLeft ? seed.left : seed.right - 1, row);
    const CPoint seedOpen(bPointLeft ? seed.right - 1 : seed.left, row);
    CPoint point;
    if (!TrackHairpinLine(loc, seedPoint, side, point))
        return false;
    const ArcLineSegment first = Segment(point, seedOpen);
    // This rectangle is provisional: it spans only the first line and serves the early size test.
    // Its open side, top and bottom are set again once the second line is known.
    CRect rect(std::min(point.x, seedOpen.x), row, std::max(point.x, seedOpen.x) + 1, point.y + 1);
    if (rect.Height() <= 0 || rect.Width() < 2 * W)
        return false;

    // The second line from the point, running the other way down.
    CPoint secondStart, secondEnd;
    bool found = false;
    int top = 0, bottom = 0;
    // The lines may merge into one thick run at the point, so each row of that run within 0.8 C of
    // the point is tried as a start. The row whose track gets farthest from the point wins, and a
    // tie keeps the upper row.
    if (loc.ColumnRunAt(point.x, point.y, top, bottom)) {
        for (int y = top; y <= bottom; ++y) {
            if (std::abs(y - point.y) > 0.8 * C)
                continue;
            CPoint end;
            if (!TrackHairpinLine(loc, CPoint(point.x, y), -side, end))
                continue;
            if (!found || (bPointLeft ? end.x > secondEnd.x : end.x < secondEnd.x)) {
                found = true;
                secondStart = CPoint(point.x, y);
                secondEnd = end;
            }
        }
        if (!found) {
            // No start in the run led anywhere. The lines may have a small break at the point,
            // which is accepted only for a hairpin wider than 3 W and a run ending at most one row
            // below the point.
            if (bottom > point.y + 1 || rect.Width() <= 3 * W)
                return false;
            // Two rows below the point, a run at or just beside it.
            const int y = point.y + 2;
            Span s = RowSpanAt(loc, point.x, y);
            if (!s.black)
                s = RowSpanAt(loc, point.x + side, y);
            if (!s.black)
                return false;
            // The run found must not reach more than W from the point towards the open side. Its
            // far edge becomes the start of the second line.
            const int reach = bPointLeft ? s.end - 1 - point.x : point.x - s.start;
            if (reach > W)
                return false;
            secondStart = CPoint(bPointLeft ? s.end - 1 : s.start, y);
            if (!TrackHairpinLine(loc, secondStart, -side, secondEnd))
                return false;
            found = true;
        }
    }
    if (!found)
        return false;
    const ArcLineSegment second = Segment(secondStart, secondEnd);

    // The open end where both lines are.
    if (bPointLeft)
        rect.right = std::min(int(rect.right), secondEnd.x + 1);
    else
        rect.left = std::max(int(rect.left), secondEnd.x);
    // Both lines are measured at the same column, the outermost one they share, so a longer line
    // does not enlarge the opening. The rectangle's height is then the distance between the lines
    // there, and it must be at least 0.6 T.
    const int openColumn = bPointLeft ? rect.right - 1 : rect.left;
    const int y1 = first.YAt(openColumn), y2 = second.YAt(openColumn);
    rect.top = std::min(y1, y2);
    rect.bottom = std::max(y1, y2);
    if (rect.Width() < 2 * W || rect.Height() < 0.6 * T)
        return false;
    const int stave = HairpinStave(loc, rect);
    if (stave < 0)
        return false;
    // With W 12 and a shorter line of 100, the limit is 40: a second line of 130 passes and one of
    // 150 fails. For short lines W is the limit.
    const double shorter = std::min(first.length, second.length);
    if (std::abs(first.length - second.length) > std::max(double(W), 0.4 * shorter))
        return false;
    // The upper line is the seed's for both: the first line traced.
    if (!InteriorOpen(loc, rect, first, second, bPointLeft))
        return false;

    CArcheInfo hairpin(loc.m_pPage, loc.m_pRecognizer);
    hairpin.m_nCode = bPointLeft ? kArcHairpinOpening : kArcHairpinClosing;
    hairpin.m_rect = rect;
    hairpin.m_body = rect;
    hairpin.m_nStave = stave;
    // First segment: the upper line of an opening hairpin, the lower one of
    // a closing hairpin.
    hairpin.m_lines[0] = bPointLeft ? first : second;
    hairpin.m_lines[1] = bPointLeft ? second : first;
    // Both ends lie at half height, though one side is the point and the other the opening. The
    // right end uses the exclusive right column.
    hairpin.m_leftEnd = CPoint(rect.left, (rect.top + rect.bottom) / 2);
    hairpin.m_rightEnd = CPoint(rect.right, (rect.top + rect.bottom) / 2);
    if (!bPointLeft && SameHairpinKnown(loc, hairpin))
        return false;
    loc.AddArc(new CArcheInfo(hairpin));
    return true;
}

} // namespace hairpins


// Follows a line downwards one row at a time, x being the run's edge on side nSide. On a break,
// end is the last row accepted. On false it may be unset, so callers must test the result first. A
// track that never leaves the start row also gives false.
bool TrackHairpinLine(const CLocLineSymbols& loc, CPoint start, int nSide, CPoint& end)
{
    hairpins::Span run = hairpins::RowSpanAt(loc, start.x, start.y);
    if (!run.black)
        return false;
    // q is the sideways tolerance in columns: W 20 gives 4. With W below 5 it is 0; then no gap is
    // bridged and every row counts as moving.
    const int q = int(0.2 * loc.W());
    const double steadyLimit = 0.6 * loc.C();
    int x = nSide < 0 ? run.start : run.end - 1, y = start.y;
    int steady = 0, refStart = 0, refEnd = 0;
    bool hasRef = false;
    for (int guard = 0; guard < loc.PageHeight(); ++guard) {
        const int ny = y + 1;
        if (ny >= loc.PageHeight())
            break;
        hairpins::Span next = hairpins::RowSpanAt(loc, x, ny);
        if (next.black) {
            // A narrow white gap beyond the run's tracked end is bridged.
            if (nSide < 0 && next.start > 0) {
                const hairpins::Span gap = hairpins::RowSpanAt(loc, next.start - 1, ny);
                if (!gap.black && gap.start > 0 && next.start - gap.start < q)
                    next = hairpins::RowSpanAt(loc, gap.start - 1, ny);
            } else if (nSide > 0 && next.end < loc.PageWidth()) {
                const hairpins::Span gap = hairpins::RowSpanAt(loc, next.end, ny);
                if (!gap.black && gap.end < loc.PageWidth() && gap.end - next.end < q)
                    next = hairpins::RowSpanAt(loc, gap.end, ny);
            }
        } else {
            // A white gap ending (starting) less than q beside the column.
            if (nSide < 0) {
                // The edge may fall back by less than q: the ink beginning just behind x is taken
                // as the line's next run. A wider gap ends the line.
                if (next.end >= loc.PageWidth() || next.end - x >= q)
                    break;
                next = hairpins::RowSpanAt(loc, next.end, ny);
            } else {
                if (next.start <= 0 || x - next.start >= q)
                    break;
                next = hairpins::RowSpanAt(loc, next.start - 1, ny);
            }
            if (!next.black)
                break;
        }
        // A sloping line shifts both edges of its run from row to row. One edge standing still is
        // enough to make the row steady.
        const bool moving = std::abs(next.start - run.start) >= q && std::abs(next.end - run.end) >= q;
        if (moving) {
            steady = 0;
            hasRef = false;
        } else if (!hasRef) {
            // The reference is the run before the first steady row and stays fixed until a moving
            // row clears it, so slow drift is measured in total and not row by row.
            hasRef = true;
            refStart = run.start;
            refEnd = run.end;
            steady = 1;
        } else if (std::abs(next.end - refEnd) >= q && std::abs(next.start - refStart) > q) {
            steady = 0;
        } else {
            // A thin steady stroke (a stem) is no hairpin line.
            if (next.end - next.start < 2 * q && std::abs(next.end - refEnd) < q && std::abs(next.start - refStart) < q)
                return false;
            // A thick steady run is tolerated for a few rows. With C 10 the limit is 6, so the row
            // that would raise the count to 7 ends the line and is not included.
            if (++steady > steadyLimit)
                break;
        }
        run = next;
        x = nSide < 0 ? run.start : run.end - 1;
        y = ny;
    }
    end = CPoint(x, y);
    return y > start.y;
}

// Assigns the hairpin to the current stave or its neighbour on the same side, whichever is nearer
// to the rectangle's centre. The result is -1 when the rectangle touches a stave or its margin.
int HairpinStave(const CLocLineSymbols& loc, const CRect& rect)
{
    const int a = loc.CurrentStave();
    const int x = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    auto margin = [&](int k) {
        const StaveRecord* pRecord = loc.RecordOf(k);
        return int(0.1 * (pRecord ? pRecord->w[kSwSpacing] : loc.S()));
    };
    const int m = int(0.1 * loc.S());
    const int top = loc.TopYOf(a, x), bottom = loc.BottomYOf(a, x);
    if (rect.bottom > bottom) {
        if (rect.top <= bottom + m)
            return -1;
        if (a + 1 >= loc.StaveCount())
            return a;
        const int next = loc.TopYOf(a + 1, x) - margin(a + 1);
        if (rect.bottom >= next)
            return -1;
        // With limits at rows 102 and 198, a centre at 150 is 48 from both and goes to the next
        // stave. The branch for hairpins above also gives a tie to the lower of the two staves.
        return std::abs(cy - (bottom + m)) >= std::abs(next - cy) ? a + 1 : a;
    }
    if (rect.bottom >= top - m)
        return -1;
    if (a == 0)
        return a;
    const int previous = loc.BottomYOf(a - 1, x) + margin(a - 1);
    // The rectangle must lie wholly in the gap between the staves, so reaching the previous
    // stave's margin refuses it.
    if (rect.top <= previous)
        return -1;
    return std::abs(cy - previous) < std::abs((top - m) - cy) ? a - 1 : a;
}

bool HairpinPointLeft(CLocLineSymbols& loc, const CRect& seed)
{
    return hairpins::FindHairpin(loc, seed, true);
}

bool HairpinPointRight(CLocLineSymbols& loc, const CRect& seed)
{
    return hairpins::FindHairpin(loc, seed, false);
}

} // namespace bv
