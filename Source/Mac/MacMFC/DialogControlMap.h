// The control maps of the Designer forms: for each form (by its root object
// name) which named widget is which control id, and of which kind. Dialog
// factories tag their forms from here; tests look controls up by it.
#pragma once

#include "AfxTypes.h"

#include <QString>

#include <vector>

class QWidget;

namespace bv {

struct DialogControlEntry
{
    const char* pszObjectName; // the widget's object name in the form
    int nID;                   // control id
    UINT nKind;                // kind tag; 0: from the widget's class
};

// Stores (or replaces) the map of a form. Forms outside the framework
// register theirs before their dialogs are built.
void RegisterDialogControlMap(const QString& formName, std::vector<DialogControlEntry> entries);
void UnregisterDialogControlMap(const QString& formName);
// The form's map; null when it has none.
const std::vector<DialogControlEntry>* FindDialogControlMap(const QString& formName);

// Tags the widgets named in the form's map under the root (the form is
// found by the root's object name); answers how many were tagged. A name
// without a widget is reported on standard error and skipped.
int ApplyDialogControlMap(QWidget* pFormRoot);
int ApplyDialogControlMap(QWidget* pFormRoot, const std::vector<DialogControlEntry>& entries);

// The control id the form's map gives the object name; -1 when none.
int FindDialogControlId(const QString& formName, const QString& objectName);

} // namespace bv
