// Key signatures: cancel count, widths, hit rectangles, drawing, palette
// answers and visibility.
#include "Score/Chunks/FrameChunks.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace keysignature {

bool IsKeyTool(int nTool)
{
    return nTool >= 16482 && nTool <= 16496;
}

// Line tables and drawing: sharps for family 128 exactly, flats otherwise.
int TableFamily(int nFamily)
{
    return nFamily == kKeySharps ? 0 : 1;
}

} // namespace keysignature

int CKeySignatureChunk::GetTableCount() const
{
    // A stored count above 7 is taken as 7, which keeps the loops in Draw inside their
    // seven-element arrays.
    return std::min<int>(m_nCount, 7);
}

// Counts the naturals needed to cancel the previous signature. A change of family cancels all its
// accidentals; within a family just the surplus goes, so 5 followed by 2 gives 3, and 2 followed
// by 5 gives 0.
int CKeySignatureChunk::GetCancelCount() const
{
    if (!m_pPrevious)
        return 0;
    const int nPrevious = m_pPrevious->GetTableCount();
    if (m_pPrevious->m_nFamily != m_nFamily)
        return nPrevious;
    return std::max(0, nPrevious - GetTableCount());
}

std::int32_t CKeySignatureChunk::GetWidth(std::int32_t nSpacing, bool bChange) const
{
    // A change that repeats the previous family and count takes no room, and BuildKeyHitRect then
    // adds no rectangle for it.
    if (bChange && m_pPrevious && m_pPrevious->m_nFamily == m_nFamily && m_pPrevious->m_nCount == m_nCount)
        return 0;
    // Naturals widen the signature just when it stands as a change. With spacing 10, 3 naturals
    // and 2 accidentals the width is 10 * 5 + 5 = 55.
    const int nSymbols = (bChange ? GetCancelCount() : 0) + GetTableCount();
    const std::int64_t nWidth = std::int64_t(nSpacing) * nSymbols + nSpacing / 2;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(nWidth, 0, std::numeric_limits<std::int32_t>::max()));
}

void CKeySignatureChunk::BuildKeyHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags,
                                         CClefChunk* pClef)
{
    // Bit 0 of nFlags marks a line start, where the signature is measured without cancelling
    // naturals. Draw tests the same bit, so width and drawing agree.
    const bool bLineStart = (nFlags & 1) != 0;
    const std::int32_t nWidth = GetWidth(nSpacing, !bLineStart);
    if (nWidth == 0)
        return;
    const int nIndex = pool.Allocate();
    const std::int64_t nRight = std::int64_t(x) + nWidth;
    pool[nIndex].Set(this, x, (kStaffPositionBias - 1) * 256,
                     static_cast<int>(std::min<std::int64_t>(nRight, std::numeric_limits<std::int32_t>::max())),
                     (kStaffPositionBias + 9) * 256, x);
    // The flags and the kind of the clef in force (never a pointer: the
    // clef may go before the rectangle does).
    const int nClefKind = pClef ? pClef->GetKind() : kClefTreble;
    // The clef kind goes into the upper 32 bits and the flags into the lower 32. Draw unpacks the
    // same layout, so the two must change together.
    pool[nIndex].extra = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(nClefKind)) << 32)
                         | static_cast<std::uint32_t>(nFlags);
    list.push_back(nIndex);
}

void CKeySignatureChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const int nFlags = static_cast<int>(rect.extra & 0xFFFFFFFFu);
    const int nClef = static_cast<int>(static_cast<std::int32_t>(rect.extra >> 32));
    // Nothing is drawn under these clefs. The return comes before the colors are pushed, so no pop
    // is owed.
    if (nClef == kClefPercussion || nClef == kClefTablature)
        return;
    if (IsHidden())
        nState |= kDrawHidden;
    context.PushObjectColors(nState, -1, 0);
    int naturals[7] = {};
    int nNaturals = 0;
    if (!(nFlags & 1) && m_pPrevious) {
        nNaturals = GetCancelCount();
        // Within one family the naturals begin after the accidentals that remain: going from 5 to
        // 2, nFirst is 2 and table entries 2, 3 and 4 become naturals. After a change of family
        // they begin at entry 0.
        const int nFirst = m_pPrevious->m_nFamily == m_nFamily ? GetTableCount() : 0;
        const int* pLines = KeySignatureLines(nClef, keysignature::TableFamily(m_pPrevious->m_nFamily));
        // Keeps nFirst + i below 7 when the line table is read.
        nNaturals = std::min(nNaturals, 7 - nFirst);
        for (int i = 0; i < nNaturals; ++i)
            naturals[i] = kStaffPositionBias + pLines[nFirst + i];
    }
    const int nFamily = keysignature::TableFamily(m_nFamily);
    const int* pLines = KeySignatureLines(nClef, nFamily);
    int accidentals[7] = {};
    const int nCount = GetTableCount();
    for (int i = 0; i < nCount; ++i)
        accidentals[i] = kStaffPositionBias + pLines[i];
    context.DrawKeySignature(rect.value, nFamily == 0 ? kKeySharps : kKeyFlats, nNaturals, naturals, nCount,
                             accidentals);
    context.PopColors(1);
}

bool CKeySignatureChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    if ((nEditFlags & kToolModeInsert) && keysignature::IsKeyTool(nToolId))
        return true;
    return (nEditFlags & kToolModeDelete) && (nToolId == 0 || keysignature::IsKeyTool(nToolId));
}

int CKeySignatureChunk::GetKindTool(const ChunkHitRect*)
{
    // A count of 0 or above 7 answers the base tool 16482. Otherwise the count is added to the
    // family's base: 3 flats give 16492, and 3 of the other family give 16485.
    if (m_nCount == 0 || m_nCount > 7)
        return 16482;
    return (m_nFamily == kKeyFlats ? 16489 : 16482) + m_nCount;
}

void CKeySignatureChunk::ChangeVisibility(EditTransaction* pTransaction, bool bHidden)
{
    // Without a recording transaction or a first measure the flag is set directly, and no undo
    // step is made.
    if (!pTransaction || !pTransaction->IsRecording() || !GetFirstMeasure()) {
        SetHidden(bHidden);
        return;
    }
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideKeySignature(this, bHidden));
    pTransaction->End();
}

} // namespace bv
