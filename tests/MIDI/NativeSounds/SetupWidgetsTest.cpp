// The FluidSynth setup page, the soundfont library dialog and the generic
// plug-in list model and page.
#include "NativeSoundsTestSupport.h"

#include "MIDI/NativeSounds/NativePluginsManagerWidget.h"
#include "MIDI/NativeSounds/PlaybackSetupWidgets.h"
#include "ui_CFluidSynthPlaybackSetupWidget.h"
#include "ui_CFluidSynthSoundfontsLibraryDlg.h"
#include "ui_CNativePluginsManagerWidget.h"

#include "CommonDialogs.h"
#include "WinApi/TextEncoding.h"

#include <QListView>
#include <QPushButton>

using namespace bv;
using namespace soundtest;

namespace {

using FluidPageTest = SoundTest;

std::string Setting(IPropertiesOwner& owner, int nId, const char* pszKey)
{
    CFluidSynthSettingsManager settings(nId);
    settings.Parse(owner.GetSettingString(UINT(nId)).GetString());
    return settings.Get(pszKey);
}

TEST_F(FluidPageTest, SwitchingDevicesStoresTheFirstAndShowsTheSecond)
{
    SetString(8380, "synth.gain:0.4;synth.midi-bank-select:xg;synth.chorus.nr:5");
    SetString(8379, "SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2");
    CFluidSynthPlaybackSetupWidget page;
    Ui::CFluidSynthPlaybackSetupWidget* ui = page.GetForm();
    page.Load();
    const int nBankChoices = ui->comboBoxMidiBank->count();
    EXPECT_GE(nBankChoices, 4) << "gs, gm, xg, mma";
    EXPECT_EQ(ui->comboBoxMidiBank->currentText(), "gs");
    EXPECT_DOUBLE_EQ(ui->spinBoxSynthGain->value(), 1.0);
    EXPECT_EQ(ui->spinBoxChorusVoices->value(), 3);
    EXPECT_TRUE(ui->checkChorusEnable->isChecked());
    ASSERT_EQ(ui->listWidgetSoundfonts->count(), 3);
    EXPECT_EQ(ui->listWidgetSoundfonts->currentRow(), 0) << "device 0 plays FluidR3";
    EXPECT_EQ(ui->listWidgetSoundfonts->item(0)->text(), "FluidR3_GM.sf2");
    EXPECT_TRUE(ui->listWidgetSoundfonts->item(0)->toolTip().isEmpty()) << "no tip for a default soundfont";

    ui->spinBoxSynthGain->setValue(0.7);
    ui->comboBoxMidiBank->setCurrentText("gm");
    ui->checkChorusEnable->setChecked(false);
    ui->listWidgetSoundfonts->setCurrentRow(2);
    page.Apply();
    page.SetDevice(8380, 8379);

    EXPECT_EQ(Setting(m_owner, 8364, "synth.gain"), "0.700000");
    EXPECT_EQ(Setting(m_owner, 8364, "synth.midi-bank-select"), "gm");
    EXPECT_EQ(Setting(m_owner, 8364, "synth.chorus.active"), "0");
    EXPECT_EQ(GetString(8363), "GeneralUser_GS_v1.442.sf2");
    EXPECT_DOUBLE_EQ(ui->spinBoxSynthGain->value(), 0.4);
    EXPECT_EQ(ui->comboBoxMidiBank->currentText(), "xg");
    EXPECT_EQ(ui->spinBoxChorusVoices->value(), 5);
    EXPECT_FALSE(ui->checkChorusEnable->isChecked());
    EXPECT_EQ(ui->listWidgetSoundfonts->currentRow(), 1);
    EXPECT_EQ(ui->comboBoxMidiBank->count(), nBankChoices) << "the choices are not repeated";
}

TEST_F(FluidPageTest, MissingKeysShowZeroAndApplyWritesThem)
{
    SetString(8364, "synth.gain:0.5;my.own.key:7");
    SetString(8363, "/somewhere/else.sf2");
    CFluidSynthPlaybackSetupWidget page;
    Ui::CFluidSynthPlaybackSetupWidget* ui = page.GetForm();
    page.Load();
    EXPECT_EQ(ui->spinBoxChorusVoices->value(), 0);
    EXPECT_EQ(ui->listWidgetSoundfonts->currentRow(), 0) << "a soundfont not in the library";
    page.Apply();
    EXPECT_EQ(Setting(m_owner, 8364, "synth.chorus.nr"), "0");
    EXPECT_EQ(Setting(m_owner, 8364, "my.own.key"), "7") << "keys the page does not show stay";
    EXPECT_EQ(GetString(8363), "FluidR3_GM.sf2");
}

TEST_F(FluidPageTest, LibraryDialogAddsRemovesResetsAndSavesOnOk)
{
    FileDialogAnswerHook oldFiles = SetFileDialogAnswerHook([](FileDialogRequest& request) {
        request.chosen = QStringList{"/my/fonts/Piano.sf2"};
    });
    const DoModalAnswerHook oldModal = SetDoModalAnswerHook([](CDialog& dialog) {
        auto* pLibrary = dynamic_cast<CFluidSynthSoundfontsLibraryDlg*>(&dialog);
        ASSERT_NE(pLibrary, nullptr);
        Ui::CFluidSynthSoundfontsLibraryDlg* ui = pLibrary->GetForm();
        ASSERT_EQ(ui->listWidgetSoundfonts->count(), 3);
        ui->btnAddSoundfont->click();
        ui->btnAddSoundfont->click();
        ui->listWidgetSoundfonts->setCurrentRow(1);
        ui->btnRemoveSoundfont->click();
        ASSERT_EQ(ui->listWidgetSoundfonts->count(), 4);
        EXPECT_EQ(ui->listWidgetSoundfonts->item(3)->toolTip(), "/my/fonts/Piano.sf2");
        pLibrary->OnOK();
    });
    SetString(8363, "/my/fonts/Piano.sf2");
    CFluidSynthPlaybackSetupWidget page;
    page.Load();
    page.GetForm()->btnSoundfontLibrary->click();
    EXPECT_EQ(GetString(8392), "FluidR3_GM.sf2;GeneralUser_GS_v1.442.sf2;/my/fonts/Piano.sf2;/my/fonts/Piano.sf2");
    EXPECT_EQ(page.GetForm()->listWidgetSoundfonts->count(), 4);
    EXPECT_EQ(page.GetForm()->listWidgetSoundfonts->currentRow(), 2);

    // Reset writes the defaults at once, even when the dialog is cancelled.
    SetDoModalAnswerHook([](CDialog& dialog) {
        auto* pLibrary = dynamic_cast<CFluidSynthSoundfontsLibraryDlg*>(&dialog);
        ASSERT_NE(pLibrary, nullptr);
        pLibrary->GetForm()->btnDefault->click();
        dialog.EndDialog(2);
    });
    page.OpenLibrary();
    EXPECT_EQ(GetString(8392), "FluidR3_GM.sf2;SGM-v2.01-YamahaGrand-Guit-Bass-v2.7.sf2;GeneralUser_GS_v1.442.sf2");
    EXPECT_EQ(page.GetForm()->listWidgetSoundfonts->count(), 4) << "cancelled: the page keeps its list";
    SetDoModalAnswerHook(oldModal);
    SetFileDialogAnswerHook(oldFiles);
}

// --- plug-in lists ------------------------------------------------------------

class TestPlugin : public CNativePluginsModel::Plugin
{
public:
    TestPlugin(const char* pszName, std::uint8_t nType)
    {
        name = pszName;
        type = nType;
    }
    std::unique_ptr<Plugin> Clone() const override { return std::make_unique<TestPlugin>(*this); }
};

// Lists stored as "name,type|name,type".
class TestPluginsModel : public CNativePluginsModel
{
public:
    using CNativePluginsModel::CNativePluginsModel;
    void LoadFromString(const CString& strText) override
    {
        Clear();
        for (const std::string& strItem : SplitString(strText.GetString(), '|')) {
            const std::vector<std::string> pieces = SplitString(strItem, ',');
            if (pieces.size() == 2)
                Add(std::make_unique<TestPlugin>(pieces[0].c_str(), std::uint8_t(std::stoi(pieces[1]))));
        }
    }
    CString SaveToString() const override
    {
        std::vector<std::string> items;
        for (int i = 0; i < rowCount(); ++i)
            items.push_back(std::string(At(i)->name.GetString()) + "," + std::to_string(At(i)->type));
        return CString(JoinStrings(items, '|').c_str());
    }
    QString GetToolTip(int nRow) const override { return "tip " + QString::number(nRow); }
};

std::vector<std::string> Names(const CNativePluginsModel& model)
{
    std::vector<std::string> names;
    for (int i = 0; i < model.rowCount(); ++i)
        names.push_back(model.At(i)->name.GetString());
    return names;
}

using PluginsTest = SoundTest;

TEST_F(PluginsTest, ModelKeepsTheActiveInstrumentFirstAndTheRestInByteOrder)
{
    TestPluginsModel model(1824);
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("b", 2)));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("Z", 0)));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("\xC3\xA4", 2)));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("bb", 2)));
    EXPECT_FALSE(model.Add(std::make_unique<TestPlugin>("b", 0))) << "names are unique";
    EXPECT_EQ(Names(model), (std::vector<std::string>{"Z", "b", "bb", "\xC3\xA4"}));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("x", 3)));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("a", 2)));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"x", "Z", "a", "b", "bb", "\xC3\xA4"}));
    EXPECT_TRUE(model.Add(std::make_unique<TestPlugin>("y", 3)));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"y", "Z", "a", "b", "bb", "\xC3\xA4"})) << "one active";

    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "Z");
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ToolTipRole).toString(), "tip 1");
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(model.index(9, 0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.IndexOf("bb"), 4);
    EXPECT_EQ(model.IndexOf("BB"), -1);
    EXPECT_FALSE(model.IndexFor("nope").isValid());
    model.RemoveAt(model.IndexFor("a"));
    model.Remove("nope");
    EXPECT_EQ(model.rowCount(), 5);
    model.Save();
    EXPECT_EQ(GetString(1824), "y,3|Z,0|b,2|bb,2|\xC3\xA4,2");
}

