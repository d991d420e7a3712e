// Keyboard, mouse, wheel, scroll-bar and cursor input of the score view:
// what the view does itself, what goes to the rulers, to the scrolling base
// and to the editing context, and how the two panes scroll together.
#include "Brevisto4View.h"

#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiSeams.h"
#include "PaletteToolManager.h"
#include "WinApi/Cursors.h"
#include "WinApi/Keyboard.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractScrollArea>

namespace bv {

namespace {

// These values equal the Windows virtual-key codes that arrive in nChar.
constexpr UINT kKeyShift = 16;
constexpr UINT kKeyControl = 17;
constexpr UINT kKeyCapsLock = 20;
constexpr UINT kKeyEscape = 27;
constexpr UINT kKeyPageUp = 33;
constexpr UINT kKeyPageDown = 34;
constexpr UINT kKeyEnd = 35;
constexpr UINT kKeyHome = 36;
constexpr UINT kKeyLeft = 37;
constexpr UINT kKeyUp = 38;
constexpr UINT kKeyRight = 39;
constexpr UINT kKeyDown = 40;
// Bit masks tested against the nFlags of mouse messages, so both buttons can be set at once.
constexpr UINT kButtonLeft = 1;
constexpr UINT kButtonRight = 2;
constexpr UINT kButtons = kButtonLeft | kButtonRight;

} // namespace

CMidi* CBrevisto4View::GetMidi() const
{
    CBrevisto4Doc* pDoc = GetDocument();
    return pDoc ? pDoc->GetMidi() : nullptr;
}

// False without a document or MIDI object. OnKeyDown asks IsPaused separately because a paused
// score needs different treatment of the arrow keys.
bool CBrevisto4View::IsDocumentPlaying() const
{
    const CMidi* pMidi = GetMidi();
    return pMidi && pMidi->IsPlaying();
}

// Adds the scroll offset and takes off the ruler bands. With a scroll of 500 and a left band of
// 20, a client x of 120 becomes 600. The result depends on the current scroll position, so convert
// after scrolling, not before.
CPoint CBrevisto4View::ClientToScore(CPoint pt) const
{
    const CPoint scroll = GetScrollPosition();
    return CPoint(pt.x + scroll.x - GetLeftBand(), pt.y + scroll.y - GetTopBand());
}

// The score pane takes editing input in every mode; the other pane only lets it through in hand or
// zoom mode.
bool CBrevisto4View::IsEditingAllowed() const
{
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    return IsScorePane() || (pTools && (pTools->GetMode() & (kModeHand | kModeZoom)) != 0);
}

// ---------------------------------------------------------------------------
// Keys

void CBrevisto4View::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Keys pressed in the other pane are handled by the score pane, whose own context and base
    // class see them. The comparison with this stops a pane from calling itself without end.
    if (!IsScorePane()) {
        if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
            pOther->OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // The editing context has first claim on the key. When it takes one, neither the commands
    // below nor the base class see it, and that includes Escape.
    if (m_pContext && m_pContext->OnKeyDown(nChar, nFlags)) {
        RepaintView();
        return;
    }
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (nChar == kKeyEscape) {
        // The Escape command: properties mode without a tool.
        pTools->ClearToolSelection(true);
        pTools->SetMode(kExclusiveModes, kModeProperties);
        RefreshPaletteState(false);
        UpdateAllViews();
        return;
    }
    // A key the context did not take ends an open rubber band before its own action runs. Control
    // is told apart from the other keys by the argument.
    if (m_pContext && m_pContext->GetRubberBand()) {
        m_pContext->EndRubberBand(nChar != kKeyControl);
        RepaintView();
    }
    switch (nChar) {
    case kKeyShift:
        // A held Shift repeats its key-down message. The temporary bit blocks the repeats, which
        // would otherwise call RememberState again when nudge mode is already on, and OnKeyUp
        // would have the wrong state to restore.
        if (!(pTools->GetMode() & kModeTemporaryNudge) && m_pContext && !m_pContext->EditsVelocityControllers() &&
            !m_pContext->EditsTempoControllers()) {
            OnScanViewMode(kCmdScanScoreView);
            // The state has to be remembered before the tool selection and mode are changed, since
            // OnKeyUp goes back to it.
            pTools->RememberState();
            pTools->ClearToolSelection(true);
            pTools->SetMode(kExclusiveModes, kModeNudge | kModeTemporaryNudge);
            RefreshPaletteState(false);
            RepaintView();
        }
        break;
    case kKeyCapsLock:
        UpdateAllViews();
        break;
    case kKeyPageUp:
    case kKeyPageDown:
        if (m_pContext) {
            if (nChar == kKeyPageUp)
                m_pContext->GoToPreviousPage();
            else
                m_pContext->GoToNextPage();
            UpdateAllViews();
        }
        break;
    case kKeyEnd:
        // End and Home go through the view's own OnVScroll, so stacked panes move together here as
        // well.
        OnVScroll(SB_BOTTOM, 0, nullptr);
        break;
    case kKeyHome:
        OnVScroll(SB_TOP, 0, nullptr);
        break;
    case kKeyLeft:
    case kKeyRight: {
        CMidi* pMidi = GetMidi();
        // During running playback the arrows step the play position by one. When stopped or paused
        // they scroll instead.
        if (pMidi && pMidi->IsPlaying() && !pMidi->IsPaused()) {
            if (IMidiPlayEngine* pEngine = pMidi->GetPlayEngine(false))
                pEngine->StepPosition(nChar == kKeyLeft ? -1 : 1);
        } else {
            // A line left or right on the horizontal bar.
            const int nCode = nChar == kKeyLeft ? SB_LINEUP : SB_LINEDOWN;
            // The scroll runs after this handler has returned, so the lambda captures the code by
            // value and receives the view as an argument.
            PostDeferredCall([nCode](CBrevisto4View& view) { view.OnHScroll(nCode, 0, nullptr); });
        }
        break;
    }
    case kKeyUp:
    case kKeyDown:
        // The high bit of GetKeyState is set while the key is down. With Control the arrows move
        // the selection, without it they scroll by a line.
        if ((GetKeyState(static_cast<int>(kKeyControl)) & 0x8000) != 0) {
            if (m_pContext)
                m_pContext->NudgeSelection(nChar == kKeyUp ? 1 : 255, 0);
            RepaintView();
            UpdateAllViews();
        } else {
            OnVScroll(nChar == kKeyUp ? SB_LINEUP : SB_LINEDOWN, 0, nullptr);
        }
        break;
    default:
        break;
    }
    // Keys handled in the switch still reach the base class; only a key the context took, Escape
    // and a forwarded key have returned before this.
    CScrollZoomView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CBrevisto4View::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsScorePane()) {
        if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
            pOther->OnKeyUp(nChar, nRepCnt, nFlags);
        return;
    }
    if (nChar == kKeyShift) {
        OnScanViewMode(kCmdScanImageView);
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        // Only a nudge mode that carries the temporary bit is undone. Nudge mode set without that
        // bit survives the release of Shift.
        if (pTools->GetMode() & kModeTemporaryNudge) {
            pTools->RestoreCurrentState();
            RefreshPaletteState(false);
            UpdateAllViews();
        }
    }
    CScrollZoomView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CBrevisto4View::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_pContext && m_pContext->OnChar(nChar, nFlags)) {
        RepaintView();
        return;
    }
    CScrollZoomView::OnChar(nChar, nRepCnt, nFlags);
}

