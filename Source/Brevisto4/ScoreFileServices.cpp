/*
 * Connects the score document, MIDI, recognition and dialog code to the application through hooks,
 * so that those parts can reach the application without calling it directly.
 * InstallScoreFileServices does the wiring: it calls the registration functions, fills one hook
 * structure after another with small functions and hands each over when it is complete. The hooks
 * mostly look up the application, main frame or active view at the time they are called and do
 * nothing, or return a null or zero value, when it is not there. Installing therefore needs no
 * open document or window. State such as the busy flag and the pending flags stays in the
 * application object, and the hooks only read or set it.
 */
#include "ScoreFileServices.h"

#include "AppCommandHooks.h"
#include "AppServices.h"
#include "AssociateSeams.h"
#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "BlueTabBar.h"
#include "ScoreProgressRunner.h"
#include "TaskDlg.h"
#include "Brevisto4App.h"
#include "Document/DocTemplate.h"
#include "DocumentClasses.h"
#include "DrumPatternServices.h"
#include "Dialogs/DrumSetDlg.h"
#include "Dialogs/ElementDialogServices.h"
#include "FrameWnd.h"
#include "MainFrame.h"
#include "PageImageServices.h"
#include "RecognitionDlg.h"
#include "Score/Pagging/PaletteToolManager.h"
#include "IO/Clipboard/ScoreClipboard.h"
#include "IO/Clipboard/TranscriptionScratchScore.h"
#include "IO/Document/Autosave.h"
#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "ImageAssociateNotFoundDlg.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/MidiFileServices.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "IO/DocumentProperties.h"
#include "IO/InstrumentNames.h"
#include "IO/InstrumentTemplates.h"
#include "LayoutDialogs/PageLayoutDialogs.h"
#include "LayoutDialogs/PropertiesManagerDlg.h"
#include "IO/LegacyEnf/LegacyEnfRegistration.h"
#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Logging.h"
#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/Dialogs/JukeboxDialogs.h"
#include "MIDI/Dialogs/MidiConsole.h"
#include "MIDI/Dialogs/MidiDeviceDialog.h"
#include "MIDI/Dialogs/MidiMetronomeDialog.h"
#include "MIDI/Dialogs/MidiNewViewDialog.h"
#include "MIDI/Dialogs/MidiPlayRangeDialog.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/Jukebox/Jukebox.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "MIDI/NativeSounds/Vst/VstDevice.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "MIDI/NativeSounds/VstPluginsModel.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Playback/PlaybackSettings.h"
#include "Score/Chunks/NoteEdits.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "PreferencesCatalogue.h"
#include "SettingsCatalogue.h"
#include "Score/Model/Score.h"

