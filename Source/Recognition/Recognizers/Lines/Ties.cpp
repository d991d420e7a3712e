// The column follower of the line-symbol locator (a thin curve followed
// column by column through the run-length page), its staff-line contact
// test, the thick-stretch skip and the trimmed-rectangle step; and the tie
// search between two notes of equal staff position, confirmed by the
// short-tie net.
#include "Recognition/Recognizers/Lines/LineSymbols.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace ties_detail {

// Short-tie net labels: a tie below its notes, a tie above them.
constexpr int kShortTieBelowLabel = 207;
constexpr int kShortTieAboveLabel = 208;

// Counts from the first run's top to the last run's bottom, white gaps included: runs 10..12 and
// 18..20 give 11. The set must be sorted from top to bottom.
int SetExtent(const std::vector<LineRun>& set)
{
    return set.empty() ? 0 : set.back().bottom - set.front().top + 1;
}

} // namespace ties_detail

namespace {

// The black runs of column x touching (8-connected) a run of from, in
// order, each once.
void TouchingRuns(const CLocLineSymbols& loc, int x, const std::vector<LineRun>& from, std::vector<LineRun>& out)
{
    // Cleared before from is read, so the two must be different vectors.
    out.clear();
    if (x < 0 || x >= loc.PageWidth())
        return;
    const int height = loc.PageHeight();
    for (const LineRun& r : from) {
        // One row beyond each end of the run, so that runs meeting at a corner count as touching.
        int y = std::max(0, r.top - 1);
        const int last = std::min(height - 1, r.bottom + 1);
        while (y <= last) {
            int top = 0, bottom = 0;
            if (loc.ColumnRunAt(x, y, top, bottom)) {
                if (out.empty() || out.back().top != top)
                    out.push_back({top, bottom});
                y = bottom + 1;
            } else {
                ++y;
            }
        }
    }
    // Two source runs can touch the same run in this column; sorting by top brings such repeats
    // together for unique.
    std::sort(out.begin(), out.end(), [](const LineRun& a, const LineRun& b) { return a.top < b.top; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const LineRun& a, const LineRun& b) { return a.top == b.top; }),
              out.end());
}

} // namespace

// Tells whether curve ink merges with a staff line at this column. It takes the line nearest to
// the run, then checks whether the black run through that line reaches further than a bare line
// would.
bool CLocLineSymbols::RunTouchesStaffLine(int nTop, int nBottom, int x) const
{
    int ys[kMaxSampleLines];
    const int n = StaffLinesAt(x, ys);
    if (n == 0)
        return false;
    int nearest = INT_MAX, lineY = 0;
    for (int k = 0; k < n; ++k) {
        const int y = ys[k];
        const int d = (y >= nTop && y <= nBottom) ? 0 : std::min(std::abs(y - nTop), std::abs(y - nBottom));
        if (d < nearest) {
            nearest = d;
            lineY = y;
        }
    }
    // The reach is a fifth of the spacing but at least 3: a spacing of 20 gives 4, one of 17 gives
    // 3.
    int q = (S() + 2) / 5;
    if (q < 4)
        q = 3;
    if (nearest >= q)
        return false;
    int runTop = 0, runBottom = 0;
    if (!ColumnRunAt(x, lineY, runTop, runBottom))
        return false;
    const int above = runTop - 1;
    // With a reach of 4 and a line at 100, a bare line inked 99..101 starts close by and is no
    // contact. Ink from 95 to 101 starts 6 rows off, goes on to the last test and counts.
    if ((above < nTop || above > nBottom) && std::abs(above - lineY) <= q)
        return false;
    return (runBottom >= nTop && runBottom <= nBottom) || std::abs(runBottom - lineY) > q;
}

