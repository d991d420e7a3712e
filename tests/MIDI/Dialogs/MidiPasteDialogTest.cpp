// "Paste Special" on the real controls: the per-track set-up, the
// repetitions and start-time arrows, and the per-track command's "Paste"
// group with the dialog's choices.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiPasteDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>

using namespace bv;

namespace miditesteditor {

// Pastes a single copied note in two ways. Some tests call the view's PasteSpecial with an
// answering hook and then check the return value, the undo history and the events' times. Others
// build the dialog directly, work its arrows and edits, and read its members after it closes.
// SetUp has to insert, select and copy the note first, so that the clipboard holds something to
// paste; the original stays in the track and counts in later checks.
class MidiPasteDialogTest : public MidiDialogTest
{
protected:
    void SetUp() override
    {
        MidiDialogTest::SetUp();
        if (!Started())
            return;
        // This insertion is itself recorded in the history, so the tests compare undo counts with
        // one taken at their start and not with 0.
        Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) { return InsertNote(t, 0, 60, 60); });
        // The range from 0 to 100 takes in the note at time 0. It must be set before the copy,
        // which works on the selection.
        Track()->SelectRange(0, 100, 0xFFFF);
        ASSERT_TRUE(m_view.CopySelection());
        Midi()->ClearRange(true);
    }
    std::vector<int> Times() const
    {
        std::vector<int> times;
        for (CMidiTrackEvent* pEvent : Events())
            times.push_back(pEvent->GetPlayTime());
        return times;
    }

};

TEST_F(MidiPasteDialogTest, ThePerTrackPasteOffersOnlyItsTrack)
{
    SetDoModalAnswerHook([this](CDialog& d) {
        EXPECT_EQ(d.GetDialogWidget()->windowTitle().toStdString(), "Paste Special");
        EXPECT_TRUE(FormChild<QRadioButton>(d, "radioButtonAdd")->isChecked());
        EXPECT_TRUE(FormChild<QRadioButton>(d, "radioButtonAllToTrack")->isChecked());
        EXPECT_FALSE(FormChild<QRadioButton>(d, "radioButtonStartFrom")->isChecked());
        EXPECT_FALSE(FormChild<QRadioButton>(d, "radioButtonStartFrom")->isEnabled());
        auto* pTracks = FormChild<QComboBox>(d, "comboBoxTrack");
        EXPECT_FALSE(pTracks->isEnabled());
        // The list is disabled but still filled with all the tracks of the part, with the view's
        // own track as the current one.
        EXPECT_EQ(pTracks->count(), Midi()->GetPart(0)->GetTrackCount());
        EXPECT_EQ(pTracks->currentText().toStdString(), Track()->GetDisplayName(false).GetString());
        EXPECT_EQ(TextOf(d, "lineEditRepetitions"), "1");
        // The start time shown is the 240 passed to PasteSpecial below.
        EXPECT_EQ(TextOf(d, "lineEditStartTime"), "240");
        Retype(FormChild<QLineEdit>(d, "lineEditRepetitions"), "3");
        PressButton(d, QDialogButtonBox::Ok);
    });
    const int nBefore = History().UndoCount();
    EXPECT_TRUE(m_view.PasteSpecial(240, nullptr));
    // The hook captures this, so it is removed as soon as the dialog has been answered.
    SetDoModalAnswerHook({});
    // Three repetitions still make one step in the history.
    EXPECT_EQ(History().UndoCount(), nBefore + 1);
    EXPECT_EQ(Groups().back(), MIDIUNDO_PASTE);
    EXPECT_EQ(T()->GetDepth(), 0);
    // The three repetitions reach the clipboard.
    ASSERT_EQ(Times().size(), 4u);
    // The original note at time 0 is the first of the four events, so index 1 is the first pasted
    // one, at the start time asked for.
    EXPECT_EQ(Times()[1], 240);
}

