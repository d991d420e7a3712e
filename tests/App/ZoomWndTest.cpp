// The Scan View Window: flags word, zoom table, suppress bit, placement and
// clamping to the screen, and the page-image cache.
#include "ZoomWnd.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "ImageConversion.h"
#include "PopupMenus.h"
#include "ResourceStrings.h"
#include "ImageEditor/ImageFiles.h"

#include "ScreenUtilities.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// A type of its own, so that the handler of the close request can recognise this application among
// the command targets with a dynamic_cast.
struct ZoomWndApp : bv::CWinApp
{
    ZoomWndApp(int& argc, char** argv) : bv::CWinApp("Brevisto Zoom Test", argc, argv) {}
};

// Supplies a started application, the resource strings and a temporary folder for image files. The
// helpers write pages of known size and read back what the window holds.
class ZoomWndTest : public bvtest::ProfileAppFixture<ZoomWndApp>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        bv::res::RegisterResourceStringTable();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that could not be made.
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override
    {
        // Events still queued are delivered while the application exists, before the base fixture
        // takes it down.
        if (m_app)
            QCoreApplication::processEvents();
        ProfileAppFixture::TearDown();
    }

    // Bilevel pages of the given widths (height = width / 2) in one TIFF.
    std::string WriteTiff(const char* name, const std::vector<int>& widths)
    {
        const QString path = m_files.filePath(QString::fromUtf8(name));
        std::vector<bv::DibImage*> pages;
        // Each page gets its own width so that its size identifies it: widths 200 and 120 give
        // pages of 200 x 100 and 120 x 60.
        for (int w : widths) {
            QImage image(w, w / 2, QImage::Format_Mono);
            image.fill(1);
            pages.push_back(bv::res::DibImageFromQImage(image));
            // EXPECT is used because the fatal ASSERT macros need a function that returns void,
            // and this one returns the path.
            EXPECT_NE(pages.back(), nullptr);
        }
        EXPECT_EQ(bv::SaveImagePages(path.toUtf8().constData(), pages.data(), int(pages.size()),
                                     bv::kImageFormatSaveNone),
                  0);
        // The images belong to this helper, and they must stay alive until SaveImagePages has
        // written them.
        for (bv::DibImage* pPage : pages)
            bv::FreeDibImage(pPage);
        return path.toStdString();
    }

    static bv::CSize HolderSize(bv::CZoomWnd& wnd)
    {
        bv::CGear* pGear = wnd.GetImageHolder();
        // An empty holder gives 0 x 0, so a failed load shows up as a wrong size instead of a null
        // access.
        if (!pGear)
            return bv::CSize(0, 0);
        // A DIB stores its rows top down when biHeight is negative, so the sign is dropped to get
        // the size.
        return bv::CSize(pGear->GetImageHeader()->biWidth, std::abs(pGear->GetImageHeader()->biHeight));
    }

    // The process-wide command actions of the ids; the score view registers
    // these commands in the program.
    static bv::BVQtActionManager* SharedActions(std::initializer_list<bv::UINT> ids)
    {
        bv::BVQtActionManager* pManager = bv::BVQtActionManager::Instance();
        for (const bv::UINT nID : ids) {
            // The manager is shared by the whole process, so an action that an earlier test
            // registered is left as it is. With no manager the loop does nothing and the caller
            // gets null.
            if (!pManager || pManager->FindAction(static_cast<int>(nID)))
                continue;
            bv::CommandRegistration registration;
            registration.nID = static_cast<int>(nID);
            registration.nTargetKind = bv::CommandTargetApplication;
            // No target is accepted, so the actions exist for a menu to show but have no receiver.
            registration.accepts = [](bv::CCmdTarget*) { return false; };
            registration.handler = [](bv::CCmdTarget*) {};
            pManager->Register(registration);
        }
        return pManager;
    }

    QTemporaryDir m_files;
};

// Is both a window that can be attached to a widget and set as owner, and a painter that the Scan
// View Window can call. It records the tag of each paint request and draws nothing.
struct PaintingOwner : bv::CWnd, bv::IScanViewPainter
{
    void DrawScanView(bv::CDC* /*pDC*/, int nTag) override { tags.push_back(nTag); }
    std::vector<int> tags;
};

