// Long elements: pieces rebuilt from the data, their sums and handles,
// anchors moved by position and by dragging, staff membership, pasting,
// and the operations that create, delete and change the records.
#include "ChunkTestSupport.h"

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/StaffRowLayout.h"

#include <map>
#include <memory>

namespace longchunktest {

using namespace bv;

// Tests long elements through three small record classes that supply the virtual answers the base
// class asks for: one held by two anchors, one held by member chunks, and one that takes any tag
// and has no pieces. The fixture registers creators for two of the tags, so records come from the
// same creation calls and operations that other code uses. Tests change elements with or without a
// transaction, then read back pieces, sums, positions and staff lists. Undoable changes stand
// between Begin and End, and one Undo takes back the whole group. Because an operation may destroy
// or remake a record, tests save ids and look records up again afterwards.
class TestPiece : public CLongChunk
{
public:
    TestPiece(std::uint32_t tag, CLongChunkData* pData, std::uint32_t nId) : CLongChunk(tag, pData, nId) {}
};

// An anchored kind with the shared answers ("slu-" tags); its handles reach
// one line spacing before the start and two after the end.
class AnchoredData : public CLongChunkData
{
public:
    explicit AnchoredData(std::uint32_t id) : CLongChunkData(EnfTag("slu-"), id) {}
    void RebuildPieces() override
    {
        // Counted before the work, so a test can tell a rebuild that found nothing to change from
        // one that was not asked for.
        ++rebuilds;
        RebuildPieceList();
    }
    void Layout() override { LayoutPieceSums(); }
    bool IsComplete() const override { return m_pBegin && m_pEnd; }
    // The anchor's tag decides which end it becomes. An anchor with another tag is ignored, so the
    // element stays incomplete until both kinds have come.
    void AttachEnd(CLongChunkEnd* pAnchor) override
    {
        if (pAnchor->GetTag() == EnfTag("slu["))
            SetBeginAnchor(pAnchor);
        else if (pAnchor->GetTag() == EnfTag("slu]"))
            SetEndAnchor(pAnchor);
    }
    bool Delete(EditTransaction* pTransaction, int) override { return DeleteWithAnchors(pTransaction); }
    void CollectPieces(std::vector<CMeasureChunk*>& pieces) override
    {
        // Appends to the caller's list and leaves what is already in it, so one list can gather
        // the pieces of several elements.
        pieces.insert(pieces.end(), m_pieces.begin(), m_pieces.end());
    }
    CLongChunk* CreatePiece(std::uint32_t nId) override { return new TestPiece(EnfTag("slu~"), this, nId); }
    // The base class reads and writes the height through this pair. The handle tests see the same
    // number as a handle's y, and a drag writes it back here.
    int GetBasePitch() const override { return pitch; }
    void SetBasePitch(int nPitch) override { pitch = nPitch; }
    int GetProperty0() const override { return property; }
    void SetProperty0(int nValue) override { property = nValue; }
    std::int32_t GetStartHandleOffset(std::int32_t nSpacing) const override { return nSpacing; }
    std::int32_t GetEndHandleOffset(std::int32_t nSpacing) const override { return 2 * nSpacing; }
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& map,
                   std::int32_t nShift) override
    {
        PasteAnchored(pStaff, pTransaction, map, nShift);
    }
    void CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther) override
    {
        // Carries over the base pitch alone, and does so as a recorded change when there is a
        // transaction. Voice, name and property stay at the new record's defaults, so tests of a
        // remade or pasted element can check the pitch and nothing else.
        ChangeBasePitch(pTransaction, pOther->GetBasePitch());
    }
    // Set by the test through a plain field, so an element can be declared invalid without
    // damaging its anchors.
    bool IsValid() const override { return valid; }
    int GetVoice() const override { return voice; }
    void SetVoice(int nVoice) override { voice = nVoice; }
    void Refresh() override { ++refreshes; }
    // What an anchor move finds while it is under way.
    void AdjustEnds(EditTransaction*) override
    {
        // Both values are taken in the middle of the move. The piece list is copied, because the
        // record's own list may be different by the time the test compares it.
        suspendedDuringMove = IsRelayoutSuspended();
        piecesDuringMove = GetPieces();
    }
    CString GetUncommonName() const override { return name; }
    void SetUncommonName(const CString& strName) override { name = strName; }

    // -1 stands for an element without a voice, which the marking by voices treats differently
    // from a real voice number.
    int voice = -1;
    int refreshes = 0;
    // Compared before and after a suspension: the difference shows whether resuming started a
    // rebuild.
    int rebuilds = 0;
    bool suspendedDuringMove = false;
    std::vector<CLongChunk*> piecesDuringMove;
    CString name;
    int pitch = 0;
    int property = 0;
    bool valid = true;
};

// A member-bound kind ("ped-") whose members are measure chunks.
class MemberData : public CLongChunkData
{
public:
    explicit MemberData(std::uint32_t id) : CLongChunkData(EnfTag("ped-"), id) {}
    void RebuildPieces() override { RebuildPieceList(); }
    void Layout() override { LayoutPieceSums(); }
    // One member alone gives no extent, so the record needs a second one before it counts as
    // complete.
    bool IsComplete() const override { return m_members.size() >= 2; }
    void AttachEnd(CLongChunkEnd*) override {}
    bool Delete(EditTransaction* pTransaction, int) override
    {
        // Without a recording transaction nothing has to be restored later, so the record is
        // destroyed at once and its members are not detached one by one.
        if (!pTransaction || !pTransaction->IsRecording())
            return DestroyLongChunkData(this);
        // Walks a copy, because each detaching takes an entry out of m_members and would upset a
        // loop over the list itself.
        for (CChunk* pMember : std::vector<CChunk*>(m_members))
            DetachMember(pTransaction, pMember);
        // Comes after the detaching. Undo runs backwards, so the record is back before its members
        // are attached to it again.
        return pTransaction->Perform(new COpLongChunkDel(this));
    }
    void CollectPieces(std::vector<CMeasureChunk*>& pieces) override
    {
        pieces.insert(pieces.end(), m_pieces.begin(), m_pieces.end());
    }
    CLongChunk* CreatePiece(std::uint32_t nId) override { return new TestPiece(EnfTag("ped~"), this, nId); }
    // Accepts whatever chunk it is given. Choosing the right level on a chunk's path happens
    // earlier, in AddMember, and a direct call here skips both that choice and the undo record.
    bool AttachChunk(CChunk* pChunk) override
    {
        InsertMember(pChunk);
        return true;
    }
    bool DetachChunk(CChunk* pChunk) override
    {
        RemoveMember(pChunk);
        return true;
    }
    void FollowStaff(EditTransaction* pTransaction) override { FollowMemberStaff(pTransaction); }
};

