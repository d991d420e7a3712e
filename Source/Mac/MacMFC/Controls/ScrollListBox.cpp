/*
 * Draws a list whose rows are split at tabs into columns, with a text colour and an enabled state
 * per row and per column. Each row's item data points to a heap record owned by the m_records set;
 * the add and insert hooks attach records, the delete and reset hooks free them, and a row without
 * one is not drawn. Scrolls, keys and clicks are posted to the parent window, which also holds the
 * scroll bar. The check-box variant keeps its ticks in the Qt items, not in the records.
 */
#include "Controls/ScrollListBox.h"

#include "BVQtEvents.h"
#include "Controls/ScrollBar.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"

#include <QListWidget>
#include <QPointer>

#include <vector>

namespace bv {

IMPLEMENT_DYNCREATE(CScrollListBox, CListBox)
IMPLEMENT_DYNCREATE(CCheckScrollListBox, CScrollListBox)

BEGIN_MESSAGE_MAP(CScrollListBox, CListBox)
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_CREATE()
ON_MESSAGE(LB_SETTABSTOPS, OnSetTabStops)
ON_MESSAGE(LB_ADDSTRING, OnAddString)
ON_MESSAGE(LB_INSERTSTRING, OnInsertString)
ON_MESSAGE(LB_DELETESTRING, OnDeleteString)
ON_MESSAGE(LB_RESETCONTENT, OnResetContent)
ON_CONTROL_REFLECT(LBN_SELCHANGE, OnSelChange)
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace scrolllist_detail {

constexpr UINT kItemTextFormat = DT_VCENTER | DT_SINGLELINE | DT_EXTERNALLEADING;
// Applies to column text only; a list without tab stops draws its text from the row's left edge.
constexpr int kTextInset = 5;

// Scroll code for a key in the list.
UINT ScrollCodeOfKey(UINT nChar)
{
    switch (nChar) {
    case 0x21: // VK_PRIOR
        return SB_PAGEUP;
    case 0x22: // VK_NEXT
        return SB_PAGEDOWN;
    case 0x23: // VK_END
        return SB_BOTTOM;
    case 0x24: // VK_HOME
        return SB_TOP;
    case 0x28: // VK_DOWN
        return SB_LINEDOWN;
    // The Up key has no case of its own and is covered here.
    default:
        return SB_LINEUP;
    }
}

// The tab-separated pieces of a text.
std::vector<CString> SplitAtTabs(const CString& text)
{
    std::vector<CString> pieces;
    const char* p = text;
    const char* start = p;
    for (;; ++p) {
        // The closing zero ends a piece just as a tab does, so there is one piece more than there
        // are tabs: "a\t\tb" gives "a", "" and "b", and an empty text gives one empty piece.
        if (*p == '\t' || *p == '\0') {
            pieces.emplace_back(start, static_cast<int>(p - start));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return pieces;
}

} // namespace scrolllist_detail

// ---------------------------------------------------------------------------
// Construction and records

CScrollListBox::CScrollListBox() = default;

CScrollListBox::~CScrollListBox()
{
    m_pTabPositions.reset();
    m_pColumns.reset();
    // Rows of a widget that outlives the list must not keep pointers to
    // records freed here.
    if (QListWidget* pList = GetListWidget()) {
        // GetItemRecord recognises only pointers found in m_records, so this loop has to run
        // before the set is emptied. Item data that is not one of the list's records stays as it
        // is.
        for (int row = 0; row < pList->count(); ++row) {
            if (GetItemRecord(row))
                SetItemData(row, 0);
        }
    }
    // Walking the set, not the rows, also frees records that no row points to any more.
    for (ItemRecord* pRecord : m_records)
        delete pRecord;
    m_records.clear();
}

BOOL CScrollListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Both styles are added whatever the caller passes: DrawItem paints the rows itself and reads
    // their text back from the list.
    return CListBox::Create(dwStyle | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, rect, pParentWnd, nID);
}

CScrollListBox::ItemRecord* CScrollListBox::GetItemRecord(int nRow) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return nullptr;
    const DWORD_PTR data = GetItemData(nRow);
    // -1 is the error answer of GetItemData and 0 marks a row without a record.
    if (data == 0 || data == static_cast<DWORD_PTR>(-1))
        return nullptr;
    auto* pRecord = reinterpret_cast<ItemRecord*>(data);
    // Item data can be set to other values, so the pointer counts as a record only if the set
    // holds it. It is not dereferenced before that test.
    return m_records.count(pRecord) ? pRecord : nullptr;
}

BOOL CScrollListBox::AttachNewRecord(int nRow)
{
    auto* pRecord = new ItemRecord;
    pRecord->color = GetThemeColor(BV_THEME_TEXT);
    pRecord->enabled = TRUE;
    // Inserted before the row gets the pointer, since GetItemRecord and FreeRecord both ignore a
    // record that is not in the set.
    m_records.insert(pRecord);
    if (SetItemData(nRow, reinterpret_cast<DWORD_PTR>(pRecord)) == LB_ERR) {
        FreeRecord(pRecord);
        return FALSE;
    }
    return TRUE;
}

void CScrollListBox::FreeRecord(ItemRecord* pRecord)
{
    // Deletes only what the set still holds, so a second call with the same pointer does nothing.
    // The caller clears the row's item data.
    if (m_records.erase(pRecord))
        delete pRecord;
}

// ---------------------------------------------------------------------------
// Hooks

LRESULT CScrollListBox::OnInsertString(WPARAM wParam, LPARAM)
{
    // The row number arrives in wParam; the cast through INT_PTR keeps a negative one negative,
    // and it is then returned unchanged. This hook only attaches the record and does not pass the
    // message on.
    const int nRow = static_cast<int>(static_cast<INT_PTR>(wParam));
    if (nRow < 0)
        return nRow;
    if (ItemRecord* pOld = GetItemRecord(nRow)) {
        // A row keeps one record.
        (void)pOld;
        return nRow;
    }
    return AttachNewRecord(nRow) ? nRow : LB_ERR;
}

LRESULT CScrollListBox::OnAddString(WPARAM wParam, LPARAM lParam)
{
    // The default handling comes first because it supplies the index of the new row, which the
    // record is then attached to. A negative index is an error and goes back unchanged.
    const LRESULT nIndex = DefWindowProc(LB_ADDSTRING, wParam, lParam);
    if (nIndex < 0)
        return nIndex;
    const int nRow = static_cast<int>(nIndex);
    // A row that already has a record keeps it (no record is dropped).
    if (GetItemRecord(nRow))
        return nIndex;
    QListWidget* pList = GetListWidget();
    if (pList && nRow < pList->count())
        AttachNewRecord(nRow);
    return nIndex;
}

LRESULT CScrollListBox::OnDeleteString(WPARAM wParam, LPARAM)
{
    const int nRow = static_cast<int>(static_cast<INT_PTR>(wParam));
    // Only the record is released here; the row itself is not removed by this hook. A row without
    // a record answers LB_ERR.
    ItemRecord* pRecord = GetItemRecord(nRow);
    if (!pRecord)
        return LB_ERR;
    FreeRecord(pRecord);
    SetItemData(nRow, 0);
    return 0;
}

LRESULT CScrollListBox::OnResetContent(WPARAM, LPARAM)
{
    if (QListWidget* pList = GetListWidget()) {
        // Frees the records and clears the pointers to them, but leaves the rows themselves in
        // place.
        for (int row = 0; row < pList->count(); ++row) {
            if (ItemRecord* pRecord = GetItemRecord(row)) {
                FreeRecord(pRecord);
                SetItemData(row, 0);
            }
        }
    }
    return 0;
}

LRESULT CScrollListBox::OnSetTabStops(WPARAM wParam, LPARAM lParam)
{
    int nCount = static_cast<int>(static_cast<INT_PTR>(wParam));
    const int* pStops = reinterpret_cast<const int*>(lParam);
    // A negative count or a null array means no tab stops, which leaves a single column.
    if (nCount < 0 || !pStops)
        nCount = 0;
    m_nTabs = nCount;
    m_pTabPositions.reset();
    m_pColumns.reset();
    // n stops separate n + 1 columns, so there is always at least one column record.
    m_pColumns = std::make_unique<ColumnRecord[]>(static_cast<std::size_t>(nCount) + 1);
    if (nCount > 0) {
        m_pTabPositions = std::make_unique<int[]>(static_cast<std::size_t>(nCount));
        QWidget* hDlg = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
        for (int i = 0; i < nCount; ++i) {
            // The stop is put in both left and right, but only the mapped left is read back. The
            // positions are worked out once, here, and the drawing code uses them as they are.
            RECT rc{pStops[i], 0, pStops[i], 0};
            MapDialogRect(hDlg, &rc);
            m_pTabPositions[i] = rc.left;
        }
    }
    const COLORREF text = GetThemeColor(BV_THEME_TEXT);
    // Setting tab stops starts the columns afresh, so states given earlier through
    // SetColumnEnabled are lost and have to be set again afterwards.
    for (int j = 0; j <= nCount; ++j)
        m_pColumns[j] = ColumnRecord{text, TRUE};
    InvalidateList(FALSE);
    return 1;
}

void CScrollListBox::OnSelChange()
{
    // Goes out with wParam 0, the same value OnKeyDown sends for the Up key, and with the list's
    // own widget as lParam.
    PostToParent(WM_VSCROLL, 0, reinterpret_cast<LPARAM>(m_hWnd));
}

// ---------------------------------------------------------------------------
// Operations

void CScrollListBox::InvalidateList(BOOL bErase)
{
    if (m_hWnd)
        Invalidate(bErase);
}

void CScrollListBox::SetListStyle(UINT nFlags)
{
    // Replaces the whole style with the low 16 bits. The tests below read nFlags, not m_nStyle, so
    // higher bits still count for this one call.
    m_nStyle = nFlags & 0xFFFF;
    if (nFlags & SLB_NOREDRAW)
        return;
    const int nSel = GetCurSel();
    if (nSel != LB_ERR)
        InvalidateItem(nSel);
    // These flags can change the look of any row; for the others, redrawing the selected row is
    // enough.
    if (nFlags & (SLB_ITEMCOLOR | SLB_ENABLEDIFANY | SLB_ELLIPSIS))
        InvalidateList(FALSE);
}

void CScrollListBox::SetBkSysColor(int nIndex)
{
    // Used by OnEraseBkgnd only. DrawItem fills the rows with theme colours, so this one shows
    // where no row is painted.
    m_nBkSysColor = nIndex;
    InvalidateList(TRUE);
}

int CScrollListBox::SetColumnGap(int nGap)
{
    // -1 can only mean a refused gap, because the previous gap is never negative.
    if (nGap < 0)
        return -1;
    const int nPrevious = m_nColumnGap;
    m_nColumnGap = nGap;
    InvalidateList(FALSE);
    return nPrevious;
}

int CScrollListBox::SetColumnEnabled(int nColumn, BOOL bEnabled)
{
    // The upper bound is inclusive: two stops make columns 0, 1 and 2, and column 3 answers -1.
    if (nColumn < 0 || nColumn > m_nTabs)
        return -1;
    if (!m_pColumns) {
        // No tab stops yet: the one column gets its record now.
        m_pColumns = std::make_unique<ColumnRecord[]>(static_cast<std::size_t>(m_nTabs) + 1);
        const COLORREF text = GetThemeColor(BV_THEME_TEXT);
        for (int j = 0; j <= m_nTabs; ++j)
            m_pColumns[j] = ColumnRecord{text, TRUE};
    }
    m_pColumns[nColumn].enabled = bEnabled;
    InvalidateList(FALSE);
    return nColumn;
}

int CScrollListBox::SetItemEnabled(int nRow, BOOL bEnabled)
{
    ItemRecord* pRecord = GetItemRecord(nRow);
    if (!pRecord)
        return -1;
    pRecord->enabled = bEnabled;
    InvalidateItem(nRow);
    return nRow;
}

int CScrollListBox::GetItemEnabled(int nRow) const
{
    const ItemRecord* pRecord = GetItemRecord(nRow);
    // -1 stands for a row without a record. It is non-zero, so compare with it before using the
    // answer as a yes or no.
    return pRecord ? pRecord->enabled : -1;
}

int CScrollListBox::SetItemUserData(int nRow, INT_PTR value)
{
    ItemRecord* pRecord = GetItemRecord(nRow);
    if (!pRecord)
        return -1;
    pRecord->userValue = value;
    return 0;
}

INT_PTR CScrollListBox::GetItemUserData(int nRow) const
{
    const ItemRecord* pRecord = GetItemRecord(nRow);
    // A stored value of -1 cannot be told from a missing record.
    return pRecord ? pRecord->userValue : -1;
}

int CScrollListBox::SetItemText(int nRow, LPCSTR lpszText)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return -1;
    // The selection is noted before the text changes and set again afterwards. The row's record is
    // not touched, so its colour, enabled state and user value stay.
    const int nSel = GetCurSel();
    if (QListWidgetItem* pItem = pList->item(nRow))
        pItem->setText(QString::fromUtf8(lpszText ? lpszText : ""));
    InvalidateItem(nRow);
    if (nSel != LB_ERR)
        SetCurSel(nSel);
    InvalidateList(FALSE);
    return nRow;
}

