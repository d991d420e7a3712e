/*
 * Replaces the played form of written notes with generated ones for trills, mordents, turns,
 * tremolos and glissandos. A Render shortens the written note, takes notes through ReuseOrCopyNote
 * from those it generated before, and chains them with ornament links. What is left over after the
 * last one used is deleted, followed by generated notes outside the group's measures, so a
 * repeated render does not pile up notes. Stem ornaments share this work: MakeSequence describes
 * the slots and PlaySequence plays them. The two-note ornaments walk their generated list from its
 * start, since their notes can reach past one measure.
 */
#include "MIDI/Conversion/MidiOrnamentGroups.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/GlissandoChunk.h"
#include "Score/Chunks/TremoloChunk.h"
#include "MIDI/Conversion/ScoreMidiSync.h"

#include <algorithm>
#include <cstdlib>

#include <cmath>
#include <vector>

namespace bv {

namespace ornaments {

// Staff position flag bits a neighbour's position leaves out.
constexpr std::uint32_t kPositionFlags = 0x2F0000;

// The old next piece after the last note of an ornament: a piece again when
// forced or when it has the key and starts where the last note ends, else
// an ornament link.
void Reattach(CMidiNote* pLast, CMidiNote* pPiece, bool bForce)
{
    if (bForce || (pPiece->GetKey() == pLast->GetKey() &&
                   pPiece->GetPlayTime() == pLast->GetPlayTime() + pLast->GetPlayedDuration()))
        pLast->SetNextPiece(pPiece);
    else
        pLast->SetNextOrnamentNote(pPiece);
}

} // namespace ornaments

void CMidiTrill::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CTrillChunkData*>(GetScorePartner());
    if (!pData) {
        DeleteAll(true);
        return;
    }
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    if (!pTrack || !pMidi)
        return;
    const int nAccidental = pData->GetAccidental();
    const int nRate = pData->GetValue();
    const int nDivision = std::max(1, pMidi->GetDivision());
    // The generated notes this group already has in the measure; the loop uses them up from the
    // front, and what remains is deleted at the end.
    auto [next, end] = FindRun(pMeasure);

    // A copy, so that changes to the member list while notes are being made do not disturb the
    // loop.
    const std::vector<CMidiNote*> members(m_notes.begin(), m_notes.end());
    for (CMidiNote* pNote : members) {
        auto* pHead = dynamic_cast<CNoteChunk*>(pNote->GetNoteChunk());
        if (!pHead || pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(this))
            continue;
        // Without a rate there is no trill length: the note stays as written.
        if (nRate <= 0)
            continue;
        CMidiNote* pPiece = pNote->GetNextPiece();
        pNote->SetNextPiece(nullptr);
        const int b = std::max(1, pNote->GetPlayedDuration());
        // n counts pairs of written and upper note, rounded up. With a rate of 8, a division of
        // 480 and a note of 960, n is 8 and each of the 16 notes lasts 960 / 16 = 60.
        const int n = static_cast<int>(std::ceil(nRate * (static_cast<double>(b) / nDivision) * 0.5));
        const int c = n > 0 ? b / (2 * n) : 0;
        const int s = pNote->GetPlayTime();
        const int e = s + b;
        if (c <= 0 || c >= b)
            continue;
        // The flag bits are masked out first, so that adding 1 moves the bare position one step
        // up.
        const int nUpper = pHead->PositionToPitch((pHead->GetPosition() & ~ornaments::kPositionFlags) + 1, nAccidental);
        SetPlayedLength(pTrack, pNote, c);
        CMidiNote* pPrevious = pNote;
        CMidiNote* pLast = nullptr;
        // The shortened written note is slot 0, so odd slots play the upper neighbour and even
        // ones the written key. Only slots that fit completely before the end are made.
        for (int t = s + c, k = 1; t + c <= e; t += c, ++k) {
            CMidiNote* pTrillNote = ReuseOrCopyNote(next, end, pNote, pMidi, this);
            pTrack->MoveNote(pTrillNote, t, c);
            if (k % 2 == 1)
                pTrillNote->SetKey(nUpper);
            pPrevious->SetNextOrnamentNote(pTrillNote);
            pPrevious = pLast = pTrillNote;
        }
        if (!pLast)
            continue;
        const int nLastEnd = pLast->GetPlayTime() + pLast->GetPlayedDuration();
        // The last note takes up what the integer division left over: a note of 485 with slots of
        // 48 fills 480, so the last slot grows from 48 to 53.
        if (nLastEnd != e)
            pTrack->SetNoteDuration(pLast, e - pLast->GetPlayTime());
        if (pPiece)
            ornaments::Reattach(pLast, pPiece, false);
    }
    // Leftovers of this measure's run go first, then generated notes in measures the group no
    // longer covers.
    DeleteRun(next, end, true);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    DeleteOutside(measures, true);
}

