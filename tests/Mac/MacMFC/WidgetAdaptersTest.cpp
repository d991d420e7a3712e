/*
 * Checks widget adapters built on Qt, and the free functions that act on them, by driving real
 * widgets and reading back values, geometry or pixels. The base fixture holds the application
 * object, and a derived one adds an MDI area with four subwindows, one of them hidden. Settings
 * reach the code under test through a global provider, which a scope guard installs and clears
 * again. Small subclasses record what the adapters pass on for drawing, so a test can compare
 * those records or a grabbed image with exact numbers.
 */
#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "SettingsServices.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <map>
#include <vector>

using namespace bv;

namespace widget_adapters_test {

// The member is built before the test body runs and destroyed after the body's locals. Widgets
// made in a test, or held by a derived fixture, therefore live within its lifetime.
class Fixture : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp m_app;
};

// Settings set of the test: a plain map.
class MapSettings : public ISettingsOwner
{
public:
    // An id that was not set reads as -1, which keeps it apart from a stored 0. Testing with count
    // first also stops operator[] from adding an entry on a mere read.
    int GetSettingInt(UINT nID) override { return m_ints.count(nID) ? m_ints[nID] : -1; }
    void SetSettingInt(UINT nID, int nValue) override { m_ints[nID] = nValue; }
    // Booleans share the integer map, so a TRUE written here is visible as 1 in m_ints. An unset
    // id and a stored 0 both read as FALSE.
    BOOL GetSettingBool(UINT nID) override { return m_ints.count(nID) ? (m_ints[nID] != 0) : FALSE; }
    void SetSettingBool(UINT nID, BOOL bValue) override { m_ints[nID] = bValue ? 1 : 0; }
    std::map<UINT, int> m_ints;
};

// The provider keeps the raw pointer, so declare the settings object before this guard; the guard
// is then destroyed first. The destructor installs an empty provider instead of the previous one,
// so nested guards would leave none active.
class ScopedSettings
{
public:
    explicit ScopedSettings(ISettingsOwner* pOwner) { SetSettingsOwnerProvider([pOwner] { return pOwner; }); }
    ~ScopedSettings() { SetSettingsOwnerProvider({}); }
};

// Qt declares stepEnabled as protected; the using-declaration republishes it so that the test can
// query it directly.
class SpinProbe : public BVQtSpinBox
{
public:
    using BVQtSpinBox::stepEnabled;
};

} // namespace widget_adapters_test

using namespace widget_adapters_test;

using WidgetAdaptersTest = Fixture;

TEST_F(WidgetAdaptersTest, SignalBlockerUnblocksEvenWhatWasBlockedAndSkipsTheSpinMirror)
{
    QObject a;
    QObject b;
    b.blockSignals(true);
    BVQtSpinBox spin;
    QLineEdit* mirror = spin.GetMirrorEdit();
    {
        // The list mixes four cases: a free object, one that is already blocked, the mirror edit
        // that has to stay audible, and a null pointer that has to be tolerated.
        SignalBlocker blocker{&a, &b, mirror, nullptr};
        EXPECT_TRUE(a.signalsBlocked());
        EXPECT_TRUE(b.signalsBlocked());
        EXPECT_FALSE(mirror->signalsBlocked());
    }
    EXPECT_FALSE(a.signalsBlocked());
    // The earlier state is not restored: b was blocked before the scope and is unblocked after it.
    EXPECT_FALSE(b.signalsBlocked());
}

TEST_F(WidgetAdaptersTest, AutoSizeListHintsUpToTheRowLimit)
{
    BVQtAutoSizeListWidget list;
    list.SetRowLimit(8);
    // An empty list hints a height of 0, without even the frame.
    EXPECT_EQ(list.sizeHint().height(), 0);
    for (int i = 0; i < 20; ++i) {
        // Passing the list as parent appends the item and hands over its ownership, so nothing is
        // deleted here.
        auto* item = new QListWidgetItem(QStringLiteral("row %1").arg(i), &list);
        item->setSizeHint(QSize(40, 16));
    }
    // Twenty rows of 16 pixels are capped at the limit of 8, giving 8 * 16 = 128, plus the frame
    // at top and bottom.
    EXPECT_EQ(list.sizeHint().height(), 128 + 2 * list.frameWidth());
    // A limit of 0 collapses both hints although the twenty rows are still there.
    list.SetRowLimit(0);
    EXPECT_EQ(list.sizeHint().height(), 0);
    EXPECT_EQ(list.minimumSizeHint().height(), 0);
}

