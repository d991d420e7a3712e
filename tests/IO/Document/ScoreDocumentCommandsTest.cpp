// The score document's commands: registration with the action registry and
// the two playback shortcuts, the transport decisions over a recording play
// engine, the recording switches, the MIDI console and MIDI views, and the
// swing and randomizer styles. Windows and dialogs are recording fakes.
#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "MIDI/Conversion/MidiPlaybackStyles.h"
#include "ScoreDocumentTestSupport.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiStylesGroup.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "View.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using bv::CBrevisto4Doc;
using bv::CMidi;

// ---- recording fakes ---------------------------------------------------------------------

class RecordingEngine : public bv::IMidiPlayEngine
{
public:
    // There is one fake engine for the whole fixture, and the factory hook hands it to whichever
    // model asks. It therefore answers as the current engine for each of them.
    bool IsCurrent() override { return true; }
    bool IsPlaying() override { return playing; }
    bool IsAtResetPosition() override { return atReset; }
    bool IsStartResumed() override { return false; }
    void EnsureFeeder() override {}
    void EnsureRecorder() override {}
    void MakeCurrent() override {}
    // Start sets playing and clears atReset, while Stop resets playing alone. After a start and a
    // stop the fake is thus stopped but away from its reset position, the state in which the
    // paused case below expects IsPaused. Assigning a fresh RecordingEngine is what brings atReset
    // back to true.
    void Start(bool) override
    {
        calls.push_back("start");
        playing = true;
        atReset = false;
    }
    void Stop() override
    {
        calls.push_back("stop");
        playing = false;
    }
    // The entry "range" is how the tests tell a rewind from a pause: a rewind logs "stop",
    // "range", a pause just "stop".
    void RecomputePlayRange() override { calls.push_back("range"); }
    void OnTrackInserted(bv::CMidiTrack*) override {}
    void OnTrackRemoved(bv::CMidiTrack*) override {}
    void ForgetEvent(bv::CMidiTrackEvent*) override {}
    void DetachSequence() override {}
    void SeekToMeasure(int nMeasure) override { calls.push_back("seek " + std::to_string(nMeasure)); }
    // A negative savedPosition means that nothing is saved, so tick 0 would count as a valid
    // place. nTick is written in either case, and the return value tells whether to use it: 720
    // gives true, the default -1 gives false.
    bool GetSavedPosition(int& nTick) override
    {
        nTick = savedPosition;
        return savedPosition >= 0;
    }
    void ClearSavedPosition() override { savedPosition = -1; }
    // The tracks and values are copied for later checks, and the unnamed middle vector is dropped.
    // The call leaves no entry in calls, so a recording start shows there as the single entry
    // "record 0".
    void SetRecordTracks(const std::vector<bv::CMidiTrack*>& tracks, const std::vector<bv::UINT>&,
                         const std::vector<bv::UINT>& values) override
    {
        recordTracks = tracks;
        recordValues = values;
    }
    void StartRecording(int nMode) override { calls.push_back("record " + std::to_string(nMode)); }

    bool playing = false;
    bool atReset = true;
    int savedPosition = -1;
    std::vector<std::string> calls;
    std::vector<bv::CMidiTrack*> recordTracks;
    std::vector<bv::UINT> recordValues;
};

// The factory lambda captures nothing, so it reaches the engine through this pointer. It does not
// own the engine: SetUp points it at the fixture's m_engine and TearDown sets it back to null.
RecordingEngine* g_pEngine = nullptr;

// One notification as the console hook received it. The document pointer is kept for comparison
// and owns nothing; the hook's third argument is not stored.
struct ConsoleNote
{
    bv::IMidiDocument* doc;
    int code;
};
// This is global for the same reason as the engine pointer: the notify hook has no captures. Tests
// that count entries clear it just before the step they look at.
std::vector<ConsoleNote> g_consoleNotes;

// The starting values matter. An update handler that does not call Enable reads as enabled, and
// one that does not call SetCheck leaves -1, which differs from both an unchecked 0 and a checked
// 1.
class RecordingCmdUI : public bv::CCmdUI
{
public:
    void Enable(bv::BOOL bOn = TRUE) override { enabled = bOn != FALSE; }
    void SetCheck(int nCheck = 1) override { checked = nCheck; }
    bool enabled = true;
    int checked = -1;
};

// A view that draws nothing. The tests need just its address, to see which view a document holds
// as its record view.
class CommandsTestView : public bv::CView
{
public:
    void OnDraw(bv::CDC*) override {}
};

// A document of another class, used to show that the registered command entries refuse what is not
// a score document.
class OtherDocument : public bv::CDocument
{
public:
    ~OtherDocument() override = default;
};

// The random humanise style with the values the document gives it.
class FakeRandomStyle : public bv::CMidiStyle, public bv::IMidiRandomStyle
{
public:
    // The kind passed to the base is what FindStyle looks for. The constructor and destructor
    // count living objects through pAlive, so the counter must outlive the style; the fixture
    // passes its own member.
    FakeRandomStyle(int nStart, int nVelocity, int* pAlive)
        : bv::CMidiStyle(bv::MIDIGROUP_STYLE_RANDOM, -1), start(nStart), velocity(nVelocity), m_pAlive(pAlive)
    {
        ++*m_pAlive;
    }
    ~FakeRandomStyle() override { --*m_pAlive; }
    // The values are overwritten in place. A test that keeps a pointer to the style can thus see
    // new percentages arrive without a second style being made.
    void SetPercentages(int nStart, int nVelocity) override
    {
        start = nStart;
        velocity = nVelocity;
    }
    int start;
    int velocity;

private:
    int* m_pAlive;
};

