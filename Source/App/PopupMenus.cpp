/*
 * Holds context menus and shared sub-menus as one table keyed by popup id and serves them to the
 * menu framework. Small helpers build the entries with translated texts, and the table is made on
 * the first lookup and then kept. RegisterPopupMenuTable installs a loader; from then on a request
 * runs through LoadPopupMenuTable, which finds the entry, and ToResourceNode, which turns it into
 * the framework's description.
 */
#include "PopupMenus.h"

#include "MainFrameServices.h"

#include <QObject>

#include <utility>

namespace bv {

namespace popupmenus_detail {

// Translation happens while the table is built, so a translator installed after the first lookup
// has no effect on these texts.
QString PmTr(const char* text)
{
    return QObject::tr(text);
}

MenuItemDef PmItem(UINT nID, const char* text)
{
    MenuItemDef def;
    def.kind = MenuItemKind::Item;
    def.command = nID;
    def.text = PmTr(text);
    return def;
}

MenuItemDef PmSep()
{
    MenuItemDef def;
    def.kind = MenuItemKind::Separator;
    return def;
}

// The command keeps its default 0, which marks a popup with its own items rather than one that
// refers to another table entry.
MenuItemDef PmSub(const char* text, std::vector<MenuItemDef> items)
{
    MenuItemDef def;
    def.kind = MenuItemKind::Popup;
    def.text = PmTr(text);
    def.items = std::move(items);
    return def;
}

PopupMenuTable BuildPopupTable()
{
    // Keys are popup ids and do not clash with command ids: 64754 is the key of the voice menu and
    // also the command of its first entry.
    PopupMenuTable table;

    // Score view context menu over staves and parts.
    table[22502] = PmSub("001", {
        PmItem(35025, "Line/Staff Spacing..."),
        PmItem(35027, "Staff Properties"),
        PmSub("&Bracketing", {PmItem(32951, "None"), PmItem(32952, "Brace"), PmItem(32953, "Grand Staff")}),
        PmItem(32939, "Part &Linking..."),
        PmSep(),
        PmItem(906, "Add empty pages..."),
        PmSub("System", {PmItem(32827, "Insert above"), PmItem(32830, "Insert below"), PmItem(32833, "Remove")}),
        PmSub("Staff / Part", {PmItem(64774, "Insert above"), PmItem(64775, "Insert below"), PmItem(32921, "Remove")}),
        PmSub("Ossia", {PmItem(33213, "Insert above"), PmItem(33214, "Insert below"), PmItem(33215, "Remove")}),
        PmSep(),
        PmItem(32876, "Go To..."),
    });

    // Zoom: status-bar button and the score menu bar's View > Zoom.
    table[63577] = PmSub("&Zoom", {
        PmItem(40270, "8%"),   PmItem(40271, "10%"),  PmItem(40272, "12%"),
        PmItem(40273, "14%"),  PmItem(40274, "16%"),  PmItem(40275, "20%"),
        PmItem(40276, "25%"),  PmItem(40277, "33%"),  PmItem(40278, "50%"),
        PmItem(40279, "100%"), PmItem(40280, "200%"), PmItem(40281, "400%"),
        PmItem(40282, "800%"), PmItem(40283, "1600%"),
        PmItem(40284, "Fit page width"), PmItem(40285, "Fit page height"),
    });

    // Voice menu of the voice-colour button.
    table[64754] = PmSub("&Set Voice", {
        PmItem(64754, "Voice 1"), PmItem(64755, "Voice 2"),
        PmItem(64756, "Voice 3"), PmItem(64757, "Voice 4"),
    });

    // Line widths of the image editor's pen.
    table[847] = PmSub("&Line Width", {
        PmItem(950, "1"),  PmItem(951, "2"),  PmItem(952, "3"),  PmItem(953, "4"),
        PmItem(954, "5"),  PmItem(955, "7"),  PmItem(956, "10"), PmItem(957, "15"),
        PmItem(958, "20"), PmItem(959, "30"), PmItem(960, "50"),
    });

    // Scan View Window: its context menu and the score menu bar's Window entry.
    table[380] = PmSub("Scan View Window", {
        PmItem(288, "&Show"),
        PmSep(),
        PmItem(64776, "&Image View"),
        PmItem(64777, "&Enf View"),
        PmSep(),
        PmItem(285, "Zoom &Normal"),
        PmItem(286, "Zoom &50%"),
        PmItem(287, "Zoom &25%"),
    });

    return table;
}

} // namespace popupmenus_detail

const PopupMenuTable& GetPopupMenuTable()
{
    static const PopupMenuTable s_table = popupmenus_detail::BuildPopupTable();
    return s_table;
}

PopupMenuResult LoadPopupMenuTable(UINT nIDPopup)
{
    PopupMenuResult result;
    const PopupMenuTable& table = GetPopupMenuTable();
    // The keys are signed, so an id above the signed range would turn negative in the cast below,
    // 0xFFFFFFFF into -1; it is reported as not found instead.
    if (nIDPopup > 0x7FFFFFFFu)
        return result;
    const auto it = table.find(static_cast<std::int32_t>(nIDPopup));
    if (it == table.end())
        return result;
    result.entry = it->second;
    result.found = true;
    return result;
}

void RegisterPopupMenuTable()
{
    SetPopupMenuTableLoader([](UINT nIDMenu, MenuResourceNode& description) -> BOOL {
        const PopupMenuResult result = LoadPopupMenuTable(nIDMenu);
        // For an unknown id the description is left untouched, and FALSE tells the caller that the
        // table has no such menu.
        if (!result.found)
            return FALSE;
        description = result.entry.ToResourceNode();
        return TRUE;
    });
}

} // namespace bv
