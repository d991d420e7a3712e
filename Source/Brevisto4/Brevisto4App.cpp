// The application object: construction, start-up, exit, and the program's
// entry (BrevistoMain).
#include "Brevisto4App.h"

#include "AboutDlg.h"
#include "AppServices.h"
#include "LayoutDialogs/PageLayoutLibrary.h"
#include "MIDI/Jukebox/Jukebox.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "DocTemplates.h"
#include "DocumentClasses.h"
#include "Document/DocTemplate.h"
#include "GuiThreadMessageBox.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "LanguageSettingsDlg.h"
#include "Logging.h"
#include "MIDI/DrumData.h"
#include "MIDI/MidiClipboard.h"
#include "MainFrame.h"
#include "ScoreProgressRunner.h"
#include "UI/Fonts/NotationFont.h"
#include "PreferencesCatalogue.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/Job/RecogJob.h"
#include "ProxyStyles.h"
#include "ResourceStrings.h"
#include "ScoreFileServices.h"
#include "SettingsCatalogue.h"
#include "Themes.h"
#include "View.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/Profile.h"
#include "WinApi/TextEncoding.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>
#include <utility>

namespace bv {

IMPLEMENT_DYNAMIC(CBrevisto4App, CWinApp)

namespace brevapp {

// Set early in the constructor and cleared in the destructor. Outside that span GetBrevistoApp
// returns null, which is why posted tasks and option accessors test it.
CBrevisto4App* g_pApp = nullptr;

CString& ProgramFolderStore()
{
    // Empty until InitInstance has stored the folder of the executable.
    static CString s_folder;
    return s_folder;
}

// BrevistoMain also gives this to Qt as the application name, from which Qt derives its standard
// data paths and default settings location. Changing it can therefore move more than a title.
constexpr const char* kProductTitle = "Brevisto 64 Ostrel";
constexpr const char* kSampleFiles[] = {"Chorale.tif", "Fandango.tif", "Harvel.tif", "Guitar.tif", "Vellum.tif"};
constexpr UINT kIdsCongratulations = 57349;
constexpr UINT kIdsSampleFolder = 63539;
constexpr UINT kOptionShowTaskWindow = 67;
constexpr UINT kSettingFirstScan = 215;
constexpr UINT kWmTimer = 275;

// Makes the folder with all its parents; a failure is logged.
bool MakeDataFolder(const QString& path)
{
    if (path.isEmpty()) {
        BV_LOG(WARNING) << "No folder to create";
        return false;
    }
    if (QDir().mkpath(path))
        return true;
    BV_LOG(ERROR) << "Cannot create the folder " << path.toStdString();
    return false;
}

// Copies one file in full; a partial target is removed. False on any failure.
bool CopyOneSampleFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = in.size();
    // An empty or unreadable source is refused before any target file is created.
    if (size <= 0)
        return false;
    QFile out(target);
    // NewOnly makes the open fail when the target exists, so a user's file is not overwritten. It
    // also means that the removal below can only hit a file created here.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool ok = true;
    qint64 copied = 0;
    char buffer[64 * 1024];
    while (ok && copied < size) {
        const qint64 n = in.read(buffer, sizeof(buffer));
        // An early end or read error leaves copied below size, and the test after the loop turns
        // that into a failure. A file of 150000 bytes is complete after, for example, 65536, 65536
        // and 18928 bytes.
        if (n <= 0)
            break;
        ok = out.write(buffer, n) == n;
        copied += n;
    }
    // Flushing belongs to the test because buffered data may fail only when it is written out.
    ok = ok && copied == size && out.flush();
    out.close();
    if (!ok)
        out.remove();
    return ok;
}

} // namespace brevapp

CBrevisto4App* GetBrevistoApp()
{
    return brevapp::g_pApp;
}

namespace brevapp {

StartupHook& StartupHookStore()
{
    // Being local, the hook is built on first use, so SetStartupHook works no matter how early it
    // is called.
    static StartupHook hook;
    return hook;
}

} // namespace brevapp

