// A widget that paints an SVG picture stretched over itself, after its
// style-sheet background. Stands where forms place an SVG picture widget.
#pragma once

#include <QString>
#include <QWidget>

namespace bv {

class CSvgPictureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CSvgPictureWidget(QWidget* pParent = nullptr);

    // Shows the picture of the file or resource path; FALSE (and nothing
    // shown) when it cannot be read.
    bool load(const QString& path);
    const QString& GetPath() const { return m_path; }
    bool HasPicture() const { return !m_path.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QString m_path;
};

} // namespace bv
