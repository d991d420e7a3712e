// Barlines in the gaps between joined staves: candidates of each gap band,
// their line classes, and the merge of a system's gap lines into one list
// in the frame of its first stave.
#include "Recognition/PageStructure/BarlineCommon.h"
#include "Recognition/Recognizers/Marks/WavyLines.h"

#include <cstdlib>

namespace bv {

namespace gapbar {

// Top and bottom line of a stave at x (false without lines).
bool RecordEndsAt(const StaveRecord& st, int x, int& top, int& bottom)
{
    return StaveEdgesAt(st, x, top, bottom);
}

// A sample holds its line positions from index 2 on, top to bottom. With no lines the result is 0,
// which callers cannot tell from a line at row 0.
int TopLine(const std::int32_t* sample)
{
    return SampleLineCount(sample) > 0 ? sample[2] : 0;
}

int BottomLine(const std::int32_t* sample)
{
    const int n = SampleLineCount(sample);
    return n > 0 ? sample[2 + n - 1] : 0;
}

} // namespace gapbar
using namespace gapbar;

// Halves towards minus infinity, where plain division would go towards zero: -3 gives -2, not -1.
int FloorHalf(int v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Gives the number of pixels along the stave for one row of vertical drift, signed by the
// direction of the slope. Adding half the divisor rounds the quotient: a width of 1000 and a drift
// of 4 give (2 + 1000) / 4 = 250. A level stave has no such quotient, so the caller chooses nFlat
// for it.
int DriftPerPixel(const StaveRecord& st, int nFlat)
{
    const int d = TopLine(st.LastSample()) - TopLine(st.FirstSample());
    if (d == 0)
        return nFlat;
    return (std::abs(FloorHalf(d)) + st.w[kSwRight] - st.w[kSwLeft]) / d;
}

// Returns the amount to add to an x of st to get the matching x on the first stave. It reads the
// offsets, drift and kSwEndsAligned that MergeSpaceBarlines stores beforehand, so it is valid only
// after those are set for the system.
int ShiftToFirstStave(const StaveRecord& first, const StaveRecord& st, int left, int top, int v)
{
    // The value 1 is set when the stave ends jump or wander, so the ends cannot serve as
    // reference. The shift then comes from the slope and the height above v: 500 rows at 250
    // pixels per row of drift give (125 + 500) / 250 = 2. The 32767 stored for a level stave makes
    // the quotient 0 at ordinary page heights.
    if (first.w[kSwEndsAligned] == 1) {
        const int w = st.w[kSwDrift];
        if (w == 0)
            return 0;
        return (std::abs(FloorHalf(w)) + top - v) / w;
    }
    const int leftEnd = st.w[kSwLeft], rightEnd = st.w[kSwRight];
    if (rightEnd == leftEnd)
        return 0;
    // Interpolates between the two end offsets and negates the result. With ends at 100 and 1100,
    // offsets 4 and 8 and left = 600, this is -(500 * 4 + 500 * 8) / 1000 = -6.
    return -(std::max(0, rightEnd - left) * st.w[kSwLeftOffset] + std::max(0, left - leftEnd) * st.w[kSwRightOffset]) /
           (rightEnd - leftEnd);
}

// Classifies candidate k in the gap above stave list.current and returns 0 if it is rejected.
// Classes 2 and 4 come from a line through most of the gap, narrow or wider; 1, 2, 3, 5 and 6 from
// a partial one. The caller must have set list.current and the candidate pairs, sorted by x, with
// the right edge exclusive. The kind in the entry is left to the caller.
int CheckSpaceBarline(CPageRecognizer& rec, int k, int e, int a, BarlineEntry& entry)
{
    (void)e;
    StaveList& list = *rec.m_pStaveList;
    const int cur = list.current;
    if (cur <= 0 || cur >= list.count)
        return 0;
    const StaveRecord& st = list.records[cur];
    const StaveRecord& above = list.records[cur - 1];
    const int u = rec.m_nSmallUnit, width = rec.PageWidth(), height = rec.PageHeight();
    const int n = rec.m_nBarCandidates;
    const std::int16_t* cand = rec.m_barCandidates;
    const int x = cand[2 * k], xEnd = cand[2 * k + 1], w = xEnd - x;
    // 1. Window.
    int left = std::max(0, x - a / 2), right = std::min(width, xEnd + a / 2);
    // The window stops at the neighbouring candidates, so that their columns do not enter this
    // profile.
    if (k > 0)
        left = std::max(left, int(cand[2 * k - 1]));
    if (k < n - 1)
        right = std::min(right, int(cand[2 * k + 2]));
    // A neighbour that overlaps this candidate can turn the window inside out; it is then rebuilt
    // around the crossing point. With left = 50, right = 48 and h = 4 it becomes 44 to 54.
    if (right <= left) {
        const int h = std::max(1, u / 2);
        const int l = std::max(0, right - h), r = std::min(width, left + h);
        left = l;
        right = r;
    }
    int topA = 0, bottomA = 0, topC = 0, bottomC = 0;
    if (!RecordEndsAt(above, x, topA, bottomA) || !RecordEndsAt(st, x, topC, bottomC))
        return 0;
    // Staying u away from both staves keeps their outer lines out of the column counts.
    const int wTop = std::max(0, bottomA + u), wBottom = std::min(height, topC - u);
    const int G = wBottom - wTop;
    if (G <= 0 || right <= left || right - left >= kBarlineTestCounts)
        return 0;
    const ShortRect window{std::int16_t(left), std::int16_t(wTop), std::int16_t(right), std::int16_t(wBottom)};
    // 2. Gate: a close neighbour, or a line joining the staves.
    const bool closePrev = k > 0 && x - cand[2 * k - 1] < 3;
    const bool closeNext = k < n - 1 && cand[2 * k + 2] - xEnd < 3;
    // A neighbour less than 3 pixels away is enough to pass; otherwise a connecting line must be
    // found, judged with the mean spacing of the two staves.
    if (!closePrev && !closeNext &&
        CheckConnectingLine(rec, st, window, (st.w[kSwSpacing] + above.w[kSwSpacing]) / 2) != 1)
        return 0;
    // 3. Profile; a wavy line is no barline.
    const Counts c = Columns16(rec, left, wTop, right, wBottom, rec.m_barlineTest);
    if (c.n == 0)
        return 0;
    if (IsWavyGapLine(rec, window))
        return 0;
    const int M = c.max, mn = c.min, m = c.mean;
    // 4.
    entry.v[kBvLeft] = std::int16_t(x);
    entry.v[kBvTop] = std::int16_t(wTop);
    entry.v[kBvRight] = std::int16_t(xEnd);
    entry.v[kBvBottom] = std::int16_t(wTop + M);
    // 5.
    if (!(M >= G / 4 && mn <= M / 2))
        return 0;
    if (m > 2 * mn && m > 3 * M / 4)
        return 0;
    // Above 192 dpi five eighths of the gap are required: 50 rows of a gap of 80.
    if (rec.m_nDpi > 192 && M < G / 2 + G / 8)
        return 0;
    const int xi = x - left; // x in the window
    // 6. A line through the whole gap.
    if (G - M < G / 4) {
        int count = 0;
        for (int i = xi + 1; i < c.n; ++i)
            count += c.c[i] > M / 2;
        for (int i = std::min(xi, c.n - 1); i >= 0; --i)
            count += c.c[i] > M / 2;
        const int J = u < 3 ? 4 : 2 * u;
        if (count <= J)
            return 2;
        if (count > std::max(u, 3) + 2 * J)
            return 0;
        return 4;
    }
    // 7. A partial line.
    const int E = M - 2 * u;
    if (E < 4 * u)
        return 0;
    int n1 = 0, c2 = 0, c3 = 0;
    // Counts one column at three levels and returns false at the first low column or at the window
    // edge. The loops below therefore measure only the connected run around x, spreading right and
    // then left.
    auto tally = [&](int i) {
        if (i < 0 || i >= c.n || c.c[i] <= 2 * u)
            return false;
        ++n1;
        c2 += c.c[i] > M / 2;
        c3 += c.c[i] > E;
        return true;
    };
    for (int i = xi + 1; tally(i); ++i) {
    }
    for (int i = xi; tally(i); --i) {
    }
    int cls;
    // The levels are nested, so n1 >= c2 >= c3. More than u columns between the lowest and highest
    // level mean ragged or sloping sides, which is class 5.
    if (n1 - c3 > u || std::abs(c2 - n1) + std::abs(c3 - c2) + std::abs(c3 - n1) > 2 * u)
        cls = 5;
    else if (c3 > 2 * u)
        cls = c2 > 2 * u && n1 > 2 * u && c3 <= 4 * u && c2 <= 4 * u && n1 <= 4 * u ? 2 : 6;
    else
        cls = c2 > 2 * u || n1 > 2 * u ? 6 : 1;
    // The candidate's own width overrides the class found from the profile.
    if (w > 4 * u)
        cls = 3;
    return cls;
}

// Fills the gap block of each stave whose closing flag has bit 8, using the gap to the stave
// before it. Slot 0 is the header and its kBhEnd is one past the last entry, so 1 means empty. The
// candidate arrays and list.current are shared with CheckSpaceBarline and are overwritten for each
// gap.
void FindGapLines(CPageRecognizer& rec)
{
    StaveList& list = *rec.m_pStaveList;
    const int count = std::clamp(list.count, 0, kMaxStaves);
    const int u = rec.m_nSmallUnit, width = rec.PageWidth(), height = rec.PageHeight();
    for (int i = 1; i < count; ++i) {
        StaveRecord& st = list.records[i];
        StaveRecord& p = list.records[i - 1];
        if (!(st.w[kSwClosing] & 8))
            continue;
        BarlineEntry* block = BarlineBlock(rec.m_pSpaceBarlines, i);
        block[0] = BarlineEntry{};
        block[0].v[kBhEnd] = 1;
        const int s = st.w[kSwSpacing];
        const int leftEnd = st.w[kSwLeft];
        // 1. Band.
        const int bandLeft = std::max(0, st.FirstSample()[0] - 4 * s);
        const int bandRight = std::min(width, st.w[kSwRight] + 2 * s);
        // Taking the higher bottom of the upper stave and the lower top of this one makes the band
        // cover the gap at both ends when the staves slope.
        const int pBottomMin = std::min(BottomLine(p.FirstSample()), BottomLine(p.LastSample()));
        const int pBottomMax = std::max(BottomLine(p.FirstSample()), BottomLine(p.LastSample()));
        const int iTopMin = std::min(TopLine(st.FirstSample()), TopLine(st.LastSample()));
        const int iTopMax = std::max(TopLine(st.FirstSample()), TopLine(st.LastSample()));
        int top = std::max(0, pBottomMin - u);
        int bottom = std::min(height, iTopMax + u);
        // 2. A tall gap is narrowed towards its lower part.
        if (rec.m_nDpi > 192 && 2 * s < iTopMin - pBottomMax && bottom - top > 4 * s) {
            const int h = bottom - 4 * s;
            // The second step uses the top already moved. With top = 100, bottom = 300 and s = 20,
            // h is 220, top becomes 130 and bottom 300 - 22 = 278.
            top += (h - top) / 4;
            bottom -= (h - top) / 4;
        }
        if (bandRight <= bandLeft || bottom <= top)
            continue;
        // 3. Column profile and threshold.
        const ShortRect band{std::int16_t(bandLeft), std::int16_t(top), std::int16_t(bandRight), std::int16_t(bottom)};
        std::int16_t lo = 0, hi = 0, mean = 0;
        rec.m_runPage.ColumnProfile(band, &lo, &hi, &mean, rec.m_pColumnCounts, rec.m_runPage.m_pColumnRuns, nullptr);
        const int bandHeight = bottom - top;
        // At lower resolution the mean count is averaged in: a band 100 high with mean 10 gives 30
        // instead of 50.
        const int t = rec.m_nDpi > 192 ? bandHeight / 2 : (bandHeight / 2 + mean) / 2;
        // 4. Candidates.
        int n = 0;
        const int bandWidth = bandRight - bandLeft;
        // Each run of columns at or above the threshold becomes one candidate, stored in page
        // coordinates from left to right.
        for (int x = 0; x < bandWidth && n < kMaxBarlineCandidates;) {
            if (rec.m_pColumnCounts[x] < t) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < bandWidth && rec.m_pColumnCounts[x] >= t)
                ++x;
            rec.m_barCandidates[2 * n] = std::int16_t(bandLeft + first);
            rec.m_barCandidates[2 * n + 1] = std::int16_t(bandLeft + x);
            ++n;
        }
        rec.m_nBarCandidates = n;
        list.current = i;
        int l = 1, k = 0;
        // Prepares slot l without advancing it, so a candidate that is not kept is overwritten by
        // the next. The band limits stay in the entry if CheckSpaceBarline returns early.
        auto start = [&](int c) -> BarlineEntry& {
            BarlineEntry& entry = block[l];
            entry = BarlineEntry{};
            entry.v[kBvLeft] = rec.m_barCandidates[2 * c];
            entry.v[kBvRight] = rec.m_barCandidates[2 * c + 1];
            entry.v[kBvTop] = std::int16_t(top);
            entry.v[kBvBottom] = std::int16_t(bottom);
            return entry;
        };
        // 5. Left of the stave.
        for (; k < n && l < kBarlineEntriesPerStave && rec.m_barCandidates[2 * k + 1] <= leftEnd - u / 2; ++k, ++l) {
            BarlineEntry& entry = start(k);
            const int cls = CheckSpaceBarline(rec, k, l, s, entry);
            // Rejected candidates keep their slot here with kind 0, which the merge skips.
            entry.v[kBvKind] = std::int16_t(cls == 2 || cls == 4 ? 32 : 0);
        }
        // 6. At the left end: at most max(6, 2 u) wide, centred on it.
        if (k < n && l < kBarlineEntriesPerStave && rec.m_barCandidates[2 * k] <= leftEnd + u) {
            const int limit = std::max(6, 2 * u);
            if (rec.m_barCandidates[2 * k + 1] - rec.m_barCandidates[2 * k] > limit) {
                // The stored pair itself is changed because CheckSpaceBarline reads its limits
                // from there. With u = 4 and leftEnd = 200 the candidate becomes 196 to 204.
                rec.m_barCandidates[2 * k] = std::int16_t(leftEnd - limit / 2);
                rec.m_barCandidates[2 * k + 1] = std::int16_t(leftEnd - limit / 2 + limit);
            }
            BarlineEntry& entry = start(k);
            const int cls = CheckSpaceBarline(rec, k, l, s, entry);
            // A candidate at the stave's left end is kept even when the check rejects it, as kind
            // 1.
            entry.v[kBvKind] = std::int16_t(cls == 0 ? 1 : cls);
            ++l;
            ++k;
        }
        // 7. The others, narrower than a spacing.
        for (; k < n && l < kBarlineEntriesPerStave; ++k) {
            if (rec.m_barCandidates[2 * k + 1] - rec.m_barCandidates[2 * k] >= s)
                continue;
            BarlineEntry& entry = start(k);
            const int cls = CheckSpaceBarline(rec, k, l, s, entry);
            if (cls == 0)
                continue;
            entry.v[kBvKind] = std::int16_t(cls);
            // Anything still close to the left end does not advance the slot, so it falls outside
            // kBhEnd unless a later one replaces it.
            if (entry.v[kBvLeft] > leftEnd + u)
                ++l;
        }
        // 8.
        block[0].v[kBhEnd] = std::int16_t(l);
        // At least two entries are needed to flag the staves: bit 4 on the upper one, bit 8 on the
        // lower.
        if (l > 2) {
            p.w[kSwBarlineFlags] |= 4;
            st.w[kSwBarlineFlags] |= 8;
        }
    }
}

// Must run after FindGapLines. The gap blocks of a system's later staves are read side by side,
// and the result goes into the block of its first stave.
void MergeSpaceBarlines(CPageRecognizer& rec)
{
    StaveList& list = *rec.m_pStaveList;
    const int count = std::clamp(list.count, 0, kMaxStaves);
    const int u = rec.m_nSmallUnit;
    int f = 0;
    while (f < count) {
        int e = f + 1;
        // Bit 8 marks a stave that continues the system of the one before it.
        while (e < count && (list.records[e].w[kSwSystem] & 8))
            ++e;
        StaveRecord& first = list.records[f];
        // 1.
        first.w[kSwLeftOffset] = 0;
        first.w[kSwRightOffset] = 0;
        first.w[kSwEndsAligned] = 2;
        first.w[kSwDrift] = DriftPerPixel(first, 0);
        // 2. Offsets of the ends and their changes.
        struct Changes
        {
            int up = 0, down = 0, largest = 0;
            void Add(int d)
            {
                if (d > 0)
                    ++up;
                else if (d < 0)
                    ++down;
                largest = std::max(largest, std::abs(d));
            }
        } leftChanges, rightChanges;
        int prevLeft = 0, prevRight = 0;
        for (int j = f + 1; j < e; ++j) {
            StaveRecord& st = list.records[j];
            // In the blocks being read, kBhOpenAbove serves as the read position, starting after
            // the header. In the merged block the same field holds the number of entries.
            BarlineBlock(rec.m_pSpaceBarlines, j)[0].v[kBhOpenAbove] = 1;
            st.w[kSwLeftOffset] = st.w[kSwLeft] - first.w[kSwLeft];
            st.w[kSwRightOffset] = st.w[kSwRight] - first.w[kSwRight];
            st.w[kSwDrift] = DriftPerPixel(st, 32767);
            const int dl = st.w[kSwLeftOffset] - prevLeft, dr = st.w[kSwRightOffset] - prevRight;
            // A jump of 2 u between consecutive staves at either end switches the whole system to
            // the slope-based shift.
            if (std::abs(dl) >= 2 * u || std::abs(dr) >= 2 * u)
                first.w[kSwEndsAligned] = 1;
            leftChanges.Add(dl);
            rightChanges.Add(dr);
            prevLeft = st.w[kSwLeftOffset];
            prevRight = st.w[kSwRightOffset];
        }
        // 3. Ends that wander back and forth.
        const int c = std::max(1, e / 4);
        auto wanders = [&](const Changes& ch) { return ch.up > c && ch.down > c && ch.largest > 2 * u; };
        if (wanders(leftChanges) || wanders(rightChanges))
            first.w[kSwEndsAligned] = 1;
        // 4.
        const int v = TopLine(first.FirstSample()) - u;
        // Mapped positions closer than this count as the same barline; three or more staves get
        // more room, 6 instead of 4 for u = 4.
        const int tau = u + (e - f >= 3 ? u / 2 : 0);
        // 5, 6. The smallest mapped x of the unread entries, in turn.
        BarlineEntry* merged = BarlineBlock(rec.m_pSpaceBarlines, f);
        merged[0].v[kBhOpenAbove] = 0;
        int nMerged = 0;
        bool haveLast = false;
        int last = 0;
        // Each pass takes at most one entry. It ends because a pass with unread entries moves at
        // least one read position, either by dropping a duplicate or by taking the best.
        for (;;) {
            bool unread = false, found = false;
            int bestG = 0, bestJ = -1;
            for (int j = f + 1; j < e; ++j) {
                BarlineEntry* block = BarlineBlock(rec.m_pSpaceBarlines, j);
                const StaveRecord& st = list.records[j];
                const int end = std::clamp<int>(block[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
                std::int16_t& pos = block[0].v[kBhOpenAbove];
                // Skips entries wholly left of the stave and those of kind 0.
                while (pos < end &&
                       (block[pos].v[kBvRight] < st.w[kSwLeft] || block[pos].v[kBvKind] == 0))
                    ++pos;
                if (pos >= end)
                    continue;
                unread = true;
                const BarlineEntry& entry = block[pos];
                const int G = entry.v[kBvLeft] + ShiftToFirstStave(first, st, entry.v[kBvLeft], entry.v[kBvTop], v);
                // Drops repeats of the line taken last or of this pass's best so far, so one entry
                // stands for the barline in several gaps. With tau = 6 and last = 300, 304 is
                // dropped and 306 is kept.
                if ((haveLast && std::abs(G - last) < tau) || (found && std::abs(G - bestG) < tau)) {
                    ++pos;
                    continue;
                }
                if (!found || G < bestG) {
                    found = true;
                    bestG = G;
                    bestJ = j;
                }
            }
            if (!unread)
                break;
            if (!found)
                continue;
            BarlineEntry* block = BarlineBlock(rec.m_pSpaceBarlines, bestJ);
            std::int16_t& pos = block[0].v[kBhOpenAbove];
            const BarlineEntry entry = block[pos];
            ++pos;
            // When the block is full the remaining entries are still read, so the loop can finish,
            // but they are not stored.
            if (nMerged + 1 >= kBarlineEntriesPerStave)
                continue;
            const int D = entry.v[kBvLeft] - bestG;
            BarlineEntry out = entry;
            out.v[kBvTop] = std::int16_t(v);
            out.v[kBvBottom] = std::int16_t(entry.v[kBvBottom] - (entry.v[kBvTop] - v));
            // Widening by the shift on both sides covers the original and the mapped position. An
            // entry from 505 to 509 mapped to 500 has D = 5 and becomes 500 to 514.
            out.v[kBvLeft] = std::int16_t(entry.v[kBvLeft] - std::abs(D));
            out.v[kBvRight] = std::int16_t(entry.v[kBvRight] + std::abs(D));
            out.v[kBvKind] = 4;
            // Two merged lines closer than 8 u are moved apart by u, the earlier one to the left
            // or the new one to the right, depending on the sign of the shift.
            if (nMerged > 0 && out.v[kBvLeft] - merged[nMerged].v[kBvLeft] < 8 * u) {
                if (D < 0) {
                    merged[nMerged].v[kBvLeft] = std::int16_t(merged[nMerged].v[kBvLeft] - u);
                    merged[nMerged].v[kBvRight] = std::int16_t(merged[nMerged].v[kBvRight] - u);
                }
                if (D > 0) {
                    out.v[kBvLeft] = std::int16_t(out.v[kBvLeft] + u);
                    out.v[kBvRight] = std::int16_t(out.v[kBvRight] + u);
                }
            }
            merged[++nMerged] = out;
            merged[0].v[kBhOpenAbove] = std::int16_t(nMerged);
            haveLast = true;
            // The mapped position is kept, not the widened left edge, since later entries are
            // compared in mapped coordinates.
            last = bestG;
        }
        // 7.
        if (nMerged > 0)
            merged[0].v[kBhEnd] = std::int16_t(nMerged + 1);
        f = e;
    }
}

} // namespace bv
