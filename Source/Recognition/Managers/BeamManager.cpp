// The beam manager: the stems' end strokes joined into beams, stems
// caught, extended and merged under them, beams merged, trimmed and
// filtered, the beam thickness unified over like staves, and the beams
// written into the page result and erased from the working page.
#include "Recognition/Managers/LocManagers.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace bv {

namespace beammgr {

// Start is read as the left end and end as the right end, so the line has to run left to right;
// AddStemBeams normalizes each stroke before it becomes a beam.
int BeamLeft(const CLocBeamPage& b)
{
    return b.m_head.start.x;
}

int BeamRight(const CLocBeamPage& b)
{
    return b.m_head.end.x;
}

int SpacingOf(const CStaveParams& params)
{
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

// Heads of a beam's stems may be drawn in the next stave of the same system
// only: the upper of two staves continues its system with the lower.
bool BeamMayReachStave(const CPageRecognizer& rec, int nBeamStave, int nStave)
{
    // For two neighbouring staves the flag is read from the upper one, whichever of them holds the
    // beam. With the beam on stave 3 and a head on stave 2, stave 2's record decides; stave 1 is
    // refused for being two away.
    if (nStave == nBeamStave)
        return true;
    if (std::abs(nStave - nBeamStave) != 1)
        return false;
    const CLocStave* pUpper = rec.StavePtr(std::min(nStave, nBeamStave));
    const StaveRecord* pRecord = pUpper ? pUpper->Record() : nullptr;
    return pRecord && (pRecord->w[kSwSystem] & 4);
}

// The stave of the stem entry is that of the beam; -1 without entries.
int MainStaveOf(const CLocBeamPage& b)
{
    if (b.m_nStems <= 0)
        return -1;
    int nStave = 0, nLower = 0;
    b.DominantStave(&nStave, &nLower);
    return nStave;
}

// A count on either side of either end is enough. EmitAll drops stems without one before it writes
// a beam.
bool HasBeamEvidence(const CLocStem& stem)
{
    for (const StemBeamEnd& e : stem.m_beamEnds)
        if (e.countLeft > 0 || e.countRight > 0)
            return true;
    return false;
}

// A solid head on that side (1 left of the stem) lying in no beam band.
bool HasFreeSolidHead(const CPageRecognizer& rec, const CLocStem& stem, int nLeft, int nTolerance)
{
    for (int i = 0; i < stem.m_nNotes && i < kStemNotes; ++i) {
        const StemNote& n = stem.m_notes[i];
        // Both sides are reduced to true or false before comparing, so any non-zero headLeft
        // counts as left.
        if (!n.found || !n.solid || (n.headLeft != 0) != (nLeft != 0))
            continue;
        if (!rec.InBeamBand(n.headRect, nTolerance) && !rec.TouchesBeam(n.headRect, nTolerance))
            return true;
    }
    return false;
}

std::int64_t Area(const CRect& r)
{
    // An empty or inverted rectangle has area 0. The 64-bit result leaves room for the factor of
    // 1000 in MergeStemsUnder.
    return r.Width() > 0 && r.Height() > 0 ? std::int64_t(r.Width()) * r.Height() : 0;
}

} // namespace beammgr

// --- occupancy on the beams ---------------------------------------------------------

bool CPageRecognizer::InBeamBand(const CRect& rect, int nMinWidth) const
{
    // HitsBeamBox gets a copy, so the caller's rectangle stays as it was.
    CRect r = rect;
    return HitsBeamBox(r, nMinWidth);
}

bool CPageRecognizer::TouchesBeam(const CRect& rect, int nMinWidth) const
{
    return RectJoinsBeam(rect, nMinWidth);
}

// Tests against the upright box around each beam line, without the beam's thickness. On a hit the
// caller's rectangle is replaced by that box, so pass a copy if the original is still needed. The
// first hit in list order wins, and a minimum width of 0 or less admits every beam.
bool CLocMgrBeam::BoxHits(CRect& rect, int nMinWidth) const
{
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        const BeamLine& l = m_beams[i].m_head;
        const CRect box(std::min(l.start.x, l.end.x), std::min(l.start.y, l.end.y), std::max(l.start.x, l.end.x),
                        std::max(l.start.y, l.end.y));
        if (nMinWidth > 0 && box.right - box.left < nMinWidth)
            continue;
        if (RectsTouch(rect, box)) {
            rect = box;
            return true;
        }
    }
    return false;
}

bool CLocMgrBeam::JoinsRect(const CRect& rect, int nMinLength) const
{
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        const CLocBeamPage& b = m_beams[i];
        if (nMinLength >= 1 && b.m_head.end.x - b.m_head.start.x + 1 < nMinLength)
            continue;
        try {
            // The beam's own stave is preferred; when it has none, the stave that dominates among
            // its stems supplies the parameters for the test.
            int s = b.StaveOfBeam();
            if (s < 0) {
                int nLower = 0;
                b.DominantStave(&s, &nLower);
            }
            const CLocStave* pStave = m_pRecognizer->StavePtr(s);
            if (pStave && b.ConnectsToRect(rect, pStave->Params()))
                return true;
        } catch (const CLocExc&) {
        }
    }
    return false;
}

// --- bookkeeping -----------------------------------------------------------------

void CLocMgrBeam::Clear()
{
    m_beams.RemoveAll();
    CLocMgr::Clear();
}

