/*
 * Looks up Qt resource paths by numeric id in two maps that are filled once from an included table
 * file.
 */
#include "WinApi/ResourceImages.h"

namespace bv {

namespace resimages_detail {

ResourceImageMap BuildResourceImageMap()
{
    ResourceImageMap map;
// Each table entry expands to an emplace into one of the maps. emplace keeps the first path when
// an id occurs twice in the same map.
#define BV_RES_IMAGE(id, path) map.images.emplace((id), (path));
#define BV_RES_CURSOR(id, path) map.cursors.emplace((id), (path));
#include "WinApi/ResourceImageTable.inc"
#undef BV_RES_IMAGE
#undef BV_RES_CURSOR
    return map;
}

const char* FindResourcePath(const std::map<int, const char*>& table, int nID)
{
    const auto it = table.find(nID);
    return it == table.end() ? nullptr : it->second;
}

} // namespace resimages_detail

const ResourceImageMap& GetResourceImageMap()
{
    // Initialising a local static is thread-safe, and the map is const afterwards, so lookups need
    // no lock.
    static const ResourceImageMap s_map = resimages_detail::BuildResourceImageMap();
    return s_map;
}

const char* ResourceImagePath(int nID)
{
    return resimages_detail::FindResourcePath(GetResourceImageMap().images, nID);
}

const char* ResourceCursorPath(int nID)
{
    return resimages_detail::FindResourcePath(GetResourceImageMap().cursors, nID);
}

const char* ResourceImagePath(int nTable, int nID)
{
    switch (nTable) {
    case ResourceTableImages:
        return ResourceImagePath(nID);
    case ResourceTableCursors:
        return ResourceCursorPath(nID);
    default:
        return nullptr;
    }
}

} // namespace bv
