/*
 * Turns zoom requests from menu commands, the wheel and rubber bands into one stored zoom plus a
 * scroll position. These requests end in ZoomAbout, which stores the clamped zoom, has the derived
 * view recompute its scroll sizes through OnUpdate, and only then scrolls the wanted logical
 * centre into place. The menu's percentages are converted to zoom values by a calibration read
 * from the application options at each use. The menu commands are registered for the program
 * rather than per view, and their handlers find the view by a dynamic cast of the command target.
 */
#include "UI/View/ScrollZoomView.h"

#include "BVQtActionManager.h"
#include "CmdUI.h"
#include "Score/Model/Properties.h"
#include "SelectionRect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace bv {

IMPLEMENT_DYNCREATE(CScrollZoomView, CScrView)

namespace zoomview_detail {

// Indexed by command id minus kZoomCommandFirst, so order and length must match the ids 40270 to
// 40283.
constexpr std::array<int, 14> kPercents = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600};

bool g_bCommandsRegistered = false;

// Converting an out-of-range double to int is undefined in C++, so the value is limited first; NaN
// and infinities become 0.
int truncToInt(double d)
{
    if (!std::isfinite(d))
        return 0;
    d = std::trunc(d);
    if (d > static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (d < static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

} // namespace zoomview_detail

CScrollZoomView::CScrollZoomView()
{
    static const bool s_bSlotSet = [] {
        BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot::DrawingView,
                                                   &CScrollZoomView::RegisterZoomCommands);
        return true;
    }();
    (void)s_bSlotSet;
    // A registry made before the first zooming view ran without these.
    RegisterZoomCommands();
}

CScrollZoomView::~CScrollZoomView() = default;

// ---------------------------------------------------------------------------
// Calibration and queries

double CScrollZoomView::GetZoomCalibration()
{
    int nUnits = 0;
    double dMeasured = 4.3;
    // Without an application object the defaults stand: unit 0 and 4.3 give 4.3 x 0.291 x 72 =
    // 90.09, so a zoom of 1.0 shows as about 90 percent.
    if (IPropertiesOwner* pApp = GetGlobalApp()) {
        nUnits = pApp->GetOptionInt(kOptionDisplayUnits);
        dMeasured = pApp->GetOptionDouble(kOptionZoomCalibration);
    }
    if (nUnits == 0)
        return dMeasured * 0.291 * 72.0;
    if (nUnits == 1)
        return dMeasured * 0.291 * 28.346456692913385;
    return 0.0;
}

int CScrollZoomView::PercentOfCommand(UINT nID)
{
    if (nID < kZoomCommandFirst || nID > kZoomCommandLastPercent)
        return 0;
    return zoomview_detail::kPercents[nID - kZoomCommandFirst];
}

CRect CScrollZoomView::GetVisibleLogicalRect(BOOL bLessBands) const
{
    CRect rect;
    GetClientRect(&rect);
    if (bLessBands) {
        rect.right -= m_nLeftBand;
        rect.bottom -= m_nTopBand;
    }
    const CPoint ptScroll = GetScrollPosition();
    const double z = m_dZoom;
    // At zoom 50, scroll 200 and client width 800, the sides are 200 x 100 / 50 = 400 and 1000 x
    // 100 / 50 = 2000. A zoom still at its initial 0 yields an empty rectangle instead of a
    // division by zero.
    auto logical = [z](long v) { return z > 0.0 ? zoomview_detail::truncToInt(v * 100.0 / z) : 0; };
    return CRect(logical(ptScroll.x), logical(ptScroll.y), logical(rect.right + ptScroll.x),
                 logical(rect.bottom + ptScroll.y));
}

CPoint CScrollZoomView::CentreOf(const CRect& rect)
{
    return CPoint(static_cast<int>((static_cast<long long>(rect.left) + rect.right) / 2),
                  static_cast<int>((static_cast<long long>(rect.top) + rect.bottom) / 2));
}

CPoint CScrollZoomView::GetPageSize()
{
    return CPoint(0, 0);
}

CPoint CScrollZoomView::GetPageOrigin(int)
{
    return CPoint(0, 0);
}

// ---------------------------------------------------------------------------
// Zooming

void CScrollZoomView::SetZoom(double dZoom)
{
    // std::clamp would let a NaN through, since comparisons with it are false; infinities do get
    // limited to the bounds.
    if (std::isnan(dZoom))
        return;
    m_dZoom = std::clamp(dZoom, kMinZoom, kMaxZoom);
}

void CScrollZoomView::ZoomAbout(double dZoom, CPoint ptCentre, int nMode, BOOL)
{
    SetZoom(dZoom);
    // Read back because SetZoom may have clamped the request or refused a NaN; the pixel positions
    // must match the zoom that will be drawn.
    const double z = m_dZoom;

    CRect rectClient;
    GetClientRect(&rectClient);
    const long long px = zoomview_detail::truncToInt(ptCentre.x * z / 100.0);
    const long long py = zoomview_detail::truncToInt(ptCentre.y * z / 100.0);
    const long long nPageHeight = zoomview_detail::truncToInt(GetPageSize().y * z / 100.0);

    // The derived view recomputes its scroll sizes for the new zoom.
    OnUpdate(nullptr, 0, nullptr);

    long long x = px - rectClient.Width() / 2;
    // The limit is asked for after OnUpdate, because the limit of the old zoom would cut off a far
    // centre when zooming in.
    x = std::min<long long>(std::max(0LL, x), GetScrollLimitPixels(0));
    // Mode 1 takes off half the page instead of half the window: a page 2970 pixels high with its
    // centre at 1485 gives y = 0, the page top, whatever the window height.
    const long long h = nMode == 1 ? nPageHeight : rectClient.Height();
    long long y = py - h / 2;
    y = std::min<long long>(std::max(0LL, y), GetScrollLimitPixels(1));

    // SB_THUMBTRACK is the code 5 that takes an absolute pixel position; the second max covers a
    // negative scroll limit.
    ScrollHorz(SB_THUMBTRACK, static_cast<int>(std::max(0LL, x)));
    ScrollVert(SB_THUMBTRACK, static_cast<int>(std::max(0LL, y)));
}

void CScrollZoomView::ScrollToPoint(CPoint pt, int nMode, BOOL)
{
    // The point is in document pixels already, so unlike in ZoomAbout no zoom is applied.
    long long x = pt.x;
    long long y = pt.y;
    if (nMode != 2) {
        CRect rectClient;
        GetClientRect(&rectClient);
        x -= rectClient.Width() / 2;
        y -= rectClient.Height() / 2;
    }
    x = std::min<long long>(std::max(0LL, x), GetScrollLimitPixels(0));
    y = std::min<long long>(std::max(0LL, y), GetScrollLimitPixels(1));
    ScrollHorz(SB_THUMBTRACK, static_cast<int>(std::max(0LL, x)));
    ScrollVert(SB_THUMBTRACK, static_cast<int>(std::max(0LL, y)));
}

void CScrollZoomView::ZoomByFactor(CPoint pt, double dFactor)
{
    const CPoint ptMid = CentreOf(GetVisibleLogicalRect(FALSE));
    const double dInverse = 1.0 / dFactor;
    // The distance from pt to the centre shrinks by the factor while the zoom grows by it, so pt
    // keeps its pixel offset. Factor 2, pt 100 and centre 300 give a new centre of 200: 200 units
    // at the old zoom equal 100 at the new.
    const CPoint ptCentre(zoomview_detail::truncToInt(pt.x * (1.0 - dInverse) + ptMid.x * dInverse),
                          zoomview_detail::truncToInt(pt.y * (1.0 - dInverse) + ptMid.y * dInverse));
    ZoomAbout(m_dZoom * dFactor, ptCentre, 0, TRUE);
}

void CScrollZoomView::WheelZoomIn(UINT, short, CPoint)
{
    ZoomAbout(m_dZoom * kWheelStep, CentreOf(GetVisibleLogicalRect(FALSE)), 0, TRUE);
}

void CScrollZoomView::WheelZoomOut(UINT, short, CPoint)
{
    ZoomAbout(m_dZoom / kWheelStep, CentreOf(GetVisibleLogicalRect(FALSE)), 0, TRUE);
}

void CScrollZoomView::ZoomToRect(const CSelectionRect& band, int nMode)
{
    CRect rectClient;
    GetClientRect(&rectClient);
    const double dWidth = static_cast<double>(rectClient.right - m_nLeftBand);
    const double dHeight = static_cast<double>(rectClient.bottom - m_nTopBand);

    const ClickPoint first = band.GetFirstCorner();
    const ClickPoint second = band.GetSecondCorner();
    if (!band.IsLargerThanClick()) {
        const CPoint ptMid(static_cast<int>((static_cast<long long>(first.scoreX) + second.scoreX) / 2),
                           static_cast<int>((static_cast<long long>(first.scoreY) + second.scoreY) / 2));
        ZoomByFactor(ptMid, kBandStep);
        return;
    }

    const double w = std::fabs(static_cast<double>(second.scoreX) - first.scoreX);
    const double h = std::fabs(static_cast<double>(second.scoreY) - first.scoreY);
    double dScale;
    // The smaller ratio makes both sides fit: 8000 x 3000 units in 800 x 600 pixels give min(0.2,
    // 0.1) = 0.1, hence zoom 10. A band without height is scaled by its width alone; for one
    // without width the infinity leaves the height ratio as the minimum.
    if (h == 0.0)
        dScale = dWidth / w;
    else
        dScale = std::min(dHeight / h, w == 0.0 ? std::numeric_limits<double>::infinity() : dWidth / w);

    // Normalised, the first corner is the upper one.
    CPoint ptCentre;
    if (nMode == 1) {
        ptCentre = CPoint(zoomview_detail::truncToInt((static_cast<double>(first.scoreX) + second.scoreX) * 0.5),
                          std::min(first.scoreY, second.scoreY));
    } else {
        ptCentre = CPoint(zoomview_detail::truncToInt((static_cast<double>(first.scoreX) + second.scoreX) * 0.5),
                          zoomview_detail::truncToInt((static_cast<double>(first.scoreY) + second.scoreY) * 0.5));
    }
    ZoomAbout(dScale * 100.0, ptCentre, nMode, TRUE);
}

// ---------------------------------------------------------------------------
// Commands

void CScrollZoomView::OnZoomCommand(UINT nID)
{
    const CPoint ptMid = CentreOf(GetVisibleLogicalRect(TRUE));
    if (nID >= kZoomCommandFirst && nID <= kZoomCommandLastPercent) {
        // Dividing by the calibration undoes GetZoomPercent: at 90.09, 100 percent is a zoom of
        // about 1.11.
        ZoomAbout(PercentOfCommand(nID) / GetZoomCalibration(), ptMid, 0, TRUE);
        return;
    }
    if (nID == kZoomCommandLast) {
        // The raw value 100, which the clamp turns into the largest zoom.
        ZoomAbout(100.0, CentreOf(GetVisibleLogicalRect(FALSE)), 0, TRUE);
        return;
    }
    if (nID != kZoomFitWidth && nID != kZoomFitHeight)
        return;

    const CPoint ptOrigin = GetPageOrigin(0);
    const CPoint ptSize = GetPageSize();
    const double z = m_dZoom;
    auto corner = [z](long x, long y) {
        ClickPoint pt;
        pt.scoreX = static_cast<int>(x);
        pt.scoreY = static_cast<int>(y);
        pt.x = zoomview_detail::truncToInt(x * z / 100.0);
        pt.y = zoomview_detail::truncToInt(y * z / 100.0);
        return pt;
    };
    CSelectionRect band;
    if (nID == kZoomFitWidth) {
        // A band of zero height on the page's mid line: ZoomToRect then scales by width only, and
        // mode 1 of ZoomAbout turns the mid line into the page top.
        const long y = ptOrigin.y + ptSize.y / 2;
        band.Start(corner(ptOrigin.x, y));
        band.MoveTo(corner(ptOrigin.x + ptSize.x, y));
        ZoomToRect(band, 1);
    } else {
        const long x = ptOrigin.x + ptSize.x / 2;
        band.Start(corner(x, ptOrigin.y));
        band.MoveTo(corner(x, ptOrigin.y + ptSize.y));
        ZoomToRect(band, 0);
    }
}

void CScrollZoomView::OnUpdateZoomCommand(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    const UINT nID = pCmdUI->m_nID;
    const double c = GetZoomCalibration();

    // Rounding up lets a zoom of 32.4 percent check the 33 entry; a result outside the table
    // leaves the radio state untouched.
    const double dCeil = std::ceil(c * m_dZoom);
    const int nPercent = zoomview_detail::truncToInt(dCeil);
    const auto it = std::find(zoomview_detail::kPercents.begin(), zoomview_detail::kPercents.end(), nPercent);
    if (it != zoomview_detail::kPercents.end()) {
        const UINT nCheckedID = kZoomCommandFirst + static_cast<UINT>(it - zoomview_detail::kPercents.begin());
        pCmdUI->SetRadio(nID == nCheckedID);
    }

    if (nID > kZoomCommandLastPercent) {
        pCmdUI->Enable(TRUE);
        return;
    }
    // Percentages beyond the zoom limits are disabled. With the calibration 90.09 the limits are
    // about 19.5 and 1271 percent, so 40275 (20) to 40282 (800) stay enabled.
    const double dLowest = c * kMinZoom;
    const double dHighest = c * kMaxZoom;
    UINT nLower = kZoomCommandFirst;
    for (int v : {8, 10, 12, 14, 16, 20, 25, 33, 50})
        nLower += v < dLowest ? 1 : 0;
    UINT nUpper = kZoomCommandLastPercent;
    for (int v : {200, 400, 800, 1600})
        nUpper -= v > dHighest ? 1 : 0;
    pCmdUI->Enable(nID >= nLower && nID <= nUpper);
}

void CScrollZoomView::RegisterZoomCommands()
{
    // The flag is set only after a registration has succeeded, so a call made before the registry
    // exists changes nothing and a later one can do the work.
    if (zoomview_detail::g_bCommandsRegistered)
        return;
    for (UINT nID = kZoomCommandFirst; nID <= kZoomCommandLast; ++nID) {
        CommandRegistration reg;
        reg.nID = static_cast<int>(nID);
        reg.nTargetKind = CommandTargetView;
        reg.accepts = [](CCmdTarget* pTarget) { return dynamic_cast<CScrollZoomView*>(pTarget) != nullptr; };
        // The id is captured by value, giving each handler its own; the update handler needs none,
        // as the CCmdUI carries it.
        reg.handler = [nID](CCmdTarget* pTarget) {
            if (auto* pView = dynamic_cast<CScrollZoomView*>(pTarget))
                pView->OnZoomCommand(nID);
        };
        reg.update = [](CCmdTarget* pTarget, CCmdUI* pCmdUI) {
            if (auto* pView = dynamic_cast<CScrollZoomView*>(pTarget))
                pView->OnUpdateZoomCommand(pCmdUI);
        };
        // Without a registry yet, the registry's own run of the slot does it.
        if (!RegisterCommandHandler(reg))
            return;
        zoomview_detail::g_bCommandsRegistered = true;
    }
}

} // namespace bv