TEST_F(ZoomWndTest, ConstructionStateAndZoomTable)
{
    bv::CZoomWnd wnd;
    EXPECT_FALSE(wnd.IsOpen());
    // The word is made of three fields: 0x10000 for follow, 0x100 for view and 0x02 for zoom, the
    // last one reading as 50 %.
    EXPECT_EQ(wnd.GetFlags(), 0x10102u);
    EXPECT_EQ(wnd.GetZoomPercent(), 50);
    EXPECT_EQ(wnd.GetViewFlags(), 0x100u);
    EXPECT_EQ(wnd.GetFollowFlags(), 0x10000u);
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);
    EXPECT_EQ(wnd.GetScaledBitmap(100), nullptr);

    // Commands 285 to 287 map to modes 0 to 2. Command 0 gives the extra index 3, and 288, which
    // is no zoom command, gives -1.
    const struct { bv::UINT command; int index; } commands[] = {{285, 0}, {286, 1}, {287, 2}, {0, 3}, {288, -1}};
    for (const auto& c : commands)
        EXPECT_EQ(bv::CZoomWnd::ZoomModeFromCommand(c.command), c.index) << c.command;

    // The rows run in order on one window, so each starts from the state the last one left. Index
    // 3 is accepted and reads as 50 %; 4 and -1 are refused and the percentage stays at 50.
    const struct { int index; int result; int percent; unsigned set; } modes[] = {
        {2, 2, 25, 4}, {0, 0, 100, 1}, {1, 1, 50, 2}, {3, 3, 50, 0}, {4, -1, 50, 0}, {-1, -1, 50, 0}};
    for (const auto& m : modes) {
        EXPECT_EQ(wnd.SetZoomMode(m.index), m.result) << m.index;
        EXPECT_EQ(wnd.GetZoomPercent(), m.percent) << m.index;
        EXPECT_EQ(wnd.GetFlags() & 0xFFFF00u, 0x10100u) << "other bits kept, index " << m.index;
        if (m.index >= 0 && m.index <= 2) {
            // The answer is the mode's bit, 1 << index, not a plain 1: mode 2 gives 4.
            EXPECT_EQ(wnd.IsZoomModeSet(m.index), m.set);
        }
    }
    EXPECT_EQ(wnd.IsZoomModeSet(4), 0u);
    EXPECT_EQ(wnd.IsZoomModeSet(3), 0u);
    // The low byte 0x17 has several bits set and matches none of the three modes, so the
    // percentage falls back to 100.
    wnd.SetFlags(0x17);
    EXPECT_EQ(wnd.GetZoomPercent(), 100) << "an unknown mode reads as 100 %";
}

TEST_F(ZoomWndTest, ViewFlagsStayWithinTheirByte)
{
    bv::CZoomWnd wnd;
    wnd.SetFlags(0x10104);
    // The first argument names the bits to clear and the second the bits to set: 0x10104 loses
    // 0x100 and gains 0x200, which gives 0x10204.
    wnd.SetViewFlags(0x100, 0x200);
    EXPECT_EQ(wnd.GetFlags(), 0x10204u);
    // Within the view byte 0x200 is cleared and 0x100 is set, so 0x10204 becomes 0x10104, with the
    // zoom bit 4 and the follow bit 0x10000 as before.
    wnd.SetViewFlags(0x10200, 0x10104);
    EXPECT_EQ(wnd.GetFlags(), 0x10104u) << "zoom and follow bits are out of reach";
}

