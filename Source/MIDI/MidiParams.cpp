/*
 * Holds the editable copies of a MIDI event's values that the in-place editors work on, one
 * parameter object per value. A parameter keeps a working value beside the value last taken from
 * the event, and the difference between them decides whether Apply does anything. Input runs from
 * the control through ReadEditor and Parse or SetValue into the working value; Apply then hands
 * the parameter to the event and reloads it, so both values agree again. Subclasses supply the
 * reading of the event, the text form, the range and the list entries, and the controls at the end
 * filter the keys by the parameter's allowed characters.
 */
#include "MIDI/MidiParams.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"

#include "BVQtEvents.h"
#include "GDI/GdiObjects.h"
#include "Score/Model/Properties.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace bv {

namespace midi_param_detail {

int ReadSettingInt(UINT nId)
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    // Without an application object the answer is -1, which matches neither the 0 that percent
    // mode tests for nor the 1 that tick display tests for.
    return pOwner ? pOwner->GetSettingInt(nId) : -1;
}

DWORD ReadSettingDword(UINT nId)
{
    IPropertiesOwner* pOwner = GetGlobalApp();
    return pOwner ? pOwner->GetSettingDword(nId) : 0;
}

// Times and durations are shown and entered as plain ticks.
bool TimesAsTicks()
{
    // With any setting other than 1, a missing application included, times appear as
    // measure:beat:tick.
    return ReadSettingInt(kMidiSettingTimeDisplay) == 1;
}

bool IsSpace(char ch)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can have.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

int DigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    // Larger than the highest radix of 36, so the single comparison with the radix in ScanNumber
    // also ends the scan at punctuation and spaces.
    return 99;
}

// A number read the way strtol reads it: leading white space, a sign, the
// digits of the radix. End is where reading stopped (0 when no digit was
// read). The value saturates at the int range.
struct NumberScan
{
    long long value = 0;
    int end = 0;
    // Tells a real 0 apart from text without a number; both leave value at 0.
    bool digits = false;
};

NumberScan ScanNumber(const char* psz, int nLength, int nRadix, int nFrom = 0)
{
    NumberScan scan;
    // Until a digit is found the end stays at the starting position, so skipped spaces or a lone
    // sign count as not read: "-" gives end 0 and no digits.
    scan.end = nFrom;
    int i = nFrom;
    while (i < nLength && IsSpace(psz[i]))
        ++i;
    bool bNegative = false;
    if (i < nLength && (psz[i] == '+' || psz[i] == '-')) {
        bNegative = psz[i] == '-';
        ++i;
    }
    long long nValue = 0;
    const int nStart = i;
    while (i < nLength && DigitValue(psz[i]) < nRadix) {
        // Capping at 2147483648 in every round keeps long digit strings from overflowing, and it
        // still leaves room for INT_MIN: "-2147483648" comes out exactly, while "99999999999" ends
        // as 2147483647 after the clamp below.
        nValue = std::min<long long>(nValue * nRadix + DigitValue(psz[i]), static_cast<long long>(INT_MAX) + 1);
        ++i;
    }
    if (i == nStart)
        return scan;
    scan.digits = true;
    scan.end = i;
    scan.value = std::clamp<long long>(bNegative ? -nValue : nValue, INT_MIN, INT_MAX);
    return scan;
}

// "%d:%d:%d" as sscanf reads it; fields not read keep their defaults.
void ScanTriple(const CString& strText, int& a, int& b, int& c)
{
    const char* psz = strText;
    const int nLength = strText.GetLength();
    int* fields[3] = {&a, &b, &c};
    int nPos = 0;
    for (int f = 0; f < 3; ++f) {
        if (f > 0) {
            // The colon must follow the digits directly, while spaces after it are skipped by the
            // next scan. "3:2" sets a to 3 and b to 2 and leaves c alone; "3 :2" sets only a.
            if (nPos >= nLength || psz[nPos] != ':')
                return;
            ++nPos;
        }
        const NumberScan scan = ScanNumber(psz, nLength, 10, nPos);
        if (!scan.digits)
            return;
        *fields[f] = static_cast<int>(scan.value);
        nPos = scan.end;
    }
}

// The height of a font's cell as its record gives it (magnitude); 0 without
// a font.
int FontHeightMagnitude(CWnd* pParent)
{
    if (!pParent || !pParent->m_pFont)
        return 0;
    LOGFONT lf{};
    if (!pParent->m_pFont->GetLogFont(&lf))
        return 0;
    // lfHeight is negative when it gives the character height instead of the cell height; callers
    // only need the size.
    return std::abs(static_cast<int>(lf.lfHeight));
}

CWnd* CreateEditBox(CMidiParam* pParam, const CRect& rect, CWnd* pParent, UINT nId)
{
    // The unique_ptr deletes the control when the creation fails; on success release() hands the
    // raw pointer to the caller.
    auto pEdit = std::make_unique<CMidiParamEdit>(pParam);
    if (!pEdit->Create(kMidiParamEditStyle, rect, pParent, nId))
        return nullptr;
    if (pParent && pParent->m_pFont)
        pEdit->SetFont(pParent->m_pFont);
    pEdit->SetWindowText(pParam->GetText());
    return pEdit.release();
}

