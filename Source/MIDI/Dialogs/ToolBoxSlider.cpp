/*
 * Draws a horizontal slider from theme pictures and turns mouse drags into clamped values. Init
 * must run first: it binds the window part to this widget, finds the action and loads the
 * pictures. Both SetValue and a drag go through ApplyValue under m_bGuard, which stores the value,
 * signals it, triggers the action and repaints. ThumbLeft maps the value back to pixels for
 * painting.
 */
#include "ToolBoxSlider.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "Themes.h"

#include <QAction>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace bv {

namespace toolbox_detail {

// Theme picture slots: backgrounds 0 and 1, then thumb normal, hover,
// pressed and disabled.
constexpr int kBackgroundEnabled = 0;
constexpr int kBackgroundDisabled = 1;
constexpr int kThumbNormal = 2;
constexpr int kThumbHover = 3;
constexpr int kThumbPressed = 4;
constexpr int kThumbDisabled = 5;

// Without a theme or a mapped resource the bitmap stays unloaded, and DrawPicture skips a missing
// or null pixmap.
void LoadPicture(CBitmap& bitmap, UINT nCommandID, int nState)
{
    const res::CTheme* pTheme = res::GetCurrentTheme();
    const int nResource = pTheme ? pTheme->MapImageResource(nCommandID, nState) : 0;
    if (nResource != 0)
        bitmap.LoadBitmap(nResource);
}

void DrawPicture(QPainter& painter, const CBitmap& bitmap, const QRect& rect)
{
    if (const QPixmap* pPixmap = bitmap.GetPixmap(); pPixmap && !pPixmap->isNull())
        painter.drawPixmap(rect, *pPixmap);
}

} // namespace toolbox_detail

CBVToolBoxSlider::CBVToolBoxSlider(QWidget* pParent) : QWidget(pParent)
{
    // Lets moves arrive with no button held, which the hover picture depends on.
    setMouseTracking(true);
}

CBVToolBoxSlider::~CBVToolBoxSlider()
{
    // The widget is this object: the window part lets go of it first.
    m_bOwnsWidget = false;
    if (m_hWnd)
        Detach();
}

BOOL CBVToolBoxSlider::Init(UINT nCommandID, CSize thumbSize, CSize widgetSize)
{
    using namespace toolbox_detail;
    m_nCommandID = nCommandID;
    Attach(this);
    // The window part is this same object, so it must not delete the widget it was attached to.
    m_bOwnsWidget = false;
    m_pParentWnd = nullptr;
    SetHandleBackPointer();
    m_pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(nCommandID));
    InstallEventFilter({static_cast<int>(QEvent::MouseButtonPress), static_cast<int>(QEvent::MouseButtonRelease),
                        static_cast<int>(QEvent::MouseMove), static_cast<int>(QEvent::Leave)});
    LoadPicture(m_background[0], nCommandID, kBackgroundEnabled);
    LoadPicture(m_background[1], nCommandID, kBackgroundDisabled);
    LoadPicture(m_thumb[0], nCommandID, kThumbNormal);
    LoadPicture(m_thumb[1], nCommandID, kThumbHover);
    // The array order differs from the theme slots: index 2 is disabled and 3 is pressed, as
    // paintEvent expects, while the slots run pressed 4, disabled 5.
    LoadPicture(m_thumb[2], nCommandID, kThumbDisabled);
    LoadPicture(m_thumb[3], nCommandID, kThumbPressed);
    m_thumbSize = thumbSize;
    setFixedSize(widgetSize.cx, widgetSize.cy);
    setCursor(Qt::ArrowCursor);
    return TRUE;
}

void CBVToolBoxSlider::TriggerAction()
{
    if (m_pAction)
        m_pAction->trigger();
}

