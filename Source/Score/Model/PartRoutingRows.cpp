// Whole-part operations that pass a call on to every staff or bar of the
// part, and the part's forms of them; the stem and voice operations clear
// the selection afterwards.
#include "Score/Model/SystemManager.h"

#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

namespace partrouting {

// Walks a copy of the list, so a visit may add or remove staves without upsetting the loop. The
// copy holds the same pointers: a visit must not delete a staff that is still to come, and the
// list must hold no null.
template <class Visit>
void EveryStaff(const std::vector<CStaff*>& staves, Visit visit)
{
    for (CStaff* pStaff : std::vector<CStaff*>(staves))
        visit(*pStaff);
}

} // namespace partrouting

// --- articulations of the selected stems ----------------------------------------------------------

void CMeasure::ApplyArticulations(EditTransaction* pTransaction)
{
    const std::uint32_t tagVert = EnfTag("vert");
    // The chunk list is copied because resetting articulations may change the measure's own list
    // during the walk. Chunks with another tag, or not selected as kind 0, are passed over before
    // the cast.
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(GetChunks())) {
        if (pChunk->GetTag() != tagVert || !pChunk->IsSelectedOfKind(0))
            continue;
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            pEvent->ResetSelectedArticulations(pTransaction);
    }
}

void CStaff::ApplyArticulations(EditTransaction* pTransaction)
{
    measureevents::EveryMeasure(this, [&](CMeasure* pMeasure) { pMeasure->ApplyArticulations(pTransaction); });
}

// --- note heads of the selected stems -------------------------------------------------------------

void CStaff::ForEachSelectedStem(EditTransaction* pTransaction)
{
    // The walk over the selected stems supplies duration chunks of several classes, and the cast
    // picks out those that have note heads. The lambda makes no use of the transaction; it goes to
    // ForSelectedStems alone.
    ForSelectedStems(pTransaction, [](EditTransaction*, CDurationChunk& chunk) {
        // Tablature stems have no heads to arrange.
        if (auto* pStem = dynamic_cast<CStemChunk*>(&chunk))
            pStem->ArrangeNoteHeads();
    });
}

// --- manager forms -----------------------------------------------------------------------------------

void CSystemManager::ApplyArticulations(EditTransaction* pTransaction)
{
    partrouting::EveryStaff(m_staves, [&](CStaff& staff) { staff.ApplyArticulations(pTransaction); });
}

void CSystemManager::RepairLongChunks(EditTransaction* pTransaction)
{
    partrouting::EveryStaff(m_staves, [&](CStaff& staff) { staff.RepairLongChunks(pTransaction); });
}

// Selects in the bars nFirst to nLast, both included. A negative nFirst counts as 0, and a
// negative nLast means up to the last bar. In a part of 10 bars, 4 and -1 give bars 4 to 9, and 4
// and 20 give the same. An empty part makes nEnd -1, so the loop does not run; neither does it
// when nFirst lies beyond nEnd.
void CSystemManager::SelectMeasures(std::vector<CScoreObject*>& selection, int nFirst, int nLast,
                                    int nStaffIndex) const
{
    const int nBegin = std::max(nFirst, 0);
    const int nEnd = nLast < 0 ? GetSystemCount() - 1 : std::min(nLast, GetSystemCount() - 1);
    for (int i = nBegin; i <= nEnd; ++i)
        m_bars[static_cast<std::size_t>(i)]->SelectMeasures(selection, nStaffIndex);
}

void CSystemManager::SelectContents(std::vector<CScoreObject*>& selection) const
{
    for (CSystem* pBar : m_bars)
        pBar->SelectContents(selection);
}

// Answers whether at least one staff flipped a stem, which the part's form uses to decide whether
// to clear the selection.
bool CSystemManager::FlipSelectedStems(EditTransaction* pTransaction)
{
    bool bAny = false;
    // The call stands to the left of the ||. The other way round, the first staff that flipped a
    // stem would keep the remaining staves from being flipped at all.
    partrouting::EveryStaff(m_staves,
                            [&](CStaff& staff) { bAny = staff.FlipSelectedStems(pTransaction) || bAny; });
    return bAny;
}

void CSystemManager::ForEachSelectedStem(EditTransaction* pTransaction)
{
    partrouting::EveryStaff(m_staves, [&](CStaff& staff) { staff.ForEachSelectedStem(pTransaction); });
}

// The common route of the stem setters and the voice operation below. The selection is not cleared
// at this level; the part's forms that need it do so after the call.
void CSystemManager::ApplyToSelectedStems(EditTransaction* pTransaction, const StemOperation& operation)
{
    partrouting::EveryStaff(m_staves, [&](CStaff& staff) { staff.ForSelectedStems(pTransaction, operation); });
}

// Wraps a setter with two values into a plain stem operation. The lambda holds the setter and both
// values by reference, so it must not be kept beyond this call.
void CSystemManager::SetSelectedStems(EditTransaction* pTransaction, int nFirst, int nSecond,
                                      const StemSetter& setter)
{
    ApplyToSelectedStems(pTransaction, [&](EditTransaction* pTx, CDurationChunk& stem) {
        setter(pTx, stem, nFirst, nSecond);
    });
}

// The form for a single value: the setter receives 0 as its second number.
void CSystemManager::SetStemsSelected(EditTransaction* pTransaction, int nValue, const StemSetter& setter)
{
    ApplyToSelectedStems(pTransaction,
                         [&](EditTransaction* pTx, CDurationChunk& stem) { setter(pTx, stem, nValue, 0); });
}

