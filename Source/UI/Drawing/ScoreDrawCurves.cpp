// Curves and lines between notes: the tapered Bezier of slurs, ties and
// round tuplet brackets, tuplet brackets with their numbers, glissando
// lines, trills and arpeggio waves.
#include "UI/Drawing/ScoreDrawContext.h"
#include "UI/Drawing/ScoreDrawLines.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace drawcurves {

// Widest curve drawn: keeps the number of steps bounded.
constexpr int kMaxCurveWidth = 1000;

// Positions, derivatives and edge offsets stay in doubles until a step is emitted, so pixel
// rounding does not feed back into the curve stepping.
struct Vec
{
    double x = 0.0;
    double y = 0.0;
};

// Device coordinates are held within this magnitude, far beyond any device,
// so that the pixel steps of the edges and the fill never overflow.
constexpr double kCoordinateLimit = 1 << 29;

// Nearest integer, halves upward (floor based, so negative halves round up
// as well), held within the coordinate limit.
int RoundHalfUp(double c)
{
    // The test c == c fails only for NaN, which becomes 0 here because clamp would let it through.
    // Clamping comes before the conversion so that the result fits an int.
    const double v = c == c ? std::clamp(c, -kCoordinateLimit, kCoordinateLimit) : 0.0;
    const double n = std::floor(v);
    // The upper neighbour wins when it is at least as near: 2.5 gives 3 and -2.5 gives -2.
    return TruncToInt(n + 1.0 - v <= v - n ? n + 1.0 : n);
}

int Sign(long long v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool SamePoint(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}

void Line(CDC* pDC, POINT from, POINT to)
{
    pDC->MoveTo(from.x, from.y);
    pDC->LineTo(to.x, to.y);
}

// Moves one rounded coordinate of an edge pair by a pixel so that the pair
// lies as far apart as the exact pair rounded: a pair too close moves the
// point nearer to the centre outward, a pair too far the farther inward.
void CorrectEdgePair(LONG& a, LONG& b, int centre, double offset)
{
    // The target distance is rounded from the exact one. With centre 10 and offset 1.3 the edges
    // round to 11 and 9, two pixels apart, but 2.6 rounds to 3. Both are one pixel from the
    // centre, so the tie moves a outward to 12.
    const long long want = RoundHalfUp(std::fabs(2.0 * offset));
    const long long have = std::llabs(static_cast<long long>(a) - b);
    const long long da = std::llabs(static_cast<long long>(a) - centre);
    const long long db = std::llabs(static_cast<long long>(b) - centre);
    if (have < want) {
        // a lies on the side of +offset, b on the side of -offset.
        const int outward = offset >= 0 ? 1 : -1;
        if (da <= db)
            a += outward;
        else
            b -= outward;
    } else if (have > want) {
        // The opposite case: centre 10 and offset 0.6 round to 11 and 9, while 1.2 rounds to 1, so
        // a moves back to 10. Stepping by the sign of the distance moves the point toward the
        // centre from either side.
        if (da >= db)
            a -= Sign(static_cast<long long>(a) - centre);
        else
            b -= Sign(static_cast<long long>(b) - centre);
    }
}

// Lines between two edge lines, moved toward each other one pixel at a time
// in one axis while neither end has passed its partner.
void FillAxis(CDC* pDC, POINT a1, POINT a2, POINT b1, POINT b2, bool alongY)
{
    auto coord = [alongY](POINT& p) -> LONG& { return alongY ? p.y : p.x; };
    // The sums compare the midpoints of the two edge lines without dividing, in 64 bits because
    // two coordinates may overflow a LONG. Equal sums mean there is no direction to fill in along
    // this axis.
    const long long sa = static_cast<long long>(coord(a1)) + coord(a2);
    const long long sb = static_cast<long long>(coord(b1)) + coord(b2);
    const int s = Sign(sb - sa);
    if (s == 0)
        return;
    // The guard bounds the number of lines drawn even if the edges are very far apart.
    for (int guard = 0; guard < 2 * kMaxCurveWidth + 8; ++guard) {
        coord(a1) += s;
        coord(a2) += s;
        coord(b1) -= s;
        coord(b2) -= s;
        // Meeting is not yet crossing, so the closing line is still drawn. Edges at 10 and 14 give
        // lines at 11 and 13, then one at 12, and stop when they would be at 13 and 11.
        const bool crossed = s > 0 ? (coord(a1) > coord(b1) || coord(a2) > coord(b2))
                                   : (coord(a1) < coord(b1) || coord(a2) < coord(b2));
        if (crossed)
            return;
        Line(pDC, a1, a2);
        if (!SamePoint(a1, b1) || !SamePoint(a2, b2))
            Line(pDC, b1, b2);
    }
}

} // namespace drawcurves

