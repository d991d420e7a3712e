// The MIDI console over the real port manager, play engine and sequencer
// (fake MIDI back end): the master volume and the command words it sends,
// the position slider against the engine's reports, the channel strips
// refreshing each other, the notices it follows, and a document's
// destruction closing it.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "../../Mac/MacMFC/FakeMidiBackend.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "MIDI/Dialogs/ConsoleStripArea.h"
#include "MIDI/Dialogs/ConsoleStrips.h"
#include "MIDI/Dialogs/MidiConsole.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/PlaybackTestSupport.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"
#include "ColorDialog.h"
#include "GDI/GdiObjects.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreMidiConversionScope.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/MidiPorts.h"
#include "ui_BVQtMidiConsoleChannelsWidget.h"
#include "ui_CMidiConsole.h"
#include "ui_CTrPlayCtrls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>

#include <string>
#include <vector>

using namespace bv;

namespace miditesteditor {

namespace {

// Command words in the order they were sent, filled by RecordCommand while it is the sequencer's
// observer. The list outlives a single test, so SetUp empties it, and tests empty it again just
// before the action they measure.
std::vector<DWORD> g_commands;

void RecordCommand(std::uint32_t word)
{
    g_commands.push_back(word);
}

// Picks the words whose top byte is the given command number and keeps their order; 0x85 in bits
// 24 to 31, for instance, selects the volume commands.
std::vector<DWORD> CommandsOf(int nCommand)
{
    std::vector<DWORD> words;
    for (DWORD word : g_commands) {
        if (int(word >> 24) == nCommand)
            words.push_back(word);
    }
    return words;
}

} // namespace

// Runs the console against a playback stack built for each test on a fake back end with two output
// ports. SetUp builds from the back end upwards and keeps the previous observer and hooks;
// TearDown closes the console first, puts those back and then takes the stack down. Tests act
// through the console's handlers or widgets and compare the model, the display and the recorded
// command words.
class MidiConsoleTest : public ThemedMidiEditorTest
{
protected:
    void SetUp() override
    {
        ThemedMidiEditorTest::SetUp();
        if (!Started())
            return;
        g_commands.clear();
        m_backend = std::make_shared<bvtest::FakeMidiBackend>();
        // The names are set before the system is created from this back end; the port selector
        // test finds its devices by them.
        m_backend->outPortNames = {"Port One", "Port Two"};
        m_system = CreateMidiSystem(m_backend);
        RegisterPlayback();
        InitializeDll16(nullptr);
        CMidiPlayback::GetOrCreate();
        MidiPortManager::Instance();
        m_oldObserver = SetSequencerCommandObserver(&RecordCommand);
        m_oldNotify = MidiConsoleNotifier::SetNotifyHook(&RouteMidiConsoleNotice);
        // Starts from the hooks already installed and adds the console's own, so that the others
        // stay in force.
        ScoreDocumentCommandHooks hooks = GetScoreDocumentCommandHooks();
        RegisterMidiConsoleHooks(hooks);
        m_oldHooks = SetScoreDocumentCommandHooks(hooks);
        // Tells TearDown that m_oldHooks holds real values. After an early return it is still
        // default constructed, and installing it would replace the hooks in force.
        m_bHooked = true;
        // Four measures of 4/4 at 120 ticks a quarter.
        for (int i = 0; i < 3; ++i)
            Midi()->GetPart(0)->AppendNewSystem(true);
    }
    void TearDown() override
    {
        // Also after a failed assertion: no console outlives the test.
        if (CMidiConsole* pConsole = CMidiConsole::GetInstance())
            pConsole->Close();
        if (m_bHooked)
            SetScoreDocumentCommandHooks(m_oldHooks);
        if (Started()) {
            // Runs tasks the console has posted while the engine, the port manager and the
            // document are still there.
            QCoreApplication::processEvents();
            MidiConsoleNotifier::SetNotifyHook(m_oldNotify);
            SetSequencerCommandObserver(m_oldObserver);
            // A test may have destroyed the document already, and Midi() depends on it. Otherwise
            // the engine is detached before the port manager goes.
            if (m_pDoc)
                Midi()->DetachPlayEngine();
            MidiPortManager::DeleteInstance();
            CMidiPlayback::DeleteGlobal();
            InitializeDll16(nullptr);
            miditest::UnregisterPlayback();
            // Released last of the playback stack, after the port manager and the playback object
            // that were set up on top of it.
            m_system.reset();
        }
        ThemedMidiEditorTest::TearDown();
    }

    // A console over the test's sequence, created as the document's command
    // creates it.
    CMidiConsole* Open()
    {
        CMidiConsole::Open(m_pDoc.get());
        return CMidiConsole::GetInstance();
    }
    static Ui::CMidiConsole& Form(CMidiConsole* pConsole) { return *pConsole->Form(); }
    // Gives null when the sequence has no engine or one of another type, so a test opens a console
    // before using the result.
    CMidiPlayEngine* Engine() { return dynamic_cast<CMidiPlayEngine*>(Midi()->GetPlayEngine(false)); }
    // Bit n of the mask enables port n, so 1u << 1 is port 1 alone. The device list is handed back
    // as it is and only the mask changes.
    void EnablePorts(std::uint32_t mask)
    {
        MidiPortManager* pManager = MidiPortManager::Instance();
        pManager->ApplyDeviceMap(pManager->GetDevices(), mask);
    }
    // A note on the instrument, in its own group.
    void AddNote(CMidiTrack* pTrack, CMidiInstrument* pInstrument, int nKey)
    {
        // Begin and End enclose one note, so each call forms an undo step of its own. The track
        // must already have a first measure.
        T()->Begin(1);
        MidiInsertNote(T(), pTrack->GetFirstMeasure(), pInstrument, 0, 60, nKey, 90);
        T()->End();
    }
    // Returns a list of the current strips. A rebuild makes new ones, so tests fetch the list
    // again after a notice that changes the rows.
    static std::vector<CTrPlayCtrls*> Strips(CMidiConsole* pConsole)
    {
        return pConsole->GetStripContainer().GetStrips();
    }

