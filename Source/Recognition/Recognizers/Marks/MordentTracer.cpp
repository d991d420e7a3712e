/*
 * Looks for a zigzag ornament above or below a stem, a chord or a given box. The two Find entries
 * choose a start point and SearchColumn hops along one column from black run to black run, letting
 * TraceSide grow each into one run per column. m_runs and m_box hold the current trace, run k
 * belonging to column m_box.left + k. The middle stroke is erased from those runs before the score
 * reads their edges, so that order matters. m_tried holds the boxes already scored, and m_nState
 * drops below kNothing only on success.
 */
#include "MordentTracer.h"

#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

MordentTracer::MordentTracer(const CRleImage* pImage, const CStaveParams* pParams)
    : m_pImage(pImage), m_pParams(pParams)
{
}

// Gives 0 without a stave. SearchColumn then refuses to start, as its reach and size limits are
// multiples of this value.
int MordentTracer::Spacing() const
{
    return m_pParams && m_pParams->m_pStave ? m_pParams->m_pStave->w[kSwSpacing] : 0;
}

int MordentTracer::LineThickness() const
{
    if (!m_pParams || !m_pParams->m_pStave)
        return 0;
    // The division rounds down: a column black of 14 over five lines gives 2.
    const int n = SampleLineCount(m_pParams->m_pStave->FirstSample());
    return n > 0 ? m_pParams->m_pStave->w[kSwColumnBlack] / n : 0;
}

// The run of column x holding row y; true when it is black.
bool MordentTracer::BlackRunAt(int x, int y, int& y0, int& y1) const
{
    // pos takes the asked row in and brings the start of its run back, so y0 can lie well above y.
    std::int16_t pos = std::int16_t(y), end = 0;
    const bool black = m_pImage->ColumnRunAt(x, &pos, &end) == 0;
    y0 = pos;
    y1 = end;
    return black;
}

bool MordentTracer::OnStaffLine(int x, int y0, int y1) const
{
    // Without line samples no run counts as staff line, and a trace ends only on white, at the
    // page edge or at its size limits.
    if (!m_pParams || !m_pParams->m_pStave || m_pParams->m_pStave->SampleCount() < 1)
        return false;
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, *m_pParams->m_pStave);
    const int n = SampleLineCount(lines.w);
    for (int k = 0; k < n; ++k)
        if (lines.w[2 + k] >= y0 && lines.w[2 + k] < y1)
            return true;
    return false;
}

// Tries the column through the stem's middle first, up from its top and then down from its bottom,
// whatever the direction. Only when both fail does the direction choose the half of the notes box
// from which a second search starts. m_tried lasts from the first search to the second, so a shape
// that has failed is not scored again, and it is emptied on every way out.
bool MordentTracer::FindNearStem(const CRect& stemBox, const CRect& notesBox, int direction)
{
    m_nState = kNothing;
    int x = (stemBox.left + stemBox.right) / 2;
    bool found = false;
    if (SearchColumn(x, stemBox.top, -1)) {
        m_bAbove = 1;
        found = true;
    } else if (SearchColumn(x, stemBox.bottom, 1)) {
        m_bAbove = 0;
        found = true;
    }
    if (found) {
        m_tried.clear();
        return true;
    }
    const bool up = direction <= 0;
    CRect b = notesBox;
    const int m = (b.top + b.bottom) / 2;
    // The edge on the searched side is pulled in to the middle row, then pushed out to the end of
    // the black runs crossing that row. The second search thus starts at the ink, which may end
    // inside or beyond the given box.
    if (up)
        b.top = m;
    else
        b.bottom = m;
    if (m >= 0 && m < m_pImage->Height())
        for (int cx = std::max(0, int(b.left)); cx < b.right && cx < m_pImage->Width(); ++cx) {
            int y0 = 0, y1 = 0;
            if (!BlackRunAt(cx, m, y0, y1))
                continue;
            if (up)
                b.top = std::min<int>(b.top, y0);
            else
                b.bottom = std::max<int>(b.bottom, y1);
        }
    // An edge that comes back exactly to the given box ends the attempt without a second search.
    if (b == notesBox) {
        m_tried.clear();
        return false;
    }
    x = (b.left + b.right) / 2;
    m_nState = kNothing;
    if (up) {
        found = SearchColumn(x, b.top, -1);
        if (found)
            m_bAbove = 1;
        m_tried.clear();
        return found;
    }
    if (SearchColumn(x, b.bottom, 1))
        m_bAbove = 0;
    m_tried.clear();
    return m_nState < kNothing;
}

