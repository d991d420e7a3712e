// Display items as shape handles: mutual links, freeing, keys, and dragging
// a handle alone, with its group, or as a move of the whole element.
#include "ChunkTestSupport.h"

#include "Score/Model/StaffRowLayout.h"

#include <memory>

using namespace bv;

namespace {

// An element that records what its handles ask of it.
class HandleChunk : public CMeasureChunk
{
public:
    struct Move
    {
        int item;
        int position;
        int finePosition;
    };

    explicit HandleChunk(std::uint32_t id) : CMeasureChunk(id, EnfTag("hndl")) {}

    std::uint32_t GetDisplayKey() const override { return GetId(); }
    bool IsMeasureAnchored() const override { return anchored; }
    bool DragHandle(DisplayItem& item, int x, int finePosition, EditTransaction* pTransaction) override
    {
        if (!pTransaction)
            return groups;
        dragged.push_back({item.index, x, finePosition});
        return handles;
    }
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction*) override
    {
        moves.push_back({item.index, position, finePosition});
    }
    void SetHandleRelayout(bool bRelayout) override { relayout.push_back(bRelayout); }

    bool anchored = false;
    bool groups = true;   // takes part in group drags
    bool handles = false; // moves a dragged handle itself
    std::vector<Move> dragged;
    std::vector<Move> moves;
    std::vector<bool> relayout;
};

class DisplayItemTest : public chunktest::ChunkScore
{
protected:
    HandleChunk& NewChunk()
    {
        chunks.push_back(std::make_unique<HandleChunk>(NewId()));
        return *chunks.back();
    }
    // An item of the row for an element.
    int AddItem(HandleChunk& chunk, int x, int finePosition, int mode, int handle, int flags = 0)
    {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.Assign(x, finePosition, mode, &chunk, handle);
        item.flags = flags;
        item.owner = &row;
        row.GetDisplayList().push_back(nIndex);
        return nIndex;
    }

    DisplayItemPool pool;
    std::vector<std::unique_ptr<HandleChunk>> chunks;
    StaffRowLayout row{nullptr, nullptr, RowPools{nullptr, &pool, nullptr, nullptr}};
};

} // namespace

TEST_F(DisplayItemTest, LinksStayMutualWhenPartnersChange)
{
    HandleChunk& chunk = NewChunk();
    const int a = AddItem(chunk, 0, 0, 3, 0);
    const int b = AddItem(chunk, 0, 0, 3, 1);
    const int c = AddItem(chunk, 0, 0, 3, 2);
    const int d = AddItem(chunk, 0, 0, 3, 3);
    EXPECT_EQ(pool[a].partner, -1);
    EXPECT_EQ(pool[a].GetPartner(), nullptr);

    pool[a].Link(b);
    EXPECT_EQ(pool[a].GetPartner(), &pool[b]);
    EXPECT_EQ(pool[b].GetPartner(), &pool[a]);

    // A with C: B is left without partner.
    pool[a].Link(c);
    EXPECT_EQ(pool[b].partner, -1);
    EXPECT_EQ(pool[a].partner, c);
    EXPECT_EQ(pool[c].partner, a);

    // Both have partners: both earlier partners lose theirs.
    pool[b].Link(d);
    pool[d].Link(a);
    EXPECT_EQ(pool[b].partner, -1);
    EXPECT_EQ(pool[c].partner, -1);
    EXPECT_EQ(pool[a].partner, d);
    EXPECT_EQ(pool[d].partner, a);

    // Linking again or to itself changes nothing.
    pool[a].Link(d);
    pool[a].Link(a);
    pool[a].Link(99999);
    EXPECT_EQ(pool[a].partner, d);
    EXPECT_EQ(pool[d].partner, a);
}

TEST_F(DisplayItemTest, FreeingLeavesThePartnerAloneAndDetachesTheItem)
{
    HandleChunk& chunk = NewChunk();
    const int a = AddItem(chunk, 0, 0, 3, 0);
    const int b = AddItem(chunk, 0, 0, 3, 1);
    pool[a].Link(b);
    const int freeBefore = pool.GetFreeCount();
    pool[a].Free();
    EXPECT_EQ(pool[b].partner, -1);
    EXPECT_EQ(pool[a].partner, -1);
    EXPECT_TRUE(pool.IsFree(a));
    EXPECT_EQ(pool.GetFreeCount(), freeBefore + 1);
    EXPECT_EQ(chunk.GetDisplayItems(), PoolIndexList{b});
    EXPECT_EQ(row.GetDisplayList(), PoolIndexList{b});

    // The index comes back fresh: no partner, no flags.
    const int again = pool.Allocate();
    EXPECT_EQ(again, a);
    EXPECT_EQ(pool[again].partner, -1);
    EXPECT_EQ(pool[again].flags, 0);
    EXPECT_EQ(pool[again].chunk, nullptr);
    pool.Free(again);
}

