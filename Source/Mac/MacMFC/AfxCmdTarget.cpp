/*
 * Routes commands, notifications and update requests to handlers found in message maps. OnCmdMsg
 * turns the code into a search key, walks the maps from the object's own class to the root with
 * AfxFindMessageEntry, and passes the first match to AfxDispatchCmdMsg, which calls the handler in
 * the form its signature number names. A cursor hook, kept in a global, runs after command
 * handlers. Separately, a replaceable registrar receives command registrations, and it must be set
 * before RegisterCommandHandler can succeed.
 */
#include "AfxCmdTarget.h"

#include "CmdUI.h"
#include "WinApp.h"

#include <utility>

namespace bv {

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace cmdtarget_detail {

AfxCommandCursorHook g_cursorHook = nullptr;

CommandRegistrar& registrar()
{
    // A local static is built on first use, so the registrar is ready even when called from the
    // initialiser of a static object in another source file.
    static CommandRegistrar s_registrar;
    return s_registrar;
}

} // namespace cmdtarget_detail

CCmdTarget::CCmdTarget() = default;

CCmdTarget::~CCmdTarget() = default;

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static const MessageMapEntry s_entries[] = {{0, 0, 0, 0, 0, {}}};
    // The null base map ends the walk in OnCmdMsg, and the single entry is just the terminator
    // that AfxFindMessageEntry stops at.
    static const MessageMap s_map = {nullptr, &s_entries[0]};
    return &s_map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT nMsg;
    UINT nCodeKey;
    if (nCode == CN_UPDATE_COMMAND_UI) {
        nMsg = WM_COMMAND;
        nCodeKey = CN_UPDATE_CODE;
    } else {
        // Other codes carry the message in the high word and the notification code in the low
        // word: 0x004E0005 is WM_NOTIFY with code 5. A high word of 0 means a plain command.
        nCodeKey = LOWORD(static_cast<UINT>(nCode));
        nMsg = HIWORD(static_cast<UINT>(nCode));
        if (nMsg == 0)
            nMsg = WM_COMMAND;
    }

    for (const MessageMap* pMap = GetMessageMap(); pMap != nullptr; pMap = pMap->pBaseMap) {
        const MessageMapEntry* lpEntry = AfxFindMessageEntry(pMap->lpEntries, nMsg, nCodeKey, nID);
        // The first match is final: a handler in a derived class hides those of its bases, and its
        // result is returned even if it is FALSE.
        if (lpEntry)
            return AfxDispatchCmdMsg(this, nID, nCode, lpEntry->handler, pExtra, lpEntry->nSig, pHandlerInfo);
    }
    return FALSE;
}

void CCmdTarget::BeginWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
}

const MessageMapEntry* AfxFindMessageEntry(const MessageMapEntry* lpEntry, UINT nMsg, UINT nCode, UINT nID)
{
    if (!lpEntry)
        return nullptr;
    for (; static_cast<UINT>(lpEntry->nSig) != AfxSig_end; ++lpEntry) {
        // The id range includes both ends, so an entry for a single command has nID equal to
        // nLastID.
        if (lpEntry->nMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID && nID <= lpEntry->nLastID)
            return lpEntry;
    }
    return nullptr;
}

BOOL AfxDispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, const MessageMapFunctions& handler, void* pExtra,
                       UINT_PTR nSig, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo the call is a query: it reports who would handle the command and runs
    // nothing.
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = pTarget;
        pHandlerInfo->handler = handler;
        return TRUE;
    }

    const UINT sig = static_cast<UINT>(nSig);
    // Handlers without a result count as having handled the command; the others can return FALSE
    // to pass it on.
    BOOL bResult = TRUE;
    switch (sig) {
    case AfxSig_vv:
    case AfxSigCmd_v:
        handler.call.pfn(pTarget);
        break;
    case AfxSigCmd_b:
        bResult = handler.call.pfn_b(pTarget);
        break;
    case AfxSigCmd_RANGE:
        handler.call.pfn_u(pTarget, nID);
        break;
    case AfxSigCmd_EX:
        bResult = handler.call.pfn_b_u(pTarget, nID);
        break;
    case AfxSigNotify_v:
    case AfxSigNotify_b:
    case AfxSigNotify_RANGE:
    case AfxSigNotify_EX: {
        // A notification without its record has nothing to hand over.
        auto* pNotify = static_cast<AFX_NOTIFY*>(pExtra);
        if (!pNotify)
            return FALSE;
        if (sig == AfxSigNotify_v)
            handler.call.pfn_NOTIFY(pTarget, pNotify->pNMHDR, pNotify->pResult);
        else if (sig == AfxSigNotify_b)
            bResult = handler.call.pfn_b_NOTIFY(pTarget, pNotify->pNMHDR, pNotify->pResult);
        else if (sig == AfxSigNotify_RANGE)
            handler.call.pfn_u_NOTIFY(pTarget, nID, pNotify->pNMHDR, pNotify->pResult);
        else
            bResult = handler.call.pfn_b_u_NOTIFY(pTarget, nID, pNotify->pNMHDR, pNotify->pResult);
        break;
    }
    case AfxSigCmdUI:
    case AfxSigCmdUI_RANGE: {
        auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
        if (!pCmdUI)
            return TRUE;
        if (sig == AfxSigCmdUI)
            handler.call.pfn_UI(pTarget, pCmdUI);
        else
            handler.call.pfn_UI_u(pTarget, pCmdUI, nID);
        // The flag is read before it is cleared. A handler that asks to continue routing thus
        // yields FALSE, and the next target starts with a clean flag.
        bResult = !pCmdUI->m_bContinueRouting;
        pCmdUI->m_bContinueRouting = FALSE;
        break;
    }
    case AfxSigCmd_v_pv:
        handler.call.pfn_pv(pTarget, pExtra);
        break;
    case AfxSigCmd_b_pv:
        bResult = handler.call.pfn_b_pv(pTarget, pExtra);
        break;
    default:
        return FALSE;
    }

    switch (sig) {
    case AfxSigCmd_v:
    case AfxSigCmd_b:
    case AfxSigCmd_RANGE:
    case AfxSigCmd_EX:
    case AfxSigCmd_v_pv:
    case AfxSigCmd_b_pv:
        // Notifications and update requests do not reach the hook, as their signatures are not in
        // this list.
        if (nID != 57602 && nID != 20991 && cmdtarget_detail::g_cursorHook)
            cmdtarget_detail::g_cursorHook(pTarget);
        break;
    default:
        break;
    }
    return bResult;
}

void AfxSetCommandCursorHook(AfxCommandCursorHook hook)
{
    cmdtarget_detail::g_cursorHook = hook;
}

CommandRegistrar SetCommandRegistrar(CommandRegistrar registrar)
{
    // The previous registrar is handed back, so a caller can restore it later.
    return std::exchange(cmdtarget_detail::registrar(), std::move(registrar));
}

BOOL RegisterCommandHandler(const CommandRegistration& registration)
{
    CommandRegistrar& registrar = cmdtarget_detail::registrar();
    // Without a registrar the registration is not kept for later; the caller learns this from
    // FALSE.
    if (!registrar)
        return FALSE;
    registrar(registration);
    return TRUE;
}

} // namespace bv
