// The mouse machine of the drawn MIDI views: hover and edges, band and row
// resizing, the rubber band, clicks, the zoom tool, shuttle playback,
// double-clicks, auto-scrolling and the time moves of the subclasses' drags.
#include "MIDI/Views/MidiViewBase.h"

#include "MIDI/Dialogs/MidiSystemDialog.h"

#include "FrameWnd.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Jukebox/Jukebox.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/MidiTranscriber.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "StatusBar.h"
#include "WinApi/Cursors.h"

#include <QCursor>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace bv {

namespace midiviewmouse_detail {

// A left click with the zoom tool multiplies a scale by this and a right click by its reciprocal,
// so one of each takes 0.2 to 0.3 and back to 0.2.
constexpr double kZoomFactor = 1.5;


} // namespace midiviewmouse_detail

using namespace midiviewmouse_detail;

// nEdges is a bit mask: 1 left, 2 top, 4 right, 8 bottom. Opposite sides share a cursor, and so do
// opposite corners: 3 (left and top) and 12 (right and bottom) both give the same diagonal arrow.
// 15 stands for moving the whole rectangle, and combinations that make no sense as a grip, such as
// 5, fall back to the plain arrow.
UINT CMidiViewBase::CursorForEdges(int nEdges)
{
    switch (nEdges) {
    case 1:
    case 4:
        return 32644;
    case 2:
    case 8:
        return 32645;
    case 3:
    case 12:
        return 32642;
    case 6:
    case 9:
        return 32643;
    case 15:
        return 32646;
    default:
        return 32512;
    }
}

void CMidiViewBase::SetCursorById(UINT nId)
{
    if (m_hWnd)
        bv::SetCursor(LoadCursorA(nullptr, static_cast<int>(nId)), m_hWnd);
}

void CMidiViewBase::ShowToolTip(const CString& strText)
{
    if (!m_hWnd)
        return;
    if (strText.IsEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), QString::fromUtf8(static_cast<const char*>(strText)), m_hWnd);
}

// The step is half the distance by which the point lies outside the data area, cut so that the
// scroll position stays between 0 and its limit. With the point 40 pixels left of the band edge
// and s.x at 12, max(-20, -12) gives -12. The horizontal sides are tested first and the vertical
// ones just between them, so at most one axis of the result is non-zero. One pixel outside still
// gives 0, because the halving truncates.
CSize CMidiViewBase::AutoScrollStep(CPoint p)
{
    const CRect d = GetDataArea();
    const CPoint s = GetScrollPosition();
    CSize step(0, 0);
    const int L = m_nLeftBand;
    const int T = m_nTopBand;
    if (p.x <= L) {
        if (s.x > 0)
            step.cx = std::max((p.x - L) / 2, -s.x);
    } else if (p.x < d.right) {
        if (p.y <= T) {
            if (s.y > 0)
                step.cy = std::max((p.y - T) / 2, -s.y);
        } else if (p.y >= d.bottom) {
            const int nLimit = GetScrollLimitPixels(1);
            if (s.y < nLimit)
                step.cy = std::min((p.y - d.bottom) / 2, nLimit - s.y);
        }
    } else {
        const int nLimit = GetScrollLimitPixels(0);
        if (s.x < nLimit)
            step.cx = std::min((p.x - d.right) / 2, nLimit - s.x);
    }
    return step;
}

// The rectangles come in model units and are turned into client pixels here, with the scroll
// position and scales of this moment. An empty clip rectangle stands for the whole data area.
void CMidiViewBase::SetDragFeedback(const CRect& rectClip, const CRect& rectDrag, CSize sizeStep)
{
    m_rectPendingDrag = ModelRectToClient(rectDrag);
    m_rectPendingClip = rectClip.IsRectEmpty() ? GetDataArea() : ModelRectToClient(rectClip);
    m_sizePendingStep = sizeStep;
    m_bPendingDrag = true;
}

