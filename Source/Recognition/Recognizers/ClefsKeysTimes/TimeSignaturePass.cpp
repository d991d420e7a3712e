/*
 * Finds the time signatures of a page, both stacked numbers and semicircle symbols, and keeps them
 * in the recogniser's time signature manager. Each stave is scanned from left to right with cheap
 * ink probes of its spaces; a hit is widened to a rectangle, tested against gaps or stems, and
 * passed to a neural net. Readings with equal values that overlap horizontally within a system are
 * joined into one item with several parts. The items then go to the manager, where conflicting
 * ones are resolved. The clef and key signature managers must be filled before this pass, because
 * semicircles overlapping their items are dropped.
 */
#include "Recognition/Recognizers/ClefsKeysTimes/TimeSignaturePass.h"

#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

constexpr int kMaxSymbolCandidates = 1000;

// The column goes in through w[0], and GetStaveLinesAt fills in the rest. The code below reads the
// line rows from w[2] on, top line first, so the bottom one of n lines is w[2 + n - 1]. Without a
// record the array stays zero apart from x, hence the line count tests before those entries are
// used.
LinesAtX LinesOf(const CLocStave& stave, int x)
{
    LinesAtX lines{};
    lines.w[0] = x;
    if (const StaveRecord* pRecord = stave.Record())
        GetStaveLinesAt(lines, *pRecord);
    return lines;
}

// Position p counts half spaces downwards from the top line: 0 is the top line, 8 the fifth, odd
// values are spaces, and negative values lie above the stave.
int Y(const LinesAtX& lines, int p) { return StavePositionY(lines.w, p); }

int LineCountOf(const CLocStave& stave)
{
    const StaveRecord* pRecord = stave.Record();
    return pRecord && pRecord->SampleCount() > 0 ? SampleLineCount(pRecord->FirstSample()) : 0;
}

int SpacingOf(const CLocStave& stave)
{
    const StaveRecord* pRecord = stave.Record();
    return pRecord ? pRecord->w[kSwSpacing] : 0;
}

int LeftEnd(const CLocStave& stave) { return stave.Record() ? stave.Record()->w[kSwLeft] : 0; }
int RightEnd(const CLocStave& stave) { return stave.Record() ? stave.Record()->w[kSwRight] : 0; }

// Black pixels of columns [x, x + nColumns) and rows [y0, y1).
int BlackIn(const CPageRecognizer& rec, int x, int nColumns, int y0, int y1)
{
    // Rows are clamped to the page and columns outside it are skipped, so anything off the page
    // counts as white.
    y0 = std::max(0, y0);
    y1 = std::min(y1, rec.PageHeight());
    if (y1 <= y0)
        return 0;
    int n = 0;
    for (int c = x; c < x + nColumns; ++c) {
        if (c < 0 || c >= rec.PageWidth())
            continue;
        if (const std::int16_t* p = rec.m_runPage.ColumnRuns(c))
            n += CRleImage::CountBlackInLine(y0, y1, p);
    }
    return n;
}

// Black share (per mille) of the strip above the threshold; never for a
// strip without ink.
bool StripInked(const CPageRecognizer& rec, int x, int nColumns, int y0, int y1, int nThreshold)
{
    // The area is that of the strip as asked for, not as clipped to the page. Two columns of 21
    // rows give 42 pixels: 9 black ones make 214 per mille and pass a threshold of 200, while 8
    // make 190 and fail.
    const int nArea = nColumns * (y1 - y0);
    if (nArea <= 0)
        return false;
    const int nBlack = BlackIn(rec, x, nColumns, y0, y1);
    if (nBlack == 0)
        return false;
    return nBlack * 1000 / nArea > nThreshold;
}

