// What the test instrument records of the host's requests.
#pragma once

#include <cstdint>

// Holds fixed arrays with separate counts of the entries in use, beside plain counters and the
// editor's fields, so a reader stops at the count and not at the array's end. Every member of the
// state has a default, so assigning a fresh value resets it whole.
inline constexpr int kMaxRecordedCalls = 256;
inline constexpr int kMaxRecordedEvents = 4096;

struct TestInstrumentCall
{
    std::int32_t opcode;
    std::intptr_t value;
    float option;
};

struct TestInstrumentState
{
    std::int32_t versionInEntry = 0;
    TestInstrumentCall calls[kMaxRecordedCalls] = {};
    int callCount = 0;
    std::int32_t deltaFrames[kMaxRecordedEvents] = {};
    int eventCount = 0;
    int bypassRequests[8] = {};
    int bypassCount = 0;
    int processCalls = 0;
    // The editor rectangle the plug-in answers.
    std::int16_t editorTop = 0, editorLeft = 0, editorBottom = 0, editorRight = 0;
    int editorOpens = 0;
    int editorCloses = 0;
    int editorIdles = 0;
    void* editorWindow = nullptr;
};

using TestInstrumentStateFn = TestInstrumentState* (*)();
