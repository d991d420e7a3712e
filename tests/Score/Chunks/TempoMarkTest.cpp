// Tempo elements: beat-unit arithmetic, metronome marks, tempo words and
// rubatos with their tempo in force, records, undoable edits, moves to a
// MIDI time and what the MIDI side reads through ITempoChange.
#include "Score/Chunks/ChunkTestSupport.h"

#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/TempoConversion.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Chunks/TempoChunks.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace bv;
using namespace chunktest;

namespace {

// Settings 1053-1060 and 1067 hold 200 + kind, so that a tempo read from
// the setting can be told from the kind's standard one.
class ScopedTempoSettings
{
public:
    // The owner is filled before it becomes the global application, so an element built afterwards
    // finds its settings in place. Kinds 1 to 8 sit at 1052 + kind, for example kind 5 at 1057
    // with 205; kind 9 breaks the sequence and sits at 1067 with 209.
    ScopedTempoSettings()
    {
        m_owner.CreateSettingSet(false);
        for (int k = 1; k <= 8; ++k)
            m_owner.RegisterInt(1052 + k, false, 200 + k);
        m_owner.RegisterInt(1067, false, 209);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // Puts back the application that was in force before, so nested scopes have to end in reverse
    // order, as local variables do by themselves.
    ~ScopedTempoSettings() { GetGlobalApp() = m_pOld; }
    ScopedTempoSettings(const ScopedTempoSettings&) = delete;
    ScopedTempoSettings& operator=(const ScopedTempoSettings&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// Records the events the elements ask the score-to-MIDI side to refresh.
class RecordingSynchroniser : public IScoreMidiSynchroniser
{
public:
    RecordingSynchroniser() { m_pPrevious = SetScoreMidiSynchroniser(this); }
    ~RecordingSynchroniser() override { SetScoreMidiSynchroniser(m_pPrevious); }
    bool BuildParts(CMidi*, IMidiScore*) override { return true; }
    void UpdateEventFromScore(CMidiTrackEvent* pEvent) override
    {
        // What a refresh reads: the tempo and the position of the element.
        auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
        // An event that is not a tempo event, or that has no element linked, is recorded with
        // tempo -1 and position -1.
        ITempoChange* pChunk = pTempo ? pTempo->GetTempoChunk() : nullptr;
        refreshed.push_back({pEvent, pChunk ? pChunk->GetTempo() : -1, pChunk ? pChunk->GetEventPosition() : -1});
    }

    // Tempo and position are copied at the moment of the request, so a test can prove that the
    // element already had its new value when it asked for the refresh.
    struct Refresh
    {
        CMidiTrackEvent* event;
        int tempo;
        std::int32_t position;
    };
    std::vector<Refresh> refreshed;

private:
    IScoreMidiSynchroniser* m_pPrevious = nullptr;
};

// Turns the tempo drawing calls into entries of the inherited calls list. An entry holds the name
// of the call, x, the vertical position (read back as pitch), a text and a style number; what goes
// into the last two differs from call to call.
class TempoDrawContext : public RecordingDrawContext
{
public:
    void DrawTempoSymbol(int x, int finePosition, int kind) override
    {
        calls.push_back({"word", x, finePosition, {}, kind});
    }
    void DrawTempoSymbolText(int x, int finePosition, const CString& text) override
    {
        calls.push_back({"text", x, finePosition, text.GetString(), 0});
    }
    void DrawTempoMark(int x, int finePosition, int noteKind, int dots, int beatsPerMinute) override
    {
        // Dots and tempo share the text field, because the one number field is taken by the note
        // kind: no dots at 96 reads "0/96".
        calls.push_back({"mark", x, finePosition, std::to_string(dots) + "/" + std::to_string(beatsPerMinute),
                         noteKind});
    }
    void DrawTempoRubato(int x, int finePosition, int perMille) override
    {
        calls.push_back({"rubato", x, finePosition, {}, perMille});
    }
};

class TempoMarkTest : public ChunkScore
{
protected:
    // Inserts with a null transaction, so the set-up leaves no undo group behind. The mark is
    // shown, and nTempo counts in the unit given, not in quarters.
    CTempoMarkChunk* Mark(CMeasure* pMeasure, std::int32_t nPosition, int nUnit, int nDots, int nTempo)
    {
        CTempoMarkChunk* pMark = InsertTempoMark(nullptr, pMeasure, nPosition, NewId());
        pMark->SetData(nUnit, nDots, nTempo, true);
        return pMark;
    }
    // SetTempo replaces the tempo the word got from its kind. Passing 0 with kind 9 leaves the
    // word following the score default.
    CTempoSymbolChunk* Word(CMeasure* pMeasure, std::int32_t nPosition, int nKind, int nTempo)
    {
        CTempoSymbolChunk* pWord = InsertTempoSymbol(nullptr, pMeasure, nKind, nPosition, NewId());
        pWord->SetTempo(nTempo);
        return pWord;
    }
    CTempoRubatoChunk* Rubato(CMeasure* pMeasure, std::int32_t nPosition, double dValue)
    {
        return InsertTempoRubato(nullptr, pMeasure, nPosition, NewId(), dValue);
    }
    // The history must hold at least one group, since the index is Count() - 1 and would be -1 on
    // an empty one.
    int LastGroupName() { return History().GetGroup(History().Count() - 1)->GetNameId(); }
};

} // namespace

// Checks the arithmetic under the tempo elements. A quarter is 0x4000 ticks, and the length of a
// unit is 0x40000 shifted right by it, so unit 3 gives 0x8000 and unit 18 gives 1. Unit 19 has
// nothing left and gives 0; units 0 and -2 count as a quarter.
TEST(TempoConversion, BeatUnitsDotsAndBothDirections)
{
    // Each dot adds half of what was added before: unit 4 with two dots is 0x4000 + 0x2000 +
    // 0x1000 = 0x7000. Halves below one tick add nothing, so 40 dots on unit 5 stop at 0x3FFF, one
    // short of double the length.
    const struct
    {
        int unit;
        int dots;
        int ticks;
    } units[] = {{4, 0, 0x4000}, {0, 0, 0x4000},  {-2, 0, 0x4000}, {3, 0, 0x8000}, {1, 0, 0x20000},
                 {5, 0, 0x2000}, {3, 1, 0xC000},  {4, 2, 0x7000},  {4, 3, 0x7800}, {18, 0, 1},
                 {18, 3, 1},     {19, 0, 0},      {40, 0, 0},      {5, 40, 0x3FFF}};
    for (const auto& c : units)
        EXPECT_EQ(BeatUnitTicks(c.unit, c.dots), c.ticks) << c.unit << "." << c.dots;

    // The quarter tempo is tempo x unit ticks / 0x4000, truncated. 40 dotted halves give 40 x
    // 0xC000 / 0x4000 = 120, and 121 eighths give 60 rather than 60.5.
    const struct
    {
        int unit;
        int dots;
        int tempo;
        int quarters;
    } tempi[] = {{3, 1, 40, 120}, {5, 0, 120, 60}, {5, 0, 121, 60}, {2, 0, 30, 120}, {19, 0, 100, 100}};
    for (const auto& c : tempi)
        EXPECT_EQ(TempoToQuarterTempo(c.unit, c.dots, c.tempo), c.quarters) << c.unit << "." << c.dots;
    // A dotted half lasts three quarters, so the way back divides by three. 90 gives 30 exactly,
    // but 100 gives 33, which converts forward to 99 and not to 100.
    EXPECT_EQ(QuarterTempoToTempo(90, 3, 1), 30);
    EXPECT_EQ(QuarterTempoToTempo(100, 3, 1), 33) << "truncated";
    EXPECT_EQ(QuarterTempoToTempo(90, 19, 0), 90) << "a unit of length 0 counts as a quarter";
    // Unit 1 is eight quarters long, so the product would leave the range of a 32-bit int; the
    // result stops at the largest value instead of wrapping.
    EXPECT_EQ(TempoToQuarterTempo(1, 0, 0x7FFFFFFF), 0x7FFFFFFF) << "held in range";
}

// A mark stores its tempo in its own unit, while GetTempo and ChangeTempo speak in quarters, so
// both convert. A change recomputes the number and leaves unit and dots alone.
TEST_F(TempoMarkTest, AMarksTempoInQuartersAndItsChangeKeepUnitAndDots)
{
    CTempoMarkChunk* pMark = Mark(Measure(0), 1000, 3, 1, 40);
    EXPECT_EQ(pMark->GetTempo(), 120);
    // No group is open here, so ChangeTempo opens and names one itself. 90 quarters become 90 / 3
    // = 30 dotted halves.
    pMark->ChangeTempo(&T(), 90);
    EXPECT_EQ(LastGroupName(), kUndoTempoMarkProperties);
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nUnit, 3);
    EXPECT_EQ(nDots, 1);
    EXPECT_EQ(nTempo, 30);
    EXPECT_EQ(pMark->GetTempo(), 90);
    ASSERT_TRUE(History().Undo());
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nTempo, 40);

