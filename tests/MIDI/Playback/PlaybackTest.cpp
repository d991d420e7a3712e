// The playback object, the play engine and its feeder over the real
// sequencer: a model built here is played to its end with the timer
// stopped and every buffered event taken at once, the notices handled as
// posted tasks, and what reaches port 0 recorded.
#include "../../Mac/MacMFC/FakeMidiBackend.h"
#include "BVQtEvents.h"
#include "Document/Document.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTestSupport.h"
#include "MIDI/PlaybackTestSupport.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Playback/PlaybackSettings.h"
#include "MIDI/Timer/Timer16.h"
#include "WinApi/SequencerServices.h"
#include "Score/Model/Properties.h"
#include "View.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <vector>

using namespace bv;

namespace {

// Runs the playback object, its engine and the sequencer without waiting for real time. The
// fixture replaces the clock with this fixed value and the port output with a recorder, and builds
// a small model to which tests add notes. Most tests start playback, stop the timer and then take
// events from the play buffer themselves, pumping posted tasks so that notices take effect. The
// checks read the recorded messages, whose low byte is the MIDI status and whose next byte is the
// first data byte, or the engine's position.
DWORD g_now = 5000;

DWORD FakeClock()
{
    return g_now;
}

using miditest::RecordingPorts;

class PlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The filter comes first because it is what runs the posted tasks, and playback reports
        // through these.
        QCoreApplication::instance()->installEventFilter(&m_tasks);
        m_oldClock = SetSequencerClock(&FakeClock);
        m_oldOutput = SetSequencerPortOutput(&m_ports);
        RegisterPlayback();
        InitializeDll16(nullptr);
        CMidiPlayback::GetOrCreate();
    }

    void TearDown() override
    {
        // The playback object goes while the recording output and the fake clock are still
        // installed. Both are put back before the fixture's members are destroyed, since the
        // sequencer holds a pointer to m_ports.
        CMidiPlayback::DeleteGlobal();
        m_doc.Midi().DetachPlayEngine();
        InitializeDll16(nullptr);
        miditest::UnregisterPlayback();
        SetSequencerPortOutput(m_oldOutput);
        SetSequencerClock(m_oldClock);
        QCoreApplication::instance()->removeEventFilter(&m_tasks);
    }

    CMidiPart* Part() { return m_doc.Midi().GetPart(0); }
    CMidiMeasure* Measure(int nTrack, int nSystem)
    {
        return Part()->GetSystem(nSystem)->GetMeasureForTrack(Part()->GetTrack(nTrack));
    }
    CMidiNote* AddNote(int nTrack, int nSystem, int nOffset, int nDuration, int nKey)
    {
        auto* pNote = new CMidiNote(m_doc.Midi().NextObjectId(), nKey, 100, nOffset, nDuration);
        Measure(nTrack, nSystem)->AddEvent(pNote);
        // Every note made here gets the shared instrument, so it sounds on port 0, channel 0 and
        // is counted under the statuses 0x90 and 0x80. A test that wants another channel sets
        // another instrument afterwards.
        pNote->SetInstrument(Instrument());
        return pNote;
    }

    // Port 0, channel 0.
    CMidiInstrument* Instrument()
    {
        // Made on first use and then shared, so a test that asks for no instrument does not have
        // one added to its document.
        if (!m_pInstrument) {
            m_pInstrument = m_doc.Instruments().CreateInstrument();
            m_pInstrument->SetPort(0);
            m_pInstrument->SetChannel(0);
            m_pInstrument->SetFixedChannel(true);
        }
        return m_pInstrument;
    }

    static void Pump()
    {
        // Repeated so that a task posted by another task is also run before the caller goes on.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Plays the whole sequence without the timer: each round takes every
    // buffered event and handles the notices.
    int PlayToEnd()
    {
        m_doc.Midi().StartPlayback();
        // With the timer stopped, events are taken only by the loop below, which makes the rounds
        // independent of real time.
        StopTimer16();
        CMidiPlayback* pPlayback = CMidiPlayback::Get();
        int nRounds = 0;
        // The limit keeps a playback that never ends from hanging the test; the caller sees it as
        // a result of 50.
        while (pPlayback->IsPlaying() && nRounds < 50) {
            CMidiPlayEngine* pEngine = pPlayback->GetEngine();
            // The target lies far beyond the four bars of the model, which end at 1920, so each
            // round empties what the feeder has buffered so far.
            GoToTime16(100000, nullptr, pEngine->GetFeeder()->GetPlayBuffer(), 0);
            Pump();
            ++nRounds;
        }
        return nRounds;
    }

    // Declared first so that it is destroyed last: SetUp and TearDown need the application
    // instance, and the other members live within its time.
    bvtest::ScopedGuiApp m_app;
    GlobalEventFilter m_tasks; // runs the posted tasks
    miditest::MidiModelFixtureDoc m_doc{1, 4, 3};
    RecordingPorts m_ports;
    SequencerClock m_oldClock = nullptr;
    ISequencerPortOutput* m_oldOutput = nullptr;
    CMidiInstrument* m_pInstrument = nullptr;
};

