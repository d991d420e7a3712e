/*
 * Checks that one call to InstallScoreFileServices connects the score document, the dialogs and
 * the MIDI parts through their hooks. The fixture empties most of these seams, installs the
 * services and afterwards puts the earlier values back, so what a test finds in an emptied seam
 * comes from the installation. Some tests inspect a registered hook or call it directly. Others
 * build a document or a property set, run a command and let a modal answer hook stand in for the
 * user; that hook examines the real dialog and then closes it.
 */
#include "ScoreFileServices.h"
#include "Recognition/Job/RecogJob.h"
#include "Dialogs/DrumSetDlg.h"

#include "AppCommandHooks.h"
#include "AppServices.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "IO/Document/SystemTemplates.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Score.h"
#include "IO/InstrumentNames.h"
#include "LayoutDialogs/PropertiesManagerDlg.h"
#include "Dialog.h"
#include "MIDI/NativeSounds/Vst/VstDevice.h"
#include "MIDI/NativeSounds/VstPluginsModel.h"
#include "MainFrameSeams.h"
#include "SettingsCatalogue.h"
#include "MIDI/Conversion/TranscriptionScratch.h"
#include "MIDI/Dialogs/MidiConsole.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiTranscriber.h"
#include "PreferencesCatalogue.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include <gtest/gtest.h>
#include "support/ScopedGuiApp.h"
#include "support/ScopedUserDataFolder.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Installs the services for one test and puts every seam back afterwards.
class ScoreFileServicesTest : public ::testing::Test
{
protected:
    // The setters return the value they replace, so passing null or an empty object both saves the
    // old hook and clears the seam. This has to come before the installation: done afterwards, it
    // would save the newly installed hooks and then remove them.
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        // The command hooks and the global application pointer are copied without being cleared,
        // so here the installation works on top of what was already set.
        m_oldHooks = GetAppCommandHooks();
        m_oldLoader = SetInstrumentNamesLoader(nullptr);
        m_oldNames = SetInstrumentTemplateNamesHook(nullptr);
        m_oldDocument = SetDocumentPropertiesHook(nullptr);
        m_oldProgramNames = SetMidiProgramNameFunction(nullptr);
        m_pOldApp = GetGlobalApp();
        m_oldPreferences = SetPropertiesManagerDialogFactory(nullptr);
        m_oldSwatches = SetPropertyColorSwatchPainter(nullptr);
        m_oldPreferenceServices = SetPropertiesManagerServices({});
        // The services register the recognition; later tests see none.
        m_oldRecognition = SetRecogJobEngineFactory({});
        m_oldRecognitionDialog = SetRecognitionDialog({});
        InstallScoreFileServices();
    }
    void TearDown() override
    {
        SetAppCommandHooks(m_oldHooks);
        SetInstrumentNamesLoader(m_oldLoader);
        SetInstrumentTemplateNamesHook(m_oldNames);
        SetDocumentPropertiesHook(m_oldDocument);
        SetMidiProgramNameFunction(m_oldProgramNames);
        // GetGlobalApp returns a reference to the pointer, which is why it can be assigned. A test
        // may have pointed it at an object on its own stack, which no longer exists by now, so the
        // old pointer must come back.
        GetGlobalApp() = m_pOldApp;
        SetPropertiesManagerDialogFactory(m_oldPreferences);
        SetPropertyColorSwatchPainter(m_oldSwatches);
        SetPropertiesManagerServices(m_oldPreferenceServices);
        SetRecogJobEngineFactory(m_oldRecognition);
        SetRecognitionDialog(m_oldRecognitionDialog);
        // Loaded instrument names are state outside the seams, so restoring the hooks would not
        // remove them; they are reset separately for the next test.
        instnames::ResetUserInstrumentNames();
    }

    AppCommandHooks m_oldHooks;
    InstrumentNamesLoader m_oldLoader;
    InstrumentTemplateNamesHook m_oldNames;
    DocumentPropertiesHook m_oldDocument;
    MidiProgramNameFunction m_oldProgramNames = nullptr;
    IPropertiesOwner* m_pOldApp = nullptr;
    PropertiesManagerDialogFactory m_oldPreferences;
    PropertyColorSwatchPainter m_oldSwatches;
    PropertiesManagerServices m_oldPreferenceServices;
    RecogJobEngineFactory m_oldRecognition;
    RecognitionDialog m_oldRecognitionDialog;
};

