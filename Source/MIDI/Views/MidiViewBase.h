// The drawn MIDI views' common base: a time axis (ticks to pixels) and a
// vertical axis of rows, the rulers, the grid, the range background and the
// bar cells that own the event rectangles, with zoom, scroll, playback
// marker, update hints and the mouse machine every drawn view shares.
#pragma once

#include "GDI/GdiObjects.h"
#include "MIDI/MidiViewRect.h"
#include "MIDI/Views/MidiView.h"

#include <list>
#include <vector>

namespace bv {

class CBrevisto4Doc;
class CDC;
class CMidiViewBase;

// One step of the document's undo history back (or forward with bRedo);
// a score of its own is laid out again and every view updated.
void StepMidiDocumentHistory(CBrevisto4Doc* pDoc, bool bRedo);

class CMidi;
class CMidiTrack;
// The track after (bNext) or before the given one in the sequence; null at
// either end or without a sequence or track.
CMidiTrack* NeighbourMidiTrack(CMidi* pMidi, CMidiTrack* pTrack, bool bNext);

// Commands of the drawn views.
constexpr UINT kCmdMidiShuttle = 32924;
constexpr UINT kCmdMidiUndo = 57643;
constexpr UINT kCmdMidiUndoList = 34110;
constexpr UINT kCmdMidiRedo = 57644;
constexpr UINT kCmdMidiRedoList = 34111;
constexpr UINT kCmdMidiZoomTool = 375;
constexpr UINT kCmdMidiFileSettings = 22418;
// Edit-mode bit of the zoom tool and the exclusive mode bits it saves.
constexpr DWORD kModeZoomTool = 0x800;
constexpr DWORD kModeExclusiveMask = 0x30BF58;
// Hints of the play position and of the playback state.
constexpr int kMidiHintPlayPosition = 12;
constexpr int kMidiHintPlaybackState = 13;
// Pixels of a model extent times a scale, truncated towards zero.
inline int MidiPixels(double dValue)
{
    return static_cast<int>(dValue);
}
// Hit code of the client area in the cursor handlers.
constexpr UINT kMidiHitClient = 1;
// Auto-scroll timer of the drags.
constexpr UINT_PTR kMidiDragTimer = 2;

// One bar of one row: the cell's rectangle in absolute model units and the
// event rectangles of the bar, in the measure's event order.
class CMidiMeasureRect : public CRect
{
public:
    CMidiMeasureRect(CMidiViewBase* pView, CMidiMeasure* pMeasure, const CRect& rect, int nOutline);
    virtual ~CMidiMeasureRect();
    CMidiMeasureRect(const CMidiMeasureRect&) = delete;
    CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

    virtual void Draw(CDC* pDC, double dHScale, double dVScale);

    // Owns the child and registers it with its event for the view.
    void AddRect(CMidiRect* pRect);
    void ClearRects();
    // x, y in pixels from the data area's drawing origin; the first child
    // whose pixel rectangle holds the point (bounds included).
    CMidiRect* HitTest(int x, int y, double dHScale, double dVScale) const;

    CMidiMeasure* GetMeasure() const { return m_pMeasure; }
    CMidiViewBase* GetView() const { return m_pView; }
    const std::vector<CMidiRect*>& GetRects() const { return m_children; }
    CRect ToPixels(double dHScale, double dVScale) const;

    int m_nOutline = 0;

private:
    CMidiMeasure* m_pMeasure;
    CMidiViewBase* m_pView;
    std::vector<CMidiRect*> m_children;
};

using MidiCellList = std::vector<CMidiMeasureRect*>;

class CMidiViewBase : public CMidiScrView, public CMidiPerPartView
{
    DECLARE_DYNAMIC(CMidiViewBase)

public:
    CMidiViewBase();
    ~CMidiViewBase() override;

    // ---- filled by the subclasses --------------------------------------------
    virtual int GetFirstRow() { return 0; }
    virtual int GetRowEnd() { return 0; }
    virtual int GetRulerRowHeight() { return 0; }
    virtual int GetRowHeight(int nRow) { (void)nRow; return 0; }
    virtual void ResizeRow(int nRow, int nHeight);
    virtual CMidiMeasure* GetRowMeasure(CMidiSystem* pSystem, int nRow) { (void)pSystem; (void)nRow; return nullptr; }
    virtual CString GetRectTip(CMidiRect* pRect) { (void)pRect; return CString(); }
    virtual void FillBarCell(CMidiMeasureRect* pCell, CMidiMeasure* pMeasure, int nRow) { (void)pCell; (void)pMeasure; (void)nRow; }
    virtual void RebuildRects();
    virtual void DrawBarLabel(CDC* pDC, CMidiSystem* pSystem, int xFrom, int xTo, int nBar);
    virtual void DrawRowLabel(CDC* pDC, int nTop, int nBottom, int nRow) { (void)pDC; (void)nTop; (void)nBottom; (void)nRow; }
    virtual void DrawTimeRuler(CDC* pDC);
    virtual void DrawRowRuler(CDC* pDC);
    virtual void DrawGrid(CDC* pDC);
    virtual void DrawRangeBackground(CDC* pDC);
    virtual void DrawView(CDC* pDC);
    virtual void DrawEvents(CDC* pDC);
    virtual void UpdateTitle();
    virtual void SetHScale(double dScale);
    virtual double SetVScale(double dScale);
    virtual void ZoomTo(double dH, double dV, CPoint point);
    virtual void SetScales(double dH, double dV);
    virtual void SetTopBand(int nHeight);
    virtual void SetLeftBand(int nWidth);
    virtual void SelectInRect(const CRect& rectBand);
    virtual bool IsTracking() const { return m_bBandResize || m_bRubberBand || m_bShuttleDrag; }
    virtual void UpdateScrollSizes();
    virtual void OnFileSettings();
    virtual void OnEditUndo();
    virtual void OnUndoList();
    virtual void OnUpdateEditUndo(CCmdUI* pCmdUI);
    virtual void OnEditRedo();
    virtual void OnRedoList();
    virtual void OnUpdateEditRedo(CCmdUI* pCmdUI);
    virtual void OnZoomTool();
    virtual void OnUpdateZoomTool(CCmdUI* pCmdUI);
    virtual void OnShuttle();
    virtual void OnUpdateShuttle(CCmdUI* pCmdUI);