TEST_F(WidgetAdaptersTest, ReversedSpinBoxSwapsArrowsAndSteps)
{
    SpinProbe spin;
    spin.setRange(0, 10);
    spin.setValue(0);
    spin.SetReversed(true);
    // At the minimum of 0 a normal box could only step up. Reversed, the same move is offered as a
    // step down, and stepBy(-1) raises the value to 1.
    EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
    spin.stepBy(-1);
    EXPECT_EQ(spin.value(), 1);
    EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    spin.setValue(10);
    EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepUpEnabled);
    // Read-only overrules the reversal: no step is offered at all.
    spin.setReadOnly(true);
    EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepNone);
    spin.setReadOnly(false);
    // With wrapping there is no end to stop at, so both arrows stay enabled even at the maximum of
    // 10.
    spin.setWrapping(true);
    EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    spin.SetReversed(false);
    spin.setWrapping(false);
    // The value is still 10 here, so the unreversed step of -1 gives 9.
    spin.stepBy(-1);
    EXPECT_EQ(spin.value(), 9);
}

TEST_F(WidgetAdaptersTest, SpinBoxAndMirrorFollowEachOtherWithoutFeedback)
{
    BVQtSpinBox spin;
    spin.setRange(0, 100);
    QSignalSpy values(&spin, &QSpinBox::valueChanged);
    spin.GetMirrorEdit()->setText(QStringLiteral("42"));
    EXPECT_EQ(spin.value(), 42);
    // Spin box and mirror are linked in both directions, so an echo would show up as a second
    // signal. One edit has to give exactly one valueChanged.
    EXPECT_EQ(values.count(), 1);

    values.clear();
    spin.setValue(7);
    EXPECT_EQ(spin.GetMirrorEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(values.count(), 1);
    // Keeping the two in step must not leave the spin box blocked afterwards.
    EXPECT_FALSE(spin.signalsBlocked());

    // A suffix in the spin text does not reset the value through the mirror.
    spin.setSuffix(QStringLiteral(" cm"));
    // The spin text is now "12 cm", which is not a plain integer, so reading it back through the
    // mirror could lose the 12.
    spin.setValue(12);
    EXPECT_EQ(spin.value(), 12);
}

TEST_F(WidgetAdaptersTest, DisablingOneGroupedRadioButtonDisablesTheGroup)
{
    QWidget parent;
    QButtonGroup group;
    std::vector<BVQtRadioButtonG*> buttons;
    for (int i = 0; i < 3; ++i) {
        // The parent widget owns the buttons; the group only refers to them.
        buttons.push_back(new BVQtRadioButtonG(QStringLiteral("b%1").arg(i), &parent));
        group.addButton(buttons.back());
    }
    // The enabled state spreads from whichever member changes: button 1 disables the three, button
    // 2 enables them again.
    buttons[1]->setEnabled(false);
    for (auto* button : buttons)
        EXPECT_FALSE(button->isEnabled());
    buttons[2]->setEnabled(true);
    for (auto* button : buttons)
        EXPECT_TRUE(button->isEnabled());

    EXPECT_EQ(GetGroupCheckedIndex(buttons[0]), -1);
    // Any of these buttons can stand for the group: the index is set through button 0 and read
    // through button 1.
    SetGroupCheckedIndex(buttons[0], 2);
    EXPECT_EQ(GetGroupCheckedIndex(buttons[1]), 2);
    SetGroupCheckedIndex(buttons[0], 7); // out of range: nothing
    EXPECT_EQ(GetGroupCheckedIndex(buttons[1]), 2);
    QRadioButton loose(&parent);
    // A button outside a group gives -1, the same answer as a group with nothing checked.
    EXPECT_EQ(GetGroupCheckedIndex(&loose), -1);
}

namespace widget_adapters_test {
struct MdiFixture : Fixture
{
    void SetUp() override
    {
        area.resize(400, 300);
        for (int i = 0; i < 4; ++i) {
            // The area owns the subwindow it creates around the widget, so the pointers in subs
            // are valid only while the area lives.
            QMdiSubWindow* sub = area.addSubWindow(new QWidget);
            sub->setGeometry(10 + i, 20 + i, 50, 50);
            subs.push_back(sub);
        }
        area.show();
        for (auto* sub : subs)
            sub->show();
        // Hiding comes after the loop that shows the windows, which would otherwise bring this one
        // back. The visible order is then 0, 1, 3. The reference geometry is read last, so changes
        // made by showing are already in it.
        subs[2]->hide();
        hiddenGeometry = subs[2]->geometry();
    }
    BVQtMdiArea area;
    std::vector<QMdiSubWindow*> subs;
    QRect hiddenGeometry;
};
} // namespace widget_adapters_test

using WidgetAdaptersMdiTest = MdiFixture;

TEST_F(WidgetAdaptersMdiTest, RowsAndColumnsShareTheAreaAmongVisibleWindows)
{
    ASSERT_EQ(GetVisibleMdiSubWindows(&area).size(), 3);
    // Three visible windows share 300 pixels of height, 100 each at full width. The hidden one
    // leaves no gap, so window 3 takes the third row at y = 200.
    ArrangeMdiWindowsInRows(&area);
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, 400, 100));
    EXPECT_EQ(subs[1]->geometry(), QRect(0, 100, 400, 100));
    EXPECT_EQ(subs[3]->geometry(), QRect(0, 200, 400, 100));
    EXPECT_EQ(subs[2]->geometry(), hiddenGeometry);

    // 400 / 3 is 133 in whole numbers, so the columns start at 0, 133 and 266 and one pixel at the
    // right stays unused.
    ArrangeMdiWindowsInColumns(&area);
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, 133, 300));
    EXPECT_EQ(subs[1]->geometry(), QRect(133, 0, 133, 300));
    EXPECT_EQ(subs[3]->geometry(), QRect(266, 0, 133, 300));
}

