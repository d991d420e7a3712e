// Undoing RegisterPlayback in tests that play through the real playback
// object and sequencer.
#pragma once

#include "MIDI/MidiSeams.h"
#include "MIDI/Timer/Timer16.h"
#include "WinApi/SequencerServices.h"

namespace miditest {

// Removes what RegisterPlayback installed.
inline void UnregisterPlayback()
{
    bv::SetSequencerNoticePoster(nullptr);
    bv::SetMidiPlayEngineFactory(nullptr);
    bv::SetMidiMessageSink(nullptr);
    bv::SetInitializeSequencerHook(nullptr);
    bv::SetMidiSequenceGoneHook(nullptr);
}

} // namespace miditest
