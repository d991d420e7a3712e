// CScrView: the scrolling view base of the score view and the MIDI views.
// It keeps its scroll state in device pixels on its two scroll-bar
// controls, reserves ruler bands along the top and left edges, keeps bar
// values within 0..32760 by a unit factor per axis, and turns wheel notches
// into line steps (Control with the vertical wheel zooms in derived views).
// GUI thread only.
#pragma once

#include "Controls/ScrollBar.h"
#include "View.h"

namespace bv {

class CPrintInfo;

class CScrView : public CView
{
    DECLARE_DYNCREATE(CScrView)
    DECLARE_MESSAGE_MAP()

public:
    // Largest value a scroll bar is given.
    static constexpr int kMaxBarValue = 32760;

    CScrView();
    ~CScrView() override;

    // ---- framework slots ---------------------------------------------------
    // Outside a splitter the frame's bar (null without frame); inside one
    // the view's own child control 0xEA00 / 0xEA10.
    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnDraw(CDC* pDC) override;
    // Code word: horizontal code in the low byte, vertical in the high one
    // (0xFF leaves that axis); the position is in bar units.
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
    // Offset in pixels; always TRUE.
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    // Origin (left band - scroll x, top band - scroll y); (0, 0) when printing.
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    // The painted area: the scroll area's viewport.
    void GetClientRect(LPRECT lpRect) const override;

    // ---- own virtual operations, in slot order ------------------------------
    // Code 5 scrolls to an absolute pixel position.
    virtual void ScrollHorz(int nCode, int nPos);
    virtual void ScrollVert(int nCode, int nPos);
    virtual int GetScrollPosPixels(int nBar);
    virtual int GetScrollLimitPixels(int nBar);
    virtual void GetScrollRangePixels(int nBar, int* pMin, int* pMax);
    virtual void WheelZoomIn(UINT nFlags, short zDelta, CPoint pt);
    virtual void WheelZoomOut(UINT nFlags, short zDelta, CPoint pt);

    // ---- operations ----------------------------------------------------------
    // Scroll position in document pixels.
    CPoint GetScrollPosition() const;
    // Document size and line step in document pixels; recomputes page,
    // ranges, factors and bar visibility and keeps the position where it fits.
    void UpdateScrollRange(CSize sizeTotal, CSize sizeLine);
    // The scroll area's policy for one bar: as needed, or always off.
    void ShowScrollBar(BOOL bVertical, BOOL bShow);
    void ScrollToPixel(CPoint pt);
    // Creates the embedded bar as child control 0xEA00 / 0xEA10; 1.
    BOOL CreateScrollBarCtrl(BOOL bVertical);

    int GetUnitFactor(BOOL bVertical) const { return bVertical ? m_nUnitY : m_nUnitX; }
    CSize GetTotalSize() const { return m_sizeTotal; }
    CSize GetScrollPageSize() const { return m_sizePage; }
    CSize GetLineSize() const { return m_sizeLine; }
    CSize GetScrollRange() const { return m_sizeRange; }
    CSize GetBarRange() const { return m_sizeBarRange; }
    CPoint GetLastMousePoint() const { return m_ptLastMouse; }
    int GetTopBand() const { return m_nTopBand; }
    int GetLeftBand() const { return m_nLeftBand; }
    CScrollBar& GetEmbeddedBar(BOOL bVertical) { return bVertical ? m_vertBar : m_horzBar; }

protected:
    void SetBands(int nTop, int nLeft)
    {
        m_nTopBand = nTop;
        m_nLeftBand = nLeft;
    }

    // Fields, in order.
    CSize m_sizeRange;
    CSize m_sizeTotal;
    CSize m_sizePage;
    CSize m_sizeLine;
    CSize m_sizeBarRange;
    CPoint m_ptLastMouse;
    int m_nTopBand = 0;
    int m_nLeftBand = 0;
    int m_nUnitX = 1;
    int m_nUnitY = 1;
    CScrollBar m_horzBar;
    CScrollBar m_vertBar;

private:
    // One axis of OnScroll: the new pixel position for a code.
    int NewPosition(UINT nCode, int nBar, UINT nPos);
};

// The unit factor of a scroll range: 1 up to 32760, else range / 32760 + 1.
int ScrollUnitFactor(int nScrollRange);

} // namespace bv
