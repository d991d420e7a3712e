// MIDI into notation, for the callers below the conversion layer (MIDI
// views, the MIDI clipboard's callers, the end of a recording): the
// conversion registers the transcriber; without one nothing is transcribed.
#pragma once

#include <vector>

namespace bv {

class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class EditTransaction;

class IMidiTranscriber
{
public:
    virtual ~IMidiTranscriber() = default;
    // Inside the caller's open transaction (one undo step).
    virtual void TranscribeMeasures(const std::vector<CMidiMeasure*>& measures, EditTransaction* pTransaction) = 0;
    virtual void TranscribeTrack(CMidiTrack* pTrack, EditTransaction* pTransaction) = 0;
    virtual void TranscribePart(CMidiPart* pPart, EditTransaction* pTransaction) = 0;
    // The measures of every piece of the note's chain, sorted, no twice.
    virtual void CollectNoteChainMeasures(CMidiNote* pNote, std::vector<CMidiMeasure*>& measures) = 0;
};

// Answers the one it replaces; null removes it.
IMidiTranscriber* SetMidiTranscriber(IMidiTranscriber* pTranscriber);
IMidiTranscriber* GetMidiTranscriber();

} // namespace bv
