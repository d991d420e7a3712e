#include "MIDI/Views/MidiPianoRoll.h"

#include "MIDI/Views/MidiFrames.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "GDI/DC.h"
#include "IO/Document/ScoreDocument.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiQuantize.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTranscriber.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "Score/Model/EditTransaction.h"

#include <algorithm>

namespace bv {

IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiViewBase)

namespace pianoroll_detail {

constexpr int kKeyboardUnits = CMidiPianoRoll::kKeys * CMidiPianoRoll::kRowUnits; // 32768
constexpr int kKeyCentre = 32640;
constexpr int kNewNoteVelocity = 85;


bool isBlack(int nKey)
{
    if (nKey < 0 || nKey > 127)
        return false;
    int nOctave = 0, nStep = 0;
    bool bBlack = false;
    SplitMidiKey(nKey, nOctave, nStep, bBlack);
    return bBlack;
}

int keyStep(int nKey)
{
    int nOctave = 0, nStep = 0;
    bool bBlack = false;
    SplitMidiKey(nKey, nOctave, nStep, bBlack);
    return nStep;
}

} // namespace pianoroll_detail

using namespace pianoroll_detail;

CMidiPianoRoll::CMidiPianoRoll()
{
    m_dHScale = 0.25;
    m_dVScale = 0.1;
    m_dVMin = 0.02;
    SetBands(m_nTopBand, 100);
}

CMidiPianoRoll::~CMidiPianoRoll()
{
    ClearRows();
    for (CMidiMeasureRect* pCell : m_programCells)
        delete pCell;
    m_programCells.clear();
    if (CBrevisto4Doc* pDoc = GetDocument()) {
        if (pDoc->GetRecordView() == this)
            pDoc->ClearRecordView();
    }
}

// ---- track and part ------------------------------------------------------------------

void CMidiPianoRoll::SetPart(CMidiPart* pPart)
{
    m_pTrack = nullptr;
    CMidiViewBase::SetPart(pPart);
    CMidiTrack* pTrack = nullptr;
    if (pPart && pPart->GetTrackCount() > 0) {
        CMidi* pMidi = pPart->GetMidi();
        const bool bFormat0 = pMidi && pMidi->GetFileFormat() == 0;
        if (bFormat0)
            pTrack = pPart->GetTrack(0);
        else if (pPart->GetTrackCount() > 1)
            pTrack = pPart->GetTrack(1);
    }
    if (pTrack)
        SetTrack(pTrack);
}

void CMidiPianoRoll::SetTrack(CMidiTrack* pTrack)
{
    if (pTrack == m_pTrack)
        return;
    if (pTrack && pTrack->GetPart() != m_pPart)
        CMidiViewBase::SetPart(pTrack->GetPart());
    m_pTrack = pTrack;
    UpdateTitle();
    SyncViews();
    if (!m_pTrack)
        return;
    m_pTrack->UpdateKeyRange();
    int nRows = 26;
    int nTop = 72;
    if (m_pTrack->GetHighestKey() >= m_pTrack->GetLowestKey() && m_pTrack->GetHighestKey() >= 0) {
        nRows = std::min(kKeys, m_pTrack->GetHighestKey() - m_pTrack->GetLowestKey() + 2);
        nTop = m_pTrack->GetHighestKey();
    }
    const CRect data = GetDataArea();
    if (data.Height() > 0)
        ZoomTo(m_dHScale, data.Height() / static_cast<double>(nRows * kRowUnits), data.CenterPoint());
    ScrollVert(5, std::max(0, MidiPixels((127 - nTop - 0.5) * kRowUnits * m_dVScale)));
    Invalidate(FALSE);
}

void CMidiPianoRoll::UpdateTitle()
{
    if (!m_pTrack) {
        CMidiViewBase::UpdateTitle();
        return;
    }
    CBrevisto4Doc::SetChildFrameTitleSuffix(this, m_pTrack->GetDisplayName(false));
}

int CMidiPianoRoll::KeyFromY(int y) const
{
    return 127 - ClientToModel(CPoint(0, y)).y / kRowUnits;
}

CString CMidiPianoRoll::GetRectTip(CMidiRect* pRect)
{
    return pRect && pRect->m_pEvent ? pRect->m_pEvent->GetText() : CString();
}

// ---- rectangles ---------------------------------------------------------------------------

CMidiRect* CMidiPianoRoll::AddNoteRect(CMidiMeasureRect* pCell, CMidiNote* pNote, int nOffset, int nDuration)
{
    const int nMode = IsNotatedMode() ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    const int hh = std::max(MidiPixels(pNote->GetVelocity(nMode) * 256.0 / 127), 2 * kMinHalfHeight) / 2;
    const int k = pNote->GetKey();
    auto* pRect = new CMidiRect(CRect(nOffset, kKeyCentre - hh - kRowUnits * k, nOffset + nDuration,
                                      kKeyCentre + hh - kRowUnits * k),
                                pNote);
    if (CMidiInstrument* pInstrument = pNote->GetInstrument())
        pRect->m_crNormal = pInstrument->GetColour();
    pCell->AddRect(pRect);
    // Link to the pieces of the same note that already have a rectangle.
    const bool bNotated = IsNotatedMode();
    for (CMidiNote* p = pNote->GetPreviousPiece() ? pNote->GetPreviousPiece()
                                                   : (bNotated ? pNote->GetPreviousLinkedNote() : nullptr);
         p && p != pNote; p = p->GetPreviousPiece()) {
        if (CMidiRect* pPrev = p->FindViewRect(this)) {
            pRect->SetPrevious(pPrev);
            break;
        }
    }
    for (CMidiNote* p = pNote->GetNextPiece(); p && p != pNote; p = p->GetNextPiece()) {
        if (CMidiRect* pNext = p->FindViewRect(this)) {
            pRect->SetNext(pNext);
            break;
        }
    }
    return pRect;
}

