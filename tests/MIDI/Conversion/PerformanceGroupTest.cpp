// Tremolos, glissandos, slurs, arpeggios, fermatas, accelerandos, velocity
// as modulation and the playback styles, placed in small scores through
// the score model and played through the groups their factories make.
#include "ConversionTestSupport.h"

#include "MIDI/Conversion/MidiArticulationGroups.h"
#include "MIDI/Conversion/MidiOrnamentGroups.h"
#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "MIDI/Conversion/MidiPlaybackStyles.h"
#include "MIDI/Conversion/MidiTempoGroups.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiFileWriter.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/GlissandoChunk.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TremoloChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"

#include <cstdlib>
#include <map>

namespace {

using namespace bv;

// Note lengths are given as codes in which 128 is a quarter. The tests see a quarter as 120 ticks,
// so a code of 64 gives 60 ticks, 256 gives 240 and 8 gives less than 8 ticks.
constexpr int kQuarterCode = 128;
constexpr int kEighthCode = 64;

class PerformanceGroups : public convtest::PerformanceGroupTest
{
protected:
    // Position of the note's vertical event in score units, not in ticks. The tests pass this
    // value less 1 and plus 1 as the ends of a slur, trill or tempo line, so that the range just
    // encloses the chosen notes.
    static std::int32_t At(CNoteChunk* pNote) { return pNote->GetStem()->GetVerticalEvent()->GetPosition(); }

    // Keys, starts and played lengths along the ornament links.
    static std::vector<std::tuple<int, int, int>> Played(CMidiNote* pNote)
    {
        // The walk starts at the written note itself, so a note without ornaments gives one entry.
        // It stops at 64 entries, so a chain linked into a ring fails a comparison instead of
        // hanging the test.
        std::vector<std::tuple<int, int, int>> played;
        for (CMidiNote* p = pNote; p && played.size() < 64; p = p->GetNextOrnamentNote())
            played.emplace_back(p->GetKey(), p->GetPlayTime(), p->GetPlayedDuration());
        return played;
    }

    // Tempo events stand in the first measure of their system, which belongs to the conductor
    // track. The track is therefore reached from bar 0 through its system, whatever staff that
    // measure is on.
    CMidiTrack* Conductor() { return MidiMeasure(0)->GetSystem()->GetFirstMeasure()->GetTrack(); }
    // Tempo events of the conductor track as (time, bpm).
    std::vector<std::pair<int, int>> Tempos()
    {
        // Holds the events of tempo marks and those generated by groups alike. A test that wants
        // the generated ones has to filter by time or by GetGeneratingGroup().
        std::vector<std::pair<int, int>> tempos;
        for (CMidiTempo* pTempo : TempoEventsOf(Conductor()))
            tempos.emplace_back(pTempo->GetPlayTime(), pTempo->GetBpm());
        return tempos;
    }

    // Sets a tempo mark in a transaction of its own, so a later Undo of the next edit leaves the
    // mark in place. ASSERT_NE is possible here because the helper returns void; on failure it
    // leaves this helper and not the calling test.
    void TempoMark(int nBar, std::int32_t nPosition, int nBpm)
    {
        T().Begin(0);
        CTempoMarkChunk* pMark = InsertTempoMark(&T(), Measure(nBar), nPosition, T().NewObjectId());
        ASSERT_NE(pMark, nullptr);
        pMark->ChangeTempo(&T(), nBpm);
        T().End();
        Edited();
    }
};

// --- ornaments ------------------------------------------------------------------------------

TEST_F(PerformanceGroups, TremoloSlotsHalveWithEveryStroke)
{
    // With a quarter of 120 ticks the slot is 120 divided by two for every stroke: three strokes
    // give 120 / 8 = 15. The sounding length is two thirds of the slot, so 15 gives 10 and the
    // repetitions stay detached.
    struct Case
    {
        int strokes;
        double slot;
        int length;
    } const cases[] = {
        {0, 120.0, 80},  // a quarter slot
        {1, 60.0, 40},
        {3, 15.0, 10},   // a thirty-second slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strokes);
        const TremoloSlot slot = TremoloSlotFor(c.strokes, 120);
        EXPECT_DOUBLE_EQ(slot.slot, c.slot);
        EXPECT_EQ(slot.length, c.length);
    }
}

TEST_F(PerformanceGroups, AOneNoteTremoloRepeatsTheNoteInItsSlots)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, kQuarterCode, 60);
    T().Begin(0);
    // The stroke count is chosen by offset from the one-stroke constant. The assertion on
    // GetTremoloStrokes() below confirms that adding 1 means two strokes before any timing is
    // compared.
    StemOf(pNote)->SetArticulation(&T(), kArticulationTremolo1 + 1, false); // two strokes
    T().End();
    Edited();
    ASSERT_EQ(StemOf(pNote)->GetMarks().GetTremoloStrokes(), 2);
    const int s = MidiOf(pNote)->GetPlayTime();
    // Slot 30, repetitions of 20 at 0, 30, 60, 90.
    const std::vector<std::tuple<int, int, int>> expected = {
        {60, s, 20}, {60, s + 30, 20}, {60, s + 60, 20}, {60, s + 90, 20}};
    EXPECT_EQ(Played(MidiOf(pNote)), expected);
    // Only the played form is split up. The written note now sounds for 20 ticks as the first
    // repetition, yet its notated length is still the full quarter.
    EXPECT_EQ(MidiOf(pNote)->GetNotatedDuration(), 120);
}

