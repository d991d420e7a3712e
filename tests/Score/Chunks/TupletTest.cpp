// Tuplets: ratio texts and tools, the members' durations, the record with
// its version tests, member collection by voice, the bracket's handles,
// drag, hit rectangle and drawing by style, number placement, the
// alignment to beams, deletion with undo, and the anchors following the
// vertical events they enclose.
#include "StemNoteSupport.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/Staff.h"

#include <memory>

namespace tuplettest {

using namespace bv;

// The bracket as handed to the drawing context.
class BracketContext : public chunktest::RecordingDrawContext
{
public:
    // The order matches the braced list in DrawTupletBracket, which fills the fields by position.
    // Left and right are the limits of the piece being drawn, while the start and end values
    // describe the whole bracket.
    struct Bracket
    {
        int startX, startY, left, right, endX, endY;
        std::string text;
        int style;
        bool tablature, inside;
    };
    void DrawTupletBracket(int startX, int startFinePosition, int segmentLeft, int segmentRight, int endX,
                           int endFinePosition, const CString& number, int style, bool onTablature,
                           bool insideBracket) override
    {
        brackets.push_back({startX, startFinePosition, segmentLeft, segmentRight, endX, endFinePosition,
                            number.GetString(), style, onTablature, insideBracket});
    }
    std::vector<Bracket> brackets;
};

class TupletTest : public stemtest::StemScore
{
protected:
    void SetUp() override
    {
        StemScore::SetUp();
        // The base class sets up first, then the two options are registered. Both are read when a
        // tuplet is dragged or drawn, and the defaults give a flat bracket with the inside option
        // off.
        m_doc.Properties().RegisterInt(kOptionTripletAngle, false, kTupletStyleFlat);
        m_doc.Properties().RegisterBool(kOptionTripletInsideBracket, false, false);
    }

    void SetStyle(int nStyle, bool bInside)
    {
        m_doc.Properties().SetOptionInt(kOptionTripletAngle, nStyle);
        m_doc.Properties().SetOptionBool(kOptionTripletInsideBracket, bInside);
    }

    CStaff* Staff() const { return m_pPart->GetManager()->GetStaff(0); }

    // Stems in bar 0, one event each, at 1000, 2000, ...
    std::vector<CStemChunk*> Stems(int nCount, int nKind = 4)
    {
        std::vector<CStemChunk*> stems;
        // Three stems stand at 1000, 2000 and 3000. The gap of 1000 leaves room for anchors one
        // unit before and after an event without touching the neighbours.
        for (int i = 0; i < nCount; ++i)
            stems.push_back(Chord(1000 * (i + 1), {stemtest::Own(2)}, nKind));
        return stems;
    }
    static std::int32_t Pos(const CDurationChunk* pChunk) { return pChunk->GetVerticalEvent()->GetPosition(); }

    // A tuplet whose anchors enclose the stems from first to last.
    CTupletChunkData* Around(const CDurationChunk* pFirst, const CDurationChunk* pLast, EditTransaction* pT = nullptr)
    {
        // Stems at 1000 and 3000 give anchors at 999 and 3001. One unit outside is enough to
        // enclose both events and keeps other events out of the range.
        return CreateLongChunk(pT, Measure(0), Pos(pFirst) - 1, Measure(0), Pos(pLast) + 1);
    }

    static std::vector<CChunk*> Chunks(std::initializer_list<CDurationChunk*> chunks)
    {
        return std::vector<CChunk*>(chunks.begin(), chunks.end());
    }
};

TEST(TupletTableTest, TextsToolsAndStandardRatios)
{
    struct Case
    {
        int actual, normal;
        const char* text;
        int tool;
    };
    // Six ratios are written with the actual count alone and have a tool of their own. A count
    // with another partner, such as 5:3 or 7:2, shows both numbers and maps to the custom tool.
    // 2:3 and 3:4 show that a tuplet may also stretch its notes.
    const Case cases[] = {
        {3, 2, "3", kToolTriplet},  {2, 3, "2", kToolDuplet},      {4, 3, "4", kToolQuadruplet},
        {5, 4, "5", kToolQuintuplet}, {6, 4, "6", kToolSextuplet}, {7, 4, "7", kToolSeptuplet},
        {5, 3, "5:3", kToolCustomRhythmicGroup}, {7, 2, "7:2", kToolCustomRhythmicGroup},
        {3, 4, "3:4", kToolCustomRhythmicGroup},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatTupletText(c.actual, c.normal), c.text) << c.actual << ":" << c.normal;
        EXPECT_EQ(TupletKindTool(c.actual, c.normal), c.tool) << c.actual << ":" << c.normal;
    }

