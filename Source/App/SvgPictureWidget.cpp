/*
 * Keeps only the path of a picture that could be read, and decodes the file anew on each paint, so
 * the result fits the current size and no image is cached.
 */
#include "SvgPictureWidget.h"

#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace bv {

CSvgPictureWidget::CSvgPictureWidget(QWidget* pParent) : QWidget(pParent)
{
}

bool CSvgPictureWidget::load(const QString& path)
{
    QImageReader reader(path);
    if (path.isEmpty() || !reader.canRead()) {
        m_path.clear();
        update();
        return false;
    }
    m_path = path;
    update();
    return true;
}

void CSvgPictureWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Style-sheet backgrounds and images first.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (m_path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    // Vector pictures are rendered at the widget's size, not scaled up.
    const QSize size = this->size() * devicePixelRatio();
    QImageReader reader(m_path);
    // Physical pixels: a 100 x 50 widget at ratio 2 is rendered at 200 x 100 and drawn into its
    // 100 x 50 rectangle, which keeps it sharp.
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (!image.isNull())
        painter.drawImage(rect(), image);
}

} // namespace bv
