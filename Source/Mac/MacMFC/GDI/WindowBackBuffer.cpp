/*
 * Keeps a window's picture in an image, so drawing done outside paint events survives and can be
 * shown again. A paint pass runs from BeginPaint to EndPaint: it draws into a scratch image,
 * merges the parts that need it into the kept image and copies that to the widget. An immediate
 * pass runs from BeginImmediate to EndImmediate: it draws straight into the kept image and
 * requests an update for the pixels that changed. Only one pass can be open at a time; a second
 * start gets null.
 */
#include "GDI/WindowBackBuffer.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace bv {

WindowBackBuffer::WindowBackBuffer(QWidget* pWidget) : QObject(pWidget), m_pWidget(pWidget)
{
}

WindowBackBuffer* WindowBackBuffer::For(QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    if (WindowBackBuffer* pBuffer = Find(pWidget))
        return pBuffer;
    // The widget becomes the parent and deletes the buffer with itself, and Find later locates it
    // among the children.
    return new WindowBackBuffer(pWidget);
}

WindowBackBuffer* WindowBackBuffer::Find(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    return pWidget->findChild<WindowBackBuffer*>(QString(), Qt::FindDirectChildrenOnly);
}

QRect WindowBackBuffer::FullRect() const
{
    return QRect(QPoint(0, 0), m_pWidget->size());
}

void WindowBackBuffer::EnsureSize()
{
    const qreal dpr = m_pWidget->devicePixelRatioF();
    // The image is in device pixels: 200 by 100 at ratio 2 gives 400 by 200. An empty widget still
    // gets a valid image.
    const QSize size = m_pWidget->size().expandedTo(QSize(1, 1)) * dpr;
    if (m_image.size() == size && qFuzzyCompare(m_image.devicePixelRatio(), dpr))
        return;
    m_image = QImage(size, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(dpr);
    m_image.fill(m_pWidget->palette().color(m_pWidget->backgroundRole()));
    // The old picture is gone, so nothing waits to be copied and everything must be redrawn.
    m_flush = QRegion();
    m_invalid = FullRect();
}

QPainter* WindowBackBuffer::BeginPaint(const QRegion& region)
{
    if (m_bImmediate || m_pPaintPainter != nullptr)
        return nullptr;
    EnsureSize();
    // Redraws what is not just waiting to be copied, plus whatever is invalid. For a region
    // spanning 0-100, flush 40-60 and invalid 50-70, this gives 0-40 and 50-100; 40-50 keeps its
    // immediate drawing.
    m_redraw = (region - m_flush) | (region & m_invalid);
    m_flush -= region;
    m_invalid -= region;
    // The pass draws on a fresh background; only the parts that need it
    // are taken over, so newer immediate drawing elsewhere survives.
    if (m_scratch.size() != m_image.size() || m_scratch.devicePixelRatio() != m_image.devicePixelRatio()) {
        m_scratch = QImage(m_image.size(), QImage::Format_RGB32);
        m_scratch.setDevicePixelRatio(m_image.devicePixelRatio());
    }
    m_scratch.fill(m_pWidget->palette().color(m_pWidget->backgroundRole()));
    m_pPaintPainter = new QPainter(&m_scratch);
    return m_pPaintPainter;
}

void WindowBackBuffer::EndPaint(QPainter& widgetPainter, const QRegion& region)
{
    if (m_pPaintPainter == nullptr)
        return;
    // The painter must finish before its scratch image is read.
    delete m_pPaintPainter;
    m_pPaintPainter = nullptr;
    if (!m_redraw.isEmpty()) {
        QPainter merge(&m_image);
        merge.setCompositionMode(QPainter::CompositionMode_Source);
        merge.setClipRegion(m_redraw);
        merge.drawImage(QPoint(0, 0), m_scratch);
    }
    m_redraw = QRegion();
    widgetPainter.save();
    widgetPainter.setCompositionMode(QPainter::CompositionMode_Source);
    widgetPainter.setClipRegion(region);
    widgetPainter.drawImage(QPoint(0, 0), m_image);
    widgetPainter.restore();
}

QPainter* WindowBackBuffer::BeginImmediate()
{
    if (m_bImmediate || m_pPaintPainter != nullptr)
        return nullptr;
    EnsureSize();
    m_snapshot = m_image.copy();
    m_bImmediate = true;
    // The caller owns this painter and must delete it before EndImmediate compares the images.
    return new QPainter(&m_image);
}

void WindowBackBuffer::EndImmediate()
{
    if (!m_bImmediate)
        return;
    m_bImmediate = false;
    const QRegion changed = ChangedRegion(m_snapshot, m_image);
    m_snapshot = QImage();
    if (changed.isEmpty())
        return;
    // Tells the next BeginPaint that these pixels are already current and only need copying.
    m_flush |= changed;
    m_pWidget->update(changed);
}

void WindowBackBuffer::Invalidate(const QRegion& region)
{
    m_invalid |= region;
}

void WindowBackBuffer::InvalidateAll()
{
    m_invalid = FullRect();
}

// Gives one rectangle per differing row, from its first to its last changed pixel.
QRegion WindowBackBuffer::ChangedRegion(const QImage& before, const QImage& after) const
{
    QRegion changed;
    if (before.size() != after.size() || before.format() != after.format())
        return QRegion(FullRect());
    const qreal dpr = after.devicePixelRatio() > 0 ? after.devicePixelRatio() : 1.0;
    const int w = after.width();
    const int bytes = w * 4;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (std::memcmp(a, b, static_cast<size_t>(bytes)) == 0)
            continue;
        int x0 = 0;
        // Needs no bounds check, as memcmp has found a difference in this row.
        while (a[x0] == b[x0])
            ++x0;
        int x1 = w - 1;
        while (a[x1] == b[x1])
            --x1;
        // Device pixels to widget coordinates, rounded outwards.
        const int left = static_cast<int>(std::floor(x0 / dpr));
        const int top = static_cast<int>(std::floor(y / dpr));
        // At ratio 2, changed pixels 3 to 6 give left 1 and right 4.
        const int right = static_cast<int>(std::ceil((x1 + 1) / dpr));
        const int bottom = static_cast<int>(std::ceil((y + 1) / dpr));
        changed += QRect(left, top, right - left, bottom - top);
    }
    return changed;
}

} // namespace bv
