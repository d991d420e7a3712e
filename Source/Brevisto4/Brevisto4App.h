// The one application object: the Qt application, the framework's
// application and thread object, and the owner of the application's settings
// and options.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "WinApp.h"
#include "Score/Model/Properties.h"
#include "LanguageManager.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace bv {

class CCmdUI;
class CDocTemplate;
class CDocument;
class CView;
class CWnd;
class BVQtActionManager;
class GlobalEventFilter;
class CMainFrame;
struct MSG;

namespace res { class CTheme; }

// Application-wide objects whose subsystems are not part of this build yet
// (declared by their own modules; the application only owns them).
class ScoreClipboard;
class CMidiClipboard;
class CDrumData;
// Page images of the image library.
struct DibImage;

// Bits of CBrevisto4App::PendingActionFlags.
inline constexpr DWORD kPendingBeginRecognition = 0x1;
inline constexpr DWORD kPendingScannerAvailable = 0x1000;
inline constexpr DWORD kPendingOpenRecoveryFile = 0x10000;
inline constexpr DWORD kPendingNewMidiDocument = 0x20000;
inline constexpr DWORD kPendingNewScoreWithDrums = 0x100000;
inline constexpr DWORD kPendingNewPianoRollWithDrums = 0x200000;

// Template bits, in registration order.
inline constexpr UINT kTemplateScore = 0x1;
inline constexpr UINT kTemplateMidiOverview = 0x2;
inline constexpr UINT kTemplatePianoRoll = 0x4;
inline constexpr UINT kTemplateEventList = 0x8;
inline constexpr UINT kTemplateKaraoke = 0x10;
inline constexpr UINT kTemplatePageImage = 0x20;
inline constexpr UINT kTemplateAnyMidi = 0x1E;

// A set of pages that the next recognition starts from.
struct PendingRecognitionSet
{
    CString strPath;
    std::vector<CString> pages;
};

// The application's busy flag is set for the life of the scope and gets
// back the value it had (nested jobs leave it as they found it).
class AppBusyScope
{
public:
    explicit AppBusyScope(bool& bBusy) : m_bBusy(bBusy), m_bWas(bBusy) { m_bBusy = true; }
    ~AppBusyScope() { m_bBusy = m_bWas; }
    AppBusyScope(const AppBusyScope&) = delete;
    AppBusyScope& operator=(const AppBusyScope&) = delete;

private:
    bool& m_bBusy;
    bool m_bWas;
};

class CBrevisto4App : public CWinApp, public IPropertiesOwner
{
    DECLARE_DYNAMIC(CBrevisto4App)

public:
    // ---- Object, start-up and exit (Brevisto4App.cpp) ----
    CBrevisto4App(int& argc, char** argv);
    ~CBrevisto4App() override;

    void InstallFileOpenFilter() override;
    BOOL InitInstance() override;
    BOOL IsIdleMessage(MSG* pMsg) override;
    int ExitInstance() override;

    res::CTheme* GetTheme() const { return m_pTheme.get(); }
    LanguageManager* GetLanguageManager() { return &m_languageManager; }
    CView* GetActiveView() const;
    UINT IsActiveViewOfKind(UINT nMask) const;
    UINT CountDocuments(int nMask) const;
    CDocTemplate* GetDocTemplate(int nMask) const;
    CMainFrame* GetMainFrame() const;

    void ShowAboutDlg(CWnd* pParent);
    void OnAppAbout();
    void OnScan();
    // Any thread: an OK/Cancel box on the GUI thread; questions of several
    // workers come one at a time.
    int MessageBoxOnGuiThread(const char* lpszText, const char* lpszCaption);

    // Folder of the program (may be empty), without a trailing '/'.
    static const CString& ProgramFolder();
    // Copies the sample page images that the target folder lacks; an
    // existing file is never overwritten and a failed copy leaves no file.
    // Answers the number of files copied.
    static int CopySampleFilesBetween(const CString& strSourceFolder, const CString& strTargetFolder);

    DWORD PendingActionFlags = 0;
    std::vector<CString> OpenPathsQueue;
    std::vector<PendingRecognitionSet> PendingRecognitionSets;
    // Set while a file is read or a recognition runs; every score document
    // counts as busy meanwhile (its views show "Please Wait...").
    bool Busy = false;
    // Set by the Begin Recognition dialog when the user asks for a scan.
    bool ScanRequested = false;
    // Set by the page preparation when it corrects a page's stated
    // resolution; cleared before each recognition run.
    bool ResolutionCorrected = false;
    CString m_strRecognitionImagePath;
    CString m_strWorkPath2;
    CString m_strWorkPath3;
    BOOL m_bWorkFlag1 = FALSE;
    BOOL m_bWorkFlag2 = FALSE;

    ScoreClipboard* GetScoreClipboard() const { return m_pScoreClipboard; }
    CMidiClipboard* GetMidiClipboard() const { return m_pMidiClipboard; }
    CDrumData* GetDrumData() const { return m_pDrumData; }

