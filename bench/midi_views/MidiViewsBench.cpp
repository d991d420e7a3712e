// Timings of the drawn MIDI views on 16 tracks x 2,000 bars x 8 notes, in a
// piano-roll frame with its controller lanes (offscreen platform): the hint-0
// rebuild of the piano roll and of the lanes, one paint of the visible area
// and one note drag (press, move, release) in the piano roll; then the
// overview's hint-0 rebuild of all 16 tracks and one paint. Last, the event
// list over a track of 50,000 events: one refill and one paint.
// Usage: QT_QPA_PLATFORM=offscreen midi_views_bench
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/Views/MidiControllersView.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiOverView.h"
#include "MIDI/Views/MidiPianoRoll.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace bv;

namespace {

// The first test draws this many filled tracks, 16 x 2,000 x 8 = 256,000 notes in all. Its part
// holds one track more, because track 0 is left without notes from here.
constexpr int kTracks = 16;
constexpr int kBars = 2000;
// Both tests place the notes 60 ticks apart, so 8 of them fill a bar of 480 exactly. Another count
// needs another spacing, or the notes run into the next bar or leave a gap.
constexpr int kNotesPerBar = 8;

class MidiViewsBench : public miditesteditor::MidiEditorTest
{
};

// Reads the timer without stopping or resetting it, so a caller has to restart it right before the
// step it wants to measure.
double Ms(QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

TEST_F(MidiViewsBench, RebuildPaintAndDrag)
{
    CMidiPart* pPart = Midi()->GetPart(0);
    // One transaction spans the whole fill and ends before a window is made, so none of the
    // building falls into a timing.
    EditTransaction direct(m_pDoc.get(), nullptr, m_pDoc->GetObjectIdCounter());
    direct.Begin(0);
    // Tops the part up to 17 tracks, whatever number it starts with; each new one goes in at the
    // end.
    while (pPart->GetTrackCount() < kTracks + 1)
        pPart->InsertTrackUndoable(&direct, pPart->GetTrackCount(), "Track");
    const int nBar = 480;
    for (int t = 1; t <= kTracks; ++t) {
        CMidiTrack* pTrack = pPart->GetTrack(t);
        // Asks for the measure that holds the last tick, 2,000 x 480 - 1 = 959,999, before the
        // loop, which only looks measures up and skips a bar that has none.
        pTrack->GetOrCreateMeasureAt(&direct, kBars * nBar - 1, 0);
        CMidiInstrument* pInstrument = Midi()->GetInstrumentList()->GetChannelInstrument(&direct, pTrack, 0, 0, false);
        for (int b = 0; b < kBars; ++b) {
            CMidiMeasure* pMeasure = pTrack->FindMeasureAt(b * nBar, 0);
            if (!pMeasure)
                continue;
            // Note positions count from the start of the measure's system, not of the measure. In
            // a system that starts at 960, bar 3 (tick 1,440) gives 480.
            const int nStart = b * nBar - pMeasure->GetSystem()->GetStartTime();
            // The keys climb in steps of 3 and wrap within 48 to 83: bar 0 has 48, 51 and so on up
            // to 69, bar 1000 starts at 76. The vertical scroll below relies on this range.
            for (int n = 0; n < kNotesPerBar; ++n)
                MidiInsertNote(&direct, pMeasure, pInstrument, nStart + n * 60, 50, 48 + (b + n * 3) % 36, 90);
        }
    }
    direct.End();

    bvtest::MainWindowScope main;
    auto* pFrame = new CMidiFrame;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CMidiPianoRoll);
    context.m_pCurrentDoc = m_pDoc.get();
    ASSERT_TRUE(pFrame->LoadFrame(0, 0xCF8000, main.Main(), &context));
    auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd);
    main.Main()->m_pArea->addSubWindow(pSub);
    pSub->showNormal();
    // A fixed size keeps the painted area the same from run to run. The events are processed
    // before the initial update so that the view meets its real size.
    pSub->resize(780, 580);
    QCoreApplication::processEvents();
    // The first update happens here, untimed, so the calls measured below are repeats on views
    // that are already set up.
    pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
    QCoreApplication::processEvents();
    // The splitter holds the piano roll in its upper pane and the lanes in the lower one; a null
    // from either cast ends the test before anything is timed.
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(pFrame->GetSplitter().GetPane(0, 0));
    auto* pLanes = dynamic_cast<CMidiControllersView*>(pFrame->GetSplitter().GetPane(1, 0));
    ASSERT_NE(pRoll, nullptr);
    ASSERT_NE(pLanes, nullptr);

