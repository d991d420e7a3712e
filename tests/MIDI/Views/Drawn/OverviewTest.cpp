// The MIDI overview in its frame: rows per track with their key ranges, the
// note bars it paints, the track-name clicks, the part commands and the note
// drags (no velocity drag).
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "CmdUI.h"
#include "Dialog.h"
#include "MIDI/Dialogs/MidiPasteDialog.h"
#include "MIDI/Dialogs/MidiTrackDialog.h"
#include "MIDI/Dialogs/MidiVelocityDurationDialog.h"
#include "IO/Document/DocumentSeams.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiOverView.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>

using namespace bv;

namespace {

// Records what an update handler sets. A command starts as enabled with check -1, so a handler
// that does nothing can be told from one that disables or unchecks. An object used for several
// calls keeps its earlier values until a handler overwrites them.
class StateCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { enabled = bOn != FALSE; }
    void SetCheck(int nCheck) override { checked = nCheck; }
    bool enabled = true;
    int checked = -1;
};

class OverviewTest : public miditesteditor::MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        // Without a started base fixture no window is built, and m_main, m_pFrame and m_pView stay
        // null.
        if (!Started())
            return;
        m_main = std::make_unique<bvtest::MainWindowScope>();
        m_pFrame = new CMidiBaseFrame;
        CCreateContext context;
        // The frame is told through the context which view class to create and which document to
        // attach it to.
        context.m_pNewViewClass = RUNTIME_CLASS(CMidiOverView);
        context.m_pCurrentDoc = m_pDoc.get();
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context));
        // The frame's window has to be an MDI subwindow, since it is placed in the main window's
        // area before the first update and gets a fixed size there for the pixel tests.
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        ASSERT_NE(pSub, nullptr);
        m_main->Main()->m_pArea->addSubWindow(pSub);
        pSub->showNormal();
        pSub->resize(760, 560);
        m_pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        m_pView = dynamic_cast<CMidiOverView*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
        ASSERT_EQ(m_pView->GetPart(), Midi()->GetPart(0));
    }
    // The main window goes before the base fixture is torn down. The reset does nothing when SetUp
    // returned early.
    void TearDown() override
    {
        m_main.reset();
        MidiEditorTest::TearDown();
    }

    // Mouse events and grabs must address the viewport when the view is a scroll area, because
    // client coordinates count from there; otherwise the view's own widget is used.
    QWidget* Viewport() const
    {
        auto* pArea = qobject_cast<QAbstractScrollArea*>(m_pView->m_hWnd);
        return pArea ? pArea->viewport() : m_pView->m_hWnd;
    }
    QImage Grab() const { return Viewport()->grab().toImage(); }
    // QRgb and COLORREF order their channels differently, so they are repacked one by one before a
    // comparison with RGB values.
    static COLORREF Pixel(const QImage& image, int x, int y)
    {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    // Inserts the note in a recorded undo group, then updates the view and handles pending events,
    // so that the note's rectangle can be looked up straight away. Inserting a note can change the
    // key range of the row, so rectangles read earlier may no longer be right.
    CMidiNote* AddNote(int nTime, int nDuration, int nKey)
    {
        CMidiNote* pNote = Recorded(MIDIUNDO_INSERT_MIDI_EVENT,
                                    [&](EditTransaction* t) { return InsertNote(t, nTime, nDuration, nKey); });
        m_pView->OnUpdate(nullptr, 0, nullptr);
        QCoreApplication::processEvents();
        return pNote;
    }
    // The rectangle of the note in its bar cell, in row units.
    CRect RowRect(CMidiNote* pNote) const
    {
        // A note without a rectangle in this view yields -1 on all sides, which no check here
        // expects, so the test fails instead of reading a null pointer.
        CMidiRect* pRect = pNote->FindViewRect(m_pView);
        return pRect ? CRect(*pRect) : CRect(-1, -1, -1, -1);
    }
    // The middle of a key's centre line at a tick, in client pixels.
    CPoint At(int nTicks, int nKey) const
    {
        return CPoint(m_pView->ModelToClient(CPoint(nTicks, 0)).x, m_pView->KeyToClientY(nKey, 1));
    }
    // Rows are 256 model units high and counted from the first shown one: with the conductor row
    // hidden, row 1 has its top at model height 0. The point is 10 pixels from the left, in the
    // track name, and 20 below the row's top.
    CPoint LabelPoint(int nRow) const
    {
        const int nTop = m_pView->ModelToClient(CPoint(0, (nRow - m_pView->GetFirstRow()) * 256)).y;
        return CPoint(10, nTop + 20);
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    CMidiBaseFrame* m_pFrame = nullptr;
    CMidiOverView* m_pView = nullptr;
};

} // namespace

