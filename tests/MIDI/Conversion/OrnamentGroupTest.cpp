// Ornaments placed in a score through the score model play through their
// MIDI groups: a trill alternates the written note with its upper neighbour.
#include "ConversionTestSupport.h"

#include "MIDI/Conversion/MidiOrnamentGroups.h"
#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TrillChunk.h"

namespace {

using namespace bv;

class OrnamentGroups : public convtest::PerformanceGroupTest
{
protected:
    // A trill over the note's event only.
    CTrillChunkData* Trill(CNoteChunk* pNote, int nBar)
    {
        const std::int32_t nAt = pNote->GetStem()->GetVerticalEvent()->GetPosition();
        T().Begin(0);
        CTrillChunkData* pTrill = InsertTrill(&T(), Measure(nBar), nAt - 1, Measure(nBar), nAt + 1);
        T().End();
        Edited();
        return pTrill;
    }

    // Keys and played lengths along the ornament links from the note.
    static std::vector<std::pair<int, int>> Played(CMidiNote* pNote)
    {
        std::vector<std::pair<int, int>> played;
        for (CMidiNote* p = pNote; p && played.size() < 64; p = p->GetNextOrnamentNote())
            played.emplace_back(p->GetKey(), p->GetPlayedDuration());
        return played;
    }
};

TEST_F(OrnamentGroups, ATrillOnAQuarterAlternatesTheWrittenNoteWithItsUpperNeighbour)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    CTrillChunkData* pTrill = Trill(pNote, 0);
    ASSERT_NE(pTrill, nullptr);
    auto* pGroup = dynamic_cast<CMidiTrill*>(pTrill->GetMidiTrill());
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetScorePartner(), pTrill);
    ASSERT_EQ(pTrill->GetValue(), 8);

    CMidiNote* pMidi = MidiOf(pNote);
    const std::vector<std::pair<int, int>> expected = {{60, 15}, {62, 15}, {60, 15}, {62, 15},
                                                       {60, 15}, {62, 15}, {60, 15}, {62, 15}};
    EXPECT_EQ(Played(pMidi), expected);
    // The written pair stays; the generated notes belong to the group.
    EXPECT_EQ(pMidi->GetNotatedDuration(), 120);
    EXPECT_EQ(pMidi->GetGeneratingGroup(), nullptr);
    EXPECT_EQ(pGroup->GetGenerated().size(), 7u);
    int nTime = pMidi->GetPlayTime();
    for (CMidiNote* p = pMidi->GetNextOrnamentNote(); p; p = p->GetNextOrnamentNote()) {
        nTime += 15;
        EXPECT_EQ(p->GetPlayTime(), nTime);
        EXPECT_EQ(p->GetGeneratingGroup(), pGroup);
        EXPECT_EQ(p->GetMeasure(), MidiMeasure(0));
    }

    // Rendering again reuses the notes.
    CMidiMeasure::QueueUpdate(MidiMeasure(0), false);
    MidiMeasure(0)->FlushPendingUpdates(true);
    EXPECT_EQ(Played(MidiOf(pNote)), expected);
    EXPECT_EQ(pGroup->GetGenerated().size(), 7u);
}

TEST_F(OrnamentGroups, ATrillWithoutARateLeavesTheNoteAsWritten)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    CTrillChunkData* pTrill = Trill(pNote, 0);
    ASSERT_NE(pTrill, nullptr);
    pTrill->SetValue(0);
    MidiMeasure(0)->FlushPendingUpdates(true);
    auto* pGroup = dynamic_cast<CMidiTrill*>(pTrill->GetMidiTrill());
    ASSERT_NE(pGroup, nullptr);
    EXPECT_TRUE(pGroup->GetGenerated().empty());
    EXPECT_EQ(Played(MidiOf(pNote)), (std::vector<std::pair<int, int>>{{60, 120}}));
}

TEST_F(OrnamentGroups, DeletingTheTrillRestoresThePlainNoteAndUndoBringsTheTrillBack)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    CTrillChunkData* pTrill = Trill(pNote, 0);
    ASSERT_NE(pTrill, nullptr);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_doc.History().Undo());
        Edited();
        MidiMeasure(0)->FlushPendingUpdates(true);
        EXPECT_EQ(Played(MidiOf(pNote)), (std::vector<std::pair<int, int>>{{60, 120}}));
        int nGenerated = 0;
        for (CMidiTrackEvent* p : MidiMeasure(0)->GetEvents())
            nGenerated += p->GetGeneratingGroup() ? 1 : 0;
        EXPECT_EQ(nGenerated, 0);
        ASSERT_TRUE(m_doc.History().Redo());
        Edited();
        MidiMeasure(0)->FlushPendingUpdates(true);
        EXPECT_EQ(Played(MidiOf(pNote)).size(), 8u);
    }
}

TEST_F(OrnamentGroups, MordentsAndTurnsPlayTheirNeighboursAfterAShortenedWrittenNote)
{
    struct Case
    {
        int kind;
        std::vector<std::pair<int, int>> played;
    } const cases[] = {
        // d = 120 / 8: written, neighbour, written for the rest.
        {kArticulationMordent, {{60, 15}, {62, 15}, {60, 90}}},
        {kArticulationInvertedMordent, {{60, 15}, {59, 15}, {60, 90}}},
        // d = 120 / 5: written, lower, written, upper, written.
        {kArticulationTurn, {{60, 24}, {59, 24}, {60, 24}, {62, 24}, {60, 24}}},
    };
    Attach();
    int nBeat = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CNoteChunk* pNote = Note(0, 0.25 * nBeat++, 128, 60);
        ASSERT_NE(pNote, nullptr);
        T().Begin(0);
        dynamic_cast<CStemChunk*>(pNote->GetStem())->SetArticulation(&T(), c.kind, false);
        T().End();
        Edited();
        EXPECT_EQ(Played(MidiOf(pNote)), c.played);
        EXPECT_EQ(MidiOf(pNote)->GetNotatedDuration(), 120);
        // Rendering again reuses the generated notes.
        CMidiMeasure::QueueUpdate(MidiMeasure(0), false);
        Edited();
        EXPECT_EQ(Played(MidiOf(pNote)), c.played);
    }
    int nGenerated = 0;
    for (CMidiTrackEvent* p : MidiMeasure(0)->GetEvents())
        nGenerated += p->GetGeneratingGroup() && p->GetStatus() == MIDI_STATUS_NOTE_ON ? 1 : 0;
    EXPECT_EQ(nGenerated, 2 + 2 + 4);
}

TEST_F(OrnamentGroups, ANoteWithATrillAndAMordentIsPlayedByTheOneThatJoinedFirst)
{
    Attach();
    CNoteChunk* pNote = Note(0, 0.0, 128, 60);
    ASSERT_NE(Trill(pNote, 0), nullptr);
    T().Begin(0);
    dynamic_cast<CStemChunk*>(pNote->GetStem())->SetArticulation(&T(), kArticulationMordent, false);
    T().End();
    Edited();
    EXPECT_EQ(Played(MidiOf(pNote)).size(), 8u);
    EXPECT_EQ(Played(MidiOf(pNote))[1], (std::pair<int, int>{62, 15}));
}

} // namespace
