// Clef scans: the stave-start recognition with its four competing scans,
// the treble, C-clef and bass candidate scans, the percussion test and the
// clef search inside measures.
#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"

#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace clefscan {

// Column profile of the rectangle into the vector; its minimum (0 for a
// rectangle off the page, whose counts are all 0).
int ClefProfile(const CPageRecognizer& rec, const ShortRect& r, std::vector<std::int16_t>& out)
{
    const int w = std::max(0, r.right - r.left);
    // The spare element keeps the vector non-empty for a rectangle of no width, so data() and the
    // reads over its columns stay valid.
    out.assign(std::size_t(w) + 1, 0);
    std::int16_t lo = 0, hi = 0, mean = 0;
    rec.m_runPage.ColumnProfile(r, &lo, &hi, &mean, out.data(), rec.m_runPage.m_pColumnRuns, nullptr);
    return lo;
}

// The candidate rectangle of the span [t, i]: the region's rows, or on a
// sloped stave those interpolated between the two end rectangles.
ShortRect SpanRect(const ShortRect& region, const ShortRect& leftRect, const ShortRect& rightRect, int t, int i,
                   int H)
{
    ShortRect r;
    // Spans hold inclusive columns counted from the region's left edge, while the rectangle's
    // right side is exclusive, hence the + 1.
    r.left = std::int16_t(region.left + t);
    r.right = std::int16_t(region.left + i + 1);
    r.top = region.top;
    r.bottom = region.bottom;
    const int width = std::max(1, region.right - region.left);
    // Rows are interpolated at the span's first column t only, so the rectangle itself stays
    // upright. With tops 100 and 120 at the two ends, a width of 200 and t = 50, the top becomes
    // 105. The stave-start caller passes one rectangle for all three and never gets here.
    if (std::abs(rightRect.top - leftRect.top) > H / 8) {
        r.top = std::int16_t(leftRect.top + (rightRect.top - leftRect.top) * t / width);
        r.bottom = std::int16_t(leftRect.bottom + (rightRect.bottom - leftRect.bottom) * t / width);
    }
    return r;
}

// Adds a clef change found inside a stave, a treble or bass clef with the
// octave of an 8 beside it.
void AddChange(CPageRecognizer& rec, int staveIndex, ShortRect r, int value, std::int16_t* pSortedList)
{
    // The change flag is taken off because OctaveClefKind works on plain kinds, and it is put back
    // on the result. The stave record is indexed without a range check, so staveIndex must be
    // valid whenever there is a stave list.
    const int kind = value & ~kClefChange;
    int top = 0, bottom = 0;
    if ((kind == kClefKindTreble || kind == kClefKindBass) && rec.m_pStaveList &&
        StaveEdgesAt(rec.m_pStaveList->records[staveIndex], (r.left + r.right) / 2, top, bottom))
        value = OctaveClefKind(rec, kind, r, top, bottom) | kClefChange;
    // This comes after the octave test, which may widen r to take in the 8, so that the sorted
    // list and the clef manager both get the final rectangle.
    if (pSortedList) {
        const std::int16_t entry[4] = {r.left, r.top, r.right, r.bottom};
        InsertSortedEntry(entry, pSortedList);
    }
    if (rec.m_pClefs)
        rec.m_pClefs->AddItem(staveIndex, CRect(r.left, r.top, r.right, r.bottom), value);
}

// Sets the list's current stave for the line lookups; the previous one.
int SetCurrentStave(CPageRecognizer& rec, int staveIndex)
{
    StaveList* list = rec.m_pStaveList;
    if (!list)
        return -1;
    // An index out of range leaves the current stave alone but still returns it, so the matching
    // restore does no harm. The -1 returned without a list tells RestoreCurrentStave to do
    // nothing.
    const int previous = list->current;
    if (staveIndex >= 0 && staveIndex < std::min(list->count, kMaxStaves))
        list->current = staveIndex;
    return previous;
}

// Counterpart of SetCurrentStave: each return that follows that call has to pass through here, or
// later line lookups would read the wrong stave.
void RestoreCurrentStave(CPageRecognizer& rec, int previous)
{
    if (rec.m_pStaveList && previous != -1)
        rec.m_pStaveList->current = previous;
}

} // namespace clefscan

