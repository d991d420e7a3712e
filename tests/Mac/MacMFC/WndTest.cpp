// Window objects: back pointers, creation, destruction, wrappers of form
// widgets, control ids, hierarchy and default processing.
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/Static.h"
#include "GDI/GdiObjects.h"
#include "Wnd.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdint>
#include <memory>

using namespace bv;

namespace {

class WndObjectTest : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;

    // Objects passed to deleteLater go only when their DeferredDelete event is delivered. No event
    // loop runs here, so the pending events are sent at once; the null receiver means for all
    // objects.
    static void FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// A framework window that builds a plain widget in its create step.
class BuildingWnd : public CWnd
{
public:
    // Stops creation before a widget is built, whereas a createAnswer of -1 stops it afterwards.
    // The two failures clean up differently.
    BOOL refusePreCreate = FALSE;
    int createAnswer = 0;
    int postNcDestroyCalls = 0;
    int createCalls = 0;
    std::vector<std::pair<int, int>> sizes;
    // Turns null when Qt deletes the widget, so a test can follow its fate after the window object
    // has dropped the handle.
    QPointer<QWidget> built;

    BOOL PreCreateWindow(CREATESTRUCT&) override { return !refusePreCreate; }
    void PostNcDestroy() override { ++postNcDestroyCalls; }
    int OnCreate(LPCREATESTRUCT cs) override
    {
        ++createCalls;
        // The base still runs, but its answer is dropped so that createAnswer alone decides the
        // outcome.
        CWnd::OnCreate(cs);
        return createAnswer;
    }
    void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
    BOOL CreateWidget(QWidget* pParent, const CRect& rect, DWORD, LPCSTR, UINT) override
    {
        auto* w = new QWidget(pParent);
        w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        // Setting the outer widget makes this a framework window, with the outer widget as its
        // handle. EditLikeControl sets the inner widget instead and becomes a control.
        m_pOuterWidget = w;
        built = w;
        return TRUE;
    }
};

// A child control that builds a line edit inside its parent.
class EditLikeControl : public CWnd
{
public:
    // Set in the constructor because creation stores the kind next to the control id.
    EditLikeControl() { m_nKind = ControlKind::Edit; }
    BOOL CreateWidget(QWidget* pParent, const CRect& rect, DWORD, LPCSTR, UINT) override
    {
        auto* edit = new QLineEdit(pParent);
        edit->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        // Only the inner widget is set here; after creation the outer widget is the parent's form.
        m_pInnerWidget = edit;
        return TRUE;
    }
};

} // namespace

TEST_F(WndObjectTest, InsertionPositionsAreNeverWidgets)
{
    // These four objects carry the small numbers 0, 1, -1 and -2 in m_hWnd in place of a widget
    // address, so code that gets one must test IsInsertPosition before it follows the handle.
    const CWnd* positions[] = {&CWnd::wndTop, &CWnd::wndBottom, &CWnd::wndTopMost, &CWnd::wndNoTopMost};
    const std::intptr_t values[] = {0, 1, -1, -2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reinterpret_cast<std::intptr_t>(positions[i]->m_hWnd), values[i]);
        EXPECT_TRUE(positions[i]->IsInsertPosition());
        // FromHandle has to recognise such values and answer null; reading a property through them
        // would crash.
        EXPECT_EQ(CWnd::FromHandle(reinterpret_cast<QWidget*>(values[i])), nullptr);
    }
    // Built and destroyed with a sentinel value: no widget is touched.
    auto sentinel = std::make_unique<CWnd>(reinterpret_cast<QWidget*>(static_cast<std::intptr_t>(-2)));
    // Cleared by hand, so the destructor meets a null handle rather than -2.
    sentinel->m_hWnd = nullptr;
    sentinel.reset();
    // wndTop holds 0 as well, so an empty handle alone must not make an object an insertion
    // position.
    EXPECT_FALSE(CWnd().IsInsertPosition());
}

