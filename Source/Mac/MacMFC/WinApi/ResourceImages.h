// The resource image table: numeric image and cursor-image ids and the Qt
// resource paths of their pictures.
#pragma once

#include <map>

namespace bv {

// Two tables keyed by resource id; the values are constant, zero-terminated
// Qt resource paths. An id may be in both tables with unrelated pictures.
struct ResourceImageMap
{
    std::map<int, const char*> images;
    std::map<int, const char*> cursors;
};

// Table selectors of loading by id.
enum ResourceImageTableKind : int
{
    ResourceTableImages = 0,
    ResourceTableCursors = 1
};

// The process-wide table, built on first use and never changed afterwards.
const ResourceImageMap& GetResourceImageMap();

// The path of an id, or null when the table has no such id.
const char* ResourceImagePath(int nID);
const char* ResourceCursorPath(int nID);
// By table selector (0 images, 1 cursors); null for any other selector.
const char* ResourceImagePath(int nTable, int nID);

} // namespace bv
