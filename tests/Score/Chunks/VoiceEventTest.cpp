// Vertical events, duration elements and rests: duration arithmetic, the
// event's voice slots, its record and linking, dragging limits, palette
// answers, rest records, hit rectangles and undoable edits.
#include "Score/Chunks/ChunkTestSupport.h"

#include "MIDI/MidiNoteGroup.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace bv;
using namespace chunktest;

namespace {

// A duration element whose stem answers (grace kind, tremolo, left space,
// recognised left edge) a test sets.
class TestVoice : public CDurationChunk
{
public:
    TestVoice(std::uint32_t id, int nKind, int nDots) : CDurationChunk(EnfTag("stem"), id, nKind, nDots) {}

    void UnmarkAll() override { Unmark(); }
    bool IsStem() const override { return true; }
    std::int32_t GetLeftSpace() const override { return leftSpace; }
    std::int32_t GetRightSpace() const override { return 0; }
    std::int32_t GetTopExtent(bool) const override { return 0; }
    std::int32_t GetBottomExtent(bool) const override { return 0; }
    std::int32_t GetTopPosition() const override { return 0; }
    std::int32_t GetBottomPosition() const override { return 0; }
    int GetGraceKind() const override { return grace; }
    bool IsTremolo() const override { return tremolo; }
    std::int32_t GetLeft() const override { return left; }
    void BuildVoiceHitRects(HitRectPool&, int, int, int, PoolIndexList&) override {}

    int grace = 0;
    bool tremolo = false;
    std::int32_t leftSpace = 0;
    std::int32_t left = 0;
};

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

class VoiceEventTest : public ChunkScore
{
protected:
    template <class Body>
    void InGroup(Body body)
    {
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
        return InsertRest(nullptr, pEvent, nSlot, nKind);
    }
};

// Reads records and links them as the score reader does.
struct LinkedRecords
{
    std::vector<CScoreObject*> objects;

    // pMeasure, when given, is linked too (it stays outside the list).
    explicit LinkedRecords(const Bytes& bytes, CScoreObject* pMeasure = nullptr)
    {
        for (auto& pObject : ReadRecords(bytes, 600))
            objects.push_back(pObject.release());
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
        std::vector<CScoreObject*> owners;
        for (CScoreObject* pObject : objects) {
            auto* pVoice = dynamic_cast<CDurationChunk*>(pObject);
            if (!pVoice || !pVoice->GetVerticalEvent() || pVoice->GetVerticalEvent()->FindChildById(pVoice->GetId()) != pVoice)
                owners.push_back(pObject);
        }
        for (CScoreObject* pObject : owners)
            delete pObject;
    }
    template <class T>
    T* Get(std::size_t n) const
    {
        return n < objects.size() ? dynamic_cast<T*>(objects[n]) : nullptr;
    }
};

void WriteRestBody(EnfStreamWriter& w, std::uint32_t nEventId, int nVoice)
{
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
        for (std::uint32_t nVoiceId : voiceIds)
            w.WriteU32(nVoiceId);
        w.WriteU32(0);
        w.WriteU8(0);
    });
}

Bytes ConcatEventRecords(std::initializer_list<Bytes> parts)
{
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
        TestVoice voice(1, c.kind, c.dots);
        voice.tremolo = c.tremolo;
        voice.grace = c.grace;
        std::vector<std::unique_ptr<Ratio>> ratios;
        for (const auto& [nActual, nNormal] : c.tuplets) {
            ratios.push_back(std::make_unique<Ratio>(nActual, nNormal));
            voice.AddTuplet(ratios.back().get());
        }
        EXPECT_EQ(voice.GetDuration(true), c.expected) << c.name;
    }
}

TEST_F(VoiceEventTest, GraceLeadInShortensThePlayedDurationOnly)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    ASSERT_NE(pEvent, nullptr);
    CRestChunk* pRest = AddRest(pEvent, -1);
    ASSERT_NE(pRest, nullptr);
    pEvent->SetGraceLeadIn(10752);
    EXPECT_EQ(pRest->GetDuration(false), 32256);
    EXPECT_EQ(pRest->GetDuration(true), 43008);
    EXPECT_EQ(pEvent->GetVoiceDuration(0), 32256);
}

