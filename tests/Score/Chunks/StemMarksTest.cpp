// The marks of a chord: how the palette kinds change them (the turn and the
// mordents exclude each other), how they are stacked outward when drawn,
// which MIDI performance groups they ask for and what the playback
// percentages do to a played note.
#include "Score/Chunks/StemNoteSupport.h"

#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "UI/Drawing/ArticulationStack.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace bv;
using namespace chunktest;
using namespace stemtest;

namespace {

constexpr int kHeadWidth = 800;

// Builds a mark record from index and value pairs; bytes that are not named keep the values a new
// StemMarks has. Each value is narrowed to a signed byte, so 128 is stored as -128 and a
// percentage with its top bit set turns negative. The index must lie inside the record.
StemMarks Marks(std::initializer_list<std::pair<int, int>> bytes)
{
    StemMarks marks;
    for (const auto& [index, value] : bytes)
        marks.bytes[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(value);
    return marks;
}

// Records the stacked marks a stem hands to the drawing.
class MarksDrawContext : public ScoreDrawContext
{
public:
    // Keeps a copy of the stack, so it can still be examined after the draw call has returned.
    void DrawArticulationMarks(int, const ArticulationStack& stack) override { stacks.push_back(stack); }
    std::vector<ArticulationStack> stacks;
};

// A performance group that only counts.
class RecordedGroup : public CMidiNoteGroup
{
public:
    // The counter is held by pointer and raised in the destructor, so it must outlive every group
    // that points to it.
    RecordedGroup(int nKind, int* pDeleted) : CMidiNoteGroup(nKind, -1), m_pDeleted(pDeleted) {}
    ~RecordedGroup() override { ++*m_pDeleted; }
    void Render(CMidiMeasure*) override {}
    void QueueMeasures() override {}

private:
    int* m_pDeleted;
};

// Lays stems out in a pool of its own and remembers them. The pool is a member here and is
// destroyed before the base fixture, so the layouts have to be released in TearDown, while it
// still exists.
class StemMarksTest : public StemScore
{
protected:
    void TearDown() override
    {
        for (CStemChunk* pStem : m_laidOut)
            ReleaseLayout(pStem);
    }

    // Lays the chord out at row x 0 and draws it through its first rectangle in mode 0. Each stem
    // passed in is remembered for TearDown.
    ArticulationStack DrawMarks(CStemChunk* pStem)
    {
        pStem->BuildVoiceHitRects(m_pool, -1, kHeadWidth, 0, m_list);
        m_laidOut.push_back(pStem);
        MarksDrawContext context;
        pStem->Draw(context, *pStem->GetFirstHitRect(), 0, 0);
        EXPECT_EQ(context.stacks.size(), 1u);
        // A missing stack yields an empty one, because front() on an empty vector is undefined;
        // the size check in the calling test then fails in an orderly way.
        return context.stacks.empty() ? ArticulationStack{} : context.stacks.front();
    }

    HitRectPool m_pool;
    PoolIndexList m_list;
    std::vector<CStemChunk*> m_laidOut;
};

// --- drawing ------------------------------------------------------------------------------------

TEST_F(StemMarksTest, MarksBelowAnUpStemStackDownFromThreeHalfSpacesBelowTheBottomNote)
{
    CStemChunk* pStem = Chord(1000, {Own(4), Own(6)});
    ASSERT_FALSE(pStem->IsStemDown());
    // A positive byte puts the mark below the notes and a negative one above them, while zero
    // means that the mark is absent.
    pStem->SetMarks(Marks({{0, 1}, {1, 1}}));
    const ArticulationStack stack = DrawMarks(pStem);
    // The stack starts three positions below the bottom note and needs no room for the stem, which
    // points up. The second mark stands three further out, and the reported bottom lies two beyond
    // that one.
    const int p = static_cast<int>(Own(4)) - 3;
    ASSERT_EQ(stack.marks.size(), 2u);
    EXPECT_EQ(stack.marks[0].code, 0);
    EXPECT_EQ(stack.marks[0].position, p);
    EXPECT_EQ(stack.marks[1].code, 2);
    EXPECT_EQ(stack.marks[1].position, p - 3);
    EXPECT_EQ(stack.bottom, p - 5);
    EXPECT_FALSE(stack.marks[1].above);
}

TEST_F(StemMarksTest, AMordentAboveADownStemStandsAboveTheStaff)
{
    CStemChunk* pStem = Chord(1000, {Own(2), Own(4)});
    // A negative height turns the stem down, which leaves the side above the notes free of the
    // stem.
    pStem->ApplyHeight(-CStemChunk::kDefaultStemLength);
    ASSERT_TRUE(pStem->IsStemDown());
    // 32772 is 0x8004, so the whole value is 0x88004: the low 16 bits carry the place on the
    // staff, the bits above them are kept apart.
    ASSERT_EQ(pStem->GetTopNotePosition(), 32772 | 0x80000);
    pStem->SetMarks(Marks({{5, -1}}));
    const ArticulationStack stack = DrawMarks(pStem);
    ASSERT_EQ(stack.marks.size(), 1u);
    EXPECT_EQ(stack.marks[0].code, 5);
    // Three positions above the top note would be 0x88007, yet the mordent lands on 0x8800B. That
    // is where the table below also puts it for a stack starting at 0x88009, so low notes do not
    // pull it down into the staff.
    EXPECT_EQ(stack.marks[0].position & 0xFFFF, 32779);
    EXPECT_EQ(stack.top, 0x8800B + 2);
}

TEST(ArticulationStackTest, OrnamentsTakeTheirAccidentalsAndTheSforzandoGoesLast)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> bytes;
        // Uses the same signs as the mark bytes: positive below, negative above, zero for none.
        int fermata;
        std::vector<ArticulationMark> marks;
        int top, bottom;
    };
    // The two starting positions, ten apart. The upper stack grows from t and the lower one from
    // b; a side without marks must hand its start back unchanged as top or bottom.
    const int t = 0x88009;
    const int b = 0x87FFF;
    using M = ArticulationMark;
    // Marks are listed from the notes outward, which is not the order of their bytes: tenuto (byte
    // 4) comes before staccato (byte 0). For the mordent above, the glyph is at t + 2, its
    // accidental at t + 5 and top at t + 7. In the fermata case the text stands at b - 8 while
    // bottom is b - 6, so the limit cannot be derived from the last mark's position.
    const Case cases[] = {
        {"mordent above with its upper accidental", {{5, -1}, {13, 128}}, 0,
         {{M::kGlyph, 0x8800B, 5, true}, {M::kAccidental, 0x8800E, 128, true}}, 0x88010, b},
        {"mordent below: accidental first, mark one lower", {{5, 1}, {13, 32}}, 0,
         {{M::kAccidental, 0x87FFD, 32, false}, {M::kGlyph, 0x87FFA, 5, false}}, t, 0x87FF8},
        {"turn below between both accidentals", {{3, 1}, {13, 128}, {14, 32}}, 0,
         {{M::kAccidental, b, 128, false}, {M::kGlyph, b - 3, 8, false}, {M::kAccidental, b - 5, 32, false}}, t,
         b - 7},
        {"up bow below, fermata below, sforzato", {{8, 2}, {9, 1}}, 1,
         {{M::kGlyph, b, 7, false}, {M::kGlyph, b - 4, 9, false}, {M::kText, b - 8, 11, false}}, t, b - 6},
        {"tenuto then staccato above", {{4, -1}, {0, -1}}, 0,
         {{M::kGlyph, t, 1, true}, {M::kGlyph, t + 2, 0, true}}, t + 4, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed so that only the listed marks are present. An accidental of 128 is stored here as
        // a negative byte but must come back as code 128, so the stacking has to read it unsigned.
        signed char record[15] = {};
        for (const auto& [index, value] : c.bytes)
            record[index] = static_cast<signed char>(value);
        const ArticulationStack stack = StackArticulations(record, c.fermata, t, b);
        // Has to be fatal, since the loop below indexes both vectors by the expected size.
        ASSERT_EQ(stack.marks.size(), c.marks.size());
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(stack.marks[i].what, c.marks[i].what) << i;
            EXPECT_EQ(stack.marks[i].position, c.marks[i].position) << i;
            EXPECT_EQ(stack.marks[i].code, c.marks[i].code) << i;
            EXPECT_EQ(stack.marks[i].above, c.marks[i].above) << i;
        }
        EXPECT_EQ(stack.top, c.top);
        EXPECT_EQ(stack.bottom, c.bottom);
    }
    // A rest hands only its fermata.
    const ArticulationStack rest = StackArticulations(nullptr, -1, t, b);
    // A null record stands for no marks at all, so the fermata, code 9, is the single entry.
    ASSERT_EQ(rest.marks.size(), 1u);
    EXPECT_EQ(rest.marks[0].code, 9);
}

