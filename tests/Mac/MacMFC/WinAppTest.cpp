// Application object: recent-file list, profile wrappers, message box,
// recent-file commands, static template adoption.
#include "AfxCmdTarget.h"
#include "AfxExceptions.h"
#include "CmdUI.h"
#include "CommonDialogs.h"
#include "Document/DocManager.h"
#include "Document/DocTemplate.h"
#include "Document/Document.h"
#include "WinApi/Profile.h"
#include "WinApp.h"
#include "Wnd.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include "support/ProfileAppFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Holds copies of the strings, so a record stays valid after the display call returns.
struct ShownBox
{
    std::string text;
    std::string caption;
    UINT type;
};

// The recorder is a free function with no state of its own, so the records sit in a function-local
// static. They outlive a test, which is why SetUp clears them.
std::vector<ShownBox>& appShownBoxes()
{
    static std::vector<ShownBox> s_boxes;
    return s_boxes;
}

int appRecordBox(QWidget*, LPCSTR text, LPCSTR caption, UINT type)
{
    // Null becomes an empty string, because a std::string must not be built from a null pointer.
    // The returned 1 is the answer that AfxMessageBox is later expected to pass on.
    appShownBoxes().push_back({text ? text : "", caption ? caption : "", type});
    return 1;
}

// Application whose document opening is scripted.
class RecentTestApp : public CWinApp
{
public:
    // The name given here is also the caption expected on message boxes.
    RecentTestApp(int& argc, char** argv) : CWinApp("Brevisto App Test", argc, argv) {}

    CDocument* OpenDocumentFile(LPCSTR lpszFileName) override
    {
        // Logged before the outcome is decided, so failed attempts count in m_opened too.
        m_opened.push_back(lpszFileName ? lpszFileName : "");
        // The application's own address serves as a non-null marker for success. It is not a
        // document, so callers may compare it with null but must not dereference it.
        return m_openSucceeds ? reinterpret_cast<CDocument*>(this) : nullptr;
    }

    std::vector<std::string> m_opened;
    bool m_openSucceeds = true;
};

class WinAppProfileTest : public bvtest::ProfileAppFixture<RecentTestApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        // If the base fixture did not start, the display is left untouched.
        if (!Started())
            return;
        appShownBoxes().clear();
        m_previousDisplay = CWinApp::SetMessageBoxDisplay(appRecordBox);
    }

    void TearDown() override
    {
        // The display is set through a static function and would stay in force for later tests, so
        // the previous one is put back before the base fixture is torn down.
        if (m_app)
            CWinApp::SetMessageBoxDisplay(m_previousDisplay);
        ProfileAppFixture::TearDown();
    }

    // Lets tests seed and inspect the stored preferences directly, without going through the
    // application's own wrappers.
    CMacPreferences store() { return ProfileStore(); }

    CWinApp::MessageBoxDisplay m_previousDisplay = nullptr;
};

// Empty slots are returned as empty strings, so the result has as many elements as the list has
// slots and gaps can be compared.
std::vector<std::string> entriesOf(const CRecentFileList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetSize(); ++i)
        out.push_back(static_cast<const char*>(list[i]));
    return out;
}

TEST_F(WinAppProfileTest, RecentListMovesExistingEntriesToTheFront)
{
    CRecentFileList list(0, "Recent File List", "File%d", 4);
    // Added in reverse, since the latest path goes to the front.
    for (const char* p : {"/music/D.enf", "/music/C.enf", "/music/B.enf", "/music/A.enf"})
        list.Add(p);
    ASSERT_EQ(entriesOf(list),
              (std::vector<std::string>{"/music/A.enf", "/music/B.enf", "/music/C.enf", "/music/D.enf"}));

    list.Add("/music/C.enf");
    EXPECT_EQ(entriesOf(list),
              (std::vector<std::string>{"/music/C.enf", "/music/A.enf", "/music/B.enf", "/music/D.enf"}));
    // The list holds four paths, so a fifth distinct one pushes out the last, D.
    list.Add("/music/E.enf");
    EXPECT_EQ(entriesOf(list),
              (std::vector<std::string>{"/music/E.enf", "/music/C.enf", "/music/A.enf", "/music/B.enf"}));
    // Another letter case is the same file: moved, not duplicated.
    list.Add("/MUSIC/a.ENF");
    // The new spelling replaces the old one, and B keeps its place because nothing was really
    // added.
    EXPECT_EQ(entriesOf(list),
              (std::vector<std::string>{"/MUSIC/a.ENF", "/music/E.enf", "/music/C.enf", "/music/B.enf"}));
}

