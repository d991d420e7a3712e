/*
 * Searches the staves of a page for rows of two or more sharps, flats or naturals and writes them
 * as candidates into the caller's array. Ink probes or the stave's stored strokes propose an
 * accidental at an expected stave position, pixel tests thin the proposals out, and the neural net
 * must confirm the box. The first two accidentals have to succeed together before a candidate
 * counts; later ones extend it until the first miss. The running candidate total passes from stave
 * to stave, and a KeyStaveView supplies line heights and column ink to the searches.
 */
#include "KeySignatureRecognizers.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace {

// An empty rectangle doubles as the answer "not found" of the classifying and pair-finding
// methods, so callers test with this before using a box.
bool KsIsEmptyRect(const RectXYWH& r)
{
    return r.width <= 0 || r.height <= 0;
}

// Strict overlap of [a, a + aw) and [b, b + bw).
bool KsSpansMeet(int a, int aw, int b, int bw)
{
    // Spans that only touch do not meet: [10, 14) and [14, 18) fail because 14 < 14 is false.
    return a < b + bw && b < a + aw;
}

bool KsOverlapsVertically(const RectXYWH& a, const RectXYWH& b)
{
    return KsSpansMeet(a.top, a.height, b.top, b.height);
}

bool KsOverlapsBoth(const RectXYWH& a, const RectXYWH& b)
{
    return KsSpansMeet(a.left, a.width, b.left, b.width) && KsOverlapsVertically(a, b);
}

// The column halfway between the outer edges of the two strokes, where the stave lines are read so
// that one set of line heights serves both. Strokes at 20 and 30, two columns wide, give (20 + 30
// + 1) / 2 = 25.
int KsPairMiddle(const StrokePair& pair)
{
    return (pair.left.left + pair.right.left + pair.right.width - 1) / 2;
}

// The left edge and width of the classification box around a stroke pair.
void KsPairBoxColumns(const StrokePair& pair, int nSpacing, int& nLeft, int& nWidth)
{
    // The margin is about a third of a space. With spacing 12 it is 4, so strokes at 20 and 30 of
    // width 2 give a left edge of 16 and a width of 32 + 4 - 1 - 16 = 19, one column less margin
    // on the right than on the left.
    const int m = (nSpacing + 1) / 3;
    nLeft = std::min(pair.left.left, pair.right.left) - m;
    const int nRightEdge = std::max(pair.left.left + pair.left.width, pair.right.left + pair.right.width);
    nWidth = nRightEdge + m - 1 - nLeft;
}

// Limits the stored count to the capacity of the stroke array, because the flat searches start at
// the count less one and walk down. A count of zero makes them start at -1 and do nothing.
int KsStrokeCount(const CLocStave& stave)
{
    return std::clamp<int>(stave.m_nStrokes, 0, kStaveStrokes);
}

} // namespace

// The smallest rectangle around the accidentals found so far, or an empty one for a candidate
// without any. The overlap test between naturals relies on it.
RectXYWH KeySignatureCandidate::Bounds() const
{
    const int n = std::clamp<int>(count, 0, kKeySigRects);
    if (n == 0)
        return RectXYWH();
    // Right and bottom are kept as exclusive edges, so the width and height at the end are plain
    // differences.
    int l = rects[0].left, t = rects[0].top, r = l + rects[0].width, b = t + rects[0].height;
    for (int i = 1; i < n; ++i) {
        l = std::min<int>(l, rects[i].left);
        t = std::min<int>(t, rects[i].top);
        r = std::max<int>(r, rects[i].left + rects[i].width);
        b = std::max<int>(b, rects[i].top + rects[i].height);
    }
    return RectXYWH(l, t, r - l, b - t);
}

// Copies the seven stave positions of a signature, in the order its accidentals are written, with
// the clef kind as row index. Sharps are served for kinds 2 to 5 and flats for 0 to 5; with
// another combination pOut keeps its contents, so the caller must have given it sensible values
// before.
void GetAccidentalPositions(int nKind, int nClefKind, std::int32_t* pOut)
{
    // Rows 0 and 1 are placeholders that the range test below keeps from being read; treble and
    // bass sharps take their positions from tables of their own further down.
    static constexpr std::int32_t kSharps[6][kKeySigRects] = {
        {0, 0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0, 0},        {6, 2, 5, 1, 4, 0, 3},
        {1, 4, 0, 3, 6, 2, 5},        {-1, -1, -1, -1, -1, -1, -1}, {5, 1, 4, 0, 3, -1, -1},
    };
    // The seventh bass flat (F) stands in the space below the stave.
    static constexpr std::int32_t kFlats[6][kKeySigRects] = {
        {4, 1, 5, 2, 6, 3, 7},        {6, 3, 7, 4, 8, 5, 9},  {3, 0, 4, 1, 5, 2, 6},
        {5, 2, 6, 3, 7, 4, 8},        {-1, -1, -1, -1, -1, -1, -1}, {2, 6, 3, 7, 4, 8, 5},
    };
    const std::int32_t* pTable = nullptr;
    if (nKind == kKeyAccSharps && nClefKind >= 2 && nClefKind <= 5)
        pTable = kSharps[nClefKind];
    else if (nKind == kKeyAccFlats && nClefKind >= 0 && nClefKind <= 5)
        pTable = kFlats[nClefKind];
    if (pTable)
        std::copy(pTable, pTable + kKeySigRects, pOut);
}

// Appends one probe to the template. Once the template is full further probes are dropped
// silently, so a longer table row would weaken the test rather than overrun the array.
void ProbeTemplate::Add(int nPosition, int nThreshold, bool bAtLeast)
{
    if (count >= kMaxProbes)
        return;
    probes[count].position = nPosition;
    probes[count].threshold = nThreshold;
    probes[count].atLeast = bAtLeast ? 1 : 0;
    ++count;
}

// --- stave view ---------------------------------------------------------------------

KeyStaveView::KeyStaveView(CPageRecognizer& rec, CLocStave& stave)
    : m_rec(rec), m_stave(stave), m_columnCounts(rec.m_runPage)
{
    // Without a stave record the spacing and the edges keep their initial values, which is why the
    // recognisers ask Valid() before they search.
    m_pRecord = stave.Record();
    if (m_pRecord) {
        m_nSpacing = m_pRecord->w[kSwSpacing];
        m_nLeft = m_pRecord->w[kSwLeft];
        m_nRight = m_pRecord->w[kSwRight];
    }
}

int KeyStaveView::Index() const
{
    return m_stave.Index();
}

// Gives the stave lines at column x, from a cache for columns within the stave and computed afresh
// for others. The cache is filled although the method is const, so two threads must not share one
// view.
void KeyStaveView::LinesAt(int x, LinesAtX& lines) const
{
    // The output is cleared first and its column set before the call, since the interpolation
    // takes the column from w[0].
    auto compute = [this](int nColumn, LinesAtX& out) {
        out = LinesAtX{};
        out.w[0] = nColumn;
        if (m_pRecord)
            GetStaveLinesAt(out, *m_pRecord);
    };
    // The searches ask for the columns of the stave again and again: each
    // is interpolated once.
    if (m_known.empty() && m_pRecord && m_nRight > m_nLeft && m_nLeft >= 0) {
        // One flag and one slot per column, both edges included: a stave from 100 to 900 needs
        // 801.
        m_known.assign(std::size_t(m_nRight - m_nLeft + 1), 0);
        m_lines.reset(new LinesAtX[m_known.size()]);
    }
    // The difference is taken in 64 bits so that extreme columns cannot overflow an int. A column
    // left of the stave wraps to a huge index, but the test on x below catches it first; while no
    // cache exists its size is 0 and the column is computed directly.
    const std::size_t i = std::size_t(std::int64_t(x) - m_nLeft);
    if (x < m_nLeft || i >= m_known.size()) {
        compute(x, lines);
        return;
    }
    if (!m_known[i]) {
        compute(x, m_lines[i]);
        m_known[i] = 1;
    }
    lines = m_lines[i];
}

// The row of stave position p. Positions count half spaces downwards from the top line at 0 to the
// bottom line at 8, so even positions are lines and odd ones spaces, and a larger position lies
// lower on the page.
int KeyStaveView::Y(const LinesAtX& lines, int p)
{
    return StavePositionY(lines.w, p);
}

// Black pixels in the columns x to x + w - 1 and the rows nTop to nBottom - 1. Callers that want
// the row of a position included add 1 to the bottom.
int KeyStaveView::Black(int x, int w, int nTop, int nBottom) const
{
    int n = 0;
    for (int c = x; c < x + w; ++c)
        n += ColumnBlack(c, nTop, nBottom);
    return n;
}

// Rows are clipped to the page and columns outside it count as white, so searches may probe beyond
// the paper edge without checking first.
int KeyStaveView::ColumnBlack(int x, int nTop, int nBottom) const
{
    const CRleImage& page = m_rec.m_runPage;
    const int t = std::max(nTop, 0), b = std::min(nBottom, page.Height());
    if (x < 0 || x >= page.Width() || b <= t)
        return 0;
    return m_columnCounts.Count(x, t, b);
}

// --- the base loop ------------------------------------------------------------------

