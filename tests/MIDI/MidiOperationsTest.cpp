// Undoable operations on the MIDI model: each atom through an edit
// transaction, then undo and redo through the document's history.
#include "MIDI/MidiOperations.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace bv;

namespace {

// One part of four 4/4 systems at division 120 (480 ticks each) with the
// conductor track and one more track.
class MidiOperationsTest : public ::testing::Test
{
protected:
    MidiOperationsTest() : m_doc(1, 4, 2) {}

    // Everything below is fetched from the document again at each call and nothing is cached, so
    // after an undo that rebuilt a track or measure these helpers return the objects that are in
    // the model now.
    CMidi& Midi() { return m_doc.Midi(); }
    CMidiPart* Part() { return Midi().GetPart(0); }
    // Index 1 is the track after the conductor, so the measure and event helpers of this fixture
    // work on that track alone.
    CMidiTrack* Track() { return Part()->GetTrack(1); }
    // The index is a position, not an identity: once a measure is inserted or removed, the same n
    // names a different measure. Tests that need identity compare ids or pointers.
    CMidiMeasure* Measure(int n) { return Track()->GetMeasure(n); }
    EditTransaction& Tx() { return m_doc.Transaction(); }

    // Attaches a new event at an offset of the n-th measure.
    template <typename T>
    T* Attach(T* pEvent, int nMeasure, int nOffset)
    {
        // Played and notated offset get the same value, counted from the start of the measure.
        // Offset 100 in measure 2 therefore plays at 2 * 480 + 100 = 1060.
        pEvent->SetTimes(nOffset, nOffset);
        Measure(nMeasure)->AddEvent(pEvent);
        return pEvent;
    }

    CMidiNote* AttachNote(int nMeasure, int nOffset, int nKey, int nVelocity, int nDuration)
    {
        // The length is set through the track only once the note sits in a measure, because it is
        // cut at the bar lines. 120 ticks at offset 360 end on the bar line and stay one piece;
        // anything longer continues in the next measure. The returned pointer is the first piece.
        auto* pNote = Attach(new CMidiNote(Midi().NextObjectId(), nKey, nVelocity, nOffset, 0), nMeasure, nOffset);
        Track()->SetNoteDuration(pNote, nDuration);
        return pNote;
    }

    // One group around one atom; the atom's result.
    bool PerformOne(CAtomOperation* pAtom)
    {
        // The group is closed even when the atom fails, so the next Begin does not run into an
        // open one. Every call makes its own group, hence one Undo per PerformOne.
        Tx().Begin(44000);
        const bool bDone = Tx().Perform(pAtom);
        Tx().End();
        return bDone;
    }

    // Index of the measure holding the event in its track, -1 when none.
    int MeasureIndexOf(int nId)
    {
        // Walks the measures in order and counts along. The search goes by id because ids survive
        // undo and redo, while a pointer to an event that was removed and rebuilt does not.
        int n = 0;
        for (CMidiMeasure* p = Track()->GetFirstMeasure(); p; p = p->GetNext(), ++n)
            if (p->FindEventById(nId))
                return n;
        return -1;
    }

    CMidiTrackEvent* FindEvent(int nId)
    {
        // The first match in measure order wins, and null means that no measure of the track holds
        // the id. Callers that dereference the result at once depend on the event being there.
        for (CMidiMeasure* p = Track()->GetFirstMeasure(); p; p = p->GetNext())
            if (CMidiTrackEvent* pEvent = p->FindEventById(nId))
                return pEvent;
        return nullptr;
    }

    // Holds the model, the instrument list, the transaction and the undo history together.
    // GoogleTest builds a new fixture object for each test, so no history or id carries over from
    // one test to the next.
    miditest::MidiModelFixtureDoc m_doc;
};

// --- Insertion: the event factory ---------------------------------------------

TEST_F(MidiOperationsTest, InsertionCreatesTheClassOfStatusAndKindAndUndoRemovesIt)
{
    struct Case
    {
        int status;
        int kind;
        // A reference, since std::type_info cannot be copied; typeid results live until the
        // program ends, so it stays valid.
        const std::type_info& type;
    };
    // For status 0xFF the kind selects the class: 0x03 and 0x05 have classes of their own, 0x01
    // and 0x06 share the general text class, 0x0A and 0x7F the raw data class.
    const Case cases[] = {
        {0x90, 0, typeid(CMidiNote)},
        {0xA0, 0, typeid(CMidiKeyPressure)},
        {0xB0, 7, typeid(CMidiControlEvent)},
        {0xC0, 0, typeid(CMidiProgramChange)},
        {0xD0, 0, typeid(CMidiChannelPressure)},
        {0xE0, 0, typeid(CMidiPitchBend)},
        {0xF0, 0, typeid(CMidiSysExEvent)},
        {0xF7, 0xF2, typeid(CMidiSysCommon)},
        {0xFF, 0x00, typeid(CMidiMetaNumber)},
        {0xFF, 0x01, typeid(CMidiMetaText)},
        {0xFF, 0x03, typeid(CMidiTrackNameText)},
        {0xFF, 0x05, typeid(CMidiLyricText)},
        {0xFF, 0x06, typeid(CMidiMetaText)},
        {0xFF, 0x0A, typeid(CMidiMetaData)},
        {0xFF, 0x54, typeid(CMidiMetaSMPTE)},
        {0xFF, 0x59, typeid(CMidiMetaKeySignature)},
        {0xFF, 0x7F, typeid(CMidiMetaData)},
    };
    // All rows run in one document, and the redo at the end of a row leaves its event in measure
    // 1. A fresh id per row keeps the lookups from finding an earlier row's event.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "status " << c.status << " kind " << c.kind);
        const int nId = Midi().NextObjectId();
        ASSERT_TRUE(PerformOne(new COpMidiEventIns(Measure(1), nId, 60, c.status, c.kind)));
        CMidiTrackEvent* pEvent = Measure(1)->FindEventById(nId);
        ASSERT_NE(pEvent, nullptr);
        // typeid on the dereferenced pointer gives the dynamic type and needs an exact match. A
        // dynamic_cast would also accept a derived class and so could not tell a plain text event
        // from a track name or a lyric.
        EXPECT_EQ(typeid(*pEvent), c.type);
        EXPECT_EQ(pEvent->GetPlayedOffset(), 60);
        EXPECT_EQ(pEvent->GetNotatedOffset(), 60);
        // The kind is compared only for these two statuses; for the others the class alone is
        // checked.
        if (c.status == 0xF7 || c.status == 0xFF) {
            EXPECT_EQ(pEvent->GetSubType(), c.kind);
        }

        ASSERT_TRUE(m_doc.Undo());
        EXPECT_EQ(Measure(1)->FindEventById(nId), nullptr);
        ASSERT_TRUE(m_doc.Redo());
        // The pointer has to be fetched again: undo took the event out of the measure, so the
        // earlier one must not be used after it.
        pEvent = Measure(1)->FindEventById(nId);
        ASSERT_NE(pEvent, nullptr);
        EXPECT_EQ(typeid(*pEvent), c.type);
    }
}

