// The long pedal line tracer: a thin line below a stave, scored on its
// length and its two ends, followed across the hooks that join its pieces.
#include "Recognition/Recognizers/Lines/LongPedalTracer.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>

namespace bv {

namespace {

// Covers start up to but not including end. The default is an empty white run, which both helpers
// return for a point off the page, so callers may step over the page edge and just test black.
struct PedalRun
{
    int start = 0;
    int end = 0; // exclusive
    bool black = false;
};

// The row goes in through p and comes back as the first row of the run that holds it; colour 0 is
// black. PedalRowRun does the same along a row, with the arguments in another order.
PedalRun PedalColumnRun(const CRleImage& rle, int x, int y)
{
    PedalRun r;
    if (x < 0 || x >= rle.Width() || y < 0 || y >= rle.Height())
        return r;
    std::int16_t p = std::int16_t(y), e = 0;
    r.black = rle.ColumnRunAt(x, &p, &e) == 0;
    r.start = p;
    r.end = e;
    return r;
}

PedalRun PedalRowRun(const CRleImage& rle, int x, int y)
{
    PedalRun r;
    if (x < 0 || x >= rle.Width() || y < 0 || y >= rle.Height())
        return r;
    std::int16_t p = std::int16_t(x), e = 0;
    r.black = rle.RowRunAt(&p, &e, y) == 0;
    r.start = p;
    r.end = e;
    return r;
}

int PedalLineCount(const CStaveParams& params)
{
    const StaveRecord* r = params.m_pStave;
    return r && r->SampleCount() > 0 ? SampleLineCount(r->FirstSample()) : 0;
}

} // namespace

// Keeps references only, so the page and the stave parameters must outlive the tracer.
LongPedalTracer::LongPedalTracer(const CRleImage& rle, const CStaveParams& params) : m_rle(rle), m_params(params)
{
}

// Interpolates the stave lines at the candidate's middle column and asks that the lowest one lies
// strictly above the candidate's top. A middle outside the sampled x range is refused, since there
// are no lines to measure against.
bool LongPedalTracer::IsBelowStave() const
{
    const StaveRecord* pStave = m_params.m_pStave;
    if (!pStave || pStave->SampleCount() == 0)
        return false;
    const int x = (m_candidate.left + m_candidate.right) / 2;
    if (x < pStave->FirstSample()[0] || x > pStave->LastSample()[0])
        return false;
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, *pStave);
    const int n = SampleLineCount(lines.w);
    if (n <= 0)
        return false;
    return lines.w[2 + n - 1] < m_candidate.top;
}

// Rebuilds m_extent from the ink itself, then scores how much of it is thin. A return before that
// point leaves the old extent in place, so callers must not read it after a zero.
double LongPedalTracer::LineScore()
{
    const int s = m_params.m_pStave ? m_params.m_pStave->w[kSwSpacing] : 0;
    const int cx = (m_candidate.left + m_candidate.right) / 2;
    const int row = m_candidate.bottom;
    if (s <= 0 || row < 0 || row >= m_rle.Height() || cx < 0 || cx >= m_rle.Width())
        return 0.0;

    // The line's vertical run at the middle column, through the bottom row
    // or beside the white gap there.
    PedalRun v = PedalColumnRun(m_rle, cx, row);
    if (!v.black) {
        // Takes the ink on the nearer side of the white run: with the row at 105 and white from
        // 103 to 120, the ink ending at row 102 wins.
        if (row - v.start < v.end - row)
            v = PedalColumnRun(m_rle, cx, v.start - 1);
        else
            v = PedalColumnRun(m_rle, cx, v.end);
        if (!v.black)
            return 0.0;
    }

    m_extent = CRect(cx, v.start, cx + 1, v.end);
    // The extent grows to the union of the row runs crossing this column, while the longest of
    // them gives the row on which columns are counted.
    int nBestRow = v.start, nBestLength = -1;
    for (int y = v.start; y < v.end; ++y) {
        const PedalRun h = PedalRowRun(m_rle, cx, y);
        if (!h.black)
            continue;
        m_extent.left = std::min<int>(m_extent.left, h.start);
        m_extent.right = std::max<int>(m_extent.right, h.end);
        if (h.end - h.start > nBestLength) {
            nBestLength = h.end - h.start;
            nBestRow = y;
        }
    }

    int nCounted = 0;
    for (int x = m_extent.left; x < m_extent.right; ++x) {
        const PedalRun c = PedalColumnRun(m_rle, x, nBestRow);
        if (!c.black)
            continue;
        // A column counts when its ink is thin and also stays within the tolerance of both extent
        // edges, which leaves out stems and letters crossing the line.
        if (c.end - c.start <= m_nTol && c.end - m_extent.top <= m_nTol && m_extent.bottom - c.start <= m_nTol)
            ++nCounted;
    }
    // Four spacings of thin columns give the full score: with a spacing of 20, 80 columns give 1.0
    // and 40 give 0.5.
    return std::min(1.0, 0.25 * nCounted / s);
}

