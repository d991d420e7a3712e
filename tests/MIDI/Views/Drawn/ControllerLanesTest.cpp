// The controller lanes under the piano roll: the lane selector, the bar
// values, and drawing on the tempo and controller lanes with the mouse.
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/Views/MidiControllersView.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiPianoRoll.h"

#include <QAbstractScrollArea>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>

using namespace bv;

namespace {

// Opens a real frame on the base fixture's document, with the lanes as the lower splitter pane, so
// tests can send mouse events to the widget and read the result from the model.
class ControllerLanesTest : public miditesteditor::MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        // Without a started base fixture there is nothing to build a frame on, and the pointers
        // below stay null.
        if (!Started())
            return;
        m_main = std::make_unique<bvtest::MainWindowScope>();
        m_pFrame = new CMidiFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CMidiPianoRoll);
        context.m_pCurrentDoc = m_pDoc.get();
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context));
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        m_main->Main()->m_pArea->addSubWindow(pSub);
        pSub->showNormal();
        // A fixed size, with the events processed before the initial update, so the view lays
        // itself out for its final dimensions.
        pSub->resize(760, 560);
        QCoreApplication::processEvents();
        m_pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        ASSERT_EQ(m_pFrame->GetSplitter().GetRowCount(), 2);
        m_pLanes = dynamic_cast<CMidiControllersView*>(m_pFrame->GetSplitter().GetPane(1, 0));
        ASSERT_NE(m_pLanes, nullptr);
        ASSERT_EQ(m_pLanes->GetTrack(), Track());
    }
    void TearDown() override
    {
        // The window goes first, so the frame and its views are gone before the base teardown
        // deals with the document they show.
        m_main.reset();
        MidiEditorTest::TearDown();
    }
    // Mouse events for a scroll area have to be sent to its viewport, which is also where the
    // client coordinates used here start. Any other widget is its own target.
    QWidget* Viewport() const
    {
        auto* pArea = qobject_cast<QAbstractScrollArea*>(m_pLanes->m_hWnd);
        return pArea ? pArea->viewport() : m_pLanes->m_hWnd;
    }
    CMidiMeasure* Conductor() const { return Midi()->GetPart(0)->GetTrack(0)->GetFirstMeasure(); }
    // Gathers the tempos in the order of the conductor's measure. The pointers belong to the
    // model, and a drag or an undo may remove events, so the tests fetch a new list after each.
    std::vector<CMidiTempo*> Tempos() const
    {
        std::vector<CMidiTempo*> tempos;
        for (CMidiTrackEvent* pEvent : Conductor()->GetEvents()) {
            if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                tempos.push_back(pTempo);
        }
        return tempos;
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    CMidiFrame* m_pFrame = nullptr;
    CMidiControllersView* m_pLanes = nullptr;
};

} // namespace

TEST(ControllerLanes, TheSelectorFieldHeightFollowsTheCorner)
{
    struct Case
    {
        int nBottom;
        int nHeight;
    };
    // Corners of 15 and 16 both give the minimum of 15, 18 gives one less than itself, and from 20
    // on the height stays at 20.
    for (const Case& c : {Case{15, 15}, Case{16, 15}, Case{18, 17}, Case{20, 20}, Case{25, 20}})
        EXPECT_EQ(CGrCtControllerCmb::FieldHeight(c.nBottom), c.nHeight) << c.nBottom;
}

TEST(ControllerLanes, TempoAndRowUnitsMapBothWays)
{
    // Row 0 is the top of the lane and stands for the fastest tempo. 280 bpm share 127 steps, a
    // little over 2 bpm each, so only the two ends are checked for an exact way back.
    EXPECT_EQ(CMidiControllersView::TempoToY(20), 127);
    EXPECT_EQ(CMidiControllersView::TempoToY(300), 0);
    EXPECT_EQ(CMidiControllersView::YToTempo(127), 20);
    EXPECT_EQ(CMidiControllersView::YToTempo(0), 300);
}

