// The play-range tool window on a document's sequence: what it loads, what
// Close, Play and Cancel store, the refused "to", the one instance, and
// that it never outlives the document whose sequence it shows.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/MidiPlayRangeDialog.h"
#include "IO/Document/ScoreDocumentCommands.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QAbstractButton>
#include <QSpinBox>

using namespace bv;

namespace miditesteditor {

// Exercises the modeless play-range dialog against a six-measure sequence. SetUp replaces the
// document command hooks that query, close and identify the dialog, so document code reaches the
// same single instance the tests see. A test stores range fields in the sequence, opens the
// dialog, works its controls through Form() and then reads the fields back. The sequence counts
// measures from 0 and the controls from 1, so expected values differ by one. Closing drops the
// instance at once, while Flush() carries out deletions that Qt has deferred.
class MidiPlayRangeDialogTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        // Six measures.
        for (int i = 0; i < 5; ++i)
            Midi()->GetPart(0)->AppendNewSystem(true);
        // The current hooks are copied first and only three members replaced, so the others keep
        // working. The untouched copy goes to m_oldHooks for TearDown to put back, because the
        // hooks are global and would otherwise leak into later tests.
        ScoreDocumentCommandHooks hooks = GetScoreDocumentCommandHooks();
        m_oldHooks = hooks;
        hooks.isPlayRangeDialogOpen = []() { return CMidiPlayRangeDialog::GetInstance() != nullptr; };
        hooks.closePlayRangeDialog = &CMidiPlayRangeDialog::CloseInstance;
        hooks.playRangeDialogMidi = []() -> CMidi* {
            CMidiPlayRangeDialog* p = CMidiPlayRangeDialog::GetInstance();
            return p ? p->GetMidi() : nullptr;
        };
        SetScoreDocumentCommandHooks(hooks);
    }
    void TearDown() override
    {
        if (Started()) {
            // The dialog is closed and flushed before the base class tears down, while the
            // sequence it shows still exists. Closing is also needed after tests that leave it
            // open, such as the one with the refused "to".
            CMidiPlayRangeDialog::CloseInstance();
            Flush();
            SetScoreDocumentCommandHooks(m_oldHooks);
        }
        MidiEditorTest::TearDown();
    }

    // Objects released with deleteLater() wait for an event loop, which these tests don't run.
    // Naming DeferredDelete explicitly delivers those events now; nullptr means for every
    // receiver.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The open dialog's controls by their object names.
    struct Controls
    {
        // scrollBar1 holds "from" and scrollBar2 holds "to"; both are spin boxes despite their
        // names.
        QSpinBox* scrollBar1;
        QSpinBox* scrollBar2;
        QCheckBox* checkBox1;
        QAbstractButton* toolButton1;
        QAbstractButton* toolButton2;
        // pushButton3 stores the range and closes; pushButton4 is Cancel.
        QAbstractButton* pushButton3;
        QAbstractButton* pushButton4;
    };
    static Controls Form()
    {
        // Looks the controls up anew on each call, so no pointer outlives a dialog that a click
        // has closed. An instance must be open when this is called.
        QWidget* w = CMidiPlayRangeDialog::GetInstance()->GetDialogWidget();
        auto get = [w](const char* name) { return w->findChild<QWidget*>(QLatin1String(name)); };
        return {qobject_cast<QSpinBox*>(get("scrollBar1")),         qobject_cast<QSpinBox*>(get("scrollBar2")),
                qobject_cast<QCheckBox*>(get("checkBox1")),         qobject_cast<QAbstractButton*>(get("toolButton1")),
                qobject_cast<QAbstractButton*>(get("toolButton2")), qobject_cast<QAbstractButton*>(get("pushButton3")),
                qobject_cast<QAbstractButton*>(get("pushButton4"))};
    }
    void Open()
    {
        CMidiPlayRangeDialog::OpenInstance(Midi());
        ASSERT_NE(CMidiPlayRangeDialog::GetInstance(), nullptr);
    }

    ScoreDocumentCommandHooks m_oldHooks;
};

TEST_F(MidiPlayRangeDialogTest, LoadsTheRangeClippedToTheMeasureCount)
{
    if (!Started())
        GTEST_SKIP();
    ASSERT_EQ(Midi()->GetMeasureCount(), 6);
    struct Case
    {
        // first and last are the stored measures, counted from 0; from and to are what the
        // controls show, counted from 1. Stored 2-3 therefore appears as 3-4, and stored 1-9 would
        // be 2-10 but is cut to 2-6.
        int first, last;
        std::uint8_t whole, loop;
        int from, to;
    } cases[] = {
        {2, 3, 0, 1, 3, 4},  // partial, looping
        {1, 9, 0, 0, 2, 6},  // ends beyond the count (measures deleted)
        {2, 3, 1, 0, 1, 6},  // whole piece wins over the stored measures
    };
    for (const Case& c : cases) {
        // The fields must be set before Open(), since the dialog loads them when it opens.
        Midi()->m_nRangeFirstMeasure = c.first;
        Midi()->m_nRangeLastMeasure = c.last;
        Midi()->m_bWholePiece = c.whole;
        Midi()->m_bLoop = c.loop;
        Open();
        EXPECT_EQ(Form().scrollBar1->value(), c.from) << c.first << "-" << c.last;
        EXPECT_EQ(Form().scrollBar2->value(), c.to) << c.first << "-" << c.last;
        EXPECT_EQ(Form().scrollBar2->maximum(), 6);
        EXPECT_EQ(Form().checkBox1->isChecked(), c.loop != 0);
        // Closing in each round makes the next Open() start a new dialog that loads the next case.
        CMidiPlayRangeDialog::CloseInstance();
        EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
        Flush();
    }
}