// Follows the ink outwards from one end column and grades how it finishes. The middle row comes
// from m_saved, not m_extent, because the first end tested may already have moved the extent's top
// and bottom.
double LongPedalTracer::EndScore(int nEnd, int d)
{
    const int mid = (m_saved.top + m_saved.bottom) / 2;
    const int midX = (m_saved.left + m_saved.right) / 2;
    const PedalRun line = PedalRowRun(m_rle, midX, mid);
    if (!line.black)
        return 0.0;
    const int beyond = d < 0 ? line.start - 1 : line.end;
    if (beyond < 0 || beyond >= m_rle.Width())
        return 0.0;
    const PedalRun gap = PedalRowRun(m_rle, beyond, mid);
    if (gap.black)
        return 0.0;
    // The far side of the gap: the first black column past it, if any.
    const int far = d < 0 ? gap.start - 1 : gap.end;
    const bool bFarInPage = far >= 0 && far < m_rle.Width();

    int h = m_saved.top, g = m_saved.top;
    int x = nEnd, y = mid, nMoved = 0;
    bool bReached = false;
    // The walk starts on the end column's own run: the one through the
    // middle row, else the nearest one within the extent's rows.
    for (int k = 0; k < m_extent.Height(); ++k) {
        // Rows are tried outwards from the middle with offsets 0, -1, +1, -2, +2 and so on.
        const int yy = mid + ((k & 1) ? -(k + 1) / 2 : k / 2);
        if (yy < m_extent.top || yy >= m_extent.bottom)
            continue;
        const PedalRun c = PedalColumnRun(m_rle, x, yy);
        if (c.black) {
            h = std::min(h, c.start);
            g = std::max(g, c.end);
            y = (c.start + c.end) / 2;
            break;
        }
    }
    for (;;) {
        // Each step enters the next column at the middle of the current run, so the walk can climb
        // a slanting hook; white there ends it.
        const int nx = x + d;
        const PedalRun c = PedalColumnRun(m_rle, nx, y);
        if (!c.black)
            break;
        h = std::min(h, c.start);
        g = std::max(g, c.end);
        y = (c.start + c.end) / 2;
        x = nx;
        ++nMoved;
        if (bFarInPage && x == far) {
            bReached = true;
            break;
        }
    }

    // Ink sinking below the line's extent is not a pedal end, as hooks rise.
    if (g > m_extent.bottom)
        return 0.0;
    int nType = kEndPlain;
    // No step at all leaves a plain end. Reaching the next piece with a tall enough rise makes a
    // hook, and a short tall stub counts as running on; anything else scores zero.
    if (nMoved > 0) {
        if (bReached && h < mid && g + m_nTol >= mid && g - h > m_nTol)
            nType = kEndHook;
        else if (nMoved < m_nTol && g - h > m_nTol)
            nType = kEndRunsOn;
        else
            return 0.0;
        // The walk stopped one column beyond x; the end goes back onto x,
        // except at the far side of the gap, where it stays on the piece
        // before it.
        const int end = bReached ? x - d : x;
        if (d < 0)
            m_extent.left = end;
        else
            m_extent.right = end + 1;
        m_extent.top = std::min<int>(m_extent.top, h);
        m_extent.bottom = std::max<int>(m_extent.bottom, g);
    }
    (d < 0 ? m_nLeftEnd : m_nRightEnd) = nType;
    return 1.0;
}

double LongPedalTracer::Score()
{
    const double line = LineScore();
    if (line <= 0.0)
        return 0.0;
    m_saved = m_extent;
    const double left = EndScore(m_extent.left, -1);
    const double right = EndScore(m_extent.right - 1, +1);
    // One failed end caps the sum at 0.75, under the 0.875 that Passes asks. With both ends good
    // the line part must reach 0.75, which is three spacings of thin columns.
    return 0.5 * line + 0.25 * left + 0.25 * right;
}

