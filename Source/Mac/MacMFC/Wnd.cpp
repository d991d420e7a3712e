// CWnd: lifetime, attaching widgets, creation, lookup of children and
// ancestors, control ids, default processing and the default handler bodies.
#include "Wnd.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Threads/WinThread.h"
#include "WinApi/Cursors.h"
#include "WinApi/WindowFunctions.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace bv {

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace wnd_detail {

// Builds a marker value in pointer form. The result is only ever compared or stored, since no
// widget exists at such an address.
QWidget* SentinelHandle(std::intptr_t value)
{
    return reinterpret_cast<QWidget*>(value);
}

// Null counts as a marker too, because 0 is the value behind wndTop. One test here therefore rules
// out both "no window" and the insertion positions.
bool IsSentinelHandle(const QWidget* hWnd)
{
    const auto v = reinterpret_cast<std::intptr_t>(hWnd);
    return v == 0 || v == 1 || v == -1 || v == -2;
}

// Style words of the list and combo kinds.
constexpr LONG kCbsHasStrings = 0x200;
constexpr LONG kLbsHasStrings = 0x40;

// A function-local static is built on first use, so a factory can be registered from another
// file's static initializer, whatever order those run in.
std::map<UINT, CWnd::WrapperFactory>& WrapperFactories()
{
    static std::map<UINT, CWnd::WrapperFactory> factories;
    return factories;
}

// QObject::inherits compares class names as text, and a class declared inside a namespace carries
// the qualified name in its meta-object. Both spellings are therefore tried.
bool InheritsClass(const QObject* pObject, const char* name, const char* qualified)
{
    return pObject->inherits(name) || pObject->inherits(qualified);
}

} // namespace wnd_detail

// These four stand for z-order places, not windows. Their handles are marker values, so the
// constructor below sets neither the guard nor a back pointer for them.
const CWnd CWnd::wndTop(wnd_detail::SentinelHandle(0));
const CWnd CWnd::wndBottom(wnd_detail::SentinelHandle(1));
const CWnd CWnd::wndTopMost(wnd_detail::SentinelHandle(-1));
const CWnd CWnd::wndNoTopMost(wnd_detail::SentinelHandle(-2));

// ---------------------------------------------------------------------------
// Construction and lifetime

CWnd::CWnd() = default;

// Only links the object and the widget. Unlike Attach, it looks up no parent and leaves the inner
// and outer widget pointers alone.
CWnd::CWnd(QWidget* hWnd)
{
    m_hWnd = hWnd;
    if (!wnd_detail::IsSentinelHandle(hWnd)) {
        m_handleGuard = hWnd;
        SetHandleBackPointer();
    }
}

namespace wnd_live_detail {

std::mutex& LiveMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds addresses only and does not dereference them, so a pointer to an object that is already
// gone can still be looked up.
std::unordered_set<const CWnd*>& LiveWindows()
{
    static std::unordered_set<const CWnd*> windows;
    return windows;
}

} // namespace wnd_live_detail

// Enters the address under the lock; the destructor takes it out again, so the set follows the
// lifetime of the marks.
CWnd::LiveMark::LiveMark(const CWnd* pWnd) : m_pWnd(pWnd)
{
    std::lock_guard<std::mutex> lock(wnd_live_detail::LiveMutex());
    wnd_live_detail::LiveWindows().insert(pWnd);
}

CWnd::LiveMark::~LiveMark()
{
    std::lock_guard<std::mutex> lock(wnd_live_detail::LiveMutex());
    wnd_live_detail::LiveWindows().erase(m_pWnd);
}

// Compares the address and does not touch the object, which is what lets the CWnd destructor ask
// about a parent that may have been destroyed first.
BOOL CWnd::IsLiveWindowObject(const CWnd* pWnd)
{
    std::lock_guard<std::mutex> lock(wnd_live_detail::LiveMutex());
    return wnd_live_detail::LiveWindows().count(pWnd) != 0 ? TRUE : FALSE;
}

// Teardown runs from the outside in: lookups are cut off, then the handlers run, then the owned
// widget is scheduled for deletion, then the children and the handle are released. The handlers
// are called with CWnd:: because a derived part is already destroyed here and its overrides can no
// longer run.
CWnd::~CWnd()
{
    // Comes first so that FromHandle cannot return this half-destroyed object while the steps
    // below run.
    ClearHandleBackPointer();
    if (m_hWnd && !IsInsertPosition()) {
        CWnd::OnDetachWidget();
        CWnd::OnDestroy();
        if (m_bOwnsWidget) {
            // deleteLater waits for the event loop, so a widget whose own event led to this
            // destructor is not deleted in the middle of that event.
            if (QWidget* w = LiveHandle())
                w->deleteLater();
        }
        DestroyChildren();
        Detach();
    }
    // m_pParentWnd is a plain pointer that may outlast the parent, so the live set is asked before
    // it is used. Without RemoveChild the parent's map would keep a dangling entry.
    if (m_pParentWnd && IsLiveWindowObject(m_pParentWnd))
        m_pParentWnd->RemoveChild(this);
    // Covers an object without a handle, which skipped the block above. After that block the map
    // is normally empty and this does nothing.
    DestroyChildren();
    DeleteAllTimers();
    // A null first argument means all filters. They are not taken off the watched objects, because
    // those may no longer exist.
    ReleaseEventFilters(nullptr, false);
}

