// The command registry: dispatch by target kind, state refresh, posted
// commands, shortcuts and the module registration order.
#include "AfxGlobals.h"
#include "AfxString.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Document/Document.h"
#include "WinApp.h"
#include "Wnd.h"

#include "../../support/ScopedGuiApp.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Registers handlers for numeric command IDs with a fresh BVQtActionManager, triggers or refreshes
// the resulting actions and compares what ran with an expected list. The stub targets append words
// to one shared call log, so a test sees both which handler ran and in what order. The fixture's
// resolver hands over whatever m_pView and m_pDoc hold at that moment, so assigning a pointer
// switches the active view or document. The main window comes from the module state instead, and
// view commands resolve only while one is set. Resolver, string provider, main window and
// registration functions outlive a single test and have to be put back.
std::vector<std::string>& regCalls()
{
    // Built on the first call and kept until the process ends, so entries from one test would leak
    // into the next if SetUp did not clear them.
    static std::vector<std::string> s_calls;
    return s_calls;
}

class RegTestMainWnd : public CWnd
{
public:
    void OnMain() { regCalls().push_back("main"); }
};

class RegTestView : public CCmdTarget
{
public:
    void OnView() { regCalls().push_back("view"); }
    // Sets the check mark but never calls Enable, so the enabled state of its action depends on
    // the target resolving and nothing else.
    void OnUpdateView(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    // Appends the received ID, so 40152 logs "range40152" and a test can tell it from the first ID
    // of the range.
    void OnRangeCmd(UINT nID) { regCalls().push_back("range" + std::to_string(nID)); }
    // Even IDs are enabled and odd ones disabled: 40150 comes out on, 40151 off.
    void OnRangeUpdate(CCmdUI* pCmdUI, UINT nID) { pCmdUI->Enable(nID % 2 == 0); }
};

// Unrelated to RegTestView, so it plays an active view that fails the type test of every
// RegTestView registration.
class RegTestOtherView : public CCmdTarget
{
};

class RegTestDoc : public CDocument
{
public:
    ~RegTestDoc() override = default;
    void OnBase() { regCalls().push_back("base"); }
};

// Derives from RegTestDoc, so an instance fits registrations for both classes, while a plain
// RegTestDoc fits only its own.
class RegTestScoreDoc : public RegTestDoc
{
public:
    void OnSub() { regCalls().push_back("sub"); }
};

class CommandRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        regCalls().clear();
        m_pOldMain = AfxGetModuleState()->m_pMainWnd;
        m_parent = std::make_unique<QWidget>();
        m_manager = std::make_unique<BVQtActionManager>(m_parent.get());
        // The lambda captures the fixture and reads both pointers on each call. Tests can
        // therefore change them after registration, but the resolver must not outlive the fixture.
        BVQtActionManager::SetActiveTargetResolver([this](CWnd*, CommandTargets& targets) {
            targets.pView = m_pView;
            targets.pDocument = m_pDoc;
        });
    }

    // The resolver goes first because it captures this fixture. The manager is released before the
    // widget it was built with, so it never outlives that widget.
    void TearDown() override
    {
        BVQtActionManager::SetActiveTargetResolver(nullptr);
        AfxGetModuleState()->m_pMainWnd = m_pOldMain;
        m_manager.reset();
        m_parent.reset();
        SetResourceStringProvider(nullptr);
    }

    void SetMain(CWnd* pMain) { AfxGetModuleState()->m_pMainWnd = pMain; }

    // Declared ahead of the widget and the manager, so it is constructed before them and destroyed
    // after them; Qt widgets need an application object throughout their life.
    bvtest::ScopedGuiApp m_app;
    CWnd* m_pOldMain = nullptr;
    std::unique_ptr<QWidget> m_parent;
    std::unique_ptr<BVQtActionManager> m_manager;
    // Not owned. Tests point this and m_pDoc at stack objects, and both start out null because
    // gtest builds a new fixture for each test.
    CCmdTarget* m_pView = nullptr;
    CCmdTarget* m_pDoc = nullptr;
};

TEST_F(CommandRegistryTest, ViewEntryWinsOverMainWindowOnlyWhileAViewIsActive)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    // Main window first, view later: order of registration does not matter.
    CommandRegistrationsOf<RegTestMainWnd>(CommandTargetMainWindow, m_manager.get()).On(40100, &RegTestMainWnd::OnMain);
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get()).On(40100, &RegTestView::OnView);

    BVQtAction* pAction = m_manager->FindAction(40100);
    ASSERT_NE(pAction, nullptr);
    // Both registrations share the one action for 40100, with the view entry in front although it
    // came second.
    ASSERT_EQ(pAction->GetEntries().size(), 2u);
    EXPECT_EQ(pAction->GetEntries()[0].nTargetKind, CommandTargetView);

    m_pView = &view;
    pAction->trigger();
    // Without a view the first entry finds no target, so the same action falls through to the main
    // window entry and logs "main".
    m_pView = nullptr;
    pAction->trigger();
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"view", "main"}));
}

