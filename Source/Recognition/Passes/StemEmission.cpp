// The beams met at the ends of a stem, and the writing of a finished stem
// with its notes, marks and beam side into the page result.
#include "Recognition/PageRecognizer/LocStave.h"

#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/StemChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace {

// The three row arguments are passed by reference: callers set the first two to the window to
// search and read the band from them afterwards, so they must be set again before a second try.
bool ProbeBeamStroke(int& nNear, int& nFar, int& nThird, int x, int nLimitX, double dSlope, CStaveParams& params,
                     CPageRecognizer& rec)
{
    return FindNextBeamBand(nNear, nFar, nThird, x, nLimitX, dSlope, params, rec) != 0;
}

} // namespace

void CLocStem::AdjustEndStroke(int nEnd, CStaveParams& params)
{
    // A recount is made only for a valid stroke that already has more than one beam.
    BeamLine& stroke = EndStroke(nEnd);
    if (stroke.valid && stroke.beamCount > 1)
        stroke.RecountBeams(params);
}

// Tries the band of c rows from y as the first beam of one stem end. It sets what the other beam
// methods rely on: y0 is the beam's outer edge, step its thickness signed towards the inside of
// the stem, and lastLeft and lastRight the inner edge of the last beam on each side. An end that
// already has a beam is left alone and answers 0.
int CLocStem::TestEndStrokeAt(int y, int nLeft, int nRight, int c, double dSlope, int nEnd)
{
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    if (e.countLeft > 0 || e.countRight > 0)
        return 0;
    const bool bTop = nEnd == 0;
    e.y0 = bTop ? y : y + c;
    const int nStemEnd = bTop ? m_stemRect.top : m_stemRect.bottom;
    // A stem end within about two thirds of the thickness is averaged with the band's edge. With c
    // = 8, y = 100 and a stem top of 104, y0 becomes 102 and the inner edge 110.
    if (std::abs(nStemEnd - e.y0) <= (2 * c + 2) / 3)
        e.y0 = (nStemEnd + e.y0) / 2;
    e.step = bTop ? c : -c;
    e.lastLeft = e.lastRight = e.y0 + e.step;
    e.slope = dSlope;
    // A side has a beam only if the band reaches one and a half thicknesses past the stem, 12
    // columns for c = 8.
    const int nReach = (3 * c + 1) / 2;
    e.countLeft = m_stemRect.left - nLeft >= nReach ? 1 : 0;
    e.countRight = nRight - m_stemRect.right >= nReach ? 1 : 0;
    if (!e.countLeft && !e.countRight)
        return 0;
    // The stem end moves to the band's own outer edge, not to the averaged y0, and is kept on the
    // page.
    if (bTop) {
        m_stemRect.top = std::max(y, 0);
    } else {
        const int nBottom = y + c;
        m_stemRect.bottom = m_pRecognizer ? std::min(m_pRecognizer->PageHeight(), nBottom) : nBottom;
    }
    return 1;
}

// The outputs are written even when the answer is 0, so the caller must test the answer before
// using them.
int CLocStem::EndStrokeSpan(int nEnd, int nSide, int* pX, int* pTop, int* pBottom) const
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    const int nLast = nSide == 0 ? e.lastLeft : e.lastRight;
    *pX = nSide == 0 ? m_stemRect.left : m_stemRect.right;
    *pTop = std::min(e.y0, nLast);
    *pBottom = std::max(e.y0, nLast);
    return (nSide == 0 ? e.countLeft : e.countRight) > 0 ? 1 : 0;
}

// Places beam k by whole steps from y0, without the white between beams: y0 = 102 and step 8 put
// beam 1 on rows 110 to 118. At the bottom end the step is negative, so the two edges are sorted.
// On answer 0 the outputs are untouched.
int CLocStem::BeamSlot(int nEnd, int nSide, int* pX, int* pTop, int* pBottom, int k) const
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    if (k < 0 || k >= (nSide == 0 ? e.countLeft : e.countRight))
        return 0;
    *pX = nSide == 0 ? m_stemRect.left : m_stemRect.right;
    const int a = e.y0 + k * e.step, b = e.y0 + (k + 1) * e.step;
    *pTop = std::min(a, b);
    *pBottom = std::max(a, b);
    return 1;
}

