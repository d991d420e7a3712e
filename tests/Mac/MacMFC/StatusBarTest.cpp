// The frame status bar: layout order, identity, the command buttons made
// through the tool-button seam, the Go To panes and the request word, pane
// text and width rules, the menu button, and handing the bar over in the
// main window's QStatusBar.
#include "StatusBar.h"

#include "BVQtActionManager.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "NeighbourServices.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

using namespace bv;

// One call of the button factory, with the menu reduced to whether there was one. A test can thus
// check what the status bar asked for without real tool buttons.
struct StatusBarMacMadeButton
{
    int nWidth;
    int nHeight;
    UINT nID;
    int nFlags;
    bool bHasMenu;
};

// Supplies the model for the search box. The tests compare its address, so an empty model is
// enough.
class StatusBarMacTestMainFrame : public MainFrameServices
{
public:
    QAbstractItemModel* GetToolSearchModel() override { return &m_model; }
    QStandardItemModel m_model;
};

// The status bar relies on global state: the button factory, the main-frame services, the request
// word, the menu loader and the action registry. SetUp replaces or resets what a test needs, and
// TearDown puts back the saved factory and services and clears the rest.
class StatusBarMacTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda holds this fixture's address, so the earlier factory has to be back in place
        // before the fixture is destroyed.
        m_previousFactory = SetToolButtonFactory(
            [this](const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nFlags) -> QToolButton* {
                m_made.push_back({size.width(), size.height(), nID, nFlags, pMenu != nullptr});
                // The parent passed in owns the button, so it goes with the status bar.
                auto* pButton = new QToolButton(pParent);
                pButton->setFixedSize(size);
                pButton->setProperty("BVCommandID", static_cast<int>(nID));
                return pButton;
            });
        m_previousServices = SetMainFrameServices(&m_mainFrame);
        SetAppRequestWord(0);
        m_registry = BVQtActionManager::Instance();
        CommandRegistration reg;
        reg.nID = static_cast<int>(CStatusBarMac::kGoToCommand);
        reg.nTargetKind = CommandTargetApplication;
        // Accepts no target, so a refresh of the command's state finds no handler and disables the
        // action. Tests that click twice and expect two command runs must enable it again.
        reg.accepts = [](CCmdTarget*) { return false; };
        reg.handler = [](CCmdTarget*) {};
        m_registry->Register(reg);
        m_pGoTo = m_registry->FindAction(static_cast<int>(CStatusBarMac::kGoToCommand));
        ASSERT_NE(m_pGoTo, nullptr);
        // One registry for the program: an earlier test may have left it disabled.
        m_pGoTo->setEnabled(true);
        m_connection = QObject::connect(m_pGoTo, &QAction::triggered, [this] {
            // The bits are in place before the command runs.
            m_wordsSeenByCommand.push_back(GetAppRequestWord());
        });
    }

    void TearDown() override
    {
        // The action belongs to the shared registry and outlives this fixture. Without the
        // disconnect, a later trigger would run the lambda on a destroyed object.
        QObject::disconnect(m_connection);
        SetToolButtonFactory(std::move(m_previousFactory));
        SetMainFrameServices(m_previousServices);
        SetPopupMenuTableLoader(nullptr);
        SetAppRequestWord(0);
        // Runs deletions that were put off with deleteLater now, while the application still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each call makes a further bar and adds its buttons to m_made. The check is an EXPECT because
    // a function that returns a value cannot use ASSERT.
    std::unique_ptr<CStatusBarMac> MakeBar(int nPanes)
    {
        auto pBar = std::make_unique<CStatusBarMac>();
        EXPECT_TRUE(pBar->Build(&m_frame, nPanes));
        return pBar;
    }

    bvtest::ScopedGuiApp m_app;
    CWnd m_frame;
    StatusBarMacTestMainFrame m_mainFrame;
    MainFrameServices* m_previousServices = nullptr;
    ToolButtonFactory m_previousFactory;
    std::vector<StatusBarMacMadeButton> m_made;
    BVQtActionManager* m_registry = nullptr;
    QAction* m_pGoTo = nullptr;
    QMetaObject::Connection m_connection;
    std::vector<UINT> m_wordsSeenByCommand;
};

