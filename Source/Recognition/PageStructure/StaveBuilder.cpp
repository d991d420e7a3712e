// Stave building: candidates of evenly spaced long runs, completed by band
// reading, followed to their real ends and entered into the stave list.
#include "Recognition/PageStructure/StaffCommon.h"

#include <cstdlib>
#include <cstring>

namespace bv {

namespace {

// Candidate header words.
enum : int
{
    kCandFirst = 0,
    kCandEnd = 1,
    kCandSpacing = 2,
    kCandLeftX = 4,   // leftmost left-end cluster: x, members, last slot
    kCandLeft2X = 8,  // second leftmost
    kCandRightX = 12, // rightmost right-end cluster
    kCandRight2X = 16,
};
constexpr int kStartPoints = 18; // words 18..25: the four starting points
// Line word 2 of a line added by padding (no long run), and of a line
// restored between or beside lines of the stave one spacing apart.
constexpr std::int16_t kPaddedLine = -1;
constexpr std::int16_t kRestoredLine = -2;

int FirstX(const std::int16_t* l) { return l[l[0]]; }
int FirstY(const std::int16_t* l) { return l[l[0] + 1]; }
int LastX(const std::int16_t* l) { return l[l[1] - 2]; }
int LastY(const std::int16_t* l) { return l[l[1] - 1]; }
// The representative row of a freshly built line (its second start point).
int RepRow(const std::int16_t* l) { return l[kStartPoints + 3]; }

int Slope(int dy, int dx)
{
    return dx == 0 ? 0 : int(std::int64_t(dy) * 65536 / dx / 64);
}

int RunSlope(const std::int16_t* run)
{
    return Slope(run[kLrRightY] - run[kLrLeftY], run[kLrRightX] - run[kLrLeftX]);
}

void SetFourPoints(std::int16_t* l, const int xs[4], const int ys[4])
{
    l[0] = kStartPoints;
    l[1] = kStartPoints + 8;
    for (int i = 0; i < 4; ++i) {
        l[kStartPoints + 2 * i] = std::int16_t(xs[i]);
        l[kStartPoints + 2 * i + 1] = std::int16_t(ys[i]);
    }
}

void LineFromRun(std::int16_t* l, const std::int16_t* run, int nRun)
{
    std::fill(l, l + kCandidateSlotWords, std::int16_t(0));
    const int xs[4] = {run[kLrLeftX], run[kLrCoverLeft], run[kLrCoverRight], run[kLrRightX]};
    const int ys[4] = {run[kLrLeftY], run[kLrRepRow], run[kLrRepRow], run[kLrRightY]};
    SetFourPoints(l, xs, ys);
    l[2] = std::int16_t(nRun);
    l[3] = run[kLrSlope];
}

// Slope correction between two lines over the horizontal distance of their
// covered parts, rounded away from zero.
int SlopeCorrection(int coverSumFrom, int coverSumTo, int slope)
{
    const std::int64_t v = std::int64_t(coverSumTo - coverSumFrom) * slope;
    return int((v + (v < 0 ? -1024 : 1024)) / 2048);
}

// Reads a band at rows from nStart for at most nRows rows; true with the
// band's record in *pRun.
bool FindBand(CPageRecognizer& rec, int nStart, int nRows, std::int16_t* pRun)
{
    LongRunTable band;
    const int sixth = rec.m_nLargeUnit, width = rec.PageWidth();
    for (int y = nStart; y < nStart + nRows && y < rec.PageHeight();) {
        if (y < 0) {
            ++y;
            continue;
        }
        band.w[kLrCount] = 0;
        const int n = ReadLineBand(rec, y, band, sixth, width / 2);
        if (band.w[kLrCount] >= 1) {
            std::memcpy(pRun, band.Run(1), sizeof(std::int16_t) * kLongRunWords);
            pRun[kLrSlope] = 0;
            return true;
        }
        y += std::max(n, 1);
    }
    return false;
}

int LineCount(const StaveCandidate& cand)
{
    return cand.slot[0][kCandEnd] - cand.slot[0][kCandFirst];
}

// A line lost in a thin-lined page at low resolution (its ink fell between
// two pixel rows and was thresholded away): the line at step i of k from
// line a to line b, on a's points (i outside 0..k: beyond a or b).
void RestoreLine(std::int16_t* l, const std::int16_t* a, const std::int16_t* b, int i, int k)
{
    if (k < 0)
        k = -k, i = -i;
    std::int16_t line[kCandidateSlotWords];
    std::copy(a, a + kCandidateSlotWords, line);
    for (int p = line[0]; p + 1 < line[1]; p += 2) {
        const int ya = line[p + 1], yb = LineYAt(line[p], b);
        line[p + 1] = std::int16_t(ya + ((yb - ya) * i + k / 2) / k);
    }
    line[2] = kRestoredLine;
    std::copy(line, line + kCandidateSlotWords, l);
}

// Two lines of one stave start and end together (within two spacings);
// rows of words beside one another do not.
bool SameExtent(const std::int16_t* a, const std::int16_t* b, int s)
{
    return std::abs(FirstX(a) - FirstX(b)) <= 2 * s && std::abs(LastX(a) - LastX(b)) <= 2 * s;
}

// Restored lines follow no ink of their own: once the stave's ends are
// settled they are put between their neighbours again.
void PlaceRestoredLines(StaveCandidate& cand)
{
    const int first = cand.slot[0][kCandFirst], end = cand.slot[0][kCandEnd];
    for (int slot = first; slot < end; ++slot) {
        if (cand.slot[slot][2] != kRestoredLine)
            continue;
        int a = slot - 1, b = slot + 1;
        while (a >= first && cand.slot[a][2] == kRestoredLine)
            --a;
        while (b < end && cand.slot[b][2] == kRestoredLine)
            ++b;
        if (a >= first && b < end) {
            RestoreLine(cand.slot[slot], cand.slot[a], cand.slot[b], slot - a, b - a);
            continue;
        }
        // An outer one: beyond the two nearest lines on its other side.
        const int near = a >= first ? a : b, dir = a >= first ? -1 : 1;
        int next = near + dir;
        while (next >= first && next < end && cand.slot[next][2] == kRestoredLine)
            next += dir;
        if (next >= first && next < end)
            RestoreLine(cand.slot[slot], cand.slot[near], cand.slot[next], slot - near, next - near);
    }
}

// A level stave of three or four regular lines whose other lines were lost: the
// side they were on is the one its barlines reach to. A barline is a
// stroke through every line with no head beside it; a stroke alone ends k
// spacings above the top line and the rest below the bottom line, one that
// runs on into the next stave gives its near end only.
void CompleteOuterLines(CPageRecognizer& rec, StaveCandidate& cand, int nPageSpacing)
{
    std::int16_t* h = cand.slot[0];
    const int n = LineCount(cand), s = h[kCandSpacing], unit = rec.m_nSmallUnit;
    if (n < 3 || n > 4 || s < 4 || std::abs(s - nPageSpacing) > std::max(unit, nPageSpacing / 8))
        return;
    const int missing = 5 - n, first = h[kCandFirst], last = h[kCandEnd] - 1;
    // A level stave whose lines start and end together only.
    if (std::abs(LastY(cand.slot[first]) - FirstY(cand.slot[first])) > unit)
        return;
    for (int slot = first + 1; slot <= last; ++slot)
        if (!SameExtent(cand.slot[first], cand.slot[slot], s))
            return;
    int left = 0, right = rec.PageWidth();
    for (int slot = first; slot <= last; ++slot) {
        left = std::max(left, FirstX(cand.slot[slot]));
        right = std::min(right, LastX(cand.slot[slot]));
    }
    const int tolerance = std::max(unit, s / 5);
    // The spacings above the top line a stroke's ends give, or -1.
    auto above = [&](int top, int bottom, int start, int end) {
        const int up = top - start, down = end - bottom;
        const int far = (missing + 2) * s;
        if (up > far && down > far)
            return -1;
        for (int k = 0; k <= missing; ++k) {
            const bool upFits = std::abs(up - k * s) <= tolerance, downFits = std::abs(down - (missing - k) * s) <= tolerance;
            if ((upFits && (downFits || down > far)) || (downFits && up > far))
                return k;
        }
        return -1;
    };
    int votes[3] = {0, 0, 0}, all = 0;
    for (int x = left + 1; x + 1 < right; ++x) {
        const int top = LineYAt(x, cand.slot[first]), bottom = LineYAt(x, cand.slot[last]);
        std::int16_t start = std::int16_t((top + bottom) / 2), end = 0;
        if (rec.m_runPage.ColumnRunAt(x, &start, &end) != 0 || start > top || end <= bottom)
            continue;
        // The stroke's columns: as long as the next column holds the same run.
        int x1 = x;
        for (;;) {
            std::int16_t s1 = std::int16_t((top + bottom) / 2), e1 = 0;
            if (x1 + 1 >= right || rec.m_runPage.ColumnRunAt(x1 + 1, &s1, &e1) != 0 ||
                std::abs(s1 - start) > unit || std::abs(e1 - end) > unit)
                break;
            ++x1;
        }
        const int k = above(top, bottom, start, end);
        // No head beside it: the columns next to the stroke hold little more
        // than the lines crossing them, counted over the stave and the room
        // of its lost lines (a barline through the system crosses the other
        // staves' lines as well).
        const int lines = n * (unit + 1);
        const int from = std::max<int>(start, top - (missing + 1) * s);
        const int to = std::min<int>(end, bottom + (missing + 1) * s);
        const bool bare = x1 - x <= s / 3 && ColumnBlack(rec, x - 2, from, to) <= lines &&
                          ColumnBlack(rec, x1 + 2, from, to) <= lines;
        if (k >= 0 && bare) {
            ++votes[k];
            ++all;
        }
        x = x1 + 1;
    }
    const int best = int(std::max_element(votes, votes + missing + 1) - votes);
    if (votes[best] < 2 || 3 * votes[best] < 2 * all)
        return;
    // Room for the lines in the slots.
    const int below = missing - best;
    const int shift = first - best < 1 ? 1 - (first - best) : std::min(0, kCandidateSlots - 1 - (last + below));
    if (shift != 0) {
        for (int i = 0; i < n; ++i) {
            const int slot = shift > 0 ? last - i : first + i;
            std::copy(cand.slot[slot], cand.slot[slot] + kCandidateSlotWords, cand.slot[slot + shift]);
        }
        h[kCandFirst] = std::int16_t(first + shift);
        h[kCandEnd] = std::int16_t(last + 1 + shift);
    }
    const int f = h[kCandFirst], l = h[kCandEnd] - 1;
    for (int i = 1; i <= best; ++i)
        RestoreLine(cand.slot[f - i], cand.slot[f], cand.slot[f + 1], -i, 1);
    for (int i = 1; i <= below; ++i)
        RestoreLine(cand.slot[l + i], cand.slot[l], cand.slot[l - 1], -i, 1);
    h[kCandFirst] = std::int16_t(f - best);
    h[kCandEnd] = std::int16_t(l + 1 + below);
}

// Whether the lines with ink in slots first to end - 1 are a pixel thin:
// the median height of the column runs through them (symbols crossing them
// are outweighed).
bool PixelThinLines(const CPageRecognizer& rec, const StaveCandidate& cand, int first, int end)
{
    std::vector<int> heights;
    for (int slot = first; slot < end; ++slot) {
        const std::int16_t* l = cand.slot[slot];
        if (l[2] == kRestoredLine || l[2] == kPaddedLine)
            continue;
        for (int i = 1; i < 16; ++i) {
            const int x = FirstX(l) + (LastX(l) - FirstX(l)) * i / 16;
            for (int dy : {0, -1, 1}) {
                std::int16_t y = std::int16_t(LineYAt(x, l) + dy), e = 0;
                if (rec.m_runPage.ColumnRunAt(x, &y, &e) == 0) {
                    heights.push_back(e - y);
                    break;
                }
            }
        }
    }
    if (heights.empty())
        return false;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2] <= 1;
}

// The long run of the table whose line lies k spacings from line l (k < 0:
// above), found where a band reading one spacing away found nothing: it is
// as long as half of l, of the stave's slope, and within tolerance of the row.
const std::int16_t* RunSpacingsAway(LongRunTable& table, const std::int16_t* l, int k, int s, int slope, int tolerance)
{
    const int length = LastX(l) - FirstX(l);
    for (int j = 1; j <= table.Runs(); ++j) {
        const std::int16_t* run = table.Run(j);
        const int mid = (run[kLrCoverLeft] + run[kLrCoverRight]) / 2;
        const int d = run[kLrRepRow] - LineYAt(mid, l);
        if (std::abs(d - k * s) > tolerance || 2 * (run[kLrRightX] - run[kLrLeftX]) < length)
            continue;
        if (std::abs(RunSlope(run) - slope) >= 16)
            continue;
        return run;
    }
    return nullptr;
}

} // namespace