// Creates the drop-down list of a parameter; null when the control cannot
// be made.
template <class Combo>
std::unique_ptr<Combo> CreateCombo(CMidiParam* pParam, const CRect& rect, CWnd* pParent, UINT nId)
{
    // The smart pointer is returned still owning the combo, so the caller can fill the list and
    // select an entry before it releases it.
    auto pCombo = std::make_unique<Combo>(pParam);
    if (!pCombo->Create(kMidiParamComboStyle, rect, pParent, nId))
        return nullptr;
    if (pParent && pParent->m_pFont)
        pCombo->SetFont(pParent->m_pFont);
    return pCombo;
}

CString FormatInt(const char* pszFormat, int n)
{
    // The format must hold exactly one %d; a percent sign in the text has to be written as %%.
    CString str;
    str.Format(pszFormat, n);
    return str;
}

} // namespace midi_param_detail

// ---------------------------------------------------------------------------
// CMidiParam

CMidiParam::CMidiParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : m_nIndex(nIndex), m_strLabel(strLabel), m_pEvent(pEvent)
{
}

CMidiParam::~CMidiParam() = default;

CMidiTrackEvent* CMidiParam::GetEvent() const
{
    return m_pEvent;
}

CString CMidiParam::GetAllowedChars() const
{
    // An empty set means that any character may be typed; both key filters test for this.
    return CString();
}

CString CMidiParam::GetText() const
{
    return CString();
}

bool CMidiParam::IsChanged() const
{
    // Without a stored event value there is nothing to compare, so a parameter that does not
    // override this is applied each time.
    return true;
}

CWnd* CMidiParam::CreateEditor(const CRect& /*rect*/, CWnd* /*pParent*/, UINT /*nId*/)
{
    // A null control means that the parameter cannot be edited in place, unless a subclass creates
    // one.
    return nullptr;
}

bool CMidiParam::ReadEditor(CWnd* pControl)
{
    // Only edit boxes are understood here; parameters with a list handle their combo before they
    // fall back to this.
    if (auto* pEdit = dynamic_cast<CEdit*>(pControl)) {
        CString strText;
        pEdit->GetWindowText(strText);
        return Parse(strText);
    }
    return false;
}

bool CMidiParam::Apply(EditTransaction* pTransaction)
{
    if (!m_pEvent || !IsChanged())
        return false;
    const bool bResult = m_pEvent->ApplyParam(pTransaction, this);
    // Reloaded even when the event refused the value, so that the parameter shows what the event
    // really holds and not what was typed.
    Reload();
    return bResult;
}

void CMidiParam::Reload()
{
    // The base takes the event's text and parses it as if it had been typed. Subclasses that can
    // read the value directly avoid this detour.
    if (m_pEvent)
        Parse(m_pEvent->GetParamText(m_nIndex, m_nTimeMode));
}

// ---------------------------------------------------------------------------
// CMidiNumericParam

CMidiNumericParam::CMidiNumericParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel,
                                     int nRadix)
    : CMidiParam(pEvent, nIndex, strLabel), m_nValue(nValue), m_nEventValue(nValue),
      m_nRadix(std::clamp(nRadix, 2, 36))
{
}

CString CMidiNumericParam::GetAllowedChars() const
{
    CString str("+-0123456789");
    // Letters are added in both cases from digit 10 up to the radix: radix 16 appends
    // "aAbBcCdDeEfF", radix 10 nothing.
    for (int d = 10; d < m_nRadix; ++d) {
        str.AppendChar(static_cast<char>('a' + d - 10));
        str.AppendChar(static_cast<char>('A' + d - 10));
    }
    return str;
}

CString CMidiNumericParam::GetText() const
{
    return midi_param_detail::FormatInt("%d", GetValue());
}

bool CMidiNumericParam::ValidateNumber(const CString& strText) const
{
    const midi_param_detail::NumberScan scan =
        midi_param_detail::ScanNumber(strText, strText.GetLength(), m_nRadix);
    // A nonzero number passes whatever follows it, but a zero must use up the whole text, since it
    // may only mean that nothing was read. "12x" and "0" pass, "x" and "0x" fail, and empty text
    // passes.
    return scan.value != 0 || scan.end == strText.GetLength();
}

bool CMidiNumericParam::ParseNumber(const CString& strText, int& nValue) const
{
    const char* psz = strText;
    const int nLength = strText.GetLength();
    const midi_param_detail::NumberScan scan = midi_param_detail::ScanNumber(psz, nLength, m_nRadix);
    // Slightly wider than ValidateNumber: a zero may also be followed by white space, so "0 %"
    // reads as 0. On failure nValue is left untouched.
    if (scan.value == 0 && scan.end < nLength && !midi_param_detail::IsSpace(psz[scan.end]))
        return false;
    nValue = static_cast<int>(scan.value);
    return true;
}

bool CMidiNumericParam::Validate(const CString& strText) const
{
    return ValidateNumber(strText);
}

bool CMidiNumericParam::Parse(const CString& strText)
{
    int nValue = 0;
    if (!ParseNumber(strText, nValue))
        return false;
    // Set through SetValue, so a subclass with a range clamps typed numbers in the same way as
    // list choices.
    SetValue(nValue);
    return true;
}

