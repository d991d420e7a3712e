// Beam tracing and the geometric tests between beams, stems and rectangles.
#include "Recognition/Recognizers/Beams/BeamTracing.h"

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace {

// The stave measures the tracing scales with.
struct BeamMeasures
{
    // The stave fields s, T and n stay 0 when the params carry no stave record; the quarter and
    // half spacings then come out 0, and m rests on half the beam thickness.
    int H = 0;
    int b = 0;
    int s = 0;
    int T = 0;
    int n = 0;
    // Quarter spacing; the edge walk's own quarter and half spacing.
    int q = 0;
    int qEdge = 0;
    int g = 0;
    // The shortest black run ClassifyBeamStack counts as beam, also handed out by MinBeamRun.
    int m = 0;
};

BeamMeasures MeasuresOf(const CStaveParams& params)
{
    BeamMeasures v;
    v.H = params.m_nHeight;
    v.b = params.m_nBeamThickness;
    if (const StaveRecord* r = params.m_pStave) {
        v.s = r->w[kSwSpacing];
        v.T = r->w[kSwColumnBlack];
        v.n = r->SampleCount() > 0 ? SampleLineCount(r->FirstSample()) : 0;
    }
    // The spacing is H / (n - 1), so this is H / (4(n - 1)) rounded to nearest. With H = 80 and n
    // = 5 it gives 88 / 16 = 5, a quarter of the spacing of 20. Below three lines the height says
    // too little and the stave's own spacing is used.
    v.q = v.n >= 3 ? (v.H - 2 + 2 * v.n) / (4 * v.n - 4) : (v.s + 2) / 4;
    // The edge walk trusts the height only from four lines on, so on a three-line stave q comes
    // from the height but qEdge and g from the spacing.
    if (v.n >= 4) {
        v.qEdge = (v.H - 2 + 2 * v.n) / (4 * v.n - 4);
        v.g = (v.H - 1 + v.n) / (2 * v.n - 2);
    } else {
        v.qEdge = (v.s + 2) / 4;
        v.g = (v.s + 1) / 2;
    }
    // The largest of a quarter spacing, three tenths of T and half the beam thickness, the last
    // two rounded.
    v.m = std::max({v.q, (3 * v.T + 5) / 10, (v.b + 1) / 2});
    return v;
}

// The run of column x holding y: true when black; [start, end).
bool ColumnRun(const CRleImage& page, int x, int y, int& nStart, int& nEnd)
{
    // The query takes y in p and gives back the run's start there, so p is both input and output;
    // coordinates pass through 16 bits.
    std::int16_t p = std::int16_t(y), e = 0;
    const int c = page.ColumnRunAt(x, &p, &e);
    nStart = p;
    nEnd = e;
    return c == 0;
}

// Black pixels of column x in rows [top, bottom), run by run.
int ColumnBlack(const CRleImage& page, int x, int nTop, int nBottom)
{
    int sum = 0;
    for (int y = std::max(nTop, 0); y < nBottom && y < page.Height();) {
        int s = 0, e = 0;
        const bool black = ColumnRun(page, x, y, s, e);
        // A run that does not reach beyond y would keep the loop on the same row for good.
        if (e <= y)
            break;
        if (black)
            sum += std::min(e, nBottom) - y;
        y = e;
    }
    return sum;
}

// The row is not checked here, so callers keep y inside the page.
int RowBlack(const CRleImage& page, int y, int nLeft, int nRight)
{
    return CRleImage::CountBlackInLine(nLeft, nRight, page.RowRuns(y));
}

int RoundHalfAway(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

bool HasRecognizer(const BeamLine& line)
{
    return line.pRecognizer != nullptr;
}

} // namespace

int StemEndIsFree(const CRleImage& page, int nLeft, int nRight, int y, int nDir, int nReach)
{
    // The window is the stem's width plus nReach on both sides, cut at the page. Each of the three
    // rows from y on may hold at most the stem's width plus one black pixel in it: a stem over
    // columns 10 to 13 with a reach of 5 allows 4 black pixels in 5 to 18. A row off the page
    // counts as not free.
    const int l = std::max(nLeft - nReach, 0), r = std::min(nRight + nReach, page.Width());
    if (l >= r)
        return 0;
    for (int i = 0; i < 3; ++i) {
        const int row = y + i * nDir;
        if (row < 0 || row >= page.Height() || RowBlack(page, row, l, r) > nRight - nLeft + 1)
            return 0;
    }
    return 1;
}

int CStaveParams::MinBeamRun() const
{
    return MeasuresOf(*this).m;
}

// Plain least squares over x = nXStart + i * nXStep, so the intercept is the value at page column
// 0, not at the first sample. The values 10, 11, 12, 13, 14 at x = 0 to 4 give a denominator of
// 50, slope 1 and intercept 10. With no samples or a single x the result stays a default LineFit.
void FitLine(int nXStart, int nXStep, int n, const std::int16_t* pValues, LineFit& out)
{
    out = LineFit();
    if (n < 1)
        return;
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
        const double x = double(nXStart) + double(i) * nXStep;
        const double y = pValues[i];
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    const double den = n * sxx - sx * sx;
    if (std::fabs(den) < 1e-6)
        return;
    out.slope = (n * sxy - sx * sy) / den;
    out.intercept = (sy * sxx - sxy * sx) / den;
}

// nCount goes in as the room in pYs and comes out as the number of samples; pYs[i] is the edge row
// in column x + d * i. The return value only says that the walk could start, so a trace broken off
// at once still returns 1 with nCount at 1.
int TraceBeamEdge(BeamLine& line, int x, int y, int d, bool bUpper, int& nCount, std::int16_t* pYs,
                  const CStaveParams& params)
{
    const int nRoom = nCount;
    nCount = 0;
    if (!HasRecognizer(line) || nRoom < 1 || !pYs)
        return 0;
    const CRleImage& page = line.pRecognizer->m_runPage;
    const int W = page.Width(), Ht = page.Height();
    if (x < 0 || x >= W || y < 0 || y >= Ht)
        return 0;
    const BeamMeasures v = MeasuresOf(params);
    const int t = std::max({(v.b + 1) / 2, v.qEdge, (3 * v.T + 5) / 10});

    int s = 0, e = 0;
    if (!ColumnRun(page, x, y, s, e)) {
        const bool bAbove = s > 0, bBelow = e < Ht;
        if (!bAbove && !bBelow)
            return 0;
        // A start on white moves to the nearer black run in its column; on a tie the one below
        // wins.
        if (bAbove && (!bBelow || y - (s - 1) < e - y))
            y = s - 1;
        else
            y = e;
    }
    // Sample 0 is the starting row itself, not a measured edge, which is why FitBeamLine begins
    // its windows at sample 2.
    pYs[0] = std::int16_t(y);
    line.start.y = y;
    nCount = 1;
    // The edge of column cx near row prev, or -1 (or the page height) when
    // the column holds none.
    auto edgeAt = [&](int cx, int prev) {
        int edge = -1, probe = prev;
        // A run thinner than t, such as a stave line, is passed over once: the second look goes on
        // to the next black run, downwards for an upper edge and upwards for a lower one. Whatever
        // the second look finds is taken, thin or not. Runs touching the page border are not
        // skipped, which keeps the probe on the page.
        for (int look = 0; look < 2; ++look) {
            int rs = 0, re = 0, bs = 0, be = 0;
            if (ColumnRun(page, cx, probe, rs, re)) {
                bs = rs;
                be = re;
            } else if (bUpper) {
                if (re >= Ht)
                    return Ht;
                ColumnRun(page, cx, re, bs, be);
            } else {
                if (rs <= 0)
                    return -1;
                ColumnRun(page, cx, rs - 1, bs, be);
            }
            edge = bUpper ? bs : be - 1;
            if (look == 0 && be - bs < t && bs >= 1 && be - 1 <= Ht - 2) {
                probe = bUpper ? be : bs - 1;
                continue;
            }
            break;
        }
        return edge;
    };
    auto follows = [&](int i, int edge, int prev) {
        if (edge < 0 || edge >= Ht || std::abs(edge - prev) > v.g)
            return false;
        // From the third sample on, the edge must also lie within half a spacing of the straight
        // continuation: after rows 50 and 52 the expected row is 54. This stops a trace from
        // bending off onto another shape in small steps.
        return i < 2 || std::abs(edge - (prev + (prev - pYs[i - 2]))) <= v.g;
    };
    int prev = y;
    for (int i = 1; i < nRoom; ++i) {
        const int cx = x + d * i;
        if (cx < 0 || cx >= W)
            break;
        int edge = edgeAt(cx, prev);
        if (!follows(i, edge, prev)) {
            // A worn plate or a light scan breaks a beam with white columns
            // across it: the edge that goes on within a quarter spacing
            // bridges them, the columns between taking the straight line.
            int nGap = 0;
            for (int j = 1; j <= v.qEdge && i + j < nRoom; ++j) {
                int rs = 0, re = 0;
                const int gx = x + d * (i + j);
                // Each column to be bridged must be white at the previous row; black there means
                // the edge jumped rather than broke off, and the trace ends.
                if (gx < 0 || gx >= W || ColumnRun(page, cx + d * (j - 1), prev, rs, re))
                    break;
                const int next = edgeAt(gx, prev);
                if (next >= 0 && next < Ht && std::abs(next - prev) <= v.g) {
                    nGap = j;
                    edge = next;
                    break;
                }
            }
            if (nGap == 0)
                break;
            // The skipped columns get evenly spaced rows, so that the slope test and the later
            // line fit see no hole. From 40 to 43 over two columns they become 41 and 42, and 43
            // is stored below after i has moved past the gap.
            for (int j = 0; j < nGap; ++j)
                pYs[i + j] = std::int16_t(prev + (edge - prev) * (j + 1) / (nGap + 1));
            i += nGap;
        }
        pYs[i] = std::int16_t(edge);
        prev = edge;
        nCount = i + 1;
    }
    return 1;
}

int ClassifyBeamStack(BeamLine& line, int x, int d, int& nCount, const std::int16_t* pYs,
                      const CStaveParams& params)
{
    if (!HasRecognizer(line))
        return 0;
    const CRleImage& page = line.pRecognizer->m_runPage;
    const int Ht = page.Height();
    const BeamMeasures v = MeasuresOf(params);
    const int b = v.b;
    if (b <= 0)
        return 0;
    const bool bLower = line.thickness < 0;
    const int e = std::min((v.T + 3) / 5, 4);
    const int nBridge = (3 * e + 1) / 2;

    int nSum[5] = {0, 0, 0, 0, 0}, nCols[5] = {0, 0, 0, 0, 0};
    int nMisses = 0, nInRow = 0;
    for (int i = 1; i < nCount; ++i) {
        const int cx = x + d * i, y = pYs[i];
        int rs = 0, re = 0;
        if (!ColumnRun(page, cx, y, rs, re)) {
            // A column the trace bridged, white across the beam, is passed
            // over; one on paper beside the beam fails the classification.
            if ((bLower ? y + 1 - rs : re - y) >= (3 * b + 2) / 4)
                continue;
            return 0;
        }
        int L;
        if (!bLower) {
            int end = re;
            // A short piece of black with at most two white pixels behind it is joined to the next
            // run, so a thin split inside the beam does not make the column a miss.
            if (re - y < nBridge && re < Ht) {
                int gs = 0, ge = 0;
                ColumnRun(page, cx, re, gs, ge);
                if (ge - re <= 2 && ge < Ht) {
                    int ns = 0, ne = 0;
                    ColumnRun(page, cx, ge, ns, ne);
                    end = ne;
                }
            }
            L = end - y;
        } else {
            int first = rs;
            if (y + 1 - rs < nBridge && rs > 0) {
                int gs = 0, ge = 0;
                ColumnRun(page, cx, rs - 1, gs, ge);
                if (rs - gs <= 2 && gs > 0) {
                    int ns = 0, ne = 0;
                    ColumnRun(page, cx, gs - 1, ns, ne);
                    first = ns;
                }
            }
            L = y + 1 - first;
        }
        int k = 0;
        if (L >= v.m) {
            // A single beam may fall short by about a third: with b = 10 a length of 6 already
            // gives 1, and 15 gives 2. Above two the gaps in the stack count as well, so 25 is
            // brought back from 3 to 2, 30 gives 3 and 43 gives 4.
            k = L < b ? (L + b / 3 + 1) / b : (L + b / 2) / b;
            if (k > 2)
                k = (3 * b + 4 * L) / (5 * b);
        }
        if (k < 1) {
            // Three misses in a row are taken as the beam's end and cut the trace here; scattered
            // ones are only counted, and more than a sixteenth of the samples fails the whole
            // trace.
            if (++nInRow == 3) {
                nCount = i + 1;
                break;
            }
            ++nMisses;
        } else if (k <= 4) {
            nSum[k] += L;
            ++nCols[k];
            nInRow = 0;
        }
    }
    if (nMisses > nCount / 16)
        return 0;
    int nBeams = 0, nThickness = 0;
    for (int k = 1; k <= 4; ++k) {
        // The smallest beam count held by at least five columns wins, even when a larger one has
        // more columns. The mean length is divided by that count to get the thickness of one beam.
        if (nCols[k] > 4) {
            nBeams = k;
            nThickness = (nSum[k] + nCols[k] / 2) / nCols[k] / k;
            break;
        }
    }
    if (nBeams == 0)
        return 0;
    // A stack no higher in total than a quarter of the stave height is one thick beam: at H = 80
    // the limit is 20, so two beams of 9 become one of 18.
    if (nBeams > 1 && nBeams * nThickness <= (v.H + 2) / 4) {
        nThickness *= nBeams;
        nBeams = 1;
    }
    line.beamCount = nBeams;
    line.thickness = nThickness;
    return 1;
}

int FitBeamLine(BeamLine& line, int x, int d, int& nCount, const std::int16_t* pYs, const CStaveParams& params)
{
    // Too few samples for the sliding windows: the beam is taken as level and keeps its length.
    if (nCount <= 16) {
        line.slope = 0.0;
        return 1;
    }
    const BeamMeasures v = MeasuresOf(params);
    LineFit fit;
    FitLine(x + 2 * d, d, 5, pYs + 2, fit);
    const double s0 = fit.slope;
    double sumSlope = fit.slope, sumIntercept = fit.intercept, lo = fit.slope, hi = fit.slope;
    int nAccepted = 1, nOutliers = 0;
    // Five-sample windows move on by two. The last one ends at sample nCount - 6, so the final
    // five samples, where the edge may already be leaving the beam, stay out of the fit and are
    // judged against it below.
    for (int idx = 4; idx <= nCount - 10; idx += 2) {
        FitLine(x + idx * d, d, 5, pYs + idx, fit);
        // A window must agree within 1.0 with the first slope and with the lowest and highest
        // accepted so far, so the slopes cannot drift apart step by step. Three outliers in a row
        // shorten the trace to shortly behind the third.
        if (std::fabs(fit.slope - s0) > 1.0 || std::fabs(fit.slope - lo) > 1.0 || std::fabs(fit.slope - hi) > 1.0) {
            if (++nOutliers == 3) {
                nCount = std::min(nCount, idx + 7);
                break;
            }
            continue;
        }
        nOutliers = 0;
        sumSlope += fit.slope;
        sumIntercept += fit.intercept;
        lo = std::min(lo, fit.slope);
        hi = std::max(hi, fit.slope);
        ++nAccepted;
    }
    line.slope = sumSlope / nAccepted;
    line.offset = sumIntercept / nAccepted;

    const int tol = (v.b + 1) / 2;
    const CPoint q(x + 2 * d, pYs[2]);
    int nKeep = -1;
    // Going back from the end, the first of the last five samples within half a beam thickness of
    // the line through sample 2 becomes the new end; when none fits, all five are dropped.
    for (int k = 0; k < 5 && nCount - 1 - k >= 0; ++k) {
        const int i = nCount - 1 - k;
        if (LineDistance(CPoint(x + i * d, pYs[i]), q, line.slope) <= tol) {
            nKeep = i;
            break;
        }
    }
    nCount = nKeep >= 0 ? nKeep + 1 : std::max(nCount - 5, 0);
    return 1;
}

// Traces from (x, y) towards nTargetX, along the upper edge when y lies above nLimitY and the
// lower edge otherwise. The line must carry its recognizer before the call. A failure leaves it
// cleared.
int TraceBeam(BeamLine& line, int x, int y, int nTargetX, int nLimitY, CStaveParams& params)
{
    line.Clear();
    line.start = CPoint(x, y);
    if (!HasRecognizer(line))
        return 0;
    const int d = x < nTargetX ? 1 : -1;
    const bool bUpper = y < nLimitY;
    // MergeWith, AcceptsStem and FindNextBeamBand ask for this same work buffer, so the samples
    // must be used up before any of them runs.
    std::int16_t* pYs = params.TransformBuffer(4);
    const CPageRecognizer& rec = *line.pRecognizer;
    int nCount = std::max<int>(rec.PageWidth(), rec.PageHeight());
    TraceBeamEdge(line, x, y, d, bUpper, nCount, pYs, params);
    const BeamMeasures v = MeasuresOf(params);
    const int nMin = v.H / 3;
    // The classification reads the traced edge from the sign.
    line.thickness = bUpper ? 0 : -1;
    // The order matters: the fit relies on the trace end the classification leaves. Each step can
    // shorten nCount, so the minimum of a third of the stave height is tested again after each
    // one.
    if (nCount < nMin || !ClassifyBeamStack(line, x, d, nCount, pYs, params) || nCount < nMin ||
        !FitBeamLine(line, x, d, nCount, pYs, params) || nCount < nMin || nCount < 1) {
        line.Clear();
        return 0;
    }
    const int nTwoSpacings = v.n >= 3 ? v.H / ((v.n - 1) / 2) : 2 * v.s;
    // Only traces longer than two stave spacings feed the thickness statistics, which keeps short
    // scraps of black out of them.
    if (nCount > nTwoSpacings)
        params.AddBeamThickness(line.thickness, line.beamCount);
    const int y0 = line.start.y;
    line.end.x = x + d * (nCount - 1);
    // The end row is the mean of the traced row and the row the slope predicts. Starting at 100
    // with a slope of 0.1 over 80 columns and a traced 110, it is (100 + 110 + 8 + 1) / 2 = 109.
    line.end.y = (y0 + pYs[nCount - 1] + int(d * line.slope * (nCount - 1) + 0.5) + 1) / 2;
    // A negative thickness marks a line taken along the lower edge; JoinBeamTraces compares these
    // signs.
    if (y >= nLimitY)
        line.thickness = -line.thickness;
    line.valid = 1;
    return 1;
}

// Joins two traces that run outwards from a common place, so the left one ends to the left of its
// start. With one valid trace that one is copied as it stands, direction included. out has to be a
// separate object, because it is cleared before the ends of left and right are read.
int JoinBeamTraces(BeamLine& out, const BeamLine& left, const BeamLine& right)
{
    CPageRecognizer* pRec = out.pRecognizer;
    if (!left.valid && !right.valid) {
        out.Clear();
        return out.valid;
    }
    if (!left.valid || !right.valid) {
        out = left.valid ? left : right;
        if (!out.pRecognizer)
            out.pRecognizer = pRec;
        return out.valid;
    }
    BeamLine blended = left;
    const bool bSlopes = std::fabs(left.slope - right.slope) < 0.9;
    const bool bDirections = left.end.x < left.start.x && right.end.x > right.start.x;
    // Traces of different edges are refused: their thicknesses have opposite signs and would
    // cancel in the mean.
    const bool bSigns = (left.thickness < 0) == (right.thickness < 0);
    out.Clear();
    if (!bSlopes || !bDirections || !bSigns)
        return out.valid;
    blended.BlendSlope(right);
    out.slope = blended.slope;
    out.offset = blended.offset;
    out.start = left.end;
    out.end = right.end;
    out.thickness = (left.thickness + right.thickness + 1) / 2;
    out.beamCount = std::max(left.beamCount, right.beamCount);
    out.valid = 1;
    if (!out.pRecognizer)
        out.pRecognizer = left.pRecognizer;
    return out.valid;
}

// Counts black in a band h rows high that follows the slope, column by column. pCounts may be
// null; otherwise it needs room for size.cx values.
void SlopedRunProfile(CPoint start, CSize size, double dSlope, std::int16_t* pCounts, int* pMin, int* pMax,
                      int* pMean, const CStaveParams&, const CPageRecognizer& rec)
{
    *pMin = *pMax = *pMean = 0;
    const int w = size.cx, h = size.cy;
    if (w <= 0 || h <= 0)
        return;
    const CRleImage& page = rec.m_runPage;
    const int W = page.Width(), Ht = page.Height();
    int sum = 0;
    bool bFirst = true;
    for (int i = 0; i < w; ++i) {
        const int x = start.x + i;
        // Columns left of the page count as 0, but the loop ends at the right border: pCounts is
        // not written from there on, while the mean still divides by the full width.
        if (x >= W)
            break;
        int c = 0;
        if (x >= 0) {
            const int y = start.y + int(double(i) * dSlope + 0.5);
            c = ColumnBlack(page, x, y, std::min(y + h, Ht));
        }
        if (pCounts)
            pCounts[i] = std::int16_t(c);
        if (bFirst || c < *pMin)
            *pMin = c;
        if (bFirst || c > *pMax)
            *pMax = c;
        bFirst = false;
        sum += c;
    }
    *pMean = (sum + w / 2) / w;
}

// Searches from y0 in the direction of y1 for the next band black enough to be a beam, between
// columns a and e, then checks how it runs on from a. y0, y1 and nFar are already moved when that
// check fails, so a caller must not count on the old values after a 0.
int FindNextBeamBand(int& y0, int& y1, int& nFar, int a, int e, double dSlope, CStaveParams& params,
                     CPageRecognizer& rec)
{
    if (std::abs(y0 - y1) < 4 || std::abs(a - e) < 4)
        return 0;
    const int Ht = rec.PageHeight(), W = rec.PageWidth();
    // Profiles start at their left column, so y0 is carried along the slope from a to x when e
    // lies to the left, and carried back once the band is found.
    const int x = std::min(a, e);
    const int nShift = e < a ? RoundHalfAway(double(e - a) * dSlope) : 0;
    const int nStartY = std::clamp(y0 + nShift, 0, Ht - 1);
    int D = y1 - y0;
    // The height grows by two and is cut into quarters, signed by the search direction. With y0 =
    // 100 and y1 = 118 it is 20, l is 5, and the windows begin at 100, 102, 105, 107 and so on up
    // to 150.
    D += D > 0 ? 2 : -2;
    const int l = D / 4, h = std::abs(l);
    if (h == 0)
        return 0;
    const int w = std::abs(e - a);
    const int base0 = l > 0 ? nStartY : nStartY - h;
    const int base1 = base0 + l / 2;
    const int nNeed = (12 * h + 4) / 5;
    int means[21] = {};
    bool bStarted = false;
    int nBandStart = 0;
    for (int i = 0; i <= 20; ++i) {
        const int top = (i % 2 ? base1 : base0) + l * (i / 2);
        int mn = 0, mx = 0;
        SlopedRunProfile(CPoint(x, top), CSize(w, h), dSlope, nullptr, &mn, &mx, &means[i], params, rec);
        if (i < 4)
            continue;
        // Windows i - 4, i - 2 and i lie edge to edge, so their means add up to the black in three
        // quarter heights. Four fifths is enough: for h = 5 that is 12 of 15.
        if (means[i - 4] + means[i - 2] + means[i] >= nNeed) {
            if (!bStarted) {
                bStarted = true;
                // The band starts at the near edge of window i - 4: two steps back when going
                // down, three when going up, since a window's near edge is then its bottom.
                nBandStart = top - (l < 1 ? 3 : 2) * l;
            }
            nFar = top + (l > 0 ? h : 0);
        } else if (bStarted) {
            break;
        }
    }
    if (!bStarted)
        return 0;
    const int nNewY0 = nBandStart - nShift;
    y1 += nNewY0 - y0;
    y0 = nNewY0;

    // Confirmation: the band leaves the stem as a beam that then stops.
    const int nTop = std::min(y0, y1), nHeight = std::abs(y1 - y0);
    if (nHeight <= 0)
        return 0;
    const int dir = e > a ? 1 : -1;
    // The check covers twice the distance from a to e, cut at the page border.
    int nCols = 2 * w;
    nCols = dir > 0 ? std::min(nCols, W - a) : std::min(nCols, a + 1);
    if (nCols <= 0)
        return 0;
    const int nLeft = dir > 0 ? a : a - (nCols - 1);
    std::int16_t* pCounts = params.TransformBuffer(4);
    int mn = 0, mx = 0, mean = 0;
    SlopedRunProfile(CPoint(nLeft, nTop + RoundHalfAway(double(nLeft - a) * dSlope)), CSize(nCols, nHeight), dSlope,
                     pCounts, &mn, &mx, &mean, params, rec);
    const int half = (nHeight + 1) / 2;
    const int nGap = MeasuresOf(params).qEdge;
    // Index 0 is the column at a whichever way the band runs, because the profile itself is stored
    // from left to right.
    auto countAt = [&](int j) { return pCounts[dir > 0 ? j : nCols - 1 - j]; };
    bool bTolerated = false;
    int nEnd = -1, nDark = 0;
    for (int j = 0; j < nCols; ++j) {
        const int c = countAt(j);
        if (nEnd < 0) {
            if (c < half) {
                // White columns across the band that the beam goes on after
                // (a worn or light print) are no end of it.
                int r = 1;
                while (j + r < nCols && r <= nGap && countAt(j + r) < half)
                    ++r;
                if (r <= nGap && j + r < nCols) {
                    bTolerated = true;
                    j += r - 1;
                    continue;
                }
                // One weak column that no gap explains is forgiven; the next one is the band's
                // end. An end within the first third rejects the band: with 40 columns, before
                // column 14.
                if (!bTolerated) {
                    bTolerated = true;
                } else {
                    nEnd = j;
                    if (j < (nCols + 2) / 3)
                        return 0;
                }
            }
        } else if (c > half) {
            ++nDark;
        }
    }
    // Behind the end, at most about an eighth of the columns may be dark again, 5 of 40. A band
    // that shows no end in the range passes too, as k is then at most 1.
    const int k = nEnd >= 0 ? nDark : (bTolerated ? 1 : 0);
    return k <= (nCols + 4) / 8 ? 1 : 0;
}

// --- beam and stem tests -----------------------------------------------------------

bool StemBeamConnectsToRect(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nBeam,
                            const RectXYWH& candidate)
{
    const BeamLine& line = stem.EndStroke(nBeam);
    if (!line.valid)
        return false;
    CLocBeamPage beam(&rec);
    beam.SetLine(line);
    beam.m_head.pRecognizer = &rec;
    // ConnectsToRect takes start as the left end and end as the right one, while a stem's stroke
    // may run either way.
    beam.m_head.Normalize();
    const CRect r(candidate.left, candidate.top, candidate.left + candidate.width, candidate.top + candidate.height);
    return beam.ConnectsToRect(r, stave.Params()) != 0;
}

int CLocBeamPage::IsAreaFilled(const CRect& rect, std::int16_t* pBuffer) const
{
    if (!m_head.pRecognizer)
        return 0;
    const CRleImage& page = m_head.pRecognizer->m_runPage;
    CRect r = rect;
    page.ClipRectInt(r);
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return 0;
    std::int64_t sum = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const int c = RowBlack(page, y, r.left, r.right);
        if (pBuffer)
            pBuffer[y - r.top] = std::int16_t(c);
        sum += c;
    }
    // The threshold is rounded to nearest: an area of 12 pixels needs 8 black ones.
    return sum >= (std::int64_t(h) * w * 5 + 4) / 8 ? 1 : 0;
}

