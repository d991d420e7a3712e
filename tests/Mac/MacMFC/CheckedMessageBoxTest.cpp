// The message box with a show-again check box, run modally offscreen: end
// codes per button set and button, Esc and the close box, the check state
// in and out, button texts, default-button choice and one-shot readiness.
#include "CheckedMessageBox.h"
#include "Controls/Button.h"
#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;

// All texts, these and the button texts 24598 to 24604, are looked up in one map, so the ids have
// to stay distinct; a repeated key would silently drop one of the two texts.
constexpr UINT kTitleId = 41001;
constexpr UINT kTextId = 41002;
constexpr UINT kCheckId = 41003;
constexpr UINT kFirstId = 41004;
constexpr UINT kSecondId = 41005;
constexpr UINT kThirdId = 41006;

// First, Second and Third follow the button indexes 0, 1 and 2 of Button(). Esc and CloseBox leave
// the box without a button click.
enum class Action { First, Second, Third, Esc, CloseBox };

// Show blocks while the box is open, so a test cannot act on it from outside. Each test hands Run
// two functions instead: one that opens the box and one that works on the live dialog from inside
// the DoModal hook.
class CheckedMessageBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataExchange();
        SetResourceStringProvider([](UINT nID) -> CString {
            static const std::map<UINT, const char*> texts = {
                {24604, "OK"},          {24603, "Cancel"},         {24598, "Abort"},
                {24599, "Retry"},       {24600, "Ignore"},         {24601, "Yes"},
                {24602, "No"},          {kTitleId, "Title"},       {kTextId, "Body text"},
                {kCheckId, "Don't show this message again."},      {kFirstId, "Keep"},
                {kSecondId, "Discard"}, {kThirdId, "Later"},
            };
            // An id outside the table gives an empty string instead of reading past the end of the
            // map.
            auto it = texts.find(nID);
            return it == texts.end() ? CString() : CString(it->second);
        });
    }

    void TearDown() override
    {
        // The hook and the provider are set through free functions and outlive the fixture, so
        // both are reset before the next test.
        SetDoModalAnswerHook({});
        SetResourceStringProvider({});
        // Widgets released with deleteLater are destroyed here, while m_app still exists; as a
        // member it goes only after TearDown has finished.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The form's widgets by object name.
    struct FormWidgets
    {
        QLabel* label;
        QLabel* label2;
        QCheckBox* checkBox1;
        QDialogButtonBox* buttonBox;
        QPushButton* pushButton1;
    };
    // The lookup is repeated on every call, so the pointers belong to the dialog as it is now and
    // must not be kept beyond its life. The caller owns only the struct, not the widgets. A name
    // that is not found gives a null pointer.
    static std::unique_ptr<FormWidgets> Form(CDialog& dlg)
    {
        QWidget* w = dlg.GetDialogWidget();
        auto f = std::make_unique<FormWidgets>();
        f->label = w->findChild<QLabel*>("label");
        f->label2 = w->findChild<QLabel*>("label2");
        f->checkBox1 = w->findChild<QCheckBox*>("checkBox1");
        f->buttonBox = w->findChild<QDialogButtonBox*>("buttonBox");
        f->pushButton1 = w->findChild<QPushButton*>("pushButton1");
        return f;
    }

    // Index 0 and 1 are the Ok and Cancel positions of the button box, whatever text they carry,
    // and every other index is the separate push button. With style 3 the three read Yes, No and
    // Cancel.
    static QAbstractButton* Button(CDialog& dlg, int nButton)
    {
        auto f = Form(dlg);
        if (nButton == 0)
            return f->buttonBox->button(QDialogButtonBox::Ok);
        if (nButton == 1)
            return f->buttonBox->button(QDialogButtonBox::Cancel);
        return f->pushButton1;
    }

    static void Perform(CDialog& dlg, Action action)
    {
        switch (action) {
        case Action::First:
            QTest::mouseClick(Button(dlg, 0), Qt::LeftButton);
            break;
        case Action::Second:
            QTest::mouseClick(Button(dlg, 1), Qt::LeftButton);
            break;
        case Action::Third:
            // Hidden when the set has no third text: click it anyway.
            Button(dlg, 2)->click();
            break;
        case Action::Esc: {
            QWidget* w = dlg.GetDialogWidget();
            // The key goes to the check box, as if it had the focus, and reaches the dialog only
            // because the check box leaves Escape unhandled. The wait lets the activation finish
            // before the key is sent.
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(Form(dlg)->checkBox1, Qt::Key_Escape);
            break;
        }
        case Action::CloseBox:
            // close() is only a request: a dialog may ignore it and stay visible, as the style 0
            // case expects.
            dlg.GetDialogWidget()->close();
            break;
        }
    }

    // Runs the box with the answer; reports whether the hook ran.
    static INT_PTR Run(std::function<INT_PTR()> show, std::function<void(CDialog&)> answer)
    {
        // The count may end at 0 as well as 1, because a box that is not ready returns without
        // opening. The value returned is that of show().
        int nCalls = 0;
        // The lambda refers to nCalls and answer on this stack frame, so the hook must be cleared
        // again before Run returns.
        SetDoModalAnswerHook([&](CDialog& live) {
            ++nCalls;
            answer(live);
        });
        const INT_PTR nResult = show();
        SetDoModalAnswerHook({});
        EXPECT_LE(nCalls, 1);
        return nResult;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, which brackets
    // every widget a test creates.
    bvtest::ScopedGuiApp m_app;
};

// Each button set and way out: the end code, or 0 when the box stays open.
TEST_F(CheckedMessageBoxTest, EndCodesPerButtonSet)
{
    struct Case
    {
        UINT nStyle;
        Action action;
        int nExpected;
    };
    // Esc gives the second button's code where the set has one: style 2 ends with 4 for both. In
    // style 0 there is no such button and the box stays open. The last row adds 0x20 to style 2
    // and still expects 4, so that bit must not disturb the choice of buttons.
    const std::vector<Case> cases = {
        {0, Action::First, 1},     {0, Action::Second, 0},    {0, Action::Esc, 0},
        {0, Action::CloseBox, 0},  {0, Action::Third, 0},     {1, Action::First, 1},
        {1, Action::Second, 2},    {1, Action::Esc, 2},       {1, Action::Third, 0},
        {2, Action::First, 3},     {2, Action::Second, 4},    {2, Action::Esc, 4},
        {2, Action::CloseBox, 4},  {2, Action::Third, 5},     {3, Action::First, 6},
        {3, Action::Second, 7},    {3, Action::Third, 2},     {4, Action::First, 6},
        {4, Action::Second, 7},    {4, Action::Third, 0},     {5, Action::First, 4},
        {5, Action::Second, 2},    {5, Action::Third, 0},     {9, Action::First, 1},
        {9, Action::Esc, 0},       {0x20 | 2, Action::Esc, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.nStyle << " action " << static_cast<int>(c.action));
        CCheckedMessageBox box;
        bool bStillOpen = false;
        // Starts at a value that matches no expectation, so a hook that did not run cannot pass
        // for a box left open with result 0.
        int nQtResult = -99;
        const INT_PTR nResult = Run([&]() { return box.Show("T", "M", "C", c.nStyle, 0); },
                                    [&](CDialog& live) {
                                        // Visibility and result are read right after the action,
                                        // while the dialog is still at hand inside the hook.
                                        Perform(live, c.action);
                                        bStillOpen = live.GetDialogWidget()->isVisible();
                                        nQtResult = live.GetDialogWidget()->result();
                                    });
        // For a box left open the return value of Show is not checked; the visible window and the
        // untouched Qt result show that the action had no effect.
        if (c.nExpected == 0) {
            EXPECT_TRUE(bStillOpen);
            EXPECT_EQ(nQtResult, 0);
        } else {
            EXPECT_FALSE(bStillOpen);
            EXPECT_EQ(nResult, c.nExpected);
        }
    }
}

// The check state goes in and comes back through the caller's pointer.
TEST_F(CheckedMessageBoxTest, CheckStateRoundTrip)
{
    // The value runs through the first two boxes: 0 opens unchecked and one click stores 1, then 1
    // opens checked and one click stores 0.
    int nCheck = 0;
    // Starts as the opposite of what the first box should show, so the check below proves that the
    // answer ran.
    bool bShownChecked = true;
    INT_PTR nResult = Run([&]() { return ShowCheckedMessageBox(kTitleId, kTextId, kCheckId, 1, &nCheck); },
                          [&](CDialog& live) {
                              bShownChecked = Form(live)->checkBox1->isChecked();
                              QTest::mouseClick(Form(live)->checkBox1, Qt::LeftButton);
                              QTest::mouseClick(Button(live, 0), Qt::LeftButton);
                          });
    EXPECT_EQ(nResult, 1);
    EXPECT_FALSE(bShownChecked);
    EXPECT_EQ(nCheck, 1);

    // Cancel also stores the box's state.
    nResult = Run([&]() { return ShowCheckedMessageBox(kTitleId, kTextId, kCheckId, 1, &nCheck); },
                  [&](CDialog& live) {
                      bShownChecked = Form(live)->checkBox1->isChecked();
                      QTest::mouseClick(Form(live)->checkBox1, Qt::LeftButton);
                      QTest::mouseClick(Button(live, 1), Qt::LeftButton);
                  });
    EXPECT_EQ(nResult, 2);
    EXPECT_TRUE(bShownChecked);
    EXPECT_EQ(nCheck, 0);

    // Without a pointer the box opens checked.
    nResult = Run([&]() { return ShowCheckedMessageBox(kTitleId, kTextId, kCheckId, 0, nullptr); },
                  [&](CDialog& live) {
                      bShownChecked = Form(live)->checkBox1->isChecked();
                      QTest::mouseClick(Button(live, 0), Qt::LeftButton);
                  });
    EXPECT_EQ(nResult, 1);
    EXPECT_TRUE(bShownChecked);
}

TEST_F(CheckedMessageBoxTest, TextsTitleAndVisibleButtons)
{
    // Texts and flags are copied out of the widgets so that they can be compared after the box has
    // closed.
    struct Seen
    {
        QString title, text, check, b1, b2, b3;
        bool v2 = false, v3 = false, checkVisible = false, iconSet = false;
    };
    // The returned lambda keeps a reference to the caller's Seen, which therefore has to outlive
    // Run. It ends the box with the first button, so the result is that button's end code.
    auto capture = [](Seen& s) {
        return [&s](CDialog& live) {
            auto f = Form(live);
            s.title = live.GetDialogWidget()->windowTitle();
            s.text = f->label2->text();
            s.check = f->checkBox1->text();
            s.b1 = Button(live, 0)->text();
            s.b2 = Button(live, 1)->text();
            s.b3 = Button(live, 2)->text();
            s.v2 = Button(live, 1)->isVisible();
            s.v3 = Button(live, 2)->isVisible();
            s.checkVisible = f->checkBox1->isVisible();
            s.iconSet = !f->label->pixmap().isNull();
            QTest::mouseClick(Button(live, 0), Qt::LeftButton);
        };
    };

    Seen s;
    CCheckedMessageBox box;
    // 0xE000 has no entry in the fixture's table, so the title expected below comes from elsewhere
    // than this provider.
    Run([&]() { return box.ShowIds(0xE000, kTextId, kCheckId, 3, 0); }, capture(s));
    EXPECT_EQ(s.title, QStringLiteral("Brevisto 64 Ostrel"));
    EXPECT_EQ(s.text, QStringLiteral("Body text"));
    EXPECT_EQ(s.check, QStringLiteral("Don't show this message again."));
    EXPECT_EQ(s.b1, QStringLiteral("Yes"));
    EXPECT_EQ(s.b2, QStringLiteral("No"));
    EXPECT_EQ(s.b3, QStringLiteral("Cancel"));
    EXPECT_TRUE(s.v2);
    EXPECT_TRUE(s.v3);
    EXPECT_TRUE(s.checkVisible);
    EXPECT_TRUE(s.iconSet);

    // Custom texts: two ids make a Yes/No set with a hidden third button.
    Seen t;
    int nCheck = 0;
    const INT_PTR nResult = Run(
        [&]() { return ShowCheckedMessageBoxWithButtons(kTitleId, kTextId, kCheckId, kFirstId, kSecondId, 0, 0x40,
                                                        &nCheck); },
        capture(t));
    // A click on the first button ends with 6, as in the Yes/No styles 3 and 4, and not with the 1
    // of an OK button.
    EXPECT_EQ(nResult, 6);
    EXPECT_EQ(t.b1, QStringLiteral("Keep"));
    EXPECT_EQ(t.b2, QStringLiteral("Discard"));
    EXPECT_TRUE(t.v2);
    EXPECT_FALSE(t.v3);

    // Texts as strings; without a second text only the first button shows.
    Seen u;
    Run([&]() { return ShowCheckedMessageBoxWithText(kTitleId, kTextId, kCheckId, "Fine", nullptr, nullptr, nullptr); },
        capture(u));
    EXPECT_EQ(u.b1, QStringLiteral("Fine"));
    EXPECT_FALSE(u.v2);
    EXPECT_FALSE(u.v3);

    // AskYesNo hides the check box.
    Seen w;
    CCheckedMessageBox ask;
    // The question is passed as a string, while the title and both button texts are ids.
    const INT_PTR nAsk = Run([&]() { return ask.AskYesNo(kTitleId, "Really?", kFirstId, kSecondId); }, capture(w));
    EXPECT_EQ(nAsk, 6);
    EXPECT_EQ(w.text, QStringLiteral("Really?"));
    EXPECT_FALSE(w.checkVisible);
}

TEST_F(CheckedMessageBoxTest, SecondDoModalWithoutShowReturnsMinusOne)
{
    CCheckedMessageBox box;
    // No answer hook is set for this call, so DoModal has to come back by itself.
    EXPECT_EQ(box.DoModal(), -1); // never made ready
    // One Show makes the box ready for a single run; the DoModal after it must not find that state
    // again.
    const INT_PTR nFirst =
        Run([&]() { return box.Show("T", "M", "C", 0, 0); },
            [](CDialog& live) { QTest::mouseClick(Button(live, 0), Qt::LeftButton); });
    EXPECT_EQ(nFirst, 1);
    bool bRan = false;
    const INT_PTR nSecond = Run([&]() { return box.DoModal(); }, [&](CDialog&) { bRan = true; });
    EXPECT_EQ(nSecond, -1);
    EXPECT_FALSE(bRan);
    // Both the ready flag and the button text are cleared, so nothing of the first run leaks into
    // a later one.
    EXPECT_EQ(box.m_bReady, 0);
    EXPECT_TRUE(box.m_strButton1.IsEmpty());
}

// Default-button choice: the chosen button becomes the default only when enabled.
TEST_F(CheckedMessageBoxTest, DefaultButtonChoiceAndDisabledButtons)
{
    struct Case
    {
        int nDefault;
        // A bit mask read from the left: 4 is the first button, 2 the second and 1 the third.
        BYTE nEnabled;
        int nExpectedDefault; // index of the default button
    };
    // The choice counts from 1 and the expected index from 0, so {3, 7, 2} makes the third button
    // the default. In {3, 6, 0} the mask 6 is 4 + 2, which leaves the third button disabled, and
    // the choice is dropped. In {2, 5, 0} the same happens to the second button.
    const std::vector<Case> cases = {{3, 7, 2}, {2, 7, 1}, {3, 6, 0}, {2, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.nDefault << " enabled " << int(c.nEnabled));
        CCheckedMessageBox box;
        // The mask has to be set before the box is shown, since it decides which buttons open
        // enabled.
        box.m_nEnabledButtons = c.nEnabled;
        bool bDefaults[3] = {};
        bool bEnabled[3] = {};
        Run([&]() { return box.ShowWithButtons(kTitleId, kTextId, kCheckId, kFirstId, kSecondId, kThirdId, 0, 0,
                                               c.nDefault); },
            [&](CDialog& live) {
                for (int i = 0; i < 3; ++i) {
                    auto* pButton = qobject_cast<QPushButton*>(Button(live, i));
                    bDefaults[i] = pButton->isDefault();
                    bEnabled[i] = pButton->isEnabled();
                }
                // A disabled button does not end the box.
                if (!bEnabled[1])
                    Button(live, 1)->click();
                EXPECT_TRUE(live.GetDialogWidget()->isVisible());
                // This click is what ends the box, so every mask in the table keeps bit 4 set; a
                // disabled first button would ignore it.
                QTest::mouseClick(Button(live, 0), Qt::LeftButton);
            });
        // Index 0 stands for a dropped choice, and then only the second and third buttons are
        // checked for not being the default.
        if (c.nExpectedDefault != 0) {
            EXPECT_TRUE(bDefaults[c.nExpectedDefault]);
            EXPECT_FALSE(bDefaults[0]);
        } else {
            EXPECT_FALSE(bDefaults[1]);
            EXPECT_FALSE(bDefaults[2]);
        }
        EXPECT_EQ(bEnabled[0], (c.nEnabled & 4) != 0);
        EXPECT_EQ(bEnabled[1], (c.nEnabled & 2) != 0);
        EXPECT_EQ(bEnabled[2], (c.nEnabled & 1) != 0);
    }
}

} // namespace

// Escape and the close box of a three-button text box: the second button's
// answer unless the caller gives one of their own.
TEST_F(CheckedMessageBoxTest, EscapeAnswerOfTheTextBox)
{
    struct Case
    {
        // 0 means no answer of the caller's own, which leaves the 7 of the second button.
        int nEscapeAnswer;
        Action action;
        INT_PTR nExpected;
    };
    // An own answer of 2 replaces the result of Esc and the close box only: the last row clicks
    // the second button and still gets 7.
    const Case cases[] = {
        {0, Action::Esc, 7}, {0, Action::CloseBox, 7}, {2, Action::Esc, 2},
        {2, Action::CloseBox, 2}, {2, Action::Second, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nEscapeAnswer << " action " << static_cast<int>(c.action));
        int nCheck = 0;
        const INT_PTR nResult = Run(
            [&]() {
                return ShowCheckedMessageBoxWithText(kTitleId, kTextId, kCheckId, "Apply", "Discard", "Cancel",
                                                     &nCheck, c.nEscapeAnswer);
            },
            [&](CDialog& live) { Perform(live, c.action); });
        EXPECT_EQ(nResult, c.nExpected);
    }
}
