// Shared set-up of the scanning tests: an application object, a settings
// set with the scanner settings, an application-data folder of its own and
// the SANE configuration folder chosen by the test.
#pragma once

#include "ImageEditor/Scanning/ScannerDeviceManager.h"
#include "BVQtEvents.h"
#include "Score/Model/Properties.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bvtest {

// Runs the event loop until the condition holds (at most 30 s).
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Everything the signals object says, in order.
struct SignalLog
{
    explicit SignalLog(bv::CScannerSignals* pSignals)
    {
        QObject::connect(pSignals, &bv::CScannerSignals::status, &context, [this](bv::CString text) {
            lines.push_back(std::string("status ") + text.GetString());
        });
        QObject::connect(pSignals, &bv::CScannerSignals::ready, &context, [this]() { lines.push_back("ready"); });
        QObject::connect(pSignals, &bv::CScannerSignals::unready, &context, [this]() { lines.push_back("unready"); });
        QObject::connect(pSignals, &bv::CScannerSignals::deviceChanged, &context,
                         [this](bv::CString id) { lines.push_back(std::string("changed ") + id.GetString()); });
    }
    // Ends the connections with the log.
    QObject context;
    std::vector<std::string> lines;
};

class ScanningFixture : public ::testing::Test
{
protected:
    // The SANE configuration folder: only the test device, or no back end.
    explicit ScanningFixture(const char* pszSaneDir = BV_SANE_TEST_DIR)
    {
        setenv("SANE_CONFIG_DIR", pszSaneDir, 1);
        setenv("XDG_DATA_HOME", m_dataDir.path().toUtf8().constData(), 1);
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(216, false, 0);
        m_owner.RegisterString(8344, false, bv::CString(), false);
        m_owner.RegisterString(8389, false, bv::CString(), false);
        m_owner.RegisterString(8390, false, bv::CString(), false);
        m_pOldOwner = bv::GetGlobalApp();
        // Work posted to the GUI thread runs as in the program.
        QCoreApplication::instance()->installEventFilter(&m_taskFilter);
        bv::GetGlobalApp() = &m_owner;
    }
    ~ScanningFixture() override
    {
        QCoreApplication::instance()->removeEventFilter(&m_taskFilter);
        bv::GetGlobalApp() = m_pOldOwner;
    }

    // Lets a refresh end and runs what it posted to the GUI thread.
    static void FinishRefresh(bv::CScannerDeviceManager& manager)
    {
        manager.WaitForRefreshTask();
        QCoreApplication::sendPostedEvents(nullptr, bv::BVQtTaskEventType);
    }

    ScopedGuiApp m_app;
    bv::GlobalEventFilter m_taskFilter;
    QTemporaryDir m_dataDir;
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOldOwner = nullptr;
};

} // namespace bvtest
