// CScrollView: a view inside a scroll area whose two scroll bars belong to
// the frame; keeps the scroll sizes and turns bar actions and wheel turns
// into scroll positions. CFormView: a scroll view laid out from a dialog
// template.
#pragma once

#include "GDI/DC.h" // map modes of SetScrollSizes
#include "View.h"

class QWidget;

namespace bv {

// Map mode of a view that scales its document to the window.
constexpr int MM_SCALETOFIT = -1;

class CScrollView : public CView
{
    DECLARE_DYNAMIC(CScrollView)
    DECLARE_MESSAGE_MAP()

public:
    CScrollView();
    // Destroys and deletes the owned window, if any.
    ~CScrollView() override;

    // ---- CWnd overrides ----------------------------------------------------
    // Applies the cursor to the scroll area's viewport.
    void ApplyCursor(CCursor* pCursor) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

    // ---- CView overrides ---------------------------------------------------
    // Code: horizontal scroll code in the low byte, vertical in the next one
    // (0xFF: none).
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;

    // ---- own virtual operations --------------------------------------------
    // Repaints the viewport of the scroll area.
    virtual void InvalidateViewport();
    // (cx / 10 when horizontal, cy / 10 when vertical).
    virtual CSize GetWheelScrollDistance(CSize sizeDistance, BOOL bHorz, BOOL bVert);

    // ---- operations --------------------------------------------------------
    // Map mode: MM_SCALETOFIT (-1) or any other value (one unit per pixel).
    // Zero page or line sizes become a tenth of the total or page size.
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                        const SIZE& sizeLine = sizeDefault);
    CPoint GetScrollPosition() const;
    void ScrollToPosition(POINT pt);
    void ScrollToDevicePosition(POINT ptDev);
    void UpdateBars();
    // One doubled line step per wheel event, without the modifier and
    // splitter checks (splitter windows call it); returns 1.
    BOOL DoMouseWheel(UINT nFlags, short zDelta, CPoint point);
    // WM_MBUTTONDOWN: the middle-button handler (OnMButtonDown) with the
    // message's key flags (wParam) and client point (lParam); 0.
    LRESULT OnMButtonDownMessage(WPARAM wParam, LPARAM lParam);

    int GetMapMode() const { return m_nMapMode; }
    CSize GetTotalSize() const { return m_totalLog; }
    CSize GetTotalDeviceSize() const { return m_totalDev; }
    CSize GetPageSize() const { return m_pageDev; }
    CSize GetLineSize() const { return m_lineDev; }
    void SetCentering(BOOL bCenter) { m_bCenter = bCenter; }
    // The window the view owns (destroyed and deleted with it).
    void SetOwnedWindow(CWnd* pWnd) { m_pOwnedWnd = pWnd; }
    CWnd* GetOwnedWindow() const { return m_pOwnedWnd; }
    // The scroll area widget (the view's widget), or null before OnCreate.
    QWidget* GetScrollArea() const;

    static const SIZE sizeDefault;

    // Fields, in order.
    CWnd* m_pOwnedWnd = nullptr;
    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;
    BOOL m_bCenter = FALSE;
    BOOL m_bInsideUpdate = FALSE;
};

class CFormView : public CScrollView
{
    DECLARE_DYNAMIC(CFormView)
    DECLARE_MESSAGE_MAP()

public:
    explicit CFormView(UINT nIDTemplate);

    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) override;
    // A form draws nothing itself; its controls are widgets.
    void OnDraw(CDC* pDC) override;

    UINT GetTemplateId() const { return m_nIDTemplate; }

    WORD m_nIDTemplate = 0;
    CCreateContext* m_pCreateContext = nullptr;
    QWidget* m_pLastFocus = nullptr;
};

} // namespace bv