// The fixture puts recording fakes behind the document's hooks and keeps what they saw in its
// members. A test that needs another hook copies the current set, changes the members it needs and
// installs the copy; TearDown then restores the set from before SetUp, which also drops that
// change.
class CommandsTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        ScoreDocumentTest::SetUp();
        // TearDown tests the same condition, so a fixture that did not start leaves the installed
        // hooks alone and does not overwrite them with the empty saved members.
        if (!Started())
            return;
        g_pEngine = &m_engine;
        g_consoleNotes.clear();
        // Each of these setters returns what was installed before. The old value is kept so that
        // TearDown can put it back for the tests that follow.
        m_oldFactory = bv::SetMidiPlayEngineFactory([](CMidi*) -> bv::IMidiPlayEngine* { return g_pEngine; });
        m_oldNotify = bv::MidiConsoleNotifier::SetNotifyHook(
            [](bv::IMidiDocument* pDoc, int nCode, bv::LPARAM) { g_consoleNotes.push_back({pDoc, nCode}); });

        // Most of these lambdas capture the fixture, so they must be uninstalled before it is
        // destroyed. The console hooks act on a small model of a console: m_bConsole says whether
        // it exists and m_pConsoleMidi which model it shows.
        bv::ScoreDocumentCommandHooks hooks;
        hooks.showWorkspacePage = [this](bv::UINT nPage) { m_pages.push_back(nPage); };
        hooks.isJukeboxPlaying = [this] { return m_bJukebox; };
        hooks.isActiveViewMidiView = [this] { return m_bMidiViewActive; };
        hooks.consoleExists = [this] { return m_bConsole; };
        hooks.consoleMidi = [this] { return m_pConsoleMidi; };
        // Existence and shown model are cleared together, so the next consoleExists call answers
        // false and a later toggle creates the console again instead of closing it.
        hooks.closeConsole = [this] {
            m_console.push_back("close");
            m_bConsole = false;
            m_pConsoleMidi = nullptr;
        };
        // This changes just the shown model and leaves m_bConsole alone, because it stands for
        // pointing an existing console elsewhere. Creating one is logged with its own word, which
        // lets a test tell the two paths apart.
        hooks.setConsoleDocument = [this](CBrevisto4Doc* pDoc) {
            m_console.push_back("point");
            m_pConsoleMidi = pDoc->GetMidi();
        };
        hooks.createConsole = [this](CBrevisto4Doc* pDoc) {
            m_console.push_back("create");
            m_bConsole = true;
            m_pConsoleMidi = pDoc->GetMidi();
        };
        hooks.showConsole = [this] { m_console.push_back("show"); };
        hooks.notifyMiniConsole = [this](CBrevisto4Doc*, int nCode) { m_miniNotes.push_back(nCode); };
        // The chosen kind and track are written even when the dialog is cancelled. A caller that
        // ignored the false result would open a view, and the Cancel check in the overview test
        // would fail.
        hooks.runNewViewDialog = [this](CBrevisto4Doc*, int nPreset, int& nKind, bv::CMidiTrack*& pTrack) {
            m_dialogPresets.push_back(nPreset);
            nKind = m_nChosenKind;
            pTrack = m_pChosenTrack;
            return m_bDialogOk;
        };
        // The style is returned as a bare pointer for the caller to take over. The living count in
        // m_nRandomStyles shows whether it was released after the command removed it.
        hooks.newRandomStyle = [this](int nStart, int nVelocity) -> bv::CMidiStyle* {
            return new FakeRandomStyle(nStart, nVelocity, &m_nRandomStyles);
        };
        m_oldCommandHooks = bv::SetScoreDocumentCommandHooks(hooks);

        // Starting from the hooks already in place keeps the ones that are not replaced here; just
        // two members change.
        bv::ScoreDocumentAppHooks app = bv::GetScoreDocumentAppHooks();
        app.updateMidiViews = [this](CBrevisto4Doc*, bv::CView*, bv::LPARAM lHint, bv::CObject*) {
            m_midiViewHints.push_back(static_cast<int>(lHint));
        };
        // Each request gets the same view, so a document's record view can be compared with
        // &m_recordView. The arguments are recorded to show which kind, part and track were asked
        // for.
        app.openMidiView = [this](CBrevisto4Doc*, int nIndex, bv::CMidiPart* pPart, bv::CMidiTrack* pTrack) {
            m_openedViews.push_back({nIndex, pPart, pTrack});
            return static_cast<bv::CView*>(&m_recordView);
        };
        bv::SetScoreDocumentAppHooks(app);
    }

    void TearDown() override
    {
        if (Started()) {
            // This comes first, while the hooks and the engine are still installed, because a
            // document calls hooks as it is destroyed. The posted-toggle test below sees such a
            // call as "close".
            m_docs.clear();
            bv::SetScoreDocumentCommandHooks(m_oldCommandHooks);
            bv::MidiConsoleNotifier::SetNotifyHook(m_oldNotify);
            bv::SetMidiPlayEngineFactory(m_oldFactory);
            g_pEngine = nullptr;
        }
        ScoreDocumentTest::TearDown();
    }

    // Makes a MIDI document through OnNewDocument, which reads its launch flags from m_flags. The
    // flags are assigned anew on each call, so nothing carries over from an earlier document. With
    // bRecordView the second flag is added and the document also opens a record view. A failing
    // OnNewDocument is reported but the document is still returned.
    std::unique_ptr<CBrevisto4Doc> NewMidiDocument(bool bRecordView)
    {
        m_flags = bv::kLaunchNewMidi | (bRecordView ? bv::kLaunchNewMidiWithView : 0);
        auto pDoc = std::make_unique<CBrevisto4Doc>();
        EXPECT_TRUE(pDoc->OnNewDocument());
        return pDoc;
    }

    // Runs one update handler through its member pointer on a fresh RecordingCmdUI and returns the
    // result. Since each call starts from enabled true and checked -1, no state leaks from one
    // handler to the next.
    static RecordingCmdUI Update(CBrevisto4Doc& doc, void (CBrevisto4Doc::*update)(bv::CCmdUI*))
    {
        RecordingCmdUI cmdUI;
        (doc.*update)(&cmdUI);
        return cmdUI;
    }

    // The arguments of one openMidiView call. In the tests below index 0 is the piano roll and 2
    // the overview; part and track point into the document's model and are valid just as long as
    // it is.
    struct OpenedView
    {
        int index;
        bv::CMidiPart* part;
        bv::CMidiTrack* track;
    };

    CommandsTestView m_recordView;
    RecordingEngine m_engine;
    bv::MidiPlayEngineFactory m_oldFactory = nullptr;
    bv::MidiConsoleNotifier::NotifyHook m_oldNotify = nullptr;
    bv::ScoreDocumentCommandHooks m_oldCommandHooks;
    std::vector<bv::UINT> m_pages;
    bool m_bJukebox = false;
    bool m_bMidiViewActive = false;
    bool m_bConsole = false;
    // The model shown by the fake console, or null for none. It is not owned, and which model it
    // equals decides whether a console command closes the console or points it elsewhere.
    CMidi* m_pConsoleMidi = nullptr;
    std::vector<std::string> m_console;
    std::vector<int> m_miniNotes;
    std::vector<int> m_midiViewHints;
    std::vector<OpenedView> m_openedViews;
    std::vector<int> m_dialogPresets;
    // This and the next two members are the answers of the fake new-view dialog: the kind, the
    // track, and whether it ends with OK. A test sets them before it runs the command.
    int m_nChosenKind = 0;
    bv::CMidiTrack* m_pChosenTrack = nullptr;
    bool m_bDialogOk = false;
    int m_nRandomStyles = 0;
};

