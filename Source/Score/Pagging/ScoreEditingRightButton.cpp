// The right button of the editing context: insertion with the tool's
// right-button form, zooming out, a selection band of whole measures, and
// the text-style dialog of the in-place text editor.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditDialogs.h"
#include "SelectionList.h"
#include "TextEditor.h"

#include "MIDI/Midi.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"

namespace bv {

namespace editingright_detail {

constexpr int kDragRightBand = 3;
// The release treats this state like kDragRightBand, though OnRButtonDown never sets it.
constexpr int kDragBand = 2;
constexpr int kDragZoomOut = 7;
// One over the square root of two, so two steps in a row give a factor of 0.5.
constexpr double kZoomOutStep = 0.7071067811865475;
constexpr UINT kDeferredUpdateMs = 50;

} // namespace editingright_detail

using namespace editingright_detail;

// Decides what the button will do and leaves it in m_nDragState for OnRButtonUp. With the text
// editor open the press does nothing, because that click is handled on release. Playback blocks
// only the insertion; zooming and selecting still work.
void ScoreEditingContext::OnRButtonDown(CPoint pt, UINT)
{
    CMidi* pMidi = m_pView ? m_pView->GetMidi() : nullptr;
    const bool bPlaying = pMidi && pMidi->IsPlaying();
    if (m_pTextEditor)
        return;
    const ClickPoint click = ClickPoint::FromDevice(pt.x, pt.y, GetZoom());
    if (m_pView)
        m_pView->ShowPointerPosition(click);
    TrackPage(pt);
    UpdateHover(click, false, 0);
    if (!EnsureCursor() || !m_pRow || EditsVelocityControllers() || EditsTempoControllers())
        return;
    m_nDragState = 0;
    const DWORD nMode = PaletteToolManager::Instance()->GetMode();
    if ((nMode & kModeInsert) && !bPlaying)
        InsertToolSymbol(click, false);
    // The mode bits are tested one by one, so with both zoom and select set the later assignment
    // wins and the release ends a band.
    if (nMode & kModeZoom)
        m_nDragState = kDragZoomOut;
    if (nMode & kModeSelect) {
        m_nDragState = kDragRightBand;
        if (m_pSelection) {
            if (m_pPart)
                m_pPart->ClearSelection();
            m_pSelection.reset();
        }
        EnsureCursor();
        if (m_pPart)
            m_pPart->ClearSelection();
        if (!m_pRubberBand)
            m_pRubberBand = std::make_unique<CSelectionRect>();
        m_pRubberBand->Start(click);
        m_dragPoint = click;
        // CollectPending collects nothing while a pending list exists, so a leftover one has to go
        // before the rebuild.
        DropPendingSelection();
        RebuildSelectionFromBand(false, true);
        if (m_pSelection)
            CollectMeasures(*m_pSelection);
        UpdateViews();
        if (m_pView)
            m_pView->StartViewTimer(kTimerDeferredUpdate, kDeferredUpdateMs);
    }
}

void ScoreEditingContext::OnRButtonUp(CPoint pt)
{
    EnsureCursor();
    if (m_pTextEditor) {
        CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr;
        const bool bInside = m_pTextEditor->ClickAt(pDC, pt, true);
        if (pDC)
            m_pView->ReleaseOverlayDC(pDC);
        if (bInside) {
            // The editor stays open while the dialog runs on its text.
            ChunkHitRect* pHot = m_pHotObject;
            // Kinds 3 to 13 pass 1 to the dialog: kind 3 gives 1, kind 14 gives 0.
            const int nKind = m_nTextEntryKind;
            const int nLyric = nKind >= 3 && nKind <= 13 ? 1 : 0;
            const int nStyle = GetScoreEditDialogs().textStyles(m_pScore, m_pTransaction,
                                                              m_pTextEditor->GetText().GetStyle(), nLyric);
            // The editor is tested again because the dialog ran in between; a negative answer
            // keeps the style.
            if (nStyle >= 0 && m_pTextEditor)
                m_pTextEditor->GetText().SetStyle(nStyle);
            m_pHotObject = pHot;
        } else {
            CommitTextEntry(true);
        }
    }
    if (m_nDragState == kDragZoomOut && m_pView)
        m_pView->ZoomAboutPoint(pt, kZoomOutStep);
    if ((m_nDragState == kDragBand || m_nDragState == kDragRightBand) && m_pRubberBand) {
        if (!m_pSelection)
            m_pSelection = std::make_unique<SelectionList>();
        m_pSelection->SetOrigin(2);
        m_pSelection->ClearObjects();
        m_pSelection->SetSelectionRect(m_pRubberBand.get());
        RebuildSelectionFromBand(false, true);
        // The rebuild replaces m_pSelection and leaves it null when the band caught nothing.
        if (m_pSelection)
            m_pSelection->SelectAll();
        EnsureCursor();
        // The rebuild reads the band, so it can be dropped only now.
        m_pRubberBand.reset();
    }
    if (m_pView) {
        m_pView->StopViewTimer(kTimerAutoScroll);
        m_pView->StopViewTimer(kTimerDeferredUpdate);
    }
    UpdateViews();
    m_nDragState = 0;
    // Closes every undo group still open, however deep, so that none outlives the gesture.
    while (m_pTransaction && m_pTransaction->GetDepth() > 0)
        m_pTransaction->End();
}

} // namespace bv
