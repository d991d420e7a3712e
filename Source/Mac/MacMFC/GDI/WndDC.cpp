// The window's device context (CWnd::GetDC / ReleaseDC) and window font.
#include "Wnd.h"

#include "BVQtWidgets.h"
#include "GDI/DC.h"
#include "GDI/WindowBackBuffer.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace bv {

namespace wnddc_detail {

// The widget whose paint event draws this window through its back buffer,
// or null when the window does not paint through one.
QWidget* BufferedPaintWidget(const CWnd* pWnd)
{
    for (QWidget* pWidget : {pWnd->m_hWnd, pWnd->m_pInnerWidget, pWnd->m_pOuterWidget}) {
        if (pWidget == nullptr)
            continue;
        if (auto* pArea = qobject_cast<BVQtScrollArea*>(pWidget))
            return pArea->viewport();
        if (qobject_cast<BVQtPaintFrame*>(pWidget) != nullptr)
            return pWidget;
    }
    return nullptr;
}

// One 1x1 picture for the measuring contexts of all windows.
QPixmap* MeasuringPixmap()
{
    static QPixmap* pPixmap = new QPixmap(1, 1);
    return pPixmap;
}

} // namespace wnddc_detail

CDC* CWnd::GetDC()
{
    if (m_pDC != nullptr) {
        if (m_pDC->m_pPaintEvent == nullptr)
            ++m_nDCRefs;
        return m_pDC;
    }
    if (QWidget* pWidget = wnddc_detail::BufferedPaintWidget(this)) {
        WindowBackBuffer* pBuffer = WindowBackBuffer::For(pWidget);
        if (QPainter* pPainter = pBuffer->BeginImmediate()) {
            m_pDC = new CDC(this, pPainter, nullptr);
            m_pDC->SetBackBuffer(pBuffer);
            return m_pDC;
        }
    }
    m_pDC = new CDC(this, new QPainter(wnddc_detail::MeasuringPixmap()), nullptr);
    return m_pDC;
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC != nullptr && pDC->m_pPaintEvent != nullptr)
        return TRUE;
    if (m_nDCRefs > 0) {
        --m_nDCRefs;
        return TRUE;
    }
    if (pDC != nullptr) {
        if (pDC == m_pDC)
            m_pDC = nullptr;
        delete pDC;
    }
    return TRUE;
}

void CWnd::SetFont(CFont* pFont, BOOL)
{
    m_pFont = pFont;
    if (pFont != nullptr && m_hWnd != nullptr)
        m_hWnd->setFont(pFont->ToQFont(m_hWnd));
}

} // namespace bv
