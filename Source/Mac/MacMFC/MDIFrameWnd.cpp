#include "MDIFrameWnd.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CmdUI.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "SettingsServices.h"
#include "View.h"
#include "WinApp.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>

#include <memory>

namespace bv {

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_MOUSEACTIVATE()
    ON_WM_NCACTIVATE()
    ON_WM_MDIACTIVATE()
    ON_WM_SIZE()
    ON_WM_WINDOWPOSCHANGING()
    ON_WM_NCCREATE()
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_NOTIFY_EX_RANGE(0xFDEE, 0, 0xFFFF, OnToolTipNotify)
    ON_NOTIFY_EX_RANGE(0xFDF8, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

namespace mdiframe_detail {

CMDIChildWnd* childOfSubWindow(QMdiSubWindow* pSub)
{
    return dynamic_cast<CMDIChildWnd*>(CFrameWnd::FromWidget(pSub));
}

CMDIFrameWnd* mainMDIFrame()
{
    return dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
}

// The child frames learn of activation changes of the area (message 0x0222).
void hookAreaActivation(QMdiArea* pArea)
{
    constexpr const char* kHooked = "bvMdiActivationHooked";
    if (!pArea || pArea->property(kHooked).toBool())
        return;
    pArea->setProperty(kHooked, true);
    auto previous = std::make_shared<QPointer<QMdiSubWindow>>(pArea->currentSubWindow());
    QObject::connect(pArea, &QMdiArea::subWindowActivated, pArea, [previous](QMdiSubWindow* pNew) {
        CMDIChildWnd* pOld = childOfSubWindow(previous->data());
        CMDIChildWnd* pNewChild = childOfSubWindow(pNew);
        *previous = pNew;
        if (pOld == pNewChild)
            return;
        if (pOld)
            pOld->OnMDIActivate(FALSE, pNewChild, pOld);
        // The old child's handler may have closed the new one.
        if (pNewChild && childOfSubWindow(pNew) == pNewChild)
            pNewChild->OnMDIActivate(TRUE, pNewChild, pOld);
    });
}

int arrangementOf(UINT nID)
{
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        return BV_MDI_ARRANGE_TILE;
    case ID_WINDOW_CASCADE:
        return BV_MDI_ARRANGE_CASCADE;
    case ID_WINDOW_TILE_HORZ:
        return BV_MDI_ARRANGE_ROWS;
    case ID_WINDOW_TILE_VERT:
        return BV_MDI_ARRANGE_COLUMNS;
    default:
        return -1;
    }
}

} // namespace mdiframe_detail

// ---------------------------------------------------------------------------
// CMDIFrameWnd

CMDIFrameWnd::CMDIFrameWnd()
{
    static bool s_registered = false;
    if (!s_registered) {
        s_registered = true;
        BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::MDIFrameWnd,
                                                   &CMDIFrameWnd::RegisterCommands);
    }
}

CMDIFrameWnd::~CMDIFrameWnd() = default;

QMdiArea* CMDIFrameWnd::GetMDIClient() const
{
    return nullptr;
}

QMdiArea* CMDIFrameWnd::GetMDIArea() const
{
    return nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    if (pbMaximized)
        *pbMaximized = FALSE;
    QMdiArea* pArea = GetMDIArea();
    if (!pArea)
        return nullptr;
    // The current sub-window stays current while another application window
    // (a dialog) is active.
    QMdiSubWindow* pSub = pArea->currentSubWindow();
    if (!pSub)
        return nullptr;
    CMDIChildWnd* pChild = mdiframe_detail::childOfSubWindow(pSub);
    if (pChild && pbMaximized)
        *pbMaximized = pSub->isMaximized() ? TRUE : FALSE;
    return pChild;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    if (CMDIChildWnd* pChild = MDIGetActive())
        return pChild;
    return this;
}

void CMDIFrameWnd::GetMDIClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = CRect(0, 0, 0, 0);
    if (QMdiArea* pArea = GetMDIArea()) {
        const QWidget* pViewport = pArea->viewport();
        *lpRect = CRect(0, 0, pViewport->width(), pViewport->height());
    }
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    LoadMainMenuBar(nIDResource);
    return TRUE;
}

BOOL CMDIFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = "AfxMDIFrame70s";
    return TRUE;
}