// A member-bound record of any tag that keeps what it is given.
class TaggedMembers : public CLongChunkData
{
public:
    TaggedMembers(const char* tag, std::uint32_t id) : CLongChunkData(EnfTag(tag), id) {}
    // Has no pieces or layout, so a test with this class sees membership changes alone.
    void RebuildPieces() override {}
    void Layout() override {}
    bool IsComplete() const override { return true; }
    void AttachEnd(CLongChunkEnd*) override {}
    bool Delete(EditTransaction*, int) override { return DestroyLongChunkData(this); }
    void CollectPieces(std::vector<CMeasureChunk*>&) override {}
    bool AttachChunk(CChunk* pChunk) override
    {
        InsertMember(pChunk);
        return true;
    }
    bool DetachChunk(CChunk* pChunk) override
    {
        RemoveMember(pChunk);
        return true;
    }
};

class LongChunkTest : public chunktest::ChunkScore
{
protected:
    // Puts the test classes in place of whatever creators the two tags had. Registering returns
    // the earlier creator, which is kept for TearDown. The base set-up comes first because the
    // loop at the end needs its measures.
    void SetUp() override
    {
        ChunkScore::SetUp();
        m_previous[EnfTag("slu-")] = RegisterLongChunkDataCreator(
            EnfTag("slu-"), [](std::uint32_t nId, int) { return new AnchoredData(nId); });
        m_previous[EnfTag("ped-")] = RegisterLongChunkDataCreator(
            EnfTag("ped-"), [](std::uint32_t nId, int) { return new MemberData(nId); });
        // Shows all three bars on both staves, so a test that needs a hidden measure hides it
        // itself.
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 2; ++s)
                Measure(b, s)->ApplyHidden(false);
    }
    // The creator table outlives a single test. Without this step later tests would go on getting
    // the records of this fixture for the two tags.
    void TearDown() override
    {
        for (auto& [tag, creator] : m_previous)
            RegisterLongChunkDataCreator(tag, creator);
    }

    CStaff* Staff(int n) const { return m_pPart->GetManager()->GetStaff(n); }

    // An anchored element made without undo.
    AnchoredData* MakeAnchored(int nBeginBar, std::int32_t nBegin, int nEndBar, std::int32_t nEnd, int nStaff = 0)
    {
        // Creation answers with a bool, so the record is looked up by the id chosen here. The
        // checks are EXPECT because ASSERT can't be used in a function that returns a value. The
        // pieces exist when this returns: tests read them without asking for a rebuild.
        const std::uint32_t nId = NewId();
        EXPECT_TRUE(CreateLongChunkData(Staff(nStaff), EnfTag("slu-"), nId, 0));
        auto* pData = dynamic_cast<AnchoredData*>(Staff(nStaff)->FindLongChunkData(nId));
        EXPECT_TRUE(CreateLongChunkEnd(pData, Measure(nBeginBar, nStaff), EnfTag("slu["), NewId(), nBegin));
        EXPECT_TRUE(CreateLongChunkEnd(pData, Measure(nEndBar, nStaff), EnfTag("slu]"), NewId(), nEnd));
        return pData;
    }

    // Gives the measures in piece order, so one comparison checks the number of pieces, their
    // places and their order.
    std::vector<CMeasure*> PieceMeasures(const CLongChunkData* pData) const
    {
        std::vector<CMeasure*> measures;
        for (const CLongChunk* pPiece : pData->GetPieces())
            measures.push_back(pPiece->GetMeasure());
        return measures;
    }

    // A row of the three bars of a staff, starting at x = 1000.
    std::unique_ptr<StaffRowLayout> MakeRow(int nStaff, int nFirstBar = 0, int nLastBar = 2)
    {
        auto pRow = std::make_unique<StaffRowLayout>(Staff(nStaff), nullptr, RowPools{});
        for (int b = nFirstBar; b <= nLastBar; ++b)
            pRow->AddMeasure(Measure(b, nStaff));
        // The left edge of 1000 keeps page x and row x apart: a test that mixes them up is off by
        // 1000. The width stays at three bars even when the row holds fewer measures.
        pRow->SetExtent(CRect(1000, 0, 1000 + 3 * chunktest::kBarWidth, 100));
        return pRow;
    }

    // The pieces give back the handles they hold before the test's pool goes.
    static void ReleaseHandles(CLongChunkData* pData)
    {
        for (CLongChunk* pPiece : pData->GetPieces())
            pPiece->ReleaseDisplayItems();
    }

    // The creators that stood under each tag before SetUp replaced them.
    std::map<std::uint32_t, LongChunkDataCreator> m_previous;
};

// Position p of a bar as x in the bar.
std::int32_t BarX(std::int32_t p)
{
    // The product is formed in 64 bits so that it can't overflow before the division, which drops
    // the fraction. Position 16384 lies half the usable width after the inset, and 32768 lies the
    // whole usable width after it.
    return chunktest::kInset + static_cast<std::int32_t>(std::int64_t(chunktest::kUsable) * p / 32768);
}

// --- pieces -----------------------------------------------------------------------------------------------------

TEST_F(LongChunkTest, PiecesStandInEveryMeasureOfTheExtentAndAnswerTheElementsId)
{
    AnchoredData* pData = MakeAnchored(0, 16384, 2, 8192);
    ASSERT_EQ(PieceMeasures(pData), (std::vector<CMeasure*>{Measure(0), Measure(1), Measure(2)}));
    for (CLongChunk* pPiece : pData->GetPieces()) {
        EXPECT_EQ(pPiece->GetId(), pData->GetId());
        // 0x7FFF is 32767, just short of the barline position 32768. All pieces answer it,
        // wherever the anchors stand in their bars.
        EXPECT_EQ(pPiece->GetPosition(), 0x7FFF);
        EXPECT_EQ(pPiece->GetData(), pData);
        EXPECT_TRUE(pPiece->IsLongPiece());
    }
    EXPECT_TRUE(pData->GetPieces()[0]->IsFirstPiece());
    EXPECT_FALSE(pData->GetPieces()[1]->IsFirstPiece());
    EXPECT_TRUE(pData->GetPieces()[2]->IsLastPiece());

    // Stretches and sums: the first starts at the begin anchor, the last ends
    // at the end anchor, the middle spans its bar.
    const std::int32_t nFirst = chunktest::kBarWidth - BarX(16384);
    // The end anchor's x is measured from the left edge of its bar, so it is also the length of
    // the last stretch.
    const std::int32_t nLast = BarX(8192);
    const auto& pieces = pData->GetPieces();
    EXPECT_EQ(pieces[0]->GetStartX(), BarX(16384));
    EXPECT_EQ(pieces[2]->GetEndX(), BarX(8192));
    // The span before a piece is the sum of the stretches to its left, the span after it the sum
    // to its right. For each piece, before plus its own stretch plus after gives the element's
    // length: for the last one that is (nFirst + bar width) + nLast + 0.
    EXPECT_EQ(pieces[0]->GetRawSpanBefore(), 0);
    EXPECT_EQ(pieces[1]->GetRawSpanBefore(), nFirst);
    EXPECT_EQ(pieces[2]->GetRawSpanBefore(), nFirst + chunktest::kBarWidth);
    EXPECT_EQ(pieces[0]->GetRawSpanAfter(), chunktest::kBarWidth + nLast);
    EXPECT_EQ(pieces[2]->GetRawSpanAfter(), 0);
    EXPECT_EQ(pData->GetLength(), nFirst + chunktest::kBarWidth + nLast);

    // The handle offsets come in on the outer pieces only.
    EXPECT_EQ(pieces[0]->StartHandleOffset(100), 100);
    EXPECT_EQ(pieces[1]->StartHandleOffset(100), 0);
    EXPECT_EQ(pieces[2]->EndHandleOffset(100), 200);
    // With a spacing of 100 the start handle's offset is 100 and the end handle's is 200. The span
    // before the middle piece loses the first, the span after it gains the second.
    EXPECT_EQ(pieces[1]->SpanBefore(100), nFirst - 100);
    EXPECT_EQ(pieces[1]->SpanAfter(100), nLast + 200);
    // The first piece has nothing before it, so its span stays 0 and does not turn into -100.
    EXPECT_EQ(pieces[0]->SpanBefore(100), 0);
}