// ---- registration and shortcuts ---------------------------------------------------------------

const int kTableIds[] = {57603, 57604, 32889, 32869, 32870, 32871, 32881, 32922, 32872, 33224, 33133, 33134, 33131,
                         33132, 22411, 22442, 33176, 22459, 22466, 22450, 22451, 22453, 22474, 32800, 32794};

// A manager local to the test keeps the counts independent of the process-wide one. For each id
// the action must exist, hold exactly one entry, accept a score document and refuse another
// document class.
TEST_F(CommandsTest, EveryRowIsRegisteredOnceForScoreDocumentsOnly)
{
    QWidget parent;
    bv::BVQtActionManager manager(&parent);
    CBrevisto4Doc::RegisterCommandsWith(&manager);
    CBrevisto4Doc doc;
    OtherDocument other;
    for (int nID : kTableIds) {
        SCOPED_TRACE(nID);
        bv::BVQtAction* pAction = manager.FindAction(nID);
        ASSERT_NE(pAction, nullptr);
        ASSERT_EQ(pAction->GetEntries().size(), 1u);
        const bv::CommandEntry& entry = pAction->GetEntries()[0];
        EXPECT_EQ(entry.nTargetKind, bv::CommandTargetDocument);
        EXPECT_TRUE(entry.accepts(&doc));
        EXPECT_FALSE(entry.accepts(&other));
    }
    // The loop has found each of the 25 listed ids, which are all different, so an equal count
    // proves that nothing else was registered. A new command row therefore needs its id added to
    // kTableIds.
    EXPECT_EQ(manager.GetActions().size(), static_cast<int>(std::size(kTableIds)));

    // The process-wide registration runs its rows once however often asked.
    CBrevisto4Doc::RegisterCommands();
    // If the second call registered the rows again, the entry count checked below would be 2.
    CBrevisto4Doc::RegisterCommands();
    bv::BVQtAction* pGlobal = bv::BVQtActionManager::Instance()->FindAction(32869);
    ASSERT_NE(pGlobal, nullptr);
    EXPECT_EQ(pGlobal->GetEntries().size(), 1u);
}

// The shortcuts are looked up as children of the manager's parent widget and fired by hand. Both
// keys are expected to trigger their own command and to show page 8, not Space alone.
TEST_F(CommandsTest, SpaceAndCommaTriggerTheirCommandsAndSpaceShowsThePlaybackPage)
{
    QWidget parent;
    bv::BVQtActionManager manager(&parent);
    CBrevisto4Doc::RegisterCommandsWith(&manager);
    std::vector<int> triggered;
    for (int nID : {32869, 32871}) {
        // The id is captured by value because the loop variable is gone when the signal fires.
        // Both commands are connected, so a key that triggered the wrong one, or both, would show
        // in the list.
        QObject::connect(manager.FindAction(nID), &QAction::triggered, &parent,
                         [&triggered, nID] { triggered.push_back(nID); });
    }
    const struct
    {
        Qt::Key key;
        int id;
    } cases[] = {{Qt::Key_Space, 32869}, {Qt::Key_Comma, 32871}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        triggered.clear();
        m_pages.clear();
        QShortcut* pFound = nullptr;
        for (QShortcut* pShortcut : parent.findChildren<QShortcut*>()) {
            if (pShortcut->key() == QKeySequence(c.key))
                pFound = pShortcut;
        }
        ASSERT_NE(pFound, nullptr);
        // With this context the shortcut works whichever window of the application is active, not
        // just the one holding the parent widget.
        EXPECT_EQ(pFound->context(), Qt::ApplicationShortcut);
        // With an active score document the command is enabled.
        manager.FindAction(c.id)->setEnabled(true);
        // Emitting the signal directly needs neither a key event nor a focused window.
        emit pFound->activated();
        EXPECT_EQ(triggered, std::vector<int>{c.id});
        EXPECT_EQ(m_pages, std::vector<bv::UINT>{8});
    }
}

