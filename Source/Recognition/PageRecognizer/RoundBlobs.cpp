// Round blobs and augmentation dots.
#include "Recognition/PageRecognizer/RoundBlobs.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace roundblob {

// The black run of row y holding x as [start, end); false when x is white
// or outside the page.
bool BlackRowRun(const CRleImage& page, int x, int y, int& start, int& end)
{
    // The bounds come first because x is then narrowed to 16 bits and the row is looked up by y.
    if (y < 0 || y >= page.Height() || x < 0 || x >= page.Width())
        return false;
    // s goes in as the column asked for and comes back as the start of the run holding it; e is
    // one past its end. A result of 0 means black.
    std::int16_t s = std::int16_t(x), e = 0;
    if (page.RowRunAt(&s, &e, y) != 0)
        return false;
    start = s;
    end = e;
    return true;
}

// The first black run wider than 2 among the columns lo..hi of row y.
bool ProbeRange(const CRleImage& page, int lo, int hi, int y, int& start, int& end)
{
    // Jumps from run to run instead of pixel to pixel. Only x is kept in the page here; the
    // callers must pass a row inside it.
    for (int x = std::max(lo, 0); x <= hi && x < page.Width();) {
        std::int16_t s = std::int16_t(x), e = 0;
        const int colour = page.RowRunAt(&s, &e, y);
        // A run that does not end beyond x would leave the loop standing still.
        if (e <= x)
            break;
        // The run may begin left of lo or end right of hi; its full extent is returned.
        if (colour == 0 && e - s > 2) {
            start = s;
            end = e;
            return true;
        }
        x = e;
    }
    return false;
}

// Walks from row r in one direction while a fitting run continues; the
// last row that had one.
int WalkExtent(const CRleImage& page, int J, int r, int dir, int limit, int m, int M)
{
    // The search window starts as the single column J and moves to the last fitting run, so the
    // walk can follow a shape whose rows shift sideways.
    int lo = J, hi = J;
    int last = r;
    for (int y = r; dir < 0 ? y >= limit : y <= limit; y += dir) {
        int s = 0, e = 0;
        if (!ProbeRange(page, lo, hi, y, s, e))
            break;
        const int w = e - s;
        // Widths from m to M move the window. Narrower ones down to just over m / 2, and ones
        // wider than M, are passed over with the window unchanged, so a line crossing the blob
        // does not end the walk. With m = 8, a width of 4 stops it and 5 does not.
        if (w >= m && w <= M) {
            lo = s;
            hi = e - 1;
        } else if (w <= m / 2) {
            break;
        }
        last = y;
    }
    // Stays r when row r itself has no usable run, so the result is a row between r and the limit.
    return last;
}

// The run width of row y at column J; 0 when white.
int WidthAt(const CRleImage& page, int J, int y)
{
    int s = 0, e = 0;
    return BlackRowRun(page, J, y, s, e) ? e - s : 0;
}

// True when the blob is a piece of larger ink rather than a dot of its own:
// of a staff or ledger line that a worn or light print broke (within nGap
// columns left or right of it, on its middle row, the line goes on as ink
// no taller than the blob; looked for only when bLines), or of a beam or
// stem that the search window cut (the ink of its middle column runs on
// more than nGap rows above or below).
bool IsPieceOfLargerInk(const CRleImage& page, const RectXYWH& blob, int nGap, bool bLines)
{
    const int h = blob.height, y = blob.top + blob.height / 2, cx = blob.left + blob.width / 2;
    if (h <= 0 || y < 0 || y >= page.Height() || cx < 0 || cx >= page.Width())
        return false;
    // The vertical run through the centre is measured only if the centre pixel is black; a white
    // one skips this test and leaves the decision to the sides.
    std::int16_t top = std::int16_t(y), bottom = 0;
    if (page.ColumnRunAt(cx, &top, &bottom) == 0 &&
        (blob.top - top > nGap || bottom - (blob.top + blob.height) > nGap))
        return true;
    for (const int dir : {-1, 1}) {
        if (!bLines)
            break;
        // Starts at the first column outside the blob on the side being looked at.
        const int x0 = dir < 0 ? blob.left - 1 : blob.left + blob.width;
        for (int i = 0; i <= nGap; ++i) {
            const int x = x0 + dir * i;
            if (x < 0 || x >= page.Width())
                break;
            std::int16_t runTop = std::int16_t(y), runBottom = 0;
            // White columns are the break in the line and are stepped over, up to nGap of them.
            if (page.ColumnRunAt(x, &runTop, &runBottom) != 0)
                continue;
            std::int16_t left = std::int16_t(x), right = 0;
            page.RowRunAt(&left, &right, y);
            // A line must be thin and long: for a blob 6 high, at most 7 rows thick here and at
            // least 12 columns long.
            if (runBottom - runTop <= h + 1 && right - left >= 2 * h)
                return true;
            // The first ink met on a side decides for that side; ink beyond it is not looked at.
            break;
        }
    }
    return false;
}

} // namespace roundblob

