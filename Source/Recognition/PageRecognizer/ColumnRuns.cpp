/*
 * Finds vertical strokes of ink as runs of dark columns in and around a stave. The zone functions
 * set an upper, a stave and a lower band for a measure or a whole stave. FindMeasureColumnRuns
 * then profiles each band, takes out the counts of known items, collects the dark runs, merges the
 * three lists and refines the result into strokes. The lists are flat arrays whose word 0 is the
 * end index and word 1 the start of the latest section, so sections pile up until Reset. Profile
 * buffers in ColumnRunWork are shared scratch, overwritten by each step.
 */
#include "ColumnRuns.h"

#include "Recognition/PageStructure/Barlines.h"
#include "PageRecognizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bv {

namespace {

// One four-word list entry, unpacked. The last two words change meaning on the way: third is a
// largest column count after FindColumnRuns, about a quarter of it after MergeZoneLists and a
// stroke height in rows after RefineStrokeList; fourth goes from the zone's middle row to the
// stroke's centre row.
struct RunEntry
{
    int x = 0;
    int width = 0;
    int third = 0;
    int fourth = 0;
};

// Entries of a list's latest section.
std::vector<RunEntry> SectionEntries(const std::int16_t* pList)
{
    std::vector<RunEntry> entries;
    // Clamping both ends keeps a damaged header from reading before the first entry or beyond the
    // limit; an entry cut off by the end is left out.
    const int end = std::clamp<int>(pList[0], kRunListHeader, kSortedListElements);
    for (int i = std::max<int>(pList[1], kRunListHeader); i + 4 <= end; i += 4)
        entries.push_back({pList[i], pList[i + 1], pList[i + 2], pList[i + 3]});
    return entries;
}

// A unit of zero or less counts as 1, so margins built directly on it never vanish or turn
// negative.
int UnitOf(const CPageRecognizer& rec)
{
    return std::max<int>(rec.m_nSmallUnit, 1);
}

// The band clipped to the page; false when nothing is left.
bool BandOnPage(const CPageRecognizer& rec, const ShortRect& band, ShortRect& out)
{
    return ClipRectToPage16(*rec.m_pPageInfo, out, band) != 0;
}

// Subtracts the column counts of the known items of one list from the
// band's profile: each widened by the spacing, kept the spacing right of
// the previous one and stretched to the band's far edge.
void SubtractItems(const CPageRecognizer& rec, const ShortRect& band, std::int16_t* pProfile,
                   const std::int16_t* pItems, bool bAbove, int s, std::int16_t* pItemProfile)
{
    const int end = std::clamp<int>(pItems[0], kRunListHeader, kSortedListElements);
    bool bUsed = false;
    int previousRight = 0;
    for (int i = kRunListHeader; i + 4 <= end; i += 4) {
        const ShortRect item{pItems[i], pItems[i + 1], pItems[i + 2], pItems[i + 3]};
        ShortRect e;
        if (!IntersectRect16(e, item, band))
            continue;
        InflateClipRect(*rec.m_pPageInfo, e, s, 0);
        // Keeps any column from being subtracted twice for neighbouring items. With s = 10, items
        // at 100..120 and 125..140 widen to 90..130 and 115..150, and the second then starts at
        // 130 + 10 = 140.
        if (bUsed)
            e.left = std::int16_t(std::max(int(e.left), std::min(previousRight + s, 0x7FFF)));
        ShortRect used;
        // Intersects again because the widening may have left the band, and because the moved left
        // edge may have passed the right one, in which case nothing remains to subtract.
        if (!IntersectRect16(used, e, band))
            continue;
        if (bAbove)
            used.top = band.top;
        else
            used.bottom = band.bottom;
        std::int16_t lo, hi, mean;
        rec.m_runPage.ColumnProfile(used, &lo, &hi, &mean, pItemProfile, rec.m_runPage.m_pColumnRuns, nullptr);
        SubtractProfile(band, pProfile, used, pItemProfile);
        bUsed = true;
        previousRight = used.right;
    }
}

// Top and bottom line of a stave at x, widened by the margin of a stave
// of three lines or fewer.
void StaveEdgesAt(const StaveRecord& stave, int x, bool bWiden, int& top, int& bottom)
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, stave);
    const int count = SampleLineCount(lines.w);
    // Line rows start at word 2 of the sample, so the bottom line is word 2 + count - 1. Without
    // lines both edges are 0 before any widening.
    top = count > 0 ? lines.w[2] : 0;
    bottom = count > 0 ? lines.w[2 + count - 1] : 0;
    if (bWiden && count <= 3) {
        top -= lines.w[kSampleWords - 1];
        bottom += lines.w[kSampleWords - 1];
    }
}

