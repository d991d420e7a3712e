// The clipboard's hidden score as the private score of MIDI transcription.
#pragma once

namespace bv {

// Sets the transcription's scratch-score maker.
void RegisterTranscriptionScratchScore();

} // namespace bv
