// The octave lines and the multi-measure rest count of the kit's octaves
// page read by the real text engines the setting chooses: the built-in
// engine and Tesseract's LSTM engine.
#include "KitEngines.h"

#include "Recognition/Recognizers/Rests/MultiRests.h"

#include <gtest/gtest.h>

namespace kitengines {

using namespace bv;

TEST(KitOctaveEngines, EachEngineReadsTheOctaveLinesAndTheRestCount)
{
    for (const int value : {0, 2}) {
        SCOPED_TRACE(value == 0 ? "built-in engine" : "Tesseract");
        ocrtest::EngineChoice engine(value);
        ocrtest::KitOcrPage page(*omrkit::FindPage(omrkit::StandardPages(), "octaves"), 2);
        ASSERT_TRUE(page.bFound);
        page.rec.FindOctaveLines(page.rec.Staves(), nullptr);
        const std::vector<OctaveLine>& lines = page.rec.m_pOctaveLines->Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].hook, 1);
        EXPECT_EQ(lines[1].hook, -1);
        EXPECT_LT(lines[0].rect.bottom, 400) << "above the stave";
        EXPECT_GT(lines[1].rect.top, 488) << "below the stave";

        MultiRestReader reader(&page.rec.m_runPage, &page.rec.Staves()->records[1], &page.rec, nullptr);
        ASSERT_TRUE(reader.ReadMeasure(CRect(800, 850, 1600, 1250)));
        EXPECT_EQ(reader.Count(), 12);
    }
}

} // namespace kitengines
