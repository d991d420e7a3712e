// Per-event operations reached from a measure and from the whole score:
// lyric lines, the voices' arrangement and arpeggios.
#include "MeasureTextBuilder.h"
#include "ScoreFileTestSupport.h"
#include "ScoreTestSupport.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace measureeventrouting_test {

using namespace bv;
using scorefiletest::Bytes;
using scorefiletest::SaveScore;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Bars and staves are counted from zero; each bar is one system of the part, which holds a measure
// per staff.
CMeasure* MeasureOf(CPart* pPart, int nBar, int nStaff = 0)
{
    return pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff);
}

std::vector<std::string> LyricTexts(const CVerticalEventChunk* pEvent)
{
    std::vector<std::string> texts;
    for (int i = 0; i < pEvent->GetLyricCount(); ++i) {
        const LyricEntry entry = pEvent->GetLyric(i);
        // An empty entry becomes "-" instead of being skipped, so a text's place in the result is
        // still its line number. An event without lyrics gives an empty vector.
        texts.push_back(entry.m_bEmpty ? "-" : entry.m_strText.GetString());
    }
    return texts;
}

TEST(MeasureEventRoutingTest, EveryEventTakesTheLyricOnTheEntrysLineAndUndoRestoresTheBytes)
{
    struct Case
    {
        const char* name;
        LyricEntry entry;
        std::vector<std::vector<std::string>> lyrics;
    };
    // Before: "la" "li" / "da" / nothing.
    const Case cases[] = {
        {"a filled second line", MakeLyric(CString("do"), ' ', 1), {{"la", "do"}, {"da", "do"}, {"-", "do"}}},
        {"an emptied first line", MakeLyric(CString(""), ' ', 0), {{"-", "li"}, {}, {}}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CMeasure* pMeasure = MeasureOf(MakePart(doc, 1, 1), 0);
        const measuretext::Built built =
            measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000 v0:q@16000", doc.Counter());
        // These lyrics are set outside a transaction, so undoing the edit below returns to this
        // state and not to events without lyrics.
        built.events[0]->SetLyric(MakeLyric(CString("la"), ' ', 0), 0);
        built.events[0]->SetLyric(MakeLyric(CString("li"), ' ', 1), 1);
        built.events[1]->SetLyric(MakeLyric(CString("da"), ' ', 0), 0);
        const Bytes before = SaveScore(doc.Score());

        doc.Transaction().Begin(0);
        pMeasure->ChangeLyrics(&doc.Transaction(), c.entry);
        doc.Transaction().End();
        for (std::size_t e = 0; e < 3; ++e)
            EXPECT_EQ(LyricTexts(built.events[e]), c.lyrics[e]) << c.name << ", event " << e;
        const Bytes after = SaveScore(doc.Score());
        // Proves that the edit reached the saved score; without it the undo comparison could pass
        // on an edit that did nothing.
        EXPECT_NE(after, before) << c.name;

        ASSERT_TRUE(doc.History().Undo()) << c.name;
        EXPECT_EQ(SaveScore(doc.Score()), before) << c.name;
        ASSERT_TRUE(doc.History().Redo()) << c.name;
        EXPECT_EQ(SaveScore(doc.Score()), after) << c.name;
    }
}

TEST(MeasureEventRoutingTest, RefreshingTheScoreArrangesTheVoicesOfEveryPartAgain)
{
    // The middle line of a five-line staff is kMiddle + 4.
    constexpr std::int32_t kMiddle = 0x88000;
    TestScoreDocument doc;
    MakePart(doc, 1, 1);
    CPart* pSecond = MakePart(doc, 2, 2);
    // The event sits in the second part, second bar and second staff, so a refresh that stopped at
    // the first part, bar or staff would miss it.
    CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, MeasureOf(pSecond, 1, 1), 4000);
    ASSERT_NE(pEvent, nullptr);
    // Adds a stem to the given voice slot, finds it again by the id it was created with, and gives
    // it two notes, one on the middle line and one two position units away from it.
    auto stem = [&](int nSlot) {
        const std::uint32_t nId = ++doc.Counter();
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 4, nId));
        auto* pStem = dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
        for (const std::int32_t nOffset : {2, 4})
            pStem->CreateNote(++doc.Counter())->SetParam(kNoteParamPosition, kMiddle + nOffset);
        return pStem;
    };
    // The same chord pointing down in voice 1 and up in voice 2.
    CStemChunk* pDown = stem(0);
    CStemChunk* pUp = stem(1);
    // A negative height turns the stem down; the other stem keeps the direction it was created
    // with.
    pDown->ApplyHeight(-CStemChunk::kDefaultStemLength);
    pEvent->RelayoutVoices();
    // Fixes the arrangement that the refresh must reproduce later: the upward stem stays in place
    // and the downward one moves aside by 1.
    ASSERT_EQ(pUp->GetHorizontalShift(), 0);
    ASSERT_EQ(pDown->GetHorizontalShift(), 1);

    // Both shifts are set to values that differ from the arranged 1 and 0, so the final checks
    // pass only if the refresh works them out again.
    pDown->SetHorizontalShift(0);
    pUp->SetHorizontalShift(3);
    doc.Score().RefreshVerticalEvents();
    EXPECT_EQ(pUp->GetHorizontalShift(), 0);
    EXPECT_EQ(pDown->GetHorizontalShift(), 1);
}

TEST(MeasureEventRoutingTest, TheScoresArpeggiosOfEveryPartChangeInTheCallersOneStep)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 1, 2);
    CPart* pSecond = MakePart(doc, 2, 1);
    std::vector<CArpeggioChunk*> arpeggios;
    // One measure is in the second bar of the first part and the other on the second staff of the
    // second part, so the change has to reach across parts, bars and staves.
    for (CMeasure* pMeasure : {MeasureOf(pFirst, 1), MeasureOf(pSecond, 0, 1)}) {
        const measuretext::Built built = measuretext::BuildMeasure(pMeasure, "v0:q@0 v0:q@8000", doc.Counter());
        arpeggios.push_back(InsertArpeggio(nullptr, built.events[1], 1));
        ASSERT_NE(arpeggios.back(), nullptr);
        // The starting spread must differ from 96, or the checks after the change and after the
        // undo would mean nothing.
        ASSERT_NE(arpeggios.back()->GetSpread(), 96);
    }
    const Bytes before = SaveScore(doc.Score());

    // The caller opens and closes the group; the score only adds its changes to the transaction it
    // is handed.
    doc.Transaction().Begin(0);
    doc.Score().ChangeArpeggios(&doc.Transaction(), 96);
    doc.Transaction().End();
    for (const CArpeggioChunk* pArpeggio : arpeggios)
        EXPECT_EQ(pArpeggio->GetSpread(), 96);
    // The count is exactly 1 also because the arpeggios were inserted with a null transaction,
    // which left no step of their own.
    ASSERT_EQ(doc.History().Count(), 1) << "both parts change in one step";
    const Bytes after = SaveScore(doc.Score());

    ASSERT_TRUE(doc.History().Undo());
    for (const CArpeggioChunk* pArpeggio : arpeggios)
        EXPECT_NE(pArpeggio->GetSpread(), 96);
    EXPECT_EQ(SaveScore(doc.Score()), before);
    ASSERT_TRUE(doc.History().Redo());
    EXPECT_EQ(SaveScore(doc.Score()), after);
}

} // namespace measureeventrouting_test
