// The editing context's hover: the staff row and the object under the
// mouse, the highlight of single objects, the note cursor of insert mode
// and which rows draw as active.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "TextEditor.h"

#include "AfxGlobals.h"
#include "GDI/DC.h"
#include "MIDI/Midi.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"
#include "WinApi/Keyboard.h"

#include <cmath>

namespace bv {

namespace editinghover_detail {

// The modes and the hidden-symbols bit the hover accepts objects for.
constexpr DWORD kHoverModes = 0x31BF58;
constexpr int kDrawBackground = 32;
constexpr int kBackgroundPasses = 10;

bool isRowTablature(const StaffRowLayout* pRow)
{
    return pRow && pRow->GetStaff() && pRow->GetStaff()->IsTablature();
}

} // namespace editinghover_detail

using editinghover_detail::isRowTablature;

bool ScoreEditingContext::IsRowLocked() const
{
    const PaletteToolManager* pTools = PaletteToolManager::Instance();
    const bool bShiftLock = pTools && (pTools->GetMode() & kModeTemporaryNudge) != 0 &&
                            (GetKeyState(16) & 0x8000) != 0;
    return bShiftLock || IsCapsLockOn();
}

void ScoreEditingContext::SetHighlight(ChunkHitRect* pHit, bool bOn, bool bUseRow)
{
    if (!pHit || !pHit->chunk)
        return;
    CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr;
    if (!pDC) {
        // Nothing to draw on: the mark shows at the next paint.
        if (bOn)
            pHit->chunk->Mark();
        else
            pHit->chunk->Unmark();
        if (m_pView)
            m_pView->RepaintView();
        return;
    }
    IPropertiesOwner* pApp = GetGlobalApp();
    const bool bShowActive = pApp && pApp->GetOptionBool(kOptionShowActiveStaff);
    const bool bTab = isRowTablature(m_pRow);
    if (m_pRow)
        m_noteCursor.EraseOn(pDC, m_pRow->GetExtent().left, *m_pRow, bTab);
    m_drawContext.Attach(pDC, false, false);
    const StaffRowLayout* pDrawRow = (bShowActive && bUseRow) ? m_pRow : nullptr;
    if (bOn) {
        pHit->chunk->Mark();
    } else {
        pHit->chunk->Unmark();
        // Wipes the highlighted rendering, smoothed edges included.
        for (int i = 0; i < editinghover_detail::kBackgroundPasses; ++i)
            pHit->chunk->DrawHitRects(m_drawContext, pDrawRow, editinghover_detail::kDrawBackground, 0);
    }
    pHit->chunk->DrawHitRects(m_drawContext, pDrawRow, 0, 0);
    m_drawContext.Detach();
    if (m_pRow)
        m_noteCursor.DrawOn(pDC, m_pRow->GetExtent().left, *m_pRow, bTab);
    m_pView->ReleaseOverlayDC(pDC);
}

bool ScoreEditingContext::UpdateHover(const ClickPoint& position, bool bNearest, int nExtra)
{
    if (m_pView && !m_pView->IsScorePane())
        return false;
    if (!EnsureCursor())
        return false;
    StaffRowLayout* pOldRow = m_pRow;
    if (!IsRowLocked() && m_pPage) {
        const CPoint pt(position.scoreX, position.y);
        StaffRowLayout* pRow = nullptr;
        SystemLayout* pLine = nullptr;
        const bool bFound = bNearest ? m_pPage->FindNearestRow(pt, m_drawContext, pRow, pLine)
                                     : m_pPage->FindRowAt(pt, m_drawContext, pRow, pLine);
        if (bFound && pRow && pLine) {
            const auto& lines = m_pPage->GetLines();
            const auto& rows = pLine->GetRows();
            m_pLine = pLine;
            m_nLineIndex = static_cast<int>(std::find(lines.begin(), lines.end(), pLine) - lines.begin());
            m_pRow = pRow;
            m_nRowIndex = static_cast<int>(std::find(rows.begin(), rows.end(), pRow) - rows.begin());
        }
    }
    const bool bRowChanged = m_pRow != pOldRow;
    if (bRowChanged && m_pHotObject) {
        SetHighlight(m_pHotObject, false);
        m_pHotObject = nullptr;
    }
    if (!m_pRow)
        return bRowChanged;
    m_drawContext.SetCurrentObject(m_pRow);
    const int p = m_drawContext.YToStaffPosition(position.y, true, 0x80000);
    if (!EditsVelocityControllers() && !EditsTempoControllers()) {
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        const DWORD nMode = pTools ? (pTools->GetMode() & editinghover_detail::kHoverModes) : 0;
        const int nTool = pTools ? static_cast<int>(pTools->GetCurrentTool()) : 0;
        if (!m_pRow->AreHitRectsBuilt())
            m_pRow->BuildHitRects(false);
        ChunkHitRect* pFound = nullptr;
        const std::int64_t x = std::int64_t(position.scoreX) - m_pRow->GetExtent().left;
        const std::int64_t y = std::int64_t(p) * 256;
        for (const PoolIndexList* pList : {&m_pRow->GetMainList(), &m_pRow->GetSpanningList()}) {
            for (std::int32_t nIndex : *pList) {
                ChunkHitRect* pRect = m_pRow->GetHitRect(nIndex);
                if (pRect && pRect->chunk && x >= pRect->left && x <= pRect->right && y >= pRect->top &&
                    y <= pRect->bottom && pRect->chunk->CanApplyTool(pRect, nMode, nTool, nExtra != 0)) {
                    pFound = pRect;
                    break;
                }
            }
            if (pFound)
                break;
        }
        if (pFound) {
            if (m_pHotObject && m_pHotObject != pFound)
                SetHighlight(m_pHotObject, false);
            if (m_pHotObject != pFound)
                SetHighlight(pFound, true);
            m_pHotObject = pFound;
            return bRowChanged;
        }
    }
    if (m_pHotObject) {
        PaletteToolManager* pTools = PaletteToolManager::Instance();
        const bool bKeepCluster = pTools && (pTools->GetMode() & kModeInsert) != 0 &&
                                  GetToolStateTable().IsActive(16409);
        if (!bKeepCluster) {
            SetHighlight(m_pHotObject, false);
            m_pHotObject = nullptr;
        }
    }
    return bRowChanged;
}

void ScoreEditingContext::RestoreHotHighlight()
{
    if (m_pHotObject)
        SetHighlight(m_pHotObject, true);
}

void ScoreEditingContext::UpdateInsertionCursor(CPoint ptView)
{
    if (!EnsureCursor())
        return;
    m_noteCursor.visible = false;
    m_noteCursor.SetContext(&m_drawContext);
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!pTools || (pTools->GetMode() & kModeInsert) == 0 || EditsVelocityControllers() || EditsTempoControllers())
        return;
    const ToolStateTable& table = GetToolStateTable();
    const bool bCluster = table.IsActive(16409);
    if (!pTools->FindSelectedTool(16400, 16408) && !bCluster)
        return;
    const double z = m_drawContext.GetScale();
    bool bVisible = ptView.x >= 0 && ptView.y >= 0;
    CPoint ptScore(z > 0 ? static_cast<int>(std::trunc(ptView.x * 100.0 / z)) : 0,
                   z > 0 ? static_cast<int>(std::trunc(ptView.y * 100.0 / z)) : 0);
    if (!m_pRow)
        return;
    m_drawContext.SetCurrentObject(m_pRow);
    const int nRowStart = m_pRow->GetExtent().left;
    if (m_pHotObject && m_pHotObject->chunk) {
        // Snaps to the hovered chord.
        ptScore.x = m_pHotObject->right + nRowStart - 4;
        ptView.x = static_cast<int>(std::trunc(ptScore.x * z / 100.0));
    } else if (bCluster) {
        bVisible = false;
        m_noteCursor.eraseSkip = 1;
    }
    if (ptScore.x < m_pRow->GetExtent().left || ptScore.x > m_pRow->GetExtent().right)
        bVisible = false;
    m_noteCursor.visible = bVisible;
    if (!bVisible)
        return;
    m_noteCursor.currentView = ptView;
    m_noteCursor.currentScore = ptScore;
    if (m_pView) {
        if (CDC* pDC = m_pView->GetOverlayDC()) {
            m_noteCursor.DrawOn(pDC, nRowStart, *m_pRow, isRowTablature(m_pRow));
            m_pView->ReleaseOverlayDC(pDC);
        }
    }
    m_noteCursor.previousView = ptView;
    m_noteCursor.previousScore = ptScore;
}