int KeySignatureRecognizer::RecognizeAllStaves(KeySignatureCandidate* pCandidates)
{
    // The total goes into each stave's search as the first free slot and comes back raised by what
    // was found, so the candidates of successive staves stand one behind the other in one array.
    int n = 0;
    const int nStaves = m_rec.StaveCount();
    for (int i = 0; i < nStaves; ++i)
        n = RecognizeStave(m_rec.GetStave(i), pCandidates, n);
    return n;
}

// The general loop for recognisers that supply FindFirstAccidentals and FindFurtherAccidentals:
// find a starting pair, extend it, then look for the next signature to its right. Returns the new
// total; slots below nFirst are left alone.
int KeySignatureRecognizer::RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst)
{
    KeyStaveView view(m_rec, stave);
    int n = nFirst;
    if (!view.Valid() || n >= kKeySigGroupCandidates)
        return n;
    int nStart = view.Left() + 10;
    for (;;) {
        KeySignatureCandidate& c = pCandidates[n];
        // The slot is filled in place before anything is found. It is cleared first, because
        // ResetCandidate sets the kind fields but leaves the rectangles of an earlier attempt.
        c = KeySignatureCandidate{};
        c.stave = view.Index();
        ResetCandidate(c);
        if (!FindFirstAccidentals(view, nStart, c)) {
            // A failed search may leave the preset count of 2 behind, so the slot is emptied again
            // and does not look like a result.
            c = KeySignatureCandidate{};
            break;
        }
        FindFurtherAccidentals(view, c);
        ++n;
        // The lower bound of 1 keeps the index from becoming -1 if the count were 0.
        const RectXYWH& last = c.rects[std::clamp<int>(c.count, 1, kKeySigRects) - 1];
        // The search resumes 4 columns past the last box: a box at 200 of width 14 gives 218. The
        // second term makes the start grow by at least one, so the loop cannot stand still.
        nStart = std::max(last.left + last.width + 4, nStart + 1);
        // Tested before the next turn, which would otherwise write one slot past the array.
        if (n >= kKeySigGroupCandidates)
            break;
    }
    return n;
}

// Asks the net for the symbol in a page rectangle. Missing nets, a rectangle not within the page
// and a net without an answer all give 0; callers accept a box by comparing the code with the one
// label they want.
int KeySignatureRecognizer::ClassifyLabel(const RectXYWH& rect) const
{
    if (!m_rec.m_pNets || !m_rec.IsRectInPage(rect.left, rect.top, rect.width, rect.height))
        return 0;
    const auto answer = m_rec.m_pNets->ClassifyMusicalSymbol(noveral::Rect{rect.left, rect.top, rect.width, rect.height});
    return answer ? answer->code : 0;
}

// --- strokes ------------------------------------------------------------------------

int SharpSignatureRecognizer::FindStrokeColumn(const KeyStaveView& view, int nStart, int nWidth,
                                               const ProbeTemplate& t)
{
    // An exhausted window is an ordinary way for callers to end a scan, so it answers -1 like a
    // search without a hit.
    if (nWidth <= 0)
        return -1;
    const int nEnd = nStart + nWidth;
    LinesAtX lines;
    // Takes the first column at which every probe of the template is met by one of three
    // neighbouring strips. Different probes may choose different strips, so a stroke that leans by
    // a column or two still fits.
    for (int x = nStart; x < nEnd; ++x) {
        view.LinesAt(x, lines);
        // Counts how many probes chose each strip. Choices 0, 1, 1, 2, 1 give 1, 3, 1, and the
        // answer is then x + 1.
        int used[3] = {0, 0, 0};
        bool bFits = true;
        for (int k = 0; k < t.count && bFits; ++k) {
            const ProbeTemplate::Probe& probe = t.probes[k];
            // The ink (per mille) of the two-column strips at x, x + 1 and
            // x + 2 over the band of the probe's position, each column
            // counted once.
            const int a = KeyStaveView::Y(lines, probe.position - 1), b = KeyStaveView::Y(lines, probe.position + 1);
            // Minus one marks both a probe not yet met and, in the array, a column not yet
            // counted; real counts are zero or more.
            int nFound = -1;
            int columns[4] = {-1, -1, -1, -1};
            auto column = [&](int i) {
                if (columns[i] < 0)
                    columns[i] = view.ColumnBlack(x + i, a, b);
                return columns[i];
            };
            // A band without rows can satisfy no probe, not even an "at most" one, so the column
            // is refused rather than divided by an empty area.
            for (int m = 0; m < 3 && b - a > 0; ++m) {
                // Strip m covers columns m and m + 1. With a band of 12 rows the area is 24
                // pixels, so 18 black ones make 750 per mille.
                const int ink = column(m) + column(m + 1), area = 2 * (b - a);
                if (probe.atLeast ? InkPerMilleAtLeast(ink, area, probe.threshold)
                                  : InkPerMilleAtMost(ink, area, probe.threshold)) {
                    nFound = m;
                    break;
                }
            }
            if (nFound < 0)
                bFits = false;
            else
                ++used[nFound];
        }
        if (bFits) {
            // On a tie the strip further left stays, because a later one must be used strictly
            // more often.
            int best = 0;
            for (int m = 1; m < 3; ++m) {
                if (used[m] > used[best])
                    best = m;
            }
            return x + best;
        }
    }
    return -1;
}

// Moves a rough stroke column to the middle of the darkest strip near it, measured over three
// spaces around position p. The result can lie up to 7 columns to either side of x, so callers
// with a search window must check it again.
int RefineStrokeColumn(const KeyStaveView& view, int x, int p)
{
    LinesAtX lines;
    view.LinesAt(x, lines);
    const int nTop = KeyStaveView::Y(lines, p - 3), nBottom = KeyStaveView::Y(lines, p + 3) + 1;
    // Entry i holds the ink of the two columns starting at x + i - 7, so entry 7 is the column
    // that came in.
    int s[15];
    for (int i = 0; i < 15; ++i)
        s[i] = view.Black(x + i - 7, 2, nTop, nBottom);
    int i = 7;
    // Moves right only to larger sums and left only over equal ones, so
    // the walk ends; the bound is a guard.
    for (int guard = 0; guard < 64; ++guard) {
        // Looks three entries to either side, cut off at the ends of the array, and jumps to the
        // largest sum, the leftmost among equals. Repeating this follows the ink uphill in steps
        // of at most three.
        const int lo = std::max(i - 3, 0), hi = std::min(i + 4, 15);
        int j = lo;
        for (int k = lo + 1; k < hi; ++k) {
            if (s[k] > s[j])
                j = k;
        }
        if (j == i)
            break;
        i = j;
    }
    // Equal sums beside the peak form a plateau, and its middle is returned, rounded to the right.
    // A plateau over entries 7 and 8 gives (7 + 8 + 1) / 2 = 8, so the answer is x + 1.
    int g = i, h = i;
    while (g > 0 && s[g - 1] == s[i])
        --g;
    while (h < 14 && s[h + 1] == s[i])
        ++h;
    return x - 7 + (g + h + 1) / 2;
}

// Given the left stroke of a sharp at x, finds its right stroke as the darkest two-column strip
// within one space and sets both boxes to the same rows. The pair is left untouched when the
// answer is false.
bool SharpSignatureRecognizer::MeasureStrokeBoxes(const KeyStaveView& view, int x, int p, StrokePair& pair)
{
    const int sp = view.Spacing();
    // With spacing 12 the right stroke is sought from x + 4 to x + 11, far enough from the left
    // stroke not to pick that one again.
    const int nFrom = x + (sp + 1) / 3, nTo = x + sp - 1;
    // Refuses a window that is empty, as with spacing 0, or wider than 300 columns.
    if (nTo - nFrom + 1 > 300 || nTo < nFrom)
        return false;
    LinesAtX lines;
    view.LinesAt(x, lines);
    const int nTop = KeyStaveView::Y(lines, p - 3), nBottom = KeyStaveView::Y(lines, p + 3) + 1;
    // Starting at -1 lets the first column win even without ink, so a box is produced in any case;
    // whether the two strokes match is left to CheckStrokeBalance.
    int nBest = nFrom, nBestCount = -1;
    for (int c = nFrom; c <= nTo; ++c) {
        const int n = view.Black(c, 2, nTop, nBottom);
        if (n > nBestCount) {
            nBestCount = n;
            nBest = c;
        }
    }
    // The lines are read again midway between the strokes, which on a sloping stave gives rows
    // that suit both.
    view.LinesAt((x + nBest) / 2, lines);
    const int y0 = KeyStaveView::Y(lines, p - 3), y1 = KeyStaveView::Y(lines, p + 3);
    pair.left = RectXYWH(x, y0, 2, y1 - y0);
    pair.right = RectXYWH(nBest, y0, 2, y1 - y0);
    return true;
}

bool SharpSignatureRecognizer::CheckStrokeBalance(const KeyStaveView& view, const RectXYWH& leftBox,
                                                  const RectXYWH& rightBox)
{
    // Both strokes of a sharp should be about equally dark: the fainter needs at least 75 per cent
    // of the ink of the darker. 75 against 100 pixels gives 750 and passes, 74 gives 740 and
    // fails; two blank boxes are refused before the division.
    const int a = view.Black(leftBox.left, leftBox.width, leftBox.top, leftBox.top + leftBox.height);
    const int b = view.Black(rightBox.left, rightBox.width, rightBox.top, rightBox.top + rightBox.height);
    const int nSmall = std::min(a, b), nLarge = std::max(a, b);
    if (nLarge <= 0)
        return false;
    return 1000 * nSmall / nLarge > 749;
}

