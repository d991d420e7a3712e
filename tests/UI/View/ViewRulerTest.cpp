// The view rulers: the scale's labels and ticks, marker picking and
// dragging, and what a painted ruler shows.
#include "ViewTestSupport.h"

#include "GDI/DC.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <QPainter>

using namespace bv;
using bvtest::TestZoomView;

TEST(RulerScale, WideUnitsAreEachLabelledWithHalfAndQuarterTicks)
{
    // A page at 100 pixels, no scroll, 500 pixels of ruler.
    const RulerScaleMarks marks = ComputeRulerScale(0, 100, 500, 37.8);
    EXPECT_EQ(marks.multiple, 1);
    EXPECT_DOUBLE_EQ(marks.step, 37.8);
    ASSERT_GE(marks.labels.size(), 13u);
    // 100 - trunc(100 / 37.8) x 37.8 = 24.4: the first label, 2 units left of the page.
    EXPECT_EQ(marks.labels[0].pos, 24);
    EXPECT_EQ(marks.labels[0].value, 2);
    EXPECT_EQ(marks.labels[1].value, 1);
    EXPECT_EQ(marks.labels[2].pos, 99);
    EXPECT_EQ(marks.labels[2].value, 0);
    EXPECT_EQ(marks.labels[3].pos, 137);
    EXPECT_EQ(marks.labels[3].value, 1);
    EXPECT_EQ(marks.labels[5].value, 3);
    // Half ticks between labels, quarter ticks either side of each.
    ASSERT_GE(marks.ticks.size(), 2u);
    EXPECT_EQ(marks.ticks[0], 5);   // 24 - 18.9
    EXPECT_EQ(marks.ticks[1], 42);  // 24 + 18.9
    ASSERT_GE(marks.shortTicks.size(), 2u);
    EXPECT_EQ(marks.shortTicks[0], 14);  // 24 - 9.45
    EXPECT_EQ(marks.shortTicks[1], 33);  // 24 + 9.45
    EXPECT_LT(marks.labels.back().pos, 500 + 19);
    EXPECT_LT(marks.ticks.back(), 500);
}

TEST(RulerScale, NarrowUnitsAreLabelledEveryFewUnitsWithoutTicks)
{
    const RulerScaleMarks marks = ComputeRulerScale(0, 0, 200, 12);
    EXPECT_EQ(marks.multiple, 3);
    EXPECT_DOUBLE_EQ(marks.step, 36);
    ASSERT_GE(marks.labels.size(), 3u);
    EXPECT_EQ(marks.labels[0].value, 0);
    EXPECT_EQ(marks.labels[1].pos, 36);
    EXPECT_EQ(marks.labels[1].value, 3);
    EXPECT_EQ(marks.labels[2].value, 6);
    EXPECT_TRUE(marks.ticks.empty());
    EXPECT_TRUE(marks.shortTicks.empty());
}

// Far into a long score the scale starts just left of the band: few marks,
// each at the place and with the value the whole scale has there.
TEST(RulerScale, FarIntoALongScoreOnlyMarksNearTheBandAreMade)
{
    const double d = 37.8;
    const double scroll = 150000.0;
    const double origin = 149500.0;
    const RulerScaleMarks marks = ComputeRulerScale(-scroll, origin, 952.0 + scroll, d);
    ASSERT_FALSE(marks.labels.empty());
    EXPECT_LE(marks.labels.size(), static_cast<size_t>((952.0 + kRulerBand + 2 * d) / d) + 2);
    EXPECT_LT(marks.labels.front().pos, -kRulerBand);
    EXPECT_GE(marks.labels.front().pos, -(kRulerBand + 3 * d));
    EXPECT_LE(marks.ticks.size(), marks.labels.size() + 1);
    const double h = std::trunc(-scroll + (origin - std::trunc(origin / d) * d));
    for (const RulerScaleMarks::Label& label : marks.labels) {
        // Within rounding: a mark on a whole pixel may fall either side.
        const double k = std::round((label.pos - h) / d);
        EXPECT_NEAR(label.pos, h + k * d, 1.0) << label.pos;
        EXPECT_EQ(label.value, std::abs((label.pos - static_cast<long long>(origin) + static_cast<long long>(scroll)) /
                                        static_cast<long long>(d)))
            << label.pos;
    }
}

TEST(RulerScale, AScaleThatIsNotPositiveGivesNoMarks)
{
    for (double d : std::initializer_list<double>{0.0, -5.0, NAN}) {
        const RulerScaleMarks marks = ComputeRulerScale(0, 0, 500, d);
        EXPECT_TRUE(marks.labels.empty()) << d;
        EXPECT_TRUE(marks.ticks.empty()) << d;
    }
}

TEST(RulerScale, UnitsFollowOption48)
{
    bvtest::ScopedGuiApp app;
    struct Case
    {
        int nUnits;
        double dExpected;
    };
    for (const Case& c : {Case{1, 3600.0 * 1.5 / 100.0}, Case{0, 9144.0 * 1.5 / 100.0}, Case{3, 1.0}}) {
        bvtest::ViewOptionsScope options(c.nUnits);
        EXPECT_DOUBLE_EQ(RulerScaleForZoom(1.5), c.dExpected) << c.nUnits;
    }
}

