// The beams met at the ends of a stem, and the writing of a finished stem
// with its notes, marks and beam side into the page result.
#include "Recognition/LocStave.h"

#include "Recognition/LocExc.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogPageResult.h"
#include "Score/Chunks/StemChunk.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

// Records a stroke of height c, with its top at y, as a single beam at one stem end (0 top,
// otherwise bottom) and moves that end to the stroke's outer edge. Answers 1 only when the stroke
// reaches far enough out on at least one side.
int CLocStem::TestEndStrokeAt(int y, int nLeft, int nRight, int c, double dSlope, int nEnd)
{
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    // An end that already has a beam keeps it; ClearEndStroke must run before another stroke can
    // be taken.
    if (e.countLeft > 0 || e.countRight > 0)
        return 0;
    const bool bTop = nEnd == 0;
    e.y0 = bTop ? y : y + c;
    const int nStemEnd = bTop ? m_stemRect.top : m_stemRect.bottom;
    // A stem end close to the stroke's edge is averaged with it. With c = 9 the limit is 6, so a
    // stem top of 100 and y = 104 give y0 = 102.
    if (std::abs(nStemEnd - e.y0) <= (2 * c + 2) / 3)
        e.y0 = (nStemEnd + e.y0) / 2;
    // The step points into the stem, down from the top and up from the bottom, so later slots
    // stack inwards.
    e.step = bTop ? c : -c;
    e.lastLeft = e.lastRight = e.y0 + e.step;
    e.slope = dSlope;
    // The stroke must stick out about one and a half heights from the stem: 14 for c = 9.
    // Otherwise both counts stay 0, and the y0, step and slope already written do not count as a
    // beam.
    const int nReach = (3 * c + 1) / 2;
    e.countLeft = m_stemRect.left - nLeft >= nReach ? 1 : 0;
    e.countRight = nRight - m_stemRect.right >= nReach ? 1 : 0;
    if (!e.countLeft && !e.countRight)
        return 0;
    if (bTop) {
        m_stemRect.top = std::max(y, 0);
    } else {
        const int nBottom = y + c;
        m_stemRect.bottom = m_pRecognizer ? std::min(m_pRecognizer->PageHeight(), nBottom) : nBottom;
    }
    return 1;
}

// The three outputs are filled even when the answer is 0, so callers must test the result first.
int CLocStem::EndStrokeSpan(int nEnd, int nSide, int* pX, int* pTop, int* pBottom) const
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    const int nLast = nSide == 0 ? e.lastLeft : e.lastRight;
    *pX = nSide == 0 ? m_stemRect.left : m_stemRect.right;
    *pTop = std::min(e.y0, nLast);
    *pBottom = std::max(e.y0, nLast);
    return (nSide == 0 ? e.countLeft : e.countRight) > 0 ? 1 : 0;
}

int CLocStem::BeamSlot(int nEnd, int nSide, int* pX, int* pTop, int* pBottom, int k) const
{
    const StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    if (k < 0 || k >= (nSide == 0 ? e.countLeft : e.countRight))
        return 0;
    *pX = nSide == 0 ? m_stemRect.left : m_stemRect.right;
    // At the bottom end the step is negative, hence the min and max below: y0 = 200, step = -9 and
    // k = 1 give the slot 182 to 191.
    const int a = e.y0 + k * e.step, b = e.y0 + (k + 1) * e.step;
    *pTop = std::min(a, b);
    *pBottom = std::max(a, b);
    return 1;
}

// Joins the beam extents of the left side (0), the right side (1) or both (2) over the stem's
// width. The result is all zeros when no chosen side has a beam.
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
    // y0 may be an average lying outside the moved stem end, so the band is cut to the stem.
    lo = std::max<int>(lo, m_stemRect.top);
    hi = std::min<int>(hi, m_stemRect.bottom);
    if (!bAny || hi <= lo)
        return RectXYWH(0, 0, 0, 0);
    return RectXYWH(m_stemRect.left, lo, m_stemRect.right - m_stemRect.left, hi - lo);
}

void CLocStem::ClearEndStroke(int nEnd)
{
    StemBeamEnd& e = m_beamEnds[nEnd == 0 ? 0 : 1];
    e.countLeft = 0;
    e.countRight = 0;
}

namespace {

// Mark bits, in pairs (above, below), and the articulation byte they set;
// the mark below wins.
struct MarkByte
{
    int bitAbove;
    int byte;
};
constexpr MarkByte kMarkBytes[] = {{4, 1}, {6, 2}, {8, 4}, {10, 0}, {12, 5}, {14, 6}};
constexpr int kBowingByte = 8;

StemMarks MarksOf(std::uint32_t bits)
{
    StemMarks marks = InitStemArticulations();
    if (bits & 1u)
        marks.bytes[kBowingByte] = -2;
    if (bits & 2u)
        marks.bytes[kBowingByte] = -1;
    // Bits 2 and 3 are not handled here because EmitWithBeam turns them into fermatas. As an
    // example, bit 9 belongs to the pair starting at 8 and sets byte 4 to 1.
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
        // One solid head is enough for the solid kinds, and beams take precedence over flags. Two
        // beams left and one right give 4 + 2 = 6.
        nKind = !bSolid ? 3 : 4 + (nBeams > 0 ? nBeams : m_nFlagCount);
    }

    OrderNotes();
    // The stem's x is the leftmost head edge, but at most one pixel left of the stem.
    int x = m_stemRect.left - 1;
    for (int i = 0; i < nNotes; ++i)
        x = std::min<int>(x, m_notes[i].headRect.left);
    const bool bUp = m_nDirection == 0;
    CStemChunk* pStem = result.AddStem(nSlot, x, nKind, m_nDotCount, bUp, pBeam);
    // Without a stem record nothing more is written and m_nEmitted stays as it was.
    if (!pStem)
        return;

    // Unequal counts mark the side with more beams; equal counts set no parameter.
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
        // The note's rectangle is widened sideways to take in the stem, while its height stays the
        // head's.
        const CRect rect(std::min(note.headRect.left, m_stemRect.left), note.headRect.top,
                         std::max(note.headRect.right, m_stemRect.right), note.headRect.bottom);
        // A nonzero nStaveOffset replaces the offset of every note; zero leaves each note its own.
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
        // For an up stem with head centres at 150 and 170, the bottom becomes 150. Only the local
        // copy is cut, so m_stemRect keeps its full length.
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
    // The stave offset of 0 lets each note keep its own.
    stem.EmitWithBeam(result, nSlot, 0, stem.m_nDirection == 0 ? 0 : 1, nullptr);
}

} // namespace bv