// --- stem ornaments --------------------------------------------------------------------------

namespace ornaments {

// Accidental bytes of the upper and the lower neighbour in the stem marks.
constexpr size_t kUpperAccidental = 13;
constexpr size_t kLowerAccidental = 14;

int MarkByte(const CStemChunk* pStem, size_t nIndex)
{
    // Has no cast to unsigned as PercentByte does, so a byte of a signed type keeps its sign on
    // the way to PositionToPitch.
    return pStem->GetMarks().bytes[nIndex];
}


} // namespace ornaments

void CMidiStemOrnament::SetChunk(CDurationChunk* pChunk)
{
    // Must come before the base call, which overwrites m_pChunk and with it the means to tell that
    // the chunk has changed.
    if (pChunk != m_pChunk)
        DeleteAll(true);
    CMidiArticulationGroup::SetChunk(pChunk);
}

CMidiNote* CMidiStemOrnament::PlayedNote(CMidiMeasure* pMeasure, const CNoteChunk** ppHead) const
{
    const CStemChunk* pStem = Stem();
    const CNoteChunk* pHead = pStem ? pStem->GetLastNote() : nullptr;
    CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
    // The const_cast is there only because IsInGroup takes a non-const group. The head is handed
    // out only together with a note, so the caller has to start with a null head.
    if (!pNote || pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(const_cast<CMidiStemOrnament*>(this)))
        return nullptr;
    *ppHead = pHead;
    return pNote;
}

int CMidiStemOrnament::NeighbourKey(const CNoteChunk* pHead, int nStep, int nAccidental)
{
    // Widened to a signed 64-bit value so that a step of -1 is plain arithmetic, with the flag
    // bits masked out beforehand.
    const auto nPosition = static_cast<std::int64_t>(pHead->GetPosition() & ~ornaments::kPositionFlags) + nStep;
    return pHead->PositionToPitch(static_cast<std::uint32_t>(nPosition), nAccidental);
}

void CMidiStemOrnament::PlaySequence(CMidiMeasure* pMeasure, CMidiNote* pNote, int nFirst, const std::vector<Slot>& sequence,
                                     bool bJoinTest)
{
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    // Fetched even when there is no note to play: with nothing taken from the run, the cleanup
    // below deletes all of it.
    auto [next, end] = FindRun(pMeasure);
    if (pTrack && pMidi && pNote) {
        CMidiNote* pPiece = pNote->GetNextPiece();
        pNote->SetNextPiece(nullptr);
        if (nFirst > 0) {
            // The start is read before the note is changed, because every slot offset counts from
            // it.
            const int s = pNote->GetPlayTime();
            SetPlayedLength(pTrack, pNote, nFirst);
            CMidiNote* pPrevious = pNote;
            for (const Slot& slot : sequence) {
                CMidiNote* pGenerated = ReuseOrCopyNote(next, end, pNote, pMidi, this);
                pTrack->MoveNote(pGenerated, s + slot.offset, slot.length);
                pGenerated->SetKey(slot.key);
                // Each note is linked to the one before it, so the ornament can be followed from
                // the written note to its last slot.
                pPrevious->SetNextOrnamentNote(pGenerated);
                pPrevious = pGenerated;
            }
            // Without the join test the old next piece is always linked as a piece, whatever its
            // key and start.
            if (pPiece)
                ornaments::Reattach(pPrevious, pPiece, !bJoinTest);
        }
    }
    DeleteRun(next, end, true);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    DeleteOutside(measures, true);
}

