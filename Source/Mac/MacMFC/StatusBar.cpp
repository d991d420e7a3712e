// The frame's status bar: search box, pane 0, stretch, panes 1 to n - 1.
#include "StatusBar.h"

#include "BVQtActionManager.h"
#include "Menu.h"
#include "NeighbourServices.h"
#include "WinApi/WindowFunctions.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QSpacerItem>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>

namespace bv {

namespace statusbar_detail {

constexpr char kObjectName[] = "CStatusBarMac";
constexpr char kPaneStyle[] = "QToolButton { border: none; }";
constexpr char kMenuButtonStyle[] =
    "QToolButton { border: none; padding-right: 5px;}"
    "QToolButton::menu-indicator {image: url(:icons/midiconsole/arrow_up.svg);width: 6px; height: 5px;"
    "subcontrol-origin: padding;right: 1px}"
    "QToolButton::menu-indicator:hover {image: url(:icons/midiconsole/arrow_over.svg);}"
    "QToolButton::menu-indicator:pressed, QToolButton::menu-indicator:open "
    "{image: url(:icons/midiconsole/arrow_down.svg);}"
    "QToolButton::menu-indicator:disabled {image: url(:icons/midiconsole/arrow_grey.svg);}";
constexpr UINT kCommandButtonIDs[] = {906, 904, 905, 903, 902}; // buttons 4 to 8
constexpr int kFirstCommandButton = 4;
constexpr int kMenuButton = 9;
constexpr char kPaneBitsProperty[] = "BVPaneRequestBits";

} // namespace statusbar_detail

IMPLEMENT_DYNAMIC(CStatusBarMac, CWnd)

CStatusBarMac::CStatusBarMac() = default;

CStatusBarMac::~CStatusBarMac()
{
    // The CWnd part goes first; it must not reach for the widget it is part of.
    m_bOwnsWidget = false;
}

// Sets up the bar as both a Qt widget and a CWnd. All ten buttons are created whatever nPaneCount
// is, so the fixed indexes used below are valid even for a bar with few panes. The count, clamped
// to 0 through kMaxPanes, decides which of them are laid out.
BOOL CStatusBarMac::Build(CWnd* pFrame, int nPaneCount)
{
    using namespace statusbar_detail;
    if (nPaneCount < 0)
        nPaneCount = 0;
    if (nPaneCount > kMaxPanes)
        nPaneCount = kMaxPanes;

    // 1. The CWnd part.
    Attach(this);
    m_pInnerWidget = this;
    m_pOuterWidget = pFrame ? pFrame->m_pOuterWidget : nullptr;
    m_pParentWnd = pFrame;
    // The widget is this very object, so the CWnd part must not own it and try to delete it.
    m_bOwnsWidget = false;

    // 2. Identity.
    RegisterDlgItem(this, static_cast<int>(kControlID), ControlKind::GBox);
    m_nPanes = nPaneCount;
    setObjectName(QString::fromLatin1(kObjectName));

    // 3-5. Buttons.
    m_buttons.clear();
    // The order of creation fixes the indexes: 0 to 3 are plain panes, 4 to 8 command buttons and
    // 9 the menu button.
    for (int i = 0; i < kFirstCommandButton; ++i) {
        auto* pButton = new QToolButton(this);
        pButton->setStyleSheet(QString::fromLatin1(kPaneStyle));
        m_buttons.push_back(pButton);
    }
    for (UINT nID : kCommandButtonIDs)
        m_buttons.push_back(CreateCommandToolButton(QSize(30, 20), nID, this, nullptr, 1));
    auto* pMenuButton = new QToolButton(this);
    pMenuButton->setPopupMode(QToolButton::InstantPopup);
    pMenuButton->setStyleSheet(QString::fromLatin1(kMenuButtonStyle));
    m_buttons.push_back(pMenuButton);

    // 6. Layout.
    auto* pLayout = new QHBoxLayout(this);
    m_pSearch = CreateToolSearchWidget(this);
    m_pSearch->SetModel(MainFrameGetToolSearchModel());
    m_pSearch->setMaximumWidth(250);
    pLayout->addWidget(m_pSearch);
    // Pane 0 is laid out even for a count of 0, which is why the loops below start at 1. With a
    // count of 4, buttons 0 to 3 are in the layout and those from 4 on are hidden.
    m_buttons[0]->setMinimumWidth(50);
    pLayout->addWidget(m_buttons[0]);
    pLayout->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (int i = 1; i < nPaneCount; ++i)
        pLayout->addWidget(m_buttons[static_cast<size_t>(i)]);
    // Buttons outside the layout stay out of sight.
    for (int i = std::max(nPaneCount, 1); i < kMaxPanes; ++i)
        m_buttons[static_cast<size_t>(i)]->hide();

    // 7. Panes 1 and 2 run the Go To command.
    m_pGoToAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(kGoToCommand));
    // Each button carries its own request bits as a property, so one slot can serve both panes.
    m_buttons[1]->setProperty(kPaneBitsProperty, BV_REQUEST_GOTO_FIELD1);
    m_buttons[2]->setProperty(kPaneBitsProperty, BV_REQUEST_GOTO_FIELD2);
    connect(m_buttons[1], &QToolButton::clicked, this, &CStatusBarMac::PaneClicked);
    connect(m_buttons[2], &QToolButton::clicked, this, &CStatusBarMac::PaneClicked);