    EXPECT_EQ(Mark(Measure(0), 2000, 5, 0, 120)->GetTempo(), 60);
    EXPECT_EQ(pMark->GetKindTool(nullptr), kToolTempoMark);
}

TEST_F(TempoMarkTest, MarkDataUndoRestoresAllFourValues)
{
    CTempoMarkChunk* pMark = Mark(Measure(0), 1000, 4, 0, 120);
    // The flag starts as false and the operation sets it to true, so a step that did not save the
    // flag would show after the undo.
    pMark->SetData(4, 0, 120, false);
    T().Begin(44164);
    T().Perform(new COpTempoMarkData(pMark, 4, 1, 80, true));
    T().End();
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(std::tuple(nUnit, nDots, nTempo, pMark->IsShown()), std::tuple(4, 1, 80, true));
    ASSERT_TRUE(History().Undo());
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(std::tuple(nUnit, nDots, nTempo, pMark->IsShown()), std::tuple(4, 0, 120, false));
}

TEST_F(TempoMarkTest, AMarkThatIsNotShownHasNoRectangleAndIsNotDrawnButSetsTheTempo)
{
    // 16384 is half of the 32768 steps of a bar, which puts the mark in the middle of the bar
    // width.
    CTempoMarkChunk* pMark = Mark(Measure(1), 16384, 4, 0, 96);
    pMark->StorePitch(0x8801000);
    HitRectPool pool;
    PoolIndexList list;
    pMark->BuildHitRect(pool, 500, 40, list, 0);
    ASSERT_EQ(list.size(), 1u);
    const ChunkHitRect& rect = pool[list[0]];
    // x = row x + the bar's whole width x position / 32768.
    const int x = 500 + kBarWidth / 2;
    // The rectangle reaches 20 to the left and 320 to the right of the anchor x. Its top is the
    // stored pitch, so StorePitch has to come before BuildHitRect.
    EXPECT_EQ(rect.left, x - 20);
    EXPECT_EQ(rect.right, x + 320);
    EXPECT_EQ(rect.top, 0x8801000);
    EXPECT_EQ(rect.bottom, 0x8801000 + 1536);
    EXPECT_EQ(rect.value, x);
    TempoDrawContext context;
    // The copy keeps a usable rectangle for the second Draw below, so that its empty result comes
    // from the shown flag and not from the lack of a rectangle.
    ChunkHitRect drawn = rect;
    pMark->Draw(context, drawn, 0, 0);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].what, "mark");
    EXPECT_EQ(context.calls[0].style, 4);
    EXPECT_EQ(context.calls[0].text, "0/96");

    pMark->SetData(4, 0, 96, false);
    PoolIndexList none;
    pMark->BuildHitRect(pool, 500, 40, none, 0);
    EXPECT_TRUE(none.empty());
    context.calls.clear();
    pMark->Draw(context, drawn, 0, 0);
    EXPECT_TRUE(context.calls.empty());
    EXPECT_EQ(pMark->GetTempo(), 96);
    EXPECT_FALSE(IsTempoMarkShown(pMark));

    // The rubato takes the same rectangle, always.
    CTempoRubatoChunk* pRubato = Rubato(Measure(1), 16384, -40);
    pRubato->StorePitch(0x8801000);
    PoolIndexList rubato;
    pRubato->BuildHitRect(pool, 500, 40, rubato, 0);
    ASSERT_EQ(rubato.size(), 1u);
    EXPECT_EQ(pool[rubato[0]].left, x - 20);
    EXPECT_EQ(pool[rubato[0]].bottom, 0x8801000 + 1536);
    context.calls.clear();
    pRubato->Draw(context, pool[rubato[0]], 0, 0);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].what, "rubato");
    EXPECT_EQ(context.calls[0].style, -40);
    // The rectangles leave the pool before it goes.
    pMark->ReleaseHitRects();
    pRubato->ReleaseHitRects();
}

