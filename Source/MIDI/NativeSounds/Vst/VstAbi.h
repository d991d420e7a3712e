// The binary interface between the VST host and a version 2 instrument
// plug-in: only the records, opcodes and flags the host uses, laid out as
// plug-ins built for 64-bit systems expect them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bv::vst {

struct AEffect;

using HostCallback = std::intptr_t (*)(AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
                                       std::intptr_t nValue, void* pPtr, float fOpt);
using DispatcherProc = std::intptr_t (*)(AEffect* pEffect, std::int32_t nOpcode, std::int32_t nIndex,
                                         std::intptr_t nValue, void* pPtr, float fOpt);
using ProcessProc = void (*)(AEffect* pEffect, float** ppInputs, float** ppOutputs, std::int32_t nFrames);
using SetParameterProc = void (*)(AEffect* pEffect, std::int32_t nIndex, float fValue);
using GetParameterProc = float (*)(AEffect* pEffect, std::int32_t nIndex);
using ProcessDoubleProc = void (*)(AEffect* pEffect, double** ppInputs, double** ppOutputs,
                                   std::int32_t nFrames);
// The library's entry point ("VSTPluginMain", else "main").
using EntryPoint = AEffect* (*)(HostCallback callback);

// 'VstP'
inline constexpr std::int32_t kEffectMagic = 0x56737450;

struct AEffect
{
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t resvd1;
    std::intptr_t resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};
static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "effect record layout");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, numInputs) == 48, "effect record layout");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, processReplacing) == 120, "effect record layout");

inline constexpr std::int32_t effFlagsHasEditor = 1 << 0;
inline constexpr std::int32_t effFlagsCanReplacing = 1 << 4;
inline constexpr std::int32_t effFlagsIsSynth = 1 << 8;

// Requests of the host to the plug-in.
enum EffectOpcode : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effProcessEvents = 25,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effCanDo = 51,
};

// Requests of the plug-in to the host.
enum HostOpcode : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterGetTime = 7,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetInputSpeakerArrangement = 49,
};

inline constexpr std::int32_t kPlugCategSynth = 2;

// Buffer sizes of the texts a plug-in writes or reads.
inline constexpr std::size_t kParamNameBuffer = 112;
inline constexpr std::size_t kEffectNameBuffer = 40;
inline constexpr std::size_t kVendorStringMax = 64;
inline constexpr std::size_t kProductStringMax = 64;

struct VstEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    char data[16];
};

inline constexpr std::int32_t kVstMidiType = 1;
inline constexpr std::int32_t kVstMidiEventIsRealtime = 1;

struct VstMidiEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32, "midi event layout");

// A list of events; the record is allocated with room for numEvents pointers.
struct VstEvents
{
    std::int32_t numEvents;
    std::intptr_t reserved;
    VstEvent* events[2];
};
static_assert(sizeof(void*) != 8 || offsetof(VstEvents, events) == 16, "event list layout");

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88, "time info layout");

inline constexpr std::int32_t kVstTransportChanged = 1;

struct ERect
{
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

} // namespace bv::vst
