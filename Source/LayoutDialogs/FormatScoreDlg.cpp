/*
 * Runs a dialog whose fields travel between members and controls by numeric ID. The constructor
 * registers the ID map, the data exchange and a factory; the factory builds the Qt form and routes
 * its signals back to the dialog. OnInitDialog fills the controls first and then narrows the spin
 * ranges. After that a toggled check box or the optimal button pulls the controls into the members
 * before acting on them, so the members are current when UpdateControls reads them. OnOK checks
 * the scale against the 32-bit limit before the dialog may close.
 */
#include "LayoutDialogs/FormatScoreDlg.h"

#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CFormatScoreDlg.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace bv {

namespace formatdlg_detail {

constexpr int kMeasuresEdit = 1185;
constexpr int kScaleEdit = 1186;
constexpr int kMeasuresSpin = 1168;
constexpr int kScaleSpin = 1169;
constexpr int kMinScale = 10;
constexpr int kMaxScale = 300;

// The map is keyed by the form's name, so the lookup lets the constructor call this for each new
// dialog while the entries are registered once.
void EnsureFormatControlMap()
{
    const QString form = QStringLiteral("CFormatScoreDlg");
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {
                                       {"checkBoxScaleScore", 2010, ControlKind::CBox},
                                       {"btnFingOptimal", 2012, ControlKind::Bton},
                                       {"spinBoxScale", kScaleSpin, ControlKind::Spin},
                                       {"labelPercent", 2128, ControlKind::STTC},
                                       {"checkBoxNumOfMeasures", 1158, ControlKind::CBox},
                                       {"spinBoxMeasures", kMeasuresSpin, ControlKind::Spin},
                                       {"checkBoxSetupIndents", 2008, ControlKind::CBox},
                                       {"labelIndent", 2078, ControlKind::STTC},
                                       {"lineEditIndent", 1162, ControlKind::Edit},
                                       {"labelUnitIndent", 2079, ControlKind::STTC},
                                       {"checkBoxSetupSpacing", 2009, ControlKind::CBox},
                                       {"labelOverStaff", 2083, ControlKind::STTC},
                                       {"lineEditOverStaff", 1163, ControlKind::Edit},
                                       {"labelUnitOverStaff", 2080, ControlKind::STTC},
                                       {"labelBelowStaff", 2084, ControlKind::STTC},
                                       {"lineEditBelowStaff", 1164, ControlKind::Edit},
                                       {"labelUnitBelowStaff", 2081, ControlKind::STTC},
                                       {"labelBetweenSystems", 2085, ControlKind::STTC},
                                       {"lineEditBetweenSystems", 1165, ControlKind::Edit},
                                       {"labelUnitBetweenSystems", 2082, ControlKind::STTC},
                                       {"btnOpenPageSetup", 2191, ControlKind::Bton},
                                       {"checkBoxApplyPunctuation", 1182, ControlKind::CBox},
                                   });
}

// Null when there is no widget or its UI is not built. The cast is unchecked, so pass only a
// widget created from this form.
Ui::CFormatScoreDlg* FormatForm(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CFormatScoreDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace formatdlg_detail

using namespace formatdlg_detail;

IMPLEMENT_DYNAMIC(CFormatScoreDlg, CDialog)

CFormatScoreDlg::CFormatScoreDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_spinMeasures.m_nKind = ControlKind::Spin;
    m_spinScale.m_nKind = ControlKind::Spin;
    EnsureFormatControlMap();
    RegisterDataExchange();
    // The factory keeps the this pointer and runs later, so the dialog must still exist at the
    // same address when its widget is created.
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CFormatScoreDlg::~CFormatScoreDlg() = default;

BVQtDialog* CFormatScoreDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CFormatScoreDlg>(this);
    Ui::CFormatScoreDlg* pUI = FormatForm(pWidget);
    if (!pUI)
        return pWidget;
    // Wide until OnInitDialog sets the ranges, so values arrive unclamped.
    pUI->spinBoxMeasures->setRange(-99999, 99999);
    pUI->spinBoxScale->setRange(-99999, 99999);
    // The edits inside the spin boxes have no entry in the control map. Registering them here is
    // what lets DDX_Text, SetBuddy and EnableWindow reach them by ID.
    CWnd::RegisterDlgItem(pUI->spinBoxMeasures->GetMirrorEdit(), kMeasuresEdit, ControlKind::Edit);
    CWnd::RegisterDlgItem(pUI->spinBoxScale->GetMirrorEdit(), kScaleEdit, ControlKind::Edit);
    pUI->btnOpenPageSetup->hide();
    // toggled also fires when code changes a box, so setChecked in PrepareAutoScale runs
    // OnCheckChanged just as a click does.
    for (QCheckBox* pBox : {pUI->checkBoxScaleScore, pUI->checkBoxNumOfMeasures, pUI->checkBoxSetupIndents,
                            pUI->checkBoxSetupSpacing, pUI->checkBoxApplyPunctuation})
        QObject::connect(pBox, &QCheckBox::toggled, pWidget, [this]() { OnCheckChanged(); });
    QObject::connect(pUI->btnFingOptimal, &QPushButton::clicked, pWidget, [this]() { OnFindOptimal(); });
    // Ends with its own result code straight from the click, without passing through OnOK.
    QObject::connect(pUI->btnFitToPage, &QPushButton::clicked, pWidget, [this]() { EndDialog(kEndFitToPage); });
    return pWidget;
}

