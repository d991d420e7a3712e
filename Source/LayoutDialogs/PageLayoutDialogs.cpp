#include "LayoutDialogs/PageLayoutDialogs.h"

#include "LayoutDialogs/DocumentPageSetupDlg.h"

#include "Score/Pagging/ScoreEditDialogs.h"

namespace bv {

INT_PTR RunPageSetupDialog(PageSetupDialogValues& values)
{
    if (!values.formats)
        return IDCANCEL;
    CDialogDocumentPageSetup dialog;
    dialog.m_formats = *values.formats;
    dialog.m_nPartCount = values.nPartCount;
    INT_PTR nAnswer = IDCANCEL;
    if (values.bQuiet) {
        // Only recognised pages laid out as recognised are centred.
        if (dialog.m_formats.GetRecognizedCount() == 0 || dialog.m_formats.GetPageType() != PAGETYPE_FROM_RECOGNITION)
            return IDCANCEL;
        if (!dialog.Create(CDialogDocumentPageSetup::IDD, nullptr))
            return IDCANCEL;
        nAnswer = dialog.AutoCenterOnPage();
        dialog.DestroyWindow();
    } else {
        nAnswer = dialog.DoModal();
    }
    if (nAnswer == IDOK || nAnswer == CDialogDocumentPageSetup::kEndHelp) {
        *values.formats = dialog.m_formats;
        values.bAllParts = dialog.m_bAllParts != 0;
    }
    return nAnswer;
}

void InstallPageLayoutDialogs()
{
    ScoreEditDialogs dialogs;
    dialogs.pageSetup = [](PageSetupDialogValues& values) -> INT_PTR { return RunPageSetupDialog(values); };
    SetScoreEditDialogs(std::move(dialogs));
}

} // namespace bv
