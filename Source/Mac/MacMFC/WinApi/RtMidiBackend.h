// The MIDI back end over the RtMidi library, on the platform's own MIDI API
// (ALSA sequencer on Linux). RtMidi errors become MidiBackendError.
#pragma once

#include "WinApi/MidiBackend.h"

namespace bv {

class RtMidiBackend : public MidiBackend
{
public:
    std::unique_ptr<MidiOutClient> CreateOutClient(const std::string& clientName) override;
    std::unique_ptr<MidiInClient> CreateInClient(const std::string& clientName,
                                                 unsigned queueLimit) override;
};

} // namespace bv