// Rows covered by the beams of the left side (0), the right side (1) or both (2), cut to the
// stem's own rows. An empty rectangle means that no chosen side has a beam or nothing is left
// after the cut.
RectXYWH CLocStem::BeamBand(int nEnd, int nSides) const
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    int lo = e.y0, hi = e.y0;
    bool bAny = false;
    if ((nSides == 0 || nSides == 2) && e.countLeft > 0) {
        lo = std::min(lo, e.lastLeft);
        hi = std::max(hi, e.lastLeft);
        bAny = true;
    }
    if ((nSides == 1 || nSides == 2) && e.countRight > 0) {
        lo = std::min(lo, e.lastRight);
        hi = std::max(hi, e.lastRight);
        bAny = true;
    }
    lo = std::max<int>(lo, m_stemRect.top);
    hi = std::min<int>(hi, m_stemRect.bottom);
    if (!bAny || hi <= lo)
        return RectXYWH(0, 0, 0, 0);
    return RectXYWH(m_stemRect.left, lo, m_stemRect.right - m_stemRect.left, hi - lo);
}

// Looks for more beams outside the first one, beyond y0, whereas FindSecondaryBeams searches
// inwards. Each one found becomes the new y0.
void CLocStem::RefitEndStroke(int nEnd, CStaveParams& params)
{
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    if ((e.countLeft == 0 && e.countRight == 0) || e.countLeft > 3 || !m_pRecognizer)
        return;
    const int H = params.m_nHeight;
    const int S = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    const int g = std::min((H + 5) / 6, S) + 2;
    const int nLeftLimit = std::max<int>(m_stemRect.left - g, 0);
    const int nRightLimit = std::min<int>(m_pRecognizer->PageWidth() - 1, m_stemRect.right + g);
    const int x = (m_stemRect.left + m_stemRect.right) / 2;
    // The guard above leaves at least one side with a beam, so each full pass raises a count and
    // the loop ends once a side reaches four.
    while (e.countRight < 4) {
        int a = e.y0, b = e.y0 - e.step, c3 = 0;
        bool bFound = ProbeBeamStroke(a, b, c3, x, nLeftLimit, e.slope, params, *m_pRecognizer);
        // The failed probe may have changed a and b, so the window is restored before the right
        // side is tried.
        if (!bFound) {
            a = e.y0;
            b = e.y0 - e.step;
            bFound = ProbeBeamStroke(a, b, c3, x, nRightLimit, e.slope, params, *m_pRecognizer);
        }
        if (!bFound)
            return;
        if (e.countLeft > 1) {
            // Average white between the left beams: the whole extent less the beams' thicknesses,
            // over the number of gaps. y0 = 100, step 8, two beams and lastLeft = 128 give 12.
            const int gap = (e.lastLeft - e.countLeft * e.step - e.y0) / (e.countLeft - 1);
            if (std::abs(e.y0 - (gap + std::min(a, b))) >= (3 * std::abs(e.step) + 2) / 4)
                return;
        }
        // Only a side that already had a beam counts the new one; an empty side stays at 0.
        if (e.countLeft > 0)
            ++e.countLeft;
        if (e.countRight > 0)
            ++e.countRight;
        e.y0 = b;
        if (e.countLeft > 3)
            return;
    }
}