TEST_F(CommandRegistryTest, SubclassRegisteredLaterOverridesItsBase)
{
    RegTestMainWnd mainWnd;
    SetMain(&mainWnd);
    CommandRegistrationsOf<RegTestDoc>(CommandTargetDocument, m_manager.get()).On(40110, &RegTestDoc::OnBase);
    // Both entries have the same target kind, so the kind cannot rank them; the later registration
    // has to be tried first.
    CommandRegistrationsOf<RegTestScoreDoc>(CommandTargetDocument, m_manager.get()).On(40110, &RegTestScoreDoc::OnSub);

    RegTestScoreDoc scoreDoc;
    RegTestDoc plainDoc;
    BVQtAction* pAction = m_manager->FindAction(40110);
    ASSERT_NE(pAction, nullptr);
    m_pDoc = &scoreDoc;
    pAction->trigger();
    // The plain document fails the type test for RegTestScoreDoc, so the search moves on to the
    // base entry instead of giving up.
    m_pDoc = &plainDoc;
    pAction->trigger();
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"sub", "base"}));
}

TEST_F(CommandRegistryTest, RefreshEnablesExactlyWhenATargetResolves)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    RegTestOtherView otherView;
    SetMain(&mainWnd);
    CommandRegistrationsOf<RegTestView> viewCommands(CommandTargetView, m_manager.get());
    viewCommands.On(40120, &RegTestView::OnView);                              // no update handler
    viewCommands.On(40121, &RegTestView::OnView, &RegTestView::OnUpdateView); // checks
    BVQtAction* pPlain = m_manager->FindAction(40120);
    BVQtAction* pChecked = m_manager->FindAction(40121);

    struct Case
    {
        CCmdTarget* pView;
        bool enabled;
    };
    // The last case repeats the first to show that an action disabled by a refresh is enabled
    // again once its target returns.
    for (const Case& c : {Case{&view, true}, Case{&otherView, false}, Case{nullptr, false}, Case{&view, true}}) {
        m_pView = c.pView;
        m_manager->UpdateAllActions();
        EXPECT_EQ(pPlain->isEnabled(), c.enabled);
        EXPECT_EQ(pChecked->isEnabled(), c.enabled);
    }
    // These checks see the state left by the last case, where the view resolved and OnUpdateView
    // ran. The action without an update handler never becomes checkable.
    EXPECT_TRUE(pChecked->isCheckable());
    EXPECT_TRUE(pChecked->isChecked());
    EXPECT_FALSE(pPlain->isCheckable());

    // A disabled action ignores triggers.
    m_pView = nullptr;
    // Clearing m_pView alone changes no action. The refresh turns the enabled flag off, and that
    // flag is what makes QAction ignore trigger().
    m_manager->UpdateAllActions();
    pPlain->trigger();
    EXPECT_TRUE(regCalls().empty());
}

TEST_F(CommandRegistryTest, ClearedUpdatesFlagFreezesAllStates)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get()).On(40130, &RegTestView::OnView);
    BVQtAction* pAction = m_manager->FindAction(40130);
    m_pView = &view;
    m_manager->UpdateAllActions();
    ASSERT_TRUE(pAction->isEnabled());

    m_manager->SetUpdatesEnabled(false);
    m_pView = nullptr;
    // The view is already gone, but with updates off this call leaves the action in its old
    // enabled state.
    m_manager->UpdateAllActions();
    EXPECT_TRUE(pAction->isEnabled());
    m_manager->SetUpdatesEnabled(true);
    // Refreshes explicitly after the flag is set again, so the test does not depend on
    // SetUpdatesEnabled doing a refresh of its own.
    m_manager->UpdateAllActions();
    EXPECT_FALSE(pAction->isEnabled());
}

