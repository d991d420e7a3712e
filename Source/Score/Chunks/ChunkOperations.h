// Undoable operations on measure chunks in general: creating and deleting a
// measure chunk by its type tag, hiding a chunk or a measure, moving a chunk
// in its bar or to another measure, its vertical position and uncommon name,
// and creating and deleting the positioned single symbols.
#pragma once

#include "AfxString.h"
#include "Score/Model/Operation.h"

#include <cstdint>
#include <functional>

namespace bv {

class CChunk;
class CMeasure;
class CMeasureChunk;

// Creates a chunk of a type tag with an id and a creation value (the meta
// type of a meta event); null for a tag it does not know.
using MeasureChunkCreator = std::function<CMeasureChunk*(std::uint32_t nId, int nValue)>;

// Registers the creator of a tag for CreateMeasureChunk; answers the one it
// replaces. The element core registers the classes it holds; the element
// classes register theirs when they arrive.
MeasureChunkCreator RegisterMeasureChunkCreator(std::uint32_t tag, MeasureChunkCreator creator);

// Creates a chunk of the tag, stores its position and attaches it to the
// measure; false (nothing created) for a tag without creator.
bool CreateMeasureChunk(std::uint32_t tag, std::uint32_t nId, CMeasure* pMeasure, std::int32_t nPosition,
                        int nValue);

class COpMeasureChunkIns : public CScoreAtomOperation
{
public:
    COpMeasureChunkIns(CMeasure* pMeasure, std::uint32_t tag, std::int32_t nPosition, std::uint32_t nId,
                       int nValue);
    COpMeasureChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                       std::uint32_t tag, std::int32_t nPosition, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::int32_t m_nPosition;
    std::uint32_t m_nTag;
    int m_nValue;
};

// Records the identity only: the values come back through the value
// operations the chunk's delete recorded before it.
class COpMeasureChunkDel : public CScoreAtomOperation
{
public:
    explicit COpMeasureChunkDel(CMeasureChunk* pChunk);
    COpMeasureChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                       std::uint32_t tag, std::int32_t nPosition, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::int32_t m_nPosition;
    std::uint32_t m_nTag;
    int m_nValue;
};

class COpHideChunk : public CScoreAtomOperation
{
public:
    COpHideChunk(CMeasureChunk* pChunk, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideChunk() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

class COpHideMeasure : public CScoreAtomOperation
{
public:
    COpHideMeasure(CMeasure* pMeasure, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideMeasure() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

// --- moving, naming and the positioned single symbols ---------------------------

class CMeasureSimplePosChunk;
class CSimpleMeasureChunk;
class EditTransaction;

// Creates a positioned single symbol of a tag with an id and a kind; null
// for a tag it does not know.
using SimpleMeasureChunkCreator = std::function<CSimpleMeasureChunk*(std::uint32_t nId, int nKind)>;
SimpleMeasureChunkCreator RegisterSimpleMeasureChunkCreator(std::uint32_t tag, SimpleMeasureChunkCreator creator);

// The direct form of COpSimpleMeasureChunkIns is CMeasure::AddNewSimpleChunk.

// A new positioned single symbol under a new id: recorded with a recording
// transaction (inside its open group), else made directly. Answers the
// measure's element with the new id, null when none was made.
CSimpleMeasureChunk* InsertSimpleMeasureChunk(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t tag,
                                              int nKind, std::int32_t nPosition);

// A new object id from the transaction, else from the measure's counter.
std::uint32_t NewChunkId(EditTransaction* pTransaction, CMeasure* pMeasure);

class COpMeasureChunkChangeMeasure : public CScoreAtomOperation
{
public:
    COpMeasureChunkChangeMeasure(CMeasureChunk* pChunk, CMeasure* pDestination);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMeasureChunkChangeMeasure() = default;
    ScoreOpPath m_destination;
};

class COpMeasureChunkMove : public CScoreAtomOperation
{
public:
    COpMeasureChunkMove(CMeasureChunk* pChunk, std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpMeasureChunkMove() : CScoreAtomOperation(OPMERGE_CHUNK_MOVE) {}
    std::int32_t m_nOld = 0;
    std::int32_t m_nNew = 0;
};

class COpMeasureChunkSetUncommonName : public CScoreAtomOperation
{
public:
    COpMeasureChunkSetUncommonName(CMeasureChunk* pChunk, const CString& strName);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpMeasureChunkSetUncommonName() = default;
    CString m_strNew;
    CString m_strOld;
};

class COpMeasureChunkSimplePosPitch : public CScoreAtomOperation
{
public:
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* pChunk, std::int32_t nPitch);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpMeasureChunkSimplePosPitch() : CScoreAtomOperation(OPMERGE_BASE_PITCH) {}
    std::int32_t m_nNew = 0;
    std::int32_t m_nOld = 0;
};

class COpSimpleMeasureChunkIns : public CScoreAtomOperation
{
public:
    COpSimpleMeasureChunkIns(CMeasure* pMeasure, std::uint32_t tag, int nKind, std::uint32_t nId,
                             std::int32_t nPosition);
    COpSimpleMeasureChunkIns(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                             std::uint32_t tag, int nKind, std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    int m_nKind;
    std::int32_t m_nPosition;
};

class COpSimpleMeasureChunkDel : public CScoreAtomOperation
{
public:
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* pChunk);
    COpSimpleMeasureChunkDel(UINT nPartId, UINT nSystemId, UINT nStaffId, UINT nMeasureId, std::uint32_t nId,
                             std::uint32_t tag, int nKind, std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    std::uint32_t m_nTag;
    int m_nKind;
    std::int32_t m_nPosition;
};

} // namespace bv
