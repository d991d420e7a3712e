// The event list in its frame: the rows the filter lets through, selections
// mirrored with the model (note and note-off rows in pairs, a split note as
// one row), the in-place editors, new events, deletion, the clipboard text,
// scrolling with playback and the track being deleted elsewhere.
#include "MIDI/Views/MidiDialogTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Dialog.h"
#include "IO/Document/DocumentSeams.h"
#include "MIDI/Dialogs/NewEventDialog.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiFrames.h"
#include "support/FormTexts.h"
#include "support/SourceTree.h"
#include "ui_CMidiEventList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace bv;

namespace {

// Keeps the last state a handler asked for. It starts out enabled, so a handler that does not call
// Enable at all fails a test that expects the command to be disabled.
class FlagCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { enabled = bOn != FALSE; }
    bool enabled = true;
};

// Opens the event list in its own frame on the base fixture's document and passes MIDI view hints
// on, so tests can act through clicks, buttons and dialogs and compare rows with the model.
class EventListTest : public miditesteditor::MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        m_main = std::make_unique<bvtest::MainWindowScope>();
        m_pFrame = new CMidiBaseFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CMidiEventList);
        context.m_pCurrentDoc = m_pDoc.get();
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context));
        m_pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        ASSERT_NE(m_pSub, nullptr);
        m_main->Main()->m_pArea->addSubWindow(m_pSub);
        m_pSub->showNormal();
        m_pSub->resize(900, 500);
        m_pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        m_pView = dynamic_cast<CMidiEventList*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
        ASSERT_TRUE(m_pView->IsInitialized());
        // The application's delivery of the MIDI views' hints.
        ScoreDocumentAppHooks hooks = GetScoreDocumentAppHooks();
        // The old hooks are kept whole and just one member of the copy is replaced, so the others
        // go on working during the test.
        m_oldHooks = hooks;
        // Hands the hint to the document's MIDI views except the sender, which has already dealt
        // with its own change. Without a document the loop does not run.
        hooks.updateMidiViews = [](CBrevisto4Doc* pDoc, CView* pSender, LPARAM lHint, CObject* pHint) {
            POSITION pos = pDoc ? pDoc->GetFirstViewPosition() : nullptr;
            while (pos) {
                CView* pView = pDoc->GetNextView(pos);
                if (pView != pSender && dynamic_cast<CMidiView*>(pView))
                    pView->OnUpdate(pSender, lHint, pHint);
            }
        };
        SetScoreDocumentAppHooks(hooks);
        m_pView->AttachPartAndTrack(nullptr, Track());
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The hook may hold a reference to a local variable of the test that has just ended, so it
        // is cleared before anything else.
        SetDoModalAnswerHook({});
        // m_oldHooks is filled only when the base fixture started; otherwise this would install an
        // empty set of hooks.
        if (Started())
            SetScoreDocumentAppHooks(m_oldHooks);
        m_main.reset();
        MidiEditorTest::TearDown();
    }

    CMidiEventListBox& List() { return m_pView->GetList(); }
    QListWidget* Widget() { return m_pView->GetForm()->listWidget; }
    int Rows() { return Widget()->count(); }
    // The rows of one kind (the track's end-of-track event has a row too).
    int RowsOf(WORD nBit)
    {
        int n = 0;
        for (int i = 0; i < Rows(); ++i)
            n += MidiFilterBit(List().GetRowEvent(i)) == nBit ? 1 : 0;
        return n;
    }
    // Inserts the note in an undo group of its own and refreshes the views, so its row exists when
    // this returns. The note belongs to the track.
    CMidiNote* AddNote(int nTime, int nDuration, int nKey)
    {
        CMidiNote* pNote = Recorded(MIDIUNDO_INSERT_MIDI_EVENT,
                                    [&](EditTransaction* t) { return InsertNote(t, nTime, nDuration, nKey); });
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
        return pNote;
    }
    // A click on a row as the user makes it, then the queued handlers.
    void ClickRow(int nRow, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport. The row has
        // to be scrolled into view, or its centre lies outside.
        const QRect r = Widget()->visualItemRect(Widget()->item(nRow));
        QTest::mouseClick(Widget()->viewport(), Qt::LeftButton, modifiers, r.center());
        QCoreApplication::processEvents();
    }
    // Runs the new-event dialog with a type and subtype chosen.
    void AnswerNewEvent(int nType, int nSubtype)
    {
        // The hook runs after this function has returned, so it captures the two numbers by value.
        // A dialog of another class makes the reference cast throw.
        SetDoModalAnswerHook([nType, nSubtype](CDialog& d) {
            auto& dialog = dynamic_cast<CNewEventDialog&>(d);
            // Picks the entry by its data and not by its position; if no entry matches, the
            // selection stays as it was.
            auto select = [](CComboBox& combo, int nData) {
                for (int i = 0; i < combo.GetCount(); ++i)
                    if (static_cast<int>(combo.GetItemData(i)) == nData)
                        combo.SetCurSel(i);
            };
            select(dialog.m_typeCombo, nType);
            // Called by hand between the two choices, so the subtype list belongs to the new type
            // before an entry is picked from it.
            dialog.OnTypeChanged();
            select(dialog.m_subtypeCombo, nSubtype);
            miditesteditor::PressButton(dialog, QDialogButtonBox::Ok);
        });
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    CMidiBaseFrame* m_pFrame = nullptr;
    QMdiSubWindow* m_pSub = nullptr;
    CMidiEventList* m_pView = nullptr;
    ScoreDocumentAppHooks m_oldHooks;
};

} // namespace

