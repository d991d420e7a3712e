#include "ElementDialogServices.h"

#include "AddEmptyPagesDlg.h"
#include "AltEndRepDlg.h"
#include "ArpeggioPropDlg.h"
#include "BarlinePropertiesDlg.h"
#include "DialogForms.h"
#include "DynaChunkPropDlg.h"
#include "ExpressionDlg.h"
#include "FirstPageDlg.h"
#include "GotoDlg.h"
#include "SignaturePropertiesDlgs.h"
#include "StaffPropDlg.h"
#include "StemPropDlg.h"
#include "TempoDlg.h"
#include "TextStylesDlg.h"
#include "TrillPropDlg.h"
#include "TupletPropertiesDlg.h"

#include "AfxGlobals.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "Score/Pagging/ScoreEditingContext.h"

namespace bv {

void SetUpRangeDialog(CDynaChunkPropDlg& dialog, const RangeDialogValues& values)
{
    using elementdialogs::LoadText;
    dialog.m_strCaption = LoadText(static_cast<UINT>(values.nTitleId));
    dialog.m_strApplyAllText = LoadText(static_cast<UINT>(values.nApplyAllTextId));
    dialog.m_bShowApplyAll = values.nApplyAllTextId != 0;
    dialog.m_bApplyAll = values.bApplyAll ? 1 : 0;
    dialog.m_nMin = values.nMin;
    dialog.m_nMax = values.nMax;
    dialog.m_bShowPercent = values.bPercent;
    dialog.m_bShowUncommonName = values.bHasName;
    dialog.m_strUncommonName = values.strName;
    if (values.bHasEnd) {
        dialog.m_strStartName = LoadText(static_cast<UINT>(values.nBeginLabelId));
        dialog.m_strEndName = LoadText(static_cast<UINT>(values.nEndLabelId));
        dialog.m_nStart = dialog.m_nStartEdit = values.nBegin;
        dialog.m_nEnd = dialog.m_nEndEdit = values.nEnd;
        dialog.m_nDefaultStart = values.nDefaultBegin;
        dialog.m_nDefaultEnd = values.nDefaultEnd;
        dialog.m_nFactoryStart = values.nFactoryBegin;
        dialog.m_nFactoryEnd = values.nFactoryEnd;
        // The factory values tell which way the range goes.
        dialog.m_bIncreasing = values.nFactoryEnd > values.nFactoryBegin;
        dialog.m_bDecreasing = !dialog.m_bIncreasing;
    } else {
        // One value, shown in the end row.
        dialog.m_bHideStart = true;
        dialog.m_strEndName = LoadText(static_cast<UINT>(values.nBeginLabelId));
        dialog.m_nStart = dialog.m_nStartEdit = values.nMin;
        dialog.m_nEnd = dialog.m_nEndEdit = values.nBegin;
        dialog.m_nDefaultStart = dialog.m_nFactoryStart = values.nMin;
        dialog.m_nDefaultEnd = values.nDefaultBegin;
        dialog.m_nFactoryEnd = values.nFactoryBegin;
    }
    if (values.bHasScoreDefault || values.bHasFlag) {
        dialog.m_bHideNone = false;
        if (values.nResetLabelId != 0)
            dialog.m_strNoneText = LoadText(static_cast<UINT>(values.nResetLabelId));
        dialog.m_bNone = (values.bHasScoreDefault ? values.bUseScoreDefault : values.bFlag) ? 1 : 0;
        dialog.m_bDefaultNone = values.bDefaultFlag;
        dialog.m_bFactoryNone = false;
    }
}

void ReadRangeDialog(const CDynaChunkPropDlg& dialog, RangeDialogValues& values)
{
    values.bApplyAll = dialog.m_bApplyAll != 0;
    values.bStoreDefault = dialog.m_bApplyToLib != 0;
    values.bReset = dialog.m_bDefaultsReset;
    values.strName = dialog.m_strUncommonName;
    if (values.bHasEnd) {
        values.nBegin = dialog.m_nStart;
        values.nEnd = dialog.m_nEnd;
        values.nDefaultBegin = dialog.m_nDefaultStart;
        values.nDefaultEnd = dialog.m_nDefaultEnd;
    } else {
        values.nBegin = dialog.m_nEnd;
        values.nDefaultBegin = dialog.m_nDefaultEnd;
    }
    if (values.bHasScoreDefault)
        values.bUseScoreDefault = dialog.m_bNone != 0;
    else if (values.bHasFlag)
        values.bFlag = dialog.m_bNone != 0;
    if (values.bHasScoreDefault || values.bHasFlag)
        values.bDefaultFlag = dialog.m_bDefaultNone;
}

namespace elementservices_detail {

INT_PTR RunRange(RangeDialogValues& values)
{
    CDynaChunkPropDlg dialog(AfxGetMainWnd());
    SetUpRangeDialog(dialog, values);
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL)
        ReadRangeDialog(dialog, values);
    return nAnswer;
}

INT_PTR RunArpeggio(ArpeggioDialogValues& values)
{
    CArpeggioPropDlg dialog(AfxGetMainWnd());
    dialog.SetPlaybackValue(values.nStyle);
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        values.nStyle = dialog.GetPlaybackValue();
        values.bApplyAll = dialog.m_bApplyAll != 0;
        values.bMakeDefault = dialog.m_bApplyToLib != 0;
    }
    return nAnswer;
}

