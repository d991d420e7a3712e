#include "Controls/ComboBox.h"

#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

#include <cstring>

namespace bv {

IMPLEMENT_DYNCREATE(CComboBox, CWnd)

namespace combobox_detail {

CWnd* MakeComboBox()
{
    return new CComboBox;
}

const bool registered = [] {
    CWnd::RegisterWrapperFactory(ControlKind::Comb, &MakeComboBox);
    CWnd::RegisterWrapperFactory(ControlKind::ComE, &MakeComboBox);
    return true;
}();

// Length of the longest prefix of the text that fits nMax bytes and ends
// on a character boundary.
int Utf8PrefixLength(const QByteArray& text, int nMax)
{
    int n = text.size() < nMax ? static_cast<int>(text.size()) : nMax;
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    return n;
}

} // namespace combobox_detail

CComboBox::CComboBox()
{
    m_nKind = ControlKind::Comb;
}

CComboBox::~CComboBox()
{
    if (m_hWnd)
        DestroyWindow();
    m_mapItemData.clear();
}

QComboBox* CComboBox::GetComboWidget() const
{
    return qobject_cast<QComboBox*>(m_pInnerWidget ? m_pInnerWidget : m_hWnd);
}

UINT CComboBox::KindTag() const
{
    ControlID cid;
    if (m_hWnd && GetControlID(m_hWnd, cid) == 0)
        return cid.kind;
    return m_nKind;
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("COMBOBOX", nullptr, dwStyle | CBS_HASSTRINGS, rect, pParentWnd, nID);
}

BOOL CComboBox::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pCombo = new QComboBox(pParentWidget);
    pCombo->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    m_pInnerWidget = pCombo;
    m_nKind = ControlKind::Comb;
    return TRUE;
}

void CComboBox::PreSubclassWidget()
{
    CWnd::PreSubclassWidget();
}

int CComboBox::AddString(LPCSTR lpszString)
{
    return InsertString(GetCount(), lpszString);
}

int CComboBox::InsertString(int nIndex, LPCSTR lpszString)
{
    QComboBox* pCombo = GetComboWidget();
    const int nCount = GetCount();
    if (nIndex < 0 || nIndex > nCount)
        return CB_ERR;
    const bool bHasStrings = (GetStyle() & CBS_HASSTRINGS) != 0;
    const UINT nKind = KindTag();
    if ((nKind != ControlKind::Comb && nKind != ControlKind::ComE) || !pCombo || !lpszString)
        return CB_ERR;

    // Rows at and after the insertion move down by one, their data with them.
    auto shiftData = [this, nIndex] {
        std::map<int, DWORD_PTR> shifted;
        for (const auto& [nRow, value] : m_mapItemData)
            shifted[nRow >= nIndex ? nRow + 1 : nRow] = value;
        m_mapItemData.swap(shifted);
    };

    if (bHasStrings) {
        SignalBlocker blocker(pCombo);
        pCombo->insertItem(nIndex, QIcon(), QString::fromUtf8(lpszString), QVariant());
        shiftData();
        return nIndex;
    }

    auto* pItem = reinterpret_cast<BVQtComboBoxItem*>(const_cast<char*>(lpszString));
    pItem->InsertInto(pCombo, nIndex);
    if (pCombo->count() > nCount)
        shiftData();
    if (IsWindow(m_hWnd) && nIndex <= pCombo->count())
        m_mapItemData[nIndex] = reinterpret_cast<DWORD_PTR>(pItem);
    return nIndex;
}

int CComboBox::DeleteString(UINT nIndex)
{
    QComboBox* pCombo = GetComboWidget();
    const int nCount = GetCount();
    if (nCount > 0 && nIndex >= static_cast<UINT>(nCount))
        return CB_ERR;
    const UINT nKind = KindTag();
    if ((nKind != ControlKind::Comb && nKind != ControlKind::ComE) || !pCombo)
        return CB_ERR;
    {
        SignalBlocker blocker(pCombo);
        pCombo->removeItem(static_cast<int>(nIndex));
    }
    if (pCombo->count() < nCount) {
        const int nRemoved = static_cast<int>(nIndex);
        std::map<int, DWORD_PTR> shifted;
        for (const auto& [nRow, value] : m_mapItemData) {
            if (nRow != nRemoved)
                shifted[nRow > nRemoved ? nRow - 1 : nRow] = value;
        }
        m_mapItemData.swap(shifted);
    }
    return pCombo->count();
}

