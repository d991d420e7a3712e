// The CWnd operations that act on the window's widget.
#include "WndOperations.h"

#include "AfxExceptions.h"
#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"
#include "Wnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bv {

namespace wnd_operations {

// One capture pointer for the whole process, returned by reference so that callers can assign it.
// It does not own the window.
CWnd*& CaptureSlot()
{
    static CWnd* pCapture = nullptr;
    return pCapture;
}

// Built empty on first use, so UpdateData finds no create hook until SetDataExchangeHooks has been
// called.
DataExchangeHooks& ExchangeHooks()
{
    static DataExchangeHooks hooks;
    return hooks;
}

// The kind tag of a control's widget, else the object's own.
UINT KindOf(const CWnd* pWnd)
{
    // GetControlID signals success with 0. A widget without a readable tag therefore falls back to
    // m_nKind, as does an object without a widget.
    ControlID id;
    if (pWnd->m_hWnd && GetControlID(pWnd->m_hWnd, id) == 0)
        return id.kind;
    return pWnd->m_nKind;
}

// Buttons are stored under id and kind together, so an id alone needs up to three lookups. The
// order matters if an id is used twice: a check box is found before a radio button, and that
// before a push button.
QAbstractButton* FindButton(QWidget* pParent, int nID)
{
    if (!pParent)
        return nullptr;
    for (const UINT kind : {ControlKind::CBox, ControlKind::RBut, ControlKind::Bton}) {
        QWidget* pFound = nullptr;
        const ControlID id{static_cast<std::uint32_t>(nID), kind};
        // The first widget found ends the search. The cast can still yield null if it is not a
        // button class, so callers have to test the result.
        if (FindDlgItem(pParent, id, pFound) == 0 && pFound)
            return qobject_cast<QAbstractButton*>(pFound);
    }
    return nullptr;
}

void NotAWindowReport()
{
    std::fputs("CWnd::ShowWindow() : not a window\n", stdout);
    // Flushes at once so that the line is not held back in the stdout buffer.
    std::fflush(stdout);
}

} // namespace wnd_operations

// Hands back the hooks that were active before, so a caller can install its own for a while and
// then restore them.
DataExchangeHooks SetDataExchangeHooks(const DataExchangeHooks& hooks)
{
    return std::exchange(wnd_operations::ExchangeHooks(), hooks);
}

// ---------------------------------------------------------------------------
// Texts and buttons

void CWnd::GetWindowText(CString& rString) const
{
    // Without a widget, or with a kind not listed below, rString keeps its old content. Callers
    // that need an empty default must clear it themselves.
    QWidget* pWidget = m_hWnd;
    if (!pWidget)
        return;
    // Top-level framework windows are settled first, because their text is the window title and no
    // control kind applies.
    if (IsFrameworkWindow(pWidget)) {
        rString = pWidget->windowTitle();
        return;
    }
    const UINT kind = wnd_operations::KindOf(this);
    if (kind == ControlKind::Bton) {
        // The tag only says what the widget should be. The cast checks the real class, and a
        // mismatch leaves the string alone.
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            rString = pButton->text();
    } else if (kind == ControlKind::Comb || kind == ControlKind::ComE) {
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            rString = pCombo->currentText();
    } else if (kind == ControlKind::Edit) {
        if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
            rString = pEdit->text();
    } else if (kind == ControlKind::GBox) {
        if (auto* pBox = qobject_cast<QGroupBox*>(pWidget))
            rString = pBox->title();
    } else if (kind == ControlKind::STTC) {
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            rString = pLabel->text();
    }
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    QWidget* pWidget = m_hWnd;
    if (!pWidget)
        return;
    // A null pointer is treated as an empty text, so it clears the widget. The bytes are taken as
    // UTF-8.
    const QString text = QString::fromUtf8(lpszString ? lpszString : "");
    // Created before the first change and held until return, so it spans whichever setter runs
    // below.
    SignalBlocker blocker(pWidget);
    if (IsFrameworkWindow(pWidget)) {
        pWidget->setWindowTitle(text);
        return;
    }
    const UINT kind = wnd_operations::KindOf(this);
    if (kind == ControlKind::Bton || kind == ControlKind::CBox) {
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
            pButton->setText(text);
    } else if (kind == ControlKind::ComE) {
        // For an editable combo box Qt puts the text in the edit field, whether or not the list
        // contains it.
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
            pCombo->setCurrentText(text);
    } else if (kind == ControlKind::Edit) {
        if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
            pEdit->setText(text);
    } else if (kind == ControlKind::GBox) {
        if (auto* pBox = qobject_cast<QGroupBox*>(pWidget))
            pBox->setTitle(text);
    } else if (kind == ControlKind::STTC) {
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
            pLabel->setText(text);
    }
}

