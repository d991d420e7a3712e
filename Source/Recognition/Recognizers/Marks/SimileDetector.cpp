/*
 * Decides whether the ink in a box is a repeat sign made of a slash with a dot on either side,
 * lying between the second and fourth staff lines. Test reads the line positions at the box, lets
 * Refine fit the box to the ink, and only then has Score compare the rows with the expected shape.
 * Score sets the tolerances that NextRun and ScoreDotRow use, so neither may run before it. m_rect
 * and m_lines carry the state from step to step.
 */
#include "SimileDetector.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace {

// A row's runs as the score reads them.
struct SimileRow
{
    int n = 0;
    int firstStart = 0, firstEnd = 0;
    int lastStart = 0, lastEnd = 0;
};

} // namespace

SimileDetector::SimileDetector()
{
    m_lines.w[1] = 5;
}

void SimileDetector::Bind(const CPageRecognizer* pPage, const CRleImage* pRunPage, const StaveList* pStaves,
                          const noveral::Image* pImage)
{
    m_pPage = pPage;
    m_pRunPage = pRunPage;
    m_pStaves = pStaves;
    m_pImage = pImage;
}

// m_bUncertain is written only for an accepted score; after a refusal it still holds its earlier
// value.
bool SimileDetector::Judge(double dScore)
{
    if (dScore < kAccept)
        return false;
    m_bUncertain = dScore < kCertain ? 1 : 0;
    return true;
}

bool SimileDetector::Test(int nStave, const CRect& box)
{
    m_nStave = nStave;
    m_rect = box;
    if (!m_pStaves || nStave < 0 || nStave >= kMaxStaves || nStave >= m_pStaves->count)
        return false;
    const StaveRecord& stave = m_pStaves->records[nStave];
    if (stave.SampleCount() < 1 || stave.FirstSample()[1] != 5)
        return false;
    if (!m_pImage)
        return false;
    m_lines = LinesAtX{};
    m_lines.w[0] = box.left;
    m_lines.w[1] = 5;
    GetStaveLinesAt(m_lines, stave);
    // Four lines are enough at this column, since Line(3) is the highest one read.
    if (SampleLineCount(m_lines.w) < 4)
        return false;
    // The box may stick out by 15 percent of the distance between the two lines: for lines at 100
    // and 140, from 94 to 146.
    const int c = int((Line(3) - Line(1)) * 0.15);
    if (box.top < Line(1) - c || box.bottom > Line(3) + c)
        return false;
    if (!Refine())
        return false;
    return Judge(Score());
}

// Moves the top and bottom past the staff line ink, then the sides to where the column counts
// settle, and checks the size that results. m_rect may already be changed when it returns false.
bool SimileDetector::Refine()
{
    if (!m_pPage || !m_pPage->m_pPageInfo || !m_pRunPage || !m_pRunPage->m_pRowRuns || !m_pRunPage->m_pColumnRuns)
        return false;
    const int L2 = Line(1), L4 = Line(3);
    const int D = L4 - L2, f = D / 4;
    const CRleImage& page = *m_pRunPage;
    if (D <= 0 || L2 < 0 || L4 > page.Height())
        return false;
    const int nWidth = page.Width();
    if (m_rect.left < 0 || m_rect.right > nWidth || m_rect.left >= m_rect.right)
        return false;

    // Rows between lines 2 and 4 that are not black across the box.
    std::vector<std::int16_t> counts(std::size_t(D), 0);
    std::int16_t lo = 0, hi = 0, mean = 0;
    const ShortRect rows{std::int16_t(m_rect.left), std::int16_t(L2), std::int16_t(m_rect.right), std::int16_t(L4)};
    page.RowProfile(rows, &lo, &hi, &mean, counts.data(), page.m_pRowRuns);
    // A row black over 90 percent of the width is taken for staff line, not for the sign. The
    // first other row must come within a quarter of the distance from either line.
    const int t90 = int((m_rect.right - m_rect.left) * 0.9);
    for (int y = L2; y < L4; ++y) {
        if (counts[std::size_t(y - L2)] < t90) {
            if (y > L2 + f)
                return false;
            m_rect.top = y;
            break;
        }
    }
    for (int y = L4 - 1; y >= m_rect.top && y >= L2; --y) {
        if (counts[std::size_t(y - L2)] < t90) {
            if (y < L4 - f)
                return false;
            m_rect.bottom = y;
            break;
        }
    }
    if (m_rect.bottom <= m_rect.top)
        return false;

    auto column = [&](int x) {
        return int(CRleImage::CountBlackInLine(m_rect.top, m_rect.bottom, page.ColumnRuns(x)));
    };
    // A side is settled once this many columns in a row bring no change, a quarter of the line
    // distance: 10 columns for 40 rows. Each change moves the edge and starts the count again.
    const int nPatience = int((D / 2) * 0.5);
    int t = column(m_rect.left);
    int p = nPatience;
    for (int x = m_rect.left - 1; x >= 0 && p > 0; --x) {
        const int v = column(x);
        if (std::abs(v - t) > 1) {
            m_rect.left = x + 1;
            t = v;
            p = nPatience;
        } else {
            --p;
        }
    }
    // t still holds the last count seen on the left, which serves as the background here. Any
    // difference moves this edge, while the left side lets a difference of one pass.
    p = nPatience;
    for (int x = m_rect.right + 1; x < nWidth && p > 0; ++x) {
        const int v = column(x);
        if (v == t) {
            --p;
        } else {
            m_rect.right = x - 1;
            t = v;
            p = nPatience;
        }
    }
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // For a line distance of 40 the box must be wider than 15 and taller than 20.
    return w > (D / 2) * 0.75 && D / 2 < h && m_rect.top < L2 + f && L4 - f < m_rect.bottom;
}

