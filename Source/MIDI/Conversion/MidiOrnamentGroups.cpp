#include "MIDI/Conversion/MidiOrnamentGroups.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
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
            CMidiNote* pTrillNote = nullptr;
            if (next != end) {
                pTrillNote = static_cast<CMidiNote*>(*next);
                pTrillNote->CopyFrom(*pNote);
                ++next;
            } else {
                pTrillNote = new CMidiNote(pMidi->NextObjectId(), *pNote);
                pTrillNote->SetInstrument(pNote->GetInstrument());
                m_generated.insert(end, pTrillNote);
            }
            pTrillNote->SetGeneratingGroup(this);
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

} // namespace bv
