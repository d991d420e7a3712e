/*
 * Builds and runs the score window: a frame whose splitter holds the page images and the score,
 * stacked or side by side. Commands reach the frame through handlers registered once per process,
 * and most of them act on the splitter. The view mode decides which grid axis holds the panes and
 * whether ratios are mirrored, so grid counts, pane ids and mode have to change together when the
 * arrangement switches. Activating a frame on another document also calls a replaceable hook
 * shared by the score frames.
 */
#include "UI/View/EMFFrame.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtWidgets.h"
#include "CheckedMessageBox.h"
#include "CmdUI.h"
#include "Document/Document.h"
#include "Score/Model/Properties.h"
#include "UI/View/ScrView.h"
#include "View.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>

#include <algorithm>
#include <new>

namespace bv {

// Both classes can be created through their CRuntimeClass, so each needs its default constructor.
IMPLEMENT_DYNCREATE(CEMFSplitter, CSplitterWnd)
IMPLEMENT_DYNCREATE(CEMFFrame, CChildFrame)

BEGIN_MESSAGE_MAP(CEMFSplitter, CSplitterWnd)
    ON_MESSAGE(kMsgSetSplitPosition, OnSetSplitPosition)
END_MESSAGE_MAP()

namespace emfframe_detail {

constexpr UINT kFileClose = 57602;
// Added to the creation style of the first window in Create, and read back from m_dwCreateStyle by
// InitialUpdateFrame.
constexpr DWORD kWsMaximize = 0x01000000;
constexpr DWORD kSplitterStyle = 0x50300001;
constexpr UINT kStyleTwoButtons = 4;
constexpr int kAnswerFirstButton = 6;
constexpr UINT kOverlayTitle = 22507;
constexpr UINT kOverlayText = 22504;
constexpr UINT kOverlayCheck = 63051;
constexpr UINT kOverlayKeep = 22505;
constexpr UINT kOverlaySplit = 22506;

// One flag for the whole process, not one for each frame. It stays false while no row has been
// registered, so the next frame constructed tries again.
bool g_bCommandsRegistered = false;

// The hook lives in a function-local static, built on first use, so it can be set from another
// file's static initialiser without depending on initialisation order.
ScoreFrameActivationHook& activationHook()
{
    static ScoreFrameActivationHook s_hook;
    return s_hook;
}

// Null when the window is null or not a frame, or when the frame has no active view. OnActivate
// uses it for both sides of its comparison.
CDocument* documentOfActiveView(CWnd* pWnd)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(pWnd);
    if (!pFrame || !CWnd::IsLiveWindowObject(pFrame))
        return nullptr;
    CView* pView = pFrame->GetActiveView();
    return pView ? pView->GetDocument() : nullptr;
}

} // namespace emfframe_detail

// The old hook is moved out before the new one is stored, so a caller can put it back later.
// Passing an empty function turns the notification off.
ScoreFrameActivationHook SetScoreFrameActivationHook(ScoreFrameActivationHook hook)
{
    ScoreFrameActivationHook previous = std::move(emfframe_detail::activationHook());
    emfframe_detail::activationHook() = std::move(hook);
    return previous;
}

// ===========================================================================
// CEMFSplitter

CEMFSplitter::CEMFSplitter() = default;

CEMFSplitter::~CEMFSplitter() = default;

// Only records which bars are wanted. The two bits are those of the vertical and horizontal scroll
// bar window styles; other bits are ignored.
void CEMFSplitter::SetScrollStyle(DWORD dwStyle)
{
    m_bHasVScroll = (dwStyle & 0x00200000) != 0;
    m_bHasHScroll = (dwStyle & 0x00100000) != 0;
}

