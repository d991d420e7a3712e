// Shape handles of the active staff row: the row builds the display items
// of its elements, draws a square for every item that belongs to a hit
// rectangle, the link line of every linked pair, and keeps where each
// square was drawn for hit tests.
#include "LayoutTestSupport.h"

#include "GDI/DC.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cstdlib>

namespace {

using namespace bv;
using layouttest::LayoutFixture;
using layouttest::RecordingContext;
using layouttest::TestEditing;

// Fine positions of the spaces between the lines of a five-line staff.
constexpr int kSecondSpace = 0x8800300;
constexpr int kThirdSpace = 0x8800500;

// An element with two linked handles at the ends of its rectangle and one
// free-standing item that belongs to no rectangle.
class HandleChunk : public layouttest::RectChunk
{
public:
    HandleChunk(std::uint32_t id, int x1, int x2)
        : RectChunk(id, x1, layouttest::RowY(2), x2, layouttest::RowY(6))
    {
    }

    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override
    {
        ++itemBuilds;
        auto make = [&](int x, int fine, int handle, bool belongs) {
            const int n = pool.Allocate();
            DisplayItem& item = pool[n];
            item.ownerIndex = belongs ? rect.index : -1;
            item.Assign(x, fine, 3, this, handle);
            item.deviceX = item.deviceY = -1;
            list.push_back(n);
            return n;
        };
        start = make(rect.left, kSecondSpace, 0, true);
        end = make(rect.right, kSecondSpace, 3, true);
        loose = make((rect.left + rect.right) / 2, kThirdSpace, 1, false);
        pool[start].Link(end);
    }

    int itemBuilds = 0;
    int start = -1;
    int end = -1;
    int loose = -1;
};

bool IsOutline(QRgb px)
{
    return std::abs(qRed(px) - 0x55) <= 20 && std::abs(qGreen(px) - 0x55) <= 20 && std::abs(qBlue(px) - 0x55) <= 20;
}

} // namespace

TEST(RowShapeHandleTest, TheActiveRowDrawsTheSquaresAndLinksOfItsItemsAndKeepsWhereTheyAre)
{
    bvtest::ScopedGuiApp app;
    LayoutFixture part(2, 2);
    part.UsePages(32000, 40000, 1000);
    auto* pActive = new HandleChunk(part.NewId(), 1200, 2400);
    pActive->StorePosition(8192);
    part.Measure(0, 0)->AddChunk(pActive);
    auto* pOther = new HandleChunk(part.NewId(), 1200, 2400);
    pOther->StorePosition(8192);
    part.Measure(0, 1)->AddChunk(pOther);
    part.Layout();
    StaffRowLayout* pRow = part.Line(0, 0)->GetRows()[0];

    QImage image(500, 600, QImage::Format_ARGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.Attach(new QPainter(&image));
    RecordingContext context;
    context.SetScale(1.0);
    context.ResetGeometry(1);
    for (PageLayout* pPage : part.Pages())
        pPage->PlaceInView(context);
    context.Attach(&dc, false, false);
    TestEditing editing;
    editing.shapeHandles = true;
    editing.row = pRow;
    for (PageLayout* pPage : part.Pages())
        pPage->Draw(context, &editing, nullptr);
    const COLORREF fill = context.GetStateColor(-1, kDrawHighlighted, 0);
    context.Detach();
    delete dc.Detach();

    // Only the active row built its items; only the two that belong to a
    // rectangle were drawn.
    EXPECT_EQ(pOther->itemBuilds, 0);
    ASSERT_EQ(pActive->itemBuilds, 1);
    EXPECT_EQ(context.items, (std::vector<int>{pActive->start, pActive->end}));
    const DisplayItemPool& pool = part.Pools().displayItems;
    const DisplayItem& start = pool[pActive->start];
    const DisplayItem& end = pool[pActive->end];
    const DisplayItem& loose = pool[pActive->loose];
    EXPECT_EQ(start.owner, pRow);
    EXPECT_EQ(loose.owner, pRow);
    EXPECT_EQ(loose.deviceX, -1);
    EXPECT_EQ(loose.deviceY, -1);

    // The recorded points are the centres of the two squares: outlined
    // above and below the centre, filled in the highlight colour, which
    // nothing else on the page shows but the link line between them.
    ASSERT_GT(end.deviceX, start.deviceX + 6);
    EXPECT_EQ(end.deviceY, start.deviceY);
    for (const DisplayItem* pItem : {&start, &end}) {
        EXPECT_TRUE(IsOutline(image.pixel(pItem->deviceX, pItem->deviceY - 2)));
        EXPECT_TRUE(IsOutline(image.pixel(pItem->deviceX, pItem->deviceY + 2)));
    }
    const QRgb highlight = qRgb(GetRValue(fill), GetGValue(fill), GetBValue(fill));
    ASSERT_NE(highlight, qRgb(255, 255, 255));
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == highlight) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)),
              QRect(QPoint(start.deviceX - 1, start.deviceY - 1), QPoint(end.deviceX + 1, end.deviceY + 1)));
    int linked = 0;
    for (int x = start.deviceX + 3; x <= end.deviceX - 3; ++x)
        linked += image.pixel(x, start.deviceY) == highlight ? 1 : 0;
    EXPECT_EQ(linked, end.deviceX - start.deviceX - 5);

    // The row hands its items back before the chunks go.
    pRow->ReleaseDisplayItems();
}