bool SharpSignatureRecognizer::CheckInkAtPosition(const KeyStaveView& view, const StrokePair& pair, int p, int nLimit,
                                                  int nMargin)
{
    // Despite the name this asks for absence of ink: it fails as soon as one two-column strip
    // between the outer edges of the pair is darker than nLimit per mille in the band around p.
    LinesAtX lines;
    view.LinesAt(KsPairMiddle(pair), lines);
    const int nTop = KeyStaveView::Y(lines, p - 1), nBottom = KeyStaveView::Y(lines, p + 1) + 1;
    const int nDenominator = 2 * (nBottom - nTop);
    // A band without rows has no ink to object to, so the check passes.
    if (nDenominator <= 0)
        return true;
    // The margin trims both ends. A pair from column 20 to 31 with margin 2 is scanned with strips
    // starting at 22 to 29.
    const int nLast = pair.right.left + pair.right.width - nMargin - 1;
    for (int c = pair.left.left + nMargin; c <= nLast; ++c) {
        if (view.Black(c, 2, nTop, nBottom) * 1000 / nDenominator > nLimit)
            return false;
    }
    return true;
}

// Shows the net a box of three spaces' height centred on position p, with the side margins of
// KsPairBoxColumns. The accepted box itself becomes the candidate's rectangle, so stored
// rectangles are wider than the strokes they came from.
RectXYWH SharpSignatureRecognizer::ClassifySharp(const KeyStaveView& view, const StrokePair& pair, int p) const
{
    int nLeft = 0, nWidth = 0;
    KsPairBoxColumns(pair, view.Spacing(), nLeft, nWidth);
    LinesAtX lines;
    view.LinesAt(KsPairMiddle(pair), lines);
    const int nTop = KeyStaveView::Y(lines, p - 3);
    const RectXYWH rect(nLeft, nTop, nWidth, KeyStaveView::Y(lines, p + 3) - nTop + 1);
    return ClassifyLabel(rect) == kNetLabelSharp ? rect : RectXYWH();
}

void SharpSignatureRecognizer::FindFurtherSharps(const KeyStaveView& view, const StrokePair& first,
                                                 const StrokePair& second, KeySignatureCandidate& candidate,
                                                 const ProbeTemplate* pTemplates, const std::int32_t* pPositions) const
{
    const int nSecondRight = second.right.left + second.right.width;
    // The room for each further sharp is the width the first two take up together. If they run
    // from column 100 to the exclusive edge 132, the window is 31 columns starting at 134.
    const int nWindow = nSecondRight - first.left.left - 1;
    int nStart = nSecondRight + 2;
    // The count equals k only while the sharp before was found, so the candidate holds an unbroken
    // row from the first sharp on.
    for (int k = 2; k < kKeySigRects && candidate.count == k; ++k) {
        const int e = FindStrokeColumn(view, nStart, nWindow, pTemplates[k]);
        if (e < 0)
            return;
        const int f = RefineStrokeColumn(view, e, pPositions[k]);
        // The refinement may have carried the column out of the window, for example back onto the
        // previous sharp; the row then ends here.
        if (f < nStart || f >= nStart + nWindow)
            return;
        StrokePair pair;
        if (!MeasureStrokeBoxes(view, f, pPositions[k], pair))
            return;
        const RectXYWH r = ClassifySharp(view, pair, pPositions[k]);
        // The mean step between the boxes so far limits the next one. Left edges 100 and 116 give
        // g = 16 and a limit of 49 / 2 = 24, so the third box must start before column 140.
        const int g = (candidate.rects[k - 1].left - candidate.rects[0].left) / (k - 1);
        if (KsIsEmptyRect(r) || r.left - candidate.rects[k - 1].left >= (3 * g + 1) / 2)
            return;
        candidate.rects[k] = r;
        candidate.count = k + 1;
        nStart = pair.right.left + pair.right.width + 2;
    }
}

// Replaces the general loop for treble and bass sharps. It looks for a stroke of the first sharp,
// then for one of the second at a plausible distance, and only after the pixel tests on both asks
// the net. A refused pair leaves its slot cleared and the total unchanged.
int SharpSignatureRecognizer::RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst)
{
    KeyStaveView view(m_rec, stave);
    int n = nFirst;
    if (!view.Valid())
        return n;
    ProbeTemplate templates[kKeySigRects];
    std::int32_t positions[kKeySigRects] = {0, 0, 0, 0, 0, 0, 0};
    BuildProbeTemplates(templates);
    GetStaffPositions(positions);
    const int sp = view.Spacing();
    // The left strokes of the first two sharps must stand between three quarters and one and a
    // half spaces apart: 9 to 18 columns with spacing 12.
    const int nMinGap = (3 * sp + 2) / 4, nMaxGap = (3 * sp + 1) / 2;
    const int nEnd = view.Right() - 9;
    int nStart = view.Left() + 10;
    int e = FindStrokeColumn(view, nStart, nEnd - nStart, templates[0]);
    while (e != -1) {
        const int f = RefineStrokeColumn(view, e, positions[0]);
        // The default for a column that leads to no pair; it is replaced below when a second
        // stroke at a fitting distance turns up.
        int nNext = e + 2;
        // INT_MIN means no second stroke. It must be ruled out before o - f is formed, which would
        // overflow.
        int o = INT_MIN;
        if (f + 2 < nEnd) {
            const int m = FindStrokeColumn(view, f + 2, nEnd - (f + 2), templates[1]);
            if (m != -1)
                o = RefineStrokeColumn(view, m, positions[1]);
        }
        if (o != INT_MIN && o - f >= nMinGap && o - f <= nMaxGap) {
            // The group's room is tested only here, once a slot is really needed.
            if (n >= kKeySigGroupCandidates)
                break;
            KeySignatureCandidate& c = pCandidates[n];
            c = KeySignatureCandidate{};
            c.stave = view.Index();
            ResetCandidate(c);
            // Even if the pair is refused, the search goes on behind the second stroke and does
            // not try the strokes between again.
            nNext = o + 2;
            StrokePair a, b;
            bool bTaken = false;
            // The cheap ink tests stand before the net, and the measuring calls must come first
            // because they fill the boxes that the later tests read.
            if (MeasureStrokeBoxes(view, f, positions[0], a) && MeasureStrokeBoxes(view, o, positions[1], b) &&
                CheckStrokeBalance(view, a.left, a.right) && CheckStrokeBalance(view, b.left, b.right) &&
                CheckFirstPair(view, a, b)) {
                const RectXYWH r1 = ClassifySharp(view, a, positions[0]);
                // The second sharp is not sent to the net when the first was refused, since both
                // are needed.
                const RectXYWH r2 = KsIsEmptyRect(r1) ? RectXYWH() : ClassifySharp(view, b, positions[1]);
                if (!KsIsEmptyRect(r1) && !KsIsEmptyRect(r2)) {
                    c.rects[0] = r1;
                    c.rects[1] = r2;
                    c.count = 2;
                    FindFurtherSharps(view, a, b, c, templates, positions);
                    ++n;
                    const RectXYWH& last = c.rects[c.count - 1];
                    nNext = std::max(last.left + last.width + 4, nNext);
                    bTaken = true;
                }
            }
            if (!bTaken)
                c = KeySignatureCandidate{};
        }
        // Once nNext reaches the end the width is zero or less, the search answers -1 and the loop
        // stops.
        e = FindStrokeColumn(view, nNext, nEnd - nNext, templates[0]);
    }
    return n;
}

// --- treble and bass sharps ---------------------------------------------------------

namespace {

// One probe row: position, threshold, at least (1) or at most (0).
struct KsProbeRow
{
    std::int8_t position;
    std::int16_t threshold;
    std::int8_t atLeast;
};
// Marks the end of a probe row. KsFillTemplate reads on until it meets this value, so a new row
// must end with it and no real probe may use 127 as its position.
constexpr int kKsRowEnd = 127;

// Rebuilds the template from nothing, so one that was used before keeps no old probes. The stored
// position is the middle of the accidental, which FindStrokePair uses for its boxes.
void KsFillTemplate(ProbeTemplate& t, int nPosition, const KsProbeRow* pRows)
{
    t = ProbeTemplate{};
    t.position = nPosition;
    for (const KsProbeRow* r = pRows; r->position != kKsRowEnd; ++r)
        t.Add(r->position, r->threshold, r->atLeast != 0);
}

// F sharp on the top line is 0, C sharp is 3, and G sharp at -1 stands above the stave. Entry k
// must agree with row k of the probe table below, because the column is found with the probes and
// then refined at this position.
constexpr std::int32_t kKsTreblePositions[kKeySigRects] = {0, 3, -1, 2, 5, 1, 4};
// The fifth to seventh stand at the natural recogniser's bass-sharp
// positions.
constexpr std::int32_t kKsBassPositions[kKeySigRects] = {2, 5, 1, 4, 7, 3, 6};

// The probes sit on odd positions, so each band runs from one line to the next. The first sharp,
// centred on 0, needs 750 per mille at -1 and 1, the spaces beside its line, and may have at most
// 300 at 5, which lies below its strokes.
constexpr KsProbeRow kKsTrebleProbes[kKeySigRects][8] = {
    {{-3, 600, 0}, {-1, 750, 1}, {1, 750, 1}, {3, 900, 0}, {5, 300, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 400, 0}, {1, 400, 1}, {3, 700, 1}, {5, 400, 1}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-3, 300, 1}, {-1, 600, 1}, {1, 500, 1}, {3, 500, 0}, {5, 400, 0}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 600, 0}, {1, 700, 1}, {3, 700, 1}, {5, 900, 0}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 300, 0}, {1, 600, 0}, {3, 450, 1}, {5, 600, 1}, {7, 450, 1}, {9, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 400, 1}, {1, 600, 1}, {3, 400, 1}, {5, 400, 0}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 400, 0}, {1, 900, 0}, {3, 500, 1}, {5, 500, 1}, {7, 900, 0}, {kKsRowEnd, 0, 0}},
};

