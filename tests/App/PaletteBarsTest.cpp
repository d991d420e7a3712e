// The palette bars of the main window: their places and buttons, the
// pop-up groups opened by a long press or a right click, the last-used bar,
// the tool commands' states and the symbol selection dialog's automatic
// opening.
#include "PaletteFixture.h"

#include "BVToolBtn.h"
#include "BlueTabBar.h"
#include "PaletteBars.h"
#include "PaletteSelectorDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <vector>

using namespace bv;

namespace {

constexpr UINT kEmptySlot = static_cast<UINT>(-1);

class PaletteBarsTest : public bvtest::PaletteFixture
{
protected:
    void SetUp() override
    {
        PaletteFixture::SetUp();
        if (!Started())
            return;
        MakeFrame();
        m_pFrame->resize(1000, 900);
        m_pFrame->show();
    }

    static CPaletteBar& Bar(int nIndex) { return *Manager().GetBar(nIndex); }
    static std::vector<UINT> Commands(const CPaletteBar& bar)
    {
        std::vector<UINT> ids;
        for (CBVToolBtn* pButton : bar.GetToolButtons())
            ids.push_back(pButton->GetCommandID());
        return ids;
    }
    static std::vector<UINT> Slots()
    {
        std::vector<UINT> ids;
        for (int nSlot = 1; nSlot <= kLastUsedSlots; ++nSlot)
            ids.push_back(GetLastUsedSlot(Bar(2), nSlot)->GetCommandID());
        return ids;
    }
    // Runs a tool command as its palette button does.
    static void Trigger(UINT nID)
    {
        BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID));
        ASSERT_NE(pAction, nullptr) << nID;
        pAction->trigger();
    }
    CPaletteSelectorDlg& Selector() { return *m_pFrame->GetPaletteSelectorDlg(); }
};

TEST_F(PaletteBarsTest, BarsTheirPlacesAndButtons)
{
    const std::vector<UINT> rest = {16422, 16423, 16424, 16425, 16426, 16427, 16428, 16429, 16430, 16431, 64349};
    const std::vector<UINT> note = {16400, 16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16432,
                                    16416, 16418, 16420, 16409, 16415, 16410, 16574, 16499, 64349};
    EXPECT_EQ(Commands(Bar(0)), rest);
    EXPECT_EQ(Commands(Bar(1)), note);
    EXPECT_EQ(Commands(Bar(2)), (std::vector<UINT>{64703, 16528, 16436, 16574, 16575, 16504, 16505}))
        << "the slots show the default last-used list";

    for (int nBar = 0; nBar < 3; ++nBar) {
        SCOPED_TRACE(nBar);
        EXPECT_EQ(m_pFrame->toolBarArea(&Bar(nBar)), Qt::LeftToolBarArea);
        EXPECT_FALSE(Bar(nBar).isMovable());
        EXPECT_FALSE(Bar(nBar).isFloatable());
        EXPECT_EQ(Bar(nBar).allowedAreas(), Qt::LeftToolBarArea);
        for (CBVToolBtn* pButton : Bar(nBar).GetToolButtons()) {
            EXPECT_EQ(pButton->size(), QSize(30, 30));
            EXPECT_EQ(pButton->GetIconVariant(), 1);
            EXPECT_EQ(pButton->GetKeepToolTip(), 1);
        }
    }
    // Rest bar above the last-used bar in the first column, the note bar in
    // the second.
    EXPECT_FALSE(m_pFrame->toolBarBreak(&Bar(2)));
    EXPECT_TRUE(m_pFrame->toolBarBreak(&Bar(1)));
    EXPECT_EQ(Bar(0).x(), Bar(2).x());
    EXPECT_LT(Bar(0).y(), Bar(2).y());
    EXPECT_GT(Bar(1).x(), Bar(0).x());

    // The last-used bar starts with a blank half button.
    QWidget* pBlank = Bar(2).widgetForAction(Bar(2).actions().at(0));
    ASSERT_NE(pBlank, nullptr);
    EXPECT_EQ(qobject_cast<CBVToolBtn*>(pBlank), nullptr);
    EXPECT_EQ(pBlank->height(), 15);

    // The two group buttons.
    struct Group
    {
        UINT nButton;
        std::vector<UINT> members;
    };
    for (const Group& group : {Group{16410, {16410, 16411, 16412}}, Group{16574, {16574, 16575}}}) {
        CBVToolBtn* pButton = Bar(1).FindToolButton(group.nButton);
        ASSERT_NE(pButton, nullptr);
        ASSERT_NE(pButton->GetPopup(), nullptr);
        std::vector<UINT> members;
        for (CBVToolBtn* pMember : pButton->GetPopup()->GetMembers()) {
            members.push_back(pMember->GetCommandID());
            EXPECT_EQ(pMember->size(), pButton->size());
            EXPECT_EQ(pMember->GetIconVariant(), 0);
            EXPECT_EQ(pMember->GetKeepToolTip(), 1);
        }
        EXPECT_EQ(members, group.members);
    }
}

