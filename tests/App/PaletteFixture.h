// The fixture of the palette tests: an application over a temporary profile
// with the program's settings and preferences, the palette tool manager back
// at its start state, and the shared command actions restored afterwards.
// MakeFrame builds the main window with its palettes.
#pragma once

#include "MainFrame.h"
#include "PaletteToolManager.h"

#include "BVQtActionManager.h"
#include "PreferencesCatalogue.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"
#include "SettingsCatalogue.h"
#include "WinApp.h"

#include "support/ProfileAppFixture.h"
#include "support/SharedActionStates.h"
#include "support/SourceTree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

namespace bvtest {

// The rows of a committed tab-separated table under the source tree
// (comment lines start with '#'), each cut into its cells.
inline std::vector<QStringList> ReadDataTable(const char* pszPath)
{
    std::vector<QStringList> rows;
    QFile file(bv::test::SourcePath(pszPath));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot open " << pszPath;
        return rows;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows.push_back(line.split(QLatin1Char('\t')));
    }
    return rows;
}

class PaletteTestApp : public bv::CWinApp
{
public:
    PaletteTestApp(int& argc, char** argv) : bv::CWinApp("Palette Test", argc, argv) {}
};

class PaletteFixture : public ProfileAppFixture<PaletteTestApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        bv::res::RegisterResourceStringTable();
        m_owner = std::make_unique<bv::IPropertiesOwner>();
        bv::RegisterPreferences(*m_owner);
        bv::RegisterSettings(*m_owner);
        m_pPreviousOwner = bv::GetGlobalApp();
        bv::GetGlobalApp() = m_owner.get();
        bv::BVQtActionManager::Instance();
        m_pStates = std::make_unique<SharedActionStates>();
        Manager().ResetState();
    }

    void TearDown() override
    {
        delete m_pFrame;
        m_pFrame = nullptr;
        if (m_owner) {
            Manager().ReleasePalettes();
            Manager().ResetState();
            m_pStates.reset();
            bv::GetGlobalApp() = m_pPreviousOwner;
            m_owner.reset();
        }
        ProfileAppFixture::TearDown();
    }

    static bv::PaletteToolManager& Manager() { return *bv::PaletteToolManager::Instance(); }
    static bv::BYTE State(bv::UINT nID) { return bv::GetToolStateTable().Get(nID); }

    bv::CMainFrame* MakeFrame()
    {
        m_pFrame = new bv::CMainFrame;
        EXPECT_TRUE(m_pFrame->LoadFrame(128, 0xCF8000, nullptr, nullptr));
        return m_pFrame;
    }

    // Lets posted tasks (window timers, deferred calls) run.
    static void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

    bv::IPropertiesOwner& Settings() { return *m_owner; }

    std::unique_ptr<bv::IPropertiesOwner> m_owner;
    bv::IPropertiesOwner* m_pPreviousOwner = nullptr;
    std::unique_ptr<SharedActionStates> m_pStates;
    bv::CMainFrame* m_pFrame = nullptr;
};

} // namespace bvtest
