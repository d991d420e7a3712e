/*
 * Drives the Qt-backed scroll bar, slider, spin and progress controls the way a window message, a
 * dragging user or calling code would, and compares the results with the underlying Qt widget.
 * Most cases create a control under the fixture's form, cast its m_hWnd to the Qt class and then
 * act on one side while reading the other. Signals are collected in lists or QSignalSpy objects,
 * and calls to the parent land in a recording window. Widgets made with new belong to the form, so
 * a wrapper around one can be detached or deleted while the widget lives on.
 */
#include "BVQtWidgets.h"
#include "Controls/ProgressCtrl.h"
#include "Controls/ScrollBar.h"
#include "Controls/SliderCtrl.h"
#include "Controls/SpinButtonCtrl.h"
#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace bv;

namespace scroll_slider_spin_test {

// One recorded call, in arrival order. The bar pointer serves for identity checks: a test compares
// it with the address of the control that should have sent the call.
struct ScrollCall
{
    int code;
    int pos;
    CWnd* bar;
};

// A parent window that records the scroll calls its children make.
class RecordingParent : public CWnd
{
public:
    explicit RecordingParent(QWidget* w) : CWnd(w) {}
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override { vert.push_back({nSBCode, nPos, pScrollBar}); }
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override { horz.push_back({nSBCode, nPos, pScrollBar}); }
    std::vector<ScrollCall> vert;
    std::vector<ScrollCall> horz;
};

// A window whose vertical scroll-bar control is the given scroll bar.
class ScrolledWindow : public CWnd
{
public:
    explicit ScrolledWindow(QWidget* w) : CWnd(w) {}
    // Other bars, and a window whose bar member has not been set yet, answer null. The pointer is
    // borrowed, so the scroll bar stays owned by the test.
    CScrollBar* GetScrollBarCtrl(int nBar) const override { return nBar == SB_VERT ? bar : nullptr; }
    CScrollBar* bar = nullptr;
};

// Member order matters here. The application object comes first because a QWidget needs one to
// exist, and it is destroyed last. The parent wrapper comes after the form it wraps, so it goes
// before the form does. Controls local to a test body are already gone when TearDown runs.
class ScrollSliderSpinTest : public ::testing::Test
{
protected:
    void SetUp() override { form.resize(300, 200); }
    void TearDown() override { parent.Detach(); }

    bvtest::ScopedGuiApp app;
    QWidget form;
    RecordingParent parent{&form};
    const CRect rect{0, 0, 100, 20};
};

using Emitted = std::vector<std::pair<UINT, UINT>>;

// ---------------------------------------------------------------------------
// Scroll bars

TEST_F(ScrollSliderSpinTest, ScrollBarOrientationFollowsTheVerticalStyleBit)
{
    // The third row combines the vertical bit with another style bit, so a comparison of the whole
    // style word with SBS_VERT would fail there. Style 0 must give a horizontal bar.
    const struct
    {
        DWORD style;
        Qt::Orientation expected;
    } cases[] = {{0, Qt::Horizontal}, {SBS_VERT, Qt::Vertical}, {WS_VISIBLE | SBS_VERT, Qt::Vertical}};
    for (const auto& c : cases) {
        CScrollBar bar;
        ASSERT_TRUE(bar.Create(c.style, rect, &parent, 2001));
        auto* w = qobject_cast<QScrollBar*>(bar.m_hWnd);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->orientation(), c.expected) << c.style;
        // A newly created bar starts with a page of 100, which counts as soon as a range is set
        // without a page.
        EXPECT_EQ(bar.m_nPage, 100);
        EXPECT_EQ(bar.GetDlgCtrlID(), 2001);
    }
}

