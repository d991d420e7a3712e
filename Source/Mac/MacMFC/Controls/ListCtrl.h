// CListCtrl: the report-list interface (rows of text cells, a pointer-sized
// value per row, selection by row) over the QTableWidget of a form. It
// builds no widget of its own. Image lists and sorting are not supported.
// GUI thread only.
#pragma once

#include "AfxTypes.h"
#include "Wnd.h"

class QTableWidget;

namespace bv {

// Item record fields.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
// GetNextItem flags.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_SELECTED = 0x0002;
// FindItem flags.
constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
// Image-list kinds and messages.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;
constexpr UINT LVM_GETIMAGELIST = 0x1002;
constexpr UINT LVM_SETIMAGELIST = 0x1003;
constexpr UINT LVM_SORTITEMS = 0x1030;

struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};
using LPLVITEM = LVITEM*;

struct LVFINDINFO
{
    UINT flags = 0;
    LPCSTR psz = nullptr;
    LPARAM lParam = 0;
    POINT pt{0, 0};
    UINT vkDirection = 0;
};

using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

class CListCtrl : public CWnd
{
    DECLARE_DYNCREATE(CListCtrl)
    DECLARE_MESSAGE_MAP()

public:
    CListCtrl();
    ~CListCtrl() override;

    int GetItemCount() const;
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(const LVITEM* pItem);
    BOOL DeleteItem(int nItem);
    // Text that reads as a base-10 integer is stored as that number.
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    BOOL SetItem(const LVITEM* pItem);
    // With a buffer: copies at most nLen - 1 bytes of the cell's UTF-8 text
    // (never splitting a character) and a terminating zero, and answers the
    // bytes copied. Without one: the text's length in bytes.
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetSelectedCount() const;
    // Positions are 1 + a selected row; null when none is left.
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    int GetNextItem(int nItem, int nFlags) const;
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;
    // Not supported: the rows stay as they are; FALSE.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    // The table widget, or null.
    QTableWidget* GetTableWidget() const;

    // Virtual operations after those of CWnd.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual void DrawItem(LPDRAWITEMSTRUCT /*lpDrawItemStruct*/) {}

    void OnWidgetAttached() override {}
    void OnNcDestroy() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    using CWnd::CreateEx;
};

} // namespace bv