BOOL CMidiViewBase::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest != kMidiHitClient)
        return CMidiScrView::OnSetCursor(pWnd, nHitTest, message);
    // During a band resize the cursor stays as it was at the press, and UpdateHover must not run,
    // since it would reset the row and column targets that OnLButtonUp still needs.
    if (m_bBandResize)
        return TRUE;
    if (IsZoomToolOn()) {
        m_pHover = nullptr;
        m_nHoverEdges = 0;
        if (CCursor* pCursor = PaletteToolManager::Instance()->GetCursor())
            bv::SetCursor(pCursor, m_hWnd);
        return TRUE;
    }
    // The point of the last mouse move (the set-cursor event follows it).
    const CPoint p = m_ptLastMouse;
    return UpdateHover(p) ? TRUE : CMidiScrView::OnSetCursor(pWnd, nHitTest, message);
}

// Finds what lies under the client point p and leaves the answer in m_pHover, m_nHoverEdges and
// the two targets, which the press and double-click handlers read later. Returns false when there
// is no valid first row, and OnSetCursor then falls back to the base class.
bool CMidiViewBase::UpdateHover(CPoint p)
{
    const CPoint s = GetScrollPosition();
    // d is the same point in pixels of the scrolled content: with a left band of 50 and a scroll
    // position of 200, client x 80 becomes 230. Cell and rectangle bounds are compared with d,
    // band edges with p.
    const CPoint d(p.x + s.x - m_nLeftBand, p.y + s.y - m_nTopBand);
    // The old highlight is taken off before the search, so that hitting the same rectangle again
    // still ends with it lit.
    CMidiRect::AddHighlight(m_pHover, false);
    m_pPrevHover = m_pHover;
    m_pHover = nullptr;
    m_nHoverEdges = 0;
    // A target of -1 means no edge, 0 the edge of the band itself, and n above 0 the far edge of
    // the nth row or cell counted from the first row.
    m_nRowTarget = -1;
    m_nColumnTarget = -1;
    const int nFirst = GetFirstRow();
    if (nFirst < 0 || nFirst >= static_cast<int>(m_rows.size())) {
        if (m_pPrevHover)
            InvalidateChain(m_pPrevHover);
        return false;
    }
    UINT nCursor = 32512;
    const int L = m_nLeftBand;
    const int T = m_nTopBand;
    if (p.x > L && p.y > T) {
        for (int r = nFirst; r < GetRowEnd() && r < static_cast<int>(m_rows.size()) && !m_pHover; ++r) {
            for (CMidiMeasureRect* pCell : m_rows[r]) {
                // The cell bounds are a cheap first filter; HitTest runs just for cells that
                // contain the point.
                const CRect px = pCell->ToPixels(m_dHScale, m_dVScale);
                if (d.x < px.left || d.x > px.right || d.y < px.top || d.y > px.bottom)
                    continue;
                if (CMidiRect* pRect = pCell->HitTest(d.x, d.y, m_dHScale, m_dVScale)) {
                    m_pHover = pRect;
                    CMidiRect::AddHighlight(pRect, true);
                    break;
                }
            }
        }
        if (m_pHover && IsNotatedMode() && m_pHover->m_pEvent && m_pHover->m_pEvent->GetTrack() &&
            m_pHover->m_pEvent->GetTrack()->IsEditable()) {
            // The rectangle is held relative to its cell, so the cell's origin is added, scaled to
            // pixels, before comparing with d.
            CRect px = m_pHover->ToPixels(m_dHScale, m_dVScale);
            px.OffsetRect(MidiPixels(m_pHover->m_ptCell.x * m_dHScale), MidiPixels(m_pHover->m_ptCell.y * m_dVScale));
            int nEdges = 0;
            if (d.x >= px.left && d.x <= px.right && d.y >= px.top && d.y <= px.bottom) {
                // The grip is 2 pixels deep inside each side. A point at px.left + 1 and px.top +
                // 1 of a large rectangle yields 1 + 2 = 3.
                nEdges = (d.x <= px.left + 2 ? 1 : 0) + (d.y <= px.top + 2 ? 2 : 0) + (d.x >= px.right - 2 ? 4 : 0) +
                         (d.y >= px.bottom - 2 ? 8 : 0);
                // No side at all (0) means the inside. Both opposite sides at once (5 or 10)
                // happen on a rectangle too thin to tell them apart, for instance 4 pixels wide
                // with the point in its middle. Each of these becomes 15, a move.
                if (nEdges == 0 || nEdges == 5 || nEdges == 10)
                    nEdges = 15;
            }
            // A side that joins a neighbouring piece of the chain is not an end of the event, so
            // gripping it moves the event instead of resizing it.
            if (m_pHover->GetPrevious() && (nEdges & 1))
                nEdges = 15;
            if (m_pHover->GetNext() && (nEdges & 4))
                nEdges = 15;
            else if (nEdges != 15 && (nEdges & 5))
                nEdges &= 5;
            m_nHoverEdges = nEdges;
            nCursor = nEdges == 1 || nEdges == 4 ? 32644 : nEdges == 2 || nEdges == 8 ? 32645 : nEdges == 15 ? 32646 : 32512;
        }
    } else {
        if (p.y >= T - 2 && p.y <= T + 1) {
            m_nRowTarget = 0;
            nCursor = 32645;
        }
        if (p.x < L && p.y > T) {
            int nBottom = 0;
            int n = 0;
            // Row heights are added up in model units and the sum is scaled, so rounding errors do
            // not pile up from row to row. A bottom edge counts as hit from 1 pixel above the
            // point to 2 below it. The target is the row's position from 1, which OnLButtonUp
            // turns back into an index with nFirst + n - 1.
            for (int r = nFirst; r < GetRowEnd(); ++r) {
                ++n;
                nBottom += GetRowHeight(r);
                const int y = MidiPixels(nBottom * m_dVScale);
                if (y > d.y - 2 && y < d.y + 3) {
                    m_nRowTarget = n;
                    nCursor = 32645;
                    break;
                }
            }
        }
        if (p.x >= L - 2 && p.x <= L + 1) {
            m_nColumnTarget = 0;
            nCursor = 32644;
        }
        if (p.y < T && p.x > L) {
            int n = 0;
            // The cells of the first row serve as the ruler for the columns; their right edges are
            // matched with the same tolerance as the row edges.
            for (CMidiMeasureRect* pCell : m_rows[nFirst]) {
                ++n;
                const int x = MidiPixels(pCell->right * m_dHScale);
                if (x > d.x - 2 && x < d.x + 3) {
                    m_nColumnTarget = n;
                    nCursor = 32644;
                    break;
                }
            }
        }
    }
    // Repainting and the tip are tied to a change of the hovered rectangle, so moving within one
    // rectangle costs neither. Both chains are redrawn, the old one to lose its highlight and the
    // new one to gain it.
    if (m_pHover != m_pPrevHover) {
        if (m_pHover)
            ShowToolTip(GetRectTip(m_pHover));
        InvalidateChain(m_pPrevHover);
        InvalidateChain(m_pHover);
    }
    SetCursorById(nCursor);
    return true;
}

