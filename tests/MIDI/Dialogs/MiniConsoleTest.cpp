// The tool-box slider and the mini console over the real playback object,
// play engine and sequencer: slider drags through the widget's own mouse
// events, the tempo words the sequencer is handed, the measure controls
// following the engine's position reports and a document's destruction.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/MiniConsole.h"
#include "MIDI/Dialogs/ToolBoxSlider.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/PlaybackTestSupport.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPlayback.h"
#include "MIDI/Timer/Timer16.h"
#include "IO/Document/ScoreDocumentCommands.h"
#include "Themes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>

#include <vector>

using namespace bv;

namespace miditesteditor {

namespace {

// The observer is a plain function without state of its own, so the words it is handed collect
// here. The list outlives a test, which is why SetUp clears it.
std::vector<DWORD> g_commands;

void RecordCommand(std::uint32_t word)
{
    g_commands.push_back(word);
}

// A press, moves and release as the window system delivers them.
void Mouse(QWidget* pWidget, QEvent::Type type, int nX, Qt::MouseButtons buttons)
{
    const QPointF pos(nX, pWidget->height() / 2);
    // Qt names the button that caused an event, and a move has none. The buttons still held are
    // passed apart from it, so a release comes with NoButton there.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, pWidget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

// The first position is sent as a press and then again as a move, since a press alone does not
// change the slider. A list of one position is therefore already a full drag. The list must not be
// empty, because front and back are read.
void Drag(QWidget* pWidget, const std::vector<int>& xs)
{
    Mouse(pWidget, QEvent::MouseButtonPress, xs.front(), Qt::LeftButton);
    for (int nX : xs)
        Mouse(pWidget, QEvent::MouseMove, nX, Qt::LeftButton);
    Mouse(pWidget, QEvent::MouseButtonRelease, xs.back(), Qt::NoButton);
}

} // namespace

// ---------------------------------------------------------------------------
// Tool-box slider

class ToolBoxSliderTest : public ThemedMidiEditorTest
{
};

TEST_F(ToolBoxSliderTest, DraggingMapsThePointerOntoTheRangeAndPinsAtTheEnds)
{
    if (!Started())
        GTEST_SKIP();
    // 120 px wide, thumb 29: x - 14 over 91 px of track.
    struct Case
    {
        // The track is 120 - 29 = 91 px and half a thumb is 29 / 2 = 14 px. At x = 59 the value is
        // 45 * 100 / 91 = 49.45, truncated to 49.
        std::vector<int> xs;
        int value;
        // A new slider stands at 50, so landing on another value counts as a change. Dragging to
        // -40 and then 500 goes 50, 0, 100 and signals twice; 500 and then 600 is pinned to 100
        // both times and signals once.
        int nSignals;
    } cases[] = {
        {{14}, 0, 1},        // left end of the track
        {{105}, 100, 1},     // right end
        {{59}, 49, 1},       // (59 - 14) * 100 / 91
        {{-40, 500}, 100, 2}, // beyond both ends: pinned
        {{500, 600}, 100, 1}, // pinned twice: one change only
    };
    for (const Case& c : cases) {
        // Each case takes a new slider, because the signal counts rely on the starting value of
        // 50.
        CBVToolBoxSlider slider;
        slider.Init(1175, CSize(29, 20), CSize(120, 26));
        QSignalSpy spy(&slider, &CBVToolBoxSlider::ValueChanged);
        Drag(&slider, c.xs);
        EXPECT_EQ(slider.GetValue(), c.value) << c.xs.front();
        EXPECT_EQ(spy.count(), c.nSignals) << c.xs.front();
        EXPECT_FALSE(slider.IsPressed());
    }
}

TEST_F(ToolBoxSliderTest, SetValueSignalsOnlyRealChangesAndNotWhenSilent)
{
    if (!Started())
        GTEST_SKIP();
    CBVToolBoxSlider slider;
    slider.Init(64712, CSize(14, 14), CSize(180, 14));
    QSignalSpy spy(&slider, &CBVToolBoxSlider::ValueChanged);
    // 50 is the value Init leaves, so setting it again is no change and signals nothing even
    // though the call is not silent.
    slider.SetValue(50, false);
    EXPECT_EQ(spy.count(), 0);
    // A silent call still moves the value; only the signal is left out.
    slider.SetValue(70, true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(slider.GetValue(), 70);
    // The -5 is pinned to the minimum 0 before it is reported. The signal carries the old value
    // first and the new one second, here 70 and 0.
    slider.SetValue(-5, false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 70);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
    // A press and release without moving changes nothing.
    Mouse(&slider, QEvent::MouseButtonPress, 150, Qt::LeftButton);
    // With the value at 0 the thumb lies at the left end, far from x = 150. A click on the bare
    // track must not make it jump there.
    Mouse(&slider, QEvent::MouseButtonRelease, 150, Qt::NoButton);
    EXPECT_EQ(slider.GetValue(), 0);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ToolBoxSliderTest, DegenerateBoundsOrWidthNeverLeaveTheBounds)
{
    if (!Started())
        GTEST_SKIP();
    // Equal bounds.
    CBVToolBoxSlider flat;
    flat.Init(64712, CSize(14, 14), CSize(180, 14));
    // With both bounds at 7 the span is 0, which neither the mapping from pointer to value nor the
    // one from value to thumb may divide by. The bounds are set after Init, so the drag also has
    // to bring the value into them.
    flat.m_nMinimum = 7;
    flat.m_nMaximum = 7;
    Drag(&flat, {0, 90, 179});
    EXPECT_EQ(flat.GetValue(), 7);
    EXPECT_EQ(flat.ThumbLeft(), 0);
    (void)flat.grab();
    // A widget no wider than its thumb keeps its value.
    CBVToolBoxSlider narrow;
    // Widget and thumb are both 29 px wide, which leaves a track of 0 px. No pointer position can
    // stand for a value then, so the 50 stays.
    narrow.Init(1175, CSize(29, 20), CSize(29, 26));
    Drag(&narrow, {0, 28});
    EXPECT_EQ(narrow.GetValue(), 50);
    (void)narrow.grab();
}

TEST_F(ToolBoxSliderTest, TheThumbOfA120PixelSliderAt50StartsAtX45)
{
    if (!Started())
        GTEST_SKIP();
    CBVToolBoxSlider slider;
    slider.Init(1175, CSize(29, 20), CSize(120, 26));
    ASSERT_EQ(slider.GetValue(), 50);
    // The thumb starts at 50 * 91 / 100 = 45.5, truncated to 45.
    EXPECT_EQ(slider.ThumbLeft(), 45);
    // The pressed and normal thumbs differ only inside the thumb's rectangle.
    const QImage normal = slider.grab().toImage();
    // The handlers are called directly, so that the picture can be taken between press and
    // release. The point x = 60 lies within the thumb, which covers 45 to 73.
    slider.OnLButtonDown(MK_LBUTTON, CPoint(60, 13));
    const QImage pressed = slider.grab().toImage();
    slider.OnLButtonUp(0, CPoint(60, 13));
    ASSERT_EQ(normal.size(), pressed.size());
    // The limits start crossed over, so that nRight is still -1 when no pixel differs. The
    // assertion after the loops then fails, where the two range checks might pass without having
    // compared anything.
    int nLeft = normal.width();
    int nRight = -1;
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            if (normal.pixel(x, y) != pressed.pixel(x, y)) {
                nLeft = std::min(nLeft, x);
                nRight = std::max(nRight, x);
            }
        }
    }
    ASSERT_GE(nRight, 0) << "the theme's thumb pictures did not draw";
    EXPECT_GE(nLeft, 45);
    EXPECT_LT(nRight, 45 + 29);
}

// ---------------------------------------------------------------------------
// Mini console

class MiniConsoleTest : public MidiEditorTest
{
protected:
    // Order matters here and in TearDown: the playback is registered before the global one is
    // created, and the console exists before the locator and the notifier can lead to it. When the
    // base class has not started, nothing is set up, and TearDown checks the same condition.
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        g_commands.clear();
        RegisterPlayback();
        InitializeDll16(nullptr);
        CMidiPlayback::GetOrCreate();
        // The former observer is kept, as are the former locator and notify hook below, so that
        // TearDown can put them back for other tests.
        m_oldObserver = SetSequencerCommandObserver(&RecordCommand);
        m_pConsole = std::make_unique<CBVMiniConsole>();
        ASSERT_TRUE(m_pConsole->Create(static_cast<UINT>(-1), nullptr));
        m_pPage = std::make_unique<QWidget>();
        m_pWidget = m_pConsole->CreateConsoleWidget(m_pPage.get());
        m_pConsole->SetControlsEnabled(TRUE);
        CBVMiniConsole* pConsole = m_pConsole.get();
        // The locator captures a bare pointer, so it has to be replaced before m_pConsole is
        // reset.
        m_oldLocator = SetMiniConsoleLocator([pConsole] { return pConsole; });
        m_oldNotify = MidiConsoleNotifier::SetNotifyHook(&RouteMidiConsoleNotice);
        // Four measures of 4/4 at 120 ticks a quarter.
        for (int i = 0; i < 3; ++i)
            Midi()->GetPart(0)->AppendNewSystem(true);
    }
    void TearDown() override
    {
        if (Started()) {
            // The hooks go back first, while the console is still alive, so that no notice sent
            // while the engine and the playback are taken down can reach it.
            MidiConsoleNotifier::SetNotifyHook(m_oldNotify);
            SetMiniConsoleLocator(m_oldLocator);
            SetSequencerCommandObserver(m_oldObserver);
            // A test may have destroyed the document itself, having detached the engine
            // beforehand. Midi() is used only while the document is still there.
            if (m_pDoc)
                Midi()->DetachPlayEngine();
            CMidiPlayback::DeleteGlobal();
            InitializeDll16(nullptr);
            miditest::UnregisterPlayback();
            m_pConsole.reset();
            m_pPage.reset();
        }
        MidiEditorTest::TearDown();
    }

