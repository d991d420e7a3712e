// Vertical events, duration elements and rests: duration arithmetic, the
// event's voice slots, its record and linking, dragging limits, palette
// answers, rest records, hit rectangles and undoable edits.
#include "Score/Chunks/ChunkTestSupport.h"
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Model/Properties.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace bv;
using namespace chunktest;

namespace {

// Every element's margin is m while it lives; the previous source comes back
// however the test ends.
class ScopedMargin
{
public:
    // The source ignores the measure it is asked about and answers m. Setting it hands back the
    // one in force before, which is kept for the destructor.
    explicit ScopedMargin(std::int32_t m)
        : m_previous(SetElementMarginSource([m](const CMeasure*) { return m; }))
    {
    }
    ~ScopedMargin() { SetElementMarginSource(m_previous); }
    // A copy would put the previous source back a second time, perhaps after another one had been
    // installed.
    ScopedMargin(const ScopedMargin&) = delete;
    ScopedMargin& operator=(const ScopedMargin&) = delete;

private:
    ElementMarginSource m_previous;
};

// A duration element whose stem answers (grace kind, tremolo, left space,
// recognised left edge) a test sets.
class TestVoice : public CDurationChunk
{
public:
    // It carries the stem tag and answers as a stem but is no CStemChunk and has no notes, so code
    // that looks for chord notes finds none in it.
    TestVoice(std::uint32_t id, int nKind, int nDots) : CDurationChunk(EnfTag("stem"), id, nKind, nDots) {}

    void UnmarkAll() override { Unmark(); }
    bool IsStem() const override { return true; }
    std::int32_t GetLeftSpace() const override { return leftSpace; }
    std::int32_t GetRightSpace() const override { return 0; }
    std::int32_t GetTopExtent(bool) const override { return topExtent; }
    std::int32_t GetBottomExtent(bool) const override { return bottomExtent; }
    std::int32_t GetTopPosition() const override { return 0; }
    std::int32_t GetBottomPosition() const override { return 0; }
    int GetGraceKind() const override { return grace; }
    bool IsTremolo() const override { return tremolo; }
    std::int32_t GetLeft() const override { return left; }
    bool IsStemDown() const override { return down; }
    // DeleteEmptyVoices goes by this answer; a test sets empty to have the voice removed.
    bool HasContent() const override { return !empty; }
    // Leaves the event and goes at once.
    bool Delete(EditTransaction*) override
    {
        Detach(true);
        // The answer is a constant because the object is gone after the detaching and no member
        // may be read.
        return true;
    }
    CLongChunkData* GetBeam() const override { return beam; }
    // It adds no rectangle, so an event holding just test voices lists its own column and nothing
    // else.
    void BuildVoiceHitRects(HitRectPool&, int, int, int, PoolIndexList&) override {}

    int grace = 0;
    bool tremolo = false;
    bool down = false;
    // Not owned: tests point it at a local beam, and two voices count as sharing a beam when they
    // hold the same pointer.
    CLongChunkData* beam = nullptr;
    // Both extents are in 256ths of a position, so a test writes 0x8010 * 256 for position 0x8010.
    std::int32_t topExtent = 0;
    std::int32_t bottomExtent = 0;
    bool empty = false;
    // Counts quarters of the element margin: with a margin of 400, a left space of 6 asks for 600
    // more.
    std::int32_t leftSpace = 0;
    std::int32_t left = 0;
};

// A tuplet ratio without a tuplet. The duration is multiplied by normal / actual, so 3 and 2 leave
// two thirds of it.
class Ratio : public ITupletRatio
{
public:
    Ratio(int nActual, int nNormal) : m_nActual(nActual), m_nNormal(nNormal) {}
    int GetNormalCount() const override { return m_nNormal; }
    int GetActualCount() const override { return m_nActual; }

private:
    int m_nActual;
    int m_nNormal;
};

// Fixture for events and their voices. The helpers below build with a null transaction, so the
// score they set up is not part of what Undo takes back; an edit to be undone goes through
// InGroup.
class VoiceEventTest : public ChunkScore
{
protected:
    template <class Body>
    void InGroup(Body body)
    {
        // The group closes even if an assertion fails in body, since that returns from body alone.
        // One Undo takes back what the group did.
        T().Begin(44164);
        body();
        T().End();
    }

    CVerticalEventChunk* NewEvent(CMeasure* pMeasure, std::int32_t nPosition)
    {
        return InsertVerticalEvent(nullptr, pMeasure, nPosition);
    }

    // A rest put into the event's slot without undo.
    CRestChunk* AddRest(CVerticalEventChunk* pEvent, int nSlot, int nKind = 4)
    {
        // Slot -1 asks for the first free slot. Kind 4, the default, is a quarter.
        return InsertRest(nullptr, pEvent, nSlot, nKind);
    }

    // A test voice put into the event's slot without undo.
    TestVoice* AddVoice(CVerticalEventChunk* pEvent, int nSlot, int nDisplayVoice = 0)
    {
        auto* pVoice = new TestVoice(NewId(), 4, 0);
        pVoice->StoreDisplayVoice(nDisplayVoice);
        // The slot has to be set before the event is, because joining the event claims that slot
        // and fails if it is taken or out of range.
        pVoice->SetVoice(nSlot);
        // A refused voice keeps no event, so it is still ours to delete. Once accepted, it belongs
        // to the event.
        if (!pVoice->SetVerticalEvent(pEvent)) {
            delete pVoice;
            return nullptr;
        }
        return pVoice;
    }

    // The staff below becomes a tablature staff from its first bar on.
    void MakeLowerStaffTablature()
    {
        // Measure takes the bar and then the staff, so this is the first bar of the lower staff.
        CClefChunk* pClef = InsertClef(nullptr, Measure(0, 1), 0, NewId());
        ASSERT_NE(pClef, nullptr);
        pClef->ChangeClef(nullptr, kClefTablature);
        // The clef was changed directly, so the staff is told to work out its clefs again; the
        // first check below needs the change to have reached the next bar.
        Measure(0, 1)->GetStaff()->UpdateClefs();
        ASSERT_TRUE(Measure(1, 1)->IsTablatureStaff());
        ASSERT_FALSE(Measure(1, 0)->IsTablatureStaff());
    }
};

// Reads records and links them as the score reader does.
struct LinkedRecords
{
    // Raw pointers in the order of the records, which is the index Get takes. Some are owned by an
    // event in the same list, so the list as a whole owns nothing by itself.
    std::vector<CScoreObject*> objects;

