// Menus whose command items are the registry's shared actions, built from
// the application's menu table; item operations by command id or position,
// popups, and the title row of context menus.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "MainFrameServices.h"

#include <QMenu>

class QAction;
class QPrinter;
class QPrintDialog;

namespace bv {

class BVQtAction;
class CCmdUI;
class CFrameWnd;
class CRecentFileList;
class CView;
class CWnd;
struct CRect;

// Item flags.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

class CMenu : public QMenu
{
public:
    explicit CMenu(QWidget* pParent = nullptr);
    ~CMenu() override;

    // Builds the menu from the table's description of the id; FALSE (menu
    // left empty) when the table has none.
    BOOL LoadMenu(UINT nIDResource);
    // FALSE unless the description is a popup.
    BOOL BuildFromResource(const MenuResourceNode& description);
    // Runs the menu at the screen point; answers 1 whatever was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const CRect* lpRect = nullptr);
    // Schedules the menu for deletion; FALSE when already destroyed.
    BOOL DestroyMenu();

    // The item addressed by id (direct BVQtAction items) or by position
    // (MF_BYPOSITION), or null.
    QAction* FindAction(UINT nIDItem, UINT nFlags) const;
    BVQtAction* GetActionAt(int nPos) const;

    // Previous state (MF_CHECKED or 0), or -1 when not found.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    // Previous state (0 enabled, 3 disabled), or -1 when not found.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    // Removes the item from this menu only.
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    int GetMenuItemCount() const;
    // -1 out of range, for a non-command item or one without data; 0 for a
    // separator; else the command id.
    UINT GetMenuItemID(int nPos) const;
    // Length of the text in bytes, 0 when not found.
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    // Inserts before the addressed item: a separator, or the registry's
    // action of nIDNewItem with the text.
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);

    CMenu* m_hMenu = nullptr;

protected:
    virtual void OnMenuReserved1() {}
    virtual void OnMenuReserved2() {}
};

// Puts a centred title row at the top of a context menu.
void AddContextMenuTitle(QMenu* pMenu, const CString& title);

// Menu side of the recent-file list: the entries become the registry's
// actions of consecutive command ids, inserted after the placeholder item.
void UpdateRecentFileMenu(CRecentFileList* pList, CCmdUI* pCmdUI);

// Routing records: install a frame or view as the thread state's routing
// frame or view for their lifetime; they nest.
class CPushRoutingFrame
{
public:
    explicit CPushRoutingFrame(CFrameWnd* pFrame);
    ~CPushRoutingFrame();
    CPushRoutingFrame(const CPushRoutingFrame&) = delete;
    CPushRoutingFrame& operator=(const CPushRoutingFrame&) = delete;

private:
    CFrameWnd* m_pOldFrame = nullptr;
    CPushRoutingFrame* m_pOldPush = nullptr;
    bool m_bInstalled = false;
};
using RoutingFramePush = CPushRoutingFrame;

class CPushRoutingView
{
public:
    explicit CPushRoutingView(CView* pView);
    ~CPushRoutingView();
    CPushRoutingView(const CPushRoutingView&) = delete;
    CPushRoutingView& operator=(const CPushRoutingView&) = delete;

private:
    CView* m_pOldView = nullptr;
    CPushRoutingView* m_pOldPush = nullptr;
    bool m_bInstalled = false;
};
using RoutingViewPush = CPushRoutingView;

} // namespace bv