TEST_F(MidiOperationsTest, InsertionOfAStatusWithoutClassFailsAndAddsNothing)
{
    // 0x80 is the MIDI note-off status. The factory has no class for it and returns null, which is
    // what makes the insertion atom fail below.
    EXPECT_EQ(CreateMidiTrackEvent(1, 0x80, 0), nullptr);
    const int nBefore = Measure(0)->GetEventCount();
    COpMidiEventIns op(Measure(0), 77, 10, 0x80, 0);
    // An atom run by hand needs the model set as its root before Execute; atoms handed to the
    // transaction need no such call from the test.
    op.SetRoot(&Midi());
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(Measure(0)->GetEventCount(), nBefore);

    EXPECT_FALSE(PerformOne(new COpMidiEventIns(Measure(0), 78, 10, 0x80, 0)));
    EXPECT_EQ(Measure(0)->GetEventCount(), nBefore);
    // The group was opened and closed, but its only atom failed, so no entry reaches the history
    // and there is no empty undo step.
    EXPECT_EQ(m_doc.History().Count(), 0);
}

// Deletion keeps status and kind: a system-common message comes back with
// its message type.
TEST_F(MidiOperationsTest, DeletedEventComesBackWithItsClassKindAndOffset)
{
    // Both classes serve several message types, so the class alone would not be enough to rebuild
    // these events: the values 0xF3 and 0x06 have to travel with the deletion atom.
    auto* pCommon = Attach(new CMidiSysCommon(Midi().NextObjectId(), 0xF3), 2, 200);
    auto* pMarker = Attach(new CMidiMetaText(Midi().NextObjectId(), 0x06), 2, 300);
    // The ids are copied before the deletion because the event pointers must not be read
    // afterwards.
    const int nCommon = pCommon->GetId();
    const int nMarker = pMarker->GetId();

    // Both deletions go into one group, so the single Undo below has to bring back both events.
    Tx().Begin(44000);
    ASSERT_TRUE(Tx().Perform(new COpMidiEventDel(pCommon)));
    ASSERT_TRUE(Tx().Perform(new COpMidiEventDel(pMarker)));
    Tx().End();
    EXPECT_EQ(FindEvent(nCommon), nullptr);
    EXPECT_EQ(FindEvent(nMarker), nullptr);

    ASSERT_TRUE(m_doc.Undo());
    auto* pBackCommon = dynamic_cast<CMidiSysCommon*>(Measure(2)->FindEventById(nCommon));
    auto* pBackMarker = dynamic_cast<CMidiMetaText*>(Measure(2)->FindEventById(nMarker));
    ASSERT_NE(pBackCommon, nullptr);
    ASSERT_NE(pBackMarker, nullptr);
    EXPECT_EQ(pBackCommon->GetMessageType(), 0xF3);
    EXPECT_EQ(pBackCommon->GetPlayedOffset(), 200);
    EXPECT_EQ(pBackMarker->GetMetaType(), 0x06);
    EXPECT_EQ(pBackMarker->GetPlayedOffset(), 300);
}

// --- Deleting a note through the model ---------------------------------------------

TEST_F(MidiOperationsTest, DeletedNoteComesBackWithItsIdOffsetKeyVelocityDurationAndInstrument)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    pInstrument->SetChannel(3);
    // Three pieces: 120 in measure 0, 480 in measure 1, 100 in measure 2.
    CMidiNote* pNote = AttachNote(0, 360, 64, 90, 700);
    pNote->SetInstrument(pInstrument);
    const int nId = pNote->GetId();
    // Stops the test if the note was not split, since the checks on the later pieces would then
    // prove nothing.
    ASSERT_NE(pNote->GetNextPiece(), nullptr);

    Tx().Begin(44000);
    // The note is deleted through its own method, which adds the atoms to the open transaction. It
    // is called on the first piece and has to take the continuation pieces along.
    pNote->Delete(&Tx());
    Tx().End();
    for (int n = 0; n < 4; ++n) {
        // Any note counts here, whatever its id, so a continuation piece left behind in measure 1
        // or 2 is caught even though the first piece is gone.
        for (CMidiTrackEvent* pEvent : Measure(n)->GetEvents())
            EXPECT_FALSE(dynamic_cast<CMidiNote*>(pEvent)) << "a piece is left in measure " << n;
    }

    ASSERT_TRUE(m_doc.Undo());
    auto* pBack = dynamic_cast<CMidiNote*>(Measure(0)->FindEventById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPlayedOffset(), 360);
    EXPECT_EQ(pBack->GetKey(), 64);
    EXPECT_EQ(pBack->GetOnVelocity(), 90);
    // The total adds up the chain of pieces, 120 + 480 + 100. Together with the last piece being
    // in measure 2, this shows that undo split the note again at the same bar lines.
    EXPECT_EQ(pBack->GetTotalDuration(MIDI_MODE_PLAYED), 700);
    // The instrument itself was never removed from the list, so the restored note must point to
    // the very same object.
    EXPECT_EQ(pBack->GetInstrument(), pInstrument);
    ASSERT_NE(pBack->GetLastPiece(), nullptr);
    EXPECT_EQ(pBack->GetLastPiece()->GetMeasure(), Measure(2));
    EXPECT_EQ(pBack->GetLastPiece()->GetKey(), 64);

    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(FindEvent(nId), nullptr);
}

// --- Moves ----------------------------------------------------------------------

