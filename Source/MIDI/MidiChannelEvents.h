// The channel events other than notes: controllers, channel and key
// pressure, pitch bend and program change.
#pragma once

#include "MIDI/MidiTrackEvent.h"

namespace bv {

class IControlChange;
class IMidiEventChunk;

// The controller's name (resource text 20580 + n, n clamped to 0-127).
CString MidiControllerName(int nController);

// Two numbers live here: the controller and its data value. The virtual GetValue and SetValue work
// on the controller number, so code that holds only a base pointer does not reach the data value
// through them; that takes GetControlValue and SetControlValue.
class CMidiControlEvent : public CMidiEvent
{
public:
    explicit CMidiControlEvent(int nId);
    ~CMidiControlEvent() override;

    CMidiTrackEvent* Clone() const override;
    // The subtype is the controller number, so it only means something beside the event's status:
    // another kind of event may return the same number for something else.
    int GetSubType() const override { return m_nController; }
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    int GetParamCount() const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    int MoveToTime(EditTransaction* pTransaction, int nTime) override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    // The controller number.
    void SetValue(int nValue) override;
    int GetValue() const override { return m_nController; }
    int GetChannel() const override;
    bool ReadData(MidiByteBuffer& reader) override;
    void ChangeVoice(EditTransaction* pTransaction, int nVoice) override;

    int GetController() const { return m_nController; }
    // Records nothing for undo; ChangeControl is the undoable way. The number is stored before
    // OrderKeyChanged runs, so whatever that triggers already sees the new controller. A direct
    // write to m_nController would leave the notification out.
    void SetController(int nController)
    {
        m_nController = nController;
        OrderKeyChanged();
    }
    int GetControlValue() const { return m_nValue; }
    // Masked to 14 bits for controllers 0-31, to 7 bits otherwise; answers
    // the stored value.
    int SetControlValue(int nValue);
    // Replaces the LSB of a coarse controller; the value of the others.
    void SetDataByte(int nByte);
    // The MSB of a coarse controller (LSB cleared); 0 for the others.
    void SetCoarseByte(int nByte);
    // The MSB for controllers 0-31, the value otherwise.
    int GetDataByte() const;
    // The lower bound matters because an event without a controller holds -1, which must not count
    // as coarse. Controllers 0 and 31 are coarse, 32 is not.
    bool IsCoarseController() const { return m_nController >= 0 && m_nController < 32; }
    bool HasSevenBitValue() const { return !IsCoarseController(); }

    void LinkControlChunk(IControlChange* pSource, int nIndex);
    // Null for an event that was never linked, so test it before use.
    IControlChange* GetSource() const { return m_pSource; }
    int GetSourceIndex() const { return m_nSourceIndex; }

    // Undoable; through the source when there is one.
    void ChangeControl(EditTransaction* pTransaction, int nController, int nValue);

private:
    int m_nController = -1;
    // For a coarse controller both data bytes are packed into one number: MSB 64 and LSB 5 give 64
    // * 128 + 5 = 8197. For the others it is the plain value from 0 to 127.
    int m_nValue = 0;
    IControlChange* m_pSource = nullptr;
    // Goes with m_pSource; -1 as long as no source is linked.
    int m_nSourceIndex = -1;
};

// Holds a single pressure value and also serves as the base of CMidiKeyPressure, which reuses that
// storage. The plain setters store what they get without a range check or an undo record;
// ChangePressure takes the transaction.
class CMidiChannelPressure : public CMidiEvent
{
public:
    explicit CMidiChannelPressure(int nId);
    ~CMidiChannelPressure() override;

    CMidiTrackEvent* Clone() const override;
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    void SetValue(int nValue) override { m_nPressure = nValue; }
    int GetValue() const override { return m_nPressure; }
    bool ReadData(MidiByteBuffer& reader) override;

    int GetPressure() const { return m_nPressure; }
    void SetPressure(int nPressure) { m_nPressure = nPressure; }
    void ChangePressure(EditTransaction* pTransaction, int nPressure);

protected:
    // For derived classes, which share the pressure handling but need a different status.
    CMidiChannelPressure(int nId, int nStatus);

    int m_nPressure = 0;
};

// Adds a key to the inherited pressure. GetValue and SetValue are not overridden, so they still
// mean the pressure and not the key.
class CMidiKeyPressure : public CMidiChannelPressure
{
public:
    explicit CMidiKeyPressure(int nId);

    CMidiTrackEvent* Clone() const override;
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(MidiByteBuffer& reader) override;

    int GetKey() const { return m_nKey; }
    // Clamped to 0-127.
    void SetKey(int nKey);
    void ChangeKey(EditTransaction* pTransaction, int nKey);

private:
    int m_nKey = 0;
};

// The bend is kept signed around 0, while a MIDI pitch bend message carries an unsigned 14-bit
// number with its centre at 8192. A bend of 0 therefore corresponds to 8192, and -8192 to 0.
class CMidiPitchBend : public CMidiEvent
{
public:
    explicit CMidiPitchBend(int nId);
    ~CMidiPitchBend() override;

    CMidiTrackEvent* Clone() const override;
    DWORD GetShortMessage(int nIndex) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    // Stores the number unchecked, so the caller has to keep it within -8192 to 8191.
    void SetValue(int nValue) override { m_nBend = nValue; }
    int GetValue() const override { return m_nBend; }
    bool ReadData(MidiByteBuffer& reader) override;

    // -8192 to 8191, 0 the centre.
    int GetBend() const { return m_nBend; }
    void SetBend(int nBend) { m_nBend = nBend; }
    void ChangeBend(EditTransaction* pTransaction, int nBend);

private:
    int m_nBend = 0;
};

// Keeps a program of its own and a flag that decides whether this program or the instrument's is
// in effect. Use GetProgram for what applies and GetOwnProgram for what the event itself stores;
// the two can differ while the flag is set.
class CMidiProgramChange : public CMidiEvent
{
public:
    explicit CMidiProgramChange(int nId);
    ~CMidiProgramChange() override;

    CMidiTrackEvent* Clone() const override;
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CString GetText() const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void OnMoved(EditTransaction* pTransaction) override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    int GetChannel() const override;
    bool ReadData(MidiByteBuffer& reader) override;
    void RelinkInstrument(EditTransaction* pTransaction) override;

    // The instrument's program when the event follows it, else its own.
    int GetProgram() const;
    int GetOwnProgram() const { return m_nProgram; }
    // Also sets the instrument's program when the event follows it.
    void SetProgram(int nProgram);
    bool FollowsInstrument() const { return m_bFollowsInstrument != 0; }
    // Changes the flag alone. The event's own program stays as it was and takes effect again once
    // following is switched off.
    void SetFollowsInstrument(bool bFollows) { m_bFollowsInstrument = bFollows ? 1 : 0; }

private:
    // The name of the effective program; empty for percussion or no list.
    CString GetProgramName() const;

    BYTE m_nProgram = 0;
    BYTE m_bFollowsInstrument = 0;
};

} // namespace bv