TEST(ControllerLanes, LabelsKeepFifteenPixelsApart)
{
    // 280 bpm over 100 pixels needs 42 per label: step 50.
    EXPECT_EQ(CMidiControllersView::LaneLabels(CMidiControllersView::kLaneTempo, 100),
              (std::vector<int>{50, 100, 150, 200, 250}));
    // At 420 pixels, 15 * 280 / 420 = 10 bpm a label, so the labels run from 20 in steps of ten.
    // The last is 290; the upper end of 300 gets none.
    const std::vector<int> fine = CMidiControllersView::LaneLabels(CMidiControllersView::kLaneTempo, 420);
    ASSERT_FALSE(fine.empty());
    EXPECT_EQ(fine.front(), 20);
    EXPECT_EQ(fine.back(), 290);
    EXPECT_EQ(CMidiControllersView::LaneLabels(CMidiControllersView::kLaneVelocity, 600).front(), 0);
    // Too low for any step: 100 all the same.
    EXPECT_EQ(CMidiControllersView::LaneLabels(CMidiControllersView::kLaneVelocity, 5), (std::vector<int>{0, 100}));
}

TEST_F(ControllerLanesTest, TheSelectorListsTheLanesAndTheBarValuesCoverEveryBar)
{
    CGrCtControllerCmb* pCombo = m_pLanes->GetLaneCombo();
    ASSERT_NE(pCombo, nullptr);
    EXPECT_EQ(pCombo->GetCount(), 129);
    EXPECT_EQ(pCombo->GetItemData(0), 255u);
    EXPECT_EQ(pCombo->GetItemData(1), 254u);
    // Entry 8 carries controller 7, one less than its index; that is why drawing on controller 7
    // elsewhere needs SetLane(8). Two special entries stand in front of the controllers.
    EXPECT_EQ(pCombo->GetItemData(8), 7u);
    // Bars are counted over all systems of the part, since the lane keeps one value a bar and not
    // one a system. The ASSERT on the size also comes before front() is read.
    int nBars = 0;
    for (CMidiSystem* p = Midi()->GetPart(0)->GetFirstSystem(); p; p = p->GetNext())
        nBars += p->GetMeasureCount();
    m_pLanes->SetLane(CMidiControllersView::kLaneTempo);
    ASSERT_EQ(static_cast<int>(m_pLanes->GetBarValues().size()), nBars);
    // Selecting the tempo lane starts every bar at 120 unless a tempo says otherwise.
    EXPECT_GT(m_pLanes->GetBarValues().front(), 0);
}

TEST_F(ControllerLanesTest, ATempoDrawnToTheRightSpreadsOverTheSweptRangeInOneGroup)
{
    // 60000000 / 100 is 600000 microseconds a quarter, so a tempo of 100 bpm stands at 240, inside
    // the range the drag will sweep.
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT,
             [&](EditTransaction* t) { return MidiInsertTempo(t, Conductor(), 240, 60000000 / 100); });
    m_pLanes->SetLane(CMidiControllersView::kLaneTempo);
    m_pLanes->OnUpdate(nullptr, 0, nullptr);
    // Taken after the insertion above, so only the drag is counted.
    const int nGroups = History().UndoCount();
    const CPoint press = m_pLanes->ModelToClient(CPoint(60, 63));
    // The press is converted to pixels and back, because rounding can land on another row than 63;
    // the expected tempo must come from the row the view will see.
    const int nPressY = m_pLanes->ClientToModel(press).y;
    const CPoint end = m_pLanes->ModelToClient(CPoint(420, 63));
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(press.x, press.y));
    QTest::mouseMove(Viewport(), QPoint(end.x, end.y));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(end.x, end.y));
    QCoreApplication::processEvents();
    // Press, move and release together must leave a single undo group.
    ASSERT_EQ(History().UndoCount(), nGroups + 1);
    EXPECT_EQ(Groups().back(), kMidiUndoEditTempo);
    // The tempo at 240 is gone; the drawn one holds from the press on.
    for (CMidiTempo* pTempo : Tempos())
        EXPECT_NE(pTempo->GetNotatedOffset(), 240);
    bool bDrawn = false;
    for (CMidiTempo* pTempo : Tempos())
        bDrawn = bDrawn || pTempo->GetBpm() == CMidiControllersView::YToTempo(std::clamp(nPressY, 0, 127));
    EXPECT_TRUE(bDrawn);
    // One undo takes the whole drag back: the tempo at 240 returns, the drawn one goes.
    const int nDrawn = CMidiControllersView::YToTempo(std::clamp(nPressY, 0, 127));
    m_pDoc->GetHistory().Undo();
    bool bBack = false;
    for (CMidiTempo* pTempo : Tempos()) {
        // Position and tempo are checked together, so a drawn tempo that happened to remain at 240
        // would not pass for the restored one.
        bBack = bBack || (pTempo->GetNotatedOffset() == 240 && pTempo->GetBpm() == 100);
        EXPECT_NE(pTempo->GetBpm(), nDrawn);
    }
    EXPECT_TRUE(bBack);
}