TEST_F(ScoreFileServicesTest, StartUpReadsTheUserNamesThroughTheSeam)
{
    IPropertiesOwner app;
    app.CreateSettingSet(false);
    // The setting for the names file is registered on the local application object before that
    // object becomes the global one, so it is in place when the names are loaded.
    app.RegisterString(instnames::kSettingUserNamesFile, false, CString(), false);
    GetGlobalApp() = &app;
    // The reset drops names that an earlier load may have left, so the two lookups below depend on
    // this load.
    instnames::ResetUserInstrumentNames();
    LoadUserInstrumentNames();
    EXPECT_STREQ(instnames::GetInstrumentName(0, 6), "Grand Piano");
    EXPECT_STREQ(instnames::GetInstrumentListEntry(35, 12), "Acou Bass Drum");
}

TEST_F(ScoreFileServicesTest, TemplateNamesProgramNamesAndDocumentOptions)
{
    // The entry already in the list shows that the hook appends: it stays at index 0 and 69
    // template names follow, 70 in all. The template at index 10 is therefore the tenth one.
    std::vector<CString> names{CString("before")};
    ASSERT_TRUE(GetAppCommandHooks().instrumentTemplateNames);
    GetAppCommandHooks().instrumentTemplateNames(names);
    ASSERT_EQ(names.size(), 70u);
    EXPECT_STREQ(names[0], "before");
    EXPECT_STREQ(names[10], "Nylon Guitar");

    // The comparison is exact, and the two blanks before Piano belong to the expected name.
    EXPECT_STREQ(GetMidiProgramName(5, 5), "FM Electric  Piano");
    EXPECT_STREQ(GetMidiProgramName(0, 127), "Gun Shot");

    // The program options hold the shared document catalogue, and the
    // instrument combo boxes of the MIDI page list the templates.
    IPropertiesOwner owner;
    RegisterPreferences(owner);
    EXPECT_NE(owner.GetOptionSet()->Find(8253), nullptr);
    EXPECT_NE(owner.GetOptionSet()->Find(8300), nullptr);
    // This id must be absent, so the test also notices if more than the expected options are
    // registered.
    EXPECT_EQ(owner.GetOptionSet()->Find(8321), nullptr);
    const CPropertyItem* pInstrument = owner.GetOptionSet()->Find(1873);
    ASSERT_NE(pInstrument, nullptr);
    // Calling back() on an empty vector is undefined, so the check has to stop the test before the
    // next line.
    ASSERT_FALSE(pInstrument->GetControls().empty());
    const PropertyControl& combo = *pInstrument->GetControls().back();
    // These are the same 69 templates as above, now without the extra first entry, so indexes are
    // one lower than in the names list.
    ASSERT_EQ(combo.m_texts.size(), 69u);
    EXPECT_STREQ(combo.m_texts[2], "Electric Piano");
}

// The VST device of slot 4, its set-up dialog and its default plug-in lists
// are the program's.
TEST_F(ScoreFileServicesTest, TheVstDeviceAndItsSetUpAreRegistered)
{
    // Setting null is the way to get at the registered factory, since the setter hands back the
    // old one. The same factory is put back below, once the device it made has been destroyed.
    const VstDeviceFactory factory = SetVstDeviceFactory(nullptr);
    ASSERT_TRUE(factory);
    std::unique_ptr<CNativeSoundsDevice> pDevice(factory(4));
    // A dynamic_cast of a null pointer gives null, so this one check covers both a factory that
    // makes nothing and one that makes another kind of device.
    EXPECT_NE(dynamic_cast<CVstDevice*>(pDevice.get()), nullptr);
    pDevice.reset();
    SetVstDeviceFactory(factory);

    const auto& setup = GetMainFrameDialogHooks().runPlaybackSetupDialog;
    ASSERT_TRUE(setup);
    // target returns null unless the std::function holds exactly this type, a plain function
    // pointer. Registering a lambda that forwards to the same function would fail here. The
    // comparison proves which dialog is registered without opening it.
    ASSERT_NE(setup.target<INT_PTR (*)()>(), nullptr);
    EXPECT_EQ(*setup.target<INT_PTR (*)()>(), &RunVstPlaybackSetupDialog);

    const VstSettingsDefaultsHook defaults = SetVstSettingsDefaultsHook(nullptr);
    EXPECT_TRUE(defaults);
    SetVstSettingsDefaultsHook(defaults);
}