TEST(DurationDots, RequestsAreClampedToSixDots)
{
    TestVoice voice(1, 4, 5);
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
        EXPECT_EQ(pRest->GetDisplayVoice(), i + 1);
    }
    EXPECT_EQ(pEvent->FindFreeVoice(), -1);
    // A fifth chunk is refused and keeps no event.
    auto extra = std::make_unique<CRestChunk>(NewId(), 4, 0);
    EXPECT_FALSE(extra->SetVerticalEvent(pEvent));
    EXPECT_EQ(extra->GetVerticalEvent(), nullptr);
    // A taken or invalid slot is refused as well.
    CVerticalEventChunk* pOther = NewEvent(Measure(0), 3000);
    auto chunk = std::make_unique<CRestChunk>(NewId(), 4, 0);
    chunk->SetVoice(7);
    EXPECT_FALSE(chunk->SetVerticalEvent(pOther));
    EXPECT_EQ(pOther->CountVoices(false), 0);
}

TEST_F(VoiceEventTest, ToolsAreRefusedWhenAllFourSlotsAreFullButLyricsAreNot)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    for (int i = 0; i < 3; ++i)
        AddRest(pEvent, -1);
    EXPECT_TRUE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolNoteFirst + 3, false));
    EXPECT_TRUE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolRestFirst + 3, false));
    AddRest(pEvent, -1);
    struct Case
    {
        int tool;
        bool expected;
    };
    for (const Case& c : {Case{kToolNoteFirst, false}, Case{kToolNoteLast, false}, Case{kToolRestFirst, false},
                          Case{kToolRestLast, false}, Case{kToolLyric, true}, Case{kToolAccelerando, true}}) {
        EXPECT_EQ(pEvent->CanApplyTool(nullptr, kToolModeInsert, c.tool, false), c.expected) << c.tool;
    }
    EXPECT_FALSE(pEvent->CanApplyTool(nullptr, kToolModeInsert, kToolLyric, true));
    // A grace column takes neither rests nor lyrics, and notes from 1/8 to 1/32 only.
    CVerticalEventChunk* pGrace = NewEvent(Measure(0), 5000);
    pGrace->SetGraceKind(1);
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolRestFirst + 3, false));
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolLyric, false));
    EXPECT_FALSE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolGraceNoteFirst - 1, false));
    EXPECT_TRUE(pGrace->CanApplyTool(nullptr, kToolModeInsert, kToolGraceNoteFirst, false));
}

TEST_F(VoiceEventTest, NumberingByPositionRanksTheRecognisedLeftEdges)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    auto* pRight = new TestVoice(NewId(), 4, 0);
    auto* pLeft = new TestVoice(NewId(), 4, 0);
    pRight->left = 500;
    pLeft->left = 200;
    pRight->SetVoice(1);
    pLeft->SetVoice(3);
    ASSERT_TRUE(pRight->SetVerticalEvent(pEvent));
    ASSERT_TRUE(pLeft->SetVerticalEvent(pEvent));
    pEvent->NumberVoicesByPosition();
    EXPECT_EQ(pRight->GetDisplayVoice(), 11);
    EXPECT_EQ(pLeft->GetDisplayVoice(), 10);
}

TEST_F(VoiceEventTest, DraggingStopsAtTheNeighboursMargins)
{
    const std::int32_t m = 400;
    const ElementMarginSource previous = SetElementMarginSource([m](const CMeasure*) { return m; });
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
    EXPECT_EQ(nNearest, 16000 - (g + 6 * m / 4));
    EXPECT_FALSE(pMiddle->CanMoveTo(4000, &nNearest));
    EXPECT_EQ(nNearest, 4000 + g + 2 * m / 4);
    EXPECT_TRUE(pMiddle->CanMoveTo(12000, &nNearest));
    EXPECT_EQ(nNearest, 12000);
    // The first event cannot reach position 0.
    EXPECT_FALSE(pFirst->CanMoveTo(0, &nNearest));
    EXPECT_EQ(nNearest, 1);
    SetElementMarginSource(previous);
}

// --- records -------------------------------------------------------------------------------

TEST(VerticalEventRecord, VoiceIdsLinkIntoTheirSlots)
{
    RegisterScoreModelClasses();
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
    EXPECT_FALSE(pEvent->DiscardIfIncomplete(nullptr));
}

