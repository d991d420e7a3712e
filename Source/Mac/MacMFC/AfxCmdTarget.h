// Command targets and message maps: the static per-class tables that bind
// messages, command ids and notification codes to member functions, the
// entry search and the command dispatcher.
#pragma once

#include "AfxObject.h"
#include "AfxTypes.h"

#include <functional>

namespace bv {

class CBrush;
class CCmdTarget;
class CCmdUI;
class CDC;
class CMenu;
class CPoint;
class CWnd;
struct COMPAREITEMSTRUCT;
struct CREATESTRUCT;
struct DELETEITEMSTRUCT;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;
struct WINDOWPOS;

// Notification header of WM_NOTIFY.
struct NMHDR
{
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};
using LPNMHDR = NMHDR*;

// Message numbers the command path knows.
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_REFLECT_BASE = 0xBC00;
constexpr UINT WM_REFLECT_COMMAND = 0xBD11;
constexpr UINT WM_REFLECT_NOTIFY = 0xBC4E;
constexpr UINT CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
constexpr UINT CN_UPDATE_CODE = 0xFFFFFFFF;

// Signature numbers of handlers. 1-52 and 65 are window messages (dispatched
// by the window layer), 53-64 commands; 16 is used by both.
enum AfxSig : UINT
{
    AfxSig_end = 0,
    AfxSig_lwl = 14,   // LRESULT (WPARAM, LPARAM)
    AfxSig_vv = 16,    // void ()
    AfxSigCmd_v = 53,  // void ()
    AfxSigCmd_b = 54,  // BOOL ()
    AfxSigCmd_RANGE = 55,     // void (UINT id)
    AfxSigCmd_EX = 56,        // BOOL (UINT id)
    AfxSigNotify_v = 57,      // void (NMHDR*, LRESULT*)
    AfxSigNotify_b = 58,      // BOOL (NMHDR*, LRESULT*)
    AfxSigNotify_RANGE = 59,  // void (UINT id, NMHDR*, LRESULT*)
    AfxSigNotify_EX = 60,     // BOOL (UINT id, NMHDR*, LRESULT*)
    AfxSigCmdUI = 61,         // void (CCmdUI*)
    AfxSigCmdUI_RANGE = 62,   // void (CCmdUI*, UINT id)
    AfxSigCmd_v_pv = 63,      // void (void* extra)
    AfxSigCmd_b_pv = 64,      // BOOL (void* extra)
};

using AFX_PMSG = void (CCmdTarget::*)();

// Pointer to a member function of type F of class C.
template <class F, class C>
using AfxMemberFn = F C::*;

// The handler of an entry, as a member of CCmdTarget. Each entry fills the
// member that matches its signature; a static_cast from the declaring class
// keeps the adjustment to that class (also when CCmdTarget is not its first
// base), so every handler receives its own class's this.
union MessageMapFunctions
{
    AFX_PMSG pfn; // 16, 53
    BOOL (CCmdTarget::*pfn_b)(); // 54
    void (CCmdTarget::*pfn_u)(UINT); // 55; 17 (other messages)
    BOOL (CCmdTarget::*pfn_b_u)(UINT); // 56
    void (CCmdTarget::*pfn_NOTIFY)(NMHDR*, LRESULT*); // 57
    BOOL (CCmdTarget::*pfn_b_NOTIFY)(NMHDR*, LRESULT*); // 58
    void (CCmdTarget::*pfn_u_NOTIFY)(UINT, NMHDR*, LRESULT*); // 59
    BOOL (CCmdTarget::*pfn_b_u_NOTIFY)(UINT, NMHDR*, LRESULT*); // 60
    void (CCmdTarget::*pfn_UI)(CCmdUI*); // 61
    void (CCmdTarget::*pfn_UI_u)(CCmdUI*, UINT); // 62
    void (CCmdTarget::*pfn_pv)(void*); // 63; 41
    BOOL (CCmdTarget::*pfn_b_pv)(void*); // 64; 7
    LRESULT (CCmdTarget::*pfn_l_w_l)(WPARAM, LPARAM); // 14