INT_PTR RunTrill(TrillDialogValues& values)
{
    CTrillPropDlg dialog(AfxGetMainWnd());
    dialog.m_level = dialog.m_spinLevel = values.nValue & 0x3F;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        // The bits above the level stay as they were.
        values.nValue = (values.nValue & ~0x3F) | (dialog.m_level & 0x3F);
        values.bApplyAll = dialog.m_applyAll != 0;
    }
    return nAnswer;
}

INT_PTR RunKeySignature(KeySignatureDialogValues& values)
{
    CKeySignaturePropertiesDlg dialog(AfxGetMainWnd());
    dialog.m_nKey = values.nIndex;
    dialog.m_bNoCourtesy = values.bBox ? 1 : 0;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        values.nIndex = dialog.m_nKey;
        values.bBox = dialog.m_bNoCourtesy != 0;
    }
    return nAnswer;
}

INT_PTR RunTimeSignature(TimeSignatureDialogValues& values)
{
    CTimeSignaturePropertiesDlg dialog(AfxGetMainWnd());
    dialog.m_nNumerator = values.nNumerator;
    dialog.m_nDenominator = values.nDenominator;
    dialog.m_bNoCourtesy = values.bBox ? 1 : 0;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        values.nNumerator = dialog.m_nNumerator;
        values.nDenominator = dialog.m_nDenominator;
        values.bBox = dialog.m_bNoCourtesy != 0;
    }
    return nAnswer;
}

INT_PTR RunTuplet(TupletDialogValues& values)
{
    CTupletPropertiesDlg dialog(AfxGetMainWnd());
    dialog.m_division = values.nActual;
    dialog.m_value = values.nNormal;
    dialog.m_hideValue = values.bSingleNumber ? 1 : 0;
    dialog.m_hideSymbol = values.bVisible ? 0 : 1;
    dialog.m_hideValueScope = values.nScoreScope;
    dialog.m_hideSymbolScope = values.nStaffScope;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK) {
        values.nActual = dialog.m_division;
        values.nNormal = dialog.m_value;
        values.bSingleNumber = dialog.m_hideValue != 0;
        values.bVisible = dialog.m_hideSymbol == 0;
        values.nScoreScope = dialog.m_hideValueScope;
        values.nStaffScope = dialog.m_hideSymbolScope;
    }
    return nAnswer;
}

INT_PTR RunMeasure(MeasureDialogValues& values)
{
    CBarlinePropertiesDlg dialog(AfxGetMainWnd());
    dialog.m_nPlayback = values.bPlayback ? 1 : 0;
    dialog.m_nPageLayout = values.nPageLayout;
    dialog.m_bInvisible = values.bInvisible ? 1 : 0;
    dialog.m_nRepeatIndex = values.nRepeat;
    dialog.m_bIsRepeat = values.bKindFlag ? 1 : 0;
    dialog.m_bCanSplit = values.bNotLineEnd ? 1 : 0;
    dialog.m_bCanSetPlayback = values.bPlaybackFlag ? 1 : 0;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        values.bPlayback = dialog.m_nPlayback == 1;
        values.nPageLayout = dialog.m_nPageLayout;
        values.bInvisible = dialog.m_bInvisible != 0;
        values.nRepeat = dialog.m_nRepeatIndex;
        values.bSplitSystems = dialog.m_bSplitSystems != 0;
    }
    return nAnswer;
}

