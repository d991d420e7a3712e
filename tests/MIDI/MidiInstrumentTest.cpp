// Instruments and the instrument list: effective values, solo and mute,
// channel instruments, removal, set-up messages and values at a time.
#include "MIDI/MidiTestSupport.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiNote.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;
using miditest::MidiModelFixtureDoc;
using miditest::RecordingMessageSink;
using miditest::TestMidiDocument;

// A flute staff: program 73, transposed by 5.
class FakeStaff : public miditest::FakeStaff
{
public:
    // The members belong to the base fake, so they are assigned in the body; a derived class
    // cannot name them in its initializer list. The transposition of 5 is the value the binding
    // test below sets again on purpose.
    FakeStaff()
    {
        m_strName = "Flute";
        m_nProgram = 73;
        m_nTransposition = 5;
    }
};

// Nothing is bound here, so these are the values an instrument has with neither a staff nor a list
// behind it. Id -1 marks it as not numbered, and both HasOwn queries must be false although the
// program and transposition read 0.
TEST(MidiInstrument, DefaultPlaysProgramZeroUnbound)
{
    CMidiInstrument instrument;
    EXPECT_EQ(instrument.GetId(), -1);
    EXPECT_EQ(instrument.GetProgram(), 0);
    EXPECT_EQ(instrument.GetCurrentProgram(), 0);
    EXPECT_EQ(instrument.GetChannel(), 0);
    EXPECT_EQ(instrument.GetPort(), 0);
    EXPECT_EQ(instrument.GetVolume(), 100);
    EXPECT_EQ(instrument.GetPan(), 64);
    EXPECT_EQ(instrument.GetTransposition(), 0);
    EXPECT_FALSE(instrument.HasOwnProgram());
    EXPECT_FALSE(instrument.HasOwnTransposition());
    EXPECT_FALSE(instrument.IsMuted());
    EXPECT_FALSE(instrument.IsSolo());
    EXPECT_FALSE(instrument.IsPercussion());
    EXPECT_EQ(instrument.GetVoiceOrChannel(), 0);
}

TEST(MidiInstrument, BoundInstrumentFollowsItsStaff)
{
    // The staff is declared before the instrument so that it is destroyed after it. The
    // instrument's destructor clears its voice slot in the staff and needs the staff to be alive
    // then.
    FakeStaff staff;
    CMidiInstrument instrument(7, nullptr);
    instrument.SetStaff(&staff, 1);
    EXPECT_EQ(staff.m_voices[1], &instrument);
    EXPECT_EQ(instrument.GetProgram(), 73);
    EXPECT_EQ(CString(instrument.GetName()), CString("Flute"));
    EXPECT_EQ(instrument.GetVoiceOrChannel(), 1);
    instrument.SetTransposition(5); // the staff's own value
    // Setting 5 while the staff also has 5 stores no override: the own value reads 100, not 5.
    // That is why the staff's change to -2 shows through below.
    EXPECT_EQ(instrument.GetOwnTransposition(), 100);
    staff.m_nTransposition = -2;
    EXPECT_EQ(instrument.GetTransposition(), -2);
    // 3 differs from the staff's -2, so this time the value is kept by the instrument and wins
    // over the staff.
    instrument.SetTransposition(3);
    EXPECT_EQ(instrument.GetTransposition(), 3);
    instrument.SetProgram(12);
    EXPECT_EQ(instrument.GetProgram(), 12);
    // The flag is switched on after binding, so the instrument must ask the staff at the time of
    // the call and not keep a copy from SetStaff.
    staff.m_bPercussion = true;
    EXPECT_TRUE(instrument.IsPercussion());
    // A name set on a bound instrument is written through to the staff, unlike the program and
    // transposition, which stay with the instrument.
    instrument.SetName(CString("Piccolo"));
    EXPECT_EQ(CString(staff.GetName()), CString("Piccolo"));
}

