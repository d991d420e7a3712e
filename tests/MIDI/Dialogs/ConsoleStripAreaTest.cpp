// The console's strip area: rows made room for and cleared, widgets placed
// only inside the grid, the alternating row colours filling the grid's
// spacing, and the header following the grid's columns.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/ConsoleStripArea.h"
#include "Themes.h"
#include "ui_BVQtMidiConsoleChannelsWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>

using namespace bv;

namespace miditesteditor {

// Builds the strip area on its own, fills its grid with plain labels and reads back layout items,
// painted pixels and column widths. Each test creates its own area, so no widget is shared between
// tests. FillRow makes a row and gives its labels one object name, and TagAt reads that name back
// by position, which is how a test can tell where a row went after others were inserted or
// cleared.
class ConsoleStripAreaTest : public ThemedMidiEditorTest
{
protected:
    // One strip row of labels, as the strips fill a row.
    static void FillRow(BVQtMidiConsoleChannelsWidget& area, int nRow, const QString& tag)
    {
        // The row has to exist first: AddWidget ignores a row outside the present row count, so
        // without this call the labels of a new last row would never reach the grid.
        area.InsertRow(nRow);
        for (int nColumn = 0; nColumn < BVQtMidiConsoleChannelsWidget::kColumns; ++nColumn) {
            auto* pLabel = new QLabel(tag + QString::number(nColumn), &area);
            pLabel->setObjectName(tag);
            area.AddWidget(pLabel, nRow, nColumn, Qt::AlignCenter);
        }
    }

    static QGridLayout* Grid(BVQtMidiConsoleChannelsWidget& area)
    {
        return area.Form().scrollLayout;
    }