void CScrollListBox::InvalidateItem(int nRow)
{
    if (!m_hWnd)
        return;
    CRect rc;
    if (GetItemRect(nRow, &rc) == LB_ERR)
        return;
    InvalidateRect(&rc, FALSE);
}

COLORREF CScrollListBox::GetItemTextColor(const ItemRecord* pRecord, int nColumn, BOOL bHighlighted) const
{
    // A disabled widget overrules every row, column and highlight colour.
    if (m_hWnd && !m_hWnd->isEnabled())
        return GetThemeColor(BV_THEME_DISABLED_TEXT);
    ColumnRecord column;
    if (m_pColumns && nColumn >= 0 && nColumn <= m_nTabs)
        column = m_pColumns[nColumn];
    else
        column = ColumnRecord{GetThemeColor(BV_THEME_TEXT), TRUE};
    ItemRecord item;
    if (pRecord)
        item = *pRecord;
    else
        item.color = column.color;

    COLORREF color = (m_nStyle & SLB_ITEMCOLOR) ? item.color : column.color;
    if (bHighlighted && !(m_nStyle & SLB_KEEPSELTEXT))
        color = GetThemeColor(BV_THEME_HIGHLIGHTED_TEXT);
    // Runs after the highlight step on purpose of order: with SLB_ITEMCOLOR, a row whose colour
    // differs from its column's keeps that colour even while highlighted. Only a row of the same
    // colour takes the highlighted text colour.
    if ((m_nStyle & SLB_ITEMCOLOR) && item.color != column.color)
        color = item.color;
    // For an enabled row in a disabled column, SLB_ENABLEDIFANY keeps the chosen colour; without
    // it both must be enabled, so the disabled colour is used.
    const bool bEnabled = (m_nStyle & SLB_ENABLEDIFANY) ? (item.enabled || column.enabled)
                                                        : (item.enabled && column.enabled);
    return bEnabled ? color : GetThemeColor(BV_THEME_DISABLED_TEXT);
}

