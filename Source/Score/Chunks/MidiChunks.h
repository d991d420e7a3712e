// MIDI event elements of the score: events without notation of their own
// that live in a staff's measure (controllers, pressure, pitch bend,
// program change, meta and system-exclusive messages). The track-name event
// (a meta event of type 3) carries its staff's name. Only the program change
// is drawn.
#pragma once

#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiOperations.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/ControlChangeSource.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidiSystem;

constexpr int kMetaTrackName = 3;
constexpr int kToolProgramChange = 16576;
constexpr int kUndoChangeControllerValue = 44147;
constexpr int kUndoInsertMidiEvent = 44181;

// The values of a MIDI event element (also the old and new values of
// COpMidiChunkChg).
using MidiChunkData = MidiChunkParams;

class CMidiChunk : public CMeasureChunk, public IMidiEventChunk
{
public:
    CMidiChunk(std::uint32_t id, std::uint32_t tag);
    ~CMidiChunk() override;

    // What the MIDI editor asks of the element behind an event.
    int GetEventVoice() override { return m_nVoice; }
    void ChangeEventVoice(EditTransaction* pTransaction, int nVoice) override;
    void MoveToSystem(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime) override;
    void DeleteChunk(EditTransaction* pTransaction) override;
    // Pressure, bend, program or controller value, by the element's tag.
    void ChangeEventValue(EditTransaction* pTransaction, int nValue) override;
    // The key of a key pressure.
    void ChangeEventKey(EditTransaction* pTransaction, int nKey) override;
    void ChangeEventData(EditTransaction* pTransaction, const std::vector<BYTE>& data) override;

    int GetSubKind() const override;
    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // Records the present values, so that undoing restores them.
    bool Delete(EditTransaction* pTransaction) override;
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;

    void GetData(MidiChunkData& data) const;
    MidiChunkData GetData() const;
    // Copies every field and lets the MIDI event refresh itself.
    virtual void SetData(const MidiChunkData& data);
    // COpMidiChunkChg with a recording transaction, else SetData.
    void ChangeData(EditTransaction* pTransaction, const MidiChunkData& data);
    // The MIDI editor moved the event: into the staff's measure of the bar of
    // the MIDI system when that differs, then to the time.
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, std::int32_t nTime);
    // Stores the time, moves to its position in the bar and re-times the
    // MIDI event.
    void SetTime(std::int32_t nTime);
    void ChangeValue1(EditTransaction* pTransaction, std::int32_t nValue);
    void ChangeValue2(EditTransaction* pTransaction, std::int32_t nValue);
    void ChangeBytes(EditTransaction* pTransaction, const std::vector<std::uint8_t>& data);

    std::int32_t GetTime() const { return m_nTime; }
    int GetVoice() const override { return m_nVoice; }
    std::int32_t GetSubtype() const { return m_nSubtype; }
    std::int32_t GetValue1() const { return m_nValue1; }
    std::int32_t GetValue2() const { return m_nValue2; }
    const std::vector<std::uint8_t>& GetBytes() const { return m_data; }
    void SetBytes(const std::vector<std::uint8_t>& data) { m_data = data; }

protected:
    // The class's fields after the common body.
    virtual void ReadOwnFields(EnfStreamReader& reader);
    virtual void WriteOwnFields(EnfStreamWriter& writer) const;
    // The MIDI partner follows the values.
    void RefreshMidiEvent();

    std::int32_t m_nTime = 0;
    std::int32_t m_nVoice = -1;
    std::int32_t m_nSubtype = 0;
    std::int32_t m_nValue1 = 0;
    std::int32_t m_nValue2 = 0;
    std::vector<std::uint8_t> m_data;
};

// Value 2 is the pressure.
class CChanPressureChunk : public CMidiChunk
{
public:
    explicit CChanPressureChunk(std::uint32_t id);

protected:
    CChanPressureChunk(std::uint32_t id, std::uint32_t tag);
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// Value 1 is the key, value 2 the pressure.
class CKeyPressureChunk : public CChanPressureChunk
{
public:
    explicit CKeyPressureChunk(std::uint32_t id);

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// Value 1 is the controller number, value 2 its value; its one event is
// linked through the controller interface.
class CControlEvChunk : public CMidiChunk, public CControlChangeSource
{
public:
    explicit CControlEvChunk(std::uint32_t id);

