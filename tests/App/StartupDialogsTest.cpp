// The Task Window, the welcome dialog and the About box, each run modally
// through the answering hook over an application with a temporary profile.
#include "AboutDlg.h"
#include "BVToolBtn.h"
#include "HelpLinks.h"
#include "LanguageManager.h"
#include "ResourceStrings.h"
#include "SvgPictureWidget.h"
#include "TaskDlg.h"
#include "Themes.h"
#include "WelcomeDlg.h"

#include "ui_CAboutDlg.h"
#include "ui_CTaskDlg.h"
#include "ui_CWelcomeDlg.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Timers.h"
#include "WinApi/Profile.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"
#include "support/SharedActionStates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using bv::INT_PTR;

namespace {

// The fixture takes the application class as a template argument, so a type of its own is needed;
// its constructor fixes the application name and passes argc on by reference.
struct StartupDlgApp : bv::CWinApp
{
    StartupDlgApp(int& argc, char** argv) : bv::CWinApp("Brevisto Dialogs Test", argc, argv) {}
};

// An application with a temporary profile, the task-event filter, the
// resource strings and the light theme; hooks are restored afterwards.
class StartupDlgTest : public bvtest::ProfileAppFixture<StartupDlgApp>
{
protected:
    // The base fixture goes first because the event filter needs a running QCoreApplication and
    // the language entry is written through m_app. If the application did not start, none of the
    // rest is set up, and TearDown checks m_app before it undoes anything.
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        QCoreApplication::instance()->installEventFilter(&m_events);
        bv::res::RegisterResourceStringTable();
        m_theme = std::make_unique<bv::res::CLightTheme>();
        // Read before the light theme is registered, otherwise the theme to go back to would be
        // lost. The registration gets only a raw pointer, so m_theme has to stay alive until
        // TearDown has put the previous theme back.
        m_previousTheme = bv::res::GetCurrentTheme();
        bv::res::RegisterCurrentTheme(m_theme.get());
        SetLanguage("English");
    }

    // Undoes SetUp while everything is still alive: the previous theme is registered again before
    // m_theme is destroyed, pending events are delivered with the filter still installed, and the
    // base fixture comes last, after everything that uses the application.
    void TearDown() override
    {
        if (!m_app)
            return;
        // After a completed Run the member is empty, so this leaves no answer installed. It holds
        // a saved hook only if a Run ended early, for instance by an exception, before its own
        // restore.
        bv::SetDoModalAnswerHook(m_previousHook);
        bv::res::RegisterCurrentTheme(m_previousTheme);
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(&m_events);
        ProfileAppFixture::TearDown();
    }

    // Changes the profile entry at once, so a test can switch languages midway. ASSERT_TRUE
    // returns only from this helper: a failed write marks the test as failed, but the calling test
    // carries on.
    void SetLanguage(const char* name) { ASSERT_TRUE(m_app->WriteProfileString("Language", "Language", name)); }

    // Runs the dialog with answer playing the user: the hook hands it the live dialog while
    // DoModal is active, and the code after Run sees only the result. If the answer leaves the
    // dialog open, the tests expect 2, the result of a cancel. The old hook is put back and the
    // member emptied at the end. Calls must not be nested, because m_previousHook has room for one
    // saved hook.
    INT_PTR Run(bv::CDialog& dlg, std::function<void(bv::CDialog&)> answer)
    {
        m_previousHook = bv::SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = dlg.DoModal();
        bv::SetDoModalAnswerHook(m_previousHook);
        m_previousHook = {};
        return result;
    }

    // The cast is not checked at run time, so the caller must name the form class that belongs to
    // this dialog. The dialog widget must exist, which is why the tests call this from inside an
    // answer.
    template <class Form>
    static Form* FormOf(bv::CDialog& dlg)
    {
        return static_cast<Form*>(dlg.GetDialogWidget()->GetUI()->GetUi());
    }

    // The shared action of a command. When no module has registered the
    // command, a registration that never accepts a target makes the action
    // without giving the command a handler.
    static bv::BVQtAction* ActionOf(int nID)
    {
        bv::BVQtActionManager* pManager = bv::BVQtActionManager::Instance();
        if (!pManager->FindAction(nID)) {
            bv::CommandRegistration registration;
            registration.nID = nID;
            registration.nTargetKind = bv::CommandTargetView;
            registration.accepts = [](bv::CCmdTarget*) { return false; };
            registration.handler = [](bv::CCmdTarget*) {};
            pManager->Register(registration);
        }
        // Looked up again because the first lookup may have come before the registration. Tests
        // that go on to use the action still check it for null.
        return pManager->FindAction(nID);
    }

