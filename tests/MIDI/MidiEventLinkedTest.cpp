// Events linked to notation elements hand their edits to the element, and
// events in a measure linked to a score measure edit through it. The score
// side is played by small recording stand-ins of the link interfaces.
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTestSupport.h"
#include "MIDI/MidiTextEvents.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bv;

namespace midi_event_linked_test {

// A score measure that records key-signature changes.
class RecordingScoreMeasure : public CScoreSyncObject, public IMidiScoreMeasure
{
public:
    // One recorded call. The defaulted comparison lets whole vectors of calls be checked with a
    // single EXPECT_EQ.
    struct KeyCall
    {
        int count;
        int kind;
        bool operator==(const KeyCall&) const = default;
    };
    // Keeps the calls in order, so back() is the latest one. The transaction and the last argument
    // are dropped and cannot be checked.
    void SetKeySignature(EditTransaction*, int nCount, int nKind, int) override { keyCalls.push_back({nCount, nKind}); }
    void Relayout(EditTransaction*) override { ++relayouts; }
    void MakeRepeatLast(EditTransaction*, bool) override {}
    std::vector<MidiScoreNoteColumn> GetNoteColumns() override { return {}; }
    bool IsWholeSelected() const override { return false; }

    std::vector<KeyCall> keyCalls;
    int relayouts = 0;
};

// A notation element standing for one event.
class RecordingChunk : public CScoreSyncObject, public IMidiEventChunk
{
public:
    int GetEventVoice() override { return voice; }
    void ChangeEventVoice(EditTransaction*, int nVoice) override { voice = nVoice; }
    // Keeps only the target time, which arrives in score time and not in ticks. The system is
    // ignored.
    void MoveToSystem(EditTransaction*, CMidiSystem*, int nScoreTime) override { movedTo = nScoreTime; }
    // Only counts. The event is not taken out of its measure, so a test can tell a request passed
    // to the element from a deletion done by the event itself.
    void DeleteChunk(EditTransaction*) override { ++deletions; }
    // Records the value without writing it back to the event, so the event's own value shows
    // whether it was also changed directly.
    void ChangeEventValue(EditTransaction*, int nValue) override { values.push_back(nValue); }
    void ChangeEventKey(EditTransaction*, int nKey) override { keys.push_back(nKey); }
    void ChangeEventData(EditTransaction*, const std::vector<BYTE>& bytes) override { data.push_back(bytes); }

    // A linked channel event reports this voice as its channel, which is where the 2 expected from
    // GetChannel comes from.
    int voice = 2;
    // Stays -1 until a move arrives, so a missing call cannot pass for a move to time 0.
    int movedTo = -1;
    int deletions = 0;
    std::vector<int> values;
    std::vector<int> keys;
    std::vector<std::vector<BYTE>> data;
};

// A score system that accepts everything.
class QuietScoreSystem : public CScoreSyncObject, public IMidiScoreSystem
{
public:
    // A constant length of 172032, whatever time signature is set, since SetTimeSignature does
    // nothing here.
    std::uint32_t GetDuration() override { return 4 * 43008; }
    bool IsLengthFromTimeSignature() override { return true; }
    bool IsMultiRest() override { return false; }
    void SetTimeSignature(EditTransaction*, int, int) override {}
    void MakeMultiRest(EditTransaction*, int) override {}
    void UpdateLayout() override {}
};

// Records the meta elements the score side is asked to insert.
class RecordingScoreService : public IMidiScoreEventService
{
public:
    // Puts itself in place as the one service that insertions call and remembers the one before
    // it. The destructor puts that one back, so several such objects must be destroyed in reverse
    // order of creation.
    RecordingScoreService() { m_pOld = SetMidiScoreEventService(this); }
    ~RecordingScoreService() override { SetMidiScoreEventService(m_pOld); }

    CMidiTrackEvent* InsertChannelEvent(EditTransaction*, IMidiScoreMeasure*, int nKind, int, int nScoreTime, int,
                                        int nValue1, int) override
    {
        // Appends the call and reports that no event was made. Of the two values, only the first
        // is kept.
        channelCalls.push_back({nKind, nScoreTime, nValue1});
        return nullptr;
    }
    CMidiTrackEvent* InsertSysExEvent(EditTransaction*, IMidiScoreMeasure*, int, int, int,
                                      const std::vector<BYTE>&) override
    {
        return nullptr;
    }
    CMidiTrackEvent* InsertMetaChunk(EditTransaction*, IMidiScoreMeasure*, int nMetaType, int, int nScoreTime,
                                     const std::vector<BYTE>& data) override
    {
        // Each call overwrites the last one, so these fields describe the latest insertion only.
        // The null result is what the inserting function hands back to its caller.
        metaType = nMetaType;
        scoreTime = nScoreTime;
        metaData = data;
        return nullptr;
    }
    CMidiTrackEvent* InsertTempoMark(EditTransaction*, IMidiScoreMeasure*, int, int, int) override { return nullptr; }
    CMidiTrackEvent* InsertLyric(EditTransaction*, IMidiScoreMeasure*, int, const LyricEntry&) override
    {
        return nullptr;
    }
    void DeleteTimeSignatureChunk(EditTransaction*, IMidiScoreSystem*) override {}
    void DeleteKeySignatureChunk(EditTransaction*, IMidiScoreMeasure*) override {}

