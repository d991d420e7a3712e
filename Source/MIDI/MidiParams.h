// The editable fields of a MIDI event (status, channel or voice, time,
// duration, pitch and the values P1-P5): each field is a parameter that
// knows its value and the event's value, shows itself as text, parses text
// back, opens an in-place editor control and hands a change back to the
// event as an undoable edit.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Controls/ComboBox.h"
#include "MIDI/ColorPickers.h"
#include "Controls/Edit.h"
#include "WinApi/WindowFunctions.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidi;
class CMidiSystem;
class CMidiTrackEvent;
class EditTransaction;

// Field indexes of an event's parameters.
enum MidiParamIndex : int {
    MIDIPARAM_STATUS = 0,
    MIDIPARAM_CHANNEL = 1,
    MIDIPARAM_TIME = 2,
    MIDIPARAM_DURATION = 3,
    MIDIPARAM_PITCH = 4,
    MIDIPARAM_P1 = 5,
    MIDIPARAM_P2 = 6,
    MIDIPARAM_P3 = 7,
    MIDIPARAM_P4 = 8,
    MIDIPARAM_P5 = 9,
};

// Application settings the parameters read.
constexpr UINT kMidiSettingTimeDisplay = 1282;      // 1: times as plain ticks
constexpr UINT kMidiSettingVelocityDisplay = 1283;  // 0: velocities in percent
constexpr UINT kMidiSettingChannelColor = 1284;     // 1284-1299 channel colours
constexpr UINT kMidiSettingVoiceColor = 1554;       // 1554-1557 voice colours

// Window styles of the in-place editors.
constexpr DWORD kMidiParamWsTabStop = 0x00010000;
constexpr DWORD kMidiParamWsVScroll = 0x00200000;
constexpr DWORD kMidiParamEsAutoHScroll = 0x0080;
constexpr DWORD kMidiParamCbsDropDownList = 0x0003;
// Child, visible, bordered, tab-stop edit box with horizontal scrolling.
constexpr DWORD kMidiParamEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | kMidiParamWsTabStop | kMidiParamEsAutoHScroll;
// Child, visible, tab-stop drop-down list with strings and a vertical scroll bar.
constexpr DWORD kMidiParamComboStyle = WS_CHILD | WS_VISIBLE | kMidiParamWsTabStop | kMidiParamWsVScroll |
                                       kMidiParamCbsDropDownList | CBS_HASSTRINGS;

class CMidiParam
{
public:
    CMidiParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    virtual ~CMidiParam();
    CMidiParam(const CMidiParam&) = delete;
    CMidiParam& operator=(const CMidiParam&) = delete;

    virtual CMidiTrackEvent* GetEvent() const;
    // Characters an editor accepts; empty: any character.
    virtual CString GetAllowedChars() const;
    virtual CString GetText() const;
    virtual bool Validate(const CString& strText) const = 0;
    // Whether a value was taken from the text.
    virtual bool Parse(const CString& strText) = 0;
    virtual bool IsChanged() const;
    // A new child control at the rectangle (the caller owns it), or null.
    virtual CWnd* CreateEditor(const CRect& rect, CWnd* pParent, UINT nId);
    // Whether a value was taken from the control.
    virtual bool ReadEditor(CWnd* pControl);
    // Hands a changed value to the event as an undoable edit.
    virtual bool Apply(EditTransaction* pTransaction);
    virtual void Reload();

    int GetIndex() const { return m_nIndex; }
    const CString& GetLabel() const { return m_strLabel; }
    // 1 notated times and durations, any other value played ones.
    int GetTimeMode() const { return m_nTimeMode; }
    void SetTimeMode(int nMode) { m_nTimeMode = nMode; }

protected:
    int m_nIndex;
    CString m_strLabel;
    CMidiTrackEvent* m_pEvent;
    int m_nTimeMode = 1;
};

class CMidiNumericParam : public CMidiParam
{
public:
    CMidiNumericParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel, int nRadix = 10);

    CString GetAllowedChars() const override;
    CString GetText() const override;
    bool Validate(const CString& strText) const override;
    bool Parse(const CString& strText) override;
    bool IsChanged() const override;
    CWnd* CreateEditor(const CRect& rect, CWnd* pParent, UINT nId) override;
    bool ReadEditor(CWnd* pControl) override;
    void Reload() override;

    virtual int GetValue() const;
    virtual bool IsInBounds(int nValue) const;
    virtual void SetValue(int nValue);

    int GetEventValue() const { return m_nEventValue; }
    int GetRadix() const { return m_nRadix; }