    // Sends the event directly instead of moving the mouse, so the result does not depend on where
    // the cursor is. sendEvent delivers before it returns, and the label can be read on the next
    // line.
    static void Hover(QWidget* pButton, QEvent::Type type)
    {
        QHoverEvent event(type, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
        QCoreApplication::sendEvent(pButton, &event);
    }

    // QPixmap has no comparison of contents, so pictures are compared as QImage. A label without a
    // picture gives a null image, and two null images compare equal, so a test has to rule that
    // out first.
    static QImage ImageOf(const QLabel* pLabel) { return pLabel->pixmap().toImage(); }

    bv::GlobalEventFilter m_events;
    std::unique_ptr<bv::res::CLightTheme> m_theme;
    bv::res::CTheme* m_previousTheme = nullptr;
    // Filled only while Run is active; see TearDown for the case where Run does not finish.
    bv::DoModalAnswerHook m_previousHook;
};

// ---------------------------------------------------------------------------
// Task Window

class StartupDlgTaskTest : public StartupDlgTest
{
protected:
    // Gives the Task Window's action a known shortcut so that the default hint can be compared
    // with a fixed text. ActionOf also makes sure the action exists, which the tests and TearDown
    // rely on when they call FindAction.
    void SetUp() override
    {
        StartupDlgTest::SetUp();
        if (!m_app)
            return;
        bv::BVQtAction* pAction = ActionOf(bv::CTaskDlg::ID_TASK_WINDOW);
        ASSERT_NE(pAction, nullptr);
        // The action is shared and outlives the test, so its keys are saved before they are
        // replaced. They are kept as a list because an action can have several shortcuts.
        m_previousKeys = pAction->shortcuts();
        pAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")));
        m_actionStates = std::make_unique<bvtest::SharedActionStates>();
    }
    // Puts the shared action's keys back while the application still exists, and only then lets
    // the base class take it down.
    void TearDown() override
    {
        if (m_app) {
            bv::BVQtActionManager::Instance()->FindAction(bv::CTaskDlg::ID_TASK_WINDOW)->setShortcuts(m_previousKeys);
            m_actionStates.reset();
        }
        StartupDlgTest::TearDown();
    }

    QList<QKeySequence> m_previousKeys;
    std::unique_ptr<bvtest::SharedActionStates> m_actionStates;
};

// The window exists only during the run, so what is needed later is copied into locals by the
// answer and checked after DoModal has returned. The dialog lives on the heap so that it can be
// destroyed before the last check of GetOpen.
TEST_F(StartupDlgTaskTest, FormIsAFramelessCentredPanelWithTheDefaultHint)
{
    auto dlg_ = std::make_unique<bv::CTaskDlg>();
    bv::CTaskDlg& dlg = *dlg_;
    QString hint, title, name;
    bool frameless = false, pointerSet = false, centred = false;
    int commandButtons = 0, picturedButtons = 0;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CTaskDlg>(live);
        QWidget* w = live.GetDialogWidget();
        hint = form->labelInfo->text();
        title = w->windowTitle();
        name = w->objectName();
        frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
        pointerSet = bv::CTaskDlg::GetOpen() == &dlg;
        const QRect screen = w->screen()->geometry();
        // The whole frame is centred with integer division, and the screen's origin is added for a
        // screen that does not start at 0. On a 1920 by 1080 screen at (0, 0), a 658 by 460 frame
        // belongs at (631, 310).
        centred = w->pos() == QPoint(screen.x() + (screen.width() - w->frameGeometry().width()) / 2,
                                     screen.y() + (screen.height() - w->frameGeometry().height()) / 2);
        // Each button adds one to both counters if it has a command id and a state image. The
        // totals are compared with 7 afterwards, so a single button without a command would give
        // 6.
        for (bv::CBVToolBtn* b : {form->btnOpenRecent, form->btnScanMusic, form->btnBrowseFiles, form->btnRecognition,
                               form->btnImageEditor, form->btnNewScore, form->btnViewMidi}) {
            EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();
            EXPECT_EQ(b->size(), QSize(70, 70));
            EXPECT_EQ(b->GetIconVariant(), 2);
            if (b->GetCommandID() != 0)
                ++commandButtons;
            if (b->GetStateImage(0) != 0)
                ++picturedButtons;
        }
        EXPECT_TRUE(form->titleBarBackgroundWidget->HasPicture());
        EXPECT_FALSE(form->btnClose->styleSheet().isEmpty());
    });
    EXPECT_EQ(result, 2); // left open by the hook: a cancel
    EXPECT_EQ(hint, "Open at any time with Ctrl+Shift+T");
    EXPECT_EQ(title, "Brevisto Task Window");
    EXPECT_EQ(name, "CTaskDlg");
    EXPECT_TRUE(frameless);
    EXPECT_TRUE(pointerSet);
    EXPECT_TRUE(centred);
    EXPECT_EQ(commandButtons, 7);
    EXPECT_EQ(picturedButtons, 7);
    bv::CTaskDlg::CloseIfOpen(); // its window is gone: nothing to close
    // Destroyed here and not at the end of the test, so that the next check sees the pointer after
    // the destructor has run.
    dlg_.reset();
    EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
}

