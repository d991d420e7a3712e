/*
 * Implements one pane of a score window, either the score pane or the image pane beside it. The
 * view owns the window side: scrolling, zoom, rulers, timers, status bar and the scan window.
 * Editing and drawing go to a ScoreEditingContext, which OnUpdate makes once the document has a
 * score, so most methods must cope with its absence. Changes reach the view as hints through
 * OnUpdate. Scrolling and zooming about a point are passed on to the other pane with the partner
 * flag off, which keeps the two from calling each other endlessly.
 */
#include "Brevisto4View.h"
#include "Brevisto4ViewCommands.h"
#include "MIDI/MidiHints.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CheckedFormat.h"
#include "Document/DocTemplate.h"
#include "FrameWnd.h"
#include "WinApi/Cursors.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MDIFrameWnd.h"
#include "CmdUI.h"
#include "GDI/Bitmap.h"
#include "PaletteMainWindow.h"
#include "PaletteToolManager.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"
#include "Menu.h"
#include "StatusBar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <utility>

namespace bv {

IMPLEMENT_DYNCREATE(CBrevisto4View, CScrollZoomView)

namespace {

// The static inside the function is made on first use, so hooks can be set during program start
// whatever the order in which the sources are initialised.
ScoreViewHooks& Hooks()
{
    static ScoreViewHooks hooks;
    return hooks;
}

// A view that is not in a splitter has no companion.
int OptionInt(UINT nOption)
{
    // Without an application object each option reads as 0, which OnInitialUpdate, for example,
    // takes as showing both panes.
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nOption) : 0;
}

CString LoadText(UINT nId)
{
    CString str;
    str.LoadString(nId);
    return str;
}

// Shortcut overrides: Cut, Copy and Paste stay the application's; other keys
// go to the view while it takes typed text or digits. Never consumes.
class ShortcutOverrideFilter : public QObject
{
public:
    // The parent is the view's window, so Qt deletes the filter along with it. The view pointer is
    // a plain one, and the view's destructor therefore deletes the filter before anything else.
    ShortcutOverrideFilter(CBrevisto4View* pView, QObject* pParent) : QObject(pParent), m_pView(pView) {}

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::ShortcutOverride) {
            auto* pKey = static_cast<QKeyEvent*>(pEvent);
            // Accepting the override makes Qt deliver the key as an ordinary key press and not
            // fire the shortcut bound to it. A letter that is also a command thus reaches the text
            // being typed.
            if (!pKey->matches(QKeySequence::Cut) && !pKey->matches(QKeySequence::Copy) &&
                !pKey->matches(QKeySequence::Paste) &&
                m_pView->WantsShortcutKey(pKey->key(), static_cast<int>(pKey->modifiers())))
                pKey->accept();
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    CBrevisto4View* m_pView;
};

// A tie chain is never longer than this; a damaged link cannot loop.
constexpr int kMaxChainLength = 4096;

// The registry runs the view's registrations among the modules' when it is
// first made.
const bool g_bScoreViewSlotSet = [] {
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::ScoreView, &CBrevisto4View::RegisterCommands);
    return true;
}();

} // namespace

ScoreViewHooks SetScoreViewHooks(ScoreViewHooks hooks)
{
    // The previous hooks are handed back so that a caller can put them in place again later.
    return std::exchange(Hooks(), std::move(hooks));
}

const ScoreViewHooks& GetScoreViewHooks()
{
    return Hooks();
}

// The shared pointer has a deleter that does nothing: it does not own the view and serves only to
// let weak pointers tell whether the view still exists.
CBrevisto4View::CBrevisto4View()
    : m_self(this, [](CBrevisto4View*) {}), m_weakSelf(m_self)
{
    m_hRuler.SetView(this);
    m_vRuler.SetView(this);
}

CBrevisto4View::~CBrevisto4View()
{
    // The filter must not reach this view once it is gone.
    delete m_pShortcutFilter.data();
    // The context was given a pointer to this view, so it goes while the view's members are still
    // intact.
    m_pContext.reset();
    if (Hooks().recordCurrentView)
        Hooks().recordCurrentView(nullptr);
    m_weakSelf.reset();
    // From here on the weak pointers held by posted calls have expired, and those calls do
    // nothing.
    m_self.reset();
}

// The result is null for a missing document and for one of another type, so callers have to test
// it.
CBrevisto4Doc* CBrevisto4View::GetDocument() const
{
    return dynamic_cast<CBrevisto4Doc*>(m_pDocument);
}

CScore* CBrevisto4View::GetScore() const
{
    CBrevisto4Doc* pDoc = GetDocument();
    return pDoc ? pDoc->GetScore() : nullptr;
}

// ---------------------------------------------------------------------------
// Creation and updates

int CBrevisto4View::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CScrollZoomView::OnCreate(lpCreateStruct) == -1)
        return -1;
    RegisterCommands();
    SetBands(kBandSize, kBandSize);
    // The work after opening cannot run yet. This timer asks once a second whether the window is
    // up and the document is read.
    StartViewTimer(kTimerPostOpen, 1000);
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame())) {
        // The status bar belongs to the frame and is shared by its views; the first view to be
        // created sets it up and later ones leave it alone.
        if (!pFrame->m_pStatusBar) {
            CStatusBarMac* pBar = pFrame->GetStatusBarMac(10);
            if (pBar) {
                // Pane 1 takes the page number, 2 the pointer position, 3 the page description and
                // 9 the zoom; WriteStatusBar and ShowPointerPosition write to them by these
                // numbers.
                pBar->SetPaneWidth(1, 70);
                pBar->SetPaneWidth(2, 100);
                pBar->SetPaneWidth(3, 200);
                for (int i = 4; i <= 8; ++i)
                    pBar->SetPaneWidth(i, 30);
                pBar->SetPaneWidth(9, 35);
            }
        }
    }
    if (m_hWnd && !m_pShortcutFilter) {
        m_pShortcutFilter = new ShortcutOverrideFilter(this, m_hWnd);
        m_hWnd->installEventFilter(m_pShortcutFilter);
    }
    return 0;
}

