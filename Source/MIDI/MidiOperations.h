// Undoable operations on the MIDI model. Every atom addresses its target by a
// MidiOpPath (part, system, track, measure, event) that is resolved again in
// the live model at every execution; value changes keep the old and the new
// value and invert by exchanging them, insertions and deletions keep what the
// other one needs to re-create the object under its old id. None merges.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "MIDI/MidiSystem.h"
#include "Score/Model/Operation.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidi;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiMeasure;
class CMidiTrackEvent;
class CMidiEvent;
class CMidiNote;
class CMidiKeyPressure;
class CMidiControlEvent;
class CMidiProgramChange;
class CMidiTempo;
class CMidiTimeSignature;
class CMidiMetaKeySignature;
class CMidiMetaNumber;
class CMidiMetaSMPTE;
class CMidiMetaData;
class CMidiMetaText;
class CMidiInstrumentNameText;
class CMidiSysExEvent;
class CMidiInstrument;
class MidiInstrumentList;
class CMidiChunk;
class CScoreObject;

// Base of the atoms that address one event: the path of the event's measure
// with the event's id at the event level.
class CMidiEventAtomOperation : public CMidiAtomOperation
{
protected:
    CMidiEventAtomOperation() = default;
    explicit CMidiEventAtomOperation(CMidiTrackEvent* pEvent);

    void SetEventPath(CMidiTrackEvent* pEvent);
    // Resolves the path down to the depth from scratch.
    bool Resolve();
    // Resolves the path; the event, or null when any level is gone.
    CMidiTrackEvent* ResolveEvent();
    CMidiTrack* ResolvedTrack() const;
    // The root, else the event's sequence.
    CMidi* ResolvedMidi(CMidiTrackEvent* pEvent) const;
};

// --- Insertion and deletion of events ---------------------------------------

class COpMidiEventIns : public CMidiAtomOperation
{
public:
    // Inserts a new event (id, offset from the system's start, status, kind)
    // into the measure.
    COpMidiEventIns(CMidiMeasure* pMeasure, UINT nId, int nOffset, int nStatus, int nKind = 0);

    COperation* CreateInverse() override;
    bool Execute() override;

    UINT GetEventId() const { return m_nEventId; }
    int GetOffset() const { return m_nOffset; }
    int GetStatus() const { return m_nStatus; }
    int GetKind() const { return m_nKind; }

private:
    friend class COpMidiEventDel;
    COpMidiEventIns() = default;

    UINT m_nEventId = 0;
    int m_nOffset = 0;
    int m_nStatus = 0;
    int m_nKind = 0;
};

class COpMidiEventDel : public CMidiEventAtomOperation
{
public:
    explicit COpMidiEventDel(CMidiTrackEvent* pEvent);

    COperation* CreateInverse() override;
    bool Execute() override;

    int GetOffset() const { return m_nOffset; }
    int GetStatus() const { return m_nStatus; }
    int GetKind() const { return m_nKind; }

private:
    friend class COpMidiEventIns;
    COpMidiEventDel() = default;

    int m_nOffset = 0;
    int m_nStatus = 0;
    int m_nKind = 0;
};

// --- Moving events and changing durations ------------------------------------

// Moves an event to an absolute time. After each execution the ids of the
// measure and system that hold the event are kept, so the inverse finds it
// where this move left it.
class COpMidiEventTimeChg : public CMidiEventAtomOperation
{
public:
    // nTolerance 1 lets a time equal to a measure's end stay in that measure.
    COpMidiEventTimeChg(CMidiTrackEvent* pEvent, int nTime, int nTolerance = 0);

    COperation* CreateInverse() override;
    bool Execute() override;

    int GetNewTime() const { return m_nNewTime; }
    int GetOldTime() const { return m_nOldTime; }
    UINT GetEndMeasureId() const { return m_nEndMeasureId; }
    UINT GetEndSystemId() const { return m_nEndSystemId; }

private:
    COpMidiEventTimeChg() = default;

    int m_nNewTime = 0;
    int m_nOldTime = 0;
    BYTE m_nTolerance = 0;
    UINT m_nEndMeasureId = 0;
    UINT m_nEndSystemId = 0;
};

class COpMidiEventTimeDurationChg : public CMidiEventAtomOperation
{
public:
    COpMidiEventTimeDurationChg(CMidiNote* pNote, int nTime, int nDuration);

    COperation* CreateInverse() override;
    bool Execute() override;

    UINT GetEndMeasureId() const { return m_nEndMeasureId; }
    UINT GetEndSystemId() const { return m_nEndSystemId; }

private:
    COpMidiEventTimeDurationChg() = default;