// Cuts the profile into runs of columns above m and emits each run followed by its widening merges
// with earlier runs. Example with H = 40: runs 10-18 and 25-40 are 7 apart and span 30 together,
// so the result is 10-18, 25-40, 10-40. The order matters to the callers: at the stave start the
// first of equal scores is kept, inside the stave the last.
std::vector<ClefSpan> ClefCandidateSpans(const std::int16_t* p, int nWidth, int m, int H, int nLookBack)
{
    std::vector<ClefSpan> spans;
    std::vector<ClefSpan> runs;
    int pos = 0;
    while (pos < nWidth) {
        int i = pos;
        while (i < nWidth && p[i] <= m)
            ++i;
        if (i >= nWidth)
            break;
        int start = i;
        while (start > pos && p[start - 1] > m)
            --start;
        // k counts the weak columns, those at most m but above 5m/6. With m = 20 these hold 17 to
        // 20, and a run bears five of them; a sixth ends it, as does any column of 16 or less. A
        // strong column divides k by four, so that scattered weak columns do not add up to a
        // break.
        int j = i + 1, k = 0;
        while (j < nWidth) {
            if (p[j] > m) {
                k >>= 2;
            } else if (p[j] > 5 * m / 6) {
                if (k + 1 > m / 4)
                    break;
                ++k;
            } else {
                break;
            }
            ++j;
        }
        const ClefSpan run{start, j - 1};
        pos = j;
        spans.push_back(run);
        // Merges with the runs before it while each one joins.
        int first = run.first;
        int gapFrom = run.first;
        // Only plain runs are kept in runs, so each step back widens the span by one more run. The
        // gap is measured from the run joined last, the total extent from the newest run's end.
        // The first run that fails stops the search, since a merge may not skip a run.
        for (int back = 1; back <= nLookBack && back <= int(runs.size()); ++back) {
            const ClefSpan& before = runs[runs.size() - std::size_t(back)];
            if (gapFrom - before.last > H / 2 || run.last - before.first > H)
                break;
            first = before.first;
            gapFrom = before.first;
            spans.push_back(ClefSpan{first, run.last});
        }
        runs.push_back(run);
    }
    return spans;
}

// V - W is twice the distance of the shape's centre from the stave's centre, positive when the
// shape sits low. For a stave from 100 to 140 the limit is 10, so a shape less than 5 rows off
// centre is kind 4. A shape from 90 to 130 gives V = -10 and W = 10, hence 5.
int CClefKind(int U, int S, int top, int bottom)
{
    const int V = top - U, W = S - bottom;
    if (std::abs(V - W) < (S - U + 2) / 4)
        return 4;
    return V < W ? 5 : 3;
}

std::vector<ClefChange> SelectClefChanges(const std::vector<ClefChange>& candidates, std::vector<ShortRect>* pAccepted,
                                          bool bSecondPass)
{
    std::vector<ClefChange> items;
    auto overlapsAccepted = [pAccepted](const ShortRect& r) {
        return pAccepted && std::any_of(pAccepted->begin(), pAccepted->end(),
                                        [&r](const ShortRect& a) { return RectsOverlapX16(r, a) != 0; });
    };
    bool held = false;
    ClefChange pending{};
    for (const ClefChange& c : candidates) {
        if (c.score <= kClefInsideAccept)
            continue;
        if (bSecondPass && overlapsAccepted(c.rect))
            continue;
        if (!held) {
            pending = c;
            held = true;
        } else if (!RectsOverlapX16(c.rect, pending.rect)) {
            items.push_back(pending);
            pending = c;
        } else if (c.score >= pending.score) {
            pending = c;
        }
        // Losers of a group are recorded too, so that the second pass cannot bring back a weaker
        // reading of columns the first pass has already settled.
        if (!bSecondPass && pAccepted && pAccepted->size() < 40)
            pAccepted->push_back(c.rect);
    }
    // The last group has no successor to push it out, so it is added here.
    if (held && !(bSecondPass && overlapsAccepted(pending.rect))) {
        items.push_back(pending);
        if (!bSecondPass && pAccepted && pAccepted->size() < 40)
            pAccepted->push_back(pending.rect);
    }
    return items;
}

// The C-clef score that wins at the stave start.
constexpr double kCClefAtStart = 0.55;

