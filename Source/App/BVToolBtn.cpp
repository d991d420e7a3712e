/*
 * Binds a tool button to a command id and draws it with four state pictures. SetCommand looks up
 * the pictures, then attaches the shared action or, if none is registered, a tooltip from the
 * command's string. ApplyPictures puts the pictures into a private style that the button owns and
 * replaces on every change.
 */
#include "BVToolBtn.h"

#include "AfxString.h"
#include "BVQtActionManager.h"
#include "CommandIcons.h"
#include "Menu.h"
#include "ProxyStyles.h"
#include "Themes.h"

#include <QActionEvent>

namespace bv {

namespace bv_tool_btn {

// Without a theme the light columns (0-3) are taken.
UINT PictureOf(int nKey, int nState, int nIconSet, bool bPaletteSize)
{
    if (const res::CTheme* pTheme = res::GetCurrentTheme())
        return static_cast<UINT>(pTheme->GetCommandIcon(nKey, nState, nIconSet, bPaletteSize));
    return static_cast<UINT>(res::CommandIconTable(nKey, nState, nIconSet, bPaletteSize));
}

} // namespace bv_tool_btn

CBVToolBtn::CBVToolBtn(QWidget* pParent) : QToolButton(pParent)
{
    setAutoRaise(true);
}

CBVToolBtn::CBVToolBtn(const QSize& size, UINT nID, QWidget* pParent, CMenu* pMenu, int nIconSet)
    : QToolButton(pParent), m_nIconSet(nIconSet)
{
    setAutoRaise(true);
    // The size must be fixed before SetCommand, because ApplyPictures asks for palette pictures
    // only when the button is fixed at 30 x 30.
    setFixedSize(size);
    setIconSize(size);
    if (pMenu)
        setMenu(pMenu);
    SetCommand(nID);
}

CBVToolBtn::~CBVToolBtn()
{
    if (m_pStyle) {
        // A widget does not own the style set on it, so the style is detached first and then
        // deleted here.
        setStyle(nullptr);
        delete m_pStyle;
        m_pStyle = nullptr;
    }
}

void CBVToolBtn::SetCommand(UINT nID)
{
    // Clearing the default action leaves the old one in the widget's action list, so it is removed
    // separately.
    if (QAction* pOld = defaultAction()) {
        setDefaultAction(nullptr);
        removeAction(pOld);
    }
    m_nCommandID = nID;
    setProperty("BVCommandID", static_cast<int>(nID));
    ApplyPictures(static_cast<int>(nID), m_nIconSet);
    if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nID))) {
        setDefaultAction(pAction);
    } else {
        // No module has registered the command yet: the tooltip of its string.
        CString text;
        text.LoadString(nID);
        QString prompt;
        QString tooltip;
        SplitCommandPrompt(QString::fromUtf8(text.GetString()), prompt, tooltip);
        setToolTip(tooltip);
    }
    // setDefaultAction copies the action's text onto the button, hence the clearing afterwards.
    setText(QString());
}

void CBVToolBtn::SetIconKey(int nKey, int nIconSet)
{
    ApplyPictures(nKey, nIconSet);
}

UINT CBVToolBtn::GetStateImage(int nState) const
{
    if (nState < 0 || nState > 3)
        return 0;
    return m_images[static_cast<size_t>(nState)];
}

void CBVToolBtn::ApplyPictures(int nKey, int nIconSet)
{
    const bool bPaletteSize = size() == QSize(30, 30) && minimumSize() == maximumSize();
    for (int nState = 0; nState < 4; ++nState)
        m_images[static_cast<size_t>(nState)] = bv_tool_btn::PictureOf(nKey, nState, nIconSet, bPaletteSize);
    m_nIconKey = nKey;

    auto* pNew = new BVQtToolBtnStyle(m_images[0], m_images[1], m_images[2], m_images[3]);
    // The old style must be off the widget before it is deleted.
    setStyle(nullptr);
    delete m_pStyle;
    m_pStyle = pNew;
    setStyle(m_pStyle);
    update();
}

void CBVToolBtn::actionEvent(QActionEvent* pEvent)
{
    // The base class may copy a changed action's text back onto the button, so the check has to
    // follow it.
    QToolButton::actionEvent(pEvent);
    // The action's text shows only as tooltip.
    if (!text().isEmpty())
        setText(QString());
}

} // namespace bv
