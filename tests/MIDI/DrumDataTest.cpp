/*
 * Checks drum styles from their bytes on disk to the ticks their events sound at. The file tests
 * build bytes by hand with Header and Event, then either compare them with what Save wrote or put
 * them on disk for Load, so that reading and writing are not merely tested against each other.
 * They run in a fixture that redirects the data folder before any style path is asked for. The
 * remaining tests need no files: they convert single events to ticks and back, step through a
 * repeating pattern and format labels.
 */
#include "MIDI/DrumData.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace drumdatatest {

using namespace bv;

// The user's style folder lives in a temporary data folder.
class DrumDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        const QByteArray old = qgetenv("XDG_DATA_HOME");
        m_oldHome = old;
        // A null array means the variable was not set, which is not the same as set but empty.
        // TearDown needs the difference to choose between restoring and unsetting it.
        m_bHadHome = !old.isNull();
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // The folder is asked for only after the variable has been changed; before that it would
        // be the folder of the person running the tests.
        m_userFolder = QString::fromUtf8(GetDrumStyleFolder(1).GetString());
        // Created here because some tests write a style file directly, without a Save before it.
        QDir().mkpath(m_userFolder);
    }
    void TearDown() override
    {
        if (m_bHadHome)
            qputenv("XDG_DATA_HOME", m_oldHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    QString UserFile(const char* name) const { return m_userFolder + "/" + name + ".bvd"; }

    // The assertion leaves only this helper. The test that called it goes on, with the failure
    // recorded.
    void WriteUserFile(const char* name, const QByteArray& bytes) const
    {
        QFile file(UserFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as an empty array, so a comparison with expected bytes
    // fails without a separate check.
    QByteArray ReadUserFile(const char* name) const
    {
        QFile file(UserFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Saves with every write past 64 bytes failing.
    static bool SaveWithWritesCutAt64Bytes(const CDrumData& style)
    {
        struct rlimit old {};
        if (getrlimit(RLIMIT_FSIZE, &old) != 0) {
            ADD_FAILURE() << "getrlimit";
            // The callers expect false, so returning true makes them fail too when the limit could
            // not be set up.
            return true;
        }
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error that Save can see.
        auto* pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        small.rlim_cur = 64;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
            std::signal(SIGXFSZ, pOldHandler);
            ADD_FAILURE() << "setrlimit";
            return true;
        }
        const bool bSaved = style.Save();
        // The limit is lifted before the handler returns, so that no write in between can end the
        // process. Both hold for the whole process, so nothing but the save should run under them.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, pOldHandler);
        return bSaved;
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    bool m_bHadHome = false;
    QString m_userFolder;
};

// Builds the 15 bytes before the events: magic 4, version 2, category 1, beats 2, measures 2 and
// count 4, with the low byte first.
QByteArray Header(const char* magic, int version, int category, int beats, int measures, std::uint32_t count)
{
    QByteArray b(magic, 4);
    b.append(char(version & 0xFF)).append(char(version >> 8)).append(char(category));
    b.append(char(beats & 0xFF)).append(char(beats >> 8)).append(char(measures & 0xFF)).append(char(measures >> 8));
    for (int i = 0; i < 4; ++i)
        b.append(char((count >> (8 * i)) & 0xFF));
    return b;
}

QByteArray Event(int measure, int beat, int position, int key, int duration, int velocity)
{
    // An event takes 9 bytes: measure 2, beat 1, position 2, key 1, duration 2, velocity 1. A
    // position of 500 is 0x01F4 and is stored as F4 01.
    const char e[9] = {char(measure & 0xFF), char(measure >> 8), char(beat), char(position & 0xFF),
                       char(position >> 8), char(key), char(duration & 0xFF), char(duration >> 8), char(velocity)};
    // The length is given because the bytes may contain zeros, at which a plain string would end.
    return QByteArray(e, 9);
}

TEST_F(DrumDataTest, ASavedStyleHasTheLittleEndianLayoutAndReadsBack)
{
    CDrumData style;
    style.SetName("bvtest Saved");
    style.SetCategory(9);
    style.SetBeats(3);
    // The later measure is added first on purpose: the file keeps the order of insertion. The 2
    // measures in the expected header follow from the highest index, 1, plus one.
    style.AddPatternEvent({1, 2, 500, 38, 250, 100});
    style.AddPatternEvent({0, 0, 0, 36, 1000, 120});
    ASSERT_TRUE(style.Save());
    const QByteArray expected =
        Header("BVDP", 1, 9, 3, 2, 2) + Event(1, 2, 500, 38, 250, 100) + Event(0, 0, 0, 36, 1000, 120);
    EXPECT_EQ(ReadUserFile("bvtest Saved"), expected);
    EXPECT_TRUE(style.StyleFileExists());

    CDrumData read;
    read.SetNameFromFileName("bvtest Saved.bvd");
    EXPECT_STREQ(read.GetName().GetString(), "bvtest Saved");
    ASSERT_TRUE(read.Load(true));
    EXPECT_EQ(read.GetEvents(), style.GetEvents());
    EXPECT_EQ(read.GetCategory(), 9);
    EXPECT_EQ(read.GetBeats(), 3);
    EXPECT_EQ(read.GetMeasures(), 2);
}

TEST_F(DrumDataTest, DamagedFilesLoadAsFalseAndKeepOnlyWhatWasReadWhole)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool result;
        int events;
        int beats;
    };
    // Files refused at the header leave the beats at 1, the value of a new style. Beats count from
    // 0, so an event on beat 5 raises the 4 to 6 and the load still succeeds. In "ends early" one
    // whole event and 4 of the next 9 bytes follow; the whole one is kept and the result is false.
    const Case cases[] = {
        {"version 2", Header("BVDP", 2, 0, 4, 1, 1) + Event(0, 0, 0, 36, 100, 90), false, 0, 1},
        {"wrong magic", Header("BVDX", 1, 0, 4, 1, 1) + Event(0, 0, 0, 36, 100, 90), false, 0, 1},
        {"event on beat 5 of 4", Header("BVDP", 1, 0, 4, 1, 1) + Event(0, 5, 0, 36, 100, 90), true, 1, 6},
        {"ends early", Header("BVDP", 1, 0, 4, 1, 3) + Event(0, 1, 0, 36, 100, 90) + QByteArray(4, 'x'), false, 1,
         4},
        // A count no file of this size can hold reserves nothing for it.
        {"huge count", Header("BVDP", 1, 0, 4, 1, 0xFFFFFFFFu) + Event(0, 2, 0, 36, 100, 90), false, 1, 4},
        {"header cut", QByteArray("BVDP\x01", 5), false, 0, 1},
    };
    for (const Case& c : cases) {
        // Opening for writing truncates, so each case replaces the file of the one before.
        WriteUserFile("bvtest Damaged", c.bytes);
        CDrumData style;
        style.SetName("bvtest Damaged");
        EXPECT_EQ(style.Load(true), c.result) << c.what;
        EXPECT_EQ(static_cast<int>(style.GetEvents().size()), c.events) << c.what;
        EXPECT_EQ(style.GetBeats(), c.beats) << c.what;
    }
}

TEST_F(DrumDataTest, AMissingStyleLoadsWithoutEventsAndABuiltInNameAlwaysReadsTheBuiltInFile)
{
    CDrumData missing;
    missing.SetName("bvtest Nowhere");
    // A missing file counts as a successful load, so callers have to ask HasEvents or
    // StyleFileExists to tell the difference.
    EXPECT_TRUE(missing.Load(true));
    EXPECT_FALSE(missing.HasEvents());
    EXPECT_FALSE(missing.StyleFileExists());

    CDrumData builtIn;
    builtIn.SetName("Click 3_4");
    ASSERT_TRUE(builtIn.Load(true));
    ASSERT_TRUE(builtIn.HasEvents());
    // The user's file differs in beats and key, so it would show below if it were read in place of
    // the built-in one: 7 beats instead of 3.
    WriteUserFile("Click 3_4", Header("BVDP", 1, 0, 7, 1, 1) + Event(0, 6, 0, 40, 100, 90));
    CDrumData again;
    again.SetName("Click 3_4");
    ASSERT_TRUE(again.Load(true));
    EXPECT_EQ(again.GetEvents(), builtIn.GetEvents());
    EXPECT_EQ(again.GetBeats(), 3);
}

TEST_F(DrumDataTest, NamesThatAreNoPlainFileNamesAreNeverReadOrWritten)
{
    QDir(m_home.path()).mkpath("outside");
    const char* names[] = {"../outside/x", "a/b", "a\\b", ".", "..", "tab\tname", ""};
    for (const char* name : names) {
        EXPECT_FALSE(CDrumData::IsValidStyleName(name)) << name;
        CDrumData style;
        style.SetName(name);
        // The event is there to be lost: loading under a refused name returns true, as for a
        // missing style, yet empties the style.
        style.AddPatternEvent({0, 0, 0, 36, 100, 90});
        EXPECT_FALSE(style.Save()) << name;
        EXPECT_TRUE(style.Load(true)) << name;
        // An empty name loads nothing and keeps what the style holds.
        EXPECT_EQ(style.HasEvents(), *name == 0) << name;
        EXPECT_FALSE(style.StyleFileExists()) << name;
    }
    EXPECT_TRUE(QDir(m_home.path() + "/outside").isEmpty());
    EXPECT_TRUE(CDrumData::IsValidStyleName("Ballad groove #1"));
}

TEST_F(DrumDataTest, AFailedSaveKeepsThePreviousStyle)
{
    CDrumData style;
    style.SetName("bvtest Kept");
    style.AddPatternEvent({0, 0, 0, 36, 100, 90});
    ASSERT_TRUE(style.Save());
    const QByteArray before = ReadUserFile("bvtest Kept");
    // The first save took 15 + 9 = 24 bytes and fits under the limit. With 201 events the file
    // needs 15 + 201 * 9 = 1824 bytes, so this save is cut off partway.
    for (int i = 0; i < 200; ++i)
        style.AddPatternEvent({0, 1, 0, 38, 100, 90});
    EXPECT_FALSE(SaveWithWritesCutAt64Bytes(style));
    EXPECT_EQ(ReadUserFile("bvtest Kept"), before);
    // The one file left is the earlier style itself.
    EXPECT_EQ(QDir(m_userFolder).entryList(QDir::Files).size(), 1) << "no temporary file is left";
}

TEST_F(DrumDataTest, AFailedSaveOfANewStyleLeavesNoPartOfIt)
{
    CDrumData style;
    style.SetName("bvtest New");
    for (int i = 0; i < 200; ++i)
        style.AddPatternEvent({0, 1, 0, 38, 100, 90});
    // 15 + 200 * 9 = 1815 bytes do not fit into 64, and there is no earlier file to fall back on,
    // so the folder must end up empty.
    EXPECT_FALSE(SaveWithWritesCutAt64Bytes(style));
    EXPECT_FALSE(QFile::exists(UserFile("bvtest New")));
    EXPECT_TRUE(QDir(m_userFolder).entryList(QDir::Files).isEmpty());
}

TEST(DrumPatternEventTest, TicksFollowTheMeasureAndItsBeats)
{
    // Position and duration are thousandths of a beat. A measure of 480 ticks with 4 beats has 120
    // a beat, so the start is 2 * 120 + 500 * 120 / 1000 = 300 and the duration 1500 * 120 / 1000
    // = 180. With 360 ticks and 3 beats a beat is again 120.
    DrumPatternEvent event{0, 2, 500, 38, 1500, 100};
    EXPECT_EQ(event.GetStartTicks(480, 4), 300);
    EXPECT_EQ(event.GetDurationTicks(480, 4), 180);
    EXPECT_EQ(event.GetStartTicks(360, 3), 300);
    event.duration = 0;
    // A duration of 0 still gives 1 tick, so that no note comes out without length.
    EXPECT_EQ(event.GetDurationTicks(480, 4), 1);
    DrumPatternEvent fromTicks;
    // The way back: 300 / 120 is beat 2 with 60 ticks left, and 60 of 120 ticks are 500
    // thousandths, for the position as for the duration.
    fromTicks.SetFromTicks(300, 60, 480, 4);
    EXPECT_EQ(fromTicks.beat, 2);
    EXPECT_EQ(fromTicks.position, 500);
    EXPECT_EQ(fromTicks.duration, 500);
}

TEST(DrumPatternEventTest, PatternMeasuresRepeatFromTheFirstMeasure)
{
    CDrumData style;
    // The pattern is two measures long and starts at measure 4, so 4, 6 and 8 play pattern measure
    // 0 and 5 plays pattern measure 1.
    style.firstMeasure = 4;
    style.AddPatternEvent({0, 0, 0, 36, 100, 90});
    style.AddPatternEvent({1, 0, 0, 38, 100, 90});
    // Added after the event of measure 1, so the search has to step over an event that does not
    // match instead of stopping at it.
    style.AddPatternEvent({0, 1, 0, 42, 100, 90});
    for (int measure : {4, 6, 8}) {
        // Selecting a measure also starts the search anew. NextPatternEvent then hands out one
        // match a call and null after the last.
        style.SelectPatternMeasure(measure);
        const DrumPatternEvent* pFirst = style.NextPatternEvent();
        const DrumPatternEvent* pSecond = style.NextPatternEvent();
        ASSERT_TRUE(pFirst && pSecond);
        EXPECT_EQ(pFirst->key, 36);
        EXPECT_EQ(pSecond->key, 42);
        EXPECT_EQ(style.NextPatternEvent(), nullptr);
    }
    style.SelectPatternMeasure(5);
    ASSERT_NE(style.NextPatternEvent(), nullptr);
    EXPECT_EQ(style.NextPatternEvent(), nullptr);
    // Measure 2 lies a whole pattern before 4, so the remainder alone would match pattern measure
    // 0. Measures before the first have to be ruled out on their own.
    for (int measure : {3, 2, -7}) {
        style.SelectPatternMeasure(measure);
        EXPECT_EQ(style.NextPatternEvent(), nullptr) << "before the first measure nothing matches: " << measure;
    }
}

TEST(DrumPatternEventTest, CategoryNamesAndLabels)
{
    EXPECT_STREQ(GetDrumStyleCategoryName(0).GetString(), "Rock");
    EXPECT_STREQ(GetDrumStyleCategoryName(3).GetString(), "Rhytm & Blues");
    EXPECT_STREQ(GetDrumStyleCategoryName(23).GetString(), "Waltz");
    // 23 is the last category with a name; the number after it gets the fallback text.
    EXPECT_STREQ(GetDrumStyleCategoryName(24).GetString(), "Unknown");
    CDrumData style;
    style.SetName("Swing");
    // Measures count from 0 inside and from 1 in the label, and the last one is included, so 0 to
    // 3 reads "1 - 4".
    style.lastMeasure = 3;
    EXPECT_STREQ(style.FormatLabel().GetString(), "  1 - 4  \tSwing");
    style.firstMeasure = 4;
    // kOpenEnd marks a style without a last measure, and the label shows dots instead of a number.
    style.lastMeasure = CDrumData::kOpenEnd;
    EXPECT_STREQ(style.FormatLabel().GetString(), "  5 - ...\tSwing");
}

} // namespace drumdatatest
