// The sequence: defaults, snap grid, note values, play range, parts and
// tracks across parts, ids and view hints.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiHints.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiStylesGroup.h"
#include "MIDI/MidiTempoEvents.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using miditest::BuildParts;
using miditest::MidiModelFixtureDoc;
using miditest::TestMidiDocument;

TEST(MidiSequence, NewSequenceDefaults)
{
    // The sequence is built without a document or a score, so these are the values the constructor
    // alone gives.
    CMidi midi;
    EXPECT_EQ(midi.GetDivision(), 120);
    EXPECT_EQ(midi.GetFileFormat(), 1);
    for (int nPort = 0; nPort < kMidiPortCount; ++nPort) {
        EXPECT_EQ(midi.GetPortLeftVolume(nPort), 0xFFFF) << nPort;
        EXPECT_EQ(midi.GetPortRightVolume(nPort), 0xFFFF) << nPort;
    }
    // Port 32 lies past the ports of the loop. It reads as 0, not as the full volume, so an
    // out-of-range port is answered rather than looked up.
    EXPECT_EQ(midi.GetPortRightVolume(32), 0);
    EXPECT_EQ(midi.GetPlayPosition(), -1);
    EXPECT_EQ(midi.m_bWholePiece, 1);
    EXPECT_EQ(midi.m_bLoop, 0);
    EXPECT_EQ(midi.GetSnapCommand(), 22404);
    EXPECT_EQ(midi.GetSnapGrid(), 1);
    EXPECT_EQ(midi.GetId(), -1);
    EXPECT_EQ(midi.NextObjectId(), 0); // no document
    EXPECT_FALSE(midi.IsPlaying());
    midi.StopForEdit(); // no engine: nothing happens
}

TEST(MidiSequence, SnapGridFollowsCommandAndDivision)
{
    struct Case
    {
        int division;
        int command;
        int grid;
    };
    // The grid scales with the division: command 22405 gives a third of it, 120 / 3 = 40 and 96 /
    // 3 = 32, while 22402 gives four times it, 480. Command 22401 is one tick at division 120. The
    // last row is a number that is no listed command; it still yields a usable grid of 3 ticks.
    const Case cases[] = {
        {120, 22405, 40}, {96, 22405, 32}, {120, 22401, 1},  {120, 22402, 480}, {120, 22403, 240},
        {120, 22406, 120}, {120, 22408, 20}, {120, 22410, 10}, {120, 12345, 3},
    };
    for (const Case& c : cases) {
        CMidi midi;
        midi.SetDivision(c.division);
        midi.SetSnapCommand(c.command);
        EXPECT_EQ(midi.GetSnapGrid(), c.grid) << c.command << " at " << c.division;
        // The command is returned as it was set, even 12345; only the grid falls back.
        EXPECT_EQ(midi.GetSnapCommand(), c.command);
    }
}

TEST(MidiSequence, TranspositionIsClampedToTwoOctaves)
{
    CMidi midi;
    // Values past 24 semitones either way are cut to the limit; 24 itself and -7 pass through
    // unchanged.
    const std::pair<int, int> cases[] = {{30, 24}, {-30, -24}, {24, 24}, {-7, -7}};
    for (const auto& [nIn, nOut] : cases) {
        midi.SetTransposition(nIn);
        EXPECT_EQ(midi.GetTransposition(), nOut) << nIn;
    }
}

TEST(MidiSequence, NoteValueTicks)
{
    CMidi midi;
    // With 480 ticks to the quarter, the third argument halves the length at each step: 1 is 3840,
    // 3 is 960, 4 is 480 and 9 is 480 / 32 = 15. The first two arguments are a ratio, so 2 and 3
    // give 480 * 2 / 3 = 320. The fourth counts dots: two dots on a half make 960 + 480 + 240 =
    // 1680.
    midi.SetDivision(480);
    EXPECT_EQ(midi.GetNoteValueTicks(1, 1, 4, 1), 720);  // dotted quarter
    EXPECT_EQ(midi.GetNoteValueTicks(2, 3, 4, 0), 320);  // quarter triplet
    EXPECT_EQ(midi.GetNoteValueTicks(1, 1, 1, 0), 3840); // breve
    EXPECT_EQ(midi.GetNoteValueTicks(1, 1, 3, 2), 1680); // double-dotted half
    EXPECT_EQ(midi.GetNoteValueTicks(1, 1, 9, 0), 15);   // 128th
    EXPECT_EQ(midi.NoteValueTicks(0), 0);
}

