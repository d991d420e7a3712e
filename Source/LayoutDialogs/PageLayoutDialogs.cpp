/*
 * Connects the page setup, new-score, new-part and format dialogs to the value structures used by
 * the document and editing hooks. A runner opens a local dialog, loads it where the structure has
 * values to show, and copies results back only for accepting end codes, so a cancelled dialog
 * leaves the structure as it was. InstallPageLayoutDialogs registers the runners and has to run
 * before the hooks are used.
 */
#include "LayoutDialogs/PageLayoutDialogs.h"

#include "LayoutDialogs/DocumentPageSetupDlg.h"
#include "LayoutDialogs/FormatScoreDlg.h"
#include "LayoutDialogs/NewEmfDlg.h"

#include "IO/Document/DocumentSeams.h"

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
        // The quiet path creates the dialog without a modal loop, just to call AutoCenterOnPage on
        // it. The formats are set before Create, and the results are read from members, which
        // outlast DestroyWindow.
        if (!dialog.Create(CDialogDocumentPageSetup::IDD, nullptr))
            return IDCANCEL;
        nAnswer = dialog.AutoCenterOnPage();
        dialog.DestroyWindow();
    } else {
        nAnswer = dialog.DoModal();
    }
    // The help end code also keeps the edited formats, so edits are not lost when the dialog
    // closes that way; the caller still receives the code itself.
    if (nAnswer == IDOK || nAnswer == CDialogDocumentPageSetup::kEndHelp) {
        *values.formats = dialog.m_formats;
        values.bAllParts = dialog.m_bAllParts != 0;
    }
    return nAnswer;
}

namespace {

// Call this only after IDOK: OnOK is what turns kind from a list position into the template index
// copied here.
NewScoreChoices ChoicesOf(const CNewEmfDlg& dialog)
{
    NewScoreChoices choices;
    choices.templateIndex = dialog.m_settings.kind;
    choices.title = dialog.m_settings.text1;
    choices.subtitle = dialog.m_settings.text2;
    choices.tempoBeatUnit = dialog.m_settings.tempoBeatUnit;
    choices.tempoDotted = dialog.m_settings.tempoDots;
    choices.tempoBpm = dialog.m_settings.tempoBpm;
    choices.staves = dialog.m_staves;
    return choices;
}

} // namespace

bool RunNewScoreDialog(NewScoreRequest& request)
{
    CNewEmfDlg dialog;
    if (dialog.DoModal() != IDOK)
        return false;
    request.choices = ChoicesOf(dialog);
    request.systemTemplate = dialog.m_settings;
    request.format = dialog.m_format;
    request.formats = dialog.m_formats;
    return true;
}

INT_PTR RunNewPartDialog(NewPartDialogValues& values)
{
    CNewEmfDlg dialog;
    // A null score still selects part-insert mode; only the prefilling of the texts is skipped.
    const INT_PTR nAnswer = dialog.SetFromScore(nullptr);
    if (nAnswer == IDOK) {
        values.choices = ChoicesOf(dialog);
        values.systemTemplate = dialog.m_settings;
        values.format = dialog.m_format;
        // The dialog is local, so the formats are copied into a list that values can share after
        // it is gone.
        values.formats = std::make_shared<PageFormatList>(dialog.m_formats);
    }
    return nAnswer;
}

INT_PTR RunFormatScoreDialog(FormatDialogValues& values)
{
    CFormatScoreDlg dialog;
    dialog.m_measuresPerSystem = values.nBarsPerLine;
    dialog.m_unitText.LoadString(static_cast<UINT>(values.nUnitLabelId));
    dialog.m_indent = values.dIndent;
    dialog.m_betweenSystems = values.dLineSpacing;
    dialog.m_overStaff = values.dAbove;
    dialog.m_belowStaff = values.dBelow;
    dialog.m_optimalPercent = values.nOptimalPercent;
    dialog.m_nLargestLength = values.nLargestLength;
    const INT_PTR nAnswer = dialog.DoModal();
    // Every code but IDOK returns with values untouched, so the caller has to act on the code
    // alone.
    if (nAnswer != IDOK)
        return nAnswer;
    // The numbers are copied whether or not their options were ticked; the flags below carry the
    // ticks separately.
    values.nBarsPerLine = dialog.m_measuresPerSystem;
    values.dIndent = dialog.m_indent;
    values.dLineSpacing = dialog.m_betweenSystems;
    values.dAbove = dialog.m_overStaff;
    values.dBelow = dialog.m_belowStaff;
    values.bIndent = dialog.m_setupIndents != 0;
    values.bBarsPerLine = dialog.m_setMeasures != 0;
    values.bSpacing = dialog.m_setupSpacing != 0;
    values.bTextScale = dialog.m_scaleScore != 0;
    values.nTextScale = dialog.m_scalePercent;
    values.bRespace = dialog.m_applyPunctuation != 0;
    return nAnswer;
}

void InstallPageLayoutDialogs()
{
    SetNewScoreDialog(&RunNewScoreDialog);
    ScoreEditDialogs dialogs;
    dialogs.newPart = &RunNewPartDialog;
    dialogs.format = &RunFormatScoreDialog;
    dialogs.pageSetup = [](PageSetupDialogValues& values) -> INT_PTR { return RunPageSetupDialog(values); };
    SetScoreEditDialogs(std::move(dialogs));
}

} // namespace bv
