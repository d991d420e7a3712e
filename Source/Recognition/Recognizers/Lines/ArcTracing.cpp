// Arc tracing from the seeds of the line-symbol band scan.
#include "Recognition/Recognizers/Lines/ArcTracing.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Recognizers/Lines/LongPedalTracer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace bv {

namespace arctracing {

// A black run of a row, columns start..end - 1.
struct RowSpan
{
    int start = 0;
    int end = 0;
    bool black = false;

    int Width() const { return end - start; }
};

// A point off the page gives a white span of width 0, so callers need no bounds test of their own.
// The end is exclusive, which is why the last black column is written end - 1 in the code below.
RowSpan RowRunOf(const CLocLineSymbols& loc, int x, int y)
{
    RowSpan r;
    if (!loc.m_pPage || y < 0 || y >= loc.PageHeight() || x < 0 || x >= loc.PageWidth())
        return r;
    std::int16_t a = std::int16_t(x), e = 0;
    r.black = loc.m_pPage->RowRunAt(&a, &e, y) == 0;
    r.start = a;
    r.end = e;
    return r;
}

// Length of the vertical black run through (x, y), 0 when white.
int ColumnRunLength(const CLocLineSymbols& loc, int x, int y)
{
    int top = 0, bottom = 0;
    return loc.ColumnRunAt(x, y, top, bottom) ? bottom - top + 1 : 0;
}

// The row the followers may not pass in their direction: 0.1 S inside the
// stave line that bounds the gap holding the start point (the page's edge
// beyond the first and the last stave).
struct ZoneLimit
{
    // The stave below the start point (count when none).
    int below = 0;

    // With a spacing of 20 and the next stave's top line at row 300, a downward trace has its
    // limit at row 298. The line is looked up at column x, so the limit follows a sloping stave.
    int RowAt(const CLocLineSymbols& loc, int x, int step) const
    {
        if (step > 0) {
            if (below >= loc.StaveCount())
                return loc.PageHeight() - 1;
            return loc.TopYOf(below, x) - int(0.1 * StaveSpacing(loc, below));
        }
        if (below == 0)
            return 0;
        return loc.BottomYOf(below - 1, x) + int(0.1 * StaveSpacing(loc, below - 1));
    }

