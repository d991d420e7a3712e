// The left button of the editing context: what a press does by edit mode,
// the drag states while the button is down (rubber bands, zoom rectangle,
// shape handles, velocity and tempo drawing), the release that finishes
// them, and the hover updates of moves without a button.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditingTools.h"
#include "SelectionList.h"
#include "TextEditor.h"

#include "MIDI/Midi.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace editingmouse_detail {

// m_nDragState holds one of these at a time. OnLButtonDown sets it, OnMouseMove chooses its work
// by it, and OnLButtonUp finishes that work and returns to 0.
constexpr int kMseDragNone = 0;
constexpr int kMseDragBand = 2;
constexpr int kMseDragRightBand = 3;
constexpr int kMseDragRange = 5;
constexpr int kMseDragZoomRectangle = 6;
constexpr int kMseDragShape = 8;
constexpr int kMseDragShapeAllRows = 9;
constexpr int kMseDragVelocity = 10;
constexpr int kMseDragTempo = 11;

constexpr UINT kMseFlagShift = 4;
constexpr UINT kMseFlagControl = 8;
// This mask is the control bit 8 joined with 0x4000, and tests against zero accept either bit.
constexpr UINT kMseFlagControlOrMeta = 0x4008;
constexpr UINT kMseFlagLeft = 1;

constexpr int kMseUndoShape = 44090;
constexpr int kMseUndoChangeVoice = 44095;
constexpr int kMseUndoChangeVelocity = 44130;
constexpr int kMseUndoEditTempo = 63503;
// Hidden toggles and change-voice targets: the exclusive modes with the
// hidden-symbols bit.
constexpr DWORD kMseHiddenToggleModes = 0x31BF58;
constexpr int kMseOwnStaffFine = 0x8000000;
// The own-staff bit 0x8000000 is one of the three bits in this mask. Clearing the mask leaves a
// bare position that can be compared with the tempo band.
constexpr int kMseStaffFlagsFine = 0x29000000;
// The tempo press takes positions from 7 half-spaces below the bottom line
// to 7 above the top line.
constexpr int kMseTempoBandLow = 0x7FF900;
// A half-space counts 0x100 here. The bottom line at 0x800000 less 7 steps gives 0x7FF900, and the
// top line at 0x800800 plus 7 steps gives 0x800F00.
constexpr int kMseTempoBandHigh = 0x800F00;
// Whole position of the middle line on the own staff.
constexpr int kMseMiddleLine = 0x88004;
// A handle within this many pixels either way is grabbed.
constexpr int kMseHandleReach = 3;

// Hands a press to the editor and tells whether it fell inside. The overlay DC is borrowed for
// this one call and given back only if one was obtained; without a view the editor gets a null DC.
bool mseHasTextEditorClick(CTextEditor* pEditor, IEditingContextView* pView, CPoint pt)
{
    CDC* pDC = pView ? pView->GetOverlayDC() : nullptr;
    const bool bInside = pEditor->ClickAt(pDC, pt, true);
    if (pDC)
        pView->ReleaseOverlayDC(pDC);
    return bInside;
}

// The handle drawn within reach of the point (score pixels), or null.
DisplayItem* mseHandleNear(StaffRowLayout* pRow, CPoint pt)
{
    if (!pRow)
        return nullptr;
    // The items are built on first use, since the display list is read right after.
    if (!pRow->AreDisplayItemsBuilt())
        pRow->BuildDisplayItems();
    DisplayItemPool* pPool = pRow->GetPools().displayItems;
    if (!pPool)
        return nullptr;
    // The list holds indices into the pool. The first item in reach wins, not the nearest one, so
    // list order decides between overlapping handles.
    for (std::int32_t nIndex : pRow->GetDisplayList()) {
        DisplayItem* pItem = pPool->Get(nIndex);
        // The reach is a square: a handle at x 100 is hit from 97 to 103. Subtracting in 64 bits
        // keeps extreme coordinates from overflowing.
        if (pItem && std::abs(std::int64_t(pItem->deviceX) - pt.x) <= kMseHandleReach &&
            std::abs(std::int64_t(pItem->deviceY) - pt.y) <= kMseHandleReach)
            return pItem;
    }
    return nullptr;
}

} // namespace editingmouse_detail

