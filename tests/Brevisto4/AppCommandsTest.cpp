#include "Brevisto4App.h"
#include "Recognition/Job/RecogJob.h"

#include "AfxExceptions.h"
#include "AppCommandHooks.h"
#include "AppServices.h"
#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "DocumentClasses.h"
#include "DrumPatternServices.h"
#include "MIDI/DrumData.h"
#include "Score/Model/Score.h"
#include "Score/Pagging/ScoreEditDialogs.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "ResourceStrings.h"
#include "ScoreFileServices.h"
#include "SettingsCatalogue.h"
#include "View.h"
#include "WinApi/Profile.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>
#include "support/ProfileAppFixture.h"

#include <QMessageBox>
#include <QAbstractButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Records what an update handler sets.
class AppCmdProbe : public CCmdUI
{
public:
    // Any non-zero BOOL is stored as 1, so the tests can compare with exactly 0 or 1.
    void Enable(BOOL bOn = TRUE) override
    {
        m_nEnabled = bOn ? 1 : 0;
    }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    void SetRadio(BOOL bOn = TRUE) override { m_nRadio = bOn ? 1 : 0; }
    // The text is dropped, so a handler that sets one leaves no trace in the probe.
    void SetText(LPCSTR) override {}

    // In these three fields -1 means the handler never made the call, which differs from a call
    // with FALSE or 0.
    int m_nEnabled = -1;
    int m_nCheck = -1;
    int m_nRadio = -1;
};

// A template that records new-document requests instead of making windows.
class AppCmdRecordingTemplate : public CMultiDocTemplate
{
public:
    // The runtime classes only satisfy the base constructor. The override of OpenDocumentFile
    // makes no document, frame or view from them.
    AppCmdRecordingTemplate()
        : CMultiDocTemplate(0, RUNTIME_CLASS(CBrevisto4Doc), RUNTIME_CLASS(CEMFFrame), RUNTIME_CLASS(CBrevisto4View))
    {
    }
    // Returns null after recording, so the caller sees a request that produced no document.
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override
    {
        // A null path is stored as "<null>", because a std::string must not be built from a null
        // pointer. The pending flags are copied now, since a later command or the test itself may
        // change them before the check.
        m_calls.push_back({lpszPathName ? std::string(lpszPathName) : std::string("<null>"), bMakeVisible != FALSE,
                           GetBrevistoApp() ? GetBrevistoApp()->PendingActionFlags : 0});
        return nullptr;
    }
    struct Call
    {
        std::string path;
        bool bVisible;
        DWORD flagsAtCall;
    };
    std::vector<Call> m_calls;
};

// A view without a window that counts the refreshes it receives.
class AppCmdCountingView : public CView
{
public:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM lHint, CObject* pHint) override
    {
        ++m_nUpdates;
        m_lLastHint = lHint;
        m_pLastHint = pHint;
    }
    // The count is never reset, so a test compares it with a value taken before the command.
    int m_nUpdates = 0;
    // Starts at a value other than 0, so that a recorded hint of 0 must have come from a real
    // OnUpdate.
    LPARAM m_lLastHint = -1;
    // A non-null start value that is only compared and never dereferenced. It lets a test tell a
    // null hint that was received from no update at all.
    CObject* m_pLastHint = reinterpret_cast<CObject*>(1);
};

// Wraps the started application with a recorder for message boxes. Tests set m_nNextAnswer before
// a command and read m_boxes after it.
class AppCmdFixture : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates m_app. If the start failed, nothing below
        // is installed, and TearDown checks Started() for the same reason.
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        // As at start-up: templates made from now on belong to the document
        // manager (before it they wait, unowned, for the application).
        m_app->InitApplication();
        // The tests reach settings by number and expect start values, such as 406 for setting 208,
        // without writing them first.
        RegisterSettings(*m_app);
        // The hook holds a pointer to this fixture, so it must be taken out before the fixture is
        // destroyed. It reads m_nNextAnswer at each box, so one answer serves all boxes until the
        // test changes it.
        m_previousBoxHook = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(), box.icon()});
            return m_nNextAnswer;
        });
    }
    void TearDown() override
    {
        // The earlier hook was saved only if SetUp got past its own Started() check, so it is put
        // back under the same condition.
        if (Started())
            SetMessageBoxAnswerHook(m_previousBoxHook);
        // Commands may have made the playback object; the application's exit
        // would delete it.
        CMidiPlayback::DeleteGlobal();
        ProfileAppFixture::TearDown();
    }

    // Gives the stored profile rather than the application's settings in memory, so a test can
    // check that a value was really written, or plant one there without the application noticing.
    CMacPreferences Store() const { return ProfileStore(); }

    struct Box
    {
        std::string caption;
        std::string text;
        QMessageBox::Icon icon;
    };
    // Boxes are kept in the order shown. A test that checks a second command clears them first.
    std::vector<Box> m_boxes;
    int m_nNextAnswer = QMessageBox::Ok;
    MessageBoxAnswerHook m_previousBoxHook;
};

