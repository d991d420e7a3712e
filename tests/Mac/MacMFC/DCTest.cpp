/*
 * Draws through CDC into small QImages and reads the pixels back, so that edges, clipping, raster
 * modes and text placement are checked pixel by pixel. The image tests hand their drawing to a
 * helper that puts a context around a new painter, and then look at single pixels or at the
 * bounding box of everything that is not white. Later tests do the same with a widget's back
 * buffer, where immediate drawing and paint passes share one image and must take turns with its
 * painter. The last tests take the context from a CWnd and check how it is shared and how its
 * drawing reaches that buffer. A context has to end, or let go of its painter, before the next one
 * draws on the same target.
 */
#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "GDI/WindowBackBuffer.h"
#include "Wnd.h"

#include "support/ScopedGuiApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace bv;

namespace {

// qRgb sets alpha to 255, as pixel() reports for an RGB32 image, so the colours compare directly.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);

// A white 96 dpi image drawn on through a context without a window.
class DCImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        image = QImage(60, 40, QImage::Format_RGB32);
        // 3780 dots per metre times 0.0254 is 96.01, which rounds to the 96 that the LOGPIXELSY
        // check expects. Fixing it here keeps text sizes independent of the screen.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
    }

    void Draw(const std::function<void(CDC&)>& draw)
    {
        // The new painter is handed to the context and not deleted here. The context ends on
        // return, so callers may refill or read the image afterwards. Pens, brushes, origin and
        // raster mode do not carry over from one Draw to the next, so each callable selects what
        // it needs.
        CDC dc(nullptr, new QPainter(&image), nullptr);
        draw(dc);
    }

    QRgb At(int x, int y) const { return image.pixel(x, y); }

    // Bounding box of the pixels that are not white.
    QRect Ink() const
    {
        // Starts as a null rectangle, and uniting with a null rectangle gives the other one. An
        // all-white image therefore returns a null rectangle, which tests check with isNull(). One
        // pixel at 3,4 gives QRect(3, 4, 1, 1).
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kWhite)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // Declared first, so the application exists before the image and outlives it.
    bvtest::ScopedGuiApp app;
    QImage image;
};

} // namespace

TEST_F(DCImage, RectangleFillsInsideAndOutlinesOnPixelCentres)
{
    // Pen and brush live outside the callable because the context is given their addresses and
    // must not outlive them.
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(255, 0, 0));
    Draw([&](CDC& dc) {
        dc.SelectPen(&pen);
        dc.SelectBrush(&brush);
        // The corners are given in reverse. They are put in order first, and the larger ones are
        // exclusive: 10,10 to 0,0 covers columns and rows 0 to 9.
        EXPECT_EQ(dc.Rectangle(10, 10, 0, 0), 1);
    });
    EXPECT_EQ(At(4, 4), kRed);
    EXPECT_EQ(At(8, 8), kRed);
    // Walks all four sides at once. Since i runs from 0 to 9, the corner pixels are included and a
    // gap there would fail.
    for (int i = 0; i <= 9; ++i) {
        EXPECT_EQ(At(0, i), kBlack) << i;
        EXPECT_EQ(At(9, i), kBlack) << i;
        EXPECT_EQ(At(i, 0), kBlack) << i;
        EXPECT_EQ(At(i, 9), kBlack) << i;
    }
    EXPECT_EQ(Ink(), QRect(0, 0, 10, 10));
}

