// Voice columns of a vertical event (stems, rests, flags and accidentals)
// and the string and fret choice of tablature notes.
#include "ScoreTestSupport.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/VoiceColumns.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace bv;

namespace {

// The middle line of a five-line staff is kMid + 4.
constexpr std::int32_t kMid = 0x88000;

struct NoteInput
{
    int nOffset;
    bool bDisplaced = false;
    int nAccidental = 0;
};

ColumnChunk Stem(int nOrder, bool bUp, std::vector<NoteInput> notes, int nKind = 4)
{
    ColumnChunk chunk;
    chunk.nKind = ColumnChunk::KIND_STEM;
    chunk.nOrder = nOrder;
    chunk.bUp = bUp;
    chunk.nDurationKind = nKind;
    chunk.nLow = INT32_MAX;
    chunk.nHigh = INT32_MIN;
    for (const NoteInput& input : notes) {
        ColumnNote note;
        note.nPosition = kMid + input.nOffset;
        note.bDisplaced = input.bDisplaced;
        note.nAccidental = input.nAccidental;
        CNoteChunk::AccidentalMetrics(input.nAccidental, note.nAccidentalAbove, note.nAccidentalBelow,
                                      note.nAccidentalWidth);
        chunk.notes.push_back(note);
        chunk.nLow = std::min(chunk.nLow, note.nPosition);
        chunk.nHigh = std::max(chunk.nHigh, note.nPosition);
    }
    if (notes.empty())
        chunk.nLow = chunk.nHigh = 0;
    return chunk;
}

ColumnChunk Rest(int nOrder, int nOffset, int nKind)
{
    ColumnChunk chunk;
    chunk.nKind = ColumnChunk::KIND_REST;
    chunk.nOrder = nOrder;
    chunk.nDurationKind = nKind;
    chunk.nLow = chunk.nHigh = kMid + nOffset;
    return chunk;
}

std::vector<std::int32_t> Columns(std::vector<ColumnChunk>& chunks)
{
    VoiceColumnSolver solver;
    solver.Solve(chunks);
    std::vector<std::int32_t> columns;
    for (const ColumnChunk& chunk : chunks)
        columns.push_back(chunk.nColumn);
    return columns;
}

TEST(VoiceColumnSolverTest, AnUpStemWithTheSameChordGoesBeforeTheDownStem)
{
    // The chunks stay in voice order; the columns are what counts.
    std::vector<ColumnChunk> downFirst = {Stem(1, false, {{2}, {4}}), Stem(2, true, {{2}, {4}})};
    EXPECT_EQ(Columns(downFirst), (std::vector<std::int32_t>{1, 0}));
    std::vector<ColumnChunk> upFirst = {Stem(1, true, {{2}, {4}}), Stem(2, false, {{2}, {4}})};
    EXPECT_EQ(Columns(upFirst), (std::vector<std::int32_t>{0, 1}));
    // Another chord is not exchanged: the down stem keeps the first column.
    std::vector<ColumnChunk> otherChord = {Stem(1, false, {{2}, {4}}), Stem(2, true, {{2}, {5}})};
    EXPECT_EQ(Columns(otherChord), (std::vector<std::int32_t>{0, 1}));
}

TEST(VoiceColumnSolverTest, TheOrderByteDecidesBeforeTheVoiceSlot)
{
    std::vector<ColumnChunk> chunks = {Stem(5, true, {{2}, {4}}), Stem(1, true, {{3}})};
    EXPECT_EQ(Columns(chunks), (std::vector<std::int32_t>{1, 0}));
}

TEST(VoiceColumnSolverTest, ARestTakesTheRoomOfItsDurationKind)
{
    struct Case
    {
        int nKind;
        std::int32_t nAfterRest;
    };
    // The stem at 0 lands at rest column 1 + the rest's width.
    const Case cases[] = {{3, 9}, {2, 9}, {4, 5}, {6, 5}, {1, 7}, {9, 7}, {10, 3}};
    for (const Case& c : cases) {
        std::vector<ColumnChunk> chunks = {Stem(1, true, {{4}}), Rest(2, 6, c.nKind), Stem(3, false, {{6}})};
        EXPECT_EQ(Columns(chunks), (std::vector<std::int32_t>{0, 1, c.nAfterRest})) << "rest kind " << c.nKind;
    }
}

TEST(VoiceColumnSolverTest, EventsThatCannotBePlacedKeepColumnZero)
{
    std::vector<ColumnChunk> lone = {Rest(1, 4, 4)};
    lone[0].nColumn = 7;
    EXPECT_EQ(Columns(lone), (std::vector<std::int32_t>{0}));

    // One position only.
    std::vector<ColumnChunk> unison = {Stem(1, true, {{4}}), Stem(2, true, {{4}})};
    EXPECT_EQ(Columns(unison), (std::vector<std::int32_t>{0, 0}));

    // A stem without notes stops the layout of the whole event.
    std::vector<ColumnChunk> withEmpty = {Stem(1, false, {{2}, {4}}), Stem(2, true, {{3}, {5}}), Stem(3, true, {})};
    withEmpty[1].nColumn = 3;
    EXPECT_EQ(Columns(withEmpty), (std::vector<std::int32_t>{0, 0, 0}));
}

TEST(VoiceColumnSolverTest, AnUnbeamedFlagKeepsTheNextVoiceAway)
{
    struct Case
    {
        const char* name;
        int nKind;
        bool bBeamed;
        std::int32_t nUpwardEnd;
        std::int32_t nSecond;
    };
    const Case cases[] = {
        {"quarter", 4, false, kMid + 7, 0},
        {"eighth", 5, false, kMid + 7, 6},
        {"beamed_eighth", 5, true, kMid + 7, 0},
        {"short_stem", 5, false, kMid + 3, 0},
    };
    for (const Case& c : cases) {
        std::vector<ColumnChunk> chunks = {Stem(1, true, {{0}}, c.nKind), Stem(2, false, {{3}})};
        chunks[0].bBeamed = c.bBeamed;
        chunks[0].nUpwardEnd = c.nUpwardEnd;
        EXPECT_EQ(Columns(chunks)[1], c.nSecond) << c.name;
    }
}

TEST(VoiceColumnSolverTest, AHeadSharedWithADisplacedHeadMovesOneFurther)
{
    // The up stem's second is displaced to the right (column 4 there); the
    // down stem's head at the same place is the same head or another one.
    std::vector<ColumnChunk> same = {Stem(1, true, {{3}, {4, true}}), Stem(2, false, {{4}})};
    EXPECT_EQ(Columns(same), (std::vector<std::int32_t>{0, 5}));
    std::vector<ColumnChunk> other = {Stem(1, true, {{3}, {4, true}}), Stem(2, false, {{4, false, kAccidentalSharp}})};
    EXPECT_EQ(Columns(other), (std::vector<std::int32_t>{0, 4}));
}

TEST(VoiceColumnSolverTest, CloseAccidentalsStackLeftwards)
{
    struct Case
    {
        int nLower;
        int nUpper;
        std::int32_t nLowerColumn;
        std::int32_t nUpperColumn;
    };
    // Sharps reach three positions up and down and are 4 wide.
    const Case cases[] = {{2, 4, -5, -1}, {0, 5, -1, -1}, {0, 4, -5, -1}};
    for (const Case& c : cases) {
        std::vector<ColumnChunk> chunks = {
            Stem(1, true, {{c.nLower, false, kAccidentalSharp}, {c.nUpper, false, kAccidentalSharp}})};
        VoiceColumnSolver solver;
        solver.Solve(chunks);
        EXPECT_EQ(chunks[0].notes[0].nAccidentalColumn, c.nLowerColumn) << c.nLower << "/" << c.nUpper;
        EXPECT_EQ(chunks[0].notes[1].nAccidentalColumn, c.nUpperColumn) << c.nLower << "/" << c.nUpper;
    }
}

TEST(VoiceColumnSolverTest, AnAccidentalClearsTheLeftmostVoice)
{
    // The second voice stands in column 1, the first at 0: the accidental of
    // the second voice's note goes left of both.
    std::vector<ColumnChunk> chunks = {Stem(1, true, {{2}, {4}}),
                                       Stem(2, false, {{2}, {4, false, kAccidentalFlat}})};
    chunks[1].notes[1].nAccidentalColumn = 99;
    VoiceColumnSolver solver;
    solver.Solve(chunks);
    EXPECT_EQ(chunks[0].nColumn, 0);
    EXPECT_EQ(chunks[1].nColumn, 1);
    EXPECT_EQ(chunks[1].notes[1].nAccidentalColumn, -1);
}

TEST(VoiceColumnSolverTest, TheEventStoresColumnsInItsStemsAndNotes)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 4000);
    ASSERT_NE(pEvent, nullptr);
    auto stem = [&](int nSlot) {
        const std::uint32_t nId = ++doc.Counter();
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nId));
        return dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
    };
    auto note = [&](CStemChunk* pStem, std::int32_t nOffset, int nAccidental) {
        CNoteChunk* pNote = pStem->CreateNote(++doc.Counter());
        pNote->SetParam(kNoteParamPosition, kMid + nOffset);
        if (nAccidental)
            pNote->SetParam(kNoteParamAccidental, nAccidental);
        return pNote;
    };
    // Voice 1 points down, voice 2 up, with the same chord.
    CStemChunk* pDown = stem(0);
    CStemChunk* pUp = stem(1);
    ASSERT_TRUE(pDown && pUp);
    note(pDown, 2, 0);
    CNoteChunk* pFlat = note(pDown, 4, kAccidentalFlat);
    note(pUp, 2, 0);
    note(pUp, 4, 0);
    pDown->ApplyHeight(-CStemChunk::kDefaultStemLength);
    ASSERT_TRUE(pDown->IsStemDown());
    ASSERT_FALSE(pUp->IsStemDown());

    pEvent->RelayoutVoices();
    EXPECT_EQ(pUp->GetHorizontalShift(), 0);
    EXPECT_EQ(pDown->GetHorizontalShift(), 1);
    EXPECT_EQ(pFlat->GetAccidentalOffset(), -1);
}

