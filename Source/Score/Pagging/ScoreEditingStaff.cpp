// Staff properties of the editing context: the dialog preset from the
// staff, and the accepted answer applied to a range of staves and bars
// behind a progress dialog.
#include "ScoreEditingContext.h"

#include "ScoreEditDialogs.h"

#include "IO/DocumentProperties.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/LineSnapshot.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>

namespace bv {

namespace editingstaff_detail {

constexpr int kUndoStaffProperties = 44151;
constexpr UINT kStringPleaseWait = 268;
// An answer of the staff dialog besides IDOK: nothing is applied, and the line spacing command is
// posted instead.
constexpr INT_PTR kAnswerSpacing = 2014;
constexpr UINT kCmdLineStaffSpacing = 35025;
// Measure parameter 2 of a standard staff and of a tablature staff.
constexpr std::int32_t kStandardStaffSpace = 457;
constexpr std::int32_t kTablatureStaffSpace = 914;
// The "Custom TAB" row of the staff types.
constexpr int kCustomTablatureRow = 4;

} // namespace editingstaff_detail

using namespace editingstaff_detail;

void ScoreEditingContext::EditStaffPropertiesAt(CPoint ptView, bool bPreset)
{
    const ClickPoint click = ClickPoint::FromDevice(ptView.x, ptView.y, GetZoom());
    if (m_pView)
        m_pView->ShowPointerPosition(click);
    TrackPage(ptView);
    UpdateHover(click, false, 0);
    if (!m_pRow)
        return;
    m_nDragState = 0;
    // The row is tested again because EnsureCursor ran since the first test.
    if (!EnsureCursor() || !m_pRow)
        return;
    if (m_pPart)
        m_pPart->RefreshBarlinesAndUnmark();
    EditStaffProperties(m_pRow, bPreset);
}

// Gathers staff, row and line into a snapshot for the overload below; a row without a staff opens
// no dialog.
void ScoreEditingContext::EditStaffProperties(StaffRowLayout* pRow, bool bPreset)
{
    if (pRow && pRow->GetStaff()) {
        StaffSnapshot entry;
        entry.staff = pRow->GetStaff();
        entry.row = pRow;
        entry.line = pRow->GetLine();
        EditStaffProperties(entry, bPreset);
    }
}

// Fills the dialog values from the staff, runs the dialog on them and, on IDOK, applies them as a
// progress job. The row may be null: then no gaps are preset and the measure numbers come from the
// staff's first measure.
void ScoreEditingContext::EditStaffProperties(const StaffSnapshot& entry, bool bPreset)
{
    CStaff* pStaff = entry.staff;
    StaffRowLayout* pRow = entry.row;
    if (!pStaff || !m_pTransaction)
        return;
    StaffDialogValues values;
    values.nBarsPerLine = 4;
    // The staff has a row in the current line: its gaps and line spacing.
    values.bHasRange = pRow != nullptr;
    values.bHasRangeValue = pRow != nullptr;
    // The order matters: ApplyStaffProperties reads the spacing back from index
    // MEASUREPARAM_STAFF_SPACE, the third value.
    if (pRow)
        values.staffValues = {pRow->GetGapAbove(), pRow->GetGapBelow(), pRow->GetSpacing()};
    values.strName = pStaff->GetName();
    values.drums = pStaff->GetDrumSets();
    // The staff type row: percussion and tablature staves by the numbers of
    // the row's first measure (else the staff's), any other staff the first
    // row. A tablature with a tuning of its own is the custom row.
    CMeasure* pFirst = pRow && pRow->GetMeasureCount() > 0 ? pRow->GetMeasure(0) : pStaff->GetFirstMeasure();
    if (pFirst) {
        const StaffTypeRow numbers{pFirst->GetParam(MEASUREPARAM_LINE_COUNT), pFirst->GetParam(MEASUREPARAM_FIRST_LINE),
                                   pFirst->GetParam(MEASUREPARAM_HIDDEN_LINES), 0};
        if (pStaff->IsPercussion()) {
            values.presetType = numbers;
            values.presetType.nKind = 1;
            values.nTypeMode = 1;
        } else if (pStaff->IsTablature()) {
            const CClefChunk* pClef = pFirst->GetClefChunk();
            // Only a tablature clef with strings of its own counts as custom; otherwise the staff
            // is offered by its line numbers as kind 2.
            if (pClef && pClef->GetKind() == kClefTablature && pClef->GetTabStringCount() > 0) {
                values.nTypeRow = kCustomTablatureRow;
            } else {
                values.presetType = numbers;
                values.presetType.nKind = 2;
                values.nTypeMode = 2;
            }
            values.nStringCount = numbers.nLines;
            // Last string first.
            for (int i = 0; i < numbers.nLines; ++i)
                values.tuning.push_back(pFirst->GetStringPitch(i, 0));
        }
    }
    // The preset comes last so that its type row replaces the one found above, the custom row
    // included.
    if (bPreset) {
        values.bChangeType = true;
        values.nTypeRow = 1;
    }
    const INT_PTR nAnswer = GetScoreEditDialogs().staff(values);
    if (nAnswer == IDOK) {
        CString strWait;
        strWait.LoadString(kStringPleaseWait);
        RunProgressJob(strWait, [&](IScoreProgress* pProgress) {
            ApplyStaffProperties(pProgress, pStaff, pRow, values);
            return true;
        });
    } else if (nAnswer == kAnswerSpacing && m_pView) {
        m_pView->PostCommand(kCmdLineStaffSpacing);
    }
}

// Applies the accepted answer in one undo group. The order is spacing, visibility, drum set, staff
// type, kept lines, bars per line and new pagination. The guards stand before BeginSubRange, so a
// begun range reaches EndSubRange on a normal run.
void ScoreEditingContext::ApplyStaffProperties(IScoreProgress* pProgress, CStaff* pEntryStaff, StaffRowLayout* pRow,
                                               const StaffDialogValues& values)
{
    CSystemManager* pGrid = m_pPart ? m_pPart->GetManager() : nullptr;
    if (!pEntryStaff || !pGrid || !m_pTransaction || !m_pLine)
        return;
    // Six parts match the six step() calls below; a new stage needs both changed.
    if (pProgress)
        pProgress->BeginSubRange(6);
    const auto step = [pProgress] {
        if (pProgress)
            pProgress->Step(1);
    };
    IPropertiesOwner* pDoc = m_pScore->GetDocumentProperties();
    const bool bKeepLines = pDoc && pDoc->GetOptionBool(docprop::kMinimizeReformatting);
    LineSnapshot keeper(m_pPart, pProgress);
    // The snapshot is taken before the first edit, so that Restore has the earlier lines to go
    // back to.
    if (bKeepLines)
        keeper.Take(false);
    // The bars: all, from the current line's first (scope 2) or the line
    // only (scope 3); the staves: every staff (scope 0) or the row's.
    int nFirst = 0;
    int nLast = pGrid->GetSystemCount() - 1;
    const int nLineFirst = pGrid->IndexOfSystem(m_pLine->FirstSystem());
    const int nLineLast = pGrid->IndexOfSystem(m_pLine->LastSystem());
    // In a part of 40 bars with the current line on bars 8 to 11, scope 2 gives 8 to 39, scope 3
    // gives 8 to 11, and scopes 0 and 1 give 0 to 39. An index not found leaves that end
    // unchanged.
    if (values.nScope >= 2 && nLineFirst != kNoGridIndex)
        nFirst = nLineFirst;
    if (values.nScope == 3 && nLineLast != kNoGridIndex)
        nLast = nLineLast;
    std::vector<CStaff*> staves;
    if (values.nScope == 0)
        staves = pGrid->GetStaves();
    else
        staves.push_back(pEntryStaff);
    EditTransaction& t = *m_pTransaction;
    t.Begin(kUndoStaffProperties);
    // The row's line spacing to every bar of the range.
    if (values.bApplyValue && values.bHasRangeValue) {
        for (CStaff* pStaff : staves) {
            const int nStaff = pGrid->IndexOfStaff(pStaff);
            // Ossia staves and staves missing from the grid keep their spacing.
            if (pStaff->IsOssia() || nStaff == kNoGridIndex)
                continue;
            for (int b = nFirst; b <= nLast; ++b)
                if (CMeasure* pMeasure = pGrid->GetSystem(b) ? pGrid->GetSystem(b)->GetMeasure(nStaff) : nullptr)
                    pMeasure->ChangeParam(&t, MEASUREPARAM_STAFF_SPACE, values.staffValues[MEASUREPARAM_STAFF_SPACE]);
        }
    }
    step();
    if (values.bVisibility) {
        if (values.bShow) {
            for (CStaff* pStaff : staves) {
                if (pStaff->IsOssia())
                    continue;
                for (int b = nFirst; b <= nLast; ++b) {
                    CMeasure* pMeasure = pGrid->GetSystem(b) ? pGrid->GetSystem(b)->GetMeasure(pGrid->IndexOfStaff(pStaff))
                                                             : nullptr;
                    // Only hidden measures are touched, so one already shown gets no extra rest.
                    if (pMeasure && !pMeasure->IsShown()) {
                        pMeasure->SetShown(&t, true);
                        pMeasure->InsertMeasureRest(&t);
                    }
                }
            }
        } else if (values.nScope == 3) {
            // A staff without a row on this line is not shown there already.
            if (pRow)
                pRow->DeleteStaff(&t);
        } else {
            // With scope 2 the staff goes from the line's first bar on, otherwise from bar 0.
            m_pPart->DeleteStaffFrom(&t, pEntryStaff, values.nScope == 2 ? nFirst : 0);
        }
    }
    step();
    if (values.bDrumSet) {
        for (CStaff* pStaff : staves) {
            pStaff->ChangeDrumSet(&t, values.drums);
            // Every measure of the staff is laid out again, not just the chosen bars, because the
            // drum set belongs to the staff.
            for (int m = 0; m < pStaff->GetMeasureCount(); ++m)
                if (CMeasure* pMeasure = pStaff->GetMeasure(m))
                    pMeasure->UpdateLayout(false);
        }
    }
    step();
    if (values.bStaffType) {
        const StaffTypeRow& type = values.chosenType;
        for (CStaff* pStaff : staves) {
            // The conversions and the staff space cover the whole staff; only the line numbers of
            // a percussion staff keep to nFirst through nLast.
            const int nAll = pStaff->GetMeasureCount() - 1;
            if (type.nKind == 0) {
                // Read before the conversion, after which the staff no longer answers as a
                // tablature.
                const bool bWasTablature = pStaff->IsTablature();
                pStaff->ConvertToStandard(&t, nullptr);
                if (bWasTablature)
                    pStaff->SetStaffSpace(&t, kStandardStaffSpace, 0, nAll);
            } else if (type.nKind == 1) {
                if (!pStaff->IsPercussion())
                    pStaff->ConvertToPercussion(&t, nullptr);
                pStaff->SetStaffLines(&t, nFirst, nLast, type.nLines, type.nScale, type.nThird);
            } else if (type.nKind == 2) {
                // The tuning comes last string first; the staff wants the
                // highest string first.
                std::vector<int> tuning(values.tuning.rbegin(), values.tuning.rend());
                // Only the custom row uses the dialog's string count and tuning. The tuning is
                // passed just when it covers all strings: 6 strings with 4 pitches pass a null
                // pointer.
                const bool bCustom = values.nChosenRow == kCustomTablatureRow;
                const int nStrings = bCustom ? values.nStringCount : type.nLines;
                // Converting the fingerings goes through a standard staff.
                pStaff->ConvertToTablature(&t, nStrings,
                                           bCustom && static_cast<int>(tuning.size()) >= nStrings ? tuning.data() : nullptr,
                                           values.bCapo, nullptr);
                pStaff->SetStaffSpace(&t, kTablatureStaffSpace, 0, nAll);
            }
        }
    }
    step();
    // Restored before the bars per line are set, so that an explicit number there has the last
    // word.
    if (bKeepLines)
        keeper.Restore(&t);
    // A number below 1 is raised to 1.
    if (values.bBarsPerLine)
        m_pPart->SetBarsPerLine(&t, nFirst, nLast, std::max(values.nBarsPerLine, 1));
    step();
    // Pagination runs before End, inside the same undo group as the edits.
    m_pPart->Repaginate();
    t.End();
    m_nLayoutStamp = 0;
    EnsureCursor();
    step();
    if (pProgress)
        pProgress->EndSubRange();
}

} // namespace bv