using namespace editingmouse_detail;

// The view's MIDI object is asked first and the score's only when the view gives none. With
// neither, nothing is playing.
bool ScoreEditingContext::IsPlaying() const
{
    const CMidi* pMidi = m_pView ? m_pView->GetMidi() : nullptr;
    if (!pMidi && m_pScore)
        pMidi = m_pScore->GetMidi();
    return pMidi && pMidi->IsPlaying();
}

void ScoreEditingContext::NextPage()
{
    m_nPageIndex += 1;
    m_nLayoutStamp = 0;
}

void ScoreEditingContext::PreviousPage()
{
    // On page 0 the index stays 0.
    m_nPageIndex = std::max(0, m_nPageIndex - 1);
    m_nLayoutStamp = 0;
}

// Brings page, hover and cursor up to the point, then acts by the mode bits. Velocity, tempo and
// control presses return early; the later mode tests are not exclusive, so one press may run
// several of them. A drag begun here leaves its undo group open for OnLButtonUp to close.
BOOL ScoreEditingContext::OnLButtonDown(CPoint pt, UINT nFlags)
{
    // An open text editor takes the press; outside its box it closes.
    if (m_pTextEditor) {
        if (mseHasTextEditorClick(m_pTextEditor.get(), m_pView, pt))
            return TRUE;
        CommitTextEntry(true);
    }
    const ClickPoint click = ClickPoint::FromDevice(pt.x, pt.y, m_drawContext.GetScale());
    if (m_pView)
        m_pView->ShowPointerPosition(click);
    // The page is settled before the hover, because the hot element and the row used below are
    // found on the current page.
    TrackPage(pt);
    // Shift cancels the control meaning: control with shift does not pick a tool but goes on to
    // the mode tests.
    const bool bControl = (nFlags & kMseFlagControlOrMeta) != 0 && (nFlags & kMseFlagShift) == 0;
    UpdateHover(click, bControl, 0);
    if (!EnsureCursor() || !m_pRow)
        return TRUE;
    m_nDragState = kMseDragNone;
    m_noteCursor.eraseSkip = 1;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    const DWORD nMode = pTools ? pTools->GetMode() : 0;
    // The hand and zoom tools take precedence over velocity and tempo drawing, so the page can
    // still be moved in those views.
    const bool bHandOrZoom = (nMode & (kModeHand | kModeZoom)) != 0;

    // The press only records the start point and opens the group. The velocities are set by the
    // moves that follow, and the release ends the group.
    if (EditsVelocityControllers() && !bHandOrZoom) {
        m_dragPoint = click;
        m_nDragState = kMseDragVelocity;
        if (m_pTransaction)
            m_pTransaction->Begin(kMseUndoChangeVelocity);
        return TRUE;
    }
    if (EditsTempoControllers() && !bHandOrZoom) {
        // Tempo is drawn on the first row of the line only. A press on another row is used up
        // without starting a drag.
        if (!m_pLine || m_pLine->GetRows().empty() || m_pLine->GetRows().front() != m_pRow)
            return TRUE;
        m_dragPoint = click;
        m_nDragState = kMseDragTempo;
        m_drawContext.SetCurrentObject(m_pRow);
        // The height is read on the own staff, and the staff bits are removed before it is
        // compared with the band.
        const int nFine = m_drawContext.YToPosition(click.y, false, kMseOwnStaffFine);
        if (m_pTransaction)
            m_pTransaction->Begin(kMseUndoEditTempo);
        const int nBare = nFine & ~kMseStaffFlagsFine;
        std::int32_t nTime = 0;
        CMeasure* pMeasure = nBare >= kMseTempoBandLow && nBare <= kMseTempoBandHigh ? MeasureAndTimeAt(click.scoreX, true, nTime)
                                                                              : nullptr;
        // A press outside the band gives no measure, and nTime still at 0 fails the lower limit.
        // The point is then not inserted, but the tempo drag has begun all the same.
        if (pMeasure && nTime >= 1 && nTime <= 32767 && m_pTransaction) {
            // Showing the measure and inserting the point fall into the group opened above, so one
            // undo takes back both.
            if (!pMeasure->IsShown())
                pMeasure->SetShown(m_pTransaction, true);
            if (CTempoRubatoChunk* pRubato = InsertTempoRubato(m_pTransaction, pMeasure, nTime, NewObjectId(),
                                                               RubatoPercentFromPosition(nBare)))
                pRubato->ChangeVisibility(m_pTransaction, true);
            if (m_pLine)
                m_pLine->LayoutRows(false);
        }
        RefreshPageLines();
        UpdateViews();
        SyncWithScore();
        return TRUE;
    }
    // A control press takes over the tool of the element and ends there, with no drag state left
    // behind.
    if (bControl) {
        PickToolFromObject(click);
        return TRUE;
    }

    // Insert, delete, nudge and paste are skipped during playback, while selecting and zooming
    // still start their drags.
    const bool bPlaying = IsPlaying();
    // The hot element before the press, for the hidden toggle below.
    CChunk* pHotBefore = m_pHotObject ? m_pHotObject->chunk : nullptr;
    const bool bHiddenBefore = pHotBefore && pHotBefore->IsHidden();
    bool bInsertRan = false;
    if ((nMode & kModeInsert) && !bPlaying) {
        InsertToolSymbol(click, true);
        bInsertRan = true;
    }
    if ((nMode & kModeDelete) && !bPlaying)
        Erase(click);
    if ((nMode & kModeNudge) && !bPlaying && EnsureCursor() && m_pRow) {
        // The hover highlight is removed before the pointer is cleared, since afterwards nothing
        // would tell which element to restore.
        if (m_pHotObject) {
            SetHighlight(m_pHotObject, false);
            m_pHotObject = nullptr;
        }
        DisplayItem* pItem = mseHandleNear(m_pRow, pt);
        // A handle drawn beyond its row's band belongs to that row: the
        // other rows of the line are searched too, and its row becomes
        // current.
        for (std::size_t i = 0; !pItem && m_pLine && i < m_pLine->GetRows().size(); ++i) {
            StaffRowLayout* pRow = m_pLine->GetRows()[i];
            if (pRow != m_pRow && (pItem = mseHandleNear(pRow, pt)) != nullptr) {
                m_pRow = pRow;
                m_nRowIndex = static_cast<int>(i);
            }
        }
        if (pItem) {
            // The three key values are kept instead of the item's address, because items are
            // released and built again during the drag. Each move finds the handle anew by this
            // key.
            m_handleKey[0] = pItem->key[0];
            m_handleKey[1] = pItem->key[1];
            m_handleKey[2] = pItem->key[2];
            m_dragPoint = click;
            // Control without shift has returned above, so dragging the handle in all rows is
            // reached with shift held as well.
            m_nDragState = (nFlags & kMseFlagControlOrMeta) ? kMseDragShapeAllRows : kMseDragShape;
            pItem->BeginDrag();
            // This group stays open over all moves of the drag, which makes the whole drag one
            // undo step.
            if (m_pTransaction)
                m_pTransaction->Begin(kMseUndoShape);
            UpdateViews();
        }
    }
    // The hot element must accept the current tool in the current exclusive mode before its voice
    // is touched.
    if ((nMode & kModeChangeVoice) && EnsureCursor() && m_pHotObject && m_pHotObject->chunk && m_pTransaction &&
        m_pHotObject->chunk->CanApplyTool(m_pHotObject, nMode & kExclusiveModes,
                                          static_cast<int>(pTools ? pTools->GetCurrentTool() : 0), false)) {
        CChunk* pChunk = m_pHotObject->chunk;
        m_pTransaction->Begin(kMseUndoChangeVoice);
        // The target counts from 1 and the chunk takes a voice from 0, so target 2 becomes voice
        // 1.
        pChunk->ChangeVoice(m_pTransaction, m_nChangeVoiceTarget - 1);
        if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk); pDuration && pDuration->GetMeasure())
            pDuration->GetMeasure()->Relayout(m_pTransaction, false, false);
        m_pTransaction->End();
        if (m_pPart)
            m_pPart->AutoSpaceAll(m_pTransaction);
        SyncWithScore();
    }
    if (nMode & kModeSelect) {
        m_nDragState = kMseDragBand;
        // Without the control bit the old selection object is dropped. With it the object is still
        // in place when the selection is rebuilt below.
        if (!(nFlags & kMseFlagControl) && m_pSelection) {
            if (m_pPart)
                m_pPart->ClearSelection();
            m_pSelection.reset();
        }
        EnsureCursor();
        if (m_pPart)
            m_pPart->ClearSelection();
        // The pending list of an earlier band goes before a new band starts, so its elements do
        // not mix with the new ones.
        DropPendingSelection();
        RebuildSelectionFromBand(true, false);
        m_pRubberBand = std::make_unique<CSelectionRect>();
        m_pRubberBand->Start(click);
        m_dragPoint = click;
    }
    if ((nMode & (kModePaste | kModePasteReplace)) && !bPlaying) {
        // Plain paste gives 0 and paste-replace 1; if both bits are set, plain paste wins.
        const int nPasteMode = (nMode & kModePaste) ? 0 : 1;
        if (m_pHotObject && m_pHotObject->chunk)
            PasteAtChunk(m_pHotObject->chunk, nPasteMode);
        else
            PasteAtPoint(click, nPasteMode);
    }
    // This comes after the select branch, so with both bits set the zoom rectangle replaces the
    // selection band.
    if (nMode & kModeZoom) {
        m_nDragState = kMseDragZoomRectangle;
        m_pRubberBand = std::make_unique<CSelectionRect>();
        m_pRubberBand->Start(click);
        m_dragPoint = click;
    } else {
        EnsureCursor();
        if (m_pPart)
            m_pPart->RefreshBarlinesAndUnmark();
    }
    // With hidden symbols on, the properties come before the visibility change, and a true result
    // ends the press. Otherwise the press goes on.
    if ((nMode & kModeProperties) && (nMode & kModeHiddenSymbols) && EditElementProperties(click))
        return TRUE;
    // An edit before may have laid the part out again and dropped the hot
    // object: the pressed element is found again (compared only), else the
    // element under the point.
    if ((nMode & kModeInsert) && (nMode & kModeHiddenSymbols) && EnsureCursor() && !m_pHotObject) {
        // Rows without hit rectangles are given them first, as the search for the earlier element
        // needs them. The old pointer serves only as a search key.
        if (pHotBefore && m_pPage) {
            for (SystemLayout* pLine : m_pPage->GetLines()) {
                for (StaffRowLayout* pRow : pLine ? pLine->GetRows() : std::vector<StaffRowLayout*>{}) {
                    if (pRow && !pRow->AreHitRectsBuilt())
                        pRow->BuildHitRects(false);
                }
            }
            m_pHotObject = FindHitRectOf(pHotBefore);
        }
        // The earlier element is gone from the page, so the one now under the point takes its
        // place.
        if (!m_pHotObject)
            UpdateHover(click, false, 0);
    }
    if ((nMode & kModeInsert) && (nMode & kModeHiddenSymbols) && EnsureCursor() && m_pHotObject &&
        m_pHotObject->chunk && m_pTransaction) {
        CChunk* pChunk = m_pHotObject->chunk;
        // The insert routine inverts a tool-less click's flag itself: the
        // press inverts it only when that did not happen.
        const bool bAlreadyInverted = bInsertRan && pChunk == pHotBefore && pChunk->IsHidden() != bHiddenBefore;
        const UINT nTool = pTools ? pTools->GetCurrentTool() : 0;
        if (!bAlreadyInverted &&
            pChunk->CanApplyTool(m_pHotObject, nMode & kMseHiddenToggleModes, static_cast<int>(nTool), false)) {
            // A note passes the change on to its stem, which is then treated as a duration. A null
            // stem fails both casts and nothing changes.
            if (auto* pNote = dynamic_cast<CNoteChunk*>(pChunk))
                pChunk = pNote->GetStem();
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk))
                pDuration->ChangeDurationVisibility(m_pTransaction, !pDuration->IsHidden());
            else if (auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk))
                pMeasureChunk->ChangeVisibility(m_pTransaction, !pMeasureChunk->IsHidden());
            SyncWithScore();
        }
    }
    // Without hidden symbols the properties open last, after the other modes have done their work,
    // and their result is not needed.
    if ((nMode & kModeProperties) && !(nMode & kModeHiddenSymbols))
        EditElementProperties(click);
    return TRUE;
}