    // pMeasure, when given, is linked too (it stays outside the list).
    explicit LinkedRecords(const Bytes& bytes, CScoreObject* pMeasure = nullptr)
    {
        // Ownership is released here because an event deletes the voices it took; a unique_ptr for
        // such a voice would free it twice.
        for (auto& pObject : ReadRecords(bytes, 600))
            objects.push_back(pObject.release());
        // The map is filled before the first object is resolved, since a record may name one that
        // comes later, as an event names the rests written after it.
        EnfIdMap map;
        if (pMeasure)
            map[pMeasure->GetId()] = pMeasure;
        for (CScoreObject* pObject : objects)
            map[pObject->GetId()] = pObject;
        for (CScoreObject* pObject : objects)
            pObject->ResolveIds(map);
    }
    // Deletes the events (with their voices) and every chunk no event took.
    ~LinkedRecords()
    {
        // The owners are picked out before anything is deleted. Deciding inside the deleting loop
        // would ask voices that had already gone with their event.
        std::vector<CScoreObject*> owners;
        for (CScoreObject* pObject : objects) {
            auto* pVoice = dynamic_cast<CDurationChunk*>(pObject);
            // A voice is left to its event only if that event really lists it. Naming an event is
            // not enough: the event may have refused it, and then nobody else would free it.
            if (!pVoice || !pVoice->GetVerticalEvent() || pVoice->GetVerticalEvent()->FindChildById(pVoice->GetId()) != pVoice)
                owners.push_back(pObject);
        }
        for (CScoreObject* pObject : owners)
            delete pObject;
    }
    template <class T>
    T* Get(std::size_t n) const
    {
        // Gives null both past the end and for an object of another class, so one ASSERT covers a
        // missing record and a wrong one.
        return n < objects.size() ? dynamic_cast<T*>(objects[n]) : nullptr;
    }
};

void WriteRestBody(EnfStreamWriter& w, std::uint32_t nEventId, int nVoice)
{
    // The owning event's id comes first, then the slot. Both must agree with the event's own list
    // for the link to hold: a rest listed second in event 10 is written with 10 and 1. The fields
    // follow the reader's order, so leaving one out would shift the rest.
    w.WriteU32(nEventId);
    w.WriteI8(static_cast<std::int8_t>(nVoice));
    w.WriteI8(-1);
    w.WriteU16(4);
    for (int i = 0; i < 5; ++i)
        w.WriteU8(0);
    w.WriteI16(-1);
    w.WriteU32(CRestChunk::kDefaultPosition);
}

Bytes EventRecord(std::uint32_t nId, std::initializer_list<std::uint32_t> voiceIds)
{
    return MakeRecord("vert", nId, [&](EnfStreamWriter& w) {
        w.WriteU32(0);
        w.WriteI32(100);
        w.WriteU8(0);
        // The callers give four ids, one for each slot, with 0 for an empty one. The loop does not
        // fill up a shorter list.
        for (std::uint32_t nVoiceId : voiceIds)
            w.WriteU32(nVoiceId);
        w.WriteU32(0);
        w.WriteU8(0);
    });
}

Bytes ConcatEventRecords(std::initializer_list<Bytes> parts)
{
    // The order of the parts becomes the order of the objects read, which the tests use as index.
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// --- durations -----------------------------------------------------------------------------

TEST(DurationArithmetic, KindsDotsTupletsTremolosAndGraceNotes)
{
    struct Case
    {
        const char* name;
        int kind;
        int dots;
        std::vector<std::pair<int, int>> tuplets; // actual : normal
        bool tremolo;
        int grace;
        std::int32_t expected;
    };
    // A quarter (kind 4) is 43008, and each higher kind halves it: kind 1 gives 43008 x 8 and kind
    // 9 gives 43008 / 32. Dots add a half, a quarter and an eighth, so three dots make 80640. A
    // tremolo halves, grace kind 1 leaves two fifths and grace kind 2 a third. Fractions are cut:
    // 43008 x 2/3 x 4/5 is 22937.6 and gives 22937.
    const std::vector<Case> cases = {
        {"breve", 1, 0, {}, false, 0, 344064},
        {"hundred-twenty-eighth", 9, 0, {}, false, 0, 1344},
        {"dotted eighth", 5, 1, {}, false, 0, 32256},
        {"double-dotted half", 3, 2, {}, false, 0, 150528},
        {"quarter, one dot", 4, 1, {}, false, 0, 64512},
        {"quarter, two dots", 4, 2, {}, false, 0, 75264},
        {"quarter, three dots", 4, 3, {}, false, 0, 80640},
        {"triplet quarter", 4, 0, {{3, 2}}, false, 0, 28672},
        {"quarter in 3:2 then 5:4", 4, 0, {{3, 2}, {5, 4}}, false, 0, 22937},
        {"tremolo half", 3, 0, {}, true, 0, 43008},
        {"acciaccatura quarter", 4, 0, {}, false, 1, 17203},
        {"appoggiatura quarter", 4, 0, {}, false, 2, 14336},
    };
    for (const Case& c : cases) {
        // The ratios outlive the element, which tells its tuplets when it goes.
        std::vector<std::unique_ptr<Ratio>> ratios;
        TestVoice voice(1, c.kind, c.dots);
        voice.tremolo = c.tremolo;
        voice.grace = c.grace;
        for (const auto& [nActual, nNormal] : c.tuplets) {
            ratios.push_back(std::make_unique<Ratio>(nActual, nNormal));
            // The voice gets a plain pointer. It stays good while the vector grows, because only
            // the unique_ptrs move and not the ratios they hold.
            voice.AddTuplet(ratios.back().get());
        }
        // With true the written duration is asked for, which leaves out the lead-in of grace notes
        // tested next.
        EXPECT_EQ(voice.GetDuration(true), c.expected) << c.name;
    }
}

TEST_F(VoiceEventTest, GraceLeadInShortensThePlayedDurationOnly)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    ASSERT_NE(pEvent, nullptr);
    CRestChunk* pRest = AddRest(pEvent, -1);
    ASSERT_NE(pRest, nullptr);
    // The lead-in is a quarter of the rest's 43008. The played duration becomes 43008 - 10752 =
    // 32256, while the written one stays whole, and the event's answer for the slot is the played
    // one.
    pEvent->SetGraceLeadIn(10752);
    EXPECT_EQ(pRest->GetDuration(false), 32256);
    EXPECT_EQ(pRest->GetDuration(true), 43008);
    EXPECT_EQ(pEvent->GetVoiceDuration(0), 32256);
}

TEST(DurationDots, RequestsAreClampedToSixDots)
{
    TestVoice voice(1, 4, 5);
    // With true the number is added to the present dots: 5 + 3 is cut to 6, and then 6 - 9 is
    // raised to 0. With false it is the new count itself, so 40 also ends at 6.
    voice.SetDots(nullptr, 3, true);
    EXPECT_EQ(voice.GetDots(), 6);
    voice.SetDots(nullptr, -9, true);
    EXPECT_EQ(voice.GetDots(), 0);
    voice.SetDots(nullptr, 40, false);
    EXPECT_EQ(voice.GetDots(), 6);
}

// --- voice slots -----------------------------------------------------------------------------

TEST_F(VoiceEventTest, SlotsAreTakenOnceAndRefusedWhenFull)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    ASSERT_NE(pEvent, nullptr);
    for (int i = 0; i < kVoiceSlots; ++i) {
        CRestChunk* pRest = AddRest(pEvent, -1);
        ASSERT_NE(pRest, nullptr);
        EXPECT_EQ(pRest->GetVoice(), i);
        // The display voice counts from 1 while the slot counts from 0.
        EXPECT_EQ(pRest->GetDisplayVoice(), i + 1);
    }
    // -1 means that no slot is free.
    EXPECT_EQ(pEvent->FindFreeVoice(), -1);
    // A fifth chunk is refused and keeps no event.
    auto extra = std::make_unique<CRestChunk>(NewId(), 4, 0);
    // The refused chunk must not keep a pointer to the event, because it stays with its caller and
    // is freed by the unique_ptr here.
    EXPECT_FALSE(extra->SetVerticalEvent(pEvent));
    EXPECT_EQ(extra->GetVerticalEvent(), nullptr);
    // A taken or invalid slot is refused as well.
    CVerticalEventChunk* pOther = NewEvent(Measure(0), 3000);
    auto chunk = std::make_unique<CRestChunk>(NewId(), 4, 0);
    // Slots run from 0 to 3, so 7 is out of range even though the event is empty.
    chunk->SetVoice(7);
    EXPECT_FALSE(chunk->SetVerticalEvent(pOther));
    EXPECT_EQ(pOther->CountVoices(false), 0);
}

TEST_F(VoiceEventTest, ToolsAreRefusedWhenAllFourSlotsAreFullButLyricsAreNot)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    for (int i = 0; i < 3; ++i)
        AddRest(pEvent, -1);
    // Three of four slots are taken, and the one left is enough for another note or rest.
    EXPECT_TRUE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolNoteFirst + 3, false));
    EXPECT_TRUE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolRestFirst + 3, false));
    AddRest(pEvent, -1);
    struct Case
    {
        int tool;
        bool expected;
    };
    // Both ends of the note and rest ranges are tried. The lyric and accelerando tools need no
    // voice slot, so a full event still takes them.
    for (const Case& c : {Case{kToolNoteFirst, false}, Case{kToolNoteLast, false}, Case{kToolRestFirst, false},
                          Case{kToolRestLast, false}, Case{kToolLyricText, true}, Case{kToolAccelerando, true}}) {
        EXPECT_EQ(pEvent->CanApplyTool(nullptr, kToolModeInsert, c.tool, false), c.expected) << c.tool;
    }
    // The same tool on the same event is refused once the last argument is true.
    EXPECT_FALSE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolLyricText, true));
    // A grace column takes neither rests nor lyrics, and notes from 1/8 to 1/32 only.
    CVerticalEventChunk* pGrace = NewEvent(Measure(0), 5000);
    pGrace->SetGraceKind(1);
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolRestFirst + 3, false));
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolLyricText, false));
    // The tool just below the grace range is refused and the first one inside it accepted, which
    // fixes the lower limit exactly.
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolGraceNoteFirst - 1, false));
    EXPECT_TRUE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolGraceNoteFirst, false));
}

TEST_F(VoiceEventTest, NumberingByPositionRanksTheRecognisedLeftEdges)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    auto* pRight = new TestVoice(NewId(), 4, 0);
    auto* pLeft = new TestVoice(NewId(), 4, 0);
    // The left edges run against the slots: the voice in slot 1 is further right than the one in
    // slot 3, so numbering by slot would give the opposite result.
    pRight->left = 500;
    pLeft->left = 200;
    pRight->SetVoice(1);
    pLeft->SetVoice(3);
    ASSERT_TRUE(pRight->SetVerticalEvent(pEvent));
    ASSERT_TRUE(pLeft->SetVerticalEvent(pEvent));
    pEvent->NumberVoicesByPosition();
    // Display voices count up from 10 by left edge: 200 comes first and gets 10, 500 gets 11.
    EXPECT_EQ(pRight->GetDisplayVoice(), 11);
    EXPECT_EQ(pLeft->GetDisplayVoice(), 10);
}

TEST_F(VoiceEventTest, DraggingStopsAtTheNeighboursMargins)
{
    const std::int32_t m = 400;
    const ScopedMargin margin(m);
    // The gap kept between two events is the margin and a quarter of it, here 400 + 100 = 500,
    // before left space is added.
    const std::int32_t g = m + m / 4;
    CVerticalEventChunk* pFirst = NewEvent(Measure(0), 4000);
    CVerticalEventChunk* pMiddle = NewEvent(Measure(0), 10000);
    CVerticalEventChunk* pLast = NewEvent(Measure(0), 16000);
    auto* pWide = new TestVoice(NewId(), 4, 0);
    pWide->leftSpace = 6;
    ASSERT_TRUE(pWide->SetVerticalEvent(pLast));
    auto* pOwn = new TestVoice(NewId(), 4, 0);
    pOwn->leftSpace = 2;
    ASSERT_TRUE(pOwn->SetVerticalEvent(pMiddle));

    std::int32_t nNearest = 0;
    EXPECT_FALSE(pMiddle->CanMoveTo(16000, &nNearest));
    // The right-hand event's left space counts. Moving right that is pLast's 6 quarters: 16000 -
    // (500 + 600) = 14900.
    EXPECT_EQ(nNearest, 16000 - (g + 6 * m / 4));
    EXPECT_FALSE(pMiddle->CanMoveTo(4000, &nNearest));
    // Moving left, pMiddle is itself the right-hand event, so its own left space of 2 counts: 4000
    // + 500 + 200 = 4700.
    EXPECT_EQ(nNearest, 4000 + g + 2 * m / 4);
    EXPECT_TRUE(pMiddle->CanMoveTo(12000, &nNearest));
    // When the move is allowed, the nearest position is the one asked for.
    EXPECT_EQ(nNearest, 12000);
    // The first event cannot reach position 0.
    EXPECT_FALSE(pFirst->CanMoveTo(0, &nNearest));
    // There is no neighbour to the left, so the limit is the lowest position an event may take, 1.
    EXPECT_EQ(nNearest, 1);
}

// --- records -------------------------------------------------------------------------------

