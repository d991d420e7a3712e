// A volta ending drawn over a measure with its numbers set in a text font,
// read by the real text engines the setting chooses: the built-in engine
// and Tesseract's LSTM engine.
#include "KitEngines.h"

#include "Recognition/Recognizers/Lines/Ending.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"

#include <gtest/gtest.h>

namespace endingengines {

using namespace bv;

// One stave at row 400 with barlines at 800 and 1500; a bracket 3 rows
// thick 70 rows above it from 820 to 1480 with two 50-row hooks; "1." and
// "2." below its line after the left hook.
omrkit::PageSpec EndingLayout()
{
    omrkit::SystemSpec s;
    s.top = 400;
    s.barlines = {{800, omrkit::BarKind::Single}, {1500, omrkit::BarKind::Single}};
    s.ink.push_back({0, 820, -70, 660, 3});
    s.ink.push_back({0, 820, -70, 3, 50});
    s.ink.push_back({0, 1477, -70, 3, 50});
    s.texts.push_back({0, 836, -24, "1.", 34});
    s.texts.push_back({0, 878, -24, "2.", 34});
    omrkit::PageSpec p;
    p.name = "ending-text";
    p.width = 2550;
    p.height = 1200;
    p.systems = {s};
    return p;
}

TEST(EndingEngines, EachEngineReadsTheEndingNumbers)
{
    for (const int value : {0, 2}) {
        SCOPED_TRACE(value == 0 ? "built-in engine" : "Tesseract");
        ocrtest::EngineChoice engine(value);
        ocrtest::KitOcrPage page(EndingLayout(), 1);
        ASSERT_TRUE(page.bFound);
        // The bracket line's top row at its middle: the end of the white
        // gap from row 300 down.
        std::int16_t s = 300, e = 0;
        const int y = page.rec.m_runPage.ColumnRunAt(1150, &s, &e) != 0 ? e : s;
        ASSERT_GT(y, 320);
        ASSERT_LT(y, 340);
        std::int16_t x0 = 1150, x1 = 0;
        ASSERT_EQ(page.rec.m_runPage.RowRunAt(&x0, &x1, y), 0);

        CLocLineSymbols loc(&page.rec.m_runPage, &page.rec);
        loc.m_pStaves = page.rec.Staves();
        loc.m_nStaves = 1;
        loc.SetCurrentStave(0);
        ASSERT_TRUE(EndingFromSeed(loc, CRect(x0, y, x1, y + 1)));
        ASSERT_EQ(loc.m_endings.GetSize(), 1);
        const CEnding& ending = *loc.m_endings[0];
        EXPECT_TRUE(ending.m_bLeftHook);
        EXPECT_TRUE(ending.m_bRightHook);
        EXPECT_EQ(ending.m_nNumbers, 3);
    }
}

} // namespace endingengines