    std::shared_ptr<bvtest::FakeMidiBackend> m_backend;
    std::unique_ptr<RtMidiClients> m_system;
    SequencerCommandObserver m_oldObserver = nullptr;
    MidiConsoleNotifier::NotifyHook m_oldNotify = nullptr;
    ScoreDocumentCommandHooks m_oldHooks;
    bool m_bHooked = false;
};

TEST_F(MidiConsoleTest, MasterVolumeCoversOneEnabledPortOrAllOfThem)
{
    if (!Started())
        GTEST_SKIP();
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    QLabel* pText = Form(pConsole).labelVolValue;
    MidiPortManager* pManager = MidiPortManager::Instance();

    // One port: that port only, and the command carries it.
    EnablePorts(1u << 1);
    // EnablePorts goes straight to the port manager, so the console is told to look at the enabled
    // ports again.
    pConsole->UpdateMasterVolume();
    EXPECT_EQ(pText->text().toStdString(), "100%"); // never set
    EXPECT_EQ(pConsole->GetMasterVolumePort(), 1);
    // Drops the words sent while the console was opening.
    g_commands.clear();
    // Code 5 takes the position that is passed in, here 50.
    pConsole->OnHScroll(5, 50, &pConsole->m_volumeBar);
    EXPECT_EQ(pText->text().toStdString(), "50%");
    // Percentages are scaled to 65535 with integer division: 50 * 65535 / 100 is 32767, the half
    // being cut off.
    EXPECT_EQ(Midi()->GetPortLeftVolume(1), 50 * 65535 / 100);
    EXPECT_EQ(Midi()->GetPortRightVolume(1), 50 * 65535 / 100);
    EXPECT_EQ(Midi()->GetPortLeftVolume(2), kMidiUnsetPortVolume);
    EXPECT_EQ(pManager->GetDevice(1)->leftVolume, std::uint32_t(50 * 65535 / 100));
    EXPECT_EQ(pConsole->m_volumeBar.GetScrollPos(), 50);
    const std::vector<DWORD> one = CommandsOf(0x85);
    // Keeps back() from being called on an empty vector. Only the last word is compared, as one
    // scroll step may send more than one.
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.back(), MakeSequencerCommand16(0x85, 1, 50));

    // Two ports: both written, the command carries 0x7F once per port.
    EnablePorts((1u << 1) | (1u << 2));
    // With more than one port enabled there is no single port to name, and the result is -1.
    EXPECT_EQ(pConsole->GetMasterVolumePort(), -1);
    g_commands.clear();
    // The position argument of 0 plays no part in a page step: the new value is the bar's 50 plus
    // 10, written to both ports.
    pConsole->OnHScroll(3, 0, &pConsole->m_volumeBar); // page right: +10
    EXPECT_EQ(pText->text().toStdString(), "60%");
    EXPECT_EQ(Midi()->GetPortLeftVolume(2), 60 * 65535 / 100);
    pConsole->SetMasterVolume(30);
    EXPECT_EQ(Midi()->GetPortLeftVolume(1), 30 * 65535 / 100);
    EXPECT_EQ(Midi()->GetPortLeftVolume(2), 30 * 65535 / 100);
    EXPECT_EQ(pText->text().toStdString(), "30%");
    std::vector<DWORD> all;
    // Bits 16 to 22 hold the port field. Words for a single port are filtered out, which leaves
    // two changes times two ports, so four words.
    for (DWORD word : CommandsOf(0x85)) {
        if (((word >> 16) & 0x7F) == 0x7F)
            all.push_back(word);
    }
    EXPECT_EQ(all, (std::vector<DWORD>{MakeSequencerCommand16(0x85, 0x7F, 60), MakeSequencerCommand16(0x85, 0x7F, 60),
                                       MakeSequencerCommand16(0x85, 0x7F, 30), MakeSequencerCommand16(0x85, 0x7F, 30)}));

    // None enabled: nothing changes and the read-out shows 0%.
    EnablePorts(0);
    g_commands.clear();
    // With no port to write to, the 80 is dropped: no command goes out and port 1 keeps the value
    // from 30 percent, 19660.
    pConsole->SetMasterVolume(80);
    EXPECT_EQ(pText->text().toStdString(), "0%");
    EXPECT_TRUE(CommandsOf(0x85).empty());
    EXPECT_EQ(Midi()->GetPortLeftVolume(1), 30 * 65535 / 100);
}

