// Custom tablature, the percussion map and its grid, answered through the
// modal hook with the template files in a temporary user folder: labels,
// the debounce, loading and saving templates, drags and links, previews,
// the staff picture, tabs and the sets committed on OK; their maps.
#include "ElementDialogsTestSupport.h"

#include "Dialogs/CustTabDlg.h"
#include "Dialogs/DrumSetDlg.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/PlaybackTestSupport.h"
#include "MIDI/Timer/Timer16.h"
#include "WinApi/SequencerServices.h"

#include "support/MessageMapListing.h"
#include "support/ScopedUserDataFolder.h"

#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace bv;
using namespace elementdialogtest;

namespace {

// Answers the tablature and percussion-map dialogs from hooks that work the widgets, copy what
// they see into captured locals and press a button; most expectations follow once DoModal has
// returned. Template dialogs opened from a main dialog come through the same hook, which tells
// them apart by type. Grid tests send mouse events at fixed pixel positions and compare the
// working set with the table committed on OK. Both groups of tests share one fixture with an
// application and a temporary user folder, and a last test compares the message maps with their
// listing.
class TemplateFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { UseStringTable(); }

    bvtest::ScopedGuiApp m_app;
    bvtest::ScopedUserDataFolder m_userFolder;
};

QString LabelText(CDialog& dialog, const char* name)
{
    auto* pLabel = Child<QLabel>(dialog, name);
    return pLabel ? pLabel->text() : QString("<none>");
}

// ---------------------------------------------------------------------------
// Custom tablature

using CustomTabTest = TemplateFolderTest;

// Collects the texts of the string combos in string order, so the size of the result is the number
// of strings shown.
std::vector<QString> ShownNotes(CDialog& dialog)
{
    std::vector<QString> notes;
    for (int n = 1; n <= 20; ++n) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid throughout the lookup.
        auto* pCombo = Child<QComboBox>(dialog, QStringLiteral("cmbString%1").arg(n).toLatin1().constData());
        // isHidden() reports an explicit hide of the combo itself. isVisible() would also be false
        // whenever the dialog is not on screen.
        if (pCombo && !pCombo->isHidden())
            notes.push_back(pCombo->currentText());
    }
    return notes;
}

TEST_F(CustomTabTest, TheDefaultRecordShowsSixStringsAndTheStandardTemplate)
{
    std::vector<QString> notes;
    QString label;
    std::vector<QString> seven;
    QString labelSeven;
    AnswerScope answer([&](CDialog& dialog) {
        notes = ShownNotes(dialog);
        label = LabelText(dialog, "name");
        // The count change is expected to show in the combos and the label at once, so both are
        // read again without running the event loop.
        Child<QSpinBox>(dialog, "numStringsUpdown")->setValue(7);
        seven = ShownNotes(dialog);
        labelSeven = LabelText(dialog, "name");
        Press(dialog, QDialogButtonBox::Ok);
    });
    CCustTabDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The number in a name is the note divided by 12: 76 = 6 * 12 + 4 gives E-6, and 52 = 4 * 12 +
    // 4 gives E-4.
    EXPECT_EQ(notes, (std::vector<QString>{"E-6", "B-5", "G-5", "D-5", "A-4", "E-4"}));
    EXPECT_EQ(label, "Standard 6-string");
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[6], "E-5");
    // Adding a seventh string on note 64 gives a tuning that no template names, so the label goes
    // empty.
    EXPECT_EQ(labelSeven, "");
    EXPECT_EQ(dialog.m_tuning.nStringCount, 7);
    EXPECT_EQ(dialog.m_tuning.notes[6], 64);
}