    QElapsedTimer timer;
    timer.start();
    pRoll->OnUpdate(nullptr, 0, nullptr);
    const double dRoll = Ms(timer);
    timer.restart();
    pLanes->OnUpdate(nullptr, 0, nullptr);
    const double dLanes = Ms(timer);
    auto* pArea = qobject_cast<QAbstractScrollArea*>(pRoll->m_hWnd);
    // Painting and mouse input go to the viewport when the view is a scroll area, otherwise to the
    // view's own widget.
    QWidget* pViewport = pArea ? pArea->viewport() : pRoll->m_hWnd;
    // The two scroll calls repeat these scales in their own numbers, so all three must change
    // together. Across, bar 1000 lies at 480,000 x 0.25 = 120,000; down, the row of key 84 lies at
    // 43 x 256 x 0.3 = 3,302, just above the highest note.
    pRoll->SetScales(0.25, 0.3);
    pRoll->ScrollHorz(5, 1000 * nBar / 4);
    pRoll->ScrollVert(5, static_cast<int>((127 - 84) * 256 * 0.3));
    timer.restart();
    // Grabbing paints into a pixmap before it returns, so the time doesn't depend on when the
    // event loop would deliver a paint.
    pViewport->grab();
    const double dPaint = Ms(timer);

    // A note of bar 1000 dragged by one beat.
    CMidiMeasure* pMeasure = pRoll->GetTrack()->FindMeasureAt(1000 * nBar, 0);
    ASSERT_NE(pMeasure, nullptr);
    CMidiNote* pNote = nullptr;
    // Takes the first note at or after tick 480,000; events of other kinds cast to null and are
    // passed over.
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        if ((pNote = dynamic_cast<CMidiNote*>(pEvent)) != nullptr && pEvent->GetPlayTime() >= 1000 * nBar)
            break;
    }
    ASSERT_NE(pNote, nullptr);
    // Aims at the middle of the note: 25 ticks into its 50, and 128 into a row of 256. Rows count
    // down from key 127, so key 76 gives 51 x 256 + 128 = 13,184.
    const CPoint body = pRoll->ModelToClient(
        CPoint(pNote->GetPlayTime() + 25, (127 - pNote->GetKey()) * 256 + 128));
    // The pointer reaches the note before the clock restarts, so the hover handling isn't counted
    // as part of the drag.
    QTest::mouseMove(pViewport, QPoint(body.x, body.y));
    QCoreApplication::processEvents();
    timer.restart();
    QTest::mousePress(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(body.x, body.y));
    // At a scale of 0.25, 30 pixels are 120 ticks, a quarter of the bar.
    QTest::mouseMove(pViewport, QPoint(body.x + 30, body.y));
    QTest::mouseRelease(pViewport, Qt::LeftButton, Qt::NoModifier, QPoint(body.x + 30, body.y));
    const double dDrag = Ms(timer);

    std::printf("%d tracks x %d bars x %d notes\n", kTracks, kBars, kNotesPerBar);
    std::printf("piano roll rebuild (hint 0): %9.2f ms\n", dRoll);
    std::printf("lanes rebuild (hint 0):      %9.2f ms\n", dLanes);
    std::printf("paint of the visible area:   %9.2f ms\n", dPaint);
    std::printf("note drag (unlinked track):  %9.2f ms\n", dDrag);

    auto* pOverFrame = new CMidiBaseFrame;
    CCreateContext overContext;
    overContext.m_pNewViewClass = RUNTIME_CLASS(CMidiOverView);
    overContext.m_pCurrentDoc = m_pDoc.get();
    ASSERT_TRUE(pOverFrame->LoadFrame(0, 0xCF8000, main.Main(), &overContext));
    auto* pOverSub = qobject_cast<QMdiSubWindow*>(pOverFrame->m_hWnd);
    main.Main()->m_pArea->addSubWindow(pOverSub);
    pOverSub->showNormal();
    pOverSub->resize(780, 580);
    pOverFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
    QCoreApplication::processEvents();
    auto* pOver = dynamic_cast<CMidiOverView*>(pOverFrame->GetActiveView());
    ASSERT_NE(pOver, nullptr);
    timer.restart();
    pOver->OnUpdate(nullptr, 0, nullptr);
    const double dOver = Ms(timer);
    auto* pOverArea = qobject_cast<QAbstractScrollArea*>(pOver->m_hWnd);
    // Scrolling comes after the rebuild time is taken and before the restart, so it counts in
    // neither figure.
    pOver->ScrollHorz(5, 1000 * nBar / 4);
    timer.restart();
    (pOverArea ? pOverArea->viewport() : pOver->m_hWnd)->grab();
    const double dOverPaint = Ms(timer);
    std::printf("overview rebuild (hint 0):   %9.2f ms\n", dOver);
    std::printf("overview paint:              %9.2f ms\n", dOverPaint);
}

