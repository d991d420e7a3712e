/*
 * Tests the tabbed command bar CBlueTabBar and its button class CBVToolBtn. Each test gets a fresh
 * bar in its own QMainWindow with the light theme current, and tests that need command buttons
 * call FillAll first. The bar names a page by a single bit, whereas its QTabWidget works with
 * positions, so many checks compare the two views of the same page. Tests that measure or draw
 * widgets show the window and run processEvents after a change of size or page, because layout
 * happens in event handling. Command actions are shared through BVQtActionManager and outlive a
 * single test, so changes to them need care.
 */
#include "BVToolBtn.h"
#include "BlueTabBar.h"

#include "BVQtActionManager.h"
#include "ResourceStrings.h"
#include "Themes.h"
#include "WinApi/ResourceImages.h"

#include "support/ScopedGuiApp.h"
#include "support/SharedActionStates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using bv::BlueTabItem;
using bv::CBlueTabBar;
using bv::CBVToolBtn;

// The order matters: entry i is the page at tab position i of a freshly built bar, so page 8 sits
// at index 3. Together the bits make the mask 0x3F.
constexpr bv::UINT kTabBarAllPages[] = {1, 2, 4, 8, 16, 32};

// A stand-in for the mini console widget: its own play button inside a
// plain widget, as the real console lays it out.
QWidget* MakeTabBarTestConsole(QWidget* pPage)
{
    // The page owns the console through the Qt parent link, so nobody deletes it by hand.
    // FilledPagesHoldTheirCommandsInOrderWithPictures counts consoles by the object name set here.
    auto* pConsole = new QWidget(pPage);
    pConsole->setObjectName("testConsole");
    auto* pLayout = new QHBoxLayout(pConsole);
    // The button's parent is the console, not the page's row.
    // FindToolButtonSearchesGroupsButNotWidgets relies on this when it expects no result for 1173
    // on page 1.
    pLayout->addWidget(new CBVToolBtn(QSize(30, 30), 1173, pConsole));
    return pConsole;
}

// The command buttons of a layout in order, groups flattened.
void CollectTabBarButtons(QLayout* pLayout, std::vector<CBVToolBtn*>& out)
{
    // Nested layouts are entered where they stand, which keeps the left-to-right order. Spacers
    // have a null widget, for which qobject_cast gives null, so they drop out. A console is one
    // plain widget item here, so its inner play button is not collected.
    for (int i = 0; i < pLayout->count(); ++i) {
        QLayoutItem* pItem = pLayout->itemAt(i);
        if (pItem->layout())
            CollectTabBarButtons(pItem->layout(), out);
        else if (auto* pButton = qobject_cast<CBVToolBtn*>(pItem->widget()))
            out.push_back(pButton);
    }
}

// The tab bar's protected size hint, reached through a member pointer.
struct TabBarHintAccess : QTabBar
{
    // Naming the inherited member through the derived struct satisfies the protected access rule,
    // yet the pointer's type is that of a QTabBar member, so it can be applied to any QTabBar. The
    // call stays virtual and reaches an override in the bar's real class. Declaring a tabSizeHint
    // in this struct would change the pointer's type and break that.
    static QSize Hint(const QTabBar* pBar, int nIndex) { return (pBar->*(&TabBarHintAccess::tabSizeHint))(nIndex); }
};

bool TabBarPictureLoads(bv::UINT nImage)
{
    // The path can be null for a number without a picture, so it is tested before QString sees it.
    // A QPixmap that cannot load its file is null, which makes a missing or unreadable picture
    // count as a failure too.
    const char* pszPath = bv::ResourceImagePath(static_cast<int>(nImage));
    return pszPath && !QPixmap(QString::fromUtf8(pszPath)).isNull();
}