// The order of the tests settles ties: treble before bass, bass before C. A scan without
// candidates leaves its score at -1, which counts as below the threshold. None is left for cases
// such as t = 0.645, b = 0.655, c = 0.5: treble passes its threshold but loses to bass, which
// misses its own.
ClefPick PickClef(double t, double b, double c)
{
    if (t <= 0.64 && b <= 0.66 && c <= kCClefAtStart)
        return ClefPick::Percussion;
    if (t > 0.64 && t >= b && t >= c)
        return ClefPick::Treble;
    if (b > 0.66 && b >= c)
        return ClefPick::Bass;
    if (c > kCClefAtStart)
        return ClefPick::C;
    return ClefPick::None;
}

// Makes two passes over the same columns, first with the full stave height, then with the lower
// part of it at a lower threshold. minCount must be the lowest column count of the region, that
// is, roughly what the staff lines alone contribute. Inside the stave the first pass fills the
// accepted list and the second adds only what does not overlap it.
void TrebleClefScan(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
                    const ShortRect& rightRect, const ShortRect& region, int minCount, ClefWork& work,
                    std::int16_t* pSortedList, ShortRect* pBestRect, double* pBestScore)
{
    using namespace clefscan;
    const int H = region.bottom - region.top;
    const int width = region.right - region.left;
    if (H <= 0 || width <= 0)
        return;
    int m = (5 * H + 8) / 16 + (H < 30 ? 1 : 0);
    // The threshold is first lifted clear of the line black and then capped twice, so the caps win
    // over the lift. Example with H = 40 and minCount = 5: m starts at 13, the lift asks for 11
    // and changes nothing, the first cap gives 12, and the second, 5 + 5 + 2, keeps 12.
    if (minCount > 2) {
        if (m < minCount + (H + 4) / 7)
            m = minCount + (H + 4) / 7;
        if (m > (5 * minCount + 1) / 2 - 1)
            m = (5 * minCount + 1) / 2 - 1;
        const int d = (H - minCount) / 6;
        if (m > minCount + d + d / 2)
            m = minCount + d + d / 2;
    }
    std::vector<ShortRect> accepted;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int16_t> profile;
        int threshold = m;
        if (pass == 0) {
            ClefProfile(rec, region, profile);
        } else {
            // The lower band serves only to find columns; the candidate rectangle still takes the
            // full rows from SpanRect. For H = 40 it leaves out the upper 25 rows, and m = 12
            // gives a threshold of max(3, 5) = 5.
            const ShortRect lower{region.left, std::int16_t(region.top + (5 * H + 4) / 8), region.right, region.bottom};
            const int lowest = ClefProfile(rec, lower, profile);
            threshold = std::max((m - 1) / 2 - 2, (H + 5) / 10 + 1);
            // With thick lines even the emptiest column could reach the threshold and the whole
            // band would become one run. One above the lowest count keeps such columns out.
            if (lowest >= threshold)
                threshold = lowest + 1;
        }
        std::vector<ClefChange> candidates;
        for (const ClefSpan& span : ClefCandidateSpans(profile.data(), width, threshold, H, 2)) {
            // The width test goes before the scoring and drops spans narrower than a quarter of
            // the stave height or wider than all of it.
            if (span.last - span.first < H / 4 || span.last - span.first > H)
                continue;
            ShortRect r = SpanRect(region, leftRect, rightRect, span.first, span.last, H);
            // The score adjusts r to the shape it found, so r must be read only after this call.
            // The same holds for the C and bass scores.
            const double score = TrebleClefScore(rec, r, work, atStart);
            if (atStart) {
                if (pBestScore && score > *pBestScore) {
                    *pBestScore = score;
                    if (pBestRect)
                        *pBestRect = r;
                }
                continue;
            }
            candidates.push_back(ClefChange{r, score, kClefKindTreble | kClefChange});
        }
        if (!atStart)
            for (const ClefChange& item : SelectClefChanges(candidates, &accepted, pass == 1))
                AddChange(rec, staveIndex, item.rect, item.value, pSortedList);
    }
}

