// The whole-part operations that reading a score, unifying it and finishing
// a recognised score call: the routing ones they need now, and the others
// as calls that report themselves and change nothing until "Staff-wide
// edits, whole-part operations and the clean-up after recognition" fills
// them.
#include "Score/Model/SystemManager.h"

#include "Score/Model/Part.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

namespace bv {

void CSystemManager::RefreshStaves()
{
    for (CStaff* pStaff : m_staves) {
        if (!pStaff)
            continue;
        pStaff->UpdateKeySignatures();
        pStaff->UpdateClefs();
    }
}

void CSystemManager::UpdateAllSystems()
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->UpdateLayout();
    }
}

void CSystemManager::RemoveRedundantClefs(EditTransaction* pTransaction, IScoreProgress* pProgress)
{
    if (pProgress)
        pProgress->BeginSubRange(GetStaffCount());
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->SuspendClefUpdates(pTransaction);
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();
}

void CSystemManager::CleanRecognizedGrid(EditTransaction*, IScoreProgress*)
{
    ReportForwardCall("CleanRecognizedGrid");
}

void CSystemManager::MergeOssiaPairs()
{
    ReportForwardCall("MergeOssiaPairs");
}

void CSystemManager::RemoveRepeatedKeys(EditTransaction*, IScoreProgress*)
{
    ReportForwardCall("RemoveRepeatedKeys");
}

void CSystemManager::ResetStaffKeys(EditTransaction*)
{
    ReportForwardCall("ResetStaffKeys");
}

void CSystemManager::UnifyBarKeys(EditTransaction*)
{
    ReportForwardCall("UnifyBarKeys");
}

void CSystemManager::UnifyTimeSignatures(EditTransaction*)
{
    ReportForwardCall("UnifyTimeSignatures");
}

void CSystemManager::ResetClefs(EditTransaction*, bool bFlag)
{
    ReportForwardCall(bFlag ? "ResetClefs(1)" : "ResetClefs(0)");
}

void CSystemManager::CopyBarSettings(EditTransaction*, CSystem*)
{
    ReportForwardCall("CopyBarSettings");
}

void CSystemManager::SetPianoPan(EditTransaction*, CStaff* pStaffA, CStaff* pStaffB)
{
    const bool bOrdered = pStaffA && pStaffB && IndexOfStaff(pStaffA) < IndexOfStaff(pStaffB);
    ReportForwardCall(bOrdered ? "SetPianoPan(upper 114)" : "SetPianoPan(lower 114)");
}

void CSystemManager::SetPianoBrackets(EditTransaction*)
{
    ReportForwardCall("SetPianoBrackets");
}

void CSystemManager::RelayoutFromFirstVisible(EditTransaction*)
{
    ReportForwardCall("RelayoutFromFirstVisible");
}

void CSystemManager::RebuildGrandStaffDynamics(EditTransaction*)
{
    ReportForwardCall("RebuildGrandStaffDynamics");
}

void CSystemManager::CopyFirstShownLayout(EditTransaction*)
{
    ReportForwardCall("CopyFirstShownLayout");
}

void CSystemManager::RemapTexts(EditTransaction*, const std::map<std::int32_t, std::int32_t>&)
{
    ReportForwardCall("RemapTexts");
}

bool CSystemManager::AlignChunks(EditTransaction*, std::uint32_t, bool)
{
    ReportForwardCall("AlignChunks");
    return false;
}

} // namespace bv