// A main window holding a tab bar under the light theme.
class TabBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As in the program: the strings are there before the first command
        // action takes its tooltip from them.
        bv::res::RegisterResourceStringTable();
        // The current theme is global, while m_theme dies with the fixture. The old pointer is
        // kept so that TearDown can put it back and no dangling one remains.
        m_pPreviousTheme = bv::res::GetCurrentTheme();
        bv::res::RegisterCurrentTheme(&m_theme);
        m_pWindow = std::make_unique<QMainWindow>();
        // The window owns the bar. m_pBar is only a borrowed pointer and is valid until TearDown
        // resets m_pWindow.
        m_pBar = new CBlueTabBar(m_pWindow.get());
        m_pWindow->addToolBar(Qt::TopToolBarArea, m_pBar);
    }

    void TearDown() override
    {
        // The window and its buttons go first, while the theme they were made under is still
        // registered. The previous theme is restored only after that.
        m_pWindow.reset();
        bv::res::RegisterCurrentTheme(m_pPreviousTheme);
    }

    // Offers the console factory to each page; whether a page takes it is up to
    // bv::FillBlueTabPage. Meant to be called once per test, since the tests expect a single set
    // of buttons.
    void FillAll()
    {
        for (bv::UINT nPage : kTabBarAllPages)
            bv::FillBlueTabPage(*m_pBar, nPage, MakeTabBarTestConsole);
    }

    QTabWidget* Tabs() const { return m_pBar->GetForm().tabWidget; }

    // Declared first, so it is built before and destroyed after the theme and the window. Qt
    // widgets need a living application object.
    bvtest::ScopedGuiApp m_app;
    bv::res::CLightTheme m_theme;
    bv::res::CTheme* m_pPreviousTheme = nullptr;
    std::unique_ptr<QMainWindow> m_pWindow;
    CBlueTabBar* m_pBar = nullptr;
};

TEST_F(TabBarTest, PagesInTabOrderWithCaptionsAndNames)
{
    const QStringList captions{"Input/Output", "Note Editor", "Tools", "Playback", "Image Editor", "Print Preview"};
    const QStringList names{"tabInputOutput", "tabNoteEditor", "tabTools",
                            "tabPlayback",    "tabImageEditor", "tabPrintPreview"};
    EXPECT_EQ(m_pBar->objectName(), "CBlueTabBar");
    EXPECT_FALSE(m_pBar->isMovable());
    EXPECT_FALSE(m_pBar->isFloatable());
    ASSERT_EQ(Tabs()->count(), 6) << "the Symbol Locator tab is removed";
    for (int i = 0; i < 6; ++i) {
        const bv::UINT nPage = kTabBarAllPages[i];
        EXPECT_EQ(Tabs()->tabText(i), captions[i]);
        EXPECT_EQ(Tabs()->widget(i), m_pBar->GetPageWidget(nPage));
        EXPECT_EQ(m_pBar->GetPageWidget(nPage)->objectName(), names[i]);
        EXPECT_EQ(m_pBar->GetCaptionMap().at(nPage), captions[i]);
    }
    EXPECT_EQ(m_pBar->GetCaptionMap().size(), 6u);
    // The form still holds a pointer to the Symbol Locator widget after its tab is gone, and
    // indexOf gives -1 for a widget without a tab. CurrentPageFollowsSetCurrentPage puts this
    // widget back.
    EXPECT_EQ(Tabs()->indexOf(m_pBar->GetForm().tabSymbolLocator), -1);
    // This is the name Qt gives the built-in tab bar of a QTabWidget. The form's own bar must
    // carry it too, and the next check makes sure that this bar is the one in use.
    EXPECT_EQ(m_pBar->GetForm().tabBar->objectName(), "qt_tabwidget_tabbar");
    EXPECT_EQ(Tabs()->tabBar(), m_pBar->GetForm().tabBar);
    EXPECT_TRUE(Tabs()->font().bold());
    EXPECT_EQ(Tabs()->maximumHeight(), 98);
    EXPECT_EQ(m_pBar->GetForm().strip->maximumHeight(), 110);
    // The form leaves the fourth tab current.
    EXPECT_EQ(m_pBar->GetCurrentPage(), 8u);
}

