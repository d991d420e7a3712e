#include "BVQtEvents.h"

#include "AfxExceptions.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cstdio>
#include <exception>
#include <typeinfo>

namespace bv {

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
        message[sizeof(message) - 1] = '\0';
        std::fprintf(stderr, "Uncaught %s in %s: %s\n", name, place, message);
        if (e)
            e->Delete();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Uncaught exception in %s: %s\n", place, e.what());
    } catch (...) {
        std::fprintf(stderr, "Uncaught exception in %s\n", place);
    }
}

// ---------------------------------------------------------------------------

bool GlobalEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event && static_cast<int>(event->type()) == BVQtTaskEventType) {
        if (auto* task = dynamic_cast<BVQtTaskEvent*>(event)) {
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

bool LambdaEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    auto it = m_handlers.find(static_cast<int>(event->type()));
    if (it != m_handlers.end() && it->second)
        return it->second(watched, event);
    return QObject::eventFilter(watched, event);
}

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
            return false;
        }
        event->accept();
        return true;
    });
}

} // namespace bv
