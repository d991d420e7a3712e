// Measures: performance-group registration, rendering clean-up (duplicate
// tempos, overlapping notes), lyrics, searches and placement after an event.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;

// Rendering only counts its calls and generates nothing. The tests place the generated events
// themselves, so what changes in RenderGroups is the work of the measure and not of a group.
class PlainGroup : public CMidiNoteGroup
{
public:
    explicit PlainGroup(int nKind = MIDIGROUP_SLUR) : CMidiNoteGroup(nKind, -1) {}
    void Render(CMidiMeasure*) override { ++m_nRenders; }
    int m_nRenders = 0;
};

class MidiMeasures : public ::testing::Test
{
protected:
    // One part with two systems and two tracks. Measure(n) picks from track 1, as track 0 is the
    // conductor track.
    MidiMeasures() : m_doc(1, 2, 2) {}

    CMidi& Midi() { return m_doc.Midi(); }
    CMidiMeasure* Measure(int n) { return Midi().GetPart(0)->GetTrack(1)->GetMeasure(n); }
    // The generator decides how rendering sees the note: null makes it a plain note, a group makes
    // it a generated one. The key is 60 throughout, so notes from this helper can collide with one
    // another.
    CMidiNote* AddNote(CMidiMeasure* pMeasure, int nOffset, int nDuration, CMidiInstrument* pInstrument,
                       CMidiNoteGroup* pGenerator = nullptr)
    {
        auto* pNote = new CMidiNote(Midi().NextObjectId(), 60, 100, nOffset, nDuration);
        pNote->SetInstrument(pInstrument);
        pNote->SetGeneratingGroup(pGenerator);
        pMeasure->AddEvent(pNote);
        return pNote;
    }

    // Generated events forget a group that a test is about to destroy.
    void ReleaseGenerated(CMidiNoteGroup* pGroup)
    {
        // The groups are locals of a test while the document is a fixture member and outlives
        // them, so an event left pointing to a group would dangle. The walk covers the whole part
        // because an event may be listed in another track than the one it was added to, as tempos
        // are.
        CMidiPart* pPart = Midi().GetPart(0);
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            for (CMidiMeasure* m = pPart->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNext()) {
                for (CMidiTrackEvent* pEvent : m->GetEvents()) {
                    if (pEvent->GetGeneratingGroup() == pGroup)
                        pEvent->SetGeneratingGroup(nullptr);
                }
            }
        }
    }

    MidiModelFixtureDoc m_doc;
};

TEST_F(MidiMeasures, GroupRegistrationIsTwoWayAndOnce)
{
    PlainGroup group;
    EXPECT_TRUE(Measure(0)->AddGroup(&group));
    // A second registration is refused from either side, by the measure here and by the group in
    // the next line, and the measure's list keeps one entry.
    EXPECT_FALSE(Measure(0)->AddGroup(&group));
    EXPECT_FALSE(group.AddMeasure(Measure(0)));
    EXPECT_EQ(Measure(0)->GetGroups().size(), 1u);
    EXPECT_TRUE(group.HasMeasure(Measure(0)));

    // Groups of a measure stay in kind order.
    PlainGroup first(MIDIGROUP_VELOCITY_AS_MOD);
    EXPECT_TRUE(first.AddMeasure(Measure(0)));
    // It was registered second and still comes first, so the list is ordered by kind and not by
    // time of registration.
    EXPECT_EQ(Measure(0)->GetGroups().front(), &first);

    // Removal through the measure must also clear the group's side, and DetachMeasure below must
    // clear the measure's. A one-sided removal would leave a pointer to a group that ends with
    // this test.
    EXPECT_TRUE(Measure(0)->RemoveGroup(&group));
    EXPECT_FALSE(group.HasMeasure(Measure(0)));
    EXPECT_EQ(Measure(0)->GetGroups().size(), 1u);
    EXPECT_TRUE(first.DetachMeasure(Measure(0)));
    EXPECT_TRUE(Measure(0)->GetGroups().empty());
}

