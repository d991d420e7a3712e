// The arpeggio collector: pieces chained into arpeggios, the staves each
// reaches, the limit of 100, and the attachment to chords of a real page
// result, linked across the staves of a system.
#include "ScopedRecogSettings.h"

#include "Recognition/Recognizers/Marks/Arpeggios.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Score.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace h102farp {

using namespace bv;

// A piano system: staves with top lines 400 and 600, spacing 20, columns
// 300 to 2300.
StaveList PianoStaves()
{
    StaveList list{};
    list.count = 2;
    for (int i = 0; i < 2; ++i) {
        StaveRecord& r = list.records[i];
        r.w[kSwSystem] = i == 0 ? 4 : 0;
        r.w[kSwClosing] = i == 0 ? 4 : 8;
        r.w[kSwBrace] = i == 0 ? 4 : 8;
        r.w[kSwSpacing] = 20;
        r.w[kSwLeft] = 300;
        r.w[kSwRight] = 2300;
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? 300 : 2300;
            p[1] = 5;
            for (int l = 0; l < 5; ++l)
                p[2 + l] = 400 + 200 * i + 20 * l;
        }
    }
    return list;
}

struct ArpeggioPage
{
    recogtest::ScopedSettings settings;
    StaveList staves = PianoStaves();
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    CPageRecognizer rec;
    ArpeggioCollector arpeggios{&rec};

    ArpeggioPage()
    {
        score.UseOwnIdCounter(0);
        result = std::make_unique<CRecogPageResult>(&score, nullptr);
        result->StartPart();
        PageFormat format;
        format.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(CString(), 1, format, 300);
        result->AddSystems(staves);
        rec.SetPage(2550, 3300, 300);
        rec.m_pStaveList = &staves;
    }
    ~ArpeggioPage() { rec.m_pStaveList = nullptr; }
    // A chord of one note (its head's rectangle) in stave k.
    CVerticalEventChunk* Chord(int k, const CRect& head)
    {
        if (!result->SeekMeasure(0, k))
            return nullptr;
        CStemChunk* pStem = result->AddStem(0, head.right, 4, 0, true, nullptr);
        if (!pStem || !result->AddNote(0x84, 0, 0, head))
            return nullptr;
        return pStem->GetVerticalEvent();
    }
};

TEST(ArpeggioCollector, PiecesChainUpAndDownIntoOneArpeggio)
{
    ArpeggioPage p;
    // Width 6: tolerance 12.
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(990, 445, 996, 480), 0));
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(991, 485, 997, 520), 0)); // 5 below
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(989, 400, 995, 440), 0)); // 5 above
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(990, 540, 996, 560), 0)); // 20 below: a new one
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(1010, 400, 1016, 444), 0)); // lefts 20 apart: new
    ASSERT_EQ(3, p.arpeggios.Count());
    EXPECT_EQ(CRect(990, 400, 996, 520), p.arpeggios.Arpeggio(0));
    EXPECT_DOUBLE_EQ(12.0, p.arpeggios.HorizontalTolerance());
    // Within stave 0; one reaching below the lower stave's top line also
    // reaches stave 1, one above stave 0's bottom line found near stave 1
    // starts at stave 0.
    EXPECT_EQ(0, p.arpeggios.FirstStave(0));
    EXPECT_EQ(0, p.arpeggios.LastStave(0));
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(1500, 420, 1506, 620), 0));
    EXPECT_EQ(1, p.arpeggios.LastStave(3));
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(1700, 470, 1706, 700), 1));
    EXPECT_EQ(0, p.arpeggios.FirstStave(4));
    EXPECT_EQ(1, p.arpeggios.LastStave(4));
}

TEST(ArpeggioCollector, TheHundredAndFirstArpeggioIsRefused)
{
    ArpeggioPage p;
    for (int i = 0; i < ArpeggioCollector::kMaxArpeggios; ++i)
        ASSERT_TRUE(p.arpeggios.AddPiece(CRect(300 + 20 * i, 400, 306 + 20 * i, 440), 0));
    EXPECT_FALSE(p.arpeggios.AddPiece(CRect(2400, 400, 2406, 440), 0));
    EXPECT_EQ(ArpeggioCollector::kMaxArpeggios, p.arpeggios.Count());
    // A piece continuing one of them is still taken.
    EXPECT_TRUE(p.arpeggios.AddPiece(CRect(300, 445, 306, 480), 0));
    EXPECT_EQ(CRect(300, 400, 306, 480), p.arpeggios.Arpeggio(0));
}

TEST(ArpeggioCollector, AnArpeggioThroughTwoStavesLinksItsChunks)
{
    ArpeggioPage p;
    CVerticalEventChunk* pUpper = p.Chord(0, CRect(1000, 430, 1015, 450));
    CVerticalEventChunk* pLower = p.Chord(1, CRect(1000, 630, 1015, 650));
    ASSERT_NE(pUpper, nullptr);
    ASSERT_NE(pLower, nullptr);
    ASSERT_TRUE(p.arpeggios.AddPiece(CRect(990, 410, 996, 560), 0));
    ASSERT_TRUE(p.arpeggios.AddPiece(CRect(990, 565, 996, 660), 1));
    ASSERT_EQ(1, p.arpeggios.Count());
    EXPECT_TRUE(p.arpeggios.Emit(*p.result, 0));
    ASSERT_NE(pUpper->GetArpeggio(), nullptr);
    ASSERT_NE(pLower->GetArpeggio(), nullptr);
    EXPECT_EQ(pUpper->GetArpeggio()->GetLower(), pLower->GetArpeggio());
    EXPECT_EQ(pLower->GetArpeggio()->GetUpper(), pUpper->GetArpeggio());
    // Emitting empties the collection.
    EXPECT_EQ(0, p.arpeggios.Count());
}

TEST(ArpeggioCollector, OnlyAChordCloseToTheRightGetsTheArpeggio)
{
    struct Case
    {
        const char* name;
        CRect head;
        bool attached;
    };
    // Arpeggio 990..996 (tolerance 12): a chord must start less than 18
    // from its right edge and end right of it, and overlap it vertically.
    const Case cases[] = {
        {"close", CRect(1000, 430, 1015, 450), true},
        {"just under 1.5 tolerances", CRect(1013, 430, 1028, 450), true},
        {"1.5 tolerances right", CRect(1014, 430, 1029, 450), false},
        {"below the arpeggio", CRect(1000, 500, 1015, 520), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArpeggioPage p;
        CVerticalEventChunk* pChord = p.Chord(0, c.head);
        ASSERT_NE(pChord, nullptr);
        ASSERT_TRUE(p.arpeggios.AddPiece(CRect(990, 410, 996, 470), 0));
        EXPECT_TRUE(p.arpeggios.Emit(*p.result, 0));
        EXPECT_EQ(pChord->GetArpeggio() != nullptr, c.attached);
    }
}

TEST(ArpeggioCollector, ThePagesResetEmptiesItAndAPageWithoutSystemsEmitsNothing)
{
    ArpeggioPage p;
    p.rec.CreateLocators(&p.rec.m_runPage, nullptr, &p.rec);
    ASSERT_TRUE(p.rec.m_pArpeggios->AddPiece(CRect(990, 410, 996, 470), 0));
    p.rec.m_pStaveList = nullptr;
    p.rec.ResetPage();
    EXPECT_EQ(0, p.rec.m_pArpeggios->Count());

    CScore score;
    CRecogPageResult empty(&score, nullptr);
    EXPECT_FALSE(p.arpeggios.Emit(empty, 0));
}

} // namespace h102farp
