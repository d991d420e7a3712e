// Ottava lines: "8va" or "8vb" and a dashed line between two anchors
// ("al8[", "al8]"). The data record ("al8-") collects the stems of its voice
// in between; each covered stem sounds an octave higher (kind 5) or lower
// (every other kind) per covering line. The pieces ("al8~") draw the label
// and the line.
#pragma once

#include "Score/Chunks/VoiceLineChunk.h"

namespace bv {

constexpr int kOttavaAlta = 5;
constexpr int kOttavaBassa = 6;
constexpr int kToolOttavaAlta = 16546;
constexpr int kToolOttavaBassa = 16547;
constexpr int kUndoInsertOttavaAlta = 44072;
constexpr int kUndoDeleteOttavaAlta = 44073;
constexpr int kUndoInsertOttavaBassa = 44074;
constexpr int kUndoDeleteOttavaBassa = 44075;
constexpr int kOttavaAltaBasePitch = 0x8801000;
constexpr int kOttavaBassaBasePitch = 0x8800000;

class CAll8ChunkData : public CVoiceLineChunkData
{
public:
    // Every voice; the height of the kind (only kind 6 the lower one).
    CAll8ChunkData(std::uint32_t id, int nKind);
    // The covered stems forget the line.
    ~CAll8ChunkData() override;

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    int GetKind() const override { return m_nKind; }
    // Undo group by kind; voice, visibility and height come back with undo.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    // The other line's voice, nothing else.
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;

    void SetKind(int nKind) { m_nKind = nKind; }
    bool IsAlta() const { return m_nKind == kOttavaAlta; }

protected:
    void AddStem(CStemChunk* pStem) override;
    void RemoveStem(CStemChunk* pStem) override;

private:
    std::int32_t m_nKind;
};

class CAll8Chunk : public CVoiceLineChunk
{
public:
    CAll8Chunk(CAll8ChunkData* pData, std::uint32_t nPieceId);

    // The label on the first piece, the dashed line on every piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
};

// The names the editing code uses.
using COttavaChunkData = CAll8ChunkData;
using COttavaChunk = CAll8Chunk;

// A new ottava line of the kind on the begin measure's staff with its two
// anchors; recorded with a recording transaction. Null when it could not
// be made.
CAll8ChunkData* InsertOttava(EditTransaction* pTransaction, int nKind, CMeasure* pBeginMeasure,
                             std::int32_t nBeginPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition);

} // namespace bv
