// The per-event operations of a measure: what each reaches, that it leaves
// the rest alone, and that undo restores the measure.
#include "MeasureTextBuilder.h"
#include "ScoreFileTestSupport.h"
#include "ScoreTestSupport.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace measureeventtable_test {

using namespace bv;
using scorefiletest::Bytes;
using scorefiletest::SaveScore;
using measuretext::VoiceCounts;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// One part of one staff and one bar; the measure built from the text.
struct Fixture
{
    // The initialisers build on one another: the part needs doc, the staff needs the part, the
    // measure needs the staff, and the built chunks need the measure. Members are initialised in
    // the order they are declared, so moving one of them below would read a pointer before it is
    // set.
    explicit Fixture(const char* pText)
        : pPart(MakePart(doc, 1, 1)), pStaff(pPart->GetManager()->GetStaff(0)), pMeasure(pStaff->GetMeasure(0)),
          built(measuretext::BuildMeasure(pMeasure, pText, doc.Counter()))
    {
    }

    // Runs the edit in one recorded group.
    void Recorded(const std::function<void(EditTransaction*)>& edit)
    {
        // All changes made inside the edit fall into one step, so a single Undo takes back
        // everything, even when the edit calls several operations.
        doc.Transaction().Begin(0);
        edit(&doc.Transaction());
        doc.Transaction().End();
    }

    // The numbers are positions in the fixture's text: for "v0:q@0 v1:q@0 v0:q@8000", index 2 is
    // the stem at 8000.
    void Select(const std::vector<int>& indices)
    {
        for (int i : indices)
            built.chunks[static_cast<std::size_t>(i)]->Select();
    }

    // Index of each chunk in the token order, by address.
    int IndexOf(const CDurationChunk* pChunk) const
    {
        for (std::size_t i = 0; i < built.chunks.size(); ++i) {
            if (built.chunks[i] == pChunk)
                return static_cast<int>(i);
        }
        // Returned for a chunk that the text did not build, so an unexpected chunk shows up in a
        // comparison as -1.
        return -1;
    }

    TestScoreDocument doc;
    CPart* pPart;
    CStaff* pStaff;
    CMeasure* pMeasure;
    measuretext::Built built;
};

// --- which voice chunks each form reaches -------------------------------------------------------

