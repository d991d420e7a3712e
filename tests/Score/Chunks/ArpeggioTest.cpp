// Arpeggios: records and their links, chains over several staves, range
// drags, hit rectangles, deleting a chain and undo.
#include "Score/Chunks/ChunkTestSupport.h"
#include "ArpeggioChainSupport.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <set>

using namespace bv;
using namespace chunktest;

namespace {

// Forwards to the shared chain builder with the fixture's own document.
class ArpeggioTest : public ChunkScore
{
protected:
    std::vector<CArpeggioChunk*> MakeChain(int nStaves) { return MakeArpeggioChain(m_doc, nStaves); }
};

} // namespace

// Writes an event with its rest and arpeggio, reads the bytes back as separate objects, links them
// by id and compares both the values and a second write with the first.
TEST_F(ArpeggioTest, RecordRoundTripsWithItsEvent)
{
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(0), 4000);
    InsertRest(nullptr, pEvent, 1, 4);
    CArpeggioChunk* pArpeggio = InsertArpeggio(nullptr, pEvent, 1);
    ASSERT_NE(pArpeggio, nullptr);
    // A new arpeggio has no pitch range yet; its top stays at INT32_MAX until SetPitchRange is
    // called.
    EXPECT_EQ(pArpeggio->GetTop(), INT32_MAX);
    EXPECT_EQ(pArpeggio->GetSpread(), 32);
    pArpeggio->SetPitchRange(0x8009, 0x7FFE);
    pArpeggio->SetStyle(96);

    const Bytes bytes = RecordOf(*pEvent);
    std::vector<CScoreObject*> objects;
    for (auto& pObject : ReadRecords(bytes, 600))
        objects.push_back(pObject.release());
    ASSERT_EQ(objects.size(), 3u);
    // Starts with the existing measure so that an id naming it can be resolved. The read objects
    // are entered before the first ResolveIds call, because links may point forward to a later
    // record.
    EnfIdMap map{{Measure(0)->GetId(), Measure(0)}};
    for (CScoreObject* pObject : objects)
        map[pObject->GetId()] = pObject;
    for (CScoreObject* pObject : objects)
        pObject->ResolveIds(map);
    auto* pCopy = dynamic_cast<CVerticalEventChunk*>(objects[0]);
    ASSERT_NE(pCopy, nullptr);
    auto* pArpeggioCopy = pCopy->GetArpeggio();
    ASSERT_EQ(pArpeggioCopy, objects[2]);
    EXPECT_EQ(pArpeggioCopy->GetVerticalEvent(), pCopy);
    EXPECT_EQ(pArpeggioCopy->GetKind(), 1);
    EXPECT_EQ(pArpeggioCopy->GetTop(), 0x8009);
    EXPECT_EQ(pArpeggioCopy->GetBottom(), 0x7FFE);
    EXPECT_EQ(pArpeggioCopy->GetSpread(), 96);
    EXPECT_EQ(RecordOf(*pCopy), bytes);
    // The rest and the arpeggio are linked to the event and go with it, so they are not deleted
    // separately.
    delete pCopy;
}

TEST(ArpeggioRecord, LinksToItselfAroundALoopOrNamedOnOneSideAreDropped)
{
    RegisterScoreModelClasses();
    // Builds a bare record with chosen upper and lower ids, which lets the test form links that
    // normal editing would not be asked to make.
    auto arpeggio = [](std::uint32_t nId, std::uint32_t nUpper, std::uint32_t nLower) {
        return MakeRecord("arpg", nId, [=](EnfStreamWriter& w) {
            w.WriteU32(0);
            w.WriteU32(nUpper);
            w.WriteU32(nLower);
            w.WriteU8(0);
            w.WriteI32(0x8004);
            w.WriteI32(0x8000);
            w.WriteU8(32);
        });
    };
    // Record 1 names itself on both sides. Records 2 and 3 name each other on both sides, which
    // would form a loop if all four links were kept.
    Bytes bytes = arpeggio(1, 1, 1);
    // 4 names 2 above it, but 2 does not name 4.
    for (const Bytes& more : {arpeggio(2, 3, 3), arpeggio(3, 2, 2), arpeggio(4, 2, 0)})
        bytes.insert(bytes.end(), more.begin(), more.end());
    auto objects = ReadRecords(bytes, 600);
    ASSERT_EQ(objects.size(), 4u);
    EnfIdMap map;
    for (auto& pObject : objects)
        map[pObject->GetId()] = pObject.get();
    for (auto& pObject : objects)
        pObject->ResolveIds(map);
    auto* pSelf = dynamic_cast<CArpeggioChunk*>(objects[0].get());
    auto* pA = dynamic_cast<CArpeggioChunk*>(objects[1].get());
    auto* pB = dynamic_cast<CArpeggioChunk*>(objects[2].get());
    EXPECT_EQ(pSelf->GetUpper(), nullptr);
    EXPECT_EQ(pSelf->GetLower(), nullptr);
    // 2 above and below 3 and 3 above and below 2: only the first link holds.
    const int nLinks = (pA->GetUpper() ? 1 : 0) + (pA->GetLower() ? 1 : 0) + (pB->GetUpper() ? 1 : 0)
                       + (pB->GetLower() ? 1 : 0);
    EXPECT_EQ(nLinks, 2);
    EXPECT_EQ(pA->GetUpper(), pB);
    EXPECT_EQ(pB->GetLower(), pA);
    EXPECT_EQ(dynamic_cast<CArpeggioChunk*>(objects[3].get())->GetUpper(), nullptr);
    // The chain walk ends after two arpeggios; a loop left in place would have no end.
    EXPECT_EQ(pA->GetChain().size(), 2u);
    HitRectPool pool;
    PoolIndexList list;
    pA->BuildHitRect(pool, 1000, 64, list, 0);
    EXPECT_EQ(list.size(), 1u);
    // The pool is declared after the objects and so is destroyed first; the rectangles have to be
    // released while it still exists.
    pA->ReleaseHitRects();
}

