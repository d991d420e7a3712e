// CImageView: drawing, zoom, status panes, keys, activation, recognition,
// the line-width popup and printing; CImageFrame. The mouse tools and the
// selection commands are in ImageViewTools.cpp.
#include "ImageEditor/ImageView.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Document/DocManager.h"
#include "WinApi/Keyboard.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "ImageEditor/ImageEditorHost.h"
#include "ImageEditor/ImagePictures.h"
#include "Menu.h"
#include "Print.h"
#include "StatusBar.h"
#include "Threads/WinThread.h"
#include "WinApi/Cursors.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>

namespace bv {

IMPLEMENT_DYNCREATE(CImageFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CImageView, CScrollView)

BEGIN_MESSAGE_MAP(CImageFrame, CMDIChildWnd)
END_MESSAGE_MAP()

CImageFrame::CImageFrame() = default;
CImageFrame::~CImageFrame() = default;

namespace imageview_detail {

constexpr UINT kCmdConvertToBW = 34107;
constexpr int kViewKindImage = 32;
constexpr int kSwHide = 0;
constexpr int kSwShow = 5;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSubtract = 0x6D;
constexpr int kVkShift = 0x10;
constexpr int kVkLeft = 0x25;
constexpr int kVkUp = 0x26;
constexpr int kVkRight = 0x27;
constexpr int kVkDown = 0x28;
constexpr UINT kFlagCtrl = 0x08;
// Tested in OnMouseWheel so that a horizontal wheel movement with Ctrl held does not zoom.
constexpr UINT kFlagHorizontalWheel = 0x8000;

CImageView::PopupRunner& popupRunner()
{
    // Being local to the function, the runner is constructed on first use and does not depend on
    // the order of static initialisation. While it is empty, OnLineWidth shows the menu itself.
    static CImageView::PopupRunner s_runner;
    return s_runner;
}

// Calls back once a modal window has closed (hidden, or gone without
// hiding); it lives as the window's child.
class ModalWindowWatch : public QObject
{
public:
    // The modal window is the parent, so Qt deletes the watch together with it and nobody else has
    // to keep the pointer.
    ModalWindowWatch(QWidget* pModal, std::function<void()> closed) : QObject(pModal), m_closed(std::move(closed))
    {
        pModal->installEventFilter(this);
    }
    // Covers a window destroyed without a Hide event. If Hide came first, the callback is already
    // gone and nothing happens here.
    ~ModalWindowWatch() override { Fire(); }

    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        // The object is still running its own filter, so it is deleted later, from the event loop.
        // Returning false lets the window receive the event as usual.
        if (pEvent->type() == QEvent::Hide) {
            Fire();
            deleteLater();
        }
        return false;
    }

private:
    void Fire()
    {
        // The callback is moved out before it is called, so it runs at most once even though both
        // the Hide event and the destructor come here.
        if (std::function<void()> closed = std::exchange(m_closed, {}))
            closed();
    }

    std::function<void()> m_closed;
};

// Puts the black-and-white question of a gray page to the main window once
// no other modal window is open: a page opened at start-up waits for the
// Welcome window and the windows after it, one question at a time.
void AskForBlackAndWhite()
{
    // The check runs as a posted task, after the current update has finished. If a modal window is
    // open, the watch calls this function again when it closes, and the new task checks afresh, so
    // a chain of windows is waited out one by one.
    PostTask([]() {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            new ModalWindowWatch(pModal, &AskForBlackAndWhite);
            return;
        }
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(WM_COMMAND, kCmdConvertToBW);
    });
}

void notifyActive()
{
    if (const auto& notify = GetImageEditorHost().notifyViewActivated)
        notify(kViewKindImage, 0);
}

// Runs during static initialisation, so the action manager knows the registration function for
// this slot without any view having been created.
const bool g_bSlotSet = [] {
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::ImageView, &RegisterImageViewCommands);
    return true;
}();

} // namespace imageview_detail

CImageView::PopupRunner CImageView::SetPopupRunner(PopupRunner runner)
{
    // The previous runner is returned, so a caller can put it back afterwards. An empty runner
    // restores the ordinary popup menu.
    return std::exchange(imageview_detail::popupRunner(), std::move(runner));
}

CImageView::CImageView()
{
}

