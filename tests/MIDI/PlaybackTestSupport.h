// Undoing RegisterPlayback in tests that play through the real playback
// object and sequencer, and a port output that records what is sent.
#pragma once

#include "MIDI/MidiSeams.h"
#include "MIDI/Timer/Timer16.h"
#include "WinApi/MidiPorts.h"
#include "WinApi/SequencerServices.h"

#include <algorithm>
#include <vector>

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

// Every port opens; what is sent is kept (status and data bytes).
class RecordingPorts : public bv::ISequencerPortOutput
{
public:
    bool IsPortOpen(int nPort) override { return (m_open >> nPort) & 1u; }
    bool Open(int nPort) override
    {
        m_open |= 1u << nPort;
        return true;
    }
    void Close(int nPort) override { m_open &= ~(1u << nPort); }
    bv::MMRESULT Send(int, bv::DWORD message) override
    {
        sent.push_back(message & 0xFFFFFF);
        return 0;
    }
    bv::MMRESULT GetVolume(int, bv::DWORD*) override { return bv::MMSYSERR_NOTSUPPORTED; }
    bv::MMRESULT SetVolume(int, bv::DWORD) override { return bv::MMSYSERR_NOTSUPPORTED; }

    // Messages of the status (note-ons with a velocity) for the key.
    int Count(int status, int key) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](bv::DWORD w) {
            return int(w & 0xF0) == status && int((w >> 8) & 0x7F) == key && (status != 0x90 || (w >> 16) != 0);
        }));
    }

    std::vector<bv::DWORD> sent;

private:
    bv::DWORD m_open = 0;
};

} // namespace miditest