TEST_F(MidiConsoleTest, DraggingThePositionChangesOnlyTheReadOutAndReleaseSeeksToAQuarter)
{
    if (!Started())
        GTEST_SKIP();
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    QLabel* pText = Form(pConsole).labelMeasureBeatValue;
    QScrollBar* pBar = Form(pConsole).sliderFastFrwd;
    EXPECT_EQ(pText->text().toStdString(), "1:1");
    EXPECT_EQ(pBar->maximum(), Midi()->GetPlayRangeEnd());
    EXPECT_EQ(pBar->singleStep(), 120);

    // Dragging: only the read-out follows (rounded down to a quarter).
    const int nBefore = Engine()->GetPlayTime();
    // The position is 1210, rounded down to 1200. Two full measures of 480 leave 240, which is two
    // quarters, so the read-out is measure 3, beat 3.
    pConsole->OnHScroll(5, 2 * 480 + 250, &pConsole->m_positionBar);
    EXPECT_EQ(pText->text().toStdString(), "3:3");
    EXPECT_EQ(Engine()->GetPlayTime(), nBefore);
    // Released: the engine seeks to the quarter.
    pConsole->OnHScroll(4, 2 * 480 + 250, &pConsole->m_positionBar);
    // The seek uses the rounded 1200, not the 1210 that was passed, and the bar is moved to the
    // same value.
    EXPECT_EQ(Engine()->GetPlayTime(), 2 * 480 + 240);
    EXPECT_EQ(pBar->value(), 2 * 480 + 240);
    EXPECT_EQ(pText->text().toStdString(), "3:3");
    // The next two engine reports are ignored, the third is shown.
    Engine()->SeekToTime(480);
    Engine()->SeekToTime(480);
    EXPECT_EQ(pText->text().toStdString(), "3:3");
    EXPECT_EQ(pBar->value(), 2 * 480 + 240);
    Engine()->SeekToTime(480);
    EXPECT_EQ(pText->text().toStdString(), "2:1");
    EXPECT_EQ(pBar->value(), 480);

    // Ends of the range; a division of 0 is taken as it is reported.
    pConsole->OnHScroll(7, 0, &pConsole->m_positionBar);
    EXPECT_EQ(pBar->value(), pBar->maximum());
    // There is no quarter to round to when the division is 0, and dividing by it must not happen,
    // so 77 is kept as it is. With a division of 120 it would have become 0.
    Midi()->SetDivision(0);
    pConsole->OnHScroll(4, 77, &pConsole->m_positionBar);
    EXPECT_EQ(pBar->value(), 77);
    // Put back so that whatever runs after this, teardown included, meets a usable division.
    Midi()->SetDivision(120);
}

TEST_F(MidiConsoleTest, NoticesRefreshWhatTheyConcern)
{
    if (!Started())
        GTEST_SKIP();
    CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(T(), Track(), 0, 0, false);
    // Added before the console opens, because the strips are built on opening.
    AddNote(Track(), pPiano, 60);
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    ASSERT_EQ(Strips(pConsole).size(), 1u);
    CTrPlayCtrls* pStrip = Strips(pConsole).front();
    Ui::CTrPlayCtrls& f = pStrip->Form();
    EXPECT_EQ(f.labelVolume->text().toStdString(), std::to_string(pPiano->GetVolume()));

    // A model change shows only after the notice that concerns it.
    pPiano->SetVolume(33);
    pPiano->SetPan(64);
    MidiConsoleNotifier::Notify(nullptr, 12, 0);
    // Neither 12 nor 16 brings the volume up to date; 15 does. The pan label shows the distance
    // from 64, so a pan of 64 reads 0.
    MidiConsoleNotifier::Notify(nullptr, 16, 0);
    EXPECT_NE(f.labelVolume->text().toStdString(), "33");
    EXPECT_EQ(f.labelPan->text().toStdString(), "0");
    MidiConsoleNotifier::Notify(nullptr, 15, 0);
    EXPECT_EQ(f.labelVolume->text().toStdString(), "33");
    EXPECT_EQ(f.sliderVolume->value(), 33);

    // The port manager's new output sends 18: the channel column follows.
    MidiPortManager* pManager = MidiPortManager::Instance();
    ASSERT_TRUE(pManager->SetInstrumentOutput(pPiano, pPiano->GetPort(), 5));
    EXPECT_EQ(f.cbChan->currentIndex(), 5);
    // Channels count from 0 in the model and from 1 in the list, padded to two places: channel 5
    // is shown as " 6".
    EXPECT_EQ(f.cbChan->currentText().toStdString(), " 6");
    // Refused outputs change nothing.
    EXPECT_FALSE(pManager->SetInstrumentOutput(pPiano, 99, 1));
    EXPECT_FALSE(pManager->SetInstrumentOutput(pPiano, 1, 16));
    EXPECT_EQ(pPiano->GetChannel(), 5);

    // The strip's own selectors: a channel, and a port letter per device,
    // usable only when the device is enabled.
    f.cbChan->setCurrentIndex(7);
    EXPECT_EQ(pPiano->GetChannel(), 7);
    std::vector<std::string> letters;
    // A device's port number and its place in the selector are different things and are kept
    // apart: the mask and the model use the port, the combo box uses the index.
    int nOne = -1, nTwo = -1, nIndexOne = -1, nIndexTwo = -1;
    for (const MidiOutputDevice& device : pManager->GetDevices()) {
        // The entry with id -1 is not offered in the selector, so counting it would shift the
        // later indexes.
        if (device.id == -1)
            continue;
        if (device.GetName() == "Port One") {
            nOne = device.GetPort();
            nIndexOne = int(letters.size());
        } else if (device.GetName() == "Port Two") {
            nTwo = device.GetPort();
            nIndexTwo = int(letters.size());
        }
        // '@' is the character before 'A', so port 1 becomes A and port 2 becomes B.
        letters.push_back(std::string(1, char('@' + device.GetPort())));
    }
    // Both ports must have been found before their numbers are used as shift counts and selector
    // indexes.
    ASSERT_TRUE(nOne > 0 && nTwo > nOne);
    ASSERT_EQ(f.cbPort->count(), int(letters.size()));
    for (int i = 0; i < f.cbPort->count(); ++i)
        EXPECT_EQ(f.cbPort->itemText(i).toStdString(), letters[size_t(i)]);
    // Put on the second port while it is still enabled; the next line then switches that port off
    // under the instrument.
    ASSERT_TRUE(pManager->SetInstrumentOutput(pPiano, nTwo, 7));
    EnablePorts(1u << nOne);
    MidiConsoleNotifier::Notify(nullptr, 18, 0);
    // Whether a single entry can be chosen is a property of the model's item, not of the combo
    // box, hence the cast.
    auto* pModel = qobject_cast<QStandardItemModel*>(f.cbPort->model());
    ASSERT_NE(pModel, nullptr);
    EXPECT_TRUE(pModel->item(nIndexOne)->isEnabled());
    EXPECT_FALSE(pModel->item(nIndexTwo)->isEnabled());
    // The instrument's port is off: the selector shows the first enabled one
    // and moves nothing.
    EXPECT_EQ(f.cbPort->currentIndex(), nIndexOne);
    // The selector shows a port other than the instrument's own here, so a refresh must not write
    // the displayed value back to the model.
    EXPECT_EQ(pPiano->GetPort(), nTwo);
    // Both enabled: the selector shows the instrument's port; choosing the
    // other moves it.
    EnablePorts((1u << nOne) | (1u << nTwo));
    MidiConsoleNotifier::Notify(nullptr, 18, 0);
    EXPECT_EQ(f.cbPort->currentIndex(), nIndexTwo);
    // An index, not a port number. Only the port changes; the channel stays at 7.
    f.cbPort->setCurrentIndex(nIndexOne);
    EXPECT_EQ(pPiano->GetPort(), nOne);
    EXPECT_EQ(pPiano->GetChannel(), 7);
}