TEST(EventListFilter, EachEventKindHasItsFilterBit)
{
    struct Case
    {
        int status;
        WORD bit;
    };
    const Case cases[] = {{0xB0, 0x0004}, {0xC0, 0x0020}, {0xA0, 0x0040}, {0xD0, 0x0080},
                          {0xE0, 0x0100}, {0xFF, 0x0008}, {0xF0, 0x0010}, {0xF7, 0x0010}};
    for (const Case& c : cases) {
        // The test owns the created event. A meta event (0xFF) also needs a subtype, here 1; the
        // others are given 0.
        std::unique_ptr<CMidiTrackEvent> pEvent(CreateMidiTrackEvent(1, c.status, c.status == 0xFF ? 1 : 0));
        ASSERT_NE(pEvent, nullptr) << std::hex << c.status;
        EXPECT_EQ(MidiFilterBit(pEvent.get()), c.bit) << std::hex << c.status;
    }
    // Note-offs are hidden by default, which the next test relies on when it first counts the
    // rows.
    EXPECT_EQ(kMidiFilterDefault & kMidiFilterNoteOff, 0);
}

TEST_F(EventListTest, NotesListOnlyTheirStartUntilNotesOffIsTickedThenRowsSelectInPairs)
{
    AddNote(0, 120, 60);
    AddNote(240, 120, 62);
    EXPECT_EQ(RowsOf(kMidiFilterNoteOn), 2);
    EXPECT_EQ(RowsOf(kMidiFilterNoteOff), 0);
    const int nBefore = Rows();
    m_pView->GetForm()->checkBoxNotesOff->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(RowsOf(kMidiFilterNoteOff), 2);
    // Ticking the box adds exactly one row for each of the two notes and removes none.
    ASSERT_EQ(Rows(), nBefore + 2);
    int nNoteRow = -1;
    int nEndRow = -1;
    // Events come in time order, so index 1 is the note at 240.
    CMidiNote* pSecond = dynamic_cast<CMidiNote*>(Events()[1]);
    for (int i = 0; i < Rows(); ++i) {
        if (List().GetRowEvent(i) == pSecond)
            nNoteRow = i;
        if (List().GetRowEvent(i) == pSecond->GetEndEvent())
            nEndRow = i;
    }
    ASSERT_GE(nNoteRow, 0);
    ASSERT_GE(nEndRow, 0);
    ClickRow(nNoteRow);
    EXPECT_TRUE(Widget()->item(nEndRow)->isSelected());
    EXPECT_TRUE(pSecond->IsInRange());
    // The partner row is selected too, but the current row must stay on the one clicked.
    EXPECT_EQ(Widget()->currentRow(), nNoteRow);
    // And from the end row back to its note.
    ClickRow(0);
    // The click on row 0 before this takes the selection away from the pair, so the note row can
    // only be selected again through its end row.
    ClickRow(nEndRow);
    EXPECT_TRUE(Widget()->item(nNoteRow)->isSelected());
    EXPECT_FALSE(Widget()->item(0)->isSelected());
}

