/*
 * Turns the choices made for a part's staves into changes of the score. Load fills the row model,
 * the check flags and the voice flags; the setters alter the flags, and ApplyToScore or
 * ApplyToNewPart writes everything to a part inside an undo group. Two numberings run side by
 * side: rows and check flags go by regular index, which skips ossia staves, while voice flags go
 * by staff index, which counts them. Both apply paths therefore finish with voices and names
 * before they delete a staff. The free functions handle scope codes, permissions and names, and
 * insert or remove single staves.
 */
#include "LayoutDialogs/SystemManagerEdits.h"

#include "MIDI/MidiInstrument.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/LineSnapshot.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <algorithm>
#include <iterator>

namespace bv {

namespace {

// The position in this array is the combo index, and both lookups below read it, so the order must
// match the combo box. Code 32, for example, sits at index 2.
constexpr int kScopeCodes[] = {kScopeSystem, kScopeSystemOnward, kScopeScorePart, kScopeSuperSystem, kScopeAll};
constexpr int kControllingCodes[] = {kControllingActive, kControllingSuper};
constexpr std::int32_t kNormalStaffSpace = 457;
// Spacing of a part made by "Apply to New": line spacing, space above and
// below each staff.
constexpr std::int32_t kNewLineSpacing = 914;
constexpr std::int32_t kNewStaffMargin = 2743;
const char* const kDrumName = "Drum";

// Permission records of "Active" and "Super".
constexpr SystemPermissions kActiveRecord{true, true, false, true, false, false, false, true, false, true};
// Both records are filled by position, in the field order of SystemPermissions; a field added in
// the middle of that struct would shift the values after it without a compile error.
constexpr SystemPermissions kSuperRecord{false, false, true, true, true, true, true, false, true, true};

// The position in the result is the regular index that m_rows and m_checkedInLine use. It is a
// separate list of pointers, so callers can delete staves from the manager while they walk it. A
// null part gives an empty list.
std::vector<CStaff*> RegularStaves(CPart* pPart)
{
    std::vector<CStaff*> staves;
    if (CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr) {
        for (CStaff* pStaff : pManager->GetStaves()) {
            if (pStaff && !pStaff->IsOssia())
                staves.push_back(pStaff);
        }
    }
    return staves;
}

// The staff with its ossia staves below, then those above it (the part's
// first staff stays).
void DeleteWithOssias(CStaff* pStaff, EditTransaction* pTransaction)
{
    CSystemManager* pManager = pStaff->GetManager();
    // Ossias are gathered first and deleted afterwards, because deleting during the scan would
    // shift the indices being walked.
    std::vector<CStaff*> doomed;
    const int nIndex = pStaff->GetIndex();
    // Each scan ends at the first staff of another kind. With regular staves at 0, 2 and 4, an
    // ossia above at 1 and one below at 3, deleting staff 2 gathers 3 and 1 and stops at 4.
    for (int i = nIndex + 1; i < pManager->GetStaffCount(); ++i) {
        CStaff* pNext = pManager->GetStaff(i);
        if (!pNext || pNext->GetOssiaKind() != OSSIA_BELOW)
            break;
        doomed.push_back(pNext);
    }
    for (int i = nIndex - 1; i >= 1; --i) {
        CStaff* pPrevious = pManager->GetStaff(i);
        if (!pPrevious || pPrevious->GetOssiaKind() != OSSIA_ABOVE)
            break;
        doomed.push_back(pPrevious);
    }
    for (CStaff* pOssia : doomed)
        pOssia->Delete(pTransaction);
    pStaff->Delete(pTransaction);
}

} // namespace

int ScopeIndexOf(int nCode)
{
    const auto* pAt = std::find(std::begin(kScopeCodes), std::end(kScopeCodes), nCode);
    return pAt == std::end(kScopeCodes) ? -1 : static_cast<int>(pAt - std::begin(kScopeCodes));
}

int ScopeCodeAt(int nIndex)
{
    // 0 equals none of the scope codes, so it cannot be taken for a real choice.
    return nIndex >= 0 && nIndex < static_cast<int>(std::size(kScopeCodes)) ? kScopeCodes[nIndex] : 0;
}

int ControllingValueAt(int nIndex)
{
    return nIndex >= 0 && nIndex < static_cast<int>(std::size(kControllingCodes)) ? kControllingCodes[nIndex]
                                                                                   : kControllingActive;
}

SystemPermissions PermissionsFor(bool bSuper, int nScope)
{
    SystemPermissions permissions = bSuper ? kSuperRecord : kActiveRecord;
    if (!bSuper && (nScope == kScopeSuperSystem || nScope == kScopeAll || nScope == kScopeScorePart))
        permissions.names = true;
    // This only has an effect in Active mode, as the Super record already has visibility off.
    if (nScope == kScopeSuperSystem)
        permissions.visibility = false;
    return permissions;
}

bool CanApplyToNew(bool bAnyPending, bool bSuper, int nScope)
{
    return bAnyPending && !bSuper && (nScope == kScopeScorePart || nScope == kScopeAll);
}

CString AbbreviationOf(const CString& strName)
{
    // The length is counted in the QString's UTF-16 units. 15 of them stay as they are; 16 become
    // the first 14 and a full stop, so a shortened name is 15 long.
    const QString text = strName.ToQString();
    return text.size() > 15 ? CString(text.left(14) + QLatin1Char('.')) : strName;
}

void CommitPartName(SystemListModel& rows, int i, const CString& strText, const IInstrumentTemplateTable* pTable)
{
    CString strName = strText;
    strName.TrimLeft();
    strName.TrimRight();
    // The first matching row decides, and rows are searched before templates, so a name used by
    // both copies the row. A match on row i itself ends the search without a change.
    for (int j = 0; j < rows.Size(); ++j) {
        if (rows.Entry(j).name.CompareNoCase(strName) != 0)
            continue;
        if (j != i)
            rows.CopySettings(i, j);
        return;
    }
    const int nTemplates = pTable ? pTable->GetEntryCount() : 0;
    for (int t = 0; t < nTemplates; ++t) {
        if (pTable->GetName(t).CompareNoCase(strName) == 0) {
            rows.ApplyTemplate(i, t, pTable);
            return;
        }
    }
    rows.SetNames(i, strName, AbbreviationOf(strName));
}

void SystemManagerEdits::Load(CPart* pPart, SystemLayout* pLine)
{
    // The rows must be loaded first, since their number sizes the check flags on the next line.
    m_rows.LoadPart(pPart);
    m_checkedInLine.assign(m_rows.Size(), 0);
    if (pLine) {
        for (StaffRowLayout* pRow : pLine->GetRows()) {
            CStaff* pStaff = pRow ? pRow->GetStaff() : nullptr;
            // The line's rows may belong to other parts, whose regular indices would tick the
            // wrong entries here.
            if (pStaff && !pStaff->IsOssia() && pStaff->GetPart() == pPart)
                SetCheckedInLine(pStaff->GetRegularIndex(), true);
        }
    }
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    // One record per staff, ossias included, unlike m_checkedInLine.
    m_voiceKept.assign(pManager ? pManager->GetStaffCount() : 0, {1, 1, 1, 1});
    applyVisibility = applyNames = applyVoices = false;
}

bool SystemManagerEdits::IsCheckedInLine(int nRegular) const
{
    // An unknown staff counts as unchecked, whereas IsVoiceKept answers true for an unknown voice,
    // so that nothing is cleared on a bad index.
    return nRegular >= 0 && nRegular < static_cast<int>(m_checkedInLine.size()) && m_checkedInLine[nRegular];
}

void SystemManagerEdits::SetCheckedInLine(int nRegular, bool bChecked)
{
    if (nRegular < 0)
        return;
    // Growing fills the gap with unchecked entries: setting index 4 in a list of 2 makes 5
    // entries, with 2 and 3 unchecked.
    if (nRegular >= static_cast<int>(m_checkedInLine.size()))
        m_checkedInLine.resize(nRegular + 1, 0);
    m_checkedInLine[nRegular] = bChecked ? 1 : 0;
}

bool SystemManagerEdits::IsVoiceKept(int nStaff, int nVoice) const
{
    if (nStaff < 0 || nStaff >= static_cast<int>(m_voiceKept.size()) || nVoice < 0 || nVoice >= kStaffVoiceCount)
        return true;
    return m_voiceKept[nStaff][nVoice] != 0;
}

void SystemManagerEdits::SetVoiceKept(int nStaff, int nVoice, bool bKept)
{
    if (nStaff < 0 || nVoice < 0 || nVoice >= kStaffVoiceCount)
        return;
    // Staves added by growing start with all four voices kept, matching what IsVoiceKept answers
    // for them beforehand.
    if (nStaff >= static_cast<int>(m_voiceKept.size()))
        m_voiceKept.resize(nStaff + 1, {1, 1, 1, 1});
    m_voiceKept[nStaff][nVoice] = bKept ? 1 : 0;
}

bool SystemManagerEdits::AnyChecked() const
{
    return std::any_of(m_checkedInLine.begin(), m_checkedInLine.end(), [](int n) { return n != 0; });
}

void SystemManagerEdits::ApplyToScore(ScoreEditingContext& context, int nScope)
{
    CPart* pPart = context.GetCurrentPart();
    EditTransaction* pTransaction = context.GetTransaction();
    CScore* pScore = context.GetScore();
    if (!pPart || !pTransaction)
        return;
    // From here each way out has to call End, including the early return below.
    pTransaction->Begin(kUndoSystemManagerChanges);
    ApplyNamesAndVoices(pPart, pTransaction);
    // Names and voice programs are already written at this point, whatever the scope; the rest is
    // the visibility step.
    if (nScope == kScopeSuperSystem || !applyVisibility) {
        pTransaction->End();
        return;
    }
    const bool bWholePart = nScope == kScopeScorePart || nScope == kScopeAll;
    const bool bToEnd = nScope == kScopeSystemOnward;
    // A null line stands for the whole part. This runs before any staff is deleted, because the
    // voice flags are looked up by staff index.
    ClearSwitchedOffVoices(pPart, bWholePart ? nullptr : context.GetCurrentLine(), bToEnd, pTransaction);
    if (pScore)
        pScore->Repaginate(nullptr);
    context.SyncWithScore();
    switch (nScope) {
    case kScopeSystem:
    case kScopeSystemOnward:
        // The line is asked for again after the sync, so that no SystemLayout pointer is carried
        // across the repagination.
        ApplyLineVisibility(pPart, context.GetCurrentLine(), bToEnd, pTransaction);
        break;
    case kScopeScorePart:
        ApplyPartVisibility(pPart, pTransaction);
        break;
    case kScopeAll:
        KeepCheckedStaves(pPart, pTransaction);
        break;
    default:
        break;
    }
    context.SyncWithScore();
    pTransaction->End();
}

void SystemManagerEdits::ApplyToNewPart(CPart* pPart, EditTransaction* pTransaction)
{
    CScore* pScore = pPart ? pPart->GetScore() : nullptr;
    if (!pScore)
        return;
    // The lines have to be laid out before the snapshot records them.
    pScore->Repaginate(nullptr);
    if (pTransaction)
        pTransaction->Begin(kUndoSystemManagerChanges);
    // Taken before any change and restored before End, so putting the lines back belongs to the
    // same undo group. The transaction may be null here, unlike in ApplyToScore.
    LineSnapshot snapshot(pPart, nullptr);
    snapshot.Take(true);
    if (applyVisibility) {
        ClearSwitchedOffVoices(pPart, nullptr, false, pTransaction);
        pScore->Repaginate(nullptr);
    }
    // Must come before KeepCheckedStaves, since row i is paired with regular staff i. If staff 1
    // of three were deleted first, the old staff 2 would receive row 1's name and programs.
    ApplyNamesAndVoices(pPart, pTransaction);
    if (applyVisibility) {
        KeepCheckedStaves(pPart, pTransaction);
        for (CSystem* pBar : pPart->GetManager()->GetSystems()) {
            pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, kNewLineSpacing);
            for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
                if (CMeasure* pMeasure = pBar->GetMeasure(s)) {
                    pMeasure->ChangeParam(pTransaction, MEASUREPARAM_SPACE_ABOVE, kNewStaffMargin);
                    pMeasure->ChangeParam(pTransaction, MEASUREPARAM_SPACE_BELOW, kNewStaffMargin);
                }
            }
        }
        pPart->SetMeasureLayout(pTransaction, kNormalStaffSpace);
    }
    snapshot.Restore(pTransaction);
    if (pTransaction)
        pTransaction->End();
    pScore->Repaginate(nullptr);
}

