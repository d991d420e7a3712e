/*
 * Runs framework dialogs on top of Qt widgets. A dialog object carries a factory key; Create and
 * DoModal look the factory up in a process-wide registry, build and attach the widget if there is
 * none yet, and call OnInitDialog, which tags and connects the buttons and fills the controls.
 * Ending goes through FinishDialog, which stores m_nEndCode and closes the Qt dialog; DoModal
 * returns that stored code, not the result of exec(). An optional answer hook can stand in for the
 * user inside the modal loop. A factory must be registered before Create or DoModal, since without
 * one neither builds a widget.
 */
#include "Dialog.h"

#include "BVQtActionManager.h"
#include "BVQtEvents.h"
#include "GDI/GdiObjects.h"
#include "WinApi/Cursors.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTimer>

#include <memory>

#include <cstring>
#include <utility>

namespace bv {

namespace dialog_detail {

DoModalAnswerHook& AnswerHook()
{
    // Built on the first call, so a hook can be set even from another static initialiser.
    static DoModalAnswerHook hook;
    return hook;
}

// Becomes 0xFFFFFFFF when cast to UINT. Being nonzero, it keeps Create from adopting the template
// id as the key, so such a dialog needs RegisterUIFactory.
constexpr int kNoTemplateKey = -1;
constexpr UINT_PTR kParentOnlyTemplate = 0xFFFF;
// Qt's own upper bound for a widget side; setting it as the maximum means no limit.
constexpr int kQtMaxSize = 16777215;
constexpr int kArrowCursor = 0x7F00;
// Command ids from here to kCommandIdLast are the ones OnCmdMsg passes on to the parent and the
// thread. Control ids such as IDOK lie below and stay with the dialog.
constexpr UINT kCommandIdFirst = 0x8000;
constexpr UINT kCommandIdLast = 0xEFFF;
constexpr LPARAM kHelpContextBase = 0x20000;
constexpr UINT kMultiLineEditStyle = 0x4;
constexpr UINT kVirtualKeyEscape = 27;
constexpr UINT kVirtualKeyCancel = 3;

struct ButtonBoxEntry
{
    QDialogButtonBox::StandardButton button;
    int nID;
};
// Standard buttons of a button box and the control ids they get.
constexpr ButtonBoxEntry kButtonBoxIds[] = {
    {QDialogButtonBox::Ok, IDOK},         {QDialogButtonBox::Cancel, IDCANCEL},
    {QDialogButtonBox::Abort, IDABORT},   {QDialogButtonBox::Retry, IDRETRY},
    {QDialogButtonBox::Ignore, IDIGNORE}, {QDialogButtonBox::Yes, IDYES},
    {QDialogButtonBox::No, IDNO},         {QDialogButtonBox::Close, IDCLOSE},
};

// Packs an id into the pointer value, as MAKEINTRESOURCE does. The result must not be
// dereferenced; test it with IsTemplateId first.
LPCTSTR TemplateNameOfId(UINT_PTR nID)
{
    return reinterpret_cast<LPCTSTR>(nID);
}

// An id fits in 16 bits, so a value below 0x10000 is an id and not an address. Null counts as id
// 0.
bool IsTemplateId(LPCTSTR lpszName)
{
    return reinterpret_cast<UINT_PTR>(lpszName) < 0x10000;
}

} // namespace dialog_detail

// ---------------------------------------------------------------------------
// Form holder and dialog widget

BVQtFormWidgetBase::BVQtFormWidgetBase(BVQtUI* pUI, QWidget* pWidget) : m_pUI(pUI)
{
    if (m_pUI && pWidget)
        m_pUI->SetupUi(pWidget);
}

// Runs before the QDialog base of a BVQtDialog is destroyed, so the form's child widgets still
// exist when the wrapper goes.
BVQtFormWidgetBase::~BVQtFormWidgetBase()
{
    delete m_pUI;
}

// The base order matters: QDialog is complete before BVQtFormWidgetBase builds the form on it, so
// SetupUi can already cast the widget to QDialog and add children.
BVQtDialog::BVQtDialog(BVQtUI* pUI, QWidget* parent, CDialog* pOwner)
    : QDialog(parent, Qt::WindowFlags()), BVQtFormWidgetBase(pUI, this), m_pOwner(pOwner)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

BVQtDialog::~BVQtDialog() = default;

// ---------------------------------------------------------------------------
// Factory registry

UINT DialogFactoryRegistry::Add(DialogFactory factory)
{
    // Key 0 means "no factory key" elsewhere in CDialog, so the loop below skips it when the
    // counter wraps round.
    UINT nKey = m_nNextKey++;
    // Keys are never 0 and never reused while stored.
    while (nKey == 0 || m_factories.count(nKey) != 0)
        nKey = m_nNextKey++;
    m_factories[nKey] = std::move(factory);
    return nKey;
}

void DialogFactoryRegistry::Remove(UINT nKey)
{
    m_factories.erase(nKey);
}

// Answers a copy, so the caller's factory stays usable even if the registry changes while it runs.
DialogFactory DialogFactoryRegistry::Find(UINT nKey) const
{
    auto it = m_factories.find(nKey);
    return it == m_factories.end() ? DialogFactory() : it->second;
}

BOOL DialogFactoryRegistry::Contains(UINT nKey) const
{
    return m_factories.count(nKey) != 0 ? TRUE : FALSE;
}

DialogFactoryRegistry& GetDialogFactoryRegistry()
{
    // Never destroyed: dialogs with static lifetime may outlive any other
    // static object.
    static DialogFactoryRegistry* pRegistry = new DialogFactoryRegistry;
    return *pRegistry;
}

// Swaps the process-wide hook. Keep the answer and pass it back to restore the earlier behaviour.
DoModalAnswerHook SetDoModalAnswerHook(DoModalAnswerHook hook)
{
    DoModalAnswerHook previous = std::move(dialog_detail::AnswerHook());
    dialog_detail::AnswerHook() = std::move(hook);
    return previous;
}

// ---------------------------------------------------------------------------
// CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
    ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
    ON_MESSAGE(WM_SETFONT, HandleSetFont)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : QObject(nullptr), m_pDialogParent(pParentWnd), m_nFactoryKey(nIDTemplate),
      m_lpszTemplateName(dialog_detail::TemplateNameOfId(nIDTemplate))
{
}

// No template id here: the dialog starts with a key under which Add has normally stored nothing,
// and RegisterUIFactory replaces it.
CDialog::CDialog(CWnd* pParentWnd)
    : QObject(nullptr), m_pDialogParent(pParentWnd), m_nFactoryKey(static_cast<UINT>(dialog_detail::kNoTemplateKey)),
      m_lpszTemplateName(dialog_detail::TemplateNameOfId(dialog_detail::kParentOnlyTemplate))
{
}

// Leaves the key 0 and the template name null. Create can still supply both from an id, but
// DoModal on its own answers IDCANCEL.
CDialog::CDialog() : QObject(nullptr) {}

// The window goes first, while the dialog's members are still alive for whatever its destruction
// triggers. Removing a key that holds no factory does nothing.
CDialog::~CDialog()
{
    if (m_hWnd)
        DestroyWindow();
    GetDialogFactoryRegistry().Remove(m_nFactoryKey);
}

void CDialog::RegisterUIFactory(DialogFactory factory)
{
    m_nFactoryKey = GetDialogFactoryRegistry().Add(std::move(factory));
}

// Answers the widget only while it still exists and is the window's current handle. After a detach
// or a deletion the callers get null, and they check for it.
BVQtDialog* CDialog::GetDialogWidget() const
{
    BVQtDialog* pWidget = m_pDialogWidget.data();
    return (pWidget && static_cast<QWidget*>(pWidget) == m_hWnd) ? pWidget : nullptr;
}

// Ownership passes to this window. m_pDialogWidget has to be set with the handle, because
// GetDialogWidget compares the two.
void CDialog::AttachDialogWidget(BVQtDialog* pWidget)
{
    Attach(pWidget);
    m_bOwnsWidget = true;
    m_pDialogWidget = pWidget;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return Create(dialog_detail::TemplateNameOfId(nIDTemplate), pParentWnd);
}

// The name may be an id in disguise. With key 0 that id becomes the factory key too, so
// Create(130) on a default-constructed dialog looks up factory 130; a key that is already set wins
// over the id.
BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (dialog_detail::IsTemplateId(lpszTemplateName) && m_nFactoryKey == 0)
        m_nFactoryKey = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    m_pDialogParent = pParentWnd;
    DialogFactory factory = GetDialogFactoryRegistry().Find(m_nFactoryKey);
    if (!factory)
        return FALSE;
    // An existing widget is kept and initialised again instead of being rebuilt.
    if (!m_hWnd) {
        BVQtDialog* pWidget = factory();
        if (!pWidget)
            return FALSE;
        AttachDialogWidget(pWidget);
    }
    OnInitDialog();
    ApplySizeConstraints();
    return TRUE;
}