void CMidiStemOrnament::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    if (!pStem) {
        DeleteAll(true);
        return;
    }
    const CNoteChunk* pHead = nullptr;
    CMidiNote* pNote = PlayedNote(pMeasure, &pHead);
    std::vector<Slot> sequence;
    // Called even when pNote and pHead are null, so each MakeSequence has to cope with that; it
    // then returns 0 and PlaySequence only cleans up.
    const int nFirst = MakeSequence(pMeasure, pStem, pHead, pNote, sequence);
    PlaySequence(pMeasure, pNote, nFirst, sequence, JoinsOnlyContiguousPieces());
}

int CMidiMordent::MakeSequence(CMidiMeasure*, const CStemChunk* pStem, const CNoteChunk* pHead, CMidiNote* pNote,
                               std::vector<Slot>& sequence) const
{
    const int nLength = pNote ? pNote->GetPlayedDuration() : 0;
    // An eighth of the length each for the written note and the neighbour, the rest for the
    // written key. A note of 480 gives 60, 60 and 360, and the last slot takes up any remainder.
    // Below 8 ticks d is 0 and there is no ornament.
    const int d = nLength / 8;
    if (pNote && d > 0) {
        const int nNeighbour =
            m_nSelector ? NeighbourKey(pHead, -1, ornaments::MarkByte(pStem, ornaments::kLowerAccidental))
                        : NeighbourKey(pHead, 1, ornaments::MarkByte(pStem, ornaments::kUpperAccidental));
        sequence = {{d, d, nNeighbour}, {2 * d, nLength - 2 * d, pNote->GetKey()}};
    }
    return d;
}

int CMidiTurn::MakeSequence(CMidiMeasure*, const CStemChunk* pStem, const CNoteChunk* pHead, CMidiNote* pNote,
                            std::vector<Slot>& sequence) const
{
    // Five equal parts: a note of 480 gives slots at 96, 192, 288 and 384 after its own first 96.
    // The division remainder, at most four ticks, is not given to any slot. Below five ticks no
    // turn is played.
    const int d = pNote ? pNote->GetPlayedDuration() / 5 : 0;
    if (pNote && d > 0) {
        const int nKey = pNote->GetKey();
        const int nUpper = NeighbourKey(pHead, 1, ornaments::MarkByte(pStem, ornaments::kUpperAccidental));
        const int nLower = NeighbourKey(pHead, -1, ornaments::MarkByte(pStem, ornaments::kLowerAccidental));
        sequence = {{d, d, nLower}, {2 * d, d, nKey}, {3 * d, d, nUpper}, {4 * d, d, nKey}};
    }
    return d;
}

// --- tremolos ---------------------------------------------------------------------------------

TremoloSlot TremoloSlotFor(int nStrokes, int nDivision)
{
    // 2 to the power of the strokes taken modulo 32, as a signed value.
    const auto p = static_cast<std::int32_t>(1u << (static_cast<unsigned>(nStrokes) & 31u));
    TremoloSlot slot;
    // With a division of 480 and 3 strokes p is 8, the slot 60 and the length 60 - 20 = 40, which
    // leaves a gap before each repetition. A count of 31 makes p and the slot negative, so callers
    // test for a slot above 0.
    slot.slot = static_cast<double>(nDivision) / p;
    slot.length = static_cast<int>(slot.slot - slot.slot / 3 + 0.5);
    return slot;
}

