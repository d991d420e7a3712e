// The jukebox's walk through a playlist: notices to its listeners, skipped
// entries, entry names and the pause that holds it.
#include "MIDI/Jukebox/Jukebox.h"

#include "BVQtEvents.h"
#include "IO/Document/ScoreDocument.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

using namespace bv;

namespace {

// Paths handed to the openers, in call order. It is global because an opener is a plain function
// and has no test object to write to.
std::vector<std::string> g_opened;

CBrevisto4Doc* FailingOpener(const std::string& strPath)
{
    g_opened.push_back(strPath);
    return nullptr;
}

// Every entry opens as an empty score document (its playback does nothing).
std::vector<CBrevisto4Doc*> g_documents;

CBrevisto4Doc* EmptyDocumentOpener(const std::string& strPath)
{
    g_opened.push_back(strPath);
    g_documents.push_back(new CBrevisto4Doc);
    return g_documents.back();
}

// Keeps the notices as numbers in order of arrival, so that a test can compare the whole sequence
// at once.
class RecordingListener : public CJukeboxListener
{
public:
    void OnJukebox1029() override { codes.push_back(1029); }
    void OnJukebox1030() override { codes.push_back(1030); }
    void OnJukebox1031() override { codes.push_back(1031); }
    std::vector<int> codes;
};

class JukeboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist by now. m_app is declared before m_tasks, so it is
        // built first and outlives the filter.
        QCoreApplication::instance()->installEventFilter(&m_tasks);
        g_opened.clear();
        // The previous opener is kept for TearDown, which puts it back even when a test has
        // installed another one meanwhile.
        m_oldOpener = CJukebox::SetDocumentOpener(&FailingOpener);
    }
    void TearDown() override
    {
        // The jukebox goes first, while the playback object and the opener are still in place.
        // This also runs after tests that have deleted the jukebox themselves.
        CJukebox::DeleteInstance();
        CMidiPlayback::DeleteGlobal();
        CJukebox::SetDocumentOpener(m_oldOpener);
        QCoreApplication::instance()->removeEventFilter(&m_tasks);
    }
    static void Pump()
    {
        // Several rounds give a task posted by an earlier task its turn too. No event loop runs
        // here, so the tests never wait for the pause timer.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    bvtest::ScopedGuiApp m_app;
    GlobalEventFilter m_tasks;
    CJukebox::DocumentOpener m_oldOpener = nullptr;
};

TEST_F(JukeboxTest, AnEmptyPlaylistStopsAtOnce)
{
    CJukebox* pJukebox = CJukebox::Instance(true);
    ASSERT_NE(pJukebox, nullptr);
    EXPECT_EQ(pJukebox->GetPauseSeconds(), 2);
    RecordingListener listener;
    pJukebox->AddListenerAndStart(&listener);
    EXPECT_TRUE(listener.codes.empty()) << "the start is posted";
    Pump();
    EXPECT_EQ(listener.codes, (std::vector<int>{1030, 1031, 1029}));
    EXPECT_EQ(pJukebox->GetCurrent(), nullptr);
    EXPECT_FALSE(CJukebox::IsPlaying());
}

TEST_F(JukeboxTest, EntriesThatCannotBeOpenedAreSkipped)
{
    CJukebox* pJukebox = CJukebox::Instance(true);
    pJukebox->Playlist() = {"/nowhere/a.mid", "/nowhere/b.mid"};
    RecordingListener listener;
    pJukebox->AddListenerAndStart(&listener);
    Pump();
    // Both paths were tried once, in order. The notices match those of an empty playlist, so a
    // skipped entry sends none of its own.
    EXPECT_EQ(g_opened, pJukebox->Playlist());
    EXPECT_EQ(listener.codes, (std::vector<int>{1030, 1031, 1029}));
    EXPECT_EQ(pJukebox->GetCurrent(), nullptr);
}

TEST_F(JukeboxTest, EntryNamesAreTheLastPathPart)
{
    CJukebox* pJukebox = CJukebox::Instance(true);
    pJukebox->Playlist() = {"a/b/c.mid", "plain.mid", "dir/"};
    EXPECT_EQ(pJukebox->GetEntryName(0), "c.mid");
    EXPECT_EQ(pJukebox->GetEntryName(1), "plain.mid");
    // Nothing follows the last slash, so the whole entry is returned. An index past the end gives
    // an empty name.
    EXPECT_EQ(pJukebox->GetEntryName(2), "dir/");
    EXPECT_EQ(pJukebox->GetEntryName(3), "");
}

