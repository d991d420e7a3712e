#include "Controls/ListCtrl.h"

#include "WinApi/WindowFunctions.h"

#include <QTableWidget>
#include <QVariant>

#include <cstring>

namespace bv {

IMPLEMENT_DYNCREATE(CListCtrl, CWnd)

BEGIN_MESSAGE_MAP(CListCtrl, CWnd)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace listctrl_detail {

CWnd* MakeListCtrl()
{
    return new CListCtrl;
}

const bool registered = [] {
    CWnd::RegisterWrapperFactory(ControlKind::LCtr, &MakeListCtrl);
    return true;
}();

bool IsRowSelected(const QTableWidget* pTable, int nRow)
{
    const QTableWidgetItem* pItem = pTable->item(nRow, 0);
    return pItem && pItem->isSelected();
}

// The first selected row from nFirst on, or -1.
int NextSelectedRow(const QTableWidget* pTable, int nFirst)
{
    for (int i = nFirst < 0 ? 0 : nFirst; i < pTable->rowCount(); ++i) {
        if (IsRowSelected(pTable, i))
            return i;
    }
    return -1;
}

} // namespace listctrl_detail

CListCtrl::CListCtrl()
{
    m_nKind = ControlKind::LCtr;
}

CListCtrl::~CListCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

QTableWidget* CListCtrl::GetTableWidget() const
{
    return qobject_cast<QTableWidget*>(m_pInnerWidget ? m_pInnerWidget : m_hWnd);
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysListView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    const BOOL bResult = Create(dwStyle, rect, pParentWnd, nID);
    if (bResult)
        ModifyStyleEx(0, dwExStyle, 0);
    return bResult;
}

int CListCtrl::GetItemCount() const
{
    QTableWidget* pTable = GetTableWidget();
    return pTable ? pTable->rowCount() : 0;
}

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < -1 || nItem > pTable->rowCount() || nItem == -1)
        return -1;
    pTable->insertRow(nItem);
    for (int c = 0; c < pTable->columnCount(); ++c)
        pTable->setItem(nItem, c, new QTableWidgetItem);
    SetItemText(nItem, 0, lpszItem);
    return nItem;
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    if (!pItem)
        return -1;
    return InsertItem(pItem->iItem, pItem->pszText);
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    pTable->removeRow(nItem);
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    QTableWidgetItem* pCell = pTable->item(nItem, nSubItem);
    if (!pCell)
        return FALSE;
    const QString text = QString::fromUtf8(lpszText ? lpszText : "");
    bool ok = false;
    const int nValue = text.toInt(&ok, 10);
    // A number is stored as one, so that it compares numerically.
    if (ok)
        pCell->setData(Qt::DisplayRole, nValue);
    else
        pCell->setText(text);
    return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem)
{
    if (!pItem)
        return FALSE;
    SetItemText(pItem->iItem, pItem->iSubItem, pItem->pszText);
    return TRUE;
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const
{
    QTableWidget* pTable = GetTableWidget();
    const QTableWidgetItem* pCell = pTable ? pTable->item(nItem, nSubItem) : nullptr;
    const QByteArray text = pCell ? pCell->text().toUtf8() : QByteArray();
    if (!lpszText)
        return static_cast<int>(text.size());
    if (nLen <= 0)
        return 0;
    int n = text.size() < nLen - 1 ? static_cast<int>(text.size()) : nLen - 1;
    if (n < text.size()) {
        // Never split a character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(lpszText, text.constData(), static_cast<size_t>(n));
    lpszText[n] = '\0';
    return n;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return 0;
    const QTableWidgetItem* pCell = pTable->item(nItem, 0);
    return pCell ? reinterpret_cast<DWORD_PTR>(pCell->data(Qt::UserRole).value<void*>()) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    QTableWidgetItem* pCell = pTable->item(nItem, 0);
    if (!pCell)
        return FALSE;
    pCell->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<void*>(dwData)));
    return TRUE;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    if (!(nMask & LVIS_SELECTED))
        return TRUE;
    const bool bSelect = (nState & LVIS_SELECTED) != 0;
    for (int c = 0; c < pTable->columnCount(); ++c) {
        if (QTableWidgetItem* pCell = pTable->item(nItem, c))
            pCell->setSelected(bSelect);
    }
    return TRUE;
}

UINT CListCtrl::GetSelectedCount() const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable)
        return 0;
    UINT n = 0;
    for (int i = 0; i < pTable->rowCount(); ++i) {
        if (listctrl_detail::IsRowSelected(pTable, i))
            ++n;
    }
    return n;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    QTableWidget* pTable = GetTableWidget();
    const int nRow = pTable ? listctrl_detail::NextSelectedRow(pTable, 0) : -1;
    return reinterpret_cast<POSITION>(static_cast<std::intptr_t>(nRow + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const auto nPos = reinterpret_cast<std::intptr_t>(pos);
    if (nPos <= 0)
        return -1;
    QTableWidget* pTable = GetTableWidget();
    // The position stands for row nPos - 1; the search goes on after it.
    const int nNext = pTable ? listctrl_detail::NextSelectedRow(pTable, static_cast<int>(nPos)) : -1;
    pos = reinterpret_cast<POSITION>(static_cast<std::intptr_t>(nNext + 1));
    return static_cast<int>(nPos - 1);
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nFlags != static_cast<int>(LVNI_SELECTED))
        return -1;
    return listctrl_detail::NextSelectedRow(pTable, nItem + 1);
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || !pFindInfo || !pFindInfo->psz)
        return -1;
    const Qt::MatchFlags flags = (pFindInfo->flags & LVFI_PARTIAL) ? Qt::MatchContains : Qt::MatchExactly;
    // The nearest matching row after the start, whatever order Qt lists the
    // cells in.
    int nFound = -1;
    for (const QTableWidgetItem* pCell : pTable->findItems(QString::fromUtf8(pFindInfo->psz), flags)) {
        const int nRow = pCell->row();
        if (nRow > nStart && (nFound == -1 || nRow < nFound))
            nFound = nRow;
    }
    return nFound;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare));
    return FALSE;
}

void CListCtrl::OnNcDestroy()
{
    for (int nKind : {LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE}) {
        if (SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nKind), 0) != 0)
            SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nKind), 0);
    }
    CWnd::OnNcDestroy();
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

} // namespace bv
