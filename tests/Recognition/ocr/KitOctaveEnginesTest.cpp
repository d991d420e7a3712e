// The octave lines and the multi-measure rest count of the kit's octaves
// page read by the real text engines the setting chooses: the built-in
// engine and Tesseract's LSTM engine.
#include "OcrTestSupport.h"

#include "Kit.h"

#include "Recognition/Barlines.h"
#include "Recognition/MultiRests.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Score/Model/Properties.h"
#include "UI/Fonts/NotationFont.h"

#include <allheaders.h>

#include <gtest/gtest.h>

namespace kitengines {

using namespace bv;

class EngineChoice
{
public:
    explicit EngineChoice(int nValue)
    {
        ocrtest::EnsureApp();
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(8359, false, 0);
        m_owner.SetSettingInt(8359, nValue);
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    ~EngineChoice() { GetGlobalApp() = m_pOld; }
    EngineChoice(const EngineChoice&) = delete;
    EngineChoice& operator=(const EngineChoice&) = delete;

private:
    IPropertiesOwner m_owner;
    IPropertiesOwner* m_pOld = nullptr;
};

// The octaves page with its staves and barlines detected and the three
// images the engines read.
struct KitOcrPage
{
    KitOcrPage()
    {
        ocrtest::EnsureApp();
        EXPECT_TRUE(RegisterNotationFonts());
        omrkit::Variant variant;
        variant.name = "test";
        drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "octaves"), variant);
        const int w = GetImageWidth(drawn.bilevel.get()), h = GetImageHeight(drawn.bilevel.get());
        gray = omrkit::GrayImage(drawn.gray, 300);
        Pix* p = pixCreate(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (drawn.gray.constScanLine(y)[x] < 128)
                    pixSetPixel(p, x, y, 1);
        pixSetResolution(p, 300, 300);
        pix.Reset(p);
        rec.SetPage(w, h, 300);
        bFound = FindStaves(rec, drawn.bilevel->bits) == 1 && rec.Staves() && rec.Staves()->count == 2 &&
                 GetBarlines(rec) == 1;
        if (bFound)
            for (int k = 0; k < rec.Staves()->count; ++k)
                rec.GetStave(k).Params().Init(&rec.Staves()->records[k], rec.m_pPageInfo, 12, 14, 0);
        rec.m_pageImages = {drawn.bilevel->header, gray.get(), pix.Get()};
    }
    ~KitOcrPage()
    {
        rec.m_pageImages = {};
        rec.ResetPage();
    }

    omrkit::RenderedPage drawn;
    omrkit::DibPtr gray;
    BVPix pix;
    CPageRecognizer rec;
    bool bFound = false;
};

TEST(KitOctaveEngines, EachEngineReadsTheOctaveLinesAndTheRestCount)
{
    for (const int value : {0, 2}) {
        SCOPED_TRACE(value == 0 ? "built-in engine" : "Tesseract");
        EngineChoice engine(value);
        KitOcrPage page;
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