    // Data without a staff or anchors starts as a triplet of 3:2 for every voice, with both
    // heights at the default.
    CTupletChunkData data(1);
    EXPECT_EQ(data.GetTupletText(), "3");
    EXPECT_EQ(data.GetActualCount(), 3);
    EXPECT_EQ(data.GetNormalCount(), 2);
    EXPECT_EQ(data.GetVoice(), -1);
    EXPECT_EQ(data.GetParam(0), kTupletDefaultHeight);
    EXPECT_EQ(data.GetParam(1), kTupletDefaultHeight);
    EXPECT_EQ(data.GetParam(2), 0);
    // A standard ratio sets both counts and the text from the actual count alone: 8 gives 8 in the
    // time of 12, shown as "8".
    data.SetStandardRatio(8);
    EXPECT_EQ(data.GetActualCount(), 8);
    EXPECT_EQ(data.GetNormalCount(), 12);
    EXPECT_EQ(data.GetTupletText(), "8");
    data.SetStandardRatio(11);
    EXPECT_EQ(data.GetActualCount(), 8) << "an unknown count changes nothing";
    // The pair holds the normal count first, so {4, 7} makes 7 the actual count. Swapping the two
    // would turn 7:4 into 4:7.
    data.ChangeRatioFromPair(nullptr, {4, 7});
    EXPECT_EQ(data.GetActualCount(), 7);
    EXPECT_EQ(data.GetTupletText(), "7");

    ASSERT_EQ(GetStandardRatios().size(), 5u);
    // The first standard ratio scales 4000 by 3/2 to 6000. A pair with a 0 in it returns the value
    // unchanged, so a damaged count never leads to a division by zero.
    EXPECT_EQ(ScaleByRatio(GetStandardRatios()[0], 4000), 6000);
    EXPECT_EQ(ScaleByRatio({0, 3}, 4000), 4000);
}

TEST_F(TupletTest, MembersPlayInTheTimeOfTheNormalCount)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    CTupletChunkData* pTuplet = Around(stems[0], stems[2]);
    ASSERT_NE(pTuplet, nullptr);
    ASSERT_EQ(pTuplet->GetMembers().size(), 3u);
    for (CStemChunk* pStem : stems) {
        EXPECT_EQ(pStem->GetTuplet(0), pTuplet);
        // A stem of this kind lasts 43008 on its own. Three in the time of two gives 43008 * 2 / 3
        // = 28672.
        EXPECT_EQ(pStem->GetDuration(true), 28672);
    }
    // Nested 3:2 then 5:4, truncated after each.
    CTupletChunkData* pOuter = Around(stems[0], stems[2]);
    pOuter->SetRatio(5, 4, "5");
    // The inner tuplet gives 28672 and the outer one 28672 * 4 / 5 = 22937.6, cut to 22937. Since
    // each step is cut to a whole number, the steps must not be merged or put in another order
    // without checking the result.
    EXPECT_EQ(stems[1]->GetDuration(true), 22937);

    // A damaged count of 0 leaves the tuplet out of the arithmetic; the
    // stored counts stay.
    pTuplet->SetRatio(0, 2, "3");
    // With the inner tuplet skipped, just 5:4 is left: 43008 * 4 / 5 = 34406 after truncation.
    EXPECT_EQ(stems[1]->GetDuration(true), 43008 * 4 / 5);
    EXPECT_EQ(pTuplet->GetActualCount(), 0);

    // The rhythm code of the members.
    CString strCode;
    pTuplet->GetRhythmCode(strCode);
    // Each member adds a letter for its note value and a digit for its dots. Kind 4 gives D, and
    // three undotted stems give D0 three times.
    EXPECT_EQ(strCode, "D0D0D0");

    // Deleting the tuplet leaves the stems at their own value; a stem that
    // goes leaves the other's member list.
    pOuter->Delete(nullptr, 0);
    // The stem held two tuplets, the inner one at index 0 and the outer one at index 1. With the
    // outer one deleted, index 1 must be empty.
    EXPECT_EQ(stems[0]->GetTuplet(1), nullptr);
    // Detaching the event at 3000 takes its stem out of the measure. The tuplet must drop it from
    // the member list, or it would keep a pointer to a chunk that has left the score.
    stems[2]->GetVerticalEvent()->DetachMeasure(Measure(0), true, nullptr);
    EXPECT_EQ(pTuplet->GetMembers().size(), 2u);
    pTuplet->Delete(nullptr, 0);
    EXPECT_EQ(stems[0]->GetTuplet(0), nullptr);
    EXPECT_EQ(stems[0]->GetDuration(true), 43008);
}

TEST_F(TupletTest, RhythmCodeNamesRestsAndDots)
{
    CStemChunk* pStem = Chord(1000, {stemtest::Own(2)}, 5);
    pStem->SetDotCount(1);
    CVerticalEventChunk* pEvent = Event(0, 0, 2000);
    int nSlot = -1;
    ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("rest"), 6, NewId()));
    CTupletChunkData* pTuplet = CreateLongChunk(nullptr, Measure(0), 999, Measure(0), 2001);
    CString strCode;
    pTuplet->GetRhythmCode(strCode);
    // The stem of kind 5 with one dot gives E1. The rest of kind 6 without dots gives f0, so a
    // rest is told from a stem by the small letter.
    EXPECT_EQ(strCode, "E1f0");
}

