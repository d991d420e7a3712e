// The raster picture of a window that is drawn on outside its paint event
// (XOR cursors, highlights, rubber bands). Immediate drawing (a context from
// CWnd::GetDC) goes into the buffer; the paint event redraws what needs
// redrawing into the buffer too and copies the buffer out, so raster
// operations see the real pixels and drawing an XOR figure twice restores
// them.
//
// Paint event of a widget that paints through its buffer:
//     WindowBackBuffer* pBuffer = WindowBackBuffer::For(widget);
//     if (QPainter* p = pBuffer->BeginPaint(event->region())) {
//         CDC dc(pWnd, p, event);      // p stays the buffer's
//         pWnd->OnDraw(&dc);
//         dc.Detach();
//     }
//     QPainter out(widget);
//     pBuffer->EndPaint(out, event->region());
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

class QPainter;
class QWidget;

namespace bv {

class WindowBackBuffer : public QObject
{
    Q_OBJECT
public:
    // The widget's buffer, made on first use (a child of the widget).
    static WindowBackBuffer* For(QWidget* pWidget);
    // The widget's buffer, or null.
    static WindowBackBuffer* Find(const QWidget* pWidget);

    QWidget* GetWidget() const { return m_pWidget; }
    const QImage& GetImage() const { return m_image; }

    // Paint pass. The painter draws into the buffer, clipped to the parts of
    // the region that need redrawing (the rest holds newer pixels from
    // immediate drawing); it stays the buffer's until EndPaint. Null when
    // the buffer is busy with immediate drawing: the caller then draws on
    // the widget itself.
    QPainter* BeginPaint(const QRegion& region);
    // Ends the paint pass and copies the region of the buffer onto the
    // widget's painter.
    void EndPaint(QPainter& widgetPainter, const QRegion& region);

    // Immediate drawing: a new painter on the buffer (owned by the caller,
    // normally a CDC), or null while another painter is active.
    QPainter* BeginImmediate();
    // Called when that painter is gone: the changed pixels are scheduled
    // for copying to the screen.
    void EndImmediate();

    // Marks an area as needing a full redraw at the next paint, even where
    // immediate drawing changed pixels meanwhile.
    void Invalidate(const QRegion& region);
    void InvalidateAll();

    // What the next paint copies without redrawing, and what it redraws.
    QRegion PendingFlush() const { return m_flush; }
    QRegion PendingInvalid() const { return m_invalid; }

private:
    explicit WindowBackBuffer(QWidget* pWidget);
    // Matches the buffer to the widget's size; a new buffer needs a full redraw.
    void EnsureSize();
    QRegion ChangedRegion(const QImage& before, const QImage& after) const;
    QRect FullRect() const;

    QWidget* m_pWidget;
    QImage m_image;
    QImage m_snapshot;       // the pixels when immediate drawing began
    QImage m_scratch;        // what a paint pass draws into
    QRegion m_redraw;        // the part of the paint pass taken from m_scratch
    QPainter* m_pPaintPainter = nullptr;
    bool m_bImmediate = false;
    QRegion m_flush;         // drawn immediately, not yet on screen
    QRegion m_invalid;       // must be redrawn whatever was drawn since
};

} // namespace bv
