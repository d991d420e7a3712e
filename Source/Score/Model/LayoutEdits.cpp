// Edits that start from the laid-out lines: clearing, showing and inserting
// a staff within a line, line and measure parameters, resizing, splitting
// and merging lines. Every change goes through the undoable operations of
// the objects reached; the next layout pass shows the result.
#include "Score/Model/PageLayout.h"
#include "Score/Model/StaffVoiceTable.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/SystemLayout.h"

#include "AfxGlobals.h"
#include "WinApi/WindowFunctions.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace layoutedits {

constexpr UINT kStringBarlinesDiffer = 61471;
// Room a split line keeps on either side of the barline.
constexpr std::int32_t kSplitMargin = 1800;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

void ShowBarlinesDiffer()
{
    CString strText;
    strText.LoadString(kStringBarlinesDiffer);
    AfxMessageBox(strText, MB_ICONERROR);
}

// The bars of the line, or with bToEnd from its first bar to the end of
// the part.
std::vector<CSystem*> BarsOf(const SystemLayout& line, bool bToEnd)
{
    std::vector<CSystem*> bars;
    if (!bToEnd) {
        for (const BarSlot& slot : line.GetBarSlots()) {
            if (slot.bar)
                bars.push_back(slot.bar);
        }
        return bars;
    }
    for (CSystem* pBar = line.FirstSystem(); pBar; pBar = pBar->GetNext())
        bars.push_back(pBar);
    return bars;
}

CMeasure* MeasureOf(const CSystem* pBar, const CStaff* pStaff)
{
    return pBar && pStaff ? pBar->GetMeasure(pStaff->GetIndex()) : nullptr;
}

void ClearAndHide(EditTransaction* pTransaction, const std::vector<CMeasure*>& measures)
{
    for (CMeasure* pMeasure : measures) {
        if (pMeasure)
            pMeasure->ClearContent(pTransaction, true);
    }
}

} // namespace layoutedits

// --- staves within a line ---------------------------------------------------------------------

void StaffRowLayout::HandOverTo(EditTransaction* pTransaction, const std::vector<CMeasure*>& others)
{
    if (others.size() != m_measures.size())
        return;
    for (std::size_t i = 0; i < m_measures.size(); ++i) {
        CMeasure* pFrom = m_measures[i];
        CMeasure* pTo = others[i];
        if (!pFrom || !pTo || pFrom == pTo)
            continue;
        if (!layoutedits::IsRecording(pTransaction)) {
            pFrom->HandChunksTo(pTo);
            continue;
        }
        for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(pFrom->GetChunks())) {
            if (pChunk->GetMeasure() == pFrom)
                pChunk->ChangeMeasure(pTransaction, pTo);
        }
    }
}

void StaffRowLayout::DeleteStaff(EditTransaction* pTransaction)
{
    if (!m_pLine || !m_pStaff)
        return;
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteStaff);
    const std::vector<StaffRowLayout*>& rows = m_pLine->GetRows();
    const int nOwn = m_pLine->IndexOfStaffRow(this);
    StaffRowLayout* pHeir = nullptr;
    for (int i = nOwn + 1; i < static_cast<int>(rows.size()) && !pHeir; ++i) {
        if (!rows[static_cast<std::size_t>(i)]->IsOssia())
            pHeir = rows[static_cast<std::size_t>(i)];
    }
    if (nOwn == static_cast<int>(rows.size()) - 1) {
        for (int i = nOwn - 1; i >= 0 && !pHeir; --i) {
            if (!rows[static_cast<std::size_t>(i)]->IsOssia())
                pHeir = rows[static_cast<std::size_t>(i)];
        }
    }
    if (pHeir)
        HandOverTo(pTransaction, pHeir->GetMeasures());
    for (int i = nOwn - 1; i >= 0 && rows[static_cast<std::size_t>(i)]->GetStaff()->GetOssiaKind() == OSSIA_ABOVE; --i)
        layoutedits::ClearAndHide(pTransaction, rows[static_cast<std::size_t>(i)]->GetMeasures());
    for (int i = nOwn + 1;
         i < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(i)]->GetStaff()->GetOssiaKind() == OSSIA_BELOW;
         ++i)
        layoutedits::ClearAndHide(pTransaction, rows[static_cast<std::size_t>(i)]->GetMeasures());
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        if (CMeasure* pNext = m_pStaff->GetNextMeasure(pMeasure))
            pMeasure->CarryKeyAndClefTo(pTransaction, pNext);
        pMeasure->ClearContent(pTransaction, true);
    }
    if (CSystem* pFirst = m_pLine->FirstSystem()) {
        for (int i = 0; i < pFirst->GetMeasureCount(); ++i) {
            if (CMeasure* pMeasure = pFirst->GetMeasure(i))
                pMeasure->Relayout(pTransaction);
        }
    }
    if (pTransaction)
        pTransaction->End();
}

