/*
 * Searches a candidate rectangle for whole notes of one stave. ClassifyCandidate loads the stave,
 * cuts the candidate into slices about a line spacing high and has TryNote fit a rectangle to the
 * ink and test it; after a success the places diagonally beside it are tried, and at the end a net
 * can strike notes off the list. The tests pass their results on through members, so their order
 * matters: FindStaffLine has to come before the interior, position and crossing measurements that
 * read its answer. FindLinePositions, a free function, locates ledger lines and serves the check
 * of notes further from the stave.
 */
#include "WholeNoteClassifier.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/ShapeMoments.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace bv {

namespace {

// colour is the page's answer, 0 for black and anything else for white, and end is exclusive. The
// run is not clipped to a rectangle; callers do that where it matters.
struct NoteRun
{
    int colour = 1;
    int start = 0;
    int end = 0;
    bool Black() const { return colour == 0; }
    bool White() const { return colour != 0; }
};

NoteRun NoteRowRun(const CRleImage& page, int y, int x)
{
    // The clamp keeps the narrowing to 16 bits from wrapping round.
    std::int16_t s = std::int16_t(std::clamp(x, -1, 32767)), e = 0;
    NoteRun run;
    run.colour = page.RowRunAt(&s, &e, y);
    run.start = s;
    run.end = e;
    return run;
}

NoteRun NoteColumnRun(const CRleImage& page, int x, int y)
{
    std::int16_t s = std::int16_t(std::clamp(y, -1, 32767)), e = 0;
    NoteRun run;
    run.colour = page.ColumnRunAt(x, &s, &e);
    run.start = s;
    run.end = e;
    return run;
}

} // namespace

RectXYWH NoteNetWindow(const RectXYWH& rect, int a)
{
    // Halving before doubling makes the side even: a = 15 gives 2 * 22 = 44. With left 100 and
    // width 5 the centre is 204 / 2 = 102, so the window starts at 102 - 22 = 80.
    const int side = 2 * (3 * a / 2);
    const int cx = (2 * rect.left + rect.width - 1) / 2;
    const int cy = (2 * rect.top + rect.height - 1) / 2;
    return RectXYWH(cx - side / 2, cy - side / 2, side, side);
}

