// The application's own commands (new documents, the open shortcuts of the
// Task Window, recognition and scanning, the scan-interface choice, the MIDI
// display modes, preferences, factory reset) and its program-wide services.
#include "Brevisto4App.h"

#include "AfxExceptions.h"
#include "AppCommandHooks.h"
#include "AppServices.h"
#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "DocumentClasses.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "MainFrameSeams.h"
#include "SettingsCatalogue.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <utility>

namespace bv {

namespace appcmd_detail {

// Settings the commands read and write.
constexpr UINT kSettingOpenFileKind = 177;
constexpr UINT kSettingLastScorePath = 265;
constexpr UINT kSettingMidiTimeDisplay = 1282;
constexpr UINT kSettingMidiVelocityDisplay = 1283;

// The critical-error message.
constexpr UINT kIdsCriticalError = 1176;

// Shared by SetAppCommandHooks, GetAppCommandHooks and the services at the end. The set is built
// on the first call, so a static object of another module can install hooks whatever the order of
// initialisation.
AppCommandHooks& hooks()
{
    static AppCommandHooks s_hooks;
    return s_hooks;
}

// The registry's target test for application commands. A null target also answers false, since
// dynamic_cast of null gives null.
bool isApplicationTarget(CCmdTarget* pTarget)
{
    return dynamic_cast<CBrevisto4App*>(pTarget) != nullptr;
}

// Every open document of every registered template, in registration order.
template <class Fn>
void forEachDocument(const CWinApp* pApp, Fn&& fn)
{
    // Without a document manager there are no templates to walk, so the callback is not called.
    if (!pApp || !pApp->m_pDocManager)
        return;
    POSITION posTemplate = pApp->GetFirstDocTemplatePosition();
    while (posTemplate) {
        // This call moves posTemplate on, so skipping a null template below cannot stall the loop.
        CDocTemplate* pTemplate = pApp->GetNextDocTemplate(posTemplate);
        if (!pTemplate)
            continue;
        POSITION posDoc = pTemplate->GetFirstDocPosition();
        while (posDoc) {
            // The position moves to the next document before the callback gets this one; null
            // entries are passed over.
            if (CDocument* pDoc = pTemplate->GetNextDoc(posDoc))
                fn(pDoc);
        }
    }
}

// The main window's widget, or null.
QWidget* mainWidget()
{
    // Needs both the main window and the window services. Callers use the result as the parent of
    // a message box and pass a null on as it is.
    CWnd* pMain = AfxGetMainWnd();
    AfxWindowServices* pServices = AfxGetWindowServices();
    return pMain && pServices ? pServices->WidgetOfWindow(pMain) : nullptr;
}

// A new, empty document of the template (nothing without one).
void newDocumentOf(CDocTemplate* pTemplate)
{
    // A null path asks the template for a new document instead of a file; TRUE makes it visible.
    if (pTemplate)
        pTemplate->OpenDocumentFile(nullptr, TRUE);
}

// The framework's script runner: on this platform each of its operations
// only reports that it is not implemented.
class AppScriptRunner
{
public:
    AppScriptRunner() { BV_NOT_IMPLEMENTED_WARN("ScriptRunner::ScriptRunner"); }
    ~AppScriptRunner() { BV_NOT_IMPLEMENTED_WARN("ScriptRunner::~ScriptRunner"); }
    AppScriptRunner(const AppScriptRunner&) = delete;
    AppScriptRunner& operator=(const AppScriptRunner&) = delete;

    void Run(const char* /*script*/) { BV_NOT_IMPLEMENTED_WARN("ScriptRunner::Run"); }
};

void showCriticalError()
{
    AfxMessageBox(kIdsCriticalError, MB_OK | MB_ICONERROR);
}

// Registers the command once per process through the module registration.
const bool g_bSlotSet = [] {
    // Runs while the program's static objects are initialised. Only the address of
    // RegisterCommands is handed over here; the call itself comes later, from the registration
    // side.
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::Application, &CBrevisto4App::RegisterCommands);
    return true;
}();

} // namespace appcmd_detail

