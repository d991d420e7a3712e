// "Measure Properties" on the real controls: the values it opens with
// (the key in force, the tempo at the system's start), its results, and the
// view's application in one group on the chosen system.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiSystemDialog.h"
#include "MIDI/MidiSystem.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>

using namespace bv;

namespace miditesteditor {

// Checks the measure dialog at two levels: alone, through the values it shows and returns, and
// through a view that applies its result to the document. The standalone tests read the dialog
// object once it has ended, and nothing is written to the sequence. The view tests set an answer
// hook, call EditSystemProperties() and then inspect systems, tempos and the undo history. Combo
// boxes are set by index, so expected values depend on each list's order: index 2 is 3 among the
// numerators but 4 among the denominators.
class MidiSystemDialogTest : public MidiDialogTest
{
protected:
    CMidiSystem* First() const { return Midi()->GetPart(0)->GetFirstSystem(); }
    // A second system after the first.
    CMidiSystem* AddSystem() const { return Midi()->GetPart(0)->AppendNewSystem(true); }
    int BpmAt(int nTime) const
    {
        // The lookup asks one tick later so that a tempo placed exactly at nTime counts as in
        // force there. If none is found, the sequence's own tempo is used, and 0 means there is
        // none at all.
        const CMidiTempo* pTempo = Midi()->FindTempoAt(nTime + 1);
        if (!pTempo)
            pTempo = Midi()->GetTempo();
        return pTempo ? pTempo->GetBpm() : 0;
    }
    static std::pair<int, int> Range(CDialog& d)
    {
        // The limits are read from the live bar because they aren't fixed: 20 to 300 normally, but
        // 1 to 300 once the tempo is 1.
        auto* pBar = FormChild<QScrollBar>(d, "scrollBar");
        return {pBar->minimum(), pBar->maximum()};
    }

};

TEST_F(MidiSystemDialogTest, OpensWithTheMeasuresSignaturesAndReturnsTheChoice)
{
    // Gives the first system 6/8 and its measure two sharps in minor, so none of the signature
    // controls can pass by showing a default.
    Recorded(44069, [&](EditTransaction* t) {
        First()->ChangeTimeSignature(t, 6, 8);
        return Measure()->ChangeKeySignature(t, 2, 1);
    });
    CMidiSystemDialog dialog(First(), nullptr);
    EXPECT_EQ(RunDialog<CMidiSystemDialog>(dialog,
                                           [](CMidiSystemDialog& d) {
                                               EXPECT_EQ(d.GetDialogWidget()->windowTitle().toStdString(),
                                                         "Measure Properties");
                                               auto* pNum = FormChild<QComboBox>(d, "comboBoxTimeSignNum");
                                               auto* pDen = FormChild<QComboBox>(d, "comboBoxTimeSignDen");
                                               // The numerators run from 1 to 32, so index 2
                                               // selects 3.
                                               EXPECT_EQ(pNum->count(), 32);
                                               EXPECT_EQ(pNum->currentText().toStdString(), "6");
                                               EXPECT_EQ(pDen->currentText().toStdString(), "8");
                                               EXPECT_EQ(FormChild<QComboBox>(d, "comboBoxKeySign")
                                                             ->currentText()
                                                             .toStdString(),
                                                         "2 sharps");
                                               EXPECT_TRUE(FormChild<QRadioButton>(d, "radioButtonMinor")->isChecked());
                                               EXPECT_EQ(TextOf(d, "lineEdit"), "100");
                                               EXPECT_EQ(Range(d), std::make_pair(20, 300));
                                               pNum->setCurrentIndex(2);
                                               pDen->setCurrentIndex(2);
                                           }),
              IDOK);
    EXPECT_EQ(dialog.GetNumerator(), 3);
    EXPECT_EQ(dialog.GetDenominator(), 4);
    // Key and mode weren't touched in the dialog, so they come back as they were loaded.
    EXPECT_EQ(dialog.GetKeySignature(), 2);
    EXPECT_EQ(dialog.m_mode, 1);
}

// Without a tempo the edit shows 0; leaving it makes the lowest tempo, 1,
// and the bar's range widens to hold it.
TEST_F(MidiSystemDialogTest, NoTempoBecomesTheLowestTempoOnLeaving)
{
    CMidiSystemDialog dialog(nullptr, nullptr);
    RunDialog<CMidiSystemDialog>(dialog, [](CMidiSystemDialog& d) {
        EXPECT_EQ(TextOf(d, "lineEdit"), "0");
        LeaveEdit(FormChild<QLineEdit>(d, "lineEdit"));
        EXPECT_EQ(TextOf(d, "lineEdit"), "1");
        EXPECT_EQ(Range(d), std::make_pair(1, 300));
    });
    EXPECT_EQ(dialog.m_tempo, 1);
}

// The view applies the dialog to the chosen system only: time signature,
// the key on the track's measure, the tempo from its start; one step that
// undo takes back. Reopened, the dialog shows the tempo set at the start.
TEST_F(MidiSystemDialogTest, TheViewAppliesTheChoiceToItsSystemInOneGroup)
{
    CMidiSystem* pSecond = AddSystem();
    ASSERT_NE(pSecond, nullptr);
    const int nStart = pSecond->GetStartTime();
    // The new system has to start after 0; otherwise its tempo and the one at the beginning
    // couldn't be told apart.
    ASSERT_GT(nStart, 0);
    CMidiScrView view;
    m_pDoc->AddView(&view);
    SetDoModalAnswerHook([](CDialog& d) {
        FormChild<QComboBox>(d, "comboBoxTimeSignNum")->setCurrentIndex(2);
        // Index 4 in the key list is three flats, which the measure stores as -3.
        FormChild<QComboBox>(d, "comboBoxKeySign")->setCurrentIndex(4);
        FormChild<QLineEdit>(d, "lineEdit")->setText("150");
        PressButton(d, QDialogButtonBox::Ok);
    });
    // The count is taken after the system was appended, so only the dialog's own changes are
    // measured.
    const int nBefore = History().UndoCount();
    view.EditSystemProperties(pSecond, Track());
    // The hook is cleared before the dialog is run again below, so the old answer can't be applied
    // a second time.
    SetDoModalAnswerHook({});
    // Time signature, key and tempo all change, yet the history grows by just one entry.
    EXPECT_EQ(History().UndoCount(), nBefore + 1);
    EXPECT_EQ(Groups().back(), 44069);
    EXPECT_EQ(pSecond->GetNumerator(), 3);
    // The neighbouring system keeps its 4, so the change stayed local.
    EXPECT_EQ(First()->GetNumerator(), 4);
    CMidiMeasure* pMeasure = pSecond->GetMeasureForTrack(Track());
    ASSERT_NE(pMeasure, nullptr);
    ASSERT_NE(pMeasure->GetKeySignature(false), nullptr);
    EXPECT_EQ(pMeasure->GetKeySignature(false)->GetKey(), -3);
    // The new tempo holds from the system's start, while the beginning of the piece stays at 100.
    EXPECT_EQ(BpmAt(nStart), 150);
    EXPECT_EQ(BpmAt(0), 100);

    CMidiSystemDialog again(pSecond, nullptr);
    RunDialog<CMidiSystemDialog>(again, [](CMidiSystemDialog& d) {
        EXPECT_EQ(TextOf(d, "lineEdit"), "150");
        EXPECT_EQ(FormChild<QComboBox>(d, "comboBoxKeySign")->currentText().toStdString(), "3 flats");
    });

    // A single undo has to bring back both the numerator and the tempo, which it can only do if
    // they share one group.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pSecond->GetNumerator(), 4);
    EXPECT_EQ(BpmAt(nStart), 100);
    m_pDoc->RemoveView(&view);
}

// A numerator the list cannot show stays while the denominator changes;
// Cancel changes nothing.
TEST_F(MidiSystemDialogTest, ValuesTheListsCannotShowAreKept)
{
    // 40 lies beyond the 32 entries of the numerator list, so the combo box has no current row and
    // reports -1.
    Recorded(44069, [&](EditTransaction* t) { return First()->ChangeTimeSignature(t, 40, 4); });
    CMidiScrView view;
    m_pDoc->AddView(&view);
    SetDoModalAnswerHook([](CDialog& d) {
        EXPECT_EQ(FormChild<QComboBox>(d, "comboBoxTimeSignNum")->currentIndex(), -1);
        // The denominators are powers of two, so index 3 is 8. The numerator box stays at -1, and
        // the result must be 40/8.
        FormChild<QComboBox>(d, "comboBoxTimeSignDen")->setCurrentIndex(3);
        PressButton(d, QDialogButtonBox::Ok);
    });
    // No track is given here; the time signature belongs to the system and is applied all the
    // same.
    view.EditSystemProperties(First(), nullptr);
    EXPECT_EQ(First()->GetNumerator(), 40);
    EXPECT_EQ(First()->GetDenominator(), 8);

    const int nSteps = History().UndoCount();
    SetDoModalAnswerHook([](CDialog& d) {
        FormChild<QComboBox>(d, "comboBoxTimeSignDen")->setCurrentIndex(3);
        PressButton(d, QDialogButtonBox::Cancel);
    });
    view.EditSystemProperties(First(), nullptr);
    SetDoModalAnswerHook({});
    // An equal count shows that Cancel didn't even record an empty step.
    EXPECT_EQ(History().UndoCount(), nSteps);
    m_pDoc->RemoveView(&view);
}

} // namespace miditesteditor
