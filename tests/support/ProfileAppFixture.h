// A fixture that runs one application object whose profile store lives in a
// temporary folder, so tests read and write a profile of their own.
#pragma once

#include "WinApi/Profile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace bvtest {

template <class App>
class ProfileAppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_profileDir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(bv::ProfileStoreFormat(), QSettings::UserScope, m_profileDir.path());
        QCoreApplication::setOrganizationName("Velkari");
        m_app = std::make_unique<App>(m_argc, m_argv);
    }
    void TearDown() override
    {
        // Windows destroyed during the test are deleted later; without an
        // event loop to come they would outlive the application.
        // A deletion may queue more (the event filters of a widget that
        // goes), which only the next call sends.
        for (int i = 0; m_app && i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

    // True when SetUp ran to the end; derived SetUps return early otherwise.
    bool Started() const { return m_app && !IsSkipped() && !HasFatalFailure(); }

    bv::CMacPreferences ProfileStore() const
    {
        return bv::CMacPreferences("Velkari", QString::fromUtf8(m_app->GetAppName().GetString()), 0);
    }

    QTemporaryDir m_profileDir;
    int m_argc = 1;
    char m_name[16] = "bv-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<App> m_app;
};

} // namespace bvtest
