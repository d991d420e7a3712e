// CView: the window that shows a document inside a frame. It links the
// window to its document, routes commands through the document, tracks
// activation and runs the print loop.
#pragma once

#include "Wnd.h"

namespace bv {

class CCmdUI;
class CDocument;
class CFrameWnd;
class CPrintInfo;
class CSplitterWnd;

// Command ids the view handles itself.
constexpr UINT ID_WINDOW_SPLIT = 57653;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
// Message shown by the print-preview command.
constexpr UINT AFX_IDP_NO_PRINT_PREVIEW = 61705;

// Styles a view looks at.
constexpr DWORD VIEW_WS_BORDER = 0x00800000;
constexpr DWORD VIEW_WS_EX_CLIENTEDGE = 0x00000200;

// Mouse-activation answers.
constexpr int MA_ACTIVATE = 1;
constexpr int MA_ACTIVATEANDEAT = 2;
constexpr int MA_NOACTIVATE = 3;
constexpr int MA_NOACTIVATEANDEAT = 4;

// The pane ids of splitter windows and their scroll-bar controls.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;
constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;


// The creation record a view's Create hands to PreCreateWindow and OnCreate.
CREATESTRUCT MakeViewCreateStruct(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                                  CWnd* pParentWnd, CCreateContext* pContext);

class CView : public CWnd
{
    DECLARE_DYNAMIC(CView)
    DECLARE_MESSAGE_MAP()

public:
    CView();
    // Removes the view from its document.
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // ---- CWnd overrides ----------------------------------------------------
    // View first, then (with the view as routing view) its document.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Registers the view as the parent's child and calls OnCreate directly.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Inside a splitter: the splitter's bar control of the pane; otherwise
    // the parent frame's bar; or null.
    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnPaint() override;
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) override;
    // Posts a refresh of all command states, then deletes the view.
    void PostNcDestroy() override;
    // Every concrete view draws itself.
    void OnDraw(CDC* pDC) override = 0;

    // ---- view operations (virtual, in slot order) ---------------------------
    virtual void OnPreparePrintPage(CPrintInfo* pInfo);
    virtual BOOL SkipPrintDialog(CPrintInfo* pInfo);
    virtual CString GetPrintFileName();
    virtual BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE);
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    virtual void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr);
    virtual void OnInitialUpdate();
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);
    virtual void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd);
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    virtual BOOL OnPreparePrinting(CPrintInfo* pInfo);
    virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
    virtual void OnFilePrint();
    virtual void OnFilePrintPreview();

    // ---- helpers -----------------------------------------------------------
    // Runs the print dialog (or takes the print file name); TRUE to print.
    BOOL DoPreparePrinting(CPrintInfo* pInfo);
    // The parent window when it is a splitter; unless bAnyState, null also
    // while an ancestor is minimised.
    CSplitterWnd* GetParentSplitter(BOOL bAnyState) const;
    static CSplitterWnd* GetParentSplitter(const CWnd* pWnd, BOOL bAnyState);

    // Splitter commands of the message map.
    BOOL OnSplitCmd(UINT nID);
    void OnUpdateSplitCmd(CCmdUI* pCmdUI);
    BOOL OnNextPaneCmd(UINT nID);
    void OnUpdateNextPaneMenu(CCmdUI* pCmdUI);

    // Refresh of all command states, posted as a task so it runs after the
    // current activation or destruction has finished.
    static void PostCommandStateRefresh();

    // Installs the view operations documents call (set document, update,
    // frame, visibility); done by the first view constructed.
    static void RegisterDocumentHooks();

    CDocument* m_pDocument = nullptr;
};

} // namespace bv