// Returns false, with no signal, action or repaint, if the clamped value is the current one.
// bSilent holds back only the signal; the action is still triggered. The value is stored first, so
// listeners already see the new one.
bool CBVToolBoxSlider::ApplyValue(int nValue, bool bSilent)
{
    // Bounds written the wrong way round by an owner still give a value
    // between them.
    const int nLow = std::min(m_nMinimum, m_nMaximum);
    const int nHigh = std::max(m_nMinimum, m_nMaximum);
    const int nNew = std::clamp(nValue, nLow, nHigh);
    if (nNew == m_nValue)
        return false;
    const int nOld = m_nValue;
    m_nValue = nNew;
    if (!bSilent)
        emit ValueChanged(nOld, nNew);
    TriggerAction();
    update();
    return true;
}

// The guard drops a SetValue made from within a ValueChanged handler or the action, which would
// otherwise recurse.
void CBVToolBoxSlider::SetValue(int nValue, bool bSilent)
{
    if (m_bGuard)
        return;
    m_bGuard = true;
    ApplyValue(nValue, bSilent);
    m_bGuard = false;
}

// With a width of 120 and a thumb of 29 the track is 91 pixels, so value 50 of 0 to 100 gives 91 *
// 50 / 100 = 45. The product is 64-bit because measure sliders carry times as bounds.
int CBVToolBoxSlider::ThumbLeft() const
{
    const int nRange = m_nMaximum - m_nMinimum;
    const int nTrack = width() - m_thumbSize.cx;
    if (nRange == 0 || nTrack <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(nTrack) * (m_nValue - m_nMinimum) / nRange);
}

// A press alone does not move the thumb; the value changes once the mouse moves.
void CBVToolBoxSlider::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    (void)point;
    m_bPressed = true;
    update();
    SetCapture();
}

void CBVToolBoxSlider::OnMouseMove(UINT nFlags, CPoint point)
{
    // Needs a press that began on this slider, so a button already held when the pointer enters
    // only gives hover.
    if ((nFlags & MK_LBUTTON) != 0 && m_bPressed) {
        const int nTrack = width() - m_thumbSize.cx;
        // A slider with no room to move keeps its value.
        if (nTrack > 0 && !m_bGuard) {
            // Centres the thumb on the pointer. With the same sizes, x = 60 gives offset 46 and
            // 100 * 46 / 91 = 50; x = 0 gives -15, which ApplyValue clamps to 0.
            const long long nOffset = point.x - m_thumbSize.cx / 2;
            const int nValue = static_cast<int>(
                m_nMinimum + static_cast<long long>(m_nMaximum - m_nMinimum) * nOffset / nTrack);
            m_bGuard = true;
            ApplyValue(nValue, false);
            m_bGuard = false;
        }
        m_bHover = true;
        update();
        return;
    }
    if (!m_bHover) {
        m_bHover = true;
        update();
    }
}

// Triggers the action even if the value did not change during the press.
void CBVToolBoxSlider::OnLButtonUp(UINT nFlags, CPoint point)
{
    (void)nFlags;
    (void)point;
    ReleaseCapture();
    m_bPressed = false;
    update();
    TriggerAction();
}

void CBVToolBoxSlider::OnMouseLeave()
{
    m_bHover = false;
    update();
}

BOOL CBVToolBoxSlider::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    (void)pWnd;
    (void)nHitTest;
    (void)message;
    setCursor(Qt::ArrowCursor);
    return TRUE;
}

void CBVToolBoxSlider::paintEvent(QPaintEvent* pEvent)
{
    (void)pEvent;
    using namespace toolbox_detail;
    QPainter painter(this);
    const bool bEnabled = isEnabled();
    DrawPicture(painter, m_background[bEnabled ? 0 : 1], rect());
    const int nY = (height() - m_thumbSize.cy) / 2;
    const QRect thumb(ThumbLeft(), nY, m_thumbSize.cx, m_thumbSize.cy);
    // Disabled wins over pressed, and pressed over hover; the numbers index m_thumb as Init filled
    // it.
    const int nState = !bEnabled ? 2 : m_bPressed ? 3 : m_bHover ? 1 : 0;
    DrawPicture(painter, m_thumb[nState], thumb);
}

} // namespace bv
