// Page images, the page note and the editing overlays: selection markers,
// shape handles and links, the rubber band and the graphical controllers.
#include "ScoreDrawTestSupport.h"

#include "GDI/Bitmap.h"

#include <QPixmap>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::LayoutKeys;

namespace {

// Records the rectangles of its rectangle texts.
class NoteDC : public bvtest::RecordingDC
{
public:
    // The text and rectangle are copied before the call is passed on, so they hold what the caller
    // gave. A negative count is clamped to 0, as the cast to size_t would otherwise turn it into a
    // huge length; such a text is recorded as empty.
    int DrawText(const char* text, int count, LPRECT rect, UINT format) override
    {
        bands.push_back({std::string(text, static_cast<std::size_t>(std::max(count, 0))), CRect(*rect), format});
        return bvtest::RecordingDC::DrawText(text, count, rect, format);
    }
    struct Band
    {
        std::string text;
        CRect rect;
        UINT format;
    };
    // In call order, which lets the page note test match entry i with line i.
    std::vector<Band> bands;
};

class OverlayScene
{
public:
    explicit OverlayScene(int width = 600, int height = 600, double scale = 1.0)
        : image(width, height, QImage::Format_ARGB32)
    {
        image.fill(Qt::white);
        dc.Attach(new QPainter(&image));
        context.SetScale(scale);
        bvtest::RegisterPageOfRows(context, keys, {bvtest::StaffRowSetup{}}, 30000, 40000, 3600, 3600);
        context.Attach(&dc, false, false);
        // Score x values are counted from the row's start from here on; ScoreX subtracts the same
        // origin.
        context.SetXOrigin(context.GetCurrentStaffGeometry()->horizontalStart);
    }
    ~OverlayScene()
    {
        // Finish may have unbound the context already, so it is detached here only if a test left
        // without calling Finish.
        if (context.GetDC() != nullptr)
            context.Detach();
        delete dc.Detach();
    }
    // Ends the drawing: checks the context's stacks, unbinds it, then deletes the painter so that
    // the pixels can be read. Nothing can be drawn in the scene afterwards. The result refers to
    // the scene's own image and is valid only as long as the scene lives.
    const QImage& Finish()
    {
        bvtest::ExpectStacksEmpty(context, "overlay");
        context.Detach();
        delete dc.Detach();
        return image;
    }
    // Score x of a device x.
    int ScoreX(int deviceX) const
    {
        // Reverses the drawing's conversion, in which a device x is (score x + origin) * scale /
        // 100. At scale 1.0 a pixel is 100 score units, so device x 200 gives 20000 less the
        // origin.
        return static_cast<int>(deviceX * 100 / context.GetScale()) - context.GetXOrigin();
    }

    QImage image;
    NoteDC dc;
    ScoreDrawContext context;
    LayoutKeys keys;
};

bool IsGreen(QRgb px)
{
    return bvtest::NearColour(px, qRgb(0, 0xAA, 0), 40);
}

bool IsOrange(QRgb px)
{
    return bvtest::NearColour(px, qRgb(0xFF, 0x80, 0), 40);
}

bool IsHandleGrey(QRgb px)
{
    // Half the tolerance used for green and orange; the handle test expects an exact box from it.
    return bvtest::NearColour(px, qRgb(0x55, 0x55, 0x55), 20);
}

} // namespace

class PageOverlayTest : public DrawingTest
{
};

TEST_F(PageOverlayTest, SelectionMarkerAnswersItsRectangle)
{
    OverlayScene scene;
    const int x = scene.ScoreX(100);
    const CRect rect = scene.context.DrawSelectionMarker(x, 0);
    const int y = scene.context.GetCurrentStaffGeometry()->topLineY;
    // The marker is 7 pixels wide and 14 high, centred on the top line, and its exclusive right
    // edge stays 3 pixels short of the object's x.
    EXPECT_EQ(rect, CRect(100 - 10, y - 7, 100 - 3, y + 7));
    scene.Finish();
    // Never attached to a device context, so there is nothing to draw on and the answer is an
    // empty rectangle.
    ScoreDrawContext unbound;
    EXPECT_EQ(unbound.DrawSelectionMarker(100, 0), CRect(0, 0, 0, 0));
}