bool CMidiNumericParam::IsChanged() const
{
    return m_nValue != m_nEventValue;
}

CWnd* CMidiNumericParam::CreateEditor(const CRect& rect, CWnd* pParent, UINT nId)
{
    // Parameters without a list get a plain edit box; the rest of the method is for combos.
    if (!HasList())
        return midi_param_detail::CreateEditBox(this, rect, pParent, nId);
    auto pCombo = midi_param_detail::CreateCombo<CMidiParamCombo>(this, rect, pParent, nId);
    if (!pCombo)
        return nullptr;
    FillCombo(*pCombo);
    // The entry is found by mapping each index back to a value, so lists that run downwards or
    // skip values work as well. If no entry matches, this loop selects nothing.
    for (int i = 0; i < pCombo->GetCount(); ++i) {
        if (ValueFromComboIndex(i) == GetValue()) {
            pCombo->SetCurSel(i);
            break;
        }
    }
    return pCombo.release();
}

bool CMidiNumericParam::ReadEditor(CWnd* pControl)
{
    if (auto* pCombo = dynamic_cast<CComboBox*>(pControl)) {
        const int nIndex = pCombo->GetCurSel();
        // No selection counts as a failed read, and the working value stays as it was.
        if (nIndex < 0)
            return false;
        SetValue(ValueFromComboIndex(nIndex));
        return true;
    }
    return CMidiParam::ReadEditor(pControl);
}

void CMidiNumericParam::Reload()
{
    // The event value is copied from the working value after parsing, so it has been through the
    // same clamping and IsChanged is false afterwards. If the text does not parse, both values
    // stay.
    if (m_pEvent && Parse(m_pEvent->GetParamText(m_nIndex, m_nTimeMode)))
        m_nEventValue = m_nValue;
}

int CMidiNumericParam::GetValue() const
{
    return m_nValue;
}

bool CMidiNumericParam::IsInBounds(int /*nValue*/) const
{
    // Without a range every value is in bounds; CMidiNumericBoundParam narrows this.
    return true;
}

void CMidiNumericParam::SetValue(int nValue)
{
    m_nValue = nValue;
}

// ---------------------------------------------------------------------------
// CMidiNumericBoundParam

CMidiNumericBoundParam::CMidiNumericBoundParam(int nValue, int nMinimum, int nMaximum, CMidiTrackEvent* pEvent,
                                               int nIndex, const CString& strLabel, int nRadix,
                                               UINT nPercentSetting)
    : CMidiNumericParam(nValue, pEvent, nIndex, strLabel, nRadix), m_nMinimum(nMinimum), m_nMaximum(nMaximum),
      m_nPercentSetting(nPercentSetting)
{
}

bool CMidiNumericBoundParam::IsPercentMode() const
{
    // A range without width has no percentages.
    return m_nPercentSetting != 0 && m_nMaximum > m_nMinimum &&
           midi_param_detail::ReadSettingInt(m_nPercentSetting) == 0;
}

CString CMidiNumericBoundParam::GetText() const
{
    if (!IsPercentMode())
        return CMidiNumericParam::GetText();
    // The percentage is measured within the range and rounded to the nearest whole number: in 0 to
    // 127 the value 100 is 78.7 and shows as "79 %".
    const double dPercent = (static_cast<double>(GetValue()) - m_nMinimum) * 100.0 /
                            (static_cast<double>(m_nMaximum) - m_nMinimum);
    return midi_param_detail::FormatInt("%d %%", static_cast<int>(dPercent + 0.5));
}

bool CMidiNumericBoundParam::Parse(const CString& strText)
{
    if (!IsPercentMode())
        return CMidiNumericParam::Parse(strText);
    // Percent text does not fail to parse: the scan stops at the percent sign, and text without
    // digits counts as 0 %, which is the minimum.
    const midi_param_detail::NumberScan scan = midi_param_detail::ScanNumber(strText, strText.GetLength(), 10);
    // Beyond +-1000 % the result is clamped anyway; the bound keeps the
    // product in range.
    const long long nPercent = std::clamp<long long>(scan.value, -1000, 1000);
    const long long nRange = static_cast<long long>(m_nMaximum) - m_nMinimum;
    // The division drops the fraction: 50 % of 0 to 127 is 6350 / 100, which gives 63. Outside 0
    // to 100 % the result leaves the range and SetValue brings it back to the nearest end.
    const long long nValue = m_nMinimum + nRange * nPercent / 100;
    SetValue(static_cast<int>(std::clamp<long long>(nValue, INT_MIN, INT_MAX)));
    return true;
}

bool CMidiNumericBoundParam::IsInBounds(int nValue) const
{
    return nValue >= m_nMinimum && nValue <= m_nMaximum;
}

void CMidiNumericBoundParam::SetValue(int nValue)
{
    // std::clamp is undefined when the minimum exceeds the maximum, so with such a range the value
    // is taken as it is.
    m_nValue = m_nMinimum <= m_nMaximum ? std::clamp(nValue, m_nMinimum, m_nMaximum) : nValue;
}

