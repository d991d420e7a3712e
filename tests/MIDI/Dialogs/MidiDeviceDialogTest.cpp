// The playback set-up dialog over the device list the sequencer builds,
// with the software sound devices registered as at start-up and hardware
// outputs from the fake MIDI back end: the rows it lists, the rows the
// profile checks, and what Apply stores.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "../../Mac/MacMFC/FakeMidiBackend.h"
#include "MIDI/Dialogs/MidiDeviceDialog.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/NativeSounds/NativeSoundsPlayer.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "WinApi/MidiPorts.h"
#include "WinApp.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

using namespace bv;

namespace miditesteditor {

// Opens the playback set-up dialog through the modal answer hook and compares its rows, its checks
// and the stored profile entry with what the test expects. SetUp registers the software devices
// and two fake hardware ports, and a test may swap the ports before it opens the dialog. Run
// installs the test's function as the hook and opens the dialog, so profile values have to be
// written before Run and read back after it. The device list, the names source and the hook are
// shared beyond one test, which is why TearDown takes them down again.
class MidiDeviceDialogTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        // Returning here does not skip the test body, so each test asks Started() again and skips
        // itself.
        if (!Started())
            return;
        RegisterSynthesizerSettings(m_props);
        NativeSoundsPlayer::RegisterWithSequencer();
        m_oldSource = SetDefaultOutputNamesSource(&NativeSoundsPlayer::GetDefaultOutputDevices);
        UseHardwarePorts({"Port One", "Port Two"});
    }
    void TearDown() override
    {
        if (Started()) {
            MidiPortManager::DeleteInstance();
            CMidiPlayback::DeleteGlobal();
            NativeSoundsPlayer::ReleaseDevices();
            SetDefaultOutputNamesSource(std::move(m_oldSource));
            m_system.reset();
            // An installed hook would otherwise go on answering dialogs opened by later tests.
            SetDoModalAnswerHook({});
        }
        MidiEditorTest::TearDown();
    }

    void UseHardwarePorts(std::vector<std::string> names)
    {
        // Assignment alone would create the new system while the old one still existed; the reset
        // makes sure that one is gone first.
        m_system.reset();
        m_backend = std::make_shared<bvtest::FakeMidiBackend>();
        m_backend->outPortNames = std::move(names);
        m_system = CreateMidiSystem(m_backend);
    }
    static QListWidget* List(CDialog& dialog)
    {
        return dialog.GetDialogWidget()->findChild<QListWidget*>(QStringLiteral("listOutput"));
    }
    // The row texts and the checked rows' letters.
    static std::vector<std::string> Rows(CDialog& dialog)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < List(dialog)->count(); ++i)
            rows.push_back(List(dialog)->item(i)->text().toStdString());
        return rows;
    }
    static std::string Checked(CMidiDeviceDialog& dialog)
    {
        // The check comes from m_deviceList and the letter from the Qt list, so both must number
        // their rows alike. "A\tSoundfont" gives "A"; from row 25 on the letters are no longer
        // distinct.
        std::string letters;
        for (int i = 0; i < dialog.m_deviceList.GetCount(); ++i) {
            if (dialog.m_deviceList.GetCheck(i))
                letters += List(dialog)->item(i)->text().toStdString().substr(0, 1);
        }
        return letters;
    }
    void Run(std::function<void(CMidiDeviceDialog&)> fn)
    {
        // The ASSERT leaves just this lambda, so for another kind of dialog fn is skipped and the
        // failure is recorded.
        SetDoModalAnswerHook([fn = std::move(fn)](CDialog& dialog) {
            auto* pDialog = dynamic_cast<CMidiDeviceDialog*>(&dialog);
            ASSERT_NE(pDialog, nullptr);
            fn(*pDialog);
        });
        DoMidiDeviceDialog();
    }
    CString Stored() { return AfxGetApp()->GetProfileString("Midi Devs", "OutDevNames", "<none>"); }

    DefaultOutputNamesSource m_oldSource;
    std::shared_ptr<bvtest::FakeMidiBackend> m_backend;
    std::unique_ptr<RtMidiClients> m_system;
};

