// "Measure Properties" of one measure column of a MIDI part: the tempo at
// its start, its time signature and its key signature. It only collects
// the values; CMidiView::EditSystemProperties applies them.
#pragma once

#include "Controls/ComboBox.h"
#include "Controls/Edit.h"
#include "Controls/ScrollBar.h"
#include "Dialog.h"
#include "MIDI/Dialogs/MidiTempoField.h"

namespace Ui {
class CMidiSystemDialog;
} // namespace Ui

namespace bv {

class CMidiSystem;

class CMidiSystemDialog : public CDialog
{
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 313;
    static constexpr int IDC_NUMERATOR = 20949;
    static constexpr int IDC_DENOMINATOR = 20950;
    static constexpr int IDC_KEY = 20951;
    static constexpr int IDC_MAJOR = 20952;
    static constexpr int IDC_MINOR = 20953;
    static constexpr int IDC_TEMPO = 20959;
    static constexpr int IDC_TEMPO_BAR = 21013;

    CMidiSystemDialog(CMidiSystem* pSystem, CWnd* pParent);
    ~CMidiSystemDialog() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnTempoFocusIn();
    void OnTempoFocusOut();
    void OnTempoEdited();
    void SetTempo();

    // After OK; a list may be left without a selection (index -1).
    int GetNumerator() const { return m_numerator + 1; }
    int GetDenominator() const { return m_denominator >= 0 ? 1 << m_denominator : 0; }
    int GetKeySignature() const { return m_keyIndex - 7; }
    bool HasKeySignature() const { return m_keyIndex >= 0 && m_keyIndex <= 14; }

    CEdit m_editTempo;
    CComboBox m_comboNumerator;
    CComboBox m_comboDenominator;
    CComboBox m_comboKey;
    CScrollBar m_scrollTempo;
    // Values until the dialog opens, then list indexes.
    int m_denominator = 4;
    int m_numerator = 4;
    int m_keyIndex = 7;
    int m_tempo = 0;
    int m_mode = 0;

private:
    BVQtDialog* CreateDialogUI();

    MidiTempoField m_tempoField;
};

} // namespace bv
