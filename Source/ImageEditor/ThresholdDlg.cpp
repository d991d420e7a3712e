/*
 * Runs a modal dialog that picks a black-and-white threshold from 0 to 255 with a slider and shows
 * it as a percentage. The constructor registers the control map and the factory that builds the Qt
 * form; OnInitDialog then fills the controls from the members. Slider movement changes just the
 * percentage label, and the level returns to m_nLevel through the data exchange. Preview closes
 * the dialog with its own result code, keeping the values and window position in the object for
 * another showing.
 */
#include "ThresholdDlg.h"

#include "Controls/ScrollBar.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CThresholdDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

namespace bv {

namespace thresholddlg_detail {

const QString& FormName()
{
    static const QString name = QStringLiteral("CThresholdDlg");
    return name;
}

// The constructor calls this for every dialog object, so the lookup keeps a map that is already
// registered from being registered again.
void EnsureControlMap()
{
    if (FindDialogControlMap(FormName()))
        return;
    RegisterDialogControlMap(FormName(), {
                                             {"slider", CThresholdDlg::IDC_SLIDER, ControlKind::Slid},
                                             {"percentLabel", CThresholdDlg::IDC_PERCENT, ControlKind::STTC},
                                             {"descriptionLabel", CThresholdDlg::IDC_DESCRIPTION, ControlKind::STTC},
                                             {"applyToAllCheckBox", CThresholdDlg::IDC_APPLY_TO_ALL, ControlKind::CBox},
                                         });
}

// ShowWindow commands.
constexpr int kHide = 0;
constexpr int kShow = 5;

// The cast holds only for a widget built from Ui::CThresholdDlg, as CreateDialogUI does; a missing
// widget or form gives null.
Ui::CThresholdDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CThresholdDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace thresholddlg_detail

IMPLEMENT_DYNAMIC(CThresholdDlg, CDialog)

BEGIN_MESSAGE_MAP(CThresholdDlg, CDialog)
    ON_COMMAND(IDPREVIEW, OnPreview)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CThresholdDlg::CThresholdDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_description.m_nKind = ControlKind::STTC;
    m_applyBox.m_nKind = ControlKind::CBox;
    RegisterDataExchange();
    thresholddlg_detail::EnsureControlMap();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CThresholdDlg::~CThresholdDlg() = default;

BVQtDialog* CThresholdDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CThresholdDlg>(this);
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    Ui::CThresholdDlg* pUI = thresholddlg_detail::FormOf(pWidget);
    if (!pUI || !pUI->buttonBox)
        return pWidget;
    // The button box's Reset button serves as Preview. With pWidget as the context object, Qt
    // drops the connection when the widget is destroyed.
    if (QPushButton* pPreview = pUI->buttonBox->button(QDialogButtonBox::Reset)) {
        pPreview->setText(QCoreApplication::translate("CThresholdDlg", "Preview"));
        QObject::connect(pPreview, &QPushButton::clicked, pWidget, [this]() { OnPreview(); });
    }
    return pWidget;
}

BOOL CThresholdDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The rectangle has no width until OnPreview stores one, so a first showing keeps its default
    // place and a later one of the same object returns to where it was.
    if (m_windowRect.right != m_windowRect.left)
        MoveWindow(m_windowRect.left, m_windowRect.top, m_windowRect.Width(), m_windowRect.Height());
    if (CWnd* pDescription = GetDlgItem(IDC_DESCRIPTION))
        pDescription->ShowWindow(m_bShowDescription ? thresholddlg_detail::kShow : thresholddlg_detail::kHide);
    if (CWnd* pApply = GetDlgItem(IDC_APPLY_TO_ALL))
        pApply->ShowWindow(m_bOfferApplyToAll ? thresholddlg_detail::kShow : thresholddlg_detail::kHide);
    UpdateData(FALSE);
    // UpdateData has already handed m_nLevel to the slider, but under its earlier range; the
    // position is set again once 0 to 255 applies.
    m_slider.SetRange(0, 255);
    m_slider.SetPos(m_nLevel);
    // The slider's actions reach the horizontal-scroll handler.
    QObject::disconnect(m_connScroll);
    // m_slider is a member and outlives one showing, so without the disconnect a second showing
    // would call OnHScroll twice for one action.
    m_connScroll = QObject::connect(
        &m_slider, &CSliderCtrl::sliderActionTriggered, &m_slider,
        [this](UINT nCode, UINT nPos, CSliderCtrl* pSlider) { OnHScroll(int(nCode), int(nPos), pSlider); });
    ShowPercent(m_nLevel);
    return TRUE;
}

void CThresholdDlg::ShowPercent(int nLevel)
{
    CString strText;
    // Integer division rounds down: 128 shows 50%, 254 shows 99%, and only 255 reaches 100%.
    strText.Format("%d%%", nLevel * 100 / 255);
    SetDlgItemText(IDC_PERCENT, strText);
}

void CThresholdDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (!pScrollBar || pScrollBar->GetDlgCtrlID() != IDC_SLIDER) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    // The position argument is meaningful for the two thumb codes; for line and page steps it is
    // read from the slider itself.
    if (nSBCode == int(SB_THUMBTRACK) || nSBCode == int(SB_THUMBPOSITION))
        ShowPercent(nPos);
    else
        ShowPercent(m_slider.GetPos());
}

void CThresholdDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The controls are bound to their members before the values are exchanged. UpdateData(FALSE)
    // writes m_nLevel and m_nApplyToAll to the controls, and UpdateData(TRUE) reads them back.
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Control(pDX, IDC_DESCRIPTION, m_description);
    DDX_Control(pDX, IDC_APPLY_TO_ALL, m_applyBox);
    DDX_Slider(pDX, IDC_SLIDER, m_nLevel);
    DDX_Check(pDX, IDC_APPLY_TO_ALL, m_nApplyToAll);
}

void CThresholdDlg::OnPreview()
{
    // The level and the rectangle must be taken while the window is still there, so both steps
    // come before EndDialog.
    UpdateData(TRUE);
    GetWindowRect(&m_windowRect);
    EndDialog(IDPREVIEW);
}

int AskThresholdLevel(int nInitialLevel)
{
    CThresholdDlg dlg;
    dlg.m_bShowDescription = true;
    dlg.m_bOfferApplyToAll = false;
    dlg.m_nLevel = nInitialLevel;
    // Any result but IDOK gives back nInitialLevel, so a caller cannot tell cancelling from
    // accepting an unchanged level.
    return dlg.DoModal() == IDOK ? dlg.m_nLevel : nInitialLevel;
}

} // namespace bv