namespace bv {

namespace {

// The main window's mini console, or null.
CBVMiniConsole* MainMiniConsole()
{
    // Looked up afresh on each call, so no pointer to a closed frame is kept.
    CBrevisto4App* pApp = GetBrevistoApp();
    CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
    return pFrame ? pFrame->GetMiniConsole() : nullptr;
}


// The score document of the application's active view, or null.
CBrevisto4Doc* ActiveScoreDocument()
{
    CBrevisto4App* pApp = GetBrevistoApp();
    CView* pView = pApp ? pApp->GetActiveView() : nullptr;
    // The cast gives null when the active view shows a document of another kind.
    return pView ? dynamic_cast<CBrevisto4Doc*>(pView->GetDocument()) : nullptr;
}

// The MIDI console answers the document's console commands; a new device
// map closes an open console and opens it again on the active score
// document.
void RegisterMidiConsole(ScoreDocumentCommandHooks& hooks)
{
    // Fills in fields of the caller's structure, so it has to run before that structure is handed
    // over.
    RegisterMidiConsoleHooks(hooks);
    // The application is resolved for each message; without one the message counts as unhandled
    // and the result is 0.
    SetMidiNotificationRouter([](MSG* pMsg) -> LRESULT {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->RouteMidiNotification(pMsg) : 0;
    });
    SetMidiConsoleReopenHook([]() {
        CMidiConsole* pConsole = CMidiConsole::GetInstance();
        if (!pConsole)
            return;
        // The old console is closed before the active document is asked for a new one. Without an
        // active score document it stays closed.
        pConsole->Close();
        if (CBrevisto4Doc* pDoc = ActiveScoreDocument())
            pDoc->OnPlaybackConsole();
    });
}

CString MidiProgramName(int nKind, int nProgram)
{
    // The hook passes the kind first and the program second, while the name lookup takes them the
    // other way round.
    return instnames::GetInstrumentName(nProgram, nKind);
}

} // namespace

// Has external linkage because it is used outside this unit too, and it also serves as the
// showDocumentView hook below. A null document, or one without views, is ignored.
void ShowFirstViewInMainWindow(CBrevisto4Doc* pDoc)
{
    POSITION pos = pDoc ? pDoc->GetFirstViewPosition() : nullptr;
    // GetNextView returns the view at the position and moves the position on, so this yields the
    // first view of the document.
    CView* pView = pos ? pDoc->GetNextView(pos) : nullptr;
    CBrevisto4App* pApp = GetBrevistoApp();
    CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr;
    if (!pView || !pMain)
        return;
    // The main window is switched only for a score view; when the first view is of another kind,
    // nothing changes.
    if (dynamic_cast<CBrevisto4View*>(pView))
        pMain->SetCurrentScoreView(pView);
}

namespace {

// The software sound devices: the sequencer's custom output procedures,
// the synthesizer settings, the VST device with its plug-in lists and its
// set-up dialog.
void InstallNativeSounds()
{
    // Registers the players with the sequencer before the settings and dialogs that depend on them
    // are connected.
    NativeSoundsPlayer::RegisterWithSequencer();
    // A new user plays through the synthesizers.
    SetDefaultOutputNamesSource(&NativeSoundsPlayer::GetDefaultOutputDevices);
    SetSynthesizerSettingsHook(&RegisterSynthesizerSettings);
    RegisterVstDevice();
    // One call builds both lists, and both strings are overwritten with the defaults.
    SetVstSettingsDefaultsHook([](CString& strActive, CString& strLibrary) {
        const VstPluginLists lists = BuildDefaultVstPluginLists();
        strActive = lists.active;
        strLibrary = lists.library;
    });
    // Starts from the hooks already installed and changes four of them, so that those set
    // elsewhere survive. A fresh structure would wipe them out.
    MainFrameDialogHooks hooks = GetMainFrameDialogHooks();
    hooks.runPlaybackSetupDialog = &RunVstPlaybackSetupDialog;
    hooks.runMidiDeviceDialog = &DoMidiDeviceDialog;
    hooks.runJukeboxDialog = [](CWnd* pParent) -> INT_PTR {
        CJukeboxDialog dialog(pParent);
        return dialog.DoModal();
    };
    // The parameter order differs between the hook and Instance: the create flag comes second here
    // and first there.
    hooks.floatingJukebox = [](CWnd* pParent, bool bCreate) -> CWnd* {
        return CJukeboxFloating::Instance(bCreate, pParent);
    };
    SetMainFrameDialogHooks(std::move(hooks));
    // Runs after the set-up has been applied and passes it on to the documents that are already
    // open.
    SetPlaybackSetupAppliedHook([]() {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->ApplyPlaybackSetupToAllDocuments();
    });
}

} // namespace

// Each hook structure is a local that is filled first and moved into place at the end. A field set
// after the move would not reach the installed hooks, so new hooks belong above the matching Set
// call.
void InstallScoreFileServices()
{
    // These hooks supply names and properties that the preferences catalogue and the instrument
    // code ask for later. The two for the catalogue have to be in place before RegisterPreferences
    // runs, because it reads them while it builds the pages.
    SetInstrumentNamesLoader(&instnames::LoadUserInstrumentNames);
    SetInstrumentTemplateNamesHook(&BuiltInTemplateNames);
    SetDocumentPropertiesHook(&RegisterDocumentProperties);
    SetMidiProgramNameFunction(&MidiProgramName);
    RegisterScoreMidiConversion();
    // Transcription writes into a private copy of the staff.
    RegisterTranscriptionScratchScore();
    // A pattern opened for editing comes from the application's style.
    SetApplicationDrumStyleHook([]() -> const CDrumData* {
        // Without an application there is no style, and the pattern code gets null.
        const CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->GetDrumData() : nullptr;
    });
    RegisterMidiPerformanceGroups();
    RegisterLegacyEnfImporter();
    RegisterMidiFileServices();
    RegisterPlayback();
    // A new device map changes the bar spacing of every open score.
    SetScoreMeasuresUpdateHook([] {
        // Reaches the open scores through the application, so whichever are open at the time of
        // the change are updated.
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->UpdateAllScoreMeasures();
    });
    InstallNativeSounds();
    SetPreviewNotePlayer([](int nKey, int nDuration, CMidiInstrument* pInstrument, bool bForce) {
        PlayPreviewNote(nKey, nDuration, pInstrument, bForce);
    });
    // Messages of the importer go to the program log as errors, one entry for each line of text.
    RegisterMusicXmlImporter([](const CString& strLine) { BV_LOG(ERROR) << strLine.GetString(); });
    InstallPageImageServices();
    // The preferences dialog of the program and of every score document.
    InstallPropertiesManagerDialog();
    // Only the language manager is supplied; the other members, if there are any, keep their
    // defaults.
    PropertiesManagerServices preferences;
    preferences.languageManager = []() -> LanguageManager* {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->GetLanguageManager() : nullptr;
    };
    SetPropertiesManagerServices(std::move(preferences));
    // Page setup, new score and Format Score.
    InstallPageLayoutDialogs();

    InstallScoreDocumentServices();
    // Begins with an empty structure, unlike the main frame and application command hooks, which
    // are read back and extended. Anything not assigned below stays unset.
    ScoreDocumentAppHooks docHooks;
    // This and the next hook read and write the same member of the application, so flags set by
    // one document are seen by the next that asks.
    docHooks.getLaunchFlags = []() -> DWORD {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->PendingActionFlags : 0;
    };
    docHooks.setLaunchFlags = [](DWORD dwFlags) {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->PendingActionFlags = dwFlags;
    };
    docHooks.openDocumentFile = [](const CString& strPath) -> CDocument* {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->OpenDocumentFile(strPath.GetString()) : nullptr;
    };
    docHooks.newScoreDocument = []() -> CDocument* {
        CBrevisto4App* pApp = GetBrevistoApp();
        CDocTemplate* pTemplate = pApp ? pApp->m_pScoreTemplate : nullptr;
        // Opening with a null path makes the template create a new, empty document; TRUE makes its
        // window visible.
        return pTemplate ? pTemplate->OpenDocumentFile(nullptr, TRUE) : nullptr;
    };
    docHooks.notifyViewActivated = [](int nKind, BYTE bFlag) {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->NotifyViewActivated(nKind, bFlag);
    };
    docHooks.countDocuments = [](int nMask) -> UINT {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->CountDocuments(nMask) : 0;
    };
    // Notifies the MIDI views of one document directly. The score views are left out, and so is
    // the sender, which would otherwise react to its own change.
    docHooks.updateMidiViews = [](CBrevisto4Doc* pDoc, CView* pSender, LPARAM lHint, CObject* pHint) {
        POSITION pos = pDoc ? pDoc->GetFirstViewPosition() : nullptr;
        while (pos) {
            // Moves the position on to the next view; it becomes null after the last one, which
            // ends the loop.
            CView* pView = pDoc->GetNextView(pos);
            if (pView != pSender && dynamic_cast<CMidiView*>(pView))
                pView->OnUpdate(pSender, lHint, pHint);
        }
    };
    docHooks.setPaletteMode = [](DWORD dwMask, DWORD dwBits) {
        PaletteToolManager::Instance()->SetMode(dwMask, dwBits);
    };
    docHooks.openMidiView = [](CBrevisto4Doc* pDoc, int nIndex, CMidiPart* pPart, CMidiTrack* pTrack) -> CView* {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (!pApp || !pDoc)
            return nullptr;
        // The order is part of the hook's contract, as callers pass the index: 0 is the piano
        // roll, 1 the event list, 2 the overview and 3 the karaoke view. Any other index gives
        // null.
        CDocTemplate* const templates[] = {pApp->m_pPianoRollTemplate, pApp->m_pEventListTemplate,
                                           pApp->m_pMidiOverviewTemplate, pApp->m_pKaraokeTemplate};
        CDocTemplate* pTemplate = nIndex >= 0 && nIndex < 4 ? templates[nIndex] : nullptr;
        CFrameWnd* pFrame = pTemplate ? pTemplate->CreateNewFrame(pDoc, nullptr) : nullptr;
        if (!pFrame)
            return nullptr;
        // The initial update comes before the active view is asked for, because it is the step
        // that activates a view in the new frame.
        pTemplate->InitialUpdateFrame(pFrame, pDoc, TRUE);
        CView* pView = pFrame->GetActiveView();
        auto* pMidiView = dynamic_cast<CMidiView*>(pView);
        if (!pMidiView)
            return nullptr;
        // A MIDI view has no part or track until this call, so it has to follow the creation of
        // the frame and precede the return to the caller.
        pMidiView->AttachPartAndTrack(pPart, pTrack);
        return pView;
    };
    docHooks.lastScoreDocumentClosed = []() {
        CBrevisto4App* pApp = GetBrevistoApp();
        CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
        if (!pFrame)
            return;
        // The open state is cleared even if the zoom window was never created; hiding needs a
        // window handle and is done only when there is one.
        pFrame->GetZoomWnd()->SetOpen(false);
        if (pFrame->GetZoomWnd()->m_hWnd)
            pFrame->GetZoomWnd()->ShowWindow(0); // hidden
        pFrame->ShowPaletteSelector(false);
    };
    docHooks.isApplicationBusy = []() {
        const CBrevisto4App* pApp = GetBrevistoApp();
        // The flag is raised by the recognition worker hook further down for as long as its job
        // runs.
        return pApp && pApp->Busy;
    };
    docHooks.showDocumentView = &ShowFirstViewInMainWindow;
    // The command states follow the documents (posted: a document is still
    // being built when it reports).
    docHooks.documentsChanged = []() {
        PostTask([]() {
            // Tested again when the posted task runs, since the application may have gone in the
            // meantime.
            if (GetBrevistoApp())
                BVQtActionManager::Instance()->UpdateAllActions();
        });
    };
    SetScoreDocumentAppHooks(std::move(docHooks));

    // Collects the document's commands. RegisterMidiConsole adds its share to the same structure
    // below, before it is moved into place.
    ScoreDocumentCommandHooks commandHooks;
    commandHooks.showWorkspacePage = [](UINT nPage) {
        CBrevisto4App* pApp = GetBrevistoApp();
        CMainFrame* pFrame = pApp ? pApp->GetMainFrame() : nullptr;
        // Both the frame and its tab bar may be missing, in which case the request for a page is
        // dropped.
        if (CBlueTabBar* pTabBar = pFrame ? pFrame->GetTabBar() : nullptr)
            pTabBar->SetCurrentPage(nPage);
    };
    commandHooks.isJukeboxPlaying = []() { return CJukebox::IsPlaying(); };
    commandHooks.newSwingStyle = &NewSwingStyle;
    commandHooks.newRandomStyle = &NewRandomStyle;
    commandHooks.runTempoDialog = &RunTempoDialog;
    // Asks for an existing playback object without making one; the next hook is the one that
    // creates it. Setting the start marker also leaves a missing playback object missing.
    commandHooks.playbackExists = []() { return CMidiPlayback::Get() != nullptr; };
    commandHooks.ensurePlayback = []() { CMidiPlayback::GetOrCreate(); };
    commandHooks.setPlaybackStartMarker = [](bool bOn) {
        if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
            pPlayback->SetStartMarker(bOn);
    };
    // Translates a recording option into its playback setting. The timer and the metronome are
    // matched by name and every other value falls through to the metronome synchronisation. The
    // getter and the setter share this mapping, so they cannot disagree about which setting an
    // option means.
    auto recordingSetting = [](int nOption) {
        return nOption == kRecordOptionExternalTimer ? kSettingExternalTimer
               : nOption == kRecordOptionMetronome   ? kSettingMetronomeOn
                                                     : kSettingMetronomeSynchro;
    };
    // The mapping is captured by copy because the local variable is gone by the time the hook is
    // called.
    commandHooks.getRecordingOption = [recordingSetting](int nOption) {
        return GetPlaybackSettingBool(recordingSetting(nOption));
    };
    commandHooks.setRecordingOption = [recordingSetting](int nOption, bool bOn) {
        SetPlaybackSettingBool(recordingSetting(nOption), bOn);
    };
    commandHooks.isActiveViewMidiView = []() {
        CBrevisto4App* pApp = GetBrevistoApp();
        // The cast of a null view is null, so no active view counts as not being a MIDI view.
        return pApp && dynamic_cast<CMidiView*>(pApp->GetActiveView()) != nullptr;
    };
    // The checked state of the menu action stands for the state of the mini console. The next hook
    // changes it by triggering the action, which keeps the menu and the console in step.
    commandHooks.isMiniConsoleActionChecked = []() {
        BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(kCmdToggleMiniConsole));
        return pAction && pAction->isChecked();
    };
    commandHooks.triggerMiniConsoleAction = []() {
        if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(kCmdToggleMiniConsole)))
            pAction->trigger();
    };
    commandHooks.hasActiveView = []() {
        const CBrevisto4App* pApp = GetBrevistoApp();
        return pApp && pApp->GetActiveView() != nullptr;
    };
    commandHooks.bringViewToTop = [](CView* pView) {
        // A view whose parent frame is null or of another class is ignored. The argument -1 is the
        // usual default of ActivateFrame and asks for no particular show state.
        if (auto* pFrame = pView ? dynamic_cast<CFrameWnd*>(pView->GetParentFrame()) : nullptr)
            pFrame->ActivateFrame(-1);
    };
    // The track a per-track MIDI view shows and the channel of its main
    // instrument.
    commandHooks.perTrackView = [](CView* pView, CMidiTrack*& pTrack, UINT& nChannel) {
        // For other views the result is false and the two output arguments keep their old values.
        // With a per-track view the result is true even if it has no track; the track is then
        // null.
        auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(pView);
        if (!pTrackView)
            return false;
        pTrack = pTrackView->GetTrack();
        const CMidiInstrument* pInstrument = pTrack ? pTrack->GetMainInstrument() : nullptr;
        // Channel 0 is also the answer when there is no track or no main instrument, so it does
        // not by itself prove that an instrument uses channel 0.
        nChannel = pInstrument ? static_cast<UINT>(pInstrument->GetChannel()) : 0;
        return true;
    };
    commandHooks.runDrumTrackDialog = &RunDrumTrackCreateDialog;
    SetMiniConsoleLocator(&MainMiniConsole);
    MidiConsoleNotifier::SetNotifyHook(&RouteMidiConsoleNotice);
    commandHooks.notifyMiniConsole = [](CBrevisto4Doc* pDoc, int nCode) {
        // Notices are dropped while there is no mini console.
        if (CBVMiniConsole* pMini = GetMiniConsole())
            pMini->OnPlaybackUpdate(pDoc, nCode);
    };
    // The structure is passed by reference and filled further. Assignments after this call win
    // over any it made to the same fields.
    RegisterMidiConsole(commandHooks);
    commandHooks.playbackRangeMidi = &GetConsoleMidi;
    commandHooks.updatePlaybackRangeControls = &UpdatePlaybackRangeControls;
    commandHooks.runMetronomeDialog = &RunMidiMetronomeDialog;
    commandHooks.runNewViewDialog = &RunMidiNewViewDialog;
    commandHooks.pointPlayRangeDialog = &CMidiPlayRangeDialog::PointInstance;
    commandHooks.createPlayRangeDialog = &CMidiPlayRangeDialog::OpenInstance;
    commandHooks.isPlayRangeDialogOpen = []() { return CMidiPlayRangeDialog::GetInstance() != nullptr; };
    commandHooks.closePlayRangeDialog = &CMidiPlayRangeDialog::CloseInstance;
    commandHooks.playRangeDialogMidi = []() -> CMidi* {
        CMidiPlayRangeDialog* pDialog = CMidiPlayRangeDialog::GetInstance();
        // Null both when the dialog is closed and when it has no model; isPlayRangeDialogOpen
        // tells the two apart.
        return pDialog ? pDialog->GetMidi() : nullptr;
    };
    // A score frame activated on another document: the playback controls
    // and the play-range dialog follow its model.
    // The MIDI frames follow the same rule.
    const auto followDocument = [](CDocument* pDocument) {
        // A document of another class, or a score without MIDI data, changes nothing, so the
        // controls go on showing the previous model.
        auto* pDoc = dynamic_cast<CBrevisto4Doc*>(pDocument);
        CMidi* pMidi = pDoc ? pDoc->GetMidi() : nullptr;
        if (!pMidi)
            return;
        // The range controls and the dialog get the same model and the console gets its document,
        // so that all three describe the same score.
        UpdatePlaybackRangeControls(pMidi);
        CMidiPlayRangeDialog::PointInstance(pMidi);
        CMidiConsole::FollowDocument(pDoc);
    };
    // Both activation hooks hold their own copy of followDocument and differ only in the frame
    // type, which neither of them uses.
    SetScoreFrameActivationHook([followDocument](CEMFFrame*, CDocument* pDocument) { followDocument(pDocument); });
    SetMidiFrameActivationHook([followDocument](CFrameWnd*, CDocument* pDocument) { followDocument(pDocument); });
    SetMidiTaskWindowCloser([] { CTaskDlg::CloseIfOpen(); });
    // The structure is moved from here, so commandHooks must not be filled or read after this
    // point.
    SetScoreDocumentCommandHooks(std::move(commandHooks));
    SetMidiClipboardAccessor([]() -> CMidiClipboard* {
        CBrevisto4App* pApp = GetBrevistoApp();
        return pApp ? pApp->GetMidiClipboard() : nullptr;
    });
    InstallDrumPatternServices();
    InstallElementDialogs();
    InstallPercussionMapDialog();

    RecognitionAppHooks recognitionHooks;
    recognitionHooks.convertPdfToTiff = [](const CString& strPdf, CString& strTiff) {
        // The main window is looked up at the time of the conversion and passed along as the
        // window it belongs to.
        return ConvertPdfToTiff(strPdf, strTiff, AfxGetMainWnd());
    };
    recognitionHooks.convertedPdfTiffPath = &ConvertedPdfTiffPath;
    // The cast selects the overload that takes a CString, since the address of an overloaded
    // function is ambiguous without a target type.
    recognitionHooks.countImageFilePages = static_cast<int (*)(const CString&)>(&CountImageFilePages);
    // Set to the plain runner first; the hook is replaced below by one that wraps it.
    recognitionHooks.runWorkers = &RunRecognitionWorkers;
    // The pending page sets are the queued files: each set's path, in order.
    recognitionHooks.queuedImageFiles = []() {
        // The paths are copied and the application's queue is left as it is. Without an
        // application the list is empty.
        std::vector<CString> paths;
        if (CBrevisto4App* pApp = GetBrevistoApp()) {
            for (const PendingRecognitionSet& set : pApp->PendingRecognitionSets)
                paths.push_back(set.strPath);
        }
        return paths;
    };
    recognitionHooks.isScanRequested = []() {
        const CBrevisto4App* pApp = GetBrevistoApp();
        // Reading the request does not reset it; that takes a separate call to clearScanRequest.
        return pApp && pApp->ScanRequested;
    };
    recognitionHooks.clearScanRequest = []() {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->ScanRequested = false;
    };
    recognitionHooks.clearResolutionCorrection = []() {
        // The counterpart of the callback given to InstallRecognitionEngine below, which sets the
        // same flag to true.
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->ResolutionCorrected = false;
    };
    // The application is busy while the recognition runs.
    recognitionHooks.runWorkers = [run = recognitionHooks.runWorkers](
                                      int nWorkers, int nTotal, const std::function<bool(IRecogWorkerProgress*)>& job) {
        CBrevisto4App* pApp = GetBrevistoApp();
        if (!pApp)
            return run(nWorkers, nTotal, job);
        // The scope object lives until the runner has returned, so the flag covers the whole job.
        // isApplicationBusy reports this flag to the documents.
        AppBusyScope busy(pApp->Busy);
        return run(nWorkers, nTotal, job);
    };
    SetRecognitionAppHooks(std::move(recognitionHooks));
    InstallRecognitionEngine([]() {
        if (CBrevisto4App* pApp = GetBrevistoApp())
            pApp->ResolutionCorrected = true;
    });
    InstallImageAssociateNotFoundDialog();
    InstallRecognitionDialog();
    SetAutosaveRecoveryOffer(&RecoverNextAutosaveFile);
    // Each call makes a new clipboard and keeps no pointer to it, so the receiver has to take
    // ownership.
    SetScoreClipboardFactory([]() -> ScoreClipboard* { return new ScoreClipboard; });

    // Read back and extended like the main frame hooks, so command hooks installed elsewhere are
    // kept.
    AppCommandHooks hooks = GetAppCommandHooks();
    hooks.markAllInstrumentsChanged = [](CBrevisto4Doc* pDoc) {
        // Marks the instruments for a new allocation; a null document or one without an instrument
        // list is skipped.
        if (pDoc && pDoc->GetInstrumentList())
            pDoc->GetInstrumentList()->MarkAllForAllocation();
    };
    hooks.setFixedChannels = [](CBrevisto4Doc* pDoc, bool bVstOpen) {
        if (pDoc && pDoc->GetMidi())
            pDoc->GetMidi()->SetFixedChannels(bVstOpen);
    };
    hooks.updateAllLayouts = [](CBrevisto4Doc* pDoc) {
        if (pDoc && pDoc->GetScore())
            pDoc->GetScore()->UpdateAllLayouts();
    };
    hooks.instrumentTemplateNames = [](std::vector<CString>& names) {
        const std::vector<CString> builtIn = BuiltInTemplateNames();
        // Appends the built-in names after whatever the caller's list already holds, without
        // clearing it or removing duplicates.
        names.insert(names.end(), builtIn.begin(), builtIn.end());
    };
    // The last step: the extended set replaces the one that was read at the start of this block.
    SetAppCommandHooks(std::move(hooks));
}

} // namespace bv