TEST_F(PerformanceGroups, GlissandoPlaysTheKeysBetweenItsNotes)
{
    // The end key is not among the generated keys because the end note plays it itself. From 60 to
    // 64 this leaves four keys, from 60 to 61 just the start key, and 60 to 57 runs downwards
    // through three.
    struct Case
    {
        int endKey;
        std::vector<int> keys;
    } const cases[] = {
        {64, {60, 61, 62, 63}},
        {61, {60}},
        {57, {60, 59, 58}},
    };
    // Every case gets a bar of its own, so the notes and glissando of one case can't disturb the
    // next. The three cases take up bars 0 to 2.
    int nBar = 0;
    Attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endKey);
        CNoteChunk* pStart = Note(nBar, 0.0, kQuarterCode, 60);
        CNoteChunk* pEnd = Note(nBar, 0.25, kQuarterCode, c.endKey);
        T().Begin(0);
        pStart->InsertGlissando(&T());
        T().End();
        Edited();
        // The glissando is found through the start note's outgoing tie. The cast checks that the
        // tie really is glissando data before its MIDI group is asked for.
        auto* pData = dynamic_cast<CGlissChunkData*>(pStart->GetTie(kGlissandoOutgoing));
        ASSERT_NE(pData, nullptr);
        ASSERT_NE(dynamic_cast<CMidiGlissando*>(pData->GetMidiGlissando()), nullptr);
        std::vector<int> keys;
        // Adding up the lengths tests that no tick is lost in the division, whatever the number of
        // steps: the sum has to be 120 for one, three or four keys.
        int nTotal = 0;
        for (auto [key, start, length] : Played(MidiOf(pStart))) {
            keys.push_back(key);
            nTotal += length;
        }
        EXPECT_EQ(keys, c.keys);
        // The steps fill the start note's time; the end note stays.
        EXPECT_EQ(nTotal, 120);
        EXPECT_EQ(MidiOf(pEnd)->GetPlayedDuration(), 120);
        EXPECT_EQ(MidiOf(pEnd)->GetKey(), c.endKey);
        ++nBar;
    }
}

TEST_F(PerformanceGroups, AMordentOnASixtyFourthGeneratesNothing)
{
    Attach();
    // Code 8 is a sixteenth of a quarter, 120 / 16 = 7.5 ticks, which is too short to be divided
    // into a mordent.
    CNoteChunk* pNote = Note(0, 0.0, 8, 60);
    ASSERT_LT(MidiOf(pNote)->GetPlayedDuration(), 8);
    // Taken before the mordent is set, so the final comparison is with the untouched note.
    const int nLength = MidiOf(pNote)->GetPlayedDuration();
    T().Begin(0);
    StemOf(pNote)->SetArticulation(&T(), kArticulationMordent, false);
    T().End();
    Edited();
    // The group is still created and attached to the stem. It is the rendering that yields
    // nothing, so the note keeps its one entry with its old length.
    ASSERT_EQ(StemOf(pNote)->GetArticulationGroups().size(), 1u);
    EXPECT_EQ(Played(MidiOf(pNote)), (std::vector<std::tuple<int, int, int>>{{60, 0, nLength}}));
}

TEST_F(PerformanceGroups, ATurnPlaysFiveFifthsAndLeavesTheRemainderSilent)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, kQuarterCode, 60);
    T().Begin(0);
    StemOf(pNote)->SetArticulation(&T(), kArticulationTurn, false);
    T().End();
    Edited();
    ASSERT_EQ(StemOf(pNote)->GetArticulationGroups().size(), 1u);
    auto* pTurn = dynamic_cast<CMidiTurn*>(StemOf(pNote)->GetArticulationGroups().front());
    ASSERT_NE(pTurn, nullptr);
    // Both lengths give the same five notes, since 100 / 5 and 104 / 5 are both 20 in whole ticks.
    // With 104 the turn ends at tick 100 and the last 4 ticks stay silent instead of being added
    // to a note.
    for (int nLength : {100, 104}) {
        SCOPED_TRACE(nLength);
        // The written note played for nLength ticks, then the turn renders.
        MidiMeasure(0)->SyncFromScore(false);
        MidiMeasure(0)->GetTrack()->SetNoteDuration(MidiOf(pNote), nLength);
        pTurn->Render(MidiMeasure(0));
        const auto played = Played(MidiOf(pNote));
        // Main note, lower neighbour, main note, upper neighbour, main note. The neighbours are
        // steps of the scale, so the lower one is a semitone away (59) and the upper one a whole
        // tone (62).
        const std::vector<std::tuple<int, int, int>> expected = {
            {60, 0, 20}, {59, 20, 20}, {60, 40, 20}, {62, 60, 20}, {60, 80, 20}};
        EXPECT_EQ(played, expected);
    }
}

