// What the score document's commands and its recognition start use of the
// subsystems above it or not built yet: the main window's workspace tab bar,
// the playback object and the jukebox, the MIDI console, the mini console,
// the MIDI views and the MIDI dialogs, the sequencer's recording options,
// the playback styles, and the application's recognition state with its
// progress dialogs and page-image services. Each entry answers neutrally
// until its owner registers it: handlers do nothing, dialogs answer Cancel,
// queries answer "no", and a job runs inline without progress.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"
#include "BVQtEvents.h"
#include "MIDI/MidiStylesGroup.h"
#include "Recognition/Job/RecogJob.h"

#include <functional>
#include <memory>
#include <vector>

namespace bv {

class CBrevisto4Doc;
class CMidi;
class CMidiStyle;
class CMidiTrack;
class CView;

// Command ids of the document.
inline constexpr UINT kCmdPlayPause = 32869;
inline constexpr UINT kCmdStop = 32870;
inline constexpr UINT kCmdRewind = 32871;
inline constexpr UINT kCmdPlaybackConsole = 32872;
inline constexpr UINT kCmdKaraokeView = 33134;
inline constexpr UINT kCmdRecord = 22442;
inline constexpr UINT kCmdRecordNewTrack = 33176;
inline constexpr UINT kCmdStepTimeRecording = 22459;
inline constexpr UINT kCmdToggleMiniConsole = 32935;
inline constexpr UINT kCmdStartScanning = 32867;
// The workspace page of playback.
inline constexpr UINT kWorkspacePagePlayback = 8;
// Update hints and console codes.
inline constexpr int kHintPlayPosition = 12;
inline constexpr int kHintRecordState = 13;
// Kinds of the new-MIDI-view dialog and of OpenView.
inline constexpr int kMidiViewPianoRoll = 0;
inline constexpr int kMidiViewEventList = 1;
inline constexpr int kMidiViewOverview = 2;
inline constexpr int kMidiViewDefault = -1;
// Sequencer recording options.
inline constexpr int kRecordOptionExternalTimer = 0;
inline constexpr int kRecordOptionSynchroStart = 1;
inline constexpr int kRecordOptionMetronome = 2;


// The drum-track dialog's fields.
struct DrumTrackRequest
{
    CString name;
    BYTE option = 0;
    int measureCount = 0;
};

struct ScoreDocumentCommandHooks
{
    // CBlueTabBar::SetCurrentPage on the main window.
    std::function<void(UINT nPage)> showWorkspacePage;
    // CJukebox::IsPlaying.
    std::function<bool()> isJukeboxPlaying;
    // The playback object (CMidiPlayback) exists; its start marker; make
    // sure it exists.
    std::function<bool()> playbackExists;
    std::function<void(bool bOn)> setPlaybackStartMarker;
    std::function<void()> ensurePlayback;
    // The application's active view is a MIDI view.
    std::function<bool()> isActiveViewMidiView;
    // A per-track MIDI view's track and channel; false when the view is not one.
    std::function<bool(CView* pView, CMidiTrack*& pTrack, UINT& nChannel)> perTrackView;
    std::function<void(CView* pView)> bringViewToTop;

    // The MIDI console: exists; the model it shows (null: none); close it;
    // point it at the document; create it over the document (modeless,
    // template 20609); show it.
    std::function<bool()> consoleExists;
    std::function<CMidi*()> consoleMidi;
    std::function<void()> closeConsole;
    std::function<void(CBrevisto4Doc* pDoc)> setConsoleDocument;
    std::function<void(CBrevisto4Doc* pDoc)> createConsole;
    std::function<void()> showConsole;
    // CBVMiniConsole::OnPlaybackUpdate.
    std::function<void(CBrevisto4Doc* pDoc, int nCode)> notifyMiniConsole;
    // The mini-console action (32935): its check; trigger it.
    std::function<bool()> isMiniConsoleActionChecked;
    std::function<void()> triggerMiniConsoleAction;