// With direction 0 the space below is searched only if nothing was found above. keepTried leaves
// the scored boxes in place, so that a following call passes over them. m_bAbove keeps its old
// value when nothing is found.
bool MordentTracer::FindAround(const CRect& box, int direction, bool keepTried)
{
    m_nState = kNothing;
    const int x = (box.left + box.right) / 2;
    bool found = false;
    if (direction <= 0 && SearchColumn(x, box.top, -1)) {
        m_bAbove = 1;
        found = true;
    }
    if (!found && direction >= 0 && SearchColumn(x, box.bottom, 1))
        m_bAbove = 0;
    if (!keepTried)
        m_tried.clear();
    return m_nState < kNothing;
}

// Each turn leaves the black run it stands in, crosses the white run behind it and traces the next
// black run as a candidate. A run that touches the limit of Reach ends the search; at a spacing of
// 20 the limit is 54 rows from y. Failed candidates also overwrite m_box, so it describes an
// ornament only after true.
bool MordentTracer::SearchColumn(int x, int y, int d)
{
    const int height = m_pImage->Height();
    if (x < 0 || x >= m_pImage->Width() || Spacing() <= 0)
        return false;
    const int reach = Reach();
    const int lo = y - reach, hi = y + reach;
    int n = y;
    while (lo <= n && n <= hi) {
        n += d;
        if (n < 0 || n >= height)
            return false;
        int y0 = 0, y1 = 0;
        if (BlackRunAt(x, n, y0, y1)) {
            if (d < 0) {
                if (y0 <= lo)
                    return false;
                n = y0 - 1;
            } else {
                if (y1 > hi)
                    return false;
                n = y1;
            }
            if (n < 0 || n >= height)
                return false;
        }
        // n stands on white here; passing the far end of that run lands on the nearest pixel of
        // the next black run.
        BlackRunAt(x, n, y0, y1);
        if (d < 0) {
            if (y0 <= lo)
                return false;
            n = y0 - 1;
        } else {
            if (y1 > hi)
                return false;
            n = y1;
        }
        if (n < 0 || n >= height)
            return false;
        if (!BlackRunAt(x, n, y0, y1))
            return false;
        // During the trace m_box.right is the last column itself, while m_box.bottom already lies
        // one past the last row.
        m_box = CRect(x, n, x, n);
        m_runs.assign(1, MordentRun{std::int16_t(y0), std::int16_t(y1)});
        m_box.top = y0;
        m_box.bottom = y1;
        // Both sides start from the same seed run, because TraceSide takes its rows by value. The
        // right side is not traced once the left has outgrown the limits.
        const bool left = TraceSide(-1, y0, y1);
        const bool both = left && TraceSide(1, y0, y1);
        if (m_box.right - m_box.left < Spacing()) {
            m_runs.clear();
            continue;
        }
        if (!both) {
            m_runs.clear();
            continue;
        }
        // Makes the right edge exclusive; RemoveExtremum relies on this when it takes right - 1
        // for the last column.
        m_box.right += 1;
        // The column can meet one shape in several runs, and an equal box is taken for the same
        // shape.
        if (std::find(m_tried.begin(), m_tried.end(), m_box) != m_tried.end()) {
            m_runs.clear();
            continue;
        }
        m_tried.push_back(m_box);
        const bool stroke = EraseMiddleStroke();
        const double score = ShapeScore();
        m_runs.clear();
        // With three extrema in each list the order score must reach 0.78. One list of two or four
        // lowers the count mean to 0.875 and raises that need to 0.905; two such lists give at
        // most 0.875 and fail.
        if (score >= 0.89) {
            m_nState = stroke ? kFoundWithStroke : kFound;
            return true;
        }
    }
    return false;
}

