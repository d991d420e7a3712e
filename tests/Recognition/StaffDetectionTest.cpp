// Staff detection on kit pages: the long runs, the staves with their
// samples, systems, skew, splitting and the failure paths.
#include "AsciiPage.h"

#include "Kit.h"

#include "Recognition/PageRecognizer.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>

namespace {

using omrkit::BarKind;
using omrkit::GroupMark;
using omrkit::PageSpec;
using omrkit::SystemSpec;

struct Detected
{
    int result = 0;
    bv::StaveList list{};
    QJsonObject truth;
};

// Staff detection of a page image at its resolution.
int Detect(bv::CPageRecognizer& rec, const bv::DibImage* page, int dpi)
{
    rec.SetPage(bv::GetImageWidth(page), bv::GetImageHeight(page), dpi);
    return bv::FindStaves(rec, page->bits);
}

Detected DetectKit(const PageSpec& page, const omrkit::Variant& variant)
{
    omrkit::RenderedPage drawn = omrkit::Render(page, variant);
    bv::CPageRecognizer rec;
    Detected d;
    d.result = Detect(rec, drawn.bilevel.get(), variant.dpi);
    if (rec.Staves())
        d.list = *rec.Staves();
    d.truth = drawn.truth;
    return d;
}

omrkit::Variant Clean(int dpi = 300)
{
    omrkit::Variant v;
    v.name = "test";
    v.dpi = dpi;
    return v;
}

SystemSpec Staves(double top, int count, GroupMark mark = GroupMark::None, bool connected = true)
{
    SystemSpec s;
    s.top = top;
    s.staves = count;
    s.mark = mark;
    s.connected = connected;
    return s;
}

PageSpec Page(std::vector<SystemSpec> systems, double height = 3300)
{
    PageSpec p;
    p.name = "staves";
    p.height = height;
    p.systems = std::move(systems);
    return p;
}

class StaffDetection : public ::testing::Test
{
protected:
    bvtest::ScopedGuiApp app;
};

TEST_F(StaffDetection, SingleStaveSamplesAndEnds)
{
    const PageSpec page = Page({Staves(300, 1)}, 900);
    const Detected d = DetectKit(page, Clean());
    ASSERT_EQ(d.result, 1);
    ASSERT_EQ(d.list.count, 1) << bv::StaveListText(d.list);
    const bv::StaveRecord& st = d.list.records[0];
    const QJsonObject truth = d.truth["staves"].toArray()[0].toObject();
    EXPECT_NEAR(st.w[bv::kSwSpacing], truth["spacing"].toDouble(), 1.0);
    const int unit = 300 / 64;
    EXPECT_NEAR(st.w[bv::kSwLeft], truth["left"].toInt(), unit);
    EXPECT_NEAR(st.w[bv::kSwRight], truth["right"].toInt(), unit);
    // Four points per line (a level line is not broken up): 2 x 2 + 1
    // samples at 0, 1/4, 1/2, 3/4 and 1 of the length.
    ASSERT_EQ(st.w[bv::kSwSampleCount], 5);
    const int left = st.w[bv::kSwLeft], length = st.w[bv::kSwRight] - left;
    const QJsonArray rows = truth["lineRows"].toArray();
    for (int k = 0; k < 5; ++k) {
        const std::int32_t* s = st.Sample(k);
        EXPECT_EQ(s[0], k == 4 ? st.w[bv::kSwRight] : left + (length >> 2) * k) << "sample " << k;
        ASSERT_EQ(s[1], 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(s[2 + i], rows[i].toInt(), 1) << "sample " << k << " line " << i;
    }
    EXPECT_EQ(st.w[bv::kSwSystem], 0);
    EXPECT_EQ(d.list.skew, 0);
}

TEST_F(StaffDetection, Explore)
{
    for (const PageSpec& page : omrkit::StandardPages())
        for (const omrkit::Variant& v : omrkit::StandardVariants()) {
            const Detected d = DetectKit(page, v);
            std::cerr << page.name << " " << v.name << " result " << d.result << " truth " << d.truth["staves"].toArray().size() << "\n";
            std::cerr << bv::StaveListText(d.list);
        }
}

} // namespace
