/*
 * Forwards accidentals, ledger lines and note pitches to the home event, choosing the side by the
 * stored staff code. Home and visitor point at each other, so whichever goes first has to clear
 * the other's link. Without a home, accidentals pass through unchanged and the other two do
 * nothing.
 */
#include "Score/Chunks/VisitingEventChunk.h"

#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"

namespace bv {

CVisitingVe::CVisitingVe(std::uint32_t id, CVerticalEventChunk* pHome, std::int32_t nStaffCode)
    : CVeBaseChunk(id, EnfTag("vis~")), m_pHome(pHome), m_nStaffCode(nStaffCode)
{
}

CVisitingVe::~CVisitingVe()
{
    if (CVerticalEventChunk* pHome = m_pHome) {
        // Cleared before the call, so nothing the home does in return can reach it through this
        // object.
        m_pHome = nullptr;
        pHome->ForgetVisitingEvent(this);
    }
}

void CVisitingVe::ApplyAccidentals(AccidentalState& state)
{
    if (m_pHome)
        m_pHome->ApplyAccidentalsForStaff(state, m_nStaffCode, m_after, m_before);
    else
        m_before = m_after = state;
}

void CVisitingVe::DrawLedgerLines(ScoreDrawContext& context, int)
{
    if (!m_pHome)
        return;
    if (m_nStaffCode == kStaffCodeAbove)
        m_pHome->DrawLedgerLines(context, -1);
    else if (m_nStaffCode == kStaffCodeBelow)
        m_pHome->DrawLedgerLines(context, 1);
}

void CVisitingVe::CollectNotePitches(NotePitchList& list)
{
    if (m_pHome)
        m_pHome->CollectNotePitches(list);
}

bool CVisitingVe::Delete(EditTransaction*)
{
    // The object may be gone after either branch, so only a constant is returned.
    if (m_pMeasure)
        DetachMeasure(m_pMeasure, true, nullptr);
    else
        delete this;
    return true;
}

bool CVisitingVe::SetPosition(EditTransaction*, std::int32_t nPosition)
{
    StorePosition(nPosition);
    if (m_pMeasure) {
        m_pMeasure->SortChunks();
        m_pMeasure->ApplyClefs();
        if (CSystem* pBar = m_pMeasure->GetSystem())
            pBar->UpdateLayout();
    }
    return true;
}

bool CVisitingVe::SetMeasure(CMeasure* pMeasure)
{
    if (pMeasure == m_pMeasure)
        return false;
    // Set before AddChunk, so a call back from there with the same measure would end at the check
    // above.
    m_pMeasure = pMeasure;
    if (pMeasure)
        pMeasure->AddChunk(this);
    return true;
}

void CVisitingVe::WriteChunk(EnfStreamWriter&, bool) {}

} // namespace bv
