// CScrollListBox: an owner-drawn list box whose rows are painted in columns
// at its tab stops, with per-row and per-column colours and enabled flags,
// theme colours and optional shortening of texts that do not fit. Its
// vertical scroll bar is the parent's CScrollBar control 1168.
// CCheckScrollListBox adds a check box to every row.
#pragma once

#include "Controls/ListBox.h"

#include <QObject>

#include <memory>
#include <set>

namespace bv {

class CScrollBar;

// The parent's control that serves as the list's vertical scroll bar.
constexpr int IDC_SCROLLLIST_VSCROLL = 1168;
constexpr UINT LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT ODA_SELECT = 2;
constexpr UINT ODA_FOCUS = 4;

// Drawing options (SetListStyle).
constexpr UINT SLB_ITEMCOLOR = 0x1;       // the row's own colour is the text colour
constexpr UINT SLB_ENABLEDIFANY = 0x2;    // a cell is enabled when its row or its column is
constexpr UINT SLB_NOHILITEDISABLED = 0x4; // a disabled row is never drawn highlighted
constexpr UINT SLB_KEEPSELTEXT = 0x8;     // selected rows keep their normal text colour
constexpr UINT SLB_ELLIPSIS = 0x10;       // texts too wide for their column end in "..."
constexpr UINT SLB_NOREDRAW = 0x10000;    // SetListStyle repaints nothing

class CScrollListBox : public CListBox
{
    DECLARE_DYNCREATE(CScrollListBox)
    DECLARE_MESSAGE_MAP()

public:
    // The item data of every row: owned by the list.
    struct ItemRecord
    {
        COLORREF color = 0;
        BOOL enabled = TRUE;
        INT_PTR userValue = 0;
    };
    struct ColumnRecord
    {
        COLORREF color = 0;
        BOOL enabled = TRUE;
    };

    CScrollListBox();
    ~CScrollListBox() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;

    void SetListStyle(UINT nFlags);
    UINT GetListStyle() const { return m_nStyle; }
    void SetBkSysColor(int nIndex);
    int SetColumnGap(int nGap);
    int SetColumnEnabled(int nColumn, BOOL bEnabled);
    int SetItemEnabled(int nRow, BOOL bEnabled);
    int GetItemEnabled(int nRow) const;
    int SetItemUserData(int nRow, INT_PTR value);
    INT_PTR GetItemUserData(int nRow) const;
    int SetItemText(int nRow, LPCSTR lpszText);
    void InvalidateItem(int nRow);
    COLORREF GetItemTextColor(const ItemRecord* pRecord, int nColumn, BOOL bHighlighted) const;
    // The row's record, or null (also for item data the list did not make).
    ItemRecord* GetItemRecord(int nRow) const;

    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    LRESULT OnSetTabStops(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnAddString(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnInsertString(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnDeleteString(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnResetContent(WPARAM wParam, LPARAM lParam) override;
    virtual void OnSelChange();
    virtual int GetTextIndent() { return 0; }

    // The text shortened with "..." to fit the rectangle less the column gap.
    CString ShortenText(CDC* pDC, const CString& text, const CRect& rect) const;

    CRect m_rectExclude;
    std::unique_ptr<int[]> m_pTabPositions;
    int m_nTabs = 0;
    std::unique_ptr<ColumnRecord[]> m_pColumns;
    UINT m_nStyle = 0;
    int m_nBkSysColor = 5;
    int m_nColumnGap = 0;
    int m_nCheckColumn = -1;

private:
    // Gives the row a new record; FALSE (nothing kept) when it cannot.
    BOOL AttachNewRecord(int nRow);
    void FreeRecord(ItemRecord* pRecord);
    // The message reaches the parent's WindowProc later, as a posted message.
    void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
    void InvalidateList(BOOL bErase);

    std::set<ItemRecord*> m_records;
};

class CCheckScrollListBox : public QObject, public CScrollListBox
{
    DECLARE_DYNCREATE(CCheckScrollListBox)

public:
    CCheckScrollListBox();
    ~CCheckScrollListBox() override;

    LRESULT OnInsertString(WPARAM wParam, LPARAM lParam) override;

    BOOL GetCheck(int nRow) const;
    void SetCheck(int nRow, BOOL bCheck);
    int GetCheckedCount() const;
    void EnableCheck(int nRow, BOOL bEnable);
    void SetItemFlag(int nFlag, int nRow, BOOL bOn);
};

} // namespace bv