TEST(MidiSequence, TicksToMilliseconds)
{
    // The multiplication has to come before the division by 120. Dividing 500000 by 120 first
    // would truncate to 4166, and 240 times that is only 999 whole milliseconds.
    EXPECT_EQ(MidiTicksToMilliseconds(120, 240, 500000), 1000);
    EXPECT_EQ(MidiTicksToMilliseconds(120, 1, 500000), 4); // each division truncates
    // A division of 0 gives 0 instead of dividing by zero.
    EXPECT_EQ(MidiTicksToMilliseconds(0, 240, 500000), 0);
    TestMidiDocument doc; // the reset made the tempo event: quarter = 100
    ASSERT_NE(doc.Midi().GetTempo(), nullptr);
    // A tempo of 100 quarters a minute is 600000 microseconds a quarter, and 120 ticks are one
    // quarter at the default division, hence 600 ms.
    EXPECT_EQ(doc.Midi().TicksToMilliseconds(120), 600);
}

TEST(MidiSequence, PlayRangeClampsToTheMeasures)
{
    // One part with four systems of one measure each. A 4/4 measure at division 120 is 480 ticks,
    // so the piece ends at 1920.
    MidiModelFixtureDoc doc(1, 4, 2);
    CMidi& midi = doc.Midi();
    ASSERT_EQ(midi.GetMeasureCount(), 4);
    EXPECT_EQ(midi.GetPlayRangeStart(), 0);
    EXPECT_EQ(midi.GetPlayRangeEnd(), 1921); // whole piece: end + 1

    // The first and last measure fields count only once the whole-piece flag is off, so the flag
    // is cleared before the cases run.
    midi.m_bWholePiece = 0;
    struct Case
    {
        int first;
        int last;
        int start;
        int end;
    };
    // Measure numbers start at 0, and the range ends where the last measure ends: 2 to 2 is 2 *
    // 480 = 960 up to 3 * 480 = 1440. Unlike the whole piece, a measure range gets no extra tick
    // at its end. Swapped bounds are put in order, and bounds outside 0 to 3 move to the nearest
    // measure.
    const Case cases[] = {
        {3, 1, 480, 1920},   // reversed: measure 1 to the end of measure 3
        {10, 12, 1440, 1920}, // both clamp to the last measure
        {-5, 0, 0, 480},
        {2, 2, 960, 1440},
    };
    for (const Case& c : cases) {
        midi.m_nRangeFirstMeasure = c.first;
        midi.m_nRangeLastMeasure = c.last;
        EXPECT_EQ(midi.GetPlayRangeStart(), c.start) << c.first << "-" << c.last;
        EXPECT_EQ(midi.GetPlayRangeEnd(), c.end) << c.first << "-" << c.last;
    }
}

TEST(MidiSequence, PlayRangeWithoutMeasures)
{
    TestMidiDocument doc;
    CMidi& midi = doc.Midi();
    midi.m_bWholePiece = 0;
    // The two empty cases differ: without parts the start is 0, but with a part that has no
    // systems both ends are -1. Callers have to be ready for the negative value.
    EXPECT_EQ(midi.GetPlayRangeStart(), 0); // no parts
    midi.InsertNewPart(0);                  // a part without systems
    EXPECT_EQ(midi.GetPlayRangeStart(), -1);
    EXPECT_EQ(midi.GetPlayRangeEnd(), -1);
}

TEST(MidiSequence, TracksAcrossParts)
{
    MidiModelFixtureDoc doc(2, 1, 3);
    CMidi& midi = doc.Midi();
    CMidiPart* p0 = midi.GetPart(0);
    CMidiPart* p1 = midi.GetPart(1);
    EXPECT_EQ(midi.GetFirstTrack(), p0->GetTrack(0));
    // A null track means "from the outside": the next of null is the first track of the first
    // part, the previous of null is the last track of the last part.
    EXPECT_EQ(midi.GetNextTrack(nullptr), p0->GetTrack(0));
    EXPECT_EQ(midi.GetNextTrack(p0->GetTrack(2)), p1->GetTrack(0));
    EXPECT_EQ(midi.GetPreviousTrack(p1->GetTrack(0)), p0->GetTrack(2));
    EXPECT_EQ(midi.GetPreviousTrack(nullptr), p1->GetTrack(2));
    EXPECT_EQ(midi.GetNextTrack(p1->GetTrack(2)), nullptr);

    // A next part without tracks ends the walk.
    while (p1->GetTrackCount() > 0)
        p1->RemoveTrack(p1->GetTrack(0), true);
    // Part 1 is still there but has just lost its tracks, so the walk stops at it.
    EXPECT_EQ(midi.GetNextTrack(p0->GetTrack(2)), nullptr);
    // The backward walk starts in the last part only. That part is empty, so the answer is null
    // although part 0 still has three tracks.
    EXPECT_EQ(midi.GetPreviousTrack(nullptr), nullptr);
    // The walk over parts does not look at tracks, so the empty part 1 still counts as the last
    // one.
    EXPECT_EQ(midi.GetNextPart(p1), nullptr);
    EXPECT_EQ(midi.GetPreviousPart(nullptr), p1);
    EXPECT_EQ(midi.GetPreviousPart(p0), nullptr);
}