TEST_F(WndObjectTest, BackPointerLivesExactlyWhileAttached)
{
    // Lives on the stack, so a window object that deleted it would break the test.
    QWidget widget;
    {
        CWnd wnd(&widget);
        EXPECT_EQ(CWnd::FromHandle(&widget), &wnd);
        // Detach returns the widget it lets go of and removes the back pointer with it; a second
        // call has nothing left and returns null.
        EXPECT_EQ(wnd.Detach(), &widget);
        EXPECT_EQ(CWnd::FromHandle(&widget), nullptr);
        EXPECT_EQ(wnd.Detach(), nullptr);
        EXPECT_TRUE(wnd.Attach(&widget));
        EXPECT_EQ(wnd.m_pOuterWidget, &widget);
        EXPECT_EQ(wnd.m_pInnerWidget, nullptr) << "a plain widget is a framework window";
        EXPECT_FALSE(wnd.Attach(nullptr));
    }
    // The destructor clears it and never deletes a widget it did not build.
    EXPECT_EQ(CWnd::FromHandle(&widget), nullptr);
    // The back pointer is a dynamic property of the widget. An invalid value means that it was
    // removed, not merely set to null.
    EXPECT_FALSE(widget.property(kWndProperty).isValid());
}

TEST_F(WndObjectTest, CreateExBuildsRegistersAndSizesTheWindow)
{
    QWidget parentWidget;
    CWnd parent(&parentWidget);
    BuildingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_CHILD, CRect(0, 0, 120, 80), &parent, 33));
    ASSERT_NE(wnd.m_hWnd, nullptr);
    EXPECT_EQ(wnd.m_hWnd, wnd.built.data());
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    // Set because creation built the widget itself, and the reason DestroyWindow may delete it. A
    // widget that was only attached stays with its owner.
    EXPECT_TRUE(wnd.m_bOwnsWidget);
    EXPECT_EQ(wnd.GetParent(), &parent);
    EXPECT_EQ(parent.GetDlgItemIfRegistered(33), &wnd);
    EXPECT_EQ(parent.GetChildId(&wnd), 33);
    EXPECT_EQ(wnd.createCalls, 1);
    ASSERT_FALSE(wnd.sizes.empty());
    // The last size reported to OnSize is that of the rectangle: 120 wide and 80 high.
    EXPECT_EQ(wnd.sizes.back(), std::make_pair(120, 80));
    // The parent is never shown, so isVisible would be false in any case. isVisibleTo asks whether
    // the widget would appear along with its parent.
    EXPECT_FALSE(wnd.m_hWnd->isVisibleTo(&parentWidget)) << "no WS_VISIBLE";

    // Destroying deletes the widget it built.
    QPointer<QWidget> built = wnd.built;
    // The handle is cleared at once, but the widget goes only when its deferred deletion is
    // delivered, hence the flush before the pointer is checked.
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    FlushDeferredDeletes();
    EXPECT_TRUE(built.isNull());
    parent.Detach();
}

TEST_F(WndObjectTest, FailedCreateLeavesNoHandle)
{
    BuildingWnd refused;
    refused.refusePreCreate = TRUE;
    EXPECT_FALSE(refused.CreateEx(0, nullptr, "w", 0, 0, 0, 10, 10, nullptr, 1));
    // A refused creation still calls PostNcDestroy, although no widget ever existed.
    EXPECT_EQ(refused.postNcDestroyCalls, 1);
    EXPECT_TRUE(refused.built.isNull()) << "no widget was built";

    BuildingWnd failing;
    // OnCreate answers -1 after the widget has been built. The handle is cleared, PostNcDestroy is
    // not called, and the widget is left to a deferred deletion.
    failing.createAnswer = -1;
    EXPECT_FALSE(failing.CreateEx(0, nullptr, "w", WS_VISIBLE, 0, 0, 10, 10, nullptr, 1));
    EXPECT_EQ(failing.m_hWnd, nullptr);
    EXPECT_EQ(failing.m_pOuterWidget, nullptr);
    EXPECT_EQ(failing.postNcDestroyCalls, 0);
    ASSERT_FALSE(failing.built.isNull());
    // The widget still exists until the flush, so the back pointer has to be removed before then.
    EXPECT_EQ(CWnd::FromHandle(failing.built), nullptr) << "the discarded widget leads nowhere";
    FlushDeferredDeletes();
    EXPECT_TRUE(failing.built.isNull());

    CWnd plain; // builds no widget
    EXPECT_FALSE(plain.CreateEx(0, nullptr, "w", 0, 0, 0, 10, 10, nullptr, 1));
}