TEST(VerticalEventRecord, VoiceIdsLinkIntoTheirSlots)
{
    // The classes are registered before reading, so that the reader can make objects from the
    // record tags.
    RegisterScoreModelClasses();
    // The event is written before its rests, so their ids mean nothing yet when it is read; the
    // slots can be filled only in the link step. The ids stand in slots 1 and 3, leaving gaps that
    // must survive.
    const Bytes bytes = ConcatEventRecords({EventRecord(10, {0, 11, 0, 12}), MakeRecord("rest", 11, [](EnfStreamWriter& w) {
                                    WriteRestBody(w, 10, 1);
                                }),
                                MakeRecord("rest", 12, [](EnfStreamWriter& w) { WriteRestBody(w, 10, 3); })});
    LinkedRecords records(bytes);
    auto* pEvent = records.Get<CVerticalEventChunk>(0);
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), records.Get<CRestChunk>(1));
    EXPECT_EQ(pEvent->GetVoiceChunk(3), records.Get<CRestChunk>(2));
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(pEvent->FindFreeVoice(), 0);
    // An event with voices answers false and is not deleted, so LinkedRecords can still free it.
    EXPECT_FALSE(pEvent->DiscardIfIncomplete(nullptr));
}

TEST(VerticalEventRecord, AChunkListedTwiceIsLinkedOnceAndFreedOnce)
{
    RegisterScoreModelClasses();
    // Twice in one event, and once more in a second event that it does not name.
    const Bytes bytes = ConcatEventRecords({EventRecord(10, {11, 11, 0, 0}), EventRecord(20, {0, 0, 11, 0}),
                                MakeRecord("rest", 11, [](EnfStreamWriter& w) { WriteRestBody(w, 10, 0); })});
    // Its end is part of the test: event 10 lists the rest, so the rest is left to it. A second
    // link from event 20 would free the rest twice.
    LinkedRecords records(bytes);
    auto* pEvent = records.Get<CVerticalEventChunk>(0);
    auto* pOther = records.Get<CVerticalEventChunk>(1);
    ASSERT_NE(pEvent, nullptr);
    ASSERT_NE(pOther, nullptr);
    // The second entry for the same chunk is dropped rather than put into slot 1.
    EXPECT_EQ(pEvent->CountVoices(false), 1);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), records.Get<CRestChunk>(2));
    // The rest names event 10 as its owner, so event 20 does not get it although it lists its id.
    EXPECT_EQ(pOther->CountVoices(false), 0);
}

TEST(VerticalEventRecord, AnEventWithoutVoicesIsDropped)
{
    RegisterScoreModelClasses();
    // Four empty slots, or a voice whose record is missing.
    for (const Bytes& bytes : {EventRecord(10, {0, 0, 0, 0}), EventRecord(10, {0, 99, 0, 0})}) {
        auto objects = ReadRecords(bytes, 600);
        ASSERT_EQ(objects.size(), 1u);
        // The map holds the event alone, so id 99 cannot be found and its slot ends up as empty as
        // one written with 0.
        EnfIdMap map{{10, objects[0].get()}};
        objects[0]->ResolveIds(map);
        // The check deletes the event when it answers true.
        EXPECT_TRUE(objects[0].release()->DiscardIfIncomplete(nullptr));
    }
}

TEST_F(VoiceEventTest, SelectionWritingKeepsOnlyTheMarkedVoices)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pMarked = nullptr;
    for (int i = 0; i < kVoiceSlots; ++i) {
        CRestChunk* pRest = AddRest(pEvent, -1);
        if (i == 2)
            pMarked = pRest;
    }
    const int slot = 2;
    // The voices are given as an array of slots and its length, here a single slot.
    pEvent->MarkVoices(&slot, 1, true);

    EnfStreamWriter writer;
    // With true just the marked part is written. The result is two records, the event and one
    // rest, not five.
    pEvent->WriteChunk(writer, true);
    const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    LinkedRecords records(bytes);
    ASSERT_EQ(records.objects.size(), 2u);
    auto* pEventCopy = records.Get<CVerticalEventChunk>(0);
    ASSERT_NE(pEventCopy, nullptr);
    const auto& rows = pEventCopy->GetLinkedIdRows();
    ASSERT_GE(rows.size(), 2u);
    // Unmarked voices are written as 0 in their places instead of being left out, so the marked
    // rest keeps slot 2 in the copy.
    EXPECT_EQ(rows[1], (CScoreObject::IdRow{0, 0, pMarked->GetId(), 0, 0}));
    EXPECT_EQ(pEventCopy->GetVoiceChunk(2), records.Get<CRestChunk>(1));
}

TEST_F(VoiceEventTest, EventAndRestRecordsRoundTrip)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(1), 2345);
    pEvent->SetGraceKind(2);
    // Slot 2 is used with slots 0 and 1 empty, so a reader that filled the first free slot would
    // be noticed.
    CRestChunk* pRest = AddRest(pEvent, 2, 6);
    pRest->SetDots(nullptr, 2, false);
    pRest->SetPosition(0x200007);
    pRest->SetParam(kParamFermata, -1, 0);
    pRest->SetParam(kParamFermataTempo, 70, 0);
    pRest->StoreDisplayVoice(7);
    pRest->SetHidden(true);
    pRest->SetPermanentVoice(2);
    pRest->SetRecogRect(RecogRect(CRect(1, 2, 3, 4), 5));

    const Bytes bytes = RecordOf(*pEvent);
    // The event belongs to Measure(1), which is not among the records read, so the measure is
    // passed in for the link step to find.
    LinkedRecords records(bytes, Measure(1));
    auto* pEventCopy = records.Get<CVerticalEventChunk>(0);
    auto* pRestCopy = records.Get<CRestChunk>(1);
    ASSERT_NE(pEventCopy, nullptr);
    ASSERT_NE(pRestCopy, nullptr);
    EXPECT_EQ(pEventCopy->GetPosition(), 2345);
    EXPECT_EQ(pEventCopy->GetGraceKind(), 2);
    EXPECT_EQ(pEventCopy->GetVoiceChunk(2), pRestCopy);
    EXPECT_EQ(pRestCopy->GetVoice(), 2);
    EXPECT_EQ(pRestCopy->GetPermanentVoice(), 2);
    EXPECT_EQ(pRestCopy->GetDurationKind(), 6);
    EXPECT_EQ(pRestCopy->GetDots(), 2);
    EXPECT_EQ(pRestCopy->GetPosition(), 0x200007);
    EXPECT_EQ(pRestCopy->GetFermataValue(), -1);
    EXPECT_EQ(pRestCopy->GetFermataTempo(), 70);
    EXPECT_EQ(pRestCopy->GetDisplayVoice(), 7);
    EXPECT_TRUE(pRestCopy->IsHidden());
    EXPECT_EQ(pRestCopy->GetRecogRect().page, 5);
    EXPECT_EQ(pRestCopy->GetRecogRect().rect, CRect(1, 2, 3, 4));
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(RecordOf(*pEventCopy), bytes);
}

// --- rests ------------------------------------------------------------------------------------

TEST_F(VoiceEventTest, ANewRestSitsOnTheMiddleLine)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pRest = nullptr;
    InGroup([&] { pRest = InsertRest(&T(), pEvent, -1, 5); });
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pRest->GetPosition(), 0x88004);
    EXPECT_EQ(pRest->GetDurationKind(), 5);
    // The two answers are numbers and both are non-zero, so neither may be read as a plain yes or
    // no; here they differ in the lowest bit.
    EXPECT_EQ(pRest->IsOnOwnStaff(), 0x801);
    EXPECT_EQ(pRest->IsOnStaffAbove(), 0x800);
}

TEST_F(VoiceEventTest, RestExtentsAndToolsFollowTheKind)
{
    struct Case
    {
        int kind;
        std::int32_t top;
        std::int32_t bottom;
        int width;
        int tool;
    };
    const std::int32_t p = CRestChunk::kDefaultPosition;
    // Extents are in 256ths of a position: 512 below p is two positions, 1280 is five. The tool is
    // 16421 plus the kind for kinds 1 to 9, as kind 4 gives 16425. Kind 12 stands outside this
    // row.
    const std::vector<Case> cases = {
        {1, (p + 2) * 256, p * 256 - 512, 6, 16422},   {2, (p + 2) * 256, p * 256, 8, 16423},
        {4, (p + 3) * 256, p * 256 - 512, 4, 16425},   {6, (p + 2) * 256, p * 256 - 768, 4, 16427},
        {7, (p + 4) * 256, p * 256 - 768, 6, 16428},   {9, (p + 4) * 256, p * 256 - 1280, 6, 16430},
        {12, (p + 2) * 256, p * 256 - 512, 2, 16403},
    };
    for (const Case& c : cases) {
        // These rests belong to no event, so the extents, width and tool have to come from the
        // kind and the position alone.
        CRestChunk rest(1, c.kind, 0);
        EXPECT_EQ(rest.GetTopExtent(false), c.top) << c.kind;
        EXPECT_EQ(rest.GetBottomExtent(false), c.bottom) << c.kind;
        EXPECT_EQ(rest.GetGlyphWidth(), c.width) << c.kind;
        EXPECT_EQ(rest.GetKindTool(nullptr), c.tool) << c.kind;
    }
    CRestChunk rest(1, 4, 2);
    EXPECT_EQ(rest.GetBeamTool(nullptr), kToolDoubleAugmentationDot);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataAbove), 0);
    // A fermata of -1 is the one above the staff, so the palette for the fermata below still
    // answers 0.
    rest.SetFermata(-1);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataAbove), kToolFermata);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataBelow), 0);
    // Insert mode: another rest kind applies, the rest's own does not.
    EXPECT_FALSE(rest.CanApplyTool(nullptr, kToolModeInsert, 16425, false));
    // 16426 is the tool of kind 5, one above this rest's own kind 4.
    EXPECT_TRUE(rest.CanApplyTool(nullptr, kToolModeInsert, 16426, false));
    // Deleting a fermata applies because this rest was given one above.
    EXPECT_TRUE(rest.CanApplyTool(nullptr, kToolModeDelete, kToolFermata, false));
}

