// What the MIDI model needs from subsystems that are built later: the score
// document, the score objects behind linked MIDI objects, the play engine,
// the port manager, the playback object's send functions, the MIDI console,
// the score-to-MIDI synchroniser and the automatic drum track. Each is an
// interface the later subsystem fills; until then the model takes the
// neutral answer stated at each accessor.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "MIDI/MidiTextEvents.h"

#include <cstdint>
#include <vector>

namespace bv {

class CDocument;
class CMidi;
class CMidiInstrument;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CObject;
class CScoreSyncObject;
class EditTransaction;
class MidiInstrumentList;
class SystemPlayOrder;

// --- Score document --------------------------------------------------------

// The score document as the MIDI model sees it: its framework document (for
// the undo operations), its object-id counter, edit transaction, instrument
// list and MIDI views.
class IMidiDocument
{
public:
    virtual ~IMidiDocument() = default;
    virtual CDocument* GetFrameworkDocument() = 0;
    virtual CMidi* GetMidi() = 0;
    // The counter shared by score and MIDI objects; incremented before use.
    virtual UINT* GetObjectIdCounter() = 0;
    virtual EditTransaction* GetTransaction() = 0;
    virtual MidiInstrumentList* GetInstrumentList() = 0;
    // Sends a hint to every MIDI view of the document (no sender).
    virtual void UpdateMidiViews(int nHint, CObject* pHint) = 0;
    // The per-track MIDI view of a new MIDI document is open.
    virtual bool HasTrackView() = 0;
};

// --- Score objects behind linked MIDI objects ------------------------------
// The score classes implement these beside CScoreSyncObject; the MIDI side
// finds them by a run-time cast of its partner and treats a failed cast as
// having no counterpart.

class IMidiScoreStaff;
class IMidiScoreSystem;

class IMidiScore
{
public:
    virtual ~IMidiScore() = default;
    virtual IMidiDocument* GetMidiDocument() = 0;
    // Links the score to the sequence (no-op when already linked).
    virtual void LinkMidi(CMidi* pMidi) = 0;
    // 0-0xFFFF, 0xFFFF unset.
    virtual int GetPortLeftVolume(int nPort) = 0;
    virtual int GetPortRightVolume(int nPort) = 0;
    // The default tempo converted to quarter notes per minute.
    virtual double GetDefaultTempoInQuarters() = 0;
    // Null re-lays out every part.
    virtual void Repaginate(CScoreSyncObject* pPart) = 0;
    // Which table names programs (5 General MIDI, 6 the user table ...).
    virtual int GetInstrumentNameKind() = 0;
    // The colour kept for a staff row (note colouring 2).
    virtual COLORREF GetStaffColour(IMidiScoreStaff* pStaff) = 0;
    virtual void SetStaffColour(IMidiScoreStaff* pStaff, COLORREF clr) = 0;
};

class IMidiScorePart
{
public:
    virtual ~IMidiScorePart() = default;
    virtual int GetIndexInScore() = 0;
    virtual CString GetName() = 0;
    virtual int CountRegularStaves() = 0;
    // Creates a staff (undo group "Create staff") after the staff that serves
    // the given track (at the end for null) named as given; answers the MIDI
    // track its creation produced.
    virtual CMidiTrack* CreateStaffAfter(EditTransaction* pTransaction, CMidiTrack* pAfter, const CString& strName) = 0;
    // Adds a bar at the index through undoable operations; answers its MIDI
    // system.
    virtual CMidiSystem* AddSystem(EditTransaction* pTransaction, int nIndex) = 0;
    // A new play order (the caller owns it), or null.
    virtual SystemPlayOrder* BuildPlayOrder() = 0;
    virtual void Repaginate() = 0;
};

class IMidiScoreSystem
{
public:
    virtual ~IMidiScoreSystem() = default;
    // Duration in score units (a quarter is 43008).
    virtual std::uint32_t GetDuration() = 0;
    // The bar's own length rule (false whatever its flag with property 8321).
    virtual bool IsLengthFromTimeSignature() = 0;
    virtual bool IsMultiRest() = 0;
    virtual void SetTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator) = 0;
    // 0 makes a single bar.
    virtual void MakeMultiRest(EditTransaction* pTransaction, int nCount) = 0;
    virtual void UpdateLayout() = 0;
};

