/*
 * Runs the DDX and DDV functions against real Qt controls and checks what reaches the variables,
 * the controls and the message box. A form with one control of each tested kind is attached to a
 * window whose DoDataExchange calls whatever the test supplies, and UpdateData starts it in either
 * direction: TRUE reads the controls, FALSE writes them. Message boxes and prompt texts are
 * replaced by functions that record the call and return fixed strings, so a refused input can be
 * examined without a dialog. These replacements are global and have to be undone after each test.
 */
#include "AfxGlobals.h"
#include "AfxString.h"
#include "BVQtWidgets.h"
#include "Controls/Edit.h"
#include "DataExchange.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace data_exchange_test {

struct ShownBox
{
    std::string text;
    UINT type;
    UINT help;
};
// Global because the message box handler is a plain function and cannot carry a pointer to the
// fixture. Tests that cause several messages clear it between cases.
std::vector<ShownBox> g_boxes;

int RecordBox(LPCSTR text, UINT type, UINT help)
{
    // A std::string must not be built from a null pointer, so a missing text is stored as "".
    // Returning IDOK at once keeps the test from waiting for a user.
    g_boxes.push_back(ShownBox{text ? text : "", type, help});
    return IDOK;
}

CString Prompt(UINT nID)
{
    switch (nID) {
    case 61712: return CString("Please enter an integer");
    case 61713: return CString("Please enter an real value");
    // The placeholders are left for the DDV functions to fill in. Other ids return an empty
    // string.
    case 61714: return CString("Please enter an integer between %d and %d.");
    case 61716: return CString("Please enter text shorter than %1 characters");
    default: return CString();
    }
}

// A window whose exchange is a callable, so each test lists its own calls.
class ExchangeWnd : public CWnd
{
public:
    std::function<void(CDataExchange*)> exchange;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Calling an empty std::function throws, so a window without an exchange simply does
        // nothing.
        if (exchange)
            exchange(pDX);
    }
};

class DataExchangeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataExchange();
        // Kept so that TearDown can put back whatever was installed before.
        m_oldHandler = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&RecordBox);
        SetResourceStringProvider(&Prompt);
        g_boxes.clear();

        form = std::make_unique<QWidget>();
        form->resize(300, 300);
        edit = Add<QLineEdit>(100, ControlKind::Edit);
        other = Add<QLineEdit>(101, ControlKind::Edit);
        label = Add<QLabel>(110, ControlKind::STTC);
        check = Add<QCheckBox>(120, ControlKind::CBox);
        radio = Add<QRadioButton>(130, ControlKind::RBut);
        group = new QButtonGroup(form.get());
        for (int i = 0; i < 3; ++i) {
            // The ids run from 140 to 142. The buttons belong to one QButtonGroup, and their
            // position in it is the index DDX_Radio works with.
            groupButtons.push_back(Add<BVQtRadioButtonG>(140 + i, ControlKind::GBut));
            group->addButton(groupButtons.back());
        }
        combo = Add<QComboBox>(150, ControlKind::Comb);
        combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        editCombo = Add<QComboBox>(151, ControlKind::ComE);
        editCombo->setEditable(true);
        slider = Add<QSlider>(160, ControlKind::Slid);
        slider->setRange(0, 100);
        groupBox = Add<QGroupBox>(170, ControlKind::GBox);
        push = Add<QPushButton>(171, ControlKind::Bton);
        ASSERT_TRUE(wnd.Attach(form.get()));
    }

    void TearDown() override
    {
        // Detaches while the form still exists; the fixture's members are destroyed only after
        // this.
        wnd.Detach();
        AfxSetMessageBoxHandler(m_oldHandler);
        SetResourceStringProvider(nullptr);
    }

    template <class T>
    T* Add(int nID, std::uint32_t kind)
    {
        // The form owns the new control, so the fixture keeps plain pointers. The kind has to suit
        // T, as it is stored with the id and identifies the control for the exchange.
        auto* w = new T(form.get());
        SetControlID(w, ControlID{static_cast<std::uint32_t>(nID), kind});
        return w;
    }

    BOOL Exchange(BOOL bSave, std::function<void(CDataExchange*)> fn)
    {
        // The callable stays stored after the return, and its captures refer to the caller's
        // locals. UpdateData should therefore be started through this helper, which replaces the
        // callable first.
        wnd.exchange = std::move(fn);
        return wnd.UpdateData(bSave);
    }

    // Shown and active, so that focus changes are observable.
    void ShowForm()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }

    // The order of the members matters: they are destroyed from the bottom up, so the window goes
    // before the form and the form before the application.
    bvtest::ScopedGuiApp m_app;
    AfxMessageBoxHandler m_oldHandler = nullptr;
    std::unique_ptr<QWidget> form;
    ExchangeWnd wnd;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    QLabel* label = nullptr;
    QCheckBox* check = nullptr;
    QRadioButton* radio = nullptr;
    QButtonGroup* group = nullptr;
    std::vector<BVQtRadioButtonG*> groupButtons;
    QComboBox* combo = nullptr;
    QComboBox* editCombo = nullptr;
    QSlider* slider = nullptr;
    QGroupBox* groupBox = nullptr;
    QPushButton* push = nullptr;
};

} // namespace data_exchange_test

