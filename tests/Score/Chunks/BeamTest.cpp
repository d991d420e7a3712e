// Beams: membership from both sides, pieces over barlines, the beam tables
// with their partial beams and what a piece draws from them, the handles,
// tablature staves, flipping, splitting and joining, voice changes, the
// record and deleting with undo.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Model/LongChunkQueries.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <functional>

#include <tuple>
#include <vector>

namespace beamtest {

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

constexpr int kEighth = 5;
constexpr int kSixteenth = 6;

struct BeamLines
{
    int count, length, rise, x0, xa, xb, y0;
    bool down, small;
    auto Tie() const { return std::tie(count, length, rise, x0, xa, xb, y0, down, small); }
    bool operator==(const BeamLines& other) const { return Tie() == other.Tie(); }
};

// The whole file of a score, and a score opened from one.
Bytes SaveScore(CScore& score)
{
    EnfStreamWriter writer;
    if (!score.WriteEnf(writer))
        return {};
    return Bytes(writer.GetData(), writer.GetData() + writer.GetSize());
}

bool LoadScoreBytes(scoretest::TestScoreDocument& doc, const Bytes& bytes)
{
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    return doc.Score().OpenEnf(doc.Document(), *pReader);
}

// Offset and length of the first record of the tag after the file header.
std::pair<std::size_t, std::size_t> FindRecord(const Bytes& file, const char* tag)
{
    std::size_t nAt = 6;
    while (nAt + 10 <= file.size()) {
        const std::size_t nLength = (std::size_t(file[nAt + 4]) << 8) | file[nAt + 5];
        if (nLength < 10)
            break;
        if (std::equal(tag, tag + 4, file.begin() + static_cast<std::ptrdiff_t>(nAt)))
            return {nAt, nLength};
        nAt += nLength;
    }
    return {0, 0};
}

class BeamDrawContext : public RecordingDrawContext
{
public:
    void DrawBeamLines(int count, int length, int rise, int x0, int xa, int xb, int y0, bool down,
                       bool small) override
    {
        lines.push_back({count, length, rise, x0, xa, xb, y0, down, small});
    }
    std::vector<BeamLines> lines;
};

// (count, xa, xb) of every call.
std::vector<std::tuple<int, int, int>> Spans(const std::vector<BeamLines>& lines)
{
    std::vector<std::tuple<int, int, int>> spans;
    for (const BeamLines& l : lines)
        spans.emplace_back(l.count, l.xa, l.xb);
    return spans;
}

class BeamTest : public StemScore
{
protected:
    CStaff* Staff(int n = 0) const { return m_pPart->GetManager()->GetStaff(n); }

    // A one-note chord of the kind at the bar and position.
    CStemChunk* Short(int nBar, std::int32_t nAt, int nKind, std::uint32_t nNote = Own(4))
    {
        CStemChunk* pStem = Stem(Event(nBar, 0, nAt), nKind);
        Note(pStem, nNote);
        return pStem;
    }

    static CBeamChunk* Piece(const CBeamChunkData* pBeam, std::size_t n)
    {
        return n < pBeam->GetPieces().size() ? static_cast<CBeamChunk*>(pBeam->GetPieces()[n]) : nullptr;
    }

    // Draws the piece with its bar starting at nBarX of the row.
    std::vector<BeamLines> Draw(CBeamChunk* pPiece, int nState = 0, int nBarX = 1000, bool bPrinting = false)
    {
        BeamDrawContext context;
        if (bPrinting)
            context.Attach(nullptr, false, true);
        HitRectPool rects;
        PoolIndexList list;
        pPiece->BuildHitRect(rects, nBarX, 200, list, 0);
        EXPECT_EQ(list.size(), 1u);
        pPiece->Draw(context, rects[list[0]], nState, 0);
        pPiece->ReleaseHitRects();
        return context.lines;
    }

    static std::vector<std::tuple<int, int, int, int>> Table(const CBeamChunk* pPiece)
    {
        std::vector<std::tuple<int, int, int, int>> rows;
        for (const BeamTableEntry& e : pPiece->GetTable())
            rows.emplace_back(e.left, e.right, e.count, e.leftStub);
        return rows;
    }
};

} // namespace

TEST_F(BeamTest, StemsJoinFromEitherSideOnceAndInBarAndPositionOrder)
{
    CStemChunk* pLate = Short(1, 4000, kEighth);
    CStemChunk* pEarly = Short(0, 20000, kEighth);
    CStemChunk* pMiddle = Short(0, 28000, kEighth);
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Staff());
    ASSERT_NE(pBeam, nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(pBeam->GetId()), pBeam);
    pBeam->AddStem(pLate);
    // The stem side stores the beam and lets it list the stem.
    EXPECT_TRUE(pEarly->AttachToLongData(pBeam));
    EXPECT_FALSE(pEarly->AttachToLongData(pBeam)) << "already named";
    pBeam->AddStem(pMiddle);
    pBeam->AddStem(pMiddle);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pEarly, pMiddle, pLate}));
    EXPECT_EQ(pBeam->GetPreviousMember(pMiddle), pEarly);
    EXPECT_EQ(pBeam->GetNextMember(pMiddle), pLate);
    EXPECT_EQ(pBeam->GetNextMember(pLate), nullptr);
    for (CStemChunk* pStem : {pEarly, pMiddle, pLate})
        EXPECT_EQ(pStem->GetBeam(), pBeam);

    // Naming another beam takes the stem out of the first one.
    CBeamChunkData* pOther = CBeamChunkData::Create(nullptr, Staff());
    pOther->AddStem(pLate);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pEarly, pMiddle}));
    EXPECT_EQ(pOther->GetMembers(), (std::vector<CChunk*>{pLate}));
    ASSERT_EQ(pBeam->GetPieces().size(), 1u) << "the rebuilt beam ends in bar 0";
    EXPECT_EQ(Piece(pBeam, 0)->GetStems(), (std::vector<CDurationChunk*>{pEarly, pMiddle}));
    EXPECT_EQ(pEarly->GetBeamPiece(), Piece(pBeam, 0));
    EXPECT_EQ(pLate->GetBeamPiece(), Piece(pOther, 0));

    // A stem that goes leaves its beam's members and its piece.
    pMiddle->Detach(true);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pEarly}));
    EXPECT_EQ(Piece(pBeam, 0)->GetStems(), (std::vector<CDurationChunk*>{pEarly}));

    // A beam that goes lets its members go.
    const std::uint32_t nId = pOther->GetId();
    ASSERT_TRUE(pOther->Delete(nullptr, 0));
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pLate->GetBeam(), nullptr);
    EXPECT_EQ(pLate->GetBeamPiece(), nullptr);
}