int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const
{
    QComboBox* pCombo = GetComboWidget();
    if (nIndexStart < -1 || !lpszFind || !pCombo)
        return CB_ERR;
    const QByteArray find(lpszFind);
    for (int i = nIndexStart + 1; i < pCombo->count(); ++i) {
        if (pCombo->itemText(i).toUtf8() == find)
            return i;
    }
    return CB_ERR;
}

int CComboBox::SelectStringExact(int nStartAfter, LPCSTR lpszString)
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo)
        return CB_ERR;
    const int nIndex = FindStringExact(nStartAfter, lpszString);
    SignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(nIndex == CB_ERR ? -1 : nIndex);
    return nIndex;
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString)
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo || !lpszString)
        return CB_ERR;
    const int nCount = pCombo->count();
    if (nStartAfter < -1 || nStartAfter > nCount - 1)
        return CB_ERR;
    const QString text = QString::fromUtf8(lpszString);
    for (int k = 1; k <= nCount; ++k) {
        const int i = (nStartAfter + k) % nCount;
        if (pCombo->itemText(i) == text) {
            SignalBlocker blocker(pCombo);
            pCombo->setCurrentIndex(i);
            return i;
        }
    }
    return CB_ERR;
}

int CComboBox::GetCount() const
{
    QComboBox* pCombo = GetComboWidget();
    return pCombo ? pCombo->count() : 0;
}

int CComboBox::GetCurSel() const
{
    // An editable combo answers its real selection too.
    QComboBox* pCombo = GetComboWidget();
    return pCombo ? pCombo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect)
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo || nSelect < -1 || nSelect >= pCombo->count())
        return CB_ERR;
    SignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(nSelect);
    return nSelect;
}

int CComboBox::GetDroppedState() const
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo)
        return 0;
    QAbstractItemView* pView = pCombo->view();
    return (pView && pView->isVisible()) ? 1 : 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    constexpr DWORD_PTR kNoData = 0xFFFFFFFFu;
    if (!IsWindow(m_hWnd) || nIndex < 0 || nIndex >= GetCount())
        return kNoData;
    auto it = m_mapItemData.find(nIndex);
    return it == m_mapItemData.end() ? kNoData : it->second;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    if (!IsWindow(m_hWnd) || nIndex < 0 || nIndex > GetCount())
        return CB_ERR;
    m_mapItemData[nIndex] = dwItemData;
    return 1;
}

int CComboBox::SetItemDataPtr(int nIndex, void* pData)
{
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}

int CComboBox::GetLBText(int nIndex, LPSTR lpszText, int nMaxLen) const
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count() || !lpszText || nMaxLen <= 0)
        return CB_ERR;
    const QByteArray text = pCombo->itemText(nIndex).toUtf8();
    const int n = combobox_detail::Utf8PrefixLength(text, nMaxLen - 1);
    std::memcpy(lpszText, text.constData(), static_cast<size_t>(n));
    lpszText[n] = '\0';
    return n;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    QComboBox* pCombo = GetComboWidget();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count()) {
        rString.Empty();
        return;
    }
    rString = pCombo->itemText(nIndex);
}

BOOL CComboBox::LimitText(int nMaxChars)
{
    QComboBox* pCombo = GetComboWidget();
    QLineEdit* pEdit = pCombo ? pCombo->lineEdit() : nullptr;
    if (!pEdit)
        return FALSE;
    // 0 (or less) lifts the limit.
    constexpr int kNoLimit = 32767;
    pEdit->setMaxLength(nMaxChars > 0 ? nMaxChars : kNoLimit);
    return TRUE;
}

void CComboBox::ResetContent()
{
    QComboBox* pCombo = GetComboWidget();
    if (pCombo) {
        SignalBlocker blocker(pCombo);
        pCombo->setCurrentIndex(-1);
        pCombo->clear();
    }
    m_mapItemData.clear();
}

void CComboBox::EnableItem(int nIndex, BOOL bEnable)
{
    QComboBox* pCombo = GetComboWidget();
    auto* pModel = pCombo ? qobject_cast<QStandardItemModel*>(pCombo->model()) : nullptr;
    if (!pModel)
        return;
    if (QStandardItem* pItem = pModel->item(nIndex, 0))
        pItem->setEnabled(bEnable != FALSE);
}

int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    if (nIndex != -1)
        return CB_ERR;
    RECT rect{0, 0, 0, 0};
    GetWindowRect(&rect);
    rect.bottom += static_cast<LONG>(cyItemHeight);
    bv::MoveWindow(m_hWnd, &rect);
    return 0;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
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
