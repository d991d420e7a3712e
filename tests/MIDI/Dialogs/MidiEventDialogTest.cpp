// The MIDI event dialog run through its answering hook on the real
// controls: the rows an event shows, OK, Cancel and Delete with the groups
// they leave in the document's history, its form's German texts and its map.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/MidiEventDialog.h"
#include "MIDI/Dialogs/ConsoleControls.h"
#include "MIDI/Dialogs/JukeboxDialogs.h"
#include "MIDI/Dialogs/MidiConsole.h"
#include "MIDI/Dialogs/MidiDeviceDialog.h"
#include "MIDI/Dialogs/MidiMetronomeDialog.h"
#include "MIDI/Dialogs/MidiNewViewDialog.h"
#include "MIDI/Dialogs/MidiPlayRangeDialog.h"
#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/Dialogs/MidiFileDialog.h"
#include "MIDI/Dialogs/MidiPasteDialog.h"
#include "MIDI/Dialogs/MidiSelectionDialog.h"
#include "MIDI/Dialogs/MidiSystemDialog.h"
#include "MIDI/Dialogs/MidiTrackDialog.h"
#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"
#include "MIDI/Dialogs/NewEventDialog.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiParams.h"

#include "support/FormTexts.h"
#include "support/MessageMapListing.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

#include <functional>
#include <string>

using namespace bv;

namespace miditesteditor {

// Opens the real MIDI event dialog on events inserted into a test document, answers it from a
// hook, and compares the return code, the event and the undo history afterwards. A test inserts
// its event first, then calls Answer, and then EditMidiEventDialog, because the hook has to be in
// place when the dialog runs. The answering function reads the widgets and clicks the real
// buttons. Two tests at the end do without the fixture: one looks up the texts of the forms in the
// German translation, the other gathers a message map check for each class and runs them against a
// listing.
class MidiEventDialogTest : public MidiEditorTest
{
protected:
    void TearDown() override
    {
        // Hook functions here may capture locals of the test by reference, so none may stay
        // installed once the test is over.
        if (Started())
            SetDoModalAnswerHook({});
        MidiEditorTest::TearDown();
    }

    // Answers the next dialog with the function.
    void Answer(std::function<void(CMidiEventDialog&)> fn)
    {
        // This installs the function and opens nothing. It stays in force until the next Answer
        // replaces it, so a test with several dialogs calls Answer before each one that needs a
        // different reply.
        SetDoModalAnswerHook([fn = std::move(fn)](CDialog& dialog) {
            auto* pEventDialog = dynamic_cast<CMidiEventDialog*>(&dialog);
            // A fatal assertion returns from this lambda alone: the test goes on after the dialog
            // call, with fn not run.
            ASSERT_NE(pEventDialog, nullptr);
            fn(*pEventDialog);
        });
    }
    static QWidget* Root(CMidiEventDialog& dialog) { return dialog.GetDialogWidget(); }
    // The texts of the labels shown, in row order.
    static std::vector<std::string> ShownLabels(CMidiEventDialog& dialog)
    {
        std::vector<std::string> texts;
        // The fixed list of names sets the order of the result, whatever the order of the widgets
        // in the form.
        for (const char* name : {"labelChannel", "labelTime", "labelDuration", "labelPitch", "labelP2", "labelP3",
                                 "labelP4", "labelP5", "labelP6"}) {
            auto* pLabel = Root(dialog)->findChild<QLabel*>(name);
            // isHidden() reports whether the label itself was hidden, while isVisible() would also
            // be false whenever the window around it is not on screen.
            if (pLabel && !pLabel->isHidden())
                texts.push_back(pLabel->text().toStdString());
        }
        return texts;
    }
    static void Press(CMidiEventDialog& dialog, QDialogButtonBox::StandardButton button)
    {
        // click() runs the connected slots before it returns, so the dialog has already handled
        // the button when Press comes back. Reads of the widgets therefore belong before it.
        Root(dialog)->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
    }
    static void PressDelete(CMidiEventDialog& dialog)
    {
        Root(dialog)->findChild<QPushButton*>("deleteBtn")->click();
    }
    static bool DeleteShown(CMidiEventDialog& dialog)
    {
        return !Root(dialog)->findChild<QPushButton*>("deleteBtn")->isHidden();
    }
    CMidiNote* AddNote()
    {
        // Recorded wraps the insertion in a group of its own, so the history already holds one
        // step when the dialog opens. Of the numbers, 60 comes back as the total duration and 90
        // as the velocity.
        return Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(t, Track(), 0, 0, false);
            return MidiInsertNote(t, Measure(), pPiano, 120, 60, 62, 90);
        });
    }
    CMidiProgramChange* AddProgram(bool bFollowsInstrument)
    {
        // The event gets no instrument; the flag comes back through FollowsInstrument() and
        // decides whether the dialog can offer Delete.
        return Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            return MidiInsertProgramChange(t, Measure(), nullptr, 0, bFollowsInstrument, 5);
        });
    }
};