TEST_F(PlaybackTest, PlaysAModelToItsEnd)
{
    // Overlapping notes on one key: the first one's note-off is dropped.
    AddNote(1, 0, 0, 240, 60);
    // The notes cover 0 to 240 and 120 to 360, so the second starts while the first still sounds.
    // An end sent at 240 would cut it off, hence two note-ons but a single note-off.
    AddNote(1, 0, 120, 240, 60);
    // A tie across the barline sounds once.
    CMidiNote* pFirst = AddNote(2, 0, 360, 120, 64);
    // The first piece runs from 360 to the barline at 480 and this one goes on for 240 more, so
    // the pair sounds as one note from 360 to 720.
    CMidiNote* pSecond = AddNote(2, 1, 0, 240, 64);
    pFirst->SetNextPiece(pSecond);
    // A tempo change in the conductor track.
    auto* pTempo = new CMidiTempo(m_doc.Midi().NextObjectId());
    // The value is in microseconds per quarter: 250000 is 240 quarters a minute.
    pTempo->SetValue(250000);
    pTempo->SetTimes(0, 0);
    Measure(0, 1)->AddEvent(pTempo);

    const int nRounds = PlayToEnd();
    EXPECT_LT(nRounds, 50);
    EXPECT_FALSE(CMidiPlayback::Get()->IsPlaying());

    EXPECT_EQ(m_ports.Count(0x90, 60), 2);
    EXPECT_EQ(m_ports.Count(0x80, 60), 1) << "one note-off for the overlapping pair (plus none from all-notes-off)";
    EXPECT_EQ(m_ports.Count(0x90, 64), 1);
    EXPECT_EQ(m_ports.Count(0x80, 64), 1);
    EXPECT_EQ(GetSequencerTiming16().tempo, 250000u);
    // The engine is back at the range start.
    EXPECT_EQ(CMidiPlayback::Get()->GetEngine()->GetPlayTime(), 0);
}

TEST_F(PlaybackTest, SetupMessagesGoBeforeTheFirstNote)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    pInstrument->SetProgram(40);
    pInstrument->SetPort(0);
    pInstrument->SetChannel(2);
    CMidiNote* pNote = AddNote(1, 0, 0, 120, 62);
    // Replaces the shared instrument that AddNote has set, which moves the note to channel 2 and
    // makes its statuses 0x92 and 0xC2.
    pNote->SetInstrument(pInstrument);

    PlayToEnd();
    const auto program = std::find_if(m_ports.sent.begin(), m_ports.sent.end(),
                                      [](DWORD w) { return (w & 0xFF) == 0xC2; });
    const auto noteOn = std::find_if(m_ports.sent.begin(), m_ports.sent.end(),
                                     [](DWORD w) { return (w & 0xFF) == 0x92 && ((w >> 8) & 0x7F) == 62; });
    // Both searches must have found something before the positions are compared and the program
    // message is read.
    ASSERT_NE(program, m_ports.sent.end());
    ASSERT_NE(noteOn, m_ports.sent.end());
    EXPECT_LT(program - m_ports.sent.begin(), noteOn - m_ports.sent.begin());
    EXPECT_EQ((*program >> 8) & 0x7F, 40u);
}