TEST_F(CommandRegistryTest, TriggerRunsTheHandlerThenRefreshesEveryAction)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    m_pView = &view;
    int refreshes = 0;
    // Filled in by hand so that it accepts any target and reports each refresh. It belongs to a
    // different ID than the one triggered, which shows that a trigger refreshes other actions too.
    CommandRegistration watch;
    watch.nID = 40141;
    watch.nTargetKind = CommandTargetView;
    watch.accepts = [](CCmdTarget*) { return true; };
    watch.handler = [](CCmdTarget*) {};
    watch.update = [&refreshes](CCmdTarget*, CCmdUI*) {
        regCalls().push_back("refresh");
        ++refreshes;
    };
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get()).On(40140, &RegTestView::OnView);
    m_manager->Register(watch);

    m_manager->FindAction(40140)->trigger();
    // The handler must come first so that the refresh sees the state it leaves behind, and one
    // trigger must cause exactly one refresh.
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"view", "refresh"}));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(CommandRegistryTest, RangeHandlersReceiveTheirOwnId)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    m_pView = &view;
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get())
        .OnRange(40150, 40152, &RegTestView::OnRangeCmd, &RegTestView::OnRangeUpdate);
    m_manager->UpdateAllActions();
    EXPECT_TRUE(m_manager->FindAction(40150)->isEnabled());
    EXPECT_FALSE(m_manager->FindAction(40151)->isEnabled());
    // The upper bound belongs to the range: 40152 has its own action, and being even it is enabled
    // and can be triggered.
    m_manager->FindAction(40152)->trigger();
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"range40152"}));
}

TEST_F(CommandRegistryTest, WithoutAMainWindowNoWindowKindResolves)
{
    RegTestView view;
    SetMain(nullptr);
    m_pView = &view;
    CommandRegistrationsOf<RegTestMainWnd>(CommandTargetMainWindow, m_manager.get()).On(40160, &RegTestMainWnd::OnMain);
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get()).On(40161, &RegTestView::OnView);

    m_manager->UpdateAllActions();
    EXPECT_FALSE(m_manager->FindAction(40160)->isEnabled());
    EXPECT_FALSE(m_manager->FindAction(40161)->isEnabled());
    // The refresh has disabled the action, and QAction would swallow the trigger. Forcing it on
    // lets the trigger reach the dispatch, which must itself find no target even though m_pView is
    // set.
    m_manager->FindAction(40161)->setEnabled(true);
    m_manager->FindAction(40161)->trigger();
    EXPECT_TRUE(regCalls().empty());
}

TEST_F(CommandRegistryTest, RegistrationWithoutTypeTestIsRefused)
{
    // The accepts member is left empty. Register then creates no action at all, so the lookup by
    // ID returns null.
    CommandRegistration reg;
    reg.nID = 40170;
    reg.handler = [](CCmdTarget*) {};
    m_manager->Register(reg);
    EXPECT_EQ(m_manager->FindAction(40170), nullptr);
}

TEST_F(CommandRegistryTest, ExceptionFromAHandlerStopsAtTheAction)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    m_pView = &view;
    CommandRegistration reg;
    reg.nID = 40180;
    reg.nTargetKind = CommandTargetView;
    reg.accepts = [](CCmdTarget*) { return true; };
    reg.handler = [](CCmdTarget*) { throw std::runtime_error("handler failed"); };
    reg.update = [](CCmdTarget*, CCmdUI*) { throw std::runtime_error("update failed"); };
    m_manager->Register(reg);
    CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get()).On(40181, &RegTestView::OnView);

    BVQtAction* pAction = m_manager->FindAction(40180);
    // Qt does not support exceptions leaving a slot, so the throw has to be caught before it
    // reaches the signal code that called the handler.
    EXPECT_NO_THROW(pAction->trigger());
    EXPECT_NO_THROW(m_manager->UpdateAllActions());
    // The registry keeps working.
    m_manager->FindAction(40181)->trigger();
    // The throwing entry is still registered while 40181 is triggered, so its failing update must
    // not keep other commands from running.
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"view"}));
}

TEST_F(CommandRegistryTest, PostedCommandRunsAfterTheCurrentEvent)
{
    GlobalEventFilter filter;
    qApp->installEventFilter(&filter);
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    m_pView = &view;
    auto views = CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get());
    views.On(40190, &RegTestView::OnView);
    // On also takes a callable that receives the typed target. This one posts 40190 while it is
    // still running, which exposes any immediate execution.
    views.On(40191, [this](RegTestView*) {
        regCalls().push_back("first");
        m_manager->PostCommand(40190);
        regCalls().push_back("first done");
    });

    m_manager->FindAction(40191)->trigger();
    m_manager->PostCommand(49999); // no action: nothing posted
    // No posted events have been delivered yet, so "view" must still be absent.
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"first", "first done"}));
    // A null receiver means all objects, and the type limits delivery to posted tasks, so no other
    // pending events run here.
    QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"first", "first done", "view"}));

    // An action gone before the task runs is skipped.
    m_manager->PostCommand(40190);
    // Destroys the manager while its task is still queued. Both pointers are null afterwards, so
    // the resets in TearDown do nothing.
    m_manager.reset();
    m_parent.reset();
    QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    // Still the three entries from before: the second posted 40190 added no further "view".
    EXPECT_EQ(regCalls().size(), 3u);
    qApp->removeEventFilter(&filter);
}