TEST_F(BeamTest, AOneMemberBeamIsRemovedByTheStaffWhileStillComplete)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pC = Short(0, 20000, kEighth);
    CStemChunk* pD = Short(0, 28000, kEighth);
    CBeamChunkData* pKept = Beam({pA, pB});
    CBeamChunkData* pBeam = Beam({pC, pD});
    const std::uint32_t nId = pBeam->GetId();
    EXPECT_TRUE(pBeam->IsValid());

    pBeam->RemoveMember(pD);
    EXPECT_EQ(pD->GetBeam(), nullptr);
    EXPECT_FALSE(pBeam->IsValid());
    EXPECT_TRUE(pBeam->IsComplete());
    ASSERT_EQ(pBeam->GetPieces().size(), 1u);

    Staff()->DeleteInvalidLongChunks(nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pC->GetBeam(), nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(pKept->GetId()), pKept);
    EXPECT_EQ(pA->GetBeam(), pKept);
}

TEST_F(BeamTest, StemEndsLieOnTheLineBetweenTheTwoHeights)
{
    CStemChunk* pA = Short(0, 8000, kEighth);
    CStemChunk* pB = Short(0, 16000, kEighth);
    CStemChunk* pC = Short(1, 8000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    ASSERT_EQ(pBeam->GetPieces().size(), 2u);
    pBeam->SetStart(nullptr, 0x8801000);
    pBeam->SetEnd(nullptr, 0x8801800);
    const std::int32_t xA = pA->GetX(-1);
    const std::int32_t xB = pB->GetX(-1);
    const std::int32_t xC = pC->GetX(-1);
    const std::int32_t nLength = pBeam->GetLength();
    EXPECT_EQ(nLength, (kBarWidth - xA) + xC);
    EXPECT_EQ(pA->GetEffectiveStemLength(), 0x8801000 - 0x8800400);
    auto expected = [&](std::int64_t nAlong) {
        return static_cast<std::int32_t>(0x8801000 + static_cast<std::int64_t>(double(nAlong) * 0x800 / nLength));
    };
    EXPECT_EQ(std::int64_t(0x8800400) + pB->GetEffectiveStemLength(), expected(xB - xA));
    EXPECT_EQ(std::int64_t(0x8800400) + pC->GetEffectiveStemLength(), expected(kBarWidth - xA + xC));
    EXPECT_EQ(pBeam->GetFirstStemEnd(), pA->GetStemEnd());
    EXPECT_EQ(pBeam->GetEndRise(), pC->GetStemEnd() - pA->GetStemEnd());

    // The staff bits of one end go to the other.
    EXPECT_EQ(pBeam->SetStartPosition(0x1801000), 0x8000000);
    EXPECT_EQ(pBeam->GetEndPosition(), 0x1801800);
}

TEST_F(BeamTest, PartialBeamsStubTowardsTheSideTheTableRuleGives)
{
    struct Case
    {
        const char* name;
        std::vector<int> kinds;
        int middleHalfBeamSide;
        // left, right, count, left-stub flag of every entry
        std::vector<std::tuple<int, int, int, int>> table;
    };
    const std::vector<Case> cases = {
        {"16th-8th-16th", {kSixteenth, kEighth, kSixteenth}, 1,
         {{0, 0, 0, 0}, {0, 2, 2, 0}, {1, 1, 1, 0}, {2, 0, 2, 0}, {0, 0, 0, 0}}},
        {"8th-16th-8th, stub right", {kEighth, kSixteenth, kEighth}, 1,
         {{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 2, 2, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
        {"8th-16th-8th, parameter 5 = 0", {kEighth, kSixteenth, kEighth}, 0,
         {{0, 0, 0, 0}, {0, 1, 1, 0}, {2, 1, 2, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CStemChunk*> stems;
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            stems.push_back(Short(2, 4000 + 8000 * static_cast<std::int32_t>(i), c.kinds[i]));
        stems[1]->SetParam(kParamHalfBeamSide, c.middleHalfBeamSide, 0);
        CBeamChunkData* pBeam = Beam({stems[0], stems[1], stems[2]});
        ASSERT_EQ(pBeam->GetPieces().size(), 1u);
        EXPECT_EQ(Table(Piece(pBeam, 0)), c.table);
        ASSERT_TRUE(pBeam->Delete(nullptr, 0));
        for (CStemChunk* pStem : stems)
            pStem->Detach(true);
    }
}

TEST_F(BeamTest, SixteenthEighthSixteenthDrawsAStubOnEachOuterStem)
{
    CStemChunk* pA = Short(0, 4000, kSixteenth);
    CStemChunk* pB = Short(0, 14000, kEighth);
    CStemChunk* pC = Short(0, 24000, kSixteenth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    CBeamChunk* pPiece = Piece(pBeam, 0);
    ASSERT_NE(pPiece, nullptr);
    const int nBarX = 1000;
    const int xA = nBarX + pA->GetX(-1);
    const int xB = nBarX + pB->GetX(-1);
    const int xC = nBarX + pC->GetX(-1);
    const int nStub = Measure(0)->GetParam(MEASUREPARAM_STAFF_SPACE) * 9 / 8;
    const std::vector<BeamLines> context = Draw(pPiece, 0, nBarX);
    const std::vector<std::tuple<int, int, int>> expected = {
        {1, xA, xB}, {2, xA, xA + nStub}, {1, xB, xC}, {2, xC - nStub, xC}};
    EXPECT_EQ(Spans(context), expected);
    ASSERT_FALSE(context.empty());
    // The beam line starts at the first stem and rises over the length.
    EXPECT_EQ(context[0].x0, nBarX + pPiece->GetStartX());
    EXPECT_EQ(context[0].y0, pBeam->GetStartPosition());
    EXPECT_EQ(context[0].length, pBeam->GetLength());
    EXPECT_FALSE(context[0].small);
}

TEST_F(BeamTest, RedistributingMendsPiecesWhoseStemsOrPointersWentAstray)
{
    struct Case
    {
        const char* name;
        std::function<void(CStemChunk* pA, CStemChunk* pB, CStemChunk* pC, CBeamChunk* p0, CBeamChunk* p1)> damage;
    };
    const Case cases[] = {
        {"as they are", [](auto, auto, auto, auto, auto) {}},
        {"a stem forgot its piece", [](auto, CStemChunk* pB, auto, auto, auto) { pB->SetBeamPiece(nullptr); }},
        {"a piece lost its stems", [](auto, auto, auto, auto, CBeamChunk* p1) { p1->ClearStems(); }},
        {"a piece lost its first stem", [](CStemChunk* pA, auto, auto, CBeamChunk* p0, auto) { p0->RemoveStem(pA); }},
        {"a stem went to the wrong piece", [](CStemChunk* pA, auto, auto, auto, CBeamChunk* p1) { p1->AddStem(pA); }},
        {"two stems swapped", [](CStemChunk* pA, CStemChunk* pB, auto, CBeamChunk* p0, auto) {
             p0->ClearStems();
             p0->AddStem(pB);
             p0->AddStem(pA);
         }},
    };
    std::int32_t nShift = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on events of its own.
        nShift += 500;
        CStemChunk* pA = Short(0, 16000 + nShift, kEighth);
        CStemChunk* pB = Short(0, 26000 + nShift, kSixteenth);
        CStemChunk* pC = Short(1, 6000 + nShift, kEighth);
        CBeamChunkData* pBeam = Beam({pA, pB, pC});
        ASSERT_EQ(pBeam->GetPieces().size(), 2u);
        CBeamChunk* p0 = Piece(pBeam, 0);
        CBeamChunk* p1 = Piece(pBeam, 1);
        c.damage(pA, pB, pC, p0, p1);
        pBeam->RedistributeStems();
        EXPECT_EQ(p0->GetStems(), (std::vector<CDurationChunk*>{pA, pB}));
        EXPECT_EQ(p1->GetStems(), (std::vector<CDurationChunk*>{pC}));
        EXPECT_EQ(pA->GetBeamPiece(), p0);
        EXPECT_EQ(pB->GetBeamPiece(), p0);
        EXPECT_EQ(pC->GetBeamPiece(), p1);
    }
}

TEST_F(BeamTest, ABeamOverABarlineHasTwoPiecesSharingTheSmallerCountAcrossIt)
{
    // An eighth and a sixteenth before the barline, an eighth after it.
    CStemChunk* pA = Short(0, 16000, kEighth);
    CStemChunk* pB = Short(0, 26000, kSixteenth);
    CStemChunk* pC = Short(1, 6000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    ASSERT_EQ(pBeam->GetPieces().size(), 2u);
    CBeamChunk* pFirst = Piece(pBeam, 0);
    CBeamChunk* pSecond = Piece(pBeam, 1);
    EXPECT_EQ(pFirst->GetMeasure(), Measure(0));
    EXPECT_EQ(pSecond->GetMeasure(), Measure(1));
    EXPECT_EQ(pFirst->GetId(), pSecond->GetId());
    EXPECT_EQ(pFirst->GetStems(), (std::vector<CDurationChunk*>{pA, pB}));
    EXPECT_EQ(pSecond->GetStems(), (std::vector<CDurationChunk*>{pC}));
    // The sixteenth keeps its second line on its right: 2 before the
    // barline, 1 after it.
    EXPECT_EQ(pFirst->GetTable().at(2).right, 2);
    EXPECT_EQ(pSecond->GetTable().at(1).left, 1);

    const int nBarX = 2000;
    const int xB = nBarX + pB->GetX(-1);
    const int nRight = nBarX + kBarWidth;
    const int nStub = Measure(0)->GetParam(MEASUREPARAM_STAFF_SPACE) * 9 / 8;
    const std::vector<BeamLines> before = Draw(pFirst, 0, nBarX);
    const std::vector<std::tuple<int, int, int>> expectedBefore = {
        {1, nBarX + pA->GetX(-1), xB}, {1, xB, nRight}, {2, xB, xB + nStub}};
    EXPECT_EQ(Spans(before), expectedBefore);

    const std::vector<BeamLines> after = Draw(pSecond, 0, nBarX);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(Spans(after)[0], std::make_tuple(1, nBarX, nBarX + pC->GetX(-1)));
    // The second piece continues the line of the first.
    EXPECT_EQ(after[0].x0, nBarX - pSecond->GetRawSpanBefore());

    // A piece without stems in a middle bar draws the shared lines across.
    CStemChunk* pD = Short(2, 6000, kEighth);
    pBeam->RemoveMember(pC);
    pBeam->AddStem(pD);
    pBeam->Layout();
    ASSERT_EQ(pBeam->GetPieces().size(), 3u);
    const std::vector<BeamLines> middle = Draw(Piece(pBeam, 1), 0, nBarX);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(Spans(middle)[0], std::make_tuple(1, nBarX, nRight));
}

TEST_F(BeamTest, HandlesMoveTheEndsAndTheHitBandCoversThePiece)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(1, 4000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB});
    HitRectPool rects;
    DisplayItemPool items;
    std::vector<std::pair<int, int>> codes;
    for (CLongChunk* pPiece : pBeam->GetPieces()) {
        PoolIndexList rectList;
        pPiece->BuildHitRect(rects, 500, 200, rectList, 0);
        ASSERT_EQ(rectList.size(), 1u);
        const ChunkHitRect& rect = rects[rectList[0]];
        EXPECT_EQ(rect.left, 500 + pPiece->GetStartX());
        EXPECT_EQ(rect.right, 500 + pPiece->GetEndX());
        EXPECT_EQ(rect.top, 0x800C00);
        EXPECT_EQ(rect.bottom, 0x800E00);
        PoolIndexList itemList;
        pPiece->BuildDisplayItems(items, itemList, rect);
        for (std::int32_t n : itemList) {
            EXPECT_EQ(items[n].kind, 1);
            EXPECT_NE(items[n].flags & 1, 0);
            codes.emplace_back(items[n].code, items[n].anchorY);
        }
        pPiece->ReleaseDisplayItems();
        pPiece->ReleaseHitRects();
    }
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{0, pBeam->GetStartPosition()}, {1, pBeam->GetEndPosition()}}));

    ChunkDragState drag;
    drag.mode = kBeamHandleEnd;
    T().Begin(0);
    Piece(pBeam, 1)->DragTo(drag, 0, 0x8801400, &T());
    T().End();
    EXPECT_EQ(pBeam->GetEndPosition(), 0x8801400);
    EXPECT_EQ(0x8800400 + pB->GetEffectiveStemLength(), 0x8801400);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pBeam->GetEndPosition(), kBeamDefaultPosition);
    EXPECT_EQ(0x8800400 + pB->GetEffectiveStemLength(), kBeamDefaultPosition);
}

TEST_F(BeamTest, OnATablatureStaffABeamHasNoHandlesIsFlatAndStaysOffPrintedOutput)
{
    SetClefKind(0, kClefTablature);
    ASSERT_TRUE(Staff()->IsTablature());
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 20000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB});
    pBeam->SetEnd(nullptr, 0x8802000);
    ASSERT_TRUE(pBeam->IsOnTablature());
    CBeamChunk* pPiece = Piece(pBeam, 0);

    HitRectPool rects;
    PoolIndexList rectList;
    pPiece->BuildHitRect(rects, 0, 200, rectList, 0);
    DisplayItemPool items;
    PoolIndexList itemList;
    pPiece->BuildDisplayItems(items, itemList, rects[rectList[0]]);
    EXPECT_TRUE(itemList.empty());
    pPiece->ReleaseHitRects();

    EXPECT_TRUE(Draw(pPiece, 0).empty()) << "not asked for";
    EXPECT_TRUE(Draw(pPiece, kBeamDrawTablature, 1000, true).empty()) << "printed";
    const std::vector<BeamLines> screen = Draw(pPiece, kBeamDrawTablature);
    ASSERT_EQ(screen.size(), 1u);
    const int nLines = Measure(0)->GetParam(MEASUREPARAM_LINE_COUNT);
    const int nBase = 32773 - nLines;
    EXPECT_EQ(screen[0].rise, 0);
    EXPECT_TRUE(screen[0].small);
    EXPECT_EQ(screen[0].y0, pBeam->IsFirstStemDown() ? (nBase - 5) * 256 : (2 * nLines + nBase + 3) * 256);

    // The same beam on an ordinary staff follows its heights.
    SetClefKind(0, kClefTreble);
    const std::vector<BeamLines> normal = Draw(pPiece, 0);
    ASSERT_EQ(normal.size(), 1u);
    EXPECT_EQ(normal[0].y0, pBeam->GetStartPosition());
    EXPECT_EQ(normal[0].rise, 0x8802000 - pBeam->GetStartPosition());
}

