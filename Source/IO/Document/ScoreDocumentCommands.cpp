// The score document's commands: file saving, the playback transport, the
// MIDI console, the recording switches, the MIDI views, the tempo,
// metronome and drum-track dialogs, and the swing and randomizer styles.
// The document decides; the MIDI model plays through its play engine, and
// the windows and dialogs answer through ScoreDocumentCommandHooks.
#include "IO/Document/ScoreDocumentCommands.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/DocumentProperties.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiStylesGroup.h"
#include "MIDI/MidiTrack.h"
#include "Score/Model/Score.h"
#include "View.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <utility>

namespace bv {

namespace doccmd_detail {

// The set lives in a function-local static, so it is built on first use and is ready even for
// callers that run during static initialisation. It starts with empty hooks, which is why the
// callers below test a hook before calling it.
ScoreDocumentCommandHooks& hooks()
{
    static ScoreDocumentCommandHooks s_hooks;
    return s_hooks;
}

bool jukeboxPlaying()
{
    const ScoreDocumentCommandHooks& h = hooks();
    // Without the hook the answer is false, so a program with no jukebox keeps its transport
    // commands.
    return h.isJukeboxPlaying && h.isJukeboxPlaying();
}

bool consoleExists()
{
    const ScoreDocumentCommandHooks& h = hooks();
    return h.consoleExists && h.consoleExists();
}

// The model the MIDI console shows; null without a console.
CMidi* consoleMidi()
{
    const ScoreDocumentCommandHooks& h = hooks();
    // Null can mean no console, no hook or a console without a model. A caller whose own model may
    // be null must test that first, or null would compare equal to null.
    return consoleExists() && h.consoleMidi ? h.consoleMidi() : nullptr;
}

void showWorkspacePage(UINT nPage)
{
    if (const auto& fn = hooks().showWorkspacePage)
        fn(nPage);
}

void notifyMiniConsole(CBrevisto4Doc* pDoc, int nCode)
{
    if (const auto& fn = hooks().notifyMiniConsole)
        fn(pDoc, nCode);
}

bool recordingOption(int nOption)
{
    const auto& fn = hooks().getRecordingOption;
    return fn && fn(nOption);
}

void toggleRecordingOption(int nOption)
{
    if (const auto& fn = hooks().setRecordingOption)
        fn(nOption, !recordingOption(nOption));
}

// A single-character key text is that key (" " the space bar, "," the
// comma key); any other text is read as a key sequence.
QKeySequence keyOfText(const QString& text)
{
    // Qt's key codes for ASCII characters equal the upper-case character codes, so the cast is
    // enough: "a" becomes 0x41 (Key_A), " " is 0x20 (Key_Space) and "," is 0x2C (Key_Comma). A
    // translation with one character from 0x80 upwards goes to the text parser instead.
    if (text.size() == 1 && text.at(0).unicode() < 0x80)
        return QKeySequence(QKeyCombination(static_cast<Qt::Key>(text.at(0).toUpper().unicode())));
    return QKeySequence(text);
}

// Registers the command module once the registry first runs its modules.
const bool g_bSlotSet = [] {
    // This runs during static initialisation and hands over only a function pointer. The returned
    // true just gives the constant a value, so that the call has a place to run.
    BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::ScoreDocument,
                                               &CBrevisto4Doc::RegisterCommands);
    return true;
}();

} // namespace doccmd_detail

ScoreDocumentCommandHooks SetScoreDocumentCommandHooks(ScoreDocumentCommandHooks hooks)
{
    // The whole set is replaced: a hook left empty in the new set is empty afterwards and does not
    // keep its earlier function. The previous set is returned, so a caller can put it back later.
    return std::exchange(doccmd_detail::hooks(), std::move(hooks));
}

const ScoreDocumentCommandHooks& GetScoreDocumentCommandHooks()
{
    // This is the live set, not a copy, so a later replacement shows through a reference that is
    // already held.
    return doccmd_detail::hooks();
}

// ---- registration ---------------------------------------------------------------------------