TEST(MidiSequence, PartsKeepIndicesAndFirstTrackNumbers)
{
    MidiModelFixtureDoc doc(2, 2, 3);
    CMidi& midi = doc.Midi();
    CMidiPart* p0 = midi.GetPart(0);
    CMidiPart* p1 = midi.GetPart(1);
    CMidiTrack* pOld1 = p0->GetTrack(1);
    CMidiTrack* pOld2 = p0->GetTrack(2);
    // A part's first track number is the count of tracks in the parts before it, here the three of
    // part 0.
    EXPECT_EQ(p1->GetFirstTrackNumber(), 3);

    // Building the fixture may have sent hints of its own; clearing the list leaves just those of
    // the insertion.
    doc.Hints().clear();
    // The constructor names the part but does not add the track to it; that happens in
    // InsertTrack.
    auto* pNew = new CMidiTrack(midi.NextObjectId(), p0, false);
    ASSERT_TRUE(p0->InsertTrack(1, pNew));
    EXPECT_EQ(pOld1->GetIndex(), 2);
    EXPECT_EQ(pOld2->GetIndex(), 3);
    EXPECT_EQ(p1->GetFirstTrackNumber(), 4);
    // Index 2 within the part plus the part's first track number 4 gives 6.
    EXPECT_EQ(p1->GetTrack(2)->GetGlobalIndex(), 6);
    // Every system got a slot; the new track has no measures yet.
    EXPECT_EQ(p0->GetSystem(0)->GetSlotCount(), 4);
    // The slots of a system follow the track order. The old track 1 now sits in slot 2, and since
    // a system holds one measure here, system 1 shows that track's measure 1.
    EXPECT_EQ(p0->GetSystem(1)->GetMeasureAt(2), pOld1->GetMeasure(1));
    ASSERT_EQ(doc.HintCodes(), (std::vector<int>{MIDIHINT_TRACK_INSERTED}));

    doc.Hints().clear();
    // With true the track is deleted as well, so the returned pointer may be compared but no
    // longer followed.
    EXPECT_EQ(p0->RemoveTrack(pNew, true), pNew); // removed (and deleted)
    EXPECT_EQ(p0->RemoveTrack(p1->GetTrack(1), false), nullptr); // not in this part
    // One hint goes out before the removal and one after it. The refused removal above sent none,
    // which is why there is just one pair.
    EXPECT_EQ(doc.HintCodes(), (std::vector<int>{MIDIHINT_TRACK_REMOVING, MIDIHINT_TRACK_REMOVED}));
    EXPECT_EQ(pOld1->GetIndex(), 1);
    EXPECT_EQ(p1->GetFirstTrackNumber(), 3);
    // The slot of the removed track is gone from the systems too, and the old track 1 is back in
    // slot 1.
    EXPECT_EQ(p0->GetSystem(1)->GetMeasureAt(1), pOld1->GetMeasure(1));

    // Parts renumber too.
    CMidiPart* pInserted = midi.InsertNewPart(0);
    EXPECT_EQ(pInserted->GetIndex(), 0);
    EXPECT_EQ(p0->GetIndex(), 1);
    // The inserted part comes with one track, so part 0 now starts at 1 and part 1 at 1 + 3 = 4.
    EXPECT_EQ(p0->GetFirstTrackNumber(), 1);
    EXPECT_EQ(p1->GetFirstTrackNumber(), 4);
}

TEST(MidiSequence, RemoveAllPartsSendsHintsAndKeepsTheTempo)
{
    MidiModelFixtureDoc doc(2, 1, 2);
    CMidi& midi = doc.Midi();
    doc.Hints().clear();
    midi.RemoveAllParts();
    // The pair 7, 8 comes once for each of the two parts, so the parts are removed and reported
    // one after the other.
    EXPECT_EQ(doc.HintCodes(), (std::vector<int>{7, 8, 7, 8}));
    EXPECT_EQ(midi.GetPartCount(), 0);
    ASSERT_NE(midi.GetTempo(), nullptr);
    // The tempo outlives the measures: 60000000 / 100 quarters a minute is 600000 microseconds.
    EXPECT_EQ(midi.GetTempo()->GetMicrosecondsPerQuarter(), 600000);
    EXPECT_EQ(midi.GetEndTime(), 0);
    EXPECT_EQ(midi.GetMeasureCount(), 0);
}