// The three recording switches are disabled in each case, yet they still show a check that follows
// the document's state. The last three numbers of a case are the expected checks for record, new
// track and step time.
TEST_F(CommandsTest, KaraokeIsAlwaysOffAndTheRecordSwitchesOnlyShowTheirState)
{
    std::unique_ptr<CBrevisto4Doc> pScore = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pScore);
    EXPECT_FALSE(Update(*pScore, &CBrevisto4Doc::OnUpdateKaraokeView).enabled);

    struct Case
    {
        const char* name;
        bool recordView;
        bool stepTime;
        int record, newTrack, stepTimeCheck;
    };
    const Case cases[] = {
        {"no record view", false, false, 0, 0, 0},
        {"record view of a new MIDI document", true, false, 1, 1, 1},
        // Switching step time on runs Record, which lets the record view go.
        {"step time switched on", true, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(c.recordView);
        // This is checked before step time is switched on, because that command lets the record
        // view go and the third case would no longer have one.
        EXPECT_EQ(pDoc->GetRecordView() != nullptr, c.recordView);
        if (c.stepTime)
            pDoc->OnStepTimeRecording();
        const RecordingCmdUI record = Update(*pDoc, &CBrevisto4Doc::OnUpdateRecord);
        const RecordingCmdUI newTrack = Update(*pDoc, &CBrevisto4Doc::OnUpdateRecordNewTrack);
        const RecordingCmdUI stepTime = Update(*pDoc, &CBrevisto4Doc::OnUpdateStepTimeRecording);
        EXPECT_FALSE(record.enabled);
        EXPECT_FALSE(newTrack.enabled);
        EXPECT_FALSE(stepTime.enabled);
        EXPECT_EQ(record.checked, c.record);
        EXPECT_EQ(newTrack.checked, c.newTrack);
        EXPECT_EQ(stepTime.checked, c.stepTimeCheck);
        EXPECT_FALSE(Update(*pDoc, &CBrevisto4Doc::OnUpdateKaraokeView).enabled);
    }
}

TEST_F(CommandsTest, RecordLetsTheRecordViewGoAndTellsBothConsoles)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(true);
    ASSERT_EQ(pDoc->GetRecordView(), &m_recordView);
    ASSERT_EQ(m_openedViews.size(), 1u);
    EXPECT_EQ(m_openedViews[0].index, 0) << "a piano roll";
    // Creating a MIDI document already announces its model with code 13, the same code Record
    // sends. Without clearing both lists the counts below would include that earlier announcement.
    m_miniNotes.clear();
    g_consoleNotes.clear();
    pDoc->OnRecord();
    EXPECT_EQ(pDoc->GetRecordView(), nullptr);
    EXPECT_EQ(m_miniNotes, std::vector<int>{13});
    ASSERT_EQ(g_consoleNotes.size(), 1u);
    EXPECT_EQ(g_consoleNotes[0].code, 13);
}

// ---- transport --------------------------------------------------------------------------------

TEST_F(CommandsTest, PlayPauseStopsAPlayingModelAndTheNextPressPlaysOn)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc && pDoc->GetMidi());
    pDoc->OnPlayPause();
    EXPECT_TRUE(pDoc->GetMidi()->IsPlaying());
    pDoc->OnPlayPause();
    EXPECT_FALSE(pDoc->GetMidi()->IsPlaying());
    pDoc->OnPlayPause();
    // A rewind would have added "range" after "stop". There is no seek entry either, since no MIDI
    // view is active in this test.
    EXPECT_EQ(m_engine.calls, (std::vector<std::string>{"start", "stop", "start"}))
        << "a pause is never a rewind";
}

// The seek needs three things at once: an active MIDI view, a start measure other than 0 and a
// model that is not paused. The first case has them and gives "seek 3", "start"; each other case
// lacks one and gives just "start".
TEST_F(CommandsTest, PlayFromAMidiViewSeeksToItsStartMeasureUnlessPaused)
{
    struct Case
    {
        const char* name;
        bool midiView;
        int startMeasure;
        bool paused;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"MIDI view, measure 3", true, 3, false, {"seek 3", "start"}},
        {"score view", false, 3, false, {"start"}},
        {"no start measure", true, 0, false, {"start"}},
        {"paused", true, 3, true, {"start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_TRUE(pDoc && pDoc->GetMidi());
        // Assigning a fresh value resets the state and the call log but keeps the object's
        // address, so the pointer handed out by the factory stays good.
        m_engine = RecordingEngine();
        if (c.paused) {
            // Played and paused: the engine stands inside the piece.
            pDoc->OnPlayPause();
            pDoc->OnPlayPause();
            ASSERT_TRUE(pDoc->GetMidi()->IsPaused());
            // Reaching the paused state logged a "start" and a "stop" of its own. They are dropped
            // so that the list holds just the press under test.
            m_engine.calls.clear();
        }
        m_bMidiViewActive = c.midiView;
        pDoc->GetMidi()->m_nStartMeasure = c.startMeasure;
        pDoc->OnPlayPause();
        EXPECT_EQ(m_engine.calls, c.calls);
    }
}

// The same document is rewound in both rounds, and just the model shown by the console differs.
// The views get hint 12 each time, while the console is notified with code 12 only when it shows
// this document's model.
TEST_F(CommandsTest, RewindStopsResetsAndTellsTheViewsAndTheConsoleShowingThisModel)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    std::unique_ptr<CBrevisto4Doc> pOther = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc && pOther);
    for (CMidi* pShown : {pDoc->GetMidi(), pOther->GetMidi()}) {
        SCOPED_TRACE(pShown == pDoc->GetMidi() ? "console on this model" : "console on another model");
        m_engine = RecordingEngine();
        m_midiViewHints.clear();
        g_consoleNotes.clear();
        m_bConsole = true;
        m_pConsoleMidi = pShown;
        pDoc->OnPlayPause();
        // A position other than -1 is set on purpose, so the -1 expected after the rewind proves
        // that the position was reset.
        pDoc->GetMidi()->SetPlayPosition(960);
        pDoc->OnRewind();
        EXPECT_FALSE(pDoc->GetMidi()->IsPlaying());
        EXPECT_EQ(m_engine.calls, (std::vector<std::string>{"start", "stop", "range"}));
        EXPECT_EQ(pDoc->GetMidi()->GetPlayPosition(), -1);
        EXPECT_EQ(m_midiViewHints, std::vector<int>{12});
        if (pShown == pDoc->GetMidi()) {
            ASSERT_EQ(g_consoleNotes.size(), 1u);
            EXPECT_EQ(g_consoleNotes[0].code, 12);
            // The note stores the pointer as the IMidiDocument base, so the document is converted
            // to that type before the addresses are compared.
            EXPECT_EQ(g_consoleNotes[0].doc, static_cast<bv::IMidiDocument*>(pDoc.get()));
        } else {
            EXPECT_TRUE(g_consoleNotes.empty());
        }
    }
}

