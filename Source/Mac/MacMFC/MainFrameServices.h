// What the framework asks of the application's main window and menu table.
// The application shell registers the real services at start-up; until it
// does, the calls below answer as documented on each.
#pragma once

#include "AfxTypes.h"

#include <QString>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QWidget;

namespace bv {

class CView;

// One node of a menu description.
struct MenuResourceNode
{
    enum Kind
    {
        Command = 0,
        Separator = 1,
        Popup = 2,
    };

    int nKind = Command;
    // Command items: the command id (0 when the item runs fnRun instead).
    // Popups: the id of another menu description, or 0 for inline children.
    UINT nID = 0;
    // Command items that run code directly.
    std::function<void()> fnRun;
    QString strText; // already translated
    std::vector<MenuResourceNode> children;
};

// The menu table: the description of a menu id (a popup node whose text is
// the menu's title); FALSE when the id has none.
using PopupMenuTableLoader = std::function<BOOL(UINT nIDMenu, MenuResourceNode& description)>;
void SetPopupMenuTableLoader(PopupMenuTableLoader loader);
// FALSE (description untouched) without a registered table.
BOOL LoadPopupMenuTable(UINT nIDMenu, MenuResourceNode& description);

// The main window's services. The defaults do nothing and answer null or 0.
class MainFrameServices
{
public:
    virtual ~MainFrameServices() = default;
    // Shows the command's status prompt in the active frame's status bar.
    virtual void SetMessageText(UINT nID) { (void)nID; }
    // Rebuilds the menu bar from the menus of the resource id.
    virtual void LoadMenuBar(UINT nIDResource) { (void)nIDResource; }
    // Shows the frame's status bar in place of the current one.
    virtual void SetStatusBarWidget(QWidget* pStatusBar) { (void)pStatusBar; }
    // Opens the undo (57643) or redo (57644) drop-down; 0 without a document.
    virtual int OpenUndoRedoDropDown(UINT nID)
    {
        (void)nID;
        return 0;
    }
    // The item model of the tool search (made on first use), handed to every
    // status bar's search box.
    virtual QAbstractItemModel* GetToolSearchModel() { return nullptr; }
    // The main window's current view (its document serves the undo
    // drop-down).
    virtual CView* GetCurrentView() { return nullptr; }
};

// Registers (or with null removes) the main window's services. Not owned.
// Returns the services it replaces.
MainFrameServices* SetMainFrameServices(MainFrameServices* pServices);
MainFrameServices* GetMainFrameServices();

// Hover prompt of a command action; nothing without a main window service.
void MainFrameSetMessageText(UINT nID);
// The frames' request to rebuild the main menu bar; answers TRUE (the
// request is dropped without a main window service).
BOOL LoadMainMenuBar(UINT nIDResource);
// A frame's status bar becomes the main window's; nothing without a main
// window service.
void MainFrameSetStatusBarWidget(QWidget* pStatusBar);
// Null without a main window service.
QAbstractItemModel* MainFrameGetToolSearchModel();
CView* MainFrameGetCurrentView();

} // namespace bv