TEST(VerticalEventRecord, AChunkListedTwiceIsLinkedOnceAndFreedOnce)
{
    RegisterScoreModelClasses();
    // Twice in one event, and once more in a second event that it does not name.
    const Bytes bytes = ConcatEventRecords({EventRecord(10, {11, 11, 0, 0}), EventRecord(20, {0, 0, 11, 0}),
                                MakeRecord("rest", 11, [](EnfStreamWriter& w) { WriteRestBody(w, 10, 0); })});
    LinkedRecords records(bytes);
    auto* pEvent = records.Get<CVerticalEventChunk>(0);
    auto* pOther = records.Get<CVerticalEventChunk>(1);
    ASSERT_NE(pEvent, nullptr);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(pEvent->CountVoices(false), 1);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), records.Get<CRestChunk>(2));
    EXPECT_EQ(pOther->CountVoices(false), 0);
}

TEST(VerticalEventRecord, AnEventWithoutVoicesIsDropped)
{
    RegisterScoreModelClasses();
    // Four empty slots, or a voice whose record is missing.
    for (const Bytes& bytes : {EventRecord(10, {0, 0, 0, 0}), EventRecord(10, {0, 99, 0, 0})}) {
        auto objects = ReadRecords(bytes, 600);
        ASSERT_EQ(objects.size(), 1u);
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
    pEvent->MarkVoices(&slot, 1, true);

    EnfStreamWriter writer;
    pEvent->WriteChunk(writer, true);
    const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    LinkedRecords records(bytes);
    ASSERT_EQ(records.objects.size(), 2u);
    auto* pEventCopy = records.Get<CVerticalEventChunk>(0);
    ASSERT_NE(pEventCopy, nullptr);
    const auto& rows = pEventCopy->GetLinkedIdRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], (CScoreObject::IdRow{0, 0, pMarked->GetId(), 0, 0}));
    EXPECT_EQ(pEventCopy->GetVoiceChunk(2), records.Get<CRestChunk>(1));
}

TEST_F(VoiceEventTest, EventAndRestRecordsRoundTrip)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(1), 2345);
    pEvent->SetGraceKind(2);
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
    const std::vector<Case> cases = {
        {1, (p + 2) * 256, p * 256 - 512, 6, 16422},   {2, (p + 2) * 256, p * 256, 8, 16423},
        {4, (p + 3) * 256, p * 256 - 512, 4, 16425},   {6, (p + 2) * 256, p * 256 - 768, 4, 16427},
        {7, (p + 4) * 256, p * 256 - 768, 6, 16428},   {9, (p + 4) * 256, p * 256 - 1280, 6, 16430},
        {12, (p + 2) * 256, p * 256 - 512, 2, 16403},
    };
    for (const Case& c : cases) {
        CRestChunk rest(1, c.kind, 0);
        EXPECT_EQ(rest.GetTopExtent(false), c.top) << c.kind;
        EXPECT_EQ(rest.GetBottomExtent(false), c.bottom) << c.kind;
        EXPECT_EQ(rest.GetGlyphWidth(), c.width) << c.kind;
        EXPECT_EQ(rest.GetKindTool(nullptr), c.tool) << c.kind;
    }
    CRestChunk rest(1, 4, 2);
    EXPECT_EQ(rest.GetBeamTool(nullptr), kToolDoubleDot);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataAbove), 0);
    rest.SetFermata(-1);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataAbove), kToolFermata);
    EXPECT_EQ(rest.GetPaletteKindTool(kPaletteFermataBelow), 0);
    // Insert mode: another rest kind applies, the rest's own does not.
    EXPECT_FALSE(rest.CanApplyTool(nullptr, kToolModeInsert, 16425, false));
    EXPECT_TRUE(rest.CanApplyTool(nullptr, kToolModeInsert, 16426, false));
    EXPECT_TRUE(rest.CanApplyTool(nullptr, kToolModeDelete, kToolFermata, false));
}

TEST_F(VoiceEventTest, AWholeRestAloneIsHitOneUnitFurtherLeft)
{
    const int nSymbolSize = 64;
    const int u = nSymbolSize * 9 / 8;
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
        EXPECT_EQ(pool[list[0]].right - nLeft, u * 8 / 4);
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
        ASSERT_EQ(list.size(), 1u);
        const ChunkHitRect& rect = pool[list[0]];
        EXPECT_EQ(rect.left, 50 + kInset + kUsable / 2) << nGrace;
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
    const int nEvent = list.back();
    EXPECT_EQ(pool[nEvent].right, pool[list[0]].right);
    EXPECT_GT(pool[nEvent].right - pool[nEvent].left, nSpacing * 9 / 8);
    for (CChunk* pChunk : {static_cast<CChunk*>(pEvent), static_cast<CChunk*>(pEvent->GetVoiceChunk(0)),
                           static_cast<CChunk*>(pEvent->GetVoiceChunk(1))})
        pChunk->ReleaseHitRects();
}