TEST_F(MidiConsoleTest, StripsOfOneChannelAndPortFollowEachOther)
{
    if (!Started())
        GTEST_SKIP();
    // Two tracks, two instruments on channel 3 of one port, one on channel 4.
    CMidiTrack* pSecond = Midi()->GetPart(0)->InsertTrackUndoable(T(), 2, "Second");
    ASSERT_NE(pSecond, nullptr);
    MidiInstrumentList* pList = Midi()->GetInstrumentList();
    CMidiInstrument* pA = pList->GetChannelInstrument(T(), Track(), 2, 0, false);
    // Created directly and given its port and channel by hand, so that two distinct instruments
    // share one channel. Channel index 2 is the channel 3 named above.
    CMidiInstrument* pB = Midi()->CreateInstrument();
    CMidiInstrument* pC = pList->GetChannelInstrument(T(), Track(), 3, 0, false);
    ASSERT_TRUE(pA && pB && pC);
    ASSERT_NE(pA, pB);
    pB->SetPort(pA->GetPort());
    pB->SetChannel(2);
    // The channels stay where the test puts them.
    for (CMidiInstrument* p : {pA, pB, pC})
        p->SetFixedChannel(true);
    // The flags are set before Reserve is called, and the channels are checked again after it,
    // since the cases below depend on A and B sharing one.
    Midi()->SetFixedChannels(true);
    // Sounding instruments share their channel's settings.
    MidiPortManager* pManager = MidiPortManager::Instance();
    for (CMidiInstrument* p : {pA, pB, pC})
        ASSERT_TRUE(pManager->Reserve(p));
    ASSERT_EQ(pB->GetChannel(), 2);
    ASSERT_EQ(pC->GetChannel(), 3);
    // Track 1 gets A and C, track 2 gets B. In track order the first two rows belong to track 1,
    // which puts B in row 2.
    AddNote(Track(), pA, 60);
    AddNote(pSecond, pB, 62);
    AddNote(Track(), pC, 64);
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    const std::vector<CTrPlayCtrls*> strips = Strips(pConsole);
    ASSERT_EQ(strips.size(), 3u);
    auto stripOf = [&](CMidiInstrument* p) {
        for (CTrPlayCtrls* pStrip : strips) {
            if (pStrip->GetInstrument() == p)
                return pStrip;
        }
        // The cast makes both return statements yield the same pointer type, which the lambda's
        // deduced return type requires.
        return static_cast<CTrPlayCtrls*>(nullptr);
    };
    CTrPlayCtrls* pStripA = stripOf(pA);
    CTrPlayCtrls* pStripB = stripOf(pB);
    CTrPlayCtrls* pStripC = stripOf(pC);
    ASSERT_TRUE(pStripA && pStripB && pStripC);
    // Rows in track order; one part gives plain track numbers.
    EXPECT_EQ(pStripB->GetRow(), 2);
    EXPECT_EQ(pStripA->Form().labelTrack->text().toStdString(), "1");
    EXPECT_EQ(pStripB->Form().labelTrack->text().toStdString(), "2");

    // Each case changes one setting through strip A and tells how any strip shows it. Pan 20 reads
    // 20 - 64 = -44, and since the transposition list runs down from 24, index 24 - 5 shows 5.
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::function<bool(CTrPlayCtrls*)> shows;
    } cases[] = {
        {"mute", [&] { pStripA->Form().checkBoxMute->click(); },
         [](CTrPlayCtrls* s) { return s->Form().checkBoxMute->isChecked(); }},
        {"volume", [&] { pStripA->Form().sliderVolume->setValue(21); },
         [](CTrPlayCtrls* s) { return s->Form().labelVolume->text() == "21"; }},
        {"pan", [&] { pStripA->Form().sliderPan->setValue(20); },
         [](CTrPlayCtrls* s) { return s->Form().labelPan->text() == "-44"; }},
        {"transposition", [&] { pStripA->Form().cbTransp->setCurrentIndex(24 - 5); },
         [](CTrPlayCtrls* s) { return s->Form().cbTransp->currentText() == "5"; }},
    };
    // The cases build on one another: the mute set by the first is still in force after the loop.
    // B shares A's port and channel and has to follow, while C, on another channel, must not.
    for (const Case& c : cases) {
        c.edit();
        EXPECT_TRUE(c.shows(pStripA)) << c.what;
        EXPECT_TRUE(c.shows(pStripB)) << c.what;
        EXPECT_FALSE(c.shows(pStripC)) << c.what;
    }
    EXPECT_EQ(pB->GetTransposition(), 5);
    EXPECT_EQ(pC->GetTransposition(), 0);
    // The centre of the pan reads 0.
    pStripC->Form().sliderPan->setValue(64);
    EXPECT_EQ(pStripC->Form().labelPan->text().toStdString(), "0");
    // Mute and the faders are undoable controller edits.
    EXPECT_GE(History().UndoCount(), 3);

    // Solo: the other channels show muted; a mute click then clears the solo.
    pStripA->Form().checkBoxMute->click(); // unmute
    pStripC->Form().checkBoxSolo->click();
    EXPECT_TRUE(pStripC->Form().checkBoxSolo->isChecked());
    EXPECT_TRUE(pStripA->Form().checkBoxMute->isChecked());
    EXPECT_TRUE(pStripB->Form().checkBoxMute->isChecked());
    EXPECT_FALSE(pStripC->Form().checkBoxMute->isChecked());
    // The solo has checked A's box without a mute of its own, so this click unchecks it, and that
    // ends the solo for the whole list.
    pStripA->Form().checkBoxMute->click(); // clicked off: A's channel plays again
    EXPECT_EQ(pList->GetSolo(), nullptr);
    EXPECT_FALSE(pA->IsMuted());
    EXPECT_FALSE(pStripB->Form().checkBoxMute->isChecked());
    EXPECT_FALSE(pStripC->Form().checkBoxSolo->isChecked());
}