BOOL CMDIFrameWnd::CreateView(CREATESTRUCT&, CCreateContext*)
{
    return TRUE;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        CPushRoutingFrame push(this);
        if (pChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (pChild->WindowProc(WM_COMMAND, wParam, lParam))
            return TRUE;
    }
    if (CFrameWnd::OnCommand(wParam, lParam))
        return TRUE;
    const UINT nID = static_cast<UINT>(wParam & 0xFFFF);
    if (lParam == 0 && (nID & 0xF000) == 0xF000) {
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CMDIFrameWnd::OnCommandHelp(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0 && m_nIDTracking != 0 && m_nIDTracking != AFX_IDS_IDLEMESSAGE &&
        m_nIDTracking != AFX_IDS_HELPMODEMESSAGE)
        lParam = static_cast<LPARAM>(m_nIDTracking) + 0x10000;
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        if (pChild->WindowProc(WM_COMMANDHELP, wParam, lParam))
            return TRUE;
    }
    if (CFrameWnd::OnCommandHelp(wParam, lParam))
        return TRUE;
    if (lParam == 0 || !AfxGetApp())
        return FALSE;
    return TRUE;
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    m_nIdleFlags &= ~idleMenu;
    CFrameWnd::OnIdleUpdateCmdUI();
}

void CMDIFrameWnd::DelayUpdateFrameMenu(void* hMenuAlt)
{
    OnUpdateFrameMenu(hMenuAlt);
    m_nIdleFlags |= idleMenu;
}

void CMDIFrameWnd::OnSize(UINT nType, int, int)
{
    if (nType != 1)
        RecalcLayout(TRUE);
}

LRESULT CMDIFrameWnd::OnMenuChar(UINT nChar, UINT, CMenu*)
{
    if (nChar == '-' && m_lpfnCloseProc)
        return 0;
    SetDefaultProcessing(FALSE);
    return 0;
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (CMDIChildWnd* pChild = MDIGetActive())
        pChild->PreTranslateMessage(pMsg);
    return FALSE;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* pDoc = GetActiveDocument();
    CMDIChildWnd* pChild = nullptr;
    bool bNormalChild = false;
    if (bAddToTitle) {
        if (QMdiArea* pArea = GetMDIArea())
            pChild = mdiframe_detail::childOfSubWindow(pArea->currentSubWindow());
        if (pChild) {
            bNormalChild = (pChild->GetFrameStyle() & WS_MAXIMIZE) == 0;
            if (bNormalChild) {
                CDocument* pTitleDoc = pDoc ? pDoc : pChild->GetActiveDocument();
                if (pTitleDoc) {
                    UpdateFrameTitleForDocument(pTitleDoc->GetTitle());
                    return;
                }
            }
        }
    }
    const bool bUseChildTitle = pChild && bNormalChild && !pChild->m_strTitle.IsEmpty();
    UpdateFrameTitleForDocument(bUseChildTitle ? static_cast<LPCSTR>(pChild->m_strTitle) : nullptr);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID)
{
    const int nArrangement = mdiframe_detail::arrangementOf(nID);
    if (nArrangement < 0)
        return FALSE;
    QMdiArea* pArea = GetMDIArea();
    if (pArea)
        SetMdiTabbedMode(pArea, FALSE);
    else
        SetAppSettingBool(BV_SETTING_MDI_TABBED, FALSE);
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        TileMdiWindows(pArea);
        break;
    case ID_WINDOW_CASCADE:
        CascadeMdiWindows(pArea);
        break;
    case ID_WINDOW_TILE_HORZ:
        ArrangeMdiWindowsInRows(pArea);
        break;
    case ID_WINDOW_TILE_VERT:
        ArrangeMdiWindowsInColumns(pArea);
        break;
    default:
        break;
    }
    SetAppSettingInt(BV_SETTING_MDI_ARRANGEMENT, nArrangement);
    return TRUE;
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    const int nArrangement = mdiframe_detail::arrangementOf(pCmdUI->m_nID);
    BOOL bCheck = FALSE;
    if (nArrangement >= 0 && !GetAppSettingBool(BV_SETTING_MDI_TABBED))
        bCheck = GetAppSettingInt(BV_SETTING_MDI_ARRANGEMENT) == nArrangement ? TRUE : FALSE;
    pCmdUI->SetCheck(bCheck ? 1 : 0);
    pCmdUI->Enable(MDIGetActive() ? TRUE : FALSE);
}

BOOL CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* pActive = MDIGetActive();
    CDocument* pDoc = pActive ? pActive->GetActiveDocument() : nullptr;
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    if (!pTemplate) {
        AfxMessageBox(0xF109u, 0, 0xF109u);
        return FALSE;
    }
    CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDoc, pActive);
    if (!pFrame)
        return FALSE;
    pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
    return TRUE;
}