// The hint follows the shortcut that command 32899 has when the form is built.
TEST_F(StartupDlgTaskTest, DefaultHintFollowsTheCurrentShortcut)
{
    // FindAction is enough here, since SetUp has already made the action.
    bv::BVQtAction* pAction = bv::BVQtActionManager::Instance()->FindAction(bv::CTaskDlg::ID_TASK_WINDOW);
    // The expected hint is built with NativeText, the platform's own spelling of the keys, because
    // that is the form in which the hint shows them.
    const struct { const char* keys; QString expected; } cases[] = {
        {"Ctrl+Alt+K", "Open at any time with " + QKeySequence("Ctrl+Alt+K").toString(QKeySequence::NativeText)},
        {"", "Open at any time with "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        pAction->setShortcut(QKeySequence(QString::fromLatin1(c.keys)));
        bv::CTaskDlg dlg;
        QString hint;
        Run(dlg, [&](bv::CDialog& live) { hint = FormOf<Ui::CTaskDlg>(live)->labelInfo->text(); });
        EXPECT_EQ(hint, c.expected);
    }
}

TEST_F(StartupDlgTaskTest, HoverShowsTheButtonsHintAndLeavingRestoresTheDefault)
{
    bv::CTaskDlg dlg;
    Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CTaskDlg>(live);
        // Has to be read before the first hover, since each hover replaces the label's text.
        const QString initial = form->labelInfo->text();
        const struct { bv::CBVToolBtn* button; const char* hint; } cases[] = {
            {form->btnOpenRecent, "Open Recent Score"}, {form->btnScanMusic, "Scan Score"},
            {form->btnBrowseFiles, "Browse for Score"}, {form->btnRecognition, "Image Recognition"},
            {form->btnImageEditor, "Image Editor"},     {form->btnNewScore, "New Score"},
            {form->btnViewMidi, "Open MIDI file"},
        };
        // No leave event is sent between the buttons, so from the second round on the label still
        // carries the previous button's hint. A filter that could replace only the default text
        // would fail at the second button.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button->objectName().toStdString());
            // Moving from one button to the next shows the second hint.
            Hover(c.button, QEvent::HoverEnter);
            EXPECT_EQ(form->labelInfo->text(), c.hint);
        }
        Hover(form->btnViewMidi, QEvent::HoverLeave);
        EXPECT_EQ(form->labelInfo->text(), initial);
        // A second enter and leave, on another button, shows that the default text can be restored
        // repeatedly and was not used up by the first leave.
        Hover(form->btnScanMusic, QEvent::HoverEnter);
        EXPECT_EQ(form->labelInfo->text(), "Scan Score");
        Hover(form->btnScanMusic, QEvent::HoverLeave);
        EXPECT_EQ(form->labelInfo->text(), "Open at any time with Ctrl+Shift+T");
    });
}

// The command runs while the panel is still up; then the panel closes with 0.
TEST_F(StartupDlgTaskTest, ClickingNewScoreTriggersItsCommandAndThenCloses)
{
    bv::BVQtAction* pNew = ActionOf(57600);
    ASSERT_NE(pNew, nullptr);
    const bool wasEnabled = pNew->isEnabled();
    bv::CTaskDlg dlg;
    int triggered = 0;
    bool openWhenTriggered = false;
    // The slot refers to locals of this test, while the action lives on after it. The connection
    // therefore has to be cut before the test returns, or a later trigger would write to dead
    // variables.
    QMetaObject::Connection connection = QObject::connect(pNew, &QAction::triggered, [&]() {
        ++triggered;
        QWidget* w = dlg.GetDialogWidget();
        // The widget is tested for null before it is used, because the dialog may have no window
        // at that moment. If the panel closed first and ran the command second, this would end up
        // false.
        openWhenTriggered = w && w->isVisible() && bv::CTaskDlg::GetOpen() == &dlg;
    });
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CTaskDlg>(live);
        // The button must carry this very action, since the count below comes from its triggered
        // signal.
        EXPECT_EQ(form->btnNewScore->defaultAction(), pNew);
        // Enabled as the command's update handler would have it.
        pNew->setEnabled(true);
        // A disabled button ignores the mouse, so without the enabling above the click would do
        // nothing and triggered would stay 0.
        QTest::mouseClick(form->btnNewScore, Qt::LeftButton);
    });
    QObject::disconnect(connection);
    // The enabled state belongs to the shared action and would otherwise carry over into later
    // tests.
    pNew->setEnabled(wasEnabled);
    EXPECT_EQ(triggered, 1);
    EXPECT_TRUE(openWhenTriggered);
    // A command button ends the panel with 0, which tells it apart from the 2 of a cancel.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
}

