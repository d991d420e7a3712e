/*
 * Fills and reads the combo box of two template dialogs. Each constructor registers the control
 * map and the form factory, which ties the form's object names to control IDs. DoDataExchange then
 * uses those IDs to move the combo text to and from the string member.
 */
#include "TemplateDialogs.h"

#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CLoadTemplateDlg.h"
#include "ui_CSaveTemplateDlg.h"

namespace bv {

namespace templatedlg_detail {

// Looks each form up before registering it, since every dialog constructor calls this and a second
// dialog must find the map already there.
void ensureControlMaps()
{
    const QString loadForm = QStringLiteral("CLoadTemplateDlg");
    if (!FindDialogControlMap(loadForm))
        RegisterDialogControlMap(loadForm, {{"templateCombo", CLoadTemplateDlg::IDC_TEMPLATES, 0}});
    const QString saveForm = QStringLiteral("CSaveTemplateDlg");
    if (!FindDialogControlMap(saveForm))
        RegisterDialogControlMap(saveForm, {{"newTemplateName", CSaveTemplateDlg::IDC_NAME, ControlKind::ComE}});
}

} // namespace templatedlg_detail

IMPLEMENT_DYNAMIC(CLoadTemplateDlg, CDialog)

CLoadTemplateDlg::CLoadTemplateDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    templatedlg_detail::ensureControlMaps();
    RegisterFormFactory<Ui::CLoadTemplateDlg>();
}

void CLoadTemplateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEMPLATES, m_comboTemplates);
    DDX_CBString(pDX, IDC_TEMPLATES, m_strTemplate);
}

IMPLEMENT_DYNAMIC(CSaveTemplateDlg, CDialog)

CSaveTemplateDlg::CSaveTemplateDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    // The name box is the form's editable combo.
    m_comboName.m_nKind = ControlKind::ComE;
    templatedlg_detail::ensureControlMaps();
    RegisterFormFactory<Ui::CSaveTemplateDlg>();
}

void CSaveTemplateDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDOK, m_btnOK);
    DDX_Control(pDX, IDC_NAME, m_comboName);
    DDX_CBString(pDX, IDC_NAME, m_strName);
}

void CSaveTemplateDlg::OnOK()
{
    // When the exchange fails, the dialog stays open.
    if (!UpdateData(TRUE))
        return;
    // Trimming serves the blank test: a name of three spaces becomes empty and the dialog stays
    // open.
    m_strName.TrimRight();
    m_strName.TrimLeft();
    if (m_strName.IsEmpty())
        return;
    // Reads the controls again: the name is kept as typed.
    CDialog::OnOK();
}

} // namespace bv
