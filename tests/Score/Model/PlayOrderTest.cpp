// The play order of a part: repeats, endings, nested repeats and jump marks
// unfolded into the bars' performance order, and the order's lookups.
#include "ScoreTestSupport.h"

#include "Score/Model/PlayOrder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

namespace {

// Barlines from a compact text. "@k" picks barline k (the begin barline of
// bar k; k = N is the end barline of the last bar). Then for that barline:
// "|:" begin repeat, ":|" end repeat, ":|:" end and begin repeat, "||:"
// double with begin repeat, "||" double; "xN" repeat count N; "eDIGITS" the
// endings (e12: endings 1 and 2); "]" the ending ends here; "jK" a jump mark
// of kind K.
void ApplyBarlines(TestScoreDocument& doc, CPart* pPart, const std::string& text)
{
    CSystemManager* pManager = pPart->GetManager();
    const int nBars = pManager->GetSystemCount();
    auto barline = [&](int k) {
        return k < nBars ? pManager->GetSystem(k)->GetBeginBarline() : pManager->GetSystem(nBars - 1)->GetEndBarline();
    };
    CBarlineChunk* pCurrent = nullptr;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token[0] == '@') {
            pCurrent = barline(std::stoi(token.substr(1)));
            continue;
        }
        ASSERT_NE(pCurrent, nullptr) << token;
        if (token == "|:")
            pCurrent->SetParameter(0, BARLINE_BEGIN_REPEAT);
        else if (token == ":|")
            pCurrent->SetParameter(0, BARLINE_END_REPEAT);
        else if (token == ":|:")
            pCurrent->SetParameter(0, BARLINE_END_BEGIN_REPEAT);
        else if (token == "||:")
            pCurrent->SetParameter(0, BARLINE_DOUBLE_BEGIN_REPEAT);
        else if (token == "||")
            pCurrent->SetParameter(0, BARLINE_DOUBLE);
        else if (token == "]")
            pCurrent->SetAltEnd(true);
        else if (token[0] == 'x')
            pCurrent->SetParameter(3, std::stoi(token.substr(1)));
        else if (token[0] == 'e') {
            std::uint32_t nMask = 0;
            for (char c : token.substr(1))
                nMask |= 1u << (c - '1');
            pCurrent->SetAltEndings(nMask);
        } else if (token[0] == 'j') {
            auto* pJump = new CJumpChunk(++doc.Counter(), std::stoi(token.substr(1)));
            pJump->AttachToBarline(pCurrent);
        } else {
            FAIL() << "unknown token " << token;
        }
    }
}

std::string Bars(const SystemPlayOrder& order)
{
    std::string text;
    for (int i = 0; i < order.GetCount(); ++i)
        text += (i ? " " : "") + std::to_string(order.GetEntry(i).nBarIndex);
    return text;
}

std::string Passes(const SystemPlayOrder& order)
{
    std::string text;
    for (int i = 0; i < order.GetCount(); ++i)
        text += (i ? " " : "") + std::to_string(order.GetEntry(i).nPass);
    return text;
}

struct OrderCase
{
    const char* name;
    int nBars;
    const char* barlines;
    const char* expected;
};

class PlayOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(PlayOrderTest, UnfoldsTheBars)
{
    const OrderCase& c = GetParam();
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, c.nBars);
    ApplyBarlines(doc, pPart, c.barlines);
    SystemPlayOrder order;
    pPart->GetPlayOrder(order);
    EXPECT_EQ(Bars(order), c.expected);
}