void CBrevisto4Doc::RegisterCommands()
{
    (void)doccmd_detail::g_bSlotSet;
    static std::atomic<bool> s_bDone{false};
    // The exchange lets exactly one caller through, even with several threads. The flag is set
    // before the rows are added, so a second caller can return while the first is still
    // registering.
    if (s_bDone.exchange(true))
        return;
    RegisterCommandsWith(BVQtActionManager::Instance());
}

void CBrevisto4Doc::RegisterCommandsWith(BVQtActionManager* pManager)
{
    if (!pManager)
        return;
    using Doc = CBrevisto4Doc;
    // Each row gives a command id, its handler and, where there is one, the handler that updates
    // its enabled and checked state. This function has no once-only guard of its own; that sits in
    // RegisterCommands.
    CommandRegistrationsOf<Doc> reg(CommandTargetDocument, pManager);
    reg.On(57603, &Doc::OnFileSave);
    reg.On(57604, &Doc::OnFileSaveAs);
    reg.On(32889, &Doc::OnDefaultTempo);
    reg.On(kCmdPlayPause, &Doc::OnPlayPause, &Doc::OnUpdateMidiCommand);
    reg.On(kCmdStop, &Doc::OnStop, &Doc::OnUpdateMidiCommand);
    reg.On(kCmdRewind, &Doc::OnRewind, &Doc::OnUpdateMidiCommand);
    reg.On(32881, &Doc::OnPlayRange, &Doc::OnUpdateMidiCommand);
    // A second id for the same handler, registered without OnUpdateMidiCommand. OnPlayPause
    // therefore tests the model itself.
    reg.On(32922, &Doc::OnPlayPause);
    reg.On(kCmdPlaybackConsole, &Doc::OnPlaybackConsole, &Doc::OnUpdatePlaybackConsole);
    reg.On(33224, &Doc::OnEmptyHandler1);
    reg.On(33133, &Doc::OnOpenOverview, &Doc::OnUpdateMidiCommand);
    reg.On(kCmdKaraokeView, &Doc::OnKaraokeView, &Doc::OnUpdateKaraokeView);
    reg.On(33131, &Doc::OnOpenPianoRoll, &Doc::OnUpdateMidiCommand);
    reg.On(33132, &Doc::OnOpenEventList, &Doc::OnUpdateMidiCommand);
    reg.On(22411, &Doc::OnNewMidiView);
    reg.On(kCmdRecord, &Doc::OnRecord, &Doc::OnUpdateRecord);
    reg.On(kCmdRecordNewTrack, &Doc::OnRecordNewTrack, &Doc::OnUpdateRecordNewTrack);
    reg.On(kCmdStepTimeRecording, &Doc::OnStepTimeRecording, &Doc::OnUpdateStepTimeRecording);
    reg.On(22466, &Doc::OnCreateDrumTrack, &Doc::OnUpdateCreateDrumTrack);
    reg.On(22450, &Doc::OnExternalTimer, &Doc::OnUpdateExternalTimer);
    reg.On(22451, &Doc::OnSynchroStart, &Doc::OnUpdateSynchroStart);
    reg.On(22453, &Doc::OnRecordMetronome, &Doc::OnUpdateRecordMetronome);
    reg.On(22474, &Doc::OnMetronomeSettings);
    reg.On(32800, &Doc::OnRandomizer, &Doc::OnUpdateRandomizer);
    reg.On(32794, &Doc::OnSwing, &Doc::OnUpdateSwing);

    // Space and "," play and rewind from anywhere and show the playback page;
    // the key texts go through the translation like any text.
    static const struct
    {
        UINT nID;
        const char* pszKey;
    } kShortcuts[] = {{kCmdPlayPause, " "}, {kCmdRewind, ","}};
    QWidget* pParent = pManager->GetParentWidget();
    for (const auto& item : kShortcuts) {
        BVQtAction* pAction = pManager->FindAction(static_cast<int>(item.nID));
        // Without a parent widget no shortcut is bound, but the command rows above stay
        // registered.
        if (!pAction || !pParent)
            continue;
        // The lambda may run after the action has been deleted. The QPointer is null by then and
        // the key press does nothing, where a raw pointer would dangle.
        QPointer<BVQtAction> guard(pAction);
        BindShortcut(
            doccmd_detail::keyOfText(QCoreApplication::translate("CBrevisto4Doc", item.pszKey)), pParent,
            [guard]() {
                if (!guard)
                    return;
                // The key goes through the action rather than calling the document directly, since
                // this function is static and knows no document. The playback page is shown
                // afterwards whatever the command did.
                guard->trigger();
                doccmd_detail::showWorkspacePage(kWorkspacePagePlayback);
            },
            Qt::ApplicationShortcut);
    }
}

