#include "ScoreTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

namespace measurelookups_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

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
    EXPECT_EQ(pFirst->FindNextVerticalEvent(m_events[3]), nullptr);

    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(nullptr), m_events[0]);
    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(m_events[3]), m_events[4]);
    EXPECT_EQ(m_pStaff->FindNextVerticalEvent(m_events[4]), nullptr);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[4]), m_events[3]);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[2]), m_events[1]);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(m_events[0]), nullptr);
    EXPECT_EQ(m_pStaff->FindPreviousVerticalEvent(nullptr), m_events[3]) << "a null event searches the first measure";
}

TEST(MidiChunkLookupTest, OnlyMidiElementsAndWithAChannelOnlyThoseOfIt)
{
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
    pSecond->SetMidiPartner(&event);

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
        EXPECT_EQ(pBar->CountSelectedEvents(), c.selectedEvents + 1);
        pOther->m_selected = 0;
    }
}

} // namespace measurelookups_test
