#include "DialogForms.h"

#include "DialogControlMap.h"

namespace bv::elementdialogs {

void EnsureControlMap(const char* pszForm, std::vector<DialogControlEntry> entries)
{
    const QString form = QString::fromLatin1(pszForm);
    if (!FindDialogControlMap(form))
        RegisterDialogControlMap(form, std::move(entries));
}

void RegisterSpinEdit(BVQtSpinBox* pSpin, int nEditID)
{
    if (pSpin)
        CWnd::RegisterDlgItem(pSpin->GetMirrorEdit(), nEditID, ControlKind::Edit);
}

CString LoadText(UINT nID)
{
    CString text;
    if (nID != 0)
        text.LoadString(nID);
    return text;
}

void ShowItem(CWnd& dialog, int nID, bool bShow)
{
    if (CWnd* pItem = dialog.GetDlgItem(nID))
        pItem->ShowWindow(bShow ? kShow : kHide);
}

void EnableItem(CWnd& dialog, int nID, bool bEnable)
{
    if (CWnd* pItem = dialog.GetDlgItem(nID))
        pItem->EnableWindow(bEnable ? TRUE : FALSE);
}

} // namespace bv::elementdialogs
