// The final check of a stem, its wrong-side heads, the conflicts between
// two stems of a stave, the split of a stem carrying two voices and the
// positions of cross-staff notes.
#include "Recognition/Passes/StemChecks.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace bv {

namespace stemchecks_detail {

// CRect is used half-open here: right and bottom are exclusive, so a zero or negative extent on
// either axis makes the rectangle empty, and (0, 0, 0, 0) serves as "nothing".
bool isEmpty(const CRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that merely touch do not meet: with a.right == b.left the result is false. An empty
// rectangle meets nothing, so a flag or accidental rectangle that was never filled in causes no
// conflict.
bool meets(const CRect& a, const CRect& b)
{
    return !isEmpty(a) && !isEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

CRect intersection(const CRect& a, const CRect& b)
{
    if (!meets(a, b))
        return CRect(0, 0, 0, 0);
    return CRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
}

CRect unite(const CRect& a, const CRect& b)
{
    // An empty operand is ignored, so a union can be accumulated from (0, 0, 0, 0) without
    // dragging the page origin into the result.
    if (isEmpty(b))
        return a;
    if (isEmpty(a))
        return b;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// Compares the projections on one axis only. Two rectangles far apart vertically can still have a
// positive overlapX, so callers wanting a real intersection test both axes.
int overlapX(const CRect& a, const CRect& b)
{
    return std::max(0, int(std::min(a.right, b.right) - std::max(a.left, b.left)));
}

int overlapY(const CRect& a, const CRect& b)
{
    return std::max(0, int(std::min(a.bottom, b.bottom) - std::max(a.top, b.top)));
}

int centreY(const CRect& r)
{
    return (r.top + r.bottom) / 2;
}

bool hasBeams(const StemBeamEnd& end)
{
    return end.countLeft > 0 || end.countRight > 0;
}

// The head lies on the side its stem's direction puts it.
bool onExpectedSide(const CLocStem& stem, const StemNote& note)
{
    return stem.m_nDirection == 0 ? note.headLeft == 1 : note.headLeft == 0;
}

int solidCount(const CLocStem& stem)
{
    int n = 0;
    for (int i = 0; i < stem.m_nNotes; ++i)
        if (stem.m_notes[i].solid)
            ++n;
    return n;
}

// To be called after heads were removed or the stroke was cut: m_pOrdered points into m_notes, so
// its entries are rebuilt once the slots have changed.
void refresh(CLocStem& stem)
{
    stem.UpdateBounds(true);
    stem.OrderNotes();
}

// Removes the notes whose slot the predicate names, highest slot first.
template <class Pred>
int removeNotesWhere(CLocStem& stem, Pred pred)
{
    int nRemoved = 0;
    // Predicates often read a mark array indexed by the slots as they were before the call. Going
    // downwards, a removal happens above the slots still to be tested, so their marks still belong
    // to them.
    for (int i = stem.m_nNotes - 1; i >= 0; --i) {
        if (pred(i)) {
            stem.RemoveNote(i, true);
            ++nRemoved;
        }
    }
    return nRemoved;
}

// The result of one PairSharedHeads call. Marks are indexed by note slot: 0 for no partner, 1 for
// an overlapping head at the same position, 2 for an overlapping head at another position. They go
// stale as soon as either stem loses a note, so Run has to be repeated before they are read again.
struct Pairing
{
    int marksA[kStemNotes] = {};
    int marksB[kStemNotes] = {};
    int nShared = 0;
    int nNear = 0;
    int nLowest = INT_MAX;
    int nHighest = INT_MIN;

    // False means that the stems have no overlapping heads. When the head areas do not even meet,
    // the fields keep the values of the previous run, so they must not be read after a false.
    bool Run(CLocStem& a, CLocStem& b)
    {
        const CRect region = intersection(a.m_headsRect, b.m_headsRect);
        if (isEmpty(region))
            return false;
        return PairSharedHeads(a, b, region, marksA, marksB, nShared, nNear, nLowest, nHighest) == 1;
    }
};

// The shorter stem goes (a when it is shorter); the answer for the pair.
int shorterGoes(const CLocStem& a, const CLocStem& b, int& bFirstGoes)
{
    // On equal heights b goes: heights 40 and 40 give bFirstGoes = 0.
    bFirstGoes = a.m_stemRect.Height() < b.m_stemRect.Height() ? 1 : 0;
    return 1;
}

// A lone note sits in slot 0, so its mark is the first one. Mark 2, an overlap at a different
// position, does not count as sharing.
bool sharesItsNote(const CLocStem& stem, const int* pMarks)
{
    return stem.m_nNotes == 1 && pMarks[0] == 1;
}

// The split's common end: the bottom end's beam and end-stroke records
// and the chosen heads move to the new stem; rectangles, directions and
// the note order of both stems.
void finishSplit(CLocStem& old, CLocStem& added, int nCut, int nNewTop, const std::vector<bool>& move)
{
    // The new stem's room first: nothing changes when it lacks it.
    if (std::count(move.begin(), move.end(), true) > kStemSearchNotes)
        throw CLocExc_NoEmptyNote();
    added.Reset();
    added.SetRecognizer(old.m_pRecognizer);
    added.m_nValid = 1;
    added.m_nStaveLink = old.m_nStaveLink;
    // The new stem copies the full stroke before the old one is cut, which is how it keeps the
    // original bottom. nCut and nNewTop are independent, so the two strokes may overlap or leave a
    // hole between them.
    added.m_stemRect = old.m_stemRect;
    added.m_stemRect.top = nNewTop;
    old.m_stemRect.bottom = nCut;
    added.m_beamEnds[1] = old.m_beamEnds[1];
    added.m_beams[1] = old.m_beams[1];
    old.m_beamEnds[1] = StemBeamEnd{};
    old.m_beams[1].Clear();
    // All chosen notes are copied before the first removal, because removing notes changes the
    // slots that move is indexed by.
    for (int i = 0; i < old.m_nNotes; ++i) {
        if (move[std::size_t(i)])
            added.m_notes[added.m_nNotes++] = old.m_notes[i];
    }
    for (int i = old.m_nNotes - 1; i >= 0; --i)
        if (move[std::size_t(i)])
            old.RemoveNote(i, false);
    old.m_notesRect = CRect(0, 0, 0, 0);
    old.m_headsRect = CRect(0, 0, 0, 0);
    old.UpdateBounds(true);
    added.UpdateBounds(true);
    // The upper part becomes the up stem (0) and the lower part the down stem (1). Split and
    // SplitByFill choose the heads with this in mind: left heads suit the old stem, right heads
    // the new one.
    old.m_nDirection = 0;
    added.m_nDirection = 1;
    old.OrderNotes();
    added.OrderNotes();
}

} // namespace stemchecks_detail

// --- one stem ----------------------------------------------------------------------

int CLocStem::FinalCheck(CStaveParams& params)
{
    using namespace stemchecks_detail;
    // A return of 1 rejects the stem, and changes made up to that point are not undone. The limits
    // are rounded fractions of the stave height: for H = 32 they are 24 for a short stem (step 3),
    // 8 for the far-end margin (step 4) and 12 for the minimum height (step 5).
    const int H = params.m_nHeight;
    // 1.
    UpdateDirection();
    // Needs the direction just updated, since the side a head is expected on depends on it.
    DropWrongSideHeads(nullptr);
    if (m_nNotes == 0)
        return 1;
    // 2. Solid heads win over hollow ones.
    const int nSolid = solidCount(*this);
    if (nSolid > 0 && nSolid < m_nNotes)
        RemoveNotesOfKind(true);
    OrderNotes();
    const int n = m_nNotes;
    const int nHeight = m_stemRect.Height();
    // 3. A short stem with the heads at the wrong end.
    if (nHeight < (3 * H + 2) / 4 && n > 0) {
        // Relies on OrderNotes having put the topmost head first. With H = 32, an up stem from 100
        // to 120 is short; a head from 102 to 110 leaves 2 rows above and 10 below, so the head is
        // at the wrong end and the stem is rejected.
        const int gapTop = m_pOrdered[0]->headRect.top - m_stemRect.top;
        const int gapBottom = m_stemRect.bottom - m_pOrdered[n - 1]->headRect.bottom;
        if ((m_nDirection == 0 && gapTop < gapBottom) || (m_nDirection == 1 && gapBottom < gapTop))
            return 1;
    }
    // 4. A single head reaching the stem's far end.
    if (n == 1) {
        // With H = 32, q is 8: an up stem starting at row 100 is rejected when its only head
        // starts at 107 and passes when it starts at 108.
        const int q = (H + 2) / 4;
        const CRect& head = m_notes[0].headRect;
        if ((m_nDirection == 0 && head.top < m_stemRect.top + q) ||
            (m_nDirection == 1 && head.bottom > m_stemRect.bottom - q))
            return 1;
    }
    // 5.
    m_nHasSolid = nSolid > 0 ? 1 : 0;
    if (nHeight <= (3 * H + 4) / 8)
        return 1;
    // 6.
    UpdateDotSummary();
    // 7. Solid heads inside the flag at its end of the stem.
    if (m_nFlagCount > 0 && solidCount(*this) > 1) {
        // Remembered before the loop: a stem that came in with two notes loses one at most. For
        // larger chords the loop goes on, but stops while one solid head is left.
        const bool bTwo = m_nNotes == 2;
        for (;;) {
            if (solidCount(*this) < 2)
                break;
            int nHit = -1;
            for (int i = 0; i < m_nNotes && nHit < 0; ++i) {
                const StemNote& note = m_notes[i];
                const CRect& r = note.headRect;
                const int h = r.Height();
                // Only a solid head with more than half of its height inside the flag's rows is a
                // candidate.
                if (!note.solid || !meets(r, m_flagRect) || 2 * overlapY(r, m_flagRect) <= h)
                    continue;
                // The flag is at the top of an up stem and at the bottom of a down stem. The
                // head's edge must lie within one and a half head heights of that end: 15 rows for
                // a head 10 rows high.
                const bool bAtEnd = m_nDirection == 0 ? 2 * std::abs(r.top - m_stemRect.top) <= 3 * h
                                                      : 2 * std::abs(m_stemRect.bottom - r.bottom) <= 3 * h;
                if (bAtEnd)
                    nHit = i;
            }
            if (nHit < 0)
                break;
            // One head is removed per turn and the search restarts from slot 0, because the
            // removal changes the slots. The note rectangles are renewed at once, as step 8 reads
            // m_headsRect.
            RemoveNote(nHit, true);
            UpdateNoteRects();
            if (bTwo)
                break;
        }
    }
    // 8. The stem ends at its heads.
    if (m_nDirection == 0) {
        // The stroke is only shortened here, never lengthened: a head reaching beyond the stem's
        // end leaves the stroke as it is.
        if (m_headsRect.bottom < m_stemRect.bottom)
            m_stemRect.bottom = m_headsRect.bottom;
    } else if (m_headsRect.top > m_stemRect.top) {
        m_stemRect.top = m_headsRect.top;
    }
    UpdateBounds(false);
    // 9. Marks; tenutos lying on the stem's own ledger lines go.
    FindMarks(params);
    // 0x300 selects bits 8 and 9 of the attachment flags; bit k belongs to m_attachments[k], as
    // MergeStemData shows.
    if ((m_nAttachFlags & 0x300) && m_nLedgerCount > 0)
        DropTenutosOn(m_ledgerRect, params);
    return 0;
}

int CLocStem::DropWrongSideHeads(const int* pMarks)
{
    using namespace stemchecks_detail;
    if (m_nNotes <= 0)
        return 0;
    // A lone head is judged by its side alone, without looking at pMarks. Removing it leaves the
    // stem empty, so callers have to test m_nNotes after a return of 1.
    if (m_nNotes == 1) {
        if (onExpectedSide(*this, m_notes[0]))
            return 0;
        RemoveNote(0, true);
        return 1;
    }
    OrderNotes();
    const int n = m_nNotes;
    // The walk goes by vertical order but the removal by slot, so the decision is stored under the
    // note's slot.
    bool mark[kStemNotes] = {};
    bool bExpectedMet = false;
    const StemNote* pPrev = nullptr;
    // From the head end: the last ordered note for an up stem, the first
    // for a down stem.
    for (int k = 0; k < n; ++k) {
        StemNote* p = m_pOrdered[m_nDirection == 0 ? n - 1 - k : k];
        if (!p)
            continue;
        const int slot = int(p - m_notes);
        const bool bExpected = onExpectedSide(*this, *p);
        bool bMark;
        // Heads are marked until the first one on the expected side is met. If there is none, all
        // are marked, and without pMarks the stem ends up empty.
        if (!bExpectedMet) {
            bMark = !bExpected;
            bExpectedMet = bExpected;
        } else {
            // Compared with the last kept head, a repeated position goes, a neighbouring position
            // must be on the opposite side, and a wider interval must be on the expected side. For
            // an up stem with heads 2 left, 3 right and 5 right, 2 and 3 stay, since a second
            // alternates sides, and 5 goes: it is two steps from 3 and on the wrong side.
            const int d = std::abs(p->position - pPrev->position);
            bMark = d == 0 || (d == 1 && p->headLeft == pPrev->headLeft) || (d > 1 && !bExpected);
        }
        mark[slot] = bMark;
        if (!bMark)
            pPrev = p;
    }
    // With pMarks given, only heads that have a partner in the other stem may be removed; unpaired
    // heads stay even on the wrong side.
    const int nRemoved = removeNotesWhere(*this, [&](int i) { return mark[i] && !(pMarks && pMarks[i] == 0); });
    if (nRemoved == 0)
        return 0;
    UpdateBounds(true);
    // The remaining heads may suggest another direction, so a further call can find new wrong-side
    // heads. ResolveSharedHeads repeats its calls for that reason.
    UpdateDirection();
    return 1;
}

int CLocStem::Plausibility(const CStaveParams& params, const CLocStem& other) const
{
    using namespace stemchecks_detail;
    const int H = params.m_nHeight;
    const int q = (H + 2) / 4;
    const int gapTop = m_headsRect.top - m_stemRect.top;
    const int gapBottom = m_stemRect.bottom - m_headsRect.bottom;
    // The score runs from 0 to 2. The first point is for length: with H = 32 the stem must be
    // higher than 19 rows.
    int nScore = m_stemRect.Height() > (4 * H + 6) / 7 ? 1 : 0;
    // The second point asks for heads close to one end, a free stroke at the other, and at least
    // as many heads on the fitting side as on the wrong one. It is judged from the geometry,
    // whatever m_nDirection says. An up stem crossing the flag of a down stem can earn it too.
    const bool bDown = gapTop < q && gapBottom > q && m_nRightHeads >= m_nLeftHeads;
    const bool bUp = gapTop > q && gapBottom < q && m_nLeftHeads >= m_nRightHeads;
    if (bDown || bUp)
        ++nScore;
    else if (m_nDirection == 0 && other.m_nDirection == 1 && other.m_nFlagCount > 0 &&
             meets(m_stemRect, other.m_flagRect) && gapBottom > q)
        ++nScore;
    return nScore;
}

int CLocStem::TrimTo(int nTop, int nBottom)
{
    using namespace stemchecks_detail;
    // The limits can only shorten the stroke. The result tells whether heads were lost, not
    // whether the stroke changed, and the bounds are renewed only when heads were lost and some
    // remain.
    bool bChanged = false;
    if (m_stemRect.top < nTop) {
        m_stemRect.top = nTop;
        bChanged = true;
    }
    if (m_stemRect.bottom > nBottom) {
        m_stemRect.bottom = nBottom;
        bChanged = true;
    }
    if (!bChanged)
        return 0;
    const int nRemoved = removeNotesWhere(*this, [&](int i) {
        const CRect& r = m_notes[i].headRect;
        // A head must reach into the remaining stroke by more than about a sixth of its height.
        // For a head 9 rows high m is 2, so one starting two rows above the new bottom is removed.
        const int m = (r.Height() + 3) / 6;
        return r.top + m >= m_stemRect.bottom || r.bottom - m <= m_stemRect.top;
    });
    if (nRemoved == 0)
        return 0;
    if (m_nNotes > 0)
        UpdateBounds(true);
    return 1;
}

bool CLocStem::NeedsSplit(const CStaveParams& params) const
{
    using namespace stemchecks_detail;
    if (m_nNotes <= 1)
        return false;
    if (hasBeams(m_beamEnds[0]) && hasBeams(m_beamEnds[1]))
        return true;
    // Without beams at both ends, two voices show as heads on both sides with a free stroke above
    // and below them, each at least 3/8 of the stave height: 12 rows for H = 32.
    const int d = 3 * params.m_nHeight / 8;
    return m_nLeftHeads > 0 && m_nRightHeads > 0 && m_headsRect.top - m_stemRect.top >= d &&
           m_stemRect.bottom - m_headsRect.bottom >= d;
}

void CLocStem::Split(CLocStem& added)
{
    using namespace stemchecks_detail;
    const int n = m_nNotes;
    const int nSolid = solidCount(*this);
    // Mixed solid and hollow heads are divided by their fill, so no split line is searched for
    // them.
    if (nSolid > 0 && nSolid < n) {
        SplitByFill(added);
        return;
    }
    std::vector<bool> move(std::size_t(std::max(n, 0)), false);
    // 2. The split line: between two heads at one position, else at a gap
    // of the stroke among the heads, else between the closest heads.
    int y = 0;
    int nPairRight = -1;
    bool bFound = false;
    for (int j = 1; j < n && !bFound; ++j) {
        for (int i = 0; i < j && !bFound; ++i) {
            if (m_notes[i].position != m_notes[j].position)
                continue;
            // Two heads at one position can have the same centre, and then no line separates them.
            // With both centres at 40, y is 40 and neither lies below it, so nPairRight sends the
            // right head to the down stem explicitly.
            y = (centreY(m_notes[i].headRect) + centreY(m_notes[j].headRect)) / 2;
            if (m_notes[i].headLeft == 0)
                nPairRight = i;
            else if (m_notes[j].headLeft == 0)
                nPairRight = j;
            bFound = true;
        }
    }
    std::vector<int> centres;
    for (int i = 0; i < n; ++i)
        centres.push_back(centreY(m_notes[i].headRect));
    std::sort(centres.begin(), centres.end());
    int s = -1, e = -1;
    if (!bFound && n > 0 &&
        FindStemGap(*this, true, m_headsRect.top, m_headsRect.bottom, m_stemRect.left, m_stemRect.right, s, e)) {
        // A gap at or above the topmost centre would leave the old stem without heads, so the line
        // moves to just below that centre. A gap below the lowest centre moves the line to just
        // above it, so that the new stem gets that head.
        y = (s + e) / 2;
        if (centres.front() >= y)
            y = centres.front() + 1;
        else if (centres.back() < y)
            y = centres.back() - 1;
        bFound = true;
    }
    if (!bFound && n == 2) {
        y = (centres[0] + centres[1]) / 2;
        bFound = true;
    }
    if (!bFound && n > 2) {
        // Centres 20, 40 and 48 have distances 20 and 8, so the line falls at 44 and the head at
        // 48 moves. On equal distances the upper pair wins.
        int best = INT_MAX;
        for (std::size_t k = 1; k < centres.size(); ++k) {
            if (centres[k] - centres[k - 1] < best) {
                best = centres[k] - centres[k - 1];
                y = (centres[k] + centres[k - 1]) / 2;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        move[std::size_t(i)] = centreY(m_notes[i].headRect) > y || i == nPairRight;
    finishSplit(*this, added, y, y + 1, move);
}

void CLocStem::SplitByFill(CLocStem& added)
{
    using namespace stemchecks_detail;
    const int n = m_nNotes;
    CRect solidU(0, 0, 0, 0), hollowU(0, 0, 0, 0);
    // The two "all solid" flags really say that no hollow head was seen on that side, so they are
    // also true for a side without heads.
    bool bSolidRight = false, bSolidLeft = false, bAllLeftSolid = true, bAllRightSolid = true;
    int nHeights = 0;
    for (int i = 0; i < n; ++i) {
        const StemNote& note = m_notes[i];
        nHeights += note.headRect.Height();
        if (note.solid) {
            solidU = unite(solidU, note.headRect);
            (note.headLeft ? bSolidLeft : bSolidRight) = true;
        } else {
            hollowU = unite(hollowU, note.headRect);
            (note.headLeft ? bAllLeftSolid : bAllRightSolid) = false;
        }
    }
    if (isEmpty(solidU) || isEmpty(hollowU))
        return;
    const int m = nHeights / n;
    // The heads that move become those of the down stem, which wants them on the right. Hollow
    // heads move when no solid head is on the right, when no hollow head is on the left, or when
    // solid heads on the left end above hollow ones on the right. Otherwise the solid heads move.
    const bool bMoveHollow =
        !bSolidRight || bAllLeftSolid || (bSolidLeft && !bAllRightSolid && solidU.bottom < hollowU.bottom);
    std::vector<bool> move(std::size_t(n), false);
    for (int i = 0; i < n; ++i)
        move[std::size_t(i)] = (m_notes[i].solid == 0) == bMoveHollow;
    // Each stroke ends half an average head height inside its own group of heads. With m = 10,
    // solid heads ending at 60 and hollow ones starting at 70, the old stem ends at 55 and the new
    // one starts at 75.
    if (bMoveHollow)
        finishSplit(*this, added, solidU.bottom - m / 2, hollowU.top + m / 2, move);
    else
        finishSplit(*this, added, hollowU.bottom - m / 2, solidU.top + m / 2, move);
}

// --- two stems ---------------------------------------------------------------------

int ResolveAccidentalCut(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params)
{
    using namespace stemchecks_detail;
    // Stems sharing columns have no left and right order, so the rule does not apply. Otherwise
    // the right stem's accidentals, drawn before its heads, can lie on the left stem; only the
    // left stem is altered or given up.
    if (overlapX(a.m_stemRect, b.m_stemRect) > 0)
        return 0;
    const bool bLeftIsA = a.m_stemRect.left < b.m_stemRect.left;
    CLocStem& L = bLeftIsA ? a : b;
    const CLocStem& R = bLeftIsA ? b : a;
    bFirstGoes = bLeftIsA ? 1 : 0;
    const int H = params.m_nHeight;
    const int nMinOverlap = (H + 4) / 8;
    bool bChanged = false;
    for (int k = 0; k < R.m_nNotes; ++k) {
        const StemNote& note = R.m_notes[k];
        const CRect acc = note.accidentalRect;
        if (note.accidental == -1 || !meets(acc, L.m_stemRect))
            continue;
        // The part above the accidental is kept when the stem starts above it, else the part
        // below. A stem from 100 to 160 with an accidental from 130 to 150 becomes 100 to 130; its
        // height of 30 passes the limit of 24 for H = 32. Cuts of several accidentals add up.
        if (L.m_stemRect.top < acc.top)
            L.m_stemRect.bottom = acc.top;
        else
            L.m_stemRect.top = acc.bottom;
        bChanged = true;
        if (L.m_stemRect.Height() < (3 * H + 2) / 4)
            return 1;
        removeNotesWhere(L, [&](int i) {
            const CRect& r = L.m_notes[i].headRect;
            return r.bottom <= L.m_stemRect.top || r.top >= L.m_stemRect.bottom;
        });
        // After the heads outside the cut stroke, those covering the accidental itself go: an
        // overlap of 4 pixels on both axes is enough for H = 32.
        removeNotesWhere(L, [&](int i) {
            const CRect& r = L.m_notes[i].headRect;
            return overlapX(r, acc) >= nMinOverlap && overlapY(r, acc) >= nMinOverlap;
        });
        if (L.m_nNotes == 0)
            return 1;
    }
    if (bChanged)
        refresh(L);
    return 0;
}

int ResolveFlagOverlap(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params)
{
    using namespace stemchecks_detail;
    const int H = params.m_nHeight;
    // Each stem takes the role of the flagged one once. F is left alone; O, whose heads F's stroke
    // crosses, is the one that may lose heads or go, and bFirstGoes names O.
    for (int pass = 0; pass < 2; ++pass) {
        const CLocStem& F = pass == 0 ? a : b;
        CLocStem& O = pass == 0 ? b : a;
        if (F.m_nFlagCount <= 0 || !meets(F.m_stemRect, O.m_headsRect))
            continue;
        bFirstGoes = pass == 0 ? 0 : 1;
        // O stands close to the right of F, points the same way and has no right-hand heads. It
        // then goes as a whole; for H = 32 the distance may be up to 10 columns.
        const int dx = O.m_stemRect.left - F.m_stemRect.right;
        if (O.m_nDirection == F.m_nDirection && dx >= 0 && dx <= H / 3 && O.m_nRightHeads == 0)
            return 1;
        const int nRemoved = removeNotesWhere(O, [&](int i) {
            return O.m_notes[i].solid == 0 && meets(O.m_notes[i].headRect, F.m_flagRect);
        });
        if (O.m_nNotes == 0)
            return 1;
        if (nRemoved > 0)
            refresh(O);
    }
    return 0;
}

int PairSharedHeads(CLocStem& a, CLocStem& b, const CRect& region, int* pMarksA, int* pMarksB, int& nShared,
                    int& nNear, int& nLowest, int& nHighest)
{
    using namespace stemchecks_detail;
    // All outputs are reset first, so results do not accumulate over repeated calls.
    std::fill(pMarksA, pMarksA + kStemNotes, 0);
    std::fill(pMarksB, pMarksB + kStemNotes, 0);
    nShared = 0;
    nNear = 0;
    nLowest = INT_MAX;
    nHighest = INT_MIN;
    bool bCopiedA = false, bCopiedB = false;
    for (int i = 0; i < a.m_nNotes; ++i) {
        StemNote& na = a.m_notes[i];
        if (!meets(na.headRect, region))
            continue;
        const int w = na.headRect.Width(), h = na.headRect.Height();
        bool bNear = false;
        for (int j = 0; j < b.m_nNotes; ++j) {
            StemNote& nb = b.m_notes[j];
            const int ox = overlapX(na.headRect, nb.headRect), oy = overlapY(na.headRect, nb.headRect);
            // The overlap is measured against a's head: at least a fifth of its width and a sixth
            // of its height. A head of 15 by 12 needs 3 columns and 2 rows.
            if (ox <= 0 || oy <= 0 || 5 * ox < w || 6 * oy < h)
                continue;
            if (na.position == nb.position) {
                // Mark 1 overwrites an earlier mark 2, and the later assignments of 2 respect an
                // existing 1. The search for this head of a ends here, but one that was near
                // another head before counts in nNear as well.
                pMarksA[i] = 1;
                pMarksB[j] = 1;
                ++nShared;
                nLowest = std::min<int>(nLowest, na.position);
                nHighest = std::max<int>(nHighest, na.position);
                // Both voices need the accidental of a head they share, so the note without one
                // receives its partner's. The bounds are renewed after the loops, as the stem now
                // includes the copied accidental.
                if (na.accidental == -1 && nb.accidental != -1) {
                    na.CopyAccidental(nb);
                    bCopiedA = true;
                } else if (nb.accidental == -1 && na.accidental != -1) {
                    nb.CopyAccidental(na);
                    bCopiedB = true;
                }
                break;
            }
            if (pMarksA[i] == 0)
                pMarksA[i] = 2;
            if (pMarksB[j] == 0)
                pMarksB[j] = 2;
            bNear = true;
        }
        if (bNear)
            ++nNear;
    }
    if (bCopiedA)
        a.UpdateBounds(true);
    if (bCopiedB)
        b.UpdateBounds(true);
    return nShared + nNear > 0 ? 1 : 0;
}

int ResolveSharedHeads(CLocStem& a, CLocStem& b, int& bFirstGoes, const CStaveParams& params)
{
    using namespace stemchecks_detail;
    if (!meets(a.m_headsRect, b.m_headsRect))
        return 0;
    const int H = params.m_nHeight;
    Pairing pair;
    // 1-2. Pairs, and the wrong-side heads of both stems among them.
    for (int nRound = 0;; ++nRound) {
        // Marks are rebuilt each round because the drops below change the slots. When no pair is
        // left the conflict is settled and both stems stay. The round limit is tested after
        // pairing, so the marks are fresh on leaving the loop that way too.
        if (!pair.Run(a, b))
            return 0;
        if (nRound >= 2 * kStemNotes)
            break;
        const int nA = a.DropWrongSideHeads(pair.marksA);
        if (a.m_nNotes == 0) {
            bFirstGoes = 1;
            return 1;
        }
        const int nB = b.DropWrongSideHeads(pair.marksB);
        if (b.m_nNotes == 0) {
            bFirstGoes = 0;
            return 1;
        }
        if (!nA && !nB)
            break;
    }
    // 3.
    const int dA = a.Plausibility(params, b), dB = b.Plausibility(params, a);
    // 6. Same direction: the weaker (or the outer) stem keeps the heads on
    // its own side only.
    if (a.m_nDirection == b.m_nDirection) {
        CLocStem* pT;
        // The lower score decides; on a tie it is the right one of two down stems or the left one
        // of two up stems.
        if (dA != dB) {
            pT = dA < dB ? &a : &b;
        } else if (a.m_stemRect.left == b.m_stemRect.left) {
            pT = &a;
        } else if (a.m_nDirection == 1) {
            pT = a.m_stemRect.left > b.m_stemRect.left ? &a : &b;
        } else {
            pT = a.m_stemRect.left < b.m_stemRect.left ? &a : &b;
        }
        CLocStem& T = *pT;
        int nWrong = 0;
        for (int i = 0; i < T.m_nNotes; ++i)
            if (!onExpectedSide(T, T.m_notes[i]))
                ++nWrong;
        // With no wrong-side head nothing can be given up to end the conflict, and with only
        // wrong-side heads nothing would remain, so in both cases T itself goes.
        if (nWrong == 0 || nWrong == T.m_nNotes) {
            bFirstGoes = pT == &a ? 1 : 0;
            return 1;
        }
        int k = 0;
        // The kept heads are packed to the front; k never passes i, so no unread note is
        // overwritten. The counts and the order pointers are then set by hand, since the old ones
        // refer to slots that have moved or been reset.
        for (int i = 0; i < T.m_nNotes; ++i)
            if (onExpectedSide(T, T.m_notes[i]))
                T.m_notes[k++] = T.m_notes[i];
        for (int i = k; i < kStemNotes; ++i)
            T.m_notes[i].Reset();
        T.m_nNotes = k;
        T.m_nLeftHeads = T.m_nDirection == 0 ? k : 0;
        T.m_nRightHeads = T.m_nDirection == 0 ? 0 : k;
        for (int i = 0; i < kStemNotes; ++i)
            T.m_pOrdered[i] = i < k ? &T.m_notes[i] : nullptr;
        T.UpdateBounds(true);
        return 0;
    }
    // 4. Opposite directions, different scores: the weaker stem gives up
    // every head the two have in common.
    if (dA != dB) {
        // The loser gives up near heads as well as shared ones, since both marks are non-zero.
        CLocStem& loser = dA < dB ? a : b;
        const int* pMarks = dA < dB ? pair.marksA : pair.marksB;
        removeNotesWhere(loser, [&](int i) { return pMarks[i] != 0; });
        if (loser.m_nNotes == 0) {
            bFirstGoes = &loser == &a ? 1 : 0;
            return 1;
        }
        refresh(loser);
        return 0;
    }
    // 5. Opposite directions, equal scores.
    if (a.m_nNotes == 1 && b.m_nNotes == 1)
        return sharesItsNote(a, pair.marksA) ? 0 : shorterGoes(a, b, bFirstGoes);
    if (pair.nShared == 0)
        return 0;
    CLocStem& U = a.m_nDirection == 0 ? a : b;
    CLocStem& D = a.m_nDirection == 0 ? b : a;
    // The up stem reaches below the top of the down stem, so the strokes may be two parts of one
    // line. A white gap inside the common stretch shows where each really ends.
    if (D.m_stemRect.top < U.m_stemRect.bottom) {
        const int q = (H + 2) / 4;
        for (int nPass = 0; nPass < 4 * kStemNotes; ++nPass) {
            bool bGap = false;
            int s = -1, e = -1;
            // U is searched upwards from its bottom, so e is the topmost row of the gap and, being
            // exclusive as a bottom edge, ends U just above it. D is searched downwards below and
            // starts at the gap's last row.
            if (FindStemGap(U, false, U.m_stemRect.bottom, D.m_stemRect.top - q, U.m_stemRect.left,
                            U.m_stemRect.right, s, e)) {
                bGap = true;
                U.TrimTo(U.m_stemRect.top, e);
                if (U.m_nNotes == 0) {
                    bFirstGoes = &U == &a ? 1 : 0;
                    return 1;
                }
            }
            if (FindStemGap(D, false, D.m_stemRect.top, U.m_stemRect.bottom + q, D.m_stemRect.left,
                            D.m_stemRect.right, s, e)) {
                bGap = true;
                D.TrimTo(e, D.m_stemRect.bottom);
                if (D.m_nNotes == 0) {
                    bFirstGoes = &D == &a ? 1 : 0;
                    return 1;
                }
            }
            if (!bGap)
                break;
            // Trimming may have removed heads, so the pairs are checked again, and once more after
            // the wrong-side drops. If no pair is left, the trimmed stems can both stay.
            if (!pair.Run(a, b))
                return 0;
            a.DropWrongSideHeads(nullptr);
            if (a.m_nNotes == 0) {
                bFirstGoes = 1;
                return 1;
            }
            b.DropWrongSideHeads(nullptr);
            if (b.m_nNotes == 0) {
                bFirstGoes = 0;
                return 1;
            }
            if (!pair.Run(a, b))
                return 0;
            if (a.m_nNotes == 1 && b.m_nNotes == 1)
                return sharesItsNote(a, pair.marksA) ? 0 : shorterGoes(a, b, bFirstGoes);
        }
    }
    // Keeper: P keeps the shared head at its end, X gives that one up and
    // P every other head the two have in common.
    if (!pair.Run(a, b) || pair.nShared == 0)
        return 0;
    // For opposite directions this makes P the down stem, unless the up stem has a single head;
    // then the up stem is P and keeps it.
    const bool bSwap = (b.m_nDirection == 1 && a.m_nNotes > 1) || b.m_nNotes == 1;
    CLocStem& P = bSwap ? b : a;
    CLocStem& X = bSwap ? a : b;
    const int* pMarksP = bSwap ? pair.marksB : pair.marksA;
    const int* pMarksX = bSwap ? pair.marksA : pair.marksB;
    // Positions grow upwards, so this is the shared head farthest from P's free end. With shared
    // heads at 3 and 5 and P pointing down, o is 5: X loses its head at 5 and P its head at 3.
    const int o = P.m_nDirection == 0 ? pair.nLowest : pair.nHighest;
    for (int i = X.m_nNotes - 1; i >= 0; --i) {
        if (pMarksX[i] != 0 && X.m_notes[i].position == o) {
            X.RemoveNote(i, true);
            break;
        }
    }
    removeNotesWhere(P, [&](int i) { return pMarksP[i] != 0 && P.m_notes[i].position != o; });
    if (X.m_nNotes == 0) {
        bFirstGoes = &X == &a ? 1 : 0;
        return 1;
    }
    if (P.m_nNotes == 0) {
        bFirstGoes = &P == &a ? 1 : 0;
        return 1;
    }
    refresh(X);
    refresh(P);
    return 0;
}

// --- stroke gaps -------------------------------------------------------------------

int FindStemGap(const CLocStem& stem, bool bSinglePass, int nFrom, int nTo, int nLeft, int nRight, int& nGapStart,
                int& nGapEnd)
{
    using namespace stemchecks_detail;
    // Both ends stay -1 when no gap is found. The range may run either way, and the gap is
    // reported in search order: for an upward search nGapStart is below nGapEnd on the page.
    nGapStart = nGapEnd = -1;
    if (std::abs(nTo - nFrom) <= 1 || nRight <= nLeft || !stem.m_pRecognizer)
        return 0;
    const CRleImage& page = stem.m_pRecognizer->m_runPage;
    const int nHeight = stem.m_pRecognizer->PageHeight();
    const int step = nTo > nFrom ? 1 : -1;
    auto gapRow = [&](int y, int nPass) {
        // RowRunAt writes through its pointers, so each row starts from a fresh copy of the left
        // edge. The first pass takes a row as gap only when white covers the whole span.
        std::int16_t x = std::int16_t(nLeft), end = 0;
        const int nWhite = page.RowRunAt(&x, &end, y);
        if (nPass == 1)
            return nWhite == 1 && end >= nRight;
        // Less than half of the span black from its left edge.
        if (nWhite == 1)
            return 2 * (end - nLeft) > nRight - nLeft;
        return 2 * (end - nLeft) < nRight - nLeft;
    };
    for (int nPass = 1; nPass <= (bSinglePass ? 1 : 2); ++nPass) {
        bool bStroke = false;
        int nStart = -1, nRun = 0;
        for (int y = nFrom + step; y != nTo + step; y += step) {
            if (y < 0 || y >= nHeight)
                break;
            if (gapRow(y, nPass)) {
                // White rows before the first stroke row are not counted, so a gap always has
                // stroke on both sides. One still open at the end of the range is not reported.
                if (bStroke && nRun++ == 0)
                    nStart = y;
                continue;
            }
            // A single white row is passed over as noise. With stroke resuming at row 16 after
            // white rows 14 and 15, a downward search returns 14 and 15.
            if (nRun >= 2) {
                nGapStart = nStart;
                nGapEnd = y - step;
                return 1;
            }
            nRun = 0;
            bStroke = true;
        }
    }
    return 0;
}

// --- cross-staff notes -------------------------------------------------------------

void AssignCrossStaffPositions(CLocStem& stem, const CStaveParams& params, const CLocStem* pOther,
                               const CStaveParams& otherParams, bool bAbove)
{
    using namespace stemchecks_detail;
    (void)params;
    // The link is cleared before the other tests, so the stem is not taken up again even if no
    // head gets a new position.
    stem.m_nStaveLink = 0;
    const int n = stem.m_nNotes;
    if (n < 2)
        return;
    stem.OrderNotes();
    const CPoint ref = otherParams.TopLeft();
    const int x = stem.m_stemRect.left;
    // The stave may be slanted, so its top is carried from its left corner along the slope to the
    // stem's column.
    const int nTop = ref.y + int((x - ref.x) * otherParams.m_dSlope);
    const int nBottom = nTop + otherParams.m_nHeight;
    // Eight steps of line and space span the stave height; the lower limit of 1 keeps the division
    // below from failing.
    const int g = std::max((otherParams.m_nHeight + 4) / 8, 1);
    // From the end nearest the other stave; the far end's note stays.
    for (int k = 0; k < n - 1; ++k) {
        StemNote* p = stem.m_pOrdered[bAbove ? k : n - 1 - k];
        if (!p)
            continue;
        const CRect& r = p->headRect;
        const int cy = centreY(r), h2 = r.Height() / 2;
        // A head counts as lying in the other stave when its centre is at most half a head height
        // outside it.
        if (cy < nTop - h2 || cy > nBottom + h2)
            continue;
        p->staveOffset = bAbove ? -1 : 1;
        int nBest = -1, nPosition = 0;
        if (pOther) {
            for (int i = 0; i + 1 < pOther->m_nNotes; ++i) {
                const CRect& o = pOther->m_notes[i].headRect;
                const int ox = overlapX(r, o), oy = overlapY(r, o);
                // Of the other stem's heads the one with the largest sum of overlaps gives its
                // position, so the same head read in both staves agrees; on a tie the first one
                // wins.
                if (ox <= 0 || oy <= 0 || ox + oy <= nBest)
                    continue;
                nBest = ox + oy;
                nPosition = pOther->m_notes[i].position;
            }
        }
        // Without a match the position comes from the height: 128 is the bottom line, and each
        // step up adds one. With g = 4, nBottom = 132 and a centre at 124, it is 128 + (8 + 2) / 4
        // = 130.
        p->position = nBest >= 0 ? nPosition : 128 + (nBottom - cy + g / 2) / g;
    }
}

// --- the driver's entries ----------------------------------------------------------

bool SplitStemIfNeeded(CPageRecognizer&, CLocStave& stave, CLocStem& stem, CLocStem& out)
{
    using namespace stemchecks_detail;
    if (!stem.NeedsSplit(stave.Params()))
        return false;
    // Throws CLocExc_NoEmptyNote when more heads would move than a new stem may take; the old stem
    // is still unchanged then.
    stem.Split(out);
    return true;
}

int StemConflictRule(CPageRecognizer&, CLocStave& stave, CLocStem& j, CLocStem& k, int nRules)
{
    using namespace stemchecks_detail;
    using Rule = int (*)(CLocStem&, CLocStem&, int&, const CStaveParams&);
    static const Rule rules[] = {&ResolveAccidentalCut, &ResolveFlagOverlap, &ResolveSharedHeads};
    // nRules limits how many rules run, in the order of the table. A rule that answers 0 may still
    // have trimmed a stem or removed heads, and the next one sees that. The result is 0 when j
    // goes, 1 when k goes and -1 when both stay.
    for (int r = 0; r < std::min<int>(nRules, 3); ++r) {
        int bFirstGoes = 0;
        if (rules[r](j, k, bFirstGoes, stave.Params()) == 1)
            return bFirstGoes ? 0 : 1;
    }
    return -1;
}

void ShareStemAccidentals(CPageRecognizer&, CLocStave& stave, CLocStem& j, CLocStem& k)
{
    using namespace stemchecks_detail;
    ShareAccidentals(j, k, stave.Params());
}

bool StemFailsFinalCheck(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem)
{
    using namespace stemchecks_detail;
    // A letter of a word is no note: the "d" of a tempo word over the stave
    // is a stem with a hollow head.
    if (stem.m_nNotes > 0 && std::all_of(stem.m_notes, stem.m_notes + stem.m_nNotes, [&rec](const StemNote& note) {
            // One head outside the spelt words lets the stem through to the final check. The count
            // is tested first because all_of is true for an empty range.
            return rec.m_textAreas.CoversSpeltWord(note.headRect);
        }))
        return true;
    return stem.FinalCheck(stave.Params()) == 1;
}

void DropTenutosOnLedgers(CPageRecognizer&, const CStaveParams& params, CLocStem& a, const CLocStem& b)
{
    using namespace stemchecks_detail;
    // Works one way only: b's ledger lines against a's tenutos. Covering both stems takes a second
    // call with the two exchanged.
    if (b.m_nLedgerCount > 0)
        a.DropTenutosOn(b.m_ledgerRect, params);
}

void MergeStemData(CPageRecognizer&, CLocStem& into, const CLocStem& from)
{
    for (int k = 0; k < kStemAttachments; ++k) {
        const std::int32_t bit = std::int32_t(1) << k;
        // Marks that into already has win; only empty places are filled from the other stem.
        if ((from.m_nAttachFlags & bit) && !(into.m_nAttachFlags & bit)) {
            into.m_nAttachFlags |= bit;
            into.m_attachments[k] = from.m_attachments[k];
        }
    }
    if (into.m_nSideMark == 0 && from.m_nSideMark != 0) {
        into.m_nSideMark = from.m_nSideMark;
        into.m_sideMarkRect = from.m_sideMarkRect;
    }
    const auto beamed = [](const CLocStem& s) {
        for (const StemBeamEnd& e : s.m_beamEnds)
            if (e.countLeft > 0 || e.countRight > 0)
                return true;
        return false;
    };
    // Flags and beams exclude each other, so a beamed stem does not take over a flag.
    if (into.m_nFlagCount == 0 && from.m_nFlagCount > 0 && !beamed(into)) {
        into.m_nFlagCount = from.m_nFlagCount;
        into.m_flagRect = from.m_flagRect;
        into.m_nFlagMark = 1;
    }
    into.UpdateBounds(false);
}

int FinishNotesOfStem(CPageRecognizer&, CLocStave& stave, CLocStem& stem)
{
    if (!stem.m_nValid || stem.m_nNotes <= 0)
        return 0;
    stem.OrderNotes();
    // A snapshot by slot, taken after ordering, because the search below may overwrite accidentals
    // that were already found.
    StemNote before[kStemNotes];
    for (int i = 0; i < stem.m_nNotes; ++i)
        before[i] = stem.m_notes[i];
    if (stem.FindAccidentals(stave.Params(), 1) == 0)
        return 0;
    int nAdded = 0;
    for (int i = 0; i < stem.m_nNotes; ++i) {
        StemNote& note = stem.m_notes[i];
        // The three accidental fields are restored together, so the value and its rectangle stay
        // matched. The result counts only notes that had no accidental before and have one now.
        if (before[i].accidental > 0) {
            // A note keeps the accidental of its first search.
            note.accidental = before[i].accidental;
            note.accidentalRect = before[i].accidentalRect;
            note.accidentalExtra = before[i].accidentalExtra;
        } else if (note.accidental > 0) {
            ++nAdded;
        }
    }
    stem.UpdateBounds(true);
    return nAdded;
}

void CrossStaffPositionPass(CPageRecognizer& rec)
{
    using namespace stemchecks_detail;
    const int nStaves = rec.StaveCount();
    for (int i = 0; i < nStaves; ++i) {
        CLocStave& stave = rec.GetStave(i);
        for (int j = 0; j < stave.StemCount(); ++j) {
            // The try block surrounds a single stem, so a CLocExc costs that stem its positions
            // while the loop goes on with the next.
            try {
                CLocStem& stem = stave.GetStem(j);
                if (stem.m_nStaveLink == 0)
                    continue;
                // The sign of the link gives the direction: negative for the stave above, positive
                // for the one below. At the first or last stave the neighbour is null.
                const bool bAbove = stem.m_nStaveLink < 0;
                const int o = bAbove ? i - 1 : i + 1;
                CLocStave* pOther = o >= 0 && o < nStaves ? rec.StavePtr(o) : nullptr;
                // Heads are drawn in a neighbouring staff of the same system
                // only: the upper of the two staves continues its system
                // with the next.
                const CLocStave* pUpper = bAbove ? pOther : &stave;
                const StaveRecord* pRecord = pUpper ? pUpper->Record() : nullptr;
                if (!pRecord || !(pRecord->w[kSwSystem] & 4))
                    pOther = nullptr;
                if (!pOther) {
                    // Without a usable neighbour the link is dropped, and the notes keep the
                    // positions they have in their own stave.
                    stem.m_nStaveLink = 0;
                    continue;
                }
                const CLocStem* pMatch = nullptr;
                for (int k = 0; k < pOther->StemCount() && !pMatch; ++k) {
                    const CLocStem& t = pOther->GetStem(k);
                    // The first stem sharing a column is taken. If there is none, the positions
                    // are worked out from the heights of the heads alone.
                    if (overlapX(t.m_stemRect, stem.m_stemRect) > 0)
                        pMatch = &t;
                }
                AssignCrossStaffPositions(stem, stave.Params(), pMatch, pOther->Params(), bAbove);
            } catch (const CLocExc&) {
            }
        }
    }
}

} // namespace bv
