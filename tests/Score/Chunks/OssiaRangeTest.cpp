// Ossia ranges: insertion and deletion with undo, snapping and uncrossing
// of the anchors, the pieces' spans, what the staff row reads of them, and
// the record through a whole score file.
#include "ChunkTestSupport.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Model/LayoutTestSupport.h"
#include "Score/Model/Score.h"
#include "Score/Model/StaffRowLayout.h"

namespace ossiarangetest {

using namespace bv;

// Most cases insert a range with InsertOssia, change it through its data or one of its pieces, and
// then read the outcome back from the data, the pieces, the staff or the measures. A null
// transaction is passed wherever a case needs no undo.
class OssiaRangeTest : public chunktest::ChunkScore
{
protected:
    void SetUp() override
    {
        ChunkScore::SetUp();
        // The base set-up has to run first, because the loop already asks for measures. Bars 0 to
        // 2 are the ones the ranges of this fixture lie in.
        for (int b = 0; b < 3; ++b)
            Measure(b)->ApplyHidden(false);
    }

    CStaff* Staff() const { return m_pPart->GetManager()->GetStaff(0); }

    // The caller owns the row and has to keep it alive while an anchor is moved against it. Its
    // measures go in by bar order.
    std::unique_ptr<StaffRowLayout> MakeRow()
    {
        auto pRow = std::make_unique<StaffRowLayout>(Staff(), nullptr, RowPools{});
        for (int b = 0; b < 3; ++b)
            pRow->AddMeasure(Measure(b));
        return pRow;
    }

    // The records of the range and its anchors.
    static chunktest::Bytes Records(COssiaChunkData* pData)
    {
        // The order is fixed as data, begin anchor, end anchor, because callers compare two
        // results byte for byte. Both anchors must exist, since they are used without a null
        // check.
        EnfStreamWriter writer;
        pData->WriteChunk(writer, false);
        pData->GetBeginAnchor()->WriteChunk(writer, false);
        pData->GetEndAnchor()->WriteChunk(writer, false);
        return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    }
};

TEST_F(OssiaRangeTest, AnchorsNearABarlineSnapOntoIt)
{
    struct Case
    {
        const char* what;
        bool moveBegin;
        std::int32_t position;
        std::int32_t expected;
    };
    // A measure's positions run from 0 to 0x7FFF, which is 32767. 1000 goes to the start and
    // 32000, which is 767 short of the end, goes to the end. 1638 and 31130, which is 1637 short
    // of the end, stay where they are put, so the table holds each snap zone from inside and from
    // its edge.
    const Case cases[] = {
        {"begin near the start", true, 1000, 0},
        {"begin just past the snap", true, 1638, 1638},
        {"end near the end", false, 32000, 0x7FFF},
        {"end just before the snap", false, 31130, 31130},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh range whose anchors sit at 8000, well away from the barlines, so
        // an earlier move cannot influence the next one. The Delete at the end of the loop body
        // takes it away again.
        COssiaChunkData* pData = InsertOssia(nullptr, Measure(0), 8000, Measure(2), 8000);
        ASSERT_NE(pData, nullptr);
        auto pRow = MakeRow();
        CLongChunkEnd* pAnchor = c.moveBegin ? pData->GetBeginAnchor() : pData->GetEndAnchor();
        pAnchor->MoveToPosition(pRow.get(), c.position, nullptr);
        EXPECT_EQ(pAnchor->GetPosition(), c.expected) << c.what;
        pData->Delete(nullptr, 0);
    }

    // Crossed anchors in one measure change places around each other.
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(1), 20000, Measure(1), 12000);
    // The begin was inserted at 20000 and the end at 12000. Afterwards the begin lies one before
    // the old end (12000 - 1 = 11999) and the end one past the old begin (20000 + 1 = 20001).
    pData->AdjustEnds(nullptr);
    EXPECT_EQ(pData->GetBeginAnchor()->GetPosition(), 11999);
    EXPECT_EQ(pData->GetEndAnchor()->GetPosition(), 20001);
}

