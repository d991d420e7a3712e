/*
 * Turns Qt events on a watched object into calls of the CWnd message handlers, and runs posted
 * tasks. An event enters a window's filter, which checks its type against the registered set, lets
 * Dispatch translate it, refreshes the command states after input-like events and answers Qt from
 * m_bHandled. Handlers may delete the window or the filter, so guarded pointers are tested again
 * after calls into them. Characters and cursor updates don't run inside the event that causes
 * them: they are posted back to the watched object and come through the same filter later. Small
 * callable-based filters at the end serve other widgets.
 */
#include "BVQtEvents.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "BVQtActionManager.h"
#include "WinApi/Keyboard.h"
#include "Wnd.h"

#include <QAbstractSpinBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <exception>
#include <typeinfo>

namespace bv {

// Takes ownership of the event: Qt deletes it after delivery, and without an application object it
// is deleted here, so a caller must not touch it afterwards. Tasks share one priority and
// therefore run in the order they were posted.
void PostTaskEvent(BVQtTaskEvent* pEvent)
{
    if (!pEvent)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "BVQtEvents: no application object, task dropped\n");
        delete pEvent;
        return;
    }
    QCoreApplication::postEvent(app, pEvent, Qt::NormalEventPriority);
}

// Call this only from inside a catch block. It rethrows the current exception to find its type,
// and a bare throw with no exception in flight ends the process. The same happens if anything
// escapes from here, because the function is noexcept.
void ReportExceptionAtQtBoundary(const char* where) noexcept
{
    const char* place = where ? where : "Qt event";
    try {
        throw;
    } catch (CException* e) {
        char message[256] = {};
        const char* name = "CException";
        if (e) {
            if (const CRuntimeClass* rc = e->GetRuntimeClass())
                name = rc->m_lpszClassName;
            if (!e->GetErrorMessage(message, sizeof(message)))
                message[0] = '\0';
        }
        // Guarantees a terminator even if GetErrorMessage filled all 256 bytes, since the next
        // line prints the buffer as a C string.
        message[sizeof(message) - 1] = '\0';
        std::fprintf(stderr, "Uncaught %s in %s: %s\n", name, place, message);
        // The exception was thrown as a pointer, so the catcher has to dispose of it, and only
        // after its name and message have been printed.
        if (e)
            e->Delete();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Uncaught exception in %s: %s\n", place, e.what());
    } catch (...) {
        std::fprintf(stderr, "Uncaught exception in %s\n", place);
    }
}

// ---------------------------------------------------------------------------

Qt2MfcEventFilter::Qt2MfcEventFilter(CWnd* pWnd) : QObject(nullptr), m_pWnd(pWnd) {}

Qt2MfcEventFilter::~Qt2MfcEventFilter() = default;

void Qt2MfcEventFilter::AddEventTypes(std::initializer_list<int> types)
{
    m_eventTypes.insert(types.begin(), types.end());
}

void Qt2MfcEventFilter::AddEventTypes(const std::vector<int>& types)
{
    m_eventTypes.insert(types.begin(), types.end());
}

// Combines both inputs into one mask: a left press with Shift held gives MK_LBUTTON | MK_SHIFT.
// Qt's buttons() no longer contains the button that a release event is about, so a plain left
// release arrives with flags 0. By Qt's default on the Mac, ControlModifier is the Command key and
// MetaModifier the Control key.
UINT Qt2MfcEventFilter::MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::MetaModifier)
        flags |= MK_META;
    return flags;
}

UINT Qt2MfcEventFilter::QtKeyToVirtualKey(int key)
{
    // Qt's special keys start at 0x01000000, so the limit has to lie above them: Key_Up,
    // 0x01000013, passes and is looked up, while a negative value or 0x2000000 gives 0.
    if (key < 0 || key > 0x1FFFFFF)
        return 0;
    return VirtualKeyOfQtKey(key);
}

namespace bvqtevents_detail {

// Types after which the command states are refreshed.
bool refreshesCommandStates(int type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case BVQtCharEventType:
        return true;
    default:
        return false;
    }
}

// Must name the same types as the cases of Dispatch. A type missing here never reaches its case;
// one listed here without a case would be swallowed, because m_bHandled is already TRUE when
// Dispatch returns.
bool isDispatchedType(int type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Leave:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case BVQtSetCursorEventType:
    case BVQtCharEventType:
        return true;
    default:
        return false;
    }
}

CPoint toPoint(const QPoint& p)
{
    return CPoint(p.x(), p.y());
}