CScrollBar* CScrollListBox::GetScrollBarCtrl(int nBar) const
{
    if (nBar != SB_VERT || !m_pParentWnd)
        return nullptr;
    // The bar is a child of the parent, found by its control ID. The result is null if that child
    // is absent or is not a CScrollBar.
    return dynamic_cast<CScrollBar*>(m_pParentWnd->GetDlgItem(IDC_SCROLLLIST_VSCROLL));
}

// ---------------------------------------------------------------------------
// Window handlers

int CScrollListBox::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CWnd::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CScrollListBox::OnDestroy()
{
    // The rows are cleared before the base class handles the destruction. Records still in
    // m_records after that are deleted by the destructor.
    ResetContent();
    CWnd::OnDestroy();
}

BOOL CScrollListBox::OnEraseBkgnd(CDC* pDC)
{
    if (!pDC)
        return 1;
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, static_cast<COLORREF>(GetSysColor(m_nBkSysColor)));
    return 1;
}

void CScrollListBox::PostToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pParent = m_pParentWnd;
    if (!pParent)
        return;
    // Delivered to the parent's handlers later; nothing happens when the
    // parent has gone meanwhile.
    QPointer<QWidget> parentWidget(pParent->m_hWnd);
    if (!parentWidget)
        return;
    PostTask([parentWidget, pParent, message, wParam, lParam] {
        // Two tests, because widget and window object can end separately: the QPointer turns null
        // when the widget is deleted, and the handle lookup shows whether pParent is still the
        // object bound to it. pParent must not be used before both have passed.
        if (!parentWidget || CWnd::FromHandlePermanent(parentWidget.data()) != pParent)
            return;
        pParent->WindowProc(message, wParam, lParam);
    });
}

