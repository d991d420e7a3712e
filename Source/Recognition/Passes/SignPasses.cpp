/*
 * Turns the strokes found along the staves into stem records, then carries those records through
 * the passes that give them heads, beams and attachments, settle which stave owns them and rub
 * them out of the page image. The shared state is the stem list of each stave, edited in place: a
 * removal shifts the later indices, so loops step back or run from the end. Stems stand from right
 * to left in a stave, and the early breaks depend on that. Strokes are needed before heads, heads
 * before BeamPass (which removes stems without notes), and ErasePass before LineSymbolPass, which
 * needs its page copy.
 */
#include "Recognition/Passes/SignPasses.h"

#include "Recognition/Recognizers/Marks/Arpeggios.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/Passes/GraceNotes.h"
#include "Recognition/Recognizers/ClefsKeysTimes/KeySignaturePass.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Notes/NoteHeads.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Passes/StemChecks.h"
#include "Recognition/Passes/StemLists.h"
#include "Recognition/Recognizers/Marks/Symbols.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Mac/MacMFC/SettingsServices.h"

#include "Logging.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bv {

namespace signpass_detail {

// The line rows of a sample start at p[2], so the height is the last row less the first. A sample
// without lines gives 0, and the difference is cut to 16 bits.
int firstSampleHeight(const StaveRecord& stave)
{
    const std::int32_t* p = stave.FirstSample();
    const int n = SampleLineCount(p);
    return n > 0 ? std::int16_t(p[2 + n - 1] - p[2]) : 0;
}

} // namespace signpass_detail

// Packs two head measures into one 16-bit value, the first in the low byte and the second in the
// high byte. The packing holds while the first is below 256, since anything more carries into the
// second.
std::uint16_t StaveHeadFactors(const StaveRecord& stave)
{
    const std::int32_t* p = stave.FirstSample();
    std::uint16_t lo, hi;
    if (SampleLineCount(p) >= 3) {
        // Adding 2 before the shift rounds the quarter of the height to the nearest whole. With H
        // = 64 the quarter is 16, lo is 16 + 80 / 32 = 18, hi is 16 + 72 / 16 = 20, and the result
        // is 18 + 256 * 20 = 5138.
        const std::uint16_t H = std::uint16_t(signpass_detail::firstSampleHeight(stave));
        lo = std::uint16_t(((H + 2) >> 2) + ((H + 16) >> 5));
        hi = std::uint16_t(((H + 2) >> 2) + ((H + 8) >> 4));
    } else {
        // With fewer than three lines the height says nothing about the spacing, so the recorded
        // spacing is used. A spacing of 16 gives lo = 16 + 8 = 24 and hi = 16 + 4 = 20.
        const int s = stave.w[kSwSpacing];
        lo = std::uint16_t(s + (s + 1) / 2);
        hi = std::uint16_t(s + (s + 2) / 4);
    }
    return std::uint16_t(lo + 256 * hi);
}

// Entry 0 is the block's header: v[0] holds the count and v[4] the count with the closing entry.
// The block needs room for three entries, because entry 2 is written when the count is 0 or 1.
// Answers whether a closing entry was made.
bool SetClosingEntry(BarlineEntry* pBlock, const StaveRecord& stave, int nSmallUnit)
{
    const int nEnd = pBlock[0].v[0];
    pBlock[0].v[4] = std::int16_t(nEnd);
    if (nEnd > 1)
        return false;
    // Copying entry 1 first carries its other values over; then the two column values are replaced
    // by the stave's right edge. With a right edge of 1000 and a small unit of 3, the entry runs
    // from 994 to 1000.
    pBlock[2] = pBlock[1];
    pBlock[2].v[0] = std::int16_t(stave.w[kSwRight] - 2 * nSmallUnit);
    pBlock[2].v[2] = std::int16_t(stave.w[kSwRight]);
    pBlock[0].v[4] = std::int16_t(nEnd + 1);
    return true;
}

// Ossia staves have no barline block, so the block number is the count of other staves before d.
// With the middle one of three staves an ossia, stave 2 gets block 1 and stave 1 gets -1, as does
// an index out of range.
int BarlineBlockOf(const StaveList& list, int d)
{
    const int n = std::clamp(list.count, 0, kMaxStaves);
    if (d < 0 || d >= n || list.records[d].w[kSwOssia])
        return -1;
    int k = 0;
    for (int i = 0; i < d; ++i)
        if (!list.records[i].w[kSwOssia])
            ++k;
    return k;
}

// Sets the current stave together with the neighbours that the other passes should look at, which
// are not always d - 1 and d + 1. Either neighbour is -1 when the walk runs off the list, and an
// index out of range leaves the list as it was.
void SetCurrentStave(StaveList& list, int d)
{
    const int n = std::clamp(list.count, 0, kMaxStaves);
    if (d < 0 || d >= n)
        return;
    auto split = [&list](int i) { return list.records[i].w[kSwSplit]; };
    int p = d - 1;
    while (p >= 0 && list.records[p].w[kSwOssia])
        --p;
    // Bit 4 of the nearest main stave opens a second walk, and bit 1 is what that walk steps over.
    // It therefore ends at the first stave that has no bit 1 and is no ossia, which can be p
    // itself.
    if (p >= 0 && (split(p) & 4)) {
        while (p >= 0 && ((split(p) & 1) || list.records[p].w[kSwOssia]))
            --p;
    }
    int q = d + 1;
    while (q < n && list.records[q].w[kSwOssia])
        ++q;
    // The downward walk mirrors the upward one with its own pair of bits: 0x20 opens it and 0x10
    // is stepped over.
    if (q < n && (split(q) & 0x20)) {
        while (q < n && ((split(q) & 0x10) || list.records[q].w[kSwOssia]))
            ++q;
    }
    list.previous = p;
    list.current = d;
    list.next = q < n ? q : -1;
    list.currentRecord = &list.records[d];
}

// True when the thin stems are at least half as many as the wide ones, counted in thousandths. Ten
// thin to twenty wide gives 500 and passes, nine gives 450 and does not. Without staves or without
// wide stems the answer is true, which also keeps the division from a zero divisor.
bool ThinStemsWanted(int nStaves, int nThin, int nWide)
{
    return !(nStaves > 0 && nWide > 0 && nThin * 1000 / nWide < 500);
}

// ---------------------------------------------------------------------------
// The recognizer's stave and stem passes.

namespace signpass_detail {

// A ledger line through column x near row y (within a quarter spacing): a
// thin black row run 1.4 to 4 spacings long.
bool LedgerLineAt(const CRleImage& page, int x, int y, int s)
{
    if (s <= 0 || x < 0 || x >= page.Width())
        return false;
    // The rows are clipped to the page, so a row near its edge is searched over fewer rows. A
    // failing row does not end the search, since the line may lie a little above or below y.
    for (int r = std::max(y - s / 4, 0); r <= y + s / 4 && r < page.Height(); ++r) {
        std::int16_t a = std::int16_t(x), b = 0;
        if (page.RowRunAt(&a, &b, r) != 0)
            continue;
        const int nLength = b - a;
        // The factor of 10 keeps the 1.4 in whole numbers. At a spacing of 20 a run of 28 to 80
        // columns passes; a run as long as a stave line is turned away by the upper bound.
        if (10 * nLength < 14 * s || nLength > 4 * s)
            continue;
        // Thin, at the run's middle column.
        std::int16_t t = std::int16_t(r), e = 0;
        const int m = (a + b) / 2;
        // The floor of 3 keeps small print usable: a spacing of 8 would allow 2 rows, but 3 are
        // accepted. A spacing of 20 allows 5.
        if (page.ColumnRunAt(m, &t, &e) == 0 && e - t <= std::max(3, s / 4))
            return true;
    }
    return false;
}

// The ledger lines of the upper stave reach the stem's top: one a spacing
// under the stave's bottom line h, the stem's top lying under it.
bool LedgersReachStem(const CRleImage& page, const CRect& stem, int h, int s)
{
    return s > 0 && stem.top > h + s && LedgerLineAt(page, stem.left, h + s, s);
}

// LineSpanAt answers a pair of rows for a column: x is the row of the top line and y the row of
// the bottom line. They are taken at the stem's own column so that a sloping stave is judged where
// the stem stands.
int topAt(const CLocStave& stave, int x) { return stave.LineSpanAt(x).x; }
int bottomAt(const CLocStave& stave, int x) { return stave.LineSpanAt(x).y; }
int heightOf(const CLocStave& stave) { return stave.Params().m_nHeight; }

// A stave without a record counts as a main stave.
bool isOssia(const CLocStave& stave)
{
    const StaveRecord* p = stave.Record();
    return p && p->w[kSwOssia];
}
// A stave without a record answers 0, so no split bit is seen and the walks do not step over it.
int splitOf(const CLocStave& stave)
{
    const StaveRecord* p = stave.Record();
    return p ? p->w[kSwSplit] : 0;
}
// Both edges belong to the stave. Without a record the answer is false, so a stem is not offered
// on the strength of an unknown extent.
bool holdsX(const CLocStave& stave, int x)
{
    const StaveRecord* p = stave.Record();
    return p && x >= p->w[kSwLeft] && x <= p->w[kSwRight];
}

RectXYWH xywh(const CRect& r) { return RectXYWH(r); }

} // namespace signpass_detail

void CPageRecognizer::InitStaveParams(int nStave, const StaveRecord& record, const RlePageInfo* pPage, int a, int b,
                                      int m)
{
    GetStave(nStave).Params().Init(&record, pPage, a, b, m);
}

// Thin strokes become stems at once, while wide ones are kept aside as candidates that
// AddStemMiddles may promote. The ends are refined last, when the list is complete. A failure
// outside the refining ends the work on this stave but keeps the stems already stored.
void CPageRecognizer::TakeStaveStems(int nStave, std::int16_t** ppWorkBuffers)
{
    try {
        CLocStave& stave = GetStave(nStave);
        std::vector<RectXYWH> thin, wide;
        TakeFinderStrokes(nStave, thin, wide);
        if (!stave.Params().m_nInitialised)
            throw CLocExc_BadStaveParams();
        stave.Params().m_ppWorkBuffers = ppWorkBuffers;
        for (const RectXYWH& r : wide) {
            // Empty rectangles and wide strokes beyond the array's room are passed over quietly; a
            // surplus of thin strokes below throws instead.
            if (r.width > 0 && r.height > 0 && stave.m_nStrokes < kStaveStrokes)
                stave.m_strokes[stave.m_nStrokes++] = r;
        }
        for (const RectXYWH& r : thin) {
            if (r.width <= 0 || r.height <= 0)
                continue;
            // The limit is one short of the array, so at least one slot is left for
            // AddStemMiddles. The throw skips both that step and the refining of ends.
            if (stave.m_nStems >= kStaveStems - 1)
                throw CLocExc_NoEmptyStem();
            CLocStem& stem = stave.m_stems[stave.m_nStems++];
            // The slot is an element of a fixed array and may still hold an earlier stem, so it is
            // cleared before the new rectangle goes in.
            stem.Clear();
            stem.SetRecognizer(this);
            stem.m_stemRect = r.ToCRect();
            stem.m_searchRect = stem.m_stemRect;
        }
        AddStemMiddles(stave);
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                // The inner try keeps a stem whose ends cannot be refined from stopping the rest.
                // Mode 0 is this first round; RefineAllStems runs the same step with mode 1.
                RefineStemEnds(*this, stave, stave.GetStem(j), 0);
            } catch (const CLocExc&) {
            }
        }
    } catch (const CLocExc&) {
    }
}