// Twenty steps per pixel of width, with a floor of 100: width 5 gives 100, width 10 gives 200, and
// widths of 1000 or more give 20000. The result is even, so the middle of the curve falls on a
// whole step.
int TaperedCurveStepCount(int width)
{
    return std::max(100, 20 * std::clamp(width, 0, drawcurves::kMaxCurveWidth));
}

// Walks the cubic Bezier in equal parameter steps by forward differences, and keeps just the steps
// where direction or thickness has changed enough to matter on the pixel grid. A null array or a
// curve whose ends coincide gives an empty list, so callers must cope with no steps.
std::vector<TaperedCurveStep> TaperedCurveEmittedSteps(const POINT points[4], int width)
{
    using drawcurves::RoundHalfUp;
    using drawcurves::Vec;
    std::vector<TaperedCurveStep> emitted;
    if (points == nullptr || (points[0].x == points[3].x && points[0].y == points[3].y))
        return emitted;
    const double w = std::clamp(width, 0, drawcurves::kMaxCurveWidth);
    const int N = TaperedCurveStepCount(width);
    const double h = 1.0 / N;
    const double K = N / 2.0;
    const Vec p0{static_cast<double>(points[0].x), static_cast<double>(points[0].y)};
    const Vec p1{static_cast<double>(points[1].x), static_cast<double>(points[1].y)};
    const Vec p2{static_cast<double>(points[2].x), static_cast<double>(points[2].y)};
    const Vec p3{static_cast<double>(points[3].x), static_cast<double>(points[3].y)};
    // Coefficients of the cubic in power form, p0 + c1 u + c2 u² + c3 u³, from which the
    // differences below are derived.
    const Vec c1{3.0 * (p1.x - p0.x), 3.0 * (p1.y - p0.y)};
    const Vec c2{3.0 * (p2.x - 2.0 * p1.x + p0.x), 3.0 * (p2.y - 2.0 * p1.y + p0.y)};
    const Vec c3{p3.x - 3.0 * p2.x + 3.0 * p1.x - p0.x, p3.y - 3.0 * p2.y + 3.0 * p1.y - p0.y};
    // First, second and third differences at u = 0 for step size h. The third is constant for a
    // cubic, so each further point costs additions alone.
    Vec d1{((c3.x * h + c2.x) * h + c1.x) * h, ((c3.y * h + c2.y) * h + c1.y) * h};
    Vec d2{(6.0 * h * c3.x + 2.0 * c2.x) * h * h, (6.0 * h * c3.y + 2.0 * c2.y) * h * h};
    const Vec d3{6.0 * h * h * h * c3.x, 6.0 * h * h * h * c3.y};

    // Thickness follows a trapezoid along the curve. With N = 100 and width 4 it is 1.25 at the
    // ends, starts to grow after step 12, holds the full 4 from step 40 to 60, and shrinks
    // symmetrically.
    auto thickness = [&](int i) {
        const double u = std::min(0.8, std::max(N / 8.0, K - std::fabs(K - i)) / K);
        return w * u / 0.8;
    };

    Vec point = p0;
    Vec halfNormal; // of the previous step
    POINT lastCentre{RoundHalfUp(p0.x), RoundHalfUp(p0.y)};
    double lastY = p0.y;
    Vec lastDirection;
    bool haveDirection = false;
    double lastThickness = thickness(0);
    emitted.reserve(64);

    for (int i = 0; i <= N; ++i) {
        const double t = thickness(i);
        const double d = std::hypot(d1.x, d1.y);
        // A step this short has no dependable direction, and dividing by d could blow up. It is
        // not emitted, but the point and the differences still advance below.
        if (d >= 0.0001) {
            const Vec direction{d1.x / d, d1.y / d};
            // The edges use the normal saved from the preceding usable step, which belongs to the
            // stretch leading up to this point, so it must be read before being overwritten. The
            // normal is the direction turned a quarter, half the thickness long: direction (1, 0)
            // with thickness 4 gives (0, -2).
            const Vec used = halfNormal;
            halfNormal = Vec{direction.y * t / 2.0, -direction.x * t / 2.0};
            if (!haveDirection) {
                lastDirection = direction;
                haveDirection = true;
            }
            // The cross product of two unit vectors is the sine of the angle between them, so 0.03
            // is a turn of about 1.7 degrees since the last emitted step.
            const bool turned =
                std::fabs(lastDirection.x * direction.y - lastDirection.y * direction.x) >= 0.03;
            const bool thicker = std::fabs(t - lastThickness) >= 1.0;
            // The last two steps bypass the turn, thickness and distance tests, so that the taper
            // is carried right up to the end point.
            const bool last = i >= N - 1;
            if (turned || thicker || last) {
                const int rx = RoundHalfUp(point.x);
                // The y coordinate is rounded relative to the last emitted centre, carrying its
                // rounding difference along. If exact 10.4 was emitted as 10, an exact 12.6
                // becomes 12.2 and rounds to 12.
                const int ry = RoundHalfUp(point.y + (lastCentre.y - lastY));
                // Requires two pixels of movement in either axis. When it fails, the remembered
                // direction and thickness stay as they are, so the change keeps building up and is
                // emitted once the curve has moved far enough.
                const bool moved = std::llabs(static_cast<long long>(rx) - lastCentre.x) >= 2 ||
                                   std::llabs(static_cast<long long>(ry) - lastCentre.y) >= 2;
                if (moved || last) {
                    TaperedCurveStep step;
                    step.index = i;
                    step.thickness = t;
                    step.centre = POINT{rx, ry};
                    // The final step takes the given end point itself, whatever the stepping has
                    // accumulated, and both edges meet there to close the outline.
                    if (i == N) {
                        step.centre = points[3];
                        step.edge1 = points[3];
                        step.edge2 = points[3];
                    } else if (t <= 0.3) {
                        step.edge1 = step.centre;
                        step.edge2 = step.centre;
                    } else {
                        step.edge1 = POINT{RoundHalfUp(rx + used.x), RoundHalfUp(ry + used.y)};
                        step.edge2 = POINT{RoundHalfUp(rx - used.x), RoundHalfUp(ry - used.y)};
                        drawcurves::CorrectEdgePair(step.edge1.x, step.edge2.x, rx, used.x);
                        drawcurves::CorrectEdgePair(step.edge1.y, step.edge2.y, ry, used.y);
                    }
                    emitted.push_back(step);
                    lastCentre = POINT{rx, ry};
                    lastY = point.y;
                    lastDirection = direction;
                    lastThickness = t;
                }
            }
        }
        // The order matters: each value must be advanced with the old value of the next higher
        // difference. Updating d1 or d2 first would trace a different curve.
        point.x += d1.x;
        point.y += d1.y;
        d1.x += d2.x;
        d1.y += d2.y;
        d2.x += d3.x;
        d2.y += d3.y;
    }
    return emitted;
}