// The expected ranges are whole octaves with two keys of margin: lo is two below the C at or under
// the lowest key, hi two above the next C over the highest. Keys 59 to 61 give 48 - 2 = 46 and 72
// + 2 = 74, and the 256 units of the row are shared by those 28 keys. The pair -1, -1 gives the
// same range as the octave of key 0.
TEST(OverviewScales, KeyRangesOfATrackGiveTheRowsMapping)
{
    struct Case
    {
        int lowest, highest, lo, hi;
        double units;
    };
    const Case cases[] = {
        {60, 64, 58, 74, 16.0},
        {-1, -1, -2, 14, 16.0},
        {0, 127, -2, 134, 256.0 / 136},
        {59, 61, 46, 74, 256.0 / 28},
    };
    for (const Case& c : cases) {
        const CMidiOverView::RowScale s = CMidiOverView::ScaleForKeys(c.lowest, c.highest);
        EXPECT_EQ(s.lo, c.lo) << c.lowest << ".." << c.highest;
        EXPECT_EQ(s.hi, c.hi) << c.lowest << ".." << c.highest;
        EXPECT_DOUBLE_EQ(s.units, c.units) << c.lowest << ".." << c.highest;
    }
}

TEST_F(OverviewTest, ANoteBarIsTwoSemitonesHighAroundItsKeyAndPaintedThere)
{
    CMidiNote* pLow = AddNote(0, 240, 60);
    AddNote(240, 240, 64);
    ASSERT_NE(pLow, nullptr);
    // Keys 60 to 64 map to the range 58 to 74 at 16 units a key. Key 60's line is at (74 - 60) *
    // 16 = 224, and one semitone to each side gives 208 to 240.
    const CRect rect = RowRect(pLow);
    EXPECT_EQ(rect.top, 208);
    EXPECT_EQ(rect.bottom, 240);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 240);

    // Both scroll positions go to 0, so that the start of the row and of the first bar are in the
    // grabbed image.
    m_pView->ScrollHorz(5, 0);
    m_pView->ScrollVert(5, 0);
    QCoreApplication::processEvents();
    const QImage image = Grab();
    const COLORREF crNote = pLow->GetInstrument()->GetColour();
    const int nRowTop = m_pView->ModelToClient(CPoint(0, 0)).y;
    const int x = m_pView->ModelToClient(CPoint(60, 0)).x;
    // At 0.25 pixels a unit the bar covers pixels 52 to 60 of the row. The rows 53 to 59 avoid its
    // edges, and 48 and 62 lie just outside, on white background. The column at tick 60 meets only
    // the lower note.
    for (int dy = 53; dy <= 59; ++dy)
        EXPECT_EQ(Pixel(image, x, nRowTop + dy), crNote) << dy;
    EXPECT_EQ(Pixel(image, x, nRowTop + 48), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(image, x, nRowTop + 62), RGB(255, 255, 255));
}

TEST_F(OverviewTest, BarsAtTheEdgesOfAFullRangeKeepTheirHeightInsideTheRow)
{
    CMidiNote* pLowest = AddNote(0, 120, 0);
    CMidiNote* pHighest = AddNote(120, 120, 127);
    // There is a scale for the conductor track too, so the track with the notes has index 1.
    ASSERT_EQ(m_pView->GetRowScales().size(), 2u);
    EXPECT_EQ(m_pView->GetRowScales()[1].lo, -2);
    EXPECT_EQ(m_pView->GetRowScales()[1].hi, 134);
    // With 136 keys in 256 units two semitones would be under 4 units high, but the bar keeps 10.
    // Key 0's line is at about 252, so a centred bar would pass 256; it is moved up to 246 to 256
    // and not cut.
    const CRect low = RowRect(pLowest);
    EXPECT_EQ(low.top, 246);
    EXPECT_EQ(low.bottom, 256);
    const CRect high = RowRect(pHighest);
    EXPECT_GE(high.top, 0);
    EXPECT_EQ(high.Height(), 10);
}

