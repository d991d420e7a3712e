// Gray pages under uneven light through the summary program, as a scan
// reaches the program: drawn kit pages, blurred, with light falling to a
// quarter of its brightness across the page, or with a shadow across the
// page that the cut makes black (whole, or in streaks), or with an
// instrument's name blurred into the first stave's lines, read the same
// notes as their evenly lit, clean copies.
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "Kit.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Every measure and every note and rest in it the summary program reads:
// measure, staff, onset, duration, pitches.
std::vector<std::string> ReadEvents(const QString& path)
{
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{"--recognize", "--workers", "1", path});
    EXPECT_TRUE(dump.waitForFinished(120000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    std::vector<std::string> events;
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    for (const QJsonValue& m : root["measures"].toArray()) {
        events.push_back(QString("measure %1").arg(m.toObject()["number"].toInt()).toStdString());
        for (const QJsonValue& value : m.toObject()["events"].toArray()) {
            const QJsonObject e = value.toObject();
            QStringList pitches;
            for (const QJsonValue& p : e["pitches"].toArray())
                pitches << p.toString();
            events.push_back(QString("%1 %2 %3 %4 %5")
                                 .arg(m.toObject()["number"].toInt())
                                 .arg(e["staff"].toInt())
                                 .arg(e["onset"].toString(), e["duration"].toString(),
                                      e["rest"].toBool() ? QString("rest") : pitches.join(','))
                                 .toStdString());
        }
    }
    return events;
}

class GrayPageLightTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The kit page's blurred gray drawing under the light (a factor per
    // pixel), as an 8-bit LZW TIFF; its path.
    QString Write(const omrkit::RenderedPage& page, const std::string& name,
                  const std::function<double(int, int)>& light)
    {
        omrkit::DibPtr gray = omrkit::GrayImage(page.gray, 300);
        EXPECT_TRUE(gray);
        if (!gray)
            return QString();
        const int w = bv::GetImageWidth(gray.get()), h = bv::GetImageHeight(gray.get());
        for (int y = 0; y < h; ++y) {
            unsigned char* pRow = bv::GetImageRow(gray.get(), y);
            for (int x = 0; x < w; ++x)
                pRow[x] = static_cast<unsigned char>(std::lround(pRow[x] * light(x, y)));
        }
        const std::string path = m_dir.path().toStdString() + "/" + name + ".tif";
        bv::DibImage* pPage = gray.get();
        EXPECT_EQ(bv::SaveImagePages(path.c_str(), &pPage, 1, bv::kImageFormatSaveLzw), 0);
        return QString::fromStdString(path);
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
};

TEST_F(GrayPageLightTest, LightFallingToAQuarterReadsTheNotesOfTheEvenlyLitPage)
{
    static const std::vector<omrkit::PageSpec> s_pages = omrkit::StandardPages();
    struct Light
    {
        const char* name;
        std::function<double(int, int, int, int)> factor; // x, y, width, height
    };
    const Light lights[] = {
        {"across", [](int x, int, int w, int) { return 1.0 - 0.75 * x / (w - 1); }},
        {"towards-a-corner",
         [](int x, int y, int w, int h) { return 1.0 - 0.75 * std::hypot(w - 1 - x, y) / std::hypot(w - 1, h - 1); }},
    };
    for (const char* name : {"heads", "flags"}) {
        SCOPED_TRACE(name);
        const omrkit::PageSpec* pSpec = omrkit::FindPage(s_pages, name);
        ASSERT_NE(pSpec, nullptr);
        omrkit::Variant variant;
        variant.name = "blurred";
        variant.blur = true;
        const omrkit::RenderedPage page = omrkit::Render(*pSpec, variant);
        const std::vector<std::string> even = ReadEvents(Write(page, std::string(name) + "-even", [](int, int) { return 1.0; }));
        ASSERT_GE(even.size(), 4u) << "the evenly lit page reads its notes";
        const int w = page.gray.width(), h = page.gray.height();
        for (const Light& light : lights) {
            SCOPED_TRACE(light.name);
            const QString path = Write(page, std::string(name) + "-" + light.name,
                                       [&](int x, int y) { return light.factor(x, y, w, h); });
            EXPECT_EQ(ReadEvents(path), even);
        }
    }
}

// A shadow across the page's width below the music (a binding or a lid
// seen from the side), dark enough to be cut to black, broken by streaks of
// light along its rows: whole, its rows stacked far taller than a staff
// line; in streaks, rows that pass for lines five at a time. Neither is a
// stave, and neither costs the page its staves or adds notes.
TEST_F(GrayPageLightTest, AShadowCutToBlackAcrossThePageIsNoStave)
{
    static const std::vector<omrkit::PageSpec> s_pages = omrkit::StandardPages();
    const omrkit::PageSpec* pSpec = omrkit::FindPage(s_pages, "heads");
    ASSERT_NE(pSpec, nullptr);
    omrkit::Variant variant;
    variant.name = "blurred";
    variant.blur = true;
    const omrkit::RenderedPage page = omrkit::Render(*pSpec, variant);
    const std::vector<std::string> even = ReadEvents(Write(page, "even", [](int, int) { return 1.0; }));
    ASSERT_GE(even.size(), 4u) << "the evenly lit page reads its notes";
    const int w = page.gray.width(), h = page.gray.height();
    const int top = h - 170, bottom = top + 80;
    const struct
    {
        const char* name;
        int lit; // the share of each row in streaks of light, in percent
    } shadows[] = {{"whole", 4}, {"in-streaks", 35}, {"half-lit", 50}};
    for (const auto& shadow : shadows) {
        SCOPED_TRACE(shadow.name);
        // Per row, dark stretches and lit streaks of random lengths.
        std::mt19937 random(7);
        std::vector<std::vector<char>> lit(std::size_t(bottom - top), std::vector<char>(std::size_t(w), 0));
        for (auto& row : lit)
            for (int x = 0; x < w;) {
                const int streak = 20 + int(random() % 180);
                const int dark = streak * (100 - shadow.lit) / std::max(1, shadow.lit);
                x += dark / 2 + int(random() % std::max(1, dark));
                for (int end = std::min(w, x + streak); x < end; ++x)
                    row[std::size_t(x)] = 1;
            }
        const QString path = Write(page, shadow.name, [&](int x, int y) {
            return y < top || y >= bottom || lit[std::size_t(y - top)][std::size_t(x)] ? 1.0 : 0.05;
        });
        EXPECT_EQ(ReadEvents(path), even);
    }
}

// Blur joins the instruments' names to the lines of the staves they name:
// the lines seem to run on through the names, so the first two staves'
// starts are taken far left of the stroke that joins them to the stave
// below. The system keeps all its staves (no stave becomes a system of its
// own, with measures of its own).
TEST_F(GrayPageLightTest, ANameRunningIntoTheTopStavesLinesKeepsItsSystem)
{
    static const std::vector<omrkit::PageSpec> s_pages = omrkit::StandardPages();
    const omrkit::PageSpec* pSpec = omrkit::FindPage(s_pages, "group");
    ASSERT_NE(pSpec, nullptr);
    omrkit::Variant variant;
    variant.name = "blurred";
    variant.blur = true;
    const omrkit::RenderedPage page = omrkit::Render(*pSpec, variant);
    const std::vector<std::string> clean = ReadEvents(Write(page, "clean", [](int, int) { return 1.0; }));
    ASSERT_GE(clean.size(), 4u) << "the clean page reads its measures";
    // Along each line of every system's first two staves, to their left:
    // the strokes of a name, each longer than a twelfth of an inch, with
    // gaps narrower than a sixth.
    struct Dash
    {
        int top, bottom, left, right;
    };
    std::vector<Dash> dashes;
    for (const QJsonValue& value : page.truth["staves"].toArray()) {
        const QJsonObject stave = value.toObject();
        if (stave["stave"].toInt() > 1)
            continue;
        const int left = stave["left"].toInt();
        const QJsonArray rows = stave["lineRows"].toArray(), thick = stave["lineThickness"].toArray();
        for (int i = 0; i < rows.size(); ++i)
            for (int right = left - 30; right > left - 260; right -= 50)
                dashes.push_back({rows[i].toInt(), rows[i].toInt() + std::max(2, thick[i].toInt()), right - 32, right});
    }
    ASSERT_FALSE(dashes.empty());
    const QString path = Write(page, "named", [&](int x, int y) {
        for (const Dash& d : dashes)
            if (y >= d.top && y < d.bottom && x >= d.left && x < d.right)
                return 0.0;
        return 1.0;
    });
    EXPECT_EQ(ReadEvents(path), clean);
}

} // namespace