TEST_F(PlaybackTest, LoopPutsALocateToTheRangeStart)
{
    AddNote(1, 0, 0, 120, 60);
    // This note lies in the third bar, outside the range of bar 0 alone, and shows up only if the
    // feeder runs past the range's end.
    AddNote(1, 2, 0, 120, 67);
    m_doc.Midi().m_bLoop = 1;
    m_doc.Midi().m_bWholePiece = 0;
    m_doc.Midi().m_nRangeFirstMeasure = 0;
    m_doc.Midi().m_nRangeLastMeasure = 0;

    m_doc.Midi().StartPlayback();
    StopTimer16();
    CMidiPlayEngine* pEngine = CMidiPlayback::Get()->GetEngine();
    ASSERT_NE(pEngine, nullptr);
    ASSERT_GE(pEngine->GetRangeEndPlayed(), 0);
    // The buffer holds the first measure's note, then the locate, and again.
    const std::uint64_t buffer = pEngine->GetFeeder()->GetPlayBuffer();
    bool bLocate = false;
    SequencerEvent e;
    // Peeking copies the event without removing it; the call below removes it. The loop ends at
    // the first locate, since a looping sequence would go on being filled.
    while (PeekEvent16(buffer, &e)) {
        GetEvent16(buffer, nullptr);
        if ((e.message >> 24) == 0x96) {
            bLocate = true;
            // The low 24 bits carry the target of the locate, here 0, the start of the range; its
            // own time is the range's end.
            EXPECT_EQ(e.message & 0xFFFFFF, 0u);
            EXPECT_EQ(int(e.time), pEngine->GetRangeEndPlayed());
            break;
        }
        EXPECT_NE((e.message >> 8) & 0x7F, 67u) << "nothing past the range end is put";
    }
    EXPECT_TRUE(bLocate);
    CMidiPlayback::Get()->Stop();
}

TEST_F(PlaybackTest, PeriodAfterStopChangesNothingAndClearsItsFlag)
{
    AddNote(1, 0, 0, 120, 60);
    m_doc.Midi().StartPlayback();
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    CMidiPlayEngine* pEngine = pPlayback->GetEngine();
    pPlayback->Stop();
    const std::uint64_t buffer = pEngine->GetFeeder()->GetPlayBuffer();
    // Sets the flag by hand, as if a period notice had been on its way when playback stopped.
    SetPending_WM_PERIOD16(buffer, 1);
    const int nPosition = pEngine->GetPosition();
    pPlayback->OnPeriod(0, 300);
    EXPECT_EQ(pEngine->GetPosition(), nPosition);
    // The late notice must still clear its flag although it moves nothing.
    EXPECT_EQ(IsPending_WM_PERIOD16(buffer), 0);
}

TEST_F(PlaybackTest, DeviceListStartsWithTheMapper)
{
    const std::vector<MidiOutputDevice> devices = BuildMidiOutputDeviceList();
    ASSERT_FALSE(devices.empty());
    EXPECT_STREQ(devices[0].caps.szPname, "MIDI Mapper");
    // The Mapper has id -1 and port 0, so a device's port is its id plus one. Channel 9, counted
    // from 0, is the usual MIDI drum channel.
    EXPECT_EQ(devices[0].id, -1);
    EXPECT_EQ(devices[0].GetPort(), 0);
    EXPECT_TRUE(devices[0].IsDrumChannel(9));
    EXPECT_FALSE(devices[0].IsDrumChannel(0));
}

TEST_F(PlaybackTest, SendVolumeGivesThePercentOfTheLouderSide)
{
    MidiOutputDevice device;
    device.id = 0;
    device.leftVolume = 0xFFFF;
    device.rightVolume = 0x8000;
    device.SendVolume();
    // Device 0 is port 1. The left side at 0xFFFF gives 100 percent; the right at 0x8000 alone
    // would give about 50, so the louder side decides while both raw values are kept.
    EXPECT_EQ(GetPortVolume16(1).percent, 100);
    EXPECT_EQ(GetPortVolume16(1).left, 0xFFFF);
    EXPECT_EQ(GetPortVolume16(1).right, 0x8000);
}