TEST_F(PageOverlayTest, ShapeHandleIsAFiveByFiveSquareAndRecordsWhereItWasDrawn)
{
    OverlayScene scene;
    ShapeHandle handle;
    handle.x = scene.ScoreX(200);
    // Fine positions divide a staff position into 0x100 parts: 0x88004 times 0x100 is 0x8800400.
    handle.finePosition = 0x8800400; // the middle line
    const int y = scene.context.FinePositionToY(0x8800400);
    scene.context.DrawShapeHandle(handle);
    EXPECT_EQ(handle.deviceX, 200);
    EXPECT_EQ(handle.deviceY, y);

    // Outside the clip: nothing shows, the position is still recorded.
    CRgn clip;
    // The region covers only the top left 50 by 50 pixels, far from the handle at x 400.
    clip.CreateRectRgn(0, 0, 50, 50);
    scene.dc.SelectClipRgn(&clip);
    ShapeHandle hidden;
    hidden.x = scene.ScoreX(400);
    hidden.finePosition = 0x8800400;
    scene.context.DrawShapeHandle(hidden);
    // Lifts the clip again before the region goes out of scope.
    scene.dc.SelectClipRgn(nullptr);
    EXPECT_EQ(hidden.deviceX, 400);
    EXPECT_EQ(hidden.deviceY, y);

    const QImage& image = scene.Finish();
    const QRect grey = bvtest::InkBox(image, image.rect(), IsHandleGrey);
    // Two pixels either side of 200 give columns 198 to 202. The box spans the whole image, so a
    // trace of the clipped handle in this grey would widen it.
    EXPECT_EQ(grey, QRect(QPoint(198, y - 2), QPoint(202, y + 2)));
    EXPECT_TRUE(bvtest::InkBox(image, QRect(300, 0, 300, 600), bvtest::IsMarked).isEmpty());
}

TEST_F(PageOverlayTest, HandleLinkJoinsPartnersOnly)
{
    OverlayScene scene;
    ShapeHandle a;
    a.x = scene.ScoreX(100);
    a.finePosition = 0x8800000;
    ShapeHandle b;
    b.x = scene.ScoreX(300);
    b.finePosition = 0x8800000;
    scene.context.DrawHandleLink(a, nullptr); // no partner: nothing
    scene.context.DrawHandleLink(a, &b);
    const int y = scene.context.FinePositionToY(0x8800000);
    const QImage& image = scene.Finish();
    const std::vector<std::pair<int, int>> runs = bvtest::RowRuns(image, y);
    // The framework draws every pen style but the null pen solid.
    ASSERT_FALSE(runs.empty());
    // Only the start of the first run and the end of the last are compared, so the check holds
    // whether the line is solid or broken by gaps.
    EXPECT_NEAR(runs.front().first, 100, 1);
    EXPECT_NEAR(runs.back().first + runs.back().second, 300, 2);
    EXPECT_TRUE(bvtest::InkBox(image, QRect(0, 0, 600, y - 2), bvtest::IsMarked).isEmpty());
}

