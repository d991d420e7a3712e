// The score's MIDI mirror: every score part, bar, staff, measure and
// sounding element has its MIDI counterpart, updated in place and created
// (next document id) only when missing, linked both ways and never recorded
// for undo. The score's own undoable operations call these builders, so
// undoing a score edit brings the MIDI side back as well.
#pragma once

#include <cstdint>

namespace bv {

class CChunk;
class CMeasure;
class CMeasureChunk;
class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class CNoteBaseChunk;
class CPart;
class CScore;
class CStaff;
class CVerticalEventChunk;
class CMidiSystem;
class CDurationChunk;

// The process-wide switch: off at start, on from the first score attach;
// off only while MIDI is transcribed into notation.
bool ScoreMidiSyncEnabled();
void EnableScoreSync();
void SetScoreMidiSyncEnabled(bool bEnabled);

// Whole-model builders (false when a part, track or measure cannot be built).
bool BuildMidiFromScore(CScore* pScore, CMidi* pMidi);
bool SyncMidiPart(CPart* pPart, CMidiPart* pMidiPart);
bool SyncMidiTrack(CStaff* pStaff, CMidiTrack* pTrack);
bool SyncMidiMeasure(CMeasure* pMeasure, CMidiMeasure* pMidiMeasure);

// The element builder chosen by the chunk's tag; answers the event (null
// for tags that make none).
CMidiTrackEvent* SyncMidiEvent(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent);
// Null when the measure or the chunk is missing; the given note unchanged
// while the switch is off.
CMidiNote* SyncMidiNoteFromChunk(CNoteBaseChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiNote* pNote);
CMidiTrackEvent* SyncMidiLyric(CVerticalEventChunk* pEvent, int nLine, CMidiMeasure* pMidiMeasure,
                               CMidiTrackEvent* pLyric);
// Refreshes an event from its linked element; null while the switch is off
// or when a lyric was deleted.
CMidiTrackEvent* UpdateFromScore(CMidiTrackEvent* pEvent);
// Whether B continues A (same measure and B starts where A ends, or B
// opens the next measure of the track and A reaches its measure's end).
bool AreNotesAdjacent(const CMidiNote* pA, const CMidiNote* pB);
// Ties: the second head's MIDI note continues the first's.
void LinkTiedMidiNotes(CNoteBaseChunk* pFirst, CNoteBaseChunk* pSecond);
void UnlinkTiedMidiNote(CNoteBaseChunk* pNote);
// The played start (written to nStart) and length of a duration element,
// clipped to the MIDI measure.
int GetMidiTimes(const CDurationChunk* pChunk, const CMidiMeasure* pMidiMeasure, int& nStart);
// Removes the controller events of an element from their measures.
void DetachControlEvents(CMeasureChunk* pChunk, bool bDelete);

// Installs the synchroniser behind the MIDI model's and the notation
// elements' seams (and the score-side MIDI insertions).
void RegisterScoreMidiConversion();

} // namespace bv