TEST_F(TempoMarkTest, WordKindsTempiWidthsToolsAndDrawing)
{
    // Kinds are held to 1 to 9, so -3 behaves as 1 and 12 as 9. In the rows for kinds 1 to 8 the
    // tool is 16517 + kind, for example 16522 for kind 5. The standard 0 of kind 9 is no speed but
    // means that the score default applies.
    const struct
    {
        int kind;
        int clamped;
        int standard;
        int width;
        int tool;
    } cases[] = {{-3, 1, 60, 5, 16518}, {0, 1, 60, 5, 16518},  {3, 3, 80, 6, 16520},   {5, 5, 120, 6, 16522},
                 {6, 6, 110, 8, 16523}, {8, 8, 210, 10, 16525}, {9, 9, 0, 6, kToolATempo}, {12, 9, 0, 6, kToolATempo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The tempo is picked at construction, so this word, built before the settings exist, has
        // the standard one.
        CTempoSymbolChunk word(1, c.kind);
        EXPECT_EQ(word.GetKind(), c.clamped);
        EXPECT_EQ(word.GetTempoValue(), c.standard) << "no application";
        EXPECT_EQ(word.GetWidth(), c.width);
        EXPECT_EQ(word.GetKindTool(nullptr), c.tool);
        // Lasts until the end of this round of the loop, so the next round again starts without an
        // application. Kind 12 is held to 9 and reads 209.
        ScopedTempoSettings settings;
        EXPECT_EQ(CTempoSymbolChunk(2, c.kind).GetTempoValue(), 200 + c.clamped);
    }

    CTempoSymbolChunk word(1, 5);
    // With its own wording the width of a word is the number of characters, 8 here, instead of the
    // width of its kind.
    word.SetUncommonName("Vivace!!");
    EXPECT_TRUE(word.HasUncommonName());
    EXPECT_EQ(word.GetWidth(), 8);
    word.StorePitch(0x8800800);
    ChunkHitRect rect;
    rect.value = 700;
    TempoDrawContext context;
    word.Draw(context, rect, 0, 0);
    word.SetUncommonName("");
    EXPECT_EQ(word.GetWidth(), 6);
    word.Draw(context, rect, 0, 0);
    ASSERT_EQ(context.calls.size(), 2u);
    EXPECT_EQ(context.calls[0].what, "text");
    EXPECT_EQ(context.calls[0].text, "Vivace!!");
    EXPECT_EQ(context.calls[1].what, "word");
    EXPECT_EQ(context.calls[1].style, 5);
    EXPECT_EQ(context.calls[1].x, 700);
    EXPECT_EQ(context.calls[1].pitch, 0x8800800);
}

TEST_F(TempoMarkTest, ToolAnswersOfMarksAndWords)
{
    CTempoMarkChunk mark(1);
    CTempoSymbolChunk word(2, 5);
    // Delete goes by the tool: 0, kToolATempo, 16518 and 16525 reach both elements, 16528 reaches
    // the mark alone and 16529 neither. Insert is refused unless kToolModeHiddenShown is set as
    // well. Select and properties accept even a tool number such as 4711.
    const struct
    {
        std::uint32_t flags;
        int tool;
        bool mark;
        bool word;
    } cases[] = {{kToolModeDelete, 0, true, true},
                 {kToolModeDelete, kToolATempo, true, true},
                 {kToolModeDelete, 16518, true, true},
                 {kToolModeDelete, 16525, true, true},
                 {kToolModeDelete, 16528, true, false},
                 {kToolModeDelete, 16529, false, false},
                 {kToolModeInsert, 16522, false, false},
                 {kToolModeInsert | kToolModeHiddenShown, 0, true, true},
                 {kToolModeInsert, 0, false, false},
                 {kToolModeSelect, 4711, true, true},
                 {kToolModeProperties, 4711, true, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(mark.CanApplyTool(nullptr, c.flags, c.tool, false), c.mark) << c.flags << " " << c.tool;
        EXPECT_EQ(word.CanApplyTool(nullptr, c.flags, c.tool, false), c.word) << c.flags << " " << c.tool;
    }
    CTempoRubatoChunk rubato(3);
    EXPECT_FALSE(rubato.CanApplyTool(nullptr, kToolModeSelect, 0, false)) << "never matches a selection filter";
    EXPECT_EQ(rubato.GetKindTool(nullptr), 0);
}

// Kind 9 stores 0 and looks up the score default when it is read, converted to quarters, so a
// later default reaches a word that already exists: 50 halves read as 100.
TEST_F(TempoMarkTest, ATempoFollowsTheScoreDefault)
{
    CTempoSymbolChunk* pWord = Word(Measure(0), 100, 9, 0);
    m_doc.Score().ApplyDefaultTempo(ScoreTempo{4, 0, 72});
    EXPECT_EQ(pWord->GetTempo(), 72);
    m_doc.Score().ApplyDefaultTempo(ScoreTempo{3, 0, 50});
    EXPECT_EQ(pWord->GetTempo(), 100);
    T().Begin(44164);
    // The word now stores 66 and stops following the default, until undo puts the 0 back.
    pWord->ChangeTempo(&T(), 66);
    T().End();
    EXPECT_EQ(pWord->GetTempo(), 66);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pWord->GetTempoValue(), 0) << "undo gives back the default, not its value of the moment";
    EXPECT_EQ(pWord->GetTempo(), 100);
}

// The tempo of a rubato is base + (base x value + 500) / 1000; with 120 and 100 that is 120 +
// 12500 / 1000 = 132. ChangeTempo goes the other way, from an asked tempo to a value held between
// -150 and 150.
TEST_F(TempoMarkTest, ARubatoChangesTheTempoInForceAndAimsAtAskedTempi)
{
    Word(Measure(0), 4000, 5, 120);
    CTempoRubatoChunk* pRubato = Rubato(Measure(1), 2000, 100);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 120);
    EXPECT_EQ(pRubato->GetTempo(), 132);

    pRubato->ChangeTempo(&T(), 150);
    EXPECT_EQ(pRubato->GetValue(), 150) << "clamped";
    EXPECT_EQ(LastGroupName(), kUndoTempoRubatoProperties);
    pRubato->SetValue(0);
    pRubato->ChangeTempo(&T(), 132);
    // Asking for 132 settles at 95, although 100 gave 132 above, so do not expect the two
    // directions to round-trip exactly.
    EXPECT_EQ(pRubato->GetValue(), 95);
    // 20 would need about -833 per mille and stops at the lower limit. The Undo below goes back to
    // 95, so the two changes are separate groups.
    pRubato->ChangeTempo(&T(), 20);
    EXPECT_EQ(pRubato->GetValue(), -150);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(pRubato->GetValue(), 95);

    const int nGroups = History().Count();
    pRubato->ChangeTempo(&T(), pRubato->GetTempo());
    EXPECT_EQ(History().Count(), nGroups) << "the tempo it has already records nothing";

    // A base of 0 (a mark at tempo 0) changes nothing.
    Mark(Measure(1), 1000, 4, 0, 0);
    // The mark at 1000 lies between the word and the rubato at 2000, so its tempo 0 is the base.
    // No per mille value turns 0 into 90, so the value stays at 95 and no group is made.
    ASSERT_EQ(pRubato->RubatoBaseTempo(), 0);
    pRubato->ChangeTempo(&T(), 90);
    EXPECT_EQ(pRubato->GetValue(), 95);
    EXPECT_EQ(History().Count(), nGroups);
}

