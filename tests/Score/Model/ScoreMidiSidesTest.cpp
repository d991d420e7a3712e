/*
 * Checks the sides of a score that a MIDI sequence and the bar spacer rely on, using small
 * documents built in memory. The sequence tests attach a CMidi to a score or call the score
 * through its IMidiScore interface, then compare links, volumes, tempo, layout and staff colours.
 * The spacing test replaces the global spacer with one that records its arguments, so it checks
 * the call that AutoSpace makes and not any resulting widths.
 */
#include "ScoreTestSupport.h"

#include "IO/InstrumentTemplates.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/SystemSpacerSeam.h"

#include <gtest/gtest.h>

#include <climits>

namespace midisides_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

TEST(ScoreMidiSideTest, ASequenceAttachedToTheScoreLinksBothWaysAndTakesThePortVolumes)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    // Set before the sequence is attached, so the test shows that existing volumes are taken
    // along.
    score.SetPortVolumes(3, 1000, 2000);
    CMidi midi;
    midi.AttachToScore(&score);
    EXPECT_EQ(score.GetMidi(), &midi);
    EXPECT_EQ(midi.GetScore(), static_cast<IMidiScore*>(&score));
    EXPECT_EQ(score.GetMidiDocument(), static_cast<IMidiDocument*>(&doc));
    EXPECT_EQ(midi.GetPortLeftVolume(3), 1000);
    EXPECT_EQ(midi.GetPortRightVolume(3), 2000);
    // Port 4 was never set and must report the unset mark, not a volume of 0.
    EXPECT_EQ(midi.GetPortLeftVolume(4), kUnsetPortVolume);
    // Linking again keeps the link.
    score.LinkMidi(&midi);
    EXPECT_EQ(score.GetMidi(), &midi);
}

TEST(ScoreMidiSideTest, TheSequenceNamesProgramsByTheKindOfTheScoresTemplateTable)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    ASSERT_NE(score.GetTemplateTable(), nullptr);
    score.GetTemplateTable()->SetInstrumentNameKind(5);
    CMidi midi;
    midi.AttachToScore(&score);
    EXPECT_EQ(score.GetInstrumentNameKind(), 5);
    // Changed after attaching: the score must answer with the table's present kind and not with a
    // copy made earlier.
    score.GetTemplateTable()->SetInstrumentNameKind(6);
    EXPECT_EQ(score.GetInstrumentNameKind(), 6);
}

TEST(ScoreMidiSideTest, TheDefaultTempoReachesTheSequenceInQuarters)
{
    struct Case
    {
        ScoreTempo tempo;
        double quarters;
    };
    // The first number is the note value as a power of two (4 a quarter, 3 a half, 5 an eighth)
    // and the second the dots. A half at 60 is 60 * 2 = 120 quarters, an eighth at 120 is 60. A
    // dotted half at 40 is 40 * 2 * 1.5 = 120.
    for (const Case& c : {Case{{4, 0, 100}, 100.0}, Case{{3, 0, 60}, 120.0}, Case{{5, 0, 120}, 60.0},
                          Case{{3, 1, 40}, 120.0}}) {
        SCOPED_TRACE(c.tempo.bpm);
        TestScoreDocument doc;
        doc.Score().ApplyDefaultTempo(c.tempo);
        IMidiScore& side = doc.Score();
        EXPECT_DOUBLE_EQ(side.GetDefaultTempoInQuarters(), c.quarters);
    }
}

TEST(ScoreMidiSideTest, RepaginatingFromTheSequenceLaysOutOnlyPartsOfThisScore)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    // A part that belongs to no score, so asking for its layout must change nothing.
    CPart stranger(999);
    IMidiScore& side = doc.Score();
    // The counter stands in for the layout itself: it stays when nothing is laid out and changes
    // when something is.
    const std::int32_t nBefore = doc.Score().GetLayoutCounter();
    side.Repaginate(&stranger);
    EXPECT_EQ(doc.Score().GetLayoutCounter(), nBefore);
    side.Repaginate(pPart);
    EXPECT_NE(doc.Score().GetLayoutCounter(), nBefore);
    const std::int32_t nAfterPart = doc.Score().GetLayoutCounter();
    // A null part is no refusal here: it must lead to a new layout as well.
    side.Repaginate(nullptr);
    EXPECT_NE(doc.Score().GetLayoutCounter(), nAfterPart);
}

// --- auto-spacing ---------------------------------------------------------------------------