// Takes ownership of the event in both branches: the Qt queue gets it, or it is deleted when a
// handler has destroyed the watched object in the meantime.
void postToWatched(const QPointer<QObject>& watched, QEvent* event)
{
    if (watched)
        QCoreApplication::postEvent(watched.data(), event);
    else
        delete event;
}


// The left, right or middle button's handler of one kind (down, up, double click).
struct ButtonHandlers
{
    void (CWnd::*left)(UINT, CPoint);
    void (CWnd::*right)(UINT, CPoint);
    void (CWnd::*middle)(UINT, CPoint);
};

constexpr ButtonHandlers kButtonDown{&CWnd::OnLButtonDown, &CWnd::OnRButtonDown, &CWnd::OnMButtonDown};
constexpr ButtonHandlers kButtonUp{&CWnd::OnLButtonUp, &CWnd::OnRButtonUp, &CWnd::OnMButtonUp};
constexpr ButtonHandlers kButtonDblClk{&CWnd::OnLButtonDblClk, &CWnd::OnRButtonDblClk, &CWnd::OnMButtonDblClk};

// The window must not be null. Other buttons, such as back and forward, call nothing and leave
// m_bHandled as it was.
void callButtonHandler(CWnd* w, Qt::MouseButton button, const ButtonHandlers& handlers, UINT flags, CPoint pt)
{
    switch (button) {
    case Qt::LeftButton: (w->*handlers.left)(flags, pt); break;
    case Qt::RightButton: (w->*handlers.right)(flags, pt); break;
    case Qt::MiddleButton: (w->*handlers.middle)(flags, pt); break;
    default: break;
    }
}

} // namespace bvqtevents_detail

// Returns true to keep the event from the watched object and false to let Qt deliver it there as
// well. Events without a window, or of a type not registered or not dispatched, go to the base
// class untouched.
bool Qt2MfcEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pWnd || !event)
        return QObject::eventFilter(watched, event);
    const int type = static_cast<int>(event->type());
    if (!HandlesEventType(type) || !bvqtevents_detail::isDispatchedType(type))
        return QObject::eventFilter(watched, event);

    // A handler may run a nested event loop in which this filter is deleted.
    QPointer<Qt2MfcEventFilter> self(this);
    // Set anew for each event, so it counts as handled unless something called during Dispatch
    // changes the flag.
    m_bHandled = TRUE;
    // No exception may travel up through Qt's event loop, so it is reported here and the event
    // still gets an answer from m_bHandled.
    try {
        Dispatch(watched, event);
    } catch (...) {
        ReportExceptionAtQtBoundary("window event handler");
    }
    // The filter was deleted by its own handler, so no member may be read any more, not even
    // m_bHandled.
    if (!self)
        return true;

    // The registry is created on first use with the main window's widget as parent, so it must not
    // be asked for before a main window exists.
    if (bvqtevents_detail::refreshesCommandStates(type) && AfxGetMainWnd()) {
        RunGuarded([] { BVQtActionManager::Instance()->UpdateAllActions(); }, "command state update");
        if (!self)
            return true;
    }
    return m_bHandled != FALSE;
}

