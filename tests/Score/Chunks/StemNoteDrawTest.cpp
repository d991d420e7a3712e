// What chords and note heads hand to the drawing primitives: the stem's
// kind under a beam, the place of the marks, the dot column, grace and
// ordinary heads with their accidentals, the line joining a chord written
// on another staff to its voice neighbours, and the ledger lines of the
// neighbouring staves drawn through the visiting events.
#include "Score/Chunks/StemNoteSupport.h"

#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

// A multiple of 16, so the fractions the tests expect come out whole: 9/16 is 450 and 3/4 is 600.
constexpr int kDrawHeadWidth = 800;

// What a chord and its heads handed to the primitives.
struct NoteDrawing
{
    // The records are filled by brace lists in NoteDrawContext, so the order of the fields here
    // must match those lists. Most are plain ints, and a swapped pair would still compile.
    struct Stem
    {
        int x, kind, lowest, highest, length, grace, strokes;
    };
    struct Head
    {
        // Tells which primitive was called, the small one or the ordinary one.
        bool small;
        int x, kind, position, side, shape;
    };
    struct Sign
    {
        bool small;
        int x, position, code;
    };
    struct Marks
    {
        int x, top, bottom;
    };
    struct Dots
    {
        int x, count;
        std::vector<int> positions;
    };
    struct Ledger
    {
        int x, lowestLeft, highestLeft, lowestRight, highestRight, type, bottomLine, topLine;
    };
    struct Line
    {
        int x1, y1, x2, y2;
        bool dashed;
    };

    std::vector<Stem> stems;
    std::vector<Head> heads;
    std::vector<Sign> signs;
    std::vector<Marks> marks;
    std::vector<Dots> dots;
    std::vector<Ledger> ledgers;
    std::vector<Line> lines;
};

// Records the note and stem primitives.
class NoteDrawContext : public ScoreDrawContext
{
public:
    void DrawStem(int x, int kind, int lowest, int highest, int length, int grace, int strokes) override
    {
        drawn.stems.push_back({x, kind, lowest, highest, length, grace, strokes});
    }
    void DrawNoteHead(int x, int kind, int position, int side, int shape) override
    {
        drawn.heads.push_back({false, x, kind, position, side, shape});
    }
    void DrawSmallNoteHead(int x, int position, int side) override
    {
        // The small head primitive receives neither kind nor shape, so the zeros stored for them
        // mean nothing and should not be checked.
        drawn.heads.push_back({true, x, 0, position, side, 0});
    }
    void DrawAccidental(int x, int position, int code) override { drawn.signs.push_back({false, x, position, code}); }
    void DrawSmallAccidental(int x, int position, int code) override
    {
        drawn.signs.push_back({true, x, position, code});
    }
    void DrawArticulations(int x, int top, int bottom, const signed char*, int) override
    {
        // Keeps only the place. The mark bytes and the last argument are dropped, so these tests
        // check where marks start, not which marks they are.
        drawn.marks.push_back({x, top, bottom});
    }
    void DrawDots(int x, int count, int positionCount, const int* positions) override
    {
        // Copies the positions out of the caller's array, whose length is known only from
        // positionCount.
        drawn.dots.push_back({x, count, std::vector<int>(positions, positions + positionCount)});
    }
    void DrawLedgerLines(int x, int lowestLeft, int highestLeft, int lowestRight, int highestRight, int type,
                         int bottomLine, int topLine) override
    {
        drawn.ledgers.push_back({x, lowestLeft, highestLeft, lowestRight, highestRight, type, bottomLine, topLine});
    }
    void DrawCrossStaffLine(int x1, int y1, int x2, int y2, bool dashed, int, int) override
    {
        drawn.lines.push_back({x1, y1, x2, y2, dashed});
    }

    NoteDrawing drawn;
};

class StemNoteDrawTest : public StemScore
{
protected:
    // The layouts have to be given back before m_pool goes, which happens ahead of the base
    // fixture that holds the score.
    void TearDown() override
    {
        for (CStemChunk* pStem : m_laidOut)
            ReleaseLayout(pStem);
    }

    // Lays the chord out at row x 0 and answers the x of its stem line.
    int LayOut(CStemChunk* pStem)
    {
        pStem->BuildVoiceHitRects(m_pool, -1, kDrawHeadWidth, 0, m_list);
        m_laidOut.push_back(pStem);
        // Asks with the same head width the layout used; another width could give a different x
        // from the one drawn.
        return pStem->GetX(kDrawHeadWidth);
    }

