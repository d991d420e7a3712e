// "File Settings" of a MIDI part: the tempo at the start, the time base, the
// time and key signature of the first system and the score's instruments
// identification system. It only collects the values; the caller applies
// them.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "Dialog.h"
#include "MIDI/Dialogs/MidiTempoField.h"

namespace Ui {
class CMidiFileDialog;
} // namespace Ui

namespace bv {

class CMidiPart;

class CMidiFileDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 20595;
    static constexpr int IDC_TIME_BASE = 20948;
    static constexpr int IDC_NUMERATOR = 20949;
    static constexpr int IDC_DENOMINATOR = 20950;
    static constexpr int IDC_KEY = 20951;
    static constexpr int IDC_MAJOR = 20952;
    static constexpr int IDC_MINOR = 20953;
    static constexpr int IDC_TEMPO = 20959;
    static constexpr int IDC_ID_SYSTEM = 20981;
    static constexpr int IDC_TEMPO_BAR = 21013;

    CMidiFileDialog(CMidiPart* pPart, CWnd* pParent);
    ~CMidiFileDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnTempoEdited();
    void OnTempoFocusIn();
    void OnTempoFocusOut();
    void UpdateTempoControls();

    // After OK; each list may be left without a selection (index -1).
    int GetNumerator() const { return m_numeratorIndex + 1; }
    int GetDenominator() const { return m_denominatorIndex >= 0 ? 1 << m_denominatorIndex : 0; }
    int GetKey() const { return m_keyIndex - 7; }
    // The leading decimal number of the time base; 0 without one.
    int GetTimeBase() const;

    int m_keyIndex = -1;
    CString m_timeBase;
    int m_denominatorIndex = -1;
    int m_numeratorIndex = -1;
    int m_tempo = 0;
    int m_mode = -1;
    int m_idSystem = 0;

    CEdit m_editTempo;
    CComboBox m_comboNumerator;
    CComboBox m_comboDenominator;
    CComboBox m_comboTimeBase;
    CComboBox m_comboKey;
    CScrollBar m_scrollTempo;

private:
    BVQtDialog* CreateDialogUI();

    MidiTempoField m_tempoField;
};

} // namespace bv
