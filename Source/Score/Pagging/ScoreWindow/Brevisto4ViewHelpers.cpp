// Helpers of the score view's commands: the voice buttons, the System
// Manager, the switch between the layout dialogs and the drum pattern
// banner's form.
#include "Brevisto4ViewCommands.h"

#include "AfxGlobals.h"
#include "IO/Document/ScoreDocument.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"

#include "ui_CDrumPatternBanner.h"

#include <QPushButton>

namespace bv {

// Passes the voice button state out through the hook; nothing happens while no hook is set.
// Without an editing context the buttons get the initial change-voice target, so the hook is
// called with a usable value in either case.
void CBrevisto4View::UpdateVoiceButtons()
{
    const auto& update = GetScoreViewHooks().updateVoiceButtons;
    if (!update)
        return;
    IPropertiesOwner* pApp = GetGlobalApp();
    // Either of the two low bits of the setting turns colouring on: a value of 2 gives true, a
    // value of 4 gives false. A missing application object counts as no colouring.
    const bool bColoured = pApp && (pApp->GetSettingDword(kSettingScoreColouring) & 3) != 0;
    update(m_pContext ? m_pContext->GetChangeVoiceTarget() : ScoreEditingContext::kInitialChangeVoiceTarget,
           bColoured);
}

// Runs on the score pane. A call on the other pane is handed over only if that pane reports itself
// as the score pane, so the forwarded call cannot be forwarded again.
void CBrevisto4View::RunSystemManager(int nStartPage)
{
    if (!IsScorePane()) {
        if (CBrevisto4View* pScore = GetOtherPane(); pScore && pScore != this && pScore->IsScorePane())
            pScore->RunSystemManager(nStartPage);
        return;
    }
    const ScoreViewHooks& hooks = GetScoreViewHooks();
    CBrevisto4Doc* pDoc = GetDocument();
    if (!m_pContext || !pDoc || !hooks.systemManager)
        return;
    constexpr INT_PTR kOkNew = 6;
    // The mark stays on while the dialog hook runs and is cleared after the result is handled. An
    // early return added between the two calls would leave the line marked.
    m_pContext->SetMarkCurrentLine(true);
    RepaintView();
    std::function<void(CPart*, EditTransaction&)> apply;
    const INT_PTR nResult = hooks.systemManager(*m_pContext, nStartPage, apply);
    // Only this result builds a new document. The hook may fill in apply, which is run later on
    // the new document's first part and not on the current score.
    if (nResult == kOkNew && m_pContext->EnsureCursor() && hooks.createDocumentFromPart) {
        CScore* pScore = GetScore();
        // The hook wants an index, not a pointer. A missing score or an unknown part gives -1, and
        // then no document is created.
        const int nPart = pScore ? pScore->IndexOfPart(m_pContext->GetCurrentPart()) : -1;
        CBrevisto4Doc* pNew = nPart >= 0 ? hooks.createDocumentFromPart(pDoc, nPart) : nullptr;
        CScore* pNewScore = pNew ? pNew->GetScore() : nullptr;
        EditTransaction* pDocTransaction = pNew ? pNew->GetTransaction() : nullptr;
        if (pNewScore && pDocTransaction && apply && pNewScore->GetPartCount() > 0) {
            // pScore cannot be null here: without it nPart would be -1 and pNew null. The new
            // score is given a clone of the templates, not the table the current score holds.
            if (IInstrumentTemplateTable* pTemplates = pScore->GetInstrumentTemplates())
                pNewScore->SetInstrumentTemplates(pTemplates->Clone());
            // The new document starts with these changes: no undo history.
            EditTransaction transaction(pDocTransaction->GetDocument(), nullptr, pDocTransaction->GetIdCounter());
            // The score is set before Begin so that apply works inside a transaction that already
            // knows its target. Pagination and the view update wait until End has closed the
            // changes.
            transaction.SetScore(pDocTransaction->GetScore());
            transaction.Begin(0);
            apply(pNewScore->GetPart(0), transaction);
            transaction.End();
            pNewScore->Repaginate(nullptr);
            pNew->UpdateAllViews(nullptr, kHintAll);
        }
    }
    m_pContext->SetMarkCurrentLine(false);
    if (CScore* pScore = GetScore())
        pScore->Repaginate(nullptr);
    m_pContext->EnsureCursor();
    UpdateAllViews();
}

void CBrevisto4View::SwitchLayoutDialogs()
{
    if (!m_pContext)
        return;
    // Playback state is recorded before the dialogs open, because RunPlaybackCheck compares it
    // with the state after they close.
    m_bPlayingAtPress = IsDocumentPlaying();
    m_pContext->EditPageSetup(true);
    m_pContext->FormatScore(true);
    UpdateAllViews();
    RunPlaybackCheck();
}

// The form object may go out of scope on return: setupUi creates the widgets as children of
// pBanner, and they live as long as it does. Cancel only hides the banner, so the same widget can
// be shown again by its host.
QWidget* MakeDrumPatternBanner(QWidget* pHost)
{
    auto* pBanner = new QWidget(pHost);
    Ui::CDrumPatternBanner form;
    form.setupUi(pBanner);
    CBrevisto4View::BindButtonToCommand(form.btnOpenMap, kCmdPercussionMap);
    CBrevisto4View::BindButtonToCommand(form.btnSavePattern, kCmdCreateDrumPattern);
    QObject::connect(form.btnCancel, &QPushButton::clicked, pBanner, &QWidget::hide);
    return pBanner;
}

} // namespace bv