std::int16_t Clamp16(int v)
{
    return std::int16_t(std::clamp(v, -0x8000, 0x7FFF));
}

} // namespace

namespace {

// Fills the three zones between left and right. Stave mode (the whole
// stave) starts the stave zone from the outer lines and leaves the lower
// zone's top unclamped.
void FillZones(const CPageRecognizer& rec, int left, int right, const StaveRecord& stave, const StaveRecord* pAbove,
               const StaveRecord* pBelow, ZoneRecord& zones, bool bWholeStave)
{
    int topL, bottomL, topR, bottomR;
    StaveEdgesAt(stave, left, true, topL, bottomL);
    StaveEdgesAt(stave, right, true, topR, bottomR);
    // o is the middle row of the stave averaged over both ends and t its mean height, so a slanted
    // stave still gets upright zones. For a level stave with edges 100 and 140, o is 120, t is 40
    // and h is 20.
    const int o = (topL + bottomL + topR + bottomR) / 4;
    const int t = ((bottomR - topR) + (bottomL - topL)) / 2;
    const int h = t / 2;
    const int pageHeight = rec.PageHeight();

    int aboveBottom = 0, belowTop = 0;
    if (pAbove) {
        int t0, b0, t1, b1;
        StaveEdgesAt(*pAbove, left, false, t0, b0);
        StaveEdgesAt(*pAbove, right, false, t1, b1);
        aboveBottom = (b0 + b1) / 2;
    }
    if (pBelow) {
        int t0, b0, t1, b1;
        StaveEdgesAt(*pBelow, left, false, t0, b0);
        StaveEdgesAt(*pBelow, right, false, t1, b1);
        belowTop = (t0 + t1) / 2;
    }

    // With edges 100 and 140 and no limits in the way, the stave zone is 80..160, the upper zone
    // 20..100 and the lower zone 140..220. The stave zone thus overlaps each of the others by half
    // a stave height.
    int top = o - t, bottom = o + t;
    if (bWholeStave) {
        top = std::min(topL, topR) - t / 2;
        bottom = std::max(bottomL, bottomR) + t / 2;
    }
    if (pAbove) {
        // Since h equals t / 2, the second value comes to aboveBottom + d / 4, which keeps the
        // zone below the neighbour's bottom line. With top 80, t 40 and aboveBottom 90, d is 10
        // and top moves down to 20 + 2 + 80 - 10 = 92.
        const int d = h + top - aboveBottom;
        top = std::max(top, t / 2 + d / 4 + top - d);
    } else {
        top = std::max(top, 0);
    }
    if (pBelow) {
        const int e = belowTop - bottom;
        top = std::min(top, e + top - t / 2 - e / 4);
    } else {
        bottom = std::min(bottom, pageHeight);
    }
    SetRect16(zones.stave, left, Clamp16(top), right, Clamp16(bottom));

    int upperTop = o - h - 2 * t;
    // A quarter of the stave height is left free under the stave above; without such a stave the
    // page's top edge is the limit.
    upperTop = pAbove ? std::max(upperTop, t / 4 + aboveBottom) : std::max(upperTop, 0);
    SetRect16(zones.upper, left, Clamp16(upperTop), right, Clamp16(o - h));

    int lowerTop = o + h, lowerBottom = o + h + 2 * t;
    if (pBelow) {
        lowerBottom = std::min(lowerBottom, belowTop - t / 4);
        if (!bWholeStave)
            lowerTop = std::min(lowerTop, lowerBottom);
    } else {
        lowerBottom = std::min(lowerBottom, pageHeight);
    }
    SetRect16(zones.lower, left, Clamp16(lowerTop), right, Clamp16(lowerBottom));
}

} // namespace