TEST_F(OverviewTest, TheConductorRowIsHiddenInAFormatOneFileUntilTheCommandShowsIt)
{
    // The first row is 1 only because the file is not of format 0, so that is made sure of first.
    ASSERT_NE(Midi()->GetFileFormat(), 0);
    EXPECT_EQ(m_pView->GetFirstRow(), 1);
    StateCmdUI state;
    m_pView->OnUpdateShowTrack0(&state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.checked, 0);
    m_pView->OnShowTrack0();
    EXPECT_EQ(m_pView->GetFirstRow(), 0);
    ASSERT_EQ(m_pView->GetRows().size(), 2u);
    EXPECT_FALSE(m_pView->GetRows()[0].empty());
    m_pView->OnUpdateShowTrack0(&state);
    EXPECT_EQ(state.checked, 1);

    // A format 0 file always shows its track; the command is off.
    m_pView->OnShowTrack0();
    // The toggle just before has hidden the track again, so the true result below can only come
    // from the format. SetPart follows the change so that the view takes it into account.
    Midi()->SetFileFormat(0);
    m_pView->SetPart(Midi()->GetPart(0));
    EXPECT_TRUE(m_pView->IsShowingTrack0());
    m_pView->OnUpdateShowTrack0(&state);
    EXPECT_FALSE(state.enabled);
}

TEST_F(OverviewTest, PartCommandsAreOnlyEnabledWhereAPartFollows)
{
    // The document has a single part, so neither direction has a target. Both objects start as
    // enabled, which means the handlers must have disabled them.
    StateCmdUI next;
    StateCmdUI previous;
    m_pView->OnUpdateNextPart(&next);
    m_pView->OnUpdatePreviousPart(&previous);
    EXPECT_FALSE(next.enabled);
    EXPECT_FALSE(previous.enabled);
    // The command itself is called although it is disabled, and it has to stay on the same part.
    m_pView->OnNextPart();
    EXPECT_EQ(m_pView->GetPart(), Midi()->GetPart(0));
}

TEST_F(OverviewTest, AClickOnATrackNameSelectsTheWholeTrackAndADoubleClickOpensAPianoRoll)
{
    AddNote(0, 120, 60);
    AddNote(480, 120, 62);
    const CPoint label = LabelPoint(1);
    QTest::mouseMove(Viewport(), QPoint(label.x, label.y));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(label.x, label.y));
    QCoreApplication::processEvents();
    // Both the track and each of its events must be marked, not just the track.
    EXPECT_TRUE(Track()->IsInRange());
    for (CMidiTrackEvent* pEvent : Events())
        EXPECT_TRUE(pEvent->IsInRange());
    EXPECT_EQ(m_pView->GetSelectedTrack(), Track());

    struct Opened
    {
        int kind = -1;
        CMidiTrack* track = nullptr;
    } opened;
    // The hooks are global: a copy is changed and the old set is put back before the checks. The
    // replacement holds a reference to the local variable opened, so it must not outlive this
    // test.
    ScoreDocumentAppHooks hooks = GetScoreDocumentAppHooks();
    const ScoreDocumentAppHooks old = hooks;
    hooks.openMidiView = [&opened](CBrevisto4Doc*, int nKind, CMidiPart*, CMidiTrack* pTrack) -> CView* {
        opened.kind = nKind;
        opened.track = pTrack;
        // No view is created; the hook only notes what was asked for.
        return nullptr;
    };
    SetScoreDocumentAppHooks(hooks);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(label.x, label.y));
    QCoreApplication::processEvents();
    SetScoreDocumentAppHooks(old);
    EXPECT_EQ(opened.kind, 0);
    EXPECT_EQ(opened.track, Track());
    // The double click also takes back the range that the single click had set.
    EXPECT_FALSE(Track()->IsInRange());
}