TEST_F(VoiceEventTest, AWholeRestAloneIsHitOneUnitFurtherLeft)
{
    const int nSymbolSize = 64;
    // The unit is nine eighths of the symbol size: 64 x 9 / 8 = 72.
    const int u = nSymbolSize * 9 / 8;
    // Each call makes an event of its own at the same position, so the second rest in slot 1 is
    // the one thing that can move the left edge.
    auto leftOf = [&](bool bShared) {
        CVerticalEventChunk* pEvent = NewEvent(Measure(0), 2000);
        CRestChunk* pRest = AddRest(pEvent, 0, 2);
        if (bShared)
            AddRest(pEvent, 1, 4);
        HitRectPool pool;
        PoolIndexList list;
        const int nEventRect = pool.Allocate();
        pool[nEventRect].Set(pEvent, 0, 0x1000000, 1, 0x20FFFF00, 0);
        pRest->BuildVoiceHitRects(pool, nEventRect, nSymbolSize, 0, list);
        EXPECT_EQ(list.size(), 1u);
        const int nLeft = pool[list[0]].left;
        // The glyph width of a whole rest is 8 quarters of a unit: 72 x 8 / 4 = 144. It is the
        // same alone or shared; just the place shifts.
        EXPECT_EQ(pool[list[0]].right - nLeft, u * 8 / 4);
        // Rest and event let go of their rectangles before the pool, a local of this call, ends.
        pRest->ReleaseHitRects();
        pEvent->ReleaseHitRects();
        return nLeft;
    };
    EXPECT_EQ(leftOf(true) - leftOf(false), u);
}

TEST_F(VoiceEventTest, TheColumnIsAtLeastNineEighthsOfTheWidthWide)
{
    const int nSpacing = 160;
    for (const int nGrace : {0, 1}) {
        CVerticalEventChunk* pEvent = NewEvent(Measure(0), 16384);
        pEvent->SetGraceKind(nGrace);
        auto* pVoice = new TestVoice(NewId(), 4, 0);
        ASSERT_TRUE(pVoice->SetVerticalEvent(pEvent));
        HitRectPool pool;
        PoolIndexList list;
        pEvent->BuildHitRect(pool, 50, nSpacing, list, 0);
        // A test voice adds no rectangle, so the column is the only entry and its width is the
        // minimum.
        ASSERT_EQ(list.size(), 1u);
        const ChunkHitRect& rect = pool[list[0]];
        // Position 16384 is half of the 0x8000 units of a bar, so the column starts halfway along
        // the usable width, after the origin of 50 and the inset.
        EXPECT_EQ(rect.left, 50 + kInset + kUsable / 2) << nGrace;
        // With a spacing of 160 the minimum is 180, and a grace column gets half of that, 90.
        EXPECT_EQ(rect.right - rect.left, nGrace ? nSpacing * 9 / 16 : nSpacing * 9 / 8) << nGrace;
        pEvent->ReleaseHitRects();
    }
    // A wide rest widens the column beyond the minimum.
    CVerticalEventChunk* pEvent = NewEvent(Measure(1), 16384);
    AddRest(pEvent, 0, 2);
    AddRest(pEvent, 1, 2);
    HitRectPool pool;
    PoolIndexList list;
    pEvent->BuildHitRect(pool, 0, nSpacing, list, 0);
    ASSERT_EQ(list.size(), 3u);
    // The event's own rectangle comes last, after those of its two rests, because it is sized from
    // them.
    const int nEvent = list.back();
    EXPECT_EQ(pool[nEvent].right, pool[list[0]].right);
    EXPECT_GT(pool[nEvent].right - pool[nEvent].left, nSpacing * 9 / 8);
    // In this case the rests hold rectangles too, so event and voices are all released before the
    // pool goes.
    for (CChunk* pChunk : {static_cast<CChunk*>(pEvent), static_cast<CChunk*>(pEvent->GetVoiceChunk(0)),
                           static_cast<CChunk*>(pEvent->GetVoiceChunk(1))})
        pChunk->ReleaseHitRects();
}

TEST_F(VoiceEventTest, DeletingARestAndUndoingRestoresItsSettings)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    AddRest(pEvent, 0, 4);
    // Slot 1 stays free below this rest, so an undo that merely took the first free slot would put
    // it in the wrong place.
    CRestChunk* pRest = AddRest(pEvent, 2, 5);
    pRest->SetDots(nullptr, 3, false);
    pRest->StoreDisplayVoice(6);
    pRest->SetParam(kParamFermata, 1, 0);
    pRest->SetParam(kParamFermataTempo, 80, 0);
    pRest->SetHidden(true);
    pRest->SetPosition(0x88009);
    // The id is kept because pRest must not be used after the deletion. Undo and Redo are followed
    // through the id.
    const std::uint32_t nId = pRest->GetId();

    InGroup([&] { EXPECT_TRUE(pRest->Delete(&T())); });
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    EXPECT_TRUE(pEvent->IsVoiceFree(2));

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CRestChunk*>(pEvent->FindChildById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetVoice(), 2);
    EXPECT_EQ(pBack->GetDurationKind(), 5);
    EXPECT_EQ(pBack->GetDots(), 3);
    EXPECT_EQ(pBack->GetDisplayVoice(), 6);
    EXPECT_EQ(pBack->GetFermataValue(), 1);
    EXPECT_EQ(pBack->GetFermataTempo(), 80);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetPosition(), 0x88009);

    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
}

TEST_F(VoiceEventTest, DeletingAtTheFermataRemovesOnlyTheFermata)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pRest = AddRest(pEvent, 0, 4);
    pRest->SetFermata(-1);
    ChunkHitRect rect;
    // The hit value alone says what was struck; the rest of the rectangle keeps its defaults.
    rect.value = kHitFermataAbove;
    EXPECT_TRUE(pRest->DeleteAt(&T(), &rect));
    EXPECT_EQ(pRest->GetFermataValue(), 0);
    // The rest is still the same object in its slot, so pRest can be used after the Undo too,
    // unlike after a deletion.
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRest);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pRest->GetFermataValue(), -1);
}

// --- undoable voice edits -----------------------------------------------------------------

TEST_F(VoiceEventTest, InsertionTakesTheFirstFreeSlotAndRedoKeepsIt)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    AddRest(pEvent, 0);
    AddRest(pEvent, 1);
    CRestChunk* pRest = nullptr;
    // Slots 0 and 1 are taken, so -1 leads to slot 2.
    InGroup([&] { pRest = InsertRest(&T(), pEvent, -1, 4); });
    ASSERT_NE(pRest, nullptr);
    const std::uint32_t nId = pRest->GetId();
    EXPECT_EQ(pRest->GetVoice(), 2);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(pEvent->FindChildById(nId), nullptr);
    // The rest is looked up again by its id after the Redo, as the one made first is gone, and it
    // must stand in the slot chosen the first time.
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pEvent->FindChildById(nId));
}

TEST_F(VoiceEventTest, VoiceMovesAndReordersAreUndone)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pRests[4];
    for (int i = 0; i < kVoiceSlots; ++i)
        pRests[i] = AddRest(pEvent, i);

    // Moving into a taken slot swaps the two chunks, so the rest from slot 1 goes to slot 0. Each
    // chunk's own voice number has to change along with the slot.
    InGroup([&] { T().Perform(new COpDurationChunkVoice(pRests[0], 1)); });
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pRests[0]);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRests[1]);
    EXPECT_EQ(pRests[1]->GetVoice(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRests[0]);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pRests[1]);

    // Entry i names the old slot whose chunk goes to new slot i: slot 0 gets the one from 2, slot
    // 1 the one from 0, slot 2 the one from 1. The cycle is not its own inverse, so applying the
    // same order again would not undo it.
    const int order[4] = {2, 0, 1, 3};
    InGroup([&] { T().Perform(new COpVeReorderVoices(pEvent, order)); });
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRests[2]);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pRests[0]);
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pRests[1]);
    EXPECT_EQ(pRests[2]->GetVoice(), 0);
    ASSERT_TRUE(History().Undo());
    for (int i = 0; i < kVoiceSlots; ++i) {
        EXPECT_EQ(pEvent->GetVoiceChunk(i), pRests[i]) << i;
        EXPECT_EQ(pRests[i]->GetVoice(), i) << i;
    }
}

TEST_F(VoiceEventTest, DeletingAnEventAndUndoingRestoresGraceAndVoices)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(1), 3000);
    pEvent->SetGraceKind(1);
    // The rest stands alone in slot 3, so the undo has to bring back the slot as well as the
    // chunk.
    CRestChunk* pRest = AddRest(pEvent, 3, 7);
    pRest->SetDots(nullptr, 1, false);
    const std::uint32_t nEventId = pEvent->GetId();
    const std::uint32_t nRestId = pRest->GetId();

    InGroup([&] { EXPECT_TRUE(pEvent->Delete(&T())); });
    EXPECT_EQ(Measure(1)->FindChunkById(nEventId), nullptr);

    ASSERT_TRUE(History().Undo());
    // Both objects are fetched anew through the measure and the event, because the pointers from
    // before the deletion are no longer good.
    auto* pBack = dynamic_cast<CVerticalEventChunk*>(Measure(1)->FindChunkById(nEventId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPosition(), 3000);
    EXPECT_EQ(pBack->GetGraceKind(), 1);
    auto* pRestBack = dynamic_cast<CRestChunk*>(pBack->GetVoiceChunk(3));
    ASSERT_NE(pRestBack, nullptr);
    // The old ids come back with the objects, so the Redo can find the event again.
    EXPECT_EQ(pRestBack->GetId(), nRestId);
    EXPECT_EQ(pRestBack->GetDurationKind(), 7);
    EXPECT_EQ(pRestBack->GetDots(), 1);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Measure(1)->FindChunkById(nEventId), nullptr);
}