TEST(MidiInstrument, DestroyedInstrumentLeavesItsStaffVoice)
{
    FakeStaff staff;
    {
        // The inner scope ends the instrument while the staff lives on, so its slot can still be
        // inspected. Without the clean-up the slot would point to a destroyed object.
        CMidiInstrument instrument(7, nullptr);
        instrument.SetStaff(&staff, 2);
        ASSERT_EQ(staff.m_voices[2], &instrument);
    }
    EXPECT_EQ(staff.m_voices[2], nullptr);
}

TEST(MidiInstrumentList, SoloMutesOtherChannels)
{
    TestMidiDocument doc;
    MidiInstrumentList& list = doc.Instruments();
    CMidiInstrument* a = list.CreateInstrument();
    CMidiInstrument* b = list.CreateInstrument();
    CMidiInstrument* c = list.CreateInstrument();
    a->SetChannel(2);
    b->SetChannel(2);
    c->SetChannel(3);
    b->SetMute(true);
    EXPECT_TRUE(a->IsMuted()); // mute covers the shared channel
    a->SetSolo(true);
    // Solo outranks mute: b shares channel 2 with the solo instrument and sounds although it was
    // muted above. Being solo is a matter of the channel too, so b counts as solo while GetSolo
    // names a.
    EXPECT_FALSE(b->IsMuted());
    EXPECT_TRUE(b->IsSolo());
    EXPECT_TRUE(c->IsMuted());
    c->SetSolo(false); // not on the solo channel: nothing changes
    EXPECT_EQ(list.GetSolo(), a);
    // The call goes to b, but the list holds a. Sharing channel 2 is enough to end the solo. The
    // mute set on b earlier has survived it and applies again, while c on channel 3 is free.
    b->SetSolo(false);
    EXPECT_EQ(list.GetSolo(), nullptr);
    EXPECT_TRUE(b->IsMuted());
    EXPECT_FALSE(c->IsMuted());
}

TEST(MidiInstrumentList, RemovalClearsSoloAndPercussion)
{
    TestMidiDocument doc;
    MidiInstrumentList& list = doc.Instruments();
    CMidiInstrument* a = list.CreateInstrument();
    CMidiInstrument* b = list.CreateInstrument();
    // Instrument a stays on the default channel 0, so b needs another channel to be muted by a's
    // solo.
    b->SetChannel(4);
    a->SetSolo(true);
    ASSERT_TRUE(b->IsMuted());
    // Removal has to drop the solo reference as well. Otherwise the list would go on naming a
    // removed instrument and b would stay muted for it.
    list.Remove(a);
    EXPECT_EQ(list.GetSolo(), nullptr);
    EXPECT_FALSE(b->IsMuted());

    // This getter creates the percussion instrument when there is none and finds the same one on
    // later calls. GetExistingPercussionInstrument only looks, so it is the one that can show the
    // reference is gone after the removal.
    CMidiInstrument* pDrums = list.GetPercussionInstrument();
    EXPECT_TRUE(pDrums->IsPercussion());
    EXPECT_EQ(list.GetPercussionInstrument(), pDrums);
    list.Remove(pDrums);
    EXPECT_EQ(list.GetExistingPercussionInstrument(), nullptr);
    EXPECT_NE(list.GetPercussionInstrument(), nullptr);

    // Deleting undoably clears the reference too; undo brings the instrument back.
    b->SetSolo(true);
    // The id is taken before the deletion, since undo is checked by lookup and not through the old
    // pointer.
    const int nId = b->GetId();
    b->DeleteUndoable(&doc.Transaction());
    EXPECT_EQ(list.GetSolo(), nullptr);
    EXPECT_EQ(list.FindById(nId), nullptr);
    ASSERT_TRUE(doc.Undo());
    ASSERT_NE(list.FindById(nId), nullptr);
    EXPECT_EQ(list.FindById(nId)->GetChannel(), 4);
}

