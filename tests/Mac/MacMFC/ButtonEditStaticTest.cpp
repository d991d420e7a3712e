/*
 * Checks the button, static and edit wrappers against the real Qt widgets beneath them. The
 * fixture registers the controls and attaches a ClickParent to a plain QWidget. Tests then either
 * create controls under that parent or build Qt widgets themselves and let wrappers find or attach
 * to them. Results are read from both sides, through the wrapper and directly from the widget, and
 * signal spies show that changes made through the wrapper stay silent.
 */
#include "BVQtWidgets.h"
#include "Controls/Button.h"
#include "Controls/Edit.h"
#include "Controls/Static.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <memory>

using namespace bv;

namespace button_edit_static_test {

// Counts the static's click notifications through the parent's map.
class ClickParent : public CWnd
{
    DECLARE_MESSAGE_MAP()
public:
    // Public so that the click test can reset it between its cases.
    int clicks = 0;
    void OnStaticClicked() { ++clicks; }
};

// Only a click from control 700 is counted, so the click test has to create its static with that
// id.
BEGIN_MESSAGE_MAP(ClickParent, CWnd)
    ON_CONTROL(STN_CLICKED, 700, OnStaticClicked)
END_MESSAGE_MAP()

class ControlsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These come before any control is created or looked up. SetUp runs for each test, so the
        // calls must bear repetition.
        RegisterButtonControls();
        RegisterStaticControls();
        RegisterEditControls();
        form = std::make_unique<QWidget>();
        form->resize(300, 200);
        ASSERT_TRUE(parent.Attach(form.get()));
    }
    void TearDown() override
    {
        // The children go while the parent still has its window. Detach then lets go of the form,
        // which the unique_ptr owns and deletes.
        parent.DestroyChildren();
        parent.Detach();
    }

    static ControlID IdOf(QWidget* w)
    {
        ControlID id;
        GetControlID(w, id);
        return id;
    }

    // Declared first, so it is constructed before and destroyed after the form; Qt needs the
    // application object in place before a QWidget is created.
    bvtest::ScopedGuiApp m_app;
    std::unique_ptr<QWidget> form;
    ClickParent parent;
    CRect rect{0, 0, 80, 20};
};

} // namespace button_edit_static_test

using namespace button_edit_static_test;
using ButtonEditStaticTest = ControlsFixture;

TEST_F(ButtonEditStaticTest, ButtonTypesBuildTheirWidgets)
{
    // For a refused style only the first two fields count. A group box is a CButton but carries
    // the static kind, and BS_GROUPRADIOBUTTON does not take over the caption, so its expected
    // text is empty.
    struct Case
    {
        DWORD style;
        BOOL created;
        const char* className;
        std::uint32_t kind;
        const char* text;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, TRUE, "QPushButton", ControlKind::Bton, "Go"},
        {BS_AUTOCHECKBOX, TRUE, "QCheckBox", ControlKind::CBox, "Go"},
        {BS_GROUPBOX, TRUE, "QGroupBox", ControlKind::STTC, "Go"},
        {BS_AUTORADIOBUTTON, TRUE, "QRadioButton", ControlKind::RBut, "Go"},
        {BS_GROUPRADIOBUTTON, TRUE, "bv::BVQtRadioButtonG", ControlKind::GBut, ""},
        {BS_CHECKBOX, FALSE, nullptr, 0, nullptr},
        {BS_AUTO3STATE, FALSE, nullptr, 0, nullptr},
        {0xF, FALSE, nullptr, 0, nullptr},
    };
    // Each case takes a new id, 501 to 508, refused ones included, so GetDlgItem cannot meet a
    // control from an earlier case.
    int nID = 500;
    for (const Case& c : cases) {
        auto button = std::make_unique<CButton>();
        EXPECT_EQ(button->Create("Go", c.style | WS_VISIBLE, rect, &parent, ++nID), c.created) << c.style;
        if (!c.created) {
            // A failed Create must leave the wrapper without a window.
            EXPECT_EQ(button->m_hWnd, nullptr);
            continue;
        }
        QWidget* w = button->m_hWnd;
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(w->parentWidget(), form.get());
        EXPECT_EQ(IdOf(w).kind, c.kind);
        EXPECT_EQ(IdOf(w).id, static_cast<std::uint32_t>(nID));
        // A window made by Create does not count as an attachment.
        EXPECT_EQ(button->m_nAttachCount, 0);
        // QGroupBox is not a QAbstractButton and keeps its caption as a title, so it needs its own
        // branch.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(c.text));
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), QString::fromUtf8(c.text));
        }
        // The parent must return the same wrapper object, not a new one around the widget.
        EXPECT_EQ(parent.GetDlgItem(nID), button.get());
    }
}