int LineYAt(int x, const std::int16_t* pLine)
{
    const int first = pLine[0], end = pLine[1];
    if (x <= pLine[first])
        return pLine[first + 1];
    if (x > pLine[end - 2])
        return pLine[end - 1];
    for (int i = first; i + 3 < end; i += 2) {
        const int x0 = pLine[i], y0 = pLine[i + 1], x1 = pLine[i + 2], y1 = pLine[i + 3];
        if (x <= x1)
            return x1 == x0 ? y0 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
    return pLine[end - 1];
}

int BuildStaveCandidate(CPageRecognizer& rec, int nMode, int nRun, StaveCandidate& cand, LongRunTable& table)
{
    const int dpi = rec.m_nDpi, unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    const int width = rec.PageWidth(), height = rec.PageHeight();
    const std::int16_t* h = table.Header();
    const int runs = table.Runs();
    std::memset(&cand, 0, sizeof cand);
    if (nRun < 1 || nRun + 1 > runs)
        return 0;
    int w = h[kLrSecondSpacing] ? h[kLrSecondSpacing] : h[kLrMergeDistance];
    int M = std::max(h[kLrSpacing] + std::max(dpi / 64, 3), 2 * w + dpi / 64);

    // 1. Spacing histogram of the left-end rows from run r on.
    {
        struct Bin
        {
            int value, count;
        };
        std::vector<Bin> bins;
        for (int k = nRun; k < runs; ++k) {
            const int d = table.Run(k + 1)[kLrLeftY] - table.Run(k)[kLrLeftY];
            if (d >= 2 * M)
                break;
            Bin* joined = nullptr;
            for (Bin& b : bins)
                if (std::abs(b.value - d) <= unit) {
                    b.value = (b.value * b.count + d + (b.count + 1) / 2) / (b.count + 1);
                    ++b.count;
                    joined = &b;
                    break;
                }
            if (!joined) {
                if (bins.size() >= 20)
                    break;
                bins.push_back({d, 1});
            } else if (joined->count >= 5) {
                break;
            }
        }
        const Bin* full = nullptr;
        for (const Bin& b : bins)
            if (!full || b.count > full->count)
                full = &b;
        if (full && full->count > 3) {
            w = std::max(w, full->value - unit);
            M = std::min(M, full->value + unit);
        }
    }
    // 2. Slopes of the first two runs.
    std::int16_t* r0 = table.Run(nRun);
    std::int16_t* r1 = table.Run(nRun + 1);
    const int a0 = RunSlope(r0), a1 = RunSlope(r1);
    if (std::abs(a0) > 63 || std::abs(a1) > 63)
        return 0;
    const bool apart = std::abs(r0[kLrLeftX] - r1[kLrLeftX]) > 4 * sixth ||
                       std::abs(r0[kLrRightX] - r1[kLrRightX]) > 4 * sixth;
    if (std::abs(a0 - a1) > (apart ? 8 : 4))
        return 0;
    r0[kLrSlope] = std::int16_t(a0);
    r1[kLrSlope] = std::int16_t(a1);
    const int slope = (a0 + a1) / 2;
    auto coverSum = [](const std::int16_t* r) { return r[kLrCoverLeft] + r[kLrCoverRight]; };
    // 3. Distance of the two lines.
    const int D = r1[kLrRepRow] - r0[kLrRepRow] - SlopeCorrection(coverSum(r0), coverSum(r1), slope);
    // 4. The first lines.
    LineFromRun(cand.slot[4], r0, nRun);
    std::int16_t* l4 = cand.slot[4];
    if (l4[kStartPoints + 2] - l4[kStartPoints] < dpi / 12)
        l4[kStartPoints] = std::int16_t(std::max(0, l4[kStartPoints] - sixth));
    if (l4[kStartPoints + 6] - l4[kStartPoints + 4] < dpi / 12)
        l4[kStartPoints + 6] = std::int16_t(std::min(width - 1, l4[kStartPoints + 6] + sixth));
    int last = 5, s = 0;
    if (nMode == 1) {
        if (D < w || D > M + (unit + 2) / 4)
            return 0;
        s = D;
        LineFromRun(cand.slot[5], r1, nRun + 1);
    } else {
        if (D < 2 * w || D > 2 * M)
            return 0;
        s = (D + 1) / 2;
        const int y = RepRow(l4) + (D + 1) / 2;
        std::int16_t* l5 = cand.slot[5];
        l5[0] = kStartPoints;
        l5[1] = kStartPoints + 4;
        l5[kStartPoints] = std::int16_t(width / 2);
        l5[kStartPoints + 1] = std::int16_t(y);
        l5[kStartPoints + 2] = std::int16_t(width / 2 + 1);
        l5[kStartPoints + 3] = std::int16_t(y);
        LineFromRun(cand.slot[6], r1, nRun + 1);
        last = 6;
    }
    int used = 2;
    int lastCover = coverSum(r1);
    // Lines restored in gaps (at most one gap of one or two lost lines, and
    // five lines in all), on a level stave (only its lines vanish whole
    // between two pixel rows) of the page's spacing.
    bool restored = false;
    const bool level = std::abs(std::int64_t(slope) * (r0[kLrRightX] - r0[kLrLeftX])) / 1024 <= unit;
    auto pageSpacing = [&](int spacing) {
        return level && std::abs(spacing - h[kLrSpacing]) <= std::max(unit, h[kLrSpacing] / 8);
    };
    // A run beyond lost lines as a line of the stave: it starts and ends
    // with the stave's line l.
    std::int16_t beyond[kCandidateSlotWords];
    auto across = [&](const std::int16_t* run, int nRun, const std::int16_t* l) {
        LineFromRun(beyond, run, nRun);
        return SameExtent(l, beyond, s);
    };
    auto restoreTo = [&](int at, const std::int16_t* from, const std::int16_t* to, int k) {
        for (int i = 1; i < k; ++i)
            RestoreLine(cand.slot[at + i - 1], from, to, i, k);
        restored = true;
    };
    // 6. Further runs below.
    for (int k = nRun + 2; k <= runs && last < 14; ++k) {
        std::int16_t* run = table.Run(k);
        const int rep = RepRow(cand.slot[last]);
        const int lines = last - 3;
        const int reach = !restored && lines <= 2 ? 3 : 2;
        if (run[kLrRepRow] - rep > w / 4 + reach * s)
            break;
        const int ak = RunSlope(run);
        if (std::abs(ak) > 63)
            break;
        const int dist = run[kLrRepRow] - SlopeCorrection(lastCover, coverSum(run), slope) - rep;
        const bool slopeFits = std::abs(ak - slope) < 16;
        auto take = [&](int newSpacing) {
            run[kLrSlope] = std::int16_t(ak);
            ++last;
            LineFromRun(cand.slot[last], run, k);
            lastCover = coverSum(run);
            s = newSpacing;
            ++used;
        };
        if (slopeFits && std::abs(dist - s) <= w / 4 + 1) {
            take((s + dist) / 2);
        } else if (slopeFits && std::abs(dist - 2 * s) > w / 4 + 2 && std::abs(dist - s) <= w / 2 + 1) {
            take((s + dist) / 2);
        } else if (slopeFits && std::abs(dist - 2 * s) <= w / 4 + 2) {
            std::int16_t band[kLongRunWords];
            // Where a stave's pixel-thin lines may be lost, the missing line's
            // band runs along the line above it for half of its length at
            // least; a scrap of ink in its row is no line.
            auto alongLast = [&] {
                return 2 * (band[kLrRightX] - band[kLrLeftX]) >= LastX(cand.slot[last]) - FirstX(cand.slot[last]) ||
                       !level || !PixelThinLines(rec, cand, 4, last + 1);
            };
            if (last < 13 && FindBand(rec, rep + s - w / 4, w / 2 + 1, band) && alongLast()) {
                ++last;
                LineFromRun(cand.slot[last], band, 0);
                s = (s + dist) / 3;
                take(s);
            } else if (dist - s <= w / 2 + 1) {
                take((s + dist) / 2);
            } else if (!restored && lines <= 3 && last < 13 && pageSpacing(s) && across(run, k, cand.slot[last])) {
                restoreTo(last + 1, cand.slot[last], beyond, 2);
                ++last;
                take((2 * s + dist) / 4);
            }
        } else if (slopeFits && !restored && lines <= 2 && last < 12 && pageSpacing(s) &&
                   std::abs(dist - 3 * s) <= w / 4 + 2 && across(run, k, cand.slot[last])) {
            restoreTo(last + 1, cand.slot[last], beyond, 3);
            last += 2;
            take((3 * s + dist) / 6);
        }
    }
    // 7. Two runs alone on a level stave of the page's spacing may be a
    // stave whose other lines were lost: it is kept when a third run of the
    // stave's extent lies beyond lost lines (found below).
    if (used < 3 && !pageSpacing(s))
        return 0;
    // 8. Lines above and below by band reading.
    int first = 4;
    // A band read one spacing from line l of a level stave (the only kind
    // whose lines vanish whole between two pixel rows) lies one spacing from
    // it where it covers the window and at its ends, and runs for half of l
    // or more (a beam or a slur across a lost line's row does not).
    auto alongside = [&](const std::int16_t* band, const std::int16_t* l, int dir) {
        const int length = LastX(l) - FirstX(l);
        if (std::abs(std::int64_t(slope) * length) / 1024 > unit)
            return true;
        if (2 * (band[kLrRightX] - band[kLrLeftX]) < length)
            return false;
        const int points[4][2] = {{band[kLrLeftX], band[kLrLeftY]},
                                  {band[kLrCoverLeft], band[kLrRepRow]},
                                  {band[kLrCoverRight], band[kLrRepRow]},
                                  {band[kLrRightX], band[kLrRightY]}};
        for (const auto& p : points)
            if (std::abs(p[1] - LineYAt(p[0], l) - dir * s) > w / 4 + 1)
                return false;
        return true;
    };
    // Where no band of the stave lies one spacing away, a long run two or
    // three spacings away is the stave's next line beyond lost ones.
    auto acrossGap = [&](int from, int dir, int room) {
        const int lines = last - first + 1;
        for (int k = 2; k <= 3 && !restored && lines + k <= 5 && k <= room && pageSpacing(s); ++k)
            if (const std::int16_t* run = RunSpacingsAway(table, cand.slot[from], dir * k, s, slope, w / 4 + 2);
                run && across(run, 0, cand.slot[from])) {
                restoreTo(dir < 0 ? from - k + 1 : from + 1, dir < 0 ? beyond : cand.slot[from],
                          dir < 0 ? cand.slot[from] : beyond, k);
                std::memcpy(cand.slot[from + dir * k], beyond, sizeof beyond);
                return k;
            }
        return 0;
    };
    for (int slot = 3; slot >= 1; --slot) {
        const int start = RepRow(cand.slot[slot + 1]) - s - w / 4;
        std::int16_t band[kLongRunWords];
        if (start < unit || !FindBand(rec, start, w / 2 + 2, band) || !alongside(band, cand.slot[slot + 1], -1)) {
            const int k = acrossGap(slot + 1, -1, slot);
            if (k == 0)
                break;
            slot -= k - 1;
            first = slot;
            continue;
        }
        LineFromRun(cand.slot[slot], band, 0);
        first = slot;
    }
    while (last < 10) {
        const int start = RepRow(cand.slot[last]) + s - w / 4;
        std::int16_t band[kLongRunWords];
        if (start + w + 4 > height || !FindBand(rec, start, w / 2 + 2, band) || !alongside(band, cand.slot[last], 1)) {
            const int k = acrossGap(last, 1, 10 - last);
            if (k == 0)
                break;
            last += k;
            continue;
        }
        ++last;
        LineFromRun(cand.slot[last], band, 0);
    }
    if (used < 3) {
        int inked = 0;
        for (int slot = first; slot <= last; ++slot)
            inked += cand.slot[slot][2] != kRestoredLine && cand.slot[slot][2] != kPaddedLine;
        if (!restored || inked < 3)
            return 0;
    }
    cand.slot[0][kCandFirst] = std::int16_t(first);
    cand.slot[0][kCandEnd] = std::int16_t(last + 1);
    cand.slot[0][kCandSpacing] = std::int16_t(s);
    return used;
}

void CollectEndClusters(CPageRecognizer& rec, StaveCandidate& cand, int nSide)
{
    const int t = (rec.m_nSmallUnit + 1) / 2 + 1;
    std::int16_t* h = cand.slot[0];
    const int sign = nSide == 0 ? 1 : -1; // smaller sign * x is further out
    int best[3] = {0, 0, 0}, second[3] = {0, 0, 0};
    for (int slot = h[kCandFirst]; slot < h[kCandEnd]; ++slot) {
        const std::int16_t* l = cand.slot[slot];
        const int x = nSide == 0 ? FirstX(l) : LastX(l);
        if (best[1] == 0) {
            best[0] = x, best[1] = 1, best[2] = slot;
        } else if (std::abs(x - best[0]) <= t) {
            ++best[1], best[2] = slot;
        } else if (second[1] && std::abs(x - second[0]) <= t) {
            ++second[1], second[2] = slot;
        } else if (sign * x < sign * best[0] - t) {
            std::copy(best, best + 3, second);
            best[0] = x, best[1] = 1, best[2] = slot;
        } else if (second[1] == 0 || sign * x < sign * second[0] - t) {
            second[0] = x, second[1] = 1, second[2] = slot;
        }
    }
    const int at = nSide == 0 ? kCandLeftX : kCandRightX;
    for (int i = 0; i < 3; ++i) {
        h[at + i] = std::int16_t(best[i]);
        h[at + 4 + i] = std::int16_t(second[i]);
    }
}

void TrimCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, bool bPad)
{
    std::int16_t* h = cand.slot[0];
    const int unit = rec.m_nSmallUnit, width = rec.PageWidth(), height = rec.PageHeight();
    auto length = [&cand](int slot) { return LastX(cand.slot[slot]) - FirstX(cand.slot[slot]); };
    while (LineCount(cand) > 5) {
        const int a = length(h[kCandFirst]), b = length(h[kCandEnd] - 1);
        if (a < b) {
            ++h[kCandFirst];
        } else if (b < a) {
            --h[kCandEnd];
        } else {
            const bool many = LineCount(cand) > 7;
            --h[kCandEnd];
            if (many)
                ++h[kCandFirst];
        }
    }
    const int s = h[kCandSpacing];
    if (!bPad) {
        // A padded line that found no ink is no line of the stave: an outer
        // one still at its padded length goes (a four-line stave keeps four).
        auto empty = [&](int slot) { return cand.slot[slot][2] == kPaddedLine && length(slot) <= 4 * s + 2 * unit; };
        while (LineCount(cand) > 3 && empty(h[kCandFirst]))
            ++h[kCandFirst];
        while (LineCount(cand) > 3 && empty(h[kCandEnd] - 1))
            --h[kCandEnd];
        return;
    }
    // A line one spacing from a neighbour, from the neighbour's start points.
    auto addLine = [&](int slot, int from, int dy) {
        const std::int16_t* n = cand.slot[from];
        int xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = n[kStartPoints + 2 * i];
            ys[i] = n[kStartPoints + 2 * i + 1] + dy;
        }
        const int lo = *std::min_element(ys, ys + 4), hi = *std::max_element(ys, ys + 4);
        if (hi - lo > unit) {
            xs[0] = xs[1] - unit;
            xs[3] = xs[2] + unit;
            ys[0] = ys[1];
            ys[3] = ys[2];
        } else {
            const int mid = width / 2;
            const int fixed[4] = {mid - 2 * s, mid - s, mid + s, mid + 2 * s};
            std::copy(fixed, fixed + 4, xs);
        }
        std::int16_t* l = cand.slot[slot];
        std::fill(l, l + kCandidateSlotWords, std::int16_t(0));
        SetFourPoints(l, xs, ys);
        l[2] = kPaddedLine;
        l[3] = n[3];
    };
    while (LineCount(cand) < 7) {
        bool added = false;
        const int first = h[kCandFirst];
        if (first > 1 && RepRow(cand.slot[first]) - s > unit) {
            addLine(first - 1, first, -s);
            --h[kCandFirst];
            added = true;
        }
        const int end = h[kCandEnd];
        if (LineCount(cand) < 7 && end < 12 && RepRow(cand.slot[end - 1]) + s < height - unit) {
            addLine(end, end - 1, s);
            ++h[kCandEnd];
            added = true;
        }
        if (!added)
            break;
    }
}