// ---------------------------------------------------------------------------

TEST_F(AppCmdFixture, DisplayModeCommandsWriteAndRefreshOnlyOnChange)
{
    if (!Started())
        return;
    // One open score document with a view that counts refreshes.
    auto* pTemplate = new AppCmdRecordingTemplate;
    // The document manager owns the template from here on, so the test does not delete it.
    m_app->AddDocTemplate(pTemplate);
    auto* pDoc = new CBrevisto4Doc;
    // With automatic deletion off, the document outlives the removal of its last view. The test
    // deletes it itself at the end, and would otherwise delete it twice.
    pDoc->m_bAutoDelete = FALSE;
    pTemplate->AddDocument(pDoc);
    AppCmdCountingView view;
    pDoc->AddView(&view);

    using Handler = void (CBrevisto4App::*)();
    using Update = void (CBrevisto4App::*)(CCmdUI*);
    // One row for each command. nSetting is the number used in memory and profileName the key of
    // the same setting in the store. nValue is what the command writes, and nOther is the value of
    // the opposite command in the pair.
    struct Row
    {
        const char* name;
        Handler handler;
        Update update;
        UINT nSetting;
        const char* profileName;
        int nValue;
        int nOther;
    };
    // The commands come in pairs that share a setting. For the first row, setting 1282 is put to
    // 1, the command turns it to 0, and the key "502" must then hold 0.
    const Row rows[] = {
        {"22417 measure:beat:tick", &CBrevisto4App::OnTimeAsMeasureBeatTick,
         &CBrevisto4App::OnUpdateTimeAsMeasureBeatTick, 1282, "502", 0, 1},
        {"22416 tick number", &CBrevisto4App::OnTimeAsTicks, &CBrevisto4App::OnUpdateTimeAsTicks, 1282, "502", 1, 0},
        {"22414 value", &CBrevisto4App::OnVelocityAsValue, &CBrevisto4App::OnUpdateVelocityAsValue, 1283, "503", 1,
         0},
        {"22415 percent", &CBrevisto4App::OnVelocityAsPercent, &CBrevisto4App::OnUpdateVelocityAsPercent, 1283,
         "503", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from the opposite value makes the first run of the handler a real change, and
        // the item must be unchecked before it.
        m_app->SetSettingInt(row.nSetting, row.nOther);
        AppCmdProbe before;
        (m_app.get()->*row.update)(&before);
        EXPECT_EQ(before.m_nEnabled, 1);
        EXPECT_EQ(before.m_nCheck, 0);

        // Taken anew for each row, since the view keeps counting across rows.
        const int nUpdates = view.m_nUpdates;
        (m_app.get()->*row.handler)();
        EXPECT_EQ(m_app->GetSettingInt(row.nSetting), row.nValue);
        // The default of -7 is no valid value of these settings, so a missing key cannot pass for
        // a written 0 or 1.
        EXPECT_EQ(Store().GetInt("Settings", row.profileName, -7), row.nValue);
        EXPECT_EQ(view.m_nUpdates, nUpdates + 1);
        // A hint of 0 with a null object is the general update, with no detail about what changed.
        EXPECT_EQ(view.m_lLastHint, 0);
        EXPECT_EQ(view.m_pLastHint, nullptr);

        AppCmdProbe after;
        (m_app.get()->*row.update)(&after);
        EXPECT_EQ(after.m_nEnabled, 1);
        EXPECT_EQ(after.m_nCheck, 1);

        // Chosen again: no profile write and no refresh.
        Store().SetInt("Settings", row.profileName, 99);
        (m_app.get()->*row.handler)();
        // The 99 was written straight into the store, while the setting in memory still has the
        // command's value. Had the handler written again, 99 would have been replaced by 0 or 1.
        EXPECT_EQ(Store().GetInt("Settings", row.profileName, -7), 99);
        EXPECT_EQ(view.m_nUpdates, nUpdates + 1);
    }

    // The view is a local object and the document is deleted by hand, so the links are undone
    // first: view from document, then document from template.
    pDoc->RemoveView(&view);
    pTemplate->RemoveDocument(pDoc);
    delete pDoc;
}

TEST_F(AppCmdFixture, ScanInterfaceRadioMarksFollowBit8)
{
    if (!Started())
        return;
    // Gives the radio marks as (own, device). A handler that sets no mark would show as -1 and
    // fail the comparison.
    auto marks = [this]() {
        AppCmdProbe own;
        AppCmdProbe device;
        m_app->OnUpdateOwnScanInterface(&own);
        m_app->OnUpdateDeviceScanInterface(&device);
        return std::make_pair(own.m_nRadio, device.m_nRadio);
    };
    // 406 is 256 + 128 + 16 + 4 + 2, so the bit of value 8 is clear and the own interface is
    // marked. The device command turns it into 414.
    EXPECT_EQ(m_app->GetSettingDword(208), 406u);
    EXPECT_EQ(marks(), std::make_pair(1, 0));

    m_app->OnDeviceScanInterface();
    EXPECT_EQ(m_app->GetSettingDword(208), 406u | 8u);
    EXPECT_EQ(marks(), std::make_pair(0, 1));

    m_app->OnOwnScanInterface();
    EXPECT_EQ(m_app->GetSettingDword(208), 406u);
    EXPECT_EQ(marks(), std::make_pair(1, 0));

    // Changed elsewhere: the marks read the setting, other bits untouched.
    m_app->SetSettingDword(208, 0xF0Fu);
    // 0xF0F contains the bit of value 8, so the device interface is marked. Clearing just that bit
    // gives 0xF07, which shows that the command leaves the others alone.
    EXPECT_EQ(marks(), std::make_pair(0, 1));
    m_app->OnOwnScanInterface();
    EXPECT_EQ(m_app->GetSettingDword(208), 0xF07u);
    EXPECT_EQ(marks(), std::make_pair(1, 0));
}

TEST_F(AppCmdFixture, OpenRecentAndScanCommandsEnableByState)
{
    if (!Started())
        return;
    AppCmdProbe recent;
    m_app->OnUpdateOpenRecent(&recent);
    EXPECT_EQ(recent.m_nEnabled, 0) << "setting 265 is empty";
    // The test creates no file at this path. A setting that is not empty is enough to enable the
    // command.
    m_app->SetSettingString(265, "/scores/last.enf");
    m_app->OnUpdateOpenRecent(&recent);
    EXPECT_EQ(recent.m_nEnabled, 1);

    // Only this one bit is cleared, and set again below, so other pending flags keep their state.
    m_app->PendingActionFlags &= ~kPendingScannerAvailable;
    AppCmdProbe scan;
    AppCmdProbe select;
    m_app->OnUpdateScan(&scan);
    m_app->OnUpdateSelectScanner(&select);
    EXPECT_EQ(scan.m_nEnabled, 0);
    EXPECT_EQ(select.m_nEnabled, 0);

    m_app->PendingActionFlags |= kPendingScannerAvailable;
    m_app->OnUpdateScan(&scan);
    m_app->OnUpdateSelectScanner(&select);
    EXPECT_EQ(scan.m_nEnabled, 1);
    EXPECT_EQ(select.m_nEnabled, 1);
}

TEST_F(AppCmdFixture, NewDocumentsGoToTheirTemplatesWithTheirBits)
{
    if (!Started())
        return;
    // These templates are locals and are not given to the document manager. Only the application's
    // two pointers refer to them, so the pointers are cleared before the test ends.
    AppCmdRecordingTemplate score;
    AppCmdRecordingTemplate midi;
    m_app->m_pScoreTemplate = &score;
    m_app->m_pMidiOverviewTemplate = &midi;

    m_app->OnFileNewMidi();
    ASSERT_EQ(midi.m_calls.size(), 1u);
    EXPECT_TRUE(score.m_calls.empty());
    EXPECT_EQ(midi.m_calls[0].path, "<null>");
    EXPECT_TRUE(midi.m_calls[0].bVisible);
    // Only the one bit is tested, because the flags were not zeroed before this command. Below
    // they are, so the later checks can compare the whole value.
    EXPECT_TRUE(midi.m_calls[0].flagsAtCall & kPendingNewMidiDocument);

    m_app->PendingActionFlags = 0;
    m_app->OnFileNew();
    ASSERT_EQ(score.m_calls.size(), 1u);
    EXPECT_EQ(score.m_calls[0].flagsAtCall, 0u);

    m_app->OnBeginRecognition();
    ASSERT_EQ(score.m_calls.size(), 2u);
    EXPECT_EQ(score.m_calls[1].flagsAtCall, kPendingBeginRecognition);
    // Still the single call from the first command, so neither later command went to the MIDI
    // template.
    EXPECT_EQ(midi.m_calls.size(), 1u);

    m_app->m_pScoreTemplate = nullptr;
    m_app->m_pMidiOverviewTemplate = nullptr;
}

TEST_F(AppCmdFixture, FactoryResetCancelChangesNothingOkWritesTheRequest)
{
    if (!Started())
        return;
    // Cancel must end the command after the question, with no second box.
    m_nNextAnswer = QMessageBox::Cancel;
    m_app->OnResetToFactorySettings();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Reset to Factory Settings");
    EXPECT_EQ(m_boxes[0].text,
              "This will reset all your preferences to default settings.\n\nAre you sure you want to proceed?");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Warning);
    // The default of -1 is returned only while the key is absent, so this shows that nothing was
    // written.
    EXPECT_EQ(Store().GetInt("ResetToFactoryDefault", "ResetToFactoryDefault", -1), -1);

    m_boxes.clear();
    // The same answer serves both boxes, the question and the restart notice that follows.
    m_nNextAnswer = QMessageBox::Ok;
    m_app->OnResetToFactorySettings();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(Store().GetInt("ResetToFactoryDefault", "ResetToFactoryDefault", -1), 1);
    EXPECT_EQ(m_boxes[1].caption, "Reset to Factory Settings");
    EXPECT_EQ(m_boxes[1].text, "You must restart the application for the changes to take effect.");
    EXPECT_EQ(m_boxes[1].icon, QMessageBox::Information);
    // Nothing else changes until the next start.
    EXPECT_EQ(m_app->GetSettingDword(208), 406u);
}