// Decides which drag begins, in falling priority: the zoom tool's band inside the data area, a
// band or row edge found by the last UpdateHover, shuttle playback, and the selection band in
// notated mode. The flag set here tells OnMouseMove and OnLButtonUp how to go on, and EndDrag
// clears it.
void CMidiViewBase::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_ptPress = m_ptCurrent = m_ptPrevCurrent = point;
    const CRect data = GetDataArea();
    const bool bInData = point.x > m_nLeftBand && point.y > m_nTopBand;
    (void)data;
    if (IsZoomToolOn() && bInData) {
        m_bRubberBand = m_bFirstMove = true;
        SetCapture();
    } else if (m_nRowTarget >= 0 || m_nColumnTarget >= 0) {
        m_bBandResize = m_bFirstMove = true;
        SetCapture();
    } else if (IsShuttleOn()) {
        CMidi* pMidi = GetMidi();
        if (point.x > m_nLeftBand && pMidi && !CJukebox::IsPlaying()) {
            // Playback is started first if it is not running, and the engine is looked up after
            // that, so that the seek reaches the engine now playing. A point before the start of
            // the music is taken as time 0.
            if (!pMidi->IsPlaying()) {
                pMidi->ResetPlayback();
                pMidi->ResumePlayback();
            }
            if (auto* pEngine = dynamic_cast<CMidiPlayEngine*>(pMidi->GetExistingPlayEngine()))
                pEngine->SeekToTime(std::max(0, ClientToModel(point).x));
            m_bShuttleDrag = true;
            SetCapture();
        }
    } else if (bInData && IsNotatedMode()) {
        m_bRubberBand = m_bFirstMove = true;
        SetCapture();
    }
    CMidiScrView::OnLButtonDown(nFlags, point);
    // The timer repeats the last move while the mouse is held still outside the data area, which
    // keeps auto-scrolling going. Resizing does not scroll, so it gets no timer.
    if (IsTracking() && m_nRowTarget < 0 && m_nColumnTarget < 0)
        SetTimer(kMidiDragTimer, 0);
}