StartupHook SetStartupHook(StartupHook hook)
{
    // InitInstance runs the hook as its last step, so it has to be set before that point.
    return std::exchange(brevapp::StartupHookStore(), std::move(hook));
}

CString BuildSplashFileName()
{
    QLocale::Language language;
    if (CBrevisto4App* pApp = GetBrevistoApp()) {
        language = pApp->GetLanguageManager()->GetCurrentLanguage();
    } else {
        // Without an application object a temporary manager supplies the language. A language code
        // of "en" would give OstrelSplash_en.png.
        LanguageManager manager;
        language = manager.GetCurrentLanguage();
    }
    CString name("OstrelSplash_");
    name += LanguageManager::GetLanguageCode(language);
    name += ".png";
    return name;
}

const CString& CBrevisto4App::ProgramFolder()
{
    return brevapp::ProgramFolderStore();
}

// ---------------------------------------------------------------------------
// Construction

CBrevisto4App::CBrevisto4App(int& argc, char** argv) : CWinApp(brevapp::kProductTitle, argc, argv)
{
    m_pDrumData = new CDrumData;
    // Registered before the steps below because the theme's option accessors find the application
    // through GetBrevistoApp.
    brevapp::g_pApp = this;
    AfxGetModuleState()->m_pCurrentWinApp = this;

    m_pScoreClipboard = CreateScoreClipboard();
    m_pMidiClipboard = CreateMidiClipboard();

    // From one picture: an icon made from the file itself also asks Qt's TIFF
    // reader for the page count, which it misreads once the picture is read.
    setWindowIcon(QIcon(QPixmap(":/logo/BV64_Window_Logo.tif")));

    m_pTheme = std::make_unique<res::CLightTheme>();
    QPalette palette = QGuiApplication::palette();
    m_pTheme->ApplyToPalette(palette);
    setPalette(palette);
    // Only a plain pointer is registered; m_pTheme stays the owner, and the destructor withdraws
    // the pointer before the theme is destroyed.
    res::RegisterCurrentTheme(m_pTheme.get());
    res::ThemeOptionAccess access;
    access.getDword = [](UINT nId, DWORD* pValue) {
        CBrevisto4App* pApp = GetBrevistoApp();
        // Returning false tells the theme that an option is absent, which a value of 0 could not.
        // The application is looked up on each call instead of being captured.
        if (!pApp || !pApp->GetOptionSet() || !pApp->GetOptionSet()->Find(nId))
            return false;
        *pValue = pApp->GetOptionDword(nId);
        return true;
    };
    access.setDword = [](UINT nId, DWORD dwValue) {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->SetOptionDword(nId, dwValue);
    };
    res::SetThemeOptionAccess(std::move(access));
    RegisterProxyStyles();
    res::RegisterResourceStringTable();
    RegisterPropertiesWithFramework();
    InstallScoreProgressRunner();

    m_pGlobalEventFilter = new GlobalEventFilter;
    installEventFilter(m_pGlobalEventFilter);
}

CBrevisto4App::~CBrevisto4App()
{
    delete m_pScoreClipboard;
    m_pScoreClipboard = nullptr;
    delete m_pMidiClipboard;
    m_pMidiClipboard = nullptr;
    if (m_pGlobalEventFilter) {
        // ExitInstance may already have removed the filter; Qt ignores a second removal.
        removeEventFilter(m_pGlobalEventFilter);
        delete m_pGlobalEventFilter;
        m_pGlobalEventFilter = nullptr;
    }
    delete m_pDrumData;
    m_pDrumData = nullptr;

    // Nothing may reach this object through the process-wide pointers once
    // it is gone.
    if (GetGlobalApp() == this)
        GetGlobalApp() = nullptr;
    res::SetThemeOptionAccess({});
    RemoveScoreProgressRunner();
    // Withdrawn only if it is still this object's theme, so one registered by someone else stays.
    // The theme itself goes after this body, with the other members.
    if (res::GetCurrentTheme() == m_pTheme.get())
        res::RegisterCurrentTheme(nullptr);
    if (brevapp::g_pApp == this)
        brevapp::g_pApp = nullptr;
}