// Qt's maximum is the last position the thumb can reach, whereas nMax is the end of the content,
// so the page has to come off: maximum = nMax - page + 1. With nMax 199 that is 100 for a page of
// 100 and 180 for a page of 20.
TEST_F(ScrollSliderSpinTest, ScrollInfoSubtractsThePageFromTheRange)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, rect, &parent, 2002));
    auto* w = qobject_cast<QScrollBar*>(bar.m_hWnd);

    SCROLLINFO si{};
    si.fMask = SIF_RANGE;
    si.nMin = 0;
    si.nMax = 199;
    EXPECT_EQ(bar.SetScrollInfo(&si), 1);
    EXPECT_EQ(w->minimum(), 0);
    EXPECT_EQ(w->maximum(), 100) << "page 100 assumed";

    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nPage = 20;
    bar.SetScrollInfo(&si);
    EXPECT_EQ(w->maximum(), 180);
    EXPECT_EQ(w->pageStep(), 20);
    EXPECT_EQ(bar.m_nPage, 20);

    // The stored page keeps applying to later range-only records.
    si.fMask = SIF_RANGE;
    // nPage still holds 20 in the record, but its mask bit is off, so the page must come from the
    // control: 99 - 20 + 1 = 80.
    si.nMax = 99;
    bar.SetScrollInfo(&si);
    EXPECT_EQ(w->maximum(), 80);

    // The record still carries nMax 99 from the step before. Because the mask leaves out
    // SIF_RANGE, that value must not be applied, and the maximum stays at 80.
    si.fMask = SIF_POS | SIF_LINESTEP;
    si.nPos = 33;
    si.nLineStep = 7;
    bar.SetScrollInfo(&si);
    EXPECT_EQ(bar.GetScrollPos(), 33);
    EXPECT_EQ(w->singleStep(), 7);
    EXPECT_EQ(w->maximum(), 80) << "no range in the mask";
}

TEST_F(ScrollSliderSpinTest, ScrollRangeAndPositionRoundTrip)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(0, rect, &parent, 2003));
    // Unlike SetScrollInfo, this call takes no page off: the upper end comes back as 50 although a
    // created bar has a page of 100. Negative lower ends are kept as well.
    bar.SetScrollRange(-5, 50);
    int nMin = 0;
    int nMax = 0;
    bar.GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMin, -5);
    EXPECT_EQ(nMax, 50);
    bar.GetScrollRange(nullptr, &nMax); // a null out pointer is skipped
    EXPECT_EQ(bar.SetScrollPos(12), 1);
    EXPECT_EQ(bar.GetScrollPos(), 12);
}

// The handlers are called directly with action numbers, so the mapping is tested apart from Qt's
// own signal order. Both controls share one table because their answers differ in a single row.
TEST_F(ScrollSliderSpinTest, SlidersActionsMapToScrollCodes)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, rect, &parent, 2004));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, rect, &parent, 2005));
    Emitted barCodes;
    Emitted sliderCodes;
    QObject::connect(&bar, &CScrollBar::scrollActionTriggered,
                     [&](UINT code, UINT pos, CScrollBar* p) { EXPECT_EQ(p, &bar); barCodes.push_back({code, pos}); });
    QObject::connect(&slider, &CSliderCtrl::sliderActionTriggered, [&](UINT code, UINT pos, CSliderCtrl* p) {
        EXPECT_EQ(p, &slider);
        sliderCodes.push_back({code, pos});
    });
    const struct
    {
        // Numbers 0 to 7 are values of Qt's SliderAction; 8 and 42 are not. For 8 the scroll bar
        // answers SB_THUMBPOSITION and the slider SB_ENDSCROLL, and an unknown number such as 42
        // ends as SB_ENDSCROLL on both.
        int action;
        UINT barCode;
        UINT sliderCode;
    } cases[] = {{1, SB_LINEDOWN, SB_LINEDOWN}, {2, SB_LINEUP, SB_LINEUP},     {3, SB_PAGEDOWN, SB_PAGEDOWN},
                 {4, SB_PAGEUP, SB_PAGEUP},     {5, SB_TOP, SB_TOP},           {6, SB_BOTTOM, SB_BOTTOM},
                 {7, SB_THUMBTRACK, SB_THUMBTRACK}, {8, SB_THUMBPOSITION, SB_ENDSCROLL},
                 {0, SB_ENDSCROLL, SB_ENDSCROLL}, {42, SB_ENDSCROLL, SB_ENDSCROLL}};
    for (const auto& c : cases) {
        // Cleared for each row so that the size checks below count the emission of this action
        // alone; they also guard the access to element 0.
        barCodes.clear();
        sliderCodes.clear();
        bar.sliderActionHandler(c.action);
        slider.sliderActionHandler(c.action);
        ASSERT_EQ(barCodes.size(), 1u);
        ASSERT_EQ(sliderCodes.size(), 1u);
        EXPECT_EQ(barCodes[0].first, c.barCode) << c.action;
        EXPECT_EQ(sliderCodes[0].first, c.sliderCode) << c.action;
    }
}

