// The metronome dialog over the real port manager: what it shows from the
// settings, the ports it lists, the drum names of a drum channel, the
// "Step On" and "Synchro On" rules, and what OK and Cancel store.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "IO/InstrumentNames.h"
#include "MIDI/Dialogs/MidiMetronomeDialog.h"
#include "MIDI/MidiNote.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Playback/PlaybackSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>
#include <functional>

using namespace bv;

namespace miditesteditor {

namespace {

// Opens the metronome dialog through RunMidiMetronomeDialog, with made-up output devices and
// registered default settings in place of a user's set-up. Both must exist before the dialog
// opens, so the fixture creates them in SetUp and removes the port manager in TearDown. Each test
// answers through the hook, checks how the controls affect one another, presses OK or Cancel, and
// then reads the playback settings to see what was stored. When the base fixture has not started,
// the tests skip themselves and the fixture sets up nothing of its own.
MidiOutputDevice Device(int nId, const char* pszName)
{
    MidiOutputDevice device;
    device.id = nId;
    // A longer name is cut one place short of the array's size, so strncpy never writes the last
    // element.
    std::strncpy(device.caps.szPname, pszName, sizeof device.caps.szPname - 1);
    // One configuration whose drum channel is channel 10.
    device.configurations.push_back(MidiChannelConfiguration{});
    return device;
}

} // namespace

class MidiMetronomeDialogTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        // Without a started fixture nothing is registered or created here; TearDown makes the same
        // check, so the two stay in step.
        if (!Started())
            return;
        // The program's metronome settings and their defaults.
        for (UINT n : {1431u, 1432u, 1433u})
            m_props.RegisterBool(n, false, true);
        m_props.RegisterBool(1440, false, false);
        // These defaults come back in the tests: both keys 42, volumes 120 and 90, port 0, channel
        // 9 and a lead-in of 2. The channel is stored from 0, so 9 is shown as "10".
        const std::pair<UINT, int> ints[] = {{1434, 42}, {1435, 42}, {1436, 120}, {1437, 90},
                                             {1438, 0},  {1439, 9},  {1441, 2}};
        for (const auto& [n, v] : ints)
            m_props.RegisterInt(n, false, v);
        // The MIDI Mapper (port 0, never listed) and two devices on ports 1
        // and 2, all enabled.
        new MidiPortManager({Device(-1, "MIDI Mapper"), Device(0, "Synth A"), Device(1, "Synth B")}, 0x7);
    }
    void TearDown() override
    {
        if (Started()) {
            // SetUp keeps no pointer to the manager it creates, so it is released through the
            // class, before the base fixture is taken down.
            MidiPortManager::DeleteInstance();
            // An empty hook keeps this test's answer, which may refer to its local variables, from
            // being called later.
            SetDoModalAnswerHook({});
        }
        MidiEditorTest::TearDown();
    }

    template <class T>
    static T* Find(CDialog& dialog, const char* name)
    {
        return dialog.GetDialogWidget()->findChild<T*>(QLatin1String(name));
    }
    static void Press(CDialog& dialog, QDialogButtonBox::StandardButton button)
    {
        Find<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
    }
    // Runs the dialog as the document's command does, answered by fn.
    void Run(std::function<void(CDialog&)> fn)
    {
        // No button is pressed here, so each fn has to end the dialog itself with Press. Which
        // button it takes is part of what the tests check.
        SetDoModalAnswerHook([fn = std::move(fn)](CDialog& dialog) { fn(dialog); });
        RunMidiMetronomeDialog();
    }
};

TEST_F(MidiMetronomeDialogTest, DefaultsShowChannel10Key42UnderItsDrumNameAndTheFirstPort)
{
    if (!Started())
        GTEST_SKIP();
    // The expectations sit in the answer and would pass unnoticed if the dialog never opened; the
    // flag proves that the answer ran.
    bool bRan = false;
    Run([&](CDialog& dialog) {
        bRan = true;
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBoxMetronome")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBoxPrimaryBeat")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBoxSecondaryBeat")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBoxStep")->isChecked());
        EXPECT_EQ(Find<QComboBox>(dialog, "comboBoxMIDIChannel")->currentText().toStdString(), "10");
        QComboBox* pPort = Find<QComboBox>(dialog, "comboBoxMIDIPort");
        // Three devices were given to the manager but the mapper is left out, so ports 1 and 2
        // fill rows 0 and 1.
        ASSERT_EQ(pPort->count(), 2);
        EXPECT_EQ(pPort->itemText(0).toStdString(), "A");
        EXPECT_EQ(pPort->itemText(1).toStdString(), "B");
        EXPECT_EQ(pPort->currentIndex(), 0);
        const std::string drumName = CString(instnames::GetInstrumentName(42, instnames::kDrumKindGm)).GetString();
        for (const char* name : {"comboBoxPrimaryPitch", "comboBoxSecondaryPitch"}) {
            QComboBox* pPitch = Find<QComboBox>(dialog, name);
            EXPECT_EQ(pPitch->count(), 128);
            // The pitch list runs downwards from key 127, so key 42 stands in row 127 - 42 = 85.
            EXPECT_EQ(pPitch->currentIndex(), 127 - 42) << name;
            EXPECT_EQ(pPitch->currentText().toStdString(), drumName) << name;
        }
        EXPECT_EQ(Find<QSpinBox>(dialog, "spinBoxPrimaryVolume")->value(), 120);
        EXPECT_EQ(Find<QSpinBox>(dialog, "spinBoxSecondaryVolume")->value(), 90);
        EXPECT_EQ(Find<QSpinBox>(dialog, "spinBoxLeadInMeas")->value(), 2);
        // Channel 1 lists note names and keeps key 42.
        Find<QComboBox>(dialog, "comboBoxMIDIChannel")->setCurrentIndex(0);
        QComboBox* pPrimary = Find<QComboBox>(dialog, "comboBoxPrimaryPitch");
        EXPECT_EQ(pPrimary->currentIndex(), 127 - 42);
        EXPECT_EQ(pPrimary->currentText().toStdString(), std::string(MidiKeyName(42).GetString()));
        Press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(bRan);
    // The stored port 0 (the MIDI Mapper) became the first listed port.
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomePort), 1);
    // Row 0 of the channel list is stored as channel 0, though the user sees it as channel 1.
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeChannel), 0);
    // What is stored is the key, not its row 85, and it has survived the change from drum names to
    // note names.
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomePrimaryKey), 42);
}

