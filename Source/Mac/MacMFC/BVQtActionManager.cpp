/*
 * Maps numeric command ids to Qt actions and routes each trigger to the object that currently
 * handles the command. Registrations add entries to the one action kept per id, sorted by target
 * kind. On a trigger or a refresh, the action asks for the current targets and serves the first
 * entry whose target exists and accepts. The first Instance() call creates the manager, installs
 * the registrar, runs the registration functions and then assigns shortcuts; that order matters
 * because shortcuts are given only to actions that already exist.
 */
#include "BVQtActionManager.h"

#include "AfxGlobals.h"
#include "AfxString.h"
#include "BVQtEvents.h"
#include "CmdUI.h"
#include "Document/Document.h"
#include "MainFrameServices.h"
#include "Menu.h"
#include "WinApp.h"
#include "Wnd.h"

#include <QMenuBar>
#include <QObject>
#include <QShortcut>
#include <QWidget>

#include <array>
#include <atomic>
#include <mutex>
#include <utility>

namespace bv {

namespace actionmgr_detail {

std::mutex g_resolverMutex;
// A function-local static is built on first use, so a resolver can be set during static
// initialisation of another file. Callers hold g_resolverMutex while they use the reference.
BVQtActionManager::ActiveTargetResolver& resolver()
{
    static BVQtActionManager::ActiveTargetResolver s_resolver;
    return s_resolver;
}

using SlotTable = std::array<std::function<void()>, static_cast<size_t>(CommandRegistrationSlot::Count)>;
// The table starts with the framework's own two functions; SetRegistrationFunction may replace
// them or fill the other slots.
SlotTable& registrationSlots()
{
    static SlotTable s_slots = [] {
        SlotTable table;
        table[static_cast<size_t>(CommandRegistrationSlot::FrameworkApplication)] = &CWinApp::RegisterCommands;
        table[static_cast<size_t>(CommandRegistrationSlot::Document)] = &CDocument::RegisterCommands;
        return table;
    }();
    return s_slots;
}

// Lets the registrar reach the manager without calling Instance(), which would re-enter the
// static's initialiser if a registration arrived while it is still running.
std::atomic<BVQtActionManager*> g_pInstance{nullptr};

// Whether the menu's own action sits, through its menus, in a menu bar.
bool leadsToMenuBar(QAction* pAction, int nDepth)
{
    // Climbs from a submenu to the menu that holds it. The depth limit ends the recursion if menus
    // contain each other in a loop.
    if (!pAction || nDepth > 32)
        return false;
    for (QObject* pObject : pAction->associatedObjects()) {
        if (qobject_cast<QMenuBar*>(pObject))
            return true;
        if (auto* pMenu = qobject_cast<QMenu*>(pObject)) {
            if (leadsToMenuBar(pMenu->menuAction(), nDepth + 1))
                return true;
        }
    }
    return false;
}

// The menu of the menu bar that holds the action, or null.
QMenu* menuBarMenuOf(QAction* pAction)
{
    for (QObject* pObject : pAction->associatedObjects()) {
        // An action placed directly in the bar has no enclosing menu, so there is no position to
        // report.
        if (qobject_cast<QMenuBar*>(pObject))
            return nullptr;
        if (auto* pMenu = qobject_cast<QMenu*>(pObject)) {
            if (leadsToMenuBar(pMenu->menuAction(), 0))
                return pMenu;
        }
    }
    return nullptr;
}

// Stands in as the update handler for registrations that bring none: the command is enabled
// whenever a target accepts it.
void enableOnly(CCmdTarget*, CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
}

struct ShortcutKeys
{
    const char* keys;
    int nID;
};

} // namespace actionmgr_detail

// ---------------------------------------------------------------------------

CCmdTarget* CommandTargets::Get(int nTargetKind) const
{
    switch (nTargetKind) {
    case CommandTargetView:
        return pView;
    case CommandTargetDocument:
        return pDocument;
    case CommandTargetFrame:
        return pFrame;
    case CommandTargetMainWindow:
        return pMainWnd;
    case CommandTargetApplication:
        return pApp;
    // An unknown kind looks the same as an absent target, and callers skip the entry in both
    // cases.
    default:
        return nullptr;
    }
}

// Splits at the first line feed: "Open a file\nOpen" gives the prompt "Open a file" and the
// tooltip "Open". Without a line feed both get the whole text, and if one half is empty it takes
// the other.
void SplitCommandPrompt(const QString& text, QString& prompt, QString& tooltip)
{
    const qsizetype nAt = text.indexOf(QLatin1Char('\n'));
    if (nAt < 0) {
        prompt = text;
        tooltip = text;
        return;
    }
    prompt = text.left(nAt);
    tooltip = text.mid(nAt + 1);
    if (prompt.isEmpty())
        prompt = tooltip;
    else if (tooltip.isEmpty())
        tooltip = prompt;
}

// ---------------------------------------------------------------------------
// BVQtAction

BVQtAction::BVQtAction(QObject* pParent, int nID) : QAction(pParent), m_nID(nID)
{
    setData(nID);
    // Connected in the constructor, before Register adds its refresh connection. Qt calls slots in
    // the order of connection, so the command has run by the time the actions are refreshed.
    QObject::connect(this, &QAction::triggered, this, [this]() { Execute(); }, Qt::DirectConnection);

    CString text;
    text.LoadString(static_cast<UINT>(nID));
    QString prompt;
    QString tooltip;
    SplitCommandPrompt(QString::fromUtf8(text.GetString()), prompt, tooltip);
    setToolTip(tooltip);

    // The lambda captures the id by value and does not use the action's members.
    QObject::connect(this, &QAction::hovered, this,
                     [nID]() { RunGuarded([nID] { MainFrameSetMessageText(static_cast<UINT>(nID)); }, "status prompt"); });
}

// Makes none of the connections that the other constructor makes, so triggering such an action
// does not lead to Execute by itself.
BVQtAction::BVQtAction(QObject* pParent) : QAction(pParent)
{
}

// Keeps the entries in ascending order of target kind, which is the order in which Execute and
// UpdateState try them. The search stops at the first equal kind, so a newer entry goes before
// older ones of the same kind and wins if both accept: kind 1 added to kinds 0, 1, 3 lands at
// index 1.
void BVQtAction::AddEntry(CommandEntry entry)
{
    auto it = m_entries.begin();
    while (it != m_entries.end() && it->nTargetKind < entry.nTargetKind)
        ++it;
    m_entries.insert(it, std::move(entry));
}

void BVQtAction::Execute()
{
    const CommandTargets targets = BVQtActionManager::CurrentTargets();
    for (const CommandEntry& entry : m_entries) {
        CCmdTarget* pTarget = targets.Get(entry.nTargetKind);
        // An entry is passed over if its target is absent or is not of the class it serves; the
        // next kind then gets its chance.
        if (!pTarget || !entry.accepts || !entry.accepts(pTarget))
            continue;
        // The handler may add registrations or destroy this action.
        std::function<void(CCmdTarget*)> handler = entry.handler;
        if (handler)
            RunGuarded([&handler, pTarget] { handler(pTarget); }, "command handler");
        // The first accepting target ends the search even if its entry has no handler. Leaving
        // here also means that m_entries is not touched after the handler may have changed it.
        return;
    }
}

// Asks the first accepting entry whether the command is available; with no accepting target the
// action is disabled. The search matches Execute, so the state shown belongs to the target that
// would receive the command.
void BVQtAction::UpdateState()
{
    CCmdUI cmdUI;
    cmdUI.m_nID = static_cast<UINT>(m_nID);
    cmdUI.m_pAction = this;
    // Only an action inside a CMenu under the menu bar gets menu details; for others these fields
    // keep their initial values.
    if (auto* pMenu = dynamic_cast<CMenu*>(actionmgr_detail::menuBarMenuOf(this))) {
        const QList<QAction*> items = pMenu->actions();
        cmdUI.m_pMenu = pMenu;
        cmdUI.m_nIndex = static_cast<int>(items.indexOf(this));
        cmdUI.m_nIndexMax = static_cast<int>(items.size());
    }
    // Enabled is the starting state, so an update handler needs to act only when it wants
    // something else.
    cmdUI.Enable(TRUE);

    const CommandTargets targets = BVQtActionManager::CurrentTargets();
    for (const CommandEntry& entry : m_entries) {
        CCmdTarget* pTarget = targets.Get(entry.nTargetKind);
        if (!pTarget || !entry.accepts || !entry.accepts(pTarget))
            continue;
        // Copied for the same reason as in Execute: the handler may add entries while it runs.
        std::function<void(CCmdTarget*, CCmdUI*)> update = entry.update;
        if (update)
            RunGuarded([&update, pTarget, &cmdUI] { update(pTarget, &cmdUI); }, "command update handler");
        return;
    }
    cmdUI.Enable(FALSE);
}

// ---------------------------------------------------------------------------
// BVQtActionManager

BVQtActionManager* BVQtActionManager::Instance()
{
    // The parent widget is looked up once, at the first call. Without a main window at that moment
    // the actions get no parent and the default application-wide shortcuts are not bound, so the
    // window should exist first.
    static BVQtActionManager* s_pInstance = [] {
        QWidget* pParent = nullptr;
        if (CWnd* pMain = AfxGetMainWnd()) {
            if (AfxWindowServices* pServices = AfxGetWindowServices())
                pParent = pServices->WidgetOfWindow(pMain);
        }
        auto* pManager = new BVQtActionManager(pParent);
        actionmgr_detail::g_pInstance.store(pManager);
        SetCommandRegistrar([](const CommandRegistration& registration) {
            if (BVQtActionManager* p = actionmgr_detail::g_pInstance.load())
                p->Register(registration);
        });
        return pManager;
    }();

    // Set before the calls, so registration functions may ask for the
    // registry themselves.
    static std::atomic<bool> s_bRegistered{false};
    // exchange lets only the first caller through. A nested call from a registration function gets
    // the manager back at once, with the registry still being filled.
    if (!s_bRegistered.exchange(true)) {
        RunRegistrationFunctions();
        s_pInstance->AssignDefaultShortcuts();
    }
    return s_pInstance;
}

// m_pContext is the receiver of the refresh connections that capture this manager. Deleting it in
// the destructor disconnects them, so actions owned by a widget can outlive the manager without
// calling into it.
BVQtActionManager::BVQtActionManager(QWidget* pParent) : m_pParent(pParent), m_pContext(new QObject)
{
}

BVQtActionManager::~BVQtActionManager()
{
    // Actions without a parent are ours; the others belong to their widget.
    for (const QPointer<BVQtAction>& pAction : m_actions) {
        if (pAction && !pAction->parent())
            delete pAction.data();
    }
    delete m_pContext;
}

QWidget* BVQtActionManager::GetParentWidget() const
{
    return m_pParent.data();
}

// The QPointer turns null when an action is destroyed along with its parent widget. Such entries
// are skipped, so a later registration of the id creates a new action.
BVQtAction* BVQtActionManager::FindAction(int nID) const
{
    for (const QPointer<BVQtAction>& pAction : m_actions) {
        if (pAction && pAction->GetCommandID() == nID)
            return pAction.data();
    }
    return nullptr;
}

// Triggers the command later through PostTask instead of inside the current call. The action may
// be destroyed in between, hence the guarded pointer; an id without an action is ignored.
void BVQtActionManager::PostCommand(int nID)
{
    BVQtAction* pAction = FindAction(nID);
    if (!pAction)
        return;
    QPointer<BVQtAction> guard(pAction);
    PostTask([guard]() {
        if (guard)
            guard->trigger();
    });
}

void BVQtActionManager::BindShortcut(int nID, const QKeySequence& key)
{
    BVQtAction* pAction = FindAction(nID);
    QWidget* pParent = m_pParent.data();
    if (!pAction || !pParent)
        return;
    QPointer<BVQtAction> guard(pAction);
    // The qualified name is needed because this member function hides the free function. The
    // shortcut triggers the action rather than its handler, so the refresh after a command runs as
    // well.
    bv::BindShortcut(
        key, pParent,
        [guard]() {
            if (guard)
                guard->trigger();
        },
        Qt::ApplicationShortcut);
}

void BVQtActionManager::UpdateAllActions()
{
    if (!m_bUpdatesEnabled)
        return;
    // Update handlers may add actions; those wait for the next refresh.
    const QList<QPointer<BVQtAction>> actions = m_actions;
    for (const QPointer<BVQtAction>& pAction : actions) {
        // A handler earlier in this pass may have destroyed the action.
        if (pAction)
            pAction->UpdateState();
    }
}

// Sets up two kinds of shortcut: key sequences stored on the action itself, and separate QShortcut
// objects that trigger it. Ids without a registered action are passed over.
void BVQtActionManager::AssignDefaultShortcuts()
{
    using actionmgr_detail::ShortcutKeys;
    // Key texts go through Qt's translation in the QObject context. On macOS, Qt takes "Ctrl" as
    // the Command key.
    auto keyOf = [](const char* keys) { return QKeySequence(QObject::tr(keys)); };

    // keys[1] is null for a command with a single sequence; 57643, for example, answers to both
    // Ctrl+Z and Alt+Backspace.
    struct ActionShortcuts
    {
        int nID;
        const char* keys[2];
    };
    static const ActionShortcuts kOnAction[] = {
        {57665, {"Ctrl+Q", nullptr}},         {32939, {"Ctrl+L", nullptr}},
        {32876, {"Ctrl+G", nullptr}},         {57600, {"Ctrl+N", nullptr}},
        {57601, {"Ctrl+O", nullptr}},         {57603, {"Ctrl+S", nullptr}},
        {32899, {"Ctrl+Shift+T", nullptr}},   {57642, {"Ctrl+A", nullptr}},
        {57643, {"Ctrl+Z", "Alt+Backspace"}}, {57635, {"Ctrl+X", "Shift+Del"}},
        {57634, {"Ctrl+C", "Ctrl+Ins"}},      {57637, {"Ctrl+V", "Shift+Ins"}},
        {57644, {"Ctrl+Y", nullptr}},         {57639, {"Ctrl+R", nullptr}},
        {57632, {"Del", "Backspace"}},        {32892, {"Ctrl+U", nullptr}},
        {375, {"Shift+Z", nullptr}},          {22411, {"Ctrl+I", nullptr}},
        {32872, {"Ctrl+9", nullptr}},         {32988, {"Shift+V", nullptr}},
        {32989, {"Shift+R", nullptr}},        {370, {"Ctrl+Shift+F5", nullptr}},
    };
    for (const ActionShortcuts& item : kOnAction) {
        BVQtAction* pAction = FindAction(item.nID);
        if (!pAction)
            continue;
        if (item.keys[1])
            pAction->setShortcuts({keyOf(item.keys[0]), keyOf(item.keys[1])});
        else
            pAction->setShortcut(keyOf(item.keys[0]));
    }

    // List a key only once across both tables: when two active shortcuts share a key, Qt emits
    // activatedAmbiguously, which is not connected here, instead of activated.
    static const ShortcutKeys kApplicationWide[] = {
        {"Ctrl+F", 64780}, {"1", 16401},       {"2", 16402},       {"3", 16403},       {"4", 16404},
        {"5", 16405},      {"6", 16406},       {"7", 16407},       {"8", 16408},       {"9", 16400},
        {"A", 32850},      {"B", 32776},       {"C", 32845},       {"D", 32848},       {"F", 63547},
        {"G", 32900},      {"H", 32936},       {"I", 16456},       {"L", 63502},       {"O", 32855},
        {"P", 16510},      {"S", 32837},       {"T", 16499},       {"U", 32853},       {"V", 32849},
        {"X", 32878},      {"Y", 32901},       {"Z", 32879},       {"Shift+A", 63545}, {"Ctrl+1", 16420},
        {"Ctrl+2", 16418}, {"Ctrl+3", 16416},  {"Shift+1", 16423}, {"Shift+2", 16424}, {"Shift+3", 16425},
        {"Shift+4", 16426}, {"Shift+5", 16427}, {"Shift+6", 16428}, {"<", 16504},      {">", 16505},
        {"F1", 64766},     {"F2", 64759},      {"F3", 64768},      {"F4", 64763},      {"F5", 64760},
        {"F6", 64769},     {"F7", 64772},      {"F8", 64770},      {"F9", 64765},      {"F10", 64771},
        {"F11", 64762},    {"F12", 64761},     {"Shift+H", 33207},
    };
    for (const ShortcutKeys& item : kApplicationWide)
        BindShortcut(item.nID, keyOf(item.keys));
}

// Adds one handler entry for a command id and creates the action at its first registration.
// Further registrations of that id join the same action, so several target classes can serve one
// command.
void BVQtActionManager::Register(const CommandRegistration& registration)
{
    // Every registration names the class it serves; one without that test
    // could capture any target and is refused.
    if (!registration.accepts)
        return;

    BVQtAction* pAction = FindAction(registration.nID);
    if (!pAction) {
        pAction = new BVQtAction(m_pParent.data(), registration.nID);
        // Every trigger refreshes all actions, because the command may have changed what is
        // available.
        QObject::connect(pAction, &QAction::triggered, m_pContext, [this]() { UpdateAllActions(); },
                         Qt::DirectConnection);
        m_actions.append(QPointer<BVQtAction>(pAction));
    }

    CommandEntry entry;
    entry.nTargetKind = registration.nTargetKind;
    entry.accepts = registration.accepts;
    entry.handler = registration.handler;
    entry.update = registration.update ? registration.update
                                       : std::function<void(CCmdTarget*, CCmdUI*)>(&actionmgr_detail::enableOnly);
    pAction->AddEntry(std::move(entry));
}

// Collects the targets anew at each call, so a change of the active window takes effect at the
// next command. Without a main window only the application is filled in.
CommandTargets BVQtActionManager::CurrentTargets()
{
    CommandTargets targets;
    if (CWinApp* pApp = AfxGetApp())
        targets.pApp = static_cast<CCmdTarget*>(pApp);

    CWnd* pMain = AfxGetMainWnd();
    if (!pMain)
        return targets;
    targets.pMainWnd = static_cast<CCmdTarget*>(pMain);
    // The main window serves as the frame unless the resolver names another; view and document are
    // left to the resolver.
    targets.pFrame = targets.pMainWnd;

    ActiveTargetResolver resolve;
    {
        std::lock_guard<std::mutex> lock(actionmgr_detail::g_resolverMutex);
        // Copied under the lock and called after it is released, so the resolver may itself call
        // SetActiveTargetResolver without deadlock.
        resolve = actionmgr_detail::resolver();
    }
    if (resolve)
        resolve(pMain, targets);
    return targets;
}

void BVQtActionManager::SetActiveTargetResolver(ActiveTargetResolver resolver)
{
    std::lock_guard<std::mutex> lock(actionmgr_detail::g_resolverMutex);
    actionmgr_detail::resolver() = std::move(resolver);
}

// Replaces whatever the slot held, including a framework default, and ignores a slot outside the
// table. Instance() runs the slots only at its first call, so a function set later is not run by
// it.
void BVQtActionManager::SetRegistrationFunction(CommandRegistrationSlot slot, std::function<void()> fn)
{
    const auto nSlot = static_cast<size_t>(slot);
    if (nSlot >= actionmgr_detail::registrationSlots().size())
        return;
    actionmgr_detail::registrationSlots()[nSlot] = std::move(fn);
}

void BVQtActionManager::RunRegistrationFunctions()
{
    // A copy: a registration function may change the slots.
    const actionmgr_detail::SlotTable table = actionmgr_detail::registrationSlots();
    // Functions run in the order of the slot values; empty slots are skipped.
    for (const std::function<void()>& fn : table) {
        if (fn)
            RunGuarded(fn, "command registration");
    }
}

// The shortcut is a child of pParent and is destroyed with it, so the caller must not keep the
// returned pointer beyond the widget's life. Without a parent nothing is created and the result is
// null.
QShortcut* BindShortcut(const QKeySequence& key, QWidget* pParent, std::function<void()> fn,
                        Qt::ShortcutContext context)
{
    if (!pParent)
        return nullptr;
    auto* pShortcut = new QShortcut(pParent);
    pShortcut->setKey(key);
    pShortcut->setContext(context);
    QObject::connect(pShortcut, &QShortcut::activated, pShortcut, [fn = std::move(fn)]() {
        if (fn)
            RunGuarded(fn, "shortcut");
    });
    return pShortcut;
}

} // namespace bv
