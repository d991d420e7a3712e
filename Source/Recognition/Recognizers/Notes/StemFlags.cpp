/*
 * Counts the flags beside a note's stem in two ways. CountStemFlags records how far the ink runs
 * on past the stem, row by row, and cleans that profile; TraceStemFlags splits it into bumps, and
 * TraceOneFlag follows the ink up or down the page from a bump's peak. When no bump yields a flag,
 * FindFlagBlock looks for a block of short runs instead, and the rectangle from either places the
 * square that the flag net labels. CountStemFlagBands does without the net and judges how dark the
 * rows of a strip beside the stem are. Profile indexes count rows from the stem's top.
 */
#include "StemFlags.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Recognizers/Marks/WavyLines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace stemflags {

constexpr int kOneFlag = 202;
constexpr int kFiveFlags = 206;

// Without a stave record s, lines and T stay 0. FindFlagBlock and CountStemFlagBands refuse s = 0,
// and T = 0 leaves TraceOneFlag no rows to bridge.
struct StaveMeasures
{
    int s = 0;     // line spacing
    int H = 0;     // stave height
    int lines = 0; // line count
    int T = 0;     // summed line thickness
};

StaveMeasures MeasuresOf(const CStaveParams& params)
{
    StaveMeasures m;
    m.H = params.m_nHeight;
    if (const StaveRecord* r = params.m_pStave) {
        m.s = r->w[kSwSpacing];
        m.T = r->w[kSwColumnBlack];
        m.lines = SampleLineCount(r->FirstSample());
    }
    return m;
}

// The black run of row y from column x on: its start and exclusive end;
// false when row y is white from x to the page's end.
bool BlackRunFrom(const CRleImage& page, int x, int y, int& start, int& end)
{
    // RowRunAt answers 0 for black and moves p to the start of the run holding it, so start can
    // lie left of x when x itself is black. From a white x, the run's exclusive end is where the
    // next ink begins.
    std::int16_t p = std::int16_t(x), e = 0;
    if (page.RowRunAt(&p, &e, y) != 0) {
        if (e <= x || e >= page.Width())
            return false;
        p = e;
        if (page.RowRunAt(&p, &e, y) != 0)
            return false;
    }
    start = p;
    end = e;
    return end > start;
}

} // namespace stemflags
using namespace stemflags;

void CleanEdgeProfile(std::int16_t* v, int n, int nLimit, bool bDropJumps)
{
    // 1. Too far out, or a jump from the value before.
    for (int i = 0; i < n; ++i) {
        if (v[i] > nLimit)
            v[i] = -1;
        // The extra step passes over a dropped value, so the one after it is not measured against
        // the -1. A value dropped by the limit is still compared: behind it, 5 or more counts as a
        // jump, since 5 - (-1) = 6.
        if (bDropJumps && i + 1 < n && std::abs(v[i + 1] - v[i]) > 5) {
            v[i + 1] = -1;
            ++i;
        }
    }
    // 2. Lone values beside a gap.
    for (int i = 1; i < n; ++i) {
        if (v[i - 1] != -1 || v[i] == -1)
            continue;
        const int next = i + 1 < n ? v[i + 1] : -1;
        // Beside a gap, 9 stays before 6 (18 < 18 fails) and goes before 5 (15 < 18). A dropped
        // value widens the gap, so its neighbour is tested in turn; the second pass does the same
        // from the other end.
        if (next == -1 || 3 * next < 2 * v[i])
            v[i] = -1;
    }
    for (int i = n - 2; i >= 0; --i) {
        if (v[i + 1] != -1 || v[i] == -1)
            continue;
        const int previous = i > 0 ? v[i - 1] : -1;
        if (previous == -1 || 3 * previous < 2 * v[i])
            v[i] = -1;
    }
    // 3. Gaps bridged.
    InterpolateProfileGaps(v, n);
}

