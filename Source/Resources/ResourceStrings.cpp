/*
 * Finds user texts by numeric id in a table compiled into the program. A lookup searches the
 * sorted entries and then translates the text if the entry asks for it. Registration passes that
 * lookup to the string class as its provider.
 */
#include "ResourceStrings.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace bv::res {

namespace {

constexpr ResourceStringEntry kResStrEntries[] = {
#include "ResourceStringData.inc"
};

constexpr bool ResStrSorted()
{
    for (std::size_t i = 1; i < std::size(kResStrEntries); ++i)
        if (kResStrEntries[i - 1].id >= kResStrEntries[i].id)
            return false;
    return true;
}
// The binary search in FindResourceString relies on this order, so a misplaced or repeated id
// stops the build.
static_assert(ResStrSorted(), "resource string table must be sorted by id without repeats");

} // namespace

const ResourceStringEntry* FindResourceString(UINT nID)
{
    const ResourceStringEntry* begin = std::begin(kResStrEntries);
    const ResourceStringEntry* end = std::end(kResStrEntries);
    const ResourceStringEntry* it =
        std::lower_bound(begin, end, nID, [](const ResourceStringEntry& e, UINT id) { return e.id < id; });
    if (it == end || it->id != nID)
        return nullptr;
    return it;
}

CString ResourceStringTable(UINT nID)
{
    const ResourceStringEntry* entry = FindResourceString(nID);
    if (!entry)
        return CString();
    if (!entry->translated)
        return CString(entry->text);
    // Translated anew on each call, so the text follows the translators installed at that moment.
    const QByteArray utf8 = QCoreApplication::translate("QObject", entry->text, nullptr, -1).toUtf8();
    return CString(utf8.constData());
}

const ResourceStringEntry* ResourceStringEntries()
{
    return kResStrEntries;
}

std::size_t ResourceStringCount()
{
    return std::size(kResStrEntries);
}

void RegisterResourceStringTable()
{
    SetResourceStringProvider([](UINT nID) { return ResourceStringTable(nID); });
}

} // namespace bv::res
