// Start-up of the whole program in-process (BrevistoMain over a temporary
// HOME and profile), exit, factory reset, the launch counter, sample files
// and the application object's queries.
#include "AboutDlg.h"
#include "AppServices.h"
#include "LayoutDialogs/PageLayoutLibrary.h"
#include "MIDI/DrumData.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Brevisto4App.h"
#include "Dialog.h"
#include "DocTemplates.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "LanguageSettingsDlg.h"
#include "PreferencesCatalogue.h"
#include "Recognition/Neural/Noveral.h"
#include "ResourceStrings.h"
#include "MainFrame.h"
#include "support/ProfileAppFixture.h"
#include "support/ScopedGuiApp.h"
#include "SettingsCatalogue.h"
#include "TaskDlg.h"
#include "WelcomeDlg.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ThresholdDlg.h"
#include "WinApi/Profile.h"
#include "WinApi/TextEncoding.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using bv::CBrevisto4App;

// ---------------------------------------------------------------------------
// A closer posted at the construction of every application object while a
// run is armed: once the event loop runs and the start-up tasks are done it
// closes the main window the way the user does.

struct AppStartupRun
{
    bool bShownAtClose = false;
    bool bClosed = false;
    bool bForcedExit = false;
    int nPasses = 0;
    int nTries = 0;
    // The main window closes only once this says so, when set.
    std::function<bool()> ready;
};

AppStartupRun* g_pAppStartupRun = nullptr;

void AppStartupPostCloser();

void AppStartupCloserStep()
{
    AppStartupRun* pRun = g_pAppStartupRun;
    if (!pRun)
        return;
    if (++pRun->nTries > 6000) {
        // Safety net: never hang the test binary.
        pRun->bForcedExit = true;
        QCoreApplication::exit(0);
        return;
    }
    const bool bInMainLoop = QThread::currentThread()->loopLevel() == 1 && !QApplication::activeModalWidget();
    CBrevisto4App* pApp = bv::GetBrevistoApp();
    bv::CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    if (!pRun->bClosed && pFrame && bInMainLoop && (!pRun->ready || pRun->ready()) && ++pRun->nPasses >= 4) {
        pRun->bShownAtClose = pFrame->isVisible();
        pRun->bClosed = true;
        pFrame->close();
    }
    AppStartupPostCloser();
}

// A short timer, not a posted task: a task that posts itself again would
// starve the timers that answer the start-up dialogs.
void AppStartupPostCloser()
{
    QTimer::singleShot(5, qApp, []() { AppStartupCloserStep(); });
}

void AppStartupPreRoutine()
{
    if (g_pAppStartupRun)
        AppStartupPostCloser();
}

