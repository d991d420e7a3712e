// The order of events at one time in a measure, and the comparators across
// measures.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace bv;

namespace midi_order_test {

class MidiOrderTest : public ::testing::Test
{
protected:
    MidiOrderTest() : m_doc(1, 2, 2) {}

    CMidiMeasure* Measure(int n = 0) const { return m_doc.Midi().GetPart(0)->GetTrack(1)->GetMeasure(n); }

    template <typename T>
    T* Add(T* pEvent, int nOffset, int n = 0)
    {
        pEvent->SetTimes(nOffset, nOffset);
        Measure(n)->AddEvent(pEvent);
        return pEvent;
    }
    CMidiNote* AddNote(int nOffset, int nDuration)
    {
        return Add(new CMidiNote(NextId(), 60, 100, nOffset, nDuration), nOffset);
    }
    CMidiProgramChange* AddProgram(int nOffset)
    {
        return Add(new CMidiProgramChange(NextId()), nOffset);
    }
    CMidiControlEvent* AddSustain(int nOffset, int nValue)
    {
        auto* p = new CMidiControlEvent(NextId());
        p->SetController(64);
        p->SetControlValue(nValue);
        return Add(p, nOffset);
    }
    int NextId() const { return m_doc.Midi().NextObjectId(); }

    std::vector<const CMidiTrackEvent*> Events(int n = 0) const
    {
        const MidiEventList& list = Measure(n)->GetEvents();
        return std::vector<const CMidiTrackEvent*>(list.begin(), list.end());
    }

    mutable miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(MidiOrderTest, NoteOffComesBeforeANoteOnAtTheSameTimeWhicheverCameFirst)
{
    CMidiNote* pFirst = AddNote(0, 120);
    CMidiNote* pSecond = AddNote(120, 60);
    EXPECT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pFirst, pFirst->GetEndEvent(), pSecond,
                                                              pSecond->GetEndEvent()}));

    CMidiNote* pLater = AddNote(240, 60);
    CMidiNote* pEarlier = AddNote(180, 60);
    const auto events = Events();
    const auto posOff = std::find(events.begin(), events.end(), pEarlier->GetEndEvent());
    const auto posOn = std::find(events.begin(), events.end(), pLater);
    ASSERT_NE(posOff, events.end());
    EXPECT_LT(posOff, posOn);
}

TEST_F(MidiOrderTest, NewNoteOffGoesInFrontOfEarlierOnes)
{
    CMidiNote* pLong = AddNote(0, 120);
    CMidiNote* pShort = AddNote(60, 60);
    EXPECT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pLong, pShort, pShort->GetEndEvent(),
                                                              pLong->GetEndEvent()}));
    // Re-placing a note puts its note-off right behind it.
    CMidiNote* pZero = AddNote(300, 0);
    const auto events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], pZero);
    EXPECT_EQ(events.back(), pZero->GetEndEvent());
}

TEST_F(MidiOrderTest, ProgramChangesKeepInsertionOrderAheadOfNotes)
{
    CMidiProgramChange* pA = AddProgram(0);
    CMidiProgramChange* pB = AddProgram(0);
    // A single insertion scans past every program change at its time.
    Measure()->InsertEventSorted(pB, nullptr);
    EXPECT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pA, pB}));
    Measure()->InsertEventSorted(pA, nullptr);
    EXPECT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pB, pA}));

    CMidiNote* pNote = AddNote(0, 60);
    const auto events = Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], pNote);
    Measure()->InsertEventSorted(pNote, nullptr);
    EXPECT_EQ(Events()[2], pNote);
    EXPECT_EQ(Events()[3], pNote->GetEndEvent());
}

TEST_F(MidiOrderTest, SustainValuesRiseAtOneTime)
{
    for (bool bOnFirst : {true, false}) {
        SCOPED_TRACE(bOnFirst);
        const int nOffset = bOnFirst ? 0 : 240;
        CMidiControlEvent* pOn = nullptr;
        CMidiControlEvent* pOff = nullptr;
        if (bOnFirst) {
            pOn = AddSustain(nOffset, 127);
            pOff = AddSustain(nOffset, 0);
        } else {
            pOff = AddSustain(nOffset, 0);
            pOn = AddSustain(nOffset, 127);
        }
        const auto events = Events();
        const auto posOff = std::find(events.begin(), events.end(), pOff);
        const auto posOn = std::find(events.begin(), events.end(), pOn);
        EXPECT_LT(posOff, posOn);
    }
}