// Measures count from 1, and measure n lies between barline entries n - 1 and n of the block,
// whose entry 0 is the header. With an end of 3, entries 1 and 2 are barlines and measure 3 runs
// from entry 2 to the stave's right end. Without a block the whole stave is measure 1. Returns 0
// and leaves the zones untouched when there is no such measure.
int MeasureZones(const CPageRecognizer& rec, int n, const StaveRecord& stave, const StaveRecord* pAbove,
                 const StaveRecord* pBelow, ZoneRecord& zones, const BarlineEntry* pBlock)
{
    const int u = UnitOf(rec);
    const int a = stave.w[kSwSpacing];
    const int end = pBlock ? std::clamp<int>(pBlock[0].v[kBhEnd], 1, kBarlineEntriesPerStave) : 1;
    const int stop = stave.w[kSwRight];
    if (n < 1 || n > end)
        return 0;
    int left, right;
    if (n == 1) {
        left = stave.w[kSwLeft] + u;
    } else {
        const int g = pBlock[n - 1].v[kBvRight];
        // A barline within one spacing of the stave's right end closes the stave, so no measure
        // follows it.
        if (std::abs(stop - g) <= a)
            return 0;
        // zones.leftBound is read here, so the caller must have set it before asking for a measure
        // after the first. The unit added here and taken off on the right keeps the barlines' own
        // ink out of the zones.
        left = std::max<int>(g, zones.leftBound) + u;
    }
    right = n == end ? stop - u : pBlock[n].v[kBvLeft] - u;
    FillZones(rec, left, right, stave, pAbove, pBelow, zones, false);
    return 1;
}

void StaveZones(const CPageRecognizer& rec, const StaveRecord& stave, const StaveRecord* pAbove,
                const StaveRecord* pBelow, ZoneRecord& zones)
{
    FillZones(rec, stave.w[kSwLeft], stave.w[kSwRight], stave, pAbove, pBelow, zones, true);
}

void ResetRunList(std::int16_t* pList)
{
    // End and section start both point just behind the header, which makes the list and its latest
    // section empty.
    pList[0] = kRunListHeader;
    pList[1] = kRunListHeader;
    pList[2] = 0;
    pList[3] = 0;
}

void ColumnRunWork::Reset()
{
    for (std::int16_t* p : {merged, upper, stave, lower, exclusions, lowerExclusions})
        ResetRunList(p);
}

// Appends one entry per stretch of columns that reach the threshold: first column, width, largest
// count and a 0 for the caller to fill. pProfile[0] belongs to column nLeft. With nLeft 10,
// threshold 5 and counts 0, 5, 6, 0 the entry is 11, 2, 6, 0. It leaves word 1 alone, so a caller
// wanting a new section sets it first. The returned number covers the whole list, not just the new
// entries, and runs that find no room are dropped.
int FindColumnRuns(int nThreshold, int nLeft, int nRight, const std::int16_t* pProfile, std::int16_t* pList)
{
    int end = std::clamp<int>(pList[0], kRunListHeader, kRunListElements);
    for (int x = nLeft; x < nRight; ++x) {
        if (pProfile[x - nLeft] < nThreshold)
            continue;
        const int first = x;
        int largest = 0;
        while (x < nRight && pProfile[x - nLeft] >= nThreshold) {
            largest = std::max<int>(largest, pProfile[x - nLeft]);
            ++x;
        }
        // The column after the run is skipped by the loop's step.
        if (end + 4 > kRunListElements)
            break;
        pList[end] = std::int16_t(first);
        pList[end + 1] = std::int16_t(x - first);
        pList[end + 2] = std::int16_t(largest);
        pList[end + 3] = 0;
        end += 4;
    }
    pList[0] = std::int16_t(end);
    return (end - kRunListHeader) / 4;
}

int SubtractProfile(const ShortRect& band, std::int16_t* pBandProfile, const ShortRect& item,
                    const std::int16_t* pItemProfile)
{
    ShortRect shared;
    if (!IntersectRect16(shared, band, item))
        return 0;
    // Each profile is indexed from its own rectangle's left edge, so pItemProfile must have been
    // counted for exactly this item rectangle.
    for (int x = shared.left; x < shared.right; ++x)
        pBandProfile[x - band.left] = std::int16_t(pBandProfile[x - band.left] - pItemProfile[x - item.left]);
    return 1;
}

