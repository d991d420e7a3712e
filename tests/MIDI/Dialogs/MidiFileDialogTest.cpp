// "File Settings" through its answering hook on the real controls: the
// values it opens with, the tempo field's checks and range, the accessors,
// and the view's application of the result in one group.
#include "MIDI/Views/MidiDialogTestSupport.h"

#include "MIDI/Dialogs/MidiFileDialog.h"
#include "MIDI/MidiSystem.h"

#include "BVQtEvents.h"
#include "support/FormTexts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

#include <functional>

using namespace bv;

namespace miditesteditor {

// Plays the user's part on the tempo, time signature, key and time base form. A hook set before
// DoModal gets the dialog, works its Qt controls and clicks OK; the test then reads what was kept.
// Three tests build the dialog themselves and read its members, while two go through the view's
// EditFileSettings and read the sequence and the undo history. Key and focus helpers run the
// posted tasks before a check looks at the field. The last test needs no document: it compares the
// form's texts with the German translation.
class MidiFileDialogTest : public MidiDialogTest
{
protected:
    // Looks the system up on each call, so a check after an edit or an undo reads the sequence as
    // it is now and not through a kept pointer.
    CMidiSystem* System() const { return Midi()->GetPart(0)->GetFirstSystem(); }
    // The tempo in force at the start: a tempo event there, else the
    // sequence's own.
    int StartBpm() const
    {
        const CMidiTempo* pTempo = Midi()->FindTempoAt(1);
        if (!pTempo)
            pTempo = Midi()->GetTempo();
        // With neither tempo present the answer is 0, which fails a comparison with 90 or 100
        // instead of dereferencing null.
        return pTempo ? pTempo->GetBpm() : 0;
    }

    // Runs the dialog with the answer; OK unless the answer ends it.
    INT_PTR Run(CMidiFileDialog& dialog, std::function<void(CMidiFileDialog&)> fn)
    {
        // The closure owns fn, so the answer stays valid for as long as the hook is installed,
        // even after Run has returned.
        SetDoModalAnswerHook([fn = std::move(fn)](CDialog& d) {
            // The cast to a reference throws std::bad_cast if another kind of dialog reaches the
            // hook, so fn never works on the wrong form.
            auto& fileDialog = dynamic_cast<CMidiFileDialog&>(d);
            fn(fileDialog);
            Press(fileDialog, QDialogButtonBox::Ok);
        });
        return dialog.DoModal();
    }
    template <class W>
    static W* Child(CMidiFileDialog& dialog, const char* name)
    {
        // The names are the object names in the form. findChild gives null when no child has both
        // the name and the type W, so renaming a control there means changing the strings here.
        return dialog.GetDialogWidget()->findChild<W*>(name);
    }
    static void Press(CMidiFileDialog& dialog, QDialogButtonBox::StandardButton button)
    {
        // The button is found by its standard role, so the click does not depend on the caption or
        // its language.
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
    }
    // Delivers the waiting events of this one type to all receivers and leaves other posted events
    // in the queue.
    static void RunPosted() { QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType); }
    static void Type(QLineEdit* pEdit, const char* text)
    {
        // Sends a press and a release for each character, so the field's checks see every
        // intermediate text. setText would put the text in at once and emit no textEdited.
        QTest::keyClicks(pEdit, text);
        RunPosted();
    }
    static void Leave(QLineEdit* pEdit)
    {
        // The event is sent straight to the edit, so leaving the field works even if the test
        // window never had the real focus.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(pEdit, &out);
        RunPosted();
    }
    static std::pair<int, int> Range(CMidiFileDialog& dialog)
    {
        auto* pBar = Child<QScrollBar>(dialog, "scrollBar");
        return {pBar->minimum(), pBar->maximum()};
    }

};