TEST_F(PlaybackTest, PreviewNotesSoundUntilStoppedOrTheirTime)
{
    // Removes what the setup sent, so that an empty list means the preview itself sent nothing.
    m_ports.sent.clear();
    PlayPreviewNote(60, 0, Instrument(), false);
    EXPECT_TRUE(m_ports.sent.empty()) << "no duration and no hold plays nothing";

    PlayPreviewNote(64, 120, Instrument(), false);
    EXPECT_EQ(m_ports.Count(0x90, 64), 1);
    EXPECT_TRUE(CMidiPlayback::Get()->IsPreviewSounding());
    // A held preview sounds until playback starts.
    PlayPreviewNote(67, 0, Instrument(), true);
    EXPECT_EQ(m_ports.Count(0x80, 64), 1) << "a new preview stops the last one";
    AddNote(1, 0, 0, 120, 60);
    m_doc.Midi().StartPlayback();
    StopTimer16();
    // Starting playback ends the held preview, so key 67 gets its note-off although nobody stopped
    // it.
    EXPECT_EQ(m_ports.Count(0x80, 67), 1);
    EXPECT_FALSE(CMidiPlayback::Get()->IsPreviewSounding());
    CMidiPlayback::Get()->Stop();
}

TEST_F(PlaybackTest, WithoutOutputDevicesOnlyTheMapperIsListed)
{
    auto backend = std::make_shared<bvtest::FakeMidiBackend>();
    // The fake backend offers no devices, and the clients object is kept in a local so that it
    // lasts while the list is built and the sequence played.
    std::unique_ptr<RtMidiClients> system = CreateMidiSystem(backend);
    ASSERT_NE(system, nullptr);
    const std::vector<MidiOutputDevice> devices = BuildMidiOutputDeviceList();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices[0].caps.szPname, "MIDI Mapper");
    // Playing to the Mapper sends nothing anywhere and harms nothing.
    SetSequencerPortOutput(nullptr);
    AddNote(1, 0, 0, 120, 60);
    PlayToEnd();
    EXPECT_FALSE(CMidiPlayback::Get()->IsPlaying());
    EXPECT_EQ(GetOpenPorts16(), 1u);
}

TEST_F(PlaybackTest, PlayedAndNotatedTicksFollowThePlayOrder)
{
    // The first four bars (1920 ticks) played twice, then the rest.
    std::vector<CMidiSystem*> order;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i)
            order.push_back(Part()->GetSystem(i));
    }
    miditest::PlayOrderScorePart score(order);
    Part()->AttachScoreObject(&score);
    {
        CMidiPlayEngine engine(&m_doc.Midi());
        // With 1920 ticks to a pass, played time 2160 is 240 into the second one and 3000 is 1080
        // into it. The other way, a notated time that is played twice gives its first pass: 240
        // and 1200 stay as they are. A negative time becomes 0.
        EXPECT_EQ(engine.NotatedToPlayed(0, 240), 240);
        EXPECT_EQ(engine.PlayedToNotated(0, 2160), 240);
        EXPECT_EQ(engine.NotatedToPlayed(0, 1200), 1200);
        EXPECT_EQ(engine.PlayedToNotated(0, 3000), 1080);
        EXPECT_EQ(engine.NotatedToPlayed(0, -5), 0);
    }
    // The score part is a local, so it has to be detached before it is destroyed, and only after
    // the engine that used it is gone.
    Part()->AttachScoreObject(nullptr);
}

class CountingListener : public CMidiPlaybackListener
{
public:
    void OnPlaybackStarted(bool bStarted) override { started.push_back(bStarted); }
    void OnPlaybackStopped() override { ++stopped; }
    std::vector<bool> started;
    int stopped = 0;
};