// Printing and widths up to 1 use a single PolyBezier of even thickness, and fill has no effect
// there. Otherwise the tapered shape is built from lines between the emitted steps, drawn with the
// pen currently selected.
void DrawTaperedCurve(CDC* pDC, const POINT points[4], int width, bool fill)
{
    using drawcurves::Line;
    if (pDC == nullptr || points == nullptr || (points[0].x == points[3].x && points[0].y == points[3].y))
        return;
    if (pDC->IsPrinting()) {
        // Style and colour come from the selected pen; these defaults, solid and black, apply if
        // there is none.
        LOGPEN description{PS_SOLID, POINT{0, 0}, 0};
        if (const CPen* pCurrent = pDC->GetCurrentPen())
            pCurrent->GetLogPen(&description);
        CPen pen(static_cast<int>(description.lopnStyle), std::clamp(width, 0, drawcurves::kMaxCurveWidth),
                 description.lopnColor);
        // The previous pen must be selected again before the local one is destroyed at the end of
        // this block.
        CPen* pPrevious = pDC->SelectPen(&pen);
        pDC->PolyBezier(points, 4);
        pDC->SelectPen(pPrevious);
        return;
    }
    if (width <= 1) {
        pDC->PolyBezier(points, 4);
        return;
    }
    const std::vector<TaperedCurveStep> emitted = TaperedCurveEmittedSteps(points, width);
    POINT start{drawcurves::RoundHalfUp(points[0].x), drawcurves::RoundHalfUp(points[0].y)};
    pDC->MoveTo(start.x, start.y);
    // Both edges and the centre line set out from the start point, so the outline opens from a
    // tip, just as the last step closes it in one.
    POINT previous1 = start;
    POINT previous2 = start;
    POINT previousCentre = start;
    for (const TaperedCurveStep& step : emitted) {
        Line(pDC, previous1, step.edge1);
        Line(pDC, previous2, step.edge2);
        if (fill) {
            // Both axes are needed. On an upright stretch the edges differ in x alone, so the y
            // pass finds no direction and returns at once; on a level stretch it is the x pass
            // that does so.
            drawcurves::FillAxis(pDC, previous1, step.edge1, previous2, step.edge2, true);
            drawcurves::FillAxis(pDC, previous1, step.edge1, previous2, step.edge2, false);
            const POINT middleFrom{static_cast<LONG>((static_cast<long long>(previous1.x) + previous2.x) / 2),
                                   static_cast<LONG>((static_cast<long long>(previous1.y) + previous2.y) / 2)};
            const POINT middleTo{static_cast<LONG>((static_cast<long long>(step.edge1.x) + step.edge2.x) / 2),
                                 static_cast<LONG>((static_cast<long long>(step.edge1.y) + step.edge2.y) / 2)};
            Line(pDC, middleFrom, middleTo);
        }
        Line(pDC, previousCentre, step.centre);
        previous1 = step.edge1;
        previous2 = step.edge2;
        previousCentre = step.centre;
    }
}