// Replaces the whole set, not single hooks, and returns the one before it, so that a caller can
// put it back. A hook left empty turns off the step that uses it.
AppCommandHooks SetAppCommandHooks(AppCommandHooks hooks)
{
    return std::exchange(appcmd_detail::hooks(), std::move(hooks));
}

// Refers to the live set, not a copy: a later SetAppCommandHooks shows through a reference already
// held.
const AppCommandHooks& GetAppCommandHooks()
{
    return appcmd_detail::hooks();
}

// ---------------------------------------------------------------------------
// Registration

void RegisterAppCommand(BVQtActionManager* pManager, UINT nCommandId, std::function<void(CBrevisto4App*)> handler,
                        std::function<void(CBrevisto4App*, CCmdUI*)> update)
{
    // Null stands for the process's own registry, so RegisterCommandsWith accepts null too.
    if (!pManager)
        pManager = BVQtActionManager::Instance();
    CommandRegistration reg;
    reg.nID = static_cast<int>(nCommandId);
    // Level 4: after every entry of levels 0 to 3, before older level-4 ones.
    reg.nTargetKind = CommandTargetApplication;
    reg.accepts = &appcmd_detail::isApplicationTarget;
    // The registry deals in CCmdTarget, so the target is cast back to the application here. A
    // wrong target or an empty handler makes the command do nothing.
    reg.handler = [handler = std::move(handler)](CCmdTarget* pTarget) {
        if (auto* pApp = dynamic_cast<CBrevisto4App*>(pTarget); pApp && handler)
            handler(pApp);
    };
    // The wrapper below does not test for an empty function, and calling one would throw
    // std::bad_function_call. Without an update handler, reg.update therefore stays unset.
    if (update) {
        reg.update = [update = std::move(update)](CCmdTarget* pTarget, CCmdUI* pCmdUI) {
            if (auto* pApp = dynamic_cast<CBrevisto4App*>(pTarget))
                update(pApp, pCmdUI);
        };
    }
    pManager->Register(reg);
}

void RegisterAppCommand(BVQtActionManager* pManager, UINT nCommandId, void (CBrevisto4App::*pHandler)(),
                        void (CBrevisto4App::*pUpdate)(CCmdUI*))
{
    // Stays empty for a null pUpdate. Wrapping the null pointer in a lambda would give a function
    // that looks set, pass the other overload's test and then call through null.
    std::function<void(CBrevisto4App*, CCmdUI*)> update;
    if (pUpdate)
        update = [pUpdate](CBrevisto4App* pApp, CCmdUI* pCmdUI) { (pApp->*pUpdate)(pCmdUI); };
    // pHandler, unlike pUpdate, is not tested and must not be null.
    RegisterAppCommand(
        pManager, nCommandId, [pHandler](CBrevisto4App* pApp) { (pApp->*pHandler)(); }, std::move(update));
}

void CBrevisto4App::RegisterCommands()
{
    static std::atomic<bool> s_bDone{false};
    // exchange sets the flag and returns its old value in one step, so of several callers, even on
    // different threads, just one goes on to register.
    if (s_bDone.exchange(true))
        return;
    RegisterCommandsWith(BVQtActionManager::Instance());
}

