#include "Score/Chunks/MidiChunks.h"

#include "Score/Chunks/ChunkOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"

namespace bv {

// --- CMidiChunk --------------------------------------------------------------------

CMidiChunk::CMidiChunk(std::uint32_t id, std::uint32_t tag) : CMeasureChunk(id, tag) {}

CMidiChunk::~CMidiChunk() = default;

int CMidiChunk::GetSubKind() const
{
    return m_nSubtype;
}

void CMidiChunk::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    m_nSubtype = reader.ReadI32();
    m_nTime = reader.ReadI32();
    m_nVoice = reader.ReadI8();
    ReadOwnFields(reader);
}

void CMidiChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nSubtype);
    writer.WriteI32(m_nTime);
    writer.WriteI8(static_cast<std::int8_t>(m_nVoice));
    WriteOwnFields(writer);
}

void CMidiChunk::ReadOwnFields(EnfStreamReader&) {}

void CMidiChunk::WriteOwnFields(EnfStreamWriter&) const {}

// --- CMetaEvChunk --------------------------------------------------------------------

CMetaEvChunk::CMetaEvChunk(std::uint32_t id, int nMetaType) : CMidiChunk(id, EnfTag("meta"))
{
    m_nSubtype = nMetaType;
}

CString CMetaEvChunk::GetText() const
{
    if (m_data.empty())
        return CString();
    return CString(reinterpret_cast<const char*>(m_data.data()), static_cast<int>(m_data.size()));
}

void CMetaEvChunk::SetText(const CString& strText)
{
    const auto* pBytes = reinterpret_cast<const std::uint8_t*>(strText.GetString());
    m_data.assign(pBytes, pBytes + strText.GetLength());
}

void CMetaEvChunk::SetPosition(std::int32_t nPosition)
{
    StorePosition(nPosition);
    if (m_pMeasure)
        m_pMeasure->SortChunks();
}

void CMetaEvChunk::ChangeText(EditTransaction*, const CString& strText)
{
    SetText(strText);
}

void CMetaEvChunk::ReadOwnFields(EnfStreamReader& reader)
{
    reader.ReadByteVector(m_data);
}

void CMetaEvChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteByteVector(m_data);
}

CMetaEvChunk* InsertMetaEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nMetaType,
                              std::int32_t nTime, const CString& strText)
{
    if (!pMeasure)
        return nullptr;
    const std::uint32_t tag = EnfTag("meta");
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, tag, 0, nId, nMetaType));
    else
        CreateMeasureChunk(tag, nId, pMeasure, 0, nMetaType);
    auto* pEvent = dynamic_cast<CMetaEvChunk*>(pMeasure->FindChunkById(nId));
    if (pEvent) {
        pEvent->SetTime(nTime);
        pEvent->SetText(strText);
    }
    return pEvent;
}

} // namespace bv
