#include "MIDI/MidiQuantize.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <vector>

namespace bv {

int RoundToGrid(int nMode, int nValue, int nGrid)
{
    if (nGrid <= 0)
        return nValue;
    int nRemainder = nValue % nGrid;
    if (nRemainder < 0)
        nRemainder += nGrid;
    const int nDown = nValue - nRemainder;
    if (nRemainder == 0)
        return nValue;
    switch (nMode) {
    case MIDIQUANTIZE_DOWN: return nDown;
    case MIDIQUANTIZE_UP: return nDown + nGrid;
    default: return nRemainder > nGrid / 2 ? nDown + nGrid : nDown;
    }
}

int RoundToGrid(const MidiQuantizeOptions& options, int nValue, int nGrid)
{
    return RoundToGrid(options.nMode, nValue, nGrid);
}

void QuantizeMeasure(const MidiQuantizeOptions& options, CMidiMeasure& measure, int nStartGrid, int nLengthGrid)
{
    // Each note is handled once, through its first piece.
    std::vector<CMidiTrackEvent*> events;
    for (CMidiTrackEvent* pEvent : measure.GetEvents()) {
        if (dynamic_cast<CMidiDurationEndEvent*>(pEvent))
            continue;
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetPreviousPiece())
            continue;
        events.push_back(pEvent);
    }
    const int nSystemStart = measure.GetStartTime();
    CMidiTrack* pTrack = measure.GetTrack();
    for (CMidiTrackEvent* pEvent : events) {
        if (options.bInRangeOnly && !pEvent->IsInRange())
            continue;
        const int nOffset = pEvent->GetPlayedOffset();
        const int nSnapped = RoundToGrid(MIDIQUANTIZE_NEAREST, nOffset, nStartGrid);
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote) {
            if (nSnapped == nOffset)
                continue;
            if (options.pTransaction)
                pEvent->MoveToTime(options.pTransaction, nSystemStart + nSnapped);
            else
                pEvent->SetTimes(nSnapped, nSnapped);
            continue;
        }
        const int nLength = RoundToGrid(options, pNote->GetTotalDuration(MIDI_MODE_PLAYED), nLengthGrid);
        if (nLength <= 0) {
            if (options.pTransaction) {
                pNote->Delete(options.pTransaction);
            } else if (CMidiMeasure* pMeasure = pNote->GetMeasure()) {
                // The chain folds into this piece before it goes.
                if (pTrack)
                    pTrack->SetNoteDuration(pNote, 0);
                pMeasure->RemoveEvent(pNote, true);
            }
            continue;
        }
        const int nStart = nSystemStart + nSnapped;
        if (options.pTransaction)
            pNote->ChangeTimeAndDuration(options.pTransaction, nStart, nLength);
        else if (pTrack)
            pTrack->MoveNote(pNote, nStart, nLength);
    }
    measure.SortEvents();
}

void QuantizeTrack(const MidiQuantizeOptions& options, CMidiTrack& track, int nStartGrid, int nLengthGrid)
{
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        QuantizeMeasure(options, *pMeasure, nStartGrid, nLengthGrid);
}

void QuantizePart(const MidiQuantizeOptions& options, CMidiPart& part, int nStartGrid, int nLengthGrid)
{
    for (int i = 0; i < part.GetTrackCount(); ++i)
        QuantizeTrack(options, *part.GetTrack(i), nStartGrid, nLengthGrid);
}

MidiQuantizeOptions SnapNotesOptions(EditTransaction* pTransaction)
{
    MidiQuantizeOptions options;
    options.nMode = MIDIQUANTIZE_UP;
    options.bInRangeOnly = 1;
    options.pTransaction = pTransaction;
    return options;
}

} // namespace bv