TEST_F(BeamTest, FlippingTwiceBringsBothHeightsBack)
{
    CStemChunk* pA = Short(0, 4000, kEighth, Own(2));
    CStemChunk* pB = Short(0, 12000, kEighth, Own(5));
    CStemChunk* pC = Short(0, 20000, kEighth, Own(3));
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    pBeam->UpdateBeamEnds(nullptr);
    const std::int32_t nStart = pBeam->GetStartPosition();
    const std::int32_t nEnd = pBeam->GetEndPosition();
    // Up stems: the beam stands clear above the highest note.
    EXPECT_EQ(nStart, std::max(pA->GetTopExtent(true), (int(Own(5)) + 5) * 256));
    EXPECT_FALSE(pA->IsStemDown());

    pBeam->FlipBeam(nullptr);
    EXPECT_EQ(pBeam->GetStartPosition(), int(Own(2)) * 2 * 256 - nStart);
    EXPECT_EQ(pBeam->GetEndPosition(), int(Own(3)) * 2 * 256 - nEnd);
    for (CStemChunk* pStem : {pA, pB, pC}) {
        EXPECT_LT(pStem->GetStemLength(), 0);
        EXPECT_TRUE(pStem->IsStemDown());
    }
    pBeam->FlipBeam(nullptr);
    EXPECT_EQ(pBeam->GetStartPosition(), nStart);
    EXPECT_EQ(pBeam->GetEndPosition(), nEnd);
    EXPECT_FALSE(pA->IsStemDown());

    // Recorded (the stems' turn too) and undone.
    const std::int32_t nLength = pB->GetStemLength();
    T().Begin(0);
    pBeam->FlipBeam(&T());
    T().End();
    EXPECT_NE(pBeam->GetStartPosition(), nStart);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_TRUE(pStem->IsStemDown());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pBeam->GetStartPosition(), nStart);
    EXPECT_EQ(pBeam->GetEndPosition(), nEnd);
    EXPECT_EQ(pB->GetStemLength(), nLength);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_FALSE(pStem->IsStemDown());
}