    // The chord must have been laid out, because its first rectangle is dereferenced. The default
    // mode 1 includes the heads, mode 0 leaves them out.
    NoteDrawing Draw(CStemChunk* pStem, int nMode = 1)
    {
        NoteDrawContext context;
        pStem->Draw(context, *pStem->GetFirstHitRect(), 0, nMode);
        return context.drawn;
    }

    // The x of the accidental's area among the note's rectangles.
    // The rectangle of the chunk with that value, or null.
    ChunkHitRect* Area(const CChunk* pChunk, int nValue)
    {
        // Goes through the indices of the laid out rectangles and answers the first match on both
        // chunk and value, since one chunk can own several areas.
        for (int i : m_list) {
            if (m_pool[i].chunk == pChunk && m_pool[i].value == nValue)
                return &m_pool[i];
        }
        return nullptr;
    }

    HitRectPool m_pool;
    PoolIndexList m_list;
    std::vector<CStemChunk*> m_laidOut;
};

// --- the chord --------------------------------------------------------------------------------

TEST_F(StemNoteDrawTest, StemKindMarksAndDotsFollowTheBeamTheDirectionAndTheHeads)
{
    struct Case
    {
        const char* what;
        int kind;
        int beamMembers; // 0 unbeamed
        bool down;
        int expectedKind;
    };
    // A beam replaces the flags only from two members on: kinds 5 and 6 are then both drawn as 4,
    // the kind without flags.
    const Case cases[] = {
        {"unbeamed eighth keeps its flags", 5, 0, false, 5},
        {"eighth alone in a beam keeps its kind", 5, 1, false, 5},
        {"beamed eighth draws no flags", 5, 2, false, 4},
        {"beamed sixteenth pointing down", 6, 2, true, 4},
    };
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two notes are a second apart, so one head is displaced to the other side of the stem
        // whichever way it points.
        CStemChunk* pStem = Chord(nAt, {Own(2), Own(3)}, c.kind);
        CStemChunk* pPartner = Chord(nAt + 1000, {Own(4)}, c.kind);
        // The partner stands 1000 after the chord and the next case starts 3000 later, so no two
        // chords of the table share a time.
        nAt += 3000;
        pStem->SetDots(nullptr, 1, false);
        if (c.down)
            pStem->ApplyHeight(-CStemChunk::kDefaultStemLength);
        // Follows the change of direction, because the side a head takes depends on where the stem
        // points.
        pStem->ArrangeNoteHeads();
        // Lives for one pass of the loop, so every case begins with a new beam, which stays empty
        // in the unbeamed case.
        TestBeam beam(NewId());
        if (c.beamMembers >= 1)
            beam.Add(pStem);
        if (c.beamMembers >= 2)
            beam.Add(pPartner);
        const int x = LayOut(pStem);
        const NoteDrawing drawn = Draw(pStem);
        ASSERT_EQ(drawn.stems.size(), 1u);
        const NoteDrawing::Stem& stem = drawn.stems[0];
        EXPECT_EQ(stem.x, x);
        EXPECT_EQ(stem.kind, c.expectedKind);
        EXPECT_EQ(stem.lowest, static_cast<int>(Own(2)));
        EXPECT_EQ(stem.highest, static_cast<int>(Own(3)));
        EXPECT_EQ(stem.length, pStem->GetEffectiveStemLength());
        // The marks stand half a drawn head to the side where heads are
        // left of the stem (a second on either stem has one there).
        ASSERT_EQ(drawn.marks.size(), 1u);
        EXPECT_EQ(drawn.marks[0].x, x - kDrawHeadWidth * 9 / 16);
        // Stem lengths count 256 units to one staff position. The marks keep three positions from
        // the outer note, and on the side the stem points to they also clear this reach: top moves
        // for an up stem, bottom for a down stem.
        const int nReach = CStemChunk::kDefaultStemLength / 256;
        EXPECT_EQ(drawn.marks[0].top, static_cast<int>(Own(3)) + 3 + (c.down ? 0 : nReach));
        EXPECT_EQ(drawn.marks[0].bottom, static_cast<int>(Own(2)) - 3 - (c.down ? nReach : 0));
        // One column for the chord, one more head to the right because a
        // head stands right of the stem.
        ASSERT_EQ(drawn.dots.size(), 1u);
        // With a width of 800 this is x + 600 + 800, or x + 1400.
        EXPECT_EQ(drawn.dots[0].x, x + kDrawHeadWidth * 3 / 4 + kDrawHeadWidth);
        EXPECT_EQ(drawn.dots[0].count, 1);
        // Two heads but one position: the heads of this second share a single dot place, that of
        // the upper note.
        EXPECT_EQ(drawn.dots[0].positions, (std::vector<int>{static_cast<int>(Own(3))}));
        EXPECT_EQ(drawn.heads.size(), 2u);
    }
}