TEST_F(MidiConsoleTest, BuildingEditsNothingAndTheLockBoxIgnoresTheUser)
{
    if (!Started())
        GTEST_SKIP();
    CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(T(), Track(), 0, 0, false);
    AddNote(Track(), pPiano, 60);
    // Counted after the note, so that any further step must come from opening or refreshing the
    // console.
    const int nUndo = History().UndoCount();
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    // Filling sliders and combo boxes makes them emit change signals. If those reached the edit
    // handlers, a mere refresh would add undo steps.
    pConsole->RefreshAll();
    EXPECT_EQ(History().UndoCount(), nUndo);
    ASSERT_EQ(Strips(pConsole).size(), 1u);
    QCheckBox* pLock = Strips(pConsole).front()->Form().checkBoxLock;
    const bool bBefore = pLock->isChecked();
    const QPoint centre = pLock->rect().center();
    // A check box toggles on a press and release within it, or on the space key pressed and
    // released, so both complete pairs are sent to it directly.
    QMouseEvent press(QEvent::MouseButtonPress, centre, pLock->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, pLock->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(pLock, &press);
    QApplication::sendEvent(pLock, &release);
    QApplication::sendEvent(pLock, &space);
    QApplication::sendEvent(pLock, &spaceUp);
    EXPECT_EQ(pLock->isChecked(), bBefore);
    // Without a score the lock column is gone.
    EXPECT_TRUE(pConsole->GetChannelsWidget()->Form().frameLock->isHidden());

    // Three parts: track labels carry the part.
    CMidiPart* pSecondPart = Midi()->InsertNewPart(1);
    Midi()->InsertNewPart(2);
    // The track count serves as the index, so the new track goes after the ones the part already
    // has.
    CMidiTrack* pTrack = pSecondPart->InsertTrackUndoable(T(), pSecondPart->GetTrackCount(false), "Second");
    ASSERT_NE(pTrack, nullptr);
    // AddNote writes into the track's first measure, so a part that has none gets a system first.
    if (!pTrack->GetFirstMeasure())
        pSecondPart->AppendNewSystem(true);
    ASSERT_NE(pTrack->GetFirstMeasure(), nullptr);
    AddNote(pTrack, Midi()->GetInstrumentList()->GetChannelInstrument(T(), pTrack, 4, 0, false), 64);
    // Notice 5 rebuilds the strips, so the list is fetched again afterwards.
    pConsole->OnNotify(nullptr, 5, 0);
    ASSERT_EQ(Strips(pConsole).size(), 2u);
    std::vector<std::string> labels;
    for (CTrPlayCtrls* pStrip : Strips(pConsole))
        labels.push_back(pStrip->Form().labelTrack->text().toStdString());
    // Parts are numbered from 1. The track number is asked for, as it depends on how many tracks
    // the new part came with.
    const std::string second = "2:" + std::to_string(pSecondPart->GetTrackIndex(pTrack));
    EXPECT_EQ(labels, (std::vector<std::string>{"1:1", second}));
}

TEST_F(MidiConsoleTest, TransposeAllAndTheLockReachTheSequence)
{
    if (!Started())
        GTEST_SKIP();
    Midi()->SetTransposition(40); // the sequence keeps it inside the list
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    QComboBox* pCombo = Form(pConsole).comboBoxTransposition;
    // One entry for each value from 24 down to -24, so index i shows 24 - i. The 40 set above has
    // been limited to 24, which is index 0.
    ASSERT_EQ(pCombo->count(), 49);
    EXPECT_EQ(pCombo->itemText(0).toStdString(), "24");
    EXPECT_EQ(pCombo->itemText(48).toStdString(), "-24");
    EXPECT_EQ(pCombo->currentText().toStdString(), "24");
    g_commands.clear();
    // Index 27 shows 24 - 27 = -3. No command may go out before events are processed, and exactly
    // one afterwards.
    pCombo->setCurrentIndex(24 + 3); // "-3", applied by a posted task
    EXPECT_TRUE(CommandsOf(0x82).empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Midi()->GetTransposition(), -3);
    // Twelve bits hold the negative value: -3 masked with 0xFFF is 0xFFD.
    EXPECT_EQ(CommandsOf(0x82), (std::vector<DWORD>{MakeSequencerCommand12(0x82, 0xFFF, DWORD(-3) & 0xFFF)}));

    // The lock header sets the sequence's fixed channels.
    QAbstractButton* pLock = pConsole->GetChannelsWidget()->LockButton();
    // QAbstractButton ignores setChecked on a button that is not checkable, so this has to come
    // first.
    pLock->setCheckable(true);
    pLock->setChecked(true);
    pConsole->OnLockChannels();
    EXPECT_TRUE(Midi()->GetFixedChannels());
    // Restore Defaults: notice 0 shows the flag again.
    pLock->setChecked(false);
    pConsole->OnRestoreDefaults();
    EXPECT_TRUE(pLock->isChecked());
}

TEST_F(MidiConsoleTest, AFollowingConsoleMovesToTheActivatedDocument)
{
    if (!Started())
        GTEST_SKIP();
    // The launch flags are in place before OnNewDocument, so that the second document also has a
    // sequence.
    m_flags = kLaunchNewMidi;
    auto other = std::make_unique<CBrevisto4Doc>();
    ASSERT_TRUE(other->OnNewDocument());
    // The unique_ptr owns the document, so the document must not delete itself when it is closed.
    other->m_bAutoDelete = FALSE;
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    // Its own document changes nothing.
    CMidiConsole::FollowDocument(m_pDoc.get());
    EXPECT_EQ(CMidiConsole::GetInstance(), pConsole);
    // Another one: a new console on that document.
    CMidiConsole::FollowDocument(other.get());
    // From here on the instance is asked for each time, as the first console has been replaced and
    // pConsole no longer refers to the current one.
    ASSERT_NE(CMidiConsole::GetInstance(), nullptr);
    EXPECT_EQ(CMidiConsole::GetInstance()->GetMidi(), other->GetMidi());
    EXPECT_EQ(CMidiConsole::GetInstance()->GetViewProxy()->GetDocument(), other.get());
    // Not following: it stays.
    CMidiConsole::GetInstance()->m_bFollowActiveDocument = 0;
    CMidiConsole::FollowDocument(m_pDoc.get());
    EXPECT_EQ(CMidiConsole::GetInstance()->GetMidi(), other->GetMidi());
    // The engine is detached before its document goes. Destroying the document then also closes
    // the console that is open on it.
    other->GetMidi()->DetachPlayEngine();
    other.reset();
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr);
}

