// Opening the in-place text editor on a new text, an existing text or a
// lyric line, committing what was typed as one undo group, and picking up
// the palette tool of a clicked object.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "TextEditor.h"

#include "AfxGlobals.h"
#include "GDI/DC.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"

#include <cmath>

namespace bv {

namespace editingtext_detail {

// Labels for the undo group that CommitTextEntry opens; only the two insertions choose between
// them.
constexpr int kTxtUndoInsertRehearsal = 44039;
constexpr int kTxtUndoInsertText = 44125;
constexpr int kTxtKindNewText = 1;
constexpr int kTxtKindText = 2;
constexpr int kTxtKindFirstLyric = 3;
constexpr int kTxtKindLastLyric = 12;
constexpr int kTxtKindNewRehearsal = 14;
constexpr int kTxtKindRehearsal = 15;
// A single bit, passed to SetMode as the mask and also as the value when switching on; switching
// off passes the same mask with 0.
constexpr DWORD kTxtModePicking = 0x4000;

// Takes a 64-bit value so that callers can add two coordinates before scaling without int
// overflow. The result is cut toward zero: 333 at 150 percent is 499.5 and gives 499, and -333
// gives -499.
int txtScaled(std::int64_t n, double dZoom)
{
    return static_cast<int>(std::trunc(static_cast<double>(n) * dZoom / 100.0));
}

// Reverses txtScaled only approximately, because both truncate: 499 at 150 percent comes back as
// 332, not 333. A zoom of zero or less gives 0 instead of a division by zero.
int txtUnscaled(int n, double dZoom)
{
    return dZoom > 0.0 ? static_cast<int>(std::trunc(n * 100.0 / dZoom)) : 0;
}

} // namespace editingtext_detail

using namespace editingtext_detail;

// Only the editor is created here. The score stays without a new text until CommitTextEntry, which
// takes the insertion point from the editor's origin and inserts only for the two "new" kinds.
void ScoreEditingContext::BeginNewText(const ClickPoint& click, int nKind)
{
    UpdateHover(click, false, 0);
    if (!EnsureCursor())
        return;
    m_nTextEntryKind = nKind;
    m_pTextEditor = std::make_unique<CTextEditor>(click.x, click.y, GetZoom(), m_pView, m_drawContext.GetTextStyles());
    // The style sits on the editor's own text, which the commit hands to ChangeText, so it reaches
    // the inserted mark.
    if (nKind == kTxtKindNewRehearsal)
        m_pTextEditor->GetText().SetStyle(kRehearsalTextStyle);
}

// Returns what ClickAt reports for the click. False therefore has two meanings: no text chunk or
// row, with no editor opened, or an editor that is open although the click was not accepted. The
// commit finds the chunk through m_pHotObject, so pHot has to be that same object.
bool ScoreEditingContext::BeginTextEdit(const ClickPoint& click, ChunkHitRect* pHot, int nKind)
{
    auto* pText = pHot ? dynamic_cast<CTextChunk*>(pHot->chunk) : nullptr;
    if (!pText || !pHot->row)
        return false;
    m_nTextEntryKind = nKind;
    pText->SetBeingEdited(true);
    const double z = GetZoom();
    m_drawContext.SetCurrentObject(pHot->row);
    // The hit rectangle's left is relative to the row, so the row's left edge is added before
    // scaling. Its bottom is a staff position rather than a pixel value, hence the separate
    // conversion for y.
    const int x = txtScaled(std::int64_t(pHot->row->GetExtent().left) + pHot->left, z);
    const int y = m_drawContext.FinePositionToY(pHot->bottom);
    m_pTextEditor = std::make_unique<CTextEditor>(x, y, z, m_pView, m_drawContext.GetTextStyles());
    m_pTextEditor->SetText(pText->GetTextData());
    m_pTextEditor->ClampCaret();
    CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr;
    if (pDC)
        m_pTextEditor->Draw(pDC, true);
    // Runs even when there is no overlay DC, with pDC null; the DC is released only afterwards
    // because this call still uses it.
    const bool bInside = m_pTextEditor->ClickAt(pDC, CPoint(click.x, click.y), true);
    if (pDC)
        m_pView->ReleaseOverlayDC(pDC);
    return bInside;
}

void ScoreEditingContext::BeginLyricEdit(ChunkHitRect* pHot, int nKind)
{
    auto* pEvent = pHot ? dynamic_cast<CVerticalEventChunk*>(pHot->chunk) : nullptr;
    if (!pEvent || !pHot->row || nKind < kTxtKindFirstLyric || nKind > kTxtKindLastLyric)
        return;
    m_nTextEntryKind = nKind;
    const int nLine = nKind - kTxtKindFirstLyric;
    const double z = GetZoom();
    CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr;
    // The context is attached just for the lyric line calculation and is detached before the DC
    // goes back to the view.
    if (pDC)
        m_drawContext.Attach(pDC, false, false);
    m_drawContext.SetCurrentObject(pHot->row);
    const int y = m_drawContext.LyricLineY(pEvent->GetLyricBase(), nLine, 0);
    const int x = txtScaled(std::int64_t(pHot->row->GetExtent().left) + pHot->left, z);
    if (pDC) {
        m_drawContext.Detach();
        m_pView->ReleaseOverlayDC(pDC);
    }
    const LyricEntry lyric = pEvent->GetLyric(nLine);
    m_pTextEditor = std::make_unique<CTextEditor>(x, y, z, m_pView, m_drawContext.GetTextStyles());
    m_pTextEditor->SetText(TextData(TextData::FromUtf8(std::string(lyric.m_strText.GetString())), 1));
    m_pTextEditor->SetCaret(INT_MAX, 0);
    // Tells the event which line is in the editor. CommitTextEntry resets this with -1, since 0 is
    // a valid line.
    pEvent->SetEditedLyricLine(nLine);
    // The separator kept with the lyric travels through the editor, and the commit writes it back
    // together with the text.
    m_pTextEditor->SetSeparator(lyric.m_chKind);
}

// Writes the typed text according to m_nTextEntryKind and then closes the editor, even if nothing
// could be written. Without an open editor it does nothing, not even a relayout.
void ScoreEditingContext::CommitTextEntry(bool bRelayout)
{
    if (!m_pTextEditor)
        return;
    EnsureCursor();
    const double z = GetZoom();
    const CPoint anchor = m_pTextEditor->GetOrigin();
    const CPoint score(txtUnscaled(anchor.x, z), txtUnscaled(anchor.y, z));
    const TextData& text = m_pTextEditor->GetText();
    CChunk* pHotChunk = m_pHotObject ? m_pHotObject->chunk : nullptr;

    // An empty new text is dropped before Begin, so no undo group is started for it.
    if ((m_nTextEntryKind == kTxtKindNewText || m_nTextEntryKind == kTxtKindNewRehearsal) && m_pRow && m_pTransaction &&
        !text.IsEmpty()) {
        m_drawContext.SetCurrentObject(m_pRow);
        // Uses the zoomed anchor, while the measure lookup below takes the unscaled x.
        const int v = m_drawContext.YToPosition(anchor.y, false, 0x8000000);
        EditTransaction& transaction = *m_pTransaction;
        transaction.Begin(m_nTextEntryKind == kTxtKindNewRehearsal ? kTxtUndoInsertRehearsal : kTxtUndoInsertText);
        // A bar without usable width takes no text, as a click outside
        // every measure.
        std::int32_t nTime = 0;
        if (CMeasure* pMeasure = MeasureAndTimeAt(score.x, true, nTime)) {
            // Showing the measure goes through the same transaction as the insertion, so both
            // belong to one undo group.
            if (!pMeasure->IsShown())
                pMeasure->SetShown(&transaction, true);
            CTextChunk* pNew = m_nTextEntryKind == kTxtKindNewRehearsal
                                   ? InsertRehearsalMark(&transaction, pMeasure, nTime)
                                   : InsertText(&transaction, pMeasure, nTime);
            if (pNew) {
                pNew->ChangeText(&transaction, text);
                pNew->ChangePitch(&transaction, v);
            }
        }
        transaction.End();
    } else if (m_nTextEntryKind == kTxtKindText || m_nTextEntryKind == kTxtKindRehearsal) {
        // The cast of a null chunk yields null, so a lost hot object simply skips the write.
        if (auto* pText = dynamic_cast<CTextChunk*>(pHotChunk); pText && m_pTransaction) {
            pText->Unmark();
            if (text.IsEmpty()) {
                pText->Delete(m_pTransaction);
            } else {
                pText->ChangeText(m_pTransaction, text);
                pText->SetBeingEdited(false);
            }
            // After a deletion the hot object would still refer to the removed chunk, so it is
            // dropped in both cases.
            m_pHotObject = nullptr;
        }
    } else if (m_nTextEntryKind >= kTxtKindFirstLyric && m_nTextEntryKind <= kTxtKindLastLyric) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pHotChunk)) {
            // An untouched lyric records no change, but the cleanup below still runs. A lyric that
            // was emptied is written as an empty string.
            if (m_pTextEditor->IsModified() && m_pTransaction) {
                const CString strText(TextData::ToUtf8(text.GetLine(0)).c_str());
                pEvent->ChangeLyricText(m_pTransaction, m_nTextEntryKind - kTxtKindFirstLyric, strText,
                                        m_pTextEditor->GetSeparator());
            }
            pEvent->SetEditedLyricLine(-1);
            pEvent->Unmark();
            m_pHotObject = nullptr;
        }
    }

    // The reference named text points into the editor and must not be used from here on.
    m_pTextEditor.reset();
    m_nTextEntryKind = 0;
    if (CDC* pDC = m_pView ? m_pView->GetOverlayDC() : nullptr) {
        m_drawContext.Attach(pDC, false, false);
        for (int i = 0; m_pScore && i < m_pScore->GetPartCount(); ++i) {
            if (CPart* pPart = m_pScore->GetPart(i))
                pPart->MeasureTextExtents(m_drawContext);
        }
        m_drawContext.Detach();
        m_pView->ReleaseOverlayDC(pDC);
    }
    UpdateViews();
    if (bRelayout) {
        if (m_pPart)
            m_pPart->Repaginate();
        EnsureCursor();
    }
}