TEST_F(PlaybackTest, ListenersHearStartAndStopAfterwards)
{
    AddNote(1, 0, 0, 120, 60);
    CountingListener listener;
    CMidiPlayback::Get()->AddListener(&listener);
    m_doc.Midi().StartPlayback();
    EXPECT_TRUE(listener.started.empty()) << "listeners are told through posted tasks";
    // Stopped before the first task has run, so both notices are waiting when Pump is called; the
    // start is still reported, with true.
    CMidiPlayback::Get()->Stop();
    Pump();
    EXPECT_EQ(listener.started, std::vector<bool>{true});
    EXPECT_EQ(listener.stopped, 1);
    // The listener is a local and playback keeps its address, so it is removed before the test
    // ends.
    CMidiPlayback::Get()->RemoveListener(&listener);
}

// Records the play highlights that reach a view of the document.
class HighlightView : public CView
{
public:
    void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override
    {
        // Other hints reach the view too and would upset the counts.
        if (lHint != MIDIHINT_PLAY_HIGHLIGHT)
            return;
        const auto* pPlay = dynamic_cast<const CPlayHighlight*>(pHint);
        ASSERT_NE(pPlay, nullptr);
        // Only the event's address and the on state are kept; the tests compare addresses and do
        // not look into the event.
        seen.push_back({pPlay->event, pPlay->IsOn()});
    }
    void OnDraw(CDC*) override {}
    std::vector<std::pair<CMidiTrackEvent*, bool>> seen;
};

TEST_F(PlaybackTest, TakenNotesAreHighlightedAndStopEndsTheHighlights)
{
    CMidiNote* pNote = AddNote(1, 0, 0, 240, 60);
    // The fixture owns the document: losing its view must not delete it.
    m_doc.GetFrameworkDocument()->m_bAutoDelete = FALSE;
    HighlightView view;
    m_doc.GetFrameworkDocument()->AddView(&view);

    PlayToEnd();
    // Exactly two highlights for one note: on at its note-on and off at its note-off.
    ASSERT_EQ(view.seen.size(), 2u);
    EXPECT_EQ(view.seen[0], std::make_pair(static_cast<CMidiTrackEvent*>(pNote), true));
    EXPECT_EQ(view.seen[1], std::make_pair(static_cast<CMidiTrackEvent*>(pNote), false))
        << "the note-off ends the highlight";

    // Stopped while the note sounds (only its note-on was taken): the reset
    // ends its highlight.
    view.seen.clear();
    m_doc.Midi().StartPlayback();
    StopTimer16();
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    CMidiPlayEngine* pEngine = pPlayback->GetEngine();
    const std::uint64_t buffer = pEngine->GetFeeder()->GetPlayBuffer();
    SequencerEvent e;
    // Passes over the setup messages that come before the note. The message is looked at only
    // after a successful peek, and the assertion below fails if the buffer runs out first.
    while (PeekEvent16(buffer, &e) && (e.message & 0xF0) != 0x90)
        GetEvent16(buffer, nullptr);
    ASSERT_EQ(e.message & 0xF0, 0x90u);
    GetEvent16(buffer, nullptr);
    // Events removed straight from the buffer are not reported to the engine, so the test reports
    // this one itself, which turns the highlight on.
    pEngine->OnTakenEvent(int(e.time), e.userData);
    ASSERT_EQ(view.seen.size(), 1u);
    pPlayback->Stop();
    ASSERT_EQ(view.seen.size(), 2u);
    EXPECT_EQ(view.seen[1], std::make_pair(static_cast<CMidiTrackEvent*>(pNote), false));
}