// The result only says whether the type has a case; eventFilter ignores it and reads m_bHandled.
// Values needed after a handler call are copied from the event or held in guarded pointers first.
bool Qt2MfcEventFilter::Dispatch(QObject* watched, QEvent* event)
{
    using namespace bvqtevents_detail;
    QPointer<Qt2MfcEventFilter> self(this);
    QPointer<QObject> watchedObject(watched);
    // The window may die in any handler; later calls then have no target.
    auto wnd = [&]() -> CWnd* { return self ? m_pWnd : nullptr; };

    switch (static_cast<int>(event->type())) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const UINT flags = MouseFlags(e->buttons(), e->modifiers());
        const CPoint pt = toPoint(e->position().toPoint());
        // Activation comes before the button message. It may destroy the window, which is why
        // wnd() is asked again below instead of reusing w.
        if (CWnd* w = wnd())
            w->OnMouseActivate(w->GetParentFrame(), 0, 0);
        const bool hasButtonHandler =
            e->button() == Qt::LeftButton || e->button() == Qt::RightButton || e->button() == Qt::MiddleButton;
        if (CWnd* w = wnd(); w && hasButtonHandler) {
            // The button's handler decides, not the activation default.
            m_bHandled = TRUE;
            callButtonHandler(w, e->button(), kButtonDown, flags, pt);
        }
        if (self)
            e->setAccepted(m_bHandled != FALSE);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const UINT flags = MouseFlags(e->buttons(), e->modifiers());
        const CPoint pt = toPoint(e->position().toPoint());
        if (CWnd* w = wnd())
            callButtonHandler(w, e->button(), kButtonUp, flags, pt);
        if (self)
            e->setAccepted(m_bHandled != FALSE);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const UINT flags = MouseFlags(e->buttons(), e->modifiers());
        const CPoint pt = toPoint(e->position().toPoint());
        if (CWnd* w = wnd())
            callButtonHandler(w, e->button(), kButtonDblClk, flags, pt);
        return true;
    }
    // The move is delivered first and the cursor update is queued, so OnSetCursor runs after
    // OnMouseMove has returned.
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint globalPos = e->globalPosition().toPoint();
        if (CWnd* w = wnd())
            w->OnMouseMove(MouseFlags(e->buttons(), e->modifiers()), toPoint(e->position().toPoint()));
        postToWatched(watchedObject, new BVQtSetCursorEvent(globalPos));
        return true;
    }
    // OnKeyDown runs before OnChar, because the text travels in a queued event. It is posted
    // whether or not the key was handled; a key with empty text leads to no OnChar call.
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        const QString text = e->text();
        // The mask keeps the low 15 bits of the repeat count, so a single press passes 1.
        if (CWnd* w = wnd())
            w->OnKeyDown(QtKeyToVirtualKey(e->key()), static_cast<UINT>(e->count()) & 0x7FFF, 0);
        if (self)
            e->setAccepted(m_bHandled != FALSE);
        postToWatched(watchedObject, new BVQtCharEvent(text));
        return true;
    }
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (CWnd* w = wnd())
            w->OnKeyUp(QtKeyToVirtualKey(e->key()), static_cast<UINT>(e->count()) & 0x7FFF, 0);
        if (self)
            e->setAccepted(m_bHandled != FALSE);
        return true;
    }
    case QEvent::Leave:
        if (CWnd* w = wnd())
            w->OnMouseLeave();
        return true;
    case QEvent::Move: {
        auto* e = static_cast<QMoveEvent*>(event);
        if (CWnd* w = wnd())
            w->OnMove(e->pos().x(), e->pos().y());
        return true;
    }
    case QEvent::Resize: {
        auto* e = static_cast<QResizeEvent*>(event);
        if (CWnd* w = wnd())
            w->OnSize(0, e->size().width(), e->size().height());
        return true;
    }
    case QEvent::Show:
        if (CWnd* w = wnd())
            w->OnShowWindow(TRUE, 0);
        return true;
    case QEvent::Hide:
        if (CWnd* w = wnd())
            w->OnShowWindow(FALSE, 0);
        return true;
    case QEvent::Close:
        if (CWnd* w = wnd())
            w->OnClose();
        // A handled close is refused; a default-processed one proceeds.
        if (self)
            event->setAccepted(m_bHandled == FALSE);
        return true;
    // Each axis with movement gets its own call, horizontal first: a delta of (30, -120) gives 30
    // with MK_HWHEEL, then -120 without it. With both zero no handler runs and the event still
    // counts as handled. The point is in global coordinates, unlike the local ones of the button
    // and move handlers.
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const UINT flags = MouseFlags(e->buttons(), e->modifiers());
        const QPointF g = e->globalPosition();
        const CPoint pt(static_cast<int>(std::lround(g.x())), static_cast<int>(std::lround(g.y())));
        const QPoint delta = e->angleDelta();
        if (delta.x() != 0) {
            if (CWnd* w = wnd())
                w->OnMouseWheel(flags | MK_HWHEEL, static_cast<short>(static_cast<std::int16_t>(delta.x())), pt);
        }
        if (delta.y() != 0) {
            if (CWnd* w = wnd())
                w->OnMouseWheel(flags, static_cast<short>(static_cast<std::int16_t>(delta.y())), pt);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (CWnd* w = wnd())
            w->OnContextMenu(w, toPoint(e->globalPos()));
        return true;
    }
    // Only committed text is forwarded, by the same queued route as key text; a composition still
    // in progress produces no characters.
    case QEvent::InputMethod: {
        auto* e = static_cast<QInputMethodEvent*>(event);
        if (!e->commitString().isEmpty())
            postToWatched(watchedObject, new BVQtCharEvent(e->commitString()));
        return true;
    }
    case BVQtSetCursorEventType:
        if (CWnd* w = wnd())
            w->OnSetCursor(w, 1, 0);
        return true;
    case BVQtCharEventType: {
        auto* e = static_cast<BVQtCharEvent*>(event);
        // Converts to whole code points, so a character outside the 16-bit range arrives as one
        // call: U+1D11E is two UTF-16 units but a single OnChar with 0x1D11E.
        const QList<uint> codePoints = e->Text().toUcs4();
        for (uint cp : codePoints) {
            // Asked again for each character, since OnChar may close the window in the middle of a
            // longer text.
            CWnd* w = wnd();
            if (!w)
                break;
            w->OnChar(cp, 0, 0);
        }
        return true;
    }
    default:
        return false;
    }
}