TEST_F(PerformanceGroups, ATwoNoteTremoloAlternatesItsNotesOverBothLengths)
{
    Attach();
    CNoteChunk* pFirst = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pSecond = Note(0, 0.25, kQuarterCode, 64);
    T().Begin(0);
    // The tremolo joins the two stems, and its creation also changes the written timing: together
    // the notes now last 120 ticks instead of 240.
    CLongTremoloChunkData* pTremolo = CreateTremolo(&T(), StemOf(pFirst), StemOf(pSecond));
    T().End();
    Edited();
    ASSERT_NE(pTremolo, nullptr);
    ASSERT_NE(dynamic_cast<CMidiAltTremolo*>(pTremolo->GetMidiAltTremolo()), nullptr);
    // The two quarters share one quarter's time.
    ASSERT_EQ(MidiOf(pFirst)->GetNotatedDuration() + MidiOf(pSecond)->GetNotatedDuration(), 120);
    // Kept so that the check after the second rendering can show that a new stroke count alters
    // the played form and not the notated length.
    const int nWritten = MidiOf(pSecond)->GetNotatedDuration();
    // The property is changed on the existing tremolo, outside a transaction. Edited() then has to
    // bring the generated notes into line with the new count.
    pTremolo->SetProperty(kTremoloPropertyStrokes, 3);
    Edited();
    // Slots of 15 over 120 ticks, repetitions of 10, alternating from the
    // first note; the second note plays the last slot.
    const int s = MidiOf(pFirst)->GetPlayTime();
    std::vector<std::tuple<int, int, int>> expected;
    // Even slots take key 60 and odd slots 64. Slot 7, the last, starts at 15 x 7 = 105 with key
    // 64, which is why the written second note can play it itself.
    for (int k = 0; k < 8; ++k)
        expected.emplace_back(k % 2 ? 64 : 60, s + 15 * k, 10);
    EXPECT_EQ(Played(MidiOf(pFirst)), expected);
    EXPECT_EQ(MidiOf(pSecond)->GetPlayTime(), s + 105);
    EXPECT_EQ(MidiOf(pSecond)->GetNotatedDuration(), nWritten);
    // Both notes lie in bar 0, so one measure is registered, and rendering again after the stroke
    // change has not entered it a second time.
    EXPECT_EQ(pTremolo->GetMidiAltTremolo()->GetRegisteredMeasures().size(), 1u);
}

TEST_F(PerformanceGroups, ATrillOnATiedNoteHandsTheTieToItsLastNote)
{
    Attach();
    CNoteChunk* pFirst = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pSecond = Note(0, 0.25, kQuarterCode, 60);
    T().Begin(0);
    ASSERT_NE(pFirst->TieToNote(&T(), pSecond, false), nullptr);
    T().End();
    Edited();
    // The tie must have chained the two MIDI notes before the trill is added; otherwise the test
    // would say nothing about handing the tie on.
    ASSERT_EQ(MidiOf(pFirst)->GetNextPiece(), MidiOf(pSecond));
    T().Begin(0);
    // The range runs from just before to just after the first note, so the second note is outside
    // the trill and is reached only through the tie.
    CTrillChunkData* pTrill = InsertTrill(&T(), Measure(0), At(pFirst) - 1, Measure(0), At(pFirst) + 1);
    T().End();
    Edited();
    ASSERT_NE(pTrill, nullptr);
    // Eight trill notes (ending on the upper key), then the tied note, which
    // still sounds as the trill's continuation.
    const int s = MidiOf(pFirst)->GetPlayTime();
    const auto played = Played(MidiOf(pFirst));
    ASSERT_EQ(played.size(), 9u);
    // Eight notes of 15 ticks fill the quarter: the last starts at 7 x 15 = 105 and, having an odd
    // index, is on the upper key 62.
    EXPECT_EQ(played[7], std::make_tuple(62, s + 105, 15));
    EXPECT_EQ(played[8], std::make_tuple(60, s + 120, 120));
    // The note before the tied one in the ornament chain was made by the trill. This shows that
    // the continuation hangs on the last generated note and no longer on the written first note.
    EXPECT_EQ(MidiOf(pSecond)->GetPreviousOrnamentNote()->GetGeneratingGroup(), pTrill->GetMidiTrill());

    // Played too short for two trill notes (1 tick): the note keeps its
    // played form and its continuation is cut for this render.
    auto* pGroup = dynamic_cast<CMidiTrill*>(pTrill->GetMidiTrill());
    ASSERT_NE(pGroup, nullptr);
    // The sync brings back the plain tie link that the first rendering had moved to the trill's
    // last note. The short length is set after it, because it is the state the next Render() is to
    // start from.
    MidiMeasure(0)->SyncFromScore(false);
    ASSERT_EQ(MidiOf(pFirst)->GetNextPiece(), MidiOf(pSecond));
    MidiOf(pFirst)->SetPlayedDuration(1);
    pGroup->Render(MidiMeasure(0));
    EXPECT_EQ(Played(MidiOf(pFirst)), (std::vector<std::tuple<int, int, int>>{{60, s, 1}}));
    EXPECT_EQ(MidiOf(pFirst)->GetNextPiece(), nullptr);
    EXPECT_TRUE(pGroup->GetGenerated().empty());
    EXPECT_EQ(MidiOf(pFirst)->GetNextPiece(), nullptr);
}

