// Small helpers shared by the event classes.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <functional>
#include <vector>

namespace bv {

class CAtomOperation;
class CMidiInstrument;
class CMidiMeasure;
class CMidiParam;
class CMidiPart;
class CMidiSystem;
class CMidiTrackEvent;
class EditTransaction;
class IMidiScoreEventService;
class MidiByteBuffer;

// A resource text.
CString MidiLoadText(UINT nId);

// The value as a decimal text.
CString MidiDecimal(int nValue);

// Runs the change in its own undo group named nUndoName; false (nothing
// run) without a transaction.
bool MidiChangeInGroup(EditTransaction* pTransaction, int nUndoName, const std::function<void()>& change);

// The event's data bytes as its value parameter P1, and that parameter's
// text (empty for no bytes).
CMidiParam* MidiNewDataParam(const std::vector<BYTE>& bytes, CMidiTrackEvent* pEvent);
CString MidiDataText(const std::vector<BYTE>& bytes, const CMidiTrackEvent* pEvent);

// Reads nLength data bytes; the data is replaced only when all are read.
// The length is checked against what remains before anything is allocated.
bool MidiReadData(int nLength, MidiByteBuffer& reader, std::vector<BYTE>& data);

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

// The score side of an insertion, in its own "Insert midi event" group:
// insert asks the score's event service (when there is one) and answers the
// new element's MIDI partner, or null.
CMidiTrackEvent* MidiInsertForScore(EditTransaction* pTransaction,
                                    const std::function<CMidiTrackEvent*(IMidiScoreEventService&)>& insert);
// The score time of nTime ticks into the measure's system; 0 without system.
int MidiScoreTimeIn(const CMidiMeasure* pMeasure, int nTime);

// The score side of a meta insertion: a meta element with the bytes at the
// score time of nTime, in its own "Insert midi event" group; answers its
// MIDI partner or null.
CMidiTrackEvent* InsertMetaChunkForScore(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                         int nMetaType, const std::vector<BYTE>& bytes);

} // namespace bv