TEST_F(WndObjectTest, ChildControlGetsItsControlIdAndNewIds)
{
    QWidget form;
    CWnd parent(&form);
    EditLikeControl edit;
    ASSERT_TRUE(edit.Create(nullptr, "", WS_VISIBLE, CRect(1, 2, 51, 22), &parent, 1001));
    // For a control the handle is the inner widget and the outer one is the form it sits on; a
    // framework window has its own widget as the outer one and no inner one.
    EXPECT_EQ(edit.m_hWnd, edit.m_pInnerWidget);
    EXPECT_EQ(edit.m_pOuterWidget, &form);
    EXPECT_EQ(edit.GetDlgCtrlID(), 1001);
    EXPECT_EQ(GetDlgCtrlID(edit.m_hWnd), 1001);
    EXPECT_EQ(edit.m_nAttachCount, 1);
    // Create adds WS_CHILD to the style it was given.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(edit.m_hWnd, GWL_STYLE)), WS_VISIBLE | WS_CHILD);

    // Returns the old id and also moves the entry in the parent's child map, so 1001 no longer
    // finds the control and 1002 does.
    EXPECT_EQ(edit.SetDlgCtrlID(1002), 1001);
    EXPECT_EQ(edit.GetDlgCtrlID(), 1002);
    ControlID cid;
    // GetControlID answers 0 on success, not on failure.
    ASSERT_EQ(GetControlID(edit.m_hWnd, cid), 0);
    EXPECT_EQ(cid.kind, ControlKind::Edit) << "the kind stays";
    EXPECT_EQ(parent.GetDlgItemIfRegistered(1001), nullptr);
    EXPECT_EQ(parent.GetDlgItemIfRegistered(1002), &edit);
    edit.DestroyWindow();
    parent.Detach();
}

TEST_F(WndObjectTest, FrameworkWindowIdIsAPlainProperty)
{
    QWidget widget;
    CWnd wnd(&widget);
    EXPECT_EQ(wnd.GetDlgCtrlID(), 0);
    // Each call returns the id it replaces: first 0 for none, then 0xE900. The id is not stored as
    // a ControlID, since that would turn the window into a control.
    EXPECT_EQ(wnd.SetDlgCtrlID(0xE900), 0);
    EXPECT_EQ(wnd.SetDlgCtrlID(0xE801), 0xE900);
    EXPECT_EQ(wnd.GetDlgCtrlID(), 0xE801);
    EXPECT_TRUE(IsFrameworkWindow(&widget)) << "a plain id does not make a control";
}