using namespace data_exchange_test;
using DataExchangeTest = DataExchangeFixture;

TEST_F(DataExchangeTest, IntegerTextsAcceptOnlyDigitsAndALeadingMinus)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    // An empty text and a lone minus read as 0, while a plus sign, a space, a point or a minus
    // further on is refused. A number beyond int, such as 99999999999, is no error but becomes the
    // largest int.
    const Case cases[] = {{"-12", true, -12}, {"", true, 0},        {"007", true, 7},
                          {"-", true, 0},     {"1-2", false, 0},    {"+5", false, 0},
                          {" 5", false, 0},   {"3.5", false, 0},    {"99999999999", true, 2147483647}};
    for (const Case& c : cases) {
        g_boxes.clear();
        edit->setText(QString::fromUtf8(c.text));
        // A value that no case yields, so an untouched variable can be recognised after a failure.
        int value = 4242;
        int after = 0;
        const BOOL result = Exchange(TRUE, [&](CDataExchange* pDX) {
            DDX_Text(pDX, 100, value);
            // Stays 0 when the text is refused: the failure leaves the callable at once, so later
            // exchanges in the same DoDataExchange do not run.
            after = 1;
        });
        EXPECT_EQ(result, c.ok ? TRUE : FALSE) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_TRUE(g_boxes.empty()) << c.text;
        } else {
            EXPECT_EQ(value, 4242) << c.text;
            EXPECT_EQ(after, 0) << "calls after the failing one ran: " << c.text;
            ASSERT_EQ(g_boxes.size(), 1u) << c.text;
            EXPECT_EQ(g_boxes[0].text, "Please enter an integer");
            EXPECT_EQ(g_boxes[0].type, 0u);
            EXPECT_EQ(g_boxes[0].help, 61712u);
        }
    }
}

TEST_F(DataExchangeTest, NumbersLoadFormattedAndReadBack)
{
    int i = -7;
    // Above the largest int, so it would appear negative if it were formatted as signed.
    unsigned int u = 4000000000u;
    long l = 123;
    double d = 2.0;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 100, i);
        DDX_Text(pDX, 101, u);
        DDX_Text(pDX, 110, d);
    }));
    EXPECT_EQ(edit->text(), QStringLiteral("-7"));
    EXPECT_EQ(other->text(), QStringLiteral("4000000000"));
    // Doubles are written with two decimals, 2.0 as "2.00".
    EXPECT_EQ(label->text(), QStringLiteral("2.00"));
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Text(pDX, 100, l); }));
    EXPECT_EQ(edit->text(), QStringLiteral("123"));

    // Unsigned keeps the bits of the parsed int.
    other->setText(QStringLiteral("-1"));
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Text(pDX, 101, u); }));
    EXPECT_EQ(u, 0xFFFFFFFFu);
}

