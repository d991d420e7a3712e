// Text meta events: free texts, markers, cue points, program and device
// names, copyright notices, track names, instrument names and lyrics.
#pragma once

#include "MIDI/MidiMetaEvents.h"

namespace bv {

// One lyric syllable: its text and kind (' ' at the end of a word, '-'
// inside one), two numbers and an empty flag.
struct LyricEntry
{
    CString m_strText;
    char m_chKind = ' ';
    int m_nValue1 = 0;
    int m_nValue2 = 0;
    bool m_bEmpty = false;
};

// A lyric syllable with its time (played offset) and duration in ticks.
struct TimedLyric
{
    LyricEntry m_syllable;
    int m_nTime = 0;
    int m_nDuration = 0;
};

class CMidiMetaText : public CMidiMetaEvent
{
public:
    CMidiMetaText(int nId, int nMetaType) : CMidiMetaEvent(nId, nMetaType) {}

    CMidiTrackEvent* Clone() const override;
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    CMidiParam* CreateParam(int nIndex) override;
    bool ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam) override;
    CString GetParamText(int nIndex, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    // Length 0 gives an empty text; fewer bytes than the length give an
    // empty text too; false only for a negative length.
    bool ReadData(int nLength, MidiByteBuffer& reader) override;
    // The bytes of GetMetaText (an instrument name's channel prefix is not
    // part of its data).
    MidiByteVector GetDataBytes() const override;

    virtual CString GetMetaText() const;
    // No undo.
    virtual void SetText(const CString& strText);
    virtual void ChangeText(EditTransaction* pTransaction, const CString& strText);

    // The stored text.
    const CString& GetOwnText() const { return m_strText; }

protected:
    // Delete of the text classes after the class's own first step.
    void DeleteText(EditTransaction* pTransaction);
    // Gives the clone this event's offsets and text; answers it.
    template <class TText>
    TText* CloneTextInto(TText* pClone) const
    {
        WithOffsets(pClone)->SetText(GetMetaText());
        return pClone;
    }

    CString m_strText;
};

class CMidiCopyrightText : public CMidiMetaText
{
public:
    explicit CMidiCopyrightText(int nId);
    CMidiTrackEvent* Clone() const override;
};

class CMidiTrackNameText : public CMidiMetaText
{
public:
    explicit CMidiTrackNameText(int nId);

    CMidiTrackEvent* Clone() const override;
    bool AttachToMeasure(CMidiMeasure* pMeasure) override;
    bool DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete) override;
    CString GetMetaText() const override;
    void SetText(const CString& strText) override;
    void ChangeText(EditTransaction* pTransaction, const CString& strText) override;
};

class CMidiInstrumentNameText : public CMidiMetaText
{
public:
    explicit CMidiInstrumentNameText(int nId);

    CMidiTrackEvent* Clone() const override;
    // A channel prefix with the instrument's channel first, when linked.
    bool WriteSmf(MidiByteBuffer& buffer, int nMode) const override;
    void Delete(EditTransaction* pTransaction) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    CString GetMetaText() const override;
    void SetText(const CString& strText) override;

    CMidiInstrument* GetInstrument() const { return m_pInstrument; }
    // Links without undo.
    void SetInstrument(CMidiInstrument* pInstrument) { m_pInstrument = pInstrument; }

private:
    CMidiInstrument* m_pInstrument = nullptr;
};

class CMidiLyricText : public CMidiMetaText
{
public:
    explicit CMidiLyricText(int nId);

    CMidiTrackEvent* Clone() const override;
    CMidiParam* CreateParam(int nIndex) override;
    CMidiTrackEvent* InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime) override;
    void ChangeText(EditTransaction* pTransaction, const CString& strText) override;

    TimedLyric GetTimedLyric() const;
    // The syllable of an unlinked lyric text.
    static LyricEntry SyllableFromText(const CString& strText);
};

} // namespace bv