TEST_F(AppCmdFixture, DevelopmentNoticeIsAWarning)
{
    if (!Started())
        return;
    m_app->OnDevelopmentBuild();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Development Build");
    EXPECT_EQ(m_boxes[0].text, "This build is ONLY for development purposes. PLEASE DO NOT MAKE IT PUBLIC AVAILABLE!");
    EXPECT_EQ(m_boxes[0].icon, QMessageBox::Warning);
}

// ---------------------------------------------------------------------------
// Message routing

class AppCmdScriptedPlayback : public CMidiPlayback
{
public:
    // Handle accepts message 1288 only. The other two modes throw for every message, one a
    // standard exception and the other the framework's user exception.
    enum class Mode { Handle, Throw, ThrowFramework };
    explicit AppCmdScriptedPlayback(Mode mode) : m_mode(mode) {}
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Counted before any throw, so failed calls are included.
        ++m_nCalls;
        if (m_mode == Mode::Throw)
            throw std::runtime_error("playback failed");
        if (m_mode == Mode::ThrowFramework)
            AfxThrowUserException();
        return pMsg->message == 1288 ? TRUE : FALSE;
    }
    Mode m_mode;
    int m_nCalls = 0;
};

// Makes sure no playback object exists when a test begins. A factory matters only when the object
// is created, so one left from before would keep the scripted class from being used.
class AppCmdRoutingFixture : public AppCmdFixture
{
protected:
    void SetUp() override
    {
        AppCmdFixture::SetUp();
        if (Started())
            CMidiPlayback::DeleteGlobal();
    }
    void TearDown() override
    {
        if (Started()) {
            // The scripted object is deleted before the earlier factory returns, so no later code
            // finds it as the global playback.
            CMidiPlayback::DeleteGlobal();
            CMidiPlayback::SetFactory(m_previousFactory);
        }
        AppCmdFixture::TearDown();
    }
    // Must be called before the message that creates the playback object. The mode is captured by
    // value because the factory runs after this method has returned.
    void UseMode(AppCmdScriptedPlayback::Mode mode)
    {
        m_previousFactory = CMidiPlayback::SetFactory([mode]() { return new AppCmdScriptedPlayback(mode); });
    }
    CMidiPlayback::Factory m_previousFactory;
};

