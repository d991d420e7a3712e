// "Velocity and Duration": the percentage fields on the real controls, the
// scaling of the selected notes, and the per-track command's one group.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

using namespace bv;

namespace miditesteditor {

// Notes go in through recorded groups, so each one is an undo step of its own and a test can
// return the track to an earlier undo count.
class MidiVelocityDurationTest : public MidiDialogTest
{
protected:
    // A note with its own velocity, in one recorded group.
    CMidiNote* Note(int nTime, int nDuration, int nVelocity)
    {
        // InsertNote takes no velocity, so it is changed inside the same group. One undo then
        // takes back the note together with its velocity.
        return Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            CMidiNote* pNote = InsertNote(t, nTime, nDuration, 60);
            pNote->ChangeVelocity(t, nVelocity);
            return pNote;
        });
    }
    static int Velocity(const CMidiNote* p) { return p->GetVelocity(MIDI_MODE_PLAYED); }
    static int Duration(const CMidiNote* p) { return p->GetTotalDuration(MIDI_MODE_PLAYED); }
    static std::pair<int, int> Range(CDialog& d, const char* name)
    {
        // The range is read from the scroll bar on the form, so a test sees what the control
        // itself holds after the dialog has changed it.
        auto* pBar = FormChild<QScrollBar>(d, name);
        return {pBar->minimum(), pBar->maximum()};
    }

};

// Velocity × factor + 0.5 truncated and clamped to 0..127; duration the
// same but at least 1 tick; notes outside the range selection stay.
TEST_F(MidiVelocityDurationTest, ScalingRoundsClampsAndKeepsNotesOutsideTheRange)
{
    struct Case
    {
        int velocity, duration;
        double fv, fd;
        int expectedVelocity, expectedDuration;
    };
    // Worked through: 100 x 2.0 + 0.5 is cut to 127; 1 x 0.5 + 0.5 = 1.0 stays 1; 49 x 0.01 + 0.5
    // = 0.99 truncates to 0; a duration of 61 x 0.5 + 0.5 = 31.0 gives 31.
    const Case cases[] = {
        {100, 60, 2.0, 1.0, 127, 60}, {1, 60, 0.5, 1.0, 1, 60},  {49, 60, 0.01, 1.0, 0, 60},
        {90, 1, 1.0, 0.5, 90, 1},     {90, 60, 1.0, 1.5, 90, 90}, {90, 61, 1.0, 0.5, 90, 31},
    };
    const int nStart = History().UndoCount();
    for (const Case& c : cases) {
        CMidiNote* pIn = Note(0, c.duration, c.velocity);
        CMidiNote* pOut = Note(300, c.duration, c.velocity);
        ASSERT_TRUE(pIn && pOut);
        // The range ends at 200, between the notes at 0 and 300, so pIn is scaled and pOut must
        // keep both its values.
        Track()->SelectRange(0, 200, 0xFFFF);
        T()->Begin(44200);
        EXPECT_TRUE(ScaleTrackNotes(T(), Track(), c.fv, c.fd));
        T()->End();
        EXPECT_EQ(Velocity(pIn), c.expectedVelocity) << c.velocity << " x " << c.fv;
        EXPECT_EQ(Duration(pIn), c.expectedDuration) << c.duration << " x " << c.fd;
        EXPECT_EQ(Velocity(pOut), c.velocity);
        EXPECT_EQ(Duration(pOut), c.duration);
        // Undoing down to the starting count takes back the scaling and both insertions, however
        // many groups the case recorded, so the next case meets no leftover notes.
        while (History().UndoCount() > nStart)
            ASSERT_TRUE(History().Undo());
        // The range selection is dropped as well, so that no case starts with the one before it.
        Midi()->ClearRange(true);
    }
}

TEST_F(MidiVelocityDurationTest, ATrackThatIsNotEditableStaysAsItIs)
{
    CMidiNote* pNote = Note(0, 60, 100);
    Track()->SelectRange(0, 200, 0xFFFF);
    Track()->SetEditable(false);
    T()->Begin(44200);
    // Both calls return true although nothing is scaled, so the result does not tell whether a
    // note changed. Only the values read below do.
    EXPECT_TRUE(ScaleTrackNotes(T(), Track(), 0.5, 0.5));
    EXPECT_TRUE(ScalePartNotes(T(), Midi()->GetPart(0), 0.5, 0.5));
    T()->End();
    EXPECT_EQ(Velocity(pNote), 100);
    EXPECT_EQ(Duration(pNote), 60);
    // The selection is still the same, so the editable flag alone makes the difference: 100 x 0.5
    // + 0.5 = 50.5 gives 50, and 60 gives 30.
    Track()->SetEditable(true);
    T()->Begin(44200);
    EXPECT_TRUE(ScalePartNotes(T(), Midi()->GetPart(0), 0.5, 0.5));
    T()->End();
    EXPECT_EQ(Velocity(pNote), 50);
    EXPECT_EQ(Duration(pNote), 30);
}