TEST_F(PlaybackTest, MoveByMeasuresStepsSystemsOrPlayOrderEntries)
{
    m_doc.Midi().StartPlayback();
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    CMidiPlayEngine* pEngine = pPlayback->GetEngine();
    // Starting and stopping at once leaves an engine that is at rest at the start but ready to be
    // moved.
    pPlayback->Stop();
    const int nBar = Part()->GetSystem(1)->GetStartTime();
    ASSERT_GT(nBar, 0);

    // Systems: forwards, past the last one as repeats of it, back again.
    struct Step
    {
        int count;
        int expected;
    };
    // Each step goes on from the last: 0 plus 2 is bar 2, plus 3 is bar 5, though the model has
    // only four, then 4 and 2. Nine back from bar 2 stops at 0, and one more stays there.
    const Step systemSteps[] = {{2, 2 * nBar}, {3, 5 * nBar}, {-1, 4 * nBar}, {-2, 2 * nBar}, {-9, 0}, {-1, 0}};
    for (const Step& step : systemSteps) {
        pEngine->MoveByMeasures(step.count);
        EXPECT_EQ(pEngine->GetPlayTime(), step.expected) << "step " << step.count;
    }

    // A play order: the four bars twice; steps stop at its first and last entry.
    std::vector<CMidiSystem*> order;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 4; ++i)
            order.push_back(Part()->GetSystem(i));
    }
    miditest::PlayOrderScorePart score(order);
    Part()->AttachScoreObject(&score);
    // The range was worked out without the play order, so it is computed again before stepping.
    pEngine->ComputeRange();
    // The order has eight entries, 0 to 7. From 0 the steps give 5, then 7 in place of 105, then
    // 4, then 0.
    const Step orderSteps[] = {{5, 5 * nBar}, {100, 7 * nBar}, {-3, 4 * nBar}, {-100, 0}};
    for (const Step& step : orderSteps) {
        pEngine->MoveByMeasures(step.count);
        EXPECT_EQ(pEngine->GetPlayTime(), step.expected) << "play-order step " << step.count;
    }
    Part()->AttachScoreObject(nullptr);
}

TEST_F(PlaybackTest, ScrubbingPlaysTheEventsPassedInEitherDirection)
{
    AddNote(1, 0, 0, 240, 60);
    AddNote(1, 1, 120, 120, 67);
    IMidiPlayEngine* pSeam = m_doc.Midi().GetPlayEngine(false);
    // Makes this engine the playback object's current one, which the comparison below confirms;
    // scrub mode is set before Start.
    pSeam->MakeCurrent();
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    CMidiPlayEngine* pEngine = pPlayback->GetEngine();
    ASSERT_EQ(static_cast<IMidiPlayEngine*>(pEngine), pSeam);
    pEngine->SetScrubMode(true);
    pSeam->Start(true);
    ASSERT_TRUE(pPlayback->IsPlaying());
    const std::uint64_t buffer = pEngine->GetFeeder()->GetPlayBuffer();
    m_ports.sent.clear();

    // Forwards over the first note only.
    pEngine->ScrubTo(300);
    EXPECT_EQ(m_ports.Count(0x90, 60), 1);
    EXPECT_EQ(m_ports.Count(0x90, 67), 0) << "nothing beyond the scrub position sounds";
    EXPECT_EQ(CBufGetDir16(buffer), 1);

    // Backwards over the note's end: the buffer turns round and the end is
    // played in reverse.
    const size_t nBefore = m_ports.sent.size();
    // Going from 300 back to 100 crosses the first note's end at 240. The check asks only that
    // something was sent, not which message.
    pEngine->ScrubTo(100);
    EXPECT_EQ(CBufGetDir16(buffer), -1);
    EXPECT_GT(m_ports.sent.size(), nBefore);
    EXPECT_EQ(m_ports.Count(0x90, 67), 0);

    // Forwards again, past the second note.
    pEngine->ScrubTo(2 * Part()->GetSystem(1)->GetStartTime());
    EXPECT_EQ(CBufGetDir16(buffer), 1);
    EXPECT_EQ(m_ports.Count(0x90, 67), 1);
    pPlayback->Stop();
}

TEST(PlaybackSettingsTest, LeadInReadsZeroInModeTwoOrWithSynchroStart)
{
    // Without the application's settings the registered defaults answer.
    EXPECT_EQ(GetMetronomeLeadIn(0), 2);
    EXPECT_EQ(GetMetronomeLeadIn(kLeadInModeNone), 0);
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeChannel), 9);
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeSecondaryVelocity), 90);
    EXPECT_FALSE(GetMetronomeSynchro());

    // Through the application's settings.
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    owner.RegisterBool(kSettingMetronomeSynchro, false, false);
    owner.RegisterInt(kSettingMetronomeLeadIn, false, 2);
    IPropertiesOwner* pOld = GetGlobalApp();
    // GetGlobalApp returns a reference to the pointer, so the call can be assigned to. The owner
    // is a local, which is why the old pointer goes back at the end.
    GetGlobalApp() = &owner;
    SetMetronomeLeadIn(4);
    EXPECT_EQ(GetMetronomeLeadIn(0), 4);
    SetMetronomeSynchro(true);
    EXPECT_EQ(GetMetronomeLeadIn(0), 0) << "synchro start has no lead-in";
    // Synchro start changes only what is read: the stored 4 is kept and would count again once
    // synchro is off.
    EXPECT_EQ(owner.GetSettingInt(kSettingMetronomeLeadIn), 4);
    GetGlobalApp() = pOld;
}

} // namespace