void CScrollListBox::OnVScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    CWnd::OnVScroll(nSBCode, nPos, pScrollBar);
    // The code goes in the low word and the position in the high word: code 5 at position 10 is
    // sent as 0x000A0005.
    PostToParent(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(nSBCode), static_cast<WORD>(nPos)),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

void CScrollListBox::OnKeyDown(UINT nChar, UINT, UINT)
{
    SetDefaultProcessing(FALSE);
    // The bare scroll code leaves the high word, the position, at 0.
    PostToParent(WM_VSCROLL, scrolllist_detail::ScrollCodeOfKey(nChar), reinterpret_cast<LPARAM>(m_hWnd));
}

void CScrollListBox::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Set before the parent test, so it applies to a list without a parent too.
    SetDefaultProcessing(FALSE);
    if (!m_pParentWnd)
        return;
    CPoint pt = point;
    // The parent expects its own client coordinates, reached by way of the screen. With the list
    // at (20, 40) in the parent, a click at (5, 6) is posted as (25, 46). Each coordinate travels
    // as 16 bits, so the receiver has to read it as signed.
    ClientToScreen(&pt);
    m_pParentWnd->ScreenToClient(&pt);
    PostToParent(WM_LBUTTONDOWN, nFlags,
                 MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

// ---------------------------------------------------------------------------
// Drawing

void CScrollListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    if (!lpMeasureItemStruct)
        return;
    CDC* pDC = GetDC();
    if (!pDC)
        return;
    CFont* pOld = m_pFont ? pDC->SelectFont(m_pFont) : nullptr;
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    // The previous font goes back in before the context is released. Without m_pFont, the
    // context's own font is measured.
    if (m_pFont)
        pDC->SelectFont(pOld);
    ReleaseDC(pDC);
    // The height comes from the font alone, so all rows measure the same whatever their text.
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(tm.tmHeight);
    lpMeasureItemStruct->itemWidth = static_cast<UINT>(-1);
}

