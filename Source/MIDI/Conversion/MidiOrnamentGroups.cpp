#include "MIDI/Conversion/MidiOrnamentGroups.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TrillChunk.h"

#include <cmath>
#include <vector>

namespace bv {

namespace ornaments {

// Staff position flag bits a neighbour's position leaves out.
constexpr std::uint32_t kPositionFlags = 0x2F0000;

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
    auto [next, end] = FindRun(pMeasure);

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
        const int nNotated = pNote->GetNotatedDuration();
        const int b = std::max(1, pNote->GetPlayedDuration());
        const int n = static_cast<int>(std::ceil(nRate * (static_cast<double>(b) / nDivision) * 0.5));
        const int c = n > 0 ? b / (2 * n) : 0;
        const int s = pNote->GetPlayTime();
        const int e = s + b;
        if (c <= 0 || c >= b)
            continue;
        const int nUpper = pHead->PositionToPitch((pHead->GetPosition() & ~ornaments::kPositionFlags) + 1, nAccidental);
        pTrack->SetNoteDuration(pNote, c);
        pNote->SetNotatedDuration(nNotated);
        CMidiNote* pPrevious = pNote;
        CMidiNote* pLast = nullptr;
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
        if (nLastEnd != e)
            pTrack->SetNoteDuration(pLast, e - pLast->GetPlayTime());
        if (pPiece) {
            if (pPiece->GetKey() == pLast->GetKey() && pPiece->GetPlayTime() == e)
                pLast->SetNextPiece(pPiece);
            else
                pLast->SetNextOrnamentNote(pPiece);
        }
    }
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
    return pStem->GetMarks().bytes[nIndex];
}

} // namespace ornaments

void CMidiStemOrnament::SetChunk(CDurationChunk* pChunk)
{
    if (pChunk != m_pChunk)
        DeleteAll(true);
    CMidiArticulationGroup::SetChunk(pChunk);
}

CMidiNote* CMidiStemOrnament::PlayedNote(CMidiMeasure* pMeasure, const CNoteChunk** ppHead) const
{
    const CStemChunk* pStem = Stem();
    const CNoteChunk* pHead = pStem ? pStem->GetLastNote() : nullptr;
    CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
    if (!pNote || pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(const_cast<CMidiStemOrnament*>(this)))
        return nullptr;
    *ppHead = pHead;
    return pNote;
}

int CMidiStemOrnament::NeighbourKey(const CNoteChunk* pHead, int nStep, int nAccidental)
{
    const auto nPosition = static_cast<std::int64_t>(pHead->GetPosition() & ~ornaments::kPositionFlags) + nStep;
    return pHead->PositionToPitch(static_cast<std::uint32_t>(nPosition), nAccidental);
}

void CMidiStemOrnament::PlaySequence(CMidiMeasure* pMeasure, CMidiNote* pNote, int nFirst, const std::vector<Slot>& sequence)
{
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    auto [next, end] = FindRun(pMeasure);
    if (pTrack && pMidi && pNote) {
        CMidiNote* pPiece = pNote->GetNextPiece();
        pNote->SetNextPiece(nullptr);
        if (!sequence.empty()) {
            const int nNotated = pNote->GetNotatedDuration();
            const int s = pNote->GetPlayTime();
            pTrack->SetNoteDuration(pNote, nFirst);
            pNote->SetNotatedDuration(nNotated);
            CMidiNote* pPrevious = pNote;
            for (const Slot& slot : sequence) {
                CMidiNote* pGenerated = ReuseOrCopyNote(next, end, pNote, pMidi, this);
                pTrack->MoveNote(pGenerated, s + slot.offset, slot.length);
                pGenerated->SetKey(slot.key);
                pPrevious->SetNextOrnamentNote(pGenerated);
                pPrevious = pGenerated;
            }
            if (pPiece)
                pPrevious->SetNextPiece(pPiece);
        }
    }
    DeleteRun(next, end, true);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    DeleteOutside(measures, true);
}

void CMidiMordent::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    if (!pStem) {
        DeleteAll(true);
        return;
    }
    const CNoteChunk* pHead = nullptr;
    CMidiNote* pNote = PlayedNote(pMeasure, &pHead);
    std::vector<Slot> sequence;
    const int nLength = pNote ? pNote->GetPlayedDuration() : 0;
    const int d = nLength / 8;
    if (pNote && d > 0) {
        const int nNeighbour =
            m_nSelector ? NeighbourKey(pHead, -1, ornaments::MarkByte(pStem, ornaments::kLowerAccidental))
                        : NeighbourKey(pHead, 1, ornaments::MarkByte(pStem, ornaments::kUpperAccidental));
        sequence = {{d, d, nNeighbour}, {2 * d, nLength - 2 * d, pNote->GetKey()}};
    }
    PlaySequence(pMeasure, pNote, d, sequence);
}

void CMidiTurn::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    if (!pStem) {
        DeleteAll(true);
        return;
    }
    const CNoteChunk* pHead = nullptr;
    CMidiNote* pNote = PlayedNote(pMeasure, &pHead);
    std::vector<Slot> sequence;
    const int d = pNote ? pNote->GetPlayedDuration() / 5 : 0;
    if (pNote && d > 0) {
        const int nKey = pNote->GetKey();
        const int nUpper = NeighbourKey(pHead, 1, ornaments::MarkByte(pStem, ornaments::kUpperAccidental));
        const int nLower = NeighbourKey(pHead, -1, ornaments::MarkByte(pStem, ornaments::kLowerAccidental));
        sequence = {{d, d, nLower}, {2 * d, d, nKey}, {3 * d, d, nUpper}, {4 * d, d, nKey}};
    }
    PlaySequence(pMeasure, pNote, d, sequence);
}

} // namespace bv