TEST_F(PaletteBarsTest, EmptySlotHasNoActionAndOpensOnlyTheSelector)
{
    // Seven distinct tools are needed to push the defaults out; an empty
    // list leaves the slots as they were made.
    Manager().GetLastUsedList().Clear();
    Manager().CreatePalettes(m_pFrame);
    CBVToolBtn* pSlot = GetLastUsedSlot(Bar(2), 1);
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(pSlot->GetCommandID(), kEmptySlot);
    EXPECT_EQ(pSlot->defaultAction(), nullptr);
    EXPECT_EQ(pSlot->GetStateImage(0), 0u);

    ASSERT_FALSE(Selector().IsWindowVisible());
    const std::vector<UINT> before = Commands(Bar(2));
    QTest::mouseClick(pSlot, Qt::LeftButton);
    EXPECT_TRUE(Selector().IsWindowVisible());
    EXPECT_EQ(Manager().GetCurrentTool(), 0u);
    EXPECT_EQ(Commands(Bar(2)), before);

    // Option 8377 keeps the selector closed.
    m_pFrame->ShowPaletteSelector(false);
    Settings().SetOptionBool(kOptionSuppressSelector, TRUE);
    QTest::mouseClick(Bar(1).FindToolButton(16403), Qt::LeftButton);
    EXPECT_EQ(Manager().GetCurrentTool(), 16403u);
    EXPECT_FALSE(Selector().IsWindowVisible());

    // The Symbol Selection button toggles by its own command only.
    Settings().SetOptionBool(kOptionSuppressSelector, FALSE);
    QTest::mouseClick(Bar(0).FindToolButton(64349), Qt::LeftButton);
    EXPECT_TRUE(Selector().IsWindowVisible());
    QTest::mouseClick(Bar(0).FindToolButton(64349), Qt::LeftButton);
    EXPECT_FALSE(Selector().IsWindowVisible());
}

TEST_F(PaletteBarsTest, ToolCommandsFollowTheStateTable)
{
    Trigger(16404);
    BVQtActionManager::Instance()->UpdateAllActions();
    auto* pNote = BVQtActionManager::Instance()->FindAction(16404);
    EXPECT_TRUE(pNote->isCheckable());
    EXPECT_TRUE(pNote->isChecked());
    EXPECT_TRUE(Bar(1).FindToolButton(16404)->isChecked());
    EXPECT_FALSE(BVQtActionManager::Instance()->FindAction(16403)->isChecked());
    EXPECT_TRUE(BVQtActionManager::Instance()->FindAction(16410)->isEnabled());
    EXPECT_TRUE(BVQtActionManager::Instance()->FindAction(16574)->isEnabled());
    EXPECT_EQ(Manager().GetMode() & kExclusiveModes, kModeInsert);
    EXPECT_EQ(m_pFrame->GetTabBar()->GetCurrentPage(), 2u) << "the note editor's page";

    // Enabled without selection, never enabled, enabled non-primary.
    const std::pair<UINT, bool> rows[] = {{16413, false}, {16579, false}, {16568, true}, {16573, true},
                                          {16402, true},  {16412, true}};
    for (const auto& [nID, bEnabled] : rows)
        EXPECT_EQ(BVQtActionManager::Instance()->FindAction(static_cast<int>(nID))->isEnabled(), bEnabled) << nID;

    Trigger(16402);
    BVQtActionManager::Instance()->UpdateAllActions();
    EXPECT_FALSE(BVQtActionManager::Instance()->FindAction(16410)->isEnabled());
    EXPECT_FALSE(Bar(1).FindToolButton(16410)->isEnabled());
}

TEST_F(PaletteBarsTest, LongPressOpensTheGroupAnEarlyReleaseRunsTheCommand)
{
    Trigger(16404);
    BVQtActionManager::Instance()->UpdateAllActions();
    CBVToolBtn* pBeam = Bar(1).FindToolButton(16410);
    ASSERT_TRUE(pBeam->isEnabled());

    // Released at once: the command runs, the group stays shut.
    QTest::mousePress(pBeam, Qt::LeftButton);
    QTest::mouseRelease(pBeam, Qt::LeftButton);
    EXPECT_TRUE(GetToolStateTable().IsActive(16410));
    QTest::qWait(1300);
    EXPECT_FALSE(pBeam->GetPopup()->isVisible());

    // Held: after a second the group opens to the right of the button.
    QTest::mousePress(pBeam, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pBeam->GetPopup()->isVisible(), 10000);
    // Its first member sits beside the button (within the few pixels a
    // window frame may add).
    const QPoint member = pBeam->GetPopup()->GetMembers().front()->mapToGlobal(QPoint(0, 0));
    const QPoint beside = pBeam->mapToGlobal(QPoint(pBeam->width(), 0));
    EXPECT_NEAR(member.x(), beside.x() + 3, 3);
    EXPECT_NEAR(member.y(), beside.y(), 3);
    EXPECT_FALSE(pBeam->isDown());
    pBeam->GetPopup()->close();
    QTest::mouseRelease(pBeam, Qt::LeftButton);
    EXPECT_TRUE(GetToolStateTable().IsActive(16410)) << "the press that opened the group runs nothing";
}