int ExtendLineEnd(CPageRecognizer& rec, std::int16_t* pLine, int nEnd, int* pX, int* pY)
{
    const int dpi = rec.m_nDpi, unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit, height = rec.PageHeight();
    const bool right = nEnd == 2;
    const int at = right ? pLine[1] - 2 : pLine[0];
    const int next = right ? at - 2 : at + 2;
    const int x0 = pLine[at], y0 = pLine[at + 1];
    const int t = (right ? next >= pLine[0] : next + 1 < pLine[1]) ? Slope(y0 - pLine[next + 1], x0 - pLine[next]) : 0;
    const int rows = dpi / 32 - dpi / 128;
    int reach[2], row[2], slope[2];
    bool ok[2];
    for (int pass = 0; pass < 2; ++pass) {
        const int dir = pass == 0 ? -1 : 1;
        int x = x0, yEnd = y0;
        for (int step = 0, y = y0; step < rows && y >= 0 && y < height;) {
            int end = 0;
            int len = RunSpanAt(rec, y, right ? x - 2 : x + 2, &end);
            int start = end - len;
            bool moved = false;
            if (len > unit && (right ? end - x : x - start) > unit) {
                x = right ? end : start;
                moved = true;
            } else {
                for (int off : {dpi / 48, dpi / 12, sixth}) {
                    len = RunSpanAt(rec, y, right ? x + off : x - off, &end);
                    start = end - len;
                    if (len > (off == sixth ? sixth : dpi / 12) && (right ? end > x : start < x)) {
                        x = right ? end : start;
                        moved = true;
                        break;
                    }
                }
            }
            if (moved) {
                yEnd = y;
            } else {
                y += dir;
                ++step;
            }
        }
        const int moved = std::abs(x - x0);
        reach[pass] = x;
        row[pass] = yEnd;
        slope[pass] = moved <= unit ? 4095 : Slope(yEnd - y0, x - x0);
        ok[pass] = std::abs(slope[pass] - t) < 15 || (std::abs(slope[pass] - t) < 63 && moved > 2 * sixth);
    }
    auto further = [right](int a, int b) { return right ? a > b : a < b; };
    int pick = -1;
    if (ok[0] && ok[1])
        pick = further(reach[0], reach[1]) ? 0 : 1;
    else if (ok[0] && further(reach[0], reach[1]))
        pick = 0;
    else if (ok[1] && further(reach[1], reach[0]))
        pick = 1;
    if (pick < 0 || reach[pick] == x0)
        return 0;
    *pX = reach[pick];
    *pY = row[pick];
    return 1;
}

