// Small helpers shared by the event classes.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

class CAtomOperation;
class CMidiInstrument;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrackEvent;
class EditTransaction;

// A resource text.
CString MidiLoadText(UINT nId);

// Performs the atom in the transaction; outside any group it opens one
// named "Change midi event" around it. Takes the atom in every case.
bool MidiPerform(EditTransaction* pTransaction, CAtomOperation* pAtom);

// status | channel | port << 24 of an instrument; a port outside 0-127
// contributes nothing, a channel outside 0-15 its low four bits.
DWORD MidiChannelStatusWord(int nStatus, const CMidiInstrument* pInstrument);

// The measure is linked to a score measure and its system to a score system.
bool MidiMeasureIsScoreLinked(const CMidiMeasure* pMeasure);

// The part's system that contains the absolute time (start <= time < end),
// or null.
CMidiSystem* MidiSystemContaining(const CMidiPart* pPart, int nTime);

// Clamp to 0-127 of a key plus the instrument's transposition.
int MidiTransposedKey(int nKey, const CMidiInstrument* pInstrument);

// The MIDI-side insertion of a new bare event: group "Insert midi event",
// repeat-last cleared, a new id, the insertion operation (or the direct
// insertion without undo), the end-of-track adjustment (unless bNoEndAdjust)
// and the new event found by id. The caller sets the values and ends the
// group with EndInsertion.
CMidiTrackEvent* BeginInsertion(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nStatus,
                                int nSubType, bool bClearRepeat = true, bool bAdjustEnd = true);
void EndInsertion(EditTransaction* pTransaction);

// The score side of a meta insertion: a meta element with the bytes at the
// score time of nTime, in its own "Insert midi event" group; answers its
// MIDI partner or null.
CMidiTrackEvent* InsertMetaChunkForScore(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                         int nMetaType, const std::vector<BYTE>& bytes);

} // namespace bv