TEST_F(MidiEventDialogTest, ANoteShowsItsFiveRowsAndOkWithoutEditsAddsNoStep)
{
    CMidiNote* pNote = AddNote();
    ASSERT_NE(pNote, nullptr);
    // Counted after the insertion, so the comparison below sees just what the dialog adds.
    const int nSteps = History().UndoCount();
    Answer([](CMidiEventDialog& dialog) {
        EXPECT_EQ(Root(dialog)->windowTitle().toStdString(), "Note On");
        EXPECT_EQ(ShownLabels(dialog),
                  (std::vector<std::string>{"Channel", "Time", "Duration", "Pitch", "Velocity"}));
        // The call below passes true to offer Delete, yet a note does not get the button.
        EXPECT_FALSE(DeleteShown(dialog));
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNote, nullptr, nullptr, true), IDOK);
    // OK without an edit still returns IDOK but must not leave an empty group for the user to
    // undo.
    EXPECT_EQ(History().UndoCount(), nSteps);
    EXPECT_EQ(pNote->GetVelocity(MIDI_MODE_NOTATED), 90);
}

TEST_F(MidiEventDialogTest, OkAppliesAnEditedValueAsOneStep)
{
    CMidiNote* pNote = AddNote();
    Answer([](CMidiEventDialog& dialog) {
        // The editor is looked up by parameter, and its m_hWnd is the Qt widget itself. The cast
        // gives null if that widget is not a line edit.
        auto* pEdit = qobject_cast<QLineEdit*>(dialog.GetEditor(MIDIPARAM_DURATION)->m_hWnd);
        ASSERT_NE(pEdit, nullptr);
        // setText() does not emit textEdited, so the dialog has to take the new value without
        // relying on that signal.
        pEdit->setText("90");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNote, nullptr, nullptr, false), IDOK);
    // The groups are listed oldest first: the insertion made by AddNote, then the single change
    // recorded by OK.
    EXPECT_EQ(Groups(), (std::vector<int>{MIDIUNDO_INSERT_MIDI_EVENT, MIDIUNDO_CHANGE_MIDI_EVENT}));
    EXPECT_EQ(pNote->GetTotalDuration(1), 90);
    // Takes back the change group alone, 90 to 60. The insertion stays, so pNote can still be used
    // below.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNote->GetTotalDuration(1), 60);

    // Cancel leaves the event as it is.
    Answer([](CMidiEventDialog& dialog) {
        qobject_cast<QLineEdit*>(dialog.GetEditor(MIDIPARAM_DURATION)->m_hWnd)->setText("30");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    // The 30 typed into the field is dropped, and the duration is still the 60 that the undo
    // restored.
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNote, nullptr, nullptr, false), IDCANCEL);
    EXPECT_EQ(pNote->GetTotalDuration(1), 60);
}