// The key itself does not matter: while text or a fret number is being entered, each key is
// wanted. Asking for the number target can also drop one that is no longer laid out.
bool CBrevisto4View::WantsShortcutKey(int, int)
{
    return m_pContext && (m_pContext->HasTextEditor() || m_pContext->GetNumberTarget() != nullptr);
}

void CBrevisto4View::OnDestroy()
{
    for (UINT nId : {kTimerAutosave, kTimerPostOpen, kTimerBusy})
        StopViewTimer(nId);
    // The scan window is released only if this view paints it; another view that has taken over
    // keeps its image.
    if (IScanViewWindow* pScan = GetScanViewWindow(); pScan && pScan->GetPainter() == this) {
        pScan->SetPainter(nullptr);
        pScan->UnloadImage();
        pScan->Repaint();
    }
    CScrollZoomView::OnDestroy();
}

void CBrevisto4View::OnClose()
{
    // The editor is closed while the window and the context it works with still exist.
    if (m_pContext && m_pContext->HasTextEditor())
        m_pContext->CloseTextEditor();
    DestroyWindow();
}

void CBrevisto4View::OnInitialUpdate()
{
    if (IsScorePane()) {
        // Before the first update makes the context, the cursor's part is
        // the first one.
        CScore* pScore = GetScore();
        CPart* pPart = nullptr;
        if (m_pContext && m_pContext->EnsureCursor())
            pPart = m_pContext->GetCurrentPart();
        else if (!m_pContext && pScore && pScore->GetPartCount() > 0)
            pPart = pScore->GetPart(0);
        // The banner is offered only when the part has exactly one system and its first staff is a
        // percussion staff.
        CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
        CStaff* pFirst = pGrid && pGrid->GetSystemCount() == 1 ? pGrid->GetStaff(0) : nullptr;
        if (pFirst && pFirst->IsPercussion())
            ShowDrumPatternBanner();
    } else {
        ShowScrollBar(FALSE, FALSE);
    }
    CScrollZoomView::OnInitialUpdate();

    // GetOtherPane answers with the view itself when there is no companion, hence the comparison.
    // A pane opened second takes over the zoom of the first so that both show the same scale.
    CBrevisto4View* pOther = GetOtherPane();
    if (pOther && pOther != this && pOther->GetZoom() > 0.0)
        SetZoom(pOther->GetZoom());
    else
        OnZoomCommand(kCmdZoom100);

    CScore* pScore = GetScore();
    // The initial arrangement of the panes is applied only when the score has page images and all
    // of them were found. Option values other than 0, 1 and 2 leave the splitter as it is.
    if (pScore && pScore->HasPageImages() && pScore->AllPageImagesFound()) {
        if (CEMFSplitter* pSplitter = GetSplitter()) {
            switch (OptionInt(kOptionInitialPanes)) {
            case 0: pSplitter->ShowBothPanes(); break;
            case 1: pSplitter->ShowImageOnly(); break;
            case 2: pSplitter->ShowSinglePane(); break;
            default: break;
            }
        }
        if (CDocument* pDoc = m_pDocument)
            pDoc->UpdateAllViews(nullptr, kHintPageImages);
    }
    OnUpdate(nullptr, kHintAll, nullptr);
    // Fires once a minute. OnTimer has no case for it and passes it on to the context and the
    // document.
    StartViewTimer(kTimerAutosave, 60000);
}

void CBrevisto4View::OnUpdate(CView*, LPARAM lHint, CObject* pHint)
{
    CBrevisto4Doc* pDoc = GetDocument();
    // The context is made at the first update that finds a score; earlier updates return without
    // effect.
    if (!m_pContext) {
        if (!pDoc || !pDoc->GetScore())
            return;
        m_pContext = std::make_unique<ScoreEditingContext>(pDoc->GetScore(), pDoc->GetTransaction(), this);
        // A zoom set before this moment had no context to go to, so it is handed over now.
        m_pContext->SetZoom(GetZoom());
    }
    // Without a valid cursor there is no page or line to show, and the hint is dropped.
    if (!m_pContext->EnsureCursor())
        return;

    switch (lHint) {
    case kHintAll: {
        const CSize extent = m_pContext->GetLayoutExtent();
        if (IsScorePane()) {
            WriteStatusBar();
            if (GetPaneCount() != 0)
                RefreshRulerMarkers();
        }
        RepaintView();
        CRect rectClient;
        GetClientRect(&rectClient);
        const int nStep = static_cast<int>(36.0 * GetZoom());
        // The range reaches a quarter of the window past the layout, so the last page can be moved
        // away from the edge: an extent of 4000 in a window of 800 scrolls over 4200.
        UpdateScrollRange(CSize(extent.cx + rectClient.Width() / 4, extent.cy + rectClient.Height() / 4),
                          CSize(nStep, nStep));
        if (IScanViewWindow* pScan = GetScanViewWindow(); pScan && pScan->IsOpen())
            pScan->Repaint();
        if (BVQtActionManager* pActions = BVQtActionManager::Instance())
            pActions->UpdateAllActions();
        break;
    }
    case kHintPlayHighlight:
        // Both panes receive the hint, but only the score pane has notes to highlight and scroll
        // to.
        if (const auto* pPlay = dynamic_cast<const CPlayHighlight*>(pHint); pPlay && IsScorePane())
            ShowPlayHighlight(*pPlay);
        break;
    case kHintPageImages:
        m_pContext->RefreshPageImages();
        RepaintView();
        break;
    case kHintPageLines:
        m_pContext->RefreshPageLines();
        break;
    default:
        break;
    }
}

