// "Select" through its answering hook on the real controls: the span and
// track rows kept in step, the arrows on a view's grid, the voice rows and
// the range selection OK leaves in the sequence.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/MidiSelectionDialog.h"

#include "BVQtEvents.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <string>

using namespace bv;

namespace miditesteditor {

// Drives the modal selection dialog by running a callback on its live controls and then checks
// which notes ended up in the range. SetUp records two notes, starting at ticks 0 and 240, so a
// span can take either, both or neither. Run() installs the callback as the modal answer hook and
// presses OK or Cancel if the dialog is still up. Checks inside the callback see the dialog's own
// state, while InRange() afterwards shows what was applied to the sequence. Edits and arrows post
// part of their work as task events, so the helpers deliver these before returning.
class MidiSelectionDialogTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        // A filter on the application sees events for its objects before they do, including the
        // task events RunPosted() delivers. It stays installed until TearDown removes it.
        qApp->installEventFilter(&m_tasks);
        Recorded(44093, [&](EditTransaction* t) {
            m_pFirst = InsertNote(t, 0, 60, 60);
            m_pSecond = InsertNote(t, 240, 60, 62);
            return m_pSecond;
        });
        ASSERT_NE(m_pFirst, nullptr);
        ASSERT_NE(m_pSecond, nullptr);
    }
    void TearDown() override
    {
        if (Started()) {
            qApp->removeEventFilter(&m_tasks);
            // The answer hook is global, so an empty one is set here to keep a test's callback
            // from answering dialogs of later tests.
            SetDoModalAnswerHook({});
        }
        MidiEditorTest::TearDown();
    }

    // Runs the dialog with the answer; OK unless the answer ended it.
    INT_PTR Run(CMidiSelectionDialog& dialog, std::function<void(CMidiSelectionDialog&)> fn, bool bOk = true)
    {
        // The callback is moved into the hook, which stays installed until replaced or cleared.
        // The cast to a reference throws if some other dialog comes up instead.
        SetDoModalAnswerHook([fn = std::move(fn), bOk](CDialog& d) {
            auto& selection = dynamic_cast<CMidiSelectionDialog&>(d);
            fn(selection);
            // The callback may have ended the dialog itself, as a click on "btnAll" does; a button
            // is pressed only while the dialog is still visible.
            if (selection.GetDialogWidget() && selection.GetDialogWidget()->isVisible())
                Press(selection, bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        return dialog.DoModal();
    }
    template <class W>
    static W* Child(CMidiSelectionDialog& dialog, const char* name)
    {
        return dialog.GetDialogWidget()->findChild<W*>(name);
    }
    static void Press(CMidiSelectionDialog& dialog, QDialogButtonBox::StandardButton button)
    {
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
    }
    // Delivers only posted events of the task type, to every receiver, and leaves other posted
    // events waiting.
    static void RunPosted() { QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType); }
    static std::string Text(CMidiSelectionDialog& dialog, const char* name)
    {
        return Child<QLineEdit>(dialog, name)->text().toStdString();
    }
    // Types into the edit and leaves it.
    static void Enter(CMidiSelectionDialog& dialog, const char* name, const char* text)
    {
        auto* pEdit = Child<QLineEdit>(dialog, name);
        pEdit->clear();
        // Real key clicks go through the edit's own key handling, which setText() would bypass.
        // The posted work is run before the focus leaves, so the leaving code sees the finished
        // text.
        QTest::keyClicks(pEdit, text);
        RunPosted();
        // The event is sent directly, so the edit need not hold the real keyboard focus. The
        // second RunPosted() then completes what leaving the edit has posted.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(pEdit, &out);
        RunPosted();
    }
    static int SelectedRows(CMidiSelectionDialog& dialog, const char* name)
    {
        return static_cast<int>(Child<QListWidget>(dialog, name)->selectedItems().size());
    }
    static void Arrow(CMidiSelectionDialog& dialog, const char* name, QAbstractSlider::SliderAction action)
    {
        // Acts like a click on one of the bar's arrows. The directions are reversed against the
        // time: SliderSingleStepSub makes it later, SliderSingleStepAdd earlier.
        Child<QScrollBar>(dialog, name)->triggerAction(action);
        RunPosted();
    }
    // First note, then second: {false, true} means only the note at 240 is in the range.
    std::pair<bool, bool> InRange() const { return {m_pFirst->IsInRange(), m_pSecond->IsInRange()}; }

    CMidiTrackEvent* m_pFirst = nullptr;
    CMidiTrackEvent* m_pSecond = nullptr;
    GlobalEventFilter m_tasks;
};

TEST_F(MidiSelectionDialogTest, OpensWithTheTracksAndTheirSelectionAndHiddenVoices)
{
    // The track is marked before the dialog is built, so its row comes up preselected.
    Track()->SetInRange();
    const int nEnd = Midi()->GetEndTime();
    // The end must lie past the second note's start for the full span to reach both notes.
    ASSERT_GT(nEnd, 240);
    CMidiSelectionDialog dialog(Midi(), nullptr);
    Run(dialog, [&](CMidiSelectionDialog& d) {
        auto* pTracks = Child<QListWidget>(d, "listWidgetTracks");
        int nTracks = 0;
        // GetNextTrack(nullptr) yields the first track and null ends the walk, giving a count
        // independent of the dialog's list.
        for (CMidiTrack* pTrack = Midi()->GetNextTrack(nullptr); pTrack; pTrack = Midi()->GetNextTrack(pTrack))
            ++nTracks;
        EXPECT_EQ(pTracks->count(), nTracks);
        EXPECT_EQ(SelectedRows(d, "listWidgetTracks"), 1);
        EXPECT_EQ(Text(d, "lineEditTimeFrom"), "");
        EXPECT_EQ(Text(d, "lineEditTimeTo"), "");
        auto* pVoices = Child<QListWidget>(d, "listWidgetVoices");
        // A sequence that belongs to a score offers 4 voices; one without offers 16 rows.
        EXPECT_EQ(pVoices->count(), Midi()->GetScore() ? 4 : 16);
        // Row numbers are padded to three characters, so the first is two blanks and a 1.
        EXPECT_EQ(pVoices->item(0)->text().toStdString(), "  1");
        EXPECT_EQ(d.m_listVoices.GetItemColor(3), 0x030303u) << "the fourth channel's colour";
        EXPECT_TRUE(Child<QCheckBox>(d, "checkBoxVoicesAll")->isChecked());
        EXPECT_TRUE(pVoices->isHidden());
        EXPECT_EQ(d.m_nEarliest, 0);
        EXPECT_EQ(d.m_nLatest, nEnd);
    });
    // No time typed: the preselected track is selected whole.
    EXPECT_EQ(InRange(), std::make_pair(true, true));
    // -1 stands for "no time entered" and differs from 0, which is a valid start.
    EXPECT_EQ(dialog.m_nFrom, -1);
}

TEST_F(MidiSelectionDialogTest, FullAndTrackRowsKeepTheSpanInStep)
{
    const std::string strEnd = std::to_string(Midi()->GetEndTime());
    CMidiSelectionDialog dialog(Midi(), nullptr);
    Run(
        dialog,
        [&](CMidiSelectionDialog& d) {
            auto* pFull = Child<QCheckBox>(d, "checkBoxFullTime");
            pFull->click();
            EXPECT_EQ(Text(d, "lineEditTimeFrom"), "0");
            EXPECT_EQ(Text(d, "lineEditTimeTo"), strEnd);
            // A span with no track row selects every row.
            EXPECT_EQ(SelectedRows(d, "listWidgetTracks"), Child<QListWidget>(d, "listWidgetTracks")->count());
            // Unticking leaves an explicit 0 to 0 rather than blank edits, and the empty span
            // takes the track rows with it.
            pFull->click();
            EXPECT_EQ(Text(d, "lineEditTimeFrom"), "0");
            EXPECT_EQ(Text(d, "lineEditTimeTo"), "0");
            EXPECT_EQ(SelectedRows(d, "listWidgetTracks"), 0);
            EXPECT_FALSE(Child<QCheckBox>(d, "checkBoxTracksAll")->isChecked());
            // Selecting a row while the span is empty restores the full span.
            Child<QListWidget>(d, "listWidgetTracks")->item(0)->setSelected(true);
            EXPECT_EQ(Text(d, "lineEditTimeTo"), strEnd);
            EXPECT_TRUE(pFull->isChecked());
        },
        false);
    // Cancel leaves the selection untouched.
    EXPECT_EQ(InRange(), std::make_pair(false, false));
}

TEST_F(MidiSelectionDialogTest, TypedTimesAreCheckedAndAToBeforeFromPullsFrom)
{
    CMidiSelectionDialog dialog(Midi(), nullptr);
    Run(dialog, [&](CMidiSelectionDialog& d) {
        // "To" is still blank here, so entering "from" brings it along to 200.
        Enter(d, "lineEditTimeFrom", "200");
        EXPECT_EQ(d.m_nFrom, 200);
        EXPECT_EQ(d.m_nTo, 200);
        EXPECT_EQ(Text(d, "lineEditTimeTo"), "200");
        // 300 lies after "from", so 200 stays; the 100 entered next lies before it and pulls it
        // down to 100.
        Enter(d, "lineEditTimeTo", "300");
        EXPECT_EQ(d.m_nFrom, 200);
        Enter(d, "lineEditTimeTo", "100");
        EXPECT_EQ(d.m_nTo, 100);
        EXPECT_EQ(d.m_nFrom, 100);
        EXPECT_EQ(Text(d, "lineEditTimeFrom"), "100");
        // What is no time is refused: the text before it stays.
        Enter(d, "lineEditTimeFrom", "0");
        auto* pFrom = Child<QLineEdit>(d, "lineEditTimeFrom");
        // Typed directly rather than through Enter(), which would clear the "0" that has to
        // survive.
        QTest::keyClicks(pFrom, "x");
        RunPosted();
        EXPECT_EQ(pFrom->text().toStdString(), "0");
        EXPECT_EQ(d.m_nFrom, 0);
        // Beyond the end: clamped to it.
        Enter(d, "lineEditTimeTo", "999999");
        EXPECT_EQ(d.m_nTo, Midi()->GetEndTime());
        // Moves the start past the first note at 0 but leaves the second at 240 inside the span.
        Enter(d, "lineEditTimeFrom", "200");
    });
    // 200 up to the end: only the second note.
    EXPECT_EQ(InRange(), std::make_pair(false, true));
}

TEST_F(MidiSelectionDialogTest, ArrowsStepByTheViewsGridOrAQuarterAndStopAtZero)
{
    {
        // Without a view there is no grid, so the step is one quarter, the sequence's division.
        CMidiSelectionDialog dialog(Midi(), nullptr);
        Run(
            dialog,
            [&](CMidiSelectionDialog& d) {
                Enter(d, "lineEditTimeFrom", "50");
                Arrow(d, "scrollBarTimeFrom", QAbstractSlider::SliderSingleStepSub);
                // With a division of 120 this is 170. The two steps back give 50 and then 0, where
                // the plain result would be -70.
                EXPECT_EQ(d.m_nFrom, 50 + Midi()->GetDivision());
                Arrow(d, "scrollBarTimeFrom", QAbstractSlider::SliderSingleStepAdd);
                Arrow(d, "scrollBarTimeFrom", QAbstractSlider::SliderSingleStepAdd);
                EXPECT_EQ(d.m_nFrom, 0);
                EXPECT_EQ(Text(d, "lineEditTimeFrom"), "0");
                // The to arrow below from pulls from along.
                Enter(d, "lineEditTimeTo", "240");
                Enter(d, "lineEditTimeFrom", "240");
                Arrow(d, "scrollBarTimeTo", QAbstractSlider::SliderSingleStepAdd);
                EXPECT_EQ(d.m_nTo, 120);
                EXPECT_EQ(d.m_nFrom, 120);
            },
            false);
    }
    CMidiScrView view;
    m_pDoc->AddView(&view);
    view.OnSnap(MIDISNAP_EIGHTH);
    // An eighth is half of the 120-tick quarter, hence 60.
    ASSERT_EQ(view.GetSnapTicks(), 60);
    CMidiSelectionDialog dialog(Midi(), &view);
    Run(
        dialog,
        [&](CMidiSelectionDialog& d) {
            // Leaving an edit snaps to the grid.
            Enter(d, "lineEditTimeFrom", "70");
            // 70 is rounded to the grid line at 60, and the arrow then adds one grid step to reach
            // 120. Without a view the 50 above stayed as typed.
            EXPECT_EQ(d.m_nFrom, 60);
            Arrow(d, "scrollBarTimeFrom", QAbstractSlider::SliderSingleStepSub);
            EXPECT_EQ(d.m_nFrom, 120);
        },
        false);
    // The view is a local object, so the document must let go of it before it is destroyed.
    m_pDoc->RemoveView(&view);
}

TEST_F(MidiSelectionDialogTest, VoiceRowsFilterTheSpanButNotSelectAll)
{
    // The notes play on the first channel: choosing only the second keeps
    // them out.
    CMidiSelectionDialog masked(Midi(), nullptr);
    Run(masked, [&](CMidiSelectionDialog& d) {
        Child<QCheckBox>(d, "checkBoxFullTime")->click();
        // The span from 1 to the end still holds the second note, so only the voice choice can
        // keep that one out.
        Enter(d, "lineEditTimeFrom", "1");
        auto* pAll = Child<QCheckBox>(d, "checkBoxVoicesAll");
        auto* pVoices = Child<QListWidget>(d, "listWidgetVoices");
        pAll->click();
        EXPECT_FALSE(pVoices->isHidden());
        EXPECT_EQ(SelectedRows(d, "listWidgetVoices"), 1);
        EXPECT_TRUE(pVoices->item(0)->isSelected());
        // The second row is selected before the first is cleared; with no row selected at any
        // moment, "All" would switch itself back on.
        pVoices->item(1)->setSelected(true);
        pVoices->item(0)->setSelected(false);
    });
    // Each voice is one bit counted from the lowest: row 0 gives 1, row 1 gives 2.
    EXPECT_EQ(masked.m_nVoiceMask, 2);
    EXPECT_EQ(InRange(), std::make_pair(false, false));

    CMidiSelectionDialog first(Midi(), nullptr);
    Run(first, [&](CMidiSelectionDialog& d) {
        Enter(d, "lineEditTimeTo", "100");
        Child<QCheckBox>(d, "checkBoxVoicesAll")->click();
    });
    // Unticking "All" selects the first row, so the mask is 1. The first note passes both filters;
    // the second starts at 240, beyond 100.
    EXPECT_EQ(first.m_nVoiceMask, 1);
    EXPECT_EQ(InRange(), std::make_pair(true, false));

    // Deselecting the last row switches "All" back on.
    CMidiSelectionDialog all(Midi(), nullptr);
    Run(all, [&](CMidiSelectionDialog& d) {
        Child<QCheckBox>(d, "checkBoxVoicesAll")->click();
        auto* pVoices = Child<QListWidget>(d, "listWidgetVoices");
        pVoices->item(1)->setSelected(true);
        pVoices->item(0)->setSelected(false);
        pVoices->item(1)->setSelected(false);
        EXPECT_TRUE(Child<QCheckBox>(d, "checkBoxVoicesAll")->isChecked());
        EXPECT_TRUE(pVoices->isHidden());
        // "btnAll" ignores the voice rows and applies at once.
        Child<QCheckBox>(d, "checkBoxVoicesAll")->click();
        // Sets up the same choice that excluded both notes above, so their selection afterwards
        // shows that "btnAll" disregards it.
        pVoices->item(1)->setSelected(true);
        pVoices->item(0)->setSelected(false);
        Child<QPushButton>(d, "btnAll")->click();
    });
    EXPECT_EQ(InRange(), std::make_pair(true, true));
    // Selecting everything marks the track itself as well as its notes.
    EXPECT_TRUE(Track()->IsInRange());
}

TEST_F(MidiSelectionDialogTest, TheViewsSelectCommandRunsTheDialog)
{
    CMidiScrView view;
    m_pDoc->AddView(&view);
    // The view creates the dialog itself, so Run() can't be used and the hook is set directly. No
    // OK is needed, because "btnAll" ends the dialog.
    SetDoModalAnswerHook([](CDialog& d) {
        auto& selection = dynamic_cast<CMidiSelectionDialog&>(d);
        Child<QPushButton>(selection, "btnAll")->click();
    });
    view.OnSelectRange();
    EXPECT_EQ(InRange(), std::make_pair(true, true));
    m_pDoc->RemoveView(&view);
}

} // namespace miditesteditor
