// Undoable operations on time signatures (shared by a run of bars),
// barlines (shared by the bars they end and begin) and the jump symbols of
// barlines, with the direct forms used when the transaction does not record.
#pragma once

#include "Score/Model/Operation.h"

#include <cstdint>

namespace bv {

class CBarlineChunk;
class CJumpChunk;
class CSystem;
class CTimeSignatureChunk;
class EditTransaction;

// Direct form of COpTimeSignatureIns: a new time signature (4 over 0) takes
// over, from the bar on, the run of bars that shared the one in force.
CTimeSignatureChunk* AddNewTimeSignature(CSystem* pBar, std::uint32_t nId);
// Direct form of COpTimeSignatureDel: the bars of the signature in force at
// the bar fall back to the signature before them; false without one.
bool RemoveTimeSignature(CSystem* pBar);

// COpTimeSignatureIns when recording, else the direct form; the bar's time
// signature afterwards.
CTimeSignatureChunk* InsertTimeSignature(EditTransaction* pTransaction, CSystem* pBar, std::uint32_t nId);
void ChangeTimeSignature(EditTransaction* pTransaction, CTimeSignatureChunk* pSignature, int nNumerator,
                         int nDenominator, bool bCourtesy);
bool DeleteTimeSignature(EditTransaction* pTransaction, CTimeSignatureChunk* pSignature);

class COpTimeSignatureIns : public CScoreAtomOperation
{
public:
    COpTimeSignatureIns(CSystem* pBar, std::uint32_t nId);
    COpTimeSignatureIns(UINT nPartId, UINT nSystemId, std::uint32_t nId);
    COperation* CreateInverse() override;
    bool Execute() override;
};

class COpTimeSignatureDel : public CScoreAtomOperation
{
public:
    // The signature is addressed through the first bar of its list.
    explicit COpTimeSignatureDel(CTimeSignatureChunk* pSignature);
    COpTimeSignatureDel(UINT nPartId, UINT nSystemId, std::uint32_t nId);
    COperation* CreateInverse() override;
    bool Execute() override;
};

// The hidden flag of the time signature in force at the first bar of its list.
class COpHideTimeSignature : public CScoreAtomOperation
{
public:
    COpHideTimeSignature(CTimeSignatureChunk* pSignature, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideTimeSignature() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

class COpTimeSignatureChg : public CScoreAtomOperation
{
public:
    COpTimeSignatureChg(CTimeSignatureChunk* pSignature, int nNumerator, int nDenominator, bool bCourtesy);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpTimeSignatureChg() = default;
    int m_nNewNumerator = 0;
    int m_nNewDenominator = 0;
    std::uint8_t m_bNewCourtesy = 0;
    int m_nOldNumerator = 0;
    int m_nOldDenominator = 0;
    std::uint8_t m_bOldCourtesy = 0;
};

// The barline operations address the barline by its part and id.
class CBarlineOperation : public CScoreAtomOperation
{
protected:
    CBarlineOperation() = default;
    // Part of the bar the barline begins, else of the bar it ends.
    void SetBarlinePath(CBarlineChunk* pBarline);
    CBarlineChunk* FindBarline();
    // The jump symbol's path: the part its barline records, the barline's
    // id and its own.
    void SetJumpPath(CJumpChunk* pJump);
    CJumpChunk* FindJump();
};

class COpBarlineAltRepeatEnd : public CBarlineOperation
{
public:
    COpBarlineAltRepeatEnd(CBarlineChunk* pBarline, bool bEnd);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpBarlineAltRepeatEnd() = default;
    std::uint8_t m_bNew = 0;
    std::uint8_t m_bOld = 0;
};

class COpBarlineAltRepeatNum : public CBarlineOperation
{
public:
    COpBarlineAltRepeatNum(CBarlineChunk* pBarline, int nNumber);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpBarlineAltRepeatNum() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

class COpBarlineParam : public CBarlineOperation
{
public:
    COpBarlineParam(CBarlineChunk* pBarline, int nIndex, int nValue);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpBarlineParam() = default;
    int m_nOld = 0;
    int m_nNew = 0;
    int m_nIndex = 0;
};

class COpJumpSymbolIns : public CBarlineOperation
{
public:
    COpJumpSymbolIns(CBarlineChunk* pBarline, std::uint32_t nId, int nKind);
    COpJumpSymbolIns(UINT nPartId, UINT nBarlineId, std::uint32_t nId, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    int m_nKind = 0;
};

class COpJumpSymbolDel : public CBarlineOperation
{
public:
    explicit COpJumpSymbolDel(CJumpChunk* pJump);
    COpJumpSymbolDel(UINT nPartId, UINT nBarlineId, std::uint32_t nId, int nKind);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    int m_nKind = 0;
};

class COpHideJumpSymbol : public CBarlineOperation
{
public:
    COpHideJumpSymbol(CJumpChunk* pJump, bool bHidden);
    COperation* CreateInverse() override;
    bool Execute() override;

private:
    COpHideJumpSymbol() = default;
    std::uint8_t m_bOld = 0;
    std::uint8_t m_bNew = 0;
};

// A drag of a jump symbol: successive steps fold into one atom.
class COpJumpSymbolPos : public CBarlineOperation
{
public:
    COpJumpSymbolPos(CJumpChunk* pJump, std::int32_t nPosition, std::int32_t nOffset);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

    std::int32_t GetOldPosition() const { return m_nOldPosition; }
    std::int32_t GetNewPosition() const { return m_nNewPosition; }
    std::int32_t GetOldOffset() const { return m_nOldOffset; }
    std::int32_t GetNewOffset() const { return m_nNewOffset; }

private:
    COpJumpSymbolPos() = default;
    std::int32_t m_nOldPosition = 0;
    std::int32_t m_nNewPosition = 0;
    std::int32_t m_nOldOffset = 0;
    std::int32_t m_nNewOffset = 0;
};

} // namespace bv