TEST_F(MidiFileDialogTest, OpensWithTheSequencesValuesAndReturnsThem)
{
    // The fixture's numerator is 4. Changing to 7/8 first makes sure that the dialog reads the
    // sequence and does not just show fixed defaults.
    Recorded(44201, [&](EditTransaction* t) { return System()->ChangeTimeSignature(t, 7, 8); });
    ASSERT_NE(Midi()->GetTempo(), nullptr);
    ASSERT_EQ(Midi()->GetTempo()->GetBpm(), 100);
    CMidiFileDialog dialog(Midi()->GetPart(0), nullptr);
    EXPECT_EQ(Run(dialog,
                  [](CMidiFileDialog& d) {
                      EXPECT_EQ(Child<QLineEdit>(d, "lineEdit")->text().toStdString(), "100");
                      EXPECT_EQ(Child<QScrollBar>(d, "scrollBar")->value(), 100);
                      EXPECT_EQ(Range(d), std::make_pair(20, 300));
                      EXPECT_EQ(Child<QComboBox>(d, "comboBoxTimeSignNum")->currentText().toStdString(), "7");
                      EXPECT_EQ(Child<QComboBox>(d, "comboBoxTimeSignDen")->currentText().toStdString(), "8");
                      // The key is the row minus 7: row 7 is key 0 here, and row 4, chosen below,
                      // comes back from GetKey as 4 - 7 = -3.
                      EXPECT_EQ(Child<QComboBox>(d, "comboBoxKeySign")->currentIndex(), 7);
                      EXPECT_TRUE(Child<QRadioButton>(d, "radioButtonMajor")->isChecked());
                      EXPECT_EQ(Child<QComboBox>(d, "comboBoxTimeBase")->currentText().toStdString(), "120");
                      EXPECT_EQ(Child<QComboBox>(d, "comboBoxIdSystem")->count(), 7);
                      Child<QComboBox>(d, "comboBoxKeySign")->setCurrentIndex(4);
                      Child<QRadioButton>(d, "radioButtonMinor")->setChecked(true);
                  }),
              IDOK);
    EXPECT_EQ(dialog.GetNumerator(), 7);
    EXPECT_EQ(dialog.GetDenominator(), 8);
    EXPECT_EQ(dialog.GetKey(), -3);
    // Minor is mode 1. The time signature and time base were not touched in the dialog and have to
    // come back as they were shown.
    EXPECT_EQ(dialog.m_mode, 1);
    EXPECT_EQ(dialog.GetTimeBase(), 120);
}

TEST_F(MidiFileDialogTest, TheTempoFieldRefusesWhatIsNoTempoAndWidensItsRange)
{
    CMidiFileDialog dialog(Midi()->GetPart(0), nullptr);
    Run(dialog, [](CMidiFileDialog& d) {
        QLineEdit* pEdit = Child<QLineEdit>(d, "lineEdit");
        pEdit->selectAll();
        Type(pEdit, "12");
        // 12 is below the bar's minimum of 20 and still stands, so the range is not enforced while
        // the user types.
        EXPECT_EQ(pEdit->text().toStdString(), "12");
        const char* refused[] = {"x", "+", " "};
        for (const char* text : refused) {
            // Nothing is selected by hand in this loop. The first key follows "12" and makes
            // "12x"; after a refusal the restored text is wholly selected, so the next key
            // replaces it and is checked on its own.
            Type(pEdit, text);
            EXPECT_EQ(pEdit->text().toStdString(), "12") << text;
            EXPECT_EQ(pEdit->selectedText().toStdString(), "12") << "the whole text is selected";
        }
        // A text of zeros only is no tempo.
        pEdit->selectAll();
        Type(pEdit, "0");
        EXPECT_EQ(pEdit->text().toStdString(), "12");
        pEdit->selectAll();
        Type(pEdit, "400");
        Leave(pEdit);
        // Only the upper limit moves, from 300 to 400; the lower one stays at 20.
        EXPECT_EQ(Range(d), std::make_pair(20, 400));
        EXPECT_EQ(Child<QScrollBar>(d, "scrollBar")->value(), 400);

        // The bar's codes: line, page, thumb and the ends, within the range.
        CWnd* pBar = &d.m_scrollTempo;
        // Each pair is a code and the tempo it must leave, starting from 400. Code 0 takes 1 off
        // (399), 1 adds 1 and then stops at 400, 2 takes 10 off (390), 3 adds 10, 6 and 7 jump to
        // 20 and 400, 0 stays at 20 once there, and 8 changes nothing. The order matters, because
        // each step starts from the tempo the one before left.
        const std::pair<int, int> steps[] = {{0, 399}, {1, 400}, {1, 400}, {2, 390}, {3, 400},
                                             {6, 20},  {0, 20},  {7, 400}, {8, 400}};
        for (const auto& [code, tempo] : steps) {
            d.OnHScroll(code, 0, pBar);
            EXPECT_EQ(d.m_tempo, tempo) << code;
            EXPECT_EQ(pEdit->text().toInt(), tempo) << code;
        }
        // Code 5 takes the tempo from the position argument, which the steps above pass as 0
        // without effect.
        d.OnHScroll(5, 77, pBar);
        EXPECT_EQ(d.m_tempo, 77);
    });
    EXPECT_EQ(dialog.m_tempo, 77);
}