TEST_F(MidiOperationsTest, EventMovedAcrossABarLineReturnsToItsFirstMeasureOnUndo)
{
    auto* pControl = Attach(new CMidiControlEvent(Midi().NextObjectId()), 0, 100);
    pControl->SetController(7);
    const int nId = pControl->GetId();

    // The new time counts from the start of the part, not of the measure: 600 = 480 + 120, which
    // is offset 120 in measure 1.
    ASSERT_TRUE(PerformOne(new COpMidiEventTimeChg(pControl, 600)));
    EXPECT_EQ(MeasureIndexOf(nId), 1);
    EXPECT_EQ(FindEvent(nId)->GetPlayedOffset(), 120);

    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(MeasureIndexOf(nId), 0);
    // The play time is absolute and the played offset relative to the measure; in measure 0 the
    // two agree, in measure 1 they differ by 480.
    EXPECT_EQ(FindEvent(nId)->GetPlayTime(), 100);

    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(MeasureIndexOf(nId), 1);
    EXPECT_EQ(FindEvent(nId)->GetPlayTime(), 600);

    // A second move from there and two undos walk back the same way.
    ASSERT_TRUE(PerformOne(new COpMidiEventTimeChg(FindEvent(nId), 1500)));
    // 1500 = 3 * 480 + 60, so the event skips measure 2 and lands in measure 3.
    EXPECT_EQ(MeasureIndexOf(nId), 3);
    // The first undo reverses the second move only, so the event must stop in measure 1 and not
    // jump straight back to its origin.
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(MeasureIndexOf(nId), 1);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(MeasureIndexOf(nId), 0);
    EXPECT_EQ(FindEvent(nId)->GetPlayTime(), 100);
}

TEST_F(MidiOperationsTest, NoteMovedWithNewDurationAcrossSystemsIsRestoredByUndo)
{
    CMidiNote* pNote = AttachNote(0, 0, 60, 100, 120);
    const int nId = pNote->GetId();

    // From system 1 to 900 in system 2, 300 long: 60 there and 240 in system 3.
    ASSERT_TRUE(PerformOne(new COpMidiEventTimeDurationChg(pNote, 900, 300)));
    // The note is looked up by id after the move, and the old pointer is not used again.
    auto* pMoved = dynamic_cast<CMidiNote*>(FindEvent(nId));
    ASSERT_NE(pMoved, nullptr);
    EXPECT_EQ(pMoved->GetMeasure(), Measure(1));
    // 900 - 480 = 420, which leaves 60 ticks before the bar line at 960.
    EXPECT_EQ(pMoved->GetPlayedOffset(), 420);
    EXPECT_EQ(pMoved->GetPlayedDuration(), 60);
    ASSERT_NE(pMoved->GetNextPiece(), nullptr);
    EXPECT_EQ(pMoved->GetNextPiece()->GetMeasure(), Measure(2));
    EXPECT_EQ(pMoved->GetTotalDuration(MIDI_MODE_PLAYED), 300);

    ASSERT_TRUE(m_doc.Undo());
    auto* pBack = dynamic_cast<CMidiNote*>(FindEvent(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetMeasure(), Measure(0));
    EXPECT_EQ(pBack->GetPlayTime(), 0);
    EXPECT_EQ(pBack->GetTotalDuration(MIDI_MODE_PLAYED), 120);
    // The continuation piece made by the move has to disappear again. This checks the chain of the
    // restored note, and the loop below checks the measures for pieces no longer linked to it.
    EXPECT_EQ(pBack->GetNextPiece(), nullptr);
    for (int n = 1; n < 4; ++n)
        for (CMidiTrackEvent* pEvent : Measure(n)->GetEvents())
            EXPECT_FALSE(dynamic_cast<CMidiNote*>(pEvent)) << "a piece is left in measure " << n;

    ASSERT_TRUE(m_doc.Redo());
    auto* pAgain = dynamic_cast<CMidiNote*>(FindEvent(nId));
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetMeasure(), Measure(1));
    EXPECT_EQ(pAgain->GetPlayTime(), 900);
    EXPECT_EQ(pAgain->GetTotalDuration(MIDI_MODE_PLAYED), 300);
}

TEST_F(MidiOperationsTest, DurationChangeSplitsAndUndoJoinsThePieces)
{
    CMidiNote* pNote = AttachNote(0, 360, 60, 100, 120);
    const int nId = pNote->GetId();
    // 360 ticks from offset 360 run over the bar line: 120 remain in measure 0 and 240 go into a
    // second piece in measure 1.
    ASSERT_TRUE(PerformOne(new COpMidiEventDurationChg(pNote, 360)));
    ASSERT_NE(pNote->GetNextPiece(), nullptr);
    EXPECT_EQ(pNote->GetNextPiece()->GetPlayedDuration(), 240);

    ASSERT_TRUE(m_doc.Undo());
    auto* pBack = dynamic_cast<CMidiNote*>(Measure(0)->FindEventById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetNextPiece(), nullptr);
    EXPECT_EQ(pBack->GetPlayedDuration(), 120);
}

// The inverse of a move is addressed where the move left the event: once
// that measure is gone it fails and changes nothing, rather than moving an
// event of the same id found elsewhere.
TEST_F(MidiOperationsTest, UndoOfAMoveFailsWhenTheMeasureItEndedInIsGone)
{
    auto* pEvent = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 0, 100);
    const int nId = pEvent->GetId();
    COpMidiEventTimeChg move(pEvent, 1000);
    move.SetRoot(&Midi());
    ASSERT_TRUE(move.Execute());
    ASSERT_EQ(MeasureIndexOf(nId), 2);
    // 1000 = 2 * 480 + 40, so the move ends in measure 2. After Execute the atom knows the ids of
    // the measure and system where the event ended up, and these are what its inverse is addressed
    // to.
    EXPECT_EQ(move.GetEndMeasureId(), static_cast<UINT>(Measure(2)->GetId()));
    EXPECT_EQ(move.GetEndSystemId(), static_cast<UINT>(Part()->GetSystem(2)->GetId()));

    // The inverse is created after the move has run, while the end measure still exists. The
    // caller owns it, hence the unique_ptr.
    std::unique_ptr<COperation> inverse(move.CreateInverse());
    // The end measure goes (with the event); an event with the same id sits
    // in measure 3.
    ASSERT_TRUE(Track()->RemoveMeasure(Measure(2), false, true));
    // The planted event has the same id, the same measure index and the same offset 40 as the
    // moved one. Only the id of the measure tells the two apart, so a lookup by index would hit
    // the wrong event.
    Attach(new CMidiChannelPressure(nId), 2, 40); // measure 2 is the former 3
    EXPECT_FALSE(inverse->Execute());
    // Had the inverse run on this event, it would have gone to time 100; offset 40 shows that it
    // was left alone.
    EXPECT_EQ(FindEvent(nId)->GetPlayedOffset(), 40);
}

// --- Values -------------------------------------------------------------------------

