/*
 * Builds the MDI child frames around the MIDI views and keeps the two panes of the split frame
 * aligned. Client creation stores a view class per row in the splitter, whose CreateView picks one
 * by row and then copies the top pane's state into a new lower pane. Later the sync methods of
 * CMidiFrame carry part, track, mode, scale and scroll position from the given pane to the other.
 * Frame and splitter share m_bSyncing, which stops such calls from bouncing back. The activation
 * hook and the lower pane class are process-wide settings.
 */
#include "MIDI/Views/MidiFrames.h"

#include "MIDI/Views/MidiControllersView.h"
#include "MIDI/Views/MidiViewBase.h"

#include "AfxExceptions.h"
#include "BVQtWidgets.h"
#include "CheckedMessageBox.h"
#include "Document/Document.h"
#include "FrameWnd.h"
#include "IO/Document/ScoreDocument.h"
#include "Score/Model/Properties.h"
#include "StatusBar.h"
#include "View.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QWidget>

#include <algorithm>
#include <new>
#include <utility>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)
IMPLEMENT_DYNCREATE(CMidiKaraokeFrame, CMidiBaseFrame)
IMPLEMENT_DYNCREATE(CMidiSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(CMidiBaseFrame, CChildFrame)
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMidiFrame, CMidiBaseFrame)
    ON_WM_SIZE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CMidiSplitter, CSplitterWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

namespace midiframes_detail {

constexpr DWORD kSplitterStyle = 0x50300001;
constexpr UINT kInfoIcon = 64;
constexpr int kStatusHeight = 20;

// Built on first use, so code that registers a hook during static initialisation of another file
// finds it ready.
MidiFrameActivationHook& activationHook()
{
    static MidiFrameActivationHook s_hook;
    return s_hook;
}

// Until a setter call, new frames get CMidiControllersView. Null is a valid value and means a
// single pane.
CRuntimeClass*& lowerPaneClass()
{
    static CRuntimeClass* s_pClass = RUNTIME_CLASS(CMidiControllersView);
    return s_pClass;
}

// Yields null for a null window, a window that is no frame, a frame no longer live and a frame
// without an active view, so OnActivate can compare the result directly.
CDocument* documentOfActiveView(CWnd* pWnd)
{
    auto* pFrame = dynamic_cast<CFrameWnd*>(pWnd);
    if (!pFrame || !CWnd::IsLiveWindowObject(pFrame))
        return nullptr;
    CView* pView = pFrame->GetActiveView();
    return pView ? pView->GetDocument() : nullptr;
}

// Sets the flag for the lifetime of the guard.
class SyncGuard
{
public:
    // Remembers the previous value instead of assuming false, so an inner guard on the same flag
    // leaves it set for the outer one. The flag must outlive the guard.
    explicit SyncGuard(bool& bFlag) : m_bFlag(bFlag), m_bOld(bFlag) { m_bFlag = true; }
    ~SyncGuard() { m_bFlag = m_bOld; }

private:
    bool& m_bFlag;
    bool m_bOld;
};

} // namespace midiframes_detail

using namespace midiframes_detail;

// Hands back the previous hook, so a caller can restore it later. An empty hook switches the
// notification off.
MidiFrameActivationHook SetMidiFrameActivationHook(MidiFrameActivationHook hook)
{
    return std::exchange(activationHook(), std::move(hook));
}

// Affects frames created afterwards: OnCreateClient copies the class into the splitter, so open
// frames keep theirs.
CRuntimeClass* SetMidiLowerPaneClass(CRuntimeClass* pClass)
{
    return std::exchange(lowerPaneClass(), pClass);
}

CRuntimeClass* GetMidiLowerPaneClass()
{
    return lowerPaneClass();
}

// ===========================================================================
// CMidiBaseFrame

CMidiBaseFrame::CMidiBaseFrame() = default;
CMidiBaseFrame::~CMidiBaseFrame() = default;