TEST_F(LongChunkTest, ARebuildKeepsThePiecesThatStillStandAndDiscardsTheRest)
{
    AnchoredData* pData = MakeAnchored(0, 100, 2, 100);
    const std::vector<CLongChunk*> before = pData->GetPieces();
    // Each new piece takes an id from the document's counter, so an unchanged counter proves that
    // no piece was made and thrown away again.
    const UINT nCounter = m_doc.Counter();
    pData->RebuildPieces();
    EXPECT_EQ(pData->GetPieces(), before);
    EXPECT_EQ(m_doc.Counter(), nCounter) << "reused pieces take no ids";

    pData->GetEndAnchor()->ChangeMeasure(nullptr, Measure(0));
    pData->RebuildPieces();
    // With both anchors in bar 0, the pieces of bars 1 and 2 go and the one in bar 0 is the same
    // object as before.
    ASSERT_EQ(pData->GetPieces().size(), 1u);
    EXPECT_EQ(pData->GetPieces()[0], before[0]);
    // A piece is listed by its element and by its measure. The measures are searched too, since a
    // discarded piece left there would be a dangling entry.
    for (int b = 1; b < 3; ++b) {
        for (const CMeasureChunk* pChunk : Measure(b)->GetChunks())
            EXPECT_FALSE(pChunk->IsLongPiece()) << "bar " << b;
    }
    // Growing again takes one counter id per new piece.
    pData->GetEndAnchor()->ChangeMeasure(nullptr, Measure(2));
    pData->RebuildPieces();
    EXPECT_EQ(pData->GetPieces().size(), 3u);
    // Bar 0 kept its piece through the shrinking, so bars 1 and 2 are the two that cost an id.
    EXPECT_EQ(m_doc.Counter(), nCounter + 2);

    // Without its end anchor the element has no pieces.
    pData->GetEndAnchor()->DetachMeasure(Measure(2), true, nullptr);
    // One anchor is not enough for an extent, so the rebuild clears the list and does not keep a
    // stretch that ends nowhere.
    pData->RebuildPieces();
    EXPECT_TRUE(pData->GetPieces().empty());
}

TEST_F(LongChunkTest, MembersInOneMeasureGiveOnePieceWithTheirDistanceAsLength)
{
    struct Case
    {
        std::int32_t first;
        std::int32_t last;
        std::int32_t length;
    };
    const Case cases[] = {
        {8192, 24576, BarX(24576) - BarX(8192)},
        {8192, 8192, 1},  // no distance
        {8192, 8196, 1},  // one unit of x
        {8192, 8200, 2},
    };
    for (const Case& c : cases) {
        auto* pData = new MemberData(NewId());
        pData->SetStaff(Staff(0));
        auto* pA = Place(new chunktest::TimedEvent(NewId(), 0), Measure(1), c.first);
        auto* pB = Place(new chunktest::TimedEvent(NewId(), 0), Measure(1), c.last);
        // Attached directly, without an operation, because this test is about the sums and not
        // about undo.
        pData->AttachChunk(pA);
        pData->AttachChunk(pB);
        pData->RebuildPieces();
        ASSERT_EQ(pData->GetPieces().size(), 1u);
        const CLongChunk* pPiece = pData->GetPieces()[0];
        // A single piece has no neighbours, so both spans are 0 and the length is the distance of
        // the members in x. It does not fall below 1: 8192 to 8192 gives 1, as does 8192 to 8196,
        // while 8192 to 8200 gives 2.
        EXPECT_EQ(pPiece->GetRawSpanBefore(), 0);
        EXPECT_EQ(pPiece->GetRawSpanAfter(), 0);
        EXPECT_EQ(pData->GetLength(), c.length) << c.first << "-" << c.last;
        pData->Unlink(nullptr);
    }
}

TEST_F(LongChunkTest, AnchorsInOneMeasureGiveOnePieceWithZeroSpans)
{
    struct Case
    {
        std::int32_t begin;
        std::int32_t end;
        std::int32_t length;
    };
    const Case cases[] = {
        {8192, 24576, BarX(24576) - BarX(8192)},
        {8192, 8192, 1},  // no distance
        {8192, 8196, 1},  // one unit of x
    };
    for (const Case& c : cases) {
        AnchoredData* pData = MakeAnchored(1, c.begin, 1, c.end);
        ASSERT_EQ(PieceMeasures(pData), (std::vector<CMeasure*>{Measure(1)})) << c.begin << "-" << c.end;
        const CLongChunk* pPiece = pData->GetPieces()[0];
        // A single piece is first and last at once, so it starts at the begin anchor and ends at
        // the end anchor.
        EXPECT_TRUE(pPiece->IsFirstPiece());
        EXPECT_TRUE(pPiece->IsLastPiece());
        EXPECT_EQ(pPiece->GetStartX(), BarX(c.begin));
        EXPECT_EQ(pPiece->GetEndX(), BarX(c.end));
        EXPECT_EQ(pPiece->GetRawSpanBefore(), 0);
        EXPECT_EQ(pPiece->GetRawSpanAfter(), 0);
        EXPECT_EQ(pData->GetLength(), c.length) << c.begin << "-" << c.end;
        // Takes the element and its anchors out of bar 1 before the next case places its own
        // there.
        pData->Delete(nullptr, 0);
    }
}