TEST_F(ControllerLanesTest, ALineAcrossTheVelocityLaneSetsTheNotesAlongIt)
{
    auto insert = [&](int nTime) {
        return Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(t, Track(), 0, 0, false);
            return MidiInsertNote(t, Measure(), pPiano, nTime, 60, 60, 64);
        });
    };
    CMidiNote* pFirst = insert(120);
    CMidiNote* pSecond = insert(240);
    m_pLanes->SetLane(CMidiControllersView::kLaneVelocity);
    m_pLanes->OnUpdate(nullptr, 0, nullptr);
    // From velocity 27 before the first note up to 127 after the second.
    m_pDoc->GetTransaction()->Begin(MIDIUNDO_CHANGE_NOTE_VELOCITY);
    // Called directly, without the mouse, so the test opens and closes the transaction itself.
    // Velocity is 127 minus the row: at 120 the line is at 100 - 33 = 67, giving 60; at 240 it is
    // at 100 - 66 = 34, giving 93.
    m_pLanes->SetVelocityLine(CPoint(0, 100), CPoint(360, 0));
    m_pDoc->GetTransaction()->End();
    EXPECT_EQ(pFirst->GetVelocity(1), 127 - (100 - 100 * 120 / 360));
    EXPECT_EQ(pSecond->GetVelocity(1), 127 - (100 - 100 * 240 / 360));
    EXPECT_LT(pFirst->GetVelocity(1), pSecond->GetVelocity(1));
}

TEST_F(ControllerLanesTest, DrawingAControllerBesideAnotherInsertsItsOwnEvent)
{
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        CMidiInstrument* pPiano = Midi()->GetInstrumentList()->GetChannelInstrument(t, Track(), 0, 0, false);
        return MidiInsertControlEvent(t, Measure(), pPiano, 120, 10, 64);
    });
    m_pLanes->SetLane(8); // controller 7
    m_pLanes->OnUpdate(nullptr, 0, nullptr);
    const CPoint at = m_pLanes->ModelToClient(CPoint(120, 27));
    // The click lands at time 120, where controller 10 already has an event. The new value must
    // become an event of its own and leave the 64 there alone.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
    QCoreApplication::processEvents();
    int nSeven = 0;
    int nTen = 0;
    for (CMidiTrackEvent* pEvent : Measure()->GetEvents()) {
        // The status has to be checked first, because the static_cast below does not verify the
        // type.
        if (pEvent->GetStatus() != MIDI_STATUS_CONTROL)
            continue;
        auto* pControl = static_cast<CMidiControlEvent*>(pEvent);
        if (pControl->GetController() == 7)
            ++nSeven;
        if (pControl->GetController() == 10) {
            ++nTen;
            EXPECT_EQ(pControl->GetControlValue(), 64);
        }
    }
    EXPECT_EQ(nSeven, 1);
    EXPECT_EQ(nTen, 1);
    // The group carries the name of a value change even though the click inserted a new event.
    EXPECT_EQ(Groups().back(), MIDIUNDO_CHANGE_CONTROLLER_VALUE);
}