void CBrevisto4App::InstallFileOpenFilter()
{
    CWinApp::InstallFileOpenFilter();
}

// ---------------------------------------------------------------------------
// Start-up

void CBrevisto4App::ApplyFactoryResetRequest()
{
    // InitInstance calls this before it loads the profile settings and tests the language, so the
    // rest of the start works with the cleared values.
    if (GetProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0) == 0)
        return;
    // InitInstance opens the language dialog when the current language is 0.
    m_languageManager.SetCurrentLanguage(static_cast<QLocale::Language>(0));
    {
        CMacPreferences prefs(QString::fromUtf8(static_cast<const char*>(m_strOrgName)),
                              QString::fromUtf8(static_cast<const char*>(m_strAppName)), 0);
        prefs.ClearAll();
    }
    const QString layouts = GetPageLayoutsFilePath(false).ToQString();
    // A file that cannot be deleted is only logged and does not stop the start.
    if (QFileInfo::exists(layouts) && !QFile::remove(layouts))
        BV_LOG(WARNING) << "Cannot delete " << layouts.toStdString();
}

int CBrevisto4App::CopySampleFilesBetween(const CString& strSourceFolder, const CString& strTargetFolder)
{
    const QString target = strTargetFolder.ToQString();
    brevapp::MakeDataFolder(target);
    const QString source = strSourceFolder.ToQString();
    int nCopied = 0;
    for (const char* name : brevapp::kSampleFiles) {
        const QString to = target + "/" + QString::fromLatin1(name);
        // Only existence is checked, so existing files keep their content, while a sample the user
        // deleted is copied again at the next start. Files that fail to copy are not counted.
        if (QFileInfo::exists(to))
            continue;
        if (brevapp::CopyOneSampleFile(source + "/" + QString::fromLatin1(name), to))
            ++nCopied;
    }
    return nCopied;
}

void CBrevisto4App::CopySampleFiles()
{
    CString folderName;
    folderName.LoadString(brevapp::kIdsSampleFolder);
    CopySampleFilesBetween(GetApplicationDirPath("Samples"), GetStandardFolderPath(folderName, 0));
}

