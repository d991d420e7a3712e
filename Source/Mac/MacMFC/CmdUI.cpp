#include "CmdUI.h"

#include "AfxCmdTarget.h"

#include <QAction>
#include <QString>

namespace bv {

namespace cmdui_detail {
CCmdUI::MenuItemEnabler g_menuItemEnabler = nullptr;
}

void CCmdUI::SetMenuItemEnabler(MenuItemEnabler enabler)
{
    cmdui_detail::g_menuItemEnabler = enabler;
}

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        if (cmdui_detail::g_menuItemEnabler)
            cmdui_detail::g_menuItemEnabler(m_pMenu, static_cast<UINT>(m_nIndex), 0x400u | (bOn ? 0u : 3u));
    } else if (m_pAction) {
        m_pAction->setEnabled(bOn != 0);
    }
    m_bEnableChanged = 1;
}

void CCmdUI::SetCheck(int nCheck)
{
    // Only items with an action can show a check mark.
    if (!m_pAction)
        return;
    if (!m_pAction->isCheckable())
        m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
}

void CCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn != 0);
}

void CCmdUI::SetText(LPCSTR lpszText)
{
    if (m_pAction)
        m_pAction->setText(QString::fromUtf8(lpszText ? lpszText : ""));
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
        return TRUE;
    m_bEnableChanged = 0;
    BOOL bResult = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(bHandler);
    }
    return bResult;
}

void CTestCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = 1;
}

} // namespace bv