// Switches the playback highlight of a note and of the notes tied to it. The view scrolls only
// when the highlight goes on; switching it off leaves the position alone.
void CBrevisto4View::ShowPlayHighlight(const CPlayHighlight& hint)
{
    auto* pNote = dynamic_cast<CNoteBaseChunk*>(hint.GetChunk());
    if (!pNote)
        return;
    // A note without a rectangle may just be missing from the display lists. They are rebuilt
    // once, and the lookups below search again because older rectangles are stale by then.
    if (!m_pContext->FindHitRectOf(pNote))
        m_pContext->RebuildDisplayLists();
    if (hint.IsOn()) {
        if (ChunkHitRect* pHit = m_pContext->FindHitRectOf(pNote)) {
            const CRect rectVisible = GetVisibleRect();
            m_pContext->ScrollToObject(pHit, false, &rectVisible, false);
        }
    }
    // Goes back to the start of the tie chain, so it does not matter which member the hint names.
    // For the last of three tied notes it steps back twice and then switches all three.
    CNoteBaseChunk* pFirst = pNote;
    for (int i = 0; i < kMaxChainLength && pFirst->GetTiedPrevious(); ++i)
        pFirst = pFirst->GetTiedPrevious();
    int n = 0;
    for (CNoteBaseChunk* p = pFirst; p && n < kMaxChainLength; p = p->GetTiedNext(), ++n) {
        if (ChunkHitRect* pHit = m_pContext->FindHitRectOf(p))
            m_pContext->SetHighlight(pHit, hint.IsOn());
    }
    RepaintView();
}

void CBrevisto4View::ShowDrumPatternBanner()
{
    auto* pArea = qobject_cast<QScrollArea*>(m_hWnd);
    QWidget* pHost = pArea ? pArea->viewport() : m_hWnd;
    // A banner made earlier is shown again and not built a second time.
    if (!pHost || m_pDrumBanner) {
        if (m_pDrumBanner)
            m_pDrumBanner->show();
        return;
    }
    QWidget* pBanner = MakeDrumPatternBanner(pHost);
    QLayout* pLayout = pHost->layout();
    if (!pLayout) {
        auto* pColumn = new QVBoxLayout(pHost);
        pColumn->setContentsMargins(0, 0, 0, 0);
        pColumn->addWidget(pBanner);
        // The expanding spacer takes up the rest of the column and keeps the banner at the top.
        pColumn->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Expanding));
    }
    pBanner->show();
    m_pDrumBanner = pBanner;
}

// Ties a button to a registered command: clicks trigger the action, and the button follows its
// enabled state. Each connection names the other object as receiver, so Qt drops it when either is
// destroyed and the captured pointers are not used afterwards.
void CBrevisto4View::BindButtonToCommand(QAbstractButton* pButton, UINT nID)
{
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    BVQtAction* pAction = pActions ? pActions->FindAction(static_cast<int>(nID)) : nullptr;
    if (!pButton || !pAction)
        return;
    QObject::connect(pButton, &QAbstractButton::clicked, pAction, [pAction]() { pAction->trigger(); });
    QObject::connect(pAction, &QAction::changed, pButton,
                     [pButton, pAction]() { pButton->setEnabled(pAction->isEnabled()); });
    // The changed signal reports only later changes, so the present state is copied once.
    pButton->setEnabled(pAction->isEnabled());
}

// Gives a device context that cannot paint over the ruler bands, or null without a window. The
// caller has to hand it back with ReleaseDC, as RedrawChanged does.
CDC* CBrevisto4View::GetClippedDC()
{
    if (!m_hWnd)
        return nullptr;
    CDC* pDC = GetDC();
    if (!pDC)
        return nullptr;
    CRect rect;
    GetClientRect(&rect);
    rect.left += GetLeftBand();
    rect.top += GetTopBand();
    // Device coordinates: the clip is set before the origin moves.
    pDC->IntersectClipRect(&rect);
    OnPrepareDC(pDC);
    return pDC;
}

// Draws the score at once and does not wait for a paint message, so the background and the rulers
// are not redone.
void CBrevisto4View::RedrawChanged()
{
    if (!m_pContext)
        return;
    CDC* pDC = GetClippedDC();
    if (!pDC)
        return;
    const CRect rectVisible = GetVisibleRect();
    m_pContext->DrawScore(pDC, &rectVisible);
    ReleaseDC(pDC);
}

void CBrevisto4View::RefreshPaletteState(bool bFromMouse)
{
    const bool bControllers = m_pContext && (m_pContext->ShowsVelocityLane() || m_pContext->ShowsTempoLane());
    PaletteToolManager::Instance()->RefreshCursor(bControllers, bControllers, bFromMouse ? 1 : 0);
    constexpr UINT kHitClient = 1;
    constexpr UINT kMsgMouseMove = 0x200;
    // The call imitates a mouse move over the client area, so the pointer's shape follows the new
    // tool before the mouse really moves.
    OnSetCursor(this, kHitClient, kMsgMouseMove);
}