TEST_F(WndObjectTest, FormWidgetsGetTheKindOfTheirClass)
{
    QWidget form;
    struct Case
    {
        QObject* object;
        UINT kind;
        LONG style;
    };
    // Several of these classes derive from one another: QLabel and QListWidget are both QFrames,
    // yet the list must come out as LBox. The class test therefore has to try the more specific
    // classes before QFrame.
    auto* frame = new QFrame(&form);
    auto* staticColor = new BVQtStaticColor(&form);
    auto* groupRadio = new BVQtRadioButtonG(&form);
    auto* doubleSpin = new QDoubleSpinBox(&form);
    auto* combo = new QComboBox(&form);
    auto* list = new QListWidget(&form);
    auto* label = new QLabel(&form);
    auto* line = new QLineEdit(&form);
    auto* check = new QCheckBox(&form);
    auto* radio = new QRadioButton(&form);
    auto* button = new QPushButton(&form);
    auto* plain = new QWidget(&form);
    // An object that is no widget still gets its id, but with kind 0.
    QObject notAWidget;
    const Case cases[] = {
        {frame, ControlKind::STTC, 0},      {staticColor, ControlKind::StCr, 0}, {groupRadio, ControlKind::GBut, 0},
        {doubleSpin, ControlKind::SpiD, 0}, {combo, ControlKind::Comb, 0x200},   {list, ControlKind::LBox, 0x40},
        {label, ControlKind::STTC, 0},      {line, ControlKind::Edit, 0},        {check, ControlKind::CBox, 0},
        {radio, ControlKind::RBut, 0},      {button, ControlKind::Bton, 0},      {plain, ControlKind::Wdgt, 0},
        {&notAWidget, 0u, 0},
    };
    int id = 100;
    for (const Case& c : cases) {
        // A kind of 0 asks for the kind to be worked out from the object's class. The ids run from
        // 100 to 112, one for each case.
        CWnd::RegisterDlgItem(c.object, id, 0);
        ControlID cid;
        ASSERT_EQ(GetControlID(c.object, cid), 0) << id;
        EXPECT_EQ(cid.id, static_cast<std::uint32_t>(id));
        EXPECT_EQ(cid.kind, c.kind) << c.object->metaObject()->className();
        // A style of 0 means that nothing is checked. This also keeps the plain QObject away from
        // the cast, which would give null for it. The comparison is masked, so further style bits
        // are allowed.
        if (c.style != 0) {
            EXPECT_EQ(GetWindowLongA(qobject_cast<QWidget*>(c.object), GWL_STYLE) & c.style, c.style)
                << c.object->metaObject()->className();
        }
        ++id;
    }
    // An explicit kind wins over the class.
    auto* edit = new QLineEdit(&form);
    // By its class the line edit would become Edit. The explicit ComE wins and brings the style
    // bit 0x200, which the combo box above has too.
    CWnd::RegisterDlgItem(edit, 300, ControlKind::ComE);
    ControlID cid;
    ASSERT_EQ(GetControlID(edit, cid), 0);
    EXPECT_EQ(cid.kind, ControlKind::ComE);
    EXPECT_EQ(GetWindowLongA(edit, GWL_STYLE) & 0x200, 0x200);
}

TEST_F(WndObjectTest, GetDlgItemWrapsAFormWidgetOnceAndDropsTheWrapperWithItsParent)
{
    QWidget form;
    auto* child = new QWidget(&form);
    CWnd::RegisterDlgItem(child, 1200, 0); // 'Wdgt'
    // Held by pointer so that it can be destroyed while the form and its child live on.
    auto dialog = std::make_unique<CWnd>(&form);

    // No window object exists for the child yet, so the lookup creates a temporary one and
    // attaches it. The wrapper belongs to the dialog; callers must not delete it or keep it longer
    // than the dialog.
    CWnd* wrapper = dialog->GetDlgItem(1200);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->m_bTemporary);
    EXPECT_EQ(wrapper->m_hWnd, child);
    EXPECT_EQ(wrapper->m_pInnerWidget, child);
    EXPECT_EQ(wrapper->m_nKind, ControlKind::Wdgt);
    EXPECT_EQ(wrapper->GetParent(), dialog.get());
    EXPECT_EQ(CWnd::FromHandle(child), wrapper);
    EXPECT_EQ(dialog->GetDlgItem(1200), wrapper) << "the same wrapper again";
    // This form of the call hands out the widget itself through the second argument.
    QWidget* handle = nullptr;
    dialog->GetDlgItem(1200, &handle);
    EXPECT_EQ(handle, child);

    EXPECT_EQ(dialog->GetDlgItem(4242), nullptr) << "no such id";

    dialog.reset(); // deletes the wrapper, keeps the widget
    EXPECT_EQ(CWnd::FromHandle(child), nullptr);
    ASSERT_EQ(form.findChildren<QWidget*>().size(), 1);
}