// The staves are searched together, ordered by bar first and then by position in the bar. If no
// word or mark lies before the rubato, the score default answers.
TEST_F(TempoMarkTest, TheBaseTempoIsTheLatestWordOrMarkStrictlyBeforeTheRubatoOnAnyStaff)
{
    m_doc.Score().ApplyDefaultTempo(ScoreTempo{4, 0, 88});
    CTempoRubatoChunk* pRubato = Rubato(Measure(1, 0), 9000, 0);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 88) << "nothing before it: the score default";

    Word(Measure(1, 0), 9000, 3, 80);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 88) << "a word at the same position is not seen";
    Word(Measure(2, 1), 100, 7, 180);
    Mark(Measure(1, 0), 9500, 4, 0, 99);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 88) << "later elements are not seen";

    Word(Measure(0, 0), 30000, 1, 60);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 60);
    Mark(Measure(0, 1), 100, 3, 0, 45);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 60) << "earlier in the bar than the word";
    // 8999 is the last position before the rubato at 9000, and its bar comes after that of the
    // word, so 45 halves = 90 quarters win.
    Mark(Measure(1, 1), 8999, 3, 0, 45);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 90) << "the other staff's mark is the latest";
    Rubato(Measure(1, 0), 8000, 150);
    EXPECT_EQ(pRubato->RubatoBaseTempo(), 90) << "rubatos do not count";

    // An element without a measure has no score to search or to ask for a default, so it uses a
    // constant. Its value is 0, hence the tempo equals the base.
    CTempoRubatoChunk loose(NewId());
    EXPECT_EQ(loose.RubatoBaseTempo(), kFallbackQuarterTempo);
    EXPECT_EQ(loose.GetTempo(), kFallbackQuarterTempo);
}

