// MIDI event elements: their records, the value changes and their undo,
// the insertions, pasting, the controller interface and the program change
// sign.
#include "Score/Chunks/ChunkTestSupport.h"

#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include "GDI/DC.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>

using namespace bv;
using namespace chunktest;

namespace {

// A quarter of a 4/4 bar of 172,032. Two of them are therefore the middle of the bar, position
// 0x4000 of 0x8000.
constexpr std::int32_t kQuarter = 43008;

class MidiEventChunkTest : public ChunkScore
{
protected:
    // Runs the body between Begin and End so that its changes form one undo step. A body that
    // changes nothing leaves no step behind, which the tests below rely on.
    template <class Body>
    void InGroup(Body body)
    {
        T().Begin(kUndoInsertMidiEvent);
        body();
        T().End();
    }
};

// Looks for a run of bytes anywhere in the record, so that the expectations can leave out whatever
// stands before and after it.
bool Contains(const Bytes& record, const Bytes& part)
{
    return std::search(record.begin(), record.end(), part.begin(), part.end()) != record.end();
}

class ProgramChangeDrawContext : public RecordingDrawContext
{
public:
    // Notes the call instead of drawing. The fine position goes into the pitch field, where the
    // test reads it back.
    void DrawProgramChange(int x, int finePosition) override { calls.push_back({"program", x, finePosition, {}, 0}); }
};

} // namespace

TEST_F(MidiEventChunkTest, TheRecordCarriesSubtypeTimeVoiceAndTheClassFields)
{
    CControlEvChunk* pControl = nullptr;
    CSysExEvChunk* pSysEx = nullptr;
    CSysExEvChunk* pCommon = nullptr;
    // The arguments after the id are time, voice, controller and value.
    pControl = InsertControlEvent(nullptr, Measure(0), NewId(), kQuarter, 1, 7, 100);
    pSysEx = InsertSysExEvent(nullptr, Measure(0), NewId(), 240, 0, {0x43, 0x10});
    pCommon = InsertSysExEvent(nullptr, Measure(0), NewId(), 0xF2, 0, {0x01});
    ASSERT_NE(pControl, nullptr);
    ASSERT_NE(pSysEx, nullptr);
    ASSERT_NE(pCommon, nullptr);

    // Numbers are written with the high byte first: four bytes of subtype 0, four of time (43008
    // is 0xA800), one of voice 1, then four for controller 7 and four for value 100.
    EXPECT_TRUE(Contains(RecordOf(*pControl), {0, 0, 0, 0, 0, 0, 0xA8, 0, 1, 0, 0, 0, 7, 0, 0, 0, 100}));
    // The subtype 240 is 0xF0, and the time is 0. The voice is -1, written as 0xFF. A two-byte
    // length of 2 precedes the data.
    EXPECT_TRUE(Contains(RecordOf(*pSysEx), {0, 0, 0, 0xF0, 0, 0, 0, 0, 0xFF, 0, 2, 0x43, 0x10}));
    EXPECT_EQ(pSysEx->GetMidiStatus(), 0xF0);
    // A subtype other than 0xF0 is sent with status 0xF7, while the element itself still keeps its
    // 0xF2.
    EXPECT_EQ(pCommon->GetMidiStatus(), 0xF7);
    EXPECT_EQ(pCommon->GetSubtype(), 0xF2);

    // The controller interface hands the conversion one event.
    EXPECT_EQ(pControl->GetEventCount(), 1);
    EXPECT_EQ(pControl->GetEventVoice(0), 1);
    EXPECT_EQ(pControl->GetController(0), 7);
    EXPECT_EQ(pControl->GetValue(0), 100);
    EXPECT_EQ(pControl->GetEventTime(0), kQuarter);
}

