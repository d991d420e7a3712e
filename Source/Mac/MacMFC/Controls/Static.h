// CStatic: labels and frames.
#pragma once

#include "Wnd.h"

namespace bv {

// Static styles (the low four bits are the type).
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_BLACKFRAME = 0x7;
constexpr DWORD SS_TYPEMASK = 0xF;
constexpr DWORD SS_NOTIFY = 0x100;

constexpr UINT STN_CLICKED = 0;

class CStatic : public CWnd
{
    DECLARE_DYNCREATE(CStatic)
    DECLARE_MESSAGE_MAP()

public:
    CStatic();
    ~CStatic() override;

    virtual BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Owner-draw hook; nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    void ApplyCursor(CCursor* pCursor) override;
    // With the notify style the click is consumed and reaches the parent as
    // the control's STN_CLICKED notification; without it Qt handles it.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // A black frame draws its frame; every other type is painted by Qt.
    void OnDraw(CDC* pDC) override;
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    using CWnd::Create;
};

// Registers the wrapper factory of the static kind (idempotent).
void RegisterStaticControls();

} // namespace bv
