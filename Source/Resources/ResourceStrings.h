// The program's resource string table: every user text by numeric id.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <cstddef>

namespace bv::res {

struct ResourceStringEntry
{
    UINT id;
    const char* text;  // English source, UTF-8
    bool translated;   // false: returned as it is
};

// The translated text of the id (context "QObject"), the untranslated text
// of an entry marked so, or empty for an id the table lacks.
CString ResourceStringTable(UINT nID);

// The entry of the id, or null.
const ResourceStringEntry* FindResourceString(UINT nID);

// All entries, sorted by id.
const ResourceStringEntry* ResourceStringEntries();
std::size_t ResourceStringCount();

// Makes CString::LoadString answer from this table. Returns nothing; the
// previous provider, if any, is replaced.
void RegisterResourceStringTable();

} // namespace bv::res