void CMidiPianoRoll::FillCells(CMidiMeasureRect* pNotes, CMidiMeasureRect* pPrograms, CMidiMeasure* pMeasure)
{
    CMidiSystem* pSystem = pMeasure->GetSystem();
    const int a = pNotes->left - (pSystem ? pSystem->GetStartTime() : 0);
    const int b = pNotes->Width();
    const int nMode = IsNotatedMode() ? MIDI_MODE_NOTATED : MIDI_MODE_PLAYED;
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        const int nOffset = (nMode == MIDI_MODE_NOTATED ? pEvent->GetNotatedOffset() : pEvent->GetPlayedOffset()) - a;
        if (pEvent->GetStatus() == MIDI_STATUS_PROGRAM) {
            if (nOffset < 0)
                continue;
            if (nOffset >= b)
                break;
            auto* pRect = new CMidiPChRect(nOffset, pEvent);
            if (auto* pChannel = dynamic_cast<CMidiEvent*>(pEvent); pChannel && pChannel->GetInstrument())
                pRect->m_crNormal = pChannel->GetInstrument()->GetColour();
            pPrograms->AddRect(pRect);
        } else if (pEvent->GetStatus() == MIDI_STATUS_NOTE_ON) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote || !IsEventShown(pEvent))
                continue;
            const int d = pNote->GetDuration(nMode);
            if (nOffset < 0)
                continue;
            if (nOffset >= b || d < 1)
                break;
            AddNoteRect(pNotes, pNote, nOffset, d);
        }
    }
}

void CMidiPianoRoll::RebuildRects()
{
    ClearRows();
    for (CMidiMeasureRect* pCell : m_programCells)
        delete pCell;
    m_programCells.clear();
    m_rows.clear();
    if (!m_pPart || !m_pTrack)
        return;
    m_rows.resize(1);
    int c = 0;
    for (CMidiSystem* pSystem = m_pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext()) {
        const int nLength = pSystem->GetMeasureLength();
        CMidiMeasure* g = pSystem->GetMeasureForTrack(m_pTrack);
        for (int i = 0; i < pSystem->GetMeasureCount(); ++i) {
            auto* pNotes = new CMidiMeasureRect(this, g, CRect(c, 0, c + nLength, kKeyboardUnits), 1);
            auto* pPrograms = new CMidiMeasureRect(this, g, CRect(c, 0, c + nLength, kRowUnits), 1);
            m_rows[0].push_back(pNotes);
            m_programCells.push_back(pPrograms);
            if (g)
                FillCells(pNotes, pPrograms, g);
            c += nLength;
        }
    }
}

// ---- drawing --------------------------------------------------------------------------------

void CMidiPianoRoll::DrawRowRuler(CDC* pDC)
{
    if (!m_pTrack)
        return;
    const CRect vis = VisibleModelPixels();
    for (int r = 0; r < kKeys; ++r) {
        const int t = MidiPixels(r * kRowUnits * m_dVScale);
        const int b = MidiPixels((r + 1) * kRowUnits * m_dVScale);
        if (t > vis.bottom)
            break;
        if (b >= vis.top)
            DrawRowLabel(pDC, t, b, r);
    }
}

