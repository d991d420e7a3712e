// CMidiPart: one part of the MIDI sequence: a chain of systems and a
// vector of tracks (index 0 the conductor track), time mapping to
// measure:beat:tick, the automatic drum track, the part's playback styles
// and the pending-update queue of measures.
#pragma once

#include "MIDI/MidiObject.h"
#include "MIDI/MidiStylesGroup.h"

#include "AfxString.h"

#include <cstdint>
#include <list>
#include <unordered_set>
#include <vector>

namespace bv {

class CMidi;
class CMidiEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiProgramChange;
class CMidiStyle;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class EditTransaction;
class IMidiScorePart;
class SystemPlayOrder;

// Setting: MIDI times shown as plain ticks when 1.
constexpr unsigned kSettingMidiTimeDisplay = 1282;

class CMidiPart : public CMidiRangeSelectionObject
{
public:
    CMidiPart(int nId, CMidi* pMidi);
    ~CMidiPart() override;

    void SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask) override;

    CMidi* GetMidi() const { return m_pMidi; }
    const CString& GetOwnName() const { return m_strName; }
    void SetName(const CString& strName) { m_strName = strName; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    int GetFirstTrackNumber() const { return m_nFirstTrackNumber; }
    void SetFirstTrackNumber(int nNumber) { m_nFirstTrackNumber = nNumber; }

    // --- tracks ---
    int GetTrackCount(bool bExcludeConductor = false) const;
    CMidiTrack* GetTrack(int nIndex) const { return m_tracks[static_cast<size_t>(nIndex)]; }
    CMidiTrack* GetFirstTrack() const;
    int GetTrackIndex(const CMidiTrack* pTrack) const;
    CMidiTrack* FindTrackById(int nId) const;
    bool InsertTrack(int nIndex, CMidiTrack* pTrack);
    bool AppendTrack(CMidiTrack* pTrack);
    // The removed track (already deleted when asked: compare only), or null
    // when the track is not in this part.
    CMidiTrack* RemoveTrack(CMidiTrack* pTrack, bool bDelete);
    void Reset();
    CMidiTrack* InsertTrackUndoable(EditTransaction* pTransaction, int nIndex, const CString& strName);
    bool CanDeleteTrack(const CMidiTrack* pTrack) const;
    CMidiTrack* GetOrCreateDrumTrack();
    CMidiTrack* GetDrumTrack() const { return m_pDrumTrack; }
    // Removes and deletes the automatic drum track, if any.
    void RemoveDrumTrack();

    // --- systems ---
    CMidiSystem* GetFirstSystem() const { return m_pFirstSystem; }
    CMidiSystem* GetLastSystem() const { return m_pLastSystem; }
    int GetSystemCount() const { return m_nSystemCount; }
    CMidiSystem* GetSystem(int nIndex) const;
    CMidiSystem* FindSystemById(int nId) const;
    int GetSystemIndex(const CMidiSystem* pSystem) const;
    CMidiSystem* InsertNewSystem(int nId, int nIndex, bool bMeasuresForAll);
    CMidiSystem* AppendNewSystem(bool bMeasuresForAll);
    void RemoveSystem(CMidiSystem* pSystem, bool bAllMeasures);
    CMidiSystem* AppendSystemUndoable(EditTransaction* pTransaction, int nIndex);
    int GetEndTime() const;
    int GetMeasuresBefore(const CMidiSystem* pSystem) const;
    int GetLastSystemNumber() const;
    CMidiSystem* FindSystemAt(int nTime, int nTolerance) const;
    CMidiSystem* FindSystemFrom(CMidiSystem* pHint, int nTime, int nTolerance) const;
    CMidiSystem* GetOrAppendSystem(int nTime, int nTolerance);
    CMidiSystem* GetOrAppendSystemUndoable(EditTransaction* pTransaction, int nTime, int nTolerance);
    CMidiSystem* PrepareRangeUndoable(EditTransaction* pTransaction, int nTime, int nLength);

    // --- times and positions ---
    void TimeToPosition(int nTime, int& nMeasure, int& nBeat, int& nTick) const;
    int PositionToTime(int nMeasure, int nBeat, int nTick) const;
    CString FormatTime(int nTime) const;
    CString FormatPosition(int nMeasure, int nBeat, int nTick) const;
    int ParseTime(const CString& strText) const;

    // --- score link and names ---
    IMidiScorePart* GetScorePart() const;
    void RepaginateScorePart();
    SystemPlayOrder* BuildPlayOrder();
    CString GetDisplayName(bool bShort) const;
    CString GetName() const;

    // --- instruments ---
    CMidiProgramChange* FindProgramChangeBefore(int nTime, int nChannel, int nPort) const;
    CMidiInstrument* FindInstrumentFor(const CMidiTrackEvent* pEvent, int nChannel, int nPort) const;
    void ChangeChannel(EditTransaction* pTransaction);
    // Links every channel event of the part to the instrument of its port
    // and channel again (the channel change's group).
    void RelinkInstruments(EditTransaction* pTransaction) { ChangeChannel(pTransaction); }

    // --- styles and updates ---
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    void ReapplyGroups();
    CMidiStylesGroup& GetStyles() { return m_styles; }
    void SortEventsBy(int nMode);
    void ChangeDivision(int nOldDivision);
    void StopForEdit();
    bool HasSelection() const;
    void QueueMeasure(CMidiMeasure* pMeasure);
    void FlushPendingUpdates(bool bRender);
    void ForgetMeasure(CMidiMeasure* pMeasure);
    bool IsQueued(const CMidiMeasure* pMeasure) const;
    const std::list<CMidiMeasure*>& GetPendingMeasures() const { return m_pending; }

    // Recomputes the first track numbers from this part to the last part.
    void RenumberFirstTrackNumbers();

protected:
    void ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn) override;

private:
    void DeleteAllTracksAndSystems();
    void RenumberTracks(int nFrom);
    void RenumberSystems(CMidiSystem* pFrom, int nIndex);
    // The last program change of a track at or before the time whose
    // instrument has neither the channel nor the port.
    CMidiProgramChange* LastProgramChangeIn(const CMidiTrack* pTrack, int nTime, int nChannel, int nPort) const;

    CMidi* m_pMidi = nullptr;
    CString m_strName;
    CMidiSystem* m_pFirstSystem = nullptr;
    CMidiSystem* m_pLastSystem = nullptr;
    std::int32_t m_nSystemCount = 0;
    // The chain by index, kept in step with it.
    std::vector<CMidiSystem*> m_systems;
    std::vector<CMidiTrack*> m_tracks;
    CMidiTrack* m_pDrumTrack = nullptr;
    std::int32_t m_nIndex = 0;
    std::int32_t m_nFirstTrackNumber = 0;
    // Pending updates: the ordered set and the batch list.
    std::list<CMidiMeasure*> m_pending;
    std::unordered_set<const CMidiMeasure*> m_pendingSet;
    std::list<CMidiMeasure*> m_batch;
    // Measures refreshed without rendering: the next rendering flush
    // renders them too.
    std::unordered_set<CMidiMeasure*> m_unrendered;
    bool m_bFlushing = false;
    CMidiStylesGroup m_styles;
};

} // namespace bv
