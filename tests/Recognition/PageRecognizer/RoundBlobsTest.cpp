// Round blobs and augmentation dots on small drawn pages: the blob tests
// (aspect, size, fill, avoided rectangles, open halves) with the dot net
// scripted, the probe order of the dot search, the round-blob search's
// right margin and shape tests, and the compiled-in dot net on a kit page.
#include "AsciiPage.h"

#include "Kit.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>

namespace blobtest {

using namespace bv;

void Fill(DibImage* page, int x, int y, int w, int h)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            bvtest::SetInk(page, i, j, true);
}

void Disc(DibImage* page, double cx, double cy, double r)
{
    for (int j = int(cy - r) - 1; j <= int(cy + r) + 1; ++j)
        for (int i = int(cx - r) - 1; i <= int(cx + r) + 1; ++i)
            if ((i + 0.5 - cx) * (i + 0.5 - cx) + (j + 0.5 - cy) * (j + 0.5 - cy) <= r * r)
                bvtest::SetInk(page, i, j, true);
}

// A five-line stave record of spacing s whose lines are t thick.
StaveRecord DotStave(int s, int t)
{
    StaveRecord r{};
    r.w[kSwSpacing] = s;
    r.w[kSwColumnBlack] = 5 * t;
    r.w[kSwLeft] = 0;
    r.w[kSwRight] = 1000;
    r.w[kSwSampleCount] = 1;
    std::int32_t* p = r.Sample(0);
    p[0] = 0;
    p[1] = 5;
    for (int l = 0; l < 5; ++l)
        p[2 + l] = 1000 + l * s;
    return r;
}

// A recognizer over a drawn page, the stave parameters of a stave of
// spacing s, and a scripted dot net that counts its questions.
struct DotPage
{
    DotPage(bvtest::DibPtr drawn, int s, int t) : page(std::move(drawn)), stave(DotStave(s, t))
    {
        rec.SetPage(GetImageWidth(page.get()), GetImageHeight(page.get()), 300);
        EXPECT_EQ(1, rec.m_runPage.EncodePage(page->bits));
        params.m_pStave = &stave;
        params.m_nHeight = 4 * s;
        nets.SetAnswerProvider([this](noveral::NetId id, const noveral::Rect& r) -> std::optional<noveral::ScriptedAnswer> {
            if (id != noveral::NetId::DotNet)
                return std::nullopt;
            asked.push_back(r);
            noveral::ScriptedAnswer a;
            a.code = netLabel;
            return a;
        });
        rec.m_pNets = &nets;
    }
    ~DotPage()
    {
        rec.m_pNets = nullptr;
        rec.FreePageBuffers();
    }

    // TestDotBlob from the black run of row y through column x.
    RectXYWH Test(int x, int y, const std::vector<RectXYWH>& avoid = {}, RectXYWH clip = RectXYWH())
    {
        std::int16_t a = std::int16_t(x), e = 0;
        EXPECT_EQ(0, rec.m_runPage.RowRunAt(&a, &e, y));
        if (clip.width == 0)
            clip = RectXYWH(0, 0, rec.PageWidth(), rec.PageHeight());
        RectXYWH out;
        rec.TestDotBlob(out, a, e - 1, y, clip, avoid.data(), int(avoid.size()), params);
        return out;
    }

    bvtest::DibPtr page;
    StaveRecord stave;
    CStaveParams params;
    CPageRecognizer rec;
    noveral::Noveral nets;
    int netLabel = 171;
    std::vector<noveral::Rect> asked;
};

