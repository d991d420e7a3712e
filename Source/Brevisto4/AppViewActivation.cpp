// The active view's kind reaches the main window's workspace switch.
#include "Brevisto4App.h"

#include "MainFrame.h"

namespace bv {

void CBrevisto4App::NotifyViewActivated(int nViewKind, BYTE bFlag)
{
    if (CMainFrame* pMainFrame = GetMainFrame())
        pMainFrame->SwitchWorkspaceForView(nViewKind, bFlag != 0);
}

} // namespace bv