// The shared area is measured against the smaller of the two rectangles, so a short stroke lying
// on a long stem counts as covered. A stroke of 4 by 40 and a stem of 2 by 60 have areas 160 and
// 120; sharing 60 gives 500 and is just enough. An empty rectangle is never covered, which also
// avoids dividing by zero.
bool StrokeCoveredByStem(const RectXYWH& c, const RectXYWH& stem)
{
    const long long a = std::min<long long>(1LL * c.width * c.height, 1LL * stem.width * stem.height);
    if (a <= 0)
        return false;
    return 1000LL * IntersectionArea(c, stem) / a >= 500;
}

// Label 0 stands for no answer: it is returned without the nets or when the window leaves the
// page. Strokes whose window crosses the page edge are therefore not promoted by AddStemMiddles.
int StemMiddleLabel(CPageRecognizer& rec, const RectXYWH& window)
{
    if (!rec.m_pNets || !rec.IsRectInPage(window.left, window.top, window.width, window.height))
        return 0;
    noveral::SymbolData answer;
    rec.m_pNets->ClassifyStemMiddle(noveral::Rect{window.left, window.top, window.width, window.height}, answer);
    return answer.code;
}

// Promotes the wide strokes that no stem covers yet and whose middle the net labels as a stem.
// Stems added here take part in the cover test for the strokes that follow, so two strokes over
// the same ink give one stem.
void CPageRecognizer::AddStemMiddles(CLocStave& stave)
{
    const StaveRecord* pRecord = stave.Record();
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    for (int c = 0; c < stave.m_nStrokes; ++c) {
        const RectXYWH cand = stave.m_strokes[c];
        bool bCovered = false;
        for (int j = 0; j < stave.StemCount() && !bCovered; ++j)
            bCovered = StrokeCoveredByStem(cand, RectXYWH(stave.GetStem(j).m_stemRect));
        if (bCovered)
            continue;
        // The window is a square three spacings wide about the stroke's centre, so the net sees
        // the middle of the stroke and its surroundings, not its whole length.
        const int d = 3 * s;
        // The width less one makes this the middle of the columns covered: left 10 and width 5
        // cover columns 10 to 14, and (20 + 4) / 2 is 12.
        const int cx = (2 * cand.left + cand.width - 1) / 2, cy = (2 * cand.top + cand.height - 1) / 2;
        if (StemMiddleLabel(RectXYWH(cx - d / 2, cy - d / 2, d, d)) != kStemMiddleLabel)
            continue;
        // This throw is not caught here. In TakeStaveStems it reaches the outer handler, so the
        // ends of this stave's stems are not refined.
        if (stave.StemCount() >= kStaveStems)
            throw CLocExc_BadNumStem(stave.StemCount());
        CLocStem stem(this);
        stem.m_stemRect = cand.ToCRect();
        stem.m_searchRect = stem.m_stemRect;
        int p = 0;
        // Keeps the list running from right to left. A new stem goes behind those with the same
        // left edge; appending it instead would make the early breaks in later passes miss stems.
        while (p < stave.StemCount() && stave.GetStem(p).m_stemRect.left >= stem.m_stemRect.left)
            ++p;
        stave.InsertStemAt(p, stem);
    }
}

// Stores the median in the stave's params as well as returning it. For an even count it is the
// upper of the two middle values: widths 2, 3, 5 and 9 give 5. A stave without stems returns 0 and
// leaves the stored width alone.
int MedianStemWidth(CLocStave& stave)
{
    std::vector<int> widths;
    for (int j = 0; j < stave.StemCount(); ++j) {
        const CRect& r = stave.GetStem(j).m_stemRect;
        widths.push_back(r.right - r.left);
    }
    if (widths.empty())
        return 0;
    std::sort(widths.begin(), widths.end());
    stave.Params().m_nStemWidth = widths[widths.size() / 2];
    return stave.Params().m_nStemWidth;
}

void CPageRecognizer::MeasureStemWidths()
{
    for (int i = 0; i < StaveCount(); ++i)
        MedianStemWidth(*m_staves[i]);
}

// Offers a stem that no stave shares yet to a neighbour when its stroke reaches far enough across
// the gap. The stave above is tried first and the one below only if the stem is still not taken,
// so a stem gets at most one partner in a visit. ArbitrateStavePairs and DecideSharedStem later
// settle which of the two records stays.
void CPageRecognizer::ShareCrossStaffStems()
{
    using namespace signpass_detail;
    const int n = StaveCount();
    // A stem joins staves of one system only: every stave from a to b - 1
    // continues its system with the next.
    auto oneSystem = [this](int a, int b) {
        // With a equal to b the loop does not run and the answer is true. A stave without a record
        // breaks the chain.
        for (int k = a; k < b; ++k) {
            const StaveRecord* pRecord = m_staves[k]->Record();
            if (!pRecord || !(pRecord->w[kSwSystem] & 4))
                return false;
        }
        return true;
    };
    for (int i = 0; i < n; ++i) {
        CLocStave& si = *m_staves[i];
        // Half the stave's height is the depth a stem may reach into its own stave and still pass
        // the first of the two reach tests.
        const int b = heightOf(si) / 2;
        for (int j = 0; j < si.StemCount(); ++j) {
            CLocStem& stem = si.GetStem(j);
            if (stem.m_nTaken)
                continue;
            const int x = stem.m_stemRect.left;
            // Upwards.
            int u = i - 1;
            // The same walk as in SetCurrentStave: bit 4 on the stave above opens it and bit 1
            // marks the staves stepped over.
            if (!isOssia(si) && u >= 0 && (splitOf(*m_staves[u]) & 4)) {
                while (u >= 0 && (splitOf(*m_staves[u]) & 1))
                    --u;
            }
            // The stems of an ossia are offered to main staves, so the ossias next to it are
            // skipped.
            if (isOssia(si)) {
                while (u >= 0 && isOssia(*m_staves[u]))
                    --u;
            }
            for (; u >= 0 && !stem.m_nTaken; --u) {
                CLocStave& su = *m_staves[u];
                // An ossia covers part of the line's width; one that does not reach this column is
                // passed over and the walk goes on.
                if (isOssia(su) && !holdsX(su, x))
                    continue;
                const int hh = bottomAt(su, x), d = topAt(si, x);
                // A stem under the gap's middle whose heads lie on the upper
                // stave's ledger lines is offered to it too.
                const StaveRecord* pRecord = su.Record();
                const int sp = pRecord ? pRecord->w[kSwSpacing] : 0;
                // The ledger lines are looked for only when the stem starts more than a spacing
                // above its own stave. Otherwise it barely leaves that stave, and the page need
                // not be read.
                const bool bLedgers = stem.m_stemRect.top < d - sp &&
                                      LedgersReachStem(m_runPage, stem.m_stemRect, hh, sp);
                // The stem must start above the gap's middle or be reached by ledger lines. It
                // must also end in the upper half of its own stave or start within the lower half
                // of the other. With the gap from 200 to 300 and staves 80 high, a stem from 240
                // to 330 passes, since 240 < 250 and 330 < 340.
                if (oneSystem(u, i) && (stem.m_stemRect.top < (hh + d + 1) / 2 || bLedgers) &&
                    (stem.m_stemRect.bottom < d + b || stem.m_stemRect.top < hh + heightOf(su) / 2)) {
                    // Each record names the stave its stroke continues into.
                    stem.m_nStaveLink = 1;
                    // The link is set before the call so that the stored record points down to
                    // this stave. Afterwards the own record gets the opposite sign, or 0 if the
                    // stem was not taken.
                    su.AddStemSorted(stem);
                    stem.m_nStaveLink = stem.m_nTaken ? -1 : 0;
                    break;
                }
                // A main stave ends the search whether or not it took the stem. Past an ossia that
                // refused, the walk goes on to the stave behind it.
                if (isOssia(si) || !isOssia(su))
                    break;
            }
            if (stem.m_nTaken)
                continue;
            // Downwards.
            int w = i + 1;
            if (isOssia(si)) {
                while (w < n && isOssia(*m_staves[w]))
                    ++w;
            }
            for (; w < n; ++w) {
                CLocStave& sw = *m_staves[w];
                if (isOssia(sw) && !holdsX(sw, x))
                    continue;
                // Bit 0x20 on the lower stave bars sharing into it from above.
                if (!(splitOf(sw) & 0x20) && oneSystem(i, w)) {
                    const int hh = bottomAt(si, x), e = topAt(sw, x);
                    // Going down, the stem must pass three tenths of the gap, rounded: from 200 to
                    // 300 it has to end below row 230. With staves 80 high it must also start
                    // below row 160 or end below row 260, so that it does not run through most of
                    // the upper stave and then stop in the gap.
                    if (hh + ((e - hh) * 3 + 5) / 10 < stem.m_stemRect.bottom &&
                        (hh - b < stem.m_stemRect.top || e - heightOf(sw) / 2 < stem.m_stemRect.bottom)) {
                        stem.m_nStaveLink = -1;
                        sw.AddStemSorted(stem);
                        stem.m_nStaveLink = stem.m_nTaken ? 1 : 0;
                        break;
                    }
                }
                if (isOssia(si) || !isOssia(sw))
                    break;
            }
        }
    }
}

// Removes the stems that begin left of their stave's start column; one beginning exactly there
// stays. The walk runs from the end of the list, so a removal does not shift the stems still to be
// tested.
void CPageRecognizer::DropStemsBeforeContent(const std::int32_t* pStartX, int nCount)
{
    for (int i = 0; i < std::min(nCount, StaveCount()); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            if (stave.GetStem(j).m_stemRect.left < pStartX[i])
                RemoveStem(i, j);
        }
    }
}