TEST_F(StemNoteDrawTest, MarksMoveRightWhenNoHeadIsLeftOfTheStem)
{
    // A single head under a down stem stands to its right, so the marks move by the same 450 as
    // before but in the other direction.
    CStemChunk* pStem = Chord(3000, {Own(2)});
    pStem->ApplyHeight(-CStemChunk::kDefaultStemLength);
    pStem->ArrangeNoteHeads();
    ASSERT_FALSE(pStem->HasHeadLeftOfStem());
    const int x = LayOut(pStem);
    const NoteDrawing drawn = Draw(pStem);
    ASSERT_EQ(drawn.marks.size(), 1u);
    EXPECT_EQ(drawn.marks[0].x, x + kDrawHeadWidth * 9 / 16);
    EXPECT_TRUE(drawn.dots.empty()); // no dots, no column
}

TEST_F(StemNoteDrawTest, HeadsAreDrawnOnlyInAFullModeAndNothingForTheMarksAreas)
{
    CStemChunk* pStem = Chord(3000, {Own(2), Own(6)});
    StemMarks marks = pStem->GetMarks();
    // A mark above is needed, or the layout would have no marks area to look up below.
    marks.bytes[0] = -1;
    pStem->SetMarks(marks);
    LayOut(pStem);
    EXPECT_TRUE(Draw(pStem, 0).heads.empty());
    EXPECT_EQ(Draw(pStem, 1).heads.size(), 2u);
    ChunkHitRect* pMarks = Area(pStem, kHitMarksAbove);
    ASSERT_NE(pMarks, nullptr);
    NoteDrawContext marksArea;
    // Drawing is requested rectangle by rectangle. If the marks area answered as well, the stem
    // and heads would be drawn twice.
    pStem->Draw(marksArea, *pMarks, 0, 1);
    EXPECT_TRUE(marksArea.drawn.stems.empty() && marksArea.drawn.heads.empty() && marksArea.drawn.marks.empty());
    // A chord that was never laid out draws nothing.
    CStemChunk* pBare = Chord(9000, {Own(2)});
    NoteDrawContext context;
    ChunkHitRect none;
    pBare->Draw(context, none, 0, 1);
    EXPECT_TRUE(context.drawn.stems.empty());
}