// Every application-side hook of the score document whose owner is part of
// the program is registered.
TEST_F(ScoreFileServicesTest, TheDocumentsApplicationHooksAreRegistered)
{
    // A hook converts to true when a function is stored in it. Most are checked in this way alone,
    // and a few harmless ones are also called.
    const ScoreDocumentAppHooks& app = GetScoreDocumentAppHooks();
    EXPECT_TRUE(app.isApplicationBusy);
    EXPECT_TRUE(app.showDocumentView);
    EXPECT_TRUE(app.documentsChanged);
    EXPECT_TRUE(app.openDocumentFile && app.notifyViewActivated && app.countDocuments);
    // Without an application object nothing is busy.
    EXPECT_FALSE(app.isApplicationBusy());
    const ScoreDocumentCommandHooks& commands = GetScoreDocumentCommandHooks();
    EXPECT_TRUE(commands.hasActiveView);
    EXPECT_TRUE(commands.bringViewToTop);
    EXPECT_TRUE(commands.runDrumTrackDialog);
    EXPECT_TRUE(commands.runNewViewDialog);
    EXPECT_TRUE(app.openMidiView);
    // The playback styles the Swing and Randomizer commands add.
    ASSERT_TRUE(commands.newSwingStyle && commands.newRandomStyle);
    // A style is given up through Release rather than delete, so the unique_ptr gets a deleter
    // that calls it, also when a check ends the test early.
    std::unique_ptr<CMidiStyle, void (*)(CMidiStyle*)> swing(commands.newSwingStyle(),
                                                             [](CMidiStyle* p) { p->Release(); });
    EXPECT_EQ(swing->GetKind(), MIDIGROUP_STYLE_SWING);
    std::unique_ptr<CMidiStyle, void (*)(CMidiStyle*)> random(commands.newRandomStyle(5, 15),
                                                              [](CMidiStyle* p) { p->Release(); });
    EXPECT_EQ(random->GetKind(), MIDIGROUP_STYLE_RANDOM);
    // The kind alone is not enough: the random style must also offer the IMidiRandomStyle
    // interface.
    EXPECT_NE(dynamic_cast<IMidiRandomStyle*>(random.get()), nullptr);
    // MIDI transcription and its private score.
    EXPECT_NE(GetMidiTranscriber(), nullptr);
    EXPECT_NE(GetTranscriptionScratchMaker(), nullptr);
}

TEST_F(ScoreFileServicesTest, TheMidiConsoleAnswersTheDocumentsConsoleCommands)
{
    // The checks for stored functions come first, because calling an empty std::function throws.
    const ScoreDocumentCommandHooks& h = GetScoreDocumentCommandHooks();
    EXPECT_TRUE(h.consoleExists && h.consoleMidi && h.closeConsole && h.setConsoleDocument);
    EXPECT_TRUE(h.createConsole && h.showConsole && h.consoleProxyViewOf && h.removeConsoleProxyView);
    EXPECT_TRUE(h.notifyMiniConsole && h.playbackRangeMidi && h.updatePlaybackRangeControls);
    // No console yet: none exists and no document holds its proxy.
    EXPECT_FALSE(h.consoleExists());
    EXPECT_EQ(h.consoleMidi(), nullptr);
    EXPECT_FALSE(h.consoleProxyViewOf(nullptr));
    // The notices go to the console and the mini console; a new device map
    // reopens the console.
    const MidiConsoleNotifier::NotifyHook notify = MidiConsoleNotifier::SetNotifyHook(nullptr);
    EXPECT_EQ(notify, &RouteMidiConsoleNotice);
    MidiConsoleNotifier::SetNotifyHook(notify);
    const DeviceMapHook reopen = SetMidiConsoleReopenHook(nullptr);
    EXPECT_NE(reopen, nullptr);
    reopen(); // without a console it does nothing
    SetMidiConsoleReopenHook(reopen);
    const MidiNotificationRouter router = SetMidiNotificationRouter({});
    EXPECT_TRUE(router);
    SetMidiNotificationRouter(router);
}

} // namespace