// Only the line is merged; the other beam's stems are left to MergeStems. Nothing changes when 0
// is returned.
int CLocBeamPage::MergeWith(const CLocBeamPage& other, int nReach, const CStaveParams& params)
{
    const BeamLine& a = m_head;
    const BeamLine& b = other.m_head;
    const int ta = std::abs(a.thickness), tb = std::abs(b.thickness);
    if (std::max(a.start.x, b.start.x) - std::min(a.end.x, b.end.x) > nReach)
        return 0;
    const int aTop = std::min(a.start.y, a.end.y), aBottom = std::max(a.start.y, a.end.y) + ta;
    const int bTop = std::min(b.start.y, b.end.y), bBottom = std::max(b.start.y, b.end.y) + tb;
    if (aTop > bBottom || bTop > aBottom)
        return 0;
    if (2 * ta < tb || 2 * tb < ta)
        return 0;
    if (std::fabs(a.slope - b.slope) >= 0.9)
        return 0;
    // Each line, prolonged to both ends of the other, must pass within this many rows: 9 for a
    // thickness of 10. Testing both ways keeps a short line from matching a long one by chance at
    // one place.
    const int hh = int(0.75 * ta + 1.5);
    if (std::abs(a.YAt(b.start.x) - b.start.y) > hh || std::abs(a.YAt(b.end.x) - b.end.y) > hh ||
        std::abs(b.YAt(a.start.x) - a.start.y) > hh || std::abs(b.YAt(a.end.x) - a.end.y) > hh)
        return 0;
    if (a.end.x < b.start.x || b.end.x < a.start.x) {
        const BeamLine& first = a.end.x < b.start.x ? a : b;
        const BeamLine& second = a.end.x < b.start.x ? b : a;
        const int t1 = std::abs(first.thickness), t2 = std::abs(second.thickness);
        CRect gap(first.end.x, std::min(first.end.y, second.start.y), second.start.x + 1,
                  std::max(first.end.y + t1, second.start.y + t2));
        // A very narrow gap is widened into the beams on both sides, from 2 columns to 4 or 3 to
        // 5, so that a few white pixels do not decide alone.
        if (gap.Width() <= 3) {
            const int widen = (5 - gap.Width()) / 2;
            gap.left -= widen;
            gap.right += widen;
        }
        if (gap.Width() > 2 && gap.Height() > 2) {
            std::int16_t* pBuffer = params.m_ppWorkBuffers ? params.TransformBuffer(4) : nullptr;
            if (!IsAreaFilled(gap, pBuffer))
                return 0;
        }
    }
    // a refers to m_head, so all tests against it have to be finished before this point.
    m_head.BlendSlope(b);
    if (b.start.x < m_head.start.x)
        m_head.start = b.start;
    if (b.end.x > m_head.end.x)
        m_head.end = b.end;
    m_head.thickness = (m_head.thickness + b.thickness + 1) / 2;
    return 1;
}