// Thin outlines (no pen, the 0.9-pixel pen every thinner pen becomes, a
// one-pixel pen) cover exactly the pixels of the rectangle, one pixel wide
// or high ones included, in the pen's own colour, not faded by its width.
TEST_F(DCImage, ThinOutlinesCoverTheWholeRectangleInThePensColour)
{
    CPen hairline(PS_SOLID, 0, RGB(255, 0, 0));
    CPen onePixel(PS_SOLID, 1, RGB(255, 0, 0));
    CBrush brush(RGB(0, 0, 255));
    struct PenCase
    {
        const char* what;
        CPen* pen;
        QRgb colour;
    };
    // A null pen is expected to give the default black outline, so it does not mean "no outline";
    // that takes a NULL_PEN, tested further down.
    const PenCase pens[] = {{"no pen", nullptr, kBlack}, {"width 0", &hairline, kRed}, {"width 1", &onePixel, kRed}};
    struct Shape
    {
        const char* what;
        int x1, y1, x2, y2;
        QRect covered;
    };
    // Right and bottom are exclusive: x from 2 to 3 is the single column 2, and y from 2 to 8 are
    // the six rows 2 to 7, hence QRect(2, 2, 1, 6).
    const Shape shapes[] = {
        {"one wide", 2, 2, 3, 8, QRect(2, 2, 1, 6)},   {"one wide, corners swapped", 3, 8, 2, 2, QRect(2, 2, 1, 6)},
        {"one high", 8, 2, 11, 3, QRect(8, 2, 3, 1)},  {"one pixel", 9, 5, 10, 6, QRect(9, 5, 1, 1)},
        {"two wide", 5, 2, 7, 8, QRect(5, 2, 2, 6)},   {"wide", 20, 10, 30, 14, QRect(20, 10, 10, 4)},
    };
    for (const PenCase& p : pens) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(p.what) + ", " + shape.what);
            // One image serves all 18 combinations. Without the refill Ink() would unite the
            // outlines of earlier shapes with the current one.
            image.fill(Qt::white);
            Draw([&](CDC& dc) {
                // Shifts the drawing by one pixel, which the expected rectangle repeats with
                // translated(1, 1). The one-pixel shape at 9,5 must land on 10,6.
                dc.SetViewportOrg(1, 1);
                dc.SelectPen(p.pen);
                dc.SelectBrush(&brush);
                dc.Rectangle(shape.x1, shape.y1, shape.x2, shape.y2);
            });
            const QRect covered = shape.covered.translated(1, 1);
            EXPECT_EQ(Ink(), covered);
            for (int y = covered.top(); y <= covered.bottom(); ++y)
                for (int x = covered.left(); x <= covered.right(); ++x) {
                    // In shapes one or two pixels wide or high, each pixel is an edge, so no blue
                    // of the brush may show. In the 10 by 4 shape the inner 8 by 2 pixels are left
                    // unchecked.
                    const bool edge = x == covered.left() || x == covered.right() || y == covered.top() ||
                                      y == covered.bottom();
                    if (edge) {
                        EXPECT_EQ(At(x, y), p.colour) << x << "," << y;
                    }
                }
        }
    }

    // Lines of a thin pen are drawn in its colour too.
    image.fill(Qt::white);
    Draw([&](CDC& dc) {
        dc.SelectPen(&hairline);
        dc.MoveTo(2, 30);
        dc.LineTo(12, 30);
    });
    // The end point is painted too: 2 to 12 are 11 pixels.
    EXPECT_EQ(Ink(), QRect(2, 30, 11, 1));
    for (int x = 2; x <= 12; ++x)
        EXPECT_EQ(At(x, 30), kRed) << x;
}

// "x,y: actual / expected" of the first pixel where two images differ; empty
// when they are alike.
std::string FirstDifference(const QImage& actual, const QImage& expected)
{
    // The bounds come from the first image, so the second must be at least as large. pixel()
    // returns unpremultiplied ARGB in each format, which makes the values comparable. The pair is
    // given in hex, so a failed comparison with "" shows the place and both colours.
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return std::to_string(x) + "," + std::to_string(y) + ": " + QString::number(actual.pixel(x, y), 16).toStdString() +
                       " / " + QString::number(expected.pixel(x, y), 16).toStdString();
    return std::string();
}

// Rectangle fills one-pixel solid outlines edge by edge: pixel for pixel
// the fill and Qt's stroke of the outline, in every image format, with an
// origin and a see-through brush, and for rectangles the image's edge cuts;
// wider, dotted and see-through pens keep the stroke.
TEST(DCRectangle, OutlinesMatchQtsStrokedOutlinePixelForPixel)
{
    bvtest::ScopedGuiApp app;
    CPen hairline(PS_SOLID, 0, RGB(200, 0, 0));
    CPen onePixel(PS_SOLID, 1, RGB(0, 90, 0));
    CPen wide(PS_SOLID, 3, RGB(0, 0, 160));
    CPen dotted(PS_DOT, 1, RGB(20, 20, 20));
    CPen seeThrough(PS_SOLID, 1, RGB(0, 0, 0));
    // RGB() carries no alpha, so the see-through colour is set on the Qt pen directly; the faint
    // brush below is made the same way.
    seeThrough.m_pen.setColor(QColor(0, 0, 0, 100));
    CBrush solid(RGB(240, 200, 0));
    CBrush faint(RGB(0, 120, 240));
    faint.m_brush.setColor(QColor(0, 120, 240, 90));
    CPen* const pens[] = {nullptr, &hairline, &onePixel, &wide, &dotted, &seeThrough};
    // Drawn with the origin at 2,1. The fifth rectangle then starts at x = 32 and is 55 wide, past
    // the right edge of the 80-pixel image, and the last one starts at x = -2, so the image's
    // border cuts both.
    const QRect rects[] = {QRect(3, 4, 2, 2),   QRect(10, 3, 3, 2),  QRect(20, 2, 2, 7),
                           QRect(5, 12, 40, 9), QRect(30, 25, 55, 3), QRect(-4, 28, 12, 12)};
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied};
    for (const QImage::Format format : formats) {
        for (int nPen = 0; nPen < static_cast<int>(std::size(pens)); ++nPen) {
            for (const bool bFaint : {false, true}) {
                CBrush& brush = bFaint ? faint : solid;
                SCOPED_TRACE(std::to_string(format) + " pen " + std::to_string(nPen) + (bFaint ? " faint" : ""));
                QImage actual(80, 45, format);
                actual.fill(Qt::white);
                // Copied while still plain white and before a painter is open. QImage shares its
                // data until one side is written, so the two pictures then develop separately.
                QImage expected = actual;
                {
                    // The enclosing block ends this context before the expected picture is painted
                    // and the two are compared.
                    CDC dc(nullptr, new QPainter(&actual), nullptr);
                    dc.SetViewportOrg(2, 1);
                    dc.SelectPen(pens[nPen]);
                    dc.SelectBrush(&brush);
                    // Passes left plus width because QRect::right() is one less than the exclusive
                    // edge that Rectangle takes.
                    for (const QRect& r : rects)
                        dc.Rectangle(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
                }
                QPainter painter(&expected);
                // Rebuilds the pen that Rectangle is held to: black and 0.9 wide when none is
                // selected. Widths between 0 and 1 are then raised to 1, since a 0.9-pixel stroke
                // would not cover its pixels fully and would look faded.
                QPen pen = pens[nPen] ? pens[nPen]->GetQPen() : QPen(QColor(0, 0, 0), 0.9);
                if (pen.widthF() > 0 && pen.widthF() < 1)
                    pen.setWidthF(1);
                for (const QRect& r : rects) {
                    const QRect at = r.translated(2, 1);
                    // The fill leaves out the last column and row: a 40 by 9 rectangle is filled
                    // 39 by 8. With a see-through pen this shows, because the left and top edges
                    // blend over the brush colour and the right and bottom ones over white.
                    painter.fillRect(QRect(at.left(), at.top(), at.width() - 1, at.height() - 1),
                                     brush.GetQBrush());
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    // Half a pixel inwards puts the stroke on pixel centres. A 2 by 2 rectangle at
                    // 5,5 becomes an outline from 5.5 to 6.5, and a one-pixel stroke along it
                    // covers exactly pixels 5 and 6.
                    painter.drawRect(QRectF(at.left() + 0.5, at.top() + 0.5, at.width() - 1, at.height() - 1));
                }
                painter.end();
                EXPECT_EQ(FirstDifference(actual, expected), "");
            }
        }
    }
}