TEST_F(MidiMeasures, NotesRegisterTheirGroupInTheirMeasures)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    PlainGroup group;
    CMidiNote* a = AddNote(Measure(0), 0, 60, pInstrument);
    CMidiNote* b = AddNote(Measure(0), 120, 60, pInstrument);
    CMidiNote* c = AddNote(Measure(1), 0, 60, pInstrument);
    EXPECT_TRUE(group.AddNote(a));
    EXPECT_FALSE(group.AddNote(a));
    group.AddNote(b);
    group.AddNote(c);
    // Two notes lie in the first measure, yet it is listed once. The measures follow from the
    // notes and are not registered by hand here.
    EXPECT_EQ(group.GetRegisteredMeasures(), (std::vector<CMidiMeasure*>{Measure(0), Measure(1)}));
    EXPECT_EQ(group.GetStartTime(), 0);
    group.RemoveNote(a); // b keeps the first measure registered
    EXPECT_TRUE(group.HasMeasure(Measure(0)));
    // This was the last note of the group in the first measure, so the measure is dropped. Only c
    // remains, and the start time moves to the second measure: one 4/4 measure of 480 ticks.
    group.RemoveNote(b);
    EXPECT_FALSE(group.HasMeasure(Measure(0)));
    EXPECT_TRUE(Measure(0)->GetGroups().empty());
    EXPECT_EQ(group.GetStartTime(), 480);
    // A measure that goes leaves its groups.
    CMidiTrack* pTrack = Midi().GetPart(0)->GetTrack(1);
    // The measure takes its note with it, so the group must lose both the measure and the note c,
    // or it would keep pointers to them.
    pTrack->RemoveMeasure(Measure(1), false, true);
    EXPECT_TRUE(group.GetRegisteredMeasures().empty());
    EXPECT_TRUE(group.GetNotes().empty());
}

TEST_F(MidiMeasures, RenderingKeepsTheLastGeneratedTempoOfEveryRun)
{
    PlainGroup group;
    auto addTempo = [this](int nOffset, CMidiNoteGroup* pGenerator, int nValue) {
        auto* pTempo = new CMidiTempo(Midi().NextObjectId());
        pTempo->SetValue(nValue);
        pTempo->SetTimes(nOffset, nOffset);
        pTempo->SetGeneratingGroup(pGenerator);
        Measure(0)->AddEvent(pTempo);
        return pTempo;
    };
    // Tempo events always sit in the first measure of their system.
    CMidiMeasure* pConductor = Midi().GetPart(0)->GetSystem(0)->GetFirstMeasure();
    // The group is registered with the conductor measure, where the tempos end up, and not with
    // Measure(0), through which they are added. RenderGroups only concerns the groups of the
    // measure it is called on.
    pConductor->AddGroup(&group);
    // At offset 0 the generated values 1 and 2 meet, and 2 stays. At 240 the plain 3 stands beside
    // the generated 4 and 5, and 3 and 5 stay. The pointers to 1 and 4 are not kept, as those
    // events are expected to go.
    addTempo(0, &group, 1);
    CMidiTempo* pKept0 = addTempo(0, &group, 2);
    CMidiTempo* pPlain = addTempo(240, nullptr, 3);
    addTempo(240, &group, 4);
    CMidiTempo* pKept240 = addTempo(240, &group, 5);
    pConductor->RenderGroups();
    EXPECT_EQ(group.m_nRenders, 1);
    std::vector<int> values;
    for (CMidiTrackEvent* pEvent : pConductor->GetEvents()) {
        if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
            values.push_back(pTempo->GetMicrosecondsPerQuarter());
    }
    EXPECT_EQ(values, (std::vector<int>{2, 3, 5}));
    // Rendering must leave the survivors in place as the same objects, not replace them with equal
    // ones.
    EXPECT_EQ(pKept0->GetMeasure(), pConductor);
    EXPECT_EQ(pPlain->GetMeasure(), pConductor);
    EXPECT_EQ(pKept240->GetMeasure(), pConductor);
    ReleaseGenerated(&group);
}