TEST(MeasureEventTableTest, EachVoiceFormReachesOnlyItsChunks)
{
    using Form = std::function<void(CStaff*, EditTransaction*, const CMeasure::VoiceChunkOperation&)>;
    struct Case
    {
        const char* name;
        Form form;
        // Indices in the order the operation visits them; the vector comparison checks that order
        // as well as the set. Stem 0 is unselected, so only the last form reaches it, and rest 1
        // is selected, so only the middle form does.
        std::vector<int> reached;
    };
    // Chunks 0 stem, 1 rest (one event), 2 stem, 3 rest, 4 stem; 1, 2 and 4
    // are selected.
    const Case cases[] = {
        {"selected stems", [](CStaff* s, EditTransaction* t, const auto& op) { s->ForSelectedStems(t, op); }, {2, 4}},
        {"selected stems and rests",
         [](CStaff* s, EditTransaction* t, const auto& op) { s->ForVoiceChunks(t, op); },
         {1, 2, 4}},
        {"every stem", [](CStaff* s, EditTransaction* t, const auto& op) { s->ForStemsWith(t, op); }, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the selection and the recorded indices from carrying
        // over.
        Fixture f("v0:q@0 v1:qr@0 v0:q@8000 v0:qr@16000 v0:q@24000");
        f.Select({1, 2, 4});
        std::vector<int> reached;
        // The operation only notes which chunk it was given and changes nothing, so no transaction
        // is needed.
        c.form(f.pStaff, nullptr, [&](EditTransaction*, CDurationChunk& chunk) { reached.push_back(f.IndexOf(&chunk)); });
        EXPECT_EQ(reached, c.reached) << c.name;
    }
}

TEST(MeasureEventTableTest, AVoicePairIsTheFirstTwoSelectedVoicesOfAnEvent)
{
    Fixture f("v0:q@0 v1:q@0 v2:q@0 v0:q@8000 v1:q@8000 v0:q@16000");
    // The first event has voices 0, 1 and 2 with only the last two selected, so its pair must skip
    // the unselected first voice and give 1 and 2. Taking the event's first two voices regardless
    // of selection would give 0 and 1.
    f.Select({1, 2, 3, 5});
    std::vector<std::pair<int, int>> pairs;
    f.pStaff->ForSelectedVoicePairs(nullptr, [&](EditTransaction*, CDurationChunk& a, CDurationChunk& b) {
        pairs.emplace_back(f.IndexOf(&a), f.IndexOf(&b));
    });
    // The second event has one selected voice, the third only one voice.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 2}}));
}

TEST(MeasureEventTableTest, ADurationParameterReachesOnlyStemsOrRestsAndUndoes)
{
    Fixture f("v0:q@0 v1:qr@0 v0:q@8000");
    const Bytes before = SaveScore(f.doc.Score());
    // The two flags choose between stems and rests. With false and then true only the rest, chunk
    // 1, takes the value, although stem 0 stands in the same event.
    f.Recorded([&](EditTransaction* t) { f.pMeasure->ChangeVoiceChunks(t, kParamFermata, 1, false, true); });
    EXPECT_EQ(f.built.chunks[0]->GetParam(kParamFermata), 0);
    EXPECT_EQ(f.built.chunks[1]->GetParam(kParamFermata), 1);
    EXPECT_EQ(f.built.chunks[2]->GetParam(kParamFermata), 0);
    ASSERT_TRUE(f.doc.History().Undo());
    EXPECT_EQ(SaveScore(f.doc.Score()), before);
}

// --- stems ---------------------------------------------------------------------------------------

TEST(MeasureEventTableTest, StemsInSlotsOneAndThreeFlipUnlessBeamed)
{
    Fixture f("v0:q@0 v1:q@0 v2:q@0 v3:q@0 v1:q@8000");
    // The casts to a stem hold because the text contains only stems and no rests. The same
    // positive height everywhere makes each flip visible as a change of sign.
    for (CDurationChunk* pChunk : f.built.chunks)
        static_cast<CStemChunk*>(pChunk)->ApplyHeight(1000);
    measuretext::TestBeam beam(++f.doc.Counter());
    // The stem at 8000 is in slot 1 and would flip if it had no beam. The beam is attached before
    // the bytes are saved, so the saved state already includes it.
    static_cast<measuretext::TestStem*>(f.built.chunks[4])->beam = &beam;
    static_cast<CStemChunk*>(f.built.chunks[4])->SetBeamLink(&beam);
    const Bytes before = SaveScore(f.doc.Score());
    f.Recorded([&](EditTransaction* t) { f.pMeasure->FlipEvenVoiceStems(t); });
    // Stems 1 and 3 change sign, 0 and 2 are in the other slots, and 4 is kept at 1000 by its
    // beam.
    const std::int32_t expected[] = {1000, -1000, 1000, -1000, 1000};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<CStemChunk*>(f.built.chunks[i])->GetStemLength(), expected[i]) << "stem " << i;
    ASSERT_TRUE(f.doc.History().Undo());
    EXPECT_EQ(SaveScore(f.doc.Score()), before);
    // The beam is declared after the fixture and so is destroyed before it; the link is taken off
    // while both still exist.
    static_cast<CStemChunk*>(f.built.chunks[4])->SetBeamLink(nullptr);
}

// --- merging and splitting selected events ------------------------------------------------------

TEST(MeasureEventTableTest, SelectedEventsMergeIntoTheEventBeforeAndUndo)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<int> selected;
        // Voice counts of the events left in the measure, in order. {2, 1} means that the first
        // two events became one and the third is untouched.
        std::vector<int> voices;
        // Whether the edit should leave an undo step; the result of Undo is compared with it
        // directly.
        bool changes;
    };
    // In the full-event case the first event already has four voices, so the stem at 8000 stays
    // where it is. It then takes in the selected stem at 16000, which gives {4, 2}. With 0 and 2
    // selected nothing merges, because the unselected event between them breaks the run.
    const Case cases[] = {
        {"two neighbours", "v0:q@0 v0:q@8000 v0:q@16000", {0, 1}, {2, 1}, true},
        {"a run of three", "v0:q@0 v0:q@8000 v0:q@16000", {0, 1, 2}, {3}, true},
        {"an unselected event between", "v0:q@0 v0:q@8000 v0:q@16000", {0, 2}, {1, 1, 1}, false},
        {"a full event takes no more", "v0:q@0 v1:q@0 v2:q@0 v3:q@0 v0:q@8000 v0:q@16000", {0, 4, 5}, {4, 2}, true},
        {"nothing selected", "v0:q@0 v0:q@8000", {}, {1, 1}, false},
    };
    for (const Case& c : cases) {
        Fixture f(c.text);
        f.Select(c.selected);
        const Bytes before = SaveScore(f.doc.Score());
        f.Recorded([&](EditTransaction* t) { f.pStaff->MergeSelectedVoices(t); });
        EXPECT_EQ(VoiceCounts(f.pMeasure), c.voices) << c.name;
        // An edit that changes nothing leaves no undo step.
        ASSERT_EQ(f.doc.History().Undo(), c.changes) << c.name;
        // Holds for both kinds of case: either the undo restored the measure or there was nothing
        // to take back.
        EXPECT_EQ(SaveScore(f.doc.Score()), before) << c.name;
    }
}