// --- setting marks --------------------------------------------------------------------------------

TEST(ArticulationKindTest, EachKindSetsItsByteAndOrnamentsExcludeEachOther)
{
    // Starts with a turn above, both of its accidentals and a staccato percentage of 50. No case
    // lists byte 10, so the percentage has to survive every kind.
    const StemMarks start = Marks({{3, -1}, {13, 128}, {14, 32}, {10, 50}});
    struct Case
    {
        int kind;
        bool above;
        std::vector<std::pair<int, int>> expected; // bytes that differ from start
    };
    // For the plain marks the flag picks the sign: -1 above, 1 below. The bows expect negative
    // bytes although the flag is false, with 1 for down and 2 for up. An ornament clears both
    // accidentals, even when a turn replaces a turn, and the last two kinds must leave the record
    // as it was.
    const Case cases[] = {
        {kArticulationStaccato, true, {{0, -1}}},
        {kArticulationTenuto, false, {{4, 1}}},
        {kArticulationAccent, false, {{1, 1}}},
        {kArticulationSoftAccent, true, {{2, -1}}},
        {6, true, {{7, 2}}},
        {kArticulationTremolo4, true, {{7, 4}}},
        {kArticulationDownBow, false, {{8, -1}}},
        {kArticulationUpBow, false, {{8, -2}}},
        {kArticulationSforzando, true, {{9, 2}}},
        {kArticulationSforzato, true, {{9, 1}}},
        {kArticulationTurn, false, {{3, 1}, {13, 0}, {14, 0}}},
        {kArticulationMordent, true, {{3, 0}, {5, -1}, {13, 0}, {14, 0}}},
        {kArticulationInvertedMordent, false, {{3, 0}, {6, 1}, {13, 0}, {14, 0}}},
        {0, true, {}},
        {16, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        StemMarks expected = start;
        for (const auto& [index, value] : c.expected)
            expected.bytes[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(value);
        EXPECT_EQ(ApplyArticulationKind(start, c.kind, c.above).bytes, expected.bytes);
    }
}

TEST_F(StemMarksTest, SetArticulationIsOneUndoableChangeEvenWhenNothingChanges)
{
    CStemChunk* pStem = Chord(1000, {Own(4)});
    const StemMarks before = pStem->GetMarks();
    EditTransaction& t = T();
    // No Begin or End surrounds the call: SetArticulation opens and closes its own undo group.
    pStem->SetArticulation(&t, kArticulationMordent, true);
    EXPECT_EQ(pStem->GetMarks().bytes[5], -1);
    ASSERT_EQ(History().Count(), 1);
    EXPECT_EQ(History().GetGroup(0)->GetNameId(), kUndoChangeArticulation);
    // 99 is no known kind, so the marks stay as they are, yet the history gains a group with one
    // operation. That is why two undos are needed below, and why a single redo brings the mordent
    // back.
    pStem->SetArticulation(&t, 99, true);
    ASSERT_EQ(History().Count(), 2);
    ASSERT_EQ(History().GetGroup(1)->GetCount(), 1);
    EXPECT_NE(dynamic_cast<COpStemArticulationChg*>(History().GetGroup(1)->GetAt(0)), nullptr);
    ASSERT_TRUE(History().Undo());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pStem->GetMarks().bytes, before.bytes);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(pStem->GetMarks().bytes[5], -1);
}

TEST_F(StemMarksTest, ThePercentagesAreStemParametersSixToEight)
{
    CStemChunk* pStem = Chord(1000, {Own(4)});
    EditTransaction& t = T();
    // The three changes share one group, so the single Undo at the end must take all of them back
    // to the initial values.
    t.Begin(0);
    pStem->ChangeParameter(&t, kParamStaccatoLength, 0x80 | 50);
    pStem->ChangeParameter(&t, kParamTenutoLength, 40);
    pStem->ChangeParameter(&t, kParamAccentStrength, 20);
    t.End();
    EXPECT_EQ(pStem->GetParam(kParamStaccatoLength), 0x80 | 50);
    // 0x80 | 50 is 178, which a signed byte holds as -78. GetParam answers 178, and reading the
    // byte directly needs this cast to agree with it.
    EXPECT_EQ(static_cast<std::uint8_t>(pStem->GetMarks().bytes[10]), 0x80 | 50);
    EXPECT_EQ(pStem->GetMarks().bytes[11], 40);
    EXPECT_EQ(pStem->GetMarks().bytes[12], 20);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pStem->GetMarks().bytes, InitStemArticulations().bytes);
}