BOOL CDialog::CreateIndirect(LPCVOID, CWnd*)
{
    return FALSE;
}

BOOL CDialog::CreateIndirect(HANDLE, CWnd*)
{
    return FALSE;
}

// Builds the widget if needed, initialises it, runs the Qt modal loop and destroys the window
// again. A widget made earlier by Create is used and destroyed as well, so a later call builds a
// fresh one.
INT_PTR CDialog::DoModal()
{
    DialogFactory factory = GetDialogFactoryRegistry().Find(m_nFactoryKey);
    if (!factory) {
        // A parentless warning box; its answering hook serves here too.
        MessageBoxA(nullptr, "Not implemented yet. ", nullptr, MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    ReleaseCapture();
    // Needs some template mark besides the factory. A dialog from the default constructor has none
    // and ends here even after RegisterUIFactory.
    if (!m_lpszTemplateName && !m_lpDialogTemplate && !m_hDialogTemplate)
        return IDCANCEL;

    // Preset so that a loop that ends without FinishDialog counts as a cancel, and so that no code
    // from an earlier run is returned.
    m_nEndCode = IDCANCEL;
    if (!m_hWnd) {
        BVQtDialog* pWidget = factory();
        if (!pWidget)
            return IDCANCEL;
        AttachDialogWidget(pWidget);
    }
    // Guards against handlers that delete the widget during OnInitDialog; the loop is then
    // skipped.
    QPointer<QWidget> pGuard = GetDialogWidget();
    ApplyCursor(LoadCursorA(nullptr, dialog_detail::kArrowCursor));
    // FALSE from an OnInitDialog override means "do not run the dialog" here, not "focus was set"
    // as in MFC.
    const BOOL bInitialised = OnInitDialog();
    if (pGuard && bInitialised) {
        ApplySizeConstraints();
        if (auto* pDialog = qobject_cast<QDialog*>(pGuard.data())) {
            // The answer is posted before the loop starts, so it runs first
            // in the loop, before any timer of the dialog however late the
            // loop starts. It lives no longer than this call: a loop that was
            // quit from outside must not answer a dialog that is gone.
            std::unique_ptr<QObject> pAnswer;
            // A copy of the hook is queued, so replacing the global hook meanwhile does not affect
            // this run.
            if (DoModalAnswerHook hook = dialog_detail::AnswerHook()) {
                pAnswer = std::make_unique<QObject>();
                QMetaObject::invokeMethod(
                    pAnswer.get(),
                    [this, pGuard, hook]() {
                        RunGuarded([&]() { hook(*this); }, "DoModal answer");
                        // Whatever the hook left open ends as a cancel.
                        if (pGuard && pGuard->isVisible())
                            EndDialog(IDCANCEL);
                    },
                    Qt::QueuedConnection);
            }
            pDialog->exec();
            pAnswer.reset();
        }
    }
    // Also reached when initialisation failed. The end code lives in this object, not in the
    // widget, so it survives the window; after a failed UpdateData(FALSE) it is -1.
    DestroyWindow();
    return m_nEndCode;
}

// Prepares a built widget, for both Create and DoModal. The order counts: the button box buttons
// get their ids first, because ConnectOkCancelButtons finds buttons by id. The last step fills the
// controls, and its failure ends the dialog with -1.
BOOL CDialog::OnInitDialog()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->OnIdle(0);
    SetDlgCtrlID(static_cast<int>(reinterpret_cast<UINT_PTR>(m_lpszTemplateName)));
    InstallEventFilter({QEvent::Close});
    BindButtonBoxButtons();
    ConnectOkCancelButtons();
    if (QWidget* pWidget = GetDialogWidget()) {
        QPointer<QWidget> pTarget = pWidget;
        // QDialog turns Esc into reject(), which does nothing in BVQtDialog, so Esc is bound to
        // closing the widget instead. The shortcut also works while a child control has the focus.
        BindShortcut(
            QKeySequence(QStringLiteral("Esc")), pWidget,
            [pTarget]() {
                if (pTarget)
                    pTarget->close();
            },
            Qt::WidgetWithChildrenShortcut);
    }
    PreSubclassWidget();
    if (UpdateData(FALSE))
        return TRUE;
    FinishDialog(-1);
    return FALSE;
}

void CDialog::BindButtonBoxButtons()
{
    BVQtDialog* pDialog = GetDialogWidget();
    if (!pDialog || !pDialog->GetUI())
        return;
    QDialogButtonBox* pBox = pDialog->GetUI()->GetButtonBox();
    if (!pBox)
        return;
    // A standard button the box lacks yields null and is passed over. Kind 0 leaves the control
    // kind to be taken from the widget's class.
    for (const auto& entry : dialog_detail::kButtonBoxIds) {
        if (QPushButton* pButton = pBox->button(entry.button))
            RegisterDlgItem(pButton, entry.nID, 0);
    }
}

void CDialog::ConnectOkCancelButtons()
{
    QWidget* pWidget = GetDialogWidget();
    if (!pWidget)
        return;
    for (const int nID : {IDOK, IDCANCEL, IDCLOSE}) {
        QWidget* pFound = nullptr;
        // FindDlgItem answers 0 on success; a form without this button is fine and just gets no
        // connection.
        if (FindDlgItem(pWidget, ControlID{static_cast<std::uint32_t>(nID), ControlKind::Bton}, pFound) != 0)
            continue;
        auto* pButton = qobject_cast<QAbstractButton*>(pFound);
        if (!pButton)
            continue;
        // Connected to the widget's life: a rebuilt widget gets new ones.
        QObject::connect(pButton, &QAbstractButton::clicked, pWidget, [this, nID]() {
            RunGuarded(
                [&]() {
                    // Goes through the virtual handlers, so overrides in derived dialogs see the
                    // click.
                    if (nID == IDOK)
                        OnOK();
                    else if (nID == IDCANCEL)
                        OnCancel();
                    else
                        OnClose();
                },
                "dialog button");
        });
    }
}

// The code is stored before the widget is looked up, so it is kept even when no widget is
// attached. done() is what makes exec() return in DoModal, since accept() and reject() are empty.
void CDialog::FinishDialog(int nCode)
{
    m_nEndCode = nCode;
    if (BVQtDialog* pDialog = GetDialogWidget()) {
        pDialog->hide();
        pDialog->done(nCode);
    }
}

// Ends with the given result without the UpdateData(TRUE) check that OnOK makes, so control
// contents are not validated here.
void CDialog::EndDialog(int nResult)
{
    ShowWindow(0);
    OnDetachWidget();
    FinishDialog(nResult);
}

// When UpdateData(TRUE) refuses the input, the dialog stays open and the user can correct it.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    FinishDialog(IDOK);
}

