/*
 * Ties a window to the document it displays, and to the frame or splitter around it. Creation
 * passes a context through the create structure to OnCreate, which adds the view to the document;
 * from then on the document reaches its views through hook functions installed by the view
 * constructor. A document change arrives in OnUpdate, which invalidates the window, and the later
 * paint runs OnPrepareDC and OnDraw. Printing drives the same two methods page by page with a
 * printer's device context. Commands go to the view first and then to its document. A view deletes
 * itself at the end of its window's life, so it must be created with new.
 */
#include "View.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Controls/ScrollBar.h"
#include "Controls/SplitterWnd.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "Menu.h"
#include "Print.h"
#include "WinApi/SystemFunctions.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <memory>

namespace bv {

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_COMMAND_EX(ID_WINDOW_SPLIT, OnSplitCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_SPLIT, OnUpdateSplitCmd)
    ON_COMMAND_EX(ID_NEXT_PANE, OnNextPaneCmd)
    ON_COMMAND_EX(ID_PREV_PANE, OnNextPaneCmd)
    ON_UPDATE_COMMAND_UI(ID_NEXT_PANE, OnUpdateNextPaneMenu)
    ON_UPDATE_COMMAND_UI(ID_PREV_PANE, OnUpdateNextPaneMenu)
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE_VOID(WM_INITIALUPDATE, OnInitialUpdate)
END_MESSAGE_MAP()

namespace view_detail {

// The nearest frame among the window's ancestors, whether or not the window
// has a widget yet.
CFrameWnd* ancestorFrame(const CWnd* pWnd)
{
    // The walk starts at the parent, so a frame passed in is not its own answer, and ancestors of
    // other kinds, such as splitters, are stepped over.
    for (CWnd* p = pWnd ? pWnd->m_pParentWnd : nullptr; p; p = p->m_pParentWnd) {
        if (CWnd::IsLiveWindowObject(p) && p->IsFrameWnd())
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

void setViewDocument(CView* pView, CDocument* pDoc)
{
    if (pView)
        pView->m_pDocument = pDoc;
}

void updateView(CView* pView, CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (pView)
        pView->OnUpdate(pSender, lHint, pHint);
}

CFrameWnd* viewFrame(CView* pView)
{
    return ancestorFrame(pView);
}

BOOL isViewVisible(CView* pView)
{
    return pView && pView->IsWindowVisible();
}

// The id under which the parent registered the window, else its control id.
int controlIdOf(const CWnd* pWnd)
{
    CWnd* pParent = pWnd->m_pParentWnd;
    if (pParent && CWnd::IsLiveWindowObject(pParent)) {
        for (const auto& [nID, pChild] : pParent->m_mapChildren) {
            if (pChild == pWnd)
                return nID;
        }
    }
    return pWnd->GetDlgCtrlID();
}

} // namespace view_detail

void CView::RegisterDocumentHooks()
{
    // The present hooks are copied and changed, so entries set by others survive. One pointer
    // stands for all four in the test, as they are always set together here; this keeps the call
    // cheap for each further view.
    DocumentViewHooks hooks = GetDocumentViewHooks();
    if (hooks.setViewDocument == &view_detail::setViewDocument)
        return;
    hooks.setViewDocument = &view_detail::setViewDocument;
    hooks.updateView = &view_detail::updateView;
    hooks.viewFrame = &view_detail::viewFrame;
    hooks.isViewVisible = &view_detail::isViewVisible;
    SetDocumentViewHooks(hooks);
}

CView::CView()
{
    RegisterDocumentHooks();
}

CView::~CView()
{
    // Takes the view out of the document's list, so that the document does not later update a
    // deleted view.
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::PostCommandStateRefresh()
{
    // Without a Qt application there is no event loop to run the task. The manager is looked up
    // when the task runs, not now, and the task holds no pointer to the view, so the view may be
    // gone by then.
    if (!QCoreApplication::instance())
        return;
    PostTask([]() {
        if (BVQtActionManager* pManager = BVQtActionManager::Instance())
            pManager->UpdateAllActions();
    });
}

// ---------------------------------------------------------------------------
// Creation and destruction

CREATESTRUCT MakeViewCreateStruct(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                                  CWnd* pParentWnd, CCreateContext* pContext)
{
    CREATESTRUCT cs;
    // The context travels as an untyped pointer that CView::OnCreate casts back to CCreateContext,
    // so nothing else may be put here.
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.cy = rect.bottom - rect.top;
    // The rectangle's edges become a size: left 10 and right 210 give a width of 200.
    cs.cx = rect.right - rect.left;
    cs.y = rect.top;
    cs.x = rect.left;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = 0;
    return cs;
}

BOOL CView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                   UINT nID, CCreateContext* pContext)
{
    BV_NOT_IMPLEMENTED_WARN("BVMacView HIView API");
    if (m_hWnd)
        Detach();
    m_pInnerWidget = nullptr;
    m_pOuterWidget = pParentWnd ? pParentWnd->m_pOuterWidget : nullptr;
    // The view is registered under its id before OnCreate runs. GetScrollBarCtrl later finds the
    // pane's position from this id.
    if (pParentWnd)
        CWnd::AddChild(pParentWnd, static_cast<int>(nID), this);
    m_pParentWnd = pParentWnd;

    CREATESTRUCT cs = MakeViewCreateStruct(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, pContext);
    OnCreate(&cs);
    return TRUE;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView70s";
    // A plain border is exchanged for the sunken client edge: the extended style is added and the
    // border bit removed, so the window does not get both.
    if (static_cast<DWORD>(cs.style) & VIEW_WS_BORDER) {
        cs.dwExStyle |= VIEW_WS_EX_CLIENTEDGE;
        cs.style = static_cast<LONG>(static_cast<DWORD>(cs.style) & ~VIEW_WS_BORDER);
    }
    return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // A failed base creation ends here, before the document has learned of the view.
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto* pContext = lpCreateStruct ? static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams) : nullptr;
    // The context and its document are both optional; a view made without them simply has no
    // document.
    if (pContext && pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame must forget the view while it still exists, or it would go on routing to a
    // destroyed active view.
    if (CFrameWnd* pFrame = view_detail::ancestorFrame(this)) {
        if (pFrame->GetActiveView() == this)
            pFrame->SetActiveView(nullptr, TRUE);
    }
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    PostCommandStateRefresh();
    // Must stay the last statement, since no member may be touched after it. The destructor then
    // takes the view off its document.
    delete this;
}

// ---------------------------------------------------------------------------
// Commands, activation, painting

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (!m_pDocument)
        return FALSE;
    // Lives until the return, so it covers the whole of the document's handling of the command.
    CPushRoutingView push(this);
    return m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::OnActivateView(BOOL bActivate, CView* /*pActivateView*/, CView* /*pDeactiveView*/)
{
    if (bActivate) {
        CWnd* pTop = GetTopLevelParent();
        if (!pTop)
            pTop = this;
        // Focus is taken only when the active window belongs to this view's top-level window, so
        // activating a view in the background does not pull focus away. The second test rules out
        // a match of null with null.
        if (CWnd::GetActiveWindow() == pTop->GetLastActivePopup() && CWnd::GetActiveWindow())
            SetFocus();
    }
    PostCommandStateRefresh();
}

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    const int nResult = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // When the base class refuses activation, the frame's active view stays as it was.
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT)
        return nResult;
    if (CFrameWnd* pFrame = view_detail::ancestorFrame(this))
        pFrame->SetActiveView(this, TRUE);
    return nResult;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // The null print info tells OnPrepareDC that this is screen drawing, so it leaves the page
    // logic alone.
    OnPrepareDC(&dc, nullptr);
    OnDraw(&dc);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    // The sender and hint are ignored and the whole window is redrawn; an override can use them to
    // redraw less.
    Invalidate(TRUE);
}

// ---------------------------------------------------------------------------
// Scroll bars and splitters

CScrollBar* CView::GetScrollBarCtrl(int nBar) const
{
    const int nID = view_detail::controlIdOf(this);
    if (CSplitterWnd* pSplitter = GetParentSplitter(TRUE)) {
        if (nID >= static_cast<int>(AFX_IDW_PANE_FIRST) && nID <= static_cast<int>(AFX_IDW_PANE_LAST)) {
            // Pane ids hold the row in the upper bits and the column in the low four. Offset 0x21
            // is row 2, column 1, so its horizontal bar is the first horizontal id + 1 and its
            // vertical bar the first vertical id + 2. Panes in one column or row thus share a bar.
            const int nOffset = nID - static_cast<int>(AFX_IDW_PANE_FIRST);
            const int nIDScroll = nBar == 0 ? static_cast<int>(AFX_IDW_HSCROLL_FIRST) + (nOffset & 0xF)
                                            : static_cast<int>(AFX_IDW_VSCROLL_FIRST) + (nOffset >> 4);
            CWnd* pBar = pSplitter->GetDlgItemIfRegistered(nIDScroll);
            return pBar ? dynamic_cast<CScrollBar*>(pBar) : nullptr;
        }
        return nullptr;
    }
    if (CFrameWnd* pFrame = view_detail::ancestorFrame(this))
        return nBar == 0 ? pFrame->m_pHorzScrollBar : pFrame->m_pVertScrollBar;
    return nullptr;
}

CSplitterWnd* CView::GetParentSplitter(BOOL bAnyState) const
{
    return GetParentSplitter(this, bAnyState);
}

CSplitterWnd* CView::GetParentSplitter(const CWnd* pWnd, BOOL bAnyState)
{
    if (!pWnd)
        return nullptr;
    CWnd* pParent = pWnd->m_pParentWnd;
    // Only the direct parent counts. The kind check is what makes the static_cast at the end
    // valid.
    if (!pParent || !IsLiveWindowObject(pParent) || !pParent->IsKindOf(RUNTIME_CLASS(CSplitterWnd)))
        return nullptr;
    // With bAnyState FALSE a minimized window anywhere above hides the splitter, which disables
    // the split and pane commands. The scroll bar lookup passes TRUE, since it needs the bars in
    // that state too.
    if (!bAnyState) {
        for (CWnd* p = pParent; p; p = p->m_pParentWnd) {
            if (p->m_hWnd && p->IsIconic())
                return nullptr;
        }
    }
    return static_cast<CSplitterWnd*>(pParent);
}

BOOL CView::OnSplitCmd(UINT)
{
    CSplitterWnd* pSplitter = GetParentSplitter(FALSE);
    // FALSE reports the command as not handled, so that routing can go on to other targets.
    if (!pSplitter)
        return FALSE;
    pSplitter->DoKeyboardSplit();
    return TRUE;
}

void CView::OnUpdateSplitCmd(CCmdUI* pCmdUI)
{
    CSplitterWnd* pSplitter = GetParentSplitter(FALSE);
    pCmdUI->Enable(pSplitter != nullptr);
}

BOOL CView::OnNextPaneCmd(UINT nID)
{
    CSplitterWnd* pSplitter = GetParentSplitter(FALSE);
    if (!pSplitter)
        return FALSE;
    // Both pane commands arrive here, and the id decides the direction.
    pSplitter->ActivateNext(nID == ID_PREV_PANE);
    return TRUE;
}

void CView::OnUpdateNextPaneMenu(CCmdUI* pCmdUI)
{
    CSplitterWnd* pSplitter = GetParentSplitter(FALSE);
    pCmdUI->Enable(pSplitter && pSplitter->CanActivateNext(pCmdUI->m_nID == ID_PREV_PANE));
}

BOOL CView::OnScroll(UINT, UINT, BOOL)
{
    return FALSE;
}

BOOL CView::OnScrollBy(CSize, BOOL)
{
    return FALSE;
}

// ---------------------------------------------------------------------------
// Printing

void CView::OnPreparePrintPage(CPrintInfo*) {}

BOOL CView::SkipPrintDialog(CPrintInfo*)
{
    return FALSE;
}

CString CView::GetPrintFileName()
{
    return CString();
}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // While the last page is unknown (0xFFFF) only page 1 is printed: page 2 clears the flag and
    // OnFilePrint stops. An override that prints documents of open length must set the flag itself
    // after calling this.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != 0xFFFF || pInfo->m_nCurPage == 1;
}