int MergeZoneLists(const CPageRecognizer& rec, std::int16_t* pOut, const std::int16_t* pUpper,
                   const std::int16_t* pStave, const std::int16_t* pLower)
{
    const int u = UnitOf(rec);
    const int m = u < 6 ? 2 : u / 2;
    // An even width increase matches the shift of u / 2 to the left, so an entry grows equally on
    // both sides: with u = 5 it starts 2 columns earlier and gets 4 wider.
    const int e = u & ~1;
    std::vector<RunEntry> all;
    for (const std::int16_t* pList : {pUpper, pStave, pLower}) {
        const std::vector<RunEntry> part = SectionEntries(pList);
        all.insert(all.end(), part.begin(), part.end());
    }
    // Stable: equal xs keep the order upper, stave, lower.
    std::stable_sort(all.begin(), all.end(), [](const RunEntry& a, const RunEntry& b) { return a.x < b.x; });

    // The result is written from the section start, replacing what the latest section held;
    // earlier sections stay as they are.
    const int start = std::clamp<int>(pOut[1], kRunListHeader, kRunListElements);
    int end = start;
    for (const RunEntry& entry : all) {
        if (end > start) {
            std::int16_t* last = pOut + end - 4;
            // last is already widened, hence the unit added to entry.x. With u = 4 a run at 100 of
            // width 3 is stored as 98, width 7, ending at 105. A run at 103 gives 107 - 105 = 2
            // and joins, while one at 104 gives 3 and starts its own entry.
            if ((entry.x + u) - (last[0] + last[1]) <= m) {
                const int x = std::min<int>(last[0], entry.x - u / 2);
                last[1] = std::int16_t(std::max<int>(last[1], entry.x + entry.width + e - x));
                last[0] = std::int16_t(x);
                last[2] = std::int16_t(std::max<int>(last[2], entry.third / 4));
                continue;
            }
        }
        if (end + 4 > kRunListElements)
            break;
        pOut[end] = std::int16_t(entry.x - u / 2);
        pOut[end + 1] = std::int16_t(entry.width + e);
        pOut[end + 2] = std::int16_t(std::max(entry.third / 4, 2 * u));
        pOut[end + 3] = std::int16_t(entry.fourth);
        end += 4;
    }
    pOut[0] = std::int16_t(end);
    pOut[1] = std::int16_t(start);
    return (end - start) / 4;
}