// A lone element clears the columns an earlier layout left; a lone chord
// still gets its accidental column from the full layout.
TEST(VoiceColumnSolverTest, ALoneElementClearsOldColumnsAndALoneChordIsStillSolved)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> offsets; // empty: a rest
        std::int32_t nExpectedAccidentalColumn;
    };
    const Case cases[] = {
        {"rest", {}, 0},
        {"one head", {4}, 0},
        {"second with a flat", {3, 4}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scoretest::TestScoreDocument doc;
        CPart* pPart = scoretest::MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 4000);
        ASSERT_NE(pEvent, nullptr);
        const std::uint32_t nId = ++doc.Counter();
        int nSlot = 0;
        ASSERT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag(c.offsets.empty() ? "rest" : "stem"), 4, nId));
        auto* pElement = dynamic_cast<CDurationChunk*>(pEvent->FindChildById(nId));
        ASSERT_NE(pElement, nullptr);
        CNoteChunk* pFlat = nullptr;
        if (auto* pStem = dynamic_cast<CStemChunk*>(pElement)) {
            for (std::int32_t nOffset : c.offsets) {
                CNoteChunk* pNote = pStem->CreateNote(++doc.Counter());
                pNote->SetParam(kNoteParamPosition, kMid + nOffset);
                if (!pFlat) {
                    pNote->SetParam(kNoteParamAccidental, kAccidentalFlat);
                    pFlat = pNote;
                }
            }
            pStem->UpdateNoteRange();
            ASSERT_NE(pFlat, nullptr);
            pFlat->SetAccidentalOffset(5);
        }
        pElement->SetHorizontalShift(7);

        pEvent->RelayoutVoices();
        EXPECT_EQ(pElement->GetHorizontalShift(), 0);
        if (pFlat) {
            EXPECT_EQ(pFlat->GetAccidentalOffset(), c.nExpectedAccidentalColumn);
        }
    }
}

