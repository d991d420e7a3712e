#include "Score/Chunks/LongChunk.h"

#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <algorithm>

namespace bv {

namespace longchunk {

// The tag of an object of the same family with another last character.
std::uint32_t FamilyTag(std::uint32_t tag, char last)
{
    return (tag & 0xFFFFFF00u) | static_cast<std::uint8_t>(last);
}

} // namespace longchunk

bool IsLongChunkDataTag(std::uint32_t tag)
{
    static const std::uint32_t tags[] = {EnfTag("acc-"), EnfTag("al8-"), EnfTag("bea-"), EnfTag("cre-"),
                                         EnfTag("dyn-"), EnfTag("gli-"), EnfTag("oss-"), EnfTag("ped-"),
                                         EnfTag("slu-"), EnfTag("tie-"), EnfTag("tre-"), EnfTag("tri-"),
                                         EnfTag("tup-")};
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

void CollectLongChunkMembers(const CLongChunkData* pData, std::vector<CChunk*>& members)
{
    if (!pData)
        return;
    // Bounded by the member count, so a broken chain cannot loop.
    std::size_t nLeft = pData->GetMembers().size();
    for (CChunk* pMember = pData->GetFirstMember(); pMember && nLeft > 0; pMember = pData->GetNextMember(pMember)) {
        members.push_back(pMember);
        --nLeft;
    }
}

// --- CLongChunkData ----------------------------------------------------------------

CLongChunkData::CLongChunkData(std::uint32_t tag, std::uint32_t id) : CScoreObject(tag, id) {}

CLongChunkData::~CLongChunkData()
{
    if (m_pBegin && m_pBegin->GetData() == this)
        m_pBegin->SetData(nullptr);
    if (m_pEnd && m_pEnd->GetData() == this)
        m_pEnd->SetData(nullptr);
    if (m_pStaff) {
        CStaff* pStaff = m_pStaff;
        m_pStaff = nullptr;
        pStaff->RemoveLongChunkData(this);
    }
}

void CLongChunkData::SizeLinkLists()
{
    m_linkedIds.resize(3);
    m_linkedIds[0].resize(1);
    m_linkedIds[1].resize(2);
}

void CLongChunkData::Read(EnfStreamReader& reader)
{
    SizeLinkLists();
    m_linkedIds[0][0] = reader.ReadU32();
    m_linkedIds[1][0] = reader.ReadU32();
    m_linkedIds[1][1] = reader.ReadU32();
    m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CLongChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const auto& rows = GetLinkedIdRows();
    if (pObject->GetTag() == EnfTag("staf") && !rows.empty() && !rows[0].empty() && rows[0][0] == pObject->GetId()) {
        m_pStaff = static_cast<CStaff*>(pObject);
        return;
    }
    if (rows.size() < 2 || rows[1].size() < 2)
        return;
    if (pObject->GetTag() == longchunk::FamilyTag(GetTag(), '[') && rows[1][0] == pObject->GetId())
        SetBeginAnchor(static_cast<CLongChunkEnd*>(pObject));
    else if (pObject->GetTag() == longchunk::FamilyTag(GetTag(), ']') && rows[1][1] == pObject->GetId())
        SetEndAnchor(static_cast<CLongChunkEnd*>(pObject));
}

void CLongChunkData::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    if (m_pBegin && m_pBegin->IsChanged() != bValue)
        m_pBegin->SetChanged(bValue);
    if (m_pEnd && m_pEnd->IsChanged() != bValue)
        m_pEnd->SetChanged(bValue);
}

bool CLongChunkData::UpdateChanged()
{
    m_bChanged = 0;
    auto anchorChanged = [](CLongChunkEnd* pAnchor) {
        if (!pAnchor)
            return false;
        CMeasure* pMeasure = pAnchor->GetMeasure();
        return pAnchor->IsChanged() || (pMeasure && pMeasure->IsChanged());
    };
    const bool bBegin = anchorChanged(m_pBegin);
    const bool bEnd = anchorChanged(m_pEnd);
    if (IsSelected() || bBegin || bEnd) {
        m_bChanged = 1;
        if (m_pBegin)
            m_pBegin->SetChanged(true);
        if (m_pEnd)
            m_pEnd->SetChanged(true);
    }
    return IsChanged();
}

bool CLongChunkData::IsHidden() const
{
    return m_bHidden != 0;
}

void CLongChunkData::SetHidden(bool bHidden)
{
    m_bHidden = bHidden ? 1 : 0;
}

void CLongChunkData::ForgetChunk(CChunk* pChunk)
{
    if (pChunk && pChunk == m_pBegin)
        m_pBegin = nullptr;
    if (pChunk && pChunk == m_pEnd)
        m_pEnd = nullptr;
}

int CLongChunkData::GetKind() const
{
    return 0;
}

void CLongChunkData::WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly)
{
    writer.BeginObject(GetTag(), GetId());
    WriteBody(writer, bSelectionOnly);
    writer.EndObject();
}

