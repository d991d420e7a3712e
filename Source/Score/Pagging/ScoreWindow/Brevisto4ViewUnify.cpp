// The score view's Unify Score command and the steps that follow a
// recognition once the window is up.
#include "Brevisto4View.h"

#include "AfxGlobals.h"
#include "CmdUI.h"
#include "IO/Document/ScoreDocument.h"
#include "Score/Model/Properties.h"

namespace bv {

namespace viewunify_detail {

bool OptionOn(UINT nOption)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetOptionBool(nOption);
}

} // namespace viewunify_detail

void CBrevisto4View::OnUnifyScore(UINT)
{
    if (!m_pContext)
        return;
    m_pContext->RunUnifyScore();
    UpdateAllViews();
}

void CBrevisto4View::OnUpdateUnifyScore(CCmdUI* pCmdUI, UINT)
{
    if (pCmdUI)
        pCmdUI->Enable(m_pContext && m_pContext->EnsureCursor() ? TRUE : FALSE);
}

void CBrevisto4View::RunAfterRecognitionSteps()
{
    using viewunify_detail::OptionOn;
    CBrevisto4Doc* pDoc = GetDocument();
    if (!pDoc || !pDoc->m_bMadeByRecognition || pDoc->m_bRecognitionReportDone)
        return;
    bool bImagesOpened = false;
    if (OptionOn(kOptionShowRecognitionReport) && GetScoreViewHooks().afterRecognitionReport)
        bImagesOpened = GetScoreViewHooks().afterRecognitionReport(pDoc) == kReportOpenedImageEditor;
    if (OptionOn(kOptionUnifyAfterRecognition))
        OnUnifyScore(kCmdUnifyScore);
    // Save As (57604) reaches this view's document after the current event.
    if (!bImagesOpened && OptionOn(kOptionSaveAsAfterRecognition))
        PostDeferredCall([](CBrevisto4View& view) {
            if (CBrevisto4Doc* pSaved = view.GetDocument())
                pSaved->OnFileSaveAs();
        });
    pDoc->m_bRecognitionReportDone = true;
}

} // namespace bv
