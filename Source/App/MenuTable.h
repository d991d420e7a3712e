// The menu bars of the program as data: per menu id (the resource id of a
// frame) the ordered top-level menus with their entries. Entries show the
// command registry's shared action of their command id, so behaviour,
// enabling, check marks and key bindings stay with the command's module.
#pragma once

#include "AfxTypes.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <variant>
#include <vector>

namespace bv {

class CMenu;
struct MenuResourceNode;

enum class MenuItemKind : std::int32_t
{
    Item = 0,
    Separator = 1,
    Popup = 2,
};

// One menu entry; copying copies the whole sub-tree.
struct MenuItemDef
{
    using Callback = std::function<void()>;

    MenuItemKind kind = MenuItemKind::Item;
    // Item: the command id. Popup: 0 (own items) or the id of a popup-table
    // entry that supplies the whole sub-menu. Separator: 0. The callback
    // form gives an Item an action of its own that runs the callback.
    std::variant<UINT, Callback> command = UINT(0);
    // Already translated; "&" marks the mnemonic, a tab starts a key label.
    QString text;
    std::vector<MenuItemDef> items;

    // The id form's value; 0 for the callback form.
    UINT CommandId() const;
    bool HasCallback() const;

    // The framework's description of the same entry and its sub-tree.
    MenuResourceNode ToResourceNode() const;
};

// Menu id -> ordered top-level entries (each a Popup with command 0).
using MenuTable = std::map<std::int32_t, std::vector<MenuItemDef>>;

// The translated "&About " + product title + " ..." of command 57664.
const QString& GetAboutMenuText();

// The five menu bars (128, 129, 130, 271, 20753), built and translated on
// the first call and kept until the process ends.
const MenuTable& GetMenuTable();

// One new parentless CMenu per top-level entry of the menu id, in table
// order; the caller owns them. Unknown ids give an empty list. Also makes
// sure the popup table serves CMenu::LoadMenu.
QList<CMenu*> LoadMenuTable(UINT nIDMenu);

} // namespace bv