// Replaces the latest section of work.merged by the vertical strokes found in its columns, using a
// region that spans from the upper to the lower zone. The known items serve twice: their counts
// leave the profile, and their edges later limit the rows searched. An empty region leaves the
// list unchanged and still returns 1.
int RefineStrokeList(const CPageRecognizer& rec, const StaveRecord& stave, ColumnRunWork& work,
                     const ZoneRecord& zones)
{
    const int a = stave.w[kSwSpacing];
    const int T = stave.w[kSwColumnBlack];
    ShortRect region;
    if (!UnionRect16(region, zones.upper, zones.lower) || !BandOnPage(rec, region, region))
        return 1;
    std::int16_t lo, hi, mean;
    rec.m_runPage.ColumnProfile(region, &lo, &hi, &mean, work.profile, rec.m_runPage.m_pColumnRuns, nullptr);
    std::int16_t* P = work.profile;
    const int width = region.right - region.left;

    // Known items above and below.
    std::vector<ShortRect> above, below;
    for (int pass = 0; pass < 2; ++pass) {
        const std::int16_t* pItems = pass == 0 ? work.exclusions : work.lowerExclusions;
        const int end = std::clamp<int>(pItems[0], kRunListHeader, kSortedListElements);
        bool bUsed = false;
        int previousRight = 0;
        for (int i = kRunListHeader; i + 4 <= end; i += 4) {
            const ShortRect item{pItems[i], pItems[i + 1], pItems[i + 2], pItems[i + 3]};
            ShortRect e;
            if (!IntersectRect16(e, item, region))
                continue;
            (pass == 0 ? above : below).push_back(item);
            InflateClipRect(*rec.m_pPageInfo, e, a, 0);
            if (bUsed)
                e.left = std::int16_t(std::max(int(e.left), std::min(previousRight + a, 0x7FFF)));
            ShortRect used;
            if (!IntersectRect16(used, e, region))
                continue;
            if (pass == 0)
                used.top = region.top;
            else
                used.bottom = region.bottom;
            std::int16_t l2, h2, m2;
            std::fill(work.itemProfile, work.itemProfile + (used.right - used.left), std::int16_t(0));
            rec.m_runPage.ColumnProfile(used, &l2, &h2, &m2, work.itemProfile, rec.m_runPage.m_pColumnRuns, nullptr);
            SubtractProfile(region, P, used, work.itemProfile);
            bUsed = true;
            previousRight = used.right;
        }
    }

    int maximum = 0;
    std::int64_t sum = 0;
    for (int i = 0; i < width; ++i) {
        maximum = std::max<int>(maximum, P[i]);
        sum += P[i];
    }
    const int average = int((sum + width / 2) / width);
    // A column counts as dark a quarter of the way from the average to the maximum, but not below
    // the stave's own column black plus one spacing. With average 20, maximum 100, T = 10 and a =
    // 12 the level is max(40, 22) = 40.
    const int level = std::max(average + (maximum - average) / 4, T + a);

    // Widen over the dark columns; join entries that come to overlap.
    std::vector<RunEntry> entries = SectionEntries(work.merged);
    std::vector<RunEntry> widened;
    for (RunEntry entry : entries) {
        int left = std::max<int>(entry.x, region.left);
        int right = std::min<int>(entry.x + entry.width, region.right);
        if (left >= right)
            continue;
        while (left > region.left && P[left - 1 - region.left] >= level)
            --left;
        while (right < region.right && P[right - region.left] >= level)
            ++right;
        entry.x = left;
        entry.width = right - left;
        // Widening can make neighbours run into the same dark columns; joining them keeps one
        // stroke from being reported twice. Entries that merely touch stay apart.
        if (!widened.empty() && entry.x < widened.back().x + widened.back().width) {
            RunEntry& previous = widened.back();
            const int end = std::max(previous.x + previous.width, entry.x + entry.width);
            previous.x = std::min(previous.x, entry.x);
            previous.width = end - previous.x;
            previous.third = std::max(previous.third, entry.third);
            continue;
        }
        widened.push_back(entry);
    }

    // Cut each entry into its vertical strokes between the known items.
    std::vector<RunEntry> strokes;
    std::vector<std::int16_t> rows(std::size_t(region.bottom - region.top) + 1);
    for (const RunEntry& entry : widened) {
        // Rows are searched only between the lowest bottom of the items above and the highest top
        // of the items below that share columns with the entry. If these meet, the entry yields no
        // stroke.
        int top = region.top, bottom = region.bottom;
        for (const ShortRect& item : above)
            if (item.left < entry.x + entry.width && entry.x < item.right)
                top = std::max<int>(top, item.bottom);
        for (const ShortRect& item : below)
            if (item.left < entry.x + entry.width && entry.x < item.right)
                bottom = std::min<int>(bottom, item.top);
        if (top >= bottom)
            continue;
        const ShortRect columns{std::int16_t(entry.x), std::int16_t(top), std::int16_t(entry.x + entry.width),
                                std::int16_t(bottom)};
        std::int16_t l2, h2, m2;
        std::fill(rows.begin(), rows.end(), std::int16_t(0));
        rec.m_runPage.RowProfile(columns, &l2, &h2, &m2, rows.data(), rec.m_runPage.m_pRowRuns);
        const int n = bottom - top;
        int y = 0;
        while (y < n) {
            if (rows[std::size_t(y)] == 0) {
                ++y;
                continue;
            }
            const int first = y;
            int last = y;
            ++y;
            while (y < n) {
                if (rows[std::size_t(y)] > 0)
                    last = y++;
                else if (y + 1 < n && rows[std::size_t(y + 1)] > 0)
                    y += 1; // a single empty row is bridged
                else
                    break;
            }
            const int height = last - first + 1;
            // Keeps pieces taller than half the spacing, rounded up: with a = 12 at least 7 rows.
            // One entry may yield several strokes with the same columns, one below the other.
            if (height > a - a / 2)
                strokes.push_back({entry.x, entry.width, height, top + first + height / 2});
        }
    }

    // The old entries were copied out at the start, so their section can be overwritten even when
    // there are more strokes than entries. Strokes beyond the list's room are dropped.
    const int start = std::clamp<int>(work.merged[1], kRunListHeader, kRunListElements);
    int end = start;
    for (const RunEntry& stroke : strokes) {
        if (end + 4 > kRunListElements)
            break;
        work.merged[end] = std::int16_t(stroke.x);
        work.merged[end + 1] = std::int16_t(stroke.width);
        work.merged[end + 2] = std::int16_t(stroke.third);
        work.merged[end + 3] = std::int16_t(stroke.fourth);
        end += 4;
    }
    work.merged[0] = std::int16_t(end);
    return 1;
}