// A beamed stem flips through its beam: the first member mirrors both
// beam ends and negates every length, undoably; the others do nothing;
// forced, a member turns alone.
TEST_F(BeamTest, FlippingABeamedStemFlipsTheBeamFromItsFirstMemberOnly)
{
    std::vector<CStemChunk*> stems;
    const int heights[] = {2, 5, 3, 4};
    for (int i = 0; i < 4; ++i)
        stems.push_back(Short(0, 4000 + 8000 * i, kEighth, Own(heights[i])));
    CBeamChunkData* pBeam = Beam({stems[0], stems[1], stems[2], stems[3]});
    pBeam->UpdateBeamEnds(nullptr);
    const std::int32_t nStart = pBeam->GetStartPosition();
    const std::int32_t nEnd = pBeam->GetEndPosition();
    std::vector<std::int32_t> lengths;
    for (CStemChunk* pStem : stems) {
        ASSERT_FALSE(pStem->IsStemDown());
        lengths.push_back(pStem->GetStemLength());
    }

    stems[2]->FlipStem(nullptr, false);
    EXPECT_EQ(pBeam->GetStartPosition(), nStart) << "not the first member";
    EXPECT_EQ(stems[2]->GetStemLength(), lengths[2]);

    T().Begin(0);
    stems[0]->FlipStem(&T(), false);
    T().End();
    EXPECT_EQ(pBeam->GetStartPosition(), int(Own(2)) * 2 * 256 - nStart);
    EXPECT_EQ(pBeam->GetEndPosition(), int(Own(4)) * 2 * 256 - nEnd);
    for (std::size_t i = 0; i < stems.size(); ++i) {
        EXPECT_EQ(stems[i]->GetStemLength(), -lengths[i]) << i;
        EXPECT_TRUE(stems[i]->IsStemDown()) << i;
    }
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pBeam->GetStartPosition(), nStart);
    EXPECT_EQ(pBeam->GetEndPosition(), nEnd);
    for (std::size_t i = 0; i < stems.size(); ++i)
        EXPECT_EQ(stems[i]->GetStemLength(), lengths[i]) << i;

    stems[1]->FlipStem(nullptr, true);
    EXPECT_EQ(stems[1]->GetStemLength(), -lengths[1]) << "forced";
    EXPECT_EQ(pBeam->GetStartPosition(), nStart);
}