TEST_F(TempoMarkTest, InsertionsRecordAndUndo)
{
    CTempoMarkChunk* pMark = nullptr;
    CTempoRubatoChunk* pUp = nullptr;
    CTempoRubatoChunk* pDown = nullptr;
    CTempoSymbolChunk* pWord = nullptr;
    T().Begin(kUndoInsertTempoMark);
    pMark = InsertTempoMark(&T(), Measure(2), 300, NewId());
    // The fraction is cut toward zero on both sides: 12.9 gives 12 and -12.9 gives -12, where
    // rounding down would give -13.
    pUp = InsertTempoRubato(&T(), Measure(2), 400, NewId(), 12.9);
    pDown = InsertTempoRubato(&T(), Measure(2), 500, NewId(), -12.9);
    pWord = InsertTempoSymbol(&T(), Measure(2), 4, 600, NewId());
    T().End();
    ASSERT_NE(pMark, nullptr);
    ASSERT_NE(pUp, nullptr);
    ASSERT_NE(pDown, nullptr);
    ASSERT_NE(pWord, nullptr);
    EXPECT_EQ(pMark->GetTempo(), 120);
    EXPECT_TRUE(pMark->IsShown());
    EXPECT_EQ(pMark->GetPitch(), kTempoDefaultPitch);
    EXPECT_EQ(pUp->GetValue(), 12);
    EXPECT_EQ(pDown->GetValue(), -12);
    EXPECT_EQ(pWord->GetKind(), 4);
    EXPECT_EQ(pWord->GetPosition(), 600);
    // The ids are taken before the undo, because the four pointers must not be used once the
    // elements have left the measure.
    const std::uint32_t ids[] = {pMark->GetId(), pUp->GetId(), pDown->GetId(), pWord->GetId()};
    ASSERT_TRUE(History().Undo());
    for (std::uint32_t nId : ids)
        EXPECT_EQ(Measure(2)->FindChunkById(nId), nullptr) << nId;
    ASSERT_TRUE(History().Redo());
    auto* pAgain = dynamic_cast<CTempoRubatoChunk*>(Measure(2)->FindChunkById(ids[1]));
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetValue(), 12);
}