void CMidiPianoRoll::DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow)
{
    const int k = 127 - nRow;
    const int L = m_nLeftBand;
    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
    CPen* pOld = pDC->SelectPen(&pen);
    if (isBlack(k)) {
        const int yMid = (nTop + nBottom) / 2;
        pDC->MoveTo(0, yMid);
        pDC->LineTo(L, yMid);
        pDC->FillSolidRect(CRect(0, nTop, 3 * L / 4, nBottom), RGB(0, 0, 0));
    } else {
        if (!isBlack(k - 1)) {
            pDC->MoveTo(0, nBottom);
            pDC->LineTo(L, nBottom);
        }
        if (!isBlack(k + 1)) {
            pDC->MoveTo(0, nTop);
            pDC->LineTo(L, nTop);
        }
    }
    pDC->SelectPen(pOld);
    pDC->MoveTo(L - 1, nTop);
    pDC->LineTo(L - 1, nBottom);
    if (keyStep(k) == 0) {
        CRect rect(0, nTop, L, nBottom);
        rect.DeflateRect(3, 3);
        rect.right -= 5;
        rect.bottom -= 2;
        const int nOldMode = pDC->SetBkMode(TRANSPARENT);
        pDC->DrawText(MidiKeyName(k), &rect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        pDC->SetBkMode(nOldMode);
    }
}

void CMidiPianoRoll::DrawRangeBackground(CDC* pDC)
{
    if (m_rows.empty())
        return;
    const CRect vis = VisibleModelPixels();
    for (CMidiMeasureRect* pCell : m_rows[0]) {
        if (MidiPixels(pCell->left * m_dHScale) > vis.right)
            break;
        CMidiMeasure* pMeasure = pCell->GetMeasure();
        if (!pMeasure || !pMeasure->IsInRange() || MidiPixels(pCell->right * m_dHScale) < vis.left)
            continue;
        const int nSystemStart = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
        int a = pCell->left;
        int b = pCell->right;
        if (pMeasure->GetRangeStart() >= 0)
            a = std::max(a, nSystemStart + pMeasure->GetRangeStart());
        if (pMeasure->GetRangeEnd() >= 0)
            b = std::min(b, nSystemStart + pMeasure->GetRangeEnd());
        if (a < b)
            pDC->FillSolidRect(CRect(MidiPixels(a * m_dHScale), vis.top, MidiPixels(b * m_dHScale), vis.bottom),
                               RGB(180, 180, 180));
    }
}

void CMidiPianoRoll::DrawView(CDC* pDC)
{
    CMidiViewBase::DrawView(pDC);
    const CPoint s = GetScrollPosition();
    const int nContentWidth = MidiPixels(m_nContentLength * m_dHScale);
    CRect client;
    GetClientRect(&client);
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
    pDC->IntersectClipRect(m_nLeftBand, 0, std::min(client.right, nContentWidth + m_nLeftBand + 1),
                           m_nTopBand + MidiPixels(GetTotalHeight() * m_dVScale) + 1);
    pDC->SetViewportOrg(m_nLeftBand - s.x, m_nTopBand / 2);
    DrawProgramChanges(pDC);
    pDC->SetViewportOrg(0, 0);
    pDC->SelectClipRgn(nullptr);
}

void CMidiPianoRoll::DrawProgramChanges(CDC* pDC)
{
    const CRect vis = VisibleModelPixels();
    const double dV = m_nTopBand * 0.55 / kRowUnits;
    for (CMidiMeasureRect* pCell : m_programCells) {
        if (MidiPixels(pCell->left * m_dHScale) - m_nTopBand > vis.right)
            break;
        if (MidiPixels(pCell->right * m_dHScale) + m_nTopBand < vis.left)
            continue;
        pCell->Draw(pDC, m_dHScale, dV);
    }
}

// ---- updates ---------------------------------------------------------------------------------------

void CMidiPianoRoll::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (!m_pTrack)
        return;
    if (lHint == MIDIHINT_TRACK_REMOVING) {
        auto* pRemove = dynamic_cast<CMidiTrackRemoveHint*>(pHint);
        if (pRemove && pRemove->m_pTrack == m_pTrack) {
            CMidi* pMidi = GetMidi();
            CMidiTrack* pOther = pMidi ? pMidi->GetNextTrack(m_pTrack) : nullptr;
            if (!pOther && pMidi)
                pOther = pMidi->GetPreviousTrack(m_pTrack);
            if (!pOther) {
                ClearRows();
                m_pTrack = nullptr;
                if (CWnd* pFrame = GetParentFrame())
                    pFrame->PostMessage(WM_CLOSE, 0, 0);
                return;
            }
            SetTrack(pOther);
        }
    } else if (lHint == MIDIHINT_TRACK_REMOVED || lHint == MIDIHINT_TRACK_INSERTED) {
        UpdateTitle();
        return;
    }
    CMidiViewBase::OnUpdate(pSender, lHint, pHint);
}

void CMidiPianoRoll::OnInitialUpdate()
{
    CMidiViewBase::OnInitialUpdate();
    if (auto* pFrame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
        CMidiSplitter& splitter = pFrame->GetSplitter();
        if (splitter.GetRowCount() >= 2) {
            CRect rect;
            splitter.GetClientRect(&rect);
            splitter.SplitRow(rect.Height() * 6 / 10);
        }
    }
    ShowScrollBar(FALSE, FALSE);
}

int CMidiPianoRoll::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const int nResult = CMidiViewBase::OnCreate(lpCreateStruct);
    if (nResult != -1)
        SetTopBand(m_nTopBand);
    return nResult;
}

// ---- keyboard preview ---------------------------------------------------------------------------------

void CMidiPianoRoll::PreviewKey(CPoint point)
{
    const int my = ClientToModel(point).y;
    int nKey = 127 - my / kRowUnits;
    if (my < 0 || nKey < 0 || nKey > 127 || point.x > m_nLeftBand)
        return;
    if (isBlack(nKey) && point.x > 3 * m_nLeftBand / 4) {
        const bool bUpper = (my % kRowUnits) < kRowUnits / 2;
        nKey = std::clamp(bUpper ? nKey + 1 : nKey - 1, 0, 127);
    }
    if (nKey == m_nLastPreviewKey)
        return;
    m_nLastPreviewKey = nKey;
    PlayPreviewNote(nKey, 2, m_pTrack ? m_pTrack->GetMainInstrument() : nullptr, true);
}

// ---- snapping -----------------------------------------------------------------------------------------------

int CMidiPianoRoll::SnapDrag(int nTicks)
{
    return std::max(0, SnapTime(nTicks, m_nDragStart));
}

int CMidiPianoRoll::CurrentPlayPosition()
{
    CMidi* pMidi = GetMidi();
    return pMidi && pMidi->GetPlayPosition() >= 0 ? pMidi->GetPlayPosition() : 0;
}