// Starts the auto-scroll timer when the point reaches the edge of the client area. The scroll
// offset is subtracted first, as the point arrives in scrolled coordinates.
void ScoreEditingContext::ScrollTimerForPoint(CPoint pt)
{
    if (!m_pView)
        return;
    const CRect client = m_pView->GetClientArea();
    const CPoint scroll = m_pView->GetScrollOffset();
    const std::int64_t x = std::int64_t(pt.x) - scroll.x;
    const std::int64_t y = std::int64_t(pt.y) - scroll.y;
    // The timer is stopped on every call and started again only outside the limits, so moving back
    // inside ends the scrolling.
    m_pView->StopViewTimer(kTimerAutoScroll);
    // Top and bottom react slightly before the edge. With a client area from 0 to 600, y 0 and y
    // 599 scroll, while 1 and 598 do not.
    if (x < client.left || x > client.right || y < std::int64_t(client.top) + 1 || y > std::int64_t(client.bottom) - 2)
        m_pView->StartViewTimer(kTimerAutoScroll, 0);
}

// Stretches the band to the point and collects its contents into a new pending list that replaces
// the former one. It runs on each band move, so the highlight follows the rectangle.
void ScoreEditingContext::CollectBand(const ClickPoint& click)
{
    if (!m_pRubberBand)
        return;
    m_pRubberBand->MoveTo(click);
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    const DWORD nMode = pTools ? (pTools->GetMode() & kExclusiveModes) : 0;
    const UINT nTool = pTools ? pTools->GetCurrentTool() : 0;
    auto pNew = std::make_unique<SelectionList>();
    // The list is given the band's address; m_pRubberBand remains its owner.
    pNew->SetSelectionRect(m_pRubberBand.get());
    // The right band gathers whole measures and defers the view update by a timer. The other bands
    // gather single hits that suit the mode and tool.
    if (m_nDragState == kMseDragRightBand) {
        CollectMeasures(*pNew);
        if (m_pView)
            m_pView->StartViewTimer(kTimerDeferredUpdate, 50);
    } else {
        CollectHits(*pNew, nMode, nTool);
    }
    // The old highlight is removed before the new one is drawn. In the reverse order, elements in
    // both lists would end up without highlight.
    if (m_pPendingSelection)
        m_pPendingSelection->SetHighlight(*this, false);
    // An empty band leaves a null pending list, so a null test is enough to tell that nothing is
    // collected.
    if (pNew->IsEmpty())
        pNew.reset();
    else
        pNew->SetHighlight(*this, true);
    m_pPendingSelection = std::move(pNew);
}