// ---------------------------------------------------------------------------
// Mouse

void CBrevisto4View::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Capture keeps the moves and the release coming when the pointer leaves the window during a
    // drag. OnLButtonUp gives it back.
    SetCapture();
    // Kept for RunPlaybackCheck, which the release handler calls to see whether playback ended in
    // between.
    m_bPlayingAtPress = IsDocumentPlaying();
    // The top band is tested first, so the corner where both rulers meet belongs to the horizontal
    // one.
    if (point.y < GetTopBand()) {
        m_hRuler.HitTest(point.x, point.y);
    } else if (point.x < GetLeftBand()) {
        m_vRuler.HitTest(point.x, point.y);
    } else {
        // Stored even if editing is not allowed in this pane, because hand-mode dragging in
        // OnMouseMove measures from this point.
        m_ptLastPress = point;
        if (IsEditingAllowed() && m_pContext) {
            m_pContext->ResetRubberBandDrawing();
            if (m_pContext->OnLButtonDown(ClientToScore(point), nFlags)) {
                RepaintView();
                UpdateAllViews();
            }
        }
        RefreshPaletteState(true);
    }
    CScrollZoomView::OnLButtonDown(nFlags, point);
    RepaintView();
}

void CBrevisto4View::OnLButtonUp(UINT nFlags, CPoint point)
{
    ReleaseCapture();
    // A release that ends a ruler drag is not passed to the editing context, which saw no press
    // for it. The context is synchronised with the score after the marker is dropped.
    if (m_hRuler.GetDraggedId() != 0 || m_vRuler.GetDraggedId() != 0) {
        ViewRuler& ruler = m_hRuler.GetDraggedId() != 0 ? m_hRuler : m_vRuler;
        ruler.EndDrag();
        if (m_pContext)
            m_pContext->SyncWithScore();
    } else {
        RefreshPaletteState(false);
        if (IsEditingAllowed() && m_pContext) {
            m_pContext->OnLButtonUp(ClientToScore(point));
            RepaintView();
        }
    }
    RunPlaybackCheck();
    if (IScanViewWindow* pScan = GetScanViewWindow())
        pScan->Repaint();
    CScrollZoomView::OnLButtonUp(nFlags, point);
}

