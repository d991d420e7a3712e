// The editing context's selection: collecting measures and drawn items
// under the band, the rebuilds of the selection, clearing it, and the
// clipboard commands on it.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "SelectionList.h"
#include "TextEditor.h"

#include "GDI/DC.h"
#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace bv {

namespace editingselection_detail {

constexpr int kSelUndoDeleteSelection = 44043;

// The copier sits in a function-local static, built on the first call and shared by
// SetScoreClipboardCopier and CopySelectionToClipboard.
ScoreClipboardCopier& clipboardCopier()
{
    static ScoreClipboardCopier s_copier;
    return s_copier;
}

// The objects a part's collection gives: measures to the measures, every
// other object to the chunks.
void selAddCollected(SelectionList& list, const std::vector<CScoreObject*>& objects)
{
    for (CScoreObject* pObject : objects) {
        if (auto* pMeasure = dynamic_cast<CMeasure*>(pObject))
            list.AddMeasureEntry(pMeasure);
        else if (auto* pChunk = dynamic_cast<CChunk*>(pObject))
            list.Add(pChunk);
    }
}

} // namespace editingselection_detail

// Installs a new copier and hands back the old one, so a caller can put it back later. An empty
// copier switches the part copy off, since CopySelectionToClipboard tests it before the call.
ScoreClipboardCopier SetScoreClipboardCopier(ScoreClipboardCopier copier)
{
    ScoreClipboardCopier previous = std::move(editingselection_detail::clipboardCopier());
    editingselection_detail::clipboardCopier() = std::move(copier);
    return previous;
}

// Takes over the list and destroys the one pending before. While it is set, CollectPending
// collects nothing, and callers such as RebuildSelectionFromBand adopt this list instead.
void ScoreEditingContext::SetPendingSelection(std::unique_ptr<SelectionList> pList)
{
    m_pPendingSelection = std::move(pList);
}

// Adds the measures that each page of the current part finds in the list's selection rectangle, so
// the rectangle must be set before the call. The result is in the list; the return value is FALSE
// on both paths.
BOOL ScoreEditingContext::CollectMeasures(SelectionList& list)
{
    if (!EnsureCursor() || !m_pPart)
        return FALSE;
    for (PageLayout* pPage : m_pPart->GetPages()) {
        if (pPage)
            pPage->CollectMeasuresInRect(list, m_drawContext);
    }
    list.ExpandToMeasureBlock(m_pPart->GetManager());
    return FALSE;
}

// Gathers into a separate list with the same rectangle first, so that hits whose chunk refuses the
// mode and tool never reach the caller's list. It returns FALSE whether or not something was
// found.
BOOL ScoreEditingContext::CollectHits(SelectionList& list, DWORD nMode, UINT nTool)
{
    if (!EnsureCursor() || !m_pPart)
        return FALSE;
    SelectionList found;
    found.SetSelectionRect(list.GetSelectionRect());
    for (PageLayout* pPage : m_pPart->GetPages()) {
        if (pPage)
            pPage->CollectChunksInRect(found, m_drawContext, static_cast<int>(nMode), static_cast<int>(nTool), 0);
    }
    // Only the items whose chunk takes the mode and tool.
    for (ChunkHitRect* pHit : found.GetHits()) {
        if (pHit->chunk && pHit->chunk->CanApplyTool(pHit, nMode, static_cast<int>(nTool), false))
            list.AddHit(pHit);
    }
    return FALSE;
}

void ScoreEditingContext::HighlightMeasure(CMeasure* pMeasure, bool bOn)
{
    if (!pMeasure)
        return;
    if (bOn)
        pMeasure->MarkWhole();
    else
        pMeasure->UnmarkWhole();
    m_noteCursor.eraseSkip = 1;
    if (m_pView)
        m_pView->RepaintView();
}

void ScoreEditingContext::DropPendingSelection()
{
    m_pPendingSelection.reset();
}

// Hands a part to the copier only when exactly one part holds selected content. With marks in
// parts 0 and 2, nMarked ends at 2 and nothing is copied; with none it stays 0 and nothing is
// copied either.
void ScoreEditingContext::CopySelectionToClipboard()
{
    if (!m_pSelection || !m_pScore)
        return;
    m_pSelection->CollectAcceptedChunks(PaletteToolManager::Instance());
    CPart* pMarked = nullptr;
    int nMarked = 0;
    for (int i = 0; i < m_pScore->GetPartCount(); ++i) {
        CPart* pPart = m_pScore->GetPart(i);
        std::vector<CScoreObject*> selected;
        if (pPart)
            pPart->SelectContents(selected);
        if (!selected.empty()) {
            pMarked = pPart;
            ++nMarked;
        }
    }
    const ScoreClipboardCopier& copier = editingselection_detail::clipboardCopier();
    if (nMarked == 1 && copier)
        copier(pMarked);
}

