// Ottava lines: the octaves the covered stems sound in, members by voice,
// the record (also of a kind neither 5 nor 6), drawing, the hit band and
// the palette answers, delete and undo.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

using namespace bv;
using namespace stemtest;

namespace ottavatest {

// What the pieces hand to the ottava primitive.
class OttavaContext : public chunktest::RecordingDrawContext
{
public:
    // One recorded call. The fields stand in the order of DrawOttava's arguments, because
    // push_back fills them by position; changing the order of one without the other would mix up
    // the x values without an error from the compiler.
    struct Line
    {
        bool label;
        int start, left, right, end;
        bool alta;
        int pitch;
    };
    // Only the list below is filled and the base class is not called, so ottava lines have to be
    // looked for in lines.
    void DrawOttava(bool startsHere, int elementStart, int segmentLeft, int segmentRight, int elementEnd, bool alta,
                    int finePosition) override
    {
        lines.push_back({startsHere, elementStart, segmentLeft, segmentRight, elementEnd, alta, finePosition});
    }
    std::vector<Line> lines;
};

// The data's record as written.
chunktest::Bytes DataRecord(CLongChunkData& data)
{
    EnfStreamWriter writer;
    data.WriteChunk(writer, false);
    return chunktest::Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

// The fixture keeps everything on staff 0. Line inserts without history and hands back what
// InsertOttava returns, so callers check it for null; the deletion case calls InsertOttava itself
// because it needs the transaction.
class OttavaTest : public StemScore
{
protected:
    CStaff* Staff() const { return m_pPart->GetManager()->GetStaff(0); }
    CAll8ChunkData* Line(int nKind, int nBeginBar, std::int32_t nBegin, int nEndBar, std::int32_t nEnd)
    {
        return InsertOttava(nullptr, nKind, Measure(nBeginBar), nBegin, Measure(nEndBar), nEnd);
    }
};

} // namespace ottavatest

using namespace ottavatest;

TEST_F(OttavaTest, CoveredNotesSoundTwelveSemitonesPerLine)
{
    CNoteChunk* pMiddleC = Chord(3000, {Own(-2)})->GetFirstNote();
    // The starting pitch is fixed first, since every expected value below is counted from it.
    ASSERT_EQ(pMiddleC->GetPitch(false), 60);
    struct Case
    {
        const char* what;
        std::vector<int> kinds;
        int pitch;
    };
    // Each alta line adds 12 and each bassa line takes 12 away, and the lines add up: 60 + 12 + 12
    // = 84, 60 - 12 - 12 = 36, and one of each leaves 60.
    const Case cases[] = {
        {"one 8va", {kOttavaAlta}, 72},
        {"two 8vb", {kOttavaBassa, kOttavaBassa}, 36},
        {"one 8va and one 8vb", {kOttavaAlta, kOttavaBassa}, 60},
        {"two 8va", {kOttavaAlta, kOttavaAlta}, 84},
    };
    for (const Case& c : cases) {
        std::vector<CAll8ChunkData*> lines;
        for (int nKind : c.kinds) {
            // The lines run from 1000 to 30000 in bar 0, so the stem at 3000 lies under every one
            // of them.
            lines.push_back(Line(nKind, 0, 1000, 0, 30000));
            ASSERT_NE(lines.back(), nullptr) << c.what;
        }
        EXPECT_EQ(pMiddleC->GetPitch(false), c.pitch) << c.what;
        for (CAll8ChunkData* pLine : lines)
            ASSERT_TRUE(pLine->Delete(nullptr, 0)) << c.what;
        // Back at 60, the shift has gone with the lines, and the next case starts from the same
        // pitch.
        EXPECT_EQ(pMiddleC->GetPitch(false), 60) << c.what;
    }
    // A stem outside the anchors is not covered.
    CAll8ChunkData* pLater = Line(kOttavaAlta, 0, 5000, 1, 2000);
    ASSERT_NE(pLater, nullptr);
    EXPECT_EQ(pMiddleC->GetPitch(false), 60);
    // The line starts at 5000 and the stem stands at 3000 in the same bar, so the line finds no
    // member.
    EXPECT_EQ(pLater->GetMemberCount(), 0);
}

TEST_F(OttavaTest, AVoiceOneLineShiftsOnlyVoiceOneStems)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 6000);
    // Two voices share one event, so position alone cannot tell them apart. The third stem, in the
    // next bar, shows that the voice rule holds along the whole line.
    CStemChunk* pVoice0 = Stem(pEvent, 4, 0);
    CStemChunk* pVoice1 = Stem(pEvent, 4, 1);
    CStemChunk* pLater1 = Stem(Event(1, 0, 3000), 4, 1);
    for (CStemChunk* pStem : {pVoice0, pVoice1, pLater1})
        ASSERT_NE(pStem, nullptr);
    CAll8ChunkData* pLine = Line(kOttavaAlta, 0, 0, 1, 20000);
    ASSERT_NE(pLine, nullptr);
    // A new line has voice -1, which takes in stems of every voice: all three are members.
    EXPECT_EQ(pLine->GetVoice(), -1);
    EXPECT_EQ(pLine->GetMemberCount(), 3);

    // The members are gathered again as part of the change; no separate CollectMembers call is
    // needed for the shifts and the count to be right.
    pLine->ChangeVoice(nullptr, 1);
    EXPECT_EQ(pVoice0->GetOttavaShift(), 0);
    EXPECT_EQ(pVoice1->GetOttavaShift(), 1);
    EXPECT_EQ(pLater1->GetOttavaShift(), 1);
    EXPECT_EQ(pLine->GetMemberCount(), 2);
    // Recorded, the change undoes to every voice.
    T().Begin(0);
    pLine->ChangeVoice(&T(), 0);
    T().End();
    EXPECT_EQ(pVoice0->GetOttavaShift(), 1);
    EXPECT_EQ(pVoice1->GetOttavaShift(), 0);
    // The undo goes back to voice 1, the state left by the unrecorded change before it, and not to
    // the -1 the line began with.
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pVoice0->GetOttavaShift(), 0);
    EXPECT_EQ(pVoice1->GetOttavaShift(), 1);
}

