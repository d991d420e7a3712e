/*
 * Keeps the checked radio button as a choice in the dialog object, and registers a callback that
 * shows the dialog modally and hands back both the DoModal result and that choice.
 */
#include "ImageAssociateNotFoundDlg.h"

#include "AfxGlobals.h"
#include "IO/Document/DocumentSeams.h"

#include "ui_CImageAssociateNotFoundDlg.h"

#include <QRadioButton>

namespace bv {

IMPLEMENT_DYNAMIC(CImageAssociateNotFoundDlg, CDialog)

CImageAssociateNotFoundDlg::CImageAssociateNotFoundDlg(CWnd* pParent) : CDialog(pParent)
{
    RegisterFormFactory<Ui::CImageAssociateNotFoundDlg>();
}

CImageAssociateNotFoundDlg::~CImageAssociateNotFoundDlg() = default;

// The choice is written only here, so a dialog ended any other way reports kIgnore, the member's
// initial value. The same value stays when there is no form to read.
void CImageAssociateNotFoundDlg::OnOK()
{
    BVQtDialog* pWidget = GetDialogWidget();
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CImageAssociateNotFoundDlg*>(pWidget->GetUI()->GetUi())
                                            : nullptr;
    if (pUI && pUI->radioButtonSearch) {
        if (pUI->radioButtonSearch->isChecked())
            m_nChoice = kSearch;
        else if (pUI->radioButtonOpen->isChecked())
            m_nChoice = kAssociate;
        else if (pUI->radioButtonIgnore->isChecked())
            m_nChoice = kIgnore;
    }
    CDialog::OnOK();
}

void InstallImageAssociateNotFoundDialog()
{
    SetImageAssociateNotFoundDialog([](CBrevisto4Doc*, int& nChoice) {
        CImageAssociateNotFoundDlg dlg(AfxGetMainWnd());
        const int nResult = static_cast<int>(dlg.DoModal());
        nChoice = dlg.GetChoice();
        return nResult;
    });
}

} // namespace bv