// --- pasting --------------------------------------------------------------------------------

TEST_F(VoiceEventTest, APastedRestMergesIntoANearEventOfTheSameGraceState)
{
    const ScopedMargin margin(300);
    CVerticalEventChunk* pSource = NewEvent(Measure(0), 2000);
    CRestChunk* pRest = AddRest(pSource, 0, 5);
    pRest->SetDots(nullptr, 1, false);
    CVerticalEventChunk* pNear = NewEvent(Measure(1), 5000);
    AddRest(pNear, 0, 4);
    const int nEventsBefore = Measure(1)->CountVerticalEvents();

    CPasteAssociationsMap map;
    // 2000 + 0x8000 + 3100 lands in the next bar at 5100, within the margin.
    InGroup([&] { pSource->PasteInto(Measure(0), &T(), map, nullptr, 0x8000 + 3100); });
    // 5100 is 100 away from the event at 5000, inside the margin of 300, so no event is added.
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore);
    // The near event had its rest in slot 0, so the copy takes the first free slot, 1, although
    // its source was in slot 0.
    ASSERT_EQ(pNear->CountVoices(false), 2);
    auto* pCopy = dynamic_cast<CRestChunk*>(pNear->GetVoiceChunk(1));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetDurationKind(), 5);
    EXPECT_EQ(pCopy->GetDots(), 1);
    // The map ties sources to the new objects made for them. The merge made no event, so only the
    // rest has an entry.
    EXPECT_EQ(map.Find(pSource->GetId()), nullptr);
    EXPECT_EQ(map.Find(pRest->GetId()), pCopy);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNear->CountVoices(false), 1);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore);

    // A grace source stays a column of its own.
    pSource->SetGraceKind(1);
    // The same offset lands at the same spot, but a grace column does not merge with a normal one
    // and adds its own event.
    InGroup([&] { pSource->PasteInto(Measure(0), &T(), map, nullptr, 0x8000 + 3100); });
    EXPECT_EQ(pNear->CountVoices(false), 1);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore + 1);
    // Beyond the last bar nothing is pasted.
    InGroup([&] { pSource->PasteInto(Measure(2), &T(), map, nullptr, 0x8000); });
    // Measure(2) is the last bar. 2000 + 0x8000 lies past its end, and there is no further bar to
    // carry the event over to.
    EXPECT_EQ(Measure(2)->CountVerticalEvents(), 0);
}

TEST_F(VoiceEventTest, NothingIsPastedAcrossATablatureBoundary)
{
    MakeLowerStaffTablature();
    CVerticalEventChunk* pNormal = NewEvent(Measure(0, 0), 2000);
    AddRest(pNormal, 0);
    CVerticalEventChunk* pTab = NewEvent(Measure(0, 1), 2000);
    AddRest(pTab, 0);
    const struct
    {
        const char* name;
        CVerticalEventChunk* source;
        CMeasure* target;
        int added;
    } cases[] = {
        {"normal into tablature", pNormal, Measure(1, 1), 0},
        {"tablature into normal", pTab, Measure(1, 0), 0},
        {"tablature into tablature", pTab, Measure(1, 1), 1},
        {"normal into normal", pNormal, Measure(1, 0), 1},
    };
    for (const auto& c : cases) {
        const int nBefore = c.target->CountVerticalEvents();
        CPasteAssociationsMap map;
        // The offset of 1000 stays inside the target bar, so the staff kinds alone decide whether
        // anything is pasted.
        InGroup([&] { c.source->PasteInto(c.target, &T(), map, nullptr, 1000); });
        EXPECT_EQ(c.target->CountVerticalEvents(), nBefore + c.added) << c.name;
        // A refused paste must leave no entry in the map, or later lookups would find a copy that
        // was not made.
        EXPECT_EQ(map.Find(c.source->GetId()) != nullptr, c.added == 1) << c.name;
    }
}

// --- merging ----------------------------------------------------------------------------------

TEST_F(VoiceEventTest, MergedVoicesWithTheSameDisplayVoiceAreToldApartByStemDirection)
{
    // Mine is the voice that moves, theirs the one already in the target. Both start with display
    // voice 1, and one of them is raised by 4 to 5.
    const struct
    {
        bool theirsDown;
        bool mineDown;
        int mine;
        int theirs;
    } cases[] = {
        {true, true, 5, 1},
        {true, false, 5, 1},
        {false, false, 5, 1},
        {false, true, 1, 5},
    };
    std::int32_t nAt = 1000;
    for (const auto& c : cases) {
        CVerticalEventChunk* pFrom = NewEvent(Measure(0), nAt);
        CVerticalEventChunk* pTo = NewEvent(Measure(0), nAt + 2000);
        // A step of 6000 keeps the pairs apart: 1000 and 3000, then 7000 and 9000, and so on.
        nAt += 6000;
        TestVoice* pTheirs = AddVoice(pTo, 0, 1);
        TestVoice* pMine = AddVoice(pFrom, 0, 1);
        ASSERT_NE(pTheirs, nullptr);
        ASSERT_NE(pMine, nullptr);
        pTheirs->down = c.theirsDown;
        pMine->down = c.mineDown;
        ASSERT_TRUE(pFrom->CanMergeWith(*pTo));
        pFrom->MergeVoicesInto(nullptr, pTo);
        const std::string name = std::string("theirs ") + (c.theirsDown ? "down" : "up") + ", mine "
                                 + (c.mineDown ? "down" : "up");
        EXPECT_EQ(pMine->GetDisplayVoice(), c.mine) << name;
        EXPECT_EQ(pTheirs->GetDisplayVoice(), c.theirs) << name;
        EXPECT_EQ(pMine->GetVerticalEvent(), pTo) << name;
        // Slot 0 of the target is taken, so the voice that moves goes into slot 1.
        EXPECT_EQ(pTo->GetVoiceChunk(1), pMine) << name;
        EXPECT_FALSE(pFrom->HasAnyVoice()) << name;
    }
    // Different display voices are left alone.
    CVerticalEventChunk* pFrom = NewEvent(Measure(1), 1000);
    CVerticalEventChunk* pTo = NewEvent(Measure(1), 3000);
    TestVoice* pTheirs = AddVoice(pTo, 0, 1);
    TestVoice* pMine = AddVoice(pFrom, 0, 2);
    pFrom->MergeVoicesInto(nullptr, pTo);
    EXPECT_EQ(pTheirs->GetDisplayVoice(), 1);
    EXPECT_EQ(pMine->GetDisplayVoice(), 2);
    EXPECT_EQ(pMine->GetVerticalEvent(), pTo);
}

TEST_F(VoiceEventTest, MergingStopsAtFourVoicesAndKeepsVoicesOfASharedBeam)
{
    stemtest::TestLongData beam("bea-", 900);
    stemtest::TestLongData otherBeam("bea-", 901);
    CVerticalEventChunk* pFrom = NewEvent(Measure(0), 1000);
    CVerticalEventChunk* pTo = NewEvent(Measure(0), 3000);
    TestVoice* pBeamed = AddVoice(pFrom, 0, 1);
    TestVoice* pFree = AddVoice(pFrom, 1, 2);
    TestVoice* pTheirs = AddVoice(pTo, 0, 3);
    pBeamed->beam = &beam;
    pTheirs->beam = &otherBeam;
    EXPECT_TRUE(pFrom->CanMergeWith(*pTo)) << "different beams";
    pTheirs->beam = &beam;
    EXPECT_FALSE(pFrom->CanMergeWith(*pTo)) << "a shared beam";
    EXPECT_FALSE(pTo->CanMergeWith(*pFrom)) << "either way round";
    // The merge goes voice by voice and does not ask CanMergeWith first, so the free voice still
    // moves although the answer for the whole event was no.
    pFrom->MergeVoicesInto(nullptr, pTo);
    EXPECT_EQ(pBeamed->GetVerticalEvent(), pFrom) << "a voice of a beam already there stays";
    EXPECT_EQ(pFree->GetVerticalEvent(), pTo);

    // Three and two voices: more than four slots.
    CVerticalEventChunk* pFull = NewEvent(Measure(1), 1000);
    CVerticalEventChunk* pPair = NewEvent(Measure(1), 3000);
    for (int i = 0; i < 3; ++i)
        AddVoice(pFull, i, 1 + i);
    TestVoice* pFirst = AddVoice(pPair, 0, 5);
    TestVoice* pSecond = AddVoice(pPair, 1, 6);
    // Two voices and three make five, one more than the slots can hold.
    EXPECT_FALSE(pPair->CanMergeWith(*pFull));
    pPair->MergeVoicesInto(nullptr, pFull);
    // The first voice takes the last free slot and the second finds none, so a merge can be
    // partial. A caller who wants all or nothing has to ask CanMergeWith beforehand.
    EXPECT_EQ(pFirst->GetVerticalEvent(), pFull);
    EXPECT_EQ(pSecond->GetVerticalEvent(), pPair) << "the other event was full";
    EXPECT_EQ(pFull->CountVoices(false), kVoiceSlots);
    pSecond->Detach(true);
    // Both events are without voices here, and that is no obstacle to merging.
    EXPECT_TRUE(pPair->CanMergeWith(*NewEvent(Measure(1), 6000)));
}

TEST_F(VoiceEventTest, ChangingAVoiceFixesItAndUndoRestoresBoth)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pFirst = AddRest(pEvent, 0);
    CRestChunk* pSecond = AddRest(pEvent, 1);
    pSecond->SetPermanentVoice(3);
    // The two rests swap slots. The one that was asked to move has its voice fixed at 1, and the
    // one pushed aside loses its fixed voice 3, as -1 means none.
    InGroup([&] { pFirst->ChangeVoice(&T(), 1); });
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pFirst);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pSecond);
    EXPECT_EQ(pFirst->GetPermanentVoice(), 1);
    EXPECT_EQ(pSecond->GetPermanentVoice(), -1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pFirst);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pSecond);
    EXPECT_EQ(pFirst->GetPermanentVoice(), -1);
    EXPECT_EQ(pSecond->GetPermanentVoice(), 3);
}