// A bar laid out while a thread ends, after the thread's kept solver
// buffers are gone (a score destroyed at exit does this), still gets its
// columns.
struct LateRelayout
{
    CVerticalEventChunk* pEvent = nullptr;
    CStemChunk* pDown = nullptr;
    int* pResult = nullptr;
    ~LateRelayout()
    {
        if (!pEvent)
            return;
        pDown->SetHorizontalShift(0);
        pEvent->RelayoutVoices();
        *pResult = pDown->GetHorizontalShift();
    }
};

TEST(VoiceColumnSolverTest, ABarLaidOutAsItsThreadEndsStillGetsItsColumns)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 4000);
    ASSERT_NE(pEvent, nullptr);
    CStemChunk* stems[2] = {};
    for (int nSlot = 0; nSlot < 2; ++nSlot) {
        const std::uint32_t nId = ++doc.Counter();
        int nAt = nSlot;
        ASSERT_TRUE(pEvent->AddNewDurationChunk(nAt, EnfTag("stem"), 4, nId));
        stems[nSlot] = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
        ASSERT_NE(stems[nSlot], nullptr);
        for (std::int32_t nOffset : {2, 4})
            stems[nSlot]->CreateNote(++doc.Counter())->SetParam(kNoteParamPosition, kMid + nOffset);
    }
    stems[0]->ApplyHeight(-CStemChunk::kDefaultStemLength);
    ASSERT_TRUE(stems[0]->IsStemDown());

    int nShiftAtEnd = -1;
    std::thread worker([&] {
        // Made before the thread's first layout, so it goes after the
        // thread's kept buffers.
        thread_local LateRelayout late;
        late.pEvent = pEvent;
        late.pDown = stems[0];
        late.pResult = &nShiftAtEnd;
        pEvent->RelayoutVoices();
    });
    worker.join();
    EXPECT_EQ(nShiftAtEnd, 1);
}