// Looks ahead through ink too tall for the curve, column by column, for a place where it is thin
// again and touches a staff line. On success that column's runs are left in m_runSets[0] for
// FollowColumns; on -1 that set is unchanged, but m_runSets[1] has been overwritten.
int CLocLineSymbols::SkipThickStretch(int x, int d)
{
    // Must match the limit in FollowColumns, which goes on from the returned column without
    // measuring it again. With a spacing of 20 the limit is 13 rows and the reach below is 11
    // columns.
    const int L = (4 * S() + 3) / 6;
    const int nReach = (S() + 1) / 2 + 1;
    std::vector<LineRun>& set = m_runSets[0];
    std::vector<LineRun>& next = m_runSets[1];
    // A copy, because next is rewritten for each column while the chain is being read.
    std::vector<LineRun> chain = set;
    for (int i = 1; i <= nReach; ++i) {
        const int col = x + d * i;
        if (col < 0 || col >= PageWidth())
            return -1;
        TouchingRuns(*this, col, chain, next);
        if (next.empty())
            return -1;
        // Thin ink away from a staff line does not end the skip; the loop goes on from it until
        // the reach is used up.
        chain = next;
        if (ties_detail::SetExtent(chain) < L) {
            bool bTouch = false;
            for (const LineRun& r : chain)
                bTouch = bTouch || RunTouchesStaffLine(r.top, r.bottom, col);
            if (bTouch) {
                set = chain;
                return col;
            }
        }
    }
    return -1;
}

// Follows a curve from one black run in direction d and returns where it ends. With b positive the
// curve falls away towards its end and the bottom edge gives the point; otherwise it rises and the
// top edge does. The columns visited stay in m_path.
CPoint CLocLineSymbols::FollowColumns(int x, int nTop, int nBottom, int d, int b)
{
    const int s = S();
    const int k = std::max(3, (2 * s + 5) / 10);
    const int L = (4 * s + 3) / 6;
    const int t = T() / LineCount();
    std::vector<LineRun>& set = m_runSets[0];
    std::vector<LineRun>& next = m_runSets[1];
    set.assign(1, LineRun{nTop, nBottom});
    m_path.clear();

    auto endOf = [b](int col, int top, int bottom) { return CPoint(col, b > 0 ? bottom : top); };
    auto touches = [this](const std::vector<LineRun>& runs, int col) {
        for (const LineRun& r : runs)
            if (RunTouchesStaffLine(r.top, r.bottom, col))
                return true;
        return false;
    };

    bool bPrevTouch = false;
    LineRun prev{nTop, nBottom};
    for (;;) {
        if (ties_detail::SetExtent(set) >= L) {
            const int nx = SkipThickStretch(x, d);
            if (nx < 0)
                break;
            // The skipped columns get records whose bottom lies above their top, which the loops
            // over m_path pass by through IsEmpty.
            for (int c = x; c != nx; c += d)
                m_path.push_back({1, 0, c});
            x = nx;
        }
        const LineRun cur{set.front().top, set.back().bottom};
        const bool bTouch = touches(set, x);
        if (bTouch && bPrevTouch) {
            // Measures how far the outer edge went back against the bend. On a staff line, a jump
            // of a line's thickness or more means the curve has gone and only the line is left, so
            // the walk stops before this column is recorded.
            const int moved = b > 0 ? prev.bottom - cur.bottom : cur.top - prev.top;
            if (moved >= t)
                break;
        }
        m_path.push_back({cur.top, cur.bottom, x});
        // Compares this column with the nearest usable record at least k columns back, and with
        // that one alone.
        for (int i = int(m_path.size()) - 2; i >= 0; --i) {
            const LineTraceRecord& r = m_path[std::size_t(i)];
            if (r.IsEmpty() || std::abs(r.column - x) < k)
                continue;
            // The curve has to keep bending. With a spacing of 20, k is 4: if the run is 50..53
            // both here and four columns back, it has gone flat, so the end is that earlier column
            // and the path is cut there.
            const bool bStop = b > 0 ? (r.top >= cur.top && r.bottom >= cur.bottom)
                                     : (cur.top >= r.top && cur.bottom >= r.bottom);
            if (bStop) {
                const CPoint end = endOf(r.column, r.top, r.bottom);
                m_path.resize(std::size_t(i) + 1);
                return end;
            }
            break;
        }
        const int nx = x + d;
        if (nx < 0 || nx >= PageWidth())
            break;
        TouchingRuns(*this, nx, set, next);
        // At a staff line the ink can split into the curve and the line. The run furthest along
        // the bend is kept, the lowest for a falling curve and the topmost for a rising one.
        if (bTouch && next.size() > 1) {
            const LineRun keep = b > 0 ? *std::max_element(next.begin(), next.end(),
                                                           [](const LineRun& a, const LineRun& c) {
                                                               return a.bottom < c.bottom;
                                                           })
                                       : next.front();
            next.assign(1, keep);
        }
        if (next.empty())
            break;
        bPrevTouch = bTouch;
        // The jump test above needs the values of the column being left, so they are stored before
        // the sets are swapped.
        prev = cur;
        set.swap(next);
        x = nx;
    }
    // After a break the end is the last column with real ink, not a skipped one.
    for (auto it = m_path.rbegin(); it != m_path.rend(); ++it)
        if (!it->IsEmpty())
            return endOf(it->column, it->top, it->bottom);
    // Reached only when the first column was too tall and no way past it was found, so x is still
    // the starting column.
    return endOf(x, nTop, nBottom);
}