TEST_F(TempoMarkTest, DeletingAndUndoingRestoresEveryValue)
{
    CTempoMarkChunk* pMark = Mark(Measure(0), 1000, 5, 2, 144);
    pMark->SetData(5, 2, 144, false);
    pMark->StorePitch(0x8801400);
    pMark->SetHidden(true);
    CTempoSymbolChunk* pWord = Word(Measure(0), 2000, 9, 0);
    pWord->SetUncommonName("Tempo I");
    pWord->StorePitch(0x8800400);
    pWord->SetHidden(true);
    CTempoRubatoChunk* pRubato = Rubato(Measure(0), 3000, -70);
    pRubato->StorePitch(0x8800C00 + 512);
    const std::uint32_t nMark = pMark->GetId(), nWord = pWord->GetId(), nRubato = pRubato->GetId();

    // With no group open, the mark and the word each open and name their own. The test gives the
    // rubato's Delete a group instead, so three groups stand in the history and three undos
    // follow.
    EXPECT_TRUE(pMark->Delete(&T()));
    EXPECT_EQ(LastGroupName(), kUndoRemoveTempoMark);
    EXPECT_TRUE(pWord->Delete(&T()));
    EXPECT_EQ(LastGroupName(), kUndoDeleteSymbol);
    T().Begin(44164);
    EXPECT_TRUE(pRubato->Delete(&T()));
    T().End();
    for (std::uint32_t nId : {nMark, nWord, nRubato})
        EXPECT_EQ(Measure(0)->FindChunkById(nId), nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(History().Undo());

    auto* pMark2 = dynamic_cast<CTempoMarkChunk*>(Measure(0)->FindChunkById(nMark));
    ASSERT_NE(pMark2, nullptr);
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark2->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(std::tuple(nUnit, nDots, nTempo, pMark2->IsShown()), std::tuple(5, 2, 144, false));
    EXPECT_EQ(pMark2->GetPitch(), 0x8801400);
    EXPECT_TRUE(pMark2->IsHidden());
    EXPECT_EQ(pMark2->GetPosition(), 1000);

    auto* pWord2 = dynamic_cast<CTempoSymbolChunk*>(Measure(0)->FindChunkById(nWord));
    ASSERT_NE(pWord2, nullptr);
    EXPECT_EQ(pWord2->GetKind(), 9);
    // The 0 has to come back as 0; a word restored with the default of the moment would no longer
    // follow the score.
    EXPECT_EQ(pWord2->GetTempoValue(), 0);
    EXPECT_STREQ(pWord2->GetUncommonName(), "Tempo I");
    EXPECT_EQ(pWord2->GetPitch(), 0x8800400);
    EXPECT_TRUE(pWord2->IsHidden());

    auto* pRubato2 = dynamic_cast<CTempoRubatoChunk*>(Measure(0)->FindChunkById(nRubato));
    ASSERT_NE(pRubato2, nullptr);
    EXPECT_EQ(pRubato2->GetValue(), -70);
    EXPECT_EQ(pRubato2->GetPitch(), 0x8800C00 + 512);

    // Without undo history the elements simply go.
    EXPECT_TRUE(pMark2->Delete(nullptr));
    EXPECT_EQ(Measure(0)->FindChunkById(nMark), nullptr);
}

TEST_F(TempoMarkTest, AWordPastesWithPitchTextAndTempo)
{
    CTempoSymbolChunk* pWord = Place(new CTempoSymbolChunk(NewId(), 2), Measure(0), 1000);
    pWord->SetTempo(0);
    pWord->SetUncommonName("Largo assai");
    pWord->StorePitch(0x8801800);
    CPasteAssociationsMap associations;
    PasteOptions options;
    T().Begin(44164);
    pWord->PasteInto(Measure(1, 1), &T(), associations, &options, 700);
    T().End();
    // The copy is found through the map, which leads from the id of the source to the new element.
    // Its position is the source's plus the shift, 1000 + 700 = 1700.
    auto* pCopy = dynamic_cast<CTempoSymbolChunk*>(associations.Find(pWord->GetId()));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetMeasure(), Measure(1, 1));
    EXPECT_EQ(pCopy->GetPosition(), 1700);
    EXPECT_EQ(pCopy->GetKind(), 2);
    EXPECT_EQ(pCopy->GetTempoValue(), 0);
    EXPECT_STREQ(pCopy->GetUncommonName(), "Largo assai");
    EXPECT_EQ(pCopy->GetWidth(), 11);
    EXPECT_EQ(pCopy->GetPitch(), 0x8801800);
}

