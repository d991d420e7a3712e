// The automatic drum track: its measures follow the score's drum-track style
// list.
#pragma once

#include "MIDI/MidiSeams.h"

namespace bv {

class CDrumTrackBuilder : public IMidiDrumTrackBuilder
{
public:
    // Refills the track's measures from the system's measure on; nothing
    // without a score list entry for the system.
    void Refresh(CMidiTrack* pTrack, CMidiSystem* pSystem, IMidiScore* pScore) override;
};

// Registers the builder with the MIDI model (once).
void RegisterDrumTrackBuilder();

} // namespace bv
