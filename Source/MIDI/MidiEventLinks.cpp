/*
 * Holds two program-wide hooks, the score event service and the program-name function. Each setter
 * returns the previous value, so a caller can put it back later. Both start as null, and
 * GetMidiProgramName then answers an empty text.
 */
#include "MIDI/MidiEventLinks.h"

namespace bv {

namespace {
IMidiScoreEventService* g_pScoreEventService = nullptr;
MidiProgramNameFunction g_programNameFunction = nullptr;
} // namespace

IMidiScoreEventService* SetMidiScoreEventService(IMidiScoreEventService* pService)
{
    IMidiScoreEventService* pOld = g_pScoreEventService;
    g_pScoreEventService = pService;
    return pOld;
}

IMidiScoreEventService* GetMidiScoreEventService()
{
    return g_pScoreEventService;
}

MidiProgramNameFunction SetMidiProgramNameFunction(MidiProgramNameFunction fn)
{
    MidiProgramNameFunction old = g_programNameFunction;
    g_programNameFunction = fn;
    return old;
}

CString GetMidiProgramName(int nKind, int nProgram)
{
    return g_programNameFunction ? g_programNameFunction(nKind, nProgram) : CString();
}

} // namespace bv