// Runs the program in-process over a temporary HOME and profile store.
class AppStartupProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QCoreApplication::instance(), nullptr) << "a test before this one left its application object behind";
        ASSERT_TRUE(m_home.isValid());
        static bool s_routine = false;
        if (!s_routine) {
            qAddPreRoutine(&AppStartupPreRoutine);
            s_routine = true;
        }
        SaveEnv("HOME");
        SaveEnv("XDG_CONFIG_HOME");
        SaveEnv("XDG_DATA_HOME");
        SaveEnv("TEMP");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/.local/share").toUtf8());
        qputenv("TEMP", (m_home.path() + "/tmp").toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(bv::ProfileStoreFormat(), QSettings::UserScope, m_home.path() + "/profile");
        QCoreApplication::setOrganizationName("Velkari");
        QCoreApplication::setApplicationName("Brevisto 64 Ostrel");

        // The process-wide command registry outlives the program runs of
        // this binary: made before any main window, its actions do not go
        // with the window the program deletes at its end.
        {
            bvtest::ScopedGuiApp gui;
            bv::res::RegisterResourceStringTable();
            bv::BVQtActionManager::Instance();
        }

        m_prevModal = bv::SetDoModalAnswerHook([this](bv::CDialog& dialog) { AnswerDialog(dialog); });
        m_prevBox = bv::SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back(box.text().toStdString());
            m_order.push_back("MessageBox");
            return static_cast<int>(QMessageBox::Ok);
        });
        m_hooked = true;
    }

    void TearDown() override
    {
        if (m_hooked) {
            bv::SetDoModalAnswerHook(m_prevModal);
            bv::SetMessageBoxAnswerHook(m_prevBox);
        }
        for (const auto& [name, value] : m_env) {
            if (value.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), value);
        }
    }

    void SaveEnv(const char* name) { m_env.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()); }

    void AnswerDialog(bv::CDialog& dialog)
    {
        if (typeid(dialog) == typeid(bv::CLanguageSettingsDlg)) {
            m_order.push_back("Language");
            dialog.OnOK(); // the combo box shows English on a first start
        } else if (typeid(dialog) == typeid(bv::CAboutDlg)) {
            m_order.push_back(static_cast<bv::CAboutDlg&>(dialog).IsAutoClose() ? "About(start-up)" : "About");
            dialog.EndDialog(1);
        } else if (typeid(dialog) == typeid(bv::CWelcomeDlg)) {
            m_order.push_back("Welcome");
            // The user reads it a while: what was posted before runs first.
            for (int i = 0; i < m_nWelcomeReading; ++i)
                QCoreApplication::processEvents();
            dialog.EndDialog(2);
        } else if (typeid(dialog) == typeid(bv::CTaskDlg)) {
            m_order.push_back("Task Window");
            dialog.EndDialog(2);
        } else if (typeid(dialog) == typeid(bv::CThresholdDlg)) {
            // Another start-up window still open under the question.
            const QWidget* pOwn = dialog.GetDialogWidget();
            for (QWidget* pWidget : QApplication::topLevelWidgets())
                if (pWidget != pOwn && pWidget->isVisible() && pWidget->isModal())
                    m_order.push_back(std::string("under the question: ") + pWidget->objectName().toStdString());
            m_order.push_back("Thresholding");
            dialog.EndDialog(2);
        } else {
            m_order.push_back(typeid(dialog).name());
            dialog.EndDialog(2);
        }
    }

    // One start of the program, with a file to open when one is given; the
    // closer ends it.
    int RunProgram(AppStartupRun& run, const std::string& strFile = std::string())
    {
        m_order.clear();
        m_boxes.clear();
        g_pAppStartupRun = &run;
        static char s_name[] = "Brevisto";
        std::string file = strFile;
        char* argv[] = {s_name, file.data(), nullptr};
        int argc = file.empty() ? 1 : 2;
        const int nResult = bv::BrevistoMain(argc, argv);
        g_pAppStartupRun = nullptr;
        // The program leaves no main window behind.
        EXPECT_EQ(bv::AfxGetMainWnd(), nullptr);
        return nResult;
    }

    bv::CMacPreferences Profile() const { return bv::CMacPreferences("Velkari", "Brevisto 64 Ostrel", 0); }

    // The profile of a user who started the program before.
    void SeedReturningUser(int nLaunches)
    {
        bv::CMacPreferences prefs = Profile();
        prefs.SetString("Language", "Language", "English");
        prefs.SetInt("Settings", "92", nLaunches);
    }

    QString AppDataFolder() const { return bv::GetAppDataPath(bv::CString()).ToQString(); }

    QTemporaryDir m_home;
    std::vector<std::pair<std::string, QByteArray>> m_env;
    bv::DoModalAnswerHook m_prevModal;
    bv::MessageBoxAnswerHook m_prevBox;
    bool m_hooked = false;
    std::vector<std::string> m_order;
    std::vector<std::string> m_boxes;
    int m_nWelcomeReading = 0;
};