TEST_F(LongChunkTest, OnReadingAnAnchorGoesToOneElementThatListsIt)
{
    // Two records list the same begin anchor, whose own record names the
    // second; an end anchor names an element that does not list it.
    auto first = std::make_unique<AnchoredData>(NewId());
    auto second = std::make_unique<AnchoredData>(NewId());
    auto unlisting = std::make_unique<AnchoredData>(NewId());
    auto begin = std::make_unique<CLongChunkEnd>(NewId(), EnfTag("slu["));
    auto end = std::make_unique<CLongChunkEnd>(NewId(), EnfTag("slu]"));
    for (AnchoredData* pData : {first.get(), second.get(), unlisting.get()}) {
        // Gives the link rows their slots by hand, as reading would. In row 1 the first slot is
        // the begin anchor's id, and 0 means that nothing is listed.
        pData->LinkedIdRow(0).assign(1, 0);
        pData->LinkedIdRow(1).assign(2, 0);
    }
    first->LinkedIdRow(1)[0] = begin->GetId();
    second->LinkedIdRow(1)[0] = begin->GetId();
    // An anchor's row 1 holds a single id, that of its element. Here it names the second record,
    // although the first lists the anchor as well.
    begin->LinkedIdRow(1).assign(1, second->GetId());
    end->LinkedIdRow(1).assign(1, unlisting->GetId());
    // The anchors are linked before the records, so each one first takes the element it names. The
    // records come after and settle the matter: the first that lists the anchor gets it.
    begin->Link(second.get());
    end->Link(unlisting.get());
    first->Link(begin.get());
    second->Link(begin.get());
    unlisting->Link(end.get());

    EXPECT_EQ(first->GetBeginAnchor(), begin.get());
    EXPECT_EQ(begin->GetData(), first.get());
    EXPECT_EQ(second->GetBeginAnchor(), nullptr) << "held on one side alone";
    EXPECT_EQ(end->GetData(), nullptr) << "held on one side alone";
    // Deleting any of them leaves nothing pointing at it.
    second.reset();
    unlisting.reset();
    end.reset();
    begin.reset();
    EXPECT_EQ(first->GetBeginAnchor(), nullptr);
}

TEST_F(LongChunkTest, HidingOnePieceHidesTheElement)
{
    AnchoredData* pData = MakeAnchored(0, 0, 1, 0);
    // Hides the second piece, not the first, to show that the change travels through the data to
    // its sibling.
    pData->GetPieces()[1]->SetHidden(true);
    EXPECT_TRUE(pData->IsHidden());
    EXPECT_TRUE(pData->GetPieces()[0]->IsHidden());

    // Undoably: the group shows itself again on undo.
    T().Begin(0);
    // The flag is the hidden state that is wanted, so false shows the element.
    pData->ChangeVisibility(&T(), false);
    T().End();
    EXPECT_FALSE(pData->GetPieces()[0]->IsHidden());
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(pData->IsHidden());
}

// --- handles and dragging ---------------------------------------------------------------------------------------

TEST_F(LongChunkTest, TheOuterPiecesCarryTheBeginAndEndHandles)
{
    AnchoredData* pData = MakeAnchored(0, 100, 1, 100);
    // Set directly on the record. The handles have no height of their own and take it as their y.
    pData->pitch = 0x8800300;
    DisplayItemPool pool;
    PoolIndexList list;
    ChunkHitRect rect;
    rect.left = 400;
    rect.right = 900;
    // Both pieces get the same rectangle, yet the begin handle takes its left edge, 400, and the
    // end handle its right edge, 900.
    for (CLongChunk* pPiece : pData->GetPieces())
        pPiece->BuildDisplayItems(pool, list, rect);
    // Stops the test here if a handle is missing, because the next lines index the list.
    ASSERT_EQ(list.size(), 2u);
    const DisplayItem& begin = pool[list[0]];
    const DisplayItem& end = pool[list[1]];
    EXPECT_EQ(begin.code, 5);
    EXPECT_EQ(begin.anchorX, 400);
    EXPECT_EQ(end.code, 6);
    EXPECT_EQ(end.anchorX, 900);
    for (const DisplayItem* pItem : {&begin, &end}) {
        EXPECT_EQ(pItem->kind, 3);
        EXPECT_EQ(pItem->anchorY, 0x8800300);
        EXPECT_TRUE(pItem->flags & kDisplayItemMovesDirectly);
        // The key carries the element's id as a signed number, so both handles of one element
        // share it.
        EXPECT_EQ(pItem->key[0], static_cast<std::int32_t>(pData->GetId()));
    }
    // Each outer piece remembers the pool index of its own handle. That index must be released
    // before the pool is destroyed.
    EXPECT_EQ(pData->GetPieces()[0]->GetDisplayItems(), PoolIndexList{list[0]});
    ReleaseHandles(pData);
}

TEST_F(LongChunkTest, TheViewsHandleDragMovesTheEndAnchorLessItsOffset)
{
    AnchoredData* pData = MakeAnchored(0, 100, 1, 100);
    auto pRow = MakeRow(0);
    DisplayItemPool pool;
    PoolIndexList list;
    ChunkHitRect rect;
    rect.row = pRow.get();
    // The last piece stands in bar 1, whose right edge is two bar widths into the row.
    rect.right = 2 * chunktest::kBarWidth;
    pData->GetLastPiece()->BuildDisplayItems(pool, list, rect);
    ASSERT_EQ(list.size(), 1u);
    DisplayItem& item = pool[list[0]];
    EXPECT_EQ(item.extent, 2 * pRow->GetSpacing());
    // The owner gives the drag its row, from which page x is turned into row x. It is set by hand
    // because no view built this item.
    item.owner = pRow.get();
    // The view hands x in page units: the row's left edge, bar 1, the
    // position's x and the handle's offset.
    const int x = pRow->GetExtent().left + chunktest::kBarWidth + BarX(24576) + item.extent;
    T().Begin(0);
    item.DragTo(x, 0, &T());
    T().End();
    EXPECT_EQ(pData->GetEndAnchor()->GetMeasure(), Measure(1));
    // Going from a position to x and back loses a little: 8192 and 8196 are one unit of x apart,
    // hence the tolerance of 4.
    EXPECT_NEAR(pData->GetEndAnchor()->GetPosition(), 24576, 4);
    ReleaseHandles(pData);
}

TEST_F(LongChunkTest, DraggingTheBeginHandleMovesTheAnchorAndTheHeight)
{
    AnchoredData* pData = MakeAnchored(0, 100, 2, 100);
    auto pRow = MakeRow(0);
    // Row x of position 16384 in bar 1, plus the handle's offset of one
    // line spacing.
    const int x = chunktest::kBarWidth + BarX(16384) + pRow->GetSpacing();
    ChunkDragState drag;
    // The mode is the code of the begin handle's display item, so the drag is taken for that end.
    drag.mode = 5;
    drag.row = pRow.get();
    T().Begin(0);
    // A piece takes x from the row's left edge, so the 1000 of the page is not added here as it is
    // for a drag through the display item.
    pData->GetPieces()[0]->DragTo(drag, x, 0x8800500, &T());
    T().End();
    EXPECT_EQ(pData->pitch, 0x8800500);
    // The x lies beyond the anchor's bar: the anchor goes on into bar 1 with
    // the position wrapped.
    const auto nRaw = static_cast<std::int32_t>((chunktest::kBarWidth + BarX(16384) - chunktest::kInset) * 32768.0 /
                                                chunktest::kUsable);
    EXPECT_EQ(pData->GetBeginAnchor()->GetMeasure(), Measure(1));
    // Positions beyond the bar wrap into 1 to 32768, not 0 to 32767: a raw 32769 becomes 1 and a
    // raw 65536 becomes 32768. A plain remainder would turn the second into 0.
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), (nRaw - 32769) % 32768 + 1);
    EXPECT_EQ(pData->GetPieces().size(), 2u);
    // Height and anchor changed in one group, so a single undo restores both.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->pitch, 0);
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 100);
}

