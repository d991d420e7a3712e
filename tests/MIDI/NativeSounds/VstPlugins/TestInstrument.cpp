// A small VST 2 instrument for the host tests: sine voices played by
// note-on and note-off, no inputs and two outputs, an editor rectangle the
// test chooses. Compile-time switches make the fixtures of the failure
// paths (entry point "main" only, none, a wrong magic, no or one output, a
// plug-in that can bypass itself). Everything it is asked is recorded in
// TestInstrumentState, which the tests read through the library.
#include "MIDI/NativeSounds/Vst/VstAbi.h"
#include "TestInstrumentState.h"

#include <cmath>
#include <cstring>
#include <mutex>

using namespace bv::vst;

#ifndef TEST_OUTPUTS
#define TEST_OUTPUTS 2
#endif

namespace {

TestInstrumentState g_state;
AEffect g_effect;
ERect g_rect;
HostCallback g_host = nullptr;

struct Voice
{
    int key = -1;
    double phase = 0.0;
    double step = 0.0;
    float amplitude = 0.0f;
};
Voice g_voices[16];

struct PendingEvent
{
    int offset;
    unsigned char status, data1, data2;
};
PendingEvent g_pending[1024];
int g_pendingCount = 0;

void Record(std::int32_t nOpcode, std::intptr_t nValue, float fOpt)
{
    if (g_state.callCount < kMaxRecordedCalls)
        g_state.calls[g_state.callCount++] = {nOpcode, nValue, fOpt};
}

void Apply(const PendingEvent& e)
{
    const int kind = e.status & 0xF0;
    if (kind == 0x90 && e.data2 > 0) {
        for (Voice& v : g_voices)
            if (v.key < 0) {
                v.key = e.data1;
                v.phase = 0.0;
                v.step = 2.0 * M_PI * 440.0 * std::pow(2.0, (e.data1 - 69) / 12.0) / 44100.0;
                v.amplitude = 0.5f * float(e.data2) / 127.0f;
                return;
            }
    } else if (kind == 0x80 || kind == 0x90) {
        for (Voice& v : g_voices)
            if (v.key == e.data1)
                v.key = -1;
    }
}

// Requests come from the GUI thread (editor) and the render thread.
std::recursive_mutex g_dispatchLock;

std::intptr_t Dispatcher(AEffect*, std::int32_t nOpcode, std::int32_t nIndex, std::intptr_t nValue, void* pPtr,
                         float fOpt)
{
    std::lock_guard<std::recursive_mutex> lock(g_dispatchLock);
    Record(nOpcode, nValue, fOpt);
    switch (nOpcode) {
    case effGetParamName:
        std::strcpy(static_cast<char*>(pPtr), nIndex == 3 ? "ByPass" : nIndex == 4 ? "Gain" : "Tone");
        return 0;
    case effEditGetRect:
        g_rect = {g_state.editorTop, g_state.editorLeft, g_state.editorBottom, g_state.editorRight};
        *static_cast<ERect**>(pPtr) = &g_rect;
        return 1;
    case effEditOpen:
        ++g_state.editorOpens;
        g_state.editorWindow = pPtr;
        return 1;
    case effEditClose:
        ++g_state.editorCloses;
        return 0;
    case effEditIdle:
        ++g_state.editorIdles;
        return 0;
    case effProcessEvents: {
        auto* pEvents = static_cast<VstEvents*>(pPtr);
        for (int i = 0; i < pEvents->numEvents; ++i) {
            auto* e = reinterpret_cast<VstMidiEvent*>(pEvents->events[i]);
            if (g_state.eventCount < kMaxRecordedEvents)
                g_state.deltaFrames[g_state.eventCount++] = e->deltaFrames;
            if (g_pendingCount < 1024)
                g_pending[g_pendingCount++] = {e->deltaFrames, static_cast<unsigned char>(e->midiData[0]),
                                               static_cast<unsigned char>(e->midiData[1]),
                                               static_cast<unsigned char>(e->midiData[2])};
        }
        return 1;
    }
    case effGetPlugCategory:
        return kPlugCategSynth;
    case effSetBypass:
        g_state.bypassRequests[g_state.bypassCount++ % 8] = int(nValue);
        return 1;
    case effGetEffectName:
        std::strcpy(static_cast<char*>(pPtr), TEST_NAME);
        return 1;
    case effCanDo: {
        const char* what = static_cast<const char*>(pPtr);
        if (std::strcmp(what, "bypass") == 0)
            return TEST_CAN_BYPASS ? 1 : -1;
        if (std::strcmp(what, "receiveVstMidiEvent") == 0 || std::strcmp(what, "receiveVstEvents") == 0)
            return 1;
        return 0;
    }
    default:
        return 0;
    }
}

void Render(float** ppOutputs, std::int32_t nFrames, bool bAdd)
{
    ++g_state.processCalls;
    int nNext = 0;
    for (std::int32_t k = 0; k < nFrames; ++k) {
        while (nNext < g_pendingCount && g_pending[nNext].offset <= k)
            Apply(g_pending[nNext++]);
        float s = 0.0f;
        for (Voice& v : g_voices)
            if (v.key >= 0) {
                s += v.amplitude * float(std::sin(v.phase));
                v.phase = std::fmod(v.phase + v.step, 2.0 * M_PI);
            }
        for (int c = 0; c < TEST_OUTPUTS; ++c)
            ppOutputs[c][k] = bAdd ? ppOutputs[c][k] + s : s;
    }
    while (nNext < g_pendingCount)
        Apply(g_pending[nNext++]);
    g_pendingCount = 0;
}

void ProcessReplacing(AEffect*, float**, float** ppOutputs, std::int32_t nFrames)
{
    Render(ppOutputs, nFrames, false);
}

void ProcessAccumulating(AEffect*, float**, float** ppOutputs, std::int32_t nFrames)
{
    Render(ppOutputs, nFrames, true);
}

void SetParameter(AEffect*, std::int32_t, float) {}

float GetParameter(AEffect*, std::int32_t)
{
    return 0.0f;
}

AEffect* Create(HostCallback host)
{
    g_host = host;
    g_state.versionInEntry = host ? std::int32_t(host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) : -1;
    std::memset(&g_effect, 0, sizeof g_effect);
    g_effect.magic = TEST_MAGIC;
    g_effect.dispatcher = &Dispatcher;
    g_effect.process = &ProcessAccumulating;
    g_effect.processReplacing = &ProcessReplacing;
    g_effect.setParameter = &SetParameter;
    g_effect.getParameter = &GetParameter;
    g_effect.numParams = 5;
    g_effect.numInputs = 0;
    g_effect.numOutputs = TEST_OUTPUTS;
    g_effect.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsHasEditor;
    g_effect.uniqueID = 0x42764953;
    g_effect.version = 1;
    for (Voice& v : g_voices)
        v.key = -1;
    g_pendingCount = 0;
    return &g_effect;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) TestInstrumentState* TestInstrumentStateOf()
{
    return &g_state;
}

__attribute__((visibility("default"))) HostCallback TestInstrumentHost()
{
    return g_host;
}

#if TEST_ENTRY == 1
__attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host)
{
    return Create(host);
}
#elif TEST_ENTRY == 2
// Only the old entry name, which C++ cannot declare directly.
__attribute__((visibility("default"))) AEffect* OldEntry(HostCallback host) __asm__("main");
AEffect* OldEntry(HostCallback host)
{
    return Create(host);
}
#endif
}