// Sets the candidate, tolerance and end types anew before scoring, then extends over hooks. Extend
// calls back here through TryPiece, so the recursion goes on in one direction until a piece has no
// hook there.
bool LongPedalTracer::Passes(const CRect& rect, bool bExtendLeft, bool bExtendRight)
{
    m_candidate = rect;
    if (!IsBelowStave())
        return false;
    const int n = PedalLineCount(m_params);
    const int T = m_params.m_pStave ? m_params.m_pStave->w[kSwColumnBlack] : 0;
    m_nTol = n > 0 ? int(T * 2.5 / n) : 0;
    m_nLeftEnd = m_nRightEnd = kEndPlain;
    if (Score() < 0.875)
        return false;
    // Extending left scores another piece and overwrites both end types, so this line's own right
    // end is kept aside for the second test.
    const int nRight = m_nRightEnd;
    if (bExtendLeft && m_nLeftEnd == kEndHook)
        Extend(-1);
    m_nRightEnd = nRight;
    if (bExtendRight && m_nRightEnd == kEndHook)
        Extend(+1);
    return true;
}

bool LongPedalTracer::Trace(const CRect& rect)
{
    m_steps.clear();
    if (!Passes(rect, true, true))
        return false;
    // A bare line with two plain ends and no joined piece is refused, as nothing marks it as a
    // pedal.
    return !(m_nLeftEnd == kEndPlain && m_nRightEnd == kEndPlain && m_steps.empty());
}

bool LongPedalTracer::TryPiece(const CRect& rect, bool bExtendLeft, bool bExtendRight)
{
    return Passes(rect, bExtendLeft, bExtendRight);
}

// Tries the piece across the hook and merges it into the extent. A refused piece adds no steps,
// because Passes extends only after its score is met.
void LongPedalTracer::Extend(int d)
{
    const int mid = (m_saved.top + m_saved.bottom) / 2;
    // EndScore left the extent one column short of the next piece, so this column is that piece's
    // first ink.
    const int x = d < 0 ? m_extent.left - 1 : m_extent.right;
    const PedalRun run = PedalRowRun(m_rle, x, mid);
    if (!run.black)
        return;
    const CRect old = m_extent;
    const CRect oldCandidate = m_candidate;
    const CRect oldSaved = m_saved;
    const int oldTol = m_nTol, oldLeft = m_nLeftEnd, oldRight = m_nRightEnd;
    const CRect piece(run.start, old.top, run.end, old.bottom);
    if (!TryPiece(piece, d < 0, d > 0)) {
        m_candidate = piece;
        m_nTol = oldTol;
        // A piece with poor ends may still join on its line alone, with more than 0.8 of a spacing
        // of thin columns. Otherwise the whole state goes back to what it was before the attempt.
        if (!IsBelowStave() || LineScore() <= 0.2) {
            m_extent = old;
            m_candidate = oldCandidate;
            m_saved = oldSaved;
            m_nLeftEnd = oldLeft;
            m_nRightEnd = oldRight;
            return;
        }
        m_nLeftEnd = m_nRightEnd = kEndPlain;
    }
    const CRect added = m_extent;
    // The hook's x is the midpoint between the two pieces. Deeper calls push first, so hooks at
    // 300 and 500 on the right are stored as 500, 300; the list is not sorted.
    m_steps.push_back(d < 0 ? (added.right + old.left) / 2 : (added.left + old.right) / 2);
    m_extent.left = std::min(old.left, added.left);
    m_extent.top = std::min(old.top, added.top);
    m_extent.right = std::max(old.right, added.right);
    m_extent.bottom = std::max(old.bottom, added.bottom);
}

bool TakeLongPedalLine(CPageRecognizer& rec, const CRleImage& rle, const CStaveParams& params, int nStave,
                       const CRect& rect)
{
    if (!rec.m_pLongPedals)
        return false;
    if (rec.HitsLongPedal(rect))
        return true;
    LongPedalTracer tracer(rle, params);
    if (!tracer.Trace(rect))
        return false;
    rec.m_pLongPedals->MergeLongPedal(nStave, tracer.Extent(), tracer.Steps());
    return true;
}

} // namespace bv
