// The jukebox's playlist dialog and now-playing window over the real
// jukebox: playlist edits through the dialog's buttons, the files the open
// dialog adds, the entries the window shows and its Pause button.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "CommonDialogs.h"
#include "MIDI/Dialogs/JukeboxDialogs.h"
#include "MIDI/Jukebox/Jukebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

using namespace bv;

namespace miditesteditor {

// Edits the jukebox's playlist through its dialog and checks the floating window against the same
// jukebox. The playlist belongs to the CJukebox singleton: a test fills it, the dialog works on
// it, and the checks read it back. Modal dialogs are driven by answer hooks, which have to be
// installed before DoModal is called. TearDown closes the window, then deletes the singleton and
// clears the hook, so the next test starts afresh.
class JukeboxDialogsTest : public MidiEditorTest
{
protected:
    void TearDown() override
    {
        if (Started()) {
            // Passing false only looks the window up, so teardown does not create one just to
            // close it.
            if (CJukeboxFloating* pWindow = CJukeboxFloating::Instance(false, nullptr))
                pWindow->OnCancel();
            // Runs the deletions queued with deleteLater now, while the jukebox singleton still
            // exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            CJukebox::DeleteInstance();
            // The hook stays installed after a dialog has ended; left in place, it would also
            // answer the dialogs of later tests.
            SetDoModalAnswerHook({});
        }
        MidiEditorTest::TearDown();
    }

    // Returns a reference into the singleton, which is created if needed, so an assignment changes
    // the live list. The reference must not be kept past DeleteInstance.
    static std::vector<std::string>& Playlist() { return CJukebox::Instance(true)->Playlist(); }
    template <class T>
    static T* Find(CDialog& dialog, const char* name)
    {
        return dialog.GetDialogWidget()->findChild<T*>(QLatin1String(name));
    }
    // Hands fn to the hook, which is called from DoModal with the open dialog, and then ends the
    // dialog with 2, a result other than the 1 that the OK button gives.
    void Run(std::function<void(CJukeboxDialog&)> fn)
    {
        SetDoModalAnswerHook([fn = std::move(fn)](CDialog& dialog) {
            auto* pDialog = dynamic_cast<CJukeboxDialog*>(&dialog);
            ASSERT_NE(pDialog, nullptr);
            fn(*pDialog);
            dialog.EndDialog(2);
        });
        CJukeboxDialog dialog(nullptr);
        dialog.DoModal();
    }
};

TEST_F(JukeboxDialogsTest, MovesAtTheEndsChangeNothingAndMovedRowsStaySelected)
{
    if (!Started())
        GTEST_SKIP();
    // Filled before the dialog exists, because the dialog takes its rows from this list.
    Playlist() = {"a.enf", "b.mid", "c.enf"};
    Run([](CJukeboxDialog& dialog) {
        EXPECT_EQ(Find<QSlider>(dialog, "pauseSlider")->value(), 2);
        QListWidget* pList = Find<QListWidget>(dialog, "listWidget");
        ASSERT_EQ(pList->count(), 3);
        pList->setCurrentRow(0);
        Find<QPushButton>(dialog, "moveup")->click();
        EXPECT_EQ(Playlist(), (std::vector<std::string>{"a.enf", "b.mid", "c.enf"}));
        pList->setCurrentRow(2);
        Find<QPushButton>(dialog, "movedown")->click();
        EXPECT_EQ(Playlist(), (std::vector<std::string>{"a.enf", "b.mid", "c.enf"}));
        // Row 2 is still selected after the refused move, so c.enf changes places with b.mid and
        // the selection goes with it to row 1. Remove then takes out c.enf.
        Find<QPushButton>(dialog, "moveup")->click();
        EXPECT_EQ(Playlist(), (std::vector<std::string>{"a.enf", "c.enf", "b.mid"}));
        EXPECT_EQ(pList->currentRow(), 1);
        Find<QPushButton>(dialog, "remove")->click();
        EXPECT_EQ(Playlist(), (std::vector<std::string>{"a.enf", "b.mid"}));
        EXPECT_EQ(pList->count(), 2);
    });
}

TEST_F(JukeboxDialogsTest, AddedFilesGoToTheEndAndRowOneStaysSelected)
{
    if (!Started())
        GTEST_SKIP();
    Playlist() = {"a.enf", "b.mid"};
    FileDialogRequest asked;
    // Answers the file dialog with three paths and keeps a copy of the request, so that the kind
    // of dialog can be checked afterwards.
    FileDialogAnswerHook old = SetFileDialogAnswerHook([&asked](FileDialogRequest& request) {
        asked = request;
        request.chosen = {"/x/one.enf", "/x/two.mid", "/x/three.rmi"};
    });
    Run([](CJukeboxDialog& dialog) {
        QListWidget* pList = Find<QListWidget>(dialog, "listWidget");
        pList->setCurrentRow(1);
        Find<QPushButton>(dialog, "add")->click();
        // Two entries and three chosen files make five rows.
        EXPECT_EQ(pList->count(), 5);
        EXPECT_EQ(pList->currentRow(), 1);
    });
    // The hook refers to the local variable asked, so it has to be replaced before this test
    // returns.
    SetFileDialogAnswerHook(std::move(old));
    EXPECT_EQ(asked.kind, FileDialogRequest::OpenMany);
    EXPECT_EQ(Playlist(), (std::vector<std::string>{"a.enf", "b.mid", "/x/one.enf", "/x/two.mid", "/x/three.rmi"}));
}

TEST_F(JukeboxDialogsTest, ThePauseSliderIsStoredOnPlay)
{
    if (!Started())
        GTEST_SKIP();
    // Run is not used here because it ends the dialog with 2; the slider value has to go through
    // the OK button.
    SetDoModalAnswerHook([](CDialog& dialog) {
        Find<QSlider>(dialog, "pauseSlider")->setValue(4);
        Find<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    CJukeboxDialog dialog(nullptr);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(CJukebox::Instance(false)->GetPauseSeconds(), 4);
}

TEST_F(JukeboxDialogsTest, TheWindowShowsTheEntriesAndOneInstance)
{
    if (!Started())
        GTEST_SKIP();
    Playlist() = {"only.enf"};
    EXPECT_EQ(CJukeboxFloating::Instance(false, nullptr), nullptr);
    CJukeboxFloating* pWindow = CJukeboxFloating::Instance(true, nullptr);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(CJukeboxFloating::Instance(true, nullptr), pWindow);
    // Makes the window read its entries from the jukebox. The playlist has a single entry, so the
    // current field shows entry 0 and the next field shows dashes.
    pWindow->OnEntryChanged();
    EXPECT_EQ(Find<QLineEdit>(*pWindow, "current")->text().toStdString(),
              CJukebox::Instance(false)->GetEntryName(0));
    EXPECT_EQ(Find<QLineEdit>(*pWindow, "next")->text().toStdString(), "----");
    // Closing stops the jukebox and lets the window go.
    pWindow->OnCancel();
    EXPECT_EQ(CJukeboxFloating::Instance(false, nullptr), nullptr);
    EXPECT_FALSE(CJukebox::IsPlaying());
}

} // namespace miditesteditor