// Stretches the strip rather than shrinking it. From each side it finds the first column whose run
// is shorter than C() and extends the strip to that run's end, then returns the version that
// reaches further, the left one on a tie. Without such a column the strip comes back as it was.
CRect CLocLineSymbols::TrimmedRect(const CRect& rect, bool bGrowDown) const
{
    const int c = C();
    const int row = bGrowDown ? rect.top : rect.bottom - 1;
    auto grownAt = [&](int col, CRect& out) {
        int top = 0, bottom = 0;
        if (!ColumnRunAt(col, row, top, bottom) || bottom - top + 1 >= c)
            return false;
        out = rect;
        // ColumnRunAt gives an inclusive bottom, while the rectangle's bottom is exclusive.
        if (bGrowDown)
            out.bottom = std::max(out.bottom, bottom + 1);
        else
            out.top = std::min(out.top, top);
        return true;
    };
    CRect fromLeft = rect, fromRight = rect;
    for (int col = rect.left; col < rect.right; ++col)
        if (grownAt(col, fromLeft))
            break;
    for (int col = rect.right - 1; col >= rect.left; --col)
        if (grownAt(col, fromRight))
            break;
    if (bGrowDown)
        return fromLeft.bottom >= fromRight.bottom ? fromLeft : fromRight;
    return fromLeft.top <= fromRight.top ? fromLeft : fromRight;
}

// --- ties between notes ---