TEST_F(MidiEventDialogTest, RowsFollowTheEventKind)
{
    struct Case
    {
        const char* what;
        // The insert functions return different event classes; the common base pointer lets one
        // loop handle them.
        std::function<CMidiTrackEvent*(EditTransaction*)> insert;
        std::vector<std::string> rows;
        const char* title;
    };
    const Case cases[] = {
        {"tempo", [&](EditTransaction* t) { return MidiInsertTempo(t, Measure(), 60, 500000); },
         {"Time", "Tempo"}, "# Tempo"},
        {"time signature",
         [&](EditTransaction* t) { return MidiInsertTimeSignature(t, Measure(), 0, 3, 4, 24, 8); },
         {"Time", "Numerator", "Denominator", "MIDI clocks", "Notated 32nds"}, "# Time Signature"},
        {"SMPTE offset", [&](EditTransaction* t) { return MidiInsertSmpteOffset(t, Measure(), 0, 1, 2, 3, 4, 5); },
         {"Time", "Hr.", "Min.", "Sec.", "Fr.", "Ff."}, "# SMPTE Offset"},
        {"key pressure", [&](EditTransaction* t) { return MidiInsertKeyPressure(t, Measure(), nullptr, 30, 61, 44); },
         {"Channel", "Time", "Pitch", "Pressure"}, "Poly. key press."},
    };
    for (const Case& c : cases) {
        // Names the case in any failure below, including those raised inside the hook.
        SCOPED_TRACE(c.what);
        CMidiTrackEvent* pEvent = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, c.insert);
        ASSERT_NE(pEvent, nullptr);
        // The expectations sit in the hook, so a call that returned IDCANCEL without opening a
        // dialog would pass unnoticed. This flag catches that.
        bool bAnswered = false;
        Answer([&](CMidiEventDialog& dialog) {
            bAnswered = true;
            EXPECT_EQ(ShownLabels(dialog), c.rows);
            EXPECT_EQ(Root(dialog)->windowTitle().toStdString(), c.title);
            Press(dialog, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(EditMidiEventDialog(Midi(), pEvent, nullptr, nullptr, true), IDCANCEL);
        EXPECT_TRUE(bAnswered);
    }
}

TEST_F(MidiEventDialogTest, AnSmpteOffsetReachesTheLastFrame)
{
    CMidiTrackEvent* pEvent = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        // The hour, minute, second, frame and fractional frame fill five rows below Time, the
        // longest set of rows among the kinds tested here.
        return MidiInsertSmpteOffset(t, Measure(), 0, 1, 2, 3, 4, 5);
    });
    Answer([](CMidiEventDialog& dialog) {
        // The fifth parameter belongs in the frame named P6: the numbers of the parameter and of
        // the frame differ by one. Checking the parent widget catches an editor placed one row too
        // early.
        CWnd* pLast = dialog.GetEditor(MIDIPARAM_P5);
        ASSERT_NE(pLast, nullptr);
        auto* pFrame = Root(dialog)->findChild<QFrame*>("frameP6");
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(pLast->m_hWnd->parentWidget(), pFrame);
        EXPECT_EQ(pLast->GetDlgCtrlID(), 12);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EditMidiEventDialog(Midi(), pEvent, nullptr, nullptr, false);
}

TEST_F(MidiEventDialogTest, DeleteIsOfferedForAProgramOfItsOwnOnly)
{
    CMidiProgramChange* pFollowing = AddProgram(true);
    CMidiProgramChange* pOwn = AddProgram(false);
    ASSERT_NE(pFollowing, nullptr);
    ASSERT_NE(pOwn, nullptr);
    ASSERT_FALSE(pOwn->FollowsInstrument());
    // Each entry holds the event, whether the caller offers Delete, and whether the button should
    // show. It takes both an offer and a program that does not follow its instrument, so just the
    // last entry shows it.
    const std::tuple<CMidiTrackEvent*, bool, bool> cases[] = {
        {pFollowing, true, false}, {pOwn, false, false}, {pOwn, true, true}};
    for (const auto& [pEvent, bOffer, bShown] : cases) {
        bool bSeen = false;
        // A structured binding cannot be captured by the plain reference default in C++17, so
        // bShown is copied into a capture of its own.
        Answer([&, bShown = bShown](CMidiEventDialog& dialog) {
            bSeen = DeleteShown(dialog);
            EXPECT_EQ(bSeen, bShown);
            Press(dialog, QDialogButtonBox::Cancel);
        });
        EditMidiEventDialog(Midi(), pEvent, nullptr, nullptr, bOffer);
    }
}

// The caller's open group (a properties edit) is cancelled, then one
// "Delete midi event" group deletes the event.
TEST_F(MidiEventDialogTest, DeleteCancelsTheCallersGroupThenRecordsOneDeletion)
{
    CMidiProgramChange* pOwn = AddProgram(false);
    ASSERT_NE(pOwn, nullptr);
    // The id is read beforehand because the pointer must not be relied on once the event is
    // deleted; the lookups below use the id instead.
    const int nId = pOwn->GetId();
    // The group is left open on purpose. The dialog receives the transaction and has to close the
    // group itself.
    T()->Begin(44164);
    Answer([](CMidiEventDialog& dialog) { PressDelete(dialog); });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pOwn, nullptr, T(), true), kMidiEventDialogDelete);
    // Depth 0 shows that the dialog closed the caller's group, so a caller must not end or cancel
    // it again after this call.
    EXPECT_EQ(T()->GetDepth(), 0);
    // 44164 is missing from the list because its group was cancelled, not ended.
    EXPECT_EQ(Groups(), (std::vector<int>{MIDIUNDO_INSERT_MIDI_EVENT, MIDIUNDO_DELETE_MIDI_EVENT}));
    EXPECT_EQ(FindMidiEventById(Midi(), nId), nullptr);
    // Undoing the deletion brings the event back and leaves one step, the first insertion. The
    // counts below start from that 1.
    ASSERT_TRUE(History().Undo());
    EXPECT_NE(FindMidiEventById(Midi(), nId), nullptr);

    // An insertion that has just made the event is cancelled with it.
    T()->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    // Inserted straight into the open group and not through Recorded, so the event is not yet a
    // step in the history.
    CMidiProgramChange* pNew = MidiInsertProgramChange(T(), Measure(), nullptr, 60, false, 9);
    ASSERT_NE(pNew, nullptr);
    const int nNewId = pNew->GetId();
    Answer([](CMidiEventDialog& dialog) { PressDelete(dialog); });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNew, nullptr, T(), true), kMidiEventDialogDelete);
    EXPECT_EQ(FindMidiEventById(Midi(), nNewId), nullptr);
    // Still 1: cancelling the insertion removed the new event, and no deletion group was recorded
    // for it.
    EXPECT_EQ(History().UndoCount(), 1);

    // Cancel cancels the caller's insertion; OK ends it.
    T()->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    // The earlier pNew went with its cancelled group, so a fresh event is needed for each answer.
    pNew = MidiInsertProgramChange(T(), Measure(), nullptr, 60, false, 9);
    Answer([](CMidiEventDialog& dialog) { Press(dialog, QDialogButtonBox::Cancel); });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNew, nullptr, T(), true), IDCANCEL);
    EXPECT_EQ(History().UndoCount(), 1);
    T()->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    pNew = MidiInsertProgramChange(T(), Measure(), nullptr, 60, false, 9);
    Answer([](CMidiEventDialog& dialog) { Press(dialog, QDialogButtonBox::Ok); });
    EXPECT_EQ(EditMidiEventDialog(Midi(), pNew, nullptr, T(), true), IDOK);
    EXPECT_EQ(Groups().back(), MIDIUNDO_INSERT_MIDI_EVENT);
    // One step from the first insertion plus the one that OK has just ended.
    EXPECT_EQ(History().UndoCount(), 2);
}