bool Same(const RectXYWH& a, const RectXYWH& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Blob tests, one drawn blob per case; the net answers "no dot" unless a
// case says otherwise.
TEST(DotBlobs, SizeAspectAndFillDecideWithOrWithoutTheNet)
{
    struct Case
    {
        const char* name;
        int s, w, h, holes; // a w x h block with that many pixels taken out
        int netLabel;
        bool dot, netAsked;
    };
    const Case cases[] = {
        {"aspect 600 passes", 303, 120, 200, 0, 171, true, false},
        {"aspect 599 fails", 303, 121, 202, 0, 15, false, false},
        {"fill 750 without the net", 60, 40, 25, 250, 171, true, false},
        {"fill 749 asks the net: no", 60, 40, 25, 251, 171, false, true},
        {"fill 749 asks the net: dot", 60, 40, 25, 251, 15, true, true},
        {"wider than (4s + 3) / 6", 60, 41, 30, 0, 15, false, false},
        {"smaller than the line measure", 20, 3, 3, 0, 15, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 180 the net's square of the stave height (240) lies on the page.
        const int x0 = 180, y0 = 180;
        bvtest::DibPtr page = bvtest::BlankPage(400, 400);
        Fill(page.get(), x0, y0, c.w, c.h);
        // Holes in the inner rows away from the start row, one per column
        // step, so that every row keeps a run.
        int taken = 0;
        for (int y = y0 + 2; y < y0 + c.h - 2 && taken < c.holes; ++y) {
            if (y == y0 + c.h / 2)
                continue;
            for (int x = x0 + 2; x < x0 + c.w - 2 && taken < c.holes; x += 2, ++taken)
                bvtest::SetInk(page.get(), x, y, false);
        }
        ASSERT_EQ(taken, c.holes);
        DotPage f(std::move(page), c.s, 2);
        f.netLabel = c.netLabel;
        const RectXYWH out = f.Test(x0 + c.w / 2, y0 + c.h / 2);
        EXPECT_EQ(out.width > 0, c.dot);
        if (c.dot) {
            EXPECT_TRUE(Same(out, RectXYWH(x0, y0, c.w, c.h)));
        }
        EXPECT_EQ(!f.asked.empty(), c.netAsked);
    }
}

TEST(DotBlobs, AvoidedRectanglesOpenHalvesAndTheNetWindow)
{
    bvtest::DibPtr page = bvtest::BlankPage(400, 400);
    Fill(page.get(), 100, 100, 12, 12);
    DotPage f(std::move(page), 20, 2); // limit 13, least size 4, stave height 80
    // A perfect dot touching an avoided rectangle is no dot.
    EXPECT_EQ(f.Test(105, 105, {RectXYWH(111, 90, 5, 11)}).width, 0);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_TRUE(Same(f.Test(105, 105, {RectXYWH(112, 90, 5, 30)}), RectXYWH(100, 100, 12, 12)));
    EXPECT_TRUE(f.asked.empty()) << "a closed, filled blob needs no net";
    // Clipped at its top: one half open, the net decides on the square of
    // the stave height centred on the blob.
    f.netLabel = 15;
    const RectXYWH out = f.Test(105, 105, {}, RectXYWH(0, 104, 400, 296));
    EXPECT_TRUE(Same(out, RectXYWH(100, 104, 12, 8)));
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].x, 100 + 11 / 2 - 40);
    EXPECT_EQ(f.asked[0].y, 104 + 7 / 2 - 40);
    EXPECT_EQ(f.asked[0].width, 80);
    EXPECT_EQ(f.asked[0].height, 80);
    // Clipped at both ends: no dot, and no question.
    f.asked.clear();
    EXPECT_EQ(f.Test(105, 105, {}, RectXYWH(0, 104, 400, 4)).width, 0);
    EXPECT_TRUE(f.asked.empty());
    // Without a net answer (an unloaded net) the open blob is no dot.
    f.nets.SetAnswerProvider(nullptr);
    EXPECT_EQ(f.Test(105, 105, {}, RectXYWH(0, 104, 400, 296)).width, 0);
}

TEST(DotBlobs, IsDotAtWantsTheWholeSquareOnThePage)
{
    bvtest::DibPtr page = bvtest::BlankPage(200, 200);
    DotPage f(std::move(page), 20, 2);
    f.netLabel = 15;
    EXPECT_TRUE(f.rec.IsDotAt(RectXYWH(100, 100, 9, 9), 80));
    EXPECT_FALSE(f.rec.IsDotAt(RectXYWH(30, 100, 9, 9), 80)); // left = 34 - 40
    EXPECT_FALSE(f.rec.IsDotAt(RectXYWH(160, 100, 9, 9), 80)); // right = 124 + 80
    EXPECT_EQ(f.asked.size(), 1u);
    f.netLabel = 171;
    EXPECT_FALSE(f.rec.IsDotAt(RectXYWH(100, 100, 9, 9), 80));
}