// ---- transport ------------------------------------------------------------------------------

void CBrevisto4Doc::StartPlayback()
{
    if (!m_pMidi || doccmd_detail::jukeboxPlaying())
        return;
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    // The decision is taken once, before playback starts, so that setting and clearing the marker
    // stay paired even if playbackExists would answer differently afterwards.
    const bool bMarker = h.playbackExists && h.playbackExists() && h.setPlaybackStartMarker;
    if (bMarker)
        h.setPlaybackStartMarker(true);
    m_pMidi->StartPlayback();
    if (bMarker)
        h.setPlaybackStartMarker(false);
}

void CBrevisto4Doc::StopPlayback()
{
    if (m_pMidi)
        m_pMidi->StopPlayback();
}

void CBrevisto4Doc::OnStop()
{
    // Stop resets the playback, whereas the pause in OnPlayPause goes through StopPlayback and
    // keeps the place.
    if (m_pMidi)
        m_pMidi->ResetPlayback();
}

void CBrevisto4Doc::OnRewind()
{
    if (!m_pMidi || doccmd_detail::jukeboxPlaying())
        return;
    m_pMidi->ResetPlayback();
    m_pMidi->SetPlayPosition(-1);
    // A null sender excludes no view, so every MIDI view of the document gets the new position.
    UpdateMidiViews(nullptr, kHintPlayPosition, nullptr);
    // The console may be showing another document's model, in which case this rewind does not
    // concern it. The model is not null here, so a missing console cannot match.
    if (doccmd_detail::consoleMidi() == m_pMidi)
        MidiConsoleNotifier::Notify(this, kHintPlayPosition, 0);
}

void CBrevisto4Doc::OnPlayPause()
{
    if (!m_pMidi)
        return;
    // This test comes before the one for a record view, so a press during playback pauses whether
    // or not recording is armed.
    if (m_pMidi->IsPlaying()) {
        // The engine keeps its place: the next press continues.
        StopPlayback();
        return;
    }
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    if (!m_pRecordView) {
        const bool bMidiView = h.isActiveViewMidiView && h.isActiveViewMidiView();
        // The start measure counts only from a MIDI view and only for a fresh start. With
        // m_nStartMeasure at 5, the first press seeks to measure 5; after a pause the next press
        // skips the seek and continues from where it stopped. With 0 there is no seek.
        if (bMidiView && m_pMidi->m_nStartMeasure > 0 && !m_pMidi->IsPaused()) {
            if (IMidiPlayEngine* pEngine = m_pMidi->GetPlayEngine(false))
                pEngine->SeekToMeasure(m_pMidi->m_nStartMeasure);
        }
        StartPlayback();
        return;
    }
    if (IMidiPlayEngine* pEngine = m_pMidi->GetPlayEngine(true)) {
        int nTick = 0;
        // A saved position is used once: it goes to the model, is cleared so that a later press
        // does not jump back to it, and is announced to all views, score views included.
        if (pEngine->GetSavedPosition(nTick)) {
            m_pMidi->SetPlayPosition(nTick);
            pEngine->ClearSavedPosition();
            UpdateAllViews(nullptr, kHintPlayPosition, nullptr);
        }
    }
    CMidiTrack* pTrack = nullptr;
    CMidiTrack* pTrack2 = nullptr;
    UINT nChannel = 0;
    UINT nChannel2 = 0;
    // The second record view is handled last, and either pointer may be null.
    for (CView* pView : {m_pRecordView, m_pRecordView2}) {
        if (pView && h.bringViewToTop)
            h.bringViewToTop(pView);
    }
    if (h.perTrackView) {
        // On a false result the track is set back to null, whatever the hook wrote to it. A null
        // first track makes StartRecordingPlayback return without starting, and the same happens
        // when the hook is missing.
        if (!h.perTrackView(m_pRecordView, pTrack, nChannel))
            pTrack = nullptr;
        // The null test comes first, so the hook is not asked about a second view that does not
        // exist.
        if (!m_pRecordView2 || !h.perTrackView(m_pRecordView2, pTrack2, nChannel2))
            pTrack2 = nullptr;
    }
    StartRecordingPlayback(pTrack, nChannel, pTrack2, nChannel2, m_nRecordChannel);
}