void ExtendCandidateLines(CPageRecognizer& rec, StaveCandidate& cand, int nSide)
{
    const int dpi = rec.m_nDpi, unit = rec.m_nSmallUnit, sixth = rec.m_nLargeUnit;
    const std::int16_t* h = cand.slot[0];
    for (int slot = h[kCandFirst]; slot < h[kCandEnd]; ++slot) {
        std::int16_t* l = cand.slot[slot];
        if (nSide == 0 && FirstX(l) <= dpi / 64 + dpi / 128)
            continue;
        for (int step = 0; step < 9; ++step) {
            int x = 0, y = 0;
            if (!ExtendLineEnd(rec, l, nSide == 0 ? 0 : 2, &x, &y))
                break;
            if (nSide == 1) {
                if (x - LastX(l) >= unit && l[1] < kCandidateSlotWords) {
                    l[1] = std::int16_t(l[1] + 2);
                }
                l[l[1] - 2] = std::int16_t(x);
                l[l[1] - 1] = std::int16_t(y);
            } else {
                const int f = l[0];
                bool insert = false;
                if (FirstX(l) - x > sixth && f > 4 && f + 3 < l[1]) {
                    const int a = Slope(l[f + 3] - l[f + 1], l[f + 2] - l[f]);
                    const int a2 = Slope(l[f + 1] - y, l[f + 2] - x);
                    insert = std::abs(a - a2) < std::abs(a);
                }
                if (insert)
                    l[0] = std::int16_t(f - 2);
                l[l[0]] = std::int16_t(x);
                l[l[0] + 1] = std::int16_t(y);
            }
        }
    }
}