TEST(MidiEditorForms, EveryTextHasAGermanTranslationInItsFormsContext)
{
    QTranslator translator;
    // The compiled translation has to exist in the build tree. Without it each lookup below would
    // fail, so the test stops here.
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    // These are the names of the .ui files, which also serve as translation contexts. They need
    // not equal the dialog's class name: CMidiDeviceDialog uses CMidiDeviceDlg.
    for (const char* pszForm : {
             "CMidiEventDialog", "CJukeboxDialog", "CJukeboxFloating", "CMidiDeviceDlg",
             "CMidiMetronomeDialog", "CMidiPasteDialog", "CMidiPlayRangeDialog",
             "CMidiSelectionDialog", "CMidiSystemDialog", "CMidiTrackDialog",
             "CMidiVelocityDurationDialog", "CNewEventDialog", "BVQtMidiConsoleChannelsWidget", "CMidiNewView",
             "CMidiConsole"}) {
        const auto texts = bv::test::ReadFormTexts(
            bv::test::SourcePath((std::string("Source/MIDI/Dialogs/Forms/") + pszForm + ".ui").c_str()));
        for (const bv::test::FormText& t : texts) {
            // The lookup goes by context and source text together, so a form whose context differs
            // from its file name would miss its translations.
            EXPECT_EQ(t.context, QLatin1String(pszForm));
            // The translator is asked directly because it returns an empty string for an unknown
            // text, while tr() would fall back to the source text and hide the gap.
            EXPECT_FALSE(translator.translate(pszForm, t.text.toUtf8().constData()).isEmpty())
                << pszForm << ": " << t.text.toStdString();
        }
        // A form from which nothing was read would pass the loop without a single check.
        EXPECT_GT(texts.size(), 1u) << pszForm;
    }
}

