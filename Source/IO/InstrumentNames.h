// Names of MIDI programs (instruments) and percussion keys in thirteen naming
// schemes, the name kinds: kinds 0 to 6 name programs, 7 to 12 percussion
// keys. Kinds 6 and 12 are the user's own tables, filled at start-up from the
// names file of application setting 147.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

class CComboBox;

namespace instnames {

inline constexpr int kNameKindCount = 13;
inline constexpr int kProgramKindGmTranslatable = 5;
inline constexpr int kProgramKindCustom = 6;
inline constexpr int kDrumKindNone = 7;
inline constexpr int kDrumKindGm = 8;
inline constexpr int kDrumKindCustom = 12;
inline constexpr UINT kSettingUserNamesFile = 147;

// One name kind: caption string, first name string, first n and count;
// strings first + (n - first n) name n = first n ... first n + count - 1.
struct NameKind
{
    int nCaptionId;
    int nFirstStringId;
    int nFirstN;
    int nCount;
};
const NameKind& GetNameKind(int nKind);

// The 128 translatable program names of kind 5, built on the first call.
const std::vector<CString>& GetGmProgramNames();

// Name of program or key n (0 to 127) in the kind. Kind 6 gives the user
// instrument name as stored (possibly empty); every other empty result
// becomes " - n+1 - ".
CString GetInstrumentName(int n, int nKind);
// As GetInstrumentName, except that kind 12 gives the user drum name as stored.
CString GetInstrumentListEntry(int n, int nKind);
// The kind's caption; empty for an unknown kind.
CString GetInstrumentKindName(int nKind);

// Reads the names file of setting 147; without one, the user tables take the
// kind 0 program names and the kind 8 drum names.
void LoadUserInstrumentNames();
// Reads a names file into the user tables and stores its path as setting
// 147; false (nothing changed) when the file cannot be opened.
bool ReadUserNamesFile(const CString& path);
// Empties both user tables (their state before start-up).
void ResetUserInstrumentNames();

// Fills the combo box with 128 entries for n = 127 down to 0 (item data n):
// with bNames the names of the kind (user drum names for kind 12), else the
// MIDI key names; selects the first entry.
void FillNoteNameCombo(CComboBox& combo, BOOL bNames, int nKind);

} // namespace instnames
} // namespace bv
