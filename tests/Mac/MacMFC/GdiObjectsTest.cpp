/*
 * Checks colour words, pens, brushes, fonts, regions and bitmaps against fixed numbers, along with
 * their conversions to Qt types. The bitmap tests pack small pictures into source rows, pass them
 * to a create call, then read the resulting ARGB words through Pixel and compare them with
 * hand-worked values. The font tests measure on images of known resolution, so pixel heights and
 * point sizes convert by a fixed ratio. Tests that use fonts or pixmaps construct a ScopedGuiApp
 * first, so that it outlives the Qt objects created after it.
 */
#include "GDI/Bitmap.h"
#include "GDI/GdiObjects.h"
#include "GDI/SymbolFont.h"
#include "WinApi/SystemFunctions.h"

#include "support/ScopedGuiApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace bv;

namespace {

// A 96 dpi paint device.
QImage Image96(int w = 8, int h = 8)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre times 0.0254 metres per inch is 96.01, which Qt reports as 96 dpi. The
    // font tests rely on this ratio, for example 16 pixels * 72 / 96 = 12 points.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

// 1-bit bottom-up rows for a picture given top row first ('#' ink).
std::vector<BYTE> MonoRows(const std::vector<std::string>& picture)
{
    const int h = static_cast<int>(picture.size());
    // The first string sets the width for the whole picture, so the picture must not be empty and
    // no later string may be shorter than the first.
    const int w = static_cast<int>(picture[0].size());
    // Rows are padded to a multiple of four bytes: 8 pixels need 1 byte and take 4, while 33
    // pixels need 5 and take 8.
    const int stride = (((w + 7) / 8) + 3) & ~3;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * h, 0);
    // Picture row y lands in stored row h - 1 - y, so the top row is stored last. Within a byte
    // the leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 3 sets 0x10.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (picture[y][x] == '#')
                rows[static_cast<size_t>(h - 1 - y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    return rows;
}

// Indexes the raw words with the top picture row first and no padding between rows. The bitmap
// must still hold its raw bits and the position must lie inside it, since nothing is checked here.
std::uint32_t Pixel(const CBitmap& bmp, int x, int y)
{
    return bmp.GetRawBits()[static_cast<size_t>(y) * bmp.GetRawWidth() + x];
}

} // namespace

// ---------------------------------------------------------------------------
// Colours

TEST(GdiColours, ColourWordAndQColorFollowTheAlphaRule)
{
    // The top byte of a colour word counts transparency, the reverse of Qt's alpha: alpha = 255 -
    // top byte. For 0x7F102030 that gives 255 - 127 = 128, and the lowest byte, 0x30, is red. A
    // plain RGB value has a zero top byte and is therefore opaque.
    struct Case { COLORREF c; int r, g, b, a; } cases[] = {
        {0x00FF0000u, 0, 0, 255, 255},   // opaque blue
        {0xFF000000u, 0, 0, 0, 0},       // fully transparent black
        {0x7F102030u, 0x30, 0x20, 0x10, 128},
        {RGB(1, 2, 3), 1, 2, 3, 255},
    };
    for (const Case& c : cases) {
        const QColor q = COLORREFToQColor(c.c);
        EXPECT_EQ(q.red(), c.r) << std::hex << c.c;
        EXPECT_EQ(q.green(), c.g) << std::hex << c.c;
        EXPECT_EQ(q.blue(), c.b) << std::hex << c.c;
        EXPECT_EQ(q.alpha(), c.a) << std::hex << c.c;
        EXPECT_EQ(QColorToCOLORREF(q), c.c);
    }
    // The reverse direction on its own: alpha 128 is stored as 255 - 128 = 127.
    EXPECT_EQ(QColorToCOLORREF(QColor(0, 0, 0, 128)) >> 24, 127u);
}

// ---------------------------------------------------------------------------
// Pens, brushes, handles

TEST(GdiPen, ThinPensDrawAtLeastPointNineAndReportTheirDescription)
{
    // The drawn width and the reported width are kept apart. A width of 0 is raised to 0.9 for
    // drawing, while GetLogPen still returns the 0 and the dash style that were asked for.
    CPen pen(PS_DASH, 0, RGB(10, 200, 30));
    EXPECT_FLOAT_EQ(pen.m_pen.widthF(), 0.9f);
    EXPECT_EQ(pen.m_pen.style(), Qt::SolidLine); // styles are never drawn
    EXPECT_EQ(pen.GetSafeHandle(), static_cast<HGDIOBJ>(&pen));
    LOGPEN lp{};
    ASSERT_EQ(pen.GetLogPen(&lp), 1);
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 0);
    EXPECT_EQ(lp.lopnWidth.y, 0);
    EXPECT_EQ(lp.lopnColor, RGB(10, 200, 30));

