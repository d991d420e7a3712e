// The colour pickers: combo entries with a swatch of their colour, list
// rows drawn as a swatch and text in the theme's colours, and the styles
// they force.
#include "MIDI/ColorPickers.h"

#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "ThemeServices.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>

using namespace bv;

namespace {

QRgb Rgb(COLORREF color)
{
    return qRgb(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

class ColorPickersTest : public ::testing::Test
{
protected:
    // Draws one row of the list on an image of 100 x 20 and answers it.
    QImage DrawRow(CColorListBox& box, int nRow, bool bSelected)
    {
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            auto* pPainter = new QPainter(&image);
            CDC dc(nullptr, pPainter, nullptr);
            DRAWITEMSTRUCT dis;
            dis.itemID = static_cast<UINT>(nRow);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = bSelected ? ODS_SELECTED : 0;
            dis.hDC = pPainter;
            dis.rcItem = RECT{0, 0, 100, 20};
            box.DrawItem(&dis);
        }
        return image;
    }

    bvtest::ScopedGuiApp app;
};

TEST_F(ColorPickersTest, ComboEntriesCarryTheirColourAndText)
{
    QComboBox widget;
    CColorCombo combo;
    combo.Attach(&widget);
    combo.ModifyStyle(0, CBS_HASSTRINGS);
    EXPECT_EQ(combo.AddColorString(0x0000FF, " 1"), 0);
    EXPECT_EQ(combo.AddColorString(0x00FF00, " 2"), 1);
    ASSERT_EQ(widget.count(), 2);
    EXPECT_EQ(widget.itemText(1).toStdString(), " 2");
    EXPECT_EQ(combo.GetItemColor(1), 0x00FF00u);
    EXPECT_EQ(combo.GetItemColor(5), 0u);
    const QImage swatch = widget.itemIcon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(swatch.pixel(8, 8) & 0xFFFFFF, Rgb(0x0000FF) & 0xFFFFFF);
    EXPECT_EQ(combo.m_items.size(), 2u);
    combo.Detach();

    // Without texts the entries insert themselves.
    QComboBox objects;
    CColorCombo itemCombo;
    itemCombo.Attach(&objects);
    itemCombo.ModifyStyle(CBS_HASSTRINGS, 0);
    EXPECT_EQ(itemCombo.AddColorString(0x00FF00, " 3"), 0);
    ASSERT_EQ(objects.count(), 1);
    EXPECT_EQ(objects.itemText(0).toStdString(), " 3");
    EXPECT_EQ(objects.itemIcon(0).pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF, Rgb(0x00FF00) & 0xFFFFFF);
    EXPECT_EQ(itemCombo.GetItemColor(0), 0x00FF00u);
    itemCombo.Detach();

    // Owner-draw fixed drop-down list of objects.
    CREATESTRUCT cs;
    cs.style = 0x220;
    combo.PreCreateWindow(cs);
    EXPECT_EQ(cs.style, 0x13);
}

// A row with an empty text still shows its swatch; the background follows
// the theme's roles, the selection ones for a selected row.
TEST_F(ColorPickersTest, ListRowsDrawASwatchOnTheThemesBackground)
{
    QListWidget widget;
    CColorListBox box;
    box.Attach(&widget);
    EXPECT_EQ(box.AddColorString(0x0000FF, ""), 0);
    EXPECT_EQ(box.AddColorString(0x00FF00, "Voice 2"), 1);
    EXPECT_EQ(box.GetItemColor(1), 0x00FF00u);

    const QImage plain = DrawRow(box, 0, false);
    EXPECT_EQ(plain.pixel(10, 10) & 0xFFFFFF, Rgb(0x0000FF) & 0xFFFFFF) << "the swatch";
    EXPECT_EQ(plain.pixel(90, 10) & 0xFFFFFF, Rgb(GetThemeColor(0)) & 0xFFFFFF);
    const QImage selected = DrawRow(box, 1, true);
    EXPECT_EQ(selected.pixel(10, 10) & 0xFFFFFF, Rgb(0x00FF00) & 0xFFFFFF);
    EXPECT_EQ(selected.pixel(95, 2) & 0xFFFFFF, Rgb(GetThemeColor(23)) & 0xFFFFFF);

    CREATESTRUCT cs;
    cs.style = 0x60;
    box.PreCreateWindow(cs);
    EXPECT_EQ(cs.style, 0x10);

    box.OnDestroy();
    EXPECT_EQ(box.GetCount(), 0);
    EXPECT_EQ(box.GetItemColor(0), 0u);
    box.Detach();
}

} // namespace