// A value atom through the transaction, then undo and redo: the observed
// values go from before to after, back and forward again.
struct ValueCase
{
    // Appears in the trace of a failing check and tells which row it came from.
    const char* name;
    // Builds the event already holding the before value. It is not yet in a measure; the loop
    // attaches it.
    std::function<CMidiTrackEvent*(CMidi&)> make;
    // Creates the atom with new for the transaction to perform. The static_casts in the rows hold
    // because the same row's make function created that class.
    std::function<CAtomOperation*(CMidiTrackEvent*)> change;
    // Turns the values under test into text, so that one loop can compare events of unrelated
    // classes.
    std::function<std::string(CMidiTrackEvent*)> observe;
    std::string before;
    std::string after;
};

// Writes each byte in decimal followed by a space, so expected texts end in a space and empty data
// gives an empty text: {0, 0, 0x41} becomes "0 0 65 ". Without the cast to int the stream would
// print the bytes as characters.
std::string Bytes(const std::vector<BYTE>& data)
{
    std::ostringstream out;
    for (BYTE b : data)
        out << int(b) << ' ';
    return out.str();
}

TEST_F(MidiOperationsTest, ValueChangesAreUndoneAndRedone)
{
    // In rows with several numbers, each number differs between before and after, so a field the
    // atom forgets to set or to restore shows up in the text.
    const ValueCase cases[] = {
        {"control",
         [](CMidi& m) {
             auto* p = new CMidiControlEvent(m.NextObjectId());
             p->SetController(7);
             p->SetControlValue(100);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiControlChg(static_cast<CMidiControlEvent*>(p), 1, 64); },
         [](CMidiTrackEvent* p) {
             auto* c = static_cast<CMidiControlEvent*>(p);
             return std::to_string(c->GetController()) + "/" + std::to_string(c->GetControlValue());
         },
         "7/100", "1/64"},
        {"key signature",
         [](CMidi& m) {
             // The key goes from positive to negative, from two sharps in major to three flats in
             // minor in MIDI terms, so the sign has to survive both the change and its undo.
             auto* p = new CMidiMetaKeySignature(m.NextObjectId());
             p->SetKey(2);
             p->SetMode(0);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiKeySignatureChg(static_cast<CMidiMetaKeySignature*>(p), -3, 1); },
         [](CMidiTrackEvent* p) {
             auto* k = static_cast<CMidiMetaKeySignature*>(p);
             return std::to_string(k->GetKey()) + " " + std::to_string(k->GetMode());
         },
         "2 0", "-3 1"},
        {"channel pressure",
         [](CMidi& m) {
             auto* p = new CMidiChannelPressure(m.NextObjectId());
             p->SetPressure(90);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiChannelPressureChg(p, 12); },
         [](CMidiTrackEvent* p) { return std::to_string(static_cast<CMidiChannelPressure*>(p)->GetPressure()); },
         "90", "12"},
        {"key pressure",
         [](CMidi& m) {
             // The atom takes the pressure before the key. Since 70 and 72 differ, swapped
             // arguments would give "72 70" and fail.
             auto* p = new CMidiKeyPressure(m.NextObjectId());
             p->SetPressure(30);
             p->SetKey(60);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiKeyPressureChg(static_cast<CMidiKeyPressure*>(p), 70, 72); },
         [](CMidiTrackEvent* p) {
             auto* k = static_cast<CMidiKeyPressure*>(p);
             return std::to_string(k->GetPressure()) + " " + std::to_string(k->GetKey());
         },
         "30 60", "70 72"},
        {"pitch bend",
         [](CMidi& m) {
             auto* p = new CMidiPitchBend(m.NextObjectId());
             // -8192 and 8191 are the two ends of the 14-bit bend range centred on zero, so
             // neither end may be clipped.
             p->SetBend(-8192);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiPitchBendChg(p, 8191); },
         [](CMidiTrackEvent* p) { return std::to_string(static_cast<CMidiPitchBend*>(p)->GetBend()); },
         "-8192", "8191"},
        {"program",
         [](CMidi& m) {
             auto* p = new CMidiProgramChange(m.NextObjectId());
             p->SetProgram(5);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiPChChg(static_cast<CMidiProgramChange*>(p), 41, false); },
         [](CMidiTrackEvent* p) {
             auto* c = static_cast<CMidiProgramChange*>(p);
             // The suffix appears only when the event follows its instrument. The expected texts
             // have none, so the flag must be off before the change as well as after it.
             return std::to_string(c->GetProgram()) + (c->FollowsInstrument() ? " follows" : "");
         },
         "5", "41"},
        {"meta number",
         [](CMidi& m) {
             auto* p = new CMidiMetaNumber(m.NextObjectId(), 0x00);
             // 513 = 2 * 256 + 1 needs two bytes; a number cut to its low byte would read back as
             // 1.
             p->SetNumber(3);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiMetaNumberChg(static_cast<CMidiMetaNumber*>(p), 513); },
         [](CMidiTrackEvent* p) { return std::to_string(static_cast<CMidiMetaNumber*>(p)->GetNumber()); },
         "3", "513"},
        {"smpte",
         [](CMidi& m) {
             auto* p = new CMidiMetaSMPTE(m.NextObjectId());
             p->StoreOffset(1, 2, 3, 4, 5);
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiSMPTEChg(static_cast<CMidiMetaSMPTE*>(p), 10, 20, 30, 24, 99); },
         [](CMidiTrackEvent* p) {
             auto* s = static_cast<CMidiMetaSMPTE*>(p);
             std::ostringstream out;
             out << s->GetHours() << ':' << s->GetMinutes() << ':' << s->GetSeconds() << ':' << s->GetFrames()
                 << '.' << s->GetFractionalFrames();
             return out.str();
         },
         "1:2:3:4.5", "10:20:30:24.99"},
        {"meta data",
         [](CMidi& m) {
             auto* p = new CMidiMetaData(m.NextObjectId(), 0x7F);
             // The data starts with zero bytes and is replaced by a shorter vector. Undo must
             // bring back the length too, and nothing may treat a zero byte as the end.
             p->SetData(std::vector<BYTE>{0x00, 0x00, 0x41});
             return p;
         },
         [](CMidiTrackEvent* p) {
             return new COpMidiMetaDataChg(static_cast<CMidiMetaData*>(p), std::vector<BYTE>{1, 2});
         },
         [](CMidiTrackEvent* p) { return Bytes(static_cast<CMidiMetaData*>(p)->GetData()); },
         "0 0 65 ", "1 2 "},
        {"system exclusive",
         [](CMidi& m) {
             auto* p = new CMidiSysExEvent(m.NextObjectId());
             // The closing 0xF7 is part of the stored data and shows up as 247 in the expected
             // text.
             p->SetData(std::vector<BYTE>{0x7E, 0x7F, 0x09, 0x01, 0xF7});
             return p;
         },
         [](CMidiTrackEvent* p) {
             // Empty data is a valid new value: the atom must succeed, and undo must bring back
             // all five bytes.
             return new COpMidiSysExChg(static_cast<CMidiSysExEvent*>(p), std::vector<BYTE>{});
         },
         [](CMidiTrackEvent* p) { return Bytes(static_cast<CMidiSysExEvent*>(p)->GetData()); },
         "126 127 9 1 247 ", ""},
        {"text",
         [](CMidi& m) {
             auto* p = new CMidiMetaText(m.NextObjectId(), 0x06);
             p->SetText("Verse");
             return p;
         },
         [](CMidiTrackEvent* p) { return new COpMidiTextChg(static_cast<CMidiMetaText*>(p), "Chorus"); },
         [](CMidiTrackEvent* p) { return std::string(static_cast<CMidiMetaText*>(p)->GetOwnText().GetString()); },
         "Verse", "Chorus"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a document of its own, so its history holds just one group and the
        // fixture's document is not touched.
        miditest::MidiModelFixtureDoc doc(1, 2, 2);
        CMidiMeasure* pMeasure = doc.Midi().GetPart(0)->GetTrack(1)->GetFirstMeasure();
        CMidiTrackEvent* pEvent = c.make(doc.Midi());
        pEvent->SetTimes(10, 10);
        pMeasure->AddEvent(pEvent);
        const int nId = pEvent->GetId();
        // Confirms the starting value first; if the event did not hold it, the check after the
        // undo would have no meaning.
        ASSERT_EQ(c.observe(pEvent), c.before);

        doc.Transaction().Begin(44000);
        ASSERT_TRUE(doc.Transaction().Perform(c.change(pEvent)));
        doc.Transaction().End();
        // The event is found again by id, while the measure pointer is kept throughout: a value
        // change does not touch the measures.
        EXPECT_EQ(c.observe(pMeasure->FindEventById(nId)), c.after);
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(c.observe(pMeasure->FindEventById(nId)), c.before);
        ASSERT_TRUE(doc.Redo());
        EXPECT_EQ(c.observe(pMeasure->FindEventById(nId)), c.after);
    }
}

TEST_F(MidiOperationsTest, TempoChangeIsUndone)
{
    auto* pTempo = new CMidiTempo(Midi().NextObjectId());
    pTempo->SetValue(500000);
    Attach(pTempo, 0, 0);
    // The value is in microseconds per quarter note, so a smaller number is faster: 500000 is 120
    // beats per minute and 400000 is 150.
    ASSERT_TRUE(PerformOne(new COpMidiTempoChg(pTempo, 400000)));
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 400000);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pTempo->GetMicrosecondsPerQuarter(), 500000);
}

