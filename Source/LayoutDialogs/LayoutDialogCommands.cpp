#include "LayoutDialogs/LayoutDialogCommands.h"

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

} // namespace bv