TEST_F(ZoomWndTest, SuppressBitSwallowsOneUpdate)
{
    bv::CZoomWnd wnd;
    const bv::CPoint first(10, 20);
    EXPECT_EQ(wnd.SetRegion(&first, 7), 1);
    wnd.SetFlags(wnd.GetFlags() | bv::CZoomWnd::kSuppress);
    const bv::CPoint second(30, 40);
    // The suppressed call returns 0, leaves both region and tag alone and uses up the bit, so the
    // identical call further down goes through.
    EXPECT_EQ(wnd.SetRegion(&second, 9), 0);
    EXPECT_EQ(wnd.GetRegion(), first);
    EXPECT_EQ(wnd.GetTag(), 7);
    EXPECT_EQ(wnd.GetFlags() & bv::CZoomWnd::kSuppress, 0u);
    EXPECT_EQ(wnd.SetRegion(&second, 9), 1);
    EXPECT_EQ(wnd.GetRegion(), second);
    EXPECT_EQ(wnd.SetRegion(nullptr, 3), 1);
    EXPECT_EQ(wnd.GetRegion(), second) << "no centre keeps the old one";
    EXPECT_EQ(wnd.GetTag(), 3);

    // A zoom change under the suppress bit still changes the mode but keeps
    // the tag; the next one resets it.
    wnd.SetFlags(wnd.GetFlags() | bv::CZoomWnd::kSuppress);
    EXPECT_EQ(wnd.SetZoomMode(2), 2);
    EXPECT_EQ(wnd.GetZoomPercent(), 25);
    EXPECT_EQ(wnd.GetTag(), 3);
    EXPECT_EQ(wnd.GetFlags() & bv::CZoomWnd::kSuppress, 0u);
    // With the bit used up by the previous change, this one resets the tag from 3 to 0.
    EXPECT_EQ(wnd.SetZoomMode(0), 0);
    EXPECT_EQ(wnd.GetTag(), 0);
}