int CLocBeamPage::ConnectsToRect(const CRect& rect, const CStaveParams& params) const
{
    if (!m_head.pRecognizer || !params.m_pStave)
        return 0;
    const CRleImage& page = m_head.pRecognizer->m_runPage;
    const int s = params.m_pStave->w[kSwSpacing];
    if (s <= 0)
        return 0;
    if (rect.right <= m_head.start.x || rect.left > m_head.end.x)
        return 0;
    const int yb = m_head.YAt(rect.left);
    const bool bAbove = rect.top + rect.bottom < 2 * yb;
    const int nGap = bAbove ? yb - rect.bottom : rect.top - yb;
    if (nGap > 2 * s)
        return 0;
    // Less than one spacing away, or overlapping, connects without looking at the page. Between
    // one and two spacings the space must be black.
    if (nGap < s)
        return 1;
    const int nStep = std::max(s / 2, 1);
    const int nStop = bAbove ? yb : rect.bottom;
    const int nLast = page.Height() - 1;
    // Windows one spacing square move by half a spacing, and each must be 65 percent black: 260 of
    // 400 pixels at s = 20. A distance of exactly one spacing leaves no window to test and
    // connects.
    for (int top = bAbove ? rect.bottom : yb; top + s < nStop; top += nStep) {
        const int bottom = std::min(top + s, nLast + 1);
        if (bottom <= top)
            return 0;
        int sum = 0;
        for (int x = rect.left; x < rect.left + s && x < page.Width(); ++x)
            if (x >= 0)
                sum += ColumnBlack(page, x, top, bottom);
        if (sum * 1000 / (s * s) < 650)
            return 0;
    }
    return 1;
}