// The exact list is compared, so it also shows what must not arrive: pressing the handle reports
// nothing, each move is reported once, and the release adds one SB_THUMBPOSITION with the last
// position, 45.
TEST_F(ScrollSliderSpinTest, DraggingTracksEveryMoveAndReportsThePositionOnRelease)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, rect, &parent, 2006));
    auto* w = qobject_cast<QScrollBar*>(bar.m_hWnd);
    // Set on the widget itself, so no page is taken off and both drag positions lie inside the
    // range.
    w->setRange(0, 100);
    Emitted codes;
    QObject::connect(&bar, &CScrollBar::scrollActionTriggered,
                     [&](UINT code, UINT pos, CScrollBar*) { codes.push_back({code, pos}); });
    w->setSliderDown(true);
    w->setSliderPosition(30);
    w->setSliderPosition(45);
    w->setSliderDown(false);
    EXPECT_EQ(codes, (Emitted{{SB_THUMBTRACK, 30}, {SB_THUMBTRACK, 45}, {SB_THUMBPOSITION, 45}}));

    // A user step goes through Qt's action signal.
    codes.clear();
    w->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Qt moves the slider position before it emits the action signal, so the reported position is
    // already the new one: 45 plus a single step of 1 gives 46.
    EXPECT_EQ(codes, (Emitted{{SB_LINEDOWN, 46}}));
}

// Covers the rule that a signal means user input. Code that sets a position in reply to a scroll
// signal would otherwise call itself again.
TEST_F(ScrollSliderSpinTest, ProgrammaticSettersEmitNoSignals)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, rect, &parent, 2007));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, rect, &parent, 2008));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, rect, &parent, 2009));
    CDoubleSpinButtonCtrl dspin;
    ASSERT_TRUE(dspin.Create(0, rect, &parent, 2010));

    auto* wBar = qobject_cast<QScrollBar*>(bar.m_hWnd);
    auto* wSlider = qobject_cast<QSlider*>(slider.m_hWnd);
    auto* wSpin = qobject_cast<QSpinBox*>(spin.m_hWnd);
    auto* wDSpin = qobject_cast<QDoubleSpinBox*>(dspin.m_hWnd);
    // The spies are attached after creation, so whatever the widgets emit while they are being set
    // up does not count.
    QSignalSpy barValue(wBar, &QAbstractSlider::valueChanged);
    QSignalSpy barRange(wBar, &QAbstractSlider::rangeChanged);
    QSignalSpy barAction(&bar, &CScrollBar::scrollActionTriggered);
    QSignalSpy sliderValue(wSlider, &QAbstractSlider::valueChanged);
    QSignalSpy sliderRange(wSlider, &QAbstractSlider::rangeChanged);
    QSignalSpy sliderAction(&slider, &CSliderCtrl::sliderActionTriggered);
    QSignalSpy spinValue(wSpin, &QSpinBox::valueChanged);
    QSignalSpy dspinValue(wDSpin, &QDoubleSpinBox::valueChanged);

    bar.SetScrollRange(0, 500);
    bar.SetScrollPos(77);
    SCROLLINFO si{};
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMin stays 0 from the initialisation. The range becomes 0 to 291 (300 - 10 + 1), which holds
    // position 5, and that position replaces the 77 set before.
    si.nMax = 300;
    si.nPage = 10;
    si.nPos = 5;
    bar.SetScrollInfo(&si);
    slider.SetRange(10, 20);
    slider.SetPos(15);
    spin.SetRange32(0, 50);
    spin.SetPos(9);
    dspin.SetValue(3.5);

    // Reading the values back shows that the setters took effect; without this, setters that did
    // nothing would also pass the zero counts below.
    EXPECT_EQ(bar.GetScrollPos(), 5);
    EXPECT_EQ(slider.GetPos(), 15);
    EXPECT_EQ(spin.GetPos(), 9);
    EXPECT_DOUBLE_EQ(dspin.GetValue(), 3.5);
    for (QSignalSpy* spy :
         {&barValue, &barRange, &barAction, &sliderValue, &sliderRange, &sliderAction, &spinValue, &dspinValue})
        EXPECT_EQ(spy->count(), 0);
}