void CBrevisto4Doc::StartRecordingPlayback(CMidiTrack* pTrack, UINT nChannel, CMidiTrack* pTrack2, UINT nChannel2,
                                           UINT nRecordChannel)
{
    // The first track is required; the second is optional and may be null.
    if (!m_pMidi || !pTrack)
        return;
    IMidiPlayEngine* pEngine = m_pMidi->GetPlayEngine(true);
    if (!pEngine)
        return;
    // The three lists stay equally long, with 128 as the last entry of values. One track gives
    // values {128}; two tracks with nRecordChannel 3 give two tracks, two channels and values {3,
    // 128}.
    std::vector<CMidiTrack*> tracks{pTrack};
    std::vector<UINT> channels{nChannel};
    std::vector<UINT> values;
    if (pTrack2) {
        tracks.push_back(pTrack2);
        channels.push_back(nChannel2);
        values.push_back(nRecordChannel);
    }
    values.push_back(128);
    // The tracks are handed over and the model is prepared before the engine starts recording. The
    // start argument is 2 with step-time recording on and 0 otherwise.
    pEngine->SetRecordTracks(tracks, channels, values);
    m_pMidi->PrepareRecording();
    pEngine->StartRecording(m_bStepTime ? 2 : 0);
}

void CBrevisto4Doc::FinishRecording()
{
    // Kept for ending a recording; the MIDI model never reports one in
    // progress, so no command reaches this.
    StopPlayback();
}

void CBrevisto4Doc::OnPlayRange()
{
    if (!m_pMidi)
        return;
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    // A true result means that an existing dialog has taken this model, so no second one is
    // created.
    if (h.pointPlayRangeDialog && h.pointPlayRangeDialog(m_pMidi))
        return;
    if (h.createPlayRangeDialog)
        h.createPlayRangeDialog(m_pMidi);
}

void CBrevisto4Doc::OnPlaybackConsole()
{
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    const bool bExists = doccmd_detail::consoleExists();
    // Three cases: a console showing this model is closed, one showing something else is switched
    // to this document, and a missing one is created. The test of m_pMidi keeps a document without
    // a model from matching a console without one.
    if (bExists && m_pMidi && doccmd_detail::consoleMidi() == m_pMidi) {
        if (h.closeConsole)
            h.closeConsole();
    } else {
        if (bExists) {
            if (h.setConsoleDocument)
                h.setConsoleDocument(this);
        } else if (h.createConsole) {
            h.createConsole(this);
        }
        if (h.showConsole)
            h.showConsole();
        doccmd_detail::showWorkspacePage(kWorkspacePagePlayback);
    }
    // The console is asked again, because the branch above may have closed, switched or created
    // it.
    if (h.isMiniConsoleActionChecked && h.isMiniConsoleActionChecked() && m_pMidi &&
        doccmd_detail::consoleMidi() == m_pMidi && h.triggerMiniConsoleAction)
        h.triggerMiniConsoleAction();
}

void CBrevisto4Doc::ShowMidiConsole(bool bShow)
{
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    if (bShow) {
        if (doccmd_detail::consoleExists()) {
            // Unlike OnPlaybackConsole, a console that already shows this model is left as it is
            // and only brought up.
            if (doccmd_detail::consoleMidi() != m_pMidi && h.setConsoleDocument)
                h.setConsoleDocument(this);
        } else if (h.createConsole) {
            h.createConsole(this);
        }
        if (h.showConsole)
            h.showConsole();
        doccmd_detail::showWorkspacePage(kWorkspacePagePlayback);
        return;
    }
    // The task gets its document through m_self and not through a captured raw pointer.
    // OnPlaybackConsole decides when it runs: it closes the console if that shows this document's
    // model by then, and otherwise switches it to this document.
    if (doccmd_detail::consoleExists())
        PostWeakDocumentTask(m_self, [](CBrevisto4Doc* pDoc) { pDoc->OnPlaybackConsole(); });
}