TEST_F(AppCmdRoutingFixture, SequencerNotificationCreatesThePlaybackObject)
{
    if (!Started())
        return;
    UseMode(AppCmdScriptedPlayback::Mode::Handle);
    MSG other;
    other.message = 275;
    // Message 275 is not routed to playback: the result is 0 and no object is made.
    EXPECT_EQ(m_app->RouteMidiNotification(&other), 0);
    EXPECT_EQ(CMidiPlayback::Get(), nullptr) << "other messages do not make the playback object";

    MSG msg;
    msg.message = 1288;
    EXPECT_NE(m_app->RouteMidiNotification(&msg), 0);
    // The cast succeeds only if the object came from the factory set above.
    auto* pPlayback = dynamic_cast<AppCmdScriptedPlayback*>(CMidiPlayback::Get());
    ASSERT_NE(pPlayback, nullptr);
    EXPECT_EQ(pPlayback->m_nCalls, 1);

    // The full pre-translation reaches the same object, so its count goes from 1 to 2 instead of a
    // new object starting at 1.
    EXPECT_TRUE(m_app->PreTranslateMessage(&msg));
    EXPECT_EQ(pPlayback->m_nCalls, 2);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AppCmdRoutingFixture, ExceptionEscapingPreTranslationShowsCriticalErrorAndCountsAsHandled)
{
    if (!Started())
        return;
    for (auto mode : {AppCmdScriptedPlayback::Mode::Throw, AppCmdScriptedPlayback::Mode::ThrowFramework}) {
        // The object of the previous round must go first, or the new factory would never be asked
        // and the old mode would run again.
        CMidiPlayback::DeleteGlobal();
        CMidiPlayback::SetFactory([mode]() { return new AppCmdScriptedPlayback(mode); });
        m_boxes.clear();
        MSG msg;
        msg.message = 1291;
        // No playback object exists at this point, so message 1291 must have one made by the
        // factory before it can throw. The exception stops inside the call, which returns TRUE.
        EXPECT_TRUE(m_app->PreTranslateMessage(&msg));
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, std::string(res::ResourceStringTable(1176).GetString()));
        EXPECT_EQ(m_boxes[0].icon, QMessageBox::Critical);
    }
}

