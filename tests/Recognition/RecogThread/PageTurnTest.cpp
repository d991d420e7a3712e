// Turning a page back by its skew: thin strokes come back straight and
// whole, in the place and direction of the shear turn.
#include "Recognition/RecogThread/PageTurn.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace pageturntest {

using namespace bv;

struct ImageDeleter
{
    void operator()(DibImage* p) const { FreeDibImage(p); }
};
using Image = std::unique_ptr<DibImage, ImageDeleter>;

constexpr int kWidth = 900, kHeight = 700;
constexpr double kPi = 3.14159265358979323846;

// A bilevel page, ink (clear bits) where the pixel's centre, turned
// clockwise by the angle about the page's centre, falls in the shape.
Image DrawTurned(double dDegrees, const std::function<bool(double, double)>& inShape)
{
    Image image(NewBilevelImage(kHeight, kWidth));
    const double a = dDegrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    for (int y = 0; y < kHeight; ++y) {
        unsigned char* row = GetImageRow(image.get(), y);
        std::memset(row, 0xFF, std::size_t(GetImageStride(image.get())));
        for (int x = 0; x < kWidth; ++x) {
            // Back from the turned page to the level drawing.
            const double X = x + 0.5 - cx, Y = y + 0.5 - cy;
            if (inShape(X * c + Y * s + cx, -X * s + Y * c + cy))
                row[x >> 3] &= static_cast<unsigned char>(~(0x80 >> (x & 7)));
        }
    }
    return image;
}

bool Ink(const DibImage* image, int x, int y)
{
    return !((GetImageRow(image, y)[x >> 3] >> (7 - (x & 7))) & 1);
}

// A stroke across [from, to) (rows of a barline, columns of a staff line)
// near the page's middle: how many of the other coordinates carry its ink
// at every step along it (its straight core), how many carry some ink
// anywhere, and whether every step has ink.
struct Stroke
{
    int core = 0, band = 0;
    bool whole = true;
};
Stroke StrokeAcross(const DibImage* image, bool vertical, int from, int to)
{
    std::vector<int> count(std::size_t(vertical ? kWidth : kHeight), 0);
    Stroke stroke;
    for (int along = from; along < to; ++along) {
        bool any = false;
        for (int across = 0; across < int(count.size()); ++across)
            if (vertical ? Ink(image, across, along) : Ink(image, along, across)) {
                ++count[std::size_t(across)];
                any = true;
            }
        stroke.whole = stroke.whole && any;
    }
    for (const int n : count) {
        stroke.core += n == to - from;
        stroke.band += n > 0;
    }
    return stroke;
}

// A page turned by 1.5 degrees (the turn a skew of 38 pixels per pixel of
// drift stands for) and turned back: a barline two or three pixels wide,
// or a staff line of one or two, runs straight, its whole width in the
// same columns (rows) all along, with a pixel more on a side here and
// there, and unbroken. Shears move such a stroke sideways a pixel at a
// time: no column holds it all along.
TEST(PageTurn, ThinStrokesTurnedBackStayStraightAndWhole)
{
    struct Case
    {
        const char* what;
        bool vertical;
        double width;
        int core; // at least
    };
    const Case cases[] = {
        {"barline of 2 pixels", true, 2.0, 1},
        {"barline of 3 pixels", true, 3.0, 2},
        {"staff line of 1 pixel", false, 1.0, 0},
        {"staff line of 2 pixels", false, 2.0, 1},
    };
    const double dTurn = 1.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double lo = 450.0 - c.width / 2, hi = 450.0 + c.width / 2;
        Image image = DrawTurned(dTurn, [&](double x, double y) {
            return c.vertical ? x >= lo && x < hi && y >= 150 && y < 550
                              : y >= lo - 100 && y < hi - 100 && x >= 150 && x < 750;
        });
        ASSERT_TRUE(TurnPageImage(image.get(), -dTurn));
        const Stroke stroke = c.vertical ? StrokeAcross(image.get(), true, 170, 530)
                                         : StrokeAcross(image.get(), false, 170, 730);
        EXPECT_TRUE(stroke.whole);
        EXPECT_GE(stroke.core, c.core);
        EXPECT_LE(stroke.band, int(c.width) + 2);
    }
}