// Finds spans in the stave's middle half, scores each and derives the clef's line from where the
// shape sits. Inside the stave there is a single pass, so the selection needs no accepted list.
// The kind is handed out together with the best score, since unlike treble and bass it is not
// fixed by the scan.
void CClefScan(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
               const ShortRect& rightRect, const ShortRect& region, ClefWork& work, std::int16_t* pSortedList,
               ShortRect* pBestRect, double* pBestScore, int* pBestKind)
{
    using namespace clefscan;
    const int H = region.bottom - region.top;
    const int width = region.right - region.left;
    if (H <= 0 || width <= 0)
        return;
    // A font with thin staff lines draws the bowls thin as well: their
    // columns in the stave's middle half fill little more than a spacing.
    // The threshold is at most a spacing and the staff lines' share of the
    // band (the middle line and half of each line beside it: T / 3).
    int m = (5 * H + 8) / 16;
    int line = 1;
    if (rec.m_pStaveList && staveIndex >= 0 && staveIndex < std::min(rec.m_pStaveList->count, kMaxStaves)) {
        const int T = rec.m_pStaveList->records[staveIndex].w[kSwColumnBlack];
        if (T > 0) {
            // Example with H = 40 and T = 6: the start value 13 drops to 10 + 2 = 12, and line is
            // 1, which makes the retry threshold below 10 + 1 = 11.
            m = std::min(m, (H + 2) / 4 + T / 3);
            line = std::max(1, T / 5);
        }
    }
    std::vector<std::int16_t> profile;
    const ShortRect middle{region.left, std::int16_t(region.top + (H + 2) / 4), region.right,
                           std::int16_t(region.bottom - (H + 2) / 4)};
    ClefProfile(rec, middle, profile);
    std::vector<ClefChange> candidates;
    // At the stave start a C clef that none of the first spans holds may
    // have bowls whose right columns in the band fill a spacing and one
    // line's thickness alone (a stave of one more pixel of line black keeps
    // them under the threshold): the scan is tried again at that height.
    std::vector<int> thresholds{m};
    const int low = (H + 2) / 4 + line;
    if (atStart && low < m)
        thresholds.push_back(low);
    for (const int threshold : thresholds) {
        // Only the retry differs from m, because it is pushed just when it is lower. It is skipped
        // once a C clef already scores enough to win, so it cannot replace a good find.
        if (threshold != m && pBestScore && *pBestScore > kCClefAtStart)
            break;
        for (const ClefSpan& span : ClefCandidateSpans(profile.data(), width, threshold, H, 3)) {
            if (span.last - span.first < H / 4 || span.last - span.first > H)
                continue;
            ShortRect r = SpanRect(region, leftRect, rightRect, span.first, span.last, H);
            // The stave edges have to be saved before the scoring, which overwrites r with the
            // shape's own top and bottom. CClefKind needs both pairs.
            const int U = r.top, S = r.bottom;
            const double score = CClefScore(rec, r, work);
            const int kind = CClefKind(U, S, r.top, r.bottom);
            if (atStart) {
                if (pBestScore && score > *pBestScore) {
                    *pBestScore = score;
                    if (pBestRect)
                        *pBestRect = r;
                    if (pBestKind)
                        *pBestKind = kind;
                }
                continue;
            }
            candidates.push_back(ClefChange{r, score, kind | kClefChange});
        }
    }
    if (!atStart)
        for (const ClefChange& item : SelectClefChanges(candidates, nullptr, false))
            AddChange(rec, staveIndex, item.rect, item.value, pSortedList);
}