CLocBeamPage& CLocMgrBeam::Beam(int i)
{
    if (i < 0 || i >= m_beams.GetSize())
        throw CLocExc_BadNum(i);
    return m_beams[i];
}

// Returns 0 on success; for a bad index it returns -1 and leaves pt unchanged.
int CLocMgrBeam::GetBeamLeft(int i, CPoint& pt) const
{
    if (i < 0 || i >= m_beams.GetSize())
        return -1;
    pt = m_beams[i].m_head.start;
    return 0;
}

int CLocMgrBeam::GetBeamRight(int i, CPoint& pt) const
{
    if (i < 0 || i >= m_beams.GetSize())
        return -1;
    pt = m_beams[i].m_head.end;
    return 0;
}

// Takes the stave of the beam's first stem entry. A bad beam index or stave falls back to stave 0,
// so the page needs at least one stave.
CStaveParams& CLocMgrBeam::ParamsOfBeam(int i) const
{
    CPageRecognizer& rec = *m_pRecognizer;
    const int s = i >= 0 && i < m_beams.GetSize() ? m_beams[i].m_stems[0].stave : -1;
    CLocStave* pStave = s >= 0 && s < rec.StaveCount() ? rec.StavePtr(s) : nullptr;
    return pStave ? pStave->Params() : rec.GetStave(0).Params();
}

void CLocMgrBeam::AddBeam(const CLocBeamPage& beam)
{
    m_beams.Add(beam);
    Resort(m_beams.GetSize() - 1);
}

// Moves one beam to its place by left end and takes the others to be in order already. With left
// ends 10, 40, 70 and a new 25 at the back, two swaps bring it to index 1. Beams with equal left
// ends are not swapped. The order matters because the searches in BuildBeams, AddStemBeams and
// MergeBeams stop at the first beam that starts too far right.
void CLocMgrBeam::Resort(int i)
{
    const int n = m_beams.GetSize();
    if (i < 0 || i >= n)
        return;
    if (i > 0 && beammgr::BeamLeft(m_beams[i - 1]) > beammgr::BeamLeft(m_beams[i])) {
        while (i > 0 && beammgr::BeamLeft(m_beams[i - 1]) > beammgr::BeamLeft(m_beams[i])) {
            std::swap(m_beams[i - 1], m_beams[i]);
            --i;
        }
    } else {
        while (i + 1 < n && beammgr::BeamLeft(m_beams[i + 1]) < beammgr::BeamLeft(m_beams[i])) {
            std::swap(m_beams[i + 1], m_beams[i]);
            ++i;
        }
    }
}

// Brings the beams in line with stave s losing stem k: entries for k go, and higher indexes drop
// by one, so after removing stem 5 an entry for stem 7 reads 6. Both loops run backwards because
// they delete as they go. A beam left without stems is removed too.
void CLocMgrBeam::RemoveStem(int s, int k)
{
    for (int i = m_beams.GetSize() - 1; i >= 0; --i) {
        CLocBeamPage& b = m_beams[i];
        for (int e = b.m_nStems - 1; e >= 0; --e) {
            BeamStemEntry& entry = b.m_stems[e];
            if (entry.stave != s)
                continue;
            if (entry.stem == k)
                b.RemoveStemAt(e);
            else if (entry.stem > k)
                --entry.stem;
        }
        if (b.m_nStems == 0)
            RemoveBeamAt(i);
    }
}

// The counterpart for a stem inserted into stave s. With nFrom = 4, stem 6 becomes 7. Stem 4
// itself becomes 5 as well, unless bBottomOnly is set: then its upper-end entries stay at 4 and
// its lower-end entries move to 5.
void CLocMgrBeam::ShiftStemIndexes(int s, int nFrom, bool bBottomOnly)
{
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        CLocBeamPage& b = m_beams[i];
        for (int e = 0; e < b.m_nStems; ++e) {
            BeamStemEntry& entry = b.m_stems[e];
            if (entry.stave != s)
                continue;
            if (entry.stem > nFrom || (entry.stem == nFrom && (!bBottomOnly || entry.end == 1)))
                ++entry.stem;
        }
    }
}

// --- building -------------------------------------------------------------------

