// The command registry: one QAction per command id, shared by menus, tool
// bars and shortcuts. Each class that handles commands registers a handler
// (and optionally an update handler) per id and target kind; when an action
// fires, the first registration whose target resolves at that moment runs.
#pragma once

#include "AfxCmdTarget.h"
#include "AfxTypes.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPointer>

#include <functional>
#include <vector>

class QShortcut;
class QWidget;

namespace bv {

class CCmdUI;
class CMenu;
class CWnd;

// One registration of a command on an action.
struct CommandEntry
{
    int nTargetKind = CommandTargetView; // CommandTargetKind
    std::function<bool(CCmdTarget*)> accepts;
    std::function<void(CCmdTarget*)> handler;
    std::function<void(CCmdTarget*, CCmdUI*)> update; // never empty once stored
};

// The five objects a command can go to at one moment; null where absent.
struct CommandTargets
{
    CCmdTarget* pView = nullptr;
    CCmdTarget* pDocument = nullptr;
    CCmdTarget* pFrame = nullptr;
    CCmdTarget* pMainWnd = nullptr;
    CCmdTarget* pApp = nullptr;

    // The target a CommandTargetKind selects; null for an unknown kind.
    CCmdTarget* Get(int nTargetKind) const;
};

class BVQtAction : public QAction
{
    Q_OBJECT

public:
    // A command action: dispatches on trigger, tooltip from the command's
    // string, status prompt on hover.
    BVQtAction(QObject* pParent, int nID);
    // Separators and items that only run a callable (id -1, no connections).
    explicit BVQtAction(QObject* pParent);

    int GetCommandID() const { return m_nID; }
    const std::vector<CommandEntry>& GetEntries() const { return m_entries; }

    // Inserts in dispatch order: ascending kind; within a kind, the latest
    // registration first.
    void AddEntry(CommandEntry entry);

    // Runs the handler of the first entry whose target resolves.
    void Execute();
    // Enables the action and runs the update handler of the first entry
    // whose target resolves; disables it when none resolves.
    void UpdateState();

private:
    int m_nID = -1;
    std::vector<CommandEntry> m_entries;
};

// Status prompt (before the first "\n") and tooltip (after it) of a command
// string; a missing or empty part takes the other's value.
void SplitCommandPrompt(const QString& text, QString& prompt, QString& tooltip);

// Modules whose command registrations the registry runs once, in this order,
// when it is first created.
enum class CommandRegistrationSlot
{
    FrameworkApplication, // CWinApp (preset)
    Application,
    FrameWnd,
    MDIFrameWnd,
    MainFrame,
    DrawingFrame,
    Document, // CDocument (preset)
    ScoreDocument,
    ImageDocument,
    DrawingView,
    ScoreView,
    ImageView,
    MidiViews1,
    MidiViews2,
    MidiViews3,
    MidiViews4,
    MidiViews5,
    MidiViews6,
    MidiViews7,
    MidiViews8,
    Count
};

class BVQtActionManager
{
public:
    // The process-wide registry. The first call creates it with the main
    // window's widget as parent of new actions, installs it as the command
    // registrar, runs the registration functions of every slot in order and
    // then binds the default shortcuts.
    static BVQtActionManager* Instance();

    // A registry of its own (the process uses Instance). New actions get
    // pParent as parent; shortcuts are made on it.
    explicit BVQtActionManager(QWidget* pParent);
    ~BVQtActionManager();
    BVQtActionManager(const BVQtActionManager&) = delete;
    BVQtActionManager& operator=(const BVQtActionManager&) = delete;

    // First action with the id in creation order, or null.
    BVQtAction* FindAction(int nID) const;
    // Triggers the id's action from a task event after the current event.
    void PostCommand(int nID);
    // An application-wide shortcut on the parent widget that triggers the
    // id's action.
    void BindShortcut(int nID, const QKeySequence& key);
    void UpdateAllActions();
    void AssignDefaultShortcuts();

    // Cleared around long jobs that pump events: UpdateAllActions does
    // nothing meanwhile.
    void SetUpdatesEnabled(bool bEnabled) { m_bUpdatesEnabled = bEnabled; }
    bool GetUpdatesEnabled() const { return m_bUpdatesEnabled; }