TEST_F(ScrollSliderSpinTest, WindowScrollOperationsReachTheScrollBarControl)
{
    QWidget host;
    ScrolledWindow wnd(&host);
    CScrollBar bar;
    // The bar is created under the fixture's parent, not under wnd. The window can therefore reach
    // it only through its GetScrollBarCtrl override.
    ASSERT_TRUE(bar.Create(SBS_VERT, rect, &parent, 2011));
    wnd.bar = &bar;
    SCROLLINFO si{};
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = 199;
    si.nPage = 20;
    EXPECT_TRUE(wnd.SetScrollInfo(SB_VERT, &si));
    // The limit is the last reachable position, not nMax: 199 - 20 + 1 = 180.
    EXPECT_EQ(wnd.GetScrollLimit(SB_VERT), 180);
    wnd.SetScrollPos(SB_VERT, 40);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 40);
    EXPECT_EQ(bar.GetScrollPos(), 40);
    wnd.Detach();
}

TEST_F(ScrollSliderSpinTest, FormScrollBarWrapsAsScrollBarAndItsConnectionsEndWithTheControl)
{
    // The form owns this widget, so deleting the control that wraps it later leaves the widget
    // alive.
    auto* w = new QScrollBar(Qt::Vertical, &form);
    w->setPageStep(25);
    // Registering the id lets GetDlgItem find the widget and answer a control for it. The cast
    // below checks that the class was chosen from the kind of widget.
    CWnd::RegisterDlgItem(w, 2012, 0);
    auto* bar = dynamic_cast<CScrollBar*>(parent.GetDlgItem(2012));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_nPage, 25) << "a form's widget keeps its designed page";
    int emitted = 0;
    QObject::connect(bar, &CScrollBar::scrollActionTriggered, [&](UINT, UINT, CScrollBar*) { ++emitted; });
    w->setSliderDown(true);
    w->setSliderPosition(10);
    w->setSliderDown(false);
    // Two signals: one for the move to 10 and one for the release.
    EXPECT_EQ(emitted, 2);

    // The control goes, the form's widget stays: its signals reach nobody.
    parent.RemoveChild(bar);
    // Deleted by the test after it was taken out of the parent's children, so the parent keeps no
    // pointer to it.
    delete bar;
    w->setSliderDown(true);
    // A different position from the 10 used before, so Qt really has a move to announce. If a
    // connection had survived, the count would rise above 2 or the call would reach a deleted
    // object.
    w->setSliderPosition(20);
    w->setSliderDown(false);
    EXPECT_EQ(emitted, 2);
}

TEST_F(ScrollSliderSpinTest, SetColorsUsesTheSliderStyleOnlyForSliders)
{
    auto* slider = new QSlider(&form);
    // The starting sheet differs from the one the hook returns, so the comparison shows that the
    // text was replaced.
    slider->setStyleSheet("QSlider { margin: 1px; }");
    CScrollBar onSlider;
    onSlider.Attach(slider);
    // The hook answers the slider style only when its first colour is 1, which also checks that
    // SetColors passes that colour in first place.
    SetThemeHooks(ThemeHooks{nullptr, [](COLORREF a, COLORREF, COLORREF, COLORREF, COLORREF) {
                                 return CString(a == 1 ? "QSlider { margin: 3px; }" : "");
                             }});
    onSlider.SetColors(1, 2, 3, 4, 5);
    EXPECT_EQ(slider->styleSheet(), QString("QSlider { margin: 3px; }"));
    onSlider.Detach();

    // The same colours go to a real scroll bar. The hook would still answer the QSlider text for
    // them, so an empty sheet shows that its result is not used here and that the old sheet is
    // cleared.
    CScrollBar plain;
    ASSERT_TRUE(plain.Create(0, rect, &parent, 2013));
    plain.m_hWnd->setStyleSheet("QScrollBar { margin: 1px; }");
    plain.SetColors(1, 2, 3, 4, 5);
    EXPECT_TRUE(plain.m_hWnd->styleSheet().isEmpty());
    // The hooks are global state; empty ones keep this test's style out of later tests.
    SetThemeHooks(ThemeHooks{});
}

// ---------------------------------------------------------------------------
// Sliders