void SystemManagerEdits::ApplyNamesAndVoices(CPart* pPart, EditTransaction* pTransaction)
{
    const std::vector<CStaff*> staves = RegularStaves(pPart);
    // The part and the edited copy can differ in length; only pairs present in both are written.
    const int nCount = std::min(static_cast<int>(staves.size()), m_rows.Size());
    for (int i = 0; i < nCount && applyNames; ++i) {
        CStaff* pStaff = staves[i];
        const SystemListEntry& entry = m_rows.Entry(i);
        const CString strOldName = pStaff->GetName();
        // Compared before ApplyTemplate and SetNames run, because afterwards the staff would no
        // longer show its former name and template.
        const bool bEdited = entry.name != strOldName || entry.templateIndex != pStaff->GetTemplateIndex();
        pStaff->ApplyTemplate(pTransaction, entry.templateIndex);
        // Done after the template, so that the voice instruments take the transposition the staff
        // has now.
        for (int v = 0; v < kStaffVoiceCount; ++v) {
            if (CMidiInstrument* pInstrument = pStaff->GetVoiceInstrument(v))
                pInstrument->SetTransposition(pStaff->GetTransposition());
        }
        if (entry.name == kDrumName) {
            // A staff that already had this name is not converted again, and it does not reach the
            // branch below that would make it standard.
            if (strOldName != kDrumName)
                pStaff->ConvertToPercussion(pTransaction, nullptr);
        } else if (bEdited && (pStaff->IsTablature() || pStaff->IsPercussion())) {
            // Remembered now, because after the conversion the staff no longer reports itself as
            // tablature.
            const bool bWasTablature = pStaff->IsTablature();
            pStaff->ConvertToStandard(pTransaction, nullptr);
            if (bWasTablature)
                pStaff->SetMeasureParam2Range(pTransaction, kNormalStaffSpace, 0, pStaff->GetMeasureCount() - 1);
        }
        pStaff->SetNames(pTransaction, entry.name, entry.abbreviation);
    }
    for (int i = 0; i < nCount && applyVoices; ++i) {
        // Only the low byte of the program is passed on: 0x128 would become 0x28.
        for (int v = 0; v < kStaffVoiceCount; ++v)
            staves[i]->ChangeVoiceInstrument(pTransaction, v, m_rows.VoiceProgram(i, v) & 0xFF);
    }
}

