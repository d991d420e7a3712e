#include "Controls/ListBox.h"

#include "WinApi/WindowFunctions.h"

#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>

#include <algorithm>
#include <string_view>

namespace bv {

IMPLEMENT_DYNCREATE(CListBox, CWnd)

namespace listbox_detail {

CWnd* MakeListBox()
{
    return new CListBox;
}

const bool registered = [] {
    CWnd::RegisterWrapperFactory(ControlKind::LBox, &MakeListBox);
    return true;
}();

constexpr char kCaretProperty[] = "LBCI";

DWORD_PTR ItemValue(const QListWidgetItem* pItem)
{
    return reinterpret_cast<DWORD_PTR>(pItem->data(Qt::UserRole).value<void*>());
}

} // namespace listbox_detail

CListBox::CListBox()
{
    m_nKind = ControlKind::LBox;
}

CListBox::~CListBox()
{
    const QPointer<QListWidget> pList = GetListWidget();
    if (m_hWnd)
        DestroyWindow();
    if (m_pDelegate) {
        // A list that outlives this object must not paint through it.
        if (pList && pList->itemDelegate() == m_pDelegate)
            pList->setItemDelegate(new QStyledItemDelegate(pList));
        delete m_pDelegate;
        m_pDelegate = nullptr;
    }
    m_arrTabStops.clear();
}

QListWidget* CListBox::GetListWidget() const
{
    return qobject_cast<QListWidget*>(m_pInnerWidget ? m_pInnerWidget : m_hWnd);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::OnWidgetAttached()
{
    if (m_nAttachCount <= 0)
        CWnd::OnWidgetAttached();
}

int CListBox::AddString(LPCSTR lpszItem)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    // Without strings the data is a value, not a text to sort by.
    if (!(GetStyle() & LBS_SORT) || !m_bHasStrings || !lpszItem)
        return InsertString(pList->count(), lpszItem);

    // Byte order of the UTF-8 forms; equal texts go after existing ones.
    const std::string_view text(lpszItem);
    int lo = 0;
    int n = pList->count();
    while (n > 0) {
        const int half = n / 2;
        const int mid = lo + half;
        const QByteArray other = pList->item(mid)->text().toUtf8();
        if (text.compare(std::string_view(other.constData(), static_cast<size_t>(other.size()))) < 0) {
            n = half;
        } else {
            lo = mid + 1;
            n = n - half - 1;
        }
    }
    return InsertString(lo, lpszItem);
}

int CListBox::InsertString(int nIndex, LPCSTR lpszItem)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < -1 || nIndex > pList->count())
        return LB_ERR;
    if (m_bHasStrings && !lpszItem)
        return LB_ERR;
    auto* pItem = new QListWidgetItem;
    SignalBlocker blocker(pList);
    pList->insertItem(nIndex == -1 ? pList->count() : nIndex, pItem);
    if (m_bHasStrings)
        pItem->setText(QString::fromUtf8(lpszItem));
    else
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(const_cast<char*>(lpszItem))));
    const int nRow = pList->row(pItem);
    OnInsertString(static_cast<WPARAM>(nRow), 0);
    return nRow;
}

int CListBox::DeleteString(UINT nIndex)
{
    QListWidget* pList = GetListWidget();
    if (!pList || pList->count() == 0 || nIndex >= static_cast<UINT>(pList->count()))
        return LB_ERR;
    OnDeleteString(nIndex, 0);
    // The hook may have changed the list.
    if (nIndex < static_cast<UINT>(pList->count()))
        delete pList->takeItem(static_cast<int>(nIndex));
    return pList->count();
}

void CListBox::ResetContent()
{
    OnResetContent(0, 0);
    SetCurSel(-1);
    if (QListWidget* pList = GetListWidget())
        pList->clear();
}

int CListBox::GetCount() const
{
    QListWidget* pList = GetListWidget();
    return pList ? pList->count() : 0;
}

int CListBox::GetCurSel() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    const QList<QListWidgetItem*> selected = pList->selectedItems();
    return selected.size() == 1 ? pList->row(selected.first()) : LB_ERR;
}

int CListBox::SetCurSel(int nSelect)
{
    QListWidget* pList = GetListWidget();
    if (!pList || !m_pInnerWidget || pList->count() == 0)
        return LB_ERR;
    if (nSelect < -1 || nSelect >= pList->count())
        return LB_ERR;
    SignalBlocker blocker(pList);
    if (nSelect == -1)
        pList->clearSelection();
    pList->setCurrentRow(nSelect);
    return 0;
}

int CListBox::GetSel(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    return pList->item(nIndex)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int nIndex, BOOL bSelect)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < -1 || nIndex >= pList->count())
        return LB_ERR;
    SignalBlocker blocker(pList);
    const int nFirst = nIndex == -1 ? 0 : nIndex;
    const int nLast = nIndex == -1 ? pList->count() - 1 : nIndex;
    for (int i = nFirst; i <= nLast; ++i)
        pList->item(i)->setSelected(bSelect != FALSE);
    return 1;
}

int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem)
{
    if (nLastItem < nFirstItem)
        return 0;
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    SignalBlocker blocker(pList);
    const int nEnd = std::min(nLastItem, pList->count() - 1);
    for (int i = std::max(nFirstItem, 0); i <= nEnd; ++i) {
        QListWidgetItem* pItem = pList->item(i);
        if (!pItem)
            return LB_ERR;
        pItem->setSelected(bSelect != FALSE);
    }
    return nLastItem - nFirstItem + 1;
}