// Also called by OnTimer with the last point, so nothing here may rely on the mouse having really
// moved. m_ptLastMouse is stored at once because both OnSetCursor and OnTimer work from it.
void CMidiViewBase::OnMouseMove(UINT nFlags, CPoint point)
{
    Invalidate(FALSE);
    m_ptLastMouse = point;
    if (m_pPart) {
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(GetParentFrame())) {
            if (pFrame->m_pStatusBar)
                pFrame->m_pStatusBar->SetPaneText(2, m_pPart->FormatTime(std::max(0, ClientToModel(point).x)));
        }
    }
    if (m_bBandResize || m_bRubberBand) {
        const CSize step = AutoScrollStep(point);
        if (m_bRubberBand && (step.cx || step.cy)) {
            // AutoScrollStep fills one axis at most, so the else loses nothing. The scroll calls
            // take the new absolute position, not the step.
            if (step.cx)
                ScrollHorz(5, GetScrollPosition().x + step.cx);
            else
                ScrollVert(5, GetScrollPosition().y + step.cy);
            UpdateWindow();
        }
        // A row or column resize does not scroll; the step is taken off the point instead. With
        // room left to scroll, a pointer 40 pixels past the right side counts as 20 past it.
        if (m_bBandResize && (m_nRowTarget > 0 || m_nColumnTarget > 0))
            point -= CPoint(step.cx, step.cy);
        m_bFirstMove = false;
        // The old corner must be saved before the new one overwrites it.
        m_ptPrevCurrent = m_ptCurrent;
        m_ptCurrent = point;
    } else if (m_bShuttleDrag) {
        const CSize step = AutoScrollStep(point);
        if (step.cx || step.cy) {
            ScrollHorz(5, GetScrollPosition().x + step.cx);
            ScrollVert(5, GetScrollPosition().y + step.cy);
            UpdateWindow();
        }
        // The step just scrolled is taken off again before the point is turned into a time for the
        // seek.
        point -= CPoint(step.cx, step.cy);
        CMidi* pMidi = GetMidi();
        if (pMidi && pMidi->IsPlaying()) {
            if (auto* pEngine = dynamic_cast<CMidiPlayEngine*>(pMidi->GetExistingPlayEngine()))
                pEngine->SeekToTime(std::max(0, ClientToModel(point).x));
        }
    }
    CMidiScrView::OnMouseMove(nFlags, point);
}

// Since the step is cut to the scroll range, it becomes 0 at the limit and the replay stops by
// itself, though the timer runs on until the button is released.
void CMidiViewBase::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kMidiDragTimer) {
        CMidiScrView::OnTimer(nIDEvent);
        return;
    }
    // The mouse stays where the last move left it while no other comes.
    const CPoint p = m_ptLastMouse;
    const CSize step = AutoScrollStep(p);
    if (step.cx || step.cy)
        OnMouseMove(0, p);
}

// A click in a band zooms along that band's direction alone: in the top band v stays and h
// changes, in the left band the reverse. The coordinate that lies in the band is replaced by the
// middle of the data area, so the zoom has a sensible centre. In the corner neither scale changes.
void CMidiViewBase::ZoomAtPoint(CPoint point, double dFactor)
{
    const CRect data = GetDataArea();
    double h = m_dHScale;
    double v = m_dVScale;
    if (point.y < m_nTopBand)
        point.y = m_nTopBand + data.Height() / 2;
    else
        v *= dFactor;
    if (point.x < m_nLeftBand)
        point.x = m_nLeftBand + data.Width() / 2;
    else
        h *= dFactor;
    ZoomTo(h, v, point);
}

// Call this after the drag has been evaluated, since the flags it clears are what OnLButtonUp
// chooses by.
void CMidiViewBase::EndDrag()
{
    m_bBandResize = m_bRubberBand = m_bShuttleDrag = false;
    ReleaseCapture();
}

