// Helpers of the tests that read drawn kit pages with the real text
// engines: the engine the setting chooses, and a page with its staves and
// barlines detected and the three images the engines read.
#pragma once

#include "OcrTestSupport.h"

#include "Kit.h"

#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "Score/Model/Properties.h"
#include "UI/Fonts/NotationFont.h"

#include <allheaders.h>

#include <gtest/gtest.h>

namespace ocrtest {

// Setting 8359 chooses the engines made: 0 the built-in one, 2 Tesseract's
// LSTM engine.
class EngineChoice
{
public:
    explicit EngineChoice(int nValue)
    {
        EnsureApp();
        m_owner.CreateSettingSet(false);
        m_owner.RegisterInt(8359, false, 0);
        m_owner.SetSettingInt(8359, nValue);
        m_pOld = bv::GetGlobalApp();
        bv::GetGlobalApp() = &m_owner;
    }
    ~EngineChoice() { bv::GetGlobalApp() = m_pOld; }
    EngineChoice(const EngineChoice&) = delete;
    EngineChoice& operator=(const EngineChoice&) = delete;

private:
    bv::IPropertiesOwner m_owner;
    bv::IPropertiesOwner* m_pOld = nullptr;
};

// The page drawn at 300 dpi; found when nStaves staves and the barlines
// were detected (their parameters set up).
struct KitOcrPage
{
    KitOcrPage(const omrkit::PageSpec& spec, int nStaves)
    {
        EnsureApp();
        EXPECT_TRUE(bv::RegisterNotationFonts());
        omrkit::Variant variant;
        variant.name = "test";
        drawn = omrkit::Render(spec, variant);
        const int w = bv::GetImageWidth(drawn.bilevel.get()), h = bv::GetImageHeight(drawn.bilevel.get());
        gray = omrkit::GrayImage(drawn.gray, 300);
        Pix* p = pixCreate(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (drawn.gray.constScanLine(y)[x] < 128)
                    pixSetPixel(p, x, y, 1);
        pixSetResolution(p, 300, 300);
        pix.Reset(p);
        rec.SetPage(w, h, 300);
        bFound = bv::FindStaves(rec, drawn.bilevel->bits) == 1 && rec.Staves() && rec.Staves()->count == nStaves &&
                 bv::GetBarlines(rec) == 1;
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
    bv::BVPix pix;
    bv::CPageRecognizer rec;
    bool bFound = false;
};

} // namespace ocrtest