// A colour swatch of a form is wrapped as a static control that fills the
// swatch with its colour; dropping the wrapper with its dialog leaves the
// form's widget alone.
TEST_F(WndObjectTest, ColourSwatchIsWrappedAsAStaticThatKeepsTheFormWidget)
{
    QWidget form;
    // A guarded pointer, so that a deleted swatch shows up as null instead of a dangling address.
    QPointer<BVQtStaticColor> swatch = new BVQtStaticColor(&form);
    CWnd::RegisterDlgItem(swatch, 1300, 0);
    auto dialog = std::make_unique<CWnd>(&form);

    CWnd* wrapper = dialog->GetDlgItem(1300);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->IsKindOf(RUNTIME_CLASS(CStaticColor)));
    EXPECT_TRUE(wrapper->IsKindOf(RUNTIME_CLASS(CStatic)));
    EXPECT_EQ(wrapper->m_nKind, ControlKind::StCr);
    // The runtime class checks go by the framework's own class records; the cast confirms that the
    // C++ type agrees before SetColor is used.
    auto* colour = dynamic_cast<CStaticColor*>(wrapper);
    ASSERT_NE(colour, nullptr);
    colour->SetColor(RGB(0x12, 0x34, 0x56));
    EXPECT_TRUE(swatch->autoFillBackground());
    EXPECT_EQ(swatch->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));

    dialog.reset();
    // Delivers any pending deletion first; otherwise a swatch marked for deletion would still look
    // alive here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(swatch.isNull());
    EXPECT_EQ(CWnd::FromHandle(swatch.data()), nullptr);
}

TEST_F(WndObjectTest, KindWithoutWrapperClassGivesNothingUntilOneRegisters)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    CWnd::RegisterDlgItem(edit, 7, 0);
    CWnd dialog(&form);
    // Wrapper factories are registered by kind for the whole program. Registering returns the
    // previous factory, and null leaves the kind without one, so the lookup finds the widget but
    // yields no window object.
    const CWnd::WrapperFactory editFactory = CWnd::RegisterWrapperFactory(ControlKind::Edit, nullptr);
    EXPECT_EQ(dialog.GetDlgItem(7), nullptr);

    struct EditWrapper : CWnd
    {
        int presubclassed = 0;
        void PreSubclassWidget() override { ++presubclassed; }
    };
    CWnd::RegisterWrapperFactory(ControlKind::Edit, []() -> CWnd* { return new EditWrapper; });
    auto* wrapper = dynamic_cast<EditWrapper*>(dialog.GetDlgItem(7));
    // Put back before the ASSERT, because a fatal failure would leave the test and keep the local
    // factory in place for later tests.
    CWnd::RegisterWrapperFactory(ControlKind::Edit, editFactory);
    ASSERT_NE(wrapper, nullptr);
    // The wrapper is attached exactly once, and PreSubclassWidget runs once in the course of it.
    EXPECT_EQ(wrapper->presubclassed, 1);
    EXPECT_EQ(wrapper->m_nAttachCount, 1);
}

// Qt may delete a widget with its parent while a window object still
// refers to it; destroying the object afterwards must not touch it.
TEST_F(WndObjectTest, WidgetDeletedFirstIsNotTouchedAgain)
{
    auto form = std::make_unique<QWidget>();
    auto* child = new QWidget(form.get());
    CWnd::RegisterDlgItem(child, 5, 0);
    auto owner = std::make_unique<CWnd>(child);
    auto dialog = std::make_unique<CWnd>(form.get());
    // owner was built before dialog existed, so both directions of the link are made by hand: the
    // entry in the parent's map and the child's parent pointer.
    CWnd::AddChild(dialog.get(), 5, owner.get());
    owner->m_pParentWnd = dialog.get();
    // Deletes the form and, through Qt's ownership, the child widget too, while both window
    // objects still refer to them.
    form.reset();
    // Only the address is compared; the widget behind child is already gone.
    EXPECT_EQ(owner->Detach(), child) << "the old value is still reported";
    owner.reset();
    dialog.reset();
    // The proof lies in getting here: none of the three steps above may reach into a deleted
    // widget.
    SUCCEED();
}