void CBrevisto4View::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The second press of a double click arrives as this message instead of a button-down, so it
    // is treated as an ordinary press.
    OnLButtonDown(nFlags, point);
}

void CBrevisto4View::OnRButtonDown(UINT nFlags, CPoint point)
{
    m_bPlayingAtPress = IsDocumentPlaying();
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    const DWORD nMode = pTools->GetMode();
    // The menu opens in properties mode, or in insert or delete mode while no tool is chosen (tool
    // 0). In the other cases the press goes to the editing context, with the mouse captured until
    // OnRButtonUp.
    if ((nMode & kModeProperties) || ((nMode & (kModeInsert | kModeDelete)) && pTools->GetCurrentTool() == 0)) {
        m_ptLastPress = point;
        ShowScoreContextMenu(this, point);
    } else {
        SetCapture();
        if (IsEditingAllowed() && m_pContext)
            m_pContext->OnRButtonDown(ClientToScore(point), nFlags);
        RepaintView();
    }
    CScrollZoomView::OnRButtonDown(nFlags, point);
}

void CBrevisto4View::OnRButtonUp(UINT nFlags, CPoint point)
{
    ReleaseCapture();
    if (IsEditingAllowed() && m_pContext)
        m_pContext->OnRButtonUp(ClientToScore(point));
    UpdateAllViews();
    RunPlaybackCheck();
    CScrollZoomView::OnRButtonUp(nFlags, point);
}

void CBrevisto4View::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    OnRButtonDown(nFlags, point);
}