TEST_F(MidiMeasures, GeneratedNoteYieldsToAPlainNoteOfTheSameKey)
{
    miditest::FakeStaff staff;
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    // Both instruments are bound to one staff, in slots 0 and 1, because the clean-up tells voices
    // apart by slot.
    pInstrument->SetStaff(&staff, 0);
    PlainGroup trill(MIDIGROUP_TRILL);
    for (int m = 0; m < 2; ++m)
        Measure(m)->AddGroup(&trill);
    // Starts inside the plain note and outlasts it: it starts where that ends.
    AddNote(Measure(0), 0, 240, pInstrument);
    // It sounds from 120 to 360 and the plain note ends at 240. The start moves to 240 and the
    // duration shrinks from 240 to 120, so the end stays at 360.
    CMidiNote* pShortened = AddNote(Measure(0), 120, 240, pInstrument, &trill);
    // Lies within the plain note: nothing is left of it.
    AddNote(Measure(1), 0, 240, pInstrument);
    // It runs from 60 to 180 inside the plain note's 0 to 240. Only the id is kept, as the note
    // should be gone after rendering.
    const int nSwallowedId = AddNote(Measure(1), 60, 120, pInstrument, &trill)->GetId();
    // Another voice slot of the staff does not collide.
    CMidiInstrument* pOtherVoice = m_doc.Instruments().CreateInstrument();
    pOtherVoice->SetStaff(&staff, 1);
    // Its span of 60 to 160 would also lie within the plain note of this measure, so only the
    // other slot saves it.
    CMidiNote* pKept = AddNote(Measure(0), 60, 100, pOtherVoice, &trill);
    for (int m = 0; m < 2; ++m)
        Measure(m)->RenderGroups();
    EXPECT_EQ(pShortened->GetPlayedOffset(), 240);
    EXPECT_EQ(pShortened->GetPlayedDuration(), 120);
    EXPECT_EQ(pShortened->GetNotatedOffset(), 120); // only the played pair moves
    EXPECT_EQ(Measure(1)->FindEventById(nSwallowedId), nullptr);
    EXPECT_EQ(pKept->GetPlayedOffset(), 60);
    ReleaseGenerated(&trill);
    // The instruments belong to the document and outlive the local staff, so both are unbound
    // before it goes.
    pInstrument->SetStaff(nullptr, -1);
    pOtherVoice->SetStaff(nullptr, -1);
}

TEST_F(MidiMeasures, LyricsOfAnUnlinkedMeasure)
{
    auto addLyric = [this](int nOffset, const char* pszText) {
        auto* pLyric = new CMidiLyricText(Midi().NextObjectId());
        pLyric->SetText(CString(pszText));
        pLyric->SetTimes(nOffset, nOffset);
        Measure(0)->AddEvent(pLyric);
    };
    // The last character gives the kind and is cut from the text: "la-" becomes "la" with '-'. The
    // lyric at 480 stands at the end of the measure, which no longer belongs to it, so two entries
    // remain.
    addLyric(0, "la-");
    addLyric(240, "lu ");
    addLyric(480, "past");
    const std::vector<MidiLyricEntry> lyrics = Measure(0)->GetLyrics();
    ASSERT_EQ(lyrics.size(), 2u);
    ASSERT_EQ(lyrics[0].size(), 1u);
    EXPECT_EQ(lyrics[0][0].m_syllable.m_strText, CString("la"));
    // The first index picks the entry in time, the second the lyric line within it.
    EXPECT_EQ(lyrics[0][0].m_syllable.m_chKind, '-');
    EXPECT_EQ(lyrics[1][0].m_nTime, 240);
    EXPECT_EQ(lyrics[1][0].m_syllable.m_chKind, ' ');
}

TEST_F(MidiMeasures, SearchesInListOrder)
{
    CMidiMeasure* pMeasure = Measure(0);
    CMidiTrackEvent* a = pMeasure->InsertNewEvent(Midi().NextObjectId(), 10, MIDI_STATUS_META, 0x01);
    CMidiTrackEvent* b = pMeasure->InsertNewEvent(Midi().NextObjectId(), 20, MIDI_STATUS_META, 0x06);
    CMidiTrackEvent* c = pMeasure->InsertNewEvent(Midi().NextObjectId(), 30, MIDI_STATUS_META, 0x01);
    // Null asks for the end of the list from which the search sets out: the first event going
    // forward, the last going back.
    EXPECT_EQ(pMeasure->GetNextEvent(nullptr), a);
    EXPECT_EQ(pMeasure->GetNextEvent(c), nullptr);
    EXPECT_EQ(pMeasure->GetPreviousEvent(nullptr), c);
    EXPECT_EQ(pMeasure->GetPreviousEvent(a), nullptr);
    // The event between them has the same status but type 0x06, so it is passed over in both
    // directions.
    EXPECT_EQ(pMeasure->FindNextEvent(a, MIDI_STATUS_META, 0x01), c);
    EXPECT_EQ(pMeasure->FindPreviousEvent(c, MIDI_STATUS_META, 0x01), a);
    EXPECT_EQ(pMeasure->FindEventAtOrAfter(11, MIDI_STATUS_META, 0x01), c);
    EXPECT_EQ(pMeasure->FindFirstEventAtOrAfter(11, 0), b);
    // Searches before a time leave out that time: c stands at 30 itself and is not found, while a
    // search at or after a time would include it.
    EXPECT_EQ(pMeasure->FindLastBefore(30, MIDI_STATUS_META, 0x01), a);
    EXPECT_EQ(pMeasure->FindLastEventBefore(30, 0), b);
    EXPECT_EQ(pMeasure->FindEventById(b->GetId()), b);
    // Placing after an event starts the search behind it.
    b->SetTimes(5, 5);
    // With its new time 5, b belongs before a at 10. As the search starts behind a, b is listed
    // after it and the list is out of time order until SortEvents puts b first.
    pMeasure->InsertEventSorted(b, a);
    EXPECT_EQ(pMeasure->GetNextEvent(a), b);
    pMeasure->SortEvents();
    EXPECT_EQ(pMeasure->GetNextEvent(nullptr), b);
}

