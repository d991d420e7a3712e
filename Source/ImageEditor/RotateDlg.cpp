/*
 * Asks for a rotation angle and an expand choice, and keeps both in public members for the caller.
 * The constructor registers the form's controls and the widget factory; DoDataExchange then moves
 * the values between members and controls.
 */
#include "ImageEditor/RotateDlg.h"

#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CRotateDlg.h"

namespace bv {

IMPLEMENT_DYNAMIC(CRotateDlg, CDialog)

BEGIN_MESSAGE_MAP(CRotateDlg, CDialog)
END_MESSAGE_MAP()

CRotateDlg::CRotateDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    static const QString s_form = QStringLiteral("CRotateDlg");
    // The map is stored under the form's name, so later dialogs find it and skip the registration.
    if (!FindDialogControlMap(s_form))
        RegisterDialogControlMap(s_form, {
                                             {"lineEdit", IDC_ANGLE, ControlKind::Edit},
                                             {"radioButtonExpand", IDC_EXPAND, ControlKind::RBut},
                                         });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CRotateDlg::~CRotateDlg() = default;

BVQtDialog* CRotateDlg::CreateDialogUI()
{
    return CreateFormDialog<Ui::CRotateDlg>(this);
}

void CRotateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_EXPAND, m_nExpand);
    DDX_Text(pDX, IDC_ANGLE, m_dAngle);
}

} // namespace bv