void CLongChunkData::WriteBody(EnfStreamWriter& writer, bool)
{
    writer.WriteU32(m_pStaff ? m_pStaff->GetId() : 0);
    writer.WriteU32(m_pBegin ? m_pBegin->GetId() : 0);
    writer.WriteU32(m_pEnd ? m_pEnd->GetId() : 0);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

void CLongChunkData::SetBeginAnchor(CLongChunkEnd* pAnchor)
{
    m_pBegin = pAnchor;
    if (pAnchor)
        pAnchor->SetData(this);
}

void CLongChunkData::SetEndAnchor(CLongChunkEnd* pAnchor)
{
    m_pEnd = pAnchor;
    if (pAnchor)
        pAnchor->SetData(this);
}

int CLongChunkData::GetBasePitch() const
{
    return 0;
}

void CLongChunkData::SetBasePitch(int) {}

int CLongChunkData::GetProperty(int nIndex) const
{
    return nIndex == 0 ? GetProperty0() : 0;
}

void CLongChunkData::SetProperty(int nIndex, int nValue)
{
    if (nIndex == 0)
        SetProperty0(nValue);
}

int CLongChunkData::GetProperty0() const
{
    return 0;
}

void CLongChunkData::SetProperty0(int) {}

int CLongChunkData::GetVoice() const
{
    return -1;
}

void CLongChunkData::SetVoice(int) {}

void CLongChunkData::Refresh() {}

CString CLongChunkData::GetUncommonName() const
{
    return CString();
}

void CLongChunkData::SetUncommonName(const CString&) {}

bool CLongChunkData::IsValid() const
{
    return true;
}

bool CLongChunkData::SetStaff(CStaff* pStaff)
{
    if (pStaff == m_pStaff)
        return true;
    if (CStaff* pOld = m_pStaff) {
        // The data moves: the old staff no longer lists it.
        m_pStaff = nullptr;
        pOld->RemoveLongChunkData(this);
    }
    m_pStaff = pStaff;
    if (pStaff)
        pStaff->AddLongChunkData(this);
    return true;
}

void CLongChunkData::Unlink(ReleasedList* pReleased)
{
    if (pReleased) {
        std::vector<CMeasureChunk*> segments;
        CollectPieces(segments);
        for (CMeasureChunk* pSegment : segments)
            pReleased->push_back(pSegment);
    }
    if (CStaff* pStaff = m_pStaff) {
        m_pStaff = nullptr;
        pStaff->RemoveLongChunkData(this);
    }
    if (pReleased)
        pReleased->push_back(this);
    delete this;
}

void CLongChunkData::InsertMember(CChunk* pChunk)
{
    if (pChunk && std::find(m_members.begin(), m_members.end(), pChunk) == m_members.end())
        m_members.push_back(pChunk);
}

void CLongChunkData::RemoveMember(CChunk* pChunk)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), pChunk), m_members.end());
}

CChunk* CLongChunkData::GetFirstMember() const
{
    return m_members.empty() ? nullptr : m_members.front();
}

CChunk* CLongChunkData::GetLastMember() const
{
    return m_members.empty() ? nullptr : m_members.back();
}

CChunk* CLongChunkData::GetNextMember(const CChunk* pChunk) const
{
    const auto it = std::find(m_members.begin(), m_members.end(), pChunk);
    if (it == m_members.end() || it + 1 == m_members.end())
        return nullptr;
    return *(it + 1);
}

// --- CLongChunkEnd -----------------------------------------------------------------

CLongChunkEnd::CLongChunkEnd(std::uint32_t id, std::uint32_t tag) : CMeasureChunk(id, tag) {}

CLongChunkEnd::~CLongChunkEnd()
{
    if (m_pData)
        m_pData->ForgetChunk(this);
}

void CLongChunkEnd::SizeLinkLists()
{
    CMeasureChunk::SizeLinkLists();
    m_linkedIds[1].resize(1);
}

void CLongChunkEnd::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    LinkedIdRow(1)[0] = reader.ReadU32();
}

void CLongChunkEnd::Link(CScoreObject* pObject)
{
    CMeasureChunk::Link(pObject);
    if (!pObject || !IsLongChunkDataTag(pObject->GetTag()))
        return;
    const auto& rows = GetLinkedIdRows();
    if (rows.size() > 1 && !rows[1].empty() && rows[1][0] == pObject->GetId())
        m_pData = static_cast<CLongChunkData*>(pObject);
}

void CLongChunkEnd::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    if (m_pData && m_pData->IsChanged() != bValue)
        m_pData->SetChanged(bValue);
}

bool CLongChunkEnd::Delete(EditTransaction* pTransaction)
{
    return m_pData ? m_pData->Delete(pTransaction, 0) : false;
}

int CLongChunkEnd::GetVoice() const
{
    return m_pData ? m_pData->GetVoice() : -1;
}

bool CLongChunkEnd::IsLongEnd() const
{
    return true;
}

void CLongChunkEnd::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU32(m_pData ? m_pData->GetId() : 0);
}

bool CLongChunkEnd::IsBeginAnchor() const
{
    return m_pData && m_pData->GetBeginAnchor() == this;
}

bool CLongChunkEnd::IsEndAnchor() const
{
    return m_pData && m_pData->GetEndAnchor() == this;
}

} // namespace bv
