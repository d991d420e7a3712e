// Wavy vertical lines in a gap: a line swinging with a short period is
// wavy; a long period, a straight line and a squat shape are not.
#include "Recognition/Recognizers/Marks/WavyLines.h"

#include "Kit.h"
#include "support/ScopedGuiApp.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace wavytest {

using namespace bv;
using omrkit::InkSpec;

// A stave with a drawn stroke below it (rows 150 to 350 under the top line
// at 300): pieces 4 px wide, 2 px high, swinging by amplitude with period.
struct Stroke
{
    double amplitude, period, width = 4, height = 200;
};

std::vector<InkSpec> StrokeInk(const Stroke& s)
{
    std::vector<InkSpec> ink;
    for (double y = 0; y < s.height; y += 2)
        ink.push_back(InkSpec{0, 1200 + s.amplitude * std::sin(2 * M_PI * y / s.period), 150 + y, s.width, 2.5, false});
    return ink;
}

TEST(WavyGapLine, ShortPeriodsAreWavyLongOnesStraightOnesAndSquatOnesNot)
{
    bvtest::ScopedGuiApp app;
    struct Case
    {
        const char* name;
        Stroke stroke;
        bool wavy;
    };
    const Case cases[] = {
        {"wavy", {4, 20}, true},
        {"period above 1.5 times the limit", {4, 80}, false},
        {"straight", {0, 20}, false},
        {"height below twice the width", {4, 20, 4, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        omrkit::SystemSpec s;
        s.top = 300;
        s.staves = 1;
        s.ink = StrokeInk(c.stroke);
        omrkit::PageSpec p;
        p.name = "wavy";
        p.height = 800;
        p.systems = {s};
        omrkit::Variant v;
        v.name = "test";
        const omrkit::RenderedPage drawn = omrkit::Render(p, v);
        CPageRecognizer rec;
        rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
        ASSERT_EQ(FindStaves(rec, drawn.bilevel->bits), 1);
        const int top = 450, bottom = 450 + int(c.stroke.height);
        const ShortRect window{1188, std::int16_t(top), 1216, std::int16_t(bottom)};
        EXPECT_EQ(IsWavyGapLine(rec, window), c.wavy);
    }
}

TEST(WavyGapLine, ProfileRange)
{
    const std::int16_t v[] = {5, 9, 2, 7};
    EXPECT_EQ(ProfileRange(v, 0, 4), 7);
    EXPECT_EQ(ProfileRange(v, 3, 4), 0);
    EXPECT_EQ(ProfileRange(v, 2, 2), -2147483647);
}

} // namespace wavytest