TEST(MidiInstrumentList, ChannelInstrumentClampsTheChannel)
{
    TestMidiDocument doc;
    MidiInstrumentList& list = doc.Instruments();
    struct Case
    {
        int number;
        int channel;
    };
    // Numbers outside 0 to 15 go to the nearer end: 16 and 99 become 15, and -1 becomes 0.
    const Case cases[] = {{16, 15}, {-1, 0}, {99, 15}, {0, 0}};
    for (const Case& c : cases) {
        CMidiInstrument* pInstrument = list.GetChannelInstrument(&doc.Transaction(), nullptr, c.number, 11, false);
        ASSERT_NE(pInstrument, nullptr) << c.number;
        EXPECT_EQ(pInstrument->GetChannel(), c.channel) << c.number;
        EXPECT_TRUE(pInstrument->IsFixedChannel());
        EXPECT_EQ(pInstrument->GetTransposition(), 0);
        EXPECT_EQ(pInstrument->GetProgram(), 11);
    }
    // The four requests end on channels 15, 0, 15 and 0, so two instruments are created and two
    // are found again.
    EXPECT_EQ(list.GetCount(), 2); // one per channel, found again afterwards
    // 20 is clamped to 15 as well. The instrument made with program 11 is returned although
    // program 0 is asked for, so the channel decides the match.
    EXPECT_EQ(list.FindByChannel(15), list.GetChannelInstrument(&doc.Transaction(), nullptr, 20, 0, false));

    // A staff-bound track uses the staff's voice instrument, voice clamped to 3.
    MidiModelFixtureDoc linked(1, 1, 2);
    FakeStaff staff;
    CMidiInstrument voice3(1, nullptr);
    // The slot is filled directly and not through SetStaff, so voice3 does not know the staff and
    // the test must empty the slot itself.
    staff.m_voices[3] = &voice3;
    CMidiTrack* pTrack = linked.Midi().GetPart(0)->GetTrack(1);
    pTrack->SetScorePartner(&staff);
    EXPECT_EQ(linked.Instruments().GetChannelInstrument(&linked.Transaction(), pTrack, 5, 0, false), &voice3);
    // The document is declared before the staff and outlives it, so the track must let go of the
    // staff here.
    pTrack->SetScorePartner(nullptr);
    staff.m_voices[3] = nullptr;
}

TEST(MidiInstrumentList, DeleteUnusedKeepsPercussionAndUsedInstruments)
{
    TestMidiDocument doc;
    MidiInstrumentList& list = doc.Instruments();
    CMidiInstrument* pDrums = list.GetPercussionInstrument();
    CMidiInstrument* pUnused = list.CreateInstrument();
    CMidiInstrument* pUsed = list.CreateInstrument();
    const int nUnused = pUnused->GetId();
    // The note is in no measure. Giving it an instrument is enough to count as a use, and
    // destroying it below gives that use back.
    auto note = std::make_unique<CMidiNote>(doc.Midi().NextObjectId(), 60, 100, 0, 0);
    note->SetInstrument(pUsed);
    ASSERT_EQ(pUsed->GetUseCount(), 1);
    list.DeleteUnusedInstruments(&doc.Transaction());
    EXPECT_EQ(list.FindById(nUnused), nullptr);
    EXPECT_TRUE(list.Contains(pDrums));
    EXPECT_TRUE(list.Contains(pUsed));
    note.reset();
    EXPECT_EQ(pUsed->GetUseCount(), 0);
}

