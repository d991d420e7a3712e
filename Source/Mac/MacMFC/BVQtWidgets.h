// Small Qt widget subclasses and free functions that give the window
// objects behaviour plain Qt widgets lack: painting forwarded to a window's
// drawing slot, size hints from contents, a spin box that can run
// backwards, owner-drawn list rows, a combo box without arrow, radio
// buttons that enable as a group, MDI shortcuts and arrangements, and
// splitter orientation and ratio. GUI thread only.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"
#include "Controls/Static.h"
#include "Wnd.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFrame>
#include <QItemDelegate>
#include <QList>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>

#include <functional>
#include <initializer_list>

class QLineEdit;
class QMdiSubWindow;
class QScrollBar;
class QSplitter;

namespace bv {

class CDC;

// Blocks the signals of the given objects while it lives, so that a
// programmatic change reaches no connection. Afterwards the objects are
// unblocked, whatever their state was before. The line edit inside a
// BVQtSpinBox is never blocked.
class SignalBlocker
{
public:
    SignalBlocker(std::initializer_list<QObject*> objects);
    explicit SignalBlocker(const QList<QObject*>& objects);
    explicit SignalBlocker(QObject* pObject);
    ~SignalBlocker();
    SignalBlocker(const SignalBlocker&) = delete;
    SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
    void Block(bool bBlock);
    QList<QPointer<QObject>> m_objects;
};

// ---------------------------------------------------------------------------
// Painting adapters

// A frame whose painting is the owner window's OnDraw.
class BVQtPaintFrame : public QFrame
{
    Q_OBJECT
public:
    explicit BVQtPaintFrame(QWidget* parent = nullptr);
    void SetOwner(CWnd* pOwner) { m_pOwner = pOwner; }
    CWnd* GetOwner() const { return m_pOwner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CWnd* m_pOwner = nullptr;
};

// The scroll area of a view: its viewport's painting is the view's OnDraw.
// The view (a CView) is held as its window part.
class BVQtScrollArea : public QAbstractScrollArea
{
    Q_OBJECT
public:
    BVQtScrollArea(QWidget* parent, CWnd* pView);
    CWnd* GetView() const { return m_pView; }
    // The view is going away: later paint events draw nothing.
    void DetachView() { m_pView = nullptr; }
    // The view's scroll-bar controls become the area's scroll bars and their
    // actions go to the target's OnHScroll / OnVScroll (target defaults to
    // the view).
    static void ConnectScrollBars(BVQtScrollArea* pArea, CWnd* pTarget = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Empty: wheel notches and keys reach the view through its event filter
    // and never scroll the area by themselves.
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CWnd* m_pView;
};

// Shared by the two painting adapters: the window's OnDraw with a CDC for
// the paint event, drawn through the widget's back buffer so that immediate
// drawing made outside paint events (GetDC) stays consistent with it.
void PaintWindowThroughBuffer(CWnd* pWnd, QWidget* pWidget, QPaintEvent* event);

// ---------------------------------------------------------------------------
// Colour static

// Recognised by class when a form registers its controls ('StCr').
class BVQtStaticColor : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};

// A static control that shows a plain colour (kind 'StCr').
class CStaticColor : public CStatic
{
    DECLARE_DYNCREATE(CStaticColor)
public:
    CStaticColor();
    ~CStaticColor() override;
    // The widget fills its background with the colour.
    void SetColor(COLORREF color);
};

// ---------------------------------------------------------------------------
// Size-hint adapters

class BVQtAutoSizeListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit BVQtAutoSizeListWidget(QWidget* parent = nullptr) : QListWidget(parent) {}
    void SetRowLimit(int nLimit) { m_nRowLimit = nLimit; }
    int GetRowLimit() const { return m_nRowLimit; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int m_nRowLimit = 8;
};

class BVQtAutoSizeScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit BVQtAutoSizeScrollArea(QWidget* parent = nullptr) : QScrollArea(parent) {}
    // Qt::Horizontal (1) or Qt::Vertical (2).
    void SetOrientation(int nOrientation) { m_nOrientation = nOrientation; }
    int GetOrientation() const { return m_nOrientation; }
    // The inner widget's hint (the area must have an inner widget).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_nOrientation = Qt::Vertical;
};

// ---------------------------------------------------------------------------
// Spin box

// A spin box with a hidden mirror line edit that follows its text both ways,
// and a reversed mode in which a step up lowers the value.
class BVQtSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit BVQtSpinBox(QWidget* parent = nullptr);
    void SetReversed(bool bReversed) { m_bReversed = bReversed; }
    bool IsReversed() const { return m_bReversed; }
    QLineEdit* GetMirrorEdit() const { return m_pMirror; }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    QLineEdit* m_pMirror;
    bool m_bReversed = false;
    bool m_bMirroring = false;
};

// ---------------------------------------------------------------------------
// Combo box

// A combo box in the theme's combo style that can hide its arrow.
class BVQtStyledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit BVQtStyledComboBox(QWidget* parent = nullptr);
    BOOL ShowsArrow() const { return m_bShowArrow; }
    void SetShowArrow(BOOL bShow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BOOL m_bShowArrow = TRUE;
};