// The long-element queries of the tuplet-pattern search over real stems
// and a real beam.
TEST_F(BeamTest, TheLongElementQueriesSeeARealBeam)
{
    std::vector<CChunk*> chunks;
    std::vector<CStemChunk*> beamed;
    for (int i = 0; i < 5; ++i) {
        CStemChunk* pStem = Short(0, 2000 + 5000 * i, kEighth, Own(3));
        chunks.push_back(pStem);
        if (i < 4)
            beamed.push_back(pStem);
    }
    CBeamChunkData* pBeam = Beam({beamed[0], beamed[1], beamed[2], beamed[3]});
    EXPECT_TRUE(LongChunkSpansExactly(chunks, 0, 4));
    EXPECT_FALSE(LongChunkSpansExactly(chunks, 0, 3));
    EXPECT_EQ(CommonLongChunk(chunks, 1, 4), pBeam);
    EXPECT_EQ(CommonLongChunk(chunks, 3, 5), nullptr);
    EXPECT_TRUE(AnyChunkInLongChunk(chunks, 3, 5));
    EXPECT_FALSE(AnyChunkInLongChunk(chunks, 4, 5));
    std::vector<CChunk*> members;
    CollectLongChunkMembers(pBeam, members);
    EXPECT_EQ(members, (std::vector<CChunk*>{chunks[0], chunks[1], chunks[2], chunks[3]}));
}

TEST_F(BeamTest, UpdateBeamEndsTurnsTheLastStemAndKeepsClearOfTheNotes)
{
    CStemChunk* pA = Short(0, 4000, kEighth, Own(6));
    CStemChunk* pB = Short(0, 12000, kEighth, Own(0));
    CStemChunk* pC = Short(0, 20000, kEighth, Own(5));
    pA->ApplyHeight(-1792);
    pB->ApplyHeight(-1792);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    pBeam->UpdateBeamEnds(nullptr);
    EXPECT_LT(pC->GetStemLength(), 0) << "the last stem follows the first";
    // Below the lowest note by five positions at least.
    const std::int32_t nClear = (int(Own(0)) - 5) * 256;
    EXPECT_EQ(pBeam->GetStartPosition(), nClear);
    EXPECT_EQ(pBeam->GetEndPosition(), nClear);
    EXPECT_EQ(pBeam->GetStartPosition() & kBeamStaffBits, 0x8000000);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_TRUE(pStem->IsStemDown());
    // The drawn table is that of the final layout: the turned last stem
    // stands at its new x.
    const std::vector<BeamTableEntry>& table = Piece(pBeam, 0)->GetTable();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[1].x, pA->GetX(-1));
    EXPECT_EQ(table[2].x, pB->GetX(-1));
    EXPECT_EQ(table[3].x, pC->GetX(-1));
}