// --- slur, arpeggio ---------------------------------------------------------------------------

TEST_F(PerformanceGroups, ASlurLengthensItsNotesButNotPastItsLastNote)
{
    Attach();
    CNoteChunk* pFirst = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pSecond = Note(0, 0.25, kQuarterCode, 62);
    T().Begin(0);
    // The slur range covers both notes: it begins one unit before the first and ends one unit
    // after the second.
    CSlurChunkData* pSlur = CreateSlur(&T(), Measure(0), At(pFirst) - 1, Measure(0), At(pSecond) + 1);
    T().End();
    ASSERT_NE(pSlur, nullptr);
    pSlur->SetExtend(25, true);
    Edited();
    ASSERT_NE(dynamic_cast<CMidiSlur*>(pSlur->GetMidiPartner()), nullptr);
    // An extension of 25 lengthens the first note by a quarter of its time, 120 + 30 = 150, so it
    // overlaps the second. The second is the slur's last note and keeps 120; the notated length is
    // not affected.
    EXPECT_EQ(MidiOf(pFirst)->GetPlayedDuration(), 150);
    EXPECT_EQ(MidiOf(pSecond)->GetPlayedDuration(), 120);
    EXPECT_EQ(MidiOf(pFirst)->GetNotatedDuration(), 120);
}

TEST_F(PerformanceGroups, ElementsWrittenBeforeTheSequenceExistsPlayOnceItIsBuilt)
{
    // A slur and a glissando in a score whose MIDI sequence is built
    // afterwards, as when a document is opened.
    CNoteChunk* pFirst = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pSecond = Note(0, 0.25, kQuarterCode, 62);
    CNoteChunk* pThird = Note(0, 0.5, kQuarterCode, 66);
    T().Begin(0);
    CSlurChunkData* pSlur = CreateSlur(&T(), Measure(0), At(pFirst) - 1, Measure(0), At(pSecond) + 1);
    pSecond->InsertGlissando(&T());
    T().End();
    ASSERT_NE(pSlur, nullptr);
    pSlur->SetExtend(25, true);
    // Proves that no MIDI notes exist while the slur and glissando are written, so all that is
    // checked afterwards comes from Attach().
    ASSERT_EQ(pFirst->GetMidiNote(), nullptr);
    Attach();
    // A missing slur group counts as 0 notes here, so the comparison fails cleanly instead of
    // following a null pointer.
    EXPECT_EQ(pSlur->GetMidiPartner() ? static_cast<CMidiSlur*>(pSlur->GetMidiPartner())->GetNotes().size() : 0u, 2u);
    EXPECT_EQ(MidiOf(pFirst)->GetPlayedDuration(), 150);
    // 62 to 66: 63, 64, 65 after the start note.
    EXPECT_EQ(Played(MidiOf(pSecond)).size(), 4u);
    EXPECT_EQ(MidiOf(pThird)->GetPlayedDuration(), 120);
}

TEST_F(PerformanceGroups, AnArpeggioStartsTheChordsKeysOneAfterAnother)
{
    Attach();
    CNoteChunk* pLow = Note(0, 0.0, kQuarterCode, 60);
    T().Begin(0);
    // Both added heads go on the stem of the low note, at staff positions 2 and 4 above the middle
    // line, so the three keys form one chord with a single vertical event for the arpeggio.
    CNoteBaseChunk* pMiddle = InsertNote(&T(), StemOf(pLow), static_cast<std::uint32_t>(convtest::kMiddleLine + 2));
    CNoteBaseChunk* pHigh = InsertNote(&T(), StemOf(pLow), static_cast<std::uint32_t>(convtest::kMiddleLine + 4));
    T().End();
    ASSERT_NE(pMiddle, nullptr);
    ASSERT_NE(pHigh, nullptr);
    T().Begin(0);
    CArpeggioChunk* pArpeggio = InsertArpeggio(&T(), StemOf(pLow)->GetVerticalEvent(), 0);
    T().End();
    ASSERT_NE(pArpeggio, nullptr);
    pArpeggio->SetStyle(64);
    Edited();
    ASSERT_NE(dynamic_cast<CMidiArpeggio*>(pArpeggio->GetMidiArpeggio()), nullptr);
    const int a = MidiOf(pLow)->GetPlayTime();
    // Spread 120 x 64 / 128 = 60 over three keys: a, a + 20, a + 40; every
    // note keeps its end.
    std::vector<std::pair<int, int>> starts;
    // The first pointer is cast to the base type because all the elements of a braced list in a
    // range loop need one common type. The pairs hold start and end relative to the chord, so {20,
    // 120} is a note that sounds for 100 ticks.
    for (CNoteBaseChunk* pHead : {static_cast<CNoteBaseChunk*>(pLow), pMiddle, pHigh})
        starts.emplace_back(pHead->GetMidiNote()->GetPlayTime() - a,
                            pHead->GetMidiNote()->GetPlayTime() + pHead->GetMidiNote()->GetPlayedDuration() - a);
    EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{0, 120}, {20, 120}, {40, 120}}));
    // The spread exists in playback alone: the high note still has the same notated offset as the
    // low one.
    EXPECT_EQ(pHigh->GetMidiNote()->GetNotatedOffset(), pLow->GetMidiNote()->GetNotatedOffset());

    // Notes that do not start together are left alone.
    MidiMeasure(0)->SyncFromScore(false);
    CMidiNote* pLate = pMiddle->GetMidiNote();
    // The sync has put all three notes back on the beat. Starting 10 ticks later with length 110
    // keeps this note's end at a + 120, so the uneven start is the one thing that can hold the
    // arpeggio back.
    MidiMeasure(0)->GetTrack()->MoveNote(pLate, a + 10, 110);
    pArpeggio->GetMidiArpeggio()->Render(MidiMeasure(0));
    EXPECT_EQ(pLow->GetMidiNote()->GetPlayTime(), a);
    EXPECT_EQ(pLate->GetPlayTime(), a + 10);
    EXPECT_EQ(pHigh->GetMidiNote()->GetPlayTime(), a);
}