    int m_nNewTime = 0;
    int m_nOldTime = 0;
    int m_nNewDuration = 0;
    int m_nOldDuration = 0;
    UINT m_nEndMeasureId = 0;
    UINT m_nEndSystemId = 0;
};

class COpMidiEventDurationChg : public CMidiEventAtomOperation
{
public:
    COpMidiEventDurationChg(CMidiNote* pNote, int nDuration);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiEventDurationChg() = default;

    int m_nNewDuration = 0;
    int m_nOldDuration = 0;
};

// --- Values of events ----------------------------------------------------------

// Key and on-velocity of a note chain; the key of every piece too when the
// note has no score note chunk.
class COpMidiNoteChg : public CMidiEventAtomOperation
{
public:
    COpMidiNoteChg(CMidiNote* pNote, int nKey, int nVelocity);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiNoteChg() = default;

    int m_nNewKey = 0;
    int m_nOldKey = 0;
    int m_nNewVelocity = 0;
    int m_nOldVelocity = 0;
};

// The first data value of an event (CMidiTrackEvent::SetValue).
class COpMidiChannelPressureChg : public CMidiEventAtomOperation
{
public:
    COpMidiChannelPressureChg(CMidiTrackEvent* pEvent, int nValue);

    COperation* CreateInverse() override;
    bool Execute() override;

protected:
    COpMidiChannelPressureChg() = default;
    // Sets the value on the resolved event; null when the path is gone.
    CMidiTrackEvent* ApplyValue();

    int m_nNewValue = 0;
    int m_nOldValue = 0;
};

class COpMidiPitchBendChg : public CMidiEventAtomOperation
{
public:
    COpMidiPitchBendChg(CMidiTrackEvent* pEvent, int nBend);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiPitchBendChg() = default;

    int m_nNewValue = 0;
    int m_nOldValue = 0;
};

class COpMidiTempoChg : public CMidiEventAtomOperation
{
public:
    COpMidiTempoChg(CMidiTempo* pTempo, int nMicrosecondsPerQuarter);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiTempoChg() = default;

    int m_nNewValue = 0;
    int m_nOldValue = 0;
};

class COpMidiKeyPressureChg : public COpMidiChannelPressureChg
{
public:
    COpMidiKeyPressureChg(CMidiKeyPressure* pEvent, int nPressure, int nKey);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiKeyPressureChg() = default;

    int m_nNewKey = 0;
    int m_nOldKey = 0;
};

class COpMidiControlChg : public CMidiEventAtomOperation
{
public:
    COpMidiControlChg(CMidiControlEvent* pEvent, int nController, int nValue);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiControlChg() = default;

    int m_nNewController = 0;
    int m_nOldController = 0;
    int m_nNewValue = 0;
    int m_nOldValue = 0;
};

// Gives a channel event the instrument on a channel, creating one for a
// channel that no instrument uses.
class COpMidiEventChanChg : public CMidiEventAtomOperation
{
public:
    COpMidiEventChanChg(CMidiEvent* pEvent, int nChannel);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiEventChanChg() = default;

    BYTE m_nNewChannel = 0;
    BYTE m_nOldChannel = 0;
};

class COpMidiEventInstrChg : public CMidiEventAtomOperation
{
public:
    // A null instrument takes the event's instrument away.
    COpMidiEventInstrChg(CMidiEvent* pEvent, CMidiInstrument* pInstrument);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiEventInstrChg() = default;

    UINT m_nNewInstrumentId = 0;
    UINT m_nOldInstrumentId = 0;
};

class COpMidiPChChg : public CMidiEventAtomOperation
{
public:
    COpMidiPChChg(CMidiProgramChange* pEvent, int nProgram, bool bFollowsInstrument);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiPChChg() = default;

    BYTE m_nNewProgram = 0;
    BYTE m_nOldProgram = 0;
    BYTE m_nNewFollows = 0;
    BYTE m_nOldFollows = 0;
};

class COpMidiKeySignatureChg : public CMidiEventAtomOperation
{
public:
    COpMidiKeySignatureChg(CMidiMetaKeySignature* pEvent, int nKey, int nMode);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiKeySignatureChg() = default;

    int m_nNewKey = 0;
    int m_nOldKey = 0;
    int m_nNewMode = 0;
    int m_nOldMode = 0;
};

class COpMidiMetaNumberChg : public CMidiEventAtomOperation
{
public:
    COpMidiMetaNumberChg(CMidiMetaNumber* pEvent, DWORD nNumber);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiMetaNumberChg() = default;

    DWORD m_nNewNumber = 0;
    DWORD m_nOldNumber = 0;
};