TEST(MidiSequence, IdsComeFromTheDocumentCounter)
{
    TestMidiDocument doc;
    // The counter holds the last id given out, so the next object gets this value plus one.
    const UINT nBefore = *doc.GetObjectIdCounter();
    CMidiPart* pPart = doc.Midi().InsertNewPart(0);
    EXPECT_EQ(pPart->GetId(), static_cast<int>(nBefore) + 1);
    // A new part makes its first track at once, and that track takes the id right after the part's
    // own.
    EXPECT_EQ(pPart->GetTrack(0)->GetId(), static_cast<int>(nBefore) + 2);
    CMidiSystem* pSystem = pPart->AppendNewSystem(true);
    EXPECT_GT(pSystem->GetId(), pPart->GetTrack(0)->GetId());
    // The system takes its id before its measures do. With one track, its only measure is the last
    // object made, so its id equals the counter.
    EXPECT_EQ(pSystem->GetFirstMeasure()->GetId(), static_cast<int>(*doc.GetObjectIdCounter()));
    EXPECT_EQ(doc.Midi().FindPartById(pPart->GetId()), pPart);
}

TEST(MidiSequence, ChangeDivisionKeepsAbsoluteTimesAndUndoes)
{
    MidiModelFixtureDoc doc(1, 4, 2);
    CMidi& midi = doc.Midi();
    CMidiTrack* pTrack = midi.GetPart(0)->GetTrack(1);
    // A text event at absolute tick 1000: third measure, offset 40.
    CMidiTrackEvent* pText = pTrack->GetMeasure(2)->InsertNewEvent(midi.NextObjectId(), 40, MIDI_STATUS_META, 0x01);
    ASSERT_NE(pText, nullptr);
    ASSERT_EQ(pText->GetPlayTime(), 1000);

    EditTransaction& tx = doc.Transaction();
    // ChangeDivision records its steps in the transaction it is given, so the call stands between
    // Begin and End; the undo further down reverts it as one step.
    tx.Begin(0);
    midi.ChangeDivision(&tx, 240);
    tx.End();
    EXPECT_EQ(midi.GetDivision(), 240);
    // At division 240 a 4/4 measure is 960 ticks long, so the second system starts at 960 instead
    // of 480.
    EXPECT_EQ(midi.GetPart(0)->GetSystem(1)->GetStartTime(), 960);
    // The tick of the event stays and its measure changes. Times are kept as numbers and not
    // rescaled to the new division.
    EXPECT_EQ(pText->GetPlayTime(), 1000);
    EXPECT_EQ(pText->GetMeasure(), pTrack->GetMeasure(1)); // 960 <= 1000 < 1920
    EXPECT_EQ(midi.GetEndTime(), 3840); // four longer measures already hold the old end

    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(midi.GetDivision(), 120);
    EXPECT_EQ(pText->GetPlayTime(), 1000);
    // Undo has to bring back the owning measure as well as the division; with measures of 480
    // ticks, tick 1000 lies in measure 2 again.
    EXPECT_EQ(pText->GetMeasure(), pTrack->GetMeasure(2));
}

// --- playback styles ---------------------------------------------------------

class CountingStyle : public CMidiStyle
{
public:
    // The flag belongs to the test and is written from the destructor, so it has to outlive the
    // style.
    CountingStyle(int nKind, bool* pDeleted) : CMidiStyle(nKind, 0), m_pDeleted(pDeleted) {}
    void RenderBefore(CMidiMeasure*) override { ++m_nBefore; }
    int m_nBefore = 0;

protected:
    // Styles are counted by reference and go when the last holder lets go. The protected
    // destructor keeps a test from deleting one directly or putting it on the stack.
    ~CountingStyle() override { *m_pDeleted = true; }

private:
    bool* m_pDeleted;
};