TEST_F(WidgetAdaptersMdiTest, TabbedModeStoresTheSettingAndFreezesArrangements)
{
    MapSettings settings;
    ScopedSettings scoped(&settings);
    SetMdiTabbedMode(&area, TRUE);
    EXPECT_EQ(settings.m_ints[8350], 1);
    EXPECT_TRUE(IsMdiAreaTabbed(&area));
    EXPECT_TRUE(area.tabsClosable());
    // Three windows are visible, but in tabbed mode none counts as arrangeable.
    EXPECT_FALSE(HasArrangeableMdiWindows(&area));
    // Taken after the switch, since changing the view mode can itself resize windows.
    const QRect before = subs[0]->geometry();
    ArrangeMdiWindowsInRows(&area);
    EXPECT_EQ(subs[0]->geometry(), before);

    SetMdiTabbedMode(&area, FALSE);
    EXPECT_EQ(settings.m_ints[8350], 0);
    EXPECT_FALSE(IsMdiAreaTabbed(&area));
}

TEST_F(WidgetAdaptersMdiTest, ArrangementFollowsTheSetting)
{
    MapSettings settings;
    ScopedSettings scoped(&settings);
    // The value 1 selects rows and 0 selects columns; the second window shows which one ran.
    settings.m_ints[8376] = 1;
    ArrangeMdiWindowsBySetting(&area);
    EXPECT_EQ(subs[1]->geometry(), QRect(0, 100, 400, 100));
    settings.m_ints[8376] = 0;
    ArrangeMdiWindowsBySetting(&area);
    EXPECT_EQ(subs[1]->geometry(), QRect(133, 0, 133, 300));
    settings.m_ints[8376] = 9; // unknown: nothing moves
    // Neither arrangement would produce this geometry, so a silent fallback to one of them would
    // be noticed.
    subs[1]->setGeometry(5, 5, 60, 60);
    ArrangeMdiWindowsBySetting(&area);
    EXPECT_EQ(subs[1]->geometry(), QRect(5, 5, 60, 60));
}