TEST_F(CommandsTest, NothingHappensWhileTheJukeboxPlays)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    m_bJukebox = true;
    // The value 480 is a marker: a rewind would turn it into -1, so finding it unchanged shows
    // that OnRewind did nothing.
    pDoc->GetMidi()->SetPlayPosition(480);
    pDoc->OnPlayPause();
    pDoc->OnRewind();
    EXPECT_TRUE(m_engine.calls.empty());
    EXPECT_EQ(pDoc->GetMidi()->GetPlayPosition(), 480);
    EXPECT_TRUE(m_midiViewHints.empty());
    EXPECT_FALSE(Update(*pDoc, &CBrevisto4Doc::OnUpdateMidiCommand).enabled);
    // Clearing the flag is enough to enable the command again, which shows that the jukebox is
    // asked at each update and not remembered.
    m_bJukebox = false;
    EXPECT_TRUE(Update(*pDoc, &CBrevisto4Doc::OnUpdateMidiCommand).enabled);
}

TEST_F(CommandsTest, PlayWithARecordViewRecordsIntoItsTrackFromTheSavedPlace)
{
    bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
    // The hook must be installed before the document exists, but the track is known only once the
    // document has opened its record view. The hook therefore captures this variable by reference
    // and it is filled in afterwards.
    bv::CMidiTrack* pTrack = nullptr;
    hooks.perTrackView = [&pTrack](bv::CView*, bv::CMidiTrack*& pOut, bv::UINT& nChannel) {
        pOut = pTrack;
        nChannel = 3;
        return true;
    };
    bv::SetScoreDocumentCommandHooks(hooks);
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(true);
    pTrack = m_openedViews.at(0).track;
    ASSERT_NE(pTrack, nullptr);
    // The play command is expected to move the model to 720, clear the saved place and start a
    // recording. The call list then holds "record 0" alone, with no "start" and no "seek".
    m_engine.savedPosition = 720;
    pDoc->OnPlayPause();
    EXPECT_EQ(pDoc->GetMidi()->GetPlayPosition(), 720);
    EXPECT_EQ(m_engine.savedPosition, -1) << "the saved place is used once";
    EXPECT_EQ(m_engine.recordTracks, std::vector<bv::CMidiTrack*>{pTrack});
    EXPECT_EQ(m_engine.recordValues, std::vector<bv::UINT>{128});
    EXPECT_EQ(m_engine.calls, std::vector<std::string>{"record 0"});
}

// ---- console and MIDI views -------------------------------------------------------------------

TEST_F(CommandsTest, ThePlaybackConsoleOpensOnThisModelAndClosesTheSecondTime)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    pDoc->OnPlaybackConsole();
    EXPECT_EQ(m_console, (std::vector<std::string>{"create", "show"}));
    EXPECT_EQ(m_pages, std::vector<bv::UINT>{8});
    EXPECT_EQ(Update(*pDoc, &CBrevisto4Doc::OnUpdatePlaybackConsole).checked, 1);
    // The console exists and shows this model, so the same command now closes it. If it showed
    // another model the command would point it here, as the last part of the test checks.
    pDoc->OnPlaybackConsole();
    EXPECT_EQ(m_console, (std::vector<std::string>{"create", "show", "close"}));
    EXPECT_EQ(Update(*pDoc, &CBrevisto4Doc::OnUpdatePlaybackConsole).checked, 0);

    // A console showing another model is pointed at this one.
    std::unique_ptr<CBrevisto4Doc> pOther = NewScore("IDR_ST_SYSTEM_PIANO");
    // The console was closed above, so this creates it again for the other document. The log is
    // then cleared to leave just the entries of the next command.
    pOther->OnPlaybackConsole();
    m_console.clear();
    pDoc->OnPlaybackConsole();
    EXPECT_EQ(m_console, (std::vector<std::string>{"point", "show"}));
    EXPECT_EQ(m_pConsoleMidi, pDoc->GetMidi());
}

// ShowMidiConsole posts its work instead of doing it at once, so the document may be gone when the
// work is due. The test runs the posted event with the document alive, expecting "close", and
// after its destruction, expecting nothing.
TEST_F(CommandsTest, APostedConsoleToggleDoesNothingForADestroyedDocument)
{
    for (const bool bDestroy : {false, true}) {
        SCOPED_TRACE(bDestroy ? "destroyed" : "alive");
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
        ASSERT_TRUE(pDoc);
        m_bConsole = true;
        m_pConsoleMidi = pDoc->GetMidi();
        m_console.clear();
        pDoc->ShowMidiConsole(false);
        EXPECT_TRUE(m_console.empty()) << "the toggle runs later";
        if (bDestroy) {
            // The document closes the console showing its model as it goes.
            pDoc.reset();
            EXPECT_EQ(m_console, std::vector<std::string>{"close"});
            m_console.clear();
        }
        // No event loop runs in the test, so the posted events are delivered by hand here.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(m_console, bDestroy ? std::vector<std::string>{} : std::vector<std::string>{"close"});
    }
}

