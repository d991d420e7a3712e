// Menus outside the menu bars: context menus, tool-button drop-downs and
// sub-menus shared by several menus, keyed by popup id. CMenu::LoadMenu
// fills a menu from here once RegisterPopupMenuTable has run.
#pragma once

#include "MenuTable.h"

#include <cstdint>
#include <map>

namespace bv {

// Popup id -> one Popup entry with command 0 (title and entries).
using PopupMenuTable = std::map<std::int32_t, MenuItemDef>;

struct PopupMenuResult
{
    // A copy of the table's entry, or an empty Item entry when not found.
    MenuItemDef entry;
    bool found = false;
};

// The five popups (22502, 63577, 64754, 847, 380), built and translated on
// the first call and kept until the process ends.
const PopupMenuTable& GetPopupMenuTable();

// A fresh copy of the popup's entry and true, or the empty entry and false.
PopupMenuResult LoadPopupMenuTable(UINT nIDPopup);

// Installs the popup table as the framework's menu description source
// (CMenu::LoadMenu, sub-menus that name a popup id). Safe to call again.
void RegisterPopupMenuTable();

} // namespace bv