TEST_F(PaletteBarsTest, RightClickOpensAtOnceAndTheChosenMemberStays)
{
    Trigger(16404);
    BVQtActionManager::Instance()->UpdateAllActions();
    CBVToolBtn* pGrace = Bar(1).FindToolButton(16574);
    ASSERT_TRUE(pGrace->isEnabled());
    QTest::mouseClick(pGrace, Qt::RightButton);
    ASSERT_TRUE(pGrace->GetPopup()->isVisible());
    EXPECT_EQ(Manager().FindSelectedTool(16574, 16575), 0u) << "a right click runs nothing";

    CBVToolBtn* pAppoggiatura = pGrace->GetPopup()->GetMembers().at(1);
    QTest::mouseClick(pAppoggiatura, Qt::LeftButton);
    EXPECT_FALSE(pGrace->GetPopup()->isVisible());
    EXPECT_TRUE(GetToolStateTable().IsActive(16575));
    EXPECT_EQ(pGrace->GetCommandID(), 16575u);
    EXPECT_EQ(pGrace->defaultAction(), BVQtActionManager::Instance()->FindAction(16575));
    EXPECT_NE(pGrace->GetPopup(), nullptr) << "the group stays with the button";

    // A disabled button opens nothing.
    Trigger(16402);
    BVQtActionManager::Instance()->UpdateAllActions();
    ASSERT_FALSE(pGrace->isEnabled());
    QTest::mouseClick(pGrace, Qt::RightButton);
    EXPECT_FALSE(pGrace->GetPopup()->isVisible());
}

// The expand arrow sits 2 pixels inside the bottom right corner: the up
// image normally, the down image when the button is disabled.
TEST_F(PaletteBarsTest, GroupButtonsDrawTheirExpandArrow)
{
    CBVToolBtn* pBeam = Bar(1).FindToolButton(16410);
    CBVToolBtn* pPlain = Bar(1).FindToolButton(16403);
    auto corner = [](CBVToolBtn* pButton) {
        const QImage image = pButton->grab().toImage();
        return image.pixelColor(image.width() - 3, image.height() - 3);
    };
    ASSERT_FALSE(pBeam->isEnabled());
    EXPECT_EQ(corner(pBeam), QColor(0x9a, 0x9a, 0x9a));
    Trigger(16404);
    BVQtActionManager::Instance()->UpdateAllActions();
    ASSERT_TRUE(pBeam->isEnabled());
    EXPECT_EQ(corner(pBeam), QColor(0x4d, 0x4d, 0x4d));
    EXPECT_NE(corner(pPlain), QColor(0x4d, 0x4d, 0x4d));
}

TEST_F(PaletteBarsTest, LastUsedBarFollowsTheChoicesWhileCyclingIsOn)
{
    Trigger(16403);
    EXPECT_EQ(Slots(), (std::vector<UINT>{16403, 16528, 16436, 16574, 16575, 16504}));
    Trigger(16404);
    Trigger(16411);
    // Beam and grace values take slots of their own, each once.
    EXPECT_EQ(Slots(), (std::vector<UINT>{16404, 16411, 16403, 16528, 16436, 16574}));

    Settings().SetSettingBool(kSettingLastUsedCycling, FALSE);
    Trigger(16505);
    EXPECT_EQ(Slots(), (std::vector<UINT>{16404, 16411, 16403, 16528, 16436, 16574})) << "locked in";
    EXPECT_EQ(Manager().GetLastUsedList().Front().nTool, 16505u) << "the list still records";

    Settings().SetSettingBool(kSettingLastUsedCycling, TRUE);
    Manager().FillLastUsedBar(false);
    EXPECT_EQ(Slots(), (std::vector<UINT>{16505, 16411, 16404, 16403, 16528, 16436}));
}

// Closing the main window keeps the list in setting 8349 for the next run.
TEST_F(PaletteBarsTest, ClosingSavesTheLastUsedList)
{
    Trigger(16426);
    m_pFrame->close();
    QCoreApplication::processEvents();
    const std::vector<std::uint8_t>& saved = Settings().GetSettingBinary(kSettingLastUsedList);
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 8),
              (std::vector<std::uint8_t>{0x2A, 0x40, 0, 0, 0, 0, 0, 0}));
}

} // namespace
