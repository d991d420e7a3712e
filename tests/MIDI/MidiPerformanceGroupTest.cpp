// Performance-group plumbing: which group plays a note that several
// ornaments share, and the owned lists of generated notes and events.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiAddingGroups.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTempoEvents.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;

// A group that has a kind and renders nothing, so the outcome depends only on the kinds and on the
// order in which groups join a note.
class KindGroup : public CMidiNoteGroup
{
public:
    explicit KindGroup(int nKind) : CMidiNoteGroup(nKind, -1) {}
    void Render(CMidiMeasure*) override {}
};

// Generates notes on request; counts callbacks that reach it while idle.
class GeneratingGroup : public CMidiNormalNoteAddingGroup
{
public:
    GeneratingGroup() : CMidiNormalNoteAddingGroup(MIDIGROUP_TRILL, -1) {}
    void Render(CMidiMeasure* pMeasure) override
    {
        // Rendering here only deletes the group's own notes in the measure and adds none, which
        // lets a test watch deletions made while the group is busy.
        auto run = FindRun(pMeasure);
        DeleteRun(run.first, run.second, true);
    }
    void OnEventDeleted(CMidiTrackEvent* pEvent) override
    {
        // A callback while the group isn't busy means that someone else deleted the event. It is
        // counted before the base class is told, which takes the event off the owned list.
        if (!IsBusy())
            ++m_nIdleCallbacks;
        CMidiNormalNoteAddingGroup::OnEventDeleted(pEvent);
    }
    CMidiNote* Generate(CMidi& midi, CMidiMeasure* pMeasure, int nKey, int nOffset, int nLength)
    {
        auto* pNote = new CMidiNote(midi.NextObjectId(), nKey, 90, nOffset, nLength);
        // The note is tied to the group before it enters the measure, and Adopt then puts it on
        // the group's list of generated notes.
        pNote->SetGeneratingGroup(this);
        pMeasure->AddEvent(pNote);
        Adopt(pNote);
        return pNote;
    }
    using CMidiGeneratedList::DeleteOutside;
    int m_nIdleCallbacks = 0;
};

class TempoGroup : public CMidiNormalEventAddingGroup
{
public:
    TempoGroup() : CMidiNormalEventAddingGroup(MIDIGROUP_ACCELERANDO, -1) {}
    void Render(CMidiMeasure*) override {}
    CMidiTempo* Generate(CMidi& midi, CMidiMeasure* pMeasure, int nOffset)
    {
        auto* pTempo = new CMidiTempo(midi.NextObjectId());
        pTempo->SetPlayedOffset(nOffset);
        pTempo->SetNotatedOffset(nOffset);
        pTempo->SetGeneratingGroup(this);
        pMeasure->AddEvent(pTempo);
        Adopt(pTempo);
        return pTempo;
    }
};

class PerformanceGroups : public ::testing::Test
{
protected:
    PerformanceGroups() : m_doc(1, 2, 2) {}
    CMidi& Midi() { return m_doc.Midi(); }
    CMidiMeasure* Measure(int n) { return Midi().GetPart(0)->GetTrack(1)->GetMeasure(n); }
    // A note without a generating group, standing for one the user wrote.
    CMidiNote* Plain(CMidiMeasure* pMeasure, int nKey, int nOffset, int nLength)
    {
        auto* pNote = new CMidiNote(Midi().NextObjectId(), nKey, 100, nOffset, nLength);
        pMeasure->AddEvent(pNote);
        return pNote;
    }
    MidiModelFixtureDoc m_doc;
};

TEST_F(PerformanceGroups, TheFirstOrnamentOnANotePlaysIt)
{
    CMidiNote* pNote = Plain(Measure(0), 60, 0, 120);
    KindGroup trill(MIDIGROUP_TRILL), mordent(MIDIGROUP_MORDENT), glissando(MIDIGROUP_GLISSANDO),
        accent(MIDIGROUP_ACCENT), slur(MIDIGROUP_SLUR), outsider(MIDIGROUP_TURN);
    // The order of these calls is what is being tested: the trill joins first and so keeps the
    // mordent silent, while the accent and the slur play beside it.
    trill.AddNote(pNote);
    mordent.AddNote(pNote);
    glissando.AddNote(pNote);
    accent.AddNote(pNote);
    slur.AddNote(pNote);
    EXPECT_TRUE(pNote->IsInGroup(&trill));
    EXPECT_FALSE(pNote->IsInGroup(&mordent));
    EXPECT_TRUE(pNote->IsInGroup(&glissando)); // yields to styles only
    EXPECT_TRUE(pNote->IsInGroup(&accent));
    EXPECT_TRUE(pNote->IsInGroup(&slur));
    EXPECT_FALSE(pNote->IsInGroup(&outsider));
    // Membership itself is unchanged: adding again changes nothing.
    EXPECT_TRUE(pNote->HasGroup(&mordent));
    EXPECT_FALSE(mordent.AddNote(pNote));
    // The five are the groups added above; the outsider never joined, and the second try with the
    // mordent isn't counted.
    EXPECT_EQ(pNote->GetGroupCount(), 5);
    // Without the trill the mordent is first.
    trill.RemoveNote(pNote);
    // Removing the trill hands the note to the next one in joining order, with no need to add the
    // mordent again.
    EXPECT_TRUE(pNote->IsInGroup(&mordent));

    // A style that joined first silences even the glissando.
    CMidiNote* pOther = Plain(Measure(0), 62, 120, 120);
    KindGroup swing(MIDIGROUP_STYLE_SWING), slide(MIDIGROUP_GLISSANDO);
    swing.AddNote(pOther);
    slide.AddNote(pOther);
    EXPECT_FALSE(pOther->IsInGroup(&slide));
    EXPECT_TRUE(pOther->IsInGroup(&swing));
}