    CPen wide;
    const LOGPEN in{PS_SOLID, {3, 0}, 0x00FFFFFF};
    EXPECT_EQ(wide.CreatePenIndirect(&in), 1);
    EXPECT_EQ(wide.GetSafeHandle(), nullptr); // indirect creation leaves the handle
    EXPECT_FLOAT_EQ(wide.m_pen.widthF(), 3.0f);

    // NULL_PEN is accepted as a stock pen, but BLACK_PEN is refused with 0, so callers can't count
    // on every stock pen number.
    CPen nullPen;
    EXPECT_EQ(nullPen.CreateStockObject(NULL_PEN), 1);
    EXPECT_EQ(nullPen.GetStyle(), PS_NULL);
    EXPECT_EQ(nullPen.CreateStockObject(BLACK_PEN), 0);
}

TEST(GdiPen, DeleteObjectOnlyDropsTheHandle)
{
    CBrush brush(RGB(255, 0, 0));
    EXPECT_EQ(brush.m_brush.style(), Qt::SolidPattern);
    // The first call has a handle to drop and returns true; the second finds none and returns
    // false. The Qt brush is untouched by this, so its colour can still be read below.
    EXPECT_TRUE(brush.DeleteObject());
    EXPECT_FALSE(brush.DeleteObject());
    EXPECT_EQ(brush.GetSafeHandle(), nullptr);
    EXPECT_EQ(brush.m_brush.color(), QColor(255, 0, 0));
    EXPECT_EQ(brush.CreateStockObject(WHITE_BRUSH), 0);
    EXPECT_EQ(brush.Attach(nullptr), 0);
    EXPECT_EQ(CBrush().m_brush.style(), Qt::NoBrush);
}

// ---------------------------------------------------------------------------
// Fonts

TEST(GdiFont, DescriptionToQtFont)
{
    bvtest::ScopedGuiApp app;
    const QImage device = Image96();
    // The sign of the height makes no difference to the size: -16 and 16 both give 12 points.
    // Weights between hundreds go up in these cases (550 to 600, 701 to 800), 950 stops at 900,
    // and 0 takes the weight of a default QFont.
    struct Case { int height; int weight; double points; int qtWeight; } cases[] = {
        {-16, 550, 12.0, 600},
        {16, 100, 12.0, 100},
        {-24, 701, 18.0, 800},
        {-24, 950, 18.0, 900},
        {-12, 0, 9.0, QFont().weight()},
    };
    for (const Case& c : cases) {
        CFont font;
        // Italic and strikeout are set while underline between them is clear, so a mix-up of these
        // neighbouring arguments shows in the checks below.
        font.CreateFont(c.height, 0, 0, 0, c.weight, 1, 0, 1, 0, 0, 0, 0, 0, "DejaVu Sans");
        const QFont q = font.ToQFont(&device);
        EXPECT_DOUBLE_EQ(q.pointSizeF(), c.points) << c.height;
        EXPECT_EQ(q.weight(), c.qtWeight) << c.weight;
        EXPECT_TRUE(q.italic());
        EXPECT_FALSE(q.underline());
        EXPECT_TRUE(q.strikeOut());
        EXPECT_EQ(q.family(), QStringLiteral("DejaVu Sans"));
    }
}