TEST_F(MidiViewsBench, EventListRefillAndPaint)
{
    constexpr int kEvents = 50000;
    CMidiTrack* pTrack = Track();
    EditTransaction direct(m_pDoc.get(), nullptr, m_pDoc->GetObjectIdCounter());
    direct.Begin(0);
    const int nBar = 480;
    // 50,000 / 8 gives 6,250 bars, filled with the same note pattern as in the first test.
    const int nBars = kEvents / kNotesPerBar;
    pTrack->GetOrCreateMeasureAt(&direct, nBars * nBar - 1, 0);
    CMidiInstrument* pInstrument = Midi()->GetInstrumentList()->GetChannelInstrument(&direct, pTrack, 0, 0, false);
    for (int b = 0; b < nBars; ++b) {
        CMidiMeasure* pMeasure = pTrack->FindMeasureAt(b * nBar, 0);
        if (!pMeasure)
            continue;
        const int nStart = b * nBar - pMeasure->GetSystem()->GetStartTime();
        for (int n = 0; n < kNotesPerBar; ++n)
            MidiInsertNote(&direct, pMeasure, pInstrument, nStart + n * 60, 50, 48 + (b + n * 3) % 36, 90);
    }
    direct.End();

    bvtest::MainWindowScope main;
    auto* pFrame = new CMidiBaseFrame;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CMidiEventList);
    context.m_pCurrentDoc = m_pDoc.get();
    ASSERT_TRUE(pFrame->LoadFrame(0, 0xCF8000, main.Main(), &context));
    auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd);
    main.Main()->m_pArea->addSubWindow(pSub);
    pSub->showNormal();
    pSub->resize(900, 600);
    pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
    QCoreApplication::processEvents();
    auto* pList = dynamic_cast<CMidiEventList*>(pFrame->GetActiveView());
    ASSERT_NE(pList, nullptr);
    pList->SetTrack(pTrack);
    QListWidget* pWidget = pList->GetList().GetListWidget();
    ASSERT_NE(pWidget, nullptr);

    QElapsedTimer timer;
    timer.start();
    pList->GetList().FillList();
    const double dFill = Ms(timer);
    // Moves to tick 1,500,000, the middle of the track, between the two timings, so the paint
    // shows rows from deep inside the list.
    pList->GetList().ScrollToTime(nBars * nBar / 2);
    timer.restart();
    pWidget->viewport()->grab();
    const double dPaint = Ms(timer);
    // The count comes from the widget itself, so it tells how many rows the refill really left
    // there.
    std::printf("event list over %d rows\n", pWidget->count());
    std::printf("event list refill:           %9.2f ms\n", dFill);
    std::printf("event list paint:            %9.2f ms\n", dPaint);
}