int FindLinePositions(const CPageRecognizer& rec, const CRect& window, const LinesAtX& lines, int* pList, int nMax,
                      int& nCount, int& nFirstPosition, CRect& ledgerRect, int nBeamTop, int nBeamBottom)
{
    nCount = 0;
    nFirstPosition = 0;
    const int width = window.right - window.left;
    if (width < 4 || window.bottom - window.top < 4 || !rec.m_pRunPage)
        return 0;
    const int n = SampleLineCount(lines.w);
    if (n < 1)
        return 0;
    const int topLine = lines.w[2], bottomLine = lines.w[1 + n];
    const int S = n > 1 ? (bottomLine - topLine) / (n - 1) : lines.w[kSampleWords - 1];
    if (S <= 0)
        return 0;
    const CRleImage& page = *rec.m_pRunPage;
    // The search for ledger lines starts from the outer stave lines, so the rows between the
    // window and the stave are scanned too, to within a quarter spacing of the line.
    const int scanTop = std::max(0, std::min(window.top, bottomLine + S / 4));
    const int scanBottom = std::min(page.Height(), std::max(window.bottom, topLine - S / 4));
    const int rows = scanBottom - scanTop;
    if (rows <= 0)
        return 0;

    // Row counts, dark runs and their thickness.
    std::vector<int> count(std::size_t(rows), 0), thick(std::size_t(rows), 0);
    const int left = std::max(0, window.left), right = std::min(page.Width(), window.right);
    for (int i = 0; i < rows; ++i)
        count[std::size_t(i)] = right > left ? CRleImage::CountBlackInLine(left, right, page.RowRuns(scanTop + i)) : 0;
    for (int i = 0; i < rows;) {
        if (count[std::size_t(i)] * 2 <= width) {
            ++i;
            continue;
        }
        int j = i;
        while (j < rows && count[std::size_t(j)] * 2 > width)
            ++j;
        for (int k = i; k < j; ++k)
            thick[std::size_t(k)] = j - i;
        i = j;
    }
    // Local maxima that are strong enough.
    const int u = rec.m_nSmallUnit > 0 ? rec.m_nSmallUnit : 1;
    std::vector<char> keep(std::size_t(rows), 0);
    for (int i = 1; i < rows; ++i) {
        if (count[std::size_t(i)] <= count[std::size_t(i - 1)])
            continue;
        int j = i;
        while (j + 1 < rows && count[std::size_t(j + 1)] == count[std::size_t(i)])
            ++j;
        if (j + 1 < rows && count[std::size_t(j + 1)] > count[std::size_t(i)]) {
            i = j;
            continue;
        }
        const int mid = (i + j) / 2;
        // A peak needs five sixths of the width, and one in a thin dark run is let off a sixth. At
        // width 24 the bar is 123 / 6 = 20, or 16 with the bonus of 27 / 6 = 4. For u = 10, thin
        // means under 26 / 5 = 5 rows.
        const int bonus = thick[std::size_t(mid)] < (2 * u + 6) / 5 ? (width + 3) / 6 : 0;
        if (count[std::size_t(mid)] + bonus >= (5 * width + 3) / 6)
            keep[std::size_t(mid)] = 1;
        i = j;
    }
    auto strongest = [&](int lo, int hi) {
        int best = -1;
        for (int y = lo; y <= hi; ++y) {
            const int i = y - scanTop;
            if (i >= 0 && i < rows && keep[std::size_t(i)] && (best < 0 || count[std::size_t(i)] > count[std::size_t(best - scanTop)]))
                best = y;
        }
        return best;
    };
    const bool bBand = nBeamTop < nBeamBottom;
    int nSeen = 0;
    // A line inside the beam band is not counted and leaves ledgerRect alone, yet its row still
    // serves as the base for the next step.
    auto seen = [&](int y) {
        if (bBand && y >= nBeamTop && y < nBeamBottom)
            return;
        ++nSeen;
        const CRect line(window.left, y, window.right, y + 1);
        if (ledgerRect.IsRectEmpty())
            ledgerRect = line;
        else
            ledgerRect.UnionRect(ledgerRect, line);
    };
    // The next ledger line is looked for F to G rows from the last one, 14 to 27 at S = 20.
    // Measuring from the row found lets the search follow uneven spacing. Where nothing is found,
    // a line is assumed S away; it can be listed but is not counted.
    const int F = (3 * S + 2) / 4 - 1, G = 4 * S / 3 + 1;
    auto inside = [&](int y) { return y >= window.top && y < window.bottom; };

    struct Listed
    {
        int y;
        int position;
    };
    // Positions differ by two from line to line. With five lines the stave runs from 136 at the
    // top to 128 at the bottom, the first ledger line above is 138 and the first below is 126.
    std::vector<Listed> above, staff, below;
    // Ledger lines above, outward from the top line.
    for (int c = topLine, position = 133 + n; c - S >= scanTop; position += 2) {
        const int lo = std::min(std::max(scanTop, c - G), scanBottom - 1);
        const int hi = std::min(std::max(scanTop, c - F), scanBottom - 1);
        if (lo > hi)
            break;
        int y = strongest(lo, hi);
        if (y >= 0)
            seen(y);
        else
            y = c - S;
        if (inside(y))
            above.push_back({y, position});
        c = y;
    }
    // Stave lines.
    if (topLine < window.bottom) {
        for (int k = 0; k < n; ++k) {
            const int y = lines.w[2 + k];
            if (y >= window.top)
                staff.push_back({y, 131 + n - 2 * k});
            if (y >= window.bottom)
                break;
        }
    }
    // Ledger lines below.
    for (int c = bottomLine, position = 131 - n; c + S < scanBottom; position -= 2) {
        const int lo = std::min(c + F, scanBottom - 1);
        const int hi = std::min(c + G, scanBottom - 1);
        if (lo > hi)
            break;
        int y = strongest(lo, hi);
        if (y >= 0)
            seen(y);
        else
            y = c + S;
        if (inside(y))
            below.push_back({y, position});
        c = y;
    }
    // above was gathered from the stave outward, so it is reversed to make the list run down the
    // page. If nMax cuts the list, the lowest lines are lost; the returned number of lines seen is
    // not affected.
    std::vector<Listed> all(above.rbegin(), above.rend());
    all.insert(all.end(), staff.begin(), staff.end());
    all.insert(all.end(), below.begin(), below.end());
    for (const Listed& l : all) {
        if (nCount >= nMax)
            break;
        if (nCount == 0)
            nFirstPosition = l.position;
        if (pList)
            pList[nCount] = l.y;
        ++nCount;
    }
    return nSeen;
}

// The pointers are just stored. SetStave refuses a null page or stave list, a null profile turns
// off the second try in ClassifyCandidate, and without a recognizer the net is not asked and notes
// that need ledger lines are refused.
CWholeNoteClassifier::CWholeNoteClassifier(const CRleImage* pPage, const StaveList* pStaves, std::int16_t* pProfile,
                                           int nProfileRoom, CPageRecognizer* pRecognizer)
    : m_pPage(pPage), m_pStaves(pStaves), m_pProfile(pProfile), m_nProfileRoom(nProfileRoom),
      m_pRecognizer(pRecognizer)
{
}