TEST_F(JukeboxTest, APauseHoldsAndAStopReleases)
{
    CJukebox* pJukebox = CJukebox::Instance(true);
    // The result tells which way the request goes: true asks for a hold, false for a release
    // because the jukebox is held already. The new state is expected after Pump.
    EXPECT_TRUE(pJukebox->RequestPause());
    Pump();
    EXPECT_TRUE(pJukebox->IsHeld());
    EXPECT_FALSE(pJukebox->RequestPause()) << "held";
    Pump();
    EXPECT_FALSE(pJukebox->IsHeld());
    pJukebox->Pause();
    // Playback stopping while held does not advance.
    pJukebox->OnPlaybackStopped();
    EXPECT_TRUE(pJukebox->IsHeld());
    pJukebox->Stop();
    EXPECT_FALSE(pJukebox->IsHeld());
}

// When a file ends, the next one (opened while the first played) follows
// after the pause: a running single-shot timer of the pause's length holds
// it until it fires; without a pause it follows at once.
TEST_F(JukeboxTest, TheNextFileFollowsAfterThePause)
{
    struct Case
    {
        int pauseSeconds;
        int expectedPauseMs;
    };
    // Two seconds run as 2000 ms. GetRunningPauseMs returns -1 when no timer runs, as with a pause
    // of 0.
    for (const Case& c : {Case{2, 2000}, Case{0, -1}}) {
        SCOPED_TRACE(c.pauseSeconds);
        g_opened.clear();
        g_documents.clear();
        CJukebox::SetDocumentOpener(&EmptyDocumentOpener);
        CJukebox* pJukebox = CJukebox::Instance(true);
        pJukebox->SetPauseSeconds(c.pauseSeconds);
        pJukebox->Playlist() = {"a.mid", "b.mid"};
        RecordingListener listener;
        pJukebox->AddListenerAndStart(&listener);
        Pump();
        // Starting opens one document; the second has to wait until playback of the first is
        // reported.
        ASSERT_EQ(g_documents.size(), 1u);
        EXPECT_EQ(pJukebox->GetCurrent(), g_documents[0]);

        // The first file plays: the second is opened meanwhile.
        pJukebox->OnPlaybackStarted(true);
        // The test reports the start and end of playback itself. The second document is there
        // without another Pump, so it is opened within the call.
        ASSERT_EQ(g_documents.size(), 2u);
        EXPECT_EQ(pJukebox->GetNext(), g_documents[1]);

        // The first file ends.
        pJukebox->OnPlaybackStopped();
        EXPECT_EQ(pJukebox->GetRunningPauseMs(), c.expectedPauseMs);
        if (c.expectedPauseMs > 0) {
            // During the pause nothing is current, while the second document stays ready as the
            // next one.
            EXPECT_EQ(pJukebox->GetCurrent(), nullptr);
            EXPECT_TRUE(pJukebox->IsHeld());
            EXPECT_EQ(pJukebox->GetNext(), g_documents[1]);
            // Calls the timer's handler directly instead of waiting two seconds. The waiting
            // document then becomes current.
            pJukebox->OnPauseTimer();
            EXPECT_EQ(pJukebox->GetRunningPauseMs(), -1);
        }
        EXPECT_EQ(pJukebox->GetCurrent(), g_documents[1]);
        EXPECT_EQ(pJukebox->GetCurrentIndex(), 1u);
        EXPECT_FALSE(pJukebox->IsHeld());
        EXPECT_EQ(g_opened, (std::vector<std::string>{"a.mid", "b.mid"}));
        // The next round needs a new jukebox with its own playlist and index. Pump runs leftover
        // tasks while this round's listener still exists.
        CJukebox::DeleteInstance();
        Pump();
    }
}

TEST_F(JukeboxTest, TasksPostedForAGoneJukeboxDoNothing)
{
    CJukebox* pJukebox = CJukebox::Instance(true);
    RecordingListener listener;
    pJukebox->AddListenerAndStart(&listener);
    // The start is still queued at this point, so delivering it must neither notify the listener
    // nor bring a jukebox back. Instance(false) below looks without creating one.
    CJukebox::DeleteInstance();
    Pump();
    EXPECT_TRUE(listener.codes.empty());
    EXPECT_EQ(CJukebox::Instance(false), nullptr);
}

} // namespace
