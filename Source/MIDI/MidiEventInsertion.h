// Undoable insertion of new events into a measure (undo group "Insert midi
// event"). Each takes the transaction, the measure and the time as an
// offset in ticks from the start of the measure's system, and answers the
// new event, or null. Into a measure linked to the score the element is
// made on the score side and its MIDI partner is answered.
#pragma once

#include "AfxString.h"
#include "MIDI/MidiByteBuffer.h"

namespace bv {

class CMidiControlEvent;
class CMidiChannelPressure;
class CMidiInstrument;
class CMidiInstrumentNameText;
class CMidiKeyPressure;
class CMidiLyricText;
class CMidiMeasure;
class CMidiMetaData;
class CMidiMetaEOT;
class CMidiMetaKeySignature;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaText;
class CMidiNote;
class CMidiPitchBend;
class CMidiProgramChange;
class CMidiSysExEvent;
class CMidiTempo;
class CMidiTimeSignature;
class CMidiTrackEvent;
class EditTransaction;

CMidiNote* MidiInsertNote(EditTransaction* pTransaction, CMidiMeasure* pMeasure, CMidiInstrument* pInstrument,
                          int nTime, int nDuration, int nKey, int nVelocity);
CMidiControlEvent* MidiInsertControlEvent(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                          CMidiInstrument* pInstrument, int nTime, int nController, int nValue);
CMidiChannelPressure* MidiInsertChannelPressure(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                                CMidiInstrument* pInstrument, int nTime, int nPressure);
CMidiKeyPressure* MidiInsertKeyPressure(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                        CMidiInstrument* pInstrument, int nTime, int nKey, int nPressure);
CMidiPitchBend* MidiInsertPitchBend(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                    CMidiInstrument* pInstrument, int nTime, int nBend);
// With bForce the event follows its instrument (its program).
CMidiProgramChange* MidiInsertProgramChange(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                            CMidiInstrument* pInstrument, int nTime, bool bForce, int nProgram);
// nStatus 0xF0, or the message type of a system-common message.
CMidiSysExEvent* MidiInsertSysEx(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nStatus,
                                 const MidiByteVector& data);

CMidiMetaData* MidiInsertMetaData(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nMetaType,
                                  const MidiByteVector& data);
CMidiMetaNumber* MidiInsertMetaNumber(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                      int nMetaType, DWORD nValue);
CMidiMetaSMPTE* MidiInsertSmpteOffset(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nHours,
                                      int nMinutes, int nSeconds, int nFrames, int nFractionalFrames);
// No score side, no repeat-last change, no end-of-track adjustment.
CMidiMetaEOT* MidiInsertEndOfTrack(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime);
CMidiMetaText* MidiInsertMetaText(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nMetaType,
                                  const CString& strText);
CMidiInstrumentNameText* MidiInsertInstrumentName(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                                  CMidiInstrument* pInstrument);
CMidiLyricText* MidiInsertLyric(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                const CString& strText);
CMidiLyricText* MidiInsertScoreLyric(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                     const CString& strText);
CMidiTempo* MidiInsertTempo(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                            int nMicrosecondsPerQuarter);
CMidiTimeSignature* MidiInsertTimeSignature(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                            int nNumerator, int nDenominator, int nClocks, int n32nds);
CMidiMetaKeySignature* MidiInsertKeySignature(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                              int nKey, int nMode);

} // namespace bv