// Looks for two upright bars side by side, each reaching from the second line to the fourth. Each
// bar found gives half a point, so a full pair scores 1.0. outRect is written for any pair of
// columns at a fitting distance, even when neither proves to be a bar, so callers must test
// outScore first.
void PercussionClefTest(CPageRecognizer& rec, const ShortRect& region, ClefWork& work, ShortRect& outRect,
                        double& outScore)
{
    const int H = region.bottom - region.top;
    const int width = region.right - region.left;
    outScore = 0.0;
    if (H <= 0 || width <= 0)
        return;
    clefscan::ClefProfile(rec, region, work.profile);
    const double s = H / 4;
    // For H = 40 the spacing s is 10: a column must hold 19 to 21 black pixels, and the two bars
    // must stand 5 to 9 columns apart.
    const int lo = int(1.8 * s), hi = int(2.2 * s), e = int(0.4 * s);
    const int y2 = region.top + int(s), y4 = region.top + 3 * int(s);
    // A bar from the second line to the fourth through the column.
    auto bar = [&](int column) {
        std::int16_t y = std::int16_t(y2), end = 0;
        if (rec.m_runPage.ColumnRunAt(region.left + column, &y, &end) != 0)
            return false;
        const int last = end - 1;
        // Bars may overshoot the two lines by up to half a spacing but fall short by less than a
        // fifth. With s = 10 the top must lie less than 5 rows above y2 or less than 2 below it.
        return y < y2 + 0.2 * s && y > y2 - 0.5 * s && last > y4 - 0.2 * s && last < y4 + 0.5 * s;
    };
    double score = 0.0;
    // f is the column the next one is paired with. Starting a whole spacing left of the region, it
    // is too far from any column to form a pair.
    int f = -int(s);
    for (int i = 0; i < width; ++i) {
        const int c = work.profile[std::size_t(i)];
        if (c <= lo || c >= hi)
            continue;
        if (e < i - f && i - f < int(s)) {
            if (bar(i))
                score = 0.5;
            if (f >= 0 && bar(f))
                score += 0.5;
            SetRect16(outRect, region.left + f, y2, region.left + i, y4);
            if (score > 0)
                f = i;
        } else {
            // Neighbouring columns of one bar are too close to pair, so f moves along with them
            // and ends on the bar's right side, from where the distance to the next bar is
            // measured.
            f = i;
        }
    }
    outScore = score;
}