TEST_F(VoiceEventTest, DeletingARestAndUndoingRestoresItsSettings)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    AddRest(pEvent, 0, 4);
    CRestChunk* pRest = AddRest(pEvent, 2, 5);
    pRest->SetDots(nullptr, 3, false);
    pRest->StoreDisplayVoice(6);
    pRest->SetParam(kParamFermata, 1, 0);
    pRest->SetParam(kParamFermataTempo, 80, 0);
    pRest->SetHidden(true);
    pRest->SetPosition(0x88009);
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
    rect.value = kHitFermataAbove;
    EXPECT_TRUE(pRest->DeleteAt(&T(), &rect));
    EXPECT_EQ(pRest->GetFermataValue(), 0);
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
    InGroup([&] { pRest = InsertRest(&T(), pEvent, -1, 4); });
    ASSERT_NE(pRest, nullptr);
    const std::uint32_t nId = pRest->GetId();
    EXPECT_EQ(pRest->GetVoice(), 2);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->FindChildById(nId), nullptr);
    ASSERT_TRUE(History().Redo());
    ASSERT_NE(pEvent->FindChildById(nId), nullptr);
    EXPECT_EQ(pEvent->GetVoiceChunk(2), pEvent->FindChildById(nId));
}

TEST_F(VoiceEventTest, VoiceMovesAndReordersAreUndone)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pRests[4];
    for (int i = 0; i < kVoiceSlots; ++i)
        pRests[i] = AddRest(pEvent, i);

    InGroup([&] { T().Perform(new COpDurationChunkVoice(pRests[0], 1)); });
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pRests[0]);
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRests[1]);
    EXPECT_EQ(pRests[1]->GetVoice(), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pEvent->GetVoiceChunk(0), pRests[0]);
    EXPECT_EQ(pEvent->GetVoiceChunk(1), pRests[1]);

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
    CRestChunk* pRest = AddRest(pEvent, 3, 7);
    pRest->SetDots(nullptr, 1, false);
    const std::uint32_t nEventId = pEvent->GetId();
    const std::uint32_t nRestId = pRest->GetId();

    InGroup([&] { EXPECT_TRUE(pEvent->Delete(&T())); });
    EXPECT_EQ(Measure(1)->FindChunkById(nEventId), nullptr);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CVerticalEventChunk*>(Measure(1)->FindChunkById(nEventId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPosition(), 3000);
    EXPECT_EQ(pBack->GetGraceKind(), 1);
    auto* pRestBack = dynamic_cast<CRestChunk*>(pBack->GetVoiceChunk(3));
    ASSERT_NE(pRestBack, nullptr);
    EXPECT_EQ(pRestBack->GetId(), nRestId);
    EXPECT_EQ(pRestBack->GetDurationKind(), 7);
    EXPECT_EQ(pRestBack->GetDots(), 1);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Measure(1)->FindChunkById(nEventId), nullptr);
}

// --- pasting --------------------------------------------------------------------------------

TEST_F(VoiceEventTest, APastedRestMergesIntoANearEventOfTheSameGraceState)
{
    const ElementMarginSource previous = SetElementMarginSource([](const CMeasure*) { return 300; });
    CVerticalEventChunk* pSource = NewEvent(Measure(0), 2000);
    CRestChunk* pRest = AddRest(pSource, 0, 5);
    pRest->SetDots(nullptr, 1, false);
    CVerticalEventChunk* pNear = NewEvent(Measure(1), 5000);
    AddRest(pNear, 0, 4);
    const int nEventsBefore = Measure(1)->CountVerticalEvents();

    CPasteAssociationsMap map;
    // 2000 + 0x8000 + 3100 lands in the next bar at 5100, within the margin.
    InGroup([&] { pSource->PasteInto(Measure(0), &T(), map, nullptr, 0x8000 + 3100); });
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore);
    ASSERT_EQ(pNear->CountVoices(false), 2);
    auto* pCopy = dynamic_cast<CRestChunk*>(pNear->GetVoiceChunk(1));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetDurationKind(), 5);
    EXPECT_EQ(pCopy->GetDots(), 1);
    EXPECT_EQ(map.Find(pSource->GetId()), nullptr);
    EXPECT_EQ(map.Find(pRest->GetId()), pCopy);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pNear->CountVoices(false), 1);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore);

    // A grace source stays a column of its own.
    pSource->SetGraceKind(1);
    InGroup([&] { pSource->PasteInto(Measure(0), &T(), map, nullptr, 0x8000 + 3100); });
    EXPECT_EQ(pNear->CountVoices(false), 1);
    EXPECT_EQ(Measure(1)->CountVerticalEvents(), nEventsBefore + 1);
    // Beyond the last bar nothing is pasted.
    InGroup([&] { pSource->PasteInto(Measure(2), &T(), map, nullptr, 0x8000); });
    EXPECT_EQ(Measure(2)->CountVerticalEvents(), 0);
    SetElementMarginSource(previous);
}