void CMDIFrameWnd::MDINext()
{
    if (QMdiArea* pArea = GetMDIArea())
        pArea->activateNextSubWindow();
}

void CMDIFrameWnd::MDIPrev()
{
    if (QMdiArea* pArea = GetMDIArea())
        pArea->activatePreviousSubWindow();
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    QMdiArea* pArea = GetMDIArea();
    auto* pChild = dynamic_cast<CMDIChildWnd*>(pWndActivate);
    if (!pArea || !pChild)
        return;
    mdiframe_detail::hookAreaActivation(pArea);
    if (QMdiSubWindow* pSub = pChild->GetSubWindow())
        pArea->setActiveSubWindow(pSub);
}

void CMDIFrameWnd::RegisterCommands()
{
    CommandRegistrationsOf<CMDIFrameWnd> reg(3);
    auto update = [](CMDIFrameWnd* p, CCmdUI* pCmdUI) { p->OnUpdateMDIWindowCmd(pCmdUI); };
    reg.On(static_cast<int>(ID_WINDOW_NEW), [](CMDIFrameWnd* p) { p->OnWindowNew(); }, update);
    for (UINT nID = ID_WINDOW_ARRANGE; nID <= ID_WINDOW_TILE_VERT; ++nID)
        reg.On(static_cast<int>(nID), [nID](CMDIFrameWnd* p) { p->OnMDIWindowCmd(nID); }, update);
}

// ---------------------------------------------------------------------------
// CMDIChildWnd

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() = default;

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    return dynamic_cast<CMDIFrameWnd*>(m_pParentWnd);
}

QMdiSubWindow* CMDIChildWnd::GetSubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(m_hWnd);
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    if (pContext) {
        if (auto* pTemplate = dynamic_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate)) {
            m_hMenuShared = pTemplate->m_hMenuShared;
            m_hAccelTable = pTemplate->m_hAccelTable;
        }
    }
    CString strFull;
    strFull.LoadString(nIDResource);
    if (!strFull.IsEmpty())
        AfxExtractSubString(m_strTitle, strFull, 0);
    CREATESTRUCT cs;
    cs.style = static_cast<LONG>(dwDefaultStyle);
    PreCreateWindow(cs);
    CMDIFrameWnd* pParent = dynamic_cast<CMDIFrameWnd*>(pParentWnd);
    if (pParentWnd && !pParent)
        return FALSE;
    return Create(nullptr, m_strTitle, dwDefaultStyle | WS_CHILD, rectDefault, pParent, pContext);
}

BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd, CCreateContext* pContext)
{
    if (!pParentWnd)
        pParentWnd = mdiframe_detail::mainMDIFrame();
    if (!pParentWnd)
        return FALSE;
    pParentWnd->RecalcLayout(TRUE);

    const CRect rc(rect);
    const CString strName(lpszWindowName ? lpszWindowName : "");
    CREATESTRUCT cs;
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd->m_hWnd;
    cs.x = rc.left;
    cs.y = rc.top;
    cs.cx = rc.Width();
    cs.cy = rc.Height();
    cs.style = static_cast<LONG>(dwStyle & 0xEEFFFFFFu);
    cs.lpszName = strName;
    cs.lpszClass = lpszClassName;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    auto* pInner = new BVQtMdiWidget(nullptr);
    auto* pLayout = new QHBoxLayout(pInner);
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* pSub = new QMdiSubWindow(nullptr, Qt::WindowFlags());
    pSub->setWidget(pInner);
    pSub->setAttribute(Qt::WA_DeleteOnClose);

    Attach(pSub);
    m_pInnerWidget = nullptr;
    m_pOuterWidget = pSub;
    m_pParentWnd = pParentWnd;
    m_bOwnsWidget = true;

    m_strTitle = strName;
    m_dwCreateStyle = static_cast<DWORD>(cs.style);
    OnCreate(&cs);
    if (m_hWnd)
        MoveWindow(rc.left, rc.top, rc.Width(), rc.Height());
    return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    InstallEventFilter({static_cast<int>(QEvent::Close)});
    return CFrameWnd::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    CWnd* pMain = AfxGetMainWnd();
    QPointer<QWidget> mainWidget(pMain ? pMain->m_hWnd : nullptr);
    MDIDestroy();
    // This object is gone for its callers from here on.
    if (mainWidget && CWnd::IsLiveWindowObject(pMain)) {
        if (auto* pMainFrame = dynamic_cast<CFrameWnd*>(pMain))
            pMainFrame->OnUpdateFrameTitle(TRUE);
    }
    return TRUE;
}