// Reworks the entries from index nFirst on, in place, so that each begins at a steep rise of the
// profile and ends at a steep fall. An entry covering several strokes is split from left to right;
// one without a rise is removed. pProfile must start at region.left.
void SplitAtProfileSteps(const CPageRecognizer& rec, int a, int nFirst, const ShortRect& region, std::int16_t* pList,
                         const std::int16_t* pProfile)
{
    const int u = UnitOf(rec);
    const int step = 2 * a / 3;
    const int regionLeft = region.left, regionRight = region.right;
    auto P = [&](int x) { return int(pProfile[x - regionLeft]); };
    const int least = u <= 4 ? 2 : (u + 1) / 2;
    int i = std::max(nFirst, kRunListHeader);
    while (i + 4 <= pList[0]) {
        const int x = pList[i], end = std::min<int>(pList[i] + pList[i + 1], regionRight);
        // The first rise; the stroke begins where it happens.
        int start = -1;
        // Compares columns two apart so that an edge spread over two columns still counts as one
        // step, and starts two columns early because the rise may lie just before the entry. With
        // a = 12 the step is 8: counts 0, 0, 30, 30, 0, 0 from column 10 put the start at 12 and
        // the stop at 14.
        for (int c = std::max(x - 2, regionLeft); c + 2 < regionRight && c < end; ++c) {
            if (P(c + 2) - P(c) > step) {
                start = P(c + 1) - P(c) > P(c + 2) - P(c + 1) ? c + 1 : c + 2;
                break;
            }
        }
        int t = 0;
        if (start >= 0) {
            int stop = regionRight; // exclusive
            for (int c = start; c + 2 < regionRight; ++c) {
                if (P(c) - P(c + 2) > step) {
                    stop = P(c) - P(c + 1) > P(c + 1) - P(c + 2) ? c + 1 : c + 2;
                    break;
                }
            }
            t = stop - start;
        }
        // A stroke this wide has blurred or missing edges, such as when no fall was found and it
        // ran to the region's end. It is narrowed to the columns around the darkest one whose
        // counts differ from it by at most about an eighth, then brought up to the least width
        // where the region allows.
        if (t > std::max(u, a / 3)) {
            // Re-centred on its darkest column.
            int B = start;
            for (int c = start; c < start + t; ++c)
                if (P(c) > P(B))
                    B = c;
            const int near = (P(B) + 4) / 8;
            int l = B, r = B + 1;
            while (l > regionLeft && std::abs(P(l - 1) - P(B)) <= near)
                --l;
            while (r < regionRight && std::abs(P(r) - P(B)) <= near)
                ++r;
            while (r - l < least && (l > regionLeft || r < regionRight)) {
                if (r < regionRight)
                    ++r;
                if (r - l < least && l > regionLeft)
                    --l;
            }
            start = l;
            t = r - l;
        }
        // A stroke ending at or before x must go too: otherwise the remainder would not get
        // shorter and the loop might not end.
        if (t <= 0 || start + t <= x) {
            // No stroke: the entry goes.
            std::memmove(pList + i, pList + i + 4, sizeof(std::int16_t) * std::size_t(pList[0] - i - 4));
            pList[0] = std::int16_t(pList[0] - 4);
            continue;
        }
        int largest = 0;
        for (int c = start; c < start + t; ++c)
            largest = std::max(largest, P(c));
        if (start + t >= end) {
            pList[i] = std::int16_t(start);
            pList[i + 1] = std::int16_t(t);
            pList[i + 2] = std::int16_t(largest);
            i += 4;
            continue;
        }
        if (pList[0] + 4 > kRunListElements) {
            // No room for a further entry: the stroke takes the entry's place.
            pList[i] = std::int16_t(start);
            pList[i + 1] = std::int16_t(t);
            pList[i + 2] = std::int16_t(largest);
            i += 4;
            continue;
        }
        // Opens a slot by moving this entry and all later ones up by four words; the copy left at
        // i + 4 becomes the remainder.
        std::memmove(pList + i + 4, pList + i, sizeof(std::int16_t) * std::size_t(pList[0] - i));
        pList[0] = std::int16_t(pList[0] + 4);
        pList[i] = std::int16_t(start);
        pList[i + 1] = std::int16_t(t);
        pList[i + 2] = std::int16_t(largest);
        // The rest of the entry is examined next.
        pList[i + 4] = std::int16_t(start + t);
        pList[i + 5] = std::int16_t(end - (start + t));
        i += 4;
    }
}

