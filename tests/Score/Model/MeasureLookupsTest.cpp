/*
 * Checks the searches and summaries a measure and its staff offer over their chunks: vertical
 * events, MIDI chunks, the durations of one voice, lyrics, note columns, selections, minimum
 * values and ties. The fixtures build a small staff and keep pointers to what they put in, so that
 * a search result is compared by identity. Searches on a measure stop at its ends, while the same
 * kind of search on a staff goes on into the neighbouring bar. Chunk values come from a
 * replaceable service, which ValuesById installs for its own lifetime, so its scope decides which
 * numbers a test sees.
 */
#include "InertLongData.h"
#include "MeasureTextBuilder.h"
#include "ScoreTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/EnfStream.h"

#include <climits>
#include <map>

#include <gtest/gtest.h>

namespace measurelookups_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Adds a bare chunk with just an id, a tag and a position. The position is stored first, so the
// measure already finds it when it takes the chunk in; a text added last at 2000 is later
// collected between the events at 1000 and 4000.
CMeasureChunk* AddAt(CMeasure* pMeasure, std::uint32_t nId, const char* tag, std::int32_t nPosition)
{
    auto* pChunk = new CMeasureChunk(nId, EnfTag(tag));
    pChunk->StorePosition(nPosition);
    pMeasure->AddChunk(pChunk);
    return pChunk;
}

// Vertical events at 1000, 3000 (two) and 8000 and a clef at 2000 in the
// first of two measures; one vertical event at 500 in the second.
class VerticalEventLookupTest : public ::testing::Test
{
protected:
    VerticalEventLookupTest()
    {
        m_pStaff = MakePart(m_doc, 1, 2)->GetManager()->GetStaff(0);
        CMeasure* pFirst = m_pStaff->GetMeasure(0);
        m_events[0] = AddAt(pFirst, 901, "vert", 1000);
        AddAt(pFirst, 902, "clef", 2000);
        m_events[1] = AddAt(pFirst, 903, "vert", 3000);
        m_events[2] = AddAt(pFirst, 904, "vert", 3000);
        m_events[3] = AddAt(pFirst, 905, "vert", 8000);
        m_events[4] = AddAt(m_pStaff->GetMeasure(1), 906, "vert", 500);
    }

    TestScoreDocument m_doc;
    CStaff* m_pStaff = nullptr;
    CMeasureChunk* m_events[5] = {};
};

TEST_F(VerticalEventLookupTest, TheNearestEventHonoursTheDirectionAndPrefersTheEarlier)
{
    struct Case
    {
        std::int32_t position;
        // 0 searches both ways, -1 at or before the position and 1 after it. From 8000 with -1 the
        // event at 8000 itself is found, and from 5000 with -1 the first of the two at 3000.
        int direction;
        int expected; // index into m_events, -1 none
    };
    const Case cases[] = {
        {2000, 0, 0},  // 1000 and 3000 are equally near: the earlier wins
        {2001, 0, 1},  // the first of the two events at 3000
        {3000, 0, 1},  {5000, -1, 1}, {5000, 1, 3}, {9000, 1, -1}, {500, -1, -1},
        {500, 0, 0},   {8000, -1, 3},
    };
    CMeasure* pMeasure = m_pStaff->GetMeasure(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.direction));
        EXPECT_EQ(pMeasure->FindVerticalEventNear(c.position, c.direction),
                  c.expected < 0 ? nullptr : m_events[c.expected]);
    }
}

TEST_F(VerticalEventLookupTest, NextAndPreviousEventsCrossMeasures)
{
    CMeasure* pFirst = m_pStaff->GetMeasure(0);
    EXPECT_EQ(pFirst->FindNextVerticalEvent(nullptr), m_events[0]);
    EXPECT_EQ(pFirst->FindNextVerticalEvent(m_events[0]), m_events[1]) << "the clef between is passed over";
    // The measure's own search ends here, while the staff's search below goes on from the same
    // event to the one at 500 in the next bar.
    EXPECT_EQ(pFirst->FindNextVerticalEvent(m_events[3]), nullptr);

    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(nullptr), m_events[0]);
    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(m_events[3]), m_events[4]);
    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(m_events[4]), nullptr);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[4]), m_events[3]);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[2]), m_events[1]);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[0]), nullptr);
    // The answer is the last event of bar 0, not m_events[4], the last of the staff.
    // FindChunkBackward, tested further down, starts at the staff's end instead when given null.
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(nullptr), m_events[3]) << "a null event searches the first measure";
}

