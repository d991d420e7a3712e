/*
 * Keeps the state of a small zoom window and lets its owner do the drawing. The owner sets a point
 * and a tag, and OnDraw hands both the device context and the tag back to it through
 * IScanViewPainter. One flags word holds the zoom mode, the view bits and a one-shot suppress bit
 * that SetZoomMode and SetRegion use up. LoadImagePage fills the image holder from which
 * GetScaledBitmap makes its cached bitmap. Position and flags are written to the profile when the
 * window hides and read back when it shows. ZoomWndScanView passes the same operations on to
 * callers that know only the interface.
 */
#include "ZoomWnd.h"

#include "AfxExceptions.h"

#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "IO/File.h"
#include "Menu.h"
#include "ScreenUtilities.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CZoomWnd.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstring>

namespace bv {

namespace zoomwnd_detail {

// Null while the widget or its UI holder is missing, so callers must test the result. The cast
// relies on the widget coming from CreateFormDialog with this same form type.
Ui::CZoomWnd* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CZoomWnd*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// Both texts are converted to Unicode first, so letters outside ASCII are also compared without
// regard to case.
bool SameTextNoCase(const char* a, const char* b)
{
    return QString::fromLocal8Bit(a).compare(QString::fromLocal8Bit(b), Qt::CaseInsensitive) == 0;
}

} // namespace zoomwnd_detail

// ---------------------------------------------------------------------------
// CZoomWnd

const CZoomWnd::ZoomModeEntry CZoomWnd::kZoomModes[4] = {
    {0xFF, 1, 285},
    {0xFF, 2, 286},
    {0xFF, 4, 287},
    {0, 0, 0},
};

// The window's map links to the window map, not the dialog map: the dialog's
// OK, Cancel and help bindings do not apply to this tool window.
BEGIN_MESSAGE_MAP(CZoomWnd, CWnd)
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WND_MESSAGE_SIG(WM_SYSCOMMAND, 27, pfn_v_w_l, void(WPARAM, LPARAM), OnSysCommand)
    ON_WM_INITMENU()
    ON_WM_DESTROY()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CZoomWnd::CZoomWnd(CWnd* pParent) : CDialog(pParent)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CZoomWnd::~CZoomWnd()
{
    m_scaled.DeleteObject();
    m_gear.FreeImages();
}

void CZoomWnd::OnSysCommand(WPARAM, LPARAM)
{
    // Taken and ignored: closing goes through OnClose and the owner.
}

BVQtDialog* CZoomWnd::CreateDialogUI()
{
    return CreateFormDialog<Ui::CZoomWnd>(this);
}

void CZoomWnd::OnWidgetAttached()
{
    CDialog::OnWidgetAttached();
    AttachPaintFrame();
}

void CZoomWnd::AttachPaintFrame()
{
    // Does nothing while the form is missing, which is why it can run both on attaching and again
    // in OnInitDialog.
    if (Ui::CZoomWnd* pUI = zoomwnd_detail::FormOf(GetDialogWidget())) {
        if (pUI->frame)
            pUI->frame->SetOwner(this);
    }
}

BOOL CZoomWnd::OnInitDialog()
{
    CDialog::OnInitDialog();
    AttachPaintFrame();
    // Qt hides a visible widget when its window flags change, so this is done during
    // initialisation.
    if (QWidget* w = GetDialogWidget())
        w->setWindowFlag(Qt::Tool, true);
    InstallEventFilter({static_cast<int>(QEvent::Show), static_cast<int>(QEvent::Hide)});
    return TRUE;
}

void CZoomWnd::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow) {
        CRect rect;
        if (m_hWnd && bv::GetWindowRect(m_hWnd, &rect))
            WriteProfileRectById(kRectKey, rect);
        // The flags are stored even when there is no window rectangle to save.
        WriteProfileIntById(kFlagsKey, static_cast<int>(m_nFlags));
        return;
    }
    CRect area;
    GetPrimaryScreenWorkArea(&area);
    // Default place: 256 by 256 at the right edge, 100 below the top. A work area of 0,0 to
    // 1920,1040 gives 1664,100 to 1920,356.
    CRect rect(area.right - 256, area.top + 100, area.right, area.top + 356);
    CRect stored;
    if (GetProfileRectById(kRectKey, &stored))
        rect = stored;
    // The right and bottom edges are corrected before the left and top. A window larger than the
    // work area therefore ends up with its top left corner visible. A stored right edge of 2056 on
    // a 1920 wide area moves the window left by 136.
    if (rect.right > area.right)
        rect.OffsetRect(area.right - rect.right, 0);
    if (rect.bottom > area.bottom)
        rect.OffsetRect(0, area.bottom - rect.bottom);
    if (rect.left < area.left)
        rect.OffsetRect(area.left - rect.left, 0);
    if (rect.top < area.top)
        rect.OffsetRect(0, area.top - rect.top);
    m_nFlags = static_cast<unsigned>(GetProfileIntById(kFlagsKey));
    if (m_hWnd)
        bv::MoveWindow(m_hWnd, &rect);
}