TEST_F(ButtonEditStaticTest, SetCheckChangesStateWithoutSignals)
{
    CButton check;
    ASSERT_TRUE(check.Create("c", BS_AUTOCHECKBOX, rect, &parent, 601));
    CButton push;
    ASSERT_TRUE(push.Create("p", BS_PUSHBUTTON, rect, &parent, 602));
    auto* pPush = qobject_cast<QPushButton*>(push.m_hWnd);
    ASSERT_FALSE(pPush->isCheckable());
    // m_hWnd is a plain QWidget pointer, which has no toggled member to point at, so the signal is
    // given by its string form.
    QSignalSpy checkSpy(check.m_hWnd, SIGNAL(toggled(bool)));
    QSignalSpy pushSpy(pPush, &QAbstractButton::toggled);

    // Any nonzero value here means checked: 2 goes in and 1 comes out.
    check.SetCheck(2);
    EXPECT_EQ(check.GetCheck(), 1);
    // Qt ignores setChecked on a button that is not checkable, so SetCheck has to make it
    // checkable first.
    push.SetCheck(1);
    EXPECT_TRUE(pPush->isCheckable());
    EXPECT_EQ(push.GetCheck(), 1);
    check.SetCheck(0);
    EXPECT_EQ(check.GetCheck(), 0);
    EXPECT_EQ(checkSpy.count(), 0);
    EXPECT_EQ(pushSpy.count(), 0);
    // Signals may be held back only during the change; afterwards the button must emit again.
    EXPECT_FALSE(pPush->signalsBlocked());

    // A static through a button object: not a button.
    QLabel* pLabel = new QLabel(form.get());
    CButton onLabel;
    ASSERT_TRUE(onLabel.Attach(pLabel));
    onLabel.SetCheck(1);
    EXPECT_EQ(onLabel.GetCheck(), 0);
    // The label belongs to the form, so the wrapper lets go of it before leaving scope.
    onLabel.Detach();
}

TEST_F(ButtonEditStaticTest, ButtonStyleKeepsTheLowByte)
{
    CButton button;
    ASSERT_TRUE(button.Create("b", BS_PUSHBUTTON, rect, &parent, 610));
    // 0x10B is stored whole as the window style, while GetButtonStyle returns its low byte, 0x0B.
    button.SetButtonStyle(0x10B);
    EXPECT_EQ(button.GetButtonStyle(), 0x0Bu);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(button.m_hWnd, GWL_STYLE)), 0x10Bu);
}

TEST_F(ButtonEditStaticTest, CheckedRadioButtonOfARange)
{
    auto* r1000 = new QRadioButton(form.get());
    auto* r1002 = new QRadioButton(form.get());
    SetControlID(r1000, ControlID{1000, ControlKind::RBut});
    SetControlID(r1002, ControlID{1002, ControlKind::RBut});
    auto* r1001 = new QRadioButton(form.get());
    // Radio buttons under one parent exclude each other by default. Without this, checking 1000
    // would uncheck 1002, and the case with both checked could not arise.
    r1000->setAutoExclusive(false);
    r1001->setAutoExclusive(false);
    r1002->setAutoExclusive(false);

    // 1001 carries no id yet: it answers as "not a button".
    EXPECT_EQ(parent.GetCheckedRadioButton(1000, 1002), 1001);
    SetControlID(r1001, ControlID{1001, ControlKind::RBut});
    EXPECT_EQ(parent.GetCheckedRadioButton(1000, 1002), 0);
    r1002->setChecked(true);
    EXPECT_EQ(parent.GetCheckedRadioButton(1000, 1002), 1002);
    r1000->setChecked(true);
    // Both are checked now, and the lowest id in the range wins.
    EXPECT_EQ(parent.GetCheckedRadioButton(1000, 1002), 1000);
    // With the first id above the last the range is empty, so the answer is 0 although both ends
    // are checked.
    EXPECT_EQ(parent.GetCheckedRadioButton(1002, 1000), 0);
}

TEST_F(ButtonEditStaticTest, EditSelectionAndAlignment)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_RIGHT, rect, &parent, 620));
    auto* pEdit = qobject_cast<QLineEdit*>(edit.m_hWnd);
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(IdOf(pEdit).kind, ControlKind::Edit);
    // The mask drops the vertical flags, which would otherwise spoil the comparison.
    EXPECT_EQ(pEdit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(edit.m_nAttachCount, 0);
    pEdit->setText(QStringLiteral("abcdefgh"));
    // Installed after setText, so that only the SetSel calls are observed.
    QSignalSpy spy(pEdit, &QLineEdit::selectionChanged);

    edit.SetSel(0, -1);
    EXPECT_EQ(pEdit->selectedText(), QStringLiteral("abcdefgh"));
    // A start of -1 removes the selection, while an end of -1 above selects to the end of the
    // text.
    edit.SetSel(-1, 0);
    EXPECT_FALSE(pEdit->hasSelectedText());
    // The second argument acts as a length here: start 2 and length 3 select "cde". As an end
    // position it would select just "c".
    edit.SetSel(2, 3);
    EXPECT_EQ(pEdit->selectionStart(), 2);
    EXPECT_EQ(pEdit->selectedText(), QStringLiteral("cde"));
    EXPECT_EQ(spy.count(), 0);

    struct Case
    {
        DWORD style;
        Qt::Alignment align;
    };
    int nID = 630;
    // The edit and static alignment styles share their numeric values, so one table serves both
    // controls. Each round uses two ids, one for each.
    for (const Case& c : {Case{ES_LEFT, Qt::AlignLeft}, Case{ES_CENTER, Qt::AlignHCenter}, Case{SS_RIGHT, Qt::AlignRight}}) {
        CEdit e;
        ASSERT_TRUE(e.Create(c.style, rect, &parent, ++nID));
        EXPECT_EQ(qobject_cast<QLineEdit*>(e.m_hWnd)->alignment() & Qt::AlignHorizontal_Mask, c.align);
        CStatic s;
        ASSERT_TRUE(s.Create("t", c.style, rect, &parent, ++nID));
        auto* pLabel = qobject_cast<QLabel*>(s.m_hWnd);
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->text(), QStringLiteral("t"));
        EXPECT_EQ(pLabel->alignment() & Qt::AlignHorizontal_Mask, c.align);
        EXPECT_EQ(IdOf(pLabel).kind, ControlKind::STTC);
    }

    // Without a live widget nothing happens.
    CEdit detached;
    detached.SetSel(0, -1);
    EXPECT_EQ(detached.m_hWnd, nullptr);
}