TEST_F(MidiOperationsTest, NoteChangeWithoutScoreChunkSetsKeyAndVelocityOnEveryPiece)
{
    // Three pieces; the change is made on the middle one.
    CMidiNote* pFirst = AttachNote(0, 240, 60, 80, 900);
    // The note covers 240 ticks of measure 0, all 480 of measure 1 and 180 of measure 2. Starting
    // from the middle piece means the change has to spread along the chain in both directions.
    CMidiNote* pMiddle = pFirst->GetNextPiece();
    ASSERT_NE(pMiddle, nullptr);
    CMidiNote* pLast = pMiddle->GetNextPiece();
    ASSERT_NE(pLast, nullptr);
    // Pins down the case under test: the note is not tied to a score chunk, so only the MIDI
    // pieces are involved.
    ASSERT_EQ(pFirst->GetNoteChunk(), nullptr);

    ASSERT_TRUE(PerformOne(new COpMidiNoteChg(pMiddle, 67, 110)));
    for (CMidiNote* p : {pFirst, pMiddle, pLast}) {
        EXPECT_EQ(p->GetKey(), 67);
        EXPECT_EQ(p->GetOnVelocity(), 110);
        EXPECT_EQ(p->GetNotatedOnVelocity(), 110);
    }
    ASSERT_TRUE(m_doc.Undo());
    for (CMidiNote* p : {pFirst, pMiddle, pLast}) {
        EXPECT_EQ(p->GetKey(), 60);
        EXPECT_EQ(p->GetOnVelocity(), 80);
    }
}

TEST_F(MidiOperationsTest, TimeSignatureOfASystemIsUndone)
{
    CMidiSystem* pSystem = Part()->GetSystem(1);
    const MidiTimeSignatureRecord before = pSystem->GetTimeSignatureRecord();
    // The copy keeps all other fields of the record, so the change is in the numerator alone, and
    // undo can be checked by comparing whole records.
    MidiTimeSignatureRecord threeFour = before;
    threeFour.numerator = 3;
    ASSERT_TRUE(PerformOne(new COpMidiTimeSignatureChg(pSystem, threeFour)));
    EXPECT_EQ(pSystem->GetNumerator(), 3);
    // A 3/4 system lasts 3 * 120 = 360 ticks, so the next one now starts at 840 instead of 960.
    // Changing a system's time signature has to shift the start of those that follow.
    EXPECT_EQ(Part()->GetSystem(2)->GetStartTime(), 480 + 360);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pSystem->GetTimeSignatureRecord(), before);
    EXPECT_EQ(Part()->GetSystem(2)->GetStartTime(), 960);
}

// --- Instruments of events ----------------------------------------------------------

TEST_F(MidiOperationsTest, ChannelNoInstrumentUsesCreatesOneAndUndoGivesTheFormerBack)
{
    CMidiInstrument* pFormer = m_doc.Instruments().CreateInstrument();
    pFormer->SetChannel(2);
    pFormer->SetFixedChannel(true);
    auto* pEvent = Attach(new CMidiControlEvent(Midi().NextObjectId()), 0, 0);
    pEvent->SetController(7);
    pEvent->SetInstrument(pFormer);
    // The only instrument the test has made is on channel 2, so asking for channel 5 finds no
    // match and the count must rise by one.
    const int nCount = m_doc.Instruments().GetCount();

    ASSERT_TRUE(PerformOne(new COpMidiEventChanChg(pEvent, 5)));
    ASSERT_NE(pEvent->GetInstrument(), nullptr);
    EXPECT_NE(pEvent->GetInstrument(), pFormer);
    EXPECT_EQ(pEvent->GetInstrument()->GetChannel(), 5);
    EXPECT_EQ(m_doc.Instruments().GetCount(), nCount + 1);
    // Kept to prove by pointer that redo returns to this instrument and not to another one on the
    // same channel.
    CMidiInstrument* pCreated = pEvent->GetInstrument();

    ASSERT_TRUE(m_doc.Undo());
    // Undo restores the link of the event only. The created instrument stays in the list, which is
    // what lets the redo find it.
    EXPECT_EQ(pEvent->GetInstrument(), pFormer);
    // Redo finds the instrument made the first time instead of making another.
    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(pEvent->GetInstrument(), pCreated);
    EXPECT_EQ(m_doc.Instruments().GetCount(), nCount + 1);

    // A channel outside 0-15 (255: never assigned) makes no instrument.
    EXPECT_FALSE(PerformOne(new COpMidiEventChanChg(pEvent, 255)));
    // The refused change leaves the event with the instrument it had, not with none.
    EXPECT_EQ(pEvent->GetInstrument(), pCreated);
    EXPECT_EQ(m_doc.Instruments().GetCount(), nCount + 1);
}

