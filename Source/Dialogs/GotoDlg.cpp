#include "GotoDlg.h"

#include "DialogForms.h"

#include "Controls/SpinButtonCtrl.h"
#include "DataExchange.h"
#include "GDI/DC.h"
#include "NeighbourServices.h"

#include "ui_CGotoDlg.h"

#include <QButtonGroup>

namespace bv {

namespace gotodlg_detail {

CSpinButtonCtrl* Spin(CWnd& dialog)
{
    return dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(CGotoDlg::IDC_SPIN));
}

QWidget* Widget(CWnd& dialog, int nID)
{
    CWnd* pItem = dialog.GetDlgItem(nID);
    return pItem ? pItem->m_hWnd : nullptr;
}

} // namespace gotodlg_detail

// ---------------------------------------------------------------------------
// The connector control

BEGIN_MESSAGE_MAP(CGoToCtrl, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CGoToCtrl::CGoToCtrl() : m_nSelected(0) {}

CGoToCtrl::~CGoToCtrl() = default;

void CGoToCtrl::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect rect;
    GetClientRect(&rect);
    pDC->MoveTo(rect.right, (rect.top + rect.bottom) / 2);
    pDC->LineTo(rect.left, (rect.top + rect.bottom) * m_nSelected / 2);
    if (m_drawConnector)
        m_drawConnector(pDC);
}

// ---------------------------------------------------------------------------
// The dialog

int CGotoDlg::s_nLastKind = 2;

IMPLEMENT_DYNAMIC(CGotoDlg, CDialog)

BEGIN_MESSAGE_MAP(CGotoDlg, CDialog)
    ON_COMMAND_RANGE(IDC_PART, IDC_MEASURE, OnLocationClicked)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CGotoDlg::CGotoDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    for (int i = 0; i < 3; ++i) {
        m_nMax[i] = 1;
        m_nMin[i] = 1;
        m_nNumber[i] = 1;
    }
    m_bNewView = 1;
    m_goToCtrl.m_drawConnector = [this](CDC* pDC) { DrawConnector(pDC); };
    // A status-bar pane may have asked for its kind.
    const int nKind = TakeGoToRequestMode();
    if (nKind >= 0 && nKind <= 2)
        s_nLastKind = nKind;
    elementdialogs::EnsureControlMap("CGotoDlg", {
                                                     {"radioButton1", IDC_PART, ControlKind::RBut},
                                                     {"radioButton2", IDC_PAGE, ControlKind::RBut},
                                                     {"radioButton3", IDC_MEASURE, ControlKind::RBut},
                                                     {"frame", IDC_FRAME, ControlKind::STTC},
                                                     {"label1", IDC_NUMBER_LABEL, ControlKind::STTC},
                                                     {"label2", IDC_RANGE, ControlKind::STTC},
                                                     {"scrollBar1", IDC_SPIN, ControlKind::Spin},
                                                     {"checkBox1", IDC_NEW_VIEW, ControlKind::CBox},
                                                 });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CGotoDlg::~CGotoDlg() = default;

BVQtDialog* CGotoDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CGotoDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CGotoDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->scrollBar1, IDC_NUMBER);
    pUI->buttonGroup->setId(pUI->radioButton1, IDC_PART);
    pUI->buttonGroup->setId(pUI->radioButton2, IDC_PAGE);
    pUI->buttonGroup->setId(pUI->radioButton3, IDC_MEASURE);
    QObject::connect(pUI->buttonGroup, &QButtonGroup::idClicked, pWidget,
                     [this](int nID) { OnLocationClicked(static_cast<UINT>(nID)); });
    return pWidget;
}

void CGotoDlg::PreSubclassWidget()
{
    BindPaintFrame();
    CDialog::PreSubclassWidget();
}

void CGotoDlg::BindPaintFrame()
{
    if (auto* pUI = elementdialogs::FormOf<Ui::CGotoDlg>(*this); pUI && pUI->frame)
        pUI->frame->SetOwner(&m_goToCtrl);
}

void CGotoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FRAME, m_goToCtrl);
}

