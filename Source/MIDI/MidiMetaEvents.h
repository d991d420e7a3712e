// Meta events (status 0xFF): the family base, raw data of any type, numbers
// (sequence number, channel and port prefix), the SMPTE offset and the end
// of track.
#pragma once

#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiTrackEvent.h"

#include <functional>

namespace bv {

class IMidiEventChunk;

// Meta types with a meaning of their own.
enum MidiMetaType : int {
    MIDI_META_SEQUENCE_NUMBER = 0x00,
    MIDI_META_TEXT = 0x01,
    MIDI_META_COPYRIGHT = 0x02,
    MIDI_META_TRACK_NAME = 0x03,
    MIDI_META_INSTRUMENT_NAME = 0x04,
    MIDI_META_LYRIC = 0x05,
    MIDI_META_MARKER = 0x06,
    MIDI_META_CUE_POINT = 0x07,
    MIDI_META_PROGRAM_NAME = 0x08,
    MIDI_META_DEVICE_NAME = 0x09,
    MIDI_META_CHANNEL_PREFIX = 0x20,
    MIDI_META_PORT_PREFIX = 0x21,
    MIDI_META_END_OF_TRACK = 0x2F,
    MIDI_META_TEMPO = 0x51,
    MIDI_META_SMPTE = 0x54,
    MIDI_META_TIME_SIGNATURE = 0x58,
    MIDI_META_KEY_SIGNATURE = 0x59,
    MIDI_META_SEQUENCER = 0x7F,
};

// The name of a meta type ("# Undefined" for a type without one).
CString MidiMetaTypeName(int nMetaType);

class CMidiMetaEvent : public CMidiTrackEvent
{
public:
    ~CMidiMetaEvent() override;

    int GetSubType() const override { return m_nMetaType; }
    int GetMessageCount() const override { return 0; }
    DWORD GetStatusWord(int nIndex) const override { return MIDI_STATUS_META; }
    DWORD GetShortMessage(int nIndex) const override { return 0; }
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;

    // Reads the data part of nLength bytes.
    virtual bool ReadData(int nLength, MidiByteBuffer& reader) = 0;
    // The data bytes the event writes (after the length).
    virtual MidiByteVector GetDataBytes() const;
    // Sets the values from data bytes through ReadData.
    virtual void SetDataBytes(const MidiByteVector& bytes);

    int GetMetaType() const { return m_nMetaType; }
    // The linked meta chunk, or null.
    IMidiEventChunk* GetMetaChunk() const;
    // Hands GetDataBytes to the linked meta chunk as an undoable change.
    void UpdateMetaChunk(EditTransaction* pTransaction);

protected:
    CMidiMetaEvent(int nId, int nMetaType) : CMidiTrackEvent(nId, MIDI_STATUS_META), m_nMetaType(nMetaType) {}
    // FF, type, the length as a variable-length quantity, the bytes.
    bool WriteMeta(MidiByteBuffer& buffer, int nLength, const BYTE* pData) const;
    // The Delete of the value classes: the chunk deletes itself, or the
    // values are recorded and the event deleted.
    void DeleteMeta(EditTransaction* pTransaction, const std::function<void()>& recordValues)
    {
        DeleteLinked(pTransaction, [&] {
            recordValues();
            DeleteEvent(pTransaction);
        });
    }

    int m_nMetaType;
};

// Any meta type without a class of its own, held as raw bytes.
class CMidiMetaData : public CMidiMetaEvent
{
public:
    CMidiMetaData(int nId, int nMetaType);

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override;
    MidiByteVector GetDataBytes() const override { return m_data; }
    void SetDataBytes(const MidiByteVector& bytes) override { m_data = bytes; }

    const MidiByteVector& GetData() const { return m_data; }
    // Undoable; a linked event updates its chunk.
    void SetData(EditTransaction* pTransaction, const MidiByteVector& bytes);
    // Plain replacement.
    void AssignData(const MidiByteVector& bytes) { m_data = bytes; }
    void SetData(const MidiByteVector& bytes) { m_data = bytes; }

private:
    MidiByteVector m_data;
};

// Sequence number (0x00), channel prefix (0x20), port prefix (0x21).
class CMidiMetaNumber : public CMidiMetaEvent
{
public:
    // A width of 0 or less takes the type's default: 2 for 0x00, 1 for
    // 0x20 and 0x21, 4 otherwise.
    CMidiMetaNumber(int nId, int nMetaType, int nWidth = 0);

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override;

    using CMidiTrackEvent::SetValue;

    int GetWidth() const { return m_nWidth; }
    DWORD GetNumber() const { return m_nValue; }
    // Undoable; a linked event updates its chunk.
    void SetValue(EditTransaction* pTransaction, DWORD nValue);
    // Plain store.
    void StoreValue(DWORD nValue) { m_nValue = nValue; }
    void SetNumber(DWORD nValue) { m_nValue = nValue; }

    static int DefaultWidth(int nMetaType);

private:
    int m_nWidth;
    DWORD m_nValue = 0;
};

// SMPTE offset: hours, minutes, seconds, frames and fractional frames.
class CMidiMetaSMPTE : public CMidiMetaEvent
{
public:
    explicit CMidiMetaSMPTE(int nId);

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    int GetParamCount() const override { return 10; }
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override;

    int GetHours() const { return static_cast<int>(m_nTime & 0xFF); }
    int GetMinutes() const { return static_cast<int>((m_nTime >> 8) & 0xFF); }
    int GetSeconds() const { return static_cast<int>((m_nTime >> 16) & 0xFF); }
    int GetFrames() const { return static_cast<int>((m_nTime >> 24) & 0xFF); }
    int GetFractionalFrames() const { return m_nFractionalFrames; }
    // Hours in bits 0-7, minutes 8-15, seconds 16-23, frames 24-31.
    DWORD GetOffsetWord() const { return m_nTime; }
    static DWORD MakeOffsetWord(int nHours, int nMinutes, int nSeconds, int nFrames);

    // Undoable; a linked event updates its chunk.
    void SetOffset(EditTransaction* pTransaction, int nHours, int nMinutes, int nSeconds, int nFrames,
                   int nFractionalFrames);
    // Plain store.
    void StoreOffset(int nHours, int nMinutes, int nSeconds, int nFrames, int nFractionalFrames);
    void SetOffset(DWORD nOffsetWord, BYTE nFractionalFrames);

private:
    DWORD m_nTime = 0;
    BYTE m_nFractionalFrames = 0;
};

// End of track; a track keeps at most one.
class CMidiMetaEOT : public CMidiMetaEvent
{
public:
    explicit CMidiMetaEOT(int nId);
    ~CMidiMetaEOT() override;

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    int MoveToTime(EditTransaction* pTransaction, int nTime) override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override { return true; }
};

} // namespace bv
