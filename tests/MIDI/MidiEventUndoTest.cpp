// Undoable insertion and deletion of events: deleting records the values,
// so undoing the deletion gives back an event of the same id with them.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTestSupport.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bv;

namespace midi_event_undo_test {

// Puts events into a small model document through the insertion functions, then deletes, undoes
// and redoes them or edits them through their parameters. Undo can bring an event back as another
// object, so restored events are looked up by id and not through the old pointer. The history
// count is compared before and after an operation to show that it recorded one step or none. All
// tests share the document's single transaction.
class MidiEventUndoTest : public ::testing::Test
{
protected:
    MidiEventUndoTest() : m_doc(1, 4, 2) { miditest::UseResourceStrings(); }

    CMidiMeasure* Measure(int n) { return m_doc.Midi().GetPart(0)->GetTrack(1)->GetMeasure(n); }
    EditTransaction* T() { return &m_doc.Transaction(); }

    miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(MidiEventUndoTest, DeleteThenUndoRestoresTheValues)
{
    struct Case
    {
        const char* name;
        // Receives the measure and returns the new event; its values must agree with those that
        // check expects, since check runs on the inserted event and again on the restored one.
        std::function<CMidiTrackEvent*(CMidiMeasure*)> insert;
        std::function<void(CMidiTrackEvent*)> check;
    };
    // The checks cast to references, so an event restored as the wrong class throws std::bad_cast
    // and fails the test instead of leading to a null pointer access.
    const Case cases[] = {
        {"channel pressure",
         [&](CMidiMeasure* m) { return MidiInsertChannelPressure(T(), m, nullptr, 30, 90); },
         [](CMidiTrackEvent* p) { EXPECT_EQ(dynamic_cast<CMidiChannelPressure&>(*p).GetPressure(), 90); }},
        {"key pressure",
         [&](CMidiMeasure* m) { return MidiInsertKeyPressure(T(), m, nullptr, 30, 61, 44); },
         [](CMidiTrackEvent* p) {
             auto& e = dynamic_cast<CMidiKeyPressure&>(*p);
             EXPECT_EQ(e.GetKey(), 61);
             EXPECT_EQ(e.GetPressure(), 44);
         }},
        {"pitch bend", [&](CMidiMeasure* m) { return MidiInsertPitchBend(T(), m, nullptr, 30, -300); },
         [](CMidiTrackEvent* p) { EXPECT_EQ(dynamic_cast<CMidiPitchBend&>(*p).GetBend(), -300); }},
        {"controller", [&](CMidiMeasure* m) { return MidiInsertControlEvent(T(), m, nullptr, 30, 7, 100 << 7); },
         [](CMidiTrackEvent* p) {
             auto& e = dynamic_cast<CMidiControlEvent&>(*p);
             EXPECT_EQ(e.GetController(), 7);
             EXPECT_EQ(e.GetControlValue(), 100 << 7);
         }},
        {"text", [&](CMidiMeasure* m) { return MidiInsertMetaText(T(), m, 30, MIDI_META_MARKER, CString("Coda")); },
         [](CMidiTrackEvent* p) { EXPECT_EQ(dynamic_cast<CMidiMetaText&>(*p).GetMetaText(), CString("Coda")); }},
        {"tempo", [&](CMidiMeasure* m) { return MidiInsertTempo(T(), m, 0, 400000); },
         [](CMidiTrackEvent* p) { EXPECT_EQ(dynamic_cast<CMidiTempo&>(*p).GetMicrosecondsPerQuarter(), 400000); }},
        {"sequence number", [&](CMidiMeasure* m) { return MidiInsertMetaNumber(T(), m, 30, MIDI_META_SEQUENCE_NUMBER, 7); },
         [](CMidiTrackEvent* p) { EXPECT_EQ(dynamic_cast<CMidiMetaNumber&>(*p).GetNumber(), 7u); }},
        {"smpte", [&](CMidiMeasure* m) { return MidiInsertSmpteOffset(T(), m, 30, 1, 2, 3, 4, 5); },
         [](CMidiTrackEvent* p) {
             auto& e = dynamic_cast<CMidiMetaSMPTE&>(*p);
             // Four of the five numbers are packed into one word; the fifth, the fractional
             // frames, is stored separately and has to be restored separately.
             EXPECT_EQ(e.GetOffsetWord(), CMidiMetaSMPTE::MakeOffsetWord(1, 2, 3, 4));
             EXPECT_EQ(e.GetFractionalFrames(), 5);
         }},
        {"key signature", [&](CMidiMeasure* m) { return MidiInsertKeySignature(T(), m, 30, -3, 1); },
         [](CMidiTrackEvent* p) {
             auto& e = dynamic_cast<CMidiMetaKeySignature&>(*p);
             EXPECT_EQ(e.GetKey(), -3);
             EXPECT_EQ(e.GetMode(), 1);
         }},
        {"meta data",
         [&](CMidiMeasure* m) { return MidiInsertMetaData(T(), m, 30, 0x7F, MidiByteVector{0x00, 0x00, 0x41}); },
         [](CMidiTrackEvent* p) {
             // Starts with zero bytes on purpose: data treated as a zero-terminated string would
             // come back empty.
             EXPECT_EQ(dynamic_cast<CMidiMetaData&>(*p).GetData(), (MidiByteVector{0x00, 0x00, 0x41}));
         }},
        {"system exclusive",
         [&](CMidiMeasure* m) { return MidiInsertSysEx(T(), m, 30, 0xF0, MidiByteVector{0x7E, 0x01, 0xF7}); },
         [](CMidiTrackEvent* p) {
             EXPECT_EQ(dynamic_cast<CMidiSysExEvent&>(*p).GetRawData(), (MidiByteVector{0x7E, 0x01, 0xF7}));
         }},
        {"song position",
         [&](CMidiMeasure* m) { return MidiInsertSysEx(T(), m, 30, 0xF2, MidiByteVector{0x10, 0x20}); },
         [](CMidiTrackEvent* p) {
             auto& e = dynamic_cast<CMidiSysCommon&>(*p);
             // The same insertion function makes a different class for 0xF2 than for 0xF0. The
             // type is passed apart from the data and does not show up in the raw bytes.
             EXPECT_EQ(e.GetSubType(), 0xF2);
             EXPECT_EQ(e.GetRawData(), (MidiByteVector{0x10, 0x20}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMidiMeasure* pMeasure = Measure(1);
        CMidiTrackEvent* pEvent = c.insert(pMeasure);
        ASSERT_NE(pEvent, nullptr);
        c.check(pEvent);
        // Asked from the event and not assumed to be pMeasure, so the lookups stay right even if
        // an insertion places its event in another measure.
        CMidiMeasure* pHolder = pEvent->GetMeasure();
        const int nId = pEvent->GetId();
        // Counted after the insertion, so the one step added below belongs to the deletion alone.
        const int nCount = m_doc.History().Count();

        pEvent->Delete(T());
        EXPECT_EQ(pHolder->FindEventById(nId), nullptr);
        EXPECT_EQ(m_doc.History().Count(), nCount + 1);
        ASSERT_TRUE(m_doc.Undo());
        // A fresh lookup, as pEvent must not be used after the deletion.
        CMidiTrackEvent* pBack = pHolder->FindEventById(nId);
        ASSERT_NE(pBack, nullptr);
        c.check(pBack);
        // Redo removes the event again, so the next row starts without this one in the measure.
        ASSERT_TRUE(m_doc.Redo());
        EXPECT_EQ(pHolder->FindEventById(nId), nullptr);
    }
}

TEST_F(MidiEventUndoTest, DeletedNoteComesBackWithKeyVelocityAndDuration)
{
    // The numbers are offset 60, duration 240, key 67 and velocity 88, as the checks before and
    // after the deletion confirm.
    CMidiNote* pNote = MidiInsertNote(T(), Measure(0), nullptr, 60, 240, 67, 88);
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetKey(), 67);
    EXPECT_EQ(pNote->GetOnVelocity(), 88);
    EXPECT_EQ(pNote->GetTotalDuration(MIDI_MODE_PLAYED), 240);
    const int nId = pNote->GetId();

    pNote->Delete(T());
    EXPECT_EQ(Measure(0)->FindEventById(nId), nullptr);
    ASSERT_TRUE(m_doc.Undo());
    auto* pBack = dynamic_cast<CMidiNote*>(Measure(0)->FindEventById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKey(), 67);
    EXPECT_EQ(pBack->GetOnVelocity(), 88);
    EXPECT_EQ(pBack->GetTotalDuration(MIDI_MODE_PLAYED), 240);
    // The position is restored along with the sound values, so the note returns to the same place
    // in its measure.
    EXPECT_EQ(pBack->GetPlayedOffset(), 60);
}

TEST_F(MidiEventUndoTest, TempoParameterRefusesZeroAndStoresTheQuotient)
{
    CMidiTempo* pTempo = MidiInsertTempo(T(), Measure(0), 0, 500000);
    ASSERT_NE(pTempo, nullptr);
    const int nCount = m_doc.History().Count();

    // Parameter 5 is the tempo in quarters per minute. Zero has no matching length of a quarter,
    // since it would be the divisor, so it is refused with no change and no undo step.
    CMidiNumericParam zero(0, pTempo, 5, CString());
    EXPECT_FALSE(pTempo->ApplyParam(T(), &zero));
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
    EXPECT_EQ(m_doc.History().Count(), nCount);

    // CreateParam hands over ownership, so the unique_ptr has to release the parameter.
    std::unique_ptr<CMidiParam> param(pTempo->CreateParam(5));
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(param.get());
    ASSERT_NE(pNumeric, nullptr);
    // 60000000 / 500000 microseconds gives 120.
    EXPECT_EQ(pNumeric->GetValue(), 120);
    pNumeric->SetValue(61);
    pTempo->ApplyParam(T(), pNumeric);
    // 60000000 / 61 is 983606.56, and the fraction is cut off, not rounded up.
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 983606);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
}

TEST_F(MidiEventUndoTest, UnchangedTextParameterRecordsNothing)
{
    CMidiMetaText* pText = MidiInsertMetaText(T(), Measure(0), 0, MIDI_META_TEXT, CString("same"));
    ASSERT_NE(pText, nullptr);
    const int nCount = m_doc.History().Count();
    CMidiStringParam same(CString("same"), pText, 5, CString());
    // Applying the text that is already there returns false and leaves the history alone, so the
    // user gets no undo step without an effect.
    EXPECT_FALSE(pText->ApplyParam(T(), &same));
    EXPECT_EQ(m_doc.History().Count(), nCount);
    CMidiStringParam other(CString("other"), pText, 5, CString());
    EXPECT_TRUE(pText->ApplyParam(T(), &other));
    EXPECT_EQ(pText->GetMetaText(), CString("other"));
    // The count is still measured from before the first call, so both calls together added just
    // one step.
    EXPECT_EQ(m_doc.History().Count(), nCount + 1);
}

TEST_F(MidiEventUndoTest, InsertedCopyOfASongPositionIsASystemCommonEvent)
{
    // A detached source on the stack; the copy must take its contents from it and become a
    // separate event in the measure.
    CMidiSysCommon source(1, 0xF2);
    source.SetDataBytes(MidiByteVector{0xF2, 0x10, 0x20});
    auto* pCopy = dynamic_cast<CMidiSysCommon*>(source.InsertCopy(T(), Measure(2), 90));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetSubType(), 0xF2);
    // The type stands in front once. Passing the full bytes on as data next to the type would have
    // doubled the 0xF2.
    EXPECT_EQ(pCopy->GetDataBytes(), (MidiByteVector{0xF2, 0x10, 0x20}));
    EXPECT_EQ(pCopy->GetPlayedOffset(), 90);
    EXPECT_EQ(pCopy->GetMeasure(), Measure(2));
}

} // namespace midi_event_undo_test