CImageView::~CImageView()
{
    m_pFloatingBitmap.reset();
    m_tracker.m_points.clear();
}

CImageDoc* CImageView::GetDocument() const
{
    // Null when there is no document or it is of another class, which is why the callers test the
    // result.
    return dynamic_cast<CImageDoc*>(CView::GetDocument());
}

int CImageView::ToPage(int v) const
{
    // The product is formed in 64 bits so that large coordinates do not overflow. At 50 % view
    // position 300 is page position 600; at 200 % position 301 truncates to 150.
    return static_cast<int>(static_cast<long long>(v) * 100 / GetZoomPercent());
}

CStatusBarMac* CImageView::StatusBar() const
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
    return pFrame ? pFrame->m_pStatusBar : nullptr;
}

CPoint CImageView::ViewPosition(CPoint ptClient) const
{
    // View coordinates are zoomed page pixels counted from the page's corner: client x = 10 with
    // the view scrolled by 200 gives 210. ToPage takes the result on to unzoomed pixels.
    const CPoint scroll = GetScrollPosition();
    return CPoint(ptClient.x + scroll.x, ptClient.y + scroll.y);
}

void CImageView::RepaintRect(const CRect& rectView)
{
    CRect rect = rectView;
    // A rectangle dragged up or to the left has its sides reversed, and InflateRect would shrink
    // it instead of adding the margin of two pixels. The rectangle comes in view coordinates and
    // InvalidateRect wants client ones, hence the scroll offset.
    rect.NormalizeRect();
    const CPoint scroll = GetScrollPosition();
    rect.OffsetRect(-scroll.x, -scroll.y);
    rect.InflateRect(2, 2);
    InvalidateRect(&rect, FALSE);
}

// ---- status panes ---------------------------------------------------------------------------

void CImageView::ShowPagePane()
{
    CImageDoc* pDoc = GetDocument();
    CStatusBarMac* pBar = StatusBar();
    if (!pDoc || !pBar)
        return;
    CString text;
    // The format text comes from a string resource. The page index counts from 0 and is shown from
    // 1.
    text.Format(24695, pDoc->GetCurrentPageIndex() + 1, pDoc->GetPageCount());
    pBar->SetPaneText(1, text);
}

void CImageView::ShowPositionPane(CPoint ptPage)
{
    if (CStatusBarMac* pBar = StatusBar()) {
        CString text;
        text.Format("%d,%d", ptPage.x, ptPage.y);
        pBar->SetPaneText(2, text);
    }
}

void CImageView::ShowSizePane(int cx, int cy)
{
    if (CStatusBarMac* pBar = StatusBar()) {
        CString text;
        text.Format("%dx%d", cx, cy);
        pBar->SetPaneText(3, text);
    }
}

void CImageView::ShowZoomPane()
{
    if (CStatusBarMac* pBar = StatusBar()) {
        CString text;
        text.Format("%d%%", GetZoomPercent());
        pBar->SetPaneText(9, text);
    }
}

// ---- creation and activation ----------------------------------------------------------------

int CImageView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CScrollView::OnCreate(lpCreateStruct) == -1)
        return -1;
    InstallEventFilter({6});
    if (const auto& close = GetImageEditorHost().closeTaskWindow)
        close();
    auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
    // A status bar already on the frame is left alone. The pane methods above write to panes 1, 2,
    // 3 and 9, so those get a width and 4 to 8 are collapsed; a new pane needs a width here as
    // well.
    if (pFrame && !pFrame->m_pStatusBar) {
        if (CStatusBarMac* pBar = pFrame->GetStatusBarMac(10)) {
            for (int i : {1, 2, 3})
                pBar->SetPaneWidth(i, 100);
            for (int i = 4; i <= 8; ++i)
                pBar->SetPaneWidth(i, 0);
            pBar->SetPaneWidth(9, 30);
        }
    }
    return 0;
}

void CImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CImageDoc* pDoc = GetDocument();
    // The panes are filled again on activation because they describe this view's page and zoom.
    // The base class is called in either case, with or without a page.
    if (bActivate && pDoc && pDoc->GetCurrentImage()) {
        ShowZoomPane();
        ShowPagePane();
        const DibImage* pPage = pDoc->GetCurrentImage();
        ShowSizePane(std::abs(GetImageWidth(pPage)), std::abs(GetImageHeight(pPage)));
        imageview_detail::notifyActive();
    }
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CImageView::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CScrollView::OnActivate(nState, pWndOther, bMinimized);
    CImageDoc* pDoc = GetDocument();
    if (bMinimized && pDoc && pDoc->GetCurrentImage()) {
        ShowZoomPane();
        ShowPagePane();
        const DibImage* pPage = pDoc->GetCurrentImage();
        ShowSizePane(std::abs(GetImageWidth(pPage)), std::abs(GetImageHeight(pPage)));
        imageview_detail::notifyActive();
    }
}

// ---- update and drawing ---------------------------------------------------------------------

void CImageView::OnUpdate(CView*, LPARAM, CObject*)
{
    CImageDoc* pDoc = GetDocument();
    DibImage* pPage = pDoc ? pDoc->GetCurrentImage() : nullptr;
    if (!pPage)
        return;
    // The question is put once for each view: the flag is set as soon as it has been queued,
    // whatever the answer turns out to be.
    if (!m_bGrayPageSeen && !pDoc->IsCurrentPageBilevel()) {
        imageview_detail::AskForBlackAndWhite();
        m_bGrayPageSeen = true;
    }
    const int w = GetImageWidth(pPage);
    const int h = GetImageHeight(pPage);
    // The page is rendered here at its zoomed size and OnDraw merely paints the finished bitmap.
    // Anything that alters the page or the zoom therefore has to lead to an update before it
    // shows.
    const CSize total(ToView(w), ToView(h));
    SetScrollSizes(MM_TEXT, total);
    BitmapFromImageRect(&m_pageBitmap, pPage, CRect(0, 0, w, h), CRect(0, 0, total.cx, total.cy));

    // Tool 1 is the one that keeps a selection. The rectangle is emptied first because a floating
    // image without a rectangle has no place on the page and is dropped by the next test.
    if (pDoc->GetTool() != 1)
        m_tracker.m_rect.SetRectEmpty();
    if (pDoc->GetFloatingImage() && m_tracker.m_rect.IsRectEmpty())
        pDoc->DropFloatingImage();

    // Read after the possible drop above, so that the bitmap below follows what the document still
    // holds.
    DibImage* pFloating = pDoc->GetFloatingImage();
    if (m_pFloatingBitmap && !pFloating) {
        m_pFloatingBitmap.reset();
        m_bFloatingShownBilevel = false;
    } else if (m_pFloatingBitmap && pFloating) {
        // On a 1-bit page a gray floating image is shown in its thresholded form. The document
        // keeps the gray original and the copy serves just to build the bitmap, so the branch
        // below can return to gray once the page is 8-bit again.
        if (pDoc->IsCurrentPageBilevel() && GetImageBitCount(pFloating) == 8) {
            if (DibImage* pCopy = ThresholdedCopy(pFloating)) {
                MakeFloatingBitmap(false, pCopy);
                FreeDibImage(pCopy);
                m_bFloatingShownBilevel = true;
            }
        } else if (GetImageBitCount(pPage) == 8 && m_bFloatingShownBilevel) {
            MakeFloatingBitmap(false, pFloating);
            m_bFloatingShownBilevel = false;
        }
    }

    ShowZoomPane();
    ShowPagePane();
    ShowSizePane(std::abs(w), std::abs(h));
    Invalidate();

    // Has to follow SetScrollSizes, since the positions refer to the new extent. The low byte of
    // the code is the horizontal action and the high byte the vertical one, with 0xFF for none. A
    // centre at 500 on a 200 % page in a client 600 wide gives 1000 - 300 = 700.
    if (m_bCentrePending) {
        CRect client;
        GetClientRect(&client);
        OnScroll(0xFF05, static_cast<UINT>(std::max(0, ToView(m_ptCentre.x) - client.Width() / 2)));
        OnScroll(0x05FF, static_cast<UINT>(std::max(0, ToView(m_ptCentre.y) - client.Height() / 2)));
        m_bCentrePending = false;
    }
    if (BVQtActionManager* pManager = BVQtActionManager::Instance())
        pManager->UpdateAllActions();
}