TEST(MidiStyles, RandomHumaniseAlwaysComesLast)
{
    bool bSwingGone = false, bRandomGone = false;
    auto* pSwing = new CountingStyle(MIDIGROUP_STYLE_SWING, &bSwingGone);
    auto* pRandom = new CountingStyle(MIDIGROUP_STYLE_RANDOM, &bRandomGone);
    {
        // The groups live in an inner scope so that their destructors release the styles before
        // the flags are checked.
        CMidiStylesGroup a, b;
        a.AddStyle(pSwing);
        a.AddStyle(pRandom);
        b.AddStyle(pRandom);
        b.AddStyle(pSwing);
        // The two groups got the styles in opposite orders and end up with the same list: the
        // random style stays last whenever it is added.
        EXPECT_EQ(a.GetStyles(), (std::list<CMidiStyle*>{pSwing, pRandom}));
        EXPECT_EQ(b.GetStyles(), (std::list<CMidiStyle*>{pSwing, pRandom}));
        EXPECT_EQ(pSwing->GetReferenceCount(), 2);
        a.RemoveStyle(MIDIGROUP_STYLES); // no such style: nothing changes
        EXPECT_EQ(a.GetStyleCount(), 2);
        EXPECT_EQ(a.FindStyle(MIDIGROUP_STYLE_RANDOM), pRandom);
        a.Clear();
        // Group a has let go, but b still holds the swing style, so it must not be deleted yet.
        EXPECT_FALSE(bSwingGone);
        CMidiStylesGroup c;
        c.CopyStylesFrom(b);
        // Copying shares the style objects instead of duplicating them; b and c are now the two
        // holders.
        EXPECT_EQ(pRandom->GetReferenceCount(), 2);
    }
    EXPECT_TRUE(bSwingGone);
    EXPECT_TRUE(bRandomGone);
}

TEST(MidiStyles, SequenceStyleReachesEveryPlayingTrack)
{
    MidiModelFixtureDoc doc(2, 2, 3);
    CMidi& midi = doc.Midi();
    // The drum track is made before the style is added, so that its empty style list below shows
    // it was passed over and not merely late.
    CMidiTrack* pDrum = midi.GetPart(0)->GetOrCreateDrumTrack();
    bool bGone = false;
    auto* pSwing = new CountingStyle(MIDIGROUP_STYLE_SWING, &bGone);
    midi.AddStyle(pSwing);
    // The sequence, two parts and their two non-conductor tracks each.
    EXPECT_EQ(pSwing->GetReferenceCount(), 7);
    EXPECT_EQ(midi.GetPart(0)->GetTrack(0)->GetStyles().GetStyleCount(), 0);
    EXPECT_EQ(pDrum->GetStyles().GetStyleCount(), 0);
    EXPECT_EQ(midi.GetPart(1)->GetTrack(2)->GetStyles().FindStyle(MIDIGROUP_STYLE_SWING), pSwing);
    // Adding re-rendered the tracks' measures.
    EXPECT_GT(pSwing->m_nBefore, 0);
    // A track inserted later takes the part's styles.
    auto* pLate = new CMidiTrack(midi.NextObjectId(), midi.GetPart(1), false);
    midi.GetPart(1)->AppendTrack(pLate);
    EXPECT_EQ(pLate->GetStyles().FindStyle(MIDIGROUP_STYLE_SWING), pSwing);
    // Removing the style from the sequence removes it from the parts and tracks as well, the late
    // track included. The last reference goes with it, so pSwing must not be used after this.
    midi.RemoveStyle(MIDIGROUP_STYLE_SWING);
    EXPECT_TRUE(bGone);
    EXPECT_EQ(midi.GetStyles().GetStyleCount(), 0);
}

// --- the score link -------------------------------------------------------------

class FakeScore : public CScoreSyncObject, public IMidiScore
{
public:
    explicit FakeScore(IMidiDocument* pDoc) : m_pDoc(pDoc) {}
    IMidiDocument* GetMidiDocument() override { return m_pDoc; }
    void LinkMidi(CMidi* pMidi) override { SetMidiPartner(pMidi); }
    // Left and right use different factors, so a check on a volume shows both which port and which
    // side was asked for.
    int GetPortLeftVolume(int nPort) override { return nPort * 10; }
    int GetPortRightVolume(int nPort) override { return nPort * 20; }
    double GetDefaultTempoInQuarters() override { return 120.0; }
    void Repaginate(CScoreSyncObject*) override { ++m_nRepaginations; }
    int GetInstrumentNameKind() override { return 5; }
    COLORREF GetStaffColour(IMidiScoreStaff*) override { return 0; }
    void SetStaffColour(IMidiScoreStaff*, COLORREF) override {}

    IMidiDocument* m_pDoc;
    int m_nRepaginations = 0;
};

