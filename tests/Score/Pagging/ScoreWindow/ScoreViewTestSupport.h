// Test support for score windows: a frame of the score template on a
// document in the test main window, its panes, and the view's commands run
// through the registrations the view hands to the command registry.
#pragma once

#include "Score/Pagging/ScoreWindow/Brevisto4View.h"
#include "UI/View/EMFFrame.h"
#include "UI/View/ViewTestSupport.h"

#include "IO/Document/ScoreDocument.h"

#include <QCoreApplication>
#include <QMdiSubWindow>

namespace scoreviewtest {

// The frame and its views in the main window, before the document is read
// (the template's order when a file is opened). The test owns the
// document: closing the window leaves it.
inline bv::CEMFFrame* MakeScoreFrame(bv::CBrevisto4Doc* pDoc, bvtest::MainWindowScope& main)
{
    using bv::CBrevisto4View;
    pDoc->m_bAutoDelete = FALSE;
    auto* pFrame = new bv::CEMFFrame;
    bv::CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CBrevisto4View);
    context.m_pCurrentDoc = pDoc;
    if (!pFrame->LoadFrame(129, 0xCF8000, main.Main(), &context))
        return nullptr;
    main.Main()->m_pArea->addSubWindow(qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd));
    return pFrame;
}

// The pane of the index (0 the page images, 1 the score); null without one.
inline bv::CBrevisto4View* ScorePane(bv::CEMFFrame* pFrame, int nIndex)
{
    for (int i = 0; i < pFrame->GetSplitter().GetPaneCount(); ++i) {
        auto* pView = dynamic_cast<bv::CBrevisto4View*>(pFrame->GetSplitter().GetPaneAt(i));
        if (pView && pView->GetPaneIndex() == nIndex)
            return pView;
    }
    return nullptr;
}

// Runs the view's registration of the command on the view; false when the
// view registers no entry for it.
inline bool RunScoreViewCommand(bv::CBrevisto4View* pView, bv::UINT nID)
{
    for (const bv::CommandRegistration& reg : bv::CBrevisto4View::GetCommandRegistrations()) {
        if (reg.nID == static_cast<int>(nID) && reg.nTargetKind == bv::CommandTargetView && reg.accepts &&
            reg.accepts(pView) && reg.handler) {
            reg.handler(pView);
            return true;
        }
    }
    return false;
}

} // namespace scoreviewtest
