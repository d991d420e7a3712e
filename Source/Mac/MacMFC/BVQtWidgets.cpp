#include "BVQtWidgets.h"

#include "BVQtActionManager.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "GDI/WindowBackBuffer.h"
#include "SettingsServices.h"
#include "ThemeServices.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace bv {

// ---------------------------------------------------------------------------
// SignalBlocker

SignalBlocker::SignalBlocker(std::initializer_list<QObject*> objects)
{
    for (QObject* pObject : objects)
        m_objects.append(QPointer<QObject>(pObject));
    Block(true);
}

SignalBlocker::SignalBlocker(const QList<QObject*>& objects)
{
    for (QObject* pObject : objects)
        m_objects.append(QPointer<QObject>(pObject));
    Block(true);
}

SignalBlocker::SignalBlocker(QObject* pObject)
{
    m_objects.append(QPointer<QObject>(pObject));
    Block(true);
}

SignalBlocker::~SignalBlocker()
{
    Block(false);
}

void SignalBlocker::Block(bool bBlock)
{
    for (const QPointer<QObject>& pObject : std::as_const(m_objects)) {
        if (!pObject)
            continue;
        if (qobject_cast<BVQtSpinBox*>(pObject->parent()))
            continue;
        pObject->blockSignals(bBlock);
    }
}

// ---------------------------------------------------------------------------
// Painting adapters

void PaintWindowThroughBuffer(CWnd* pWnd, QWidget* pWidget, QPaintEvent* event)
{
    WindowBackBuffer* pBuffer = WindowBackBuffer::For(pWidget);
    const QRegion region = event->region();
    if (QPainter* pBufferPainter = pBuffer->BeginPaint(region)) {
        {
            // The painter stays the buffer's: the context gives it back.
            struct BufferDC
            {
                CDC dc;
                BufferDC(CWnd* w, QPainter* p, QPaintEvent* e) : dc(w, p, e) {}
                ~BufferDC() { dc.Detach(); }
            } buffered(pWnd, pBufferPainter, event);
            pWnd->OnDraw(&buffered.dc);
        }
        QPainter out(pWidget);
        pBuffer->EndPaint(out, region);
        return;
    }
    // The buffer is busy with immediate drawing: draw on the widget.
    CDC dc(pWnd, new QPainter(pWidget), event);
    pWnd->OnDraw(&dc);
}

BVQtPaintFrame::BVQtPaintFrame(QWidget* parent) : QFrame(parent)
{
}

void BVQtPaintFrame::paintEvent(QPaintEvent* event)
{
    if (!m_pOwner)
        return;
    PaintWindowThroughBuffer(m_pOwner, this, event);
    QFrame::paintEvent(event);
}