// Shows the conversion hint after the normal first update, for a document that holds MIDI but no
// score of its own. Without an application object it is skipped, as its setting could be neither
// read nor saved. CMidiFrame overrides this method without calling it and so shows no hint.
void CMidiBaseFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CFrameWnd::InitialUpdateFrame(pDoc, bMakeVisible);
    auto* pScoreDoc = dynamic_cast<CBrevisto4Doc*>(pDoc);
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!pScoreDoc || !pScoreDoc->GetMidi() || pScoreDoc->HasOwnScore() || !pApp ||
        !pApp->GetSettingBool(kSettingMidiConversionHint))
        return;
    // The named arrays own the UTF-8 bytes behind the constData pointers and have to live until
    // Show returns.
    const QByteArray title = QCoreApplication::translate("CCheckedMessageBox", "Convert MIDI to ENF information").toUtf8();
    const QByteArray text =
        QCoreApplication::translate("CCheckedMessageBox",
                                    "Convert MIDI data to a Brevisto document.\nOr select EDIT > Convert MIDI to ENF")
            .toUtf8();
    const QByteArray check =
        QCoreApplication::translate("CCheckedMessageBox", "Got it! Never show this dialog again").toUtf8();
    CCheckedMessageBox box(this);
    box.Show(title.constData(), text.constData(), check.constData(), kInfoIcon, 1);
    // A ticked box stores FALSE and ends the hint; an unticked one stores TRUE and leaves it on.
    pApp->SetSettingBool(kSettingMidiConversionHint, box.m_nCheck ? FALSE : TRUE);
}

void CMidiBaseFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState == 0 || !activationHook())
        return;
    CDocument* pOther = documentOfActiveView(pWndOther);
    CView* pView = GetActiveView();
    auto* pDoc = pView ? dynamic_cast<CBrevisto4Doc*>(pView->GetDocument()) : nullptr;
    // Switching between two frames of the same document does not call the hook.
    if (!pDoc || pDoc == pOther)
        return;
    activationHook()(this, pDoc);
}

// ===========================================================================
// CMidiSplitter

CMidiSplitter::CMidiSplitter() = default;
CMidiSplitter::~CMidiSplitter() = default;

void CMidiSplitter::SetScrollStyle(DWORD dwStyle)
{
    m_bHasVScroll = (dwStyle & 0x00200000) != 0;
    m_bHasHScroll = (dwStyle & 0x00100000) != 0;
}

BOOL CMidiSplitter::SplitRow(int cyBefore)
{
    CSplitterWnd::SplitRow(cyBefore);
    return TRUE;
}

// The top pane stays: a request for row 0 deletes row 1 instead, and with a single row nothing
// happens.
void CMidiSplitter::DeleteRow(int rowDelete)
{
    if (m_nRows < 2)
        return;
    CSplitterWnd::DeleteRow(rowDelete >= 1 ? rowDelete : rowDelete + 1);
}

// pViewClass is a fallback for a stored class that is null or not derived from CView. Otherwise
// the row decides which stored class is used. An MFC exception or lack of memory becomes a FALSE
// result.
BOOL CMidiSplitter::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (!m_topViewClass || !m_topViewClass->IsDerivedFrom(RUNTIME_CLASS(CView)))
        m_topViewClass = pViewClass;
    if (!m_lowerViewClass || !m_lowerViewClass->IsDerivedFrom(RUNTIME_CLASS(CView)))
        m_lowerViewClass = pViewClass;
    auto* pFrame = dynamic_cast<CMidiFrame*>(GetParent());
    CMidiViewBase* pTop = row > 0 ? dynamic_cast<CMidiViewBase*>(GetPane(0, 0)) : nullptr;
    const int nTopX = pTop ? pTop->GetScrollPosition().x : 0;
    BOOL bCreated = FALSE;
    {
        // Creation runs with m_bSyncing set, so sync calls from the half-built view return at
        // once; bDummy serves when the parent is no CMidiFrame. The block has to close before
        // SyncViews below, which does nothing while the flag is set.
        bool bDummy = false;
        SyncGuard guard(pFrame ? pFrame->m_bSyncing : bDummy);
        try {
            bCreated = CSplitterWnd::CreateView(row, col, row <= 0 ? m_topViewClass : m_lowerViewClass, sizeInit,
                                                pContext);
        } catch (CException* e) {
            e->Delete();
            bCreated = FALSE;
        } catch (const std::bad_alloc&) {
            bCreated = FALSE;
        }
    }
    // The minimum pane size of the splitter's creation, not the widget's hint.
    if (bCreated) {
        if (CWnd* pPane = GetPane(row, col); pPane && pPane->m_hWnd)
            pPane->m_hWnd->setMinimumSize(10, 10);
    }
    // The top pane is the model for the new one. Its own scroll position, read before creation, is
    // applied again at the end.
    if (bCreated && row > 0 && pFrame && pTop) {
        pFrame->SyncViews(pTop);
        pTop->ScrollHorz(5, nTopX);
    }
    return bCreated;
}

