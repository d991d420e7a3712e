/*
 * Implements a measure-bound chunk that carries free text, stored under the tag "expr" and drawn
 * at the chunk's pitch. Reading and writing hand the common fields to the base class and then
 * handle the text. Deleting and pasting go through an edit transaction, while SetUncommonName
 * changes the text directly and refreshes the width derived from it.
 */
#include "Score/Chunks/ExpressionChunk.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

CExpressionChunk::CExpressionChunk(std::uint32_t id) : CSimpleMeasureChunk(id, EnfTag("expr"), kDefaultPitch, 0) {}

void CExpressionChunk::Read(EnfStreamReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    // The text follows the base fields in the stream, so this order must match WriteBody.
    reader.ReadString(m_strText);
}

void CExpressionChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteString(m_strText);
}

void CExpressionChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsSelected())
        nState |= kDrawSelected;
    context.PushObjectColors(nState, GetVoice(), 0);
    context.DrawExpression(rect.value, m_nPitch, m_strText);
    context.PopColors(1);
}

bool CExpressionChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return false;
    if (!pTransaction || !pTransaction->IsRecording())
        return CSimpleMeasureChunk::Delete(pTransaction);
    pTransaction->Begin(kUndoDeleteExpression);
    // Clearing the text as its own step ahead of the removal, inside one group, lets undo bring
    // back the chunk first and its text after.
    ChangeUncommonName(pTransaction, CString());
    UpdateWidth();
    const bool bDone = CSimpleMeasureChunk::Delete(pTransaction);
    pTransaction->End();
    return bDone;
}

bool CExpressionChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolExpression))
        return true;
    if ((nEditFlags & kToolModeInsert) && nToolId == kToolExpression)
        return true;
    // With no particular tool (id 0), insert mode accepts the chunk only while hidden symbols are
    // shown.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CExpressionChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolExpression;
}

void CExpressionChunk::SetUncommonName(const CString& strName)
{
    m_strText = strName;
    UpdateWidth();
}

CString CExpressionChunk::GetUncommonName() const
{
    return m_strText;
}

void CExpressionChunk::UpdateWidth()
{
    // The width is a character count, not a drawn extent: "dolce" gives 5.
    m_nWidth = m_strText.GetLength();
}

void CExpressionChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                 CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    // Adding in 64 bits keeps the sum from overflowing before the clamp: 2147483000 + 1000 becomes
    // 2147483647.
    const std::int64_t nPosition = std::int64_t(m_nPosition) + nOffset;
    CExpressionChunk* pCopy = InsertExpression(
        pTransaction, pTarget, static_cast<std::int32_t>(std::clamp<std::int64_t>(nPosition, INT32_MIN, INT32_MAX)));
    if (!pCopy)
        return;
    associations.Register(GetId(), pCopy);
    pCopy->ChangePitch(pTransaction, m_nPitch);
    pCopy->ChangeUncommonName(pTransaction, m_strText);
    pCopy->UpdateWidth();
}

CExpressionChunk* InsertExpression(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    // The cast gives null when nothing was inserted, which PasteInto checks.
    return dynamic_cast<CExpressionChunk*>(
        InsertSimpleMeasureChunk(pTransaction, pMeasure, EnfTag("expr"), 0, nPosition));
}

} // namespace bv