    static QString TagAt(BVQtMidiConsoleChannelsWidget& area, int nRow, int nColumn)
    {
        // A position may be empty or hold a spacer, which has no widget. Both give an empty
        // string, so a comparison with a tag fails instead of dereferencing null.
        QLayoutItem* pItem = Grid(area)->itemAtPosition(nRow, nColumn);
        return pItem && pItem->widget() ? pItem->widget()->objectName() : QString();
    }

};

TEST_F(ConsoleStripAreaTest, RowsAreMadeRoomForPlacedInsideTheGridAndCleared)
{
    if (!Started())
        GTEST_SKIP();
    BVQtMidiConsoleChannelsWidget area;
    EXPECT_EQ(area.RowCount(), 0);
    EXPECT_EQ(area.Form().scrollAreaWidgetContents->sizeHint().height(), 0);
    EXPECT_TRUE(area.Form().btnPartName->isHidden());
    EXPECT_FALSE(area.LockButton()->styleSheet().isEmpty());
    EXPECT_EQ(area.PortButton(), area.Form().btnPort);

    FillRow(area, 0, "a");
    FillRow(area, 1, "c");
    // Inserting in the middle moves the later rows down, keeping alignment.
    FillRow(area, 1, "b");
    ASSERT_EQ(area.RowCount(), 3);
    for (int nColumn : {0, 11}) {
        EXPECT_EQ(TagAt(area, 0, nColumn), "a");
        EXPECT_EQ(TagAt(area, 1, nColumn), "b");
        EXPECT_EQ(TagAt(area, 2, nColumn), "c");
    }
    EXPECT_EQ(Grid(area)->itemAtPosition(2, 3)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(Grid(area)->rowMinimumHeight(2), 37);
    // Three minimum heights of 37 make 111, and the size hint must come out above that sum.
    EXPECT_GT(area.Form().scrollAreaWidgetContents->sizeHint().height(), 3 * 37);
    // The spacer stays below the last strip.
    QLayoutItem* pBelow = Grid(area)->itemAtPosition(3, 0);
    ASSERT_NE(pBelow, nullptr);
    EXPECT_NE(pBelow->spacerItem(), nullptr);

    // Outside the rows, the columns or the row count: nothing.
    const int nItems = Grid(area)->count();
    struct Place
    {
        int nRow, nColumn;
    } outside[] = {{3, 0}, {-1, 0}, {0, 12}, {0, -1}};
    for (const Place& p : outside) {
        // The QPointer turns null if the refused widget gets deleted along the way, so the delete
        // below is right in either case.
        QPointer<QLabel> pStray = new QLabel("stray", &area);
        area.AddWidget(pStray, p.nRow, p.nColumn, Qt::AlignLeft);
        EXPECT_EQ(Grid(area)->count(), nItems) << p.nRow << "," << p.nColumn;
        delete pStray;
    }
    // With three rows, 5 would leave a gap and -1 lies before the first row; both calls are
    // ignored.
    area.InsertRow(5);
    area.InsertRow(-1);
    EXPECT_EQ(area.RowCount(), 3);

    // No events run between ClearRows and the check, so the pointer turns null only if the widget
    // is destroyed at once, not through a deferred deletion.
    QPointer<QWidget> pKept = Grid(area)->itemAtPosition(1, 4)->widget();
    area.ClearRows();
    EXPECT_EQ(area.RowCount(), 0);
    EXPECT_TRUE(pKept.isNull());
    EXPECT_EQ(area.Form().scrollAreaWidgetContents->sizeHint().height(), 0);
    // A rebuild with fewer strips keeps no empty rows of the old ones.
    FillRow(area, 0, "d");
    // QGridLayout never lowers its own row count, so row 2 would keep its old minimum of 37 unless
    // clearing reset it.
    EXPECT_EQ(Grid(area)->rowMinimumHeight(2), 0);
    EXPECT_EQ(TagAt(area, 0, 7), "d");
    EXPECT_NE(Grid(area)->itemAtPosition(1, 0)->spacerItem(), nullptr);
}

TEST_F(ConsoleStripAreaTest, RowsArePaintedInAlternatingThemeColoursAcrossTheSpacing)
{
    if (!Started())
        GTEST_SKIP();
    BVQtMidiConsoleChannelsWidget area;
    for (int nRow = 0; nRow < 3; ++nRow)
        FillRow(area, nRow, "r");
    area.resize(1000, 400);
    // Cell rectangles and painted content depend on a finished layout, hence the show and the
    // event pass before anything is measured.
    area.show();
    QApplication::processEvents();
    auto* pContent = area.Form().scrollAreaWidgetContents;
    const QColor even = m_theme.GetColor(res::ThemeRoleGridEven);
    const QColor odd = m_theme.GetColor(res::ThemeRoleGridOdd);
    // Fatal on purpose: with equal colours the alternation checks below would pass without proving
    // anything.
    ASSERT_NE(even, odd);
    EXPECT_EQ(pContent->EvenRowColor(), even);
    EXPECT_EQ(pContent->OddRowColor(), odd);

    const QImage image = pContent->grab().toImage();
    QGridLayout* pGrid = Grid(area);
    for (int nRow = 0; nRow < 3; ++nRow) {
        const QColor expected = nRow % 2 ? odd : even;
        const QRect left = pGrid->cellRect(nRow, 3);
        const QRect right = pGrid->cellRect(nRow, 4);
        // Inside the cell, next to the label, and in the gap between cells.
        const int nGapX = (left.right() + right.left()) / 2;
        for (QPoint p : {QPoint(left.left() + 1, left.top() + 1), QPoint(nGapX, left.center().y())})
            EXPECT_EQ(image.pixelColor(p).rgb(), expected.rgb()) << nRow << " at " << p.x() << "," << p.y();
    }
    // Between rows 0 and 1 the colours meet with no uncoloured line.
    const QRect top = pGrid->cellRect(0, 3);
    const QRect next = pGrid->cellRect(1, 3);
    // The loop takes in the last pixel line of row 0 and the first of row 1. Either colour is
    // accepted, so the exact line where they change is left open.
    for (int nY = top.bottom(); nY <= next.top(); ++nY) {
        const QRgb pixel = image.pixelColor(top.left() + 1, nY).rgb();
        EXPECT_TRUE(pixel == even.rgb() || pixel == odd.rgb()) << nY;
    }
    area.hide();
}

TEST_F(ConsoleStripAreaTest, HeaderFollowsTheGridAndTheLockColumnCanClose)
{
    if (!Started())
        GTEST_SKIP();
    BVQtMidiConsoleChannelsWidget area;
    QGridLayout* pGrid = Grid(area);
    const int nLockWidth = area.Form().frameLock->sizeHint().width();
    EXPECT_EQ(pGrid->columnMinimumWidth(5), nLockWidth);
    EXPECT_EQ(pGrid->columnMinimumWidth(8), area.Form().labelSolo->sizeHint().width());
    // Passing false takes the minimum width of column 5 to 0, while column 4 still gets its width
    // from the header frame above it.
    area.SetColumnWidths(false);
    EXPECT_EQ(pGrid->columnMinimumWidth(5), 0);
    EXPECT_EQ(pGrid->columnMinimumWidth(4), area.Form().framePort->sizeHint().width());

    FillRow(area, 0, "h");
    area.resize(1200, 300);
    area.show();
    QApplication::processEvents();
    // The header copies the widths the grid has been given, so this comes after the layout pass.
    // The first, a middle and the last column are then compared.
    area.SyncHeaderWidths();
    for (int nColumn : {0, 6, 11}) {
        QWidget* pHeader = area.Form().headerLayout->itemAt(nColumn)->widget();
        EXPECT_EQ(pHeader->width(), pGrid->cellRect(0, nColumn).width()) << nColumn;
    }
    area.hide();
}

} // namespace miditesteditor