void ScoreEditingContext::Copy()
{
    if (m_pTextEditor) {
        m_pTextEditor->Copy();
        return;
    }
    // Both copies need m_pSelection, which EndRubberBand(true) destroys below, so they come first.
    if (m_pSelection) {
        CopySelectionToClipboard();
        CopyPicture(m_pSelection->GetRectCorners());
    }
    EndRubberBand(true);
    if (m_pView) {
        m_pView->RefreshRulers();
        m_pView->RepaintView();
    }
}

// An open text editor takes the command for its own text. Otherwise the selection is copied before
// the delete removes it, and unlike Copy no picture is made.
void ScoreEditingContext::Cut()
{
    if (m_pTextEditor) {
        m_pTextEditor->Cut();
        return;
    }
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pSelection)
        CopySelectionToClipboard();
    m_pTransaction->Begin(editingselection_detail::kSelUndoDeleteSelection);
    m_pScore->DeleteSelection(m_pTransaction);
    m_pTransaction->End();
    // Without this reset the rebuild would adopt the old pending list instead of collecting anew.
    m_pPendingSelection.reset();
    RebuildSelectionFromBand(true, true);
    m_pScore->Repaginate(nullptr);
    EnsureCursor();
}

void ScoreEditingContext::EraseSelection()
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    m_pTransaction->Begin(editingselection_detail::kSelUndoDeleteSelection);
    m_pScore->DeleteSelection(m_pTransaction);
    m_pTransaction->End();
    m_pPendingSelection.reset();
    EndRubberBand(true);
}

// Accepts the corners in any order and draws one pixel per unit: left 300 and right 100 give nLeft
// 100 and a width of 200. An empty width or height returns a null image before anything is drawn.
QImage ScoreEditingContext::RenderPicture(const CRect& corners)
{
    const int nLeft = std::min(corners.left, corners.right);
    const int nRight = std::max(corners.left, corners.right);
    const int nTop = std::min(corners.top, corners.bottom);
    const int nBottom = std::max(corners.top, corners.bottom);
    const int w = nRight - nLeft;
    const int h = nBottom - nTop;
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    m_bRenderingPicture = true;
    {
        CDC dc;
        dc.Attach(new QPainter(&image));
        // The shift brings the point (nLeft, nTop) to pixel (0, 0), so the score can be drawn with
        // its own coordinates.
        dc.SetViewportOrg(-nLeft, -nTop);
        dc.IntersectClipRect(nLeft, nTop, nRight, nBottom);
        const CRect clip(nLeft, nTop, nRight, nBottom);
        if (EnsureCursor()) {
            DrawScore(&dc, &clip);
            DrawEditingOverlays(&dc);
        }
    }
    m_bRenderingPicture = false;
    return image;
}

void ScoreEditingContext::CopyPicture(const CRect& corners)
{
    const QImage image = RenderPicture(corners);
    if (QClipboard* pClipboard = QGuiApplication::clipboard()) {
        pClipboard->clear();
        pClipboard->setPixmap(QPixmap::fromImage(image));
    }
}

// With bRedraw the pending list, the part's marks and the selection go as well; without it only
// the band and the drag state end and the selection stays. The pending highlight is switched off
// while its list still exists.
void ScoreEditingContext::EndRubberBand(bool bRedraw)
{
    EnsureCursor();
    if (bRedraw) {
        if (m_pPendingSelection) {
            m_pPendingSelection->SetHighlight(*this, false);
            m_pPendingSelection.reset();
        }
        if (m_pPart)
            m_pPart->ClearSelection();
        m_pSelection.reset();
        if (m_pPart)
            m_pPart->RefreshBarlinesAndUnmark();
    }
    m_pRubberBand.reset();
    m_nDragState = 0;
    m_noteCursor.eraseSkip = 1;
}

void ScoreEditingContext::SetBandToPage()
{
    if (m_pSelection)
        m_pSelection->SetRectCorners(m_drawContext.GetPageRect(m_nPageIndex));
}

// Fills a new pending list unless one is already set, in which case collect is not called. An
// empty result is dropped, so null means that nothing was found.
void ScoreEditingContext::CollectPending(const std::function<void(SelectionList&)>& collect)
{
    if (m_pPendingSelection)
        return;
    m_pPendingSelection = std::make_unique<SelectionList>();
    collect(*m_pPendingSelection);
    if (m_pPendingSelection->IsEmpty())
        m_pPendingSelection.reset();
}