void CMidiNumericParam::ReloadFromEvent()
{
    int nValue = 0;
    // Reads the number itself and not its text, and bypasses SetValue, so a value outside the
    // range is kept as the event has it. When the event cannot supply one, the edit is undone by
    // going back to the last known value.
    if (ReadEventValue(nValue)) {
        m_nValue = nValue;
        m_nEventValue = nValue;
    } else {
        m_nValue = m_nEventValue;
    }
}

// ---------------------------------------------------------------------------
// CMidiChannelParam

CMidiChannelParam::CMidiChannelParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(0, 0, 15, pEvent, nIndex, strLabel)
{
    // The mode goes first because it sets the range. The reload is repeated in each subclass
    // constructor because a virtual call made from a base constructor would not reach the
    // subclass's ReadEventValue.
    InitMode();
    ReloadFromEvent();
}

CMidiChannelParam::CMidiChannelParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(nValue, 0, 15, pEvent, nIndex, strLabel)
{
    // No reload here: the given value serves as working and event value at once, so the parameter
    // counts as unchanged until it is edited.
    InitMode();
}

void CMidiChannelParam::InitMode()
{
    CMidiTrack* pTrack = m_pEvent ? m_pEvent->GetTrack() : nullptr;
    // On a track with a staff the parameter offers the four voices 0 to 3 in place of the sixteen
    // channels.
    if (pTrack && pTrack->GetStaff()) {
        m_bVoiceMode = 1;
        m_nMaximum = 3;
    }
}

bool CMidiChannelParam::ReadEventValue(int& nValue) const
{
    auto* pEvent = dynamic_cast<CMidiEvent*>(m_pEvent);
    if (!pEvent)
        return false;
    // Kept zero-based as in the event; only the list entries add 1 for display.
    nValue = pEvent->GetChannel();
    return true;
}

CWnd* CMidiChannelParam::CreateEditor(const CRect& rect, CWnd* pParent, UINT nId)
{
    auto pCombo = midi_param_detail::CreateCombo<CMidiColorParamCombo>(this, rect, pParent, nId);
    if (!pCombo)
        return nullptr;
    const int nFont = midi_param_detail::FontHeightMagnitude(pParent);
    // The row height is stepped to the parent's font: 18 gives 17, 24 gives 20, and a parent
    // without a font (height 0) gives 15.
    pCombo->SetEntryHeight(nFont >= 20 ? 20 : (nFont >= 17 ? 17 : 15));
    const UINT nColorBase = IsVoiceMode() ? kMidiSettingVoiceColor : kMidiSettingChannelColor;
    for (int n = m_nMinimum; n <= m_nMaximum; ++n) {
        CString strText;
        // Shown one-based and padded to two places, so value 0 reads " 1" and stays aligned with "
        // 16".
        strText.Format(" %2u", static_cast<unsigned>(n + 1));
        // The colour settings must have consecutive ids, one per channel or voice, since the value
        // is simply added to the base id.
        pCombo->AddColorString(midi_param_detail::ReadSettingDword(nColorBase + static_cast<UINT>(n)), strText);
    }
    // The value comes from the event unclamped, so channel 9 on a staff track lies outside 0 to 3;
    // nothing is selected then.
    if (IsInBounds(GetValue()))
        pCombo->SetCurSel(GetValue() - m_nMinimum);
    return pCombo.release();
}

// ---------------------------------------------------------------------------
// CMidiInstrumentParam

CMidiInstrumentParam::CMidiInstrumentParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(0, 0, 127, pEvent, nIndex, strLabel)
{
    ReloadFromEvent();
}

CMidiInstrumentParam::CMidiInstrumentParam(int nValue, CMidiTrackEvent* pEvent, int nIndex,
                                           const CString& strLabel)
    : CMidiEventValueParam(nValue, 0, 127, pEvent, nIndex, strLabel)
{
}

bool CMidiInstrumentParam::ReadEventValue(int& nValue) const
{
    // A program change carries its own program number, so it is asked first; other channel events
    // show the program of their instrument.
    if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(m_pEvent)) {
        nValue = pProgram->GetProgram();
        return true;
    }
    auto* pEvent = dynamic_cast<CMidiEvent*>(m_pEvent);
    // Without an instrument there is no value to read, and ReloadFromEvent falls back to the last
    // event value, which is 0 after construction.
    if (!pEvent || !pEvent->GetInstrument())
        return false;
    nValue = pEvent->GetInstrument()->GetProgram();
    return true;
}

void CMidiInstrumentParam::FillCombo(CComboBox& combo) const
{
    // The naming table of the event's instrument list (the sequence's when
    // the event has no instrument).
    MidiInstrumentList* pList = nullptr;
    auto* pEvent = dynamic_cast<CMidiEvent*>(m_pEvent);
    if (pEvent && pEvent->GetInstrument())
        pList = pEvent->GetInstrument()->GetList();
    if (!pList && m_pEvent && m_pEvent->GetMidi())
        pList = m_pEvent->GetMidi()->GetInstrumentList();
    const int nKind = pList ? pList->GetNameKind() : 0;
    // The range starts at 0, so the list index equals the program number.
    for (int n = m_nMinimum; n <= m_nMaximum; ++n)
        combo.AddString(GetMidiProgramName(nKind, n));
}

