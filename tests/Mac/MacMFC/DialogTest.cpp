// Dialogs built from a Designer form and run modally offscreen: factories,
// button wiring, Esc and the close box, data exchange on OK, the warning for
// a dialog without factory, size constraints and the form helpers.
#include "AfxExceptions.h"
#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "Dialog.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"
#include "ui_TestDialogForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bv;

// ClassWithoutFactoryWarnsAndReturnsTwo uses this number plus 77, 31078, as a template for which
// no factory is registered.
constexpr UINT kDlgTestTemplateId = 31001;
// The control ids have to match the map that SetUp registers for the form's object names, because
// the exchange below finds its widgets by id.
constexpr int kDlgTestIdName = 1001;
constexpr int kDlgTestIdCount = 1002;
constexpr int kDlgTestIdEnabled = 1003;
constexpr int kDlgTestIdMode = 1004;
constexpr int kDlgTestIdLevel = 1005;

// Dialog under test. Its members are the data that DoDataExchange moves to and from the form, and
// its counters let a test tell a load from a save and one initialisation from two.
class CDialogTestDlg : public CDialog
{
public:
    explicit CDialogTestDlg(CWnd* pParent = nullptr) : CDialog(kDlgTestTemplateId, pParent)
    {
        // Registered per object and not per class: FactoryKeysAreOwnedPerInstance expects a key of
        // its own for each dialog, which disappears with the object.
        RegisterFormFactory<Ui::TestDialogForm>();
    }

    // The counter moves before the first DDX call, so m_nSaves counts attempts, even one that a
    // bad field breaks off. The fields go in the order name, count, check, combo, spin box.
    void DoDataExchange(CDataExchange* pDX) override
    {
        (pDX->m_bSaveAndValidate ? m_nSaves : m_nLoads)++;
        DDX_Text(pDX, kDlgTestIdName, m_strName);
        DDX_Text(pDX, kDlgTestIdCount, m_nCount);
        DDX_Check(pDX, kDlgTestIdEnabled, m_nEnabled);
        DDX_CBIndex(pDX, kDlgTestIdMode, m_nMode);
        // The spin box is exchanged directly.
        QWidget* pFound = nullptr;
        // FindDlgItem reports success as 0 and hands the widget back through pFound.
        if (FindDlgItem(m_hWnd, ControlID{kDlgTestIdLevel, ControlKind::Spin}, pFound) == 0) {
            auto* pSpin = qobject_cast<QSpinBox*>(pFound);
            if (pDX->m_bSaveAndValidate) {
                m_nLevel = pSpin->value();
            } else {
                // Loading must not look like an edit by the user, so valueChanged stays silent
                // while the member's value is set.
                SignalBlocker block(pSpin);
                pSpin->setValue(m_nLevel);
            }
        }
        // Thrown after the controls are filled and in the load direction alone, so the failure
        // hits the initial exchange and not the one on OK.
        if (m_bFailLoad && !pDX->m_bSaveAndValidate)
            AfxThrowUserException();
    }

    BOOL OnInitDialog() override
    {
        ++m_nInits;
        return CDialog::OnInitDialog();
    }

    // Returns null while the dialog has no widget, that is before creation and after DoModal has
    // returned. The cast is unchecked; it holds because the constructor registers a factory for
    // exactly this form type. The pointer must not be kept beyond the life of the widget.
    Ui::TestDialogForm* Form() const
    {
        BVQtDialog* pWidget = GetDialogWidget();
        return pWidget ? static_cast<Ui::TestDialogForm*>(pWidget->GetUI()->GetUi()) : nullptr;
    }

    // The start values differ from the values typed in OkLoadsControlsThenStoresEditedValues
    // (beta, -15, 0, 0, 99), so a field that is not exchanged shows up there.
    CString m_strName = "alpha";
    int m_nCount = 7;
    int m_nEnabled = 1;
    int m_nMode = 2;
    int m_nLevel = 40;
    // Set before DoModal to make the initial exchange throw.
    bool m_bFailLoad = false;
    int m_nLoads = 0;
    int m_nSaves = 0;
    int m_nInits = 0;
};

// Boxes of the framework's AfxMessageBox path.
std::vector<std::string> g_dialogTestAfxBoxes;

// A plain function without access to the fixture, which is why the texts go to a global list.
// Answers OK at once, so no box blocks the test.
int DialogTestRecordAfxBox(LPCSTR text, UINT, UINT)
{
    // A std::string must not be built from a null pointer, so null is recorded as an empty text.
    g_dialogTestAfxBoxes.push_back(text ? text : "");
    return IDOK;
}