TEST_F(CommandRegistryTest, TooltipAndStatusPromptComeFromTheCommandString)
{
    struct Case
    {
        const char* text;
        const char* prompt;
        const char* tooltip;
    };
    // The text is split at the first newline, prompt before and tooltip after, and an empty half
    // takes the text of the other. Later newlines stay in the tooltip, as in "MIDIView\n0".
    const Case cases[] = {
        {"Open an existing document\nOpen", "Open an existing document", "Open"},
        {"Exit", "Exit", "Exit"},
        {"\nTip only", "Tip only", "Tip only"},
        {"Prompt only\n", "Prompt only", "Prompt only"},
        {"Settings\nMIDIView\n0", "Settings", "MIDIView\n0"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QString prompt;
        QString tooltip;
        SplitCommandPrompt(QString::fromUtf8(c.text), prompt, tooltip);
        EXPECT_EQ(prompt.toStdString(), c.prompt) << c.text;
        EXPECT_EQ(tooltip.toStdString(), c.tooltip) << c.text;
    }

    // Installed before the action is constructed, so the string for 40200 is available when the
    // tooltip is set; any other ID gets an empty string.
    SetResourceStringProvider([](UINT nID) { return nID == 40200 ? CString("Undo the last action\nUndo") : CString(); });
    BVQtAction action(nullptr, 40200);
    EXPECT_EQ(action.toolTip().toStdString(), "Undo");
    EXPECT_EQ(action.data().toInt(), 40200);
}

TEST_F(CommandRegistryTest, ShortcutsBindToExistingActionsOnly)
{
    RegTestMainWnd mainWnd;
    RegTestView view;
    SetMain(&mainWnd);
    m_pView = &view;
    auto views = CommandRegistrationsOf<RegTestView>(CommandTargetView, m_manager.get());
    for (int nID : {57603, 57643, 32776})
        views.On(nID, &RegTestView::OnView);
    m_manager->AssignDefaultShortcuts();

    EXPECT_EQ(m_manager->FindAction(57603)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    // One command can carry several key sequences; the order matters here, since QAction treats
    // the first as the primary one.
    EXPECT_EQ(m_manager->FindAction(57643)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z")), QKeySequence(QStringLiteral("Alt+Backspace"))}));

    // Only "B" (32776) among the application-wide keys has an action.
    const QList<QShortcut*> shortcuts = m_parent->findChildren<QShortcut*>();
    // Application-wide keys become QShortcut children of the manager's widget, whereas Ctrl+S and
    // Ctrl+Z sit on their actions and are not counted here.
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0]->key(), QKeySequence(QStringLiteral("B")));
    EXPECT_EQ(shortcuts[0]->context(), Qt::ApplicationShortcut);
    // Emitting the signal stands in for the key press, which would need an active window to
    // arrive.
    Q_EMIT shortcuts[0]->activated();
    EXPECT_EQ(regCalls(), (std::vector<std::string>{"view"}));

    // The free form serves dialogs with their own widget and context.
    QWidget dialog;
    int activations = 0;
    QShortcut* pShortcut = BindShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &dialog, [&activations] { ++activations; },
                                        Qt::WidgetWithChildrenShortcut);
    ASSERT_NE(pShortcut, nullptr);
    // The dialog as parent also owns the shortcut, so it is deleted along with the dialog.
    EXPECT_EQ(pShortcut->parent(), &dialog);
    EXPECT_EQ(pShortcut->context(), Qt::WidgetWithChildrenShortcut);
    Q_EMIT pShortcut->activated();
    EXPECT_EQ(activations, 1);
}

TEST_F(CommandRegistryTest, ModuleRegistrationsRunInTheirFixedOrder)
{
    std::vector<int> order;
    const int nSlots = static_cast<int>(CommandRegistrationSlot::Count);
    // Fills the slots from last to first, so an ascending run can only come from the slot numbers.
    // With three slots the calls would be 2, 1, 0 and the expected order 0, 1, 2.
    for (int i = nSlots - 1; i >= 0; --i)
        BVQtActionManager::SetRegistrationFunction(static_cast<CommandRegistrationSlot>(i), [&order, i] { order.push_back(i); });
    BVQtActionManager::RunRegistrationFunctions();

    std::vector<int> expected;
    for (int i = 0; i < nSlots; ++i)
        expected.push_back(i);
    EXPECT_EQ(order, expected);

    // The stored lambdas refer to the local order vector, so they must be gone before this test
    // returns.
    for (int i = 0; i < nSlots; ++i)
        BVQtActionManager::SetRegistrationFunction(static_cast<CommandRegistrationSlot>(i), nullptr);
    // The loop has emptied all slots, so these two get the framework's own registration functions
    // for whatever runs later in the process.
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::FrameworkApplication, &CWinApp::RegisterCommands);
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::Document, &CDocument::RegisterCommands);
}

} // namespace
