/*
 * Holds one process-wide maker pointer, null until set; the setter hands back the one it replaces,
 * so a caller can restore it afterwards.
 */
#include "MIDI/Conversion/TranscriptionScratch.h"

namespace bv {

namespace transcriptionscratch {

TranscriptionScratchMaker g_maker = nullptr;

} // namespace transcriptionscratch

TranscriptionScratchMaker SetTranscriptionScratchMaker(TranscriptionScratchMaker maker)
{
    const TranscriptionScratchMaker old = transcriptionscratch::g_maker;
    transcriptionscratch::g_maker = maker;
    return old;
}

TranscriptionScratchMaker GetTranscriptionScratchMaker()
{
    return transcriptionscratch::g_maker;
}

} // namespace bv