TEST_F(VoiceEventTest, ChangingAVoiceTakesTheTiedStemsAndTheBeamAlong)
{
    // A chord of one note in slot 0 of a new event.
    auto chord = [&](CMeasure* pMeasure, std::int32_t nAt) {
        CVerticalEventChunk* pEvent = NewEvent(pMeasure, nAt);
        int nSlot = 0;
        const std::uint32_t nId = NewId();
        // EXPECT is used here because a fatal assertion cannot stand in a lambda that returns a
        // value.
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nId));
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
        pStem->CreateNote(NewId());
        return pStem;
    };
    CStemChunk* pA = chord(Measure(0), 2000);
    CStemChunk* pB = chord(Measure(0), 9000);
    CStemChunk* pC = chord(Measure(1), 2000);
    CStemChunk* pUntied = chord(Measure(1), 9000);
    CTieChunkData ab(NewId());
    CTieChunkData bc(NewId());
    // The ties make a chain from pA over pB to pC, across the bar line; pUntied has no part in it.
    stemtest::Join(ab, pA->GetFirstNote(), pB->GetFirstNote());
    stemtest::Join(bc, pB->GetFirstNote(), pC->GetFirstNote());

    // Changed in the middle of the chain: both sides follow.
    InGroup([&] { pB->ChangeVoice(&T(), 2); });
    for (CStemChunk* pStem : {pA, pB, pC}) {
        EXPECT_EQ(pStem->GetVoice(), 2);
        EXPECT_EQ(pStem->GetVerticalEvent()->GetVoiceChunk(2), pStem);
        // The chords that follow get the voice fixed too, not just the one that was changed.
        EXPECT_EQ(pStem->GetPermanentVoice(), 2);
    }
    EXPECT_EQ(pUntied->GetVoice(), 0);
    ASSERT_TRUE(History().Undo());
    for (CStemChunk* pStem : {pA, pB, pC}) {
        EXPECT_EQ(pStem->GetVoice(), 0);
        EXPECT_EQ(pStem->GetPermanentVoice(), -1);
    }

    // A tie loop ends the walk.
    CTieChunkData ca(NewId());
    // The third tie leads from the end of the chain back to its start. Without a stop at chords
    // already visited the walk would go round for ever.
    stemtest::Join(ca, pC->GetFirstNote(), pA->GetFirstNote());
    pA->ChangeVoice(nullptr, 1);
    EXPECT_EQ(pC->GetVoice(), 1);

    // The members of a beam follow.
    CStemChunk* pD = chord(Measure(2), 2000);
    CStemChunk* pE = chord(Measure(2), 6000);
    CStemChunk* pF = chord(Measure(2), 12000);
    stemtest::TestBeam beam(NewId());
    beam.Add(pD);
    beam.Add(pE);
    beam.Add(pF);
    EXPECT_TRUE(pE->IsBeamed());
    EXPECT_TRUE(pD->IsFirstInBeam());
    EXPECT_FALSE(pE->IsFirstInBeam());
    EXPECT_FALSE(pUntied->IsBeamed());
    // The change is made at the last member, so the ones before it have to follow as well as those
    // after.
    pF->ChangeVoice(nullptr, 3);
    for (CStemChunk* pStem : {pD, pE, pF})
        EXPECT_EQ(pStem->GetVoice(), 3);
}

TEST_F(VoiceEventTest, SwappingDisplayVoicesOfTheSelectedPair)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pA = AddRest(pEvent, 0);
    AddRest(pEvent, 1);
    CRestChunk* pB = AddRest(pEvent, 2);
    pA->Select();
    pB->Select();
    // The rests show 1, 2 and 3. The two selected ones exchange 1 and 3, and the one between them
    // is not touched.
    InGroup([&] { pEvent->SwapDisplayVoices(&T()); });
    EXPECT_EQ(pA->GetDisplayVoice(), 3);
    EXPECT_EQ(pB->GetDisplayVoice(), 1);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pA->GetDisplayVoice(), 1);
    EXPECT_EQ(pB->GetDisplayVoice(), 3);
    // Equal display voices: the one with the smaller shift moves aside.
    pB->StoreDisplayVoice(1);
    pA->SetHorizontalShift(4);
    pEvent->SwapDisplayVoices(nullptr);
    EXPECT_EQ(pA->GetDisplayVoice(), 1);
    // Swapping equal numbers would change nothing, so one is raised by 4: pB goes from 1 to 5, and
    // pA with its shift of 4 keeps 1.
    EXPECT_EQ(pB->GetDisplayVoice(), 5);
}

TEST_F(VoiceEventTest, SpreadingMovesTheSelectedVoicesIntoEventsOfTheirOwn)
{
    NewEvent(Measure(0), 3000);
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 6000);
    NewEvent(Measure(0), 12000);
    CRestChunk* pStays = AddRest(pEvent, 0);
    CRestChunk* pMoves = AddRest(pEvent, 1);
    pMoves->Select();
    // The range for the new places reaches a third of the way to either neighbour: from 6000 back
    // to 5000 and on to 8000.
    InGroup([&] { pEvent->SpreadVoices(&T()); });
    // d = (3000 + 12000) / 3 = 5000, e = (12000 + 12000) / 3 = 8000; the
    // second of two voices goes to 5000 + 3000 x 1 / 2.
    CVerticalEventChunk* pNew = pMoves->GetVerticalEvent();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pEvent);
    EXPECT_EQ(pNew->GetPosition(), 6500);
    // The unselected rest stays in the old event, so the old event is not replaced by two new
    // ones.
    EXPECT_EQ(pStays->GetVerticalEvent(), pEvent);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->CountVoices(false), 2);
    EXPECT_EQ(Measure(0)->CountVerticalEvents(), 3);
}

TEST_F(VoiceEventTest, ADeletedEventReleasesItsVoicesWithIt)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pRest = AddRest(pEvent, 2);
    ReleasedList released;
    EXPECT_TRUE(Measure(0)->RemoveChunk(pEvent, true, &released));
    // The pointers are only compared, since the objects behind them may no longer be used after
    // the removal.
    EXPECT_NE(std::find(released.begin(), released.end(), pRest), released.end());
    EXPECT_NE(std::find(released.begin(), released.end(), pEvent), released.end());
    EXPECT_EQ(Measure(0)->CountVerticalEvents(), 0);
}

namespace {

TEST_F(VoiceEventTest, SelectedVoicesMoveIntoAnotherEventShownAsTheirVoicePlusFour)
{
    CVerticalEventChunk* pFrom = NewEvent(Measure(0), 1000);
    CVerticalEventChunk* pTo = NewEvent(Measure(0), 3000);
    CRestChunk* pMoved = AddRest(pFrom, 0);
    CRestChunk* pStays = AddRest(pFrom, 1);
    AddRest(pTo, 0);
    pMoved->Select();
    // Read before the move, because the move changes it.
    const int nDisplay = pMoved->GetDisplayVoice();
    InGroup([&] { pFrom->MoveSelectedVoicesInto(&T(), pTo); });
    EXPECT_EQ(pMoved->GetVerticalEvent(), pTo);
    EXPECT_FALSE(pMoved->IsSelected());
    // The rest showed 1 and now shows 5, which keeps it apart from the rest in the target that
    // already shows 1.
    EXPECT_EQ(pMoved->GetDisplayVoice(), nDisplay + 4);
    EXPECT_EQ(pStays->GetVerticalEvent(), pFrom) << "a voice that was not selected stays";
    EXPECT_EQ(pTo->CountVoices(false), 2);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFrom->CountVoices(false), 2);
    EXPECT_EQ(pTo->CountVoices(false), 1);
}

} // namespace