    // Window-message handlers (CWnd::OnWndMsg). Where one signature serves
    // handlers of different argument types, the entry's message picks the
    // member: 17 (WM_ENABLE pfn_v_b, WM_TIMER pfn_v_up, else pfn_u) and 43
    // (WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, else pfn_v_u_l).
    BOOL (CCmdTarget::*pfn_b_D)(CDC*); // 1
    BOOL (CCmdTarget::*pfn_b_b)(BOOL); // 2
    int (CCmdTarget::*pfn_i_u)(UINT); // 3, 24
    int (CCmdTarget::*pfn_i_w)(WPARAM); // 4
    BOOL (CCmdTarget::*pfn_b_W_u_u)(CWnd*, UINT, UINT); // 5
    int (CCmdTarget::*pfn_i_W_l)(CWnd*, LPARAM); // 6
    CBrush* (CCmdTarget::*pfn_hbr_D_W_u)(CDC*, CWnd*, UINT); // 8
    CBrush* (CCmdTarget::*pfn_hbr_D_u)(CDC*, UINT); // 9
    int (CCmdTarget::*pfn_i_u_W_u)(UINT, CWnd*, UINT); // 10
    int (CCmdTarget::*pfn_i_u_u)(UINT, UINT); // 11
    int (CCmdTarget::*pfn_i_W_u_u)(CWnd*, UINT, UINT); // 12
    int (CCmdTarget::*pfn_i_cs)(CREATESTRUCT*); // 13
    LRESULT (CCmdTarget::*pfn_l_u_u_M)(UINT, UINT, CMenu*); // 15
    void (CCmdTarget::*pfn_v_b)(BOOL); // 17 (WM_ENABLE)
    void (CCmdTarget::*pfn_v_up)(UINT_PTR); // 17 (WM_TIMER)
    void (CCmdTarget::*pfn_v_b_u)(BOOL, UINT); // 18
    void (CCmdTarget::*pfn_v_u_u)(UINT, UINT); // 19
    void (CCmdTarget::*pfn_v_i_i)(int, int); // 20, 40
    void (CCmdTarget::*pfn_v_u_u_u)(UINT, UINT, UINT); // 21
    void (CCmdTarget::*pfn_v_u_ii)(UINT, int, int); // 22
    void (CCmdTarget::*pfn_v_u_W)(UINT, CWnd*); // 23
    UINT (CCmdTarget::*pfn_u_u)(UINT); // 25
    int (CCmdTarget::*pfn_i_v)(); // 26
    void (CCmdTarget::*pfn_v_w_l)(WPARAM, LPARAM); // 27
    void (CCmdTarget::*pfn_v_b_W_W)(BOOL, CWnd*, CWnd*); // 28
    void (CCmdTarget::*pfn_v_D)(CDC*); // 29
    void (CCmdTarget::*pfn_v_M)(CMenu*); // 30
    void (CCmdTarget::*pfn_v_M_u_u)(CMenu*, UINT, UINT); // 31
    void (CCmdTarget::*pfn_v_W)(CWnd*); // 32, 33
    void (CCmdTarget::*pfn_v_W_u_u)(CWnd*, UINT, UINT); // 34
    void (CCmdTarget::*pfn_v_W_p)(CWnd*, CPoint); // 35
    void (CCmdTarget::*pfn_v_W_l)(CWnd*, LPARAM); // 36
    LRESULT (CCmdTarget::*pfn_l_v)(); // 37, 65
    void (CCmdTarget::*pfn_v_u_W_b)(UINT, CWnd*, BOOL); // 38
    void (CCmdTarget::*pfn_v_i_i_W)(int, int, CWnd*); // 39
    void (CCmdTarget::*pfn_v_u_l)(UINT, LPARAM); // 42, 43, 47, 51
    void (CCmdTarget::*pfn_v_i_DIS)(int, DRAWITEMSTRUCT*); // 43 (WM_DRAWITEM)
    void (CCmdTarget::*pfn_v_i_MIS)(int, MEASUREITEMSTRUCT*); // 43 (WM_MEASUREITEM)
    void (CCmdTarget::*pfn_v_i_DELIS)(int, DELETEITEMSTRUCT*); // 43 (WM_DELETEITEM)
    int (CCmdTarget::*pfn_i_i_CIS)(int, COMPAREITEMSTRUCT*); // 44
    UINT (CCmdTarget::*pfn_u_p)(CPoint); // 45
    UINT (CCmdTarget::*pfn_u_v)(); // 46
    void (CCmdTarget::*pfn_v_WP)(WINDOWPOS*); // 48
    void (CCmdTarget::*pfn_v_u_u_l)(UINT, UINT, LPARAM); // 49
    void (CCmdTarget::*pfn_v_u_p)(UINT, CPoint); // 50
    BOOL (CCmdTarget::*pfn_b_u_s_p)(UINT, short, CPoint); // 52
};

struct MessageMapEntry
{
    UINT nMessage; // message number, or a reflected one
    UINT nCode;    // notification code; 0xFFFFFFFF for command-state updates
    UINT nID;      // first id covered
    UINT nLastID;  // last id covered
    UINT_PTR nSig; // signature number; 0 ends the array
    MessageMapFunctions handler;
};

struct MessageMap
{
    const MessageMap* pBaseMap; // null only for CCmdTarget
    const MessageMapEntry* lpEntries;
};

// Filled instead of calling when a caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
    MessageMapFunctions handler{};
};