TEST_F(OssiaRangeTest, ARangeOnTheBarlinesCoversWholeMeasures)
{
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(0), 0, Measure(1), 0x7FFF);
    ASSERT_EQ(pData->GetPieces().size(), 2u);
    // An anchor on a barline gives the measure's outer edge and not the inset where notes may
    // start: x 0 on the left and the full bar width on the right. The span after the first piece
    // is the whole of the second measure.
    EXPECT_EQ(pData->GetPieces()[0]->GetStartX(), 0);
    EXPECT_EQ(pData->GetPieces()[1]->GetEndX(), chunktest::kBarWidth);
    EXPECT_EQ(pData->GetPieces()[0]->GetRawSpanAfter(), chunktest::kBarWidth);

    // Off the barlines the pieces start and end at the anchors.
    pData->GetBeginAnchor()->StorePosition(16384);
    pData->GetEndAnchor()->StorePosition(16384);
    // Storing a position changes the anchor; the pieces are asked for their new edges only after
    // this call.
    pData->Layout();
    // 16384 is half of 0x8000, so the anchor lies half way through the usable width, counted from
    // the inset.
    const std::int32_t nMiddle = chunktest::kInset + chunktest::kUsable / 2;
    EXPECT_EQ(pData->GetPieces()[0]->GetStartX(), nMiddle);
    EXPECT_EQ(pData->GetPieces()[1]->GetEndX(), nMiddle);
    // The second piece has before it what the range covers of measure 0, from the middle to the
    // right barline.
    EXPECT_EQ(pData->GetPieces()[1]->GetRawSpanBefore(), chunktest::kBarWidth - nMiddle);
    EXPECT_TRUE(pData->SpansMeasures());
    EXPECT_EQ(pData->GetBasePitch(), 0x8800400);
}

TEST_F(OssiaRangeTest, ThePiecesAreSelectedAsOneAndDrawNothing)
{
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(0), 0, Measure(2), 0x7FFF);
    // The last of the three pieces is the one selected below, so the first can only answer as
    // selected through the data they share.
    auto* pPiece = dynamic_cast<COssiaChunk*>(pData->GetPieces()[2]);
    ASSERT_NE(pPiece, nullptr);
    pPiece->Select();
    EXPECT_TRUE(pData->IsSelected());
    EXPECT_TRUE(pData->GetPieces()[0]->IsSelected());
    // The id of the data doubles as the level, which is how a piece and a row's ossia range can be
    // matched. The cast is there because ids are unsigned and levels are signed.
    EXPECT_EQ(pPiece->GetOssiaLevel(), static_cast<int>(pData->GetId()));

    struct ToolCase
    {
        std::uint32_t flags;
        bool force;
        bool expected;
    };
    // The select mode is accepted only while force is off, and the delete mode is refused even
    // without force.
    for (const ToolCase& c : {ToolCase{kToolModeSelect, false, true}, ToolCase{kToolModeSelect, true, false},
                              ToolCase{kToolModeDelete, false, false}})
        EXPECT_EQ(pPiece->CanApplyTool(nullptr, c.flags, 0, c.force), c.expected) << c.flags << c.force;

    chunktest::RecordingDrawContext context;
    ChunkHitRect rect;
    // One context serves the plain, the selected and the hidden state, so a single drawing call in
    // one of them would leave an entry in it.
    for (int nState : {0, kHitDrawSelected, kHitDrawHidden})
        pPiece->Draw(context, rect, nState, 0);
    EXPECT_TRUE(context.calls.empty());

    // Deleting a piece deletes the whole range with its anchors.
    EXPECT_TRUE(pPiece->Delete(nullptr));
    // After the deletion the case asks only the staff and the measures and no longer touches the
    // data or the piece.
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    // Bars 0 and 2 held an anchor and a piece each, bar 1 only a piece, so both kinds of chunk
    // must be gone.
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE(Measure(b)->GetChunks().empty()) << "bar " << b;
}