namespace {

// A performer that counts its deletions and its render requests.
class CountingPerformer : public CMidiNoteGroup
{
public:
    explicit CountingPerformer(int* pDeleted, int nKind = 12) : CMidiNoteGroup(nKind, -1), m_pDeleted(pDeleted) {}
    // The count goes through a pointer, so the counter must outlive the performer. A performer
    // owned by the score ends after the test body and needs a static counter.
    ~CountingPerformer() override { ++*m_pDeleted; }
    void Render(CMidiMeasure*) override {}
    // Counts how often the performer was asked to be rendered again; nothing is really rendered.
    void QueueMeasures() override { ++queued; }
    int queued = 0;

private:
    int* m_pDeleted;
};

// Installs application settings for the length of a test.
class ScopedAppSettings
{
public:
    ScopedAppSettings()
    {
        m_owner.CreateSettingSet(false);
        // The old application is saved before it is replaced. GetGlobalApp returns a reference, so
        // assigning to its result changes the global itself.
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~ScopedAppSettings()
    {
        GetGlobalApp() = m_pOld;
        // The provider is cleared as well, so a later read does not reach m_owner, which ends with
        // this object.
        SetSettingsOwnerProvider(nullptr);
    }
    ScopedAppSettings(const ScopedAppSettings&) = delete;
    ScopedAppSettings& operator=(const ScopedAppSettings&) = delete;
    // Registered before the first read.
    void SetInt(UINT nId, int nValue)
    {
        // The value is handed over as the default of a newly registered setting, and the settings
        // are then registered with the framework.
        m_owner.RegisterInt(nId, false, nValue);
        RegisterPropertiesWithFramework();
    }

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

TEST_F(VoiceEventTest, AFermataGetsItsPerformerOnlyWhereTheMeasureHasAMidiMeasure)
{
    int nMade = 0;
    // Static: the score frees its performers after the test body, when locals are gone.
    static int nDeleted;
    // Set at each run, since a static keeps its value if the test is repeated in the same process.
    nDeleted = 0;
    // The factory refers to a local counter, so the previous one has to be back before the test
    // ends.
    const MidiPerformerFactory previous = SetMidiFermataFactory([&](CDurationChunk*) -> CMidiNoteGroup* {
        ++nMade;
        return new CountingPerformer(&nDeleted);
    });
    // Without a MIDI measure no performer is made.
    CRestChunk* pPlain = AddRest(NewEvent(Measure(0), 1000), 0);
    pPlain->SetFermata(1);
    EXPECT_EQ(pPlain->GetMidiFermata(), nullptr);

    // MIDI is switched on before the part is made, so that its measures get their MIDI measures;
    // the bars of the fixture have none.
    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    CRestChunk* pRest = AddRest(NewEvent(pMeasure, 1000), 0);
    pRest->SetFermata(1);
    ASSERT_NE(pRest->GetMidiFermata(), nullptr);
    // Going from one fermata to another keeps the performer, so the factory is not asked again.
    pRest->SetFermata(2);
    EXPECT_EQ(nMade, 1) << "an existing performer is kept";
    // Value 0 removes the fermata and deletes its performer. Setting one afterwards makes a second
    // performer.
    pRest->SetFermata(0);
    EXPECT_EQ(pRest->GetMidiFermata(), nullptr);
    EXPECT_EQ(nDeleted, 1);
    pRest->SetFermata(1);
    EXPECT_EQ(nMade, 2);
    SetMidiFermataFactory(previous);
}

} // namespace

namespace {

TEST_F(VoiceEventTest, HiddenVoicesAreHitOnlyWhileHiddenSymbolsAreShown)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    AddRest(pEvent, 0);
    CRestChunk* pHidden = AddRest(pEvent, 1);
    pHidden->SetHidden(true);
    auto rects = [&] {
        HitRectPool pool;
        PoolIndexList list;
        pEvent->BuildHitRect(pool, 0, 200, list, 0);
        // The rectangles leave the pool before it goes.
        pEvent->ReleaseHitRects();
        // The voices are released one by one, as each holds rectangles of its own. Empty slots
        // give null and are passed over.
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            if (CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot))
                pVoice->ReleaseHitRects();
        }
        return list.size();
    };
    // The edit mode is read through a source that is global to the program, so the one found here
    // is put back further down.
    const EditModeSource previous = SetEditModeSource([] { return std::uint32_t{0}; });
    const std::size_t nWithout = rects();
    SetEditModeSource([] { return kToolModeHiddenShown; });
    const std::size_t nWith = rects();
    SetEditModeSource(previous);
    EXPECT_GT(nWith, nWithout);
    pHidden->SetHidden(false);
    // The rest is shown again, so the count matches the larger one without the mode that shows
    // hidden symbols.
    EXPECT_EQ(rects(), nWith) << "a shown voice always takes part";
}

} // namespace

namespace {

TEST_F(VoiceEventTest, TheFermataTempoStartsFromTheApplicationsSetting)
{
    // Nothing is registered yet, so the built-in value 50 is used.
    EXPECT_EQ(TestVoice(1, 4, 0).GetFermataTempo(), 50) << "no settings";
    ScopedAppSettings settings;
    settings.SetInt(1066, 70);
    // A new element is made for this check, as the setting gives an element its starting tempo.
    EXPECT_EQ(TestVoice(2, 4, 0).GetFermataTempo(), 70);
    EXPECT_EQ(CRestChunk(3, 4, 0).GetParam(kParamFermataTempo), 70);
}

TEST_F(VoiceEventTest, ChangingTheFermataTempoRendersAnExistingPerformerAgain)
{
    // Static: the score frees its performers after the test body, when locals are gone.
    static int nDeleted;
    nDeleted = 0;
    CountingPerformer* pMade = nullptr;
    const MidiPerformerFactory previous = SetMidiFermataFactory([&](CDurationChunk*) -> CMidiNoteGroup* {
        pMade = new CountingPerformer(&nDeleted);
        return pMade;
    });
    m_doc.EnableMidi();
    CMeasure* pMeasure = scoretest::MakePart(m_doc, 1, 1)->GetManager()->GetSystem(0)->GetMeasure(0);
    CRestChunk* pRest = AddRest(NewEvent(pMeasure, 1000), 0);
    // There is no fermata yet and so no performer; the tempo is stored all the same.
    pRest->SetParam(kParamFermataTempo, 30, 0);
    EXPECT_EQ(pRest->GetFermataTempo(), 30) << "stored without a performer";
    pRest->SetFermata(-1);
    ASSERT_NE(pMade, nullptr);
    // Making the performer may already have queued it, so the count is compared with this value
    // and not with 0.
    const int nQueued = pMade->queued;
    pRest->SetParam(kParamFermataTempo, 80, 0);
    EXPECT_EQ(pRest->GetFermataTempo(), 80);
    // The change of tempo queues the performer exactly once.
    EXPECT_EQ(pMade->queued, nQueued + 1);
    SetMidiFermataFactory(previous);
}

TEST_F(VoiceEventTest, AStemTakenIntoAnEventGetsItsVelocityModifierWhileTheSettingIsOn)
{
    // Static: the score frees its performers after the test body, when locals are gone.
    static int nDeleted;
    nDeleted = 0;
    int nMade = 0;
    const MidiPerformerFactory previous = SetMidiVelocityModifierFactory([&](CDurationChunk*) -> CMidiNoteGroup* {
        ++nMade;
        return new CountingPerformer(&nDeleted, MIDIGROUP_VELOCITY_AS_MOD);
    });
    {
        ScopedAppSettings settings;
        settings.SetInt(1825, 1);
        // The modifier is made when the stem joins an event. The test voice counts because it
        // answers as a stem.
        TestVoice* pStem = AddVoice(NewEvent(Measure(0), 1000), 0);
        ASSERT_NE(pStem, nullptr);
        EXPECT_NE(pStem->GetVelocityModifier(), nullptr);
        AddRest(pStem->GetVerticalEvent(), 1);
        // Still one after the rest was added to the same event: the setting alone is not enough.
        EXPECT_EQ(nMade, 1) << "rests have none";
    }
    {
        ScopedAppSettings settings;
        settings.SetInt(1825, 0);
        TestVoice* pStem = AddVoice(NewEvent(Measure(0), 3000), 0);
        // A setting of 0 acts as off, although it is registered.
        EXPECT_EQ(pStem->GetVelocityModifier(), nullptr);
        EXPECT_EQ(nMade, 1);
    }
    SetMidiVelocityModifierFactory(previous);
}

TEST(DurationArticulationGroups, KeptOnceInRenderOrderAndOwnedByTheElement)
{
    // A local counter is enough here, because the element and its groups end inside the inner
    // block.
    int nDeleted = 0;
    auto* pTrill = new CountingPerformer(&nDeleted, MIDIGROUP_TRILL);
    auto* pSlur = new CountingPerformer(&nDeleted, MIDIGROUP_SLUR);
    auto* pCrescendo = new CountingPerformer(&nDeleted, MIDIGROUP_CRESCENDO);
    {
        TestVoice voice(1, 4, 0);
        voice.AddArticulationGroup(pTrill);
        voice.AddArticulationGroup(pSlur);
        // A second entry for the same group is ignored, and so is the null below. A doubled group
        // would be deleted twice.
        voice.AddArticulationGroup(pTrill);
        voice.AddArticulationGroup(pCrescendo);
        voice.AddArticulationGroup(nullptr);
        // The order depends on the kind of group and not on the order of adding: the crescendo
        // came last and stands first.
        EXPECT_EQ(voice.GetArticulationGroups(), (std::vector<CMidiNoteGroup*>{pCrescendo, pSlur, pTrill}));
        voice.UpdatePerformers();
        EXPECT_EQ(pSlur->queued, 1);
        voice.RemoveArticulationGroup(pSlur);
        EXPECT_EQ(voice.GetArticulationGroups(), (std::vector<CMidiNoteGroup*>{pCrescendo, pTrill}));
        EXPECT_EQ(nDeleted, 0) << "a removed group stays with the caller";
        // This deletes the two groups still held, so pTrill and pCrescendo must not be used
        // afterwards. pSlur was taken out before and lives on.
        voice.RemoveAllArticulationGroups();
        EXPECT_TRUE(voice.GetArticulationGroups().empty());
        EXPECT_EQ(nDeleted, 2);
        // Handing the slur back gives it to the element again, whose end then makes the third
        // deletion.
        voice.AddArticulationGroup(pSlur);
    }
    EXPECT_EQ(nDeleted, 3) << "the element deletes the groups it still holds";
}

TEST_F(VoiceEventTest, SlotWalksAnswerOverTheOccupiedSlotsOnly)
{
    CVerticalEventChunk* pEmpty = NewEvent(Measure(0), 1000);
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 3000);
    // Slots 1 and 3 are filled and 0 and 2 left empty, so a walk that stopped at the first gap
    // would miss both voices.
    TestVoice* pA = AddVoice(pEvent, 1);
    TestVoice* pB = AddVoice(pEvent, 3);
    RecogRect a;
    a.rect.top = 400;
    a.rect.bottom = 900;
    RecogRect b;
    b.rect.top = 250;
    b.rect.bottom = 700;
    pA->SetRecogRect(a);
    pB->SetRecogRect(b);
    pA->topExtent = 0x8010 * 256;
    pA->bottomExtent = 0x8002 * 256;
    pB->topExtent = 0x8006 * 256;
    pB->bottomExtent = 0x7FF0 * 256;
    const struct
    {
        // Each result comes from one of the two voices: pA has the larger bottom and the highest
        // position, pB the smaller top and the lowest. An empty event gives the start value of the
        // search, INT_MAX for a minimum and 0 for a maximum.
        const char* name;
        std::int32_t (CVerticalEventChunk::*query)() const;
        std::int32_t filled;
        std::int32_t empty;
    } cases[] = {
        {"min top", &CVerticalEventChunk::GetMinTop, 250, INT_MAX},
        {"max bottom", &CVerticalEventChunk::GetMaxBottom, 900, 0},
        {"highest", &CVerticalEventChunk::GetHighestPosition, 0x8010 * 256, 0},
        {"lowest", &CVerticalEventChunk::GetLowestPosition, 0x7FF0 * 256, INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((pEvent->*c.query)(), c.filled) << c.name;
        EXPECT_EQ((pEmpty->*c.query)(), c.empty) << c.name;
    }
    std::vector<CChunk*> selection{pEmpty};
    pEvent->SelectVoices(selection);
    // The voices are added behind what the list already holds, in slot order.
    EXPECT_EQ(selection, (std::vector<CChunk*>{pEmpty, pA, pB}));
    EXPECT_EQ(pEvent->CountNotes(), 0) << "no chord stems";
    // Two chords and a rest.
    CVerticalEventChunk* pChords = NewEvent(Measure(1), 3000);
    // The two chords have 2 + 1 notes, and the rest added afterwards contributes none, which makes
    // 3.
    for (int nNotes : {2, 1}) {
        int nSlot = -1;
        const std::uint32_t nId = NewId();
        ASSERT_TRUE(pChords->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nId));
        auto* pStem = dynamic_cast<CStemChunk*>(pChords->FindChildById(nId));
        ASSERT_NE(pStem, nullptr);
        for (int i = 0; i < nNotes; ++i)
            pStem->CreateNote(NewId());
    }
    AddRest(pChords, -1);
    EXPECT_EQ(pChords->CountNotes(), 3);
}

