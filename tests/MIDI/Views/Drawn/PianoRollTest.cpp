// The piano roll in its frame: the grid, notes and keyboard it paints at two
// zooms, the ruler fonts, the mouse drags that edit the track and the pane
// coupling of the frame.
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiHints.h"
#include "BVQtEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiPianoRoll.h"
#include "Score/Pagging/PaletteToolManager.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>

using namespace bv;

namespace {

class PianoRollTest : public miditesteditor::MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        // When the base fixture has not started, the pointers stay null and no window is built.
        if (!Started())
            return;
        m_main = std::make_unique<bvtest::MainWindowScope>();
        m_pFrame = new CMidiFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CMidiPianoRoll);
        context.m_pCurrentDoc = m_pDoc.get();
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context));
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        ASSERT_NE(pSub, nullptr);
        m_main->Main()->m_pArea->addSubWindow(pSub);
        pSub->showNormal();
        pSub->resize(760, 560);
        m_pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        // The frame holds a splitter, and the piano roll is its pane (0, 0); it is fetched only
        // after the first update of the frame.
        m_pView = dynamic_cast<CMidiPianoRoll*>(m_pFrame->GetSplitter().GetPane(0, 0));
        ASSERT_NE(m_pView, nullptr);
        ASSERT_EQ(m_pView->GetTrack(), Track());
    }
    void TearDown() override
    {
        // The window is destroyed first, then the base fixture is torn down. After an early return
        // from SetUp there is nothing to reset.
        m_main.reset();
        MidiEditorTest::TearDown();
    }

    // Positions from ModelToClient are relative to the viewport of a scroll area, so events and
    // grabs go there.
    QWidget* Viewport() const
    {
        auto* pArea = qobject_cast<QAbstractScrollArea*>(m_pView->m_hWnd);
        return pArea ? pArea->viewport() : m_pView->m_hWnd;
    }
    // Scales set and key 60's row scrolled into the upper half.
    void Show(double h, double v)
    {
        // The scales come first because scroll positions are in pixels of the current scale. Rows
        // count down from key 127, so at v 0.1 the offset is 63 * 25.6 = 1612 pixels: key 64 is at
        // the top and key 60 four rows below it.
        m_pView->SetScales(h, v);
        m_pView->OnUpdate(nullptr, 0, nullptr);
        m_pView->ScrollHorz(5, 0);
        m_pView->ScrollVert(5, static_cast<int>((127 - 64) * 256 * v));
        QCoreApplication::processEvents();
    }
    // Key 127 is the top row and a row is 256 units high, so key 60 gives 67 * 256 + 128 = 17280.
    CPoint At(int nTicks, int nKey) const
    {
        // The middle of the key's row.
        return m_pView->ModelToClient(CPoint(nTicks, (127 - nKey) * 256 + 128));
    }
    COLORREF Pixel(const QImage& image, int x, int y) const
    {
        const QRgb c = image.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    QImage Grab() const { return Viewport()->grab().toImage(); }
    // Inserts the note with a chosen velocity in a recorded group and updates the view. Pending
    // events are not handled here, so tests that go on with the mouse do that themselves first.
    CMidiNote* AddNote(int nTime, int nDuration, int nKey, int nVelocity)
    {
        CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(T(), Track(), 0, 0, false);
        CMidiNote* pNote = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            return MidiInsertNote(t, Measure(), pPiano, nTime, nDuration, nKey, nVelocity);
        });
        m_pView->OnUpdate(nullptr, 0, nullptr);
        return pNote;
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    CMidiFrame* m_pFrame = nullptr;
    CMidiPianoRoll* m_pView = nullptr;
};

} // namespace