TEST_F(StatusBarMacTest, TenPanesLayOutSearchPaneZeroStretchThenPanesOneToNine)
{
    auto pBar = MakeBar(10);
    auto* pLayout = qobject_cast<QHBoxLayout*>(pBar->layout());
    ASSERT_NE(pLayout, nullptr);
    // The search box, ten panes and one stretch make 12 items. The stretch sits at index 2, so
    // pane i from 1 upward is at i + 2: pane 1 at 3, pane 9 at 11.
    ASSERT_EQ(pLayout->count(), 12);
    EXPECT_EQ(pLayout->itemAt(0)->widget(), pBar->GetSearchWidget());
    EXPECT_EQ(pLayout->itemAt(1)->widget(), pBar->GetPaneButton(0));
    ASSERT_NE(pLayout->itemAt(2)->spacerItem(), nullptr);
    EXPECT_TRUE(pLayout->itemAt(2)->expandingDirections() & Qt::Horizontal);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(pLayout->itemAt(i + 2)->widget(), pBar->GetPaneButton(i)) << "pane " << i;

    EXPECT_EQ(pBar->objectName(), QStringLiteral("CStatusBarMac"));
    EXPECT_EQ(pBar->GetPaneButton(0)->minimumWidth(), 50);
    EXPECT_EQ(pBar->GetSearchWidget()->maximumWidth(), 250);
    EXPECT_EQ(pBar->GetSearchWidget()->GetModel(), &m_mainFrame.m_model);
    EXPECT_EQ(pBar->GetPaneButton(9)->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(pBar->GetPaneButton(1)->styleSheet(), QStringLiteral("QToolButton { border: none; }"));
}

TEST_F(StatusBarMacTest, WindowIdentityIsTheBarUnderTheFrame)
{
    auto pBar = MakeBar(10);
    // The bar is a widget and a window wrapper in one object, so its handle is itself, and a
    // lookup by handle must lead back to the same object.
    EXPECT_EQ(pBar->m_hWnd, pBar.get());
    EXPECT_EQ(CWnd::FromHandlePermanent(pBar.get()), static_cast<CWnd*>(pBar.get()));
    EXPECT_EQ(pBar->GetParent(), &m_frame);
    EXPECT_EQ(pBar->m_nReserved, 5);
    ControlID id;
    GetControlID(pBar.get(), id);
    EXPECT_EQ(id.id, 0xE801u);
    EXPECT_EQ(id.kind, ControlKind::GBox);
}

TEST_F(StatusBarMacTest, CommandButtonsComeFromTheToolButtonSeamInOrder)
{
    auto pBar = MakeBar(10);
    const UINT expected[] = {906, 904, 905, 903, 902};
    // Exactly five calls: panes 4 to 8 come from the factory, in the order of the ids above, while
    // the other panes and the search box are made without it.
    ASSERT_EQ(m_made.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_made[i].nID, expected[i]);
        EXPECT_EQ(m_made[i].nWidth, 30);
        EXPECT_EQ(m_made[i].nHeight, 20);
        EXPECT_EQ(m_made[i].nFlags, 1);
        EXPECT_FALSE(m_made[i].bHasMenu);
        EXPECT_EQ(pBar->GetPaneButton(static_cast<int>(i) + 4)->property("BVCommandID").toUInt(), expected[i]);
    }
    // The five flags belong to panes 4 to 8 in order; the alternating values would show a shifted
    // or swapped argument.
    pBar->EnableCommandButtons(TRUE, FALSE, TRUE, FALSE, TRUE);
    const bool enabled[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pBar->GetPaneButton(i + 4)->isEnabled(), enabled[i]) << "button " << i + 4;
}