void CDialog::OnCancel()
{
    FinishDialog(IDCANCEL);
}

// Routed through the virtual OnCancel, so an override that asks or refuses also covers closing the
// window.
void CDialog::OnClose()
{
    OnCancel();
}

// Does not call OnInitDialog: Create and DoModal call it directly, and doing it here as well would
// connect the buttons twice.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    PreInitDialog();
    SetDefaultProcessing(FALSE);
    return 0;
}

LRESULT CDialog::HandleSetFont(WPARAM wParam, LPARAM)
{
    OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
    SetDefaultProcessing(FALSE);
    return 0;
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam)
{
    if (lParam == 0) {
        if (m_nFactoryKey == 0)
            return FALSE;
        // Builds a help context from the key: key 130 (0x82) gives 0x20082. The check below
        // rejects a sum whose low 32 bits are 0.
        lParam = static_cast<LPARAM>(m_nFactoryKey) + dialog_detail::kHelpContextBase;
        if (static_cast<DWORD>(lParam) == 0)
            return FALSE;
    }
    // The application's context help shows nothing in this program.
    return TRUE;
}

LRESULT CDialog::OnHelpHitTest(WPARAM, LPARAM)
{
    return m_nFactoryKey == 0 ? 0 : static_cast<LRESULT>(m_nFactoryKey) + dialog_detail::kHelpContextBase;
}