int RoundBlobFind(const CPageRecognizer& rec, const ShortRect& rect, std::int16_t* pRowBuffer,
                  std::int16_t* pPairBuffer, int nMinSize, int nMaxSize, int nRightMargin, ShortRect& out)
{
    using namespace roundblob;
    const CRleImage& page = rec.m_runPage;
    const int m = nMinSize, M = nMaxSize;
    ShortRect r;
    // Without these checks an m of 0 would stop the column scan from advancing, and an empty
    // rectangle would have no rows to profile.
    if (m < 1 || M < m || !ClipRectToPage16(*rec.m_pPageInfo, r, rect) || IsRectEmpty16(r))
        return 0;
    const int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
    const int rows = y1 - y0;
    std::vector<std::int16_t> ownRows, ownPairs;
    // A caller's row buffer needs one entry for each row of the clipped rectangle.
    if (!pRowBuffer) {
        ownRows.resize(std::size_t(rows));
        pRowBuffer = ownRows.data();
    }
    if (!pPairBuffer) {
        // Holds a left and a right column per blob row. The height check against M below keeps the
        // index in bounds, so a caller's own buffer must be as large.
        ownPairs.resize(std::size_t(2 * (M + 1)));
        pPairBuffer = ownPairs.data();
    }
    std::int16_t lo, hi, mean;
    page.RowProfile(r, &lo, &hi, &mean, pRowBuffer, page.m_pRowRuns);

    // Splits the rectangle into bands of neighbouring rows whose profile value reaches m. Bands
    // lower than m rows are skipped, and the others are scanned along their middle row.
    for (int u = 0; u < rows;) {
        if (pRowBuffer[u] < m) {
            ++u;
            continue;
        }
        int i = u;
        while (i < rows && pRowBuffer[i] >= m)
            ++i;
        const int bandTop = u;
        u = i;
        if (i - bandTop < m)
            continue;
        const int row = y0 + bandTop + (i - bandTop) / 2;
        int lastStart = -1;
        // Probing in steps of m columns is enough, because a run of m or more cannot lie between
        // two neighbouring probes.
        for (int c = x0 + m - 1; c < x1 - m;) {
            int a = 0, b = 0;
            // A run already tried is recognised by its start and not measured again.
            if (!BlackRowRun(page, c, row, a, b) || a == lastStart) {
                c += m;
                continue;
            }
            lastStart = a;
            // The middle of the run, cut to the rectangle, becomes the axis; the row widths and
            // edges below belong to the run that holds J.
            const int J = (std::max(a, x0) + std::min(b, x1)) / 2;
            int next = c + m;
            // Vertical extent, then the white ends dropped.
            int top = WalkExtent(page, J, row, -1, std::max(0, y0 - (y1 - y0)), m, M);
            // The walk may leave the rectangle by its own height, cut to the page: rows 100 to 140
            // allow 60 to 180.
            int bottom = WalkExtent(page, J, row, 1, std::min(2 * y1 - y0, page.Height() - 1), m, M);
            // The walk's window can drift away from J, so its end rows may be white at J itself.
            while (top < bottom && WidthAt(page, J, top) == 0)
                ++top;
            while (bottom > top && WidthAt(page, J, bottom) == 0)
                --bottom;
            // Rows wider than M at either end, such as a line touching the blob, are set aside to
            // get the height of the blob proper.
            int narrowTop = top, narrowBottom = bottom;
            while (narrowTop <= bottom && WidthAt(page, J, narrowTop) > M)
                ++narrowTop;
            while (narrowBottom >= narrowTop && WidthAt(page, J, narrowBottom) > M)
                --narrowBottom;
            const int narrow = narrowBottom - narrowTop + 1;
            const int h = bottom - top + 1;
            // The set-aside rows may be at most a quarter of the rest: with 12 rows, 2 wide ones
            // pass (2 <= 10 / 4) and 3 fail (3 > 9 / 4).
            bool ok = narrow >= m && (h - narrow) <= narrow / 4 && h <= M;
            // Row boundaries and the convexity counts along the rows.
            int convex = 0, concave = 0, wide = 0, maxRight = 0;
            const int middle = (top + bottom) / 2;
            for (int y = top; ok && y <= bottom; ++y) {
                int s = 0, e = 0;
                // A white pixel on the axis means a hole or a break, and the candidate is dropped.
                if (!BlackRowRun(page, J, y, s, e)) {
                    ok = false;
                    break;
                }
                const int k = y - top;
                int left = s, right = e - 1;
                // A row wider than M takes the edges of the row above, so a line through the blob
                // adds no steps to the outline. The first row has none above and uses J.
                if (e - s > M) {
                    ++wide;
                    left = k > 0 ? pPairBuffer[2 * k - 2] : J;
                    right = k > 0 ? pPairBuffer[2 * k - 1] : J;
                }
                pPairBuffer[2 * k] = std::int16_t(left);
                pPairBuffer[2 * k + 1] = std::int16_t(right);
                maxRight = std::max(maxRight, right);
                // Carries the scan past the right edge found so far, so a rejected blob is not
                // probed again from inside.
                next = std::max(next, right + 1);
                if (k == 0)
                    continue;
                const int dl = pPairBuffer[2 * k - 2] - left;  // > 0 moved out
                const int dr = right - pPairBuffer[2 * k - 1]; // > 0 moved out
                for (const int d : {dl, dr}) {
                    if (d == 0)
                        continue;
                    const bool outwards = d > 0;
                    // A round outline widens down to the middle row and narrows after it. Steps
                    // that agree count 1 each; steps against it count by their size, so a left
                    // edge moving out by 2 adds 1 to convex above the middle and 2 to concave
                    // below it.
                    if (outwards == (y <= middle))
                        ++convex;
                    else
                        concave += std::abs(d);
                }
            }
            if (ok) {
                // Second-smallest left and second-largest right.
                std::vector<int> lefts, rights;
                for (int k = 0; k < h; ++k) {
                    lefts.push_back(pPairBuffer[2 * k]);
                    rights.push_back(pPairBuffer[2 * k + 1]);
                }
                std::sort(lefts.begin(), lefts.end());
                std::sort(rights.begin(), rights.end(), std::greater<int>());
                // The second values are taken so that a single protruding row does not set the
                // width.
                const int L = lefts[std::min<std::size_t>(1, lefts.size() - 1)];
                const int R = rights[std::min<std::size_t>(1, rights.size() - 1)];
                const int w = R - L + 1;
                const int centre = L + (R - L) / 2;
                const int km = middle - top;
                const int d1 = centre - pPairBuffer[2 * km], d2 = pPairBuffer[2 * km + 1] - centre;
                const int dMin = std::min(d1, d2), dMax = std::max(d1, d2);
                // Requires fewer than half the rows wide, sides within a factor of two, and a
                // middle row that reaches about equally far both ways. The width may exceed the
                // middle row by about half: with d1 = d2 = 4 it must stay below 13. A positive
                // right margin also keeps R clear of the rectangle's right side.
                ok = wide * 2 < h && w > 0 && std::max(w, h) < 2 * std::min(w, h) && 2 * dMin >= dMax &&
                     w < (dMin + dMax + 1) / 2 + dMax + dMin + 1 && w >= m && R - L < M &&
                     (nRightMargin <= 0 || R < x1 - nRightMargin);
                if (ok) {
                    // Column pass: top and bottom boundaries per column.
                    int prevTop = 0, prevBottom = 0;
                    bool havePrev = false;
                    // Repeats the outline test across the columns, using the left edges up to the
                    // centre and the right edges after it.
                    for (int col = L; col <= R; ++col) {
                        const bool leftSide = col <= centre;
                        int t = -1, b = -1;
                        // Finds the first row from the top, and below it the last row from the
                        // bottom, whose edge reaches this column; each search stops at the middle
                        // row.
                        for (int k = 0; k <= km; ++k) {
                            const int edge = pPairBuffer[2 * k + (leftSide ? 0 : 1)];
                            if (leftSide ? edge <= col : edge >= col) {
                                t = k;
                                break;
                            }
                        }
                        for (int k = h - 1; k >= km; --k) {
                            const int edge = pPairBuffer[2 * k + (leftSide ? 0 : 1)];
                            if (leftSide ? edge <= col : edge >= col) {
                                b = k;
                                break;
                            }
                        }
                        // A column that one of the halves does not reach counts as a dent, and the
                        // previous boundaries are kept for the next comparison.
                        if (t < 0 || b < 0) {
                            concave += 2;
                            continue;
                        }
                        if (havePrev && col != L) {
                            const int dt = prevTop - t;    // > 0 moved up (outwards)
                            const int db = b - prevBottom; // > 0 moved down (outwards)
                            for (const int d : {dt, db}) {
                                if (d == 0)
                                    continue;
                                // Left of the centre the outline should open, right of it close;
                                // the counting is the same as for the rows.
                                if ((d > 0) == leftSide)
                                    ++convex;
                                else
                                    concave += std::abs(d);
                            }
                        }
                        prevTop = t;
                        prevBottom = b;
                        havePrev = true;
                    }
                    // The perimeter of the bounding box makes the limits independent of size. For
                    // a 10 by 10 blob p is 40, so up to 12 concave is allowed, with at least 7
                    // convex and a surplus of 2.
                    const double p = 2.0 * ((bottom - top) + (R - L) + 2);
                    if (concave == 0 || (concave / p <= 0.3 && convex / p >= 0.16 && (convex - concave) / p >= 0.05)) {
                        SetRect16(out, L, top, R, bottom + 1);
                        // The first blob accepted ends the search. The result is its rightmost
                        // column, raised to 1 because 0 means that none was found.
                        return std::max(maxRight, 1);
                    }
                }
            }
            // Goes on behind the rejected blob, and by at least m columns so that the loop ends.
            c = std::max(c + m, next);
        }
    }
    return 0;
}