// ---------------------------------------------------------------------------
// Program-wide services

TEST_F(AppCmdFixture, PlaybackSetupAndMeasureUpdatesReachEveryScoreDocument)
{
    if (!Started())
        return;
    auto* pTemplate = new AppCmdRecordingTemplate;
    m_app->AddDocTemplate(pTemplate);
    CBrevisto4Doc* docs[2] = {new CBrevisto4Doc, new CBrevisto4Doc};
    for (CBrevisto4Doc* pDoc : docs) {
        pDoc->m_bAutoDelete = FALSE;
        pTemplate->AddDocument(pDoc);
    }

    std::vector<CBrevisto4Doc*> marked;
    std::vector<std::pair<CBrevisto4Doc*, bool>> fixed;
    std::vector<CBrevisto4Doc*> laidOut;
    AppCommandHooks hooks;
    // The hooks refer to local vectors, so the previous hooks must be back in place before the
    // test returns.
    hooks.markAllInstrumentsChanged = [&](CBrevisto4Doc* p) { marked.push_back(p); };
    hooks.setFixedChannels = [&](CBrevisto4Doc* p, bool b) { fixed.emplace_back(p, b); };
    hooks.updateAllLayouts = [&](CBrevisto4Doc* p) { laidOut.push_back(p); };
    const AppCommandHooks previous = SetAppCommandHooks(hooks);

    m_app->ApplyPlaybackSetupToAllDocuments();
    // Compares the order too: documents are visited in the order they were added to the template.
    EXPECT_EQ(marked, std::vector<CBrevisto4Doc*>(docs, docs + 2));
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_FALSE(fixed[0].second) << "no VST device in slot 4";

    m_app->UpdateAllScoreMeasures();
    EXPECT_EQ(laidOut, std::vector<CBrevisto4Doc*>(docs, docs + 2));

    SetAppCommandHooks(previous);
    for (CBrevisto4Doc* pDoc : docs) {
        pTemplate->RemoveDocument(pDoc);
        delete pDoc;
    }
}