void CMidiPianoRoll::OnSnap(UINT nID)
{
    CMidiViewBase::OnSnap(nID);
    CBrevisto4Doc* pDoc = GetDocument();
    if (!IsNotatedMode() || !m_pTrack || !m_pTrack->HasSelection() || !pDoc || !pDoc->GetTransaction())
        return;
    EditTransaction* t = pDoc->GetTransaction();
    t->Begin(kMidiUndoSnapNotes);
    const int nGrid = GetSnapTicks();
    QuantizeTrack(SnapNotesOptions(t), *m_pTrack, nGrid, nGrid);
    FinishTrackEdit(m_pTrack, t, nullptr);
}

// ---- mouse ---------------------------------------------------------------------------------------------------

BOOL CMidiPianoRoll::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_bDragging || m_bBandResize)
        return TRUE;
    const BOOL bResult = CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    if (nHitTest != 1 || IsZoomToolOn())
        return bResult;
    const CPoint p = m_ptLastMouse;
    const int L = m_nLeftBand;
    const int T = m_nTopBand;
    if (p.x < L && p.x > 3 * L / 4 && p.y > T) {
        const int nBaseTarget = m_nRowTarget;
        bool bFound = false;
        for (int k = 127; k >= 0; --k) {
            if (!isBlack(k))
                continue;
            const int r = 127 - k;
            const int yMid = ModelToClient(CPoint(0, r * kRowUnits + kRowUnits / 2)).y;
            if (std::abs(yMid - p.y) <= 1) {
                m_nRowTarget = r + 1;
                SetCursorById(32645);
                bFound = true;
                break;
            }
        }
        if (!bFound && nBaseTarget > 0) {
            const int k = 127 - (nBaseTarget - 1);
            if (!isBlack(k) && !isBlack(k - 1)) {
                m_nRowTarget = -1;
                SetCursorById(32512);
            }
        }
    }
    if (p.y < T && p.x > L && IsNotatedMode() && !m_pHover) {
        const CPoint s = GetScrollPosition();
        const int x = p.x + s.x - L;
        const int y = p.y - T / 2;
        const double dV = T * 0.55 / kRowUnits;
        for (CMidiMeasureRect* pCell : m_programCells) {
            for (CMidiRect* pRect : pCell->GetRects()) {
                auto* pTriangle = dynamic_cast<CMidiPChRect*>(pRect);
                if (pTriangle && pTriangle->HitTest(x, y, m_dHScale, dV)) {
                    m_pHover = pTriangle;
                    CMidiRect::AddHighlight(pTriangle, true);
                    if (m_pTrack && m_pTrack->IsEditable()) {
                        m_nHoverEdges = 15;
                        SetCursorById(32646);
                    }
                    ShowToolTip(GetRectTip(pTriangle));
                    Invalidate(FALSE);
                    return TRUE;
                }
            }
        }
    }
    return bResult;
}

void CMidiPianoRoll::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (IsZoomToolOn()) {
        CMidiViewBase::OnLButtonDown(nFlags, point);
        return;
    }
    if (point.x < m_nLeftBand && m_nRowTarget < 0 && m_nColumnTarget < 0) {
        m_bPreview = true;
        m_nLastPreviewKey = -1;
        PreviewKey(point);
        return;
    }
    const bool bEditable = m_pTrack && m_pTrack->IsEditable();
    if (m_pHover && m_pHover->m_pEvent && m_nHoverEdges != 0 && IsNotatedMode() && bEditable && !IsShuttleOn() &&
        !m_bDragging && !IsTracking()) {
        CBrevisto4Doc* pDoc = GetDocument();
        EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
        const int nMode = MIDI_MODE_NOTATED;
        if (auto* pNote = dynamic_cast<CMidiNote*>(m_pHover->m_pEvent)) {
            CMidiNote* pFirst = pNote->GetFirstPiece();
            int nKind = 0;
            switch (m_nHoverEdges) {
            case 1:
                nKind = MIDIUNDO_CHANGE_NOTE_START_TIME;
                break;
            case 2:
            case 8:
                nKind = MIDIUNDO_CHANGE_NOTE_VELOCITY;
                break;
            case 4:
                nKind = MIDIUNDO_CHANGE_NOTE_DURATION;
                break;
            case 15:
                nKind = MIDIUNDO_MOVE_NOTE_PITCH_TIME;
                break;
            default:
                break;
            }
            // A press whose edges name no drag does nothing.
            if (nKind == 0 || !t)
                return;
            CMidiRect* pFirstRect = m_pHover->GetFirstPiece();
            const CRect chain = pFirstRect->GetChainBounds();
            const CPoint corner = ModelToClient(CPoint(chain.left, chain.top));
            m_ptGrab = CPoint(point.x - corner.x, point.y - corner.y);
            t->Begin(nKind);
            m_pDragEvent = pFirst;
            m_pDragNote = pFirst;
            m_nDragKind = nKind;
            m_nDragEdges = m_nHoverEdges;
            const int nStart = pFirst->GetTime(nMode);
            const int nEnd = nStart + pFirst->GetTotalDuration(nMode);
            if (nKind == MIDIUNDO_CHANGE_NOTE_DURATION) {
                m_nDragStart = m_nDragCurrent = nEnd;
                m_nDragKept = nStart;
            } else {
                m_nDragStart = m_nDragCurrent = nStart;
                m_nDragKept = nEnd;
            }
        } else if (dynamic_cast<CMidiPChRect*>(m_pHover) && m_nHoverEdges == 15) {
            auto* pProgram = dynamic_cast<CMidiProgramChange*>(m_pHover->m_pEvent);
            CMidi* pMidi = GetMidi();
            if (pProgram && pProgram->FollowsInstrument() && pMidi && pMidi->GetScore()) {
                pProgram->SetInRange();
                SetPlayPositionAt(pProgram->GetPlayTime());
                if (m_pDocument)
                    m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
                CMidiViewBase::OnLButtonDown(nFlags, point);
                return;
            }
            if (!t)
                return;
            const CRect box = static_cast<CMidiPChRect*>(m_pHover)->GetPixelBounds(m_dHScale, m_nTopBand * 0.55 / kRowUnits);
            m_ptGrab = CPoint(point.x - (box.left + m_nLeftBand - GetScrollPosition().x), point.y - (box.top + m_nTopBand / 2));
            t->Begin(MIDIUNDO_CHANGE_NOTE_START_TIME);
            m_pDragEvent = m_pHover->m_pEvent;
            m_pDragNote = nullptr;
            m_nDragKind = MIDIUNDO_CHANGE_NOTE_START_TIME;
            m_nDragStart = m_nDragCurrent = m_pDragEvent->GetTime(nMode);
        } else {
            CMidiViewBase::OnLButtonDown(nFlags, point);
            return;
        }
        m_ptDragPress = point;
        m_ptPress = m_ptCurrent = point;
        m_bDragging = m_bFirstMove = true;
        SetCapture();
        ShowToolTip(CString());
        SetTimer(kMidiDragTimer, 0);
        return;
    }
    CMidiViewBase::OnLButtonDown(nFlags, point);
}