TEST_F(MidiMeasures, PlainEventsAreListedAsAddedEventsAre)
{
    // A controller put before a later event is sorted in; one held by
    // another measure moves there; the track counts the instrument of each.
    // The same with the offsets given.
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    CMidiTrack* pTrack = Midi().GetPart(0)->GetTrack(1);
    CMidiTrackEvent* pLater = Measure(0)->InsertNewEvent(Midi().NextObjectId(), 300, MIDI_STATUS_META, 0x01);
    // Only the difference matters below, so the check does not depend on uses the track already
    // had.
    const int nUsesBefore = pTrack->GetInstrumentUseCount(pInstrument);
    auto* pControl = new CMidiControlEvent(Midi().NextObjectId());
    pControl->SetInstrument(pInstrument);
    pControl->SetTimes(100, 100);
    // The flag is false for an event that no measure holds yet and true, as below, for one that
    // another measure holds.
    Measure(0)->AddPlainEvent(pControl, false);
    EXPECT_EQ(pControl->GetMeasure(), Measure(0));
    EXPECT_EQ(Measure(0)->GetNextEvent(nullptr), pControl);
    EXPECT_EQ(Measure(0)->GetNextEvent(pControl), pLater);
    EXPECT_EQ(pTrack->GetInstrumentUseCount(pInstrument), nUsesBefore + 1);

    Measure(1)->AddPlainEvent(pControl, true);
    EXPECT_EQ(pControl->GetMeasure(), Measure(1));
    EXPECT_EQ(Measure(0)->GetEventCount(), 1);
    EXPECT_EQ(Measure(1)->GetNextEvent(nullptr), pControl);
    // Both measures are in one track, so the move takes one use away and adds one. Counting
    // without taking away would show two here.
    EXPECT_EQ(pTrack->GetInstrumentUseCount(pInstrument), nUsesBefore + 1);

    // Timed on the way in: a new one and one moved back both take the offset.
    auto* pNew = new CMidiControlEvent(Midi().NextObjectId());
    // No times were set on this event; the call writes both the notated and the played offset.
    // With the later event at 300, the first measure must end up in the order 200, 300, 400.
    Measure(0)->AddPlainEventAt(pNew, 400);
    Measure(0)->AddPlainEventAt(pControl, 200);
    for (CMidiTrackEvent* p : {static_cast<CMidiTrackEvent*>(pNew), static_cast<CMidiTrackEvent*>(pControl)}) {
        EXPECT_EQ(p->GetMeasure(), Measure(0));
        EXPECT_EQ(p->GetNotatedOffset(), p->GetPlayedOffset());
    }
    EXPECT_EQ(pNew->GetPlayedOffset(), 400);
    EXPECT_EQ(pControl->GetPlayedOffset(), 200);
    EXPECT_EQ(Measure(1)->GetEventCount(), 0);
    EXPECT_EQ(Measure(0)->GetNextEvent(nullptr), pControl);
    EXPECT_EQ(Measure(0)->GetNextEvent(pControl), pLater);
    EXPECT_EQ(Measure(0)->GetNextEvent(pLater), pNew);
}

TEST_F(MidiMeasures, NotesAddedAtAnOffsetEndBehindIt)
{
    // A note just made, and one held by another measure (with its end):
    // both stand at the offset in this measure with their end behind them.
    for (const bool bHeld : {false, true}) {
        // The duration of 30 puts the end at 150 once the note stands at 120. In the second pass
        // the note first joins the other measure with its end, so the end has to move along.
        auto* pNote = new CMidiNote(Midi().NextObjectId(), 60, 100, 0, 30);
        if (bHeld)
            Measure(1)->AddEvent(pNote);
        Measure(0)->AddNewNoteAt(pNote, 120);
        EXPECT_EQ(pNote->GetMeasure(), Measure(0)) << bHeld;
        EXPECT_EQ(pNote->GetPlayedOffset(), 120) << bHeld;
        EXPECT_EQ(pNote->GetNotatedOffset(), 120) << bHeld;
        ASSERT_NE(pNote->GetOwnEndEvent(), nullptr) << bHeld;
        EXPECT_EQ(pNote->GetOwnEndEvent()->GetMeasure(), Measure(0)) << bHeld;
        EXPECT_EQ(pNote->GetOwnEndEvent()->GetPlayedOffset(), 150) << bHeld;
        EXPECT_EQ(Measure(0)->GetNextEvent(pNote), pNote->GetOwnEndEvent()) << bHeld;
        // In the second pass this shows that neither the note nor its end was left behind.
        EXPECT_EQ(Measure(1)->GetEventCount(), 0) << bHeld;
        // The note goes before the next pass; otherwise two notes would stand at 120 and the check
        // of the following event could meet the wrong one.
        Measure(0)->RemoveEvent(pNote, true);
    }
}