int SimileDetector::NextRun(int x, int y, int& nStart, int& nEnd) const
{
    const CRleImage& page = *m_pRunPage;
    const int nWidth = page.Width();
    auto piece = [&](int at, int& s, int& e) {
        std::int16_t ps = std::int16_t(std::clamp(at, 0, 32767)), pe = 0;
        const int colour = page.RowRunAt(&ps, &pe, y);
        s = ps;
        e = pe;
        return colour;
    };
    int s = 0, e = 0;
    int t = piece(x, s, e);
    // Short pieces at the start are passed over, so the run returned may begin to the right of x.
    while (e - s < m_nGap && e < nWidth && e > s)
        t = piece(e, s, e);
    nStart = s;
    nEnd = e;
    for (int guard = 0; guard <= nWidth; ++guard) {
        if (nEnd >= nWidth)
            return t;
        int s2 = 0, e2 = 0;
        const int t2 = piece(nEnd, s2, e2);
        if (s2 >= nWidth || e2 <= s2)
            return t;
        if (t2 == t)
            return -1;
        if (e2 - s2 >= m_nGap)
            return t;
        int s3 = 0, e3 = 0;
        const int t3 = piece(e2, s3, e3);
        if (t3 != t || e3 <= s3)
            return -1;
        nEnd = e3;
    }
    return -1;
}

// Compares a row of the dot with the row before, p0 and p1 being the earlier edges. A positive m
// means that the dot is widening and a negative one that it narrows, its size counting the steps.
// At a limit of 2 and m = 1, a row going from 40..46 to 39..47 with two runs scores 1.0 and makes
// m 2.
double SimileDetector::ScoreDotRow(int n, int p0, int p1, int a, int b, int& m) const
{
    // An empty row is right only after the dot has narrowed for long enough.
    if (n == 0)
        return m <= -m_nMoveLimit ? 1.0 : 0.0;
    double v = n == 2 ? 0.25 : 0.0;
    const int mid2 = a + b;
    if (2 * p0 < mid2 && mid2 < 2 * p1)
        v += 0.25;
    // Once wide enough, the first edge to move inward turns the dot to narrowing before this row
    // is scored.
    if (m >= m_nMoveLimit && (a > p0 || b < p1))
        m = -1;
    if (m > 0) {
        if (a < p0)
            v += 0.25;
        else if (a == p0)
            v += m < m_nMoveLimit ? 0.125 : 0.25;
        else
            m = -1;
        if (b > p1)
            v += 0.25;
        else if (b == p1)
            v += m < m_nMoveLimit ? 0.125 : 0.25;
        else
            m = -1;
        if ((a < p0 && b >= p1) || (a == p0 && b > p1))
            m = m > 0 ? m + 1 : m - 1;
    } else {
        if (a > p0)
            v += 0.25;
        else if (a == p0)
            v += m > -m_nMoveLimit ? 0.125 : 0.25;
        if (b < p1)
            v += 0.25;
        else if (b == p1)
            v += m > -m_nMoveLimit ? 0.125 : 0.25;
        if ((a > p0 && b <= p1) || (a == p0 && b < p1))
            m -= 1;
    }
    return v;
}