// --- performance ----------------------------------------------------------------------------------

class StemPerformanceTest : public StemMarksTest
{
protected:
    void SetUp() override
    {
        StemMarksTest::SetUp();
        m_doc.EnableMidi();
        m_pMidiPart = scoretest::MakePart(m_doc, 1, 1);
        // The factory is shared by the whole program, so the earlier one is kept and put back in
        // TearDown. The lambda captures this fixture and must not stay installed after it.
        m_previous = SetMidiArticulationFactory([this](CStemChunk* pStem, const ArticulationGroupRequest& request) {
            requests.push_back(request);
            stems.push_back(pStem);
            return new RecordedGroup(5 + static_cast<int>(request.groupClass), &deleted);
        });
    }
    void TearDown() override
    {
        SetMidiArticulationFactory(m_previous);
        StemMarksTest::TearDown();
    }
    CMeasure* MidiMeasure() const { return m_pMidiPart->GetManager()->GetSystem(0)->GetMeasure(0); }

    std::vector<ArticulationGroupRequest> requests;
    std::vector<CStemChunk*> stems;
    // Static: the score frees the groups after the test body.
    static inline int deleted = 0;

private:
    CPart* m_pMidiPart = nullptr;
    MidiArticulationFactory m_previous;
};

TEST_F(StemPerformanceTest, OneGroupPerMarkPresentReplacesTheOldGroups)
{
    ASSERT_NE(MidiMeasure()->GetMidiMeasure(), nullptr);
    CStemChunk* pStem = Stem(InsertVerticalEvent(nullptr, MidiMeasure(), 1000));
    Note(pStem, Own(4));
    // Setting the whole record does not apply the exclusion of the palette kinds: the turn and
    // both mordents stay together, and each gets its group.
    pStem->SetArticulations(Marks({{0, 1}, {1, -1}, {2, 1}, {3, -1}, {4, 1}, {5, 1}, {6, -1}, {7, 3}, {9, 2}}));
    using C = ArticulationGroupClass;
    // Requests come grouped by class, accents first, not in byte order. The side of a mark plays
    // no part, and byte 7 passes its value 3 on as the tremolo variant.
    const std::vector<ArticulationGroupRequest> expected = {
        {C::kAccent, kAccentPlain},      {C::kAccent, kAccentSoft}, {C::kAccent, kAccentSforzando},
        {C::kStaccatoTenuto, 0},         {C::kStaccatoTenuto, 1},   {C::kMordent, 0},
        {C::kMordent, 1},                {C::kTremolo, 3},          {C::kTurn, 0},
    };
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(pStem->GetArticulationGroups().size(), expected.size());
    for (CStemChunk* p : stems)
        EXPECT_EQ(p, pStem);

    // The counter is static and may hold deletions from earlier tests, so it is zeroed just before
    // the replacement that should free all nine old groups.
    deleted = 0;
    requests.clear();
    pStem->SetArticulations(Marks({{9, 1}}));
    EXPECT_EQ(deleted, static_cast<int>(expected.size()));
    EXPECT_EQ(requests, (std::vector<ArticulationGroupRequest>{{C::kAccent, kAccentSforzato}}));
    EXPECT_EQ(pStem->GetArticulationGroups().size(), 1u);

    // Without a MIDI measure no group is made.
    requests.clear();
    CStemChunk* pPlain = Chord(1000, {Own(4)});
    pPlain->SetArticulations(Marks({{1, 1}}));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(pPlain->GetArticulationGroups().empty());
}