protected:
    // The value a combo entry stands for.
    virtual int ValueFromComboIndex(int nIndex) const { return nIndex; }
    // Kinds edited in a drop-down list fill it here.
    virtual bool HasList() const { return false; }
    virtual void FillCombo(CComboBox& /*combo*/) const {}
    // Reads the number at the start of the text (white space and a sign
    // allowed, saturating at the int range); answers whether a value is taken
    // by the numeric rule.
    bool ParseNumber(const CString& strText, int& nValue) const;
    // The numeric Validate rule.
    bool ValidateNumber(const CString& strText) const;
    // Reads the event's value; false when the event is not of the kind.
    virtual bool ReadEventValue(int& /*nValue*/) const { return false; }
    // Reload of the kinds that read their value from the event.
    void ReloadFromEvent();

    int m_nValue;
    int m_nEventValue;
    int m_nRadix;
};

class CMidiNumericBoundParam : public CMidiNumericParam
{
public:
    CMidiNumericBoundParam(int nValue, int nMinimum, int nMaximum, CMidiTrackEvent* pEvent, int nIndex,
                           const CString& strLabel, int nRadix = 10, UINT nPercentSetting = 0);

    CString GetText() const override;
    bool Parse(const CString& strText) override;
    bool IsInBounds(int nValue) const override;
    void SetValue(int nValue) override;

    int GetMinimum() const { return m_nMinimum; }
    int GetMaximum() const { return m_nMaximum; }
    UINT GetPercentSetting() const { return m_nPercentSetting; }
    // The value is shown and entered as a percentage of the range.
    bool IsPercentMode() const;

protected:
    int ValueFromComboIndex(int nIndex) const override { return nIndex + m_nMinimum; }

    int m_nMinimum;
    int m_nMaximum;
    UINT m_nPercentSetting;
};

// A bounded value that Reload reads from the event (ReadEventValue).
class CMidiEventValueParam : public CMidiNumericBoundParam
{
public:
    using CMidiNumericBoundParam::CMidiNumericBoundParam;
    void Reload() override { ReloadFromEvent(); }
};

class CMidiChannelParam : public CMidiEventValueParam
{
public:
    CMidiChannelParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiChannelParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

    CWnd* CreateEditor(const CRect& rect, CWnd* pParent, UINT nId) override;
    bool IsVoiceMode() const { return m_bVoiceMode != 0; }

protected:
    bool ReadEventValue(int& nValue) const override;

private:
    void InitMode();

    BYTE m_bVoiceMode = 0;
};

class CMidiInstrumentParam : public CMidiEventValueParam
{
public:
    CMidiInstrumentParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiInstrumentParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
};

class CMidiPitchParam : public CMidiEventValueParam
{
public:
    CMidiPitchParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiPitchParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    void SetValue(int nValue) override;

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
    int ValueFromComboIndex(int nIndex) const override { return 127 - nIndex; }
};

class CMidiKeySignatureParam : public CMidiEventValueParam
{
public:
    CMidiKeySignatureParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiKeySignatureParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CString GetText() const override;

    // "n b", "C" or "n #".
    static CString KeyText(int nKey);

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
    int ValueFromComboIndex(int nIndex) const override { return nIndex - 7; }
};

class CMidiTonalityParam : public CMidiEventValueParam
{
public:
    CMidiTonalityParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiTonalityParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CString GetText() const override;

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
    int ValueFromComboIndex(int nIndex) const override { return nIndex; }
};

