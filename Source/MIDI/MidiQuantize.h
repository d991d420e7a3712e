// Snapping MIDI events to a grid in ticks: every event's start moves to the
// nearest grid line and every note's length is rounded to a multiple of the
// grid; a note whose rounded length is 0 is removed. Transcription into
// notation is the callers' next step.
#pragma once

#include "AfxTypes.h"

namespace bv {

class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class EditTransaction;

// Rounding modes of lengths.
enum MidiQuantizeMode : int {
    MIDIQUANTIZE_DOWN = 0,
    MIDIQUANTIZE_UP = 1,
    MIDIQUANTIZE_NEAREST = 2,
};

struct MidiQuantizeOptions
{
    MidiQuantizeOptions() = default;

    int nMode = MIDIQUANTIZE_NEAREST;
    // Only events inside the range selection move.
    BYTE bInRangeOnly = 0;
    // With one every change is undoable in it; without, the model changes
    // directly.
    EditTransaction* pTransaction = nullptr;
};

// The value rounded to a multiple of the grid under the mode: nearest (a
// remainder above half the grid rounds up), up or down. A grid of 0 or less
// leaves the value.
int RoundToGrid(int nMode, int nValue, int nGrid);
int RoundToGrid(const MidiQuantizeOptions& options, int nValue, int nGrid);

void QuantizeMeasure(const MidiQuantizeOptions& options, CMidiMeasure& measure, int nStartGrid, int nLengthGrid);
void QuantizeTrack(const MidiQuantizeOptions& options, CMidiTrack& track, int nStartGrid, int nLengthGrid);
void QuantizePart(const MidiQuantizeOptions& options, CMidiPart& part, int nStartGrid, int nLengthGrid);

// "Snap notes" of the MIDI views: the notes of the range selection move to
// the view's snap grid and their lengths round up to it, undoably in the
// transaction.
MidiQuantizeOptions SnapNotesOptions(EditTransaction* pTransaction);

} // namespace bv
