// Small helpers the element dialogs share: their generated form, the
// spin boxes' line edits as edit controls and resource texts.
#pragma once

#include "AfxString.h"
#include "BVQtWidgets.h"
#include "Controls/ComboBox.h"
#include "Dialog.h"
#include "WinApi/WindowFunctions.h"

namespace bv::elementdialogs {

template <class Form>
Form* FormOf(const CDialog& dialog)
{
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    return pWidget && pWidget->GetUI() ? static_cast<Form*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// Registers the form's control map once.
void EnsureControlMap(const char* pszForm, std::vector<DialogControlEntry> entries);

// The spin box's line edit is the edit control with the id.
void RegisterSpinEdit(BVQtSpinBox* pSpin, int nEditID);

CString LoadText(UINT nID);

// Replaces the combo box's entries with the keys of a template store's map
// (its display names, in key order); with bSelectFirst the first is chosen.
template <class Map>
void FillTemplateNames(CComboBox& combo, const Map& templates, bool bSelectFirst)
{
    combo.ResetContent();
    for (const auto& entry : templates)
        combo.AddString(CString(entry.first));
    if (bSelectFirst && combo.GetCount() > 0)
        combo.SetCurSel(0);
}

// ShowWindow commands.
constexpr int kHide = 0;
constexpr int kShow = 5;

void ShowItem(CWnd& dialog, int nID, bool bShow);
void EnableItem(CWnd& dialog, int nID, bool bEnable);

} // namespace bv::elementdialogs