class CMidiMetrumNumerator : public CMidiEventValueParam
{
public:
    CMidiMetrumNumerator(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiMetrumNumerator(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
};

class CMidiMetrumDenominator : public CMidiEventValueParam
{
public:
    CMidiMetrumDenominator(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);
    CMidiMetrumDenominator(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

protected:
    bool ReadEventValue(int& nValue) const override;
    bool HasList() const override { return true; }
    void FillCombo(CComboBox& combo) const override;
    int ValueFromComboIndex(int nIndex) const override;
};

// An absolute time in ticks (notated or played by the time mode).
class CMidiTimeParam : public CMidiNumericParam
{
public:
    CMidiTimeParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

    CString GetAllowedChars() const override;
    CString GetText() const override;
    bool Validate(const CString& strText) const override;
    bool Parse(const CString& strText) override;
    void Reload() override;
    void SetValue(int nValue) override;

    // The event's sequence, or null.
    CMidi* GetMidi() const;

protected:
    // Reads "%d:%d:%d" with missing fields 1, 1, 0.
    static void ScanPosition(const CString& strText, int& nMeasure, int& nBeat, int& nTick);
    // The event's time (or duration) in the time mode; false without a source.
    bool ReadEventValue(int& nValue) const override;
};

// A note's whole duration, over every measure its chain spans.
class CMidiDurationParam : public CMidiTimeParam
{
public:
    CMidiDurationParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel);

    CString GetText() const override;
    bool Validate(const CString& strText) const override;
    bool Parse(const CString& strText) override;

    // The system of the event's measure, or null.
    CMidiSystem* GetSystem() const;

protected:
    bool ReadEventValue(int& nValue) const override;
};

class CMidiStringParam : public CMidiParam
{
public:
    // nMaxLength -1: unlimited.
    CMidiStringParam(const CString& strText, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel,
                     int nMaxLength = -1);

    CString GetText() const override;
    bool Validate(const CString& strText) const override;
    bool Parse(const CString& strText) override;
    bool IsChanged() const override;
    CWnd* CreateEditor(const CRect& rect, CWnd* pParent, UINT nId) override;
    void Reload() override;

    const CString& GetEventText() const { return m_strEventText; }
    int GetMaxLength() const { return m_nMaxLength; }

protected:
    CString m_strText;
    CString m_strEventText;
    int m_nMaxLength;
};

class CMidiHexDataParam : public CMidiParam
{
public:
    CMidiHexDataParam(int nLength, const BYTE* pBytes, CMidiTrackEvent* pEvent, int nIndex,
                      const CString& strLabel);

    CString GetAllowedChars() const override;
    CString GetText() const override;
    bool Validate(const CString& strText) const override;
    // Tokens of one or two hex digits, one byte each; a longer token
    // rejects the whole text.
    bool Parse(const CString& strText) override;
    bool IsChanged() const override;
    CWnd* CreateEditor(const CRect& rect, CWnd* pParent, UINT nId) override;
    void Reload() override;

    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    const std::vector<BYTE>& GetEventBytes() const { return m_eventBytes; }

protected:
    std::vector<BYTE> m_bytes;
    std::vector<BYTE> m_eventBytes;
};

// In-place editor controls of the parameters. They refer to their
// parameter, which must outlive them.

// Posted by an editor to its owner when it confirms a value; the long
// parameter is the CMidiParam*.
constexpr UINT WM_MIDIPARAM_CHANGED = 0x0464;

// The edit box: shows the parameter's text and refuses, with a beep, a typed
// printable character outside the parameter's allowed characters.
class CMidiParamEdit : public CEdit
{
    DECLARE_MESSAGE_MAP()

public:
    explicit CMidiParamEdit(CMidiParam* pParam);
    ~CMidiParamEdit() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
    CMidiParam* GetParam() const { return m_pParam; }
    // Whether the typed character may enter the text.
    bool IsCharAllowed(unsigned int nChar) const;

    // Shows the parameter's text.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Beeps at and drops a character the parameter does not allow.
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Focus leaves (reflected notification): keeps a valid value in the
    // parameter; an invalid one beeps and takes the focus back.
    void OnKillFocus();
    using CEdit::OnKillFocus;

private:
    CMidiParam* m_pParam;
};

// The drop-down list.
class CMidiParamCombo : public CComboBox
{
    DECLARE_MESSAGE_MAP()

public:
    explicit CMidiParamCombo(CMidiParam* pParam);
    ~CMidiParamCombo() override;
    CMidiParam* GetParam() const { return m_pParam; }

    // Selects the entry at the parameter's value.
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Beeps at and drops a character the parameter does not allow.
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Focus leaves (reflected notification): a valid choice is posted to the
    // owner; an invalid one beeps and takes the focus back.
    void OnKillFocus();
    using CComboBox::OnKillFocus;
    // The selection changes (reflected notification): a valid choice is
    // posted to the owner.
    void OnSelChange();
    // Enter confirms the shown entry (posted to the owner); Escape makes
    // the parameter forget its unapplied value. Both keys are consumed.
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    CMidiParam* m_pParam;
};

// The drop-down list whose entries carry a colour.
// The channel editor: the parameter list's behaviour on the colour combo.
class CMidiColorParamCombo : public CColorCombo
{
    DECLARE_MESSAGE_MAP()

public:
    explicit CMidiColorParamCombo(CMidiParam* pParam);
    ~CMidiColorParamCombo() override;
    CMidiParam* GetParam() const { return m_pParam; }

    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus();
    using CComboBox::OnKillFocus;
    void OnSelChange();
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    CMidiParam* m_pParam;
};

// Writes the editors back into their parameters and applies them to the
// event (params and editors have one entry per parameter index, at most 10;
// null where there is none). A note of a score-linked sequence is changed
// unrecorded and its measures are transcribed again in one recorded "Move
// note pitch/time" group. Answers whether anything changed.
bool ApplyMidiEventParams(CMidiTrackEvent* pEvent, const std::vector<CMidiParam*>& params,
                          const std::vector<CWnd*>& editors);

} // namespace bv