// Record passed as the extra pointer of notifications.
struct AFX_NOTIFY
{
    LRESULT* pResult = nullptr;
    NMHDR* pNMHDR = nullptr;
};

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget();
    ~CCmdTarget() override;

    // Searches the class's own map chain (most-derived map first) and
    // dispatches the first matching entry. Code: message in the high 16 bits
    // (0 = WM_COMMAND), notification code in the low 16 bits; -1 asks for a
    // command-state update with the CCmdUI as extra pointer.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    virtual const MessageMap* GetMessageMap() const;

    // Hooks given meaning by windows.
    virtual void PreSubclassWidget() {}
    virtual void OnDetachWidget() {}
    virtual void SetDefaultProcessing(BOOL bDefault) {}

    // Wait cursor of the application object (no-op without one).
    void BeginWaitCursor();
    void EndWaitCursor();

    static const MessageMap* GetThisMessageMap();
};

// Matching entry of one map's array, or null.
const MessageMapEntry* AfxFindMessageEntry(const MessageMapEntry* lpEntry, UINT nMsg, UINT nCode, UINT nID);

// Calls (or, with handler info, only reports) a command handler.
BOOL AfxDispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, const MessageMapFunctions& handler,
                       void* pExtra, UINT_PTR nSig, AFX_CMDHANDLERINFO* pHandlerInfo);

// Cursor refresh after a command: the window layer registers a hook that,
// when the target is a window and no window holds the capture, lets it set
// its cursor again. Without a hook nothing happens.
using AfxCommandCursorHook = void (*)(CCmdTarget* pTarget);
void AfxSetCommandCursorHook(AfxCommandCursorHook hook);

// ---------------------------------------------------------------------------
// Command registration seam. Classes register their command handlers with the
// command registry of the window layer; until that registry installs itself
// here, registrations are dropped.

enum CommandTargetKind
{
    CommandTargetView = 0,
    CommandTargetDocument = 1,
    CommandTargetFrame = 2,
    CommandTargetMainWindow = 3,
    CommandTargetApplication = 4,
};

struct CommandRegistration
{
    int nID = 0;
    int nTargetKind = 0;
    std::function<bool(CCmdTarget*)> accepts;
    std::function<void(CCmdTarget*)> handler;
    std::function<void(CCmdTarget*, CCmdUI*)> update; // empty: none
};