TEST(MeasureEventTableTest, SelectedVoicesSpreadIntoEventsOfTheirOwnAndUndo)
{
    struct Case
    {
        const char* name;
        std::vector<int> selected;
        // Both voices and one voice give the same {1, 1, 2}: a pair needs only one new event,
        // since the other voice can keep the original one.
        std::vector<int> voices;
        bool changes;
    };
    // One event of two voices, then an event of two voices left alone.
    const Case cases[] = {
        {"both voices", {0, 1}, {1, 1, 2}, true},
        {"one voice", {1}, {1, 1, 2}, true},
        {"nothing selected", {}, {2, 2}, false},
    };
    for (const Case& c : cases) {
        // The second event starts at 16000, which leaves room after the first for the new event,
        // and it stays unselected to show that the split does not spread.
        Fixture f("v0:q@0 v1:q@0 v0:q@16000 v1:q@16000");
        f.Select(c.selected);
        const Bytes before = SaveScore(f.doc.Score());
        f.Recorded([&](EditTransaction* t) { f.pStaff->SplitSelectedVoices(t); });
        EXPECT_EQ(VoiceCounts(f.pMeasure), c.voices) << c.name;
        ASSERT_EQ(f.doc.History().Undo(), c.changes) << c.name;
        EXPECT_EQ(SaveScore(f.doc.Score()), before) << c.name;
    }
}

// --- symbols -----------------------------------------------------------------------------------

TEST(MeasureEventTableTest, SymbolValuesChangeOnlyForTheirKindAndUndo)
{
    Fixture f("v0:q@0 v0:q@8000");
    // There are two dynamic symbols and two tempo marks of different kinds, so each change below
    // has one symbol to reach and one to leave alone.
    CDynaSymbolChunk* pPiano = InsertDynamicSymbol(nullptr, f.pMeasure, 3, 100);
    CDynaSymbolChunk* pForte = InsertDynamicSymbol(nullptr, f.pMeasure, 5, 200);
    auto* pAllegro = new CTempoSymbolChunk(++f.doc.Counter(), 4);
    auto* pLento = new CTempoSymbolChunk(++f.doc.Counter(), 2);
    f.pMeasure->AddChunk(pAllegro);
    f.pMeasure->AddChunk(pLento);
    CArpeggioChunk* pArpeggio = InsertArpeggio(nullptr, f.built.events[1], 1);
    ASSERT_TRUE(pPiano && pForte && pArpeggio);
    const int nForte = pForte->GetVolume();
    const int nLento = pLento->GetTempo();
    // The old values must differ from the new ones, or an operation that reached the wrong symbol
    // or none at all could go unnoticed.
    ASSERT_NE(nForte, 33);
    ASSERT_NE(nLento, 151);
    ASSERT_NE(pArpeggio->GetSpread(), 96);
    const Bytes before = SaveScore(f.doc.Score());
    // Three separate operations share one group, so the single Undo below has to restore dynamics,
    // tempo and arpeggio together.
    f.Recorded([&](EditTransaction* t) {
        f.pStaff->ChangeDynamicSymbols(t, 3, 33);
        f.pStaff->ChangeTempoMarks(t, 4, 151);
        f.pStaff->ChangeArpeggios(t, 96);
    });
    EXPECT_EQ(pPiano->GetVolume(), 33);
    EXPECT_EQ(pForte->GetVolume(), nForte) << "another kind";
    EXPECT_EQ(pAllegro->GetTempo(), 151);
    EXPECT_EQ(pLento->GetTempo(), nLento) << "another kind";
    EXPECT_EQ(pArpeggio->GetSpread(), 96);
    ASSERT_TRUE(f.doc.History().Undo());
    EXPECT_EQ(SaveScore(f.doc.Score()), before);
}