// Ends whatever OnLButtonDown began. A resize with valid rows goes to the last branch; the others
// are a finished band, a plain click or shuttle release, and a zoom click. EndDrag comes after
// them, as they read the drag flags.
void CMidiViewBase::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kMidiDragTimer);
    const double dOldH = m_dHScale;
    const double dOldV = m_dVScale;
    CRect band(m_ptPress, m_ptCurrent);
    band.NormalizeRect();
    const int nFirst = GetFirstRow();
    const bool bRowsValid = nFirst >= 0 && nFirst < static_cast<int>(m_rows.size());
    const bool bZoom = IsZoomToolOn();
    if (!m_bBandResize || !bRowsValid) {
        // A zoom band must be more than 5 pixels in both directions; a 40 by 3 band counts as a
        // click and zooms by the fixed factor. A selection band has no minimum, so a simple click
        // in notated mode also goes through SelectInRect.
        if (m_bRubberBand && (!bZoom || (band.Width() > 5 && band.Height() > 5))) {
            if (bZoom) {
                // An empty side keeps its scale.
                const CRect b = ClientRectToModel(band);
                const CRect data = GetDataArea();
                // The new scale makes the framed part fill the data area: 800 pixels for 1600
                // model units give 0.5. The centre is passed in client pixels, hence band and not
                // b.
                const double h = b.Width() > 0 ? data.Width() / static_cast<double>(b.Width()) : m_dHScale;
                const double v = b.Height() > 0 ? data.Height() / static_cast<double>(b.Height()) : m_dVScale;
                ZoomTo(h, v, band.CenterPoint());
            } else if (IsNotatedMode()) {
                SelectInRect(band);
                if (m_pDocument)
                    m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
            }
        } else if (!m_bRubberBand && !bZoom) {
            CMidi* pMidi = GetMidi();
            if (m_bShuttleDrag) {
                if (pMidi && pMidi->IsPlaying()) {
                    if (auto* pEngine = dynamic_cast<CMidiPlayEngine*>(pMidi->GetExistingPlayEngine())) {
                        // The time is read before the reset, so that the engine can be put back
                        // where the drag left it.
                        const int nTime = pEngine->GetPlayTime();
                        pMidi->ResetPlayback();
                        pEngine->SeekToTime(nTime);
                    }
                }
            } else if (pMidi) {
                SetPlayPositionAt(std::max(0, ClientToModel(point).x));
                pMidi->ClearRange(true);
                if (m_pDocument)
                    m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
            }
        } else {
            ZoomAtPoint(point, kZoomFactor);
        }
    } else {
        const CPoint delta(m_ptCurrent.x - m_ptPress.x, m_ptCurrent.y - m_ptPress.y);
        if (m_nRowTarget == 0) {
            SetTopBand(m_nTopBand + delta.y);
            Invalidate(FALSE);
        } else if (m_nColumnTarget == 0) {
            SetLeftBand(m_nLeftBand + delta.x);
            Invalidate(FALSE);
        } else if (m_nColumnTarget > 0) {
            const MidiCellList& row = m_rows[nFirst];
            if (m_nColumnTarget <= static_cast<int>(row.size())) {
                CMidiMeasureRect* pCell = row[m_nColumnTarget - 1];
                // A cell without measure has no system to measure against.
                CMidiSystem* pSystem = pCell->GetMeasure() ? pCell->GetMeasure()->GetSystem() : nullptr;
                if (pSystem && pSystem->GetEndTime() > 0) {
                    // Scales so that the cell's right edge lands where it was dropped: an edge at
                    // 400 pixels dragged by 50, with an end time of 9000, gives 450 / 9000 = 0.05.
                    // The end time was checked above because it is the divisor.
                    const double h = (MidiPixels(pCell->right * m_dHScale) + delta.x) / static_cast<double>(pSystem->GetEndTime());
                    m_dHScale = dOldH;
                    m_dVScale = dOldV;
                    SetScales(h, m_dVScale);
                }
            }
        } else if (m_nRowTarget > 0) {
            const int nRow = nFirst + m_nRowTarget - 1;
            // The drag is in pixels and row heights are in model units, so 30 pixels at a scale of
            // 0.5 add 60 to the height.
            ResizeRow(nRow, GetRowHeight(nRow) + MidiPixels(delta.y / m_dVScale));
            // ResizeRow may leave a new vertical scale behind. It is read out and the old scales
            // are put back, so that SetScales starts from the old state and sees the whole change.
            const double v = m_dVScale;
            m_dHScale = dOldH;
            m_dVScale = dOldV;
            SetScales(dOldH, v);
        }
    }
    EndDrag();
    CMidiScrView::OnLButtonUp(nFlags, point);
}