BOOL CBrevisto4App::InitInstance()
{
    CWinApp::InitInstance();

    {
        char buffer[260] = {};
        GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
        const CString path(buffer);
        // Stored this early because the recognition data folder further down is built from
        // ProgramFolder.
        brevapp::ProgramFolderStore() = GetFolderPath(path, FALSE);
    }

    auto pSplash = std::make_unique<QSplashScreen>(QPixmap(QString(":/splash/") + BuildSplashFileName().ToQString()));
    pSplash->show();
    // The main event loop is not running yet; without this the splash picture might not be
    // painted.
    processEvents();

    ApplyFactoryResetRequest();

    if (!RegisterNotationFonts())
        BV_LOG(WARNING) << "The notation font could not be loaded";

    LoadStdProfileSettings(4);

    GetGlobalApp() = this;

    if (m_languageManager.GetCurrentLanguage() == 0) {
        // A splash screen stays on top of other windows and could cover the language dialog.
        pSplash->hide();
        {
            CLanguageSettingsDlg dlg(&m_languageManager, nullptr);
            dlg.DoModal();
        }
        // The file name depends on the language, which the user may just have chosen, so the
        // picture is loaded again.
        pSplash->setPixmap(QPixmap(QString(":/splash/") + BuildSplashFileName().ToQString()));
        pSplash->show();
    }

    if (m_languageManager.GetCurrentLanguage() != QLocale::English)
        m_languageManager.LoadTranslations();

    InstallScoreFileServices();
    BV_CHECK(RecognitionUpCallsSet()) << "the recognition engine or dialog is not registered";
    RegisterPreferences(*this);
    RegisterSettings(*this);

    noveral::SetDataFolder(static_cast<const char*>(ProgramFolder() + "/noveral"));

    CopySampleFiles();

    CDocTemplate* templates[kDocTemplateCount] = {};
    const BOOL bTemplates = CreateDocumentTemplates(this, templates);
    // The indices rely on the order in which CreateDocumentTemplates fills the array. The array
    // starts out null, and the members are set before the failure test, so a template that was not
    // made leaves its member null.
    m_pScoreTemplate = templates[0];
    m_pMidiOverviewTemplate = templates[1];
    m_pPianoRollTemplate = templates[2];
    m_pEventListTemplate = templates[3];
    m_pKaraokeTemplate = templates[4];
    m_pImageTemplate = templates[5];
    if (!bTemplates)
        return FALSE;

    auto* pMainFrame = new CMainFrame;
    processEvents();
    if (!pMainFrame->LoadFrame(128, 0xCF8000, nullptr, nullptr)) {
        // The module state may already point to the frame, and that pointer must be cleared before
        // the frame is deleted.
        if (AfxGetModuleState()->m_pMainWnd == pMainFrame)
            AfxGetModuleState()->m_pMainWnd = nullptr;
        delete pMainFrame;
        return FALSE;
    }
    // GetMainFrame reads the application's own pointer, so the module state alone would not be
    // enough.
    m_pMainWnd = pMainFrame;
    AfxGetModuleState()->m_pMainWnd = pMainFrame;

    // Sound output is started with the main frame as its argument, so this has to follow the
    // successful LoadFrame.
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate())
        pPlayback->StartSoundOutput(pMainFrame);

    LoadUserInstrumentNames();

    pSplash->finish(pMainFrame);
    pMainFrame->ShowWithSavedGeometry();
    processEvents();

    const QStringList args = QCoreApplication::arguments();
    // A first argument beginning with a dash is taken as an option, not as a file.
    if (args.size() >= 2 && !args[1].startsWith('-')) {
        BV_LOG(INFO) << "Application opened with file path argument";
        const QByteArray path = args[1].toUtf8();
        // The task runs later from the event loop, so it carries its own copy of the path and
        // looks the application up again.
        PostTask([path]() {
            BV_LOG(INFO) << "Openning document file... " << path.constData();
            if (CBrevisto4App* pApp = GetBrevistoApp())
                pApp->OpenDocumentFile(path.constData());
        });
    }

    const int nLaunches = GetSettingInt(kSettingLaunchCount);
    const bool bFirstStart = nLaunches == 0;
    const int nNewCount = nLaunches + 1;
    // Saved before the dialogs open, so the launch counts even if the program ends while one is
    // showing. A stored 0 becomes 1 and shows the About dialog; a stored 999 becomes 1000 and
    // shows the congratulation first.
    SetSettingInt(kSettingLaunchCount, nNewCount);
    if (nNewCount % 1000 == 0) {
        CString text;
        text.LoadString(brevapp::kIdsCongratulations);
        text.Replace("%1", static_cast<const char*>(CString(QString::number(nNewCount))));
        AfxMessageBox(text, 0x40);
        CAboutDlg about(TRUE, nullptr);
        about.DoModal();
    } else if (bFirstStart) {
        CAboutDlg about(TRUE, nullptr);
        about.DoModal();
    }

    if (AskScanningAvailable())
        PendingActionFlags |= kPendingScannerAvailable;

    m_strRecognitionImagePath.Empty();

    // Recovery takes precedence: when recovery files are waiting, neither the welcome nor the task
    // window is opened by this start.
    if (HasAutosaveFiles()) {
        PostTask([]() {
            if (CBrevisto4App* pApp = GetBrevistoApp())
                if (CMainFrame* pFrame = pApp->GetMainFrame())
                    pFrame->OnOfferRecovery();
        });
    } else if (GetOptionBool(brevapp::kOptionShowTaskWindow)) {
        PostTask([]() {
            CBrevisto4App* pApp = GetBrevistoApp();
            CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
            if (!pFrame)
                return;
            pFrame->ShowWelcome();
            // The frame is asked for again because it may have changed while the welcome was
            // showing; the task window opens only on the same frame.
            if (pApp->GetMainFrame() == pFrame)
                pFrame->OnTaskWindow();
        });
    }

    ClearScannerOwnInterfaceBit(*this);

    BVQtActionManager::Instance()->UpdateAllActions();

    OpenQueuedPaths();
    // A copy is taken, so the function stays alive even if it replaces the stored hook while
    // running.
    if (const StartupHook hook = brevapp::StartupHookStore())
        hook(args);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Exit