// Follows further beams inwards from the first one, with each side traced on its own. It starts
// only from an end with one beam on one or both sides; a larger count means the end was already
// traced.
void CLocStem::FindSecondaryBeams(int nEnd, CStaveParams& params)
{
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    if (e.countLeft > 1 || e.countRight > 1 || (e.countLeft == 0 && e.countRight == 0) || !m_pRecognizer)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    const bool bTop = nEnd == 0;
    const int H = params.m_nHeight;
    const int S = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    const int nStepAbs = std::abs(e.step);

    // The last row from the stem end inwards where the whole stem is white.
    const int nRows = (H + 4) / 8;
    for (int k = 0; k < nRows; ++k) {
        const int y = bTop ? m_stemRect.top + k : m_stemRect.bottom - 1 - k;
        std::int16_t x0 = std::int16_t(m_stemRect.left), x1 = 0;
        if (y >= 0 && y < rec.PageHeight() && rec.m_runPage.RowRunAt(&x0, &x1, y) == 1 && x1 >= m_stemRect.right)
            e.y0 = y;
    }

    // Columns a probe may go past the stem: about a sixth of the height, at most one spacing, plus
    // 2. H = 80 and S = 20 give 15.
    const int l = std::min((H + 3) / 6, S) + 2;
    const int nLimits[2] = {std::max<int>(m_stemRect.left - l, 0),
                            std::min<int>(rec.PageWidth() - 1, m_stemRect.right + l)};
    const int nEdges[2] = {m_stemRect.left, m_stemRect.right};
    std::int32_t* const pCount[2] = {&e.countLeft, &e.countRight};
    std::int32_t* const pLast[2] = {&e.lastLeft, &e.lastRight};
    const int nFarEnd = bTop ? m_stemRect.bottom : m_stemRect.top;
    const int nHeadWidth = params.m_nHeadWidthA;
    bool bMarked[2] = {e.countLeft > 0, e.countRight > 0};
    // The first window starts at the inner edge of the first beam and is one thickness deep.
    int h = e.y0 + e.step, h2 = h + e.step;
    // Each pass moves at least two rows along the stem; the page bounds it.
    for (int nPass = 0; nPass <= rec.PageHeight(); ++nPass) {
        // Stops once the window comes within a spacing of the stem's other end.
        if (bTop ? h2 >= m_stemRect.bottom - S : h2 <= m_stemRect.top + S)
            break;
        bool bTook[2] = {false, false};
        for (int side = 0; side < 2; ++side) {
            if (!bMarked[side])
                continue;
            // The mark is set again only when a beam is taken, so a side that misses once is not
            // probed again.
            bMarked[side] = false;
            int a = h, b = h2, c3 = 0;
            if (!ProbeBeamStroke(a, b, c3, nEdges[side], nLimits[side], e.slope, params, rec))
                continue;
            if (std::abs(b - nFarEnd) <= S)
                continue;
            const int k = *pCount[side];
            // The expected white is the average of the gaps seen so far, or half a thickness while
            // only one beam is known. With y0 = 100, step 8 and two beams ending at 120 it is 4.
            const int gap = k >= 2 ? (*pLast[side] - k * e.step - e.y0) / (k - 1) : (e.step + 1) / 2;
            // Compares the band with the place the last beam and the gap predict. For thickness 8,
            // a last edge of 108 and gap 4 the start should be near 112; a start at 118 is 6 rows
            // off, over the limit of 5, and needs the check below.
            const bool bSuspicious = std::abs(*pLast[side] + gap - a) > (3 * nStepAbs + 3) / 5 ||
                                     std::abs(*pLast[side] + e.step + gap - c3) >= (4 * nStepAbs + 3) / 5;
            if (bSuspicious) {
                // Taken only when the beam's band stays dark away from the stem.
                const int nRun = (3 * nStepAbs + 2) / 4;
                const int nNeeded = (3 * nHeadWidth + 1) / 2;
                const int dir = side == 0 ? -1 : 1;
                const int y = a + (e.step + 1) / 2;
                int nDark = 0;
                for (int i = 0; i < nNeeded; ++i) {
                    const int x = nEdges[side] + dir * i;
                    // The test row follows the beam's slope, so a slanted beam is not left behind
                    // on the way out.
                    const int yx = y + int(std::lround(dir * i * e.slope));
                    if (x < 0 || x >= rec.PageWidth() || yx < 0 || yx >= rec.PageHeight())
                        break;
                    std::int16_t y0 = std::int16_t(yx), y1 = 0;
                    if (rec.m_runPage.ColumnRunAt(x, &y0, &y1) != 0 || y1 - y0 < nRun)
                        break;
                    ++nDark;
                }
                // One short or white column ends the walk early, so the dark stretch must be
                // unbroken for one and a half head widths.
                if (nDark < nNeeded)
                    continue;
            }
            // The count stops at four, but the last edge still moves on so that the next window
            // starts beyond this beam.
            if (*pCount[side] < 4)
                ++*pCount[side];
            bMarked[side] = true;
            bTook[side] = true;
            *pLast[side] = b;
        }
        if (!bTook[0] && !bTook[1])
            break;
        // Both sides share one window, so their edges are averaged when both took a beam. The two
        // extra rows step clear of the beam just taken.
        h = bTook[0] && bTook[1] ? (e.lastLeft + e.lastRight) / 2 : (bTook[0] ? e.lastLeft : e.lastRight);
        h += bTop ? 2 : -2;
        h2 = h + e.step;
    }
}

void CLocStem::ClearEndStroke(int nEnd)
{
    // Only the counts are reset, since they decide whether an end has beams; TestEndStrokeAt can
    // then fill the end again.
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    e.countLeft = 0;
    e.countRight = 0;
}