// Values by chunk id; a change is stored where the test sees it.
class StoredValues : public IChunkValueServices
{
public:
    // Installs this object as the value service and keeps the one it replaces, which the
    // destructor puts back. The map is declared before m_pOld and so already exists when the
    // object is registered. Instances must be nested in scope for the right service to come back.
    StoredValues() : m_pOld(SetChunkValueServices(this)) {}
    ~StoredValues() override { SetChunkValueServices(m_pOld); }
    std::int32_t GetValue(const CMeasureChunk& chunk) const override
    {
        // A chunk that was never changed reads as 0, and looking it up adds no entry, so the map
        // holds only what ChangeValue stored.
        const auto it = values.find(chunk.GetId());
        return it == values.end() ? 0 : it->second;
    }
    // Ignores the transaction, so a change kept here is not part of any undo step.
    void ChangeValue(EditTransaction*, CMeasureChunk& chunk, std::int32_t nValue) override
    {
        values[chunk.GetId()] = nValue;
    }

    std::map<std::uint32_t, std::int32_t> values;

private:
    IChunkValueServices* m_pOld;
};

TEST(MeasureEventTableTest, AChunkPropertyGoesToTheTagsChunksOrOnlyTheSelectedOnes)
{
    for (const bool bSelectedOnly : {false, true}) {
        Fixture f("v0:q@0");
        // Adds a chunk with the given tag and position to the measure and returns it, so that the
        // test can select it and look up its id.
        auto add = [&](const char* pTag, std::int32_t nAt) {
            auto* pChunk = new CMeasureChunk(++f.doc.Counter(), EnfTag(pTag));
            pChunk->StorePosition(nAt);
            f.pMeasure->AddChunk(pChunk);
            return pChunk;
        };
        CMeasureChunk* pPlain = add("guch", 100);
        CMeasureChunk* pSelected = add("guch", 200);
        // Selected but with another tag, so it must be left out in both rounds: being selected
        // does not replace the match on the tag.
        CMeasureChunk* pOther = add("text", 300);
        pSelected->Select();
        pOther->Select();
        // Created after the chunks are set up and destroyed at the end of each round, so the
        // second round starts with an empty map.
        StoredValues values;
        f.pStaff->SetChunkProperty(nullptr, EnfTag("guch"), bSelectedOnly, 7);
        // The whole map is compared, so an extra entry fails as surely as a missing one. With
        // bSelectedOnly false two ids hold 7; with true only the selected chunk's id does.
        std::map<std::uint32_t, std::int32_t> expected{{pSelected->GetId(), 7}};
        if (!bSelectedOnly)
            expected[pPlain->GetId()] = 7;
        EXPECT_EQ(values.values, expected) << bSelectedOnly;
    }
}

// --- lyrics ---------------------------------------------------------------------------------------

TEST(MeasureEventTableTest, LyricLinesBeyondTheCountGoAndUndoBringsThemBack)
{
    Fixture f("v0:q@0 v0:q@8000");
    const char* texts[] = {"la", "li", "lo"};
    // The first event gets three lines and the second only one, so a limit of 1 cuts the first and
    // finds the second already within it.
    for (int nLine = 0; nLine < 3; ++nLine)
        f.built.events[0]->SetLyric(MakeLyric(CString(texts[nLine]), 0, nLine), nLine);
    f.built.events[1]->SetLyric(MakeLyric(CString("da"), 0, 0), 0);
    const Bytes before = SaveScore(f.doc.Score());
    f.Recorded([&](EditTransaction* t) { f.pMeasure->TruncateLyrics(t, 1); });
    EXPECT_EQ(f.built.events[0]->GetLyricCount(), 1);
    EXPECT_EQ(f.built.events[1]->GetLyricCount(), 1);
    // The line that stays must be the first, "la"; the counts alone would not show which lines
    // were removed.
    EXPECT_EQ(CString(f.built.events[0]->GetLyric(0).m_strText), CString("la"));
    ASSERT_TRUE(f.doc.History().Undo());
    EXPECT_EQ(f.built.events[0]->GetLyricCount(), 3);
    // The count above shows that three lines are back, and the bytes show that their texts and
    // places are back as well.
    EXPECT_EQ(SaveScore(f.doc.Score()), before);
}

} // namespace measureeventtable_test