// A plug-in page over two test models.
class TestPluginsPage : public CNativePluginsManagerWidget
{
public:
    void AttachModels() override
    {
        libraryModel = &library;
        activeModel = &active;
        GetForm()->listViewLibrary->setModel(&library);
    }
    void AddPlugin() override { library.Add(std::make_unique<TestPlugin>("Added", 2)); }
    void ResetPlugins() override { library.LoadFromString("Piano,2|Reverb,0"); }

    TestPluginsModel library{8374};
    TestPluginsModel active{1824};
};

TEST_F(PluginsTest, PageMakesTheChosenInstrumentActiveButNoEffect)
{
    SetString(8374, "Organ,2|Piano,2|Reverb,0");
    SetString(1824, "Piano,3|Echo,0");
    TestPluginsPage page;
    page.Load();
    QListView* pView = page.GetForm()->listViewLibrary;
    EXPECT_EQ(pView->currentIndex().row(), 1) << "the active instrument is selected";

    pView->setCurrentIndex(page.library.IndexFor("Organ"));
    page.Apply();
    EXPECT_EQ(Names(page.active), (std::vector<std::string>{"Organ", "Echo"}));
    EXPECT_EQ(page.active.At(0)->type, 3);

    pView->setCurrentIndex(page.library.IndexFor("Reverb"));
    page.Apply();
    EXPECT_EQ(Names(page.active), (std::vector<std::string>{"Organ", "Echo"})) << "an effect is not added";

    page.GetForm()->btnAdd->click();
    pView->setCurrentIndex(page.library.IndexFor("Reverb"));
    page.GetForm()->btnRemove->click();
    EXPECT_EQ(Names(page.library), (std::vector<std::string>{"Added", "Organ", "Piano"}));
    page.GetForm()->btnReset->click();
    EXPECT_EQ(Names(page.library), (std::vector<std::string>{"Piano", "Reverb"}));
    EXPECT_EQ(pView->currentIndex().row(), -1) << "Organ, the active one, is no longer in the library";
}

} // namespace
