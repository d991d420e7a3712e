// Tempo, time-signature and key-signature meta events. Tempo and time
// signature also go to the sequencer during playback as command words.
#pragma once

#include "MIDI/MidiMetaEvents.h"

namespace bv {

class ITempoChange;

// Sequencer commands that travel in the message word.
enum MidiSequencerCommand : int {
    MIDI_SEQCMD_LOCK = 0x81,
    MIDI_SEQCMD_TRANSPOSE = 0x82,
    MIDI_SEQCMD_TEMPO = 0x89,
    MIDI_SEQCMD_TIME_SIGNATURE = 0x93,
};

// A command word: the command byte in bits 24-31 (bit 31 set for every
// command 0x80-0xFF), the value in bits 0-23.
constexpr DWORD MakeSequencerCommand24(int nCommand, DWORD nValue)
{
    return (DWORD(nCommand & 0xFF) << 24) | (nValue & 0xFFFFFF);
}

// a in bits 12-23, b in bits 0-11.
constexpr DWORD MakeSequencerCommand12(int nCommand, DWORD a, DWORD b)
{
    return (DWORD(nCommand & 0xFF) << 24) | ((a & 0xFFF) << 12) | (b & 0xFFF);
}

// Port in bits 16-22, value in bits 0-15.
constexpr DWORD MakeSequencerCommand16(int nCommand, int nPort, DWORD nValue)
{
    return (DWORD(nCommand & 0xFF) << 24) | ((DWORD(nPort) & 0x7F) << 16) | (nValue & 0xFFFF);
}

// Port in bits 16-22, channel in bits 12-15, value in bits 0-11.
constexpr DWORD MakeSequencerChannelCommand(int nCommand, int nPort, int nChannel, int nValue)
{
    return (DWORD(nCommand & 0xFF) << 24) | ((DWORD(nPort) & 0x7F) << 16) | ((DWORD(nChannel) & 0xF) << 12) |
           (DWORD(nValue) & 0xFFF);
}

// port * 16 + channel, the port limited to seven bits; the source and
// target of the channel-move command.
constexpr DWORD PortChannelIndex(int nPort, int nChannel)
{
    return ((DWORD(nPort) & 0x7F) << 4) | (DWORD(nChannel) & 0xF);
}

// 60,000,000 / x for x above 0, else 0; also beats per minute to
// microseconds per quarter.
int MicrosecondsPerQuarterToBpm(int nValue);

// The number of times the denominator can be halved while it is above 1.
int MidiDenominatorPower(int nDenominator);

class CMidiTempo : public CMidiMetaEvent
{
public:
    explicit CMidiTempo(int nId);
    ~CMidiTempo() override;

    CMidiTrackEvent* Clone() const override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    int GetMessageCount() const override { return 1; }
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    int MoveToTime(EditTransaction* pTransaction, int nTime) override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    // Microseconds per quarter.
    void SetValue(int nValue) override { m_nMicrosecondsPerQuarter = nValue; }
    int GetValue() const override { return m_nMicrosecondsPerQuarter; }
    bool ReadData(int nLength, MidiByteBuffer& reader) override;

    int GetMicrosecondsPerQuarter() const { return m_nMicrosecondsPerQuarter; }
    int GetBpm() const { return MicrosecondsPerQuarterToBpm(m_nMicrosecondsPerQuarter); }
    // No undo; 0 for bpm <= 0.
    void SetBpm(int nBpm);
    // Undoable: through the tempo chunk, the score's default tempo or the
    // MIDI operation.
    void SetTempo(EditTransaction* pTransaction, int nMicrosecondsPerQuarter);

    void LinkTempoChunk(CScoreSyncObject* pChunk);
    ITempoChange* GetTempoChunk() const;

private:
    int m_nMicrosecondsPerQuarter = 500000;
};

// Shows and changes the time signature of its system; holds no values.
class CMidiTimeSignature : public CMidiMetaEvent
{
public:
    explicit CMidiTimeSignature(int nId);
    ~CMidiTimeSignature() override;

    CMidiTrackEvent* Clone() const override;
    bool SetPlayedOffset(int nOffset) override;
    bool SetNotatedOffset(int nOffset) override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    int GetMessageCount() const override { return 1; }
    DWORD GetShortMessage(int nIndex) const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    int GetParamCount() const override { return 9; }
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    // A numerator or denominator 0 is read but not applied.
    bool ReadData(int nLength, MidiByteBuffer& reader) override;

    // Numerator, denominator, MIDI clocks, notated 32nds of the system;
    // 4, 4, 120, 8 without one.
    void GetValues(int& nNumerator, int& nDenominator, int& nClocks, int& n32nds) const;
    void ChangeTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator, int nClocks,
                             int n32nds);
};

class CMidiMetaKeySignature : public CMidiMetaEvent
{
public:
    explicit CMidiMetaKeySignature(int nId);
    ~CMidiMetaKeySignature() override;

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    int GetParamCount() const override { return 7; }
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamLabel(int nIndex) const override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    bool ReadData(int nLength, MidiByteBuffer& reader) override;

    // -7 (flats) to 7 (sharps).
    int GetKey() const { return m_nKey; }
    // 0 major, 1 minor.
    int GetMode() const { return m_nMode; }
    // No undo; clamped.
    void SetKey(int nKey);
    void SetMode(int nMode);
    void ChangeKeySignature(EditTransaction* pTransaction, int nKey, int nMode);
    void ChangeMode(EditTransaction* pTransaction, int nMode);

private:
    int m_nKey = 0;
    int m_nMode = 0;
};

} // namespace bv