void CMidiViewBase::OnRButtonUp(UINT nFlags, CPoint point)
{
    if (!IsZoomToolOn()) {
        CMidiScrView::OnRButtonUp(nFlags, point);
        return;
    }
    ZoomAtPoint(point, 1.0 / kZoomFactor);
}

// Marks the events whose chains meet the band, given in client pixels, and moves the play position
// to the earliest of them. Existing marks are not cleared here. An empty band meets nothing, so a
// click just sets the play position.
void CMidiViewBase::SelectInRect(const CRect& rectBand)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi)
        return;
    const CPoint s = GetScrollPosition();
    CRect band(rectBand);
    band.OffsetRect(s.x - m_nLeftBand, s.y - m_nTopBand);
    int u = -1;
    for (int r = std::max(0, GetFirstRow()); r < GetRowEnd() && r < static_cast<int>(m_rows.size()); ++r) {
        const MidiCellList& row = m_rows[r];
        if (row.empty())
            continue;
        // The first cell stands for the height of its row, and the break relies on rows being
        // ordered from top to bottom.
        if (MidiPixels(row.front()->top * m_dVScale) > band.bottom)
            break;
        if (MidiPixels(row.front()->bottom * m_dVScale) < band.top)
            continue;
        for (CMidiMeasureRect* pCell : row) {
            for (CMidiRect* pRect : pCell->GetRects()) {
                // The bounds of the whole chain are tested, so a band need not cover a particular
                // piece of the event.
                const CRect c = pRect->GetChainBounds();
                CRect px(MidiPixels(c.left * m_dHScale), MidiPixels(c.top * m_dVScale), MidiPixels(c.right * m_dHScale),
                         MidiPixels(c.bottom * m_dVScale));
                // A very short event can round to zero width at a small scale and would then
                // intersect nothing; it is given at least 1 pixel.
                px.right = std::max(px.right, px.left + 1);
                px.bottom = std::max(px.bottom, px.top + 1);
                CRect hit;
                if (!pRect->m_pEvent || !hit.IntersectRect(&px, &band))
                    continue;
                pRect->m_pEvent->SetInRange();
                const int t = EventTime(pRect->m_pEvent);
                if (u < 0 || t < u)
                    u = t;
            }
        }
    }
    // Nothing was hit, so the band's left side gives the time: 120 pixels at a scale of 0.1 are
    // 1200, which is then snapped.
    if (u < 0)
        u = std::max(0, MidiPixels(band.left / m_dHScale));
    pMidi->SetPlayPosition(SnapTime(u, 0));
    if (auto* pDoc = GetDocument())
        pDoc->UpdateMidiViews(this, kMidiHintPlayPosition, nullptr);
}

// The targets are tried in order: the corner between the bands, an editable event under the mouse,
// a measure in the top band, and lastly the base class. The event comes from m_pHover, the result
// of the last hover search, not from the point itself.
void CMidiViewBase::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    if (IsZoomToolOn() || IsTracking())
        return;
    const int L = m_nLeftBand;
    const int T = m_nTopBand;
    if (point.x < L && point.y < T) {
        OnFileSettings();
        return;
    }
    if (point.x > L && IsNotatedMode() && m_pHover && m_pHover->m_pEvent && m_pHover->m_pEvent->GetTrack() &&
        m_pHover->m_pEvent->GetTrack()->IsEditable()) {
        const bool bTriangle = dynamic_cast<CMidiPChRect*>(m_pHover) != nullptr;
        if ((bTriangle && point.y <= T) || (!bTriangle && point.y > T)) {
            EditEvent(m_pHover->m_pEvent, this, nullptr, true);
            return;
        }
    }
    const int nFirst = GetFirstRow();
    if (point.y < T && point.x > L && nFirst >= 0 && nFirst < static_cast<int>(m_rows.size())) {
        const int x = GetScrollPosition().x + point.x - L;
        for (CMidiMeasureRect* pCell : m_rows[nFirst]) {
            // The right side is excluded, so a point on the border of two cells belongs to the
            // later one.
            if (x >= MidiPixels(pCell->left * m_dHScale) && x < MidiPixels(pCell->right * m_dHScale)) {
                if (pCell->GetMeasure() && pCell->GetMeasure()->GetSystem())
                    EditSystemProperties(pCell->GetMeasure()->GetSystem(), nullptr);
                return;
            }
        }
        return;
    }
    CMidiScrView::OnLButtonDblClk(nFlags, point);
}