// --- fermata, accelerando, velocity as modulation --------------------------------------------

TEST_F(PerformanceGroups, AFermataHoldsHalfTheTempoOverItsNote)
{
    Attach();
    CNoteChunk* pBefore = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pNote = Note(0, 0.25, kQuarterCode, 60);
    // Two units before the first note, so that 120 bpm is already in force when the fermata's note
    // begins and there is a known tempo to return to.
    TempoMark(0, At(pBefore) - 2, 120);
    ASSERT_GT(At(pNote), At(pBefore));
    T().Begin(0);
    // Both parameters are set in one transaction, so the single Undo further down takes them back
    // together and leaves the tempo mark.
    StemOf(pNote)->ChangeParameter(&T(), kParamFermataTempo, 50);
    StemOf(pNote)->ChangeParameter(&T(), kParamFermata, 1);
    T().End();
    Edited();
    auto* pFermata = dynamic_cast<CMidiFermata*>(StemOf(pNote)->GetMidiFermata());
    ASSERT_NE(pFermata, nullptr);
    const int s = MidiOf(pNote)->GetPlayTime();
    std::vector<std::pair<int, int>> held;
    for (auto [t, bpm] : Tempos()) {
        // Drops the mark's own event, which lies before the held note. What remains is 50 per cent
        // of 120, that is 60 bpm, at the start and 120 again when the quarter ends 120 ticks
        // later.
        if (t >= s)
            held.emplace_back(t - s, bpm);
    }
    EXPECT_EQ(held, (std::vector<std::pair<int, int>>{{0, 60}, {120, 120}}));

    // Undo takes the fermata and its tempo events away.
    ASSERT_TRUE(m_doc.History().Undo());
    Edited();
    EXPECT_EQ(StemOf(pNote)->GetMidiFermata(), nullptr);
    // The tempo mark's event may remain. The loop checks that no event left in the conductor track
    // was made by a group.
    for (CMidiTempo* pTempo : TempoEventsOf(Conductor()))
        EXPECT_EQ(pTempo->GetGeneratingGroup(), nullptr);
}

TEST_F(PerformanceGroups, AFermataEndingUnderASlowerOneEndsOnTheSlowerHeldTempo)
{
    Attach();
    Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pShort = Note(0, 0.25, kQuarterCode, 60);
    Note(0, 0.0, kQuarterCode, 48, 0, 1);
    // The last argument places this half note on the second staff. It starts with the quarter of
    // the first staff but lasts 240 ticks, so the two fermatas overlap and the longer one outlives
    // the shorter.
    CNoteChunk* pLong = Note(0, 0.25, 256, 48, 0, 1);
    TempoMark(0, At(pShort) - 2, 120);
    T().Begin(0);
    StemOf(pShort)->ChangeParameter(&T(), kParamFermataTempo, 50);
    StemOf(pShort)->ChangeParameter(&T(), kParamFermata, 1);
    StemOf(pLong)->ChangeParameter(&T(), kParamFermataTempo, 25);
    StemOf(pLong)->ChangeParameter(&T(), kParamFermata, 1);
    T().End();
    Edited();
    const int s = MidiOf(pShort)->GetPlayTime();
    ASSERT_EQ(MidiOf(pLong)->GetPlayTime(), s);
    ASSERT_EQ(MidiOf(pLong)->GetPlayedDuration(), 240);
    // Keyed by time, so several events at one tick would leave just the last one read. Only ticks
    // 120 and 240 are compared; if an event were missing there, operator[] would yield 0 and the
    // check would fail.
    std::map<int, int> generated;
    for (CMidiTempo* pTempo : TempoEventsOf(Conductor())) {
        if (pTempo->GetGeneratingGroup())
            generated[pTempo->GetPlayTime() - s] = pTempo->GetBpm();
    }
    // The quarter's end falls while the half note holds 30 bpm: it ends
    // there, not on 120; the half note's end brings 120 back.
    EXPECT_EQ(generated[120], 30);
    EXPECT_EQ(generated[240], 120);
}