TEST_F(ScrollSliderSpinTest, SliderIsVerticalAtFiftyWhateverTheStyle)
{
    // Style 0 makes a scroll bar horizontal, but a slider comes out vertical, with range 0 to 100
    // and the value in the middle.
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, rect, &parent, 2020));
    auto* w = qobject_cast<QSlider*>(slider.m_hWnd);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->orientation(), Qt::Vertical);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 100);
    slider.SetRange(-10, 10);
    EXPECT_EQ(slider.GetRangeMin(), -10);
    EXPECT_EQ(slider.GetRangeMax(), 10);
    EXPECT_EQ(slider.GetPos(), 10) << "the value is clamped into the new range";
}

// GetPos must already answer the dragged position while the handle is held down, yet the widget's
// valueChanged stays silent. The checks therefore come before the release, which may emit more.
TEST_F(ScrollSliderSpinTest, SliderValueFollowsTheHandleWhileDragged)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, rect, &parent, 2021));
    auto* w = qobject_cast<QSlider*>(slider.m_hWnd);
    QSignalSpy valueSpy(w, &QAbstractSlider::valueChanged);
    Emitted codes;
    QObject::connect(&slider, &CSliderCtrl::sliderActionTriggered,
                     [&](UINT code, UINT pos, CSliderCtrl*) { codes.push_back({code, pos}); });
    w->setSliderDown(true);
    w->setSliderPosition(70);
    EXPECT_EQ(slider.GetPos(), 70);
    EXPECT_EQ(codes, (Emitted{{SB_THUMBTRACK, 70}}));
    EXPECT_EQ(valueSpy.count(), 0);
    w->setSliderDown(false);
}

// The command makes the control call its parent directly instead of emitting a signal. Orientation
// selects the handler: vertical goes to OnVScroll, horizontal to OnHScroll. The code is SB_LINEUP,
// and the position is the slider's current value.
TEST_F(ScrollSliderSpinTest, NotifyParentCommandCallsTheParentsScrollHandler)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, rect, &parent, 2022));
    slider.SetPos(42);
    slider.WindowProc(WM_COMMAND, ID_SLIDER_NOTIFY_PARENT, 0);
    ASSERT_EQ(parent.vert.size(), 1u);
    EXPECT_EQ(parent.vert[0].code, static_cast<int>(SB_LINEUP));
    EXPECT_EQ(parent.vert[0].pos, 42);
    EXPECT_EQ(parent.vert[0].bar, &slider);
    EXPECT_TRUE(parent.horz.empty());

    // A horizontal form slider goes to OnHScroll.
    auto* w = new QSlider(Qt::Horizontal, &form);
    w->setValue(9);
    CWnd::RegisterDlgItem(w, 2023, 0);
    auto* wrapped = dynamic_cast<CSliderCtrl*>(parent.GetDlgItem(2023));
    ASSERT_NE(wrapped, nullptr);
    wrapped->WindowProc(WM_COMMAND, ID_SLIDER_NOTIFY_PARENT, 0);
    ASSERT_EQ(parent.horz.size(), 1u);
    EXPECT_EQ(parent.horz[0].pos, 9);

    // Never created or attached, so it has no parent to call; the call must simply return.
    CSliderCtrl orphan;
    orphan.OnNotifyParent(); // no parent window: nothing
}

// ---------------------------------------------------------------------------
// Spin controls

class SpinBuddyTest : public ScrollSliderSpinTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so the form is ready before the edit
        // is placed on it.
        ScrollSliderSpinTest::SetUp();
        ASSERT_TRUE(spin.Create(0, rect, &parent, 2030));
        edit = new QLineEdit(&form);
        CWnd::RegisterDlgItem(edit, 2035, 0);
        buddy.Attach(edit);
        spin.SetBuddy(&buddy);
    }
    void TearDown() override
    {
        // Lets go of the edit while the form that owns it still exists.
        buddy.Detach();
        ScrollSliderSpinTest::TearDown();
    }
    QSpinBox* Box() { return qobject_cast<QSpinBox*>(spin.m_hWnd); }

    // These members are destroyed before those of the base class, so the spin control and the
    // buddy are gone before the form and the application.
    CSpinButtonCtrl spin;
    QLineEdit* edit = nullptr;
    CWnd buddy;
};