TEST_F(MidiDeviceDialogTest, TheProfileChoosesTheCheckedRows)
{
    if (!Started())
        GTEST_SKIP();
    struct Case
    {
        const char* saved;
        std::string checked;
    } cases[] = {
        {"", "AB"},                           // a new user: the two default synthesizers
        {"Soundfont C\nNo Such Device\n", "C"}, // unknown names are ignored
        {"Gone\n", "G"},                      // nothing matches: the last row
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AfxGetApp()->WriteProfileString("Midi Devs", "OutDevNames", c.saved));
        Run([&](CMidiDeviceDialog& dialog) {
            EXPECT_EQ(Checked(dialog), c.checked) << c.saved;
            // 2 is the value of IDCANCEL, so closing leaves the profile as the case wrote it.
            dialog.EndDialog(2);
        });
    }
    // The rows: the software devices, then the hardware outputs.
    Run([](CMidiDeviceDialog& dialog) {
        const std::vector<std::string> rows = Rows(dialog);
        // Five software devices and two fake ports make seven; ASSERT stops before the indexing
        // below could run past the end.
        ASSERT_EQ(rows.size(), 7u);
        EXPECT_EQ(rows[0], "A\tSoundfont");
        EXPECT_EQ(rows[3], "D\tSoundfont");
        EXPECT_EQ(rows[5], "F\tPort One");
        // Row 0 is highlighted and named in the title bar.
        auto* pLabel = dialog.GetDialogWidget()->findChild<QLabel*>(QStringLiteral("labelSettings"));
        // The profile still holds "Gone", which checks row G, so the title follows the highlight
        // and not the check.
        EXPECT_EQ(pLabel->text().toStdString(), "Soundfont (Port A)");
        dialog.EndDialog(2);
    });
}

TEST_F(MidiDeviceDialogTest, MoreOutputsThanTheListHoldsStopAt31RowsLetteredUpToZ)
{
    if (!Started())
        GTEST_SKIP();
    std::vector<std::string> names;
    for (int i = 0; i < 39; ++i)
        names.push_back("Out " + std::to_string(i));
    // With the five software devices this offers 44 outputs, 13 more than the list takes.
    UseHardwarePorts(names);
    Run([](CMidiDeviceDialog& dialog) {
        const std::vector<std::string> rows = Rows(dialog);
        ASSERT_EQ(rows.size(), 31u);
        EXPECT_EQ(rows[24].substr(0, 1), "Y");
        // Row 25 is the true Z; rows 26 to 30 have no letter left and repeat it.
        for (size_t i = 25; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].substr(0, 1), "Z") << i;
        dialog.EndDialog(2);
    });
}

TEST_F(MidiDeviceDialogTest, ApplyWithNothingCheckedChecksRowZeroAndStoresItsFullName)
{
    if (!Started())
        GTEST_SKIP();
    // The instance is reached through Get() and freed in TearDown. It starts with mask 0, so the
    // 0x2 found at the end must come from Apply.
    new MidiPortManager({}, 0);
    Run([](CMidiDeviceDialog& dialog) {
        for (int i = 0; i < dialog.m_deviceList.GetCount(); ++i)
            dialog.m_deviceList.SetCheck(i, FALSE);
        dialog.GetDialogWidget()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
        EXPECT_EQ(Checked(dialog), "A");
        // Row 0 stands for bit 1 of the mask, not bit 0.
        EXPECT_EQ(dialog.m_portMask, 0x2u);
        dialog.EndDialog(2);
    });
    // The dialog was closed as cancelled, so Apply itself did the storing. The row reads
    // "A\tSoundfont", but the profile name puts the letter last.
    EXPECT_STREQ(Stored(), "Soundfont A\n");
    // The port manager took the new map (whether the synthesizer found an
    // audio device or not).
    EXPECT_EQ(MidiPortManager::Get()->GetPortMask(), 0x2u);
}

TEST_F(MidiDeviceDialogTest, CancelStoresNothingAndRefreshRereadsTheProfile)
{
    if (!Started())
        GTEST_SKIP();
    ASSERT_TRUE(AfxGetApp()->WriteProfileString("Midi Devs", "OutDevNames", "Port Two\n"));
    Run([](CMidiDeviceDialog& dialog) {
        EXPECT_EQ(Checked(dialog), "G");
        dialog.m_deviceList.SetCheck(0, TRUE);
        dialog.GetDialogWidget()->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->click();
        EXPECT_EQ(Checked(dialog), "G");
        // Leaves an unsaved check behind, so that the comparison after closing has something to
        // catch.
        dialog.m_deviceList.SetCheck(1, TRUE);
        dialog.EndDialog(2);
    });
    EXPECT_STREQ(Stored(), "Port Two\n");
}

} // namespace miditesteditor