// A command that closes the panel itself (opening a file does) still ends
// with the click's 0, and nothing breaks.
TEST_F(StartupDlgTaskTest, CloseIfOpenTwiceIsSafe)
{
    bv::CTaskDlg::CloseIfOpen(); // none open: nothing
    bv::CTaskDlg dlg;
    // Starts as true, the value the test rejects, so an answer that never ran cannot pass.
    bool stillVisibleAfterClose = true;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        // Inside a lambda, ASSERT_EQ returns from the lambda only; DoModal still finishes and the
        // checks after Run are still made.
        ASSERT_EQ(bv::CTaskDlg::GetOpen(), &dlg);
        // The first call closes the panel and clears the open pointer. The second finds no open
        // panel and has to return without touching the window.
        bv::CTaskDlg::CloseIfOpen();
        EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
        bv::CTaskDlg::CloseIfOpen();
        // Closing may have taken the window away, so a missing widget counts as not visible.
        stillVisibleAfterClose = live.GetDialogWidget() && live.GetDialogWidget()->isVisible();
    });
    EXPECT_FALSE(stillVisibleAfterClose);
    // No button was clicked here: a panel ended by CloseIfOpen alone returns 2, like a cancel.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
}

// Hover-enter is swallowed so the button does not see it; the rest pass on.
TEST_F(StartupDlgTaskTest, EventFilterSwallowsOnlyHoverEnter)
{
    bv::CTaskDlg dlg;
    Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CTaskDlg>(live);
        const QString defaultHint = form->labelInfo->text();
        // The filter is called directly, because its return value, true for a swallowed event, is
        // what the test is about. Nothing is posted, so events on the stack are sufficient.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(5, 5), QPointF(5, 5), QPointF(-1, -1));
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(5, 5));
        QEvent other(QEvent::FocusIn);
        EXPECT_TRUE(dlg.eventFilter(form->btnScanMusic, &enter));
        EXPECT_EQ(form->labelInfo->text(), "Scan Score");
        // FocusIn stands for an event the filter has no interest in: it is passed on and the
        // current hint stays.
        EXPECT_FALSE(dlg.eventFilter(form->btnScanMusic, &other));
        EXPECT_EQ(form->labelInfo->text(), "Scan Score");
        // Leaving changes the label too, but unlike entering it is passed on, so the button still
        // gets the event.
        EXPECT_FALSE(dlg.eventFilter(form->btnScanMusic, &leave));
        EXPECT_EQ(form->labelInfo->text(), defaultHint);
        // An object that is none of the seven buttons has no hint.
        EXPECT_TRUE(dlg.eventFilter(form->btnClose, &enter));
        // The event is swallowed for this object as well, and the label is emptied rather than set
        // back to the default hint.
        EXPECT_TRUE(form->labelInfo->text().isEmpty());
    });
}

// A command that closes the panel itself (opening a file does) leaves it
// closed with the click's 0 and no open pointer.
TEST_F(StartupDlgTaskTest, CommandThatClosesThePanelLeavesItClosed)
{
    bv::BVQtAction* pNew = ActionOf(57600);
    ASSERT_NE(pNew, nullptr);
    const bool wasEnabled = pNew->isEnabled();
    bv::CTaskDlg dlg;
    int triggered = 0;
    // The slot runs inside the mouse click, so the panel is already closed when the dialog gets to
    // its own closing after the command.
    QMetaObject::Connection connection = QObject::connect(pNew, &QAction::triggered, [&]() {
        ++triggered;
        bv::CTaskDlg::CloseIfOpen();
    });
    bool visibleAfterClick = true;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        pNew->setEnabled(true);
        QTest::mouseClick(FormOf<Ui::CTaskDlg>(live)->btnNewScore, Qt::LeftButton);
        // Read right after the click and before the extra CloseIfOpen, so it shows the effect of
        // the command alone.
        visibleAfterClick = live.GetDialogWidget() && live.GetDialogWidget()->isVisible();
        bv::CTaskDlg::CloseIfOpen(); // already closed: nothing
    });
    QObject::disconnect(connection);
    pNew->setEnabled(wasEnabled);
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(visibleAfterClick);
    // The click's 0 is kept although CloseIfOpen ran first; CloseIfOpen without a click ends with
    // 2, as CloseIfOpenTwiceIsSafe shows.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
}