TEST_F(MidiOperationsTest, InstrumentOfAnEventIsChangedByIdAndAMissingIdChangesNothing)
{
    CMidiInstrument* pA = m_doc.Instruments().CreateInstrument();
    CMidiInstrument* pB = m_doc.Instruments().CreateInstrument();
    auto* pEvent = Attach(new CMidiPitchBend(Midi().NextObjectId()), 0, 0);
    pEvent->SetInstrument(pA);

    ASSERT_TRUE(PerformOne(new COpMidiEventInstrChg(pEvent, pB)));
    EXPECT_EQ(pEvent->GetInstrument(), pB);
    // A null instrument is a valid request to unlink the event, so this atom succeeds and its undo
    // links the former instrument again.
    ASSERT_TRUE(PerformOne(new COpMidiEventInstrChg(pEvent, nullptr)));
    EXPECT_EQ(pEvent->GetInstrument(), nullptr);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pEvent->GetInstrument(), pB);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pEvent->GetInstrument(), pA);

    // An instrument deleted meanwhile: the change fails and the event keeps
    // its instrument rather than losing it.
    COpMidiEventInstrChg toB(pEvent, pB);
    toB.SetRoot(&Midi());
    // The atom was built while the instrument was still in the list and looks it up by id when it
    // runs. An id that is no longer found makes it fail, unlike the null instrument above, which
    // unlinks and succeeds.
    m_doc.Instruments().Remove(pB);
    EXPECT_FALSE(toB.Execute());
    EXPECT_EQ(pEvent->GetInstrument(), pA);
}

TEST_F(MidiOperationsTest, InstrumentNameEventIsLinkedAndUnlinked)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    auto* pName = Attach(new CMidiInstrumentNameText(Midi().NextObjectId()), 0, 0);
    // The event starts without an instrument, so undoing the link has to lead back to null.
    ASSERT_TRUE(PerformOne(new COpMidiTextInstrChg(pName, pInstrument)));
    EXPECT_EQ(pName->GetInstrument(), pInstrument);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pName->GetInstrument(), nullptr);
}

// --- Paths that no longer resolve ------------------------------------------------------

TEST_F(MidiOperationsTest, AtomOnADeletedEventFailsAndTheRestOfTheGroupRuns)
{
    auto* pGone = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 0, 0);
    auto* pKept = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 0, 10);
    pGone->SetPressure(1);
    pKept->SetPressure(2);

    // Two atoms on two events form one group, so that later one inverse can fail while the other
    // still has work to do.
    Tx().Begin(44000);
    ASSERT_TRUE(Tx().Perform(new COpMidiChannelPressureChg(pGone, 50)));
    ASSERT_TRUE(Tx().Perform(new COpMidiChannelPressureChg(pKept, 60)));
    Tx().End();

    // The event is removed behind the history's back, outside any transaction, so the inverse of
    // its pressure change no longer finds its target.
    ASSERT_TRUE(pGone->DetachFromMeasure(Measure(0), true));
    // Undo still reports success for the group, and the other event gets its old pressure back.
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(pKept->GetPressure(), 2);

    // Directly: the atom answers false.
    COpMidiChannelPressureChg op(pKept, 70);
    op.SetRoot(&Midi());
    // With false the detached event is not destroyed and passes to the test, which can still read
    // its pressure below and has to delete it at the end.
    ASSERT_TRUE(pKept->DetachFromMeasure(Measure(0), false));
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(pKept->GetPressure(), 2);
    delete pKept;
}

TEST_F(MidiOperationsTest, AtomWithoutModelFails)
{
    auto* pEvent = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 0, 0);
    COpMidiChannelPressureChg op(pEvent, 5);
    // With a null root there is no model in which to look up the event, so Execute has to fail
    // before it changes anything.
    op.SetRoot(nullptr);
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(pEvent->GetValue(), 0);
}

// --- The model -----------------------------------------------------------------------

TEST_F(MidiOperationsTest, DivisionChangeIsUndoneWithTheTimingOfEveryPart)
{
    CMidiPart* pSecond = Midi().InsertNewPart(1);
    // The second part gets its track before the systems are appended, since the test later needs
    // measure 1 of that track to hold an event.
    pSecond->InsertTrack(1, new CMidiTrack(Midi().NextObjectId(), pSecond, false));
    for (int i = 0; i < 3; ++i)
        pSecond->AppendNewSystem(true);
    auto* pEvent = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 2, 100);
    auto* pOther = new CMidiChannelPressure(Midi().NextObjectId());
    pOther->SetTimes(50, 50);
    pSecond->GetTrack(1)->GetMeasure(1)->AddEvent(pOther);

    // Collects the start time of each system in order, so the timing of a whole part can be
    // compared before the change and after the undo.
    auto starts = [](CMidiPart* pPart) {
        std::vector<int> result;
        for (CMidiSystem* p = pPart->GetFirstSystem(); p; p = p->GetNext())
            result.push_back(p->GetStartTime());
        return result;
    };
    const std::vector<int> firstBefore = starts(Part());
    const std::vector<int> secondBefore = starts(pSecond);
    // 2 * 480 + 100 = 1060 here and 480 + 50 = 530 in the second part. Having an event in each
    // part shows that the undo reaches both.
    ASSERT_EQ(pEvent->GetPlayTime(), 1060);
    ASSERT_EQ(pOther->GetPlayTime(), 530);

    Tx().Begin(44000);
    Midi().ChangeDivision(&Tx(), 480);
    Tx().End();
    EXPECT_EQ(Midi().GetDivision(), 480);
    // At 480 ticks per quarter a 4/4 system lasts 4 * 480 = 1920 ticks.
    EXPECT_EQ(Part()->GetSystem(1)->GetStartTime(), 1920);

    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Midi().GetDivision(), 120);
    EXPECT_EQ(starts(Part()), firstBefore);
    EXPECT_EQ(starts(pSecond), secondBefore);
    EXPECT_EQ(pEvent->GetPlayTime(), 1060);
    // The measure is checked along with the play time, because the right time in the wrong measure
    // would still be a broken restore.
    EXPECT_EQ(pEvent->GetMeasure(), Measure(2));
    EXPECT_EQ(pOther->GetPlayTime(), 530);
    EXPECT_EQ(pOther->GetMeasure(), pSecond->GetTrack(1)->GetMeasure(1));

    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(Midi().GetDivision(), 480);
}