TEST_F(BeamTest, TheBeamToolsStartEndAndJoinBeamsAndComeBackWithUndo)
{
    CStemChunk* pA = Short(0, 2000, kEighth);
    CStemChunk* pB = Short(0, 8000, kEighth);
    CStemChunk* pC = Short(0, 14000, kEighth);
    CStemChunk* pD = Short(0, 20000, kEighth);
    CStemChunk* pE = Short(0, 26000, kEighth);
    const std::size_t nBefore = Staff()->GetLongChunks().size();
    auto members = [](const CStemChunk* pStem) {
        const CLongChunkData* pBeam = pStem->GetBeam();
        return pBeam ? pBeam->GetMembers() : std::vector<CChunk*>{};
    };
    auto apply = [this](CStemChunk* pStem, void (CStemChunk::*tool)(EditTransaction*)) {
        T().Begin(0);
        (pStem->*tool)(&T());
        T().End();
    };

    // Without a beamed neighbour a new beam starts at the stem; Left Beam
    // joins the beam before, Right Beam the beam after.
    apply(pA, &CStemChunk::BeamRight);
    EXPECT_EQ(members(pA), (std::vector<CChunk*>{pA}));
    apply(pB, &CStemChunk::BeamLeft);
    EXPECT_EQ(members(pB), (std::vector<CChunk*>{pA, pB}));
    apply(pE, &CStemChunk::BeamLeft);
    EXPECT_EQ(members(pE), (std::vector<CChunk*>{pE}));
    apply(pD, &CStemChunk::BeamRight);
    EXPECT_EQ(members(pD), (std::vector<CChunk*>{pD, pE}));
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore + 2);

    // Middle Beam between two beams: the one before takes the one after.
    apply(pC, &CStemChunk::BeamBoth);
    EXPECT_EQ(members(pC), (std::vector<CChunk*>{pA, pB, pC, pD, pE}));
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore + 1);
    EXPECT_EQ(pA->GetBeamTool(nullptr), kStemToolRightBeam);
    EXPECT_EQ(pC->GetBeamTool(nullptr), kStemToolMiddleBeam);
    EXPECT_EQ(pE->GetBeamTool(nullptr), kStemToolLeftBeam);

    // Right Beam inside a beam: the stems before it go to another beam;
    // Left Beam: the stems after it.
    apply(pC, &CStemChunk::BeamRight);
    EXPECT_EQ(members(pA), (std::vector<CChunk*>{pA, pB}));
    EXPECT_EQ(members(pC), (std::vector<CChunk*>{pC, pD, pE}));
    apply(pD, &CStemChunk::BeamLeft);
    EXPECT_EQ(members(pC), (std::vector<CChunk*>{pC, pD}));
    EXPECT_EQ(members(pE), (std::vector<CChunk*>{pE}));

    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(members(pA), (std::vector<CChunk*>{pA, pB, pC, pD, pE}));
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(members(pA), (std::vector<CChunk*>{pA, pB}));
    EXPECT_EQ(members(pD), (std::vector<CChunk*>{pD, pE}));
    EXPECT_EQ(pC->GetBeam(), nullptr);
    while (History().Undo()) {
    }
    for (CStemChunk* pStem : {pA, pB, pC, pD, pE})
        EXPECT_EQ(pStem->GetBeam(), nullptr);
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore);
}

TEST_F(BeamTest, ABeamToolPassesOverANeighbourOfAnotherGraceState)
{
    CStemChunk* pGrace = Short(0, 4000, kEighth);
    pGrace->GetVerticalEvent()->SetGraceKind(1);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pC = Short(0, 20000, kEighth);
    Beam({pGrace});
    pB->BeamLeft(nullptr);
    ASSERT_NE(pB->GetBeam(), nullptr);
    EXPECT_NE(pB->GetBeam(), pGrace->GetBeam());
    pC->BeamLeft(nullptr);
    EXPECT_EQ(pC->GetBeam(), pB->GetBeam());
}

TEST_F(BeamTest, IsChangedNeedsTwoChangedStems)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pC = Short(0, 20000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    for (CStemChunk* pStem : {pA, pB, pC})
        pStem->SetChanged(false);
    pBeam->SetChanged(true);
    EXPECT_FALSE(pBeam->IsChanged()) << "the data's own flag does not count";
    pB->SetChanged(true);
    EXPECT_FALSE(pBeam->IsChanged());
    pC->SetChanged(true);
    EXPECT_TRUE(pBeam->IsChanged());
}

TEST_F(BeamTest, DeletingABeamAndUndoingRestoresMembersAndBothHeights)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 20000, kEighth);
    CStemChunk* pC = Short(1, 4000, kSixteenth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    pBeam->SetStart(nullptr, 0x8801400);
    pBeam->SetEnd(nullptr, 0x8801C00);
    const std::uint32_t nId = pBeam->GetId();

    T().Begin(0);
    ASSERT_TRUE(pBeam->Delete(&T(), 0));
    T().End();
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_EQ(pStem->GetBeam(), nullptr);

    ASSERT_TRUE(History().Undo());
    auto* pBack = dynamic_cast<CBeamChunkData*>(Staff()->FindLongChunkData(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetMembers(), (std::vector<CChunk*>{pA, pB, pC}));
    EXPECT_EQ(pBack->GetStartPosition(), 0x8801400);
    EXPECT_EQ(pBack->GetEndPosition(), 0x8801C00);
    EXPECT_EQ(pBack->GetPieces().size(), 2u);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_EQ(pStem->GetBeam(), pBack);

    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Staff()->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pA->GetBeam(), nullptr);
}

TEST_F(BeamTest, SplittingAndAbsorbingMoveMembersBetweenBeams)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pC = Short(0, 20000, kEighth);
    CStemChunk* pD = Short(0, 28000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC, pD});
    const std::size_t nBefore = Staff()->GetLongChunks().size();

    T().Begin(0);
    pBeam->SplitAfter(&T(), pB);
    T().End();
    ASSERT_EQ(Staff()->GetLongChunks().size(), nBefore + 1);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pA, pB}));
    auto* pNew = dynamic_cast<CBeamChunkData*>(pC->GetBeam());
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetMembers(), (std::vector<CChunk*>{pC, pD}));
    pBeam->SplitAfter(nullptr, pB);
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore + 1) << "nothing after the last member";

    pNew->SplitBefore(nullptr, pD);
    auto* pThird = dynamic_cast<CBeamChunkData*>(pC->GetBeam());
    ASSERT_NE(pThird, nullptr);
    EXPECT_NE(pThird, pNew);
    EXPECT_EQ(pNew->GetMembers(), (std::vector<CChunk*>{pD}));
    pNew->Absorb(nullptr, pThird);
    EXPECT_EQ(pNew->GetMembers(), (std::vector<CChunk*>{pC, pD}));
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore + 1);

    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Staff()->GetLongChunks().size(), nBefore);
    EXPECT_EQ(pBeam->GetMembers(), (std::vector<CChunk*>{pA, pB, pC, pD}));
}

TEST_F(BeamTest, AVoiceChangeOfOneStemTakesTheWholeBeam)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pC = Short(0, 20000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    ASSERT_EQ(pBeam->GetVoice(), pA->GetVoice());
    T().Begin(0);
    pB->ChangeVoice(&T(), 2);
    T().End();
    for (CStemChunk* pStem : {pA, pB, pC}) {
        EXPECT_EQ(pStem->GetVoice(), 2);
        EXPECT_EQ(pStem->GetPermanentVoice(), 2);
    }
    EXPECT_EQ(pBeam->GetVoice(), 2);
    pC->ChangePermanentVoice(nullptr, 3);
    for (CStemChunk* pStem : {pA, pB, pC})
        EXPECT_EQ(pStem->GetPermanentVoice(), 3);
}

