/*
 * Keeps a process-wide table from form name to control entries and uses it to give Designer
 * widgets their control ids. Maps must be registered before a form is tagged, and the form must
 * already be built on its root, because tagging searches the root's children by object name.
 */
#include "DialogControlMap.h"

#include "Wnd.h"

#include <QHash>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace bv {

namespace dialog_map_detail {

QHash<QString, std::vector<DialogControlEntry>>& Maps()
{
    static QHash<QString, std::vector<DialogControlEntry>> maps;
    return maps;
}

} // namespace dialog_map_detail

void RegisterDialogControlMap(const QString& formName, std::vector<DialogControlEntry> entries)
{
    dialog_map_detail::Maps().insert(formName, std::move(entries));
}

void UnregisterDialogControlMap(const QString& formName)
{
    dialog_map_detail::Maps().remove(formName);
}

// The pointer refers into the table, so do not keep it across a later register or unregister call.
const std::vector<DialogControlEntry>* FindDialogControlMap(const QString& formName)
{
    auto& maps = dialog_map_detail::Maps();
    auto it = maps.constFind(formName);
    return it == maps.constEnd() ? nullptr : &it.value();
}

int ApplyDialogControlMap(QWidget* pFormRoot)
{
    if (!pFormRoot)
        return 0;
    const std::vector<DialogControlEntry>* pEntries = FindDialogControlMap(pFormRoot->objectName());
    return pEntries ? ApplyDialogControlMap(pFormRoot, *pEntries) : 0;
}

int ApplyDialogControlMap(QWidget* pFormRoot, const std::vector<DialogControlEntry>& entries)
{
    if (!pFormRoot)
        return 0;
    int nTagged = 0;
    for (const DialogControlEntry& entry : entries) {
        if (!entry.pszObjectName)
            continue;
        const QString name = QString::fromUtf8(entry.pszObjectName);
        // Searches all levels below the root. If several widgets share the name, one of them is
        // tagged.
        auto* pWidget = pFormRoot->findChild<QWidget*>(name);
        if (!pWidget) {
            std::fprintf(stderr, "Form %s has no control named %s\n", qPrintable(pFormRoot->objectName()),
                         entry.pszObjectName);
            continue;
        }
        CWnd::RegisterDlgItem(pWidget, entry.nID, entry.nKind);
        ++nTagged;
    }
    return nTagged;
}

// Entries are checked in order, so the first one wins when a name occurs twice.
int FindDialogControlId(const QString& formName, const QString& objectName)
{
    if (const std::vector<DialogControlEntry>* pEntries = FindDialogControlMap(formName)) {
        for (const DialogControlEntry& entry : *pEntries) {
            if (entry.pszObjectName && objectName == QString::fromUtf8(entry.pszObjectName))
                return entry.nID;
        }
    }
    return -1;
}

} // namespace bv