TEST_F(PianoRollTest, GridNoteAndPlayPositionArePaintedWhereTheScalesPutThem)
{
    CMidiNote* pNote = AddNote(240, 120, 60, 127);
    ASSERT_NE(pNote, nullptr);
    const COLORREF crNote = pNote->GetInstrument()->GetColour();
    Midi()->SetPlayPosition(600);
    for (double h : {0.25, 0.5}) {
        Show(h, 0.1);
        const QImage image = Grab();
        const int L = m_pView->GetLeftBand();
        ASSERT_EQ(L, 100);
        // The row of key 62 has no note, so the grid lines are not covered there.
        const int yEmpty = At(0, 62).y;
        // At h 0.25 the beats are 30 pixels apart, at x 130, 160 and 190 behind the band of 100.
        // The bar line follows at 220 and the play position at 250.
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(Pixel(image, L + static_cast<int>(120 * k * h), yEmpty), RGB(128, 128, 224)) << h << " beat " << k;
        EXPECT_EQ(Pixel(image, L + static_cast<int>(480 * h), yEmpty), RGB(160, 0, 0)) << h;
        EXPECT_EQ(Pixel(image, L + static_cast<int>(600 * h), yEmpty), RGB(255, 0, 0)) << h;
        // The note fills its row and stops a pixel short of the beat line.
        const CPoint start = At(240, 60);
        EXPECT_EQ(start.x, L + static_cast<int>(240 * h));
        // 60 ticks is the middle of the note, away from its ends. Velocity 127 fills the row, so
        // 10 pixels above the centre is still inside its 25.6 pixels.
        EXPECT_EQ(Pixel(image, start.x + static_cast<int>(60 * h), start.y), crNote) << h;
        EXPECT_EQ(Pixel(image, start.x + static_cast<int>(60 * h), start.y - static_cast<int>(100 * 0.1)), crNote) << h;
        EXPECT_EQ(Pixel(image, L + static_cast<int>(360 * h), start.y), RGB(128, 128, 224)) << h;
    }
}

TEST_F(PianoRollTest, NoteHeightFollowsTheVelocityWithSixUnitsAtLeast)
{
    AddNote(0, 120, 60, 127);
    AddNote(120, 120, 62, 1);
    ASSERT_FALSE(m_pView->GetRows().empty());
    // Both notes are in the first bar, so its cell holds both rectangles, in order of time.
    const std::vector<CMidiRect*>& rects = m_pView->GetRows()[0].front()->GetRects();
    ASSERT_EQ(rects.size(), 2u);
    // Full velocity takes the whole row of 256 units. Velocity 1 would come to about 2 units in
    // proportion, so the 6 is the lower limit at work.
    EXPECT_EQ(rects[0]->Height(), 256);
    EXPECT_EQ(rects[0]->top, (127 - 60) * 256);
    EXPECT_EQ(rects[1]->Height(), 6);
}

TEST_F(PianoRollTest, RulerFontsAreSizedFromTheBandAndCappedAtTwentyPoints)
{
    m_pView->SetTopBand(20);
    // The font height is worked out while painting: each new band needs an invalidation and a grab
    // before the value is read.
    m_pView->Invalidate(FALSE);
    Grab();
    EXPECT_EQ(m_pView->GetTimeFontHeight(), 13);
    m_pView->SetTopBand(300);
    m_pView->Invalidate(FALSE);
    Grab();
    const int nDpi = Viewport()->logicalDpiY();
    // Pixels are converted to points with an integer division, so at 96 dpi a height of 27 pixels
    // still counts as 20. The check after it shows that the font did grow with the band.
    EXPECT_LE(m_pView->GetTimeFontHeight() * 72 / nDpi, 20);
    EXPECT_GT(m_pView->GetTimeFontHeight(), 13);
}

TEST_F(PianoRollTest, ARightDragBackwardsInsertsOneNoteInItsOwnGroup)
{
    Show(0.25, 0.1);
    // Taken before the drag, so that press, move and release together must add exactly one group.
    const int nGroups = History().UndoCount();
    const CPoint from = At(480, 64);
    const CPoint to = At(240, 64);
    QTest::mouseMove(Viewport(), QPoint(from.x, from.y));
    QCoreApplication::processEvents();
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(from.x, from.y));
    QTest::mouseMove(Viewport(), QPoint(to.x, to.y));
    QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(to.x, to.y));
    QCoreApplication::processEvents();
    ASSERT_EQ(History().UndoCount(), nGroups + 1);
    EXPECT_EQ(Groups().back(), kMidiUndoAddNote);
    std::vector<CMidiTrackEvent*> events = Events();
    ASSERT_EQ(events.size(), 1u);
    auto* pNote = dynamic_cast<CMidiNote*>(events[0]);
    ASSERT_NE(pNote, nullptr);
    // The drag ran from tick 480 back to 240. The smaller tick becomes the start and the distance
    // the length, so no negative duration arises.
    EXPECT_EQ(pNote->GetNotatedTime(), 240);
    EXPECT_EQ(pNote->GetTotalDuration(1), 240);
    EXPECT_EQ(pNote->GetKey(), 64);
}