TEST_F(MidiConsoleTest, RowsPaintInTheGridColoursOfTheTheme)
{
    if (!Started())
        GTEST_SKIP();
    MidiInstrumentList* pList = Midi()->GetInstrumentList();
    // Three channels give three instruments on one track, and so three rows, the fewest that show
    // a colour coming back.
    for (int c = 0; c < 3; ++c)
        AddNote(Track(), pList->GetChannelInstrument(T(), Track(), c, 0, false), 60 + c);
    CMidiConsole* pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    ASSERT_EQ(Strips(pConsole).size(), 3u);
    QWidget* pContent = pConsole->GetChannelsWidget()->Form().scrollAreaWidgetContents;
    pConsole->GetDialogWidget()->resize(1000, 400);
    // The content is sized directly so that the grabbed image is at least 900 by 200 and the
    // probed cells lie inside it.
    pContent->resize(pContent->sizeHint().expandedTo(QSize(900, 200)));
    QCoreApplication::processEvents();
    const QImage image = pContent->grab().toImage();
    QGridLayout* pGrid = pConsole->GetChannelsWidget()->Form().scrollLayout;
    const QColor expected[] = {m_theme.GetColor(res::ThemeRoleGridEven), m_theme.GetColor(res::ThemeRoleGridOdd),
                               m_theme.GetColor(res::ThemeRoleGridEven)};
    for (int nRow = 0; nRow < 3; ++nRow) {
        // The top left corner of the row's first cell, outside any widget.
        const QRect cell = pGrid->cellRect(nRow, 0);
        const QPoint probe(cell.left(), cell.top());
        ASSERT_TRUE(image.rect().contains(probe)) << nRow;
        // The names are compared because QColor::name() gives red, green and blue only, which
        // leaves alpha out of the comparison.
        EXPECT_EQ(QColor(image.pixel(probe)).name(), expected[nRow].name()) << nRow;
    }
}