TEST_F(WinAppProfileTest, RecentListRefusesBadPathsAndIgnoresBadIndices)
{
    CRecentFileList list(0, "Recent File List", "File%d", 2);
    for (const std::string& bad : {std::string(), std::string(300, 'x')}) {
        try {
            // The empty string stands for the null case; the other path is too long with its 300
            // characters. Both have to fail with the same cause.
            list.Add(bad.empty() ? nullptr : bad.c_str());
            ADD_FAILURE() << "no exception for a path of " << bad.size();
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::badPath);
            EXPECT_EQ(e->m_lOsError, -1);
            // The exception is thrown as a pointer, so the catcher has to release it through
            // Delete.
            e->Delete();
        }
    }
    list.Add("/a.enf");
    // With two slots the valid indices are 0 and 1, so -1 and 2 lie just outside on either side.
    list.Remove(-1);
    list.Remove(2);
    EXPECT_EQ(entriesOf(list), (std::vector<std::string>{"/a.enf", ""}));
    // Removing an entry empties a slot but does not shrink the list; its size stays 2.
    list.Remove(0);
    EXPECT_EQ(entriesOf(list), (std::vector<std::string>{"", ""}));
    CString name;
    // Slot 0 is empty by now and 5 is out of range; both give FALSE.
    EXPECT_FALSE(list.GetDisplayName(name, 0, nullptr, 0));
    EXPECT_FALSE(list.GetDisplayName(name, 5, nullptr, 0));
}

TEST_F(WinAppProfileTest, WriteListLeavesGapsAndDropsTheOldSection)
{
    // Only positions 2 and 4 are seeded, so loading has to cope with missing keys.
    ASSERT_TRUE(store().SetString("Recent File List", "File2", "/stale.enf"));
    ASSERT_TRUE(store().SetString("Recent File List", "File4", "/stale4.enf"));

    m_app->LoadStdProfileSettings(4);
    CRecentFileList* pList = m_app->m_pRecentFileList;
    ASSERT_NE(pList, nullptr);
    // Key numbers start at 1, so File2 lands at index 1. Missing keys become empty slots; later
    // entries do not move up.
    EXPECT_EQ(entriesOf(*pList), (std::vector<std::string>{"", "/stale.enf", "", "/stale4.enf"}));

    // The pattern is the reverse of the stored one: slots 0 and 2 are filled, while those with
    // stale values are emptied.
    pList->m_arrNames[0] = "/A.enf";
    pList->m_arrNames[1] = "";
    pList->m_arrNames[2] = "/B.enf";
    pList->m_arrNames[3] = "";
    // Leaving the instance is what writes the list back to the preferences.
    EXPECT_EQ(m_app->ExitInstance(), 0);

    EXPECT_STREQ(store().GetString("Recent File List", "File1", "-"), "/A.enf");
    // The default "-" tells a missing key from an empty one. Skipping the empty slot would not be
    // enough, as the stale value would still be read.
    EXPECT_STREQ(store().GetString("Recent File List", "File2", "-"), "-");
    EXPECT_STREQ(store().GetString("Recent File List", "File3", "-"), "/B.enf");
    EXPECT_STREQ(store().GetString("Recent File List", "File4", "-"), "-");

    // Read back in a fresh list.
    CRecentFileList again(0, "Recent File List", "File%d", 4);
    again.ReadList();
    // The key number fixes the slot, so File3 returns at index 2 and the gap before it survives
    // the round trip.
    EXPECT_EQ(entriesOf(again), (std::vector<std::string>{"/A.enf", "", "/B.enf", ""}));
}

TEST_F(WinAppProfileTest, PreviewPagesAreWrittenOnlyWhenNotZero)
{
    ASSERT_TRUE(store().SetInt("Settings", "PreviewPages", 3));
    // A size of 0 creates no recent-file list, but the preview pages are still loaded.
    m_app->LoadStdProfileSettings(0);
    EXPECT_EQ(m_app->m_nPreviewPages, 3);
    EXPECT_EQ(m_app->m_pRecentFileList, nullptr);

    // Zero is not written, so the stored 3 survives the exit.
    m_app->m_nPreviewPages = 0;
    m_app->ExitInstance();
    EXPECT_EQ(store().GetInt("Settings", "PreviewPages", -1), 3);

    m_app->m_nPreviewPages = 2;
    // A second exit on the same object has to work as well, again without a list.
    m_app->ExitInstance();
    EXPECT_EQ(store().GetInt("Settings", "PreviewPages", -1), 2);
}