namespace {

// The band of one line near an expected row: its height (0 when none),
// first row in *pRow, largest count in *pPeak.
int FindLineRowNear(const CPageRecognizer& rec, int* pRow, int* pPeak, int s, int nMax, int T, const Profile& rows)
{
    const int unit = rec.m_nSmallUnit;
    for (int d = nMax - (unit < 3 ? 4 : 2 * unit); d > s / 2; d -= std::max(s / 2, 1)) {
        if (!(8 * s >= d && T + s / 2 < d))
            continue;
        for (int k = 0; k <= s / 2; ++k)
            for (int sign : {-1, 1}) {
                if (k == 0 && sign > 0)
                    continue;
                const int y = *pRow + sign * k;
                if (rows.At(y) <= d)
                    continue;
                int top = y, bottom = y;
                while (top - 1 >= rows.lo && rows.At(top - 1) > d)
                    --top;
                while (bottom + 1 < rows.End() && rows.At(bottom + 1) > d)
                    ++bottom;
                int peak = 0;
                for (int r = top; r <= bottom; ++r)
                    peak = std::max(peak, rows.At(r));
                *pRow = top;
                *pPeak = peak;
                return bottom - top + 1;
            }
    }
    return 0;
}

struct Window
{
    int left, top, right, bottom;
};

void ClipWindow(const CPageRecognizer& rec, Window& w)
{
    w.left = std::max(w.left, 0);
    w.top = std::max(w.top, 0);
    w.right = std::min(w.right, rec.PageWidth());
    w.bottom = std::min(w.bottom, rec.PageHeight());
    // The end searches' profiles hold at most the projection buffer's counts.
    w.right = std::min(w.right, w.left + kProjectionCounts);
    w.bottom = std::min(w.bottom, w.top + kProjectionCounts);
}

int ImproveEnds(CPageRecognizer& rec, StaveCandidate& cand, int* pX, Window& win, int nSide)
{
    if (!rec.m_pScratch) {
        ShowStaffMessage(kStaffStrMemory, kStaffStrImproveEndsLock);
        return 0;
    }
    std::int16_t* h = cand.slot[0];
    const int unit = rec.m_nSmallUnit, s = h[kCandSpacing];
    const int top = std::min(FirstY(cand.slot[h[kCandFirst]]), LastY(cand.slot[h[kCandFirst]])) - s / 4;
    const int bottom = std::max(FirstY(cand.slot[h[kCandEnd] - 1]), LastY(cand.slot[h[kCandEnd] - 1])) + s / 4 + 1;
    const Profile p = ColumnCounts(rec, win.left, top, win.right, bottom);
    *pX = win.right;
    if (p.Empty() || p.min >= unit)
        return 0;
    const int level = std::max(unit, 2);
    const int outer = nSide == 0 ? h[kCandLeftX] : h[kCandRightX];
    int found = -1;
    if (nSide == 0) {
        for (int x = std::min(outer + s, p.End() - 1); x >= p.lo; --x)
            if (p.At(x) < level) {
                found = x;
                break;
            }
    } else {
        for (int x = std::max(outer - s, p.lo); x < p.End(); ++x)
            if (p.At(x) < level) {
                found = x;
                break;
            }
    }
    if (found < 0)
        return 0;
    const int t = (unit + 1) / 2 + 1;
    int at = nSide == 0 ? kCandLeftX : kCandRightX;
    const bool inside = nSide == 0 ? found > h[at] + t : found < h[at] - t;
    if (inside && h[at + 5] > 0)
        at += 4;
    h[at] = std::int16_t(found);
    std::int16_t* l = cand.slot[h[at + 2]];
    if (h[at + 2] > 0) {
        if (nSide == 0)
            l[l[0]] = std::int16_t(found);
        else
            l[l[1] - 2] = std::int16_t(found);
    }
    const int wide = std::max(8 * s, win.right - win.left);
    if (nSide == 0) {
        win.left = found - 2 * s;
        win.right = win.left + wide;
    } else {
        win.right = found + 2 * s;
        win.left = win.right - wide;
    }
    ClipWindow(rec, win);
    *pX = found;
    return 1;
}

} // namespace