TEST_F(WndObjectTest, DestroyChildrenUnlinksPermanentChildren)
{
    QWidget form;
    CWnd parent(&form);
    QWidget aWidget, bWidget;
    CWnd a(&aWidget), b(&bWidget);
    CWnd::AddChild(&parent, 2, &b);
    CWnd::AddChild(&parent, 1, &a);
    a.m_pParentWnd = &parent;
    b.m_pParentWnd = &parent;
    CWnd::AddChild(&parent, 3, nullptr); // ignored
    EXPECT_EQ(parent.m_mapChildren.size(), 2u);

    parent.RemoveChild(&b);
    // An id of 0 means that the window is not a child; the map entry went with RemoveChild.
    EXPECT_EQ(parent.GetChildId(&b), 0);
    CWnd::AddChild(&parent, 2, &b);

    // a and b live on the stack, so the parent may only detach and unlink them. Deleting is
    // reserved for temporary wrappers.
    parent.DestroyChildren();
    EXPECT_TRUE(parent.m_mapChildren.empty());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(a.m_hWnd, nullptr) << "children are detached";
    EXPECT_EQ(CWnd::FromHandle(&aWidget), nullptr);
}

TEST_F(WndObjectTest, ParentFramesAndTopLevelParent)
{
    struct Frame : CWnd
    {
        BOOL IsFrameWnd() const override { return TRUE; }
    };
    QWidget w1, w2, w3, w4;
    Frame outer, inner;
    CWnd view, control;
    outer.Attach(&w1);
    inner.Attach(&w2);
    view.Attach(&w3);
    control.Attach(&w4);
    // The parent links form the chain control, view, inner, outer, in which only the last two are
    // frames.
    inner.m_pParentWnd = &outer;
    view.m_pParentWnd = &inner;
    control.m_pParentWnd = &view;

    // GetParentFrame stops at the nearest frame above, while GetTopLevelFrame goes on to the
    // outermost one.
    EXPECT_EQ(control.GetParentFrame(), &inner);
    EXPECT_EQ(control.GetTopLevelFrame(), &outer);
    EXPECT_EQ(inner.GetTopLevelFrame(), &outer);
    EXPECT_EQ(outer.GetTopLevelFrame(), &outer);
    EXPECT_EQ(control.GetTopLevelParent(), &outer);
    // A frame without a parent is its own top-level frame but has no top-level parent, so callers
    // must expect null here.
    EXPECT_EQ(outer.GetTopLevelParent(), nullptr);
    // Until SetOwner names another window, the owner is the parent.
    EXPECT_EQ(control.GetOwner(), &view);
    control.SetOwner(&outer);
    EXPECT_EQ(control.GetOwner(), &outer);

    CWnd detached;
    detached.m_pParentWnd = &inner;
    EXPECT_EQ(detached.GetParentFrame(), nullptr) << "no handle";
    // The links were set by hand, so they are cut by hand before the destructors of these stack
    // objects run.
    control.m_pParentWnd = view.m_pParentWnd = inner.m_pParentWnd = nullptr;
    detached.m_pParentWnd = nullptr;
}

TEST_F(WndObjectTest, NcDestroyDetachesAndReleases)
{
    struct Released : CWnd
    {
        int released = 0;
        void PostNcDestroy() override { ++released; }
    };
    QWidget widget;
    Released wnd;
    wnd.Attach(&widget);
    // The message detaches the window and then calls PostNcDestroy, the hook in which a window
    // object can release itself.
    wnd.WindowProc(WM_NCDESTROY, 0, 0);
    EXPECT_EQ(wnd.released, 1);
    EXPECT_EQ(wnd.m_hWnd, nullptr);

    // With no handle there is nothing to destroy, so the call goes on to PostNcDestroy and the
    // count rises from 1 to 2.
    wnd.DestroyOrRelease(); // no handle: released again
    EXPECT_EQ(wnd.released, 2);
}

namespace {

// Counts the presses that get past the event filter to the widget itself.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// Does not call the base handler, which is what marks the event as consumed.
class ConsumingWnd : public CWnd
{
public:
    int downs = 0;
    void OnLButtonDown(UINT, CPoint) override { ++downs; }
};

} // namespace

