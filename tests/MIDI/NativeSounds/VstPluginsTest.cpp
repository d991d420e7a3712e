// The VST plug-in lists, the VST page, the "VST Playback Setup" dialog and
// the plug-in editor window, through the test instrument.
#include "VstTestSupport.h"

#include "ui_CNativePluginsManagerWidget.h"
#include "ui_CVstPlaybackSetupDialog.h"

#include "AfxGlobals.h"
#include "CommonDialogs.h"
#include "MIDI/NativeSounds/Vst/VstEditorWnd.h"
#include "MIDI/NativeSounds/VstPluginsModel.h"

#include <QListWidget>
#include <QPushButton>

using namespace bv;
using namespace vsttest;

namespace {

// Drives the plug-in list model, the page, the setup dialog and the editor window with hooks in
// place of the user: one hook answers file dialogs, one acts inside modal dialogs, and a handler
// collects message box texts in this vector. The tests click the real widgets and then read back
// the saved settings, where 8374 holds the library list and 1824 the active one. Entries are
// written name|path|type and joined by semicolons. The fixture installs the message box handler
// before each test and takes down all three hooks after it.
std::vector<std::string> g_boxes;

int RecordBox(LPCSTR text, UINT, UINT)
{
    g_boxes.push_back(text);
    return 1;
}

class VstPluginsTest : public VstTest
{
protected:
    void SetUp() override
    {
        VstTest::SetUp();
        g_boxes.clear();
        // The previous handler is kept here because TearDown has to put it back for the tests that
        // follow.
        m_oldBox = AfxGetMessageBoxHandler();
        AfxSetMessageBoxHandler(&RecordBox);
    }
    void TearDown() override
    {
        AfxSetMessageBoxHandler(m_oldBox);
        // The hooks set by the tests can hold references to locals of the test body, which are
        // gone by now, so they must not outlive the test.
        SetFileDialogAnswerHook(nullptr);
        SetDoModalAnswerHook(nullptr);
        VstTest::TearDown();
    }
    AfxMessageBoxHandler m_oldBox = nullptr;
};

TEST_F(VstPluginsTest, ListTextKeepsOnlyThreeFieldEntries)
{
    struct Case
    {
        const char* text;
        const char* saved;
    };
    // The second case shows that an entry of type 3 is saved ahead of one of type 2. In the third,
    // x is no number, 256 is refused and D has four fields, so only C stays, its type read as 7
    // with the trailing text dropped.
    for (const Case& c : std::vector<Case>{
             {"Piano|C:\\VST\\Piano.dll|2;Organ|C:\\VST\\Organ.dll", "Piano|C:\\VST\\Piano.dll|2"},
             {"Organ|/o.so|2;Piano|/p.so|3", "Piano|/p.so|3;Organ|/o.so|2"},
             {"A|/a.so|x;B|/b.so|256;C|/c.so|7 extra;D|/d|2|9;", "C|/c.so|7"},
             {"", ""}}) {
        CVstPluginsModel model(8374);
        model.LoadFromString(CString(c.text));
        EXPECT_STREQ(model.SaveToString(), c.saved) << c.text;
    }
    CVstPluginsModel model(8374);
    model.LoadFromString(CString("Piano|/vst/Piano.so|2"));
    EXPECT_EQ(model.GetToolTip(0), QString("/vst/Piano.so"));
    EXPECT_EQ(model.FindByType(2).size(), 1u);
    EXPECT_EQ(model.FindByType(1).size(), 0u);

    // The stored text is 16400 characters plus the five of "|/p|2", 16405 in all, which is over
    // the 16383 of the warning. The leading 1 of the expected line is the severity that the
    // fixture's log handler puts in front.
    std::string strLong(16400, 'n');
    model.LoadFromString(CString(strLong + "|/p|2"));
    EXPECT_EQ(std::strlen(model.SaveToString().GetString()), strLong.size() + 5) << "stored all the same";
    EXPECT_TRUE(Logged("1 Registry property value size greater than 16383"));

    const VstPluginLists lists = BuildDefaultVstPluginLists();
    EXPECT_STREQ(lists.library, "") << "no registry here: no default instruments";
    EXPECT_STREQ(lists.active, "");
    EXPECT_TRUE(FindDefaultVstInstruments().empty());
}

TEST_F(VstPluginsTest, PageAddsValidInstrumentsOnceAndSaysWhyNot)
{
    std::string strChosen = PluginPath("TestSine");
    // The lambda captures the path by reference, so assigning strChosen later changes what the
    // next click on Add picks.
    SetFileDialogAnswerHook([&strChosen](FileDialogRequest& request) {
        EXPECT_TRUE(request.filters.contains("*.so"));
        request.chosen = QStringList{QString::fromStdString(strChosen)};
    });
    // Declared before the page, so the counting loader is in place for as long as the page lives
    // and is removed after it.
    CountingLibraries libraries;
    CVstPluginsManageWidget page;
    page.Load();
    page.GetForm()->btnAdd->click();
    ASSERT_EQ(page.GetLibrary().rowCount(), 1);
    EXPECT_STREQ(page.GetLibrary().At(0)->name, "TestSine");
    EXPECT_TRUE(g_boxes.empty());

    const std::string strMessage =
        "Your selection wasn\xE2\x80\x99t added. Only valid VST instrument plug-ins are accepted.";
    // TestSine fails here because it is already in the library; the other two fail the
    // examination. All three give the same message, and comparing whole vectors also proves that
    // just one box was shown.
    for (const char* pszName : {"TestSine", "TestBadMagic", "TestNoEntry"}) {
        strChosen = PluginPath(pszName);
        page.GetForm()->btnAdd->click();
        EXPECT_EQ(g_boxes, std::vector<std::string>{strMessage}) << pszName;
        g_boxes.clear();
    }
    EXPECT_EQ(page.GetLibrary().rowCount(), 1);
    // One successful Add and three refused ones make four. The counter takes in only libraries
    // that did open, so the refused files load as libraries and are turned down afterwards.
    EXPECT_EQ(libraries.opened, 4) << "each choice is loaded to be examined";
    EXPECT_EQ(libraries.Held(), 0) << "a library that is only examined is freed again";
    // The selected row decides which instrument Apply makes active: the library keeps it as type
    // 2, while the active list gets it as type 3.
    page.GetForm()->listViewLibrary->setCurrentIndex(page.GetLibrary().index(0, 0));
    page.Apply();
    EXPECT_EQ(GetString(8374), "TestSine|" + PluginPath("TestSine") + "|2");
    EXPECT_EQ(GetString(1824), "TestSine|" + PluginPath("TestSine") + "|3") << "the chosen instrument is active";
}

TEST_F(VstPluginsTest, SetupDialogEditsTheActiveListOnOk)
{
    SetString(1824, "Piano|/p.so|3;Organ|/o.so|2");
    SetFileDialogAnswerHook([](FileDialogRequest& request) { request.chosen = QStringList{"/vst/New.so"}; });
    // Cancel runs first so that the setting is still untouched when the second pass expects the
    // same two entries.
    for (bool bOk : {false, true}) {
        SetDoModalAnswerHook([bOk](CDialog& dialog) {
            auto* pSetup = dynamic_cast<CVstPlaybackSetupDialog*>(&dialog);
            // A failed ASSERT returns only from this lambda, not from the test.
            ASSERT_NE(pSetup, nullptr);
            Ui::CVstPlaybackSetupDialog* ui = pSetup->GetForm();
            EXPECT_EQ(pSetup->GetDialogWidget()->windowTitle(), "VST Playback Setup");
            ASSERT_EQ(ui->listWidget->count(), 2);
            EXPECT_EQ(ui->listWidget->item(0)->text(), "Piano|/p.so|3");
            ui->btnAdd->click();
            // Add puts the new path in row 2. Moving it up gives Piano, New, Organ, and removing
            // row 0 leaves New, Organ, which is the text expected after OK.
            ui->listWidget->setCurrentRow(2);
            ui->btnMoveUp->click();
            ui->listWidget->setCurrentRow(0);
            ui->btnRemove->click();
            ui->btnDefaultPlugins->click();
            if (bOk)
                pSetup->OnOK();
            else
                dialog.EndDialog(2);
        });
        EXPECT_EQ(RunVstPlaybackSetupDialog(), bOk ? 1 : 2);
        EXPECT_EQ(GetString(1824), bOk ? "/vst/New.so;Organ|/o.so|2" : "Piano|/p.so|3;Organ|/o.so|2");
    }
    // The host takes only name|path|type entries: the bare path is not loaded.
    CVstHost host;
    EXPECT_TRUE(host.Start());
    EXPECT_EQ(host.GetPluginCount(), 0);
}

TEST_F(VstPluginsTest, EditorWindowTakesTheEditorSizeAndClosesWithTheDevice)
{
    // Holding the library open here keeps the recorded state readable after the device has
    // stopped, when the count of closes is checked.
    InstrumentState state("TestSine");
    ASSERT_TRUE(state);
    SetActive({"TestSine"});
    struct Size
    {
        std::int16_t right, bottom;
        int width, height;
    };
    // An empty editor rectangle gives a window of 800 by 400, while 600 by 300 is taken as it is.
    for (const Size& size : std::vector<Size>{{0, 0, 800, 400}, {600, 300, 600, 300}}) {
        state->editorRight = size.right;
        state->editorBottom = size.bottom;
        // The library stays loaded between the two cases, so the counts of the first would
        // otherwise run on into the second.
        state->editorOpens = state->editorCloses = 0;
        CVstDevice device;
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(device.ShowEditor(0));
        EXPECT_TRUE(device.IsEditorVisible(0));
        EXPECT_EQ(state->editorOpens, 1);
        EXPECT_NE(state->editorWindow, nullptr);
        CVstEffectEditor* pLink = device.GetHost().GetPlugin(0)->GetEffect().GetEditorLink();
        ASSERT_NE(pLink, nullptr);
        ASSERT_NE(pLink->window, nullptr);
        CRect client;
        pLink->window->GetClientRect(&client);
        EXPECT_EQ(client.Width(), size.width);
        EXPECT_EQ(client.Height(), size.height);
        EXPECT_EQ(pLink->window->GetDialogWidget()->windowTitle(), "TestSine");

        // The plug-in resizes its window through the host.
        EXPECT_EQ(VstHostCallback(device.GetHost().GetPlugin(0)->GetEffect().GetRecord(),
                                  vst::audioMasterSizeWindow, 320, 200, nullptr, 0),
                  1);
        pLink->window->GetClientRect(&client);
        EXPECT_EQ(client.Width(), 320);
        EXPECT_EQ(client.Height(), 200);

        // Closing only hides; showing again gives the same window.
        CVstEditorWnd* pWindow = pLink->window;
        pWindow->OnClose();
        EXPECT_FALSE(device.IsEditorVisible(0));
        ASSERT_TRUE(device.ShowEditor(0));
        EXPECT_EQ(pLink->window, pWindow);
        // The count stays at 1: showing the hidden window does not ask the plug-in to open its
        // editor a second time.
        EXPECT_EQ(state->editorOpens, 1);
        pWindow->OnTimer(CVstEditorWnd::kIdleTimer);
        EXPECT_GE(state->editorIdles, 1);

        ASSERT_TRUE(device.Stop());
        EXPECT_EQ(state->editorCloses, 1) << "the device's stop closes the editor";
    }
}

} // namespace