TEST_F(OssiaRangeTest, DeletingARangeUndoesWithItsAnchorsAndItsHiddenFlag)
{
    T().Begin(0);
    COssiaChunkData* pData = InsertOssia(&T(), Measure(0), 4000, Measure(1), 9000);
    T().End();
    ASSERT_NE(pData, nullptr);
    const std::uint32_t nId = pData->GetId();
    // This stands outside Begin and End and still becomes a step of its own in the history, which
    // is why two more undos follow once the deletion has been undone. The value true means hidden.
    pData->ChangeVisibility(&T(), true);
    // Taken after the range was hidden, so that the comparison after the undo also covers the
    // hidden byte.
    const chunktest::Bytes before = Records(pData);

    T().Begin(kUndoDeleteSymbol);
    EXPECT_TRUE(pData->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_TRUE(Measure(0)->GetChunks().empty());

    ASSERT_TRUE(History().Undo());
    // The range comes back under its old id, and it is looked up by that id because pData is not
    // used again after the deletion.
    auto* pBack = dynamic_cast<COssiaChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(Records(pBack), before);
    // Pieces are not part of the records, so equal bytes say nothing about them and they are
    // counted separately.
    EXPECT_EQ(pBack->GetPieces().size(), 2u);

    // Undoing the insertion leaves nothing.
    ASSERT_TRUE(History().Undo());
    // The undo just before takes back the hidden flag, and this one takes back the insertion.
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    EXPECT_TRUE(Measure(0)->GetChunks().empty());
    EXPECT_TRUE(Measure(1)->GetChunks().empty());
}

TEST_F(OssiaRangeTest, ARangeMadeWithoutHistoryEqualsARecordedOne)
{
    // The ids are part of the compared bytes. Both insertions therefore have to draw from the same
    // counter value, which is kept here and put back before the second one.
    const UINT nStart = m_doc.Counter();
    T().Begin(0);
    COssiaChunkData* pRecorded = InsertOssia(&T(), Measure(0), 4000, Measure(2), 9000);
    T().End();
    ASSERT_NE(pRecorded, nullptr);
    const chunktest::Bytes recorded = Records(pRecorded);
    // Counted now, because the undo below removes the recorded range.
    const std::size_t nPieces = pRecorded->GetPieces().size();
    ASSERT_TRUE(History().Undo());

    m_doc.Counter() = nStart;
    // The transaction has no history but does get the id counter, so it can number new objects
    // without recording a step.
    EditTransaction plain(m_doc.Document(), nullptr, &m_doc.Counter());
    COssiaChunkData* pDirect = InsertOssia(&plain, Measure(0), 4000, Measure(2), 9000);
    ASSERT_NE(pDirect, nullptr);
    EXPECT_EQ(Records(pDirect), recorded);
    EXPECT_EQ(pDirect->GetPieces().size(), nPieces);
}

TEST_F(OssiaRangeTest, TheRecordHoldsTheCommonBodyAndTheRangeSurvivesAScoreFile)
{
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(0), 3000, Measure(1), 0x7FFF);
    pData->SetHidden(true);
    EnfStreamWriter writer;
    pData->WriteChunk(writer, false);
    // Tag, length, id, then staff, begin and end ids and the hidden byte.
    EXPECT_EQ(writer.GetSize(), 4u + 2u + 4u + 13u);

    // The measure lists its anchor but not the piece, which is never stored.
    EnfStreamWriter measureWriter;
    Measure(0)->WriteEnf(measureWriter, false);
    chunktest::Bytes measureBytes(measureWriter.GetData(), measureWriter.GetData() + measureWriter.GetSize());
    auto measureObjects = chunktest::ReadRecords(measureBytes, 586);
    ASSERT_FALSE(measureObjects.empty());
    bool bNamesAnchor = false;
    for (const auto& row : measureObjects[0]->GetLinkedIdRows()) {
        for (std::uint32_t nId : row) {
            // A piece answers with the id of its range, so finding that id in a row would mean
            // that the piece had been stored.
            EXPECT_NE(nId, pData->GetId());
            bNamesAnchor = bNamesAnchor || nId == pData->GetBeginAnchor()->GetId();
        }
    }
    // This also proves that the loop above saw real rows; with none, the check on the range's id
    // would pass without testing anything.
    EXPECT_TRUE(bNamesAnchor);

    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());

    // Reading into a second document keeps the result apart from the objects that were written.
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CPart* pPart = other.Score().GetPart(0);
    ASSERT_NE(pPart, nullptr);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    // Reading gives the objects new ids.
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<COssiaChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_TRUE(pCopy->IsHidden());
    ASSERT_NE(pCopy->GetBeginAnchor(), nullptr);
    ASSERT_NE(pCopy->GetEndAnchor(), nullptr);
    EXPECT_EQ(pCopy->GetBeginAnchor()->GetPosition(), 3000);
    // The measure is compared with one of the new staff, so the anchor must have been bound inside
    // the document just read.
    EXPECT_EQ(pCopy->GetEndAnchor()->GetMeasure(), pStaff->GetMeasure(1));
    // The pieces are rebuilt after reading, one per measure.
    ASSERT_EQ(pCopy->GetPieces().size(), 2u);
    EXPECT_EQ(pCopy->GetPieces()[0]->GetMeasure(), pStaff->GetMeasure(0));
    EXPECT_TRUE(pCopy->GetPieces()[1]->IsHidden());
}

