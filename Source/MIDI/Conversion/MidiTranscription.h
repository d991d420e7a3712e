// MIDI into notation: the linked score measures are rewritten from their
// MIDI measures voice by voice (note values by binary subdivision, dots,
// ties across beats and barlines, tuplets, rests, pitches spelled by the
// key), then the MIDI measures are rebuilt from the new notation. The notation
// is written into a private copy of the staff when the document layer gives
// one (TranscriptionScratch.h) and copied back. Everything the real score
// sees runs inside the caller's open transaction: one undo step.
#pragma once

#include <vector>

namespace bv {

class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class EditTransaction;

// Duration codes: a whole note is 512; a value is simple when its set bits
// run unbroken from the highest downward (plain or dotted).
bool IsSimpleNoteValue(int nValue);
// The position rounded up to the next multiple of the cell.
int RoundUpToCell(int nPosition, int nCell);

struct TupletFit
{
    int normal = 0;
    int actual = 0;
    int written = 0; // note-value units of one tuplet note
};
// The first ratio (2:3, 3:4, 4:5, 4:6, 4:7) under which a notated length in
// ticks becomes a plain (else a simple) note value; false when the length
// is a plain value itself or nothing fits.
bool FindTupletRatio(int nDivision, int nTicks, TupletFit& fit);

// Adds the measure of every piece of the note's chain, sorted, no twice.
void CollectNoteChainMeasures(CMidiNote* pNote, std::vector<CMidiMeasure*>& measures);

void TranscribeMeasures(const std::vector<CMidiMeasure*>& measures, EditTransaction* pTransaction);
// Nothing unless the track is linked to a staff.
void TranscribeTrack(CMidiTrack* pTrack, EditTransaction* pTransaction);
// Nothing unless the part is linked to a score part.
void TranscribePart(CMidiPart* pPart, EditTransaction* pTransaction);

// Installs the transcription behind the MIDI model's transcriber seam.
void RegisterMidiTranscription();

} // namespace bv
