// What MIDI events need of the notation elements they are linked to. The
// score's element classes implement these beside CScoreSyncObject; an event
// finds them by a run-time cast of its partner and treats a failed cast as
// having no counterpart. Insertions into the score go through a registered
// service; without one, the score-side branches insert nothing.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidiControlEvent;
class CMidiSystem;
class CMidiTrackEvent;
class EditTransaction;
class IMidiScoreMeasure;
class IMidiScoreSystem;
struct LyricEntry;

// A notation element that stands for one MIDI event (controller, pressure,
// pitch bend, program change, system-exclusive and meta elements).
class IMidiEventChunk
{
public:
    virtual ~IMidiEventChunk() = default;
    // 0-3, or -1 when the element has no voice.
    virtual int GetEventVoice() = 0;
    // A duration element changes its permanent voice, others their voice.
    virtual void ChangeEventVoice(EditTransaction* pTransaction, int nVoice) = 0;
    // Moves to a system at a score time; the element moves its event.
    virtual void MoveToSystem(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) = 0;
    // Deletes the element (and so its event).
    virtual void DeleteChunk(EditTransaction* pTransaction) = 0;
    // The main value: pressure, bend or program.
    virtual void ChangeEventValue(EditTransaction* pTransaction, int nValue) = 0;
    // The key of a key-pressure element.
    virtual void ChangeEventKey(EditTransaction* pTransaction, int nKey) = 0;
    // The data of a system-exclusive or meta element (undoable there).
    virtual void ChangeEventData(EditTransaction* pTransaction, const std::vector<BYTE>& data) = 0;
};

// A score note head linked to a MIDI note.
class IMidiNoteChunk
{
public:
    virtual ~IMidiNoteChunk() = default;
    virtual int GetVoice() = 0;
    virtual bool IsGraceNote() = 0;
    virtual void ChangeMidiKey(EditTransaction* pTransaction, int nKey) = 0;
    // The velocity of this head and of every head tied to it.
    virtual void ChangeTiedVelocity(EditTransaction* pTransaction, int nVelocity) = 0;
    // Moves the head to a stem of that voice (made when missing) and lays
    // out the measure.
    virtual void ChangeNoteVoice(EditTransaction* pTransaction, int nVoice) = 0;
};

// A pedal or controller element that holds controller points.
class IControlChange
{
public:
    virtual ~IControlChange() = default;
    virtual void RegisterControlEvent(CMidiControlEvent* pEvent) = 0;
    virtual void UnregisterControlEvent(CMidiControlEvent* pEvent) = 0;
    virtual void ChangeEntryValue(EditTransaction* pTransaction, int nIndex, int nValue) = 0;
    virtual void MoveEntry(EditTransaction* pTransaction, int nIndex, CMidiSystem* pSystem, int nScoreTime) = 0;
    // The channel (voice) of an entry.
    virtual int GetEntryChannel(int nIndex) = 0;
};

// A tempo element of the score (metronome mark, rubato, tempo word): the
// tempo it sets from its position on.
class ITempoChange
{
public:
    virtual ~ITempoChange() = default;
    // Quarter notes per minute.
    virtual int GetTempo() const = 0;
    // Undoable; the tempo in quarter notes per minute.
    virtual void ChangeTempo(EditTransaction* pTransaction, int nQuarterTempo) = 0;
    // Score units from the start of the element's bar.
    virtual std::int32_t GetEventPosition() const = 0;
    // Moves the element to a score time in the bar of a MIDI system.
    virtual void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) = 0;
    virtual void DeleteChunk(EditTransaction* pTransaction) = 0;
};

// A vertical event that carries lyrics.
class IMidiLyricChunk
{
public:
    virtual ~IMidiLyricChunk() = default;
    virtual LyricEntry GetLyric(int nLine) = 0;
    // Undoable.
    virtual void ChangeLyric(EditTransaction* pTransaction, int nLine, const LyricEntry& syllable) = 0;
    // Score units.
    virtual std::uint32_t GetLongestDuration() = 0;
};

// The score's default tempo, reached through the sequence's score: the
// score keeps its beat unit and dot and converts the quarter-note tempo.
class IMidiScoreDefaultTempo
{
public:
    virtual ~IMidiScoreDefaultTempo() = default;
    virtual void SetDefaultTempoInQuarters(EditTransaction* pTransaction, int nQuarterBpm) = 0;
};

// Kinds of MIDI elements inserted into a score measure.
enum MidiScoreEventKind : int {
    MIDISCORE_CONTROL = 0,          // 'ctrl'
    MIDISCORE_CHANNEL_PRESSURE = 1, // 'chpr'
    MIDISCORE_KEY_PRESSURE = 2,     // 'kepr'
    MIDISCORE_PITCH_BEND = 3,       // 'bend'
    MIDISCORE_PROGRAM_CHANGE = 4,   // 'pchg'
};

// Insertions and deletions on the score side, registered by the score model.
// Each insertion answers the MIDI partner of the new element, or null.
class IMidiScoreEventService
{
public:
    virtual ~IMidiScoreEventService() = default;
    virtual CMidiTrackEvent* InsertChannelEvent(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure,
                                                int nKind, int nId, int nScoreTime, int nSlot, int nValue1,
                                                int nValue2) = 0;
    virtual CMidiTrackEvent* InsertSysExEvent(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure, int nId,
                                              int nStatus, int nScoreTime, const std::vector<BYTE>& data) = 0;
    virtual CMidiTrackEvent* InsertMetaChunk(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure,
                                             int nMetaType, int nId, int nScoreTime,
                                             const std::vector<BYTE>& data) = 0;
    // A hidden quarter-note tempo mark.
    virtual CMidiTrackEvent* InsertTempoMark(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure, int nId,
                                             int nScoreTime, int nBpm) = 0;
    // Lyric line 0 of the vertical event at the time (made with a rest when
    // missing); answers the linked lyric event.
    virtual CMidiTrackEvent* InsertLyric(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure,
                                         int nScoreTime, const LyricEntry& syllable) = 0;
    virtual void DeleteTimeSignatureChunk(EditTransaction* pTransaction, IMidiScoreSystem* pSystem) = 0;
    virtual void DeleteKeySignatureChunk(EditTransaction* pTransaction, IMidiScoreMeasure* pMeasure) = 0;
};

// Returns the one it replaces (null to remove).
IMidiScoreEventService* SetMidiScoreEventService(IMidiScoreEventService* pService);
IMidiScoreEventService* GetMidiScoreEventService();

// Program names of a naming table (kind as the instrument list gives it);
// without a registered function there are no names.
using MidiProgramNameFunction = CString (*)(int nKind, int nProgram);
MidiProgramNameFunction SetMidiProgramNameFunction(MidiProgramNameFunction fn);
CString GetMidiProgramName(int nKind, int nProgram);

} // namespace bv