namespace {

// Every property set runs the preferences dialog, which paints colour swatches.
TEST_F(ScoreFileServicesTest, PropertySetsRunThePreferencesDialog)
{
    // Widgets need a running Qt application object, so it is created before the dialog and, as the
    // first local, destroyed last.
    bvtest::ScopedGuiApp app;
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.SetOptionSetTitle("Program Preferences");
    owner.BeginPropertyPage(50001);
    // The colour is stored with red in the lowest byte, so 0x0000CC means red 0xCC = 204 with no
    // green or blue. The swatch is expected to show QColor(204, 0, 0).
    owner.RegisterDword(1555, false, 0x0000CC);
    owner.AddStaticText(0, CRect(0, 0, 10, 10), 1);
    owner.AddPushButton(0, CRect(0, 0, 10, 10), 2, 0, 0);
    bool bSeen = false;
    // The hook answers in place of a user. Its ASSERT lines leave only the lambda and not the
    // test, so bSeen is checked again at the end to show that the properties manager really came
    // up.
    DoModalAnswerHook old = SetDoModalAnswerHook([&bSeen](CDialog& dialog) {
        auto* pManager = dynamic_cast<CDialogPropertiesManager*>(&dialog);
        ASSERT_NE(pManager, nullptr);
        bSeen = true;
        QWidget* pSwatch = pManager->GetDialogWidget()->findChild<QWidget*>("color2Voice");
        ASSERT_NE(pSwatch, nullptr);
        EXPECT_EQ(pSwatch->palette().color(QPalette::Window), QColor(204, 0, 0));
        dialog.EndDialog(2);
    });
    // The 2 given to EndDialog, the standard Cancel code, has to come back through
    // ShowPropertiesManager.
    EXPECT_EQ(owner.ShowPropertiesManager(nullptr, false, -1), 2);
    // The lambda refers to a local variable, so it must not stay installed after the test returns.
    SetDoModalAnswerHook(old);
    EXPECT_TRUE(bSeen);
}

} // namespace

namespace {

// The editing context's percussion map is the real dialog, opened on the
// tab of the staff's line count.
TEST_F(ScoreFileServicesTest, ThePercussionMapIsTheRealDialog)
{
    bvtest::ScopedGuiApp app;
    bvtest::ScopedUserDataFolder folder;
    QString title;
    // No tab has the index -1, so a hook that never ran cannot be mistaken for the first tab.
    int nTab = -1;
    DoModalAnswerHook old = SetDoModalAnswerHook([&](CDialog& dialog) {
        ASSERT_NE(dynamic_cast<CDrumSetDlg*>(&dialog), nullptr);
        // The title and the tab are read while the dialog is open and checked after it has closed.
        title = dialog.GetDialogWidget()->windowTitle();
        nTab = dialog.GetDialogWidget()->findChild<QTabWidget*>("tab1")->currentIndex();
        dialog.EndDialog(2);
    });
    DrumSetDialogValues values;
    // Tabs count from 0, so a staff of three lines is expected on the tab with index 2.
    values.nLines = 3;
    EXPECT_EQ(GetScoreEditDialogs().drumSet(values), 2);
    SetDoModalAnswerHook(old);
    EXPECT_EQ(title, QStringLiteral("Percussion map"));
    EXPECT_EQ(nTab, 2);
}

// The MIDI view commands run the real "MIDI Views" dialog through the
// registered hook, preset to their kind; Cancel opens nothing.
TEST_F(ScoreFileServicesTest, TheMidiViewCommandsRunTheNewViewDialog)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(GetScoreDocumentCommandHooks().runNewViewDialog);
    SystemTemplateLibrary library;
    InitScoreDocumentResources();
    library.Load();
    // The template is looked up by name, so the test does not depend on its position in the
    // library.
    const int nIndex = library.FindByName("IDR_ST_SYSTEM_PIANO");
    // This answers the new score dialog without showing it: it picks the template and returns true
    // to accept.
    SetNewScoreDialog([nIndex](NewScoreRequest& request) {
        request.choices.templateIndex = nIndex;
        return true;
    });
    auto pDoc = std::make_unique<CBrevisto4Doc>();
    // The result is kept and checked only after the dialog hook has been cleared, so a failure
    // here cannot leave the hook installed for later tests.
    const BOOL bMade = pDoc->OnNewDocument();
    SetNewScoreDialog({});
    ASSERT_TRUE(bMade);
    // The commands below concern MIDI views, so the document must have its MIDI data first.
    ASSERT_NE(pDoc->GetMidi(), nullptr);

