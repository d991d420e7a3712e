// Keys and typed characters of the editing context: fret digits of a
// tablature note, the lyric editor's moves between syllables and lines,
// the open text editor, and the nudge of the selection.
#include "ScoreEditingContext.h"

#include "TextEditor.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/Keyboard.h"

namespace bv {

namespace editingkeys_detail {

constexpr UINT kKeyBackspace = 8;
constexpr UINT kKeyTab = 9;
constexpr UINT kKeyEnter = 13;
constexpr UINT kKeyShift = 16;
constexpr UINT kKeyEscape = 27;
constexpr UINT kKeySpace = 32;
constexpr UINT kKeyEnd = 35;
constexpr UINT kKeyLeft = 37;
constexpr UINT kKeyUp = 38;
constexpr UINT kKeyRight = 39;
constexpr UINT kKeyDown = 40;
constexpr UINT kKeyDelete = 46;

constexpr int kKeyFirstLyricKind = 3;
constexpr int kKeyLastLyricKind = 12;
constexpr int kKeyMaxLyricLines = 10;
constexpr int kKeyUndoSetLyric = 44129;
constexpr int kKeyUndoShape = 44090;

bool keyIsLyricKind(int nKind)
{
    return nKind >= kKeyFirstLyricKind && nKind <= kKeyLastLyricKind;
}

CVerticalEventChunk* keyEventOfHit(const ChunkHitRect* pHit)
{
    // A null hit and a hit on something other than a vertical event both end as null, so callers
    // need one test only.
    return pHit ? dynamic_cast<CVerticalEventChunk*>(pHit->chunk) : nullptr;
}

CVerticalEventChunk* keyNextEvent(const CVerticalEventChunk* pEvent)
{
    return pEvent ? dynamic_cast<CVerticalEventChunk*>(pEvent->GetNext(false, false)) : nullptr;
}

CVerticalEventChunk* keyPreviousEvent(const CVerticalEventChunk* pEvent)
{
    return pEvent ? dynamic_cast<CVerticalEventChunk*>(pEvent->GetPrevious(false, false)) : nullptr;
}

} // namespace editingkeys_detail

using namespace editingkeys_detail;

// Finds the hit rectangle of an event, laying the pages out once more if the first search fails.
// The result is still null for a null event or one that the fresh lists do not hold, and
// ReopenLyric accepts that null.
ChunkHitRect* ScoreEditingContext::LyricTarget(CChunk* pEvent)
{
    if (!pEvent)
        return nullptr;
    ChunkHitRect* pHit = FindHitRectOf(pEvent);
    if (!pHit) {
        // Not drawn yet: the pages are laid out into fresh lists first.
        RebuildDisplayLists();
        pHit = FindHitRectOf(pEvent);
    }
    return pHit;
}

// Moves the editor to another syllable: cursor and scroll position go to the hit first, then the
// entry of the given kind starts there. A null hit leaves everything as it is, so after a commit
// no editor is reopened.
void ScoreEditingContext::ReopenLyric(ChunkHitRect* pHit, int nKind, bool bCaretAtEnd)
{
    if (!pHit)
        return;
    SetCursorToHit(pHit);
    ScrollToHit(pHit, false, false);
    BeginLyricEdit(pHit, nKind);
    // The caret is placed by sending the editor an End key. Moves that come from the right ask for
    // it, so the user goes on at the near end of the text.
    if (bCaretAtEnd && m_pTextEditor)
        m_pTextEditor->OnKey(kKeyEnd, false);
}

bool ScoreEditingContext::OnChar(UINT nChar, UINT)
{
    // Digits go to the tablature note before any text editor sees them. Other characters fall
    // through to the editor tests below.
    if (CTabulatureNoteChunk* pNote = GetNumberTarget(); pNote && nChar >= '0' && nChar <= '9') {
        pNote->TypeFretDigit(m_pTransaction, static_cast<int>(nChar - '0'));
        BeginNumberEntry(pNote, false);
        return true;
    }
    if (!m_pTextEditor)
        return false;
    // These four characters end a syllable only in a lyric entry. In any other text they reach
    // InsertChar at the end like ordinary characters.
    if (keyIsLyricKind(m_nTextEntryKind) && (nChar == kKeyTab || nChar == ' ' || nChar == '-' || nChar == '_')) {
        const int nKind = m_nTextEntryKind;
        const int nLine = nKind - kKeyFirstLyricKind;
        m_pTextEditor->SetSeparator(static_cast<char>(nChar));
        // Read before the sign is inserted below, because the extender step must know whether the
        // user had typed text, not whether the editor now holds "_".
        const bool bEmpty = m_pTextEditor->GetText().IsEmpty();
        // A hyphen or underscore typed into an empty syllable becomes its text.
        if (bEmpty && (nChar == '-' || nChar == '_'))
            m_pTextEditor->InsertChar(static_cast<char32_t>(nChar), false);
        // A separator counts as a change even if no letter was typed. Tab alone leaves the
        // modified flag as it was, so stepping through syllables with it does not mark them.
        if (nChar != kKeyTab)
            m_pTextEditor->SetModified(true);
        // The event is taken before the commit and the new layout, since the walk to the next
        // syllable starts from it and not from the hot object of that moment.
        CVerticalEventChunk* pEvent = keyEventOfHit(m_pHotObject);
        // The outer group joins the committed syllable and a possible extender on the next event
        // into one undo step.
        if (m_pTransaction)
            m_pTransaction->Begin(kKeyUndoSetLyric);
        CommitTextEntry(false);
        CVerticalEventChunk* pNext = keyNextEvent(pEvent);
        // With "la" typed, "_" ends the syllable, the next event takes "_" as its text and the
        // editor opens on the event after that. In an empty editor the sign has already gone into
        // the current event, so no event is skipped.
        if (nChar == '_' && !bEmpty && pNext && m_pTransaction) {
            // An extender over one event: it takes "_" and the editor goes on.
            pNext->ChangeLyricText(m_pTransaction, nLine, CString("_"), '_');
            pNext = keyNextEvent(pNext);
        }
        // The rows are laid out with the new text before the next hit is looked up, so the editor
        // opens at the new place.
        if (m_pLine)
            m_pLine->LayoutRows(false);
        // After the last event the editor stays closed, yet the character still counts as handled.
        if (pNext)
            ReopenLyric(LyricTarget(pNext), nKind, false);
        if (m_pTransaction)
            m_pTransaction->End();
        return true;
    }
    return m_pTextEditor->InsertChar(static_cast<char32_t>(nChar), false);
}

// Offers a key to the number entry first, then to Escape, the lyric moves and at last the open
// editor. The result tells whether the key was used.
bool ScoreEditingContext::OnKeyDown(UINT nKey, UINT)
{
    if (CTabulatureNoteChunk* pNote = GetNumberTarget()) {
        if (nKey == kKeyDelete || nKey == kKeyBackspace) {
            pNote->EraseFretDigit(m_pTransaction);
            BeginNumberEntry(pNote, false);
            return true;
        }
        // These keys finish the number entry but report false, so the caller can still act on
        // them.
        if (nKey == kKeyEnter || nKey == kKeyEscape || nKey == kKeySpace) {
            EndNumberEntry();
            return false;
        }
        // Digit keys are claimed without any change here, because OnChar types them when the
        // character arrives.
        return nKey >= '0' && nKey <= '9';
    }
    if (!m_pTextEditor)
        return false;
    if (nKey == kKeyEscape) {
        CommitTextEntry(true);
        return true;
    }
    // The high bit of GetKeyState is set while the key is held down.
    const bool bShift = (GetKeyState(static_cast<int>(kKeyShift)) & 0x8000) != 0;
    if (keyIsLyricKind(m_nTextEntryKind)) {
        const int nKind = m_nTextEntryKind;
        const int nLine = nKind - kKeyFirstLyricKind;
        CVerticalEventChunk* pEvent = keyEventOfHit(m_pHotObject);
        // Backspace joins back to the previous syllable only when nothing stands left of the
        // caret. Elsewhere it reaches the editor and erases a character.
        if (nKey == kKeyBackspace && m_pTextEditor->IsCaretAtStart()) {
            // Kept from before the commit as a fallback for the case that the event has no hit
            // afterwards.
            StaffRowLayout* pHotRow = m_pHotObject ? m_pHotObject->row : nullptr;
            if (m_pTransaction)
                m_pTransaction->Begin(kKeyUndoSetLyric);
            CommitTextEntry(false);
            if (m_pLine)
                m_pLine->LayoutRows(false);
            CVerticalEventChunk* pPrevious = keyPreviousEvent(pEvent);
            ChunkHitRect* pPreviousHit = nullptr;
            // Only the separator of the previous entry becomes a blank; its text is written back
            // unchanged.
            if (pPrevious && m_pTransaction) {
                // The hyphen or extender after the previous syllable goes.
                LyricEntry entry = pPrevious->GetLyric(nLine);
                entry.m_chKind = ' ';
                pPrevious->ChangeLyric(m_pTransaction, nLine, entry);
                pPreviousHit = LyricTarget(pPrevious);
            }
            // A lyric line left empty on the whole row goes from the row.
            ChunkHitRect* pEventHit = LyricTarget(pEvent);
            StaffRowLayout* pRow = pEventHit ? pEventHit->row : pHotRow;
            // The row is examined only when the caret leaves it, that is when there is no previous
            // hit or it lies on another row. While the caret stays in the row, the lyric line is
            // still being worked on and must not vanish.
            if (pEventHit && pRow && m_pTransaction && (!pPreviousHit || pPreviousHit->row != pRow)) {
                bool bEmpty = true;
                // One event with text on this line anywhere in the row is enough to keep the line.
                for (CMeasure* pMeasure : pRow->GetMeasures()) {
                    for (CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>{}) {
                        auto* pEach = dynamic_cast<CVerticalEventChunk*>(pChunk);
                        if (pEach && !pEach->GetLyric(nLine).m_strText.IsEmpty())
                            bEmpty = false;
                    }
                }
                if (bEmpty) {
                    for (CMeasure* pMeasure : pRow->GetMeasures()) {
                        for (CMeasureChunk* pChunk :
                             pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>{}) {
                            // Events that have no such line are passed over. For line index 1 the
                            // deletion touches only events with at least two lines.
                            if (auto* pEach = dynamic_cast<CVerticalEventChunk*>(pChunk);
                                pEach && nLine < pEach->GetLyricCount())
                                pEach->DeleteLyricLine(m_pTransaction, nLine);
                        }
                    }
                }
            }
            // The hit is looked up afresh after the deletions instead of reusing the earlier one.
            if (pPrevious) {
                if (ChunkHitRect* pHit = LyricTarget(pPrevious))
                    ReopenLyric(pHit, nKind, true);
            }
            if (m_pTransaction)
                m_pTransaction->End();
            return true;
        }
        // Enter goes to the first event of the row on the next lyric line. With Shift it first
        // inserts a lyric line into the events of the row.
        if (nKey == kKeyEnter) {
            StaffRowLayout* pRow = m_pRow;
            CommitTextEntry(false);
            if (m_pLine)
                m_pLine->LayoutRows(false);
            auto* pFirst = pRow ? dynamic_cast<CVerticalEventChunk*>(pRow->FirstVerticalEvent()) : nullptr;
            ChunkHitRect* pHit = LyricTarget(pFirst);
            // The measures are taken from the row of the fresh hit, not from the row remembered
            // before the commit.
            if (pHit && bShift && m_pTransaction) {
                int nLines = 0;
                for (CMeasure* pMeasure : pHit->row->GetMeasures()) {
                    for (CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>{}) {
                        if (auto* pEach = dynamic_cast<CVerticalEventChunk*>(pChunk))
                            nLines = std::max(nLines, pEach->GetLyricCount());
                    }
                }
                // The fullest event of the row decides: at ten lines nothing is inserted and Enter
                // acts as without Shift.
                if (nLines < kKeyMaxLyricLines) {
                    m_pTransaction->Begin(kKeyUndoSetLyric);
                    for (CMeasure* pMeasure : pHit->row->GetMeasures()) {
                        for (CMeasureChunk* pChunk :
                             pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>{}) {
                            if (auto* pEach = dynamic_cast<CVerticalEventChunk*>(pChunk))
                                pEach->InsertLyricLine(m_pTransaction, nLine);
                        }
                    }
                    m_pTransaction->End();
                    // The insertion changed the events, so the hit is looked up again before the
                    // editor opens on it.
                    pHit = LyricTarget(pFirst);
                }
            }
            // Kind 3 goes on to kind 4, while kind 12 has no next line and opens again on itself.
            if (pHit && nKind < kKeyLastLyricKind)
                ReopenLyric(pHit, nKind + 1, false);
            else if (pHit)
                ReopenLyric(pHit, nKind, false);
            return true;
        }
        // The arrows leave the syllable only from the matching end of the text; otherwise the
        // editor moves its own caret.
        if ((nKey == kKeyLeft && m_pTextEditor->IsCaretAtStart()) ||
            (nKey == kKeyRight && m_pTextEditor->IsCaretAtEnd())) {
            if (m_pTransaction)
                m_pTransaction->Begin(kKeyUndoSetLyric);
            CommitTextEntry(false);
            if (m_pLine)
                m_pLine->LayoutRows(false);
            // At either end of the events the target is null: the entry is committed, no editor
            // reopens, and the key still counts as handled.
            CVerticalEventChunk* pTarget = nKey == kKeyLeft ? keyPreviousEvent(pEvent) : keyNextEvent(pEvent);
            if (ChunkHitRect* pHit = LyricTarget(pTarget))
                ReopenLyric(pHit, nKind, nKey == kKeyLeft);
            if (m_pTransaction)
                m_pTransaction->End();
            return true;
        }
        if (nKey == kKeyUp || nKey == kKeyDown) {
            const int nNewKind = nKey == kKeyUp ? nKind - 1 : nKind + 1;
            // Up from kind 3 would give 2, so the editor stays open untouched and the key is
            // swallowed.
            if (keyIsLyricKind(nNewKind)) {
                CommitTextEntry(false);
                if (m_pLine)
                    m_pLine->LayoutRows(false);
                if (ChunkHitRect* pHit = LyricTarget(pEvent))
                    ReopenLyric(pHit, nNewKind, false);
            }
            return true;
        }
    }
    return m_pTextEditor->OnKey(nKey, bShift);
}

// Moves every selected voice of the part by signed steps inside one undo group, then paginates the
// part again and restores the cursor.
void ScoreEditingContext::NudgeSelection(int a, int b)
{
    if (!EnsureCursor() || !m_pPart || !m_pTransaction)
        return;
    CSystemManager* pManager = m_pPart->GetManager();
    if (!pManager)
        return;
    // The steps are bytes: 255 is one step down.
    const int nSteps = static_cast<signed char>(static_cast<unsigned char>(a));
    // Staff steps are read as signed bytes too: 1 stays 1 and 255 becomes -1.
    const int nStaffDelta = static_cast<signed char>(static_cast<unsigned char>(b));
    m_pTransaction->Begin(kKeyUndoShape);
    for (int i = 0; i < pManager->GetSystemCount(); ++i) {
        CSystem* pBar = pManager->GetSystem(i);
        for (int j = 0; pBar && j < pBar->GetMeasureCount(); ++j) {
            CMeasure* pMeasure = pBar->GetMeasure(j);
            // A move may re-sort the measure: the walk runs over a copy.
            const std::vector<CMeasureChunk*> chunks =
                pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>{};
            for (CMeasureChunk* pChunk : chunks) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                for (int nSlot = 0; pEvent && nSlot < kVoiceSlots; ++nSlot) {
                    CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
                    // Each voice slot is tested alone, so one voice of an event can move while the
                    // others stay.
                    if (!pVoice || !pVoice->IsSelected())
                        continue;
                    // A stem receives both the steps and the staff change, a rest only the steps.
                    if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
                        pStem->MoveVertically(m_pTransaction, nSteps, nStaffDelta);
                    else if (auto* pRest = dynamic_cast<CRestChunk*>(pVoice))
                        pRest->MoveVertically(m_pTransaction, nSteps);
                }
            }
        }
    }
    m_pTransaction->End();
    // Pagination waits until the group is closed, and the cursor is settled on the new layout
    // after it.
    m_pPart->Repaginate();
    EnsureCursor();
}

void ScoreEditingContext::PasteIntoText()
{
    if (m_pTextEditor)
        m_pTextEditor->Paste();
}

} // namespace bv