// Covers the two separate reasons for a rewrite. In the second row the value is already 7 but the
// text "07" is not its plain form, and in the last row the empty text must become "0". The first
// row differs in neither, so the edit must stay untouched.
TEST_F(SpinBuddyTest, SetPosRewritesTheBuddyOnlyWhenValueOrTextDiffer)
{
    const struct
    {
        int value;
        const char* text;
        int pos;
        int textChanges;
        const char* finalText;
    } cases[] = {{7, "7", 7, 0, "7"}, {7, "07", 7, 1, "7"}, {3, "3", 8, 1, "8"}, {0, "", 0, 1, "0"}};
    for (const auto& c : cases) {
        {
            // Puts the box into its starting state without announcing it, so no listener can
            // change the edit first. The block ends with the scope, before SetPos runs.
            SignalBlocker block(Box());
            Box()->setValue(c.value);
        }
        edit->setText(c.text);
        // A rewrite of the text clears the edit's modified flag.
        edit->setModified(true);
        // SetPos answers the box's earlier value, not the new one: 3 when moving from 3 to 8.
        EXPECT_EQ(spin.SetPos(c.pos), c.value) << c.text;
        EXPECT_EQ(edit->isModified(), c.textChanges == 0) << c.text;
        EXPECT_EQ(edit->text(), QString(c.finalText));
        EXPECT_EQ(Box()->value(), c.pos);
    }
}

// GetPos also writes: it parses the buddy's text, stores the number in the box, where it is
// clamped to 0 to 100, and returns the parsed number unclamped. For "-4" it returns -4 while the
// box holds 0. Text with no leading digits counts as 0.
TEST_F(SpinBuddyTest, GetPosReadsTheBuddysLeadingDigits)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"-4", -4}, {"99999999999999", 100}};
    for (const auto& c : cases) {
        edit->setText(c.text);
        const int pos = spin.GetPos();
        // The exact result for a number too big for an int is left open. The test asks only that
        // it is above the range, so the expected column is not used for this row.
        if (std::string(c.text) == "99999999999999") {
            EXPECT_EQ(Box()->value(), 100) << "clamped by the spin box";
            EXPECT_GT(pos, 100) << "no overflow into a negative value";
        } else {
            EXPECT_EQ(pos, c.expected) << c.text;
            EXPECT_EQ(Box()->value(), std::max(0, c.expected)) << c.text;
        }
    }
    // Answers the buddy that was set before, in the way SetPos answers the old value.
    EXPECT_EQ(spin.SetBuddy(nullptr), &buddy);
    EXPECT_EQ(spin.GetBuddy(), nullptr);
}

TEST_F(ScrollSliderSpinTest, ReversedSpinRangeStepsBackwards)
{
    // This widget class can remember a reversed range; the plain box in the next test gets the
    // same call without that.
    auto* w = new BVQtSpinBox(&form);
    CWnd::RegisterDlgItem(w, 2031, 0);
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(parent.GetDlgItem(2031));
    ASSERT_NE(spin, nullptr);
    // The ends are stored in ascending order and the direction is kept as a flag. A step up then
    // lowers the value, from 5 to 4, and two steps down raise it to 6.
    spin->SetRange32(10, 0);
    int lower = -1;
    int upper = -1;
    spin->GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 10);
    EXPECT_TRUE(w->IsReversed());
    spin->SetPos(5);
    spin->WindowProc(WM_COMMAND, ID_SPIN_STEP_UP, 0);
    EXPECT_EQ(w->value(), 4);
    spin->WindowProc(WM_COMMAND, ID_SPIN_STEP_DOWN, 0);
    spin->WindowProc(WM_COMMAND, ID_SPIN_STEP_DOWN, 0);
    EXPECT_EQ(w->value(), 6);
}

TEST_F(ScrollSliderSpinTest, SpinRangesOfPlainSpinBoxes)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, rect, &parent, 2032));
    int lower = -1;
    int upper = -1;
    spin.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 100);

    // SetRange keeps the low 16 bits of each end: 70000 - 65536 = 4464. SetRange32 takes full
    // integers.
    spin.SetRange(0, 70000);
    spin.GetRange(lower, upper);
    EXPECT_EQ(upper, 4464) << "16-bit values";

    // A reversed range on a plain spin box keeps both ends.
    spin.SetRange32(10, 0);
    spin.GetRange(lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 10);
}