    struct ChannelCall
    {
        int kind;
        int scoreTime;
        int value;
        bool operator==(const ChannelCall&) const = default;
    };
    std::vector<ChannelCall> channelCalls;
    int metaType = -1;
    int scoreTime = -1;
    std::vector<BYTE> metaData;

private:
    IMidiScoreEventService* m_pOld = nullptr;
};

class MidiEventLinkedTest : public ::testing::Test
{
protected:
    MidiEventLinkedTest() : m_doc(1, 2, 2) { miditest::UseResourceStrings(); }

    CMidiMeasure* Measure(int n) { return m_doc.Midi().GetPart(0)->GetTrack(1)->GetMeasure(n); }
    EditTransaction* T() { return &m_doc.Transaction(); }

    // Takes over a freshly created event and places it in the measure without a transaction, so
    // the history is still empty afterwards. Inside this body the type parameter T hides the
    // member function T().
    template <typename T>
    T* Attach(T* pEvent, int nMeasure, int nOffset)
    {
        pEvent->SetTimes(nOffset, nOffset);
        Measure(nMeasure)->AddEvent(pEvent);
        return pEvent;
    }

    miditest::MidiModelFixtureDoc m_doc;
};

TEST_F(MidiEventLinkedTest, KeySignatureInALinkedMeasureChangesTheScoreMeasure)
{
    auto* pKey = Attach(new CMidiMetaKeySignature(m_doc.Midi().NextObjectId()), 0, 0);
    RecordingScoreMeasure scoreMeasure;
    // From here on a key change in this measure is also sent to the score measure.
    Measure(0)->SetScorePartner(&scoreMeasure);
    EXPECT_EQ(pKey->GetParamLabel(1), CString("Voice"));

    T()->Begin(MIDIUNDO_CHANGE_KEY_SIGNATURE);
    // The caller opens and closes the undo step around this change; the linked pressure, data and
    // text edits in this file are called without one.
    pKey->ChangeKeySignature(T(), 2, 0);
    T()->End();
    EXPECT_EQ(scoreMeasure.keyCalls, (std::vector<RecordingScoreMeasure::KeyCall>{{2, 128}}));
    // The event takes the new key as well, unlike a linked pressure event, which leaves its value
    // to the element.
    EXPECT_EQ(pKey->GetKey(), 2);

    T()->Begin(MIDIUNDO_CHANGE_KEY_SIGNATURE);
    pKey->ChangeKeySignature(T(), -3, 1);
    T()->End();
    // The count arrives without its sign, -3 as 3, and the kind is now 32 where two sharps gave
    // 128.
    EXPECT_EQ(scoreMeasure.keyCalls.back(), (RecordingScoreMeasure::KeyCall{3, 32}));
    Measure(0)->SetScorePartner(nullptr);
}

TEST_F(MidiEventLinkedTest, LinkedChannelEventsEditThroughTheirElement)
{
    auto* pPressure = Attach(new CMidiChannelPressure(m_doc.Midi().NextObjectId()), 0, 10);
    RecordingChunk chunk;
    pPressure->AttachScoreObject(&chunk);
    EXPECT_EQ(pPressure->GetChannel(), 2);

    pPressure->ChangePressure(T(), 90);
    EXPECT_EQ(chunk.values, std::vector<int>{90});
    EXPECT_EQ(pPressure->GetPressure(), 0);
    EXPECT_EQ(m_doc.History().Count(), 0);

    // An accepted move returns 1, and the element receives the time converted by the measure's
    // system. The move to tick 100000 is refused with 0.
    EXPECT_EQ(pPressure->MoveToTime(T(), 250), 1);
    EXPECT_EQ(chunk.movedTo, m_doc.Midi().GetPart(0)->GetSystem(0)->TicksToScoreTime(250));
    EXPECT_EQ(pPressure->MoveToTime(T(), 100000), 0);

    pPressure->Delete(T());
    EXPECT_EQ(chunk.deletions, 1);
    // Deleting a linked event is left to its element, and this one only counts, so the event is
    // still in its measure.
    EXPECT_EQ(pPressure->GetMeasure(), Measure(0));
    pPressure->AttachScoreObject(nullptr);
}

TEST_F(MidiEventLinkedTest, LinkedMetaDataStoresAndHandsItsBytesOn)
{
    auto* pData = Attach(new CMidiMetaData(m_doc.Midi().NextObjectId(), 0x7F), 0, 0);
    RecordingChunk chunk;
    pData->AttachScoreObject(&chunk);
    pData->SetData(T(), MidiByteVector{1, 2, 3});
    // Here the event stores the bytes itself and also hands them on, whereas a linked pressure
    // value is only handed on.
    EXPECT_EQ(pData->GetData(), (MidiByteVector{1, 2, 3}));
    ASSERT_EQ(chunk.data.size(), 1u);
    EXPECT_EQ(chunk.data[0], (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(m_doc.History().Count(), 0);

    auto* pText = Attach(new CMidiMetaText(m_doc.Midi().NextObjectId(), 0x01), 0, 0);
    RecordingChunk textChunk;
    pText->AttachScoreObject(&textChunk);
    pText->ChangeText(T(), CString("Fine"));
    ASSERT_EQ(textChunk.data.size(), 1u);
    // The text reaches the element as plain bytes, one for each character, with no length and no
    // closing zero.
    EXPECT_EQ(textChunk.data[0], (std::vector<BYTE>{'F', 'i', 'n', 'e'}));
    pText->Delete(T());
    EXPECT_EQ(textChunk.deletions, 1);
    pData->AttachScoreObject(nullptr);
    pText->AttachScoreObject(nullptr);
}

TEST_F(MidiEventLinkedTest, TrackNameEventNamesAnUnlinkedTrack)
{
    CMidiTrack* pTrack = m_doc.Midi().GetPart(0)->GetTrack(1);
    CMidiMetaText* pName = MidiInsertMetaText(T(), Measure(0), 0, MIDI_META_TRACK_NAME, CString("Lead"));
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pTrack->GetName(), CString("Lead"));
    // The id is read before the deletion because the pointer must not be used after it; undo is
    // checked by looking up the same id.
    const int nId = pName->GetId();
    pName->Delete(T());
    // Deleting the event clears the track's name too, and undoing the deletion has to bring back
    // both.
    EXPECT_EQ(pTrack->GetName(), CString(""));
    ASSERT_TRUE(m_doc.Undo());
    ASSERT_NE(Measure(0)->FindEventById(nId), nullptr);
    EXPECT_EQ(pTrack->GetName(), CString("Lead"));
}

TEST_F(MidiEventLinkedTest, InstrumentNameEventFollowsItsInstrument)
{
    CMidiInstrument* pInstrument = m_doc.Instruments().CreateInstrument();
    pInstrument->SetName(CString("Flute"));
    CMidiInstrumentNameText* pName = MidiInsertInstrumentName(T(), Measure(0), 0, pInstrument);
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->GetInstrument(), pInstrument);
    // No text was passed in; the event takes it from the instrument's name.
    EXPECT_EQ(pName->GetMetaText(), CString("Flute"));
    const int nId = pName->GetId();
    pName->Delete(T());
    ASSERT_TRUE(m_doc.Undo());
    auto* pBack = dynamic_cast<CMidiInstrumentNameText*>(Measure(0)->FindEventById(nId));
    ASSERT_NE(pBack, nullptr);
    // The link to the instrument must come back as well, not just the text, or the event would no
    // longer follow its instrument.
    EXPECT_EQ(pBack->GetInstrument(), pInstrument);
}

} // namespace midi_event_linked_test