TEST_F(TabBarTest, InvalidPageBitsChangeNothing)
{
    // A valid page is exactly one of the six bits. The bad values are no bit, two bits at once (3
    // = 1 | 2), the first bit past the pages, and the topmost bit.
    for (bv::UINT nBad : {0u, 3u, 64u, 0x80000000u}) {
        SCOPED_TRACE(nBad);
        EXPECT_EQ(m_pBar->GetPageWidget(nBad), nullptr);
        EXPECT_EQ(m_pBar->FindToolButton(nBad, 57601), nullptr);
        EXPECT_EQ(m_pBar->AddToolButton(nBad, 57601, bv::kBlueTabButtonSize), nullptr);
        m_pBar->SetCurrentPage(nBad);
        EXPECT_EQ(m_pBar->GetCurrentPage(), 8u);
        m_pBar->ShowPage(nBad, false);
        EXPECT_EQ(Tabs()->count(), 6);
    }
    // Only the six page bits of a mask count.
    m_pBar->EnablePages(0xFFFFFFC0u, false);
    // 0xFFFFFFC0 is the complement of 0x3F, so the mask above selects no page and the disabling
    // call must leave all six enabled.
    for (bv::UINT nPage : kTabBarAllPages)
        EXPECT_TRUE(m_pBar->GetPageWidget(nPage)->isEnabled());
}

TEST_F(TabBarTest, CurrentPageFollowsSetCurrentPage)
{
    for (bv::UINT nPage : kTabBarAllPages) {
        m_pBar->SetCurrentPage(nPage);
        EXPECT_EQ(m_pBar->GetCurrentPage(), nPage);
        EXPECT_EQ(Tabs()->currentWidget(), m_pBar->GetPageWidget(nPage));
    }
    // The Symbol Locator page, current although it has no page bit.
    Tabs()->addTab(m_pBar->GetForm().tabSymbolLocator, "x");
    Tabs()->setCurrentWidget(m_pBar->GetForm().tabSymbolLocator);
    // A current widget without a page bit is reported as page 1, not 0. A result of 1 therefore
    // does not prove that the first page is showing.
    EXPECT_EQ(m_pBar->GetCurrentPage(), 1u);
}

TEST_F(TabBarTest, NoDocumentWorkspaceEnablesByMask)
{
    // As the main window sets up its no-document workspace.
    m_pBar->EnablePages(0xFFFF, false);
    // Page 32 loses its tab before the second EnablePages call. That call must still reach the
    // page's widget, as checked below.
    m_pBar->ShowPage(32, false);
    m_pBar->SetCurrentPage(1);
    m_pBar->EnablePages(0xFFE1, true);

    // 0xFFE1 & 0x3F is 0x21, pages 1 and 32. Page 32 has no tab at this point, so of the five tabs
    // left only the first is enabled.
    ASSERT_EQ(Tabs()->count(), 5);
    EXPECT_EQ(Tabs()->tabText(4), "Image Editor");
    EXPECT_EQ(m_pBar->GetCurrentPage(), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Tabs()->isTabEnabled(i), i == 0) << i;
    EXPECT_TRUE(m_pBar->GetPageWidget(32)->isEnabled()) << "a page without a tab changes its widget";

    struct Case
    {
        bv::UINT nMask;
        bool bEnable;
        bv::UINT nExpectEnabled;
    };
    // The cases build on each other, starting from 0x21, because EnablePages touches only the
    // pages in its mask. 0x21 | 0x2F gives 0x2F, taking away 0x0A leaves 0x25, the full mask
    // clears everything, and 0xFFF1 then sets 0x31. Reordering them changes the expected values.
    const Case cases[] = {{0xFFEF, true, 0x2F}, {0x0A, false, 0x25}, {0xFFFF, false, 0}, {0xFFF1, true, 0x31}};
    for (const Case& c : cases) {
        m_pBar->EnablePages(c.nMask, c.bEnable);
        for (bv::UINT nPage : kTabBarAllPages) {
            SCOPED_TRACE(testing::Message() << "mask " << c.nMask << " page " << nPage);
            EXPECT_EQ(m_pBar->GetPageWidget(nPage)->isEnabled(), (c.nExpectEnabled & nPage) != 0);
            // Page 32 gives -1 here, so only its widget state is checked; the other pages must
            // agree in both widget and tab.
            const int nIndex = Tabs()->indexOf(m_pBar->GetPageWidget(nPage));
            if (nIndex >= 0) {
                EXPECT_EQ(Tabs()->isTabEnabled(nIndex), (c.nExpectEnabled & nPage) != 0);
            }
        }
    }
}

