// Clef shape scores: the treble, C and bass clef rules measured on a
// candidate rectangle and their fuzzy mean.
#include "Recognition/Recognizers/ClefsKeysTimes/ClefRecognition.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

// Each row reads weight, low, high, plateau low, plateau high, and its index is the rule number
// passed to Rules::Set. Reordering rows therefore means renumbering the Set calls in the matching
// score function.
const ClefRuleLimits kTrebleClefRules[kTrebleRules] = {
    {1, -0.5, 0.25, -0.25, 0.05}, {1, 0.85, 1.75, 1.0, 1.5},    {1, 1.7, 3.66, 2.1, 3.0},
    {1, -0.25, 0.24, -0.125, 0.1}, {1, 0.01, 0.52, 0.165, 0.27}, {1, 0.22, 0.95, 0.5, 0.8},
    {1.25, 0, 0.5, 0.1, 0.33},    {1.5, 0.05, 1.1, 0.25, 0.8},  {1.5, 0.1, 8.0, 0.75, 8.0},
};
// Replaces the four range values of treble rule 0 when the caller passes atStart. A top edge 0.1 H
// above the rectangle gives -0.1, which lies on the general plateau but here falls between the
// plateau end -0.2 and the limit 0.05.
const ClefRuleLimits kTrebleRule0AtStart = {1, -0.4, 0.05, -0.4, -0.2};
const ClefRuleLimits kCClefRuleTable[kCClefRules] = {
    {1, -0.625, 0.625, -0.375, 0.375}, {1, 0.6, 1.4, 0.75, 1.2},   {1, 1.0, 2.5, 1.5, 2.0},
    {1.5, 0.8, 1.0, 0.93, 1.0},       {1.5, 0.2, 1.0, 0.4, 0.8},  {1.25, 0, 1.0, 0.2, 1.0},
    {1.25, 0, 1.0, 0.3, 1.0},         {1.25, 0, 1.0, 0.2, 1.0},   {1.25, 0, 1.0, 0.3, 1.0},
    {1, 0.25, 0.9, 0.45, 0.7},
};
const ClefRuleLimits kBassClefRules[kBassRules] = {
    {1, 0, 0.25, 0, 0.125},     {1, 0.33, 1.0, 0.55, 0.8},   {1, 0.8, 3.0, 1.2, 2.0},  {1, 1.0, 10.0, 1.45, 6.0},
    {1, 0.175, 1.0, 0.38, 0.8}, {1, 0, 0.5, 0.1, 0.3},       {1, 0.8, 4.0, 1.05, 3.0}, {1.5, 0.15, 1.0, 0.4, 1.0},
    {1.5, 0, 4.0, 1.75, 2.25},  {1.5, 0.05, 1.0, 0.2, 1.0},  {1.5, 0, 2.0, 0.11, 2.0},
};

namespace clefscore {

// A rule table with every value unmeasured (support low - 1).
struct Rules
{
    // Sized from the bass table, the longest of the three, plus one entry that the constructor
    // leaves at its defaults. A treble or C table that outgrew the bass one would overrun this
    // array.
    FuzzyRule r[kBassRules + 1];
    int n = 0;

    Rules(const ClefRuleLimits* limits, int count) : n(count)
    {
        for (int i = 0; i < count; ++i) {
            r[i].weight = limits[i].weight;
            r[i].low = limits[i].low;
            r[i].high = limits[i].high;
            r[i].plateauLow = limits[i].plateauLow;
            r[i].plateauHigh = limits[i].plateauHigh;
            r[i].value = limits[i].low - 1;
        }
    }
    void Set(int i, double v) { r[i].value = v; }
    // Passes n + 1 entries, so the default entry after the last rule goes along to FuzzyRuleScore
    // and is copied into the trace as well. The trace reports n as its count, without that extra
    // entry.
    double Score(ClefScoreTrace* pTrace)
    {
        const double score = FuzzyRuleScore(r, n + 1);
        if (pTrace) {
            std::copy(r, r + n + 1, pTrace->rules);
            pTrace->count = n;
            pTrace->score = score;
        }
        return score;
    }
};

// Clears the count as well as the score, so that a trace object reused from an earlier call does
// not present its old rules as belonging to this rejected candidate.
void Reject(ClefScoreTrace* pTrace)
{
    if (pTrace) {
        pTrace->count = 0;
        pTrace->score = 0.0;
    }
}

// Row counts of the columns left..right - 1 over rows top..bottom - 1
// (rows off the page count 0).
std::vector<int> ClefRowCounts(const CPageRecognizer& rec, int left, int right, int top, int bottom)
{
    // The result covers the requested range, not the clipped one, so index i stands for row top +
    // i. With top = -3 the first three entries stay 0 and page row 0 lands at index 3. An inverted
    // range gives an empty vector.
    std::vector<int> out(std::size_t(std::max(0, bottom - top)), 0);
    left = std::max(left, 0);
    right = std::min(right, rec.PageWidth());
    for (int y = std::max(top, 0); y < std::min(bottom, rec.PageHeight()); ++y)
        if (right > left)
            out[std::size_t(y - top)] = CRleImage::CountBlackInLine(left, right, rec.m_runPage.RowRuns(y));
    return out;
}

// The same measurement turned by a quarter: index i is column left + i, counted over rows
// top..bottom - 1, and columns off the page stay 0.
std::vector<int> ClefColumnCounts(const CPageRecognizer& rec, int left, int right, int top, int bottom)
{
    std::vector<int> out(std::size_t(std::max(0, right - left)), 0);
    top = std::max(top, 0);
    bottom = std::min(bottom, rec.PageHeight());
    for (int x = std::max(left, 0); x < std::min(right, rec.PageWidth()); ++x)
        if (bottom > top)
            out[std::size_t(x - left)] = CRleImage::CountBlackInLine(top, bottom, rec.m_runPage.ColumnRuns(x));
    return out;
}

// The run of row y (column x) holding the position: true when black.
bool ClefRowRun(const CPageRecognizer& rec, int x, int y, int& start, int& end)
{
    // Off the page the run is empty and white, with start equal to end. Loops that step with x =
    // end notice the missing progress through their end <= x test and stop.
    if (y < 0 || y >= rec.PageHeight() || x < 0 || x >= rec.PageWidth()) {
        start = end = x;
        return false;
    }
    // The run lookup takes the position in s and hands back the run's start there, with the end
    // one past its last pixel. A zero return means black. Coordinates have to fit 16 bits.
    std::int16_t s = std::int16_t(x), e = 0;
    const bool black = rec.m_runPage.RowRunAt(&s, &e, y) == 0;
    start = s;
    end = e;
    return black;
}

// Works down column x, so start and end are rows here, and a position off the page returns y for
// both.
bool ClefColumnRun(const CPageRecognizer& rec, int x, int y, int& start, int& end)
{
    if (y < 0 || y >= rec.PageHeight() || x < 0 || x >= rec.PageWidth()) {
        start = end = y;
        return false;
    }
    std::int16_t s = std::int16_t(y), e = 0;
    const bool black = rec.m_runPage.ColumnRunAt(x, &s, &e) == 0;
    start = s;
    end = e;
    return black;
}

bool ClefIsBlack(const CPageRecognizer& rec, int x, int y)
{
    int s, e;
    return ClefRowRun(rec, x, y, s, e);
}

// The first and last black column of row y within left..right - 1.
bool ClefRowExtent(const CPageRecognizer& rec, int y, int left, int right, int& first, int& last)
{
    // Walks run by run rather than pixel by pixel. Runs are clipped to the window and last is
    // inclusive: black runs 10..12 and 20..24 with left = 12 and right = 24 give first = 12 and
    // last = 23. Both stay -1 when the window holds no black.
    first = -1;
    last = -1;
    for (int x = left; x < right;) {
        int s, e;
        const bool black = ClefRowRun(rec, x, y, s, e);
        if (e <= x)
            break;
        if (black) {
            if (first < 0)
                first = std::max(s, left);
            last = std::min(e, right) - 1;
        }
        x = e;
    }
    return first >= 0;
}

// Line rows of a row profile: a row reaching the limit is removed with the
// row after it (when not a line row) and the row before it (when not yet
// removed, black if bBlackBefore, and the row two before was not removed
// as the row after a line row).
std::vector<char> ClefLineRows(const std::vector<int>& counts, int limit, bool bBlackBefore)
{
    // With limit 8 and bBlackBefore false, counts 2, 9, 9, 3 become 3, 1, 1, 2, so the whole band
    // and its two fringes go. Counts 9, 1, 1, 9 become 1, 2, 0, 1: the third row survives because
    // the row before it was already taken as the fringe of the upper line.
    const int n = int(counts.size());
    std::vector<char> removed(std::size_t(n), 0); // 1 line row, 2 after, 3 before
    for (int i = 0; i < n; ++i) {
        if (counts[std::size_t(i)] < limit)
            continue;
        removed[std::size_t(i)] = 1;
        if (i + 1 < n && counts[std::size_t(i + 1)] < limit)
            removed[std::size_t(i + 1)] = 2;
        if (i >= 1 && !removed[std::size_t(i - 1)] && (!bBlackBefore || counts[std::size_t(i - 1)] > 0) &&
            !(i >= 2 && removed[std::size_t(i - 2)] == 2))
            removed[std::size_t(i - 1)] = 3;
    }
    return removed;
}

} // namespace clefscore

