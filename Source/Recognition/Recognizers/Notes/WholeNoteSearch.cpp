/*
 * Finds stemless whole notes by sliding a window one and a half line spacings wide over places on
 * and between the stave lines, testing its black columns for a ring and asking the nets to
 * confirm. Hits come by two routes that end in the same two finders: candidate boxes, merged and
 * clipped to the staves, and ledger segments outside them, turned into levels one stave position
 * apart. Both append to one results list, which is then grouped into chords and emptied into the
 * stem lists. Positions count half spaces down from the top line at 0, so even ones are lines and
 * odd ones spaces.
 */
#include "WholeNoteSearch.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Notes/LedgerSegments.h"
#include "Recognition/Managers/LocMgrBarline.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Passes/StemLists.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap: columns 10 to 20
// and 20 to 30 (right ends exclusive) answer false.
bool WnOverlap(const RectXYWH& a, const RectXYWH& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

RectXYWH WnUnion(const RectXYWH& a, const RectXYWH& b)
{
    const int l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    const int r = std::max(a.left + a.width, b.left + b.width), bt = std::max(a.top + a.height, b.top + b.height);
    return RectXYWH(l, t, r - l, bt - t);
}

// Every stave lookup here goes through this check, so an index outside the list or the fixed table
// gives null, and from that a spacing of 0.
const StaveRecord* WnStave(const CPageRecognizer& rec, int k)
{
    const StaveList* pList = rec.Staves();
    return pList && k >= 0 && k < pList->count && k < kMaxStaves ? &pList->records[k] : nullptr;
}

int WnSpacing(const CPageRecognizer& rec, int k)
{
    const StaveRecord* p = WnStave(rec, k);
    return p ? p->w[kSwSpacing] : 0;
}

// The x goes in through w[0] before the lines are sampled there. Callers must test SampleLineCount
// before they use a line or position y.
LinesAtX WnLinesAt(const CPageRecognizer& rec, int k, int x)
{
    LinesAtX lines{};
    lines.w[0] = x;
    if (const StaveRecord* p = WnStave(rec, k))
        GetStaveLinesAt(lines, *p);
    return lines;
}

// The nearest stave's index, -1 without staves.
int WnNearest(const CPageRecognizer& rec, const RectXYWH& r)
{
    int k = -1;
    if (!rec.NearestStave(r.ToCRect(), &k))
        return -1;
    // The index the page answers is checked against the stave table too, so callers can use a
    // result of 0 or more without another range check.
    return WnStave(rec, k) ? k : -1;
}

// Black count of a 2-column strip of the column counts.
int WnStrip(const std::vector<int>& cols, int x)
{
    return cols[std::size_t(x)] + cols[std::size_t(x + 1)];
}

// Per band [b0, b1) of the window's columns: the sum over the four quarters
// of the largest (bSmallest: smallest) 2-column strip.
int WnBandSum(const CPageRecognizer& rec, const RectXYWH& w, int b0, int b1, bool bSmallest)
{
    // A band of one column holds no 2-column strip and counts as 0.
    if (b1 - b0 < 2)
        return 0;
    int sum = 0;
    for (int q = 0; q < 4; ++q) {
        // Multiplying before dividing lets the quarters meet without gaps: a height of 10 gives
        // rows 0-2, 2-5, 5-7 and 7-10, ends exclusive.
        const int top = w.top + q * w.height / 4, bottom = w.top + (q + 1) * w.height / 4;
        std::vector<int> cols(std::size_t(b1 - b0), 0);
        for (int x = b0; x < b1; ++x)
            cols[std::size_t(x - b0)] = CRleImage::CountBlackInLine(top, bottom, rec.m_runPage.ColumnRuns(x));
        int best = bSmallest ? 1 << 30 : 0;
        // Each quarter picks its own strip, so a curved or slanted side still scores high although
        // no single column is black over the full height. The sum can reach at most 2 x height,
        // the base of the per mille figures in the ring tests.
        for (int x = 0; x + 1 < b1 - b0; ++x)
            best = bSmallest ? std::min(best, WnStrip(cols, x)) : std::max(best, WnStrip(cols, x));
        sum += best;
    }
    return sum;
}

// The classifier window of a ring window: the square of side 2 (3s / 2)
// centred on it; false when it leaves the page.
bool WnClassifierWindow(const CPageRecognizer& rec, const RectXYWH& ring, int s, noveral::Rect& out)
{
    const RectXYWH w = HeadNetWindow(ring, s);
    if (!rec.IsRectInPage(w.left, w.top, w.width, w.height))
        return false;
    out = noveral::Rect{w.left, w.top, w.width, w.height};
    return true;
}

// The place widened to the ring width b about its centre; false when it
// leaves the page.
bool WnWidenPlace(const CPageRecognizer& rec, RectXYWH& p, int b)
{
    if (p.width < b) {
        const int d = b - p.width;
        p.left -= d / 2;
        p.width = b;
    }
    return rec.IsRectInPage(p.left, p.top, p.width, p.height);
}

// True when a barline of the page, a found item or an entry of the staves'
// barline table, makes test (left, top, right, bottom) true.
template <class Test>
bool WnAnyBarline(const CPageRecognizer& rec, Test test)
{
    if (const CLocMgrBarline* pItems = rec.m_pBarlineItems.get()) {
        for (int i = 0; i < pItems->GetCount(); ++i) {
            const CRect& r = pItems->GetItem(i).rect;
            if (test(r.left, r.top, r.right, r.bottom))
                return true;
        }
    }
    if (const BarlineEntry* pTable = rec.m_pBarlines) {
        const StaveList* pList = rec.Staves();
        const int n = pList ? std::min<int>(pList->count, kMaxStaves) : 0;
        for (int k = 0; k < n; ++k) {
            // Entry 0 of a stave's block is its header and holds the end index; the barlines start
            // at entry 1. The clamp turns an end of 0 into an empty loop and keeps a large one
            // inside the block.
            const BarlineEntry* pBlock = pTable + k * kBarlineEntriesPerStave;
            const int end = std::clamp<int>(pBlock[0].v[kBhEnd], 1, kBarlineEntriesPerStave);
            for (int e = 1; e < end; ++e) {
                const std::int16_t* v = pBlock[e].v;
                if (test(v[kBvLeft], v[kBvTop], v[kBvRight], v[kBvBottom]))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

WholeNotePass::WholeNotePass(CPageRecognizer* pRecognizer, void* pDispatcher)
    : m_pRecognizer(pRecognizer), m_pDispatcher(pDispatcher)
{
}

void WholeNotePass::Run(std::vector<WholeNoteHit>& results)
{
    if (!m_pRecognizer)
        return;
    SearchCandidates(results);
    SearchLedgerLines(results);
}

// Removes the hits whose ring CoversSpeltWord answers for, keeping the order of the rest, which
// matters because FeedWholeNotes starts its groups in list order.
void DropWholeNotesInWords(const CPageRecognizer& rec, std::vector<WholeNoteHit>& results)
{
    const TextAreaSet& words = rec.m_textAreas;
    std::erase_if(results, [&words](const WholeNoteHit& hit) { return words.CoversSpeltWord(hit.rect.ToCRect()); });
}

void WholeNotePass::SearchCandidates(std::vector<WholeNoteHit>& results)
{
    std::vector<RectXYWH> kept;
    for (const RectXYWH& c : m_candidates) {
        const long long area = (long long)c.width * c.height;
        // Boxes without area are skipped first, as the overlap is divided by the area below.
        if (area <= 0)
            continue;
        const int overlap = m_pRecognizer->m_pRests ? m_pRecognizer->m_pRests->MaxOverlap(c) : 0;
        // A candidate is dropped when a rest covers 40 percent of it or more. For an area of 1000,
        // an overlap of 399 is kept and one of 400 is dropped.
        if ((long long)overlap * 1000 / area > 399)
            continue;
        kept.push_back(c);
    }
    // Merging comes before clipping, so fragments of one note are joined first and a merged box
    // reaching over two staves is then cut into a piece for each.
    std::vector<RectXYWH> merged, clipped;
    MergeCandidates(kept, merged);
    ClipToStaves(merged, clipped);
    for (const RectXYWH& r : clipped)
        TestWholeNoteAt(*m_pRecognizer, r, results);
}

// Joins each candidate with the boxes gathered so far that lie near it sideways and share rows
// with it, unless a barline stands between. One candidate can link several boxes, which then
// collapse into the first of them.
void WholeNotePass::MergeCandidates(const std::vector<RectXYWH>& candidates, std::vector<RectXYWH>& merged) const
{
    for (const RectXYWH& c : candidates) {
        const int k = WnNearest(*m_pRecognizer, c);
        if (k < 0)
            return; // no stave: the rest is dropped
        const int s = WnSpacing(*m_pRecognizer, k);
        // The widening is sideways only. With s = 20, a candidate over columns 100 to 130 reaches
        // from 80 to 150, so a box starting at 149 joins and one at 150 does not. The reach stays
        // that of the candidate and does not grow with the merged box.
        const RectXYWH wide(c.left - s, c.top, c.width + 2 * s, c.height);
        int first = -1;
        for (int i = 0; i < int(merged.size()); ++i) {
            if (!WnOverlap(wide, merged[std::size_t(i)]) || BarlineBetween(c, merged[std::size_t(i)]))
                continue;
            if (first < 0) {
                merged[std::size_t(i)] = WnUnion(merged[std::size_t(i)], c);
                first = i;
            } else {
                merged[std::size_t(first)] = WnUnion(merged[std::size_t(first)], merged[std::size_t(i)]);
                merged.erase(merged.begin() + i);
                // The erase moves the next box into slot i, so the index steps back to avoid
                // skipping it. The first box lies before i and keeps its place.
                --i;
            }
        }
        if (first < 0)
            merged.push_back(c);
    }
}

void WholeNotePass::ClipToStaves(const std::vector<RectXYWH>& merged, std::vector<RectXYWH>& clipped) const
{
    const StaveList* pList = m_pRecognizer->Staves();
    const int n = pList ? std::min<int>(pList->count, kMaxStaves) : 0;
    for (const RectXYWH& r : merged) {
        for (int k = 0; k < n; ++k) {
            const LinesAtX lines = WnLinesAt(*m_pRecognizer, k, r.left + r.width / 2);
            const int nLines = SampleLineCount(lines.w);
            if (nLines == 0)
                continue;
            // The limits are the first ledger line above and the first below: positions -2 and 10
            // for five lines. Anything farther out is left to the ledger search.
            const int yTop = StavePositionY(lines.w, -2), yBottom = StavePositionY(lines.w, 2 * nLines);
            const int bottom = r.top + r.height;
            if (bottom <= yTop || r.top >= yBottom)
                continue;
            const int t = std::max(r.top, yTop), b = std::min(bottom, yBottom);
            if (b > t)
                clipped.emplace_back(r.left, t, r.width, b - t);
        }
    }
}

// A barline counts when it lies strictly within the columns of the union and shares rows with it;
// one that touches the union's left or right edge does not separate the boxes.
bool WholeNotePass::BarlineBetween(const RectXYWH& a, const RectXYWH& b) const
{
    const RectXYWH u = WnUnion(a, b);
    auto inside = [&](int left, int top, int right, int bottom) {
        return left > u.left && right < u.left + u.width && top < u.top + u.height && bottom > u.top;
    };
    return WnAnyBarline(*m_pRecognizer, inside);
}

void TestWholeNoteAt(CPageRecognizer& rec, const RectXYWH& rect, std::vector<WholeNoteHit>& results)
{
    const int k = WnNearest(rec, rect);
    if (k < 0)
        return;
    const int s = WnSpacing(rec, k);
    // The least width is three quarters of a spacing, rounded: 15 for s = 20.
    if (s <= 0 || rect.width < (3 * s + 2) / 4)
        return;
    // The box grows by about a quarter spacing at each side and an eighth above and below. For s =
    // 20 that is 5 columns and 3 rows, so a box 30 wide becomes 40.
    int x = rect.left - (s + 2) / 4, y = rect.top - (s + 4) / 8;
    int w = rect.width + 2 * ((s + 2) / 4), h = rect.height + 2 * ((s + 4) / 8);
    rec.ClipRectToPage(x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    const LinesAtX lines = WnLinesAt(rec, k, x + w / 2);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return;
    // Runs from the space above the top line to the space below the bottom one, -1 to 9 for five
    // lines. Each position whose y falls in the grown box is tried, so one box can give several
    // notes of a chord.
    for (int p = -1; p <= 2 * n - 1; ++p) {
        const int yp = StavePositionY(lines.w, p);
        if (yp < y || yp >= y + h)
            continue;
        const int y0 = StavePositionY(lines.w, p - 1), y1 = StavePositionY(lines.w, p + 1);
        // The place reaches from the position above to the position below, both rows included,
        // which is one spacing high: with positions 10 rows apart it has 21 rows. Its rows come
        // from the stave, not from the candidate box.
        const RectXYWH place(x, y0, w, y1 - y0 + 1);
        if (!rec.IsRectInPage(place.left, place.top, place.width, place.height))
            continue;
        // The lowest bit also marks the negative odd positions as spaces, since -1 & 1 is 1.
        if (p & 1)
            FindWholeNoteOnSpace(rec, place, k, p, results);
        else
            FindWholeNoteOnLine(rec, place, k, p, results);
    }
}

namespace {

// True when a barline found on the page stands in a ring window's side
// band, over its rows: the thin and the thick stroke of a final or repeat
// barline, the staff lines between them, make a ring as wide as a whole
// note's at a small spacing. Such a window is no note, though it still
// holds off the windows beside it.
bool WnBarlineInSide(const CPageRecognizer& rec, const RectXYWH& w)
{
    const int right = w.left + w.width, bottom = w.top + w.height;
    // The side bands are the outer thirds: for a width of 30, columns 0 to 10 and 20 to 30. A
    // barline that stays in the middle third does not count.
    const int leftBand = w.left + (2 * w.width + 3) / 6, rightBand = w.left + (4 * w.width + 3) / 6;
    auto inSide = [&](int left, int top, int r, int b) {
        if (top >= bottom || b <= w.top)
            return false;
        return (left < leftBand && r > w.left) || (left < right && r > rightBand);
    };
    return WnAnyBarline(rec, inSide);
}

} // namespace

// Asks only that both outer thirds are at least 70 percent black in their best strips. The middle
// is left out, because the line running through the head blackens the hole there.
bool IsRingOnLine(const CPageRecognizer& rec, const RectXYWH& w)
{
    // With fewer than 4 rows a quarter would be empty, and the height is a divisor below.
    if (w.width <= 1 || w.height <= 3)
        return false;
    const int right = w.left + w.width;
    const int left = WnBandSum(rec, w, w.left, w.left + (2 * w.width + 3) / 6, false);
    const int rightSum = WnBandSum(rec, w, w.left + (4 * w.width + 3) / 6, right, false);
    // For a height of 21 the base is 42: a sum of 30 gives 714 and passes, 29 gives 690 and fails.
    return left * 1000 / (2 * w.height) >= 700 && rightSum * 1000 / (2 * w.height) >= 700;
}

// Besides the two dark sides this asks for a hole: the lightest strips of the middle must be less
// than half black. The score is the mean of the sides, so 800 and 900 give 850, and it stays 0 on
// failure.
bool RateRingOnSpace(const CPageRecognizer& rec, const RectXYWH& w, int& nScore)
{
    nScore = 0;
    if (w.width <= 1 || w.height <= 3)
        return false;
    const int right = w.left + w.width;
    const int l = WnBandSum(rec, w, w.left, w.left + (2 * w.width + 3) / 6, false);
    // The middle band runs from one quarter to three quarters of the width, columns 8 to 23 of 30,
    // and so overlaps the outer thirds.
    const int m = WnBandSum(rec, w, w.left + (w.width + 2) / 4, w.left + (3 * w.width + 2) / 4, true);
    const int r = WnBandSum(rec, w, w.left + (4 * w.width + 3) / 6, right, false);
    const int lm = l * 1000 / (2 * w.height), mm = m * 1000 / (2 * w.height), rm = r * 1000 / (2 * w.height);
    if (lm < 700 || mm >= 500 || rm < 700 || l < m || r < m)
        return false;
    nScore = (lm + rm) / 2;
    return true;
}

namespace {

// Column counts of the place and the number of ring windows it holds (at
// most the table's size).
int WnPlaceColumns(const CPageRecognizer& rec, const RectXYWH& p, int b, std::vector<int>& cols)
{
    // A place 40 wide with b = 30 holds 11 windows, one for each left column from 0 to 10. Beyond
    // the table's size the windows farther right are not tried.
    const int n = std::min(p.width - b + 1, kWholeNoteWindows);
    if (n <= 0)
        return 0;
    cols.assign(std::size_t(n + b), 0);
    for (int i = 0; i < n + b - 1; ++i)
        cols[std::size_t(i)] = CRleImage::CountBlackInLine(p.top, p.top + p.height, rec.m_runPage.ColumnRuns(p.left + i));
    return n;
}

} // namespace

// Tries the ring windows from the blackest down; a window that passes the ring test shuts out its
// close neighbours, and the net has the last word on it.
void FindWholeNoteOnLine(CPageRecognizer& rec, const RectXYWH& place, int nStave, int nPosition,
                         std::vector<WholeNoteHit>& results)
{
    const int s = WnSpacing(rec, nStave);
    const int b = (3 * s + 1) / 2;
    RectXYWH p = place;
    if (s <= 0 || !WnWidenPlace(rec, p, b))
        return;
    std::vector<int> cols;
    const int n = WnPlaceColumns(rec, p, b, cols);
    struct Window
    {
        int x;
        int count;
    };
    std::vector<Window> windows;
    windows.reserve(std::size_t(n));
    int sum = 0;
    // The sum is primed with b - 1 columns. Each step then adds the window's last column and
    // afterwards takes off its first, so no window is counted anew.
    for (int i = 0; i < b - 1 && i < int(cols.size()); ++i)
        sum += cols[std::size_t(i)];
    for (int i = 0; i < n; ++i) {
        sum += cols[std::size_t(i + b - 1)];
        windows.push_back({p.left + i, sum});
        sum -= cols[std::size_t(i)];
    }
    // The stable sort leaves windows of equal count in left to right order, so the leftmost of
    // them is tried first.
    std::stable_sort(windows.begin(), windows.end(), [](const Window& a, const Window& c) { return a.count > c.count; });
    std::vector<int> accepted;
    for (const Window& w : windows) {
        // Windows less than b / 2 apart count as the same note: for b = 30, a shift of 14 is
        // blocked and one of 15 is tried.
        const bool blocked = std::any_of(accepted.begin(), accepted.end(),
                                         [&](int x) { return std::abs(w.x - x) < b / 2; });
        if (blocked)
            continue;
        const RectXYWH ring(w.x, p.top, b, p.height);
        if (!IsRingOnLine(rec, ring))
            continue;
        // The window is entered before the barline and net tests, so one refused there still
        // blocks its neighbours and no slightly shifted copy gets a second chance.
        accepted.push_back(w.x);
        if (WnBarlineInSide(rec, ring))
            continue;
        noveral::Rect net;
        if (!WnClassifierWindow(rec, ring, s, net) || !rec.m_pNets)
            continue;
        noveral::SymbolData answer;
        rec.m_pNets->ClassifyWholeNoteOnLine(net, answer);
        // The position is stored as 136 - nPosition, which rises up the page: the top line gives
        // 136 and the first ledger line above it 138.
        if (answer.code == 97 && ring.width > 0 && ring.height > 0)
            results.push_back({ring, 136 - nPosition, nStave});
    }
}

// Goes from left to right and keeps the best scoring window of each neighbourhood, in contrast to
// the blackest-first order used on lines. Black in the middle speaks against a ring here, so it
// serves to settle equal scores.
void FindWholeNoteOnSpace(CPageRecognizer& rec, const RectXYWH& place, int nStave, int nPosition,
                          std::vector<WholeNoteHit>& results)
{
    const int s = WnSpacing(rec, nStave);
    const int b = (3 * s + 1) / 2;
    RectXYWH p = place;
    if (s <= 0 || !WnWidenPlace(rec, p, b))
        return;
    const int n = std::min(p.width - b + 1, kWholeNoteWindows);
    const int m0 = (2 * b + 3) / 6, m1 = (4 * b + 3) / 6;
    // The neighbourhood is the width of the middle third: for b = 30, m0 is 10 and m1 is 20, so
    // windows less than 10 columns apart compete.
    const int close = m1 - m0;
    struct Kept
    {
        int x;
        int score;
        int middle;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < n; ++i) {
        const int x = p.left + i;
        int score = 0;
        if (!RateRingOnSpace(rec, RectXYWH(x, p.top, b, p.height), score))
            continue;
        const int middle = rec.m_runPage.ColumnProfileInRect(RectXYWH(x + m0, p.top, m1 - m0, p.height), nullptr);
        bool beaten = false;
        // A higher score wins, then the smaller middle count; when both are equal the earlier
        // window stays.
        for (const Kept& e : kept)
            if (std::abs(x - e.x) < close && (score < e.score || (score == e.score && middle >= e.middle)))
                beaten = true;
        if (beaten)
            continue;
        // A window that gets here beats all the kept ones near it, so they go, and the kept
        // windows stay at least this distance apart.
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Kept& e) { return std::abs(x - e.x) < close; }),
                   kept.end());
        kept.push_back({x, score, middle});
    }
    // The barline and net tests come after the contest, so when a winner is refused the windows it
    // pushed out are not tried in its place.
    for (const Kept& e : kept) {
        const RectXYWH ring(e.x, p.top, b, p.height);
        if (WnBarlineInSide(rec, ring))
            continue;
        noveral::Rect net;
        if (!WnClassifierWindow(rec, ring, s, net) || !rec.m_pNets)
            continue;
        noveral::SymbolData answer;
        rec.m_pNets->ClassifyWholeNoteOnSpace(net, answer);
        if (answer.code == 97)
            results.push_back({ring, 136 - nPosition, nStave});
    }
}

// Wipes the parts of a stem and its note heads above the top line and below the bottom line, so
// that they do not disturb the ledger segment search. The rows within the stave stay as they are.
void EraseStemOutsideStave(const CLocStem& stem, PageEraser& eraser, const CStaveParams& params)
{
    if (!params.m_pStave)
        return;
    auto erase = [&](CRect r, int grow) {
        // This must come before the inflation, which would turn an empty head rectangle into a
        // real one 4 pixels wide.
        if (r.right <= r.left || r.bottom <= r.top)
            return;
        r.InflateRect(grow, grow);
        LinesAtX lines{};
        lines.w[0] = (r.left + r.right) / 2;
        GetStaveLinesAt(lines, *params.m_pStave);
        const int n = SampleLineCount(lines.w);
        if (n == 0)
            return;
        const int top = StaveLineY(lines.w, 0), bottom = StaveLineY(lines.w, n - 1);
        if (r.top < top)
            eraser.EraseRect(CRect(r.left, r.top, r.right, std::min<int>(r.bottom, top)));
        // Below the bottom line (its rows spared).
        const int below = bottom + std::max(1, params.m_pStave->w[kSwColumnBlack] / std::max(1, n));
        if (r.bottom > below)
            eraser.EraseRect(CRect(r.left, std::max<int>(r.top, below), r.right, r.bottom));
    };
    // The stem is erased as measured; the heads get 2 more pixels on each side to take their rims
    // along.
    erase(stem.m_stemRect, 0);
    for (int i = 0; i < stem.m_nNotes && i < kStemNotes; ++i)
        erase(stem.m_notes[i].headRect, 2);
}

// Looks for ledger segments on a copy of the page with the stems and heads outside the staves
// erased, then puts the page back before it tests any ring, so the ring tests and the nets see the
// full image.
void WholeNotePass::SearchLedgerLines(std::vector<WholeNoteHit>& results)
{
    CPageRecognizer& rec = *m_pRecognizer;
    const StaveList* pList = rec.Staves();
    const int nStaves = pList ? std::min<int>(pList->count, kMaxStaves) : 0;
    if (nStaves == 0)
        return;
    PageEraser* pEraser = rec.m_pEraser && rec.m_pEraser->IsBound() ? rec.m_pEraser.get() : nullptr;
    BITMAPINFOHEADER* pWorking = nullptr;
    if (pEraser) {
        BITMAPINFOHEADER* pCopy = pEraser->Snapshot();
        // The copy takes the place of the page image, which is held in pWorking until it is
        // swapped back. When no swap takes place the copy is freed and the search runs on the page
        // as it stands.
        pWorking = pCopy ? pEraser->SwapImage(pCopy) : nullptr;
        if (!pWorking)
            PageEraser::FreeCopy(pCopy);
    }
    std::vector<std::pair<int, LedgerGroups>> groups;
    try {
        if (pWorking) {
            for (int k = 0; k < nStaves; ++k) {
                CLocStave* pStave = rec.StavePtr(k);
                for (int j = 0; pStave && j < pStave->StemCount(); ++j)
                    EraseStemOutsideStave(pStave->GetStem(j), *pEraser, pStave->Params());
            }
            // The runs are derived from the image, so they are rebuilt after the erasing and again
            // after each swap back.
            pEraser->RebuildRuns();
        }
        for (int k = 0; k < nStaves; ++k) {
            CLocStave* pStave = rec.StavePtr(k);
            if (!pStave)
                continue;
            const StaveRecord& r = pList->records[k];
            for (const bool above : {true, false}) {
                LedgerGroups g;
                FindLedgerSegments(rec, r.w[kSwLeft], r.w[kSwRight], above, pStave->Params(), g);
                groups.emplace_back(k, std::move(g));
            }
        }
    } catch (...) {
        // On an exception the page image must go back before the rethrow; otherwise the recognizer
        // would be left with the erased copy.
        if (pWorking) {
            PageEraser::FreeCopy(pEraser->SwapImage(pWorking));
            pEraser->RebuildRuns();
        }
        throw;
    }
    if (pWorking) {
        PageEraser::FreeCopy(pEraser->SwapImage(pWorking));
        pEraser->RebuildRuns();
    }
    for (const auto& [k, list] : groups)
        for (const auto& group : list)
            SearchLedgerGroup(group, k, results);
}

// Turns the segments of one group into a list of levels half a spacing apart, lines and spaces in
// turn, going away from the stave. The group must be ordered outwards, as its first segment
// decides the side and the distance to the stave.
void BuildLedgerLevels(const CPageRecognizer& rec, const std::vector<RectXYWH>& group, int nStave,
                       std::vector<RectXYWH>& levels)
{
    if (group.empty())
        return;
    auto centre = [](const RectXYWH& r) { return r.top + r.height / 2; };
    const LinesAtX lines = WnLinesAt(rec, nStave, group[0].left + group[0].width / 2);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return;
    const bool above = centre(group[0]) < StaveLineY(lines.w, 0);
    const int edge = above ? StaveLineY(lines.w, 0) : StaveLineY(lines.w, n - 1);
    for (std::size_t i = 0; i + 1 < group.size(); ++i) {
        levels.push_back(group[i]);
        const RectXYWH u = WnUnion(group[i], group[i + 1]);
        // The space between two segments becomes a level one row high, midway between their
        // centres and as wide as both together.
        levels.emplace_back(u.left, (centre(group[i]) + centre(group[i + 1])) / 2, u.width, 1);
    }
    const RectXYWH& last = group.back();
    levels.push_back(last);
    // One more space is added beyond the last segment, at half the distance from the stave to the
    // first. With the top line at 100 and segments at 80 and 60, d is 10 and the levels are 80,
    // 70, 60 and 50.
    const int d = std::abs(centre(group[0]) - edge) / 2;
    levels.emplace_back(last.left, above ? centre(last) - d : centre(last) + d, last.width, 1);
}

void WholeNotePass::SearchLedgerGroup(const std::vector<RectXYWH>& group, int nStave,
                                      std::vector<WholeNoteHit>& results)
{
    std::vector<RectXYWH> levels;
    BuildLedgerLevels(*m_pRecognizer, group, nStave, levels);
    if (levels.empty())
        return;
    // An empty group gives no levels, so group[0] exists here. Sampling at the same x as
    // BuildLedgerLevels makes both agree on the side.
    const LinesAtX lines = WnLinesAt(*m_pRecognizer, nStave, group[0].left + group[0].width / 2);
    const int n = SampleLineCount(lines.w);
    const bool above = group[0].top + group[0].height / 2 < StaveLineY(lines.w, 0);
    // The first level is the nearest ledger line, -2 above or 10 below five lines, and each level
    // moves one position outwards. The space next to the stave is tried in TestWholeNoteAt.
    int position = above ? -2 : 2 * n;
    for (const RectXYWH& level : levels) {
        std::vector<RectXYWH> stretches{level};
        SearchLedgerLevel(stretches, nStave, position, results);
        position += above ? -1 : 1;
    }
}

// Cuts the heads already tied to stems out of the stretch and tests what remains. The list serves
// as a queue: pieces are appended and checked against all the heads again, while a stretch that
// was cut is not tested itself.
void WholeNotePass::SearchLedgerLevel(std::vector<RectXYWH>& stretches, int nStave, int nPosition,
                                      std::vector<WholeNoteHit>& results)
{
    CPageRecognizer& rec = *m_pRecognizer;
    CLocStave* pStave = rec.StavePtr(nStave);
    const int s = WnSpacing(rec, nStave);
    const int minWidth = (3 * s + 2) / 4;
    for (std::size_t i = 0; i < stretches.size() && stretches.size() < 4096; ++i) {
        // Taken as a copy, because appending pieces can move the vector's storage.
        const RectXYWH st = stretches[i];
        bool split = false;
        for (int j = 0; pStave && j < pStave->StemCount() && !split; ++j) {
            const CLocStem& stem = pStave->GetStem(j);
            for (int k = 0; k < stem.m_nNotes && k < kStemNotes; ++k) {
                const RectXYWH head(stem.m_notes[k].headRect);
                if (head.width <= 0 || head.height <= 0 || !WnOverlap(st, head))
                    continue;
                // Pieces too narrow for a note are dropped. With s = 20 the least width is 15, so
                // a stretch from 100 to 200 with a head from 130 to 155 leaves 100 to 130 and 155
                // to 200.
                if (head.left - st.left >= minWidth)
                    stretches.emplace_back(st.left, st.top, head.left - st.left, st.height);
                const int r = st.left + st.width, hr = head.left + head.width;
                if (r - hr >= minWidth)
                    stretches.emplace_back(hr, st.top, r - hr, st.height);
                split = true;
                break;
            }
        }
        if (!split)
            TestWholeNoteAtLevel(rec, st, nStave, nPosition, results);
    }
}

void TestWholeNoteAtLevel(CPageRecognizer& rec, const RectXYWH& stretch, int nStave, int nPosition,
                          std::vector<WholeNoteHit>& results)
{
    const int s = WnSpacing(rec, nStave);
    if (s <= 0 || stretch.width < (3 * s + 2) / 4)
        return;
    const LinesAtX lines = WnLinesAt(rec, nStave, stretch.left + stretch.width / 2);
    if (SampleLineCount(lines.w) == 0)
        return;
    // The height is one spacing plus one row, taken from the stave's own lines and centred on the
    // level: 21 rows around 80 are rows 70 to 90.
    const int h = StavePositionY(lines.w, 2) - StavePositionY(lines.w, 0) + 1;
    const int cy = stretch.top + stretch.height / 2;
    const RectXYWH place(stretch.left, cy - h / 2, stretch.width, h);
    if (!rec.IsRectInPage(place.left, place.top, place.width, place.height))
        return;
    if (nPosition & 1)
        FindWholeNoteOnSpace(rec, place, nStave, nPosition, results);
    else
        FindWholeNoteOnLine(rec, place, nStave, nPosition, results);
}

// Gathers hits of one stave that stand above each other into chords and hands each over as one
// group. The results list is empty afterwards.
void FeedWholeNotes(std::vector<WholeNoteHit>& results, StemLists& lists)
{
    while (!results.empty()) {
        // A copy is needed, as the erase below removes the hit from the vector while its values
        // are still compared.
        const WholeNoteHit first = results.front();
        const int d = first.rect.width;
        StemNoteGroup group;
        group.Add(first.rect.ToCRect(), first.position);
        std::vector<int> positions{first.position};
        results.erase(results.begin());
        for (std::size_t i = 0; i < results.size();) {
            const WholeNoteHit& r = results[i];
            // The distance is measured from the first hit, not the latest, so a group cannot drift
            // sideways: with left 100 and width 30, lefts from 70 to 130 join. A position already
            // taken, or a full group, leaves the hit for a later group.
            const bool join = r.stave == first.stave && std::abs(r.rect.left - first.rect.left) <= d &&
                              std::find(positions.begin(), positions.end(), r.position) == positions.end() &&
                              group.count < StemNoteGroup::kMaxNotes;
            if (!join) {
                ++i;
                continue;
            }
            group.Add(r.rect.ToCRect(), r.position);
            positions.push_back(r.position);
            // The next hit moves into slot i, so the index stays put after a join.
            results.erase(results.begin() + std::ptrdiff_t(i));
        }
        lists.AddWholeNotes(first.stave, group);
    }
}

} // namespace bv
