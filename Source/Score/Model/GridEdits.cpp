// Edits of the grid that run over its bars and staves: a bar's time
// signature, auto-spacing and deletion, and emptying a part down to one
// staff and one bar.
#include "Score/Model/System.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/SystemSpacer.h"
#include "Score/Model/SystemSpacerSeam.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace gridedits {

constexpr UINT kOptionConstrainMeasureWidths = 8352;

SystemSpacerRun& Spacer()
{
    static SystemSpacerRun spacer = [](CSystem* pBar, EditTransaction* pTransaction, bool bMayWiden, int nFirst,
                                       int nLast) { SystemSpacer(pBar, pTransaction, bMayWiden, nFirst, nLast).Run(); };
    return spacer;
}

// The kind of the barline recorded for undo (its value stays).
// Kind, hidden flag, line-break setting and repeat count, so that undoing
// the bar's deletion gives the barline all of them back.
void RecordBarlineParameters(CBarlineChunk* pBarline, EditTransaction* pTransaction)
{
    for (int nIndex = 0; pBarline && nIndex < 4; ++nIndex)
        pBarline->ChangeParameters(pTransaction, nIndex, pBarline->GetParameter(nIndex));
}

} // namespace gridedits

SystemSpacerRun SetSystemSpacer(SystemSpacerRun run)
{
    SystemSpacerRun old = std::move(gridedits::Spacer());
    gridedits::Spacer() = std::move(run);
    return old;
}

const SystemSpacerRun& GetSystemSpacer()
{
    return gridedits::Spacer();
}

void CSystem::AutoSpace(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->UpdateLayout(false);
    }
    // Without document properties the option keeps its registered default
    // (on): the bar is not widened.
    IPropertiesOwner* pProperties = GetProperties();
    const bool bConstrain = pProperties ? pProperties->GetOptionBool(gridedits::kOptionConstrainMeasureWidths) : true;
    if (const SystemSpacerRun& spacer = GetSystemSpacer())
        spacer(this, pTransaction, !bConstrain, 0, INT_MAX);
}

void CSystem::SetTimeSignature(EditTransaction* pTransaction, int nNumerator, int nDenominator)
{
    if (m_pTimeSignature) {
        int nOwnNumerator = 0;
        int nOwnDenominator = 0;
        m_pTimeSignature->GetValues(nOwnNumerator, nOwnDenominator);
        if (nOwnNumerator == nNumerator && nOwnDenominator == nDenominator)
            return;
    }
    if (!OwnsTimeSignature() && m_pManager)
        InsertTimeSignature(pTransaction, this, m_pManager->NewId());
    if (m_pTimeSignature)
        ChangeTimeSignature(pTransaction, m_pTimeSignature, nNumerator, nDenominator, true);
}

void CSystem::RefreshTimeSignature(EditTransaction* pTransaction)
{
    if (OwnsTimeSignature())
        ChangeTimeSignature(pTransaction, m_pTimeSignature, m_pTimeSignature->GetNumerator(),
                            m_pTimeSignature->GetDenominator(), m_pTimeSignature->GetCourtesy());
}

int CSystem::CountSelectedEvents() const
{
    int nCount = 0;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            nCount += pMeasure->CountSelectedEvents();
    }
    return nCount;
}

void CSystem::DeleteSelection(EditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->DeleteSelected(pTransaction);
    }
}

void CSystem::ClearForDelete(EditTransaction* pTransaction)
{
    SetWidthUndoable(pTransaction, m_nNominalWidth);
    gridedits::RecordBarlineParameters(m_pBeginBarline, pTransaction);
    gridedits::RecordBarlineParameters(m_pEndBarline, pTransaction);
    if (OwnsTimeSignature())
        m_pTimeSignature->Delete(pTransaction);
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, false);
    }
}

bool CSystem::Delete(EditTransaction* pTransaction)
{
    if (!m_pManager || m_pManager->IndexOfSystem(this) == kNoGridIndex)
        return false;
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    if (CSystem* pNext = GetNext()) {
        if (OwnsTimeSignature() && !pNext->OwnsTimeSignature()) {
            CTimeSignatureChunk* pSignature = m_pTimeSignature;
            const int nNumerator = pSignature->GetNumerator();
            const int nDenominator = pSignature->GetDenominator();
            const bool bCourtesy = pSignature->GetCourtesy();
            pSignature->Delete(pTransaction);
            if (CTimeSignatureChunk* pMoved = InsertTimeSignature(pTransaction, pNext, m_pManager->NewId()))
                ChangeTimeSignature(pTransaction, pMoved, nNumerator, nDenominator, bCourtesy);
        }
        const int nCount = std::min(GetMeasureCount(), pNext->GetMeasureCount());
        for (int s = 0; s < nCount; ++s) {
            CMeasure* pMeasure = GetMeasure(s);
            CMeasure* pTarget = pNext->GetMeasure(s);
            if (pMeasure && pTarget)
                pMeasure->CarryKeyAndClefTo(pTransaction, pTarget);
        }
    }
    if (bRecording) {
        for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_SPACE_ABOVE; ++nKind)
            ChangeParam(pTransaction, nKind, 0);
    }
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->Delete(pTransaction);
    }
    ClearForDelete(pTransaction);
    // The bar is deleted here: nothing of it is touched afterwards.
    if (bRecording)
        pTransaction->Perform(new COpSystemDel(this, true));
    else
        RemoveFromPart(1, nullptr);
    return true;
}

void CSystemManager::DeleteAllButOne(EditTransaction* pTransaction)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        if (pStaff)
            pStaff->DeleteLongChunks(pTransaction);
    }
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        if (pBar)
            pBar->ClearForDelete(pTransaction);
    }
    // A deletion that leaves the count as it was ends the walk. A regular
    // last staff takes its ossia staves with it: when those are all the
    // staves above it, the topmost ossia staff goes instead, so that one
    // staff stays.
    while (GetStaffCount() >= 2) {
        const int nBefore = GetStaffCount();
        CStaff* pLast = m_staves.back();
        CStaff* pVictim = !pLast->IsOssia() && pLast->CountOssiasAbove() >= nBefore - 1 ? m_staves.front() : pLast;
        pVictim->Delete(pTransaction);
        if (GetStaffCount() >= nBefore)
            break;
    }
    while (GetSystemCount() >= 2) {
        const int nBefore = GetSystemCount();
        if (!m_bars.back()->Delete(pTransaction) || GetSystemCount() >= nBefore)
            break;
    }
    if (CSystem* pBar = GetFirstSystem())
        pBar->ClearMeasureSelection();
}

} // namespace bv