TEST_F(MidiOperationsTest, DivisionAtomRefusesANonPositiveDivision)
{
    // Zero is the border case of a division that is not positive: the atom refuses it and the
    // model keeps 120.
    COpMidiDivisionChg op(&Midi(), 0);
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(Midi().GetDivision(), 120);
}

TEST_F(MidiOperationsTest, MeasureSystemAndTrackInsertionsAndDeletionsInvertEachOther)
{
    const int nSystems = Part()->GetSystemCount();
    // The ids are drawn beforehand and passed to the atoms, so that redo creates the objects with
    // the same ids and they can be found again after it.
    const int nSystemId = Midi().NextObjectId();
    const int nMeasureId = Midi().NextObjectId();
    const int nTrackId = Midi().NextObjectId();

    Tx().Begin(44000);
    ASSERT_TRUE(Tx().Perform(new COpMidiSystemIns(Part(), nSystemId, 1)));
    CMidiSystem* pSystem = Part()->GetSystem(1);
    ASSERT_NE(pSystem, nullptr);
    EXPECT_EQ(pSystem->GetId(), nSystemId);
    // The new system has no measure for this track yet, so its slot is free. The order matters:
    // the measure needs the system, and undo runs backwards, removing the measure before the
    // system.
    ASSERT_TRUE(Tx().Perform(new COpMidiMeasureIns(Track(), pSystem, nMeasureId)));
    ASSERT_TRUE(Tx().Perform(new COpMidiTrackIns(Part(), nTrackId, 2, "Strings")));
    Tx().End();
    EXPECT_EQ(Part()->GetSystemCount(), nSystems + 1);
    EXPECT_EQ(Track()->GetMeasure(1)->GetId(), nMeasureId);
    // The measure must be reachable both by its position in the track and through its system, and
    // both ways must lead to the same object.
    EXPECT_EQ(pSystem->GetMeasureForTrack(Track()), Track()->GetMeasure(1));
    ASSERT_EQ(Part()->GetTrackCount(), 3);
    EXPECT_EQ(Part()->GetTrack(2)->GetId(), nTrackId);
    EXPECT_EQ(Part()->GetTrack(2)->GetName(), CString("Strings"));

    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Part()->GetSystemCount(), nSystems);
    EXPECT_EQ(Part()->FindSystemById(nSystemId), nullptr);
    EXPECT_EQ(Track()->FindMeasureById(nMeasureId), nullptr);
    EXPECT_EQ(Part()->GetTrackCount(), 2);

    ASSERT_TRUE(m_doc.Redo());
    // The system pointer from before the undo is not reused; after the redo the test goes by id.
    ASSERT_NE(Part()->FindSystemById(nSystemId), nullptr);
    EXPECT_EQ(Part()->GetSystemIndex(Part()->FindSystemById(nSystemId)), 1);
    EXPECT_EQ(Track()->GetMeasure(1)->GetId(), nMeasureId);
    ASSERT_NE(Part()->FindTrackById(nTrackId), nullptr);
    EXPECT_EQ(Part()->GetTrackIndex(Part()->FindTrackById(nTrackId)), 2);
    EXPECT_EQ(Part()->FindTrackById(nTrackId)->GetName(), CString("Strings"));
}