namespace {

// A view without a window: no scroll, a page at (200, 100) document pixels.
class ViewRulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_view.SetZoomRaw(50.0);
        m_view.m_pageOrigin = CPoint(400, 200); // (200, 100) pixels at 50
        m_top.SetView(&m_view);
        m_left.SetView(&m_view);
    }

    bvtest::ScopedGuiApp m_app;
    bvtest::ViewOptionsScope m_options{1};
    TestZoomView m_view;
    ViewRuler m_top{FALSE};
    ViewRuler m_left{TRUE};
};

} // namespace

TEST_F(ViewRulerTest, NegativePositionsAreStoredAsZero)
{
    m_top.AddMarker(-40, 256, 1, 0);
    m_top.AddColouredMarker(300, 512, 0, 0, 0x0000FF, 0x000080, 0x8080FF);
    ASSERT_EQ(m_top.GetMarkers().size(), 2u);
    EXPECT_EQ(m_top.GetMarkers()[0].position, 0);
    EXPECT_EQ(m_top.GetMarkers()[0].fill, 0x00C400u);
    EXPECT_EQ(m_top.GetMarkers()[1].fill, 0x0000FFu);
    EXPECT_EQ(m_top.GetMarkers()[1].light, 0x8080FFu);
}

TEST_F(ViewRulerTest, APressPicksOnlyAMarkerOfItsHalfOfTheBand)
{
    // Both at 1000 score units: 500 pixels right of the page, x = 20 + 200 + 500.
    m_top.AddMarker(1000, 256, 1, 0);
    m_top.AddMarker(1000, 512, 0, 0);
    struct Case
    {
        int x;
        int y;
        int nPicked;
    };
    for (const Case& c : {Case{720, 3, 256}, Case{720, 15, 512}, Case{723, 9, 256}, Case{726, 3, 0},
                          Case{714, 15, 0}}) {
        m_top.HitTest(c.x, c.y);
        EXPECT_EQ(m_top.GetDraggedId(), c.nPicked) << c.x << "," << c.y;
    }
    // The left ruler measures along y and splits its band along x.
    m_left.AddMarker(400, 1024, 1, 1);
    m_left.HitTest(5, 20 + 100 + 200);
    EXPECT_EQ(m_left.GetDraggedId(), 1024);
    m_left.HitTest(12, 20 + 100 + 200);
    EXPECT_EQ(m_left.GetDraggedId(), 0);
}

TEST_F(ViewRulerTest, DraggingLeftOfThePageStopsAtZeroAndTheEndIsReported)
{
    m_top.AddMarker(1000, 256, 1, 0);
    m_top.AddMarker(1000, 512, 0, 0);
    m_top.HitTest(720, 3);
    ASSERT_EQ(m_top.GetDraggedId(), 256);
    m_top.DragMarker(20 + 200 + 150);
    EXPECT_EQ(m_top.GetMarkers()[0].position, 300);
    m_top.DragMarker(20 + 100);
    EXPECT_EQ(m_top.GetMarkers()[0].position, 0);
    EXPECT_EQ(m_top.GetMarkers()[1].position, 1000);
    m_top.EndDrag();
    ASSERT_EQ(m_view.drags.size(), 1u);
    EXPECT_EQ(m_view.drags[0], std::make_pair(256, 0));
    EXPECT_EQ(m_top.GetDraggedId(), 0);
    // Without a picked marker nothing moves and nothing is reported.
    m_top.DragMarker(600);
    m_top.EndDrag();
    EXPECT_EQ(m_view.drags.size(), 1u);
}

// A painted top ruler: face-coloured band, the white page strip from the
// page's left edge, a marker in its fill colour and the grey corner.
TEST_F(ViewRulerTest, PaintShowsBandPageStripMarkerAndCorner)
{
    m_view.m_pageSize = CPoint(800, 1000); // 400 pixels wide at 50
    m_top.AddColouredMarker(200, 256, 0, 0, 0x0000FF, 0x000080, 0x8080FF);
    QImage image(700, 40, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        CDC dc;
        dc.Attach(new QPainter(&image));
        // The ruler measures the view's client rectangle: the view has no
        // window, so it paints along its own band only.
        m_top.Paint(&dc);
        delete dc.Detach();
    }
    // No window: a zero client rectangle; the strip and marker still draw.
    auto colourAt = [&image](int x, int y) { return image.pixelColor(x, y).rgb() & 0xFFFFFF; };
    EXPECT_EQ(colourAt(20 + 200 + 50, 5), 0xFFFFFFu);     // page strip
    EXPECT_EQ(colourAt(20 + 200 + 100, 14), 0xFF0000u);   // marker fill (red in COLORREF 0x0000FF)
    EXPECT_NE(colourAt(20 + 200 + 450, 5), 0xFFFFFFu);    // beyond the page
    EXPECT_EQ(colourAt(5, 5), 0xEFEFEFu);                 // corner face
}
