// CScrollZoomView: a scrolling view with a zoom. A logical length L is drawn
// as L x zoom / 100 document pixels. The percentage shown to the user is the
// zoom times a screen calibration taken from two application options. The
// view serves the Zoom menu (fixed percentages, fit page width and height),
// Control+wheel, zooming about a point and to a rubber band. GUI thread only.
#pragma once

#include "Score/Model/PageFormat.h"
#include "UI/View/ScrView.h"

namespace bv {

class CCmdUI;
class CSelectionRect;

// Application option of the zoom percentage (with kOptionDisplayUnits, 48).
constexpr UINT kOptionZoomCalibration = 49;  // measured reference length, default 4.3

// Zoom command ids: 40270-40283 the percentages, 40284 fit page width,
// 40285 fit page height, 40286 the largest zoom.
constexpr UINT kZoomCommandFirst = 40270;
constexpr UINT kZoomCommandLastPercent = 40283;
constexpr UINT kZoomFitWidth = 40284;
constexpr UINT kZoomFitHeight = 40285;
constexpr UINT kZoomCommandLast = 40286;

class CScrollZoomView : public CScrView
{
    DECLARE_DYNCREATE(CScrollZoomView)

public:
    // Smallest and largest zoom: 6.125 and 400 points per 100 units.
    static constexpr double kMinZoom = 6.125 * 2.54 / 72.0;
    static constexpr double kMaxZoom = 400.0 * 2.54 / 72.0;
    // Wheel step (fourth root of 2) and click-band step (square root of 2).
    static constexpr double kWheelStep = 1.189207115002721;
    static constexpr double kBandStep = 1.4142135623730951;

    CScrollZoomView();
    ~CScrollZoomView() override;

    // ---- CScrView slots ------------------------------------------------------
    void WheelZoomIn(UINT nFlags, short zDelta, CPoint pt) override;
    void WheelZoomOut(UINT nFlags, short zDelta, CPoint pt) override;

    // ---- own virtual operations, in slot order -------------------------------
    // Logical width and height of the page shown; (0, 0) here.
    virtual CPoint GetPageSize();
    // Logical top-left of that page (flag 0), or its position in document
    // pixels (flag 1); (0, 0) here.
    virtual CPoint GetPageOrigin(int nFlag);
    // Stores the zoom within [kMinZoom, kMaxZoom]; a NaN is ignored.
    virtual void SetZoom(double dZoom);
    // Sets the zoom and scrolls the logical centre to the middle of the
    // client area (mode 1: the page's top for a centre on its mid line).
    virtual void ZoomAbout(double dZoom, CPoint ptCentre, int nMode, BOOL bPropagate);
    // Scrolls a document-pixel point to the centre (mode 2: top-left).
    virtual void ScrollToPoint(CPoint pt, int nMode, BOOL bPropagate);
    // Fits the band's logical extent (mode 1: the width), or zooms in by
    // the square root of 2 about a click-sized band.
    virtual void ZoomToRect(const CSelectionRect& band, int nMode);
    // Multiplies the zoom, keeping the logical point where it is on screen.
    virtual void ZoomByFactor(CPoint pt, double dFactor);
    virtual void OnZoomCommand(UINT nID);
    virtual void OnUpdateZoomCommand(CCmdUI* pCmdUI);

    // ---- queries ---------------------------------------------------------------
    double GetZoom() const { return m_dZoom; }
    double GetZoomPercent() const { return GetZoomCalibration() * m_dZoom; }
    // c = option 49 x 0.291 x 72 (inches) or x 28.346456692913385 (cm); 0
    // for any other display unit.
    static double GetZoomCalibration();
    // Visible logical rectangle of the client area, less the bands when asked.
    CRect GetVisibleLogicalRect(BOOL bLessBands) const;
    static CPoint CentreOf(const CRect& rect);
    // The percentage of a command 40270-40283, 0 for other ids.
    static int PercentOfCommand(UINT nID);

    // Registers the Zoom commands with the command registry (once).
    static void RegisterZoomCommands();

protected:
    double m_dZoom = 0.0;
};

} // namespace bv