// Bar k's end barline is barline k + 1.
const OrderCase kOrderCases[] = {
    {"plain", 4, "", "0 1 2 3"},
    {"end_repeat_from_the_start", 4, "@2 :|", "0 1 0 1 2 3"},
    {"end_repeat_at_the_part_end", 2, "@2 :|", "0 1 0 1"},
    {"begin_repeat_three_times", 4, "@1 |: x3 @3 :|", "0 1 2 1 2 1 2 3"},
    {"endings", 4, "@0 |: @2 e1 @3 :| e2 @4 ]", "0 1 2 0 1 3"},
    {"three_endings", 4, "@0 |: x3 @2 e12 @3 :| e3 @4 ]", "0 1 2 0 1 2 0 1 3"},
    {"repeat_count_zero_skips", 4, "@1 |: x0 @3 :|", "0 3"},
    {"two_sections_in_a_row", 4, "@0 |: @1 :|: @2 :|", "0 0 1 1 2 3"},
    {"double_begin_repeat", 3, "@1 ||: @2 :|", "0 1 1 2"},
    {"repeat_count_bounded_by_the_mask", 1, "@0 |: x255 @1 :|",
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    // Ending 2 holds a repeat of its own, played three times.
    {"nested_repeat_inside_an_ending", 4, "@0 |: @1 e1 @2 :|: e2 x3 @3 :|", "0 1 0 2 2 2 3"},
    {"dc_ends_after_the_replay", 4, "@2 j11", "0 1 0 1"},
    {"dc_al_fine", 4, "@2 j5 @4 j3", "0 1 2 3 0 1"},
    {"ds_to_the_end", 4, "@1 j6 @3 j12", "0 1 2 1 2 3"},
    {"ds_al_fine", 5, "@1 j6 @3 j5 @5 j7", "0 1 2 3 4 1 2"},
    {"dc_al_segno", 4, "@2 j6 @4 j4", "0 1 2 3 0 1"},
    {"ds_al_coda", 4, "@1 j6 @2 j8 @3 j2", "0 1 2 1 3"},
    {"dc_al_coda_with_to_coda", 5, "@2 j9 j8 @4 j1", "0 1 2 3 0 1 4"},
    {"to_coda_without_al_coda_leaves_at_once", 4, "@2 j9 @3 j8", "0 1 3"},
    {"dc_al_fine_on_an_end_repeat_waits_for_the_last_pass", 3, "@0 |: @1 j5 @2 :| j3", "0 1 0 1 0"},
    {"dc_inside_a_section_replays_to_it", 3, "@0 |: @2 :| j11", "0 1 0 1 0 1 2"},
    // A jump that sends the section's cursor past its end ends the pass.
    {"dc_al_coda_leaving_a_section_ends_the_pass", 5, "@1 |: @3 :| j1 @4 j8", "0 1 2 1 2 0 1 2 1 2 3 3 4"},
    // A To Coda onto the section's first bar goes on from there.
    {"to_coda_to_the_section_start", 2, "@0 |: j8 @1 j9 @2 :|", "0 0 1 0 1"},
};

INSTANTIATE_TEST_SUITE_P(Table, PlayOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(PlayOrderEntriesTest, PassNumbersCountEarlierPlaysAndBarsAreNamed)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    ApplyBarlines(doc, pPart, "@2 :|");
    SystemPlayOrder order;
    pPart->GetPlayOrder(order);
    EXPECT_EQ(Passes(order), "0 0 1 1 0 0");
    for (int i = 0; i < order.GetCount(); ++i)
        EXPECT_EQ(order.GetEntry(i).pBar, pPart->GetManager()->GetSystem(order.GetEntry(i).nBarIndex));

    // A second build starts afresh.
    pPart->GetPlayOrder(order);
    EXPECT_EQ(Passes(order), "0 0 1 1 0 0");
}

struct MaskCase
{
    std::uint32_t nMask;
    std::uint32_t nNested;
    int nCount;
    std::uint32_t nUnion;
    int nPasses;
    std::uint32_t nExpected;
};

TEST(RepeatMaskTest, ExpandNestedWidensThePassesThatHoldANestedRepeat)
{
    const MaskCase cases[] = {
        {RepeatMask::kAll, 0, 0, 0, 3, 0b111},
        {RepeatMask::kAll, 0, 0, 0, 0, 0},
        {0b10, 0, 0, 0, 2, 0b10},
        // Pass 1 holds a repeat of 3: a bar of it plays in passes 1 to 3.
        {0b10, 0b10, 3, 0b10, 2, 0b1110},
        // A bar of every pass before it plays in the first play of pass 1.
        {RepeatMask::kAll, 0, 0, 0b10, 2, 0b011},
        {0b01, 0, 0, 0b10, 2, 0b001},
        // Counts past the mask's bits drop what does not fit.
        {RepeatMask::kAll, RepeatMask::kAll, 255, RepeatMask::kAll, 32, RepeatMask::kAll},
        {0b1, 0b1, 40, 0b1, 1, RepeatMask::kAll},
    };
    for (const MaskCase& c : cases) {
        RepeatMask mask;
        mask.nMask = c.nMask;
        mask.nNestedMask = c.nNested;
        mask.nNestedCount = c.nCount;
        mask.ExpandNested(c.nUnion, c.nPasses);
        EXPECT_EQ(mask.nMask, c.nExpected) << c.nMask << " " << c.nNested << " " << c.nCount;
    }
}

TEST(PlayOrderLookupTest, FindSystemStepsToTheNearestPlayedBar)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 5);
    // Bars 1 and 2 are never played: 0 3 4.
    ApplyBarlines(doc, pPart, "@1 |: x0 @3 :|");
    SystemPlayOrder order;
    pPart->GetPlayOrder(order);
    ASSERT_EQ(Bars(order), "0 3 4");
    CSystemManager* pManager = pPart->GetManager();
    struct Case
    {
        int nBar;
        bool bNext;
        bool bPrevious;
        int nExpected;
    };
    const Case cases[] = {
        {3, false, false, 1}, {1, true, true, 0},   {1, true, false, 1},  {1, false, true, 0},
        {2, true, true, 1},   {2, false, false, -1}, {2, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order.FindSystem(pManager->GetSystem(c.nBar), c.bNext, c.bPrevious), c.nExpected)
            << c.nBar << c.bNext << c.bPrevious;
    EXPECT_EQ(order.FindSystem(static_cast<const CSystem*>(nullptr), true, true), -1);
    EXPECT_EQ(SystemPlayOrder().FindSystem(pManager->GetSystem(0), true, true), -1);
}

