/*
 * Provides Win32 window, message box and drawing helper calls on top of Qt, with a QWidget pointer
 * as the window handle. A widget whose dynamic property holds a readable ControlID is a control;
 * one without it, or with the View kind, is a framework window, and many calls choose their
 * behaviour by that test. Handles are first checked against the small z-order values, which must
 * not be dereferenced. Message boxes from other threads are passed to the GUI thread. The message
 * box display is registered during static initialisation and the main window provider at
 * application start, while WindowFunctionServices forwards to the free functions here.
 */
#include "WinApi/WindowFunctions.h"

#include "AfxString.h"
#include "BVQtActionManager.h"
#include "GDI/Bitmap.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "WinApi/SystemFunctions.h"
#include "WinApi/TextEncoding.h"
#include "WinApp.h"
#include "Wnd.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace bv {

namespace winfn_detail {

// Kinds GetDlgItem tries, in this order ('View', 'PrBr' and 'LCtr' are not).
constexpr std::uint32_t kDlgItemKinds[] = {
    ControlKind::Edit, ControlKind::Comb, ControlKind::ComE, ControlKind::CBox, ControlKind::STTC,
    ControlKind::StCr, ControlKind::GBox, ControlKind::Bton, ControlKind::TCtr, ControlKind::LBox,
    ControlKind::Spin, ControlKind::SpiD, ControlKind::Scrl, ControlKind::Slid, ControlKind::Tabs,
    ControlKind::RBut, ControlKind::GBut, ControlKind::Wdgt};

// Guards the hook returned by AnswerHook, which may be set on one thread and read on the GUI
// thread.
std::mutex g_answerMutex;
MessageBoxAnswerHook& AnswerHook()
{
    static MessageBoxAnswerHook s_hook;
    return s_hook;
}

int RegisterControlIdType()
{
    return qRegisterMetaType<ControlID>("bv::ControlID");
}

// Exists for its initialiser, which registers the ControlID type by name before main runs.
const int g_controlIdType = RegisterControlIdType();

// Null when there is no application object or it is not a QApplication; callers then leave widget
// functions alone.
QApplication* GuiApp()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// The icon and the buttons occupy separate bits of uType, so each is masked out by itself:
// MB_YESNO | MB_ICONQUESTION gives the question icon here and Yes and No in ButtonsOfType.
QMessageBox::Icon IconOfType(UINT uType)
{
    switch (uType & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsOfType(UINT uType)
{
    switch (uType & 0x0F) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

// Also applied to the answer of a hook, so a hook must return a QMessageBox button and not a Win32
// id. No button gives 0.
int IdOfButton(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return 0;
    }
}

// Builds and runs the box; GUI thread only.
int RunMessageBox(QWidget* pParent, const QString& text, const QString& caption, UINT uType)
{
    QMessageBox box(pParent);
    box.setWindowModality(Qt::WindowModal);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(IconOfType(uType));
    box.setStandardButtons(ButtonsOfType(uType));
    box.setModal(true);

    // The hook is copied under the lock and called after it is released, so a hook may install
    // another hook or open a further box without deadlock.
    MessageBoxAnswerHook hook;
    {
        std::lock_guard<std::mutex> lock(g_answerMutex);
        hook = AnswerHook();
    }
    // A hook receives the finished box and answers in place of exec, so the box is not shown by
    // this function.
    const int pressed = hook ? hook(box) : box.exec();
    return IdOfButton(pressed);
}

int DisplayForApplication(QWidget* pParent, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    return MessageBoxA(pParent, lpszText, lpszCaption, nType);
}

// The comma expression makes the registration call part of a static initialiser; the bool itself
// carries no information.
const bool g_displayRegistered = (CWinApp::SetMessageBoxDisplay(&DisplayForApplication), true);

// Null at either step, no main window or no window services, gives a null widget, which callers
// have to expect.
QWidget* MainWindowWidget()
{
    CWnd* pMainWnd = AfxGetMainWnd();
    if (!pMainWnd)
        return nullptr;
    AfxWindowServices* pServices = AfxGetWindowServices();
    return pServices ? pServices->WidgetOfWindow(pMainWnd) : nullptr;
}

HWND MainWindowWidgetForClipboard()
{
    return MainWindowWidget();
}


// Walks the parent's child list, where layouts and other plain objects sit among the widgets and
// are skipped. With children A, a layout and B, the next after A is B, and the next after B is
// null. hWnd is dereferenced at once, so the caller must have ruled out the special values.
HWND SiblingWidget(HWND hWnd, bool bNext)
{
    QObject* pParent = hWnd->parent();
    if (!pParent)
        return nullptr;
    const QObjectList& siblings = pParent->children();
    const qsizetype index = siblings.indexOf(hWnd);
    if (index < 0)
        return nullptr;
    if (bNext) {
        for (qsizetype i = index + 1; i < siblings.size(); ++i) {
            if (siblings[i]->isWidgetType())
                return static_cast<QWidget*>(siblings[i]);
        }
    } else {
        for (qsizetype i = index - 1; i >= 0; --i) {
            if (siblings[i]->isWidgetType())
                return static_cast<QWidget*>(siblings[i]);
        }
    }
    return nullptr;
}

} // namespace winfn_detail

// Runs at every application start (static initialisers of other files may
// not have run when this file's do).
static void winfnRegisterMainWindowProvider()
{
    SetMainWindowWidgetProvider(&winfn_detail::MainWindowWidgetForClipboard);
}
Q_COREAPP_STARTUP_FUNCTION(winfnRegisterMainWindowProvider)

// ---------------------------------------------------------------------------
// Identity and classification

bool IsSpecialWindowHandle(const void* p)
{
    // These are the values Win32 uses for top (0), bottom (1), topmost (-1) and no-topmost (-2),
    // the same ones SetWindowPos maps below. None of them points to a widget.
    const auto v = reinterpret_cast<std::intptr_t>(p);
    return v == 0 || v == 1 || v == -1 || v == -2;
}

// Returns 0 on success and 1 on failure, and leaves out unchanged on failure.
int GetControlID(const QObject* pWidget, ControlID& out)
{
    if (IsSpecialWindowHandle(pWidget))
        return 1;
    const QVariant value = pWidget->property(kControlIDProperty);
    // Built-in types such as int or string are turned away here, before a conversion is tried.
    if (!value.isValid() || value.typeId() < QMetaType::User)
        return 1;
    const QMetaType target = QMetaType::fromType<ControlID>();
    if (value.metaType() == target) {
        out = value.value<ControlID>();
        return 0;
    }
    ControlID converted;
    // A property of another user type still counts if Qt knows a conversion from it to ControlID.
    if (!QMetaType::convert(value.metaType(), value.constData(), target, &converted))
        return 1;
    out = converted;
    return 0;
}

// Giving a widget an id also changes its class: from then on IsControlWidget accepts it. The
// result is 0 even when a special handle was skipped.
int SetControlID(QObject* pWidget, const ControlID& id)
{
    if (!IsSpecialWindowHandle(pWidget))
        pWidget->setProperty(kControlIDProperty, QVariant::fromValue(id));
    return 0;
}

bool IsControlWidget(const QObject* pObject)
{
    ControlID id;
    return GetControlID(pObject, id) == 0;
}

// A View has an id and still passes, so it is both a control and a framework window. The order of
// the two tests therefore matters in callers: GetParent asks for a control first, BringWindowToTop
// for a framework window first.
bool IsFrameworkWindow(const QObject* pObject)
{
    if (IsSpecialWindowHandle(pObject))
        return false;
    ControlID id;
    return GetControlID(pObject, id) != 0 || id.kind == ControlKind::View;
}

// The object's property is read, so a pointer that is not a special value must refer to a live
// object.
BOOL IsWindow(const QObject* pObject)
{
    return (IsFrameworkWindow(pObject) || IsControlWidget(pObject)) ? TRUE : FALSE;
}

int GetDlgCtrlID(const QObject* pWidget)
{
    ControlID id;
    return GetControlID(pWidget, id) == 0 ? static_cast<int>(id.id) : 0;
}

// The bytes are copied, so data may be a local variable. Null data or a length of 0 or less stores
// an empty array and does not remove the property.
void SetWindowProperty(QObject* pWidget, const char* name, const void* data, int length)
{
    if (IsSpecialWindowHandle(pWidget) || !name)
        return;
    QByteArray bytes;
    if (data && length > 0)
        bytes = QByteArray(static_cast<const char*>(data), length);
    pWidget->setProperty(name, bytes);
}

LONG GetWindowLongA(HWND hWnd, int nIndex)
{
    if (IsSpecialWindowHandle(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_ID:
        return GetDlgCtrlID(hWnd);
    case GWL_STYLE:
        if (IsControlWidget(hWnd)) {
            const QVariant stored = hWnd->property(kStyleProperty);
            const QByteArray bytes = stored.toByteArray();
            // A control with no stored style, or with fewer bytes than a DWORD, is reported as a
            // plain child.
            if (!stored.isValid() || bytes.size() < static_cast<qsizetype>(sizeof(DWORD)))
                return static_cast<LONG>(WS_CHILD);
            DWORD style = 0;
            std::memcpy(&style, bytes.constData(), sizeof(style));
            return static_cast<LONG>(style);
        } else {
            // A framework window has its style worked out from the current Qt flags and state, so
            // it follows changes such as minimising without being stored.
            DWORD style = 0;
            const Qt::WindowFlags flags = hWnd->windowFlags();
            if (!(flags & Qt::FramelessWindowHint))
                style |= WS_BORDER | WS_THICKFRAME;
            if (flags & Qt::WindowTitleHint)
                style |= WS_CAPTION;
            if (flags & Qt::WindowMinimizeButtonHint)
                style |= WS_MINIMIZEBOX;
            if (flags & Qt::WindowMaximizeButtonHint)
                style |= WS_MAXIMIZEBOX;
            const Qt::WindowStates states = hWnd->windowState();
            if (states & Qt::WindowMinimized)
                style |= WS_MINIMIZE;
            if (states & Qt::WindowMaximized)
                style |= WS_MAXIMIZE;
            if (hWnd->testAttribute(Qt::WA_Disabled))
                style |= WS_DISABLED;
            if (hWnd->isVisible())
                style |= WS_VISIBLE;
            return static_cast<LONG>(style);
        }
    default:
        return 0;
    }
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG value)
{
    if (IsSpecialWindowHandle(hWnd))
        return 0;
    // Read before the write, because the old value is what the caller gets back.
    const LONG previous = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
    case GWL_EXSTYLE:
    case GWL_STYLE:
        // Only controls store a style. For a framework window the value is not applied, since
        // GetWindowLongA derives it from Qt.
        if (IsControlWidget(hWnd)) {
            const DWORD word = static_cast<DWORD>(value);
            SetWindowProperty(hWnd, nIndex == GWL_STYLE ? kStyleProperty : kExStyleProperty, &word,
                              static_cast<int>(sizeof(word)));
        }
        return previous;
    // Only the number is replaced and the kind is kept, so the widget must already have an id;
    // without one nothing is written.
    case GWL_ID: {
        ControlID id;
        if (GetControlID(hWnd, id) != 0)
            return 0;
        id.id = static_cast<std::uint32_t>(value);
        SetControlID(hWnd, id);
        return previous;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Finding controls

int FindDlgItem(const QObject* pParent, const ControlID& id, QWidget*& out)
{
    // Cleared first, so a caller sees null after a failure. The search covers all descendants and
    // needs both the number and the kind to match.
    out = nullptr;
    if (IsSpecialWindowHandle(pParent))
        return 1;
    const QList<QWidget*> children = pParent->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively);
    for (QWidget* pChild : children) {
        ControlID childId;
        if (GetControlID(pChild, childId) == 0 && childId == id) {
            out = pChild;
            return 0;
        }
    }
    return 1;
}

HWND GetDlgItem(const QObject* pParent, int nID)
{
    // Only a window is searched; a window without the id answers null.
    if (!IsFrameworkWindow(pParent)) {
        BV_NOT_IMPLEMENTED_WARN("HiView API");
        return nullptr;
    }
    // Each kind is a full search of its own, so the kind order outranks the position in the tree:
    // if an Edit and a Bton share a number, the Edit is returned.
    for (const std::uint32_t kind : winfn_detail::kDlgItemKinds) {
        QWidget* pFound = nullptr;
        if (FindDlgItem(pParent, ControlID{static_cast<std::uint32_t>(nID), kind}, pFound) == 0)
            return pFound;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Relations and state

HWND GetActiveWindow()
{
    // Without a QApplication the answer is null, and Qt is not asked.
    return winfn_detail::GuiApp() ? QApplication::activeWindow() : nullptr;
}

HWND GetFocus()
{
    return winfn_detail::GuiApp() ? QApplication::focusWidget() : nullptr;
}

HWND SetFocus(HWND hWnd)
{
    if (IsSpecialWindowHandle(hWnd))
        return nullptr;
    // The previous focus is taken before setFocus changes it. For a framework window it is the
    // active window; for a control it is the focus widget of its own top-level window.
    QWidget* pPrevious = nullptr;
    if (IsFrameworkWindow(hWnd)) {
        pPrevious = GetActiveWindow();
    } else if (QWidget* pTop = hWnd->window()) {
        pPrevious = pTop->focusWidget();
    }
    hWnd->setFocus();
    return pPrevious;
}

// Answers the window itself when it is the active framework window, and null otherwise.
HWND GetLastActivePopup(HWND hWnd)
{
    if (IsFrameworkWindow(hWnd) && hWnd == GetActiveWindow())
        return hWnd;
    return nullptr;
}

// The search starts at the widget itself, so a sub-window is its own answer.
QMdiSubWindow* FindMdiSubWindow(QWidget* pWidget)
{
    if (IsSpecialWindowHandle(pWidget))
        return nullptr;
    for (QWidget* p = pWidget; p; p = p->parentWidget()) {
        if (auto* pSub = qobject_cast<QMdiSubWindow*>(p))
            return pSub;
    }
    return nullptr;
}

// A control does not come forward by itself: the MDI sub-window around it does, and a control
// outside one gives FALSE.
BOOL BringWindowToTop(HWND hWnd)
{
    QWidget* pTarget = nullptr;
    if (IsFrameworkWindow(hWnd))
        pTarget = hWnd;
    else if (IsControlWidget(hWnd))
        pTarget = FindMdiSubWindow(hWnd);
    if (!pTarget)
        return FALSE;
    pTarget->activateWindow();
    pTarget->raise();
    return TRUE;
}

HWND GetTopWindow(HWND hWnd)
{
    if (IsSpecialWindowHandle(hWnd))
        return nullptr;
    // Takes the first widget in child list order and passes over children that are not widgets.
    for (QObject* pChild : hWnd->children()) {
        if (pChild->isWidgetType())
            return static_cast<QWidget*>(pChild);
    }
    return nullptr;
}

HWND GetWindow(HWND hWnd, UINT nCode)
{
    if (!IsFrameworkWindow(hWnd))
        return nullptr;
    switch (nCode) {
    case GW_HWNDNEXT:
        return winfn_detail::SiblingWidget(hWnd, true);
    case GW_HWNDPREV:
        return winfn_detail::SiblingWidget(hWnd, false);
    case GW_CHILD:
        return GetTopWindow(hWnd);
    default:
        return nullptr;
    }
}

HWND GetNextWindow(HWND hWnd, UINT nCode)
{
    return GetWindow(hWnd, nCode);
}

HWND GetParent(HWND hWnd)
{
    if (IsSpecialWindowHandle(hWnd))
        return nullptr;
    // Tested before the framework case, so a View gets its real parent widget, while other
    // framework windows get the main window whatever their Qt parent is.
    if (IsControlWidget(hWnd))
        return hWnd->parentWidget();
    if (IsFrameworkWindow(hWnd)) {
        // The main window is not its own parent.
        QWidget* pMain = winfn_detail::MainWindowWidget();
        return pMain == hWnd ? nullptr : pMain;
    }
    return nullptr;
}

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    if (IsSpecialWindowHandle(hWnd) || IsSpecialWindowHandle(hWndParent))
        return FALSE;
    return hWnd->parentWidget() == hWndParent ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    if (IsSpecialWindowHandle(hWnd))
        return FALSE;
    return hWnd->isEnabled() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (IsSpecialWindowHandle(hWnd))
        return FALSE;
    // Follows the Win32 convention of returning whether the window was disabled before, so the
    // state is read ahead of the change.
    const BOOL wasDisabled = hWnd->isEnabled() ? FALSE : TRUE;
    hWnd->setEnabled(bEnable != 0);
    return wasDisabled;
}

BOOL DestroyWindow(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    // The widget is deleted once control returns to the event loop, so a handler running on it can
    // still finish.
    hWnd->deleteLater();
    return TRUE;
}

void ShowWidget(QWidget* pWidget)
{
    if (!IsSpecialWindowHandle(pWidget))
        pWidget->setVisible(true);
}

void HideWidget(QWidget* pWidget)
{
    if (!IsSpecialWindowHandle(pWidget))
        pWidget->setVisible(false);
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    if (IsSpecialWindowHandle(hWnd) || !lpRect)
        return FALSE;
    // A top-level pos already includes the frame and is in screen coordinates; a child's pos is
    // relative to its parent and has to be mapped.
    const QPoint topLeft = hWnd->isWindow() ? hWnd->pos() : hWnd->mapToGlobal(QPoint(0, 0));
    const QRect frame = hWnd->frameGeometry();
    lpRect->left = topLeft.x();
    lpRect->top = topLeft.y();
    // Right and bottom are exclusive as in Win32: left 100 with a frame width of 300 gives 400,
    // where QRect::right would give 399.
    lpRect->right = topLeft.x() + frame.width();
    lpRect->bottom = topLeft.y() + frame.height();
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, LPCRECT lpRect)
{
    if (IsSpecialWindowHandle(hWnd) || !lpRect)
        return FALSE;
    // The rectangle is the outer size but resize takes the size without the frame, so the
    // difference is subtracted. With a frame adding 8 by 30, a 400 by 300 rectangle resizes the
    // widget to 392 by 270.
    const QSize extra = hWnd->frameSize() - hWnd->size();
    hWnd->move(lpRect->left, lpRect->top);
    hWnd->resize(QSize(lpRect->right - lpRect->left, lpRect->bottom - lpRect->top) - extra);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    if (IsSpecialWindowHandle(hWnd))
        return FALSE;
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    if (!pWnd)
        return FALSE;
    const CWnd* pInsertAfter = nullptr;
    // The special values have to be sorted out before FromHandle, because they are not pointers to
    // widgets. Any other handle needs a CWnd, or the call fails.
    switch (reinterpret_cast<std::intptr_t>(hWndInsertAfter)) {
    case 0:
        pInsertAfter = &CWnd::wndTop;
        break;
    case 1:
        pInsertAfter = &CWnd::wndBottom;
        break;
    case -1:
        pInsertAfter = &CWnd::wndTopMost;
        break;
    case -2:
        pInsertAfter = &CWnd::wndNoTopMost;
        break;
    default:
        pInsertAfter = CWnd::FromHandle(hWndInsertAfter);
        if (!pInsertAfter)
            return FALSE;
        break;
    }
    return pWnd->SetWindowPos(pInsertAfter, x, y, cx, cy, nFlags);
}

BOOL ShowScrollBar(HWND, int, BOOL bShow)
{
    return bShow == 0 ? TRUE : FALSE;
}

int GetScrollPos(HWND hWnd, int)
{
    if (IsSpecialWindowHandle(hWnd))
        return 0;
    // Only slider-based widgets, scroll bars included, have a position; others report 0.
    auto* pSlider = qobject_cast<QAbstractSlider*>(hWnd);
    return pSlider ? pSlider->value() : 0;
}

int SetScrollPos(HWND hWnd, int, int nPos, BOOL)
{
    if (IsSpecialWindowHandle(hWnd))
        return TRUE;
    if (auto* pSlider = qobject_cast<QAbstractSlider*>(hWnd))
        pSlider->setValue(nPos);
    return TRUE;
}

BOOL GetScrollRange(HWND, int, LPINT lpMinPos, LPINT lpMaxPos)
{
    if (lpMinPos)
        *lpMinPos = 0;
    if (lpMaxPos)
        *lpMaxPos = 0;
    return TRUE;
}

BOOL ReleaseCapture()
{
    return CWnd::ReleaseCapture();
}

BOOL PostMessageA(HWND, UINT, WPARAM wParam, LPARAM)
{
    // Only the low 32 bits of wParam are used, as a command id for the action manager; the window,
    // the message number and lParam play no part.
    const int nID = static_cast<int>(static_cast<std::uint32_t>(wParam));
    if (BVQtActionManager* pManager = BVQtActionManager::Instance())
        pManager->PostCommand(nID);
    return TRUE;
}

BOOL MessageBeep(UINT)
{
    if (winfn_detail::GuiApp())
        QApplication::beep();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Message box

int MessageBoxA(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    QApplication* pApp = winfn_detail::GuiApp();
    if (!pApp)
        return 0;   // no widgets without an application
    // Both strings are read as UTF-8, and null becomes empty text.
    const QString text = QString::fromUtf8(lpText ? lpText : "");
    const QString caption = QString::fromUtf8(lpCaption ? lpCaption : "");
    QWidget* pParent = IsSpecialWindowHandle(hWndParent) ? nullptr : hWndParent;

    // On the GUI thread the box must run directly, since a blocking queued call to the caller's
    // own thread would deadlock.
    if (QThread::currentThread() == pApp->thread())
        return winfn_detail::RunMessageBox(pParent, text, caption, uType);

    // Another thread: the box is built and run on the GUI thread.
    QPointer<QWidget> guardedParent(pParent);
    int result = 0;
    // Blocking keeps result alive and filled in before it is returned. The parent may be destroyed
    // before the call is served; the guarded pointer is then null and the box opens without a
    // parent. The GUI thread must be free to process events, so the caller must not hold anything
    // it is waiting for.
    QMetaObject::invokeMethod(
        pApp,
        [&result, guardedParent, text, caption, uType]() {
            result = winfn_detail::RunMessageBox(guardedParent.data(), text, caption, uType);
        },
        Qt::BlockingQueuedConnection);
    return result;
}

// Returns the hook that was set before, so it can be put back; an empty hook makes boxes run
// normally again.
MessageBoxAnswerHook SetMessageBoxAnswerHook(MessageBoxAnswerHook hook)
{
    std::lock_guard<std::mutex> lock(winfn_detail::g_answerMutex);
    return std::exchange(winfn_detail::AnswerHook(), std::move(hook));
}

// ---------------------------------------------------------------------------
// Present with the Win32 signature; they do nothing.

LRESULT DefFrameProcA(HWND, HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// Zero tells a Win32 message loop that the message was not consumed, so the loop goes on to
// dispatch it.
int TranslateAcceleratorA(HWND, HACCEL, MSG*)
{
    return 0;
}

BOOL TranslateMDISysAccel(HWND, MSG*)
{
    return FALSE;
}

BOOL IsDialogMessageA(HWND, MSG*)
{
    return FALSE;
}

BOOL PostThreadMessageA(DWORD, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

int ScrollWindowEx(HWND, int, int, LPCRECT, LPCRECT, void*, LPRECT, UINT)
{
    return 0;
}

int GetClassNameA(HWND, LPSTR, int)
{
    return 0;
}

BOOL MapDialogRect(HWND, LPRECT)
{
    return TRUE;
}

// ---------------------------------------------------------------------------
// System queries, strings and drawing helpers

BOOL SystemParametersInfoA(UINT uiAction, UINT, PVOID pvParam, UINT fWinIni)
{
    // The work area is the only query answered, and only without a request to store or broadcast a
    // change.
    if (uiAction != SPI_GETWORKAREA || !pvParam || fWinIni != 0)
        return FALSE;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FALSE;
    QScreen* pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return FALSE;
    const QRect area = pScreen->availableGeometry();
    auto* pRect = static_cast<RECT*>(pvParam);
    pRect->left = area.left();
    pRect->top = area.top();
    // Width and height are added to keep the edges exclusive: an area at top 25 with height 875
    // gives bottom 900, where QRect::bottom would give 899.
    pRect->right = area.left() + area.width();
    pRect->bottom = area.top() + area.height();
    return TRUE;
}

// A fixed palette that does not follow the desktop theme; an index without a case gives 0, which
// is black.
DWORD GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_APPWORKSPACE:
        return 0xEBEBEB;
    case COLOR_HIGHLIGHT:
        return 0x96C6FB;
    case COLOR_BTNFACE:
        return 0xEFEFEF;
    case COLOR_BTNSHADOW:
        return 0xDCDCDC;
    case COLOR_GRAYTEXT:
        return 0xC0C0C0;
    case COLOR_BTNTEXT:
        return 0x00FF7F;
    case COLOR_3DLIGHT:
        return 0xE1E1E1;
    default:
        return 0;
    }
}

int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0)
        return 0;
    CString text;
    if (!text.LoadString(uID))
        return 0;
    // One place is kept for the terminator, and the result excludes it: a text of length 10 in a
    // buffer of 8 copies 7 and returns 7.
    const int nCopy = std::min(cchBufferMax - 1, text.GetLength());
    std::memcpy(lpBuffer, text.GetString(), static_cast<std::size_t>(nCopy));
    lpBuffer[nCopy] = '\0';
    return nCopy;
}

void* SelectObject(HDC hdc, void* h)
{
    if (!h || !hdc)
        return nullptr;
    CDC* pDC = CDC::FromHandle(hdc);
    if (!pDC)
        return nullptr;
    // The void pointer is cast without a check, so h must point to a CGdiObject. Its runtime class
    // then picks the matching typed select, and an object of any other class gives null.
    auto* pObject = static_cast<CGdiObject*>(h);
    if (pObject->IsKindOf(RUNTIME_CLASS(CBrush)))
        return pDC->SelectBrush(static_cast<CBrush*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CPen)))
        return pDC->SelectPen(static_cast<CPen*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CFont)))
        return pDC->SelectFont(static_cast<CFont*>(pObject));
    if (pObject->IsKindOf(RUNTIME_CLASS(CBitmap)))
        return pDC->SelectBitmap(static_cast<CBitmap*>(pObject));
    return nullptr;
}

BOOL DeleteDC(HDC hdc)
{
    // The handle is the object itself, so it must come from new and must not be used afterwards;
    // deleting null does nothing.
    delete hdc;
    return TRUE;
}

// ---------------------------------------------------------------------------
// The window-function half of the runtime's window services

LONG WindowFunctionServices::GetWindowLong(HWND hWnd, int nIndex)
{
    return GetWindowLongA(hWnd, nIndex);
}

LONG WindowFunctionServices::SetWindowLong(HWND hWnd, int nIndex, LONG value)
{
    return SetWindowLongA(hWnd, nIndex, value);
}

BOOL WindowFunctionServices::SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                                          UINT flags)
{
    // The qualification is needed: inside this member the plain name would find the member itself
    // and call it without end. The other forwards go to names with a different spelling.
    return ::bv::SetWindowPos(hWnd, hWndInsertAfter, x, y, cx, cy, flags);
}

int WindowFunctionServices::GetClassName(HWND hWnd, LPSTR buffer, int size)
{
    // The call returns 0 and does not write to buffer, so a caller must go by the length and not
    // read the text.
    return GetClassNameA(hWnd, buffer, size);
}

} // namespace bv
