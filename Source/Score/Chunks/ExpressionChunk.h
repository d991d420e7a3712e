// Expressions: a short performance text placed as a positioned single
// symbol, one character cell per byte of its UTF-8 text.
#pragma once

#include "Score/Chunks/Chunk.h"

namespace bv {

constexpr int kToolExpression = 16563;
constexpr int kUndoInsertExpression = 44189;
constexpr int kUndoChangeExpression = 44190;
constexpr int kUndoDeleteExpression = 44191;

class CExpressionChunk : public CSimpleMeasureChunk
{
public:
    static constexpr std::int32_t kDefaultPitch = 0x8800C00;

    explicit CExpressionChunk(std::uint32_t id);

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // Undo group "Delete expression": undo gives the text back.
    bool Delete(EditTransaction* pTransaction) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The text (UTF-8); setting it also sets the width.
    void SetUncommonName(const CString& strName) override;
    CString GetUncommonName() const override;
    // One cell per byte of the text.
    void UpdateWidth() override;
    // A copy with the pitch and the text.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;


private:
    CString m_strText;
};

// A new expression under a new id (COpSimpleMeasureChunkIns with a
// recording transaction, inside its open group); the element, or null.
CExpressionChunk* InsertExpression(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);

} // namespace bv