// The model's own editing methods build groups of these atoms; undo and redo
// run them backwards and forwards.
TEST_F(MidiOperationsTest, TrackDeletedThroughTheModelComesBackWithItsMeasuresAndEvents)
{
    // The name is set directly and so is not in the history; it can only come back if the deletion
    // recorded it.
    Track()->SetName("Bass");
    auto* pPressure = Attach(new CMidiChannelPressure(Midi().NextObjectId()), 2, 30);
    pPressure->SetPressure(90);
    const int nEventId = pPressure->GetId();
    const int nTrackId = Track()->GetId();
    std::vector<int> measureIds;
    for (CMidiMeasure* p = Track()->GetFirstMeasure(); p; p = p->GetNext())
        measureIds.push_back(p->GetId());

    Tx().Begin(44000);
    Track()->Delete(&Tx());
    Tx().End();
    // Only the conductor track is left. The assertion is fatal because the rest of the test has
    // nothing to compare if the track is still there.
    ASSERT_EQ(Part()->GetTrackCount(), 1);
    EXPECT_EQ(Part()->FindTrackById(nTrackId), nullptr);

    ASSERT_TRUE(m_doc.Undo());
    ASSERT_EQ(Part()->GetTrackCount(), 2);
    // Track() looks up index 1 again, so this also shows that the track came back at its old
    // position.
    EXPECT_EQ(Track()->GetId(), nTrackId);
    EXPECT_EQ(Track()->GetName(), CString("Bass"));
    std::vector<int> backIds;
    int n = 0;
    for (CMidiMeasure* p = Track()->GetFirstMeasure(); p; p = p->GetNext(), ++n) {
        backIds.push_back(p->GetId());
        // Each restored measure must be tied to the system at its own index, and the next check
        // follows the same link from system to measure.
        EXPECT_EQ(p->GetSystem(), Part()->GetSystem(n));
        EXPECT_EQ(Part()->GetSystem(n)->GetMeasureForTrack(Track()), p);
    }
    EXPECT_EQ(backIds, measureIds);
    auto* pBack = dynamic_cast<CMidiChannelPressure*>(Measure(2)->FindEventById(nEventId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPressure(), 90);
    EXPECT_EQ(pBack->GetPlayedOffset(), 30);

    ASSERT_TRUE(m_doc.Redo());
    EXPECT_EQ(Part()->GetTrackCount(), 1);
}

TEST_F(MidiOperationsTest, AppendedSystemIsRemovedByUndoAndComesBackWithItsMeasures)
{
    // The last system is switched to 3/4 outside the history, so the appended system can be seen
    // to take over its time signature and not that of the first.
    Part()->GetLastSystem()->SetTimeSignature(3, 4, 24, 8);
    Tx().Begin(44000);
    CMidiSystem* pSystem = Part()->AppendSystemUndoable(&Tx(), 4);
    Tx().End();
    ASSERT_NE(pSystem, nullptr);
    const int nSystemId = pSystem->GetId();
    EXPECT_EQ(Part()->GetSystemIndex(pSystem), 4);
    EXPECT_EQ(pSystem->GetNumerator(), 3);
    ASSERT_NE(pSystem->GetMeasureForTrack(Track()), nullptr);
    const int nMeasureId = pSystem->GetMeasureForTrack(Track())->GetId();

    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(Part()->GetSystemCount(), 4);
    EXPECT_EQ(Part()->FindSystemById(nSystemId), nullptr);
    // Undo has to take the measure out of the track as well as the system out of the part.
    EXPECT_EQ(Track()->GetMeasureCount(), 4);
    EXPECT_EQ(Track()->FindMeasureById(nMeasureId), nullptr);

    ASSERT_TRUE(m_doc.Redo());
    pSystem = Part()->FindSystemById(nSystemId);
    ASSERT_NE(pSystem, nullptr);
    EXPECT_EQ(Part()->GetSystemIndex(pSystem), 4);
    EXPECT_EQ(pSystem->GetNumerator(), 3);
    ASSERT_NE(pSystem->GetMeasureForTrack(Track()), nullptr);
    EXPECT_EQ(pSystem->GetMeasureForTrack(Track())->GetId(), nMeasureId);
    // Three 4/4 systems and the 3/4 one come first: 3 * 480 + 360 = 1800.
    EXPECT_EQ(Part()->GetSystem(4)->GetStartTime(), 3 * 480 + 360);
}

TEST_F(MidiOperationsTest, MeasureInsertionIntoAnOccupiedSlotFails)
{
    // The fixture has already given the first system a measure for this track, so the slot is
    // taken; the atom must neither replace that measure nor add a second.
    CMidiSystem* pSystem = Part()->GetSystem(0);
    COpMidiMeasureIns op(Track(), pSystem, 999);
    op.SetRoot(&Midi());
    EXPECT_FALSE(op.Execute());
    EXPECT_EQ(Track()->GetMeasureCount(), 4);
    EXPECT_EQ(Track()->FindMeasureById(999), nullptr);
}

// --- Instruments -------------------------------------------------------------------------

TEST_F(MidiOperationsTest, InstrumentInsertionDeletionAndProgramChangeInvertEachOther)
{
    const int nId = Midi().NextObjectId();
    // After the id come program 19, port 1 and channel 4, and the last flag fixes the channel. The
    // checks below read them back in that order.
    ASSERT_TRUE(PerformOne(new COpMidiInstrumentIns(nId, 19, 1, 4, false, true)));
    CMidiInstrument* pInstrument = m_doc.Instruments().FindById(nId);
    ASSERT_NE(pInstrument, nullptr);
    EXPECT_EQ(pInstrument->GetProgram(), 19);
    EXPECT_EQ(pInstrument->GetPort(), 1);
    EXPECT_EQ(pInstrument->GetChannel(), 4);
    EXPECT_TRUE(pInstrument->IsFixedChannel());

    // Each of the three atoms is a group of its own, so the undos below step back one at a time:
    // deletion, program change, insertion.
    ASSERT_TRUE(PerformOne(new COpMidiInstrumentChg(pInstrument, 40)));
    EXPECT_EQ(pInstrument->GetProgram(), 40);
    ASSERT_TRUE(PerformOne(new COpMidiInstrumentDel(pInstrument)));
    EXPECT_EQ(m_doc.Instruments().FindById(nId), nullptr);

    ASSERT_TRUE(m_doc.Undo());
    pInstrument = m_doc.Instruments().FindById(nId);
    ASSERT_NE(pInstrument, nullptr);
    // The deletion recorded the instrument as it was when deleted, so its undo gives program 40;
    // 19 returns only with the next undo.
    EXPECT_EQ(pInstrument->GetProgram(), 40);
    EXPECT_EQ(pInstrument->GetChannel(), 4);
    EXPECT_EQ(pInstrument->GetPort(), 1);
    EXPECT_TRUE(pInstrument->IsFixedChannel());
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(m_doc.Instruments().FindById(nId)->GetProgram(), 19);
    ASSERT_TRUE(m_doc.Undo());
    EXPECT_EQ(m_doc.Instruments().FindById(nId), nullptr);
}

TEST_F(MidiOperationsTest, InstrumentAtomsWithIdZeroSucceedAndChangeNothing)
{
    const int nCount = m_doc.Instruments().GetCount();
    // A null instrument gives the atom the id zero, which means there is nothing to do and counts
    // as success. A nonzero id that is not in the list is a failure instead.
    COpMidiInstrumentChg change(nullptr, 12);
    change.SetRoot(&Midi());
    EXPECT_TRUE(change.Execute());
    COpMidiInstrumentDel removal(nullptr);
    removal.SetRoot(&Midi());
    EXPECT_TRUE(removal.Execute());
    EXPECT_EQ(m_doc.Instruments().GetCount(), nCount);
}

TEST_F(MidiOperationsTest, InstrumentAtomsWithoutListOrInstrumentFail)
{
    CMidi bare; // no document and no list of its own
    COpMidiInstrumentIns insertion(5, 0, 0, 0, false, false);
    // A model exists here but has no instrument list to insert into; with the null root below,
    // even the model is absent. Both have to end in false.
    insertion.SetRoot(&bare);
    EXPECT_FALSE(insertion.Execute());
    insertion.SetRoot(nullptr);
    EXPECT_FALSE(insertion.Execute());

    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    COpMidiInstrumentChg change(pInstrument, 12);
    change.SetRoot(&Midi());
    // Removed after the atom took its id, so the lookup in Execute finds nothing. The pointer must
    // not be used from here on.
    m_doc.Instruments().Remove(pInstrument);
    EXPECT_FALSE(change.Execute());

    // An id already in the list is never inserted twice.
    CMidiInstrument* pKept = m_doc.Instruments().CreateInstrument();
    COpMidiInstrumentIns twice(pKept->GetId(), 1, 0, 0, false, false);
    twice.SetRoot(&Midi());
    // Counted after the kept instrument was created, so an unchanged count means that the refused
    // insertion added nothing.
    const int nCount = m_doc.Instruments().GetCount();
    EXPECT_FALSE(twice.Execute());
    EXPECT_EQ(m_doc.Instruments().GetCount(), nCount);
}

} // namespace