TEST_F(PianoRollTest, DraggingTheLeftEdgePastTheEndKeepsTheStartBeforeTheEnd)
{
    Show(0.25, 0.1);
    CMidiNote* pNote = AddNote(120, 240, 60, 127);
    QCoreApplication::processEvents();
    const CPoint edge = At(120, 60);
    // The pointer is moved and events are handled before the press, because the hover value
    // decides what a press will drag. One pixel inside the note gives 1, its left edge.
    QTest::mouseMove(Viewport(), QPoint(edge.x + 1, edge.y));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pView->GetHoverEdges(), 1);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge.x + 1, edge.y));
    EXPECT_EQ(m_pView->GetDragKind(), MIDIUNDO_CHANGE_NOTE_START_TIME);
    // The drag first stops at 240, a start the note can take, and only then goes on to 420, beyond
    // the end at 360. The earlier position must survive the later one.
    const CPoint before = At(240, 60);
    QTest::mouseMove(Viewport(), QPoint(before.x, before.y));
    const CPoint past = At(420, 60);
    QTest::mouseMove(Viewport(), QPoint(past.x, past.y));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(past.x, past.y));
    QCoreApplication::processEvents();
    pNote = dynamic_cast<CMidiNote*>(Events().front());
    ASSERT_NE(pNote, nullptr);
    // The last start before the end that the drag passed.
    EXPECT_EQ(pNote->GetNotatedTime(), 240);
    // Only the start moves: the length shrinks from 240 to 120 and the end stays at 360.
    EXPECT_EQ(pNote->GetNotatedTime() + pNote->GetTotalDuration(1), 360);
    EXPECT_EQ(Groups().back(), MIDIUNDO_CHANGE_NOTE_START_TIME);
}

TEST_F(PianoRollTest, AClickOnANoteSelectsItAndMovesThePlayPosition)
{
    Show(0.25, 0.1);
    AddNote(240, 240, 60, 127);
    QCoreApplication::processEvents();
    // Tick 360 is the middle of the note from 240 to 480, far from both edges, so the hover value
    // is that of the whole note.
    const CPoint body = At(360, 60);
    QTest::mouseMove(Viewport(), QPoint(body.x, body.y));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pView->GetHoverEdges(), 15);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body.x, body.y));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Events().front()->IsInRange());
    // The play position goes to the start of the note, not to the clicked tick 360.
    EXPECT_EQ(Midi()->GetPlayPosition(), 240);
}

TEST_F(PianoRollTest, ATrackThatIsNotEditableStartsNoDrag)
{
    Show(0.25, 0.1);
    AddNote(240, 240, 60, 127);
    // Locked only after the note is in, so that there is something under the pointer that could
    // otherwise be dragged.
    Track()->SetEditable(false);
    QCoreApplication::processEvents();
    const CPoint body = At(360, 60);
    QTest::mouseMove(Viewport(), QPoint(body.x, body.y));
    QCoreApplication::processEvents();
    // With no edge reported under the pointer, the press has nothing to start a drag with.
    EXPECT_EQ(m_pView->GetHoverEdges(), 0);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body.x, body.y));
    EXPECT_FALSE(m_pView->IsDragging());
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(body.x, body.y));
}