void CImageView::OnDraw(CDC* pDC)
{
    CImageDoc* pDoc = GetDocument();
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pDoc || !pPainter || !pDoc->GetCurrentImage())
        return;
    const CPoint scroll = GetScrollPosition();
    pPainter->save();
    // The method works out positions from the scroll offset itself, so a transform already on the
    // painter would move the page twice. save and restore give the caller its painter back
    // unchanged.
    pPainter->resetTransform();
    CRect client;
    GetClientRect(&client);
    const QColor background = [] {
        // The system colour holds red in its lowest byte, then green, then blue.
        const DWORD c = GetSysColor(12);
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }();
    const QRect pageRect(-scroll.x, -scroll.y, m_pageBitmap.GetRawWidth(), m_pageBitmap.GetRawHeight());
    // The background is filled around the page and not beneath it, which avoids flicker. QRect's
    // right and bottom are inclusive, hence the + 1.
    QRegion uncovered(QRect(client.left, client.top, std::max<int>(client.Width(), pageRect.right() + 1),
                            std::max<int>(client.Height(), pageRect.bottom() + 1)));
    uncovered -= QRegion(pageRect);
    for (const QRect& r : uncovered)
        pPainter->fillRect(r, background);
    if (QPixmap* pPixmap = m_pageBitmap.GetPixmap())
        pPainter->drawPixmap(pageRect.topLeft(), *pPixmap);
    if (m_pFloatingBitmap && m_pFloatingBitmap->GetPixmap()) {
        // The mode is applied at each drawing, so a change of selection mode shows at the next
        // repaint without rebuilding the bitmap.
        if (pDoc->GetSelectionMode() == kSelectionTransparent)
            m_pFloatingBitmap->MakeTransparent();
        else
            m_pFloatingBitmap->MakeOpaque();
        // A normalised copy is used so that drawing leaves the tracker's own rectangle alone. The
        // pixmap is stretched to it, so resizing the selection scales the picture.
        CRect rect = m_tracker.m_rect;
        rect.NormalizeRect();
        pPainter->drawPixmap(QRect(rect.left - scroll.x, rect.top - scroll.y, rect.Width(), rect.Height()),
                             *m_pFloatingBitmap->GetPixmap());
    }
    // From here the painter works in view coordinates, the ones the tracker uses, so the marks
    // need no scroll offset of their own.
    pPainter->translate(-scroll.x, -scroll.y);
    const int nTool = pDoc->GetTool();
    if (nTool >= 1 && nTool <= 4)
        DrawToolMarks(pDC);
    pPainter->restore();
}

BOOL CImageView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    // Without bDoScroll the caller merely asks whether scrolling is possible.
    if (!bDoScroll)
        return TRUE;
    // Must come before the base call: RepaintRect uses the current scroll position, and the area
    // to refresh is where the floating picture still stands.
    if (m_pFloatingBitmap)
        RepaintRect(m_tracker.m_rect);
    return CScrollView::OnScrollBy(sizeScroll, bDoScroll);
}

// ---- zoom and keys --------------------------------------------------------------------------

void CImageView::OnUpdateZoom(CCmdUI* pCmdUI, UINT nID)
{
    pCmdUI->SetRadio(static_cast<int>(nID) - 40270 == m_nZoom);
}