TEST_F(OttavaTest, TheRecordReadsBackAndAnUnknownKindDrawsBassaAndShiftsDown)
{
    CAll8ChunkData* pLine = Line(kOttavaBassa, 0, 100, 0, 200);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine->GetBasePitch(), kOttavaBassaBasePitch);
    // Voice and height are moved away from the values of a new line, so that a reader which merely
    // kept its defaults would be noticed.
    pLine->SetVoice(2);
    pLine->SetBasePitch(0x8800700);
    const chunktest::Bytes bytes = DataRecord(*pLine);
    // Frame, common body (13), kind (2), voice (1), height (4).
    EXPECT_EQ(bytes.size(), 10u + 13u + 7u);
    {
        auto objects = chunktest::ReadRecords(bytes, 586);
        ASSERT_EQ(objects.size(), 1u);
        auto* pCopy = dynamic_cast<CAll8ChunkData*>(objects[0].get());
        ASSERT_NE(pCopy, nullptr);
        EXPECT_EQ(pCopy->GetKind(), kOttavaBassa);
        EXPECT_EQ(pCopy->GetVoice(), 2);
        EXPECT_EQ(pCopy->GetBasePitch(), 0x8800700);
        // Unlinked, the copy names no staff or anchors; its own fields
        // are written as read.
        const chunktest::Bytes again = DataRecord(*pCopy);
        // 23 is the 10 bytes of the frame plus the 13 of the common body. What follows is kind,
        // voice and height, which do not depend on links.
        EXPECT_EQ(chunktest::Bytes(again.begin() + 23, again.end()), chunktest::Bytes(bytes.begin() + 23, bytes.end()));
    }

    // Kind 7 from a file, linked to a staff and its anchors.
    CNoteChunk* pMiddleC = Chord(12000, {Own(-2)})->GetFirstNote();
    auto* pBegin = Place(new CLongChunkEnd(NewId(), EnfTag("al8[")), Measure(0), 8000);
    auto* pEnd = Place(new CLongChunkEnd(NewId(), EnfTag("al8]")), Measure(1), 4000);
    // The writes must keep the order of the record: three ids, the hidden byte, then kind, voice
    // and height.
    const chunktest::Bytes record = chunktest::MakeRecord("al8-", 901, [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff()->GetId());
        writer.WriteU32(pBegin->GetId());
        writer.WriteU32(pEnd->GetId());
        writer.WriteU8(0);
        writer.WriteU16(7);
        writer.WriteI8(-1);
        writer.WriteI32(0x8801234);
    });
    auto objects = chunktest::ReadRecords(record, 586);
    ASSERT_EQ(objects.size(), 1u);
    // The pointer is released from the list because the data is handed to the staff further down.
    auto* pRead = dynamic_cast<CAll8ChunkData*>(objects[0].release());
    ASSERT_NE(pRead, nullptr);
    // The map holds exactly the three ids the record names, and they are resolved before the staff
    // receives the data.
    EnfIdMap ids{{Staff()->GetId(), Staff()}, {pBegin->GetId(), pBegin}, {pEnd->GetId(), pEnd}};
    pRead->ResolveIds(ids);
    ASSERT_TRUE(Staff()->AddLongChunkData(pRead));
    ASSERT_EQ(Staff()->FindLongChunkData(pRead->GetId()), pRead);
    EXPECT_EQ(pRead->GetBeginAnchor(), pBegin);
    EXPECT_EQ(pEnd->GetData(), pRead);
    pRead->RebuildPieces();
    EXPECT_EQ(pRead->GetKind(), 7);
    EXPECT_EQ(pRead->GetBasePitch(), 0x8801234);
    // The stem at 12000 lies between the begin at 8000 and the end in bar 1. Kind 7 shifts down
    // like a bassa line, so 60 becomes 48.
    EXPECT_EQ(pMiddleC->GetPitch(false), 48);
    ASSERT_EQ(pRead->GetPieces().size(), 2u);
    OttavaContext context;
    ChunkHitRect rect;
    rect.value = 1000;
    pRead->GetPieces()[0]->Draw(context, rect, 0, 0);
    ASSERT_EQ(context.lines.size(), 1u);
    EXPECT_FALSE(context.lines[0].alta);
    EXPECT_EQ(context.lines[0].pitch, 0x8801234);
    EXPECT_EQ(pRead->GetPieces()[0]->GetKindTool(nullptr), kToolOttavaBassa);
}