TEST_F(OssiaRangeTest, OnePieceHiddenHidesTheRangeAndTheFlagSurvivesAScoreFile)
{
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(0), 3000, Measure(2), 9000);
    ASSERT_EQ(pData->GetPieces().size(), 3u);
    // Two pieces answer the same id, their element's.
    EXPECT_EQ(pData->GetPieces()[0]->GetId(), pData->GetPieces()[2]->GetId());
    // The flag is set through the middle piece, yet the data and the first piece answer with it
    // too, so hiding is a matter of the whole range.
    pData->GetPieces()[1]->SetHidden(true);
    EXPECT_TRUE(pData->IsHidden());
    EXPECT_TRUE(pData->GetPieces()[0]->IsHidden());

    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    CLongChunkData* pCopy = pStaff->GetLongChunks()[0];
    EXPECT_TRUE(pCopy->IsHidden());
    ASSERT_EQ(pCopy->GetPieces().size(), 3u);
    for (const CLongChunk* pPiece : pCopy->GetPieces())
        EXPECT_TRUE(pPiece->IsHidden());
}

TEST_F(OssiaRangeTest, AnchorsInOneMeasureGiveOnePieceWithZeroSpans)
{
    COssiaChunkData* pData = InsertOssia(nullptr, Measure(1), 8192, Measure(1), 24576);
    ASSERT_EQ(pData->GetPieces().size(), 1u);
    const CLongChunk* pPiece = pData->GetPieces()[0];
    EXPECT_EQ(pPiece->GetMeasure(), Measure(1));
    // With both anchors in measure 1 the range covers nothing in a neighbouring measure, so there
    // is no width to count on either side.
    EXPECT_EQ(pPiece->GetRawSpanBefore(), 0);
    EXPECT_EQ(pPiece->GetRawSpanAfter(), 0);
    // Both edges of the single piece come straight from the anchors, here a quarter and three
    // quarters of the way through the positions.
    EXPECT_EQ(pPiece->GetStartX(), pData->GetBeginAnchor()->GetAbsoluteX());
    EXPECT_EQ(pPiece->GetEndX(), pData->GetEndAnchor()->GetAbsoluteX());
}