// Makes room for the larger of the current and maximum counts, at least one record each, and
// raises the maxima to the counts. The old records are not copied: the new ones start afresh. The
// old arrays are freed only after both allocations, so a throwing new leaves the members pointing
// at valid arrays.
void CEMFSplitter::ResizeGridInfo()
{
    const int nRows = std::max({1, m_nRows, m_nMaxRows});
    const int nCols = std::max({1, m_nCols, m_nMaxCols});
    auto* pRows = new CRowColInfo[static_cast<size_t>(nRows)];
    auto* pCols = new CRowColInfo[static_cast<size_t>(nCols)];
    delete[] m_pRowInfo;
    delete[] m_pColInfo;
    m_pRowInfo = pRows;
    m_pColInfo = pCols;
    m_nMaxRows = std::max(m_nMaxRows, m_nRows);
    m_nMaxCols = std::max(m_nMaxCols, m_nCols);
}

// The panes lie along one axis: in row 0 when side by side, in column 0 otherwise. The count
// therefore depends on the mode, which must match the grid.
int CEMFSplitter::GetPaneCount() const
{
    return m_nViewMode == kModeSideBySide ? m_nCols : m_nRows;
}

// The index here is the place along the split axis, not the index a view holds: side by side with
// two panes, place 0 is the score pane, whose own index is 1.
CWnd* CEMFSplitter::GetPaneAt(int nIndex) const
{
    return m_nViewMode == kModeSideBySide ? GetPane(0, nIndex) : GetPane(nIndex, 0);
}

// Pane (0, 0) is the answer unless it is the given one, so a null or foreign pointer also yields
// the first pane. Only then is the second place tried.
CWnd* CEMFSplitter::GetOtherPane(const CWnd* pPane) const
{
    CWnd* pFirst = GetPane(0, 0);
    if (pFirst && pFirst != pPane)
        return pFirst;
    if (GetPaneCount() > 1) {
        if (CWnd* pSecond = m_nViewMode == kModeSideBySide ? GetPane(0, 1) : GetPane(1, 0))
            return pSecond;
    }
    return const_cast<CWnd*>(pPane);
}

// Failures by exception become a FALSE result. Framework exceptions arrive as pointers and have to
// be released with Delete; exceptions of other types pass through.
BOOL CEMFSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    BOOL bCreated = FALSE;
    try {
        bCreated = CSplitterWnd::CreateView(row, col, pViewClass, sizeInit, pContext);
    } catch (CException* e) {
        e->Delete();
        bCreated = FALSE;
    } catch (const std::bad_alloc&) {
        bCreated = FALSE;
    }
    if (!bCreated)
        return FALSE;

    // Numbers all panes again, because the count has changed for the earlier ones too. Stacked,
    // row 0 gets index 0. Side by side the order is mirrored: of two panes, column 0 gets 2 - 1 -
    // 0 = 1 and column 1 gets 0, so the image pane is index 0 in both modes. Places without a
    // ScorePaneIndex view are skipped.
    const int nCount = GetPaneCount();
    for (int i = 0; i < nCount; ++i) {
        if (auto* pPane = dynamic_cast<ScorePaneIndex*>(GetPaneAt(i)))
            pPane->SetPaneIndex(m_nViewMode == kModeSideBySide ? nCount - 1 - i : i, nCount);
    }
    return TRUE;
}

// The survivor is looked up and renumbered before the base class removes the other pane, while the
// grid still has both places. Deleting row 0, for example, makes the pane at (1, 0) pane 0 of 1.
void CEMFSplitter::DeleteView(int row, int col)
{
    if (GetPaneCount() == 2) {
        const bool bSide = m_nViewMode == kModeSideBySide;
        CWnd* pOther = bSide ? GetPane(0, col == 0 ? 1 : 0) : GetPane(row == 0 ? 1 : 0, 0);
        if (auto* pPane = dynamic_cast<ScorePaneIndex*>(pOther))
            pPane->SetPaneIndex(0, 1);
    }
    CSplitterWnd::DeleteView(row, col);
}