int CMidiTremolo::MakeSequence(CMidiMeasure* pMeasure, const CStemChunk* pStem, const CNoteChunk*, CMidiNote* pNote,
                               std::vector<Slot>& sequence) const
{
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    int nFirst = 0;
    if (pNote && pMidi) {
        const TremoloSlot slot = TremoloSlotFor(pStem->GetMarks().GetTremoloStrokes(), pMidi->GetDivision());
        const double m = slot.slot;
        const int nLength = pNote->GetPlayedDuration();
        // A slot as long as the note or longer leaves no room to repeat, so nFirst stays 0 and the
        // note keeps its length.
        if (m > 0 && m < nLength) {
            nFirst = slot.length;
            // Only whole slots are filled: a note of 480 with slots of 60 gets repetitions at 60
            // to 420. Each offset is computed from k, so the rounding does not drift.
            for (int k = 1; k * m <= nLength - m; ++k)
                sequence.push_back({static_cast<int>(k * m + 0.5), slot.length, pNote->GetKey()});
        }
    }
    return nFirst;
}

bool CMidiTwoNoteOrnament::RemoveNote(CMidiNote* pNote)
{
    // The generated notes go whatever the base class returns, because the ornament needs both its
    // notes.
    const bool bResult = CMidiNoteGroup::RemoveNote(pNote);
    DeleteAll(true);
    return bResult;
}

void CMidiTwoNoteOrnament::QueueAffectedMeasures(CMidiMeasure*)
{
    QueueMeasures();
}

void CMidiTwoNoteOrnament::DeleteUnused(List::iterator next)
{
    // The list is cleared from next to its very end and not just within one measure's run, so next
    // must come from a walk that began at the front of m_generated.
    DeleteRun(next, m_generated.end(), true);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    DeleteOutside(measures, true);
}

void CMidiAltTremolo::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CLongTremoloChunkData*>(GetScorePartner());
    CMidiNote* pFirst = m_notes.size() == 2 ? m_notes.front() : nullptr;
    CMidiNote* pSecond = m_notes.size() == 2 ? m_notes.back() : nullptr;
    // The pair must touch directly: the first note may not continue in another piece, nor may the
    // second be a continuation itself. Otherwise the earlier result is deleted completely.
    if (!pData || !pFirst || pFirst->GetNextPiece() || pSecond->GetPreviousPiece() ||
        !AreNotesAdjacent(pFirst, pSecond)) {
        DeleteAll(true);
        return;
    }
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    // The whole tremolo is rendered from the first note's measure; calls for other measures change
    // nothing.
    if (pFirst->GetMeasure() != pMeasure || !pTrack || !pMidi)
        return;
    const TremoloSlot slot = TremoloSlotFor(pData->GetStrokes(), pMidi->GetDivision());
    const double m = slot.slot;
    if (m <= 0) {
        DeleteAll(true);
        return;
    }
    const double s = pFirst->GetPlayTime();
    // Read before the first note is shortened, since it needs both full lengths. Two notes of 480
    // with slots of 60 give 960 - 60 = 900, so copies fill slots 1 to 14 and the second note moves
    // to 900.
    const double limit = s + pFirst->GetPlayedDuration() + pSecond->GetPlayedDuration() - m;
    SetPlayedLength(pTrack, pFirst, slot.length);
    auto next = m_generated.begin();
    CMidiNote* pPrevious = pFirst;
    int k = 1;
    for (; s + k * m < limit; ++k) {
        // Odd slots copy the second note and even ones the first, which itself plays slot 0.
        CMidiNote* pCopy = ReuseOrCopyNote(next, m_generated.end(), k % 2 ? pSecond : pFirst, pMidi, this);
        pTrack->MoveNote(pCopy, static_cast<int>(s + k * m + 0.5), slot.length);
        pPrevious->SetNextOrnamentNote(pCopy);
        pPrevious = pCopy;
    }
    // The second note plays the last slot.
    CMidiNote* pPiece = pSecond->GetNextPiece();
    pSecond->SetNextPiece(nullptr);
    MovePlayedNote(pTrack, pSecond, static_cast<int>(s + k * m + 0.5), slot.length);
    pPrevious->SetNextOrnamentNote(pSecond);
    // The last slot is played only two thirds long. In the example it ends at 940, so a piece
    // starting at 960 does not follow directly and gets an ornament link.
    if (pPiece)
        ornaments::Reattach(pSecond, pPiece, false);
    DeleteUnused(next);
}