// Keeps the height ratio of the two rows when the window is resized. Old heights of 300 and 100
// and a new client height of 807 leave 800 to share, so h1 is 800 / (3 + 1) = 200 and row 0 gets
// 600.
void CMidiSplitter::OnSize(UINT nType, int cx, int cy)
{
    if (m_nRows >= 2) {
        int cur0 = 0, min0 = 0, cur1 = 0, min1 = 0;
        GetRowInfo(0, cur0, min0);
        GetRowInfo(1, cur1, min1);
        if (QSplitter* pSplitter = GetSplitterWidget()) {
            const QList<int> sizes = pSplitter->sizes();
            if (sizes.size() >= 2) {
                cur0 = sizes[0];
                cur1 = sizes[1];
            }
        }
        CRect inside;
        GetClientRect(&inside);
        const int avail = inside.Height() - 7;
        // The ratio divides by cur1, so a lower row without height leaves the row info alone.
        if (cur1 > 0 && avail > 0) {
            int h1 = static_cast<int>(avail / (static_cast<double>(cur0) / cur1 + 1) + 0.5);
            // Row 1 gets its minimum only if both minimums fit; row 0 never goes below its own.
            if (h1 < min1 && min1 + min0 < avail)
                h1 = min1;
            SetRowInfo(0, std::max(avail - h1, min0), min0);
        }
    }
    // Comes last, so the base class works with the row height just set.
    CSplitterWnd::OnSize(nType, cx, cy);
}

// ===========================================================================
// CMidiFrame

CMidiFrame::CMidiFrame() = default;
CMidiFrame::~CMidiFrame() = default;

BOOL CMidiFrame::CreateView(CREATESTRUCT& cs, CCreateContext* pContext)
{
    return OnCreateClient(cs, pContext);
}

// Both classes are stored before the splitter is created, because its CreateView reads them. With
// a lower class the splitter can have up to two rows and one column.
BOOL CMidiFrame::OnCreateClient(CREATESTRUCT&, CCreateContext* pContext)
{
    m_wndSplitter.m_topViewClass = pContext ? pContext->m_pNewViewClass : nullptr;
    m_wndSplitter.m_lowerViewClass = GetMidiLowerPaneClass();
    if (!m_wndSplitter.m_lowerViewClass) {
        // Without the lanes the piano roll is the only pane.
        if (!m_wndSplitter.CreateStatic(this, 1, 1, kSplitterStyle, AFX_IDW_PANE_FIRST))
            return FALSE;
        return m_wndSplitter.CreateView(0, 0, m_wndSplitter.m_topViewClass, CSize(10, 10), pContext);
    }
    return m_wndSplitter.Create(this, 2, 1, CSize(10, 10), pContext, kSplitterStyle, AFX_IDW_PANE_FIRST);
}

void CMidiFrame::OnSize(UINT nType, int cx, int cy)
{
    CMidiBaseFrame::OnSize(nType, cx, cy);
    // Size messages can arrive before the splitter exists.
    if (!m_wndSplitter.m_hWnd)
        return;
    if (m_pStatusBar && m_pStatusBar->m_hWnd) {
        // For an 800 by 600 client the bar sits at y 580 and is 785 wide, and the splitter gets
        // the 580 pixels above it.
        m_pStatusBar->MoveWindow(0, cy - kStatusHeight, cx - 15, kStatusHeight);
        m_wndSplitter.MoveWindow(0, 0, cx, cy - kStatusHeight);
    } else {
        m_wndSplitter.MoveWindow(0, 0, cx, cy);
    }
}

// Each pane is initialised and activated in turn, then the top one is activated again so that it
// ends up as the active view. With bMakeVisible false the panes are not initialised here, but
// frame counts and title are still updated.
void CMidiFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    if (bMakeVisible) {
        for (int row = 0; row < m_wndSplitter.GetRowCount(); ++row) {
            if (auto* pView = dynamic_cast<CView*>(m_wndSplitter.GetPane(row, 0))) {
                pView->OnInitialUpdate();
                SetActiveView(pView, TRUE);
            }
        }
        if (auto* pTop = dynamic_cast<CView*>(m_wndSplitter.GetPane(0, 0)))
            SetActiveView(pTop, TRUE);
        ActivateFrame(-1);
    }
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

