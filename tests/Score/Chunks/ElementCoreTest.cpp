// The element base: the indices of hit rectangles and display items an
// element holds, drawing an element for its rectangles, the linked-id rows.
#include "Score/Chunks/ChunkTestSupport.h"

#include "Score/Model/StaffRowLayout.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace chunktest;

namespace {

// Records how it is asked to draw.
class ProbeChunk : public CMeasureChunk
{
public:
    // One entry per Draw call. The row and the current object are kept separately because the
    // caller has to set the second to match the first before drawing.
    struct Drawn
    {
        const StaffRowLayout* row;
        int state;
        LayoutKey current;
    };
    explicit ProbeChunk(std::uint32_t id) : CMeasureChunk(id, EnfTag("brth")) {}
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int) override
    {
        drawn.push_back({rect.row, nState, context.GetCurrentObject()});
    }
    std::vector<Drawn> drawn;
};

class ElementCoreTest : public ChunkScore
{
protected:
    HitRectPool& Rects() { return m_doc.Score().GetLayoutPools().hitRects; }
    DisplayItemPool& Items() { return m_doc.Score().GetLayoutPools().displayItems; }

    // Takes an index from the score's pool and ties the rectangle to the element, which then lists
    // that index itself. The tests keep indices and look the entry up again through the pool.
    int AddRect(CChunk* pChunk, StaffRowLayout* pRow = nullptr)
    {
        const int n = Rects().Allocate();
        Rects()[n].Set(pChunk, 0, 0, 100, 100, 50);
        Rects()[n].SetRow(pRow);
        return n;
    }
    int AddItem(CChunk* pChunk)
    {
        const int n = Items().Allocate();
        Items()[n].Assign(10, 20, 3, pChunk, 7);
        return n;
    }
};

} // namespace

TEST_F(ElementCoreTest, ADeletedElementReturnsEveryRectangleAndDisplayItem)
{
    auto* pText = Place(new CTextChunk(NewId()), Measure(0), 1000);
    // The free counts are read after the text is placed and before anything is added, so equality
    // at the end means that what was allocated in between came back.
    const int nFreeRects = Rects().GetFreeCount();
    const int nFreeItems = Items().GetFreeCount();
    const std::vector<int> rects = {AddRect(pText), AddRect(pText), AddRect(pText)};
    const std::vector<int> items = {AddItem(pText), AddItem(pText)};
    ASSERT_EQ(pText->GetHitRects().size(), 3u);
    ASSERT_EQ(pText->GetDisplayItems().size(), 2u);

    ASSERT_TRUE(pText->Delete(nullptr));

    EXPECT_EQ(Rects().GetFreeCount(), nFreeRects);
    EXPECT_EQ(Items().GetFreeCount(), nFreeItems);
    for (int n : rects) {
        EXPECT_TRUE(Rects().IsFree(n));
        EXPECT_EQ(Rects()[n].chunk, nullptr);
        EXPECT_EQ(Rects()[n].pool, nullptr);
    }
    for (int n : items) {
        EXPECT_TRUE(Items().IsFree(n));
        EXPECT_EQ(Items()[n].chunk, nullptr);
    }
}

TEST_F(ElementCoreTest, ARectangleReleasedByTheElementIsHandedOutNextUnderItsIndex)
{
    auto* pBreath = Place(new CBreathChunk(NewId()), Measure(0), 0);
    const int nKept = AddRect(pBreath);
    const int nReleased = AddRect(pBreath);

    // With false the element lets go of the rectangle but its index stays allocated, so the caller
    // must free it, as the last line of this test does. With true the index goes back to the pool
    // as well.
    pBreath->RemoveHitRect(nKept, false);
    EXPECT_FALSE(Rects().IsFree(nKept));
    EXPECT_EQ(Rects()[nKept].chunk, nullptr);

    pBreath->RemoveHitRect(nReleased, true);
    EXPECT_EQ(pBreath->GetHitRects().size(), 0u);
    // The index freed last is handed out first. It is now taken again, so the rectangle added next
    // gets a different one.
    EXPECT_EQ(Rects().Allocate(), nReleased);

    // An index the element does not hold changes nothing.
    const int nOther = AddRect(pBreath);
    // nKept is still allocated but no longer belongs to the element. Asking to free it must be
    // ignored, or an element could release an index that someone else uses.
    pBreath->RemoveHitRect(nKept, true);
    EXPECT_EQ(pBreath->GetHitRects(), PoolIndexList{nOther});
    EXPECT_FALSE(Rects().IsFree(nKept));
    Rects().Free(nKept);
}

