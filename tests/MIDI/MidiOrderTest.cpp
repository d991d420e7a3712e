// The order of events at one time in a measure, and the comparators across
// measures.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace bv;

namespace midi_order_test {

class MidiOrderTest : public ::testing::Test
{
public:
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
    CMidiControlEvent* AddControl(int nOffset, int nController, int nValue)
    {
        auto* p = new CMidiControlEvent(NextId());
        p->SetController(nController);
        p->SetControlValue(nValue);
        return Add(p, nOffset);
    }
    CMidiControlEvent* AddSustain(int nOffset, int nValue) { return AddControl(nOffset, 64, nValue); }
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

// Taken as "goes before and not the other way round", the rules at one
// time must be a strict weak order, or where a sort puts an event depends
// on the sort's steps: a sustain value once went before a volume of a
// higher value but neither before nor after a note.
TEST_F(MidiOrderTest, TheRulesAtOneTimeAreAStrictWeakOrder)
{
    std::vector<const CMidiTrackEvent*> events;
    CMidiNote* pNote = AddNote(0, 0);
    events.push_back(pNote);
    events.push_back(pNote->GetEndEvent());
    events.push_back(AddProgram(0));
    for (int nValue : {0, 20, 64, 127})
        events.push_back(AddSustain(0, nValue));
    for (int nValue : {0, 10, 64, 127})
        events.push_back(AddControl(0, 7, nValue));
    events.push_back(Add(new CMidiMetaText(NextId(), 0x01), 0));
    events.push_back(Add(new CMidiMetaEOT(NextId()), 0));
    auto before = [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return CompareEventsInMeasure(a, b) && !CompareEventsInMeasure(b, a);
    };
    auto apart = [&before](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return !before(a, b) && !before(b, a);
    };
    auto name = [](const CMidiTrackEvent* p) {
        std::string str = std::to_string(p->GetStatus());
        if (const auto* pControl = dynamic_cast<const CMidiControlEvent*>(p))
            str += "/" + std::to_string(pControl->GetController()) + "=" + std::to_string(pControl->GetControlValue());
        return str;
    };
    for (const CMidiTrackEvent* a : events) {
        EXPECT_FALSE(before(a, a)) << name(a);
        for (const CMidiTrackEvent* b : events) {
            for (const CMidiTrackEvent* c : events) {
                if (before(a, b) && before(b, c))
                    EXPECT_TRUE(before(a, c)) << name(a) << " " << name(b) << " " << name(c);
                if (apart(a, b) && apart(b, c))
                    EXPECT_TRUE(apart(a, c)) << name(a) << " " << name(b) << " " << name(c);
            }
        }
    }
}

// Events read at one time, in file order: note-offs and program changes
// first, then the sustain values rising, then the other events in the
// order given, the end of track last; each put in its place without
// sorting the list. A note inserted sorted goes behind the sustain values
// and in front of the other events.
TEST_F(MidiOrderTest, AtOneTimeSustainValuesRiseAheadOfTheOtherEvents)
{
    struct Case
    {
        const char* name;
        const char* given;    // N note, P program change, Sv sustain of value v, Vv volume, T text, E end of track
        const char* expected; // and I a note inserted sorted at the end
    };
    const Case cases[] = {
        {"a note, then the pedal down", "N S127", "S127 N"},
        {"a volume, then the pedal up and down", "V64 S127 S0", "S0 S127 V64"},
        {"the pedal down, a note, the pedal up", "S127 N S0", "S0 S127 N"},
        {"a lower volume, then the pedal", "V5 S100", "S100 V5"},
        {"equal values in the order given", "S64 N S64 T S64", "S64 S64 S64 N T"},
        {"program change and end of track", "E N S0 P V1", "P S0 N V1 E"},
        {"a note inserted sorted", "S0 V3 N S127 I", "S0 S127 I V3 N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure()->DeleteAllEvents(true);
        std::map<const CMidiTrackEvent*, std::string> names;
        const long long nSorts = MidiMeasureSortCount();
        std::istringstream given(c.given);
        std::string word;
        while (given >> word) {
            const int nValue = word.size() > 1 ? std::stoi(word.substr(1)) : 0;
            const CMidiTrackEvent* pEvent = nullptr;
            switch (word[0]) {
            case 'N':
                pEvent = AddNote(0, 10);
                break;
            case 'I': {
                auto* pNote = new CMidiNote(NextId(), 60, 100, 0, 10);
                pNote->AttachToMeasure(Measure());
                Measure()->InsertEventSorted(pNote, nullptr);
                pEvent = pNote;
                break;
            }
            case 'P':
                pEvent = AddProgram(0);
                break;
            case 'S':
                pEvent = AddSustain(0, nValue);
                break;
            case 'V':
                pEvent = AddControl(0, 7, nValue);
                break;
            case 'T':
                pEvent = Add(new CMidiMetaText(NextId(), 0x01), 0);
                break;
            default:
                pEvent = Add(new CMidiMetaEOT(NextId()), 0);
                break;
            }
            names[pEvent] = word;
        }
        std::string strList;
        for (const CMidiTrackEvent* p : Events()) {
            if (p->GetPlayedOffset() != 0)
                continue;
            if (!strList.empty())
                strList += ' ';
            strList += names.count(p) ? names[p] : "?";
        }
        EXPECT_EQ(strList, c.expected);
        EXPECT_EQ(MidiMeasureSortCount(), nSorts) << "whole-list sorts";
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

// A note of no length added last to a list in order has its end appended
// right behind it with the order left aside for the end; what follows must
// come out as after any other add: checked by the lists later steps give.
TEST_F(MidiOrderTest, AnEndAppendedBehindANoteOfNoLengthLeavesTheListAsAnyAdd)
{
    struct Case
    {
        const char* name;
        void (*then)(MidiOrderTest& t, CMidiNote* pZero);
        const char* expected;
    };
    const Case cases[] = {
        {"nothing more", [](MidiOrderTest&, CMidiNote*) {}, "A a Z z"},
        {"sorted", [](MidiOrderTest& t, CMidiNote*) { t.Measure()->SortEvents(); }, "A a z Z"},
        {"program change added at its time", [](MidiOrderTest& t, CMidiNote*) { t.AddProgram(120); }, "A a Z z P"},
        {"program change placed at its time",
         [](MidiOrderTest& t, CMidiNote*) {
             auto* p = new CMidiProgramChange(t.NextId());
             p->SetTimes(120, 120);
             t.Measure()->AddEventToPlace(p);
         },
         "A a Z z P"},
        {"program change inserted sorted",
         [](MidiOrderTest& t, CMidiNote*) {
             auto* p = new CMidiProgramChange(t.NextId());
             p->SetTimes(120, 120);
             p->AttachToMeasure(t.Measure());
             t.Measure()->InsertEventSorted(p, nullptr);
         },
         "A a P Z z"},
        {"earlier note added", [](MidiOrderTest& t, CMidiNote*) { t.AddNote(90, 10); }, "A a N n z Z"},
        {"later note added", [](MidiOrderTest& t, CMidiNote*) { t.AddNote(240, 0); }, "A a z Z N n"},
        {"note of no length added at its time", [](MidiOrderTest& t, CMidiNote*) { t.AddNote(120, 0); },
         "A a z Z N n"},
        {"given a length", [](MidiOrderTest&, CMidiNote* p) { p->SetPlayedDuration(30); }, "A a Z z"},
        {"given a length, then a note at its end",
         [](MidiOrderTest& t, CMidiNote* p) {
             p->SetPlayedDuration(30);
             t.AddNote(150, 10);
         },
         "A a Z z N n"},
        {"length set by the track",
         [](MidiOrderTest& t, CMidiNote* p) {
             t.m_doc.Midi().GetPart(0)->GetTrack(1)->SetNoteDuration(p, 60);
             t.AddProgram(150);
         },
         "A a Z P z"},
        {"sustain added at its time", [](MidiOrderTest& t, CMidiNote*) { t.AddSustain(120, 0); }, "A a Z z S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure()->DeleteAllEvents(true);
        CMidiNote* pFirst = AddNote(0, 60);
        CMidiNote* pZero = AddNote(120, 0);
        c.then(*this, pZero);
        std::string strList;
        for (const CMidiTrackEvent* p : Events()) {
            const bool bEnd = p->GetStatus() == MIDI_STATUS_NOTE_OFF;
            char ch = 'N';
            if (p == pFirst || p == pFirst->GetEndEvent())
                ch = 'A';
            else if (p == pZero || p == pZero->GetEndEvent())
                ch = 'Z';
            else if (p->GetStatus() == MIDI_STATUS_PROGRAM)
                ch = 'P';
            else if (p->GetStatus() == MIDI_STATUS_CONTROL)
                ch = 'S';
            if (!strList.empty())
                strList += ' ';
            strList += bEnd ? char(ch - 'A' + 'a') : ch;
        }
        EXPECT_EQ(strList, c.expected);
    }
}

// Events appended in any order give the list that appending and sorting
// the whole list stably whenever the event goes before the last one gives,
// step for step: sustain values among other controllers, program changes,
// texts and ends of track, in few offsets so that runs of one offset are
// long. Each is put in its place: no whole-list sort is made.
TEST_F(MidiOrderTest, AppendedEventsTakeThePlaceTheWholeListSortGives)
{
    auto before = [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return MidiEventPlayedOrder(a, b) && !MidiEventPlayedOrder(b, a);
    };
    struct Case
    {
        const char* name;
        int nOffsets;
        int nEvents;
    };
    const Case cases[] = {{"one offset", 1, 300}, {"few offsets", 4, 400}, {"many offsets", 60, 600}};
    std::mt19937 random(177);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure()->DeleteAllEvents(true);
        std::list<const CMidiTrackEvent*> expected;
        const long long nSortsBefore = MidiMeasureSortCount();
        int nReferenceSorts = 0;
        for (int i = 0; i < c.nEvents; ++i) {
            const int nOffset = static_cast<int>(random() % static_cast<unsigned>(c.nOffsets)) * 10;
            CMidiTrackEvent* pEvent = nullptr;
            switch (random() % 6) {
            case 0:
            case 1: {
                auto* p = new CMidiControlEvent(NextId());
                p->SetController(random() % 2 ? 64 : 7);
                p->SetControlValue(static_cast<int>(random() % 128));
                pEvent = p;
                break;
            }
            case 2:
                pEvent = new CMidiProgramChange(NextId());
                break;
            case 3:
                pEvent = new CMidiMetaEOT(NextId());
                break;
            default:
                pEvent = new CMidiMetaText(NextId(), 0x01);
                break;
            }
            Add(pEvent, nOffset);
            expected.push_back(pEvent);
            if (expected.size() > 1 && before(pEvent, *std::prev(expected.end(), 2))) {
                expected.sort(before);
                ++nReferenceSorts;
            }
            ASSERT_EQ(Events(), std::vector<const CMidiTrackEvent*>(expected.begin(), expected.end()))
                << "after event " << i;
        }
        EXPECT_EQ(MidiMeasureSortCount() - nSortsBefore, 0) << nReferenceSorts << " sorts the other way";
    }
}

// Notes (each added with its end, which goes right behind it), program
// changes, texts and ends of track appended at few offsets give the list
// that the same steps give with the whole list sorted stably whenever the
// appended event goes before the last one (an end event only when the
// others are out of order as well) and the end then placed behind its
// note: a program change before each note of a chord leaves the ends of
// notes of no length and the program changes after them out of place at
// the end of the list. They are put in place without sorting the whole
// list, with a sustain value now and then as well.
TEST_F(MidiOrderTest, AppendedNotesAndProgramChangesTakeThePlaceTheWholeListSortGives)
{
    using List = std::list<const CMidiTrackEvent*>;
    auto before = [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
        return MidiEventPlayedOrder(a, b) && !MidiEventPlayedOrder(b, a);
    };
    auto keepsOrder = [&before](const List& list, const CMidiTrackEvent* pLeftOut) {
        for (auto a = list.begin(); a != list.end(); ++a) {
            for (auto b = std::next(a); b != list.end(); ++b) {
                if (*a != pLeftOut && *b != pLeftOut && before(*b, *a))
                    return false;
            }
        }
        return true;
    };
    // Appended, and the list sorted when the event goes before the last one
    // (for an end only when the others are out of order too).
    auto append = [&](List& list, const CMidiTrackEvent* pEvent, bool bEnd) {
        list.push_back(pEvent);
        if (list.size() > 1 && before(pEvent, *std::prev(list.end(), 2)) && (!bEnd || !keepsOrder(list, pEvent)))
            list.sort(before);
    };
    struct Case
    {
        const char* name;
        int nOffsets;
        int nEvents;
        bool bControllers;
        int nMaxSorts;
    };
    const Case cases[] = {{"a chord with program changes", 1, 150, false, 0},
                          {"few offsets", 3, 200, false, 0},
                          {"with controllers", 3, 200, true, 0}};
    std::mt19937 random(1777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure()->DeleteAllEvents(true);
        List expected;
        const long long nSortsBefore = MidiMeasureSortCount();
        for (int i = 0; i < c.nEvents; ++i) {
            const int nOffset = static_cast<int>(random() % static_cast<unsigned>(c.nOffsets)) * 40;
            const unsigned nKind = random() % 10;
            if (nKind < 4 || c.nOffsets == 1) {
                append(expected, AddProgram(nOffset), false);
            }
            if (nKind < 7 || c.nOffsets == 1) {
                const int nDuration = static_cast<int>(random() % 3) * 10 * (c.nOffsets > 1 ? 1 : 0);
                CMidiNote* pNote = AddNote(nOffset, nDuration);
                const CMidiTrackEvent* pEnd = pNote->GetEndEvent();
                ASSERT_NE(pEnd, nullptr);
                append(expected, pNote, false);
                append(expected, pEnd, true);
                expected.remove(pEnd);
                auto it = std::next(std::find(expected.begin(), expected.end(), pNote));
                while (it != expected.end() && MidiEventPlayedOrder(*it, pEnd))
                    ++it;
                expected.insert(it, pEnd);
            } else if (nKind == 7) {
                append(expected, Add(new CMidiMetaEOT(NextId()), nOffset), false);
            } else if (nKind == 8 && c.bControllers) {
                append(expected, AddSustain(nOffset, static_cast<int>(random() % 128)), false);
            } else {
                append(expected, Add(new CMidiMetaText(NextId(), 0x01), nOffset), false);
            }
            ASSERT_EQ(Events(), std::vector<const CMidiTrackEvent*>(expected.begin(), expected.end()))
                << "after step " << i;
        }
        if (c.nMaxSorts >= 0)
            EXPECT_LE(MidiMeasureSortCount() - nSortsBefore, c.nMaxSorts) << "whole-list sorts";
    }
}

} // namespace midi_order_test
