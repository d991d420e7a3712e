/*
 * Implements Win32-style menu calls on top of QMenu, together with recent-file menu updating and
 * scoped overrides of the routing frame and view. Menus are built recursively from description
 * nodes, taking command actions from the shared action registry. The item calls find their target
 * through FindAction, which takes either a position or a command id. The recent-file update
 * combines these calls, deleting the old entries and inserting new ones while advancing the CCmdUI
 * cursor. The routing guards save the thread state's current values and restore them on
 * destruction.
 */
#include "Menu.h"

#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "ThemeServices.h"
#include "WinApp.h"

#include <QLabel>
#include <QPoint>
#include <QWidgetAction>

#include <set>

namespace bv {

namespace menu_detail {

// Title row of a context menu: a centred label in the theme's style.
class BVQtContextMenuTitleAction : public QWidgetAction
{
public:
    BVQtContextMenuTitleAction(const QString& title, QObject* pParent) : QWidgetAction(pParent), m_title(title)
    {
        setText(title);
    }

protected:
    QWidget* createWidget(QWidget* pParent) override
    {
        auto* pLabel = new QLabel(m_title, pParent);
        if (CTheme* pTheme = GetCurrentTheme())
            pLabel->setStyleSheet(QString::fromUtf8(pTheme->CenteredLabelStyleSheet().GetString()));
        // The style sheet is read when the label is made, so this code does not restyle an
        // existing label after a theme change.
        return pLabel;
    }

    void deleteWidget(QWidget* pWidget) override
    {
        if (pWidget)
            pWidget->deleteLater();
    }

private:
    QString m_title;
};

// Menu ids whose descriptions are being built on this thread: a description
// that names itself (directly or further down) gets an empty sub-menu
// instead of endless recursion.
std::set<UINT>& menusInBuild()
{
    thread_local std::set<UINT> s_ids;
    return s_ids;
}

// Null when the registry has no action for the id; BuildFromResource then shows a placeholder item
// and InsertMenu fails.
BVQtAction* registryAction(UINT nID)
{
    return BVQtActionManager::Instance()->FindAction(static_cast<int>(nID));
}

} // namespace menu_detail

CMenu::CMenu(QWidget* pParent) : QMenu(pParent), m_hMenu(this)
{
}

CMenu::~CMenu() = default;

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    MenuResourceNode description;
    if (!LoadPopupMenuTable(nIDResource, description))
        return FALSE;
    std::set<UINT>& building = menu_detail::menusInBuild();
    // insert() reports false if an enclosing build already holds this id. Only the call that added
    // the id removes it, otherwise the enclosing build would lose its recursion guard.
    const bool bOuter = building.insert(nIDResource).second;
    const BOOL bBuilt = BuildFromResource(description);
    if (bOuter)
        building.erase(nIDResource);
    m_hMenu = this;
    return bBuilt;
}

// Appends to whatever the menu already holds; nothing is cleared first. A node that is not a popup
// is rejected before the title or items change.
BOOL CMenu::BuildFromResource(const MenuResourceNode& description)
{
    if (description.nKind != MenuResourceNode::Popup)
        return FALSE;
    setTitle(description.strText);

    for (const MenuResourceNode& node : description.children) {
        switch (node.nKind) {
        case MenuResourceNode::Command:
            if (node.fnRun) {
                auto* pAction = new BVQtAction(this);
                pAction->setText(node.strText);
                // The lambda keeps its own copy of the function because the description node is
                // usually a local of the loading call and is gone by the time the item is clicked.
                std::function<void()> fn = node.fnRun;
                QObject::connect(
                    pAction, &QAction::triggered, pAction,
                    [fn]() { RunGuarded(fn, "menu item"); }, Qt::DirectConnection);
                addAction(pAction);
            } else if (BVQtAction* pAction = menu_detail::registryAction(node.nID)) {
                pAction->setText(node.strText);
                addAction(pAction);
            } else {
                addAction(QStringLiteral("NotImpl"));
            }
            break;
        case MenuResourceNode::Separator: {
            auto* pSeparator = new BVQtAction(this);
            pSeparator->setSeparator(true);
            addAction(pSeparator);
            break;
        }
        case MenuResourceNode::Popup: {
            auto* pSub = new CMenu(this);
            pSub->setTitle(node.strText);
            if (node.nID != 0) {
                std::set<UINT>& building = menu_detail::menusInBuild();
                MenuResourceNode sub;
                // Only ids still being built are refused. If menu 10 contains popup 20 and that
                // contains popup 10 again, the inner 10 stays empty, whereas two sibling popups
                // with the same id are both filled because the id is erased after each build. A
                // successful load also replaces the node's title with that of the loaded
                // description.
                if (building.count(node.nID) == 0 && LoadPopupMenuTable(node.nID, sub)) {
                    building.insert(node.nID);
                    pSub->BuildFromResource(sub);
                    building.erase(node.nID);
                }
            } else {
                pSub->BuildFromResource(node);
            }
            addMenu(pSub);
            break;
        }
        default:
            break;
        }
    }
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT /*nFlags*/, int x, int y, CWnd* /*pWnd*/, const CRect* /*lpRect*/)
{
    // Takes global screen coordinates and blocks until the menu closes. The chosen command runs
    // through its action's triggered signal, so the return value does not tell which item was
    // picked.
    exec(QPoint(x, y));
    return 1;
}