TEST_F(MidiVelocityDurationTest, TheFieldsRefuseWhatIsNoPercentageAndWidenTheirBars)
{
    CMidiVelocityDurationDialog dialog(nullptr);
    RunDialog<CMidiVelocityDurationDialog>(dialog, [](CMidiVelocityDurationDialog& d) {
        EXPECT_EQ(d.GetDialogWidget()->windowTitle().toStdString(), "Velocity and Duration");
        // The scale reads 1, 100, 200; the "Fixed:" row is hidden.
        for (const char* name : {"static3", "static5", "static10", "static12", "static14"})
            EXPECT_TRUE(FormChild<QLabel>(d, name)->isHidden()) << name;
        EXPECT_TRUE(FormChild<QRadioButton>(d, "radioCenter")->isHidden());
        EXPECT_FALSE(FormChild<QLabel>(d, "static4")->isHidden());
        for (const char* name : {"editVelocity", "editDuration"}) {
            QLineEdit* pEdit = FormChild<QLineEdit>(d, name);
            EXPECT_EQ(pEdit->text().toStdString(), "100");
            // "00" has two digits but the value zero, so it is refused like "0". Each refusal must
            // leave the former "100" standing, which is also where the next attempt starts.
            for (const char* refused : {"0", "x", "00"}) {
                Retype(pEdit, refused);
                EXPECT_EQ(pEdit->text().toStdString(), "100") << name << " " << refused;
            }
        }
        QLineEdit* pVelocity = FormChild<QLineEdit>(d, "editVelocity");
        Retype(pVelocity, "250");
        LeaveEdit(pVelocity);
        // The bar's maximum has grown to the typed 250, so its value can follow the field instead
        // of stopping short of it. The minimum stays 0 although the field itself refuses 0.
        EXPECT_EQ(Range(d, "scrollVelocity"), std::make_pair(0, 250));
        EXPECT_EQ(FormChild<QScrollBar>(d, "scrollVelocity")->value(), 250);
        // Paging left from 5 reaches the minimum 0, which becomes 1.
        QLineEdit* pDuration = FormChild<QLineEdit>(d, "editDuration");
        Retype(pDuration, "5");
        LeaveEdit(pDuration);
        d.OnHScroll(2, 0, &d.m_scrollDuration);
        EXPECT_EQ(pDuration->text().toStdString(), "1");
        // Code 3 pages right by 10. It starts from the corrected 1 and not from the bar's 0, hence
        // 11.
        d.OnHScroll(3, 0, &d.m_scrollDuration);
        EXPECT_EQ(pDuration->text().toStdString(), "11");
    });
    // The members hold the last accepted values of the fields once the dialog has ended.
    EXPECT_EQ(dialog.m_nVelocityPercent, 250u);
    EXPECT_EQ(dialog.m_nDurationPercent, 11u);
}

// The per-track command: OK scales in one "Change velocities/durations"
// step that undo takes back; 100 and 100, or Cancel, record nothing.
TEST_F(MidiVelocityDurationTest, TheTrackCommandScalesInOneGroup)
{
    CMidiNote* pNote = Note(0, 60, 100);
    Track()->SelectRange(0, 200, 0xFFFF);
    const int nBefore = History().UndoCount();
    struct Answer
    {
        const char* velocity;
        const char* duration;
        bool ok;
    };
    // The first answer is accepted but changes nothing, the second would change both values but is
    // cancelled. The command returns true for both, so only the undo count shows that no group was
    // left.
    for (const Answer& a : {Answer{"100", "100", true}, Answer{"50", "200", false}}) {
        // The hook must be in place before the command is called, because the command returns only
        // after its modal dialog has been answered.
        SetDoModalAnswerHook([a](CDialog& d) {
            FormChild<QLineEdit>(d, "editVelocity")->setText(a.velocity);
            FormChild<QLineEdit>(d, "editDuration")->setText(a.duration);
            PressButton(d, a.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        EXPECT_TRUE(m_view.EditVelocityDuration(nullptr));
        EXPECT_EQ(History().UndoCount(), nBefore) << a.velocity;
    }
    SetDoModalAnswerHook([](CDialog& d) {
        FormChild<QLineEdit>(d, "editVelocity")->setText("50");
        FormChild<QLineEdit>(d, "editDuration")->setText("200");
        PressButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(m_view.EditVelocityDuration(nullptr));
    // An empty hook takes the answer away again, so that no later dialog is answered with these
    // values.
    SetDoModalAnswerHook({});
    // Velocity and duration change in a single group: 100 x 0.5 gives 50 and 60 x 2 gives 120. A
    // depth of 0 shows that the command closed its transaction, and one undo restores both values.
    EXPECT_EQ(History().UndoCount(), nBefore + 1);
    EXPECT_EQ(Groups().back(), 44200);
    EXPECT_EQ(T()->GetDepth(), 0);
    EXPECT_EQ(Velocity(pNote), 50);
    EXPECT_EQ(Duration(pNote), 120);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Velocity(pNote), 100);
    EXPECT_EQ(Duration(pNote), 60);
}

} // namespace miditesteditor