TEST_F(LongChunkTest, ASuspendedElementRemembersItsRebuildUntilRelayoutResumes)
{
    AnchoredData* pData = MakeAnchored(0, 100, 2, 100);
    auto pRow = MakeRow(0);
    const std::vector<CLongChunk*> before = pData->GetPieces();
    const int nRebuilds = pData->rebuilds;

    // Resuming with nothing asked for rebuilds nothing.
    pData->SetRelayout(false);
    // Suspending and resuming is not itself a request: the rebuild count stays where it was.
    pData->SetRelayout(true);
    EXPECT_EQ(pData->rebuilds, nRebuilds);

    pData->SetRelayout(false);
    // The anchor moves at once even though the element is suspended. The pieces wait, so for a
    // while they do not match the anchors.
    pData->GetBeginAnchor()->MoveTo(chunktest::kBarWidth + BarX(16384), pRow.get(), nullptr);
    pData->RebuildPieces();
    EXPECT_EQ(pData->GetBeginAnchor()->GetMeasure(), Measure(1));
    EXPECT_EQ(pData->GetPieces(), before) << "no piece is made or discarded while suspended";
    EXPECT_TRUE(pData->IsRelayoutPending());

    // The remembered request is carried out now and the pending mark is cleared. Bar 0 lies before
    // the new begin, so its piece goes.
    pData->SetRelayout(true);
    EXPECT_FALSE(pData->IsRelayoutPending());
    EXPECT_EQ(PieceMeasures(pData), (std::vector<CMeasure*>{Measure(1), Measure(2)}));
    // The reused piece in bar 1 used to start at the bar's edge. This shows that the late rebuild
    // lays the pieces out as well.
    EXPECT_EQ(pData->GetPieces()[0]->GetStartX(), pData->GetBeginAnchor()->GetAbsoluteX());
    for (const CMeasureChunk* pChunk : Measure(0)->GetChunks())
        EXPECT_FALSE(pChunk->IsLongPiece());
}

TEST_F(LongChunkTest, AHandleDragRebuildsThePiecesOnlyOnceTheMoveIsDone)
{
    AnchoredData* pData = MakeAnchored(0, 100, 2, 100);
    auto pRow = MakeRow(0);
    DisplayItemPool pool;
    PoolIndexList list;
    ChunkHitRect rect;
    rect.row = pRow.get();
    // This piece owns the handle under the drag. If it were discarded in the middle of the move,
    // the drag would go on in a destroyed object.
    CLongChunk* pFirst = pData->GetFirstPiece();
    pFirst->BuildDisplayItems(pool, list, rect);
    ASSERT_EQ(list.size(), 1u);
    DisplayItem& item = pool[list[0]];
    item.owner = pRow.get();
    // The beginning of a drag lets a suspended element relay out again.
    pData->SetRelayout(false);
    item.BeginDrag();
    EXPECT_FALSE(pData->IsRelayoutSuspended());
    // Copied after BeginDrag, so it is the list that stands when the move starts.
    const std::vector<CLongChunk*> before = pData->GetPieces();

    // The begin handle goes into bar 1: the piece that holds it is no longer
    // part of the element, but the move runs to its end with it in place.
    const int x = pRow->GetExtent().left + chunktest::kBarWidth + BarX(16384) + item.extent;
    T().Begin(0);
    item.DragTo(x, 0x8800200, &T());
    T().End();
    EXPECT_TRUE(pData->suspendedDuringMove);
    // AdjustEnds ran while the move was under way and saw the old list unchanged, with the piece
    // in bar 0 still in it.
    EXPECT_EQ(pData->piecesDuringMove, before);
    EXPECT_FALSE(pData->IsRelayoutSuspended());
    EXPECT_EQ(pData->GetBeginAnchor()->GetMeasure(), Measure(1));
    EXPECT_EQ(PieceMeasures(pData), (std::vector<CMeasure*>{Measure(1), Measure(2)}));
    EXPECT_EQ(pData->pitch, 0x8800200);
    ReleaseHandles(pData);
}

TEST_F(LongChunkTest, MoveToConvertsTheRowXIntoThePositionOfTheAnchorsBar)
{
    AnchoredData* pData = MakeAnchored(1, 100, 2, 100);
    auto pRow = MakeRow(0);
    CLongChunkEnd* pBegin = pData->GetBeginAnchor();
    // Row x starts at the row's first bar, so one bar width leads to the left edge of bar 1, where
    // the anchor stands.
    pBegin->MoveTo(chunktest::kBarWidth + BarX(16384), pRow.get(), nullptr);
    EXPECT_EQ(pBegin->GetMeasure(), Measure(1));
    EXPECT_NEAR(pBegin->GetPosition(), 16384, 4);
    // The pieces follow at once.
    EXPECT_EQ(pData->GetPieces()[0]->GetStartX(), pBegin->GetAbsoluteX());

    // A row without the anchor's measure changes nothing.
    auto pOther = MakeRow(0, 2, 2);
    // The row holds bar 2 alone while the anchor is in bar 1. With no place for its bar in the
    // row, x can't be converted and the anchor stays.
    pBegin->MoveTo(0, pOther.get(), nullptr);
    EXPECT_NEAR(pBegin->GetPosition(), 16384, 4);
}

TEST_F(LongChunkTest, MoveToPositionCrossesBarlinesWithinTheRowAndKeepsTheAnchorOrder)
{
    struct Case
    {
        const char* what;
        int rowFirst, rowLast;   // bars of the row
        bool moveBegin;          // else the end anchor
        std::int32_t position;
        int bar;                 // expected bar
        std::int32_t expected;
    };
    // Begin anchor starts in bar 1 at 10000, end anchor in bar 1 at 20000.
    const Case cases[] = {
        {"past the end anchor", 0, 2, true, 25000, 1, 19999},
        {"onto the end anchor", 0, 2, true, 20000, 1, 20000},
        {"end before the begin", 0, 2, false, 5000, 1, 10001},
        {"left of the bar", 0, 2, true, -1000, 0, 31768},
        {"left of the row's first bar", 1, 2, true, -1000, 1, -1000},
        {"right of the bar", 0, 2, false, 32768 + 5000, 2, 5000},
        {"right of the row's last bar", 0, 1, false, 32768 + 5000, 1, 32768 + 5000},
        {"exactly the barline", 0, 2, false, 32768, 1, 32768},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because the move changes the anchors that the next case starts
        // from.
        AnchoredData* pData = MakeAnchored(1, 10000, 1, 20000);
        auto pRow = MakeRow(0, c.rowFirst, c.rowLast);
        CLongChunkEnd* pAnchor = c.moveBegin ? pData->GetBeginAnchor() : pData->GetEndAnchor();
        // The position counts from the anchor's present bar: -1000 is 1000 before its left edge,
        // or 31768 in the bar before, and 37768 is 5000 in the bar after. Where the row has no
        // such bar the number is kept as it is. An anchor that would pass the other stops one
        // position short of it: a begin at 25000 goes to 19999, an end at 5000 to 10001.
        pAnchor->MoveToPosition(pRow.get(), c.position, nullptr);
        EXPECT_EQ(pAnchor->GetMeasure(), Measure(c.bar)) << c.what;
        EXPECT_EQ(pAnchor->GetPosition(), c.expected) << c.what;
        pData->Delete(nullptr, 0);
    }
}