// Sharps 5 to 7 (positions 7, 3, 6) follow the bass sharps of the same
// parity: the second moved down a space, the treble second unchanged, the
// first moved down two spaces.
constexpr KsProbeRow kKsBassProbes[kKeySigRects][8] = {
    {{-1, 400, 0}, {1, 750, 1}, {3, 750, 1}, {5, 900, 0}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 300, 0}, {1, 400, 0}, {3, 500, 1}, {5, 750, 1}, {7, 500, 1}, {9, 300, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 300, 1}, {1, 700, 1}, {3, 400, 1}, {5, 400, 0}, {7, 350, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 400, 0}, {1, 900, 0}, {3, 700, 1}, {5, 700, 1}, {7, 900, 0}, {kKsRowEnd, 0, 0}},
    {{1, 300, 0}, {3, 400, 0}, {5, 500, 1}, {7, 750, 1}, {9, 500, 1}, {11, 300, 0}, {kKsRowEnd, 0, 0}},
    {{-1, 400, 0}, {1, 400, 1}, {3, 700, 1}, {5, 400, 1}, {7, 400, 0}, {kKsRowEnd, 0, 0}},
    {{3, 400, 0}, {5, 750, 1}, {7, 750, 1}, {9, 900, 0}, {11, 400, 0}, {kKsRowEnd, 0, 0}},
};

} // namespace

// Sets the fields that tell this signature from others and leaves the stave and rectangles to the
// caller. The count of 2 is a preset that becomes true only when the first pair is accepted.
void TrebleSharpSignatureRecognizer::ResetCandidate(KeySignatureCandidate& c)
{
    c.clefKind = 0;
    c.kind = kKeyAccSharps;
    c.count = 2;
    c.spare = 0;
}

void TrebleSharpSignatureRecognizer::BuildProbeTemplates(ProbeTemplate* pTemplates)
{
    for (int k = 0; k < kKeySigRects; ++k)
        KsFillTemplate(pTemplates[k], kKsTreblePositions[k], kKsTrebleProbes[k]);
}

void TrebleSharpSignatureRecognizer::GetStaffPositions(std::int32_t* pPositions)
{
    std::copy(kKsTreblePositions, kKsTreblePositions + kKeySigRects, pPositions);
}

// Joins the left stroke of the first sharp and the right stroke of the second into one span.
// Sharps centred on 0 and 3 reach no lower than 6, so the space at 7 should be light across the
// whole span.
bool TrebleSharpSignatureRecognizer::CheckFirstPair(KeyStaveView& view, const StrokePair& first,
                                                    const StrokePair& second)
{
    return CheckInkAtPosition(view, StrokePair{first.left, second.right}, 7, 600, 0);
}

void BassSharpSignatureRecognizer::ResetCandidate(KeySignatureCandidate& c)
{
    c.clefKind = 1;
    c.kind = kKeyAccSharps;
    c.count = 2;
    c.spare = 0;
}

void BassSharpSignatureRecognizer::BuildProbeTemplates(ProbeTemplate* pTemplates)
{
    for (int k = 0; k < kKeySigRects; ++k)
        KsFillTemplate(pTemplates[k], kKsBassPositions[k], kKsBassProbes[k]);
}

void BassSharpSignatureRecognizer::GetStaffPositions(std::int32_t* pPositions)
{
    std::copy(kKsBassPositions, kKsBassPositions + kKeySigRects, pPositions);
}

// Checks the space that each sharp leaves free: the first, centred on 2, ends at 5 and must be
// light at 7; the second, centred on 5, begins at 2 and must be light at 1, with 2 columns trimmed
// at either side.
bool BassSharpSignatureRecognizer::CheckFirstPair(KeyStaveView& view, const StrokePair& first,
                                                  const StrokePair& second)
{
    return CheckInkAtPosition(view, first, 7, 600, 0) && CheckInkAtPosition(view, second, 1, 500, 2);
}

// --- flats --------------------------------------------------------------------------

bool SignCovers(const KeyStaveView& view, const RectXYWH& r, int p)
{
    // Tells whether a stroke fills more than 35 per cent of the band from p - 1 to p + 1, with the
    // lines read at its middle. If the band has 13 rows, an overlap of 5 gives 384 and passes, one
    // of 4 gives 307 and fails.
    LinesAtX lines;
    view.LinesAt((2 * r.left + r.width - 1) / 2, lines);
    const int a = KeyStaveView::Y(lines, p - 1), b = KeyStaveView::Y(lines, p + 1);
    const int h = b - a + 1;
    if (h <= 0)
        return false;
    const int nOverlap = std::max(0, std::min(r.top + r.height - 1, b) - std::max(r.top, a) + 1);
    return nOverlap * 1000 / h > 350;
}

// Tells whether the row of position p lies within the stroke's box. This is stricter about the
// exact row than SignCovers, which asks for a share of the band.
bool SignHolds(const KeyStaveView& view, const RectXYWH& r, int p)
{
    if (r.width <= 0)
        return false;
    LinesAtX lines;
    view.LinesAt((2 * r.left + r.width - 1) / 2, lines);
    const int y = KeyStaveView::Y(lines, p);
    return r.top <= y && y < r.top + r.height;
}

// Each answer must equal the expected one, so a test can also demand that a stroke does not reach
// a position. An empty list passes, which is what a blank table entry means.
bool PassesFlatTests(const KeyStaveView& view, const RectXYWH& r, const FlatTest* pTests, int n)
{
    for (int i = 0; i < n; ++i) {
        const FlatTest& t = pTests[i];
        const bool bAnswer = t.holds ? SignHolds(view, r, t.position) : SignCovers(view, r, t.position);
        if (bAnswer != (t.expected != 0))
            return false;
    }
    return true;
}

// For a flat on a line, looks to the right of its stroke for the ink of the bowl in the space just
// above that line.
bool CheckFlatOnLine(const KeyStaveView& view, int p, const RectXYWH& box, const RectXYWH& r)
{
    const int sp = view.Spacing();
    LinesAtX lines;
    view.LinesAt((2 * box.left + box.width - 1) / 2, lines);
    const int y = KeyStaveView::Y(lines, p);
    // With spacing 12 the strip covers the 8 rows above the line and needs 8 black pixels of 16.
    // The row y itself is excluded by the exclusive bottom.
    const int nTop = y - (2 * sp + 1) / 3;
    const int nNeed = 2 * ((sp + 1) / 3);
    // Starts clear of the stroke and past the first third of the box, so the stem's own ink is not
    // taken for the bowl.
    const int nFrom = std::max(r.left + r.width + 1, box.left + (box.width + 1) / 3);
    for (int c = nFrom; c <= box.left + box.width - 2; ++c) {
        if (view.Black(c, 2, nTop, y) >= nNeed)
            return true;
    }
    return false;
}