TEST_F(ZoomWndTest, FirstShowAtRightEdgeAndHideSavesState)
{
    bv::CZoomWnd wnd;
    ASSERT_TRUE(wnd.Create(static_cast<bv::UINT>(-1), nullptr));
    ASSERT_NE(wnd.m_hWnd, nullptr);
    EXPECT_TRUE(wnd.m_hWnd->windowFlags() & Qt::Tool);
    EXPECT_EQ(wnd.m_hWnd->windowTitle(), QStringLiteral("Scan View Window"));
    bv::CRect area;
    bv::GetPrimaryScreenWorkArea(&area);
    // The first window is 256 wide and is placed against the right edge, so the screen must have
    // room for it.
    ASSERT_GT(area.Width(), 300);

    wnd.ShowWindow(5);
    QCoreApplication::processEvents();
    bv::CRect rect;
    ASSERT_TRUE(bv::GetWindowRect(wnd.m_hWnd, &rect));
    // The first show gives a 256 x 256 window, 100 below the top of the work area. On an area of
    // 1920 x 1080 at the origin that is left 1664, top 100, right 1920, bottom 356.
    EXPECT_EQ(rect, bv::CRect(area.right - 256, area.top + 100, area.right, area.top + 356));
    // 65796 is 0x10104: the first show also moved the zoom from bit 2, 50 %, to bit 4, 25 %.
    EXPECT_EQ(wnd.GetFlags(), 65796u);
    EXPECT_EQ(wnd.GetZoomPercent(), 25);

    // Changes the mode before hiding, so the stored word 0x10102 can be told from the 0x10104 set
    // by the first show.
    wnd.SetZoomMode(1);
    wnd.ShowWindow(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(bv::GetProfileIntById(296), 0x10102);
    bv::CRect stored;
    ASSERT_TRUE(bv::GetProfileRectById(297, &stored));
    EXPECT_EQ(stored, rect);
    wnd.DestroyWindow();
}

TEST_F(ZoomWndTest, StoredRectangleIsClampedToTheScreen)
{
    bv::CRect area;
    bv::GetPrimaryScreenWorkArea(&area);
    ASSERT_GT(area.Width(), 300);
    ASSERT_GT(area.Height(), 300);
    // In order: a rectangle that fits stays; one past the right and bottom edges is shifted back
    // by 150 and 160 and keeps its size of 200; one off the top left moves to the corner; one
    // larger than the screen is pinned to the corner, not shrunk.
    const struct { bv::CRect stored; bv::CRect expected; } cases[] = {
        {{area.left + 10, area.top + 20, area.left + 210, area.top + 220},
         {area.left + 10, area.top + 20, area.left + 210, area.top + 220}},
        {{area.right - 50, area.bottom - 40, area.right + 150, area.bottom + 160},
         {area.right - 200, area.bottom - 200, area.right, area.bottom}},
        {{area.left - 30, area.top - 60, area.left + 170, area.top + 140},
         {area.left, area.top, area.left + 200, area.top + 200}},
        {{area.left - 5, area.top - 5, area.right + 95, area.bottom + 95},
         {area.left, area.top, area.right + 100, area.bottom + 100}},
    };
    for (const auto& c : cases) {
        bv::CZoomWnd wnd;
        ASSERT_TRUE(wnd.Create(static_cast<bv::UINT>(-1), nullptr));
        // Written after Create and before the first show, because the show is what reads the
        // stored rectangle. A new window for each case makes every show a first one.
        ASSERT_TRUE(bv::WriteProfileRectById(297, c.stored));
        wnd.ShowWindow(5);
        QCoreApplication::processEvents();
        bv::CRect rect;
        ASSERT_TRUE(bv::GetWindowRect(wnd.m_hWnd, &rect));
        // The form's minimum size may make the window a few pixels larger.
        EXPECT_EQ(rect.TopLeft(), c.expected.TopLeft()) << rect.left << "," << rect.top;
        wnd.DestroyWindow();
    }
}

TEST_F(ZoomWndTest, SameFileAndPageLoadsOnce)
{
    const std::string path = WriteTiff("x.tif", {200, 120, 64});
    bv::CZoomWnd wnd;
    EXPECT_TRUE(wnd.LoadImagePage(path.c_str(), 1));
    EXPECT_EQ(HolderSize(wnd), bv::CSize(200, 100));
    bv::CBitmap* pHalf = wnd.GetScaledBitmap(50);
    ASSERT_NE(pHalf, nullptr);
    EXPECT_EQ(pHalf->GetRawWidth(), 100);
    EXPECT_EQ(pHalf->GetRawHeight(), 50);
    // The address of the pixels is kept because equal sizes would not show whether the bitmap was
    // scaled again.
    const std::uint32_t* pBits = pHalf->GetRawBits();
    EXPECT_EQ(wnd.GetScaledBitmap(50)->GetRawBits(), pBits) << "same percentage: kept bitmap";

    std::string upper = path;
    // Replaces the last five characters, "x.tif", so the folder part of the path stays the same.
    upper.replace(upper.size() - 5, 5, "X.TIF");
    // False here means that nothing new was loaded, not that the load failed: the stored path
    // keeps its first spelling.
    EXPECT_FALSE(wnd.LoadImagePage(upper.c_str(), 1)) << "same file in other case: nothing to load";
    EXPECT_EQ(wnd.GetImagePath(), path);

    EXPECT_TRUE(wnd.LoadImagePage(path.c_str(), 2));
    EXPECT_EQ(HolderSize(wnd), bv::CSize(120, 60));
    // Half of 120 is 60; a bitmap kept from page 1 would still be 100 wide.
    EXPECT_EQ(wnd.GetScaledBitmap(50)->GetRawWidth(), 60) << "the cache was reset by the new page";
    EXPECT_EQ(wnd.GetScaledBitmap(25)->GetRawWidth(), 30);
    EXPECT_EQ(wnd.GetScaledBitmap(25)->GetRawHeight(), 15);

    // Pages count from 1 and the file has three. The failed load empties the holder but still
    // records page 4, and the valid page 3 loads normally afterwards.
    EXPECT_FALSE(wnd.LoadImagePage(path.c_str(), 4)) << "no such page";
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);
    EXPECT_EQ(wnd.GetScaledBitmap(50), nullptr);
    EXPECT_EQ(wnd.GetImagePage(), 4);
    EXPECT_TRUE(wnd.LoadImagePage(path.c_str(), 3));
    EXPECT_EQ(HolderSize(wnd), bv::CSize(64, 32));

    // A null path resets everything: the holder, the path and the page number, which becomes 0
    // although 3 was passed.
    EXPECT_FALSE(wnd.LoadImagePage(nullptr, 3));
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);
    EXPECT_STREQ(wnd.GetImagePath(), "");
    EXPECT_EQ(wnd.GetImagePage(), 0);
}

