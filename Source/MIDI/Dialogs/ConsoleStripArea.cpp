/*
 * Keeps the strip grid, its header row and the row painting in step through a single row count.
 * The strip area owns that count and hands its address to the scrolled content, which reads it
 * when it paints and when it reports its size. Callers make a row with InsertRow before they fill
 * it with AddWidget, and ClearRows brings the grid back to zero rows. A spacer item stays below
 * the last row throughout, so row changes have to lift it out and put it back. Header widths are
 * copied from the first grid row whenever the area is shown or resized.
 */
#include "ConsoleStripArea.h"

#include "ui_BVQtMidiConsoleChannelsWidget.h"

#include "StyleSheets.h"
#include "Themes.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QSpacerItem>

#include <vector>

namespace bv {

namespace {

constexpr int kSettingsButtonIcon = 647970;
constexpr int kLockButtonIcon = 647988;

QString HeaderButtonStyleSheet(int nIconKey)
{
    // Without a current theme the result is an empty style sheet, so the button keeps its default
    // look.
    const res::CTheme* pTheme = res::GetCurrentTheme();
    if (!pTheme)
        return {};
    auto icon = [&](int nState) { return pTheme->GetCommandIcon(nIconKey, nState, 0, false); };
    return res::ToolButtonImageStyleSheet(icon(res::ThemeStateNormal), icon(res::ThemeStateOn),
                                          icon(res::ThemeStateHover), icon(res::ThemeStateDisabled));
}

QGridLayout* GridOf(const QWidget* pWidget)
{
    return pWidget ? qobject_cast<QGridLayout*>(pWidget->layout()) : nullptr;
}

// The first spacer item of the grid, taken out of it (null when none).
QLayoutItem* TakeSpacer(QGridLayout* pGrid)
{
    // Taking the item out passes its ownership to the caller, who has to add it to a grid again or
    // delete it.
    for (int i = 0; i < pGrid->count(); ++i)
        if (pGrid->itemAt(i)->spacerItem())
            return pGrid->takeAt(i);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Scrolled content

BVQtMidiConsoleChannelsScrollAreaWidget::BVQtMidiConsoleChannelsScrollAreaWidget(QWidget* pParent)
    : QWidget(pParent)
{
    // The colours declared in the class stay in force for a role that the theme does not define.
    if (const res::CTheme* pTheme = res::GetCurrentTheme()) {
        if (pTheme->HasColor(res::ThemeRoleGridEven))
            m_evenRow = pTheme->GetColor(res::ThemeRoleGridEven);
        if (pTheme->HasColor(res::ThemeRoleGridOdd))
            m_oddRow = pTheme->GetColor(res::ThemeRoleGridOdd);
    }
}

QSize BVQtMidiConsoleChannelsScrollAreaWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // With zero rows the content asks for no height, whatever the spacer and margins of the layout
    // would add up to.
    if (m_pRowCount && *m_pRowCount == 0)
        hint.setHeight(0);
    return hint;
}

void BVQtMidiConsoleChannelsScrollAreaWidget::paintEvent(QPaintEvent* pEvent)
{
    QGridLayout* pGrid = GridOf(this);
    if (pGrid && m_pRowCount) {
        QPainter painter(this);
        // The halves are split so that odd spacing leaves no gap: with a spacing of 5, a cell
        // grows 2 to the left and 3 to the right, and 3 + 2 covers the 5 pixels between
        // neighbours.
        const int nHalfX = pGrid->horizontalSpacing() / 2;
        const int nHalfY = pGrid->verticalSpacing() / 2;
        // Cells grow by half the spacing on each side, so neighbours touch.
        const int nRight = pGrid->horizontalSpacing() - nHalfX;
        const int nBottom = pGrid->verticalSpacing() - nHalfY;
        // A QGridLayout does not shrink its own row count when rows are emptied, so the strip
        // count is what limits the painting.
        const int nRows = std::min(*m_pRowCount, pGrid->rowCount());
        const int nColumns = std::min(BVQtMidiConsoleChannelsWidget::kColumns, pGrid->columnCount());
        for (int nRow = 0; nRow < nRows; ++nRow) {
            const QColor& color = nRow % 2 ? m_oddRow : m_evenRow;
            for (int nColumn = 0; nColumn < nColumns; ++nColumn)
                painter.fillRect(pGrid->cellRect(nRow, nColumn).adjusted(-nHalfX, -nHalfY, nRight, nBottom), color);
        }
    }
    QWidget::paintEvent(pEvent);
}

// ---------------------------------------------------------------------------
// Strip area

BVQtMidiConsoleChannelsWidget::BVQtMidiConsoleChannelsWidget(QWidget* pParent, Qt::WindowFlags flags)
    : QWidget(pParent, flags), m_pForm(new Ui::BVQtMidiConsoleChannelsWidget)
{
    m_pForm->setupUi(this);
    m_pForm->scrollArea->SetOrientation(Qt::Vertical);
    const QString settings = HeaderButtonStyleSheet(kSettingsButtonIcon);
    m_pForm->btnPartName->setStyleSheet(settings);
    m_pForm->btnPort->setStyleSheet(settings);
    m_pForm->btnLock->setStyleSheet(HeaderButtonStyleSheet(kLockButtonIcon));
    SetColumnWidths(true);
    m_pForm->btnPartName->hide();
    // The content keeps this pointer and sees later changes of the count without being told.
    m_pForm->scrollAreaWidgetContents->SetRowCount(&m_nRowCount);
}

BVQtMidiConsoleChannelsWidget::~BVQtMidiConsoleChannelsWidget()
{
    // The form object holds just pointers; the widgets themselves belong to their Qt parents.
    delete m_pForm;
}

void BVQtMidiConsoleChannelsWidget::SyncHeaderWidths()
{
    QGridLayout* pGrid = GridOf(m_pForm->scrollAreaWidgetContents);
    QLayout* pHeader = m_pForm->headerLayout;
    if (!pGrid || !pHeader)
        return;
    for (int i = 0; i < pHeader->count() && i < kColumns; ++i) {
        QWidget* pItem = pHeader->itemAt(i)->widget();
        // A column with nothing in row 0, such as the lock column of an unlinked sequence, leaves
        // its header item at the width it had.
        if (pItem && pGrid->itemAtPosition(0, i))
            pItem->setFixedWidth(pGrid->cellRect(0, i).width());
    }
}

void BVQtMidiConsoleChannelsWidget::SetColumnWidths(bool bLockShown)
{
    QGridLayout* pGrid = GridOf(m_pForm->scrollAreaWidgetContents);
    if (!pGrid)
        return;
    // The order here is the column order of the grid, with frameLock at kLockColumn, and has to
    // match the columns that CTrPlayCtrls::Init places its widgets in.
    const QWidget* header[kColumns] = {
        m_pForm->labelTrack,      m_pForm->labelVoice,  m_pForm->framePartName, m_pForm->labelChannel,
        m_pForm->framePort,       m_pForm->frameLock,   m_pForm->labelInstrument, m_pForm->labelMute,
        m_pForm->labelSolo,       m_pForm->labelVolume, m_pForm->labelPan,      m_pForm->labelTransposition};
    for (int i = 0; i < kColumns; ++i)
        pGrid->setColumnMinimumWidth(i, header[i]->sizeHint().width());
    if (!bLockShown)
        pGrid->setColumnMinimumWidth(kLockColumn, 0);
}

void BVQtMidiConsoleChannelsWidget::InsertRow(int nRow)
{
    QGridLayout* pGrid = GridOf(m_pForm->scrollAreaWidgetContents);
    if (!pGrid || nRow < 0 || nRow > m_nRowCount)
        return;
    // The spacer sits in the row that is about to be used, so it is taken out first and returned
    // one row lower at the end.
    QLayoutItem* pSpacer = TakeSpacer(pGrid);
    // Rows move from the bottom up so that none lands on a row still occupied. With 3 rows and an
    // insert at 1, row 2 goes to 3, then row 1 to 2, and row 1 is free.
    for (int nFrom = m_nRowCount - 1; nFrom >= nRow; --nFrom) {
        for (int nColumn = 0; nColumn < kColumns; ++nColumn) {
            QLayoutItem* pItem = pGrid->itemAtPosition(nFrom, nColumn);
            if (!pItem || !pItem->widget())
                continue;
            QWidget* pWidget = pItem->widget();
            // The alignment is read beforehand because removeWidget deletes the layout item that
            // holds it.
            const Qt::Alignment alignment = pItem->alignment();
            pGrid->removeWidget(pWidget);
            pGrid->addWidget(pWidget, nFrom + 1, nColumn, alignment);
        }
    }
    pGrid->setRowMinimumHeight(m_nRowCount, kRowHeight);
    ++m_nRowCount;
    if (pSpacer)
        pGrid->addItem(pSpacer, m_nRowCount, 0);
}

void BVQtMidiConsoleChannelsWidget::AddWidget(QWidget* pWidget, int nRow, int nColumn, Qt::Alignment alignment)
{
    QGridLayout* pGrid = GridOf(m_pForm->scrollAreaWidgetContents);
    if (!pGrid || !pWidget || nRow < 0 || nRow >= m_nRowCount || nColumn < 0 || nColumn >= kColumns)
        return;
    pGrid->addWidget(pWidget, nRow, nColumn, alignment);
}

// Removes the strip widgets but spares the spacer, then resets the count so that the next
// InsertRow(0) is valid again.
void BVQtMidiConsoleChannelsWidget::ClearRows()
{
    QGridLayout* pGrid = GridOf(m_pForm->scrollAreaWidgetContents);
    if (pGrid) {
        for (int nRow = 0; nRow < m_nRowCount; ++nRow) {
            for (int nColumn = 0; nColumn < kColumns; ++nColumn) {
                QLayoutItem* pItem = pGrid->itemAtPosition(nRow, nColumn);
                if (!pItem || pItem->spacerItem())
                    continue;
                const int nIndex = pGrid->indexOf(pItem);
                if (nIndex < 0)
                    continue;
                pGrid->takeAt(nIndex);
                // A layout item does not own its widget, and takeAt has released the item, so both
                // are deleted here.
                delete pItem->widget();
                delete pItem;
            }
            // The minimum height belongs to the grid row and not to its contents; left at
            // kRowHeight, an emptied row would still take up space.
            pGrid->setRowMinimumHeight(nRow, 0);
        }
        // The spacer goes back under the header.
        if (QLayoutItem* pSpacer = TakeSpacer(pGrid))
            pGrid->addItem(pSpacer, 0, 0);
    }
    m_nRowCount = 0;
}

void BVQtMidiConsoleChannelsWidget::UpdateScrollGeometry()
{
    m_pForm->scrollArea->updateGeometry();
}

QLabel* BVQtMidiConsoleChannelsWidget::ChannelLabel() const
{
    return m_pForm->labelChannel;
}

QLabel* BVQtMidiConsoleChannelsWidget::MuteLabel() const
{
    return m_pForm->labelMute;
}

QAbstractButton* BVQtMidiConsoleChannelsWidget::LockButton() const
{
    return m_pForm->btnLock;
}

QAbstractButton* BVQtMidiConsoleChannelsWidget::PortButton() const
{
    return m_pForm->btnPort;
}

void BVQtMidiConsoleChannelsWidget::resizeEvent(QResizeEvent* pEvent)
{
    SyncHeaderWidths();
    QWidget::resizeEvent(pEvent);
}

void BVQtMidiConsoleChannelsWidget::showEvent(QShowEvent* pEvent)
{
    SyncHeaderWidths();
    QWidget::showEvent(pEvent);
}

} // namespace bv