void SystemManagerEdits::ClearSwitchedOffVoices(CPart* pPart, SystemLayout* pLine, bool bToEnd,
                                                EditTransaction* pTransaction)
{
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    if (!pManager)
        return;
    // Walks ossia staves too, so that s is the index under which the voice flags are stored.
    for (int s = 0; s < pManager->GetStaffCount(); ++s) {
        CStaff* pStaff = pManager->GetStaff(s);
        if (!pStaff)
            continue;
        CMeasure* pFirst = nullptr;
        CMeasure* pLast = nullptr;
        if (pLine) {
            const StaffRowLayout* pRow = nullptr;
            for (const StaffRowLayout* pEach : pLine->GetRows()) {
                if (pEach && pEach->GetStaff() == pStaff)
                    pRow = pEach;
            }
            // A staff without measures in this line must be skipped: going on with pFirst still
            // null would widen the range to the whole part.
            if (!pRow || pRow->GetMeasures().empty())
                continue;
            pFirst = pRow->GetMeasures().front();
            // A null end extends the range to the end of the part.
            pLast = bToEnd ? nullptr : pRow->GetMeasures().back();
        }
        for (int v = 0; v < kStaffVoiceCount; ++v) {
            if (!IsVoiceKept(s, v))
                pStaff->ForMeasureRange(pTransaction, pFirst, pLast, v);
        }
    }
}

