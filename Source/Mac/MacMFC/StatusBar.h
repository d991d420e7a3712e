// The status bar of a frame window: the tool-search box, text panes and the
// score editor's command buttons in one strip. The main window shows the
// active frame's bar in its own QStatusBar.
#pragma once

#include "Wnd.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QAction;
class QMainWindow;
class QToolButton;

namespace bv {

class CToolSearchWidget;

class CStatusBarMac : public QWidget, public CWnd
{
    Q_OBJECT
    DECLARE_DYNAMIC(CStatusBarMac)

public:
    static constexpr int kMaxPanes = 10;
    static constexpr UINT kControlID = 0xE801;
    static constexpr UINT kGoToCommand = 32876;
    static constexpr UINT kPaneMenuID = 63577;

    CStatusBarMac();
    ~CStatusBarMac() override;

    // Builds the bar for the frame with paneCount panes (at most 10); TRUE.
    BOOL Build(CWnd* pFrame, int nPaneCount);

    // Pane operations ignore an index outside 0 to m_nPanes - 1; a text
    // update repaints the bar whatever the index.
    void SetPaneText(int nIndex, LPCSTR lpszText, BOOL bUpdate = TRUE);
    // A width of 0 or less also hides the pane (for good).
    void SetPaneWidth(int nIndex, int nWidth);
    // Enables or disables the command buttons 4 to 8.
    void EnableCommandButtons(BOOL b4, BOOL b5, BOOL b6, BOOL b7, BOOL b8);
    void SetPageViewMode(int nMode) { m_nPageViewMode = nMode; }
    int GetPageViewMode() const { return m_nPageViewMode; }

    CString GetSearchText() const;
    void SetSearchText(LPCSTR lpszText);
    void FocusSearch();

    QToolButton* GetPaneButton(int nIndex) const;
    CToolSearchWidget* GetSearchWidget() const { return m_pSearch; }

    // Makes pNewBar the main window's status bar widget: the current bar
    // (the QStatusBar child named "CStatusBarMac") hands its search text to
    // the new one, leaves the QStatusBar and is re-parented to the main
    // window; the new bar is added with stretch 1 and shown. Nothing when
    // the new bar is already the current one.
    static void InstallInMainWindow(QMainWindow* pMainWindow, QWidget* pNewBar);

public Q_SLOTS:
    // Panes 1 and 2: leave the Go To request bits, then run command 32876.
    void PaneClicked();

public:
    int m_nPanes = 0;
    std::vector<QToolButton*> m_buttons;
    int m_nReserved = 5;
    CToolSearchWidget* m_pSearch = nullptr;
    // The score's page view mode (0 horizontal, 1 vertical, 2 facing, 3
    // long view) for the view controls; handed over by the active score view.
    int m_nPageViewMode = 0;

private:
    QPointer<QAction> m_pGoToAction;
};

} // namespace bv