int ReachStaveEnds(CPageRecognizer& rec, StaveCandidate& cand, bool bGapSearch, int nSide)
{
    if (!rec.m_pScratch) {
        ShowStaffMessage(kStaffStrMemory, kStaffStrReachStaveEndsLock);
        return 0;
    }
    std::int16_t* h = cand.slot[0];
    const int unit = rec.m_nSmallUnit, width = rec.PageWidth();
    const int s = std::max<int>(h[kCandSpacing], 1);
    const int first = h[kCandFirst], end = h[kCandEnd];
    const int at = nSide == 0 ? kCandLeftX : kCandRightX;
    int ref = h[at + 2];
    if (ref < first || ref >= end)
        ref = first;
    // Restored lines have no ink to find: the search passes over them.
    auto restoredLine = [&cand](int slot) { return cand.slot[slot][2] == kRestoredLine; };
    for (int slot = first; slot < end && restoredLine(ref); ++slot)
        ref = slot;
    const int E = h[at];
    const int Y = nSide == 0 ? FirstY(cand.slot[ref]) : LastY(cand.slot[ref]);
    Window win{E - 4 * s, Y - s * (ref - first + 2), E + 4 * s, Y + s * (end - ref + 1)};
    ClipWindow(rec, win);
    int improved = 0, improvedX = E;
    if (bGapSearch) {
        improved = ImproveEnds(rec, cand, &improvedX, win, nSide);
        win.top -= s / 2;
        win.bottom += s / 2;
    } else {
        win.left += nSide == 0 ? 2 * s : -2 * s;
        win.right += nSide == 0 ? 2 * s : -2 * s;
    }
    ClipWindow(rec, win);
    if (win.left >= win.right || win.top >= win.bottom)
        return 1;
    const Profile rows = RowCounts(rec, win.left, win.top, win.right, win.bottom);
    const int T = rows.mean - rows.min / 4;
    const int lines = end - first;
    std::vector<int> bandRow(std::size_t(lines), 0), peak(std::size_t(lines), 0);
    std::vector<bool> found(std::size_t(lines), false);
    auto search = [&](int slot, int expected) {
        int row = expected, pk = 0;
        // A restored line may have ink here (it was lost in the middle of
        // the page only), but a band off its row is some symbol's.
        if (FindLineRowNear(rec, &row, &pk, s, rows.max, T, rows) > 0 &&
            (!restoredLine(slot) || std::abs(row - expected) <= s / 4)) {
            found[std::size_t(slot - first)] = true;
            bandRow[std::size_t(slot - first)] = row;
            peak[std::size_t(slot - first)] = pk;
            return row;
        }
        return expected;
    };
    const int refRow = search(ref, Y);
    for (int slot = ref - 1, expected = refRow - s; slot >= first; --slot)
        expected = search(slot, expected) - s;
    for (int slot = ref + 1, expected = refRow + s; slot < end; ++slot)
        expected = search(slot, expected) + s;
    int bands = 0, K = 1 << 30, peakSum = 0;
    for (int i = 0; i < lines; ++i)
        if (found[std::size_t(i)]) {
            ++bands;
            K = std::min(K, peak[std::size_t(i)]);
            peakSum += peak[std::size_t(i)];
        }
    if (bands == 0)
        K = 0;
    if (bGapSearch) {
        const Profile cols = ColumnCounts(rec, win.left, win.top, win.right, win.bottom);
        if (!cols.Empty() && 2 * cols.min > 3 * unit)
            K = win.right - win.left;
    }
    int R = bGapSearch ? improvedX : E;
    const int S = nSide == 0 ? win.right - K : win.left + K;
    int result;
    if (std::abs(R - S) > unit) {
        R = nSide == 0 ? std::min(R, S) : std::max(R, S);
        result = -1;
    } else {
        result = improved;
    }
    // A gap at the left end shows as lines without a band. A level stave of
    // lines a pixel thin may have lost lines whole between two pixel rows,
    // restored or not: it needs a band for each line with ink it kept.
    int inked = 0;
    for (int slot = first; slot < end; ++slot)
        inked += !restoredLine(slot);
    const bool level = std::abs(LastY(cand.slot[ref]) - FirstY(cand.slot[ref])) <= unit;
    const int needed = level && inked < 5 && PixelThinLines(rec, cand, first, end) ? inked : 5;
    if (nSide == 0 && bGapSearch && bands < 5) {
        std::int16_t* r = cand.slot[ref];
        const int segment = r[r[0] + 2] - r[r[0]];
        if (segment > 16 * s && bands < needed) {
            for (int slot = first; slot < end; ++slot) {
                std::int16_t* l = cand.slot[slot];
                if (l[1] - l[0] < 6)
                    continue;
                if (segment > 17 * s) {
                    const int f = l[0];
                    const int nx = l[f] + 16 * s;
                    l[f + 1] = std::int16_t(LineYAt(nx, l));
                    l[f] = std::int16_t(nx);
                } else {
                    l[0] = std::int16_t(l[0] + 2);
                }
            }
        }
        return 0;
    }
    // More than five bands without gap search: the weaker outer bands go.
    if (!bGapSearch) {
        int lo = 0, hi = lines - 1;
        while (bands > 5 && lo < hi) {
            while (lo < hi && !found[std::size_t(lo)])
                ++lo;
            while (hi > lo && !found[std::size_t(hi)])
                --hi;
            if (lo >= hi)
                break;
            const int drop = peak[std::size_t(lo)] < peak[std::size_t(hi)] ? lo : hi;
            found[std::size_t(drop)] = false;
            peakSum -= peak[std::size_t(drop)];
            --bands;
        }
    }
    const int meanPeak = lines ? peakSum / lines : 0;
    const bool enough = nSide == 0 ? bands >= inked - 2 : bands >= inked;
    const bool inPage = bGapSearch || (nSide == 0 ? win.left > unit : win.right < width - unit);
    if (meanPeak >= (std::min(8 * s, win.right - win.left) + 1) / 2 && enough && inPage) {
        for (int slot = first; slot < end; ++slot) {
            if (!found[std::size_t(slot - first)])
                continue;
            std::int16_t* l = cand.slot[slot];
            const int row = bandRow[std::size_t(slot - first)];
            const int oldRow = nSide == 0 ? FirstY(l) : LastY(l);
            if (std::abs(oldRow - row) > (s - 1) / 2 && l[kStartPoints] != 0) {
                l[0] = kStartPoints;
                l[1] = kStartPoints + 8;
            }
            const int i = nSide == 0 ? l[0] : l[1] - 2;
            l[i] = std::int16_t(R);
            l[i + 1] = std::int16_t(row);
        }
    } else {
        ++result;
    }
    return std::max(result, 0);
}