    // ---- Commands and services (Brevisto4AppCommands.cpp) ----
    static void RegisterCommands();
    // The same rows on a given registry (RegisterCommands uses the process's).
    static void RegisterCommandsWith(BVQtActionManager* pManager);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT RouteMidiNotification(MSG* pMsg);
    BOOL SaveAllModified() override;
    void ApplyPlaybackSetupToAllDocuments();
    void UpdateAllScoreMeasures();
    void UpdateAllDocumentViews(LPARAM lHint, CObject* pHint);
    void NotifyViewActivated(int nViewKind, BYTE bFlag);
    void OfferRecoveryFiles();
    void CollectInstrumentTemplateNames(std::vector<CString>& names);

    void OnFileNew();
    void OnBrowseFiles();
    void OnOpenImageFiles();
    void OnOpenRecent();
    void OnUpdateOpenRecent(CCmdUI* pCmdUI);
    void OnImportMidiFile();
    void OnBeginRecognition();
    void OnUpdateScan(CCmdUI* pCmdUI);
    void OnSelectScanner();
    void OnUpdateSelectScanner(CCmdUI* pCmdUI);
    void OnOwnScanInterface();
    void OnUpdateOwnScanInterface(CCmdUI* pCmdUI);
    void OnDeviceScanInterface();
    void OnUpdateDeviceScanInterface(CCmdUI* pCmdUI);
    void OnTimeAsMeasureBeatTick();
    void OnUpdateTimeAsMeasureBeatTick(CCmdUI* pCmdUI);
    void OnTimeAsTicks();
    void OnUpdateTimeAsTicks(CCmdUI* pCmdUI);
    void OnVelocityAsValue();
    void OnUpdateVelocityAsValue(CCmdUI* pCmdUI);
    void OnVelocityAsPercent();
    void OnUpdateVelocityAsPercent(CCmdUI* pCmdUI);
    void OnFileNewMidi();
    void OnPreferences();
    void OnResetToFactorySettings();
    void OnAudioMidiSetup();
    void OnDevelopmentBuild();
    // Web pages (HelpLinks.cpp)
    void OnWebSite();
    void OnDownloadManual();
    void OnHomePage();
    void OnOnlineManual();
    void OnCheckForUpdates();
    void OnHelpContents();
    void OnHelpSearch();
    void OnHelpIndex();
    void OnHelpKeyboardShortcuts();
    void OnHelpGettingStarted();
    // Opens the address held by a resource string; nothing when the string
    // is missing or is not a web address.
    static void OpenWebPageById(CBrevisto4App* pApp, UINT nStringId);

    // ---- Opening files (Brevisto4AppOpen.cpp) ----
    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override;
    static CDocument* OpenWithTemplate(CBrevisto4App* pApp, CDocTemplate* pTemplate, LPCSTR lpszPathName);
    void OpenQueuedPaths();
    void OnFileOpen();
    // Both take the pages they use out of the vector.
    int SaveScannedPagesAndRecognize(std::vector<DibImage*>& pages, int nRecognize);
    int OpenScannedPagesInImageEditor(std::vector<DibImage*>& pages);

    // Templates in registration order (filled by InitInstance).
    CDocTemplate* m_pScoreTemplate = nullptr;
    CDocTemplate* m_pMidiOverviewTemplate = nullptr;
    CDocTemplate* m_pPianoRollTemplate = nullptr;
    CDocTemplate* m_pEventListTemplate = nullptr;
    CDocTemplate* m_pKaraokeTemplate = nullptr;
    CDocTemplate* m_pImageTemplate = nullptr;

private:
    // Object, start-up and exit (Brevisto4App.cpp)
    void ApplyFactoryResetRequest();
    void CopySampleFiles();

    LanguageManager m_languageManager;
    std::unique_ptr<res::CTheme> m_pTheme;
    ScoreClipboard* m_pScoreClipboard = nullptr;
    CMidiClipboard* m_pMidiClipboard = nullptr;
    CDrumData* m_pDrumData = nullptr;
    GlobalEventFilter* m_pGlobalEventFilter = nullptr;
    std::recursive_mutex m_messageBoxMutex;
};

// The application object; valid from its construction to its destruction
// (null before).
CBrevisto4App* GetBrevistoApp();

// Enters an application command into the command registry: level 4, target
// test "is the application", inserted after the entries of levels 0 to 3.
void RegisterAppCommand(BVQtActionManager* pManager, UINT nCommandId, void (CBrevisto4App::*pHandler)(),
                        void (CBrevisto4App::*pUpdate)(CCmdUI*) = nullptr);
// The same with a callable handler (receives the application).
void RegisterAppCommand(BVQtActionManager* pManager, UINT nCommandId, std::function<void(CBrevisto4App*)> handler,
                        std::function<void(CBrevisto4App*, CCmdUI*)> update = {});

// "OstrelSplash_" + language code + ".png".
CString BuildSplashFileName();

// Run once at the end of start-up with the program's arguments, after the
// main window is shown and the command line's file is queued for opening.
// The program users start sets none; a build of the program may register one
// from a static object (the store is made on first use, in any order).
// Returns the hook it replaces.
using StartupHook = std::function<void(const QStringList& args)>;
StartupHook SetStartupHook(StartupHook hook);

// The program's entry: prepares the process, builds the application object,
// runs start-up and the event loop; answers 0 once the object is destroyed.
int BrevistoMain(int& argc, char** argv);

} // namespace bv