void CEMFSplitter::OnDrawSplitter(CDC*, int, const CRect&)
{
    // The posted size message goes through the framework's posting, which
    // acts only on command ids, so this asks for nothing visible.
    constexpr UINT kWmSize = 5;
    CWnd* pActive = GetActivePane();
    if (!pActive)
        return;
    pActive->PostMessage(kWmSize, 0, 0);
    // GetOtherPane returns the given pane when it is alone; the comparison keeps a lone pane from
    // getting the message twice.
    CWnd* pOther = GetOtherPane(pActive);
    if (pOther && pOther != pActive)
        pOther->PostMessage(kWmSize, 0, 0);
}

// The client extent along the split axis: for a client of 1000 by 600 it is 1000 side by side and
// 600 stacked.
int CEMFSplitter::SplitLength() const
{
    CRect rect;
    GetClientRect(&rect);
    return m_nViewMode == kModeSideBySide ? rect.Width() : rect.Height();
}

// Does nothing before the splitter widget exists. The ratio is the share of the first widget, so
// its meaning for image and score flips with the mode.
void CEMFSplitter::SetRatio(float ratio)
{
    if (QSplitter* pSplitter = GetSplitterWidget())
        SetSplitterRatio(pSplitter, ratio);
}

float CEMFSplitter::GetRatio()
{
    QSplitter* pSplitter = GetSplitterWidget();
    return pSplitter ? GetSplitterRatio(pSplitter) : 1.0f;
}

// Gives all the room to the score. It is the second widget when stacked, hence 0, and the first
// when side by side, hence 1. ShowImageOnly uses the opposite values.
void CEMFSplitter::ShowSinglePane()
{
    SetRatio(m_nViewMode == kModeSideBySide ? 1.0f : 0.0f);
}

void CEMFSplitter::ShowImageOnly()
{
    SetRatio(m_nViewMode == kModeSideBySide ? 0.0f : 1.0f);
}

void CEMFSplitter::SetSplitPosition(int nPos, int)
{
    // Without a length there is nothing to divide by, and the present ratio stays.
    const int nLength = SplitLength();
    if (nLength <= 0)
        return;
    // Position 300 of 1000 gives 0.3 stacked and 1 - 0.3 = 0.7 side by side. Position 980 is cut
    // to 0.95, which side by side becomes 0.05. The cut comes before the mirroring, so it limits
    // the image pane's share in both modes.
    float ratio = std::min(0.95f, static_cast<float>(nPos) / static_cast<float>(nLength));
    if (m_nViewMode == kModeSideBySide)
        ratio = 1.0f - ratio;
    SetRatio(ratio);
}

// Starts from the score alone, then moves the split to the middle. If the splitter has no length
// yet, the second step does nothing and the score keeps all the room.
void CEMFSplitter::ShowBothPanes()
{
    ShowSinglePane();
    SetSplitPosition(SplitLength() / 2);
}

LRESULT CEMFSplitter::OnSetSplitPosition(WPARAM wParam, LPARAM)
{
    SetSplitPosition(static_cast<int>(wParam));
    return 0;
}

BOOL CEMFSplitter::SplitAt(int nPos)
{
    return m_nViewMode == kModeSideBySide ? SplitColumn(nPos) : SplitRow(nPos);
}

// Reads the actual widget sizes, so a pane closed by dragging counts as well. Stacked sizes of 0
// and 600 give 2, the score only; side by side, 0 and 800 give 1, the image only. The first size
// is tested first, so two zero sizes count as a closed first pane. Without a widget the answer is
// 0.
int CEMFSplitter::GetPaneVisibility()
{
    QSplitter* pSplitter = GetSplitterWidget();
    if (!pSplitter)
        return 0;
    const QList<int> sizes = pSplitter->sizes();
    const int nFirst = sizes.size() > 0 ? sizes[0] : 0;
    const int nSecond = sizes.size() > 1 ? sizes[1] : 0;
    const bool bSide = m_nViewMode == kModeSideBySide;
    if (nFirst == 0)
        return bSide ? 1 : 2;
    if (nSecond == 0)
        return bSide ? 2 : 1;
    return 0;
}