// Once the list is full, further notes are dropped without a sign; TryNote still answers true for
// them.
void CWholeNoteClassifier::AddFound(const CRect& rect, int code)
{
    if (m_nFound >= kMaxFound)
        return;
    m_found[m_nFound].rect = rect;
    m_found[m_nFound].code = code;
    ++m_nFound;
}

// Copies the stave record and sets a and T, which the fitting and testing methods read, so it has
// to succeed before they run. A spacing of 0 is refused because the tests divide by a.
bool CWholeNoteClassifier::SetStave(int nStave)
{
    if (!m_pPage || !m_pStaves || nStave < 0 || nStave >= kMaxStaves || nStave >= m_pStaves->count)
        return false;
    m_stave = m_pStaves->records[nStave];
    a = m_stave.w[kSwSpacing];
    T = m_stave.w[kSwColumnBlack];
    return a > 0;
}

LinesAtX CWholeNoteClassifier::LinesAt(int x) const
{
    LinesAtX lines{};
    lines.w[0] = x;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, m_stave);
    return lines;
}

int CWholeNoteClassifier::ColumnHeight(int x, int y) const
{
    const NoteRun run = NoteColumnRun(*m_pPage, x, y);
    return run.Black() ? run.end - run.start : 0;
}

bool CWholeNoteClassifier::RowWhiteAcross(int y, int left, int right) const
{
    const NoteRun run = NoteRowRun(*m_pPage, y, left);
    return run.White() && run.start <= left && run.end >= right;
}

bool CWholeNoteClassifier::RowBlackAcross(int y, int left, int right) const
{
    const NoteRun run = NoteRowRun(*m_pPage, y, left);
    return run.Black() && run.start <= left && run.end >= right;
}

bool CWholeNoteClassifier::ClassifyCandidate(const CRect& rect, int nStave, int& nOut, const CStaveParams*)
{
    nOut = 0;
    if (nStave >= kMaxStaves || !SetStave(nStave))
        return false;
    CRect R = rect;
    const CRleImage& page = *m_pPage;
    R.left = std::max(R.left, 0);
    R.top = std::max(R.top, 0);
    R.right = std::min(R.right, page.Width());
    R.bottom = std::min(R.bottom, page.Height());
    if (R.right <= R.left || R.bottom <= R.top)
        return false;
    // The number of slices is taken before the white top rows are shed, their height after: 50
    // rows at a = 20 give 50 / 18 = 2 slices, and with 4 white rows gone each is 23 high. A count
    // of 0 is treated as one slice.
    m_nSlices = int((R.bottom - R.top) / (0.9 * a));
    while (R.top < R.bottom && RowWhiteAcross(R.top, R.left, R.right))
        ++R.top;

    ClearFound();
    const int height = R.bottom - R.top;
    const int e = m_nSlices > 0 ? height / m_nSlices : height;
    const int nSlices = std::max(m_nSlices, 1);
    for (int i = 0; i < nSlices && e > 0; ++i) {
        const CRect slice(R.left, R.top + i * e, R.right, R.top + (i + 1) * e);
        CRect r = slice;
        if (TryNote(r)) {
            TryNeighbours(r);
        } else if (R.right - R.left > 2) {
            // Past the thinnest column of the slice.
            const int n = slice.right - slice.left;
            if (n > m_nProfileRoom || !m_pProfile)
                continue;
            std::int16_t lo = 0, hi = 0, mean = 0;
            std::fill(m_pProfile, m_pProfile + n, std::int16_t(0));
            const ShortRect sr{std::int16_t(slice.left), std::int16_t(slice.top), std::int16_t(slice.right),
                               std::int16_t(slice.bottom)};
            page.ColumnProfile(sr, &lo, &hi, &mean, m_pProfile, page.m_pColumnRuns, nullptr);
            int k = 0;
            while (k < n && m_pProfile[k] != lo)
                ++k;
            // TryNote has already reshaped r, so the second try starts from the untouched slice,
            // cut just right of the first column with the lowest count.
            CRect again = slice;
            again.left = slice.left + k + 1;
            if (again.left < again.right && TryNote(again))
                TryNeighbours(again);
        }
    }

    // The whole-notes net confirms each note.
    for (int i = 0; i < m_nFound;) {
        const CRect& f = m_found[i].rect;
        const RectXYWH w = NoteNetWindow(RectXYWH(f.left, f.top, f.right - f.left, f.bottom - f.top), a);
        bool bKeep = true;
        // A note whose window leaves the page is kept without asking the net.
        if (m_pRecognizer && m_pRecognizer->IsRectInPage(w.left, w.top, w.width, w.height)) {
            noveral::SymbolData answer;
            if (m_pRecognizer->m_pNets)
                m_pRecognizer->m_pNets->ClassifyWholeNote(noveral::Rect{w.left, w.top, w.width, w.height}, answer);
            bKeep = answer.code == 97;
        }
        if (bKeep) {
            ++i;
        } else {
            for (int k = i; k + 1 < m_nFound; ++k)
                m_found[k] = m_found[k + 1];
            --m_nFound;
        }
    }
    return m_nFound > 0;
}