TEST(TempoRecords, RecordsReadBackAndOlderMarksAreShown)
{
    RegisterScoreModelClasses();
    CTempoMarkChunk mark(5);
    // 300 does not fit into one byte, so reading it back also covers the two-byte tempo of the
    // record.
    mark.SetData(2, 1, 300, false);
    mark.SetHidden(true);
    auto marks = ReadRecords(RecordOf(mark), 586);
    ASSERT_EQ(marks.size(), 1u);
    auto* pMark = dynamic_cast<CTempoMarkChunk*>(marks[0].get());
    ASSERT_NE(pMark, nullptr);
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(std::tuple(nUnit, nDots, nTempo, pMark->IsShown(), pMark->IsHidden()),
              std::tuple(2, 1, 300, false, true));

    // Version 521: no hidden byte in the base body, no shown byte; the
    // body's own hidden byte still counts.
    auto old = ReadRecords(MakeRecord("temk", 6,
                                      [](EnfStreamWriter& w) {
                                          w.WriteU32(0);
                                          w.WriteI32(1200);
                                          w.WriteI32(0x8800C00);
                                          // Unit 5, no dots, tempo 90, then the hidden byte. 90
                                          // eighths are 45 quarters, the tempo expected below.
                                          w.WriteU8(5);
                                          w.WriteU8(0);
                                          w.WriteU16(90);
                                          w.WriteU8(1);
                                      }),
                           521);
    ASSERT_EQ(old.size(), 1u);
    auto* pOld = dynamic_cast<CTempoMarkChunk*>(old[0].get());
    ASSERT_NE(pOld, nullptr);
    EXPECT_TRUE(pOld->IsShown());
    EXPECT_TRUE(pOld->IsHidden());
    EXPECT_EQ(pOld->GetTempo(), 45);

    CTempoSymbolChunk word(7, 6);
    // Kind 6 has the standard tempo 110, so a 0 after reading can only come from the record.
    word.SetTempo(0);
    word.SetUncommonName("Allegretto grazioso");
    word.SetHidden(true);
    auto words = ReadRecords(RecordOf(word), 586);
    ASSERT_EQ(words.size(), 1u);
    auto* pWord = dynamic_cast<CTempoSymbolChunk*>(words[0].get());
    ASSERT_NE(pWord, nullptr);
    EXPECT_EQ(pWord->GetKind(), 6);
    EXPECT_EQ(pWord->GetTempoValue(), 0);
    EXPECT_STREQ(pWord->GetUncommonName(), "Allegretto grazioso");
    EXPECT_TRUE(pWord->IsHidden());
    pWord->AfterLoad();
    EXPECT_EQ(pWord->GetWidth(), 19);

    CTempoRubatoChunk rubato(8);
    rubato.SetValue(-123);
    auto rubatos = ReadRecords(RecordOf(rubato), 586);
    ASSERT_EQ(rubatos.size(), 1u);
    auto* pRubato = dynamic_cast<CTempoRubatoChunk*>(rubatos[0].get());
    ASSERT_NE(pRubato, nullptr);
    EXPECT_EQ(pRubato->GetValue(), -123);
}

// The lane from 0x7FF900 to 0x800F00 has 5632 steps for 300 per mille, about 19 steps for one.
// 2816 steps above the lower end is therefore 0, and positions outside are held at the ends.
TEST(TempoRubatoLane, VerticalValuesMapOntoThePerMilleRange)
{
    const std::pair<int, int> cases[] = {{0x7FF900, -150}, {0x800F00, 150}, {0x7FF900 + 2816, 0},
                                         {0x700000, -150}, {0x900000, 150}};
    for (const auto& [position, value] : cases)
        EXPECT_EQ(RubatoPercentFromPosition(position), value) << std::hex << position;
    // The round trip may be off by one, because both directions work in whole numbers.
    for (int value : {-150, -95, 0, 37, 150})
        EXPECT_NEAR(RubatoPercentFromPosition(RubatoPositionFromPercent(value)), value, 1) << value;
    EXPECT_EQ(RubatoPositionFromPercent(400), 0x800F00);
}

