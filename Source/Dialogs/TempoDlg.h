// "Tempo": a metronome value (beat unit, dot, beats per minute 30-200) with
// a preview of the mark in the music font.
#pragma once

#include "Controls/SliderCtrl.h"
#include "Controls/SpinButtonCtrl.h"
#include "Controls/Static.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

// The preview: the note of the unit, its dot and " = tempo".
class CTempoCtrl : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CTempoCtrl();
    ~CTempoCtrl() override;

    void OnDraw(CDC* pDC) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

    int m_nUnit = 4;
    int m_bDotted = 0;
    int m_nTempo = 120;

private:
    void DrawMark(CDC* pDC, int x, int nBaseline);
};

class CTempoDlg : public CDialog
{
    DECLARE_DYNAMIC(CTempoDlg)

public:
    static constexpr UINT IDD = 171;
    static constexpr int IDC_VISIBILITY = 1040;
    static constexpr int IDC_PREVIEW = 1088;
    static constexpr int IDC_BASE_NOTE = 1136;
    static constexpr int IDC_TEMPO = 1152;
    static constexpr int IDC_SPIN = 1168;
    static constexpr int IDC_SLIDER = 1169;
    static constexpr int kMinTempo = 30;
    static constexpr int kMaxTempo = 200;

    explicit CTempoDlg(CWnd* pParent = nullptr);
    ~CTempoDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;

    // The line edit's text changed.
    void OnTempoTextChanged();
    // The slider moved to the position.
    void OnSliderMoved(int nPosition);
    // Another base note: the tempo keeps the speed.
    void OnBaseNoteChanged();
    // The visibility box is bound to nothing.
    void OnVisibilityClicked() {}

    // Item data of the base-note combo: dotted << 8 | unit.
    static int ItemData(int nUnit, int bDotted) { return (bDotted ? 0x100 : 0) | nUnit; }
    // The tempo of the same speed in another beat unit.
    static int ConvertTempo(int nTempo, int nOldUnit, int bOldDotted, int nNewUnit, int bNewDotted);

    int m_nUnit = 4;
    int m_bDotted = 0;
    int m_nTempo = 120;
    CTempoCtrl m_wndPreview;
    CSliderCtrl m_sliderTempo;
    CSpinButtonCtrl m_spinTempo;
    BOOL m_bControlsReady = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PreSubclassWidget() override;

private:
    BVQtDialog* CreateDialogUI();
    int ReadTempoText() const;
    void UpdatePreview();
};

} // namespace bv