TEST_F(DisplayItemTest, APoolThatGoesBeforeItsElementsLeavesThemWithoutItsRecords)
{
    HandleChunk& chunk = NewChunk();
    HandleChunk& other = NewChunk();
    const int kept = AddItem(other, 0, 0, 3, 1);
    {
        DisplayItemPool items;
        HitRectPool rects;
        items[items.Allocate()].Assign(0, 0, 3, &chunk, 1);
        items[items.Allocate()].Assign(10, 0, 3, &chunk, 2);
        rects[rects.Allocate()].Set(&chunk, 0, 0, 10, 10, 0);
        ASSERT_EQ(chunk.GetDisplayItems().size(), 2u);
        ASSERT_EQ(chunk.GetHitRects().size(), 1u);
    }
    EXPECT_TRUE(chunk.GetDisplayItems().empty());
    EXPECT_TRUE(chunk.GetHitRects().empty());
    EXPECT_EQ(chunk.GetHitRectPool(), nullptr);
    EXPECT_EQ(chunk.GetFirstHitRect(), nullptr);
    // An element of another pool keeps its items.
    EXPECT_EQ(other.GetDisplayItems(), PoolIndexList{kept});
    // Deleting the element afterwards touches neither pool.
    chunks.erase(chunks.begin());
    EXPECT_EQ(pool[kept].chunk, &other);
}

TEST_F(DisplayItemTest, KeyNamesElementModeAndHandle)
{
    HandleChunk& chunk = NewChunk();
    const int a = AddItem(chunk, 10, 20, 3, 2);
    const DisplayItem::Key key = pool[a].GetKey();
    EXPECT_EQ(key.elementId, static_cast<std::int32_t>(chunk.GetId()));
    EXPECT_EQ(key.mode, 3);
    EXPECT_EQ(key.handle, 2);
    // The row finds the item by that key.
    EXPECT_EQ(row.FindDisplayItem(key.elementId, 3, 2), &pool[a]);
    EXPECT_EQ(row.FindDisplayItem(key.elementId, 3, 1), nullptr);
}

TEST_F(DisplayItemTest, GroupDragMovesTheItemsOfTheSameHandleAndModeByTheSameOffset)
{
    HandleChunk& dragged = NewChunk();
    dragged.handles = true;
    HandleChunk& partner = NewChunk();
    HandleChunk& otherMode = NewChunk();
    HandleChunk& otherHandle = NewChunk();
    HandleChunk& loner = NewChunk();
    loner.groups = false;
    const int fine = 0x8800000;
    const int start = AddItem(dragged, 1000, fine, 3, 0, kDisplayItemMovesDirectly);
    const int alsoStart = AddItem(partner, 4000, fine + 256, 3, 0, kDisplayItemMovesDirectly);
    AddItem(otherMode, 5000, fine, 4, 0, kDisplayItemMovesDirectly);
    AddItem(otherHandle, 6000, fine, 3, 1, kDisplayItemMovesDirectly);
    AddItem(loner, 7000, fine, 3, 0, kDisplayItemMovesDirectly);

    pool[start].DragTo(1300, fine + 512, &T());
    ASSERT_EQ(dragged.dragged.size(), 1u);
    EXPECT_EQ(dragged.dragged[0].position, 1300);
    EXPECT_TRUE(dragged.moves.empty()); // the element moved its handle itself
    ASSERT_EQ(partner.moves.size(), 1u);
    EXPECT_EQ(partner.moves[0].item, alsoStart);
    EXPECT_EQ(partner.moves[0].position, 4300); // x from the row's start (0)
    EXPECT_EQ(partner.moves[0].finePosition, fine + 256 + 512);
    EXPECT_TRUE(otherMode.moves.empty());
    EXPECT_TRUE(otherHandle.moves.empty());
    EXPECT_TRUE(loner.moves.empty());
    // Relayout is held while each element moves.
    EXPECT_EQ(partner.relayout, (std::vector<bool>{false, true}));

    // An element that does not take the handle moves as a whole.
    HandleChunk& whole = NewChunk();
    const int single = AddItem(whole, 2000, fine, 3, 5, kDisplayItemMovesDirectly);
    pool[single].DragTo(2500, fine, &T());
    ASSERT_EQ(whole.moves.size(), 1u);
    EXPECT_EQ(whole.moves[0].position, 2500);
    EXPECT_EQ(partner.moves.size(), 1u);
}

TEST_F(DisplayItemTest, MovedElementIsPlacedByMeasurePosition)
{
    for (int b = 0; b < 3; ++b)
        row.AddMeasure(Measure(b));
    const int fine = 0x8800000;
    // Not anchored: the measure under x. Bar 1 starts at 9,600.
    HandleChunk& loose = NewChunk();
    const int item = AddItem(loose, 0, fine, 3, 0);
    pool[item].MoveElement(9600 + chunktest::kInset + chunktest::kUsable / 4, fine + 10, &T());
    ASSERT_EQ(loose.moves.size(), 1u);
    EXPECT_EQ(loose.moves[0].position, 8192);
    EXPECT_EQ(loose.moves[0].finePosition, fine + 10);
    // Outside every measure: nothing.
    pool[item].MoveElement(3 * chunktest::kBarWidth + 10, fine, &T());
    pool[item].MoveElement(-10, fine, &T());
    EXPECT_EQ(loose.moves.size(), 1u);

    // Anchored: the position of x within the element's own measure, even
    // beyond its end.
    auto* anchored = Place(new HandleChunk(NewId()), Measure(0), 0);
    anchored->anchored = true;
    const int nIndex = pool.Allocate();
    pool[nIndex].Assign(0, fine, 3, anchored, 0);
    pool[nIndex].owner = &row;
    row.GetDisplayList().push_back(nIndex);
    pool[nIndex].MoveElement(9600 + chunktest::kInset, fine, &T());
    ASSERT_EQ(anchored->moves.size(), 1u);
    EXPECT_EQ(anchored->moves[0].position, (9600 + chunktest::kInset - chunktest::kInset) * 32768 / chunktest::kUsable);
    // The item leaves the row before the element goes with the score.
    pool[nIndex].Free();
}
