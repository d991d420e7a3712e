// Staff edits over a range of its measures.
#include "Score/Model/Staff.h"

#include "Score/Model/Measure.h"

namespace bv {

// Deletes one voice from the measures between pFirst and pLast, both included. A null pFirst
// stands for the start of the staff and a null pLast for its end.
void CStaff::ForMeasureRange(EditTransaction* pTransaction, CMeasure* pFirst, CMeasure* pLast, int nVoice)
{
    const int nFirst = pFirst ? IndexOfMeasure(pFirst) : 0;
    const int nLast = pLast ? IndexOfMeasure(pLast) : GetMeasureCount() - 1;
    // A negative index, for an unknown measure or for the end of an empty staff, stops the call
    // before anything is deleted.
    if (nFirst < 0 || nLast < 0)
        return;
    for (int i = nFirst; i <= nLast; ++i) {
        if (CMeasure* pMeasure = GetMeasure(i))
            pMeasure->DeleteVoice(pTransaction, nVoice);
    }
}

// Gives the measures before the first shown one that measure's layout values.
void CStaff::FillLeadingMeasureLayout(EditTransaction* pTransaction)
{
    int nShown = -1;
    for (int i = 0; i < GetMeasureCount() && nShown < 0; ++i) {
        if (GetMeasure(i) && GetMeasure(i)->IsShown())
            nShown = i;
    }
    if (nShown < 0)
        return;
    const CMeasure* pModel = GetMeasure(nShown);
    // A model staff space of -1 leaves them unchanged.
    if (pModel->GetParam(MEASUREPARAM_STAFF_SPACE) == -1)
        return;
    for (int i = 0; i < nShown; ++i) {
        if (CMeasure* pMeasure = GetMeasure(i))
            pMeasure->SetLayoutValues(pTransaction, pModel->GetParam(MEASUREPARAM_SPACE_ABOVE),
                                      pModel->GetParam(MEASUREPARAM_SPACE_BELOW),
                                      pModel->GetParam(MEASUREPARAM_STAFF_SPACE));
    }
}

} // namespace bv