TEST_F(PageOverlayTest, RubberBandIsNormalised)
{
    QImage drawn[2];
    // The same two corners in opposite order; both must give the same picture.
    const RECT rects[2] = {{50, 60, 150, 120}, {150, 120, 50, 60}};
    for (int i = 0; i < 2; ++i) {
        OverlayScene scene;
        scene.context.DrawDragRectangle(&rects[i]);
        scene.context.DrawDragRectangle(nullptr);
        // Copied because the scene, and the image Finish refers to, is gone at the end of this
        // pass.
        drawn[i] = scene.Finish().copy();
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_FALSE(bvtest::InkBox(drawn[0], drawn[0].rect(), bvtest::IsMarked).isEmpty());
}

TEST_F(PageOverlayTest, ControllersDrawInTheirColours)
{
    OverlayScene scene;
    const int base = scene.context.FinePositionToY(0x7FF900);
    // Velocity 0: a bar of no height at the base; velocity 20: 20 x 44 fine units higher.
    scene.context.DrawVelocityBar(scene.ScoreX(100), 0x7FF900);
    // 20 * 44 is 880 fine units, about 3.4 staff positions at 0x100 units each.
    scene.context.DrawVelocityBar(scene.ScoreX(200), 0x7FF900 + 20 * 44);
    const int top = scene.context.FinePositionToY(0x7FF900 + 20 * 44);
    scene.context.DrawTempoLevel(scene.ScoreX(300), scene.ScoreX(400), 0x800500);
    // A COLORREF keeps red in its lowest byte, so 0x008092 is red 0x92, green 0x80, blue 0, the
    // colour looked for in the teal check below.
    scene.context.DrawControllerLine(scene.ScoreX(450), 0x800000, 0x800800, 0x008092);
    scene.context.DrawControllerLabel(scene.ScoreX(500), 0x800F00, CString("BPM=120"));
    ASSERT_EQ(scene.dc.texts.size(), 1u);
    EXPECT_EQ(scene.dc.texts[0].bytes, "BPM=120");
    EXPECT_EQ(scene.dc.texts[0].x, 500);
    EXPECT_EQ(scene.dc.texts[0].y, scene.context.FinePositionToY(0x800F00));
    EXPECT_EQ(scene.dc.texts[0].align, 30u);
    const int level = scene.context.FinePositionToY(0x800500);
    const QImage& image = scene.Finish();

    // Each search looks only at a strip around one controller's x, so the two green bars are
    // measured apart from each other.
    const QRect zero = bvtest::InkBox(image, QRect(90, 0, 20, 600), IsGreen);
    ASSERT_FALSE(zero.isEmpty());
    EXPECT_LE(zero.height(), 3);
    EXPECT_NEAR(zero.center().y(), base, 2);
    const QRect bar = bvtest::InkBox(image, QRect(190, 0, 20, 600), IsGreen);
    EXPECT_NEAR(bar.top(), top, 2);
    EXPECT_NEAR(bar.bottom(), base, 2);
    EXPECT_LE(bar.width(), 3);
    const QRect orange = bvtest::InkBox(image, QRect(290, 0, 120, 600), IsOrange);
    EXPECT_NEAR(orange.left(), 300, 2);
    EXPECT_NEAR(orange.right(), 400, 2);
    EXPECT_NEAR(orange.center().y(), level, 2);
    // Unlike the positions, the thickness is exact: the tempo level is three pixels high.
    EXPECT_EQ(orange.height(), 3);
    const QRect teal = bvtest::InkBox(image, QRect(440, 0, 20, 600),
                                      [](QRgb px) { return bvtest::NearColour(px, qRgb(0x92, 0x80, 0), 30); });
    // The higher fine position lies further up the page, so it gives the smaller y and is the top
    // of the line.
    EXPECT_NEAR(teal.top(), scene.context.FinePositionToY(0x800800), 2);
    EXPECT_NEAR(teal.bottom(), scene.context.FinePositionToY(0x800000), 2);
}

TEST_F(PageOverlayTest, PageNoteFillsTwentyPixelBandsUntilThePageOrClipEnds)
{
    // The leading line break and the empty line in the middle take up no band: the three texts are
    // expected in consecutive bands.
    CString note;
    note.Format("\n Image not found.\n\n File: %s\n page: %i", "scan.tif", 3);
    struct Case
    {
        const char* what;
        // Bands start 20, 40 and 60 pixels below the page's top. With 60 the third starts right on
        // the clip's bottom and is dropped; with 40 the second goes as well, and with 20 even the
        // first.
        int clipBottomBelowTop; // 0: no clip
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"all lines", 0, {" Image not found.", " File: scan.tif", " page: 3"}},
        {"the third band would start at the clip's bottom", 60, {" Image not found.", " File: scan.tif"}},
        {"a band starting at the clip's bottom is left out", 40, {" Image not found."}},
        {"no band fits", 20, {}},
    };
    for (const Case& c : cases) {
        OverlayScene scene(600, 800);
        const CRect page = scene.context.GetPageRect(0);
        // The clip also ends 200 pixels into the page, so the bands must be narrowed on the right,
        // while their left edge stays at the page's.
        const RECT clip{0, 0, page.left + 200, page.top + c.clipBottomBelowTop};
        scene.context.DrawPageNote(scene.keys.Page(0), note, c.clipBottomBelowTop != 0 ? &clip : nullptr);
        ASSERT_EQ(scene.dc.bands.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // The first band begins one band height below the page's top, hence i + 1.
            const int top = page.top + 20 * static_cast<int>(i + 1);
            EXPECT_EQ(scene.dc.bands[i].text, c.lines[i]) << c.what;
            EXPECT_EQ(scene.dc.bands[i].rect,
                      CRect(page.left, top, c.clipBottomBelowTop != 0 ? page.left + 200 : page.right, top + 20))
                << c.what;
            EXPECT_EQ(scene.dc.bands[i].format, 4u) << c.what;
        }
    }
}