TEST(GdiFont, QtFontToDescription)
{
    bvtest::ScopedGuiApp app;
    const QImage device = Image96();
    QFont q(QStringLiteral("Liberation Serif"));
    q.setPointSizeF(10);
    q.setWeight(static_cast<QFont::Weight>(450));
    q.setUnderline(true);
    CFont font;
    // Without a device there is no resolution to turn points into pixels, so the call fails with
    // 0.
    EXPECT_EQ(font.CreateFromQFont(q, nullptr), 0);
    ASSERT_EQ(font.CreateFromQFont(q, &device), 1);
    LOGFONT lf;
    font.GetLogFont(&lf);
    // 10 points * 96 / 72 = 13.33, which becomes 13 and is stored as a negative height.
    EXPECT_EQ(lf.lfHeight, -13);
    // A weight of 450 is reduced to 400 here, whereas bold below gives 700, so an in-between
    // weight doesn't survive the conversion.
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");

    q.setWeight(QFont::Bold);
    font.CreateFromQFont(q, &device);
    EXPECT_EQ(font.m_logFont.lfWeight, 700);
}

TEST(GdiFont, DescriptionRecordsAndStockFonts)
{
    CFont font;
    // A zero count with no buffer asks for the size of the record. A buffer of 100 bytes is too
    // small and gives 0, while sizeof(lf) succeeds with 1 rather than a byte count.
    EXPECT_EQ(font.GetObject(0, nullptr), 284);
    LOGFONT lf;
    EXPECT_EQ(font.GetObject(100, &lf), 0);
    EXPECT_EQ(font.CreateStockObject(DEFAULT_GUI_FONT), 1);
    EXPECT_EQ(font.GetObject(sizeof(lf), &lf), 1);
    EXPECT_EQ(lf.lfHeight, -10);
    EXPECT_EQ(lf.lfWeight, 0);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // An unsupported stock number fails with 0.
    EXPECT_EQ(font.CreateStockObject(5), 0);
    EXPECT_EQ(CFont::FromHandle(&font), &font);
    EXPECT_EQ(font.CreateFontIndirect(nullptr), 0);

    // An over-long face name is cut, never copied past the record.
    const std::string longName(400, 'x');
    font.CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, longName.c_str());
    // Of the 400 characters 255 are kept, followed by the terminator.
    EXPECT_EQ(std::strlen(font.m_logFont.lfFaceName), 255u);
}

