// CMidi: the MIDI sequence of one document. It owns the MIDI parts, holds
// the sequence-wide settings (division, file format, port volumes,
// transposition, snap grid, play position and range), the initial tempo
// event and the sequence's playback styles, and reaches the play engine.
#pragma once

#include "MIDI/MidiObject.h"
#include "MIDI/MidiStylesGroup.h"

#include "AfxString.h"
#include "AfxTypes.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidiInstrument;
class CObject;
class CMidiPart;
class CMidiStyle;
class CMidiTempo;
class CMidiTrack;
class CScoreSyncObject;
class EditTransaction;
class IMidiDocument;
class IMidiPlayEngine;
class IMidiScore;
class MidiInstrumentList;

constexpr int kMidiPortCount = 32;
constexpr int kMidiDefaultDivision = 120;
constexpr int kMidiUnsetPortVolume = 0xFFFF;

// Snap commands (also the string ids of their menu texts).
enum MidiSnapCommand : int {
    MIDISNAP_NONE = 22401,
    MIDISNAP_WHOLE = 22402,
    MIDISNAP_HALF = 22403,
    MIDISNAP_EIGHTH = 22404,
    MIDISNAP_EIGHTH_TRIPLET = 22405,
    MIDISNAP_QUARTER = 22406,
    MIDISNAP_SIXTEENTH = 22407,
    MIDISNAP_SIXTEENTH_TRIPLET = 22408,
    MIDISNAP_32ND = 22409,
    MIDISNAP_32ND_TRIPLET = 22410,
};

class CMidi : public CMidiRangeSelectionObject
{
public:
    CMidi();
    ~CMidi() override;