BVQtScrollArea::BVQtScrollArea(QWidget* parent, CWnd* pView) : QAbstractScrollArea(parent), m_pView(pView)
{
    setViewport(nullptr);
    setMouseTracking(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
}

void BVQtScrollArea::paintEvent(QPaintEvent* event)
{
    if (!m_pView)
        return;
    PaintWindowThroughBuffer(m_pView, viewport(), event);
}

void BVQtScrollArea::wheelEvent(QWheelEvent*) {}

void BVQtScrollArea::keyPressEvent(QKeyEvent*) {}

void BVQtScrollArea::ConnectScrollBars(BVQtScrollArea* pArea, CWnd* pTarget)
{
    if (!pArea)
        return;
    CWnd* pView = pArea->GetView();
    if (!pTarget)
        pTarget = pView;
    if (!pView || !pTarget)
        return;
    const ScrollBarControlHooks& hooks = GetScrollBarControlHooks();
    for (int nBar = 0; nBar < 2; ++nBar) {
        CScrollBar* pBar = pView->GetScrollBarCtrl(nBar);
        if (!IsUsableScrollBarControl(pBar))
            continue;
        CWnd* pBarWnd = hooks.asWindow(pBar);
        auto* pScrollBar = qobject_cast<QScrollBar*>(pBarWnd ? pBarWnd->m_hWnd : nullptr);
        if (!pScrollBar)
            continue;
        if (nBar == 0)
            pArea->setHorizontalScrollBar(pScrollBar);
        else
            pArea->setVerticalScrollBar(pScrollBar);
        if (hooks.connectAction) {
            const bool bVertical = nBar == 1;
            hooks.connectAction(pBar, pArea, [pArea, pTarget, bVertical](UINT nCode, UINT nPos, CScrollBar* pCtrl) {
                // The target may have gone with its view.
                if (!pArea->GetView())
                    return;
                CWnd* pCtrlWnd = GetScrollBarControlHooks().asWindow(pCtrl);
                if (bVertical)
                    pTarget->OnVScroll(nCode, nPos, pCtrlWnd);
                else
                    pTarget->OnHScroll(nCode, nPos, pCtrlWnd);
            });
        }
    }
}

// ---------------------------------------------------------------------------
// Scroll-bar control hooks

namespace widget_adapters {
ScrollBarControlHooks& ScrollHooks()
{
    static ScrollBarControlHooks hooks;
    return hooks;
}
} // namespace widget_adapters

void SetScrollBarControlHooks(const ScrollBarControlHooks& hooks)
{
    widget_adapters::ScrollHooks() = hooks;
}

const ScrollBarControlHooks& GetScrollBarControlHooks()
{
    return widget_adapters::ScrollHooks();
}

BOOL IsUsableScrollBarControl(CScrollBar* pBar)
{
    const ScrollBarControlHooks& hooks = GetScrollBarControlHooks();
    return (pBar && hooks.asWindow && hooks.getPos && hooks.setPos && hooks.getRange && hooks.setRange &&
            hooks.setInfo)
               ? TRUE
               : FALSE;
}

// ---------------------------------------------------------------------------
// Colour static

IMPLEMENT_DYNCREATE(CStaticColor, CStatic)

CStaticColor::CStaticColor()
{
    m_nKind = ControlKind::StCr;
}

CStaticColor::~CStaticColor() = default;

void CStaticColor::SetColor(COLORREF color)
{
    QWidget* pWidget = m_hWnd;
    if (!pWidget)
        return;
    pWidget->setAutoFillBackground(true);
    QPalette palette = pWidget->palette();
    palette.setColor(QPalette::Window, COLORREFToQColor(color));
    pWidget->setPalette(palette);
}

// ---------------------------------------------------------------------------
// Size-hint adapters

QSize BVQtAutoSizeListWidget::sizeHint() const
{
    const int n = std::min(m_nRowLimit, count());
    int height = 0;
    for (int i = 0; i < n; ++i) {
        const int row = sizeHintForRow(i);
        if (row != -1)
            height += row;
    }
    if (height > 0)
        height += 2 * frameWidth();
    const int width = sizeHintForColumn(0) + 2 * frameWidth();
    return QSize(width, height);
}

QSize BVQtAutoSizeListWidget::minimumSizeHint() const
{
    return QSize(QAbstractScrollArea::minimumSizeHint().width(), 0);
}

QSize BVQtAutoSizeScrollArea::sizeHint() const
{
    QWidget* pInner = widget();
    return pInner ? pInner->sizeHint() : QScrollArea::sizeHint();
}

QSize BVQtAutoSizeScrollArea::minimumSizeHint() const
{
    QSize size = QAbstractScrollArea::minimumSizeHint();
    if (m_nOrientation == Qt::Horizontal)
        size.setWidth(0);
    else
        size.setHeight(0);
    return size;
}

void BVQtAutoSizeScrollArea::wheelEvent(QWheelEvent* event)
{
    QScrollBar* pBar = (m_nOrientation == Qt::Horizontal) ? horizontalScrollBar() : verticalScrollBar();
    QCoreApplication::sendEvent(pBar, event);
}

// ---------------------------------------------------------------------------
// Spin box

BVQtSpinBox::BVQtSpinBox(QWidget* parent) : QSpinBox(parent), m_pMirror(new QLineEdit(this))
{
    m_pMirror->setMaximumSize(0, 0);
    m_pMirror->hide();
    connect(m_pMirror, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The spin box's own text on its way to the mirror: nothing to set.
        if (m_bMirroring)
            return;
        setValue(text.toInt(nullptr, 10));
    });
    connect(this, &QSpinBox::textChanged, this, [this](const QString& text) {
        SignalBlocker blocker(this);
        m_bMirroring = true;
        m_pMirror->setText(text);
        m_bMirroring = false;
    });
}

void BVQtSpinBox::stepBy(int steps)
{
    QAbstractSpinBox::stepBy(m_bReversed ? -steps : steps);
}

QAbstractSpinBox::StepEnabled BVQtSpinBox::stepEnabled() const
{
    if (!m_bReversed)
        return QSpinBox::stepEnabled();
    if (isReadOnly())
        return StepNone;
    if (wrapping())
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    // A step up lowers the value.
    if (value() > minimum())
        enabled |= StepUpEnabled;
    if (value() < maximum())
        enabled |= StepDownEnabled;
    return enabled;
}

// ---------------------------------------------------------------------------
// Combo box

BVQtEditComboBox::BVQtEditComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

BVQtStyledComboBox::BVQtStyledComboBox(QWidget* parent) : QComboBox(parent)
{
    QStyle* pStyle = CreateComboBoxStyle();
    pStyle->setParent(this);
    setStyle(pStyle);
}

void BVQtStyledComboBox::SetShowArrow(BOOL bShow)
{
    m_bShowArrow = bShow;
    update();
}

void BVQtStyledComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    if (!m_bShowArrow)
        option.subControls &= ~QStyle::SC_ComboBoxArrow;
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
    // The current text of a non-editable combo box.
    style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, this);
}

void MakeComboEditTransparent(QComboBox* pCombo)
{
    if (!pCombo || !pCombo->isEditable() || !pCombo->lineEdit())
        return;
    pCombo->lineEdit()->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
}

// ---------------------------------------------------------------------------
// Radio buttons

void BVQtRadioButtonG::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (QButtonGroup* pGroup = group()) {
            const bool bEnabled = isEnabled();
            for (QAbstractButton* pButton : pGroup->buttons()) {
                if (pButton != this && pButton->isEnabled() != bEnabled)
                    pButton->setEnabled(bEnabled);
            }
        }
    }
    QRadioButton::changeEvent(event);
}

int GetGroupCheckedIndex(QAbstractButton* pButton)
{
    QButtonGroup* pGroup = pButton ? pButton->group() : nullptr;
    if (!pGroup)
        return -1;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked())
            return i;
    }
    return -1;
}

void SetGroupCheckedIndex(QAbstractButton* pButton, int nIndex)
{
    QButtonGroup* pGroup = pButton ? pButton->group() : nullptr;
    if (!pGroup)
        return;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    if (nIndex < 0 || nIndex >= buttons.size())
        return;
    buttons.at(nIndex)->setChecked(true);
}

// ---------------------------------------------------------------------------
// MDI area

BVQtMdiArea::BVQtMdiArea(QWidget* parent) : QMdiArea(parent)
{
    BindShortcut(QKeySequence(QKeySequence::NextChild), this, [this] { activateNextSubWindow(); },
                 Qt::ApplicationShortcut);
    BindShortcut(QKeySequence(QKeyCombination::fromCombined(0x07000001)), this,
                 [this] { activatePreviousSubWindow(); }, Qt::ApplicationShortcut);
}

BOOL HasArrangeableMdiWindows(QMdiArea* pArea)
{
    if (!pArea)
        return FALSE;
    return (!pArea->subWindowList().isEmpty() && pArea->viewMode() != QMdiArea::TabbedView) ? TRUE : FALSE;
}

QList<QMdiSubWindow*> GetVisibleMdiSubWindows(QMdiArea* pArea)
{
    QList<QMdiSubWindow*> visible;
    if (!pArea)
        return visible;
    for (QMdiSubWindow* pSub : pArea->subWindowList(QMdiArea::CreationOrder)) {
        if (pSub->isVisible())
            visible.append(pSub);
    }
    return visible;
}

void CascadeMdiWindows(QMdiArea* pArea)
{
    if (HasArrangeableMdiWindows(pArea))
        pArea->cascadeSubWindows();
}

void TileMdiWindows(QMdiArea* pArea)
{
    if (HasArrangeableMdiWindows(pArea))
        pArea->tileSubWindows();
}

namespace widget_adapters {
void ArrangeInLine(QMdiArea* pArea, bool bRows)
{
    if (!HasArrangeableMdiWindows(pArea))
        return;
    const QList<QMdiSubWindow*> visible = GetVisibleMdiSubWindows(pArea);
    const int n = static_cast<int>(visible.size());
    if (n == 0)
        return;
    const int width = pArea->width();
    const int height = pArea->height();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* pSub = visible.at(i);
        pSub->showNormal();
        if (bRows) {
            const int h = height / n;
            pSub->setGeometry(0, i * h, width, h);
        } else {
            const int w = width / n;
            pSub->setGeometry(i * w, 0, w, height);
        }
    }
}
} // namespace widget_adapters

void ArrangeMdiWindowsInRows(QMdiArea* pArea)
{
    widget_adapters::ArrangeInLine(pArea, true);
}

void ArrangeMdiWindowsInColumns(QMdiArea* pArea)
{
    widget_adapters::ArrangeInLine(pArea, false);
}

void ArrangeMdiWindowsBySetting(QMdiArea* pArea)
{
    if (!HasArrangeableMdiWindows(pArea))
        return;
    switch (GetAppSettingInt(BV_SETTING_MDI_ARRANGEMENT)) {
    case 0:
        ArrangeMdiWindowsInColumns(pArea);
        break;
    case 1:
        ArrangeMdiWindowsInRows(pArea);
        break;
    case 2:
        TileMdiWindows(pArea);
        break;
    case 3:
        CascadeMdiWindows(pArea);
        break;
    default:
        break;
    }
}

BOOL IsMdiAreaTabbed(QMdiArea* pArea)
{
    return (pArea && pArea->viewMode() == QMdiArea::TabbedView) ? TRUE : FALSE;
}