// Follows the ink one column at a time, each column's run being looked for at the middle row of
// the one before. True means that the ink ended or the page did; false means that the trace
// outgrew MaxWidth or MaxHeight and is no ornament.
bool MordentTracer::TraceSide(int step, int y0, int y1)
{
    const int width = m_pImage->Width();
    const int slack = LineThickness() + int(0.05 * Spacing());
    const int maxWidth = MaxWidth(), maxHeight = MaxHeight();
    for (;;) {
        const int x = (step < 0 ? int(m_box.left) : int(m_box.right)) + step;
        if (x < 0 || x >= width)
            return true;
        int probe = (y0 + y1) / 2;
        int r0 = 0, r1 = 0;
        // When the middle row is white, the black beside that gap is taken if it still touches the
        // rows of the previous run, the upper one first. After a run 10..20 a gap 14..30 moves the
        // probe to row 13, and a gap 5..17 moves it to row 17.
        if (!BlackRunAt(x, probe, r0, r1)) {
            const int g0 = r0, g1 = r1;
            if (y0 < g0 && g0 <= y1)
                probe = g0 - 1;
            else if (y0 <= g1 && g1 < y1)
                probe = g1;
            else
                return true;
            if (!BlackRunAt(x, probe, r0, r1))
                return true;
        }
        // A run about as thin as a staff line and lying on one is the line itself; following it
        // would drag the trace along the stave.
        if (r1 - r0 <= slack && OnStaffLine(x, r0, r1))
            return true;
        const MordentRun run{std::int16_t(r0), std::int16_t(r1)};
        if (step < 0) {
            m_runs.insert(m_runs.begin(), run);
            m_box.left = x;
        } else {
            m_runs.push_back(run);
            m_box.right = x;
        }
        m_box.top = std::min<int>(m_box.top, r0);
        m_box.bottom = std::max<int>(m_box.bottom, r1);
        y0 = r0;
        y1 = r1;
        if (maxWidth < m_box.right - m_box.left || maxHeight < m_box.bottom - m_box.top)
            return false;
    }
}

// Looks near the middle for a column whose run spans the whole box height, give or take 5 percent
// at one end. With 50 runs the columns 17 to 29 are examined. The runs around the stroke are then
// evened out, while m_box stays as it was.
bool MordentTracer::EraseMiddleStroke()
{
    const int n = int(m_runs.size());
    if (n < 1)
        return false;
    const int top = m_box.top, bottom = m_box.bottom;
    const int a = int(0.05 * (bottom - top));
    std::vector<MordentRun>& r = m_runs;
    int c = -1;
    for (int i = int(0.35 * n); i <= int(0.6 * n) - 1 && i < n; ++i)
        if ((r[i].y0 == top && r[i].y1 >= bottom - a) || (r[i].y0 <= top + a && r[i].y1 == bottom)) {
            c = i;
            break;
        }
    if (c < 0)
        return false;
    auto free = [&](int i) { return r[i].y0 != top && r[i].y1 != bottom; };
    // Walks left until the top edge starts to rise again in a run touching neither box edge, then
    // back over a flat stretch of equal tops. The walk to the right does the same with the bottom
    // edge going down.
    int j = c;
    while (j > 0 && !(free(j - 1) && r[j - 1].y0 < r[j].y0))
        --j;
    while (j < c && r[j + 1].y0 == r[j].y0 && free(j + 1))
        ++j;
    int e = c;
    while (e < n - 1 && !(free(e + 1) && r[e + 1].y1 > r[e].y1))
        ++e;
    while (e > c && r[e - 1].y1 == r[e].y1 && free(e - 1))
        --e;
    // The columns between the two ends get the average of the end runs, which leaves a flat piece
    // without extrema of its own inside.
    const MordentRun fill{std::int16_t((r[e].y0 + r[j].y0) / 2), std::int16_t((r[e].y1 + r[j].y1) / 2)};
    for (int i = j + 1; i < e; ++i)
        r[i] = fill;
    return true;
}

// Treats a stretch of equal values as one extremum, and the ends of the trace as if the edge
// turned there. Tops 7, 5, 5, 6 give one minimum over the columns 1 to 2 and maxima at the columns
// 0 and 3. Rows grow downward, so a minimum is a high point on the page.
void MordentTracer::Extrema(bool bBottom, std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const
{
    minima.clear();
    maxima.clear();
    const int n = int(m_runs.size());
    auto value = [&](int i) { return bBottom ? int(m_runs[i].y1) : int(m_runs[i].y0); };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Extremum>& out = pass == 0 ? minima : maxima;
        int k = 0;
        while (k < n) {
            const int v = value(k);
            int e = k + 1;
            while (e < n && value(e) == v)
                ++e;
            const bool before = k == 0 || (pass == 0 ? value(k - 1) >= v : value(k - 1) <= v);
            const bool after = e == n || (pass == 0 ? value(e) >= v : value(e) <= v);
            if (before && after)
                out.push_back(Extremum{std::int16_t(m_box.left + k), std::int16_t(m_box.left + e), v});
            k = e;
        }
    }
}