TEST_F(MidiEventChunkTest, EveryClassReadsBackItsValues)
{
    struct Case
    {
        const char* name;
        // The insert functions return different classes. Wrapping them lets one table hold them
        // all, with the result seen through the common base. The calls run later, in the loop, and
        // each makes a fresh id then.
        std::function<CMidiChunk*()> insert;
    };
    // The name is also the expected record tag. Several values lie at the edge of their range:
    // 0x3FFF is the largest 14-bit controller value, -8192 the lowest pitch bend, and the program
    // change has the voice -1.
    const std::vector<Case> cases = {
        {"chpr", [&] { return InsertChannelPressure(nullptr, Measure(1), NewId(), 1000, 2, 90); }},
        {"kepr", [&] { return InsertKeyPressure(nullptr, Measure(1), NewId(), 2000, 3, 80, 61); }},
        {"ctrl", [&] { return InsertControlEvent(nullptr, Measure(1), NewId(), 3000, 0, 1, 0x3FFF); }},
        {"bend", [&] { return InsertPitchBend(nullptr, Measure(1), NewId(), 4000, 1, -8192); }},
        {"pchg", [&] { return InsertProgramChange(nullptr, Measure(1), NewId(), 5000, -1, 0x7F); }},
        {"meta", [&] { return InsertMetaEvent(nullptr, Measure(1), NewId(), 1, 6000, "Coda"); }},
        {"sysx", [&] { return InsertSysExEvent(nullptr, Measure(1), NewId(), 240, 7000, {0x7E, 0x7F, 0x09}); }},
    };
    for (const Case& c : cases) {
        CMidiChunk* pChunk = c.insert();
        ASSERT_NE(pChunk, nullptr) << c.name;
        EXPECT_EQ(pChunk->GetTag(), EnfTag(c.name)) << c.name;
        auto objects = ReadRecords(RecordOf(*pChunk), kEnfCurrentVersion);
        ASSERT_EQ(objects.size(), 1u) << c.name;
        auto* pRead = dynamic_cast<CMidiChunk*>(objects[0].get());
        ASSERT_NE(pRead, nullptr) << c.name;
        // Compares all stored values at once, so a field lost in writing or reading shows up here
        // whatever the class.
        EXPECT_EQ(pRead->GetData(), pChunk->GetData()) << c.name;
    }
}

TEST_F(MidiEventChunkTest, DeletingAndUndoingRestoresAllValues)
{
    CKeyPressureChunk* pChunk = nullptr;
    // The pressure 77 is passed before the key 64, but they are stored the other way round: the
    // first value is the key and the second the pressure.
    InGroup([&] { pChunk = InsertKeyPressure(&T(), Measure(1), T().NewObjectId(), 21504, 2, 77, 64); });
    ASSERT_NE(pChunk, nullptr);
    const std::uint32_t nId = pChunk->GetId();
    // A copy taken before the deletion, so that the comparison after the undo does not need the
    // old element.
    const MidiChunkData before = pChunk->GetData();
    EXPECT_EQ(before.m_nValue1, 64);
    EXPECT_EQ(before.m_nValue2, 77);

    InGroup([&] { pChunk->Delete(&T()); });
    EXPECT_EQ(Measure(1)->FindChunkById(nId), nullptr);
    ASSERT_TRUE(History().Undo());
    // The undo puts an element with the old id back, so it is found by id and not through the
    // earlier pointer.
    auto* pBack = dynamic_cast<CKeyPressureChunk*>(Measure(1)->FindChunkById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetData(), before);
}

TEST_F(MidiEventChunkTest, ValueChangesAreUndoneAndUnchangedValuesRecordNothing)
{
    CProgramChangeChunk* pProgram = InsertProgramChange(nullptr, Measure(0), NewId(), 0, 0, 10);
    CMetaEvChunk* pMeta = InsertMetaEvent(nullptr, Measure(0), NewId(), 5, 0, "la");
    ASSERT_NE(pProgram, nullptr);
    ASSERT_NE(pMeta, nullptr);

    // The low byte of 0x10A is 0x0A, which is the present program 10. The value is cut down before
    // it is compared, so nothing changes and the group stays empty.
    InGroup([&] { pProgram->ChangeProgram(&T(), 0x10A); });
    EXPECT_FALSE(History().CanUndo());
    InGroup([&] { pProgram->ChangeProgram(&T(), 11); });
    EXPECT_EQ(pProgram->GetValue1(), 11);
    InGroup([&] { pMeta->ChangeText(&T(), "lu"); });
    EXPECT_STREQ(pMeta->GetText(), "lu");
    InGroup([&] { pProgram->ChangeVoice(&T(), 3); });
    EXPECT_EQ(pProgram->GetVoice(), 3);

    // The steps come back in reverse order: first the voice, then the text, then the program. The
    // elements were inserted without a transaction, so these three are all there is to undo.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pProgram->GetVoice(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_STREQ(pMeta->GetText(), "la");
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pProgram->GetValue1(), 10);
}

