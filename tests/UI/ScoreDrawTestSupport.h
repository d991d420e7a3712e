// Shared parts of the score-drawing tests: a device context over a white
// image that records every text it draws, ink probes, and a page of staves
// registered with a drawing context.
#pragma once

#include "UI/Drawing/ScoreDrawContext.h"
#include "UI/Drawing/NotationGlyphs.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include "GDI/DC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace bvtest {

struct DrawnText
{
    int x = 0;
    int y = 0;
    std::string bytes;
    unsigned align = 0;
    bv::LOGFONT font{};
    bv::COLORREF colour = 0;

    bool IsGlyph(int glyph) const
    {
        return font.lfCharSet == bv::SYMBOL_CHARSET && bytes.size() == 1 &&
               static_cast<unsigned char>(bytes[0]) == bv::NotationGlyphCode(glyph);
    }
    std::string Face() const { return font.lfFaceName; }
};

// A device context that records its texts; with an image it also draws.
class RecordingDC : public bv::CDC
{
public:
    bv::BOOL TextOut(int x, int y, const char* text, int count) override
    {
        DrawnText t;
        t.x = x;
        t.y = y;
        if (text != nullptr && count > 0)
            t.bytes.assign(text, static_cast<std::size_t>(count));
        t.align = GetTextAlign();
        if (const bv::CFont* font = GetCurrentFont())
            t.font = font->m_logFont;
        t.colour = GetTextColor();
        texts.push_back(t);
        return bv::CDC::TextOut(x, y, text, count);
    }

    std::vector<DrawnText> texts;
};

// A white image with a recording device context drawing on it.
class Canvas
{
public:
    Canvas(int width, int height) : m_image(width, height, QImage::Format_ARGB32)
    {
        m_image.fill(Qt::white);
        m_dc.Attach(new QPainter(&m_image));
    }
    ~Canvas() { delete m_dc.Detach(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    RecordingDC& dc() { return m_dc; }
    // Ends the drawing and answers the pixels.
    const QImage& Finish()
    {
        delete m_dc.Detach();
        return m_image;
    }

private:
    QImage m_image;
    RecordingDC m_dc;
};

// Dark pixels: the black ink of the notation (red and grey helpers are not ink).
inline bool IsInk(QRgb px)
{
    return qRed(px) < 110 && qGreen(px) < 110 && qBlue(px) < 110;
}

inline bool IsMarked(QRgb px)
{
    return px != qRgb(255, 255, 255) && px != qRgba(255, 255, 255, 255);
}

// Within a small distance of a colour in each channel.
inline bool NearColour(QRgb px, QRgb colour, int tolerance = 24)
{
    return std::abs(qRed(px) - qRed(colour)) <= tolerance && std::abs(qGreen(px) - qGreen(colour)) <= tolerance &&
           std::abs(qBlue(px) - qBlue(colour)) <= tolerance;
}

// Ink box of a region: left, top, right, bottom inclusive; empty when none.
inline QRect InkBox(const QImage& image, QRect within, bool (*isInk)(QRgb) = IsInk)
{
    within = within.intersected(image.rect());
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (isInk(image.pixel(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Runs of marked pixels along one row: (first x, length).
inline std::vector<std::pair<int, int>> RowRuns(const QImage& image, int y, bool (*isInk)(QRgb) = IsMarked)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (!isInk(image.pixel(x, y)))
            continue;
        const int start = x;
        while (x < image.width() && isInk(image.pixel(x, y)))
            ++x;
        runs.emplace_back(start, x - start);
    }
    return runs;
}

// Runs of marked pixels down one column: (first y, length).
inline std::vector<std::pair<int, int>> ColumnRuns(const QImage& image, int x, bool (*isInk)(QRgb) = IsMarked)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (!isInk(image.pixel(x, y)))
            continue;
        const int start = y;
        while (y < image.height() && isInk(image.pixel(x, y)))
            ++y;
        runs.emplace_back(start, y - start);
    }
    return runs;
}

// Layout keys the tests register: the addresses of these slots.
struct LayoutKeys
{
    int page[4] = {};
    int row[8] = {};
    bv::LayoutKey Page(int i) const { return &page[i]; }
    bv::LayoutKey Row(int i) const { return &row[i]; }
};

struct StaffRowSetup
{
    int lineSpacing = 720; // score units
    int spaceAbove = 1800;
    int spaceBelow = 1800;
    int staffNumber = 0;
    bool joinsAbove = true;
    bool mayPassThrough = false;
    bool ranged = false;
    bv::StaffRangeList ranges;
};

// Registers one page at the context's scale with the rows given, one line of
// music, the first row current afterwards.
inline void RegisterPageOfRows(bv::ScoreDrawContext& context, const LayoutKeys& keys,
                               const std::vector<StaffRowSetup>& rows, int pageWidth = 75600,
                               int pageHeight = 106920, int leftMargin = 3600, int topMargin = 3600,
                               int arrangementMode = 1)
{
    context.ResetGeometry(arrangementMode);
    context.RegisterPage(keys.Page(0), pageWidth, pageHeight, leftMargin, topMargin, 3600, 3600, 0, 0, false);
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        const StaffRowSetup& r = rows[i];
        context.RegisterStaff(r.staffNumber != 0 ? r.staffNumber : i + 1, keys.Row(i), 0, r.spaceAbove,
                              r.lineSpacing, r.spaceBelow, n, r.joinsAbove, r.mayPassThrough, i == 0, i == n - 1,
                              r.ranged, r.ranges, 0x8008, 0x8000);
    }
    context.ComputeTextSpacing();
    if (n > 0)
        context.SetCurrentObject(keys.Row(0));
}

// Fails when a drawing left anything on the four stacks.
inline void ExpectStacksEmpty(const bv::ScoreDrawContext& context, const char* what)
{
    EXPECT_EQ(context.GetPenDepth(), 0) << what;
    EXPECT_EQ(context.GetBrushDepth(), 0) << what;
    EXPECT_EQ(context.GetTextColorDepth(), 0) << what;
    EXPECT_EQ(context.GetRasterOpDepth(), 0) << what;
}

// A GUI application with the notation fonts for one test.
class DrawingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bv::RegisterNotationFonts()); }
    ScopedGuiApp app;
};

} // namespace bvtest
