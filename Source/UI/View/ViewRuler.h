// The rulers along the top and left edges of the score view: a band of 20
// pixels with a scale in centimetres or inches from the page's corner, a
// white strip over the page and draggable markers for margins and distances.
// The view paints them after the score and routes band mouse input to them.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

#include <memory>
#include <vector>

namespace bv {

class CDC;
class CFont;
class CScrollZoomView;

// Width of a ruler band in pixels.
constexpr int kRulerBand = 20;

// What a view does with a finished marker drag (the score view hands it to
// its editing context).
class IRulerDragSink
{
public:
    virtual ~IRulerDragSink() = default;
    virtual void OnRulerDragEnd(int nID, int nPosition) = 0;
};

struct RulerMarker
{
    // 1: the half nearer the view's edge (tip at 9), 0: the other half (tip at 10).
    BYTE side = 0;
    // A bar with a tick instead of a pentagon (vertical ruler).
    BYTE simple = 0;
    COLORREF light = 0x00FF00;
    COLORREF dark = 0x008000;
    COLORREF fill = 0x00C400;
    int id = 0;
    // Score units from the page's left or top edge, never negative.
    int position = 0;
};

// The scale of one ruler, along the ruler in band coordinates.
struct RulerScaleMarks
{
    struct Label
    {
        int pos = 0;
        int value = 0;
    };
    // Label step g = k x d, the smallest multiple of d of at least 30.
    double step = 0.0;
    int multiple = 0;
    std::vector<Label> labels;
    // Half-unit ticks and quarter-unit short ticks (only when k = 1).
    std::vector<int> ticks;
    std::vector<int> shortTicks;
};

// a = -scroll, b = page origin, c = client length + scroll, d = device units
// per ruler unit. A d that is not positive gives no marks. Marks more than
// two steps left of the band's corner are left out.
RulerScaleMarks ComputeRulerScale(double a, double b, double c, double d);

// Device units per ruler unit at a zoom: 3600 x z / 100 for centimetres
// (option 48 = 1), 9144 x z / 100 for inches (0), else 1.
double RulerScaleForZoom(double dZoom);

class ViewRuler
{
public:
    explicit ViewRuler(BOOL bVertical);
    ~ViewRuler();
    ViewRuler(const ViewRuler&) = delete;
    ViewRuler& operator=(const ViewRuler&) = delete;

    void SetView(CScrollZoomView* pView) { m_pView = pView; }
    CScrollZoomView* GetView() const { return m_pView; }
    BOOL IsVertical() const { return m_bVertical; }

    // A negative position is stored as 0.
    void AddMarker(int nPosition, int nID, BYTE side, BYTE simple);
    void AddColouredMarker(int nPosition, int nID, BYTE side, BYTE simple, COLORREF fill, COLORREF dark,
                           COLORREF light);
    void RemoveAllMarkers() { m_markers.clear(); }
    const std::vector<RulerMarker>& GetMarkers() const { return m_markers; }

    void Paint(CDC* pDC);
    // Picks the marker under a client point (the last match wins); 0 none.
    void HitTest(int x, int y);
    // Moves the dragged marker to the mouse coordinate along the ruler.
    void DragMarker(int nCoordinate);
    // Reports the dragged marker to the view, then ends the drag.
    void EndDrag();
    int GetDraggedId() const { return m_nDraggedId; }

private:
    struct Geometry
    {
        CRect client;
        int scroll = 0;      // along the ruler, document pixels
        int pageOrigin = 0;  // along the ruler, document pixels
        int pageLength = 0;  // along the ruler, score units
        double zoom = 0.0;
    };
    // Nothing is known without a view or zoom.
    bool ReadGeometry(Geometry& g) const;
    void PaintScale(CDC* pDC, const Geometry& g);
    void PaintMarker(CDC* pDC, const RulerMarker& marker, int m);

    // Fields, in order.
    CScrollZoomView* m_pView = nullptr;
    std::vector<RulerMarker> m_markers;
    BYTE m_bVertical = 0;
    int m_nDraggedId = 0;
    // The label font, made on the first paint and kept with its widths.
    std::unique_ptr<CFont> m_pLabelFont;
};

} // namespace bv