RectXYWH GrowBlobRows(const CPageRecognizer& rec, int nFirst, int nLast, int nRow, int nDirection,
                      const RectXYWH& clip, int nLimit, bool& closed)
{
    // Starts as false and becomes true only when the ink ends or the page does; stopping at the
    // limit, at the clip or on a failed run query leaves it false.
    closed = false;
    const CRleImage& page = rec.m_runPage;
    auto inside = [&clip](int l, int t, int w, int h) {
        return l >= clip.left && t >= clip.top && l + w <= clip.left + clip.width && t + h <= clip.top + clip.height;
    };
    RectXYWH blob(nFirst, nRow, nLast - nFirst + 1, 1);
    // A starting run that is already too wide or outside the clip gives an empty rectangle, which
    // callers must test for.
    if (blob.width <= 0 || blob.width > nLimit || !inside(blob.left, blob.top, blob.width, blob.height))
        return RectXYWH();
    // The first and last columns of the runs in the latest accepted row. The next row is matched
    // against these and not against the whole box, so growth follows connected ink in one
    // direction.
    std::int32_t current[2 * kBlobRowRuns];
    int nCurrent = 1;
    current[0] = nFirst;
    current[1] = nLast;
    for (int y = nRow + nDirection; y >= 0 && y < page.Height(); y += nDirection) {
        std::uint64_t runs[kBlobRowRuns];
        // Passed in as the capacity of runs and read back as the number found.
        int count = kBlobRowRuns;
        if (!page.RunsOverlapping(current, nCurrent, y, runs, &count, 0))
            return blob;
        if (count == 0) {
            closed = true;
            return blob;
        }
        // The box widens to take in the new runs and does not narrow again when the shape does.
        int left = blob.left, right = blob.left + blob.width - 1;
        for (int k = 0; k < count; ++k) {
            left = std::min(left, RunPairFirst(runs[k]));
            right = std::max(right, RunPairLast(runs[k]));
        }
        const int top = nDirection < 0 ? y : blob.top;
        const int w = right - left + 1, h = blob.height + 1;
        // The row that breaks the limit or the clip is left out, and the box so far is returned as
        // not closed.
        if (w > nLimit || h > nLimit || !inside(left, top, w, h))
            return blob;
        blob = RectXYWH(left, top, w, h);
        for (int k = 0; k < count; ++k) {
            current[2 * k] = RunPairFirst(runs[k]);
            current[2 * k + 1] = RunPairLast(runs[k]);
        }
        nCurrent = count;
    }
    closed = true;
    return blob;
}