TEST_F(PerformanceGroups, AnAccelerandoRampsTheTempoAndRestoresItAtItsEnd)
{
    Attach();
    // Ten quarters over bars 1 to 3: 1200 ticks; ramp of 100 to 150 per cent.
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < 10; ++i)
        notes.push_back(Note(i / 4, 0.25 * (i % 4), kQuarterCode, 60 + i % 4));
    // Placed one unit ahead of the line's own start, so the ramp begins with 120 bpm in force and
    // its percentages refer to that value.
    TempoMark(0, At(notes[0]) - 2, 120);
    T().Begin(0);
    CAccelerandoChunkData* pLine =
        InsertTempoLine(&T(), kTempoLineKindAccelerando, Measure(0), At(notes[0]) - 1, Measure(2), At(notes[9]) + 1);
    T().End();
    ASSERT_NE(pLine, nullptr);
    pLine->SetBeginValue(100);
    pLine->SetEndValue(150);
    Edited();
    ASSERT_NE(dynamic_cast<CMidiAccelerando*>(pLine->GetMidiAccelerando()), nullptr);
    const int a = pLine->GetStartTime();
    const int b = pLine->GetEndTime();
    ASSERT_EQ(b - a, 1200);
    // Under 120 bpm: every 120 ticks from a + 120, 120 + 60 x k x 120 / 1080
    // (126, 133, ... 180 at a + 1080), the old tempo back at b.
    std::vector<std::pair<int, int>> expected;
    // The product is formed before the division, as whole numbers cut off the remainder: 7200 /
    // 1080 is 6 and gives 126, 14400 / 1080 is 13 and gives 133. The full 150 per cent is reached
    // with k = 9, one quarter before the end.
    for (int k = 1; k <= 9; ++k)
        expected.emplace_back(120 * k, 120 + 60 * 120 * k / 1080);
    expected.emplace_back(1200, 120);
    // These two fixed values guard the formula above, so a slip in the test's own arithmetic shows
    // up before the comparison.
    ASSERT_EQ(expected[0].second, 126);
    ASSERT_EQ(expected[1].second, 133);
    std::vector<std::pair<int, int>> ramp;
    for (CMidiTempo* pTempo : TempoEventsOf(Conductor())) {
        // The mark's own event has no generating group and is left out, so the list holds the ramp
        // and the restoring event alone.
        if (pTempo->GetGeneratingGroup())
            ramp.emplace_back(pTempo->GetPlayTime() - a, pTempo->GetBpm());
    }
    EXPECT_EQ(ramp, expected);
}

TEST_F(PerformanceGroups, VelocityAsModulationForgetsAControllerDeletedElsewhere)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, kQuarterCode, 60);
    CNoteChunk* pOther = Note(0, 0.25, kQuarterCode, 62);
    auto* pGroup = new CMidiVelocityAsMod(-1);
    // The link is made on both sides: the group knows the stem and the stem returns the group as
    // its velocity modifier. The test created the group and deletes it at the end.
    pGroup->SetChunk(StemOf(pNote));
    EXPECT_EQ(StemOf(pNote)->GetVelocityModifier(), pGroup);
    pGroup->Render(MidiMeasure(0));
    CMidiControlEvent* pControl = pGroup->GetControlEvent();
    ASSERT_NE(pControl, nullptr);
    // Controller 1 is the modulation wheel in the MIDI standard.
    EXPECT_EQ(pControl->GetController(), 1);
    EXPECT_EQ(pControl->GetPlayTime(), MidiOf(pNote)->GetPlayTime());
    // The velocity is scaled from 7 bits to the 14-bit controller range. A velocity of 64, for
    // example, would give 64 x 16383 / 128 = 8191.
    EXPECT_EQ(pControl->GetControlValue(), MidiOf(pNote)->GetOnVelocity() * 0x3FFF / 128);

    // Deleted with its measure's events by someone else: forgotten, and the
    // next render makes a new one.
    MidiMeasure(0)->RemoveEvent(pControl, true);
    EXPECT_EQ(pGroup->GetControlEvent(), nullptr);
    pGroup->Render(MidiMeasure(0));
    ASSERT_NE(pGroup->GetControlEvent(), nullptr);

    // Moved to a stem whose head has no MIDI note: the head is skipped and
    // nothing is played for it.
    MidiOf(pOther)->LinkNoteChunk(nullptr);
    pOther->SetMidiPartner(nullptr);
    pGroup->SetChunk(StemOf(pOther));
    // Moving the group also clears the modifier of the stem it came from, so two stems don't claim
    // the same group.
    EXPECT_EQ(StemOf(pNote)->GetVelocityModifier(), nullptr);
    pGroup->Render(MidiMeasure(0));
    EXPECT_EQ(pGroup->GetControlEvent(), nullptr);
    // Stem and group let go of each other before the delete, so that no stem is left pointing to a
    // destroyed group.
    StemOf(pOther)->SetVelocityModifier(nullptr);
    pGroup->SetChunk(nullptr);
    delete pGroup;
}