TEST_F(AppCmdFixture, SaveAllModifiedWithoutDocumentsGoesOn)
{
    if (!Started())
        return;
    EXPECT_TRUE(m_app->SaveAllModified());
    // A template without documents has nothing to save either, so the answer must stay TRUE.
    m_app->AddDocTemplate(new AppCmdRecordingTemplate);
    EXPECT_TRUE(m_app->SaveAllModified());
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(AppCmdFixture, RegistrationKeepsLowerLevelsAheadAndNewestApplicationEntryFirst)
{
    if (!Started())
        return;
    // A manager of its own rather than the shared instance, so that it holds only the entries this
    // test adds.
    BVQtActionManager manager(nullptr);
    std::vector<std::string> runs;
    // Adds an entry for 22416 that accepts any target and notes its tag when run. It stands for
    // entries registered before the application's own.
    auto preset = [&](int nKind, const char* tag) {
        CommandRegistration reg;
        reg.nID = 22416;
        reg.nTargetKind = nKind;
        reg.accepts = [](CCmdTarget*) { return true; };
        reg.handler = [&runs, tag](CCmdTarget*) { runs.push_back(tag); };
        manager.Register(reg);
    };
    // The application entry goes in before the frame entry, so a list in plain order of
    // registration would fail the checks below.
    preset(CommandTargetApplication, "older application entry");
    preset(CommandTargetFrame, "frame entry");

    CBrevisto4App::RegisterCommandsWith(&manager);

    BVQtAction* pAction = manager.FindAction(22416);
    ASSERT_NE(pAction, nullptr);
    // The expected order is frame entry, new application entry, older application entry. Target
    // kind decides first, and within one kind the newest leads.
    const std::vector<CommandEntry>& entries = pAction->GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].nTargetKind, CommandTargetFrame);
    EXPECT_EQ(entries[1].nTargetKind, CommandTargetApplication);
    EXPECT_TRUE(entries[1].accepts(m_app.get()));
    // A view is also a command target, so this shows that accepts looks at the type of the target
    // and not merely at its presence.
    AppCmdCountingView notTheApplication;
    EXPECT_FALSE(entries[1].accepts(&notTheApplication));
    EXPECT_EQ(entries[2].nTargetKind, CommandTargetApplication);

    // Triggered without a main window (no frame target): the application's
    // entry runs, not the older one.
    m_app->SetSettingInt(1282, 0);
    pAction->trigger();
    // The setting went from 0 to 1, the value the tick number command writes. Together with the
    // empty runs list, this shows that exactly the new entry ran.
    EXPECT_EQ(m_app->GetSettingInt(1282), 1);
    EXPECT_TRUE(runs.empty());

    // Every row of the table has its action, created in table order.
    const int expected[] = {57600, 57601, 32914, 63528, 63529, 63530, 32863, 57606, 32867, 32868, 32949,
                            32950, 22417, 22414, 22415, 32923, 35023, 57664, 356,  334,  648007, 648008,
                            648009, 648010, 648011, 397, 331, 336, 64526, 32769, 32884};
    // 22416 is left out because its action was made by the presets above, before the table was
    // registered, and so stands outside the table's order.
    std::vector<int> ids;
    for (const auto& pEntry : manager.GetActions()) {
        if (pEntry && pEntry->GetCommandID() != 22416)
            ids.push_back(pEntry->GetCommandID());
    }
    EXPECT_EQ(ids, std::vector<int>(std::begin(expected), std::end(expected)));
}

// An application that counts the print set-up requests it receives.
class AppCmdPrintSetupApp : public CBrevisto4App
{
public:
    using CBrevisto4App::CBrevisto4App;
    // Counts the request and then runs the application's own set-up, so the test sees the real
    // behaviour as well as the call.
    void OnFilePrintSetup() override
    {
        ++m_nPrintSetups;
        CBrevisto4App::OnFilePrintSetup();
    }
    int m_nPrintSetups = 0;
};