TEST_F(ArpeggioTest, HitRectangleOfANewArpeggioDoesNotOverflow)
{
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(0), 4000);
    InsertRest(nullptr, pEvent, 0, 4);
    CArpeggioChunk* pArpeggio = InsertArpeggio(nullptr, pEvent, 0);
    HitRectPool pool;
    PoolIndexList list;
    pArpeggio->BuildHitRect(pool, 1000, 64, list, 0);
    ASSERT_EQ(list.size(), 1u);
    const ChunkHitRect& rect = pool[list[0]];
    // The untouched range still holds INT32_MAX, so the rectangle's edge has to stop at the limit
    // of the type instead of wrapping round.
    EXPECT_EQ(rect.bottom, INT32_MAX);
    EXPECT_EQ(rect.top, -256);
    // c = left space 0 + 2; e = 72 x 2 / 4.
    EXPECT_EQ(rect.right, 1000 - 36);
    EXPECT_EQ(rect.left, 1000 - 72 - 36);
    pArpeggio->ReleaseHitRects();
}

// Dragging one end past the other moves both to the same position, so the top is never left below
// the bottom. The first argument after the transaction picks the end: 0 for the top, 1 for the
// bottom.
TEST_F(ArpeggioTest, DraggingTheTopBelowTheBottomTakesTheBottomAlong)
{
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(0), 4000);
    InsertRest(nullptr, pEvent, 0, 4);
    CArpeggioChunk* pArpeggio = InsertArpeggio(nullptr, pEvent, 0);
    pArpeggio->SetPitchRange(0x8008, 0x8002);
    T().Begin(44164);
    // The drag takes a position scaled by 256, so this one lands on 0x7FFE, below the bottom at
    // 0x8002.
    pArpeggio->DragEnd(&T(), 0, 0x7FFE * 256);
    T().End();
    EXPECT_EQ(pArpeggio->GetTop(), 0x7FFE);
    EXPECT_EQ(pArpeggio->GetBottom(), 0x7FFE);
    // One undo step restores both ends, although only the top was dragged.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pArpeggio->GetTop(), 0x8008);
    EXPECT_EQ(pArpeggio->GetBottom(), 0x8002);
    // The opposite case, without a transaction: the bottom goes above the top at 0x8008 and takes
    // it along to 0x800A.
    pArpeggio->DragEnd(nullptr, 1, 0x800A * 256);
    EXPECT_EQ(pArpeggio->GetTop(), 0x800A);
    EXPECT_EQ(pArpeggio->GetBottom(), 0x800A);
}

TEST_F(ArpeggioTest, DeletingTheMiddleOfAChainRemovesAllAndUndoRestoresThem)
{
    std::vector<CArpeggioChunk*> chain = MakeChain(3);
    chain[0]->SetStyle(64);
    std::vector<CVerticalEventChunk*> events;
    std::vector<std::uint32_t> ids;
    // Events and ids are noted before the deletion, since the arpeggios have to be found again
    // through their events after the undo.
    for (CArpeggioChunk* p : chain) {
        events.push_back(p->GetVerticalEvent());
        ids.push_back(p->GetId());
    }
    // The style was set on the first arpeggio only, so a spread of 64 here shows that it applies
    // along the chain.
    EXPECT_EQ(chain[2]->GetSpread(), 64);
    EXPECT_EQ(chain[1]->GetChain(), chain);

    T().Begin(44164);
    EXPECT_TRUE(chain[1]->Delete(&T()));
    T().End();
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetArpeggio(), nullptr);

    ASSERT_TRUE(History().Undo());
    std::vector<CArpeggioChunk*> back;
    for (std::size_t i = 0; i < events.size(); ++i) {
        back.push_back(events[i]->GetArpeggio());
        ASSERT_NE(back[i], nullptr) << i;
        EXPECT_EQ(back[i]->GetId(), ids[i]) << i;
        EXPECT_EQ(back[i]->GetSpread(), 64) << i;
        // MakeArpeggioChain gave each staff its own range, so a mix-up between staves would show:
        // staff 2 has 0x8006 down to 0x8002.
        EXPECT_EQ(back[i]->GetTop(), 0x8008 - static_cast<int>(i)) << i;
        EXPECT_EQ(back[i]->GetBottom(), 0x8000 + static_cast<int>(i)) << i;
    }
    EXPECT_EQ(back[2]->GetKind(), 1);
    EXPECT_EQ(back[0]->GetUpper(), nullptr);
    EXPECT_EQ(back[0]->GetLower(), back[1]);
    EXPECT_EQ(back[1]->GetUpper(), back[0]);
    EXPECT_EQ(back[1]->GetLower(), back[2]);
    EXPECT_EQ(back[2]->GetUpper(), back[1]);
    EXPECT_EQ(back[2]->GetLower(), nullptr);

    ASSERT_TRUE(History().Redo());
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetArpeggio(), nullptr);
}