BOOL CWnd::IsInsertPosition() const
{
    // Compares addresses, not handles: wndTop holds a null handle, just like any window that has
    // not been created yet.
    return this == &wndTop || this == &wndBottom || this == &wndTopMost || this == &wndNoTopMost;
}

// m_hWnd keeps its value after Qt deletes the widget, so it is trusted only while the guard still
// agrees with it. Code that is about to use the widget should go through here; a null result means
// no handle, a marker or a widget that is gone.
QWidget* CWnd::LiveHandle() const
{
    if (!m_hWnd || wnd_detail::IsSentinelHandle(m_hWnd))
        return nullptr;
    return m_handleGuard.data() == m_hWnd ? m_hWnd : nullptr;
}

// Handle and guard must change together. With m_hWnd set alone, LiveHandle would answer null for a
// widget that exists.
void CWnd::SetHandle(QWidget* hWnd)
{
    m_hWnd = hWnd;
    m_handleGuard = hWnd;
}

// The link from widget to object is a dynamic property on the widget, read back by
// FromHandlePermanent. A widget has room for one such link, so a later object replaces an earlier
// one.
void CWnd::SetHandleBackPointer()
{
    if (QWidget* w = LiveHandle())
        w->setProperty(kWndProperty, QVariant::fromValue(this));
}

void CWnd::ClearHandleBackPointer()
{
    QWidget* w = LiveHandle();
    // Setting an invalid QVariant removes a dynamic property, so later lookups find no value at
    // all rather than a null pointer.
    if (w && IsWindow(w))
        w->setProperty(kWndProperty, QVariant());
}

// Apart from the marker values, pObject must point to a live object, because its property is read
// directly.
CWnd* CWnd::FromHandlePermanent(const QObject* pObject)
{
    // The insertion positions are never objects.
    const auto raw = reinterpret_cast<std::intptr_t>(pObject);
    if (raw == 0 || raw == 1 || raw == -1 || raw == -2)
        return nullptr;
    const QVariant v = pObject->property(kWndProperty);
    if (!v.isValid())
        return nullptr;
    const QMetaType target = QMetaType::fromType<CWnd*>();
    if (v.metaType() == target)
        return v.value<CWnd*>();
    CWnd* pWnd = nullptr;
    // A pointer stored under another type is accepted only when Qt's meta-type system knows a
    // conversion to CWnd*; otherwise the widget counts as having no object.
    if (QMetaType::canConvert(v.metaType(), target) && QMetaType::convert(v.metaType(), v.constData(), target, &pWnd))
        return pWnd;
    return nullptr;
}

// Makes no temporary wrapper: a widget without a linked object gives null, so callers must expect
// that even for a valid widget.
CWnd* CWnd::FromHandle(const QObject* pObject)
{
    return FromHandlePermanent(pObject);
}

// Links an existing widget without taking ownership of it. The parent is found through the parent
// widget's own link and is null when that has none. The object is not entered in the parent's
// child map; SubclassDlgItem does that.
BOOL CWnd::Attach(QWidget* hWnd)
{
    if (!hWnd)
        return FALSE;
    SetHandle(hWnd);
    SetHandleBackPointer();
    m_pParentWnd = FromHandle(bv::GetParent(hWnd));
    m_pOuterWidget = hWnd;
    m_pInnerWidget = IsFrameworkWindow(hWnd) ? nullptr : hWnd;
    return TRUE;
}

// Gives the handle back without deleting the widget. The parent pointer and the child map stay as
// they are, so callers that end the window's life deal with those separately. The result may be
// the address of a widget that no longer exists.
QWidget* CWnd::Detach()
{
    // Needs m_hWnd, so it must run before the handle is cleared below. The same holds for the
    // filter lookup, which uses the handle as its key.
    ClearHandleBackPointer();
    OnDetachWidget();
    if (!m_hWnd)
        return nullptr;
    QWidget* hWnd = m_hWnd;
    // The filter of the handle goes; it is taken off the widget only while
    // the widget still exists.
    if (m_mapFilters.count(hWnd) != 0)
        ReleaseEventFilters(hWnd, LiveHandle() != nullptr);
    m_hWnd = nullptr;
    m_handleGuard = nullptr;
    m_pInnerWidget = nullptr;
    m_pOuterWidget = nullptr;
    return hWnd;
}