    // ---- framework slots -------------------------------------------------------
    void WheelZoomIn(UINT nFlags, short zDelta, CPoint pt) override;
    void WheelZoomOut(UINT nFlags, short zDelta, CPoint pt) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void SetMode(int nMode) override;
    void SetPart(CMidiPart* pPart) override;

    // ---- operations --------------------------------------------------------------
    CPoint ModelToClient(CPoint pt) const;
    CPoint ClientToModel(CPoint pt) const;
    CRect ModelRectToClient(const CRect& rect) const;
    CRect ClientRectToModel(const CRect& rect) const;
    // The client rectangle from (L, T): the data area.
    CRect GetDataArea() const;
    int RowFromPoint(int y);
    void ShowPlayMarker(int nTime, bool bForward, int nMode);
    void ScrollToTime(int nTime, bool bForward, int nMode, int nMargin);
    void SetPlayPositionAt(int nTicks);
    CSize AutoScrollStep(CPoint point);
    void SetDragFeedback(const CRect& rectClip, const CRect& rectDrag, CSize sizeStep);
    bool MoveEventTime(CMidiTrackEvent* pEvent, int nKind, int nTime);
    void ShowToolTip(const CString& strText);
    static UINT CursorForEdges(int nEdges);
    void SetCursorById(UINT nId);
    // Repaints the pixels of a chain (model units), clipped to the data area.
    void InvalidateChain(CMidiRect* pRect);
    // The frame's CMidiFrame pane coupling.
    void SyncHorizontal();
    void SyncViews();
    void SyncMode();

    double GetHScale() const { return m_dHScale; }
    double GetVScale() const { return m_dVScale; }
    int GetContentLength() const { return m_nContentLength; }
    int GetTotalHeight();
    std::vector<MidiCellList>& GetRows() { return m_rows; }
    CMidiRect* GetHoverRect() const { return m_pHover; }
    int GetHoverEdges() const { return m_nHoverEdges; }
    int GetPlayMarker() const { return m_nPlayMarker; }
    int GetRowTarget() const { return m_nRowTarget; }
    int GetColumnTarget() const { return m_nColumnTarget; }
    const CFont& GetRowFont() const { return m_rowFont; }
    const CFont& GetTimeFont() const { return m_timeFont; }
    int GetTimeFontHeight() const { return m_nTimeFontHeight; }
    int GetRowFontHeight() const { return m_nRowFontHeight; }
    CDocument* GetViewDocument() const { return m_pDocument; }

    static bool IsShuttleOn();
    static bool IsZoomToolOn();
    static void RegisterCommands();

protected:
    // Clears all rows (their cells unregister and delete their rectangles).
    void ClearRows();
    void ForgetHover();
    // The visible data area in drawing coordinates of the data area.
    CRect VisibleModelPixels() const;
    // Sizes a ruler font to a pixel height, capped at a point size.
    static int CapFontHeight(CDC* pDC, int nHeight, int nMaxPoints = 20);
    void RemakeFont(CFont& font, int nHeight);
    void EndDrag();
    // Hover, edges and boundary targets at a client point; false when no
    // row is built.
    bool UpdateHover(CPoint p);
    void ZoomAtPoint(CPoint point, double dFactor);
    void SelectRangeCleared();
    int EventTime(CMidiTrackEvent* pEvent) const;

    double m_dHScale = 0.175;
    double m_dVScale = 0.25;
    double m_dHMin = 0.01;
    double m_dHMax = 400.0;
    double m_dVMin = 0.1;
    double m_dVMax = 100.0;
    int m_nContentLength = 0;
    std::vector<MidiCellList> m_rows;
    CMidiRect* m_pHover = nullptr;
    CMidiRect* m_pPrevHover = nullptr;
    int m_nHoverEdges = 0;
    COLORREF m_crDataArea = RGB(224, 224, 208);
    bool m_bLeftBandChanged = true;
    bool m_bTopBandChanged = true;
    bool m_bHScaleChanged = true;
    bool m_bVScaleChanged = true;
    int m_nMaxRulerPoints = 20;
    CFont m_rowFont;
    CFont m_timeFont;
    LOGFONT m_rowLog{};
    LOGFONT m_timeLog{};
    int m_nRowFontHeight = 0;
    int m_nTimeFontHeight = 0;
    CPen m_markerPen;
    CPen m_beatPen;
    CPen m_barPen;
    CPen m_framePen;
    CPen m_startPen;
    int m_nPlayMarker = -1;

    // Drag state.
    int m_nRowTarget = -1;
    int m_nColumnTarget = -1;
    bool m_bBandResize = false;
    bool m_bRubberBand = false;
    bool m_bFirstMove = false;
    bool m_bShuttleDrag = false;
    CPoint m_ptPress;
    CPoint m_ptCurrent;
    CPoint m_ptPrevCurrent;
    bool m_bPendingDrag = false;
    CRect m_rectPendingDrag;
    CRect m_rectPendingClip;
    CSize m_sizePendingStep;
};

} // namespace bv
