// CTabCtrl: the window object for the QTabWidget of a form. It builds no
// widget of its own. A change of the current tab reaches the parent window
// as WM_NOTIFY with TCN_SELCHANGE (ON_NOTIFY in the parent's map).
#pragma once

#include "AfxTypes.h"
#include "Wnd.h"

#include <QMetaObject>

class QTabWidget;

namespace bv {

constexpr int TCN_FIRST = -550;
constexpr int TCN_SELCHANGING = TCN_FIRST - 2;
constexpr int TCN_SELCHANGE = TCN_FIRST - 1;
// The control's own selection-change message.
constexpr UINT WM_TABSELCHANGE = 0x03F4;

class CTabCtrl : public CWnd
{
    DECLARE_DYNCREATE(CTabCtrl)
    DECLARE_MESSAGE_MAP()

public:
    CTabCtrl();
    ~CTabCtrl() override;

    // The tab widget, or null.
    QTabWidget* GetTabWidget() const;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual void DrawItem(LPDRAWITEMSTRUCT /*lpDrawItemStruct*/) {}

    void OnDestroy() override;
    void OnWidgetAttached() override;
    void OnDetachWidget() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Sends TCN_SELCHANGE to the parent window; 0. Without a parent: the
    // control id.
    LRESULT OnSelChange(WPARAM wParam, LPARAM lParam);

protected:
    // Message-map slot of OnSelChange.
    void OnSelChangeMessage(UINT nFlags, LPARAM lParam);

private:
    using CWnd::CreateEx;
    QMetaObject::Connection m_selConnection;
};

} // namespace bv