TEST_F(PerformanceGroups, GeneratedNotesDeletedElsewhereLeaveTheOwnedListAtOnce)
{
    GeneratingGroup group;
    // Two notes go into measure 0, at ticks 0-60 and 60-120, and a third into measure 1, so later
    // steps can remove them one by one in different ways.
    CMidiNote* a = group.Generate(Midi(), Measure(0), 60, 0, 60);
    CMidiNote* b = group.Generate(Midi(), Measure(0), 62, 60, 60);
    group.Generate(Midi(), Measure(1), 64, 0, 60);
    ASSERT_EQ(group.GetGenerated().size(), 3u);
    // Someone else deletes one: the group forgets it.
    Measure(0)->RemoveEvent(a, true);
    EXPECT_EQ(group.GetGenerated().size(), 2u);
    EXPECT_EQ(group.m_nIdleCallbacks, 1);
    // The overlap clean-up drops a generated note that lies within a plain
    // note of its key and voice.
    miditest::FakeStaff staff;
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    // Both notes get the same instrument on the same staff, which puts them in one voice. The
    // written note covers ticks 0-240 and b only 60-120, so b lies wholly inside it.
    pInstrument->SetStaff(&staff, 0);
    b->SetInstrument(pInstrument);
    Plain(Measure(0), 62, 0, 240)->SetInstrument(pInstrument);
    Measure(0)->ResolveNoteOverlaps();
    const auto& owned = group.GetGenerated();
    // By now b may only be compared as an address, since the clean-up has deleted the note behind
    // it.
    EXPECT_EQ(std::find(owned.begin(), owned.end(), b), owned.end());
    for (CMidiTrackEvent* p : owned)
        EXPECT_NE(p->GetMeasure(), nullptr);
    // The clean-up may have raised the counter, so the check after Render compares with this value
    // and not with 1.
    const int nCallbacks = group.m_nIdleCallbacks;
    // Its own deletions (busy) call nothing back.
    group.Render(Measure(1));
    EXPECT_EQ(group.m_nIdleCallbacks, nCallbacks);
    for (CMidiTrackEvent* p : group.GetGenerated())
        EXPECT_NE(p->GetMeasure(), Measure(1));
    // The staff is a local and is destroyed before the document, so the notes let go of the
    // instrument and the instrument of the staff while both still exist.
    for (CMidiTrackEvent* p : Measure(0)->GetEvents()) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(p))
            pNote->SetInstrument(nullptr);
    }
    pInstrument->SetStaff(nullptr, -1);
}

TEST_F(PerformanceGroups, GeneratedObjectsOutsideTheMeasuresGoAndPiecesGoAlong)
{
    GeneratingGroup group;
    CMidiNote* pLong = group.Generate(Midi(), Measure(0), 60, 400, 200); // crosses into the next measure
    CMidiTrack* pTrack = Midi().GetPart(0)->GetTrack(1);
    // The note runs from 400 to 600, so it is cut at the barline into pieces of 80 and 120 ticks.
    pTrack->SetNoteDuration(pLong, 200);
    ASSERT_NE(pLong->GetNextPiece(), nullptr);
    group.Generate(Midi(), Measure(1), 64, 200, 60);
    // Only notes that start in measure 0 are kept. The long note stays although its second piece
    // lies in measure 1, and it counts as one entry; the note at 200 in measure 1 goes.
    group.DeleteOutside({Measure(0)}, true);
    EXPECT_TRUE(group.GetGenerated().size() == 1u);
    // With no measures to keep, everything goes. The loop below looks through both measures
    // because the second piece of the long note could be left behind in measure 1.
    group.DeleteOutside({}, true);
    EXPECT_TRUE(group.GetGenerated().empty());
    for (CMidiMeasure* m : {Measure(0), Measure(1)}) {
        for (CMidiTrackEvent* p : m->GetEvents())
            EXPECT_NE(p->GetGeneratingGroup(), &group);
    }
    // These deletions were the group's own, made while it was busy, so none of them reached the
    // counter.
    EXPECT_EQ(group.m_nIdleCallbacks, 0);
}

TEST_F(PerformanceGroups, EventAddingGroupForgetsTempoDeletedElsewhereAndDeletesTheRestWhenDestroyed)
{
    CMidiMeasure* pConductor = Midi().GetPart(0)->GetTrack(0)->GetMeasure(0);
    // The conductor track may hold events of its own, so the end is compared with this count and
    // not with zero.
    const size_t nBefore = pConductor->GetEvents().size();
    {
        TempoGroup group;
        CMidiTempo* a = group.Generate(Midi(), pConductor, 120);
        group.Generate(Midi(), pConductor, 240);
        pConductor->RemoveEvent(a, true);
        // One tempo is left, and the group deletes it when it is destroyed at the end of this
        // block. The count afterwards must be back where it started.
        EXPECT_EQ(group.GetGenerated().size(), 1u);
    }
    EXPECT_EQ(pConductor->GetEvents().size(), nBefore);
}

} // namespace