void CLocMgrBeam::BuildBeams()
{
    // The steps build on each other: strokes found beams, the beams then catch stems that had no
    // joining stroke, and the result is merged, trimmed and filtered. Thickness is unified before
    // the end strokes are adjusted, so that the adjustment sees the common value, and VerifyStems
    // comes last to test what remains.
    CPageRecognizer& rec = *m_pRecognizer;
    m_beams.RemoveAll();
    const int nStaves = rec.StaveCount();

    // 1. Strokes into beams.
    for (int j = 0; j < nStaves; ++j) {
        CLocStave& stave = rec.GetStave(j);
        for (int k = 0; k < stave.StemCount(); ++k) {
            CLocStem& stem = stave.GetStem(k);
            if (stem.m_beams[0].valid || stem.m_beams[1].valid)
                AddStemBeams(stem, stave.Params(), j, k);
        }
    }
    // 2. Saved counts.
    for (int i = 0; i < m_beams.GetSize(); ++i)
        m_beams[i].m_nSavedStems = m_beams[i].m_nStems;
    // 3. Catching stems.
    for (int j = 0; j < nStaves; ++j) {
        CLocStave& stave = rec.GetStave(j);
        CStaveParams& params = stave.Params();
        const int H = params.m_nHeight;
        for (int k = 0; k < stave.StemCount(); ++k) {
            const CRect r = stave.GetStem(k).m_stemRect;
            // Beams are sorted by left end, so the scan can stop at the first one that starts more
            // than a quarter of the stave height right of the stem. One stem may be caught by
            // several beams; FilterBeams settles shared stems later.
            for (int i = 0; i < m_beams.GetSize() && r.right >= beammgr::BeamLeft(m_beams[i]) - H / 4; ++i) {
                CLocBeamPage& b = m_beams[i];
                if (b.HasStem(j, k))
                    continue;
                int nEnd = 0;
                if (b.AcceptsStem(r, H / 4, &nEnd, params))
                    b.AddStem(j, k, nEnd);
            }
        }
    }
    DropSameColumnStems();
    // 4.
    ExtendStems();
    MergeBeams();
    TrimToStems();
    FilterBeams();
    UnifyBeamThickness();
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        CLocBeamPage& b = m_beams[i];
        for (int e = 0; e < b.m_nStems; ++e) {
            try {
                const BeamStemEntry& entry = b.m_stems[e];
                // Each entry has its own try block, so one that throws does not keep the others
                // from being adjusted.
                rec.StemAt(entry.stave, entry.stem).AdjustEndStroke(entry.end, rec.GetStave(entry.stave).Params());
            } catch (const CLocExc&) {
            }
        }
    }
    VerifyStems();
}

// Handles the two ends of one stem in turn: a valid end stroke joins the first beam that accepts
// it, or else starts a new one. An exception ends the work on this stem, and beams already stored
// stay.
void CLocMgrBeam::AddStemBeams(CLocStem& stem, CStaveParams& params, int j, int k)
{
    CPageRecognizer& rec = *m_pRecognizer;
    try {
        for (int e = 0; e < 2; ++e) {
            if (!stem.EndStroke(e).valid)
                continue;
            CLocBeamPage strokeBeam(&rec);
            strokeBeam.SetLine(stem.EndStrokeOrThrow(e));
            strokeBeam.m_head.Normalize();
            // The reach for joining is a sixth of the stave height beyond the stroke or the stem,
            // whichever ends further right, kept within the page. With height 24, t is 4; a stroke
            // ending at 100 and a stem at 96 give d = 104.
            const int t = params.m_nHeight / 6;
            const int d = std::min<int>(t + std::max<int>(beammgr::BeamRight(strokeBeam), stem.m_stemRect.right),
                                        rec.PageWidth() - 1);

            bool bJoined = false;
            for (int i = 0; i < m_beams.GetSize() && beammgr::BeamLeft(m_beams[i]) <= d && !m_beams[i].HasStem(j, k); ++i) {
                // Merging is tried on a copy, and the list is changed once both the line and the
                // stem entry have been accepted. A refusal halfway leaves the stored beam as it
                // was.
                CLocBeamPage joined = m_beams[i];
                if (joined.MergeWith(strokeBeam, t, params) && joined.AddStem(j, k, e) >= 0) {
                    m_beams[i] = joined;
                    // The merge may have moved the beam's left end, so its place in the order is
                    // checked again.
                    Resort(i);
                    bJoined = true;
                    break;
                }
            }
            if (bJoined)
                continue;
            CLocBeamPage beam(&rec);
            beam.SetLine(strokeBeam.m_head);
            const std::pair<int, int> factors = rec.StaveFactors(j);
            beam.m_staveFactors[0] = factors.first;
            beam.m_staveFactors[1] = factors.second;
            beam.AddStem(j, k, e);
            AddBeam(beam);
        }
    } catch (const CLocExc&) {
    }
}

namespace beammgr {

// The columns of the stem's found heads; false without heads.
bool HeadColumns(const CLocStem& stem, int* pLeft, int* pRight)
{
    bool bAny = false;
    for (int i = 0; i < stem.m_nNotes && i < kStemNotes; ++i) {
        const StemNote& n = stem.m_notes[i];
        if (!n.found || n.headRect.Width() <= 0)
            continue;
        *pLeft = bAny ? std::min<int>(*pLeft, n.headRect.left) : n.headRect.left;
        *pRight = bAny ? std::max<int>(*pRight, n.headRect.right) : n.headRect.right;
        bAny = true;
    }
    return bAny;
}

} // namespace beammgr