void CWnd::InstallEventFilter(std::initializer_list<int> eventTypes, QObject* pWatched)
{
    InstallEventFilter(std::vector<int>(eventTypes), pWatched);
}

// Keeps one filter per watched object, so a repeated call only widens the set of types and no
// event is dispatched twice. A null pWatched means the window's own widget; if that doesn't exist
// yet, nothing is registered or remembered.
void CWnd::InstallEventFilter(const std::vector<int>& eventTypes, QObject* pWatched)
{
    QObject* watched = pWatched ? pWatched : static_cast<QObject*>(m_hWnd);
    if (!watched)
        return;
    // The lookup inserts a null entry for a new object, and the reference lets the block below
    // fill it in place.
    Qt2MfcEventFilter*& slot = m_mapFilters[watched];
    if (!slot) {
        auto* filter = new Qt2MfcEventFilter(this);
        slot = filter;
        watched->installEventFilter(filter);
        // A watched object that dies first takes its map entry with it, so
        // the window never touches it again.
        QObject::connect(watched, &QObject::destroyed, filter, [filter, watched]() {
            // The watched object is already being destroyed here, so its address serves only as a
            // map key.
            if (CWnd* pWnd = filter->GetWindow()) {
                auto it = pWnd->m_mapFilters.find(watched);
                // Erases the entry only if it still belongs to this filter, not to a newer one
                // stored under the same address.
                if (it != pWnd->m_mapFilters.end() && it->second == filter)
                    pWnd->m_mapFilters.erase(it);
            }
            // Deletion waits for the event loop, so the window pointer is cleared at once; until
            // then eventFilter passes events on untouched.
            filter->ClearWindow();
            filter->deleteLater();
        });
    }
    slot->AddEventTypes(eventTypes);
}

// ---------------------------------------------------------------------------

bool GlobalEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event && static_cast<int>(event->type()) == BVQtTaskEventType) {
        if (auto* task = dynamic_cast<BVQtTaskEvent*>(event)) {
            // The result of the task is dropped, as nobody waits for it. Returning true ends
            // delivery, and Qt then deletes the event.
            RunGuarded([task] { std::any result = task->Run(); }, "posted task");
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

void LambdaEventFilter::SetHandler(int type, Handler handler)
{
    m_handlers.emplace(type, std::move(handler));
}

// The handler's own result decides whether the event stops here. Types with no handler, or with an
// empty one, fall through to the base class.
bool LambdaEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto it = m_handlers.find(static_cast<int>(event->type()));
    if (it != m_handlers.end() && it->second)
        return it->second(watched, event);
    return QObject::eventFilter(watched, event);
}

// Replaces the spin box's own wheel and arrow key handling with exactly one step per event: an
// angle of 120 or 240 both step up once, -120 steps down once. The guarded pointer lets the filter
// outlive the spin box; wheel and arrow events are then still consumed, without effect.
BVQtStepSpinFilter::BVQtStepSpinFilter(QAbstractSpinBox* pSpinBox, QObject* parent)
    : LambdaEventFilter(parent)
{
    QPointer<QAbstractSpinBox> spin(pSpinBox);
    SetHandler(QEvent::Wheel, [spin](QObject*, QEvent* event) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (spin) {
            if (wheel->angleDelta().y() > 0)
                spin->stepUp();
            else
                spin->stepDown();
        }
        event->accept();
        return true;
    });
    SetHandler(QEvent::KeyPress, [spin](QObject*, QEvent* event) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up) {
            if (spin)
                spin->stepUp();
        } else if (key->key() == Qt::Key_Down) {
            if (spin)
                spin->stepDown();
        } else {
            // Digits, Tab and other keys continue to the watched widget, so typing a value keeps
            // working.
            return false;
        }
        event->accept();
        return true;
    });
}

} // namespace bv