TEST(MidiChunkLookupTest, OnlyMidiElementsAndWithAChannelOnlyThoseOfIt)
{
    // The instrument and the event are declared before the document so that they outlive the chunk
    // that is partnered with the event.
    CMidiInstrument instrument;
    instrument.SetChannel(5);
    CMidiControlEvent event(77);
    event.SetInstrument(&instrument);
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CMeasureChunk* pPlain = AddAt(pMeasure, 901, "ctrl", 100);
    auto* pFirst = new CMidiChunk(902, EnfTag("ctrl"));
    pFirst->StorePosition(200);
    pMeasure->AddChunk(pFirst);
    auto* pSecond = new CMidiChunk(903, EnfTag("ctrl"));
    pSecond->StorePosition(300);
    pMeasure->AddChunk(pSecond);
    // The channel is reached through the partner and its instrument, so this chunk answers to 5.
    // The one at 200 has no partner and is passed over when a channel is asked for.
    pSecond->SetMidiPartner(&event);

    // The plain chunk at 100 has the same tag and comes first, yet is skipped because it is no
    // CMidiChunk.
    EXPECT_EQ(pMeasure->FindMidiChunk(nullptr, EnfTag("ctrl"), -1), pFirst);
    EXPECT_EQ(pMeasure->FindMidiChunk(pFirst, EnfTag("ctrl"), -1), pSecond);
    EXPECT_EQ(pMeasure->FindMidiChunk(nullptr, EnfTag("ctrl"), 5), pSecond);
    EXPECT_EQ(pMeasure->FindMidiChunk(nullptr, EnfTag("ctrl"), 4), nullptr);
    EXPECT_EQ(pMeasure->FindMidiChunk(nullptr, EnfTag("meta"), -1), nullptr);
    EXPECT_NE(pPlain, nullptr);
}

// A vertical event as the measure sees it: it reports a selected duration
// element of one tag.
class SelectableEvent : public CMeasureChunk
{
public:
    explicit SelectableEvent(std::uint32_t id) : CMeasureChunk(id, EnfTag("vert")) {}
    bool IsSelectedOfKind(std::uint32_t tag) const override
    {
        // Tag 0 asks for any kind, and m_selected 0 means nothing is selected; without the first
        // test the two zeros would match and report a selection that is not there.
        return m_selected != 0 && (tag == 0 || tag == m_selected);
    }
    std::uint32_t m_selected = 0;
};