void CBrevisto4View::WriteStatusBar()
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
    CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr;
    if (!pBar || !m_pContext)
        return;
    // Page numbers are counted from 0 inside and from 1 on screen: index 0 of 12 pages shows as 1
    // / 12.
    const CString strPage = FormatIntegers(kIdsPageOfPages, " Page %d / %d",
                                           {m_pContext->GetPageNumber() + 1, m_pContext->GetPageCountOfPart()});
    pBar->SetPaneText(1, strPage);
    CString strName;
    strName.Format(" %s", static_cast<LPCSTR>(m_pContext->GetPageDescription()));
    pBar->SetPaneText(3, strName);
    CString strZoom;
    // The percentage is rounded up, so 66.2 is shown as 67.
    strZoom.Format("%3d%%", static_cast<int>(std::ceil(GetZoomPercent())));
    pBar->SetPaneText(9, strZoom);
}

void ShowScoreContextMenu(CBrevisto4View* pView, CPoint pt)
{
    constexpr UINT kMenuScoreProperties = 22502;
    constexpr UINT kTitleScoreProperties = 24764;
    if (!pView)
        return;
    // The menu is deleted on both ways out, after a failed load and after the popup call has
    // returned.
    auto* pMenu = new CMenu();
    if (!pMenu->LoadMenu(kMenuScoreProperties)) {
        delete pMenu;
        return;
    }
    // The popup takes screen coordinates while the caller gives a position inside the view.
    pView->ClientToScreen(&pt);
    CString strTitle;
    strTitle.LoadString(kTitleScoreProperties);
    AddContextMenuTitle(pMenu, strTitle);
    pMenu->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, pView);
    delete pMenu;
}

void CBrevisto4View::ShowPointerPosition(const ClickPoint& point)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
    CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr;
    if (!pBar || !m_pContext)
        return;
    // The position is shown relative to the current page's corner and not to the whole layout.
    const CPoint origin = m_pContext->GetPageOrigin(FALSE);
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nUnit = pApp ? pApp->GetOptionInt(kOptionDisplayUnits) : 0;
    pBar->SetPaneText(2, FormatPointerPosition(point.scoreX - origin.x, point.scoreY - origin.y, nUnit));
}

namespace {

// Passes the context's markers on to a ruler, so the context needs to know only the sink
// interface. It keeps a reference, and RefreshRulerMarkers uses it just for the length of one
// call.
class RulerSink : public IRulerMarkerSink
{
public:
    explicit RulerSink(ViewRuler& ruler) : m_ruler(ruler) {}
    void RemoveAllMarkers() override { m_ruler.RemoveAllMarkers(); }
    void AddMarker(int nPosition, int nId, BYTE side, BYTE simple) override
    {
        m_ruler.AddMarker(nPosition, nId, side, simple);
    }
    void AddColouredMarker(int nPosition, int nId, BYTE side, BYTE simple, COLORREF fill, COLORREF dark,
                           COLORREF light) override
    {
        m_ruler.AddColouredMarker(nPosition, nId, side, simple, fill, dark, light);
    }

private:
    ViewRuler& m_ruler;
};

} // namespace

void CBrevisto4View::RefreshRulerMarkers()
{
    if (!m_pContext)
        return;
    RulerSink vertical(m_vRuler);
    RulerSink horizontal(m_hRuler);
    m_pContext->PlaceRulerMarkers(vertical, horizontal);
}

// ---------------------------------------------------------------------------
// Drawing

void CBrevisto4View::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    // The member is valid only while OnDraw runs; the guard below clears it on each return, the
    // early ones included.
    m_pDrawingDC = pDC;
    struct ClearOnExit
    {
        CDC*& ref;
        ~ClearOnExit() { ref = nullptr; }
    } clear{m_pDrawingDC};

    if (!m_pContext)
        return;
    CRect rectClient;
    GetClientRect(&rectClient);
    const CPoint ptScroll = GetScrollPosition();
    // The client area moved by the scroll position, which is the part of the layout that needs
    // drawing.
    CRect rectVisible = rectClient;
    rectVisible.OffsetRect(ptScroll);
    const CPoint ptOldOrigin = pDC->GetViewportOrg();
    // The fill works from the window's corner. With a scrolled origin it would miss part of the
    // client area.
    pDC->SetViewportOrg(CPoint(0, 0));
    pDC->FillSolidRect(&rectClient, kBackground);

    CBrevisto4Doc* pDoc = GetDocument();
    // While a job is changing the score it must not be drawn, so only a waiting text appears. The
    // timer looks again every half second and repaints when the job is over.
    if (pDoc && pDoc->IsBusy()) {
        pDC->TextOut(0, 0, LoadText(kIdsPleaseWait));
        StartViewTimer(kTimerBusy, 500);
        pDC->SetViewportOrg(ptOldOrigin);
        return;
    }

    // Printing has no ruler bands, so the origin is moved by the scroll position alone. On screen
    // a band of 20 and a scroll position of 300 give an origin of -280.
    if (pDC->IsPrinting())
        pDC->SetViewportOrg(CPoint(-rectVisible.left, -rectVisible.top));
    else
        pDC->SetViewportOrg(CPoint(GetLeftBand() - rectVisible.left, GetTopBand() - rectVisible.top));
    if (IsScorePane()) {
        m_pContext->DrawScore(pDC, &rectVisible);
        m_pContext->DrawEditingOverlays(pDC);
    } else {
        m_pContext->DrawPageImages(pDC, &rectVisible);
    }

    // The rulers stay fixed to the window, so they are painted from the unscrolled origin, and
    // last, to lie over the score.
    pDC->SetViewportOrg(CPoint(0, 0));
    m_hRuler.Paint(pDC);
    m_vRuler.Paint(pDC);
    pDC->SetViewportOrg(ptOldOrigin);

    // The flag holds for a single paint and clears itself.
    if (m_bSkipPreviewRefresh) {
        m_bSkipPreviewRefresh = false;
    } else if (IsScorePane()) {
        RefreshEditingPreview(pDC);
    }
}