TEST_F(EventListTest, ANoteOverThreeMeasuresIsOneRowAndItsSelectionMarksEveryPiece)
{
    // The note runs from 240 to 1200. The measure at 1300 is created first, so there are measures
    // for the note to continue into and be split over.
    CMidiNote* pNote = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        Track()->GetOrCreateMeasureAt(t, 1300, 0);
        return InsertNote(t, 240, 960, 60);
    });
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_NE(pNote, nullptr);
    ASSERT_NE(pNote->GetNextPiece(), nullptr);
    ASSERT_NE(pNote->GetNextPiece()->GetNextPiece(), nullptr);
    ASSERT_EQ(RowsOf(kMidiFilterNoteOn), 1);
    ClickRow(List().FindEventRow(pNote));
    // The list has a row for the first piece only, yet the mark must reach the whole chain;
    // otherwise a command on the range would treat one note as partly selected.
    for (CMidiNote* p = pNote; p; p = p->GetNextPiece())
        EXPECT_TRUE(p->IsInRange());
}

TEST_F(EventListTest, OneSelectedRowOpensEditorsCancelKeepsTheEventAndApplyWritesIt)
{
    AddNote(0, 120, 60);
    AddNote(240, 120, 62);
    ClickRow(0);
    ASSERT_NE(List().GetEditEvent(), nullptr);
    auto* pVelocity = dynamic_cast<CMidiParamEdit*>(List().GetEditor(5));
    ASSERT_NE(pVelocity, nullptr);
    auto* pEdit = qobject_cast<QLineEdit*>(pVelocity->m_hWnd);
    ASSERT_NE(pEdit, nullptr);
    EXPECT_TRUE(pEdit->isVisible());
    CMidiNote* pFirst = dynamic_cast<CMidiNote*>(Events()[0]);
    const int nOld = pFirst->GetVelocity(1);

    // The text goes into the widget only; nothing reaches the note until Apply is clicked.
    pEdit->setText("33");
    m_pView->GetForm()->btnCancel->click();
    EXPECT_EQ(List().GetEditEvent(), nullptr);
    EXPECT_EQ(pFirst->GetVelocity(1), nOld);

    // A second row closes the editors of the first and opens none.
    ClickRow(0);
    ASSERT_NE(List().GetEditEvent(), nullptr);
    // Ctrl adds the row to the selection. The editors serve a single event, so with two rows
    // selected they have to close.
    ClickRow(1, Qt::ControlModifier);
    EXPECT_EQ(List().GetEditEvent(), nullptr);

    ClickRow(0);
    // Fetched again, because the earlier editors were closed and the old pointer may no longer be
    // valid.
    pEdit = qobject_cast<QLineEdit*>(List().GetEditor(5)->m_hWnd);
    pEdit->setText("33");
    m_pView->GetForm()->btnApply->click();
    EXPECT_EQ(List().GetEditEvent(), nullptr);
    EXPECT_EQ(pFirst->GetVelocity(1), 33);
}

TEST_F(EventListTest, AChosenPitchReachesTheNoteThroughTheEditorsMessage)
{
    GlobalEventFilter tasks; // runs the posted tasks
    qApp->installEventFilter(&tasks);
    AddNote(0, 120, 60);
    ClickRow(0);
    auto* pPitch = dynamic_cast<CMidiParamCombo*>(List().GetEditor(4));
    ASSERT_NE(pPitch, nullptr);
    QComboBox* pWidget = pPitch->GetComboWidget();
    ASSERT_NE(pWidget, nullptr);
    const int nGroups = History().UndoCount();
    // The entries run from key 127 down.
    pWidget->setCurrentIndex(127 - 62);
    // The combo box does not change the note directly but posts a task. Sending just this event
    // type runs it now, while the filter is still installed. Entry 127 - 62 = 65 is key 62.
    QCoreApplication::sendPostedEvents(nullptr, BVQtTaskEventType);
    qApp->removeEventFilter(&tasks);
    auto* pNote = dynamic_cast<CMidiNote*>(Events()[0]);
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 62);
    EXPECT_GT(History().UndoCount(), nGroups);
    // The editors stay open on the row.
    EXPECT_EQ(List().GetEditEvent(), pNote);
}