// A null pWatched releases every filter. Pass false for bRemoveFromObject when the watched objects
// may be gone, since true calls into them.
void CWnd::ReleaseEventFilters(QObject* pWatched, bool bRemoveFromObject)
{
    for (auto it = m_mapFilters.begin(); it != m_mapFilters.end();) {
        if (pWatched && it->first != pWatched) {
            ++it;
            continue;
        }
        Qt2MfcEventFilter* pFilter = it->second;
        if (pFilter) {
            if (bRemoveFromObject && it->first)
                it->first->removeEventFilter(pFilter);
            // The filter lives on until the event loop deletes it, so its link to this window is
            // cut first. It may be the very filter that is running now.
            pFilter->ClearWindow();
            pFilter->deleteLater();
        }
        it = m_mapFilters.erase(it);
    }
}

// Takes over a control that already exists. PreSubclassWidget runs after Attach so that an
// override can use the handle.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    QWidget* hWndControl = bv::GetDlgItem(pParent ? pParent->LiveHandle() : nullptr, static_cast<int>(nID));
    if (!hWndControl)
        return FALSE;
    Attach(hWndControl);
    PreSubclassWidget();
    // The control may sit in a nested container, so it is registered with the object of its direct
    // parent widget. pParent is used only when that widget has no object.
    CWnd* pRegisterIn = FromHandle(bv::GetParent(hWndControl));
    if (!pRegisterIn)
        pRegisterIn = pParent;
    if (pRegisterIn)
        AddChild(pRegisterIn, static_cast<int>(nID), this);
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // Turns edges into a size: left 10 and right 110 give a width of 100. WS_CHILD is always added
    // on this route.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, nID,
                    pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr, nID, lpParam);
}

// The common end of all creation calls. PreCreateWindow may edit the request, CreateWidget builds
// the widget, then the handle, style and parent are linked, and only then do OnCreate and OnSize
// run, so both can rely on a linked window.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, QWidget* hWndParent, UINT nID, LPVOID lpParam)
{
    CREATESTRUCT cs;
    cs.lpCreateParams = lpParam;
    cs.hwndParent = hWndParent;
    cs.cy = nHeight;
    cs.cx = nWidth;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    cs.dwExStyle = dwExStyle;
    // After a refusal PostNcDestroy gets its chance to release the object, so no member is touched
    // afterwards.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    // A parent that is not a framework window is replaced by the MDI sub-window found for it. The
    // lookup of m_pParentWnd below still uses the original handle.
    QWidget* pParentWidget = nullptr;
    if (hWndParent)
        pParentWidget = IsFrameworkWindow(hWndParent) ? hWndParent : FindMdiSubWindow(hWndParent);

    // Position, size, style and title are read from cs, so changes by PreCreateWindow count. With
    // x 10 and cx 100 the rectangle runs from 10 to 110.
    const DWORD style = static_cast<DWORD>(cs.style);
    if (!CreateWidget(pParentWidget, CRect(cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy), style, cs.lpszName, nID))
        return FALSE;
    if (!m_pInnerWidget && !m_pOuterWidget)
        return FALSE;

    // From here on DestroyWindow and the destructor delete the widget; for an attached widget they
    // would leave it alone.
    m_bOwnsWidget = true;
    bool failed = false;
    // An inner widget means a control: it becomes the handle and the outer pointer names its
    // parent. Without one, the outer widget is the window itself and gets no ControlID here.
    if (m_pInnerWidget) {
        if (SetControlID(m_pInnerWidget, ControlID{nID, m_nKind}) != 0) {
            failed = true;
        } else {
            SetHandle(m_pInnerWidget);
            SetHandleBackPointer();
            m_pOuterWidget = pParentWidget;
        }
    } else {
        SetHandle(m_pOuterWidget);
        SetHandleBackPointer();
    }

    if (!failed) {
        // Style, parent and child map are set before OnCreate, so a handler can already read the
        // style or find this window from its parent.
        SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
        m_pParentWnd = FromHandle(hWndParent);
        if (m_pParentWnd)
            AddChild(m_pParentWnd, static_cast<int>(nID), this);
        if (m_pInnerWidget)
            OnWidgetAttached();
        if (OnCreate(&cs) != 0)
            failed = true;
    }

    if (failed) {
        // The widget is remembered and the back pointer cleared while the fields are still set,
        // because ClearHandleBackPointer works through m_hWnd.
        QWidget* pBuilt = m_pInnerWidget ? m_pInnerWidget : m_pOuterWidget;
        // No lookup may find this object through the discarded widget.
        ClearHandleBackPointer();
        if (pBuilt)
            pBuilt->deleteLater();
        m_pInnerWidget = nullptr;
        m_pParentWnd = nullptr;
        m_hWnd = nullptr;
        m_handleGuard = nullptr;
        m_pOuterWidget = nullptr;
        return FALSE;
    }

    // The first size is reported by hand before the window is shown, so a handler can lay out its
    // content beforehand.
    CRect rcClient;
    GetClientRect(&rcClient);
    OnSize(0, rcClient.Width(), rcClient.Height());
    if (!IsWindow(m_hWnd))
        std::fputs("CWnd::ShowWindow() : not a window\n", stdout);
    // OnSize may have destroyed the window, so the handle is checked again. In that case nothing
    // is shown, yet the result is still TRUE.
    if (QWidget* w = LiveHandle()) {
        if (style & WS_VISIBLE)
            ShowWidget(w);
        else
            HideWidget(w);
    }
    return TRUE;
}