    std::vector<std::string> seen;
    std::vector<int> kinds;
    DoModalAnswerHook old = SetDoModalAnswerHook([&](CDialog& dialog) {
        // The class name is recorded for each dialog, so the final comparison shows both how many
        // dialogs came up and that all were of the same class.
        seen.push_back(dialog.GetRuntimeClass()->m_lpszClassName);
        auto* pCombo = dialog.GetDialogWidget()->findChild<QComboBox*>("comboBox");
        ASSERT_NE(pCombo, nullptr);
        kinds.push_back(pCombo->currentIndex());
        dialog.EndDialog(2);
    });
    // The piano roll command presets entry 0 and the event list command entry 1. The general
    // command comes up with entry 0 as well, which gives the expected 0, 1, 0.
    pDoc->OnOpenPianoRoll();
    pDoc->OnOpenEventList();
    pDoc->OnNewMidiView();
    SetDoModalAnswerHook(old);
    EXPECT_EQ(seen, (std::vector<std::string>(3, "CMidiNewView")));
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0}));
    // A null first position means that the document's view list is empty, so none of the three
    // cancelled dialogs created a view.
    POSITION pos = pDoc->GetFirstViewPosition();
    EXPECT_EQ(pos, nullptr);
}

// The document's default-tempo command runs the real Tempo dialog through
// the registered hook; OK is one undo step.
TEST_F(ScoreFileServicesTest, TheDefaultTempoCommandRunsTheTempoDialog)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(GetScoreDocumentCommandHooks().runTempoDialog);
    SystemTemplateLibrary library;
    InitScoreDocumentResources();
    library.Load();
    const int nIndex = library.FindByName("IDR_ST_SYSTEM_PIANO");
    SetNewScoreDialog([nIndex](NewScoreRequest& request) {
        request.choices.templateIndex = nIndex;
        return true;
    });
    auto pDoc = std::make_unique<CBrevisto4Doc>();
    const BOOL bMade = pDoc->OnNewDocument();
    SetNewScoreDialog({});
    ASSERT_TRUE(bMade);
    ASSERT_NE(pDoc->GetScore(), nullptr);
    // The starting tempo is checked first, since the converted value expected below holds only for
    // quarter notes at 120.
    ASSERT_EQ(pDoc->GetScore()->GetDefaultTempo(), (ScoreTempo{4, 0, 120}));

    std::string seen;
    DoModalAnswerHook old = SetDoModalAnswerHook([&seen](CDialog& dialog) {
        seen = dialog.GetRuntimeClass()->m_lpszClassName;
        auto* pCombo = dialog.GetDialogWidget()->findChild<QComboBox*>("comboBox");
        ASSERT_NE(pCombo, nullptr);
        // Only the note value is changed; no number is entered. The 60 expected later must
        // therefore come from the dialog, which halves the count when the beat becomes twice as
        // long.
        pCombo->setCurrentIndex(3);
        // Clicking the real OK button, instead of calling EndDialog, sends the change through the
        // dialog's own handling.
        dialog.GetDialogWidget()->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    // The count is taken just before the command, so undo steps already in the history do not
    // affect the result.
    const int nUndoBefore = pDoc->GetHistory().UndoCount();
    pDoc->OnDefaultTempo();
    SetDoModalAnswerHook(old);
    EXPECT_EQ(seen, "CTempoDlg");
    // Quarter 120 as half notes: 60.
    EXPECT_EQ(pDoc->GetScore()->GetDefaultTempo(), (ScoreTempo{3, 0, 60}));
    EXPECT_EQ(pDoc->GetHistory().UndoCount(), nUndoBefore + 1);
    // Groups are numbered from 0, so the newest is at the count minus one. Its name id shows that
    // the added step belongs to this command.
    EXPECT_EQ(pDoc->GetHistory().GetGroup(pDoc->GetHistory().UndoCount() - 1)->GetNameId(), 44098);
}

} // namespace