TEST_F(TabBarTest, PrintPreviewComesBackAtTheEndWithItsCaption)
{
    // Hiding a page removes its tab but keeps its widget, which GetPageWidget still returns. Qt
    // drops the caption with the tab, so showing the page again has to supply it anew.
    m_pBar->ShowPage(32, false);
    EXPECT_EQ(Tabs()->count(), 5);
    EXPECT_TRUE(m_pBar->GetPageWidget(32)->isHidden());
    // Hiding twice is harmless.
    m_pBar->ShowPage(32, false);
    EXPECT_EQ(Tabs()->count(), 5);

    // Removing another tab first moves Print Preview to the very end.
    m_pBar->ShowPage(4, false);
    m_pBar->ShowPage(32, true);
    m_pBar->ShowPage(4, true);
    // With 32 and 4 both gone the tabs are 1, 2, 8, 16. Each shown page is appended, giving 1, 2,
    // 8, 16, 32, 4, so the tabs are no longer in bit order and a position must not be taken for a
    // page.
    ASSERT_EQ(Tabs()->count(), 6);
    EXPECT_EQ(Tabs()->tabText(4), "Print Preview");
    EXPECT_EQ(Tabs()->tabText(5), "Tools");
    // Showing a page that has its tab adds no second one.
    m_pBar->ShowPage(32, true);
    EXPECT_EQ(Tabs()->count(), 6);
    m_pBar->SetCurrentPage(32);
    EXPECT_EQ(m_pBar->GetCurrentPage(), 32u);
}

TEST_F(TabBarTest, TabsKeepTheWidestWidthEverMeasured)
{
    QTabBar* pTabBar = m_pBar->GetForm().tabBar;
    Tabs()->setTabText(2, "A caption far wider than any other caption");
    // The wide tab is asked first, so its width has certainly been measured before the other tabs
    // are compared with it.
    const int nWide = TabBarHintAccess::Hint(pTabBar, 2).width();
    for (int i = 0; i < Tabs()->count(); ++i)
        EXPECT_EQ(TabBarHintAccess::Hint(pTabBar, i).width(), nWide) << i;
    m_pBar->ShowPage(4, false);
    for (int i = 0; i < Tabs()->count(); ++i)
        EXPECT_EQ(TabBarHintAccess::Hint(pTabBar, i).width(), nWide) << i;
    // Index 2 was the removed Tools page and now belongs to Playback. The remembered index and
    // width stay as they were; they are not worked out again from the remaining tabs.
    EXPECT_EQ(m_pBar->GetForm().tabBar->GetWidestIndex(), 2);
}