// Moves the handle named by m_handleKey to the point, either in the current row alone or in all
// rows of the part that have a matching handle. If the key no longer names an item, nothing moves.
void ScoreEditingContext::DragShapeHandle(const ClickPoint& click, bool bAllRows)
{
    if (!m_pRow || !m_pTransaction)
        return;
    DisplayItem* pItem = m_pRow->FindDisplayItem(m_handleKey[0], m_handleKey[1], m_handleKey[2]);
    if (!pItem)
        return;
    m_drawContext.SetCurrentObject(m_pRow);
    // The height is converted in the staff frame that the handle's own anchor uses; an anchor
    // without staff bits is read on the own staff.
    const int nFlags = pItem->anchorY & kMseStaffFlagsFine;
    const int nFine = m_drawContext.YToPosition(click.y, nFlags != kMseOwnStaffFine, nFlags ? nFlags : kMseOwnStaffFine);
    if (!bAllRows) {
        pItem->DragTo(click.scoreX, nFine, m_pTransaction);
        return;
    }
    // Copied before the loop, because releasing the display items of the current row ends the item
    // they come from.
    const int nMode = pItem->kind;
    const int nCode = pItem->code;
    for (PageLayout* pPage : m_pScore->GetPages()) {
        // Pages that belong to other parts are left alone.
        if (!pPage || pPage->GetPart() != m_pPart)
            continue;
        for (SystemLayout* pLine : pPage->GetLines()) {
            for (StaffRowLayout* pRow : pLine ? pLine->GetRows() : std::vector<StaffRowLayout*>{}) {
                if (!pRow)
                    continue;
                pRow->ReleaseDisplayItems();
                pRow->BuildDisplayItems();
                DisplayItemPool* pPool = pRow->GetPools().displayItems;
                for (std::int32_t nIndex : pRow->GetDisplayList()) {
                    DisplayItem* pEach = pPool ? pPool->Get(nIndex) : nullptr;
                    // Only the first item of the same kind and code moves in each row, and the
                    // break goes on to the next row.
                    if (pEach && pEach->kind == nMode && pEach->code == nCode) {
                        pEach->DragTo(click.scoreX, nFine, m_pTransaction);
                        break;
                    }
                }
            }
        }
    }
}

