/*
 * Connects the score view, the score clipboard and the editing dialogs to the application by
 * filling tables of callbacks and handing them over. CreateDocumentTemplates triggers this before
 * it makes the first template, so the callbacks are in place before any window is opened from one.
 * The callbacks look up the application, its main frame or its clipboard at the moment they run,
 * and skip their work where that object is missing.
 */
#include "DocumentClasses.h"
#include "ScoreViewCommandHooks.h"

#include "AfxGlobals.h"
#include "Brevisto4App.h"
#include "ImageEditor/DibImage.h"
#include "RecognitionReport.h"
#include "TaskDlg.h"
#include "UnifyScoreModel.h"
#include "IO/Document/Autosave.h"
#include "MainFrame.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "Score/Model/Part.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "ScoreEditingContext.h"
#include "GDI/DC.h"
#include "MIDI/Dialogs/MidiEventDialog.h"
#include "MIDI/MidiTrackEvent.h"
#include "WinApi/WindowFunctions.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace bv {


namespace docclasses_detail {

void notifyViewKind(int nKind, BYTE bFlag)
{
    if (CBrevisto4App* pApp = GetBrevistoApp())
        pApp->NotifyViewActivated(nKind, bFlag);
}

} // namespace docclasses_detail

// ---- Score view -------------------------------------------------------------

void InstallScoreViewHooks()
{
    static bool bInstalled = false;
    if (bInstalled)
        return;
    // Set before the installing starts, so a second call returns at once and replaces no table.
    bInstalled = true;
    ScoreViewHooks hooks;
    // An activated view reports kViewKindScore (1), a deactivated one kViewKindNone (0); bStacked
    // travels along as 1 or 0.
    hooks.viewActivated = [](bool bActive, bool bStacked) {
        docclasses_detail::notifyViewKind(bActive ? kViewKindScore : kViewKindNone, bStacked ? 1 : 0);
    };
    hooks.afterRecognitionReport = [](CBrevisto4Doc* pDoc) { return RunRecognitionReport(pDoc); };
    hooks.closeTaskWindow = [] { CTaskDlg::CloseIfOpen(); };
    hooks.offerNextRecovery = [] { RecoverNextAutosaveFile(); };
    hooks.recordCurrentView = [](CBrevisto4View* pView) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr)
            pMain->SetCurrentScoreView(pView);
    };
    // Must stay ahead of the next line: the move there may leave the table without its callbacks.
    InstallScoreViewCommandHooks(hooks);
    SetScoreViewHooks(std::move(hooks));
    InstallUnifyScoreRunner();
    SetScoreClipboardCopier([](CPart* pPart) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr)
            pClipboard->Copy(pPart, true, true);
    });
    ScoreClipboardPaster paster;
    paster.bars = [](CPart* pPart, int nBarIndex, EditTransaction& transaction, int nMode) {
        CBrevisto4App* pApp = GetBrevistoApp();
        ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr;
        // The part is tested here because its manager is the paste target; without a part nothing
        // is pasted.
        if (pClipboard && pPart)
            pClipboard->Paste(pPart->GetManager(), nBarIndex, &transaction, nMode);
    };
    paster.objects = [](CMeasure* pMeasure, std::int32_t nTime, EditTransaction& transaction, int nMode) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (ScoreClipboard* pClipboard = pApp ? pApp->GetScoreClipboard() : nullptr)
            pClipboard->PasteObjects(pMeasure, nTime, &transaction, nMode);
    };
    SetScoreClipboardPaster(std::move(paster));
    EditingDialogHooks editing;
    editing.editMidiEvent = [](CMidiTrackEvent* pEvent, EditTransaction* pTransaction, bool bOfferDelete) {
        // Without an event the sequence is null too, and the dialog function is still called with
        // both.
        CMidi* pMidi = pEvent ? pEvent->GetMidi() : nullptr;
        return EditMidiEventDialog(pMidi, pEvent, AfxGetMainWnd(), pTransaction, bOfferDelete);
    };
    editing.tempo = [](int& nBeatUnit, bool& bDotted, int& nTempo) {
        // The table is read at each call, so a tempo dialog registered later is still found. With
        // none registered the answer is false and the three values stay unchanged.
        const ScoreDocumentCommandHooks& commands = GetScoreDocumentCommandHooks();
        return commands.runTempoDialog && commands.runTempoDialog(nBeatUnit, bDotted, nTempo);
    };
    SetEditingDialogHooks(std::move(editing));
}

} // namespace bv