void CBrevisto4View::RefreshEditingPreview(CDC* pDC)
{
    // The paint wiped the exclusive-or note cursor: the next erasure has
    // nothing to take away.
    m_pContext->GetNoteCursor().eraseSkip = 1;
    // The last known pointer position is used, so the insertion cursor comes back after a paint
    // without waiting for the mouse.
    const ClickPoint& pointer = m_pContext->GetDragPoint();
    m_pContext->UpdateInsertionCursor(CPoint(pointer.x, pointer.y));
    m_pContext->RestoreHotHighlight();
    m_pContext->EnsureCursor();
    m_pContext->ResetRubberBandDrawing();
    m_pContext->RedrawRubberBand(pDC);
    m_pContext->RebuildSelectionFromMarks();
}

void CBrevisto4View::RepaintView()
{
    // No separate erasing is asked for because OnDraw fills the whole background itself.
    Invalidate(FALSE);
}

// ---------------------------------------------------------------------------
// Activation and timers

void CBrevisto4View::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // A call that activates some other view is neither a gain nor a loss for this one, and the
    // hooks and the status bar then stay as they are.
    const bool bGains = bActivate && (pActivateView == this || !pActivateView);
    if (m_pContext && m_pContext->HasTextEditor())
        m_pContext->CloseTextEditor();
    if (Hooks().viewActivated) {
        if (bGains) {
            CEMFSplitter* pSplitter = GetSplitter();
            // The second argument is true when there is no splitter or when its panes are stacked.
            Hooks().viewActivated(true, !pSplitter || pSplitter->GetViewMode() == CEMFSplitter::kModeStacked);
        } else if (!bActivate) {
            Hooks().viewActivated(false, false);
        }
    }
    // The status bar's view controls serve the active score view only.
    if (bGains || !bActivate) {
        auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
        if (CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr) {
            const BOOL b = bGains ? TRUE : FALSE;
            pBar->EnableCommandButtons(b, b, b, b, b);
        }
    }
    if (bGains) {
        auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
        CStatusBarMac* pBar = pFrame ? pFrame->m_pStatusBar : nullptr;
        if (CScore* pScore = GetScore(); pScore && pBar)
            pBar->SetPageViewMode(pScore->GetViewMode());
        UpdateAllViews();
        if (Hooks().recordCurrentView)
            Hooks().recordCurrentView(this);
    }
    CScrollZoomView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CBrevisto4View::OnSetFocus(CWnd* pOldWnd)
{
    CScrollZoomView::OnSetFocus(pOldWnd);
    if (Hooks().recordCurrentView)
        Hooks().recordCurrentView(this);
}

bool CBrevisto4View::IsTimerRunning(UINT nId) const
{
    // One bit per timer id. Ids from 32 up have no bit and read as not running; the test also
    // prevents a shift wider than the mask.
    return nId < 32 && (m_nTimers & (1u << nId)) != 0;
}

// The bit is set even without a window, so the state can be asked for although no real timer
// exists.
void CBrevisto4View::StartViewTimer(UINT nId, UINT nElapse)
{
    if (nId < 32)
        m_nTimers |= 1u << nId;
    if (m_hWnd)
        SetTimer(nId, nElapse);
}

void CBrevisto4View::StopViewTimer(UINT nId)
{
    if (nId < 32)
        m_nTimers &= ~(1u << nId);
    if (m_hWnd)
        KillTimer(nId);
}