// Cuts the smoothed profile into humps, then scores each hump alone and joined with its close
// neighbours. The height h is passed separately because inside a measure it is an average that may
// differ from the region's height.
void ScanBassClefCandidates(CPageRecognizer& rec, int atStart, int staveIndex, const ShortRect& leftRect,
                            const ShortRect& rightRect, const ShortRect& region, int h, ClefWork& work,
                            std::int16_t* pSortedList, ShortRect* pBestRect, double* pBestScore)
{
    using namespace clefscan;
    const int width = region.right - region.left;
    if (width <= 2 || h <= 0)
        return;
    std::vector<std::int16_t> profile;
    ClefProfile(rec, region, profile);
    // The unsmoothed counts are kept because the tests for columns with the lines alone would fail
    // on smoothed values, where ink from the neighbours fills narrow gaps.
    const std::vector<std::int16_t> raw = profile;
    std::int16_t* p = profile.data();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= width - 2; ++i)
            p[i] = std::int16_t((p[i - 1] + p[i + 1] + 2 * p[i] + 2) / 4);
    int first = 0;
    // At the stave start the cutting begins at the first column filled to more than a quarter of
    // the height, sought only in the first third of a height. With h = 40 that is a count above 10
    // within 13 columns; if there is none, it begins at column 0.
    if (atStart) {
        const int n = std::min(width, (region.bottom - region.top) / 3);
        for (int i = 0; i < n; ++i)
            if (p[i] > (h + 2) / 4) {
                first = i;
                break;
            }
    }
    // Segments between the profile's valleys.
    auto kind = [p, first](int j) {
        // 1 rising, -1 falling, 0 flat against the columns two and three back.
        int rise = 0, fall = 0;
        for (const int back : {2, 3}) {
            if (j - back < first)
                continue;
            if (p[j] >= p[j - back] + 3)
                rise = 1;
            if (p[j] <= p[j - back] - 3)
                fall = 1;
        }
        // Contradictory signs, a rise against one column and a fall against the other, count as
        // flat.
        return rise && !fall ? 1 : (fall && !rise ? -1 : 0);
    };
    // Columns holding no more ink than the lines' and one line more.
    const int T = rec.m_pStaveList && staveIndex >= 0 && staveIndex < std::min(rec.m_pStaveList->count, kMaxStaves)
                      ? rec.m_pStaveList->records[staveIndex].w[kSwColumnBlack]
                      : 0;
    // For T = 10 the limit is 10 + 2 + 1 = 13. Without a known line black the test is always
    // false, which turns off the stem rule and the inked-gap rule below.
    auto linesOnly = [&](int i) { return T > 0 && raw[std::size_t(i)] <= T + (T + 4) / 5 + 1; };
    std::vector<ClefSpan> segments;
    // A segment opens at the last flat column before a rise, must then fall, and closes at the
    // next rise or at the third flat column since the last fall. In the latter case the three flat
    // columns are left out, hence the end at j - 3.
    int lastFlat = first, segStart = -1, flat = 0;
    bool fell = false;
    const int shortest = h / 8 - 1;
    for (int j = first; j < width; ++j) {
        const int k = kind(j);
        if (segStart < 0) {
            if (k == 0)
                lastFlat = j;
            else if (k > 0)
                segStart = lastFlat;
            continue;
        }
        if (k < 0) {
            fell = true;
            flat = 0;
            continue;
        }
        if (!fell)
            continue;
        int end = -1;
        if (k > 0)
            end = j - 1;
        else if (++flat > 2)
            end = j - 2 - 1;
        if (end < 0)
            continue;
        // A hump that is too short is not closed: segStart stays, so it becomes the front part of
        // whatever follows.
        if (end - segStart + 1 < shortest) {
            fell = false;
            flat = 0;
            // A narrow stroke with the lines alone after it (a stem before
            // a clef change) is not part of what follows.
            if (!atStart && linesOnly(end + 1)) {
                segStart = -1;
                lastFlat = end + 1;
            }
            continue;
        }
        segments.push_back(ClefSpan{segStart, end});
        fell = false;
        flat = 0;
        // When a new rise ended the segment, the next one starts at once on the same valley
        // column, so the two share it. After a flat end a new rise is awaited.
        segStart = k > 0 ? end : -1;
        lastFlat = end + 1;
    }
    // A glyph cut by the region's right edge never gets its closing rise or flat stretch, so the
    // open segment is closed here, even if it has not fallen.
    if (segStart >= 0 && width - 1 - segStart + 1 >= shortest)
        segments.push_back(ClefSpan{segStart, width - 1});

    // A valley whose every column holds ink besides the lines' (a thin
    // stroke joining two thick parts of one glyph) joins across up to a
    // spacing.
    auto inkedGap = [&](int from, int to) {
        if (T <= 0 || to - from > h / 4)
            return false;
        for (int i = from; i <= to; ++i)
            if (linesOnly(i))
                return false;
        return true;
    };
    // Inside the stave, a segment may end in the clef's dots, a column of
    // the lines alone before them that smoothing filled: a small clef
    // change at a small spacing. Its body, up to that column, is scored
    // too.
    const int lineBlack = raw.empty() ? 0 : *std::min_element(raw.begin(), raw.begin() + width);
    auto bare = [&](int i) { return raw[std::size_t(i)] <= lineBlack + 1; };
    // Walks left from the segment's end over bare columns, the dots, and the bare gap before them,
    // and returns the body's last column, or -1 if that pattern is missing. Example with h = 40:
    // in segment 0-29 with dots at 26-28 and bare columns 24, 25 and 29 the result is 23. Dots
    // wider than h / 8 + 1 columns are taken for part of the body.
    auto bodyEnd = [&](const ClefSpan& seg) {
        if (atStart)
            return -1;
        int i = seg.last;
        while (i > seg.first && bare(i))
            --i;
        const int dotsEnd = i;
        while (i > seg.first && dotsEnd - i < h / 8 + 1 && !bare(i))
            --i;
        if (i == dotsEnd || !bare(i))
            return -1;
        while (i > seg.first && bare(i))
            --i;
        return i - seg.first + 1 >= shortest && !bare(i) ? i : -1;
    };
    std::vector<ClefSpan> spans;
    auto add = [&](int from, std::size_t n) {
        spans.push_back(ClefSpan{from, segments[n].last});
        const int end = bodyEnd(segments[n]);
        if (end >= 0 && end > from)
            spans.push_back(ClefSpan{from, end});
    };
    // Joining two segments allows a wider gap than joining three: for h = 40 a distance of 6
    // columns against 3 at both joints. Each combination is added besides the single segment,
    // never instead of it, and the score decides.
    for (std::size_t n = 0; n < segments.size(); ++n) {
        add(segments[n].first, n);
        if (n >= 1 && (segments[n].first <= segments[n - 1].last + h / 8 + 1 ||
                       inkedGap(segments[n - 1].last + 1, segments[n].first - 1)))
            add(segments[n - 1].first, n);
        if (n >= 2 && segments[n].first - segments[n - 1].last <= (h + 8) / 16 &&
            segments[n - 1].first - segments[n - 2].last <= (h + 8) / 16)
            add(segments[n - 2].first, n);
    }
    std::vector<ClefChange> candidates;
    for (const ClefSpan& span : spans) {
        ShortRect r = SpanRect(region, leftRect, rightRect, span.first, span.last, h);
        const double score = BassClefScore(rec, r, work, atStart);
        if (atStart) {
            if (pBestScore && score > *pBestScore) {
                *pBestScore = score;
                if (pBestRect)
                    *pBestRect = r;
            }
            continue;
        }
        candidates.push_back(ClefChange{r, score, kClefKindBass | kClefChange});
    }
    if (!atStart)
        for (const ClefChange& item : SelectClefChanges(candidates, nullptr, false))
            AddChange(rec, staveIndex, item.rect, item.value, pSortedList);
}

