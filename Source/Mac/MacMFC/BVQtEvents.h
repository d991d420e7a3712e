// The bridge between Qt events and window objects: the framework's own event
// types, the per-widget filter that calls a window's handlers, the
// application-wide filter that runs posted tasks, and small lambda filters.
#pragma once

#include "AfxTypes.h"

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

class QAbstractSpinBox;

namespace bv {

class CWnd;

// Custom event types.
constexpr int BVQtTaskEventType = 1000;
constexpr int BVQtSetCursorEventType = 1001;
constexpr int BVQtCharEventType = 1002;

// Packed mouse flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;
constexpr UINT MK_META = 0x4000;
constexpr UINT MK_HWHEEL = 0x8000;

class BVQtEvent : public QEvent
{
public:
    explicit BVQtEvent(int type) : QEvent(static_cast<QEvent::Type>(type)) {}
};

// A piece of work run later on the GUI thread by GlobalEventFilter.
class BVQtTaskEvent : public BVQtEvent
{
public:
    BVQtTaskEvent() : BVQtEvent(BVQtTaskEventType) {}
    // Calls the stored callable; the result is the bool or integer it
    // answered, or the int 0.
    virtual std::any Run() = 0;
};

template <class R = void>
class BVQtTaskEventTmpl : public BVQtTaskEvent
{
    static_assert(std::is_same_v<R, void> || std::is_same_v<R, bool> || std::is_same_v<R, std::int64_t>,
                  "a task answers nothing, a bool or a 64-bit integer");

public:
    explicit BVQtTaskEventTmpl(std::function<R()> fn) : m_fn(std::move(fn)) {}

    // An empty callable raises std::bad_function_call.
    std::any Run() override
    {
        if constexpr (std::is_same_v<R, void>) {
            m_fn();
            return std::any(0);
        } else {
            return std::any(m_fn());
        }
    }

private:
    std::function<R()> m_fn;
};

class BVQtSetCursorEvent : public BVQtEvent
{
public:
    explicit BVQtSetCursorEvent(const QPoint& globalPos)
        : BVQtEvent(BVQtSetCursorEventType), m_globalPos(globalPos)
    {
    }
    QPoint GlobalPos() const { return m_globalPos; }

private:
    QPoint m_globalPos;
};

class BVQtCharEvent : public BVQtEvent
{
public:
    explicit BVQtCharEvent(const QString& text) : BVQtEvent(BVQtCharEventType), m_text(text) {}
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// ---------------------------------------------------------------------------
// Posting work to the GUI thread. Safe from any thread; the task runs later,
// in posting order, and nobody waits for it. Without an application object
// the task is dropped (and reported).

void PostTaskEvent(BVQtTaskEvent* pEvent);

namespace bvqtevents_detail {
template <class F>
using TaskResult = std::invoke_result_t<std::decay_t<F>&>;
}

template <class F>
void PostTask(F&& fn)
{
    using R = bvqtevents_detail::TaskResult<F>;
    if constexpr (std::is_same_v<R, void> || std::is_same_v<R, bool>) {
        PostTaskEvent(new BVQtTaskEventTmpl<R>(std::function<R()>(std::forward<F>(fn))));
    } else if constexpr (std::is_integral_v<R>) {
        PostTaskEvent(new BVQtTaskEventTmpl<std::int64_t>(
            [f = std::forward<F>(fn)]() mutable { return static_cast<std::int64_t>(f()); }));
    } else {
        // Any other result is discarded.
        PostTaskEvent(new BVQtTaskEventTmpl<void>([f = std::forward<F>(fn)]() mutable { (void)f(); }));
    }
}

// Posts pObj->*pfn() guarded by a weak reference: the call runs only while
// the guard is still alive (the strong reference is held for the call).
template <class Guard, class T>
void PostGuardedMemberCall(const std::weak_ptr<Guard>& guard, void (T::*pfn)(), T* pObj)
{
    PostTask([guard, pfn, pObj]() {
        if (std::shared_ptr<Guard> alive = guard.lock())
            (pObj->*pfn)();
    });
}

// ---------------------------------------------------------------------------
// Catching at the Qt boundary: nothing may propagate into Qt. Reports the
// exception being handled on stderr (with where, when given) and deletes a
// framework exception. Call only inside a catch handler.
void ReportExceptionAtQtBoundary(const char* where) noexcept;

// Runs fn; an exception escaping it is reported and released. TRUE when fn
// returned normally.
template <class F>
bool RunGuarded(F&& fn, const char* where = nullptr) noexcept
{
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        ReportExceptionAtQtBoundary(where);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Per-widget filter: turns the Qt events its window asked for into calls of
// the window's handlers. One filter per watched object of a window.

class Qt2MfcEventFilter : public QObject
{
public:
    explicit Qt2MfcEventFilter(CWnd* pWnd);
    ~Qt2MfcEventFilter() override;

    void AddEventTypes(std::initializer_list<int> types);
    void AddEventTypes(const std::vector<int>& types);
    bool HandlesEventType(int type) const { return m_eventTypes.count(type) != 0; }

    // Cleared by a handler's default body: the event goes back to Qt.
    void SetHandled(BOOL bHandled) { m_bHandled = bHandled; }
    BOOL IsHandled() const { return m_bHandled; }

    CWnd* GetWindow() const { return m_pWnd; }
    // The window detached or died: every later event passes on untouched.
    void ClearWindow() { m_pWnd = nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    // MK flags from Qt's buttons and modifiers.
    static UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // The virtual key of a Qt key; 0 above 0x1FFFFFF or when not mapped.
    static UINT QtKeyToVirtualKey(int key);

private:
    bool Dispatch(QObject* watched, QEvent* event);

    std::set<int> m_eventTypes;
    BOOL m_bHandled = TRUE;
    CWnd* m_pWnd = nullptr;
};

// Application-wide filter: runs task events and consumes them.
class GlobalEventFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A filter with one stored handler per event type.
class LambdaEventFilter : public QObject
{
public:
    using Handler = std::function<bool(QObject*, QEvent*)>;

    explicit LambdaEventFilter(QObject* parent = nullptr) : QObject(parent) {}

    // The first handler stored for a type stays.
    void SetHandler(int type, Handler handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<int, Handler> m_handlers;
};

// Steps a spin box from the wheel and the Up/Down keys of the widget it is
// installed on.
class BVQtStepSpinFilter : public LambdaEventFilter
{
public:
    BVQtStepSpinFilter(QAbstractSpinBox* pSpinBox, QObject* parent = nullptr);
};

} // namespace bv