    void SetData(const MidiChunkData& data) override;

    int GetEventCount() const override;
    int GetEventVoice(int nIndex) const override;
    int GetController(int nIndex) const override;
    int GetValue(int nIndex) const override;
    void ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue) override;
    std::int32_t GetEventTime(int nIndex) const override;
    void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) override;

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// Value 1 is the bend, -8192 to 8191 (0 no bend).
class CPitchBendChunk : public CMidiChunk
{
public:
    explicit CPitchBendChunk(std::uint32_t id);

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// Value 1 is the program; drawn above the staff, for voices 2 and 3 below.
class CProgramChangeChunk : public CMidiChunk
{
public:
    static constexpr std::int32_t kPitchAbove = 0x8800C00;
    static constexpr std::int32_t kPitchBelow = 0x87FFC00;

    explicit CProgramChangeChunk(std::uint32_t id);

    std::int32_t GetPitch() const override;
    bool IsBelowStaff() const { return m_nVoice == 2 || m_nVoice == 3; }
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // Never for print.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    // The low 8 bits are compared.
    void ChangeProgram(EditTransaction* pTransaction, int nProgram);

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

class CMetaEvChunk : public CMidiChunk
{
public:
    CMetaEvChunk(std::uint32_t id, int nMetaType);

    // The text of a text meta event of the chunk's type (its data bytes).
    CString GetText() const;
    // Direct: the data bytes become the text's bytes.
    void SetText(const CString& strText);
    // Stores the position and keeps the measure's list in order.
    void SetPosition(std::int32_t nPosition);
    // Undoable with a recording transaction.
    void ChangeText(EditTransaction* pTransaction, const CString& strText);

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// A system-exclusive message (subtype 240) or a system message of another
// status (sent as 0xF7 with the subtype as its kind).
class CSysExEvChunk : public CMidiChunk
{
public:
    CSysExEvChunk(std::uint32_t id, int nStatus);

    // 0xF0 for subtype 240, else 0xF7.
    int GetMidiStatus() const { return m_nSubtype == 0xF0 ? 0xF0 : 0xF7; }

protected:
    void ReadOwnFields(EnfStreamReader& reader) override;
    void WriteOwnFields(EnfStreamWriter& writer) const override;
};

// Insertions: COpMeasureChunkIns (position 0 unless stated) under the id,
// then the values through ChangeData. Each answers the new element, null
// when none was made.
CChanPressureChunk* InsertChannelPressure(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                          std::int32_t nTime, int nVoice, int nPressure);
CKeyPressureChunk* InsertKeyPressure(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                     std::int32_t nTime, int nVoice, int nPressure, int nKey);
CControlEvChunk* InsertControlEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                    std::int32_t nTime, int nVoice, int nController, int nValue);
CPitchBendChunk* InsertPitchBend(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                 std::int32_t nTime, int nVoice, int nBend);
// At the position of the time.
CProgramChangeChunk* InsertProgramChange(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                         std::int32_t nTime, int nVoice, int nProgram);
CMetaEvChunk* InsertMetaEventBytes(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                   int nMetaType, std::int32_t nTime, const std::vector<std::uint8_t>& bytes);
// A text meta event of the type with the text as its data.
CMetaEvChunk* InsertMetaEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nMetaType,
                              std::int32_t nTime, const CString& strText);
CSysExEvChunk* InsertSysExEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nStatus,
                                std::int32_t nTime, const std::vector<std::uint8_t>& bytes);
// One pan controller per voice in the staff's first measure (controller 10,
// value (v & 0x7F) x 128, time 0), each in its own undo group.
void InsertStaffPan(EditTransaction* pTransaction, CStaff* pStaff, int nPan);

// Makes the element classes answer COpMidiChunkChg.
void RegisterMidiChunkServices();

} // namespace bv