// Returns the clef kind, or 0 with an empty outRect when none is found. The stave's first sample
// gives the top and bottom lines, and the window runs from a spacing before the stave's left end
// to 9/8 of its height after it: for h = 40 and start 100, columns 90 to 145.
std::uint16_t CPageRecognizer::RecognizeClef(ShortRect& outRect, ClefWork& work, const StaveRecord& stave,
                                             int staveIndex)
{
    using namespace clefscan;
    SetRect16(outRect, 0, 0, 0, 0);
    if (stave.SampleCount() <= 0 || !m_pPageInfo)
        return 0;
    const std::int32_t* sample = stave.FirstSample();
    const int lines = SampleLineCount(sample);
    if (lines < 2)
        return 0;
    const int topY = sample[2], bottomY = sample[2 + lines - 1];
    const int h = bottomY - topY;
    const int start = stave.w[kSwLeft];
    if (h <= 0 || start < 0 || start >= PageWidth())
        return 0;
    int left = start - (h + 2) / 4;
    if (left < 1)
        left = 0;
    const int right = std::min(PageWidth() - 1, start + 9 * h / 8);
    ShortRect region{std::int16_t(left), std::int16_t(topY), std::int16_t(right), std::int16_t(bottomY)};
    if (region.right <= region.left)
        return 0;
    const int previous = SetCurrentStave(*this, staveIndex);

    ClefProfile(*this, region, work.profile);
    // o is the first column with real ink, w the start of the current blank stretch. A blank
    // stretch discards o, so ink standing apart before the stave is not taken for its beginning.
    // For h = 40 two blank columns in a row suffice within the first 14, later it takes four.
    int o = -1, w = -1;
    for (int i = 0; i <= (right - left) - 2; ++i) {
        const int c = work.profile[std::size_t(i)];
        if (o < 0 && c > (h + 4) / 8)
            o = i;
        if (c > 1)
            w = -1;
        else if (w < 0)
            w = i;
        else if (i - w >= (h + 8) / 16 || i < (h + 2) / 3)
            o = -1;
    }
    if (o > 0)
        region.left = std::int16_t(left + o);

    double b = -1, t = -1, c = -1;
    int cKind = 0;
    ShortRect Rb{0, 0, 0, 0}, Rt{0, 0, 0, 0}, Rc{0, 0, 0, 0};
    ScanBassClefCandidates(*this, 1, staveIndex, region, region, region, h, work, nullptr, &Rb, &b);
    // Measured again on the narrowed region: blank columns before the stave would pull the minimum
    // to 0 and switch off the treble scan's adjustment to the line black.
    const int minCount = ClefProfile(*this, region, work.profile);
    TrebleClefScan(*this, 1, staveIndex, region, region, region, minCount, work, nullptr, &Rt, &t);
    CClefScan(*this, 1, staveIndex, region, region, region, work, nullptr, &Rc, &c, &cKind);

    int kind = 0;
    switch (PickClef(t, b, c)) {
    case ClefPick::Percussion: {
        double score = 0;
        ShortRect Rp{0, 0, 0, 0};
        PercussionClefTest(*this, region, work, Rp, score);
        if (score > 0) {
            kind = kClefKindPercussion;
            outRect = Rp;
        }
        break;
    }
    case ClefPick::Treble: kind = kClefKindTreble; outRect = Rt; break;
    case ClefPick::Bass: kind = kClefKindBass; outRect = Rb; break;
    case ClefPick::C: kind = cKind; outRect = Rc; break;
    case ClefPick::None: break;
    }
    // The window began before the stave, so the winning rectangle may stick out to the left; it is
    // cut back before the octave test uses it.
    if (kind != 0 && outRect.left < start)
        outRect.left = std::int16_t(start);
    kind = OctaveClefKind(*this, kind, outRect, topY, bottomY);
    RestoreCurrentStave(*this, previous);
    return std::uint16_t(kind);
}