bool CWholeNoteClassifier::TryNote(CRect& r)
{
    // A rectangle under 1.3 spacings wide is first widened to the mean width of the accepted notes
    // or, with none yet, to 2 * a: at a = 20, 25 columns become 40. Rows and sides are then fitted
    // in turn, because TrimRows measures white against the current width and FitSides probes the
    // current middle row.
    if ((r.right - r.left) / double(a) < 1.3)
        r.right = r.left + (m_nAccepted > 0 ? int(m_dMeanWidth) : 2 * a);
    TrimRows(r);
    FitSides(r);
    TrimRows(r);
    ExtendRows(r);
    FitSides(r);
    if (!(r.bottom - r.top > 0.5 * a && r.right - r.left > 0.5 * a))
        return false;
    if (TestWholeNote(r) == 0)
        return false;
    AddFound(r, m_nCode);
    return true;
}

void CWholeNoteClassifier::TrimRows(CRect& r) const
{
    const CRleImage& page = *m_pPage;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    // Going out from the middle, the first row whose white run at the left edge covers more than
    // half the width ends the note; the right edge is asked when no row passes on the left. At
    // width 40, 21 white columns cut and 20 do not.
    const int mid = r.top + h / 2;
    auto fromLeft = [&](int y) {
        const NoteRun run = NoteRowRun(page, y, r.left);
        return run.White() && (run.end - r.left) * 2 > w;
    };
    auto fromRight = [&](int y) {
        const NoteRun run = NoteRowRun(page, y, r.right - 1);
        return run.White() && (r.right - run.start) * 2 > w;
    };
    int found = -1;
    for (int y = mid - 1; y >= r.top && found < 0; --y)
        if (fromLeft(y))
            found = y;
    for (int y = mid - 1; y >= r.top && found < 0; --y)
        if (fromRight(y))
            found = y;
    const int top = found >= 0 ? found + 1 : r.top;
    found = -1;
    for (int y = mid; y < r.bottom && found < 0; ++y)
        if (fromLeft(y))
            found = y;
    for (int y = mid; y < r.bottom && found < 0; ++y)
        if (fromRight(y))
            found = y;
    if (found >= 0)
        r.bottom = found;
    r.top = std::min(top, r.bottom);
}

void CWholeNoteClassifier::FitSides(CRect& r) const
{
    const CRleImage& page = *m_pPage;
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const int m = (r.top + r.bottom) / 2;
    const int nWidth = page.Width();
    const int thin = int(std::ceil(0.4 * a));
    const int margin = std::max(2, int(0.1 * a));

    // 1. Left while the column runs do not grow.
    int prev = ColumnHeight(r.left, m);
    while (r.left > 0) {
        const int h = ColumnHeight(r.left - 1, m);
        if (h > prev)
            break;
        // An equal column is passed when the one beyond it is lower. Otherwise the stretch is
        // flat, like a stave line or white paper, and the walk ends.
        if (h == prev && ColumnHeight(r.left - 2, m) >= h)
            break;
        --r.left;
        prev = h;
    }
    // 2. Right over white.
    while (r.left < r.right && NoteColumnRun(page, r.left, m).White())
        ++r.left;
    // 3. Right over thin columns.
    while (r.left < r.right && ColumnHeight(r.left, m) <= thin) {
        const int h0 = ColumnHeight(r.left, m), h1 = ColumnHeight(r.left + 1, m), h2 = ColumnHeight(r.left + 2, m);
        // A thin column stays when the next two each rise by more than the margin, as at the steep
        // flank of a note. At a = 32 thin is up to 13 and the margin 3, so heights 4, 8, 13 stop
        // the trimming.
        if (h1 - h0 > margin && h2 - h1 > margin)
            break;
        ++r.left;
    }
    // 4. Right while the clipped runs do not grow.
    auto clipped = [&](int x) {
        const NoteRun run = NoteColumnRun(page, x, m);
        return run.Black() ? std::min(run.end, int(r.bottom)) - std::max(run.start, int(r.top)) : 0;
    };
    prev = clipped(r.right);
    int equal = 0;
    while (r.right + 1 < nWidth) {
        const int h = clipped(r.right + 1);
        if (h > prev)
            break;
        equal = h == prev && h < 0.5 * a ? equal + 1 : 0;
        ++r.right;
        prev = h;
        // Four equal low columns in a row are taken for a flat tail, and the walk steps back over
        // them.
        if (equal > 3) {
            r.right -= equal;
            break;
        }
    }
    // 5. One further, then left over white.
    ++r.right;
    while (r.right > r.left && NoteColumnRun(page, r.right, m).White())
        --r.right;
    // 6. Left over thin columns.
    while (r.right > r.left && ColumnHeight(r.right, m) <= thin) {
        const int h0 = ColumnHeight(r.right, m), h1 = ColumnHeight(r.right - 1, m), h2 = ColumnHeight(r.right - 2, m);
        if (h1 - h0 > margin && h2 - h1 > margin)
            break;
        --r.right;
    }
}