// Left and Right of the score view step the play position a measure back
// or forward; before the first measure it stays at the first.
TEST_F(PlaybackTest, StepPositionMovesByWholeMeasures)
{
    CMidi& midi = m_doc.Midi();
    CMidiPlayEngine engine(&midi);
    // From measure 2 one step forward gives 3 and two back give 1. The last two steps ask for 0
    // and then for the one before it, which stays at 0.
    engine.SeekToMeasure(2);
    ASSERT_EQ(engine.GetPosition(), midi.MeasureBeatToTime(2, 0, 0));
    engine.StepPosition(1);
    EXPECT_EQ(engine.GetPosition(), midi.MeasureBeatToTime(3, 0, 0));
    engine.StepPosition(-1);
    engine.StepPosition(-1);
    EXPECT_EQ(engine.GetPosition(), midi.MeasureBeatToTime(1, 0, 0));
    engine.StepPosition(-1);
    engine.StepPosition(-1);
    EXPECT_EQ(engine.GetPosition(), 0);
}

namespace {

TEST_F(PlaybackTest, ApplyMidiSettingsTakesTheTempoAndProgramInForceAtThePosition)
{
    AddNote(1, 0, 0, 240, 60);
    auto* pTempo = new CMidiTempo(m_doc.Midi().NextObjectId());
    pTempo->SetValue(250000);
    pTempo->SetTimes(0, 0);
    Measure(0, 1)->AddEvent(pTempo);
    auto* pProgram = new CMidiProgramChange(m_doc.Midi().NextObjectId());
    pProgram->SetTimes(0, 0);
    Measure(1, 1)->AddEvent(pProgram);
    pProgram->SetInstrument(Instrument());
    pProgram->SetProgram(40);

    auto* pEngine = dynamic_cast<CMidiPlayEngine*>(m_doc.Midi().GetPlayEngine(false));
    ASSERT_NE(pEngine, nullptr);
    // Ten ticks into the second bar, so the tempo and program changes at its start are already
    // behind the position.
    pEngine->SeekToTime(Part()->GetSystem(1)->GetStartTime() + 10);
    // The override differs from the 250000 in the sequence, so the later check can tell which of
    // the two is in force.
    pEngine->SetTempoOverride(300000);
    ASSERT_TRUE(pEngine->IsTempoOverride());
    EXPECT_NE(Instrument()->GetCurrentProgram(), 40);
    // Cleared so that the program message found below can only come from ApplyMidiSettings.
    m_ports.sent.clear();
    pEngine->ApplyMidiSettings();
    EXPECT_FALSE(pEngine->IsTempoOverride());
    EXPECT_EQ(pEngine->GetTempo(), 250000);
    EXPECT_EQ(Instrument()->GetCurrentProgram(), 40);
    // The low byte 0xC0 is a program change on channel 0, and 0x28 above it is program 40.
    EXPECT_NE(std::find(m_ports.sent.begin(), m_ports.sent.end(), DWORD(0x28C0)), m_ports.sent.end())
        << "the instrument's program is sent again";

    // Back before the changes: the sequence's own tempo and program.
    pEngine->SeekToTime(0);
    // At time 0 neither change has been reached, so the tempo and the program both fall back to
    // the starting values, although later ones had been applied before.
    pEngine->ApplyMidiSettings();
    EXPECT_EQ(pEngine->GetTempo(), m_doc.Midi().GetTempo()->GetMicrosecondsPerQuarter());
    EXPECT_EQ(Instrument()->GetCurrentProgram(), Instrument()->GetProgram());
}

} // namespace