TEST_F(TupletTest, MembersAreTheChunksOfTheVoiceBetweenTheAnchors)
{
    CVerticalEventChunk* pFirst = Event(0, 0, 1000);
    CVerticalEventChunk* pSecond = Event(0, 0, 2000);
    CVerticalEventChunk* pOutside = Event(0, 0, 3000);
    CStemChunk* a0 = Stem(pFirst, 4, 0);
    CStemChunk* a1 = Stem(pFirst, 4, 1);
    CStemChunk* b0 = Stem(pSecond, 4, 0);
    CStemChunk* b1 = Stem(pSecond, 4, 1);
    Stem(pOutside, 4, 0);
    // Across a barline: the walk goes on into the next measure.
    CStemChunk* c0 = Stem(Event(1, 0, 500), 4, 0);

    CTupletChunkData* pAll = CreateLongChunk(nullptr, Measure(0), 999, Measure(0), 2001);
    // Members come in the order of the events and, within one event, by voice. The stem at 3000
    // lies past the end anchor at 2001.
    EXPECT_EQ(pAll->GetMembers(), Chunks({a0, a1, b0, b1}));
    pAll->SetVoice(1);
    // The members are collected again after the voice is set, so that the list and the links from
    // the stems follow the new voice.
    pAll->CollectMembers();
    EXPECT_EQ(pAll->GetMembers(), Chunks({a1, b1}));
    EXPECT_EQ(a0->GetTuplet(0), nullptr) << "a chunk left out forgets the tuplet";

    CTupletChunkData* pAcross = CreateLongChunk(nullptr, Measure(0), 1999, Measure(1), 501);
    pAcross->SetVoice(0);
    pAcross->CollectMembers();
    // The voice 0 stems at 2000 and 3000 in bar 0 and at 500 in bar 1 make three members. The
    // range crosses one barline, which gives one piece for each of the two bars.
    EXPECT_EQ(pAcross->GetMembers().size(), 3u);
    EXPECT_EQ(pAcross->GetLastMember(), c0);
    EXPECT_EQ(pAcross->GetPieces().size(), 2u);
}

TEST_F(TupletTest, TheRecordKeepsEveryFieldAndReadsOlderVersions)
{
    const std::vector<CStemChunk*> stems = Stems(2);
    CTupletChunkData* pTuplet = Around(stems[0], stems[1]);
    pTuplet->SetRatio(5, 3, "5:3");
    pTuplet->SetVoice(2);
    pTuplet->SetParam(0, 0x8800C00);
    pTuplet->SetParam(1, 0x8800D00);
    EnfStreamWriter writer;
    // The written record goes straight back into the reader at version 586. The values differ from
    // the defaults, so a field lost on either side cannot pass by chance.
    pTuplet->WriteChunk(writer, false);
    const chunktest::Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
    auto objects = chunktest::ReadRecords(bytes, 586);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CTupletChunkData*>(objects[0].get());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetActualCount(), 5);
    EXPECT_EQ(pRead->GetNormalCount(), 3);
    EXPECT_EQ(pRead->GetTupletText(), "5:3");
    EXPECT_EQ(pRead->GetVoice(), 2);
    EXPECT_EQ(pRead->GetParam(0), 0x8800C00);
    EXPECT_EQ(pRead->GetParam(1), 0x8800D00);

    // Older formats: no voice byte before 524, no heights before 514.
    struct Case
    {
        int version;
        bool heights;
        std::int32_t expectedLeft;
    };
    // 523 is the last version without a voice byte, 514 the first with heights and 513 the last
    // without them. Where the heights are missing, both are expected to be 0x8801000, and the
    // missing voice reads as -1.
    for (const Case& c : {Case{523, true, 0x8800C00}, Case{514, true, 0x8800C00}, Case{513, false, 0x8801000},
                          Case{512, false, 0x8801000}}) {
        const chunktest::Bytes record = chunktest::MakeRecord("tup-", 77, [&](EnfStreamWriter& w) {
            w.WriteU32(1);
            w.WriteU32(2);
            w.WriteU32(3);
            w.WriteU8(0);
            // The normal count is stored before the actual count. 4 followed by 7 is read as 7:4,
            // which the checks on both counts confirm.
            w.WriteU16(4);
            w.WriteU16(7);
            // A string without the encoding byte of later formats.
            w.WriteU16(1);
            w.WriteU8('7');
            if (c.heights) {
                // Both heights get the same number, so one expected value serves for the left and
                // the right.
                w.WriteI32(0x8800C00);
                w.WriteI32(0x8800C00);
            }
        });
        auto old = chunktest::ReadRecords(record, c.version);
        ASSERT_EQ(old.size(), 1u) << c.version;
        auto* pOld = dynamic_cast<CTupletChunkData*>(old[0].get());
        ASSERT_NE(pOld, nullptr);
        EXPECT_EQ(pOld->GetVoice(), -1) << c.version;
        EXPECT_EQ(pOld->GetActualCount(), 7) << c.version;
        EXPECT_EQ(pOld->GetNormalCount(), 4) << c.version;
        EXPECT_EQ(pOld->GetTupletText(), "7") << c.version;
        EXPECT_EQ(pOld->GetParam(0), c.expectedLeft) << c.version;
        EXPECT_EQ(pOld->GetParam(1), c.expectedLeft) << c.version;
    }

    // A record cut short inside the counts keeps the defaults.
    const chunktest::Bytes cut = chunktest::MakeRecord("tup-", 78, [](EnfStreamWriter& w) {
        w.WriteU32(1);
        w.WriteU32(2);
        w.WriteU32(3);
        w.WriteU8(0);
        w.WriteI8(1);
        // After the voice byte just one byte is left where the 16-bit normal count should start. A
        // reader that stored half a value, or went on to the next field, would not keep 3:2.
        w.WriteU8(9);
    });
    auto pReader = EnfStreamReader::FromBytes(cut.data(), static_cast<int>(cut.size()));
    pReader->SetVersion(586);
    EnfObjectList list;
    EXPECT_FALSE(EnfObjectFactory::ReadObjects(list, *pReader)) << "the short record is reported";
    // The reader reports the failure but still hands over the object it had begun. The smart
    // pointers take these objects over, so they are freed even when a check below ends the test.
    std::vector<std::unique_ptr<CScoreObject>> broken(list.begin(), list.end());
    ASSERT_EQ(broken.size(), 1u);
    auto* pBroken = dynamic_cast<CTupletChunkData*>(broken[0].get());
    ASSERT_NE(pBroken, nullptr);
    EXPECT_EQ(pBroken->GetActualCount(), 3);
    EXPECT_EQ(pBroken->GetNormalCount(), 2);
    EXPECT_EQ(pBroken->GetTupletText(), "3");
}