TEST_F(ButtonEditStaticTest, FormWidgetsGetTheControlWrappers)
{
    struct Case
    {
        QWidget* widget;
        std::uint32_t kind;
        const char* className;
    };
    // The form owns these widgets. All three button kinds share the CButton wrapper.
    const Case cases[] = {{new QPushButton(form.get()), ControlKind::Bton, "CButton"},
                          {new QCheckBox(form.get()), ControlKind::CBox, "CButton"},
                          {new QRadioButton(form.get()), ControlKind::RBut, "CButton"},
                          {new QLabel(form.get()), ControlKind::STTC, "CStatic"},
                          {new QLineEdit(form.get()), ControlKind::Edit, "CEdit"}};
    int nID = 800;
    for (const Case& c : cases) {
        // The lookup goes by id, so the id has to be set before GetDlgItem can find the widget and
        // supply a wrapper for it.
        SetControlID(c.widget, ControlID{static_cast<std::uint32_t>(++nID), c.kind});
        CWnd* pWrapper = parent.GetDlgItem(nID);
        ASSERT_NE(pWrapper, nullptr) << c.className;
        // The runtime class shows the wrapper's real type, which the CWnd pointer hides.
        EXPECT_STREQ(pWrapper->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(pWrapper->m_hWnd, c.widget);
    }
}

TEST_F(ButtonEditStaticTest, NotifyingStaticSendsItsClickToTheParent)
{
    struct Case
    {
        DWORD style;
        int clicks;
        bool accepted;
    };
    // With SS_NOTIFY the press reaches the parent once and is accepted. Without it nothing is sent
    // and the event stays unaccepted.
    for (const Case& c : {Case{SS_NOTIFY, 1, true}, Case{0, 0, false}}) {
        parent.clicks = 0;
        CStatic label;
        ASSERT_TRUE(label.Create("click", c.style | WS_VISIBLE, rect, &parent, 700));
        label.InstallEventFilter({QEvent::MouseButtonPress});
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // sendEvent delivers before it returns, so the count and the accepted flag can be checked
        // at once. The press alone is the click; no release follows.
        QApplication::sendEvent(label.m_hWnd, &press);
        EXPECT_EQ(parent.clicks, c.clicks) << c.style;
        EXPECT_EQ(press.isAccepted(), c.accepted) << c.style;
        // Frees id 700 for the next case.
        label.DestroyWindow();
    }
}

TEST_F(ButtonEditStaticTest, BlackFrameDrawsItsFrameOtherTypesAreLeftToQt)
{
    auto* frame = new BVQtPaintFrame(form.get());
    frame->resize(20, 12);
    SetControlID(frame, ControlID{710, ControlKind::STTC});
    CStatic black;
    ASSERT_TRUE(black.Attach(frame));
    // Ties the widget's painting to the wrapper, whose style decides what is drawn.
    frame->SetOwner(&black);
    SetWindowLongA(frame, GWL_STYLE, static_cast<LONG>(SS_BLACKFRAME));
    // The white background gives pixels that the frame does not cover a known colour.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);

    const QImage image = frame->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    // The widget is 20 by 12, so this is the opposite corner. White at (1, 1) below shows that the
    // frame is one pixel thick, and white at (10, 6) that the inside is not filled.
    EXPECT_EQ(image.pixelColor(19, 11), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(10, 6), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));

    // Only the style changes, so the white corner afterwards shows that the black came from
    // SS_BLACKFRAME.
    SetWindowLongA(frame, GWL_STYLE, static_cast<LONG>(SS_LEFT));
    const QImage plain = frame->grab().toImage();
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::white));
    // The frame lives on in the form after the wrapper leaves scope, so it must not keep a pointer
    // to it.
    frame->SetOwner(nullptr);
    black.Detach();

    CStatic detached;
    detached.OnDraw(nullptr); // no device context: nothing
}