    // The play-range dialog: point it at the model (false when it does not
    // exist); create and show it over the model (modeless, template 168).
    std::function<bool(CMidi* pMidi)> pointPlayRangeDialog;
    std::function<void(CMidi* pMidi)> createPlayRangeDialog;
    // The play-range dialog is open; close it.
    std::function<bool()> isPlayRangeDialogOpen;
    std::function<void()> closePlayRangeDialog;
    // The model the play-range dialog shows (null: none).
    std::function<CMidi*()> playRangeDialogMidi;
    // The main window's playback-range controls: the model they hold; show a
    // model's play range there (null clears them).
    std::function<CMidi*()> playbackRangeMidi;
    std::function<void(CMidi* pMidi)> updatePlaybackRangeControls;
    // The main window has an active frame with an active view.
    std::function<bool()> hasActiveView;
    // The MIDI console's proxy view: whether it belongs to the document;
    // remove it from the document.
    std::function<bool(CBrevisto4Doc* pDoc)> consoleProxyViewOf;
    std::function<void(CBrevisto4Doc* pDoc)> removeConsoleProxyView;
    // CMidiNewView preset to a kind (kMidiViewDefault: its own); on OK the
    // chosen kind and track.
    std::function<bool(CBrevisto4Doc* pDoc, int nPreset, int& nKind, CMidiTrack*& pTrack)> runNewViewDialog;
    // CTempoDlg; on OK the edited values.
    std::function<bool(int& nBeatUnit, bool& bDotted, int& nBpm)> runTempoDialog;
    // CMidiMetronomeDialog, modal.
    std::function<void()> runMetronomeDialog;
    // CDrumTrackCreateDialog over the model; on OK the chosen fields.
    std::function<bool(CMidi* pMidi, DrumTrackRequest& request)> runDrumTrackDialog;
    // The sequencer's recording options.
    std::function<bool(int nOption)> getRecordingOption;
    std::function<void(int nOption, bool bOn)> setRecordingOption;
    // New CStyleSwing and CMidiRandomStyle objects (null: none available).
    std::function<CMidiStyle*()> newSwingStyle;
    std::function<CMidiStyle*(int nStartTime, int nVelocity)> newRandomStyle;
};
// Returns the hooks it replaces.
ScoreDocumentCommandHooks SetScoreDocumentCommandHooks(ScoreDocumentCommandHooks hooks);
const ScoreDocumentCommandHooks& GetScoreDocumentCommandHooks();

// The application side of the recognition start.
struct RecognitionAppHooks
{
    // The image files queued for recognition (none without one).
    std::function<std::vector<CString>()> queuedImageFiles;
    // The scan-request flag set by the Begin Recognition dialog.
    std::function<bool()> isScanRequested;
    std::function<void()> clearScanRequest;
    std::function<void()> clearResolutionCorrection;
    // Posts a command to the main window.
    std::function<void(UINT nCommand)> postMainWindowCommand;
    // ConvertPdfToTiff, ConvertedPdfTiffPath and CountImageFilePages of the
    // page-image services; the conversion gives back the TIFF path it used.
    std::function<bool(const CString& strPdf, CString& strTiff)> convertPdfToTiff;
    std::function<CString(const CString& strPdf)> convertedPdfTiffPath;
    std::function<int(const CString& strPath)> countImageFilePages;
    // CMultithreadProgress: runs the job behind the multi-worker dialog and
    // answers its result. Without one the job runs inline without progress.
    std::function<bool(int nWorkers, int nTotal, const std::function<bool(IRecogWorkerProgress*)>& job)>
        runWorkers;
    // A message for the user (recognition not available).
    std::function<void(const CString& strText)> report;
};
RecognitionAppHooks SetRecognitionAppHooks(RecognitionAppHooks hooks);
const RecognitionAppHooks& GetRecognitionAppHooks();

// Runs fn(document) later on the GUI thread while the document lives.
template <class F>
void PostWeakDocumentTask(const std::weak_ptr<CBrevisto4Doc>& guard, F fn)
{
    PostTask([guard, fn = std::move(fn)]() mutable {
        if (std::shared_ptr<CBrevisto4Doc> pDoc = guard.lock())
            fn(pDoc.get());
    });
}

// Recognition start (see ScoreDocumentRecognition.cpp).
bool PrepareRecognitionPages(CBrevisto4Doc* pDoc, CRecogList* pList, IScoreProgress* pProgress);
bool AddQueuedImagesToRecognitionList(CBrevisto4Doc* pDoc, CRecogList* pList, IScoreProgress* pProgress);
bool RecognitionJob(IRecogWorkerProgress* pProgress, CBrevisto4Doc* pDoc);
// The proposed file name of a recognised list: the first real page's file
// name without folder and extension, followed by ".enf".
CString RecognisedScoreName(const CRecogList& list);

} // namespace bv