// A handler left to CWnd hands the Qt event back to Qt; an override that
// does not call its base consumes it.
TEST_F(WndObjectTest, DefaultProcessingLeavesTheEventToQt)
{
    PressCounter plainWidget;
    CWnd plain(&plainWidget);
    // The filter handles only the event types listed. The click also sends a release, which is not
    // in the list.
    plain.InstallEventFilter({static_cast<int>(QEvent::MouseButtonPress)});
    QTest::mouseClick(&plainWidget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(plainWidget.presses, 1);

    PressCounter consumedWidget;
    ConsumingWnd consuming;
    consuming.Attach(&consumedWidget);
    consuming.InstallEventFilter({static_cast<int>(QEvent::MouseButtonPress)});
    QTest::mouseClick(&consumedWidget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(consuming.downs, 1);
    // The override kept the press, so the widget never saw it; with plain above, the base handler
    // let it through.
    EXPECT_EQ(consumedWidget.presses, 0);
}

TEST_F(WndObjectTest, SetDefaultProcessingReachesEveryFilterOfTheWindow)
{
    QWidget widget;
    QWidget viewport(&widget);
    CWnd wnd(&widget);
    wnd.InstallEventFilter({2});
    // Filters are kept in a map keyed by the widget they watch. Without a second argument that is
    // the window's own handle; here it is the viewport.
    wnd.InstallEventFilter({3}, &viewport);
    ASSERT_EQ(wnd.m_mapFilters.size(), 2u);
    wnd.SetDefaultProcessing(FALSE);
    for (auto& entry : wnd.m_mapFilters)
        EXPECT_FALSE(entry.second->IsHandled());
    wnd.SetDefaultProcessing(TRUE);
    for (auto& entry : wnd.m_mapFilters)
        EXPECT_TRUE(entry.second->IsHandled());

    // Detaching drops the handle's filter and clears its window.
    QPointer<Qt2MfcEventFilter> handleFilter = wnd.m_mapFilters.at(&widget);
    wnd.Detach();
    EXPECT_EQ(wnd.m_mapFilters.count(&widget), 0u);
    // Only the handle's filter is dropped; the viewport keeps its own.
    EXPECT_EQ(wnd.m_mapFilters.size(), 1u);
    ASSERT_FALSE(handleFilter.isNull());
    // The filter is deleted later, so its window pointer is cleared right away; an event arriving
    // in between then finds no window to call.
    EXPECT_EQ(handleFilter->GetWindow(), nullptr);
    FlushDeferredDeletes();
    EXPECT_TRUE(handleFilter.isNull());
}

TEST_F(WndObjectTest, CloseDestroysTheWindowByDefault)
{
    BuildingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", 0, 0, 0, 10, 10, nullptr, 1));
    QPointer<QWidget> built = wnd.built;
    // Called directly, without a close event. The base handler destroys the window, so a window
    // that should survive closing has to override it.
    wnd.OnClose();
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    FlushDeferredDeletes();
    EXPECT_TRUE(built.isNull());
}

// A window object attached below another may outlive it; destroying it then
// must not reach back into the dead parent object (a sanitizer build reports
// any such access).
TEST_F(WndObjectTest, ChildOutlivingItsParentObjectLeavesItAlone)
{
    QWidget form;
    auto* inner = new QWidget(&form);
    CWnd::RegisterDlgItem(inner, 7, 0);
    auto parent = std::make_unique<CWnd>(&form);
    auto child = std::make_unique<CWnd>();
    ASSERT_TRUE(child->Attach(inner));
    // The parent was never set by hand: attaching finds it through the enclosing form's window
    // object.
    ASSERT_EQ(child->GetParent(), parent.get());
    EXPECT_TRUE(CWnd::IsLiveWindowObject(parent.get()));
    // Kept purely as an address. After the reset it may be looked up among the live objects but
    // not followed.
    const CWnd* gone = parent.get();
    parent.reset();
    EXPECT_FALSE(CWnd::IsLiveWindowObject(gone));
    // The child's destructor has to notice that its parent is gone before it tries to remove
    // itself from the parent's map.
    child.reset();
}