void SystemManagerEdits::ApplyLineVisibility(CPart* pPart, SystemLayout* pLine, bool bToEnd,
                                             EditTransaction* pTransaction)
{
    if (!pLine)
        return;
    const std::vector<CStaff*> staves = RegularStaves(pPart);
    for (int i = 0; i < static_cast<int>(staves.size()); ++i) {
        // The check flag goes by regular index, but the line expects the staff index. With one
        // ossia between two regular staves, i = 1 gives staff 2.
        const int nStaff = staves[i]->GetIndex();
        if (IsCheckedInLine(i))
            pLine->ShowStaff(pTransaction, nStaff, bToEnd);
        else
            pLine->ClearStaffWithOssias(pTransaction, nStaff, bToEnd);
    }
}

void SystemManagerEdits::ApplyPartVisibility(CPart* pPart, EditTransaction* pTransaction)
{
    // Unchecked staves are emptied but stay in the part, so the numbering is unchanged, in
    // contrast to KeepCheckedStaves.
    const std::vector<CStaff*> staves = RegularStaves(pPart);
    for (int i = 0; i < static_cast<int>(staves.size()); ++i) {
        if (IsCheckedInLine(i))
            staves[i]->ShowAllMeasures(pTransaction);
        else
            staves[i]->Clear(pTransaction);
    }
}