void SetMdiTabbedMode(QMdiArea* pArea, BOOL bTabbed)
{
    SetAppSettingBool(BV_SETTING_MDI_TABBED, bTabbed);
    if (!pArea)
        return;
    if (bTabbed) {
        pArea->setViewMode(QMdiArea::TabbedView);
        pArea->setTabsClosable(true);
    } else {
        pArea->setViewMode(QMdiArea::SubWindowView);
    }
}

// ---------------------------------------------------------------------------
// MDI child widget

QSize BVQtMdiWidget::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    auto* pSub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* pArea = pSub ? pSub->mdiArea() : nullptr;
    if (!pArea)
        return base;
    const QRect area = pArea->rect();
    const int w = static_cast<int>(area.width() * m_dWidthFactor);
    const int h = static_cast<int>(area.height() * m_dHeightFactor);
    return QSize(std::max(base.width(), w), std::max(base.height(), h));
}

void BVQtMdiWidget::enterEvent(QEnterEvent* event)
{
    if (QApplication::activeWindow() || QApplication::focusWidget())
        window()->activateWindow();
    QWidget::enterEvent(event);
}

// ---------------------------------------------------------------------------
// Splitters

void SetSplitterOrientation(QSplitter* pSplitter, int nCode)
{
    if (!pSplitter)
        return;
    const int nCurrent = pSplitter->orientation() == Qt::Horizontal ? 2 : 1;
    if (nCurrent == nCode)
        return;
    pSplitter->setOrientation(nCode == 2 ? Qt::Horizontal : Qt::Vertical);
    if (pSplitter->count() < 2)
        return;
    auto* pTemp = new QWidget;
    QWidget* pOld0 = pSplitter->replaceWidget(0, pTemp);
    QWidget* pOld1 = pSplitter->replaceWidget(1, pOld0);
    pSplitter->replaceWidget(0, pOld1);
    delete pTemp;
}

float GetSplitterRatio(QSplitter* pSplitter)
{
    if (!pSplitter)
        return 1.0f;
    const QList<int> sizes = pSplitter->sizes();
    const int first = sizes.value(0);
    const int second = sizes.value(1);
    if (first + second == 0)
        return 1.0f;
    return static_cast<float>(first) / static_cast<float>(first + second);
}

void SetSplitterRatio(QSplitter* pSplitter, float ratio)
{
    if (!pSplitter)
        return;
    const int length = pSplitter->orientation() == Qt::Horizontal ? pSplitter->width() : pSplitter->height();
    const int first = static_cast<int>(static_cast<float>(length) * ratio);
    pSplitter->setSizes({first, length - first});
}

// ---------------------------------------------------------------------------
// Owner-drawn list rows

BVQtListBoxDelegate::BVQtListBoxDelegate(BVQtOwnerDrawList* pListBox, QObject* parent)
    : QItemDelegate(parent), m_pListBox(pListBox)
{
}

void BVQtListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    if (!m_pListBox || !painter)
        return;
    QRect checkRect;
    const QVariant checkValue = index.model() ? index.model()->data(index, Qt::CheckStateRole) : QVariant();
    if (checkValue.isValid()) {
        checkRect = doCheck(option, option.rect, checkValue);
        drawCheck(painter, option, checkRect, static_cast<Qt::CheckState>(checkValue.toInt()));
    }

    CWnd* pWnd = m_pListBox->GetOwnerDrawWindow();
    DRAWITEMSTRUCT record;
    record.CtlType = ODT_LISTBOX;
    record.CtlID = pWnd ? static_cast<UINT>(pWnd->GetDlgCtrlID()) : 0;
    record.itemID = static_cast<UINT>(index.row());
    record.itemAction = ODA_DRAWENTIRE;
    record.itemState = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
    record.hwndItem = nullptr;

    // The context borrows the delegate's painter and gives it back at the
    // end, also when drawing throws.
    const COLORREF crText = QColorToCOLORREF(painter->pen().color());
    const COLORREF crBack = QColorToCOLORREF(painter->brush().color());
    struct BorrowedDC
    {
        QPainter* pPainter;
        CDC dc;
        BorrowedDC(CWnd* pWnd, QPainter* p) : pPainter((p->save(), p)), dc(pWnd, p, nullptr) {}
        ~BorrowedDC()
        {
            dc.Detach();
            pPainter->restore();
        }
    } borrowed(pWnd, painter);
    borrowed.dc.SetTextColor(crText);
    borrowed.dc.SetBkColor(crBack);
    record.hDC = borrowed.dc.GetSafeHdc();

    const QRect rect = option.rect;
    record.rcItem.left = rect.left();
    record.rcItem.top = rect.top();
    record.rcItem.right = rect.right();
    record.rcItem.bottom = rect.bottom();
    if (!checkRect.isNull())
        record.rcItem.left += checkRect.width();
    record.itemData = static_cast<ULONG_PTR>(m_pListBox->GetOwnerDrawItemData(index.row()));

    m_pListBox->DrawOwnerDrawItem(&record);
}

} // namespace bv