    // 8. The pop-up menu of button 9.
    if (nPaneCount >= kMaxPanes) {
        auto* pMenu = new CMenu(pMenuButton);
        if (pMenu->LoadMenu(kPaneMenuID))
            pMenuButton->setMenu(pMenu);
        else
            delete pMenu;
    }
    return TRUE;
}

// Finds the clicked button through sender(), so it has to be reached by a signal; a direct call
// returns without doing anything. The request is stored before the action is triggered, because
// trigger() runs directly connected handlers before it returns.
void CStatusBarMac::PaneClicked()
{
    auto* pButton = qobject_cast<QToolButton*>(sender());
    if (!pButton)
        return;
    const QVariant bits = pButton->property(statusbar_detail::kPaneBitsProperty);
    if (!bits.isValid())
        return;
    // Replaces unconsumed bits rather than adding to them, so an earlier
    // click whose command did not run cannot carry into other bits.
    SetGoToRequest(bits.toUInt());
    if (m_pGoToAction)
        m_pGoToAction->trigger();
}

QToolButton* CStatusBarMac::GetPaneButton(int nIndex) const
{
    // The bound is the number of buttons, not of panes, so hidden buttons can be reached too.
    // Before Build the list is empty and the result is null.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_buttons.size())
        return nullptr;
    return m_buttons[static_cast<size_t>(nIndex)];
}

void CStatusBarMac::SetPaneText(int nIndex, LPCSTR lpszText, BOOL bUpdate)
{
    // Text is set only on panes within the count, but a requested redraw below happens even for an
    // index outside it.
    if (nIndex >= 0 && nIndex < m_nPanes) {
        if (QToolButton* pButton = GetPaneButton(nIndex))
            pButton->setText(CString(lpszText ? lpszText : "").ToQString());
    }
    // Only the low byte counts, so a value of 0x100 does not redraw.
    if (bUpdate & 0xFF) {
        InvalidateRect(nullptr, TRUE);
        RedrawWindow(nullptr, nullptr, 1);
    }
}

void CStatusBarMac::SetPaneWidth(int nIndex, int nWidth)
{
    if (nIndex < 0 || nIndex >= m_nPanes)
        return;
    QToolButton* pButton = GetPaneButton(nIndex);
    if (!pButton)
        return;
    // A positive width sets the minimum and leaves visibility as it is; zero or less also hides
    // the pane.
    pButton->setMinimumWidth(nWidth > 0 ? nWidth : 0);
    if (nWidth <= 0)
        pButton->hide();
}

void CStatusBarMac::EnableCommandButtons(BOOL b4, BOOL b5, BOOL b6, BOOL b7, BOOL b8)
{
    // The array order matches the button order, so b4 lands on button 4 and b8 on button 8.
    const BOOL states[] = {b4, b5, b6, b7, b8};
    for (int i = 0; i < 5; ++i) {
        if (QToolButton* pButton = GetPaneButton(statusbar_detail::kFirstCommandButton + i))
            pButton->setEnabled(states[i] != FALSE);
    }
}

CString CStatusBarMac::GetSearchText() const
{
    // Before Build there is no search box and the text reads as empty.
    return m_pSearch ? CString(m_pSearch->GetText()) : CString();
}

void CStatusBarMac::SetSearchText(LPCSTR lpszText)
{
    if (m_pSearch)
        m_pSearch->SetText(CString(lpszText ? lpszText : "").ToQString());
}

void CStatusBarMac::FocusSearch()
{
    if (m_pSearch)
        m_pSearch->FocusAndSelectAll();
}

// Swaps the bar shown in the main window's status bar. The outgoing bar is kept alive, so it can
// be installed again later.
void CStatusBarMac::InstallInMainWindow(QMainWindow* pMainWindow, QWidget* pNewBar)
{
    if (!pMainWindow || !pNewBar)
        return;
    QStatusBar* pStatusBar = pMainWindow->statusBar();
    // The search relies on the object name set in Build and looks at direct children only, so
    // widgets nested deeper are not mistaken for the bar.
    QWidget* pCurrent = pStatusBar->findChild<QWidget*>(QString::fromLatin1(statusbar_detail::kObjectName),
                                                        Qt::FindDirectChildrenOnly);
    if (pCurrent == pNewBar)
        return;
    if (pCurrent) {
        if (auto* pOld = dynamic_cast<CStatusBarMac*>(pCurrent)) {
            // Text typed into the old search box moves to the new one, so switching bars does not
            // lose it.
            if (auto* pNew = dynamic_cast<CStatusBarMac*>(pNewBar))
                pNew->SetSearchText(pOld->GetSearchText());
            // removeWidget hides the bar but does not delete it. Moving it under the main window
            // takes it out of the status bar's children, so the next search by name cannot find
            // the old bar.
            pStatusBar->removeWidget(pOld);
            pOld->setParent(pMainWindow);
            pOld->hide();
        }
    }
    pStatusBar->addWidget(pNewBar, 1);
    // A bar that was swapped out earlier was hidden explicitly, so it has to be shown again.
    pNewBar->show();
}

} // namespace bv