// The second round of refining, with mode 1. A stem that fails keeps its record, and the others
// are still refined.
void CPageRecognizer::RefineAllStems()
{
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            for (int j = 0; j < stave.StemCount(); ++j) {
                try {
                    RefineStemEnds(*this, stave, stave.GetStem(j), 1);
                } catch (const CLocExc&) {
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// Slides a head-sized window along each row position of a stave and keeps the places where HeadAt
// finds a solid head. Neighbouring hits are joined during the scan, then the list is sorted and
// MergeHeadCandidates settles the overlaps between rows.
void CPageRecognizer::ScanAllHeadCandidates()
{
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            const StaveRecord* pRecord = stave.Record();
            // Rows are interpolated between two samples, so one sample is not enough. Such a stave
            // is skipped before its list is cleared and keeps what it held.
            if (!pRecord || pRecord->SampleCount() < 2)
                continue;
            const int s = pRecord->w[kSwSpacing];
            const int nLines = SampleLineCount(pRecord->FirstSample());
            // The window is an eighth wider than the head, and its half is rounded up: a head
            // width of 16 gives w = 18 and half = 9.
            const int w = stave.Params().m_nHeadWidthA * 9 / 8, half = (w + 1) / 2;
            stave.m_headCandidates.clear();
            // The windows of neighbouring columns share most of their columns.
            ColumnCountCache columnCounts(m_runPage);
            for (int p = -(2 * nLines - 2); p <= 2 * (2 * nLines - 2) - 1; ++p) {
                for (int k = 0; k + 1 < pRecord->SampleCount(); ++k) {
                    const std::int32_t* a = pRecord->Sample(k);
                    const std::int32_t* c = pRecord->Sample(k + 1);
                    const int ya = StavePositionY(a, p), yc = StavePositionY(c, p);
                    const int span = c[0] - a[0] + 1;
                    for (int j = a[0]; j <= c[0] - 2 && span > 0; ++j) {
                        // The row follows the slope between the two samples. From column 100 to
                        // 199 the span is 100; with the rows going from 50 to 60, column 149 gives
                        // 50 + 10 * 50 / 100 = 55.
                        const int y = ya + (yc - ya) * (j - a[0] + 1) / span;
                        if (j < 0 || j >= PageWidth() || y < 0 || y >= PageHeight())
                            continue;
                        std::int16_t ry = std::int16_t(y), rend = 0;
                        // A cheap look at the runs before the costly head test: the window's
                        // centre must be black. The cache helps only the test that follows.
                        if (m_runPage.ColumnRunAt(j, &ry, &rend) != 0)
                            continue;
                        const int t = rend - ry;
                        // The black run at the centre must be at least half a spacing and at most
                        // ten spacings high. At a spacing of 20 that is 10 to 200 rows, which
                        // turns away stave lines but lets a head with its stem through.
                        if (t < int(0.5 * s) || t > 10 * s)
                            continue;
                        // The window stays one row inside the spacing at each end: a spacing of 20
                        // gives rows y - 9 to y + 9.
                        const CRect window(j - half, y - s / 2 + 1, j + half, y + s / 2 - 1);
                        if (!HeadAt(stave, window, &columnCounts))
                            continue;
                        const RectXYWH r(window);
                        if (!stave.m_headCandidates.empty()) {
                            RectXYWH& last = stave.m_headCandidates.back();
                            const long long a1 = 1LL * r.width * r.height, a2 = 1LL * last.width * last.height;
                            // One head answers at many neighbouring columns. A hit in the same
                            // rows that shares more than 0.7 of the smaller area widens the last
                            // rectangle instead of starting a new one. Comparing with the last one
                            // is enough because the column moves rightwards.
                            if (last.top == r.top && last.height == r.height &&
                                IntersectionArea(last, r) > 0.7 * double(std::min(a1, a2))) {
                                const int right = std::max(last.left + last.width, r.left + r.width);
                                last.left = std::min(last.left, r.left);
                                last.width = right - last.left;
                                continue;
                            }
                        }
                        stave.m_headCandidates.push_back(r);
                    }
                }
            }
            // The sweep in MergeHeadCandidates ends a group at the first rectangle beyond the
            // group's right edge, which is correct only for a list sorted by left edge.
            std::stable_sort(stave.m_headCandidates.begin(), stave.m_headCandidates.end(),
                             [](const RectXYWH& x, const RectXYWH& y) { return x.left < y.left; });
            MergeHeadCandidates(stave);
        }
    } catch (const CLocExc&) {
    }
}

// Replaces each group of overlapping candidates by the heads that a stem search finds along the
// group's sides. The union itself is not kept, so a group in which nothing is found leaves the
// list. Candidates that overlap nothing pass through unchanged.
void CPageRecognizer::MergeHeadCandidates(CLocStave& stave)
{
    std::vector<RectXYWH>& list = stave.m_headCandidates;
    std::vector<RectXYWH> out, found;
    const StaveRecord* pRecord = stave.Record();
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    for (std::size_t a = 0; a < list.size();) {
        RectXYWH u = list[a];
        std::size_t b = a + 1;
        int nGroup = 1;
        // The right edge grows as rectangles join, so the group can reach candidates that did not
        // touch its first member.
        while (b < list.size() && list[b].left < u.left + u.width) {
            if (HorizontalOverlap(u, list[b]) > 0 && VerticalOverlap(u, list[b]) > 0) {
                CRect r = u.ToCRect();
                r |= list[b].ToCRect();
                u = RectXYWH(r);
                ++nGroup;
            } else {
                // Within the group's columns but not its rows: it goes straight to the result and
                // starts no group of its own, as the walk resumes at b.
                out.push_back(list[b]);
            }
            ++b;
        }
        a = b;
        if (nGroup == 1) {
            out.push_back(u);
            continue;
        }
        // Separate heads inside the union: a stem along each side.
        auto searchAlong = [&](int x0, int x1) {
            // A throwaway stem, two columns from edge to edge and as high as the union, borrows
            // the normal note search. It is not put in the stave's list; only the head rectangles
            // are taken from it.
            CLocStem probe(this);
            probe.m_stemRect = CRect(x0, u.top, x1, u.top + u.height - 1);
            probe.m_searchRect = probe.m_stemRect;
            try {
                probe.PrepareNoteSearch(stave.Params());
            } catch (const CLocExc&) {
                // A failing search adds nothing for this side, and the other side is still tried.
                return;
            }
            for (int k = 0; k < probe.m_nNotes; ++k)
                found.push_back(RectXYWH(probe.m_notes[k].headRect));
        };
        searchAlong(u.left, u.left + 2);
        // The right side is searched only when the union is wider than one head is likely to be.
        // At a spacing of 20 that means more than 35 columns.
        if (u.width > 1.75 * s)
            searchAlong(u.left + u.width - 3, u.left + u.width - 1);
    }
    out.insert(out.end(), found.begin(), found.end());
    // The found heads were appended behind the others, so the order by left edge has to be made
    // again.
    std::stable_sort(out.begin(), out.end(), [](const RectXYWH& x, const RectXYWH& y) { return x.left < y.left; });
    list = std::move(out);
}

// Removes head candidates that lie on a beam already held by a stem, since the black of a beam
// passes for a solid head.
void CPageRecognizer::DropBeamCoveredCandidates()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        const StaveRecord* pRecord = stave.Record();
        const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& stem = stave.GetStem(j);
            for (int e = 0; e < 2; ++e) {
                const BeamLine& beam = stem.m_beams[e];
                // A beam shorter than two spacings is no ground for dropping candidates, since ink
                // that short may be a head itself.
                if (!beam.valid || beam.end.x - beam.start.x + 1 < 2 * s)
                    continue;
                auto& list = stave.m_headCandidates;
                // Running from the end lets an erased entry shift only those already tested.
                for (int c = int(list.size()) - 1; c >= 0; --c) {
                    const RectXYWH& r = list[std::size_t(c)];
                    // A candidate goes if it meets the beam's first edge, the same edge shifted by
                    // the thickness, or what StemBeamConnectsToRect counts as part of the beam.
                    // The two edge tests alone would miss a rectangle lying wholly between the
                    // edges.
                    if (RectIntersectsSegment(r, beam.start.x, beam.start.y, beam.end.x, beam.end.y) ||
                        RectIntersectsSegment(r, beam.start.x, beam.start.y + beam.thickness, beam.end.x,
                                              beam.end.y + beam.thickness) ||
                        StemBeamConnectsToRect(*this, stave, stem, e, r))
                        list.erase(list.begin() + c);
                }
            }
        }
    }
}

// Widths of 2 or less count as thin and the rest as wide, so each stem falls into exactly one
// class. The flag is set anew on each call: 30 thin to 50 wide gives 600 and turns it on, 20 to 50
// gives 400 and turns it off.
void CPageRecognizer::TestThinStems()
{
    int nThin = 0, nWide = 0;
    const int n = StaveCount();
    for (int i = 0; i < n; ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            const CRect& r = stave.GetStem(j).m_stemRect;
            const int w = r.right - r.left;
            if (w < 3)
                ++nThin;
            if (w > 2)
                ++nWide;
        }
    }
    m_bThinStems = ThinStemsWanted(n, nThin, nWide) ? 1 : 0;
}

// Works in two rounds for each stave: all its stems are prepared before the first of them is
// searched. A stem whose preparation failed is still given its search.
void CPageRecognizer::FindAllStemNotes()
{
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            for (int j = 0; j < stave.StemCount(); ++j) {
                // One failing stem leaves the others searched.
                try {
                    stave.GetStem(j).PrepareNoteSearch(stave.Params());
                } catch (const CLocExc&) {
                }
            }
            for (int j = 0; j < stave.StemCount(); ++j) {
                try {
                    stave.GetStem(j).SearchNotes(stave.Params());
                } catch (const CLocExc&) {
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// Looks for a grace note beside stem j. When one is found, the ordinary notes lying on the
// recorded grace notes are taken away, so the same ink is not read twice. The list is checked
// against all recorded items, not just the newest.
bool CPageRecognizer::TakeGraceNoteBeside(CLocStave& stave, int j)
{
    // The search gets a copy, so nothing it changes in the stem reaches the stave's list.
    CLocStem copy(stave.GetStem(j));
    if (GraceNoteBesideStem(*this, stave, copy) != 1)
        return false;
    for (int g = 0; g < m_pGraceNotes->GetCount(); ++g) {
        const CLocMgr::TLocMgrData& item = m_pGraceNotes->GetItem(g);
        CLocStave* pA = StavePtr(item.key);
        if (!pA)
            continue;
        const RectXYWH ir(item.rect);
        for (int k = pA->StemCount() - 1; k >= 0; --k) {
            CLocStem& st = pA->GetStem(k);
            for (int nn = st.m_nNotes - 1; nn >= 0; --nn) {
                const RectXYWH hr(st.m_notes[nn].headRect);
                const long long a = std::min<long long>(1LL * hr.width * hr.height, 1LL * ir.width * ir.height);
                // Above 499 thousandths means at least half of the smaller rectangle is shared,
                // the same measure as in StrokeCoveredByStem.
                if (a > 0 && 1000LL * IntersectionArea(hr, ir) / a > 499)
                    st.RemoveNote(nn, true);
            }
            // This removes the stems that have just lost their last head, and also any stem of
            // that stave that had no notes before.
            if (st.m_nNotes == 0)
                RemoveStem(item.key, k);
        }
    }
    return true;
}

// With bWholeNotes set only the stems marked m_nWhole are looked at. DispatchCandidates uses that
// for the notes which appear after the first run. The stem count is read anew on each turn because
// TakeGraceNoteBeside may remove stems.
void CPageRecognizer::GraceNotePass(bool bWholeNotes)
{
    if (!m_pGraceNotes)
        return;
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            for (int j = 0; j < stave.StemCount(); ++j)
                if (!bWholeNotes || stave.GetStem(j).m_nWhole)
                    TakeGraceNoteBeside(stave, j);
        }
    } catch (const CLocExc&) {
    }
}

// ---------------------------------------------------------------------------
// Beam, erase and late passes.

void CPageRecognizer::DropNotelessStems()
{
    // Removes the stems that got no notes. A stroke that touches no head and no accidental
    // anywhere may be a barline, so it is handed to the barline items before its record goes.
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            try {
                CLocStem& stem = stave.GetStem(j);
                if (stem.m_nNotes > 0)
                    continue;
                const RectXYWH r(stem.m_stemRect);
                bool bOverlaps = false;
                // All staves are searched, not just the stem's own, because the stroke may be part
                // of a note that a neighbouring stave holds.
                for (int a = 0; a < StaveCount() && !bOverlaps; ++a) {
                    CLocStave& sa = *m_staves[a];
                    for (int b = 0; b < sa.StemCount() && !bOverlaps; ++b) {
                        const CLocStem& other = sa.GetStem(b);
                        for (int n = 0; n < other.m_nNotes && !bOverlaps; ++n) {
                            const RectXYWH acc(other.m_notes[n].accidentalRect);
                            const RectXYWH head(other.m_notes[n].headRect);
                            bOverlaps = (HorizontalOverlap(r, acc) > 0 && VerticalOverlap(r, acc) > 0) ||
                                        (HorizontalOverlap(r, head) > 0 && VerticalOverlap(r, head) > 0);
                        }
                    }
                }
                if (!bOverlaps && m_pBarlineItems)
                    m_pBarlineItems->AddCandidateStroke(r);
                RemoveStem(i, j);
            } catch (const CLocExc&) {
            }
        }
    }
}

