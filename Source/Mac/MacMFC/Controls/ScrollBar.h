// CScrollBar: a window object over a QScrollBar (or a form's slider-like
// widget) that turns Qt's slider actions into scroll codes.
#pragma once

#include "BVQtWidgets.h"
#include "Wnd.h"

#include <QMetaObject>
#include <QObject>

#include <vector>

class QAbstractSlider;

namespace bv {

// Scroll codes.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;

// Scroll-bar bars and styles.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;

class CScrollBar : public QObject, public CWnd
{
    Q_OBJECT
    DECLARE_DYNCREATE(CScrollBar)

public:
    CScrollBar();
    ~CScrollBar() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetScrollPos() const;
    // Signals blocked; 1.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    // A null out pointer is skipped.
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    // Range, page, position and line step from the record; 1.
    BOOL SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    // The theme's slider style sheet from groove (first two) and handle
    // colours when the widget is a QSlider; an empty one otherwise.
    void SetColors(COLORREF groove1, COLORREF groove2, COLORREF handle1, COLORREF handle2, COLORREF handle3);

    void OnWidgetAttached() override;
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    // Registers the scroll-bar hooks of the window layer and the wrapper
    // factory of 'Scrl' (done once; constructing a scroll bar does it too).
    static void RegisterControlClass();

signals:
    void scrollActionTriggered(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

public slots:
    void sliderActionHandler(int action);

public:
    // Page size used by SetScrollInfo.
    int m_nPage = 100;
    std::vector<QMetaObject::Connection> m_connections;

private:
    QAbstractSlider* Slider() const;
    void ConnectSlider();
    void DropConnections();
};

// The scroll code of a Qt slider action (SB_ENDSCROLL for any other value).
UINT ScrollCodeOfSliderAction(int action);

// Refreshes the scroll-bar layout of the scroll area two levels above the
// widget, if there is one.
void RefreshScrollAreaOf(QWidget* pWidget);

} // namespace bv

Q_DECLARE_METATYPE(bv::CScrollBar*)