void CMidiPianoRoll::OnRButtonDown(UINT nFlags, CPoint point)
{
    const bool bEditable = m_pTrack && m_pTrack->IsEditable();
    if (!m_pHover && IsNotatedMode() && bEditable && !IsZoomToolOn() && !IsShuttleOn() && !m_bDragging &&
        !IsTracking() && point.x > m_nLeftBand && point.y > m_nTopBand) {
        const int nTick = SnapTime(std::max(0, ClientToModel(point).x), 0);
        m_nDrawKey = std::clamp(KeyFromY(point.y), 0, 127);
        m_nDragKind = kMidiUndoAddNote;
        m_pDragEvent = nullptr;
        m_pDragNote = nullptr;
        m_nDragStart = m_nDragCurrent = std::max(0, nTick);
        m_ptGrab = CPoint(0, 0);
        m_ptDragPress = m_ptPress = m_ptCurrent = point;
        m_bDragging = m_bFirstMove = true;
        SetCapture();
        ShowToolTip(CString());
        SetTimer(kMidiDragTimer, 0);
        return;
    }
    CMidiViewBase::OnRButtonDown(nFlags, point);
}

void CMidiPianoRoll::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kMidiDragTimer && m_bDragging) {
        const CPoint p = m_ptLastMouse;
        const CSize step = AutoScrollStep(p);
        if (step.cx || step.cy)
            OnMouseMove(0, p);
        return;
    }
    CMidiViewBase::OnTimer(nIDEvent);
}

BOOL CMidiPianoRoll::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    if (!(nFlags & MK_HWHEEL))
        return CMidiViewBase::OnMouseWheel(nFlags, zDelta, pt);
    const CSize line = m_sizeLine;
    m_sizeLine.cx *= 20;
    const BOOL bResult = CMidiViewBase::OnMouseWheel(nFlags, zDelta, pt);
    m_sizeLine = line;
    SyncHorizontal();
    return bResult;
}

void CMidiPianoRoll::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bPreview) {
        PreviewKey(point);
        return;
    }
    if (!m_bDragging) {
        CMidiViewBase::OnMouseMove(nFlags, point);
        return;
    }
    DragMove(point);
}