TEST_F(OttavaTest, TheLabelStartsTheLineAndEveryPieceDrawsItsShare)
{
    CAll8ChunkData* pLine = Line(kOttavaAlta, 0, 16384, 2, 8192);
    ASSERT_NE(pLine, nullptr);
    ASSERT_EQ(pLine->GetPieces().size(), 3u);
    // 16384 is half and 8192 a quarter of the 0x8000 positions, each measured through the usable
    // width from the inset.
    const std::int32_t x0 = chunktest::kInset + chunktest::kUsable / 2;
    const std::int32_t x2 = chunktest::kInset + chunktest::kUsable / 4;
    // The length is the rest of bar 0 after the start, the whole of bar 1 and the part of bar 2 up
    // to the end.
    EXPECT_EQ(pLine->GetLength(), (chunktest::kBarWidth - x0) + chunktest::kBarWidth + x2);
    OttavaContext context;
    for (CLongChunk* pPiece : pLine->GetPieces()) {
        ChunkHitRect rect;
        // The value is the x at which the piece is drawn. The later pieces start at their left
        // barline, so for them it is just 100000.
        rect.value = 100000 + pPiece->GetStartX();
        pPiece->Draw(context, rect, 0, 0);
    }
    ASSERT_EQ(context.lines.size(), 3u);
    // Each piece sees the element's start before the earlier pieces (the
    // pieces are drawn at 100,000 + their start x here).
    const std::int32_t w = chunktest::kBarWidth;
    // From its own x, a piece goes back by the width of the pieces before it: w - x0 for the
    // second, and (w - x0) + w = 2w - x0 for the third.
    const std::int32_t starts[] = {100000 + x0, 100000 - (w - x0), 100000 - (2 * w - x0)};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(context.lines[i].label, i == 0) << i;
        EXPECT_TRUE(context.lines[i].alta) << i;
        EXPECT_EQ(context.lines[i].start, starts[i]) << i;
        EXPECT_EQ(context.lines[i].pitch, kOttavaAltaBasePitch) << i;
    }
    EXPECT_EQ(context.lines[0].end, 100000 + x0 + pLine->GetLength());
    EXPECT_EQ(context.lines[2].end, 100000 + x2);

    // The hit band: the last piece reaches 9/8 of a line spacing further.
    EXPECT_EQ(pLine->GetEndHandleOffset(800), 900);
    HitRectPool pool;
    PoolIndexList list;
    pLine->GetPieces()[1]->BuildHitRect(pool, 0, 800, list, 0);
    // The list follows the order of the calls, so entry 0 is the middle piece and entry 1 the
    // last. Only the last gets the extra 900; the middle one stops at the barline.
    pLine->GetPieces()[2]->BuildHitRect(pool, 0, 800, list, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(pool[list[0]].right, chunktest::kBarWidth);
    EXPECT_EQ(pool[list[1]].right, x2 + 900);
    EXPECT_EQ(pool[list[1]].top, kOttavaAltaBasePitch - 256);
    EXPECT_EQ(pool[list[1]].bottom, kOttavaAltaBasePitch + 256);
    // The rectangles are given back while the pool they came from still exists.
    for (CLongChunk* pPiece : pLine->GetPieces())
        pPiece->ReleaseHitRects();

    // Selecting one piece selects the line.
    pLine->GetPieces()[1]->Select();
    EXPECT_TRUE(pLine->IsSelected());
    EXPECT_TRUE(pLine->GetPieces()[2]->IsSelected());

    struct Case
    {
        std::uint32_t flags;
        int tool;
        bool force;
        bool expected;
    };
    // Force alone is enough. Deleting takes an ottava tool, and the bassa tool works on this alta
    // line too, but tool 0 does not. Inserting together with the hidden-shown flag is the reverse:
    // tool 0 is accepted and an ottava tool refused.
    const Case cases[] = {
        {0, 0, true, true},
        {kToolModeDelete, kToolOttavaBassa, false, true},
        {kToolModeDelete, 0, false, false},
        {kToolModeChangeVoice, 0, false, true},
        {kToolModeProperties, 0, false, true},
        {kToolModeInsert | kToolModeHiddenShown, 0, false, true},
        {kToolModeInsert | kToolModeHiddenShown, kToolOttavaAlta, false, false},
        {kToolModeInsert, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pLine->GetPieces()[0]->CanApplyTool(nullptr, c.flags, c.tool, c.force), c.expected) << c.flags;
    EXPECT_EQ(pLine->GetPieces()[0]->GetKindTool(nullptr), kToolOttavaAlta);
}

TEST_F(OttavaTest, DeletingALineUndoesWithItsVoiceVisibilityAndHeight)
{
    CStemChunk* pStem = Chord(6000, {Own(-2)});
    T().Begin(0);
    CAll8ChunkData* pLine = InsertOttava(&T(), kOttavaBassa, Measure(0), 1000, Measure(0), 20000);
    T().End();
    ASSERT_NE(pLine, nullptr);
    const std::uint32_t nId = pLine->GetId();
    // These setters take no transaction, so the history knows nothing of them. The values can come
    // back later only if the deletion itself keeps them.
    pLine->SetVoice(0);
    pLine->SetHidden(true);
    pLine->SetBasePitch(0x87FF800);
    // The members are gathered anew after the voice was stored directly; the stem's shift is read
    // only then.
    pLine->CollectMembers();
    EXPECT_EQ(pStem->GetOttavaShift(), -1);

    T().Begin(0);
    EXPECT_TRUE(pLine->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(Measure(0)->FindChunkByTag(EnfTag("al8[")), nullptr);
    EXPECT_EQ(pStem->GetOttavaShift(), 0);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CAll8ChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetKind(), kOttavaBassa);
    EXPECT_EQ(pBack->GetVoice(), 0);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->GetBasePitch(), 0x87FF800);
    ASSERT_NE(pBack->GetBeginAnchor(), nullptr);
    EXPECT_EQ(pBack->GetBeginAnchor()->GetPosition(), 1000);
    // The undo also restores the membership: the stem sounds an octave lower again without the
    // case gathering members itself.
    EXPECT_EQ(pStem->GetOttavaShift(), -1);
}
