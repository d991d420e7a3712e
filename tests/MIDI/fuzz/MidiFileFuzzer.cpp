// libFuzzer entry: any bytes through the Standard MIDI File reader; what
// reads is written back in both modes and read again.
#include "MIDI/Midi.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiTrackEvent.h"
#include "support/FuzzInitialize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bv;
    if (size > (1u << 20))
        return 0;
    MidiInstrumentList instruments(nullptr);
    {
        CMidi midi;
        midi.SetOwnInstrumentList(&instruments);
        instruments.SetMidi(&midi);
        MidiFileReader reader(MidiByteVector(data, data + size));
        if (reader.Read(midi)) {
            for (int nMode : {MIDI_MODE_PLAYED, MIDI_MODE_NOTATED}) {
                MidiFileWriter writer(midi);
                if (writer.Build(nMode)) {
                    CMidi again;
                    MidiFileReader second(writer.GetBytes());
                    second.Read(again);
                }
            }
        }
        midi.RemoveAllParts();
        instruments.SetMidi(nullptr);
    }
    return 0;
}