    // The cast gives null when there is no engine of this type. The tests here call this only
    // after UpdatePlaybackRangeControls has been given the sequence.
    CMidiPlayEngine* Engine() { return dynamic_cast<CMidiPlayEngine*>(Midi()->GetPlayEngine(false)); }

    // Declared before the console, so that plain member destruction, which runs in reverse, also
    // drops the console first, as TearDown does.
    std::unique_ptr<QWidget> m_pPage;
    std::unique_ptr<CBVMiniConsole> m_pConsole;
    CBVMiniConsoleWidget* m_pWidget = nullptr;
    MiniConsoleLocator m_oldLocator;
    MidiConsoleNotifier::NotifyHook m_oldNotify = nullptr;
    SequencerCommandObserver m_oldObserver = nullptr;
};

TEST_F(MiniConsoleTest, TempoWordsFollowTheSliderAndReleaseRestoresTheNotatedTempo)
{
    if (!Started())
        GTEST_SKIP();
    // Below the 0x9D the word holds two 12-bit numbers, and 0x064 is 100. Each step below 50 adds
    // 4 to the lower one, each step above 50 adds 4 to the upper one. So 49 gives 100 + 1 * 4 =
    // 104 = 0x068 in the lower, and 75 gives 100 + 25 * 4 = 200 = 0x0C8 in the upper.
    struct Case
    {
        int value;
        DWORD word;
    } cases[] = {
        {0, 0x9D06412Cu},   // slow 300
        {100, 0x9D12C064u}, // fast 300
        {49, 0x9D064068u},  // slow 104
        {50, 0x9D064064u},
        {75, 0x9D0C8064u},  // fast 200
    };
    for (const Case& c : cases)
        EXPECT_EQ(MiniConsoleTempoWord(c.value, 0, 100), c.word) << c.value;

    // Through the widget: dragging to the left end, then releasing.
    CBVToolBoxSlider* pTempo = m_pWidget->TempoSlider();
    // The move to 60 keeps the value at 50 and sends no word. The move to 14 sends the slowest
    // tempo, and the release springs back to 50 and sends 100 against 100.
    Drag(pTempo, {60, 14});
    EXPECT_EQ(pTempo->GetValue(), 50);
    EXPECT_EQ(g_commands, (std::vector<DWORD>{0x9D06412Cu, 0x9D064064u}));
    // Press and release without moving sends nothing.
    g_commands.clear();
    // The list is cleared first, so that it would show even a single word sent by the release.
    Mouse(pTempo, QEvent::MouseButtonPress, 60, Qt::LeftButton);
    Mouse(pTempo, QEvent::MouseButtonRelease, 60, Qt::NoButton);
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(MiniConsoleTest, ThePlayRangeSetsTheMeasureControlsAndEngineReportsMoveThem)
{
    if (!Started())
        GTEST_SKIP();
    ASSERT_EQ(Midi()->GetMeasureCount(), 4);
    QSpinBox* pSpin = m_pWidget->MeasureSpin();
    EXPECT_EQ(pSpin->value(), 0);
    // This call makes the sequence the console's current one and gives both controls their range:
    // the slider counts in ticks from 0, the number in measures from 1.
    UpdatePlaybackRangeControls(Midi());
    EXPECT_EQ(GetConsoleMidi(), Midi());
    EXPECT_EQ(m_pWidget->MeasureSlider()->m_nMinimum, 0);
    EXPECT_EQ(m_pWidget->MeasureSlider()->m_nMaximum, Midi()->GetPlayRangeEnd());
    EXPECT_EQ(pSpin->minimum(), 1);
    int nLast = 0, nBeat = 0, nTick = 0;
    // TimeToMeasureBeat counts measures from 0, hence the 1 added for the number control.
    Midi()->TimeToMeasureBeat(Midi()->GetPlayRangeEnd(), nLast, nBeat, nTick);
    EXPECT_EQ(pSpin->maximum(), nLast + 1);
    // The first range moved the number from 0 into the range.
    EXPECT_EQ(pSpin->value(), 1);
    // The engine's position report (code 13) moves slider and number.
    Engine()->SeekToTime(2 * 480 + 120);
    EXPECT_EQ(m_pWidget->MeasureSlider()->GetValue(), Engine()->GetPlayTime());
    // A 4/4 measure has 4 * 120 = 480 ticks, so 1080 lies in the measure with index 2. The number
    // control shows it as 3, while GetCurrentMeasure keeps counting from 0.
    EXPECT_EQ(pSpin->value(), 3);
    EXPECT_EQ(m_pConsole->GetCurrentMeasure(), 2);
}

TEST_F(MiniConsoleTest, SeekingWhileStoppedLandsOnTheMeasureStart)
{
    if (!Started())
        GTEST_SKIP();
    UpdatePlaybackRangeControls(Midi());
    // Typing a measure number seeks to its start.
    m_pWidget->MeasureSpin()->setValue(2);
    // Measure 2 starts after one whole measure, at (2 - 1) * 480 = 480.
    EXPECT_EQ(Engine()->GetPlayTime(), 480);
    // A time in the middle of measure 3 ends on the start of measure 3.
    m_pConsole->SeekToTime(2 * 480 + 200);
    // 1160 / 480 gives index 2, whose start is 2 * 480 = 960. The remaining 200 ticks are dropped,
    // and slider and number show the corrected position.
    EXPECT_EQ(Engine()->GetPlayTime(), 960);
    EXPECT_EQ(m_pWidget->MeasureSlider()->GetValue(), 960);
    EXPECT_EQ(m_pWidget->MeasureSpin()->value(), 3);
}

TEST_F(MiniConsoleTest, ADestroyedDocumentsSequenceIsDropped)
{
    if (!Started())
        GTEST_SKIP();
    // The present hooks are copied and only two of them replaced, so the rest keep working while
    // the document is destroyed.
    ScoreDocumentCommandHooks hooks = GetScoreDocumentCommandHooks();
    hooks.playbackRangeMidi = &GetConsoleMidi;
    hooks.updatePlaybackRangeControls = &UpdatePlaybackRangeControls;
    ScoreDocumentCommandHooks old = SetScoreDocumentCommandHooks(hooks);
    UpdatePlaybackRangeControls(Midi());
    const int nMaximum = m_pWidget->MeasureSlider()->m_nMaximum;
    // The engine is detached while the sequence still exists; after the reset below Midi() may no
    // longer be used.
    Midi()->DetachPlayEngine();
    m_pDoc.reset();
    SetScoreDocumentCommandHooks(old);
    EXPECT_EQ(GetConsoleMidi(), nullptr);
    // The controls keep their range; seeking without a sequence does nothing.
    EXPECT_EQ(m_pWidget->MeasureSlider()->m_nMaximum, nMaximum);
    m_pConsole->SeekToTime(100);
    m_pConsole->OnMeasureNumberChanged(2);
}

TEST_F(MiniConsoleTest, TheFloatingWindowAndTheEmbeddedWidgetsTakeTurns)
{
    if (!Started())
        GTEST_SKIP();
    m_pPage->show();
    m_pConsole->ShowConsole(true);
    EXPECT_TRUE(m_pConsole->IsConsoleShown());
    // isVisibleTo asks whether the widget would show if the page did, so the check does not depend
    // on the page really being on the screen.
    EXPECT_FALSE(m_pWidget->isVisibleTo(m_pPage.get()));
    ASSERT_NE(m_pConsole->GetWindowWidget(), nullptr);
    m_pConsole->ShowConsole(false);
    EXPECT_FALSE(m_pConsole->IsConsoleShown());
    EXPECT_TRUE(m_pWidget->isVisibleTo(m_pPage.get()));
    // Disabling reaches every widget, the window's own too.
    m_pConsole->SetControlsEnabled(FALSE);
    EXPECT_FALSE(m_pWidget->isEnabled());
    // The floating window was hidden above but still exists, so it has to be disabled along with
    // the embedded widget.
    EXPECT_FALSE(m_pConsole->GetWindowWidget()->isEnabled());
}

} // namespace miditesteditor