// Records two kinds of boxes apart: those of the AfxMessageBox path in the global list, and
// QMessageBox objects in m_boxTexts. A test can therefore check which way a message took as well
// as how often it came.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataExchange();
        // buttonBox has no entry on purpose: ButtonBoxButtonsAreControlsOneAndTwo expects -1 for
        // it, while its buttons still have ids.
        RegisterDialogControlMap("TestDialogForm", {{"nameEdit", kDlgTestIdName, 0},
                                                    {"countEdit", kDlgTestIdCount, 0},
                                                    {"enabledCheck", kDlgTestIdEnabled, 0},
                                                    {"modeCombo", kDlgTestIdMode, 0},
                                                    {"levelSpin", kDlgTestIdLevel, 0}});
        // The list is global and would otherwise still hold the boxes of the test before.
        g_dialogTestAfxBoxes.clear();
        m_previousAfxHandler = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&DialogTestRecordAfxBox);
        // The hook captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed.
        m_previousBoxHook = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxTexts.push_back(box.text().toStdString());
            m_boxIcons.push_back(box.icon());
            QWidget* pFocus = QApplication::focusWidget();
            m_boxFocusNames.push_back(pFocus ? pFocus->objectName().toStdString() : std::string());
            return static_cast<int>(QMessageBox::Ok);
        });
    }

    void TearDown() override
    {
        SetDoModalAnswerHook({});
        SetMessageBoxAnswerHook(m_previousBoxHook);
        AfxSetMessageBoxHandler(m_previousAfxHandler);
        UnregisterDialogControlMap("TestDialogForm");
        // Widgets released with deleteLater wait for an event loop, and none runs here. Sending
        // the deferred deletes now destroys them while m_app still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the dialog with the answer as the user.
    INT_PTR RunModal(CDialog& dialog, std::function<void(CDialog&)> answer)
    {
        // Counted locally and added to the member after the run, so m_nHookCalls sums up several
        // runs in one test and stays 0 if no dialog got as far as the hook.
        int nHookCalls = 0;
        // DoModal calls the hook with the live dialog, and the answer plays the user inside that
        // call. What a test wants to know about the widget has to be read there, since the widget
        // is detached once DoModal returns.
        SetDoModalAnswerHook([&](CDialog& live) {
            ++nHookCalls;
            // Keys and focus need the dialog to be the active window.
            QWidget* pWidget = live.GetDialogWidget();
            pWidget->activateWindow();
            // EXPECT and not ASSERT: if the window does not become active, the failure is noted
            // and the answer still runs and can end the dialog.
            EXPECT_TRUE(QTest::qWaitForWindowActive(pWidget));
            answer(live);
        });
        const INT_PTR nResult = dialog.DoModal();
        // The hook refers to locals of this function, so it has to go before they do.
        SetDoModalAnswerHook({});
        m_nHookCalls += nHookCalls;
        return nResult;
    }

    // Needs a live widget, since it goes through Form() without a null check.
    static QPushButton* BoxButton(CDialogTestDlg& dlg, QDialogButtonBox::StandardButton which)
    {
        return dlg.Form()->buttonBox->button(which);
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    bvtest::ScopedGuiApp m_app;
    MessageBoxAnswerHook m_previousBoxHook;
    AfxMessageBoxHandler m_previousAfxHandler = nullptr;
    std::vector<std::string> m_boxTexts;
    std::vector<int> m_boxIcons;
    std::vector<std::string> m_boxFocusNames;
    int m_nHookCalls = 0;
};

// Follows the values both ways: members to controls at the start, edits in the controls, then
// controls back to members through the OK button.
TEST_F(DialogTest, OkLoadsControlsThenStoresEditedValues)
{
    CDialogTestDlg dlg;
    const INT_PTR nResult = RunModal(dlg, [](CDialog& live) {
        auto& d = static_cast<CDialogTestDlg&>(live);
        Ui::TestDialogForm* f = d.Form();
        // Inside the lambda a failed ASSERT leaves just the lambda; RunModal and the checks after
        // it still run.
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(d.GetDialogWidget()->isVisible());
        // Loaded from the members.
        EXPECT_EQ(f->nameEdit->text(), "alpha");
        EXPECT_EQ(f->countEdit->text(), "7");
        EXPECT_TRUE(f->enabledCheck->isChecked());
        EXPECT_EQ(f->modeCombo->currentIndex(), 2);
        EXPECT_EQ(f->levelSpin->value(), 40);
        // The user edits.
        f->nameEdit->selectAll();
        // With everything selected the typed keys replace the old text, so the field holds "beta"
        // and not "alphabeta".
        QTest::keyClicks(f->nameEdit, "beta");
        f->countEdit->selectAll();
        QTest::keyClicks(f->countEdit, "-15");
        // The box was loaded as checked, so one click clears it and m_nEnabled ends as 0.
        f->enabledCheck->click();
        f->modeCombo->setCurrentIndex(0);
        f->levelSpin->setValue(99);
        QTest::mouseClick(BoxButton(d, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(m_nHookCalls, 1);
    EXPECT_STREQ(dlg.m_strName.GetString(), "beta");
    EXPECT_EQ(dlg.m_nCount, -15);
    EXPECT_EQ(dlg.m_nEnabled, 0);
    EXPECT_EQ(dlg.m_nMode, 0);
    EXPECT_EQ(dlg.m_nLevel, 99);
    EXPECT_EQ(dlg.m_nSaves, 1);
    // The widget is gone after the run, so the results above can come from nowhere but the
    // members.
    EXPECT_EQ(dlg.GetDialogWidget(), nullptr);
    EXPECT_TRUE(m_boxTexts.empty());
}


// The name is valid and the count is not, so the exchange started by OK stops at the count field.
// The dialog must survive that, with the focus on the bad field.
TEST_F(DialogTest, InvalidIntShowsOneBoxAndKeepsTheDialogOpenOnTheField)
{
    CDialogTestDlg dlg;
    bool bStillOpen = false;
    bool bFocusOnField = false;
    const INT_PTR nResult = RunModal(dlg, [&](CDialog& live) {
        auto& d = static_cast<CDialogTestDlg&>(live);
        Ui::TestDialogForm* f = d.Form();
        f->nameEdit->setText("changed");
        f->countEdit->setText("1-2");
        QTest::mouseClick(BoxButton(d, QDialogButtonBox::Ok), Qt::LeftButton);
        // Read within the answer, because Cancel below ends the dialog and its widget.
        bStillOpen = d.GetDialogWidget() != nullptr && d.GetDialogWidget()->isVisible();
        bFocusOnField = QApplication::focusWidget() == f->countEdit;
        // The refused OK left the dialog open, so the answer still has to end it.
        QTest::mouseClick(BoxButton(d, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(nResult, IDCANCEL);
    // The message has to come through the AfxMessageBox path, so the list of QMessageBox texts
    // stays empty.
    EXPECT_TRUE(m_boxTexts.empty());
    ASSERT_EQ(g_dialogTestAfxBoxes.size(), 1u);
    EXPECT_TRUE(bStillOpen);
    EXPECT_TRUE(bFocusOnField);
    EXPECT_EQ(dlg.m_nCount, 7);
}

// Every way out except OK returns 2 and runs no save exchange.
TEST_F(DialogTest, EscCloseBoxAndCancelReturnTwoWithoutExchange)
{
    struct Case
    {
        const char* name;
        std::function<void(CDialogTestDlg&)> leave;
    };
    const std::vector<Case> cases = {
        {"Esc", [](CDialogTestDlg& d) { QTest::keyClick(d.Form()->nameEdit, Qt::Key_Escape); }},
        {"close box", [](CDialogTestDlg& d) { d.GetDialogWidget()->close(); }},
        {"Cancel", [](CDialogTestDlg& d) {
             QTest::mouseClick(BoxButton(d, QDialogButtonBox::Cancel), Qt::LeftButton);
         }},
        {"Qt reject", [](CDialogTestDlg& d) {
             // Qt's own ending does nothing; the cancel button then ends it.
             d.GetDialogWidget()->reject();
             d.GetDialogWidget()->accept();
             // Still visible after both reject() and accept(): neither may end the dialog behind
             // the framework's back.
             EXPECT_TRUE(d.GetDialogWidget()->isVisible());
             QTest::mouseClick(BoxButton(d, QDialogButtonBox::Cancel), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogTestDlg dlg;
        bool bEnded = false;
        const INT_PTR nResult = RunModal(dlg, [&](CDialog& live) {
            auto& d = static_cast<CDialogTestDlg&>(live);
            d.Form()->nameEdit->setText("edited");
            // Bait: a save exchange would stumble over this text and show a box, so the empty box
            // lists below prove that none ran.
            d.Form()->countEdit->setText("not a number");
            c.leave(d);
            // On leaving, the dialog is hidden but its widget still exists until the answer
            // returns.
            bEnded = !d.GetDialogWidget()->isVisible();
        });
        EXPECT_TRUE(bEnded);
        EXPECT_EQ(nResult, IDCANCEL);
        EXPECT_EQ(dlg.m_nSaves, 0);
        EXPECT_STREQ(dlg.m_strName.GetString(), "alpha");
        EXPECT_TRUE(m_boxTexts.empty());
        EXPECT_TRUE(g_dialogTestAfxBoxes.empty());
    }
}

// A plain CDialog registers no factory. DoModal then shows one warning as a QMessageBox and
// returns before the modal hook is reached.
TEST_F(DialogTest, ClassWithoutFactoryWarnsAndReturnsTwo)
{
    CDialog dlg(kDlgTestTemplateId + 77);
    const INT_PTR nResult = RunModal(dlg, [](CDialog&) { ADD_FAILURE() << "no dialog may run"; });
    EXPECT_EQ(nResult, IDCANCEL);
    ASSERT_EQ(m_boxTexts.size(), 1u);
    EXPECT_EQ(m_boxTexts[0], "Not implemented yet. ");
    EXPECT_EQ(m_boxIcons[0], static_cast<int>(QMessageBox::Warning));
    EXPECT_EQ(m_nHookCalls, 0);
    EXPECT_EQ(dlg.GetDialogWidget(), nullptr);
    // Create fails as well. It comes after the count of boxes, so that count speaks for DoModal
    // alone.
    EXPECT_FALSE(dlg.Create(kDlgTestTemplateId + 77));
}

// The dialog object outlives its widget: values stay in the members between the runs, while each
// run gets a fresh widget.
TEST_F(DialogTest, SecondDoModalBuildsANewWidgetAndInitialisesAgain)
{
    CDialogTestDlg dlg;
    // A QPointer turns null when its object is deleted, which makes the end of the first widget
    // visible.
    QPointer<BVQtDialog> pFirst;
    QPointer<BVQtDialog> pSecond;
    EXPECT_EQ(RunModal(dlg,
                       [&](CDialog& live) {
                           pFirst = live.GetDialogWidget();
                           static_cast<CDialogTestDlg&>(live).Form()->countEdit->setText("12");
                           QTest::mouseClick(BoxButton(static_cast<CDialogTestDlg&>(live), QDialogButtonBox::Ok),
                                             Qt::LeftButton);
                       }),
              IDOK);
    // The first widget is released by a deferred delete, so it has to be sent before the pointer
    // can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pFirst.isNull());
    EXPECT_EQ(RunModal(dlg,
                       [&](CDialog& live) {
                           pSecond = live.GetDialogWidget();
                           // The new widget is loaded from the stored value.
                           EXPECT_EQ(static_cast<CDialogTestDlg&>(live).Form()->countEdit->text(), "12");
                           // EndDialog takes any result code and DoModal passes it on; 5 cannot be
                           // mistaken for OK or Cancel.
                           live.EndDialog(5);
                       }),
              5);
    EXPECT_FALSE(pSecond.isNull());
    EXPECT_EQ(dlg.m_nInits, 2);
    // One load per run; the save on OK in the first run is counted in m_nSaves.
    EXPECT_EQ(dlg.m_nLoads, 2);
}

// An answer that does nothing must not leave DoModal waiting; the run ends as Cancel and stores
// nothing.
TEST_F(DialogTest, AnswerThatLeavesTheDialogOpenEndsItAsCancel)
{
    CDialogTestDlg dlg;
    EXPECT_EQ(RunModal(dlg, [](CDialog&) {}), IDCANCEL);
    EXPECT_EQ(dlg.m_nSaves, 0);
}

// The exception from the load exchange gives -1, which a caller can tell from the 2 of a cancelled
// dialog, and the hook is not reached.
TEST_F(DialogTest, FailingInitialExchangeEndsWithMinusOne)
{
    CDialogTestDlg dlg;
    dlg.m_bFailLoad = true;
    EXPECT_EQ(RunModal(dlg, [](CDialog&) { ADD_FAILURE() << "the dialog must not run"; }), -1);
    EXPECT_EQ(m_nHookCalls, 0);
}

// Create builds and loads the dialog without showing it, so the ids can be checked without a modal
// run.
TEST_F(DialogTest, ButtonBoxButtonsAreControlsOneAndTwo)
{
    CDialogTestDlg dlg;
    ASSERT_TRUE(dlg.Create(kDlgTestTemplateId));
    BVQtDialog* pWidget = dlg.GetDialogWidget();
    ASSERT_NE(pWidget, nullptr);
    EXPECT_FALSE(pWidget->isVisible());
    EXPECT_FALSE(pWidget->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    ControlID ok;
    ControlID cancel;
    // GetControlID returns 0 on success and fills its second argument.
    ASSERT_EQ(GetControlID(BoxButton(dlg, QDialogButtonBox::Ok), ok), 0);
    ASSERT_EQ(GetControlID(BoxButton(dlg, QDialogButtonBox::Cancel), cancel), 0);
    EXPECT_EQ(ok, (ControlID{IDOK, ControlKind::Bton}));
    EXPECT_EQ(cancel, (ControlID{IDCANCEL, ControlKind::Bton}));
    // The form's named widgets carry their ids from the control map.
    EXPECT_EQ(GetDlgCtrlID(dlg.Form()->countEdit), kDlgTestIdCount);
    EXPECT_EQ(FindDialogControlId("TestDialogForm", "levelSpin"), kDlgTestIdLevel);
    EXPECT_EQ(FindDialogControlId("TestDialogForm", "buttonBox"), -1);
    // The count is already in its field, so the load exchange has run although the dialog is
    // hidden.
    EXPECT_EQ(dlg.Form()->countEdit->text(), "7");
}

TEST_F(DialogTest, FactoryKeysAreOwnedPerInstance)
{
    // On the heap so that it can be deleted in mid-test while the second dialog lives on.
    auto* pFirst = new CDialogTestDlg;
    CDialogTestDlg second;
    const UINT nFirstKey = pFirst->GetFactoryKey();
    EXPECT_NE(nFirstKey, second.GetFactoryKey());
    // If the template id served as the key, two dialogs of one template would share an entry and
    // deleting one would take the other's factory away.
    EXPECT_NE(nFirstKey, kDlgTestTemplateId);
    EXPECT_TRUE(GetDialogFactoryRegistry().Contains(nFirstKey));
    delete pFirst;
    EXPECT_FALSE(GetDialogFactoryRegistry().Contains(nFirstKey));
    EXPECT_TRUE(GetDialogFactoryRegistry().Contains(second.GetFactoryKey()));
    // The survivor must still be able to build its widget after the other's entry is gone.
    EXPECT_EQ(RunModal(second, [](CDialog& live) { live.EndDialog(IDOK); }), IDOK);
}

TEST_F(DialogTest, SizeConstraintsFixWidthAndBoundHeightFromBelow)
{
    CDialogTestDlg dlg;
    // Set before Create, so the limits are already in place when the widget is first looked at.
    dlg.SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_MINIMUM);
    ASSERT_TRUE(dlg.Create(kDlgTestTemplateId));
    BVQtDialog* pWidget = dlg.GetDialogWidget();
    EXPECT_EQ(pWidget->minimumWidth(), pWidget->maximumWidth());
    EXPECT_EQ(pWidget->minimumWidth(), pWidget->width());
    EXPECT_EQ(pWidget->minimumHeight(), pWidget->height());
    // Qt's default maximum for a widget, so the height has no upper bound.
    EXPECT_EQ(pWidget->maximumHeight(), 16777215);
}

TEST_F(DialogTest, ListRowButtonsMoveAndRemoveTheCurrentRow)
{
    QListWidget list;
    list.addItems({"a", "b", "c"});
    const ListRowButtons buttons = MakeListRowButtons(&list);
    // Joins the row texts in order, so one string shows both the order and the number of rows.
    auto rows = [&]() {
        QString s;
        for (int i = 0; i < list.count(); ++i)
            s += list.item(i)->text();
        return s;
    };
    list.setCurrentRow(0);
    // Row 0 has nothing above it, so the order stays.
    buttons.moveUp();
    EXPECT_EQ(rows(), "abc");
    buttons.moveDown();
    EXPECT_EQ(rows(), "bac");
    // The selection travels with the moved row: "a" went from row 0 to row 1 and is still current.
    EXPECT_EQ(list.currentRow(), 1);
    list.setCurrentRow(2);
    // Row 2 is the last one, so this does nothing; moveUp then brings "c" to row 1, and remove
    // takes exactly that row, which leaves "ba".
    buttons.moveDown();
    EXPECT_EQ(rows(), "bac");
    buttons.moveUp();
    EXPECT_EQ(rows(), "bca");
    buttons.remove();
    EXPECT_EQ(rows(), "ba");
    // With no current row remove must do nothing.
    list.setCurrentRow(-1);
    buttons.remove();
    EXPECT_EQ(rows(), "ba");
}

TEST_F(DialogTest, ResizeFollowerTakesTheWatchedSize)
{
    QWidget watched;
    QWidget follower(&watched);
    InstallResizeFollower(&watched, &follower);
    watched.resize(210, 130);
    // Qt holds back the resize event of a widget that is not shown, so it is sent by hand to reach
    // the follower.
    QResizeEvent resize(QSize(210, 130), QSize());
    QApplication::sendEvent(&watched, &resize);
    EXPECT_EQ(follower.geometry(), QRect(0, 0, 210, 130));
}

} // namespace
