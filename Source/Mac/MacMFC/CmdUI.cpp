#include "CmdUI.h"

#include "AfxCmdTarget.h"
#include "Menu.h"

#include <QAction>
#include <QString>

namespace bv {

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        m_pMenu->EnableMenuItem(static_cast<UINT>(m_nIndex), MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    } else if (m_pAction) {
        m_pAction->setEnabled(bOn != 0);
    }
    m_bEnableChanged = 1;
}

void CCmdUI::SetCheck(int nCheck)
{
    // An item addressed by position only: check the menu's item there.
    if (!m_pAction) {
        if (m_pMenu && !m_pSubMenu)
            m_pMenu->CheckMenuItem(static_cast<UINT>(m_nIndex), MF_BYPOSITION | (nCheck != 0 ? MF_CHECKED : 0));
        return;
    }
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
    QAction* pAction = m_pAction;
    if (!pAction && m_pMenu && !m_pSubMenu)
        pAction = m_pMenu->FindAction(static_cast<UINT>(m_nIndex), MF_BYPOSITION);
    if (pAction)
        pAction->setText(QString::fromUtf8(lpszText ? lpszText : ""));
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