TEST_F(TupletTest, ATupletSurvivesAScoreFileWithItsMembers)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    CTupletChunkData* pTuplet = Around(stems[0], stems[2]);
    pTuplet->SetRatio(3, 2, "3");
    EnfStreamWriter file;
    ASSERT_TRUE(m_doc.Score().WriteEnf(file));
    chunktest::Bytes bytes(file.GetData(), file.GetData() + file.GetSize());
    // The file is opened in a second document, so nothing in the first score can stand in for a
    // link that was not restored.
    scoretest::TestScoreDocument other;
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(other.Score().OpenEnf(other.Document(), *pReader));
    CStaff* pStaff = other.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pCopy = dynamic_cast<CTupletChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pCopy, nullptr);
    ASSERT_EQ(pCopy->GetMembers().size(), 3u);
    // The duration 28672 shows that the link works from the stem's side as well: the loaded stem
    // knows its tuplet and applies 3:2 to 43008.
    EXPECT_EQ(dynamic_cast<CDurationChunk*>(pCopy->GetFirstMember())->GetDuration(true), 28672);
    EXPECT_EQ(pCopy->GetPieces().size(), 1u);
}

TEST_F(TupletTest, DraggingAHandleChangesTheHeightsTheStyleTies)
{
    struct Case
    {
        int style;
        int code;
        std::int32_t left, right;
    };
    const std::int32_t y = 0x8800F00;
    const std::int32_t d = kTupletDefaultHeight;
    // In the flat and the none style the two heights are tied, so dragging one handle sets both to
    // y. In the beamed and the round style just the dragged side moves and the other keeps the
    // default.
    const Case cases[] = {
        {kTupletStyleFlat, CLongChunk::kHandleEnd, y, y},   {kTupletStyleNone, CLongChunk::kHandleBegin, y, y},
        {kTupletStyleBeamed, CLongChunk::kHandleEnd, d, y}, {kTupletStyleRound, CLongChunk::kHandleBegin, y, d},
    };
    const std::vector<CStemChunk*> stems = Stems(2);
    for (const Case& c : cases) {
        SetStyle(c.style, false);
        CTupletChunkData* pTuplet = Around(stems[0], stems[1]);
        ASSERT_EQ(pTuplet->GetPieces().size(), 1u);
        ChunkDragState drag;
        // The mode tells DragTo which handle is held. The transaction around the call makes the
        // drag one undo step, which has to restore both heights even where the style changed them
        // together.
        drag.mode = c.code;
        T().Begin(0);
        pTuplet->GetPieces()[0]->DragTo(drag, 0, y, &T());
        T().End();
        EXPECT_EQ(pTuplet->GetLeftHeight(), c.left) << c.style << "/" << c.code;
        EXPECT_EQ(pTuplet->GetRightHeight(), c.right) << c.style << "/" << c.code;
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(pTuplet->GetLeftHeight(), d);
        EXPECT_EQ(pTuplet->GetRightHeight(), d);
        pTuplet->Delete(nullptr, 0);
    }
}

