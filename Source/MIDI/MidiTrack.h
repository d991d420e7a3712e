// CMidiTrack: one track of a MIDI part, the chain of its measures (one per
// system). It maps times to measures, moves events and notes between
// measures, cuts notes at barlines into chained pieces, counts the
// instruments its events use and places its end-of-track event.
#pragma once

#include "MIDI/MidiObject.h"
#include "MIDI/MidiStylesGroup.h"

#include "AfxString.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

class CMidi;
class CMidiInstrument;
class CMidiMeasure;
class CMidiMetaEOT;
class CMidiNote;
class CMidiPart;
class CMidiStyle;
class CMidiSystem;
class CMidiTrackEvent;
class EditTransaction;
class IMidiScoreStaff;

class CMidiTrack : public CMidiRangeSelectionObject
{
public:
    CMidiTrack(int nId, CMidiPart* pPart, bool bConductor);
    ~CMidiTrack() override;

    void SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask) override;

    // --- chain and lookup ---
    CMidiMeasure* GetFirstMeasure() const { return m_pFirstMeasure; }
    CMidiMeasure* GetLastMeasure() const { return m_pLastMeasure; }
    int GetMeasureCount() const { return m_nMeasureCount; }
    CMidiMeasure* GetMeasure(int n) const;
    CMidiMeasure* FindMeasureById(int nId) const;
    CMidiMeasure* FindMeasureAt(int nTime, int nTolerance) const;
    CMidiMeasure* GetOrCreateMeasureAt(EditTransaction* pTransaction, int nTime, int nTolerance);
    int GetGlobalIndex() const;
    bool IsDrumTrack() const;
    IMidiScoreStaff* GetStaff() const;
    CMidiPart* GetPart() const { return m_pPart; }
    void SetPart(CMidiPart* pPart) { m_pPart = pPart; }
    CMidi* GetMidi() const;
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int nIndex) { m_nIndex = nIndex; }
    bool IsConductor() const { return m_bConductor != 0; }
    bool IsEditable() const { return m_bEditable != 0; }
    // Set while the destructor deletes the measures.
    bool IsBeingDestroyed() const { return m_bDestroying; }
    void SetEditable(bool bEditable) { m_bEditable = bEditable ? 1 : 0; }

    // --- measures ---
    bool AppendMeasure(CMidiMeasure* pMeasure, CMidiSystem* pSystem);
    bool InsertMeasure(int nPosition, CMidiMeasure* pMeasure, CMidiSystem* pSystem);
    bool RemoveMeasure(CMidiMeasure* pMeasure, bool bShift, bool bDelete);
    CMidiMeasure* AddMeasureUndoable(EditTransaction* pTransaction, CMidiSystem* pSystem);

    // --- events across measures ---
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* pEvent) const;
    CMidiTrackEvent* FindNextEvent(const CMidiTrackEvent* pEvent, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindPreviousEvent(const CMidiTrackEvent* pEvent, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindEventBefore(int nTime, int nStatus, int nSubType) const;
    CMidiTrackEvent* FindEventAt(int nTime, int nStatus, int nSubType) const;
    bool MoveEvent(CMidiTrackEvent* pEvent, int nTime, int nTolerance);
    bool MoveNote(CMidiNote* pNote, int nTime, int nTotal);
    void PlaceEvent(CMidiTrackEvent* pEvent, int nTime);
    bool SetNoteDuration(CMidiNote* pNote, int nTotal);
    // SetNoteDuration for a caller that has made the systems up to the
    // note's end (the file reader). nMeasureLength: the length of the
    // note's measure when the caller knows it, else negative.
    bool SetNoteDurationInSystems(CMidiNote* pNote, int nTotal, int nMeasureLength = -1);
    void RedistributeEvents(int nOldDivision);

    // --- instruments ---
    CMidiInstrument* GetMainInstrument() const;
    CMidiInstrument* GetInstrumentAt(int nTime) const;
    int GetInstrumentUseCount(const CMidiInstrument* pInstrument) const;
    int GetNoteUseCount(const CMidiInstrument* pInstrument) const;
    void RegisterNoteInstrument(CMidiInstrument* pInstrument);
    void RegisterEventInstrument(CMidiInstrument* pInstrument);
    void UnregisterNoteInstrument(CMidiInstrument* pInstrument);
    void UnregisterEventInstrument(CMidiInstrument* pInstrument);
    CMidiInstrument* FindProgramInstrumentBefore(int nTime, int nChannel, int nPort) const;
    void ChangeChannel(EditTransaction* pTransaction);
    // The instruments with their channel-event counts, in first-use order.
    const std::vector<std::pair<CMidiInstrument*, int>>& GetInstrumentUses() const { return m_eventUses; }

    // --- names ---
    CString GetName() const;
    CString GetDisplayName(bool bShort) const;
    void SetName(const CString& strName);
    void Rename(EditTransaction* pTransaction, const CString& strName);
    void UpdateNameFromEvent();

    // --- end of track ---
    void SetEndOfTrack(int nTime);
    // For a reader filling the track: LookUpEndOfTrack, before any event is
    // added, notes the end-of-track event the track may already hold;
    // SetFoundEndOfTrack then sets the end with that event (or a new one)
    // without searching the filled track. Only for a reader that adds no
    // end-of-track event of its own in between.
    void LookUpEndOfTrack() { FindEndOfTrack(); }
    void SetFoundEndOfTrack(int nTime);
    void UpdateEndOfTrack();
    void PlaceEndOfTrack(EditTransaction* pTransaction, bool bToSystemEnd);
    // Moves the end-of-track event behind the last event (undoable).
    void AdjustEndOfTrack(EditTransaction* pTransaction) { PlaceEndOfTrack(pTransaction, false); }
    CMidiMetaEOT* GetEndOfTrack() const { return m_pEndOfTrack; }
    // Called by the end-of-track event's destructor.
    void ForgetEndOfTrack() { m_pEndOfTrack = nullptr; }

    // --- styles, selection and other ---
    void AddStyle(CMidiStyle* pStyle);
    void RemoveStyle(int nKind);
    void ReapplyGroups();
    void FlushPendingUpdates(bool bRender);
    CMidiStylesGroup& GetStyles() { return m_styles; }
    bool HasSelection() const;
    void SortEventsBy(int nMode);
    void UpdateKeyRange();
    int GetLowestKey() const { return m_nLowestKey; }
    int GetHighestKey() const { return m_nHighestKey; }
    void Delete(EditTransaction* pTransaction);
    void RefreshDrumTrack(CMidiSystem* pSystem);

protected:
    void ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn) override;

private:
    friend class CMidiPart;

    // SetNoteDuration's short way for a note of one piece; false when it
    // does not apply.
    bool SetNoteDurationInPlace(CMidiNote* pNote, int nTotal, int nMeasureLength);
    // Staff tracks and the drum track keep automatic program changes.
    bool KeepsProgramChanges() const;
    void EnsureProgramChange(CMidiInstrument* pInstrument);
    CMidiTrackEvent* FindFollowingProgramChange(const CMidiInstrument* pInstrument) const;
    void LinkMeasure(CMidiMeasure* pMeasure, CMidiMeasure* pBefore, CMidiSystem* pSystem);
    void NotifyInstrumentsChanged();
    // The end-of-track event, adopting one found in the measures when the
    // pointer is not set (after undo re-created it).
    CMidiMetaEOT* FindEndOfTrack();
    // Whether a time lies in the measure (its system's start up to its end
    // plus the tolerance).
    static bool MeasureHolds(const CMidiMeasure* pMeasure, int nTime, int nTolerance);

    CMidiMeasure* m_pFirstMeasure = nullptr;
    CMidiMeasure* m_pLastMeasure = nullptr;
    std::int32_t m_nMeasureCount = 0;
    CMidiPart* m_pPart = nullptr;
    CMidiMetaEOT* m_pEndOfTrack = nullptr;
    std::vector<std::pair<CMidiInstrument*, int>> m_eventUses;
    std::vector<std::pair<CMidiInstrument*, int>> m_noteUses;
    CString m_strName;
    std::int32_t m_nLowestKey = -1;
    std::int32_t m_nHighestKey = -1;
    std::uint8_t m_bConductor = 0;
    std::uint8_t m_bEditable = 1;
    // Set while the destructor deletes the measures: no table upkeep.
    bool m_bDestroying = false;
    std::int32_t m_nIndex = -1;
    CMidiStylesGroup m_styles;
};

} // namespace bv
