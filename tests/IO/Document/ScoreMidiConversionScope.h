// The program's score-to-MIDI conversion registered for one test, and the
// seams it fills put back afterwards.
#pragma once

#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTranscriber.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Model/ModelServices.h"

namespace scoredoctest {

class ScoreMidiConversionScope
{
public:
    ScoreMidiConversionScope()
        : m_pOldSync(bv::GetScoreMidiSynchroniser()), m_pOldTranscriber(bv::GetMidiTranscriber()),
          m_pOldService(bv::GetMidiScoreEventService()), m_pOldConversion(bv::SetScoreToMidiConversion(nullptr)),
          m_pOldTied(bv::SetTiedMidiNotes(nullptr))
    {
        bv::RegisterScoreMidiConversion();
    }
    ~ScoreMidiConversionScope()
    {
        bv::SetScoreMidiSynchroniser(m_pOldSync);
        bv::SetMidiTranscriber(m_pOldTranscriber);
        bv::SetMidiScoreEventService(m_pOldService);
        bv::SetScoreToMidiConversion(m_pOldConversion);
        bv::SetTiedMidiNotes(m_pOldTied);
    }
    ScoreMidiConversionScope(const ScoreMidiConversionScope&) = delete;
    ScoreMidiConversionScope& operator=(const ScoreMidiConversionScope&) = delete;

private:
    bv::IScoreMidiSynchroniser* m_pOldSync;
    bv::IMidiTranscriber* m_pOldTranscriber;
    bv::IMidiScoreEventService* m_pOldService;
    bv::IScoreToMidiConversion* m_pOldConversion;
    bv::ITiedMidiNotes* m_pOldTied;
};

} // namespace scoredoctest