// Gives the move to an open text editor, or else does what the drag state asks for. The hover
// branch returns true when the page or the hot element changed.
BOOL ScoreEditingContext::OnMouseMove(CPoint pt, UINT nFlags)
{
    if (m_pTextEditor) {
        CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr;
        m_pTextEditor->DragTo(pDC, pt, nFlags);
        if (pDC)
            m_pView->ReleaseOverlayDC(pDC);
        return (nFlags & kMseFlagLeft) != 0;
    }
    const ClickPoint click = ClickPoint::FromDevice(pt.x, pt.y, m_drawContext.GetScale());
    if (m_pView)
        m_pView->ShowPointerPosition(click);
    m_noteCursor.visible = false;
    UpdateInsertionCursor(pt);
    const bool bControl = (nFlags & kMseFlagControlOrMeta) != 0;
    switch (m_nDragState) {
    case kMseDragNone: {
        m_dragPoint = click;
        // Page and hot element are remembered before the update so that the return below can
        // compare them.
        const int nPage = m_nPageIndex;
        ChunkHitRect* pHot = m_pHotObject;
        TrackPage(pt);
        UpdateHover(click, bControl, 0);
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        if (pTools && !(pTools->GetMode() & (kModeHand | kModeZoom)) && EnsureCursor() && m_pRow) {
            m_drawContext.SetCurrentObject(m_pRow);
            const int p = m_drawContext.YToStaffPosition(click.y, false, 0x80000);
            const DWORD nMode = pTools->GetMode();
            // The middle line itself belongs to the upper half. A point there or above sets the
            // stem cursor bit, and the reverse mode swaps the two halves.
            bool bUp = p >= kMseMiddleLine;
            if (nMode & kModeStemReverse)
                bUp = !bUp;
            const DWORD nNew = bUp ? kModeStemCursor : 0;
            // The mode is written and the cursor refreshed only when the direction changes, not on
            // each move.
            if ((nMode & kModeStemCursor) != nNew) {
                pTools->SetMode(kModeStemCursor, nNew);
                if (m_pView)
                    m_pView->RefreshToolCursor();
            }
        }
        return nPage != m_nPageIndex || pHot != m_pHotObject;
    }
    case kMseDragShape:
    case kMseDragShapeAllRows: {
        m_dragPoint = click;
        // Playback or a handle that cannot be found makes the move do nothing, while the drag
        // itself stays open until the release.
        if (IsPlaying() || !EnsureCursor() || !m_pRow ||
            !m_pRow->FindDisplayItem(m_handleKey[0], m_handleKey[1], m_handleKey[2]))
            return FALSE;
        const bool bAllRows = m_nDragState == kMseDragShapeAllRows;
        // Paginating can replace the current row, so the cursor is settled again before the handle
        // is moved.
        if (bAllRows && m_pPart) {
            m_pPart->Repaginate();
            if (!EnsureCursor() || !m_pRow)
                return FALSE;
        }
        DragShapeHandle(click, bAllRows);
        if (m_pPart && m_pPart->GetManager())
            m_pPart->GetManager()->RefreshStaves();
        if (bAllRows) {
            RefreshPageLines();
            return TRUE;
        }
        // The row is laid out with the new shape before the key is looked up again, since the
        // change may have removed the handle.
        if (m_pLine)
            m_pLine->LayoutRows(false);
        EnsureCursor();
        if (m_pRow && m_pRow->FindDisplayItem(m_handleKey[0], m_handleKey[1], m_handleKey[2]))
            return TRUE;
        // The handle became another: the drag ends here.
        OnLButtonUp(pt);
        return TRUE;
    }
    // The band states share one path: scroll if needed, collect the contents, then draw the band.
    // The zoom rectangle below does the same without collecting.
    case kMseDragBand:
    case kMseDragRightBand:
    case kMseDragRange:
        m_dragPoint = click;
        ScrollTimerForPoint(pt);
        CollectBand(click);
        if (m_pView)
            DragRubberBand(click, m_pView->GetVisibleRect());
        return FALSE;
    case kMseDragZoomRectangle:
        m_dragPoint = click;
        ScrollTimerForPoint(pt);
        if (m_pView)
            DragRubberBand(click, m_pView->GetVisibleRect());
        return FALSE;
    case kMseDragVelocity: {
        if (!EnsureCursor() || !m_pRow)
            return FALSE;
        m_drawContext.SetCurrentObject(m_pRow);
        // Both ends are made relative to the left edge of the row: with the edge at 200, a point
        // at 350 becomes 150.
        const int nStart = m_pRow->GetExtent().left;
        const int ya = m_drawContext.YToPosition(m_dragPoint.y, true, kMseOwnStaffFine);
        const int yb = m_drawContext.YToPosition(click.y, true, kMseOwnStaffFine);
        // Velocities follow the line from the last point to this one, so a fast move leaves no
        // notes between them untouched.
        const bool bChanged = m_pRow->SetVelocitiesAlongLine(m_pTransaction, m_dragPoint.scoreX - nStart, ya,
                                                             click.scoreX - nStart, yb);
        m_dragPoint = click;
        return bChanged ? TRUE : FALSE;
    }
    case kMseDragTempo: {
        if (!EnsureCursor() || !m_pRow)
            return FALSE;
        m_drawContext.SetCurrentObject(m_pRow);
        const int nStart = m_pRow->GetExtent().left;
        const int xa = m_dragPoint.scoreX - nStart;
        // A point left of the row counts as its start, 0.
        const int xb = std::max(0, click.scoreX - nStart);
        const int fa = m_drawContext.YToPosition(m_dragPoint.y, false, kMseOwnStaffFine);
        bool bChanged = false;
        // A purely vertical move covers no time and sets no tempo points.
        if (xb != xa)
            bChanged = SetTempoPointsInRange(xa, fa, xb);
        // The next segment starts at this point, but scoreY keeps the value it had at the press.
        const int nKeptY = m_dragPoint.scoreY;
        m_dragPoint = click;
        m_dragPoint.scoreY = nKeptY;
        return bChanged ? TRUE : FALSE;
    }
    default:
        m_dragPoint = click;
        return FALSE;
    }
}

