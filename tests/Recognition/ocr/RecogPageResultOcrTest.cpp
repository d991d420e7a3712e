// The text interpreter writing into a real page result: the words of a line
// become chunks at the measure of the stave the cursor finds.
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/ocr/OcrInterpreter.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

namespace {

using namespace bv;

// Hands the interpreter results filled in by the test instead of reading a picture. The
// constructor puts the page result into the base class pointer, and the getters expose the public
// results, so a test writes lines and rows there before it calls Interpret.
class PageLineOcr : public DummyOcr
{
public:
    explicit PageLineOcr(IOcrPageResult* pResult) { m_pPageResult = pResult; }
    const TextLineResultList& GetLineResults() const override { return results.lineResults; }
    TextLineResultList& GetLineResults() override { return results.lineResults; }
    const TextLineInfoList& GetLinesInfo() const override { return results.linesInfo; }
    OcrResults results;
};

CharacterResult PageWord(const char* pszText, int left, int top, int right, int bottom)
{
    CharacterResult w;
    w.Recognized = pszText;
    w.rect = CRect(left, top, right, bottom);
    w.Group = 1;
    w.Line = 101;
    return w;
}

// Two separate staves (lines at 400-480 and 1000-1080), x 300 to 2300.
StaveList TwoSeparateStaves()
{
    StaveList list{};
    list.count = 2;
    for (int i = 0; i < 2; ++i) {
        StaveRecord& r = list.records[i];
        r.w[kSwSpacing] = 20;
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            // A sample is an x position, the number of lines, then one y per line. Both samples of
            // a stave get the same y values, so the stave is level; for i = 1 and l = 4 the y is
            // 400 + 600 + 80 = 1080.
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? 300 : 2300;
            p[1] = 5;
            for (int l = 0; l < 5; ++l)
                p[2 + l] = 400 + i * 600 + l * 20;
        }
    }
    return list;
}

TEST(RecogPageResultOcr, TheInterpreterAddsChunksAtTheStaveItFinds)
{
    CScore score;
    score.UseOwnIdCounter(0);
    CRecogPageResult result(&score, nullptr);
    result.StartPart();
    PageFormat format;
    format.SetSizeFromPixels(2550, 3300, 300);
    result.StartPage(CString(), 1, format, 300);
    result.AddSystems(TwoSeparateStaves());
    CSystemManager* pManager = result.GetPart()->GetManager();
    // Stops the test here if a system is lacking, because both systems are dereferenced below.
    ASSERT_EQ(pManager->GetSystemCount(), 2);

    // A tempo word above the second stave, then a dynamic and a crescendo
    // under it.
    PageLineOcr engine(&result);
    engine.results.lineResults.emplace_back();
    TextLineResult& line = engine.results.lineResults.back();
    // The bottom of this word, 980, is 20 pixels above the second stave but 500 below the first.
    // The two words after it start 20 pixels under the second stave's last line at 1080.
    line.results.push_back(PageWord("Allegro", 400, 940, 540, 980));
    line.results.push_back(PageWord("mf", 700, 1100, 740, 1130));
    line.results.push_back(PageWord("cresc.", 900, 1100, 1000, 1130));
    // The line's row: the tempo word goes to the first stave below it.
    TextLineInfo info;
    info.nLine = 101;
    // The row rectangle encloses all three words: left and top from "Allegro", right from
    // "cresc.", bottom from the two lower words.
    info.rcLine = CRect(400, 940, 1000, 1130);
    info.AnchorPoint = POINT{-1, 0};
    info.lineHeight = 30;
    engine.results.linesInfo.push_back(info);
    COcrInterpreter interpreter(engine);
    interpreter.Interpret(nullptr);

    const CMeasure* pFirst = pManager->GetSystem(0)->GetMeasure(0);
    const CMeasure* pSecond = pManager->GetSystem(1)->GetMeasure(0);
    // A word attached to the upper stave by mistake would show up here, even if the counts below
    // were still right.
    EXPECT_TRUE(pFirst->GetChunks().empty());
    int nTempo = 0;
    int nDynamic = 0;
    for (const CMeasureChunk* pChunk : pSecond->GetChunks()) {
        if (const auto* pTempo = dynamic_cast<const CTempoSymbolChunk*>(pChunk)) {
            ++nTempo;
            // The expected position is the word's left edge measured from the stave's left edge,
            // scaled from pixels: 400 gives 12192 and 300 gives 9144, so the offset is 3048. Each
            // term is divided on its own, in integers.
            EXPECT_EQ(pTempo->GetPosition(),
                      CRecogPageResult::MeasurePosition(pSecond, 400 * 9144 / 300 - 300 * 9144 / 300));
        }
        if (const auto* pDynamic = dynamic_cast<const CDynaSymbolChunk*>(pChunk)) {
            ++nDynamic;
            EXPECT_EQ(pDynamic->GetKind(), 7);
        }
    }
    EXPECT_EQ(nTempo, 1);
    EXPECT_EQ(nDynamic, 1);
    int nCrescendo = 0;
    // A crescendo is found through its ends: each end is a chunk of its own in the measure and
    // leads to the shared data. The cast on the data keeps ends of other long symbols out of the
    // count.
    for (const CMeasureChunk* pChunk : pSecond->GetChunks()) {
        if (const auto* pAnchor = dynamic_cast<const CLongChunkEnd*>(pChunk)) {
            if (dynamic_cast<const CCrescendoChunkData*>(pAnchor->GetData()))
                ++nCrescendo;
        }
    }
    EXPECT_EQ(nCrescendo, 2) << "both anchors of the crescendo";
}

} // namespace
