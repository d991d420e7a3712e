// Duration events and notes. A note's note-off is a separate end event that
// sits in the note's measure at start plus duration; a note longer than the
// rest of its measure is a chain of pieces, one per measure, and only the
// last piece owns the end event.
#pragma once

#include "MIDI/MidiTrackEvent.h"

#include <memory>
#include <vector>

namespace bv {

class CMidiDurationEndEvent;
class CMidiNote;
class CScoreSyncObject;
class IMidiNoteChunk;

// Clamps a value to 0-127.
int ClampMidiDataByte(int nValue);
// "%c%s-%d": letter, "#" for a black key, key / 12 (60 is "C-5").
CString MidiKeyName(int nKey);
// "%c%s": the name without the octave.
CString MidiKeyClassName(int nKey);
// Octave (key / 12), white-key step 0-6 and the black-key flag.
void SplitMidiKey(int nKey, int& nOctave, int& nStep, bool& bBlack);

class CMidiDurationEvent : public CMidiEvent
{
public:
    CMidiDurationEvent(int nId, int nStatus, int nEndStatus) : CMidiEvent(nId, nStatus), m_nEndStatus(nEndStatus) {}
    ~CMidiDurationEvent() override;

    bool IsDurationEvent() const override { return true; }
    CMidiDurationEvent* AsDurationEvent() override { return this; }
    bool SetPlayedOffset(int nOffset) override;
    bool SetNotatedOffset(int nOffset) override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    CString GetParamText(int nIndex, int nMode) const override;

    // Creates, keeps or destroys the end event by the duration.
    virtual void RelinkEndEvent();
    virtual bool SetPlayedDuration(int nDuration);
    virtual bool SetNotatedDuration(int nDuration);
    // The note-off bytes.
    virtual bool WriteSmfEnd(MidiByteBuffer& buffer, int nMode) const = 0;

    bool SetPlayedOffsetAndDuration(int nOffset, int nDuration);
    // Both durations, the end event left where it is: for a caller that
    // places the end event itself.
    void StoreDurations(int nPlayed, int nNotated)
    {
        m_nPlayedDuration = nPlayed;
        m_nNotatedDuration = nNotated;
    }
    // A new detached end event (id from the sequence).
    CMidiDurationEndEvent* CreateEndEvent();
    // Makes pEnd the event's end event (null clears it), sets its owner and
    // offsets and, when the event is attached, places it right after it.
    static void LinkEndEvent(CMidiDurationEvent* pEvent, CMidiDurationEndEvent* pEnd);

    int GetEndStatus() const { return m_nEndStatus; }
    // The end event this event owns (for a note: only the last piece has one).
    CMidiDurationEndEvent* GetOwnEndEvent() const { return m_pEndEvent; }
    int GetPlayedDuration() const { return m_nPlayedDuration; }
    int GetNotatedDuration() const { return m_nNotatedDuration; }
    int GetDuration(int nMode) const
    {
        return nMode == MIDI_MODE_NOTATED ? m_nNotatedDuration : m_nPlayedDuration;
    }

protected:
    friend class CMidiDurationEndEvent;

    // Detaches (when attached) and destroys the own end event.
    void DestroyEndEvent();
    // Sets the end event's offsets from this event and re-sorts it.
    void PlaceEndEvent();

    int m_nEndStatus;
    CMidiDurationEndEvent* m_pEndEvent = nullptr;
    int m_nPlayedDuration = 0;
    int m_nNotatedDuration = 0;
};

// The note-off of a duration event; it answers for its owner.
class CMidiDurationEndEvent : public CMidiTrackEvent
{
public:
    CMidiDurationEndEvent(int nId, CMidiDurationEvent* pOwner, int nStatus);
    ~CMidiDurationEndEvent() override;

    int GetMessageCount() const override;
    DWORD GetStatusWord(int nIndex) const override;
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    bool IsIncluded(int nMode) const override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;