TEST(TempoMidiSide, SettersRefreshTheMidiTempoEventWhichReadsTheElement)
{
    scoretest::TestScoreDocument doc;
    CPart* pPart = scoretest::MakePart(doc, 1, 1);
    CMeasure* pMeasure = pPart->GetManager()->GetSystem(0)->GetMeasure(0);
    // Installed before the elements are made, yet the insertions leave no entry because no event
    // is linked at that time; the two entries below come from the two setters.
    RecordingSynchroniser sync;
    CTempoMarkChunk* pMark = InsertTempoMark(nullptr, pMeasure, 0, ++doc.Counter());
    CTempoSymbolChunk* pWord = InsertTempoSymbol(nullptr, pMeasure, 5, 16384, ++doc.Counter());
    CMidiTempo markEvent(1);
    CMidiTempo wordEvent(2);
    markEvent.LinkTempoChunk(pMark);
    wordEvent.LinkTempoChunk(pWord);

    pMark->SetData(3, 1, 40, true);
    pWord->SetTempo(132);
    ASSERT_EQ(sync.refreshed.size(), 2u);
    EXPECT_EQ(sync.refreshed[0].event, &markEvent);
    EXPECT_EQ(sync.refreshed[0].tempo, 120);
    EXPECT_EQ(sync.refreshed[0].position, 0);
    EXPECT_EQ(sync.refreshed[1].event, &wordEvent);
    EXPECT_EQ(sync.refreshed[1].tempo, 132);
    EXPECT_EQ(sync.refreshed[1].position, 0x2A000 / 2) << "half of a bar without time signature";

    // A rubato's event follows its value.
    CTempoRubatoChunk* pRubato = InsertTempoRubato(nullptr, pMeasure, 24576, ++doc.Counter(), 0);
    // The rubato at 24576 comes after the word at 16384, so its base is the word's 132 and not the
    // mark's 120.
    CMidiTempo rubatoEvent(3);
    rubatoEvent.LinkTempoChunk(pRubato);
    pRubato->SetValue(-100);
    ASSERT_EQ(sync.refreshed.size(), 3u);
    EXPECT_EQ(sync.refreshed[2].event, &rubatoEvent);
    // 132 + (132 x -100 + 500) / 1000, truncated toward zero.
    EXPECT_EQ(sync.refreshed[2].tempo, 120) << "the word before it, slowed by 100 per mille";

    // A tempo set on the MIDI side goes back through the element, undoably.
    doc.Transaction().Begin(44164);
    // The event counts in microseconds per quarter: 60000000 / 90 = 666666, which turns back into
    // 90 quarters a minute.
    wordEvent.SetTempo(&doc.Transaction(), 60000000 / 90);
    doc.Transaction().End();
    EXPECT_EQ(pWord->GetTempoValue(), 90);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pWord->GetTempoValue(), 132);
    markEvent.SetTempo(&doc.Transaction(), 60000000 / 60);
    int nUnit = 0, nDots = 0, nTempo = 0;
    pMark->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nTempo, 20) << "60 quarters in dotted halves";
}

// MoveToTime takes a MIDI system and a time within it. The time becomes a position as time x 32768
// / bar length, so a quarter of the 0x2A000 long bar gives 8192.
TEST(TempoMidiSide, MovingToATimeChangesMeasureAndPosition)
{
    scoretest::TestScoreDocument doc;
    doc.EnableMidi();
    CPart* pPart = scoretest::MakePart(doc, 2, 3);
    auto measure = [pPart](int nBar, int nStaff) { return pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); };
    CMidiSystem* pThird = pPart->GetManager()->GetSystem(2)->GetMidiSystem();
    ASSERT_NE(pThird, nullptr);
    CTempoSymbolChunk* pWord = InsertTempoSymbol(nullptr, measure(0, 1), 5, 100, ++doc.Counter());
    const std::uint32_t nId = pWord->GetId();

    pWord->MoveToTime(nullptr, measure(0, 1)->GetSystem()->GetMidiSystem(), 0x2A000 / 4);
    EXPECT_EQ(pWord->GetMeasure(), measure(0, 1));
    EXPECT_EQ(pWord->GetPosition(), 8192);

    doc.Transaction().Begin(44164);
    // Measure and position change within one group, so a single Undo returns both. Three quarters
    // of the bar is position 24576.
    pWord->MoveToTime(&doc.Transaction(), pThird, 0x2A000 * 3 / 4);
    doc.Transaction().End();
    EXPECT_EQ(pWord->GetMeasure(), measure(2, 1)) << "the same staff in the bar of that system";
    EXPECT_EQ(pWord->GetPosition(), 24576);
    ASSERT_TRUE(doc.History().Undo());
    // Undo leads back to 8192 and not to 100, since the first move was made without a transaction
    // and is not in the history.
    auto* pBack = dynamic_cast<CTempoSymbolChunk*>(measure(0, 1)->FindChunkById(nId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetPosition(), 8192);
}