TEST_F(DCImage, RectangleWithNullPenOnlyFills)
{
    CPen pen;
    pen.CreateStockObject(NULL_PEN);
    CBrush brush(RGB(255, 0, 0));
    Draw([&](CDC& dc) {
        dc.SelectPen(&pen);
        dc.SelectBrush(&brush);
        dc.Rectangle(0, 0, 10, 10);
    });
    EXPECT_EQ(At(0, 0), kRed);
    // With no outline to cover them, the last column and row stay white: 0 to 10 fills pixels 0 to
    // 8, nine each way.
    EXPECT_EQ(Ink(), QRect(0, 0, 9, 9));
}

TEST_F(DCImage, FreshContextFillsNothingVisibleWithoutABrush)
{
    Draw([&](CDC& dc) {
        dc.Rectangle(5, 5, 15, 15); // default outline only
        dc.FillRect(CRect(20, 20, 30, 30), nullptr);
    });
    // 10,5 lies on the top side of the outline and 10,10 in its middle, so the pair tells an
    // outline from a filled box.
    EXPECT_NE(At(10, 5), kWhite);
    EXPECT_EQ(At(10, 10), kWhite);
    EXPECT_EQ(At(25, 25), kWhite);
}

TEST_F(DCImage, LinesRunFromTheOriginShiftedPosition)
{
    Draw([&](CDC& dc) {
        dc.SetViewportOrg(-100, -50);
        dc.MoveTo(0, 0);
        // The position is kept with the origin already added. LineTo(100, 50) then ends at 0,0 in
        // the image, and the following MoveTo returns that old position, not the arguments of
        // LineTo.
        EXPECT_EQ(dc.GetCurrentPosition(), CPoint(-100, -50));
        dc.LineTo(100, 50);
        EXPECT_EQ(dc.MoveTo(0, 0), CPoint(0, 0));
    });
    EXPECT_EQ(At(0, 0), kBlack);
    // The line comes from far outside the image, so its end point is the one pixel that can be
    // seen.
    EXPECT_EQ(Ink(), QRect(0, 0, 1, 1));

    image.fill(Qt::white);
    Draw([&](CDC& dc) {
        dc.SetViewportOrg(5, 5);
        // Returns the old origin and adds to it: 5,5 plus 1,2 gives 6,7. The line below therefore
        // covers x = 6 to 16, 11 pixels in row 7.
        EXPECT_EQ(dc.OffsetViewportOrg(1, 2), CPoint(5, 5));
        dc.MoveTo(0, 0);
        dc.LineTo(10, 0);
    });
    EXPECT_EQ(Ink(), QRect(6, 7, 11, 1));
}