TEST_F(MidiEventChunkTest, PastedCopiesKeepTheirPlaceInTheBar)
{
    CPitchBendChunk* pBend = InsertPitchBend(nullptr, Measure(0), NewId(), kQuarter, 2, 300);
    CProgramChangeChunk* pProgram = InsertProgramChange(nullptr, Measure(0), NewId(), 2 * kQuarter, 1, 5);
    CMetaEvChunk* pName = InsertMetaEvent(nullptr, Measure(0), NewId(), kMetaTrackName, 0, "Piano");
    CSysExEvChunk* pSysEx = InsertSysExEvent(nullptr, Measure(0), NewId(), 240, kQuarter, {0x41});
    ASSERT_NE(pBend, nullptr);
    ASSERT_NE(pProgram, nullptr);
    // The position of a pitch bend does not follow its time: it stays 0 although the event lies a
    // quarter into the bar. A program change has a visible sign, so its position is worked out
    // from the time, here the middle of the bar.
    ASSERT_EQ(pBend->GetPosition(), 0);
    EXPECT_EQ(pProgram->GetPosition(), 0x4000);

    struct Case
    {
        std::int32_t offset;
        int bar;
    };
    // The offset counts in bar positions, and 0x8000 is one whole bar. Pasting into measure 1 with
    // it lands in measure 2, at the same time within the bar.
    for (const Case& c : {Case{0, 1}, Case{0x8000, 2}}) {
        CPasteAssociationsMap associations;
        PasteOptions options;
        InGroup([&] {
            for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>{pBend, pProgram, pName, pSysEx})
                pChunk->PasteInto(Measure(1), &T(), associations, &options, c.offset);
        });
        auto* pBendCopy = dynamic_cast<CPitchBendChunk*>(associations.Find(pBend->GetId()));
        auto* pProgramCopy = dynamic_cast<CProgramChangeChunk*>(associations.Find(pProgram->GetId()));
        auto* pSysExCopy = dynamic_cast<CSysExEvChunk*>(associations.Find(pSysEx->GetId()));
        ASSERT_NE(pBendCopy, nullptr) << c.offset;
        ASSERT_NE(pProgramCopy, nullptr) << c.offset;
        ASSERT_NE(pSysExCopy, nullptr) << c.offset;
        // A track name is not pasted, so the associations hold no copy for it.
        EXPECT_EQ(associations.Find(pName->GetId()), nullptr) << c.offset;
        EXPECT_EQ(pBendCopy->GetMeasure(), Measure(c.bar)) << c.offset;
        EXPECT_EQ(pBendCopy->GetTime(), kQuarter) << c.offset;
        EXPECT_EQ(pBendCopy->GetValue1(), 300);
        EXPECT_EQ(pBendCopy->GetVoice(), 2);
        EXPECT_EQ(pProgramCopy->GetMeasure(), Measure(c.bar)) << c.offset;
        EXPECT_EQ(pProgramCopy->GetTime(), 2 * kQuarter) << c.offset;
        EXPECT_EQ(pProgramCopy->GetPosition(), 0x4000) << c.offset;
        EXPECT_EQ(pSysExCopy->GetBytes(), (std::vector<std::uint8_t>{0x41}));
        EXPECT_EQ(pSysExCopy->GetSubtype(), 240);
        // System exclusive data belongs to no voice, and the copy keeps -1 for that.
        EXPECT_EQ(pSysExCopy->GetVoice(), -1);
    }
    // Past the last bar nothing is pasted.
    CPasteAssociationsMap associations;
    PasteOptions options;
    // Measure 2 plus one whole bar leads beyond the staff's end. The paste then leaves no
    // association, so callers must expect a null result from Find.
    InGroup([&] { pBend->PasteInto(Measure(2), &T(), associations, &options, 0x8000); });
    EXPECT_EQ(associations.Find(pBend->GetId()), nullptr);
}

