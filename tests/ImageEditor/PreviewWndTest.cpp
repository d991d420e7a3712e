// The preview window: the reduction of a page to its client area, the ink
// of the two conventions, the shown file and the content search.
#include "ImageEditor/PreviewWnd.h"

#include "ImageTestSupport.h"
#include "support/ScopedGuiApp.h"

#include "Controls/Static.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace bv;
using namespace imagetest;

namespace {

// A bilevel page; bSet fills every bit.
DibPtr Page(int nWidth, int nHeight, bool bSet)
{
    DibPtr p = NewImage(DIB_BILEVEL, nWidth, nHeight);
    if (p && bSet)
        std::memset(p->bits, 0xFF, size_t(p->stride) * size_t(nHeight));
    return p;
}

class PreviewWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterStaticControls();
        m_pWidget = std::make_unique<QWidget>();
        m_pWidget->resize(300, 400);
        m_wnd.Attach(m_pWidget.get());
    }
    void TearDown() override { m_wnd.Detach(); }

    QImage Picture() const
    {
        return m_wnd.Bitmap.GetPixmap() ? m_wnd.Bitmap.GetPixmap()->toImage() : QImage();
    }

    bvtest::ScopedGuiApp m_app;
    std::unique_ptr<QWidget> m_pWidget;
    CPreviewWnd m_wnd;
};

TEST_F(PreviewWndTest, PageIsReducedByAWholeFactorAndCentred)
{
    // A page image: ink in set bits; one inked block at the top left.
    DibPtr page = Page(2400, 3300, false);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x)
            SetBitAt(page.get(), x, y);
    ASSERT_EQ(m_wnd.ShowDibImage(page.get()), 1);
    EXPECT_EQ(m_wnd.ReductionFactor, 9);
    EXPECT_EQ(m_wnd.DisplayWidth, 266);
    EXPECT_EQ(m_wnd.DisplayHeight, 366);
    EXPECT_EQ(m_wnd.ImageWidth, 2400);
    EXPECT_EQ(m_wnd.ImageHeight, 3300);
    EXPECT_TRUE(m_wnd.BitmapValid);
    m_wnd.OnDraw(nullptr);
    EXPECT_EQ(m_wnd.ImageOffset.x, 17);
    EXPECT_EQ(m_wnd.ImageOffset.y, 17);

    const QImage picture = Picture();
    ASSERT_EQ(picture.size(), QSize(266, 366));
    EXPECT_EQ(qGray(picture.pixel(0, 0)), 0);     // ink dark
    EXPECT_EQ(qGray(picture.pixel(200, 300)), 255); // paper light
    // The page itself is given back as it was.
    EXPECT_TRUE(Bit(page.get(), 0, 0));
    EXPECT_FALSE(Bit(page.get(), 100, 100));
}

TEST_F(PreviewWndTest, ToneCurveMapsTheDarkestBlockToBlack)
{
    // A holder's image: ink in clear bits. Blank paper everywhere but one
    // half-inked block; a small page is shown unscaled.
    DibPtr page = Page(100, 100, true);
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 100; ++x)
            SetBitAt(page.get(), x, y, false);
    ASSERT_EQ(m_wnd.ShowImage(page.get(), false), 1);
    EXPECT_EQ(m_wnd.ReductionFactor, 1);
    const QImage picture = Picture();
    ASSERT_EQ(picture.size(), QSize(100, 100));
    EXPECT_EQ(qGray(picture.pixel(5, 0)), 0);
    EXPECT_EQ(qGray(picture.pixel(5, 1)), 255);

    DibPtr blank = Page(100, 100, true);
    ASSERT_EQ(m_wnd.ShowImage(blank.get(), false), 1);
    const QImage white = Picture();
    EXPECT_EQ(qGray(white.pixel(50, 50)), 255);
}

TEST_F(PreviewWndTest, OnlyOneBitImagesAndNamedFilesMakeAPicture)
{
    DibPtr gray = NewImage(DIB_GRAY8, 40, 40);
    EXPECT_EQ(m_wnd.ShowDibImage(gray.get()), 0);
    EXPECT_FALSE(m_wnd.BitmapValid);
    EXPECT_EQ(m_wnd.ShowDibImage(nullptr), 0);
    EXPECT_EQ(m_wnd.ShowImageFile(nullptr, 1), 0);
    const CString missing("/nonexistent/page.tif");
    EXPECT_EQ(m_wnd.ShowImageFile(&missing, 1), 0);
    EXPECT_FALSE(m_wnd.BitmapValid);
}

TEST_F(PreviewWndTest, ContentSearchNeedsACopyAndFindsTheContent)
{
    CRect r(1, 2, 3, 4);
    EXPECT_FALSE(m_wnd.FindContentRect(r));
    EXPECT_TRUE(r.IsRectNull());

    // Paper (all bits set) on rows 0 to 99, half-set rows below.
    DibPtr page = Page(800, 1000, true);
    for (int y = 100; y < 1000; ++y)
        std::memset(GetImageRow(page.get(), y), 0xAA, size_t(page->stride));
    ASSERT_EQ(m_wnd.ShowImage(page.get(), true), 1);
    ASSERT_EQ(m_wnd.ReductionFactor, 3);
    ASSERT_TRUE(m_wnd.FindContentRect(r));
    // Top: 112 after two passes, less the margin 25, in picture pixels.
    EXPECT_EQ(r.top, (112 - 25) / 3);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, std::min(784 + 25, 799) / 3);
    EXPECT_EQ(r.bottom, 999 / 3);

    DibPtr blank = Page(800, 1000, true);
    ASSERT_EQ(m_wnd.ShowImage(blank.get(), true), 1);
    ASSERT_TRUE(m_wnd.FindContentRect(r));
    EXPECT_EQ(r, CRect(0, 0, 799 / 3, 999 / 3));
}

} // namespace