TEST_F(AppStartupProgramTest, FirstRunAsksInOrderShowsTheWindowAndExitsZero)
{
    AppStartupRun run;
    EXPECT_EQ(RunProgram(run), 0);
    EXPECT_FALSE(run.bForcedExit) << "closing the main window did not end the event loop";
    EXPECT_TRUE(run.bClosed);
    EXPECT_TRUE(run.bShownAtClose);
    const std::vector<std::string> expected = {"Language", "About(start-up)", "Welcome", "Task Window"};
    EXPECT_EQ(m_order, expected);
    EXPECT_TRUE(m_boxes.empty());

    bv::CMacPreferences prefs = Profile();
    EXPECT_EQ(prefs.GetString("Language", "Language", ""), bv::CString("English"));
    EXPECT_EQ(prefs.GetInt("Settings", "92", -1), 1);
    EXPECT_EQ(bv::GetBrevistoApp(), nullptr);
    EXPECT_TRUE(QDir(AppDataFolder()).exists());
    // The neural classifier's data folder is the program's "noveral" folder.
    EXPECT_EQ(noveral::GetDataFolder(), std::string(static_cast<const char*>(bv::CBrevisto4App::ProgramFolder())) + "/noveral/");
}

// A gray scan given on the command line opens with the black-and-white
// question, which waits for the Welcome window and the Task Window to close
// instead of coming up over them.
TEST_F(AppStartupProgramTest, AGrayScanGivenAtStartAsksAfterTheStartUpWindows)
{
    SeedReturningUser(5);
    const std::string path = m_home.path().toStdString() + "/scan.tif";
    {
        bv::DibImage* pPage = bv::NewDibImage();
        ASSERT_EQ(bv::AllocDibHeader(pPage, 300, 200, bv::DIB_GRAY8), 0);
        for (int y = 0; y < 300; ++y)
            std::memset(bv::GetImageRow(pPage, y), y % 20 < 2 ? 30 : 230, 200);
        ASSERT_EQ(bv::SaveImagePages(path.c_str(), &pPage, 1, bv::kImageFormatSaveLzw), 0);
        bv::FreeDibImage(pPage);
    }
    for (int nReading : {0, 20}) {
        SCOPED_TRACE(nReading);
        m_nWelcomeReading = nReading;
        AppStartupRun run;
        run.ready = [this]() { return std::find(m_order.begin(), m_order.end(), "Thresholding") != m_order.end(); };
        EXPECT_EQ(RunProgram(run, path), 0);
        EXPECT_FALSE(run.bForcedExit) << "the question never came";
        const std::vector<std::string> expected = {"Welcome", "Task Window", "Thresholding"};
        EXPECT_EQ(m_order, expected);
    }
}

TEST_F(AppStartupProgramTest, ThousandthStartCongratulatesThenShowsAbout)
{
    SeedReturningUser(999);
    AppStartupRun run;
    EXPECT_EQ(RunProgram(run), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].rfind("1000!\n", 0), 0u) << m_boxes[0];
    ASSERT_GE(m_order.size(), 2u);
    EXPECT_EQ(m_order[0], "MessageBox");
    EXPECT_EQ(m_order[1], "About(start-up)");
    EXPECT_EQ(Profile().GetInt("Settings", "92", -1), 1000);

    // The 1001st start shows neither.
    AppStartupRun again;
    EXPECT_EQ(RunProgram(again), 0);
    EXPECT_TRUE(m_boxes.empty());
    for (const std::string& step : m_order)
        EXPECT_EQ(step.find("About"), std::string::npos) << step;
    EXPECT_EQ(Profile().GetInt("Settings", "92", -1), 1001);
}

TEST_F(AppStartupProgramTest, StartClearsTheOwnScanInterfaceBit)
{
    SeedReturningUser(5);
    Profile().SetInt("Settings", "d0", 0x196 | 0x8);
    AppStartupRun run;
    EXPECT_EQ(RunProgram(run), 0);
    const int nStored = Profile().GetInt("Settings", "d0", -1);
    EXPECT_EQ(nStored & 0x8, 0);
    EXPECT_EQ(nStored, 0x196);
    for (const std::string& step : m_order)
        EXPECT_NE(step, "Language");
}