void PageLayout::DeleteStaffFrom(EditTransaction* pTransaction, CStaff* pStaff, int nBarIndex)
{
    for (SystemLayout* pLine : std::vector<SystemLayout*>(m_lines)) {
        CSystem* pFirst = pLine->FirstSystem();
        if (!pFirst || pFirst->GetStoredIndex() < nBarIndex)
            continue;
        if (StaffRowLayout* pRow = pLine->FindRowOfStaff(pStaff))
            pRow->DeleteStaff(pTransaction);
    }
}

void SystemLayout::ClearStaffWithOssias(EditTransaction* pTransaction, int nStaffIndex, bool bToEnd)
{
    CSystem* pFirst = FirstSystem();
    CSystemManager* pManager = pFirst ? pFirst->GetManager() : nullptr;
    if (!pManager || nStaffIndex < 0 || nStaffIndex >= pManager->GetStaffCount())
        return;
    int nTop = nStaffIndex;
    while (nTop > 0 && pManager->GetStaff(nTop - 1)->GetOssiaKind() == OSSIA_ABOVE)
        --nTop;
    int nBottom = nStaffIndex;
    while (nBottom + 1 < pManager->GetStaffCount() && pManager->GetStaff(nBottom + 1)->GetOssiaKind() == OSSIA_BELOW)
        ++nBottom;
    for (CSystem* pBar : layoutedits::BarsOf(*this, bToEnd)) {
        for (int i = nTop; i <= nBottom; ++i) {
            if (CMeasure* pMeasure = pBar->GetMeasure(i))
                pMeasure->ClearContent(pTransaction, true);
        }
    }
}

void SystemLayout::ShowStaff(EditTransaction* pTransaction, int nStaffIndex, bool bToEnd)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, bToEnd)) {
        if (CMeasure* pMeasure = pBar->GetMeasure(nStaffIndex))
            pMeasure->SetShown(pTransaction, true);
    }
}