// Walks the rows of one half through three stages: staff line rows at the start, then slash and
// dot, then the line that closes the half. A row adds at most 1 to the sum, and nRows runs on over
// both halves.
double SimileDetector::ScoreHalf(int nFirst, int nLast, bool bUpper, int& nRows)
{
    bool bOpened = false, bCrossbar = false, bDotSeen = false, bSlash = false, bPrevMulti = false;
    int s0 = 0, s1 = 0, p0 = 0, p1 = 0, m = 1, nTwoRun = 0;
    double sum = 0.0;
    for (int y = nFirst; y <= nLast; ++y) {
        ++nRows;
        // The row's runs inside the box.
        SimileRow row;
        int s = 0, e = 0;
        int t = NextRun(m_rect.left, y, s, e);
        if (t == 1 && e < m_rect.right)
            t = NextRun(e, y, s, e);
        if (t == 0 && s < m_rect.right) {
            row.n = 1;
            row.firstStart = row.lastStart = s;
            row.firstEnd = row.lastEnd = e;
            int x = e;
            for (int guard = 0; guard < m_rect.right - m_rect.left + 2; ++guard) {
                int s2 = 0, e2 = 0;
                const int t2 = NextRun(x, y, s2, e2);
                if (t2 < 0 || s2 >= m_rect.right || e2 <= x)
                    break;
                x = e2;
                if (t2 == 1)
                    continue;
                ++row.n;
                row.lastStart = s2;
                row.lastEnd = e2;
            }
        }
        const int n = row.n;
        // The slash leans to the right, so in the upper half it is the last run with the dot
        // before it, and in the lower half the other way round.
        const int slashA = bUpper ? row.lastStart : row.firstStart;
        const int slashB = bUpper ? row.lastEnd : row.firstEnd;
        const int dotA = bUpper ? row.firstStart : row.lastStart;
        const int dotB = bUpper ? row.firstEnd : row.lastEnd;
        // Runs come whole from the page and may reach beyond the box, hence the comparisons by
        // inequality.
        const bool bFull = n == 1 && row.firstStart <= m_rect.left && row.firstEnd >= m_rect.right;

        if (!bOpened) {
            sum += (n == 1 || n == 2) ? 1.0 : (n > 2 ? 0.25 : 0.0);
            if (n == 0 || n == 2 || (n == 1 && !bFull)) {
                bOpened = true;
                if (n > 0) {
                    s0 = slashA;
                    s1 = slashB;
                    bSlash = true;
                }
                if (n >= 2) {
                    p0 = dotA;
                    p1 = dotB;
                    bDotSeen = true;
                }
            }
        } else if (!bCrossbar) {
            double v = 0.0;
            if (n > 0 && bSlash) {
                // Going down, the slash should drift left: from 50..60 to 48..58 earns 0.5 for the
                // centre and 0.25 for each edge. Doubled centres avoid halves.
                const int mid2 = slashA + slashB;
                if (2 * s0 < mid2 && mid2 < 2 * s1)
                    v += 0.5;
                v += slashA < s0 ? 0.25 : (slashA == s0 ? 0.125 : 0.0);
                v += slashB < s1 ? 0.25 : (slashB == s1 ? 0.125 : 0.0);
            }
            if (bPrevMulti)
                v = v / 2 + ScoreDotRow(n, p0, p1, dotA, dotB, m) / 2;
            sum += v;
            if (n > 0) {
                s0 = slashA;
                s1 = slashB;
                bSlash = true;
            }
            if (n >= 2) {
                p0 = dotA;
                p1 = dotB;
                bDotSeen = true;
                ++nTwoRun;
            }
            // A full row counts as the closing line only after a dot was seen; before that it may
            // be ink still joined together.
            if (bFull && bDotSeen)
                bCrossbar = true;
        } else {
            if (n == 1) {
                const bool bLeft = row.firstStart <= m_rect.left, bRight = row.firstEnd >= m_rect.right;
                sum += bLeft && bRight ? 1.0 : (bLeft || bRight ? 0.25 : 0.0);
            } else if (n >= 2) {
                sum += 0.25;
            }
        }
        bPrevMulti = n >= 2;
    }
    // A half without its closing line, or with too few rows of two runs, keeps only half its sum.
    return bCrossbar && nTwoRun >= m_nTwoRunLimit ? sum : sum / 2;
}

double SimileDetector::Score()
{
    if (!m_pRunPage)
        return 0.0;
    const int L2 = Line(1), L3 = Line(2), L4 = Line(3);
    const double s = (L4 - L2) * 0.5;
    // The tolerances grow with the line spacing but have floors. A spacing of 20 gives a gap of 2,
    // a move limit of 2 and a two-run limit of 4.
    m_nGap = int(s / 10);
    if (m_nGap < 3)
        m_nGap = 2;
    m_nMoveLimit = int(s / 7);
    if (m_nMoveLimit < 3)
        m_nMoveLimit = 2;
    m_nTwoRunLimit = int(s / 5);
    if (m_nTwoRunLimit < 4)
        m_nTwoRunLimit = 3;
    int nRows = 0;
    // The third line's row belongs to the upper half alone, so no row is counted twice and the
    // quotient is a mean per row between 0 and 1.
    const double upper = ScoreHalf(L2 + 1, L3, true, nRows);
    const double lower = ScoreHalf(L3 + 1, L4, false, nRows);
    return nRows > 0 ? (upper + lower) / nRows : 0.0;
}

} // namespace bv
