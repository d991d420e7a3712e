// "Track Properties" on the real controls: which actions a track allows,
// renaming in one step, a new track that takes the edited name, deleting,
// and the views it opens.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiTrackDialog.h"

#include "IO/Document/DocumentSeams.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace bv;

namespace miditesteditor {

class MidiTrackDialogTest : public MidiDialogTest
{
protected:
    CMidiPart* Part() const { return Midi()->GetPart(0); }
    // Runs the dialog on the track with the answer.
    void Run(CMidiTrack* pTrack, std::function<void(CMidiTrackDialog&)> fn)
    {
        CMidiTrackDialog dialog(nullptr);
        dialog.m_pTrack = pTrack;
        RunDialog<CMidiTrackDialog>(dialog, std::move(fn));
    }
    static bool Enabled(CDialog& d, const char* name) { return FormChild<QPushButton>(d, name)->isEnabled(); }

};

TEST_F(MidiTrackDialogTest, TheTrackDecidesWhichActionsAreOffered)
{
    CMidiTrack* pConductor = Part()->GetTrack(0);
    ASSERT_TRUE(pConductor->IsConductor());
    Run(pConductor, [](CMidiTrackDialog& d) {
        EXPECT_FALSE(Enabled(d, "btnPianoRoll"));
        EXPECT_FALSE(Enabled(d, "btnDelete"));
        EXPECT_TRUE(Enabled(d, "btnEventList"));
        EXPECT_TRUE(Enabled(d, "btnNew"));
    });
    Track()->SetEditable(false);
    Run(Track(), [](CMidiTrackDialog& d) {
        EXPECT_TRUE(Enabled(d, "btnPianoRoll"));
        EXPECT_FALSE(Enabled(d, "btnDelete"));
    });
    Track()->SetEditable(true);
    Midi()->SetFileFormat(0);
    Run(Track(), [](CMidiTrackDialog& d) { EXPECT_FALSE(Enabled(d, "btnNew")); });
}

// OK with the name unchanged records nothing; a new name is one step that
// undo takes back. Focusing the name selects it.
TEST_F(MidiTrackDialogTest, RenamingIsOneStep)
{
    const CString strOld = Track()->GetName();
    const int nBefore = History().UndoCount();
    Run(Track(), [&](CMidiTrackDialog& d) { EXPECT_EQ(TextOf(d, "lineEditName"), strOld.GetString()); });
    EXPECT_EQ(History().UndoCount(), nBefore);
    Run(Track(), [](CMidiTrackDialog& d) {
        QLineEdit* pName = FormChild<QLineEdit>(d, "lineEditName");
        pName->setText("Violin");
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(pName, &in);
        EXPECT_EQ(pName->selectedText().toStdString(), "Violin");
    });
    EXPECT_EQ(History().UndoCount(), nBefore + 1);
    EXPECT_EQ(Groups().back(), 44133);
    EXPECT_EQ(std::string(Track()->GetName().GetString()), "Violin");
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Track()->GetName(), strOld);
}

// "New Track" appends a track named with the edited name; the track the
// dialog was opened for keeps its name. "Delete Track" then removes it.
TEST_F(MidiTrackDialogTest, NewTrackTakesTheEditedNameAndCanBeDeleted)
{
    CMidiTrack* pOriginal = Track();
    const CString strOld = pOriginal->GetName();
    const int nTracks = Part()->GetTrackCount();
    Run(pOriginal, [](CMidiTrackDialog& d) {
        FormChild<QLineEdit>(d, "lineEditName")->setText("Strings");
        FormChild<QPushButton>(d, "btnNew")->click();
    });
    ASSERT_EQ(Part()->GetTrackCount(), nTracks + 1);
    CMidiTrack* pNew = Part()->GetTrack(nTracks);
    EXPECT_EQ(std::string(pNew->GetName().GetString()), "Strings");
    EXPECT_EQ(pOriginal->GetName(), strOld);
    EXPECT_EQ(T()->GetDepth(), 0);

    Run(pNew, [](CMidiTrackDialog& d) {
        EXPECT_TRUE(Enabled(d, "btnDelete"));
        FormChild<QPushButton>(d, "btnDelete")->click();
    });
    EXPECT_EQ(Part()->GetTrackCount(), nTracks);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Part()->GetTrackCount(), nTracks + 1);
}

TEST_F(MidiTrackDialogTest, TheViewButtonsOpenTheirViewOnTheTrack)
{
    std::vector<std::pair<int, CMidiTrack*>> opened;
    ScoreDocumentAppHooks hooks = GetScoreDocumentAppHooks();
    hooks.openMidiView = [&opened](CBrevisto4Doc*, int nIndex, CMidiPart*, CMidiTrack* pTrack) -> CView* {
        opened.emplace_back(nIndex, pTrack);
        return nullptr;
    };
    const ScoreDocumentAppHooks old = SetScoreDocumentAppHooks(hooks);
    Run(Track(), [](CMidiTrackDialog& d) { FormChild<QPushButton>(d, "btnPianoRoll")->click(); });
    Run(Track(), [](CMidiTrackDialog& d) { FormChild<QPushButton>(d, "btnEventList")->click(); });
    SetScoreDocumentAppHooks(old);
    EXPECT_EQ(opened, (std::vector<std::pair<int, CMidiTrack*>>{{0, Track()}, {1, Track()}}));
}

} // namespace miditesteditor