TEST(DotBlobs, FindDotInRectProbesFromTheMiddleRowOutwards)
{
    // Step max(4, (3 t + 1) / 2) = 9 for lines 6 thick; the middle row of
    // the rectangle (100, 100, 80 x 61) is 130.
    bvtest::DibPtr page = bvtest::BlankPage(400, 400);
    Fill(page.get(), 110, 117, 10, 10); // on row 121 = middle - step
    Fill(page.get(), 140, 136, 10, 10); // on row 139 = middle + step
    DotPage f(std::move(page), 30, 6);
    RectXYWH out;
    f.rec.FindDotInRect(out, RectXYWH(100, 100, 80, 61), nullptr, 0, f.params);
    EXPECT_TRUE(Same(out, RectXYWH(140, 136, 10, 10))) << "below the middle comes first";
    const RectXYWH avoid[] = {RectXYWH(140, 136, 1, 1)};
    f.rec.FindDotInRect(out, RectXYWH(100, 100, 80, 61), avoid, 1, f.params);
    EXPECT_TRUE(Same(out, RectXYWH(110, 117, 10, 10)));
    // A one-row rectangle probes only its row, and the blob grows past it.
    f.rec.FindDotInRect(out, RectXYWH(100, 140, 80, 1), nullptr, 0, f.params);
    EXPECT_TRUE(Same(out, RectXYWH(140, 136, 10, 10)));
    f.rec.FindDotInRect(out, RectXYWH(100, 130, 80, 1), nullptr, 0, f.params);
    EXPECT_EQ(out.width, 0);
    f.rec.FindDotInRect(out, RectXYWH(100, 130, 80, 3), nullptr, 0, f.params);
    EXPECT_EQ(out.width, 0);
    f.rec.FindDotInRect(out, RectXYWH(100, 130, 80, 20), nullptr, 0, f.params); // middle 139
    EXPECT_TRUE(Same(out, RectXYWH(140, 136, 10, 10)));
    // A stave without lines finds nothing.
    f.stave.Sample(0)[1] = 0;
    f.rec.FindDotInRect(out, RectXYWH(100, 100, 80, 61), nullptr, 0, f.params);
    EXPECT_EQ(out.width, 0);
}

TEST(RoundBlobs, RightMarginSizesAndShapes)
{
    struct Case
    {
        const char* name;
        int margin;
        bool disc;     // a disc of diameter 12 ending at column 119, else a bar
        int m, M;
        bool found;
    };
    const Case cases[] = {
        {"margin 0 accepts a blob at the right edge", 0, true, 4, 16, true},
        {"margin 1 does not", 1, true, 4, 16, false},
        {"larger than the largest size", 0, true, 4, 10, false},
        {"a flat bar is not round", 0, false, 4, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvtest::DibPtr page = bvtest::BlankPage(300, 300);
        if (c.disc)
            Disc(page.get(), 114, 150, 6);
        else
            Fill(page.get(), 80, 145, 36, 6);
        DotPage f(std::move(page), 20, 2);
        ShortRect out{0, 0, 0, 0};
        const int found = RoundBlobFind(f.rec, ShortRect{60, 130, 120, 170}, nullptr, nullptr, c.m, c.M, c.margin, out);
        EXPECT_EQ(found != 0, c.found);
        if (c.found) {
            EXPECT_NEAR(out.left, 108, 1);
            EXPECT_NEAR(out.right, 119, 1);
            EXPECT_NEAR(out.top, 144, 1);
            EXPECT_NEAR(out.bottom, 156, 1);
            EXPECT_GE(found, out.right);
        }
    }
}

// The compiled-in dot net on a kit page at 300 dpi: an augmentation dot is
// a dot, a note head is not.
TEST(DotBlobs, TrainedDotNetOnAKitPage)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(bv::RegisterNotationFonts());
    const std::vector<omrkit::PageSpec> pages = omrkit::StandardPages();
    const omrkit::PageSpec* spec = omrkit::FindPage(pages, "clefs-dots");
    ASSERT_NE(spec, nullptr);
    omrkit::Variant variant;
    variant.name = "test";
    const omrkit::RenderedPage drawn = omrkit::Render(*spec, variant);
    CPageRecognizer rec;
    rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
    noveral::Noveral nets;
    omrkit::DibPtr gray = omrkit::GrayImage(drawn.gray, 300);
    nets.AddImage(noveral::CopyImageToNetImage(gray.get()));
    try {
        nets.LoadNets();
    } catch (...) {
    }
    ASSERT_TRUE(nets.Net(noveral::NetId::DotNet).IsLoaded());
    rec.m_pNets = &nets;
    const QJsonArray ink = drawn.truth["systems"].toArray()[0].toObject()["ink"].toArray();
    const QJsonArray staves = drawn.truth["staves"].toArray();
    ASSERT_FALSE(staves.isEmpty());
    const QJsonArray rows = staves[0].toObject()["lineRows"].toArray();
    const int side = rows.last().toInt() - rows.first().toInt();
    int dots = 0, heads = 0;
    for (const QJsonValue& v : ink) {
        const QJsonArray o = v.toArray();
        const QJsonArray box = o[1].toArray();
        if (box.size() != 4 || !o[2].toBool())
            continue;
        const RectXYWH r(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        const bool dot = r.width < side / 5;
        EXPECT_EQ(rec.IsDotAt(r, side), dot) << r.left << "," << r.top << " " << r.width << "x" << r.height;
        ++(dot ? dots : heads);
    }
    EXPECT_GT(dots, 0);
    EXPECT_GT(heads, 0);
    rec.m_pNets = nullptr;
}

} // namespace blobtest