namespace {

// A flat table row in the notation of the tables: "c p" covers at p,
// "!c p" not, "h p" holds, "!h p" not; space separated.
int KsParseFlatTests(const char* pText, FlatTest* pOut, int nMax)
{
    // Turns the text into tests until it ends or nMax is reached; what follows is then ignored.
    // "!h-2 h3" gives two tests: the row of -2 must lie outside the stroke and the row of 3 inside
    // it.
    int n = 0;
    const char* s = pText;
    while (*s && n < nMax) {
        while (*s == ' ')
            ++s;
        if (!*s)
            break;
        FlatTest t;
        t.expected = 1;
        if (*s == '!') {
            t.expected = 0;
            ++s;
        }
        t.holds = *s == 'h' ? 1 : 0;
        ++s;
        char* pEnd = nullptr;
        // The number is read with its sign, and pEnd leads to the blank before the next test.
        t.position = static_cast<std::int8_t>(std::strtol(s, &pEnd, 10));
        s = pEnd;
        pOut[n++] = t;
    }
    return n;
}

// The limits 10 and 11 are those for the two lists of a FlatTable. The first list applies to any
// stroke tried as this flat, the second only to one standing clear of the flat before it.
void KsFillFlatTable(FlatTable& table, const char* pAlways, const char* pApart)
{
    table = FlatTable{};
    table.alwaysCount = KsParseFlatTests(pAlways, table.always, 10);
    table.apartCount = KsParseFlatTests(pApart, table.apart, 11);
}

// Per flat: always, apart; clef kinds 1, 2, 3 and 5.
constexpr const char* kKsFlatTables[4][kKeySigRects][2] = {
    {
        {"!c-1 !h1 c3 c5 c7 !c9", ""},
        {"!h-2 h3", "!h5 !c7"},
        {"!h1 !h9", ""},
        {"c1 !c9", "!c7"},
        {"!h1", "!c3"},
        {"!h-1", "!h7"},
        {"h9", ""},
    },
    {
        {"!h-2 c1 c3 !h5", ""},
        {"c-1 c1 !h5", "!c3"},
        {"c1 c3 c5 !c7", "!c-1"},
        {"c-1 c1 !c7", "!c5"},
        {"c3 c5 !c9", "!h1"},
        {"c1 c3", "!c5"},
        {"c5 c7", ""},
    },
    {
        {"!c-1 c3 c5 !h7", ""},
        {"c-1 c1 c3 !c7", "!c5"},
        {"!c-1 c3 c5 c7 !c9", "!c1"},
        {"!c-3 c1 c3 !c7", "!h5"},
        {"!h1 c5 c7 !h9", "!h3"},
        {"c1 c3 c5 !c9", "!c7"},
        {"c5 c7 !c9", ""},
    },
    {
        {"!h-3 c-1 c1 c3 !c5", ""},
        {"!c-1 c3 c5 c7 !c9", "!h1"},
        {"!h-2 c1 c3 !h8", "!h6"},
        {"!h1 c5 c7 !h9", ""},
        {"!h-1 c3 c5", ""},
        {"c7 c9", ""},
        {"c7 c9", ""},
    },
};

// Treble flats: always, apart; the flat each must overlap vertically
// (-1 none).
constexpr const char* kKsTrebleFlatTests[kKeySigRects][2] = {
    {"!c-1 c1 c3 c5 !c7", ""}, {"c-1 c1 !c7", "!h3 !c5"}, {"!h-1 !h7", ""}, {"c-1 !c7", "!c5"},
    {"!h-1 !h9", "!c1"},       {"!h9", "!h5"},            {"!c1 !h9", ""},
};

} // namespace

// The positions come straight from the clef kind. Kind 0, treble, gets positions here but blank
// tables, since the treble class fills tables of its own and reads those.
FlatSignatureRecognizer::FlatSignatureRecognizer(CPageRecognizer& rec, int nClefKind)
    : KeySignatureRecognizer(rec), m_nClefKind(nClefKind)
{
    GetAccidentalPositions(kKeyAccFlats, nClefKind, m_positions);
    BuildFlatTables();
}

// Maps the clef kinds 1, 2, 3 and 5 to the four blocks of the text table. Other kinds receive
// empty tables, so changing the order of the blocks means changing this switch as well.
void FlatSignatureRecognizer::BuildFlatTables()
{
    int nTable = -1;
    switch (m_nClefKind) {
    case 1: nTable = 0; break;
    case 2: nTable = 1; break;
    case 3: nTable = 2; break;
    case 5: nTable = 3; break;
    default: break;
    }
    for (int k = 0; k < kKeySigRects; ++k) {
        if (nTable >= 0)
            KsFillFlatTable(m_tables[k], kKsFlatTables[nTable][k][0], kKsFlatTables[nTable][k][1]);
        else
            m_tables[k] = FlatTable{};
    }
}

void FlatSignatureRecognizer::ResetCandidate(KeySignatureCandidate& c)
{
    c.clefKind = m_nClefKind;
    c.kind = kKeyAccFlats;
    c.count = 2;
    c.spare = 0;
}

// Finds the next stored stroke that could be the stem of a given flat, starting strictly right of
// nStart. It relies on the strokes being stored from right to left: walking the index down moves
// right, so the first stroke past the window ends the search.
bool FlatSignatureRecognizer::FindFlatCandidate(const KeyStaveView& view, int nStart, int nWidth,
                                                const FlatTable& table, const RectXYWH* pPrevious,
                                                const RectXYWH* pAbove, RectXYWH& out, int* pIndex) const
{
    const CLocStave& stave = view.Stave();
    const int sp = view.Spacing();
    for (int k = KsStrokeCount(stave) - 1; k >= 0; --k) {
        const RectXYWH& r = stave.m_strokes[k];
        if (r.left <= nStart)
            continue;
        if (r.left >= nStart + nWidth)
            return false;
        // The flats of a signature alternate between two levels, so a flat must share rows with
        // the one two before it, which the caller passes as pAbove.
        if (pAbove && !KsIsEmptyRect(*pAbove) && !KsOverlapsVertically(r, *pAbove))
            continue;
        // With spacing 12 and the previous flat at 100, a stroke counts as apart from column 114
        // on. The first flat has no predecessor and counts as apart too.
        const bool bApart = !pPrevious || KsIsEmptyRect(*pPrevious) || r.left > pPrevious->left + sp + 1;
        if (bApart && !PassesFlatTests(view, r, table.apart, table.apartCount))
            continue;
        if (!PassesFlatTests(view, r, table.always, table.alwaysCount))
            continue;
        out = r;
        // The index lets ClassifyFlat find the stroke again and look at its neighbours.
        if (pIndex)
            *pIndex = k;
        return true;
    }
    return false;
}

// Tries boxes around the stroke one after another and returns the first that the net calls a flat,
// or an empty one. nSign must be a valid index into the stave's strokes.
RectXYWH FlatSignatureRecognizer::ClassifyFlat(const KeyStaveView& view, int p, int nSign, bool bCheckBelow) const
{
    const CLocStave& stave = view.Stave();
    const RectXYWH& r = stave.m_strokes[nSign];
    const int sp = view.Spacing();
    LinesAtX lines;
    view.LinesAt((2 * r.left + r.width - 1) / 2, lines);
    const int nTop = KeyStaveView::Y(lines, p - 4);
    // Two box heights are offered. With 6 rows to a position the first is 36 - 4 = 32 rows and the
    // second 30 + 1 = 31; each is tried at the stroke's left edge and again 3 columns further
    // left.
    const int hAB = KeyStaveView::Y(lines, p + 2) - nTop - 4;
    const int hCD = KeyStaveView::Y(lines, p + 1) - nTop + 1;
    const bool bOdd = (p & 1) != 0;
    const RectXYWH boxes[4] = {RectXYWH(r.left, nTop, sp + 1, hAB), RectXYWH(r.left - 3, nTop, sp + 1, hAB),
                               RectXYWH(r.left, nTop, sp + 1, hCD), RectXYWH(r.left - 3, nTop, sp + 1, hCD)};
    // A flat on a line gets only the first height, and its box must also show ink of the bowl; a
    // flat in a space gets all four boxes without that test.
    const int nBoxes = bOdd ? 4 : 2;
    for (int b = 0; b < nBoxes; ++b) {
        const RectXYWH& box = boxes[b];
        if (!bOdd && !CheckFlatOnLine(view, p, box, r))
            continue;
        if (ClassifyLabel(box) != kNetLabelFlat)
            continue;
        if (!bCheckBelow)
            return box;
        bool bRefused = false;
        // Walks over the strokes to the right as long as they touch the box. One that reaches
        // below the box speaks against a flat, and the next box is tried; the first stroke clear
        // of the box ends the walk.
        for (int k = nSign - 1; k >= 0; --k) {
            const RectXYWH& s = stave.m_strokes[k];
            if (!KsOverlapsBoth(s, box))
                break;
            if (s.top + s.height > box.top + box.height) {
                bRefused = true;
                break;
            }
        }
        if (!bRefused)
            return box;
    }
    return RectXYWH();
}

// Looks for two flats side by side and writes the candidate only when the net has confirmed both.
// Otherwise it goes on from the next stroke.
bool FlatSignatureRecognizer::FindFirstAccidentals(KeyStaveView& view, int nStart, KeySignatureCandidate& candidate)
{
    const int sp = view.Spacing();
    const int nEnd = nStart + (view.Right() - nStart - 10);
    int s = nStart;
    while (s < nEnd) {
        RectXYWH r1, r2;
        int i1 = -1, i2 = -1;
        if (!FindFlatCandidate(view, s, nEnd - s, m_tables[0], nullptr, nullptr, r1, &i1))
            return false;
        // The second stem must start beyond the right edge of the first, within about two spaces.
        if (FindFlatCandidate(view, r1.left + r1.width + 1, 2 * sp, m_tables[1], &r1, nullptr, r2, &i2)) {
            const RectXYWH b1 = ClassifyFlat(view, m_positions[0], i1, true);
            if (!KsIsEmptyRect(b1)) {
                const RectXYWH b2 = ClassifyFlat(view, m_positions[1], i2, false);
                if (!KsIsEmptyRect(b2)) {
                    candidate.rects[0] = b1;
                    candidate.rects[1] = b2;
                    candidate.count = 2;
                    return true;
                }
            }
        }
        // The stroke found lies right of s, so this moves the search forward on each failure.
        s = r1.left + 1;
    }
    return false;
}