void CMidiPianoRoll::DragMove(CPoint point)
{
    m_ptLastMouse = point;
    const CSize step = AutoScrollStep(point);
    if (step.cx || step.cy) {
        ScrollHorz(5, GetScrollPosition().x + step.cx);
        ScrollVert(5, GetScrollPosition().y + step.cy);
        SyncHorizontal();
    }
    CBrevisto4Doc* pDoc = GetDocument();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    const int nTick = ClientToModel(point).x;
    const CRect clip = m_bFirstMove ? CRect() : CRect();
    switch (m_nDragKind) {
    case MIDIUNDO_CHANGE_NOTE_VELOCITY: {
        if (!m_pDragNote || !t)
            break;
        const int nOld = m_pDragNote->GetVelocity(MIDI_MODE_NOTATED);
        const int nDelta = MidiPixels((m_ptDragPress.y - point.y) / m_dVScale);
        const int nRaw = m_nDragEdges == 8 ? nOld - nDelta : nOld + nDelta;
        const int nNew = ClampMidiDataByte(nRaw);
        if (nNew == nRaw)
            m_ptDragPress = point;
        if (nNew != nOld) {
            m_pDragNote->ChangeVelocity(t, nNew);
            if (CMidiMeasure* pMeasure = m_pDragNote->GetMeasure())
                pMeasure->FlushPendingUpdates(true);
            if (m_pDocument)
                m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
        }
        break;
    }
    case MIDIUNDO_CHANGE_NOTE_START_TIME: {
        const int nNew = SnapDrag(nTick);
        if (m_pDragNote) {
            if (nNew < m_nDragKept)
                m_nDragCurrent = nNew;
            if (CMidiRect* pRect = m_pDragNote->FindViewRect(this)) {
                CRect box = pRect->GetChainBounds();
                box.left = m_nDragCurrent;
                SetDragFeedback(clip, box, step);
            }
        } else {
            m_nDragCurrent = nNew;
            const double dV = m_nTopBand * 0.55 / kRowUnits;
            const int nHalf = MidiPixels(kRowUnits * dV) / 2;
            const int x = ModelToClient(CPoint(m_nDragCurrent, 0)).x;
            m_rectPendingDrag = CRect(x - nHalf, m_nTopBand / 2, x + nHalf, m_nTopBand / 2 + 2 * nHalf);
            CRect client;
            GetClientRect(&client);
            client.left = m_nLeftBand;
            m_rectPendingClip = client;
            m_sizePendingStep = step;
            m_bPendingDrag = true;
        }
        break;
    }
    case MIDIUNDO_CHANGE_NOTE_DURATION: {
        const int nNew = SnapDrag(nTick);
        if (nNew > m_nDragKept)
            m_nDragCurrent = nNew;
        if (CMidiRect* pRect = m_pDragNote ? m_pDragNote->FindViewRect(this) : nullptr) {
            CRect box = pRect->GetChainBounds();
            box.right = m_nDragCurrent;
            SetDragFeedback(clip, box, step);
        }
        break;
    }
    case MIDIUNDO_MOVE_NOTE_PITCH_TIME: {
        if (!m_pDragNote || !t)
            break;
        const int nKey = std::clamp(KeyFromY(point.y), 0, 127);
        if (nKey != m_pDragNote->GetKey()) {
            m_pDragNote->ChangeKey(t, nKey);
            if (CMidiMeasure* pMeasure = m_pDragNote->GetMeasure())
                pMeasure->FlushPendingUpdates(true);
            PlayPreviewNote(nKey, m_pDragNote->GetTotalDuration(MIDI_MODE_NOTATED) / 2,
                            m_pDragNote->GetInstrument(), false);
            if (m_pDocument)
                m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
            if (!m_pDragNote->FindViewRect(this)) {
                t->End();
                EndEventDrag();
                return;
            }
        }
        const int nGrabTicks = MidiPixels(m_ptGrab.x / m_dHScale);
        m_nDragCurrent = SnapDrag(nTick - nGrabTicks);
        if (CMidiRect* pRect = m_pDragNote->FindViewRect(this)) {
            CRect box = pRect->GetChainBounds();
            box.OffsetRect(m_nDragCurrent - box.left, 0);
            SetDragFeedback(clip, box, step);
        }
        break;
    }
    case kMidiUndoAddNote: {
        m_nDrawKey = std::clamp(KeyFromY(point.y), 0, 127);
        m_nDragCurrent = SnapDrag(nTick);
        const int r = 127 - m_nDrawKey;
        CRect box(std::min(m_nDragStart, m_nDragCurrent), r * kRowUnits, std::max(m_nDragStart, m_nDragCurrent),
                  (r + 1) * kRowUnits);
        SetDragFeedback(clip, box, step);
        break;
    }
    default:
        break;
    }
    m_bFirstMove = false;
    m_ptCurrent = point;
    Invalidate(FALSE);
}

void CMidiPianoRoll::EndEventDrag()
{
    KillTimer(kMidiDragTimer);
    m_bDragging = false;
    m_bPendingDrag = false;
    m_pDragEvent = nullptr;
    m_pDragNote = nullptr;
    m_nDragKind = 0;
    ReleaseCapture();
}

void CMidiPianoRoll::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kMidiDragTimer);
    if (m_bDragging && m_nDragKind != 0 && m_nDragKind != kMidiUndoAddNote) {
        CBrevisto4Doc* pDoc = GetDocument();
        EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
        CMidi* pMidi = GetMidi();
        CMidiTrackEvent* pEvent = m_pDragEvent;
        if (pMidi)
            pMidi->ClearRange(true);
        const bool bChanged = MoveEventTime(pEvent, m_nDragKind, m_nDragCurrent);
        if (t)
            t->End();
        if (!bChanged && pEvent) {
            pEvent->SetInRange();
            SetPlayPositionAt(EventTime(pEvent));
        }
        EndEventDrag();
        if (m_pDocument)
            m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
        return;
    }
    if (m_bPreview) {
        m_bPreview = false;
        StopPreviewNote();
        return;
    }
    CMidiViewBase::OnLButtonUp(nFlags, point);
}

void CMidiPianoRoll::OnRButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kMidiDragTimer);
    if (m_bDragging && m_nDragKind == kMidiUndoAddNote) {
        if (m_pTrack && m_pTrack->IsEditable())
            InsertDrawnNote();
        EndEventDrag();
        return;
    }
    CMidiViewBase::OnRButtonUp(nFlags, point);
}