TEST_F(TabBarTest, FilledPagesHoldTheirCommandsInOrderWithPictures)
{
    FillAll();
    for (bv::UINT nPage : kTabBarAllPages) {
        SCOPED_TRACE(nPage);
        // The expected order comes from the same table that describes the page. A group gives two
        // entries, its main command and then its drop-down, and items of other kinds give none.
        std::vector<bv::UINT> expected;
        for (const BlueTabItem& item : bv::BlueTabPageContents(nPage)) {
            if (item.kind == BlueTabItem::Button)
                expected.push_back(item.nCommand);
            else if (item.kind == BlueTabItem::Group)
                expected.insert(expected.end(), {item.nCommand, item.nDropDown});
        }
        auto* pPage = static_cast<bv::BVQtBluePageWidget*>(m_pBar->GetPageWidget(nPage));
        std::vector<CBVToolBtn*> buttons;
        CollectTabBarButtons(pPage->GetForm().horizontalLayout_2, buttons);
        // An assertion rather than an expectation, because the loop below indexes both vectors
        // with the same i.
        ASSERT_EQ(buttons.size(), expected.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            CBVToolBtn* pButton = buttons[i];
            SCOPED_TRACE(expected[i]);
            EXPECT_EQ(pButton->GetCommandID(), expected[i]);
            EXPECT_EQ(m_pBar->FindToolButton(nPage, expected[i]), pButton);
            EXPECT_TRUE(pButton->text().isEmpty());
            // A grouped button has the scroll contents as its parent like its neighbours, but sits
            // in a nested layout. QLayout::indexOf looks only at direct items, so it returns -1
            // for such a button.
            const bool bInGroup = pButton->parentWidget() == pPage->GetForm().scrollAreaWidgetContents &&
                                  pPage->GetForm().horizontalLayout_2->indexOf(pButton) < 0;
            // Buttons directly in the row are 44 x 44. In a group the main button is 33 x 45, and
            // the narrow drop-downs 34110 and 34111 are 15 x 45.
            const QSize expectedSize = !bInGroup                        ? QSize(44, 44)
                                       : (expected[i] == 34110 || expected[i] == 34111) ? QSize(15, 45)
                                                                                         : QSize(33, 45);
            EXPECT_EQ(pButton->size(), expectedSize);
            EXPECT_EQ(pButton->minimumSize(), pButton->maximumSize()) << "fixed size";
            for (int nState = 0; nState < 4; ++nState) {
                EXPECT_NE(pButton->GetStateImage(nState), 0u) << "state " << nState;
                EXPECT_TRUE(TabBarPictureLoads(pButton->GetStateImage(nState))) << "state " << nState;
            }
        }
    }
    // The four pages with a console hold exactly one each, in the row.
    for (bv::UINT nPage : kTabBarAllPages) {
        const auto* pPage = static_cast<bv::BVQtBluePageWidget*>(m_pBar->GetPageWidget(nPage));
        // The bits 1, 2, 4 and 8 satisfy this, 16 and 32 do not.
        const bool bHasConsole = nPage <= 8;
        EXPECT_EQ(pPage->findChildren<QWidget*>("testConsole").size(), bHasConsole ? 1 : 0) << nPage;
    }
}

TEST_F(TabBarTest, ButtonsShowTheirCommandsTooltip)
{
    bv::res::RegisterResourceStringTable();
    FillAll();
    struct Case
    {
        bv::UINT nPage;
        bv::UINT nCommand;
        const char* pszTip;
    };
    // Tooltips are compared exactly, so the leading space in " Hand tool" is part of the expected
    // string.
    const Case cases[] = {{1, 57601, "Open"},           {1, 32867, "Scan"},        {2, 33207, " Hand tool"},
                          {16, 34107, "Convert to B/W"}, {8, 32809, "VST plugin editor"}, {2, 34111, "Redo List"}};
    for (const Case& c : cases) {
        CBVToolBtn* pButton = m_pBar->FindToolButton(c.nPage, c.nCommand);
        ASSERT_NE(pButton, nullptr) << c.nCommand;
        EXPECT_EQ(pButton->toolTip(), QString::fromUtf8(c.pszTip)) << c.nCommand;
        EXPECT_TRUE(pButton->text().isEmpty());
    }
}

TEST_F(TabBarTest, FindToolButtonSearchesGroupsButNotWidgets)
{
    FillAll();
    CBVToolBtn* pRedo = m_pBar->FindToolButton(2, 57644);
    ASSERT_NE(pRedo, nullptr);
    EXPECT_EQ(pRedo->GetCommandID(), 57644u);
    // This size is that of a group's main button, which shows that the search went into a nested
    // layout.
    EXPECT_EQ(pRedo->size(), QSize(33, 45));
    // The mini console's play button is on page 1, inside the console widget.
    EXPECT_EQ(m_pBar->FindToolButton(1, 1173), nullptr);
    EXPECT_FALSE(m_pBar->GetPageWidget(1)->findChildren<CBVToolBtn*>().isEmpty());
    // A command of another page only.
    EXPECT_EQ(m_pBar->FindToolButton(1, 57644), nullptr);
    EXPECT_NE(m_pBar->FindToolButton(16, 33194), nullptr);
    // The arrow buttons are not part of the row.
    EXPECT_EQ(m_pBar->FindToolButton(2, 0), nullptr);
}

