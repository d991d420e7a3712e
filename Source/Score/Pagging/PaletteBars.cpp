/*
 * Builds the palette tool bars, fills them with command buttons and finds those buttons again by
 * id or by slot. The Create functions append the buttons in display order, and the lookups walk
 * the bar's actions, since QToolBar wraps each added widget in one. Pop-up groups and click links
 * attach to buttons already on the bar, so the buttons have to be added first.
 */
#include "PaletteBars.h"

#include "BVToolBtn.h"
#include "PaletteMainWindow.h"
#include "PaletteToolManager.h"

#include "Score/Model/Properties.h"
#include "Themes.h"

#include <QAction>
#include <QWidget>

namespace bv {

namespace palettebars_detail {

bool SelectorAutoOpenSuppressed()
{
    // Without an application object the option counts as off, and the dialog opens.
    IPropertiesOwner* pOptions = GetGlobalApp();
    return pOptions && pOptions->GetOptionBool(kOptionSuppressSelector);
}

} // namespace palettebars_detail

CPaletteBar::CPaletteBar(QWidget* pParent) : QToolBar(pParent)
{
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(Qt::LeftToolBarArea);
    if (const res::CTheme* pTheme = res::GetCurrentTheme())
        setStyleSheet(pTheme->ToolBarStyleSheet());
}

CBVToolBtn* CPaletteBar::AddToolButton(UINT nID)
{
    auto* pButton = new CBVToolBtn(PaletteButtonSize(), nID, this, nullptr, 1, 1);
    addWidget(pButton);
    return pButton;
}

std::vector<CBVToolBtn*> CPaletteBar::GetToolButtons() const
{
    std::vector<CBVToolBtn*> buttons;
    for (QAction* pAction : actions()) {
        // The cast skips widgets that are no tool buttons, such as the blank one of the last-used
        // bar.
        if (auto* pButton = qobject_cast<CBVToolBtn*>(widgetForAction(pAction)))
            buttons.push_back(pButton);
    }
    return buttons;
}

CBVToolBtn* CPaletteBar::FindToolButton(UINT nID) const
{
    // Empty slots share the id -1, so a search for that id yields the first empty slot.
    for (CBVToolBtn* pButton : GetToolButtons()) {
        if (pButton->GetCommandID() == nID)
            return pButton;
    }
    return nullptr;
}

CPaletteBar* CreateRestBar(QWidget* pParent)
{
    auto* pBar = new CPaletteBar(pParent);
    pBar->setObjectName(QStringLiteral("PaletteRestBar"));
    // The loop takes each id between the two ends, so the rest tools must keep consecutive ids.
    for (UINT nID = kToolRest2; nID <= kToolMultiRest; ++nID)
        pBar->AddToolButton(nID);
    pBar->AddToolButton(kCmdSymbolSelection);
    return pBar;
}

CPaletteBar* CreateNoteBar(QWidget* pParent)
{
    auto* pBar = new CPaletteBar(pParent);
    pBar->setObjectName(QStringLiteral("PaletteNoteBar"));
    for (UINT nID = kToolNote2; nID <= kToolNote128; ++nID)
        pBar->AddToolButton(nID);
    for (UINT nID : {kToolDot, kToolSharp, kToolFlat, kToolNatural, 16409u, 16415u, kToolRightBeam,
                     kToolAcciaccatura, 16499u, kCmdSymbolSelection})
        pBar->AddToolButton(nID);
    // The group repeats the button's own command, so it can still be chosen after another member
    // has taken over the button.
    AddButtonGroup(*pBar, kToolRightBeam, {kToolRightBeam, kToolMiddleBeam, kToolLeftBeam});
    AddButtonGroup(*pBar, kToolAcciaccatura, {kToolAcciaccatura, kToolAppoggiatura});
    return pBar;
}

CPaletteBar* CreateLastUsedBar(QWidget* pParent)
{
    auto* pBar = new CPaletteBar(pParent);
    pBar->setObjectName(QStringLiteral("PaletteLastUsedBar"));
    auto* pBlank = new QWidget(pBar);
    pBlank->setFixedSize(kPaletteButtonSide, kPaletteButtonSide / 2);
    pBar->addWidget(pBlank);
    pBar->AddToolButton(kCmdShowLastUsed);
    for (int nSlot = 0; nSlot < kLastUsedSlots; ++nSlot)
        pBar->AddToolButton(static_cast<UINT>(-1));
    return pBar;
}

void AddButtonGroup(CPaletteBar& bar, UINT nID, const std::vector<UINT>& ids)
{
    if (CBVToolBtn* pButton = bar.FindToolButton(nID))
        pButton->SetPopup(ids);
}

CBVToolBtn* GetLastUsedSlot(CPaletteBar& bar, int nSlot)
{
    const QList<QAction*> actions = bar.actions();
    // Action 0 is the blank widget and action 1 Show Last Used, so slot 1 is action 2 and slot 6
    // is action 7. The size test covers a bar with fewer actions.
    if (nSlot < 1 || nSlot > kLastUsedSlots || nSlot + 1 >= actions.size())
        return nullptr;
    return qobject_cast<CBVToolBtn*>(bar.widgetForAction(actions[nSlot + 1]));
}

void ConnectSelectorAutoOpen(CPaletteBar& bar)
{
    for (CBVToolBtn* pButton : bar.GetToolButtons()) {
        // The id is read once, while connecting; a later change of the button's command does not
        // alter the link.
        const UINT nID = pButton->GetCommandID();
        if (nID == kCmdSymbolSelection || nID == kCmdShowLastUsed)
            continue;
        // The option is read at each click, so a change counts at once. Calling this function
        // twice on a bar would link each button twice.
        QObject::connect(pButton, &QToolButton::clicked, pButton, []() {
            if (!palettebars_detail::SelectorAutoOpenSuppressed())
                ShowMainPaletteSelector(true);
        });
    }
}

} // namespace bv