TEST(GdiFont, MeasuringMapsSymbolBytesAndFindsTheFittingPrefix)
{
    bvtest::ScopedGuiApp app;
    QImage device = Image96(200, 50);
    QPainter painter(&device);
    CFont font;
    font.CreateFont(-20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    const char* text = "WWiiWWii";
    const int w3 = font.GetTextWidth(&painter, text, 3);
    const int w4 = font.GetTextWidth(&painter, text, 4);
    // The limit w4 - 1 used below makes sense only if the fourth character adds width; otherwise
    // it would fall below w3 and the expected count of 3 would be wrong.
    ASSERT_GT(w4, w3);
    // FitCount gives the longest prefix whose width is at most the limit. A limit equal to w3
    // still fits three characters, and one pixel short of w4 also gives three. A limit wider than
    // the text stops at the length passed in.
    EXPECT_EQ(font.FitCount(&painter, text, 8, w3), 3);
    EXPECT_EQ(font.FitCount(&painter, text, 8, w4 - 1), 3);
    EXPECT_EQ(font.FitCount(&painter, text, 8, 10000), 8);
    EXPECT_EQ(font.FitCount(&painter, text, 8, 0), 0);
    EXPECT_EQ(font.GetTextWidth(&painter, text, 0), 0);

    CFont symbols;
    symbols.CreateFont(-20, 0, 0, 0, 0, 0, 0, 0, SYMBOL_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    // The bytes must be taken as unsigned. 0xFF read as a signed char is -1, and 0xF000 - 1 would
    // give 0xEFFF instead of 0xF0FF.
    const QString decoded = symbols.DecodeText("\x41\xFF", 2);
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded[0].unicode(), 0xF041);
    EXPECT_EQ(decoded[1].unicode(), 0xF0FF);
}

// A font measures each text once, but never with a description or a device
// resolution it no longer has, whichever way the description changed.
TEST(GdiFont, MeasuredWidthsFollowTheDescriptionAndTheDevice)
{
    bvtest::ScopedGuiApp app;
    QImage device = Image96(200, 50);
    QImage fine(200, 50, QImage::Format_RGB32);
    fine.setDotsPerMeterX(2 * 3780);
    fine.setDotsPerMeterY(2 * 3780);
    // The painters are declared after their images so that they are destroyed first; a QPainter
    // must not outlive the device it paints on.
    QPainter painter(&device);
    QPainter finePainter(&fine);
    CFont font;
    font.CreateFont(-20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    const char* text = "WWiiWWii";
    // Gives an expected width taken directly from Qt, independent of any width the font remembers.
    // The repeated call below must return the same number.
    const QFontMetrics metrics(font.ToQFont(&device), &device);
    const int w = font.GetTextWidth(&painter, text, 8);
    EXPECT_EQ(w, metrics.horizontalAdvance(QString::fromLatin1(text)));
    EXPECT_EQ(font.GetTextWidth(&painter, text, 8), w);

    // The description is a public field and is changed here without any call on the font, so a
    // remembered width can't depend on a setter to be discarded. The bound of one and a half times
    // w leaves room for rounding at the doubled height.
    font.m_logFont.lfHeight = -40;
    const int wTall = font.GetTextWidth(&painter, text, 8);
    EXPECT_GT(wTall, w + w / 2);
    LOGFONT lf = font.m_logFont;
    lf.lfHeight = -20;
    font.CreateFontIndirect(&lf);
    EXPECT_EQ(font.GetTextWidth(&painter, text, 8), w);

    // A device of twice the resolution has its own measure.
    const int wFine = font.GetTextWidth(&finePainter, text, 8);
    EXPECT_EQ(wFine, QFontMetrics(font.ToQFont(&fine), &fine).horizontalAdvance(QString::fromLatin1(text)));
    // Returning to the first device must give its own width again, not the one just measured at
    // twice the resolution.
    EXPECT_EQ(font.GetTextWidth(&painter, text, 8), w);
}

TEST(GdiSymbolFont, ByteMapsIntoThePrivateUseBlockUnlessAMapperIsRegistered)
{
    EXPECT_EQ(SymbolFontChar(0).unicode(), 0xF000);
    EXPECT_EQ(SymbolFontChar(0x7A).unicode(), 0xF07A);
    // The mapper is held outside any font object and would carry over into later tests, so it is
    // set back to null below. Null brings back the default of 0xF000 plus the byte.
    SetSymbolFontCharMapper([](unsigned char c) { return QChar(static_cast<char16_t>(0xE000 + c)); });
    EXPECT_EQ(SymbolFontChar(1).unicode(), 0xE001);
    SetSymbolFontCharMapper(nullptr);
    EXPECT_EQ(SymbolFontChar(1).unicode(), 0xF001);
}

// ---------------------------------------------------------------------------
// Regions

TEST(GdiRegion, BoxesCopiesCombinationsAndIntersections)
{
    CRgn rgn;
    // The corners are given in the wrong order on purpose: (10, 20, 0, 5) is put in order as (0,
    // 5, 10, 20).
    rgn.CreateRectRgn(10, 20, 0, 5);
    RECT box{};
    EXPECT_EQ(rgn.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_EQ(CRect(box), CRect(0, 5, 10, 20));

    CRgn other;
    other.CreateRectRgn(30, 30, 40, 50);
    // The region is both target and source, so the old rectangle must survive while the result is
    // built. The return value is 0 here and also for the mode that changes nothing, so the
    // rectangle count is what shows the effect.
    EXPECT_EQ(rgn.CombineRgn(&rgn, &other, RGN_OR), 0);
    EXPECT_EQ(rgn.GetRects().size(), 2u);
    EXPECT_EQ(rgn.GetRgnBox(&box), COMPLEXREGION);
    EXPECT_EQ(CRect(box), CRect(0, 5, 40, 50));
    EXPECT_EQ(rgn.CombineRgn(&rgn, &other, RGN_AND), 0);
    EXPECT_EQ(rgn.GetRects().size(), 2u); // other modes change nothing

    CRgn copy;
    EXPECT_EQ(copy.CopyRgn(&rgn), COMPLEXREGION);
    // Copying a region onto itself must not clear the list before reading it; the two rectangles
    // are still there afterwards.
    EXPECT_EQ(copy.CopyRgn(&copy), COMPLEXREGION);
    EXPECT_EQ(copy.GetRects().size(), 2u);
    // A null source turns the copy into the whole device, reported as NULLREGION, rather than into
    // an area with nothing in it.
    EXPECT_EQ(copy.CopyRgn(nullptr), NULLREGION);
    EXPECT_TRUE(copy.IsWholeDevice());
    EXPECT_EQ(copy.GetRgnBox(&box), NULLREGION);

    // The box is cut against each rectangle separately: (0, 5, 10, 20) becomes (5, 10, 10, 20) and
    // (30, 30, 40, 50) becomes (30, 30, 35, 40).
    copy.IntersectWithRect(CRect(5, 10, 35, 40));
    EXPECT_FALSE(copy.IsWholeDevice());
    EXPECT_EQ(copy.GetRects()[0], CRect(5, 10, 10, 20));
    EXPECT_EQ(copy.GetRects()[1], CRect(30, 30, 35, 40));
    // QRect takes width and height, not edges: 10 - 5 = 5 wide and 20 - 10 = 10 high for the first
    // rectangle.
    EXPECT_EQ(copy.ToQRegion(), QRegion(QRect(5, 10, 5, 10)) + QRegion(QRect(30, 30, 5, 10)));
}

// ---------------------------------------------------------------------------
// Bitmaps

class GdiBitmapScale : public ::testing::Test
{
protected:
    // Declared as a member so that the application exists before a test body creates its first
    // pixmap and goes away after the test's bitmaps.
    bvtest::ScopedGuiApp app;
    // Left half ink: columns 0-3 of 8.
    std::vector<BYTE> halfInk = MonoRows(std::vector<std::string>(8, "####...."));
};

TEST_F(GdiBitmapScale, EightToFourUsesThreeByThreeBoxes)
{
    // Target column x averages source columns 2x - 1 to 2x + 1, cut off at the picture's edge.
    // Column 2 covers 3 to 5, where one column in three is ink: opaque white is left at 255 * 2 /
    // 3 = 170 (0xAA). In transparent mode the colour stays black and the ink share becomes the
    // alpha, 255 / 3 = 85 (0x55). Inverting swaps the two shares.
    struct Case { bool transparent; bool invert; std::uint32_t expect[4]; } cases[] = {
        {false, false, {0xFF000000u, 0xFF000000u, 0xFFAAAAAAu, 0xFFFFFFFFu}},
        {false, true, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF555555u, 0xFF000000u}},
        {true, false, {0xFF000000u, 0xFF000000u, 0x55000000u, 0u}},
        {true, true, {0u, 0u, 0xAA000000u, 0xFF000000u}},
    };
    for (const Case& c : cases) {
        CBitmap bmp;
        ASSERT_EQ(bmp.CreateFromBitsScaled(4, 4, 8, 8, halfInk.data(), c.transparent, c.invert), 1);
        ASSERT_NE(bmp.GetPixmap(), nullptr);
        EXPECT_EQ(bmp.GetBitmapDimension(), CSize(4, 4));
        EXPECT_EQ(bmp.IsTransparent(), c.transparent ? 1 : 0);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                EXPECT_EQ(Pixel(bmp, x, y), c.expect[x])
                    << "x " << x << " y " << y << " transparent " << c.transparent << " invert " << c.invert;
    }
}

TEST_F(GdiBitmapScale, RowsAreBottomUpAndEdgeBoxesAreClipped)
{
    // Ink in the top picture row only (the row stored last).
    std::vector<std::string> picture(8, "........");
    picture[0] = "########";
    const auto rows = MonoRows(picture);
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromBitsScaled(4, 4, 8, 8, rows.data(), false, false), 1);
    // Target row 0 covers source rows 0-1: half ink. Row 1 covers rows 1-3: no ink.
    EXPECT_EQ(Pixel(bmp, 0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(Pixel(bmp, 0, 1), 0xFFFFFFFFu);
    // If the stored rows were read top row first, the ink would show up in this last target row
    // instead.
    EXPECT_EQ(Pixel(bmp, 3, 3), 0xFFFFFFFFu);
}

TEST_F(GdiBitmapScale, SameSizeTransparentInvertedMatchesTheScaledRule)
{
    const auto rows = MonoRows({"#.", ".#"});
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromBitsScaled(2, 2, 2, 2, rows.data(), true, true), 1);
    EXPECT_EQ(Pixel(bmp, 0, 0), 0u);          // set bit: transparent
    EXPECT_EQ(Pixel(bmp, 1, 0), 0xFF000000u); // clear bit: black
    EXPECT_EQ(Pixel(bmp, 1, 1), 0u);
    // The pixmap is checked as well as the raw words, because drawing uses it and the two must
    // agree.
    EXPECT_EQ(bmp.GetPixmap()->toImage().pixelColor(1, 0), QColor(0, 0, 0, 255));
}

TEST_F(GdiBitmapScale, BadSizesAndMissingBitsFail)
{
    CBitmap bmp;
    EXPECT_EQ(bmp.CreateFromBits(0, 4, halfInk.data(), false, false), 0);
    EXPECT_EQ(bmp.CreateFromBits(4, 4, nullptr, false, false), 0);
    EXPECT_EQ(bmp.CreateFromBitsScaled(0, 4, 8, 8, halfInk.data(), false, false), 0);
    EXPECT_EQ(bmp.CreateFromGreyBitsScaled(4, -1, 8, 8, halfInk.data(), false), 0);
    // 100000 * 100000 is ten thousand million pixels, more than a 32-bit integer holds. The buffer
    // has only 32 bytes, so the size must be refused before any row is read.
    EXPECT_EQ(bmp.CreateFromGreyBits(100000, 100000, halfInk.data()), 0);
    // After the failures above the bitmap has neither a picture nor a handle, so nothing was left
    // half built.
    EXPECT_EQ(bmp.GetPixmap(), nullptr);
    EXPECT_EQ(bmp.GetSafeHandle(), nullptr);
}

TEST(GdiBitmap, GreyRowsScaledAveragedAndTransparentByDarkness)
{
    bvtest::ScopedGuiApp app;
    // 4 x 2 source, bottom-up rows of 4 bytes: bottom row then top row.
    const BYTE rows[8] = {0, 0, 0, 0, 200, 100, 50, 10};
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromGreyBitsScaled(2, 1, 4, 2, rows, false), 1);
    // g = 2, h = 2: x 0 covers columns 0-1, x 1 columns 1-3; rows 0-1.
    EXPECT_EQ(Pixel(bmp, 0, 0), 0xFF000000u | (300 / 4) * 0x010101u);
    EXPECT_EQ(Pixel(bmp, 1, 0), 0xFF000000u | (160 / 6) * 0x010101u);
    ASSERT_EQ(bmp.CreateFromGreyBitsScaled(2, 1, 4, 2, rows, true), 1);
    // Darkness becomes alpha: grey 75 gives 255 - 75 = 180 over black.
    EXPECT_EQ(Pixel(bmp, 0, 0), static_cast<std::uint32_t>(255 - 75) << 24);

    // Unlike the scaled call, CreateFromGreyBits takes the top row first, and its rows have no
    // padding: two bytes each here.
    const BYTE topFirst[4] = {0, 64, 128, 255};
    ASSERT_EQ(bmp.CreateFromGreyBits(2, 2, topFirst), 1);
    EXPECT_EQ(Pixel(bmp, 1, 0), 0xFF404040u);
    EXPECT_EQ(Pixel(bmp, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(bmp.IsTransparent(), 0);

    bmp.MakeTransparent();
    EXPECT_EQ(bmp.IsTransparent(), 1);
    EXPECT_EQ(Pixel(bmp, 1, 0), static_cast<std::uint32_t>(255 - 64) << 24);
    EXPECT_EQ(Pixel(bmp, 1, 1), 0u);
    bmp.MakeTransparent(); // already transparent: unchanged
    EXPECT_EQ(Pixel(bmp, 1, 0), static_cast<std::uint32_t>(255 - 64) << 24);
    // Undoes the conversion without loss for greys: 64 became alpha 191, and 255 - 191 is 64
    // again.
    bmp.MakeOpaque();
    EXPECT_EQ(bmp.IsTransparent(), 0);
    EXPECT_EQ(Pixel(bmp, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(bmp, 1, 0), 0xFF404040u);
    EXPECT_EQ(Pixel(bmp, 0, 1), 0xFF808080u);
    EXPECT_EQ(bmp.GetPixmap()->toImage().pixelColor(1, 0), QColor(64, 64, 64));
}

TEST(GdiBitmap, RawBitsBackToRows)
{
    bvtest::ScopedGuiApp app;
    const BYTE grey[6] = {0, 200, 100, 255, 128, 127};
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromGreyBits(3, 2, grey), 1);

    BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof(hdr);
    hdr.biWidth = 3;
    hdr.biHeight = 2;
    hdr.biBitCount = 1;
    // The 0xEE filler makes bytes or padding bits that were not written show up in the
    // comparisons.
    std::vector<BYTE> mono(8, 0xEE);
    ASSERT_TRUE(bmp.GetBits(&hdr, mono.data()));
    // Bottom-up: stored row 0 is the picture's lower row (255, 128, 127).
    EXPECT_EQ(mono[0], 0xC0);
    EXPECT_EQ(mono[4], 0x40);

    hdr.biBitCount = 24;
    std::vector<BYTE> rgb(24, 0xEE);
    ASSERT_TRUE(bmp.GetBits(&hdr, rgb.data()));
    // Three pixels of three bytes take 9 and are padded to 12, so the upper picture row starts at
    // 12 and its second pixel at 12 + 3.
    EXPECT_EQ(rgb[12 + 3], 200);
    EXPECT_EQ(rgb[0], 255);

    hdr.biBitCount = 8;
    EXPECT_FALSE(bmp.GetBits(&hdr, rgb.data()));

    // A header larger than the picture reads no pixel outside it.
    hdr.biBitCount = 1;
    // 40 one-bit pixels take 5 bytes, padded to 8, for each of 5 rows. The caller sizes the buffer
    // from the header, not from the picture.
    hdr.biWidth = 40;
    hdr.biHeight = 5;
    std::vector<BYTE> big(8 * 5, 0xEE);
    ASSERT_TRUE(bmp.GetBits(&hdr, big.data()));
    EXPECT_EQ(big[0], 0); // picture row 4: outside, black

    CBitmap empty;
    EXPECT_FALSE(empty.GetBits(&hdr, big.data()));
}

TEST(GdiBitmap, PackedBitmapOfTheHeadersFormat)
{
    bvtest::ScopedGuiApp app;
    const BYTE grey[4] = {0, 200, 100, 255};
    CBitmap bmp;
    ASSERT_EQ(bmp.CreateFromGreyBits(2, 2, grey), 1);

    // Holds the header and a full 256-entry colour table in one block, because ToPackedDIB is
    // given just the header's address and the colours are taken from behind it. Width and height
    // stay 0 here; the output gets them from the picture.
    struct { BITMAPINFOHEADER h; RGBQUAD colours[256]; } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biBitCount = 8;
    info.colours[3].rgbRed = 77;
    HGLOBAL hMem = bmp.ToPackedDIB(&info.h);
    ASSERT_NE(hMem, nullptr);
    // Pixel can't be used on this bitmap from here on. The second conversion below still works
    // without the raw bits.
    EXPECT_EQ(bmp.GetRawBits(), nullptr); // the raw bits are dropped
    const auto* block = static_cast<const BYTE*>(GlobalBlock(hMem));
    const auto* out = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    EXPECT_EQ(out->biWidth, 2);
    EXPECT_EQ(out->biHeight, 2);
    EXPECT_EQ(out->biSizeImage, 8u);
    // The table follows the 40-byte header with four bytes per colour, stored as blue, green, red,
    // reserved, so offset 2 in entry 3 is red.
    EXPECT_EQ(block[40 + 3 * 4 + 2], 77);
    const BYTE* rows = block + 40 + 256 * 4;
    EXPECT_EQ(rows[0], 100); // bottom row first
    EXPECT_EQ(rows[1], 255);
    EXPECT_EQ(rows[4], 0);
    EXPECT_EQ(rows[5], 200);
    // The block belongs to the caller, who frees it.
    GlobalFree(hMem);

    info.h.biBitCount = 1;
    hMem = bmp.ToPackedDIB(&info.h);
    ASSERT_NE(hMem, nullptr);
    block = static_cast<const BYTE*>(GlobalBlock(hMem));
    // A one-bit picture has a table of two colours, so the rows start at 40 + 8.
    EXPECT_EQ(block[40 + 2 * 4], 0x40);     // 100, 255: light only at x 1
    EXPECT_EQ(block[40 + 2 * 4 + 4], 0x40); // 0, 200
    GlobalFree(hMem);

    info.h.biBitCount = 24;
    EXPECT_EQ(bmp.ToPackedDIB(&info.h), nullptr);
    info.h.biBitCount = 8;
    info.h.biClrUsed = 100000; // implausible colour table
    EXPECT_EQ(bmp.ToPackedDIB(&info.h), nullptr);
    CBitmap empty;
    EXPECT_EQ(empty.ToPackedDIB(&info.h), nullptr);
}

TEST(GdiBitmap, DescriptionPixmapsAndLoading)
{
    bvtest::ScopedGuiApp app;
    CBitmap bmp;
    BITMAP bm{};
    EXPECT_EQ(bmp.GetBitmap(&bm), 0);
    // The pixmap is handed over here and not deleted by the test.
    bmp.SetPixmap(new QPixmap(5, 3));
    ASSERT_EQ(bmp.GetBitmap(&bm), 1);
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBits, nullptr);
    EXPECT_EQ(bmp.GetBitmap(nullptr), 0);

    // Keeps the pointer so that a failed load can be shown to leave the very same pixmap in place,
    // not just an equal one.
    QPixmap* before = bmp.GetPixmap();
    EXPECT_EQ(bmp.LoadBitmap(-12345, BV_BITMAP_IMAGE), 0);
    EXPECT_EQ(bmp.GetPixmap(), before);
    EXPECT_EQ(bmp.LoadBitmap(132, 7), 0); // no such table
    EXPECT_EQ(bmp.GetPixmap(), before);
    EXPECT_EQ(bmp.CreateCompatibleBitmap(nullptr, 10, 10), 0);
}