TEST_F(TabBarTest, VoiceButtonsChangePictureByVoiceAndMode)
{
    FillAll();
    const bv::res::CTheme& theme = m_theme;
    // Looks up state 0 of icon set 0 without the palette flag, the combination that
    // PicturesFollowSizeAndIconSet expects for 44 x 44 buttons.
    auto normalOf = [&](int nKey) { return static_cast<bv::UINT>(theme.GetCommandIcon(nKey, 0, 0, false)); };

    struct Case
    {
        int nVoice;
        bool bMode;
        int nVisibilityKey;
        int nColorKey;
    };
    // The two keys are independent. The visibility key depends on the mode alone: 33189 when true,
    // 647958 when false. The colour key depends on the voice alone: 2 and 3 have their own, 0, 4
    // and 5 share 647908, and 1 uses the command's own number 32839.
    const Case cases[] = {
        {2, false, 647958, 647906}, {3, true, 33189, 647907}, {4, true, 33189, 647908},
        {5, false, 647958, 647908}, {0, true, 33189, 647908}, {1, true, 33189, 32839},
    };
    for (const Case& c : cases) {
        m_pBar->UpdateVoiceButtons(c.nVoice, c.bMode);
        // Pages 2 and 4 both hold the two buttons, and one UpdateVoiceButtons call must change
        // both pages, whichever is current.
        for (bv::UINT nPage : {2u, 4u}) {
            SCOPED_TRACE(testing::Message() << "voice " << c.nVoice << " page " << nPage);
            CBVToolBtn* pVisibility = m_pBar->FindToolButton(nPage, 33189);
            CBVToolBtn* pColor = m_pBar->FindToolButton(nPage, 32839);
            ASSERT_TRUE(pVisibility && pColor);
            EXPECT_EQ(pVisibility->GetIconKey(), c.nVisibilityKey);
            EXPECT_EQ(pVisibility->GetStateImage(0), normalOf(c.nVisibilityKey));
            EXPECT_EQ(pColor->GetIconKey(), c.nColorKey);
            EXPECT_EQ(pColor->GetStateImage(0), normalOf(c.nColorKey));
            // The commands stay.
            EXPECT_EQ(pVisibility->GetCommandID(), 33189u);
            EXPECT_EQ(pColor->GetCommandID(), 32839u);
        }
    }
    // If these two pictures were the same, the comparisons above could not tell a changed button
    // from an unchanged one.
    EXPECT_NE(normalOf(647906), normalOf(32839));
}

TEST_F(TabBarTest, VoiceButtonRectIsOnTheCurrentPage)
{
    FillAll();
    m_pWindow->resize(1600, 300);
    m_pWindow->show();
    m_pBar->SetCurrentPage(2);
    QApplication::processEvents();
    const bv::CRect rect = m_pBar->GetVoiceButtonRect();
    CBVToolBtn* pColor = m_pBar->FindToolButton(2, 32839);
    ASSERT_NE(pColor, nullptr);
    // The rectangle is in screen coordinates, hence mapToGlobal, and it is meaningful only once
    // the window is shown and laid out.
    EXPECT_EQ(rect.ToQRect(), QRect(pColor->mapToGlobal(QPoint(0, 0)), QSize(44, 44)));
    // The Playback page has no Voice Color button.
    m_pBar->SetCurrentPage(8);
    const bv::CRect none = m_pBar->GetVoiceButtonRect();
    // A current page without the button gives an all-zero rectangle, although pages 2 and 4 do
    // have one. Callers can detect this with IsRectEmpty.
    EXPECT_EQ(none.ToQRect(), QRect(0, 0, 0, 0));
    EXPECT_TRUE(none.IsRectEmpty());
}