TEST_F(ScrollSliderSpinTest, StepCommandsNeedAParentWindow)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, rect, &parent, 2033));
    spin.SetPos(3);
    spin.WindowProc(WM_COMMAND, ID_SPIN_STEP_UP, 0);
    EXPECT_EQ(spin.GetPos(), 4);

    // Has no parent widget, so the step command must leave the value at 3. The first half of the
    // test runs the same command under a parent and gets from 3 to 4.
    QSpinBox loose;
    CSpinButtonCtrl orphan;
    orphan.Attach(&loose);
    loose.setValue(3);
    orphan.WindowProc(WM_COMMAND, ID_SPIN_STEP_UP, 0);
    EXPECT_EQ(loose.value(), 3);
    orphan.Detach();
}

// The answer is cut toward zero, not rounded down: 7.9 gives 7, and -1.5 gives -1 rather than -2.
// Only the answer is cut; the stored value keeps its fraction, as 2.5 shows.
TEST_F(ScrollSliderSpinTest, DoubleSpinSetValueAnswersThePreviousWholePart)
{
    CDoubleSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, rect, &parent, 2034));
    // Opens the range below zero; a Qt double spin box starts at 0 and would clamp -1.5.
    spin.SetRange(-10, 10);
    const struct
    {
        double before;
        double expected;
    } cases[] = {{7.9, 7.0}, {-1.5, -1.0}, {0.25, 0.0}};
    for (const auto& c : cases) {
        spin.SetValue(c.before);
        EXPECT_DOUBLE_EQ(spin.SetValue(2.5), c.expected) << c.before;
        EXPECT_DOUBLE_EQ(spin.GetValue(), 2.5);
    }
}

// ---------------------------------------------------------------------------
// Progress bars and creation

TEST_F(ScrollSliderSpinTest, ProgressBarIsUsableOnlyAttached)
{
    // Create must fail and leave no window behind, so the working path is to attach the control to
    // a QProgressBar that already exists.
    CProgressCtrl built;
    EXPECT_FALSE(built.Create(0, rect, &parent, 2040));
    EXPECT_EQ(built.m_hWnd, nullptr);

    auto* w = new QProgressBar(&form);
    auto progress = std::make_unique<CProgressCtrl>();
    progress->Attach(w);
    progress->SetRange(10, 20);
    EXPECT_EQ(progress->SetPos(15), 1);
    EXPECT_EQ(w->minimum(), 10);
    EXPECT_EQ(w->maximum(), 20);
    EXPECT_EQ(w->value(), 15);
    progress->Detach();
}

// The extended style word a control keeps in its widget.
DWORD StoredExStyle(CWnd& wnd)
{
    const QByteArray bytes = wnd.m_hWnd->property(kExStyleProperty).toByteArray();
    DWORD word = 0;
    // A widget without the property gives an empty array. The size check then skips the copy and
    // the answer is 0, so the copy never reads past the end of the bytes.
    if (bytes.size() >= static_cast<qsizetype>(sizeof(word)))
        std::memcpy(&word, bytes.constData(), sizeof(word));
    return word;
}

TEST_F(ScrollSliderSpinTest, CreateExAddsTheExtendedStyle)
{
    constexpr DWORD kExStyle = 0x200;
    CSliderCtrl slider;
    ASSERT_TRUE(slider.CreateEx(kExStyle, 0, rect, &parent, 2050));
    // Masked, because the control may keep other bits in the same word; the test asks only for the
    // requested one.
    EXPECT_EQ(StoredExStyle(slider) & kExStyle, kExStyle);
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.CreateEx(kExStyle, 0, rect, &parent, 2051));
    EXPECT_EQ(StoredExStyle(spin) & kExStyle, kExStyle);
    CDoubleSpinButtonCtrl dspin;
    ASSERT_TRUE(dspin.CreateEx(kExStyle, 0, rect, &parent, 2052));
    EXPECT_EQ(StoredExStyle(dspin) & kExStyle, kExStyle);
    CProgressCtrl progress;
    EXPECT_FALSE(progress.CreateEx(kExStyle, 0, rect, &parent, 2053));
}

} // namespace scroll_slider_spin_test
