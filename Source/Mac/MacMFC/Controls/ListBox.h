// CListBox: the index-based list-box interface over a QListWidget. Changes
// made on the program's behalf run with the widget's signals blocked (except
// where noted), so the owner's connections see only user actions. It is
// also the base of the owner-drawn scrolling list boxes, through the hooks
// OnSetTabStops ... OnResetContent. GUI thread only.
#pragma once

#include "AfxTypes.h"
#include "BVQtWidgets.h"
#include "Wnd.h"

#include <vector>

class QListWidget;

namespace bv {

constexpr int LB_ERR = -1;
// List styles.
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
// List-box messages the owner-drawn list boxes map to the hooks.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETTABSTOPS = 0x0192;

class CListBox : public CWnd, public BVQtOwnerDrawList
{
    DECLARE_DYNCREATE(CListBox)

public:
    CListBox();
    ~CListBox() override;

    // Sorted insertion (byte order) with LBS_SORT, else at the end.
    int AddString(LPCSTR lpszItem);
    // With m_bHasStrings the data is a zero-terminated UTF-8 text, without
    // it a value stored as the item's data. Index -1: at the end.
    int InsertString(int nIndex, LPCSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, int* rgIndex) const;
    void GetText(int nIndex, CString& rString) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetItemHeight(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
    int GetCaretIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    BOOL SetTabStops(int nTabStops, int* rgTabStops);
    int GetTabStopCount() const;
    void GetTabStops(int nTabStops, int* rgTabStops) const;
    // Every row is painted through DrawItem from now on.
    void InstallItemDelegate();

    // The list's widget, or null.
    QListWidget* GetListWidget() const;

    // Virtual operations after those of CWnd.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Hands the record to the outer window's OnDrawItem.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT /*lpMeasureItemStruct*/) {}
    virtual int CompareItem(LPCOMPAREITEMSTRUCT /*lpCompareItemStruct*/) { return 0; }
    virtual void DeleteItem(LPDELETEITEMSTRUCT /*lpDeleteItemStruct*/) {}
    // Let Qt process the key; 0.
    virtual int VKeyToItem(UINT nKey, UINT nIndex);
    virtual int CharToItem(UINT nKey, UINT nIndex);
    // Hooks of the owner-drawn list boxes; 0 here.
    virtual LRESULT OnSetTabStops(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnAddString(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnInsertString(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDeleteString(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnResetContent(WPARAM wParam, LPARAM lParam);

    void OnWidgetAttached() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // BVQtOwnerDrawList
    CWnd* GetOwnerDrawWindow() override { return this; }
    DWORD_PTR GetOwnerDrawItemData(int nIndex) const override;
    void DrawOwnerDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override { DrawItem(lpDrawItemStruct); }

    BOOL m_bHasStrings = TRUE;
    std::vector<int> m_arrTabStops;
    BVQtListBoxDelegate* m_pDelegate = nullptr;
};

} // namespace bv