// Shifts the position by 256 toward the staff side of the threshold: 0x800000 gives 0x800100, and
// 0x800400 gives 0x800300. The mask serves the comparison alone; the shift is applied to the whole
// value.
int ExtensionHookFinePosition(int lineFinePosition)
{
    // The low 24 bits hold the position and its fraction; 0x800000 is the
    // bottom line of a five-line staff.
    return (lineFinePosition & 0xFFFFFF) <= 0x800000 ? lineFinePosition + 256 : lineFinePosition - 256;
}

ScopedRectClip::ScopedRectClip(CDC* pDC, int left, int top, int right, int bottom) : m_pDC(pDC)
{
    if (m_pDC == nullptr)
        return;
    const CPoint origin = m_pDC->GetViewportOrg();
    // Clip regions are measured in device units and ignore the viewport origin, so it is added
    // here. Left and right, or top and bottom, may come swapped. The DC keeps its own copy of the
    // region, so the local one may go out of scope.
    CRgn region;
    region.CreateRectRgn(std::min(left, right) + origin.x, std::min(top, bottom) + origin.y,
                         std::max(left, right) + origin.x, std::max(top, bottom) + origin.y);
    m_pDC->SelectClipRgn(&region);
}

ScopedRectClip::~ScopedRectClip()
{
    // Selecting null removes clipping altogether instead of bringing back an earlier region. Two
    // of these must therefore not be nested on the same DC.
    if (m_pDC != nullptr)
        m_pDC->SelectClipRgn(nullptr);
}