using CommandRegistrar = std::function<void(const CommandRegistration&)>;
// Returns the registrar it replaces.
CommandRegistrar SetCommandRegistrar(CommandRegistrar registrar);
// Hands one registration to the registry; FALSE when none is installed.
BOOL RegisterCommandHandler(const CommandRegistration& registration);

} // namespace bv

// ---------------------------------------------------------------------------
// Message-map macros. In the class: DECLARE_MESSAGE_MAP(); in its source:
// BEGIN_MESSAGE_MAP(CMyClass, CBaseClass) ... END_MESSAGE_MAP().

#define DECLARE_MESSAGE_MAP()                                                      \
public:                                                                            \
    static const ::bv::MessageMap* GetThisMessageMap();                            \
    const ::bv::MessageMap* GetMessageMap() const override;                        \
                                                                                   \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
    const ::bv::MessageMap* theClass::GetMessageMap() const                        \
    {                                                                              \
        return GetThisMessageMap();                                                \
    }                                                                              \
    const ::bv::MessageMap* theClass::GetThisMessageMap()                          \
    {                                                                              \
        using ThisClass = theClass;                                                \
        using TheBaseClass = baseClass;                                            \
        static const ::bv::MessageMapEntry _messageEntries[] = {

#define END_MESSAGE_MAP()                                                          \
        {0, 0, 0, 0, 0, {}}};                                                      \
        static const ::bv::MessageMap messageMap = {TheBaseClass::GetThisMessageMap(), \
                                                    &_messageEntries[0]};          \
        return &messageMap;                                                        \
    }

// Handler conversion: the inner cast checks the handler's exact type in its
// own class, the outer one moves it to CCmdTarget.
#define BV_MSG_HANDLER(member, type, fn)                                           \
    ::bv::MessageMapFunctions                                                      \
    {                                                                              \
        .member = static_cast<::bv::AfxMemberFn<type, ::bv::CCmdTarget>>(          \
            static_cast<::bv::AfxMemberFn<type, ThisClass>>(&ThisClass::fn))       \
    }

#define BV_MAP_ENTRY(msg, code, id, lastId, sig, member, type, fn)                 \
    {static_cast<::bv::UINT>(msg), static_cast<::bv::UINT>(code),                  \
     static_cast<::bv::UINT>(id), static_cast<::bv::UINT>(lastId),                 \
     static_cast<::bv::UINT_PTR>(sig), BV_MSG_HANDLER(member, type, fn)},

#define ON_COMMAND(id, fn)                                                         \
    BV_MAP_ENTRY(::bv::WM_COMMAND, 0, id, id, ::bv::AfxSigCmd_v, pfn, void(), fn)
#define ON_COMMAND_EX(id, fn)                                                      \
    BV_MAP_ENTRY(::bv::WM_COMMAND, 0, id, id, ::bv::AfxSigCmd_EX, pfn_b_u,         \
                 ::bv::BOOL(::bv::UINT), fn)
#define ON_COMMAND_RANGE(id, idLast, fn)                                           \
    BV_MAP_ENTRY(::bv::WM_COMMAND, 0, id, idLast, ::bv::AfxSigCmd_RANGE, pfn_u,    \
                 void(::bv::UINT), fn)
#define ON_COMMAND_EX_RANGE(id, idLast, fn)                                        \
    BV_MAP_ENTRY(::bv::WM_COMMAND, 0, id, idLast, ::bv::AfxSigCmd_EX, pfn_b_u,     \
                 ::bv::BOOL(::bv::UINT), fn)
#define ON_UPDATE_COMMAND_UI(id, fn)                                               \
    BV_MAP_ENTRY(::bv::WM_COMMAND, ::bv::CN_UPDATE_CODE, id, id, ::bv::AfxSigCmdUI, \
                 pfn_UI, void(::bv::CCmdUI*), fn)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn)                                 \
    BV_MAP_ENTRY(::bv::WM_COMMAND, ::bv::CN_UPDATE_CODE, id, idLast,               \
                 ::bv::AfxSigCmdUI_RANGE, pfn_UI_u, void(::bv::CCmdUI*, ::bv::UINT), fn)