TEST_F(OssiaRangeTest, ImportedLinkRowsBindTheStaffAndTheAnchors)
{
    CMeasure* pMeasure = Measure(0);
    auto* pBegin = Place(new CLongChunkEnd(NewId(), EnfTag("oss[")), pMeasure, 0);
    auto* pEnd = Place(new CLongChunkEnd(NewId(), EnfTag("oss]")), pMeasure, 0x7FFF);
    auto* pStray = Place(new CLongChunkEnd(NewId(), EnfTag("slu]")), pMeasure, 100);
    auto* pData = new COssiaChunkData(NewId());
    // The ids have to be set before the Link calls below, which hand over the objects one by one
    // to be matched.
    pData->SetLinkStaffId(Staff()->GetId());
    pData->SetLinkAnchorIds(pBegin->GetId(), pEnd->GetId());
    pData->AddLinkMemberId(7);
    pData->AddLinkMemberId(8);
    EXPECT_EQ(pData->CountLinkMembers(), 2);
    // The order is mixed on purpose: a stray anchor first, the end before the begin and the staff
    // in between, so the binding must not depend on it. The vector's type is spelled out because
    // the pointers have different types.
    for (CScoreObject* pObject : std::vector<CScoreObject*>{pStray, pEnd, Staff(), pBegin})
        pData->Link(pObject);
    EXPECT_EQ(pData->GetStaff(), Staff());
    EXPECT_EQ(pData->GetBeginAnchor(), pBegin);
    EXPECT_EQ(pData->GetEndAnchor(), pEnd);
    EXPECT_EQ(pStray->GetData(), nullptr) << "another family's anchor is not taken";
    EXPECT_TRUE(pEnd->IsEndAnchor());
    // The staff only recorded here; it lists the data when it takes it.
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    Staff()->AddLongChunkData(pData);
    // The data has no pieces to count until the staff holds it and refreshes. Both anchors lie in
    // measure 0, so one piece results.
    Staff()->Refresh();
    EXPECT_EQ(pData->GetPieces().size(), 1u);
}

TEST(OssiaRowTest, TheOssiaRowShowsWhatLiesInTheRangesPieces)
{
    // This case does not use the fixture above, so it registers the model classes itself before it
    // builds a part.
    RegisterScoreModelClasses();
    layouttest::LayoutFixture part(2, 2);
    part.Manager()->GetStaff(1)->SetOssiaKind(OSSIA_BELOW);
    COssiaChunkData* pData = InsertOssia(nullptr, part.Measure(0, 1), 0, part.Measure(0, 1), 0x7FFF);
    ASSERT_NE(pData, nullptr);
    layouttest::RectChunk* pInside = part.AddRect(0, 1, 500, layouttest::RowY(0), 600, layouttest::RowY(2));
    // The same rectangle is put on staff 1 in both bars and only bar 0 has the range, so any
    // difference in their hit rectangles comes from the range.
    layouttest::RectChunk* pOutside = part.AddRect(1, 1, 500, layouttest::RowY(0), 600, layouttest::RowY(2));
    part.Layout();
    StaffRowLayout* pRow = part.Line(0, 0)->GetRows()[1];
    // The ranges and the hit rectangles checked below are read after this call, which in turn
    // needs the finished layout.
    pRow->BuildHitRects(false);
    ASSERT_EQ(pRow->GetOssiaRanges().size(), 1u);
    const OssiaRange& range = pRow->GetOssiaRanges()[0];
    EXPECT_EQ(range.level, static_cast<std::int32_t>(pData->GetId()));
    // The range runs from barline to barline, so it is as wide in the row as its measure.
    EXPECT_EQ(range.to - range.from, part.Measure(0, 1)->GetSystemWidth());
    EXPECT_FALSE(pInside->GetHitRects().empty());
    EXPECT_TRUE(pOutside->GetHitRects().empty());
}

} // namespace ossiarangetest