TEST_F(TupletTest, HandlesHitRectangleAndBracketFollowTheStyle)
{
    const std::vector<CStemChunk*> stems = Stems(2);
    CVerticalEventChunk* pNext = Event(1, 0, 3000);
    Stem(pNext);
    // The end lies in bar 1, so there are two pieces. This separates what belongs to the first
    // piece, such as the begin handle, from what belongs to the last.
    CTupletChunkData* pTuplet = CreateLongChunk(nullptr, Measure(0), Pos(stems[0]) - 1, Measure(1), 3001);
    ASSERT_EQ(pTuplet->GetPieces().size(), 2u);
    pTuplet->SetParam(0, 0x8800E00);
    pTuplet->SetParam(1, 0x8801200);
    CLongChunk* pFirst = pTuplet->GetPieces()[0];
    CLongChunk* pLast = pTuplet->GetPieces()[1];

    // The same tuplet is measured twice with its stored heights unchanged. The flat style must
    // therefore ignore the stored right height when it is used, and not overwrite it.
    for (const bool bFlat : {true, false}) {
        SetStyle(bFlat ? kTupletStyleFlat : kTupletStyleBeamed, !bFlat);
        // A flat bracket takes the left height 0x8800E00 for both ends. The beamed style uses the
        // right height 0x8801200 as stored.
        const std::int32_t nRightHeight = bFlat ? 0x8800E00 : 0x8801200;
        DisplayItemPool pool;
        PoolIndexList list;
        ChunkHitRect rect;
        rect.value = 500;
        for (CLongChunk* pPiece : pTuplet->GetPieces())
            pPiece->BuildDisplayItems(pool, list, rect);
        ASSERT_EQ(list.size(), 2u);
        // Each piece adds just the handle it owns. The first gives the begin handle with code 1
        // and the last the end handle with code 2, which makes two items for two pieces.
        EXPECT_EQ(pool[list[0]].code, 1);
        EXPECT_EQ(pool[list[0]].anchorX, 500);
        EXPECT_EQ(pool[list[0]].anchorY, 0x8800E00);
        EXPECT_EQ(pool[list[1]].code, 2);
        // The rectangle's value is the left edge of the piece being shown, so the end handle lies
        // one piece width to the right of 500.
        EXPECT_EQ(pool[list[1]].anchorX, 500 + pLast->GetEndX() - pLast->GetStartX());
        EXPECT_EQ(pool[list[1]].anchorY, nRightHeight);
        for (int nIndex : list)
            EXPECT_EQ(pool[nIndex].kind, 3);

        // The hit rectangle reaches the end handle's offset on the last piece.
        HitRectPool hits;
        PoolIndexList hitList;
        pLast->BuildHitRect(hits, 100, 16, hitList, 0);
        ASSERT_EQ(hitList.size(), 1u);
        const ChunkHitRect& hit = hits[hitList[0]];
        EXPECT_EQ(hit.left, 100 + pLast->GetStartX());
        EXPECT_EQ(hit.right, 100 + pLast->GetEndX() + 18 + 4);
        EXPECT_EQ(hit.top, 0x8800E00 - 512);
        // The band reaches 512 beyond each height. In the flat style it runs from 0x8800C00 to
        // 0x8801000, in the beamed style down to 0x8801400 in value, since the right end is at
        // another height.
        EXPECT_EQ(hit.bottom, nRightHeight + 512);
        hits[hitList[0]].Release();

        // The bracket spans the whole tuplet, clipped to each piece.
        BracketContext context;
        for (CLongChunk* pPiece : {pFirst, pLast}) {
            ChunkHitRect drawRect;
            drawRect.value = 1000;
            pPiece->Draw(context, drawRect, 0, 0);
        }
        ASSERT_EQ(context.brackets.size(), 2u);
        const auto& first = context.brackets[0];
        const auto& last = context.brackets[1];
        EXPECT_EQ(first.startX, 1000);
        // The end passed for the first piece lies beyond that piece by the span that follows it,
        // and the start passed for the last piece lies before it in the same way. Both pieces can
        // so draw parts of one continuous bracket.
        EXPECT_EQ(first.endX, 1000 + pFirst->GetEndX() - pFirst->GetStartX() + pFirst->GetRawSpanAfter());
        EXPECT_EQ(last.startX, 1000 - pLast->GetRawSpanBefore());
        EXPECT_EQ(last.endY, nRightHeight);
        EXPECT_EQ(last.text, "3");
        EXPECT_EQ(last.style, bFlat ? kTupletStyleFlat : kTupletStyleBeamed);
        EXPECT_EQ(last.inside, !bFlat);
        EXPECT_FALSE(last.tablature);
    }

    struct ToolCase
    {
        std::uint32_t flags;
        int tool;
        bool force, expected;
    };
    // Force accepts the piece whatever the flags say. Deleting works with the tool of another
    // ratio as well, here on a 3:2 tuplet, but not with a tool outside the group. Plain insert is
    // refused unless the hidden or shown flag is added.
    const ToolCase tools[] = {
        {0, 0, true, true},
        {kToolModeDelete, kToolSeptuplet, false, true},
        {kToolModeDelete, kToolDuplet, false, true},
        {kToolModeDelete, 16504, false, false},
        {0x400, 5, false, true},
        {kToolModeInsert, 0, false, false},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
    };
    for (const ToolCase& c : tools)
        EXPECT_EQ(pFirst->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.expected) << c.flags << "/" << c.tool;
    // The kind is worked out from the present counts, so a change from 7:4 to 7:2 turns the
    // septuplet tool into the custom one.
    pTuplet->SetRatio(7, 4, "7");
    EXPECT_EQ(pFirst->GetKindTool(nullptr), kToolSeptuplet);
    pTuplet->SetRatio(7, 2, FormatTupletText(7, 2));
    EXPECT_EQ(pFirst->GetKindTool(nullptr), kToolCustomRhythmicGroup);
    EXPECT_EQ(pTuplet->GetTupletText(), "7:2");
}