BOOL CGotoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_bNewView == 0)
        elementdialogs::EnableItem(*this, IDC_NEW_VIEW, false);
    // The score-part kind is never offered.
    elementdialogs::ShowItem(*this, IDC_PART, false);
    if (s_nLastKind == 0)
        s_nLastKind = 1;
    if (CSpinButtonCtrl* pSpin = gotodlg_detail::Spin(*this))
        pSpin->SetBuddy(GetDlgItem(IDC_NUMBER));
    const int k = s_nLastKind;
    m_goToCtrl.m_nSelected = k;
    CheckRadioButton(IDC_PART, IDC_MEASURE, IDC_PART + k);
    ShowRange(k);
    ShowNumber(k);
    return TRUE;
}

void CGotoDlg::ShowRange(int nKind)
{
    CString text;
    text.Format("%d ... %d", m_nMin[nKind], m_nMax[nKind]);
    SetDlgItemText(IDC_RANGE, text);
    if (CSpinButtonCtrl* pSpin = gotodlg_detail::Spin(*this))
        pSpin->SetRange(static_cast<short>(m_nMin[nKind]), static_cast<short>(m_nMax[nKind]));
}

void CGotoDlg::ShowNumber(int nKind)
{
    SetDlgItemInt(IDC_NUMBER, static_cast<UINT>(m_nNumber[nKind]), TRUE);
    if (CSpinButtonCtrl* pSpin = gotodlg_detail::Spin(*this)) {
        pSpin->SetPos(m_nNumber[nKind]);
        pSpin->Invalidate();
    }
}

void CGotoDlg::StoreNumber()
{
    const int k = s_nLastKind;
    if (k < 0 || k > 2)
        return;
    int n = static_cast<int>(GetDlgItemInt(IDC_NUMBER, nullptr, TRUE));
    if (n < m_nMin[k])
        n = m_nMin[k];
    if (n > m_nMax[k])
        n = m_nMax[k];
    m_nNumber[k] = n;
    m_bNewView = IsDlgButtonChecked(IDC_NEW_VIEW) ? 1 : 0;
}

void CGotoDlg::OnLocationClicked(UINT nID)
{
    if (nID < static_cast<UINT>(IDC_PART) || nID > static_cast<UINT>(IDC_MEASURE))
        return;
    CheckRadioButton(IDC_PART, IDC_MEASURE, static_cast<int>(nID));
    m_goToCtrl.m_nSelected = static_cast<int>(nID) - IDC_PART;
    m_goToCtrl.Invalidate();
    // The number typed for the kind shown so far is kept.
    StoreNumber();
    s_nLastKind = GetCheckedRadioButton(IDC_PART, IDC_MEASURE) - IDC_PART;
    ShowRange(s_nLastKind);
    ShowNumber(s_nLastKind);
}

void CGotoDlg::OnOK()
{
    if (const int nChecked = GetCheckedRadioButton(IDC_PART, IDC_MEASURE))
        s_nLastKind = nChecked - IDC_PART;
    StoreNumber();
    CDialog::OnOK();
}

void CGotoDlg::OnPaint()
{
    // Both lines are drawn by the paint frame.
    m_goToCtrl.Invalidate();
}

void CGotoDlg::DrawConnector(CDC* pDC)
{
    QWidget* pFrame = m_goToCtrl.m_hWnd;
    QWidget* pButton = gotodlg_detail::Widget(*this, IDC_PART + s_nLastKind);
    QWidget* pLabel = gotodlg_detail::Widget(*this, IDC_NUMBER_LABEL);
    if (!pDC || !pFrame || !pButton || !pLabel)
        return;
    const QPoint from = pFrame->mapFromGlobal(pButton->mapToGlobal(QPoint(pButton->width(), pButton->height() / 2)));
    const QPoint to = pFrame->mapFromGlobal(pLabel->mapToGlobal(QPoint(0, pLabel->height() / 2)));
    pDC->MoveTo(from.x(), from.y());
    pDC->LineTo(to.x(), to.y());
}

} // namespace bv