TEST_F(CommandsTest, TheOverviewOfOnePartOpensDirectlyAndOfTwoAsksTheDialog)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(false);
    CMidi* pMidi = pDoc->GetMidi();
    pDoc->OnOpenOverview();
    ASSERT_EQ(m_openedViews.size(), 1u);
    EXPECT_EQ(m_openedViews[0].index, 2);
    EXPECT_EQ(m_openedViews[0].part, pMidi->GetPart(0));
    EXPECT_EQ(m_openedViews[0].track, nullptr);
    EXPECT_TRUE(m_dialogPresets.empty());

    // A second part makes the choice ambiguous, so the same command now asks the dialog, passing
    // the overview's index 2 as the preset.
    ASSERT_NE(pMidi->InsertNewPart(1), nullptr);
    m_openedViews.clear();
    m_bDialogOk = false;
    pDoc->OnOpenOverview();
    EXPECT_EQ(m_dialogPresets, std::vector<int>{2});
    EXPECT_TRUE(m_openedViews.empty()) << "Cancel opens nothing";

    bv::CMidiPart* pPart = pMidi->GetPart(0);
    // The dialog returns a track but no part. The part of the opened view must therefore follow
    // from the track, which is why part 0 is expected further down.
    m_pChosenTrack = pPart->GetTrack(pPart->GetTrackCount() - 1);
    m_nChosenKind = 1;
    m_bDialogOk = true;
    m_dialogPresets.clear();
    pDoc->OnOpenPianoRoll();
    pDoc->OnNewMidiView();
    // The piano-roll command presets kind 0 and the general command passes -1. The dialog answers
    // 1 in both cases, and that answer is the index the views open with.
    EXPECT_EQ(m_dialogPresets, (std::vector<int>{0, -1}));
    ASSERT_EQ(m_openedViews.size(), 2u);
    EXPECT_EQ(m_openedViews[0].index, 1) << "the dialog's kind wins";
    EXPECT_EQ(m_openedViews[0].part, pPart);
    EXPECT_EQ(m_openedViews[0].track, m_pChosenTrack);
}

// ---- dialogs and recording options ------------------------------------------------------------

TEST_F(CommandsTest, TheTempoAndDrumTrackDialogsStartFromTheDocumentAndWriteBackOnlyOnOk)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    const bv::ScoreTempo before = pDoc->GetScore()->GetDefaultTempo();
    bool bOk = false;
    std::vector<int> shown;
    bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
    // The fake notes the values it was given and then writes 3, dotted and 72 whatever the
    // outcome. With bOk false the document must ignore those written values, and that is what the
    // first check proves.
    hooks.runTempoDialog = [&](int& nUnit, bool& bDotted, int& nBpm) {
        shown = {nUnit, bDotted ? 1 : 0, nBpm};
        nUnit = 3;
        bDotted = true;
        nBpm = 72;
        return bOk;
    };
    bv::DrumTrackRequest seen;
    hooks.runDrumTrackDialog = [&](CMidi*, bv::DrumTrackRequest& request) {
        seen = request;
        request.name = "Bossa";
        request.option = 5;
        return bOk;
    };
    bv::SetScoreDocumentCommandHooks(hooks);

    pDoc->OnDefaultTempo();
    EXPECT_EQ(shown, (std::vector<int>{before.beatUnit, before.dotted, before.bpm}));
    EXPECT_EQ(pDoc->GetScore()->GetDefaultTempo(), before) << "Cancel changes nothing";
    bOk = true;
    pDoc->OnDefaultTempo();
    EXPECT_EQ(pDoc->GetScore()->GetDefaultTempo(), (bv::ScoreTempo{3, 1, 72}));
    ASSERT_TRUE(pDoc->GetHistory().CanUndo());
    pDoc->GetHistory().Undo();
    EXPECT_EQ(pDoc->GetScore()->GetDefaultTempo(), before) << "the change is one undo step";

    // These three values must reach the dialog as its starting request. bOk is still true from the
    // tempo part, so the name "Bossa" and option 5 are written back to the style.
    pDoc->m_drumStyle.SetName("Rock");
    pDoc->m_drumStyle.SetCategory(2);
    pDoc->m_drumStyle.RaiseMeasureCount(4);
    pDoc->OnCreateDrumTrack();
    EXPECT_STREQ(seen.name.GetString(), "Rock");
    EXPECT_EQ(seen.option, 2);
    EXPECT_EQ(seen.measureCount, 4);
    EXPECT_STREQ(pDoc->m_drumStyle.GetName().GetString(), "Bossa");
    EXPECT_EQ(pDoc->m_drumStyle.GetCategory(), 5);
}

// "Modify" of the drum-track dialog: the new document takes the
// application's pattern and shows it in track 1, measure k from pattern
// measure k, whatever range the style had in the score's list.
TEST_F(CommandsTest, ADrumPatternDocumentShowsThePatternInTrackOne)
{
    bv::CDrumData pattern;
    pattern.SetName("Mine");
    pattern.AddPatternEvent({0, 0, 0, 36, 500, 100});
    pattern.AddPatternEvent({1, 2, 0, 38, 500, 90});
    // This sets a range start other than 0 to show that it does not shift the result: key 36 must
    // still land in measure 0 and key 38 in measure 1.
    pattern.firstMeasure = 4;
    // The hook returns the address of the local pattern, so the old hook is put back as soon as
    // the document has been created, well before the pattern goes out of scope.
    const bv::ApplicationDrumStyleHook oldHook =
        bv::SetApplicationDrumStyleHook([&pattern]() -> const bv::CDrumData* { return &pattern; });
    m_flags = bv::kLaunchNewMidiWithDrums;
    auto pDoc = std::make_unique<CBrevisto4Doc>();
    EXPECT_TRUE(pDoc->OnNewDocument());
    bv::SetApplicationDrumStyleHook(oldHook);
    // The launch bits are used up by creating the document; neither may be left set in the flags.
    EXPECT_EQ(m_flags & (bv::kLaunchNewMidiWithDrums | bv::kLaunchNewMidi), 0u);
    ASSERT_TRUE(pDoc->GetMidi());
    bv::CMidiPart* pPart = pDoc->GetMidi()->GetPart(0);
    ASSERT_EQ(pPart->GetSystemCount(), 2);
    EXPECT_EQ(pPart->GetSystem(1)->GetNumerator(), 3);
    std::vector<std::vector<int>> keys;
    // Follows the measures as a linked list and opens one inner list for each, so a measure
    // without notes would show as an empty list instead of vanishing. Events that are not notes
    // fail the cast and are skipped.
    for (bv::CMidiMeasure* pMeasure = pPart->GetTrack(1)->GetMeasure(0); pMeasure; pMeasure = pMeasure->GetNext()) {
        keys.emplace_back();
        for (bv::CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* pNote = dynamic_cast<bv::CMidiNote*>(pEvent))
                keys.back().push_back(pNote->GetKey());
        }
    }
    EXPECT_EQ(keys, (std::vector<std::vector<int>>{{36}, {38}}));
    EXPECT_STREQ(pDoc->m_drumStyle.GetName().GetString(), "Mine");
}