// ===========================================================================
// CEMFFrame

CEMFFrame::CEMFFrame()
{
    // The static initialiser runs with the first frame only and hands the registration function to
    // the action manager. The direct call below registers the commands without waiting for the
    // manager; repeated calls end at the flag.
    static const bool s_bSlotSet = [] {
        BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::DrawingFrame,
                                                   &CEMFFrame::RegisterFrameCommands);
        return true;
    }();
    (void)s_bSlotSet;
    RegisterFrameCommands();
}

CEMFFrame::~CEMFFrame() = default;

BOOL CEMFFrame::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    // Falls back to the main window as the MDI parent. If that is not an MDI frame either,
    // creation fails before any widget is made.
    if (!pParentWnd)
        pParentWnd = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!pParentWnd)
        return FALSE;
    pParentWnd->RecalcLayout(TRUE);
    // The first score window opens maximised.
    if (!pParentWnd->MDIGetActive())
        dwStyle |= emfframe_detail::kWsMaximize;

    const CRect rc(rect);
    // The create structure points into this string, so it has to live until OnCreate has returned.
    const CString strName(lpszWindowName ? lpszWindowName : "");
    CREATESTRUCT cs;
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd->m_hWnd;
    cs.x = rc.left;
    cs.y = rc.top;
    cs.cx = rc.Width();
    cs.cy = rc.Height();
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = strName;
    cs.lpszClass = lpszClassName;

    // The sub-window takes over the inner widget, whose layout has no margins so that its content
    // fills the window. A scroll view outside a splitter finds this layout through the sub-window
    // and adds its area to it.
    auto* pInner = new BVQtMdiWidget(nullptr);
    pInner->SetSizeFactors(0.8, 0.8);
    auto* pLayout = new QHBoxLayout(pInner);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pSub = new QMdiSubWindow(nullptr, Qt::WindowFlags());
    pSub->setWidget(pInner);
    pSub->setAttribute(Qt::WA_DeleteOnClose);

    // The frame is bound to the sub-window, with parent, title and style set, before OnCreate
    // runs, so whatever OnCreate calls can rely on them.
    Attach(pSub);
    m_pInnerWidget = nullptr;
    m_pOuterWidget = pSub;
    m_pParentWnd = pParentWnd;
    m_bOwnsWidget = true;
    m_strTitle = strName;
    m_dwCreateStyle = dwStyle;
    OnCreate(&cs);
    return TRUE;
}

BOOL CEMFFrame::CreateView(CREATESTRUCT&, CCreateContext* pContext)
{
    const BOOL bSide = m_splitter.GetViewMode() == CEMFSplitter::kModeSideBySide;
    // Two rows, one column (at the start); panes (0, 0) and (1, 0), the
    // first without room.
    return m_splitter.Create(this, bSide ? 1 : 2, bSide ? 2 : 1, CSize(10, 10), pContext,
                             emfframe_detail::kSplitterStyle, AFX_IDW_PANE_FIRST);
}

void CEMFFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (bMakeVisible) {
        const int nCount = m_splitter.GetPaneCount();
        for (int i = 0; i < nCount; ++i) {
            auto* pView = dynamic_cast<CView*>(m_splitter.GetPaneAt(i));
            if (!pView)
                continue;
            pView->OnInitialUpdate();
            // Each view is made active in turn, so the last one stays active: at the start that is
            // the lower pane, the score.
            SetActiveView(pView, TRUE);
        }
        // A score window is never the thread's main window: no pending show
        // command is taken. The frame style seen by the MDI child keeps only
        // the widget's live state, so the maximise bit given at creation is
        // passed on here.
        ActivateFrame((m_dwCreateStyle & emfframe_detail::kWsMaximize) ? 3 : -1);
    }
    // The frame counts are brought up to date before the title, since a title can carry the
    // window's number among several on one document. Both steps run for a hidden frame too.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