// ---------------------------------------------------------------------------
// Treble clef

double TrebleClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, int atStart, ClefScoreTrace* pTrace)
{
    using namespace clefscore;
    (void)work;
    // A copy, because rect is overwritten at the end while the rules relate to the original size.
    // Rejected candidates return before that and leave rect as it came.
    const ShortRect R = rect;
    const int H = R.bottom - R.top, W = R.right - R.left;
    if (H <= 0 || W <= 0) {
        Reject(pTrace);
        return 0.0;
    }
    // The profiles reach a quarter of the height beyond the rectangle at both ends, so the found
    // top may lie above R.top and rule 0 may be negative, though not below -0.25.
    const int margin = H / 4;
    const int first = R.top - margin, end = R.bottom + margin;
    const int midCol = R.left + W / 2;
    // The halves are counted separately because rule 3 compares left with right. Their sum serves
    // for line removal and for the vertical extent.
    const std::vector<int> leftRows = ClefRowCounts(rec, R.left, midCol, first, end);
    const std::vector<int> rightRows = ClefRowCounts(rec, midCol, R.right, first, end);
    std::vector<int> both(leftRows.size());
    for (std::size_t i = 0; i < both.size(); ++i)
        both[i] = leftRows[i] + rightRows[i];
    // Five sixths of the width, rounded, makes a line row: W = 30 gives a limit of 25. The row
    // before a line may be removed here even when it is white.
    const std::vector<char> removed = ClefLineRows(both, (5 * W + 3) / 6, false);
    const int n = int(both.size());
    auto isRemoved = [&](int y) { return y >= first && y < end && removed[std::size_t(y - first)] != 0; };
    auto count = [&](int y) { return y >= first && y < end ? both[std::size_t(y - first)] : 0; };

    // 1. Vertical extent from the middle row.
    const int middle = first + n / 2;
    // Walks outwards from the middle row. Removed rows are skipped and do not interrupt a series
    // of empty ones, so two blank rows with a line between them still end the walk, at the second
    // blank. Outside the rectangle a line row also ends it once the last kept row is about H / 6
    // away, which keeps the walk from climbing on along bare staff lines.
    auto extent = [&](int dir) {
        int lastKept = middle, empties = 0;
        for (int y = middle; y >= first && y < end; y += dir) {
            if (isRemoved(y)) {
                const bool beyond = dir < 0 ? y < R.top : y >= R.bottom;
                if (beyond && std::abs(lastKept - y) >= (H + 3) / 6)
                    return lastKept;
                continue;
            }
            if (count(y) == 0) {
                if (++empties == 2)
                    return y;
            } else {
                empties = 0;
                lastKept = y;
            }
        }
        return dir < 0 ? first : end - 1;
    };
    int top = extent(-1), bottom = extent(1);
    // Too little height found, or a rectangle narrower than a quarter or wider than twice its
    // height, is refused before the costlier measurements.
    if (bottom - top < H / 4 || W < H / 4 || W > 2 * H) {
        Reject(pTrace);
        return 0.0;
    }
    // 3. Side trimming.
    const int mid = (top + bottom) / 2;
    const std::vector<int> upper = ClefColumnCounts(rec, R.left, R.right, top, mid);
    const std::vector<int> lower = ClefColumnCounts(rec, R.left, R.right, mid + 1, bottom);
    // For an extent of 80 rows G is 71 and g is 36. A column is cut off when its black nearly
    // fills the whole height or when one half alone passes about g. The upper right test is
    // slightly stricter on ink, from 34 rows upwards.
    const int G = 7 * (bottom - top) / 8 + 1, g = (G + 1) / 2;
    int left = R.left, right = R.right;
    // Looks at roughly the outer sixth of both sides, and a later hit overwrites an earlier one,
    // so the innermost heavy column decides. With W = 30 a hit at j = 2 moves left to R.left + 4
    // or right to R.left + 25.
    for (int j = 0; j <= (W + 3) / 6 && j < W; ++j) {
        const std::size_t a = std::size_t(j), b = std::size_t(W - 1 - j);
        if (upper[a] + lower[a] >= G || lower[a] > g || upper[a] > g)
            left = R.left + j + 2;
        if (upper[b] + lower[b] >= G || upper[b] >= (15 * g + 8) / 16 || lower[b] > g)
            right = R.left + W - 3 - j;
    }
    // Can be zero or negative when both sides of a narrow rectangle are trimmed. The rules that
    // divide by it are then left unmeasured, hence the Wt > 0 guards below.
    const int Wt = right - left;
    // 4. Empty rows dropped at both ends.
    if (Wt > 0) {
        // Counted again between the trimmed sides, since rows that held black only in the cut
        // columns are now empty. Neither end moves past the middle, and a removed line row stops
        // the dropping.
        const std::vector<int> rows = ClefRowCounts(rec, left, right, top, bottom + 1);
        int dropTop = 0;
        while (dropTop < int(rows.size()) / 2 && rows[std::size_t(dropTop)] == 0 && !isRemoved(top + dropTop))
            ++dropTop;
        int dropBottom = 0;
        while (bottom - dropBottom > mid && rows[std::size_t(bottom - dropBottom - top)] == 0 &&
               !isRemoved(bottom - dropBottom))
            ++dropBottom;
        top += dropTop;
        bottom -= dropBottom;
    }
    const int h = bottom - top;
    Rules rules(kTrebleClefRules, kTrebleRules);
    // Only the range is exchanged, the weight stays. The value has to be reset too, because the
    // constructor derived it from the old low limit.
    if (atStart) {
        rules.r[0].low = kTrebleRule0AtStart.low;
        rules.r[0].high = kTrebleRule0AtStart.high;
        rules.r[0].plateauLow = kTrebleRule0AtStart.plateauLow;
        rules.r[0].plateauHigh = kTrebleRule0AtStart.plateauHigh;
        rules.r[0].value = kTrebleRule0AtStart.low - 1;
    }
    rules.Set(0, double(top - R.top) / H);
    rules.Set(1, double(h) / H);
    if (Wt > 0)
        rules.Set(2, double(h) / Wt);
    // 6. Quarter means.
    int mL[4] = {}, mR[4] = {};
    // The quarters divide the original rectangle, not the trimmed extent, and line rows or rows
    // outside top..bottom are left out of both the sum and the divisor. A quarter with no usable
    // row gives 0.
    for (int q = 0; q < 4; ++q) {
        int sumL = 0, sumR = 0, rowsIn = 0;
        for (int y = R.top + q * H / 4; y < R.top + q * H / 4 + H / 4; ++y) {
            if (y < top || y > bottom || isRemoved(y) || y < first || y >= end)
                continue;
            sumL += leftRows[std::size_t(y - first)];
            sumR += rightRows[std::size_t(y - first)];
            ++rowsIn;
        }
        mL[q] = rowsIn ? (sumL + rowsIn / 2) / rowsIn : 0;
        mR[q] = rowsIn ? (sumR + rowsIn / 2) / rowsIn : 0;
    }
    if (Wt > 0) {
        // Left minus right, each averaged over the four quarters in whole pixels first. Left means
        // 8, 6, 10, 4 give 7, right means 10, 8, 12, 6 give 9, and with Wt = 20 the rule gets
        // -0.1.
        rules.Set(3, double((mL[0] + mL[1] + mL[2] + mL[3] + 2) / 4 - (mR[0] + mR[1] + mR[2] + mR[3] + 2) / 4) / Wt);
        rules.Set(4, double(mL[0] + mR[0]) / Wt);
        rules.Set(5, double(mL[2] + mR[2]) / Wt);
    }
    const int centre = left + Wt / 2;
    // 7. Rule 6: the upper loop's hole.
    if (h > 0) {
        // Looks for the first row in which a white gap has black on both sides. Counting runs from
        // the left edge, the gap is the third run if the row starts white and the fourth if it
        // starts black, so four or five runs are needed for the gap to be closed on its right.
        int holeRow = -1, e = -1;
        bool previousEmpty = false;
        for (int y = top; y <= bottom && holeRow < 0; ++y) {
            if (isRemoved(y))
                continue;
            int runs = 0, x = R.left + 1, gapMiddle = -1;
            bool narrowFourth = false;
            while (x < R.right && runs < 6) {
                int s, en;
                const bool black = ClefRowRun(rec, x, y, s, en);
                if (en <= x)
                    break;
                ++runs;
                if (!black && (runs == 3 || runs == 4)) {
                    // A gap wider than a third of the width is not taken as the hole. Stepping
                    // back by two treats it as the white before the first stroke, so a narrower
                    // gap further right can still qualify.
                    if (en - s > (Wt + 2) / 3) {
                        runs -= 2;
                    } else {
                        gapMiddle = (s + en) / 2;
                        narrowFourth = runs == 4;
                    }
                }
                if (en >= R.right)
                    break;
                x = en;
            }
            // The kept row above must contain black, so a gap that begins directly below a blank
            // row is passed over.
            if (runs >= (narrowFourth ? 5 : 4) && !previousEmpty && gapMiddle >= 0) {
                holeRow = y;
                e = gapMiddle;
            }
            previousEmpty = count(y) == 0;
        }
        // Fallback when no hole turns up in the top quarter or when it does not lie right of the
        // centre. It is just above zero, so the rule counts as measured but poor.
        double value = 1.0 / h;
        if (holeRow >= 0 && holeRow < top + (h + 2) / 4 && e > centre) {
            int holes = 0, failed = 0, failedInRow = 0;
            // Follows the hole downwards, re-centring on the white run in each row. A row fails
            // when the column is black or the white reaches past the rectangle, and three failures
            // in succession end the walk.
            for (int y = holeRow + 1; y <= bottom && failedInRow < 3; ++y) {
                if (isRemoved(y))
                    continue;
                int s, en;
                const bool black = ClefRowRun(rec, e, y, s, en);
                if (!black && s > R.left && en < R.right) {
                    ++holes;
                    failedInRow = 0;
                    e = (s + en) / 2;
                } else {
                    ++failed;
                    ++failedInRow;
                    // Just below a removed line the tracked column may land on a thin stroke of
                    // one or two pixels. The track then moves into the white to its left instead
                    // of staying on the black.
                    if (black && isRemoved(y - 1) && e - s <= 2) {
                        int gs, ge;
                        if (!ClefRowRun(rec, s - 1, y, gs, ge))
                            e = (gs + ge) / 2;
                    }
                }
            }
            // Subtracting 3 forgives the failures that normally end the walk. With h = 80, 20 rows
            // of hole and 3 failures the value is 21 / 80, about 0.26.
            value = (1.0 + holes - (failed - 3)) / h;
        }
        rules.Set(6, value);
    }
    // 8. Rule 7: the middle stroke.
    if (Wt > 0) {
        // Covers about the second to fourth sixth of the clef. The track earns a plus for each row
        // where the stroke's middle moves left going down and a minus where it moves right, gets
        // too wide or is lost.
        const int from = std::max(top + (h + 3) / 6 + 1, R.top + H / 8 - 1);
        const int to = top + 2 * h / 3;
        double value = 0.0;
        if (from < to) {
            int plus = 0, minus = 0, x = -1, lastFound = from;
            bool done = false;
            for (int y = from; y < to && !done; ++y) {
                if (isRemoved(y)) {
                    // The track cannot be measured on a removed row, so x is moved one column left
                    // on every second one, continuing the expected slant.
                    if (x >= 0 && (y - first) % 2 == 0)
                        --x;
                    continue;
                }
                if (x < 0) {
                    // The rightmost black run left of the right edge reaching
                    // the centre column.
                    int best = -1, bestStart = -1;
                    for (int px = left; px < right;) {
                        int s, en;
                        const bool black = ClefRowRun(rec, px, y, s, en);
                        if (en <= px)
                            break;
                        // Later matches overwrite earlier ones, which is what makes the result the
                        // rightmost run. A run that extends past the right edge is ignored.
                        if (black && en - 1 >= centre && en <= right) {
                            best = (s + en) / 2;
                            bestStart = s;
                        }
                        px = en;
                    }
                    if (best < 0) {
                        ++minus;
                        continue;
                    }
                    // A start in the last sixth of the width is probably not the stroke. The walk
                    // goes back over white, black, white, black and takes the second black run to
                    // the left, provided its middle is not in the left quarter.
                    if (bestStart > left + 5 * Wt / 6) {
                        int px = bestStart - 1, steps = 0, s = 0, en = 0, middleRun = best;
                        while (steps < 4 && px >= left) {
                            const bool black = ClefRowRun(rec, px, y, s, en);
                            ++steps;
                            if (black && steps == 4)
                                middleRun = (s + en) / 2;
                            px = s - 1;
                        }
                        if (steps == 4 && middleRun >= left + Wt / 4)
                            best = middleRun;
                    }
                    // A stroke that starts in the left quarter cannot be followed to the left, so
                    // the rule gets a token value. Setting x to -2 keeps the final formula from
                    // overwriting it.
                    if (best < left + (Wt + 2) / 4) {
                        value = 1.0 / Wt;
                        done = true;
                        x = -2;
                        break;
                    }
                    x = best;
                    lastFound = y;
                    continue;
                }
                int s, en;
                const bool black = ClefRowRun(rec, x, y, s, en);
                if (!black) {
                    ++minus;
                    int ls, le;
                    // The black run to the left is accepted only if it is no further away than the
                    // number of rows since the track was last found. With x = 40 and a run ending
                    // at 38, it is picked up two rows after the last contact.
                    if (s > 0 && ClefRowRun(rec, s - 1, y, ls, le) && x - le <= y - lastFound) {
                        x = (ls + le) / 2;
                        lastFound = y;
                    }
                    continue;
                }
                lastFound = y;
                const int runMiddle = (s + en) / 2;
                if (en - s > (Wt + 1) / 2 + 2)
                    ++minus;
                else if (runMiddle > x)
                    ++minus;
                else if (runMiddle < x)
                    ++plus;
                x = runMiddle;
            }
            if (x != -2) {
                // A long and almost undisturbed slant earns a bonus. With Wt = 40, 12 plus and 1
                // minus become 14 and 1, so the value is 13 / 40 = 0.325.
                if (plus >= std::max(7, Wt / 7) && minus <= 1)
                    plus += (Wt + 10) / 20;
                value = double(plus - minus) / Wt;
            }
        }
        rules.Set(7, value);
    }
    // 9. Rule 8: the lower loop.
    if (Wt > 4) {
        struct Row
        {
            int y, first, last;
        };
        std::vector<Row> rows;
        // Gathers the black extents from the middle of the clef down, leaving out line rows and
        // blank rows, so neighbours in this list need not be neighbours on the page.
        for (int y = (top + bottom) / 2; y <= bottom; ++y) {
            int f, l;
            if (!isRemoved(y) && ClefRowExtent(rec, y, left, right, f, l))
                rows.push_back(Row{y, f, l});
        }
        int widest = -1, widestWidth = 0, plateauFrom = -1;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int width = rows[k].last - rows[k].first + 1;
            // A sudden jump of the right end suggests that something touches the clef in this row,
            // so its width is not trusted. The first and last rows are exempt.
            const bool steady = k == 0 || std::abs(rows[k].last - rows[k - 1].last) < Wt / 8 || k + 1 == rows.size();
            if (width > widestWidth && steady) {
                widestWidth = width;
                widest = int(k);
                // Equal widths in consecutive entries form a plateau, and its middle is used as
                // the loop's widest row: entries 10 to 13 give 11.
                plateauFrom = int(k);
            } else if (width == widestWidth && plateauFrom >= 0 && widest == int(k) - 1) {
                widest = int(k);
            }
        }
        double value = kTrebleClefRules[8].low - 1;
        if (widest >= 0) {
            const int wk = (plateauFrom + widest) / 2;
            const Row& w = rows[std::size_t(wk)];
            // The widest row has to span three quarters of the width and lie above the lowest
            // quarter of the clef, otherwise there is no lower half of a loop to measure and the
            // rule stays unmeasured.
            if (widestWidth >= (3 * Wt + 2) / 4 && w.y < bottom - h / 4) {
                int ls, le, rs, re;
                ClefRowRun(rec, w.first, w.y, ls, le);
                ClefRowRun(rec, w.last, w.y, rs, re);
                le = std::min(le, right);
                rs = std::max(rs, left);
                int ml = (w.first + le) / 2, mr = (rs + re) / 2;
                // Distances from the outer edges to the stroke middles, so about half a stroke
                // thickness each. Both sides must be similar, within a quarter of the width and a
                // factor of six, for the circle model to apply.
                const int tl = ml - w.first, tr = w.last - mr;
                const bool balanced = std::abs(tl - tr) < (Wt + 2) / 4 &&
                                      (tl <= 0 || tr <= 0 || 6 * std::min(tl, tr) >= std::max(tl, tr));
                if (balanced) {
                    const double cx = (w.first + w.last) / 2, cy = w.y;
                    // Models the lower loop as a ring centred on the widest row. A width of 31
                    // with tl = tr = 2 gives an outer radius of 16 and an inner one of 12.
                    const double ro = (widestWidth + 1) / 2, ri = ro - tl - tr;
                    struct Point
                    {
                        int y, start, end;
                        bool inner;
                    };
                    std::vector<Point> lp, rp;
                    int bad = 0, passed = 0, whites = 0;
                    bool met = false;
                    const int limit = std::min({bottom, int(R.bottom), w.y + (Wt + 1) / 2 + 1});
                    for (int y = w.y + 1; y <= limit; ++y) {
                        if (isRemoved(y))
                            continue;
                        ++passed;
                        // Once both tracks share one run the loop has closed. That run is entered
                        // in both lists, marked as having no inner edge, because no hole is left
                        // to measure.
                        if (met) {
                            int s, en;
                            if (ClefRowRun(rec, ml, y, s, en)) {
                                whites = 0;
                                lp.push_back(Point{y, std::max(s, left), std::min(en, right) - 1, false});
                                rp.push_back(Point{y, std::max(s, left), std::min(en, right) - 1, false});
                                ml = mr = (s + en) / 2;
                            } else if (++whites == 2) {
                                // Takes back the penalty of the white row before it, so the two
                                // blank rows that end the loop cost nothing. A single blank row
                                // followed by black keeps its penalty.
                                --bad;
                                break;
                            } else {
                                ++bad;
                            }
                            continue;
                        }
                        // If the tracked column turned white, the search moves inwards only,
                        // towards cx, since the lower half of a loop narrows. White that reaches
                        // across the centre means this side is lost.
                        auto side = [&](int at, bool leftSide, int& s, int& en) {
                            if (ClefRowRun(rec, at, y, s, en))
                                return true;
                            if (leftSide ? en < cx : s > cx)
                                return leftSide ? ClefRowRun(rec, en, y, s, en) : (s > 0 && ClefRowRun(rec, s - 1, y, s, en));
                            return false;
                        };
                        int a, b, c, d;
                        const bool lf = side(ml, true, a, b), rf = side(mr, false, c, d);
                        if (!lf && !rf)
                            break;
                        if (lf) {
                            lp.push_back(Point{y, std::max(a, left), std::min(b, right) - 1, true});
                            ml = (a + b) / 2;
                        }
                        if (rf) {
                            rp.push_back(Point{y, std::max(c, left), std::min(d, right) - 1, true});
                            mr = (c + d) / 2;
                        }
                        if (lf != rf)
                            ++bad;
                        else if (std::abs((b - a) - (d - c)) > (Wt + 2) / 4)
                            ++bad;
                        // Equal middles mean that both sides have arrived at the same run or the
                        // same column, so from the next row on they are followed as one.
                        if (ml == mr)
                            met = true;
                    }
                    // Requires stroke points in more than a quarter of the rows passed. It also
                    // covers the case of no rows at all, where 0 < 0 fails and the rule stays
                    // unmeasured.
                    if (passed < 4 * int(std::max(lp.size(), rp.size()))) {
                        // The tolerance applies to squared distances. With Wt = 40 it is 100, so
                        // against an outer radius of 16 a squared distance from 156 to 356 is
                        // good, and a deviation of 150 or more is bad. In between nothing is
                        // counted.
                        const double T = double(((Wt + 2) / 4) * ((Wt + 2) / 4));
                        int good = 0;
                        auto score = [&](const std::vector<Point>& pts, bool leftSide) {
                            for (std::size_t k = 0; k < pts.size(); ++k) {
                                const Point& p = pts[k];
                                const int outer = leftSide ? p.start : p.end, inner = leftSide ? p.end : p.start;
                                const double dy = p.y - cy;
                                const double od = std::abs((outer - cx) * (outer - cx) + dy * dy - ro * ro);
                                if (od <= T)
                                    ++good;
                                else if (od >= 1.5 * T)
                                    ++bad;
                                // The inner edge is judged unevenly. Lying too far out is
                                // tolerated up to 1.5 T and punished from 2.5 T, while lying too
                                // far in is bad as soon as it exceeds T.
                                if (p.inner) {
                                    const double r2 = (inner - cx) * (inner - cx) + dy * dy;
                                    const double id = std::abs(r2 - ri * ri);
                                    if (id <= T)
                                        ++good;
                                    else if (r2 > ri * ri)
                                        good += id <= 1.5 * T ? 1 : 0, bad += id >= 2.5 * T ? 1 : 0;
                                    else
                                        ++bad;
                                }
                                if (k > 0) {
                                    const Point& q = pts[k - 1];
                                    for (const int dlt : {p.start - q.start, p.end - q.end}) {
                                        // Going down, both edges of a side should move towards the
                                        // centre: rightwards on the left, leftwards on the right.
                                        // The sign flip lets one test serve both sides, and an
                                        // unchanged edge counts for neither.
                                        const int step = leftSide ? dlt : -dlt;
                                        if (step < 0)
                                            ++bad;
                                        else if (step > 0)
                                            ++good;
                                    }
                                }
                            }
                        };
                        score(lp, true);
                        score(rp, false);
                        // Normalised by half the width, which is about the number of rows a half
                        // circle takes. With Wt = 40, 50 good and 10 bad points give 2.0.
                        value = double(good - bad) / (Wt / 2.0);
                    }
                }
            }
        }
        rules.Set(8, value);
    }
    SetRect16(rect, left, top, right, bottom);
    return rules.Score(pTrace);
}

