// CComboBox: the index-based combo-box interface over a QComboBox. Changes
// made on the program's behalf run with the widget's signals blocked, so
// the owner's connections see only user actions. GUI thread only.
#pragma once

#include "AfxTypes.h"
#include "Wnd.h"

#include <map>

class QComboBox;

namespace bv {

// Error value of the list and combo boxes.
constexpr int CB_ERR = -1;
// Combo style: items carry text.
constexpr DWORD CBS_HASSTRINGS = 0x0200;

// An item object that inserts itself into a combo box (the data of
// CComboBox::InsertString for a combo without CBS_HASSTRINGS).
class BVQtComboBoxItem
{
public:
    virtual ~BVQtComboBoxItem() = default;
    // Adds the item to the combo box at the row.
    virtual void InsertInto(QComboBox* pCombo, int nIndex) = 0;
};

class CComboBox : public CWnd
{
    DECLARE_DYNCREATE(CComboBox)

public:
    CComboBox();
    ~CComboBox() override;

    int AddString(LPCSTR lpszString);
    // With CBS_HASSTRINGS the data is a zero-terminated UTF-8 text, without
    // it a BVQtComboBoxItem*.
    int InsertString(int nIndex, LPCSTR lpszString);
    int DeleteString(UINT nIndex);
    // First row after nStartAfter (no wrap) whose text is exactly the text.
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    // Wrapped search after nStartAfter; selects the row found.
    int SelectString(int nStartAfter, LPCSTR lpszString);
    // Selects the entry whose whole text equals the string (FindStringExact
    // from nStartAfter); without one the selection is cleared. Answers the
    // index or CB_ERR.
    int SelectStringExact(int nStartAfter, LPCSTR lpszString);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetDroppedState() const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int SetItemDataPtr(int nIndex, void* pData);
    // Copies at most nMaxLen - 1 bytes of the item's UTF-8 text (never
    // splitting a character) and a terminating zero; answers the bytes
    // copied, or CB_ERR for a bad index, a null buffer or no room.
    int GetLBText(int nIndex, LPSTR lpszText, int nMaxLen) const;
    void GetLBText(int nIndex, CString& rString) const;
    BOOL LimitText(int nMaxChars);
    void ResetContent();
    void EnableItem(int nIndex, BOOL bEnable);
    int SetItemHeight(int nIndex, UINT cyItemHeight);

    // The combo's widget, or null.
    QComboBox* GetComboWidget() const;

    // Virtual operations after those of CWnd.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual void DrawItem(LPDRAWITEMSTRUCT /*lpDrawItemStruct*/) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT /*lpMeasureItemStruct*/) {}
    virtual int CompareItem(LPCOMPAREITEMSTRUCT /*lpCompareItemStruct*/) { return 0; }
    virtual void DeleteItem(LPDELETEITEMSTRUCT /*lpDeleteItemStruct*/) {}

    void PreSubclassWidget() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCSTR lpszWindowName,
                      UINT nID) override;

    // Item data by the row of its item: rows follow insertions and
    // deletions, and a reset empties the table.
    std::map<int, DWORD_PTR> m_mapItemData;
    // Kept for callers that read it; GetCurSel answers the widget's
    // selection for every kind.
    int m_nEditCurSel = -1;

private:
    // The widget's kind tag ('Comb' or 'ComE'), else the object's.
    UINT KindTag() const;
};

} // namespace bv