// The share (1/1000) of ink on the rows halfway between the stave's lines,
// over its width in pieces of four spacings, each piece's lines where the
// samples put them. Music leaves most of it white; noise that passed for
// lines (a shadow cut to black and white in streaks) does not.
int InterlineInkPermille(const CPageRecognizer& rec, const StaveRecord& st, int nSamples, int nLines)
{
    const int piece = std::max(8, 4 * st.w[kSwSpacing]);
    long long ink = 0, all = 0;
    for (int k = 0; k + 1 < nSamples; ++k) {
        const std::int32_t* a = st.Sample(k);
        const std::int32_t* b = st.Sample(k + 1);
        const int span = b[0] - a[0];
        for (int x = a[0]; x < b[0]; x += piece) {
            const int end = std::min<int>(x + piece, b[0]);
            const int mid = (x + end) / 2;
            auto lineY = [&](int i) {
                return span > 0 ? a[2 + i] + int(std::int64_t(b[2 + i] - a[2 + i]) * (mid - a[0]) / span) : a[2 + i];
            };
            for (int i = 0; i + 1 < nLines; ++i) {
                const int y = (lineY(i) + lineY(i + 1)) / 2;
                if (y < 0 || y >= rec.PageHeight())
                    continue;
                ink += RowBlack(rec, y, x, end);
                all += end - x;
            }
        }
    }
    return all > 0 ? int(1000 * ink / all) : 0;
}