// --- styles -----------------------------------------------------------------------------------

TEST_F(PerformanceGroups, SwingPlaysABeamedEighthPairLongShort)
{
    CMidi& midi = Attach();
    CNoteChunk* pFirst = Note(0, 0.0, kEighthCode, 60);
    CNoteChunk* pSecond = Note(0, 0.125, kEighthCode, 62);
    // This pair has no beam, while the next one is beamed but tied. Each differs from the swung
    // pair in one respect, which shows that both conditions count.
    CNoteChunk* pLoose = Note(0, 0.5, kEighthCode, 64);
    CNoteChunk* pLoose2 = Note(0, 0.625, kEighthCode, 65);
    CNoteChunk* pTied = Note(0, 0.75, kEighthCode, 67);
    CNoteChunk* pTied2 = Note(0, 0.875, kEighthCode, 67);
    T().Begin(0);
    StemOf(pFirst)->BeamRight(&T());
    StemOf(pSecond)->BeamLeft(&T());
    StemOf(pTied)->BeamRight(&T());
    StemOf(pTied2)->BeamLeft(&T());
    pTied->TieToNote(&T(), pTied2, false);
    T().End();
    Edited();
    ASSERT_EQ(MidiOf(pTied)->GetNextPiece(), MidiOf(pTied2));
    ASSERT_NE(StemOf(pFirst)->GetBeam(), nullptr);
    ASSERT_EQ(StemOf(pSecond)->GetBeam(), StemOf(pFirst)->GetBeam());
    midi.AddStyle(NewSwingStyle());
    // A style shows in the notes once the groups are applied again, so AddStyle() and
    // RemoveStyle() are each followed by this call before anything is read.
    midi.ReapplyGroups();
    const int s = MidiOf(pFirst)->GetPlayTime();
    // The pair's 120 ticks are divided two to one: 80 for the first eighth and 40 for the second,
    // which starts 80 ticks in. Its notated offset stays 60 ticks after the first.
    EXPECT_EQ(MidiOf(pFirst)->GetPlayedDuration(), 80);
    EXPECT_EQ(MidiOf(pSecond)->GetPlayTime(), s + 80);
    EXPECT_EQ(MidiOf(pSecond)->GetPlayedDuration(), 40);
    EXPECT_EQ(MidiOf(pSecond)->GetNotatedOffset(), MidiOf(pFirst)->GetNotatedOffset() + 60);
    // Unbeamed eighths stay as written.
    EXPECT_EQ(MidiOf(pLoose)->GetPlayedDuration(), 60);
    EXPECT_EQ(MidiOf(pLoose2)->GetPlayTime(), MidiOf(pLoose)->GetPlayTime() + 60);
    // Tied eighths stay too.
    EXPECT_EQ(MidiOf(pTied)->GetPlayedDuration(), 60);
    EXPECT_EQ(MidiOf(pTied2)->GetPlayTime(), MidiOf(pTied)->GetPlayTime() + 60);

    midi.RemoveStyle(MIDIGROUP_STYLE_SWING);
    midi.ReapplyGroups();
    EXPECT_EQ(MidiOf(pFirst)->GetPlayedDuration(), 60);
    EXPECT_EQ(midi.GetStyles().FindStyle(MIDIGROUP_STYLE_SWING), nullptr);
}

TEST_F(PerformanceGroups, SwingLeavesBeamedTripletEighthsAsWritten)
{
    CMidi& midi = Attach();
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < 3; ++i)
        notes.push_back(Note(0, 0.125 * i, kEighthCode, 60 + i));
    T().Begin(0);
    StemOf(notes[0])->BeamRight(&T());
    StemOf(notes[1])->BeamLeft(&T());
    StemOf(notes[2])->BeamLeft(&T());
    T().End();
    // The tuplet is laid over three eighths that already exist, enclosing them by position. No
    // transaction is passed, so this step does not go through T().
    CTupletChunkData* pTuplet = CreateLongChunk(nullptr, Measure(0), At(notes[0]) - 1, Measure(0), At(notes[2]) + 1);
    Edited();
    ASSERT_NE(pTuplet, nullptr);
    for (CNoteChunk* pNote : notes) {
        // All three notes must be in the tuplet and under one beam. A beam is what the swing pair
        // of the previous test had, so the tuplet is left as the reason for not swinging.
        ASSERT_EQ(StemOf(pNote)->GetTuplet(0), pTuplet);
        ASSERT_EQ(StemOf(pNote)->GetBeam(), StemOf(notes[0])->GetBeam());
    }
    ASSERT_NE(StemOf(notes[0])->GetBeam(), nullptr);
    auto timing = [&] {
        std::vector<std::pair<int, int>> played;
        for (CNoteChunk* pNote : notes)
            played.emplace_back(MidiOf(pNote)->GetPlayTime(), MidiOf(pNote)->GetPlayedDuration());
        return played;
    };
    // Read after the tuplet was made, so the reference is the triplet timing and not that of plain
    // eighths.
    const auto written = timing();
    midi.AddStyle(NewSwingStyle());
    midi.ReapplyGroups();
    EXPECT_EQ(timing(), written);
}