// Compares two records of one stroke, held by staves i and i2, and answers the stave whose record
// is to be removed, or -1 to leave both. The tests run from the surest sign to a majority of
// heads, and the first that decides wins.
int CPageRecognizer::DecideSharedStem(int i, int j, int i2, int k)
{
    CLocStave& A = GetStave(i);
    CLocStave& B = GetStave(i2);
    CLocStem& S = A.GetStem(j);
    CLocStem& T = B.GetStem(k);
    // Both must be shared stems with the same number of notes. Records with identical rectangles
    // are left undecided here; ArbitrateStavePairs takes up meeting pairs later in BeamPass.
    if (!S.m_nTaken || !T.m_nTaken || S.m_stemRect == T.m_stemRect || S.m_nNotes != T.m_nNotes)
        return -1;
    // Only two records of one stem are decided between: a stem of the other
    // stave elsewhere on the line is no rival.
    if (IntersectionArea(RectXYWH(S.m_stemRect), RectXYWH(T.m_stemRect)) <= 0)
        return -1;
    // A single head lying on a stave's own lines belongs to that stave, so the record of the other
    // one goes.
    if (S.m_nNotes == 1 && A.CrossesRect(RectXYWH(S.m_notes[0].headRect)))
        return i2;
    if (T.m_nNotes == 1 && B.CrossesRect(RectXYWH(T.m_notes[0].headRect)))
        return i;
    const RectXYWH D(S.m_ledgerRect), E(T.m_ledgerRect);
    // A record whose ledger rectangle runs into the other stave, while the other's does not run
    // into this one, loses. If both or neither do, the heads decide.
    if (D.width > 0 && D.height > 0 && E.width > 0 && E.height > 0) {
        const bool bD = B.CrossesRect(D), bE = A.CrossesRect(E);
        if (bD && !bE)
            return i;
        if (!bD && bE)
            return i2;
    }
    const int g = GapBelowStave(i, S.m_stemRect.left);
    if (S.m_nNotes == 0)
        return i;
    int nLower = 0, nUpper = 0;
    for (int n = 0; n < S.m_nNotes; ++n) {
        const RectXYWH hs(S.m_notes[n].headRect), ht(T.m_notes[n].headRect);
        const long long a = std::min<long long>(1LL * hs.width * hs.height, 1LL * ht.width * ht.height);
        // When two heads of the same index share less than three quarters of the smaller one, the
        // records disagree about the notes. The stave whose lines are nearer to its own ledger
        // rectangle then keeps the stem.
        if (a <= 0 || 1000LL * IntersectionArea(hs, ht) / a < 750)
            return B.GapToLines(E) < A.GapToLines(D) ? i : i2;
        // The middle row of the head is compared with the gap's row from GapBelowStave.
        if (g < hs.top + hs.height / 2)
            ++nLower;
        else
            ++nUpper;
    }
    // With one head below and two above, the lower stave's record goes. On a tie the upper stave's
    // record goes.
    return nLower < nUpper ? i2 : i;
}

// After a split the index moves on one more, past the added record, so that the pair is not
// offered for splitting again.
void CPageRecognizer::SplitStems()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                CLocStem added(this);
                if (SplitStemIfNeeded(*this, stave, stave.GetStem(j), added)) {
                    InsertStem(i, j, added);
                    ++j;
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

// The page is taken to use one side for its side marks, so marks on the rarer side are cleared as
// false. With five stems on the set side and three on the zero side, the three lose their marks.
// On a tie the zero side loses. The stems themselves stay.
void CPageRecognizer::SideVote()
{
    int nSet = 0, nZero = 0;
    for (int i = 0; i < StaveCount(); ++i) {
        for (int j = 0; j < m_staves[i]->StemCount(); ++j) {
            const CLocStem& st = m_staves[i]->GetStem(j);
            if (st.m_nSideMark > 0)
                ++(st.m_nSide ? nSet : nZero);
        }
    }
    // With one side empty there is no minority to clear.
    if (!nSet || !nZero)
        return;
    const int nLoser = nZero <= nSet ? 0 : 1;
    for (int i = 0; i < StaveCount(); ++i) {
        for (int j = 0; j < m_staves[i]->StemCount(); ++j) {
            CLocStem& st = m_staves[i]->GetStem(j);
            if (st.m_nSideMark > 0 && (st.m_nSide ? 1 : 0) == nLoser) {
                st.m_nSideMark = 0;
                st.m_sideMarkRect = CRect(0, 0, 0, 0);
            }
        }
    }
}

// Compares stems of one stave whose search rectangles overlap. Either one of the pair is removed,
// or both stay and their accidentals are shared out between them.
void CPageRecognizer::ResolveOverlappingStems()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        const int H = stave.Params().m_nHeight;
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                for (int k = j + 1; k < stave.StemCount(); ++k) {
                    CLocStem& a = stave.GetStem(j);
                    CLocStem& b = stave.GetStem(k);
                    // The stems run from right to left, so once one ends more than a stave height
                    // left of a, no later one is expected to overlap it.
                    if (b.m_searchRect.right < a.m_searchRect.left - H)
                        break;
                    // A tenuto either stem found on the other's ledger line is that line.
                    DropTenutosOnLedgers(*this, stave.Params(), a, b);
                    DropTenutosOnLedgers(*this, stave.Params(), b, a);
                    const RectXYWH ra(a.m_searchRect), rb(b.m_searchRect);
                    if (IntersectionArea(ra, rb) <= 0)
                        continue;
                    const int drop = StemConflictRule(*this, stave, a, b, 3);
                    // A negative answer keeps both, 0 drops the first of the pair and any other
                    // value drops the second.
                    if (drop < 0) {
                        ShareStemAccidentals(*this, stave, a, b);
                        continue;
                    }
                    if (drop == 0) {
                        // The next stem slides into place j, so all comparisons must start over
                        // for it: k is set to j, and the loop's step makes it j + 1.
                        RemoveStem(i, j);
                        k = j;
                        if (j >= stave.StemCount())
                            break;
                        continue;
                    }
                    RemoveStem(i, k);
                    // The following stem has moved into place k, so the step back keeps it from
                    // being skipped.
                    --k;
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

void CPageRecognizer::DropFalseStems()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            try {
                if (StemFailsFinalCheck(*this, stave, stave.GetStem(j)))
                    RemoveStem(i, j);
            } catch (const CLocExc&) {
            }
        }
    }
}

// The order matters here. Stems without notes go first, then doubled records between staves are
// settled, then stems are split and overlaps resolved. Only after that are the page's beams built,
// so they are joined to a settled stem list. DropHeadsInOwnBeams comes next because it needs those
// beams.
void CPageRecognizer::BeamPass()
{
    DropNotelessStems();
    for (int i = 0; i + 1 < StaveCount(); ++i) {
        CLocStave& a = *m_staves[i];
        CLocStave& b = *m_staves[i + 1];
        for (int j = 0; j < a.StemCount(); ++j) {
            if (!a.GetStem(j).m_nTaken)
                continue;
            for (int k = 0; k < b.StemCount(); ++k) {
                const int d = DecideSharedStem(i, j, i + 1, k);
                if (d == i) {
                    // Another stem now stands at place j. Stepping back and leaving the inner loop
                    // tests it against the lower stave from the start.
                    RemoveStem(i, j);
                    --j;
                    break;
                }
                if (d == i + 1) {
                    RemoveStem(i + 1, k);
                    --k;
                }
            }
        }
    }
    SplitStems();
    SideVote();
    ResolveOverlappingStems();
    if (StaveCount() > 1)
        ArbitrateStavePairs();
    BuildPageBeams(*this);
    DropHeadsInOwnBeams();
    DropFalseStems();
    CrossStaffPositionPass(*this);
}