CString CScrollListBox::ShortenText(CDC* pDC, const CString& text, const CRect& rect) const
{
    CRect room = rect;
    room.right -= m_nColumnGap;
    room.NormalizeRect();
    if (room.IsRectEmpty())
        return CString();
    const int nRoom = room.Width();
    if (pDC->GetTextExtent(text).cx <= nRoom)
        return text;
    // Whole characters only: a multi-byte character is never cut.
    const QString source = QString::fromUtf8(static_cast<const char*>(text));
    QString prefix;
    bool bExceeded = false;
    for (int i = 0; i < source.size(); ++i) {
        prefix += source.at(i);
        if (source.at(i).isHighSurrogate() && i + 1 < source.size())
            prefix += source.at(++i);
        // Each step measures the prefix with its dots and stops at the first that is too wide. If
        // every character and dot is 10 wide and the room is 60, "abc..." still fits and "abcd..."
        // does not, so dropping the "d" gives "abc...". If even the first character is too much,
        // only the dots remain.
        const QByteArray probe = (prefix + QStringLiteral("...")).toUtf8();
        if (pDC->GetTextExtent(probe.constData(), static_cast<int>(probe.size())).cx > nRoom) {
            bExceeded = true;
            break;
        }
    }
    if (!bExceeded)
        return CString(prefix.toUtf8().constData());
    // Drop the last character (a surrogate pair counts as one).
    int nDrop = 1;
    if (prefix.size() >= 2 && prefix.at(prefix.size() - 1).isLowSurrogate() &&
        prefix.at(prefix.size() - 2).isHighSurrogate())
        nDrop = 2;
    prefix.chop(nDrop);
    return CString((prefix + QStringLiteral("...")).toUtf8().constData());
}

void CScrollListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct)
        return;
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    if (!pDC)
        return;

    if (!m_rectExclude.IsRectEmpty()) {
        CRect rcEx = m_rectExclude;
        // The clip region is in device coordinates, so the excluded rectangle is moved by the
        // viewport origin first.
        rcEx.OffsetRect(pDC->GetViewportOrg());
        CRect rcClip;
        pDC->GetClipBox(&rcClip);
        // A context without a clip box clips to the row.
        if (rcClip.IsRectEmpty())
            rcClip = CRect(lpDrawItemStruct->rcItem);
        // The strips to the left, right, below and above the hole together cover the clip box
        // except for the hole; their overlaps do no harm in a union. With clip (0, 0, 100, 50) and
        // hole (40, 10, 60, 30) they are (0, 0, 40, 50), (60, 0, 100, 50), (0, 30, 100, 50) and
        // (0, 0, 100, 10).
        const CRect parts[4] = {
            CRect(rcClip.left, rcClip.top, std::min(rcEx.left, rcClip.right), rcClip.bottom),
            CRect(std::max(rcEx.right, rcClip.left), rcClip.top, rcClip.right, rcClip.bottom),
            CRect(rcClip.left, std::max(rcEx.bottom, rcClip.top), rcClip.right, rcClip.bottom),
            CRect(rcClip.left, rcClip.top, rcClip.right, std::min(rcEx.top, rcClip.bottom)),
        };
        CRgn rgn;
        bool bFirst = true;
        for (const CRect& part : parts) {
            if (part.IsRectEmpty())
                continue;
            if (bFirst) {
                rgn.CreateRectRgnIndirect(&part);
                bFirst = false;
            } else {
                CRgn piece;
                piece.CreateRectRgnIndirect(&part);
                rgn.CombineRgn(&rgn, &piece, RGN_OR);
            }
        }
        // No strip is left when the hole covers the whole clip box; an empty region then keeps
        // everything from being drawn.
        if (bFirst)
            rgn.CreateRectRgn(0, 0, 0, 0);
        pDC->SelectClipRgn(&rgn);
    }

    // A change of focus alone repaints nothing.
    if (!(lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        return;
    const int nRow = static_cast<int>(lpDrawItemStruct->itemID);
    const ItemRecord* pRecord = GetItemRecord(nRow);
    if (!pRecord)
        return;

    // The context belongs to the caller, so its colours and background mode are put back at the
    // end.
    const COLORREF oldText = pDC->GetTextColor();
    const COLORREF oldBk = pDC->GetBkColor();
    const int oldMode = pDC->GetBkMode();

    const COLORREF normal = GetThemeColor(BV_THEME_LIST_BACKGROUND);
    const COLORREF selected = GetThemeColor(BV_THEME_HIGHLIGHT);
    const bool bListEnabled = !m_hWnd || m_hWnd->isEnabled();
    // A selected row is highlighted unless the list is disabled, or the row is disabled and
    // SLB_NOHILITEDISABLED is set.
    const BOOL bHighlighted = bListEnabled && (lpDrawItemStruct->itemState & ODS_SELECTED) &&
                              !(!pRecord->enabled && (m_nStyle & SLB_NOHILITEDISABLED));
    pDC->SetBkMode(OPAQUE);
    const COLORREF bk = bHighlighted ? selected : normal;
    pDC->SetBkColor(bk);
    CString text;
    GetText(nRow, text);
    const CRect rcItem(lpDrawItemStruct->rcItem);

    if (m_nTabs <= 0 || !m_pTabPositions) {
        pDC->FillSolidRect(&rcItem, bk);
        pDC->SetTextColor(GetItemTextColor(pRecord, 0, bHighlighted));
        CRect rc = rcItem;
        pDC->DrawText(text, &rc, scrolllist_detail::kItemTextFormat);
    } else {
        const int n = m_nTabs;
        const std::vector<CString> pieces = scrolllist_detail::SplitAtTabs(text);
        for (int j = 0; j <= n; ++j) {
            // A text with too few tabs leaves its last columns blank but still filled; pieces
            // beyond the last column are not drawn.
            const CString piece = j < static_cast<int>(pieces.size()) ? pieces[static_cast<std::size_t>(j)] : CString();
            // Stops at 50 and 120 in a row from 0 to 200 give the columns 0..50, 50..120 and
            // 120..200.
            CRect rcCol(j == 0 ? rcItem.left : m_pTabPositions[j - 1], rcItem.top,
                        j == n ? rcItem.right : m_pTabPositions[j], rcItem.bottom);
            pDC->FillSolidRect(&rcCol, bk);
            pDC->SetTextColor(GetItemTextColor(pRecord, j, bHighlighted));
            // Indented only after the fill, so the background still covers the full width of the
            // column.
            if (j == 0)
                rcCol.left += GetTextIndent();
            // The check column shows a round mark instead of its text. The mark needs a square: a
            // 60 by 20 column shrinks to 56 by 16 and keeps its left 16, while a 14 by 34 one
            // shrinks to 10 by 30 and uses the middle 10.
            if (j == m_nCheckColumn) {
                CRect sq = rcCol;
                sq.DeflateRect(2, 2);
                if (sq.Width() > sq.Height()) {
                    sq.right = sq.left + sq.Height();
                } else if (sq.Height() > sq.Width()) {
                    sq.top += (sq.Height() - sq.Width()) / 2;
                    sq.bottom = sq.top + sq.Width();
                }
                const COLORREF mark = GetThemeColor(BV_THEME_TEXT);
                CBrush brush(mark);
                CPen pen(PS_SOLID, 1, mark);
                CBrush* pOldBrush = pDC->SelectObject(&brush);
                CPen* pOldPen = pDC->SelectObject(&pen);
                pDC->Ellipse(&sq);
                // The old pen and brush must be back in the context before the local ones are
                // destroyed at the end of this block.
                pDC->SelectObject(pOldPen);
                pDC->SelectObject(pOldBrush);
                continue;
            }
            const CString shown = (m_nStyle & SLB_ELLIPSIS) ? ShortenText(pDC, piece, rcCol) : piece;
            CRect rcText = rcCol;
            rcText.left += scrolllist_detail::kTextInset;
            pDC->DrawText(shown, &rcText, scrolllist_detail::kItemTextFormat);
            if (m_nColumnGap > 0) {
                // Wipes the gap to the left of this column, where the previous column's text may
                // have run in; with a gap of 8 and a column starting at 50 that is 42..50. It
                // works because the columns are drawn from left to right.
                int nStart = rcCol.left - m_nColumnGap;
                if (nStart < 1)
                    nStart = 0;
                const CRect strip(nStart, rcCol.top, rcCol.left, rcCol.bottom);
                if (!strip.IsRectEmpty())
                    pDC->FillSolidRect(&strip, bk);
            }
        }
    }

    pDC->SetTextColor(oldText);
    pDC->SetBkColor(oldBk);
    pDC->SetBkMode(oldMode);
}

// ---------------------------------------------------------------------------
// CCheckScrollListBox

CCheckScrollListBox::CCheckScrollListBox() = default;
CCheckScrollListBox::~CCheckScrollListBox() = default;

LRESULT CCheckScrollListBox::OnInsertString(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CScrollListBox::OnInsertString(wParam, lParam);
    const int nRow = static_cast<int>(static_cast<INT_PTR>(wParam));
    QListWidget* pList = GetListWidget();
    if (pList && nRow >= 0 && nRow < pList->count()) {
        // QListWidget reports itemChanged through its model, so blocking the model keeps a tick
        // set by code from looking like one made by the user. The check state also gives the row
        // its box.
        SignalBlocker block(pList->model());
        pList->item(nRow)->setCheckState(Qt::Unchecked);
    }
    return result;
}

BOOL CCheckScrollListBox::GetCheck(int nRow) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return FALSE;
    // A partially checked item counts as unchecked, here and in GetCheckedCount.
    return pList->item(nRow)->checkState() == Qt::Checked ? TRUE : FALSE;
}