// ---- recording switches ---------------------------------------------------------------------

void CBrevisto4Doc::OnRecord()
{
    // With recording armed, the command disarms it. The views are only forgotten, not deleted, and
    // both consoles are told. Arming happens through SetRecordView, not here.
    if (m_pRecordView) {
        m_pRecordView = nullptr;
        m_pRecordView2 = nullptr;
        m_bNewTrack = false;
        doccmd_detail::notifyMiniConsole(this, kHintRecordState);
        MidiConsoleNotifier::Notify(this, kHintRecordState, 0);
        return;
    }
    if (const auto& fn = doccmd_detail::hooks().ensurePlayback)
        fn();
}

void CBrevisto4Doc::OnRecordNewTrack()
{
    if (m_pRecordView) {
        // m_pRecordView is set here, so OnRecord takes its disarming branch, which also clears
        // m_bNewTrack.
        OnRecord();
        doccmd_detail::notifyMiniConsole(this, kHintRecordState);
        MidiConsoleNotifier::Notify(this, kHintRecordState, 0);
        return;
    }
    if (const auto& fn = doccmd_detail::hooks().ensurePlayback)
        fn();
}

void CBrevisto4Doc::OnStepTimeRecording()
{
    // The old state is noted before the flip, so that OnRecord runs only when the switch goes on,
    // not when it goes off.
    const bool bWasClear = !m_bStepTime;
    m_bStepTime = !m_bStepTime;
    if (bWasClear)
        OnRecord();
}

void CBrevisto4Doc::OnUpdateRecord(CCmdUI* pCmdUI)
{
    // The command stays disabled in every state, while the check mark still shows whether
    // recording is armed.
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_pRecordView ? 1 : 0);
}

void CBrevisto4Doc::OnUpdateRecordNewTrack(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    // The || binds tighter than the ?:, so either condition alone sets the check mark.
    pCmdUI->SetCheck(m_pRecordView || m_bNewTrack ? 1 : 0);
}

void CBrevisto4Doc::OnUpdateStepTimeRecording(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
    pCmdUI->SetCheck(m_pRecordView || m_bStepTime ? 1 : 0);
}

void CBrevisto4Doc::OnExternalTimer()
{
    // The recording options are held behind the hooks, which receive no document, so this switch
    // is not part of the document's own state.
    doccmd_detail::toggleRecordingOption(kRecordOptionExternalTimer);
}

void CBrevisto4Doc::OnSynchroStart()
{
    doccmd_detail::toggleRecordingOption(kRecordOptionSynchroStart);
}

void CBrevisto4Doc::OnRecordMetronome()
{
    doccmd_detail::toggleRecordingOption(kRecordOptionMetronome);
}

void CBrevisto4Doc::OnUpdateExternalTimer(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(doccmd_detail::recordingOption(kRecordOptionExternalTimer) ? 1 : 0);
}

void CBrevisto4Doc::OnUpdateSynchroStart(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(doccmd_detail::recordingOption(kRecordOptionSynchroStart) ? 1 : 0);
}

void CBrevisto4Doc::OnUpdateRecordMetronome(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(doccmd_detail::recordingOption(kRecordOptionMetronome) ? 1 : 0);
}

// ---- MIDI views -----------------------------------------------------------------------------

namespace doccmd_detail {

void runNewViewDialog(CBrevisto4Doc* pDoc, int nPreset)
{
    const auto& dialog = hooks().runNewViewDialog;
    // The kind starts as the preset, so a dialog that leaves it alone opens the preset view. A
    // false result, or no dialog at all, opens nothing.
    int nKind = nPreset;
    CMidiTrack* pTrack = nullptr;
    if (!dialog || !dialog(pDoc, nPreset, nKind, pTrack))
        return;
    // The part is taken from the chosen track; with no track both are passed as null.
    pDoc->OpenView(nKind, pTrack ? pTrack->GetPart() : nullptr, pTrack);
}

} // namespace doccmd_detail