TEST_F(TupletTest, PlaceNumberPutsTheBracketThreeSpacesOutsideTheStaff)
{
    // Notes low in the staff, stems up: everything lies inside the staff.
    std::vector<CStemChunk*> stems;
    for (int i = 0; i < 3; ++i)
        stems.push_back(Chord(1000 * (i + 1), {stemtest::Own(1)}));
    CTupletChunkData* pTuplet = Around(stems[0], stems[2]);
    // The test needs the stems low enough for the minimum height to decide. If the top of the stem
    // plus the clearance went above that minimum, the fixed value expected below would not apply.
    ASSERT_LT(stems[0]->GetTopExtent(false) + kTupletClearance, kTupletLowestAbove);
    pTuplet->PlaceNumber(nullptr);
    EXPECT_EQ(pTuplet->GetLeftHeight(), 0x8800E00);
    EXPECT_EQ(pTuplet->GetRightHeight(), 0x8800E00);

    // With the bracket below the middle line it goes three spaces under the
    // bottom line, recorded so that undo restores it.
    pTuplet->SetParam(0, 0x8800200);
    // Both heights are put below the middle line first, because PlaceNumber takes the side from
    // where the bracket stands now.
    pTuplet->SetParam(1, 0x8800200);
    T().Begin(0);
    pTuplet->PlaceNumber(&T());
    T().End();
    EXPECT_EQ(pTuplet->GetLeftHeight(), 0x87FFA00);
    EXPECT_EQ(pTuplet->GetRightHeight(), 0x87FFA00);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTuplet->GetLeftHeight(), 0x8800200);

    // A note far above the staff pushes the bracket 768 above its extent.
    CStemChunk* pHigh = Chord(4000, {stemtest::Own(20)});
    CTupletChunkData* pHighTuplet = Around(stems[2], pHigh);
    pHighTuplet->PlaceNumber(nullptr);
    // The high note is the second member, yet it sets the left height too. The highest extent
    // within the tuplet counts, not the one next to the begin anchor.
    EXPECT_EQ(pHighTuplet->GetLeftHeight(), pHigh->GetTopExtent(false) + kTupletClearance);
}

TEST_F(TupletTest, AlignToBeamsSnapsTheExtentToTheBeams)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> beams;
        int first, last;
        int actual, normal;
        std::vector<int> members;
        // These are stem numbers, not positions. The anchors are expected one unit before the
        // first and one after the second, so 0 and 5 mean 999 and 6001.
        int beginBefore, endAfter; // stems the anchors end up next to
    };
    // A tuplet that ends on the first stem of a beam takes in the whole beam in "step 4", but
    // "step 5" cuts it back to stems 2 and 3, where another beam came before. "step 6" reaches
    // back to stem 0, while "step 7" lets go of the beam's last stem and starts at 3.
    const Case cases[] = {
        // Inner stems of a beam: the tuplet takes the whole beam.
        {"step 3", {{0, 1, 2, 3, 4, 5}}, 1, 4, 5, 4, {0, 1, 2, 3, 4, 5}, 0, 5},
        // A plain triplet of three is left alone.
        {"step 3 triplet", {{0, 1, 2, 3, 4}}, 1, 3, 3, 2, {1, 2, 3}, 1, 3},
        {"step 4", {{1, 2}}, 0, 1, 3, 2, {0, 1, 2}, 0, 2},
        {"step 5", {{0, 1, 2, 3}, {4, 5, 6}}, 2, 4, 3, 2, {2, 3}, 2, 3},
        {"step 6", {{0, 1}}, 1, 2, 3, 2, {0, 1, 2}, 0, 2},
        {"step 7", {{0, 1, 2}}, 2, 4, 3, 2, {3, 4}, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CStemChunk*> stems = Stems(7, 5);
        std::vector<std::unique_ptr<stemtest::TestBeam>> beams;
        for (const std::vector<int>& members : c.beams) {
            beams.push_back(std::make_unique<stemtest::TestBeam>(NewId()));
            for (int i : members)
                beams.back()->Add(stems[static_cast<std::size_t>(i)]);
        }
        CTupletChunkData* pTuplet = Around(stems[static_cast<std::size_t>(c.first)],
                                           stems[static_cast<std::size_t>(c.last)]);
        pTuplet->SetRatio(c.actual, c.normal, FormatTupletText(c.actual, c.normal));
        pTuplet->AlignToBeams();
        std::vector<CChunk*> expected;
        for (int i : c.members)
            expected.push_back(stems[static_cast<std::size_t>(i)]);
        EXPECT_EQ(pTuplet->GetMembers(), expected);
        EXPECT_EQ(pTuplet->GetBeginAnchor()->GetPosition(), Pos(stems[static_cast<std::size_t>(c.beginBefore)]) - 1);
        EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), Pos(stems[static_cast<std::size_t>(c.endAfter)]) + 1);
        // A new tuplet covers every voice with -1. After the alignment it has taken the voice of
        // its stems, which is 0 here.
        EXPECT_EQ(pTuplet->GetVoice(), 0);
        // The number is placed at the end.
        EXPECT_EQ(pTuplet->GetLeftHeight(), kTupletLowestAbove);

        // The beams go first, then the tuplet and the events. The next row puts seven new stems at
        // the same positions and needs an empty bar.
        beams.clear();
        pTuplet->Delete(nullptr, 0);
        for (CStemChunk* pStem : stems)
            pStem->GetVerticalEvent()->DetachMeasure(Measure(0), true, nullptr);
    }
}