    CMidiDurationEvent* GetOwner() const { return m_pOwner; }
    void SetOwner(CMidiDurationEvent* pOwner) { m_pOwner = pOwner; }
    // The first piece of a split note whose end moved to a later piece.
    CMidiNote* GetAlternateNote() const { return m_pAlternateNote; }
    void SetAlternateNote(CMidiNote* pNote) { m_pAlternateNote = pNote; }

private:
    CMidiDurationEvent* m_pOwner;
    CMidiNote* m_pAlternateNote = nullptr;
};

class CMidiNote : public CMidiDurationEvent
{
public:
    CMidiNote* AsNote() override { return this; }
    // Status 0x90, all velocities and both offsets and durations alike.
    CMidiNote(int nId, int nKey, int nVelocity, int nTime, int nDuration);
    // 0x90, or 0x80 from the file reader; everything else 0.
    CMidiNote(int nId, int nStatus) : CMidiDurationEvent(nId, nStatus, MIDI_STATUS_NOTE_OFF) {}
    // Status, key, velocities, offsets, played duration and voice; notated
    // duration 0; no links, no groups, no instrument.
    CMidiNote(int nId, const CMidiNote& other);
    ~CMidiNote() override;

    bool IsSelected() const override;
    bool IsInRange() const override;
    CMidiTrackEvent* Clone() const override;
    CMidiTrackEvent* GetOriginEvent() override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    DWORD GetStatusWord(int nIndex) const override;
    DWORD GetShortMessage(int nIndex) const override;
    CString GetText() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    bool IsIncluded(int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    void SetInstrument(CMidiInstrument* pInstrument) override;
    // SetInstrument for a note of this class just made: alone, in no
    // measure and without instrument, only the instrument counts the use.
    void SetFirstInstrument(CMidiInstrument* pInstrument);
    // A note-on of velocity 0 reads as a note-off of this velocity.
    static constexpr int kZeroVelocityOff = 64;
    bool ReadData(MidiByteBuffer& reader) override;
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;
    void RelinkEndEvent() override;
    bool WriteSmfEnd(MidiByteBuffer& buffer, int nMode) const override;

    int GetKey() const { return m_nKey; }
    void SetKey(int nKey, bool bChain = false);
    int GetOnVelocity() const { return m_nOnVelocity; }
    int GetNotatedOnVelocity() const { return m_nNotatedOnVelocity; }
    int GetOffVelocity() const { return m_nOffVelocity; }
    int GetNotatedOffVelocity() const { return m_nNotatedOffVelocity; }
    // The on-velocity of a mode (1 notated, else played).
    int GetVelocity(int nMode) const { return nMode == MIDI_MODE_NOTATED ? m_nNotatedOnVelocity : m_nOnVelocity; }
    // Each clamps to 0-127; with bChain every piece of the chain too.
    void SetVelocities(int nPlayed, int nNotated, bool bChain = false);
    void SetOnVelocity(int nVelocity, bool bChain = false);
    void SetNotatedOnVelocity(int nVelocity, bool bChain = false);
    void SetOffVelocities(int nPlayed, int nNotated, bool bChain = false);
    void SetOffVelocity(int nVelocity, bool bChain = false);
    void SetDurations(int nPlayed, int nNotated);

    void SetVoice(int nVoice) { m_nVoice = nVoice; }
    // The linked note head's voice, else the own one (-1 none).
    int GetVoice() const;
    int GetOwnVoice() const { return m_nVoice; }

    CMidiNote* GetPreviousPiece() const { return m_pPreviousPiece; }
    CMidiNote* GetNextPiece() const { return m_pNextPiece; }
    CMidiNote* GetFirstPiece();
    CMidiNote* GetLastPiece();
    const CMidiNote* GetFirstPiece() const;
    const CMidiNote* GetLastPiece() const;
    // The end event of the chain's last piece.
    CMidiDurationEndEvent* GetEndEvent() const;
    // Sum of the pieces' played (0) or notated (1) durations from the first.
    int GetTotalDuration(int nMode) const;
    void SetNextPiece(CMidiNote* pNote);
    void SetPreviousPiece(CMidiNote* pNote);

    CMidiNote* GetPreviousLinkedNote() const { return m_pExtras ? m_pExtras->pPreviousLinked : nullptr; }
    CMidiNote* GetNextLinkedNote() const { return m_pExtras ? m_pExtras->pNextLinked : nullptr; }
    void SetNextLinkedNote(CMidiNote* pNote);
    void SetPreviousLinkedNote(CMidiNote* pNote);
    // The same links under the names the performance groups use.
    CMidiNote* GetPreviousOrnamentNote() const { return GetPreviousLinkedNote(); }
    CMidiNote* GetNextOrnamentNote() const { return GetNextLinkedNote(); }
    void SetNextOrnamentNote(CMidiNote* pNote) { SetNextLinkedNote(pNote); }
    void SetPreviousOrnamentNote(CMidiNote* pNote) { SetPreviousLinkedNote(pNote); }

    // Key, velocities (clamped), offsets, played duration, voice and
    // instrument; drops the linked-note links.
    void CopyFrom(const CMidiNote& other);

    bool AddGroup(CMidiNoteGroup* pGroup);
    bool RemoveGroup(CMidiNoteGroup* pGroup);
    // Whether the group plays this note: membership, and for the ornament
    // kinds (12-19) the first ornament that joined wins; a glissando yields
    // only to the styles.
    bool IsInGroup(CMidiNoteGroup* pGroup) const;
    // Plain membership.
    bool HasGroup(const CMidiNoteGroup* pGroup) const;
    bool HasGroups() const { return m_pExtras && !m_pExtras->groups.empty(); }
    int GetGroupCount() const { return m_pExtras ? static_cast<int>(m_pExtras->groups.size()) : 0; }
    CMidiNoteGroup* GetGroup(int nIndex) const { return m_pExtras->groups[static_cast<size_t>(nIndex)]; }
    void ReapplyGroups();

    // Links the score note head and takes its voice.
    void LinkNoteChunk(CScoreSyncObject* pChunk);
    // The linked score note head, or null.
    IMidiNoteChunk* GetNoteChunk() const;
    void FlushPendingUpdates();
    void RemoveEndEvent();

    // Scratch of the transcription into notation.
    CScoreSyncObject* GetTranscribedChunk() const { return m_pExtras ? m_pExtras->pTranscribedChunk : nullptr; }
    void SetTranscribedChunk(CScoreSyncObject* pChunk)
    {
        if (pChunk || m_pExtras)
            MakeExtras().pTranscribedChunk = pChunk;
    }
    CScoreSyncObject* GetTranscribedObject() const { return m_pExtras ? m_pExtras->pTranscribedObject : nullptr; }
    void SetTranscribedObject(CScoreSyncObject* pObject)
    {
        if (pObject || m_pExtras)
            MakeExtras().pTranscribedObject = pObject;
    }

    // Undoable edits; the callers open the groups.
    void ChangeDuration(EditTransaction* pTransaction, int nDuration);
    void ChangeTimeAndDuration(EditTransaction* pTransaction, int nTime, int nDuration);
    void ChangeKeyVelocity(EditTransaction* pTransaction, int nKey, int nVelocity);
    void ChangeKey(EditTransaction* pTransaction, int nKey);
    void ChangeVelocity(EditTransaction* pTransaction, int nVelocity);
    CMidiNote* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nDuration);

private:
    // What few notes have: performance groups, linked notes and the
    // transcription's scratch. Made on first use (a file's notes are many).
    struct Extras
    {
        std::vector<CMidiNoteGroup*> groups;
        CMidiNote* pPreviousLinked = nullptr;
        CMidiNote* pNextLinked = nullptr;
        CScoreSyncObject* pTranscribedChunk = nullptr;
        CScoreSyncObject* pTranscribedObject = nullptr;
    };
    Extras& MakeExtras();
    // Only a note being linked gets the extras.
    void PutPreviousLinked(CMidiNote* pNote)
    {
        if (pNote || m_pExtras)
            MakeExtras().pPreviousLinked = pNote;
    }
    void PutNextLinked(CMidiNote* pNote)
    {
        if (pNote || m_pExtras)
            MakeExtras().pNextLinked = pNote;
    }

    // Applies a setter to this piece and, with bChain, to every piece.
    template <typename Fn>
    void ForChain(bool bChain, Fn&& fn);
    // The pieces and linked notes before and after this one.
    std::vector<CMidiNote*> CollectChainAndLinked();
    // No pieces and no linked notes: the chain is this note alone.
    bool IsLone() const
    {
        return !m_pPreviousPiece && !m_pNextPiece &&
               (!m_pExtras || (!m_pExtras->pPreviousLinked && !m_pExtras->pNextLinked));
    }

    int m_nKey = 0;
    int m_nOnVelocity = 0;
    int m_nNotatedOnVelocity = 0;
    int m_nOffVelocity = 0;
    int m_nNotatedOffVelocity = 0;
    int m_nVoice = -1;
    CMidiNote* m_pPreviousPiece = nullptr;
    CMidiNote* m_pNextPiece = nullptr;
    std::unique_ptr<Extras> m_pExtras;
};

} // namespace bv