// The first note search runs before the beams are joined to the stems, so
// its tries can reach into a stem's own beams, or into the beam of another
// voice that the stem crosses; a head found there is the beam. A stem keeps
// its last note.
void CPageRecognizer::DropHeadsInOwnBeams()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& stem = stave.GetStem(j);
            bool bRemoved = false;
            for (int e = 0; e < 2; ++e) {
                const RectXYWH band = stem.BeamBand(e, 2);
                // An end without a beam gives an empty band and has nothing to remove.
                if (band.width <= 0 || band.height <= 0)
                    continue;
                // The count is tested again on each turn, because every removal brings the stem
                // nearer to its last note, which must stay.
                for (int q = stem.m_nNotes - 1; q >= 0 && stem.m_nNotes > 1; --q) {
                    const CRect& head = stem.m_notes[q].headRect;
                    const int y = (head.top + head.bottom) / 2;
                    if (y >= band.top && y < band.top + band.height) {
                        stem.RemoveNote(q, true);
                        bRemoved = true;
                    }
                }
            }
            // A beam the stem meets but does not hold, its stack's gaps taken
            // at half a spacing.
            for (int b = 0; m_pBeams && b < m_pBeams->BeamCount(); ++b) {
                const CLocBeamPage& beam = m_pBeams->Beam(b);
                const BeamLine& l = beam.m_head;
                // Beams that hold this stem were dealt with by the bands above; those not covering
                // the stem's columns cannot be crossed by it.
                if (beam.HasStem(i, j) || !l.valid || stem.m_stemRect.right <= l.start.x || stem.m_stemRect.left > l.end.x)
                    continue;
                const int t = std::abs(l.thickness);
                const int n = std::max<int>(l.beamCount, 1);
                // Without a record the spacing is 0, so the gaps of a stack add nothing to its
                // depth.
                const int s = stave.Params().m_pStave ? stave.Params().m_pStave->w[kSwSpacing] : 0;
                for (int q = stem.m_nNotes - 1; q >= 0 && stem.m_nNotes > 1; --q) {
                    const CRect& head = stem.m_notes[q].headRect;
                    const int yb = l.YAt((head.left + head.right) / 2);
                    const int y = (head.top + head.bottom) / 2;
                    // The depth of the stack is n beams and n - 1 gaps. Two beams of 8 rows at a
                    // spacing of 20 reach 2 * 8 + 10 = 26 rows below yb. The head must also share
                    // rows with the stem, so a head beyond the stem's ends is left alone.
                    if (y >= yb && y < yb + n * t + (n - 1) * (s / 2) && head.top < stem.m_stemRect.bottom &&
                        head.bottom > stem.m_stemRect.top) {
                        stem.RemoveNote(q, true);
                        bRemoved = true;
                    }
                }
            }
            // The stem's note rectangles no longer hold the heads that went.
            if (bRemoved) {
                stem.UpdateNoteRects();
                stem.UpdateBounds(false);
            }
        }
    }
}

// ErasePass runs this twice, with flag 0 for the first erasing and 1 after the notes were
// finished. A stem that cannot be erased does not hold up the others.
void CPageRecognizer::EraseStems(PageEraser& eraser, int nFlag)
{
    (void)eraser;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                EraseStemFromPage(*this, stave, stave.GetStem(j), nFlag);
            } catch (const CLocExc&) {
            }
        }
    }
}

// The sum tells ErasePass whether a second round of erasing is needed. A stem that fails adds
// nothing to it.
int CPageRecognizer::FinishStemNotes()
{
    int nSum = 0;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                nSum += FinishStemNotes(stave, stave.GetStem(j));
            } catch (const CLocExc&) {
            }
        }
    }
    return nSum;
}

void CPageRecognizer::MergeTouchingStems()
{
    for (int i = 0; i < StaveCount(); ++i)
        MergeTouchingStems(i);
}