TEST_F(PageOverlayTest, PagePictureIsDrawnUnscaledAtThePageCorner)
{
    // With a scale other than 1, a picture that followed the scale would come out 45 by 30 instead
    // of 30 by 20.
    OverlayScene scene(600, 600, 1.5);
    CBitmap bitmap;
    QPixmap* pixmap = new QPixmap(30, 20);
    pixmap->fill(QColor(255, 0, 0));
    bitmap.SetPixmap(pixmap);
    // The shifted origin must move the picture by the same 7 and 5 pixels, which the expected
    // rectangle adds to the page corner.
    scene.dc.SetViewportOrg(7, 5);
    scene.context.DrawPagePicture(scene.keys.Page(0), &bitmap, nullptr);
    scene.context.DrawPagePicture(scene.keys.Page(1), &bitmap, nullptr); // not registered: nothing
    scene.dc.SetViewportOrg(0, 0);
    const CRect page = scene.context.GetPageRect(0);
    const QImage& image = scene.Finish();
    // Matches pure red only, so resampled edges with blended colours would make the box too small.
    const QRect red = bvtest::InkBox(image, image.rect(),
                                     [](QRgb px) { return px == qRgb(255, 0, 0); });
    EXPECT_EQ(red, QRect(page.left + 7, page.top + 5, 30, 20));
}