TEST_F(CommandsTest, TheRecordingOptionsToggleAndShowTheSequencersState)
{
    // The hooks hold this vector by reference. It is declared before the document, so it outlives
    // it.
    std::vector<bool> options(3, false);
    bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
    hooks.getRecordingOption = [&options](int nOption) { return options.at(static_cast<size_t>(nOption)); };
    hooks.setRecordingOption = [&options](int nOption, bool bOn) { options.at(static_cast<size_t>(nOption)) = bOn; };
    bv::SetScoreDocumentCommandHooks(hooks);
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(false);
    const struct
    {
        void (CBrevisto4Doc::*toggle)();
        void (CBrevisto4Doc::*update)(bv::CCmdUI*);
        size_t option;
    } cases[] = {{&CBrevisto4Doc::OnExternalTimer, &CBrevisto4Doc::OnUpdateExternalTimer, 0},
                 {&CBrevisto4Doc::OnSynchroStart, &CBrevisto4Doc::OnUpdateSynchroStart, 1},
                 {&CBrevisto4Doc::OnRecordMetronome, &CBrevisto4Doc::OnUpdateRecordMetronome, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ((*pDoc).*c.toggle)();
        EXPECT_TRUE(options[c.option]);
        // Each round ends by switching its option off again, so exactly one set flag means that
        // the command touched its own option and no other.
        EXPECT_EQ(std::count(options.begin(), options.end(), true), 1) << "each switch has its own option";
        RecordingCmdUI state = Update(*pDoc, c.update);
        EXPECT_TRUE(state.enabled);
        EXPECT_EQ(state.checked, 1);
        ((*pDoc).*c.toggle)();
        EXPECT_FALSE(options[c.option]);
    }
}

// ---- playback styles --------------------------------------------------------------------------

TEST_F(CommandsTest, SwingAndRandomizerAreOnlyForScoreDocuments)
{
    std::unique_ptr<CBrevisto4Doc> pScore = NewScore("IDR_ST_SYSTEM_PIANO");
    std::unique_ptr<CBrevisto4Doc> pMidi = NewMidiDocument(false);
    ASSERT_TRUE(pScore && pMidi);
    for (auto update : {&CBrevisto4Doc::OnUpdateSwing, &CBrevisto4Doc::OnUpdateRandomizer}) {
        EXPECT_TRUE(Update(*pScore, update).enabled);
        EXPECT_FALSE(Update(*pMidi, update).enabled);
    }
    // A MIDI-only document still shows the option it has.
    pMidi->SetOptionBool(bv::docprop::kRandomize, TRUE);
    // The check follows the document's option even though the command itself is disabled for this
    // document.
    EXPECT_EQ(Update(*pMidi, &CBrevisto4Doc::OnUpdateRandomizer).checked, 1);
    EXPECT_EQ(Update(*pMidi, &CBrevisto4Doc::OnUpdateSwing).checked, 0);
}

TEST_F(CommandsTest, TheRandomizerAddsItsStyleWithTheDocumentsPercentagesAndRemovesIt)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    // The percentages are set first because the style is created with the document's values at the
    // moment of the command. The cast to the fake class below then shows that the style came from
    // the hook.
    pDoc->SetOptionInt(bv::docprop::kRandomStartTime, 7);
    pDoc->SetOptionInt(bv::docprop::kRandomVelocity, 20);
    bv::CMidiStylesGroup& styles = pDoc->GetMidi()->GetStyles();

    pDoc->OnRandomizer();
    auto* pStyle = dynamic_cast<FakeRandomStyle*>(styles.FindStyle(bv::MIDIGROUP_STYLE_RANDOM));
    ASSERT_NE(pStyle, nullptr);
    EXPECT_EQ(pStyle->start, 7);
    EXPECT_EQ(pStyle->velocity, 20);
    EXPECT_EQ(Update(*pDoc, &CBrevisto4Doc::OnUpdateRandomizer).checked, 1);

    // New percentages reach the style when the styles are applied again.
    pDoc->SetOptionInt(bv::docprop::kRandomVelocity, 35);
    pDoc->ApplyPlaybackStyles();
    EXPECT_EQ(styles.FindStyle(bv::MIDIGROUP_STYLE_RANDOM), pStyle) << "the same style, not a second one";
    EXPECT_EQ(pStyle->velocity, 35);

    // The second call removes the style and releases it, so pStyle must not be used from here on.
    pDoc->OnRandomizer();
    EXPECT_EQ(styles.FindStyle(bv::MIDIGROUP_STYLE_RANDOM), nullptr);
    EXPECT_EQ(m_nRandomStyles, 0) << "the removed style is released";
}

TEST_F(CommandsTest, TheStyleCommandsAddTheRealSwingAndRandomStylesThroughTheirHooks)
{
    // Replaces the fixture's fake random style with the real factories for this test. TearDown
    // puts the earlier hooks back.
    bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
    hooks.newSwingStyle = &bv::NewSwingStyle;
    hooks.newRandomStyle = &bv::NewRandomStyle;
    bv::SetScoreDocumentCommandHooks(hooks);
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pDoc);
    bv::CMidiStylesGroup& styles = pDoc->GetMidi()->GetStyles();
    pDoc->OnSwing();
    EXPECT_NE(dynamic_cast<bv::CStyleSwing*>(styles.FindStyle(bv::MIDIGROUP_STYLE_SWING)), nullptr);
    pDoc->SetOptionInt(bv::docprop::kRandomStartTime, 9);
    pDoc->SetOptionInt(bv::docprop::kRandomVelocity, 21);
    pDoc->OnRandomizer();
    auto* pRandom = dynamic_cast<bv::CMidiRandomStyle*>(styles.FindStyle(bv::MIDIGROUP_STYLE_RANDOM));
    ASSERT_NE(pRandom, nullptr);
    EXPECT_EQ(pRandom->GetTimeAmount(), 9);
    EXPECT_EQ(pRandom->GetVelocityAmount(), 21);
    // Swing renders before the randomizer.
    EXPECT_EQ(styles.GetStyles().front()->GetKind(), bv::MIDIGROUP_STYLE_SWING);
    // The start amount goes from 9 to 4 in the style that is already there; pRandom is the same
    // object throughout, until the toggles below remove both styles.
    pDoc->SetOptionInt(bv::docprop::kRandomStartTime, 4);
    pDoc->ApplyPlaybackStyles();
    EXPECT_EQ(pRandom->GetTimeAmount(), 4);
    pDoc->OnSwing();
    pDoc->OnRandomizer();
    EXPECT_EQ(styles.GetStyleCount(), 0);
}

} // namespace

