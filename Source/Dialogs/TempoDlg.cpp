/*
 * Edits a metronome value and keeps the text field, the slider, the base-note combo and the drawn
 * preview in step. A text change, a slider move and a new base note all end in OnTempoTextChanged,
 * which reads the text back into m_nTempo, moves the slider and repaints the preview. The handlers
 * do nothing until OnInitDialog has set m_bControlsReady. OnOK reads the controls once more into
 * the public members.
 */
#include "TempoDlg.h"

#include "DialogForms.h"

#include "Controls/ComboBox.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "MIDI/TempoConversion.h"
#include "UI/Drawing/ScoreDrawContext.h"
#include "WinApi/SystemFunctions.h"

#include "ui_CTempoDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace tempodlg_detail {

// Takes a long long so that a number too big for int is limited before the cast.
int ClampTempo(long long nValue)
{
    return static_cast<int>(std::clamp<long long>(nValue, CTempoDlg::kMinTempo, CTempoDlg::kMaxTempo));
}

// The slider shows the tempo in tens, rounded.
int SliderPosition(int nTempo)
{
    // 124 gives 12 and 125 gives 13; the limits 30 and 200 give 3 and 20, the ends of the slider's
    // range.
    return (nTempo + 5) / 10;
}

} // namespace tempodlg_detail

// ---------------------------------------------------------------------------
// The preview

BEGIN_MESSAGE_MAP(CTempoCtrl, CStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTempoCtrl::CTempoCtrl() = default;

CTempoCtrl::~CTempoCtrl() = default;

void CTempoCtrl::DrawMark(CDC* pDC, int x, int nBaseline)
{
    ScoreDrawContext context;
    context.Attach(pDC, false, false);
    // The fonts last from here to DestroyFonts, so the mark has to be drawn between the two calls,
    // while the context is attached to pDC.
    context.PrepareFonts(pDC, 12, 12, 100.0);
    context.DrawMetronomeMark(x, nBaseline, m_nUnit, m_bDotted ? 1 : 0, m_nTempo);
    context.DestroyFonts();
    context.Detach();
}

void CTempoCtrl::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect rect;
    GetClientRect(&rect);
    rect.DeflateRect(1, 1);
    DrawMark(pDC, 20, rect.Height() / 2 + 24);
}

void CTempoCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(&rect);
    DrawMark(&dc, 10, rect.bottom - 20);
}

BOOL CTempoCtrl::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

// ---------------------------------------------------------------------------
// The dialog

IMPLEMENT_DYNAMIC(CTempoDlg, CDialog)

CTempoDlg::CTempoDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    // IDC_TEMPO is not part of this map; CreateDialogUI registers it through the spin box.
    elementdialogs::EnsureControlMap("CTempoDlg", {
                                                      {"paintFrame", IDC_PREVIEW, ControlKind::STTC},
                                                      {"spinBox", IDC_SPIN, ControlKind::Spin},
                                                      {"comboBox", IDC_BASE_NOTE, ControlKind::Comb},
                                                      {"slider", IDC_SLIDER, ControlKind::Slid},
                                                      {"checkBox", IDC_VISIBILITY, ControlKind::CBox},
                                                  });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CTempoDlg::~CTempoDlg() = default;

BVQtDialog* CTempoDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CTempoDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CTempoDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->spinBox, IDC_TEMPO);
    if (QLineEdit* pEdit = pUI->spinBox->GetMirrorEdit())
        QObject::connect(pEdit, &QLineEdit::textChanged, pWidget, [this]() { OnTempoTextChanged(); });
    QObject::connect(pUI->comboBox, &QComboBox::currentIndexChanged, pWidget, [this]() { OnBaseNoteChanged(); });
    QObject::connect(pUI->checkBox, &QCheckBox::clicked, pWidget, [this]() { OnVisibilityClicked(); });
    // Qt emits sliderMoved for dragging, not for a position set in code. Otherwise typing 124
    // would put the slider at 12 and OnSliderMoved would rewrite the text as 120.
    QObject::connect(pUI->slider, &QSlider::sliderMoved, pWidget, [this](int nPosition) { OnSliderMoved(nPosition); });
    return pWidget;
}

void CTempoDlg::PreSubclassWidget()
{
    if (auto* pUI = elementdialogs::FormOf<Ui::CTempoDlg>(*this); pUI && pUI->paintFrame)
        pUI->paintFrame->SetOwner(&m_wndPreview);
    CDialog::PreSubclassWidget();
}

void CTempoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREVIEW, m_wndPreview);
    DDX_Control(pDX, IDC_SLIDER, m_sliderTempo);
    DDX_Control(pDX, IDC_SPIN, m_spinTempo);
}

int CTempoDlg::ConvertTempo(int nTempo, int nOldUnit, int bOldDotted, int nNewUnit, int bNewDotted)
{
    const int nNewTicks = BeatUnitTicks(nNewUnit, bNewDotted ? 1 : 0);
    // A unit without a length cannot be a divisor, so the tempo stays as it is.
    if (nNewTicks <= 0)
        return nTempo;
    // MulDiv rounds to the nearest whole number. If the old unit lasts twice as long as the new
    // one, 60 becomes 120; the other way round, 75 becomes 38. The result is not limited here.
    return MulDiv(nTempo, BeatUnitTicks(nOldUnit, bOldDotted ? 1 : 0), nNewTicks);
}