TEST_F(ElementCoreTest, AnItemFreedByItsListIsForgottenAndItsReuseIsNotFreedByTheElement)
{
    auto* pFirst = Place(new CBreathChunk(NewId()), Measure(0), 0);
    auto* pSecond = Place(new CBreathChunk(NewId()), Measure(0), 100);
    const int n = AddItem(pFirst);
    Items()[n].Free();
    EXPECT_TRUE(pFirst->GetDisplayItems().empty());

    // The freed index is handed out again, this time for the second element. If the first still
    // remembered it, removing the item or deleting that element would free an item it no longer
    // owns.
    ASSERT_EQ(AddItem(pSecond), n);
    pFirst->RemoveDisplayItem(n, true);
    EXPECT_FALSE(Items().IsFree(n));
    ASSERT_TRUE(pFirst->Delete(nullptr));
    EXPECT_FALSE(Items().IsFree(n));
    EXPECT_EQ(Items()[n].chunk, pSecond);

    pSecond->RemoveDisplayItem(n, true);
    EXPECT_TRUE(Items().IsFree(n));
}

TEST_F(ElementCoreTest, DrawingMarksTheRectanglesOfTheRowAndRestoresTheCurrentObject)
{
    // The rows are locals while the probe belongs to the document and lives longer. Its rectangles
    // point at the rows, which is why they are released at the end of the test.
    StaffRowLayout upper(m_pPart->GetManager()->GetStaff(0), nullptr, m_doc.Score().GetLayoutPools().ForRows());
    StaffRowLayout lower(m_pPart->GetManager()->GetStaff(1), nullptr, m_doc.Score().GetLayoutPools().ForRows());
    auto* pProbe = Place(new ProbeChunk(NewId()), Measure(0), 0);
    AddRect(pProbe, &upper);
    AddRect(pProbe, &lower);
    EXPECT_EQ(pProbe->GetFirstHitRect()->row, &upper);
    EXPECT_EQ(pProbe->FindHitRect(&lower)->row, &lower);
    EXPECT_EQ(pProbe->FindHitRect(nullptr)->row, &upper);

    RecordingDrawContext context;
    // The address of a local serves as a recognisable current object. Drawing replaces it with the
    // row for the time of each call and must put it back afterwards.
    int key = 0;
    context.SetCurrentObject(&key);
    struct Case
    {
        const char* name;
        std::function<void()> draw;
        std::vector<std::pair<const StaffRowLayout*, int>> expected;
    };
    // Bit 0x8 depends on whether the rectangle's row is the current one, not on what the caller
    // passes. In the third case 0 goes in and 0x8 arrives; in the fourth 0x8 goes in and is
    // removed. Passing a null row to DrawHitRects counts each rectangle's row as current.
    const std::vector<Case> cases = {
        {"rows of upper", [&] { pProbe->DrawHitRects(context, &upper, 0x8, 0); }, {{&upper, 0x8}, {&lower, 0}}},
        {"every row", [&] { pProbe->DrawHitRects(context, nullptr, 0, 0); }, {{&upper, 0x8}, {&lower, 0x8}}},
        {"lower, current", [&] { pProbe->DrawRowHitRects(&lower, context, &lower, 0, 0); }, {{&lower, 0x8}}},
        {"lower, not current", [&] { pProbe->DrawRowHitRects(&lower, context, &upper, 0x8, 0); }, {{&lower, 0}}},
    };
    for (const Case& c : cases) {
        pProbe->drawn.clear();
        c.draw();
        ASSERT_EQ(pProbe->drawn.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(pProbe->drawn[i].row, c.expected[i].first) << c.name;
            EXPECT_EQ(pProbe->drawn[i].state, c.expected[i].second) << c.name;
            EXPECT_EQ(pProbe->drawn[i].current, c.expected[i].first) << c.name;
        }
        EXPECT_EQ(context.GetCurrentObject(), &key) << c.name;
    }
    // The rows go before the element.
    pProbe->ReleaseHitRects();
}

TEST_F(ElementCoreTest, LinkedIdRowsAreSizedToThreeKeepingTheirContents)
{
    CBreathChunk breath(1);
    // Asking for row 4 creates rows 0 to 4. Sizing then drops the last two, including the 9, and
    // shortens the first row from {5, 6} to {5}. Row 2 keeps its 7.
    breath.LinkedIdRow(4).push_back(9);
    breath.LinkedIdRow(0) = {5, 6};
    breath.LinkedIdRow(2) = {7};
    breath.SizeLinkLists();
    ASSERT_EQ(breath.GetLinkedIdRows().size(), 3u);
    // A measure element reads one id, the measure's, into its first row.
    EXPECT_EQ(breath.GetLinkedIdRows()[0], (CScoreObject::IdRow{5}));
    EXPECT_EQ(breath.GetLinkedIdRows()[2], (CScoreObject::IdRow{7}));

    CBreathChunk one(2);
    one.LinkedIdRow(0);
    // No call to SizeLinkLists is needed here: setting the owner id brings the single row up to
    // three by itself.
    one.SetLinkedOwnerId(44);
    ASSERT_EQ(one.GetLinkedIdRows().size(), 3u);
    EXPECT_EQ(one.GetFirstLinkedId(), 44u);
}