TEST(PlayOrderLookupTest, TicksFollowTheMidiBarsOfTheEntries)
{
    TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = MakePart(doc, 1, 3);
    ApplyBarlines(doc, pPart, "@1 :|");
    SystemPlayOrder order;
    pPart->GetPlayOrder(order);
    ASSERT_EQ(Bars(order), "0 0 1 2");
    CMidiSystem* pFirst = order.GetMidiSystem(0);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst, pPart->GetManager()->GetSystem(0)->GetMidiSystem());
    EXPECT_EQ(order.GetMidiSystem(1), pFirst);
    EXPECT_EQ(order.GetMidiSystem(4), nullptr);
    EXPECT_EQ(order.GetMidiSystem(-1), nullptr);

    const int nLength = pFirst->GetLength();
    ASSERT_GT(nLength, 0);
    EXPECT_EQ(order.IndexAtTick(nLength - 1), 0);
    EXPECT_EQ(order.IndexAtTick(nLength), 1);
    EXPECT_EQ(order.IndexAtTick(-1), 0);
    EXPECT_EQ(order.TotalTicks(), 4 * nLength);
    EXPECT_EQ(order.IndexAtTick(order.TotalTicks()), 3);
    EXPECT_EQ(order.TicksBefore(2), 2 * nLength);
    EXPECT_EQ(order.TicksBefore(-3), 0);
    EXPECT_EQ(order.TicksBefore(99), order.TotalTicks());

    // The MIDI part asks its score part for a new order.
    ASSERT_NE(pPart->GetMidiPart(), nullptr);
    std::unique_ptr<SystemPlayOrder> pBuilt(pPart->GetMidiPart()->BuildPlayOrder());
    ASSERT_NE(pBuilt, nullptr);
    EXPECT_EQ(Bars(*pBuilt), "0 0 1 2");
    EXPECT_EQ(pBuilt->TotalTicks(), order.TotalTicks());
}

TEST(PlayOrderLookupTest, AnEmptyOrderAnswersItsEdges)
{
    SystemPlayOrder order;
    EXPECT_TRUE(order.IsEmpty());
    EXPECT_EQ(order.IndexAtTick(0), -1);
    EXPECT_EQ(order.TotalTicks(), 0);
    EXPECT_EQ(order.GetMidiSystem(0), nullptr);
}

} // namespace