// Has no once-only guard of its own: a second call on the same registry enters all the rows again.
// A new application command needs its row here.
void CBrevisto4App::RegisterCommandsWith(BVQtActionManager* pManager)
{
    using App = CBrevisto4App;
    RegisterAppCommand(pManager, 57600, &App::OnFileNew);
    RegisterAppCommand(pManager, 57601, &App::OnFileOpen);
    RegisterAppCommand(pManager, 32914, &App::OnBrowseFiles);
    RegisterAppCommand(pManager, 63528, &App::OnOpenImageFiles);
    RegisterAppCommand(pManager, 63529, &App::OnOpenRecent, &App::OnUpdateOpenRecent);
    RegisterAppCommand(pManager, 63530, &App::OnImportMidiFile);
    // The update handler leaves the command state as it is.
    RegisterAppCommand(pManager, 32863, [](App* pApp) { pApp->OnBeginRecognition(); },
                       [](App*, CCmdUI*) {});
    // The handler is inherited; CBrevisto4App does not declare one of its own.
    RegisterAppCommand(pManager, 57606, [](App* pApp) { pApp->OnFilePrintSetup(); });
    RegisterAppCommand(pManager, 32867, &App::OnScan, &App::OnUpdateScan);
    RegisterAppCommand(pManager, 32868, &App::OnSelectScanner, &App::OnUpdateSelectScanner);
    RegisterAppCommand(pManager, 32949, &App::OnOwnScanInterface, &App::OnUpdateOwnScanInterface);
    RegisterAppCommand(pManager, 32950, &App::OnDeviceScanInterface, &App::OnUpdateDeviceScanInterface);
    RegisterAppCommand(pManager, 22417, &App::OnTimeAsMeasureBeatTick, &App::OnUpdateTimeAsMeasureBeatTick);
    RegisterAppCommand(pManager, 22416, &App::OnTimeAsTicks, &App::OnUpdateTimeAsTicks);
    RegisterAppCommand(pManager, 22414, &App::OnVelocityAsValue, &App::OnUpdateVelocityAsValue);
    RegisterAppCommand(pManager, 22415, &App::OnVelocityAsPercent, &App::OnUpdateVelocityAsPercent);
    RegisterAppCommand(pManager, 32923, &App::OnFileNewMidi);
    RegisterAppCommand(pManager, 35023, &App::OnPreferences);
    RegisterAppCommand(pManager, 57664, &App::OnAppAbout);
    RegisterAppCommand(pManager, 356, &App::OnWebSite);
    RegisterAppCommand(pManager, 334, &App::OnDownloadManual);
    RegisterAppCommand(pManager, 648007, &App::OnHelpContents);
    RegisterAppCommand(pManager, 648008, &App::OnHelpSearch);
    RegisterAppCommand(pManager, 648009, &App::OnHelpIndex);
    RegisterAppCommand(pManager, 648010, &App::OnHelpKeyboardShortcuts);
    RegisterAppCommand(pManager, 648011, &App::OnHelpGettingStarted);
    RegisterAppCommand(pManager, 397, &App::OnHomePage);
    RegisterAppCommand(pManager, 331, &App::OnOnlineManual);
    RegisterAppCommand(pManager, 336, &App::OnCheckForUpdates);
    RegisterAppCommand(pManager, 64526, &App::OnResetToFactorySettings);
    RegisterAppCommand(pManager, 32769, &App::OnAudioMidiSetup);
    RegisterAppCommand(pManager, 32884, &App::OnDevelopmentBuild);
}

// ---------------------------------------------------------------------------
// New documents and the open shortcuts

void CBrevisto4App::OnFileNew()
{
    appcmd_detail::newDocumentOf(m_pScoreTemplate);
}

void CBrevisto4App::OnBrowseFiles()
{
    // OnFileOpen takes no argument, so the kind is left in this setting before the call. It is not
    // put back afterwards. The two commands below work the same way with kinds 3 and 2.
    SetSettingInt(appcmd_detail::kSettingOpenFileKind, 6);
    OnFileOpen();
}

void CBrevisto4App::OnOpenImageFiles()
{
    SetSettingInt(appcmd_detail::kSettingOpenFileKind, 3);
    OnFileOpen();
}

void CBrevisto4App::OnImportMidiFile()
{
    SetSettingInt(appcmd_detail::kSettingOpenFileKind, 2);
    OnFileOpen();
}

void CBrevisto4App::OnOpenRecent()
{
    // The local string keeps the buffer behind GetString valid for the whole of the open call.
    const CString strPath = GetSettingString(appcmd_detail::kSettingLastScorePath);
    if (strPath.IsEmpty())
        return;
    OpenDocumentFile(strPath.GetString());
}