TEST_F(StemNoteDrawTest, GraceAndOrdinaryHeadsDrawTheirOwnHeadAndSignAtTheAccidentalArea)
{
    for (int nGrace : {0, 1}) {
        SCOPED_TRACE(nGrace);
        // The two passes stand at 3000 and 11000, so the second chord does not meet the first,
        // which is still in the score.
        CStemChunk* pStem = Chord(3000 + 8000 * nGrace, {Own(2), Own(3)});
        pStem->GetVerticalEvent()->SetGraceKind(nGrace);
        CNoteChunk* pLow = pStem->GetNoteAt(0);
        // Only the low note gets a sign, so exactly one may be drawn. Only the upper one gets a
        // head shape, so a shape passed to the wrong head would show.
        pLow->SetParam(kNoteParamAccidental, kAccidentalFlat);
        pLow->SetAccidentalOffset(-4);
        pStem->GetNoteAt(1)->SetParam(kNoteParamHeadShape, 2);
        const int x = LayOut(pStem);
        const NoteDrawing drawn = Draw(pStem);
        ASSERT_EQ(drawn.stems.size(), 1u);
        EXPECT_EQ(drawn.stems[0].grace, nGrace);
        ASSERT_EQ(drawn.heads.size(), 2u);
        for (const NoteDrawing::Head& head : drawn.heads) {
            EXPECT_EQ(head.small, nGrace != 0);
            EXPECT_EQ(head.x, x);
        }
        // The low head left of the up stem, the displaced one right of it.
        EXPECT_EQ(drawn.heads[0].position, static_cast<int>(Own(2)));
        EXPECT_EQ(drawn.heads[0].side, 1);
        EXPECT_EQ(drawn.heads[1].side, 0);
        // Kind and shape reach the ordinary head primitive only, so they are not checked for grace
        // notes.
        if (nGrace == 0) {
            EXPECT_EQ(drawn.heads[0].kind, 4);
            EXPECT_EQ(drawn.heads[1].shape, 2);
        }
        ASSERT_EQ(drawn.signs.size(), 1u);
        EXPECT_EQ(drawn.signs[0].small, nGrace != 0);
        EXPECT_EQ(drawn.signs[0].code, kAccidentalFlat);
        EXPECT_EQ(drawn.signs[0].position, static_cast<int>(Own(2)));
        ChunkHitRect* pSign = Area(pLow, kHitAccidental);
        ASSERT_NE(pSign, nullptr);
        // The sign is anchored at the right edge of its area, so it grows to the left, away from
        // the heads.
        EXPECT_EQ(drawn.signs[0].x, pSign->right);
        // The accidental area itself draws nothing.
        NoteDrawContext signArea;
        pLow->Draw(signArea, *pSign, 0, 1);
        EXPECT_TRUE(signArea.drawn.heads.empty() && signArea.drawn.signs.empty());
    }
}

// --- a chord written on another staff ---------------------------------------------------------

TEST_F(StemNoteDrawTest, AChordOnTheStaffBelowIsJoinedToItsOwnStaffNeighboursInTheOptionsStyle)
{
    m_doc.Properties().RegisterInt(kOptionCrossStaffLineStyle, false, 0);
    // own, below, below, own: each visiting chord has one neighbour on its
    // own staff; the other neighbour is itself on the staff below.
    CStemChunk* pBefore = Chord(2000, {Own(2)});
    CStemChunk* pFirst = Chord(6000, {Below(4), Below(6)});
    CStemChunk* pSecond = Chord(10000, {Below(2)});
    CStemChunk* pAfter = Chord(14000, {Own(6), Own(8)});
    const int xBefore = LayOut(pBefore);
    const int xFirst = LayOut(pFirst);
    const int xSecond = LayOut(pSecond);
    const int xAfter = LayOut(pAfter);
    // Converts a staff position to the units of the drawn line, 256 to one position.
    const auto middle = [](const CStemChunk* pStem) { return pStem->GetMiddlePosition() * 256; };
    for (int nStyle : {0, 1}) {
        SCOPED_TRACE(nStyle);
        // Nothing is laid out again after the option changes, so the style must be read at drawing
        // time: 0 gives a solid line, 1 a dashed one.
        m_doc.Properties().SetOptionInt(kOptionCrossStaffLineStyle, nStyle);
        const NoteDrawing first = Draw(pFirst);
        // One line only: the gap between the two visiting chords is not joined. The first chord
        // draws the line coming in from its left neighbour, the second the one going out to its
        // right, and both run from left to right.
        ASSERT_EQ(first.lines.size(), 1u);
        const NoteDrawing::Line& in = first.lines[0];
        EXPECT_EQ(in.x1, xBefore);
        EXPECT_EQ(in.y1, middle(pBefore));
        EXPECT_EQ(in.x2, xFirst);
        EXPECT_EQ(in.y2, middle(pFirst));
        EXPECT_EQ(in.dashed, nStyle == 1);
        const NoteDrawing second = Draw(pSecond);
        ASSERT_EQ(second.lines.size(), 1u);
        const NoteDrawing::Line& out = second.lines[0];
        EXPECT_EQ(out.x1, xSecond);
        EXPECT_EQ(out.y1, middle(pSecond));
        EXPECT_EQ(out.x2, xAfter);
        EXPECT_EQ(out.y2, middle(pAfter));
        EXPECT_EQ(out.dashed, nStyle == 1);
    }
    // Chords on their own staff draw no line.
    EXPECT_TRUE(Draw(pBefore).lines.empty());
    EXPECT_TRUE(Draw(pAfter).lines.empty());
    // Beamed, the chord is joined by its beam instead.
    TestBeam beam(NewId());
    // One member is enough here, unlike the flags, which disappear only when the beam has two.
    beam.Add(pFirst);
    EXPECT_TRUE(Draw(pFirst).lines.empty());
}