class COpMidiSMPTEChg : public CMidiEventAtomOperation
{
public:
    // The offset as the SMPTE event keeps it: a 32-bit value and a byte.
    COpMidiSMPTEChg(CMidiMetaSMPTE* pEvent, DWORD nOffset, BYTE nFractionalFrames);
    // The five values: hours, minutes, seconds, frames, fractional frames.
    COpMidiSMPTEChg(CMidiMetaSMPTE* pEvent, int nHours, int nMinutes, int nSeconds, int nFrames,
                    int nFractionalFrames);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiSMPTEChg() = default;

    DWORD m_nNewOffset = 0;
    BYTE m_nNewFractionalFrames = 0;
    DWORD m_nOldOffset = 0;
    BYTE m_nOldFractionalFrames = 0;
};

class COpMidiMetaDataChg : public CMidiEventAtomOperation
{
public:
    COpMidiMetaDataChg(CMidiMetaData* pEvent, const std::vector<BYTE>& data);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiMetaDataChg() = default;

    std::vector<BYTE> m_newData;
    std::vector<BYTE> m_oldData;
};

class COpMidiSysExChg : public CMidiEventAtomOperation
{
public:
    COpMidiSysExChg(CMidiSysExEvent* pEvent, const std::vector<BYTE>& data);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiSysExChg() = default;

    std::vector<BYTE> m_newData;
    std::vector<BYTE> m_oldData;
};

class COpMidiTextChg : public CMidiEventAtomOperation
{
public:
    COpMidiTextChg(CMidiMetaText* pEvent, const CString& strText);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiTextChg() = default;

    CString m_strNewText;
    CString m_strOldText;
};

class COpMidiTextInstrChg : public CMidiEventAtomOperation
{
public:
    // A null instrument unlinks the name event.
    COpMidiTextInstrChg(CMidiInstrumentNameText* pEvent, CMidiInstrument* pInstrument);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiTextInstrChg() = default;

    UINT m_nNewInstrumentId = 0;
    UINT m_nOldInstrumentId = 0;
};

// Addressed at a MIDI system (depth 1) or at a time-signature event; both set
// the time signature of the system.
class COpMidiTimeSignatureChg : public CMidiEventAtomOperation
{
public:
    COpMidiTimeSignatureChg(CMidiSystem* pSystem, const MidiTimeSignatureRecord& values);
    COpMidiTimeSignatureChg(CMidiTimeSignature* pEvent, const MidiTimeSignatureRecord& values);

    COperation* CreateInverse() override;
    bool Execute() override;

    const MidiTimeSignatureRecord& GetNewValues() const { return m_new; }
    const MidiTimeSignatureRecord& GetOldValues() const { return m_old; }

private:
    COpMidiTimeSignatureChg() = default;

    MidiTimeSignatureRecord m_new;
    MidiTimeSignatureRecord m_old;
};

// --- The model ---------------------------------------------------------------

// Division (ticks per quarter) of the whole model; no path.
class COpMidiDivisionChg : public CMidiAtomOperation
{
public:
    COpMidiDivisionChg(CMidi* pMidi, int nDivision);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMidiDivisionChg() = default;

    int m_nNewDivision = 0;
    int m_nOldDivision = 0;
};

class COpMidiMeasureIns : public CMidiAtomOperation
{
public:
    COpMidiMeasureIns(CMidiTrack* pTrack, CMidiSystem* pSystem, UINT nId);

    COperation* CreateInverse() override;
    bool Execute() override;

    UINT GetMeasureId() const { return m_nMeasureId; }

private:
    friend class COpMidiMeasureDel;
    COpMidiMeasureIns() = default;

    UINT m_nMeasureId = 0;
};

class COpMidiMeasureDel : public CMidiAtomOperation
{
public:
    explicit COpMidiMeasureDel(CMidiMeasure* pMeasure);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiMeasureIns;
    COpMidiMeasureDel() = default;
};

class COpMidiSystemIns : public CMidiAtomOperation
{
public:
    COpMidiSystemIns(CMidiPart* pPart, UINT nId, int nIndex);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiSystemDel;
    COpMidiSystemIns() = default;

    UINT m_nSystemId = 0;
    int m_nIndex = 0;
};

class COpMidiSystemDel : public CMidiAtomOperation
{
public:
    explicit COpMidiSystemDel(CMidiSystem* pSystem);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiSystemIns;
    COpMidiSystemDel() = default;

    int m_nIndex = 0;
};

class COpMidiTrackIns : public CMidiAtomOperation
{
public:
    COpMidiTrackIns(CMidiPart* pPart, UINT nId, int nIndex, const CString& strName);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiTrackDel;
    COpMidiTrackIns() = default;