TEST(MidiInstrument, SetupMessagesInOrder)
{
    RecordingMessageSink sink;
    TestMidiDocument doc;
    CMidiInstrument* pInstrument = doc.Instruments().CreateInstrument();
    pInstrument->SetPort(1);
    pInstrument->SetChannel(2);
    pInstrument->SetProgram(5);
    pInstrument->SetPan(30);
    pInstrument->SetVolume(90);
    pInstrument->SetTransposition(-3);
    pInstrument->SendSetup();
    using Word = RecordingMessageSink::Word;
    // In the plain words the bytes from the low end are status, first data, second data and port.
    // 0x011E0AB2 is a control change on channel 2, controller 0x0A, value 0x1E = 30, port 1. The
    // order is part of the check: the controller reset comes first, so it cannot undo the pan and
    // volume sent after it.
    const std::vector<Word> expected = {
        {false, 0x010079B2}, // reset all controllers
        {false, 0x010005C2}, // program 5
        {true, 0x82012FFD},  // transposition -3 on port 1, channel 2
        {false, 0x011E0AB2}, // pan 30
        {false, 0x015A07B2}, // volume 90
        {true, 0x81012006},  // locks: pan and volume set
    };
    EXPECT_EQ(sink.m_words, expected);

    sink.m_words.clear();
    CMidiInstrument* pOther = doc.Instruments().CreateInstrument();
    pOther->SetSolo(true); // channel 0: the first instrument is muted now
    // The solo on channel 0 mutes channel 2, which turns the lock word's low byte from 06 into 86.
    // The second word expected is controller 0x40 with value 0, which lifts the sustain pedal.
    pInstrument->SendLockBits();
    pInstrument->SendSustainOff();
    EXPECT_EQ(sink.m_words, (std::vector<Word>{{true, 0x81012086}, {false, 0x010040B2}}));
}

TEST(MidiInstrument, ValuesAtATimeFromTheTrack)
{
    MidiModelFixtureDoc doc(1, 2, 2);
    CMidi& midi = doc.Midi();
    CMidiTrack* pTrack = midi.GetPart(0)->GetTrack(1);
    CMidiInstrument* pInstrument = doc.Instruments().CreateInstrument();
    pInstrument->SetProgram(3);

    auto* pOwn = new CMidiProgramChange(midi.NextObjectId());
    pOwn->SetProgram(10);
    pOwn->SetInstrument(pInstrument);
    pTrack->GetMeasure(0)->AddEvent(pOwn);
    auto* pFollowing = new CMidiProgramChange(midi.NextObjectId());
    pFollowing->SetFollowsInstrument(true);
    pFollowing->SetTimes(240, 240);
    pFollowing->SetInstrument(pInstrument);
    pTrack->GetMeasure(0)->AddEvent(pFollowing);
    auto* pPan = new CMidiControlEvent(midi.NextObjectId());
    pPan->SetController(10);
    // The control value has 14 bits and the pan is its upper seven: 40 << 7 is 5120 and reads back
    // as 40.
    pPan->SetControlValue(40 << 7);
    pPan->SetTimes(100, 100);
    pPan->SetInstrument(pInstrument);
    pTrack->GetMeasure(0)->AddEvent(pPan);

    pInstrument->UpdateCurrentProgram(pTrack, 100);
    EXPECT_EQ(pInstrument->GetCurrentProgram(), 10);
    pInstrument->UpdateCurrentProgram(pTrack, 300); // a following change sets no program of its own
    // At 300 the latest change is the following one at 240. It yields the instrument's own 3, not
    // the 10 of the earlier change.
    EXPECT_EQ(pInstrument->GetCurrentProgram(), 3);
    // An event counts from its own time on: at 99 the pan event at 100 has no effect, at 100 it
    // has.
    pInstrument->UpdatePanAt(pTrack, 99);
    EXPECT_EQ(pInstrument->GetPan(), 64);
    pInstrument->SetPan(20);
    pInstrument->UpdatePanAt(pTrack, 100);
    EXPECT_EQ(pInstrument->GetPan(), 40);
    // The track's value replaces the 20 set by hand and also takes back the mark that the pan was
    // set.
    EXPECT_FALSE(pInstrument->IsPanSet());
    pInstrument->UpdateVolumeAt(pTrack, 500);
    EXPECT_EQ(pInstrument->GetVolume(), 100);

    // At 150 the change at 240 is still ahead, so going back in time must restore program 10 from
    // the 3 left by the query at 300.
    doc.Instruments().UpdateFromTracksAt(150);
    EXPECT_EQ(pInstrument->GetCurrentProgram(), 10);
    EXPECT_EQ(pInstrument->GetPan(), 40);
    EXPECT_EQ(pTrack->GetInstrumentAt(300), pInstrument);
    EXPECT_EQ(pTrack->GetMainInstrument(), pInstrument);
}

} // namespace