TEST_F(TabBarTest, ArrowsAppearWhenTheRowMustScroll)
{
    FillAll();
    m_pBar->SetCurrentPage(2);
    auto* pPage = static_cast<bv::BVQtBluePageWidget*>(m_pBar->GetPageWidget(2));
    const auto& form = pPage->GetForm();
    QScrollBar* pScroll = form.scrollArea->horizontalScrollBar();

    m_pWindow->resize(2400, 300);
    m_pWindow->show();
    QApplication::processEvents();
    // A maximum of 0 means the whole row fits. isHidden reports the arrow's own hidden flag, so
    // the result does not depend on whether its parents are visible.
    EXPECT_TRUE(form.leftButton->isHidden());
    EXPECT_TRUE(form.rightButton->isHidden());
    EXPECT_EQ(pScroll->maximum(), 0);

    m_pWindow->resize(400, 300);
    QApplication::processEvents();
    ASSERT_GT(pScroll->maximum(), 0);
    EXPECT_FALSE(form.leftButton->isHidden());
    EXPECT_FALSE(form.rightButton->isHidden());
    EXPECT_EQ(form.leftButton->size(), QSize(15, 45));
    EXPECT_NE(form.rightButton->GetStateImage(0), 0u);

    const int nStep = pScroll->singleStep();
    ASSERT_GT(nStep, 0);
    EXPECT_EQ(pScroll->value(), 0);
    QTest::mouseClick(form.rightButton, Qt::LeftButton);
    // A full step is expected, so the scroll range at 400 pixels must be at least nStep wide.
    EXPECT_EQ(pScroll->value(), nStep);
    QTest::mouseClick(form.rightButton, Qt::LeftButton);
    // The scroll bar clamps at its ends. With a step of 20 and a maximum of 30, the value goes 0,
    // 20, 30, and two clicks back give 10 and then 0.
    EXPECT_EQ(pScroll->value(), std::min(2 * nStep, pScroll->maximum()));
    QTest::mouseClick(form.leftButton, Qt::LeftButton);
    QTest::mouseClick(form.leftButton, Qt::LeftButton);
    EXPECT_EQ(pScroll->value(), 0);

    // Wide again: the arrows go away.
    m_pWindow->resize(2400, 300);
    QApplication::processEvents();
    EXPECT_EQ(pScroll->maximum(), 0);
    EXPECT_TRUE(form.rightButton->isHidden());
}

// ---------------------------------------------------------------------------
// The command button on its own.

class TabBarToolBtnTest : public TabBarTest
{
};

TEST_F(TabBarToolBtnTest, TakesTheCommandsActionAndKeepsItsTextEmpty)
{
    constexpr int kCommand = 57601;
    bv::BVQtActionManager* pManager = bv::BVQtActionManager::Instance();
    // The manager is a single shared instance, so an earlier test may have registered the command
    // already. Only when it is absent does the test add a registration, one that accepts any
    // target and does nothing.
    if (!pManager->FindAction(kCommand)) {
        bv::CommandRegistration reg;
        reg.nID = kCommand;
        reg.nTargetKind = bv::CommandTargetApplication;
        reg.accepts = [](bv::CCmdTarget*) { return true; };
        reg.handler = [](bv::CCmdTarget*) {};
        pManager->Register(reg);
    }
    bv::BVQtAction* pAction = pManager->FindAction(kCommand);
    ASSERT_NE(pAction, nullptr);

    CBVToolBtn button(QSize(44, 44), kCommand, nullptr);
    EXPECT_EQ(button.defaultAction(), pAction);
    EXPECT_TRUE(button.text().isEmpty());
    const QString oldText = pAction->text();
    // A QToolButton normally copies its default action's text, and does so again whenever the
    // action changes. The button must stay empty in both situations; the old text is put back
    // afterwards because the action is shared.
    pAction->setText("Open something");
    EXPECT_TRUE(button.text().isEmpty());
    pAction->setText(oldText);

    // The shared action may have been switched off by an earlier refresh.
    bvtest::SharedActionStates states;
    // A button follows the enabled state of its default action and ignores clicks while disabled,
    // so triggered would never be emitted without this.
    pAction->setEnabled(true);
    QSignalSpy triggered(pAction, &QAction::triggered);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);

    // Another command leaves the old action.
    button.SetCommand(57603);
    EXPECT_NE(button.defaultAction(), pAction);
    // Setting a new default action on a QToolButton does not by itself remove the previous one
    // from its action list, so SetCommand has to do it. The check above asks only for a different
    // action, which null would also satisfy.
    EXPECT_FALSE(button.actions().contains(pAction));
    EXPECT_EQ(button.GetCommandID(), 57603u);
    EXPECT_EQ(button.GetIconKey(), 57603);
}