// Loops of hairlines (a small 8 of an octave clef, a bar number's box)
// stay closed: the white inside a ring one pixel thin does not leak out
// once the page is turned back, wherever the ring lies between pixels.
TEST(PageTurn, HairlineLoopsStayClosed)
{
    int leaks = 0, rings = 0;
    for (const double radius : {6.0, 9.0, 14.0})
        for (const double phase : {0.0, 0.25, 0.5, 0.75}) {
            const double cx = 300 + phase, cy = 250 + phase / 2;
            Image image = DrawTurned(1.5, [&](double x, double y) {
                const double d = std::hypot(x - cx, y - cy);
                return d >= radius - 0.5 && d < radius + 0.5;
            });
            ASSERT_TRUE(TurnPageImage(image.get(), -1.5));
            // White from the centre, 4-connected, must stay inside the ring.
            std::vector<char> seen(std::size_t(kWidth) * kHeight, 0);
            std::vector<std::pair<int, int>> stack{{int(cx), int(cy)}};
            bool leaked = false;
            while (!stack.empty() && !leaked) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                if (Ink(image.get(), x, y) || seen[std::size_t(y) * kWidth + x])
                    continue;
                seen[std::size_t(y) * kWidth + x] = 1;
                if (std::hypot(x - cx, y - cy) > radius + 4) {
                    leaked = true;
                    break;
                }
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                    stack.push_back({x + dx, y + dy});
            }
            leaks += leaked;
            ++rings;
        }
    EXPECT_EQ(leaks, 0) << "of " << rings << " rings";
}

// The page turns the way and about the point the shear turn does, so the
// skew's sign and the page's geometry mean what they meant: a blob away from
// the centre lands where the shears put it.
TEST(PageTurn, TurnsAsTheShearTurnDoes)
{
    for (const double dAngle : {1.5, -1.5, 4.0}) {
        SCOPED_TRACE(dAngle);
        const auto blob = [](double x, double y) { return std::hypot(x - 780, y - 90) < 12; };
        Image turned = DrawTurned(0, blob);
        Image sheared = DrawTurned(0, blob);
        ASSERT_TRUE(TurnPageImage(turned.get(), dAngle));
        ASSERT_EQ(RotateTargetImage(sheared.get(), dAngle), 0);
        const auto centre = [](const DibImage* image) {
            double sx = 0, sy = 0, n = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (Ink(image, x, y)) {
                        sx += x;
                        sy += y;
                        ++n;
                    }
            return std::pair<double, double>(n ? sx / n : -1, n ? sy / n : -1);
        };
        const auto [tx, ty] = centre(turned.get());
        const auto [sx, sy] = centre(sheared.get());
        EXPECT_NEAR(tx, sx, 3.0);
        EXPECT_NEAR(ty, sy, 3.0);
        EXPECT_GT(std::hypot(tx - 780, ty - 90), 5.0) << "the blob moved";
    }
}

// A gray page keeps its levels inside; what comes in from outside the page
// is 0, as the shears leave it. Other depths are left to the shears.
TEST(PageTurn, GrayPagesAndOtherDepths)
{
    Image gray(NewDibImage());
    ASSERT_EQ(AllocDibHeader(gray.get(), kHeight, kWidth, DIB_GRAY8), 0);
    for (int y = 0; y < kHeight; ++y)
        std::memset(GetImageRow(gray.get(), y), 200, std::size_t(kWidth));
    ASSERT_TRUE(TurnPageImage(gray.get(), 3.0));
    EXPECT_EQ(GetImageRow(gray.get(), kHeight / 2)[kWidth / 2], 200);
    EXPECT_EQ(GetImageRow(gray.get(), 0)[0], 0);
    EXPECT_EQ(GetImageRow(gray.get(), kHeight - 1)[kWidth - 1], 0);

    Image image = DrawTurned(0, [](double x, double y) { return x < 100 && y < 100; });
    image->header->biBitCount = 4;
    const std::size_t bytes = std::size_t(GetImageStride(image.get())) * kHeight;
    const std::vector<unsigned char> before(image->bits, image->bits + bytes);
    EXPECT_FALSE(TurnPageImage(image.get(), 1.5));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image->bits));
    EXPECT_FALSE(TurnPageImage(nullptr, 1.5));
}

} // namespace pageturntest