// Starts the derived application in place of the plain one. It has no message box hook, since it
// does not build on AppCmdFixture.
class AppCmdPrintSetupFixture : public bvtest::ProfileAppFixture<AppCmdPrintSetupApp>
{
};

// The print set-up command is the application's print set-up, which runs no
// dialog.
TEST_F(AppCmdPrintSetupFixture, PrintSetupCommandRunsTheApplicationsPrintSetup)
{
    if (!Started())
        return;
    int nDialogs = 0;
    // Would count and answer any common dialog that opened. It refers to a local counter, so the
    // earlier hook is restored at the end.
    CommonDialogAnswerHook previous = SetCommonDialogAnswerHook([&nDialogs](QDialog&) {
        ++nDialogs;
        return 0;
    });
    BVQtActionManager manager(nullptr);
    CBrevisto4App::RegisterCommandsWith(&manager);
    BVQtAction* pAction = manager.FindAction(57606);
    ASSERT_NE(pAction, nullptr);
    // Goes through the registered action rather than calling the method, so the count proves that
    // command 57606 leads to the virtual OnFilePrintSetup.
    pAction->trigger();
    EXPECT_EQ(m_app->m_nPrintSetups, 1);
    EXPECT_EQ(nDialogs, 0);
    SetCommonDialogAnswerHook(std::move(previous));
}

TEST_F(AppCmdFixture, CommandsAreRegisteredOncePerProcess)
{
    if (!Started())
        return;
    // Here the shared instance is used, as RegisterCommands takes no manager. Calling it twice
    // must have the effect of one call.
    BVQtActionManager* pManager = BVQtActionManager::Instance();
    CBrevisto4App::RegisterCommands();
    CBrevisto4App::RegisterCommands();
    for (int nID : {57600, 32923, 648011, 32884}) {
        BVQtAction* pAction = pManager->FindAction(nID);
        ASSERT_NE(pAction, nullptr) << nID;
        int nApplicationEntries = 0;
        for (const CommandEntry& entry : pAction->GetEntries()) {
            // Entries of other target kinds are skipped, since other code may register for the
            // same command in the shared manager.
            if (entry.nTargetKind == CommandTargetApplication && entry.accepts(m_app.get()))
                ++nApplicationEntries;
        }
        EXPECT_EQ(nApplicationEntries, 1) << nID;
    }
}

// The recognition start reads the application's pending page sets and its
// scan-request and resolution-correction flags.
TEST_F(AppCmdFixture, RecognitionTakesTheQueuedSetsAndFlagsOfTheApplication)
{
    if (!Started())
        return;
    const AppCommandHooks previousCommands = GetAppCommandHooks();
    const RecognitionAppHooks previous = GetRecognitionAppHooks();
    // The engine factory and the dialog are emptied first, so that recognition can be available
    // below only through what InstallScoreFileServices registers.
    const RecogJobEngineFactory previousEngine = SetRecogJobEngineFactory({});
    const RecognitionDialog previousDialog = SetRecognitionDialog({});
    InstallScoreFileServices();
    // A copy is kept for the checks, and the process-wide hooks are restored at once. A failing
    // ASSERT further down then leaves nothing replaced.
    const RecognitionAppHooks hooks = GetRecognitionAppHooks();
    EXPECT_TRUE(IsRecognitionAvailable()) << "the program registers its recognition";
    SetRecogJobEngineFactory(previousEngine);
    SetRecognitionDialog(previousDialog);
    SetRecognitionAppHooks(previous);
    SetAppCommandHooks(previousCommands);
    // Calling an empty function object would throw, so the four hooks are checked before use.
    ASSERT_TRUE(hooks.queuedImageFiles && hooks.isScanRequested && hooks.clearScanRequest &&
                hooks.clearResolutionCorrection);
    EXPECT_TRUE(hooks.queuedImageFiles().empty());
    // The second set also carries a list of two strings. The hook returns one path for each set,
    // so two sets give two entries and that list does not add to them.
    m_app->PendingRecognitionSets = {{"/scans/one.tif", {}}, {"/scans/two.pdf", {"1", "2"}}};
    m_app->ScanRequested = true;
    m_app->ResolutionCorrected = true;
    const std::vector<CString> queued = hooks.queuedImageFiles();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_STREQ(queued[0], "/scans/one.tif");
    EXPECT_STREQ(queued[1], "/scans/two.pdf");
    EXPECT_TRUE(hooks.isScanRequested());
    hooks.clearScanRequest();
    hooks.clearResolutionCorrection();
    EXPECT_FALSE(m_app->ScanRequested);
    EXPECT_FALSE(m_app->ResolutionCorrected);
    // The sets belong to the application and are emptied by the test, since reading them through
    // the hook does not consume them.
    m_app->PendingRecognitionSets.clear();
}

} // namespace

