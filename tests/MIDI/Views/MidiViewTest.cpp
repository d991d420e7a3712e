// The views' shared operations: the snap grid, the view commands of the
// drawn base, the deletion of one event and the per-track clipboard
// commands, each on a MIDI document built in code.
#include "MidiEditorTestSupport.h"

#include "CmdUI.h"
#include "MIDI/MidiClipboard.h"
#include "MIDI/MidiNote.h"

#include <gtest/gtest.h>

using namespace bv;

namespace miditesteditor {

TEST_F(MidiEditorTest, SnapRoundsToTheGridOrKeepsANearerTime)
{
    Midi()->SetSnapCommand(MIDISNAP_EIGHTH);
    ASSERT_EQ(m_view.GetSnapTicks(), 60);
    struct Case
    {
        int time;
        int other;
        int expected;
    };
    const Case cases[] = {
        {90, 0, 60},    // exactly half a grid rounds down
        {91, 0, 120},
        {100, 95, 95},  // the other time is nearer
        {100, 80, 120}, // a tie keeps the grid point
        {-50, 0, 0},    // negative times round towards zero
        {60, 0, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_view.SnapTime(c.time, c.other), c.expected) << c.time << " / " << c.other;

    const std::pair<int, int> grids[] = {{MIDISNAP_QUARTER, 120}, {MIDISNAP_32ND_TRIPLET, 10}, {MIDISNAP_NONE, 1}};
    for (const auto& [command, ticks] : grids) {
        Midi()->SetSnapCommand(command);
        EXPECT_EQ(m_view.GetSnapTicks(), ticks) << command;
    }
    EXPECT_EQ(m_view.SnapTime(97, 0), 97);

    TestTrackView empty;
    EXPECT_EQ(empty.GetSnapTicks(), 1);
    EXPECT_EQ(empty.SnapTime(91, 0), 91);
}

// A command state as the registry reads it.
class RecordingCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { enabled = bOn != FALSE; }
    void SetCheck(int nCheck) override { checked = nCheck; }
    void SetRadio(BOOL bOn) override { radio = bOn != FALSE; }
    bool enabled = true;
    int checked = -1;
    bool radio = false;
};

TEST_F(MidiEditorTest, DrawnViewCommandsWorkOnTheDocumentsSequence)
{
    CMidiScrView view;
    m_pDoc->AddView(&view);
    ASSERT_EQ(view.GetMidi(), Midi());
    EXPECT_EQ(view.GetMode(), kMidiViewModeNotated);

    view.OnSnap(MIDISNAP_SIXTEENTH);
    EXPECT_EQ(Midi()->GetSnapCommand(), MIDISNAP_SIXTEENTH);
    RecordingCmdUI snap;
    view.OnUpdateSnap(&snap, MIDISNAP_SIXTEENTH);
    EXPECT_TRUE(snap.radio);
    view.OnUpdateSnap(&snap, MIDISNAP_EIGHTH);
    EXPECT_FALSE(snap.radio);

    // A MIDI file without a score of its own: no played-time view here.
    RecordingCmdUI actual;
    view.OnUpdateViewActualPlayback(&actual);
    EXPECT_FALSE(actual.enabled);
    view.OnViewActualPlayback();
    EXPECT_EQ(view.GetMode(), kMidiViewModePlayed);
    view.OnUpdateViewActualPlayback(&actual);
    EXPECT_EQ(actual.checked, 1);
    view.OnViewActualPlayback();
    EXPECT_EQ(view.GetMode(), kMidiViewModeNotated);

    RecordingCmdUI sync;
    view.OnSynchronize();
    EXPECT_TRUE(m_props.GetSettingBool(kSettingMidiSynchronize));
    view.OnUpdateSynchronize(&sync);
    EXPECT_EQ(sync.checked, 1);
    view.OnSynchronize();
    EXPECT_FALSE(m_props.GetSettingBool(kSettingMidiSynchronize));
    m_pDoc->RemoveView(&view);

    // Without a document the snap mark follows the eighth.
    CMidiScrView alone;
    RecordingCmdUI eighth;
    alone.OnUpdateSnap(&eighth, MIDISNAP_EIGHTH);
    EXPECT_TRUE(eighth.radio);
    alone.OnSnap(MIDISNAP_WHOLE);
}

TEST_F(MidiEditorTest, DeleteMidiEventRecordsOneGroup)
{
    CMidiNote* pNote = Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        return MidiInsertNote(t, Measure(), nullptr, 120, 60, 62, 90);
    });
    ASSERT_NE(pNote, nullptr);
    DeleteMidiEvent(Midi(), pNote, nullptr);
    EXPECT_EQ(Groups(), (std::vector<int>{MIDIUNDO_INSERT_MIDI_EVENT, MIDIUNDO_DELETE_MIDI_EVENT}));
    EXPECT_TRUE(Events().empty());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Events().size(), 1u);

    // A given transaction that has just inserted the event is cancelled
    // first, which takes the event away: nothing is left to delete.
    T()->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    CMidiNote* pFresh = MidiInsertNote(T(), Measure(), nullptr, 240, 60, 64, 90);
    ASSERT_NE(pFresh, nullptr);
    DeleteMidiEvent(Midi(), pFresh, T());
    EXPECT_EQ(T()->GetDepth(), 0);
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(History().UndoCount(), 1);
}