// Removes no stem, so the indices stay as they are: stems whose search rectangles overlap merely
// have their accidentals shared out.
void CPageRecognizer::MergeTouchingStems(int nStave)
{
    if (nStave < 0 || nStave >= StaveCount())
        return;
    {
        CLocStave& stave = *m_staves[nStave];
        const int H = stave.Params().m_nHeight;
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                for (int k = j + 1; k < stave.StemCount(); ++k) {
                    CLocStem& a = stave.GetStem(j);
                    CLocStem& b = stave.GetStem(k);
                    if (b.m_searchRect.right < a.m_searchRect.left - H)
                        break;
                    if (IntersectionArea(RectXYWH(a.m_searchRect), RectXYWH(b.m_searchRect)) > 0)
                        ShareStemAccidentals(*this, stave, a, b);
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

// Takes the recognized signs off the page image, so that later searches meet only the ink left
// over. If the eraser cannot be bound to the page, nothing changes, and a copy from an earlier run
// stays in place.
void CPageRecognizer::ErasePass(RecogPageRequest& request, const StaveList& staves, BITMAPINFOHEADER** ppKept)
{
    if (!m_pEraser || !m_pEraser->Bind(request, staves, 3))
        return;
    // The recognizer owns its copy of the page, so an older one is released before it is replaced.
    // The new copy has to be taken before the first erasing, because LineSymbolPass works on the
    // page as it was.
    if (m_pSnapshot)
        PageEraser::FreeCopy(m_pSnapshot);
    m_pSnapshot = m_pEraser->Snapshot();
    m_pEraser->SetEraseAll(true);
    PageEraser& eraser = *m_pEraser;
    EraseStems(eraser, 0);
    CLocMgr* managers[] = {m_pTrash.get(),    m_pGuitar.get(),   m_pText.get(),        m_pBeams.get(),
                           m_pClefs.get(),    m_pKeySigns.get(), m_pTimeSigns.get(),   m_pBarlineItems.get(),
                           m_pRests.get(),    m_pTrills.get(),   m_pPedalPed.get(),    m_pPedalStar.get(),
                           m_dynamics[kDynPP].get(), m_dynamics[kDynP].get(), m_dynamics[kDynMP].get(),
                           m_dynamics[kDynFP].get(), m_dynamics[kDynMF].get(), m_dynamics[kDynF].get(),
                           m_dynamics[kDynFF].get(), m_dynamics[kDynSF].get(), m_dynamics[kDynSFZ].get()};
    // Managers that do not exist on this page are passed over.
    for (CLocMgr* p : managers)
        if (p)
            p->EraseItems(eraser);
    // The caller owns the copy handed out here. A pointer that is not null is taken for an earlier
    // copy and released, so the caller must start it at null.
    if (ppKept) {
        if (*ppKept)
            PageEraser::FreeCopy(*ppKept);
        *ppKept = eraser.Snapshot();
    }
    // The zones are repainted before the runs are rebuilt, so that the runs describe the finished
    // image. FinishStemNotes follows and reads the page without the erased signs.
    eraser.RepaintZones();
    eraser.RebuildRuns();
    // Finishing the notes can change the stems. When it reports something, the stems are erased
    // once more and the image and runs are brought up to date again.
    if (FinishStemNotes() > 0) {
        MergeTouchingStems();
        EraseStems(eraser, 1);
        eraser.RepaintZones();
        eraser.RebuildRuns();
    }
}

// Turns the digits read from the text into fingerings of the nearest stave. This has to come
// before SortOutBeamFingerings, which checks the items made here.
void CPageRecognizer::FingeringsFromText()
{
    if (GetAppSettingBool(kSettingSuppressFingerings) || !m_pDigits || !m_pFingerings)
        return;
    for (const DigitCandidate& d : m_pDigits->Digits()) {
        const CRect r = d.rect.ToCRect();
        const int nKind = LineSymbolKindAt(r);
        // Kind 1, the number of a tuplet that does not come from a beam, is no fingering. Kind 2
        // is let through because a beam's tuplet may itself be a misread fingering;
        // SortOutBeamFingerings settles that.
        if (nKind != 0 && nKind != 2)
            continue;
        int nStave = -1;
        if (NearestStave(r, &nStave) && nStave >= 0)
            m_pFingerings->AddItem(nStave, r, d.digit);
    }
}

// Decides between fingerings and the numbers of beam tuplets. Each item is tied to the stem of its
// nearest head. Where several items belong to one beam, they win and the beam's tuplet goes; items
// still lying on a tuplet number are then dropped.
void CPageRecognizer::SortOutBeamFingerings()
{
    if (!m_pBeams || !m_pFingerings)
        return;
    // The squared distance is enough for comparing and needs no root.
    auto centreDistance = [](const CRect& a, const CRect& b) {
        const long long dx = (a.left + a.right) / 2 - (b.left + b.right) / 2;
        const long long dy = (a.top + a.bottom) / 2 - (b.top + b.bottom) / 2;
        return dx * dx + dy * dy;
    };
    // The stem (stave, index) of the note head nearest to each item.
    const int nItems = m_pFingerings->GetCount();
    // This list runs parallel to the items by index, so no item may be removed until the beams
    // have been gone through. The pair -1, -1 stands for an item with no head on the page.
    std::vector<std::pair<int, int>> nearest(std::size_t(std::max(nItems, 0)), {-1, -1});
    for (int i = 0; i < nItems; ++i) {
        const CRect r = m_pFingerings->GetItem(i).rect;
        long long best = -1;
        for (int s = 0; s < StaveCount(); ++s) {
            CLocStave& stave = *m_staves[s];
            for (int j = 0; j < stave.StemCount(); ++j) {
                const CLocStem& stem = stave.GetStem(j);
                for (int k = 0; k < stem.m_nNotes && k < kStemNotes; ++k) {
                    if (!stem.m_notes[k].found)
                        continue;
                    const long long d = centreDistance(stem.m_notes[k].headRect, r);
                    if (best < 0 || d < best) {
                        best = d;
                        nearest[std::size_t(i)] = {s, j};
                    }
                }
            }
        }
    }
    if (m_pLineSymbols) {
        for (int b = 0; b < m_pBeams->BeamCount(); ++b) {
            const CLocBeamPage& beam = m_pBeams->Beam(b);
            std::vector<int> items;
            for (int i = 0; i < nItems; ++i) {
                const auto [s, j] = nearest[std::size_t(i)];
                // The numbers of triplets beamed together are no fingerings.
                if (s >= 0 && beam.HasStem(s, j) &&
                    !m_pLineSymbols->IsTripletOfBeamAt(m_pFingerings->GetItem(i).rect, beam))
                    items.push_back(i);
            }
            // One number at a beam may well be its tuplet number. Two or more speak for a row of
            // fingerings.
            if (items.size() < 2)
                continue;
            for (const int i : items)
                // A fingering under a beam is a text area the beam's tuplet
                // search may have taken for its number: that beam tuplet goes.
                m_pLineSymbols->RemoveBeamTupletAt(m_pFingerings->GetItem(i).rect);
        }
    }
    // This has to come after the false beam tuplets are gone, or it would delete the very
    // fingerings that were just confirmed.
    m_pFingerings->DeleteItemsWhere([this](const CRect& r) { return LineSymbolKindAt(r) != 0; });
    m_pFingerings->Sort();
}

// Removes dynamic marks that are really letters of a longer word. A mark is dropped only from a
// word with more letters than the mark has, so a word of two letters can lose a p or f but not a
// pp.
void CPageRecognizer::DropDynamicsInWords()
{
    // The engine's words (a line of single characters counts by its words),
    // or unread the words' glyph shapes.
    for (const TextArea& word : m_textAreas.Areas()) {
        const int L = word.letters;
        CRect r = word.rect;
        // A mark stays when the area is the engine's reading of the mark's
        // own ink, which holds three quarters of the area: signs more than
        // letters ("^g?" of a pp) or letters with a sign among them ("j$P"
        // of an ff, "b'" of a p); and when the area shares less than a
        // quarter of the mark's rows (a line read above touching its top).
        auto keeps = [&word](const CRect& mark) {
            const long long w = std::min(mark.right, word.rect.right) - std::max(mark.left, word.rect.left);
            const long long h = std::min(mark.bottom, word.rect.bottom) - std::max(mark.top, word.rect.top);
            // A negative overlap, where the rows do not meet at all, is caught here too, and the
            // mark stays.
            if (4 * h < mark.Height())
                return true;
            bool bSign = false;
            for (int k = 0; k < word.text.GetLength(); ++k)
                bSign = bSign || !std::isalpha(static_cast<unsigned char>(word.text[k]));
            // The products compare areas without division. An area of 40 by 20 that shares 30 by
            // 20 with the mark gives 4 * 600 = 2400 against 3 * 800 = 2400, and the mark is just
            // kept.
            return (word.signs || bSign) && w > 0 && h > 0 && 4 * w * h >= 3LL * word.rect.Width() * word.rect.Height();
        };
        auto dropFrom = [&r, &keeps, this](int nSlot) {
            CDynamicSymbol* p = m_dynamics[nSlot].get();
            if (!p)
                return;
            // The search gets a copy of the rectangle, which then stands for the mark that was
            // found. When the mark is dropped, r takes its place, so the following slots look at
            // that mark's spot and no longer at the whole word.
            CRect t = r;
            const int i = p->FindTouching(t);
            if (i < 0 || keeps(t))
                return;
            r = t;
            // The list gives up the record but does not free it, so its address is taken before
            // the removal and it is deleted here.
            CLocMgr::TLocMgrData* pItem = &p->GetItem(i);
            p->RemoveItemAt(i);
            delete pItem;
        };
        if (L > 4) {
            dropFrom(kDynPPPP);
            dropFrom(kDynFFFF);
        }
        if (L > 3) {
            dropFrom(kDynPPP);
            dropFrom(kDynFFF);
            dropFrom(kDynSFZ);
        }
        if (L > 2) {
            dropFrom(kDynPP);
            dropFrom(kDynFF);
            dropFrom(kDynMF);
            dropFrom(kDynMP);
            dropFrom(kDynSF);
        }
        if (L > 1) {
            dropFrom(kDynP);
            dropFrom(kDynF);
        }
    }
}

// ---------------------------------------------------------------------------
// Stems between neighbouring staves and the attachments after the
// candidate dispatcher.


namespace attach_detail {

int centreX(const CRect& r) { return (r.left + r.right) / 2; }
int centreY(const CRect& r) { return (r.top + r.bottom) / 2; }
bool isOssia(const CLocStave& s) { const StaveRecord* p = s.Record(); return p && p->w[kSwOssia]; }
int splitOf(const CLocStave& s) { const StaveRecord* p = s.Record(); return p ? p->w[kSwSplit] : 0; }
// Edges that only touch do not count: a rectangle ending at column 10 does not meet one starting
// there.
bool meets(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The argument is widened first, so the square of a distance across a large page does not overflow
// an int.
long long sq(long long v) { return v * v; }

} // namespace attach_detail

namespace {

// The rows of the stem's heads; false without heads.
bool HeadSpan(const CLocStem& o, int* pTop, int* pBottom)
{
    // The outputs are left untouched in this case, so callers must look at the answer first.
    if (o.m_nNotes <= 0)
        return false;
    *pTop = o.m_notes[0].headRect.top;
    *pBottom = o.m_notes[0].headRect.bottom;
    for (int h = 1; h < std::min<int>(o.m_nNotes, kStemNotes); ++h) {
        *pTop = std::min<int>(*pTop, o.m_notes[h].headRect.top);
        *pBottom = std::max<int>(*pBottom, o.m_notes[h].headRect.bottom);
    }
    return true;
}

// Which stave's ledger lines lead from its edge of the gap (the first within
// a spacing and a quarter of it) to the stem's heads (the last within a
// spacing of them): -1 the upper's (whose lines seen from the stem are L's,
// from the bottom line W down), 1 the lower's (o's, from the top line Tc
// up), 0 both or neither. A line the other stave's view saw beyond the heads
// (the beam at the stem's end) leads nowhere.
int LedgerChainSide(const CLocStem& o, const CLocStem& L, int W, int Tc, int sp)
{
    int h0 = 0, h1 = 0;
    if (sp <= 0 || !HeadSpan(o, &h0, &h1))
        return 0;
    // At a spacing of 20 the first ledger line may lie up to 25 rows from the stave. With the
    // upper stave ending at 200, lines from 220 to 260 and heads starting at 275, the upper test
    // holds, because 220 - 200 <= 25 and 260 + 20 >= 275.
    const int reach = sp + sp / 4;
    const bool bUpper = L.m_nLedgerCount >= 1 && L.m_ledgerRect.top - W <= reach && L.m_ledgerRect.bottom + sp >= h0;
    const bool bLower = o.m_nLedgerCount >= 1 && Tc - o.m_ledgerRect.bottom <= reach && o.m_ledgerRect.top - sp <= h1;
    if (bUpper == bLower)
        return 0;
    return bUpper ? -1 : 1;
}

} // namespace

// Settles stems held by two staves at once. For each stave c and the stave u above it, the first
// sweep picks one owner for each meeting pair of shared records and merges the other record into
// it. The second sweep then removes remaining conflicts between the two staves, for stems of any
// kind.
void CPageRecognizer::ArbitrateStavePairs()
{
    using namespace attach_detail;
    const int n = StaveCount();
    for (int c = 1; c < n; ++c) {
        CLocStave& sc = *m_staves[c];
        int u = c - 1;
        // An ossia is compared with the main stave above it. Other staves step over split parts by
        // bits 4 and 1, as in ShareCrossStaffStems, so that the same two staves are paired.
        if (isOssia(sc)) {
            while (u >= 0 && isOssia(*m_staves[u]))
                --u;
        } else if (splitOf(*m_staves[u]) & 4) {
            while (u >= 0 && (splitOf(*m_staves[u]) & 1))
                --u;
        }
        if (u < 0)
            continue;
        CLocStave& su = *m_staves[u];
        const int Hc = sc.Params().m_nHeight;
        try {
            for (int oi = 0; oi < sc.StemCount(); ++oi) {
                if (!sc.GetStem(oi).m_nTaken)
                    continue;
                for (int li = 0; li < su.StemCount() && oi < sc.StemCount(); ++li) {
                    CLocStem& o = sc.GetStem(oi);
                    CLocStem& L = su.GetStem(li);
                    // Stems further along lie still more to the left, so none of them can meet o.
                    if (L.m_stemRect.right < o.m_stemRect.left)
                        break;
                    if (!L.m_nTaken || !meets(L.m_stemRect, o.m_stemRect))
                        continue;
                    DropTenutosOnLedgers(*this, sc.Params(), o, L);
                    DropTenutosOnLedgers(*this, sc.Params(), L, o);
                    bool bKeepC;
                    const int P = centreX(o.m_searchRect);
                    // S is how far the stem's search area reaches up past the upper stave's bottom
                    // line, and T how far it reaches down past the lower stave's top line. A value
                    // of 0 or less means it ends in the gap on that side.
                    const int S = su.LineSpanAt(P).y - o.m_searchRect.top;
                    const int T = o.m_searchRect.bottom - sc.LineSpanAt(P).x;
                    if (S > 0 || T > 0) {
                        // The stave that is entered deeper keeps the stem. With S = 30 and T = 10
                        // it is the upper one, which also wins a tie.
                        bKeepC = S < T;
                        // Heads in the gap, half a spacing off both staves,
                        // whose ledger lines run to one stave are that
                        // stave's, though the stem's other end (its beam)
                        // reaches into the other stave.
                        const int x = o.m_stemRect.left;
                        const int W = su.LineSpanAt(x).y, Tc = sc.LineSpanAt(x).x;
                        int h0 = 0, h1 = 0;
                        // The ledger lines may overrule the depth only if exactly one stave is
                        // entered and the heads stand clear of both by half a spacing, which is an
                        // eighth of the height.
                        if ((S > 0) != (T > 0) && HeadSpan(o, &h0, &h1) && W + Hc / 8 <= h0 && h1 <= Tc - Hc / 8) {
                            const int side = LedgerChainSide(o, L, W, Tc, Hc / 4);
                            if (side != 0)
                                bKeepC = side > 0;
                        }
                    } else {
                        const int x = o.m_stemRect.left;
                        const int W = su.LineSpanAt(x).y, Tc = sc.LineSpanAt(x).x;
                        const int g = Tc - W;
                        const int a = centreY(o.m_noteSearchRect);
                        // The middle of the stem's heads (of its search
                        // without heads).
                        int hc = a;
                        if (int h0 = 0, h1 = 0; HeadSpan(o, &h0, &h1))
                            hc = (h0 + h1) / 2;
                        // Heads by one stave's edge of the gap are that
                        // stave's, whichever way their stem runs.
                        if (hc < W + g / 4 && a < Tc - g / 4) {
                            bKeepC = false;
                        } else if (hc >= Tc - g / 4 && a >= W + g / 4) {
                            bKeepC = true;
                        } else if (a < W + g / 4) {
                            bKeepC = false;
                        } else if (a >= Tc - g / 4) {
                            bKeepC = true;
                        } else {
                            // M is the middle row of the gap, hg half its height and q about half
                            // a spacing, which serves as the margin when the two ledger rectangles
                            // are compared.
                            const int M = (W + Tc + 1) / 2, hg = (g + 1) / 2, q = (Hc / 2) / 4;
                            const int X = L.m_ledgerRect.top, Y = o.m_ledgerRect.bottom;
                            CRect both = L.m_ledgerRect;
                            both |= o.m_ledgerRect;
                            // In the middle of the gap the ledger lines decide. Lines seen by one
                            // record alone give it the stem; then it matters how near the lines
                            // lie to each stave. With W = 200, Tc = 300, Hc = 80, X = 260 and Y =
                            // 290, the upper distance less a spacing is 40 and the lower one 10,
                            // so stave c keeps the stem. Last comes the closer line distance;
                            // counts of 1 were dealt with before, so o's divisor is at least 1
                            // there.
                            if (o.m_nLedgerCount < 1)
                                bKeepC = L.m_nLedgerCount < 1 && a > M;
                            else if (L.m_nLedgerCount < 1)
                                bKeepC = true;
                            else if (both.bottom < Tc - Hc / 2)
                                bKeepC = false;
                            else if (both.top > W + Hc / 2)
                                bKeepC = true;
                            else if (X - Hc / 4 - W >= Tc - Y)
                                bKeepC = true;
                            else if (Tc - Hc / 4 - Y >= X - W)
                                bKeepC = false;
                            else if (o.m_stemRect.bottom < W + hg)
                                bKeepC = false;
                            else if (o.m_stemRect.top > Tc - hg)
                                bKeepC = true;
                            else if (const int side = LedgerChainSide(o, L, W, Tc, Hc / 4); side != 0)
                                bKeepC = side > 0;
                            else if (L.m_ledgerRect.bottom + q < Y && a > M)
                                bKeepC = true;
                            else if (X < o.m_ledgerRect.top - q && a < M)
                                bKeepC = false;
                            else if (o.m_nLedgerCount == 1)
                                bKeepC = !(L.m_nLedgerCount != 1 || o.m_noteSearchRect.top - W < Tc - o.m_noteSearchRect.bottom);
                            else if (L.m_nLedgerCount == 1)
                                bKeepC = true;
                            else
                                bKeepC = o.m_ledgerRect.Height() / (o.m_nLedgerCount - 1) <
                                         L.m_ledgerRect.Height() / std::max(1, L.m_nLedgerCount - 1);
                        }
                    }
                    if (bKeepC) {
                        // The loser's data must be merged before its record is removed. Stave c
                        // keeps o, so the walk goes on with the next stem of u.
                        MergeStemData(o, L);
                        RemoveStem(u, li);
                        --li;
                    } else {
                        MergeStemData(L, o);
                        RemoveStem(c, oi);
                        li = -1; // the walk resumes at the same stem index of stave c
                        // Another stem now stands at index oi. If there is none, or it is not
                        // shared, the inner walk has nothing more to compare.
                        if (oi >= sc.StemCount() || !sc.GetStem(oi).m_nTaken)
                            break;
                    }
                }
            }
            // Bit 4 on the upper stave means that its system goes on into the stave below.
            const StaveRecord* pUpper = su.Record();
            const bool bSameSystem = pUpper && (pUpper->w[kSwSystem] & 4);
            auto headsIn = [](const CLocStem& a, const CRect& r) {
                for (int h = 0; h < a.m_nNotes && h < kStemNotes; ++h)
                    if (meets(a.m_notes[h].headRect, r))
                        return true;
                return false;
            };
            for (int oi = 0; oi < sc.StemCount(); ++oi) {
                for (int li = 0; li < su.StemCount(); ++li) {
                    CLocStem& o = sc.GetStem(oi);
                    CLocStem& L = su.GetStem(li);
                    if (L.m_stemRect.right < o.m_stemRect.left)
                        break;
                    // Here 1 removes the upper stave's stem and 0 the lower's. With any other
                    // answer the conflict test below has the say.
                    const int drop = StemConflictRule(*this, sc, o, L, 1);
                    if (drop == 1) {
                        RemoveStem(u, li);
                        --li;
                        continue;
                    }
                    // Within a system two stems meeting in the gap are often
                    // two voices, one of each stave: they conflict only when
                    // one claims the other's heads.
                    const bool bConflict =
                        bSameSystem ? headsIn(o, L.m_noteSearchRect) || headsIn(L, o.m_noteSearchRect)
                                    : meets(o.m_noteSearchRect, L.m_noteSearchRect) ||
                                          meets(o.m_stemRect, L.m_noteSearchRect) ||
                                          meets(L.m_stemRect, o.m_noteSearchRect);
                    if (drop == 0 || bConflict) {
                        // In a conflict without a clear loser the lower stave gives way. The step
                        // back and the break start over with the stem that moved into this place.
                        RemoveStem(c, oi);
                        --oi;
                        break;
                    }
                }
            }
        } catch (const CLocExc&) {
        }
    }
}

// Takes back dots that stems picked up from the ink of a rest standing just right of them. One
// index walks through the stems for all rests of a stave, so those rests must come in the same
// right-to-left order as the stems; DispatchCandidates sorts them first.
void CPageRecognizer::AttachRestsToStems()
{
    if (!m_pRests)
        return;
    try {
        int nStave = -1, j = 0;
        for (int r = 0; r < m_pRests->GetCount(); ++r) {
            const CLocMgr::TLocMgrData& item = m_pRests->GetItem(r);
            // The low four bits of the value hold the kind of rest; only kinds 5 and 6 are looked
            // at.
            const int kind = item.value & 0xF;
            if (kind != 5 && kind != 6)
                continue;
            if (item.key != nStave) {
                nStave = item.key;
                j = 0;
            }
            CLocStave* pStave = StavePtr(nStave);
            if (!pStave)
                continue;
            const int half = pStave->Params().m_nHeight / 2;
            for (; j < pStave->StemCount(); ++j) {
                CLocStem& stem = pStave->GetStem(j);
                if (stem.m_noteSearchRect.right >= item.rect.left)
                    continue;
                // The stem must end left of the rest, but by no more than half a stave height.
                // With the rest starting at 500 and a half height of 40, stems ending at columns
                // 460 to 499 lose their dots there.
                if (stem.m_noteSearchRect.right >= item.rect.left - half) {
                    // A dot the rest's ink gave the stem goes.
                    stem.DropDotsIn(item.rect);
                    continue;
                }
                break;
            }
        }
    } catch (const CLocExc&) {
    }
}

// The same ink may have been read both as an attachment of one stem and as the dot of another
// note. The reading whose head is nearer wins, and the other one is removed.
void CPageRecognizer::MoveSideAttachments()
{
    using namespace attach_detail;
    const int n = StaveCount();
    for (int i = 0; i < n; ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& stem = stave.GetStem(j);
            for (int slot : {10, 11}) {
                if (!(stem.m_nAttachFlags & (1 << slot)))
                    continue;
                const CRect att = stem.m_attachments[slot];
                // The smallest squared distance from the mark to a head of its own stem; it stays
                // at -1 when the stem has no notes, and the mark is then not given up.
                long long m = -1;
                for (int k = 0; k < stem.m_nNotes; ++k) {
                    const CRect& hd = stem.m_notes[k].headRect;
                    const long long d = sq(centreX(att) - centreX(hd)) + sq(centreY(att) - centreY(hd));
                    m = m < 0 ? d : std::min(m, d);
                }
                bool bDone = false;
                // Only the stave itself and its direct neighbours are searched, cut off at the
                // ends of the page.
                for (int a = std::max(0, i - 1); a <= std::min(n - 1, i + 1) && !bDone; ++a) {
                    CLocStave& sa = *m_staves[a];
                    for (int b = 0; b < sa.StemCount() && !bDone; ++b) {
                        CLocStem& other = sa.GetStem(b);
                        for (int k = 0; k < other.m_nNotes && !bDone; ++k) {
                            const StemNote& note = other.m_notes[k];
                            if (note.dotCount != 1 || !meets(note.dotsRect, att))
                                continue;
                            const long long d = sq(centreX(note.headRect) - centreX(note.dotsRect)) +
                                                sq(centreY(note.headRect) - centreY(note.dotsRect));
                            // A mark 12 rows from its head measures 144 and a dot 8 columns from
                            // its head 64, so the ink is the dot and the mark goes. Both slot bits
                            // are cleared together, and the search for this slot ends.
                            if (m >= 0 && d < m) {
                                stem.m_nAttachFlags &= ~((1 << 10) | (1 << 11));
                                bDone = true;
                            } else if (&other != &stem) {
                                // The mark is this stem's; the other note's dot under it goes.
                                other.DropDotsIn(att);
                            }
                        }
                    }
                }
            }
        }
    }
}

// Checks the stems at the right end of each key signature against it. In this walk it is the
// signature that may be removed, not the stem. As with the rests, one index serves all signatures
// of a stave, so they must be sorted first.
void CPageRecognizer::DropKeySignatureStems()
{
    if (!m_pKeySigns)
        return;
    try {
        int nStave = -1, j = 0;
        for (int r = 0; r < m_pKeySigns->GetCount(); ++r) {
            const CLocMgr::TLocMgrData& item = m_pKeySigns->GetItem(r);
            if (item.key != nStave) {
                nStave = item.key;
                j = 0;
            }
            CLocStave* pStave = StavePtr(nStave);
            if (!pStave)
                continue;
            for (; j < pStave->StemCount(); ++j) {
                CLocStem& stem = pStave->GetStem(j);
                // A stem ending left of the signature's right edge ends the walk for this item,
                // and one starting right of it is passed over. Only stems whose search area spans
                // that edge are checked.
                if (stem.m_searchRect.right < item.rect.right)
                    break;
                if (stem.m_searchRect.left >= item.rect.right)
                    continue;
                int bRemoveItem = 0;
                CheckAccidentalsAgainstKeySignature(stem, *m_pKeySigns, r, bRemoveItem);
                if (bRemoveItem) {
                    CLocMgr::TLocMgrData* pItem = &m_pKeySigns->GetItem(r);
                    m_pKeySigns->RemoveItemAt(r);
                    delete pItem;
                    // The next signature has moved into place r. The stem index is left where it
                    // is, so the same stem is checked against that one too.
                    --r;
                    break;
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// When stems of one stave claim the same mark in the same slot, the nearer stem keeps it. On a tie
// stem j keeps it, which is the one standing first in the list.
void CPageRecognizer::ResolveAttachmentPair(int nStave, int j, int nBit, int nSlot)
{
    CLocStave& stave = GetStave(nStave);
    auto nearness = [nSlot](const CLocStem& s) {
        const CRect& a = s.m_attachments[nSlot];
        // These odd slots lie under the stem, the rest above it. The measure runs from the edge of
        // the search area to the far edge of the mark: an area ending at row 300 and a mark ending
        // at 320 give 20.
        const bool bBelow = nSlot == 3 || nSlot == 5 || nSlot == 7 || nSlot == 9 || nSlot == 11;
        return bBelow ? a.bottom - s.m_searchRect.bottom : s.m_searchRect.top - a.top;
    };
    for (int k = j + 1; k < stave.StemCount(); ++k) {
        CLocStem& sj = stave.GetStem(j);
        // Stem j may have lost the mark in an earlier turn, and then has nothing left to defend.
        if (!(sj.m_nAttachFlags & nBit))
            return;
        CLocStem& sk = stave.GetStem(k);
        if (sk.m_searchRect.right <= sj.m_searchRect.left)
            break;
        if (!(sk.m_nAttachFlags & nBit))
            continue;
        CRect meet;
        if (!meet.IntersectRect(&sj.m_attachments[nSlot], &sk.m_attachments[nSlot]))
            continue;
        if (nearness(sj) < nearness(sk) || nearness(sj) == nearness(sk))
            sk.m_nAttachFlags &= ~nBit;
        else
            sj.m_nAttachFlags &= ~nBit;
    }
}

// Clears attachments that turn out to be part of another sign: a guitar item, a beam, a rest, a
// note head, a dynamic or a pedal mark. In between, marks claimed by several stems are settled.
// Clearing the bit is what removes an attachment.
void CPageRecognizer::CheckAttachments()
{
    const int n = StaveCount();
    auto restOfKind5 = [this](CRect& r) {
        if (!m_pRests)
            return false;
        for (int i = 0; i < m_pRests->GetCount(); ++i) {
            const CLocMgr::TLocMgrData& item = m_pRests->GetItem(i);
            // A hit replaces the caller's rectangle by that of the rest, so the caller passes a
            // copy and stores it only on success.
            if ((item.value & 0xF) == 5 && RectsTouch(r, item.rect)) {
                r = item.rect;
                return true;
            }
        }
        return false;
    };
    // Each row is a flag bit and its slot, the bit being 1 shifted by the slot: 16 belongs to slot
    // 4 and 2048 to slot 11. The two must be kept in step.
    static const int kPairs[][2] = {{16, 4},   {32, 5},   {1, 0},    {2, 1},     {4, 2},      {8, 3},
                                    {64, 6},   {128, 7},  {256, 8},  {512, 9},   {1024, 10},  {2048, 11}};
    for (int i = 0; i < n; ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& s = stave.GetStem(j);
            if (!s.m_nAttachFlags)
                continue;
            if (s.m_nAttachFlags & 2) {
                CRect r = s.m_attachments[1];
                if (HitsGuitarItem(r)) {
                    s.m_nAttachFlags &= ~2;
                } else {
                    // The rectangle is copied again because the first test may have changed it.
                    r = s.m_attachments[1];
                    if (HitsBeamBox(r, 0)) {
                        s.m_attachments[1] = r;
                        s.m_nAttachFlags &= ~2;
                    }
                }
            }
            if (s.m_nAttachFlags & 4) {
                CRect r = s.m_attachments[2];
                if (HitsGuitarItem(r))
                    s.m_nAttachFlags &= ~4;
            }
            if (s.m_nAttachFlags & 1) {
                CRect r = s.m_attachments[0];
                if (restOfKind5(r)) {
                    s.m_attachments[0] = r;
                    s.m_nAttachFlags &= ~1;
                }
            }
            for (const auto& pair : kPairs)
                ResolveAttachmentPair(i, j, pair[0], pair[1]);
            // An accent, wedge, tenuto or staccato lying on a note head (the
            // two heads of a second in two voices) is that head.
            for (int slot = 4; slot <= 11; ++slot) {
                if ((s.m_nAttachFlags & (1 << slot)) && MeetsNoteHead(s.m_attachments[slot]))
                    s.m_nAttachFlags &= ~(1 << slot);
            }
            if (s.m_nAttachFlags & 128) {
                CRect r = s.m_attachments[7];
                if (restOfKind5(r)) {
                    s.m_attachments[7] = r;
                    s.m_nAttachFlags &= ~128;
                } else {
                    r = s.m_attachments[7];
                    if (OverlapsDynamicOrPedal(r))
                        s.m_nAttachFlags &= ~128;
                }
            }
        }
    }
}

// Decides between a stem and the stems of the stave below when both claim one mark. True means
// that a lower stem is at least as near and the caller must give the mark up. Where the lower stem
// is farther off, its claim is cleared and the search goes on.
bool CPageRecognizer::ShareAttachmentsDown(const CRect& r, int nBit, int nSlot, int nStave, const CLocStem& stem)
{
    using namespace attach_detail;
    CLocStave* pBelow = StavePtr(nStave);
    if (!pBelow)
        return false;
    // The head width is the tolerance for two stems standing over each other; the floor of 1 keeps
    // the strict comparison below from failing for every stem.
    const int B = std::max(1, int(pBelow->Params().m_nHeadWidthB));
    for (int k = 0; k < pBelow->StemCount(); ++k) {
        CLocStem& t = pBelow->GetStem(k);
        const CRect& q = t.m_attachments[nSlot];
        if (std::abs(centreX(t.m_searchRect) - centreX(r)) < B && (t.m_nAttachFlags & nBit) && RectsTouch(q, r)) {
            // Both distances run between the centres of the search area and the mark. An equal
            // distance leaves the mark with the lower stem.
            if (std::abs(centreY(stem.m_searchRect) - centreY(r)) >= std::abs(centreY(t.m_searchRect) - centreY(q)))
                return true;
            t.m_nAttachFlags &= ~nBit;
        }
        if (centreX(r) > centreX(q) + 2 * B)
            break;
    }
    return false;
}

// Runs the dispatcher and then the clean-up that depends on what it found. The results are sorted
// first, because AttachRestsToStems and DropKeySignatureStems walk them alongside the stems. Stems
// in key signatures and doubtful attachments go next, so that the last step shares out only
// attachments that are left.
void CPageRecognizer::DispatchCandidates(RecogPageRequest& request, const StaveList& staves, IScoreProgress* pProgress)
{
    (void)staves;
    (void)request;
    DispatchPageCandidates(pProgress);
    // Whole notes come from the dispatcher, after the grace-note pass.
    GraceNotePass(true);
    if (m_pRests)
        m_pRests->Sort();
    if (m_pKeySigns)
        m_pKeySigns->Sort();
    if (m_pClefs)
        m_pClefs->Sort();
    AttachRestsToStems();
    MoveSideAttachments();
    RemoveStemsInKeySignatures(*this);
    DropKeySignatureStems();
    CheckAttachments();
    // Each pair names a slot of the upper stave's stem and the slot of the lower stave's stem that
    // the same ink may have filled. A mark in slot 5 above, for example, is compared with slot 4
    // below.
    static const int kDown[][2] = {{5, 4}, {7, 0}, {13, 12}, {15, 14}};
    const int n = StaveCount();
    for (int i = 0; i + 1 < n; ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& s = stave.GetStem(j);
            for (const auto& d : kDown) {
                if (!(s.m_nAttachFlags & (1 << d[0])))
                    continue;
                if (ShareAttachmentsDown(s.m_attachments[d[0]], 1 << d[1], d[1], i + 1, s))
                    s.m_nAttachFlags &= ~(1 << d[0]);
            }
        }
    }
}

// Exchanges the eraser's image with the kept copy, and the image taken out becomes the new copy.
// Calling it twice therefore restores the first state. If no image comes back, the pointer stays
// as it is.
void CPageRecognizer::SwapSnapshot()
{
    if (m_pEraser && m_pSnapshot)
        if (BITMAPINFOHEADER* pOld = m_pEraser->SwapImage(m_pSnapshot))
            m_pSnapshot = pOld;
}

void CPageRecognizer::LineSymbolPass(RecogPageRequest& request)
{
    if (!m_pEraser || !m_pSnapshot) {
        BV_LOG(WARNING) << "Line symbols skipped: the erase pass kept no copy of the page";
        return;
    }
    // Line symbols are searched on the page as it was before erasing, so the kept image is swapped
    // in and the runs are rebuilt from it first.
    SwapSnapshot();
    m_pEraser->RebuildRuns();
    if (m_pLineSymbols)
        m_pLineSymbols->Recognize(m_pStaveList, &request);
    // Puts the erased image back, and the unerased one becomes the kept copy again.
    SwapSnapshot();
}

// --- the passes' own steps and those not built yet ---

void CPageRecognizer::TakeFinderStrokes(int nStave, std::vector<RectXYWH>& thin, std::vector<RectXYWH>& wide)
{
    // A finder holds the strokes of one stave at a time. If it was last used for another stave, or
    // does not exist, nothing is taken and the stave gets no strokes from it.
    auto take = [nStave](CStemCandidateFinder* pFinder, std::vector<RectXYWH>& out) {
        if (!pFinder || pFinder->StaveIndex() != nStave)
            return;
        pFinder->RemoveContained();
        for (int i = 0; i < pFinder->StrokeCount(); ++i) {
            const StrokeRect& s = pFinder->Stroke(i);
            // The finder's right and bottom edges belong to the stroke, hence the added one:
            // columns 10 to 12 make a width of 3.
            out.push_back(RectXYWH{s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1});
        }
    };
    take(m_pNarrowStrokes.get(), thin);
    take(m_pWideStrokes.get(), wide);
}

// Runs the head search on a scratch note, so no stem is touched. The head must be found and solid;
// hollow heads do not become candidates in ScanAllHeadCandidates.
bool CPageRecognizer::HeadAt(CLocStave& stave, const CRect& window, ColumnCountCache* pColumnCounts)
{
    StemNote note(this);
    note.firstSearch = 1;
    return FindHeadBesideStem(note, 0, 0, window, stave.Params(), pColumnCounts) == 1 && note.found && note.solid;
}

void CPageRecognizer::DispatchPageCandidates(IScoreProgress* pProgress)
{
    StaveList* pStaves = Staves();
    // Cleared before the early return, so that a page without staves does not keep the rectangles
    // of an earlier run.
    m_dispatchRects.clear();
    if (!pStaves || pStaves->count <= 0 || !m_pPageInfo)
        return;
    // The lists and the dispatcher refer to each other. The lists are made first without a
    // dispatcher and get its address before the run starts.
    WholeNoteStemLists lists(nullptr, this);
    CRleImage* pRle = m_pRunPage ? m_pRunPage : &m_runPage;
    const noveral::Image* pImages = m_pNets ? m_pNets->PageImage().get() : nullptr;
    CLocCandidateDispatcher dispatcher(pRle, pImages, *m_pPageInfo, pStaves, this, &lists);
    dispatcher.m_nFlags &= ~kStemGroupClearedFlags;
    lists.m_pDispatcher = &dispatcher;
    dispatcher.Run(pProgress);
    dispatcher.ExportRects(m_dispatchRects);
    // The stems collected during the run are handed over only after it has ended and the
    // rectangles are exported.
    lists.Commit();
    // A barline group that a wavy line crosses is no barline.
    if (m_pBarlineItems && m_pArpeggios)
        m_pBarlineItems->RemoveGroupsCrossing(m_pArpeggios->Count(), m_pArpeggios->Rects());
}

// Depends on the tuplets found by the line symbol search. Without them no number is known and all
// rests stay.
void CPageRecognizer::DropRestsOnTupletNumbers()
{
    if (m_pRests && m_pLineSymbols)
        m_pRests->DeleteItemsWhere([this](const CRect& r) { return LineSymbolKindAt(r) != 0; });
}

// Answers 0 where no tuplet number lies, 2 for the number of a beam's tuplet and 1 for that of any
// other. Callers that only ask whether there is a number test for not 0.
int CPageRecognizer::LineSymbolKindAt(const CRect& rect)
{
    const CTuplet* pTuplet = m_pLineSymbols ? m_pLineSymbols->FindTupletNumberAt(rect) : nullptr;
    if (!pTuplet)
        return 0;
    return pTuplet->m_nKind == CTuplet::kBeam ? 2 : 1;
}

int CPageRecognizer::StemMiddleLabel(const RectXYWH& window)
{
    // The full qualification is needed because the member function hides the free one of the same
    // name.
    return ::bv::StemMiddleLabel(*this, window);
}

void CPageRecognizer::MergeStemData(CLocStem& into, const CLocStem& from)
{
    ::bv::MergeStemData(*this, into, from);
}

int CPageRecognizer::FinishStemNotes(CLocStave& stave, CLocStem& stem)
{
    return FinishNotesOfStem(*this, stave, stem);
}

} // namespace bv