// ---------------------------------------------------------------------------
// CMidiPitchParam

CMidiPitchParam::CMidiPitchParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(0, 0, 127, pEvent, nIndex, strLabel)
{
    ReloadFromEvent();
}

CMidiPitchParam::CMidiPitchParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(nValue, 0, 127, pEvent, nIndex, strLabel)
{
}

bool CMidiPitchParam::ReadEventValue(int& nValue) const
{
    // Key pressure has a key just as a note does; for other events the read fails and the stored
    // value stands.
    if (auto* pNote = dynamic_cast<CMidiNote*>(m_pEvent)) {
        nValue = pNote->GetKey();
        return true;
    }
    if (auto* pPressure = dynamic_cast<CMidiKeyPressure*>(m_pEvent)) {
        nValue = pPressure->GetKey();
        return true;
    }
    return false;
}

void CMidiPitchParam::SetValue(int nValue)
{
    m_nValue = std::clamp(nValue, 0, 127);
}

void CMidiPitchParam::FillCombo(CComboBox& combo) const
{
    // The highest key comes first: index i stands for key 127 - i, so key 60 is at index 67. The
    // mapping from index to value has to use the same order.
    for (int nKey = 127; nKey >= 0; --nKey)
        combo.AddString(MidiKeyName(nKey));
}

// ---------------------------------------------------------------------------
// CMidiKeySignatureParam

CMidiKeySignatureParam::CMidiKeySignatureParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(0, -7, 7, pEvent, nIndex, strLabel)
{
    ReloadFromEvent();
}

CMidiKeySignatureParam::CMidiKeySignatureParam(int nValue, CMidiTrackEvent* pEvent, int nIndex,
                                               const CString& strLabel)
    : CMidiEventValueParam(nValue, -7, 7, pEvent, nIndex, strLabel)
{
}

CString CMidiKeySignatureParam::KeyText(int nKey)
{
    // The sign selects the accidental and the number is its count: -3 gives "3 b", 2 gives "2 #"
    // and 0 gives "C".
    if (nKey < 0)
        return midi_param_detail::FormatInt("%d b", -nKey);
    if (nKey > 0)
        return midi_param_detail::FormatInt("%d #", nKey);
    return CString("C");
}

CString CMidiKeySignatureParam::GetText() const
{
    return KeyText(GetValue());
}

bool CMidiKeySignatureParam::ReadEventValue(int& nValue) const
{
    auto* pKey = dynamic_cast<CMidiMetaKeySignature*>(m_pEvent);
    if (!pKey)
        return false;
    nValue = pKey->GetKey();
    return true;
}

void CMidiKeySignatureParam::FillCombo(CComboBox& combo) const
{
    // Fifteen entries from seven flats to seven sharps, so index 0 is -7 and index 7 is C.
    for (int nKey = -7; nKey <= 7; ++nKey)
        combo.AddString(KeyText(nKey));
}

// ---------------------------------------------------------------------------
// CMidiTonalityParam

CMidiTonalityParam::CMidiTonalityParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(0, 0, 1, pEvent, nIndex, strLabel)
{
    ReloadFromEvent();
}