// The panes are torn down first, while the frame and its splitter still exist.
BOOL CMidiFrame::DestroyWindow()
{
    const int nRows = m_wndSplitter.GetRowCount();
    for (int row = 0; row < nRows; ++row) {
        if (CWnd* pPane = m_wndSplitter.GetPane(row, 0)) {
            pPane->DestroyWindow();
            pPane->OnNcDestroy();
        }
    }
    return CMidiBaseFrame::DestroyWindow();
}

// The top pane gets row 1, or null while there is a single row. A different view gets the top
// pane. Null also comes back for a pane that is no CMidiViewBase, so callers have to test the
// result.
CMidiViewBase* CMidiFrame::GetOtherView(CMidiViewBase* pView)
{
    CWnd* pPane = m_wndSplitter.GetPane(0, 0);
    if (pPane == pView)
        pPane = m_wndSplitter.GetRowCount() >= 2 ? m_wndSplitter.GetPane(1, 0) : nullptr;
    return dynamic_cast<CMidiViewBase*>(pPane);
}

// The light form of SyncViews: it copies left band, scale and scroll position but leaves part,
// track and mode alone. The scale goes first, so the scroll position is applied at the scale it
// belongs to.
void CMidiFrame::SyncHorizontal(CMidiViewBase* pView)
{
    if (m_bSyncing || !pView)
        return;
    CMidiViewBase* pOther = GetOtherView(pView);
    if (!pOther)
        return;
    SyncGuard guard(m_bSyncing);
    pOther->SetLeftBand(pView->GetLeftBand());
    pOther->SetHScale(pView->GetHScale());
    pOther->ScrollHorz(5, pView->GetScrollPosition().x);
    pOther->Invalidate(FALSE);
}

// Copies part, track and mode before the geometry. The other pane is looked up again between
// steps, so one that was removed or replaced on the way is not used through an old pointer.
void CMidiFrame::SyncViews(CMidiViewBase* pView)
{
    if (m_bSyncing || !pView)
        return;
    SyncGuard guard(m_bSyncing);
    CMidiViewBase* pOther = GetOtherView(pView);
    if (!pOther)
        return;
    pOther->SetPart(pView->GetPart());
    auto* pFromTrack = dynamic_cast<CMidiPerTrackView*>(pView);
    auto* pToTrack = dynamic_cast<CMidiPerTrackView*>(pOther);
    // Only two per-track views share a track; otherwise the other pane keeps its own.
    if (pFromTrack && pToTrack)
        pToTrack->SetTrack(pFromTrack->GetTrack());
    if ((pOther = GetOtherView(pView)) == nullptr)
        return;
    pOther->SetMode(pView->GetMode());
    pOther->Update(pView, 0, nullptr);
    if ((pOther = GetOtherView(pView)) == nullptr)
        return;
    pOther->SetLeftBand(pView->GetLeftBand());
    pOther->SetHScale(pView->GetHScale());
    pOther->ScrollHorz(5, pView->GetScrollPosition().x);
    pOther->Invalidate(FALSE);
}

void CMidiFrame::SyncMode(CMidiViewBase* pView)
{
    if (m_bSyncing || !pView)
        return;
    SyncGuard guard(m_bSyncing);
    CMidiViewBase* pOther = GetOtherView(pView);
    if (!pOther)
        return;
    pOther->SetMode(pView->GetMode());
    pOther->Update(pView, 0, nullptr);
}

// ===========================================================================
// CMidiKaraokeFrame

CMidiKaraokeFrame::CMidiKaraokeFrame() = default;
CMidiKaraokeFrame::~CMidiKaraokeFrame() = default;

// The strip replaces whatever position the base call chose. An MDI area of 1200 by 900 gives a
// frame of 1200 by 300 at the top left.
BOOL CMidiKaraokeFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    const BOOL bResult = CChildFrame::PreCreateWindow(cs);
    if (!bResult)
        return bResult;
    CRect area;
    if (auto* pMain = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd()))
        pMain->GetMDIClientRect(&area);
    cs.x = 0;
    cs.y = 0;
    cs.cx = area.Width();
    cs.cy = area.Height() / 3;
    return TRUE;
}

} // namespace bv