TEST_F(DataExchangeTest, RealTextsStopAtTheFirstUnusableCharacter)
{
    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    // A comma or a second point ends the number, so "3,5" gives 3 and "1.2.3" gives 1.2. A letter
    // or a minus after the digits refuses the whole text, which rules out exponents such as "1e3".
    const Case cases[] = {{"3,5", true, 3.0},   {"2.25", true, 2.25}, {"-0.5", true, -0.5}, {"", true, 0.0},
                          {"1.2.3", true, 1.2}, {".5", true, 0.5},    {"1e3", false, 0.0}, {"5-", false, 0.0}};
    for (const Case& c : cases) {
        g_boxes.clear();
        edit->setText(QString::fromUtf8(c.text));
        double value = 99.0;
        EXPECT_EQ(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Text(pDX, 100, value); }), c.ok ? TRUE : FALSE)
            << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(value, 99.0);
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, "Please enter an real value");
            EXPECT_EQ(g_boxes[0].help, 61713u);
        }
    }
}

TEST_F(DataExchangeTest, RangeFailureShowsBoundsAndFocusesTheControl)
{
    ShowForm();
    // Puts the focus elsewhere first, so that finding it on the edit afterwards proves it was
    // moved.
    other->setFocus();
    edit->setText(QStringLiteral("11"));
    int value = 0;
    EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 100, value);
        // DDV_MinMaxInt gets a value but no control id. It acts on the control of the exchange
        // before it, so it has to follow its DDX_Text directly. Here 11 exceeds 10 and the focus
        // goes to control 100.
        DDV_MinMaxInt(pDX, value, 1, 10);
    }));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Please enter an integer between 1 and 10.");
    EXPECT_EQ(g_boxes[0].type, 0x30u);
    EXPECT_EQ(g_boxes[0].help, 61714u);
    EXPECT_EQ(QApplication::focusWidget(), edit);

    // Loading writes the same value without complaint.
    g_boxes.clear();
    value = 11;
    // Range checks apply to reading only: 11 is written although it lies outside 1 to 10.
    EXPECT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 101, value);
        DDV_MinMaxInt(pDX, value, 1, 10);
    }));
    EXPECT_EQ(other->text(), QStringLiteral("11"));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DataExchangeTest, RangePromptIsNotUsedAsAFormat)
{
    SetResourceStringProvider([](UINT nID) {
        // Only the two %d are replaced, giving "%s 1..10 %n". Passed to a printf function, the %s
        // and %n would make it read arguments that were not supplied.
        return nID == 61714 ? CString("%s %d..%d %n") : CString();
    });
    edit->setText(QStringLiteral("0"));
    int value = 0;
    EXPECT_FALSE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 100, value);
        DDV_MinMaxInt(pDX, value, 1, 10);
    }));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "%s 1..10 %n");
}

TEST_F(DataExchangeTest, MaxCharsCountsBytesOfTheText)
{
    struct Case
    {
        QString text;
        int max;
        bool ok;
    };
    // The limit itself is allowed: five bytes pass and six fail. The last text has three
    // characters of two bytes each, so it fails with 6 against 5.
    const Case cases[] = {{QStringLiteral("abcde"), 5, true},
                          {QStringLiteral("abcdef"), 5, false},
                          {QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9"), 5, false}};
    for (const Case& c : cases) {
        g_boxes.clear();
        edit->setText(c.text);
        CString value;
        EXPECT_EQ(Exchange(TRUE,
                           [&](CDataExchange* pDX) {
                               DDX_Text(pDX, 100, value);
                               DDV_MaxChars(pDX, value, c.max);
                           }),
                  c.ok ? TRUE : FALSE);
        if (!c.ok) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0].text, "Please enter text shorter than 5 characters");
            EXPECT_EQ(g_boxes[0].type, 0x30u);
            EXPECT_EQ(g_boxes[0].help, 61716u);
        }
    }
    // The text travels as UTF-8.
    edit->setText(QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    CString value;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Text(pDX, 100, value); }));
    // Three characters arrive as five bytes, because each accented letter takes two.
    EXPECT_STREQ(value.GetString(), "\xC3\xA9t\xC3\xA9");
}