TEST_F(EventListTest, PlayedTimesAllowNoEditingNewOrDelete)
{
    AddNote(0, 120, 60);
    m_pView->SetMode(kMidiViewModePlayed);
    m_pView->OnUpdate(nullptr, 0, nullptr);
    ClickRow(0);
    EXPECT_EQ(List().GetEditEvent(), nullptr);
    bool bAsked = false;
    // Notes that a dialog was opened and cancels it, so an unexpected dialog fails the test and
    // does not leave it waiting for input.
    SetDoModalAnswerHook([&bAsked](CDialog& d) {
        bAsked = true;
        d.EndDialog(IDCANCEL);
    });
    m_pView->OnBtnNew();
    EXPECT_FALSE(bAsked);
    // The note is still selected, so the delete has something to act on; neither the undo count
    // nor the events may change.
    const int nGroups = History().UndoCount();
    m_pView->OnBtnDelete();
    EXPECT_EQ(History().UndoCount(), nGroups);
    EXPECT_EQ(Events().size(), 1u);
    FlagCmdUI cut;
    m_pView->OnUpdateEditCut(&cut);
    EXPECT_FALSE(cut.enabled);
}

TEST_F(EventListTest, ATrackThatMayNotBeEditedKeepsItsEventsOnDelete)
{
    AddNote(0, 120, 60);
    ClickRow(0);
    ASSERT_TRUE(Events()[0]->IsInRange());
    // Locked after the row was selected, so the delete is refused because of the track and not for
    // want of a selection.
    Track()->SetEditable(false);
    m_pView->OnBtnDelete();
    EXPECT_EQ(Events().size(), 1u);
}

TEST_F(EventListTest, ANewNoteOnAnEmptyTrackLandsAtZeroInOneGroup)
{
    ASSERT_EQ(RowsOf(kMidiFilterNoteOn), 0);
    AnswerNewEvent(0x90, 0);
    const int nGroups = History().UndoCount();
    m_pView->OnBtnNew();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0]->GetNotatedTime(), 0);
    // Creating the note and whatever it needs on the empty track must be undone in a single step.
    EXPECT_EQ(History().UndoCount(), nGroups + 1);
    EXPECT_EQ(Groups().back(), kMidiUndoInsertEvent);
    EXPECT_EQ(RowsOf(kMidiFilterNoteOn), 1);
}

TEST_F(EventListTest, ASecondTimeSignatureInASystemInsertsNothingAndLeavesNoUndoEntry)
{
    AddNote(0, 120, 60);
    // 0xFF with 88 is the time signature meta event. The first one has to succeed, or the second
    // attempt would prove nothing.
    AnswerNewEvent(0xFF, 88);
    m_pView->OnBtnNew();
    ASSERT_NE(Measure()->GetSystem()->GetTimeSignatureEvent(), nullptr);
    const int nGroups = History().UndoCount();
    // Meta rows are shown before the rows are counted, so a second time signature would be seen as
    // an extra row.
    m_pView->GetForm()->checkBoxMeta->setChecked(true);
    const int nRows = Rows();
    AnswerNewEvent(0xFF, 88);
    m_pView->OnBtnNew();
    EXPECT_EQ(History().UndoCount(), nGroups);
    EXPECT_EQ(Rows(), nRows);
}

TEST_F(EventListTest, DeleteRemovesTheSelectedRowsButNeverTheSequencesTempo)
{
    AddNote(0, 120, 60);
    AddNote(240, 120, 62);
    CMidiTempo* pTempo = Midi()->GetTempo();
    ASSERT_NE(pTempo, nullptr);
    ClickRow(0);
    // The sequence's own tempo marked as selected is unmarked before the
    // deletion.
    pTempo->SetInRange();
    m_pView->OnBtnDelete();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0]->GetNotatedTime(), 240);
    // The same object must survive, not an equal replacement, since the sequence goes on using it.
    EXPECT_EQ(Midi()->GetTempo(), pTempo);
    EXPECT_FALSE(pTempo->IsInRange());
    EXPECT_EQ(Groups().back(), MIDIUNDO_CUT);
}