void CWholeNoteClassifier::ExtendRows(CRect& r) const
{
    // A rectangle already one spacing high is left alone, but growth once begun does not stop at
    // that height. It follows the middle of the run in the edge row, white or black, while the
    // black run beyond lies strictly between the sides; a stave line reaching past them ends it.
    if (r.bottom - r.top >= a || r.right <= r.left || r.bottom <= r.top)
        return;
    const CRleImage& page = *m_pPage;
    const int nHeight = page.Height();
    int x = (r.left + r.right) / 2;
    while (r.bottom < nHeight) {
        const NoteRun here = NoteRowRun(page, r.bottom - 1, x);
        const int cx = (here.start + here.end) / 2;
        const NoteRun below = NoteRowRun(page, r.bottom, cx);
        if (!(below.Black() && below.start > r.left && below.end < r.right))
            break;
        ++r.bottom;
        x = (below.start + below.end) / 2;
    }
    x = (r.left + r.right) / 2;
    while (r.top > 0) {
        const NoteRun here = NoteRowRun(page, r.top, x);
        const int cx = (here.start + here.end) / 2;
        const NoteRun above = NoteRowRun(page, r.top - 1, cx);
        if (!(above.Black() && above.start > r.left && above.end < r.right))
            break;
        --r.top;
        x = (above.start + above.end) / 2;
    }
}

int CWholeNoteClassifier::TestWholeNote(const CRect& r)
{
    m_nResult = 0;
    m_nWidth = std::int16_t(r.right - r.left);
    m_nHeight = std::int16_t(r.bottom - r.top);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    const CRleImage& page = *m_pPage;
    FindStaffLine(r);
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        if (CRleImage::CountBlackInLine(r.left, r.right, page.RowRuns(y)) == 0)
            return 0;
    }
    m_nHoleWidth = 0;
    m_nHoleHeight = 0;
    MeasureInterior(r);
    m_nCode = std::int16_t(PositionCode(r));
    // A stave position can be taken once, so a note met again at the same position through
    // TryNeighbours is not listed twice.
    for (int i = 0; i < m_nFound; ++i) {
        if (m_found[i].code == m_nCode)
            return 0;
    }
    m_nCrossings = std::int16_t(CountCrossings(r));

    const double A = a;
    const double w = m_nWidth, h = m_nHeight;
    // At a = 20 this asks for a hole 10 to 20 rows high and 5 to 18 columns wide, in a note 10 to
    // 30 rows high and up to 50 columns wide, from 26 on a line or from 27 in a space.
    const bool bOk = m_nCode >= 117 && m_nCode <= 145 && m_nCrossings < 3 && m_nHoleHeight / A > 0.49 &&
                     m_nHoleHeight / A < 1.01 && (m_bOnLine || m_nMeanHoleWidth > 3) && m_dHoleRatio < 0.4 &&
                     m_nHoleWidth / A > 0.24 && m_nHoleWidth / A < 0.91 && w / A > (m_bOnLine ? 1.29 : 1.32) &&
                     w / A < 2.51 && h / A > 0.49 && h / A < 1.51;
    if (!bOk)
        return 0;

    CShapeMoments moments(m_pPage);
    moments.Compute(r);
    m_dInvariant1 = moments.Invariant1();
    m_dInvariant2 = moments.Invariant2();
    const double i1 = m_dInvariant1, i2 = m_dInvariant2;
    const bool bSecond = i2 > 0.2 && i2 < 0.23;
    if (m_bOnLine) {
        // On a line, an i2 of 0.22 is refused for the first note and accepted once another has
        // been found.
        if (!(i1 > 0.24 && i1 < 0.37 && ((i2 > 0.06 && i2 < 0.205) || (bSecond && m_nFound > 0))))
            return 0;
    } else {
        if (!(i1 > 0.31 && i1 < 0.422 && ((i2 > 0.02 && i2 < 0.236) || (bSecond && (m_nFound > 0 || m_nCode == 127)))))
            return 0;
    }
    m_nResult = std::int16_t(CheckLedgerLines(r));
    if (m_nResult != 0) {
        // Running means, which TryNote uses for narrow rectangles: after a width of 40, a second
        // of 44 gives 20 + 22 = 42. A note that the net rejects later has still gone into them.
        const double n = m_nAccepted;
        m_dMeanHeight = n / (n + 1) * m_dMeanHeight + h / (n + 1);
        m_dMeanWidth = n / (n + 1) * m_dMeanWidth + w / (n + 1);
        ++m_nAccepted;
    }
    return m_nResult;
}