TEST_F(MidiEventChunkTest, TheProgramChangeSignStandsByVoiceAndIsNeverPrinted)
{
    struct Case
    {
        int voice;
        std::int32_t pitch;
        std::int32_t rectBottom;
    };
    // Voices 2 and 3 have their sign below the staff, while voice 0 and the voiceless -1 have it
    // above.
    for (const Case& c : {Case{3, CProgramChangeChunk::kPitchBelow, 0x87FFD00 - 512},
                          Case{2, CProgramChangeChunk::kPitchBelow, 0x87FFD00 - 512},
                          Case{0, CProgramChangeChunk::kPitchAbove, 0x8800D00 - 512},
                          Case{-1, CProgramChangeChunk::kPitchAbove, 0x8800D00 - 512}}) {
        CProgramChangeChunk* pChunk = InsertProgramChange(nullptr, Measure(1), NewId(), kQuarter, c.voice, 1);
        ASSERT_NE(pChunk, nullptr);
        HitRectPool pool;
        PoolIndexList list;
        pChunk->BuildHitRect(pool, 100, 200, list, 0);
        ASSERT_EQ(list.size(), 1u);
        const ChunkHitRect& rect = pool[list[0]];
        // The event lies a quarter into the bar, so its x is the measure's 100 plus the inset 300
        // plus 9000 / 4 = 2250, together 2650. The hit rectangle reaches 100 to either side of it
        // and is 512 high in pitch units.
        const int x = 100 + kInset + kUsable / 4;
        EXPECT_EQ(rect.value, x) << c.voice;
        EXPECT_EQ(rect.left, x - 100) << c.voice;
        EXPECT_EQ(rect.right, x + 100) << c.voice;
        EXPECT_EQ(rect.top, c.rectBottom) << c.voice;
        EXPECT_EQ(rect.bottom - rect.top, 512) << c.voice;

        ProgramChangeDrawContext context;
        // Draw gets a copy, so that the rectangle in the pool stays as BuildHitRect made it.
        ChunkHitRect drawn = rect;
        pChunk->Draw(context, drawn, 0, 0);
        ASSERT_EQ(context.calls.size(), 1u) << c.voice;
        EXPECT_EQ(context.calls[0].pitch, c.pitch) << c.voice;
        EXPECT_EQ(context.calls[0].x, x) << c.voice;
        context.calls.clear();
        QImage image(16, 16, QImage::Format_ARGB32);
        CDC dc;
        dc.Attach(new QPainter(&image));
        // The first drawing ran without a device. With this one attached, and the last argument
        // true for printing, the same call must record nothing.
        context.Attach(&dc, false, true);
        pChunk->Draw(context, drawn, 0, 0);
        context.Detach();
        // The painter was created for this device context, so it is taken out and deleted here.
        // That has to happen before the image it paints on goes out of scope.
        delete dc.Detach();
        EXPECT_TRUE(context.calls.empty()) << c.voice;
        // The pool lives for one round of the loop, while the element stays in its measure. The
        // element therefore lets go of its rectangles while the pool still exists.
        pChunk->ReleaseHitRects();
    }
}

TEST_F(MidiEventChunkTest, AStaffPanPutsOneControllerPerVoiceIntoTheFirstMeasure)
{
    CStaff* pStaff = m_pPart->GetManager()->GetStaff(1);
    T().Begin(kUndoChangeControllerValue);
    // The low seven bits of 0x1C0 are 0x40, and the higher bits are dropped. The value is stored
    // in the 14-bit range as 0x40 * 128 = 8192, the middle. Controller 10 is pan in the MIDI
    // standard.
    InsertStaffPan(&T(), pStaff, 0x1C0);
    T().End();
    std::vector<int> voices;
    for (CMeasureChunk* pChunk : Measure(0, 1)->GetChunks()) {
        auto* pControl = dynamic_cast<CControlEvChunk*>(pChunk);
        if (!pControl)
            continue;
        EXPECT_EQ(pControl->GetController(0), 10);
        EXPECT_EQ(pControl->GetValue(0), 0x40 * 128);
        EXPECT_EQ(pControl->GetTime(), 0);
        voices.push_back(pControl->GetVoice());
    }
    // Sorted first, because the order of the four elements within the measure is not part of what
    // is tested.
    std::sort(voices.begin(), voices.end());
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2, 3}));
    // All four controllers were inserted in one group, so a single undo removes them together.
    ASSERT_TRUE(History().Undo());
    for (CMeasureChunk* pChunk : Measure(0, 1)->GetChunks())
        EXPECT_EQ(dynamic_cast<CControlEvChunk*>(pChunk), nullptr);
}