TEST_F(OverviewTest, ARightClickOnATrackNameOpensThatTracksProperties)
{
    CMidiTrack* pShown = nullptr;
    // The hook answers the modal dialog so that the test does not wait for a user. It cancels a
    // dialog of any type, and one of the wrong type leaves pShown null, which fails the check
    // below.
    SetDoModalAnswerHook([&pShown](CDialog& d) {
        if (auto* pDialog = dynamic_cast<CMidiTrackDialog*>(&d))
            pShown = pDialog->m_pTrack;
        d.EndDialog(IDCANCEL);
    });
    const CPoint label = LabelPoint(1);
    QTest::mouseMove(Viewport(), QPoint(label.x, label.y));
    QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(label.x, label.y));
    QCoreApplication::processEvents();
    // Removed as soon as the command has returned, because the hook refers to a local variable.
    SetDoModalAnswerHook({});
    EXPECT_EQ(pShown, Track());
}

TEST_F(OverviewTest, GrabbingANoteAtItsTopEdgeMovesItWithoutChangingItsVelocity)
{
    m_pView->SetScales(0.5, 1.0);
    m_pView->OnUpdate(nullptr, 0, nullptr);
    m_pView->ScrollHorz(5, 0);
    m_pView->ScrollVert(5, 0);
    CMidiNote* pNote = AddNote(120, 240, 60);
    AddNote(480, 120, 72);
    const int nVelocity = pNote->GetVelocity(1);
    // Read only after the second note is in: key 72 stretches the row's range to 58 to 86, which
    // moves the first bar as well.
    const CRect rect = m_pView->ModelRectToClient(RowRect(pNote));
    const QPoint top(rect.CenterPoint().x, rect.top + 1);
    QTest::mouseMove(Viewport(), top);
    QCoreApplication::processEvents();
    // 15 is the value for moving the whole note, here expected even one pixel below the bar's top
    // edge.
    ASSERT_EQ(m_pView->GetHoverEdges(), 15);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, top);
    ASSERT_TRUE(m_pView->IsNoteDragging());
    // Just above key 62's centre line: the key under the point is 62 and
    // its line is the nearest.
    const QPoint to(top.x() + 30, m_pView->KeyToClientY(62, 1) - 1);
    // 30 pixels at scale 0.5 move the note by 60 ticks; the test checks only its key and velocity.
    QTest::mouseMove(Viewport(), to);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCoreApplication::processEvents();
    // Taken from the track again, so that the checks read what the track holds after the edit and
    // do not rely on the old pointer.
    pNote = dynamic_cast<CMidiNote*>(Events().front());
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 62);
    EXPECT_EQ(pNote->GetVelocity(1), nVelocity);
    EXPECT_EQ(Groups().back(), MIDIUNDO_MOVE_NOTE_PITCH_TIME);
}

TEST_F(OverviewTest, DraggingTheLeftEdgePastTheEndKeepsTheStart)
{
    m_pView->SetScales(0.5, 1.0);
    m_pView->OnUpdate(nullptr, 0, nullptr);
    m_pView->ScrollHorz(5, 0);
    m_pView->ScrollVert(5, 0);
    CMidiNote* pNote = AddNote(120, 240, 60);
    const CRect rect = m_pView->ModelRectToClient(RowRect(pNote));
    // One pixel inside the bar, near enough for the left edge (hover value 1) to be grabbed and
    // not the whole note.
    const QPoint edge(rect.left + 1, rect.CenterPoint().y);
    QTest::mouseMove(Viewport(), edge);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pView->GetHoverEdges(), 1);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, edge);
    // The pointer jumps from the start straight to tick 600, beyond the end at 360. The drag
    // passes no usable start on the way, so the note keeps both its start and its length.
    const QPoint past(m_pView->ModelToClient(CPoint(600, 0)).x, edge.y());
    QTest::mouseMove(Viewport(), past);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, past);
    QCoreApplication::processEvents();
    pNote = dynamic_cast<CMidiNote*>(Events().front());
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetNotatedTime(), 120);
    EXPECT_EQ(pNote->GetTotalDuration(1), 240);
}