// A beam joins the successive notes of one voice: two of its stems with
// their heads in one column are two voices' (a tenor's stem reaching into
// the alto's beam).
void CLocMgrBeam::DropSameColumnStems()
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        CLocBeamPage& b = m_beams[i];
        bool bAgain = true;
        // A removal shifts the entry indexes, so the search over pairs starts afresh after each
        // one.
        while (bAgain) {
            bAgain = false;
            for (int p = 0; p < b.m_nStems && !bAgain; ++p) {
                for (int q = p + 1; q < b.m_nStems && !bAgain; ++q) {
                    const BeamStemEntry &ep = b.m_stems[p], &eq = b.m_stems[q];
                    int pl = 0, pr = 0, ql = 0, qr = 0;
                    try {
                        const CLocStem &sp = rec.StemAt(ep.stave, ep.stem), &sq = rec.StemAt(eq.stave, eq.stem);
                        // One line through the beam is one stem, parted by it.
                        if (sp.m_stemRect.left <= sq.m_stemRect.right && sq.m_stemRect.left <= sp.m_stemRect.right)
                            continue;
                        if (!beammgr::HeadColumns(sp, &pl, &pr) || !beammgr::HeadColumns(sq, &ql, &qr))
                            continue;
                    } catch (const CLocExc&) {
                        continue;
                    }
                    const int nOverlap = std::min(pr, qr) - std::max(pl, ql);
                    // The heads share a column when they overlap by more than half the narrower
                    // span. Columns 10 to 22 and 14 to 26 overlap by 8, and 16 > 12, so the pair
                    // counts; with an overlap of 6 it would not.
                    if (2 * nOverlap <= std::min(pr - pl, qr - ql))
                        continue;
                    // The other stems vote: each supports the candidate that meets the beam with
                    // the same end on the same stave. The one with less support is dropped, and a
                    // tie keeps both. A beam with just two stems has no voters and so ties.
                    int np = 0, nq = 0;
                    for (int e = 0; e < b.m_nStems; ++e) {
                        if (e == p || e == q)
                            continue;
                        const BeamStemEntry& other = b.m_stems[e];
                        np += other.end == ep.end && other.stave == ep.stave;
                        nq += other.end == eq.end && other.stave == eq.stave;
                    }
                    if (np == nq)
                        continue;
                    b.RemoveStemAt(np < nq ? p : q);
                    bAgain = true;
                }
            }
        }
    }
}