// A note just made, added at an offset, must build what the general add of
// the same note with its times builds: the list, the end and its owner, the
// track's instrument counts, and an order state that later steps agree with.
// Twin tracks take the same earlier events and the same later step.
TEST(MidiMeasureNewNote, AddedAtAnOffsetItBuildsWhatTheGeneralAddBuilds)
{
    auto text = [](CMidiMeasure* m, int nOffset) {
        m->InsertNewEvent(m->GetMidi()->NextObjectId(), nOffset, MIDI_STATUS_META, 0x01);
    };
    // The helpers set no instrument, so the counts compared at the end come from the tested note
    // alone.
    auto note = [](CMidiMeasure* m, int nKey, int nOffset, int nDuration) {
        auto* p = new CMidiNote(m->GetMidi()->NextObjectId(), nKey, 90, nOffset, nDuration);
        m->AddEvent(p);
        return p;
    };
    auto control = [](CMidiMeasure* m, int nController, int nOffset) {
        auto* p = new CMidiControlEvent(m->GetMidi()->NextObjectId());
        p->SetController(nController);
        p->SetTimes(nOffset, nOffset);
        m->AddEvent(p);
    };
    // A step receives the measure and the tested note. Steps run before the note exists get null
    // there and must not use it.
    struct Named
    {
        const char* name;
        std::function<void(CMidiMeasure*, CMidiNote*)> step;
    };
    // The lists the new note can meet: nothing, events before, at and after 120, and lists whose
    // order is not settled.
    const std::vector<Named> befores = {
        {"empty", [](CMidiMeasure*, CMidiNote*) {}},
        {"text at its offset", [&](CMidiMeasure* m, CMidiNote*) { text(m, 120); }},
        {"earlier note", [&](CMidiMeasure* m, CMidiNote*) { note(m, 50, 0, 60); }},
        {"later text", [&](CMidiMeasure* m, CMidiNote*) { text(m, 300); }},
        {"a note ending at its offset", [&](CMidiMeasure* m, CMidiNote*) { note(m, 52, 60, 60); }},
        {"sustain at its offset", [&](CMidiMeasure* m, CMidiNote*) { control(m, 64, 120); }},
        {"controller at its offset after a text",
         [&](CMidiMeasure* m, CMidiNote*) {
             text(m, 120);
             control(m, 7, 120);
         }},
        {"a moved event left to place",
         [&](CMidiMeasure* m, CMidiNote*) {
             text(m, 100);
             text(m, 200);
             // The event moves from 100 to 250 without being placed again, so it still stands
             // before the one at 200 when the new note arrives.
             m->GetEvents().front()->SetTimes(250, 250);
         }},
        {"order broken by a sort-free move",
         [&](CMidiMeasure* m, CMidiNote*) {
             CMidiNote* p = note(m, 50, 0, 30);
             text(m, 200);
             // The note jumps behind the text at 200 without a sort, and the next text is then
             // inserted into a list already out of order.
             p->SetTimes(210, 210);
             text(m, 100);
         }},
    };
    // Two lists can look alike and still differ in what they remember about their order. These
    // steps sort, insert, resize or remove after the add, so such a difference becomes visible.
    const std::vector<Named> afters = {
        {"nothing", [](CMidiMeasure*, CMidiNote*) {}},
        {"sorted", [](CMidiMeasure* m, CMidiNote*) { m->SortEvents(); }},
        {"program change at its offset",
         [](CMidiMeasure* m, CMidiNote*) {
             auto* p = new CMidiProgramChange(m->GetMidi()->NextObjectId());
             p->SetTimes(120, 120);
             m->AddEvent(p);
         }},
        {"note at its offset", [&](CMidiMeasure* m, CMidiNote*) { note(m, 64, 120, 10); }},
        {"length set by the track", [](CMidiMeasure* m, CMidiNote* p) { m->GetTrack()->SetNoteDuration(p, 60); }},
        {"length set, then an earlier text",
         [&](CMidiMeasure* m, CMidiNote* p) {
             m->GetTrack()->SetNoteDuration(p, 60);
             // The text at 150 falls between the note and its end at 180, so it is placed rightly
             // only if the list took notice of the moved end.
             text(m, 150);
         }},
        {"removed", [](CMidiMeasure* m, CMidiNote* p) { m->RemoveEvent(p, true); }},
    };
    // The list with each end's owner, the track's counts of the instrument.
    auto describe = [](CMidiMeasure* m, const CMidiInstrument* pInstrument) {
        std::string str;
        std::vector<const CMidiTrackEvent*> events(m->GetEvents().begin(), m->GetEvents().end());
        for (const CMidiTrackEvent* p : events) {
            str += std::to_string(p->GetStatus()) + "@" + std::to_string(p->GetPlayedOffset()) + "/" +
                   std::to_string(p->GetNotatedOffset());
            if (auto* pEnd = dynamic_cast<const CMidiDurationEndEvent*>(p)) {
                const auto it = std::find(events.begin(), events.end(), pEnd->GetOwner());
                str += ">" + std::to_string(it - events.begin());
            }
            str += ' ';
        }
        const CMidiTrack* pTrack = m->GetTrack();
        return str + "uses " + std::to_string(pTrack->GetInstrumentUseCount(pInstrument)) + "/" +
               std::to_string(pTrack->GetNoteUseCount(pInstrument));
    };
    // Nine beginnings times seven endings give 63 pairs, each with a fresh document, so no state
    // passes from one pair to the next.
    for (const Named& before : befores) {
        for (const Named& after : afters) {
            SCOPED_TRACE(std::string(before.name) + ", then " + after.name);
            miditest::MidiModelFixtureDoc doc(1, 1, 3);
            CMidiInstrument* pInstrument = doc.Instruments().CreateInstrument();
            std::string results[2];
            for (int n = 0; n < 2; ++n) {
                // Tracks 1 and 2 are the twins. They can share one instrument because describe
                // reads the counts of a single track.
                CMidiMeasure* m = doc.Midi().GetPart(0)->GetTrack(1 + n)->GetMeasure(0);
                before.step(m, nullptr);
                auto* pNote = new CMidiNote(doc.Midi().NextObjectId(), MIDI_STATUS_NOTE_ON);
                pNote->SetInstrument(pInstrument);
                // The first twin takes the short way, the second sets both times and uses the
                // general add. Up to here both have gone through the same steps.
                if (n == 0) {
                    m->AddNewNoteAt(pNote, 120);
                } else {
                    pNote->SetTimes(120, 120);
                    m->AddEvent(pNote);
                }
                after.step(m, pNote);
                results[n] = describe(m, pInstrument);
            }
            EXPECT_EQ(results[0], results[1]);
        }
    }
}