// ---------------------------------------------------------------------------
// Slurs, ties, tuplet brackets, glissandi, trills, arpeggios

void ScoreDrawContext::DrawArc(const POINT points[4], int segmentLeft, int segmentRight)
{
    if (points == nullptr)
        return;
    POINT device[4];
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int i = 0; i < 4; ++i) {
        device[i].x = DeviceX(points[i].x);
        device[i].y = FinePositionToY(points[i].y);
        // Five units of margin around the control points leave room for the stroke; the curve
        // itself stays within their hull.
        top = std::min(top, ClampToInt(static_cast<long long>(device[i].y) - 5));
        bottom = std::max(bottom, ClampToInt(static_cast<long long>(device[i].y) + 5));
    }
    if (m_pDC == nullptr)
        return;
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), top, DeviceX(segmentRight), bottom);
    const int spacing = CurrentSpacing();
    // Below a spacing of 12 the curve is a plain thin line; from there its width is a sixth of the
    // spacing, so 12 gives 2 and 18 gives 3.
    DrawTaperedCurve(m_pDC, device, spacing < 12 ? 1 : spacing / 6, true);
}

void ScoreDrawContext::DrawTupletBracket(int startX, int startFinePosition, int segmentLeft, int segmentRight,
                                         int endX, int endFinePosition, const CString& number, int style,
                                         bool onTablature, bool insideBracket)
{
    if (m_pDC == nullptr)
        return;
    const int x0 = DeviceX(startX);
    const int x1 = DeviceX(endX);
    const int t = FinePositionToY(startFinePosition);
    const int u = FinePositionToY(endFinePosition);
    const int d = CurrentSpacing();
    // The hook length is the y distance covered by 512 fine units at the start, so it scales with
    // the staff.
    int hook = std::abs(t - FinePositionToY(startFinePosition + 512));
    if (onTablature)
        hook /= 2;
    // The start position alone decides the side; a bracket whose end lies across the threshold
    // still follows its start.
    const bool above = (startFinePosition & 0xFFFFFF) >= 0x800400;

    const CPoint origin = m_pDC->GetViewportOrg();
    // The clip adds the viewport origin itself, so -origin.y puts the top at device row 0. The
    // extra 1 keeps the right edge, which a region excludes.
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), -origin.y, DeviceX(segmentRight) + 1, PositionToY(0));
    if (style == 0 || style == 1) {
        const int k = Scaled(45);
        const int F = above ? t + hook : t - hook;
        const int E = above ? u + hook : u - hook;
        // One closed outline holds the bar and both hooks: from the left hook tip along the outer
        // side to the right tip, then back along the inner side, k further in.
        const POINT outline[8] = {{x0, F}, {x0, t}, {x1, u}, {x1, E},
                                  {x1 - k, E}, {x1 - k, u + k}, {x0 + k, t + k}, {x0 + k, F}};
        m_pDC->Polygon(outline, 8);
    } else if (style == 2) {
        // The inner control points sit a quarter of the way in from each end: 100 to 180 puts them
        // at 120 and 160. As both are shifted by d, the curve departs from the straight line by
        // three quarters of d at most.
        const int q = (x1 - x0) / 4;
        const int bulge = above ? -d : d;
        const POINT curve[4] = {{x0, t}, {x0 + q, t + bulge}, {x1 - q, u + bulge}, {x1, u}};
        DrawTaperedCurve(m_pDC, curve, d < 10 ? 1 : d / 5, true);
    }
    PrepareStaffFonts(onTablature ? d / 2 : d);
    const int m = (t + u) / 2;
    const int mx = (x0 + x1) / 2;
    // The round bracket bows out, so its number needs a full space of clearance instead of half.
    const int offset = style == 2 ? d : d / 2;
    // The middle test covers two cases, inside a bracket above and outside a bracket below, which
    // both put the number at larger y than the line. The last branch is outside a bracket above.
    if (insideBracket && !above)
        TextCentred(mx, m - d / 2, 8, number);
    else if (insideBracket == above)
        TextTopCentred(mx, m + offset, 8, number);
    else
        TextCentred(mx, m - offset, 8, number);
}