// Adds the third to seventh flat, giving each a window of two spaces from the left edge of the box
// before.
void FlatSignatureRecognizer::FindFurtherAccidentals(KeyStaveView& view, KeySignatureCandidate& candidate)
{
    const int sp = view.Spacing();
    for (int k = 2; k < kKeySigRects && candidate.count == k; ++k) {
        int s = candidate.rects[k - 1].left;
        const int nEnd = s + 2 * sp;
        while (s < nEnd) {
            RectXYWH r;
            int nIndex = -1;
            if (!FindFlatCandidate(view, s, nEnd - s, m_tables[k], &candidate.rects[k - 1], &candidate.rects[k - 2], r,
                                   &nIndex))
                return;
            const RectXYWH box = ClassifyFlat(view, m_positions[k], nIndex, k % 2 == 0);
            if (!KsIsEmptyRect(box)) {
                candidate.rects[k] = box;
                candidate.count = k + 1;
                break;
            }
            // A stroke the net refuses does not end the row yet; the next one within the same
            // window is tried.
            s = r.left + 1;
        }
        // The window ran out without a flat, so the signature ends with those already stored.
        if (candidate.count != k + 1)
            return;
    }
}

TrebleFlatSignatureRecognizer::TrebleFlatSignatureRecognizer(CPageRecognizer& rec) : FlatSignatureRecognizer(rec, 0)
{
    for (int k = 0; k < kKeySigRects; ++k)
        KsFillFlatTable(m_trebleTables[k], kKsTrebleFlatTests[k][0], kKsTrebleFlatTests[k][1]);
}

// Treats each stroke in turn as the first flat and follows the stored order to the right,
// comparing strokes with strokes instead of using column windows. Since any stroke may start a
// row, the candidates of one stave can overlap.
int TrebleFlatSignatureRecognizer::RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst)
{
    KeyStaveView view(m_rec, stave);
    int n = nFirst;
    if (!view.Valid())
        return n;
    const int sp = view.Spacing();
    const RectXYWH* pSigns = stave.m_strokes;
    // Starts right of the previous flat within 2 sp, or covers its left edge.
    auto within = [&](const RectXYWH& r, const RectXYWH& previous) {
        return (r.left > previous.left && r.left <= previous.left + 2 * sp) ||
               (r.left <= previous.left && previous.left < r.left + r.width);
    };
    auto passes = [&](const RectXYWH& r, const RectXYWH& previous, const FlatTable& t) {
        // The extra tests apply only to a stroke more than sp + 1 right of the one before; a
        // closer one has to meet just the general list.
        if (r.left > previous.left + sp + 1 && !PassesFlatTests(view, r, t.apart, t.apartCount))
            return false;
        return PassesFlatTests(view, r, t.always, t.alwaysCount);
    };
    for (int i1 = KsStrokeCount(stave) - 1; i1 >= 0 && n < kKeySigGroupCandidates; --i1) {
        const RectXYWH& f1 = pSigns[i1];
        const FlatTable& t1 = m_trebleTables[0];
        if (!PassesFlatTests(view, f1, t1.always, t1.alwaysCount))
            continue;
        // Keeps the stroke index of each accepted flat, because the next searches continue from
        // the stroke and not from the classified box.
        int index[kKeySigRects] = {i1};
        RectXYWH boxes[kKeySigRects];
        int nCount = 0;
        for (int k = i1 - 1; k >= 0; --k) {
            const RectXYWH& r = pSigns[k];
            // Strokes further on lie still further right, so the first one out of reach ends the
            // search.
            if (!within(r, f1))
                break;
            if (passes(r, f1, m_trebleTables[1])) {
                const RectXYWH b1 = ClassifyFlat(view, m_positions[0], i1, true);
                const RectXYWH b2 = KsIsEmptyRect(b1) ? RectXYWH() : ClassifyFlat(view, m_positions[1], k, false);
                if (!KsIsEmptyRect(b2)) {
                    boxes[0] = b1;
                    boxes[1] = b2;
                    index[1] = k;
                    nCount = 2;
                    break;
                }
            }
            // A stroke level with the first flat that did not yield a pair ends the search, so a
            // second flat is not accepted from beyond it.
            if (KsOverlapsVertically(r, f1))
                break;
        }
        if (nCount < 2)
            continue;
        for (int f = 2; f < kKeySigRects && nCount == f; ++f) {
            const RectXYWH& previous = pSigns[index[f - 1]];
            const RectXYWH& named = pSigns[index[f - 2]];
            for (int k = index[f - 1] - 1; k >= 0; --k) {
                const RectXYWH& r = pSigns[k];
                if (!within(r, previous))
                    break;
                // The flat two before gives the level the new one must share; a stroke at another
                // height is skipped, not taken as the end of the row.
                if (!KsOverlapsVertically(r, named) || !passes(r, previous, m_trebleTables[f]))
                    continue;
                const RectXYWH box = ClassifyFlat(view, m_positions[f], k, f % 2 == 0);
                if (!KsIsEmptyRect(box)) {
                    boxes[f] = box;
                    index[f] = k;
                    nCount = f + 1;
                    break;
                }
            }
        }
        // The slot is claimed only after at least two flats are certain, so unlike in the other
        // loops there is nothing to clear on failure.
        KeySignatureCandidate& c = pCandidates[n++];
        c = KeySignatureCandidate{};
        c.stave = view.Index();
        c.clefKind = 0;
        c.kind = kKeyAccFlats;
        c.count = nCount;
        std::copy(boxes, boxes + nCount, c.rects);
    }
    return n;
}

// --- stroke pairs: C-clef sharps and naturals ----------------------------------------

ProbeTemplate BuildCClefSharpTemplate(int p)
{
    // Derives the probes from the position instead of a table. For p = 1 the space at 1 needs 750
    // per mille while 5 may have at most 400 and 7 and 9 at most 350; the spaces next to the
    // centre, -1 and 3, are left untested.
    ProbeTemplate t;
    t.position = p;
    if ((p & 1) != 0) {
        t.Add(p, 750, true);
        for (int i = -1; i <= 9; i += 2) {
            const int d = std::abs(i - p);
            if (d == 4)
                t.Add(i, 400, false);
            else if (d >= 6)
                t.Add(i, 350, false);
        }
    } else {
        // On a line the two adjoining spaces are tested instead of one. For p = 2 these are 1 and
        // 3 at 600 or more, with 7 and 9 at most 350.
        t.Add(p - 1, 600, true);
        t.Add(p + 1, 600, true);
        for (int i = -1; i <= 9; i += 2) {
            if (std::abs(i - p) >= 5)
                t.Add(i, 350, false);
        }
    }
    return t;
}

// Takes the probes of the sharp and, if restricted, keeps one side of them: for a left stroke
// those at p and above, for a right stroke those at p and below. With p = 3 the left keeps 3 and
// -1, the right keeps 3, 7 and 9.
ProbeTemplate BuildNaturalTemplate(int p, int nLeftStroke, bool bRestrict)
{
    const ProbeTemplate full = BuildCClefSharpTemplate(p);
    if (!bRestrict)
        return full;
    ProbeTemplate t;
    t.position = p;
    for (int k = 0; k < full.count; ++k) {
        const ProbeTemplate::Probe& probe = full.probes[k];
        if (nLeftStroke == 0 ? probe.position < p : probe.position > p)
            continue;
        t.Add(probe.position, probe.threshold, probe.atLeast != 0);
    }
    return t;
}

StrokePair FindStrokePair(const KeyStaveView& view, int nStart, int nWidth, const ProbeTemplate& leftTemplate,
                          const ProbeTemplate& rightTemplate)
{
    // Three results are possible, and callers tell them apart: an empty left box means nothing is
    // left in the window, an empty right box alone means a stroke without a partner, and two boxes
    // are a pair.
    StrokePair out;
    int x1 = SharpSignatureRecognizer::FindStrokeColumn(view, nStart, nWidth, leftTemplate);
    if (x1 < 0)
        return out;
    x1 = RefineStrokeColumn(view, x1, leftTemplate.position);
    LinesAtX lines;
    view.LinesAt(nStart, lines);
    const int p = leftTemplate.position;
    const int y0 = KeyStaveView::Y(lines, p - 3);
    out.left = RectXYWH(x1, y0, 2, KeyStaveView::Y(lines, p + 3) - y0 + 1);
    const int sp = view.Spacing();
    // With spacing 12 the right stroke is sought from 5 to 11 columns beyond the left one.
    const int nWindow = x1 + (2 * sp + 2) / 5, nWindowWidth = sp - (2 * sp + 2) / 5;
    int x2 = SharpSignatureRecognizer::FindStrokeColumn(view, nWindow, nWindowWidth, rightTemplate);
    if (x2 >= 0) {
        x2 = RefineStrokeColumn(view, x2, rightTemplate.position);
        // A refined column outside the window may belong to another stroke, so the pair then stays
        // without a right box.
        if (x2 >= nWindow && x2 < nWindow + nWindowWidth) {
            // The right box takes over the rows of the left, which keeps the ink counts of the two
            // comparable.
            out.right = out.left;
            out.right.left = x2;
        }
    }
    return out;
}