TEST_F(TabBarToolBtnTest, PicturesFollowSizeAndIconSet)
{
    struct Case
    {
        QSize size;
        int nCommand;
        int nIconSet;
        bool bPalette;
    };
    // The last column is the palette flag expected in the theme lookup. It is true for the 30 x 30
    // buttons and false for the larger ones, whatever the icon set.
    const Case cases[] = {
        {{30, 30}, 16467, 0, true}, {{44, 44}, 16467, 0, false}, {{44, 44}, 32867, 0, false},
        {{70, 70}, 32867, 2, false}, {{30, 30}, 16403, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCommand);
        CBVToolBtn button(c.size, c.nCommand, nullptr, nullptr, c.nIconSet);
        EXPECT_EQ(button.GetIconVariant(), c.nIconSet);
        for (int nState = 0; nState < 4; ++nState)
            EXPECT_EQ(button.GetStateImage(nState),
                      static_cast<bv::UINT>(m_theme.GetCommandIcon(c.nCommand, nState, c.nIconSet, c.bPalette)));
    }
    // The Task Window's way: icon set first, then the command.
    CBVToolBtn plain;
    plain.SetIconVariant(2);
    plain.SetCommand(32867);
    EXPECT_EQ(plain.GetStateImage(0), static_cast<bv::UINT>(m_theme.GetCommandIcon(32867, 0, 2, false)));
    // Guards the check before it: icon sets 0 and 2 must differ for this command, or a button that
    // ignored SetIconVariant would pass as well.
    EXPECT_NE(plain.GetStateImage(0), static_cast<bv::UINT>(m_theme.GetCommandIcon(32867, 0, 0, false)));
    // Valid states run from 0 to 3; a number on either side gives 0, meaning no picture, and not a
    // read out of range.
    EXPECT_EQ(plain.GetStateImage(4), 0u);
    EXPECT_EQ(plain.GetStateImage(-1), 0u);
}

// ---------------------------------------------------------------------------
// Pictures of each page for people to look at. BV_SCREENSHOT_DIR names the
// folder; without it the pictures are only drawn and checked.

TEST_F(TabBarTest, ScreenshotsOfEachPage)
{
    FillAll();
    m_pWindow->resize(1400, 160);
    m_pWindow->show();
    const QString dir = qEnvironmentVariable("BV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    for (int n = 0; n < 6; ++n) {
        m_pBar->SetCurrentPage(kTabBarAllPages[n]);
        // Lets the page switch and its layout finish before the bar is grabbed.
        QApplication::processEvents();
        const QImage image = m_pBar->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The page's first button is drawn with a picture, not left blank.
        CBVToolBtn* pFirst = m_pBar->FindToolButton(kTabBarAllPages[n], n == 5 ? 375 : 57601);
        // Print Preview, at n == 5, is looked up by command 375 and the five other pages by 57601.
        ASSERT_NE(pFirst, nullptr);
        const QImage button = pFirst->grab().toImage();
        // The corner pixel stands for the background. One pixel of another colour is enough to
        // count as drawn, and both loops stop at the first one found.
        const QRgb corner = button.pixel(0, 0);
        bool bDrawn = false;
        for (int y = 0; y < button.height() && !bDrawn; ++y)
            for (int x = 0; x < button.width() && !bDrawn; ++x)
                bDrawn = button.pixel(x, y) != corner;
        EXPECT_TRUE(bDrawn) << "page " << n + 1;
        if (!dir.isEmpty()) {
            // Files are numbered from 1 in tab order, so page bit 1 is saved as tabbar-page-1.png
            // and page bit 32 as tabbar-page-6.png.
            EXPECT_TRUE(image.save(QDir(dir).filePath(QString("tabbar-page-%1.png").arg(n + 1))));
        }
    }
}

} // namespace