// The handlers run while the widget still exists. For a widget that was only attached, the
// children and the handle are released, the widget stays and the result is FALSE.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    OnDetachWidget();
    OnDestroy();
    BOOL bResult = FALSE;
    if (m_bOwnsWidget) {
        if (QWidget* w = LiveHandle())
            bResult = bv::DestroyWindow(w);
    }
    DestroyChildren();
    Detach();
    return bResult;
}

// Clears the thread's pointers to this window before they can dangle. The main window is compared
// through a hook that converts it to a CWnd; with no hook registered that pointer is left alone.
void CWnd::OnNcDestroy()
{
    if (CWinThread* pThread = AfxGetThread()) {
        const CWinThread::WindowHooks& hooks = CWinThread::GetWindowHooks();
        if (pThread->m_pMainWnd && hooks.frameAsWindow && hooks.frameAsWindow(pThread->m_pMainWnd) == this)
            pThread->m_pMainWnd = nullptr;
        if (pThread->m_pActiveWnd == this)
            pThread->m_pActiveWnd = nullptr;
    }
    Detach();
    // Must stay last, since an override may delete the object.
    PostNcDestroy();
}

// Without a handle there is no window to destroy, so PostNcDestroy is called directly to let the
// object release itself.
void CWnd::DestroyOrRelease()
{
    if (m_hWnd)
        DestroyWindow();
    else
        PostNcDestroy();
}

// ---------------------------------------------------------------------------
// Children and lookup

CWnd::WrapperFactory CWnd::RegisterWrapperFactory(UINT nKind, WrapperFactory factory)
{
    // A null factory removes the entry. The previous one is returned so that a caller can put it
    // back later.
    auto& factories = wnd_detail::WrapperFactories();
    const auto it = factories.find(nKind);
    const WrapperFactory previous = it != factories.end() ? it->second : nullptr;
    if (factory)
        factories[nKind] = factory;
    else if (it != factories.end())
        factories.erase(it);
    return previous;
}

// Searches in three steps: the child map, then an object already linked to the child widget, then
// a new wrapper. The wrapper goes into the map, so asking again for the same id returns the same
// pointer. It belongs to this window and is deleted in DestroyChildren; callers must not delete
// it.
CWnd* CWnd::GetDlgItem(int nID) const
{
    if (m_hWnd) {
        auto it = m_mapChildren.find(nID);
        if (it != m_mapChildren.end())
            return it->second;
    }
    QWidget* hWndChild = bv::GetDlgItem(LiveHandle(), nID);
    if (!hWndChild)
        return nullptr;
    ControlID cid;
    if (GetControlID(hWndChild, cid) != 0)
        return nullptr;
    if (CWnd* pExisting = FromHandlePermanent(hWndChild))
        return pExisting;

    // Two kinds are built here. Any other needs a registered factory, and without one the call
    // gives null although the widget exists.
    CWnd* pWrapper = nullptr;
    if (cid.kind == ControlKind::Wdgt) {
        pWrapper = new CWnd;
    } else if (cid.kind == ControlKind::StCr) {
        pWrapper = new CStaticColor;
    } else {
        auto& factories = wnd_detail::WrapperFactories();
        auto it = factories.find(cid.kind);
        if (it == factories.end())
            return nullptr;
        pWrapper = it->second();
        if (!pWrapper)
            return nullptr;
    }

    auto* self = const_cast<CWnd*>(this);
    pWrapper->SetHandle(hWndChild);
    pWrapper->SetHandleBackPointer();
    pWrapper->m_nKind = cid.kind;
    pWrapper->m_pInnerWidget = hWndChild;
    pWrapper->m_pOuterWidget = m_pOuterWidget;
    AddChild(self, nID, pWrapper);
    // The direct parent may be a nested container, so the wrapper's parent can differ from the
    // window whose map holds it.
    CWnd* pParentWnd = FromHandle(bv::GetParent(hWndChild));
    if (!pParentWnd)
        pParentWnd = FromHandle(m_pOuterWidget);
    pWrapper->m_pParentWnd = pParentWnd;
    pWrapper->OnWidgetAttached();
    pWrapper->PreSubclassWidget();
    pWrapper->m_bTemporary = true;
    return pWrapper;
}

