// The staff, bar, manager and part forms of the measure clean-up passes.
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <vector>

namespace bv {

namespace staffpasses {

// Calls the measure operation on every measure of the staff; true when
// any answered true (every measure is visited).
template <class Visit>
bool AnyMeasure(const CStaff* pStaff, Visit visit)
{
    bool bAny = false;
    for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
        // The visit stands to the left of ||, so it still runs once bAny is true; swapping the
        // operands would skip the remaining measures. Null measures are passed over.
        if (CMeasure* pMeasure = pStaff->GetMeasure(m))
            bAny = visit(pMeasure) || bAny;
    }
    return bAny;
}

template <class Visit>
bool AnyStaff(const std::vector<CStaff*>& staves, Visit visit)
{
    bool bAny = false;
    // The loop walks a copy of the pointer list, so a visit that adds or removes staves can't
    // invalidate the iteration. The staves themselves are not copied.
    for (CStaff* pStaff : std::vector<CStaff*>(staves)) {
        if (pStaff)
            bAny = visit(pStaff) || bAny;
    }
    return bAny;
}

} // namespace staffpasses

// --- staff forms -------------------------------------------------------------------------------------

void CStaff::RelayoutPedals()
{
    // The visitor returns false because the operation has no result to collect; AnyMeasure serves
    // purely as the loop here.
    staffpasses::AnyMeasure(this, [](CMeasure* pMeasure) {
        pMeasure->RelayoutPedals();
        return false;
    });
}

void CStaff::ForStems(EditTransaction* pTransaction)
{
    staffpasses::AnyMeasure(this, [pTransaction](CMeasure* pMeasure) {
        pMeasure->ForStems(pTransaction);
        return false;
    });
}

bool CStaff::CompressTempoMarks(EditTransaction* pTransaction, double dFactor)
{
    return staffpasses::AnyMeasure(
        this, [&](CMeasure* pMeasure) { return pMeasure->CompressTempoMarks(pTransaction, dFactor); });
}

bool CStaff::CompressEventValues(EditTransaction* pTransaction, double dFactor)
{
    return staffpasses::AnyMeasure(
        this, [&](CMeasure* pMeasure) { return pMeasure->CompressEventValues(pTransaction, dFactor); });
}

bool CStaff::ResetNoteVelocities(EditTransaction* pTransaction)
{
    return staffpasses::AnyMeasure(this,
                                   [&](CMeasure* pMeasure) { return pMeasure->ResetNoteVelocities(pTransaction); });
}

// Repairs inward from both ends of the staff. Each pass takes in the empty measures at its end
// plus the first measure that holds vertical events, then stops. With event counts 0, 3, 0 the
// leading repair runs on measures 0 and 1, and the trailing repair on 2 and 1.
void CStaff::RepairLongMarkersAtEnds(EditTransaction* pTransaction, ReleasedList* pReleased)
{
    const int nCount = GetMeasureCount();
    for (int m = 0; m < nCount; ++m) {
        CMeasure* pMeasure = GetMeasure(m);
        if (!pMeasure)
            continue;
        pMeasure->RepairLeadingLongMarkers(pTransaction, pReleased);
        // The count is read after the repair, so a measure whose events changed during the repair
        // is judged by its new state.
        if (pMeasure->CountVerticalEvents() > 0)
            break;
    }
    // The measure count is read afresh for the backward pass instead of reusing nCount. On a staff
    // without vertical events both passes cross the whole staff.
    for (int m = GetMeasureCount() - 1; m >= 0; --m) {
        CMeasure* pMeasure = GetMeasure(m);
        if (!pMeasure)
            continue;
        pMeasure->RepairTrailingLongMarkers(pTransaction, pReleased);
        if (pMeasure->CountVerticalEvents() > 0)
            break;
    }
}

// --- bar form -----------------------------------------------------------------------------------------

void CSystem::ApplySpacingPass(EditTransaction* pTransaction)
{
    for (int s = 0; s < GetMeasureCount(); ++s) {
        if (CMeasure* pMeasure = GetMeasure(s))
            pMeasure->ApplySpacingPass(pTransaction);
    }
}

// --- manager and part forms ------------------------------------------------------------------------

void CSystemManager::RelayoutPedals()
{
    staffpasses::AnyStaff(m_staves, [](CStaff* pStaff) {
        pStaff->RelayoutPedals();
        return false;
    });
}

// The fraction goes unchanged to CompressTempoMarks as its factor, staff by staff. The answer is
// true when at least one measure on one staff answered true.
bool CSystemManager::SmoothTempoMarks(EditTransaction* pTransaction, double dFraction)
{
    return staffpasses::AnyStaff(
        m_staves, [&](CStaff* pStaff) { return pStaff->CompressTempoMarks(pTransaction, dFraction); });
}

// Works through CompressEventValues, so it acts on event values, whereas ResetVelocities goes
// through ResetNoteVelocities.
bool CSystemManager::SmoothVelocities(EditTransaction* pTransaction, double dFraction)
{
    return staffpasses::AnyStaff(
        m_staves, [&](CStaff* pStaff) { return pStaff->CompressEventValues(pTransaction, dFraction); });
}

bool CSystemManager::ResetVelocities(EditTransaction* pTransaction)
{
    return staffpasses::AnyStaff(m_staves,
                                 [&](CStaff* pStaff) { return pStaff->ResetNoteVelocities(pTransaction); });
}

bool CPart::SmoothTempoMarks(EditTransaction* pTransaction, double dFraction)
{
    // A part without a manager answers false, the same answer as when no measure reported true.
    // The two velocity forms below do likewise.
    return m_pManager && m_pManager->SmoothTempoMarks(pTransaction, dFraction);
}

bool CPart::SmoothVelocities(EditTransaction* pTransaction, double dFraction)
{
    return m_pManager && m_pManager->SmoothVelocities(pTransaction, dFraction);
}

bool CPart::ResetVelocities(EditTransaction* pTransaction)
{
    return m_pManager && m_pManager->ResetVelocities(pTransaction);
}

} // namespace bv