// Finishes whatever drag is running and resets the state. OnMouseMove also calls it when a dragged
// handle has disappeared.
void ScoreEditingContext::OnLButtonUp(CPoint)
{
    const bool bPlaying = IsPlaying();
    EnsureCursor();
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    const DWORD nMode = pTools ? pTools->GetMode() : 0;
    if (m_nDragState == kMseDragBand || m_nDragState == kMseDragRange) {
        RebuildSelectionFromBand(true, false);
        if (m_pSelection)
            m_pSelection->SetOrigin(SelectionList::kByLeftBand);
        // A plain band is finished here and the state goes to none, so the tests below pass it by.
        // A range keeps its band and goes on to the next step.
        if (m_nDragState == kMseDragBand) {
            if (m_pSelection)
                m_pSelection->SelectAll();
            EnsureCursor();
            m_pRubberBand.reset();
            m_nDragState = kMseDragNone;
            m_noteCursor.eraseSkip = 1;
            if (m_pPart)
                m_pPart->RefreshBarlinesAndUnmark();
        }
    }
    if (m_nDragState == kMseDragRange) {
        // The range tools are applied before the band is ended, and only in insert mode while
        // nothing plays.
        if (!bPlaying && (nMode & kModeInsert) && m_pSelection)
            ApplyRangeTools(*m_pSelection);
        EndRubberBand(true);
    }
    // The view reads the band before it is destroyed.
    if (m_nDragState == kMseDragZoomRectangle && m_pRubberBand) {
        if (m_pView)
            m_pView->ZoomToBand(*m_pRubberBand);
        EnsureCursor();
        m_pRubberBand.reset();
    }
    // Pagination and staff refresh run while the group is still open. During playback this block
    // is skipped and the loop at the end closes the group.
    if ((m_nDragState == kMseDragShape || m_nDragState == kMseDragShapeAllRows) && !bPlaying && m_pTransaction &&
        m_pTransaction->GetDepth() > 0) {
        if (m_pPart)
            m_pPart->Repaginate();
        EnsureCursor();
        if (m_pPart && m_pPart->GetManager())
            m_pPart->GetManager()->RefreshStaves();
        RefreshPageLines();
        m_pTransaction->End();
    }
    // The depth test keeps End from being called when no group is open.
    if (m_nDragState == kMseDragVelocity && m_pTransaction && m_pTransaction->GetDepth() > 0)
        m_pTransaction->End();
    if (m_nDragState == kMseDragTempo) {
        if (m_pTransaction && m_pTransaction->GetDepth() > 0)
            m_pTransaction->End();
        RefreshPageLines();
        if (m_pPart)
            m_pPart->Repaginate();
    }
    if (m_pView)
        m_pView->StopViewTimer(kTimerAutoScroll);
    m_nDragState = kMseDragNone;
    m_noteCursor.eraseSkip = 3;
    // A group a press left open becomes one undo step.
    while (m_pTransaction && m_pTransaction->GetDepth() > 0)
        m_pTransaction->End();
}

// Takes the highlight off, then sends a move at (-1, -1) without buttons, so the hover state is
// updated for a point off the page. With a text editor open that move goes to the editor instead.
void ScoreEditingContext::OnMouseLeave()
{
    if (m_pHotObject) {
        SetHighlight(m_pHotObject, false);
        m_pHotObject = nullptr;
    }
    OnMouseMove(CPoint(-1, -1), 0);
}

} // namespace bv