TEST_F(DCImage, FillRectRoundsTheLeftEdgeTowardZero)
{
    // Only a negative left edge moves: -3 starts at -2, while 0 and 3 stay where they are.
    struct Case { int left; int firstFilled; } cases[] = {{-3, -2}, {3, 3}, {0, 0}};
    for (const Case& c : cases) {
        image.fill(Qt::white);
        CBrush brush(RGB(255, 0, 0));
        Draw([&](CDC& dc) { dc.FillRect(CRect(c.left, 0, c.left + 5, 4), &brush); });
        // The width of 5 is kept when the edge moves. For -3 the fill runs from -2 to 2, of which
        // 0 to 2 are in the image; an unmoved fill would stop at 1.
        const int last = c.firstFilled + 4;
        EXPECT_EQ(Ink(), QRect(QPoint(std::max(0, c.firstFilled), 0), QPoint(last, 3))) << c.left;
    }
}

TEST_F(DCImage, ClippingFollowsTheSelectedRegion)
{
    CRgn a, b;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(30, 20, 40, 30);
    CRgn both;
    both.CombineRgn(&a, &b, RGN_OR);
    Draw([&](CDC& dc) {
        EXPECT_EQ(dc.SelectClipRgn(&both), 1);
        RECT box{};
        EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
        // The box encloses both pieces, from 0,0 to 40,30, though most of it is not in the region.
        EXPECT_EQ(CRect(box), CRect(0, 0, 40, 30));
        CBrush red(RGB(255, 0, 0));
        dc.FillRect(CRect(0, 0, 60, 40), &red);
    });
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(35, 25), kRed);
    // 20,5 lies within the clip box but in neither piece, so it would turn red if the box were
    // used for clipping in place of the region.
    EXPECT_EQ(At(20, 5), kWhite);
    EXPECT_EQ(At(50, 35), kWhite);

    image.fill(Qt::white);
    Draw([&](CDC& dc) {
        dc.SelectClipRgn(&both);
        dc.SelectClipRgn(nullptr); // no window: nothing clipped
        dc.FillSolidRect(0, 0, 60, 40, RGB(255, 0, 0));
    });
    EXPECT_EQ(At(50, 35), kRed);
}

TEST_F(DCImage, ContextWithoutWindowClipsNothingAfterClippedText)
{
    CFont font;
    font.CreateFont(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        CRect rect(0, 0, 20, 15);
        // DrawText limits itself to its rectangle, 20 by 15 here. The fill that follows lies
        // wholly outside it and would vanish if that clipping were left on.
        dc.DrawText("x", 1, &rect, 0);
        dc.FillSolidRect(40, 20, 10, 10, RGB(255, 0, 0));
    });
    EXPECT_EQ(At(45, 25), kRed);
}

namespace {

// Gives a window without a widget a fixed client area of 30 by 20, smaller than the image, so that
// clipping to it can be seen.
class DCTestWnd : public CWnd
{
public:
    void GetClientRect(LPRECT lpRect) const override { *lpRect = CRect(0, 0, 30, 20); }
};

} // namespace

TEST_F(DCImage, WindowContextClipsToTheClientAfterIntersecting)
{
    DCTestWnd wnd;
    {
        CDC dc(&wnd, new QPainter(&image), nullptr);
        RECT box{};
        // A new window context reports the client area as its box but returns NULLREGION, meaning
        // that no clipping is set. The fill below accordingly reaches 50,35, outside the client
        // area.
        EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
        EXPECT_EQ(CRect(box), CRect(0, 0, 30, 20));
        dc.FillSolidRect(0, 0, 60, 40, RGB(255, 0, 0)); // not clipped
    }
    EXPECT_EQ(At(50, 35), kRed);

    image.fill(Qt::white);
    {
        CDC dc(&wnd, new QPainter(&image), nullptr);
        dc.SelectClipRgn(nullptr);
        // The rectangle is cut with the client area: 10,10 to 50,50 within 30 by 20 leaves columns
        // 10 to 29 and rows 10 to 19, the 20 by 10 pixels expected below.
        dc.IntersectClipRect(10, 10, 50, 50);
        dc.FillSolidRect(0, 0, 60, 40, RGB(255, 0, 0));
    }
    EXPECT_EQ(Ink(), QRect(10, 10, 20, 10));
}

TEST_F(DCImage, DrawTextEndEllipsisKeepsTheLongestFittingPrefix)
{
    CFont font;
    font.CreateFont(-14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    const char* text = "abcdefghijklmnopqrstuvwxyz";
    CRect rect(2, 2, 52, 30);

    // The expected prefix, measured independently.
    QFont q = font.ToQFont(&image);
    // Measures for the image rather than the screen, so that both sides use the same resolution.
    QFontMetrics metrics(q, &image);
    // The dots are subtracted first, because prefix and dots together must fit into the 50 pixels.
    const int limit = rect.Width() - metrics.horizontalAdvance(QStringLiteral("..."));
    int n = 0;
    while (n < 26 && metrics.horizontalAdvance(QString::fromLatin1(text, n + 1)) <= limit)
        ++n;
    // Makes sure the text is really shortened and something is left of it. Otherwise the
    // comparison could pass without testing the cut.
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 26);
    const QByteArray expected = QByteArray(text, n) + "...";

    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        // DrawText takes a pointer to the rectangle; the copy keeps the original for the later
        // checks.
        CRect r = rect;
        EXPECT_EQ(dc.DrawText(text, -1, &r, DT_END_ELLIPSIS), 0);
    });
    const QImage withEllipsis = image;
    EXPECT_TRUE(rect.ToQRect().contains(Ink()));

    image.fill(Qt::white);
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        CRect r = rect;
        // Draws the finished string without the flag. The two pictures must be equal pixel for
        // pixel, which also fixes where the shortened text starts.
        dc.DrawText(expected.constData(), expected.size(), &r, 0);
    });
    EXPECT_EQ(withEllipsis, image);

    // Without the flag the text is only clipped.
    image.fill(Qt::white);
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        CRect r = rect;
        dc.DrawText(text, -1, &r, 0);
    });
    EXPECT_NE(withEllipsis, image);
}

