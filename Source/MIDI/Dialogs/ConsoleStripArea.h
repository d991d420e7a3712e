// The lower half of the MIDI console: a header row with the column titles
// and, below it, a vertically scrolling grid with one row per channel strip,
// painted in alternating row colours.
#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPaintEvent;
class QResizeEvent;
class QShowEvent;

namespace Ui {
class BVQtMidiConsoleChannelsWidget;
}

namespace bv {

// The scrolled content: paints the row backgrounds behind the grid.
class BVQtMidiConsoleChannelsScrollAreaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BVQtMidiConsoleChannelsScrollAreaWidget(QWidget* pParent = nullptr);

    // The strip area's row count (not owned).
    void SetRowCount(const int* pRowCount) { m_pRowCount = pRowCount; }
    QColor EvenRowColor() const { return m_evenRow; }
    QColor OddRowColor() const { return m_oddRow; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    const int* m_pRowCount = nullptr;
    QColor m_evenRow{255, 255, 255};
    QColor m_oddRow{236, 236, 236};
};

class BVQtMidiConsoleChannelsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kColumns = 12;
    static constexpr int kLockColumn = 5;
    static constexpr int kRowHeight = 37;

    explicit BVQtMidiConsoleChannelsWidget(QWidget* pParent = nullptr, Qt::WindowFlags flags = {});
    ~BVQtMidiConsoleChannelsWidget() override;

    // Every header item takes the width of its grid column.
    void SyncHeaderWidths();
    // Grid columns at least as wide as their header items; the lock column
    // gets no room when it is not shown.
    void SetColumnWidths(bool bLockShown);
    // Room for a strip row at r (0..row count); later rows move down.
    void InsertRow(int nRow);
    // Nothing outside the rows and the 12 columns.
    void AddWidget(QWidget* pWidget, int nRow, int nColumn, Qt::Alignment alignment);
    // Deletes every strip widget of the grid.
    void ClearRows();
    int RowCount() const { return m_nRowCount; }
    void UpdateScrollGeometry();

    QLabel* ChannelLabel() const;
    QLabel* MuteLabel() const;
    QAbstractButton* LockButton() const;
    QAbstractButton* PortButton() const;
    Ui::BVQtMidiConsoleChannelsWidget& Form() { return *m_pForm; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    Ui::BVQtMidiConsoleChannelsWidget* m_pForm;
    int m_nRowCount = 0;
};

} // namespace bv