// Searches the space above the top line for strokes more than about two spacings tall and appends
// them to pOut as a new section. The finished entries hold left column, width, top row and height,
// unlike those of the other run lists. Overwrites both work.profile and work.itemProfile. Returns
// the number of entries in the new section.
int FindTallStrokesAboveStave(const CPageRecognizer& rec, const StaveRecord& stave, const StaveRecord* pAbove,
                              ColumnRunWork& work, const ZoneRecord& zones, std::int16_t* pOut)
{
    const int u = UnitOf(rec);
    const int a = stave.w[kSwSpacing];
    const int pageWidth = rec.PageWidth(), pageHeight = rec.PageHeight();
    const int left = std::max<int>(stave.w[kSwLeft], 0);
    const int right = std::min<int>(pageWidth, stave.w[kSwRight] + a);
    int topL, bottomL, topR, bottomR;
    StaveEdgesAt(stave, stave.w[kSwLeft], false, topL, bottomL);
    StaveEdgesAt(stave, stave.w[kSwRight], false, topR, bottomR);
    const int bottom = (topL + topR) / 2 - u;
    // The search reaches up two stave heights, or to the upper zone's top if that is higher, but
    // not past the bottom line of the stave above or the page's top edge.
    int top = bottom - 2 * (bottomL - topL);
    top = std::min<int>(top, zones.upper.top);
    if (pAbove) {
        const StaveRecord& s = *pAbove;
        const std::int32_t* first = s.FirstSample();
        const std::int32_t* last = s.LastSample();
        const int nf = SampleLineCount(first), nl = SampleLineCount(last);
        const int yf = nf > 0 ? first[2 + nf - 1] : 0, yl = nl > 0 ? last[2 + nl - 1] : 0;
        top = std::max(top, std::max(yf, yl));
    } else {
        top = std::max(top, 0);
    }
    const int start = std::clamp<int>(pOut[0], kRunListHeader, kRunListElements);
    pOut[0] = std::int16_t(start);
    pOut[1] = std::int16_t(start);
    if (left >= right || top >= bottom || bottom > pageHeight)
        return 0;
    const ShortRect region{std::int16_t(left), std::int16_t(top), std::int16_t(right), std::int16_t(bottom)};
    std::int16_t lo, hi, mean;
    rec.m_runPage.ColumnProfile(region, &lo, &hi, &mean, work.profile, rec.m_runPage.m_pColumnRuns, nullptr);
    // The threshold is two and a quarter spacings, 27 dark pixels for a = 12. The split must come
    // before the loop below, which replaces the largest counts in the third word by the top row.
    FindColumnRuns(2 * a + a / 4, left, right, work.profile, pOut);
    SplitAtProfileSteps(rec, a, start, region, pOut, work.profile);

    for (int i = start; i + 4 <= pOut[0]; i += 4) {
        const int x = pOut[i], w = pOut[i + 1];
        int sTop = 0, sBottom = 0;
        const int height = rec.m_runPage.VerticalExtent(x, x + w, top, bottom, 0, &sTop, &sBottom);
        pOut[i + 2] = std::int16_t(sTop);
        pOut[i + 3] = std::int16_t(height);
        if (height <= 0)
            continue;
        ShortRect window{std::int16_t(x - 4 * u), std::int16_t(sTop - u / 2), std::int16_t(x + w + 4 * u),
                         std::int16_t(sBottom + u / 2)};
        if (!ClipRectToPage16(*rec.m_pPageInfo, window, window))
            continue;
        std::int16_t wlo, M, wmean;
        rec.m_runPage.ColumnProfile(window, &wlo, &M, &wmean, work.itemProfile, rec.m_runPage.m_pColumnRuns, nullptr);
        // Neighbouring columns belong to the stroke when they are nearly as dark as the darkest in
        // the window: with M = 40 the level is 40 - 3 = 37, so a column needs at least 38.
        const int level = M - (M + 8) / 16;
        auto count = [&](int c) { return int(work.itemProfile[c - window.left]); };
        int l = std::max<int>(x, window.left), r = std::min<int>(x + w, window.right);
        while (l > window.left && count(l - 1) > level)
            --l;
        while (r < window.right && count(r) > level)
            ++r;
        if (l < r) {
            pOut[i] = std::int16_t(l);
            pOut[i + 1] = std::int16_t(r - l);
        }
    }
    return (pOut[0] - start) / 4;
}