void CBrevisto4View::OnTimer(UINT_PTR nIDEvent)
{
    CBrevisto4Doc* pDoc = GetDocument();
    switch (nIDEvent) {
    case kTimerBusy:
        if (!pDoc || !pDoc->IsBusy()) {
            // The job is over: the polling stops, and both panes replace their waiting text.
            StopViewTimer(kTimerBusy);
            RepaintView();
            if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
                pOther->RepaintView();
        }
        break;
    case kTimerPostOpen: {
        if (Hooks().closeTaskWindow)
            Hooks().closeTaskWindow();
        // Once, after the window is up and the document is read; the image
        // pane leaves the work to the score pane.
        if (!pDoc || !pDoc->m_bReady || (m_hWnd && !IsWindowVisible()))
            return;
        // Reached only once the document is ready and the window visible. Until then the case
        // returns with the timer still running and tries again at the next tick.
        StopViewTimer(kTimerPostOpen);
        if (!IsScorePane())
            return;
        if (pDoc->m_bRetrieved) {
            // The flag belongs to the document and is cleared before the question opens, so
            // another view of the same document does not ask it again.
            pDoc->m_bRetrieved = false;
            const CString strQuestion = LoadText(kIdsRetrievedFile);
            const bool bYes = Hooks().askYesNo ? Hooks().askYesNo(strQuestion)
                                               : AfxMessageBox(strQuestion, MB_YESNO) == IDYES;
            if (bYes)
                pDoc->DoSave(nullptr, TRUE);
            // The next recovery is offered after this timer call has finished. The hook is tested
            // again inside because it may have been replaced in the meantime.
            if (Hooks().offerNextRecovery)
                PostDeferredCall([](CBrevisto4View&) {
                    if (Hooks().offerNextRecovery)
                        Hooks().offerNextRecovery();
                });
        } else {
            RunAfterRecognitionSteps();
        }
        if (OptionInt(kOptionOpenMidiConsole))
            pDoc->ShowMidiConsole(true);
        break;
    }
    case kTimerRepaint:
        RepaintView();
        // The repaint timer goes on to the context and the document as well, like each timer
        // without a case of its own.
        [[fallthrough]];
    default:
        if (m_pContext)
            m_pContext->OnTimer(static_cast<UINT>(nIDEvent));
        if (pDoc)
            pDoc->OnViewTimer(static_cast<UINT>(nIDEvent));
        break;
    }
    CScrollZoomView::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------------------
// Zoom, pages and scrolling

CPoint CBrevisto4View::GetPageSize()
{
    if (!m_pContext)
        return CPoint(0, 0);
    const CSize size = m_pContext->GetPageSize();
    return CPoint(size.cx, size.cy);
}

CPoint CBrevisto4View::GetPageOrigin(int nFlag)
{
    if (!m_pContext)
        return CPoint(0, 0);
    return m_pContext->GetPageOrigin(nFlag != 0);
}

// The context receives the zoom the base class now holds and not the argument, so drawing and
// scrolling work with the same value.
void CBrevisto4View::SetZoom(double dZoom)
{
    CScrollZoomView::SetZoom(dZoom);
    if (m_pContext)
        m_pContext->SetZoom(GetZoom());
    UpdateAllViews();
    RepaintView();
}

// The partner is called with FALSE, so it moves without sending the scroll back here. ZoomAbout
// uses the same rule.
void CBrevisto4View::ScrollToPoint(CPoint pt, int nMode, BOOL bPartner)
{
    CScrollZoomView::ScrollToPoint(pt, nMode, bPartner);
    if (CBrevisto4View* pOther = GetOtherPane(); bPartner && pOther && pOther != this)
        pOther->ScrollToPoint(pt, nMode, FALSE);
}

void CBrevisto4View::ZoomAbout(double dZoom, CPoint ptCentre, int nMode, BOOL bPartner)
{
    CScrollZoomView::ZoomAbout(dZoom, ptCentre, nMode, bPartner);
    if (CBrevisto4View* pOther = GetOtherPane(); bPartner && pOther && pOther != this)
        pOther->ZoomAbout(dZoom, ptCentre, nMode, FALSE);
}

// Gives the visible area in scrolled coordinates: a client area 600 high scrolled down by 500 runs
// from 500 to 1100.
CRect CBrevisto4View::GetVisibleRect() const
{
    CRect rect;
    GetClientRect(&rect);
    rect.OffsetRect(GetScrollPosition());
    return rect;
}

CRect CBrevisto4View::GetClientArea() const
{
    CRect rect;
    GetClientRect(&rect);
    return rect;
}

CPoint CBrevisto4View::GetScrollMaximum()
{
    // The scroll limits count in scroll units and are turned into pixels here.
    return CPoint(GetScrollLimit(0) * m_nUnitX, GetScrollLimit(1) * m_nUnitY);
}

void CBrevisto4View::ScrollPanesBy(CSize offset)
{
    OnScrollBy(offset, TRUE);
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
        pOther->OnScrollBy(offset, TRUE);
}

ScoreEditingContext* CBrevisto4View::OpenWindowForGoTo()
{
    CDocument* pDoc = m_pDocument;
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    auto* pOwnFrame = dynamic_cast<CFrameWnd*>(GetParentFrame());
    CFrameWnd* pFrame = pTemplate ? pTemplate->CreateNewFrame(pDoc, pOwnFrame) : nullptr;
    if (!pFrame)
        return nullptr;
    // The frame must be initialised before its view is asked for a context, since the view makes
    // it during its first update.
    pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
    // The new frame's score pane: its active view, else the pane that is not
    // the image pane.
    auto* pView = dynamic_cast<CBrevisto4View*>(pFrame->GetActiveView());
    // The image pane may be the active one; its companion is taken when that is the score pane.
    if (pView && !pView->IsScorePane()) {
        if (CBrevisto4View* pOther = pView->GetOtherPane(); pOther && pOther->IsScorePane())
            pView = pOther;
    }
    return pView ? pView->GetContext() : nullptr;
}

void CBrevisto4View::UpdateAllViews()
{
    // No sender is named, so this view gets the update too.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, kHintAll);
}

// Calls come in pairs, true before the job and false after it. The members keep a single saved
// state, so a second start before the end would overwrite it.
void CBrevisto4View::SetJobRunning(bool bRunning)
{
    CBrevisto4Doc* pDoc = GetDocument();
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    if (bRunning) {
        m_bBusyBeforeJob = pDoc && pDoc->IsBusy();
        m_bUpdatesBeforeJob = !pActions || pActions->GetUpdatesEnabled();
        // A document that is busy already stays so after the job.
        if (pDoc && !m_bBusyBeforeJob)
            pDoc->SetBusy(true);
        if (pActions)
            pActions->SetUpdatesEnabled(false);
        return;
    }
    // Only a busy state that this method set is taken back.
    if (pDoc && !m_bBusyBeforeJob)
        pDoc->SetBusy(false);
    if (pActions)
        pActions->SetUpdatesEnabled(m_bUpdatesBeforeJob);
}

CEMFSplitter* CBrevisto4View::GetSplitter() const
{
    return dynamic_cast<CEMFSplitter*>(CView::GetParentSplitter(this, TRUE));
}

// Never returns null: without a splitter or a matching pane the answer is this view. Callers
// therefore compare the result with themselves before acting on it.
CBrevisto4View* CBrevisto4View::GetOtherPane() const
{
    CEMFSplitter* pSplitter = GetSplitter();
    if (!pSplitter)
        return const_cast<CBrevisto4View*>(this);
    auto* pOther = dynamic_cast<CBrevisto4View*>(pSplitter->GetOtherPane(this));
    return pOther ? pOther : const_cast<CBrevisto4View*>(this);
}

double CBrevisto4View::GetRulerScale(double dZoom)
{
    return RulerScaleForZoom(dZoom);
}

// Runs the function later if the view still exists, and drops it otherwise. The locked pointer
// does not own the view, so it gives no protection if the function itself destroys it.
void CBrevisto4View::PostDeferredCall(std::function<void(CBrevisto4View&)> fn)
{
    PostTask([weak = m_weakSelf, fn = std::move(fn)]() {
        if (std::shared_ptr<CBrevisto4View> pView = weak.lock())
            fn(*pView);
    });
}

void CBrevisto4View::OnRulerDragEnd(int nID, int nPosition)
{
    if (m_pContext)
        m_pContext->ApplyRulerDrag(nID, nPosition);
    // The update also runs after a refused drag, which puts the marker back where the layout has
    // it.
    UpdateAllViews();
}

// Besides finding the view, this brings the score page of the workspace forward; RegisterCommands
// calls it for that effect alone.
CBrevisto4View* CBrevisto4View::GetActiveScoreView()
{
    auto* pMain = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    if (!pMain)
        return nullptr;
    CFrameWnd* pChild = pMain->MDIGetActive();
    if (!pChild)
        return nullptr;
    auto* pView = dynamic_cast<CBrevisto4View*>(pChild->GetActiveView());
    if (pView)
        ShowMainWorkspacePage(kWorkspacePageScore);
    return pView;
}

// ---------------------------------------------------------------------------
// Scan View Window

void CBrevisto4View::DrawScanView(CDC* pDC, int)
{
    DrawScanViewContent(pDC);
}

// Paints the scan window around the region's centre, either as the score at the image's scale or
// as the enlarged image. Nothing is painted while this view holds the mouse capture.
bool CBrevisto4View::DrawScanViewContent(CDC* pDC)
{
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pDC || !pScan || !pScan->IsVisible() || (m_hWnd && CWnd::GetCapture() == this))
        return false;
    const CPoint ptCentre = pScan->GetRegion();
    const int p = pScan->GetZoomPercent();
    const CRect rectClient = pScan->GetClientArea();
    // The centre is scaled and half the window taken off: a centre at 400, a zoom of 200 and a
    // width of 300 start the picture at 650.
    const CPoint ptOrigin(ptCentre.x * p / 100 - rectClient.Width() / 2, ptCentre.y * p / 100 - rectClient.Height() / 2);

    CPart* pPart = m_pContext ? m_pContext->GetCurrentPart() : nullptr;
    const PageImageRef* pEntry = pPart ? pPart->GetPageImages().GetEntry(m_nScanImage) : nullptr;
    CString strPath;
    int nPage = 0;
    CBitmap* pBitmap = nullptr;
    if (pPart && pPart->GetPageImages().Get(m_nScanImage, strPath, nPage)) {
        // Pages are stored from 0 and loaded from 1.
        pScan->LoadImagePage(strPath, nPage + 1);
        pBitmap = pScan->GetScaledBitmap(p);
    }

    if ((pScan->GetFlags() & IScanViewWindow::kScoreView) && pBitmap && pScan->HasImage() && pEntry &&
        m_pContext) {
        pDC->FillSolidRect(&rectClient, kBackground);
        std::int32_t nPageWidth = 0;
        std::int32_t nPageHeight = 0;
        if (m_pContext->GetCurrentPage())
            m_pContext->GetCurrentPage()->GetSize(nPageWidth, nPageHeight);
        const double dScale = PageImageScale(pEntry->GetWidth(), pEntry->GetHeight(), nPageWidth, nPageHeight,
                                             pEntry->GetResolution());
        const CSize sizeBitmap = pBitmap->GetBitmapDimension();
        const double dImageWidth = static_cast<double>(pEntry->GetWidth()) * dScale;
        if (dImageWidth > 0.0) {
            // The zoom at which the score is as wide as the enlarged image: a bitmap 1200 wide for
            // an image width of 800 gives 150.
            const double e = sizeBitmap.cx * 100.0 / dImageWidth;
            const CPoint ptOld = pDC->GetViewportOrg();
            // Places the region's centre in the middle of the window: a centre of 400 at 150
            // percent in a width of 300 gives an origin of 150 - 600 = -450.
            pDC->SetViewportOrg(CPoint(rectClient.Width() / 2 - static_cast<int>(ptCentre.x * e / 100.0),
                                       rectClient.Height() / 2 - static_cast<int>(ptCentre.y * e / 100.0)));
            PaletteToolManager* pTools = PaletteToolManager::Instance();
            // The tool mode and the context's zoom are shared with normal editing. Both are
            // changed only for this drawing and put back right after it.
            pTools->SaveStateSlot();
            pTools->SetMode(kModeNudge, 0);
            m_pContext->SetZoom(e);
            m_pContext->DrawScore(pDC, nullptr);
            m_pContext->SetZoom(GetZoom());
            pTools->RestoreStateSlot();
            pDC->SetViewportOrg(ptOld);
        }
    } else {
        // Without a complete score view the window gets a plain fill, and the image on top when
        // there is one.
        pDC->FillSolidRect(&rectClient, 0xC0FFFF);
        if (pBitmap) {
            const CSize size = pBitmap->GetBitmapDimension();
            const CRect rectDest(-ptOrigin.x, -ptOrigin.y, -ptOrigin.x + size.cx, -ptOrigin.y + size.cy);
            const CRect rectSource(0, 0, size.cx, size.cy);
            pDC->DrawBitmap(&rectDest, pBitmap, &rectSource);
        }
    }
    return m_pContext != nullptr;
}