// One list serves both directions: UpdateData(TRUE) reads controls into members, UpdateData(FALSE)
// writes members out. An ID listed here has to exist in the control map or be registered in
// CreateDialogUI.
void CFormatScoreDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kMeasuresEdit, m_measuresPerSystem);
    DDX_Check(pDX, 1158, m_setMeasures);
    DDX_Check(pDX, 1182, m_applyPunctuation);
    DDX_Check(pDX, 2008, m_setupIndents);
    DDX_Check(pDX, 2009, m_setupSpacing);
    DDX_Check(pDX, 2010, m_scaleScore);
    // Four unit labels share one member. Reading them back leaves it unchanged, since all four
    // were filled from it.
    for (int nId : {2079, 2080, 2081, 2082})
        DDX_Text(pDX, nId, m_unitText);
    DDX_Text(pDX, 1165, m_betweenSystems);
    DDX_Text(pDX, 1164, m_belowStaff);
    DDX_Text(pDX, 1163, m_overStaff);
    DDX_Text(pDX, 1162, m_indent);
    DDX_Text(pDX, kScaleEdit, m_scalePercent);
    DDX_Control(pDX, kMeasuresSpin, m_spinMeasures);
    DDX_Control(pDX, kScaleSpin, m_spinScale);
}

BOOL CFormatScoreDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Comes after the base call, which binds the spin members and loads the values; a narrower
    // range set earlier would clamp them on arrival.
    m_spinMeasures.SetRange32(1, 10);
    m_spinScale.SetRange32(kMinScale, kMaxScale);
    UpdateControls();
    m_spinMeasures.SetBuddy(GetDlgItem(kMeasuresEdit));
    m_spinScale.SetBuddy(GetDlgItem(kScaleEdit));
    return TRUE;
}

void CFormatScoreDlg::UpdateControls()
{
    // IDs without a control are skipped.
    const auto enable = [this](std::initializer_list<int> ids, int bOn) {
        for (int nId : ids)
            if (CWnd* pWnd = GetDlgItem(nId))
                pWnd->EnableWindow(bOn ? TRUE : FALSE);
    };
    enable({2012, kScaleSpin, kScaleEdit, 2128}, m_scaleScore);
    enable({kMeasuresSpin, kMeasuresEdit}, m_setMeasures);
    enable({2078, 1162, 2079}, m_setupIndents);
    enable({2083, 1163, 2080, 2084, 1164, 2081, 2085, 1165, 2082}, m_setupSpacing);
}

void CFormatScoreDlg::OnCheckChanged()
{
    // UpdateControls looks at the members, not the boxes, so the new check state must be fetched
    // first.
    UpdateData(TRUE);
    UpdateControls();
}

void CFormatScoreDlg::OnFindOptimal()
{
    // Saves what the user has typed so far, because UpdateData(FALSE) below rewrites all exchanged
    // controls, not just the scale.
    UpdateData(TRUE);
    m_scalePercent = m_optimalPercent;
    UpdateData(FALSE);
}

void CFormatScoreDlg::PrepareAutoScale()
{
    Ui::CFormatScoreDlg* pUI = FormatForm(GetDialogWidget());
    if (!pUI)
        return;
    // The order matters: checking the box enables the button through OnCheckChanged, and click()
    // does nothing on a disabled button.
    pUI->checkBoxScaleScore->setChecked(true);
    pUI->btnFingOptimal->click();
}

void CFormatScoreDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_scaleScore && m_nLargestLength > 0) {
        const std::int64_t nLimit = std::numeric_limits<std::int32_t>::max();
        // The highest percent at which length * percent / 100 still fits 32 bits, computed in 64
        // bits. A length of 1000000000 gives 214, so 250 is refused. The result never drops below
        // kMinScale, which keeps the range in the message in order.
        const std::int64_t nMaxPercent = std::max<std::int64_t>(nLimit * 100 / m_nLargestLength, kMinScale);
        if (std::max(m_scalePercent, kMinScale) > nMaxPercent) {
            CString prompt;
            prompt.LoadString(AFX_IDP_PARSE_INT_RANGE);
            CString text;
            // Short lengths push the limit past int, for example length 1 gives 214748364700, so
            // it is capped before the cast.
            text.Format(prompt.GetString(), kMinScale, static_cast<int>(std::min<std::int64_t>(nMaxPercent, nLimit)));
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            // The dialog stays open with the focus on the field to correct.
            if (CWnd* pEdit = GetDlgItem(kScaleEdit))
                pEdit->SetFocus();
            return;
        }
    }
    CDialog::OnOK();
}

} // namespace bv