BOOL CEMFFrame::DestroyWindow()
{
    // The active view is one of the panes, which go first.
    m_pViewActive = nullptr;
    // A frame whose splitter was never created goes straight to the base class.
    if (m_splitter.m_hWnd)
        m_splitter.DestroyWindow();
    return CChildFrame::DestroyWindow();
}

void CEMFFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CChildFrame::OnActivate(nState, pWndOther, bMinimized);
    // State 0 means the frame is being deactivated; the hook is for activation only.
    if (nState == 0)
        return;
    CDocument* pDoc = emfframe_detail::documentOfActiveView(this);
    // Switching between two windows on the same document does not call the hook. When the other
    // window is null or has no document, the documents differ and the hook runs.
    if (!pDoc || pDoc == emfframe_detail::documentOfActiveView(pWndOther))
        return;
    if (const ScoreFrameActivationHook& hook = emfframe_detail::activationHook())
        hook(this, pDoc);
}

// Does not destroy the frame here. The command is posted rather than sent, so File Close runs
// after this handler has returned.
void CEMFFrame::OnClose()
{
    SetDefaultProcessing(TRUE);
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->PostMessage(WM_COMMAND, emfframe_detail::kFileClose, 0);
}

void CEMFFrame::OnSize(UINT nType, int cx, int cy)
{
    CChildFrame::OnSize(nType, cx, cy);
    // A size message can come before the splitter exists; there is nothing to lay out then.
    if (!m_splitter.m_hWnd)
        return;
    // The status bar takes a strip of 20 pixels at the bottom and ends 15 pixels short of the
    // right edge. In 800 by 600 it lies at (0, 580), 785 wide, and the splitter gets 800 by 580.
    if (m_pStatusBar) {
        static_cast<CWnd*>(m_pStatusBar)->MoveWindow(0, cy - 20, cx - 15, 20);
        m_splitter.MoveWindow(0, 0, cx, cy - 20);
    } else {
        m_splitter.MoveWindow(0, 0, cx, cy);
    }
}

// ---------------------------------------------------------------------------
// Arrangement

void CEMFFrame::ShowPaneBars(CWnd* pPane, BOOL bHorizontal, BOOL bVertical)
{
    // The first argument of CScrView::ShowScrollBar selects the bar, FALSE being the horizontal
    // one. Panes of other classes are left alone.
    if (auto* pView = dynamic_cast<CScrView*>(pPane)) {
        pView->ShowScrollBar(FALSE, bHorizontal);
        pView->ShowScrollBar(TRUE, bVertical);
    }
}

void CEMFFrame::OnSplitHorizontal()
{
    CEMFSplitter& s = m_splitter;
    if (s.GetViewMode() == CEMFSplitter::kModeOverlay)
        s.ShowBothPanes();
    if (s.GetViewMode() == CEMFSplitter::kModeStacked)
        return;
    const bool bFromSide = s.GetViewMode() == CEMFSplitter::kModeSideBySide;

    // Both panes are fetched under their old places, before counts, ids and mode change. Coming
    // from side by side, pA is the score and pB the image.
    CWnd* pA = s.GetPane(0, 0);
    CWnd* pB = s.GetPaneCount() == 2 ? (bFromSide ? s.GetPane(0, 1) : s.GetPane(1, 0)) : nullptr;

    if (QSplitter* pSplitter = s.GetSplitterWidget())
        SetSplitterOrientation(pSplitter, 1);
    // Turns the one row of columns into one column of rows: 1 by 2 becomes 2 by 1. The row and
    // column records must be made again to fit the new counts.
    if (bFromSide) {
        s.m_nRows = s.m_nCols;
        s.m_nMaxRows = s.m_nMaxCols;
        s.m_nCols = 1;
        s.m_nMaxCols = 1;
        s.ResizeGridInfo();
    }
    // The order matters: pA leaves id (0, 0) first, so that pB can take it without two children
    // sharing an id. The image ends on top and the score below.
    if (pA)
        s.SetPaneId(pA, CSplitterWnd::IdFromRowCol(1, 0));
    if (pB)
        s.SetPaneId(pB, CSplitterWnd::IdFromRowCol(0, 0));
    // The mode changes only after counts and ids, because the pane lookups choose their axis by
    // it. The indexes held by the views stay valid, as the image is 0 in both modes.
    s.SetViewMode(CEMFSplitter::kModeStacked);

    ShowPaneBars(pA, TRUE, TRUE);
    ShowPaneBars(pB, FALSE, TRUE);
    if (auto* pView = dynamic_cast<CView*>(pA); pView && pView->GetDocument())
        pView->GetDocument()->UpdateAllViews(nullptr);
}

