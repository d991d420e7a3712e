// The number of a drawn tuplet bracket read by Tesseract through the
// recognizer's word engine, from the seed to the tuplet.
#include "DrawnPage.h"
#include "KitEngines.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/ScopedRecogSettings.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

namespace tuplettesseract {

using namespace bv;

// Sets up by hand what the tuplet search needs from a page: settings, ink, runs, one stave and the
// line locator. The stave record is filled in directly, so stave detection plays no part in the
// result.
TEST(TupletTesseract, ABracketsDrawnNumberIsReadFromTheInk)
{
    ocrtest::EngineChoice engine(2); // Tesseract
    recogtest::ScopedSettings settings;
    settings.Values().values[kSettingTupletRecognition] = 1;

    ocrtest::DrawnPage page(1000, 600);
    page.Staff(100, 900, 150, 20);
    // A bar from x 300 to 421 with a hook 19 pixels long at each end, the right one at 419 to 421.
    // The digit stands below the bar, above the staff that begins at y 150.
    page.Box(300, 100, 121, 2);
    page.Box(300, 100, 2, 19);
    page.Box(419, 100, 2, 19);
    page.Text(350, 133, "3", 34);
    const OcrPageImages images = page.Images();
    ASSERT_NE(images.bilevel, nullptr);

    StaveList staves{};
    staves.count = 1;
    StaveRecord& r = staves.records[0];
    r.w[kSwSpacing] = 20;
    r.w[kSwColumnBlack] = 10;
    r.w[kSwLeft] = 100;
    r.w[kSwRight] = 900;
    r.w[kSwSampleCount] = 2;
    // One sample at each end of the stave, each holding x, the line count 5 and the heights 150,
    // 170, 190, 210 and 230.
    for (int k = 0; k < 2; ++k) {
        std::int32_t* p = r.Sample(k);
        p[0] = k == 0 ? 100 : 900;
        p[1] = 5;
        for (int l = 0; l < 5; ++l)
            p[2 + l] = 150 + 20 * l;
    }

    CPageRecognizer rec;
    rec.CreateLocators(&rec.m_runPage, nullptr, &rec);
    rec.SetPage(1000, 600, 300);
    const auto* pBits = reinterpret_cast<const std::uint8_t*>(images.bilevel) + images.bilevel->biSize + 8;
    // The runs are encoded with the page measures that SetPage has just stored, so SetPage must
    // come first.
    ASSERT_EQ(rec.m_runPage.EncodePage(rec.m_pageInfo, pBits), 1);
    rec.m_pStaveList = &staves;
    rec.GetStave(0).Params().Init(&staves.records[0], rec.m_pPageInfo, 24, 26, 0);
    rec.m_pageImages = images;
    CLocLineSymbols& loc = *rec.m_pLineSymbols;
    loc.m_pStaves = &staves;
    loc.m_nStaves = 1;
    loc.SetCurrentStave(0);

    // The seed is the top pixel row of the bar; hooks and digit have to be found from there.
    EXPECT_TRUE(TryTupletBracket(loc, CRect(300, 100, 421, 101)));
    ASSERT_EQ(loc.m_tuplets.GetSize(), 1);
    const CTuplet& t = *loc.m_tuplets[0];
    EXPECT_EQ(t.m_nKind, CTuplet::kBracket);
    EXPECT_EQ(t.m_nNumber, 3);
    EXPECT_EQ(t.m_nSide, -1);
    EXPECT_GT(t.m_numberRect.left, 340);
    EXPECT_LT(t.m_numberRect.right, 380);

    // The recogniser only borrows the images and the local stave list, so both are detached before
    // it is destroyed.
    rec.m_pageImages = {};
    rec.ResetPage();
    rec.m_pStaveList = nullptr;
}

} // namespace tuplettesseract
