// The per-user application-data folder in a temporary directory for the
// life of the scope, whatever mode other tests left the standard paths in.
#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace bvtest {

class ScopedUserDataFolder
{
public:
    ScopedUserDataFolder()
        : m_bTestMode(QStandardPaths::isTestModeEnabled()), m_oldHome(qgetenv("XDG_DATA_HOME"))
    {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    ~ScopedUserDataFolder()
    {
        qputenv("XDG_DATA_HOME", m_oldHome);
        QStandardPaths::setTestModeEnabled(m_bTestMode);
    }
    ScopedUserDataFolder(const ScopedUserDataFolder&) = delete;
    ScopedUserDataFolder& operator=(const ScopedUserDataFolder&) = delete;

private:
    QTemporaryDir m_dir;
    bool m_bTestMode;
    QByteArray m_oldHome;
};

} // namespace bvtest