CMidiTonalityParam::CMidiTonalityParam(int nValue, CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(nValue, 0, 1, pEvent, nIndex, strLabel)
{
}

CString CMidiTonalityParam::GetText() const
{
    // Mode 0 takes the first string and any other value the second.
    return ResourceStringTable(GetValue() == 0 ? 44141 : 44142);
}

bool CMidiTonalityParam::ReadEventValue(int& nValue) const
{
    auto* pKey = dynamic_cast<CMidiMetaKeySignature*>(m_pEvent);
    if (!pKey)
        return false;
    nValue = pKey->GetMode();
    return true;
}

void CMidiTonalityParam::FillCombo(CComboBox& combo) const
{
    // The order must follow the values: index 0 is mode 0, index 1 is mode 1.
    combo.AddString(ResourceStringTable(44141));
    combo.AddString(ResourceStringTable(44142));
}

// ---------------------------------------------------------------------------
// CMidiMetrumNumerator, CMidiMetrumDenominator

namespace midi_param_detail {

// A field of the time signature of the system a time-signature event
// stands for; false for another event or one without system.
bool ReadTimeSignatureField(CMidiTrackEvent* pEvent, int (CMidiSystem::*getField)() const, int& nValue)
{
    // The numbers are read from the system and not from the event, which here only serves to find
    // it. The member pointer lets numerator and denominator share this lookup.
    CMidiSystem* pSystem = dynamic_cast<CMidiTimeSignature*>(pEvent) ? pEvent->GetSystem() : nullptr;
    if (!pSystem)
        return false;
    nValue = (pSystem->*getField)();
    return true;
}

} // namespace midi_param_detail

CMidiMetrumNumerator::CMidiMetrumNumerator(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(4, 1, 32, pEvent, nIndex, strLabel)
{
    // If the event is no time signature or has no system, the 4 passed to the base class stays,
    // both as value and as event value.
    ReloadFromEvent();
}

CMidiMetrumNumerator::CMidiMetrumNumerator(int nValue, CMidiTrackEvent* pEvent, int nIndex,
                                           const CString& strLabel)
    : CMidiEventValueParam(nValue, 1, 32, pEvent, nIndex, strLabel)
{
}

bool CMidiMetrumNumerator::ReadEventValue(int& nValue) const
{
    return midi_param_detail::ReadTimeSignatureField(m_pEvent, &CMidiSystem::GetNumerator, nValue);
}

void CMidiMetrumNumerator::FillCombo(CComboBox& combo) const
{
    // Entries start at 1, so index i stands for i + 1.
    for (int n = m_nMinimum; n <= m_nMaximum; ++n)
        combo.AddString(midi_param_detail::FormatInt("%d", n));
}

CMidiMetrumDenominator::CMidiMetrumDenominator(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiEventValueParam(4, 1, 64, pEvent, nIndex, strLabel)
{
    ReloadFromEvent();
}

CMidiMetrumDenominator::CMidiMetrumDenominator(int nValue, CMidiTrackEvent* pEvent, int nIndex,
                                               const CString& strLabel)
    : CMidiEventValueParam(nValue, 1, 64, pEvent, nIndex, strLabel)
{
}

bool CMidiMetrumDenominator::ReadEventValue(int& nValue) const
{
    return midi_param_detail::ReadTimeSignatureField(m_pEvent, &CMidiSystem::GetDenominator, nValue);
}

void CMidiMetrumDenominator::FillCombo(CComboBox& combo) const
{
    // Only powers of two are offered: 1, 2, 4 and so on up to 64, seven entries for the range 1 to
    // 64.
    for (int n = 1; n <= m_nMaximum; n *= 2)
        combo.AddString(midi_param_detail::FormatInt("%d", n));
}

int CMidiMetrumDenominator::ValueFromComboIndex(int nIndex) const
{
    // Reverses the doubling of FillCombo: index 3 gives 8. The clamp keeps the shift within what a
    // 32-bit int can hold, also for a negative index.
    return 1 << std::clamp(nIndex, 0, 30);
}

// ---------------------------------------------------------------------------
// CMidiTimeParam

CMidiTimeParam::CMidiTimeParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiNumericParam(0, pEvent, nIndex, strLabel)
{
    int nValue = 0;
    // During construction this calls CMidiTimeParam's own version even when a duration is being
    // built, which is why that class reads again.
    if (ReadEventValue(nValue))
        m_nValue = m_nEventValue = nValue;
}

CMidi* CMidiTimeParam::GetMidi() const
{
    return m_pEvent ? m_pEvent->GetMidi() : nullptr;
}

bool CMidiTimeParam::ReadEventValue(int& nValue) const
{
    if (!m_pEvent)
        return false;
    // Time mode 1 asks for the notated time and any other mode for the played one. A time before
    // the start is shown as 0.
    nValue = std::max(m_pEvent->GetTime(m_nTimeMode == 1 ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED), 0);
    return true;
}

void CMidiTimeParam::Reload()
{
    // Goes straight to the event and not through the text, so the value does not depend on the
    // display setting.
    ReloadFromEvent();
}

void CMidiTimeParam::SetValue(int nValue)
{
    // Times have a lower bound only; there is no fixed end to clamp to.
    m_nValue = std::max(nValue, 0);
}

CString CMidiTimeParam::GetAllowedChars() const
{
    // No signs are allowed, as a time cannot be negative, and the colon is needed only for the
    // measure form.
    return CString(midi_param_detail::TimesAsTicks() ? "0123456789" : "0123456789:");
}

void CMidiTimeParam::ScanPosition(const CString& strText, int& nMeasure, int& nBeat, int& nTick)
{
    // Parts that are not typed keep these defaults, so "5" means the start of measure 5, the same
    // as "5:1:0".
    nMeasure = 1;
    nBeat = 1;
    nTick = 0;
    midi_param_detail::ScanTriple(strText, nMeasure, nBeat, nTick);
}

CString CMidiTimeParam::GetText() const
{
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->FormatTime(GetValue()) : CString();
}

bool CMidiTimeParam::Validate(const CString& strText) const
{
    if (midi_param_detail::TimesAsTicks())
        return ValidateNumber(strText);
    int nMeasure, nBeat, nTick;
    ScanPosition(strText, nMeasure, nBeat, nTick);
    // Measures and beats count from 1 and ticks from 0, so "0:1:0" is refused.
    return nMeasure > 0 && nBeat > 0 && nTick >= 0;
}

bool CMidiTimeParam::Parse(const CString& strText)
{
    if (midi_param_detail::TimesAsTicks())
        return CMidiNumericParam::Parse(strText);
    int nMeasure, nBeat, nTick;
    ScanPosition(strText, nMeasure, nBeat, nTick);
    CMidi* pMidi = GetMidi();
    if (!pMidi || nMeasure <= 0 || nBeat <= 0 || nTick < 0)
        return false;
    // The text is one-based and the model zero-based: "3:2:120" is looked up as measure 2, beat 1,
    // tick 120.
    SetValue(pMidi->MeasureBeatToTime(nMeasure - 1, nBeat - 1, nTick));
    return true;
}

// ---------------------------------------------------------------------------
// CMidiDurationParam

CMidiDurationParam::CMidiDurationParam(CMidiTrackEvent* pEvent, int nIndex, const CString& strLabel)
    : CMidiTimeParam(pEvent, nIndex, strLabel)
{
    // The base constructor read the time; a duration reads its own source.
    int nValue = 0;
    // Both values are overwritten even when the event is no note; otherwise the start time would
    // be left standing as a duration.
    m_nValue = m_nEventValue = ReadEventValue(nValue) ? nValue : 0;
}

CMidiSystem* CMidiDurationParam::GetSystem() const
{
    return m_pEvent ? m_pEvent->GetSystem() : nullptr;
}

bool CMidiDurationParam::ReadEventValue(int& nValue) const
{
    auto* pNote = dynamic_cast<CMidiNote*>(m_pEvent);
    if (!pNote)
        return false;
    const int nMode = m_nTimeMode == 1 ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    // Asked from the first piece, so whichever piece of a split note is being edited, the duration
    // of the whole chain is shown.
    nValue = pNote->GetFirstPiece()->GetTotalDuration(nMode);
    return true;
}

CString CMidiDurationParam::GetText() const
{
    CMidiSystem* pSystem = GetSystem();
    // The system is required in tick display too; without one the text is empty.
    if (!pSystem)
        return CString();
    if (midi_param_detail::TimesAsTicks())
        return midi_param_detail::FormatInt("%d", GetValue());
    int nMeasures = 0, nBeats = 0, nTicks = 0;
    // How many ticks make a beat or a measure depends on the system that holds the event, so the
    // same duration can read differently elsewhere.
    pSystem->DurationToPosition(GetValue(), nMeasures, nBeats, nTicks);
    CString str;
    // Ticks are padded to four digits: no measure, one beat and 120 ticks read "0:1:0120".
    str.Format("%d:%d:%04d", nMeasures, nBeats, nTicks);
    return str;
}

bool CMidiDurationParam::Validate(const CString& strText) const
{
    if (midi_param_detail::TimesAsTicks())
        return ValidateNumber(strText);
    int nMeasures, nBeats, nTicks;
    ScanPosition(strText, nMeasures, nBeats, nTicks);
    // A duration counts from zero, not from one as a position does, so "0:2:0" is two beats and is
    // valid.
    return nMeasures >= 0 && nBeats >= 0 && nTicks >= 0;
}

bool CMidiDurationParam::Parse(const CString& strText)
{
    if (midi_param_detail::TimesAsTicks())
        return CMidiNumericParam::Parse(strText);
    int nMeasures, nBeats, nTicks;
    ScanPosition(strText, nMeasures, nBeats, nTicks);
    CMidiSystem* pSystem = GetSystem();
    if (!pSystem || nMeasures < 0 || nBeats < 0 || nTicks < 0)
        return false;
    // The amounts are passed on without the subtraction of 1 that a position needs.
    SetValue(pSystem->PositionToDuration(nMeasures, nBeats, nTicks));
    return true;
}

// ---------------------------------------------------------------------------
// CMidiStringParam

CMidiStringParam::CMidiStringParam(const CString& strText, CMidiTrackEvent* pEvent, int nIndex,
                                   const CString& strLabel, int nMaxLength)
    : CMidiParam(pEvent, nIndex, strLabel), m_strText(strText), m_strEventText(strText), m_nMaxLength(nMaxLength)
{
}

CString CMidiStringParam::GetText() const
{
    return m_strText;
}

bool CMidiStringParam::Validate(const CString& /*strText*/) const
{
    return true;
}

bool CMidiStringParam::Parse(const CString& strText)
{
    // A negative maximum means no limit; longer text is cut and not refused, so Parse succeeds for
    // any input.
    m_strText = (m_nMaxLength >= 0 && strText.GetLength() > m_nMaxLength) ? strText.Left(m_nMaxLength) : strText;
    return true;
}

bool CMidiStringParam::IsChanged() const
{
    return m_strText != m_strEventText;
}

CWnd* CMidiStringParam::CreateEditor(const CRect& rect, CWnd* pParent, UINT nId)
{
    return midi_param_detail::CreateEditBox(this, rect, pParent, nId);
}

void CMidiStringParam::Reload()
{
    if (!m_pEvent)
        return;
    // The event's text is taken as it is, without the length limit of typed input, and stored in
    // both members so that the parameter counts as unchanged.
    m_strText = m_pEvent->GetParamText(m_nIndex, m_nTimeMode);
    m_strEventText = m_strText;
}

// ---------------------------------------------------------------------------
// CMidiHexDataParam

CMidiHexDataParam::CMidiHexDataParam(int nLength, const BYTE* pBytes, CMidiTrackEvent* pEvent, int nIndex,
                                     const CString& strLabel)
    : CMidiParam(pEvent, nIndex, strLabel)
{
    // A null pointer or a length of 0 or less leaves the data empty.
    if (pBytes && nLength > 0)
        m_bytes.assign(pBytes, pBytes + nLength);
    m_eventBytes = m_bytes;
}

CString CMidiHexDataParam::GetAllowedChars() const
{
    // Only capital letters and the space are accepted, which matches what GetText writes.
    return CString("0123456789ABCDEF ");
}

CString CMidiHexDataParam::GetText() const
{
    CString str;
    for (BYTE b : m_bytes) {
        CString strByte;
        // Two digits and a space per byte, the last one included: 0x90 0x3C reads "90 3C " with a
        // trailing space that Parse accepts.
        strByte.Format("%02X ", static_cast<unsigned>(b));
        str += strByte;
    }
    return str;
}

bool CMidiHexDataParam::Validate(const CString& strText) const
{
    const CString strAllowed = GetAllowedChars();
    for (int i = 0; i < strText.GetLength(); ++i) {
        if (strAllowed.Find(strText[i]) < 0)
            return false;
    }
    return true;
}

bool CMidiHexDataParam::Parse(const CString& strText)
{
    // Validating first guarantees that the loop below meets only hex digits and spaces, so
    // DigitValue stays under 16.
    if (!Validate(strText))
        return false;
    // Collected in a local vector, so a token that is too long further on leaves the parameter's
    // bytes as they were. Empty text is valid and clears the data.
    std::vector<BYTE> bytes;
    const char* psz = strText;
    const int nLength = strText.GetLength();
    int i = 0;
    while (i < nLength) {
        while (i < nLength && midi_param_detail::IsSpace(psz[i]))
            ++i;
        const int nStart = i;
        while (i < nLength && !midi_param_detail::IsSpace(psz[i]))
            ++i;
        const int nToken = i - nStart;
        // Reached when only spaces were left, as after the last byte of GetText's own output.
        if (nToken == 0)
            break;
        // A byte is one or two hex digits; a longer token is no byte.
        if (nToken > 2)
            return false;
        int nValue = 0;
        // "3C" becomes 3 * 16 + 12 = 60; a single digit such as "7" stands for 7.
        for (int k = nStart; k < i; ++k)
            nValue = nValue * 16 + midi_param_detail::DigitValue(psz[k]);
        bytes.push_back(static_cast<BYTE>(nValue));
    }
    m_bytes = std::move(bytes);
    return true;
}

bool CMidiHexDataParam::IsChanged() const
{
    return m_bytes != m_eventBytes;
}

CWnd* CMidiHexDataParam::CreateEditor(const CRect& rect, CWnd* pParent, UINT nId)
{
    return midi_param_detail::CreateEditBox(this, rect, pParent, nId);
}

void CMidiHexDataParam::Reload()
{
    if (!m_pEvent)
        return;
    Parse(m_pEvent->GetParamText(m_nIndex, m_nTimeMode));
    m_eventBytes = m_bytes;
}

// ---------------------------------------------------------------------------
// Editor controls

CMidiParamEdit::CMidiParamEdit(CMidiParam* pParam) : m_pParam(pParam) {}

CMidiParamEdit::~CMidiParamEdit() = default;

bool CMidiParamEdit::IsCharAllowed(unsigned int nChar) const
{
    // The same rule as for WM_CHAR, asked the other way round: control characters and a missing
    // parameter are allowed.
    if (!m_pParam || nChar < 0x20 || nChar == 0x7F)
        return true;
    const CString strAllowed = m_pParam->GetAllowedChars();
    if (strAllowed.IsEmpty())
        return true;
    return nChar < 0x80 && strAllowed.Find(static_cast<char>(nChar)) >= 0;
}

BOOL CMidiParamEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CEdit::Create(dwStyle, rect, pParentWnd, nID))
        return FALSE;
    // If the window is no QLineEdit the control still counts as created, just without this key
    // filter.
    auto* pLineEdit = qobject_cast<QLineEdit*>(m_hWnd);
    if (!pLineEdit)
        return TRUE;
    // The filter lives with the widget; it reaches the parameter only while
    // this control is the widget's window.
    auto* pFilter = new LambdaEventFilter(pLineEdit);
    // The handler captures a guarded widget pointer and not this, since the filter belongs to the
    // widget and may be called when the control object is gone.
    QPointer<QLineEdit> guard(pLineEdit);
    pFilter->SetHandler(QEvent::KeyPress, [guard](QObject*, QEvent* pEvent) {
        auto* pEdit = dynamic_cast<CMidiParamEdit*>(guard ? CWnd::FromHandlePermanent(guard.data()) : nullptr);
        if (!pEdit)
            return false;
        const QString text = static_cast<QKeyEvent*>(pEvent)->text();
        // Arrow keys, Backspace and similar keys give no single printable character, so they go on
        // to the line edit.
        if (text.size() != 1 || !text.at(0).isPrint())
            return false;
        if (pEdit->IsCharAllowed(text.at(0).unicode()))
            return false;
        MessageBeep(0);
        // True consumes the key press, so the refused character does not get into the text.
        return true;
    });
    pLineEdit->installEventFilter(pFilter);
    return TRUE;
}

CMidiParamCombo::CMidiParamCombo(CMidiParam* pParam) : m_pParam(pParam) {}

CMidiParamCombo::~CMidiParamCombo() = default;

CMidiColorParamCombo::CMidiColorParamCombo(CMidiParam* pParam) : m_pParam(pParam) {}

CMidiColorParamCombo::~CMidiColorParamCombo() = default;

} // namespace bv