// Tries the dialog's own handlers first, then the parent's, then the thread's. Plain commands
// (code 0) and update requests in the 0x8000 to 0xEFFF range travel on; everything else stops at
// the dialog.
BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if ((nCode != 0 && nCode != CN_UPDATE_COMMAND_UI) || nID < dialog_detail::kCommandIdFirst ||
        nID > dialog_detail::kCommandIdLast)
        return FALSE;
    if (CWnd* pParent = GetParent()) {
        // The qualified call bypasses the parent's own OnCmdMsg override, so the command is not
        // routed onward from there.
        if (pParent->CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    if (CWinThread* pThread = AfxGetThread()) {
        if (pThread->CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    }
    return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == dialog_detail::kVirtualKeyEscape || pMsg->wParam == dialog_detail::kVirtualKeyCancel) &&
        pMsg->hwnd) {
        const auto style = static_cast<UINT>(GetWindowLongA(pMsg->hwnd, GWL_STYLE));
        char className[16] = {};
        AfxWindowServices* pServices = AfxGetWindowServices();
        const int nLength = pServices ? pServices->GetClassName(pMsg->hwnd, className, sizeof(className)) : 0;
        // The low style bits mean different things for different window classes, so the multi-line
        // bit counts only together with the class name "Edit".
        if ((style & dialog_detail::kMultiLineEditStyle) != 0 && nLength > 0 &&
            std::strcmp(className, "Edit") == 0) {
            BVQtDialog* pDialog = GetDialogWidget();
            QWidget* pCancel = pDialog ? bv::GetDlgItem(pDialog, IDCANCEL) : nullptr;
            if (!pCancel || pCancel->isEnabled())
                return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CDialog::SetSizeConstraints(int nHorizontalMode, int nVerticalMode)
{
    m_nHorizontalSizeMode = nHorizontalMode;
    m_nVerticalSizeMode = nVerticalMode;
}

void CDialog::SetHorizontalSizeConstraint(int nMode)
{
    m_nHorizontalSizeMode = nMode;
}

void CDialog::SetVerticalSizeConstraint(int nMode)
{
    m_nVerticalSizeMode = nMode;
}

// Sizes the dialog to its contents and then locks each axis by its mode. With contents of 400 by
// 300, DLG_SIZE_FIXED across and DLG_SIZE_MINIMUM down give a width of exactly 400 and a height of
// 300 or more. Unknown modes act like DLG_SIZE_FREE.
void CDialog::ApplySizeConstraints()
{
    BVQtDialog* pDialog = GetDialogWidget();
    if (!pDialog)
        return;
    // Lifts a maximum left by an earlier call, which would otherwise cap adjustSize.
    pDialog->setMaximumSize(dialog_detail::kQtMaxSize, dialog_detail::kQtMaxSize);
    pDialog->adjustSize();
    // Both sides are read before either is constrained, so locking the width cannot alter the
    // height used below.
    const int nWidth = pDialog->width();
    const int nHeight = pDialog->height();
    switch (m_nHorizontalSizeMode) {
    case DLG_SIZE_FIXED:
        pDialog->setFixedWidth(nWidth);
        break;
    case DLG_SIZE_MINIMUM:
        pDialog->setMinimumWidth(nWidth);
        break;
    case DLG_SIZE_MAXIMUM:
        pDialog->setMaximumWidth(nWidth);
        break;
    default:
        break;
    }
    switch (m_nVerticalSizeMode) {
    case DLG_SIZE_FIXED:
        pDialog->setFixedHeight(nHeight);
        break;
    case DLG_SIZE_MINIMUM:
        pDialog->setMinimumHeight(nHeight);
        break;
    case DLG_SIZE_MAXIMUM:
        pDialog->setMaximumHeight(nHeight);
        break;
    default:
        break;
    }
}

BOOL CDialog::MapDialogRect(LPRECT) const
{
    return TRUE;
}

CWnd* GetParentOrMainWnd(CWnd* pWnd)
{
    return pWnd ? pWnd : AfxGetMainWnd();
}

// ---------------------------------------------------------------------------
// Form helpers

void InstallResizeFollower(QObject* pWatched, QWidget* pFollower)
{
    if (!pWatched || !pFollower)
        return;
    auto* pFilter = new LambdaEventFilter(pWatched);
    QPointer<QWidget> pTarget = pFollower;
    // The follower may be deleted first, in which case the handler does nothing. Answering false
    // lets the watched object still process its resize.
    pFilter->SetHandler(QEvent::Resize, [pTarget](QObject*, QEvent* event) {
        if (pTarget) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            pTarget->setGeometry(0, 0, size.width(), size.height());
        }
        return false;
    });
    pWatched->installEventFilter(pFilter);
}

// The callbacks hold a guarded pointer, so they may outlive the list and then do nothing. With no
// current row, currentRow() is -1 and they return early.
ListRowButtons MakeListRowButtons(QListWidget* pList)
{
    QPointer<QListWidget> pGuard = pList;
    ListRowButtons buttons;
    buttons.moveDown = [pGuard]() {
        if (!pGuard)
            return;
        const int nRow = pGuard->currentRow();
        if (nRow < 0 || nRow >= pGuard->count() - 1)
            return;
        QListWidgetItem* pItem = pGuard->takeItem(nRow);
        // Taking the item shortens the list by one, so row + 1 is still a valid position: with 3
        // rows, moving row 1 down inserts at 2, the new end.
        pGuard->insertItem(nRow + 1, pItem);
        pGuard->setCurrentRow(nRow + 1);
    };
    buttons.moveUp = [pGuard]() {
        if (!pGuard)
            return;
        const int nRow = pGuard->currentRow();
        if (nRow <= 0)
            return;
        QListWidgetItem* pItem = pGuard->takeItem(nRow);
        pGuard->insertItem(nRow - 1, pItem);
        pGuard->setCurrentRow(nRow - 1);
    };
    buttons.remove = [pGuard]() {
        if (!pGuard)
            return;
        const int nRow = pGuard->currentRow();
        if (nRow < 0)
            return;
        // takeItem hands ownership to the caller, so the item must be deleted here.
        delete pGuard->takeItem(nRow);
    };
    return buttons;
}

} // namespace bv