struct SpacerCall
{
    // The starting values differ from what the test expects, so a field left unset would be
    // noticed.
    CSystem* bar = nullptr;
    EditTransaction* transaction = nullptr;
    bool mayWiden = false;
    int first = -1;
    int last = -1;
};

class AutoSpaceTest : public ::testing::Test
{
protected:
    AutoSpaceTest()
    {
        // The recorder writes into this fixture, so it may stay installed just as long as the
        // fixture lives. The former spacer is moved back in the destructor, before m_calls is
        // gone.
        m_old = SetSystemSpacer([this](CSystem* pBar, EditTransaction* pTransaction, bool bMayWiden, int nFirst,
                                       int nLast) { m_calls.push_back({pBar, pTransaction, bMayWiden, nFirst, nLast}); });
    }
    ~AutoSpaceTest() override { SetSystemSpacer(std::move(m_old)); }

    SystemSpacerRun m_old;
    std::vector<SpacerCall> m_calls;
};

TEST_F(AutoSpaceTest, TheSpacerRunsOverEveryStaffAndWidensOnlyWithoutTheConstraint)
{
    for (const bool bConstrain : {true, false}) {
        SCOPED_TRACE(bConstrain);
        m_calls.clear();
        TestScoreDocument doc;
        doc.Properties().RegisterBool(8352, false, true);
        // The option is the constraint: when it is true the spacer must be told not to widen the
        // bar, hence the negation in the check below.
        doc.Properties().SetOptionBool(8352, bConstrain);
        CPart* pPart = MakePart(doc, 2, 1);
        CSystem* pBar = pPart->GetManager()->GetSystem(0);
        // A position changed behind the measure's back: the measure sorts
        // its chunks again when it is laid out.
        CMeasure* pMeasure = pBar->GetMeasure(1);
        auto* pA = new CMeasureChunk(900, EnfTag("text"));
        auto* pB = new CMeasureChunk(901, EnfTag("text"));
        pA->StorePosition(100);
        pB->StorePosition(200);
        pMeasure->AddChunk(pA);
        pMeasure->AddChunk(pB);
        // The chunks were added in the order 100, 200. With the second now at 50, AutoSpace has to
        // leave them as pB, pA.
        pB->StorePosition(50);
        pBar->AutoSpace(&doc.Transaction());
        EXPECT_EQ(pMeasure->GetChunks(), (std::vector<CMeasureChunk*>{pB, pA}));
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].bar, pBar);
        EXPECT_EQ(m_calls[0].transaction, &doc.Transaction());
        EXPECT_EQ(m_calls[0].mayWiden, !bConstrain);
        EXPECT_EQ(m_calls[0].first, 0);
        // The range 0 to INT_MAX takes in all staves without the caller having to count them.
        EXPECT_EQ(m_calls[0].last, INT_MAX);
    }
}

TEST(ScoreMidiSideTest, AStaffKeepsItsColourUntilItIsDeleted)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    CPart* pPart = MakePart(doc, 3, 1);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pFirst = pManager->GetStaff(0);
    CStaff* pSecond = pManager->GetStaff(1);
    CStaff* pThird = pManager->GetStaff(2);
    IMidiScore& side = score;
    // A staff without a colour answers 0, which is also the answer for a foreign or null staff.
    EXPECT_EQ(side.GetStaffColour(pFirst), 0u);
    side.SetStaffColour(pFirst, 0x112233);
    // The middle staff is left out on purpose, to show that a colour does not spread to its
    // neighbours.
    side.SetStaffColour(pThird, 0x445566);
    EXPECT_EQ(side.GetStaffColour(pFirst), 0x112233u);
    EXPECT_EQ(side.GetStaffColour(pSecond), 0u);
    EXPECT_EQ(side.GetStaffColour(pThird), 0x445566u);
    // A staff of another score, or none, keeps nothing here.
    TestScoreDocument other;
    CStaff* pForeign = MakePart(other, 1, 1)->GetManager()->GetStaff(0);
    side.SetStaffColour(pForeign, 0x778899);
    side.SetStaffColour(nullptr, 0x778899);
    EXPECT_EQ(side.GetStaffColour(pForeign), 0u);
    EXPECT_EQ(side.GetStaffColour(nullptr), 0u);
    // A deleted staff's colour goes with it; the others stay.
    pFirst->Detach(nullptr);
    EXPECT_EQ(side.GetStaffColour(pFirst), 0u);
    EXPECT_EQ(side.GetStaffColour(pThird), 0x445566u);
}

} // namespace midisides_test