// The holder keeps the paper as set bits; the window still shows ink dark.
TEST_F(ZoomWndTest, TheScaledPageShowsInkDarkAndPaperLight)
{
    QImage image(80, 40, QImage::Format_Mono);
    // Index 0 is white and index 1 black, so the fill with 0 makes paper and the loop below draws
    // four rows of ink.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 80; ++x)
            image.setPixel(x, y, 1);
    bv::DibImage* pPage = bv::res::DibImageFromQImage(image);
    ASSERT_NE(pPage, nullptr);
    const QString path = m_files.filePath("ink.tif");
    ASSERT_EQ(bv::SaveImagePages(path.toUtf8().constData(), &pPage, 1, bv::kImageFormatSaveG4), 0);
    bv::FreeDibImage(pPage);

    bv::CZoomWnd wnd;
    ASSERT_TRUE(wnd.LoadImagePage(path.toUtf8().constData(), 1));
    bv::CBitmap* pShown = wnd.GetScaledBitmap(50);
    ASSERT_NE(pShown, nullptr);
    ASSERT_EQ(pShown->GetRawWidth(), 40);
    const std::uint32_t* pBits = pShown->GetRawBits();
    // At 50 % the page is 40 x 20 and the four ink rows shrink to two, so pixel 0 lies in the
    // band. Index 40 * 15 is the start of row 15, far below it. The limits 64 and 192 leave room
    // for smoothing.
    EXPECT_LT(qGray(pBits[0]), 64) << "the ink band at the top";
    EXPECT_GT(qGray(pBits[40 * 15]), 192) << "the paper below it";
}

TEST_F(ZoomWndTest, UnreadableOrOverlongPathsLeaveTheHolderEmpty)
{
    bv::CZoomWnd wnd;
    const std::string missing = m_files.filePath("missing.tif").toStdString();
    EXPECT_FALSE(wnd.LoadImagePage(missing.c_str(), 1));
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);
    // The path is recorded even though the file could not be opened.
    EXPECT_EQ(wnd.GetImagePath(), missing);

    const QString garbage = m_files.filePath("bad.tif");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the text holds a zero byte after "II*", the opening of a
        // little-endian TIFF, and a plain string write would stop there. The block closes the file
        // before it is loaded.
        f.write("II*\0garbage that is not a picture", 34);
    }
    EXPECT_FALSE(wnd.LoadImagePage(garbage.toStdString().c_str(), 1));
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);

    // A good page is loaded first, so the checks below show that the overlong path of 305
    // characters clears both the path and the holder.
    const std::string path = WriteTiff("ok.tif", {40});
    EXPECT_TRUE(wnd.LoadImagePage(path.c_str(), 1));
    const std::string longPath = "/" + std::string(300, 'a') + ".tif";
    EXPECT_FALSE(wnd.LoadImagePage(longPath.c_str(), 1));
    EXPECT_STREQ(wnd.GetImagePath(), "") << "a path the buffer cannot hold is not stored cut short";
    EXPECT_EQ(wnd.GetImageHolder(), nullptr);
}