TEST(SelectedContentTest, ChunksEventsAndTheKeySignatureReportSelectedContentByTag)
{
    TestScoreDocument doc;
    CSystem* pBar = MakePart(doc, 2, 1)->GetManager()->GetSystem(0);
    CMeasure* pMeasure = pBar->GetMeasure(0);
    CMeasureChunk* pText = AddAt(pMeasure, 901, "text", 100);
    auto* pEvent = new SelectableEvent(902);
    pMeasure->AddChunk(pEvent);
    auto* pOther = new SelectableEvent(903);
    pBar->GetMeasure(1)->AddChunk(pOther);
    pMeasure->SetKeySignature(nullptr, 1, kKeySharps, false);
    CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();

    struct Case
    {
        const char* name;
        bool text;
        std::uint32_t eventTag;
        bool key;
        std::vector<std::pair<const char*, bool>> answers; // tag ("" for 0), answer
        int selectedEvents;
    };
    const Case cases[] = {
        {"nothing selected", false, 0, false, {{"", false}, {"text", false}}, 0},
        {"a selected text", true, 0, false, {{"", true}, {"text", true}, {"clef", false}}, 0},
        {"a selected stem of an event", false, EnfTag("stem"), false, {{"", true}, {"stem", true}, {"rest", false}},
         1},
        {"the selected key signature", false, 0, true, {{"", true}, {"kysg", true}, {"text", false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.text ? pText->Select() : pText->Deselect();
        pEvent->m_selected = c.eventTag;
        c.key ? pKey->Select() : pKey->Deselect();
        pEvent->Select(); // an event's own flag is not its voices' selection
        for (const auto& [tag, answer] : c.answers)
            EXPECT_EQ(pMeasure->HasSelectedContent(*tag ? EnfTag(tag) : 0), answer) << tag;
        pOther->m_selected = EnfTag("rest");
        // The count spans the bar's staves, so the stem case gives 1 + 1 = 2. A selected text or
        // key signature adds nothing to it.
        EXPECT_EQ(pBar->CountSelectedEvents(), c.selectedEvents + 1);
        pOther->m_selected = 0;
    }
}

// Two bars of one staff. Bar 0 holds, in list order, the events
//   E0 @1000: slot 0 c0, slot 1 c1
//   E1 @4000 (grace): slot 0 c2
//   E2 @6000: slot 0 c3, slot 2 c4
//   E3 @6000 (grace): slot 0 c5
//   E4 @9000: slot 1 c6
// and bar 1 one event E5 @500 with slot 1 c7.
class VoiceLookupTest : public ::testing::Test
{
protected:
    VoiceLookupTest()
    {
        m_pStaff = MakePart(m_doc, 1, 2)->GetManager()->GetStaff(0);
        // Words with the same position and grace state share one event, so seven words make five
        // events. Chunks are numbered in the order written: the two at 1000 are c0 and c1, and
        // slot 1 of the event at 6000 stays empty between c3 and c4.
        const measuretext::Built first = measuretext::BuildMeasure(
            Measure(0), "v0:q@1000 v1:h@1000 g1v0:e@4000 v0:q@6000 v2:q@6000 g1v0:s@6000 v1:q@9000",
            m_doc.Counter());
        const measuretext::Built second = measuretext::BuildMeasure(Measure(1), "v1:q@500", m_doc.Counter());
        // Bar 1's event and chunk are appended, which makes them E(5) and C(7). The at calls here
        // and in E and C throw instead of reading past the end if the builder yields fewer.
        m_events = first.events;
        m_events.push_back(second.events.at(0));
        m_chunks = first.chunks;
        m_chunks.push_back(second.chunks.at(0));
    }
    CMeasure* Measure(int n) const { return m_pStaff->GetMeasure(n); }
    CVerticalEventChunk* E(int n) const { return m_events.at(static_cast<std::size_t>(n)); }
    CDurationChunk* C(int n) const { return m_chunks.at(static_cast<std::size_t>(n)); }

    TestScoreDocument m_doc;
    CStaff* m_pStaff = nullptr;
    std::vector<CVerticalEventChunk*> m_events;
    std::vector<CDurationChunk*> m_chunks;
};

TEST_F(VoiceLookupTest, EventAndVoiceSearchesWithinAMeasureAndAlongTheStaff)
{
    ASSERT_EQ(m_events.size(), 6u);
    ASSERT_EQ(m_chunks.size(), 8u);
    CMeasure* pMeasure = Measure(0);
    ASSERT_EQ(pMeasure->GetChunks().size(), 5u);
    ASSERT_EQ(pMeasure->GetChunks()[3], E(3)) << "the grace event at 6000 follows the main one";
    CDurationChunk* pBefore = nullptr;
    CDurationChunk* pAfter = nullptr;
    // Each call fills both shared pointers, and the lambda returns its one by value, so the table
    // below keeps results that a later call does not overwrite.
    auto before = [&](const CDurationChunk* pStem, int nVoice) {
        pMeasure->FindNeighbourDurations(pStem, nVoice, pBefore, pAfter);
        return pBefore;
    };
    auto after = [&](const CDurationChunk* pStem, int nVoice) {
        pMeasure->FindNeighbourDurations(pStem, nVoice, pBefore, pAfter);
        return pAfter;
    };

    struct Case
    {
        const char* name;
        const CChunk* found;
        const CChunk* expected;
    };
    // The searches run while this table is filled. FindVerticalEventAtPosition takes a flag that
    // skips grace events and one that picks the last match: at 6000 the last is the grace event
    // E3, but E2 when grace events are skipped. NextVoiceChunk goes on from the event after its
    // starting element, so from c0 voice 1 gives c6 and not c1, which shares c0's event.
    // NextDurationChunk in contrast visits the remaining slots of the same event first. Voices 4
    // and -1 and an element of another bar give null.
    const Case cases[] = {
        {"at 6000, first", pMeasure->FindVerticalEventAtPosition(6000, false, false), E(2)},
        {"at 6000, last", pMeasure->FindVerticalEventAtPosition(6000, false, true), E(3)},
        {"at 6000, last main", pMeasure->FindVerticalEventAtPosition(6000, true, true), E(2)},
        {"at 4000, grace only", pMeasure->FindVerticalEventAtPosition(4000, false, false), E(1)},
        {"at 4000, grace skipped", pMeasure->FindVerticalEventAtPosition(4000, true, false), nullptr},
        {"at 5000, nothing", pMeasure->FindVerticalEventAtPosition(5000, false, false), nullptr},

        {"next main from the start", pMeasure->FindNextMainEvent(nullptr), E(0)},
        {"next main skips a grace event", pMeasure->FindNextMainEvent(E(0)), E(2)},
        {"next main skips the grace event at the same position", pMeasure->FindNextMainEvent(E(2)), E(4)},
        {"next main after the last", pMeasure->FindNextMainEvent(E(4)), nullptr},
        {"next main of a foreign event", pMeasure->FindNextMainEvent(E(5)), nullptr},

        {"voice 1 from the start", pMeasure->NextVoiceChunk(nullptr, 1), C(1)},
        {"voice 1 after another voice's element", pMeasure->NextVoiceChunk(C(0), 1), C(6)},
        {"voice 0 after c3 is in the grace event", pMeasure->NextVoiceChunk(C(3), 0), C(5)},
        {"voice 1 after the last", pMeasure->NextVoiceChunk(C(6), 1), nullptr},
        {"voice 4", pMeasure->NextVoiceChunk(nullptr, 4), nullptr},
        {"voice -1", pMeasure->NextVoiceChunk(nullptr, -1), nullptr},
        {"an element of another measure", pMeasure->NextVoiceChunk(C(7), 1), nullptr},
        {"voice 0 backwards from the end", pMeasure->PreviousVoiceChunk(nullptr, 0), C(5)},
        {"voice 0 before c5", pMeasure->PreviousVoiceChunk(C(5), 0), C(3)},
        {"voice 2 before c6", pMeasure->PreviousVoiceChunk(C(6), 2), C(4)},
        {"voice 0 before the first", pMeasure->PreviousVoiceChunk(C(0), 0), nullptr},

        {"first element of the measure", pMeasure->NextDurationChunk(nullptr), C(0)},
        {"the next slot of the same event", pMeasure->NextDurationChunk(C(0)), C(1)},
        {"the next event's first slot", pMeasure->NextDurationChunk(C(1)), C(2)},
        {"a slot after a gap", pMeasure->NextDurationChunk(C(3)), C(4)},
        {"the next event is the grace one", pMeasure->NextDurationChunk(C(4)), C(5)},
        {"the last element", pMeasure->NextDurationChunk(C(6)), nullptr},

        {"voice 1 before c3", before(C(3), 1), C(1)},
        {"voice 1 after c3", after(C(3), 1), C(6)},
        {"voice 2 before c0", before(C(0), 2), nullptr},
        {"voice 2 after c0", after(C(0), 2), C(4)},
        {"no element, nothing before", before(nullptr, 0), nullptr},
        {"no element, nothing after", after(nullptr, 0), nullptr},

        {"forward into the next measure", m_pStaff->FindChunkForward(C(6), 1), C(7)},
        {"forward from the start", m_pStaff->FindChunkForward(nullptr, 2), C(4)},
        {"forward past the end", m_pStaff->FindChunkForward(C(7), 1), nullptr},
        {"backward into the previous measure", m_pStaff->FindChunkBackward(C(7), 0), C(5)},
        {"backward from the end", m_pStaff->FindChunkBackward(nullptr, 1), C(7)},
        {"backward past the start", m_pStaff->FindChunkBackward(C(0), 0), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, c.expected) << c.name;
}

TEST_F(VoiceLookupTest, LyricLinesAreEmptyWhereNoEventHasASyllableAndTheMeasureCountsThem)
{
    ASSERT_TRUE(E(0)->SetLyric(MakeLyric("la", ' ', 0), 0));
    ASSERT_TRUE(E(2)->SetLyric(MakeLyric("lo", ' ', 2), 2));
    CMeasure* pMeasure = Measure(0);
    // Setting a syllable keeps the measure's count.
    EXPECT_EQ(pMeasure->GetLyricLineCount(), 3);
    EXPECT_EQ(Measure(1)->GetLyricLineCount(), 0);
    const bool empty[] = {false, true, false, true};
    for (int nLine = 0; nLine < 4; ++nLine)
        EXPECT_EQ(pMeasure->IsLyricLineEmpty(nLine), empty[nLine]) << "line " << nLine;
    EXPECT_TRUE(Measure(1)->IsLyricLineEmpty(0));

    // The count follows the events when a line goes.
    ASSERT_TRUE(E(2)->SetLyric(EmptyLyric(), 2));
    EXPECT_EQ(pMeasure->GetLyricLineCount(), 1);
}

TEST_F(VoiceLookupTest, TheNoteColumnsAreTheEventsWithTheirShortestVoiceAndLyrics)
{
    ASSERT_TRUE(E(0)->SetLyric(MakeLyric("la", '-', 0), 0));
    ASSERT_TRUE(E(0)->SetLyric(MakeLyric("lo", ' ', 1), 1));
    const std::vector<MidiScoreNoteColumn> columns = Measure(0)->GetNoteColumns();
    ASSERT_EQ(columns.size(), 5u) << "one per event, grace events included";
    // The time is the event's time offset, not its position: the first event stands at 1000 and
    // yet has time 0.
    EXPECT_EQ(columns[0].time, 0u);
    EXPECT_EQ(columns[0].shortestDuration, 43008u) << "the quarter, not the half beside it";
    // Without this the next comparison could pass with both sides at 0, and the cast to unsigned
    // needs a value that is not negative.
    ASSERT_GT(E(2)->GetTimeOffset(), 0);
    EXPECT_EQ(columns[2].time, static_cast<std::uint32_t>(E(2)->GetTimeOffset()));
    ASSERT_EQ(columns[0].lyrics.size(), 2u);
    EXPECT_STREQ(columns[0].lyrics[0].m_strText, "la");
    EXPECT_EQ(columns[0].lyrics[0].m_chKind, '-');
    EXPECT_STREQ(columns[0].lyrics[1].m_strText, "lo");
    EXPECT_TRUE(columns[2].lyrics.empty());
    EXPECT_TRUE(Measure(1)->GetNoteColumns().size() == 1u);
}

TEST_F(VoiceLookupTest, AWhollySelectedMeasureCollectsEverythingElseOnlyTheSelected)
{
    CMeasure* pMeasure = Measure(0);
    CSystem* pBar = pMeasure->GetSystem();
    pBar->SetTimeSignature(nullptr, 3, 4);
    CTimeSignatureChunk* pSignature = pBar->GetTimeSignature();
    ASSERT_NE(pSignature, nullptr);
    CMeasureChunk* pText = AddAt(pMeasure, 950, "text", 2000);
    C(4)->Select();
    pText->Select();

    // The result follows the measure's list, not the order of selecting: c4 was selected first,
    // but its event at 6000 comes after the text at 2000.
    std::vector<CScoreObject*> selection;
    pMeasure->CollectSelected(selection);
    EXPECT_EQ(selection, (std::vector<CScoreObject*>{pText, C(4)})) << "events add their selected voices only";

    selection.clear();
    pSignature->Select();
    pText->Deselect();
    pMeasure->CollectSelected(selection);
    EXPECT_EQ(selection, (std::vector<CScoreObject*>{pSignature, C(4)}));

    selection.clear();
    pMeasure->SelectWhole();
    pMeasure->CollectSelected(selection);
    // Position orders the list and slots order each event, so the text at 2000 falls between c1 at
    // 1000 and c2 at 4000. The text is included although it was deselected above, because the
    // measure is selected as a whole.
    const std::vector<CScoreObject*> all = {pSignature, C(0), C(1), pText, C(2), C(3), C(4), C(5), C(6), pMeasure};
    EXPECT_EQ(selection, all) << "the signature first, every voice and chunk, the measure last";

    selection.clear();
    // Takes back the mark on the whole measure but not the elements' own: the signature and c4 are
    // still selected in the last check.
    pMeasure->DeselectWhole();
    pBar->SelectMeasures(selection, 0);
    EXPECT_EQ(selection, all) << "selecting the measure takes everything whatever is selected";
    selection.clear();
    pBar->SelectContents(selection);
    EXPECT_EQ(selection, (std::vector<CScoreObject*>{pSignature, C(4)}));
}

TEST_F(VoiceLookupTest, ThePartsSelectedDurationsTakeTheParameterUndoably)
{
    // The element c7 lies in bar 1, so the change must reach past the first measure, and one Undo
    // has to cover both bars.
    for (int n : {1, 4, 7})
        C(n)->Select();
    EditTransaction& t = m_doc.Transaction();
    t.Begin(0);
    m_pStaff->GetPart()->SetSelectedDurations(&t, kParamDots, 2);
    t.End();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(C(n)->GetDots(), n == 1 || n == 4 || n == 7 ? 2 : 0) << "c" << n;
    m_doc.History().Undo();
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(C(n)->GetDots(), 0) << "c" << n;
}

// Values of chunks by id, as the elements will answer them.
class ValuesById : public IChunkValueServices
{
public:
    explicit ValuesById(std::map<std::uint32_t, std::int32_t> values) : m_values(std::move(values))
    {
        // The previous service is kept and put back by the destructor, so instances must end in
        // the reverse order of their creation; otherwise a destroyed one could stay installed. The
        // map is ready by now, since members are initialised before the constructor's body runs.
        m_pOld = SetChunkValueServices(this);
    }
    ~ValuesById() override { SetChunkValueServices(m_pOld); }
    std::int32_t GetValue(const CMeasureChunk& chunk) const override
    {
        const auto it = m_values.find(chunk.GetId());
        return it == m_values.end() ? 0 : it->second;
    }
    // The minimum search just reads values, so a change is accepted and dropped.
    void ChangeValue(EditTransaction*, CMeasureChunk&, std::int32_t) override {}

private:
    std::map<std::uint32_t, std::int32_t> m_values;
    IChunkValueServices* m_pOld = nullptr;
};

TEST(MinOfChunksTest, TheSmallestValueOfTheTagsChunksOrTheLargestIntegerWithoutAny)
{
    TestScoreDocument doc;
    CMeasure* pMeasure = MakePart(doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    AddAt(pMeasure, 901, "text", 100);
    AddAt(pMeasure, 902, "text", 200)->Select();
    AddAt(pMeasure, 903, "text", 300)->Select();
    AddAt(pMeasure, 904, "temp", 400);
    // Without the elements' values every chunk counts as 0.
    EXPECT_EQ(pMeasure->GetMinOfChunks(EnfTag("text"), false), 0);

    ValuesById values({{901, -50}, {902, 700}, {903, 300}, {904, -900}});
    struct Case
    {
        const char* tag;
        bool selectedOnly;
        std::int32_t expected;
    };
    // Among the texts -50 belongs to the unselected 901, so the selected ones give min(700, 300) =
    // 300. The one "temp" chunk is not selected and there is no "dyns" chunk, hence INT_MAX. Tag 0
    // covers the chunks of both tags and finds -900.
    const Case cases[] = {
        {"text", false, -50},
        {"text", true, 300},
        {"temp", true, INT_MAX},
        {"dyns", false, INT_MAX},
        {"", false, -900},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pMeasure->GetMinOfChunks(*c.tag ? EnfTag(c.tag) : 0, c.selectedOnly), c.expected)
            << c.tag << " " << c.selectedOnly;
}

// A tie's data: only its members matter to the measure.
class TieData : public scoretest::InertLongData
{
public:
    explicit TieData(std::uint32_t id) : InertLongData(EnfTag("tie-"), id) {}
};

// Five bars: tie A joins notes of bars 1 and 2 (pieces in both), tie B
// notes of bars 2 and 3 (pieces in both), tie C two notes of bar 4.
class TieChainTest : public ::testing::Test
{
protected:
    // The ids of the tie data stay clear of the chunk ids, which start at 901 because m_nId is
    // raised before each use.
    TieChainTest() : m_a(801), m_b(802), m_c(803)
    {
        m_pStaff = MakePart(m_doc, 1, 5)->GetManager()->GetStaff(0);
        Tie(m_a, 1, 2);
        Tie(m_b, 2, 3);
        Tie(m_c, 4, 4);
    }
    // Makes two notes members of the data and puts one piece of the tie in each bar from nFirst to
    // nLast: tie A gets pieces in bars 1 and 2, tie C a single piece in bar 4.
    void Tie(TieData& data, int nFirst, int nLast)
    {
        data.InsertMember(AddAt(m_pStaff->GetMeasure(nFirst), ++m_nId, "note", 1000));
        data.InsertMember(AddAt(m_pStaff->GetMeasure(nLast), ++m_nId, "note", 20000));
        for (int n = nFirst; n <= nLast; ++n)
            m_pStaff->GetMeasure(n)->AddChunk(new CLongChunk(EnfTag("tie~"), &data, ++m_nId));
    }

    // The data outlive the measures that hold their pieces.
    TieData m_a;
    TieData m_b;
    TieData m_c;
    TestScoreDocument m_doc;
    CStaff* m_pStaff = nullptr;
    std::uint32_t m_nId = 900;
};

TEST_F(TieChainTest, TiesReachingOtherBarsJoinMeasuresIntoAChain)
{
    struct Case
    {
        int bar;
        int first; // -1: none
        int last;
        int chainFirst;
        int chainLast;
    };
    // Bar 2 holds ties A and B, so it reaches back to bar 1 and forward to bar 3. No tie joins
    // bars 1 and 3 directly, yet the chain from either runs from 1 to 3 by way of bar 2.
    const Case cases[] = {
        {0, -1, -1, 0, 0}, // no tie
        {1, -1, 2, 1, 3},  {2, 1, 3, 1, 3}, {3, 2, -1, 1, 3},
        {4, -1, -1, 4, 4}, // a tie inside its own bar
    };
    auto measure = [this](int n) { return n < 0 ? nullptr : m_pStaff->GetMeasure(n); };
    for (const Case& c : cases) {
        SCOPED_TRACE("bar " + std::to_string(c.bar));
        CMeasure* pMeasure = measure(c.bar);
        // A tie that stays inside the bar does not count, so bar 4 answers null to both searches
        // like bar 0, which has no tie.
        EXPECT_EQ(pMeasure->FirstMeasureOfTies(), measure(c.first));
        EXPECT_EQ(pMeasure->LastMeasureOfTies(), measure(c.last));
        CMeasure* pFirst = nullptr;
        CMeasure* pLast = nullptr;
        // Where the two searches above answer null, the range falls back to the measure itself:
        // bars 0 and 4 are both first and last of their own chain.
        pMeasure->GetTieChainRange(pFirst, pLast);
        EXPECT_EQ(pFirst, measure(c.chainFirst));
        EXPECT_EQ(pLast, measure(c.chainLast));
    }
}

} // namespace measurelookups_test