    void SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask) override;

    // --- binding ---
    void ResetForDocument(IMidiDocument* pDoc);
    void AttachToScore(CScoreSyncObject* pScore);
    IMidiDocument* GetDocument() const { return m_pDocument; }
    // The list used without a document (owned by whoever set it).
    void SetOwnInstrumentList(MidiInstrumentList* pList) { m_pOwnInstruments = pList; }

    // --- ids and editing context ---
    int NextObjectId();
    UINT* GetObjectIdCounter() const;
    EditTransaction* GetDocumentTransaction() const;

    // --- parts ---
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    CMidiPart* GetPart(int nIndex) const { return m_parts[static_cast<size_t>(nIndex)]; }
    int GetPartIndex(const CMidiPart* pPart) const;
    CMidiPart* FindPartById(int nId) const;
    CMidiPart* GetNextPart(const CMidiPart* pPart) const;
    CMidiPart* GetPreviousPart(const CMidiPart* pPart) const;
    CMidiPart* InsertNewPart(int nIndex);
    bool InsertPart(int nIndex, CMidiPart* pPart);
    void RemovePart(CMidiPart* pPart, bool bDelete);
    void RemoveAllParts();
    void SetDrumTrackPart(CMidiPart* pPart);

    // --- tracks across parts ---
    CMidiTrack* GetFirstTrack() const;
    CMidiTrack* GetNextTrack(const CMidiTrack* pTrack) const;
    CMidiTrack* GetPreviousTrack(const CMidiTrack* pTrack) const;

    // --- time and tempo ---
    int GetEndTime() const;
    int GetMeasureCount() const;
    // 0-based measure; all 0 without parts.
    void TimeToMeasureBeat(int nTime, int& nMeasure, int& nBeat, int& nTick) const;
    int MeasureBeatToTime(int nMeasure, int nBeat, int nTick) const;
    CString FormatTime(int nTime) const;
    int ParseTime(const CString& strText) const;
    int NoteValueTicks(int nCode) const;
    int GetNoteValueTicks(int nMultiplier, int nDivisor, int nCode, int nDots) const;
    int TicksToMilliseconds(int nTicks) const;
    CMidiTempo* FindTempoAt(int nTime) const;
    CMidiTempo* GetTempo() const { return m_pTempo; }
    void RebuildTempo();
    void ForgetTempo() { m_pTempo = nullptr; }
    int GetDivision() const { return m_nDivision; }
    void SetDivision(int nTicks) { m_nDivision = nTicks; }
    void ChangeDivision(EditTransaction* pTransaction, int nTicks);
    void ApplyDivision(int nTicks);
    int GetFileFormat() const { return m_nFileFormat; }
    void SetFileFormat(int nFormat) { m_nFileFormat = nFormat; }

    // --- snap, position and range ---
    void SetSnapCommand(int nCommand);
    int GetSnapCommand() const { return m_nSnapCommand; }
    int GetSnapGrid() const { return m_nSnapGrid; }
    void SetPlayPosition(int nTick) { m_nPlayPosition = nTick; }
    int GetPlayPosition() const { return m_nPlayPosition; }
    int GetPlayRangeStart() const;
    int GetPlayRangeEnd() const;
    // Fields the play-range dialog writes directly.
    int m_nRangeFirstMeasure = 0;
    int m_nRangeLastMeasure = 0;
    std::uint8_t m_bWholePiece = 1;
    std::uint8_t m_bLoop = 0;
    // Measure where Play starts (set by the MIDI views); 0 the beginning.
    int m_nStartMeasure = 0;

    // --- playback ---
    IMidiPlayEngine* GetPlayEngine(bool bWithRecorder);
    IMidiPlayEngine* GetExistingPlayEngine() const { return m_pPlayEngine; }
    void StartPlayback();
    void ResumePlayback();
    void PrepareRecording();
    void StopPlayback();
    void StopForEdit();
    void ResetPlayback();
    bool IsPlaying() const;
    bool IsPaused() const;
    // The engine exists, is the one the playback object plays, and runs.
    bool IsPlaybackRunning() const;
    bool IsPlayingResumed() const;
    void DetachPlayEngine();

    // --- instruments ---
    MidiInstrumentList* GetInstrumentList() const;
    CMidiInstrument* CreateInstrument();
    CMidiInstrument* CreateChannelInstrument(int nChannel);
    bool AssignChannelsIfNeeded();
    void SetFixedChannels(bool bFixed);
    bool GetFixedChannels() const { return m_bFixedChannels != 0; }
    static CMidiInstrument* InsertInstrument(EditTransaction* pTransaction, CMidi* pMidi, int nProgram, int nPort,
                                             int nChannel, bool bPercussion, bool bFixedChannel);

    // --- mixer values ---
    int GetPortLeftVolume(int nPort) const;
    void SetPortLeftVolume(int nPort, int nValue);
    int GetPortRightVolume(int nPort) const;
    void SetPortRightVolume(int nPort, int nValue);
    void SetTransposition(int nSemitones);
    int GetTransposition() const { return m_nTransposition; }

    // --- styles and groups ---
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    void ReapplyGroups();
    void FlushPendingUpdates(bool bReapply);
    void SetEventOrder(int nMode);
    CMidiStylesGroup& GetStyles() { return m_styles; }

    // --- score side ---
    IMidiScore* GetScore() const;
    void RepaginateScore();
    bool HasTrackView() const;

protected:
    void ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn) override;

private:
    void NotifyViews(int nHint, CObject* pHint);
    void RenumberParts(int nFrom);

    IMidiDocument* m_pDocument = nullptr;
    MidiInstrumentList* m_pOwnInstruments = nullptr;
    std::uint8_t m_bFixedChannels = 0;
    int m_nDivision = kMidiDefaultDivision;
    int m_nFileFormat = 1;
    std::vector<CMidiPart*> m_parts;
    CMidiTempo* m_pTempo = nullptr;
    IMidiPlayEngine* m_pPlayEngine = nullptr;
    int m_portLeftVolumes[kMidiPortCount];
    int m_portRightVolumes[kMidiPortCount];
    int m_nTransposition = 0;
    CMidiStylesGroup m_styles;
    int m_nSnapGrid = 1;
    int m_nSnapCommand = MIDISNAP_EIGHTH;
    int m_nPlayPosition = -1;
};

// Registers the MIDI model's id lookup for the undo operations unless one
// is registered; every sequence calls it when it is made.
void EnsureMidiOpPathLookup();

// The same formula as CMidi::TicksToMilliseconds without a sequence.
int MidiTicksToMilliseconds(int nDivision, int nTicks, int nMicrosecondsPerQuarter);

} // namespace bv