TEST_F(StemNoteDrawTest, LedgerLinesOfANeighbouringStaffUseThatStaffsLinesAndComeThroughItsVisitingEvent)
{
    // Staff 1 has three lines whose bottom one sits two positions higher.
    CMeasure* pLower = Measure(0, 1);
    pLower->SetParam(MEASUREPARAM_LINE_COUNT, 3);
    // Moving the bottom line as well makes the two staves differ in both values, so taking the
    // lines from the wrong measure cannot go unnoticed.
    pLower->SetParam(MEASUREPARAM_FIRST_LINE, pLower->GetParam(MEASUREPARAM_FIRST_LINE) + 2);
    struct Case
    {
        const char* what;
        int homeStaff;
        std::uint32_t low, high;
        std::int32_t code;
        int side; // what the visiting event passes on
    };
    // The second case swaps the roles: the home staff is now the altered one, and the visited
    // staff has the unchanged lines.
    const Case cases[] = {
        {"heads on the staff below", 0, Below(-6), Below(-2), kStaffCodeBelow, 1},
        {"heads on the staff above", 1, Above(12), Above(16), kStaffCodeAbove, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVerticalEventChunk* pEvent = Event(0, c.homeStaff, 5000 + 4000 * c.homeStaff);
        CStemChunk* pStem = Stem(pEvent);
        Note(pStem, c.low);
        Note(pStem, c.high);
        // A head on the home staff as well, so the extremes have to be kept apart by staff: this
        // note must not appear among the visitor's lines.
        Note(pStem, Own(4));
        const int x = LayOut(pStem);
        CVisitingVe* pVisiting = pEvent->GetVisitingEvent(c.code);
        ASSERT_NE(pVisiting, nullptr);
        CMeasure* pOther = Measure(0, 1 - c.homeStaff);
        EXPECT_EQ(pVisiting->GetMeasure(), pOther);
        NoteDrawContext context;
        // The side the visiting event is asked for does not matter.
        pVisiting->DrawLedgerLines(context, 0);
        ASSERT_EQ(context.drawn.ledgers.size(), 1u);
        const NoteDrawing::Ledger& drawn = context.drawn.ledgers[0];
        const LedgerExtremes extremes = pStem->GetLedgerExtremes(c.side);
        EXPECT_EQ(drawn.x, x);
        EXPECT_EQ(drawn.lowestLeft, extremes.lowestLeft);
        EXPECT_EQ(drawn.highestLeft, extremes.highestLeft);
        EXPECT_EQ(drawn.lowestRight, extremes.lowestRight);
        EXPECT_EQ(drawn.highestRight, extremes.highestRight);
        // The heads may stand on either side of the stem, so the outer one is sought over both.
        // Ledger positions come without the bits above the low 16, hence the mask.
        EXPECT_EQ(std::min(drawn.lowestLeft, drawn.lowestRight), static_cast<int>(c.low & 0xFFFF));
        EXPECT_EQ(std::max(drawn.highestLeft, drawn.highestRight), static_cast<int>(c.high & 0xFFFF));
        const int nBottom = pOther->GetParam(MEASUREPARAM_FIRST_LINE);
        const int nLines = pOther->GetParam(MEASUREPARAM_LINE_COUNT);
        EXPECT_EQ(drawn.bottomLine, nBottom);
        // Lines are two positions apart, so three lines reach from the bottom one to four
        // positions above it.
        EXPECT_EQ(drawn.topLine, nBottom + 2 * (nLines - 1));
        // The home event draws its own staff's lines with its own measure's.
        NoteDrawContext own;
        pEvent->DrawLedgerLines(own, 0);
        ASSERT_EQ(own.drawn.ledgers.size(), 1u);
        const CMeasure* pHome = Measure(0, c.homeStaff);
        EXPECT_EQ(own.drawn.ledgers[0].bottomLine, pHome->GetParam(MEASUREPARAM_FIRST_LINE));
        // Just one head belongs to the home staff, and the side without a head reports 0 as its
        // highest, so the sum is that head's position.
        EXPECT_EQ(own.drawn.ledgers[0].highestLeft + own.drawn.ledgers[0].highestRight, static_cast<int>(Own(4) & 0xFFFF));
    }
}

TEST_F(StemNoteDrawTest, TheSecondLayerOfEachMeasureDrawsTheLedgerLinesOfItsStaff)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 5000);
    CStemChunk* pStem = Stem(pEvent);
    // One head outside each staff, both on the same stem, so either measure has exactly one set of
    // lines to draw.
    Note(pStem, Below(-4));
    Note(pStem, Own(14));
    const int x = LayOut(pStem);
    ASSERT_NE(pEvent->GetVisitingEvent(kStaffCodeBelow), nullptr);

    // The home measure draws the lines of the head above its own staff, the
    // lower measure those of the head below its staff, through the visitor.
    NoteDrawContext upper;
    Measure(0, 0)->DrawEventExtras(upper);
    ASSERT_EQ(upper.drawn.ledgers.size(), 1u);
    EXPECT_EQ(upper.drawn.ledgers[0].x, x);
    EXPECT_EQ(std::max(upper.drawn.ledgers[0].highestLeft, upper.drawn.ledgers[0].highestRight),
              static_cast<int>(Own(14) & 0xFFFF));
    NoteDrawContext lower;
    Measure(0, 1)->DrawEventExtras(lower);
    ASSERT_EQ(lower.drawn.ledgers.size(), 1u);
    EXPECT_EQ(std::min(lower.drawn.ledgers[0].lowestLeft, lower.drawn.ledgers[0].lowestRight),
              static_cast<int>(Below(-4) & 0xFFFF));
    NoteDrawContext none;
    // This measure has neither an event of its own nor a visiting one.
    Measure(1, 0)->DrawEventExtras(none);
    EXPECT_TRUE(none.drawn.ledgers.empty());
}