CStaff* SystemLayout::InsertStaff(EditTransaction* pTransaction, StaffRowLayout* pRow, bool bAfter, int nKind, int x)
{
    if (!pRow || IndexOfStaffRow(pRow) < 0 || !pRow->GetStaff())
        return nullptr;
    CStaff* pRowStaff = pRow->GetStaff();
    CSystemManager* pManager = pRowStaff->GetManager();
    CPart* pPart = pManager ? pManager->GetPart() : nullptr;
    if (!pPart)
        return nullptr;
    const int d = pRowStaff->GetIndex();
    const int N = pManager->GetStaffCount();
    auto staffAt = [pManager](int i) { return pManager->GetStaff(i); };
    // An ossia staff's row in this line with a range at x.
    auto hasRangeAt = [this, x](CStaff* pStaff) {
        const StaffRowLayout* pOssiaRow = FindRowOfStaff(pStaff);
        if (!pOssiaRow)
            return false;
        for (const OssiaRange& range : pOssiaRow->GetOssiaRanges()) {
            if (x >= range.from && x <= range.to)
                return true;
        }
        return false;
    };
    int nCreateAt = -1;
    CStaff* pReused = nullptr;
    if (nKind == OSSIA_NONE && bAfter) {
        if (d + 1 == N) {
            nCreateAt = N;
        } else {
            int t = -1;
            CStaff* pRegular = nullptr;
            for (int i = d + 1; i < N && !pRegular; ++i) {
                if (staffAt(i)->GetOssiaKind() == OSSIA_ABOVE)
                    t = i;
                else if (!staffAt(i)->IsOssia())
                    pRegular = staffAt(i);
            }
            if (!pRegular)
                nCreateAt = t >= 0 ? t : N;
            else if (ContainsStaff(pRegular))
                nCreateAt = t >= 0 ? t : pRegular->GetIndex();
            else
                pReused = pRegular;
        }
    } else if (nKind == OSSIA_NONE) {
        if (d == 0) {
            nCreateAt = 0;
        } else {
            int t = -1;
            CStaff* pRegular = nullptr;
            for (int i = d - 1; i >= 0 && !pRegular; --i) {
                if (staffAt(i)->GetOssiaKind() == OSSIA_BELOW)
                    t = i + 1;
                else if (!staffAt(i)->IsOssia())
                    pRegular = staffAt(i);
            }
            if (!pRegular)
                nCreateAt = t >= 0 ? t : 0;
            else if (ContainsStaff(pRegular))
                nCreateAt = t >= 0 ? t : pRegular->GetIndex() + 1;
            else
                pReused = pRegular;
        }
    } else if (nKind == OSSIA_ABOVE && !bAfter) {
        if (d == 0) {
            nCreateAt = 0;
        } else if (staffAt(d - 1)->GetOssiaKind() == OSSIA_ABOVE) {
            if (hasRangeAt(staffAt(d - 1)))
                nCreateAt = d;
            else
                pReused = staffAt(d - 1);
        } else {
            nCreateAt = d;
        }
    } else if (nKind == OSSIA_ABOVE) {
        nCreateAt = d + 1;
    } else if (nKind == OSSIA_BELOW && !bAfter) {
        nCreateAt = d;
    } else if (nKind == OSSIA_BELOW) {
        if (d == N - 1) {
            nCreateAt = N;
        } else if (staffAt(d + 1)->GetOssiaKind() == OSSIA_BELOW) {
            if (hasRangeAt(staffAt(d + 1)))
                nCreateAt = d + 1;
            else
                pReused = staffAt(d + 1);
        } else {
            nCreateAt = d + 1;
        }
    } else {
        nCreateAt = bAfter ? N : 0;
    }
    CStaff* pStaff = pReused;
    if (!pStaff)
        pStaff = pPart->CreateStaff(pTransaction, nCreateAt, nKind == OSSIA_ABOVE || nKind == OSSIA_BELOW ? nKind : 0,
                                    pRowStaff);
    if (!pStaff)
        return nullptr;
    if (!pStaff->IsOssia()) {
        for (CSystem* pBar : layoutedits::BarsOf(*this, false)) {
            if (CMeasure* pMeasure = layoutedits::MeasureOf(pBar, pStaff))
                pMeasure->SetShown(pTransaction, true);
        }
    }
    pStaff->FillLeadingMeasureLayout(pTransaction);
    return pStaff;
}

// --- voices of the staves -----------------------------------------------------------------------

StaffVoiceTable LineVoiceTable(const SystemLayout& line, int nStaves)
{
    StaffVoiceTable table(static_cast<std::size_t>(std::max(nStaves, 0)), {0, 0, 0, 0});
    for (const StaffRowLayout* pRow : line.GetRows()) {
        const int nStaff = pRow ? pRow->StaffIndex() : -1;
        if (nStaff < 0 || nStaff >= static_cast<int>(table.size()))
            continue;
        for (const CMeasure* pMeasure : pRow->GetMeasures()) {
            for (int v = 0; v < 4; ++v) {
                if (pMeasure && pMeasure->HasVoice(v))
                    table[static_cast<std::size_t>(nStaff)][static_cast<std::size_t>(v)] = 1;
            }
        }
    }
    return table;
}

void SystemLayout::GetStaffFlagTable(StaffVoiceTable& table) const
{
    table.clear();
    const std::uint32_t tagVert = EnfTag("vert");
    for (const StaffRowLayout* pRow : m_rows) {
        const int nIndex = pRow->StaffIndex();
        if (nIndex < 0)
            continue;
        if (nIndex >= static_cast<int>(table.size()))
            table.resize(static_cast<std::size_t>(nIndex) + 1, {0, 0, 0, 0});
        for (const CMeasure* pMeasure : pRow->GetMeasures()) {
            for (const CMeasureChunk* pChunk : pMeasure ? pMeasure->GetChunks() : std::vector<CMeasureChunk*>()) {
                if (pChunk->GetTag() != tagVert)
                    continue;
                const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
                for (int j = 0; j < kVoiceSlots; ++j) {
                    if (pEvent->GetVoiceChunk(j))
                        table[static_cast<std::size_t>(nIndex)][static_cast<std::size_t>(j)] = 1;
                }
            }
        }
    }
}