BOOL CMenu::DestroyMenu()
{
    // m_hMenu doubles as the alive marker: a second call finds it null and returns FALSE. The
    // object itself is deleted later by the event loop, so it can be destroyed from within one of
    // its own handlers.
    if (!m_hMenu)
        return FALSE;
    deleteLater();
    m_hMenu = nullptr;
    return TRUE;
}

// Without MF_BYPOSITION the number is a command id, and the first match wins. Items that are not
// BVQtAction, such as sub-menus and title rows, still count as positions but give null when looked
// up.
QAction* CMenu::FindAction(UINT nIDItem, UINT nFlags) const
{
    const QList<QAction*> items = actions();
    if (nFlags & MF_BYPOSITION) {
        if (nIDItem >= static_cast<UINT>(items.size()))
            return nullptr;
        return qobject_cast<BVQtAction*>(items.at(static_cast<qsizetype>(nIDItem)));
    }
    for (QAction* pItem : items) {
        auto* pAction = qobject_cast<BVQtAction*>(pItem);
        if (pAction && pAction->GetCommandID() == static_cast<int>(nIDItem))
            return pAction;
    }
    return nullptr;
}

BVQtAction* CMenu::GetActionAt(int nPos) const
{
    const QList<QAction*> items = actions();
    if (nPos < 0 || nPos >= items.size())
        return nullptr;
    return qobject_cast<BVQtAction*>(items.at(nPos));
}

// nCheck carries both the lookup mode and the new state. Returns the previous state, or -1 as a
// UINT when the item is not found.
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    QAction* pAction = FindAction(nIDCheckItem, nCheck);
    if (!pAction)
        return static_cast<UINT>(-1);
    const bool bWasChecked = pAction->isChecked();
    const bool bCheck = (nCheck & MF_CHECKED) != 0;
    // Qt ignores setChecked on an action that is not checkable, so this has to come first.
    // Unchecking leaves the checkable property alone.
    if (bCheck && !pAction->isCheckable())
        pAction->setCheckable(true);
    pAction->setChecked(bCheck);
    return bWasChecked ? MF_CHECKED : 0;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    QAction* pAction = FindAction(nIDEnableItem, nEnable);
    if (!pAction)
        return static_cast<UINT>(-1);
    const bool bWasEnabled = pAction->isEnabled();
    // Either bit disables the item; with neither set it is enabled. The returned value describes
    // the state before this call.
    pAction->setEnabled((nEnable & (MF_GRAYED | MF_DISABLED)) == 0);
    return bWasEnabled ? 0 : (MF_GRAYED | MF_DISABLED);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    QAction* pAction = FindAction(nPosition, nFlags);
    if (!pAction)
        return FALSE;
    // Detaches the action from this menu without deleting it. Registry actions therefore survive
    // and can be inserted again, which UpdateRecentFileMenu relies on.
    removeAction(pAction);
    return TRUE;
}

int CMenu::GetMenuItemCount() const
{
    return static_cast<int>(actions().size());
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    BVQtAction* pAction = GetActionAt(nPos);
    if (!pAction || !pAction->data().isValid())
        return static_cast<UINT>(-1);
    if (pAction->isSeparator())
        return 0;
    return static_cast<UINT>(pAction->data().toInt());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    QAction* pAction = FindAction(nIDItem, nFlags);
    if (!pAction)
        return 0;
    const QByteArray text = pAction->text().toUtf8();
    rString = CString(text.constData());
    // The length is in UTF-8 bytes, not characters, so a single "é" counts as 2. When the item is
    // not found, rString is left unchanged.
    return static_cast<int>(text.size());
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    // The new item goes in front of an existing one, so a position equal to the item count finds
    // nothing and returns FALSE.
    QAction* pBefore = FindAction(nPosition, nFlags);
    if (!pBefore)
        return FALSE;
    if (nFlags & MF_SEPARATOR) {
        auto* pSeparator = new BVQtAction(this);
        pSeparator->setSeparator(true);
        insertAction(pBefore, pSeparator);
        return TRUE;
    }
    BVQtAction* pAction = menu_detail::registryAction(static_cast<UINT>(nIDNewItem));
    if (!pAction)
        return FALSE;
    // The registry action is a shared object, so the new text appears wherever that action is
    // shown. A null string gives an empty label.
    pAction->setText(QString::fromUtf8(lpszNewItem ? lpszNewItem : ""));
    // If the command already sits at the target position, changing its text is enough.
    if (pAction != pBefore)
        insertAction(pBefore, pAction);
    return TRUE;
}