void CBrevisto4View::OnMouseMove(UINT nFlags, CPoint point)
{
    // A ruler drag takes over the whole move: neither the score nor the base class gets it.
    if (m_vRuler.GetDraggedId() != 0 || m_hRuler.GetDraggedId() != 0) {
        if (m_vRuler.GetDraggedId() != 0)
            m_vRuler.DragMarker(point.y);
        else
            m_hRuler.DragMarker(point.x);
        RepaintView();
        return;
    }
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    if ((pTools->GetMode() & kModeHand) && (nFlags & kButtonLeft)) {
        // The score follows the pointer by whole scroll units.
        const int ux = std::max(1, GetUnitFactor(FALSE));
        const int uy = std::max(1, GetUnitFactor(TRUE));
        // Integer division cuts the distance to whole units, toward zero in both directions. With
        // a unit of 10, a distance of 25 scrolls by 20 and one of -25 by -20. The lower limit of 1
        // on the units prevents a division by zero.
        const int dx = (m_ptLastPress.x - point.x) / ux * ux;
        const int dy = (m_ptLastPress.y - point.y) / uy * uy;
        if (dx != 0 || dy != 0)
            ScrollPanesBy(CSize(dx, dy));
        m_ptLastPress = point;
        RefreshPaletteState(true);
        RepaintView();
        if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
            pOther->RepaintView();
    } else if (((nFlags & kButtons) != 0 || (point.x > GetLeftBand() && point.y > GetTopBand())) &&
               IsEditingAllowed() && m_pContext) {
        // With a button held, moves reach the context even over the rulers, so a drag can go past
        // the edge. Without a button only moves inside the page area count.
        if (m_pContext->OnMouseMove(ClientToScore(point), nFlags))
            UpdateAllViews();
        FollowInScanView(point);
    }
    CScrollZoomView::OnMouseMove(nFlags, point);
    RepaintView();
}

void CBrevisto4View::OnMouseLeave()
{
    // While the document is busy the leave message is dropped entirely, so the context is not
    // touched during the work.
    CBrevisto4Doc* pDoc = GetDocument();
    if (pDoc && pDoc->IsBusy())
        return;
    if (m_pContext)
        m_pContext->OnMouseLeave();
    RepaintView();
    CScrollZoomView::OnMouseLeave();
}

BOOL CBrevisto4View::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // The other pane sends the turn back: it was handled already.
    if (m_bScrollSync)
        return TRUE;
    m_bScrollSync = true;
    RepaintView();
    CScrollZoomView::OnMouseWheel(nFlags, zDelta, pt);
    if (m_pContext) {
        m_pContext->GetNoteCursor().eraseSkip = 1;
        CPoint ptClient = pt;
        // Wheel messages carry screen coordinates, unlike the other mouse messages. The conversion
        // to score coordinates follows the scroll so that the insertion cursor lands where the
        // pointer is now.
        if (m_hWnd)
            ScreenToClient(&ptClient);
        m_pContext->UpdateInsertionCursor(ClientToScore(ptClient));
    }
    // The other pane gets the untouched screen point and calls back here in turn; the flag set
    // above ends the exchange, so each pane scrolls once.
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this)
        pOther->OnMouseWheel(nFlags, zDelta, pt);
    m_bScrollSync = false;
    return TRUE;
}

BOOL CBrevisto4View::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    const CPoint pt = GetLastMousePoint();
    // The cursor belongs on the scroll area's viewport, the widget under the pointer. If the
    // window is not a scroll area, the base class decides.
    auto* pArea = qobject_cast<QAbstractScrollArea*>(m_hWnd);
    QWidget* pViewport = pArea ? pArea->viewport() : nullptr;
    if (!pViewport)
        return CScrollZoomView::OnSetCursor(pWnd, nHitTest, message);
    CCursor* pCursor = nullptr;
    // Over either ruler band the pointer is an arrow; over the page it follows the current palette
    // tool.
    if (pt.x < GetLeftBand() || pt.y < GetTopBand())
        pCursor = LoadCursorA(nullptr, IDC_ARROW);
    else
        pCursor = PaletteToolManager::Instance()->GetCursor();
    if (pCursor)
        pCursor->Apply(pViewport);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Scroll bars