void CEMFFrame::OnSplitVertical()
{
    CEMFSplitter& s = m_splitter;
    if (s.GetViewMode() == CEMFSplitter::kModeOverlay)
        s.ShowBothPanes();
    if (s.GetViewMode() == CEMFSplitter::kModeSideBySide)
        return;

    // Here pA is the image and pB the score, the reverse of OnSplitHorizontal.
    CWnd* pA = s.GetPane(0, 0);
    CWnd* pB = s.GetPaneCount() == 2 ? s.GetPane(1, 0) : nullptr;

    QSplitter* pSplitter = s.GetSplitterWidget();
    if (pSplitter)
        SetSplitterOrientation(pSplitter, 2);
    // The row count has to be saved before it is overwritten, since it becomes the column count.
    // The column maximum follows the number of widgets in the splitter.
    const int nFormerRows = s.m_nRows;
    s.m_nRows = 1;
    s.m_nMaxRows = 1;
    s.m_nCols = nFormerRows;
    s.m_nMaxCols = pSplitter ? pSplitter->count() : nFormerRows;
    s.ResizeGridInfo();

    // The image moves to column 1 first, which frees id (0, 0) for the score.
    if (pA)
        s.SetPaneId(pA, CSplitterWnd::IdFromRowCol(0, 1));
    if (pB)
        s.SetPaneId(pB, CSplitterWnd::IdFromRowCol(0, 0));
    s.SetViewMode(CEMFSplitter::kModeSideBySide);

    ShowPaneBars(pA, TRUE, TRUE);
    ShowPaneBars(pB, TRUE, FALSE);
    // Both panes get equal room, whatever the ratio was while they were stacked.
    s.SetRatio(0.5f);
    if (auto* pView = dynamic_cast<CView*>(pA); pView && pView->GetDocument())
        pView->GetDocument()->UpdateAllViews(nullptr);
}

// Ends in the stacked arrangement whatever the answer is. The answer only sets the stored option,
// and a ticked check box stops the question from being asked again. Without an application object
// there is no question.
void CEMFFrame::OnCloseOverlay()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    if (pApp && pApp->GetSettingBool(kSettingAskOverlay)) {
        CCheckedMessageBox box(AfxGetMainWnd());
        const INT_PTR nAnswer = box.ShowWithButtons(
            emfframe_detail::kOverlayTitle, emfframe_detail::kOverlayText, emfframe_detail::kOverlayCheck,
            emfframe_detail::kOverlayKeep, emfframe_detail::kOverlaySplit, 0, emfframe_detail::kStyleTwoButtons, 0,
            0);
        pApp->SetOptionBool(kOptionAlwaysOverlay, nAnswer == emfframe_detail::kAnswerFirstButton);
        if (box.m_nCheck)
            pApp->SetSettingBool(kSettingAskOverlay, FALSE);
    }
    OnSplitHorizontal();
}

// Overlay mode is never entered.
void CEMFFrame::OnOverlay() {}

void CEMFFrame::OnSplitSlider() {}

// ---------------------------------------------------------------------------
// Command states

void CEMFFrame::OnUpdateSplitVertical(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetViewMode() == CEMFSplitter::kModeSideBySide ? 1 : 0);
}