TEST_F(StartupDlgTaskTest, CloseButtonAndEscCancel)
{
    // Each case is a way to leave the panel, written as a function that Run's answer calls on the
    // live dialog. Both have to give the same result, 2.
    const struct { const char* name; std::function<void(bv::CDialog&)> leave; } cases[] = {
        {"close button", [](bv::CDialog& d) { QTest::mouseClick(FormOf<Ui::CTaskDlg>(d)->btnClose, Qt::LeftButton); }},
        {"Esc", [](bv::CDialog& d) {
             QApplication::setActiveWindow(d.GetDialogWidget());
             QTest::keyClick(d.GetDialogWidget(), Qt::Key_Escape);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is none of the panel's results, so a run that gave no result would stand out.
        INT_PTR result = -1;
        bool closed = false;
        {
            // The inner block destroys the dialog before GetOpen is checked, while result and
            // closed outlive it.
            bv::CTaskDlg dlg;
            result = Run(dlg, [&](bv::CDialog& live) {
                c.leave(live);
                closed = !live.GetDialogWidget()->isVisible();
            });
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
    }
}

// The empty answer leaves the panel open, so the hook cancels it and the block then destroys the
// object. The final CloseIfOpen would use a dangling pointer if the destroyed panel were still
// recorded as open.
TEST_F(StartupDlgTaskTest, DestroyedPanelClearsThePointer)
{
    {
        bv::CTaskDlg dlg;
        Run(dlg, [&](bv::CDialog&) {});
    }
    EXPECT_EQ(bv::CTaskDlg::GetOpen(), nullptr);
    bv::CTaskDlg::CloseIfOpen();
}

// The forms' own sizes, built on plain dialogs.
TEST_F(StartupDlgTest, FormsHaveTheirDesignedSizes)
{
    // setupUi on a plain QDialog gives the form's own values, without anything the dialog classes
    // add. The dialogs are not shown, so no window system has a say in their sizes.
    QDialog task, welcome, about;
    Ui::CTaskDlg taskForm;
    Ui::CWelcomeDlg welcomeForm;
    Ui::CAboutDlg aboutForm;
    taskForm.setupUi(&task);
    welcomeForm.setupUi(&welcome);
    aboutForm.setupUi(&about);
    EXPECT_EQ(task.size(), QSize(658, 460));
    EXPECT_EQ(welcome.size(), QSize(605, 514));
    EXPECT_EQ(about.size(), QSize(612, 488));
    EXPECT_FALSE(task.isSizeGripEnabled());
    EXPECT_TRUE(task.isModal());
    EXPECT_EQ(taskForm.gridLayout->spacing(), 48);
    EXPECT_EQ(taskForm.labelInfo->styleSheet(), "color: #a6a6a6");
}

// The Task Window's cells, captions and margins as designed.
TEST_F(StartupDlgTest, TaskFormPlacesTheSevenCellsWithTheirCaptions)
{
    QDialog task;
    Ui::CTaskDlg form;
    form.setupUi(&task);
    // Captions with centred set to false must keep whatever alignment a fresh QLabel has, so the
    // value is taken from one instead of being written out.
    const Qt::Alignment labelDefault = QLabel().alignment();
    const struct { QWidget* button; QLabel* caption; int row, column; const char* text; bool centred; } cells[] = {
        {form.btnOpenRecent, form.label_3, 0, 0, "Open recent", true},
        {form.btnScanMusic, form.label_4, 0, 1, "Scan Music", true},
        {form.btnBrowseFiles, form.label_10, 0, 2, "Browse Files", false},
        {form.btnRecognition, form.label_5, 0, 3, "Recognition", true},
        {form.btnImageEditor, form.label_6, 1, 0, "Image Editor", true},
        {form.btnNewScore, form.label_9, 1, 1, "New Score", false},
        {form.btnViewMidi, form.label_8, 1, 2, "Import MIDI File", true},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.text);
        // Each grid position holds a nested layout and not the button itself. itemAtPosition and
        // layout both give null when there is nothing of that kind, so each step is asserted
        // before the next uses its result.
        QLayoutItem* item = form.gridLayout->itemAtPosition(c.row, c.column);
        ASSERT_NE(item, nullptr);
        QLayout* cell = item->layout();
        ASSERT_NE(cell, nullptr);
        // The order is spacer, button, caption, spacer. The count is asserted because itemAt
        // returns null past the end, and the lines below use its result unchecked.
        ASSERT_EQ(cell->count(), 4);
        EXPECT_NE(cell->itemAt(0)->spacerItem(), nullptr);
        EXPECT_EQ(cell->itemAt(1)->widget(), c.button);
        EXPECT_EQ(cell->itemAt(2)->widget(), c.caption);
        EXPECT_NE(cell->itemAt(3)->spacerItem(), nullptr);
        EXPECT_EQ(cell->spacing(), 3);
        EXPECT_EQ(c.caption->text(), c.text);
        EXPECT_EQ(c.caption->font().pointSize(), 9);
        EXPECT_EQ(c.caption->alignment(), c.centred ? Qt::Alignment(Qt::AlignCenter) : labelDefault);
        EXPECT_EQ(c.button->minimumSize(), QSize(70, 70));
        EXPECT_EQ(c.button->maximumSize(), QSize(70, 70));
        // The table keeps the buttons as QWidget, which has no icon size; the cast holds because
        // all seven are tool buttons.
        EXPECT_EQ(static_cast<QToolButton*>(c.button)->iconSize(), QSize(70, 70));
    }
    // Two rows of four would be eight places. Seven items, each found above, mean that row 1,
    // column 3 is empty and no further cell exists.
    EXPECT_EQ(form.gridLayout->count(), 7);
    EXPECT_EQ(form.verticalLayout_9->spacing(), 3);
    EXPECT_EQ(form.verticalLayout_9->contentsMargins(), QMargins(3, 0, 3, 0));
    EXPECT_EQ(form.gridLayout->contentsMargins(), QMargins(94, 28, 93, 26));
    EXPECT_EQ(form.verticalLayout_10->contentsMargins(), QMargins(6, 8, 40, 10));
    EXPECT_EQ(form.titleBarBackgroundWidget->minimumHeight(), 77);
    EXPECT_EQ(form.titleBarBackgroundWidget->maximumHeight(), 110);
    EXPECT_EQ(form.btnClose->minimumSize(), QSize(16, 16));
    EXPECT_EQ(form.btnClose->maximumSize(), QSize(16, 16));
    EXPECT_EQ(form.frame->frameShape(), QFrame::HLine);
    EXPECT_EQ(form.frame_2->frameShape(), QFrame::HLine);
    EXPECT_TRUE(form.labelInfo->alignment().testFlag(Qt::AlignRight));
    // frameShape 4 in this rule is QFrame::HLine, the shape checked above for frame and frame_2,
    // so the rule colours exactly such separator lines.
    EXPECT_EQ(task.styleSheet(), "QDialog { \nborder: 3px solid white\n}\n\nQFrame[frameShape=\"4\"] {\ncolor: #dedede;\n}");
    EXPECT_EQ(form.titleBarWidget->styleSheet(),
              "#titleBarWidget {\nimage: url(:/icons/task_window/TaskWindowLogo.svg);\nborder-top: 3px solid white;\n}");
}

// ---------------------------------------------------------------------------
// Welcome dialog

class StartupDlgWelcomeTest : public StartupDlgTest
{
protected:
    // Records each URL the dialog asks to open, so the tests can compare it with the expected help
    // page. The hook captures this fixture, so it must not stay installed longer than the fixture
    // lives.
    void SetUp() override
    {
        StartupDlgTest::SetUp();
        if (m_app)
            m_previousUrlHook = bv::SetOpenUrlHook([this](const QUrl& url) { m_opened.push_back(url); });
    }
    // Removes the hook that refers to this object before the base class takes the application
    // down.
    void TearDown() override
    {
        if (m_app)
            bv::SetOpenUrlHook(m_previousUrlHook);
        StartupDlgTest::TearDown();
    }

    bv::OpenUrlHook m_previousUrlHook;
    std::vector<QUrl> m_opened;
};

TEST_F(StartupDlgWelcomeTest, FormShowsTheEnglishBannerAndTexts)
{
    bv::CWelcomeDlg dlg;
    // The flag is already true before a form exists, which is the value it keeps if the dialog is
    // not left with OK.
    EXPECT_TRUE(dlg.GetShowAgain());
    Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CWelcomeDlg>(live);
        QWidget* w = live.GetDialogWidget();
        EXPECT_EQ(w->objectName(), "CWelcomeDlg");
        EXPECT_EQ(w->windowTitle(), "Welcome");
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_EQ(form->label_3->text(), QString::fromUtf8("For Brevisto\u2019s Online Help system, choose an option:"));
        EXPECT_EQ(form->dontShowAgainCheckbox->text(), QString::fromUtf8("Don\u2019t show this window again"));
        EXPECT_TRUE(form->label_2->text().contains("Welcome to Brevisto"));
        EXPECT_EQ(form->buttonBox->buttons().size(), 1);
        // Without this check a missing resource would go unnoticed: both sides of the next
        // comparison would be null images and equal.
        ASSERT_FALSE(form->welcomeBannerLabel->pixmap().isNull());
        EXPECT_EQ(ImageOf(form->welcomeBannerLabel), QPixmap(":/logo/WelcomeBanner_eng.svg").toImage());
    });
    EXPECT_EQ(bv::CWelcomeDlg::BannerPath(), ":/logo/WelcomeBanner_eng.svg");
    // BannerPath is static and reads the stored language on each call, so a change shows without a
    // new dialog.
    SetLanguage("Deutsch");
    EXPECT_EQ(bv::CWelcomeDlg::BannerPath(), ":/logo/WelcomeBanner_ger.svg");
    SetLanguage("");
    EXPECT_TRUE(bv::CWelcomeDlg::BannerPath().isEmpty());
}