// For an editable combo box: its line edit gets a transparent background.
void MakeComboEditTransparent(QComboBox* pCombo);

// An editable combo box: the user may type any text besides the items. Its
// typed text is never added to the list.
class BVQtEditComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit BVQtEditComboBox(QWidget* parent = nullptr);
};

// ---------------------------------------------------------------------------
// Radio buttons

// A radio button whose enabled state spreads to every button of its group
// (it must belong to a QButtonGroup).
class BVQtRadioButtonG : public QRadioButton
{
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void changeEvent(QEvent* event) override;
};

// Index of the first checked button of the button's group, -1 when none.
int GetGroupCheckedIndex(QAbstractButton* pButton);
// Checks the group's button at the index (the index must be valid).
void SetGroupCheckedIndex(QAbstractButton* pButton, int nIndex);

// ---------------------------------------------------------------------------
// MDI area

// An MDI area with application-wide next / previous sub-window shortcuts.
class BVQtMdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit BVQtMdiArea(QWidget* parent = nullptr);
};

BOOL HasArrangeableMdiWindows(QMdiArea* pArea);
QList<QMdiSubWindow*> GetVisibleMdiSubWindows(QMdiArea* pArea);
void CascadeMdiWindows(QMdiArea* pArea);
void TileMdiWindows(QMdiArea* pArea);
void ArrangeMdiWindowsInRows(QMdiArea* pArea);
void ArrangeMdiWindowsInColumns(QMdiArea* pArea);
// Arrangement by the application setting: 0 columns, 1 rows, 2 tile,
// 3 cascade; other values (an absent setting) do nothing.
void ArrangeMdiWindowsBySetting(QMdiArea* pArea);
BOOL IsMdiAreaTabbed(QMdiArea* pArea);
// Stores the tabbed setting, then switches the view mode.
void SetMdiTabbedMode(QMdiArea* pArea, BOOL bTabbed);

// The content widget of an MDI child: hints at least a share of the area.
class BVQtMdiWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BVQtMdiWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetSizeFactors(double dWidth, double dHeight) { m_dWidthFactor = dWidth; m_dHeightFactor = dHeight; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;

private:
    double m_dWidthFactor = 0.8;
    double m_dHeightFactor = 0.8;
};

// ---------------------------------------------------------------------------
// Splitters

// Code 1: panes one above the other (Qt::Vertical); 2: side by side
// (Qt::Horizontal). A change swaps the two panes.
void SetSplitterOrientation(QSplitter* pSplitter, int nCode);
// first / (first + second); 1.0 when both are 0.
float GetSplitterRatio(QSplitter* pSplitter);
void SetSplitterRatio(QSplitter* pSplitter, float ratio);

// ---------------------------------------------------------------------------
// Owner-drawn list rows

// Owner-draw record values (the record itself is DRAWITEMSTRUCT of Wnd.h;
// its device-context handle is the painter of the CDC made for the row,
// which CDC::FromHandle turns back into that CDC).
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODS_SELECTED = 1;

// What an owner-drawn list box gives its row delegate: the list box
// control implements it.
class BVQtOwnerDrawList
{
public:
    virtual ~BVQtOwnerDrawList() = default;
    virtual CWnd* GetOwnerDrawWindow() = 0;
    virtual DWORD_PTR GetOwnerDrawItemData(int nIndex) const = 0;
    virtual void DrawOwnerDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) = 0;
};

// Paints each row by handing a draw-item record to the list box; nothing
// else is drawn for the row.
class BVQtListBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    BVQtListBoxDelegate(BVQtOwnerDrawList* pListBox, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    BVQtOwnerDrawList* m_pListBox;
};

// ---------------------------------------------------------------------------
// Scroll-bar controls as the window layer uses them

// The scroll-information record: the Win32 layout plus a line step.
struct SCROLLINFO
{
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
    int nLineStep;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_LINESTEP = 0x20;

// Supplied by the scroll-bar control class when it is registered. Until
// then a window's scroll-bar control counts as absent.
struct ScrollBarControlHooks
{
    CWnd* (*asWindow)(CScrollBar* pBar) = nullptr;
    int (*getPos)(CScrollBar* pBar) = nullptr;
    int (*setPos)(CScrollBar* pBar, int nPos, BOOL bRedraw) = nullptr;
    void (*getRange)(CScrollBar* pBar, int* pMin, int* pMax) = nullptr;
    void (*setRange)(CScrollBar* pBar, int nMin, int nMax, BOOL bRedraw) = nullptr;
    BOOL (*setInfo)(CScrollBar* pBar, LPSCROLLINFO pInfo, BOOL bRedraw) = nullptr;
    // Connects the control's scroll-action signal (code, position, control)
    // to the callable for as long as the context object lives.
    QMetaObject::Connection (*connectAction)(CScrollBar* pBar, QObject* pContext,
                                             std::function<void(UINT, UINT, CScrollBar*)> fn) = nullptr;
};
void SetScrollBarControlHooks(const ScrollBarControlHooks& hooks);
const ScrollBarControlHooks& GetScrollBarControlHooks();
// TRUE when the control exists and the hooks are registered.
BOOL IsUsableScrollBarControl(CScrollBar* pBar);

} // namespace bv