// Looks for stems that were broken into pieces: where a beam meets a stem that has no free solid
// head, the head is searched further along the same columns, and the pieces in between are merged
// into the stem.
void CLocMgrBeam::ExtendStems()
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        bool bAgain = true;
        while (bAgain && i < m_beams.GetSize()) {
            bAgain = false;
            for (int n = 0; n < m_beams[i].m_nStems; ++n) {
                const CLocBeamPage& b = m_beams[i];
                // Taken by value, because merging stems below can renumber or remove entries of
                // the beam.
                const BeamStemEntry entry = b.m_stems[n];
                try {
                    CLocStem& stem = rec.StemAt(entry.stave, entry.stem);
                    if (!stem.m_beams[0].valid && !stem.m_beams[1].valid)
                        continue;
                    if (entry.stave != beammgr::MainStaveOf(b))
                        continue;
                    CStaveParams& params = rec.GetStave(entry.stave).Params();
                    const int S = beammgr::SpacingOf(params);
                    // 1.
                    if (beammgr::BeamRight(b) - beammgr::BeamLeft(b) + 1 < (5 * S + 1) / 2)
                        continue;
                    // 2.
                    CLocStem copy(stem);
                    copy.m_nTries = 0;
                    const int cx = (stem.m_stemRect.left + stem.m_stemRect.right) / 2;
                    const int y = b.m_head.YAt(cx);
                    // Weighted mean of the thicknesses, the stave's counting twice. With 6 for the
                    // stave and 9 for the beam this is (12 + 9 + 1) / 3 = 7.
                    const int c = (2 * params.m_nBeamThickness + b.m_head.thickness + 1) / 3;
                    if (!copy.TestEndStrokeAt(y, beammgr::BeamLeft(b), beammgr::BeamRight(b), c, b.m_head.slope, entry.end) ||
                        copy.m_stemRect.IsRectEmpty())
                        continue;
                    // 3. The stem already has its note.
                    copy.SearchNotesAgain(params);
                    // The side follows from the notation: a stem beamed at its upper end has its
                    // head at the left of its foot, one beamed at its lower end has it at the
                    // right of its top.
                    if (beammgr::HasFreeSolidHead(rec, copy, entry.end == 0 ? 1 : 0, (5 * S + 1) / 2))
                        continue;
                    // 4.
                    const RectXYWH x = StemExtension(entry.stave, entry.stem, entry.end == 0 ? 1 : 0);
                    if (x.width == 0 || x.height == 0)
                        continue;
                    // True means that stems were removed, so the entries are stale and the same
                    // beam is scanned again from the start. Each repeat uses up at least one stem,
                    // which bounds the loop.
                    if (MergeStemsUnder(entry.stave, entry.stem, x, entry.end)) {
                        bAgain = true;
                        break;
                    }
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

// Stretches a copy of the stem as far as a head could lie, searches notes along it and returns the
// box from the beam end to the head. Mode 1 goes down and wants heads on the left, mode 0 goes up
// and wants heads on the right. An empty box means no extension.
RectXYWH CLocMgrBeam::StemExtension(int j, int k, int nMode)
{
    CPageRecognizer& rec = *m_pRecognizer;
    CLocStave& stave = rec.GetStave(j);
    const CLocStem& stem = stave.GetStem(k);
    const CRect& r = stem.m_stemRect;
    int nTop, nBottom;
    if (nMode == 0) {
        if (j > 0) {
            nTop = rec.GapBelowStave(j - 1, r.left);
        } else {
            const CPoint lines = stave.LineSpanAt(r.left);
            // The first stave has no stave above to limit the search, so it may go one stave
            // height above the top line: lines at 100 and 140 give row 60, and the result is kept
            // from going below row 0.
            nTop = std::max<int>(0, 2 * lines.x - lines.y);
        }
        nBottom = r.bottom - 1;
    } else {
        nTop = r.top;
        // The last stave's limit is the page's last row.
        nBottom = std::min(rec.GapBelowStave(j, r.left), rec.PageHeight() - 1);
    }
    if (nBottom < nTop || r.Width() <= 0)
        return RectXYWH();

    CLocStem copy(stem);
    copy.m_nTries = 0;
    copy.m_stemRect = CRect(r.left, nTop, r.right, nBottom + 1);
    copy.m_searchRect = copy.m_stemRect;
    copy.SearchNotesAgain(stave.Params());

    bool bAny = false;
    int y = 0;
    for (int i = 0; i < copy.m_nNotes && i < kStemNotes; ++i) {
        const StemNote& n = copy.m_notes[i];
        // Solid spots lying on a beam are passed over, since a piece of beam can look like a
        // filled head.
        if (!n.found || !n.solid || rec.InBeamBand(n.headRect, 0) || rec.TouchesBeam(n.headRect, 0))
            continue;
        if (nMode == 1 && n.headLeft) {
            // Keeps the uppermost matching head when going down, and the branch below keeps the
            // lowest when going up: in both cases the head nearest the beam.
            y = bAny ? std::min<int>(y, n.headRect.bottom - 1) : n.headRect.bottom - 1;
            bAny = true;
        } else if (nMode == 0 && !n.headLeft) {
            y = bAny ? std::max<int>(y, n.headRect.top) : n.headRect.top;
            bAny = true;
        }
    }
    if (!bAny)
        return RectXYWH();
    // The box ends on the head's last row, both rows included: a stem top of 100 and a head bottom
    // of 181 give y = 180 and a height of 81. A head on the wrong side of the beam end gives
    // height 0, which the caller treats as nothing found.
    if (nMode == 1)
        return RectXYWH(r.left, r.top, r.Width(), std::max(0, y - int(r.top) + 1));
    return RectXYWH(r.left, y, r.Width(), std::max(0, int(r.bottom) - y));
}

// Compares columns alone, with a slack of two pixels on each side; rows are left to the caller. It
// stops at 15 hits, the size of the array MergeStemsUnder passes in. The stem being extended can
// be among the results.
int CLocMgrBeam::StemsOverlapping(const RectXYWH& box, int j, int* pStems) const
{
    CLocStave& stave = m_pRecognizer->GetStave(j);
    int n = 0;
    for (int k = 0; k < stave.StemCount() && n < 15; ++k) {
        const CRect& r = stave.GetStem(k).m_stemRect;
        if (r.left - 2 < box.left + box.width && r.right + 2 > box.left)
            pStems[n++] = k;
    }
    return n;
}

bool CLocMgrBeam::MergeStemsUnder(int j, int k, RectXYWH box, int nEnd)
{
    CPageRecognizer& rec = *m_pRecognizer;
    CLocStave& stave = rec.GetStave(j);
    int stems[15];
    const int n = StemsOverlapping(box, j, stems);
    int noted[15];
    int nNoted = 0;
    for (int i = 0; i < n; ++i) {
        if (stems[i] == k)
            continue;
        const CRect r = stave.GetStem(stems[i]).m_stemRect;
        const CRect x = box.ToCRect();
        CRect inter;
        inter.IntersectRect(&r, &x);
        const std::int64_t nSmaller = std::min(beammgr::Area(r), beammgr::Area(x));
        // Stems are taken for pieces of the same line when the overlap covers at least 40 percent
        // of the smaller area: with a smaller area of 90, an overlap of 36 is enough and 35 is
        // not.
        if (nSmaller <= 0 || beammgr::Area(inter) * 1000 < nSmaller * 400)
            continue;
        noted[nNoted++] = stems[i];
        // The box grows at the end away from the beam: upwards for a stem beamed at its lower end,
        // otherwise downwards. Later stems are compared with the grown box, so the order in the
        // list can matter.
        if (nEnd == 1) {
            if (r.top < box.top) {
                box.height += box.top - r.top;
                box.top = r.top;
            }
        } else if (r.bottom > box.top + box.height) {
            box.height = r.bottom - box.top;
        }
    }
    // The stem is updated before any removal, because removing a lower index would shift k. It
    // takes the new box even if no other stem was noted; the return value tells whether stems were
    // removed.
    CLocStem& stem = stave.GetStem(k);
    stem.m_stemRect = box.ToCRect();
    stem.m_searchRect = stem.m_stemRect;
    // Highest index first, so that each removal leaves the indexes still to be removed valid.
    std::sort(noted, noted + nNoted, [](int a, int b) { return a > b; });
    for (int i = 0; i < nNoted; ++i)
        rec.RemoveStem(j, noted[i]);
    return nNoted > 0;
}

void CLocMgrBeam::MergeBeams()
{
    for (int q = 0; q < m_beams.GetSize(); ++q) {
        bool bAgain = true;
        while (bAgain) {
            bAgain = false;
            // The gap allowed between two beams is one and a half thicknesses, rounded: thickness
            // 5 gives 16 / 2 = 8.
            const int c = (3 * m_beams[q].m_head.thickness + 1) / 2;
            for (int p = q + 1; p < m_beams.GetSize() && beammgr::BeamLeft(m_beams[p]) < beammgr::BeamRight(m_beams[q]) + c; ++p) {
                try {
                    CLocBeamPage joined = m_beams[q];
                    bool bJoin = joined.MergeWith(m_beams[p], c, ParamsOfBeam(q)) != 0;
                    if (!bJoin && BeamsTouch(m_beams[q], m_beams[p])) {
                        // The failed merge may have altered the copy, so it is taken afresh. Here
                        // the line of q stays as it is and just the stems of p are added.
                        joined = m_beams[q];
                        bJoin = true;
                    }
                    if (!bJoin)
                        continue;
                    joined.MergeStems(m_beams[p]);
                    m_beams[q] = joined;
                    // p is greater than q, so q keeps its index. The scan then restarts behind q,
                    // since the joined beam may now reach beams it missed before.
                    RemoveBeamAt(p);
                    bAgain = true;
                    break;
                } catch (const CLocExc&) {
                }
            }
        }
    }
}

// The test is not symmetric: b has to lie within the columns of a. Both ends of b must then be
// within the sum of the two thicknesses of a's line, first by a cheap box test and then by
// distance. For thicknesses 6 and 5 that limit is 11.
bool CLocMgrBeam::BeamsTouch(const CLocBeamPage& a, const CLocBeamPage& b) const
{
    const BeamLine& A = a.m_head;
    const BeamLine& B = b.m_head;
    if (beammgr::BeamLeft(b) < beammgr::BeamLeft(a) || beammgr::BeamRight(b) > beammgr::BeamRight(a))
        return false;
    const int g = A.thickness + B.thickness;
    const int aTop = std::min(A.start.y, A.end.y), aBottom = std::max(A.start.y, A.end.y);
    const int bTop = std::min(B.start.y, B.end.y), bBottom = std::max(B.start.y, B.end.y);
    if (bTop < aTop - g || bBottom > aBottom + g)
        return false;
    if (LineDistance(B.start, A.start, A.slope) > g || LineDistance(B.end, A.start, A.slope) > g)
        return false;
    if (b.m_nStems <= 0)
        return false;
    CPageRecognizer& rec = *m_pRecognizer;
    const int s = b.m_stems[0].stave;
    CLocStave& stave = rec.GetStave(s);
    const int w = (stave.Params().m_nHeight + 2) / 4;
    for (int i = 0; i < a.m_nStems; ++i) {
        const CRect& r = stave.GetStem(a.m_stems[i].stem).m_stemRect;
        if (r.left < beammgr::BeamRight(b) + w && r.right > beammgr::BeamLeft(b) - w)
            return true;
    }
    return false;
}

// Cuts beam ends that stick out beyond the outermost stem edges. It shortens but does not
// lengthen: a beam from 40 to 200 with stems spanning 50 to 230 becomes 50 to 200. If beam and
// stems have no column in common, the line is left alone.
void CLocMgrBeam::TrimToStems()
{
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        CLocBeamPage& b = m_beams[i];
        if (b.m_nStems <= 0)
            continue;
        try {
            int nLeft = b.StemAt(0).m_stemRect.left, nRight = b.StemAt(0).m_stemRect.right;
            for (int e = 1; e < b.m_nStems; ++e) {
                const CRect& r = b.StemAt(e).m_stemRect;
                nLeft = std::min<int>(nLeft, r.left);
                nRight = std::max<int>(nRight, r.right);
            }
            const int x0 = std::max(beammgr::BeamLeft(b), nLeft), x1 = std::min(beammgr::BeamRight(b), nRight);
            if (x0 <= x1)
                b.m_head.SetSpan(x0, x1);
        } catch (const CLocExc&) {
        }
    }
}

void CLocMgrBeam::FilterBeams()
{
    // 1. Width rules.
    for (int i = m_beams.GetSize() - 1; i >= 0; --i) {
        const CLocBeamPage& b = m_beams[i];
        const int H = ParamsOfBeam(i).m_nHeight;
        // A beam founded on fewer than two strokes must be wider than half the stave height,
        // others wider than a third: with height 24, more than 12 or more than 8. Beams with a
        // single stem go in either case.
        const int nMin = b.m_nSavedStems < 2 ? (H + 1) / 2 : (H + 2) / 3;
        if (b.m_nStems <= 1 || beammgr::BeamRight(b) - beammgr::BeamLeft(b) <= nMin)
            RemoveBeamAt(i);
    }
    // 2. Beams sharing stems.
    for (int q = 0; q < m_beams.GetSize(); ++q) {
        bool bAgain = true;
        while (bAgain && q < m_beams.GetSize()) {
            bAgain = false;
            for (int p = q + 1; p < m_beams.GetSize();) {
                const CLocBeamPage& P = m_beams[p];
                // This skips a beam rather than ending the scan, because the limit depends on the
                // thickness of P and the merges here can move left ends out of order.
                if (!(beammgr::BeamLeft(P) - 2 * P.m_head.thickness < beammgr::BeamRight(m_beams[q]))) {
                    ++p;
                    continue;
                }
                // If q is gone, another beam has moved into its slot and the scan starts over. If
                // p is gone, the next beam has moved into p, so p is not advanced.
                const int nGone = MergeSharedStems(q, p);
                if (nGone == q) {
                    bAgain = true;
                    break;
                }
                if (nGone != p)
                    ++p;
            }
        }
    }
    // Widened beams back in order.
    for (int i = 1; i < m_beams.GetSize(); ++i)
        for (int k = i; k > 0 && beammgr::BeamLeft(m_beams[k - 1]) > beammgr::BeamLeft(m_beams[k]); --k)
            std::swap(m_beams[k - 1], m_beams[k]);
}

// Of two beams on the same stems one stays, and it takes over any stems the other had alone.
// Returns the index of the removed beam, or -1 when no stem is shared and both remain.
int CLocMgrBeam::MergeSharedStems(int q, int p)
{
    CLocBeamPage& Q = m_beams[q];
    CLocBeamPage& P = m_beams[p];
    int nShared = 0, nLower = 0;
    for (int i = 0; i < Q.m_nStems; ++i) {
        if (P.HasStem(Q.m_stems[i].stave, Q.m_stems[i].stem))
            ++nShared;
        if (Q.m_stems[i].end == 1)
            ++nLower;
    }
    for (int i = 0; i < P.m_nStems; ++i)
        if (P.m_stems[i].end == 1)
            ++nLower;
    if (nShared == 0)
        return -1;
    // The heights are compared at the left end of Q, with P's line read at that column.
    const int a = P.m_head.YAt(beammgr::BeamLeft(Q));
    const int qy = Q.m_head.start.y;
    // The outer beam stays. With stems held by their upper ends that is the higher one: Q at row
    // 100 and P at 112 means P goes. As soon as one entry is a lower end, the lower beam stays
    // instead. Equal rows remove P.
    const bool bQGoes = (nLower > 0 && qy < a) || (nLower == 0 && a < qy);
    const int nGone = bQGoes ? q : p;
    CLocBeamPage& gone = m_beams[nGone];
    CLocBeamPage& stay = m_beams[bQGoes ? p : q];
    bool bAllShared = true;
    for (int i = 0; i < gone.m_nStems && bAllShared; ++i)
        bAllShared = stay.HasStem(gone.m_stems[i].stave, gone.m_stems[i].stem) != 0;
    if (!bAllShared) {
        stay.m_head.BlendSlope(gone.m_head);
        stay.MergeStems(gone);
        if (stay.m_nStems > 1) {
            try {
                int nLeft = stay.StemAt(0).m_stemRect.left, nRight = stay.StemAt(0).m_stemRect.right;
                for (int e = 1; e < stay.m_nStems; ++e) {
                    const CRect& r = stay.StemAt(e).m_stemRect;
                    nLeft = std::min<int>(nLeft, r.left);
                    nRight = std::max<int>(nRight, r.right);
                }
                // The ends follow the line from its start point.
                const BeamLine line = stay.m_head;
                // Read from the saved line, because the start point is overwritten before the
                // end's row is worked out. The beam now reaches from the leftmost to the rightmost
                // stem edge and may be wider than before.
                stay.m_head.start = CPoint(nLeft, line.YAt(nLeft));
                stay.m_head.end = CPoint(nRight, line.YAt(nRight));
            } catch (const CLocExc&) {
            }
        }
    }
    // Comes last, since the references to both beams point into the list that this changes.
    RemoveBeamAt(nGone);
    return nGone;
}

void CLocMgrBeam::UnifyBeamThickness()
{
    CPageRecognizer& rec = *m_pRecognizer;
    const int n = rec.StaveCount();
    if (n <= 0)
        return;
    const int f = rec.GetStave(0).Params().m_nHeight;
    for (int j = 1; j < n; ++j) {
        const int h = rec.GetStave(j).Params().m_nHeight;
        // Staves count as alike when each height is within about a sixth of the other, tested in
        // both directions against stave 0. With f = 48 the first test admits 41 to 55. A single
        // stave outside the range leaves every thickness on the page unchanged.
        if (!((5 * f + 3) / 6 < h && h < (7 * f + 3) / 6) || !((5 * h + 3) / 6 < f && f < (7 * h + 3) / 6))
            return;
    }
    int nSum = 0, nCount = 0;
    for (int j = 0; j < n; ++j) {
        const CStaveParams& params = rec.GetStave(j).Params();
        // Staves with a beam weight below 2 do not enter the mean, yet they receive the result.
        if (params.m_nBeamWeight >= 2) {
            nSum += params.m_nBeamThickness;
            ++nCount;
        }
    }
    if (nCount == 0)
        return;
    // Rounded mean: thicknesses 6 and 7 give (13 + 1) / 2 = 7.
    const int m = (nSum + nCount / 2) / nCount;
    for (int j = 0; j < n; ++j)
        rec.GetStave(j).Params().SetBeamThickness(m);
}

// Refits each beam line to its remaining stems, then tests each stem's end stroke against it and
// drops the stems that fail. This test works on the real stem, not on a copy as in ExtendStems. A
// beam may come out with a single stem; EmitAll deals with that.
void CLocMgrBeam::VerifyStems()
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (int i = m_beams.GetSize() - 1; i >= 0; --i) {
        CLocBeamPage& b = m_beams[i];
        b.SortStems();
        b.Refit();
        for (int e = b.m_nStems - 1; e >= 0; --e) {
            try {
                const BeamStemEntry entry = b.m_stems[e];
                CLocStem& stem = rec.StemAt(entry.stave, entry.stem);
                CStaveParams& params = rec.GetStave(entry.stave).Params();
                const int y = b.m_head.YAt((stem.m_stemRect.left + stem.m_stemRect.right) / 2);
                const int c = (2 * params.m_nBeamThickness + b.m_head.thickness + 1) / 3;
                if (!stem.TestEndStrokeAt(y, beammgr::BeamLeft(b), beammgr::BeamRight(b), c, b.m_head.slope, entry.end))
                    b.RemoveStemAt(e);
                else
                    // The beams beyond the first, as the note search counts them.
                    stem.FindSecondaryBeams(entry.end, params);
            } catch (const CLocExc&) {
            }
        }
        if (b.m_nStems == 0)
            RemoveBeamAt(i);
    }
}

void CLocMgrBeam::RefitSides()
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        const CLocBeamPage& b = m_beams[i];
        try {
            int s = 0, nEnd = 0;
            b.DominantStave(&s, &nEnd);
            for (int e = 0; e < b.m_nStems; ++e) {
                const BeamStemEntry& entry = b.m_stems[e];
                // Entries at the end reported by DominantStave are left as they are; those joined
                // at the opposite end are refitted, as happens when a beam runs between stems
                // pointing both ways.
                if (entry.end != nEnd)
                    rec.StemAt(entry.stave, entry.stem).RefitEndStroke(entry.end, rec.GetStave(entry.stave).Params());
            }
        } catch (const CLocExc&) {
        }
    }
}