TEST_F(LongChunkTest, AnAnchorMovedIntoAHiddenMeasureShowsItUndoably)
{
    Measure(0)->ApplyHidden(true);
    AnchoredData* pData = MakeAnchored(1, 10000, 2, 100);
    auto pRow = MakeRow(0);
    T().Begin(0);
    // Half a bar to the left of bar 1 is position 16384 in bar 0, the hidden one.
    pData->GetBeginAnchor()->MoveToPosition(pRow.get(), -16384, &T());
    T().End();
    EXPECT_EQ(pData->GetBeginAnchor()->GetMeasure(), Measure(0));
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 16384);
    EXPECT_TRUE(Measure(0)->IsShown());
    // One undo moves the anchor back and hides the measure again, so showing it was recorded in
    // the same group.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->GetBeginAnchor()->GetMeasure(), Measure(1));
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 10000);
    EXPECT_FALSE(Measure(0)->IsShown());
}

// --- staff membership ---------------------------------------------------------------------------------------------

TEST_F(LongChunkTest, AnAnchoredElementFollowsItsAnchorsToAnotherStaff)
{
    AnchoredData* pData = MakeAnchored(0, 1000, 1, 2000);
    pData->pitch = 0x8800700;
    // Saved now, because following the anchors removes this record and pData can't be read
    // afterwards.
    const std::uint32_t nOldId = pData->GetId();
    // The anchors are moved without a transaction, so the undo below takes back the following
    // alone.
    pData->GetBeginAnchor()->ChangeMeasure(nullptr, Measure(0, 1));
    pData->GetEndAnchor()->ChangeMeasure(nullptr, Measure(1, 1));
    T().Begin(0);
    pData->FollowStaff(&T());
    T().End();
    EXPECT_EQ(Staff(0)->FindLongChunkData(nOldId), nullptr);
    // The new element is taken from the staff's list, since the test does not know its id
    // beforehand.
    ASSERT_EQ(Staff(1)->GetLongChunks().size(), 1u);
    auto* pNew = dynamic_cast<AnchoredData*>(Staff(1)->GetLongChunks()[0]);
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetBeginAnchor()->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(pNew->GetBeginAnchor()->GetPosition(), 1000);
    EXPECT_EQ(pNew->GetEndAnchor()->GetMeasure(), Measure(1, 1));
    EXPECT_EQ(pNew->GetEndAnchor()->GetPosition(), 2000);
    EXPECT_EQ(pNew->pitch, 0x8800700) << "CopyFrom carries the settings";
    EXPECT_EQ(Measure(0, 1)->GetChunks().size(), 2u) << "one anchor and one piece; the old anchor went";

    // Undo brings the old element back on its staff.
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());
    ASSERT_NE(Staff(0)->FindLongChunkData(nOldId), nullptr);

    // Anchors on two staves: the element goes.
    AnchoredData* pSplit = MakeAnchored(0, 1000, 1, 2000);
    const std::uint32_t nSplitId = pSplit->GetId();
    pSplit->GetEndAnchor()->ChangeMeasure(nullptr, Measure(1, 1));
    // With one anchor on each staff no single staff fits, so the element is deleted and not split
    // or left behind.
    pSplit->FollowStaff(nullptr);
    EXPECT_EQ(Staff(0)->FindLongChunkData(nSplitId), nullptr);
    EXPECT_EQ(Staff(1)->FindLongChunkData(nSplitId), nullptr);
}

TEST_F(LongChunkTest, AMemberBoundElementMovesToItsMembersStaffOrGoes)
{
    auto* pData = new MemberData(NewId());
    pData->SetStaff(Staff(0));
    // Both members stand on staff 1 although the record is on staff 0, which is the mismatch
    // FollowStaff has to settle.
    auto* pA = Place(new chunktest::TimedEvent(NewId(), 0), Measure(0, 1), 100);
    auto* pB = Place(new chunktest::TimedEvent(NewId(), 0), Measure(1, 1), 100);
    pData->AttachChunk(pA);
    pData->AttachChunk(pB);
    T().Begin(0);
    pData->FollowStaff(&T());
    T().End();
    EXPECT_EQ(pData->GetStaff(), Staff(1));
    // The same record moves over, pointer and id included. An anchored element is made anew on the
    // other staff instead.
    EXPECT_EQ(Staff(1)->FindLongChunkData(pData->GetId()), pData);
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->GetStaff(), Staff(0));
    EXPECT_EQ(Staff(0)->FindLongChunkData(pData->GetId()), pData);
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());

    // Now one member is on each staff, so the record has no staff to follow and is deleted.
    pB->ChangeMeasure(nullptr, Measure(1, 0));
    const std::uint32_t nId = pData->GetId();
    pData->FollowStaff(nullptr);
    EXPECT_EQ(Staff(0)->FindLongChunkData(nId), nullptr);
}

TEST_F(LongChunkTest, TheStaffDeletesItsInvalidElementsOnly)
{
    AnchoredData* pKept = MakeAnchored(0, 100, 0, 200);
    AnchoredData* pBad = MakeAnchored(1, 100, 1, 200);
    pBad->valid = false;
    // Read before the deletion, after which the record can't be asked for its id.
    const std::uint32_t nBad = pBad->GetId();
    Staff(0)->DeleteInvalidLongChunks(nullptr);
    EXPECT_EQ(Staff(0)->GetLongChunks(), std::vector<CLongChunkData*>{pKept});
    EXPECT_EQ(Staff(0)->FindLongChunkData(nBad), nullptr);
    // Deleting the record has to clear its measure too: no anchor or piece of it may stay in bar
    // 1.
    for (const CMeasureChunk* pChunk : Measure(1)->GetChunks())
        EXPECT_FALSE(pChunk->IsLongEnd() || pChunk->IsLongPiece());
}

// --- paste ----------------------------------------------------------------------------------------------------------