TEST_F(DCImage, TextWithoutFontOrTextDrawsNothing)
{
    Draw([&](CDC& dc) {
        CRect r(0, 0, 50, 20);
        // Deselects the font. The text calls then return 0 or an empty size rather than falling
        // back to some default font.
        dc.SelectFont(nullptr);
        EXPECT_EQ(dc.DrawText("abc", 3, &r, 0), 0);
        EXPECT_EQ(dc.GetTextExtent(CString("abc")), CSize(0, 0));
        TEXTMETRIC tm{};
        EXPECT_EQ(dc.GetTextMetrics(&tm), 0);
        EXPECT_EQ(dc.ExtTextOut(0, 0, 0, &r, CString("abc")), 0);
    });
    EXPECT_TRUE(Ink().isNull());
}

TEST_F(DCImage, StretchedTextOutWithEmptyTextDoesNotDivideByZero)
{
    CFont font;
    // A width of 8 asks for stretched characters, and the stretch factor needs the text's natural
    // width, which is 0 when there is no text.
    font.CreateFont(-14, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        EXPECT_EQ(dc.TextOut(10, 20, "", 0), 1);
        // The count decides, not the string: a space with length 0 is as empty as "" and still
        // returns 1.
        EXPECT_EQ(dc.TextOut(10, 20, " ", 0), 1);
        EXPECT_EQ(dc.TextOut(10, 20, CString()), 1);
    });
    EXPECT_TRUE(Ink().isNull());
}

TEST_F(DCImage, TextOutCentresOnTheAnchor)
{
    CFont font;
    font.CreateFont(-16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        dc.SetTextAlign(TA_CENTER | TA_BASELINE);
        dc.TextOut(30, 25, "HHHH", 4);
    });
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isNull());
    // Allows two pixels because the letters' side bearings and rounding shift the ink a little
    // from the exact centre.
    EXPECT_NEAR(ink.center().x(), 30, 2);
    // The baseline y = 25 is the lower border of the letters, so the last inked row is 24.
    EXPECT_EQ(ink.bottom(), 24); // capitals stand on the baseline

    image.fill(Qt::white);
    CFont upwards;
    // The escapement is in tenths of a degree, so 900 turns the text by 90 degrees. Centring then
    // acts on y, and the baseline check moves from the bottom row to the right column.
    upwards.CreateFont(-16, 0, 0, 900, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    Draw([&](CDC& dc) {
        dc.SelectFont(&upwards);
        dc.SetTextAlign(TA_CENTER | TA_BASELINE);
        dc.TextOut(30, 20, "HHHH", 4);
    });
    const QRect up = Ink();
    ASSERT_FALSE(up.isNull());
    EXPECT_GT(up.height(), up.width());
    EXPECT_NEAR(up.center().y(), 20, 2);
    EXPECT_EQ(up.right(), 29); // the baseline runs upwards along x = 30
}