// ---------------------------------------------------------------------------
// C clef

double CClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, ClefScoreTrace* pTrace)
{
    using namespace clefscore;
    (void)work;
    const ShortRect R = rect;
    const int H = R.bottom - R.top, W = R.right - R.left;
    if (H <= 0 || W <= 0) {
        Reject(pTrace);
        return 0.0;
    }
    // A third of the height on both sides, wider than for the treble clef.
    const int margin = H / 3;
    const int first = R.top - margin, end = R.bottom + margin;
    const std::vector<int> rows = ClefRowCounts(rec, R.left, R.right, first, end);
    // Line rows must be almost full: W = 32 gives a limit of 29. Passing true keeps a blank row
    // before a line from being removed, so it can still end the extent search.
    const std::vector<char> removed = ClefLineRows(rows, (7 * W + 4) / 8 + 1, true);
    const int n = int(rows.size());
    auto isRemoved = [&](int y) { return y >= first && y < end && removed[std::size_t(y - first)] != 0; };
    auto count = [&](int y) { return y >= first && y < end ? rows[std::size_t(y - first)] : 0; };
    const int middle = first + n / 2;
    // Unlike in the treble clef, the first blank row ends the walk. If the stop lies next to the
    // last kept row, it is stepped back from a blank one; if line rows lie between, the last kept
    // row wins. A blank middle row gives top = middle + 1 and bottom = middle - 1, so D is -2 and
    // the height test below rejects it.
    auto extent = [&](int dir) {
        int lastKept = middle, stop = -1;
        int y = middle;
        for (; y >= first && y < end; y += dir) {
            if (isRemoved(y)) {
                const bool beyond = dir < 0 ? y < R.top : y >= R.bottom;
                if (beyond && std::abs(lastKept - y) > (H + 4) / 8)
                    return lastKept;
                continue;
            }
            if (count(y) == 0) {
                stop = y;
                break;
            }
            lastKept = y;
        }
        if (stop < 0)
            stop = y - dir;
        if (std::abs(stop - lastKept) < 2) {
            int s = stop;
            if (count(s) == 0 || s < first || s >= end)
                s -= dir;
            return s;
        }
        return lastKept;
    };
    const int top = extent(-1), bottom = extent(1);
    const int D = bottom - top;
    Rules rules(kCClefRuleTable, kCClefRules);
    rules.Set(0, double(top - R.top) / H);
    rules.Set(1, double(D) / H);
    // This rejection also guarantees that D is positive for the divisions that follow.
    if (double(D) / H < 0.575) {
        Reject(pTrace);
        return 0.0;
    }
    rules.Set(2, double(D) / W);
    // Refuses tall and narrow shapes, which are more likely a plain vertical stroke than a clef.
    if (double(D) / W >= 2.75 && W <= H / 2) {
        Reject(pTrace);
        return 0.0;
    }
    // 3. Left bars.
    const int through = (top + bottom + 1) / 2;
    // Probes the columns of the left third at the middle row. The longest black run in the first
    // sixth feeds rule 3, and the widest stretch of neighbouring columns longer than three
    // quarters of D feeds rule 4.
    int longest = 0, stretch = 0, bestStretch = 0;
    bool open = false, closedEarly = false;
    for (int k = 0; k <= W / 3; ++k) {
        int s, e;
        int len = 0;
        if (ClefColumnRun(rec, R.left + k, through, s, e))
            len = std::min(e, bottom) - std::max(s, top);
        if (k < (W + 3) / 6)
            longest = std::max(longest, len);
        if (closedEarly)
            continue;
        if (len > (3 * D + 2) / 4) {
            // A thick bar has to begin in the first sixth. One that begins later ends the stretch
            // search, while the part of longest that matters has been collected by then.
            if (!open && k >= (W + 3) / 6) {
                closedEarly = true;
                continue;
            }
            if (!open)
                stretch = 0;
            open = true;
            ++stretch;
        } else if (open) {
            // A stretch is recorded when a shorter column closes it, and it counts one less than
            // its columns. Nine columns give 8, and with D = H = 60 rule 4 becomes 8 / 15, about
            // 0.53.
            bestStretch = std::max(bestStretch, stretch - 1);
            open = false;
        }
    }
    if (H > 1 && D > 0)
        rules.Set(3, double(longest) / D);
    if (std::min(D, H) > 3)
        rules.Set(4, bestStretch / (std::min(D, H) / 4.0));
    // 4. Arms.
    const int centre = R.left + W / 2;
    // The upper half fills rules 5 and 6, the lower half rules 7 and 8. A half without an arm
    // leaves its two rules unmeasured.
    for (int half = 0; half < 2; ++half) {
        const int hs = half == 0 ? top : top + D / 2, he = half == 0 ? top + D / 2 : bottom;
        const int hm = (hs + he) / 2;
        // Finds the rightmost black run, starting two columns beyond the rectangle. A run narrower
        // than about W / 16 is taken for a speck and skipped, in favour of the next black run to
        // its left.
        auto armRun = [&](int y, int& s, int& e) {
            int x = std::min(R.right + 2, rec.PageWidth() - 1);
            if (ClefRowRun(rec, x, y, s, e)) {
                if (e - s < (W + 8) / 16 && s > 0)
                    ClefRowRun(rec, s - 1, y, s, e); // the white before it
                else
                    return true;
            }
            // The next black run to the left.
            return s > 0 && ClefRowRun(rec, s - 1, y, s, e);
        };
        int armRow = -1;
        // Tries rows from the middle of the half outwards, so the arm is picked up as near as
        // possible to where it should bulge furthest. The run must lie right of the centre and may
        // not stretch far beyond the rectangle.
        for (int d = 0; d <= (he - hs) / 2 + 1 && armRow < 0; ++d) {
            for (const int y : {hm - d, hm + d}) {
                if (y < hs || y > he || isRemoved(y) || (d == 0 && y != hm))
                    continue;
                int s, e;
                if (armRun(y, s, e) && s > centre && e < R.right + W / 4 && e - s >= (W + 8) / 16) {
                    armRow = y;
                    break;
                }
            }
        }
        if (armRow < 0 || D <= 1)
            continue;
        // SL and SR count rows where the run's start moves left or right, EL and ER do the same
        // for its end. Both directions start from the arm row, so an arm that bends back to the
        // left above and below scores in SL and EL.
        int SL = 0, SR = 0, EL = 0, ER = 0, breaks = 0, whiteMiddles = 0, lastUp = armRow, lastDown = armRow;
        for (const int dir : {-1, 1}) {
            int s0, e0;
            armRun(armRow, s0, e0);
            int ps = std::max(s0, R.right - W / 3), pe = std::min(e0, R.right + 2);
            for (int y = armRow + dir; dir < 0 ? y >= hs : y <= he; y += dir) {
                if (isRemoved(y))
                    continue;
                int s, e;
                // The previous run's middle is white here, so the arm has shifted sharply or
                // ended. The next black run to the left is accepted unless it starts outside the
                // right third.
                if (!ClefRowRun(rec, (ps + pe) / 2, y, s, e)) {
                    ++whiteMiddles;
                    ++breaks;
                    if (s <= 0 || !ClefRowRun(rec, s - 1, y, s, e) || s < R.right - W / 3)
                        break;
                }
                int gs, ge;
                if (s > 0 && !ClefRowRun(rec, s - 1, y, gs, ge)) {
                    int bs, be;
                    const bool beyond = gs > 0 && ClefRowRun(rec, gs - 1, y, bs, be) && be - bs > 2;
                    // Counts a break when a narrow gap separates the arm from more black to its
                    // left, or when a wide gap reaches into the left quarter.
                    if ((ge - gs < (W + 4) / 8 && beyond) || (ge - gs >= (W + 4) / 8 && gs < R.left + W / 4))
                        ++breaks;
                }
                s = std::max(s, R.right - W / 3);
                e = std::min(e, R.right + 2);
                if (s < ps)
                    ++SL;
                else if (s > ps)
                    ++SR;
                if (e < pe)
                    ++EL;
                else if (e > pe)
                    ++ER;
                ps = s;
                pe = e;
                (dir < 0 ? lastUp : lastDown) = y;
            }
        }
        // When both edges bend left on balance, a sixth of the followed height is added to both:
        // 21 rows add 4.
        if (SL > SR && EL > ER) {
            SL += (lastDown - lastUp + 3) / 6;
            EL += (lastDown - lastUp + 3) / 6;
        }
        // One break is free. With D = 60, SL = 18, SR = 3 and 2 breaks the value is (18 - 1 - 3) /
        // 30, about 0.47.
        rules.Set(5 + 2 * half, (SL - (breaks - 1) - SR) / (D / 2.0));
        rules.Set(6 + 2 * half, (EL - (whiteMiddles - 1) - ER) / (D / 2.0));
    }
    // 5. Rule 9.
    const int ml = R.left + W / 3, mr = R.right - W / 3;
    // The share of black in the middle third of the width, with line rows included.
    if (mr > ml && bottom > top) {
        const std::vector<int> counts = ClefRowCounts(rec, ml, mr, top, bottom);
        double sum = 0;
        for (const int c : counts)
            sum += c;
        rules.Set(9, sum / counts.size() / (mr - ml));
    }
    SetRect16(rect, R.left, top, R.right, bottom);
    return rules.Score(pTrace);
}