void CBrevisto4App::OnUpdateOpenRecent(CCmdUI* pCmdUI)
{
    // Uses the same test as OnOpenRecent, so the command is enabled exactly when it would open
    // something.
    pCmdUI->Enable(!GetSettingString(appcmd_detail::kSettingLastScorePath).IsEmpty());
}

void CBrevisto4App::OnBeginRecognition()
{
    // Tested before the flag is set; otherwise the request would stay pending with no new document
    // to go with it.
    if (!m_pScoreTemplate)
        return;
    // Set before the document is opened, so that code running during the opening can see it. The
    // OR keeps other requests: with 0x1000 already set, the flags become 0x1001.
    PendingActionFlags |= kPendingBeginRecognition;
    m_pScoreTemplate->OpenDocumentFile(nullptr, TRUE);
}

void CBrevisto4App::OnFileNewMidi()
{
    if (!m_pMidiOverviewTemplate)
        return;
    // Same order as in OnBeginRecognition: template test, flag, then the opening.
    PendingActionFlags |= kPendingNewMidiDocument;
    m_pMidiOverviewTemplate->OpenDocumentFile(nullptr, TRUE);
}

void CBrevisto4App::OnPreferences()
{
    ShowPropertiesManager(nullptr, false, -1);
}

// ---------------------------------------------------------------------------
// Scanning

void CBrevisto4App::OnUpdateScan(CCmdUI* pCmdUI)
{
    // This bit tells a lasting state rather than a request, and testing it does not clear it. With
    // flags 0x1001 the masked value is 0x1000 and the command is enabled; with 0x1 it is 0 and the
    // command is disabled.
    pCmdUI->Enable((PendingActionFlags & kPendingScannerAvailable) != 0);
}

void CBrevisto4App::OnSelectScanner()
{
    RunSelectSourceDialog();
}

void CBrevisto4App::OnUpdateSelectScanner(CCmdUI* pCmdUI)
{
    // Choosing a scanner depends on the same bit as scanning, so both commands are enabled and
    // disabled together.
    OnUpdateScan(pCmdUI);
}

void CBrevisto4App::OnOwnScanInterface()
{
    // Clearing the bit selects this choice and setting it selects the device's interface, the
    // reverse of what the constant's name suggests. The other scan options in the same value are
    // kept.
    SetSettingDword(kSettingScanOptions, GetSettingDword(kSettingScanOptions) & ~kScanOptionOwnInterface);
}

void CBrevisto4App::OnUpdateOwnScanInterface(CCmdUI* pCmdUI)
{
    // The mark follows the clear bit here and the set bit in OnUpdateDeviceScanInterface, so
    // exactly one of the two choices is marked.
    pCmdUI->SetRadio((GetSettingDword(kSettingScanOptions) & kScanOptionOwnInterface) == 0);
}

void CBrevisto4App::OnDeviceScanInterface()
{
    // The OR changes this one bit only; repeating the command leaves the value as it was.
    SetSettingDword(kSettingScanOptions, GetSettingDword(kSettingScanOptions) | kScanOptionOwnInterface);
}

void CBrevisto4App::OnUpdateDeviceScanInterface(CCmdUI* pCmdUI)
{
    pCmdUI->SetRadio((GetSettingDword(kSettingScanOptions) & kScanOptionOwnInterface) != 0);
}

// ---------------------------------------------------------------------------
// MIDI display modes

void CBrevisto4App::OnTimeAsMeasureBeatTick()
{
    // Time display: 0 is measure, beat and tick, 1 is ticks. Choosing the current mode again
    // neither writes the setting nor updates the views.
    if (GetSettingInt(appcmd_detail::kSettingMidiTimeDisplay) == 0)
        return;
    SetSettingInt(appcmd_detail::kSettingMidiTimeDisplay, 0);
    // The setting is stored first, so views that read it during this update find the new mode.
    // Documents of every template are told, not just the MIDI ones.
    UpdateAllDocumentViews(0, nullptr);
}