    static int StaveSpacing(const CLocLineSymbols& loc, int a)
    {
        const StaveRecord* pRecord = loc.RecordOf(a);
        return pRecord ? pRecord->w[kSwSpacing] : loc.S();
    }
};

ZoneLimit ZoneOf(const CLocLineSymbols& loc, CPoint p)
{
    ZoneLimit zone;
    // Counts the staves whose top line lies at or above the point, so a stave holding the point
    // counts as above it. The loop relies on the staves being ordered from top to bottom.
    while (zone.below < loc.StaveCount() && loc.TopYOf(zone.below, p.x) <= p.y)
        ++zone.below;
    return zone;
}

struct FollowEnd
{
    bool ok = false;
    CPoint end{0, 0};
};

// The outcome of BridgeRow. On failed the follower gives the whole trace up; on counts it may go
// on from end; with neither set the follower stops at its last good point.
struct Bridge
{
    bool failed = false;
    bool counts = false;
    CPoint end{0, 0};
};

// The bridge over a widened row: from the middle of the last good run along
// the line through a second point of the curve above (below, for the up
// followers), outwards while the line stays black.
Bridge BridgeRow(const CLocLineSymbols& loc, const RowSpan& last, int row, int side, int step, CPoint seedEnd,
                 bool bFirst)
{
    Bridge b;
    const int mid = (last.start + last.end - 1) / 2;
    const int far = side < 0 ? last.start : last.end - 1;
    int column = far, y2 = -1;
    // Searches from the run's outer edge inwards for a column whose vertical run reaches back to
    // where the trace came from. The middle itself is not tried, so a run one pixel wide, where
    // far equals mid, has no candidate and the bridge fails.
    for (; column != mid; column -= side) {
        int top = 0, bottom = 0;
        if (!loc.ColumnRunAt(column, row, top, bottom))
            continue;
        if (step > 0 ? top < row : bottom > row) {
            y2 = step > 0 ? top : bottom;
            break;
        }
    }
    if (y2 < 0) {
        b.failed = true;
        return b;
    }
    const RowSpan second = RowRunOf(loc, column, y2);
    int x2 = (second.start + second.end - 1) / 2;
    // On the first bridge the curve may still be close to its seed, so the seed's end serves as
    // second point if it lies inwards of the middle and is black in row y2.
    if (bFirst && (seedEnd.x - mid) * side < 0 && loc.IsBlack(seedEnd.x, y2))
        x2 = seedEnd.x;
    b.end = CPoint(mid, row);
    if (x2 == mid)
        return b;
    // Equal columns were returned above, so the division is defined. With mid 100, row 50 and a
    // second point (104, 47) the slope is -0.75, and four steps to the left reach column 96, row
    // 53.
    const double slope = double(row - y2) / double(mid - x2);
    for (int k = 1;; ++k) {
        const int x = mid + side * k;
        const int y = row + int(slope * side * k);
        if (!loc.IsBlack(x, y))
            break;
        b.end = CPoint(x, y);
    }
    // The line must gain at least two columns and two rows in the trace direction; a shorter one
    // is too weak to carry the trace on.
    b.counts = std::abs(b.end.x - mid) >= 2 && (b.end.y - row) * step >= 2;
    return b;
}

// Follows one side of a curve row by row from its seed end: side -1 the
// left (tracking run starts), +1 the right (run ends); step +1 down, -1 up.
FollowEnd FollowRows(const CLocLineSymbols& loc, CPoint start, int side, int step, bool bInside)
{
    // The result stays not ok for a white start point or a failed bridge; the other ways out set
    // ok and an end point. The zone limit is fixed once, from the start point.
    FollowEnd result;
    RowSpan run = RowRunOf(loc, start.x, start.y);
    if (!run.black)
        return result;
    const ZoneLimit zone = ZoneOf(loc, start);
    const int W = std::max(1, loc.W()), C = loc.C(), T = loc.T();
    int x = start.x, y = start.y;
    RowSpan last = run;
    // The reference point marks where the tracked edge last moved by two columns or more, and
    // steady counts the rows since then.
    int refX = x, refY = y, steady = 0;
    bool bFirstBridge = true;
    for (int guard = 0; guard < loc.PageHeight(); ++guard) {
        const int ny = y + step;
        if (ny < 0 || ny >= loc.PageHeight())
            break;
        // The next row is probed at the edge tracked in this one, so the trace stays with the
        // outer side of the curve rather than its middle.
        RowSpan r = RowRunOf(loc, x, ny);
        if (!r.black) {
            if (bInside)
                break;
            // A white gap of at most 3 pixels towards the curve's side.
            if (side < 0) {
                // A gap reaching the edge of the page has no run beyond it, so the trace ends here
                // instead of probing outside.
                if (r.start <= 0 || x - r.start >= 3)
                    break;
                r = RowRunOf(loc, r.start - 1, ny);
            } else {
                if (r.end >= loc.PageWidth() || r.end - x >= 3)
                    break;
                r = RowRunOf(loc, r.end, ny);
            }
            if (!r.black)
                break;
        }
        const int width = r.Width(), previous = last.Width();
        const int tracked = side < 0 ? r.start : r.end - 1;
        bool bBridge;
        if (bInside) {
            // Inside a stave a run more than twice as wide as the previous one means the curve has
            // met something else: after 6 pixels, 12 are still followed but 13 call for a bridge.
            bBridge = width > 2 * previous;
        } else {
            const int limit = zone.RowAt(loc, tracked, step);
            // The rows left before the zone limit; the value turns negative beyond it, which still
            // satisfies both comparisons below.
            const int toLimit = step > 0 ? limit - ny : ny - limit;
            const bool narrow = step > 0 ? 2 * previous < 3 * W : previous < W;
            // Two cases call for a bridge: a run wider than 3 W close to the limit, or a sudden
            // doubling while the curve was thin or the limit is at most two rows away. With W = 10
            // a previous width of 14 is still thin going down (28 < 30), but going up it has to be
            // 9 or less.
            bBridge = (width > 3 * W && toLimit <= T / 5) || ((narrow || toLimit <= 2) && width > 2 * previous);
        }
        if (bBridge) {
            // The bridge starts from the last good run in row y, not from the widened row ny,
            // whose edges no longer belong to the curve alone.
            const Bridge b = BridgeRow(loc, last, y, side, step, start, bFirstBridge);
            bFirstBridge = false;
            if (b.failed)
                return result;
            result.ok = true;
            if (!b.counts) {
                result.end = CPoint(x, y);
                return result;
            }
            const RowSpan after = RowRunOf(loc, b.end.x, b.end.y);
            // The trace goes on only from a run thinner than W. Anything thicker is taken as the
            // object the curve runs into, and the bridge's last black point becomes the end.
            if (!after.black || after.Width() >= W) {
                result.end = b.end;
                return result;
            }
            x = side < 0 ? after.start : after.end - 1;
            y = b.end.y;
            last = after;
            // The reference has to move along with the jump, otherwise rows before the bridge
            // would count towards a steady stretch after it.
            refX = x;
            refY = y;
            steady = 0;
            continue;
        }
        // A steady stretch longer than C / 2 ends the trace at its start.
        if (std::abs(tracked - refX) < 2) {
            // With C = 16 the ninth steady row ends the trace. The end goes back to the reference
            // point, so the upright stretch is not counted as part of the curve.
            if (++steady > C / 2) {
                result.ok = true;
                result.end = CPoint(refX, refY);
                return result;
            }
        } else {
            steady = 0;
            refX = tracked;
            refY = ny;
        }
        x = tracked;
        y = ny;
        last = r;
    }
    // Running out of ink or reaching the edge of the page is a normal end, with the last followed
    // edge as the end point.
    result.ok = true;
    result.end = CPoint(x, y);
    return result;
}

// More than 40 % of the seed's columns hold a vertical run longer than
// 0.8 C at the row.
bool TallColumnsUnder(const CLocLineSymbols& loc, const CRect& seed, int row)
{
    const int width = seed.Width();
    if (width <= 0)
        return false;
    const double limit = 0.8 * loc.C();
    double share = 0.0;
    for (int x = seed.left; x < seed.right; ++x) {
        if (ColumnRunLength(loc, x, row) > limit) {
            // Each tall column adds its part of the width, so the loop can stop early: in a seed
            // 10 pixels wide the fifth tall column brings the share to 0.5 and decides.
            share += 1.0 / width;
            if (share > 0.4)
                return true;
        }
    }
    return false;
}

// --- end attachment ---------------------------------------------------------

struct PieceEnd
{
    // Top and bottom are both inclusive rows of the piece in that column.
    int top = 0;
    int bottom = 0;
    int column = 0;
};

struct Piece
{
    // Left and right go by column, whichever way the piece was followed.
    PieceEnd left;
    PieceEnd right;
};

CPoint HeadCentre(const CRect& r)
{
    return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::int64_t SquaredDistance(CPoint a, CPoint b)
{
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The curve pieces of a region beside a note: column by column from the
// region's start side (dir +1 from the left, -1 from the right), each run
// not yet covered followed in dir while it stays thin and off the lines;
// the pieces that ended at a staff line or at a thick place.
std::vector<Piece> CollectPieces(CLocLineSymbols& loc, const CRect& region, int dir)
{
    std::vector<Piece> pieces;
    // Two thirds of S, rounded: S = 20 gives 83 / 6 = 13 rows. A column whose runs span that much
    // is a thick place.
    const int limit = (4 * loc.S() + 3) / 6;
    const int columns = region.Width();
    // One list of visited runs per column, indexed from the region's left side. Without it every
    // later column of a piece would start the same piece again.
    std::vector<std::vector<LineRun>> covered(std::size_t(std::max(columns, 0)));
    auto isCovered = [&](int x, int top, int bottom) {
        for (const LineRun& c : covered[std::size_t(x - region.left)])
            if (c.top <= bottom && top <= c.bottom)
                return true;
        return false;
    };
    const int first = dir > 0 ? region.left : region.right - 1;
    for (int x0 = first; x0 >= region.left && x0 < region.right; x0 += dir) {
        for (int y = region.top; y < region.bottom;) {
            int top = 0, bottom = 0;
            if (!loc.ColumnRunAt(x0, y, top, bottom)) {
                ++y;
                continue;
            }
            // The clipped run still holds row y, so y = bottom + 1 moves the scan on and the loop
            // over the rows comes to its end.
            top = std::max(top, int(region.top));
            bottom = std::min(bottom, int(region.bottom) - 1);
            y = bottom + 1;
            if (isCovered(x0, top, bottom))
                continue;
            std::vector<LineRun> set{{top, bottom}};
            Piece piece;
            piece.left = piece.right = PieceEnd{top, bottom, x0};
            PieceEnd near{top, bottom, x0};
            bool kept = false;
            for (int x = x0;;) {
                covered[std::size_t(x - region.left)].insert(covered[std::size_t(x - region.left)].end(), set.begin(),
                                                             set.end());
                near = PieceEnd{set.front().top, set.back().bottom, x};
                // The height is taken from the first run of the set to the last, so the white
                // between two branches counts as well. A piece stopped in its very first column
                // has no length and is not kept.
                if (set.back().bottom - set.front().top + 1 >= limit ||
                    loc.RunTouchesStaffLine(set.front().top, set.back().bottom, x)) {
                    kept = x != x0;
                    break;
                }
                const int nx = x + dir;
                // Leaving the region, like running out of ink below, breaks off with kept still
                // false: a piece that meets neither a thick place nor a staff line is discarded.
                if (nx < region.left || nx >= region.right)
                    break;
                RunPairList from, next;
                for (const LineRun& r : set)
                    from.Append(r.top, r.bottom);
                const RectXYWH clip(region.left, region.top, columns, region.Height());
                loc.m_pPage->ColumnRunsOverlapping(from, nx, next, clip, 0, true);
                if (next.pairs.empty())
                    break;
                set.clear();
                for (const auto& [a, b] : next.pairs)
                    set.push_back(LineRun{a, b});
                x = nx;
            }
            if (!kept)
                continue;
            if (dir > 0) {
                piece.right = near;
            } else {
                // Followed from the right, the start column is the piece's right end and the last
                // column reached its left end, so the two change places.
                piece.right = piece.left;
                piece.left = near;
            }
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Whether touching runs lead from the arc's end to the piece's near end
// inside the rectangle between them.
bool Connects(CLocLineSymbols& loc, CPoint from, const PieceEnd& to)
{
    int top = 0, bottom = 0;
    // An end on a white pixel has no run to start from and connects to nothing.
    if (!loc.ColumnRunAt(from.x, from.y, top, bottom))
        return false;
    const int dir = to.column >= from.x ? 1 : -1;
    // Limits the walk to the rows between the two ends, so that ink leading around outside them
    // does not count as a connection.
    const int clipTop = std::min(from.y, to.top), clipBottom = std::max(from.y, to.bottom);
    std::vector<LineRun> set{{std::max(top, clipTop), std::min(bottom, clipBottom)}};
    for (int x = from.x; x != to.column;) {
        const int nx = x + dir;
        RunPairList a, b;
        for (const LineRun& r : set)
            a.Append(r.top, r.bottom);
        loc.m_pPage->ColumnRunsOverlapping(a, nx, b, RectXYWH(nx, clipTop, 1, clipBottom - clipTop + 1), 0, true);
        if (b.pairs.empty())
            return false;
        set.clear();
        for (const auto& [p, q] : b.pairs)
            set.push_back(LineRun{p, q});
        x = nx;
    }
    // One row of tolerance is allowed on either side: a run ending in row 40 still meets a piece
    // that starts in row 41. When both ends share a column the walk is skipped and this test alone
    // decides.
    for (const LineRun& r : set)
        if (r.top <= to.bottom + 1 && to.top <= r.bottom + 1)
            return true;
    return false;
}

// The arc's ends moved onto the curve pieces beside the pair of notes it
// joins, when the pieces connect.
void AttachEnds(CLocLineSymbols& loc, CPoint& leftEnd, CPoint& rightEnd, bool bTop, int seedRow, const CRect& seed)
{
    CLocStave* pStave = loc.m_pRecognizer ? loc.m_pRecognizer->StavePtr(loc.CurrentStave()) : nullptr;
    if (!pStave)
        return;
    const int S = loc.S();
    const int span = rightEnd.x - leftEnd.x;
    if (span <= 0)
        return;
    const int centre = (leftEnd.x + rightEnd.x) / 2;
    // Three times the span around its centre: ends at columns 150 and 250 allow heads from column
    // 50 to 350.
    const int regionLeft = centre - 3 * span / 2, regionRight = centre + 3 * span / 2;
    // The heads are sought on the open side of the arc, from the seed's row to 3 S beyond the
    // outermost end.
    const int rowTop = bTop ? seedRow : std::min(leftEnd.y, rightEnd.y) - 3 * S;
    const int rowBottom = bTop ? std::max(leftEnd.y, rightEnd.y) + 3 * S : seedRow;

    const StemNote* pLeft = nullptr;
    const StemNote* pRight = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    const int stems = pStave->StemCount();
    for (int c = 1; c < stems; ++c) {
        CLocStem& later = pStave->GetStem(c);
        for (int i = 0; i < later.m_nNotes; ++i) {
            const StemNote& n = later.m_notes[i];
            // The left head must not start to the right of the seed. With the matching test on the
            // right head below, the pair has to enclose the seed.
            if (!n.found || n.headRect.left < regionLeft || n.headRect.top < rowTop || n.headRect.top > rowBottom ||
                seed.left < n.headRect.left)
                continue;
            for (int d = 0; d < c; ++d) {
                CLocStem& earlier = pStave->GetStem(d);
                for (int j = 0; j < earlier.m_nNotes; ++j) {
                    const StemNote& m = earlier.m_notes[j];
                    // Both notes need the same position, and the note of the later stem has to be
                    // the left one, with a clear gap between the heads. Pairs in the opposite
                    // order are not considered.
                    if (!m.found || m.position != n.position || n.headRect.right >= m.headRect.left ||
                        m.headRect.right > regionRight || seed.right - 1 >= m.headRect.right)
                        continue;
                    const std::int64_t cost = SquaredDistance(HeadCentre(n.headRect), leftEnd) +
                                              SquaredDistance(HeadCentre(m.headRect), rightEnd);
                    // The pair whose head centres lie nearest to the two ends wins; on equal cost
                    // the first one found stays.
                    if (cost < best) {
                        best = cost;
                        pLeft = &n;
                        pRight = &m;
                    }
                }
            }
        }
    }
    if (!pLeft)
        return;

    auto besideRegion = [&](const CRect& head, bool bRightward) {
        const CPoint c = HeadCentre(head);
        // From the head's centre the region reaches half a head plus 1.5 S: S = 20 and a head of
        // 24 by 20 give 42 columns and 40 rows. It lies towards the other note, above the heads
        // for an upper arc and below them for a lower one.
        const int w = int(1.5 * S) + head.Width() / 2, h = int(1.5 * S) + head.Height() / 2;
        CRect r;
        r.left = bRightward ? c.x : c.x - w + 1;
        r.right = bRightward ? c.x + w : c.x + 1;
        r.top = bTop ? c.y - h : c.y;
        r.bottom = bTop ? c.y : c.y + h;
        r.left = std::max(0L, long(r.left));
        r.top = std::max(0L, long(r.top));
        r.right = std::min(long(loc.PageWidth()), long(r.right));
        r.bottom = std::min(long(loc.PageHeight()), long(r.bottom));
        return r;
    };
    const CRect leftRegion = besideRegion(pLeft->headRect, true);
    const CRect rightRegion = besideRegion(pRight->headRect, false);
    if (leftRegion.IsRectEmpty() || rightRegion.IsRectEmpty())
        return;
    const std::vector<Piece> lefts = CollectPieces(loc, leftRegion, 1);
    const std::vector<Piece> rights = CollectPieces(loc, rightRegion, -1);
    for (const Piece& l : lefts) {
        const int lTop = std::min(l.left.top, l.right.top), lBottom = std::max(l.left.bottom, l.right.bottom);
        const bool lDescends = l.right.top > l.left.top;
        // The left piece of an upper arc must not fall to the right, and its right piece must
        // fall; for a lower arc the conditions are mirrored. This keeps out pieces that bend
        // against the arc.
        if (bTop == lDescends)
            continue;
        for (const Piece& r : rights) {
            const int rTop = std::min(r.left.top, r.right.top), rBottom = std::max(r.left.bottom, r.right.bottom);
            // Two ends of one curve should lie at about the same height, so pieces without a
            // common row are not paired.
            if (rTop > lBottom || lTop > rBottom)
                continue;
            const bool rDescends = r.right.top > r.left.top;
            if (bTop != rDescends)
                continue;
            // Each end moves on its own and only if its piece connects. The first pair that fits
            // settles the matter, even when neither end moves.
            if (Connects(loc, leftEnd, l.right))
                leftEnd = CPoint(l.left.column, bTop ? l.left.bottom : l.left.top);
            if (Connects(loc, rightEnd, r.left))
                rightEnd = CPoint(r.right.column, bTop ? r.right.bottom : r.right.top);
            return;
        }
    }
}

// --- shape tests ------------------------------------------------------------

// Black share of a region (1 for an empty one).
double Density(const CLocLineSymbols& loc, int left, int top, int right, int bottom)
{
    // An empty region counts as fully black. In DenseEnds, an end that does not pass the seed thus
    // contributes 1.0, and the other side needs more than 0.8 to bring the average over 0.9.
    if (right <= left || bottom <= top)
        return 1.0;
    std::vector<std::int16_t> counts(std::size_t(right - left) + 1);
    const std::int32_t sum = loc.m_pPage->ColumnProfileInRect(RectXYWH(left, top, right - left, bottom - top),
                                                              counts.data());
    return double(sum) / (double(right - left) * double(bottom - top));
}

// The two end regions beside the seed's rectangle average more than 0.9
// black.
bool DenseEnds(const CLocLineSymbols& loc, const CArcheInfo& arc)
{
    const CRect& r = arc.m_rect;
    // When the ends together reach at least a seed's width beyond it, the curve is long enough and
    // the density is not measured.
    if ((arc.m_rightEnd.x - arc.m_leftEnd.x) - r.Width() >= r.Width())
        return false;
    const double left = Density(loc, arc.m_leftEnd.x, std::min(arc.m_leftEnd.y, int(r.top)), r.left,
                                std::max(arc.m_leftEnd.y + 1, int(r.bottom)));
    const double right = Density(loc, r.right, std::min(arc.m_rightEnd.y, int(r.top)), arc.m_rightEnd.x + 1,
                                 std::max(arc.m_rightEnd.y + 1, int(r.bottom)));
    return (left + right) / 2 > 0.9;
}

bool OutsideShapeRejects(CLocLineSymbols& loc, const CArcheInfo& arc)
{
    const int W = loc.W(), C = loc.C();
    const CRect& r = arc.m_rect;
    const CPoint le = arc.m_leftEnd, re = arc.m_rightEnd;
    // Long and flat: with W = 10 and C = 16 a body 101 wide and 19 high is rejected, as the height
    // limit is 19.2.
    if (arc.m_body.Width() > 10 * W && arc.m_body.Height() <= 1.2 * C)
        return true;
    const bool leftOut = le.x < r.left, rightOut = re.x > r.right;
    // At most one end passes the rectangle, so that side alone has to show a slope. Here a is how
    // far the end lies beyond the side, and b is its distance in rows from the nearer edge.
    if (!leftOut || !rightOut) {
        const CPoint e = leftOut ? le : re;
        const int a = leftOut ? r.left - le.x : re.x - r.right;
        const int b = std::min(std::abs(e.y - int(r.top)), std::abs(e.y - int(r.bottom)));
        // Neither end passes the rectangle and the right one stops short of its side, so nothing
        // of a curve is left.
        if (a < 0)
            return true;
        if (a > 0) {
            // For a = 10 and b = 3 the ratio 0.3 rejects; b = 5 gives 0.5 and passes, unless a is
            // below W, where 0.75 is required.
            const double ratio = double(b) / double(a);
            if ((a < W && ratio < 0.75) || ratio < 0.4)
                return true;
        }
    }
    // An end more than 2 W outside the rectangle but within C of both its rows belongs to a flat
    // line rather than to a bending arc.
    auto nearRows = [&](CPoint e) { return std::abs(e.y - int(r.top)) < C && std::abs(e.y - int(r.bottom)) < C; };
    if ((re.x > r.right + 2 * W && nearRows(re)) || (le.x < r.left - 2 * W && nearRows(le)))
        return true;
    CRect probe = r;
    // A wide seed whose ends add less than W in all is a straight bar. The recognizer is used
    // without a null test because TraceArcFromSeed has already made one.
    if ((r.Width() > 3 * W && (re.x - le.x) - r.Width() < W) || loc.m_pRecognizer->HitsGuitarItem(probe))
        return true;
    return DenseEnds(loc, arc);
}

// Two notes of equal position on whole-note stems of the current stave
// (the later stem's on the left) near the arc's two ends.
bool JoinsTwoNotes(CLocLineSymbols& loc, const CArcheInfo& arc)
{
    CLocStave* pStave = loc.m_pRecognizer ? loc.m_pRecognizer->StavePtr(loc.CurrentStave()) : nullptr;
    if (!pStave)
        return false;
    // The reach is a squared distance: S = 20 gives 3200, a radius of about 56 pixels.
    const std::int64_t S = loc.S(), reach = 8 * S * S;
    for (int c = 1; c < pStave->StemCount(); ++c) {
        CLocStem& later = pStave->GetStem(c);
        if (!later.m_nWhole)
            continue;
        for (int i = 0; i < later.m_nNotes; ++i) {
            const StemNote& n = later.m_notes[i];
            if (!n.found || SquaredDistance(HeadCentre(n.headRect), arc.m_leftEnd) > reach)
                continue;
            for (int d = 0; d < c; ++d) {
                CLocStem& earlier = pStave->GetStem(d);
                if (!earlier.m_nWhole)
                    continue;
                for (int j = 0; j < earlier.m_nNotes; ++j) {
                    const StemNote& m = earlier.m_notes[j];
                    if (m.found && m.position == n.position && n.headRect.left < m.headRect.left &&
                        SquaredDistance(HeadCentre(m.headRect), arc.m_rightEnd) <= reach)
                        return true;
                }
            }
        }
    }
    return false;
}

bool InsideShapeRejects(CLocLineSymbols& loc, const CArcheInfo& arc)
{
    const int W = loc.W(), C = loc.C();
    const CRect& r = arc.m_rect;
    // A pair of whole notes at the ends excuses a long flat arc from the two length tests, but not
    // from the density test at the end.
    const bool joins = JoinsTwoNotes(loc, arc);
    if (arc.m_body.Width() > 10 * W && arc.m_body.Height() <= 1.2 * C && !joins)
        return true;
    // The depth runs from the arc's extreme row to the end farthest from it. With W = 10 and a
    // rectangle 6 rows high, a span of 101 needs a depth of at least 12.
    const int depth = arc.m_nBelow ? int(r.bottom) - std::min(arc.m_leftEnd.y, arc.m_rightEnd.y)
                                   : std::max(arc.m_leftEnd.y, arc.m_rightEnd.y) - int(r.top);
    if (depth < 2 * r.Height() && arc.m_rightEnd.x - arc.m_leftEnd.x > 10 * W && !joins)
        return true;
    return DenseEnds(loc, arc);
}

bool ThickArcRejects(const CLocLineSymbols& loc, const CArcheInfo& arc)
{
    const int W = loc.W(), C = loc.C();
    const CRect& r = arc.m_rect;
    const CPoint le = arc.m_leftEnd, re = arc.m_rightEnd;
    // Arcs that reach well across the rectangle, or pass it by three pixels on both sides, are
    // exempt; the column count is meant for the short ones that remain.
    if ((re.x - r.left >= 2 * W && r.right - le.x >= 2 * W) || (r.left - le.x >= 3 && re.x - r.right >= 3))
        return false;
    const int width = r.Width();
    if (width <= 0)
        return false;
    const int row = arc.m_nBelow ? r.bottom - 1 : r.top;
    double share = 0.0;
    for (int x = r.left; x < r.right; ++x) {
        const int n = ColumnRunLength(loc, x, row);
        if (n > 0.8 * C)
            share += 1.0 / width;
        // A column longer than 2 C weighs five times in all, since it also passed the first test:
        // in a rectangle 10 wide a single one gives 0.5 and rejects the arc.
        if (n > 2 * C)
            share += 4.0 / width;
        if (share > 0.4)
            return true;
    }
    return false;
}

// --- the tracers --------------------------------------------------------------

bool TraceFromSeed(CLocLineSymbols& loc, const CRect& seed, bool bDownward, bool bInside)
{
    // Returns true when the seed became a new arc, a tuplet or a pedal line. False also covers a
    // curve that was absorbed by an arc already stored.
    const int row = seed.top, step = bDownward ? 1 : -1;
    const int C = loc.C(), W = loc.W();
    const FollowEnd left = FollowRows(loc, CPoint(seed.left, row), -1, step, bInside);
    const FollowEnd right = FollowRows(loc, CPoint(seed.right - 1, row), 1, step, bInside);
    if (!left.ok || !right.ok)
        return false;
    // An end that did not get past the seed falls back to the seed's own corner, so the span is at
    // least the seed itself.
    CPoint leftEnd = left.end.x < seed.left ? left.end : CPoint(seed.left, row);
    CPoint rightEnd = right.end.x > seed.right - 1 ? right.end : CPoint(seed.right - 1, row);
    // Has to come before the rise and span tests, which judge the ends after they were moved.
    AttachEnds(loc, leftEnd, rightEnd, bDownward, row, seed);

    // Rows gained in the trace direction, positive for either direction: going up from row 100 to
    // row 88 gives 12. With C = 16 the larger rise must reach 9.6.
    const int riseLeft = (leftEnd.y - row) * step, riseRight = (rightEnd.y - row) * step;
    const int rise = std::max(riseLeft, riseRight);
    if (rise < 0.6 * C) {
        if (bInside || bDownward)
            return false;
        // A flat line traced from its bottom: perhaps a pedal line.
        CRect line(seed.left, std::min(leftEnd.y, rightEnd.y), seed.right - 1, std::max(leftEnd.y, rightEnd.y));
        // The line is made at least S high by extending it upwards, then shifted down if that took
        // it above the page.
        if (line.Height() < loc.S())
            line.top = line.bottom - loc.S();
        if (line.top < 0)
            line.OffsetRect(0, -line.top);
        return HandOverPedalLine(loc, line, loc.CurrentStave());
    }
    // A curve across more than half the page must rise by C at both ends; one bent end on a long
    // straight line is not enough.
    if (rightEnd.x - leftEnd.x > loc.PageWidth() / 2 && std::min(riseLeft, riseRight) < C)
        return false;
    // The columns gained on both sides together: with W = 10, two on the left and two on the right
    // make 4, below the required 5.
    if (seed.left + rightEnd.x - seed.right + 1 - leftEnd.x < W / 2)
        return false;

    CArcheInfo arc(loc.m_pPage, loc.m_pRecognizer);
    arc.m_rect = loc.TrimmedRect(CRect(seed.left, row, seed.right, row + 1), bDownward);
    arc.m_nCode = std::abs(leftEnd.y - rightEnd.y) < C ? kArcTie : kArcSlur;
    arc.m_nBelow = bDownward ? 0 : 1;
    // The rectangle and the below flag must be set before this call, because the body is computed
    // from them.
    arc.SetEnds(leftEnd, rightEnd);
    const CPoint centre = arc.m_rect.CenterPoint();
    arc.m_nStave = bInside ? loc.CurrentStave()
                           : loc.OwningStave(loc.CurrentStave(), bDownward ? -1 : 1, arc.m_rect.left, centre.y);
    if (bInside) {
        // The merge test comes first and may already have changed a stored arc; the shape tests
        // then judge only a curve that stays separate.
        if (MergesWithKnownArc(loc, arc) || InsideShapeRejects(loc, arc))
            return false;
    } else {
        if (IsKnownArc(loc, arc) || OutsideShapeRejects(loc, arc) || ThickArcRejects(loc, arc))
            return false;
        // A curve inside what the text engine read on a line with words (a
        // title's number, fermatas it took for letters) is no slur, tie or
        // tuplet.
        if (loc.m_pRecognizer && loc.m_pRecognizer->m_textAreas.CoversTextLine(arc.m_body.IsRectEmpty() ? arc.m_rect : arc.m_body))
            return false;
        // ArcIsTuplet takes the curve over, so no arc is stored for it, yet the seed counts as
        // used.
        if (loc.TupletsOn() && ArcIsTuplet(loc, arc))
            return true;
        if (!bDownward && HandOverPedalLine(loc, arc.m_body, loc.CurrentStave()))
            return true;
    }
    // The array owns its arcs and RemoveArcAt deletes them, so it gets a heap copy of the local
    // record.
    loc.AddArc(new CArcheInfo(arc));
    return true;
}

// The end lies within a pixel of the rectangle's side.
bool OpenLeft(const CArcheInfo& arc)
{
    return std::abs(arc.m_leftEnd.x - int(arc.m_rect.left)) <= 1;
}
bool OpenRight(const CArcheInfo& arc)
{
    return std::abs(arc.m_rightEnd.x - int(arc.m_rect.right)) <= 1;
}

void RemoveArcAt(CLocLineSymbols& loc, int i)
{
    // The later arcs move down by one, so loops that remove must run backwards or keep their
    // index.
    delete loc.m_arcs[i];
    loc.m_arcs.RemoveAt(i);
}

} // namespace arctracing


bool TraceArcFromSeed(CLocLineSymbols& loc, const CRect& seed, bool bDownward)
{
    // The helpers use the page and mostly the recognizer without testing them, so this check
    // guards the whole trace.
    if (!loc.m_pPage || !loc.m_pRecognizer || seed.Width() <= 0)
        return false;
    for (int i = 0; i < loc.m_tuplets.GetSize(); ++i)
        if (loc.m_tuplets[i] && loc.m_tuplets[i]->Covers(seed))
            return false;
    const int row = seed.top, centre = (seed.left + seed.right) / 2;
    // Whether the seed lies inside the stave is decided at its centre column, and the choice fixes
    // the follower's rules and the shape tests applied later.
    if (row >= loc.TopY(centre) && row <= loc.BottomY(centre)) {
        CRect probe = seed;
        if (loc.m_pRecognizer->HitsClef(probe) || arctracing::TallColumnsUnder(loc, seed, row))
            return false;
        return arctracing::TraceFromSeed(loc, seed, bDownward, true);
    }
    if (arctracing::TallColumnsUnder(loc, seed, row))
        return false;
    return arctracing::TraceFromSeed(loc, seed, bDownward, false);
}

// Checks the new curve against the stored curves whose bodies meet it; the first one that fits
// decides. True means the curve is already represented, by a stored arc left alone, replaced or
// lengthened. On false no stored arc has been changed.
bool IsKnownArc(CLocLineSymbols& loc, CArcheInfo& arc)
{
    for (int i = 0; i < loc.m_arcs.GetSize(); ++i) {
        CArcheInfo& old = *loc.m_arcs[i];
        if (!old.IsCurve())
            continue;
        CRect common;
        // A body without height or width intersects nothing, so such an arc passes as unknown
        // here.
        if (!common.IntersectRect(&arc.m_body, &old.m_body))
            continue;
        if (old.m_leftEnd == arc.m_leftEnd || old.m_rightEnd == arc.m_rightEnd)
            return true;
        // A new arc that stops at its rectangle's side is the poorer trace and gives way to the
        // stored one. In the opposite case below, the stored arc is overwritten.
        if (arctracing::OpenLeft(arc) || arctracing::OpenRight(arc))
            return true;
        if (arctracing::OpenLeft(old) || arctracing::OpenRight(old)) {
            old = arc;
            return true;
        }
        if (old.m_nBelow != arc.m_nBelow) {
            const double area = double(RectOverlapArea(arc.m_body, old.m_body));
            // At least 1, so that an empty body cannot cause a division by zero.
            const double newArea = double(std::max<std::int64_t>(1, RectArea(arc.m_body)));
            const double oldArea = double(std::max<std::int64_t>(1, RectArea(old.m_body)));
            // Half of either body is enough: areas of 100 and 400 sharing 60 give 0.6 and count as
            // one curve seen from both sides. The larger is kept, and the stored one when they are
            // equal.
            if (std::max(area / newArea, area / oldArea) > 0.5) {
                if (oldArea < newArea)
                    old = arc;
                return true;
            }
        }
        const double h = old.m_rect.Height();
        // What follows joins two halves of one broken curve. With a stored rectangle 20 rows high,
        // the centres must be less than 4 rows apart and the gap less than 6 columns.
        if (std::abs(arc.m_rect.CenterPoint().y - old.m_rect.CenterPoint().y) >= 0.2 * h)
            continue;
        if (arc.m_rect.left > old.m_rect.right && arc.m_rect.left - old.m_rect.right < 0.3 * h) {
            old.m_rect.right = arc.m_rect.right;
            old.m_rightEnd = arc.m_rightEnd;
            // The end was written directly, so the body has to be recomputed, here and after each
            // join below.
            old.UpdateBody();
            return true;
        }
        if (arc.m_rect.right < old.m_rect.left && old.m_rect.left - arc.m_rect.right < 0.3 * h) {
            old.m_rect.left = arc.m_rect.left;
            old.m_leftEnd = arc.m_leftEnd;
            old.UpdateBody();
            return true;
        }
    }
    return false;
}

bool MergesWithKnownArc(CLocLineSymbols& loc, CArcheInfo& arc)
{
    if (IsKnownArc(loc, arc))
        return true;
    const bool openLeft = arctracing::OpenLeft(arc), openRight = arctracing::OpenRight(arc);
    // Only an arc cut off at one of its sides can be the continuation of another one.
    if (!openLeft && !openRight)
        return false;
    const int cy = arc.m_rect.CenterPoint().y;
    const CPoint end = openRight ? arc.m_rightEnd : arc.m_leftEnd;
    const arctracing::RowSpan run = arctracing::RowRunOf(loc, end.x, cy);
    // The first column past the black run at the open end. run.end is exclusive and already lies
    // outside, while run.start is black and needs the - 1. If both sides are open, the right one
    // is used.
    CPoint beyond(openRight ? (run.black ? run.end : end.x + 1) : (run.black ? run.start - 1 : end.x - 1), cy);
    const int C = loc.C();
    const double reach = 1.5 * loc.W();
    for (int i = 0; i < loc.m_arcs.GetSize(); ++i) {
        CArcheInfo& old = *loc.m_arcs[i];
        if (!old.IsCurve())
            continue;
        auto near = [&](CPoint a, CPoint b) { return std::abs(a.y - b.y) <= C && std::abs(a.x - b.x) <= reach; };
        // The new arc ends where the stored one begins, so the stored arc takes over its left end;
        // the next case is the mirror image.
        if (near(old.m_leftEnd, arc.m_rightEnd)) {
            old.m_leftEnd = arc.m_leftEnd;
            old.UpdateBody();
            return true;
        }
        if (near(old.m_rightEnd, arc.m_leftEnd)) {
            old.m_rightEnd = arc.m_rightEnd;
            old.UpdateBody();
            return true;
        }
        if (old.m_rect.PtInRect(beyond)) {
            // The rectangle grows before UpdateBody, which takes the body's top or bottom from it.
            // Only one end moves: the left if the new arc reaches farther left, otherwise the
            // right.
            old.m_rect.UnionRect(&old.m_rect, &arc.m_rect);
            if (arc.m_leftEnd.x < old.m_leftEnd.x)
                old.m_leftEnd = arc.m_leftEnd;
            else
                old.m_rightEnd = arc.m_rightEnd;
            old.UpdateBody();
            return true;
        }
    }
    return false;
}

void CleanUpArcs(CLocLineSymbols& loc)
{
    // The first step measures against stave 0, which has to exist.
    if (loc.StaveCount() <= 0)
        return;
    // Below-arcs of the first stave lying above it, with the opposite arcs
    // inside them.
    for (int i = 0; i < loc.m_arcs.GetSize();) {
        const CArcheInfo& arc = *loc.m_arcs[i];
        if (!arc.IsCurve() || !arc.m_nBelow || arc.m_nStave != 0 ||
            arc.m_rect.bottom >= loc.TopYOf(0, arc.m_rect.left)) {
            ++i;
            continue;
        }
        const CRect rect = arc.m_rect;
        const CPoint le = arc.m_leftEnd, re = arc.m_rightEnd;
        // Running down to i + 1 keeps index i valid while arcs behind it are removed.
        for (int j = loc.m_arcs.GetSize() - 1; j > i; --j) {
            const CArcheInfo& other = *loc.m_arcs[j];
            if (other.IsCurve() && !other.m_nBelow && other.m_rect.bottom <= rect.bottom && other.m_rect.left >= le.x &&
                other.m_rect.right <= re.x)
                arctracing::RemoveArcAt(loc, j);
        }
        // The index stays, because the next arc has moved into this place.
        arctracing::RemoveArcAt(loc, i);
    }
    // Opposite arcs sharing an end.
    std::vector<bool> drop(std::size_t(loc.m_arcs.GetSize()), false);
    for (int i = 0; i < loc.m_arcs.GetSize(); ++i) {
        const CArcheInfo& a = *loc.m_arcs[i];
        if (!a.IsCurve())
            continue;
        for (int j = i + 1; j < loc.m_arcs.GetSize(); ++j) {
            const CArcheInfo& b = *loc.m_arcs[j];
            if (!b.IsCurve() || a.m_nBelow == b.m_nBelow)
                continue;
            // Squared, so the ends must be less than 10 pixels apart; an offset of 6 and 8 gives
            // exactly 100 and does not count. Both arcs are only marked here, so a marked arc can
            // still rule out a third one.
            if (arctracing::SquaredDistance(a.m_leftEnd, b.m_leftEnd) < 100 ||
                arctracing::SquaredDistance(a.m_rightEnd, b.m_rightEnd) < 100)
                drop[std::size_t(i)] = drop[std::size_t(j)] = true;
        }
    }
    // Going backwards keeps the marks aligned with the arcs not yet visited.
    for (int i = loc.m_arcs.GetSize() - 1; i >= 0; --i)
        if (drop[std::size_t(i)])
            arctracing::RemoveArcAt(loc, i);
}

bool HandOverPedalLine(CLocLineSymbols& loc, const CRect& rect, int nStave)
{
    // False means the line was not taken, and the caller treats the curve as an arc or drops it.
    if (!loc.m_pRecognizer || !loc.m_pPage)
        return false;
    return TakeLongPedalLine(*loc.m_pRecognizer, *loc.m_pPage, loc.ParamsOf(nStave), nStave, rect);
}

} // namespace bv