TEST_F(DCImage, TextExtentAndMetricsFollowTheSelectedFont)
{
    CFont font;
    font.CreateFont(-20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    Draw([&](CDC& dc) {
        dc.SelectFont(&font);
        const CSize one = dc.GetTextExtent("W", 1);
        const CSize two = dc.GetTextExtent(CString("WW"));
        // The overloads differ in the sign of the height: text with a length gives 20, a CString
        // gives the font's own -20. Code that switches from one to the other has to allow for
        // this.
        EXPECT_EQ(one.cy, 20);
        EXPECT_EQ(two.cy, -20);
        EXPECT_EQ(two.cx, 2 * one.cx);
        TEXTMETRIC tm{};
        ASSERT_EQ(dc.GetTextMetrics(&tm), 1);
        EXPECT_EQ(tm.tmHeight, -20);
        EXPECT_EQ(tm.tmWeight, 700);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        EXPECT_GT(tm.tmMaxCharWidth, 0);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
        // An index that the context has no value for yields 0.
        EXPECT_EQ(dc.GetDeviceCaps(12), 0);
    });
}

TEST_F(DCImage, NotRasterModeInvertsUntilTheReturnedModeIsRestored)
{
    Draw([&](CDC& dc) {
        const int previous = dc.SetROP2(R2_NOT);
        EXPECT_EQ(previous, R2_COPYPEN);
        dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
        // Giving back what the first call returned draws normally again.
        EXPECT_EQ(dc.SetROP2(previous), R2_NOT);
        dc.FillSolidRect(20, 0, 10, 10, RGB(255, 0, 0));
        EXPECT_EQ(dc.SetROP2(R2_COPYPEN), R2_COPYPEN);
    });
    // The fill colour takes part in this mode: red on white gives its inverse, cyan, and not
    // black.
    EXPECT_EQ(At(5, 5), qRgb(0, 255, 255));
    EXPECT_EQ(At(25, 5), kRed);
}

TEST_F(DCImage, XorRasterModeTwiceGivesThePixelsBack)
{
    Draw([&](CDC& dc) { dc.FillSolidRect(0, 0, 10, 10, RGB(200, 30, 60)); });
    // copy() makes a deep copy, so later drawing cannot reach it.
    const QImage before = image.copy();
    Draw([&](CDC& dc) {
        EXPECT_EQ(dc.SetROP2(R2_XORPEN), R2_COPYPEN);
        dc.FillSolidRect(5, 5, 10, 10, RGB(128, 128, 128));
        EXPECT_EQ(dc.SetROP2(R2_XORPEN), R2_XORPEN);
    });
    // The second fill overlaps the first from 5 to 9 and lies on white from 10 to 14, so both
    // backgrounds are checked: 200 ^ 128 is 72, and 255 ^ 128 is 127.
    EXPECT_EQ(At(7, 7), qRgb(200 ^ 128, 30 ^ 128, 60 ^ 128));
    EXPECT_EQ(At(12, 12), qRgb(255 ^ 128, 255 ^ 128, 255 ^ 128));
    Draw([&](CDC& dc) {
        // The new context starts in R2_COPYPEN again, so the mode has to be set once more for the
        // second XOR to cancel the first.
        dc.SetROP2(R2_XORPEN);
        dc.FillSolidRect(5, 5, 10, 10, RGB(128, 128, 128));
        dc.SetROP2(R2_COPYPEN);
    });
    EXPECT_EQ(image, before);
}

TEST_F(DCImage, UnsupportedRasterModeIsReportedAndKeepsTheCurrentMode)
{
    struct Case
    {
        int before;   // mode selected first
        QRgb painted; // a red fill after the unsupported call
    };
    // Red tells whether the mode survived: it stays red in copy mode and becomes cyan in R2_NOT.
    const Case cases[] = {{R2_COPYPEN, kRed}, {R2_NOT, qRgb(0, 255, 255)}};
    // The report is printed unless silenced.
    const QByteArray silenced = qgetenv("BV_NOT_IMPLEMENTED");
    qunsetenv("BV_NOT_IMPLEMENTED");
    for (const Case& c : cases) {
        image.fill(Qt::white);
        std::string report;
        Draw([&](CDC& dc) {
            dc.SetROP2(c.before);
            // Capturing starts after the first SetROP2, so the text comes from the unsupported
            // call alone.
            testing::internal::CaptureStderr();
            EXPECT_EQ(dc.SetROP2(R2_NOTXORPEN), c.before);
            report = testing::internal::GetCapturedStderr();
            dc.FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
            EXPECT_EQ(dc.SetROP2(R2_COPYPEN), c.before);
        });
        EXPECT_NE(report.find("SetROP2::Mode"), std::string::npos) << c.before;
        EXPECT_EQ(At(5, 5), c.painted) << c.before;
    }
    // isNull() tells an unset variable from an empty one, so an unset one is not created here. The
    // checks before this are EXPECTs, which do not leave the test early and skip the restoring.
    if (!silenced.isNull())
        qputenv("BV_NOT_IMPLEMENTED", silenced);
    // Without a painter there is no mode to return, and the result is 0.
    CDC noPainter;
    EXPECT_EQ(noPainter.SetROP2(R2_NOT), 0);
}

TEST_F(DCImage, RegistryFindsLiveContextsByPainter)
{
    QPainter* painter = new QPainter(&image);
    {
        CDC dc(nullptr, painter, nullptr);
        CDC other;
        EXPECT_EQ(CDC::FromHandle(painter), &dc);
        EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
        // Detach gives the painter back and removes it from the registry, so another context can
        // take it over. One painter belongs to one context at a time.
        EXPECT_EQ(dc.Detach(), painter);
        EXPECT_EQ(CDC::FromHandle(painter), nullptr);
        EXPECT_EQ(other.Attach(painter), 1);
        EXPECT_EQ(CDC::FromHandle(painter), &other);
        // The first call lets go of the painter and returns 1; the second finds none and returns
        // 0. From here on the pointer serves as a lookup key and must not be used for drawing.
        EXPECT_EQ(other.DeleteDC(), 1);
        EXPECT_EQ(other.DeleteDC(), 0);
    }
    EXPECT_EQ(CDC::FromHandle(painter), nullptr);
}

TEST_F(DCImage, DrawingIntoBitmapBitsKeepsThemAfterTheContext)
{
    const BYTE white[4] = {255, 255, 255, 255};
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromGreyBits(2, 2, white), 1);
    {
        CDC dc;
        CDC noBits;
        CBitmap empty;
        // An empty bitmap has no pixels to draw into, so attaching is refused.
        EXPECT_FALSE(noBits.AttachBitmapBits(&empty));
        ASSERT_TRUE(dc.AttachBitmapBits(&bmp));
        EXPECT_TRUE(dc.m_bImagePainter);
        CBrush black(RGB(0, 0, 0));
        dc.FillRect(CRect(0, 0, 1, 1), &black);
    }
    ASSERT_NE(bmp.GetRawBits(), nullptr);
    // Pixels are stored as 0xAARRGGBB. Only the first one was filled, and its alpha stays opaque.
    EXPECT_EQ(bmp.GetRawBits()[0], 0xFF000000u);
    EXPECT_EQ(bmp.GetRawBits()[1], 0xFFFFFFFFu);
    // The pixmap is rebuilt only on request.
    EXPECT_EQ(bmp.GetPixmap()->toImage().pixel(0, 0), kWhite);
}