// The first instrument of a note just made is counted as SetInstrument
// counts it, and a note that is not just made takes it as SetInstrument
// does: checked on twin tracks by the note, its piece, the instruments'
// and the track's counts.
TEST(MidiMeasureNewNote, AFirstInstrumentIsCountedAsAnySetInstrument)
{
    // The flags describe the state of the note before the instrument is given. Only the first two
    // cases use a note with no instrument, measure or piece.
    struct Case
    {
        const char* name;
        bool bOldInstrument;
        bool bInMeasure;
        bool bWithPiece;
        bool bNullInstrument;
    };
    const Case cases[] = {
        {"note just made", false, false, false, false},
        {"no instrument given", false, false, false, true},
        {"instrument before", true, false, false, false},
        {"in a measure", false, true, false, false},
        {"in a measure with an instrument before", true, true, false, false},
        {"with a next piece", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        miditest::MidiModelFixtureDoc doc(1, 2, 3);
        CMidiInstrument* pOld = doc.Instruments().CreateInstrument();
        CMidiInstrument* pNew = doc.Instruments().CreateInstrument();
        std::string results[2];
        for (int n = 0; n < 2; ++n) {
            CMidiTrack* pTrack = doc.Midi().GetPart(0)->GetTrack(1 + n);
            auto* pNote = new CMidiNote(doc.Midi().NextObjectId(), 60, 90, 0, 10);
            CMidiNote* pPiece = nullptr;
            // An old instrument is set before the note enters a measure, so the track has counted
            // it by the time the new one replaces it.
            if (c.bOldInstrument)
                pNote->SetInstrument(pOld);
            if (c.bInMeasure)
                pTrack->GetMeasure(0)->AddEvent(pNote);
            if (c.bWithPiece) {
                pPiece = new CMidiNote(doc.Midi().NextObjectId(), 60, 90, 0, 10);
                pNote->SetNextPiece(pPiece);
            }
            CMidiInstrument* pGiven = c.bNullInstrument ? nullptr : pNew;
            if (n == 0)
                pNote->SetFirstInstrument(pGiven);
            else
                pNote->SetInstrument(pGiven);
            auto index = [&](const CMidiInstrument* p) { return p == pNew ? 2 : p == pOld ? 1 : 0; };
            // The note just made should give "2 -1 0 1 0 0 0": the new instrument, no piece, no
            // use of the old one, one of the new, and zeros for the track, as the note is in no
            // measure.
            results[n] = std::to_string(index(pNote->GetInstrument())) + " " +
                         std::to_string(pPiece ? index(pPiece->GetInstrument()) : -1) + " " +
                         std::to_string(pOld->GetUseCount()) + " " + std::to_string(pNew->GetUseCount()) + " " +
                         std::to_string(pTrack->GetInstrumentUseCount(pNew)) + " " +
                         std::to_string(pTrack->GetNoteUseCount(pNew)) + " " +
                         std::to_string(pTrack->GetInstrumentUseCount(pOld));
            // Both twins share the two instruments, so the first must give back its uses before
            // the second is measured. The piece is unlinked before it is deleted, so the note does
            // not keep a pointer to it.
            if (pPiece) {
                pNote->SetNextPiece(nullptr);
                delete pPiece;
            }
            // A listed note is deleted through its measure, which drops it from the list and the
            // counts; a loose one is deleted directly.
            if (c.bInMeasure)
                pTrack->GetMeasure(0)->RemoveEvent(pNote, true);
            else
                delete pNote;
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST_F(MidiMeasures, RemovingADetachedEventOnlyDeletesWhenAsked)
{
    auto* pEvent = new CMidiTempo(Midi().NextObjectId());
    // True does not mean the event was found: one that no measure holds gives true as well. The
    // false below is for an event that another measure holds.
    EXPECT_TRUE(Measure(0)->RemoveEvent(pEvent, false)); // not in the list: nothing happens
    CMidiMeasure* pFirst = Midi().GetPart(0)->GetSystem(0)->GetFirstMeasure();
    pFirst->AddEvent(pEvent);
    // An event of another measure is never deleted through this one.
    EXPECT_FALSE(Measure(1)->RemoveEvent(pEvent, true));
    EXPECT_EQ(pEvent->GetMeasure(), pFirst);
    EXPECT_TRUE(pFirst->RemoveEvent(pEvent, true));
    EXPECT_EQ(pFirst->GetEventCount(), 0);
}

// A score measure with note columns, for the karaoke view.
class ColumnMeasure : public CScoreSyncObject, public IMidiScoreMeasure
{
public:
    void SetKeySignature(EditTransaction*, int nCount, int nKind, int) override
    {
        m_nCount = nCount;
        m_nKind = nKind;
    }
    void Relayout(EditTransaction*) override {}
    void MakeRepeatLast(EditTransaction*, bool) override {}
    std::vector<MidiScoreNoteColumn> GetNoteColumns() override { return m_columns; }
    bool IsWholeSelected() const override { return false; }

    std::vector<MidiScoreNoteColumn> m_columns;
    // The start value -1 is neither of the expected results, so a call that does not arrive is
    // noticed.
    int m_nCount = -1;
    int m_nKind = -1;
};

TEST_F(MidiMeasures, LinkedLyricsComeFromTheNoteColumns)
{
    // A quarter is 43008 units on the score side and 120 ticks here, so a time of 3 * kQuarter
    // must come back as 360.
    constexpr std::uint32_t kQuarter = 43008;
    ColumnMeasure scoreMeasure;
    auto column = [](std::uint32_t time, std::uint32_t duration, std::vector<const char*> texts) {
        MidiScoreNoteColumn c;
        c.time = time;
        c.shortestDuration = duration;
        for (const char* psz : texts) {
            LyricEntry line;
            line.m_strText = psz;
            c.lyrics.push_back(line);
        }
        return c;
    };
    // The first column yields one entry with two lines, the second yields none. The third starts
    // at 360 and would last 240 ticks, but is cut to the 120 left in the measure. The fourth
    // starts at 480, the end, and is dropped.
    scoreMeasure.m_columns = {
        column(0, kQuarter, {"one", "uno"}),
        column(kQuarter, kQuarter, {}),              // no lyric
        column(3 * kQuarter, 2 * kQuarter, {"cut"}), // runs past the end
        column(4 * kQuarter, kQuarter, {"after"}),   // starts at the end
    };
    Measure(0)->SetScorePartner(&scoreMeasure);
    const std::vector<MidiLyricEntry> lyrics = Measure(0)->GetLyrics();
    ASSERT_EQ(lyrics.size(), 2u);
    ASSERT_EQ(lyrics[0].size(), 2u);
    EXPECT_EQ(lyrics[0][1].m_syllable.m_strText, CString("uno"));
    EXPECT_EQ(lyrics[0][0].m_nDuration, 120);
    EXPECT_EQ(lyrics[1][0].m_nTime, 360);
    EXPECT_EQ(lyrics[1][0].m_nDuration, 120);

    // A linked measure changes its key through the score measure.
    Measure(0)->ChangeKeySignature(&m_doc.Transaction(), -3, 0);
    // The sign does not reach the score measure as such: -3 arrives as a count of 3 with kind
    // 0x20.
    EXPECT_EQ(scoreMeasure.m_nCount, 3);
    EXPECT_EQ(scoreMeasure.m_nKind, 0x20);
    // The score measure is a local and the document outlives it, so the link is cut first.
    Measure(0)->SetScorePartner(nullptr);
}

TEST_F(MidiMeasures, KeySignatureChangeIsUndoable)
{
    EditTransaction& tx = m_doc.Transaction();
    tx.Begin(44120);
    // Null tells that there was no key signature to change and a new event was inserted; the
    // second call returns the existing event it changed. The two groups make two steps for undo.
    EXPECT_EQ(Measure(1)->ChangeKeySignature(&tx, 2, 1), nullptr); // inserted
    tx.End();
    CMidiMetaKeySignature* pKey = Measure(1)->GetKeySignature(false);
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetKey(), 2);
    EXPECT_EQ(pKey->GetMode(), 1);
    EXPECT_EQ(Measure(0)->GetKeySignature(false), nullptr);

    tx.Begin(44120);
    EXPECT_EQ(Measure(1)->ChangeKeySignature(&tx, -1, 0), pKey);
    tx.End();
    EXPECT_EQ(pKey->GetKey(), -1);
    ASSERT_TRUE(m_doc.Undo());
    // The first undo restores the value in the same event, so pKey is still good here. The second
    // removes the event, and from then on only a lookup is used.
    EXPECT_EQ(pKey->GetKey(), 2);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Measure(1)->GetKeySignature(false), nullptr);
}

TEST_F(MidiMeasures, TrackInsertedUndoablyGetsAMeasurePerSystem)
{
    CMidiPart* pPart = Midi().GetPart(0);
    // Earlier hints are dropped so that the front one below comes from the insertion.
    m_doc.Hints().clear();
    CMidiTrack* pTrack = pPart->InsertTrackUndoable(&m_doc.Transaction(), 1, CString("Horn"));
    ASSERT_NE(pTrack, nullptr);
    EXPECT_EQ(pTrack->GetIndex(), 1);
    EXPECT_EQ(CString(pTrack->GetName()), CString("Horn"));
    EXPECT_EQ(pTrack->GetMeasureCount(), 2);
    // The system's slot 1 and the track's measure must be the same object, since the measures are
    // reached both by system and by track.
    EXPECT_EQ(pPart->GetSystem(1)->GetMeasureAt(1), pTrack->GetMeasure(1));
    // No group is opened here: the call makes its own, and a single undo takes back the track
    // together with its measures.
    EXPECT_EQ(m_doc.History().Count(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), 44170);
    EXPECT_EQ(m_doc.HintCodes().front(), MIDIHINT_TRACK_INSERTED);
    // The id is kept because the track is looked up again after undo and redo; the old pointer is
    // not used past this line.
    const int nId = pTrack->GetId();
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pPart->FindTrackById(nId), nullptr);
    EXPECT_EQ(pPart->GetTrackCount(), 2);
    // Undo must close the gap in the systems too, or they would keep a slot without a track.
    EXPECT_EQ(pPart->GetSystem(1)->GetSlotCount(), 2);
    ASSERT_TRUE(m_doc.Redo());
    ASSERT_NE(pPart->FindTrackById(nId), nullptr);
    EXPECT_EQ(pPart->FindTrackById(nId)->GetMeasureCount(), 2);
}

} // namespace