void CBrevisto4Doc::OnOpenPianoRoll()
{
    doccmd_detail::runNewViewDialog(this, kMidiViewPianoRoll);
}

void CBrevisto4Doc::OnOpenEventList()
{
    doccmd_detail::runNewViewDialog(this, kMidiViewEventList);
}

void CBrevisto4Doc::OnNewMidiView()
{
    doccmd_detail::runNewViewDialog(this, kMidiViewDefault);
}

void CBrevisto4Doc::OnOpenOverview()
{
    if (!m_pMidi || m_pMidi->GetPartCount() == 0)
        return;
    // With a single part there is nothing to choose, so the overview opens at once; with more
    // parts the dialog asks.
    if (m_pMidi->GetPartCount() == 1) {
        OpenView(kMidiViewOverview, m_pMidi->GetPart(0), nullptr);
        return;
    }
    doccmd_detail::runNewViewDialog(this, kMidiViewOverview);
}

// The karaoke view opens from its own document template only.
void CBrevisto4Doc::OnKaraokeView() {}

void CBrevisto4Doc::OnUpdateKaraokeView(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}

// Command 33224 has no action in the document.
void CBrevisto4Doc::OnEmptyHandler1() {}

void CBrevisto4Doc::OnEmptySlot() {}

// ---- dialogs --------------------------------------------------------------------------------

void CBrevisto4Doc::OnDefaultTempo()
{
    if (!m_pScore)
        return;
    const auto& dialog = doccmd_detail::hooks().runTempoDialog;
    // The dialog works on copies of the values, so cancelling it leaves the score as it was.
    const ScoreTempo tempo = m_pScore->GetDefaultTempo();
    int nBeatUnit = tempo.beatUnit;
    bool bDotted = tempo.dotted != 0;
    int nBpm = tempo.bpm;
    if (!dialog || !dialog(nBeatUnit, bDotted, nBpm))
        return;
    ScoreTempo edited;
    edited.beatUnit = nBeatUnit;
    edited.dotted = bDotted ? 1 : 0;
    edited.bpm = nBpm;
    // The change is made with the document's edit transaction, and the call is made even if the
    // dialog returned the same values.
    m_pScore->SetDefaultTempo(m_pTransaction, edited);
}

void CBrevisto4Doc::OnMetronomeSettings()
{
    if (const auto& dialog = doccmd_detail::hooks().runMetronomeDialog)
        dialog();
}

void CBrevisto4Doc::OnCreateDrumTrack()
{
    const auto& dialog = doccmd_detail::hooks().runDrumTrackDialog;
    if (!dialog || !m_pMidi)
        return;
    DrumTrackRequest request;
    request.name = m_drumStyle.GetName();
    request.option = m_drumStyle.GetCategory();
    // Zero counts as not set and leaves the request's own default in place, while a stored 4 would
    // replace it.
    if (m_drumStyle.GetMeasures() != 0)
        request.measureCount = m_drumStyle.GetMeasures();
    if (!dialog(m_pMidi, request))
        return;
    // Reached only after the dialog was accepted. The name and the option become the starting
    // values of the next drum-track dialog.
    m_drumStyle.SetName(request.name);
    m_drumStyle.SetCategory(request.option);
}

void CBrevisto4Doc::OnUpdateCreateDrumTrack(CCmdUI* pCmdUI)
{
    // The sum runs over the percussion instruments only, and the command needs at least one use.
    // Two drum instruments used 0 and 2 times give 2 and enable it; without a model or an
    // instrument list the sum stays 0 and disables it.
    int nUses = 0;
    if (m_pMidi && m_pInstruments) {
        for (const CMidiInstrument* pInstrument : m_pInstruments->GetInstruments()) {
            if (pInstrument && pInstrument->IsPercussion())
                nUses += pInstrument->GetUseCount();
        }
    }
    pCmdUI->Enable(nUses > 0 ? TRUE : FALSE);
}

// ---- playback styles ------------------------------------------------------------------------

void CBrevisto4Doc::OnSwing()
{
    TogglePlaybackStyle(docprop::kSwingPairs);
}

void CBrevisto4Doc::OnRandomizer()
{
    TogglePlaybackStyle(docprop::kRandomize);
}