namespace midi_event_linked_test {

TEST_F(MidiEventLinkedTest, InsertionsIntoALinkedMeasureGoToTheScore)
{
    // Lives until the end of the test, so the insertions below reach this service; its destructor
    // then restores the previous one.
    RecordingScoreService service;
    RecordingScoreMeasure scoreMeasure;
    QuietScoreSystem scoreSystem;
    CMidiSystem* pSystem = m_doc.Midi().GetPart(0)->GetSystem(0);
    pSystem->SetScorePartner(&scoreSystem);
    Measure(0)->SetScorePartner(&scoreMeasure);

    EXPECT_EQ(MidiInsertMetaText(T(), Measure(0), 120, MIDI_META_MARKER, CString("Coda")), nullptr);
    EXPECT_EQ(service.metaType, MIDI_META_MARKER);
    EXPECT_EQ(service.scoreTime, pSystem->TicksToScoreTime(120));
    EXPECT_EQ(service.metaData, (std::vector<BYTE>{'C', 'o', 'd', 'a'}));

    MidiInsertChannelPressure(T(), Measure(0), nullptr, 60, 90);
    // Exactly one call is expected, with tick 60 converted to score time and the pressure 90 as
    // its first value.
    EXPECT_EQ(service.channelCalls,
              (std::vector<RecordingScoreService::ChannelCall>{{MIDISCORE_CHANNEL_PRESSURE,
                                                                pSystem->TicksToScoreTime(60), 90}}));
    // Nothing went into the MIDI measure itself.
    EXPECT_EQ(Measure(0)->GetEventCount(), 0);

    Measure(0)->SetScorePartner(nullptr);
    pSystem->SetScorePartner(nullptr);
}

} // namespace midi_event_linked_test