void CImageView::OnZoom(UINT nID)
{
    const int nIndex = static_cast<int>(nID) - 40270;
    // Commands 40270 to 40281 stand for zoom steps 0 to 11, and the same offset is used in
    // OnUpdateZoom and the key and wheel handlers.
    if (nIndex < 0 || nIndex > 11)
        return;
    m_nZoom = nIndex;
    // A null sender includes this view, whose OnUpdate then renders the page at the new zoom and
    // refreshes the panes.
    if (CImageDoc* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CImageView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    using namespace imageview_detail;
    CImageDoc* pDoc = GetDocument();
    if (nChar == kVkAdd && m_nZoom < 11)
        OnZoom(static_cast<UINT>(40270 + m_nZoom + 1));
    else if (nChar == kVkSubtract && m_nZoom > 0)
        OnZoom(static_cast<UINT>(40270 + m_nZoom - 1));
    else if (pDoc && pDoc->GetCurrentImage()) {
        // Arrow keys scroll by a line, or by a page with Shift. The codes are built as in
        // OnUpdate: 0xFF02 is a page to the left and 0x02FF a page up.
        const bool bShift = (GetKeyState(kVkShift) & 0x8000) != 0;
        switch (nChar) {
        case kVkLeft: OnScroll(bShift ? 0xFF02 : 0xFF00, 0); break;
        case kVkRight: OnScroll(bShift ? 0xFF03 : 0xFF01, 0); break;
        case kVkUp: OnScroll(bShift ? 0x02FF : 0x00FF, 0); break;
        case kVkDown: OnScroll(bShift ? 0x03FF : 0x01FF, 0); break;
        default: break;
        }
    }
    (void)nRepCnt;
    (void)nFlags;
    Default();
}

BOOL CImageView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    using namespace imageview_detail;
    if ((nFlags & kFlagCtrl) && !(nFlags & kFlagHorizontalWheel)) {
        if (zDelta > 0 && m_nZoom < 11)
            OnZoom(static_cast<UINT>(40270 + m_nZoom + 1));
        else if (zDelta <= 0 && m_nZoom > 0)
            OnZoom(static_cast<UINT>(40270 + m_nZoom - 1));
    }
    return CScrollView::OnMouseWheel(nFlags, zDelta, pt);
}

BOOL CImageView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    constexpr UINT kHtClient = 1;
    CImageDoc* pDoc = GetDocument();
    if (nHitTest != kHtClient || !pDoc)
        return CScrollView::OnSetCursor(pWnd, nHitTest, message);
    // Indexed by the result of the tracker's HitTest, so the order must match its hit codes; a new
    // code needs an entry here.
    static constexpr int kTrackerCursors[10] = {IDC_ARROW,    IDC_SIZEALL,  IDC_SIZEWE,   IDC_SIZEWE,
                                                IDC_SIZENS,   IDC_SIZENS,   IDC_SIZENWSE, IDC_SIZENWSE,
                                                IDC_SIZENESW, IDC_SIZENESW};
    int nCursor = 0;
    switch (pDoc->GetTool()) {
    case 1: {
        CPoint pt;
        GetCursorPos(&pt);
        ScreenToClient(&pt);
        const int nHit = m_tracker.HitTest(ViewPosition(pt));
        // With a floating image present, just hit 1 gets a tracker cursor. Other hits leave
        // nCursor at 0, and the base class chooses.
        if (!m_pFloatingBitmap || nHit == 1)
            nCursor = kTrackerCursors[nHit];
        break;
    }
    case 2:
    case 3:
    case 4: nCursor = 292; break;
    case 5: nCursor = 20603; break;
    default: break;
    }
    if (nCursor == 0)
        return CScrollView::OnSetCursor(pWnd, nHitTest, message);
    ApplyCursor(LoadCursorA(nullptr, nCursor));
    return TRUE;
}

// ---- line width and recognition -------------------------------------------------------------

void CImageView::OnLineWidth()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->OnIdle(0);
    CMenu menu;
    const ImageEditorHost& host = GetImageEditorHost();
    if (menu.LoadMenu(847)) {
        const QRect button = host.lineWidthButtonRect ? host.lineWidthButtonRect() : QRect();
        if (host.pressLineWidthButton)
            host.pressLineWidthButton(true);
        // The menu opens directly under the button. Without a host rectangle the empty QRect has
        // left 0 and bottom -1, so the point becomes (0, 0).
        const CPoint at(button.left(), button.bottom() + 1);
        if (imageview_detail::popupRunner())
            imageview_detail::popupRunner()(menu, at, AfxGetMainWnd());
        else
            menu.TrackPopupMenu(0, at.x, at.y, AfxGetMainWnd());
        // Releases the button pressed above, once the menu call has returned. The two calls must
        // stay paired, or the button remains down.
        if (host.pressLineWidthButton)
            host.pressLineWidthButton(false);
    }
    if (CImageDoc* pDoc = GetDocument())
        pDoc->EndTransientTool();
}