// Builds one part with two systems, as the synchroniser would from a score.
class FakeSynchroniser : public IScoreMidiSynchroniser
{
public:
    // The constructor installs this object and the destructor puts the former one back, so the
    // replacement lasts exactly as long as the variable and nested ones must end in reverse order.
    FakeSynchroniser() { m_pOld = SetScoreMidiSynchroniser(this); }
    ~FakeSynchroniser() override { SetScoreMidiSynchroniser(m_pOld); }
    bool BuildParts(CMidi* pMidi, IMidiScore*) override
    {
        // The parts are built even when the result will be false. A failed build therefore leaves
        // parts behind, and the sequence itself has to clear them.
        BuildParts(*pMidi);
        return m_bSucceed;
    }
    // The qualified name is needed because the member of the same name hides the helper. The tempo
    // is rebuilt after the parts, since a linked sequence keeps its tempo event in the first
    // measure of the first track.
    static void BuildParts(CMidi& midi) { miditest::BuildParts(midi, 1, 2, 2); midi.RebuildTempo(); }
    void UpdateEventFromScore(CMidiTrackEvent*) override { ++m_nUpdates; }

    bool m_bSucceed = true;
    int m_nUpdates = 0;

private:
    IScoreMidiSynchroniser* m_pOld = nullptr;
};

TEST(MidiScoreLink, AttachToScoreBuildsFromTheScore)
{
    FakeSynchroniser sync;
    TestMidiDocument doc;
    FakeScore score(&doc);
    CMidi midi; // as a document makes it for a score it opens
    midi.AttachToScore(&score);
    EXPECT_EQ(midi.GetDocument(), &doc);
    EXPECT_EQ(score.GetMidiPartner(), &midi);
    EXPECT_EQ(midi.GetScore(), &score);
    // Once linked, the volumes come from the score: 3 * 10 = 30 and 31 * 20 = 620, not the 0xFFFF
    // of a sequence on its own.
    EXPECT_EQ(midi.GetPortLeftVolume(3), 30);
    EXPECT_EQ(midi.GetPortRightVolume(31), 620);
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(doc.Instruments().GetNameKind(), 0); // the document's own sequence has no score
    // Linked: the tempo event sits at the start of the first track.
    CMidiTempo* pTempo = midi.GetTempo();
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetMeasure(), midi.GetFirstTrack()->GetFirstMeasure());
    EXPECT_EQ(pTempo->GetPlayedOffset(), 0);
    // The score's 120 quarters a minute become 60000000 / 120 = 500000 microseconds.
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
    // The search looks strictly before the given tick: the event at tick 0 is found from tick 1
    // but not from tick 0 itself.
    EXPECT_EQ(midi.FindTempoAt(1), pTempo);
    EXPECT_EQ(midi.FindTempoAt(0), nullptr);

    // A flush refreshes the queued measures from the score.
    CMidiMeasure::QueueUpdate(midi.GetPart(0)->GetTrack(1)->GetFirstMeasure(), false);
    midi.FlushPendingUpdates(true);
    EXPECT_EQ(sync.m_nUpdates, 1); // the tempo event of the conductor's measure
    midi.RepaginateScore();
    EXPECT_EQ(score.m_nRepaginations, 1);

    // Attaching the same score again changes nothing.
    CMidiPart* pPart = midi.GetPart(0);
    midi.AttachToScore(&score);
    // The same part pointer shows that nothing was torn down and rebuilt.
    EXPECT_EQ(midi.GetPart(0), pPart);

    // A score whose parts cannot be built leaves the sequence empty.
    FakeScore other(&doc);
    sync.m_bSucceed = false;
    midi.AttachToScore(&other);
    EXPECT_EQ(midi.GetPartCount(), 0);
    // The old score loses its link and the new one keeps it, although building its parts failed.
    EXPECT_EQ(score.GetMidiPartner(), nullptr);
    EXPECT_EQ(other.GetMidiPartner(), &midi);
    // The tempo object is still there, but no measure is left to hold it.
    EXPECT_EQ(midi.GetTempo()->GetMeasure(), nullptr);
}

// --- the play engine and the port manager -------------------------------------------

class FakeEngine : public IMidiPlayEngine
{
public:
    bool IsCurrent() override { return m_bCurrent; }
    bool IsPlaying() override { return m_bPlaying; }
    bool IsAtResetPosition() override { return m_bAtReset; }
    bool IsStartResumed() override { return m_bResumed; }
    void EnsureFeeder() override { ++m_nFeeders; }
    void EnsureRecorder() override { ++m_nRecorders; }
    void MakeCurrent() override { m_bCurrent = true; }
    // Starting leaves the reset position, and Stop does not go back to it. That makes a stopped
    // engine count as paused, which the playback test relies on.
    void Start(bool bResumed) override
    {
        m_bPlaying = true;
        m_bResumed = bResumed;
        m_bAtReset = false;
    }
    void Stop() override
    {
        m_bPlaying = false;
        ++m_nStops;
    }
    void RecomputePlayRange() override { ++m_nRangeUpdates; }
    void OnTrackInserted(CMidiTrack*) override { ++m_nTracksInserted; }
    void OnTrackRemoved(CMidiTrack*) override { ++m_nTracksRemoved; }
    void ForgetEvent(CMidiTrackEvent*) override { ++m_nForgotten; }
    void DetachSequence() override { ++m_nDetached; }