// Looks for a row that is black from side to side, less than a quarter of the height from the
// middle. Without one, m_nLineY stays -1 and the note counts as lying in a space. With one, it is
// on the line if the line is at least as near to the middle as to the closer edge.
void CWholeNoteClassifier::FindStaffLine(const CRect& r)
{
    m_bOnLine = 0;
    m_nLineY = -1;
    const int h = r.bottom - r.top;
    const int cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < h / 4; ++i) {
        for (int dir : {-1, 1}) {
            const int y = cy + dir * i;
            if (!RowBlackAcross(y, r.left, r.right))
                continue;
            // The line's further rows, away from the centre.
            int count = 0;
            for (int yy = y - dir; yy >= r.top && yy < r.bottom && RowBlackAcross(yy, r.left, r.right); yy -= dir)
                ++count;
            m_nLineY = std::int16_t(y - dir * (count / 2));
            m_bOnLine = std::min(r.bottom - m_nLineY, m_nLineY - r.top) >= std::abs(m_nLineY - cy) ? 1 : 0;
            return;
        }
    }
}

int CWholeNoteClassifier::HoleWidth(const CRect& r)
{
    m_nMeanHoleWidth = 0;
    const CRleImage& page = *m_pPage;
    const int cx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    int lo = INT_MAX, hi = INT_MIN;
    for (int x = cx; x < r.right; ++x) {
        const NoteRun run = NoteColumnRun(page, x, my);
        if (!run.Black())
            continue;
        const int s = std::max(run.start, int(r.top) + 1), e = std::min(run.end, int(r.bottom) - 1);
        if (s >= e)
            continue;
        // The black runs right of the centre are merged to get the rows of the hole's right wall.
        // A run strictly within the range gathered so far means that the wall is shrinking again,
        // so the range is complete.
        if (lo < hi && s > lo && e < hi)
            break;
        lo = std::min(lo, s);
        hi = std::max(hi, e);
    }
    if (lo >= hi)
        return 0;
    int best = 0, rows = 0, thin = 0;
    long long sum = 0;
    for (int y = lo; y < hi; ++y) {
        const NoteRun gap = NoteRowRun(page, y, cx);
        if (!gap.White())
            continue;
        const int width = gap.end - gap.start;
        best = std::max(best, width);
        sum += width;
        ++rows;
        if (gap.start > 0) {
            const NoteRun ink = NoteRowRun(page, y, gap.start - 1);
            if (ink.Black() && ink.end - ink.start < 5)
                ++thin;
        }
    }
    if (rows > 0)
        m_nMeanHoleWidth = int(sum / rows);
    // More than five rows with a left wall under 5 pixels thick void the widest gap, and the hole
    // width becomes 0.
    return thin > 5 ? 0 : best;
}

int CWholeNoteClassifier::HoleHeight(const CRect& r, double& dRatio) const
{
    dRatio = 1.0;
    const CRleImage& page = *m_pPage;
    const int cx = (r.left + r.right) / 2;
    int y = (r.top + r.bottom) / 2;
    while (y < r.bottom && !NoteColumnRun(page, cx, y).White())
        ++y;
    if (y >= r.bottom)
        return 0;
    const NoteRun gap = NoteRowRun(page, y, cx);
    const int gs = std::max(gap.start, int(r.left)), ge = std::min(gap.end, int(r.right));
    if (ge <= gs)
        return 0;
    int tallest = 0, higher = 0, prevStart = 0;
    for (int x = gs; x < ge; ++x) {
        const NoteRun col = NoteColumnRun(page, x, y);
        const int s = std::max(col.start, int(r.top)), e = std::min(col.end, int(r.bottom));
        tallest = std::max(tallest, e - s);
        // Counts columns where the hole's top lies higher than in the column before. Three of them
        // in a gap of 10 columns give a ratio of 0.3; TestWholeNote refuses 0.4 and more, a hole
        // that slants up to the right.
        if (x > gs && s < prevStart)
            ++higher;
        prevStart = s;
    }
    dRatio = double(higher) / (ge - gs);
    return tallest;
}

