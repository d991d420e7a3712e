// The window layer's registrations with the runtime: the window-object half
// of the window services (WindowProc, pre-translation, widget lookups) and
// the cursor refresh after commands.
#pragma once

#include "AfxCmdTarget.h"
#include "WinApi/WindowFunctions.h"

namespace bv {

class WindowObjectServices : public WindowFunctionServices
{
public:
    LRESULT CallWindowProc(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateThreadMessage(MSG* pMsg) override;
    BOOL PreTranslateMessage(CWnd* pWnd, MSG* pMsg) override;
    CWnd* WindowFromWidget(QWidget* pWidget) override;
    QWidget* WidgetOfWindow(CWnd* pWnd) override;
    CWnd* TopLevelParentOf(CWnd* pWnd) override;
};

// Installs the window services and the command cursor hook (done once when
// the application object is built; calling it again changes nothing).
void AfxRegisterWindowLayer();

// After a command: a window target sets its cursor again, unless a window
// holds the mouse capture.
void AfxRefreshCursorAfterCommand(CCmdTarget* pTarget);

} // namespace bv
