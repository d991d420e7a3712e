// Palette tools and undo groups of the chord-stem edits, and the stem a
// voice slot is made to hold.
#pragma once

#include "Score/Chunks/ChunkUndoIds.h"
#include "Score/Chunks/StemChunk.h"

namespace bv {

constexpr int kUndoSplitVoices = 44099;

constexpr int kStemToolDurationFirst = 16400;
constexpr int kStemToolDurationLast = 16408;
constexpr int kStemToolCluster = 16409;
constexpr int kStemToolRightBeam = 16410;
constexpr int kStemToolMiddleBeam = 16411;
constexpr int kStemToolLeftBeam = 16412;
constexpr int kStemToolMultipleTie = 16415;
constexpr int kStemToolAcciaccatura = 16574;
constexpr int kStemToolAppoggiatura = 16575;
constexpr int kStemToolTwoNoteTremoloFirst = 16564;
constexpr int kStemToolTwoNoteTremoloLast = 16567;

// The stem in the slot (0-3) of the event: the stem there, else a new one of
// the kind (a rest in the slot is deleted first; a slot outside 0-3 takes
// the first free one). Null when the event refuses it.
CStemChunk* EnsureStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nSlot, int nKind);

} // namespace bv
