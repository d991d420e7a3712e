#include "MIDI/MidiSeams.h"

#include <utility>

namespace bv {

namespace midiseams {

MidiPlayEngineFactory g_engineFactory = nullptr;
IMidiPortManager* g_pPortManager = nullptr;
IMidiMessageSink* g_pMessageSink = nullptr;
MidiConsoleNotifier::NotifyHook g_consoleHook = nullptr;
IScoreMidiSynchroniser* g_pSynchroniser = nullptr;
IMidiDrumTrackBuilder* g_pDrumBuilder = nullptr;

// Used while no port manager is registered.
class NeutralPortManager : public IMidiPortManager
{
public:
    int GetFirstPort() override { return 0; }
    bool IsPercussionChannel(int, int) override { return false; }
    bool AssignChannels(CMidi*) override { return true; }
    bool HasChannelEntry(CMidiInstrument*) override { return false; }
    void UpdateProgram(CMidiInstrument*, int) override {}
    void UpdatePan(CMidiInstrument*) override {}
    void UpdateVolume(CMidiInstrument*) override {}
    void UpdateTransposition(CMidiInstrument*, int) override {}
    bool ReadChannelEntry(CMidiInstrument*, int&, int&, int&, int&) override { return false; }
    bool IsVstDeviceOpen() override { return false; }
};

} // namespace midiseams

MidiPlayEngineFactory SetMidiPlayEngineFactory(MidiPlayEngineFactory factory)
{
    return std::exchange(midiseams::g_engineFactory, factory);
}

MidiPlayEngineFactory GetMidiPlayEngineFactory()
{
    return midiseams::g_engineFactory;
}

IMidiPortManager* SetMidiPortManager(IMidiPortManager* pManager)
{
    return std::exchange(midiseams::g_pPortManager, pManager);
}

IMidiPortManager* GetMidiPortManager()
{
    static midiseams::NeutralPortManager neutral;
    return midiseams::g_pPortManager ? midiseams::g_pPortManager : &neutral;
}

namespace midiseams {
MidiSequenceGoneHook g_sequenceGone = nullptr;
} // namespace midiseams

MidiSequenceGoneHook SetMidiSequenceGoneHook(MidiSequenceGoneHook hook)
{
    return std::exchange(midiseams::g_sequenceGone, hook);
}

void NotifyMidiSequenceGone(CMidi* pMidi)
{
    if (midiseams::g_sequenceGone)
        midiseams::g_sequenceGone(pMidi);
}

IMidiMessageSink* SetMidiMessageSink(IMidiMessageSink* pSink)
{
    return std::exchange(midiseams::g_pMessageSink, pSink);
}

IMidiMessageSink* GetMidiMessageSink()
{
    return midiseams::g_pMessageSink;
}

void MidiConsoleNotifier::Notify(IMidiDocument* pDoc, int nCode, LPARAM lData)
{
    if (midiseams::g_consoleHook)
        midiseams::g_consoleHook(pDoc, nCode, lData);
}

MidiConsoleNotifier::NotifyHook MidiConsoleNotifier::SetNotifyHook(NotifyHook hook)
{
    return std::exchange(midiseams::g_consoleHook, hook);
}

IScoreMidiSynchroniser* SetScoreMidiSynchroniser(IScoreMidiSynchroniser* pSync)
{
    return std::exchange(midiseams::g_pSynchroniser, pSync);
}

IScoreMidiSynchroniser* GetScoreMidiSynchroniser()
{
    return midiseams::g_pSynchroniser;
}

IMidiDrumTrackBuilder* SetMidiDrumTrackBuilder(IMidiDrumTrackBuilder* pBuilder)
{
    return std::exchange(midiseams::g_pDrumBuilder, pBuilder);
}

IMidiDrumTrackBuilder* GetMidiDrumTrackBuilder()
{
    return midiseams::g_pDrumBuilder;
}

} // namespace bv
