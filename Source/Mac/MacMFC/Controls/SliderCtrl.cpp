/*
 * Puts a window object over a vertical QSlider. CreateWidget builds the slider, and
 * OnWidgetAttached then connects its user actions to sliderActionHandler, which brings the value
 * up to date and emits a scroll code and position as this class's own signal. SetPos and SetRange
 * change the slider inside a SignalBlocker, so they do not report back as if the user had acted.
 * The notify command is a separate path: it hands the current value straight to the parent's
 * scroll handler. Without a QSlider the getters return 0 and the setters do nothing.
 */
#include "Controls/SliderCtrl.h"

#include "BVQtWidgets.h"
#include "Controls/ScrollBar.h"
#include "WinApi/WindowFunctions.h"

#include <QSlider>

namespace bv {

IMPLEMENT_DYNCREATE(CSliderCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSliderCtrl, CWnd)
ON_COMMAND(ID_SLIDER_NOTIFY_PARENT, OnNotifyParent)
END_MESSAGE_MAP()

namespace slider_detail {

CWnd* MakeSliderWrapper()
{
    return new CSliderCtrl;
}

// Registers the factory during static initialisation, before any slider object has to exist. The
// comma expression only serves to give the constant a value.
const bool s_sliderRegistered = (CSliderCtrl::RegisterControlClass(), true);

} // namespace slider_detail

void CSliderCtrl::RegisterControlClass()
{
    // The lambda runs on the first call alone, so the static initialiser and each constructor can
    // call this freely and the factory is still registered once.
    static const bool once = [] {
        CWnd::RegisterWrapperFactory(ControlKind::Slid, &slider_detail::MakeSliderWrapper);
        return true;
    }();
    (void)once;
}

CSliderCtrl::CSliderCtrl()
{
    RegisterControlClass();
    m_nKind = ControlKind::Slid;
}

CSliderCtrl::~CSliderCtrl()
{
    // Must run here and not be left to the base destructor, where virtual calls no longer reach
    // this class.
    DestroyWindow();
    QObject::disconnect(m_connAction);
}

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_trackbar32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSliderCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

QSlider* CSliderCtrl::Slider() const
{
    // Gives null both for no widget and for a widget of another type, so callers test the result
    // before use.
    return qobject_cast<QSlider*>(m_hWnd);
}

void CSliderCtrl::ConnectSlider()
{
    // Dropping the old connection first keeps a second attach from emitting every action twice.
    QObject::disconnect(m_connAction);
    m_connAction = {};
    if (QSlider* pSlider = Slider())
        m_connAction =
            QObject::connect(pSlider, &QAbstractSlider::actionTriggered, this, &CSliderCtrl::sliderActionHandler);
}

BOOL CSliderCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCSTR, UINT)
{
    // Always vertical: the style is not read.
    auto* pSlider = new QSlider(Qt::Vertical, pParentWidget);
    pSlider->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // Starting state until the caller sets its own: 0 to 100 with the handle in the middle.
    pSlider->setRange(0, 100);
    pSlider->setValue(50);
    m_pInnerWidget = pSlider;
    m_nKind = ControlKind::Slid;
    return TRUE;
}

void CSliderCtrl::OnWidgetAttached()
{
    // Slider() reads m_hWnd, so the connection can only be made once the widget is attached.
    ConnectSlider();
    CWnd::OnWidgetAttached();
}

void CSliderCtrl::sliderActionHandler(int action)
{
    QSlider* pSlider = Slider();
    if (!pSlider)
        return;
    const UINT nCode = ScrollCodeOfSliderAction(action);
    {
        // The value follows the handle while it is dragged.
        SignalBlocker block(pSlider);
        // Qt emits actionTriggered after moving sliderPosition but before changing value. With
        // value 50 and a page step of 10, a page forward arrives with position 60 and value 50;
        // this line makes both 60, so a receiver that calls GetPos sees the number it was sent.
        pSlider->setValue(pSlider->sliderPosition());
    }
    emit sliderActionTriggered(nCode, static_cast<UINT>(pSlider->sliderPosition()), this);
}

int CSliderCtrl::GetPos() const
{
    QSlider* pSlider = Slider();
    return pSlider ? pSlider->value() : 0;
}

int CSliderCtrl::GetRangeMin() const
{
    QSlider* pSlider = Slider();
    return pSlider ? pSlider->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    QSlider* pSlider = Slider();
    return pSlider ? pSlider->maximum() : 0;
}

void CSliderCtrl::SetPos(int nPos)
{
    if (QSlider* pSlider = Slider()) {
        SignalBlocker block(pSlider);
        // QSlider clamps to its range: with 0 to 100, a position of 150 is stored as 100. Set the
        // range first.
        pSlider->setValue(nPos);
    }
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL)
{
    QSlider* pSlider = Slider();
    if (!pSlider)
        return;
    {
        SignalBlocker block(pSlider);
        // Each setter drags the other limit along if they would cross. Going from 0-100 to 200-300
        // passes through 200-200 and ends at 200-300; a reversed pair such as 10, 5 ends as 5-5.
        pSlider->setMinimum(nMin);
    }
    {
        SignalBlocker block(pSlider);
        pSlider->setMaximum(nMax);
    }
}

void CSliderCtrl::OnNotifyParent()
{
    CWnd* pParent = GetParent();
    QSlider* pSlider = Slider();
    if (!pParent)
        return;
    const int nValue = pSlider ? pSlider->value() : 0;
    // The scroll code is fixed, so the parent has to take the new state from the value, not from
    // the code. Without a slider the call goes to OnHScroll with 0.
    if (pSlider && pSlider->orientation() == Qt::Vertical)
        pParent->OnVScroll(static_cast<int>(SB_LINEUP), nValue, this);
    else
        pParent->OnHScroll(static_cast<int>(SB_LINEUP), nValue, this);
}

} // namespace bv