class IMidiScoreStaff
{
public:
    virtual ~IMidiScoreStaff() = default;
    virtual CString GetName() = 0;
    virtual void SetName(const CString& strName) = 0;
    virtual void SetNames(EditTransaction* pTransaction, const CString& strName, const CString& strAbbreviation) = 0;
    virtual CMidiInstrument* GetInstrument(int nVoice) = 0;
    virtual void SetInstrument(CMidiInstrument* pInstrument, int nVoice) = 0;
    virtual int GetProgram() = 0;
    virtual int GetTransposition() = 0;
    virtual bool IsPercussion() = 0;
    virtual void ChangeVoiceInstrument(EditTransaction* pTransaction, int nVoice, int nProgram) = 0;
    virtual void Delete(EditTransaction* pTransaction) = 0;
    // Order of staff-bound instruments.
    virtual int GetPartIndex() = 0;
    virtual int GetStaffIndex() = 0;
    virtual IMidiScore* GetScore() = 0;
};

// One note column of a score measure for the karaoke view.
struct MidiScoreNoteColumn
{
    std::uint32_t time = 0;             // score units
    std::uint32_t shortestDuration = 0; // score units, 0 none
    std::vector<LyricEntry> lyrics;
};

class IMidiScoreMeasure
{
public:
    virtual ~IMidiScoreMeasure() = default;
    // kind 0x80 sharps, 0x20 flats, 0 none.
    virtual void SetKeySignature(EditTransaction* pTransaction, int nCount, int nKind, int nFlag) = 0;
    virtual void Relayout(EditTransaction* pTransaction) = 0;
    virtual void MakeRepeatLast(EditTransaction* pTransaction, bool bOn) = 0;
    virtual std::vector<MidiScoreNoteColumn> GetNoteColumns() = 0;
    // The measure's first flag (the whole measure is selected); playback
    // starts no earlier than the first such measure.
    virtual bool IsWholeSelected() const = 0;
};

// --- Play engine -------------------------------------------------------------

// The engine that plays one sequence; the playback issue supplies it.
class IMidiPlayEngine
{
public:
    virtual ~IMidiPlayEngine() = default;
    // The playback object's current engine.
    virtual bool IsCurrent() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsAtResetPosition() = 0;
    virtual bool IsStartResumed() = 0;
    virtual void EnsureFeeder() = 0;
    virtual void EnsureRecorder() = 0;
    // Stops playback of the current engine and makes this one current.
    virtual void MakeCurrent() = 0;
    virtual void Start(bool bResumed) = 0;
    virtual void Stop() = 0;
    virtual void RecomputePlayRange() = 0;
    virtual void OnTrackInserted(CMidiTrack* pTrack) = 0;
    virtual void OnTrackRemoved(CMidiTrack* pTrack) = 0;
    // Drops any pending reference to an event that leaves its measure.
    virtual void ForgetEvent(CMidiTrackEvent* pEvent) = 0;
    // Lets go of the sequence; stops first when current.
    virtual void DetachSequence() = 0;
    // Moves the play position to the start of the measure (0-based).
    virtual void SeekToMeasure(int nMeasure) {}
    // Steps the play position back (-1) or forward (+1) by one measure.
    virtual void StepPosition(int nDirection) {}
    // The position kept from an interrupted recording; false when none.
    virtual bool GetSavedPosition(int& nTick) { return false; }
    virtual void ClearSavedPosition() {}
    // Recording: the tracks to record into with their channels, the values
    // list handed with them, then the start in mode 0 (real time) or 2 (step
    // time).
    virtual void SetRecordTracks(const std::vector<CMidiTrack*>& tracks, const std::vector<UINT>& channels,
                                 const std::vector<UINT>& values) {}
    virtual void StartRecording(int nMode) {}
};

// Makes the engine of a sequence; without a factory there is no engine, so
// nothing plays and IsPlaying answers false.
using MidiPlayEngineFactory = IMidiPlayEngine* (*)(CMidi* pMidi);
MidiPlayEngineFactory SetMidiPlayEngineFactory(MidiPlayEngineFactory factory);
MidiPlayEngineFactory GetMidiPlayEngineFactory();

// --- Port manager ----------------------------------------------------------