TEST_F(PageOverlayTest, PartHighlightAndSpacingGuidesCoverTheRowsAsked)
{
    // Three rows with their own spaces above and below.
    const auto row = [](int lineSpacing, int spaceAbove, int spaceBelow) {
        bvtest::StaffRowSetup setup;
        setup.lineSpacing = lineSpacing;
        setup.spaceAbove = spaceAbove;
        setup.spaceBelow = spaceBelow;
        return setup;
    };
    // The rows differ in their spaces, and the last in its line spacing too, so using a wrong
    // row's geometry moves the edges.
    const std::vector<bvtest::StaffRowSetup> rows = {row(720, 1800, 1200), row(720, 900, 2700), row(900, 2400, 1500)};
    struct Case
    {
        int first;
        int last;
    };
    // Covers a single row at either end, the full range and a range that does not begin at the
    // first row.
    const Case cases[] = {{0, 0}, {0, 2}, {1, 2}, {2, 2}};
    for (const bool guides : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(guides ? "guides " : "highlight ") + std::to_string(c.first) +
                                     "-" + std::to_string(c.last);
            OverlayScene scene(600, 600);
            // The scene's constructor registered one row only; the three rows have to be in place
            // before any geometry is read.
            bvtest::RegisterPageOfRows(scene.context, scene.keys, rows, 30000, 40000, 3600, 3600);
            const CRect page = scene.context.GetPageRect(0);
            std::vector<StaffGeometry> staves;
            for (int i = 0; i < 3; ++i) {
                scene.context.SetCurrentObject(scene.keys.Row(i));
                // Copied by value, because the answer depends on which row is current and the loop
                // goes on to the next.
                staves.push_back(*scene.context.GetCurrentStaffGeometry());
            }
            const COLORREF background = scene.context.GetColourRole(kColourPageBackground);
            const COLORREF fore = scene.context.GetDefaultColour();
            COLORREF colour = scene.context.GetStateColor(-1, kDrawHighlighted, 0);
            if (!guides) {
                colour = 0;
                // Mixes each 8-bit channel from seven parts background and one part default
                // colour, rounding down. A white background with a black default gives 7 * 255 / 8
                // = 223 per channel.
                for (int shift = 0; shift < 24; shift += 8)
                    colour |= ((7 * ((background >> shift) & 0xFF) + ((fore >> shift) & 0xFF)) / 8) << shift;
            }
            // COLORREF and QRgb order their channels differently, so the colour is rebuilt channel
            // by channel before pixels are compared.
            const QRgb rgb = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
            // White could not be told from the empty image, and the checks below would then prove
            // nothing.
            ASSERT_NE(rgb, qRgb(255, 255, 255)) << what;
            if (guides)
                scene.context.DrawStaffMargins(scene.keys.Row(c.first), scene.keys.Row(c.last));
            else
                scene.context.DrawPartHighlight(scene.keys.Row(c.first), scene.keys.Row(c.last));
            const QImage& image = scene.Finish();
            const auto isColour = [rgb](QRgb px) { return px == rgb; };
            const QRect drawn = bvtest::InkBox(image, image.rect(), bvtest::IsMarked);
            const StaffGeometry& top = staves[c.first];
            const StaffGeometry& bottom = staves[c.last];
            if (!guides) {
                // One rectangle from the space above the first staff to the
                // space below the last, 10 pixels in from the page's edges.
                EXPECT_EQ(drawn, QRect(QPoint(page.left + 10, top.topLineY - top.spaceAbove),
                                       QPoint(page.right - 11, bottom.BottomLineY() + bottom.spaceBelow - 1)))
                    << what;
                // The box gives only the extent; the pixel at its centre shows that the highlight
                // is filled and not just an outline.
                EXPECT_TRUE(isColour(image.pixel(drawn.center()))) << what;
                continue;
            }
            // Two bands two pixels high per staff, centred on the edges of
            // its spaces above and below; nothing else.
            std::vector<int> expected;
            // An edge at y marks rows y - 1 and y, which is a band two pixels high centred on the
            // edge.
            for (int i = c.first; i <= c.last; ++i)
                for (const int edge : {staves[i].topLineY - staves[i].spaceAbove,
                                       staves[i].BottomLineY() + staves[i].spaceBelow}) {
                    expected.push_back(edge - 1);
                    expected.push_back(edge);
                }
            std::sort(expected.begin(), expected.end());
            // Edges of neighbouring staves may share rows, which appear only once in the scan.
            // unique drops adjacent repeats only, so the sort must come first; it also matches the
            // scan's top to bottom order.
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            std::vector<int> marked;
            // Scans one column 40 pixels into the page, inside the bands, which begin 10 pixels
            // in.
            for (int y = 0; y < image.height(); ++y)
                if (isColour(image.pixel(page.left + 40, y)))
                    marked.push_back(y);
            EXPECT_EQ(marked, expected) << what;
            EXPECT_EQ(drawn.left(), page.left + 10) << what;
            // The page's right edge is exclusive, so a margin of 10 pixels puts the last painted
            // column at right - 11.
            EXPECT_EQ(drawn.right(), page.right - 11) << what;
            EXPECT_EQ(drawn.top(), expected.front()) << what;
            EXPECT_EQ(drawn.bottom(), expected.back()) << what;
        }
    }
}