bool CBrevisto4View::ScanViewShowsScore(bool bFlag) const
{
    IScanViewWindow* pScan = GetScanViewWindow();
    return bFlag && pScan && pScan->IsOpen() && (pScan->GetFlags() & 0xFF00u) != 0 && pScan->HasImage();
}

void CBrevisto4View::OnScanViewCommand(UINT nID)
{
    CEMFSplitter* pSplitter = GetSplitter();
    if (pSplitter && pSplitter->GetPaneVisibility() == 0 && !IsScorePane()) {
        // The image pane hands the command to the score pane when the splitter reports a
        // visibility of 0. The score pane does not hand it back, so the call ends there.
        if (CBrevisto4View* pScore = GetOtherPane(); pScore && pScore != this) {
            pScore->OnScanViewCommand(nID);
            return;
        }
    }
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pScan)
        return;
    // The zoom commands are consecutive, and the distance from the first is the mode. With the
    // window hidden the method goes on and opens it.
    if (nID >= kCmdScanZoomFirst && nID < kCmdScanToggle) {
        pScan->SetZoomMode(static_cast<int>(nID - kCmdScanZoomFirst));
        if (pScan->IsVisible())
            return;
    }
    // A visible window is closed by the toggle, which ends here; otherwise the rest opens it.
    if (nID == kCmdScanToggle && pScan->IsVisible()) {
        pScan->Show(false);
        pScan->SetOpen(false);
        if (pSplitter && pSplitter->GetPaneVisibility() != 0) {
            CRect rect;
            GetClientRect(&rect);
            pSplitter->OnSetSplitPosition(static_cast<WPARAM>(rect.Height() / 2), 0);
        }
        return;
    }
    if (pSplitter && pSplitter->GetPaneVisibility() == 0)
        pSplitter->ShowSinglePane();
    // The painter is set before the window is shown, so its first paint already has a view to
    // call.
    pScan->SetPainter(this);
    pScan->SetOpen(true);
    pScan->Show(true);
}

