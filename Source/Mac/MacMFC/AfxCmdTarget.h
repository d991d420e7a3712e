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

// The handler forms of map entries: X(member, function type). Each entry
// fills the member that matches its signature. Where one signature serves
// handlers of different argument types, the entry's message picks the
// member: 17 (WM_ENABLE pfn_v_b, WM_TIMER pfn_v_up, else pfn_u) and 43
// (WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, else pfn_v_u_l).
#define BV_MESSAGE_MAP_HANDLER_FORMS(X)                                           \
    X(pfn, void()) /* 16, 53 */                                                   \
    X(pfn_b, BOOL()) /* 54 */                                                     \
    X(pfn_u, void(UINT)) /* 55; 17 (other messages) */                            \
    X(pfn_b_u, BOOL(UINT)) /* 56 */                                               \
    X(pfn_NOTIFY, void(NMHDR*, LRESULT*)) /* 57 */                                \
    X(pfn_b_NOTIFY, BOOL(NMHDR*, LRESULT*)) /* 58 */                              \
    X(pfn_u_NOTIFY, void(UINT, NMHDR*, LRESULT*)) /* 59 */                        \
    X(pfn_b_u_NOTIFY, BOOL(UINT, NMHDR*, LRESULT*)) /* 60 */                      \
    X(pfn_UI, void(CCmdUI*)) /* 61 */                                             \
    X(pfn_UI_u, void(CCmdUI*, UINT)) /* 62 */                                     \
    X(pfn_pv, void(void*)) /* 63; 41 */                                           \
    X(pfn_b_pv, BOOL(void*)) /* 64; 7 */                                          \
    X(pfn_l_w_l, LRESULT(WPARAM, LPARAM)) /* 14 */                                \
    X(pfn_b_D, BOOL(CDC*)) /* 1 */                                                \
    X(pfn_b_b, BOOL(BOOL)) /* 2 */                                                \
    X(pfn_i_u, int(UINT)) /* 3, 24 */                                             \
    X(pfn_i_w, int(WPARAM)) /* 4 */                                               \
    X(pfn_b_W_u_u, BOOL(CWnd*, UINT, UINT)) /* 5 */                               \
    X(pfn_i_W_l, int(CWnd*, LPARAM)) /* 6 */                                      \
    X(pfn_hbr_D_W_u, CBrush*(CDC*, CWnd*, UINT)) /* 8 */                          \
    X(pfn_hbr_D_u, CBrush*(CDC*, UINT)) /* 9 */                                   \
    X(pfn_i_u_W_u, int(UINT, CWnd*, UINT)) /* 10 */                               \
    X(pfn_i_u_u, int(UINT, UINT)) /* 11 */                                        \
    X(pfn_i_W_u_u, int(CWnd*, UINT, UINT)) /* 12 */                               \
    X(pfn_i_cs, int(CREATESTRUCT*)) /* 13 */                                      \
    X(pfn_l_u_u_M, LRESULT(UINT, UINT, CMenu*)) /* 15 */                          \
    X(pfn_v_b, void(BOOL)) /* 17 (WM_ENABLE) */                                   \
    X(pfn_v_up, void(UINT_PTR)) /* 17 (WM_TIMER) */                               \
    X(pfn_v_b_u, void(BOOL, UINT)) /* 18 */                                       \
    X(pfn_v_u_u, void(UINT, UINT)) /* 19 */                                       \
    X(pfn_v_i_i, void(int, int)) /* 20, 40 */                                     \
    X(pfn_v_u_u_u, void(UINT, UINT, UINT)) /* 21 */                               \
    X(pfn_v_u_ii, void(UINT, int, int)) /* 22 */                                  \
    X(pfn_v_u_W, void(UINT, CWnd*)) /* 23 */                                      \
    X(pfn_u_u, UINT(UINT)) /* 25 */                                               \
    X(pfn_i_v, int()) /* 26 */                                                    \
    X(pfn_v_w_l, void(WPARAM, LPARAM)) /* 27 */                                   \
    X(pfn_v_b_W_W, void(BOOL, CWnd*, CWnd*)) /* 28 */                             \
    X(pfn_v_D, void(CDC*)) /* 29 */                                               \
    X(pfn_v_M, void(CMenu*)) /* 30 */                                             \
    X(pfn_v_M_u_u, void(CMenu*, UINT, UINT)) /* 31 */                             \
    X(pfn_v_W, void(CWnd*)) /* 32, 33 */                                          \
    X(pfn_v_W_u_u, void(CWnd*, UINT, UINT)) /* 34 */                              \
    X(pfn_v_W_p, void(CWnd*, CPoint)) /* 35 */                                    \
    X(pfn_v_W_l, void(CWnd*, LPARAM)) /* 36 */                                    \
    X(pfn_l_v, LRESULT()) /* 37, 65 */                                            \
    X(pfn_v_u_W_b, void(UINT, CWnd*, BOOL)) /* 38 */                              \
    X(pfn_v_i_i_W, void(int, int, CWnd*)) /* 39 */                                \
    X(pfn_v_u_l, void(UINT, LPARAM)) /* 42, 43, 47, 51 */                         \
    X(pfn_v_i_DIS, void(int, DRAWITEMSTRUCT*)) /* 43 (WM_DRAWITEM) */             \
    X(pfn_v_i_MIS, void(int, MEASUREITEMSTRUCT*)) /* 43 (WM_MEASUREITEM) */       \
    X(pfn_v_i_DELIS, void(int, DELETEITEMSTRUCT*)) /* 43 (WM_DELETEITEM) */       \
    X(pfn_i_i_CIS, int(int, COMPAREITEMSTRUCT*)) /* 44 */                         \
    X(pfn_u_p, UINT(CPoint)) /* 45 */                                             \
    X(pfn_u_v, UINT()) /* 46 */                                                   \
    X(pfn_v_WP, void(WINDOWPOS*)) /* 48 */                                        \
    X(pfn_v_u_u_l, void(UINT, UINT, LPARAM)) /* 49 */                             \
    X(pfn_v_u_p, void(UINT, CPoint)) /* 50 */                                     \
    X(pfn_b_u_s_p, BOOL(UINT, short, CPoint)) /* 52 */