TEST_F(WinAppProfileTest, ProfileWrappersRoundTripAndNeedBothNames)
{
    EXPECT_TRUE(m_app->WriteProfileInt("Settings", "Zoom", 150));
    EXPECT_EQ(m_app->GetProfileInt("Settings", "Zoom", 0), 150u);
    EXPECT_TRUE(m_app->WriteProfileString("Language", "Code", "de"));
    EXPECT_STREQ(m_app->GetProfileString("Language", "Code", ""), "de");
    const BYTE block[3] = {1, 2, 3};
    EXPECT_TRUE(m_app->WriteProfileBinary("Settings", "Block", block, 3));
    // On success the call allocates the buffer, and the caller has to free it with delete[].
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    ASSERT_TRUE(m_app->GetProfileBinary("Settings", "Block", &pData, &nBytes));
    ASSERT_EQ(nBytes, 3u);
    EXPECT_EQ(pData[2], 3);
    delete[] pData;

    // A null value removes the entry.
    EXPECT_TRUE(m_app->WriteProfileString("Language", "Code", nullptr));
    // The default differs from the stored "de", so getting it back shows that the entry is gone.
    EXPECT_STREQ(m_app->GetProfileString("Language", "Code", "none"), "none");

    // Without an organisation name: defaults, and writes fail.
    m_app->m_strOrgName = "";
    // The store still holds 150 under this key; the default comes back because the organisation
    // name is missing, not because the value is.
    EXPECT_EQ(m_app->GetProfileInt("Settings", "Zoom", 7), 7u);
    EXPECT_STREQ(m_app->GetProfileString("Settings", "Zoom", "dflt"), "dflt");
    EXPECT_FALSE(m_app->WriteProfileInt("Settings", "Zoom", 1));
    EXPECT_FALSE(m_app->GetProfileBinary("Settings", "Block", &pData, &nBytes));
}

TEST_F(WinAppProfileTest, MessageBoxAddsTheExclamationIconWhereTheTypeHasNone)
{
    struct Case
    {
        UINT type;
        UINT shown;
    };
    // The value 0x30 is added when the type has no icon bits, as in 3 becoming 0x33. Types 2 and 5
    // are exceptions and pass unchanged; 0x14 and 0x40 already carry an icon.
    const Case cases[] = {{0, 0x30}, {1, 0x31}, {2, 2}, {3, 0x33}, {4, 0x34}, {5, 5}, {0x14, 0x14}, {0x40, 0x40}};
    for (const Case& c : cases) {
        // Cleared on each round, so index 0 is the box of the current case.
        appShownBoxes().clear();
        EXPECT_EQ(AfxMessageBox("Hello", c.type, 0), 1);
        ASSERT_EQ(appShownBoxes().size(), 1u);
        EXPECT_EQ(appShownBoxes()[0].type, c.shown) << c.type;
        EXPECT_EQ(appShownBoxes()[0].caption, "Brevisto App Test");
        EXPECT_EQ(appShownBoxes()[0].text, "Hello");
    }
    // Without a display nothing is shown and a box with Cancel is cancelled.
    CWinApp::SetMessageBoxDisplay(nullptr);
    // Type 3 offers Yes, No and Cancel, and 2 is the answer for Cancel. TearDown puts the earlier
    // display back.
    EXPECT_EQ(AfxMessageBox("Save?", 3, 0), 2);
}

TEST_F(WinAppProfileTest, RecentFileCommandsOpenTheirEntryAndDropFailures)
{
    m_app->LoadStdProfileSettings(4);
    CRecentFileList* pList = m_app->m_pRecentFileList;
    // Added second to first, so "/first.enf" ends up at index 0.
    pList->Add("/second.enf");
    pList->Add("/first.enf");

    // Ids count up from 57616, so 57617 - 57616 = 1 names the second entry.
    EXPECT_TRUE(m_app->OnOpenRecentFile(57617));
    ASSERT_EQ(m_app->m_opened.size(), 1u);
    EXPECT_EQ(m_app->m_opened[0], "/second.enf");

    m_app->m_openSucceeds = false;
    // The command still returns TRUE when opening fails, as it was handled. The failed path leaves
    // the list and the next one moves up.
    EXPECT_TRUE(m_app->OnOpenRecentFile(57616));
    EXPECT_EQ(entriesOf(*pList), (std::vector<std::string>{"/second.enf", "", "", ""}));

    // Ids beyond the list's size name nothing.
    EXPECT_TRUE(m_app->OnOpenRecentFile(57631));
    // Id 57631 would be index 15 in a list of four, so nothing is opened. The count of 2 includes
    // the failed attempt.
    EXPECT_EQ(m_app->m_opened.size(), 2u);
}