void CWholeNoteClassifier::MeasureInterior(CRect r)
{
    const CRleImage& page = *m_pPage;
    m_nHoleWidth = 0;
    m_nHoleHeight = 0;
    m_dHoleRatio = 0.0;
    if (!m_bOnLine) {
        m_nHoleWidth = std::int16_t(HoleWidth(r));
        m_nHoleHeight = std::int16_t(HoleHeight(r, m_dHoleRatio));
        const int cx = (r.left + r.right) / 2, w = r.right - r.left;
        for (int y : {int(r.top) + 1, int(r.bottom) - 2}) {
            const NoteRun gap = NoteRowRun(page, y, cx);
            // An enclosed white gap this wide next to the top or bottom edge means that the
            // outline is not closed there. The width of -1 then fails the lower limit in
            // TestWholeNote.
            if (gap.White() && gap.start > r.left && gap.end < r.right && gap.end - gap.start > 0.4 * w)
                m_nHoleWidth = -1;
        }
        return;
    }
    // T / 5 is the mean line thickness of a five-line stave: T = 20 allows 9 rows and T = 50
    // allows 12. A column with a thicker run at m_nLineY is passed over, as the line cannot be
    // told from the note's ink there.
    const int tolerance = T / 5 < 8 ? 9 : T / 5 + 2;
    const int cx = (r.left + r.right) / 2;
    bool bUpper = false, bLower = false;
    double upperRatio = 0.0, lowerRatio = 0.0;
    int upperBottom = 0, lowerTop = 0;
    CRect work = r;
    auto measure = [&](const CRect& half, double& ratio) {
        m_nHoleWidth = std::int16_t(std::max<int>(m_nHoleWidth, HoleWidth(half)));
        const int h = HoleHeight(half, ratio);
        if (h == 0 || h / double(a) > 0.8)
            return false;
        // So low a half has too few rows for its slant to mean much, so its ratio is left out.
        if (h < 0.3 * a)
            ratio = 0.0;
        m_nHoleHeight = std::int16_t(m_nHoleHeight + h);
        return true;
    };
    // Narrows work until x is its middle. HoleWidth and HoleHeight probe the middle column of what
    // they are given, so the half measured next is probed at x.
    auto mirror = [&](int x) {
        const int dl = x - work.left, dr = work.right - x;
        if (dl > dr)
            work.left = x - dr;
        else
            work.right = x + dl;
    };
    const int span = r.right - r.left;
    for (int k = 0; k < 2 * span && !(bUpper && bLower); ++k) {
        const int x = k % 2 == 0 ? cx + k / 2 : cx - (k + 1) / 2;
        if (x < r.left || x >= r.right)
            continue;
        const NoteRun line = NoteColumnRun(page, x, m_nLineY);
        if (!line.Black() || line.end - line.start > tolerance || line.start <= r.top || line.end >= r.bottom)
            continue;
        if (!bUpper) {
            const NoteRun gap = NoteColumnRun(page, x, line.start - 1);
            if (gap.White() && gap.start >= r.top) {
                bUpper = true;
                upperBottom = line.start;
                if (!measure(CRect(work.left, gap.start, work.right, line.start), upperRatio)) {
                    m_nHoleHeight = 0;
                    return;
                }
                mirror(x);
            }
        }
        if (!bLower) {
            const NoteRun gap = NoteColumnRun(page, x, line.end);
            if (gap.White() && gap.end <= r.bottom) {
                bLower = true;
                lowerTop = line.end;
                if (!measure(CRect(work.left, line.end, work.right, gap.end), lowerRatio)) {
                    m_nHoleHeight = 0;
                    return;
                }
                mirror(x);
            }
        }
    }
    // The stave line covers the middle rows of the hole, so its thickness is added: halves of 6
    // and 6 around a line of 3 give 15.
    if (bUpper && bLower)
        m_nHoleHeight = std::int16_t(m_nHoleHeight + lowerTop - upperBottom);
    m_dHoleRatio = std::max(upperRatio, lowerRatio);
}

int CWholeNoteClassifier::PositionCode(const CRect& r) const
{
    const int x = (r.left + r.right) / 2;
    const LinesAtX lines = LinesAt(x);
    const int n = SampleLineCount(lines.w);
    if (n < 1 || a <= 0)
        return 0;
    const int top = lines.w[2], bottom = lines.w[1 + n];
    const int c = (r.top + r.bottom) / 2;
    const double half = a / 2.0;
    // d counts half spacings up from the bottom line, whose code is 128. With a = 20, that line at
    // 200 and the centre at 171, d = 2.9 becomes p = 3 and the code 131.
    const double d = (bottom - c) / half;
    const double t = std::trunc(d);
    int p = d - t > 0.5 ? int(std::trunc(d + 1)) : int(t);
    const bool bEven = std::abs(p) % 2 == 0;
    // Lines have even codes and spaces odd ones. When p disagrees with m_bOnLine, the flag wins:
    // within the stave the code is taken from the line or space at the centre, and outside it p is
    // lowered by one.
    if (bEven == (m_bOnLine != 0))
        return 128 + p;
    if (c > bottom + half || c < top - half)
        return 128 + p - 1;
    if (m_bOnLine) {
        for (int i = 0; i < n && i < 5; ++i) {
            if (std::abs(lines.w[2 + i] - c) <= half)
                return 128 + 8 - 2 * i;
        }
    } else {
        for (int i = 0; i + 1 < n && i < 4; ++i) {
            if (lines.w[2 + i] <= c && c <= lines.w[3 + i])
                return 128 + 7 - 2 * i;
        }
    }
    return 128 + p - 1;
}