class IMidiPortManager
{
public:
    virtual ~IMidiPortManager() = default;
    // The lowest enabled port, -1 when none.
    virtual int GetFirstPort() = 0;
    // Bit n for every enabled port (the first port's bit unless overridden).
    virtual std::uint32_t GetPortMask()
    {
        const int nPort = GetFirstPort();
        return nPort >= 0 && nPort < 32 ? 1u << nPort : 0u;
    }
    // Whether the channel of a port's output device is a percussion channel.
    virtual bool IsPercussionChannel(int nPort, int nChannel) = 0;
    virtual bool AssignChannels(CMidi* pMidi) = 0;
    virtual bool HasChannelEntry(CMidiInstrument* pInstrument) = 0;
    virtual void UpdateProgram(CMidiInstrument* pInstrument, int nProgram) = 0;
    virtual void UpdatePan(CMidiInstrument* pInstrument) = 0;
    virtual void UpdateVolume(CMidiInstrument* pInstrument) = 0;
    virtual void UpdateTransposition(CMidiInstrument* pInstrument, int nSemitones) = 0;
    // Fills program, pan, volume and transposition of the instrument's entry;
    // false without one.
    virtual bool ReadChannelEntry(CMidiInstrument* pInstrument, int& nProgram, int& nPan, int& nVolume,
                                  int& nTransposition) = 0;
    // The VST software device is open (instruments then keep fixed channels).
    virtual bool IsVstDeviceOpen() = 0;
};

// The registered port manager, or a neutral one: port 0 is the first port,
// no channel is percussion, there are no channel entries, allocation
// succeeds without changing anything and the VST device is closed.
IMidiPortManager* SetMidiPortManager(IMidiPortManager* pManager);
IMidiPortManager* GetMidiPortManager();

// --- Playback object's send functions ----------------------------------------

// Messages of a temporary event bound to an instrument (short message word,
// port in bits 24-30) and sequencer command words (bit 31 set).
class IMidiMessageSink
{
public:
    virtual ~IMidiMessageSink() = default;
    virtual void SendMessage(DWORD dwWord) = 0;
    virtual void SendCommand(DWORD dwWord) = 0;
};

// Without a sink the messages go nowhere.
IMidiMessageSink* SetMidiMessageSink(IMidiMessageSink* pSink);
IMidiMessageSink* GetMidiMessageSink();

// Called first by a sequence's destructor (playback stops a preview note of
// its instruments); answers the hook it replaces.
using MidiSequenceGoneHook = void (*)(CMidi* pMidi);
MidiSequenceGoneHook SetMidiSequenceGoneHook(MidiSequenceGoneHook hook);
void NotifyMidiSequenceGone(CMidi* pMidi);

// --- MIDI console ------------------------------------------------------------

class MidiConsoleNotifier
{
public:
    using NotifyHook = void (*)(IMidiDocument* pDoc, int nCode, LPARAM lData);
    // Forwards a change notification to the open console, if any.
    static void Notify(IMidiDocument* pDoc, int nCode, LPARAM lData);
    static NotifyHook SetNotifyHook(NotifyHook hook);
};

// --- Score-to-MIDI synchroniser and automatic drum track --------------------

class IScoreMidiSynchroniser
{
public:
    virtual ~IScoreMidiSynchroniser() = default;
    // Builds the MIDI parts of a score (tempo, drum track part, RebuildTempo
    // included); false when a part cannot be built.
    virtual bool BuildParts(CMidi* pMidi, IMidiScore* pScore) = 0;
    // Refreshes an event from its score counterpart.
    virtual void UpdateEventFromScore(CMidiTrackEvent* pEvent) = 0;
};

IScoreMidiSynchroniser* SetScoreMidiSynchroniser(IScoreMidiSynchroniser* pSync);
IScoreMidiSynchroniser* GetScoreMidiSynchroniser();

class IMidiDrumTrackBuilder
{
public:
    virtual ~IMidiDrumTrackBuilder() = default;
    // Rebuilds the drum track's measures from the system's measure on.
    virtual void Refresh(CMidiTrack* pTrack, CMidiSystem* pSystem, IMidiScore* pScore) = 0;
};

IMidiDrumTrackBuilder* SetMidiDrumTrackBuilder(IMidiDrumTrackBuilder* pBuilder);
IMidiDrumTrackBuilder* GetMidiDrumTrackBuilder();

} // namespace bv
