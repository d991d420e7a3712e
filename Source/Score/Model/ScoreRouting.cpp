// Score operations that apply a staff-, bar- or part-level operation to
// every part, each inside its undo group where one is named.
#include "Score/Model/Score.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

namespace bv {

namespace scorerouting {

constexpr UINT kUndoDynamicSymbolProperties = 44109;
constexpr UINT kUndoTempoProperties = 44111;
constexpr UINT kUndoEditTempo = 63503;

template <class Visit>
void ForEachStaff(const std::vector<CPart*>& parts, Visit visit)
{
    for (CPart* pPart : parts) {
        if (CSystemManager* pManager = pPart->GetManager()) {
            for (CStaff* pStaff : std::vector<CStaff*>(pManager->GetStaves()))
                visit(pStaff);
        }
    }
}

} // namespace scorerouting

void CScore::ChangeDynamicSymbols(EditTransaction* pTransaction, int nKind, int nVolume)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoDynamicSymbolProperties);
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ChangeDynamicSymbols(pTransaction, nKind, nVolume); });
}

void CScore::ChangeTempoMarks(EditTransaction* pTransaction, int nKind, int nTempo)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoTempoProperties);
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ChangeTempoMarks(pTransaction, nKind, nTempo); });
}

bool CScore::DeleteRubatos(EditTransaction* pTransaction)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoEditTempo);
    bool bAny = false;
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { bAny = pStaff->DeleteRubatos(pTransaction) || bAny; });
    return bAny;
}

void CScore::ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems, bool bRests)
{
    scorerouting::ForEachStaff(
        m_parts, [&](CStaff* pStaff) { pStaff->ChangeVoiceChunks(pTransaction, nParameter, nValue, bStems, bRests); });
}

void CScore::TidyOssiaStaves(EditTransaction* pTransaction)
{
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) {
        if (pStaff->IsOssia() && !pStaff->TidyOssiaStaff(pTransaction))
            pStaff->Delete(pTransaction);
    });
}

void CScore::DeleteSelection(EditTransaction* pTransaction)
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager()) {
            pManager->DeleteSelection(pTransaction);
            pManager->ClearSelection();
        }
    }
}

void CScore::RefreshBarlinesAndUnmark()
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->RefreshBarlinesAndUnmark();
    }
}

} // namespace bv