namespace {

// Mark bits, in pairs (above, below), and the articulation byte they set;
// the mark below wins.
struct MarkByte
{
    // The bit for the mark below is this one plus 1.
    int bitAbove;
    int byte;
};
// Bits 0 to 3 are absent: the first two go to the bowing byte and the next two are the fermata,
// which EmitWithBeam sets itself.
constexpr MarkByte kMarkBytes[] = {{4, 1}, {6, 2}, {8, 4}, {10, 0}, {12, 5}, {14, 6}};
constexpr int kBowingByte = 8;

// A byte is -1 for a mark above and 1 for one below. Bits 4 and 5 together write -1 and then 1 to
// byte 1, leaving 1.
StemMarks MarksOf(std::uint32_t bits)
{
    StemMarks marks = InitStemArticulations();
    if (bits & 1u)
        marks.bytes[kBowingByte] = -2;
    if (bits & 2u)
        marks.bytes[kBowingByte] = -1;
    for (const MarkByte& m : kMarkBytes) {
        if (bits & (1u << m.bitAbove))
            marks.bytes[std::size_t(m.byte)] = -1;
        if (bits & (1u << (m.bitAbove + 1)))
            marks.bytes[std::size_t(m.byte)] = 1;
    }
    return marks;
}

} // namespace

void CLocStem::EmitWithBeam(CRecogPageResult& result, int nSlot, int nStaveOffset, int nEnd, CBeamChunkData* pBeam)
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    const int nNotes = std::min<int>(m_nNotes, kStemNotes);
    bool bSolid = false;
    for (int i = 0; i < nNotes; ++i)
        bSolid = bSolid || m_notes[i].solid != 0;
    int nKind = 2;
    if (!m_nWhole) {
        const int nBeams = std::max(e.countLeft, e.countRight);
        // Hollow heads are not beamed: a stem of a beam item whose small or
        // broken solid heads read as hollow keeps the beam's value.
        if (pBeam && nBeams > 0)
            bSolid = true;
        // Hollow heads give 3; solid heads give 4 plus the beams, or plus the flags when there are
        // no beams, so two beams make 6. A whole note keeps 2.
        nKind = !bSolid ? 3 : 4 + (nBeams > 0 ? nBeams : m_nFlagCount);
    }

    // Fills m_pOrdered, which the note loop below reads, so it has to come first.
    OrderNotes();
    int x = m_stemRect.left - 1;
    for (int i = 0; i < nNotes; ++i)
        x = std::min<int>(x, m_notes[i].headRect.left);
    const bool bUp = m_nDirection == 0;
    CStemChunk* pStem = result.AddStem(nSlot, x, nKind, m_nDotCount, bUp, pBeam);
    // Without a chunk nothing more is written and m_nEmitted keeps its value.
    if (!pStem)
        return;

    // The side with more beams is recorded, 0 for left and 1 for right; equal counts set nothing.
    if (e.countLeft > e.countRight)
        pStem->SetParam(kParamHalfBeamSide, 0, 0);
    else if (e.countRight > e.countLeft)
        pStem->SetParam(kParamHalfBeamSide, 1, 0);

    const std::uint32_t bits = static_cast<std::uint32_t>(m_nAttachFlags);
    pStem->SetArticulations(MarksOf(bits));
    if (bits & 4u)
        pStem->SetFermata(-1);
    if (bits & 8u)
        pStem->SetFermata(1);

    for (int k = 0; k < nNotes && m_pOrdered[k]; ++k) {
        const StemNote& note = *m_pOrdered[k];
        // The note's rectangle is widened to take in the stem's columns, while its rows stay those
        // of the head.
        const CRect rect(std::min(note.headRect.left, m_stemRect.left), note.headRect.top,
                         std::max(note.headRect.right, m_stemRect.right), note.headRect.bottom);
        // A stave offset given by the caller overrides the note's own. The mask turns an
        // accidental of -1, meaning none, into 255.
        result.AddNote(note.position, note.accidental & 0xFF, nStaveOffset != 0 ? nStaveOffset : note.staveOffset,
                       rect);
    }

    // The stem runs from its free end to the nearest head centre.
    CRect stem = m_stemRect;
    if (nNotes > 0) {
        int lo = m_notes[0].headRect.top + m_notes[0].headRect.Height() / 2, hi = lo;
        for (int i = 1; i < nNotes; ++i) {
            const int c = m_notes[i].headRect.top + m_notes[i].headRect.Height() / 2;
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        // With heads centred at 180 and 200, an upward stem from row 100 is written as 100 to 180.
        // A stem without notes keeps its full rectangle.
        if (bUp)
            stem.bottom = lo;
        else
            stem.top = hi;
    }
    result.SetStemLength(nSlot, pStem, bUp, stem);
    m_nEmitted = 1;
}

// The emit pass's writing of a stem without a beam item: the beams, if
// any, are those of the end the stem points to.
void EmitStemAlone(CLocStem& stem, CRecogPageResult& result, int nSlot, CStaveParams&)
{
    // The offset of 0 lets each note keep its own stave offset, and without a beam item hollow
    // heads stay hollow.
    stem.EmitWithBeam(result, nSlot, 0, stem.m_nDirection == 0 ? 0 : 1, nullptr);
}

} // namespace bv