void SystemLayout::ApplyStaffFlagTable(EditTransaction* pTransaction, const StaffVoiceTable& table, bool bToEnd)
{
    for (StaffRowLayout* pRow : std::vector<StaffRowLayout*>(m_rows)) {
        const int nIndex = pRow->StaffIndex();
        if (nIndex < 0 || nIndex >= static_cast<int>(table.size()))
            continue;
        for (int j = 0; j < kVoiceSlots; ++j) {
            if (table[static_cast<std::size_t>(nIndex)][static_cast<std::size_t>(j)] == 0)
                pRow->ApplyStaffChange(pTransaction, j, bToEnd);
        }
    }
}

void StaffRowLayout::ApplyStaffChange(EditTransaction* pTransaction, int nVoice, bool bToEnd)
{
    if (!m_pStaff || m_measures.empty())
        return;
    m_pStaff->ForMeasureRange(pTransaction, m_measures.front(), bToEnd ? nullptr : m_measures.back(), nVoice);
}

// --- line and measure parameters ----------------------------------------------------------------

void SystemLayout::SetLeftIndent(EditTransaction* pTransaction, std::int32_t nValue)
{
    ResetInnerBarParams(pTransaction);
    if (CSystem* pFirst = FirstSystem())
        pFirst->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, nValue);
}

void SystemLayout::SetRightIndent(EditTransaction* pTransaction, std::int32_t nValue)
{
    ResetInnerBarParams(pTransaction);
    if (CSystem* pFirst = FirstSystem())
        pFirst->ChangeParam(pTransaction, SYSPARAM_RIGHT_INDENT, nValue);
}

void SystemLayout::SetNamesOffset(EditTransaction* pTransaction, std::int32_t nValue)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, false))
        pBar->ChangeParam(pTransaction, SYSPARAM_NAMES_OFFSET, nValue);
}

void SystemLayout::SetLineMargin(EditTransaction* pTransaction, std::int32_t nValue, bool bToEnd)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, bToEnd))
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, nValue);
}

void SystemLayout::SetSpaceAbove(EditTransaction* pTransaction, std::int32_t nValue)
{
    if (CSystem* pFirst = FirstSystem())
        pFirst->ChangeParam(pTransaction, SYSPARAM_SPACE_ABOVE, nValue);
}

void SystemLayout::SetSpaceAboveAll(EditTransaction* pTransaction, std::int32_t nValue)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, false))
        pBar->ChangeParam(pTransaction, SYSPARAM_SPACE_ABOVE, nValue);
}

void SystemLayout::ResetInnerBarParams(EditTransaction* pTransaction)
{
    CSystem* pLast = LastSystem();
    CSystem* pSource = pLast ? pLast->GetNext() : nullptr;
    if (!pSource)
        pSource = FirstSystem();
    if (pSource)
        CopyBarParamsFrom(pTransaction, pSource);
}

void SystemLayout::CopyBarParamsFrom(EditTransaction* pTransaction, CSystem* pSource)
{
    const std::vector<CSystem*> bars = layoutedits::BarsOf(*this, false);
    for (std::size_t i = 1; i < bars.size(); ++i) {
        if (bars[i] != pSource)
            pSource->CopyBarSettingsTo(bars[i], pTransaction, false, false);
    }
}

void PageLayout::ResetInnerBarParams(EditTransaction* pTransaction)
{
    for (SystemLayout* pLine : m_lines)
        pLine->ResetInnerBarParams(pTransaction);
}

void SystemLayout::SetStaffMeasureParams(EditTransaction* pTransaction, int nRowIndex, std::int32_t nGapAbove,
                                         std::int32_t nGapBelow, std::int32_t nSpacing, bool bToEnd)
{
    if (nRowIndex < 0 || nRowIndex >= GetRowCount())
        return;
    CStaff* pStaff = m_rows[static_cast<std::size_t>(nRowIndex)]->GetStaff();
    for (CSystem* pBar : layoutedits::BarsOf(*this, bToEnd)) {
        if (CMeasure* pMeasure = layoutedits::MeasureOf(pBar, pStaff))
            pMeasure->SetLayoutValues(pTransaction, nGapAbove, nGapBelow, nSpacing);
    }
}

// --- widths, splitting and merging ----------------------------------------------------------------

namespace layoutedits {

void Resize(CSystem* pBar, EditTransaction* pTransaction, std::int32_t nWidth)
{
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpSystemResize(pBar, nWidth));
    else
        pBar->SetWidth(nWidth);
}

} // namespace layoutedits