TEST_F(BeamTest, TheRecordReadsBackAndARepeatedMemberIdGivesOneMember)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 20000, kEighth);
    CStemChunk* pC = Short(1, 4000, kEighth);
    CBeamChunkData* pBeam = Beam({pA, pB, pC});
    pBeam->SetStart(nullptr, 0x8801100);
    pBeam->SetEnd(nullptr, 0x8801900);
    pBeam->SetHidden(true);

    // The record: base body, u16 count, the ids, both heights.
    EnfStreamWriter recordWriter;
    pBeam->WriteChunk(recordWriter, false);
    const Bytes record(recordWriter.GetData(), recordWriter.GetData() + recordWriter.GetSize());
    const Bytes expected = MakeRecord("bea-", pBeam->GetId(), [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff()->GetId());
        writer.WriteU32(0);
        writer.WriteU32(0);
        writer.WriteU8(1);
        writer.WriteU16(3);
        for (CStemChunk* pStem : {pA, pB, pC})
            writer.WriteU32(pStem->GetId());
        writer.WriteI32(0x8801100);
        writer.WriteI32(0x8801900);
    });
    EXPECT_EQ(record, expected);

    // The whole score, with the middle member's id stored twice.
    Bytes file = SaveScore(m_doc.Score());
    ASSERT_FALSE(file.empty());
    const auto [nAt, nLength] = FindRecord(file, "bea-");
    ASSERT_NE(nLength, 0u);
    const Bytes repeated = MakeRecord("bea-", pBeam->GetId(), [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff()->GetId());
        writer.WriteU32(0);
        writer.WriteU32(0);
        writer.WriteU8(0);
        writer.WriteU16(4);
        for (CStemChunk* pStem : {pA, pB, pB, pC})
            writer.WriteU32(pStem->GetId());
        writer.WriteI32(0x8801100);
        writer.WriteI32(0x8801900);
    });
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(nAt), file.begin() + static_cast<std::ptrdiff_t>(nAt + nLength));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(nAt), repeated.begin(), repeated.end());
    scoretest::TestScoreDocument loaded;
    ASSERT_TRUE(LoadScoreBytes(loaded, file));
    CStaff* pStaff = loaded.Score().GetPart(0)->GetManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetLongChunks().size(), 1u);
    auto* pRead = dynamic_cast<CBeamChunkData*>(pStaff->GetLongChunks()[0]);
    ASSERT_NE(pRead, nullptr);
    ASSERT_EQ(pRead->GetMembers().size(), 3u);
    EXPECT_EQ(pRead->GetStartPosition(), 0x8801100);
    EXPECT_EQ(pRead->GetEndPosition(), 0x8801900);
    EXPECT_EQ(pRead->GetPieces().size(), 2u);
    for (CChunk* pMember : pRead->GetMembers())
        EXPECT_EQ(pMember->GetBeam(), pRead);
    EXPECT_EQ(static_cast<CBeamChunk*>(pRead->GetPieces()[0])->GetStems().size(), 2u);
    EXPECT_EQ(static_cast<CBeamChunk*>(pRead->GetPieces()[1])->GetStems().size(), 1u);
}

TEST_F(BeamTest, AMemberCountBeyondTheRecordReadsNoMembers)
{
    const Bytes record = MakeRecord("bea-", 90, [&](EnfStreamWriter& writer) {
        writer.WriteU32(Staff()->GetId());
        writer.WriteU32(0);
        writer.WriteU32(0);
        writer.WriteU8(0);
        writer.WriteU16(5000);
        writer.WriteU32(1);
        writer.WriteU32(2);
    });
    auto reader = EnfStreamReader::FromBytes(record.data(), static_cast<int>(record.size()));
    EnfObjectList list;
    EXPECT_FALSE(EnfObjectFactory::ReadObjects(list, *reader)) << "damage is reported";
    EXPECT_EQ(list.GetCount(), 1);
    for (CScoreObject* pObject : list) {
        auto* pData = dynamic_cast<CBeamChunkData*>(pObject);
        ASSERT_NE(pData, nullptr);
        EXPECT_EQ(pData->CountLinkMembers(), 0);
        delete pObject;
    }
}

TEST_F(BeamTest, PastingCopiesTheMembersAndShiftsTheHeightsWithTheNotes)
{
    CStemChunk* pA = Short(0, 4000, kEighth, Own(4));
    CStemChunk* pB = Short(0, 20000, kEighth, Own(6));
    CBeamChunkData* pBeam = Beam({pA, pB});
    pBeam->SetStart(nullptr, 0x8801000);
    pBeam->SetEnd(nullptr, 0x8801400);
    CStemChunk* pCopyA = Stem(Event(0, 1, 4000), kEighth);
    Note(pCopyA, Own(1));
    CStemChunk* pCopyB = Stem(Event(0, 1, 20000), kEighth);
    Note(pCopyB, Own(3));
    CPasteAssociationsMap associations;
    associations.Register(pA->GetId(), pCopyA);
    associations.Register(pB->GetId(), pCopyB);
    T().Begin(0);
    pBeam->PasteInto(Staff(1), &T(), associations, 0);
    T().End();
    auto* pNew = dynamic_cast<CBeamChunkData*>(pCopyA->GetBeam());
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->GetStaff(), Staff(1));
    EXPECT_EQ(pNew->GetMembers(), (std::vector<CChunk*>{pCopyA, pCopyB}));
    EXPECT_EQ(pNew->GetStartPosition(), 0x8801000 - 3 * 256);
    EXPECT_EQ(pNew->GetEndPosition(), 0x8801400 - 3 * 256);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pCopyA->GetBeam(), nullptr);
    EXPECT_TRUE(Staff(1)->GetLongChunks().empty());
}

