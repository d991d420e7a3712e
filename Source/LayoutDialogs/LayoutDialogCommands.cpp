/*
 * Puts the spacing, relink and system manager dialogs on the caller's editing context and hands
 * back the code each modal run ended with.
 */
#include "LayoutDialogs/LayoutDialogCommands.h"

#include "LayoutDialogs/EMFSystemDlg.h"
#include "LayoutDialogs/ENFSpacingDlg.h"
#include "LayoutDialogs/RelinkDlg.h"

namespace bv {

INT_PTR RunSpacingDialog(ScoreEditingContext& context)
{
    CENFSpacingDlg dialog;
    dialog.SetContext(&context);
    return dialog.DoModal();
}

INT_PTR RunRelinkDialog(ScoreEditingContext& context)
{
    CRelinkDlg dialog;
    dialog.SetContext(&context);
    return dialog.DoModal();
}

INT_PTR RunSystemManagerDialog(ScoreEditingContext& context,
                               std::function<void(CPart* pPart, EditTransaction& transaction)>& apply)
{
    // The dialog outlives its run: "Apply to New" applies its state later.
    auto pDialog = std::make_shared<CEMFSystemDlg>();
    pDialog->SetContext(&context);
    const INT_PTR nResult = pDialog->DoModal();
    // On other end codes apply is left as the caller passed it. The captured shared pointer keeps
    // the dialog's state alive as long as the function object exists.
    if (nResult == CEMFSystemDlg::kEndApplyToNew)
        apply = [pDialog](CPart* pPart, EditTransaction& transaction) { pDialog->ApplyChanges(transaction, pPart); };
    return nResult;
}

} // namespace bv
