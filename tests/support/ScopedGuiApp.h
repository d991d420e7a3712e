// A QApplication for the length of one test, unless one already exists.
#pragma once

#include <QApplication>
#include <QEvent>

#include <memory>

namespace bvtest {

class ScopedGuiApp
{
public:
    ScopedGuiApp()
    {
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    ~ScopedGuiApp()
    {
        // Widgets destroyed during the test are deleted later; without an
        // event loop to come they would outlive the application.
        // A deletion may queue more (the event filters of a widget that
        // goes), which only the next call sends.
        for (int i = 0; m_app && i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ScopedGuiApp(const ScopedGuiApp&) = delete;
    ScopedGuiApp& operator=(const ScopedGuiApp&) = delete;

private:
    int m_argc = 1;
    char m_name[16] = "bv-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

} // namespace bvtest