TEST_F(DCImage, BezierNeedsFourPoints)
{
    const POINT pts[4] = {{0, 10}, {10, 0}, {20, 20}, {30, 10}};
    Draw([&](CDC& dc) {
        // A cubic curve needs a start, two control points and an end. With three points nothing is
        // drawn, not even a part.
        EXPECT_EQ(dc.PolyBezier(pts, 3), 0);
        EXPECT_TRUE(Ink().isNull());
        EXPECT_EQ(dc.PolyBezier(pts, 4), 1);
    });
    EXPECT_FALSE(Ink().isNull());
}

// ---------------------------------------------------------------------------
// Window back buffer

namespace {

class DCBackBuffer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widget = std::make_unique<QWidget>();
        widget->resize(40, 30);
        buffer = WindowBackBuffer::For(widget.get());
    }

    // A paint pass as the painting widgets run it, with a fill for OnDraw.
    void PaintPass(const QRegion& region, QRgb colour, QImage& screen)
    {
        // Null means that there is nothing to redraw or that the painter is in use; the pass then
        // goes straight to the copying.
        if (QPainter* p = buffer->BeginPaint(region)) {
            CDC dc(nullptr, p, nullptr);
            // Goes through the channels because QRgb and COLORREF store red and blue in opposite
            // order.
            dc.FillSolidRect(0, 0, 40, 30, RGB(qRed(colour), qGreen(colour), qBlue(colour)));
            // Lets go of the painter before the context ends, leaving it to the buffer for the
            // EndPaint that follows.
            dc.Detach();
        }
        QPainter out(&screen);
        buffer->EndPaint(out, region);
    }

    void XorRect(const QRect& r)
    {
        QPainter* p = buffer->BeginImmediate();
        ASSERT_NE(p, nullptr);
        CDC dc(nullptr, p, nullptr);
        // Tells the context which buffer its painter belongs to. No EndImmediate is called here,
        // yet the filled area becomes pending and the next BeginImmediate succeeds once this
        // context has ended.
        dc.SetBackBuffer(buffer);
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        CBrush white(RGB(255, 255, 255));
        dc.FillRect(CRect(r), &white);
    }

    // A QWidget needs a living application, so this is declared before the widget and destroyed
    // after it.
    bvtest::ScopedGuiApp app;
    std::unique_ptr<QWidget> widget;
    WindowBackBuffer* buffer = nullptr;
};

} // namespace

TEST_F(DCBackBuffer, OneBufferPerWidget)
{
    EXPECT_EQ(WindowBackBuffer::For(widget.get()), buffer);
    EXPECT_EQ(WindowBackBuffer::Find(widget.get()), buffer);
    QWidget other;
    EXPECT_EQ(WindowBackBuffer::Find(&other), nullptr);
    EXPECT_EQ(WindowBackBuffer::For(nullptr), nullptr);
}

TEST_F(DCBackBuffer, XorDrawnTwiceRestoresThePixels)
{
    QImage screen(40, 30, QImage::Format_RGB32);
    PaintPass(QRegion(0, 0, 40, 30), kRed, screen);
    const QImage painted = buffer->GetImage().copy();

    XorRect(QRect(5, 5, 10, 8));
    // Makes sure the first XOR changed something; a fill without effect would also pass the final
    // comparison.
    EXPECT_NE(buffer->GetImage(), painted);
    EXPECT_EQ(buffer->PendingFlush(), QRegion(5, 5, 10, 8));
    XorRect(QRect(5, 5, 10, 8));
    EXPECT_EQ(buffer->GetImage(), painted);
}

