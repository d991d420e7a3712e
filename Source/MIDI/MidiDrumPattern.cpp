// The automatic drum track's measures: filled from drum-pattern styles.
#include "MIDI/DrumData.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>

namespace bv {

namespace drumfill {

constexpr int kStatusControl = 0xB0;
constexpr int kControllerPan = 10;
constexpr int kControllerVolume = 7;

// The measure's controller event of that number, detached but kept; a new
// one with the instrument's value when there is none.
CMidiTrackEvent* TakeController(CMidiMeasure& measure, CMidi* pMidi, CMidiInstrument* pInstrument, int nController,
                                int nValue)
{
    for (CMidiTrackEvent* pEvent : measure.GetEvents()) {
        auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
        if (pControl && pEvent->GetStatus() == kStatusControl && pControl->GetController() == nController) {
            // The walk ends here, so removing from the list is safe.
            measure.RemoveEvent(pEvent, false);
            return pEvent;
        }
    }
    // Without a sequence there is no id source, so the event gets the id -1. Like an event taken
    // from the measure, it is in no list yet, and the caller must add it.
    auto* pControl = new CMidiControlEvent(pMidi ? pMidi->NextObjectId() : -1);
    pControl->SetController(nController);
    pControl->SetControlValue(nValue);
    pControl->SetInstrument(pInstrument);
    return pControl;
}

} // namespace drumfill

// Rebuilds the measure's content in a fixed order: rescue the controllers, delete all events, put
// the controllers back, then write the notes of each pattern measure the system covers. Without a
// system the notes are skipped, but the deletion has already happened.
void CMidiMeasure::FillFromDrumPattern(CDrumData& style)
{
    CMidi* pMidi = GetMidi();
    MidiInstrumentList* pInstruments = pMidi ? pMidi->GetInstrumentList() : nullptr;
    CMidiInstrument* pPercussion = pInstruments ? pInstruments->GetPercussionInstrument() : nullptr;
    const bool bFirst = m_pTrack && m_pTrack->GetMeasure(0) == this;

    CMidiTrackEvent* pPan = nullptr;
    CMidiTrackEvent* pVolume = nullptr;
    // The track's first measure holds the pan and volume events. They are taken out before
    // DeleteAllEvents, which would otherwise remove them with the rest. The fallbacks 64 and 100
    // apply when there is no percussion instrument.
    if (bFirst) {
        pPan = drumfill::TakeController(*this, pMidi, pPercussion, drumfill::kControllerPan,
                                        pPercussion ? pPercussion->GetPan() : 64);
        pVolume = drumfill::TakeController(*this, pMidi, pPercussion, drumfill::kControllerVolume,
                                           pPercussion ? pPercussion->GetVolume() : 100);
    }
    DeleteAllEvents(true);
    if (bFirst) {
        AddEvent(pPan);
        AddEvent(pVolume);
    }

    CMidiSystem* pSystem = GetSystem();
    if (!pSystem)
        return;
    const int nLength = pSystem->GetMeasureLength();
    const int nBeats = std::max(1, pSystem->GetNumerator());
    CMidiPart* pPart = GetPart();
    // The pattern position counts measures, not systems, because one system can stand for several.
    // nStart is the matching tick offset: with a length of 1920, the third pass writes from tick
    // 3840.
    int nMeasure = pPart ? pPart->GetMeasuresBefore(pSystem) : 0;
    int nStart = 0;
    for (int i = 0; i < std::max(1, pSystem->GetMeasureCount()); ++i, ++nMeasure, nStart += nLength) {
        style.SelectPatternMeasure(nMeasure);
        while (const DrumPatternEvent* pEvent = style.NextPatternEvent()) {
            const int nOffset = pEvent->GetStartTicks(nLength, nBeats);
            // Beats the measure does not have end this pattern measure.
            if (nOffset >= nLength)
                break;
            // A note is cut at the end of its pattern measure: at offset 1800 of 1920, a duration
            // of 240 becomes 120. The break above leaves at least one tick of room, so only an
            // event whose own duration is below 1 is skipped.
            const int nDuration = std::min(pEvent->GetDurationTicks(nLength, nBeats), nLength - nOffset);
            if (nDuration < 1)
                continue;
            auto* pNote = new CMidiNote(pMidi ? pMidi->NextObjectId() : -1, pEvent->key, pEvent->velocity,
                                        nStart + nOffset, nDuration);
            pNote->SetInstrument(pPercussion);
            pNote->SetVoice(-1);
            AddEvent(pNote);
        }
    }
}

// Fills from the measure in pSystem onward until the track's measures or the list's entries run
// out. A track that is not a drum track is left untouched.
void FillDrumTrackFromList(CMidiTrack* pTrack, CMidiSystem* pSystem, DrumTrackStyleList& list)
{
    if (!pTrack || !pSystem || !pTrack->IsDrumTrack())
        return;
    CMidiMeasure* pMeasure = pSystem->GetMeasureForTrack(pTrack);
    if (!pMeasure)
        return;
    int nIndex = pSystem->GetIndex();
    // Sets the list's position for the starting measure, so it must come before the first
    // NextEntry.
    list.FindEntryForMeasure(nIndex);
    CDrumData* pStyle = list.NextEntry();
    while (pMeasure && pStyle) {
        pMeasure->FillFromDrumPattern(*pStyle);
        pMeasure = pMeasure->GetNext();
        ++nIndex;
        // nIndex already names the following measure here. An entry whose lastMeasure is 3 still
        // fills index 3 and is replaced once nIndex reaches 4.
        if (pStyle->lastMeasure < nIndex)
            pStyle = list.NextEntry();
    }
}

} // namespace bv