TEST_F(StemNoteDrawTest, TheLanesReadTheNoteCountAndTheMeanPlayedVelocity)
{
    CVerticalEventChunk* pEvent = Event(0, 0, 5000);
    // Read through the interface the lanes use. The reference stays bound to the same event, so
    // the later calls see the notes added below.
    const IVerticalEventLayout& lanes = *pEvent;
    EXPECT_EQ(lanes.GetNoteCount(), 0);
    // An event without notes answers 0, so the mean must not divide by the count in that case.
    EXPECT_EQ(lanes.GetAverageVelocity(), 0);
    CStemChunk* pLow = Stem(pEvent, 4, 0);
    Note(pLow, Own(0))->SetVelocity(nullptr, 60);
    Note(pLow, Own(4))->SetVelocity(nullptr, 91);
    CStemChunk* pHigh = Stem(pEvent, 4, 1);
    Note(pHigh, Own(8))->SetVelocity(nullptr, 100);
    EXPECT_EQ(lanes.GetNoteCount(), 3);
    // The mean is taken over notes, not stems: 251 / 3 is cut to 83, while averaging the two stems
    // first would give 87.
    EXPECT_EQ(lanes.GetAverageVelocity(), (60 + 91 + 100) / 3);
}

TEST_F(StemNoteDrawTest, LedgerLinesTakeTheGraceOrWholeHeadTypeAndNeedAHeadOnThatStaff)
{
    struct Case
    {
        int kind;
        int grace;
        int type;
    };
    // Heads of kinds 1 and 2 take type 2, kind 4 takes 0, and a grace note takes type 1.
    const Case cases[] = {{4, 0, 0}, {2, 0, 2}, {1, 0, 2}, {4, 1, 1}};
    std::int32_t nAt = 1000;
    for (const Case& c : cases) {
        // Joins both fields in the trace, so the two cases of kind 4 show up as 40 and 41.
        SCOPED_TRACE(c.kind * 10 + c.grace);
        CStemChunk* pStem = Chord(nAt, {Own(-4)}, c.kind);
        nAt += 3000;
        // Set before the layout, so both the rectangles and the drawing see the grace kind.
        pStem->GetVerticalEvent()->SetGraceKind(c.grace);
        LayOut(pStem);
        NoteDrawContext context;
        pStem->DrawLedgerLines(context, 0);
        ASSERT_EQ(context.drawn.ledgers.size(), 1u);
        EXPECT_EQ(context.drawn.ledgers[0].type, c.type);
        // No head on the staff below: nothing there.
        NoteDrawContext below;
        pStem->DrawLedgerLines(below, 1);
        EXPECT_TRUE(below.drawn.ledgers.empty());
    }
}

} // namespace