// No guard is created here, so the test relies on earlier ones having cleared the provider.
TEST_F(WidgetAdaptersMdiTest, ArrangementWithoutSettingsDoesNothing)
{
    subs[1]->setGeometry(5, 5, 60, 60);
    ArrangeMdiWindowsBySetting(&area);
    EXPECT_EQ(subs[1]->geometry(), QRect(5, 5, 60, 60));
}

TEST_F(WidgetAdaptersTest, MdiWidgetHintsAShareOfTheArea)
{
    BVQtMdiWidget loose;
    EXPECT_EQ(loose.sizeHint(), loose.QWidget::sizeHint());

    QMdiArea area;
    area.resize(500, 400);
    auto* widget = new BVQtMdiWidget;
    area.addSubWindow(widget);
    const QRect r = area.rect();
    // Inside an area the hint is 80 percent of its rectangle, cut to whole pixels: 500 by 400
    // gives 400 by 320. Without an area the plain QWidget hint applies.
    EXPECT_EQ(widget->sizeHint(), QSize(static_cast<int>(r.width() * 0.8), static_cast<int>(r.height() * 0.8)));
}

TEST_F(WidgetAdaptersTest, SplitterOrientationSwapsPanesOnlyOnChange)
{
    QSplitter splitter(Qt::Horizontal);
    auto* first = new QWidget;
    auto* second = new QWidget;
    splitter.addWidget(first);
    splitter.addWidget(second);

    // Here 2 means horizontal and 1 vertical. Asking for the current orientation must not swap the
    // panes.
    SetSplitterOrientation(&splitter, 2);
    EXPECT_EQ(splitter.orientation(), Qt::Horizontal);
    EXPECT_EQ(splitter.widget(0), first);

    SetSplitterOrientation(&splitter, 1);
    EXPECT_EQ(splitter.orientation(), Qt::Vertical);
    EXPECT_EQ(splitter.widget(0), second);
    EXPECT_EQ(splitter.widget(1), first);
    EXPECT_EQ(splitter.count(), 2);

    QSplitter lonely(Qt::Vertical);
    lonely.addWidget(new QWidget);
    // With a single pane there is nothing to swap, but the orientation still changes and the pane
    // must not get lost.
    SetSplitterOrientation(&lonely, 2);
    EXPECT_EQ(lonely.orientation(), Qt::Horizontal);
    EXPECT_EQ(lonely.count(), 1);
}

TEST_F(WidgetAdaptersTest, SplitterRatio)
{
    QSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    // A handle would take pixels from the panes; at width 0 they share the full 400, so 100 and
    // 300 come out exactly.
    splitter.setHandleWidth(0);
    splitter.resize(400, 100);
    splitter.show();
    splitter.setSizes({100, 300});
    EXPECT_FLOAT_EQ(GetSplitterRatio(&splitter), 0.25f);
    QSplitter empty(Qt::Horizontal); // no panes: sizes 0 and 0
    // Dividing 0 by 0 would give NaN; the ratio is 1 instead.
    EXPECT_FLOAT_EQ(GetSplitterRatio(&empty), 1.0f);

    SetSplitterRatio(&splitter, 0.25f);
    EXPECT_EQ(splitter.sizes(), QList<int>({100, 300}));
}

namespace widget_adapters_test {
class RecordingList : public BVQtOwnerDrawList
{
public:
    CWnd* GetOwnerDrawWindow() override { return nullptr; }
    // The value depends on the row, so a record shows that the delegate asked for the right one.
    DWORD_PTR GetOwnerDrawItemData(int nIndex) const override { return 1000 + nIndex; }
    void DrawOwnerDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        // The struct is copied because the pointer is only known to be good during this call.
        records.push_back(*lpDrawItemStruct);
        // The lookup has to happen inside the call, since the context is no longer registered once
        // painting ends. The flag reflects the latest row only.
        dcFound = CDC::FromHandle(lpDrawItemStruct->hDC) != nullptr;
    }
    std::vector<DRAWITEMSTRUCT> records;
    bool dcFound = false;
};
} // namespace widget_adapters_test