// Adds up the ink of all four strokes at their expected height and again one position higher and
// one lower. If a shifted sum is larger, the signs stand at other positions than assumed and the
// pair is refused; equal sums pass.
bool CheckStrokesCentred(const KeyStaveView& view, const StrokePair* pPairs, const std::int32_t* pPositions)
{
    int nCentred = 0, nRaised = 0, nLowered = 0;
    LinesAtX lines;
    for (int s = 0; s < 2; ++s) {
        const int p = pPositions[s];
        view.LinesAt(KsPairMiddle(pPairs[s]), lines);
        for (const RectXYWH* pBox : {&pPairs[s].left, &pPairs[s].right}) {
            const int x = pBox->left;
            nCentred += view.Black(x, 2, KeyStaveView::Y(lines, p - 3), KeyStaveView::Y(lines, p + 3) + 1);
            nRaised += view.Black(x, 2, KeyStaveView::Y(lines, p - 4), KeyStaveView::Y(lines, p + 2) + 1);
            nLowered += view.Black(x, 2, KeyStaveView::Y(lines, p - 2), KeyStaveView::Y(lines, p + 4) + 1);
        }
    }
    return nCentred >= nRaised && nCentred >= nLowered;
}

// Compares each of four strokes with itself moved up and down by one position and wants at least
// three to be darkest where expected. One stroke may therefore fail, for instance through touching
// ink.
bool CheckNaturalStrokes(const KeyStaveView& view, const StrokePair* pPairs, int p1, int p2)
{
    int nCounted = 0;
    LinesAtX lines;
    for (int s = 0; s < 2; ++s) {
        const int p = s == 0 ? p1 : p2;
        view.LinesAt(KsPairMiddle(pPairs[s]), lines);
        auto y = [&](int q) { return KeyStaveView::Y(lines, q); };
        const int xl = pPairs[s].left.left, xr = pPairs[s].right.left;
        // The left stroke of a natural reaches further up and the right one further down, so the
        // left is measured from halfway between p - 4 and p - 3 to p + 2 and the right from p - 2
        // to halfway between p + 3 and p + 4. Entry 0 is the expected place, 1 is higher, 2 is
        // lower.
        const int leftSums[3] = {view.Black(xl, 3, (y(p - 4) + y(p - 3)) / 2, y(p + 2) + 1),
                                 view.Black(xl, 3, (y(p - 5) + y(p - 4)) / 2, y(p + 1) + 1),
                                 view.Black(xl, 3, (y(p - 3) + y(p - 2)) / 2, y(p + 3) + 1)};
        const int rightSums[3] = {view.Black(xr, 3, y(p - 2), (y(p + 4) + y(p + 3) + 1) / 2),
                                  view.Black(xr, 3, y(p - 3), (y(p + 3) + y(p + 2) + 1) / 2),
                                  view.Black(xr, 3, y(p - 1), (y(p + 5) + y(p + 4) + 1) / 2)};
        for (const int* pSums : {leftSums, rightSums}) {
            if (pSums[0] >= pSums[1] && pSums[0] >= pSums[2])
                ++nCounted;
        }
    }
    return nCounted >= 3;
}

// Must run before the two search methods, which read the positions of the current clef from here.
void CClefSharpSignatureRecognizer::SetClefKind(int nClefKind)
{
    GetAccidentalPositions(kKeyAccSharps, nClefKind, m_positions);
}

// Recognises the clef by its first two positions and tests spaces that those sharps leave free.
// Sharps on 6 and 2, for example, must be light at 1 and at 7 respectively. Any other pair of
// positions is refused.
bool CClefSharpSignatureRecognizer::CheckFirstPair(KeyStaveView& view, const StrokePair& first,
                                                   const StrokePair& second)
{
    const int a = m_positions[0], b = m_positions[1];
    if (a == 6 && b == 2)
        return CheckInkAtPosition(view, first, 1, 600, 2) && CheckInkAtPosition(view, second, 7, 600, 2);
    if (a == 1 && b == 4)
        return CheckInkAtPosition(view, first, 7, 600, 0) && CheckInkAtPosition(view, second, -1, 600, 0);
    if (a == 5 && b == 1)
        return CheckInkAtPosition(view, first, -1, 600, 0) && CheckInkAtPosition(view, second, 7, 600, 0);
    return false;
}

int CClefSharpSignatureRecognizer::RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst)
{
    KeyStaveView view(m_rec, stave);
    int n = nFirst;
    if (!view.Valid())
        return n;
    // Searches the whole stave anew for each clef kind. The finds share one group, so the same
    // signs may appear under more than one kind, and a full group ends the later searches.
    for (int nClef : {2, 3, 4, 5}) {
        SetClefKind(nClef);
        int nStart = view.Left() + 10;
        while (n < kKeySigGroupCandidates) {
            KeySignatureCandidate& c = pCandidates[n];
            c = KeySignatureCandidate{};
            c.stave = view.Index();
            // The candidate carries kind 2 whichever C clef matched; the clef whose positions
            // fitted is not recorded.
            c.clefKind = 2;
            c.kind = kKeyAccSharps;
            c.count = 2;
            if (!FindFirstAccidentals(view, nStart, c)) {
                c = KeySignatureCandidate{};
                break;
            }
            FindFurtherAccidentals(view, c);
            ++n;
            const RectXYWH& last = c.rects[c.count - 1];
            // Resumes at the last column of the final box, whose margin lies beyond the right
            // stroke, and at least one column further than before.
            nStart = std::max(last.left + last.width - 1, nStart + 1);
        }
    }
    return n;
}

bool CClefSharpSignatureRecognizer::FindFirstAccidentals(KeyStaveView& view, int nStart,
                                                         KeySignatureCandidate& candidate)
{
    const ProbeTemplate t1 = BuildCClefSharpTemplate(m_positions[0]);
    const ProbeTemplate t2 = BuildCClefSharpTemplate(m_positions[1]);
    const int sp = view.Spacing();
    const int nEnd = view.Right() - 9;
    int c = nStart;
    int a = INT_MIN;
    for (bool bFirst = true;; bFirst = false) {
        // After a failure the search resumes just behind the left stroke last tried. The
        // refinement may have moved that stroke back to c or before it; stepping on by 2 then
        // keeps the loop from repeating itself.
        if (!bFirst)
            c = c < a ? a : c + 2;
        if (c >= nEnd)
            return false;
        const StrokePair p1 = FindStrokePair(view, c, nEnd - c, t1, t1);
        // No left stroke up to the end of the stave means that no later start can succeed, so this
        // ends the search, whereas a missing right stroke only moves it on.
        if (KsIsEmptyRect(p1.left))
            return false;
        a = p1.left.left + 1;
        if (KsIsEmptyRect(p1.right))
            continue;
        const StrokePair p2 = FindStrokePair(view, p1.right.left + p1.right.width, (3 * sp + 1) / 2, t2, t2);
        if (KsIsEmptyRect(p2.left) || KsIsEmptyRect(p2.right))
            continue;
        const StrokePair pairs[2] = {p1, p2};
        // The tests on ink come before the two calls of the net below, so pairs that fail them
        // never reach it.
        if (!CheckStrokesCentred(view, pairs, m_positions) || !CheckStrokeBalance(view, p1.left, p1.right) ||
            !CheckStrokeBalance(view, p2.left, p2.right) || !CheckFirstPair(view, p1, p2))
            continue;
        const RectXYWH r1 = ClassifySharp(view, p1, m_positions[0]);
        if (KsIsEmptyRect(r1))
            continue;
        const RectXYWH r2 = ClassifySharp(view, p2, m_positions[1]);
        if (KsIsEmptyRect(r2))
            continue;
        candidate.rects[0] = r1;
        candidate.rects[1] = r2;
        candidate.count = 2;
        return true;
    }
}

void CClefSharpSignatureRecognizer::FindFurtherAccidentals(KeyStaveView& view, KeySignatureCandidate& candidate)
{
    const int sp = view.Spacing();
    for (int k = 2; k < kKeySigRects && candidate.count == k; ++k) {
        const RectXYWH& previous = candidate.rects[k - 1];
        // Starts a little inside the previous box, whose right edge includes a margin. With
        // spacing 12, a box from 100 of width 19 gives 119 - 5 - 1 = 113.
        const int nStart = previous.left + previous.width - (2 * sp + 2) / 5 - 1;
        const ProbeTemplate t = BuildCClefSharpTemplate(m_positions[k]);
        const StrokePair pair = FindStrokePair(view, nStart, sp, t, t);
        if (KsIsEmptyRect(pair.left) || KsIsEmptyRect(pair.right))
            return;
        const RectXYWH r = ClassifySharp(view, pair, m_positions[k]);
        if (KsIsEmptyRect(r))
            return;
        candidate.rects[k] = r;
        candidate.count = k + 1;
    }
}

// Naturals cancel earlier accidentals and stand in their places, so each row is the order of some
// sharp or flat signature: the first is that of treble sharps, the second that of treble flats.
const std::int32_t NaturalSignatureRecognizer::kSequences[8][kKeySigRects] = {
    {0, 3, -1, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3, 7}, {2, 5, 1, 4, 7, 3, 6}, {6, 3, 7, 4, 8, 5, 10},
    {6, 2, 5, 1, 4, 0, 3},  {3, 0, 4, 1, 5, 2, 6}, {1, 4, 0, 3, 6, 2, 5}, {5, 2, 6, 3, 7, 4, 8},
};