TEST_F(LongChunkTest, PastedAnchorsLandShiftedAndCarriedIntoTheFollowingMeasures)
{
    struct Case
    {
        const char* what;
        std::int32_t begin, end;  // both in clipboard bar 0
        std::int32_t shift;
        int beginBar;
        std::int32_t beginPosition;
        int endBar;
        std::int32_t endPosition;
    };
    const Case cases[] = {
        {"no shift", 1000, 2000, 0, 0, 1000, 0, 2000},
        {"end carried over", 1000, 30000, 8000, 0, 9000, 1, 30000 + 8000 - 32768},
        {"both carried over", 30000, 31000, 8000, 1, 30000 + 8000 - 32768, 1, 31000 + 8000 - 32768},
        {"end before begin", 20000, 10000, 0, 0, 20000, 0, 32768},
    };
    for (const Case& c : cases) {
        // The clipboard: staff 1, bar 0; the target: staff 0 from bar 0.
        AnchoredData* pSource = MakeAnchored(0, c.begin, 0, c.end, 1);
        pSource->pitch = 0x8800900;
        CPasteAssociationsMap map;
        // Tells the paste where clipboard bar 0 landed. The anchors look up their measure here,
        // and the shift is added to their positions afterwards.
        map.RegisterMeasure(Measure(0, 1)->GetId(), 0, Measure(0, 0));
        T().Begin(0);
        pSource->PasteInto(Staff(0), &T(), map, c.shift);
        T().End();
        ASSERT_EQ(Staff(0)->GetLongChunks().size(), 1u) << c.what;
        auto* pCopy = dynamic_cast<AnchoredData*>(Staff(0)->GetLongChunks()[0]);
        ASSERT_NE(pCopy, nullptr);
        // The map lists the copy under the source's id, so later pastes that refer to the source
        // can find it.
        EXPECT_EQ(map.Find(pSource->GetId()), pCopy);
        EXPECT_EQ(pCopy->pitch, 0x8800900) << c.what;
        EXPECT_EQ(pCopy->GetBeginAnchor()->GetMeasure(), Measure(c.beginBar)) << c.what;
        // A shifted position beyond 32768 goes into the next bar: 30000 + 8000 = 38000 becomes
        // 5232 in bar 1, while 1000 + 8000 = 9000 stays in bar 0.
        EXPECT_EQ(pCopy->GetBeginAnchor()->GetPosition(), c.beginPosition) << c.what;
        EXPECT_EQ(pCopy->GetEndAnchor()->GetMeasure(), Measure(c.endBar)) << c.what;
        // An end that would lie before the begin is put on the barline: with the begin at 20000
        // and the end at 10000 it becomes 32768.
        EXPECT_EQ(pCopy->GetEndAnchor()->GetPosition(), c.endPosition) << c.what;
        // Empties both staves, because the next case expects exactly one element on the target
        // staff.
        pCopy->Delete(nullptr, 0);
        pSource->Delete(nullptr, 0);
    }

    // A measure that did not land makes no copy at all.
    AnchoredData* pSource = MakeAnchored(0, 100, 1, 100, 1);
    CPasteAssociationsMap map;
    // Bar 1, which holds the end anchor, is left unregistered. One known end is not enough for a
    // copy.
    map.RegisterMeasure(Measure(0, 1)->GetId(), 0, Measure(0, 0));
    pSource->PasteInto(Staff(0), nullptr, map, 0);
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());
}

// --- operations -----------------------------------------------------------------------------------------------------

TEST_F(LongChunkTest, CreatingAnElementWithAnchorsUndoesAndRedoesWithItsIds)
{
    // The ids are chosen beforehand and given to the operations, so redo can create the same three
    // objects under the same ids.
    const std::uint32_t nId = NewId(), nBegin = NewId(), nEnd = NewId();
    T().Begin(0);
    ASSERT_TRUE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag("slu-"), nId, 0)));
    CLongChunkData* pData = Staff(0)->FindLongChunkData(nId);
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(T().Perform(new COpLongChunkEndCreate(pData, Measure(0), EnfTag("slu["), nBegin, 500)));
    ASSERT_TRUE(T().Perform(new COpLongChunkEndCreate(pData, Measure(2), EnfTag("slu]"), nEnd, 600)));
    T().End();
    EXPECT_EQ(pData->GetPieces().size(), 3u);

    ASSERT_TRUE(History().Undo());
    // The measures must be empty as well, which covers the anchors and the pieces that came with
    // them.
    EXPECT_EQ(Staff(0)->FindLongChunkData(nId), nullptr);
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(Measure(b)->GetChunks().empty()) << "bar " << b;

    ASSERT_TRUE(History().Redo());
    // Looked up again, because undo removed the record and the old pointer must not be used.
    pData = Staff(0)->FindLongChunkData(nId);
    ASSERT_NE(pData, nullptr);
    ASSERT_NE(pData->GetBeginAnchor(), nullptr);
    EXPECT_EQ(pData->GetBeginAnchor()->GetId(), nBegin);
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 500);
    EXPECT_EQ(pData->GetEndAnchor()->GetId(), nEnd);
    EXPECT_EQ(pData->GetEndAnchor()->GetMeasure(), Measure(2));
    EXPECT_EQ(pData->GetPieces().size(), 3u);
}

TEST_F(LongChunkTest, OperationsRefuseWhatTheyCannotFind)
{
    // A tag without a record class.
    T().Begin(0);
    EXPECT_FALSE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag("xyz-"), NewId(), 0)));
    // This is an anchor's tag, not a record's, so no creator answers to it.
    EXPECT_FALSE(CreateLongChunkData(Staff(0), EnfTag("slu["), NewId(), 0));
    EXPECT_FALSE(CreateLongChunkData(nullptr, EnfTag("slu-"), NewId(), 0));
    // An id in use.
    AnchoredData* pData = MakeAnchored(0, 100, 0, 200);
    EXPECT_FALSE(T().Perform(new COpLongChunkCreate(Staff(0), EnfTag("slu-"), pData->GetId(), 0)));
    // An anchor for a record that no staff of the part holds.
    COpLongChunkEndCreate lost(pData, Measure(1), EnfTag("slu["), NewId(), 0);
    // The operation was built while the record was alive. Deleting the record before it runs makes
    // its target impossible to find.
    pData->Delete(nullptr, 0);
    // Set by hand because this operation is executed directly and not through the transaction.
    lost.SetRoot(&m_doc.Score());
    EXPECT_FALSE(lost.Execute());
    EXPECT_TRUE(Measure(1)->GetChunks().empty());
    T().End();
    // Refused operations are not recorded, and a group that stays empty does not enter the
    // history.
    EXPECT_EQ(History().Count(), 0);
}

TEST_F(LongChunkTest, DeletingARecordThatIsGoneLetsTheGroupGoOn)
{
    AnchoredData* pData = MakeAnchored(0, 100, 0, 200);
    T().Begin(0);
    // Both operations are built before either runs, since the second could not be built from a
    // destroyed record.
    auto* pFirst = new COpLongChunkDel(pData);
    auto* pSecond = new COpLongChunkDel(pData);
    EXPECT_TRUE(T().Perform(pFirst));
    // A record that is already gone counts as success. A refusal would stop a group in which two
    // steps delete the same element.
    EXPECT_TRUE(T().Perform(pSecond));
    T().End();
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());
}

TEST_F(LongChunkTest, ValueChangesOfOneRecordMergeAndUndo)
{
    AnchoredData* pData = MakeAnchored(0, 100, 0, 200);
    pData->pitch = 2;
    T().Begin(0);
    pData->ChangeBasePitch(&T(), 4);
    // Merges with the change before it, since record and kind are the same. The merged change
    // keeps the oldest old value and the newest new one: 2 to 6.
    pData->ChangeBasePitch(&T(), 6);
    pData->ChangePropertyAt(&T(), 0, 10);
    pData->ChangePropertyAt(&T(), 1, 11); // another number: its own atom
    pData->ChangePropertyAt(&T(), 0, 12);
    T().End();
    ASSERT_EQ(History().Count(), 1);
    // Five calls leave three entries: the pitch, property 0 and property 1. The second change of
    // property 0 finds its earlier entry although property 1 was changed in between.
    EXPECT_EQ(History().GetGroup(0)->GetCount(), 3);
    EXPECT_EQ(pData->pitch, 6);
    EXPECT_EQ(pData->property, 12);
    ASSERT_TRUE(History().Undo());
    // Back to 2, the value before the group, and not to the intermediate 4.
    EXPECT_EQ(pData->pitch, 2);
    EXPECT_EQ(pData->property, 0);
}