int CWholeNoteClassifier::CountCrossings(const CRect& r) const
{
    const CRleImage& page = *m_pPage;
    const int mid = (r.top + r.bottom) / 2;
    const int cx = (r.left + r.right) / 2;
    const int rows[3] = {(r.top + mid) / 2, mid, (mid + r.bottom) / 2};
    const int tall = int(0.2 * a);
    int best = 0;
    for (int k = 0; k < 3 && best <= 2; ++k) {
        const int y = rows[k];
        const bool bMiddle = k == 1;
        int count = 0;
        for (int x = r.left; x < r.right;) {
            const NoteRun run = NoteRowRun(page, y, x);
            if (run.end <= x)
                break;
            x = run.end;
            if (!run.Black())
                continue;
            const int s = std::max(run.start, int(r.left)), e = std::min(run.end, int(r.right));
            const int width = e - s;
            const int height = ColumnHeight((s + e) / 2, y);
            if (bMiddle) {
                // When the note is on a line, the low runs of the stave line itself are not
                // crossings.
                if (width < 3 || (m_bOnLine && height <= tall))
                    continue;
                // A run whose outer end is nearer to the centre than to either side is ink inside
                // the hole. Between sides 100 and 140, a run 122 to 126 ends 6 from the centre and
                // 14 from the right side, so the answer 9 fails the note; a wall 132 to 139 is
                // counted as usual.
                const int edge = (s + e) / 2 > cx ? e : s;
                const int toCentre = std::abs(edge - cx);
                if (toCentre < edge - r.left && toCentre < r.right - edge)
                    return 9;
            } else if (width < 3 && height <= tall) {
                continue;
            }
            ++count;
        }
        best = std::max(best, count);
    }
    return best;
}

int CWholeNoteClassifier::CheckLedgerLines(const CRect& r) const
{
    // Codes 127 to 137 lie on the stave or directly beside it and need no ledger line.
    const int code = m_nCode;
    if (code >= 128 && code <= 136)
        return 1;
    if (code == 127 || code == 137)
        return 1;
    if (!m_pRecognizer)
        return 0;
    const int x = (r.left + r.right) / 2;
    const LinesAtX lines = LinesAt(x);
    const int n = SampleLineCount(lines.w);
    if (n < 1)
        return 0;
    const int topLine = lines.w[2], bottomLine = lines.w[1 + n];
    const int grow = int((r.right - r.left) * 0.1);
    CRect window(r.left - grow, 0, r.right + grow, 0);
    int k = 0;
    // k counts half spacings from the outer stave line, so k / 2 ledger lines belong to the note:
    // 138 and 139 need one, 140 needs two. The window ends half a spacing short of the stave and
    // leaves out 0.3 spacings at the note's far edge.
    if (code > 136) {
        window.top = r.top + int(0.3 * a);
        window.bottom = topLine - a / 2;
        k = code - 136;
    } else {
        window.top = bottomLine + a / 2;
        window.bottom = r.bottom - int(0.3 * a);
        k = 128 - code;
    }
    const int nMax = std::min(k / 2 + 2, 20);
    int list[32];
    int count = 0, first = 0;
    CRect ledger(0, 0, 0, 0);
    const int seen = FindLinePositions(*m_pRecognizer, window, lines, list, nMax, count, first, ledger, 0, 0);
    // One line too many fails the note just as one too few does.
    return seen != 0 && seen == k / 2 ? 1 : 0;
}

// Tries the places one width aside and half a height up or down, where a chord's adjoining notes
// sit. A place that fails is tried again 0.7 widths further out: for a width of 45, at 76 columns
// instead of 45. TryNote lists what it finds, and the neighbours of those notes are not tried in
// turn.
void CWholeNoteClassifier::TryNeighbours(const CRect& n)
{
    const int w = n.right - n.left, h = n.bottom - n.top;
    const int further = int(0.7 * w);
    struct Step
    {
        int dx;
        int dy;
    } steps[] = {{-w, h / 2}, {w, h / 2}, {w, -h / 2}, {-w, -h / 2}};
    for (const Step& s : steps) {
        CRect r(n.left + s.dx, n.top + s.dy, n.right + s.dx, n.bottom + s.dy);
        if (TryNote(r))
            continue;
        const int out = s.dx < 0 ? -further : further;
        CRect r2(n.left + s.dx + out, n.top + s.dy, n.right + s.dx + out, n.bottom + s.dy);
        TryNote(r2);
    }
}

} // namespace bv