int CLocBeamPage::RunsPastBeam(const CRect& stemRect, int nEnd, const CStaveParams& params) const
{
    const int s = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    const int t = std::abs(m_head.thickness);
    if (s <= 0 || !m_head.valid || !m_head.pRecognizer)
        return 0;
    const CRleImage& page = m_head.pRecognizer->m_runPage;
    const int x = (stemRect.left + stemRect.right) / 2;
    const int yb = m_head.YAt(x);
    const int y = yb + t / 2;
    if (x < 0 || x >= page.Width() || y < 0 || y >= page.Height())
        return 0;
    // The stem's column through the beam, the far edge of a stack taken
    // with its gaps at half a spacing.
    std::int16_t from = std::int16_t(y), to = 0;
    if (page.ColumnRunAt(x, &from, &to) != 0)
        return 0;
    const int n = std::max<int>(m_head.beamCount, 1);
    // The lower edge of a stack lies n thicknesses and n - 1 gaps below the line: with t = 8, s =
    // 20 and two beams, 26 rows. The part past it must then exceed 5 rows.
    const int nPast = nEnd == 0 ? yb - from : to - (yb + n * t + (n - 1) * (s / 2));
    if (nPast <= std::max((t + 1) / 2, s / 4))
        return 0;
    // Beside the part past the beam no further beam of a stack.
    const int r0 = nEnd == 0 ? from : to - nPast, r1 = nEnd == 0 ? from + nPast : to;
    for (const int c : {int(stemRect.left) - 1, int(stemRect.right)})
        if (c >= 0 && c < page.Width() && ColumnBlack(page, c, r0, r1) > 0)
            return 0;
    // The test begins at the stem's tip and goes back towards the beam, so all three rows lie on
    // the stem.
    return StemEndIsFree(page, stemRect.left, stemRect.right, nEnd == 0 ? from : to - 1, nEnd == 0 ? 1 : -1,
                         std::max(s / 4, 2));
}