TEST_F(WidgetAdaptersTest, ListRowsAreHandedToTheListBox)
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("plain")));
    auto* checked = new QStandardItem(QStringLiteral("checked"));
    checked->setCheckable(true);
    checked->setCheckState(Qt::Checked);
    model.appendRow(checked);

    RecordingList list;
    BVQtListBoxDelegate delegate(&list);
    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);

    QStyleOptionViewItem option;
    option.rect = QRect(10, 5, 100, 20);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    delegate.paint(&painter, option, model.index(0, 0));
    option.state = QStyle::State_Enabled;
    option.rect = QRect(10, 25, 100, 20);
    delegate.paint(&painter, option, model.index(1, 0));

    // The painter is only lent to the row's context.
    EXPECT_TRUE(painter.isActive());
    EXPECT_EQ(CDC::FromHandle(&painter), nullptr);
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_TRUE(list.dcFound);

    const DRAWITEMSTRUCT& plain = list.records[0];
    EXPECT_EQ(plain.CtlType, 2u);
    EXPECT_EQ(plain.itemID, 0u);
    EXPECT_EQ(plain.itemAction, 1u);
    // The first row was painted with State_Selected and reports 1; the second was only enabled and
    // reports 0.
    EXPECT_EQ(plain.itemState, 1u);
    EXPECT_EQ(plain.itemData, 1000u);
    EXPECT_EQ(plain.rcItem.left, 10);
    EXPECT_EQ(plain.rcItem.top, 5);
    // The edges are those of QRect, which are inclusive: 10 + 100 - 1 = 109 and 5 + 20 - 1 = 24.
    EXPECT_EQ(plain.rcItem.right, 109);
    EXPECT_EQ(plain.rcItem.bottom, 24);

    const DRAWITEMSTRUCT& withCheck = list.records[1];
    EXPECT_EQ(withCheck.itemState, 0u);
    EXPECT_EQ(withCheck.itemID, 1u);
    // The check box takes room on the left, so the row's rectangle starts further right while its
    // right edge stays. How far depends on the style, hence no exact number.
    EXPECT_GT(withCheck.rcItem.left, 10);
    EXPECT_EQ(withCheck.rcItem.right, 109);
}

namespace widget_adapters_test {
class DrawingWnd : public CWnd
{
public:
    void OnDraw(CDC* pDC) override
    {
        ++draws;
        // The device context handle is used as a QPainter here. The block covers pixels 0 to 9
        // both ways, so the tests probe (5, 5).
        pDC->GetSafeHdc()->fillRect(QRect(0, 0, 10, 10), QColor(0, 200, 0));
    }
    int draws = 0;
};
} // namespace widget_adapters_test

TEST_F(WidgetAdaptersTest, PaintFrameDrawsThroughItsOwner)
{
    BVQtPaintFrame frame;
    frame.resize(40, 40);
    frame.setFrameShape(QFrame::NoFrame);
    (void)frame.grab(); // no owner: nothing drawn, nothing called

    DrawingWnd owner;
    frame.SetOwner(&owner);
    const QImage shot = frame.grab().toImage();
    // Grabbing may paint more than once, so only a lower bound is checked.
    EXPECT_GE(owner.draws, 1);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0, 200, 0));
}

TEST_F(WidgetAdaptersTest, ScrollAreaDrawsItsViewUntilDetached)
{
    DrawingWnd view;
    BVQtScrollArea area(nullptr, &view);
    area.resize(60, 60);
    EXPECT_TRUE(area.viewport()->hasMouseTracking() || area.hasMouseTracking());
    EXPECT_TRUE(area.testAttribute(Qt::WA_InputMethodEnabled));
    // The viewport is grabbed instead of the area, so coordinates start at the drawn content and
    // not at the frame.
    const QImage shot = area.viewport()->grab().toImage();
    EXPECT_GE(view.draws, 1);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(0, 200, 0));

    area.DetachView();
    // The count is taken after detaching, so a single further draw during the second grab would
    // break the equality.
    const int before = view.draws;
    (void)area.viewport()->grab();
    EXPECT_EQ(view.draws, before);
}