int AddStaveToList(CPageRecognizer& rec, StaveList& list, const StaveCandidate& cand)
{
    const int unit = rec.m_nSmallUnit, width = rec.PageWidth();
    const std::int16_t* h = cand.slot[0];
    const int index = list.current;
    if (index < 0 || index >= kMaxStaves || LineCount(cand) < 1)
        return 0;
    StaveRecord& st = list.records[index];
    std::memset(&st, 0, sizeof st);
    const int s = h[kCandSpacing];
    st.w[kSwSpacing] = s;
    const int left = h[kCandLeftX + 1] > h[kCandLeft2X + 1] ? h[kCandLeftX] : h[kCandLeft2X];
    const int right = h[kCandRightX + 1] > h[kCandRight2X + 1] ? h[kCandRightX] : h[kCandRight2X];
    st.w[kSwLeft] = left;
    st.w[kSwRight] = right;
    if (right - left < width / 8)
        return 0;

    int f = 0;
    for (int slot = h[kCandFirst]; slot < h[kCandEnd]; ++slot)
        f = std::max(f, cand.slot[slot][1] - cand.slot[slot][0]);
    const int e = std::min(f / 4, 4);
    const int n = e < 2 ? 1 : e;
    const int g = (right - left) >> n;
    std::vector<int> xs{left};
    for (int j = 0; j < n - 1; ++j)
        xs.push_back(left + (g << j));
    const int innerLeft = xs.back();
    const int innerRight = n > 1 ? right - (g << (n - 2)) : right;
    xs.push_back((innerLeft + innerRight) / 2);
    for (int j = n - 2; j >= 0; --j)
        xs.push_back(right - (g << j));
    xs.push_back(right);
    const int N = int(xs.size());
    const int lines = std::min(LineCount(cand), kMaxSampleLines);
    for (int k = 0; k < N; ++k) {
        std::int32_t* sample = st.Sample(k);
        sample[0] = xs[std::size_t(k)];
        sample[1] = lines;
        for (int i = 0; i < lines; ++i) {
            const std::int16_t* l = cand.slot[h[kCandFirst] + i];
            sample[2 + i] = k == 0 ? FirstY(l) : (k == N - 1 ? LastY(l) : LineYAt(xs[std::size_t(k)], l));
        }
    }
    st.w[kSwSampleCount] = N;
    // Refusals.
    const int close = std::min((s + 1) / 2, 2 * unit);
    for (int k = 0; k <= n && k < N; ++k) {
        const std::int32_t* sample = st.Sample(k);
        for (int i = 0; i + 1 < lines; ++i)
            if (sample[3 + i] - sample[2 + i] < close)
                return 0;
    }
    for (int k = 0; k < N; ++k)
        if (st.Sample(k)[1 + lines] - st.Sample(k)[2] > 1999)
            return 0;
    int black = 0;
    for (int k = 1; k + 1 < N; ++k) {
        const std::int32_t* sample = st.Sample(k);
        const int top = sample[2], bottom = sample[1 + lines] + 1;
        const int tall = bottom - top;
        const int x0 = std::max<int>(st.Sample(k - 1)[0], sample[0] - tall);
        const int x1 = std::min<int>(st.Sample(k + 1)[0], sample[0] + tall);
        const Profile p = RowCounts(rec, x0, top, x1, bottom);
        if (!p.Empty() && 10 * p.mean > 9 * (x1 - x0))
            ++black;
    }
    if (black >= 1 && black >= N - 4)
        return 0;
    if (lines >= 2 && InterlineInkPermille(rec, st, N, lines) > 450)
        return 0;
    ++list.count;
    ++list.current;
    return 1;
}

int BuildStaves(CPageRecognizer& rec, LongRunTable& table)
{
    StaveList* list = rec.m_pStaveList;
    if (!list || !rec.m_pCandidates)
        return 0;
    std::memset(rec.m_pCandidates, 0, sizeof(StaveCandidate) * kCandidateRoom);
    const auto keepSkew = list->skew;
    std::memset(list, 0, sizeof(StaveList));
    list->skew = keepSkew;
    list->previous = list->next = -1;
    const int sixth = rec.m_nLargeUnit;
    int staveNo = 1;
    if (table.Runs() >= 3) {
        int b = 0;
        const int count = table.Header()[kLrCount];
        // The last two runs of the page may be a stave of two lines left.
        for (int r = 1; r < count - 1; ++r) {
            if (table.Run(r)[kLrRepRow] - b < sixth - sixth / 4)
                continue;
            StaveCandidate cand;
            const int used = BuildStaveCandidate(rec, 1, r, cand, table);
            if (!used)
                continue;
            std::int16_t* h = cand.slot[0];
            CompleteOuterLines(rec, cand, table.Header()[kLrSpacing]);
            CollectEndClusters(rec, cand, 0);
            CollectEndClusters(rec, cand, 1);
            TrimCandidateLines(rec, cand, true);
            ExtendCandidateLines(rec, cand, 0);
            CollectEndClusters(rec, cand, 0);
            ExtendCandidateLines(rec, cand, 1);
            CollectEndClusters(rec, cand, 1);
            TrimCandidateLines(rec, cand, false);
            const int L = ReachStaveEnds(rec, cand, false, 0);
            ExtendCandidateLines(rec, cand, 0);
            CollectEndClusters(rec, cand, 0);
            const int R = ReachStaveEnds(rec, cand, false, 1);
            ExtendCandidateLines(rec, cand, 1);
            CollectEndClusters(rec, cand, 1);
            TrimCandidateLines(rec, cand, false);
            CollectEndClusters(rec, cand, 0);
            CollectEndClusters(rec, cand, 1);
            if (L == 0) {
                for (int round = 0; round < 5; ++round) {
                    const int x = h[kCandLeftX];
                    ExtendCandidateLines(rec, cand, 0);
                    const int res = ReachStaveEnds(rec, cand, false, 0);
                    CollectEndClusters(rec, cand, 0);
                    if (res || h[kCandLeftX] == x)
                        break;
                }
                for (int round = 0; round < 5; ++round) {
                    const int x = h[kCandLeftX];
                    const int res = ReachStaveEnds(rec, cand, true, 0);
                    CollectEndClusters(rec, cand, 0);
                    if (res || h[kCandLeftX] == x)
                        break;
                }
            }
            if (R == 0)
                for (int round = 0; round < 5; ++round) {
                    ExtendCandidateLines(rec, cand, 1);
                    const int res = ReachStaveEnds(rec, cand, false, 1);
                    CollectEndClusters(rec, cand, 1);
                    if (res)
                        break;
                }
            for (int round = 0; round < 5; ++round) {
                const int res = ReachStaveEnds(rec, cand, true, 1);
                CollectEndClusters(rec, cand, 1);
                if (res)
                    break;
            }
            if (list->count >= kMaxStaves)
                break;
            StaveCandidate& kept = rec.m_pCandidates[staveNo];
            kept = cand;
            TrimCandidateLines(rec, kept, false);
            PlaceRestoredLines(kept);
            if (AddStaveToList(rec, *list, kept)) {
                ++staveNo;
                r += used - 1;
            }
            b = table.Run(r)[kLrRepRow];
        }
    }
    RefineStaves(rec, *list);
    const int systems = GetSystems(rec);
    CleanStaveSamples(*list);
    MeasureSkew(rec);
    SplitSystems(rec);
    rec.m_pCandidates[0].slot[0][0] = std::int16_t(staveNo);
    return systems ? list->count : 0;
}

} // namespace bv