void CZoomWnd::SetViewFlags(unsigned nClear, unsigned nSet)
{
    // Only bits 8 to 15 can change, so zoom mode and follow bits survive. Clearing 0x100 and
    // setting 0x200 turns 0x10102 into 0x10202. A bit in both masks ends up set.
    m_nFlags = (m_nFlags & ~(nClear & 0xFF00u)) | (nSet & 0xFF00u);
}

int CZoomWnd::ZoomModeFromCommand(UINT nCommand)
{
    // The closing row takes part in the search: command 286 gives 1, while command 0 gives 3.
    for (int i = 0; i < 4; ++i)
        if (kZoomModes[i].command == nCommand)
            return i;
    return -1;
}

unsigned CZoomWnd::IsZoomModeSet(int nIndex) const
{
    if (nIndex < 0 || nIndex > 3)
        return 0;
    return kZoomModes[nIndex].value & m_nFlags;
}

int CZoomWnd::SetZoomMode(int nIndex)
{
    if (nIndex < 0 || nIndex > 3)
        return -1;
    const ZoomModeEntry& entry = kZoomModes[nIndex];
    // Index 2 turns 0x10102 into 0x10104, which GetZoomPercent reads as 25. Index 3 has an empty
    // mask and value and leaves the flags as they are.
    m_nFlags = (m_nFlags & ~entry.mask) | entry.value;
    // The suppress bit is good for one call. The new mode is already stored by then; only the
    // focus change, the tag reset and the immediate repaint are skipped.
    if (m_nFlags & kSuppress) {
        m_nFlags &= ~kSuppress;
    } else {
        GiveFocusToMainWindow();
        m_nTag = 0;
        Repaint();
    }
    if (m_hWnd)
        Invalidate();
    return nIndex;
}

int CZoomWnd::GetZoomPercent() const
{
    switch (m_nFlags & kZoomModeMask) {
    case 2:
        return 50;
    case 4:
        return 25;
    default:
        return 100;
    }
}

BOOL CZoomWnd::SetRegion(const CPoint* pCentre, int nTag, int /*nUnused*/)
{
    // Unlike SetZoomMode, a suppressed call stores nothing: centre and tag keep their old values.
    if (m_nFlags & kSuppress) {
        m_nFlags &= ~kSuppress;
        return 0;
    }
    GiveFocusToMainWindow();
    // A null centre keeps the previous point and still updates the tag and repaints.
    if (pCentre)
        m_ptCentre = *pCentre;
    m_nTag = nTag;
    Repaint();
    return 1;
}

BOOL CZoomWnd::LoadImagePage(const char* lpszPath, int nPage)
{
    if (!lpszPath) {
        m_nPage = 0;
        m_szPath[0] = '\0';
        m_gear.FreeImages();
        return FALSE;
    }
    // HasImage is part of the test so that a page whose loading failed is tried again although its
    // path and number are already stored.
    if (zoomwnd_detail::SameTextNoCase(lpszPath, m_szPath) && nPage == m_nPage && m_gear.HasImage())
        return FALSE;
    m_gear.FreeImages();
    // A path the buffer cannot hold is not cut short (it would name another
    // file): nothing is stored and nothing loaded.
    const std::size_t length = std::strlen(lpszPath);
    if (length >= static_cast<std::size_t>(kPathSize)) {
        m_szPath[0] = '\0';
        m_nPage = 0;
        return FALSE;
    }
    std::memcpy(m_szPath, lpszPath, length + 1);
    m_nPage = nPage;
    CFileStatus status;
    if (length == 0 || !CFile::GetStatus(m_szPath, status))
        return FALSE;
    try {
        if (m_gear.LoadImageFile(m_szPath, nPage, 0) != 0)
            return FALSE;
    } catch (CException* pError) {
        // A file that exists but cannot be opened shows no page.
        pError->Delete();
        return FALSE;
    }
    // No cached percentage may outlive its page; the next request builds the bitmap anew.
    m_nCachedPercent = 0;
    return TRUE;
}

CGear* CZoomWnd::GetImageHolder()
{
    return m_gear.HasImage() ? &m_gear : nullptr;
}