TEST_F(MidiEditorTest, PerTrackCutDeleteAndPasteAreOneGroupEach)
{
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
        InsertNote(t, 0, 60, 60);
        return InsertNote(t, 120, 60, 62);
    });
    ASSERT_EQ(Events().size(), 2u);
    const int nBefore = History().UndoCount();

    // Nothing selected: nothing copied, nothing cut, no group left behind.
    EXPECT_FALSE(m_view.CopySelection());
    m_view.CutSelection();
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_EQ(History().UndoCount(), nBefore);
    EXPECT_EQ(T()->GetDepth(), 0);

    Track()->SelectRange(0, 1000, 0xFFFF);
    EXPECT_TRUE(m_view.CutSelection());
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Groups().back(), MIDIUNDO_CUT);
    EXPECT_FALSE(m_clipboard.IsEmpty());

    EXPECT_TRUE(m_view.PasteAt(240));
    EXPECT_EQ(Groups().back(), MIDIUNDO_PASTE);
    std::vector<int> times;
    for (CMidiTrackEvent* pEvent : Events())
        times.push_back(pEvent->GetPlayTime());
    EXPECT_EQ(times, (std::vector<int>{240, 360}));
    EXPECT_EQ(History().UndoCount(), nBefore + 2);

    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Events().size(), 2u);

    // A view without a track does nothing.
    TestTrackView empty;
    EXPECT_FALSE(empty.CutSelection());
    EXPECT_FALSE(empty.DeleteSelection());
    EXPECT_FALSE(empty.PasteAt(0));
}

TEST_F(MidiEditorTest, SynchronizeHintCarriesPartAndTime)
{
    CSynchronizeHint hint(2, 480);
    EXPECT_EQ(hint.m_nHint, 11);
    EXPECT_EQ(hint.m_nPart, 2);
    EXPECT_EQ(hint.m_nTime, 480);
    EXPECT_TRUE(hint.IsKindOf(RUNTIME_CLASS(CSynchronizeHint)));
}

} // namespace miditesteditor

namespace miditesteditor {

// A view's inserted events take the instrument of its voice's channel on an
// unlinked track (made when needed); a view without a track has none.
TEST_F(MidiEditorTest, TheViewsInstrumentIsThatOfItsVoice)
{
    class VoiceView : public TestTrackView
    {
    public:
        int GetVoice() override { return m_nVoice; }
        int m_nVoice = 0;
    };
    VoiceView view;
    view.m_pMidi = Midi();
    EXPECT_EQ(view.GetInstrument(), nullptr);
    view.SetTrack(Track());
    for (int nVoice : {0, 3, 20}) {
        view.m_nVoice = nVoice;
        T()->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
        CMidiInstrument* pInstrument = view.GetInstrument();
        T()->End();
        ASSERT_NE(pInstrument, nullptr) << nVoice;
        EXPECT_EQ(pInstrument->GetChannel(), std::min(nVoice, 15));
        EXPECT_EQ(view.GetInstrument(), pInstrument) << "found again, not made twice";
    }
}

} // namespace miditesteditor