// A handler as a plain function on the command-target part of the object:
// R (CCmdTarget*, arguments...).
template <class F>
struct AfxCallOf;
template <class R, class... A>
struct AfxCallOf<R(A...)>
{
    using type = R (*)(CCmdTarget*, A...);
};
template <class F>
using AfxCallFn = typename AfxCallOf<F>::type;

// Calls member Pmf of class D on a command target that is a D: converts the
// command-target part to D first, so the member runs on an object of its own
// class whatever the position of CCmdTarget among D's bases.
template <class D, class F, F D::*Pmf>
struct AfxHandlerCall;
template <class D, class R, class... A, R (D::*Pmf)(A...)>
struct AfxHandlerCall<D, R(A...), Pmf>
{
    static R Call(CCmdTarget* pTarget, A... args) { return (static_cast<D*>(pTarget)->*Pmf)(args...); }
};

// Calls member Pmf, which takes no arguments, and drops its result: binds a
// handler that returns a value where an entry calls one without result.
template <class D, class F, F D::*Pmf>
struct AfxHandlerCallDroppingResult;
template <class D, class R, R (D::*Pmf)()>
struct AfxHandlerCallDroppingResult<D, R(), Pmf>
{
    static void Call(CCmdTarget* pTarget) { static_cast<void>((static_cast<D*>(pTarget)->*Pmf)()); }
};

// The class that declares the member (for the overload of type F).
template <class D>
struct AfxClassTag
{
    using type = D;
};
template <class F, class D>
AfxClassTag<D> AfxDeclaringClassOf(F D::*);