// Right and bottom are exclusive, so rectangles that merely touch do not overlap.
bool Overlaps(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool OverlapsHorizontally(const CRect& a, const CRect& b) { return a.left < b.right && b.left < a.right; }

CRect Union(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

int SystemOf(const CPageRecognizer& rec, const CRecogPageResult& result, int nStave)
{
    const CLocStave* pStave = rec.StavePtr(nStave);
    return pStave ? pStave->SystemIndex(result) : -1;
}

// Staves beyond every system share one only with themselves.
bool SameSystem(const CPageRecognizer& rec, const CRecogPageResult& result, int a, int b)
{
    if (a == b)
        return true;
    const int sa = SystemOf(rec, result, a);
    return sa >= 0 && sa == SystemOf(rec, result, b);
}

// A stem of the stave crossing the candidate and reaching out of the stave
// cancels it.
bool StemCancelsSymbol(const CLocStave& stave, const CRect& c, int sp)
{
    // A fifth of a space, rounded: with sp = 20 this is 45 / 10 = 4 pixels of tolerance beyond the
    // outer lines.
    const int nReach = (2 * sp + 5) / 10;
    for (int j = 0; j < stave.m_nStems; ++j) {
        const CRect& s = stave.m_stems[j].m_stemRect;
        // Stems up to half a space left of the candidate still count, but on the right a stem has
        // to start inside it.
        if (s.right <= c.left - sp / 2)
            continue;
        if (!(s.top < c.bottom && c.top < s.bottom) || s.left >= c.right)
            continue;
        const LinesAtX lines = LinesOf(stave, (s.left + s.right - 1) / 2);
        const int n = SampleLineCount(lines.w);
        if (n == 0)
            continue;
        if (s.top < lines.w[2] - nReach || s.bottom - 1 > lines.w[2 + n - 1] + nReach)
            return true;
    }
    return false;
}

} // namespace

// The comparisons are strict, so a boundary value belongs to the next step: 139 gives 250 and 140
// gives 350. The result is in per mille, as StripInked expects.
int SpaceInkThreshold(int nLineWeight)
{
    if (nLineWeight < 110)
        return 200;
    if (nLineWeight < 140)
        return 250;
    if (nLineWeight < 230)
        return 350;
    return 450;
}

namespace {

// SpaceInkProbe with the stave's lines at x.
bool SpaceInkProbeAt(const CPageRecognizer& rec, const CLocStave& stave, const LinesAtX& lines, int x, int p,
                     bool bWide)
{
    if (SampleLineCount(lines.w) < 2)
        return false;
    // The strip includes the rows of both lines bounding the space, so the ink of the staff lines
    // counts towards the share.
    const int y0 = Y(lines, p - 1);
    const int y1 = Y(lines, p + 1) + 1;
    return StripInked(rec, x, bWide ? 3 : 2, y0, y1, bWide ? 500 : SpaceInkThreshold(stave.Params().Density()));
}

} // namespace

bool SpaceInkProbe(const CPageRecognizer& rec, const CLocStave& stave, int x, int p, bool bWide)
{
    return SpaceInkProbeAt(rec, stave, LinesOf(stave, x), x, p, bWide);
}

// C++ initialises members in the order of their declaration, so m_nColumns has to be declared
// before the two vectors sized from it. Answers are never refreshed, so the page and the stave's
// lines must not change while a memo is in use.
SpaceProbeMemo::SpaceProbeMemo(const CPageRecognizer& rec, const CLocStave& stave, int nLeft, int nRight)
    : m_rec(rec), m_stave(stave), m_nLeft(nLeft), m_nColumns(std::max(0, nRight - nLeft)),
      m_lines(std::size_t(m_nColumns)), m_answers(std::size_t(m_nColumns) * kSlots, 0)
{
}

bool SpaceProbeMemo::Inked(int x, int p, bool bWide)
{
    // A column left of m_nLeft gives a negative difference, which becomes a huge unsigned index,
    // so one comparison catches both ends of the range. Such columns and positions are still
    // answered, just without being remembered.
    const std::size_t i = std::size_t(std::int64_t(x) - m_nLeft);
    if (i >= std::size_t(m_nColumns) || p < 0 || p >= kPositions)
        return SpaceInkProbe(m_rec, m_stave, x, p, bWide);
    // Each column owns kSlots entries: the narrow answers by position, then the wide ones shifted
    // by kPositions, then the flag in the last slot.
    std::uint8_t& answer = m_answers[i * kSlots + (bWide ? kPositions : 0) + std::size_t(p)];
    if (answer == kUnknown) {
        // The last slot: whether the column's lines are known.
        std::uint8_t& known = m_answers[i * kSlots + kSlots - 1];
        if (!known) {
            m_lines[i] = LinesOf(m_stave, x);
            known = 1;
        }
        // A negative result is stored as kClear, distinct from kUnknown, so that blank places are
        // not measured again either.
        answer = SpaceInkProbeAt(m_rec, m_stave, m_lines[i], x, p, bWide) ? kInked : kClear;
    }
    return answer == kInked;
}

// Ink in a single space is enough, tested on columns x and x + 1. With fewer than two lines the
// loop does not run and the answer is false, which also ends the widening loops of
// FindTimeSignatureDigits.
bool ColumnHasInkInSpaces(const CPageRecognizer& rec, const CLocStave& stave, int x)
{
    const LinesAtX lines = LinesOf(stave, x);
    const int n = SampleLineCount(lines.w);
    const int nThreshold = SpaceInkThreshold(stave.Params().Density());
    for (int k = 0; k + 1 < n; ++k) {
        if (StripInked(rec, x, 2, lines.w[2 + k], lines.w[2 + k + 1] + 1, nThreshold))
            return true;
    }
    return false;
}

// Moves the top and bottom of r outwards to the ink connected with the numbers, leaving left and
// right alone. Without a component finder r stays as it is.
void ExtendTimeSignatureRect(CPageRecognizer& rec, int sp, CRect& r)
{
    CComponentFinder* pFinder = rec.m_pComponentFinder;
    if (!pFinder)
        return;
    // The finder is shared through rec, so both limits are set before growing; they are not
    // restored afterwards.
    pFinder->m_nMaxWidth = 0;
    pFinder->m_nMaxHeight = 0;
    const noveral::Image& image = pFinder->Image();
    const int w = r.right - r.left;
    // Some fonts draw numbers reaching up to two spaces past the stave.
    const int nReach = 2 * sp;
    {
        // The region runs from two spaces above r to three rows inside it: with sp = 20 and r.top
        // = 100 it covers rows 60 to 102. Seeding from the lowest ink picks what lies nearest the
        // stave rather than a separate mark higher up.
        int x = r.left, y = r.top - nReach, rw = w, rh = nReach + 3;
        rec.ClipRectToPage(x, y, rw, rh);
        const noveral::Rect region{x, y, rw, rh};
        if (rw > 0 && rh > 0) {
            const ImagePoint seed = FindLowestInk(image, region);
            if (seed.x >= 0) {
                const noveral::Rect c = pFinder->Grow(seed, region);
                if (c.width > 0 && c.y < r.top)
                    r.top = c.y;
            }
        }
    }
    {
        // Mirror image of the upper search: it starts four rows inside r and seeds from the
        // topmost ink. As above, the edge is moved only if that enlarges r.
        int x = r.left, y = r.bottom - 4, rw = w, rh = nReach + 3;
        rec.ClipRectToPage(x, y, rw, rh);
        const noveral::Rect region{x, y, rw, rh};
        if (rw > 0 && rh > 0) {
            const ImagePoint seed = FindTopmostInk(image, region);
            if (seed.x >= 0) {
                const noveral::Rect c = pFinder->Grow(seed, region);
                if (c.width > 0 && c.y + c.height > r.bottom)
                    r.bottom = c.y + c.height;
            }
        }
    }
}

// Widens column m to both sides while the spaces hold ink, then checks width, gaps and stems. An
// empty rectangle means that no numbers stand here.
CRect FindTimeSignatureDigits(CPageRecognizer& rec, const CLocStave& stave, int m)
{
    const CRect empty(0, 0, 0, 0);
    const int sp = SpacingOf(stave);
    const int nLeft = LeftEnd(stave) + 10;
    const int nRightEnd = RightEnd(stave);
    int c = m;
    while (ColumnHasInkInSpaces(rec, stave, c - 1)) {
        --c;
        if (c <= nLeft) {
            c = nLeft;
            break;
        }
    }
    int a = m + 1;
    while (ColumnHasInkInSpaces(rec, stave, a)) {
        ++a;
        if (a > nRightEnd) {
            a = nRightEnd - 10;
            break;
        }
    }
    const int w = a - c + 1;
    // Numbers must be between one and three spaces wide, so with sp = 20 widths from 20 to 60
    // pass.
    if (w < sp || w > 3 * sp)
        return empty;
    const LinesAtX lines = LinesOf(stave, m);
    CRect r(c, Y(lines, 0), c + w, Y(lines, 8) + 1);
    ExtendTimeSignatureRect(rec, sp, r);

    // Four fifths of a space, rounded: sp = 20 gives 82 / 5 = 16 clear probes in a row for a gap.
    const int nGap = (4 * sp + 2) / 5;
    const int nCentre = (r.left + r.right - 1) / 2;
    for (int p : {1, 3, 5, 7}) {
        int nRun = 0;
        int nRunStart = 0;
        for (int x = r.left; x <= r.right - 1 - 2; ++x) {
            if (SpaceInkProbe(rec, stave, x, p, false)) {
                nRun = 0;
                continue;
            }
            if (nRun == 0)
                nRunStart = x;
            ++nRun;
            if (nRun >= nGap) {
                // In the two upper spaces a gap of this length rejects the place wherever it lies.
                if (p < 5)
                    return empty;
                // Lower spaces: only a gap through the centre column counts;
                // the run is known to reach x, so look how far it goes on.
                int nEnd = x;
                while (nEnd + 1 <= r.right - 1 - 2 && !SpaceInkProbe(rec, stave, nEnd + 1, p, false))
                    ++nEnd;
                if (nRunStart <= nCentre && nCentre <= nEnd)
                    return empty;
                // The gap lies to one side of the centre, so the scan resumes behind it with a
                // fresh run.
                x = nEnd;
                nRun = 0;
            }
        }
    }

    for (int j = 0; j < stave.m_nStems; ++j) {
        const CRect& s = stave.m_stems[j].m_stemRect;
        if (!Overlaps(s, r))
            continue;
        const LinesAtX sl = LinesOf(stave, (s.left + s.right - 1) / 2);
        const int n = SampleLineCount(sl.w);
        if (n == 0)
            continue;
        // The stem has to touch the rows between the outer lines, measured at its own middle
        // column because line rows depend on x.
        if (!(s.top <= sl.w[2 + n - 1] && sl.w[2] < s.bottom))
            continue;
        // A stroke that stays inside the numbers' own ink is one of theirs; a
        // note's stem reaches past it.
        if (r.top <= s.top && s.bottom <= r.bottom)
            continue;
        // These rows lie one space above the top line and one below the fifth. A stem that leaves
        // the numbers' ink and crosses either one rejects the place.
        const int yAbove = Y(sl, -2);
        const int yBelow = Y(sl, 10);
        if ((s.top <= yAbove && yAbove < s.bottom) || (s.top <= yBelow && yBelow < s.bottom))
            return empty;
    }
    return r;
}

// Finds the right edge of a semicircle whose left side is at m. Ink in the second space is sampled
// every two columns from one to two spaces right of m, and the steepest fall marks the edge.
CRect FindSemicircleExtent(const CPageRecognizer& rec, const CLocStave& stave, int m)
{
    const CRect empty(0, 0, 0, 0);
    const int sp = SpacingOf(stave);
    const int e = std::min(RightEnd(stave) - 3, m + 2 * sp + 1);
    if (!(m + sp < e))
        return empty;
    int s[64];
    int n = 0;
    // There is about one sample per two pixels of spacing, so the array is full at a spacing of
    // 128; beyond that the scan simply stops early.
    for (int i = m + sp; i < e - 1 && n < 64; i += 2) {
        const LinesAtX lines = LinesOf(stave, i);
        s[n++] = BlackIn(rec, i, 2, Y(lines, 2), Y(lines, 4) + 1);
    }
    const int nFalls = n - 1;
    if (nFalls < 1)
        return empty;
    auto f = [&](int k) { return s[k] - s[k + 1]; };
    // The search first starts about 4/3 of a space from m, if the range allows. With sp = 20, W is
    // 163 / 6 = 27, k0 is 4, and nBound is 2 * (45 / 10) = 8 black pixels.
    const int W = m + (8 * sp + 3) / 6 < e - 2 ? (8 * sp + 3) / 6 : sp;
    const int k0 = (W - sp + 1) / 2;
    const int nBound = 2 * ((2 * sp + 5) / 10);
    // The strict comparison keeps the leftmost of equal falls; -1 means that from lies beyond the
    // last one.
    auto firstMax = [&](int from) {
        int best = -1;
        for (int k = std::max(0, from); k < nFalls; ++k) {
            if (best < 0 || f(k) > f(best))
                best = k;
        }
        return best;
    };
    auto accepted = [&](int k) {
        if (k < 0)
            return false;
        // An edge may be spread over two steps, so the fall from the preceding sample is accepted
        // as well.
        return f(k) >= nBound || (k > 0 && s[k - 1] - s[k + 1] >= nBound);
    };
    int k = firstMax(k0);
    // When the preferred range shows no clear edge, the whole range is tried before giving up.
    if (!accepted(k)) {
        k = firstMax(0);
        if (!accepted(k))
            return empty;
    }
    // This is the first column of sample k + 1, just after the fall. With m = 100, sp = 20 and k =
    // 5 it is 132, and the rectangle's exclusive right becomes 133.
    const int nRight = m + sp + 2 * k + 2;
    const LinesAtX lines = LinesOf(stave, (m + nRight) / 2);
    return CRect(m, Y(lines, 2), nRight + 1, Y(lines, 6) + 1);
}

// Reduces each chain of overlapping candidates to one member. Only neighbours in the list are
// joined, so it relies on the left-to-right order in which the scan adds them.
void GroupSemicircleCandidates(std::vector<CRect>& candidates)
{
    std::vector<CRect> kept;
    std::size_t i = 0;
    while (i < candidates.size()) {
        std::size_t j = i + 1;
        CRect u = candidates[i];
        while (j < candidates.size() && Overlaps(candidates[j], u)) {
            u = Union(u, candidates[j]);
            ++j;
        }
        // The member with the most later members ending within 2 pixels of it.
        std::size_t best = i;
        int nBest = -1;
        for (std::size_t a = i; a < j; ++a) {
            int n = 0;
            for (std::size_t b = a + 1; b < j; ++b) {
                if (std::abs(candidates[b].right - candidates[a].right) <= 2)
                    ++n;
            }
            // Ties go to the earliest member. Right edges 50, 58, 59 and 60 score 0, 2, 1 and 0,
            // so the candidate ending at 58 is kept.
            if (n > nBest) {
                nBest = n;
                best = a;
            }
        }
        kept.push_back(candidates[best]);
        i = j;
    }
    candidates.swap(kept);
}

// An equal reading on another stave of the system becomes a further part of the existing item. The
// item keeps the key of its first stave, while its rectangle grows to span all parts.
void AddRecognizedTimeSignature(const CPageRecognizer& rec, const CRecogPageResult& result, int nNumerator,
                                int nDenominator, const CRect& rect, int nStave, TimeSignItems& items)
{
    for (auto& item : items) {
        if (!SameSystem(rec, result, item.key, nStave) || !OverlapsHorizontally(item.rect, rect))
            continue;
        if (item.numerator != nNumerator || item.denominator != nDenominator)
            continue;
        item.parts.push_back({rect, 1});
        item.rect = Union(item.rect, rect);
        return;
    }
    CLocMgrTimeSign::TTimeSignData item;
    item.key = nStave;
    item.rect = rect;
    item.numerator = nNumerator;
    item.denominator = nDenominator;
    item.parts.push_back({rect, 1});
    items.push_back(std::move(item));
}

int ClassifySemicircleSymbol(CPageRecognizer& rec, const StaveRecord& stave, const CRect& c)
{
    const int nLines = stave.SampleCount() > 0 ? SampleLineCount(stave.FirstSample()) : 0;
    if (!rec.m_pNets || nLines < 2)
        return 0;
    LinesAtX lines{};
    lines.w[0] = (c.left + c.right - 1) / 2;
    GetStaveLinesAt(lines, stave);
    const int nTop = lines.w[2];
    const int H = lines.w[2 + nLines - 1] - nTop;
    const int w = c.right - c.left;
    int x, y, side;
    // The net gets a square as high as the stave, with the candidate centred in its width: H = 80,
    // w = 40 and left = 100 give x = 80. A candidate wider than the stave is high is centred
    // vertically instead. Clipping at the page edge can make the box oblong.
    if (H > w) {
        side = H;
        x = c.left - (H - w) / 2;
        y = nTop;
    } else {
        side = w;
        x = c.left;
        y = nTop - (w - H) / 2;
    }
    int bw = side, bh = side;
    rec.ClipRectToPage(x, y, bw, bh);
    if (bw <= 0 || bh <= 0)
        return 0;
    noveral::SymbolData out;
    rec.m_pNets->ClassifySemicircleTimeSign(noveral::Rect{x, y, bw, bh}, out);
    return out.code;
}

void RecognizeStaveTimeSignature(CPageRecognizer& rec, const CRecogPageResult& result, int nStave,
                                 TimeSignItems& items)
{
    CLocStave* pStave = rec.StavePtr(nStave);
    if (!pStave || !pStave->Record())
        return;
    const CLocStave& stave = *pStave;
    const int nLines = LineCountOf(stave);
    const int sp = SpacingOf(stave);
    if (nLines < 2 || sp <= 0)
        return;
    const int nRightEnd = RightEnd(stave);
    std::vector<CRect> symbols;
    int nLastSymbolRight = -1;
    bool bHaveLast = false;
    CRect lastUpper, lastLower;

    // The memo spans the columns the loop can probe, m - 2 to m + 2, so the five-column windows,
    // which overlap at a step of three, reuse answers.
    SpaceProbeMemo probes(rec, stave, LeftEnd(stave) + 10 - 2, nRightEnd + 2);
    for (int m = LeftEnd(stave) + 10; m < nRightEnd; m += 3) {
        bool bNumbers = true;
        // Numbers need ink in every space, though not in the same column of the window.
        for (int k = 0; k + 1 < nLines && bNumbers; ++k) {
            bool bInk = false;
            for (int x = m - 2; x < m + 3 && !bInk; ++x)
                bInk = probes.Inked(x, 2 * k + 1, false);
            bNumbers = bInk;
        }

        if (nLines == 5) {
            auto anyWide = [&](int p) {
                for (int x = m - 2; x < m + 3; ++x) {
                    if (probes.Inked(x, p, true))
                        return true;
                }
                return false;
            };
            // The left arc of a semicircle fills the two middle spaces and leaves the outer two
            // clear.
            if (anyWide(3) && anyWide(5) && !anyWide(1) && !anyWide(7)) {
                const CRect c = FindSemicircleExtent(rec, stave, m);
                if (c.right > c.left && c.right != nLastSymbolRight) {
                    if (int(symbols.size()) < kMaxSymbolCandidates && !StemCancelsSymbol(stave, c, sp))
                        symbols.push_back(c);
                    // Recorded even if a stem cancelled the candidate or the list was full, so the
                    // next m arriving at the same edge does not repeat the work.
                    nLastSymbolRight = c.right;
                }
            }
        }

        if (bNumbers) {
            const CRect r = FindTimeSignatureDigits(rec, stave, m);
            if (r.right > r.left) {
                const LinesAtX lines = LinesOf(stave, (r.left + r.right - 1) / 2);
                // About a quarter of a space, 5 pixels for sp = 20. Both boxes reach this far
                // across the middle line, so they overlap there and a digit crossing it slightly
                // is not cut.
                const int u = (sp + 1) / 4;
                const CRect upper(r.left - u, r.top - u, r.right + u, Y(lines, 4) + u + 1);
                const CRect lower(r.left - u, Y(lines, 4) - u, r.right + u, r.bottom + u);
                // Neighbouring values of m usually lead to the same numbers; identical boxes are
                // not classified twice.
                if (!(bHaveLast && upper == lastUpper && lower == lastLower) && rec.m_pNets) {
                    lastUpper = upper;
                    lastLower = lower;
                    bHaveLast = true;
                    const int nNum = ClassifyTimeSignatureNumber(rec, upper);
                    const int nDen = ClassifyTimeSignatureNumber(rec, lower);
                    // A pair without a symbol is discarded, which filters out misread digits.
                    if (SymbolOfTimeSignature(nNum, nDen) != 0)
                        AddRecognizedTimeSignature(rec, result, nNum, nDen, r, nStave, items);
                }
            }
        }
    }

    GroupSemicircleCandidates(symbols);
    for (const CRect& c : symbols) {
        bool bDrop = false;
        for (CLocMgr* pMgr : {static_cast<CLocMgr*>(rec.m_pClefs.get()), static_cast<CLocMgr*>(rec.m_pKeySigns.get())}) {
            if (!pMgr)
                continue;
            for (int i = 0; i < pMgr->GetCount() && !bDrop; ++i)
                bDrop = Overlaps(pMgr->GetItem(i).rect, c);
        }
        if (bDrop || !rec.m_pNets)
            continue;
        const int nLabel = ClassifySemicircleSymbol(rec, *stave.Record(), c);
        // Numerator 0 marks a symbol instead of numbers, and the denominator tells the two labels
        // apart.
        if (nLabel == 125)
            AddRecognizedTimeSignature(rec, result, 0, 4, c, nStave, items);
        else if (nLabel == 126)
            AddRecognizedTimeSignature(rec, result, 0, 2, c, nStave, items);
    }
}

void RecognizeTimeSignatures(CPageRecognizer& rec, const CRecogPageResult& result)
{
    if (!rec.m_pTimeSigns)
        return;
    TimeSignItems items;
    const int n = rec.StaveCount();
    for (int i = 0; i < n; ++i)
        RecognizeStaveTimeSignature(rec, result, i, items);
    for (const auto& item : items)
        rec.m_pTimeSigns->AppendTimeItem(item);
    // Conflicts can be settled only once the items of all staves are in the manager.
    ResolveOverlappingTimeSignatures(rec, result);
}

// Returns 0 if the two do not compete, 1 if a stays and -1 if b stays. With equal values a also
// takes over those parts of b that it does not cover yet, so b can be deleted without losing them.
int CompareTimeSignatures(const CPageRecognizer& rec, const CRecogPageResult& result,
                          CLocMgrTimeSign::TTimeSignData& a, const CLocMgrTimeSign::TTimeSignData& b)
{
    if (!SameSystem(rec, result, a.key, b.key) || !OverlapsHorizontally(a.rect, b.rect))
        return 0;
    if (a.numerator == b.numerator && a.denominator == b.denominator) {
        for (const auto& pb : b.parts) {
            bool bCovered = false;
            for (const auto& pa : a.parts)
                bCovered = bCovered || Overlaps(pa.rect, pb.rect);
            if (!bCovered) {
                a.parts.push_back(pb);
                a.rect = Union(a.rect, pb.rect);
            }
        }
        return 1;
    }
    auto allFromStaveStart = [](const CLocMgrTimeSign::TTimeSignData& t) {
        return std::all_of(t.parts.begin(), t.parts.end(), [](const auto& p) { return p.fromStaveStart == 1; });
    };
    const bool bA = allFromStaveStart(a);
    const bool bB = allFromStaveStart(b);
    if (bA && !bB)
        return 1;
    if (bB && !bA)
        return -1;
    // With equal part counts the earlier item a wins.
    return a.parts.size() < b.parts.size() ? -1 : 1;
}

void ResolveOverlappingTimeSignatures(CPageRecognizer& rec, const CRecogPageResult& result)
{
    CLocMgrTimeSign& mgr = *rec.m_pTimeSigns;
    int i = 0;
    while (i < mgr.GetCount()) {
        bool bRemovedI = false;
        int j = i + 1;
        while (j < mgr.GetCount()) {
            const int c = CompareTimeSignatures(rec, result, mgr.TimeItem(i), mgr.TimeItem(j));
            if (c < 0) {
                // The next item moves into slot i, so i is not advanced and the comparison starts
                // again from there. Deleting at j likewise leaves j in place.
                mgr.DeleteItemAt(i);
                bRemovedI = true;
                break;
            }
            if (c > 0)
                mgr.DeleteItemAt(j);
            else
                ++j;
        }
        if (!bRemovedI)
            ++i;
    }
}

// --- the manager's own operations ---

void CLocMgrTimeSign::AppendTimeItem(const TTimeSignData& item)
{
    auto* pItem = new TTimeSignData;
    pItem->key = item.key;
    pItem->rect = item.rect;
    pItem->value = item.value;
    pItem->numerator = item.numerator;
    pItem->denominator = item.denominator;
    pItem->parts = item.parts;
    AppendItem(pItem);
}

void CLocMgrTimeSign::DeleteItemAt(int i)
{
    // The pointer must be fetched before the removal, since afterwards index i refers to another
    // item or to none.
    TLocMgrData* pItem = &GetItem(i);
    RemoveItemAt(i);
    delete pItem;
}

void CLocMgrTimeSign::EraseItems(PageEraser& eraser)
{
    for (int i = 0; i < GetCount(); ++i) {
        // Erasing part by part spares the ink between staves, which the item's joined rectangle
        // would include.
        for (const auto& part : TimeItem(i).parts)
            eraser.EraseRect(part.rect);
    }
}

void CLocMgrTimeSign::RemoveStemsInTimeSignatures(CPageRecognizer& rec)
{
    const int nStaves = rec.StaveCount();
    for (int s = 0; s < nStaves; ++s) {
        CLocStave* pStave = rec.StavePtr(s);
        if (!pStave)
            continue;
        for (int i = 0; i < GetCount(); ++i) {
            // Every stave is checked against every part, because an item's parts can lie on staves
            // other than its key.
            for (const auto& part : TimeItem(i).parts) {
                int j = 0;
                while (j < pStave->m_nStems) {
                    if (Overlaps(pStave->m_stems[j].m_stemRect, part.rect))
                        rec.RemoveStem(s, j);
                    else
                        ++j;
                }
            }
        }
    }
}

// True for the rightmost signature of its system if it also reaches into the square at the end of
// its stave.
bool CLocMgrTimeSign::IsCourtesySignature(int i, const CRecogPageResult& result) const
{
    const CPageRecognizer* pRec = Recognizer();
    if (!pRec)
        return false;
    const TTimeSignData& item = TimeItem(i);
    int nBest = -1;
    for (int k = 0; k < GetCount(); ++k) {
        const TTimeSignData& other = TimeItem(k);
        if (!SameSystem(*pRec, result, item.key, other.key))
            continue;
        if (nBest < 0 || other.rect.right > TimeItem(nBest).rect.right)
            nBest = k;
    }
    if (nBest != i)
        return false;
    const CLocStave* pStave = pRec->StavePtr(item.key);
    if (!pStave || !pStave->Record())
        return false;
    const int nRight = RightEnd(*pStave);
    const LinesAtX lines = LinesOf(*pStave, nRight - 10);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return false;
    const int H = lines.w[2 + n - 1] - lines.w[2];
    // The side equals the stave height: with nRight = 1000 and H = 80 the square covers columns
    // 920 to 999.
    const CRect square(nRight - H, lines.w[2], nRight, lines.w[2] + H);
    return Overlaps(item.rect, square);
}

void CLocMgrTimeSign::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    // A courtesy signature is left out of the result but stays in the manager, where it still
    // counts when the rightmost item is sought.
    if (IsCourtesySignature(i, result))
        return;
    const TTimeSignData& item = TimeItem(i);
    result.AddTimeSignature(nSlot, item.rect, item.numerator, item.denominator);
}

// Requires rec.m_pNets to be set; the stave scan tests it before calling. The net's code is
// translated into the number it stands for.
int ClassifyTimeSignatureNumber(CPageRecognizer& rec, const CRect& box)
{
    noveral::SymbolData out;
    rec.m_pNets->ClassifyTimeSignNumber(noveral::Rect{box.left, box.top, box.right - box.left, box.bottom - box.top},
                                        out);
    return TimeSignatureDigitValue(out.code);
}

} // namespace bv
