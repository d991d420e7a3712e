/*
 * Holds the one registered transcriber as a plain global pointer that is never deleted here;
 * setting hands back the previous one, so a caller can restore it later.
 */
#include "MIDI/MidiTranscriber.h"

namespace bv {

namespace miditranscriber {

IMidiTranscriber* g_pTranscriber = nullptr;

} // namespace miditranscriber

IMidiTranscriber* SetMidiTranscriber(IMidiTranscriber* pTranscriber)
{
    IMidiTranscriber* pOld = miditranscriber::g_pTranscriber;
    miditranscriber::g_pTranscriber = pTranscriber;
    return pOld;
}

IMidiTranscriber* GetMidiTranscriber()
{
    return miditranscriber::g_pTranscriber;
}

} // namespace bv