// The start-up hook (the end-to-end build's driver) runs once, with the
// program's arguments, once the main window shows; a task it posts runs in
// the program's event loop.
TEST_F(AppStartupProgramTest, StartupHookRunsOnceWithTheArgumentsOverTheShownWindow)
{
    SeedReturningUser(5);
    AppStartupRun run;
    int nCalls = 0;
    bool bWindowShown = false;
    bool bTaskRan = false;
    QStringList seen;
    const bv::StartupHook previous = bv::SetStartupHook([&](const QStringList& args) {
        ++nCalls;
        seen = args;
        CBrevisto4App* pApp = bv::GetBrevistoApp();
        bWindowShown = pApp && pApp->GetMainFrame() && pApp->GetMainFrame()->isVisible();
        bv::PostTask([&]() { bTaskRan = !run.bClosed; });
    });
    EXPECT_EQ(RunProgram(run), 0);
    bv::SetStartupHook(previous);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("Brevisto")});
    EXPECT_TRUE(bWindowShown);
    EXPECT_TRUE(bTaskRan);
    EXPECT_TRUE(run.bClosed);
}

TEST_F(AppStartupProgramTest, FactoryResetClearsEverythingAndAsksForTheLanguageAgain)
{
    {
        bv::CMacPreferences prefs = Profile();
        prefs.SetString("Language", "Language", "Deutsch");
        prefs.SetInt("Settings", "92", 41);
        prefs.SetInt("Settings", "d0", 0x1234);
        prefs.SetString("Recent File List", "File1", "/nowhere/song.mid");
        prefs.SetInt("ResetToFactoryDefault", "ResetToFactoryDefault", 1);
    }
    // The library as the page setup writes it.
    const QString pages = bv::GetPageLayoutsFilePath(true).ToQString();
    ASSERT_TRUE(bv::WritePageLayouts(bv::GetPageLayoutsFilePath(true), bv::BuildDefaultPageLayouts()));
    ASSERT_TRUE(QFileInfo::exists(pages));

    AppStartupRun run;
    EXPECT_EQ(RunProgram(run), 0);
    ASSERT_FALSE(m_order.empty());
    EXPECT_EQ(m_order[0], "Language");
    EXPECT_FALSE(QFileInfo::exists(pages));

    bv::CMacPreferences prefs = Profile();
    EXPECT_EQ(prefs.GetString("Language", "Language", ""), bv::CString("English"));
    EXPECT_EQ(prefs.GetInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0), 0);
    EXPECT_EQ(prefs.GetInt("Settings", "92", -1), 1); // counted afresh: a first start
    EXPECT_EQ(prefs.GetInt("Settings", "d0", 0x196), 0x196);
    EXPECT_EQ(prefs.GetString("Recent File List", "File1", ""), bv::CString(""));
}

TEST_F(AppStartupProgramTest, ExitReleasesPlaybackAndSoundDevices)
{
    struct AppStartupDevice : bv::CNativeSoundsDevice
    {
        explicit AppStartupDevice(int* pLog) : bv::CNativeSoundsDevice(2), m_pLog(pLog) {}
        ~AppStartupDevice() override { *m_pLog += 10; }
        bool Start() override { return true; }
        bool Stop() override
        {
            *m_pLog += 1;
            return true;
        }
        bool Reset() override { return true; }
        bool GetVolume(bv::DWORD&) override { return false; }
        bool SetVolume(bv::DWORD) override { return false; }
        bool PlayShortMessage(bv::DWORD) override { return true; }
        int* m_pLog;
    };
    int nDeviceLog = 0;
    bool bPlaybackMade = false;
    auto prevFactory = bv::CMidiPlayback::SetFactory([&]() {
        bPlaybackMade = true;
        bv::NativeSoundsPlayer::GetDeviceTable()[2].reset(new AppStartupDevice(&nDeviceLog));
        return new bv::CMidiPlayback;
    });
    SeedReturningUser(3);
    AppStartupRun run;
    EXPECT_EQ(RunProgram(run), 0);
    bv::CMidiPlayback::SetFactory(prevFactory);
    EXPECT_TRUE(bPlaybackMade);
    EXPECT_EQ(bv::CMidiPlayback::Get(), nullptr);
    EXPECT_EQ(bv::NativeSoundsPlayer::GetDevice(2), nullptr);
    EXPECT_EQ(nDeviceLog, 11); // stopped, then deleted
}