// Disabled: the owner is not asked to paint under offscreen; not yet resolved.
TEST_F(ZoomWndTest, OwnerPaintsWithTheTagAndReceivesTheCloseRequest)
{
    bv::GlobalEventFilter filter;
    qApp->installEventFilter(&filter);
    // Command 288 handled by the application object of this fixture.
    static int s_closeRequests = 0;
    // The registration outlives the test, so it is made once per process. The counter is static
    // for the same reason: the handler must not refer to a local that is gone.
    static bool s_bRegistered = false;
    bv::BVQtActionManager* pManager = bv::BVQtActionManager::Instance();
    ASSERT_NE(pManager, nullptr);
    if (!s_bRegistered) {
        s_bRegistered = true;
        bv::CommandRegistration registration;
        registration.nID = static_cast<int>(bv::CZoomWnd::kToggleCommand);
        registration.nTargetKind = bv::CommandTargetApplication;
        registration.accepts = [](bv::CCmdTarget* pTarget) { return dynamic_cast<ZoomWndApp*>(pTarget) != nullptr; };
        registration.handler = [](bv::CCmdTarget*) { ++s_closeRequests; };
        pManager->Register(registration);
    }
    pManager->UpdateAllActions();
    // The static counter may hold clicks from an earlier run of this test in the same process.
    s_closeRequests = 0;
    const int& closeRequests = s_closeRequests;

    bv::CZoomWnd wnd;
    ASSERT_TRUE(wnd.Create(static_cast<bv::UINT>(-1), nullptr));
    wnd.ShowWindow(5);
    QCoreApplication::processEvents();
    ASSERT_TRUE(wnd.m_hWnd->isVisible());

    // Without an owner nothing is painted and the close button is refused.
    EXPECT_EQ(wnd.SetRegion(nullptr, 7), 1);
    wnd.m_hWnd->close();
    // Delivers just the queued command tasks. Had the refused close queued one, it would run here
    // and raise the counter.
    QCoreApplication::sendPostedEvents(nullptr, bv::BVQtTaskEventType);
    EXPECT_TRUE(wnd.m_hWnd->isVisible());
    EXPECT_EQ(closeRequests, 0);

    // Declared before the owner, so the widget is destroyed after the object attached to it.
    QWidget ownerWidget;
    PaintingOwner owner;
    ASSERT_TRUE(owner.Attach(&ownerWidget));
    wnd.SetOwner(&owner);
    const bv::CPoint centre(5, 6);
    EXPECT_EQ(wnd.SetRegion(&centre, 42), 1);
    ASSERT_FALSE(owner.tags.empty()) << "the owner paints before SetRegion returns";
    EXPECT_EQ(owner.tags.back(), 42);
    EXPECT_EQ(wnd.GetRegion(), centre);

    // With an owner the close button becomes command 288, run later; the
    // window itself stays until the owner hides it.
    wnd.m_hWnd->close();
    // Still 0 because close() merely queues the command; the delivery on the next line runs it.
    EXPECT_EQ(closeRequests, 0);
    QCoreApplication::sendPostedEvents(nullptr, bv::BVQtTaskEventType);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(wnd.m_hWnd->isVisible());

    // The window lets go of the owner before the owner is detached, and the filter is removed at
    // the end because it is a local that qApp would otherwise still point to.
    wnd.SetOwner(nullptr);
    owner.Detach();
    wnd.DestroyWindow();
    qApp->removeEventFilter(&filter);
}

TEST_F(ZoomWndTest, ContextMenuIsPopup380WithTheZoomModeChecked)
{
    bv::RegisterPopupMenuTable();
    // The shared actions must exist before the menu opens, since the checks below look for them by
    // command number.
    ASSERT_NE(SharedActions({285, 286, 287}), nullptr);
    bv::CZoomWnd wnd;
    ASSERT_TRUE(wnd.Create(static_cast<bv::UINT>(-1), nullptr));
    wnd.ShowWindow(5);
    QCoreApplication::processEvents();
    wnd.SetFlags(0x10104); // 25 %

    std::vector<std::pair<bv::UINT, bool>> seen;
    bool menuShown = false;
    // OnRButtonDown does not return while the menu is up, so the timer is set beforehand and fires
    // in the menu's own event loop, where it can read the items and close it.
    QTimer::singleShot(0, [&] {
        // Closes whatever popup is up, so the test never waits on a menu.
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            auto* pMenu = qobject_cast<QMenu*>(pTop);
            if (!pMenu || !pMenu->isVisible())
                continue;
            menuShown = true;
            for (QAction* pAction : pMenu->actions()) {
                const auto* pCommand = qobject_cast<bv::BVQtAction*>(pAction);
                // Separators and other plain actions fail the cast and are skipped, and so are
                // commands outside the three zoom modes.
                if (pCommand && pCommand->GetCommandID() >= 285 && pCommand->GetCommandID() <= 287)
                    seen.emplace_back(static_cast<bv::UINT>(pCommand->GetCommandID()), pAction->isChecked());
            }
            pMenu->close();
        }
    });
    wnd.OnRButtonDown(0, bv::CPoint(10, 10));

    ASSERT_TRUE(menuShown);
    // Flags 0x10104 hold zoom bit 4, which is mode 2, and command 287 stands for that mode, so it
    // alone is checked.
    const std::vector<std::pair<bv::UINT, bool>> expected = {{285, false}, {286, false}, {287, true}};
    EXPECT_EQ(seen, expected);
    wnd.DestroyWindow();
}

} // namespace