// Tries every sequence over the whole stave, so the same naturals can be found several times. The
// clean-up at the end compares only this stave's finds, from nFirst on, and the total returned may
// be lower than the number collected.
int NaturalSignatureRecognizer::RecognizeStave(CLocStave& stave, KeySignatureCandidate* pCandidates, int nFirst)
{
    KeyStaveView view(m_rec, stave);
    int n = nFirst;
    if (!view.Valid())
        return n;
    for (const auto& sequence : kSequences) {
        int nStart = view.Left() + 10;
        while (n < kKeySigGroupCandidates) {
            KeySignatureCandidate& c = pCandidates[n];
            c = KeySignatureCandidate{};
            c.stave = view.Index();
            c.clefKind = 0;
            c.kind = kKeyAccNaturals;
            c.count = 2;
            // Besides filling the first two boxes this gives the column from which the third
            // natural is sought; a negative value means that no further pair exists for this
            // sequence.
            const int x = FindFirstNaturals(view, nStart, c, sequence[0], sequence[1]);
            if (x < 0) {
                c = KeySignatureCandidate{};
                break;
            }
            FindFurtherNaturals(view, x, sequence, c);
            ++n;
            const RectXYWH& last = c.rects[c.count - 1];
            nStart = std::max(last.left + last.width + 4, nStart + 1);
        }
    }
    return RemoveOverlappingNaturals(pCandidates, nFirst, n);
}

int NaturalSignatureRecognizer::FindFirstNaturals(KeyStaveView& view, int nStart, KeySignatureCandidate& candidate,
                                                  int p1, int p2) const
{
    // The outer strokes of the pair, left of the first and right of the second, use the full
    // template. The two inner ones are tested only on the side to which they extend.
    const ProbeTemplate l1 = BuildNaturalTemplate(p1, 1, false), r1 = BuildNaturalTemplate(p1, 0, true);
    const ProbeTemplate l2 = BuildNaturalTemplate(p2, 1, true), r2 = BuildNaturalTemplate(p2, 0, false);
    const int sp = view.Spacing();
    const int nEnd = view.Right() - 9;
    int c = nStart;
    int a = INT_MIN;
    for (bool bFirst = true;; bFirst = false) {
        if (!bFirst)
            c = c < a ? a : c + 2;
        if (c >= nEnd)
            return -1;
        const StrokePair pair1 = FindStrokePair(view, c, nEnd - c, l1, r1);
        if (KsIsEmptyRect(pair1.left))
            return -1;
        a = pair1.left.left + 1;
        if (KsIsEmptyRect(pair1.right))
            continue;
        // If the second natural stands lower, it is sought behind the right stroke of the first.
        // If it stands higher it may reach over the first, so the search begins just behind the
        // left stroke, 2 columns on with spacing 12.
        const int x2 = p1 < p2 ? pair1.right.left + pair1.right.width : pair1.left.left + (sp + 2) / 5;
        // The left stroke of the second must begin less than about two thirds of a space, 8
        // columns with spacing 12, past the right stroke of the first.
        const int nLimit = pair1.right.left + (2 * sp + 1) / 3;
        const StrokePair pair2 = FindStrokePair(view, x2, nLimit - x2, l2, r2);
        if (KsIsEmptyRect(pair2.left) || KsIsEmptyRect(pair2.right))
            continue;
        // The refinement can pull the left stroke of the second back onto the right stroke of the
        // first; one stroke must not serve both signs.
        if (p1 < p2 && KsOverlapsBoth(pair2.left, pair1.right))
            continue;
        const StrokePair pairs[2] = {pair1, pair2};
        if (!CheckNaturalStrokes(view, pairs, p1, p2))
            continue;
        const RectXYWH n1 = ClassifyNatural(view, pair1, p1);
        if (KsIsEmptyRect(n1))
            continue;
        const RectXYWH n2 = ClassifyNatural(view, pair2, p2);
        if (KsIsEmptyRect(n2))
            continue;
        candidate.rects[0] = n1;
        candidate.rects[1] = n2;
        candidate.count = 2;
        // The last column of the second natural's left stroke, not of its box, since the next
        // natural may begin within that box.
        return pair2.left.left + pair2.left.width - 1;
    }
}

void NaturalSignatureRecognizer::FindFurtherNaturals(KeyStaveView& view, int x, const std::int32_t* pSequence,
                                                     KeySignatureCandidate& candidate) const
{
    const int sp = view.Spacing();
    int nStart = x + (2 * sp + 2) / 5;
    for (int k = 2; k < kKeySigRects && candidate.count == k; ++k) {
        const int p = pSequence[k], q = pSequence[k - 1];
        // The last natural has no successor; 1000 lies below any position, so its right stroke
        // gets the full template.
        const int nNext = k + 1 < kKeySigRects ? pSequence[k + 1] : 1000;
        // The left stroke is restricted when this natural stands higher than the one before, the
        // right one when the next stands higher. In 0, 3, -1, 2 the third at -1 has a restricted
        // left and a full right template.
        const ProbeTemplate l = BuildNaturalTemplate(p, 1, p < q);
        const ProbeTemplate r = BuildNaturalTemplate(p, 0, nNext < p);
        const StrokePair pair = FindStrokePair(view, nStart, sp, l, r);
        if (KsIsEmptyRect(pair.left) || KsIsEmptyRect(pair.right))
            return;
        const RectXYWH box = ClassifyNatural(view, pair, p);
        if (KsIsEmptyRect(box))
            return;
        candidate.rects[k] = box;
        candidate.count = k + 1;
        // The next window is counted from this left stroke, so neighbouring naturals may
        // interlock.
        nStart = pair.left.left + (2 * sp + 2) / 5;
    }
}

// The box reaches half a position further up and down than that of a sharp, from about p - 3.5 to
// p + 3.5, to take in the longer strokes of a natural.
RectXYWH NaturalSignatureRecognizer::ClassifyNatural(const KeyStaveView& view, const StrokePair& pair, int p) const
{
    int nLeft = 0, nWidth = 0;
    KsPairBoxColumns(pair, view.Spacing(), nLeft, nWidth);
    LinesAtX lines;
    view.LinesAt(KsPairMiddle(pair), lines);
    auto y = [&](int q) { return KeyStaveView::Y(lines, q); };
    const int nTop = (y(p - 4) + y(p - 3)) / 2, nBottom = (y(p + 4) + y(p + 3)) / 2;
    const RectXYWH rect(nLeft, nTop, nWidth, nBottom - nTop + 1);
    return ClassifyLabel(rect) == kNetLabelNatural ? rect : RectXYWH();
}

// Keeps the better of two overlapping finds and closes the gaps in place, preserving their order.
// It compares no stave numbers, so the range passed in must belong to a single stave.
int NaturalSignatureRecognizer::RemoveOverlappingNaturals(KeySignatureCandidate* pCandidates, int nFirst, int nEnd)
{
    // Measures how uneven the boxes are, since naturals of one signature should be about equally
    // wide. Widths 18, 19 and 23 have a mean of 20 and give 2 + 1 + 3 = 6.
    auto deviation = [](const KeySignatureCandidate& c) {
        const int n = std::clamp<int>(c.count, 0, kKeySigRects);
        if (n == 0)
            return 0;
        int nSum = 0;
        for (int i = 0; i < n; ++i)
            nSum += c.rects[i].width;
        const int nMean = nSum / n;
        int nDeviation = 0;
        for (int i = 0; i < n; ++i)
            nDeviation += std::abs(c.rects[i].width - nMean);
        return nDeviation;
    };
    // Moves the later candidates down by one and empties the slot that falls free at the end. The
    // total is passed by reference so that both loops see the shorter range.
    auto erase = [&](int i, int& n) {
        for (int k = i; k + 1 < n; ++k)
            pCandidates[k] = pCandidates[k + 1];
        --n;
        pCandidates[n] = KeySignatureCandidate{};
    };
    int n = nEnd;
    for (int a = nFirst; a < n;) {
        bool bRemovedA = false;
        for (int b = a + 1; b < n;) {
            const RectXYWH ra = pCandidates[a].Bounds(), rb = pCandidates[b].Bounds();
            const int nMinWidth = std::min(ra.width, rb.width);
            // The common width must reach 15 per cent of the narrower find, 15 columns of 100; the
            // test for a positive width comes first and protects the division.
            if (KsOverlapsBoth(ra, rb) && nMinWidth > 0 && HorizontalOverlap(ra, rb) * 1000 / nMinWidth >= 150) {
                bool bRemoveB;
                // More naturals win; with equal counts the more even widths win, and if these tie
                // as well the earlier find stays.
                if (pCandidates[a].count != pCandidates[b].count)
                    bRemoveB = pCandidates[b].count < pCandidates[a].count;
                else
                    bRemoveB = deviation(pCandidates[a]) <= deviation(pCandidates[b]);
                if (bRemoveB) {
                    erase(b, n);
                    // The next candidate has moved into slot b, so b must not be advanced.
                    continue;
                }
                erase(a, n);
                bRemovedA = true;
                break;
            }
            ++b;
        }
        // If a was removed, its slot now holds the next candidate, which is compared with those
        // behind it from the beginning.
        if (!bRemovedA)
            ++a;
    }
    return n;
}

} // namespace bv