bool ScoreEditingContext::IsRowActive(const StaffRowLayout* pRow) const
{
    if (!pRow)
        return false;
    if ((m_pView && m_pView->IsFollowingPlayback()) || m_bRenderingPicture || m_bPrinting)
        return true;
    if (EditsVelocityControllers() || EditsTempoControllers())
        return false;
    if (IsRowLocked() && pRow != m_pRow)
        return false;
    IPropertiesOwner* pApp = GetGlobalApp();
    if (!(pApp && pApp->GetOptionBool(kOptionShowActiveStaff)))
        return true;
    if (m_bMarkCurrentLine)
        return pRow->GetLine() == m_pLine;
    if (pRow != m_pRow) {
        const PaletteToolManager* pTools = PaletteToolManager::Instance();
        const DWORD nMode = pTools ? pTools->GetMode() : 0;
        const CMidi* pMidi = m_pScore ? m_pScore->GetMidi() : nullptr;
        return (nMode & (kModeHand | kModeZoom)) != 0 || (pMidi && pMidi->IsPlaying());
    }
    return true;
}

void ScoreEditingContext::DrawEditingOverlays(CDC* pDC)
{
    if (pDC && m_pTextEditor)
        m_pTextEditor->Draw(pDC, !m_bRenderingPicture);
}

} // namespace bv