// --- emission and erasing ----------------------------------------------------------

void CLocMgrBeam::EmitAll(CRecogPageResult& result, int nSlot)
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (int i = 0; i < m_beams.GetSize();) {
        CLocBeamPage& b = m_beams[i];
        try {
            int s = 0, nEnd = 0;
            b.DominantStave(&s, &nEnd);
            // Without a measure to write into, the whole emission ends here, including the beams
            // still to come.
            if (!result.SeekMeasure(nSlot, s))
                return;
            // Counted anew just before writing: stems without beam counts or on a stave the beam
            // cannot reach are taken out. For the stems that remain, the stave offset passed on
            // below is therefore -1, 0 or 1.
            for (int e = b.m_nStems - 1; e >= 0; --e)
                if (!beammgr::HasBeamEvidence(b.StemAt(e)) || !beammgr::BeamMayReachStave(rec, s, b.m_stems[e].stave))
                    b.RemoveStemAt(e);
            if (b.m_nStems > 1) {
                b.m_pChunk = result.AddBeam(nSlot, b.m_head.start.y, b.m_head.end.y);
                for (int e = 0; e < b.m_nStems; ++e) {
                    const BeamStemEntry& entry = b.m_stems[e];
                    rec.StemAt(entry.stave, entry.stem)
                        .EmitWithBeam(result, nSlot, entry.stave - s, entry.end, b.m_pChunk);
                }
                ++i;
            } else {
                // One stem makes no beam. Its end stroke is cleared so that the stem does not keep
                // a beam end, and i stays put because the next beam moves into this slot.
                for (int e = 0; e < b.m_nStems; ++e)
                    b.StemAt(e).ClearEndStroke(b.m_stems[e].end);
                RemoveBeamAt(i);
            }
        } catch (const CLocExc&) {
            // Steps past a beam that threw; without this the loop would try the same one forever.
            ++i;
        }
    }
}