void CBrevisto4View::ScrollBothPanes(bool bHorizontal, int nSBCode, int nPos, CWnd* pScrollBar)
{
    // Ends the mutual calls. This pane sets its flag and calls the other, the other sets its own
    // and calls back, and the call back stops here. The other pane then scrolls through its base
    // class, and this one afterwards.
    if (m_bScrollSync)
        return;
    m_bScrollSync = true;
    if (CBrevisto4View* pOther = GetOtherPane(); pOther && pOther != this) {
        if (bHorizontal)
            pOther->OnHScroll(nSBCode, nPos, pScrollBar);
        else
            pOther->OnVScroll(nSBCode, nPos, pScrollBar);
    }
    if (bHorizontal)
        CScrollZoomView::OnHScroll(nSBCode, nPos, pScrollBar);
    else
        CScrollZoomView::OnVScroll(nSBCode, nPos, pScrollBar);
    m_bScrollSync = false;
}

void CBrevisto4View::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    CEMFSplitter* pSplitter = GetSplitter();
    // The horizontal bars are linked only when the panes are side by side, the vertical ones in
    // OnVScroll only when stacked. Otherwise the pane scrolls alone.
    if (pSplitter && pSplitter->GetViewMode() == CEMFSplitter::kModeSideBySide)
        ScrollBothPanes(true, nSBCode, nPos, pScrollBar);
    else
        CScrollZoomView::OnHScroll(nSBCode, nPos, pScrollBar);
    if (m_hWnd)
        m_hWnd->repaint();
}

void CBrevisto4View::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    CEMFSplitter* pSplitter = GetSplitter();
    if (pSplitter && pSplitter->GetViewMode() == CEMFSplitter::kModeStacked)
        ScrollBothPanes(false, nSBCode, nPos, pScrollBar);
    else
        CScrollZoomView::OnVScroll(nSBCode, nPos, pScrollBar);
    if (m_hWnd)
        m_hWnd->repaint();
}

// ---------------------------------------------------------------------------
// Scan View Window and playback

void CBrevisto4View::FollowInScanView(CPoint point)
{
    // Called on mouse moves, so it leaves early unless the scan window is visible, set to follow,
    // and there is a context to translate the position.
    IScanViewWindow* pScan = GetScanViewWindow();
    if (!pScan || !pScan->IsVisible() || !(pScan->GetFlags() & IScanViewWindow::kFollow) || !m_pContext)
        return;
    pScan->SetPainter(this);
    const int nBefore = m_nScanImage;
    const CPoint ptScore = ClientToScore(point);
    if (pScan->GetFlags() & IScanViewWindow::kScoreView) {
        pScan->SetRegion(ptScore, m_nPaneIndex);
        m_nScanImage = 0;
    } else {
        const ScoreEditingContext::ScanPosition position = m_pContext->GetScanPosition(ptScore);
        m_nScanImage = position.image;
        // An image of -1 means the score position has no scan behind it, so the window drops its
        // picture instead of showing an unrelated region.
        if (position.image == -1)
            pScan->UnloadImage();
        else
            pScan->SetRegion(position.point, m_nPaneIndex);
    }
    // A repaint is requested only when the image number changed; moves within one image just set
    // the region.
    if (m_nScanImage != nBefore)
        pScan->Repaint();
}

void CBrevisto4View::RunPlaybackCheck()
{
    const bool bPlaying = IsDocumentPlaying();
    IScanViewWindow* pScan = GetScanViewWindow();
    // Acts when playback was running at the press and has stopped since. The command is a toggle,
    // so the IsOpen test keeps it from closing a window that is already open.
    if (m_bPlayingAtPress && !bPlaying && pScan && !pScan->IsOpen())
        OnScanViewCommand(kCmdScanToggle);
    const ScoreDocumentCommandHooks& hooks = GetScoreDocumentCommandHooks();
    // The hooks are optional, so each is tested before it is called. An open play range dialog is
    // pointed at this document's MIDI object, which may be null.
    if (hooks.isPlayRangeDialogOpen && hooks.isPlayRangeDialogOpen() && hooks.pointPlayRangeDialog)
        hooks.pointPlayRangeDialog(GetMidi());
}

} // namespace bv