    UINT m_nTrackId = 0;
    int m_nIndex = 0;
    CString m_strName;
};

class COpMidiTrackDel : public CMidiAtomOperation
{
public:
    explicit COpMidiTrackDel(CMidiTrack* pTrack);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiTrackIns;
    COpMidiTrackDel() = default;

    int m_nIndex = 0;
    CString m_strName;
};

// --- Instruments ---------------------------------------------------------------

// The first path id holds the instrument's id; the instrument is found in the
// model's instrument list instead of along the path.
class COpMidiInstrumentBase : public CMidiAtomOperation
{
public:
    UINT GetInstrumentId() const { return m_path.m_ids[MIDIPATH_PART]; }

protected:
    explicit COpMidiInstrumentBase(UINT nInstrumentId);

    // False without a model or list, or when no instrument has the id; true
    // with *ppInstrument null for id 0.
    bool ResolveInstrument(MidiInstrumentList** ppList, CMidiInstrument** ppInstrument) const;
};

class COpMidiInstrumentIns : public COpMidiInstrumentBase
{
public:
    COpMidiInstrumentIns(UINT nId, int nProgram, int nPort, int nChannel, bool bPercussion, bool bFixedChannel);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiInstrumentDel;
    explicit COpMidiInstrumentIns(UINT nId) : COpMidiInstrumentBase(nId) {}

    BYTE m_nProgram = 0;
    int m_nPort = 0;
    BYTE m_nChannel = 0;
    bool m_bPercussion = false;
    bool m_bFixedChannel = false;
};

class COpMidiInstrumentDel : public COpMidiInstrumentBase
{
public:
    explicit COpMidiInstrumentDel(CMidiInstrument* pInstrument);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpMidiInstrumentIns;
    explicit COpMidiInstrumentDel(UINT nId) : COpMidiInstrumentBase(nId) {}

    BYTE m_nProgram = 0;
    int m_nPort = 0;
    BYTE m_nChannel = 0;
    bool m_bPercussion = false;
    bool m_bFixedChannel = false;
};

class COpMidiInstrumentChg : public COpMidiInstrumentBase
{
public:
    COpMidiInstrumentChg(CMidiInstrument* pInstrument, int nProgram);

    COperation* CreateInverse() override;
    bool Execute() override;

private:
    explicit COpMidiInstrumentChg(UINT nId) : COpMidiInstrumentBase(nId) {}

    BYTE m_nNewProgram = 0;
    BYTE m_nOldProgram = 0;
};

// --- MIDI chunks of the score ----------------------------------------------------

// The values that a MIDI chunk of the score keeps.
struct MidiChunkParams
{
    std::uint32_t m_nTag = 0;
    // From the start of the measure (whole note 0x2A000).
    std::int32_t m_nTime = 0;
    // 0-3, -1 none.
    std::int32_t m_nVoice = -1;
    // Meta type, or status of a system message; 0 otherwise.
    std::int32_t m_nSubtype = 0;
    std::int32_t m_nValue1 = 0;
    std::int32_t m_nValue2 = 0;
    std::vector<BYTE> m_data;

    bool operator==(const MidiChunkParams&) const = default;
};

// What the operation needs of the score's MIDI chunks. The notation elements
// register the real one; without it a chunk change does nothing and fails.
class IMidiChunkServices
{
public:
    virtual ~IMidiChunkServices() = default;
    // The chunk as the object a score path holds, and back (null when the
    // object is not a MIDI chunk).
    virtual CScoreObject* AsScoreObject(CMidiChunk* pChunk) = 0;
    virtual CMidiChunk* FromScoreObject(CScoreObject* pObject) = 0;
    // The score measure that holds the chunk, or null.
    virtual CScoreObject* GetMeasure(CMidiChunk* pChunk) = 0;
    virtual MidiChunkParams GetMidiParams(CMidiChunk* pChunk) = 0;
    virtual void SetMidiParams(CMidiChunk* pChunk, const MidiChunkParams& params) = 0;
};

// Returns the one it replaces (null to remove).
IMidiChunkServices* SetMidiChunkServices(IMidiChunkServices* pServices);
IMidiChunkServices* GetMidiChunkServices();

class COpMidiChunkChg : public CScoreAtomOperation
{
public:
    COpMidiChunkChg(CMidiChunk* pChunk, const MidiChunkParams& params);

    COperation* CreateInverse() override;
    bool Execute() override;

    const MidiChunkParams& GetNewParams() const { return m_new; }
    const MidiChunkParams& GetOldParams() const { return m_old; }

private:
    COpMidiChunkChg() = default;

    MidiChunkParams m_new;
    MidiChunkParams m_old;
};

} // namespace bv