// The request sits in the two bits 0x300 of a shared word. Pane 2 writes 0x300 and pane 1 writes
// 0x200, and the mode read back is the field minus one: 3 gives 2, 2 gives 1, and an empty field
// gives -1. Taking the mode clears the field, so the second take answers -1.
TEST_F(StatusBarMacTest, PaneClicksLeaveGoToBitsThenRunTheCommand)
{
    auto pBar = MakeBar(10);
    pBar->GetPaneButton(2)->click();
    ASSERT_EQ(m_wordsSeenByCommand.size(), 1u);
    EXPECT_EQ(m_wordsSeenByCommand[0] & 0x300u, 0x300u);
    EXPECT_EQ(GetAppRequestWord() & 0x300u, 0x300u);
    EXPECT_EQ(TakeGoToRequestMode(), 2);
    EXPECT_EQ(GetAppRequestWord() & 0x300u, 0u);
    EXPECT_EQ(TakeGoToRequestMode(), -1);

    // Without a resolving handler the state refresh disabled the action.
    m_pGoTo->setEnabled(true);
    pBar->GetPaneButton(1)->click();
    EXPECT_EQ(GetAppRequestWord() & 0x300u, 0x200u);
    EXPECT_EQ(TakeGoToRequestMode(), 1);

    // Other panes leave the word alone.
    pBar->GetPaneButton(0)->click();
    pBar->GetPaneButton(3)->click();
    EXPECT_EQ(GetAppRequestWord(), 0u);
    EXPECT_EQ(m_wordsSeenByCommand.size(), 2u);
}

TEST_F(StatusBarMacTest, UnconsumedGoToBitsAreReplacedNotAddedTo)
{
    auto pBar = MakeBar(10);
    // An unrelated bit that must survive both clicks and the take.
    SetAppRequestWord(0x1);
    pBar->GetPaneButton(1)->click();
    pBar->GetPaneButton(2)->click();
    // 0x200 + 0x300 would carry into bit 0x400 and read as field 1.
    EXPECT_EQ(GetAppRequestWord(), 0x301u);
    EXPECT_EQ(TakeGoToRequestMode(), 2);
    EXPECT_EQ(GetAppRequestWord(), 0x1u);
}

TEST_F(StatusBarMacTest, PaneTextAndWidthActOnlyInsideThePaneCount)
{
    auto pBar = MakeBar(10);
    pBar->resize(900, 30);
    pBar->show();
    QCoreApplication::processEvents();

    int nPaints = 0;
    // Counts the paint events that reach the bar and answers false, so each event still goes on to
    // the widget.
    struct PaintCounter : QObject
    {
        int* pCount;
        explicit PaintCounter(int* p) : pCount(p) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*pCount;
            return false;
        }
    } counter(&nPaints);
    pBar->installEventFilter(&counter);

    pBar->SetPaneText(3, "Takt 12 \xC3\xBC", FALSE);
    EXPECT_EQ(pBar->GetPaneButton(3)->text(), QString::fromUtf8("Takt 12 \xC3\xBC"));
    QCoreApplication::processEvents();
    // The baseline is read after the pending events ran, so paints caused by showing the bar and
    // by the first text are already included.
    const int nPaintsWithoutUpdate = nPaints;

    // An index outside the panes changes no text, but the update flag still counts: the bar must
    // repaint, as the higher paint count shows.
    pBar->SetPaneText(12, "ignored", TRUE);
    pBar->SetPaneText(-1, "ignored", TRUE);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(pBar->GetPaneButton(i)->text(), QStringLiteral("ignored"));
    QCoreApplication::processEvents();
    EXPECT_GT(nPaints, nPaintsWithoutUpdate);
    pBar->removeEventFilter(&counter);

    pBar->SetPaneWidth(5, 0);
    EXPECT_TRUE(pBar->GetPaneButton(5)->isHidden());
    // Width 0 hid the pane. A later positive width sets the minimum again but does not show the
    // pane, so it must still be hidden.
    pBar->SetPaneWidth(5, 30);
    EXPECT_EQ(pBar->GetPaneButton(5)->minimumWidth(), 30);
    EXPECT_TRUE(pBar->GetPaneButton(5)->isHidden());
    // Index 10 is one past the last pane, so the call must not reach its neighbour, pane 9.
    pBar->SetPaneWidth(10, -1);
    EXPECT_FALSE(pBar->GetPaneButton(9)->isHidden());
}