BOOL CView::OnPreparePrinting(CPrintInfo*)
{
    // Lets printing go on without any dialog. An override that wants the dialog, or the file name
    // route, calls DoPreparePrinting.
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* pDC, CPrintInfo*)
{
    OnDraw(pDC);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return FALSE;
    if (!SkipPrintDialog(pInfo))
        return pInfo->RunPrintDialog();
    // Without the dialog the output goes to a file, so an empty name, which is the default,
    // cancels the printing.
    const CString strFile = GetPrintFileName();
    if (strFile.IsEmpty())
        return FALSE;
    pInfo->GetPrinter()->setOutputFileName(QString::fromUtf8(static_cast<LPCSTR>(strFile)));
    return TRUE;
}

void CView::OnFilePrint()
{
    auto pInfo = std::make_unique<CPrintInfo>();
    if (!OnPreparePrinting(pInfo.get()))
        return;

    const UINT nMin = pInfo->GetMinPage();
    const UINT nMax = pInfo->GetMaxPage();
    UINT nTo = pInfo->GetToPage();
    UINT nFrom = pInfo->GetFromPage();
    // A page of 0 means not set, and the document's own limits take its place.
    if (nTo == 0)
        nTo = nMax;
    if (nFrom == 0)
        nFrom = nMin;
    // In a document of pages 1 to 10, a request for 3 to 20 becomes 3 to 10.
    const auto clampPage = [nMin, nMax](UINT n) { return n < nMin ? nMin : (n > nMax ? nMax : n); };
    nTo = clampPage(nTo);
    nFrom = clampPage(nFrom);
    // A range given backwards prints backwards: from 5 to 2 the step is -1 and the end 1, so pages
    // 5, 4, 3 and 2 are printed. An open range keeps 0xFFFF as its end and relies on OnPrepareDC
    // to stop it.
    const int nStep = nTo >= nFrom ? 1 : -1;
    const UINT nEnd = nTo == 0xFFFF ? nTo : static_cast<UINT>(static_cast<int>(nTo) + nStep);

    // The first page to print may set up the printer before it opens.
    pInfo->m_nCurPage = nFrom;
    OnPreparePrintPage(pInfo.get());
    QPrinter* pPrinter = pInfo->GetPrinter();
    QPainter painter;
    // On failure OnEndPrinting runs although OnBeginPrinting did not, so an override must not
    // count on what the latter sets up.
    if (!painter.begin(pPrinter)) {
        // Nothing can be printed on a printer that does not open.
        OnEndPrinting(nullptr, pInfo.get());
        return;
    }

    bool bFirst = true;
    for (UINT nPage = nFrom; nPage != nEnd; nPage = static_cast<UINT>(static_cast<int>(nPage) + nStep)) {
        pInfo->m_nCurPage = nPage;
        // The first page gets this call a second time, after the one before the printer opened, so
        // an override must bear being called twice for it.
        OnPreparePrintPage(pInfo.get());
        if (bFirst) {
            const QRect paint = pPrinter->pageLayout().paintRectPixels(pPrinter->resolution());
            // The right and bottom of a QRect are the last pixels inside it, while a CRect's lie
            // one past: a width of 100 from 0 gives 99 + 1 = 100.
            pInfo->m_rectDraw = CRect(paint.left(), paint.top(), paint.right() + 1, paint.bottom() + 1);
        }
        auto pDC = std::make_unique<CDC>();
        // Each page gets a fresh device context on the one painter. It is detached on both ways
        // out of the loop body, as the painter has to last for the whole job.
        pDC->Attach(&painter);
        if (bFirst) {
            pDC->m_bPrinting = TRUE;
            // Runs once, when the drawing rectangle and the device context are ready but nothing
            // has been drawn.
            OnBeginPrinting(pDC.get(), pInfo.get());
        } else {
            pPrinter->newPage();
            pDC->m_bPrinting = TRUE;
        }
        OnPrepareDC(pDC.get(), pInfo.get());
        if (!pInfo->m_bContinuePrinting) {
            pDC->Detach();
            break;
        }
        OnPrint(pDC.get(), pInfo.get());
        pDC->Detach();
        bFirst = false;
    }

    // The painter is closed first, which finishes the job, so OnEndPrinting gets no device context
    // to draw on.
    painter.end();
    OnEndPrinting(nullptr, pInfo.get());
}

void CView::OnFilePrintPreview()
{
    // The string table may not hold the text.
    CString text;
    if (!text.LoadString(AFX_IDP_NO_PRINT_PREVIEW) || text.IsEmpty())
        text = "Print preview is not available.";
    AfxMessageBox(text.GetString(), 0, AFX_IDP_NO_PRINT_PREVIEW);
}

} // namespace bv