namespace roundblob {

// Gives the stave spacing s, the black per stave line t, and c, which is one and a half times t
// rounded up but at least 4: t = 5 gives 8, t = 2 gives 4. c is both the smallest dot side and the
// step between probed rows. Fails when there is no stave, sample or line, which also keeps the
// division from a zero count.
bool DotMeasures(const CStaveParams& params, int& s, int& t, int& c)
{
    const StaveRecord* pStave = params.m_pStave;
    if (!pStave || pStave->SampleCount() <= 0)
        return false;
    const int lines = SampleLineCount(pStave->FirstSample());
    if (lines <= 0)
        return false;
    s = pStave->w[kSwSpacing];
    t = pStave->w[kSwColumnBlack] / lines;
    c = std::max(4, (3 * t + 1) / 2);
    return true;
}

// True when the blob's middle row lies in a space of the stave, or of the
// ledger lines its spacing goes on to above and below it: more than a
// quarter spacing from every line. A broken line's pieces lie on a line;
// an augmentation dot stands in a space, beside the next head as well.
bool MiddleInSpace(const CStaveParams& params, const RectXYWH& blob, int s)
{
    if (!params.m_pStave || s <= 0)
        return false;
    LinesAtX lines{};
    // The column goes in through w[0]; the line rows are read from w[2] onwards.
    lines.w[0] = blob.left + blob.width / 2;
    GetStaveLinesAt(lines, *params.m_pStave);
    const int n = SampleLineCount(lines.w);
    if (n < 2)
        return false;
    const int y = blob.top + blob.height / 2, top = lines.w[2], bottom = lines.w[2 + n - 1];
    int d = std::abs(y - top);
    for (int k = 0; k < n; ++k)
        d = std::min(d, std::abs(y - lines.w[2 + k]));
    // Outside the stave the distance is folded onto lines continued at spacing s. With s = 16 and
    // the top line at 100, row 92 is 8 from a line and counts as in a space, while row 84 falls on
    // a ledger line and does not.
    if (y < top)
        d = std::min({d, (top - y) % s, s - (top - y) % s});
    else if (y > bottom)
        d = std::min({d, (y - bottom) % s, s - (y - bottom) % s});
    return 4 * d > s;
}

bool Intersects(const RectXYWH& a, const RectXYWH& b)
{
    // Strict comparisons: rectangles that merely touch do not intersect.
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Whether the dot net labels the square of side nSide centred on the
// rectangle a dot.
bool NetSaysDot(CPageRecognizer& rec, const RectXYWH& rect, int nSide)
{
    if (!rec.m_pNets || nSide <= 0)
        return false;
    // Centres the square on the rectangle: left 100, width 7 and side 64 give 100 + 3 - 32 = 71.
    const int left = rect.left + (rect.width - 1) / 2 - nSide / 2;
    const int top = rect.top + (rect.height - 1) / 2 - nSide / 2;
    // A square that leaves the page is refused, not shifted, so a dot close to the page edge gets
    // no label here.
    if (!rec.IsRectInPage(left, top, nSide, nSide))
        return false;
    noveral::SymbolData label;
    rec.m_pNets->ClassifyDot(noveral::Rect{left, top, nSide, nSide}, label);
    return label.code == kDotLabel;
}

} // namespace roundblob

RectXYWH CPageRecognizer::FindDotInRect(RectXYWH& out, const RectXYWH& rect, const RectXYWH* pAvoid, int nAvoid,
                                        const CStaveParams& params)
{
    // An empty result means no dot; the same rectangle is handed back through out and as the
    // return value.
    out = RectXYWH();
    int x = rect.left, y = rect.top, w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0)
        return out;
    ClipRectToPage(x, y, w, h);
    int s = 0, t = 0, step = 0;
    if (w <= 0 || h <= 0 || !roundblob::DotMeasures(params, s, t, step))
        return out;
    // The rectangle says where to probe; a blob may grow past it on the page.
    const RectXYWH clip(0, 0, PageWidth(), PageHeight());
    const int middle = y + (h - 1) / 2;
    for (int k = 0;; ++k) {
        // Rows are tried from the middle outwards, below before above. For y = 100, h = 20 and
        // step 4 they are 109, 113, 105, 117 and 101. The lower side has as many rows as the upper
        // or one more, so the first row outside ends the search without losing one.
        const int row = middle + (k % 2 ? 1 : -1) * ((k + 1) / 2) * step;
        if (row < y || row >= y + h)
            break;
        for (int px = x; px < x + w;) {
            std::int16_t a = std::int16_t(px), e = 0;
            const int colour = m_runPage.RowRunAt(&a, &e, row);
            if (e <= px)
                break;
            if (colour == 0) {
                // Only the part of the run inside the rectangle starts the blob, with the last
                // column inclusive.
                const int first = std::max<int>(a, x), last = std::min<int>(e, x + w) - 1;
                RectXYWH dot;
                TestDotBlob(dot, first, last, row, clip, pAvoid, nAvoid, params);
                if (dot.width > 0 && dot.height > 0) {
                    out = dot;
                    return out;
                }
            }
            px = e;
        }
    }
    return out;
}

