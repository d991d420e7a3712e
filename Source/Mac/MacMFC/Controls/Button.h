// CButton: push buttons, check boxes, radio buttons and group boxes.
#pragma once

#include "Wnd.h"

namespace bv {

// Button styles (the low four bits are the type).
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_USERBUTTON = 0x8;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
// A radio button of a button group whose enabled state spreads to the group.
constexpr DWORD BS_GROUPRADIOBUTTON = 0xC;
constexpr DWORD BS_TYPEMASK = 0xF;

constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT IMAGE_CURSOR = 2;

constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;

class CButton : public CWnd
{
    DECLARE_DYNCREATE(CButton)

public:
    CButton();
    ~CButton() override;

    UINT GetButtonStyle() const;
    LONG SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    int GetCheck() const;
    void SetCheck(int nCheck);
    // A button never changes its cursor.
    LRESULT SetCursor(CCursor* pCursor);

    virtual BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Owner-draw hook; nothing here.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    void ApplyCursor(CCursor* pCursor) override;
    void OnWidgetAttached() override {}
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    using CWnd::Create;
};

// Registers the wrapper factories of the button kinds (idempotent).
void RegisterButtonControls();

} // namespace bv