TEST_F(MidiConsoleTest, TheConsoleFollowsTheDocumentCommandAndNeverOutlivesItsDocument)
{
    if (!Started())
        GTEST_SKIP();
    // The console command opens it, again closes it.
    m_pDoc->OnPlaybackConsole();
    CMidiConsole* pConsole = CMidiConsole::GetInstance();
    ASSERT_NE(pConsole, nullptr);
    EXPECT_EQ(pConsole->GetMidi(), Midi());
    EXPECT_EQ(pConsole->GetViewProxy()->GetDocument(), m_pDoc.get());
    EXPECT_EQ(pConsole->GetViewProxy()->GetMidi(), Midi());
    m_pDoc->OnPlaybackConsole();
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr);
    POSITION pos = m_pDoc->GetFirstViewPosition();
    // The console is reached through a proxy in the document's view list. Closing it must take the
    // proxy out again, or a later update would go to a console that no longer exists.
    EXPECT_EQ(pos, nullptr);

    // A document update reaches the console through its proxy.
    m_pDoc->OnPlaybackConsole();
    pConsole = CMidiConsole::GetInstance();
    ASSERT_NE(pConsole, nullptr);
    CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(T(), Track(), 0, 0, false);
    AddNote(Track(), pPiano, 60);
    // Adding the note does not refresh the console by itself; the strip appears with the update
    // below, whose hint 5 has the same effect as notice 5.
    EXPECT_TRUE(Strips(pConsole).empty());
    m_pDoc->UpdateAllViews(nullptr, 5, nullptr);
    EXPECT_EQ(Strips(pConsole).size(), 1u);

    // Escape, as a key message or as the dialog's cancel, closes it; the
    // console command opens it again.
    MSG escape;
    escape.message = 0x100;
    escape.wParam = 27;
    // The application's router sees every message first.
    std::vector<UINT> routed;
    // A result other than 0 means the router has dealt with the message. It claims 0x3C1 and
    // returns 0 for the key, which then goes on to the console.
    MidiNotificationRouter oldRouter = SetMidiNotificationRouter([&routed](MSG* pMsg) -> LRESULT {
        routed.push_back(pMsg->message);
        return pMsg->message == 0x3C1 ? 1 : 0;
    });
    MSG sequencer;
    sequencer.message = 0x3C1;
    EXPECT_TRUE(pConsole->PreTranslateMessage(&sequencer));
    // Sent after the sequencer message because it closes the console, so pConsole must not be used
    // beyond this line.
    EXPECT_TRUE(pConsole->PreTranslateMessage(&escape));
    // The router refers to the local vector, so it is replaced before the test ends.
    SetMidiNotificationRouter(std::move(oldRouter));
    EXPECT_EQ(routed, (std::vector<UINT>{0x3C1, 0x100}));
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr);
    m_pDoc->OnPlaybackConsole();
    ASSERT_NE(CMidiConsole::GetInstance(), nullptr);
    CMidiConsole::GetInstance()->OnCancel();
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr);
    m_pDoc->OnPlaybackConsole();
    ASSERT_NE(CMidiConsole::GetInstance(), nullptr);

    // The document's destruction closes it.
    Midi()->DetachPlayEngine();
    m_pDoc.reset();
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr);
}