// --- tablature fingering ---

const std::vector<int> kGuitar = {40, 45, 50, 55, 59, 64};

TEST(TabFingeringTest, CostsAddFretsHandDistancePenaltiesAndSpread)
{
    struct Case
    {
        std::vector<int> strings;
        std::vector<int> frets;
        int nHand;
        int nCost;
    };
    const Case cases[] = {
        {{2}, {0}, 0, 0},
        {{1}, {5}, 0, 15},
        {{3, 4}, {1, 7}, 0, 617},
        {{3, 4}, {1, 4}, 0, 11},
        {{0}, {-1}, 0, 10000 + 1 - 1 - 1},
        {{0}, {13}, 0, 1000 + 26 + 13},
        {{2}, {15}, 0, 1000 + 30 + 15},
        {{3}, {15}, 0, 30 + 15},
        {{4}, {5}, 5, 5 + 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabFingeringSolver::Cost(c.strings, c.frets, c.nHand), c.nCost) << c.frets[0];
}

TEST(TabFingeringTest, AnOpenStringIsPreferred)
{
    const TabFingeringResult result = TabFingeringSolver::Solve({{50, 0}}, kGuitar, 0);
    EXPECT_EQ(result.strings, std::vector<int>{2});
    EXPECT_EQ(result.frets, std::vector<int>{0});
    EXPECT_EQ(result.nCost, 0);
    EXPECT_TRUE(result.deleted.empty());
}

TEST(TabFingeringTest, AChordTakesRisingStringsAndTheHandDecidesTies)
{
    // E minor: E and G on open strings, the E between on the D string.
    TabFingeringResult result = TabFingeringSolver::Solve({{64, 0}, {40, 0}, {52, 0}}, kGuitar, 0);
    EXPECT_EQ(result.strings, (std::vector<int>{5, 0, 2}));
    EXPECT_EQ(result.frets, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(result.nCost, 6);

    // A and F sharp: open A with hand 0; at hand 5 both fingerings cost the
    // same and the first in string order (low E, fifth fret) wins.
    result = TabFingeringSolver::Solve({{45, 0}, {54, 0}}, kGuitar, 0);
    EXPECT_EQ(result.strings, (std::vector<int>{1, 2}));
    EXPECT_EQ(result.frets, (std::vector<int>{0, 4}));
    result = TabFingeringSolver::Solve({{45, 0}, {54, 0}}, kGuitar, 5);
    EXPECT_EQ(result.strings, (std::vector<int>{0, 2}));
    EXPECT_EQ(result.frets, (std::vector<int>{5, 4}));
}

TEST(TabFingeringTest, SurplusNotesGoFromTheEndOfThePitchOrder)
{
    // Seven notes on six strings: the highest goes.
    TabFingeringResult result =
        TabFingeringSolver::Solve({{40, 0}, {45, 0}, {80, 0}, {50, 0}, {55, 0}, {59, 0}, {64, 0}}, kGuitar, 0);
    EXPECT_EQ(result.deleted, std::vector<int>{2});
    EXPECT_EQ(result.strings[2], -1);
    EXPECT_EQ(result.frets[0], 0);

    // A pitch no string reaches sorts after every other and goes first,
    // even below the lowest string.
    result = TabFingeringSolver::Solve({{30, 0}, {40, 0}, {45, 0}, {50, 0}, {55, 0}, {59, 0}, {64, 0}}, kGuitar, 0);
    EXPECT_EQ(result.deleted, std::vector<int>{0});
    EXPECT_EQ(result.strings[6], 5);

    // Equal pitches: the larger order value sorts first, the other goes.
    result = TabFingeringSolver::Solve({{40, 1}, {40, 5}}, {40}, 0);
    EXPECT_EQ(result.deleted, std::vector<int>{0});
    EXPECT_EQ(result.strings, (std::vector<int>{-1, 0}));

    // Without strings every note goes.
    result = TabFingeringSolver::Solve({{40, 0}}, {}, 0);
    EXPECT_EQ(result.deleted, std::vector<int>{0});
}

TEST(TabFingeringTest, TheStringsAreBoundedByTheTuning)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    // The default tuning: E A D G B E, an octave lower unless six lines.
    pMeasure->SetParam(MEASUREPARAM_LINE_COUNT, 6);
    EXPECT_EQ(TabFingeringSolver::OpenPitches(*pMeasure), (std::vector<int>{52, 57, 62, 67, 71, 76}));
    pMeasure->SetParam(MEASUREPARAM_LINE_COUNT, 4);
    EXPECT_EQ(TabFingeringSolver::OpenPitches(*pMeasure), (std::vector<int>{40, 45, 50, 55}));
    // A line count from a file does not make more strings than the tuning.
    pMeasure->SetParam(MEASUREPARAM_LINE_COUNT, 200);
    EXPECT_EQ(TabFingeringSolver::OpenPitches(*pMeasure).size(), 6u);
}

// The tablature side as a table: notes per event, fingerings recorded.
class TableTabNotes : public ITabFingeringNotes
{
public:
    void CollectNotes(CVerticalEventChunk& event, std::vector<Note>& notes) override
    {
        notes = m_notes[&event];
    }
    void StoreFingering(EditTransaction*, CNoteBaseChunk* pNote, int nFret, int nString) override
    {
        m_stored[pNote] = {nFret, nString};
    }

    std::map<const CVerticalEventChunk*, std::vector<Note>> m_notes;
    std::map<const CNoteBaseChunk*, std::pair<int, int>> m_stored;
};

TEST(TabFingeringTest, RunTakesTheHandFromThePreviousEvent)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    pMeasure->SetParam(MEASUREPARAM_LINE_COUNT, 6);
    CVerticalEventChunk* pFirst = InsertVerticalEvent(nullptr, pMeasure, 1000);
    CVerticalEventChunk* pSecond = InsertVerticalEvent(nullptr, pMeasure, 9000);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);

    // The measure's strings: 52 57 62 67 71 76.
    CNoteChunk a(++doc.Counter()), b(++doc.Counter()), c(++doc.Counter()), d(++doc.Counter());
    TableTabNotes table;
    table.m_notes[pFirst] = {{&a, 64, 0, 7}, {&b, 57, 0, 0}};
    table.m_notes[pSecond] = {{&c, 57, 0, 0}, {&d, 66, 0, 0}};
    ITabFingeringNotes* pOld = SetTabFingeringNotes(&table);

    // Hand 7, the smallest non-zero fret before: the tie goes to the lowest
    // string at fret 5.
    TabFingeringSolver::Run(nullptr, *pSecond, -1);
    EXPECT_EQ(table.m_stored[&c], (std::pair<int, int>{5, 0}));
    EXPECT_EQ(table.m_stored[&d], (std::pair<int, int>{4, 2}));
    // Hand 0: the open A string.
    TabFingeringSolver::Run(nullptr, *pSecond, 0);
    EXPECT_EQ(table.m_stored[&c], (std::pair<int, int>{0, 1}));
    EXPECT_EQ(table.m_stored[&d], (std::pair<int, int>{4, 2}));
    // No event before: hand 0.
    TabFingeringSolver::Run(nullptr, *pFirst, -1);
    EXPECT_EQ(table.m_stored[&b], (std::pair<int, int>{0, 1}));
    EXPECT_EQ(table.m_stored[&a], (std::pair<int, int>{2, 2}));

    SetTabFingeringNotes(pOld);
}

} // namespace
