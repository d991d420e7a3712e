// Note-head edits: palette tools and undo groups, the preview player the
// playback layer installs.
#pragma once

#include "Score/Chunks/ChunkUndoIds.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TieChunk.h"

#include <cstdint>
#include <functional>

namespace bv {

class CMidiInstrument;

constexpr int kUndoInsertAccidental = 44046;
constexpr int kUndoInsertMultipleTie = 44051;
constexpr int kUndoDeleteMultipleTie = 44053;

constexpr int kNoteToolTie = 16414;
constexpr int kNoteToolSharp = 16416;
constexpr int kNoteToolDoubleSharp = 16417;
constexpr int kNoteToolFlat = 16418;
constexpr int kNoteToolDoubleFlat = 16419;
constexpr int kNoteToolNatural = 16420;
constexpr int kNoteToolParenthesis = 16421;
constexpr int kNoteToolGlissando = 16557;
constexpr int kNoteToolHeadShapeFirst = 16568;
constexpr int kNoteDragMode = 6;

// Plays one preview note: key, duration (ticks), instrument, force. The
// playback layer installs it; without it nothing sounds.
using PreviewNotePlayer = std::function<void(int nKey, int nDuration, CMidiInstrument* pInstrument, bool bForce)>;
// Answers the player it replaces; an empty player removes it.
PreviewNotePlayer SetPreviewNotePlayer(PreviewNotePlayer player);

} // namespace bv