// Both checks come before the picking mode is set. Every later path runs down to the final
// SetMode, so an early return added in between would leave the mode on.
void ScoreEditingContext::PickToolFromObject(const ClickPoint& click)
{
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!EnsureCursor() || !pTools)
        return;
    pTools->SetMode(kTxtModePicking, kTxtModePicking);
    bool bOfferSelector = false;
    const auto trigger = [&](UINT nId) {
        if (m_pView)
            m_pView->TriggerCommand(nId);
        else
            pTools->SelectTool(nId);
    };
    if (m_pHotObject && m_pHotObject->chunk) {
        CChunk* pChunk = m_pHotObject->chunk;
        pTools->ClearToolSelection(true);
        const int nId = pChunk->GetKindTool(m_pHotObject);
        // A reference to the shared palette values; they are filled in before the tool is
        // triggered so that they are in place when the command runs.
        PaletteCustomValues& values = GetPaletteCustomValues();
        if (nId == static_cast<int>(kToolCustomTime)) {
            if (auto* pTime = dynamic_cast<CTimeSignatureChunk*>(pChunk)) {
                values.nNumerator = static_cast<std::uint16_t>(pTime->GetNumerator());
                values.nDenominator = static_cast<std::uint16_t>(pTime->GetDenominator());
            }
        } else if (nId == static_cast<int>(kToolCustomGroup)) {
            // A triplet of 3 in the time of 2 stores 3 divisions and the value 2.
            if (auto* pTuplet = dynamic_cast<CTupletChunk*>(pChunk); pTuplet && pTuplet->GetTupletData()) {
                values.nDivisions = static_cast<std::uint16_t>(pTuplet->GetTupletData()->GetActualCount());
                values.nValue = static_cast<std::uint16_t>(pTuplet->GetTupletData()->GetNormalCount());
            }
        }
        // An object without a tool of its own triggers nothing here, yet its modifiers are still
        // applied below.
        if (nId > 0)
            trigger(static_cast<UINT>(nId));
        // All four modifiers are queried before the first one is sent, and they are sent in the
        // order beam, grace, dot, head; 0 means the object has none of that sort.
        for (int nModifier : {pChunk->GetBeamTool(m_pHotObject), pChunk->GetGraceTool(m_pHotObject),
                              pChunk->GetDotTool(m_pHotObject), pChunk->GetHeadTool(m_pHotObject)}) {
            if (nModifier == 0)
                continue;
            if (m_pView)
                m_pView->PostCommand(static_cast<UINT>(nModifier));
            else
                pTools->SelectTool(static_cast<UINT>(nModifier));
        }
        bOfferSelector = true;
    } else if (m_pRow) {
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow->FindMeasureAtX(click.scoreX, nOffset, false);
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        // Tested before the multi-measure rest, so a measure that meets both conditions picks the
        // repeat tool.
        if (pMeasure && pMeasure->IsRepeatLast()) {
            pTools->ClearToolSelection(true);
            if (m_pView)
                m_pView->PostCommand(16473);
            else
                pTools->SelectTool(16473);
            bOfferSelector = true;
        } else if (pBar && pBar->GetMultiRest() != 0) {
            pTools->ClearToolSelection(true);
            GetPaletteCustomValues().nMeasureCount = static_cast<std::uint16_t>(pBar->GetMultiRest());
            trigger(kToolMultiRest);
            bOfferSelector = true;
        }
    }
    IPropertiesOwner* pApp = GetGlobalApp();
    // Needs a successful pick and a view; if there is no application object, the selector counts
    // as not suppressed.
    if (bOfferSelector && m_pView && !(pApp && pApp->GetOptionBool(kOptionSuppressSelector)))
        m_pView->ShowPaletteSelector();
    pTools->SetMode(kTxtModePicking, 0);
}

} // namespace bv