TEST_F(MidiMetronomeDialogTest, StepOnUnchecksMetronomeOnAndOkStoresIt)
{
    if (!Started())
        GTEST_SKIP();
    Run([](CDialog& dialog) {
        // click() acts as the user does and emits clicked, which setChecked would not.
        Find<QCheckBox>(dialog, "checkBoxStep")->click();
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBoxStep")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBoxMetronome")->isChecked());
        Find<QComboBox>(dialog, "comboBoxMIDIPort")->setCurrentIndex(1);
        Find<QSpinBox>(dialog, "spinBoxSecondaryVolume")->setValue(64);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(GetPlaybackSettingBool(kSettingMetronomeOn));
    // Row 1 is port 2: the listed ports start at 1, because port 0 belongs to the mapper.
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomePort), 2);
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeSecondaryVelocity), 64);
    // Checking "Metronome On" again clears "Step On", which is stored nowhere.
    Run([](CDialog& dialog) {
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBoxStep")->isChecked());
        EXPECT_EQ(Find<QComboBox>(dialog, "comboBoxMIDIPort")->currentIndex(), 1);
        // The dialog opens with both boxes clear, since the first run stored the metronome as off.
        // This click checks "Step On", and the next one checks "Metronome On", which has to clear
        // it again.
        Find<QCheckBox>(dialog, "checkBoxStep")->click();
        Find<QCheckBox>(dialog, "checkBoxMetronome")->click();
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBoxStep")->isChecked());
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(GetPlaybackSettingBool(kSettingMetronomeOn));
}

TEST_F(MidiMetronomeDialogTest, SynchroOpensWithLeadInZeroAndALeadInClearsIt)
{
    if (!Started())
        GTEST_SKIP();
    // Set before Run, because the dialog takes its opening state from the stored settings.
    SetPlaybackSettingBool(kSettingMetronomeSynchro, true);
    Run([](CDialog& dialog) {
        EXPECT_TRUE(Find<QCheckBox>(dialog, "checkBoxSynchro")->isChecked());
        // The stored lead-in is still the default 2; with synchro on, the dialog shows 0 in its
        // place.
        EXPECT_EQ(Find<QSpinBox>(dialog, "spinBoxLeadInMeas")->value(), 0);
        // Going from 0 to 1 is enough to clear the synchro box, so the two settings are not on
        // together when OK stores them.
        Find<QSpinBox>(dialog, "spinBoxLeadInMeas")->setValue(1);
        EXPECT_FALSE(Find<QCheckBox>(dialog, "checkBoxSynchro")->isChecked());
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(GetPlaybackSettingBool(kSettingMetronomeSynchro));
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeLeadIn), 1);
}

TEST_F(MidiMetronomeDialogTest, CancelWritesNothing)
{
    if (!Started())
        GTEST_SKIP();
    Run([](CDialog& dialog) {
        Find<QCheckBox>(dialog, "checkBoxStep")->click();
        Find<QSpinBox>(dialog, "spinBoxPrimaryVolume")->setValue(5);
        Find<QComboBox>(dialog, "comboBoxMIDIChannel")->setCurrentIndex(3);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    // The click on "Step On" cleared this box in the dialog only; the stored value stays on.
    EXPECT_TRUE(GetPlaybackSettingBool(kSettingMetronomeOn));
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomePrimaryVelocity), 120);
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomeChannel), 9);
    // The port also stays 0. In the defaults test OK replaced it with the first listed port, so
    // that correction is written by OK and not by opening the dialog.
    EXPECT_EQ(GetPlaybackSettingInt(kSettingMetronomePort), 0);
}

} // namespace miditesteditor