    // Adds a registration, creating the id's action on first use.
    void Register(const CommandRegistration& registration);

    QWidget* GetParentWidget() const;
    // Actions in creation order (entries of deleted actions are null).
    const QList<QPointer<BVQtAction>>& GetActions() const { return m_actions; }

    // The targets at this moment: main window, its active frame, that
    // frame's active view and document, and the application.
    static CommandTargets CurrentTargets();

    // The frame layer's answer for the active frame, view and document of
    // the main window. Without one the main window is its own active frame
    // and there is no active view or document.
    using ActiveTargetResolver = std::function<void(CWnd* pMainWnd, CommandTargets& targets)>;
    static void SetActiveTargetResolver(ActiveTargetResolver resolver);

    // Registration function of one module, run by Instance. Set before the
    // registry is first created; null clears the slot.
    static void SetRegistrationFunction(CommandRegistrationSlot slot, std::function<void()> fn);
    // Runs the registration function of every slot, in slot order (Instance
    // does this once).
    static void RunRegistrationFunctions();

private:
    QPointer<QWidget> m_pParent;
    // Receiver of the refresh connections; dies with the registry.
    QObject* m_pContext = nullptr;
    QList<QPointer<BVQtAction>> m_actions;
    bool m_bUpdatesEnabled = true;
};

// Shortcut on a widget that runs the callable (also used by dialogs).
QShortcut* BindShortcut(const QKeySequence& key, QWidget* pParent, std::function<void()> fn,
                        Qt::ShortcutContext context);

// Registration helper of one handling class T: its target kind, and the
// accepts test "the target is a T".
template <class T>
class CommandRegistrationsOf
{
public:
    explicit CommandRegistrationsOf(int nTargetKind, BVQtActionManager* pManager = nullptr)
        : m_nKind(nTargetKind), m_pManager(pManager)
    {
    }

    using Fn = void (T::*)();
    using FnId = void (T::*)(UINT);
    using UpdateFn = void (T::*)(CCmdUI*);
    using UpdateFnId = void (T::*)(CCmdUI*, UINT);

    void On(int nID, Fn fn, UpdateFn update = nullptr)
    {
        Add(nID, [fn](T* p) { (p->*fn)(); }, WrapUpdate(update));
    }
    // One registration per id of [nFirst, nLast]; handlers receive the id.
    void OnRange(int nFirst, int nLast, FnId fn, UpdateFnId update = nullptr)
    {
        for (int nID = nFirst; nID <= nLast; ++nID) {
            const UINT id = static_cast<UINT>(nID);
            std::function<void(T*, CCmdUI*)> upd;
            if (update)
                upd = [update, id](T* p, CCmdUI* pCmdUI) { (p->*update)(pCmdUI, id); };
            Add(nID, [fn, id](T* p) { (p->*fn)(id); }, std::move(upd));
        }
    }
    void On(int nID, std::function<void(T*)> fn, std::function<void(T*, CCmdUI*)> update = {})
    {
        Add(nID, std::move(fn), std::move(update));
    }

private:
    static std::function<void(T*, CCmdUI*)> WrapUpdate(UpdateFn update)
    {
        if (!update)
            return {};
        return [update](T* p, CCmdUI* pCmdUI) { (p->*update)(pCmdUI); };
    }

    void Add(int nID, std::function<void(T*)> fn, std::function<void(T*, CCmdUI*)> update)
    {
        CommandRegistration reg;
        reg.nID = nID;
        reg.nTargetKind = m_nKind;
        reg.accepts = [](CCmdTarget* pTarget) { return dynamic_cast<T*>(pTarget) != nullptr; };
        reg.handler = [fn = std::move(fn)](CCmdTarget* pTarget) {
            if (T* p = dynamic_cast<T*>(pTarget))
                fn(p);
        };
        if (update) {
            reg.update = [update = std::move(update)](CCmdTarget* pTarget, CCmdUI* pCmdUI) {
                if (T* p = dynamic_cast<T*>(pTarget))
                    update(p, pCmdUI);
            };
        }
        if (m_pManager)
            m_pManager->Register(reg);
        else
            RegisterCommandHandler(reg);
    }

    int m_nKind;
    BVQtActionManager* m_pManager;
};

} // namespace bv
