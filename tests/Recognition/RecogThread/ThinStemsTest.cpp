// Stems one pixel wide, as thinly engraved pages give at 200 dpi, through
// the recognition job on a page the test draws. Nothing of the recognizer
// is set by the test.
#include "DrawnJob.h"

#include "Score/Chunks/StemChunk.h"

#include <string>
#include <vector>

namespace thinstemstest {

using namespace bv;

class ThinStemsTest : public drawnjob::DrawnJobTest
{
protected:
    // The page at nDpi through the job; the quarters of every stem found.
    std::vector<int> StemQuarters(const omrkit::PageSpec& spec, int nDpi)
    {
        omrkit::Variant variant;
        variant.name = "thin";
        variant.dpi = nDpi;
        const omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
        const std::string path = m_dir.path().toStdString() + "/" + spec.name + ".tif";
        CGear gear;
        EXPECT_EQ(gear.SetImage(drawn.bilevel.get()), 0);
        EXPECT_EQ(gear.SaveImageFile(path.c_str(), kImageFormatSaveG4, 0), 0);
        CRecogList list;
        list.Append(path.c_str(), 1);
        CScore score;
        CRecogJobEngine job(&score, &list, 1);
        EXPECT_TRUE(job.Run(nullptr));
        constexpr std::int32_t kQuarter = kBreveDuration >> 3;
        std::vector<int> quarters;
        drawnjob::ForEachVoiceChunk(score, [&](const CMeasure&, const CDurationChunk& voice) {
            if (const auto* pStem = dynamic_cast<const CStemChunk*>(&voice))
                quarters.push_back(int(std::int64_t(pStem->GetDuration(true)) * 4 / kQuarter));
        });
        return quarters;
    }
};

// Quarter notes whose stems, 1.5 / 300 inch, come out one pixel wide:
// every one is read at 300 and at 200 dpi.
TEST_F(ThinStemsTest, QuartersWithStemsOnePixelWideAreRead)
{
    constexpr double kThin = 1.5;
    drawnjob::Notes n(300);
    n.s.barlines = {{1300, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Final}};
    int x = 400;
    for (double p : {3.0, 4.0, 5.0, 6.0}) {
        n.Head(x, p);
        n.StemUp(x, p, drawnjob::Y(p - 7));
        n.s.ink.back().x = x + drawnjob::kHeadW - kThin;
        n.s.ink.back().width = kThin;
        x += 220;
    }
    x = 1500;
    for (double p : {2.0, 3.0, 4.0, 5.0}) {
        n.Head(x, p);
        n.StemDown(x, p, drawnjob::Y(p + 7));
        n.s.ink.back().width = kThin;
        x += 220;
    }
    omrkit::PageSpec page;
    page.name = "thinstems";
    page.height = 800;
    page.lineThickness = 1.5;
    page.barThickness = 2.5;
    page.systems.push_back(n.s);
    for (int nDpi : {300, 200}) {
        const std::vector<int> quarters = StemQuarters(page, nDpi);
        EXPECT_EQ(quarters, std::vector<int>(8, 4)) << nDpi << " dpi";
    }
}

} // namespace thinstemstest