void CImageView::OnRecognize()
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const BOOL bSaved = pDoc->SaveModified();
    auto countDocuments = []() {
        int n = 0;
        CWinApp* pApp = AfxGetApp();
        if (pApp && pApp->m_pDocManager)
            n = pApp->m_pDocManager->GetOpenDocumentCount();
        return n;
    };
    // Whether recognition opened a document is told from the count before and after. If it rose,
    // say from 1 to 2, and the save succeeded, this document is closed; otherwise the hidden frame
    // is shown again. Closing may destroy this view, so nothing may use its members afterwards.
    const int nBefore = countDocuments();
    CWnd* pFrame = GetParentFrame();
    if (pFrame)
        pFrame->ShowWindow(imageview_detail::kSwHide);
    if (const auto& begin = GetImageEditorHost().beginRecognition)
        begin(pDoc->GetPathName());
    if (bSaved && countDocuments() > nBefore)
        pDoc->OnCloseDocument();
    else if (pFrame)
        pFrame->ShowWindow(imageview_detail::kSwShow);
}

// ---- printing -------------------------------------------------------------------------------

BOOL CImageView::OnPreparePrinting(CPrintInfo* pInfo)
{
    CImageDoc* pDoc = GetDocument();
    if (pInfo && pDoc) {
        pInfo->SetMinPage(1);
        // A document without pages still gets the range 1 to 1, so the maximum never falls below
        // the minimum.
        pInfo->SetMaxPage(static_cast<UINT>(std::max(1, pDoc->GetPageCount())));
    }
    return DoPreparePrinting(pInfo);
}

void CImageView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    CImageDoc* pDoc = GetDocument();
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pDoc || !pInfo || !pPainter)
        return;
    // Print pages count from 1 and document pages from 0.
    const DibImage* pPage = pDoc->GetPage(static_cast<int>(pInfo->m_nCurPage) - 1);
    if (!pPage)
        return;
    auto* pBitmap = new CBitmap;
    if (!BitmapFromImage(pBitmap, pPage) || !pBitmap->GetPixmap()) {
        delete pBitmap;
        return;
    }
    const CRect area = pInfo->m_rectDraw;
    // The page is fitted by its pixel proportions and centred. A page of 1000 x 2000 in an area of
    // 600 x 800 has r = 0.5; 800 * 0.5 = 400 is less than 600, so it prints 400 x 800 with 100
    // left free on each side.
    const double r = double(GetImageWidth(pPage)) / GetImageHeight(pPage);
    int w = area.Width();
    int h = area.Height();
    if (h * r < w)
        w = static_cast<int>(h * r);
    else
        h = static_cast<int>(w / r);
    const QRect target(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h);
    pPainter->drawPixmap(target, *pBitmap->GetPixmap());
    // The device context takes over the bitmap, so it outlives this method; the early return above
    // has to delete it by hand.
    pDC->AddOwnedObject(pBitmap);
}

// ---- registration ---------------------------------------------------------------------------

void RegisterImageViewCommands()
{
    (void)imageview_detail::g_bSlotSet;
    static std::atomic<bool> s_bDone{false};
    // exchange sets the flag and reads the old value in one step, so the commands are registered
    // once even if two threads arrive together.
    if (s_bDone.exchange(true))
        return;
    RegisterImageViewCommandsWith(BVQtActionManager::Instance());
}

void RegisterImageViewCommandsWith(BVQtActionManager* pManager)
{
    if (!pManager)
        return;
    using View = CImageView;
    CommandRegistrationsOf<View> reg(CommandTargetView, pManager);
    // The range must cover the same twelve steps that OnZoom accepts. Commands registered below
    // without a second handler get no update method from this view.
    reg.OnRange(40270, 40281, &View::OnZoom, &View::OnUpdateZoom);
    reg.On(32805, &View::OnCrop, &View::OnUpdateSelectionCommand);
    reg.On(57634, &View::OnCopy, &View::OnUpdateSelectionCommand);
    reg.On(57635, &View::OnCut, &View::OnUpdateSelectionCommand);
    reg.On(57637, &View::OnPaste, &View::OnUpdatePaste);
    reg.On(57632, &View::OnErase);
    reg.On(57642, &View::OnSelectAll);
    reg.On(2, &View::OnCancelSelection);
    reg.On(33194, &View::OnLineWidth);
    reg.On(32863, &View::OnRecognize);
    reg.On(57607, &View::OnFilePrint);
}

} // namespace bv