// May create a wrapper as a side effect, because it goes through the other overload. A null phWnd
// is ignored.
void CWnd::GetDlgItem(int nID, QWidget** phWnd) const
{
    if (!phWnd)
        return;
    CWnd* pChild = GetDlgItem(nID);
    *phWnd = pChild ? pChild->m_hWnd : nullptr;
}

// Looks in the map only and so creates nothing, for callers that must not bring a wrapper into
// being.
CWnd* CWnd::GetDlgItemIfRegistered(int nID) const
{
    if (!m_hWnd)
        return nullptr;
    auto it = m_mapChildren.find(nID);
    return it == m_mapChildren.end() ? nullptr : it->second;
}

int CWnd::GetChildId(const CWnd* pChild) const
{
    for (const auto& entry : m_mapChildren) {
        if (entry.second == pChild)
            return entry.first;
    }
    // 0 also means "not found", so a child registered under id 0 cannot be told apart from a
    // stranger.
    return 0;
}

// Ids are unique within a map: a second child with the same id takes the place of the first. The
// child's m_pParentWnd is not set here; callers do that.
void CWnd::AddChild(CWnd* pParent, int nID, CWnd* pChild)
{
    if (!pParent || !pChild)
        return;
    pParent->m_mapChildren[nID] = pChild;
}

// Searches by pointer, so it works even when the child's current id is no longer the one it was
// registered under.
void CWnd::RemoveChild(const CWnd* pChild)
{
    for (auto it = m_mapChildren.begin(); it != m_mapChildren.end(); ++it) {
        if (it->second == pChild) {
            m_mapChildren.erase(it);
            return;
        }
    }
}

// Each entry leaves the map before its handlers run, and the loop starts again from begin().
// Handlers and destructors may change the map, which would invalidate a kept iterator.
void CWnd::DestroyChildren()
{
    while (!m_mapChildren.empty()) {
        auto it = m_mapChildren.begin();
        CWnd* pChild = it->second;
        m_mapChildren.erase(it);
        if (!pChild)
            continue;
        pChild->OnDestroy();
        pChild->Detach();
        if (pChild->m_bTemporary) {
            // Its destructor must not look for this map again.
            if (pChild->m_pParentWnd == this)
                pChild->m_pParentWnd = nullptr;
            delete pChild;
        } else {
            // Other children have an owner elsewhere. They lose their handle and parent but are
            // not deleted.
            pChild->m_pParentWnd = nullptr;
        }
    }
}

// Searches depth first. A widget with the id is searched inside before it is taken itself, then
// the children of hWnd are tried in turn. With bOnlyPerm a match that has no object is passed over
// and the search goes on.
CWnd* CWnd::GetDescendantWindow(QWidget* hWnd, int nID, BOOL bOnlyPerm)
{
    if (!hWnd)
        return nullptr;
    if (QWidget* hWndChild = bv::GetDlgItem(hWnd, nID)) {
        if (bv::GetTopWindow(hWndChild)) {
            if (CWnd* pWnd = GetDescendantWindow(hWndChild, nID, bOnlyPerm))
                return pWnd;
        }
        CWnd* pWnd = FromHandlePermanent(hWndChild);
        if (pWnd || !bOnlyPerm)
            return pWnd;
    }
    for (QWidget* hWndNext = bv::GetTopWindow(hWnd); hWndNext; hWndNext = bv::GetWindow(hWndNext, GW_HWNDNEXT)) {
        if (CWnd* pWnd = GetDescendantWindow(hWndNext, nID, bOnlyPerm))
            return pWnd;
    }
    return nullptr;
}