// Returns the length, so 0 stands for both an empty text and a missing child. In the second case
// rString is not touched.
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    CWnd* pChild = GetDlgItem(nID);
    if (!pChild)
        return 0;
    pChild->GetWindowText(rString);
    return rString.GetLength();
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL) const
{
    CString text;
    CWnd* pChild = GetDlgItem(nID);
    // Success means only that the control exists, not that its text is a number: "abc" gives 0
    // with TRUE.
    if (lpTrans)
        *lpTrans = pChild ? TRUE : FALSE;
    if (!pChild)
        return 0;
    pChild->GetWindowText(text);
    // The text is read as signed and then converted, so "-5" returns 4294967291. A caller that
    // expects negative values has to cast back to int.
    return static_cast<UINT>(std::atoi(text));
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    if (CWnd* pChild = GetDlgItem(nID))
        pChild->SetWindowText(lpszString);
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL)
{
    CString text;
    // Written as signed, matching the reading in GetDlgItemInt: 4294967295 appears as "-1".
    text.Format("%d", static_cast<int>(nValue));
    SetDlgItemText(nID, text);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck)
{
    // Only 0 and 1 are accepted; a higher value leaves the button as it is.
    if (nCheck > 1)
        return;
    if (QAbstractButton* pButton = wnd_operations::FindButton(m_hWnd, nIDButton))
        pButton->setChecked(nCheck != 0);
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const
{
    QAbstractButton* pButton = wnd_operations::FindButton(m_hWnd, nIDButton);
    // 2 means that no such button was found, so compare the result with 1 instead of testing for
    // nonzero.
    if (!pButton)
        return 2;
    return pButton->isChecked() ? 1 : 0;
}

// Goes through the id range and sets each radio button to whether it is the chosen one. For 10 to
// 12 with 11 chosen, 10 is turned off, 11 on and 12 off.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    if (!IsWindow(m_hWnd))
        return;
    for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID) {
        QWidget* pFound = nullptr;
        // Gaps in the id range are normal, so an id without a radio button is skipped.
        if (FindDlgItem(m_hWnd, ControlID{static_cast<std::uint32_t>(nID), ControlKind::RBut}, pFound) != 0)
            continue;
        if (auto* pButton = qobject_cast<QAbstractButton*>(pFound))
            pButton->setChecked(nID == nIDCheckButton);
        if (nID == nIDLastButton)
            break; // no overflow past INT_MAX
    }
}

// ---------------------------------------------------------------------------
// Showing, enabling, focus, capture