bool TraceOneFlag(const CPageRecognizer& rec, CRect& flagBox, int nPeakRow, int nPeakWidth, int nStemWidth,
                  const CStaveParams& params, int bFlagsAtTop)
{
    const CRleImage& page = rec.m_runPage;
    const StaveMeasures m = MeasuresOf(params);
    const CRect stem = flagBox;
    const int stemRight = stem.right;
    const int stemMiddle = stemRight + nStemWidth / 2;
    const int dy = bFlagsAtTop ? 1 : -1;
    // g is the flag's smoothed left edge, b its width and middle its centre column. length counts
    // accepted rows and the missed rows between them, jumps those bridged misses alone, and misses
    // the rows lost since the last accepted one.
    int g = stemRight, b = std::max(nPeakWidth, 1), middle = g + b / 2;
    int length = 1, trend = 0, misses = 0, jumps = 0, largest = b;

    // How far the column run through x reaches from row y in the tracing
    // direction; -1 when white.
    auto reach = [&](int x, int y) {
        std::int16_t top = std::int16_t(y), end = 0;
        if (x < 0 || x >= page.Width() || page.ColumnRunAt(x, &top, &end) != 0)
            return -1;
        return dy > 0 ? end - 1 - y : y - top;
    };
    const bool middleFirst = reach(middle, nPeakRow) >= reach(g + b, nPeakRow);

    int y = nPeakRow;
    for (int guard = 0; guard < page.Height(); ++guard) {
        y += dy;
        if (y < 0 || y >= page.Height())
            break;
        const int probes[3] = {middleFirst ? middle : g + b, middleFirst ? g + b : middle, g};
        bool found = false, attached = false;
        int rs = 0, re = 0;
        for (int x : probes) {
            if (x < 0 || x >= page.Width())
                continue;
            std::int16_t p = std::int16_t(x), e = 0;
            if (page.RowRunAt(&p, &e, y) != 0) {
                // A gap starting or ending inside g .. g + b: the ink at that end.
                int at = -1;
                if (p > g && p < g + b)
                    at = p - 1;
                else if (e > g && e < g + b)
                    at = e;
                if (at < 0)
                    continue;
                p = std::int16_t(at);
                if (page.RowRunAt(&p, &e, y) != 0)
                    continue;
            }
            rs = p;
            re = e;
            attached = false;
            // A run beginning left of stemMiddle is still joined to the stem, so its left end is
            // not the flag's. Cut to start there, it keeps the trace alive but is treated as a
            // miss below.
            if (rs < stemMiddle) {
                rs = stemMiddle;
                attached = true;
            }
            if (re > rs) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        const int u = re - rs;
        // A run may be at most one pixel wider than b, and no wider at b = 1. New values weigh
        // three to one: g = 100, b = 8 and a run 104 to 110 give g = 412 / 4 = 103, a middle of
        // 103 + 26 / 8 = 106 and b = 26 / 4 = 6.
        if (!attached && u <= b + 1 && 2 * u <= 3 * b) {
            jumps += misses;
            length += misses + 1;
            misses = 0;
            g = (g + 3 * rs) / 4;
            const int newMiddle = g + (3 * u + b) / 8;
            b = (3 * u + b) / 4;
            trend = trend / 2 + (newMiddle - middle);
            middle = newMiddle;
            largest = std::max(largest, re - stemRight);
        } else {
            ++misses;
            // Bridged and current misses share one allowance, the summed thickness of the stave
            // lines. Within it the probes drift a column along the trend, and every third miss
            // widens them instead. Misses at the end of the trace do not enter length.
            if (jumps + misses > m.T)
                break;
            if (misses % 3 == 0)
                ++b;
            else if (trend != 0)
                g += trend > 0 ? 1 : -1;
        }
    }

    CRect box;
    box.left = stemRight;
    box.right = stemRight + largest;
    if (dy > 0) {
        box.top = nPeakRow;
        box.bottom = nPeakRow + length;
    } else {
        box.top = nPeakRow - length + 1;
        box.bottom = nPeakRow + 1;
    }
    const int n = m.lines;
    bool ok;
    // Both branches ask for the same proportions. With s = 20, or H = 80 and 5 lines, the trace
    // must be over 16 rows long and at least 10 columns wide, stay within 20 rows of the stem's
    // ends, and have at most half its length bridged.
    if (n < 4) {
        ok = 5 * length > 4 * m.s && box.top >= stem.top - m.s && box.bottom <= stem.bottom + m.s &&
             2 * jumps <= length && 2 * largest >= m.s;
    } else {
        const int reachOut = m.H / (n - 1);
        ok = length > m.H / n && box.top >= stem.top - reachOut && box.bottom <= stem.bottom + reachOut &&
             2 * jumps <= length && largest >= m.H / (2 * n - 2);
    }
    if (ok)
        flagBox = box;
    return ok;
}

int TraceStemFlags(const CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                   const CStaveParams& params, const std::int16_t* v)
{
    const int n = stemRect.Height();
    const int stemWidth = stemRect.Width();
    const int dy = bFlagsAtTop ? 1 : -1;
    int traced = 0;
    CRect all;
    bool any = false;
    int pos = 0;
    while (pos < n && traced < 6) {
        const int start = pos;
        int peak = pos;
        // A bump climbs over values that do not fall, then lasts until the profile rises again
        // from a low enough value: for a peak of 12, from 12 / 3 + 1 = 5 or less. A rise from a
        // higher value stays in the same bump.
        while (peak + 1 < n && v[peak + 1] >= v[peak])
            ++peak;
        int valley = peak;
        while (valley + 1 < n) {
            if (v[valley + 1] > v[valley] && (v[valley] <= v[peak] / 3 + 1 || v[valley] < 2))
                break;
            ++valley;
        }
        pos = valley + 1;
        // From the peak the way the stem points (towards its free end): a
        // steep drop skips the bump.
        bool skip = false;
        for (int k = peak; k - dy >= 0 && k - dy < n; k -= dy) {
            const int next = v[k - dy];
            if (next > v[k])
                break;
            // Beside a peak of 12, a 5 is a steep drop (10 < 12). The values 12, 8, 6 fall gently,
            // and the walk ends at 6, half the peak.
            if (2 * next < v[k]) {
                skip = true;
                break;
            }
            if (2 * next <= v[peak])
                break;
        }
        if (skip || valley - start < 1 || peak == 0 || v[peak] <= 0)
            continue;
        // TraceOneFlag reads the stem's rectangle from the box it may overwrite, so it gets a
        // fresh copy for each bump.
        CRect box = stemRect;
        if (!TraceOneFlag(rec, box, stemRect.top + peak, v[peak], stemWidth, params, bFlagsAtTop))
            continue;
        ++traced;
        if (any) {
            all.left = std::min(all.left, box.left);
            all.top = std::min(all.top, box.top);
            all.right = std::max(all.right, box.right);
            all.bottom = std::max(all.bottom, box.bottom);
        } else {
            all = box;
            any = true;
        }
    }
    if (any)
        flagRect = all;
    return traced;
}

bool CPageRecognizer::FindFlagBlock(const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                                    const CStaveParams& params) const
{
    const StaveMeasures m = MeasuresOf(params);
    const int s = m.s;
    const int width = (5 * s + 2) / 4;
    const int top = stemRect.top, n = stemRect.Height();
    if (s <= 0 || n < 2 * s || !IsRectInPage(stemRect.right, top, width, n))
        return false;
    const int stripRight = stemRect.right + width;
    const int from = stemRect.right + (s + 2) / 4;
    // Row k: the width of its run inside the strip, 0 when none.
    auto runWidth = [&](int k) {
        int rs = 0, re = 0;
        if (!BlackRunFrom(m_runPage, from, top + k, rs, re) || rs >= stripRight)
            return 0;
        return std::min(re, stripRight) - rs;
    };
    const int window = 2 * s;
    const int shifts[3] = {0, s / 2, s};
    for (int shift : shifts) {
        // Rows of the window, from the stem's top.
        const int first = bFlagsAtTop ? shift : n - window - shift;
        if (first < 0 || first + window > n)
            continue;
        int narrow = 0;
        for (int k = first; k < first + window; ++k) {
            const int w = runWidth(k);
            if (w > 0 && w < s)
                ++narrow;
        }
        // A third of the window's rows must hold a run narrower than the line spacing: at s = 20,
        // 14 of the 40 rows are enough (42 >= 40) and 13 are not.
        if (3 * narrow < 2 * s)
            continue;
        // Grown away from the free end while rows hold a run (one empty row
        // passed over), up to 3s rows.
        int a = first, b = first + window; // rows a .. b - 1
        int empty = 0;
        while (b - a < 3 * s) {
            const int k = bFlagsAtTop ? b : a - 1;
            if (k < 0 || k >= n)
                break;
            if (runWidth(k) > 0) {
                empty = 0;
            } else if (++empty > 1) {
                break;
            }
            if (bFlagsAtTop)
                ++b;
            else
                --a;
        }
        // Empty rows at the grown end are not part of the block.
        while (b - a > window && runWidth(bFlagsAtTop ? b - 1 : a) == 0) {
            if (bFlagsAtTop)
                --b;
            else
                ++a;
        }
        flagRect = CRect(stemRect.right, top + a, stripRight, top + b);
        return true;
    }
    return false;
}

int CountStemFlags(CPageRecognizer& rec, const CRect& rawStem, int bFlagsAtTop, CRect& flagRect,
                   const CStaveParams& params)
{
    const StaveMeasures m = MeasuresOf(params);
    // The profile holds one value per stem row: rows off the page are not
    // looked at.
    CRect stemRect = rawStem;
    stemRect.top = std::max<int>(stemRect.top, 0);
    stemRect.bottom = std::min(stemRect.bottom, rec.PageHeight());
    const int n = std::min(stemRect.Height(), kRleMaxLine);
    if (n <= 0 || stemRect.right <= 0 || stemRect.right > rec.PageWidth())
        return 0;
    std::int16_t* profile = params.TransformBuffer(4);
    // 1. How far the ink goes on right of the stem's last column.
    const int last = stemRect.right - 1;
    for (int k = 0; k < n; ++k) {
        // The stem's last column is included, so 1 means that the ink ends with the stem and 0
        // that this column is white.
        std::int16_t x = std::int16_t(last), end = 0;
        if (rec.m_runPage.RowRunAt(&x, &end, stemRect.top + k) != 0)
            profile[k] = 0;
        else
            profile[k] = std::int16_t(end - std::max<int>(x, last));
    }
    // 2. Noise out.
    const int c = m.lines == 5 ? 2 * m.H / 5 : 2 * (4 * m.s) / 5;
    // The limit is a fifth of the stave height: H = 80 gives c = 32 and a limit of 16. For a line
    // count other than five, 4 * s stands in for H.
    CleanEdgeProfile(profile, n, c / 2, true);
    // 3. Where the flags are.
    CRect found;
    if (TraceStemFlags(rec, stemRect, bFlagsAtTop, found, params, profile) == 0 &&
        !rec.FindFlagBlock(stemRect, bFlagsAtTop, found, params))
        return 0;
    // flagRect is filled before the net is asked, so it can hold a rectangle although the answer
    // is 0.
    flagRect = found;
    // 4. The net counts them in a square of the stave height.
    const int side = m.H;
    if (!rec.m_pNets || side <= 0)
        return 0;
    // The square is centred on the flags from the stem's free end on, as
    // the net learned them; the traced box starts lower, at the widest row.
    CRect flags = found;
    if (bFlagsAtTop)
        flags.top = std::min<int>(flags.top, stemRect.top);
    else
        flags.bottom = std::max<int>(flags.bottom, stemRect.bottom);
    const int left = stemRect.left + stemRect.Width() / 2 - side / 2;
    const int top = flags.top + flags.Height() / 2 - side / 2;
    if (!rec.IsRectInPage(left, top, side, side))
        return 0;
    noveral::SymbolData label;
    rec.m_pNets->ClassifyFlag(noveral::Rect{left, top, side, side}, label);
    if (label.code < kOneFlag || label.code > kFiveFlags) // 171 none, 0 no net
        return 0;
    // The labels follow one another, so 203 gives 203 - 201 = 2 flags.
    return label.code - (kOneFlag - 1);
}

int CountStemFlagBands(const CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                       const CStaveParams& params)
{
    const StaveMeasures m = MeasuresOf(params);
    const int s = m.s, H = m.H;
    if (s <= 0 || H < 4)
        return 0;
    int top = stemRect.top, bottom = stemRect.bottom;
    if (bFlagsAtTop)
        bottom -= H / 4;
    else
        top += H / 4;
    ShortRect strip{std::int16_t(stemRect.right), std::int16_t(top), std::int16_t(stemRect.right + s),
                    std::int16_t(bottom)};
    if (top >= bottom || !rec.IsRectInPage(strip.left, top, s, bottom - top))
        return 0;
    std::vector<std::int16_t> rows(std::size_t(bottom - top));
    std::int16_t lo, hi, mean;
    rec.m_runPage.RowProfile(strip, &lo, &hi, &mean, rows.data(), rec.m_runPage.m_pRowRuns);
    int flags = 0;
    const int n = bottom - top;
    for (int k = 0; k < n;) {
        if (3 * rows[std::size_t(k)] <= s) {
            ++k;
            continue;
        }
        const int first = k;
        int black = 0;
        while (k < n && 3 * rows[std::size_t(k)] > s)
            black += rows[std::size_t(k++)];
        const int length = k - first;
        if (length <= H / 8 || 4 * black > 3 * length * s)
            continue;
        // The length is rounded to quarters of the stave height: at H = 80, 11 to 29 rows make one
        // flag and 30 make (30 + 10) / 20 = 2. The length test above keeps an accepted band from
        // counting 0, and H >= 4 keeps the divisor above 0.
        flags += (length + H / 8) / (H / 4);
        const CRect band(strip.left, top + first, strip.right, top + k);
        // flagRect is not cleared first: a rectangle the caller passes in is kept and enlarged.
        if (flagRect.IsRectEmpty())
            flagRect = band;
        else
            flagRect |= band;
    }
    return flags;
}

} // namespace bv