// The order of the tests matters, since a cast also succeeds for derived classes. QLabel and the
// list, tree and table widgets all derive from QFrame, so they come before it; tested later, a
// QListWidget would be reported as STTC. The same goes for the editable combo box before
// QComboBox.
UINT CWnd::KindOfWidgetClass(const QObject* pObject)
{
    using namespace ControlKind;
    if (!pObject || !pObject->isWidgetType())
        return 0;
    if (qobject_cast<const QLineEdit*>(pObject))
        return Edit;
    if (qobject_cast<const QLabel*>(pObject))
        return STTC;
    if (wnd_detail::InheritsClass(pObject, "BVQtStaticColor", "bv::BVQtStaticColor"))
        return StCr;
    if (wnd_detail::InheritsClass(pObject, "BVQtEditComboBox", "bv::BVQtEditComboBox"))
        return ComE;
    if (qobject_cast<const QComboBox*>(pObject))
        return Comb;
    if (qobject_cast<const QCheckBox*>(pObject))
        return CBox;
    if (qobject_cast<const QPushButton*>(pObject))
        return Bton;
    if (qobject_cast<const QSpinBox*>(pObject))
        return Spin;
    if (qobject_cast<const QDoubleSpinBox*>(pObject))
        return SpiD;
    if (qobject_cast<const QProgressBar*>(pObject))
        return PrBr;
    if (qobject_cast<const QToolButton*>(pObject))
        return Bton;
    if (qobject_cast<const QTabWidget*>(pObject))
        return Tabs;
    if (qobject_cast<const QListWidget*>(pObject))
        return LBox;
    if (qobject_cast<const QTreeWidget*>(pObject))
        return TCtr;
    if (qobject_cast<const QTableWidget*>(pObject))
        return LCtr;
    if (qobject_cast<const QScrollBar*>(pObject) ||
        wnd_detail::InheritsClass(pObject, "BVQtScrollBar", "bv::BVQtScrollBar"))
        return Scrl;
    if (qobject_cast<const QSlider*>(pObject))
        return Slid;
    if (qobject_cast<const QFrame*>(pObject))
        return STTC;
    if (wnd_detail::InheritsClass(pObject, "BVQtRadioButtonG", "bv::BVQtRadioButtonG"))
        return GBut;
    if (qobject_cast<const QRadioButton*>(pObject))
        return RBut;
    if (qobject_cast<const QGroupBox*>(pObject))
        return GBox;
    // A widget that matches no test still gets a kind, so 0 is left to mean "not a widget".
    return Wdgt;
}

void CWnd::RegisterDlgItem(QObject* pObject, int nID, UINT nKind)
{
    if (!pObject)
        return;
    // 0 asks for the kind to be worked out from the widget's class.
    if (nKind == 0)
        nKind = KindOfWidgetClass(pObject);
    SetControlID(pObject, ControlID{static_cast<std::uint32_t>(nID), nKind});
    auto* pWidget = qobject_cast<QWidget*>(pObject);
    if (!pWidget)
        return;
    // Records that these controls hold strings, so code that reads the style word sees it.
    if (nKind == ControlKind::Comb || nKind == ControlKind::ComE)
        SetWindowLongA(pWidget, GWL_STYLE, wnd_detail::kCbsHasStrings);
    else if (nKind == ControlKind::LBox)
        SetWindowLongA(pWidget, GWL_STYLE, wnd_detail::kLbsHasStrings);
}

// ---------------------------------------------------------------------------
// Hierarchy

CWnd* CWnd::GetOwner() const
{
    // An owner set explicitly wins. If its widget has no linked object the answer is null, with no
    // fallback to the parent.
    if (m_hWndOwner)
        return FromHandle(m_hWndOwner);
    return m_pParentWnd;
}

void CWnd::SetOwner(CWnd* pOwnerWnd)
{
    m_hWndOwner = pOwnerWnd ? pOwnerWnd->m_hWnd : nullptr;
}

CWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // Starts at the parent, so a frame does not find itself. GetTopLevelFrame relies on this to
    // keep climbing.
    for (CWnd* p = m_pParentWnd; p; p = p->m_pParentWnd) {
        if (p->IsFrameWnd())
            return p;
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd)
        return nullptr;
    CWnd* pFrame = IsFrameWnd() ? const_cast<CWnd*>(this) : GetParentFrame();
    CWnd* pOutermost = pFrame;
    // Keeps the last frame found. For a view in a child frame inside a main frame it steps from
    // the child frame to the main frame and returns the latter.
    while (pFrame) {
        pFrame = pFrame->GetParentFrame();
        if (pFrame)
            pOutermost = pFrame;
    }
    return pOutermost;
}

// Null means the window has no parent and is itself the top; IsTopParentActive puts the window in
// its place then.
CWnd* CWnd::GetTopLevelParent() const
{
    CWnd* p = m_pParentWnd;
    if (!p)
        return nullptr;
    while (p->m_pParentWnd)
        p = p->m_pParentWnd;
    return p;
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    QWidget* w = LiveHandle();
    return w ? FromHandle(bv::GetWindow(w, nCmd)) : nullptr;
}