void CEMFFrame::OnUpdateSplitHorizontal(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetViewMode() == CEMFSplitter::kModeStacked ? 1 : 0);
}

void CEMFFrame::OnUpdateOverlay(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_splitter.GetViewMode() == CEMFSplitter::kModeOverlay ? 1 : 0);
}

void CEMFFrame::OnUpdateSplitSlider(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

// The three view commands act as a radio group: GetPaneVisibility returns 0, 1 or 2, so exactly
// one of them is marked.
void CEMFFrame::OnUpdateViewBoth(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(m_splitter.GetPaneVisibility() == 0);
}

void CEMFFrame::OnViewBoth()
{
    m_splitter.ShowBothPanes();
}

void CEMFFrame::OnUpdateViewImageOnly(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(m_splitter.GetPaneVisibility() == 1);
}

void CEMFFrame::OnViewImageOnly()
{
    m_splitter.ShowImageOnly();
}

void CEMFFrame::OnUpdateViewScoreOnly(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetRadio(m_splitter.GetPaneVisibility() == 2);
}

void CEMFFrame::OnViewScoreOnly()
{
    m_splitter.ShowSinglePane();
}

void CEMFFrame::RegisterFrameCommands()
{
    if (emfframe_detail::g_bCommandsRegistered)
        return;
    using Handler = void (CEMFFrame::*)();
    using Update = void (CEMFFrame::*)(CCmdUI*);
    struct Row
    {
        UINT nID;
        Handler handler;
        Update update;
    };
    // A null update function leaves the registration without a state handler, as for closing the
    // overlay.
    const Row rows[] = {
        {kCmdSplitHorizontal, &CEMFFrame::OnSplitHorizontal, &CEMFFrame::OnUpdateSplitHorizontal},
        {kCmdSplitVertical, &CEMFFrame::OnSplitVertical, &CEMFFrame::OnUpdateSplitVertical},
        {kCmdViewBoth, &CEMFFrame::OnViewBoth, &CEMFFrame::OnUpdateViewBoth},
        {kCmdViewScoreOnly, &CEMFFrame::OnViewScoreOnly, &CEMFFrame::OnUpdateViewScoreOnly},
        {kCmdViewImageOnly, &CEMFFrame::OnViewImageOnly, &CEMFFrame::OnUpdateViewImageOnly},
        {kCmdCloseOverlay, &CEMFFrame::OnCloseOverlay, nullptr},
        {kCmdOverlay, &CEMFFrame::OnOverlay, &CEMFFrame::OnUpdateOverlay},
        {kCmdSplitSlider, &CEMFFrame::OnSplitSlider, &CEMFFrame::OnUpdateSplitSlider},
    };
    for (const Row& row : rows) {
        CommandRegistration reg;
        reg.nID = static_cast<int>(row.nID);
        reg.nTargetKind = CommandTargetFrame;
        // The registry holds commands for targets of several kinds; the cast accepts only frames
        // of this class.
        reg.accepts = [](CCmdTarget* pTarget) { return dynamic_cast<CEMFFrame*>(pTarget) != nullptr; };
        // The member pointer is captured by value, because the table is local and gone when the
        // command runs.
        reg.handler = [fn = row.handler](CCmdTarget* pTarget) {
            if (auto* pFrame = dynamic_cast<CEMFFrame*>(pTarget))
                (pFrame->*fn)();
        };
        if (row.update) {
            reg.update = [fn = row.update](CCmdTarget* pTarget, CCmdUI* pCmdUI) {
                if (auto* pFrame = dynamic_cast<CEMFFrame*>(pTarget))
                    (pFrame->*fn)(pCmdUI);
            };
        }
        // Stops at the first row the registry refuses.
        if (!RegisterCommandHandler(reg))
            return;
        emfframe_detail::g_bCommandsRegistered = true;
    }
}

} // namespace bv