TEST_F(DataExchangeTest, TextsOfGroupBoxesAndButtonsAreWrittenOnly)
{
    CString title("Title");
    CString caption("Caption");
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 170, title);
        DDX_Text(pDX, 171, caption);
    }));
    EXPECT_EQ(groupBox->title(), QStringLiteral("Title"));
    EXPECT_EQ(push->text(), QStringLiteral("Caption"));
    CString read("unchanged");
    // Reading from a button succeeds but leaves the variable alone, so one DoDataExchange can
    // serve both directions.
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Text(pDX, 171, read); }));
    EXPECT_STREQ(read.GetString(), "unchanged");
}

TEST_F(DataExchangeTest, ChecksResetValuesAboveTwo)
{
    struct Case
    {
        int member;
        int memberAfter;
        Qt::CheckState state;
    };
    for (const Case& c : {Case{5, 0, Qt::Unchecked}, Case{1, 1, Qt::Checked}, Case{2, 2, Qt::PartiallyChecked},
                          Case{0, 0, Qt::Unchecked}}) {
        // Starts from a state other than the expected one, so that a load without effect is
        // noticed.
        check->setCheckState(c.state == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        int value = c.member;
        ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Check(pDX, 120, value); }));
        // The load changes the variable too: 5 is set to 0 by reference, and the box is unchecked.
        EXPECT_EQ(value, c.memberAfter);
        EXPECT_EQ(check->checkState(), c.state) << c.member;
        int read = -1;
        ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Check(pDX, 120, read); }));
        EXPECT_EQ(read, c.memberAfter);
    }
}

TEST_F(DataExchangeTest, RadiosByButtonAndByGroup)
{
    int index = 7;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 140, index); }));
    // The 7 is overwritten: a group with no checked button reads as -1.
    EXPECT_EQ(index, -1); // none checked

    index = 2;
    // The id only names the group, and the index counts within it. Id 141 with index 2 checks the
    // third button, and reading through id 140 gives the same index.
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 141, index); }));
    EXPECT_TRUE(groupButtons[2]->isChecked());
    index = 3; // not a valid index: nothing changes
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 141, index); }));
    EXPECT_TRUE(groupButtons[2]->isChecked());
    index = -1;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 140, index); }));
    EXPECT_EQ(index, 2);

    // A radio button exchanged by itself is treated like a check box, with 0 and 1 for its state
    // and not an index.
    int single = 4; // above two: reset, unchecked
    radio->setChecked(true);
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 130, single); }));
    EXPECT_EQ(single, 0);
    EXPECT_FALSE(radio->isChecked());
    radio->setChecked(true);
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Radio(pDX, 130, single); }));
    EXPECT_EQ(single, 1);
}

TEST_F(DataExchangeTest, CombosSlidersAndMissingControls)
{
    int index = 1;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBIndex(pDX, 150, index); }));
    EXPECT_EQ(combo->currentIndex(), 1);
    // The three items have the indexes 0 to 2. With 3 the selection stays as it was and the
    // exchange still succeeds, while -1 below is valid and clears the selection.
    index = 3; // out of range: refused
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBIndex(pDX, 150, index); }));
    EXPECT_EQ(combo->currentIndex(), 1);
    index = -1;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBIndex(pDX, 150, index); }));
    EXPECT_EQ(combo->currentIndex(), -1);

    CString text("three");
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBString(pDX, 150, text); }));
    // In a list that cannot be edited, the string selects the item with the same text, here the
    // third.
    EXPECT_EQ(combo->currentIndex(), 2);
    // Only an editable combo box has this id.
    CString typed("typed");
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_CBString(pDX, 151, typed); }));
    EXPECT_EQ(editCombo->currentText(), QStringLiteral("typed"));
    CString read;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_CBString(pDX, 151, read); }));
    EXPECT_STREQ(read.GetString(), "typed");

    int pos = 42;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Slider(pDX, 160, pos); }));
    EXPECT_EQ(slider->value(), 42);
    slider->setValue(17);
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Slider(pDX, 160, pos); }));
    EXPECT_EQ(pos, 17);

    // A missing control is skipped; the id is still the last one.
    int missing = 5;
    int lastId = 0;
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 999, missing);
        // Read inside the callable, because the CDataExchange is passed in for the duration of the
        // call.
        lastId = pDX->m_idLastControl;
    }));
    EXPECT_EQ(missing, 5);
    EXPECT_EQ(lastId, 999);
}