// A control's notification through WM_COMMAND (code: the control's own).
#define ON_CONTROL(code, id, fn)                                                   \
    BV_MAP_ENTRY(::bv::WM_COMMAND, (code) & 0xFFFF, id, id, ::bv::AfxSigCmd_v, pfn, \
                 void(), fn)
#define ON_CONTROL_RANGE(code, id, idLast, fn)                                     \
    BV_MAP_ENTRY(::bv::WM_COMMAND, (code) & 0xFFFF, id, idLast,                    \
                 ::bv::AfxSigCmd_RANGE, pfn_u, void(::bv::UINT), fn)
#define ON_NOTIFY(code, id, fn)                                                    \
    BV_MAP_ENTRY(::bv::WM_NOTIFY, (code) & 0xFFFF, id, id, ::bv::AfxSigNotify_v,   \
                 pfn_NOTIFY, void(::bv::NMHDR*, ::bv::LRESULT*), fn)
#define ON_NOTIFY_EX(code, id, fn)                                                 \
    BV_MAP_ENTRY(::bv::WM_NOTIFY, (code) & 0xFFFF, id, id, ::bv::AfxSigNotify_EX,  \
                 pfn_b_u_NOTIFY, ::bv::BOOL(::bv::UINT, ::bv::NMHDR*, ::bv::LRESULT*), fn)
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                      \
    BV_MAP_ENTRY(::bv::WM_NOTIFY, (code) & 0xFFFF, id, idLast,                     \
                 ::bv::AfxSigNotify_RANGE, pfn_u_NOTIFY,                           \
                 void(::bv::UINT, ::bv::NMHDR*, ::bv::LRESULT*), fn)
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn)                                   \
    BV_MAP_ENTRY(::bv::WM_NOTIFY, (code) & 0xFFFF, id, idLast,                     \
                 ::bv::AfxSigNotify_EX, pfn_b_u_NOTIFY,                            \
                 ::bv::BOOL(::bv::UINT, ::bv::NMHDR*, ::bv::LRESULT*), fn)
// Notifications reflected back to the control that sent them.
#define ON_CONTROL_REFLECT(code, fn)                                               \
    BV_MAP_ENTRY(::bv::WM_REFLECT_COMMAND, (code) & 0xFFFF, 0, 0,                  \
                 ::bv::AfxSigCmd_v, pfn, void(), fn)
#define ON_CONTROL_REFLECT_EX(code, fn)                                            \
    BV_MAP_ENTRY(::bv::WM_REFLECT_COMMAND, (code) & 0xFFFF, 0, 0,                  \
                 ::bv::AfxSigCmd_b, pfn_b, ::bv::BOOL(), fn)
#define ON_NOTIFY_REFLECT(code, fn)                                                \
    BV_MAP_ENTRY(::bv::WM_REFLECT_NOTIFY, (code) & 0xFFFF, 0, 0,                   \
                 ::bv::AfxSigNotify_v, pfn_NOTIFY,                                 \
                 void(::bv::NMHDR*, ::bv::LRESULT*), fn)
// A private or user message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, fn)                                                    \
    BV_MAP_ENTRY(message, 0, 0, 0, ::bv::AfxSig_lwl, pfn_l_w_l,                    \
                 ::bv::LRESULT(::bv::WPARAM, ::bv::LPARAM), fn)
// A message whose handler takes and returns nothing (signature 16).
#define ON_MESSAGE_VOID(message, fn)                                               \
    BV_MAP_ENTRY(message, 0, 0, 0, ::bv::AfxSig_vv, pfn, void(), fn)
// Any command signature: for entries the macros above do not cover.
#define ON_COMMAND_SIG(message, code, id, idLast, sig, member, type, fn)           \
    BV_MAP_ENTRY(message, code, id, idLast, sig, member, type, fn)
