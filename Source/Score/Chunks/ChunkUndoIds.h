// Undo group names and palette mode bits shared by several element kinds.
#pragma once

#include <cstdint>

namespace bv {

constexpr int kUndoDeleteNotehead = 44045;
constexpr int kUndoDeleteNote = 44048;
constexpr int kUndoInsertGlissando = 44079;

// Edit-mode bit of the palette: change the voice.
constexpr std::uint32_t kToolModeChangeVoice = 0x400;

} // namespace bv