TEST_F(WinAppProfileTest, CommandsRegisterWithTheRegistry)
{
    std::vector<CommandRegistration> regs;
    // The registrar is global and this one refers to a local vector, so it must not stay installed
    // beyond this test.
    CommandRegistrar previous = SetCommandRegistrar([&regs](const CommandRegistration& r) { regs.push_back(r); });
    CWinApp::RegisterCommands();
    CDocument::RegisterCommands();
    // Put back before the first ASSERT, which could leave the test early.
    SetCommandRegistrar(std::move(previous));

    // The application registers 17 commands and the document 3, in that order, so index 17 is the
    // first document command. Indices 1 to 16 cover the ids 57616 to 57631.
    ASSERT_EQ(regs.size(), 17u + 3u);
    EXPECT_EQ(regs[0].nID, 57665);
    EXPECT_EQ(regs[1].nID, 57616);
    EXPECT_TRUE(static_cast<bool>(regs[1].update));
    EXPECT_FALSE(static_cast<bool>(regs[2].update));
    EXPECT_EQ(regs[16].nID, 57631);
    EXPECT_EQ(regs[17].nID, 57602);
    EXPECT_EQ(regs[17].nTargetKind, CommandTargetDocument);

    CCmdTarget* pAppTarget = m_app.get();
    // Each registration filters by the kind of target: the application object passes for its own
    // command and is refused for the document's.
    EXPECT_TRUE(regs[1].accepts(pAppTarget));
    EXPECT_FALSE(regs[17].accepts(pAppTarget));

    // The recent-file handler carries its id; without a list, the update disables.
    m_app->LoadStdProfileSettings(4);
    m_app->m_pRecentFileList->Add("/one.enf");
    m_app->m_pRecentFileList->Add("/zero.enf");
    // Registration 2 belongs to id 57617 and so to index 1. That is "/one.enf", because
    // "/zero.enf" was added last and sits in front.
    regs[2].handler(pAppTarget);
    ASSERT_EQ(m_app->m_opened.size(), 1u);
    EXPECT_EQ(m_app->m_opened[0], "/one.enf");

    delete m_app->m_pRecentFileList;
    // The pointer is cleared after the delete, so the update handler sees that there is no list
    // instead of reading freed memory.
    m_app->m_pRecentFileList = nullptr;
    CTestCmdUI probe;
    regs[1].update(pAppTarget, &probe);
    EXPECT_EQ(probe.m_bEnabled, FALSE);

    // Without a registry the registrations are dropped.
    CommandRegistrar registry = SetCommandRegistrar(nullptr);
    CommandRegistration reg;
    EXPECT_FALSE(RegisterCommandHandler(reg));
    SetCommandRegistrar(std::move(registry));
}

TEST_F(WinAppProfileTest, HideApplicationHidesTheMainWindowOnly)
{
    m_app->HideApplication(); // no main window: nothing happens

    QWidget mainWidget;
    QWidget otherWidget;
    CWnd mainWnd(&mainWidget);
    mainWidget.show();
    otherWidget.show();
    // The main window pointer is module-wide state. It is saved here and restored right after the
    // call, before the local window goes out of scope.
    CWnd* pPreviousMain = AfxGetModuleState()->m_pMainWnd;
    AfxGetModuleState()->m_pMainWnd = &mainWnd;
    m_app->HideApplication();
    AfxGetModuleState()->m_pMainWnd = pPreviousMain;
    EXPECT_FALSE(mainWidget.isVisible());
    EXPECT_TRUE(otherWidget.isVisible());
    // The widget lives on the stack, so the wrapper lets go of it before either is destroyed.
    mainWnd.Detach();
}