TEST_F(OverviewTest, SelectAllAndCopyWorkOnTheWholePartAndDeleteTrackNeedsOneMarkedTrack)
{
    AddNote(0, 120, 60);
    StateCmdUI state;
    // Nothing is in the range yet, so there is nothing to copy.
    m_pView->OnUpdateCopy(&state);
    EXPECT_FALSE(state.enabled);
    m_pView->OnSelectAll();
    m_pView->OnUpdateCopy(&state);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(m_pView->CopyPartSelection());
    EXPECT_FALSE(m_clipboard.IsEmpty());
    // The whole part marks the conductor track too, which is not shown.
    EXPECT_EQ(m_pView->GetSelectedTrack(), Track());
    // With the conductor row shown there are two marked tracks. No single one is then the selected
    // track, and deleting is disabled.
    m_pView->OnShowTrack0();
    EXPECT_EQ(m_pView->GetSelectedTrack(), nullptr);
    m_pView->OnUpdateDeleteTrack(&state);
    EXPECT_FALSE(state.enabled);
}

TEST_F(OverviewTest, PasteSpecialStartsFromTheClipboardsTrackAtThePlayPosition)
{
    AddNote(0, 120, 60);
    m_pView->OnSelectAll();
    ASSERT_TRUE(m_pView->CopyPartSelection());
    Midi()->SetPlayPosition(240);
    // The starting values differ from the expected ones, so the checks fail if the dialog never
    // opens.
    struct Preset
    {
        CMidiTrack* track = nullptr;
        int start = -1;
        int allToTrack = -1;
        BOOL choice = FALSE;
    } preset;
    SetDoModalAnswerHook([&preset](CDialog& d) {
        if (auto* pDialog = dynamic_cast<CMidiPasteDialog*>(&d)) {
            preset.track = pDialog->m_track;
            preset.start = pDialog->m_initialStartTime;
            preset.allToTrack = pDialog->m_allToTrack;
            preset.choice = pDialog->m_trackChoiceEnabled;
        }
        d.EndDialog(IDCANCEL);
    });
    // Counted after the note's own insertion, so that only a group added by the paste command
    // would show.
    const int nGroups = History().UndoCount();
    m_pView->OnPasteSpecial();
    SetDoModalAnswerHook({});
    EXPECT_EQ(preset.start, 240);
    // The clipboard stores the index of the first copied track, and the dialog must start with the
    // track of that index in the current part.
    EXPECT_EQ(preset.track, Midi()->GetPart(0)->GetTrack(m_clipboard.GetFirstTrackIndex()));
    EXPECT_EQ(preset.allToTrack, 0);
    EXPECT_TRUE(preset.choice);
    // Cancel changes nothing.
    EXPECT_EQ(History().UndoCount(), nGroups);
}

TEST_F(OverviewTest, VelocityAndDurationScaleThePartsSelectedNotesInOneGroup)
{
    CMidiNote* pNote = AddNote(0, 120, 60);
    // Fixes the starting velocity: 50 percent of 90 gives the 45 expected below, and 200 percent
    // of 120 ticks gives 240.
    ASSERT_EQ(pNote->GetVelocity(1), 90);
    m_pView->OnSelectAll();
    // The percentages are written into the dialog's members before it ends with OK, as the command
    // reads them afterwards.
    SetDoModalAnswerHook([](CDialog& d) {
        if (auto* pDialog = dynamic_cast<CMidiVelocityDurationDialog*>(&d)) {
            pDialog->m_nVelocityPercent = 50;
            pDialog->m_nDurationPercent = 200;
        }
        d.EndDialog(IDOK);
    });
    m_pView->OnVelocityDuration();
    SetDoModalAnswerHook({});
    pNote = dynamic_cast<CMidiNote*>(Events().front());
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetVelocity(1), 45);
    EXPECT_EQ(pNote->GetTotalDuration(1), 240);
    EXPECT_EQ(Groups().back(), kMidiUndoScaleNotes);
}

// "Snap notes": the range's notes start on the nearest quarter and their
// lengths round up to whole quarters, in one "Snap notes" group.
TEST_F(OverviewTest, SnapNotesPutsTheRangesNotesOnTheGridAndRoundsTheirLengthsUp)
{
    // The cases are in the shared fixture base and run here on the overview.
    SnapCasesIn(*m_pView);
}