void CLocMgrBeam::EraseItems(PageEraser& eraser)
{
    for (int i = 0; i < m_beams.GetSize(); ++i) {
        CLocBeamPage& b = m_beams[i];
        if (b.m_nStems <= 0)
            continue;
        try {
            // Sorts the entries by left edge, in the beam itself, so that neighbours in the list
            // are neighbours on the page and the bands below join up without gaps or doubling
            // back.
            for (int a = 0; a + 1 < b.m_nStems; ++a) {
                int nMin = a;
                for (int k = a + 1; k < b.m_nStems; ++k)
                    if (b.StemAt(k).m_stemRect.left < b.StemAt(nMin).m_stemRect.left)
                        nMin = k;
                if (nMin != a)
                    std::swap(b.m_stems[a], b.m_stems[nMin]);
            }
            // Margin above and below the stroke, a third of the stave's beam thickness: 3 rows for
            // a thickness of 9.
            const int h = ParamsOfBeam(i).m_nBeamThickness / 3;
            for (int a = 0; a + 1 < b.m_nStems; ++a) {
                int x1, y1a, y1b, x2, y2a, y2b;
                // The band runs from the right-hand span of one stem to the left-hand span of the
                // next. If either stem has no span there, that stretch is not erased.
                if (b.StemAt(a).EndStrokeSpan(b.m_stems[a].end, 1, &x1, &y1a, &y1b) &&
                    b.StemAt(a + 1).EndStrokeSpan(b.m_stems[a + 1].end, 0, &x2, &y2a, &y2b))
                    eraser.EraseBand(x1, y1a - h, y1b + h, x2, y2a - h, y2b + h);
            }
        } catch (const CLocExc&) {
        }
    }
}

// The beams of the page, then the stems' end strokes re-fitted on each
// beam's reference side.
void BuildPageBeams(CPageRecognizer& rec)
{
    // A recognizer without a beam manager has nothing to build. Otherwise the refit must come
    // second, since it works on the stems that VerifyStems has kept at the end of BuildBeams.
    if (!rec.m_pBeams)
        return;
    rec.m_pBeams->BuildBeams();
    rec.m_pBeams->RefitSides();
}

} // namespace bv