TEST_F(WinAppProfileTest, CloseFontDialogEndsTheRunningFontDialog)
{
    // Returns TRUE even with nothing to close, so the result does not tell whether a dialog was
    // ended.
    EXPECT_TRUE(m_app->CloseFontDialog()); // none runs
    CFontDialog dlg;
    bool bVisibleAfter = true;
    // The hook takes the place of the modal run: it shows the dialog, closes it from inside as a
    // command would, and hands back its result.
    CommonDialogAnswerHook previous = SetCommonDialogAnswerHook([&](QDialog& d) {
        d.show();
        EXPECT_TRUE(m_app->CloseFontDialog());
        bVisibleAfter = d.isVisible();
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_FALSE(bVisibleAfter);
    // Once the run has ended the dialog is no longer the one to close.
    dlg.show();
    EXPECT_TRUE(m_app->CloseFontDialog());
    // The dialog is visible again but not running, so the call must leave it alone.
    EXPECT_TRUE(dlg.isVisible());
    dlg.hide();
    SetCommonDialogAnswerHook(std::move(previous));
}

TEST_F(WinAppProfileTest, PrintSetupShowsNothingAndLeavesNoWindow)
{
    CommonDialogAnswerHook previous = SetCommonDialogAnswerHook([](QDialog&) {
        ADD_FAILURE() << "print set-up must not run a dialog";
        return 0;
    });
    // Other top-level widgets may exist already, so the check compares with this snapshot instead
    // of expecting none.
    const QWidgetList before = QApplication::topLevelWidgets();
    m_app->OnFilePrintSetup();
    // Objects released with deleteLater go only when this event is delivered. No event loop runs
    // here, so it is sent by hand; otherwise such a widget would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList after = QApplication::topLevelWidgets();
    EXPECT_EQ(after.size(), before.size());
    for (QWidget* pWidget : after)
        EXPECT_FALSE(!before.contains(pWidget) && pWidget->isVisible());
    EXPECT_TRUE(appShownBoxes().empty());
    SetCommonDialogAnswerHook(std::move(previous));
}

class AppTestDoc : public CDocument
{
    // Gives the class the run-time information that RUNTIME_CLASS needs below; the matching
    // IMPLEMENT macro has to name the same base class.
    DECLARE_DYNCREATE(AppTestDoc)
public:
    ~AppTestDoc() override = default;
};
IMPLEMENT_DYNCREATE(AppTestDoc, CDocument)

TEST_F(WinAppProfileTest, InitApplicationAdoptsStaticTemplates)
{
    // Fields of the document string are separated by newlines, and the first is empty here. Only
    // id 129 has a text; other ids give an empty string.
    SetResourceStringProvider([](UINT id) { return CString(id == 129 ? "\nENF\nENF\nENF Files (*.enf)\n.enf" : ""); });
    // Has to be set before the template is built: the template then joins the static manager and
    // is not marked for automatic deletion.
    CDocManager::bStaticInit = TRUE;
    auto* pStatic = new CMultiDocTemplate(129, RUNTIME_CLASS(AppTestDoc), nullptr, nullptr);
    EXPECT_FALSE(pStatic->m_bAutoDelete);
    EXPECT_TRUE(pStatic->m_strDocStrings.IsEmpty()); // not loaded while static
    ASSERT_NE(CDocManager::pStaticDocManager, nullptr);

    // Moves the static templates into the application's own manager, loads their strings and
    // resets the static state.
    EXPECT_TRUE(m_app->InitApplication());
    EXPECT_FALSE(CDocManager::bStaticInit);
    EXPECT_EQ(CDocManager::pStaticDocManager, nullptr);
    EXPECT_EQ(CDocManager::pStaticList, nullptr);
    POSITION pos = m_app->GetFirstDocTemplatePosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(m_app->GetNextDocTemplate(pos), pStatic);
    EXPECT_FALSE(pStatic->m_strDocStrings.IsEmpty());

    // Later templates are owned by the manager.
    auto* pOwned = new CMultiDocTemplate(129, RUNTIME_CLASS(AppTestDoc), nullptr, nullptr);
    // The static flag is off by now, so the same constructor call gives a template that its
    // manager will delete.
    EXPECT_TRUE(pOwned->m_bAutoDelete);
    m_app->AddDocTemplate(pOwned);
    EXPECT_EQ(m_app->m_pDocManager->GetOpenDocumentCount(), 0);

    delete m_app->m_pDocManager; // deletes pOwned only
    // Cleared so that the application does not keep a pointer to the deleted manager. The static
    // template is freed separately, after the manager that listed it.
    m_app->m_pDocManager = nullptr;
    delete pStatic;
    SetResourceStringProvider(nullptr);
}

} // namespace
