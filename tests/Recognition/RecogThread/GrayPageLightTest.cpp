// Gray pages under uneven light through the summary program, as a scan
// reaches the program: drawn kit pages, blurred, with light falling to a
// quarter of its brightness across the page, or with a shadow across the
// page that the cut makes black (whole, or in streaks), read the same notes
// as their evenly lit copies.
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

// Every note and rest the summary program reads: measure, staff, onset,
// duration, pitches.
std::vector<std::string> ReadEvents(const QString& path)
{
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{"--recognize", "--workers", "1", path});
    EXPECT_TRUE(dump.waitForFinished(120000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    std::vector<std::string> events;
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    for (const QJsonValue& m : root["measures"].toArray())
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

} // namespace
