// The fixture of the page-layout dialog tests: the application object with
// a profile and a data folder of its own, the string table, and every
// dialog answered by the test.
#pragma once

#include "Brevisto4App.h"
#include "Dialog.h"
#include "PreferencesCatalogue.h"
#include "SettingsCatalogue.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"

#include "support/ProfileAppFixture.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

namespace pagelayouttest {

using namespace bv;

class PageLayoutTest : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dataDir.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_dataDir.path().toUtf8());
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        // The data folder is the temporary one, not the shared test folder.
        QStandardPaths::setTestModeEnabled(false);
        res::RegisterResourceStringTable();
        m_pOldApp = GetGlobalApp();
        GetGlobalApp() = m_app.get();
        RegisterPreferences(*m_app);
        RegisterSettings(*m_app);
    }
    void TearDown() override
    {
        SetDoModalAnswerHook({});
        if (m_app)
            GetGlobalApp() = m_pOldApp;
        ProfileAppFixture::TearDown();
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    void SetOption(UINT nId, int nValue) { m_app->SetOptionInt(nId, nValue); }

    QTemporaryDir m_dataDir;
    QByteArray m_oldData;
    IPropertiesOwner* m_pOldApp = nullptr;
};

// A named widget of a running dialog.
template <class W>
W* Child(CDialog& dialog, const char* pszName)
{
    return dialog.GetDialogWidget()->findChild<W*>(QString::fromLatin1(pszName));
}

} // namespace pagelayouttest