namespace {

// Tests the heads of all staves, not just the current one, since a curve searched from one stave
// can run close to the notes of another.
bool AnyNoteContains(CPageRecognizer& rec, int x, int y)
{
    const int nStaves = rec.StaveCount();
    for (int a = 0; a < nStaves; ++a) {
        CLocStave& stave = rec.GetStave(a);
        for (int j = 0; j < stave.StemCount(); ++j) {
            const CLocStem& stem = stave.m_stems[j];
            for (int n = 0; n < stem.m_nNotes && n < kStemNotes; ++n) {
                const CRect& r = stem.m_notes[n].headRect;
                if (stem.m_notes[n].found && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// Looks for one tie between two heads, above them when nDirection is positive and below them
// otherwise. A flat run of ink is taken as the crown of an arc, both ends are followed outwards,
// and a chain of cheap geometric tests comes before the net is asked. It adds at most one arc and
// returns at once.
bool CLocLineSymbols::SearchTie(const CRect& leftHead, const CRect& rightHead, int nDirection)
{
    if (!m_pPage || !m_pRecognizer)
        return false;
    const int s = S();
    const int h = H();
    // One and a half spacings beyond the head: 30 rows for a spacing of 20.
    const int b = (3 * s + 1) / 2;
    const bool bAbove = nDirection > 0;
    const int x0 = std::max(0, (leftHead.left + leftHead.right) / 2);
    const int x1 = std::min(PageWidth() - 1, (rightHead.left + rightHead.right) / 2);
    int y0, y1;
    if (bAbove) {
        y0 = leftHead.top - b;
        y1 = (rightHead.top + rightHead.bottom) / 2;
    } else {
        y0 = (leftHead.top + leftHead.bottom) / 2 + 1;
        y1 = rightHead.bottom + b;
    }
    y0 = std::max(0, y0);
    y1 = std::min(PageHeight() - 1, y1);
    if (x1 < x0 || y1 < y0)
        return false;

    const int thin = (4 * s + 3) / 6;
    const int minWidth = (s + 1) / 2;
    const int reach = (2 * s + 5) / 10;
    const int bend = bAbove ? 1 : -1;
    std::vector<std::pair<CPoint, CPoint>> seen;

    for (int step = 0; step <= y1 - y0; ++step) {
        // Rows go from the outer side towards the heads, so an arc is first met at its crown.
        const int row = bAbove ? y0 + step : y1 - step;
        int x = x0;
        while (x <= x1) {
            std::int16_t rs = std::int16_t(x), re = 0;
            const int colour = m_pPage->RowRunAt(&rs, &re, row);
            if (re <= x)
                break;
            // Moved on before the tests, so that each continue below goes to the next run.
            x = re;
            // Runs that leave the window are skipped whole, because their true ends lie outside
            // it.
            if (colour != 0 || rs < x0 || re - 1 > x1)
                continue;
            const int runLeft = rs, runRight = re - 1;
            if (re - rs < minWidth)
                continue;
            int lt = 0, lb = 0, rt = 0, rb = 0;
            if (!ColumnRunAt(runLeft, row, lt, lb) || !ColumnRunAt(runRight, row, rt, rb))
                continue;
            // Both end columns must be thin, under 13 rows for a spacing of 20, or the run belongs
            // to a head, beam or stem.
            if (lb - lt + 1 >= thin || rb - rt + 1 >= thin)
                continue;
            const CPoint leftEnd = FollowColumns(runLeft, lt, lb, -1, bend);
            const CPoint rightEnd = FollowColumns(runRight, rt, rb, 1, bend);
            if (rightEnd.x - leftEnd.x > h)
                continue;
            if (leftEnd.x < leftHead.left || rightEnd.x > rightHead.right)
                continue;
            // Each end must run on past the crown, by at least 4 columns for a spacing of 20; a
            // flat stroke gives no such gain, as FollowColumns stops where the bend stops.
            if (runLeft - leftEnd.x < reach || rightEnd.x - runRight < reach)
                continue;
            const int hi = std::min({leftEnd.y, rightEnd.y, row});
            const int lo = std::max({leftEnd.y, rightEnd.y, row});
            // The middle of an arc lies in open space; a head there means the outline of a note
            // was followed.
            if (AnyNoteContains(*m_pRecognizer, (leftEnd.x + rightEnd.x) / 2, (hi + lo) / 2))
                continue;
            const int dropL = bAbove ? leftEnd.y - row : row - leftEnd.y;
            const int dropR = bAbove ? rightEnd.y - row : row - rightEnd.y;
            if (dropL < s / 5 || dropR < s / 5)
                continue;
            // With a spacing of 20, a drop under 4 rows is refused outright and a drop of 4 is
            // doubtful. A doubtful curve goes when both its ends merge with staff lines, as a
            // slice of staff line would.
            if (dropL < s / 4 || dropR < s / 4) {
                int at = 0, ab = 0, bt = 0, bb = 0;
                const bool bLeft = ColumnRunAt(leftEnd.x, leftEnd.y, at, ab) && RunTouchesStaffLine(at, ab, leftEnd.x);
                const bool bRight =
                    ColumnRunAt(rightEnd.x, rightEnd.y, bt, bb) && RunTouchesStaffLine(bt, bb, rightEnd.x);
                if (bLeft && bRight)
                    continue;
            }
            const std::pair<CPoint, CPoint> ends(leftEnd, rightEnd);
            // Neighbouring rows of one arc lead to the same two ends, so each pair is judged once
            // in a call and the net is not asked again.
            if (std::find(seen.begin(), seen.end(), ends) != seen.end())
                continue;
            seen.push_back(ends);

            CArcheInfo arc(m_pPage, m_pRecognizer);
            arc.m_nCode = kArcTie;
            arc.m_nBelow = bAbove ? 0 : 1;
            arc.m_rect = TrimmedRect(CRect(runLeft, row, runRight + 1, row + 1), bAbove);
            arc.SetEnds(leftEnd, rightEnd);
            arc.m_nStave = OwningStave(m_nCurrent, -nDirection, arc.m_rect.left,
                                       (arc.m_rect.top + arc.m_rect.bottom) / 2);
            bool bDuplicate = false;
            for (int i = 0; i < m_arcs.GetSize() && !bDuplicate; ++i) {
                const CRect& other = m_arcs[i]->m_body;
                const std::int64_t smaller = std::min(RectArea(other), RectArea(arc.m_body));
                // Counts as a duplicate when the overlap covers at least half of the smaller body,
                // so 500 of 1000. An empty body cannot match, which also keeps the division from
                // zero.
                bDuplicate = smaller > 0 && RectOverlapArea(other, arc.m_body) * 1000 / smaller >= 500;
            }
            if (bDuplicate)
                continue;
            const CRect span(std::min(leftEnd.x, rightEnd.x), hi, std::max(leftEnd.x, rightEnd.x) + 1, lo + 1);
            if (span.left < 0 || span.top < 0 || span.right > PageWidth() || span.bottom > PageHeight())
                continue;
            const int cx = (span.left + span.right) / 2, cy = (span.top + span.bottom) / 2;
            const int sqLeft = cx - h / 2, sqTop = cy - h / 2;
            // The net gets a square of side h centred on the curve. It is not shifted inwards at
            // the page edge; a curve whose square does not fit is skipped.
            if (h <= 0 || sqLeft < 0 || sqTop < 0 || sqLeft + h > PageWidth() || sqTop + h > PageHeight())
                continue;
            if (!m_pRecognizer->m_pNets)
                continue;
            noveral::SymbolData label;
            m_pRecognizer->m_pNets->ClassifyShortTie(noveral::Rect{sqLeft, sqTop, h, h}, label);
            const int want = bAbove ? ties_detail::kShortTieAboveLabel : ties_detail::kShortTieBelowLabel;
            // The net must confirm the side as well as the shape.
            if (label.code != want)
                continue;
            // The working arc is local to this pass, so a heap copy goes into the list.
            m_arcs.Add(new CArcheInfo(arc));
            return true;
        }
    }
    return false;
}

// Pairs each note with the nearest later-searched stem that has a note of equal position within
// reach, and searches both sides of the pair. The outermost stems then get an assumed partner, for
// ties that lead out of this stave.
void CLocLineSymbols::FindTies()
{
    if (!m_pRecognizer || m_nCurrent < 0 || m_nCurrent >= m_pRecognizer->StaveCount())
        return;
    CLocStave& stave = m_pRecognizer->GetStave(m_nCurrent);
    const int nStems = std::min(stave.StemCount(), kStaveStems);
    // The two passes after the main loop index the first and last stem, so an empty stave must
    // leave here.
    if (nStems <= 0)
        return;
    const int limit = H() + S();
    auto notesOf = [&](int j) {
        std::vector<CRect> heads;
        std::vector<int> positions;
        const CLocStem& stem = stave.m_stems[j];
        // The two lists run in parallel and hold found notes only, so an index is not the note's
        // place in the stem.
        for (int n = 0; n < stem.m_nNotes && n < kStemNotes; ++n)
            if (stem.m_notes[n].found) {
                heads.push_back(stem.m_notes[n].headRect);
                positions.push_back(stem.m_notes[n].position);
            }
        return std::make_pair(heads, positions);
    };
    auto searchBoth = [this](const CRect& left, const CRect& right) {
        SearchTie(left, right, 1);
        SearchTie(left, right, -1);
    };
    for (int c = nStems - 1; c >= 0; --c) {
        const auto notes = notesOf(c);
        for (std::size_t n = 0; n < notes.first.size(); ++n) {
            const CRect& left = notes.first[n];
            bool bPaired = false;
            // A lower stem index is taken as further right, so the partner of stem c is sought
            // from c - 1 downwards.
            for (int j = c - 1; j >= 0 && !bPaired; --j) {
                const auto others = notesOf(j);
                for (std::size_t m = 0; m < others.first.size(); ++m) {
                    if (others.second[m] != notes.second[n])
                        continue;
                    const CRect& right = others.first[m];
                    // The signed distance between the facing edges. With a height of 80 and a
                    // spacing of 20 the limit is 100: edges at 200 and 290 give -91 and pass.
                    const int span = left.right - right.left - 1;
                    if (std::abs(span) > limit)
                        continue;
                    searchBoth(left, right);
                    // Set whether or not a tie was found, so a note is not tied across a nearer
                    // one of the same position.
                    bPaired = true;
                    break;
                }
            }
        }
    }
    const int h = H();
    // The leftmost stem may be the end of a tie begun elsewhere, so a copy of each head moved one
    // stave height left stands in for the missing note.
    for (const CRect& head : notesOf(nStems - 1).first) {
        CRect moved = head;
        moved.OffsetRect(-h, 0);
        searchBoth(moved, head);
    }
    // The same for the rightmost stem, with the assumed head on its right.
    for (const CRect& head : notesOf(0).first) {
        CRect moved = head;
        moved.OffsetRect(h, 0);
        searchBoth(head, moved);
    }
}

} // namespace bv
