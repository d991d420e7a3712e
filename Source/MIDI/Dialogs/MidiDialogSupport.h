// Helpers the MIDI dialogs share: the forms' control maps, reaching a
// dialog's Designer form, routing a line edit's edits and focus changes to
// the dialog's map, and the time-signature lists.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "Dialog.h"
#include "DialogControlMap.h"

#include <vector>

class QLineEdit;

namespace bv {

class CComboBox;
class CDialog;

namespace mididlg {

// Notification codes of an edit control.
constexpr UINT kEditSetFocus = 0x0100;
constexpr UINT kEditKillFocus = 0x0200;
constexpr UINT kEditUpdate = 0x0400;

// Registers the form's control map once.
void EnsureControlMap(const char* pszForm, std::vector<DialogControlEntry> entries);

template <class Form>
Form* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Form*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// The edit's user edits, focus gains and losses reach the dialog's map as
// the edit's notifications (the focus events go on to the edit).
void RouteEditNotifications(CDialog* pDialog, QLineEdit* pEdit, int nID);

// Fills "1" to "32" and selects the numerator; answers the index (-1 when
// none matches).
int FillNumerators(CComboBox& combo, int nNumerator);
// Fills 1, 2, 4 ... 64 and selects the denominator; answers the index.
int FillDenominators(CComboBox& combo, int nDenominator);

} // namespace mididlg
} // namespace bv