void CBrevisto4App::OnUpdateTimeAsMeasureBeatTick(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    // Each of the two time commands tests for its own value, so a stored value other than 0 or 1
    // would leave both unchecked.
    pCmdUI->SetCheck(GetSettingInt(appcmd_detail::kSettingMidiTimeDisplay) == 0 ? 1 : 0);
}

void CBrevisto4App::OnTimeAsTicks()
{
    if (GetSettingInt(appcmd_detail::kSettingMidiTimeDisplay) == 1)
        return;
    SetSettingInt(appcmd_detail::kSettingMidiTimeDisplay, 1);
    UpdateAllDocumentViews(0, nullptr);
}

void CBrevisto4App::OnUpdateTimeAsTicks(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetSettingInt(appcmd_detail::kSettingMidiTimeDisplay) == 1 ? 1 : 0);
}

void CBrevisto4App::OnVelocityAsValue()
{
    // Velocity display: 1 is the plain value and 0 the percentage. The menu pairs are not numbered
    // alike, so take care when copying code from the time commands.
    if (GetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay) == 1)
        return;
    SetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay, 1);
    UpdateAllDocumentViews(0, nullptr);
}

void CBrevisto4App::OnUpdateVelocityAsValue(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay) == 1 ? 1 : 0);
}

void CBrevisto4App::OnVelocityAsPercent()
{
    // Here 0 is the mode already shown, so nothing is written or updated.
    if (GetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay) == 0)
        return;
    SetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay, 0);
    UpdateAllDocumentViews(0, nullptr);
}