void CMDIChildWnd::MDIDestroy()
{
    if (CView* pView = m_pViewCreated) {
        m_pViewCreated = nullptr;
        if (m_pViewActive == pView)
            m_pViewActive = nullptr;
        pView->DestroyWindow();
        pView->OnNcDestroy();
    }
    m_pViewActive = nullptr;
    OnDestroy();
    QPointer<QWidget> sub(m_hWnd);
    if (sub)
        sub->deleteLater();
    // Detaches and ends in PostNcDestroy, which deletes this object later.
    OnNcDestroy();
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    CMDIFrameWnd* pMain = GetMDIFrame();
    if (!pMain)
        pMain = mdiframe_detail::mainMDIFrame();
    if (pMain)
        mdiframe_detail::hookAreaActivation(pMain->GetMDIArea());

    const bool bVisibleBefore = (GetFrameStyle() & WS_VISIBLE) != 0;
    if (nCmdShow == -1) {
        BOOL bMaximized = FALSE;
        CMDIChildWnd* pActive = pMain ? pMain->MDIGetActive(&bMaximized) : nullptr;
        const DWORD style = GetFrameStyle();
        if ((pActive && bMaximized) || (style & WS_MAXIMIZE))
            nCmdShow = 3;
        else if (style & WS_MINIMIZE)
            nCmdShow = 2;
    }
    CFrameWnd::ActivateFrame(nCmdShow);
    if (!m_hWnd)
        return;
    const bool bVisibleAfter = (GetFrameStyle() & WS_VISIBLE) != 0;
    if (bVisibleBefore == bVisibleAfter)
        return;
    if (bVisibleAfter) {
        if (m_bPseudoInactive)
            OnMDIActivate(TRUE, this, nullptr);
    } else if (pMain && pMain->MDIGetActive() == this) {
        OnMDIActivate(FALSE, nullptr, this);
        m_bPseudoInactive = TRUE;
    }
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd)
{
    (void)pDeactivateWnd;
    m_bPseudoInactive = FALSE;
    if (!bActivate && m_pViewActive)
        m_pViewActive->OnActivateView(FALSE, m_pViewActive, m_pViewActive);
    OnUpdateFrameTitle((bActivate || pActivateWnd) ? TRUE : FALSE);
    if (bActivate && m_pViewActive) {
        CWnd* pMain = AfxGetMainWnd();
        QWidget* pActiveWindow = QApplication::activeWindow();
        if (pMain && pMain->m_hWnd && pActiveWindow == pMain->m_hWnd)
            m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    }
    OnUpdateChildMenu();
}

int CMDIChildWnd::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

BOOL CMDIChildWnd::OnNcActivate(BOOL bActive)
{
    (void)bActive;
    SetDefaultProcessing(FALSE);
    return TRUE;
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy)
{
    CFrameWnd::OnSize(nType, cx, cy);
    if (auto* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        pMain->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnWindowPosChanging(WINDOWPOS*) {}

BOOL CMDIChildWnd::OnNcCreate(LPCREATESTRUCT)
{
    return 0;
}

CWnd* CMDIChildWnd::GetMessageBar()
{
    if (auto* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()))
        return pMain->GetMessageBar();
    return nullptr;
}

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

BOOL CMDIChildWnd::OnToolTipNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult)
{
    return OnToolTipText(nID, pNMHDR, pResult);
}

CString CMDIChildWnd::BuildChildTitle() const
{
    constexpr int kMaxTitle = 515;
    CString text;
    auto* pSelf = const_cast<CMDIChildWnd*>(this);
    if (CDocument* pDoc = pSelf->GetActiveDocument())
        text = pDoc->GetTitle();
    else
        text = m_strTitle;
    if (text.GetLength() > kMaxTitle)
        text = text.Left(kMaxTitle);
    if (m_nWindow > 0) {
        CString number;
        number.Format(":%d", m_nWindow);
        if (text.GetLength() + number.GetLength() < kMaxTitle + 1)
            text += number;
    }
    return text;
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (auto* pMain = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); pMain && pMain != this)
        pMain->OnUpdateFrameTitle(bAddToTitle);
    if (!bAddToTitle)
        return;
    CString text = BuildChildTitle();
    text += TitleSuffix();
    AfxSetWindowText(m_hWnd, text);
}

// ---------------------------------------------------------------------------
// CChildFrame

CChildFrame::CChildFrame() = default;

CChildFrame::~CChildFrame() = default;

int CChildFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CMDIChildWnd::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    return CMDIChildWnd::PreCreateWindow(cs) ? TRUE : FALSE;
}

} // namespace bv
