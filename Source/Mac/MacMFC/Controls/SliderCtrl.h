// CSliderCtrl: a window object over a QSlider whose actions become scroll
// codes.
#pragma once

#include "Wnd.h"

#include <QMetaObject>
#include <QObject>

class QSlider;

namespace bv {

// Command that makes a slider tell its parent its value.
constexpr UINT ID_SLIDER_NOTIFY_PARENT = 11028;

class CSliderCtrl : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNCREATE(CSliderCtrl)
    DECLARE_MESSAGE_MAP()

public:
    CSliderCtrl();
    ~CSliderCtrl() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetPos() const;
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int nPos);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);

    // The parent's OnVScroll (vertical) or OnHScroll with line up, the value
    // and this slider.
    void OnNotifyParent();

    void OnWidgetAttached() override;
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    static void RegisterControlClass();

signals:
    void sliderActionTriggered(UINT nSBCode, UINT nPos, CSliderCtrl* pSliderCtrl);

public slots:
    void sliderActionHandler(int action);

public:
    QMetaObject::Connection m_connAction;

private:
    QSlider* Slider() const;
    void ConnectSlider();
};

} // namespace bv

Q_DECLARE_METATYPE(bv::CSliderCtrl*)
