// What the System Manager applies to the score: the scope codes of
// "Apply To", the permissions of "Controlling System", and the pending
// edits (the edited staff copies, the staves checked in the current line,
// the voices kept) with the score changes they make.
#pragma once

#include "LayoutDialogs/SystemListModel.h"

#include <array>
#include <vector>

namespace bv {

class CPart;
class EditTransaction;
class ScoreEditingContext;
class SystemLayout;

// Scope codes of "Apply To", in the combo box's order.
enum SystemScope : int {
    kScopeSystem = 128,
    kScopeSystemOnward = 4,
    kScopeScorePart = 32,
    kScopeSuperSystem = 8,
    kScopeAll = 16,
};
// Codes of "Controlling System".
enum ControllingSystem : int {
    kControllingActive = 128,
    kControllingSuper = 8,
};

constexpr int kUndoSystemManagerChanges = 44113;

// The index of the code in "Apply To", -1 when absent.
int ScopeIndexOf(int nCode);
// The code of the "Apply To" index, 0 outside the list.
int ScopeCodeAt(int nIndex);
// The code of the "Controlling System" index (Active outside the list).
int ControllingValueAt(int nIndex);

struct SystemPermissions
{
    bool visibility = false;      // row check boxes editable
    bool voiceChecks = false;     // voice check boxes usable
    bool names = false;           // names and abbreviations editable
    bool instruments = false;     // voice instruments editable
    bool insertAbove = false;
    bool insertBelow = false;
    bool remove = false;
    bool applyVisibility = false; // "Visibility" apply box enabled
    bool applyNames = false;      // "Part names" apply box enabled
    bool applyVoices = false;     // "Voices" apply box enabled
};

// The record of the mode with the scope's adjustments: in Active mode
// "Super System", "All" and "Score \ Part" make names editable; "Super
// System" locks the row checks in both modes.
SystemPermissions PermissionsFor(bool bSuper, int nScope);

// "Apply to New" needs something pending, the scope "Score \ Part" or
// "All", and Active mode.
bool CanApplyToNew(bool bAnyPending, bool bSuper, int nScope);

// The abbreviation of a typed name: the name itself, or past 15
// characters its first 14 and ".".
CString AbbreviationOf(const CString& strName);

// A name committed in entry i's name editor (trimmed): the name of another
// staff of the model copies that staff's settings, a template's name
// applies the template, the entry's own name changes nothing; any other
// text becomes the name with its abbreviation. Names compare without
// regard to case.
void CommitPartName(SystemListModel& rows, int i, const CString& strText, const IInstrumentTemplateTable* pTable);

class SystemManagerEdits
{
public:
    // The edited copy of the part's staves, every staff shown in the line
    // checked, every voice kept, nothing to apply.
    void Load(CPart* pPart, SystemLayout* pLine);

    SystemListModel& Rows() { return m_rows; }
    const SystemListModel& Rows() const { return m_rows; }
    // By regular index; false past the part's staves.
    bool IsCheckedInLine(int nRegular) const;
    void SetCheckedInLine(int nRegular, bool bChecked);
    // By staff index (ossia staves counted).
    bool IsVoiceKept(int nStaff, int nVoice) const;
    void SetVoiceKept(int nStaff, int nVoice, bool bKept);
    bool AnyChecked() const;

    bool applyVisibility = false;
    bool applyNames = false;
    bool applyVoices = false;

    // One 44113 group on the context's transaction: names and voices, then
    // (with "Visibility") the notes of the voices switched off and the
    // visibility by scope. "Super System" applies names and voices only.
    // The caller checks that some staff is checked.
    void ApplyToScore(ScoreEditingContext& context, int nScope);

    // "Apply to New" on the part of the new document, in one 44113 group:
    // with "Visibility" the voices switched off go and only the checked
    // staves stay, with the default spacing; names and voices; every line
    // keeps its bars.
    void ApplyToNewPart(CPart* pPart, EditTransaction* pTransaction);

    // Names, templates and kinds (with applyNames), voice programs (with
    // applyVoices) of the part's regular staves from the edited copy. A
    // staff changes kind only when its entry was edited: newly named
    // "Drum" it becomes percussion; a tablature or percussion staff whose
    // name or template changed becomes normal.
    void ApplyNamesAndVoices(CPart* pPart, EditTransaction* pTransaction);
    // The voices switched off lose their notes in the line's bars (or to
    // the end), or in the whole part without a line.
    void ClearSwitchedOffVoices(CPart* pPart, SystemLayout* pLine, bool bToEnd, EditTransaction* pTransaction);
    // Checked staves shown in the line's bars (or to the end), the others
    // emptied and hidden with their ossia staves.
    void ApplyLineVisibility(CPart* pPart, SystemLayout* pLine, bool bToEnd, EditTransaction* pTransaction);
    // The same throughout the part.
    void ApplyPartVisibility(CPart* pPart, EditTransaction* pTransaction);
    // Checked staves shown throughout, the others deleted.
    void KeepCheckedStaves(CPart* pPart, EditTransaction* pTransaction);

private:
    SystemListModel m_rows;
    std::vector<int> m_checkedInLine;
    std::vector<std::array<int, 4>> m_voiceKept;
};

// Inserts a staff at the regular position p of the part (the staff before
// it gives its settings), hidden until shown: its own "Create staff" group.
CStaff* InsertSystemStaff(CPart* pPart, int nRegularPosition, EditTransaction* pTransaction);
// Deletes the staff with the ossia staves below and above it in one
// "Delete staff" group; false when it is the part's only staff.
bool RemoveSystemStaff(CStaff* pStaff, EditTransaction* pTransaction);

} // namespace bv