void CBrevisto4View::OnUpdateScanViewCommand(CCmdUI* pCmdUI, UINT nID)
{
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pCmdUI || !pScan)
        return;
    if (nID == kCmdScanToggle) {
        pCmdUI->SetCheck(pScan->IsVisible() ? 1 : 0);
        return;
    }
    const int nIndex = static_cast<int>(nID - kCmdScanZoomFirst);
    pCmdUI->SetRadio(pScan->IsZoomModeSet(nIndex) ? TRUE : FALSE);
}

void CBrevisto4View::OnScanViewMode(UINT nID)
{
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pScan)
        return;
    if (nID == kCmdScanImageView)
        pScan->SetViewFlags(IScanViewWindow::kScoreView, IScanViewWindow::kImageView);
    else
        pScan->SetViewFlags(IScanViewWindow::kImageView, IScanViewWindow::kScoreView);
    // The window follows the pointer at once: its position comes again as a
    // move.
    if (m_hWnd) {
        POINT pt{};
        if (GetCursorPos(&pt)) {
            ScreenToClient(&pt);
            OnMouseMove(0, CPoint(pt.x, pt.y));
        }
    }
    pScan->Repaint();
}

void CBrevisto4View::OnUpdateScanViewMode(CCmdUI* pCmdUI, UINT nID)
{
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pCmdUI || !pScan)
        return;
    const unsigned nFlag = nID == kCmdScanImageView ? IScanViewWindow::kImageView : IScanViewWindow::kScoreView;
    pCmdUI->SetRadio((pScan->GetFlags() & nFlag) != 0 ? TRUE : FALSE);
}

std::vector<CommandRegistration> CBrevisto4View::GetCommandRegistrations()
{
    return ScoreViewCommands::Registrations();
}

void CBrevisto4View::RegisterCommands()
{
    // Once while the registry keeps the actions: the action of the first
    // registration stands for all of them.
    static QPointer<BVQtAction> s_pRegistered;
    // The guarded pointer becomes null when the action is destroyed, so a new registry gets its
    // commands registered again.
    if (s_pRegistered)
        return;
    const std::vector<CommandRegistration> registrations = GetCommandRegistrations();
    for (const CommandRegistration& reg : registrations) {
        // A failed registration returns before the marker is set, and the next view created tries
        // again.
        if (!RegisterCommandHandler(reg))
            return;
    }
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    s_pRegistered = pActions && !registrations.empty() ? pActions->FindAction(registrations.front().nID) : nullptr;
    // These commands also bring the note-editor page of the workspace tab
    // bar forward.
    for (UINT nID : ScoreViewCommands::PageHookIds()) {
        if (BVQtAction* pAction = pActions ? pActions->FindAction(static_cast<int>(nID)) : nullptr)
            QObject::connect(pAction, &QAction::triggered, pAction, [] { GetActiveScoreView(); });
    }
}

} // namespace bv


namespace bv {

// Places the markers again in both panes and repaints them, for changes that do not go through a
// document update. For an image pane the context sets no markers.
void CBrevisto4View::RefreshRulers()
{
    RefreshRulerMarkers();
    RepaintView();
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this) {
        pOther->RefreshRulerMarkers();
        pOther->RepaintView();
    }
}

void CBrevisto4View::TriggerCommand(UINT nId)
{
    BVQtActionManager* pActions = BVQtActionManager::Instance();
    if (BVQtAction* pAction = pActions ? pActions->FindAction(static_cast<int>(nId)) : nullptr)
        pAction->trigger();
}

void CBrevisto4View::PostCommand(UINT nId)
{
    // The command runs after the current handler has returned, and not at all if the view is gone
    // by then, which suits commands that may close the window.
    PostDeferredCall([nId](CBrevisto4View& view) { view.TriggerCommand(nId); });
}

} // namespace bv