// --- glissando --------------------------------------------------------------------------------

int CMidiGlissando::GetStartTime() const
{
    const auto* pData = dynamic_cast<const CGlissChunkData*>(GetScorePartner());
    const CNoteChunk* pStart = pData ? pData->GetStartNote() : nullptr;
    const CMidiNote* pNote = pStart ? pStart->GetMidiNote() : nullptr;
    return pNote ? pNote->GetPlayTime() : 0;
}

void CMidiGlissando::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CGlissChunkData*>(GetScorePartner());
    const CNoteChunk* pStartHead = pData ? pData->GetStartNote() : nullptr;
    const CNoteChunk* pEndHead = pData ? pData->GetEndNote() : nullptr;
    CMidiNote* pA = pStartHead ? pStartHead->GetMidiNote() : nullptr;
    CMidiNote* pB = pEndHead ? pEndHead->GetMidiNote() : nullptr;
    if (!pA || !pB) {
        DeleteAll(true);
        return;
    }
    // When the two notes lie in different measures, only the start note's measure renders the
    // glissando.
    if (pA->GetMeasure() != pB->GetMeasure() && pA->GetMeasure() != pMeasure)
        return;
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    auto next = m_generated.begin();
    const int nKeyA = pA->GetKey();
    const int nKeyB = pB->GetKey();
    const int tA = pA->GetPlayTime();
    const int tB = pB->GetPlayTime();
    // If one of these conditions fails, next still points to the front of the list and
    // DeleteUnused removes every generated note. A key distance of 1 leaves no key in between to
    // play.
    if (pTrack && pMidi && !pA->GetNextPiece() && !pB->GetPreviousPiece() && pA->IsInGroup(this) &&
        pB->IsInGroup(this) && std::abs(nKeyB - nKeyA) > 1 && tB - tA > 0) {
        const int nStep = nKeyA < nKeyB ? 1 : -1;
        const int nSteps = std::abs(nKeyB - nKeyA);
        int d = tB - tA;
        // An end note that glides on plays half its length first.
        if (pEndHead->GetTie(kGlissandoOutgoing))
            d -= pB->GetPlayedDuration() / 2;
        // From key 60 to 64 over 480 ticks each step lasts 120: the start note keeps the first
        // 120, and 61, 62 and 63 follow at 120, 240 and 360.
        const double l = static_cast<double>(d) / nSteps;
        const double vstep = static_cast<double>(pB->GetOnVelocity() - pA->GetOnVelocity()) / nSteps;
        const int nFirst = static_cast<int>(std::ceil(l));
        SetPlayedLength(pTrack, pA, nFirst);
        int t = tA + nFirst;
        double v = t + l;
        double w = pA->GetOnVelocity();
        CMidiNote* pPrevious = pA;
        // Going from velocity 64 to 96 in four steps, the generated notes get 64, 72 and 80,
        // because w is raised only after each note. The loop header advances v and w even when a
        // key is skipped.
        for (int nKey = nKeyA + nStep; nKey != nKeyB; nKey += nStep, v += l, w += vstep) {
            const int e = static_cast<int>(v + 0.5);
            // With steps shorter than a tick, two ends can round to the same time; that key is
            // left out, as its note would have no length.
            if (e == t)
                continue;
            CMidiNote* pStepNote = ReuseOrCopyNote(next, m_generated.end(), pA, pMidi, this);
            pTrack->MoveNote(pStepNote, t, e - t);
            pStepNote->SetKey(nKey);
            pStepNote->SetOnVelocity(std::clamp(static_cast<int>(w + 0.5), 0, 127), true);
            // Further pieces of a step note are marked as this group's own as well, so that they
            // are known as generated.
            for (CMidiNote* p = pStepNote->GetNextPiece(); p; p = p->GetNextPiece())
                p->SetGeneratingGroup(this);
            pPrevious->SetNextOrnamentNote(pStepNote);
            pPrevious = pStepNote;
            t = e;
        }
    }
    DeleteUnused(next);
}

} // namespace bv