void SystemLayout::ScaleBarWidths(EditTransaction* pTransaction, std::int32_t nDelta)
{
    if (m_nContentWidth <= 0)
        return;
    const double dFactor = static_cast<double>(m_nContentWidth + nDelta) / m_nContentWidth;
    for (CSystem* pBar : layoutedits::BarsOf(*this, false))
        layoutedits::Resize(pBar, pTransaction, static_cast<std::int32_t>(dFactor * pBar->GetJustifiedWidth()));
}

void SystemLayout::ApplyJustifiedWidths(EditTransaction* pTransaction)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, false))
        layoutedits::Resize(pBar, pTransaction, pBar->GetJustifiedWidth());
}

void SystemLayout::SplitAtBarline(EditTransaction* pTransaction, CBarlineChunk* pBarline, std::int32_t x)
{
    CSystem* pLeft = pBarline ? pBarline->GetSystemBefore() : nullptr;
    CSystem* pRight = pBarline ? pBarline->GetSystemAfter() : nullptr;
    CSystem* pFirst = FirstSystem();
    if (!pLeft || !pRight || !pFirst)
        return;
    const std::int32_t nFirstLeft = pFirst->GetParam(SYSPARAM_LEFT_INDENT);
    const std::int32_t nFirstRight = pFirst->GetParam(SYSPARAM_RIGHT_INDENT);
    pRight->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, x + nFirstLeft + layoutedits::kSplitMargin);
    pFirst->ChangeParam(pTransaction, SYSPARAM_RIGHT_INDENT,
                        m_nContentWidth + nFirstRight - x + layoutedits::kSplitMargin);
    pLeft->SetWidthUndoable(pTransaction, pLeft->GetNominalWidth() - layoutedits::kSplitMargin);
    pRight->SetWidthUndoable(pTransaction, pRight->GetNominalWidth() - layoutedits::kSplitMargin);
    pRight->ChangeParam(pTransaction, SYSPARAM_SPACE_ABOVE, pRight->GetParam(SYSPARAM_SPACE_ABOVE) - GetHeight());
    for (int s = 0; s < pRight->GetMeasureCount(); ++s) {
        CMeasure* pTarget = pRight->GetMeasure(s);
        const CMeasure* pModel = pFirst->GetMeasure(s);
        if (!pTarget || !pModel)
            continue;
        for (int nKind : {0, 2, 1, 3})
            pTarget->ChangeParam(pTransaction, nKind, pModel->GetParam(nKind));
    }
}

bool SystemLayout::CanMergeWithNext() const
{
    const SystemLayout* pNext = m_pPage ? m_pPage->NextLine(this, true) : nullptr;
    if (pNext && pNext->GetSystemCount() == GetSystemCount())
        return true;
    layoutedits::ShowBarlinesDiffer();
    return false;
}

bool SystemLayout::CanMergeWithPrevious() const
{
    const SystemLayout* pPrevious = m_pPage ? m_pPage->PreviousLine(this, true) : nullptr;
    if (pPrevious && pPrevious->GetSystemCount() == GetSystemCount())
        return true;
    layoutedits::ShowBarlinesDiffer();
    return false;
}

bool SystemLayout::MergeWithNext(EditTransaction* pTransaction)
{
    SystemLayout* pNext = m_pPage ? m_pPage->NextLine(this, true) : nullptr;
    if (!pNext)
        return false;
    const std::vector<CSystem*> own = layoutedits::BarsOf(*this, false);
    const std::vector<CSystem*> theirs = layoutedits::BarsOf(*pNext, false);
    for (std::size_t i = 0; i < own.size() && i < theirs.size(); ++i) {
        if (!theirs[i]->MoveContentsTo(own[i], pTransaction))
            return false;
    }
    return true;
}

bool SystemLayout::MergeWithPrevious(EditTransaction* pTransaction)
{
    SystemLayout* pPrevious = m_pPage ? m_pPage->PreviousLine(this, true) : nullptr;
    if (!pPrevious)
        return false;
    const std::vector<CSystem*> own = layoutedits::BarsOf(*this, false);
    const std::vector<CSystem*> theirs = layoutedits::BarsOf(*pPrevious, false);
    for (std::size_t i = 0; i < own.size() && i < theirs.size(); ++i) {
        if (!own[i]->MoveContentsTo(theirs[i], pTransaction))
            return false;
    }
    return true;
}

void SystemLayout::ApplyToBars(EditTransaction* pTransaction, const int* pOrder, int nCount, int nFlag)
{
    for (CSystem* pBar : layoutedits::BarsOf(*this, false))
        pBar->PermuteStaves(pOrder, nCount, pTransaction, nFlag);
}

} // namespace bv