TEST_F(PerformanceGroups, TheRandomizerMovesNoNoteFurtherThanItsAmount)
{
    CMidi& midi = Attach();
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < 4; ++i)
        notes.push_back(Note(0, 0.25 * i, kQuarterCode, 60 + i));
    // The written starts are noted before the style is added, as later the played starts can't be
    // relied on.
    std::vector<int> written;
    for (CNoteChunk* pNote : notes)
        written.push_back(MidiOf(pNote)->GetPlayTime());
    midi.AddStyle(NewRandomStyle(5, 15));
    int nMoved = 0;
    int nLouderOrSofter = 0;
    for (int nRound = 0; nRound < 20; ++nRound) {
        midi.ReapplyGroups();
        for (size_t i = 0; i < notes.size(); ++i) {
            CMidiNote* pMidi = MidiOf(notes[i]);
            nMoved += pMidi->GetPlayTime() != written[i] ? 1 : 0;
            nLouderOrSofter += pMidi->GetOnVelocity() != pMidi->GetNotatedOnVelocity() ? 1 : 0;
            // The distance is measured from the written start in all 20 rounds, so shifts that
            // piled up from one round to the next would soon exceed 5 ticks.
            EXPECT_LE(std::abs(pMidi->GetPlayTime() - written[i]), 5);
            // The first note stands at the start of its bar, so it can be moved later but not
            // ahead of the measure.
            EXPECT_GE(pMidi->GetPlayedOffset(), 0);
            EXPECT_LE(std::abs(pMidi->GetOnVelocity() - pMidi->GetNotatedOnVelocity()), 19);
            // The notated start must be unchanged. It is what every new round is measured against.
            EXPECT_EQ(pMidi->GetNotatedOffset() + pMidi->GetSystem()->GetStartTime(), written[i]);
        }
    }
    // Over 80 draws some start and some velocity moved (each stays put
    // with a chance of about one half).
    EXPECT_GT(nMoved, 0);
    EXPECT_GT(nLouderOrSofter, 0);
    // Off: the style leaves the sequence, its parts and tracks.
    midi.RemoveStyle(MIDIGROUP_STYLE_RANDOM);
    EXPECT_EQ(midi.GetStyles().FindStyle(MIDIGROUP_STYLE_RANDOM), nullptr);
    CMidiPart* pPart = MidiMeasure(0)->GetPart();
    EXPECT_EQ(pPart->GetStyles().FindStyle(MIDIGROUP_STYLE_RANDOM), nullptr);
    EXPECT_EQ(MidiMeasure(0)->GetTrack()->GetStyles().FindStyle(MIDIGROUP_STYLE_RANDOM), nullptr);
}

// --- MIDI files -------------------------------------------------------------------------------

TEST_F(PerformanceGroups, APlayedModeFileHoldsTheGeneratedNotesAndANotatedModeFileDoesNot)
{
    CMidi& midi = Attach();
    CNoteChunk* pNote = Note(0, 0.0, kQuarterCode, 60);
    T().Begin(0);
    ASSERT_NE(InsertTrill(&T(), Measure(0), At(pNote) - 1, Measure(0), At(pNote) + 1), nullptr);
    T().End();
    Edited();
    ASSERT_EQ(Played(MidiOf(pNote)).size(), 8u);
    // Writes the sequence to bytes in the given mode, reads them into an empty sequence and counts
    // the notes found there. EXPECT is used since ASSERT can't stand in a function that returns a
    // value.
    auto countNotes = [&midi](int nMode) {
        MidiFileWriter writer(midi);
        EXPECT_TRUE(writer.Build(nMode));
        CMidi read;
        MidiFileReader reader(writer.GetBytes());
        EXPECT_TRUE(reader.Read(read));
        int nNotes = 0;
        // All parts, tracks and measures are counted, so the result does not depend on how the
        // reader distributes the notes.
        for (int p = 0; p < read.GetPartCount(); ++p) {
            CMidiPart* pPart = read.GetPart(p);
            for (int t = 0; t < pPart->GetTrackCount(); ++t) {
                for (CMidiMeasure* m = pPart->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNext())
                    nNotes += static_cast<int>(Notes(m).size());
            }
        }
        return nNotes;
    };
    // The trill divides the quarter into eight notes, and the played file contains them all. The
    // notated file holds the single written note.
    EXPECT_EQ(countNotes(MIDI_MODE_PLAYED), 8);
    EXPECT_EQ(countNotes(MIDI_MODE_NOTATED), 1);
}

} // namespace