void AddContextMenuTitle(QMenu* pMenu, const CString& title)
{
    if (!pMenu)
        return;
    auto* pTitle = new menu_detail::BVQtContextMenuTitleAction(QString::fromUtf8(title.GetString()), pMenu);
    // The title goes in front of existing items, so it can be added before or after the menu is
    // filled.
    const QList<QAction*> items = pMenu->actions();
    if (items.isEmpty())
        pMenu->addAction(pTitle);
    else
        pMenu->insertAction(items.first(), pTitle);
}

void UpdateRecentFileMenu(CRecentFileList* pList, CCmdUI* pCmdUI)
{
    if (!pList || !pCmdUI)
        return;
    // Saves the placeholder item's text once, before file names overwrite it, so that it can be
    // shown again when the list is empty.
    if (pList->m_strOriginal.IsEmpty() && pCmdUI->m_pMenu)
        pCmdUI->m_pMenu->GetMenuString(pCmdUI->m_nID, pList->m_strOriginal, MF_BYCOMMAND);

    if (pList->GetSize() <= 0 || (*pList)[0].IsEmpty()) {
        if (!pList->m_strOriginal.IsEmpty())
            pCmdUI->SetText(pList->m_strOriginal);
        pCmdUI->Enable(FALSE);
        return;
    }

    CMenu* pMenu = pCmdUI->m_pMenu;
    if (!pMenu)
        return;
    // Removes the entries of the previous update, whose ids run upwards from m_nID. This must
    // happen before the loop below advances m_nID.
    const int nSize = pList->GetSize();
    for (int i = 0; i < nSize; ++i)
        pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);

    CString name;
    for (int i = 0; i < nSize && pList->GetDisplayName(name, i, nullptr, 0); ++i) {
        CString label;
        // The number is one-based and wraps at 16: with m_nStart 0 the first entry is "1 " and the
        // sixteenth is "0 ".
        label.Format("%d ", static_cast<int>((pList->m_nStart + static_cast<UINT>(i) + 1) & 0xF));
        label += name;
        pMenu->InsertMenu(static_cast<UINT>(pCmdUI->m_nIndex), MF_BYPOSITION, pCmdUI->m_nID, label);
        ++pCmdUI->m_nID;
        ++pCmdUI->m_nIndex;
    }
    // Steps back onto the last inserted entry. Starting at index 5 with three names, the entries
    // take 5, 6 and 7, the loop leaves 8, and this makes it 7. The item count is then refreshed
    // because entries were removed and added.
    --pCmdUI->m_nIndex;
    pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}

// Saves the current routing frame and guard, then installs its own. Guards may nest but must be
// destroyed in reverse order, as local variables are, because each one writes back exactly what it
// found.
CPushRoutingFrame::CPushRoutingFrame(CFrameWnd* pFrame)
{
    _AFX_THREAD_STATE* pState = AfxGetThreadState();
    if (!pState)
        return;
    m_pOldFrame = pState->m_pRoutingFrame;
    m_pOldPush = pState->m_pPushRoutingFrame;
    pState->m_pRoutingFrame = pFrame;
    pState->m_pPushRoutingFrame = this;
    m_bInstalled = true;
}

CPushRoutingFrame::~CPushRoutingFrame()
{
    // Without a thread state the constructor changed nothing, so there is nothing to restore.
    if (!m_bInstalled)
        return;
    _AFX_THREAD_STATE* pState = AfxGetThreadState();
    pState->m_pRoutingFrame = m_pOldFrame;
    pState->m_pPushRoutingFrame = m_pOldPush;
}

// Works like CPushRoutingFrame but on the separate view fields, so frame and view overrides can be
// active independently.
CPushRoutingView::CPushRoutingView(CView* pView)
{
    _AFX_THREAD_STATE* pState = AfxGetThreadState();
    if (!pState)
        return;
    m_pOldView = pState->m_pRoutingView;
    m_pOldPush = pState->m_pPushRoutingView;
    pState->m_pRoutingView = pView;
    pState->m_pPushRoutingView = this;
    m_bInstalled = true;
}

CPushRoutingView::~CPushRoutingView()
{
    if (!m_bInstalled)
        return;
    _AFX_THREAD_STATE* pState = AfxGetThreadState();
    pState->m_pRoutingView = m_pOldView;
    pState->m_pPushRoutingView = m_pOldPush;
}

} // namespace bv