    bool m_bCurrent = false, m_bPlaying = false, m_bAtReset = true, m_bResumed = false;
    int m_nFeeders = 0, m_nRecorders = 0, m_nStops = 0, m_nRangeUpdates = 0, m_nTracksInserted = 0,
        m_nTracksRemoved = 0, m_nForgotten = 0, m_nDetached = 0;
};

// The factory lambda captures nothing, so it reaches the test's engine through this pointer.
FakeEngine* g_pFakeEngine = nullptr;

TEST(MidiPlayback, CallsGoToTheEngine)
{
    FakeEngine engine;
    g_pFakeEngine = &engine;
    MidiPlayEngineFactory old = SetMidiPlayEngineFactory([](CMidi*) -> IMidiPlayEngine* { return g_pFakeEngine; });
    {
        // The document ends with this scope, while the engine and the factory are still in place,
        // so that its detaching can be counted afterwards.
        MidiModelFixtureDoc doc(1, 1, 2);
        CMidi& midi = doc.Midi();
        EXPECT_FALSE(midi.IsPlaying());
        // Asking whether the sequence plays does not create an engine; the first start does.
        EXPECT_EQ(midi.GetExistingPlayEngine(), nullptr);
        midi.StartPlayback();
        EXPECT_TRUE(midi.IsPlaying());
        EXPECT_FALSE(midi.IsPlayingResumed());
        EXPECT_EQ(engine.m_nFeeders, 1);

        // A structural change stops playback first.
        CMidiPart* pPart = midi.GetPart(0);
        pPart->AppendTrack(new CMidiTrack(midi.NextObjectId(), pPart, false));
        EXPECT_FALSE(midi.IsPlaying());
        EXPECT_EQ(engine.m_nStops, 1);
        // The appended track changes the play range, so the engine is told to work it out again
        // after the stop.
        EXPECT_EQ(engine.m_nRangeUpdates, 1);
        EXPECT_EQ(engine.m_nTracksInserted, 1);
        EXPECT_TRUE(midi.IsPaused());

        midi.ResumePlayback();
        EXPECT_TRUE(midi.IsPlayingResumed());
        midi.StopPlayback();
        EXPECT_EQ(engine.m_nStops, 2);
        midi.StopForEdit(); // not playing: nothing
        // The count is still 1: neither StopPlayback nor a StopForEdit on a stopped engine
        // recomputes the range.
        EXPECT_EQ(engine.m_nRangeUpdates, 1);

        CMidiMeasure* pMeasure = pPart->GetTrack(1)->GetFirstMeasure();
        CMidiTrackEvent* pEvent = pMeasure->InsertNewEvent(midi.NextObjectId(), 0, MIDI_STATUS_META, 0x01);
        pMeasure->RemoveEvent(pEvent, true);
        // The engine is told to forget an event that goes, since it could otherwise keep a pointer
        // to a deleted one.
        EXPECT_EQ(engine.m_nForgotten, 1);
        pPart->RemoveTrack(pPart->GetTrack(2), true);
        EXPECT_EQ(engine.m_nTracksRemoved, 1);
        midi.PrepareRecording();
        EXPECT_EQ(engine.m_nRecorders, 1);
    }
    // The engine is a local of the test, so the sequence detaches from it and does not delete it.
    EXPECT_EQ(engine.m_nDetached, 1);
    SetMidiPlayEngineFactory(old);
    g_pFakeEngine = nullptr;
}

class FakePorts : public IMidiPortManager
{
public:
    FakePorts() { m_pOld = SetMidiPortManager(this); }
    ~FakePorts() override { SetMidiPortManager(m_pOld); }
    int GetFirstPort() override { return 3; }
    bool IsPercussionChannel(int, int nChannel) override { return nChannel == 9; }
    bool AssignChannels(CMidi*) override
    {
        ++m_nAssignments;
        return true;
    }
    bool HasChannelEntry(CMidiInstrument*) override { return m_bEntries; }
    void UpdateProgram(CMidiInstrument*, int) override {}
    void UpdatePan(CMidiInstrument*) override {}
    void UpdateVolume(CMidiInstrument*) override {}
    void UpdateTransposition(CMidiInstrument*, int) override {}
    bool ReadChannelEntry(CMidiInstrument*, int&, int&, int&, int&) override { return false; }
    bool IsVstDeviceOpen() override { return true; }

