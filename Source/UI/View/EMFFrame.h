// The score window: an MDI child frame whose client is a two-pane splitter.
// Pane index 0 shows the page images, the other pane the score. The panes
// sit one above the other (mode 0, the start) or side by side (mode 1), and
// the frame's commands switch the arrangement and which panes have room.
// GUI thread only.
#pragma once

#include "Controls/SplitterWnd.h"
#include "MDIFrameWnd.h"
#include "StatusBar.h"

#include <functional>

namespace bv {

class CCmdUI;
class CDocument;
class CEMFFrame;

// The two ints a pane view holds, written by the splitter: its index (0 the
// image pane) and the splitter's pane count.
class ScorePaneIndex
{
public:
    virtual ~ScorePaneIndex() = default;
    void SetPaneIndex(int nIndex, int nCount)
    {
        m_nPaneIndex = nIndex;
        m_nPaneCount = nCount;
    }
    int GetPaneIndex() const { return m_nPaneIndex; }
    int GetPaneCount() const { return m_nPaneCount; }

protected:
    int m_nPaneIndex = 0;
    int m_nPaneCount = 0;
};

// Frame commands.
constexpr UINT kCmdSplitHorizontal = 852;
constexpr UINT kCmdSplitVertical = 853;
constexpr UINT kCmdOverlay = 854;
constexpr UINT kCmdCloseOverlay = 865;
constexpr UINT kCmdSplitSlider = 1216;
constexpr UINT kCmdViewBoth = 33218;
constexpr UINT kCmdViewScoreOnly = 33219;
constexpr UINT kCmdViewImageOnly = 33220;

// Options and settings of the overlay question.
constexpr UINT kOptionAlwaysOverlay = 73;
constexpr UINT kSettingAskOverlay = 1809;

// Message that sets the split position (word parameter, pixels).
constexpr UINT kMsgSetSplitPosition = 0x800;

class CEMFSplitter : public CSplitterWnd
{
    DECLARE_DYNCREATE(CEMFSplitter)
    DECLARE_MESSAGE_MAP()

public:
    // 0 stacked, 1 side by side, 2 overlay (never entered).
    static constexpr int kModeStacked = 0;
    static constexpr int kModeSideBySide = 1;
    static constexpr int kModeOverlay = 2;

    CEMFSplitter();
    ~CEMFSplitter() override;

    // ---- CSplitterWnd slots ----------------------------------------------------
    // Creates the pane; on success writes every pane's index and count.
    BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) override;
    // Draws nothing; asks the active pane and its partner to lay out again.
    void OnDrawSplitter(CDC* pDC, int nType, const CRect& rect) override;
    // With two panes the remaining one becomes pane 0 of 1.
    void DeleteView(int row, int col) override;
    void SetScrollStyle(DWORD dwStyle) override;
    // r = position / length, at most 0.95; mirrored in mode 1.
    void SetSplitPosition(int nPos, int nUnused = 0) override;

    // ---- own operations ----------------------------------------------------------
    virtual void ShowSinglePane();
    virtual BOOL SplitAt(int nPos);
    virtual void SetRatio(float ratio);
    virtual float GetRatio();
    // 0 both panes have room, 1 only the image pane, 2 only the score pane.
    virtual int GetPaneVisibility();
    LRESULT OnSetSplitPosition(WPARAM wParam, LPARAM lParam);

    void ShowImageOnly();
    void ShowBothPanes();
    int GetPaneCount() const;
    CWnd* GetPaneAt(int nIndex) const;
    // The pane that is not the given one (the given one when it is alone).
    CWnd* GetOtherPane(const CWnd* pPane) const;

    int GetViewMode() const { return m_nViewMode; }
    void SetViewMode(int nMode) { m_nViewMode = nMode; }
    // Gives the row and column records room for the current maxima.
    void ResizeGridInfo();
    // Moves a pane to another pane id in the child map and on its widget.
    void SetPaneId(CWnd* pPane, int nID) { RenumberChild(pPane, nID); }

private:
    int SplitLength() const;

    int m_nViewMode = kModeStacked;
};

// Called when a score frame becomes active on a document other than the one
// of the window that was active: the MIDI console and the play-range
// controls follow it. Empty until the playback subsystem registers.
using ScoreFrameActivationHook = std::function<void(CEMFFrame* pFrame, CDocument* pDocument)>;
// Returns the hook it replaces.
ScoreFrameActivationHook SetScoreFrameActivationHook(ScoreFrameActivationHook hook);

class CEMFFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CEMFFrame)

public:
    CEMFFrame();
    ~CEMFFrame() override;

    // ---- frame slots -----------------------------------------------------------
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    // Runs File Close (57602) on the main window.
    void OnClose() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;
    // The splitter with both panes; the image pane starts without room.
    BOOL CreateView(CREATESTRUCT& cs, CCreateContext* pContext) override;
    // As the MDI child's, but maximised when it is the first child and never
    // moved to the rectangle.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CMDIFrameWnd* pParentWnd, CCreateContext* pContext) override;
    // The pane views go first.
    BOOL DestroyWindow() override;

    // ---- commands -----------------------------------------------------------------
    void OnSplitVertical();
    void OnSplitHorizontal();
    void OnCloseOverlay();
    void OnOverlay();
    void OnUpdateSplitVertical(CCmdUI* pCmdUI);
    void OnUpdateSplitHorizontal(CCmdUI* pCmdUI);
    void OnUpdateOverlay(CCmdUI* pCmdUI);
    void OnSplitSlider();
    void OnUpdateSplitSlider(CCmdUI* pCmdUI);
    void OnUpdateViewBoth(CCmdUI* pCmdUI);
    void OnViewBoth();
    void OnUpdateViewImageOnly(CCmdUI* pCmdUI);
    void OnViewImageOnly();
    void OnUpdateViewScoreOnly(CCmdUI* pCmdUI);
    void OnViewScoreOnly();

    CEMFSplitter& GetSplitter() { return m_splitter; }

    // Registers the frame commands with the command registry (once).
    static void RegisterFrameCommands();

private:
    // Both scroll bars for A; B keeps only the bar of the axis not shared.
    static void ShowPaneBars(CWnd* pPane, BOOL bHorizontal, BOOL bVertical);

    CEMFSplitter m_splitter;
};

} // namespace bv