TEST_F(LongChunkTest, ChangingTheStaffUndoesIntoTheFirstStaffsList)
{
    AnchoredData* pData = MakeAnchored(0, 100, 0, 200);
    T().Begin(0);
    ASSERT_TRUE(T().Perform(new COpLongChunkChangeStaff(pData, Staff(1))));
    T().End();
    EXPECT_EQ(pData->GetStaff(), Staff(1));
    EXPECT_TRUE(Staff(0)->GetLongChunks().empty());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->GetStaff(), Staff(0));
    // Compares the whole list, so an element entered twice would fail here too.
    EXPECT_EQ(Staff(0)->GetLongChunks(), std::vector<CLongChunkData*>{pData});
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());
}

TEST_F(LongChunkTest, MembersAreAttachedThroughTheLevelTheRecordsTagTakes)
{
    auto* pEvent = Place(new chunktest::TimedEvent(NewId(), 0), Measure(0), 100);
    auto* pData = new MemberData(NewId());
    pData->SetStaff(Staff(0));
    T().Begin(0);
    EXPECT_TRUE(pData->AddMember(&T(), pEvent));
    T().End();
    EXPECT_EQ(pData->GetMembers(), std::vector<CChunk*>{pEvent});
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(pData->GetMembers().empty());
    // The redo has to find the event again and attach the same object.
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pData->GetMembers(), std::vector<CChunk*>{pEvent});

    // A record whose tag takes note heads finds none on an event's path; a
    // record without members takes none.
    AnchoredData* pSlur = MakeAnchored(0, 100, 0, 200);
    T().Begin(0);
    // Refused inside an open transaction: AddMember reports false and the rest of the group could
    // go on.
    EXPECT_FALSE(pSlur->AddMember(&T(), pEvent));
    T().End();
}

TEST_F(LongChunkTest, AStemOrNoteMemberIsAddressedByItsPathAndTakenAtTheTagsLevel)
{
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, Measure(1), 8192);
    ASSERT_NE(pEvent, nullptr);
    const std::uint32_t nStemId = NewId();
    int nSlot = -1;
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nStemId));
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nStemId));
    ASSERT_NE(pStem, nullptr);
    // The note hangs in the stem and the stem in the event, so the note's path passes through all
    // three levels.
    CNoteChunk* pNote = pStem->CreateNote(NewId());
    ASSERT_NE(pNote, nullptr);

    struct Case
    {
        const char* tag;
        CChunk* given;
        CChunk* member; // null: refused
    };
    const Case cases[] = {
        {"tre-", pStem, pStem},
        {"tre-", pNote, pStem}, // a note's path holds its stem
        {"tie-", pNote, pNote},
        {"gli-", pStem, nullptr}, // a stem's path holds no note
        {"ped-", pNote, pEvent},
        {"slu-", pNote, nullptr}, // no members at all
    };
    for (const Case& c : cases) {
        // A fresh record for each case, as the tag that picks the level is fixed when it is built.
        auto* pData = new TaggedMembers(c.tag, NewId());
        pData->SetStaff(Staff(0));
        T().Begin(0);
        // The chunk given and the chunk taken may differ. With "ped-" the note is given and its
        // event becomes the member; with "gli-" a stem is given, its path holds no note, and the
        // call is refused.
        EXPECT_EQ(pData->AddMember(&T(), c.given), c.member != nullptr) << c.tag;
        T().End();
        const std::vector<CChunk*> expected = c.member ? std::vector<CChunk*>{c.member} : std::vector<CChunk*>{};
        EXPECT_EQ(pData->GetMembers(), expected) << c.tag;
        if (c.member) {
            ASSERT_TRUE(History().Undo());
            EXPECT_TRUE(pData->GetMembers().empty()) << c.tag;
            T().Begin(0);
            // Attaches the member directly, then removes it by the chunk first given. Detaching
            // therefore has to choose the level as adding does: for "tre-" the note takes its stem
            // out.
            pData->AttachChunk(c.member);
            EXPECT_TRUE(pData->DetachMember(&T(), c.given)) << c.tag;
            T().End();
            EXPECT_TRUE(pData->GetMembers().empty()) << c.tag;
        }
        pData->Unlink(nullptr);
    }
}

TEST_F(LongChunkTest, VoiceAndNameChangesUndoAndTheVoiceMarksTheElement)
{
    AnchoredData* pData = MakeAnchored(0, 100, 1, 200);
    T().Begin(0);
    pData->ChangeVoice(&T(), 2);
    pData->ChangeUncommonName(&T(), "poco");
    T().End();
    EXPECT_EQ(pData->voice, 2);
    // Two recorded changes, voice and name, cause one refresh between them.
    EXPECT_EQ(pData->refreshes, 1);
    EXPECT_TRUE(pData->HasUncommonName());
    // A piece forwards the voice change to its data.
    T().Begin(0);
    pData->GetPieces()[1]->ChangeVoice(&T(), 3);
    T().End();
    EXPECT_EQ(pData->voice, 3);
    // The piece's change is a group of its own, so the first undo goes from 3 to 2 and the second
    // from 2 to -1, taking the name with it.
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pData->voice, -1);
    EXPECT_FALSE(pData->HasUncommonName());

    // Marking by voices: an element without a voice is marked by any list,
    // its anchors only by a list that names their element's voice.
    struct Case
    {
        int voice;
        std::vector<int> voices;
        bool data;
        bool anchor;
    };
    const Case cases[] = {
        {-1, {0}, true, false},
        {1, {0, 1}, true, true},
        {1, {0, 2}, false, false},
        {1, {}, false, false},
    };
    for (const Case& c : cases) {
        pData->voice = c.voice;
        pData->SetChanged(false);
        // A voice of 1 is marked by {0, 1} but not by {0, 2} or an empty list. A voice of -1 is
        // marked by {0}, although the list does not name it.
        pData->MarkChangedForVoices(c.voices.data(), static_cast<int>(c.voices.size()));
        EXPECT_EQ(pData->IsChanged(), c.data) << c.voice;
        // Clears the mark just made before the anchor is tried. The reset has to reach the anchors
        // too: the second case marks them, and the third expects them unmarked.
        pData->SetChanged(false);
        pData->GetEndAnchor()->MarkChangedForVoices(c.voices.data(), static_cast<int>(c.voices.size()));
        EXPECT_EQ(pData->GetEndAnchor()->IsChanged(), c.anchor) << c.voice;
        // The anchor passes its flag to the data and on to the other anchor.
        EXPECT_EQ(pData->GetBeginAnchor()->IsChanged(), c.anchor) << c.voice;
    }
}

} // namespace longchunktest