void CCheckScrollListBox::SetCheck(int nRow, BOOL bCheck)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return;
    SignalBlocker block(pList->model());
    pList->item(nRow)->setCheckState(bCheck ? Qt::Checked : Qt::Unchecked);
}

int CCheckScrollListBox::GetCheckedCount() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return 0;
    int nCount = 0;
    for (int row = 0; row < pList->count(); ++row) {
        if (pList->item(row)->checkState() == Qt::Checked)
            ++nCount;
    }
    return nCount;
}

void CCheckScrollListBox::EnableCheck(int nRow, BOOL bEnable)
{
    // The flag governs only what the user can do; SetCheck still changes the row's tick.
    SetItemFlag(Qt::ItemIsUserCheckable, nRow, bEnable);
}

void CCheckScrollListBox::SetItemFlag(int nFlag, int nRow, BOOL bOn)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nRow < 0 || nRow >= pList->count())
        return;
    SignalBlocker block(pList->model());
    QListWidgetItem* pItem = pList->item(nRow);
    const Qt::ItemFlags flag = Qt::ItemFlags(nFlag);
    // Only the given flag changes; the item's other flags are carried over.
    pItem->setFlags(bOn ? (pItem->flags() | flag) : (pItem->flags() & ~flag));
}

} // namespace bv