TEST_F(StatusBarMacTest, FewerPanesKeepTheRestOutOfTheLayoutAndUntouchable)
{
    auto pBar = MakeBar(4);
    auto* pLayout = pBar->layout();
    ASSERT_EQ(pLayout->count(), 6); // search, pane 0, stretch, panes 1 to 3
    // The remaining buttons still exist, so GetPaneButton can return them, but they are hidden and
    // outside the layout.
    for (int i = 4; i < 10; ++i) {
        EXPECT_LT(pLayout->indexOf(pBar->GetPaneButton(i)), 0) << "button " << i;
        EXPECT_TRUE(pBar->GetPaneButton(i)->isHidden());
    }
    // With four panes, index 4 is the first one out of range, although a button with that index
    // exists.
    pBar->SetPaneText(4, "x", FALSE);
    EXPECT_TRUE(pBar->GetPaneButton(4)->text().isEmpty());
    EXPECT_EQ(pBar->GetPaneButton(9)->menu(), nullptr);
}

TEST_F(StatusBarMacTest, MenuButtonCarriesTheMenuResourceWhenItLoads)
{
    {
        // No loader is set yet, so the bar must still build and its last button stays without a
        // menu.
        auto pBar = MakeBar(10);
        EXPECT_EQ(pBar->GetPaneButton(9)->menu(), nullptr);
    }
    // Answers one menu id only and refuses others. The popup carries a single item with an empty
    // action, just enough for a menu to be built from it.
    SetPopupMenuTableLoader([](UINT nID, MenuResourceNode& out) -> BOOL {
        if (nID != CStatusBarMac::kPaneMenuID)
            return FALSE;
        out.nKind = MenuResourceNode::Popup;
        out.strText = QStringLiteral("Panes");
        MenuResourceNode item;
        item.nKind = MenuResourceNode::Command;
        item.fnRun = [] {};
        item.strText = QStringLiteral("Item");
        out.children.push_back(item);
        return TRUE;
    });
    // The menu is loaded while a bar is being built, so the new loader needs a new bar to show its
    // effect.
    auto pBar = MakeBar(10);
    ASSERT_NE(pBar->GetPaneButton(9)->menu(), nullptr);
    EXPECT_NE(dynamic_cast<CMenu*>(pBar->GetPaneButton(9)->menu()), nullptr);
}

TEST_F(StatusBarMacTest, SearchBoxTextFocusAndHandOverKeepTheTypedText)
{
    // Declared before the bars so that it is destroyed after them. The bars become its children
    // while unique_ptrs own them; if the window went first, Qt would delete them and the pointers
    // would delete them again.
    QMainWindow mainWindow;
    auto pFirst = MakeBar(10);
    auto pSecond = MakeBar(10);

    CStatusBarMac::InstallInMainWindow(&mainWindow, pFirst.get());
    EXPECT_EQ(pFirst->parentWidget(), mainWindow.statusBar());
    pFirst->SetSearchText("crescendo");
    EXPECT_EQ(pFirst->GetSearchText(), CString("crescendo"));

    // The new bar takes over the typed text. The old one is not deleted but moves from the status
    // bar to the main window, so its owner can still use it.
    CStatusBarMac::InstallInMainWindow(&mainWindow, pSecond.get());
    EXPECT_EQ(pSecond->GetSearchText(), CString("crescendo"));
    EXPECT_EQ(pSecond->parentWidget(), mainWindow.statusBar());
    EXPECT_EQ(pFirst->parentWidget(), &mainWindow);

    // Installing the current bar again changes nothing.
    pSecond->SetSearchText("fermata");
    CStatusBarMac::InstallInMainWindow(&mainWindow, pSecond.get());
    EXPECT_EQ(pSecond->GetSearchText(), CString("fermata"));
    EXPECT_EQ(pSecond->parentWidget(), mainWindow.statusBar());

    // Focusing also selects the whole text, so the next key typed replaces it.
    pSecond->FocusSearch();
    EXPECT_EQ(pSecond->GetSearchWidget()->selectedText(), QStringLiteral("fermata"));

    // The bars die before the main window; each leaves the status bar.
    pSecond.reset();
    pFirst.reset();
    EXPECT_TRUE(mainWindow.statusBar()->findChildren<CStatusBarMac*>().isEmpty());
}

} // namespace