// Places the stem against the line first and then, if it does not clearly touch, asks the stems
// already in the beam. The answer can therefore depend on the order in which stems are added.
// *pEnd may be set even when the result is 0.
int CLocBeamPage::AcceptsStem(const CRect& stemRect, int nReach, int* pEnd, const CStaveParams& params) const
{
    if (!m_head.pRecognizer)
        return 0;
    const CRleImage& page = m_head.pRecognizer->m_runPage;
    const int H = params.m_nHeight;
    const int x0 = m_head.start.x, x1 = m_head.end.x;
    if (stemRect.right <= x0 - nReach || stemRect.left > x1 + nReach)
        return 0;
    const int t = std::abs(m_head.thickness);
    int f = (H + 10) / 20;
    if (f < 5)
        f = 4;
    const bool bRightOf = stemRect.left > x1 + f, bLeftOf = stemRect.right - 1 < x0 - f;
    // A stem beyond the line's end by more than f pixels needs black between the two, as if the
    // line had been traced too short.
    if (bRightOf || bLeftOf) {
        const CPoint endPoint = bRightOf ? m_head.end : m_head.start;
        const int sx = bRightOf ? stemRect.left : stemRect.right - 1;
        const int y = std::min<int>(endPoint.y, m_head.YAt(sx));
        const CRect gap(bRightOf ? endPoint.x + 1 : stemRect.right, y, bRightOf ? stemRect.left : endPoint.x,
                        y + std::max(t, 1));
        std::int16_t* pBuffer = params.m_ppWorkBuffers ? params.TransformBuffer(4) : nullptr;
        if (gap.Width() > 0 && !IsAreaFilled(gap, pBuffer))
            return 0;
    }
    const int cx = (stemRect.left + stemRect.right) / 2;
    const int yb = m_head.YAt(cx);
    const int o = (t + 1) / 2;
    // Stems shorter than the stave get twice the tolerance on the side where the stem itself
    // extends.
    const int u = stemRect.Height() < H ? 2 * o : o;
    const int top = stemRect.top, bottom = stemRect.bottom;
    int nEnd;
    if (top >= yb - o && top <= yb + t + u) {
        nEnd = 0;
    } else if (bottom >= yb - u && bottom <= yb + t + o) {
        nEnd = 1;
    } else if (top < yb && yb + t < bottom) {
        // The stem crosses the band, so the longer part decides: more above the beam's middle
        // means the beam is at the lower end.
        nEnd = t / 2 + yb - top >= bottom - t / 2 - yb ? 1 : 0;
        if (RunsPastBeam(stemRect, nEnd, params))
            return 0;
    } else {
        const bool bLineAbove = yb < top;
        const int nGap = bLineAbove ? top - (yb + t) : yb - bottom;
        if (nGap > H)
            return 0;
        nEnd = bLineAbove ? 0 : 1;
        const int from = bLineAbove ? yb + t : bottom, to = bLineAbove ? top : yb;
        int nEmpty = 0;
        for (int y = std::max(from, 0); y < to && y < page.Height(); ++y)
            if (RowBlack(page, y, stemRect.left, stemRect.right) == 0)
                ++nEmpty;
        // The stem stops short of the beam: up to a third of the rows between may be empty, or u
        // if that is more. A gap of 30 rows allows 10.
        if (nEmpty > std::max(u, (nGap + 2) / 3))
            return 0;
    }
    *pEnd = nEnd;
    const bool bMeetsBand = top <= yb + t && bottom >= yb;
    const bool bOverlapX = stemRect.right > x0 && stemRect.left <= x1;
    if (bMeetsBand && bOverlapX)
        return 1;
    bool bAny0 = false, bAny1 = false;
    for (int i = 0; i < m_nStems; ++i)
        (m_stems[i].end == 1 ? bAny1 : bAny0) = true;
    // A beam with stems at both ends takes either kind. Otherwise a lower-end stem needs a beam
    // without upper-end stems, and an upper-end stem needs one that already has some; a beam still
    // without stems thus takes a doubtful stem only at its lower end.
    if (bAny0 && bAny1)
        return 1;
    if (nEnd == 1)
        return bAny0 ? 0 : 1;
    return bAny0 && !bAny1 ? 1 : 0;
}

} // namespace bv