TEST_F(BeamTest, BeamsOfAtMostOneMemberAreRemovedPerMeasureExceptGraceBeams)
{
    CStemChunk* pA = Short(0, 4000, kEighth);
    CStemChunk* pB = Short(0, 12000, kEighth);
    CStemChunk* pLone = Short(0, 20000, kEighth);
    CStemChunk* pGrace = Short(0, 26000, kEighth);
    pGrace->GetVerticalEvent()->SetGraceKind(1);
    CBeamChunkData* pKept = Beam({pA, pB});
    CBeamChunkData* pDegenerate = Beam({pLone});
    CBeamChunkData* pGraceBeam = Beam({pGrace});
    ASSERT_TRUE(pGraceBeam->IsGraceBeam());
    const std::uint32_t nDegenerate = pDegenerate->GetId();

    // Only measures selected as a whole are looked at by the bar.
    CSystem* pBar = m_pPart->GetManager()->GetSystem(0);
    EXPECT_FALSE(pBar->RemoveDegenerateBeams(nullptr));
    EXPECT_EQ(Staff()->FindLongChunkData(nDegenerate), pDegenerate);

    pBar->RemoveAllDegenerateBeams(nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(nDegenerate), nullptr);
    EXPECT_EQ(pLone->GetBeam(), nullptr);
    EXPECT_EQ(Staff()->FindLongChunkData(pKept->GetId()), pKept);
    EXPECT_EQ(Staff()->FindLongChunkData(pGraceBeam->GetId()), pGraceBeam);
    EXPECT_FALSE(Measure(0)->RemoveDegenerateBeams(nullptr)) << "nothing left to remove";
}

TEST_F(BeamTest, AfterLoadingStemAndBeamKeepOnlyLinksBothSidesName)
{
    CStemChunk* pListed = Short(0, 4000, kEighth);
    CStemChunk* pUnlisted = Short(0, 12000, kEighth);
    CStemChunk* pElsewhere = Short(0, 20000, kEighth);
    CStemChunk* pNamesNone = Short(0, 28000, kEighth);
    CBeamChunkData beam(900);
    CBeamChunkData other(901);
    for (CStemChunk* pStem : {pListed, pElsewhere, pNamesNone})
        beam.AddLinkMemberId(pStem->GetId());
    // As read: the stems name their beams in their own records.
    pListed->LinkedIdRow(1).push_back(900);
    pUnlisted->LinkedIdRow(1).push_back(900);
    pElsewhere->LinkedIdRow(1).push_back(901);
    // Both sides resolve their ids, in either order.
    pListed->Link(&beam);
    for (CStemChunk* pStem : {pListed, pElsewhere, pNamesNone})
        beam.Link(pStem);
    pUnlisted->Link(&beam);
    pElsewhere->Link(&other);
    // A one-sided link, held by neither, cannot outlive a partner the
    // reader deletes.
    EXPECT_EQ(beam.GetMembers(), (std::vector<CChunk*>{pListed}));
    EXPECT_EQ(pListed->GetBeam(), &beam);
    for (CStemChunk* pStem : {pUnlisted, pElsewhere, pNamesNone})
        EXPECT_EQ(pStem->GetBeam(), nullptr);

    // A link that a stem holds alone is dropped after loading.
    pUnlisted->SetBeamLink(&beam);
    beam.AfterLoad();
    pUnlisted->AfterLoad();
    EXPECT_EQ(beam.GetMembers(), (std::vector<CChunk*>{pListed}));
    EXPECT_EQ(pUnlisted->GetBeam(), nullptr);
    EXPECT_EQ(pListed->GetBeam(), &beam);
}

TEST_F(BeamTest, ReorderingAnEventsVoicesTakesTheBeamAlong)
{
    // The beam starts in bar 0; its second member shares an event in bar 1
    // with a higher chord, which the default order puts first.
    CStemChunk* pFirst = Short(0, 20000, kEighth, Own(2));
    CVerticalEventChunk* pEvent = Event(1, 0, 4000);
    CStemChunk* pLow = Stem(pEvent, kEighth, 0);
    Note(pLow, Own(0));
    CStemChunk* pHigh = Stem(pEvent, kEighth, 1);
    Note(pHigh, Own(8));
    Beam({pFirst, pLow});
    ASSERT_EQ(pLow->GetVoice(), 0);
    ASSERT_EQ(pFirst->GetVoice(), 0);
    pEvent->NormalizeVoiceOrder(nullptr, false);
    EXPECT_EQ(pHigh->GetVoice(), 0);
    EXPECT_EQ(pLow->GetVoice(), 1);
    EXPECT_EQ(pFirst->GetVoice(), 1) << "the beam's other member follows";
}

TEST_F(BeamTest, ABeamFollowsItsMembersToTheirStaffOrGoesWhenTheyAreSpread)
{
    CStemChunk* pA = Stem(Event(0, 1, 4000), kEighth);
    Note(pA, Own(4));
    CStemChunk* pB = Stem(Event(0, 1, 12000), kEighth);
    Note(pB, Own(4));
    CBeamChunkData* pBeam = Beam({pA, pB});
    ASSERT_EQ(pBeam->GetStaff(), Staff(0));
    T().Begin(0);
    pBeam->FollowStaff(&T());
    T().End();
    EXPECT_EQ(pBeam->GetStaff(), Staff(1));
    EXPECT_EQ(Staff(1)->FindLongChunkData(pBeam->GetId()), pBeam);
    EXPECT_EQ(Staff(0)->FindLongChunkData(pBeam->GetId()), nullptr);

    CStemChunk* pOther = Short(0, 20000, kEighth);
    pBeam->AddStem(pOther);
    const std::uint32_t nId = pBeam->GetId();
    pBeam->FollowStaff(nullptr);
    EXPECT_EQ(Staff(1)->FindLongChunkData(nId), nullptr);
    EXPECT_EQ(pA->GetBeam(), nullptr);
    EXPECT_EQ(pOther->GetBeam(), nullptr);
}

} // namespace beamtest