int CBrevisto4App::ExitInstance()
{
    // Only detached here; the filter object is deleted in the destructor.
    if (m_pGlobalEventFilter)
        removeEventFilter(m_pGlobalEventFilter);
    CJukebox::DeleteInstance();
    CMidiPlayback::DeleteGlobal();
    MidiPortManager::DeleteInstance();
    ReleaseScanning();
    NativeSoundsPlayer::ReleaseDevices();
    const int nResult = CWinApp::ExitInstance();
    // The main window is gone: end the event loop (nothing when it does not run).
    QCoreApplication::exit(0);
    return nResult;
}

BOOL CBrevisto4App::IsIdleMessage(MSG* pMsg)
{
    // Returning FALSE keeps these messages from triggering idle processing. Timer and sequencer
    // messages can arrive in a steady stream, and each would otherwise set off another round of
    // idle work.
    if (pMsg && (pMsg->message == brevapp::kWmTimer || IsSequencerNotification(pMsg->message)))
        return FALSE;
    return CWinApp::IsIdleMessage(pMsg);
}

// ---------------------------------------------------------------------------
// Queries

CMainFrame* CBrevisto4App::GetMainFrame() const
{
    // Null when there is no main window or when it is not a CMainFrame, so callers must test the
    // result.
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

CView* CBrevisto4App::GetActiveView() const
{
    CMainFrame* pMainFrame = GetMainFrame();
    if (!pMainFrame)
        return nullptr;
    CFrameWnd* pFrame = pMainFrame->GetActiveFrame();
    return pFrame ? pFrame->GetActiveView() : nullptr;
}

UINT CBrevisto4App::IsActiveViewOfKind(UINT nMask) const
{
    CView* pView = GetActiveView();
    if (!pView)
        return 0;
    // The result is the matching kind's bits as far as nMask contains them. An active image view
    // with a mask of only kTemplateScore gives 0, the same answer as no view at all.
    if (pView->IsKindOf(RUNTIME_CLASS(CBrevisto4View)))
        return nMask & kTemplateScore;
    if (pView->IsKindOf(RUNTIME_CLASS(CImageView)))
        return nMask & kTemplatePageImage;
    if (dynamic_cast<const CMidiView*>(pView))
        return nMask & kTemplateAnyMidi;
    return 0;
}

UINT CBrevisto4App::CountDocuments(int nMask) const
{
    UINT nCount = 0;
    int nBit = 1;
    // Bit 0 stands for the first template in the list, bit 1 for the second, and so on: a mask of
    // 5 counts the documents of the first and third. The shift sits in the loop header so that
    // skipped templates also use up their bit.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos; nBit <<= 1) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        if (!pTemplate || !(nMask & nBit))
            continue;
        for (POSITION docPos = pTemplate->GetFirstDocPosition(); docPos;) {
            if (pTemplate->GetNextDoc(docPos))
                ++nCount;
        }
    }
    return nCount;
}