// ---------------------------------------------------------------------------
// Sample files

class AppStartupSampleTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Source() const { return m_dir.path() + "/Samples"; }
    QString Target() const { return m_dir.path() + "/Documents/a/Brevisto Sample Files"; }

    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(AppStartupSampleTest, CopiesMissingFilesOnlyAndLeavesNoEmptyOnes)
{
    QByteArray big(200 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    Write(Source() + "/Chorale.tif", big);
    Write(Source() + "/Fandango.tif", "fandango");
    Write(Source() + "/Harvel.tif", "new harvel");
    Write(Source() + "/Guitar.tif", ""); // empty source
    // Vellum.tif is missing at the source.
    Write(Target() + "/Harvel.tif", "the user's own"); // existing target: kept

    const int nCopied = CBrevisto4App::CopySampleFilesBetween(Source(), Target());
    EXPECT_EQ(nCopied, 2);

    struct Row
    {
        const char* name;
        QByteArray expected;
    };
    const Row rows[] = {
        {"Chorale.tif", big},
        {"Fandango.tif", "fandango"},
        {"Harvel.tif", "the user's own"},
        {"Guitar.tif", "<missing>"},
        {"Vellum.tif", "<missing>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Read(Target() + "/" + row.name), row.expected) << row.name;

    // A second run copies nothing and changes nothing.
    EXPECT_EQ(CBrevisto4App::CopySampleFilesBetween(Source(), Target()), 0);
    EXPECT_EQ(Read(Target() + "/Chorale.tif"), big);
}

// ---------------------------------------------------------------------------
// The object's queries

class AppStartupObjectTest : public bvtest::ProfileAppFixture<CBrevisto4App>
{
};

TEST_F(AppStartupObjectTest, IdleMessagesAndTheObjectPointer)
{
    if (!Started())
        return;
    EXPECT_EQ(bv::GetBrevistoApp(), m_app.get());
    struct Row
    {
        bv::UINT message;
        bv::BOOL idle;
    };
    const Row rows[] = {{275, FALSE}, {1285, FALSE}, {1286, FALSE}, {1289, FALSE}, {1290, FALSE},
                        {1291, FALSE}, {15, FALSE},   {512, FALSE}};
    for (const Row& row : rows) {
        bv::MSG msg;
        msg.message = row.message;
        EXPECT_EQ(m_app->IsIdleMessage(&msg), row.idle) << row.message;
    }
    EXPECT_TRUE(bv::IsSequencerNotification(1288));
    EXPECT_FALSE(bv::IsSequencerNotification(1290));
    EXPECT_EQ(m_app->GetActiveView(), nullptr);
    EXPECT_EQ(m_app->IsActiveViewOfKind(0xFF), 0u);
    EXPECT_NE(m_app->GetScoreClipboard(), nullptr);
    EXPECT_NE(m_app->GetMidiClipboard(), nullptr);
    ASSERT_NE(m_app->GetDrumData(), nullptr);
    EXPECT_EQ(m_app->GetDrumData()->lastMeasure, bv::CDrumData::kOpenEnd);
    EXPECT_EQ(m_app->PendingActionFlags, 0u);
}

TEST_F(AppStartupObjectTest, TemplateBitsSelectTemplatesAndCountTheirDocuments)
{
    if (!Started())
        return;
    EXPECT_EQ(m_app->GetDocTemplate(0x3F), nullptr);
    EXPECT_EQ(m_app->CountDocuments(0x3F), 0u);

    // As in the program: templates made after InitApplication belong to the
    // application, which deletes them.
    ASSERT_TRUE(m_app->InitApplication());
    bv::CDocTemplate* templates[bv::kDocTemplateCount] = {};
    ASSERT_TRUE(bv::CreateDocumentTemplates(m_app.get(), templates));
    struct Row
    {
        int mask;
        int index; // -1: none
    };
    const Row rows[] = {{0x1, 0}, {0x2, 1}, {0x4, 2}, {0x8, 3}, {0x10, 4}, {0x20, 5},
                        {0x1E, 1}, {0x30, 4}, {0x40, -1}, {0, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(m_app->GetDocTemplate(row.mask), row.index < 0 ? nullptr : templates[row.index]) << row.mask;

    bv::CDocument* pDoc = templates[2]->CreateNewDocument();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(m_app->CountDocuments(0x4), 1u);
    EXPECT_EQ(m_app->CountDocuments(0x1E), 1u);
    EXPECT_EQ(m_app->CountDocuments(0x21), 0u);
    templates[2]->RemoveDocument(pDoc);
    delete pDoc;
    EXPECT_EQ(m_app->CountDocuments(0x3F), 0u);
}

TEST_F(AppStartupObjectTest, ScanWithTheScannersOwnInterfaceChosenReportsIt)
{
    if (!Started())
        return;
    bv::RegisterSettings(*m_app);
    m_app->SetSettingBool(215, FALSE);
    m_app->SetSettingDword(bv::kSettingScanOptions, 0x196 | 0x8);
    std::vector<std::string> texts;
    auto prev = bv::SetMessageBoxAnswerHook([&](QMessageBox& box) {
        texts.push_back(box.text().toStdString());
        return static_cast<int>(QMessageBox::Ok);
    });
    int nScans = 0;
    bv::ScanDialogHooks hooks;
    hooks.scan = [&](bv::CWnd*, std::vector<bv::DibImage*>&) { return ++nScans, 2; };
    auto prevHooks = bv::SetScanDialogHooks(hooks);
    m_app->OnScan();
    bv::SetMessageBoxAnswerHook(prev);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Scan interface is not available.\nPlease choose Brevisto's interface in File > Scan Music > "
                        "Select Scanner...");
    EXPECT_EQ(nScans, 0);

    // The program's own interface: a cancelled scan empties the last file name.
    m_app->SetSettingDword(bv::kSettingScanOptions, 0x196);
    bv::LastScannedFilePath() = "/tmp/scan.tif";
    m_app->OnScan();
    EXPECT_EQ(nScans, 1);
    EXPECT_TRUE(bv::LastScannedFilePath().IsEmpty());
    bv::SetScanDialogHooks(prevHooks);
}

TEST(AppStartupHelpers, SplashNameAndDynamicVolumes)
{
    struct Row
    {
        int type;
        int volume;
    };
    const Row rows[] = {{0, 0},    {2, 0},    {3, 40},  {9, 100}, {10, 110}, {12, 110},
                        {13, 30},  {14, 120}, {15, 75}, {16, 85}, {255, 85}};
    for (const Row& row : rows)
        EXPECT_EQ(bv::DefaultDynamicVolume(static_cast<bv::BYTE>(row.type)), row.volume) << row.type;
    const bv::CString name = bv::BuildSplashFileName();
    EXPECT_EQ(std::string(static_cast<const char*>(name)).rfind("OstrelSplash_", 0), 0u);
    EXPECT_EQ(std::string(static_cast<const char*>(name)).substr(name.GetLength() - 4), ".png");
}

} // namespace