void ScoreDrawContext::DrawGlissando(int startX, int startFinePosition, int endX, int endFinePosition,
                                     int segmentLeft, int segmentRight)
{
    if (m_pDC == nullptr)
        return;
    const int yS = FinePositionToY(startFinePosition);
    const int yE = FinePositionToY(endFinePosition);
    // The margin of 10 keeps a level line visible, since its two y values alone would give an
    // empty clip.
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), std::min(yS, yE) - 10, DeviceX(segmentRight),
                        std::max(yS, yE) + 10);
    PushPen(m_pDC->GetTextColor(), Scaled(2), PS_SOLID);
    m_pDC->MoveTo(DeviceX(startX), yS);
    m_pDC->LineTo(DeviceX(endX), yE);
    // Must match the single PushPen above.
    PopPens(1);
}

void ScoreDrawContext::DrawTrill(bool startsHere, int elementStart, int segmentLeft, int segmentRight,
                                 int elementEnd, int finePosition, int accidental)
{
    if (m_pDC == nullptr)
        return;
    const int y = FinePositionToY(finePosition);
    const int space = CurrentSpacing();
    PrepareStaffFonts(space);
    const int g = DeviceX(elementStart);
    // The sign belongs to the segment where the trill starts; later segments draw just the wavy
    // line. It is drawn before the clip is set, so the segment bounds do not cut it.
    if (startsHere)
        GlyphTrill(g, y, accidental);
    // The wave starts two spaces after the element, leaving room for the sign. With g = 100 and a
    // space of 8 it starts at 116, so an end at 110 leaves no wave.
    const long long m = static_cast<long long>(g) + 2LL * space;
    const long long length = static_cast<long long>(DeviceX(elementEnd)) - m;
    if (length <= 0)
        return;
    ScopedRectClip clip(m_pDC, DeviceX(segmentLeft), y - space, DeviceX(segmentRight), y + space);
    GlyphTrillLine(ClampToInt(m), y, ClampToInt(length));
}

void ScoreDrawContext::DrawArpeggio(int x, LayoutKey firstStaffObject, int firstFinePosition,
                                    LayoutKey secondStaffObject, int secondFinePosition, bool arrow)
{
    if (m_pDC == nullptr)
        return;
    // The current staff as it was, restored exactly (also when none is set).
    const LayoutKey rememberedObject = m_currentObject;
    const int rememberedPage = m_currentPage;
    const int rememberedStaff = m_currentStaff;
    const int deviceX = DeviceX(x);
    if (firstStaffObject != nullptr)
        SetCurrentObject(firstStaffObject);
    // Each end is converted while its own staff is current, so the order of these calls matters.
    // The fonts take the spacing of the first staff, and a null second object leaves that staff in
    // force for both ends.
    const int y1 = FinePositionToY(firstFinePosition);
    PrepareStaffFonts(CurrentSpacing());
    if (secondStaffObject != nullptr)
        SetCurrentObject(secondStaffObject);
    const int y2 = FinePositionToY(secondFinePosition);
    GlyphArpeggio(deviceX, y1, y2, arrow);
    // The fields are assigned directly, without SetCurrentObject, so that a remembered null goes
    // back as it was.
    m_currentObject = rememberedObject;
    m_currentPage = rememberedPage;
    m_currentStaff = rememberedStaff;
}

} // namespace bv