BOOL CWnd::ShowWindow(int nCmdShow)
{
    // The return value tells whether the mode was served, not whether the window was visible
    // before.
    QWidget* pWidget = m_hWnd;
    // A handle that fails the test is reported, but only a null one stops the call.
    if (!IsWindow(pWidget))
        wnd_operations::NotAWindowReport();
    if (!pWidget)
        return FALSE;
    const bool bFramework = IsFrameworkWindow(pWidget);
    switch (nCmdShow) {
    case 0:
        pWidget->setVisible(false);
        return TRUE;
    case 1:
    case 5:
        pWidget->setVisible(true);
        return TRUE;
    case 2:
        // Minimising and maximising apply to framework windows only; a child control is refused
        // and stays unchanged.
        if (!bFramework)
            return FALSE;
        pWidget->setVisible(true);
        pWidget->showMinimized();
        return TRUE;
    case 3:
        if (!bFramework)
            return FALSE;
        // Remembers the rectangle before maximising. Mode 9 moves the window back to it, so this
        // has to precede showMaximized.
        if (IsWindow(pWidget))
            GetWindowRect(&m_rectNormal);
        pWidget->showMaximized();
        return TRUE;
    case 4:
    case 8:
        pWidget->setVisible(true);
        // A framework window is activated after it is shown, while a control gives up its keyboard
        // focus instead.
        if (bFramework)
            pWidget->activateWindow();
        else
            pWidget->clearFocus();
        return TRUE;
    case 6:
        if (!bFramework)
            return FALSE;
        pWidget->showMinimized();
        return TRUE;
    case 7:
        if (bFramework)
            pWidget->activateWindow();
        else
            pWidget->clearFocus();
        return TRUE;
    case 9:
        if (bFramework) {
            // Leave the maximised (or minimised) state first: a window still
            // flagged maximised keeps the maximised geometry.
            if (pWidget->isMaximized() || pWidget->isMinimized())
                pWidget->showNormal();
            MoveWindow(m_rectNormal.left, m_rectNormal.top, m_rectNormal.Width(), m_rectNormal.Height());
            pWidget->activateWindow();
        } else {
            pWidget->setFocus();
        }
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    // The bv:: prefix is needed: inside the class the plain name would find this member and not
    // the free function.
    return m_hWnd ? bv::EnableWindow(m_hWnd, bEnable) : FALSE;
}

BOOL CWnd::IsWindowEnabled() const
{
    // Qt also reports a widget as disabled when one of its parents is, so FALSE does not prove
    // that this window was disabled itself.
    return (m_hWnd && m_hWnd->isEnabled()) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    // Being covered by other windows does not matter to Qt here, but a hidden parent makes the
    // answer FALSE.
    return (m_hWnd && m_hWnd->isVisible()) ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const
{
    return (m_hWnd && m_hWnd->isMinimized()) ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const
{
    return (m_hWnd && m_hWnd->isMaximized()) ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(bv::SetFocus(m_hWnd));
}

void CWnd::BringWindowToTop()
{
    if (m_hWnd)
        bv::BringWindowToTop(m_hWnd);
}

// Only records the holder and does not grab the mouse in Qt. The capture takes effect where code
// asks GetCapture.
CWnd* CWnd::SetCapture()
{
    // The old holder must be read before the slot is overwritten, because it is the return value.
    CWnd* pPrevious = wnd_operations::CaptureSlot();
    wnd_operations::CaptureSlot() = this;
    return pPrevious;
}

CWnd* CWnd::GetCapture()
{
    return wnd_operations::CaptureSlot();
}

BOOL CWnd::ReleaseCapture()
{
    // Clears the slot whichever window holds it, not just when this one does.
    wnd_operations::CaptureSlot() = nullptr;
    return TRUE;
}

const MSG* CWnd::GetCurrentMessage()
{
    return nullptr;
}

// ---------------------------------------------------------------------------
// Geometry

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    // An empty rectangle is written even without a widget, so the caller never reads uninitialised
    // values.
    if (!m_hWnd) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    *lpRect = RECT{0, 0, m_hWnd->width(), m_hWnd->height()};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    // If this is not a window, the caller's rectangle stays as it was, unlike in GetClientRect.
    if (lpRect && IsWindow(m_hWnd))
        bv::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (!m_hWnd || !lpPoint)
        return;
    const QPoint global = m_hWnd->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
    lpPoint->x = global.x();
    lpPoint->y = global.y();
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (!m_hWnd || !lpRect)
        return;
    CRect rect(*lpRect);
    // Only the top-left corner is mapped, and the rectangle is then moved there with its size
    // kept. With the widget's origin at (100, 200), {10, 10, 30, 20} becomes {110, 210, 130, 220}.
    const QPoint global = m_hWnd->mapToGlobal(QPoint(rect.left, rect.top));
    rect.MoveToXY(global.x(), global.y());
    *lpRect = rect;
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (!m_hWnd || !lpPoint)
        return;
    const QPoint local = m_hWnd->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
    lpPoint->x = local.x();
    lpPoint->y = local.y();
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (!m_hWnd || !lpRect)
        return;
    CRect rect(*lpRect);
    // The inverse of the rectangle form of ClientToScreen, again mapping one corner and keeping
    // width and height.
    const QPoint local = m_hWnd->mapFromGlobal(QPoint(rect.left, rect.top));
    rect.MoveToXY(local.x(), local.y());
    *lpRect = rect;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL)
{
    QWidget* pWidget = m_hWnd;
    if (!pWidget)
        return;
    pWidget->move(x, y);
    // The frame, not the client area, gets the given size.
    const QSize extra = pWidget->size() - pWidget->frameSize();
    // Qt's resize takes the size without the frame, so the difference, zero or negative, is added.
    // With a size of 400x300 inside a frame of 400x328, extra is (0, -28), and a requested height
    // of 500 gives an inner height of 472.
    pWidget->resize(QSize(nWidth, nHeight) + extra);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    // Converts edges to width and height; a null rectangle leaves the window in place.
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    constexpr UINT kNoSize = 0x1, kNoMove = 0x2, kNoZOrder = 0x4, kShow = 0x40, kHide = 0x80;
    // An inner widget takes precedence. It is placed in its parent's coordinates, and the show,
    // hide and stacking flags have no effect on this path.
    if (m_pInnerWidget) {
        QRect geometry = m_pInnerWidget->geometry();
        if (!(nFlags & kNoMove))
            geometry.moveTopLeft(QPoint(x, y));
        if (!(nFlags & kNoSize))
            geometry.setSize(QSize(cx, cy));
        m_pInnerWidget->setGeometry(geometry);
        return TRUE;
    }
    QWidget* pOuter = m_pOuterWidget;
    if (!pOuter)
        return FALSE;
    // Starts from the present rectangle, so whatever the flags exclude keeps its current value.
    CRect rect;
    bv::GetWindowRect(pOuter, &rect);
    if (!(nFlags & kNoMove)) {
        // Without a new size the whole rectangle has to move, or the far edges would stay behind
        // and change the size: {0, 0, 100, 50} moved to (20, 10) gives {20, 10, 120, 60}.
        if (nFlags & kNoSize)
            rect.MoveToXY(x, y);
        rect.left = x;
        rect.top = y;
    }
    if (!(nFlags & kNoSize)) {
        // Must follow the move, because the far edges are measured from the new corner. Position
        // (20, 10) with size 200x80 gives {20, 10, 220, 90}.
        rect.right = rect.left + cx;
        rect.bottom = rect.top + cy;
    }
    bv::MoveWindow(pOuter, &rect);
    if (nFlags & kShow)
        pOuter->setVisible(true);
    // Comes after the show test, so hiding wins if both flags are set.
    if (nFlags & kHide)
        pOuter->setVisible(false);
    // Compares by address with the wndTop marker. Any other insert-after window leaves the
    // stacking order unchanged.
    if (!(nFlags & kNoZOrder) && pWndInsertAfter == &wndTop)
        pOuter->raise();
    return TRUE;
}

std::vector<char> CWnd::SaveGeometry() const
{
    if (!m_hWnd)
        return {};
    const QByteArray bytes = m_hWnd->saveGeometry();
    // Copies the bytes, since the Qt array ends with this function. The layout is Qt's own and is
    // meant only for RestoreGeometry.
    return std::vector<char>(bytes.constData(), bytes.constData() + bytes.size());
}

BOOL CWnd::RestoreGeometry(const std::vector<char>& geometry)
{
    if (!m_hWnd)
        return FALSE;
    const QByteArray bytes(geometry.data(), static_cast<qsizetype>(geometry.size()));
    // Qt checks the data itself and refuses bytes it does not recognise, which comes back as
    // FALSE.
    return m_hWnd->restoreGeometry(bytes) ? TRUE : FALSE;
}

void CWnd::RepositionBars(UINT, UINT, UINT, UINT nFlag, LPRECT lpRectParam, LPCRECT lpRectClient, BOOL bStretch)
{
    // Without control bars only the query modes answer.
    if ((nFlag != 1 && nFlag != 0x8001) || !lpRectParam)
        return;
    CRect client;
    GetClientRect(&client);
    // When stretching, the caller's own rectangle is returned unchanged if there is one, else the
    // client area.
    if (bStretch)
        *lpRectParam = lpRectClient ? *lpRectClient : static_cast<RECT>(client);
    else if (lpRectClient)
        *lpRectParam = RECT{0, 0, 0, 0};
    else
        *lpRectParam = RECT{0, 0, client.right, client.bottom};
}

int CWnd::HitTestClient(CPoint ptScreen) const
{
    if (!m_pInnerWidget)
        return 0;
    CRect client;
    GetClientRect(&client);
    // Brings the client area into screen coordinates to match the point. PtInRect leaves out the
    // right and bottom edges, so for a width of 100 starting at x = 10 the last hit is at 109.
    ClientToScreen(&client);
    return client.PtInRect(ptScreen) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Painting requests

BOOL CWnd::UpdateRect(const CRect& rect)
{
    if (!m_hWnd)
        return FALSE;
    // Only schedules a paint. Qt can merge several requests and draws later from the event loop.
    m_hWnd->update(rect.ToQRect());
    return TRUE;
}

BOOL CWnd::UpdateAll()
{
    if (!m_hWnd)
        return FALSE;
    m_hWnd->update();
    return TRUE;
}

BOOL CWnd::Invalidate(BOOL)
{
    return IsWindow(m_hWnd) ? UpdateAll() : FALSE;
}

BOOL CWnd::InvalidateRect(LPCRECT lpRect, BOOL)
{
    // A null rectangle stands for the whole window.
    if (!lpRect)
        return UpdateAll();
    return UpdateRect(CRect(*lpRect));
}

void CWnd::UpdateWindow()
{
    // Schedules a paint just as Invalidate does, so nothing has been drawn yet when this returns.
    UpdateAll();
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    // The inner widget, when present, is the one that gets repainted.
    QWidget* pWidget = m_pInnerWidget ? m_pInnerWidget : m_hWnd;
    if (!pWidget)
        return FALSE;
    if (prgnUpdate)
        return TRUE;
    // Two bits decide: 0x1 alone schedules a paint, and 0x1 with 0x100 paints before returning.
    // Flags of 0x105 reduce to 0x101, while 0x100 alone does nothing and still returns TRUE.
    const UINT mode = flags & 0x101;
    if (mode == 0x1) {
        if (lpRectUpdate)
            pWidget->update(CRect(*lpRectUpdate).ToQRect());
        else
            pWidget->update();
    } else if (mode == 0x101) {
        // repaint runs the paint handler immediately, so this mode must not be used from within
        // painting, where it could recurse.
        if (lpRectUpdate)
            pWidget->repaint(CRect(*lpRectUpdate).ToQRect());
        else
            pWidget->repaint();
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Styles

DWORD CWnd::GetStyle() const
{
    // Read anew on each call, so a change made through SetWindowLongA is seen at once.
    return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}

namespace wnd_operations {
BOOL ModifyStyleWord(QWidget* pWidget, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    const DWORD dwOld = static_cast<DWORD>(GetWindowLongA(pWidget, nIndex));
    // Bits are removed before others are added, so a bit in both masks ends up set. From 0x3,
    // removing 0x1 and adding 0x4 gives 0x6.
    const DWORD dwNew = (dwOld & ~dwRemove) | dwAdd;
    // FALSE here means that nothing had to change, not that the call failed.
    if (dwNew == dwOld)
        return FALSE;
    SetWindowLongA(pWidget, nIndex, static_cast<LONG>(dwNew));
    // The added bits include 0x1, 0x2 and 0x4, the no-size, no-move and no-z-order flags used
    // above. They keep the zero arguments from moving or shrinking the window.
    if (nFlags != 0)
        bv::SetWindowPos(pWidget, nullptr, 0, 0, 0, 0, nFlags | 0x17);
    return TRUE;
}
} // namespace wnd_operations

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return wnd_operations::ModifyStyleWord(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return wnd_operations::ModifyStyleWord(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

// ---------------------------------------------------------------------------
// Scroll bars: the window's scroll-bar control, else the window functions

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow)
{
    // 3 stands for both bars and is split into one call for each.
    if (nBar == 3) {
        ShowScrollBar(0, bShow);
        ShowScrollBar(1, bShow);
        return;
    }
    CScrollBar* pBar = GetScrollBarCtrl(static_cast<int>(nBar));
    // Without a usable control the request goes to the window function instead.
    if (!IsUsableScrollBarControl(pBar)) {
        bv::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow);
        return;
    }
    const ScrollBarControlHooks& hooks = GetScrollBarControlHooks();
    // Hiding collapses the range to 0..0 and disables the control. Showing only enables it again,
    // so the caller has to set the range anew.
    if (!bShow)
        hooks.setRange(pBar, 0, 0, TRUE);
    if (CWnd* pBarWnd = hooks.asWindow(pBar))
        pBarWnd->EnableWindow(bShow);
}

int CWnd::GetScrollPos(int nBar) const
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    // 0 is also a valid position, so the result alone does not reveal a missing control.
    if (!IsUsableScrollBarControl(pBar))
        return 0;
    return GetScrollBarControlHooks().getPos(pBar);
}

int CWnd::GetScrollLimit(int nBar)
{
    // Starting from zero gives a defined answer if neither call below writes a range.
    int nMin = 0;
    int nMax = 0;
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    if (IsUsableScrollBarControl(pBar))
        GetScrollBarControlHooks().getRange(pBar, &nMin, &nMax);
    else
        bv::GetScrollRange(m_hWnd, nBar, &nMin, &nMax);
    return nMax;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    if (!IsUsableScrollBarControl(pBar))
        return 1;
    const ScrollBarControlHooks& hooks = GetScrollBarControlHooks();
    // The position must be read before it is set, because the old one is the return value.
    const int nPrevious = hooks.getPos(pBar);
    hooks.setPos(pBar, nPos, bRedraw);
    return nPrevious;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    if (IsUsableScrollBarControl(pBar))
        GetScrollBarControlHooks().setRange(pBar, nMinPos, nMaxPos, bRedraw);
}

BOOL CWnd::SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL bRedraw)
{
    CScrollBar* pBar = GetScrollBarCtrl(nBar);
    if (!IsUsableScrollBarControl(pBar) || !lpScrollInfo)
        return FALSE;
    GetScrollBarControlHooks().setInfo(pBar, lpScrollInfo, bRedraw);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Messages into a window object

LRESULT CWnd::SendMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message is queued for the widget and not handled before the return, so lParam must not
    // point to data that ends with the caller.
    return PostMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    CString caption;
    // The caption falls back in order: the caller's text, the application object's name, then the
    // name known to Qt. An empty string counts as given and is kept.
    if (lpszCaption) {
        caption = lpszCaption;
    } else if (CWinApp* pApp = AfxGetApp()) {
        caption = pApp->GetAppName();
    } else {
        caption = QCoreApplication::applicationName();
    }
    return MessageBoxA(m_hWnd, lpszText, caption, nType);
}

// ---------------------------------------------------------------------------
// Modal-loop flags and data exchange

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE;
}

int CWnd::EndModalLoop(int nResult)
{
    // The result is stored before the flag is cleared and the loop is woken, so it is ready once
    // the loop ends.
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        // The posted message wakes a loop that is waiting for input, so that it can notice the
        // cleared flag. A second call finds the flag already clear: it replaces the result but
        // posts nothing.
        return PostMessageA(m_hWnd, 0, 0, 0);
    }
    return static_cast<int>(m_nFlags);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    const DataExchangeHooks& hooks = wnd_operations::ExchangeHooks();
    // Without a create hook there is no exchange object to work with, so the call fails before
    // DoDataExchange.
    if (!hooks.create)
        return FALSE;
    struct Exchange
    {
        CDataExchange* pDX;
        void (*destroy)(CDataExchange*);
        // The destructor releases the exchange object on every way out, including an exception
        // that leaves the handlers below.
        ~Exchange()
        {
            if (pDX && destroy)
                destroy(pDX);
        }
    } exchange{hooks.create(this, bSaveAndValidate), hooks.destroy};

    // Becomes TRUE only after DoDataExchange has returned normally, so a thrown validation error
    // leaves FALSE.
    BOOL bOK = FALSE;
    TRY
    {
        DoDataExchange(exchange.pDX);
        bOK = TRUE;
    }
    // This has to stand before the CException branch: CUserException derives from it, and the
    // general branch would otherwise report the same error again.
    CATCH(CUserException, e)
    {
        // Already reported by the failing exchange.
        (void)e;
    }
    AND_CATCH(CException, e)
    {
        // Other framework exceptions are shown to the user and end here, so the caller sees only
        // FALSE.
        e->ReportError(0x30, 61704);
    }
    END_CATCH
    return bOK;
}

} // namespace bv