TEST_F(PianoRollTest, TheZoomToolScalesByOneAndAHalfPerBand)
{
    Show(0.25, 0.1);
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    // The tool manager is shared by the whole program, so its mode is saved here and restored at
    // the end. In between there are only EXPECT checks, which do not leave the test when they
    // fail.
    const DWORD nOldMode = pTools->GetMode();
    pTools->SetMode(kModeExclusiveMask, kModeZoomTool);
    // A click in the time ruler scales only horizontally.
    const QPoint ruler(m_pView->GetLeftBand() + 50, 5);
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, ruler);
    // 0.25 * 1.5 is 0.375, and the vertical scale must not move.
    EXPECT_DOUBLE_EQ(m_pView->GetHScale(), 0.375);
    EXPECT_DOUBLE_EQ(m_pView->GetVScale(), 0.1);
    // A band of 3 x 3 pixels zooms like a click.
    const QPoint a(m_pView->GetLeftBand() + 60, m_pView->GetTopBand() + 60);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, a);
    QTest::mouseMove(Viewport(), a + QPoint(3, 3));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, a + QPoint(3, 3));
    // The second zoom builds on the first: 0.375 * 1.5 is 0.5625, while the vertical scale changes
    // for the first time, from 0.1 to 0.15. These products are not exact in floating point, hence
    // the tolerance.
    EXPECT_NEAR(m_pView->GetHScale(), 0.5625, 1e-12);
    EXPECT_NEAR(m_pView->GetVScale(), 0.15, 1e-12);
    pTools->SetMode(0xFFFFFFFF, nOldMode);
}

TEST_F(PianoRollTest, DraggingARowBoundarySpreadsTheChangeOverTheRowsAbove)
{
    // Two rows of 40 units at v 0.25: the second boundary dragged 20 pixels.
    struct Rows : CMidiViewBase
    {
        int GetRowEnd() override { return 2; }
        int GetRowHeight(int) override { return 40; }
    } rows;
    rows.SetVScale(0.25);
    // 20 pixels are 80 units at this scale, so row 1 is asked to be 120 high. The boundary below
    // both rows was at 80 units or 20 pixels and should now be at 40 pixels, which doubles the
    // scale to 0.5 for both rows.
    rows.ResizeRow(1, 40 + static_cast<int>(20 / 0.25));
    EXPECT_DOUBLE_EQ(rows.GetVScale(), 0.5);
}

TEST_F(PianoRollTest, APlayedNoteIsHighlightedUntilItsOffAndTwoOffsLeaveNone)
{
    CMidiNote* pNote = AddNote(240, 240, 60, 100);
    CMidiRect* pRect = pNote->FindViewRect(m_pView);
    ASSERT_NE(pRect, nullptr);
    // The hint carries the played event, and the view has to find that note's rectangle from it.
    CPlayHighlight on(nullptr, true);
    on.event = pNote;
    m_pView->OnUpdate(nullptr, MIDIHINT_PLAY_HIGHLIGHT, &on);
    EXPECT_EQ(pRect->GetHighlight(), 1);
    CPlayHighlight off(nullptr, false);
    off.event = pNote;
    m_pView->OnUpdate(nullptr, MIDIHINT_PLAY_HIGHLIGHT, &off);
    // The second off arrives when the count is already 0; it must not make it negative, or the
    // next on would leave the note unlit.
    m_pView->OnUpdate(nullptr, MIDIHINT_PLAY_HIGHLIGHT, &off);
    EXPECT_EQ(pRect->GetHighlight(), 0);
}

TEST_F(PianoRollTest, ASynchronizeHintForAnotherPartOrWithoutTimeChangesNothing)
{
    Show(0.25, 0.1);
    const CPoint before = m_pView->GetScrollPosition();
    // The first hint has a usable time but names the next part; the second names this part but has
    // time -1. Each fails in one respect only, so both conditions are tested separately.
    CSynchronizeHint other(Track()->GetPart()->GetIndex() + 1, 240);
    m_pView->OnUpdate(nullptr, kMidiHintSynchronize, &other);
    CSynchronizeHint none(Track()->GetPart()->GetIndex(), -1);
    m_pView->OnUpdate(nullptr, kMidiHintSynchronize, &none);
    EXPECT_EQ(m_pView->GetScrollPosition(), before);
}