TEST_F(DataExchangeTest, LoadingEmitsNoSignals)
{
    QSignalSpy editSpy(edit, &QLineEdit::textChanged);
    QSignalSpy checkSpy(check, &QCheckBox::stateChanged);
    QSignalSpy radioSpy(radio, &QRadioButton::toggled);
    QSignalSpy groupSpy(group, &QButtonGroup::buttonToggled);
    QSignalSpy otherButtonSpy(groupButtons[0], &QAbstractButton::toggled);
    QSignalSpy comboSpy(combo, &QComboBox::currentIndexChanged);
    QSignalSpy editComboSpy(editCombo, &QComboBox::currentTextChanged);
    QSignalSpy sliderSpy(slider, &QSlider::valueChanged);
    // Checks the first button so that loading index 1 has to uncheck it; that button must stay
    // silent too. The signals this causes are cleared before the exchange.
    groupButtons[0]->setChecked(true);
    otherButtonSpy.clear();
    groupSpy.clear();

    int n = 12;
    double d = 1.5;
    int c = 1;
    int r = 1;
    int g = 1;
    int idx = 2;
    CString s("x");
    int pos = 30;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) {
        DDX_Text(pDX, 100, n);
        DDX_Text(pDX, 110, d);
        DDX_Check(pDX, 120, c);
        DDX_Radio(pDX, 130, r);
        DDX_Radio(pDX, 140, g);
        DDX_CBIndex(pDX, 150, idx);
        DDX_CBString(pDX, 151, s);
        DDX_Slider(pDX, 160, pos);
    }));
    // Confirms that the values arrived; without that, the missing signals would prove nothing.
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_TRUE(groupButtons[1]->isChecked());
    EXPECT_FALSE(groupButtons[0]->isChecked());
    EXPECT_EQ(slider->value(), 30);
    for (QSignalSpy* spy : {&editSpy, &checkSpy, &radioSpy, &groupSpy, &otherButtonSpy, &comboSpy,
                            &editComboSpy, &sliderSpy})
        EXPECT_EQ(spy->count(), 0) << spy->signal().constData();
    // The silence must end with the exchange, or the user's later changes would go unnoticed.
    EXPECT_FALSE(edit->signalsBlocked());
    EXPECT_FALSE(group->signalsBlocked());
}

TEST_F(DataExchangeTest, ControlBindsTheObjectAndReplacesATemporaryWrapper)
{
    RegisterEditControls();
    // Asking for the control before it is bound creates a temporary wrapper, which DDX_Control
    // then has to replace with the caller's object.
    CWnd* pTemporary = wnd.GetDlgItem(100);
    ASSERT_NE(pTemporary, nullptr);
    EXPECT_TRUE(pTemporary->m_bTemporary);

    CEdit control;
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Control(pDX, 100, control); }));
    EXPECT_EQ(control.m_hWnd, edit);
    // Binding also makes the object a child of the window, so GetDlgItem now returns it and not
    // the wrapper.
    EXPECT_EQ(control.GetParent(), &wnd);
    EXPECT_EQ(wnd.GetDlgItem(100), &control);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &control);
    // A second exchange keeps the binding.
    ASSERT_TRUE(Exchange(TRUE, [&](CDataExchange* pDX) { DDX_Control(pDX, 100, control); }));
    EXPECT_EQ(wnd.GetDlgItem(100), &control);

    // A form inside a control is not a framework window: nothing is bound.
    CEdit unbound;
    // Giving the form a control id of its own makes it count as a control. The exchange still
    // succeeds, but the object stays without a widget. Clearing the property afterwards turns the
    // form back into an ordinary one.
    SetControlID(form.get(), ControlID{1, ControlKind::Edit});
    ASSERT_TRUE(Exchange(FALSE, [&](CDataExchange* pDX) { DDX_Control(pDX, 101, unbound); }));
    EXPECT_EQ(unbound.m_hWnd, nullptr);
    form->setProperty(kControlIDProperty, QVariant());
    // The bound object is a local and is destroyed before the fixture's window, so it has to leave
    // the window's children and let go of the widget first.
    wnd.RemoveChild(&control);
    control.Detach();
}