TEST_F(TupletTest, TheStaffsTidyStepAlignsTupletsAndRunsTheTrillStep)
{
    const std::vector<CStemChunk*> stems = Stems(7, 5);
    stemtest::TestBeam first(NewId());
    stemtest::TestBeam second(NewId());
    for (int i : {0, 1, 2, 3})
        first.Add(stems[static_cast<std::size_t>(i)]);
    for (int i : {4, 5, 6})
        second.Add(stems[static_cast<std::size_t>(i)]);
    // The range holds stems 2 and 3 of the first beam and stem 4 of the second, the same
    // arrangement as "step 5" in the test above.
    CTupletChunkData* pTuplet = Around(stems[2], stems[4]);
    // This is plain test data with the trill's tag. The staff must hand it to the trill step by
    // that tag, without needing a real trill object.
    auto* pTrill = new stemtest::TestLongData("tri-", NewId());
    pTrill->SetStaff(Staff());
    std::vector<CLongChunkData*> tidied;
    const LongChunkTidyStep previous = SetTrillTidyStep([&](CLongChunkData* pData) { tidied.push_back(pData); });
    Staff()->UpdateTupletsAndTrills();
    // The previous step is put back before the checks, because the lambda refers to a local
    // vector.
    SetTrillTidyStep(previous);
    EXPECT_EQ(tidied, std::vector<CLongChunkData*>{pTrill});
    // The end anchor moves back from 5001 to 4001, so stem 4 is left to the second beam. The list
    // of tidied data holds just the trill, so the tuplet did not go through the trill step.
    EXPECT_EQ(pTuplet->GetMembers(), Chunks({stems[2], stems[3]}));
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), Pos(stems[3]) + 1);
    pTrill->Unlink(nullptr);
}

TEST_F(TupletTest, DeletingRecordsTheSettingsSoThatUndoBringsThemBack)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    T().Begin(0);
    CTupletChunkData* pTuplet = Around(stems[0], stems[2], &T());
    ASSERT_NE(pTuplet, nullptr);
    pTuplet->ChangeRatio(&T(), 5, 3, "5:3");
    pTuplet->ChangeVoice(&T(), 0);
    pTuplet->ChangeParam(&T(), 0, 0x8800C00);
    pTuplet->ChangeParam(&T(), 1, 0x8800D00);
    T().End();
    // The visibility is changed after the transaction has ended and so forms an undo step of its
    // own. The history then holds the creation with its settings, the visibility and, further
    // down, the delete.
    pTuplet->ChangeVisibility(&T(), true);
    const std::uint32_t nId = pTuplet->GetId();
    ASSERT_EQ(pTuplet->GetMembers().size(), 3u);
    // Five in the time of three gives 43008 * 3 / 5 = 25804 after truncation.
    EXPECT_EQ(stems[0]->GetDuration(true), 43008 * 3 / 5);

    T().Begin(0);
    // The delete starts from a piece but must remove the whole tuplet: the data on the staff, the
    // anchors in the measure and the links from the stems.
    EXPECT_TRUE(pTuplet->GetPieces()[0]->Delete(&T()));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_TRUE(Measure(0)->FindChunkAfter(nullptr, EnfTag("tup[")) == nullptr);
    EXPECT_EQ(stems[0]->GetTuplet(0), nullptr);
    EXPECT_EQ(stems[0]->GetDuration(true), 43008);

    ASSERT_TRUE(History().Undo());
    // The tuplet is fetched by its id again, since the pointer from before the delete may no
    // longer be valid.
    auto* pBack = dynamic_cast<CTupletChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetActualCount(), 5);
    EXPECT_EQ(pBack->GetNormalCount(), 3);
    EXPECT_EQ(pBack->GetTupletText(), "5:3");
    EXPECT_EQ(pBack->GetVoice(), 0);
    EXPECT_EQ(pBack->GetLeftHeight(), 0x8800C00);
    EXPECT_EQ(pBack->GetRightHeight(), 0x8800D00);
    EXPECT_TRUE(pBack->IsHidden());
    ASSERT_NE(pBack->GetBeginAnchor(), nullptr);
    ASSERT_NE(pBack->GetEndAnchor(), nullptr);
    EXPECT_EQ(pBack->GetMembers().size(), 3u);
    EXPECT_EQ(stems[0]->GetDuration(true), 43008 * 3 / 5);

    // Undoing the creation leaves nothing.
    ASSERT_TRUE(History().Undo());
    // The first of these two undos takes back the change of visibility, the second the creation
    // together with the ratio, voice and heights. After that the stem is back at its full 43008.
    ASSERT_TRUE(History().Undo());
    EXPECT_TRUE(Staff()->GetLongChunks().empty());
    EXPECT_EQ(stems[0]->GetDuration(true), 43008);
}