void MordentTracer::TopExtrema(std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const
{
    Extrema(false, minima, maxima);
}

void MordentTracer::BottomExtrema(std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const
{
    Extrema(true, minima, maxima);
}

namespace {

// Relies on the lists being in column order, as Extrema builds them: the last match is the
// nearest.
int NearestBefore(const std::vector<Extremum>& o, const Extremum& e)
{
    int found = -1;
    for (int k = 0; k < int(o.size()); ++k)
        if (o[k].x1 <= e.x0)
            found = k;
    return found;
}

int NearestAfter(const std::vector<Extremum>& o, const Extremum& e)
{
    for (int k = 0; k < int(o.size()); ++k)
        if (o[k].x0 >= e.x1)
            return k;
    return -1;
}

} // namespace

// Removes one-column extrema that lie too close to a neighbour of the opposite kind, by columns or
// by height. The scan starts afresh after each removal, since merging changes the neighbours. A
// list with a single element is left alone.
void MordentTracer::Prune(std::vector<Extremum>& list, std::vector<Extremum>& other, bool bByHeight) const
{
    const int s = Spacing();
    // The gap is at least 1, so that touching neighbours always count as close. The rise has no
    // such floor: below a spacing of 20 it is 0 and nothing is removed by height.
    const int gap = std::max(1, int(0.05 * s));
    const int rise = int(0.05 * s);
    // Every removal takes one element from either list.
    int guard = int(list.size() + other.size()) + 1;
    while (list.size() >= 2 && guard-- > 0) {
        int hit = -1;
        for (int i = 0; i < int(list.size()) && hit < 0; ++i) {
            const Extremum& e = list[i];
            if (e.x1 - e.x0 > 1)
                continue;
            const int p = NearestBefore(other, e), q = NearestAfter(other, e);
            bool close = false;
            if (bByHeight)
                close = (p >= 0 && std::abs(other[p].y - e.y) < rise) || (q >= 0 && std::abs(other[q].y - e.y) < rise);
            else
                close = (p >= 0 && e.x0 - other[p].x1 < gap) || (q >= 0 && other[q].x0 - e.x1 < gap);
            if (close)
                hit = i;
        }
        if (hit < 0)
            return;
        RemoveExtremum(list, other, hit);
    }
}

void MordentTracer::PruneByGap(std::vector<Extremum>& list, std::vector<Extremum>& other) const
{
    Prune(list, other, false);
}

void MordentTracer::PruneByHeight(std::vector<Extremum>& list, std::vector<Extremum>& other) const
{
    Prune(list, other, true);
}

// Takes out one extremum and joins its two opposite neighbours into one, so that minima and maxima
// keep alternating.
void MordentTracer::RemoveExtremum(std::vector<Extremum>& list, std::vector<Extremum>& other, int i) const
{
    std::vector<Extremum>* pL = &list;
    std::vector<Extremum>* pO = &other;
    if (i < 0 || i >= int(list.size()))
        return;
    // When the opposite extremum is just the outermost column of the box, that one is removed
    // instead and this one widens to the edge. The same holds at the right end.
    if (i == 0 && list[0].x0 == m_box.left + 1 && !other.empty() && other[0].x1 == m_box.left + 1) {
        std::swap(pL, pO);
        i = 0;
    } else if (i == int(list.size()) - 1 && list[i].x1 == m_box.right - 1 && !other.empty() &&
               other.back().x0 == m_box.right - 1) {
        std::swap(pL, pO);
        i = int(pL->size()) - 1;
    }
    std::vector<Extremum>& l = *pL;
    std::vector<Extremum>& o = *pO;
    const Extremum gone = l[i];
    const int before = NearestBefore(o, gone), after = NearestAfter(o, gone);
    int h = -1, p = -1;
    if (before >= 0 && after >= 0) {
        const int db = std::abs(o[before].y - gone.y), da = std::abs(o[after].y - gone.y);
        // The neighbour differing more in height survives, the later one on a tie. For a minimum
        // at 10 between maxima at 11 and 14, the one at 14 stays and takes over the columns of all
        // three.
        h = db > da ? before : after;
        p = h == before ? after : before;
    } else {
        h = before >= 0 ? before : after;
    }
    if (h >= 0) {
        o[h].x0 = std::min(o[h].x0, gone.x0);
        o[h].x1 = std::max(o[h].x1, gone.x1);
        if (p >= 0) {
            o[h].x0 = std::min(o[h].x0, o[p].x0);
            o[h].x1 = std::max(o[h].x1, o[p].x1);
        }
    }
    l.erase(l.begin() + i);
    if (p >= 0)
        o.erase(o.begin() + p);
}

double MordentTracer::CountScore(std::size_t n)
{
    if (n == 3)
        return 1.0;
    return n == 2 || n == 4 ? 0.5 : 0.0;
}

// Adds up to 1.0 when the centres follow the zigzag from left to right: bottom maximum, bottom
// minimum, top minimum, then the next bottom maximum, top maximum, bottom minimum and so on. Lists
// a and b are the top minima and maxima, c and d those of the bottom. A third extremum that is
// absent forfeits its share.
double MordentTracer::OrderScore(const std::vector<Extremum>& a, const std::vector<Extremum>& b,
                                 const std::vector<Extremum>& c, const std::vector<Extremum>& d)
{
    if (a.size() < 2 || b.size() < 2 || c.size() < 2 || d.size() < 2)
        return 0.0;
    auto overlap = [](const Extremum& p, const Extremum& q) {
        auto inside = [](const Extremum& u, const Extremum& v) {
            return (u.x0 >= v.x0 && u.x0 < v.x1) || (u.x1 > v.x0 && u.x1 <= v.x1);
        };
        return inside(p, q) || inside(q, p);
    };
    double o = 0.0;
    if (b[0].Centre() < a[0].Centre())
        o += 0.05;
    if (d[0].Centre() < c[0].Centre())
        o += 0.1;
    if (c[0].Centre() < a[0].Centre())
        o += 0.1;
    if (a[0].Centre() < d[1].Centre())
        o += 0.1;
    else if (overlap(a[0], d[1]))
        o += 0.05;
    if (d[1].Centre() < b[1].Centre())
        o += 0.1;
    if (b[1].Centre() < c[1].Centre())
        o += 0.1;
    if (c[1].Centre() < a[1].Centre())
        o += 0.1;
    if (d.size() >= 3) {
        if (a[1].Centre() < d[2].Centre())
            o += 0.1;
        else if (overlap(a[1], d[2]))
            o += 0.05;
        if (b.size() >= 3 && d[2].Centre() < b[2].Centre())
            o += 0.1;
        if (c.size() >= 3 && d.back().Centre() < c.back().Centre())
            o += 0.1;
    }
    if (b.size() >= 3 && a.size() >= 3 && b.back().Centre() < a.back().Centre())
        o += 0.05;
    return o;
}

double MordentTracer::ShapeScore()
{
    std::vector<Extremum> a, b, c, d;
    TopExtrema(a, b);
    BottomExtrema(c, d);
    // Each pruning can shrink both lists of its edge, so the later calls work on what the earlier
    // ones left.
    PruneByGap(a, b);
    PruneByGap(b, a);
    PruneByHeight(a, b);
    PruneByHeight(b, a);
    PruneByGap(c, d);
    PruneByGap(d, c);
    PruneByHeight(c, d);
    PruneByHeight(d, c);
    const double counts[4] = {CountScore(a.size()), CountScore(b.size()), CountScore(c.size()), CountScore(d.size())};
    // One list outside two to four extrema rejects the shape, however good the others are.
    for (double v : counts)
        if (v < 0.5)
            return 0.0;
    const double mean = (counts[0] + counts[1] + counts[2] + counts[3]) / 4.0;
    const double o = OrderScore(a, b, c, d);
    if (o < 0.5)
        return 0.0;
    return 0.5 * o + 0.5 * mean;
}

} // namespace bv