CWnd* CWnd::GetLastActivePopup() const
{
    QWidget* w = LiveHandle();
    return w ? FromHandle(bv::GetLastActivePopup(w)) : nullptr;
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(bv::GetFocus());
}

CWnd* CWnd::GetActiveWindow()
{
    return FromHandle(bv::GetActiveWindow());
}

BOOL CWnd::IsTopParentActive() const
{
    const CWnd* pTop = GetTopLevelParent();
    if (!pTop)
        pTop = this;
    // Compares with the last active popup, so a dialog opened over the top window still counts as
    // that window being active.
    return GetActiveWindow() == pTop->GetLastActivePopup() ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Control ids

int CWnd::GetDlgCtrlID() const
{
    QWidget* w = LiveHandle();
    if (!w)
        return 0;
    // Controls keep their id together with their kind in a ControlID; other windows have a plain
    // property. Either way 0 stands for "no id".
    if (m_pInnerWidget) {
        ControlID cid;
        return GetControlID(w, cid) == 0 ? static_cast<int>(cid.id) : 0;
    }
    const QVariant v = w->property(kControlIDProperty);
    return v.isValid() ? v.toInt() : 0;
}

int CWnd::SetDlgCtrlID(int nID)
{
    if (m_pInnerWidget) {
        ControlID old;
        if (GetControlID(m_pInnerWidget, old) != 0)
            old = ControlID{};
        // The kind is kept and only the id changes. The parent's map is keyed by id, so the entry
        // must move as well: going from 5 to 9 removes this child, enters it under 9 and returns
        // 5.
        SetControlID(m_pInnerWidget, ControlID{static_cast<std::uint32_t>(nID), old.kind});
        if (m_pParentWnd) {
            m_pParentWnd->RemoveChild(this);
            AddChild(m_pParentWnd, nID, this);
        }
        return static_cast<int>(old.id);
    }
    QWidget* w = LiveHandle();
    if (!w)
        return 0;
    const QVariant previous = w->property(kControlIDProperty);
    w->setProperty(kControlIDProperty, nID);
    return previous.isValid() ? previous.toInt() : 0;
}

// ---------------------------------------------------------------------------
// Default processing, cursors

void CWnd::SetDefaultProcessing(BOOL bDefault)
{
    // The flag goes to SetHandled unchanged, so FALSE marks the event as not handled. It reaches
    // every filter of this window, not just the one that is running.
    for (auto& entry : m_mapFilters) {
        if (entry.second)
            entry.second->SetHandled(bDefault);
    }
}

void CWnd::ApplyCursor(CCursor* pCursor)
{
    if (QWidget* w = LiveHandle())
        bv::SetCursor(pCursor, w);
}

void CWnd::OnWidgetAttached()
{
    // Raises the count from zero only, so repeated calls do not add up.
    if (m_nAttachCount <= 0 && m_hWnd)
        m_nAttachCount = 1;
}

BOOL CWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Parents are asked first, and each asks its own parent in turn, so the outermost window that
    // wants to set the cursor wins.
    if (m_pParentWnd && m_pParentWnd->OnSetCursor(pWnd, nHitTest, message))
        return TRUE;
    constexpr UINT kHitBottom = 15;
    constexpr UINT kCursorSizeNS = 32645;
    if (nHitTest != kHitBottom)
        return FALSE;
    ApplyCursor(LoadCursorA(nullptr, kCursorSizeNS));
    return TRUE;
}

// If an object exists for the control, directly or deeper down, the handled flag is left as it is.
// Only when none is found, or for menu items, is the event marked as not handled.
void CWnd::OnMeasureItem(int /*nIDCtl*/, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    QWidget* w = LiveHandle();
    if (w && lpMeasureItemStruct && lpMeasureItemStruct->CtlType != ODT_MENU) {
        const int nID = static_cast<int>(lpMeasureItemStruct->CtlID);
        if (QWidget* hWndChild = bv::GetDlgItem(w, nID)) {
            if (FromHandlePermanent(hWndChild))
                return;
            if (bv::GetTopWindow(hWndChild) && GetDescendantWindow(hWndChild, nID, TRUE))
                return;
        }
        for (QWidget* hWndNext = bv::GetTopWindow(w); hWndNext; hWndNext = bv::GetWindow(hWndNext, GW_HWNDNEXT)) {
            if (GetDescendantWindow(hWndNext, nID, TRUE))
                return;
        }
    }
    SetDefaultProcessing(FALSE);
}

// ---------------------------------------------------------------------------
// Default bodies of the virtual operations

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/)
{
    return TRUE;
}

CScrollBar* CWnd::GetScrollBarCtrl(int /*nBar*/) const
{
    return nullptr;
}