int CListBox::GetSelCount() const
{
    QListWidget* pList = GetListWidget();
    return pList ? static_cast<int>(pList->selectedItems().size()) : 0;
}

int CListBox::GetSelItems(int nMaxItems, int* rgIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    int nWritten = 0;
    for (int i = 0; i < pList->count() && nWritten < nMaxItems; ++i) {
        if (pList->item(i)->isSelected()) {
            if (!rgIndex)
                return LB_ERR;
            rgIndex[nWritten++] = i;
        }
    }
    return nWritten;
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return;
    rString = pList->item(nIndex)->text();
}

int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndexStart < -1 || nIndexStart > pList->count() || !lpszFind)
        return LB_ERR;
    const QString text = QString::fromUtf8(lpszFind);
    for (int i = std::max(nIndexStart, 0); i < pList->count(); ++i) {
        if (pList->item(i)->text() == text)
            return i;
    }
    return LB_ERR;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return static_cast<DWORD_PTR>(-1);
    return listbox_detail::ItemValue(pList->item(nIndex));
}

DWORD_PTR CListBox::GetOwnerDrawItemData(int nIndex) const
{
    return GetItemData(nIndex);
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    pList->item(nIndex)->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<void*>(dwItemData)));
    return 0;
}

int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || !lpRect || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    const QRect r = pList->visualItemRect(pList->item(nIndex));
    lpRect->left = r.left();
    lpRect->top = r.top();
    lpRect->right = r.right();
    lpRect->bottom = r.bottom();
    return 0;
}

int CListBox::GetItemHeight(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    return pList->visualItemRect(pList->item(nIndex)).height();
}

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    QListWidget* pList = GetListWidget();
    QListWidgetItem* pItem = pList ? pList->item(nIndex) : nullptr;
    if (!pItem)
        return LB_ERR;
    pItem->setSizeHint(QSize(10, static_cast<int>(cyItemHeight)));
    return 1;
}

int CListBox::GetTopIndex() const
{
    QListWidget* pList = GetListWidget();
    QListWidgetItem* pItem = pList ? pList->itemAt(0, 0) : nullptr;
    return pItem ? pList->row(pItem) : LB_ERR;
}

int CListBox::SetTopIndex(int nIndex)
{
    QListWidget* pList = GetListWidget();
    QListWidgetItem* pItem = pList ? pList->item(nIndex) : nullptr;
    if (!pItem)
        return LB_ERR;
    SignalBlocker blocker(pList);
    pList->scrollToItem(pItem, QAbstractItemView::EnsureVisible);
    return 0;
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    bOutside = FALSE;
    QListWidget* pList = GetListWidget();
    QListWidgetItem* pItem = pList ? pList->itemAt(pt.x, pt.y) : nullptr;
    return pItem ? static_cast<UINT>(pList->row(pItem)) : static_cast<UINT>(LB_ERR);
}

int CListBox::GetCaretIndex() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    bool ok = false;
    const int nCaret = pList->property(listbox_detail::kCaretProperty).toInt(&ok);
    return ok ? nCaret : pList->currentRow();
}

int CListBox::SetCaretIndex(int nIndex, BOOL)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    pList->setProperty(listbox_detail::kCaretProperty, nIndex);
    return 0;
}

BOOL CListBox::SetTabStops(int nTabStops, int* rgTabStops)
{
    m_arrTabStops.clear();
    if (rgTabStops && nTabStops > 0)
        m_arrTabStops.assign(rgTabStops, rgTabStops + nTabStops);
    return static_cast<BOOL>(OnSetTabStops(static_cast<WPARAM>(nTabStops), reinterpret_cast<LPARAM>(rgTabStops)));
}

int CListBox::GetTabStopCount() const
{
    return static_cast<int>(m_arrTabStops.size());
}

void CListBox::GetTabStops(int nTabStops, int* rgTabStops) const
{
    if (!rgTabStops || nTabStops < 0 || nTabStops > GetTabStopCount())
        return;
    std::copy_n(m_arrTabStops.begin(), nTabStops, rgTabStops);
}

void CListBox::InstallItemDelegate()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    auto* pDelegate = new BVQtListBoxDelegate(this);
    pList->setItemDelegate(pDelegate);
    delete m_pDelegate;
    m_pDelegate = pDelegate;
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CWnd* pOuter = m_pOuterWidget ? CWnd::FromHandle(m_pOuterWidget) : nullptr;
    if (pOuter && pOuter != this)
        pOuter->OnDrawItem(GetDlgCtrlID(), lpDrawItemStruct);
}

int CListBox::VKeyToItem(UINT, UINT)
{
    SetDefaultProcessing(FALSE);
    return 0;
}

int CListBox::CharToItem(UINT, UINT)
{
    SetDefaultProcessing(FALSE);
    return 0;
}

LRESULT CListBox::OnSetTabStops(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnAddString(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnInsertString(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnDeleteString(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnResetContent(WPARAM, LPARAM)
{
    return 0;
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        return TRUE;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
        const UINT nKey = LOWORD(wParam);
        const UINT nCaret = HIWORD(wParam);
        const int nResult = message == WM_VKEYTOITEM ? VKeyToItem(nKey, nCaret) : CharToItem(nKey, nCaret);
        if (pResult)
            *pResult = static_cast<LRESULT>(nResult);
        return TRUE;
    }
    case WM_COMPAREITEM: {
        const int nResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = nResult;
        return TRUE;
    }
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
}

} // namespace bv