TEST_F(EventListTest, CopyPutsAHeaderAndTenFieldsARowEveryLineEndedByCarriageReturn)
{
    AddNote(0, 120, 60);
    AddNote(240, 120, 62);
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    ASSERT_EQ(List().GetSelCount(), 2);
    ASSERT_TRUE(m_pView->CopySelection());
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(text.contains('\n'));
    QStringList lines = text.split('\r');
    // The header, two rows and the empty piece after the last carriage return make four.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.back().isEmpty());
    EXPECT_EQ(lines[0], "Type\tVoice\tTime\tDuration\tPitch\tVelocity");
    // Rows have ten fields under a header of six, so code that reads the text must not take the
    // column count from the header.
    EXPECT_EQ(lines[1].split('\t').size(), 10);
    EXPECT_EQ(lines[2].split('\t').size(), 10);
    EXPECT_EQ(lines[1].split('\t')[2], Events()[0]->GetParamText(2, 1).GetString());
}

TEST_F(EventListTest, ScrollWhenPlayingBringsTheFirstEventAtThePlayTimeToTheTop)
{
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        // Sixty notes, 8 units apart, from 0 to 472. With the meta rows hidden below, row i is the
        // note at i * 8.
        for (int i = 0; i < 60; ++i)
            InsertNote(t, i * 8, 8, 60 + i % 12);
        return 0;
    });
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    m_pView->GetForm()->checkBoxMeta->setChecked(false);
    ASSERT_EQ(Rows(), 60);
    CPlayTimeHint hint;
    hint.midi = Midi();
    hint.playTime = 200;
    hint.partPositions = {200};
    m_pDoc->UpdateAllViews(nullptr, MIDIHINT_PLAY_TIME, &hint);
    // With the scroll box unticked, the play time must not move the list.
    EXPECT_EQ(List().GetTopIndex(), 0);
    m_pView->GetForm()->checkBoxScroll->setChecked(true);
    m_pDoc->UpdateAllViews(nullptr, MIDIHINT_PLAY_TIME, &hint);
    // 200 / 8 = 25, the first row that starts at the play time.
    EXPECT_EQ(List().GetTopIndex(), 25);
}

TEST_F(EventListTest, DeletingTheShownTrackElsewhereSwitchesToTheNextTrack)
{
    CMidiPart* pPart = Midi()->GetPart(0);
    CMidiTrack* pSecond = pPart->InsertTrackUndoable(T(), 2, CString("second"));
    ASSERT_NE(pSecond, nullptr);
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    // The view still refers to the deleted track at this point; the update that follows is what
    // lets it move on to the second one.
    Track()->Delete(T());
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    EXPECT_EQ(m_pView->GetTrack(), pSecond);
}

TEST(EventListForm, EveryTextOfTheFormHasAGermanTranslation)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    const auto texts = bv::test::ReadFormTexts(bv::test::SourcePath("Source/MIDI/Dialogs/Forms/CMidiEventList.ui"));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(texts.empty());
    for (const bv::test::FormText& t : texts) {
        EXPECT_EQ(t.context, "CMidiEventList");
        // The translator returns an empty string when it has no entry for the text in this
        // context, so the context name has to match the form's class.
        EXPECT_FALSE(translator.translate("CMidiEventList", t.text.toUtf8().constData()).isEmpty())
            << t.text.toStdString();
    }
}

// "Snap notes": the range's notes start on the nearest quarter and their
// lengths round up to whole quarters, in one "Snap notes" group.
TEST_F(EventListTest, SnapNotesPutsTheRangesNotesOnTheGridAndRoundsTheirLengthsUp)
{
    // Notes snap in notated times only.
    m_pView->SetMode(kMidiViewModeNotated);
    // The list's range is its selected rows: those of the notes in 0-300.
    SnapCasesIn(*m_pView, [this] {
        // The rows are rebuilt first, so the selection below is made on rows that match the
        // current notes.
        m_pView->OnUpdate(nullptr, 0, nullptr);
        for (int i = 0; i < Widget()->count(); ++i) {
            const CMidiTrackEvent* pEvent = List().GetRowEvent(i);
            // Sets every row one way or the other, so a selection from an earlier case does not
            // linger. A row without an event fails the cast and is left unselected before its time
            // is read.
            Widget()->item(i)->setSelected(dynamic_cast<const CMidiNote*>(pEvent) && pEvent->GetPlayTime() <= 300);
        }
    });
}