// A piano score's own sequence: its first staff's voice box edits the colour
// the score keeps for that staff, in the part colour mode only.
TEST_F(MidiConsoleTest, TheVoiceBoxSetsTheStaffColourInThePartColourModeOnly)
{
    if (!Started())
        GTEST_SKIP();
    scoredoctest::ScoreMidiConversionScope conversion;
    // Setting 160 holds the colour mode that the voice box consults; it starts as 2, the part
    // mode.
    m_props.RegisterDword(160, false, 2);
    // The score is created without the launch flag for a new MIDI document, which is put back
    // right after.
    m_flags = 0;
    std::unique_ptr<CBrevisto4Doc> pScoreDoc = NewScore("IDR_ST_SYSTEM_PIANO");
    m_flags = kLaunchNewMidi;
    ASSERT_NE(pScoreDoc, nullptr);
    pScoreDoc->m_bAutoDelete = FALSE;
    CMidi* pMidi = pScoreDoc->GetMidi();
    ASSERT_TRUE(pMidi && pMidi->GetScore());
    CStaff* pStaff = pScoreDoc->GetScore()->GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_NE(pStaff, nullptr);
    EditTransaction* pTransaction = pScoreDoc->GetTransaction();
    pTransaction->Begin(1);
    // Voice 0 is given its instrument inside the transaction. The note added below with that
    // instrument is what its strip in the console is built for.
    pStaff->ChangeVoiceInstrument(pTransaction, 0, 0);
    CMidiInstrument* pInstrument = pStaff->GetVoiceInstrument(0);
    CMidiTrack* pTrack = pStaff->GetMidiTrack();
    ASSERT_NE(pTrack, nullptr);
    ASSERT_NE(pInstrument, nullptr);
    MidiInsertNote(pTransaction, pTrack->GetFirstMeasure(), pInstrument, 0, 60, 60, 90);
    pTransaction->End();
    EXPECT_EQ(pInstrument->GetColour(), 0u);

    CMidiConsole::Open(pScoreDoc.get());
    CMidiConsole* pConsole = CMidiConsole::GetInstance();
    ASSERT_NE(pConsole, nullptr);
    CTrPlayCtrls* pStrip = nullptr;
    // A piano score may bring strips for other instruments too, so the right one is found by its
    // instrument and not by its row.
    for (CTrPlayCtrls* p : Strips(pConsole)) {
        if (p->GetInstrument() == pInstrument)
            pStrip = p;
    }
    ASSERT_NE(pStrip, nullptr);

    // Every run of the colour dialog: the colour it opened on.
    std::vector<COLORREF> opened;
    bool bAccept = true;
    COLORREF chosen = 0;
    // The hook answers from bAccept and chosen, which it refers to, so the loop steers each run by
    // setting them before the click. Dialogs other than the colour dialog are rejected.
    CommonDialogAnswerHook oldHook = SetCommonDialogAnswerHook([&](QDialog& dialog) {
        auto* pColour = dynamic_cast<QColorDialog*>(&dialog);
        if (!pColour)
            return int(QDialog::Rejected);
        opened.push_back(QColorToCOLORREF(pColour->currentColor()));
        pColour->setCurrentColor(COLORREFToQColor(chosen));
        return int(bAccept ? QDialog::Accepted : QDialog::Rejected);
    });
    // runs and boxes are running totals, not counts for one case. Voice mode leaves runs at 3 and
    // raises boxes to 1, and mode 6 then brings runs to 4.
    struct Case
    {
        const char* what;
        DWORD mode;
        bool accept;
        COLORREF chosen;
        COLORREF expected;
        std::size_t runs;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"cancel keeps black", 2, false, 0x3366CC, 0, 1, 0},
        {"OK sets the colour", 2, true, 0x3366CC, 0x3366CC, 2, 0},
        {"the same colour again", 2, true, 0x3366CC, 0x3366CC, 3, 0},
        {"voice mode only tells", 1, true, 0x00FF00, 0x3366CC, 3, 1},
        {"mode 6 is the part mode", 6, true, 0x102030, 0x102030, 4, 1},
    };
    m_boxes.clear();
    for (const Case& c : cases) {
        m_props.SetSettingDword(160, c.mode);
        bAccept = c.accept;
        chosen = c.chosen;
        // Taken before the click, because the checks below compare the state before it with the
        // state after it.
        const QString styleBefore = pStrip->Form().btnVoice->styleSheet();
        const COLORREF before = pScoreDoc->GetScore()->GetStaffColour(pStaff);
        pStrip->Form().btnVoice->click();
        EXPECT_EQ(opened.size(), c.runs) << c.what;
        // The dialog has to open on the staff's present colour; the third case, for example, opens
        // on 0x3366CC. Mode 1 is left out because no dialog opens there.
        if (!opened.empty() && opened.size() == c.runs && c.mode != 1)
            EXPECT_EQ(opened.back(), before) << c.what;
        EXPECT_EQ(pScoreDoc->GetScore()->GetStaffColour(pStaff), c.expected) << c.what;
        if (c.mode != 1)
            EXPECT_EQ(pInstrument->GetColour(), c.expected) << c.what;
        // The button is restyled exactly when the colour changes, so choosing the same colour
        // again must leave its style sheet as it was.
        EXPECT_EQ(pStrip->Form().btnVoice->styleSheet() != styleBefore, c.expected != before) << c.what;
        EXPECT_EQ(m_boxes.size(), c.boxes) << c.what;
    }
    // The hook refers to locals of this test and must not stay installed after it.
    SetCommonDialogAnswerHook(std::move(oldHook));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Changing of voice color is available only when current color mode is Part/Color.");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Critical);

    // A strip of a plain sequence only tells, whatever the mode.
    m_props.SetSettingDword(160, 2);
    // Order matters: the console goes first, then the engine, then the document. pStrip, pStaff
    // and pMidi must not be used after this.
    pConsole->Close();
    pMidi->DetachPlayEngine();
    pScoreDoc.reset();
    CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(T(), Track(), 0, 0, false);
    AddNote(Track(), pPiano, 60);
    pConsole = Open();
    ASSERT_NE(pConsole, nullptr);
    ASSERT_EQ(Strips(pConsole).size(), 1u);
    Strips(pConsole)[0]->Form().btnVoice->click();
    EXPECT_EQ(opened.size(), 4u);
    // One more message box than before, so the click was answered with a message and no colour was
    // asked for.
    EXPECT_EQ(m_boxes.size(), 2u);
}

} // namespace miditesteditor