TEST(MidiEditorMaps, TheMapsMatchTheListing)
{
    using namespace bvtest::maps;
    // The Add calls just collect pairs of class name and check; the checks themselves run in the
    // loop at the end.
    MapChecks checks;
    // An entry gives the message, the notification code, the control id, the class, the handler's
    // signature and the handler. Here a click, code 0, on control 2016 leads to OnDelete.
    AddMapCheck<CMidiEventDialog, CDialog>(checks, "CMidiEventDialog", "CDialog",
                                           {BV_OWN(WM_COMMAND, 0, 2016, CMidiEventDialog, pfn, void(), OnDelete)});
    // On an edit field the codes are the Win32 ones: 0x400 is EN_UPDATE, 0x100 EN_SETFOCUS and
    // 0x200 EN_KILLFOCUS. The numeric fields of the dialogs below follow the same pattern.
    AddMapCheck<CMidiFileDialog, CDialog>(
        checks, "CMidiFileDialog", "CDialog",
        {BV_OWN(WM_COMMAND, 0x400, 20959, CMidiFileDialog, pfn, void(), OnTempoEdited),
         BV_OWN(WM_COMMAND, 0x100, 20959, CMidiFileDialog, pfn, void(), OnTempoFocusIn),
         BV_OWN(WM_COMMAND, 0x200, 20959, CMidiFileDialog, pfn, void(), OnTempoFocusOut)});
    using S = CMidiSelectionDialog;
    // Code 0 is a button click and code 1 a changed list selection; the two time fields, 21006 and
    // 21007, have an edit, a focus-in and a focus-out handler each.
    AddMapCheck<S, CDialog>(checks, "CMidiSelectionDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 20483, S, pfn, void(), OnSelectAll),
                             BV_OWN(WM_COMMAND, 0, 21011, S, pfn, void(), OnFullTimeToggled),
                             BV_OWN(WM_COMMAND, 0, 21012, S, pfn, void(), OnTracksAllToggled),
                             BV_OWN(WM_COMMAND, 0, 21013, S, pfn, void(), OnVoicesAllToggled),
                             BV_OWN(WM_COMMAND, 1, 21010, S, pfn, void(), OnTracksSelChanged),
                             BV_OWN(WM_COMMAND, 1, 21014, S, pfn, void(), OnVoicesSelChanged),
                             BV_OWN(WM_COMMAND, 0x400, 21006, S, pfn, void(), OnFromChanged),
                             BV_OWN(WM_COMMAND, 0x400, 21007, S, pfn, void(), OnToChanged),
                             BV_OWN(WM_COMMAND, 0x100, 21006, S, pfn, void(), OnFromFocusIn),
                             BV_OWN(WM_COMMAND, 0x100, 21007, S, pfn, void(), OnToFocusIn),
                             BV_OWN(WM_COMMAND, 0x200, 21006, S, pfn, void(), OnFromFocusOut),
                             BV_OWN(WM_COMMAND, 0x200, 21007, S, pfn, void(), OnToFocusOut)});
    AddMapCheck<CMidiSystemDialog, CDialog>(
        checks, "CMidiSystemDialog", "CDialog",
        {BV_OWN(WM_COMMAND, 0x400, 20959, CMidiSystemDialog, pfn, void(), OnTempoEdited),
         BV_OWN(WM_COMMAND, 0x100, 20959, CMidiSystemDialog, pfn, void(), OnTempoFocusIn),
         BV_OWN(WM_COMMAND, 0x200, 20959, CMidiSystemDialog, pfn, void(), OnTempoFocusOut)});
    using V = CMidiVelocityDurationDialog;
    AddMapCheck<V, CDialog>(checks, "CMidiVelocityDurationDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0x400, 20903, V, pfn, void(), OnDurationChanged),
                             BV_OWN(WM_COMMAND, 0x400, 21017, V, pfn, void(), OnVelocityChanged),
                             BV_OWN(WM_COMMAND, 0x100, 20903, V, pfn, void(), OnDurationFocusIn),
                             BV_OWN(WM_COMMAND, 0x100, 21017, V, pfn, void(), OnVelocityFocusIn),
                             BV_OWN(WM_COMMAND, 0x200, 20903, V, pfn, void(), OnDurationFocusOut),
                             BV_OWN(WM_COMMAND, 0x200, 21017, V, pfn, void(), OnVelocityFocusOut)});
    using P = CMidiPasteDialog;
    // The track mode handler takes a UINT, so its entry goes through pfn_u; the others take no
    // argument and use pfn.
    AddMapCheck<P, CDialog>(checks, "CMidiPasteDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 20994, P, pfn_u, void(UINT), OnTrackModeClicked),
                             BV_OWN(WM_COMMAND, 0x400, 20993, P, pfn, void(), OnStartTimeEdited),
                             BV_OWN(WM_COMMAND, 0x400, 21001, P, pfn, void(), OnRepetitionsEdited),
                             BV_OWN(WM_COMMAND, 0x100, 20993, P, pfn, void(), OnStartTimeFocusIn),
                             BV_OWN(WM_COMMAND, 0x100, 21001, P, pfn, void(), OnRepetitionsFocusIn),
                             BV_OWN(WM_COMMAND, 0x200, 20993, P, pfn, void(), OnStartTimeFocusOut)});
    AddBaseMapCheck<CMidiTrackDialog, CDialog>(checks, "CMidiTrackDialog");
    AddMapCheck<CNewEventDialog, CDialog>(checks, "CNewEventDialog", "CDialog",
                                          {BV_OWN(WM_COMMAND, 1, 20906, CNewEventDialog, pfn, void(), OnTypeChanged)});
    AddMapCheck<CMidiNewView, CDialog>(checks, "CMidiNewView", "CDialog",
                                       {BV_OWN(WM_COMMAND, 1, 20889, CMidiNewView, pfn, void(), OnKindChanged)});
    AddBaseMapCheck<CMidiScrView, CScrView>(checks, "CMidiScrView");
    AddBaseMapCheck<CMidiFormView, CFormView>(checks, "CMidiFormView");
    using R = CMidiPlayRangeDialog;
    // Control 1 is IDOK, so the entry for OnPlay takes the place of the base dialog's own OK
    // handling.
    AddMapCheck<R, CDialog>(checks, "CMidiPlayRangeDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 1, R, pfn, void(), OnPlay),
                             BV_OWN(WM_COMMAND, 0, 1024, R, pfn, void(), OnFromFirst),
                             BV_OWN(WM_COMMAND, 0, 1025, R, pfn, void(), OnToLast),
                             BV_OWN(WM_COMMAND, 0, 1026, R, pfn, void(), OnApplyAndClose),
                             BV_OWN(WM_COMMAND, 0, 1027, R, pfn, void(), OnCancelRange)});
    AddBaseMapCheck<CMidiMetronomeDialog, CDialog>(checks, "CMidiMetronomeDialog");
    AddBaseMapCheck<CMidiDeviceDialog, CDialog>(checks, "CMidiDeviceDialog");
    using J = CJukeboxDialog;
    // In the last two entries 0x0400 and 0x0401 stand in the message column, counted from WM_USER.
    // They are messages of their own and not notifications, so code and id are 0.
    AddMapCheck<J, CDialog>(checks, "CJukeboxDialog", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 3, J, pfn, void(), OnRemove),
                             BV_OWN(WM_COMMAND, 0, 2012, J, pfn, void(), OnAddFiles),
                             BV_OWN(WM_COMMAND, 0, 2017, J, pfn, void(), OnMoveUp),
                             BV_OWN(WM_COMMAND, 0, 2018, J, pfn, void(), OnMoveDown),
                             BV_OWN(0x0400, 0, 0, J, pfn, void(), OnPlaybackStartMessage),
                             BV_OWN(0x0401, 0, 0, J, pfn, void(), OnPlaybackStopMessage)});
    using F = CJukeboxFloating;
    AddMapCheck<F, CDialog>(checks, "CJukeboxFloating", "CDialog",
                            {BV_OWN(WM_COMMAND, 0, 4, F, pfn, void(), OnPauseClicked),
                             BV_OWN(0x0405, 0, 0, F, pfn, void(), OnEntryChanged),
                             BV_OWN(0x0406, 0, 0, F, pfn, void(), OnLoadingStarted),
                             BV_OWN(0x0407, 0, 0, F, pfn, void(), OnLoadingFinished)});
    // The empty list states that the class has no entries of its own, and the base is still named
    // for the comparison.
    AddMapCheck<CJukeboxButton, CWnd>(checks, "CJukeboxButton", "CWnd", {});
    AddBaseMapCheck<CBVToolBoxSlider, CWnd>(checks, "CBVToolBoxSlider");
    AddBaseMapCheck<CBVMiniConsoleSlider, CWnd>(checks, "CBVMiniConsoleSlider");
    AddBaseMapCheck<CChanBox, CWnd>(checks, "CChanBox");
    AddMapCheck<CMCButton, CWnd>(checks, "CMCButton", "CWnd", {});
    // The base given is the direct one, CMCButton and not CWnd; the same holds for CLScroll and
    // CMCScrollBar below.
    AddBaseMapCheck<CMCCheckBox, CMCButton>(checks, "CMCCheckBox");
    AddMapCheck<CMCScrollBar, CWnd>(checks, "CMCScrollBar", "CWnd", {});
    AddBaseMapCheck<CLScroll, CMCScrollBar>(checks, "CLScroll");
    AddBaseMapCheck<CMidiConsole, CDialog>(checks, "CMidiConsole");
    AddMapCheck<CMidiConsoleViewProxy, CView>(checks, "CMidiConsoleViewProxy", "CView", {});
    AddBaseMapCheck<CTrPlDlg, CWnd>(checks, "CTrPlDlg");
    std::set<std::string> checked;
    for (const auto& [cls, check] : checks)
        checked.insert(cls);
    // Ties this test to the class list in both directions: a class listed there without a check
    // here fails, and so does a check for a class not listed. A new class needs both.
    EXPECT_EQ(checked, MidiEditorClasses());
    // Read once and handed to each check, which compares its class with these rows.
    const std::vector<ListedEntry> rows = ReadListing();
    for (const auto& [cls, check] : checks) {
        SCOPED_TRACE(cls);
        check(rows);
    }
}

} // namespace miditesteditor