// Keeps the list ordered by the first word, then the second; an equal entry goes behind those
// already there. Word 1 is left at the new entry's index. A full list is not changed and gives 0.
// pEntry must not point into the list, since the entries are moved before it is copied.
int InsertSortedEntry(const std::int16_t* pEntry, std::int16_t* pList)
{
    const int end = std::max<int>(pList[0], kRunListHeader);
    if (end + 4 > kSortedListElements)
        return 0;
    int at = kRunListHeader;
    while (at < end && (pList[at] < pEntry[0] || (pList[at] == pEntry[0] && pList[at + 1] <= pEntry[1])))
        at += 4;
    std::memmove(pList + at + 4, pList + at, sizeof(std::int16_t) * std::size_t(end - at));
    std::memcpy(pList + at, pEntry, sizeof(std::int16_t) * 4);
    pList[0] = std::int16_t(end + 4);
    pList[1] = std::int16_t(at);
    return 1;
}

// Runs the whole chain for one measure, whose zones must be filled and whose exclusion lists must
// hold the known items beforehand. Each call adds a section to the zone lists and to work.merged,
// so the results of earlier measures remain. An empty upper zone returns 0 before any list is
// touched.
int FindMeasureColumnRuns(CPageRecognizer& rec, const StaveRecord& stave, ColumnRunWork& work,
                          const ZoneRecord& zones)
{
    if (IsRectEmpty16(zones.upper))
        return 0;
    const int s = stave.w[kSwSpacing];
    const int w = stave.w[kSwColumnBlack];
    const ShortRect* bands[3] = {&zones.upper, &zones.stave, &zones.lower};
    std::int16_t* lists[3] = {work.upper, work.stave, work.lower};
    for (int b = 0; b < 3; ++b) {
        std::int16_t* pList = lists[b];
        // Opens the new section before the band is tested, so a band off the page leaves an empty
        // section and the merge does not pick up the previous measure's runs.
        pList[1] = pList[0];
        ShortRect band;
        if (!BandOnPage(rec, *bands[b], band))
            continue;
        std::int16_t lo, hi, mean;
        rec.m_runPage.ColumnProfile(band, &lo, &hi, &mean, work.profile, rec.m_runPage.m_pColumnRuns, nullptr);
        SubtractItems(rec, band, work.profile, b == 2 ? work.lowerExclusions : work.exclusions, b < 2, s,
                      work.itemProfile);
        // One and a half spacings above the background, which is the stave's column black inside
        // the stave and the band's mean elsewhere. With s = 12 and a mean of 5 the threshold is
        // 23. The mean dates from before the known items were subtracted.
        const int threshold = s + (s >> 1) + (b == 1 ? w : mean);
        FindColumnRuns(threshold, band.left, band.right, work.profile, pList);
        const std::int16_t middle = std::int16_t((band.top + band.bottom) >> 1);
        for (int i = pList[1]; i + 4 <= pList[0]; i += 4)
            pList[i + 3] = middle;
    }
    // MergeZoneLists writes from word 1, so moving it to the end first keeps the strokes of
    // earlier measures.
    work.merged[1] = work.merged[0];
    MergeZoneLists(rec, work.merged, work.upper, work.stave, work.lower);
    return RefineStrokeList(rec, stave, work, zones);
}

} // namespace bv