// The program's drum-track hooks: the editing context's dialog entry runs
// the real "Automatic Drum Track", and its "Modify" on a user style opens
// that pattern as a new piano-roll document from the application's style.
TEST_F(AppCmdFixture, ModifyInTheRegisteredDrumTrackDialogOpensThePatternDocument)
{
    if (!Started())
        return;
    res::RegisterResourceStringTable();
    // Patterns are saved below the data directory, so the variable points to a temporary one that
    // is removed when the test ends.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    CDrumData pattern;
    // Loads an existing style and saves it under a new name, which gives the dialog a user style
    // called "Mine" to modify.
    pattern.SetName("Straight 8ths");
    ASSERT_TRUE(pattern.Load(true));
    pattern.SetName("Mine");
    ASSERT_TRUE(pattern.Save());

    InstallDrumPatternServices();
    AppCmdRecordingTemplate pianoRoll;
    m_app->m_pPianoRollTemplate = &pianoRoll;
    // Runs in place of the modal loop: it finds the row of "Mine", selects it and clicks Modify.
    // The row must be selected first, as the button acts on the current style.
    DoModalAnswerHook oldHook = SetDoModalAnswerHook([](CDialog& dialog) {
        EXPECT_EQ(dialog.GetDialogWidget()->windowTitle(), QStringLiteral("Automatic Drum Track"));
        auto* pTable = dialog.GetDialogWidget()->findChild<QTableWidget*>("tableWidgetDrum");
        ASSERT_NE(pTable, nullptr);
        const QList<QTableWidgetItem*> found = pTable->findItems("Mine", Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        pTable->selectRow(found.front()->row());
        dialog.GetDialogWidget()->findChild<QAbstractButton*>("btnModify")->click();
    });
    CScore score;
    DrumTrackDialogValues values;
    values.pScore = &score;
    const INT_PTR nAnswer = GetScoreEditDialogs().drumTrack(values);
    SetDoModalAnswerHook(oldHook);
    // 2125 is the answer of the Modify button. The caller passes it on to drumPatternDocument,
    // which decides by it what to open.
    EXPECT_EQ(nAnswer, 2125);
    EXPECT_TRUE(values.pattern == pattern);

    // Zeroed so that the flags recorded by the template can be compared as a whole.
    m_app->PendingActionFlags = 0;
    GetScoreEditDialogs().drumPatternDocument(nAnswer, values);
    ASSERT_EQ(pianoRoll.m_calls.size(), 1u);
    EXPECT_EQ(pianoRoll.m_calls[0].flagsAtCall, kPendingNewPianoRollWithDrums);
    // The pattern reaches the new document by way of the application's drum data, which must by
    // now equal the chosen style.
    EXPECT_TRUE(*m_app->GetDrumData() == pattern);
    // Other answers open nothing.
    GetScoreEditDialogs().drumPatternDocument(2, values);
    EXPECT_EQ(pianoRoll.m_calls.size(), 1u);
    // "New Pattern" (hidden in the dialog) opens an empty 4-beat pattern.
    m_app->PendingActionFlags = 0;
    // The values still hold the "Mine" pattern, yet 2126 must leave the application's drum data
    // without events and with 4 beats.
    GetScoreEditDialogs().drumPatternDocument(2126, values);
    ASSERT_EQ(pianoRoll.m_calls.size(), 2u);
    EXPECT_EQ(pianoRoll.m_calls[1].flagsAtCall, kPendingNewPianoRollWithDrums | kPendingNewScoreWithDrums);
    EXPECT_FALSE(m_app->GetDrumData()->HasEvents());
    EXPECT_EQ(m_app->GetDrumData()->GetBeats(), 4);
    // The template is a local object, so the application must not keep a pointer to it after the
    // test.
    m_app->m_pPianoRollTemplate = nullptr;
    m_app->PendingActionFlags = 0;
    qputenv("XDG_DATA_HOME", oldHome);
}