CDocTemplate* CBrevisto4App::GetDocTemplate(int nMask) const
{
    int nBit = 1;
    // Uses the same numbering as CountDocuments and returns the first match in list order, so a
    // mask of 6 gives the second template, not the third.
    for (POSITION pos = GetFirstDocTemplatePosition(); pos; nBit <<= 1) {
        CDocTemplate* pTemplate = GetNextDocTemplate(pos);
        if (pTemplate && (nMask & nBit))
            return pTemplate;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// About, scanning, questions from workers

void CBrevisto4App::ShowAboutDlg(CWnd* pParent)
{
    CAboutDlg dlg(FALSE, pParent);
    dlg.DoModal();
}

void CBrevisto4App::OnAppAbout()
{
    ShowAboutDlg(nullptr);
}

void CBrevisto4App::OnScan()
{
    if (GetSettingBool(brevapp::kSettingFirstScan)) {
        RunSelectSourceDialog();
        // Cleared whatever the dialog answered, so the source selection is offered by itself only
        // once.
        SetSettingBool(brevapp::kSettingFirstScan, FALSE);
    }
    if (GetSettingDword(kSettingScanOptions) & kScanOptionOwnInterface) {
        const CString text(QObject::tr("Scan interface is not available.\nPlease choose Brevisto's interface in "
                                       "File > Scan Music > Select Scanner..."));
        AfxMessageBox(text, 0x10);
        return;
    }
    CWnd* pMain = GetMainFrame();
    // The pages belong to this method. Whatever is still in the vector at the end is freed, so a
    // handler that keeps a page must take it out.
    std::vector<DibImage*> pages;
    if (RunScanDialog(pMain, pages) == 1) {
        const int nCode = RunPostScanDialog(pMain, pages);
        if (nCode == 1)
            SaveScannedPagesAndRecognize(pages, 1);
        else if (nCode == 1024)
            OpenScannedPagesInImageEditor(pages);
    } else {
        // A scan that was not completed must not leave the name of an earlier file behind.
        LastScannedFilePath().Empty();
    }
    // Pages nobody took.
    DeleteScannedPages(pages);
}

int CBrevisto4App::MessageBoxOnGuiThread(const char* lpszText, const char* lpszCaption)
{
    // The qualifier is needed: without it the name would find this member, which would then call
    // itself without end.
    return bv::MessageBoxOnGuiThread(lpszText, lpszCaption);
}

// ---------------------------------------------------------------------------
// Program entry

int BrevistoMain(int& argc, char** argv)
{
    qputenv("UNICODEMAP_JP", "open-19970715-ms");
    QCoreApplication::setAttribute(static_cast<Qt::ApplicationAttribute>(20));
    // The names are set before the first path is asked for, because Qt includes them in its
    // standard paths.
    QCoreApplication::setOrganizationName("Velkari");
    QCoreApplication::setOrganizationDomain("velkari.com");
    QCoreApplication::setApplicationName(brevapp::kProductTitle);

    const CString dataFolder = GetAppDataPath(CString());
    // The folder is made before logging starts, so the result is kept and a failure reported only
    // after InitLogging.
    const bool bDataFolder = !dataFolder.IsEmpty() && QDir().mkpath(dataFolder.ToQString());

    InitLogging(argc, argv);
    if (!bDataFolder)
        BV_LOG(ERROR) << "Cannot create the data folder " << static_cast<const char*>(dataFolder);

    {
        // The block ends the application object's life before the function returns; the clean-up
        // below must stay inside it.
        auto pApp = std::make_unique<CBrevisto4App>(argc, argv);
        if (pApp->InitApplication()) {
            pApp->InitInstance();
            pApp->Run();
        }
        // Closing the main window ends the application but leaves the window;
        // it goes here, with the windows closed at the end, while the
        // application object still exists.
        if (CMainFrame* pMainFrame = pApp->GetMainFrame()) {
            // Cleared first so that GetMainFrame returns null while the window is being destroyed.
            pApp->m_pMainWnd = nullptr;
            delete pMainFrame;
        }
        // Deletions deferred after the event loop ended (event filters of
        // destroyed windows) run in one more short loop.
        QEventLoop flush;
        // The zero timer ends the loop as soon as it has run, so it cannot hold up the exit.
        QTimer::singleShot(0, &flush, &QEventLoop::quit);
        flush.exec();
        // A null receiver stands for all objects, so deletions still queued after the short loop
        // are carried out while the application object exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}

} // namespace bv