TEST_F(PianoRollTest, TheKeyboardLabelsOnlyTheCKeys)
{
    Show(0.25, 0.3);
    // Replaces the scroll position set by Show: key 61 is now at the top, with keys 60 and 59 in
    // the two rows below it, each about 77 pixels high.
    m_pView->ScrollVert(5, static_cast<int>((127 - 61) * 256 * 0.3));
    const QImage image = Grab();
    // The label of C-5 sits right-aligned in key 60's row; B-4's row is blank there.
    auto inkIn = [&](int nKey) {
        const CPoint mid = At(0, nKey);
        int nDark = 0;
        // Looks at a strip from 40 to 8 pixels left of the band's edge and 4 pixels to each side
        // of the row's centre, which stays clear of the borders between keys, and counts the dark
        // pixels.
        for (int x = m_pView->GetLeftBand() - 40; x < m_pView->GetLeftBand() - 8; ++x) {
            for (int y = mid.y - 4; y <= mid.y + 4; ++y)
                nDark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return nDark;
    };
    EXPECT_GT(inkIn(60), 0);
    EXPECT_EQ(inkIn(59), 0);
}

TEST_F(PianoRollTest, InPlayedTimesAClickSetsTheSnappedPlayPositionAndClearsTheRange)
{
    Show(0.25, 0.1);
    CMidiNote* pNote = AddNote(0, 60, 40, 100);
    // The note is put in the range by hand, so that the click has something to clear. It is on key
    // 40, far from the clicked key 70.
    pNote->SetInRange();
    m_pView->SetMode(kMidiViewModePlayed);
    const CPoint at = At(250, 70);
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    // Checked between press and release, since a press in this mode must not begin tracking at
    // all.
    EXPECT_FALSE(m_pView->IsTracking());
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    // Tick 250 falls at 62.5 pixels, so the clicked pixel does not stand for exactly 250. The
    // expected value is therefore worked out from the pixel with the view's own conversion and
    // snapping.
    EXPECT_EQ(Midi()->GetPlayPosition(), m_pView->SnapTime(m_pView->ClientToModel(at).x, 0));
    EXPECT_FALSE(pNote->IsInRange());
}

TEST_F(PianoRollTest, RemovingTheOnlyPartLeavesTheViewWithoutPart)
{
    CMidiPart* pPart = Track()->GetPart();
    // The hint has both the part and its id, and it is sent while the part still exists.
    CMidiPartRemoveHint hint(pPart, pPart->GetId());
    m_pView->OnUpdate(nullptr, MIDIHINT_PART_REMOVING, &hint);
    EXPECT_EQ(m_pView->GetPart(), nullptr);
    // Either no rows at all or an empty first row will do; what matters is that no cells of the
    // removed part are left.
    EXPECT_TRUE(m_pView->GetRows().empty() || m_pView->GetRows()[0].empty());
}

TEST_F(PianoRollTest, TheHorizontalWheelScrollsTwentyLineSteps)
{
    // A measure at tick 19200, 40 bars on, makes the content about 4800 pixels wide at h 0.25.
    // Without it there would be too little to scroll.
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) { return Track()->GetOrCreateMeasureAt(t, 480 * 40, 0); });
    Show(0.25, 0.1);
    ASSERT_GT(m_pView->GetScrollLimitPixels(0), 100);
    // Read before the wheel event, to show afterwards that the line step itself has not been
    // changed.
    const int nLine = m_pView->GetLineSize().cx;
    // -120 is one wheel step and has to move the view forward, to the right, by 20 lines from
    // position 0.
    m_pView->OnMouseWheel(MK_HWHEEL, -120, CPoint(200, 100));
    EXPECT_EQ(m_pView->GetScrollPosition().x, 20 * nLine);
    // The vertical wheel keeps its own step.
    EXPECT_EQ(m_pView->GetLineSize().cx, nLine);
}

// "Snap notes": the range's notes start on the nearest quarter and their
// lengths round up to whole quarters, in one "Snap notes" group.
TEST_F(PianoRollTest, SnapNotesPutsTheRangesNotesOnTheGridAndRoundsTheirLengthsUp)
{
    // Runs the same shared cases as the overview, this time on the piano roll.
    SnapCasesIn(*m_pView);
}