// The meaning of nTime depends on nKind. For a note from 100 to 150, a start change to 120 keeps
// the end and leaves a duration of 30, a duration change to 180 treats it as the new end and gives
// 80, and a move to 200 keeps the 50. The result tells whether nTime differed from the present
// value; an unknown kind changes nothing.
bool CMidiViewBase::MoveEventTime(CMidiTrackEvent* pEvent, int nKind, int nTime)
{
    if (!pEvent)
        return false;
    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
    // The edit applies to the whole note: its first piece carries the start, and the total
    // duration covers the pieces together.
    if (pNote)
        pEvent = pNote = pNote->GetFirstPiece();
    const int nMode = IsNotatedMode() ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    const int c = pEvent->GetTime(nMode);
    const int d = pNote ? pNote->GetTotalDuration(nMode) : 0;
    CMidiTrack* pTrack = pEvent->GetTrack();
    CBrevisto4Doc* pDoc = GetDocument();
    if (!pDoc || !pTrack)
        return false;
    const bool bLinked = pTrack->GetStaff() != nullptr;
    std::vector<CMidiMeasure*> touched;
    // The measure is noted before the edit, because a move can take the event into another one;
    // both then need transcribing.
    if (pEvent->GetMeasure())
        touched.push_back(pEvent->GetMeasure());
    // If the track has a staff, the MIDI edit goes into this private transaction and the
    // transcription below into the document's. Without a staff the edit goes directly into the
    // document's transaction.
    EditTransaction priv(pDoc, nullptr, pDoc->GetObjectIdCounter());
    EditTransaction* t = bLinked ? &priv : pDoc->GetTransaction();
    if (bLinked)
        priv.Begin(0);
    bool bChanged = false;
    auto setDuration = [&](int nDuration) {
        // Durations below 1 are ignored. Moving the start of the note from 100 to 150 on to 160
        // would ask for -10, so the move stands and no duration is set.
        if (!pNote || nDuration < 1)
            return;
        pNote->ChangeDuration(t, nDuration);
    };
    switch (nKind) {
    case MIDIUNDO_CHANGE_NOTE_START_TIME:
        if (nTime != c) {
            pEvent->MoveToTime(t, nTime);
            setDuration(c + d - nTime);
            bChanged = true;
        }
        break;
    case MIDIUNDO_CHANGE_NOTE_DURATION:
        if (pNote && nTime != c + d) {
            setDuration(nTime - c);
            bChanged = true;
        }
        break;
    case MIDIUNDO_MOVE_NOTE_PITCH_TIME:
        if (nTime != c) {
            pEvent->MoveToTime(t, nTime);
            setDuration(d);
            bChanged = true;
        }
        break;
    default:
        break;
    }
    if (bLinked)
        priv.End();
    if (bLinked) {
        if (bChanged) {
            // The measure the event landed in is added unless it is the one it came from, so no
            // measure is transcribed twice.
            if (pEvent->GetMeasure() && std::find(touched.begin(), touched.end(), pEvent->GetMeasure()) == touched.end())
                touched.push_back(pEvent->GetMeasure());
            if (IMidiTranscriber* pTranscriber = GetMidiTranscriber())
                pTranscriber->TranscribeMeasures(touched, pDoc->GetTransaction());
            if (CMidi* pMidi = GetMidi())
                pMidi->RepaginateScore();
        }
        if (CMidi* pMidi = GetMidi())
            pMidi->RepaginateScore();
    } else if (bChanged) {
        if (auto* pChannelEvent = dynamic_cast<CMidiEvent*>(pEvent))
            pChannelEvent->RelinkInstrument(pDoc->GetTransaction());
    }
    return bChanged;
}

} // namespace bv