TEST_F(DCBackBuffer, PaintCopiesImmediateDrawingAndRedrawsOnlyInvalidParts)
{
    QImage screen(40, 30, QImage::Format_RGB32);
    PaintPass(QRegion(0, 0, 40, 30), kRed, screen);
    EXPECT_EQ(screen.pixel(20, 20), kRed);

    XorRect(QRect(0, 0, 10, 10)); // red ^ white = cyan
    const QRgb cyan = qRgb(0, 255, 255);
    EXPECT_EQ(buffer->GetImage().pixel(5, 5), cyan);

    // The next pass repaints the whole widget in black: the immediately drawn
    // area is copied, not redrawn; the rest is redrawn.
    PaintPass(QRegion(0, 0, 40, 30), kBlack, screen);
    EXPECT_EQ(screen.pixel(5, 5), cyan);
    EXPECT_EQ(screen.pixel(20, 20), kBlack);
    EXPECT_TRUE(buffer->PendingFlush().isEmpty());

    // An invalidated area is redrawn even where immediate drawing changed it.
    XorRect(QRect(0, 0, 10, 10)); // cyan ^ white = red
    // Of the area drawn immediately, 0 to 5 is now invalid and 5 to 10 is not. The pass must paint
    // the first part black and copy the second, still red, unchanged.
    buffer->Invalidate(QRegion(0, 0, 5, 5));
    PaintPass(QRegion(0, 0, 40, 30), kBlack, screen);
    EXPECT_EQ(screen.pixel(2, 2), kBlack);
    EXPECT_EQ(screen.pixel(7, 7), kRed);
    EXPECT_EQ(screen.pixel(20, 20), kBlack);
}

TEST_F(DCBackBuffer, OnePainterAtATime)
{
    QPainter* p = buffer->BeginImmediate();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buffer->BeginImmediate(), nullptr);
    EXPECT_EQ(buffer->BeginPaint(QRegion(0, 0, 5, 5)), nullptr);
    // The painter has to be gone before EndImmediate, which then frees the buffer for a paint
    // pass.
    delete p;
    buffer->EndImmediate();
    EXPECT_TRUE(buffer->PendingFlush().isEmpty()); // nothing changed
    QPainter* q = buffer->BeginPaint(QRegion(0, 0, 5, 5));
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(buffer->BeginImmediate(), nullptr);
    QImage screen(40, 30, QImage::Format_RGB32);
    QPainter out(&screen);
    // Closes the pass begun above; until then the buffer refuses other painters.
    buffer->EndPaint(out, QRegion(0, 0, 5, 5));
}

// ---------------------------------------------------------------------------
// The window's device context

TEST(DCWindow, GetDCIsSharedUntilTheLastRelease)
{
    bvtest::ScopedGuiApp app;
    CWnd wnd;
    CDC* first = wnd.GetDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_pWnd, &wnd);
    CDC* second = wnd.GetDC();
    EXPECT_EQ(second, first);
    EXPECT_EQ(wnd.ReleaseDC(second), TRUE);
    // Two GetDC calls need two releases. The first leaves the context in place for the remaining
    // holder, and the second clears m_pDC.
    EXPECT_EQ(wnd.m_pDC, first);
    EXPECT_EQ(wnd.ReleaseDC(first), TRUE);
    EXPECT_EQ(wnd.m_pDC, nullptr);
    EXPECT_EQ(CDC::FromHandle(nullptr), nullptr);
}

TEST(DCWindow, ImmediateDrawingOnAPaintFrameGoesThroughItsBackBuffer)
{
    bvtest::ScopedGuiApp app;
    auto* frame = new BVQtPaintFrame;
    frame->resize(30, 20);
    CWnd wnd(frame);
    // The link runs both ways, window to frame and frame to window, and both ends are undone at
    // the close of the test.
    frame->SetOwner(&wnd);

    CDC* dc = wnd.GetDC();
    ASSERT_NE(dc, nullptr);
    WindowBackBuffer* buffer = WindowBackBuffer::Find(frame);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(dc->GetBackBuffer(), buffer);
    CBrush white(RGB(255, 255, 255));
    dc->GetSafeHdc()->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    dc->FillRect(CRect(2, 2, 6, 6), &white);
    wnd.ReleaseDC(dc);
    // The area becomes pending once the context is released: 2,2 to 6,6 is 4 by 4 pixels.
    EXPECT_EQ(buffer->PendingFlush(), QRegion(2, 2, 4, 4));

    CDC* again = wnd.GetDC();
    again->GetSafeHdc()->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    again->FillRect(CRect(2, 2, 6, 6), &white);
    wnd.ReleaseDC(again);
    // The copy supplies matching size and format. After the second XOR the buffer must be plain
    // background again, which also shows that a new buffer starts out in the widget's background
    // colour.
    QImage cleared = buffer->GetImage().copy();
    cleared.fill(frame->palette().color(frame->backgroundRole()));
    EXPECT_EQ(buffer->GetImage(), cleared);

    // Both links are cut before the frame is deleted, so neither object keeps a pointer to a
    // destroyed one.
    frame->SetOwner(nullptr);
    wnd.Detach();
    delete frame;
}
