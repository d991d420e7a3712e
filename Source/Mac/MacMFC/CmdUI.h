// The object an update handler receives to set the state of one command's
// user-interface item.
#pragma once

#include "AfxTypes.h"

class QAction;

namespace bv {

class CCmdTarget;
class CMenu;

class CCmdUI
{
public:
    CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);

    // Asks the target's update handler; with bDisableIfNoHndler the item is
    // enabled exactly when a command handler exists, unless the update
    // handler set the state itself.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    int m_nIndex = 0;
    QAction* m_pAction = nullptr;
    CMenu* m_pMenu = nullptr;
    void* m_pSubMenu = nullptr;
    int m_bEnableChanged = 0;
    // Set by an update handler to let the update travel on; the dispatcher
    // reads and clears it.
    int m_bContinueRouting = 0;
    int m_nIndexMax = 0;
};

// Probe that records whether a command is enabled.
class CTestCmdUI : public CCmdUI
{
public:
    CTestCmdUI() = default;

    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override {}
    void SetRadio(BOOL bOn = TRUE) override {}
    void SetText(LPCSTR lpszText) override {}

    int m_bEnabled = TRUE;
};

} // namespace bv