// ---------------------------------------------------------------------------
// Bass clef

double BassClefScore(CPageRecognizer& rec, ShortRect& rect, ClefWork& work, int atStart, ClefScoreTrace* pTrace)
{
    using namespace clefscore;
    (void)work;
    const int wd = rect.right - rect.left, ht = rect.bottom - rect.top;
    LinesAtX atLeft{}, atRight{};
    atLeft.w[0] = rect.left;
    atRight.w[0] = rect.right - 1;
    // The bass clef is measured against the staff, so five lines at the left edge are a
    // precondition. At the right edge they are optional, and the left rows stand in when they are
    // missing.
    if (wd <= 0 || ht <= 0 || !GetCurrentStaveLinesAt(rec.m_ppStaveList, atLeft) ||
        SampleLineCount(atLeft.w) != 5) {
        Reject(pTrace);
        return 0.0;
    }
    GetCurrentStaveLinesAt(rec.m_ppStaveList, atRight);
    const int unit = std::max<int>(1, rec.m_nSmallUnit);
    // The four spaces, shrunk by a unit at both lines, rows from the top.
    int spaceTop[4], spaceBottom[4];
    for (int k = 0; k < 4; ++k) {
        // The line rows start at w[2], after the x coordinate in w[0]. Lines at rows 100 and 120
        // with unit 2, rect.top 90 and a height of 100 give the space rows 12..28. Clamping keeps
        // them usable as indices into r.
        const int a = (atLeft.w[2 + k] + (SampleLineCount(atRight.w) == 5 ? atRight.w[2 + k] : atLeft.w[2 + k])) / 2;
        const int b =
            (atLeft.w[3 + k] + (SampleLineCount(atRight.w) == 5 ? atRight.w[3 + k] : atLeft.w[3 + k])) / 2;
        spaceTop[k] = std::clamp(a + unit - rect.top, 0, ht - 1);
        spaceBottom[k] = std::clamp(b - unit - rect.top, 0, ht - 1);
    }
    std::vector<int> r = ClefRowCounts(rec, rect.left, rect.right, rect.top, rect.bottom);
    // Accepts rows that hold some black but are not nearly full, so neither blank rows nor staff
    // lines count as part of the clef's outline.
    auto inner = [&](int i) { return i >= 0 && i < ht && r[std::size_t(i)] > 1 && r[std::size_t(i)] < wd - 2; };
    // 2. Top row.
    int top = ht / 2;
    for (int i = 0; i <= ht / 2; ++i)
        if ((i == 0 || inner(i - 1)) && inner(i) && inner(i + 1)) {
            top = i;
            break;
        }
    {
        // Skips a blank stretch just below the found top, which would otherwise let a detached
        // mark set the upper edge. k can run to ht, and the check that follows resets such a top
        // to 0.
        int k = top + 2;
        while (k < ht && r[std::size_t(k)] < 2)
            ++k;
        if (k > top + 2)
            top = k;
    }
    if (top > (3 * ht + 4) / 8)
        top = 0;
    // 3. Bottom row.
    int bottom = ht - ht / 8 + 1;
    // Walks upwards until three consecutive rows look like clef. If the first try succeeds, the
    // default bottom stands. For ht = 80 that is row 71, and the walk starts at row 58, or at 68
    // with atStart.
    for (int k = ht - (atStart ? ht / 8 : ht / 4) - 2; k > ht / 2; --k) {
        if (inner(k - 1) && inner(k) && inner(k + 1))
            break;
        bottom = k - 1;
    }
    bottom = std::min(bottom, ht - 1);
    // A nearly blank row in the lower half separates the clef from whatever lies beneath it, so
    // the bottom moves to two rows above the gap.
    for (int k = ht / 2; k <= bottom - 2; ++k)
        if (r[std::size_t(k)] <= 1) {
            bottom = k - 2;
            break;
        }
    const int height = bottom - top;
    if (height < ht / 4 || wd < ht / 4 || wd > 2 * ht) {
        Reject(pTrace);
        return 0.0;
    }
    // 5. Staff-line rows flattened.
    const std::vector<int> raw = r;
    for (int i = 0; i < spaceTop[0]; ++i)
        r[std::size_t(i)] = std::min(r[std::size_t(i)], raw[std::size_t(spaceTop[0])]);
    for (int k = 0; k < 3; ++k)
        for (int i = spaceBottom[k] + 1; i < spaceTop[k + 1]; ++i)
            r[std::size_t(i)] = std::min(r[std::size_t(i)], raw[std::size_t(spaceTop[k + 1])]);
    for (int i = spaceBottom[3] + 1; i < ht; ++i)
        r[std::size_t(i)] = std::min(r[std::size_t(i)], raw[std::size_t(spaceBottom[3])]);
    auto mean = [&](int from, int to) {
        from = std::clamp(from, 0, ht);
        to = std::clamp(to, 0, ht);
        if (to <= from)
            return 0.0;
        double s = 0;
        for (int i = from; i < to; ++i)
            s += r[std::size_t(i)];
        return s / (to - from);
    };
    Rules rules(kBassClefRules, kBassRules);
    const int middle = top + height / 2;
    rules.Set(0, double(top) / ht);
    rules.Set(1, double(height) / ht);
    rules.Set(2, double(height) / wd);
    const double upperMean = mean(top, middle), lowerMean = mean(middle, bottom + 1);
    // A blank lower half would divide by zero. The substitute 6.0 is the upper end of this rule's
    // plateau, and the 0.8 used for rule 6 below is that rule's low limit.
    rules.Set(3, lowerMean == 0 ? 6.0 : upperMean / lowerMean);
    const int quarter = (height + 2) / 4 + 1;
    rules.Set(4, mean(top, top + quarter) / wd);
    rules.Set(5, mean(bottom + 1 - quarter, bottom + 1) / wd);
    const double below = mean(middle, middle + quarter);
    rules.Set(6, below == 0 ? 0.8 : mean(middle - quarter, middle) / below);
    const int x1 = rect.right;
    // Rule 7: the tail's slant.
    if (bottom - middle >= 6) {
        // Fresh counts, since the flattened ones no longer show which rows are staff lines. The
        // loop climbs from near the bottom towards the middle.
        const std::vector<int> fresh = ClefRowCounts(rec, rect.left, rect.right, rect.top, rect.bottom);
        int sum = 0, prevL = -1, prevR = -1;
        const int cut = x1 - (wd + 4) / 8;
        for (int i = bottom - 4; i >= middle + 2; --i) {
            if (fresh[std::size_t(i)] >= (5 * wd + 3) / 6)
                continue;
            const int y = rect.top + i;
            int le = -1, re = -1;
            for (int x = rect.left; x < cut;) {
                int s, e;
                const bool black = ClefRowRun(rec, x, y, s, e);
                if (e <= x)
                    break;
                if (black) {
                    if (le < 0)
                        le = std::max<int>(s, rect.left);
                    // The right edge ignores runs that cross the cut and, once an edge is known,
                    // single pixels.
                    if (e <= cut && !(e - s == 1 && re >= 0))
                        re = e - 1;
                }
                x = e;
            }
            if (le < 0 || re < 0)
                continue;
            if (prevL >= 0) {
                // Climbing one row, a tail that runs down to the left has both edges moving right,
                // which earns up to 2 per row.
                sum += le > prevL ? 1 : (le < prevL ? -1 : 0);
                sum += re > prevR ? 1 : (re < prevR ? -1 : 0);
            }
            if (le > rect.left) {
                const int px = std::max((le + re) / 2 - 2, le + 1);
                int s, e;
                const bool black = ClefRowRun(rec, px, y, s, e);
                // Takes 2 away when the row is not one solid stroke from le to re, or when the
                // stroke is at least half the width, as neither fits a thin tail.
                if (((!black || s > le || e - 1 < re) && re < cut - 1 && le < cut - 1) ||
                    (black && s == le && e - 1 >= le + wd / 2))
                    sum -= 2;
            }
            prevL = le;
            prevR = re;
        }
        // The divisor is the number of rows visited, at least 1 because of the guard above. The
        // cap matches the rule's high limit: 24 points over 20 rows count as 1.0, not 1.2.
        rules.Set(7, std::min(1.0, double(sum) / (bottom - middle - 5)));
    }
    // Rule 8: the dots.
    int rightmost = rect.right;
    int curlRight = rect.right;
    {
        const int q = (ht + 2) / 4;
        double dots = 0;
        int found = 0, firstBand = -1;
        bool previousHadDot = false;
        for (int band = 0; band < 4; ++band) {
            // Four equal bands with three rows cut off at both ends, so that blobs on the borders
            // are kept out. For ht = 80 the second band covers rows 23 to 36.
            const int bt = band * q + 3, bb = (band + 1) * q - 3;
            if (bb <= bt || bb < top || bt > bottom) {
                previousHadDot = false;
                continue;
            }
            // Three overlapping windows to the right of the rectangle, tried from the nearest to
            // the widest. The first acceptable blob ends the search for this band.
            const int windows[3][2] = {{rect.right - 2, rect.right + q / 2 - 2},
                                       {rect.right + 1, rect.right + q / 2 + 1},
                                       {rect.right + 1, rect.right + 1 + q}};
            bool hit = false;
            for (const auto& w : windows) {
                ShortRect out{0, 0, 0, 0};
                const ShortRect win{std::int16_t(w[0]), std::int16_t(rect.top + bt), std::int16_t(w[1]),
                                    std::int16_t(rect.top + bb)};
                if (RoundBlobFind(rec, win, nullptr, nullptr, 3, std::max(3, q / 2), 0, out) &&
                    out.right - w[0] <= q + q / 16) {
                    hit = true;
                    rightmost = std::max<int>(rightmost, out.right + 1);
                    break;
                }
            }
            if (hit) {
                ++found;
                dots += 1;
                if (found == 1)
                    firstBand = band;
                // Two dots in neighbouring bands, starting high enough, give 2.0, which is on the
                // rule's plateau. One deduction leaves 1.45 and both leave 0.9, well off it.
                if (found == 2) {
                    if (!previousHadDot)
                        dots -= 0.55;
                    if (firstBand * q + 3 >= top + height / 3)
                        dots -= 0.55;
                }
            }
            previousHadDot = hit;
        }
        double value = std::min(dots, 2.0);
        // Without dots outside, they may lie inside the right quarter of the rectangle. Bands that
        // show a short, dense stretch of rows there are counted instead.
        if (found == 0) {
            const int wl = rect.right - (wd + 2) / 4, wr = rect.right - 2;
            const int ww = wr - wl;
            if (ww > 0) {
                std::vector<int> c = ClefRowCounts(rec, wl, wr, rect.top + top, rect.top + bottom + 1);
                const int X = (spaceBottom[0] - spaceTop[0] + 2 * unit) / 2;
                // Clears almost full rows near the expected line positions, which would otherwise
                // pass for dots.
                for (std::size_t i = 0; i < c.size(); ++i)
                    for (int k = 0; k <= 4; ++k)
                        if (c[i] >= ww - 1 && std::abs(int(i) + top - (X + k * (ht + 2) / 4)) <= X + 1)
                            c[i] = 0;
                double m = 0;
                for (const int v : c)
                    m += v;
                m = c.empty() ? 0 : m / c.size();
                const double level = std::max(ww / 2.0, m);
                bool band[4] = {};
                for (std::size_t i = 0; i < c.size();) {
                    if (c[i] < level) {
                        ++i;
                        continue;
                    }
                    std::size_t j = i;
                    while (j < c.size() && c[j] >= level)
                        ++j;
                    const int len = int(j - i);
                    if (len > 2 && len <= ht / 6)
                        band[std::clamp((int(i) + top) / std::max(1, q), 0, 3)] = true;
                    i = j;
                }
                const int nb = band[0] + band[1] + band[2] + band[3];
                // Two bands are the best case and give 1.0. Three give 0.5 and four give 0, so
                // this weaker evidence stays below what two real dots earn.
                value = 0.5 * (nb < 3 ? nb : 4 - nb);
                if (nb > 0)
                    curlRight = wl;
            }
        }
        rules.Set(8, value);
    }
    // Rule 9: the head's curl.
    {
        // For each row the mean position of the black right of column P is compared with that of
        // the row before. Moving right is good in the top quarter and moving left is good below
        // it, as in a head that swells out and then curls back.
        const int N = curlRight;
        double sum = 0;
        // Offsets are never negative, so -1 marks that there is no previous row yet.
        double prev = -1;
        const int P = (rect.left + N + 1) / 2;
        for (int i = top; i <= bottom; ++i) {
            const int y = rect.top + i;
            const bool upper = i < top + height / 4;
            const int from = upper ? P + 3 : P - 3;
            int sx = from, s, e;
            double weighted = 0, blacks = 0;
            // A row that is white across the whole rectangle costs 1.5 and leaves prev alone, so
            // the next row is compared with the last one that had been measured.
            if (!ClefRowRun(rec, from, y, s, e) && s <= rect.left && e >= rect.right) {
                sum -= 1.5;
                continue;
            }
            while (sx < N) {
                const bool black = ClefRowRun(rec, sx, y, s, e);
                if (e <= sx)
                    break;
                if (black)
                    for (int x = std::max(s, P); x < std::min(e, N); ++x) {
                        weighted += x - P;
                        blacks += 1;
                    }
                sx = e;
            }
            const double offset = blacks > 0 ? weighted / blacks : 0;
            if (prev >= 0) {
                if (offset > prev)
                    sum += upper ? 1 : -1;
                else if (offset < prev)
                    sum += upper ? -1 : 1;
            }
            prev = offset;
        }
        if (height > 0)
            rules.Set(9, sum / height);
    }
    // Rule 10: the hole.
    if (height > 3) {
        // Searches from the top for a row whose first black run is followed by a closed white gap.
        // The gap must be wider than about a sixteenth of the width and lie well clear of both
        // outer edges.
        int holeRow = -1, gs = 0, ge = 0;
        for (int i = top; i <= middle && holeRow < 0; ++i) {
            const int y = rect.top + i;
            int f, l;
            if (!ClefRowExtent(rec, y, rect.left, rect.right, f, l))
                continue;
            int s, e;
            ClefRowRun(rec, f, y, s, e);
            int ws, we;
            if (e >= rect.right || ClefRowRun(rec, e, y, ws, we) || we >= rect.right)
                continue;
            const int c = (ws + we) / 2;
            if (we - ws <= (wd + 8) / 16 || c <= f + wd / 4 || c >= l - wd / 3)
                continue;
            // From the fourth row on, black is required within three rows above the gap's middle,
            // so the row found is close to the hole's upper rim.
            if (i - top >= 4 && !ClefIsBlack(rec, c, y - 1) && !ClefIsBlack(rec, c, y - 2) && !ClefIsBlack(rec, c, y - 3))
                continue;
            if (ClefIsBlack(rec, c, y + 1))
                continue;
            holeRow = i;
            gs = ws;
            ge = we;
        }
        if (holeRow >= 0 && holeRow < top + height / 4) {
            const int c = (gs + ge) / 2;
            const int span = (height + 3) / 5;
            int sum = 0, added = 0, prevGapEnd = ge, prevRunEnd = -1;
            // Follows the hole down its original middle column for about a fifth of the height. A
            // right edge that moves outwards scores, and the outer edge of the stroke beyond it
            // can score a second point in the same row.
            for (int k = 1; k <= span; ++k) {
                const int y = rect.top + holeRow + k;
                int s, e;
                if (ClefRowRun(rec, c, y, s, e))
                    break;
                int bs, be;
                const bool runRight = e < rect.right && ClefRowRun(rec, e, y, bs, be);
                if (e > prevGapEnd) {
                    ++sum;
                    ++added;
                } else if (e < prevGapEnd) {
                    --sum;
                }
                if (runRight && std::min(be, int(rect.right)) > prevRunEnd && prevRunEnd >= 0) {
                    ++sum;
                    ++added;
                }
                prevGapEnd = e;
                if (runRight)
                    prevRunEnd = std::min(be, int(rect.right));
            }
            // Demands some real widening before the rule is set at all. With height = 62 the span
            // is 13 and at least 3 outward steps are needed; a sum of 10 then gives about 0.77.
            if (added >= height / 20)
                rules.Set(10, double(sum) / span);
        }
    }
    // Both new edges are offsets from the old top, which the next statement overwrites. The right
    // edge may grow to take in the dots, so that they belong to the clef.
    const int oldTop = rect.top;
    rect.top = std::int16_t(oldTop + top);
    rect.bottom = std::int16_t(oldTop + bottom + 1);
    rect.right = std::int16_t(std::max<int>(rect.right, rightmost));
    return rules.Score(pTrace);
}

} // namespace bv