void CSystemManager::ApplyVoiceOperation(EditTransaction* pTransaction, const StemOperation& operation)
{
    ApplyToSelectedStems(pTransaction, operation);
}

void CSystemManager::SyncLocksToMidi()
{
    for (CSystem* pBar : m_bars)
        pBar->SyncLockToMidi();
}

// Spaces the bars whether they changed or not, walking a copy of the bar list in case spacing
// alters it. The answer is true even for a part without bars, so it does not tell whether anything
// moved.
bool CSystemManager::AutoSpaceAll(EditTransaction* pTransaction)
{
    for (CSystem* pBar : std::vector<CSystem*>(m_bars))
        pBar->AutoSpace(pTransaction);
    return true;
}

// Respaces just the bars that contain a changed measure, and answers whether there was one.
bool CSystemManager::AutoSpaceChanged(EditTransaction* pTransaction)
{
    bool bAny = false;
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        bool bChanged = false;
        // One changed measure is enough, because AutoSpace works on the whole bar; the scan stops
        // at the first. Missing measures count as unchanged.
        for (int i = 0; i < pBar->GetMeasureCount() && !bChanged; ++i) {
            const CMeasure* pMeasure = pBar->GetMeasure(i);
            bChanged = pMeasure && pMeasure->IsChanged();
        }
        if (!bChanged)
            continue;
        pBar->AutoSpace(pTransaction);
        bAny = true;
    }
    return bAny;
}

// --- part forms --------------------------------------------------------------------------------------

void CPart::ClearSelection()
{
    if (m_pManager)
        m_pManager->ClearSelection();
}

void CPart::ChangeDynamicVolumes(EditTransaction* pTransaction, int nVolume, int nKind)
{
    if (m_pManager)
        m_pManager->ChangeDynamicVolumes(pTransaction, nVolume, nKind);
}

void CPart::ChangeTempoWords(EditTransaction* pTransaction, int nTempo, int nKind)
{
    if (m_pManager)
        m_pManager->ChangeTempoWords(pTransaction, nTempo, nKind);
}

void CPart::ApplyArticulations(EditTransaction* pTransaction)
{
    if (m_pManager)
        m_pManager->ApplyArticulations(pTransaction);
}

void CPart::SelectMeasures(std::vector<CScoreObject*>& selection, int nFirst, int nLast, int nStaffIndex) const
{
    if (m_pManager)
        m_pManager->SelectMeasures(selection, nFirst, nLast, nStaffIndex);
}

void CPart::ListMeasures(std::vector<CMeasure*>& measures, int nFirst, int nLast, int nStaffIndex) const
{
    if (m_pManager)
        m_pManager->ListMeasures(measures, nFirst, nLast, nStaffIndex);
}

void CPart::SelectContents(std::vector<CScoreObject*>& selection) const
{
    if (m_pManager)
        m_pManager->SelectContents(selection);
}

// The selection is cleared only after something was flipped. When no stem was, it stays as it is
// and the answer is false.
bool CPart::FlipSelectedStems(EditTransaction* pTransaction)
{
    if (!m_pManager || !m_pManager->FlipSelectedStems(pTransaction))
        return false;
    m_pManager->ClearSelection();
    return true;
}

// Clearing has to come last, since the walk finds its stems by their selection. It happens even
// when no stem had heads to arrange.
void CPart::ForEachSelectedStem(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->ForEachSelectedStem(pTransaction);
    m_pManager->ClearSelection();
}

// Runs the operation on the selected stems first and then clears the selection they were found by.
// Without a manager the operation is never called.
void CPart::ApplyToSelectedStems(EditTransaction* pTransaction,
                                 const std::function<void(EditTransaction*, CDurationChunk&)>& operation)
{
    if (!m_pManager)
        return;
    m_pManager->ApplyToSelectedStems(pTransaction, operation);
    m_pManager->ClearSelection();
}

void CPart::SetSelectedStems(EditTransaction* pTransaction, int nFirst, int nSecond,
                             const std::function<void(EditTransaction*, CDurationChunk&, int, int)>& setter)
{
    if (m_pManager)
        m_pManager->SetSelectedStems(pTransaction, nFirst, nSecond, setter);
}

// Follows the same order as the stem operations: the voice change needs the selection, so it is
// cleared afterwards.
void CPart::ApplyVoiceOperation(EditTransaction* pTransaction,
                                const std::function<void(EditTransaction*, CDurationChunk&)>& operation)
{
    if (!m_pManager)
        return;
    m_pManager->ApplyVoiceOperation(pTransaction, operation);
    m_pManager->ClearSelection();
}

void CPart::RelinkLongChunks()
{
    if (m_pManager)
        m_pManager->RelinkLongChunks();
}

void CPart::MeasureTextExtents(ScoreDrawContext& context)
{
    if (m_pManager)
        m_pManager->MeasureTextExtents(context);
}

void CPart::RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    if (m_pManager)
        m_pManager->RemoveRedundantClefs(pTransaction, pProgress);
}

void CPart::RefreshBarlinesAndUnmark()
{
    if (m_pManager)
        m_pManager->RefreshBarlinesAndUnmark();
}

// --- score form --------------------------------------------------------------------------------------

bool CScore::EqualizeChunkProperty(EditTransaction* pTransaction, std::uint32_t tag)
{
    // AlignToSelected is called before bAny is looked at, so a success in one part does not skip
    // the parts after it. Parts without a manager are passed over.
    bool bAny = false;
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            bAny = pManager->AlignToSelected(pTransaction, tag) || bAny;
    }
    return bAny;
}

} // namespace bv