// Runs the three scans over a measure's free interval. The return value is 0 in every case; finds
// go out through the sorted list and the clef manager. Each scan chooses among its own candidates,
// and nothing here compares them across kinds.
int CPageRecognizer::SearchMeasureClefs(int from, int to, ClefWork& work, std::int16_t* pSortedList, int staveIndex)
{
    using namespace clefscan;
    if (!m_pPageInfo || !m_pStaveList || staveIndex < 0 || staveIndex >= std::min(m_pStaveList->count, kMaxStaves))
        return 0;
    // The line lookups below work on the current stave, so it must be set before them, and both
    // exits after this point restore it.
    const int previous = SetCurrentStave(*this, staveIndex);
    const int left = std::max(from, 0);
    const int right = std::min(PageWidth(), to);
    LinesAtX atLeft{}, atRight{};
    atLeft.w[0] = from;
    atRight.w[0] = to;
    GetCurrentStaveLinesAt(m_ppStaveList, atLeft);
    GetCurrentStaveLinesAt(m_ppStaveList, atRight);
    const int nl = SampleLineCount(atLeft.w), nr = SampleLineCount(atRight.w);
    if (nl < 2 || nr < 2 || right <= left) {
        RestoreCurrentStave(*this, previous);
        return 0;
    }
    const int tL = std::max(0, atLeft.w[2]), bL = std::min(PageHeight(), atLeft.w[2 + nl - 1]);
    const int tR = std::max(0, atRight.w[2]), bR = std::min(PageHeight(), atRight.w[2 + nr - 1]);
    const int m = ((bL - tL) + (bR - tR) + m_nSmallUnit + 1) >> 1;
    const int top = (tL + tR) / 2, bottom = (bL + bR) / 2;
    // The search reaches 3/8 of a height past the interval, then draws back to the last column
    // holding more than a trace of ink. With m = 40 and right = 500 the edge starts at 515 and
    // moves left, at most through the 40 columns of the tail, to a count above 2. If there is none
    // it stays put.
    int rightEdge = std::min(PageWidth() - 1, right + 3 * m / 8);
    const ShortRect tail{std::int16_t(std::max(left, rightEdge - m)), std::int16_t(top), std::int16_t(rightEdge),
                         std::int16_t(bottom)};
    ClefProfile(*this, tail, work.profile);
    for (int x = rightEdge - 1; x >= tail.left; --x)
        if (work.profile[std::size_t(x - tail.left)] > (m + 10) / 20) {
            rightEdge = x + 1;
            break;
        }
    const ShortRect region{std::int16_t(left), std::int16_t(top), std::int16_t(rightEdge), std::int16_t(bottom)};
    // These two differ only in their rows, the stave's edges at the left and right end. SpanRect
    // interpolates between them when the stave slopes, while region holds their mean.
    const ShortRect leftRect{std::int16_t(left), std::int16_t(tL), std::int16_t(right), std::int16_t(bL)};
    const ShortRect rightRect{std::int16_t(left), std::int16_t(tR), std::int16_t(right), std::int16_t(bR)};
    if (m > 0 && region.right > region.left && region.bottom > region.top) {
        ScanBassClefCandidates(*this, 0, staveIndex, leftRect, rightRect, region, m, work, pSortedList, nullptr,
                               nullptr);
        const int minCount = ClefProfile(*this, region, work.profile);
        TrebleClefScan(*this, 0, staveIndex, leftRect, rightRect, region, minCount, work, pSortedList, nullptr,
                       nullptr);
        CClefScan(*this, 0, staveIndex, leftRect, rightRect, region, work, pSortedList, nullptr, nullptr, nullptr);
    }
    RestoreCurrentStave(*this, previous);
    return 0;
}

} // namespace bv