TEST_F(TupletTest, ACopyTakesTheRatioAndTheVoice)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    CTupletChunkData* pSource = Around(stems[0], stems[2]);
    pSource->SetRatio(7, 2, "7:2");
    pSource->SetVoice(0);
    // The copy's range lies in a bar without stems, so its ratio and voice can come only from the
    // source.
    CTupletChunkData* pCopy = CreateLongChunk(nullptr, Measure(1), 100, Measure(1), 200);
    pCopy->CopyFrom(nullptr, pSource);
    EXPECT_EQ(pCopy->GetActualCount(), 7);
    EXPECT_EQ(pCopy->GetNormalCount(), 2);
    EXPECT_EQ(pCopy->GetTupletText(), "7:2");
    EXPECT_EQ(pCopy->GetVoice(), 0);
}

TEST_F(TupletTest, TheAnchorsFollowTheEventsTheyEnclose)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    CTupletChunkData* pTuplet = Around(stems[0], stems[1]);
    CVerticalEventChunk* pFirst = stems[0]->GetVerticalEvent();
    CVerticalEventChunk* pLast = stems[1]->GetVerticalEvent();

    // The begin anchor keeps one unit before its event in both directions: 1500 gives 1499 and 600
    // gives 599. If it stayed behind, an event moved to the left would slip out of the tuplet.
    pFirst->SetPosition(nullptr, 1500);
    EXPECT_EQ(pTuplet->GetBeginAnchor()->GetPosition(), 1499);
    pFirst->SetPosition(nullptr, 600);
    EXPECT_EQ(pTuplet->GetBeginAnchor()->GetPosition(), 599);
    pLast->SetPosition(nullptr, 2500);
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), 2501);
    EXPECT_EQ(pTuplet->GetMembers(), Chunks({stems[0], stems[1]}));

    // Around the present position, recorded.
    pTuplet->GetEndAnchor()->SetPosition(nullptr, 2800);
    T().Begin(0);
    // The end anchor was put at 2800 by hand while its event stands at 2500. The call pulls it
    // back to 2501 without moving the event, and the undo must bring back 2800.
    pLast->MoveLinkedAroundPosition(&T());
    T().End();
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), 2501);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), 2800);

    // Without force an anchor beyond the position stays.
    pLast->MoveLongEndsTo(nullptr, 2501, true, false);
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), 2800);
    // An anchor in another measure moves only when any measure will do.
    pTuplet->GetEndAnchor()->ChangeMeasure(nullptr, Measure(1));
    // The third argument limits the move to anchors in the event's own measure, so even with force
    // the anchor in bar 1 stays.
    pLast->MoveLongEndsTo(nullptr, 2501, true, true);
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetMeasure(), Measure(1));
    // Without that limit the anchor changes both its measure and its position.
    pLast->MoveLongEndsTo(nullptr, 2501, false, true);
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetMeasure(), Measure(0));
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), 2501);
}

TEST_F(TupletTest, ATupletTakesTheVoiceOfItsFirstMember)
{
    const std::vector<CStemChunk*> stems = Stems(3);
    CTupletChunkData* pTuplet = Around(stems[0], stems[2]);
    // The voice is set to 0 because a new tuplet covers every voice, and the change of voice below
    // would then leave no trace in the member list.
    pTuplet->SetVoice(0);
    pTuplet->CollectMembers();
    stems[0]->ChangeVoice(nullptr, 1);
    EXPECT_EQ(pTuplet->GetVoice(), 1);
    // The tuplet follows its first stem into voice 1. The other two stems are still in voice 0 and
    // so are no longer members.
    EXPECT_EQ(pTuplet->GetMembers(), Chunks({stems[0]}));
    // A stem that is not the first member leaves the tuplet's voice alone.
    CTupletChunkData* pOther = Around(stems[1], stems[2]);
    pOther->SetVoice(0);
    pOther->CollectMembers();
    stems[2]->ChangeVoice(nullptr, 2);
    EXPECT_EQ(pOther->GetVoice(), 0);
}

} // namespace tuplettest
