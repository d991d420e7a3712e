// The Standard MIDI File reader and writer as the score document reaches
// them, kept apart so that the document itself includes neither.
#pragma once

namespace bv {

// Registers the MIDI file reader and writer into the document's seams; the
// application and the file tools call it once at start-up.
void RegisterMidiFileServices();

} // namespace bv