TEST_F(MidiPlayRangeDialogTest, CloseStoresTheRangeAndTheWholePieceWhenItCoversAll)
{
    if (!Started())
        GTEST_SKIP();
    Open();
    Form().scrollBar1->setValue(2);
    Form().scrollBar2->setValue(4);
    Form().checkBox1->setChecked(true);
    Form().pushButton3->click();
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    // Controls 2 to 4 become stored measures 1 to 3, and the whole-piece flag goes off because 2
    // to 4 doesn't cover all six.
    EXPECT_EQ(Midi()->m_nRangeFirstMeasure, 1);
    EXPECT_EQ(Midi()->m_nRangeLastMeasure, 3);
    EXPECT_EQ(Midi()->m_bWholePiece, 0);
    EXPECT_EQ(Midi()->m_bLoop, 1);
    Flush();

    // 1..count is the whole piece, not a partial range.
    Open();
    // The dialog reopens on 2-4; the two tool buttons together widen it to 1-6, which is stored as
    // 0-5.
    Form().toolButton1->click();
    Form().toolButton2->click();
    Form().pushButton3->click();
    EXPECT_EQ(Midi()->m_bWholePiece, 1);
    EXPECT_EQ(Midi()->m_nRangeFirstMeasure, 0);
    EXPECT_EQ(Midi()->m_nRangeLastMeasure, 5);
}

TEST_F(MidiPlayRangeDialogTest, AToBelowFromIsRefusedAndNothingChanges)
{
    if (!Started())
        GTEST_SKIP();
    Open();
    Form().scrollBar1->setValue(4);
    Form().scrollBar2->setValue(2);
    Form().pushButton3->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    // The lower bound in the message is the current "from", 4, and the upper one is the measure
    // count, 6.
    EXPECT_EQ(m_boxes[0].text, "Please enter an integer between 4 and 6.");
    EXPECT_NE(CMidiPlayRangeDialog::GetInstance(), nullptr);
    // Nothing in this test sets the flag, so 1 is the value the sequence started with; a stored
    // 4-2 would have been a partial range.
    EXPECT_EQ(Midi()->m_bWholePiece, 1);
}

TEST_F(MidiPlayRangeDialogTest, CancelSetsTheWholePieceWithoutLoopWhateverTheControlsSay)
{
    if (!Started())
        GTEST_SKIP();
    // A partial, looping range is stored first so that each field Cancel resets has a different
    // value beforehand.
    Midi()->m_nRangeFirstMeasure = 1;
    Midi()->m_nRangeLastMeasure = 2;
    Midi()->m_bWholePiece = 0;
    Midi()->m_bLoop = 1;
    Open();
    Form().scrollBar1->setValue(3);
    Form().pushButton4->click();
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    EXPECT_EQ(Midi()->m_bWholePiece, 1);
    EXPECT_EQ(Midi()->m_bLoop, 0);
    EXPECT_EQ(Midi()->m_nRangeFirstMeasure, 0);
    EXPECT_EQ(Midi()->m_nRangeLastMeasure, 5);
}

TEST_F(MidiPlayRangeDialogTest, OneInstanceFollowsTheSequenceAndDropsADestroyedDocument)
{
    if (!Started())
        GTEST_SKIP();
    // Escape closes it for good: the next command opens a new one.
    Open();
    CMidiPlayRangeDialog::GetInstance()->OnCancel();
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    Flush();
    Open();
    CMidiPlayRangeDialog* pDialog = CMidiPlayRangeDialog::GetInstance();
    // Pointing the open dialog at the sequence it already shows succeeds and keeps the same
    // object.
    EXPECT_TRUE(CMidiPlayRangeDialog::PointInstance(Midi()));
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), pDialog);
    // The document goes while another document's view is still active:
    // the dialog does not keep its sequence.
    ScoreDocumentCommandHooks hooks = GetScoreDocumentCommandHooks();
    // Forcing this answer to true rules out that the dialog closes merely because no view is left.
    // TearDown restores the saved hooks, this one included.
    hooks.hasActiveView = []() { return true; };
    SetScoreDocumentCommandHooks(hooks);
    // Destroying the document takes its sequence along, so the dialog has to be gone by the time
    // reset() returns, before any flush.
    m_pDoc.reset();
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    Flush();
    // Without a sequence the dialog does not stay open.
    CMidiPlayRangeDialog::OpenInstance(nullptr);
    EXPECT_EQ(CMidiPlayRangeDialog::GetInstance(), nullptr);
    Flush();
}

} // namespace miditesteditor
