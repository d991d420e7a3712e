// The image editor's frame and view: the view shows the current page of a
// CImageDoc at one of twelve zoom levels, runs the mouse tools (selection,
// line, brush, deskew, zoom) with its selection tracker, keeps the frame's
// status bar and prints the pages.
#pragma once

#include "GDI/Bitmap.h"
#include "ImageEditor/ImageDoc.h"
#include "MDIFrameWnd.h"
#include "ScrollView.h"

#include <list>
#include <memory>

namespace bv {

class CDC;

// The selection rectangle (or a line from its top-left to its bottom-right)
// in view positions, the drag that changes it and the brush's point list.
struct SelectionTracker
{
    SelectionTracker() = default;
    explicit SelectionTracker(const CRect& rect) : m_rect(rect) {}

    // 0 outside, 1 inside, 2-9 edges and corners (see DragTo).
    int HitTest(CPoint point) const;
    int BeginDrag(CPoint point, CWnd* pView, int nMode, int nStored);
    // 1 move, 2 left, 3 right, 4 top, 5 bottom, 6 top-left, 7 bottom-right,
    // 8 top-right, 9 bottom-left.
    void DragTo(CPoint point);
    int EndDrag(bool bNormalize);
    void DrawOutline(CDC* pDC) const;
    void DrawLine(CDC* pDC, int nWidth, COLORREF color, int nRop) const;

    CRect m_rect{0, 0, 0, 0};
    CPoint m_ptLast{0, 0};
    int m_nDragMode = 0;
    int m_nStored = 0;
    std::list<CPoint> m_points;
};

// Registers the view's commands (once for the process registry).
void RegisterImageViewCommands();
void RegisterImageViewCommandsWith(BVQtActionManager* pManager);

class CImageFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CImageFrame)
    DECLARE_MESSAGE_MAP()

public:
    CImageFrame();
    ~CImageFrame() override;
};

class CImageView : public CScrollView
{
    DECLARE_DYNCREATE(CImageView)

public:
    static constexpr int kZoomLevels[12] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};
    static constexpr int kDefaultZoom = 7;

    CImageView();
    ~CImageView() override;

    CImageDoc* GetDocument() const;

    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnDraw(CDC* pDC) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;

    // Commands, in slot order.
    virtual void OnUpdateSelectionCommand(CCmdUI* pCmdUI);
    virtual void OnCrop();
    virtual void OnUpdateZoom(CCmdUI* pCmdUI, UINT nID);
    virtual void OnZoom(UINT nID);
    virtual void OnCopy();
    virtual void OnUpdatePaste(CCmdUI* pCmdUI);
    virtual void OnPaste();
    virtual void OnCut();
    virtual void OnErase();
    virtual void OnSelectAll();
    virtual void OnCancelSelection();
    virtual void OnRecognize();
    virtual void OnLineWidth();

    // Tools.
    void DrawToolMarks(CDC* pDC);
    void DrawStrokeOnPage(CBitmap* pPage);
    void DrawBrushStroke(CBitmap* pPage);
    bool CommitStroke();
    void DropSelection();
    bool MakeFloatingBitmap(bool bLift, DibImage* pImage);
    bool EraseRect(const CRect& rect);

    void ShowPagePane();
    void ShowPositionPane(CPoint ptPage);
    void ShowSizePane(int cx, int cy);
    void ShowZoomPane();

    int GetZoomIndex() const { return m_nZoom; }
    int GetZoomPercent() const { return kZoomLevels[m_nZoom]; }
    SelectionTracker& GetTracker() { return m_tracker; }
    CBitmap& GetPageBitmap() { return m_pageBitmap; }
    CBitmap* GetFloatingBitmap() const { return m_pFloatingBitmap.get(); }
    bool GrayPageSeen() const { return m_bGrayPageSeen; }
    // View position to page pixels (truncated toward zero).
    int ToPage(int v) const;
    CPoint ToPage(CPoint p) const { return CPoint(ToPage(p.x), ToPage(p.y)); }
    CRect ToPage(const CRect& r) const { return CRect(ToPage(r.left), ToPage(r.top), ToPage(r.right), ToPage(r.bottom)); }
    int ToView(int v) const { return static_cast<int>(static_cast<long long>(v) * GetZoomPercent() / 100); }

    // The line-width popup is run by this function; tests replace it.
    using PopupRunner = std::function<void(CMenu& menu, CPoint ptScreen, CWnd* pOwner)>;
    static PopupRunner SetPopupRunner(PopupRunner runner);

private:
    CStatusBarMac* StatusBar() const;
    CPoint ViewPosition(CPoint ptClient) const;
    void StepZoom(int nDelta, CPoint ptView, int nLowest);
    void RepaintRect(const CRect& rectView);
    // Cut (to the clipboard first) or erase the selection.
    void CutOrErase(bool bToClipboard);

    bool m_bCentrePending = false;
    CPoint m_ptCentre{0, 0};
    int m_nZoom = kDefaultZoom;
    CBitmap m_pageBitmap;
    std::unique_ptr<CBitmap> m_pFloatingBitmap;
    SelectionTracker m_tracker;
    CPoint m_ptLiftOrigin{0, 0};
    bool m_bFloatingShownBilevel = false;
    bool m_bGrayPageSeen = false;
};

} // namespace bv