// Moving the lower event carries the chained event above along, and a single undo returns both to
// 8000.
TEST_F(ArpeggioTest, AChainedEventMovesOnEveryStaff)
{
    std::vector<CArpeggioChunk*> chain = MakeChain(2);
    CVerticalEventChunk* pTop = chain[0]->GetVerticalEvent();
    CVerticalEventChunk* pBottom = chain[1]->GetVerticalEvent();
    T().Begin(44164);
    EXPECT_TRUE(pBottom->SetPosition(&T(), 9000));
    T().End();
    EXPECT_EQ(pTop->GetPosition(), 9000);
    EXPECT_EQ(pBottom->GetPosition(), 9000);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTop->GetPosition(), 8000);
    EXPECT_EQ(pBottom->GetPosition(), 8000);
}

// Damaged event, rest and arpeggio records read and link without double
// ownership or reads out of bounds (checked under AddressSanitizer).
TEST_F(ArpeggioTest, DamagedEventRecordsLinkEachChildOnce)
{
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(0), 4000);
    InsertRest(nullptr, pEvent, 0, 4);
    InsertRest(nullptr, pEvent, 2, 5);
    InsertArpeggio(nullptr, pEvent, 1)->SetPitchRange(0x8006, 0x8001);
    const Bytes clean = RecordOf(*pEvent);
    std::uint32_t nSeed = 12345;
    // A small generator with a fixed seed, so a failing round can be repeated. The low eight bits
    // are shifted out because in this kind of generator they repeat after short periods.
    auto next = [&nSeed] {
        nSeed = nSeed * 1103515245u + 12345u;
        return nSeed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = clean;
        // Overwrites one to four bytes, possibly the same one twice or with the value it already
        // had.
        const int nChanges = 1 + static_cast<int>(next() % 4);
        for (int c = 0; c < nChanges; ++c)
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
        auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        reader->SetVersion(600);
        EnfObjectList list;
        EnfObjectFactory::ReadObjects(list, *reader);
        EnfIdMap map;
        list.BuildIdMap(map);
        for (CScoreObject* pObject : list)
            pObject->ResolveIds(map);
        // Collects the objects that no event holds. A child counts as held only if the event it
        // names also has it in a slot; a link on one side alone leaves it to be deleted here.
        std::vector<CScoreObject*> owners;
        for (CScoreObject* pObject : list) {
            bool bOwned = false;
            if (auto* pVoice = dynamic_cast<CDurationChunk*>(pObject)) {
                for (int i = 0; pVoice->GetVerticalEvent() && i < kVoiceSlots; ++i)
                    bOwned = bOwned || pVoice->GetVerticalEvent()->GetVoiceChunk(i) == pVoice;
            } else if (auto* pArpeggio = dynamic_cast<CArpeggioChunk*>(pObject)) {
                bOwned = pArpeggio->GetVerticalEvent() && pArpeggio->GetVerticalEvent()->GetArpeggio() == pArpeggio;
            }
            if (!bOwned)
                owners.push_back(pObject);
        }
        // No child sits in two slots, and every slot's child names its event.
        std::set<const CDurationChunk*> linked;
        for (CScoreObject* pObject : list) {
            auto* pVe = dynamic_cast<CVerticalEventChunk*>(pObject);
            for (int i = 0; pVe && i < kVoiceSlots; ++i) {
                const CDurationChunk* pChild = pVe->GetVoiceChunk(i);
                if (!pChild)
                    continue;
                // insert() reports false when the child was already met in another slot, which
                // would mean two owners and a double deletion.
                EXPECT_TRUE(linked.insert(pChild).second) << "round " << round << ", slot " << i;
                EXPECT_EQ(pChild->GetVerticalEvent(), pVe) << "round " << round << ", slot " << i;
            }
        }
        // The ownership test above reads through the links, so it has to finish before this point.
        // Deleting only the collected objects frees each one once, as the held children go with
        // their event.
        list.RemoveAll();
        for (CScoreObject* pObject : owners)
            delete pObject;
    }
}