CBitmap* CZoomWnd::GetScaledBitmap(int nPercent)
{
    if (!m_gear.HasImage())
        return nullptr;
    // The returned bitmap belongs to the window and is rebuilt in place, so a caller must not keep
    // it across a request for another percentage.
    if (nPercent == m_nCachedPercent)
        return &m_scaled;
    m_nCachedPercent = nPercent;
    m_scaled.DeleteObject();
    const BITMAPINFOHEADER* pHeader = m_gear.GetImageHeader();
    const int width = static_cast<int>(pHeader->biWidth);
    // A negative height marks a top-down bitmap, and only its size matters here. A page of 2480 by
    // 3508 at 25 percent becomes 620 by 877.
    const int height = pHeader->biHeight < 0 ? -static_cast<int>(pHeader->biHeight) : static_cast<int>(pHeader->biHeight);
    const int targetWidth = MulDiv(width, nPercent, 100);
    const int targetHeight = MulDiv(height, nPercent, 100);
    // The holder's set bits are the paper.
    if (m_gear.GetImageFormat(nullptr) == 1)
        m_scaled.CreateFromBitsScaled(targetWidth, targetHeight, width, height, m_gear.GetImageBits(), false, true);
    else
        m_scaled.CreateFromGreyBitsScaled(targetWidth, targetHeight, width, height, m_gear.GetImageBits(), false);
    return &m_scaled;
}

void CZoomWnd::OnDraw(CDC* pDC)
{
    if (auto* pPainter = dynamic_cast<IScanViewPainter*>(GetOwner()))
        pPainter->DrawScanView(pDC, m_nTag);
}

void CZoomWnd::OnClose()
{
    CWnd* pOwner = GetOwner();
    if (!pOwner || !pOwner->m_hWnd)
        return;
    // Posted, not sent, so the owner handles the command after this handler has returned. Without
    // an owner window the request is dropped.
    bv::PostMessageA(pOwner->m_hWnd, WM_COMMAND, kToggleCommand, 0);
}

void CZoomWnd::OnInitMenu(CMenu* pMenu)
{
    CDialog::OnInitMenu(pMenu);
    if (!pMenu)
        return;
    for (const ZoomModeEntry& entry : kZoomModes) {
        // The closing row has no command to check.
        if (entry.value == 0)
            continue;
        pMenu->CheckMenuItem(entry.command, (m_nFlags & entry.value) ? MF_CHECKED : MF_UNCHECKED);
    }
}

void CZoomWnd::OnRButtonDown(UINT /*nFlags*/, CPoint point)
{
    auto* pMenu = new CMenu(m_hWnd);
    if (pMenu->LoadMenu(kPopupMenu)) {
        ClientToScreen(&point);
        // Called directly so that the popup shows the current zoom mode before it opens.
        OnInitMenu(pMenu);
        // exec returns once the menu has closed, so the menu can be deleted right after it.
        pMenu->exec(QPoint(point.x, point.y));
    }
    delete pMenu;
}

void CZoomWnd::GiveFocusToMainWindow()
{
    QWidget* pFocus = QApplication::focusWidget();
    // Focus is moved only when it lies in this window or one of its children; focus elsewhere is
    // left alone.
    if (!pFocus || !m_hWnd || (pFocus != m_hWnd && !m_hWnd->isAncestorOf(pFocus)))
        return;
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->SetFocus();
}

void CZoomWnd::Repaint()
{
    if (!m_hWnd)
        return;
    Invalidate();
    // Painted at once, as the owner expects its drawing done on return.
    if (m_hWnd->isVisible())
        m_hWnd->repaint();
}

// ---------------------------------------------------------------------------
// ZoomWndScanView

bool ZoomWndScanView::IsVisible() const
{
    return m_wnd.m_hWnd && m_wnd.IsWindowVisible();
}

void ZoomWndScanView::Show(bool bShow)
{
    if (m_wnd.m_hWnd)
        m_wnd.ShowWindow(bShow ? 5 : 0);
}

CRect ZoomWndScanView::GetClientArea() const
{
    CRect rect;
    if (m_wnd.m_hWnd)
        m_wnd.GetClientRect(&rect);
    return rect;
}

bool ZoomWndScanView::HasImage() const
{
    return const_cast<CZoomWnd&>(m_wnd).GetImageHolder()->HasImage();
}

void ZoomWndScanView::SetPainter(IScanViewPainter* pPainter)
{
    // The painter must also be a CWnd, since it is stored as the window's owner and also receives
    // the close command. Any other object, or null, leaves the window without an owner.
    m_wnd.SetOwner(dynamic_cast<CWnd*>(pPainter));
}

IScanViewPainter* ZoomWndScanView::GetPainter() const
{
    return dynamic_cast<IScanViewPainter*>(m_wnd.GetOwner());
}

void ZoomWndScanView::Repaint()
{
    m_wnd.Repaint();
}

} // namespace bv
