// Key signatures and clefs a measure sets or hands on, and the measure's
// answers to the MIDI model.
#include "Score/Model/Measure.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

// Ids come from the system manager when there is one, else from the transaction. With neither, the
// result is 0.
std::uint32_t CMeasure::NewObjectId(EditTransaction* pTransaction) const
{
    if (CSystemManager* pManager = GetSystemManager())
        return pManager->NewId();
    return pTransaction ? pTransaction->NewObjectId() : 0;
}

// Returns at once when the key in force already has this count and kind, so no edit is recorded.
// With bKeepNext the next measure keeps the key it had. If this measure and the next share a key
// of count 2 and this one is set to 3, the next would follow to 3, so it is given its own key of
// count 2 again.
CKeySignatureChunk* CMeasure::SetKeySignature(EditTransaction* pTransaction, int nCount, int nKind, bool bKeepNext)
{
    if (m_pKeySignature && m_pKeySignature->GetCount() == nCount && m_pKeySignature->GetFamily() == nKind)
        return m_pKeySignature;
    CMeasure* pNext = bKeepNext ? GetNextMeasure() : nullptr;
    CKeySignatureChunk* pNextKey = pNext ? pNext->GetKeySignatureChunk() : nullptr;
    const bool bRemembered = pNextKey != nullptr;
    const int nNextCount = pNextKey ? pNextKey->GetCount() : 0;
    const int nNextKind = pNextKey ? pNextKey->GetFamily() : 0;
    // A key that starts in an earlier measure is shared with that measure, so changing it in place
    // would alter the music before this one. A new chunk is inserted here first.
    if (!m_pKeySignature || !m_pKeySignature->StartsIn(this))
        bv::InsertKeySignature(pTransaction, NewObjectId(pTransaction), this);
    if (m_pKeySignature)
        m_pKeySignature->ChangeKey(pTransaction, nCount, nKind, true);
    if (bRemembered) {
        // The pointer is read again because the insertion above can change which key chunk the
        // next measure refers to. The nested call passes false, so the repair stops after one
        // measure.
        pNextKey = pNext->GetKeySignatureChunk();
        if (!pNextKey || pNextKey->GetCount() != nNextCount || pNextKey->GetFamily() != nNextKind)
            pNext->SetKeySignature(pTransaction, nNextCount, nNextKind, false);
    }
    return m_pKeySignature;
}

// Key and clef move independently, and each moves only if it begins in this measure and pOther has
// none of its own to lose.
void CMeasure::CarryKeyAndClefTo(EditTransaction* pTransaction, CMeasure* pOther)
{
    if (!pOther || pOther == this)
        return;
    CKeySignatureChunk* pOtherKey = pOther->GetKeySignatureChunk();
    if (m_pKeySignature && m_pKeySignature->StartsIn(this) && !(pOtherKey && pOtherKey->StartsIn(pOther))) {
        // The values are copied before Delete, since the chunk must not be read after it.
        const int nCount = m_pKeySignature->GetCount();
        const int nKind = m_pKeySignature->GetFamily();
        const bool bThird = m_pKeySignature->GetCourtesy();
        m_pKeySignature->Delete(pTransaction);
        if (CKeySignatureChunk* pKey = bv::InsertKeySignature(pTransaction, NewObjectId(pTransaction), pOther))
            pKey->ChangeKey(pTransaction, nCount, nKind, bThird);
    }
    CClefChunk* pClef = m_pClefAtStart;
    const CClefChunk* pOtherClef = pOther->FindLeadingClef();
    // Only a clef at position 0 moves. One further into the measure, or one inherited from an
    // earlier measure, stays where it is.
    if (pClef && pClef->GetMeasure() == this && pClef->GetPosition() == 0 && !pOtherClef) {
        const int nKind = pClef->GetKind();
        const bool bHidden = pClef->IsHidden();
        pClef->Delete(pTransaction);
        if (CClefChunk* pNew = bv::InsertClef(pTransaction, pOther, 0, NewObjectId(pTransaction))) {
            pNew->ChangeVisibility(pTransaction, bHidden);
            pNew->ChangeClef(pTransaction, nKind);
        }
    }
}

void CMeasure::Relayout(EditTransaction* pTransaction)
{
    Relayout(pTransaction, false, 0);
}

std::vector<MidiScoreNoteColumn> CMeasure::GetNoteColumns()
{
    std::vector<MidiScoreNoteColumn> columns;
    const std::uint32_t tagVert = EnfTag("vert");
    for (CMeasureChunk* pChunk : m_chunks) {
        const auto* pEvent = pChunk->GetTag() == tagVert ? dynamic_cast<const CVerticalEventChunk*>(pChunk) : nullptr;
        if (!pEvent)
            continue;
        MidiScoreNoteColumn column;
        // Negative values are raised to 0 before the cast, since -5 would otherwise turn into
        // 4294967291.
        column.time = static_cast<std::uint32_t>(std::max<std::int32_t>(0, pEvent->GetTimeOffset()));
        column.shortestDuration = static_cast<std::uint32_t>(std::max<std::int32_t>(0, pEvent->GetShortestDuration()));
        for (int nLine = 0; nLine < pEvent->GetLyricCount(); ++nLine)
            column.lyrics.push_back(pEvent->GetLyric(nLine));
        columns.push_back(std::move(column));
    }
    return columns;
}

} // namespace bv