TEST_F(MidiEventChunkTest, MovingTheEventIntoAnotherBarMovesTheElementAndUndoRestoresIt)
{
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 1, 2);
    CSystem* pSecond = pPart->GetManager()->GetSystem(1);
    CMeasure* pFrom = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pSecond->GetMidiSystem(), nullptr);
    CChanPressureChunk* pPressure = InsertChannelPressure(nullptr, pFrom, ++doc.Counter(), kQuarter, 0, 64);
    ASSERT_NE(pPressure, nullptr);

    doc.Transaction().Begin(kUndoInsertMidiEvent);
    // The target is given as a MIDI system and a time within its bar. The element finds the
    // matching measure itself and changes both its measure and its time in one undo step.
    pPressure->MoveToTime(&doc.Transaction(), pSecond->GetMidiSystem(), 2 * kQuarter);
    doc.Transaction().End();
    EXPECT_EQ(pPressure->GetMeasure(), pSecond->GetMeasure(0));
    EXPECT_EQ(pPressure->GetTime(), 2 * kQuarter);
    ASSERT_TRUE(doc.History().Undo());
    auto* pBack = dynamic_cast<CChanPressureChunk*>(pFrom->FindChunkById(pPressure->GetId()));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetTime(), kQuarter);

    // The same bar's MIDI system only changes the time.
    pBack->MoveToTime(nullptr, pFrom->GetSystem()->GetMidiSystem(), 3 * kQuarter);
    EXPECT_EQ(pBack->GetMeasure(), pFrom);
    EXPECT_EQ(pBack->GetTime(), 3 * kQuarter);
}

TEST_F(MidiEventChunkTest, SettingTheTimeMovesTheElementToItsPlaceInTheBar)
{
    CMetaEvChunk* pName = InsertMetaEvent(nullptr, Measure(0), NewId(), kMetaTrackName, 0, "Oboe");
    ASSERT_NE(pName, nullptr);
    pName->SetTime(2 * kQuarter);
    EXPECT_EQ(pName->GetTime(), 2 * kQuarter);
    EXPECT_EQ(pName->GetPosition(), 0x4000);
    CMetaEvChunk loose(NewId(), 1);
    // Without a measure there is no signature to ask, and the bar counts as a 4/4 one: 0x2A000 is
    // 172,032, a whole bar, which gives the end position 0x8000.
    loose.SetTime(0x2A000);
    EXPECT_EQ(loose.GetPosition(), 0x8000);
}

TEST_F(MidiEventChunkTest, TheMidiEditorChangesTheRightValueOfEachElement)
{
    struct Case
    {
        const char* name;
        std::function<CMidiChunk*()> insert;
        std::int32_t value1;
        std::int32_t value2;
    };
    // Each element gets the same three calls, and the table tells where they end up. For key
    // pressure the key 72 goes into the first value and 99 into the second. A controller keeps its
    // number 7 and ignores the key. Channel pressure holds its amount in the second value, pitch
    // bend and program change in the first.
    const std::vector<Case> cases = {
        {"chpr", [&] { return InsertChannelPressure(nullptr, Measure(0), NewId(), 0, 0, 1); }, 0, 99},
        {"kepr", [&] { return InsertKeyPressure(nullptr, Measure(0), NewId(), 0, 0, 1, 60); }, 72, 99},
        {"ctrl", [&] { return InsertControlEvent(nullptr, Measure(0), NewId(), 0, 0, 7, 1); }, 7, 99},
        {"bend", [&] { return InsertPitchBend(nullptr, Measure(0), NewId(), 0, 0, 1); }, 99, 0},
        {"pchg", [&] { return InsertProgramChange(nullptr, Measure(0), NewId(), 0, 0, 1); }, 99, 0},
    };
    for (const Case& c : cases) {
        CMidiChunk* pChunk = c.insert();
        ASSERT_NE(pChunk, nullptr) << c.name;
        // The calls go through the interface that the editor uses, not through the concrete class.
        IMidiEventChunk* pEditor = pChunk;
        pEditor->ChangeEventValue(nullptr, 99);
        pEditor->ChangeEventKey(nullptr, 72);
        pEditor->ChangeEventVoice(nullptr, 2);
        EXPECT_EQ(pChunk->GetValue1(), c.value1) << c.name;
        EXPECT_EQ(pChunk->GetValue2(), c.value2) << c.name;
        EXPECT_EQ(pEditor->GetEventVoice(), 2) << c.name;
    }
    CSysExEvChunk* pSysEx = InsertSysExEvent(nullptr, Measure(0), NewId(), 240, 0, {1});
    ASSERT_NE(pSysEx, nullptr);
    static_cast<IMidiEventChunk*>(pSysEx)->ChangeEventData(nullptr, {2, 3});
    EXPECT_EQ(pSysEx->GetBytes(), (std::vector<std::uint8_t>{2, 3}));
    // Read before the deletion, since the element must not be asked for its id afterwards.
    const std::uint32_t nId = pSysEx->GetId();
    static_cast<IMidiEventChunk*>(pSysEx)->DeleteChunk(nullptr);
    EXPECT_EQ(Measure(0)->FindChunkById(nId), nullptr);
}