void CBrevisto4App::OnUpdateVelocityAsPercent(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetSettingInt(appcmd_detail::kSettingMidiVelocityDisplay) == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Notices and the factory reset

void CBrevisto4App::OnResetToFactorySettings()
{
    // The UTF-8 arrays are named locals because the message boxes take bare pointers into them;
    // the caption has to last for both boxes.
    const QByteArray caption = QObject::tr("Reset to Factory Settings").toUtf8();
    const QByteArray question =
        QObject::tr("This will reset all your preferences to default settings.\n\nAre you sure you want to proceed?")
            .toUtf8();
    QWidget* pParent = appcmd_detail::mainWidget();
    if (MessageBoxA(pParent, question.constData(), caption.constData(), MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL)
        return;
    // Nothing is reset at this point. Only the request is stored in the profile and the current
    // settings stay in force, which is why the notice below asks for a restart.
    WriteProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 1);
    const QByteArray notice = QObject::tr("You must restart the application for the changes to take effect.").toUtf8();
    MessageBoxA(pParent, notice.constData(), caption.constData(), MB_OK | MB_ICONINFORMATION);
}

void CBrevisto4App::OnDevelopmentBuild()
{
    MessageBoxA(appcmd_detail::mainWidget(),
                "This build is ONLY for development purposes. PLEASE DO NOT MAKE IT PUBLIC AVAILABLE!",
                "Development Build", MB_OK | MB_ICONWARNING);
}

void CBrevisto4App::OnAudioMidiSetup()
{
    // Has no effect beyond three not-implemented reports: one from the constructor, one from Run,
    // which ignores the script text, and one when the runner is destroyed on return.
    appcmd_detail::AppScriptRunner runner;
    runner.Run("run application \"Audio MIDI Setup\"\r tell application \"Audio MIDI Setup\" to activate");
}

// ---------------------------------------------------------------------------
// Program-wide services

LRESULT CBrevisto4App::RouteMidiNotification(MSG* pMsg)
{
    // Answering 0 means "not handled", and PreTranslateMessage then gives the message to the
    // framework.
    if (!pMsg || !IsSequencerNotification(pMsg->message))
        return 0;
    // Comes after the message test because this call may create the playback object; ordinary
    // messages must not bring it into being.
    CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate();
    return pPlayback ? pPlayback->PreTranslateMessage(pMsg) : 0;
}

BOOL CBrevisto4App::PreTranslateMessage(MSG* pMsg)
{
    // The application's last catch: whatever escapes is reported and the
    // message counts as handled.
    try {
        // Sequencer notifications go first; one that playback handles does not reach the
        // framework's own translation. The call stands inside the try so that exceptions from
        // playback are caught as well.
        if (RouteMidiNotification(pMsg))
            return TRUE;
        return CWinApp::PreTranslateMessage(pMsg);
    } catch (CException* pException) {
        // Framework exceptions are thrown by pointer and must be released through Delete, which
        // knows whether the object is to be freed. A plain delete could free a static one.
        if (pException)
            pException->Delete();
    } catch (...) {
    }
    // Reached only after an exception, since both normal paths return inside the try. TRUE keeps
    // the failed message from being dispatched further.
    appcmd_detail::showCriticalError();
    return TRUE;
}

BOOL CBrevisto4App::SaveAllModified()
{
    // Without a document manager there is nothing to save, so closing may go on; the clipboard is
    // left alone in this case.
    if (!m_pDocManager)
        return TRUE;
    const BOOL bResult = m_pDocManager->SaveAllModified();
    // The score clipboard is emptied only when the manager reports success. After a FALSE answer
    // the program carries on, and the copied music is still there to paste.
    if (bResult) {
        if (ScoreClipboard* pClipboard = GetScoreClipboard())
            pClipboard->Clear();
    }
    return bResult;
}

void CBrevisto4App::ApplyPlaybackSetupToAllDocuments()
{
    const AppCommandHooks& hooks = appcmd_detail::hooks();
    // Looked up once before the walk, so all score documents get the same answer.
    const bool bVstOpen = NativeSoundsPlayer::GetDevice(kVstDeviceSlot) != nullptr;
    appcmd_detail::forEachDocument(this, [&](CDocument* pDoc) {
        auto* pScoreDoc = dynamic_cast<CBrevisto4Doc*>(pDoc);
        // The walk covers every template, so documents of other classes are skipped here.
        if (!pScoreDoc)
            return;
        // Both hooks are optional and independent. When both are set, each document has its
        // instruments marked before its channels are fixed.
        if (hooks.markAllInstrumentsChanged)
            hooks.markAllInstrumentsChanged(pScoreDoc);
        if (hooks.setFixedChannels)
            hooks.setFixedChannels(pScoreDoc, bVstOpen);
    });
    // Sent once after all documents are done, even when no score is open or no hook is set.
    NotifyMidiConsole(nullptr, 0, 0);
}

void CBrevisto4App::UpdateAllScoreMeasures()
{
    const AppCommandHooks& hooks = appcmd_detail::hooks();
    // Without the hook there is nothing to do for any document, so the walk is skipped.
    if (!hooks.updateAllLayouts)
        return;
    appcmd_detail::forEachDocument(this, [&](CDocument* pDoc) {
        if (auto* pScoreDoc = dynamic_cast<CBrevisto4Doc*>(pDoc))
            hooks.updateAllLayouts(pScoreDoc);
    });
}

void CBrevisto4App::UpdateAllDocumentViews(LPARAM lHint, CObject* pHint)
{
    // The null first argument names no sending view, so no view is left out of the update.
    appcmd_detail::forEachDocument(this, [&](CDocument* pDoc) { pDoc->UpdateAllViews(nullptr, lHint, pHint); });
}

void CBrevisto4App::OfferRecoveryFiles()
{
    OfferAutosaveRecovery();
}

void CBrevisto4App::CollectInstrumentTemplateNames(std::vector<CString>& names)
{
    const AppCommandHooks& hooks = appcmd_detail::hooks();
    // Without the hook, names stays as the caller passed it; it is not cleared here.
    if (hooks.instrumentTemplateNames)
        hooks.instrumentTemplateNames(names);
}

} // namespace bv