RectXYWH CPageRecognizer::TestDotBlob(RectXYWH& out, int nFirst, int nLast, int nRow, const RectXYWH& clip,
                                      const RectXYWH* pAvoid, int nAvoid, const CStaveParams& params)
{
    out = RectXYWH();
    int s = 0, t = 0, c = 0;
    if (!roundblob::DotMeasures(params, s, t, c))
        return out;
    // About two thirds of the spacing: s = 16 gives 67 / 6 = 11. It caps width and height, during
    // growth and again for the joined box.
    const int limit = (4 * s + 3) / 6;
    bool upClosed = false, downClosed = false;
    // Both halves start from the same row, so their boxes overlap there and can be joined into
    // one.
    const RectXYWH up = GrowBlobRows(*this, nFirst, nLast, nRow, -1, clip, limit, upClosed);
    const RectXYWH down = GrowBlobRows(*this, nFirst, nLast, nRow, 1, clip, limit, downClosed);
    if (up.width <= 0 || down.width <= 0)
        return out;
    const int left = std::min(up.left, down.left), top = up.top;
    const int right = std::max(up.left + up.width, down.left + down.width), bottom = down.top + down.height;
    const RectXYWH blob(left, top, right - left, bottom - top);
    for (int k = 0; pAvoid && k < nAvoid; ++k)
        if (roundblob::Intersects(blob, pAvoid[k]))
            return out;
    const int w = blob.width, h = blob.height;
    // The shorter side must be at least 60 percent of the longer: 7 by 11 gives 636 and passes, 6
    // by 11 gives 545 and fails. Each half may keep to the limit while the joined box does not, so
    // the size is tested again.
    if (std::min(w, h) * 1000 / std::max(w, h) < 600 || w < c || h < c || w > limit || h > limit)
        return out;
    const bool bInSpace = roundblob::MiddleInSpace(params, blob, s);
    // The gap is a sixteenth of the stave height, rounded: 64 gives 4. Line pieces are looked for
    // only when the blob is not in a space, so a dot there is not dropped for a line-like shape
    // beside it.
    if (roundblob::IsPieceOfLargerInk(m_runPage, blob, (params.m_nHeight + 8) / 16, !bInSpace))
        return out;
    // Ink that ends both above and below and fills at least three quarters of its box is accepted
    // without the net. A thinner filling is left for the net to judge.
    if (upClosed && downClosed) {
        if (m_runPage.ColumnProfileBetween(blob, nullptr) * 1000 / (w * h) > 749) {
            out = blob;
            return out;
        }
    } else if (!upClosed && !downClosed) {
        // Ink going on in both directions belongs to something larger; with one end open the net
        // still decides.
        return out;
    }
    // In a space the net is asked directly, because IsDotAt would run the line test that was just
    // left out on purpose.
    if (bInSpace ? roundblob::NetSaysDot(*this, blob, params.m_nHeight) : IsDotAt(blob, params.m_nHeight))
        out = blob;
    return out;
}

bool CPageRecognizer::IsDotAt(const RectXYWH& rect, int nSide)
{
    // Checked before the page is examined, since without a net the answer is false anyway.
    if (!m_pNets || nSide <= 0)
        return false;
    // A piece of a broken line or of a cut beam is no dot (looked for a
    // quarter spacing, a sixteenth of the stave height, around it).
    if (roundblob::IsPieceOfLargerInk(m_runPage, rect, (nSide + 8) / 16, true))
        return false;
    return roundblob::NetSaysDot(*this, rect, nSide);
}

} // namespace bv