void CWnd::CalcWindowRect(LPRECT /*lpClientRect*/, UINT /*nAdjustType*/)
{
}

// Like the similar one-line handlers below, this marks the event as not handled. An override that
// calls the base version last therefore undoes a handled mark it set before.
void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    SetDefaultProcessing(FALSE);
}

LRESULT CWnd::OnActivateTopLevel(WPARAM, LPARAM)
{
    return 0;
}

void CWnd::OnCancelMode()
{
    SetDefaultProcessing(FALSE);
}

// Closes without asking. A window that wants to confirm or refuse must override this and leave out
// the base call.
void CWnd::OnClose()
{
    DestroyWindow();
}

void CWnd::OnContextMenu(CWnd*, CPoint)
{
    SetDefaultProcessing(FALSE);
}

// Runs PreSubclassWidget so that created and subclassed windows share one set-up hook; an override
// that skips the base call loses it. A result other than 0 makes CreateEx discard the new widget.
int CWnd::OnCreate(LPCREATESTRUCT)
{
    PreSubclassWidget();
    SetDefaultProcessing(FALSE);
    return 0;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    SetDefaultProcessing(FALSE);
    return nullptr;
}

void CWnd::OnDestroy()
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnEnable(BOOL)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnEnterIdle(UINT, CWnd*)
{
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    SetDefaultProcessing(FALSE);
    return FALSE;
}

void CWnd::OnKillFocus(CWnd*)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnMove(int, int)
{
    SetDefaultProcessing(FALSE);
}

// Leaves the handled flag untouched, unlike most of its neighbours.
void CWnd::OnPaint()
{
}

void CWnd::OnParentNotify(WPARAM, LPARAM)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnSetFocus(CWnd*)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnShowWindow(BOOL, UINT)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnSize(UINT, int, int)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnWindowPosChanging(WINDOWPOS*)
{
    SetDefaultProcessing(FALSE);
}

BOOL CWnd::OnNcActivate(BOOL)
{
    SetDefaultProcessing(FALSE);
    return FALSE;
}

BOOL CWnd::OnNcCreate(LPCREATESTRUCT)
{
    SetDefaultProcessing(FALSE);
    return FALSE;
}

void CWnd::OnChar(UINT, UINT, UINT)
{
    SetDefaultProcessing(FALSE);
}

// A null pScrollBar means the window's own scroll bar. For a scroll bar control the handled flag
// stays as it was.
void CWnd::OnHScroll(int, int, CWnd* pScrollBar)
{
    if (!pScrollBar)
        SetDefaultProcessing(FALSE);
}

void CWnd::OnVScroll(int, int, CWnd* pScrollBar)
{
    if (!pScrollBar)
        SetDefaultProcessing(FALSE);
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnMButtonDblClk(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnMButtonDown(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnMButtonUp(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

int CWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    SetDefaultProcessing(FALSE);
    return 0;
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnMouseLeave()
{
    SetDefaultProcessing(FALSE);
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    SetDefaultProcessing(FALSE);
    return FALSE;
}

void CWnd::OnRButtonDblClk(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnRButtonDown(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnRButtonUp(UINT, CPoint)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnTimer(UINT_PTR)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnInitMenu(CMenu*)
{
    SetDefaultProcessing(FALSE);
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT)
{
    SetDefaultProcessing(FALSE);
    return 0;
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT)
{
    SetDefaultProcessing(FALSE);
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT)
{
}

// With a list box given, the answer is 0 and the handled flag stays unchanged; OnVKeyToItem
// follows the same rule.
int CWnd::OnCharToItem(UINT, CWnd* pListBox, UINT)
{
    if (pListBox)
        return 0;
    SetDefaultProcessing(FALSE);
    return 0;
}

int CWnd::OnVKeyToItem(UINT, CWnd* pListBox, UINT)
{
    if (pListBox)
        return 0;
    SetDefaultProcessing(FALSE);
    return 0;
}

void CWnd::OnMDIActivate(BOOL, CWnd*, CWnd*)
{
    SetDefaultProcessing(FALSE);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// Frame classes must override this, since GetParentFrame and GetTopLevelFrame recognise frames by
// it alone.
BOOL CWnd::IsFrameWnd() const
{
    return FALSE;
}

LRESULT CWnd::OnCtlColorMessage(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CWnd::OnDisplayChange(WPARAM, LPARAM)
{
    return 0;
}

// A class that can be created must override this, set m_pInnerWidget or m_pOuterWidget and return
// TRUE. With this body CreateEx fails, so a plain CWnd can only be attached to an existing widget.
BOOL CWnd::CreateWidget(QWidget*, const CRect&, DWORD, LPCSTR, UINT)
{
    return FALSE;
}

} // namespace bv
