// System-exclusive messages (status 0xF0) and the other system messages,
// stored in files as escapes (status 0xF7) whose first byte is the type.
#pragma once

#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiTrackEvent.h"

namespace bv {

// The status text of a system message type ("Simple" for an unknown one).
CString MidiSystemMessageName(int nMessageType);

class CMidiSysExEvent : public CMidiTrackEvent
{
public:
    explicit CMidiSysExEvent(int nId);
    ~CMidiSysExEvent() override;

    CMidiTrackEvent* Clone() const override;
    int GetSubType() const override { return m_nMessageType; }
    int GetMessageCount() const override { return 0; }
    DWORD GetShortMessage(int nIndex) const override { return 0; }
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;

    // Reads nLength data bytes; false for a negative length or when fewer
    // bytes remain. Length 0 gives empty data.
    virtual bool ReadData(int nLength, MidiByteBuffer& reader);
    virtual MidiByteVector GetDataBytes() const;
    virtual void SetDataBytes(const MidiByteVector& bytes);

    int GetMessageType() const { return m_nMessageType; }
    // The bytes after the status (system common: after the type byte).
    const MidiByteVector& GetRawData() const { return m_data; }
    // The data as the data change records it (GetDataBytes), and its plain
    // replacement (SetDataBytes).
    MidiByteVector GetData() const { return GetDataBytes(); }
    void SetData(const MidiByteVector& bytes) { SetDataBytes(bytes); }
    // Undoable; a linked event hands the bytes to its element.
    void ChangeData(EditTransaction* pTransaction, const MidiByteVector& bytes);

protected:
    CMidiSysExEvent(int nId, int nStatus, int nMessageType);

    int m_nMessageType;
    MidiByteVector m_data;
};

class CMidiSysCommon : public CMidiSysExEvent
{
public:
    CMidiSysCommon(int nId, int nMessageType);

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override;
    MidiByteVector GetDataBytes() const override;
    void SetDataBytes(const MidiByteVector& bytes) override;
};

} // namespace bv