void SystemManagerEdits::KeepCheckedStaves(CPart* pPart, EditTransaction* pTransaction)
{
    // With nothing checked, the loop would delete every regular staff of the part, so the call
    // does nothing instead.
    if (!AnyChecked())
        return;
    // This list is fixed before the first deletion, so i keeps matching the check flags while
    // staves disappear from the manager.
    const std::vector<CStaff*> staves = RegularStaves(pPart);
    for (int i = 0; i < static_cast<int>(staves.size()); ++i) {
        if (IsCheckedInLine(i)) {
            staves[i]->RestoreLeadingClefAndKey(pTransaction);
            staves[i]->ShowAllMeasures(pTransaction);
        } else {
            DeleteWithOssias(staves[i], pTransaction);
        }
    }
}

CStaff* InsertSystemStaff(CPart* pPart, int nRegularPosition, EditTransaction* pTransaction)
{
    CSystemManager* pManager = pPart ? pPart->GetManager() : nullptr;
    if (!pManager || nRegularPosition < 0)
        return nullptr;
    // Used when there is no regular staff at the position: the new one goes to the end.
    int nIndex = pManager->GetStaffCount();
    if (CStaff* pAt = pManager->GetRegularStaff(nRegularPosition))
        nIndex = pAt->GetIndex() - pAt->CountOssiasAbove();
    // At position 0 there is no staff before, so CreateStaff gets a null model.
    CStaff* pModel = nRegularPosition > 0 ? pManager->GetRegularStaff(nRegularPosition - 1) : nullptr;
    return pPart->CreateStaff(pTransaction, nIndex, OSSIA_NONE, pModel);
}

bool RemoveSystemStaff(CStaff* pStaff, EditTransaction* pTransaction)
{
    CSystemManager* pManager = pStaff ? pStaff->GetManager() : nullptr;
    // The staff count includes ossias, so a part with one regular staff and one ossia passes the
    // first test; the second keeps its last regular staff from being removed.
    if (!pManager || pManager->GetStaffCount() < 2 || RegularStaves(pStaff->GetPart()).size() < 2)
        return false;
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteStaff);
    DeleteWithOssias(pStaff, pTransaction);
    if (pTransaction)
        pTransaction->End();
    // The part is reached through the manager fetched at the start, because pStaff has been
    // deleted by now.
    if (CPart* pPart = pManager->GetPart())
        pPart->Repaginate();
    return true;
}

} // namespace bv
