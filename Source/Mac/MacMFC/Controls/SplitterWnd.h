// CSplitterWnd: a grid of panes (views) inside a child frame. A QSplitter
// lays the panes out; the grid arithmetic (hit testing, tracking) is kept
// but drawing, layout and tracking end have no visible effect.
#pragma once

#include "Wnd.h"

#include <QSplitter>

namespace bv {

class CRuntimeClass;
class CView;

// The splitter window's widget: a plain QSplitter.
class BVQtSplitter : public QSplitter
{
    Q_OBJECT
public:
    using QSplitter::QSplitter;
};

// Style bit of a splitter that splits and joins panes.
constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x1;

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)
    DECLARE_MESSAGE_MAP()

public:
    // Size record of a row or column.
    struct CRowColInfo
    {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = -1;
    };

    // Hit codes.
    enum HitTestValue
    {
        noHit = 0,
        vSplitterBox = 1,
        hSplitterBox = 2,
        bothSplitterBox = 3,
        vSplitterBar1 = 101,
        vSplitterBar15 = 115,
        hSplitterBar1 = 201,
        hSplitterBar15 = 215,
        splitterIntersection1 = 301,
        splitterIntersection225 = 525,
    };

    CSplitterWnd();
    ~CSplitterWnd() override;

    // ---- queries -----------------------------------------------------------
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    static int IdFromRowCol(int row, int col) { return 0xE900 + row * 16 + col; }
    CWnd* GetPane(int row, int col) const;
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    const CRowColInfo* GetRowRecord(int row) const;
    const CRowColInfo* GetColumnRecord(int col) const;
    // The splitter widget, or null before creation.
    QSplitter* GetSplitterWidget() const;
    void DestroyPanes();

    // ---- virtual operations, in slot order ---------------------------------
    virtual BOOL Create(CWnd* pParentWnd, int nMaxRows, int nMaxCols, SIZE sizeMin, CCreateContext* pContext,
                        DWORD dwStyle = 0x50000000 | SPLS_DYNAMIC_SPLIT, UINT nID = 0xE900);
    virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = 0x50000000,
                              UINT nID = 0xE900);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    // Each derived splitter sets m_bHasVScroll / m_bHasHScroll from the
    // WS_VSCROLL / WS_HSCROLL bits.
    virtual void SetScrollStyle(DWORD dwStyle) = 0;
    virtual void RecalcLayout();
    virtual void OnDrawSplitter(CDC* pDC, int nType, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    virtual BOOL CreateScrollBarCtrl(DWORD dwStyle, UINT nID);
    virtual void DeleteView(int row, int col);
    void OnDestroy() override;
    virtual BOOL SplitRow(int cyBefore);
    virtual BOOL SplitColumn(int cxBefore);
    virtual void DeleteRow(int rowDelete);
    virtual void DeleteColumn(int colDelete);
    virtual CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    virtual void SetActivePane(int row, int col, CWnd* pWnd = nullptr);
    virtual BOOL CanActivateNext(BOOL bPrev = FALSE);
    virtual void ActivateNext(BOOL bPrev = FALSE);
    virtual BOOL DoKeyboardSplit();
    virtual BOOL DoScroll(CView* pViewFrom, UINT nScrollCode, BOOL bDoScroll = TRUE);
    virtual BOOL DoScrollBy(CView* pViewFrom, CSize sizeScroll, BOOL bDoScroll = TRUE);
    virtual int HitTest(CPoint pt) const;
    virtual void GetInsideRect(CRect& rect) const;
    virtual void GetHitRect(int ht, CRect& rect);
    virtual void TrackRowSize(int y, int row);
    virtual void TrackColumnSize(int x, int col);
    virtual void DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside);
    virtual void SetSplitCursor(int ht);
    virtual void StartTracking(int ht);
    virtual void StopTracking(BOOL bAccept);
    virtual void OnSysCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDisplayChangeMsg();
    virtual void CollapseFirstPane();
    virtual void SetSplitPosition(int nPos, int nUnused = 0);

    // ---- CWnd overrides ----------------------------------------------------
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancelMode() override;
    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnNcCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;

    // ---- data --------------------------------------------------------------
    CRuntimeClass* m_pDynamicViewClass = nullptr;
    int m_nMaxRows = 0;
    int m_nMaxCols = 0;
    int m_cxSplitter = 7;
    int m_cySplitter = 7;
    int m_cxBorderShare = 0;
    int m_cyBorderShare = 0;
    int m_cxSplitterGap = 7;
    int m_cySplitterGap = 7;
    int m_cxBorder = 2;
    int m_cyBorder = 2;
    int m_nRows = 0;
    int m_nCols = 0;
    BOOL m_bHasHScroll = FALSE;
    BOOL m_bHasVScroll = FALSE;
    CRowColInfo* m_pColInfo = nullptr;
    CRowColInfo* m_pRowInfo = nullptr;
    BOOL m_bTracking = FALSE;
    BOOL m_bTracking2 = FALSE;
    CPoint m_ptTrackOffset;
    CRect m_rectLimit;
    CRect m_rectTracker;
    CRect m_rectTracker2;
    int m_htTrack = 0;

protected:
    // Creation common to both forms.
    BOOL CreateCommon(CWnd* pParentWnd, SIZE sizeMin, DWORD dwStyle, UINT nID);
    // Message-map entry of the display and setting changes.
    void OnDisplayChangeMsgVoid();
    // Moves a child to another id in the child map (and its widget's id).
    void RenumberChild(CWnd* pChild, int nNewID);
    // Where the cursor setters would move the mouse; nothing moves it.
    void SetCursorPosNoOp(CPoint ptScreen) {}
};

} // namespace bv
