// The kit's page of octave lines, multi-measure rests, fingerings and a
// trill sign, through staff detection: the octave lines and the rest with a
// scripted text engine, the digits and the trill sign with the program's
// nets.
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Recognizers/Rests/MultiRests.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include "Kit.h"
#include "ScriptedTextOcr.h"
#include "support/ScopedGuiApp.h"

#include "UI/Fonts/NotationFont.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kitoctaves {

using namespace bv;

// The page drawn, its staves detected and their objects set up.
struct KitPage
{
    KitPage()
    {
        EXPECT_TRUE(RegisterNotationFonts());
        omrkit::Variant variant;
        variant.name = "test";
        drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "octaves"), variant);
        rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
        bFound = FindStaves(rec, drawn.bilevel->bits) == 1 && rec.Staves() && rec.Staves()->count == 2 &&
                 GetBarlines(rec) == 1;
        if (bFound)
            for (int k = 0; k < rec.Staves()->count; ++k)
                rec.GetStave(k).Params().Init(&rec.Staves()->records[k], rec.m_pPageInfo, 12, 14, 0);
    }
    ~KitPage()
    {
        rec.m_pNets = nullptr;
        rec.m_pOcr = nullptr;
        rec.ResetPage();
    }
    // The box (x, y, w, h) of the manifest's text of system s.
    RectXYWH TextBox(int s, const char* text) const
    {
        for (const QJsonValue& v : drawn.truth["systems"].toArray()[s].toObject()["texts"].toArray()) {
            const QJsonArray t = v.toArray();
            if (t[1].toString() == QLatin1String(text)) {
                const QJsonArray b = t[2].toArray();
                return RectXYWH(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
            }
        }
        return RectXYWH();
    }

    bvtest::ScopedGuiApp app;
    omrkit::RenderedPage drawn;
    CPageRecognizer rec;
    bool bFound = false;
};

TEST(KitOctaves, TheOctaveLinesAboveAndBelowAreKept)
{
    KitPage page;
    ASSERT_TRUE(page.bFound);
    const RectXYWH above = page.TextBox(0, "8va"), below = page.TextBox(0, "8vb");
    bvtest::ScopedTextOcr ocr([&](const CRect& region) {
        std::vector<bvtest::ScriptedWord> words;
        for (const auto& [text, box] : {std::pair{"8va", above}, std::pair{"8vb", below}}) {
            const CRect r = box.ToCRect();
            if (CRect common; common.IntersectRect(&region, &r))
                words.push_back({text, r, ""});
        }
        return words;
    });
    page.rec.FindOctaveLines(page.rec.Staves(), nullptr);
    const std::vector<OctaveLine>& lines = page.rec.m_pOctaveLines->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].stave, 0);
    EXPECT_EQ(lines[0].hook, 1);
    EXPECT_EQ(lines[0].rect.left, above.left);
    EXPECT_EQ(lines[1].stave, 0) << "the 8vb line belongs to the stave above it";
    EXPECT_EQ(lines[1].hook, -1);
    EXPECT_EQ(lines[1].rect.top, below.top);
}

TEST(KitOctaves, TheMultiMeasureRestAndItsCount)
{
    KitPage page;
    ASSERT_TRUE(page.bFound);
    bvtest::ScopedTextOcr ocr([](const CRect&) {
        return std::vector<bvtest::ScriptedWord>{{"1", CRect(), ""}, {"2", CRect(), ""}};
    });
    MultiRestReader reader(&page.rec.m_runPage, &page.rec.Staves()->records[1], &page.rec, nullptr);
    EXPECT_FALSE(reader.ReadMeasure(CRect(200, 850, 800, 1250))) << "the first measure is empty";
    ASSERT_TRUE(reader.ReadMeasure(CRect(800, 850, 1600, 1250)));
    EXPECT_NEAR(reader.SignRect().left, 1100, 2);
    EXPECT_NEAR(reader.SignRect().right, 1300, 2);
    EXPECT_EQ(reader.Count(), 12);
    // The count's region lies over the digits drawn.
    ASSERT_EQ(ocr.asked.size(), 1u);
    const CRect digits = page.TextBox(1, "12").ToCRect();
    CRect common;
    EXPECT_TRUE(common.IntersectRect(&ocr.asked[0], &digits));
}

// The program's nets on the drawn page: the fingering 3 becomes a digit, the
// 7 does not, and the trill net reads the trill sign as a trill.
TEST(KitOctaves, DigitsAndTheTrillSignWithTheProgramsNets)
{
    KitPage page;
    ASSERT_TRUE(page.bFound);
    omrkit::DibPtr gray = omrkit::GrayImage(page.drawn.gray, 300);
    noveral::Noveral nets;
    std::shared_ptr<noveral::Image> image = noveral::CopyImageToNetImage(gray.get());
    ASSERT_TRUE(image);
    nets.AddImage(image);
    nets.LoadNets();
    DummyOcr noText;
    page.rec.m_pNets = &nets;
    page.rec.m_pOcr = &noText;

    DigitCandidateList& digits = *page.rec.m_pDigits;
    const CStaveParams& params = page.rec.GetStave(0).Params();
    EXPECT_TRUE(digits.TryAdd(page.TextBox(0, "3"), 0, params));
    EXPECT_FALSE(digits.TryAdd(page.TextBox(0, "7"), 0, params));
    ASSERT_EQ(digits.Digits().size(), 1u);
    EXPECT_EQ(digits.Digits()[0].digit, 3);

    // The trill net reads the square the trill test gives it (side twice
    // the mark's larger side, about its centre) as a trill. The notation
    // font's sign carries its heaviest stroke on the right, which the
    // test's ink balance refuses before the net is asked.
    const QJsonArray symbols = page.drawn.truth["symbols"].toArray();
    ASSERT_EQ(symbols.size(), 1);
    const QJsonArray b = symbols[0].toObject()["box"].toArray();
    const RectXYWH tr(b[0].toInt(), b[1].toInt(), b[2].toInt(), b[3].toInt());
    const int side = 2 * std::max(tr.width, tr.height);
    noveral::SymbolData d;
    nets.ClassifyTrill(noveral::Rect{(2 * tr.left - 1 + tr.width) / 2 - side / 2,
                                     (2 * tr.top - 1 + tr.height) / 2 - side / 2, side, side},
                       d);
    EXPECT_EQ(d.code, 201);
}

} // namespace kitoctaves