TEST_F(VoiceEventTest, EmptyVoicesAreDeletedAndTheRestStay)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 3000);
    TestVoice* pEmptyFirst = AddVoice(pEvent, 0);
    TestVoice* pFull = AddVoice(pEvent, 1);
    TestVoice* pEmptyLast = AddVoice(pEvent, 3);
    CRestChunk* pRest = AddRest(pEvent, 2);
    ASSERT_NE(pEmptyFirst, nullptr);
    ASSERT_NE(pEmptyLast, nullptr);
    pEmptyFirst->empty = true;
    pEmptyLast->empty = true;
    // The null transaction makes the removal final: the two empty voices are gone, and their
    // pointers may not be used below. The others keep their slots instead of closing up.
    pEvent->DeleteEmptyVoices(nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pFull);
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pRest) << "a rest always has content";
    EXPECT_EQ(pEvent->GetVoiceChunk(3), nullptr);
}

TEST_F(VoiceEventTest, AnEventStopsBeforeTheNearestClefOnTheWayButNotAtTheBarStartClef)
{
    const std::int32_t m = 400;
    const ScopedMargin margin(m);
    const std::int32_t g = m + m / 4;
    Place(new CClefChunk(NewId()), Measure(0), 0);
    CVerticalEventChunk* pFirst = NewEvent(Measure(0), 2000);
    Place(new CClefChunk(NewId()), Measure(0), 6000);
    CVerticalEventChunk* pMiddle = NewEvent(Measure(0), 10000);
    Place(new CClefChunk(NewId()), Measure(0), 14000);
    CVerticalEventChunk* pLast = NewEvent(Measure(0), 18000);
    // The gap is 500, so the clef at 6000 holds an event off between 5500 and 6500, and the one at
    // 14000 between 13500 and 14500. No event has a voice, so no left space is added.
    const struct
    {
        CVerticalEventChunk* event;
        std::int32_t to;
        bool allowed;
        std::int32_t nearest;
    } cases[] = {
        {pFirst, 1000, true, 1000},        // the clef at the bar's start does not count
        {pFirst, 9000, false, 6000 - g},   // the clef before the next event stops it
        {pMiddle, 13000, true, 13000},
        {pMiddle, 13800, false, 14000 - g},
        {pMiddle, 6800, true, 6800},
        {pMiddle, 6200, false, 6000 + g},
        {pLast, 12000, false, 14000 + g},  // the nearer clef, not the event before it
        {pLast, 15000, true, 15000},
    };
    for (const auto& c : cases) {
        // Starts at -1, a value no case expects, so a call that failed to write the position would
        // show.
        std::int32_t nNearest = -1;
        EXPECT_EQ(c.event->CanMoveTo(c.to, &nNearest), c.allowed) << c.event->GetPosition() << " to " << c.to;
        EXPECT_EQ(nNearest, c.nearest) << c.event->GetPosition() << " to " << c.to;
    }
}

TEST_F(VoiceEventTest, AMoveToTheRightStopsAtTheNextEventOrTheFirstClefAfterTheEventWhicheverComesFirst)
{
    const std::int32_t m = 400;
    const ScopedMargin margin(m);
    const std::int32_t g = m + m / 4;
    CVerticalEventChunk* pFirst = NewEvent(Measure(0), 2000);
    CVerticalEventChunk* pSecond = NewEvent(Measure(0), 8000);
    Place(new CClefChunk(NewId()), Measure(0), 12000);
    CVerticalEventChunk* pThird = NewEvent(Measure(0), 16000);
    Place(new CClefChunk(NewId()), Measure(0), 24000);
    // Limits are 7500 before the event at 8000, 11500 and 12500 around the first clef, and 23500
    // before the second. A refused move gives the limit it hit first, however far the request went
    // beyond it: 30000 still gives 7500.
    const struct
    {
        CVerticalEventChunk* event;
        std::int32_t to;
        bool allowed;
        std::int32_t nearest;
    } cases[] = {
        {pFirst, 30000, false, 8000 - g},  // the next event comes before the clef
        {pFirst, 5000, true, 5000},
        {pSecond, 13000, false, 12000 - g}, // the clef comes before the next event
        {pSecond, 11000, true, 11000},
        {pThird, 23000, true, 23000},       // no event after it, a clef further on
        {pThird, 23800, false, 24000 - g},
        {pThird, 15000, true, 15000},       // to the left the clef before it does not stop it
        {pThird, 12200, false, 12000 + g},
    };
    for (const auto& c : cases) {
        std::int32_t nNearest = -1;
        EXPECT_EQ(c.event->CanMoveTo(c.to, &nNearest), c.allowed) << c.event->GetPosition() << " to " << c.to;
        EXPECT_EQ(nNearest, c.nearest) << c.event->GetPosition() << " to " << c.to;
    }
}

// The check remembers whether the bar lists a clef: a clef placed or taken
// out after a check must count in the next one. The clef is listed after
// the next event with a position stored before it (no sort), so only a walk
// past the next event finds it.
TEST_F(VoiceEventTest, AClefPlacedOrRemovedBetweenChecksStopsOrFreesTheNextMoveToTheRight)
{
    const std::int32_t m = 400;
    const ScopedMargin margin(m);
    const std::int32_t g = m + m / 4;
    CMeasure* pMeasure = Measure(0);
    CVerticalEventChunk* pFirst = NewEvent(pMeasure, 2000);
    NewEvent(pMeasure, 12000);
    CVerticalEventChunk* pLast = NewEvent(pMeasure, 16000);
    // The same move is tried at each step, from 2000 to 7000. The next event at 12000 would allow
    // it, so a refusal can only come from the clef.
    auto check = [&](const char* step, bool bAllowed, std::int32_t nExpected) {
        std::int32_t nNearest = -1;
        EXPECT_EQ(pFirst->CanMoveTo(7000, &nNearest), bAllowed) << step;
        EXPECT_EQ(nNearest, nExpected) << step;
    };
    auto placeBehindTheNextEvent = [&](std::int32_t nStored) {
        CClefChunk* pClef = Place(new CClefChunk(NewId()), pMeasure, 14000);
        // The stored position changes but the place in the measure's list does not, so the clef
        // stays listed after the next event.
        pClef->StorePosition(nStored);
        return pClef;
    };
    // This first check also makes the measure remember that it has no clef, which the following
    // steps have to overturn.
    check("no clef", true, 7000);
    // An event out and a clef in: the list keeps its size.
    pMeasure->RemoveChunk(pLast, true, nullptr);
    CClefChunk* pClef = placeBehindTheNextEvent(5000);
    // One chunk went and one came, so a remembered answer checked by the number of chunks alone
    // would still say there is no clef. The limit is 5000 - 500 = 4500.
    check("clef in place of an event", false, 5000 - g);
    pMeasure->RemoveChunk(pClef, true, nullptr);
    check("clef gone", true, 7000);
    placeBehindTheNextEvent(6000);
    // The answer is renewed a second time, now with the limit at 6000 - 500 = 5500.
    check("clef placed again", false, 6000 - g);
}

TEST_F(VoiceEventTest, NeighboursInTheMeasureOrAlongTheStaff)
{
    CVerticalEventChunk* pFirst = NewEvent(Measure(0), 2000);
    CMeasureChunk* pOther = Place(new CClefChunk(NewId()), Measure(0), 4000);
    CVerticalEventChunk* pSecond = NewEvent(Measure(0), 6000);
    CVerticalEventChunk* pNextBar = NewEvent(Measure(2), 500);
    // The first argument keeps the search inside the measure; the second counts chunks of other
    // classes as well, so the clef at 4000 is found with true and passed over with false. Without
    // the first, empty bars are crossed, as from bar 0 to bar 2.
    const struct
    {
        const char* name;
        CMeasureChunk* got;
        CMeasureChunk* expected;
    } cases[] = {
        {"next event in measure", pFirst->GetNext(true, false), pSecond},
        {"next chunk in measure", pFirst->GetNext(true, true), pOther},
        {"previous event in measure", pSecond->GetPrevious(true, false), pFirst},
        {"none after in measure", pSecond->GetNext(true, false), nullptr},
        {"across an empty bar", pSecond->GetNext(false, false), pNextBar},
        {"back across an empty bar", pNextBar->GetPrevious(false, false), pSecond},
        {"none before the first", pFirst->GetPrevious(false, false), nullptr},
        {"none after the last", pNextBar->GetNext(false, true), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

} // namespace
