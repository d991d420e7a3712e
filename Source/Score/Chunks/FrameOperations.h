// Undoable operations on clefs and key signatures, and the insertions that
// use them (or the direct forms when the transaction does not record).
#pragma once

#include "Score/Model/Operation.h"

#include <cstdint>

namespace bv {

class CClefChunk;
class CKeySignatureChunk;
class CMeasure;
class EditTransaction;

constexpr int kUndoDeleteClef = 44071;
constexpr int kUndoChangeKeySignature = 44069;

// Direct form of COpClefIns: a treble clef with the id at the position.
CClefChunk* AddNewClef(CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId);
// Direct form of COpKeySignatureIns: a C major key signature with the id.
CKeySignatureChunk* AddNewKeySignature(CMeasure* pMeasure, std::uint32_t nId);

// A treble clef with the id at the position (COpClefIns when recording);
// the measure's clef of that id afterwards.
CClefChunk* InsertClef(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId);
// A C major key signature with the id in the measure (COpKeySignatureIns
// when recording); the measure's key signature afterwards.
CKeySignatureChunk* InsertKeySignature(EditTransaction* pTransaction, std::uint32_t nId, CMeasure* pMeasure);

class COpClefIns : public CScoreAtomOperation
{
public:
    COpClefIns(CMeasure* pMeasure, std::int32_t nPosition, std::uint32_t nId);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpClefDel;
    COpClefIns() = default;
    std::int32_t m_nPosition = 0;
};

class COpClefDel : public CScoreAtomOperation
{
public:
    explicit COpClefDel(CClefChunk* pClef);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpClefIns;
    COpClefDel() = default;
    std::int32_t m_nPosition = 0;
};

class COpClefChg : public CScoreAtomOperation
{
public:
    COpClefChg(CClefChunk* pClef, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpClefChg() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

class COpClefTabStringPitch : public CScoreAtomOperation
{
public:
    COpClefTabStringPitch(CClefChunk* pClef, int nString, int nPitch);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpClefTabStringPitch() = default;
    int m_nString = 0;
    int m_nNew = 0;
    int m_nOld = 0;
};

class COpKeySignatureIns : public CScoreAtomOperation
{
public:
    COpKeySignatureIns(CMeasure* pMeasure, std::uint32_t nId);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpKeySignatureDel;
    COpKeySignatureIns() = default;
};

class COpKeySignatureDel : public CScoreAtomOperation
{
public:
    explicit COpKeySignatureDel(CKeySignatureChunk* pKey);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    friend class COpKeySignatureIns;
    COpKeySignatureDel() = default;
};

class COpKeySignatureChg : public CScoreAtomOperation
{
public:
    COpKeySignatureChg(CKeySignatureChunk* pKey, int nCount, int nFamily, bool bCourtesy);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpKeySignatureChg() = default;
    int m_nNewCount = 0;
    std::uint8_t m_nNewFamily = 0;
    int m_nOldCount = 0;
    std::uint8_t m_nOldFamily = 0;
    std::uint8_t m_bNewCourtesy = 0;
    std::uint8_t m_bOldCourtesy = 0;
};

class COpHideKeySignature : public CScoreAtomOperation
{
public:
    COpHideKeySignature(CKeySignatureChunk* pKey, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideKeySignature() = default;
    std::uint8_t m_bNew = 0;
    std::uint8_t m_bOld = 0;
};

} // namespace bv