TEST_F(StemPerformanceTest, AStaccatoPercentageWithItsTopBitSetLeavesThePlayedLengthAlone)
{
    CStemChunk* pStem = Stem(InsertVerticalEvent(nullptr, MidiMeasure(), 1000));
    Note(pStem, Own(4));
    pStem->SetArticulation(nullptr, kArticulationStaccato, false);
    // Also shows that creating the stem and its note asked for no group.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].groupClass, ArticulationGroupClass::kStaccatoTenuto);
    EXPECT_EQ(requests[0].variant, 0);
    // The group reads the stem's percentage when it renders.
    const StemMarks& marks = stems[0]->GetMarks();
    // The initial percentage halves the note: 960 becomes 480. The last argument is false for
    // staccato and true for tenuto.
    EXPECT_EQ(ArticulatedLength(960, marks, false), 480);
    pStem->ChangeParameter(nullptr, kParamStaccatoLength, 0x80 | 50);
    EXPECT_EQ(ArticulatedLength(960, stems[0]->GetMarks(), false), 960);
}

TEST(ArticulationPercentTest, LengthsAndVelocitiesFollowThePercentages)
{
    const StemMarks marks = Marks({{10, 50}, {11, 30}, {12, 15}});
    // Tenuto adds its share to the length: 30 percent of 960 is 288.
    EXPECT_EQ(ArticulatedLength(960, marks, true), 960 + 288);
    EXPECT_EQ(ArticulatedLength(1, marks, false), 1) << "at least one tick";
    EXPECT_EQ(AccentedVelocity(100, marks, kAccentPlain), 115);
    EXPECT_EQ(AccentedVelocity(100, marks, kAccentSoft), 115);
    // The result lies above 127, the highest MIDI velocity, so AccentedVelocity itself does not
    // limit it.
    EXPECT_EQ(AccentedVelocity(100, marks, kAccentSforzando), 130);
    // The same percentages with the top bit set, which switches each of them off without losing
    // its number.
    const StemMarks off = Marks({{10, 0x80 | 50}, {11, 0x80 | 30}, {12, 0x80 | 15}});
    EXPECT_EQ(ArticulatedLength(960, off, true), 960);
    EXPECT_EQ(AccentedVelocity(100, off, kAccentPlain), 100);
    EXPECT_EQ(AccentedVelocity(100, off, kAccentSforzato), 130) << "the sforzando accents always apply";
}

} // namespace