TEST_F(MidiFileDialogTest, TheTimeBaseTakesItsLeadingNumber)
{
    // Digits at the start count and the rest is dropped, so "240 ticks" gives 240; a text with no
    // leading digit gives 0.
    const std::pair<const char*, int> cases[] = {{"96", 96}, {"240 ticks", 240}, {"abc", 0}};
    for (const auto& [text, expected] : cases) {
        CMidiFileDialog dialog(Midi()->GetPart(0), nullptr);
        // The init-capture makes an ordinary variable of the structured binding, which a lambda
        // cannot capture by name before C++20.
        Run(dialog, [text = text](CMidiFileDialog& d) {
            Child<QComboBox>(d, "comboBoxTimeBase")->setEditText(text);
        });
        EXPECT_EQ(dialog.GetTimeBase(), expected) << text;
    }
}

TEST_F(MidiFileDialogTest, TheViewAppliesTheSettingsInOneGroup)
{
    CMidiScrView view;
    m_pDoc->AddView(&view);
    SetDoModalAnswerHook([](CDialog& d) {
        auto& dialog = dynamic_cast<CMidiFileDialog&>(d);
        // Row 2 is numerator 3, row 3 of the next list is denominator 8, and key row 9 is key 9 -
        // 7 = 2, as the checks below expect.
        Child<QComboBox>(dialog, "comboBoxTimeSignNum")->setCurrentIndex(2);
        Child<QComboBox>(dialog, "comboBoxTimeSignDen")->setCurrentIndex(3);
        Child<QComboBox>(dialog, "comboBoxKeySign")->setCurrentIndex(9);
        Child<QComboBox>(dialog, "comboBoxTimeBase")->setEditText("240");
        Child<QLineEdit>(dialog, "lineEdit")->setText("90");
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    const int nBefore = History().UndoCount();
    view.EditFileSettings(Midi()->GetPart(0), Track());
    // Time signature, key, tempo and time base all change, yet the history grows by a single step.
    EXPECT_EQ(History().UndoCount(), nBefore + 1);
    EXPECT_EQ(Groups().back(), 44201);
    EXPECT_EQ(System()->GetNumerator(), 3);
    EXPECT_EQ(System()->GetDenominator(), 8);
    EXPECT_EQ(Midi()->GetDivision(), 240);
    ASSERT_NE(System()->GetMeasureForTrack(Track()), nullptr);
    const CMidiMetaKeySignature* pKey = System()->GetFirstKeySignature();
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetKey(), 2);
    EXPECT_EQ(StartBpm(), 90);
    // One undo has to bring back the numerator and the time base together, which shows that both
    // were recorded in the same group.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(System()->GetNumerator(), 4);
    EXPECT_EQ(Midi()->GetDivision(), 120);
    // The view is a local object, so the document has to let go of it before it is destroyed.
    m_pDoc->RemoveView(&view);
}

// A time signature the lists cannot show and a tempo of 0 (a sequence
// without tempo shows it): OK keeps both.
TEST_F(MidiFileDialogTest, ValuesTheListsCannotShowAreKept)
{
    Recorded(44201, [&](EditTransaction* t) { return System()->ChangeTimeSignature(t, 40, 4); });
    ASSERT_EQ(System()->GetNumerator(), 40);
    CMidiScrView view;
    m_pDoc->AddView(&view);
    SetDoModalAnswerHook([](CDialog& d) {
        auto& dialog = dynamic_cast<CMidiFileDialog&>(d);
        // No row matches 40, so none is selected; OK must not turn the empty choice into a new
        // time signature.
        EXPECT_EQ(Child<QComboBox>(dialog, "comboBoxTimeSignNum")->currentIndex(), -1);
        // A typed "0" is refused, as the tempo field's test shows, so setText is used to get it
        // into the field.
        Child<QLineEdit>(dialog, "lineEdit")->setText("0");
        Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    view.EditFileSettings(Midi()->GetPart(0), nullptr);
    EXPECT_EQ(System()->GetNumerator(), 40);
    EXPECT_EQ(System()->GetDenominator(), 4);
    EXPECT_EQ(StartBpm(), 100);
    m_pDoc->RemoveView(&view);
}

TEST(MidiFileDialogForm, EveryTextHasAGermanTranslation)
{
    QTranslator translator;
    // Without the file every lookup below would come back empty, so the test stops here with one
    // clear failure.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    const auto texts = bv::test::ReadFormTexts(bv::test::SourcePath("Source/MIDI/Dialogs/Forms/CMidiFileDialog.ui"));
    for (const bv::test::FormText& t : texts)
        EXPECT_FALSE(translator.translate("CMidiFileDialog", t.text.toUtf8().constData()).isEmpty())
            << t.text.toStdString();
    // These names are checked by hand, in addition to the texts read from the form.
    for (const char* name : {"General Midi", "Numeric", "Custom"})
        EXPECT_FALSE(translator.translate("CMidiFileDialog", name).isEmpty()) << name;
    // If the reader found no texts, the loop above would pass without checking anything; this
    // catches it.
    EXPECT_GT(texts.size(), 10u);
}

} // namespace miditesteditor