// The callers of the handler forms.
union MessageMapCalls
{
#define BV_MESSAGE_MAP_CALL_MEMBER(member, type) AfxCallFn<type> member;
    BV_MESSAGE_MAP_HANDLER_FORMS(BV_MESSAGE_MAP_CALL_MEMBER)
#undef BV_MESSAGE_MAP_CALL_MEMBER
};

// The handler of an entry. The member-function pointer, moved to CCmdTarget
// with its adjustment, names the handler; dispatch goes through call, which
// moves the command-target part to the class that declares the handler and
// calls it there, so every handler receives its own class's this.
struct MessageMapFunctions
{
    union
    {
#define BV_MESSAGE_MAP_MEMBER(member, type) AfxMemberFn<type, CCmdTarget> member;
        BV_MESSAGE_MAP_HANDLER_FORMS(BV_MESSAGE_MAP_MEMBER)
#undef BV_MESSAGE_MAP_MEMBER
    };
    MessageMapCalls call;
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
        using ThisClass [[maybe_unused]] = theClass; /* unused in an empty map */  \
        using TheBaseClass = baseClass;                                            \
        static const ::bv::MessageMapEntry _messageEntries[] = {

#define END_MESSAGE_MAP()                                                          \
        {0, 0, 0, 0, 0, {}}};                                                      \
        static const ::bv::MessageMap messageMap = {TheBaseClass::GetThisMessageMap(), \
                                                    &_messageEntries[0]};          \
        return &messageMap;                                                        \
    }

// The handler fn of class theClass in the form member (function type fnType):
// the inner cast picks the overload of that exact type in theClass, the
// outer one moves it to CCmdTarget; call runs it on the declaring class.
#define BV_HANDLER_OF(theClass, member, fnType, fn)                               \
    ::bv::MessageMapFunctions                                                      \
    {                                                                              \
        .member = static_cast<::bv::AfxMemberFn<fnType, ::bv::CCmdTarget>>(        \
            static_cast<::bv::AfxMemberFn<fnType, theClass>>(&theClass::fn)),      \
        .call = {.member = &::bv::AfxHandlerCall<                                  \
                     typename decltype(::bv::AfxDeclaringClassOf<fnType>(&theClass::fn))::type, \
                     fnType, &theClass::fn>::Call }                                \
    }

#define BV_MSG_HANDLER(member, type, fn) BV_HANDLER_OF(ThisClass, member, type, fn)

// The handler fn of class theClass, of type fnType R() with a result, for an
// entry whose call takes none (signature 53): member names it in its own
// form, the call runs it and drops the result.
#define BV_RESULT_DROPPING_HANDLER_OF(theClass, member, fnType, fn)               \
    ::bv::MessageMapFunctions                                                      \
    {                                                                              \
        .member = static_cast<::bv::AfxMemberFn<fnType, ::bv::CCmdTarget>>(        \
            static_cast<::bv::AfxMemberFn<fnType, theClass>>(&theClass::fn)),      \
        .call = {.pfn = &::bv::AfxHandlerCallDroppingResult<                       \
                     typename decltype(::bv::AfxDeclaringClassOf<fnType>(&theClass::fn))::type, \
                     fnType, &theClass::fn>::Call }                                \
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
// A command whose handler returns a value (member/fnType: its form, e.g.
// pfn_i_v, int()); the entry calls it as a plain command and drops the result.
#define ON_COMMAND_DROPPING_RESULT(id, member, fnType, fn)                         \
    {static_cast<::bv::UINT>(::bv::WM_COMMAND), 0u, static_cast<::bv::UINT>(id),   \
     static_cast<::bv::UINT>(id), static_cast<::bv::UINT_PTR>(::bv::AfxSigCmd_v),  \
     BV_RESULT_DROPPING_HANDLER_OF(ThisClass, member, fnType, fn)},
// Any command signature: for entries the macros above do not cover.
#define ON_COMMAND_SIG(message, code, id, idLast, sig, member, type, fn)           \
    BV_MAP_ENTRY(message, code, id, idLast, sig, member, type, fn)
