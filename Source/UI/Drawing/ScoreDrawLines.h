// Lines and curves of score drawing that work on a device context alone:
// the tapered Bezier curve of slurs, ties and round tuplet brackets, and the
// rectangle clip of the long elements.
#pragma once

#include "AfxGeometry.h"

#include <vector>

namespace bv {

class CDC;

// A step at which the stepped thick curve emits its edges: the two rounded
// edge points and the rounded centre point at that step of the forward
// differences.
struct TaperedCurveStep
{
    int index = 0; // 0 .. N
    POINT centre{};
    POINT edge1{};
    POINT edge2{};
    double thickness = 0.0; // exact thickness at this step, pixels
};

// The steps of the forward differences for a curve of width w: max(100, 20 w).
int TaperedCurveStepCount(int width);

// The steps at which the stepped curve emits edges, for the four device
// points (start, two control points, end) at width w: thin at the ends
// (5/16 of w), w in the middle. The drawing joins the start point to the
// first emitted step and each to the next; the last (step N) has both edges
// at the end point. Empty for a degenerate curve (start = end).
std::vector<TaperedCurveStep> TaperedCurveEmittedSteps(const POINT points[4], int width);

// A cubic Bezier thick in the middle and thin at the ends. On a printing
// device context one Bezier with a pen of the width; on screen, up to width
// 1 one Bezier with the current pen, wider the stepped curve of one-pixel
// lines (filled between its edges when fill is set). Nothing when the start
// and end points coincide.
void DrawTaperedCurve(CDC* pDC, const POINT points[4], int width, bool fill);

// The end of an extension line's hook: half a space toward the staff (up
// for lines at or below the bottom line of a five-line staff, else down).
int ExtensionHookFinePosition(int lineFinePosition);

// Clips a device context to a rectangle of logical coordinates (the
// viewport origin is added) for its lifetime; the whole device afterwards.
// Corners in any order. Nothing without a device context.
class ScopedRectClip
{
public:
    ScopedRectClip(CDC* pDC, int left, int top, int right, int bottom);
    ~ScopedRectClip();
    ScopedRectClip(const ScopedRectClip&) = delete;
    ScopedRectClip& operator=(const ScopedRectClip&) = delete;

private:
    CDC* m_pDC;
};

} // namespace bv