TEST_F(VoiceEventTest, ChangingAVoiceFixesItAndUndoRestoresBoth)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pFirst = AddRest(pEvent, 0);
    CRestChunk* pSecond = AddRest(pEvent, 1);
    pSecond->SetPermanentVoice(3);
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

TEST_F(VoiceEventTest, SwappingDisplayVoicesOfTheSelectedPair)
{
    CVerticalEventChunk* pEvent = NewEvent(Measure(0), 1000);
    CRestChunk* pA = AddRest(pEvent, 0);
    AddRest(pEvent, 1);
    CRestChunk* pB = AddRest(pEvent, 2);
    pA->Select();
    pB->Select();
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
    InGroup([&] { pEvent->SpreadVoices(&T()); });
    // d = (3000 + 12000) / 3 = 5000, e = (12000 + 12000) / 3 = 8000; the
    // second of two voices goes to 5000 + 3000 x 1 / 2.
    CVerticalEventChunk* pNew = pMoves->GetVerticalEvent();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew, pEvent);
    EXPECT_EQ(pNew->GetPosition(), 6500);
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
    const int nDisplay = pMoved->GetDisplayVoice();
    InGroup([&] { pFrom->MoveSelectedVoicesInto(&T(), pTo); });
    EXPECT_EQ(pMoved->GetVerticalEvent(), pTo);
    EXPECT_FALSE(pMoved->IsSelected());
    EXPECT_EQ(pMoved->GetDisplayVoice(), nDisplay + 4);
    EXPECT_EQ(pStays->GetVerticalEvent(), pFrom) << "a voice that was not selected stays";
    EXPECT_EQ(pTo->CountVoices(false), 2);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pFrom->CountVoices(false), 2);
    EXPECT_EQ(pTo->CountVoices(false), 1);
}

} // namespace

namespace {

// A fermata performer that counts its deletions.
class CountingPerformer : public CMidiNoteGroup
{
public:
    explicit CountingPerformer(int* pDeleted) : CMidiNoteGroup(12, -1), m_pDeleted(pDeleted) {}
    ~CountingPerformer() override { ++*m_pDeleted; }
    void Render(CMidiMeasure*) override {}

private:
    int* m_pDeleted;
};

TEST_F(VoiceEventTest, AFermataGetsItsPerformerOnlyWhereTheMeasureHasAMidiMeasure)
{
    int nMade = 0;
    int nDeleted = 0;
    const MidiPerformerFactory previous = SetMidiFermataFactory([&](CDurationChunk*) -> CMidiNoteGroup* {
        ++nMade;
        return new CountingPerformer(&nDeleted);
    });
    // Without a MIDI measure no performer is made.
    CRestChunk* pPlain = AddRest(NewEvent(Measure(0), 1000), 0);
    pPlain->SetFermata(1);
    EXPECT_EQ(pPlain->GetMidiFermata(), nullptr);

    m_doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(m_doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->GetMidiMeasure(), nullptr);
    CRestChunk* pRest = AddRest(NewEvent(pMeasure, 1000), 0);
    pRest->SetFermata(1);
    ASSERT_NE(pRest->GetMidiFermata(), nullptr);
    pRest->SetFermata(2);
    EXPECT_EQ(nMade, 1) << "an existing performer is kept";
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
        return list.size();
    };
    const EditModeSource previous = SetEditModeSource([] { return std::uint32_t{0}; });
    const std::size_t nWithout = rects();
    SetEditModeSource([] { return kToolModeHiddenShown; });
    const std::size_t nWith = rects();
    SetEditModeSource(previous);
    EXPECT_GT(nWith, nWithout);
    pHidden->SetHidden(false);
    EXPECT_EQ(rects(), nWith) << "a shown voice always takes part";
}

} // namespace
