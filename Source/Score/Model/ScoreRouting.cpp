// Score operations that apply a staff-, bar- or part-level operation to
// every part, each inside its undo group where one is named.
#include "Score/Model/Score.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

namespace bv {

namespace scorerouting {

// Spreads one edit of the whole score over its parts. Most CScore methods here open an undo group
// where an id is named, then let ForEachStaff or AnyStaff walk from m_parts through each part's
// system manager to its staves, where the matching CStaff method does the work. DeleteSelection
// and RefreshBarlinesAndUnmark stop at the manager instead. Parts without a manager are passed
// over. The constants are the ids given to the undo groups.
constexpr UINT kUndoDynamicSymbolProperties = 44109;
constexpr UINT kUndoTempoProperties = 44111;
// Shared by deleting rubatos and compressing tempo marks, so both appear under the same undo id.
constexpr UINT kUndoEditTempo = 63503;
// Shared by CompressEventValues and ResetNoteVelocities.
constexpr UINT kUndoChangeVelocity = 44130;
constexpr UINT kUndoAccelerandoProperties = 44108;
// Shared by crescendos and hairpins, which are changed by separate methods.
constexpr UINT kUndoDynamicsProperties = 44104;
constexpr UINT kUndoSlurProperties = 44105;
constexpr UINT kUndoTrillProperties = 44107;

template <class Visit>
void ForEachStaff(const std::vector<CPart*>& parts, Visit visit)
{
    // The list of parts is walked in place, without a copy, so a visitor must not add or remove
    // parts.
    for (CPart* pPart : parts) {
        if (CSystemManager* pManager = pPart->GetManager()) {
            // Walks a copy of the stave list, because a visitor may remove the staff it is given,
            // as TidyOssiaStaves does. The copy holds bare pointers, so a visitor must not destroy
            // a staff that is still to come.
            for (CStaff* pStaff : std::vector<CStaff*>(pManager->GetStaves()))
                visit(pStaff);
        }
    }
}

// True when any staff answered true; every staff is visited.
template <class Visit>
bool AnyStaff(const std::vector<CPart*>& parts, Visit visit)
{
    bool bAny = false;
    // The visit stands first because || skips its right side once the left is true. With the
    // operands swapped, the walk would stop editing after the first staff that answers true.
    // Answers of true, false, true give true, with three visits made.
    ForEachStaff(parts, [&](CStaff* pStaff) { bAny = visit(pStaff) || bAny; });
    return bAny;
}

} // namespace scorerouting

void CScore::ChangeDynamicSymbols(EditTransaction* pTransaction, int nKind, int nVolume)
{
    // The group is a named local so that it lasts for the whole walk and the edits of all staves
    // fall inside it.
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
    // The result is worked out before the group goes out of scope, so the staves are still edited
    // inside it.
    return scorerouting::AnyStaff(m_parts, [&](CStaff* pStaff) { return pStaff->DeleteRubatos(pTransaction); });
}

bool CScore::CompressTempoMarks(EditTransaction* pTransaction, double dFactor)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoEditTempo);
    return scorerouting::AnyStaff(
        m_parts, [&](CStaff* pStaff) { return pStaff->CompressTempoMarks(pTransaction, dFactor); });
}

bool CScore::CompressEventValues(EditTransaction* pTransaction, double dFactor)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoChangeVelocity);
    return scorerouting::AnyStaff(
        m_parts, [&](CStaff* pStaff) { return pStaff->CompressEventValues(pTransaction, dFactor); });
}

bool CScore::ResetNoteVelocities(EditTransaction* pTransaction)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoChangeVelocity);
    return scorerouting::AnyStaff(m_parts,
                                  [&](CStaff* pStaff) { return pStaff->ResetNoteVelocities(pTransaction); });
}

void CScore::ApplyTupletPattern(const TupletPatternSearch& search)
{
    // Takes no transaction and opens no group; the search is handed to each staff by reference.
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ApplyTupletPattern(search); });
}

void CScore::ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoAccelerandoProperties);
    // The staff expects the kind last, while this method takes it first. All three are plain ints,
    // so the compiler would not notice a mix-up. Crescendos and hairpins are reordered in the same
    // way.
    scorerouting::ForEachStaff(
        m_parts, [&](CStaff* pStaff) { pStaff->ChangeAccelerandos(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoDynamicsProperties);
    scorerouting::ForEachStaff(m_parts,
                               [&](CStaff* pStaff) { pStaff->ChangeCrescendos(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoDynamicsProperties);
    scorerouting::ForEachStaff(m_parts,
                               [&](CStaff* pStaff) { pStaff->ChangeHairpins(pTransaction, nBegin, nEnd, nKind); });
}

void CScore::ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoSlurProperties);
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ChangeSlurs(pTransaction, nFirst, nSecond); });
}

void CScore::ChangeTrills(EditTransaction* pTransaction, int nValue)
{
    ScopedEditGroup group(pTransaction, scorerouting::kUndoTrillProperties);
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ChangeTrills(pTransaction, nValue); });
}

void CScore::ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText)
{
    // No undo group is named here, nor for voice chunks and arpeggios below; the transaction is
    // passed on as it came.
    scorerouting::ForEachStaff(
        m_parts, [&](CStaff* pStaff) { pStaff->ChangeTupletTexts(pTransaction, nActual, nNormal, strText); });
}

void CScore::ChangeVoiceChunks(EditTransaction* pTransaction, int nParameter, int nValue, bool bStems, bool bRests)
{
    scorerouting::ForEachStaff(
        m_parts, [&](CStaff* pStaff) { pStaff->ChangeVoiceChunks(pTransaction, nParameter, nValue, bStems, bRests); });
}

void CScore::ChangeArpeggios(EditTransaction* pTransaction, int nStyle)
{
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) { pStaff->ChangeArpeggios(pTransaction, nStyle); });
}

void CScore::RefreshVerticalEvents()
{
    scorerouting::ForEachStaff(m_parts, [](CStaff* pStaff) { pStaff->RefreshVerticalEvents(); });
}

void CScore::TidyOssiaStaves(EditTransaction* pTransaction)
{
    scorerouting::ForEachStaff(m_parts, [&](CStaff* pStaff) {
        // The order of the tests matters: only ossia staves are tidied, and only one whose tidying
        // answers false is deleted. An ordinary staff fails the first test and is never touched.
        if (pStaff->IsOssia() && !pStaff->TidyOssiaStaff(pTransaction))
            pStaff->Delete(pTransaction);
    });
}

void CScore::DeleteSelection(EditTransaction* pTransaction)
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager()) {
            // Deleting has to come before clearing, since clearing first would leave nothing
            // selected to delete.
            pManager->DeleteSelection(pTransaction);
            pManager->ClearSelection();
        }
    }
}

void CScore::RefreshBarlinesAndUnmark()
{
    // Works on each part's manager directly, with no transaction and no visit to single staves.
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->RefreshBarlinesAndUnmark();
    }
}

} // namespace bv