void CBrevisto4Doc::TogglePlaybackStyle(UINT nOption)
{
    if (!m_pMidi)
        return;
    // The option must be flipped first, because ApplyPlaybackStyles reads the stored options to
    // decide which styles to add or remove.
    SetOptionBool(nOption, GetOptionBool(nOption) ? FALSE : TRUE);
    ApplyPlaybackStyles();
    UpdateAllViews(nullptr, 0, nullptr);
}

void CBrevisto4Doc::ApplyPlaybackStyles()
{
    if (!m_pMidi)
        return;
    const ScoreDocumentCommandHooks& h = doccmd_detail::hooks();
    CMidiStylesGroup& styles = m_pMidi->GetStyles();
    // The model is brought into line with the options, and this can be repeated: the search for an
    // existing swing style keeps a second call from adding another.
    if (GetOptionBool(docprop::kSwingPairs)) {
        if (!styles.FindStyle(MIDIGROUP_STYLE_SWING) && h.newSwingStyle) {
            if (CMidiStyle* pStyle = h.newSwingStyle())
                m_pMidi->AddStyle(pStyle);
        }
    } else {
        m_pMidi->RemoveStyle(MIDIGROUP_STYLE_SWING);
    }
    if (GetOptionBool(docprop::kRandomize)) {
        const int nStartTime = GetOptionInt(docprop::kRandomStartTime);
        const int nVelocity = GetOptionInt(docprop::kRandomVelocity);
        // An existing random style gets the new percentages in place of a second style being
        // added, and the groups are then applied again. A style found under this id that lacks the
        // IMidiRandomStyle interface is left untouched.
        if (CMidiStyle* pExisting = styles.FindStyle(MIDIGROUP_STYLE_RANDOM)) {
            if (auto* pRandom = dynamic_cast<IMidiRandomStyle*>(pExisting)) {
                pRandom->SetPercentages(nStartTime, nVelocity);
                m_pMidi->ReapplyGroups();
            }
        } else if (h.newRandomStyle) {
            if (CMidiStyle* pStyle = h.newRandomStyle(nStartTime, nVelocity))
                m_pMidi->AddStyle(pStyle);
        }
    } else {
        m_pMidi->RemoveStyle(MIDIGROUP_STYLE_RANDOM);
    }
}

namespace doccmd_detail {

void updateStyleCommand(CBrevisto4Doc& doc, CCmdUI* pCmdUI, UINT nOption)
{
    const bool bOn = doc.GetOptionBool(nOption) != FALSE;
    // Only a document with both its own score and its own MIDI model can switch the style. With
    // its own model alone the command is disabled but still shows a check mark if the option is
    // on; without its own model it is disabled and unchecked.
    if (doc.HasOwnScore() && doc.HasOwnMidi()) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(bOn ? 1 : 0);
    } else {
        pCmdUI->Enable(FALSE);
        pCmdUI->SetCheck(doc.HasOwnMidi() && bOn ? 1 : 0);
    }
}

} // namespace doccmd_detail

void CBrevisto4Doc::OnUpdateSwing(CCmdUI* pCmdUI)
{
    doccmd_detail::updateStyleCommand(*this, pCmdUI, docprop::kSwingPairs);
}

void CBrevisto4Doc::OnUpdateRandomizer(CCmdUI* pCmdUI)
{
    doccmd_detail::updateStyleCommand(*this, pCmdUI, docprop::kRandomize);
}

// ---- update handlers ------------------------------------------------------------------------

void CBrevisto4Doc::OnUpdateMidiCommand(CCmdUI* pCmdUI)
{
    // These are the conditions under which StartPlayback and OnRewind act, so the command state
    // and the handlers should change together.
    pCmdUI->Enable(m_pMidi && !doccmd_detail::jukeboxPlaying() ? TRUE : FALSE);
}

void CBrevisto4Doc::OnUpdatePlaybackConsole(CCmdUI* pCmdUI)
{
    OnUpdateMidiCommand(pCmdUI);
    // Without the test of m_pMidi, a document with no model would show the check mark whenever
    // there is no console, as both sides would be null.
    pCmdUI->SetCheck(m_pMidi && doccmd_detail::consoleMidi() == m_pMidi ? 1 : 0);
}

} // namespace bv