TEST_F(MidiOrderTest, EndOfTrackIsLastAtItsTime)
{
    auto* pEnd = Add(new CMidiMetaEOT(NextId()), 120);
    CMidiNote* pNote = AddNote(120, 0);
    auto* pText = Add(new CMidiMetaData(NextId(), 0x7F), 120);
    EXPECT_EQ(Events().back(), pEnd);
    EXPECT_TRUE(CompareEventsInMeasure(pNote, pEnd));
    EXPECT_TRUE(CompareEventsInMeasure(pText, pEnd));
    EXPECT_FALSE(CompareEventsInMeasure(pEnd, pText));
}

TEST_F(MidiOrderTest, ComparatorsAcrossMeasuresAndByNotatedOffset)
{
    CMidiNote* pLate = AddNote(400, 10);
    CMidiNote* pNext = Add(new CMidiNote(NextId(), 50, 100, 0, 10), 0, 1);
    EXPECT_TRUE(CompareEventsAcrossMeasures(pLate, pNext));
    EXPECT_FALSE(CompareEventsAcrossMeasures(pNext, pLate));
    EXPECT_TRUE(CompareEventsAcrossMeasures(pNext, nullptr));
    EXPECT_FALSE(CompareEventsAcrossMeasures(nullptr, pNext));
    // By key first.
    EXPECT_TRUE(CompareEventsByKey(pNext, pLate));

    CMidiNote* pA = AddNote(10, 10);
    CMidiProgramChange* pProgram = AddProgram(10);
    pA->SetNotatedOffset(20);
    pProgram->SetNotatedOffset(20);
    EXPECT_TRUE(CompareEventsByNotatedOffset(pProgram, pA));
    EXPECT_FALSE(CompareEventsByNotatedOffset(pA, pProgram));
    pA->SetNotatedOffset(5);
    EXPECT_TRUE(CompareEventsByNotatedOffset(pA, pProgram));
}

// An event added to be placed leaves the whole-list sort out only while the
// others keep their order; a listed event whose offset, sustain value or
// controller number changes may break that order, and the next such add
// must sort.
TEST_F(MidiOrderTest, AnEventToPlaceSortsTheListAfterAListedEventsOrderKeyChanged)
{
    struct Case
    {
        const char* name;
        int nFirstController, nFirstValue, nFirstOffset;
        int nSecondController, nSecondValue, nSecondOffset;
        // Breaks the order of the two listed controllers.
        void (*breakOrder)(CMidiControlEvent* pFirst, CMidiControlEvent* pSecond);
        int nProgramOffset;
    };
    const Case cases[] = {
        {"offset", 64, 1, 10, 64, 2, 20, [](CMidiControlEvent* p, CMidiControlEvent*) { p->SetTimes(30, 30); }, 20},
        {"sustain value", 64, 1, 10, 64, 2, 10,
         [](CMidiControlEvent* p, CMidiControlEvent*) { p->SetControlValue(3); }, 10},
        {"controller number", 64, 9, 10, 7, 5, 10,
         [](CMidiControlEvent*, CMidiControlEvent* p) { p->SetController(64); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure()->DeleteAllEvents(true);
        auto makeControl = [this](int nController, int nValue, int nOffset) {
            auto* p = new CMidiControlEvent(NextId());
            p->SetController(nController);
            p->SetControlValue(nValue);
            return Add(p, nOffset);
        };
        CMidiControlEvent* pFirst = makeControl(c.nFirstController, c.nFirstValue, c.nFirstOffset);
        CMidiControlEvent* pSecond = makeControl(c.nSecondController, c.nSecondValue, c.nSecondOffset);
        ASSERT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pFirst, pSecond}));
        c.breakOrder(pFirst, pSecond);

        auto* pProgram = new CMidiProgramChange(NextId());
        pProgram->SetTimes(c.nProgramOffset, c.nProgramOffset);
        Measure()->AddEventToPlace(pProgram);
        // The program change first, then the two the other way round.
        EXPECT_EQ(Events(), (std::vector<const CMidiTrackEvent*>{pProgram, pSecond, pFirst}));
    }
}

} // namespace midi_order_test