    int m_nAssignments = 0;
    bool m_bEntries = false;

private:
    IMidiPortManager* m_pOld = nullptr;
};

TEST(MidiInstrumentAllocation, RunsOnlyWhenTheUsedSetChanged)
{
    FakePorts ports;
    TestMidiDocument doc;
    MidiInstrumentList& list = doc.Instruments();
    CMidiInstrument* pInstrument = list.CreateInstrument();
    EXPECT_TRUE(list.AssignChannelsIfNeeded());
    // No note uses the instrument yet, so there is nothing to allocate and the call still reports
    // success.
    EXPECT_EQ(ports.m_nAssignments, 0);

    auto note = std::make_unique<CMidiNote>(doc.Midi().NextObjectId(), 60, 90, 0, 0);
    // The first use changes the set of used instruments, and that marks this one for allocation.
    // One successful run clears the mark, so the call after it does no work.
    note->SetInstrument(pInstrument); // first use
    EXPECT_TRUE(pInstrument->IsAllocationPending());
    EXPECT_TRUE(list.AssignChannelsIfNeeded());
    EXPECT_EQ(ports.m_nAssignments, 1);
    EXPECT_FALSE(pInstrument->IsAllocationPending());
    EXPECT_TRUE(list.AssignChannelsIfNeeded());
    EXPECT_EQ(ports.m_nAssignments, 1);

    list.MarkAllForAllocation();
    ports.m_bEntries = true; // entries exist: nothing is allocated
    // The instruments are marked, but the manager already has entries. The call returns false and
    // the count stays at 1.
    EXPECT_FALSE(list.AssignChannelsIfNeeded());
    EXPECT_EQ(ports.m_nAssignments, 1);
    note.reset();

    // The port comes from the manager's first port, 3, and the percussion flag from its answer for
    // channel 9.
    CMidiInstrument* pDrums = doc.Midi().CreateChannelInstrument(9);
    ASSERT_NE(pDrums, nullptr);
    EXPECT_EQ(pDrums->GetPort(), 3);
    EXPECT_EQ(pDrums->GetChannel(), 9);
    EXPECT_TRUE(pDrums->IsPercussion());
    EXPECT_TRUE(pDrums->IsFixedChannel());
}

TEST(MidiInstrumentAllocation, FixedChannelsFollowTheDevice)
{
    // The manager has to be installed before the sequence attaches, because the fixed-channel
    // setting depends on whether the device is open.
    FakePorts ports; // the VST device is open
    FakeSynchroniser sync;
    TestMidiDocument doc;
    FakeScore score(&doc);
    doc.Midi().AttachToScore(&score);
    CMidiInstrument* pInstrument = doc.Instruments().CreateInstrument();
    auto* pNote = new CMidiNote(doc.Midi().NextObjectId(), 60, 90, 0, 10);
    pNote->SetInstrument(pInstrument);
    doc.Midi().GetPart(0)->GetTrack(1)->GetFirstMeasure()->AddEvent(pNote);
    EXPECT_TRUE(doc.Midi().GetFixedChannels());
    EXPECT_FALSE(pInstrument->IsFixedChannel()); // not used when the sequence attached
    // The setting is already on, so it is switched off and on again to go over the instruments
    // once more. The note now uses this one, so it is fixed this time.
    doc.Midi().SetFixedChannels(false);
    doc.Midi().SetFixedChannels(true);
    EXPECT_TRUE(pInstrument->IsFixedChannel());
}

TEST(MidiSequence, ChangeDivisionDownAppendsSystemsToKeepTheEnd)
{
    MidiModelFixtureDoc doc(1, 4, 2);
    CMidi& midi = doc.Midi();
    CMidiTrack* pTrack = midi.GetPart(0)->GetTrack(1);
    // The event sits at 3 * 480 + 470 = 1910, ten ticks before the end.
    CMidiTrackEvent* pText = pTrack->GetMeasure(3)->InsertNewEvent(midi.NextObjectId(), 470, MIDI_STATUS_META, 0x01);
    EditTransaction& tx = doc.Transaction();
    tx.Begin(0);
    midi.ChangeDivision(&tx, 60);
    tx.End();
    // At division 60 a measure is 240 ticks, so the old end of 1920 needs eight of them and four
    // systems are added. Tick 1910 then falls in measure 7, which runs from 1680 to 1920.
    EXPECT_EQ(midi.GetPart(0)->GetSystemCount(), 8);
    EXPECT_EQ(midi.GetEndTime(), 1920);
    EXPECT_EQ(pText->GetPlayTime(), 1910);
    EXPECT_EQ(pText->GetMeasure(), pTrack->GetMeasure(7));
}

} // namespace