// Only OK reads the check box.
TEST_F(StartupDlgWelcomeTest, ShowAgainFlagIsReadOnlyByOk)
{
    // OK gives 1 and takes the box over; the other ways out give 2 and leave the flag alone. A
    // ticked box therefore ends as 1 and false with OK, but as 2 and true with Esc.
    const struct { const char* name; bool tick; std::function<void(bv::CDialog&)> leave; INT_PTR result; bool showAgain; } cases[] = {
        {"tick + OK", true, [](bv::CDialog& d) {
             QTest::mouseClick(FormOf<Ui::CWelcomeDlg>(d)->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
         }, 1, false},
        {"OK", false, [](bv::CDialog& d) {
             QTest::mouseClick(FormOf<Ui::CWelcomeDlg>(d)->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
         }, 1, true},
        {"tick + Esc", true, [](bv::CDialog& d) {
             QApplication::setActiveWindow(d.GetDialogWidget());
             // The key goes to the check box, which does not use Escape, so it has to travel up to
             // the dialog to cancel it.
             QTest::keyClick(FormOf<Ui::CWelcomeDlg>(d)->dontShowAgainCheckbox, Qt::Key_Escape);
         }, 2, true},
        {"tick + close box", true, [](bv::CDialog& d) { d.GetDialogWidget()->close(); }, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, since the flag must start as true again after the case that
        // cleared it.
        bv::CWelcomeDlg dlg;
        const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
            FormOf<Ui::CWelcomeDlg>(live)->dontShowAgainCheckbox->setChecked(c.tick);
            c.leave(live);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dlg.GetShowAgain(), c.showAgain);
    }
}

// Each help button opens its page for the language and leaves the dialog open.
TEST_F(StartupDlgWelcomeTest, HelpButtonsOpenTheLanguagesPagesAndKeepTheDialogOpen)
{
    // Pairs the name stored in the profile with the QLocale id that GetHelpUrlFor takes. The
    // dialog gets only the name, so the comparison also tests its mapping from one to the other.
    const struct { const char* language; QLocale::Language id; } languages[] = {
        {"English", QLocale::English}, {"Deutsch", QLocale::German}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        SetLanguage(l.language);
        // Without this, the second language would end with six recorded URLs instead of three.
        m_opened.clear();
        bv::CWelcomeDlg dlg;
        bool openAfterClicks = false;
        Run(dlg, [&](bv::CDialog& live) {
            auto* form = FormOf<Ui::CWelcomeDlg>(live);
            QTest::mouseClick(form->gettingStartedButton, Qt::LeftButton);
            QTest::mouseClick(form->tableOfContentsButton, Qt::LeftButton);
            QTest::mouseClick(form->keyboardShortcutsButton, Qt::LeftButton);
            openAfterClicks = live.GetDialogWidget()->isVisible();
        });
        EXPECT_TRUE(openAfterClicks);
        // In the order of the clicks above, because the two lists are compared index by index.
        const std::vector<QUrl> expected = {
            QUrl(QString::fromUtf8(static_cast<const char*>(bv::GetHelpUrlFor(bv::kCmdHelpGettingStarted, l.id)))),
            QUrl(QString::fromUtf8(static_cast<const char*>(bv::GetHelpUrlFor(bv::kCmdHelpContents, l.id)))),
            QUrl(QString::fromUtf8(static_cast<const char*>(bv::GetHelpUrlFor(bv::kCmdHelpShortcuts, l.id)))),
        };
        // Must stop the test on a mismatch, since the loop below indexes m_opened by the size of
        // expected.
        ASSERT_EQ(m_opened.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Rules out a match between two empty URLs, which would say nothing about the page.
            EXPECT_FALSE(expected[i].isEmpty());
            EXPECT_EQ(m_opened[i], expected[i]) << i;
        }
    }
}

TEST_F(StartupDlgWelcomeTest, OtherLanguageOpensNothing)
{
    SetLanguage("");
    bv::CWelcomeDlg dlg;
    Run(dlg, [&](bv::CDialog& live) {
        auto* form = FormOf<Ui::CWelcomeDlg>(live);
        EXPECT_TRUE(form->welcomeBannerLabel->pixmap().isNull());
        QTest::mouseClick(form->gettingStartedButton, Qt::LeftButton);
    });
    // Two outcomes are accepted: the hook was not called at all, or it was called with an empty
    // URL.
    for (const QUrl& url : m_opened)
        EXPECT_TRUE(url.isEmpty());
}

// ---------------------------------------------------------------------------
// About box

// Exposes the dialog's window timers.
class AboutDlgProbe : public bv::CAboutDlg
{
public:
    using bv::CAboutDlg::CAboutDlg;
    // Returns null both when the dialog has no timer map and when the map has no such id, so the
    // tests can read null as not running. find is used because operator[] would add an entry for
    // an id that is only being asked about.
    bv::CWndTimer* Timer(int nID) const
    {
        if (!m_pTimers)
            return nullptr;
        auto it = m_pTimers->find(nID);
        return it == m_pTimers->end() ? nullptr : it->second;
    }
};

using StartupDlgAboutTest = StartupDlgTest;

TEST_F(StartupDlgAboutTest, StartupModeClosesItselfWhenTimer19Fires)
{
    // TRUE selects the startup mode, in which timer 19 runs. The test reads its period and fires
    // it by hand, so it does not have to wait for it.
    AboutDlgProbe dlg(TRUE);
    int period = 0;
    bool closedByTimer = false;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        bv::CWndTimer* timer = dlg.Timer(19);
        ASSERT_NE(timer, nullptr);
        period = timer->GetPeriod();
        timer->Fire(); // the timeout, posted as the real one is
        QWidget* w = live.GetDialogWidget();
        // Fire only posts the timeout, so the window closes while events are being processed. The
        // loop ends once the window is hidden or after ten seconds, so a timer that closes nothing
        // fails the test instead of hanging it.
        const QDeadlineTimer deadline(10000);
        while (w->isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        closedByTimer = !w->isVisible();
        EXPECT_EQ(dlg.Timer(19), nullptr);
    });
    EXPECT_EQ(period, 15000);
    EXPECT_TRUE(closedByTimer);
    // Closing by the timer counts as OK, with result 1, and not as a cancel.
    EXPECT_EQ(result, 1);
}

TEST_F(StartupDlgAboutTest, OkAndEscStopTimer19)
{
    const struct { const char* name; std::function<void(bv::CDialog&)> leave; INT_PTR result; } cases[] = {
        {"OK", [](bv::CDialog& d) {
             QTest::mouseClick(FormOf<Ui::CAboutDlg>(d)->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
         }, 1},
        {"Esc", [](bv::CDialog& d) {
             QApplication::setActiveWindow(d.GetDialogWidget());
             QTest::keyClick(d.GetDialogWidget(), Qt::Key_Escape);
         }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AboutDlgProbe dlg(TRUE);
        bool running = false, stopped = false;
        const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
            // Taken before the dialog is left, because a dialog that never had the timer would
            // pass the stopped check as well.
            running = dlg.Timer(19) != nullptr;
            c.leave(live);
            stopped = dlg.Timer(19) == nullptr;
        });
        EXPECT_TRUE(running);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(StartupDlgAboutTest, OpenedOnRequestItHasNoTimerAndStaysOpen)
{
    AboutDlgProbe dlg(FALSE);
    // Both flags start with the opposite of the expected value, so they fail if the answer does
    // not run.
    bool timer = true, visible = false;
    QString title, version, copyright;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        timer = dlg.Timer(19) != nullptr;
        // Called directly with an id other than 19; the visibility read on the next line shows
        // that the dialog ignored it.
        dlg.OnTimer(7); // another timer id is not a close
        visible = live.GetDialogWidget()->isVisible();
        auto* form = FormOf<Ui::CAboutDlg>(live);
        title = live.GetDialogWidget()->windowTitle();
        version = form->versionLabel->text();
        copyright = form->copyrightLabel->text();
        EXPECT_EQ(live.GetDialogWidget()->objectName(), "CAboutDlg");
        EXPECT_EQ(live.GetDialogWidget()->minimumSize(), live.GetDialogWidget()->maximumSize());
        EXPECT_FALSE(form->velkariLogo->pixmap().isNull());
    });
    EXPECT_FALSE(timer);
    EXPECT_TRUE(visible);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(title, "About Brevisto 64 Ostrel");
    EXPECT_TRUE(version.startsWith("Version ")) << version.toStdString();
    // "Version " is eight characters long, so a greater size means that something follows it.
    EXPECT_GT(version.size(), 8);
    EXPECT_EQ(copyright.count('\n'), 1) << copyright.toStdString();
    // The notice's first line goes in front of the form's own text.
    EXPECT_TRUE(copyright.endsWith("\nAll rights reserved.")) << copyright.toStdString();
    // With exactly one line break and the fixed ending checked above, this shows that the first
    // line is not empty.
    EXPECT_FALSE(copyright.startsWith('\n'));
}

// The banner follows the stored language at once.
TEST_F(StartupDlgAboutTest, BannerIsTheLanguagesPicture)
{
    const struct { const char* language; const char* banner; } cases[] = {
        {"English", ":/logo/AboutBanner_eng.png"},
        {"Deutsch", ":/logo/AboutBanner_ger.png"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetLanguage(c.language);
        EXPECT_EQ(bv::CAboutDlg::BannerPath(), QString::fromLatin1(c.banner));
        AboutDlgProbe dlg(FALSE);
        QImage shown;
        Run(dlg, [&](bv::CDialog& live) { shown = ImageOf(FormOf<Ui::CAboutDlg>(live)->aboutLogo); });
        // An empty banner entry marks a case in which the label must stay without a picture.
        // Otherwise the expected image is asserted to exist, so that two null images cannot count
        // as a match.
        if (*c.banner) {
            const QImage expected = QPixmap(QString::fromLatin1(c.banner)).toImage();
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(shown, expected);
        } else {
            EXPECT_TRUE(shown.isNull());
        }
    }
    // If both files held the same picture, the comparisons above could not tell a wrong language
    // from the right one.
    const QImage eng = QPixmap(":/logo/AboutBanner_eng.png").toImage();
    const QImage ger = QPixmap(":/logo/AboutBanner_ger.png").toImage();
    EXPECT_NE(eng, ger);
}

} // namespace