namespace {

// ---- what shows a document's model when it goes ------------------------------------------------

TEST_F(CommandsTest, ANewMidiModelIsAnnouncedToBothConsoles)
{
    m_miniNotes.clear();
    g_consoleNotes.clear();
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(false);
    ASSERT_TRUE(pDoc->GetMidi());
    EXPECT_EQ(m_miniNotes, std::vector<int>{13});
    ASSERT_EQ(g_consoleNotes.size(), 1u);
    EXPECT_EQ(g_consoleNotes[0].doc, static_cast<bv::IMidiDocument*>(pDoc.get()));
    EXPECT_EQ(g_consoleNotes[0].code, 13);
}

// The first three flags of a case set the scene and the last three are the expected outcome. The
// console closes and the range controls are cleared only if they show the dying model. The
// play-range dialog follows another rule: it closes when there is no active view, even if the
// controls show another model.
TEST_F(CommandsTest, DestroyingADocumentReleasesWhatShowsItsModel)
{
    struct Case
    {
        const char* name;
        bool consoleShowsIt;
        bool rangeShowsIt;
        bool activeView;
        bool consoleClosed;
        bool rangeCleared;
        bool dialogClosed;
    };
    const Case cases[] = {
        {"everything shows the model, no active view", true, true, false, true, true, true},
        {"an active view keeps the play-range dialog", true, true, true, true, true, false},
        {"console and controls show another model", false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CBrevisto4Doc> pOther = NewMidiDocument(false);
        std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(false);
        ASSERT_TRUE(pDoc->GetMidi() && pOther->GetMidi());
        CMidi* pShown = c.consoleShowsIt ? pDoc->GetMidi() : pOther->GetMidi();
        // The range hooks read and write this variable by reference, so a call with a null model
        // from the destructor shows up here as null.
        CMidi* pRange = c.rangeShowsIt ? pDoc->GetMidi() : pOther->GetMidi();
        bool bDialog = true;
        m_bConsole = true;
        m_pConsoleMidi = pShown;
        m_console.clear();
        bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
        hooks.playbackRangeMidi = [&pRange] { return pRange; };
        hooks.updatePlaybackRangeControls = [&pRange](CMidi* pMidi) { pRange = pMidi; };
        hooks.isPlayRangeDialogOpen = [&bDialog] { return bDialog; };
        hooks.closePlayRangeDialog = [&bDialog] { bDialog = false; };
        hooks.hasActiveView = [&c] { return c.activeView; };
        bv::SetScoreDocumentCommandHooks(hooks);
        // This is the step under test. The other document stays alive, so a console or range that
        // shows its model must be left as it is.
        pDoc.reset();
        EXPECT_EQ(m_console == std::vector<std::string>{"close"}, c.consoleClosed);
        EXPECT_EQ(pRange == nullptr, c.rangeCleared);
        EXPECT_EQ(!bDialog, c.dialogClosed);
        // These hooks capture locals of this round by reference. They must be removed before those
        // locals go, since pOther is destroyed after them and its destructor may call the hooks
        // too.
        hooks.playbackRangeMidi = nullptr;
        hooks.updatePlaybackRangeControls = nullptr;
        hooks.isPlayRangeDialogOpen = nullptr;
        hooks.closePlayRangeDialog = nullptr;
        hooks.hasActiveView = nullptr;
        bv::SetScoreDocumentCommandHooks(hooks);
    }
}

TEST_F(CommandsTest, ClosingADocumentRemovesTheConsolesProxyViewOfIt)
{
    std::unique_ptr<CBrevisto4Doc> pDoc = NewMidiDocument(false);
    std::unique_ptr<CBrevisto4Doc> pOther = NewMidiDocument(false);
    CBrevisto4Doc* pProxyDoc = pDoc.get();
    std::vector<CBrevisto4Doc*> removed;
    bv::ScoreDocumentCommandHooks hooks = bv::GetScoreDocumentCommandHooks();
    // The fake console has a proxy view of pDoc alone. Closing both documents must then remove
    // exactly one view.
    hooks.consoleProxyViewOf = [&pProxyDoc](CBrevisto4Doc* p) { return p == pProxyDoc; };
    hooks.removeConsoleProxyView = [&removed](CBrevisto4Doc* p) { removed.push_back(p); };
    bv::SetScoreDocumentCommandHooks(hooks);
    for (CBrevisto4Doc* p : {pOther.get(), pDoc.get()}) {
        // OnCloseDocument ends by deleting a document whose m_bAutoDelete is set. These documents
        // belong to unique_ptrs, so the flag is cleared to avoid a second deletion.
        p->m_bAutoDelete = FALSE;
        p->OnCloseDocument();
    }
    EXPECT_EQ(removed, std::vector<CBrevisto4Doc*>{pDoc.get()});
    // Both hooks refer to locals that go out of scope before the two documents do, so they are
    // removed while those locals still exist.
    hooks.consoleProxyViewOf = nullptr;
    hooks.removeConsoleProxyView = nullptr;
    bv::SetScoreDocumentCommandHooks(hooks);
}

} // namespace