INT_PTR RunEmptyPages(EmptyPagesDialogValues& values)
{
    CAddEmptyPagesDlg dialog(AfxGetMainWnd());
    dialog.m_nSystems = values.nLines;
    dialog.m_nMeasures = values.nBarsPerLine;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDCANCEL) {
        values.nLines = dialog.m_nSystems;
        values.nBarsPerLine = dialog.m_nMeasures;
    }
    return nAnswer;
}

INT_PTR RunExpression(CString& strText)
{
    CExpressionDlg dialog(AfxGetMainWnd());
    dialog.m_strExpression = strText;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK)
        strText = dialog.m_strExpression;
    return nAnswer;
}

INT_PTR RunRepeats(int& nEnding)
{
    CAltEndRepDlg dialog(AfxGetMainWnd());
    dialog.m_nPasses = static_cast<std::uint32_t>(nEnding);
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK)
        nEnding = static_cast<int>(dialog.m_nPasses);
    return nAnswer;
}

} // namespace elementservices_detail

int RunGoToDialog(GoToRequest& request)
{
    CGotoDlg dialog(AfxGetMainWnd());
    dialog.m_nNumber[GoToRequest::kPart] = request.nPartNumber;
    dialog.m_nNumber[GoToRequest::kPage] = request.nPageNumber;
    dialog.m_nNumber[GoToRequest::kBar] = request.nBarNumber;
    dialog.m_nMax[GoToRequest::kPart] = request.nPartCount;
    dialog.m_nMax[GoToRequest::kPage] = request.nPageCount;
    dialog.m_nMin[GoToRequest::kBar] = request.nFirstBar;
    dialog.m_nMax[GoToRequest::kBar] = request.nLastBar;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer == IDOK) {
        const int k = CGotoDlg::s_nLastKind;
        request.nKind = k;
        request.nTarget = k >= 0 && k <= 2 ? dialog.m_nNumber[k] : 1;
        request.bNewWindow = dialog.m_bNewView != 0;
    }
    return static_cast<int>(nAnswer);
}

bool RunTempoDialog(int& nBeatUnit, bool& bDotted, int& nBpm)
{
    CTempoDlg dialog(AfxGetMainWnd());
    dialog.m_nUnit = nBeatUnit;
    dialog.m_bDotted = bDotted ? 1 : 0;
    dialog.m_nTempo = nBpm;
    if (dialog.DoModal() != IDOK)
        return false;
    nBeatUnit = dialog.m_nUnit;
    bDotted = dialog.m_bDotted != 0;
    nBpm = dialog.m_nTempo;
    return true;
}

void InstallElementDialogs()
{
    using namespace elementservices_detail;
    ScoreEditDialogs dialogs;
    dialogs.range = &RunRange;
    dialogs.arpeggio = &RunArpeggio;
    dialogs.trill = &RunTrill;
    dialogs.keySignature = &RunKeySignature;
    dialogs.timeSignature = &RunTimeSignature;
    dialogs.tuplet = &RunTuplet;
    dialogs.measure = &RunMeasure;
    dialogs.emptyPages = &RunEmptyPages;
    dialogs.header = &RunHeaderDialog;
    dialogs.note = &RunNoteDialog;
    dialogs.textStyles = &EditScoreTextStyles;
    dialogs.staff = &RunStaffDialog;
    SetScoreEditDialogs(std::move(dialogs));

    EditingDialogHooks editing;
    editing.expression = &RunExpression;
    editing.repeats = &RunRepeats;
    SetEditingDialogHooks(std::move(editing));

    SetGoToDialogHook(&RunGoToDialog);
}

} // namespace bv