TEST_F(CustomTabTest, NoteChangesUpdateTheLabelOnceTheDialogsTimerFires)
{
    // The program's dispatch of posted tasks, which the timer's tick is.
    GlobalEventFilter tasks;
    // Needed for the timer's tick to be dispatched while the hook runs the event loop. Without it
    // the wait below would run into its time limit.
    qApp->installEventFilter(&tasks);
    std::vector<QString> labels;
    AnswerScope answer([&](CDialog& dialog) {
        // The combos list notes downwards from 127, so a note sits at index 127 - note: F-6, note
        // 77, is at index 50.
        auto* pFirst = Child<QComboBox>(dialog, "cmbString1");
        // E-6 to F-6 and back: no template names the passing tuning.
        pFirst->setCurrentIndex(127 - 77);
        labels.push_back(LabelText(dialog, "name"));
        pFirst->setCurrentIndex(127 - 76);
        // Lowers the sixth string from 52 to 50, which turns the standard tuning into the dropped
        // one.
        Child<QComboBox>(dialog, "cmbString6")->setCurrentIndex(127 - 50);
        labels.push_back(LabelText(dialog, "name"));
        // The dialog's own timer, run by the event loop; bounded so that a
        // timer never started fails instead of hanging.
        QElapsedTimer waited;
        waited.start();
        // Ends as soon as the label differs from the last one recorded. After ten seconds the
        // unchanged text is recorded instead, and the comparison of the labels fails.
        while (LabelText(dialog, "name") == labels.back() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        labels.push_back(LabelText(dialog, "name"));
        Press(dialog, QDialogButtonBox::Ok);
    });
    CCustTabDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(labels, (std::vector<QString>{"Standard 6-string", "Standard 6-string", "Drop \"D\" 6-string"}));
    EXPECT_EQ(dialog.m_tuning.notes[5], 50);
}

TEST_F(CustomTabTest, LoadingATemplateSetsCountAndNotesAndCancelKeepsTheOpenersRecord)
{
    std::vector<QString> notes;
    QString label;
    // Captured by reference and set anew in each round, so one hook serves both the OK and the
    // Cancel run.
    INT_PTR nEnd = IDOK;
    AnswerScope answer([&](CDialog& dialog) {
        // The click on loadTemplate opens this dialog while the outer hook call is still running,
        // so the hook is entered a second time and must return before reaching the code for the
        // main dialog.
        if (dynamic_cast<CCustTabLoadTemplateDlg*>(&dialog)) {
            auto* pCombo = Child<QComboBox>(dialog, "templateCombo");
            EXPECT_EQ(pCombo->itemText(0), "C6 6-string lap");
            pCombo->setCurrentIndex(pCombo->findText("Pedal Steel E9"));
            Press(dialog, QDialogButtonBox::Ok);
            return;
        }
        Click(dialog, "loadTemplate");
        notes = ShownNotes(dialog);
        label = LabelText(dialog, "name");
        Press(dialog, nEnd == IDOK ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    CustomTabTuning opener;
    InitDefaultTablatureTuning(opener);
    // A marker on the sixteenth string, beyond both the six strings of the opener and the ten of
    // the template.
    opener.notes[15] = 33;
    for (INT_PTR end : {IDOK, IDCANCEL}) {
        nEnd = end;
        CCustTabDlg dialog;
        // The dialog works on its own copy, so each round starts from the same six-string record.
        dialog.m_tuning = opener;
        const INT_PTR nAnswer = dialog.DoModal();
        EXPECT_EQ(nAnswer, end);
        EXPECT_EQ(notes, (std::vector<QString>{"F#-6", "D#-6", "G#-6", "E-6", "B-5", "G#-5", "F#-5", "E-5", "D-5",
                                               "B-4"}));
        EXPECT_EQ(label, "Pedal Steel E9");
        if (nAnswer == IDOK) {
            EXPECT_EQ(dialog.m_tuning.nStringCount, 10);
            // The tenth string shows B-4, which is 4 * 12 + 11 = 59.
            EXPECT_EQ(dialog.m_tuning.notes[9], 59);
            EXPECT_EQ(dialog.m_tuning.notes[15], 33) << "strings past the count keep their notes";
        }
    }
    EXPECT_EQ(opener.nStringCount, 6);
}

TEST_F(CustomTabTest, SavingAsABuiltInNameReplacesItForLaterLoads)
{
    AnswerScope answer([&](CDialog& dialog) {
        if (dynamic_cast<CCustTabSaveTemplateDlg*>(&dialog)) {
            // The surrounding spaces have to be trimmed for the name to match the built-in one.
            Child<QComboBox>(dialog, "newTemplateName")->setEditText("  Standard 6-string ");
            Press(dialog, QDialogButtonBox::Ok);
            return;
        }
        Child<QComboBox>(dialog, "cmbString1")->setCurrentIndex(127 - 74);
        // Saved straight after the note change, without waiting for the label's timer. The stored
        // 74 shows that saving does not depend on that delay.
        Click(dialog, "saveAsTemplate");
        Press(dialog, QDialogButtonBox::Ok);
    });
    CCustTabDlg dialog;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // A fresh store that loads from the user folder, so the result comes from what was saved and
    // not from the dialog's memory.
    TabTemplateStore store;
    store.Load();
    const TabTemplate* pSaved = store.Find("Standard 6-string");
    ASSERT_NE(pSaved, nullptr);
    EXPECT_FALSE(pSaved->bBuiltIn);
    EXPECT_EQ(pSaved->notes, (std::vector<std::int32_t>{74, 71, 67, 62, 57, 52}));
}

// ---------------------------------------------------------------------------
// The percussion grid

using PercussionMapTest = TemplateFolderTest;

// Counts the grid's change notifications.
class CountingDrumSetDlg : public CDrumSetDlg
{
public:
    // Counts the notification and passes it on, so the dialog's own handling of a grid change
    // still takes place.
    void OnGridChanged(NMHDR* pNMHDR, LRESULT* pResult) override
    {
        ++m_nChanges;
        CDrumSetDlg::OnGridChanged(pNMHDR, pResult);
    }
    int m_nChanges = 0;
};

// Centre of instrument row i (note 35 + i) of the right column, of cell c
// of the staff, of left-column row j (note 60 + j), and a point on nothing.
QPoint RightInstrument(int i) { return {400, 379 - 15 * i}; }
// Cells go upwards in steps of 15 pixels: cell 5 is at y = 305, cell 12 at 200 and cell 20 at 80.
QPoint Cell(int c) { return {250, 380 - 15 * c}; }
QPoint Nothing() { return {130, 200}; }
// The notes of the two rows the tests grab: RightInstrument(3) is 35 + 3 = 38 and
// RightInstrument(10) is 35 + 10 = 45.
constexpr int kAcouSnare = 38;
constexpr int kLowTom = 45;

// Follows Qt's convention: button is the one that caused the event, so NoButton for a move, and
// buttons is the state after it, so a released button is no longer included.
void Mouse(QWidget* pGrid, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(point), pGrid->mapToGlobal(QPointF(point)), button, buttons, modifiers);
    // sendEvent delivers before it returns, so a test can read the grid's state on its next line.
    QCoreApplication::sendEvent(pGrid, &event);
}

// Presses at the start, moves through each point of the path with the left button held and
// releases at the last point. An empty path releases where it pressed.
void Drag(QWidget* pGrid, QPoint from, std::vector<QPoint> path)
{
    Mouse(pGrid, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (QPoint point : path)
        Mouse(pGrid, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    Mouse(pGrid, QEvent::MouseButtonRelease, path.empty() ? from : path.back(), Qt::LeftButton, Qt::NoButton);
}

QWidget* Grid(CDialog& dialog)
{
    return Child<BVQtPaintFrame>(dialog, "drumStatic");
}

// A table whose only Acou Snare sits on cell 5 of every set.
DrumSetTable SnareOnCellFive()
{
    DrumSetTable table;
    for (int set = 1; set <= 5; ++set) {
        // Old links of both instruments go first; otherwise the snare could be linked twice in a
        // set, and the low tom would not start out unlinked.
        for (int c = 0; c < 25; ++c)
            if (table.GetNote(set, DrumSetTable::kFirstPosition + c) == kAcouSnare ||
                table.GetNote(set, DrumSetTable::kFirstPosition + c) == kLowTom)
                table.SetNote(set, DrumSetTable::kFirstPosition + c, 0);
        table.SetNote(set, DrumSetTable::kFirstPosition + 5, kAcouSnare);
        // Cells 12 and 20 are where the drags start or end. Emptying them makes a note found there
        // afterwards the work of the drag.
        table.SetNote(set, DrumSetTable::kFirstPosition + 12, 0);
        table.SetNote(set, DrumSetTable::kFirstPosition + 20, 0);
    }
    return table;
}

TEST_F(PercussionMapTest, DragsLinkOnePositionPerInstrumentAndNotifyOncePerChange)
{
    struct Case
    {
        const char* name;
        QPoint from;
        std::vector<QPoint> path;
        int nChanges;
        std::vector<std::pair<int, int>> cells; // cell, note afterwards
    };
    // Only the point of release decides: passing over cell 12 links nothing. Moving the snare from
    // cell 5 to cell 12 alters two cells but gives a single notification, and linking the low tom
    // leaves the snare where it was.
    const std::vector<Case> cases = {
        {"instrument to position", RightInstrument(3), {Cell(12)}, 1, {{5, 0}, {12, kAcouSnare}}},
        {"position to instrument", Cell(20), {RightInstrument(10)}, 1, {{20, kLowTom}, {5, kAcouSnare}}},
        {"moved on to the instrument column", RightInstrument(3), {Cell(12), RightInstrument(10)}, 0,
         {{5, kAcouSnare}, {12, 0}}},
        {"released over nothing", RightInstrument(3), {Cell(12), Nothing()}, 0, {{5, kAcouSnare}, {12, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 25> cells{};
        AnswerScope answer([&](CDialog& dialog) {
            Drag(Grid(dialog), c.from, c.path);
            // Copied before OK, so the loop below can hold both the grid's working set and the
            // committed set 5 against the same expected notes.
            cells = static_cast<CDrumSetDlg&>(dialog).m_grid.GetWorkingSet();
            Press(dialog, QDialogButtonBox::Ok);
        });
        // A new dialog for each case, so the count starts at zero and no link carries over.
        CountingDrumSetDlg dialog;
        dialog.m_drumSets = SnareOnCellFive();
        dialog.m_nLines = 5;
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nChanges, c.nChanges);
        for (const auto& [cell, note] : c.cells) {
            EXPECT_EQ(cells[static_cast<std::size_t>(cell)], note) << "cell " << cell;
            EXPECT_EQ(dialog.m_drumSets.GetNote(5, DrumSetTable::kFirstPosition + cell), note) << "cell " << cell;
        }
    }
}

TEST_F(PercussionMapTest, RightClicksUnlinkPositionsOrOnlyCancelADrag)
{
    std::array<std::uint8_t, 25> afterClick{};
    std::array<std::uint8_t, 25> afterCancel{};
    AnswerScope answer([&](CDialog& dialog) {
        QWidget* pGrid = Grid(dialog);
        auto& grid = static_cast<CDrumSetDlg&>(dialog).m_grid;
        Mouse(pGrid, QEvent::MouseButtonPress, Cell(0), Qt::RightButton, Qt::RightButton);
        Mouse(pGrid, QEvent::MouseButtonPress, Cell(5), Qt::RightButton, Qt::RightButton);
        // A snapshot between the two halves, so the unlinking is judged apart from the cancelled
        // drag.
        afterClick = grid.GetWorkingSet();
        // A right click during a drag cancels it: the release links nothing.
        Mouse(pGrid, QEvent::MouseButtonPress, RightInstrument(3), Qt::LeftButton, Qt::LeftButton);
        Mouse(pGrid, QEvent::MouseMove, Cell(12), Qt::NoButton, Qt::LeftButton);
        // The left button is still held, hence both in the state. The left release that follows
        // finds no drag to finish, and cell 12 stays empty.
        Mouse(pGrid, QEvent::MouseButtonPress, Cell(12), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
        Mouse(pGrid, QEvent::MouseButtonRelease, Cell(12), Qt::LeftButton, Qt::NoButton);
        afterCancel = grid.GetWorkingSet();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CountingDrumSetDlg dialog;
    dialog.m_drumSets = SnareOnCellFive();
    dialog.m_nLines = 5;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One notification for each of the two plain right clicks; the cancelled drag adds none.
    EXPECT_EQ(dialog.m_nChanges, 2) << "the unlinked cell 0 notifies too";
    EXPECT_EQ(afterClick[0], 0);
    EXPECT_EQ(afterClick[5], 0);
    EXPECT_EQ(afterCancel[12], 0);
}

// The real playback with what reaches the ports recorded.
class PreviewPorts : public miditest::RecordingPorts
{
public:
    // The recorder replaces the port output in the initialiser, before playback is registered and
    // created, so what playback sends from the start is recorded.
    PreviewPorts() : m_pOld(SetSequencerPortOutput(this))
    {
        RegisterPlayback();
        InitializeDll16(nullptr);
        CMidiPlayback::GetOrCreate();
    }
    ~PreviewPorts() override
    {
        // Playback goes first, while the recorder is still installed. Putting the old output back
        // earlier would let messages sent during the deletion go there.
        CMidiPlayback::DeleteGlobal();
        InitializeDll16(nullptr);
        miditest::UnregisterPlayback();
        SetSequencerPortOutput(m_pOld);
    }

private:
    // Not owned; kept only to be put back.
    ISequencerPortOutput* m_pOld;
};

TEST_F(PercussionMapTest, ShiftClicksSoundTheInstrumentUnderThePointerUntilReleased)
{
    // Declared before the dialog, so it is destroyed after it and playback exists for as long as
    // the grid may use it.
    PreviewPorts ports;
    std::vector<int> sounding;
    std::vector<bool> holding;
    AnswerScope answer([&](CDialog& dialog) {
        QWidget* pGrid = Grid(dialog);
        auto& grid = static_cast<CDrumSetDlg&>(dialog).m_grid;
        // Records the grid's idea of the sounding note and the playback's state together, so that
        // a disagreement between the two shows up. A missing playback counts as silent.
        const auto see = [&]() {
            sounding.push_back(grid.GetSoundingNote());
            CMidiPlayback* pPlayback = CMidiPlayback::Get();
            holding.push_back(pPlayback && pPlayback->IsPreviewSounding());
        };
        Mouse(pGrid, QEvent::MouseButtonPress, RightInstrument(3), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        see();
        Mouse(pGrid, QEvent::MouseMove, RightInstrument(3), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        see();
        Mouse(pGrid, QEvent::MouseMove, RightInstrument(10), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        see();
        // Leaving the instruments ends the note although the button stays down, and coming back to
        // one starts it again.
        Mouse(pGrid, QEvent::MouseMove, Nothing(), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        see();
        Mouse(pGrid, QEvent::MouseMove, RightInstrument(3), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        see();
        // Sent without Shift: the release ends the note whatever the modifier is by then.
        Mouse(pGrid, QEvent::MouseButtonRelease, RightInstrument(3), Qt::LeftButton, Qt::NoButton);
        see();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CDrumSetDlg dialog;
    dialog.m_nLines = 5;
    dialog.DoModal();
    EXPECT_EQ(sounding, (std::vector<int>{kAcouSnare, kAcouSnare, kLowTom, 0, kAcouSnare, 0}));
    EXPECT_EQ(holding, (std::vector<bool>{true, true, true, false, true, false}));
    // Status 0x90 is a MIDI note-on and 0x80 a note-off on the first channel. The snare starts at
    // the press and again on the return from nothing, while the move within its row starts no
    // further note.
    EXPECT_EQ(ports.Count(0x90, kAcouSnare), 2) << "once per touch, not per move";
    EXPECT_EQ(ports.Count(0x90, kLowTom), 1);
    EXPECT_EQ(ports.Count(0x80, kAcouSnare), 2) << "every note ended";
    EXPECT_EQ(ports.Count(0x80, kLowTom), 1);
}

TEST_F(PercussionMapTest, ATwoLineSetDrawsItsStaffLinesAtTheOuterCellsOnly)
{
    QImage image;
    AnswerScope answer([&](CDialog& dialog) {
        // Grabbed inside the hook, while the dialog is up; the pixels are examined after it has
        // closed.
        image = Grid(dialog)->grab().toImage();
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CDrumSetDlg dialog;
    dialog.m_nLines = 2;
    dialog.DoModal();
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(460, 400));
    // Between the staff's link strip and the clef only staff lines are drawn.
    const auto ink = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
    // With y = 380 - 15 * c, the lines at 170 and 230 are cells 14 and 10.
    EXPECT_TRUE(ink(185, 170));
    EXPECT_TRUE(ink(185, 230));
    // Cells 16, 13, 12, 11 and 8: neither the space between the two lines nor the places beyond
    // them may carry a staff line here.
    for (int y : {140, 185, 200, 215, 260})
        EXPECT_FALSE(ink(185, y)) << y;
    // Ledger lines go on beyond, right of the clef.
    EXPECT_TRUE(ink(250, 140));
    // Cells 16 and 8 have ledger lines in the cell column, two cells beyond either staff line,
    // while cell 12 between the lines has none.
    EXPECT_TRUE(ink(250, 260));
    EXPECT_FALSE(ink(250, 200));
}

// ---------------------------------------------------------------------------
// The dialog

TEST_F(PercussionMapTest, TheLineCountChoosesTheTab)
{
    // The tab is the line count limited to 1 to 5, minus one: 0 and 1 both give tab 0, 3 gives tab
    // 2, and 9 is held at tab 4. The grid then reports tab + 1 lines.
    for (const auto& [nLines, nTab] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 2}, {5, 4}, {9, 4}}) {
        // No valid tab or line count is -1, so a hook that was not called cannot pass.
        int current = -1;
        int gridLines = -1;
        AnswerScope answer([&](CDialog& dialog) {
            current = Child<QTabWidget>(dialog, "tab1")->currentIndex();
            gridLines = static_cast<CDrumSetDlg&>(dialog).m_grid.GetLineCount();
            Press(dialog, QDialogButtonBox::Cancel);
        });
        CDrumSetDlg dialog;
        dialog.m_nLines = nLines;
        dialog.DoModal();
        EXPECT_EQ(current, nTab) << nLines;
        EXPECT_EQ(gridLines, nTab + 1) << nLines;
    }
}

TEST_F(PercussionMapTest, EverySetShownIsCommittedAndDefaultTouchesOnlyTheSetShown)
{
    AnswerScope answer([&](CDialog& dialog) {
        Drag(Grid(dialog), RightInstrument(3), {Cell(12)});
        // Tab index 3 is set 4. The change made to set 2 must survive this switch and be committed
        // along with the second one.
        Child<QTabWidget>(dialog, "tab1")->setCurrentIndex(3);
        Drag(Grid(dialog), RightInstrument(10), {Cell(12)});
        Press(dialog, QDialogButtonBox::Ok);
    });
    CDrumSetDlg dialog;
    dialog.m_drumSets = SnareOnCellFive();
    dialog.m_nLines = 2;
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_drumSets.GetNote(2, DrumSetTable::kFirstPosition + 12), kAcouSnare);
    EXPECT_EQ(dialog.m_drumSets.GetNote(2, DrumSetTable::kFirstPosition + 5), 0);
    EXPECT_EQ(dialog.m_drumSets.GetNote(4, DrumSetTable::kFirstPosition + 12), kLowTom);
    // The snare's link in set 4 is still on cell 5, since the first drag belonged to set 2 alone.
    EXPECT_EQ(dialog.m_drumSets.GetNote(4, DrumSetTable::kFirstPosition + 5), kAcouSnare);

    // "Default" on the five-line tab: only set 5 becomes the default set.
    DrumSetTable empty;
    // With all the sets emptied, a set that Default wrongly filled would show up as notes other
    // than zero.
    for (int set = 1; set <= 5; ++set)
        for (int c = 0; c < 25; ++c)
            empty.SetNote(set, DrumSetTable::kFirstPosition + c, 0);
    QString label;
    // Takes over from the hook above, which is still in scope. The scopes end in reverse order, so
    // each one puts back the hook it found.
    AnswerScope defaults([&](CDialog& d) {
        Click(d, "pushButton1");
        label = LabelText(d, "templateName");
        Press(d, QDialogButtonBox::Ok);
    });
    CDrumSetDlg reset;
    reset.m_drumSets = empty;
    reset.m_nLines = 5;
    ASSERT_EQ(reset.DoModal(), IDOK);
    const DrumSetTable standard;
    for (int set = 1; set <= 5; ++set)
        for (int c = 0; c < 25; ++c)
            EXPECT_EQ(reset.m_drumSets.GetNote(set, DrumSetTable::kFirstPosition + c),
                      set == 5 ? standard.GetNote(5, DrumSetTable::kFirstPosition + c) : 0)
                << set << " " << c;
    EXPECT_EQ(label, "<default>");
}

TEST_F(PercussionMapTest, SavingWithoutATemplateFileKeepsTheFallbackBesideTheNewTemplate)
{
    QString label;
    QString loadedLabel;
    AnswerScope answer([&](CDialog& dialog) {
        // Three dialogs share this hook: the save and load dialogs, opened by the clicks further
        // down, are answered here and return early.
        if (dynamic_cast<CDrumSetSaveTemplateDlg*>(&dialog)) {
            Child<QComboBox>(dialog, "newTemplateName")->setEditText(" My set ");
            Press(dialog, QDialogButtonBox::Ok);
            return;
        }
        if (dynamic_cast<CDrumSetLoadTemplateDlg*>(&dialog)) {
            auto* pCombo = Child<QComboBox>(dialog, "templateCombo");
            pCombo->setCurrentIndex(pCombo->findText("My set"));
            Press(dialog, QDialogButtonBox::Ok);
            return;
        }
        Drag(Grid(dialog), RightInstrument(3), {Cell(12)});
        Click(dialog, "pushButton3");
        label = LabelText(dialog, "templateName");
        // Default takes the dragged link away between saving and loading, so loading has a changed
        // grid to act on.
        Click(dialog, "pushButton1");
        Click(dialog, "pushButton2");
        loadedLabel = LabelText(dialog, "templateName");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CDrumSetDlg dialog;
    dialog.m_nLines = 5;
    // A copy made before the dialog runs, to show that Cancel drops the drag, the default and the
    // loaded set alike.
    const DrumSetTable before = dialog.m_drumSets;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.m_drumSets == before) << "Cancel after loading leaves the table";
    EXPECT_EQ(label, "My set");
    // Saving shows the trimmed name as typed, while loading shows it with an underscore for the
    // space. The lookup below still uses the name with the space.
    EXPECT_EQ(loadedLabel, "My_set") << "the stored name right after loading";
    DrumSetTemplateStore store;
    store.Load();
    std::vector<std::string> keys;
    for (const auto& [key, entry] : store.GetTemplates())
        keys.push_back(key);
    // Cancel does not take back the saved template, and the first save into an empty folder writes
    // the fallback along with it.
    EXPECT_EQ(keys, (std::vector<std::string>{"<default>", "My set"}));
    EXPECT_EQ(store.Find("My set")->table.GetNote(5, DrumSetTable::kFirstPosition + 12), kAcouSnare);
}

// A plain test without the fixture, as it compares message maps and opens no dialog.
TEST(TablatureAndPercussionMaps, TheMapsMatchTheListing)
{
    using namespace bvtest::maps;
    MapChecks checks;
    std::vector<NamedHandler> tab = {
        BV_OWN(WM_COMMAND, 0, 2174, CCustTabDlg, pfn, void(), OnSaveTemplate),
        BV_OWN(WM_COMMAND, 0, 2178, CCustTabDlg, pfn, void(), OnLoadTemplate),
        BV_OWN(WM_COMMAND, 0x300, 2172, CCustTabDlg, pfn, void(), OnStringCountChanged),
    };
    // Twenty consecutive ids, as many as there are string combos, lead to the same handler, so the
    // entries are built in a loop.
    for (int id = 12101; id <= 12120; ++id)
        tab.push_back(BV_OWN(WM_COMMAND, 1, id, CCustTabDlg, pfn, void(), OnStringNoteChanged));
    AddMapCheck<CCustTabDlg, CDialog>(checks, "CCustTabDlg", "CDialog", tab);
    AddMapCheck<CDrumSetDlg, CDialog>(
        checks, "CDrumSetDlg", "CDialog",
        {BV_OWN(WM_COMMAND, 0, 1024, CDrumSetDlg, pfn, void(), OnDefault),
         BV_OWN(WM_COMMAND, 0, 1025, CDrumSetDlg, pfn, void(), OnLoadTemplate),
         BV_OWN(WM_COMMAND, 0, 1026, CDrumSetDlg, pfn, void(), OnSaveTemplate),
         BV_OWN(WM_NOTIFY, 0xFDD9, 2015, CDrumSetDlg, pfn_NOTIFY, void(NMHDR*, LRESULT*), OnTabChanged),
         BV_OWN(WM_NOTIFY, 1, 1088, CDrumSetDlg, pfn_NOTIFY, void(NMHDR*, LRESULT*), OnGridChanged)});
    AddMapCheck<CDrumStatic, CStatic>(checks, "CDrumStatic", "CStatic");
    // The four template dialogs are checked against CDialog with no handlers of their own named.
    AddBaseMapCheck<CCustTabLoadTemplateDlg, CDialog>(checks, "CCustTabLoadTemplateDlg");
    AddBaseMapCheck<CCustTabSaveTemplateDlg, CDialog>(checks, "CCustTabSaveTemplateDlg");
    AddBaseMapCheck<CDrumSetLoadTemplateDlg, CDialog>(checks, "CDrumSetLoadTemplateDlg");
    AddBaseMapCheck<CDrumSetSaveTemplateDlg, CDialog>(checks, "CDrumSetSaveTemplateDlg");
    // Runs the gathered checks against the listing of these classes, so a class added to that
    // listing needs its check added above.
    RunMapChecks(checks, TablatureAndPercussionClasses());
}

} // namespace
