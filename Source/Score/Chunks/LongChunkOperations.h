// Undoable operations on long elements: creating and deleting the data
// record and its anchors, attaching and detaching member chunks, moving a
// record to another staff, and changing its base pitch, properties,
// visibility, voice and free name. A record is addressed by the path of its
// staff (part and staff) and its id at the first chunk level, with chunk
// depth 0; the operation finds it in the staff's list.
#pragma once

#include "AfxString.h"
#include "Score/Model/Operation.h"

#include <cstdint>
#include <functional>

namespace bv {

class CChunk;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class CStaff;
class EditTransaction;

// Creates the data record of a data tag with an id and a kind; null for a
// tag it does not know.
using LongChunkDataCreator = std::function<CLongChunkData*(std::uint32_t nId, int nKind)>;
// Registers the creator of a data tag (one of the thirteen); answers the one
// it replaces. The element kinds register theirs with the score classes.
LongChunkDataCreator RegisterLongChunkDataCreator(std::uint32_t tag, LongChunkDataCreator creator);

// Creates the record of the tag with the id and attaches it to the staff;
// false (nothing created) for a tag without creator or without a staff.
bool CreateLongChunkData(CStaff* pStaff, std::uint32_t tag, std::uint32_t nId, int nKind);
// Unlinks and deletes the record (nothing for null); always true.
bool DestroyLongChunkData(CLongChunkData* pData);
// A new anchored long element of the family (data "xxx-", anchors "xxx["
// and "xxx]") on the begin measure's staff, from the begin to the end
// position; recorded when the transaction records. Null when it could not
// be made.
CLongChunkData* CreateAnchoredLongChunk(EditTransaction* pTransaction, std::uint32_t dataTag, CMeasure* pBeginMeasure,
                                        std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                        std::int32_t nEndPosition);

// Creates an anchor with the id and tag at the position of the measure and
// binds it to the data (AttachEnd); false when the measure already holds a
// chunk with that id.
bool CreateLongChunkEnd(CLongChunkData* pData, CMeasure* pMeasure, std::uint32_t tag, std::uint32_t nId,
                        std::int32_t nPosition);

// The recorded form with a recording transaction, else the direct one.
bool RecordLongChunkCreate(EditTransaction* pTransaction, CStaff* pStaff, std::uint32_t tag, std::uint32_t nId,
                           int nKind);
bool RecordLongChunkEndCreate(EditTransaction* pTransaction, CLongChunkData* pData, CMeasure* pMeasure,
                              std::uint32_t tag, std::uint32_t nId, std::int32_t nPosition);

// Base of the operations that address a record in its staff.
class CLongChunkDataOperation : public CScoreAtomOperation
{
public:
    using CScoreAtomOperation::CScoreAtomOperation;

protected:
    // Part and staff of the record's staff, the record's id at chunk level 1.
    void SetDataTarget(CLongChunkData* pData);
    void SetDataIds(UINT nPartId, UINT nStaffId, std::uint32_t nDataId);
    CStaff* ResolvedStaff();
    // The record in the resolved staff, null when it is gone.
    CLongChunkData* ResolvedData();
    std::uint32_t DataId() const { return m_path.m_ids[SCOREPATH_CHUNK1]; }
};

class COpLongChunkCreate : public CLongChunkDataOperation
{
public:
    COpLongChunkCreate(CStaff* pStaff, std::uint32_t tag, std::uint32_t nId, int nKind);
    COpLongChunkCreate(UINT nPartId, UINT nStaffId, std::uint32_t nId, std::uint32_t tag, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    int m_nKind;
};

class COpLongChunkDel : public CLongChunkDataOperation
{
public:
    explicit COpLongChunkDel(CLongChunkData* pData);
    COpLongChunkDel(UINT nPartId, UINT nStaffId, std::uint32_t nId, std::uint32_t tag, int nKind);
    COperation* CreateInverse() override;
    // True also when the record is gone.
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    int m_nKind;
};

class COpLongChunkEndCreate : public CScoreAtomOperation
{
public:
    COpLongChunkEndCreate(CLongChunkData* pData, CMeasure* pMeasure, std::uint32_t tag, std::uint32_t nId,
                          std::int32_t nPosition);
    COpLongChunkEndCreate(const UINT* pMeasurePathIds, std::uint32_t nId, std::uint32_t nDataId, std::uint32_t tag,
                          std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    std::int32_t m_nPosition;
};

class COpLongChunkEndDel : public CScoreAtomOperation
{
public:
    explicit COpLongChunkEndDel(CLongChunkEnd* pAnchor);
    COpLongChunkEndDel(const UINT* pMeasurePathIds, std::uint32_t nId, std::uint32_t nDataId, std::uint32_t tag,
                       std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    std::int32_t m_nPosition;
};

// Binds (bAttach) or unbinds a member: the member is addressed by its full
// path (note head at chunk level 3, stem at 2, vertical event or pedal step
// at 1), the record by its id in the member's staff, else in another staff
// of its part. The inverse is the other class of the pair.
class COpLongChunkMember : public CScoreAtomOperation
{
public:
    COperation* CreateInverse() override;
    bool Execute() override;
    std::uint32_t GetDataId() const { return m_nDataId; }

protected:
    COpLongChunkMember(CLongChunkData* pData, CChunk* pMember, bool bAttach);
    // From recorded values: the member's path ids (seven levels) and the
    // record's id; the chunk depth follows the deepest chunk level set.
    COpLongChunkMember(const UINT* pMemberPathIds, std::uint32_t nDataId, bool bAttach);
    // The level of the member that the record's tag takes; -1 for none.
    static int MemberLevel(std::uint32_t dataTag);
    std::uint32_t m_nDataId = 0;
    bool m_bAttach = true;
};

class COpLongChunkAssociate : public COpLongChunkMember
{
public:
    COpLongChunkAssociate(CLongChunkData* pData, CChunk* pMember) : COpLongChunkMember(pData, pMember, true) {}
    COpLongChunkAssociate(const UINT* pMemberPathIds, std::uint32_t nDataId)
        : COpLongChunkMember(pMemberPathIds, nDataId, true)
    {
    }
};

class COpLongChunkDeassociate : public COpLongChunkMember
{
public:
    COpLongChunkDeassociate(CLongChunkData* pData, CChunk* pMember) : COpLongChunkMember(pData, pMember, false) {}
    COpLongChunkDeassociate(const UINT* pMemberPathIds, std::uint32_t nDataId)
        : COpLongChunkMember(pMemberPathIds, nDataId, false)
    {
    }
};

class COpLongChunkChangeStaff : public CLongChunkDataOperation
{
public:
    COpLongChunkChangeStaff(CLongChunkData* pData, CStaff* pDestination);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpLongChunkChangeStaff() = default;
    ScoreOpPath m_destination;
};

class COpLongChunkBasePitchEx : public CLongChunkDataOperation
{
public:
    COpLongChunkBasePitchEx(CLongChunkData* pData, int nPitch);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpLongChunkBasePitchEx() : CLongChunkDataOperation(OPMERGE_BASE_PITCH) {}
    int m_nNew = 0;
    int m_nOld = 0;
};

class COpLongChunkProperty : public CLongChunkDataOperation
{
public:
    COpLongChunkProperty(CLongChunkData* pData, int nIndex, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpLongChunkProperty() : CLongChunkDataOperation(OPMERGE_LONG_PROPERTY) {}
    int m_nIndex = 0;
    int m_nNew = 0;
    int m_nOld = 0;
};

class COpHideLongChunk : public CLongChunkDataOperation
{
public:
    COpHideLongChunk(CLongChunkData* pData, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideLongChunk() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

class COpLongChunkVoice : public CLongChunkDataOperation
{
public:
    COpLongChunkVoice(CLongChunkData* pData, int nVoice);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpLongChunkVoice() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpLongChunkUncommonName : public CLongChunkDataOperation
{
public:
    COpLongChunkUncommonName(CLongChunkData* pData, const CString& strName);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpLongChunkUncommonName() = default;
    CString m_strNew;
    CString m_strOld;
};

} // namespace bv
