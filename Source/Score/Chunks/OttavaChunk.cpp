/*
 * Adds to the shared voice line what an ottava needs: a stored kind, a height that depends on it,
 * registration with the covered stems, and its own symbol. The kind, set at construction or read
 * from the stream, then selects the drawing, the tool and the undo group. InsertOttava leaves the
 * creation of record and anchors to the shared line code.
 */
#include "Score/Chunks/OttavaChunk.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "UI/Drawing/ScoreDrawContext.h"

namespace bv {

namespace ottavachunk {

const std::uint32_t kTagData = EnfTag("al8-");
const std::uint32_t kTagPiece = EnfTag("al8~");

} // namespace ottavachunk

// --- CAll8ChunkData -----------------------------------------------------------------

CAll8ChunkData::CAll8ChunkData(std::uint32_t id, int nKind)
    : CVoiceLineChunkData(ottavachunk::kTagData, id, -1,
                          nKind == kOttavaBassa ? kOttavaBassaBasePitch : kOttavaAltaBasePitch),
      m_nKind(nKind)
{
}

CAll8ChunkData::~CAll8ChunkData()
{
    // Must be called from this destructor: once a base destructor runs, a virtual call such as
    // RemoveStem no longer reaches the override in this class.
    ReleaseMembers();
}

void CAll8ChunkData::Read(EnfStreamReader& reader)
{
    // The order and widths must match WriteBody: the base data, then kind, voice and height.
    CLongChunkData::Read(reader);
    m_nKind = reader.ReadU16();
    m_nVoice = reader.ReadI8();
    m_nBasePitch = reader.ReadI32();
}

void CAll8ChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // The kind is stored in 16 bits and the voice as a signed byte, so a voice of -1 survives the
    // round trip.
    writer.WriteU16(static_cast<std::uint16_t>(m_nKind));
    writer.WriteI8(m_nVoice);
    writer.WriteI32(m_nBasePitch);
}

bool CAll8ChunkData::Delete(EditTransaction* pTransaction, int)
{
    // Any kind other than 5 takes the bassa group, the same split that Draw and GetKindTool make.
    return DeleteLine(pTransaction, IsAlta() ? kUndoDeleteOttavaAlta : kUndoDeleteOttavaBassa);
}

void CAll8ChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    if (pOther)
        ChangeVoice(pTransaction, pOther->GetVoice());
}

CLongChunk* CAll8ChunkData::CreatePiece(std::uint32_t nId)
{
    return new CAll8Chunk(this, nId);
}

void CAll8ChunkData::AddStem(CStemChunk* pStem)
{
    // The stem is given this object's address, so each AddStem needs its RemoveStem before the
    // line is freed.
    pStem->AddOttava(this);
}

void CAll8ChunkData::RemoveStem(CStemChunk* pStem)
{
    pStem->RemoveOttava(this);
}

// --- CAll8Chunk ---------------------------------------------------------------------

CAll8Chunk::CAll8Chunk(CAll8ChunkData* pData, std::uint32_t nPieceId)
    : CVoiceLineChunk(ottavachunk::kTagPiece, pData, nPieceId)
{
}

void CAll8Chunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const auto* pData = dynamic_cast<const CAll8ChunkData*>(GetData());
    if (!pData)
        return;
    // The colors are pushed only after the early return, so every push is matched by the pop at
    // the end.
    context.PushObjectColors(DrawState(nState), pData->GetVoice(), 0);
    const LineExtent extent = GetLineExtent(rect);
    context.DrawOttava(IsFirstPiece(), extent.start, extent.left, extent.right, extent.end, pData->IsAlta(),
                       pData->GetBasePitch());
    context.PopColors(1);
}

bool CAll8Chunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    // Either ottava tool may delete either kind of line; the line's own kind is not consulted.
    if ((nEditFlags & kToolModeDelete) && (nToolId == kToolOttavaAlta || nToolId == kToolOttavaBassa))
        return true;
    if (nEditFlags & (kToolModeSelect | kToolModeChangeVoice | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CAll8Chunk::GetKindTool(const ChunkHitRect*)
{
    // A piece without ottava data reports the bassa tool.
    const auto* pData = dynamic_cast<const CAll8ChunkData*>(GetData());
    return pData && pData->IsAlta() ? kToolOttavaAlta : kToolOttavaBassa;
}

// --- insertion ----------------------------------------------------------------------

CAll8ChunkData* InsertOttava(EditTransaction* pTransaction, int nKind, CMeasure* pBeginMeasure,
                             std::int32_t nBeginPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    // The cast also passes on a null result, so callers have one failure value to test.
    return dynamic_cast<CAll8ChunkData*>(InsertAnchoredLine(pTransaction, ottavachunk::kTagData, nKind, pBeginMeasure,
                                                            nBeginPosition, pEndMeasure, nEndPosition));
}

} // namespace bv