void CMidiPianoRoll::InsertDrawnNote()
{
    const int s = std::min(m_nDragStart, m_nDragCurrent);
    const int e = std::max(m_nDragStart, m_nDragCurrent);
    CBrevisto4Doc* pDoc = GetDocument();
    CMidi* pMidi = GetMidi();
    EditTransaction* t = pDoc ? pDoc->GetTransaction() : nullptr;
    if (s >= e || !t || !pMidi)
        return;
    pMidi->ClearRange(true);
    t->Begin(kMidiUndoAddNote);
    const bool bLinked = m_pTrack->GetStaff() != nullptr;
    EditTransaction priv(pDoc, nullptr, pDoc->GetObjectIdCounter());
    EditTransaction* pNoteT = bLinked ? &priv : t;
    if (bLinked)
        priv.Begin(0);
    m_pTrack->GetOrCreateMeasureAt(pNoteT, e, 0);
    CMidiMeasure* pMeasure = m_pTrack->FindMeasureAt(s, 0);
    CMidiNote* pNote = nullptr;
    if (pMeasure) {
        CMidiInstrument* pInstrument = m_pTrack->GetInstrumentAt(s);
        if (!pInstrument)
            pInstrument = GetInstrument();
        const int nSystemStart = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
        pNote = MidiInsertNote(pNoteT, pMeasure, pInstrument, s - nSystemStart, e - s, m_nDrawKey, kNewNoteVelocity);
        for (CMidiNote* p = pNote; p; p = p->GetNextPiece())
            p->SetVoice(GetVoice() % 4);
    }
    if (bLinked)
        priv.End();
    if (bLinked) {
        if (pNote) {
            std::vector<CMidiMeasure*> touched;
            for (CMidiNote* p = pNote; p; p = p->GetNextPiece())
                if (p->GetMeasure())
                    touched.push_back(p->GetMeasure());
            if (IMidiTranscriber* pTranscriber = GetMidiTranscriber())
                pTranscriber->TranscribeMeasures(touched, t);
        }
        pMidi->RepaginateScore();
        pMidi->RepaginateScore();
        t->End();
    } else {
        t->End();
        if (pNote)
            pNote->SetInRange();
    }
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

void CMidiPianoRoll::SelectInRect(const CRect& rectBand)
{
    CMidi* pMidi = GetMidi();
    if (!m_pTrack || !pMidi)
        return;
    pMidi->ClearRange(true);
    if (m_rows.empty() || m_rows[0].empty())
        return;
    CMidiViewBase::SelectInRect(rectBand);
}

// ---- program changes --------------------------------------------------------------------------------

CMidiProgramChange* CMidiPianoRoll::InsertOrFindProgramChange(CMidi* pMidi, CMidiTrack* pTrack, int nVoice,
                                                              EditTransaction*& pTransaction, int nTime, bool& bCreated)
{
    bCreated = false;
    pTransaction = nullptr;
    if (!pMidi || !pTrack)
        return nullptr;
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (pEvent->GetStatus() == MIDI_STATUS_PROGRAM && pEvent->GetPlayTime() == nTime)
                return dynamic_cast<CMidiProgramChange*>(pEvent);
        }
    }
    IMidiDocument* pDoc = pMidi->GetDocument();
    pTransaction = pDoc ? pDoc->GetTransaction() : nullptr;
    if (!pTransaction)
        return nullptr;
    pTransaction->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    CMidiMeasure* pMeasure = pTrack->GetOrCreateMeasureAt(pTransaction, nTime, 0);
    if (!pMeasure)
        return nullptr;
    CMidiInstrument* pInstrument =
        pMidi->GetInstrumentList()->GetChannelInstrument(pTransaction, pTrack, nVoice % 4, 0, false);
    int nProgram = 0;
    CMidiProgramChange* pLast = nullptr;
    for (CMidiMeasure* m = pTrack->GetFirstMeasure(); m; m = m->GetNext()) {
        for (CMidiTrackEvent* pEvent : m->GetEvents()) {
            if (pEvent->GetPlayTime() > nTime)
                break;
            if (pEvent->GetStatus() == MIDI_STATUS_PROGRAM)
                pLast = dynamic_cast<CMidiProgramChange*>(pEvent);
        }
    }
    if (pLast) {
        if (pLast->GetInstrument())
            pInstrument = pLast->GetInstrument();
        nProgram = pLast->GetProgram();
    }
    const int nSystemStart = pMeasure->GetSystem() ? pMeasure->GetSystem()->GetStartTime() : 0;
    CMidiProgramChange* pNew = MidiInsertProgramChange(pTransaction, pMeasure, pInstrument, nTime - nSystemStart,
                                                       pTrack->GetStaff() == nullptr, nProgram);
    bCreated = pNew != nullptr;
    return pNew;
}

// ---- commands ------------------------------------------------------------------------------------------------

void CMidiPianoRoll::OnNextTrack()
{
    if (CMidiTrack* pTrack = NeighbourMidiTrack(GetMidi(), m_pTrack, true)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, 0, nullptr);
    }
}

void CMidiPianoRoll::OnPrevTrack()
{
    if (CMidiTrack* pTrack = NeighbourMidiTrack(GetMidi(), m_pTrack, false)) {
        SetTrack(pTrack);
        OnUpdate(nullptr, 0, nullptr);
    }
}

void CMidiPianoRoll::OnUpdateNextTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(NeighbourMidiTrack(GetMidi(), m_pTrack, true) ? TRUE : FALSE);
}

void CMidiPianoRoll::OnUpdatePrevTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(NeighbourMidiTrack(GetMidi(), m_pTrack, false) ? TRUE : FALSE);
}

void CMidiPianoRoll::OnRecord()
{
    CBrevisto4Doc* pDoc = GetDocument();
    if (!pDoc)
        return;
    if (pDoc->GetRecordView() == this)
        pDoc->ClearRecordView();
    else
        pDoc->SetRecordView(this);
}