int CTempoDlg::ReadTempoText() const
{
    CString text;
    GetDlgItemText(IDC_TEMPO, text);
    // Not a number counts as 0.
    const char* psz = static_cast<const char*>(text);
    // strtoll stops at the first character that is no digit and saturates on overflow, so "12x"
    // gives 30 and a very long number gives 200.
    return tempodlg_detail::ClampTempo(psz ? std::strtoll(psz, nullptr, 10) : 0);
}

void CTempoDlg::UpdatePreview()
{
    m_wndPreview.m_nUnit = m_nUnit;
    m_wndPreview.m_bDotted = m_bDotted;
    m_wndPreview.m_nTempo = m_nTempo;
    m_wndPreview.Invalidate();
}

BOOL CTempoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* pCombo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_BASE_NOTE));
    if (pCombo && pCombo->GetCount() == 4) {
        const int data[4] = {ItemData(5, 0), ItemData(4, 0), ItemData(4, 1), ItemData(3, 0)};
        for (int i = 0; i < 4; ++i)
            pCombo->SetItemData(i, static_cast<DWORD_PTR>(data[i]));
    }
    m_spinTempo.SetRange(kMinTempo, kMaxTempo);
    m_spinTempo.SetBuddy(GetDlgItem(IDC_TEMPO));
    m_sliderTempo.SetRange(3, 20);
    // Text changes caused by the setup above are ignored because the flag is still off, so
    // m_nTempo keeps the value to show.
    m_bControlsReady = GetDialogWidget() && GetDlgItem(IDC_VISIBILITY) && GetDlgItem(IDC_TEMPO) && pCombo;
    if (!m_bControlsReady)
        return TRUE;

    // Row 1 is unit 4 without a dot, the choice when no row matches the members.
    int nSelect = 1;
    for (int i = 0; i < pCombo->GetCount(); ++i) {
        if (static_cast<int>(pCombo->GetItemData(i)) == ItemData(m_nUnit, m_bDotted)) {
            nSelect = i;
            break;
        }
    }
    pCombo->SetCurSel(nSelect);
    CString text;
    GetDlgItemText(IDC_TEMPO, text);
    if (std::atoi(text) != m_nTempo)
        SetDlgItemInt(IDC_TEMPO, static_cast<UINT>(m_nTempo), TRUE);
    UpdatePreview();
    // Called directly because a text that already matched was not rewritten and so reported no
    // change.
    OnTempoTextChanged();
    if (QWidget* pWidget = GetDialogWidget())
        pWidget->setFixedSize(pWidget->sizeHint());
    return TRUE;
}

void CTempoDlg::OnTempoTextChanged()
{
    if (!m_bControlsReady)
        return;
    // The typed text is left alone: after typing 1, m_nTempo is 30 while the field still shows 1.
    m_nTempo = ReadTempoText();
    const int nPosition = tempodlg_detail::SliderPosition(m_nTempo);
    if (m_sliderTempo.GetPos() != nPosition)
        m_sliderTempo.SetPos(nPosition);
    UpdatePreview();
}

void CTempoDlg::OnSliderMoved(int nPosition)
{
    if (!m_bControlsReady)
        return;
    SetDlgItemInt(IDC_TEMPO, static_cast<UINT>(nPosition * 10), TRUE);
    OnTempoTextChanged();
}

void CTempoDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (pScrollBar == &m_sliderTempo) {
        OnSliderMoved(m_sliderTempo.GetPos());
        return;
    }
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CTempoDlg::OnBaseNoteChanged()
{
    if (!m_bControlsReady)
        return;
    auto* pCombo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_BASE_NOTE));
    const int nSel = pCombo ? pCombo->GetCurSel() : -1;
    if (nSel < 0)
        return;
    const int nData = static_cast<int>(pCombo->GetItemData(nSel));
    const int nOldUnit = m_nUnit;
    const int bOldDotted = m_bDotted;
    // 0x104 splits into unit 4 and dotted 1. The old pair was saved above because ConvertTempo
    // needs both.
    m_nUnit = nData & 0xF;
    m_bDotted = nData >> 8;
    m_nTempo = ConvertTempo(m_nTempo, nOldUnit, bOldDotted, m_nUnit, m_bDotted);
    // The speed is kept only within the limits: 120 in a unit half as long would be 240 and
    // becomes 200.
    SetDlgItemInt(IDC_TEMPO, static_cast<UINT>(tempodlg_detail::ClampTempo(m_nTempo)), TRUE);
    OnTempoTextChanged();
}

void CTempoDlg::OnOK()
{
    if (m_bControlsReady) {
        auto* pCombo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_BASE_NOTE));
        const int nSel = pCombo ? pCombo->GetCurSel() : -1;
        if (nSel >= 0) {
            // No conversion here, since OnBaseNoteChanged has already adapted the text to the
            // chosen unit.
            const int nData = static_cast<int>(pCombo->GetItemData(nSel));
            m_nUnit = nData & 0xF;
            m_bDotted = nData >> 8;
        }
        m_nTempo = ReadTempoText();
    }
    CDialog::OnOK();
}

} // namespace bv