// Cancel changes nothing and answers true; no track chosen pastes nothing
// and leaves no group behind (the empty choice is no track).
TEST_F(MidiPasteDialogTest, CancelOrNoTrackChangesNothing)
{
    const int nBefore = History().UndoCount();
    SetDoModalAnswerHook([](CDialog& d) { PressButton(d, QDialogButtonBox::Cancel); });
    EXPECT_TRUE(m_view.PasteSpecial(240, nullptr));
    SetDoModalAnswerHook([](CDialog& d) {
        // Index -1 deselects the track. OK then has no target, and PasteSpecial answers false,
        // unlike the cancelled call above.
        FormChild<QComboBox>(d, "comboBoxTrack")->setCurrentIndex(-1);
        PressButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(m_view.PasteSpecial(240, nullptr));
    SetDoModalAnswerHook({});
    EXPECT_EQ(History().UndoCount(), nBefore);
    EXPECT_EQ(T()->GetDepth(), 0);
    // Only the note from SetUp is left, at time 0.
    EXPECT_EQ(Times(), (std::vector<int>{0}));

    // Opened without a view as parent, the dialog has no track to preselect, and m_track stays
    // null.
    CMidiPasteDialog dialog(Midi()->GetPart(0), nullptr);
    RunDialog<CMidiPasteDialog>(dialog, [](CMidiPasteDialog& d) {
        EXPECT_EQ(FormChild<QComboBox>(d, "comboBoxTrack")->currentIndex(), -1);
    });
    EXPECT_EQ(dialog.m_track, nullptr);
}

TEST_F(MidiPasteDialogTest, TheArrowsStayWithinTheirLimits)
{
    CMidiPasteDialog dialog(Midi()->GetPart(0), nullptr);
    RunDialog<CMidiPasteDialog>(dialog, [](CMidiPasteDialog& d) {
        QLineEdit* pRepetitions = FormChild<QLineEdit>(d, "lineEditRepetitions");
        CWnd* pRepBar = &d.m_scrollRepetitions;
        // Code 1 steps down and code 0 up. At 1, the lowest count, a step down changes nothing.
        d.OnVScroll(1, 0, pRepBar);
        EXPECT_EQ(pRepetitions->text().toStdString(), "1");
        Retype(pRepetitions, "100");
        d.OnVScroll(0, 0, pRepBar);
        EXPECT_EQ(pRepetitions->text().toStdString(), "100");
        // The limit of 100 holds for the arrows and not for typing: 250 is accepted as typed, and
        // the next step up brings it back to 100.
        Retype(pRepetitions, "250");
        EXPECT_EQ(pRepetitions->text().toStdString(), "250");
        d.OnVScroll(0, 0, pRepBar);
        EXPECT_EQ(pRepetitions->text().toStdString(), "100");
        // Neither a letter nor a count of 0 is taken; the edit goes back to the last good value,
        // 100.
        for (const char* refused : {"x", "0"}) {
            Retype(pRepetitions, refused);
            EXPECT_EQ(pRepetitions->text().toStdString(), "100") << refused;
        }

        // Without a MIDI view the step is a quarter (120 ticks).
        CWnd* pTimeBar = &d.m_scrollStartTime;
        // The start time opens at 0 and cannot go below it, so the step up that follows gives
        // exactly 120.
        d.OnVScroll(1, 0, pTimeBar);
        EXPECT_EQ(d.m_startTime, 0);
        d.OnVScroll(0, 0, pTimeBar);
        EXPECT_EQ(d.m_startTime, 120);
        EXPECT_EQ(TextOf(d, "lineEditStartTime"), "120");
        Retype(FormChild<QLineEdit>(d, "lineEditStartTime"), "q");
        EXPECT_EQ(TextOf(d, "lineEditStartTime"), "120");
    });
    EXPECT_EQ(dialog.m_repetitions, 100u);
    EXPECT_EQ(dialog.m_startTime, 120);
}

// With a MIDI view as parent the arrows step by its grid and leaving the
// edit snaps the typed time.
TEST_F(MidiPasteDialogTest, AViewParentGivesItsGrid)
{
    CMidiScrView view;
    m_pDoc->AddView(&view);
    Midi()->SetSnapCommand(22406);
    // The grid is read from the view, so the expected times follow whatever the snap command sets.
    const int nGrid = view.GetSnapTicks();
    // With a grid of 1 every time would already lie on it, and the snapping below would show
    // nothing.
    ASSERT_GT(nGrid, 1);
    CMidiPasteDialog dialog(Midi()->GetPart(0), &view);
    RunDialog<CMidiPasteDialog>(dialog, [nGrid](CMidiPasteDialog& d) {
        d.OnVScroll(0, 0, &d.m_scrollStartTime);
        EXPECT_EQ(d.m_startTime, nGrid);
        QLineEdit* pTime = FormChild<QLineEdit>(d, "lineEditStartTime");
        // Types a time a quarter of a grid step past the second line, so the nearest line is the
        // second. With a grid of 60, for example, 120 + 15 = 135 has to become 120.
        Retype(pTime, std::to_string(nGrid * 2 + nGrid / 4).c_str());
        // The typed time is snapped on leaving the edit, so this has to come before the two
        // checks.
        LeaveEdit(pTime);
        EXPECT_EQ(d.m_startTime, nGrid * 2);
        EXPECT_EQ(pTime->text().toStdString(), std::to_string(nGrid * 2));
    });
    // The document must drop the view before this local object goes out of scope.
    m_pDoc->RemoveView(&view);
}

} // namespace miditesteditor