void ScoreEditingContext::SelectRange(int nFirstBar, int nLastBar, int c)
{
    if (!EnsureCursor() || !m_pPart)
        return;
    if (m_pSelection)
        m_pSelection->ClearObjects();
    if (m_pPendingSelection)
        m_pPendingSelection->ClearChunks();
    CollectPending([&](SelectionList& list) {
        list.ClearChunks();
        std::vector<CScoreObject*> objects;
        m_pPart->SelectMeasures(objects, nFirstBar, nLastBar, c);
        editingselection_detail::selAddCollected(list, objects);
    });
    // The move leaves the pending list null for the next collection and makes m_pSelection null
    // when nothing was found.
    m_pSelection = std::move(m_pPendingSelection);
}

// SetBandToPage works only on an existing selection, so it has to follow SelectRange.
void ScoreEditingContext::SelectAll()
{
    SelectRange(-1, -1, -1);
    SetBandToPage();
    if (m_pSelection)
        m_pSelection->SelectAll();
    UpdateViews();
}

// Selects bars on the staff of the current row, or passes -1 as the staff when there is no row.
// The corners of the earlier selection are kept and given to the new one.
void ScoreEditingContext::SelectBars(int nFirstBar, int nLastBar)
{
    if (!EnsureCursor() || !m_pPart)
        return;
    CRect band;
    if (m_pSelection) {
        band = m_pSelection->GetRectCorners();
        m_pPart->ClearSelection();
        m_pSelection.reset();
    }
    m_pPart->ClearSelection();
    m_pScore->RefreshBarlinesAndUnmark();
    const int nStaff = m_pRow ? m_pRow->StaffIndex() : -1;
    CollectPending([&](SelectionList& list) {
        std::vector<CScoreObject*> objects;
        m_pPart->SelectMeasures(objects, nFirstBar, nLastBar, nStaff);
        editingselection_detail::selAddCollected(list, objects);
    });
    m_pSelection = std::move(m_pPendingSelection);
    if (m_pSelection) {
        m_pSelection->SelectAll();
        m_pSelection->SetRectCorners(band);
    }
}

// Rebuilds the list from what the part itself has marked, so unlike RebuildSelectionFromBand it
// must not clear those marks first.
void ScoreEditingContext::RebuildSelectionFromMarks()
{
    if (!EnsureCursor() || !m_pPart)
        return;
    CRect band;
    CSelectionRect* pBand = nullptr;
    if (m_pSelection) {
        band = m_pSelection->GetRectCorners();
        pBand = m_pSelection->GetSelectionRect();
        m_pSelection->ClearObjects();
    }
    CollectPending([&](SelectionList& list) {
        std::vector<CScoreObject*> objects;
        m_pPart->SelectContents(objects);
        editingselection_detail::selAddCollected(list, objects);
    });
    if (!m_pPendingSelection) {
        m_pSelection.reset();
        return;
    }
    m_pSelection = std::make_unique<SelectionList>(*m_pPendingSelection);
    m_pSelection->SetSelectionRect(pBand);
    m_pSelection->SetRectCorners(band);
}

// Replaces the selection with what the band covers: bHits takes single items for the current tool,
// bMeasures whole measures. A pending list still set is adopted instead, which is why Cut and
// OnRButtonDown drop it first.
void ScoreEditingContext::RebuildSelectionFromBand(bool bHits, bool bMeasures)
{
    if (!EnsureCursor() || !m_pPart)
        return;
    if (m_pSelection) {
        m_pPart->ClearSelection();
        m_pSelection->ClearObjects();
    }
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    const DWORD nMode = pTools ? (pTools->GetMode() & kExclusiveModes) : 0;
    const UINT nTool = pTools ? pTools->GetCurrentTool() : 0;
    CollectPending([&](SelectionList& list) {
        list.SetSelectionRect(m_pRubberBand.get());
        if (bHits)
            CollectHits(list, nMode, nTool);
        if (bMeasures)
            CollectMeasures(list);
    });
    m_pSelection = std::move(m_pPendingSelection);
    if (!m_pSelection)
        return;
    if (m_pSelection->GetSelectionRect())
        m_pSelection->SetSelectionRect(m_pSelection->GetSelectionRect());
    m_pSelection->CollectAcceptedChunks(pTools);
    m_pSelection->SelectAll();
}

} // namespace bv