void CMidiPianoRoll::OnUpdateRecord(CCmdUI* pCmdUI)
{
    CBrevisto4Doc* pDoc = GetDocument();
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_pTrack && pDoc && pDoc->GetRecordView() == this ? 1 : 0);
}

void CMidiPianoRoll::OnDeleteTrack()
{
    CBrevisto4Doc* pDoc = GetDocument();
    if (!m_pTrack || !pDoc || !pDoc->GetTransaction())
        return;
    CMidiTrack* pTrack = m_pTrack;
    pTrack->Delete(pDoc->GetTransaction());
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    if (CWnd* pFrame = GetParentFrame())
        pFrame->PostMessage(WM_CLOSE, 0, 0);
}

void CMidiPianoRoll::OnUpdateDeleteTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pTrack && m_pPart && m_pPart->CanDeleteTrack(m_pTrack) ? TRUE : FALSE);
}

void CMidiPianoRoll::OnPasteSpecial()
{
    if (IsNotatedMode())
        PasteSpecial(CurrentPlayPosition(), this);
}

void CMidiPianoRoll::OnCopy()
{
    CopySelection();
}

void CMidiPianoRoll::OnPaste()
{
    if (IsNotatedMode())
        PasteAt(CurrentPlayPosition());
}

void CMidiPianoRoll::OnCut()
{
    if (IsNotatedMode())
        CutSelection();
}

void CMidiPianoRoll::OnDelete()
{
    if (IsNotatedMode())
        DeleteSelection();
}

void CMidiPianoRoll::OnSelectAll()
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !m_pTrack)
        return;
    pMidi->ClearRange(true);
    m_pTrack->SelectWholeRange(true);
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, MIDIHINT_SELECTION, nullptr);
}

void CMidiPianoRoll::OnProgramChange()
{
    if (!IsNotatedMode() || !m_pTrack)
        return;
    EditTransaction* t = nullptr;
    bool bCreated = false;
    CMidiProgramChange* pEvent =
        InsertOrFindProgramChange(GetMidi(), m_pTrack, GetVoice(), t, CurrentPlayPosition(), bCreated);
    if (pEvent)
        EditEvent(pEvent, this, t, true);
    else if (t && t->GetOpenGroup())
        t->Cancel();
}

void CMidiPianoRoll::OnUpdateProgramChange(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(0);
}

void CMidiPianoRoll::OnVelocityDuration()
{
    EditVelocityDuration(this);
}

void CMidiPianoRoll::OnUpdateCopy(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pTrack && m_pTrack->HasSelection() ? TRUE : FALSE);
}

void CMidiPianoRoll::OnUpdateCut(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsNotatedMode() && m_pTrack && m_pTrack->HasSelection() ? TRUE : FALSE);
}

void CMidiPianoRoll::OnUpdatePasteAvailable(CCmdUI* pCmdUI)
{
    CMidiClipboard* pClipboard = GetAppMidiClipboard();
    pCmdUI->Enable(IsNotatedMode() && pClipboard && !pClipboard->IsEmpty() ? TRUE : FALSE);
}

void CMidiPianoRoll::OnUpdatePaste(CCmdUI* pCmdUI)
{
    OnUpdatePasteAvailable(pCmdUI);
}

void CMidiPianoRoll::RegisterCommands()
{
    CommandRegistrationsOf<CMidiPianoRoll> regs(CommandTargetView);
    regs.On(static_cast<int>(kCmdPianoNextTrack), &CMidiPianoRoll::OnNextTrack, &CMidiPianoRoll::OnUpdateNextTrack);
    regs.On(static_cast<int>(kCmdPianoPrevTrack), &CMidiPianoRoll::OnPrevTrack, &CMidiPianoRoll::OnUpdatePrevTrack);
    regs.On(static_cast<int>(kCmdPianoPasteSpecial), &CMidiPianoRoll::OnPasteSpecial,
            &CMidiPianoRoll::OnUpdatePasteAvailable);
    regs.On(static_cast<int>(kCmdPianoCopy), &CMidiPianoRoll::OnCopy, &CMidiPianoRoll::OnUpdateCopy);
    regs.On(static_cast<int>(kCmdPianoPaste), &CMidiPianoRoll::OnPaste, &CMidiPianoRoll::OnUpdatePaste);
    regs.On(static_cast<int>(kCmdPianoCut), &CMidiPianoRoll::OnCut, &CMidiPianoRoll::OnUpdateCut);
    regs.On(static_cast<int>(kCmdPianoDelete), &CMidiPianoRoll::OnDelete, &CMidiPianoRoll::OnUpdateCut);
    regs.On(static_cast<int>(kCmdPianoSelectAll), &CMidiPianoRoll::OnSelectAll);
    regs.On(static_cast<int>(kCmdPianoDeleteTrack), &CMidiPianoRoll::OnDeleteTrack,
            &CMidiPianoRoll::OnUpdateDeleteTrack);
    regs.On(static_cast<int>(kCmdPianoProgramChange), &CMidiPianoRoll::OnProgramChange,
            &CMidiPianoRoll::OnUpdateProgramChange);
    regs.On(static_cast<int>(kCmdPianoVelocityDuration), &CMidiPianoRoll::OnVelocityDuration,
            &CMidiPianoRoll::OnUpdateCut);
    regs.On(static_cast<int>(kCmdPianoRecord), &CMidiPianoRoll::OnRecord, &CMidiPianoRoll::OnUpdateRecord);
}

} // namespace bv
