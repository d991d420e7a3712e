// Window-message dispatch: WindowProc, the message-map walk with its
// process-wide cache, the unpacking of wParam/lParam by handler signature,
// commands, notifications and reflection back to the sending control.
#include "Wnd.h"

#include "CmdUI.h"
#include "GDI/DC.h"
#include "WinApi/WindowFunctions.h"

#include <QWidget>

#include <array>
#include <cstdint>

namespace bv {

// CWnd's own map: the framework handlers every window class receives.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORSTATIC)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLOREDIT)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORBTN)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORLISTBOX)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORDLG)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORMSGBOX)
    ON_WM_CTLCOLOR_MESSAGE(WM_CTLCOLORSCROLLBAR)
    ON_WM_SETFOCUS()
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_CTLCOLOR()
    ON_WM_COMPAREITEM()
    ON_WM_ENTERIDLE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_DELETEITEM()
    ON_WM_CHARTOITEM()
    ON_WM_VKEYTOITEM()
    ON_WM_NCDESTROY()
    ON_WM_PARENTNOTIFY()
    ON_WM_ACTIVATETOPLEVEL()
    ON_WM_DISPLAYCHANGE()
END_MESSAGE_MAP()

namespace wnd_dispatch_detail {

// One slot of the window-message cache.
struct CacheSlot
{
    // A fresh slot holds a null map, so it cannot pass for a hit on a window whose map is not
    // null.
    UINT nMsg = 0;
    const MessageMap* pMap = nullptr;
    const MessageMapEntry* pEntry = nullptr; // null: no map of the chain handles it
};

// The mask must stay one less than a power of two, because it is both the index filter and, plus
// one, the size of the table.
constexpr UINT kCacheMask = 0x1FF;

// The table is built on first use and shared by all windows. It is returned by reference because
// OnWndMsg fills slots in place.
std::array<CacheSlot, kCacheMask + 1>& Cache()
{
    static std::array<CacheSlot, kCacheMask + 1> cache{};
    return cache;
}

// Mixes the message with the low address bits of the map, then keeps nine bits. Message 0x0F with
// an address ending in 0x140 gives slot 0x14F. Different pairs can land in the same slot, so the
// caller has to compare both message and map before it uses the entry.
UINT SlotOf(UINT nMsg, const MessageMap* pMap)
{
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pMap));
    return (nMsg ^ low) & kCacheMask;
}

// Looks up the permanent wrapper only and creates none. The result can be null for a live widget,
// so handlers that get a window from here must accept a null pointer.
CWnd* WindowOf(std::uintptr_t value)
{
    return CWnd::FromHandlePermanent(reinterpret_cast<QWidget*>(value));
}

// Sign-extends the 32-bit result of an int handler.
LRESULT IntResult(int value)
{
    return static_cast<LRESULT>(value);
}

// Zero-extends, where IntResult keeps the sign. With a 64-bit LRESULT, 0xFFFFFFFF comes out as
// 4294967295 here, while an int of -1 stays -1.
LRESULT UnsignedResult(UINT value)
{
    return static_cast<LRESULT>(static_cast<std::uintptr_t>(value));
}

// Reads the low word as signed: 0xFFF6 becomes -10, where plain LOWORD would give 65526.
// Coordinates left of or above the origin need this.
short LowShort(std::uintptr_t v)
{
    return static_cast<short>(LOWORD(v));
}

// The signed counterpart for the high word: 0xFFFB0010 gives -5.
short HighShort(std::uintptr_t v)
{
    return static_cast<short>(HIWORD(v));
}

// The CDC a message names by its painter: the painter's existing context.
CDC* ContextOfPainter(std::uintptr_t value)
{
    return CDC::FromHandle(reinterpret_cast<QPainter*>(value));
}

// A context that borrows a painter for one handler call.
class BorrowedDC
{
public:
    explicit BorrowedDC(QPainter* pPainter)
    {
        // Without a painter the context stays unattached, and the handler still receives a valid
        // CDC pointer.
        if (pPainter)
            m_dc.Attach(pPainter);
    }
    // Gives the painter back before m_dc is destroyed, also when the handler throws. The painter
    // belongs to the sender of the message.
    ~BorrowedDC() { m_dc.Detach(); }
    // A copy would let two objects hold and detach the same borrowed painter.
    BorrowedDC(const BorrowedDC&) = delete;
    BorrowedDC& operator=(const BorrowedDC&) = delete;
    CDC* Get() { return &m_dc; }

private:
    CDC m_dc;
};

} // namespace wnd_dispatch_detail

void AfxHandleActivate(CWnd* pWnd, WPARAM /*nState*/, CWnd* pWndOther)
{
    if (!pWnd)
        return;
    if (pWnd->GetStyle() & WS_CHILD)
        return;
    if (pWndOther && pWnd->GetTopLevelParent() == pWndOther->GetTopLevelParent())
        return;
    // The top-level window would be told of the change; there is nothing to
    // tell it in this framework.
}

// Answers TRUE when a button press lands on the error zone while an enabled popup other than the
// active window exists. OnWndMsg then ends the message with result 1 and the message map is not
// asked.
BOOL AfxHandleSetCursor(CWnd* pWnd, short nHitTest, UINT nMsg)
{
    // The same value as HTERROR in the Windows API.
    constexpr short kHitError = -2;
    if (!pWnd || nHitTest != kHitError)
        return FALSE;
    if (nMsg != WM_LBUTTONDOWN && nMsg != WM_RBUTTONDOWN && nMsg != WM_MBUTTONDOWN)
        return FALSE;
    CWnd* pTop = pWnd->GetTopLevelParent();
    if (!pTop)
        return FALSE;
    // If the popup is already the active window, the message goes on to the normal handlers.
    CWnd* pPopup = pTop->GetLastActivePopup();
    if (!pPopup || pPopup == CWnd::GetActiveWindow())
        return FALSE;
    return pPopup->IsWindowEnabled() ? TRUE : FALSE;
}

// Tries the message map first and falls back to DefWindowProc only if OnWndMsg reports the message
// as unhandled. A handler that returns 0 still counts as handled, which is why the result and the
// handled flag travel separately.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (OnWndMsg(message, wParam, lParam, &lResult))
        return lResult;
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

// Takes the message from the thread state and not from arguments, so parameters a handler has
// changed locally do not reach DefWindowProc.
LRESULT CWnd::Default()
{
    const MSG& msg = AfxGetThreadState()->m_msgCur;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

// Commands and notifications leave early through their own routing. Everything else is looked up
// by message and map, then called according to the entry's signature. TRUE means handled, and
// *pResult is written only in that case, so a caller must not read it after FALSE.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    using namespace wnd_dispatch_detail;
    LRESULT lResult = 0;
    const auto l = static_cast<std::uintptr_t>(lParam);
    const MessageMapEntry* pEntry = nullptr;

    if (message == WM_COMMAND) {
        // OnCommand yields no result value of its own, so a handled command is answered with 1.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
        goto handled;
    }
    if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        // The sender's handle is required because OnNotify derives the control id from it.
        if (!pNMHDR || !pNMHDR->hwndFrom)
            return FALSE;
        if (!OnNotify(wParam, lParam, &lResult))
            return FALSE;
        goto handled;
    }
    // The message is not finished here: it continues to the map, so a class can still handle
    // activation itself.
    if (message == WM_ACTIVATE)
        AfxHandleActivate(this, wParam, WindowOf(l));
    // The low word is the hit code and is read as signed, so that 0xFFFE compares equal to -2. The
    // high word is the mouse message.
    if (message == WM_SETCURSOR &&
        AfxHandleSetCursor(this, static_cast<short>(LOWORD(l)), HIWORD(l))) {
        lResult = 1;
        goto handled;
    }

    {
        // The braces limit these locals to the block. The jumps to handled above would not compile
        // if they passed an initialised variable that was still in scope.
        const MessageMap* pMap = GetMessageMap();
        CacheSlot& slot = Cache()[SlotOf(message, pMap)];
        if (slot.nMsg == message && slot.pMap == pMap) {
            // The entry is copied out of the slot before the call, because a handler may send
            // messages that refill the same slot.
            pEntry = slot.pEntry;
            // A cached null is a remembered miss, so unhandled messages do not walk the whole
            // chain again.
            if (!pEntry)
                return FALSE;
        } else {
            // On a collision the older pair is simply overwritten. That costs another walk later
            // but cannot give a wrong handler, since both keys are compared.
            slot.nMsg = message;
            slot.pMap = pMap;
            slot.pEntry = nullptr;
            // Walks from the most derived map to the base and stops at the first match, so a
            // derived class's entry overrides the one it inherits.
            for (const MessageMap* pLook = pMap; pLook && !pEntry; pLook = pLook->pBaseMap) {
                if (message < WM_REGISTERED_FIRST) {
                    pEntry = AfxFindMessageEntry(pLook->lpEntries, message, 0, 0);
                } else {
                    // Registered messages: the signature field holds the
                    // address of the variable with the registered number.
                    for (const MessageMapEntry* e = pLook->lpEntries; e->nSig != 0; ++e) {
                        // The marker in nMessage is tested first, because only then is nSig an
                        // address that may be read. A zero nSig ends the table, so each map needs
                        // its closing entry.
                        if (e->nMessage == WM_REGISTERED_FIRST &&
                            *reinterpret_cast<const UINT*>(e->nSig) == message) {
                            pEntry = e;
                            break;
                        }
                    }
                }
            }
            // Stores the outcome of the walk either way, including a miss.
            slot.pEntry = pEntry;
            if (!pEntry)
                return FALSE;
        }
    }

    // This must come before the switch: in these entries nSig is an address and not a signature
    // number. Such handlers have one fixed form, taking both parameters and returning an LRESULT.
    if (message >= WM_REGISTERED_FIRST) {
        lResult = pEntry->handler.call.pfn_l_w_l(this, wParam, static_cast<LPARAM>(l));
        goto handled;
    }

    {
        // The handler is a union of function pointer types, and the signature number picks the
        // member. Number and real handler type must agree, because calling through the wrong type
        // is undefined behaviour. A new signature needs its own case here.
        const MessageMapFunctions& mmf = pEntry->handler;
        const auto w = static_cast<std::uintptr_t>(wParam);
        CCmdTarget* const self = this;
        switch (static_cast<std::uint32_t>(pEntry->nSig)) {
        case 1:
            lResult = IntResult(mmf.call.pfn_b_D(self, ContextOfPainter(w)));
            break;
        case 2:
            // The cast through UINT keeps the low 32 bits, so a flag set only in the upper half of
            // a 64-bit wParam reads as FALSE.
            lResult = IntResult(mmf.call.pfn_b_b(self, static_cast<BOOL>(static_cast<UINT>(w))));
            break;
        case 3:
        case 24:
            lResult = IntResult(mmf.call.pfn_i_u(self, static_cast<UINT>(w)));
            break;
        case 4:
            lResult = IntResult(mmf.call.pfn_i_w(self, wParam));
            break;
        case 5:
            lResult = IntResult(mmf.call.pfn_b_W_u_u(self, WindowOf(w), LOWORD(l), HIWORD(l)));
            break;
        case 12:
            lResult = IntResult(mmf.call.pfn_i_W_u_u(self, WindowOf(w), LOWORD(l), HIWORD(l)));
            break;
        case 6:
            lResult = IntResult(mmf.call.pfn_i_W_l(self, WindowOf(w), lParam));
            break;
        case 7:
            lResult = IntResult(mmf.call.pfn_b_pv(self, reinterpret_cast<void*>(l)));
            break;
        case 13:
            lResult = IntResult(mmf.call.pfn_i_cs(self, reinterpret_cast<CREATESTRUCT*>(l)));
            break;
        case 8: {
            auto* pCtl = reinterpret_cast<AFX_CTLCOLOR*>(l);
            // A missing structure still counts as handled, with a null brush as the answer.
            if (!pCtl)
                break;
            BorrowedDC dc(pCtl->hDC);
            CWnd* pCtlWnd = CWnd::FromHandlePermanent(pCtl->hWnd);
            CWnd tempWnd;
            if (!pCtlWnd && pCtl->hWnd) {
                // A wrapper for the call only; the widget keeps no back pointer.
                tempWnd.m_hWnd = pCtl->hWnd;
                pCtlWnd = &tempWnd;
            }
            CBrush* pBrush = mmf.call.pfn_hbr_D_W_u(self, dc.Get(), pCtlWnd, pCtl->nCtlType);
            // Clears the borrowed handle before tempWnd is destroyed, so its destructor finds no
            // widget to act on. Handlers must not keep the pointer, as the wrapper ends with this
            // block.
            tempWnd.m_hWnd = nullptr;
            // The result carries the CBrush pointer itself, so the sender has to cast it back to
            // that type.
            lResult = reinterpret_cast<LRESULT>(pBrush);
            break;
        }
        case 9: {
            // The same without a control window. OnChildNotify passes its structure through
            // WM_REFLECT_CTLCOLOR, where the receiver is the control.
            auto* pCtl = reinterpret_cast<AFX_CTLCOLOR*>(l);
            if (!pCtl)
                break;
            BorrowedDC dc(pCtl->hDC);
            lResult = reinterpret_cast<LRESULT>(mmf.call.pfn_hbr_D_u(self, dc.Get(), pCtl->nCtlType));
            break;
        }
        case 10:
            // The handler's argument order differs from the packing: low word of wParam, window
            // from lParam, then high word of wParam.
            lResult = IntResult(mmf.call.pfn_i_u_W_u(self, LOWORD(w), WindowOf(l), HIWORD(w)));
            break;
        case 11:
            lResult = IntResult(mmf.call.pfn_i_u_u(self, LOWORD(w), HIWORD(w)));
            break;
        case 14:
            lResult = mmf.call.pfn_l_w_l(self, wParam, lParam);
            break;
        case 15:
            lResult = mmf.call.pfn_l_u_u_M(self, LOWORD(w), HIWORD(w), nullptr);
            break;
        case 16:
            mmf.call.pfn(self);
            break;
        case 17:
            // Three handler types share this signature number, so the entry's message decides
            // which pointer type is called.
            if (pEntry->nMessage == WM_ENABLE)
                mmf.call.pfn_v_b(self, static_cast<BOOL>(static_cast<UINT>(w)));
            else if (pEntry->nMessage == WM_TIMER)
                mmf.call.pfn_v_up(self, static_cast<UINT>(w));
            else
                mmf.call.pfn_u(self, static_cast<UINT>(w));
            break;
        case 18:
            mmf.call.pfn_v_b_u(self, static_cast<BOOL>(static_cast<UINT>(w)), static_cast<UINT>(l));
            break;
        case 19:
            mmf.call.pfn_v_u_u(self, LOWORD(w), HIWORD(w));
            break;
        case 20:
            // Signed words from lParam. Signature 40 has the same handler type but takes its words
            // from wParam.
            mmf.call.pfn_v_i_i(self, LowShort(l), HighShort(l));
            break;
        case 21:
            mmf.call.pfn_v_u_u_u(self, static_cast<UINT>(w), LOWORD(l), HIWORD(l));
            break;
        case 22:
            // Both words stay unsigned: 40000 arrives as 40000, where LowShort would make it
            // -25536.
            mmf.call.pfn_v_u_ii(self, static_cast<UINT>(w), LOWORD(l), HIWORD(l));
            break;
        case 23:
            mmf.call.pfn_v_u_W(self, static_cast<UINT>(w), WindowOf(l));
            break;
        case 25:
            lResult = UnsignedResult(mmf.call.pfn_u_u(self, static_cast<UINT>(w)));
            break;
        case 26:
            lResult = IntResult(mmf.call.pfn_i_v(self));
            break;
        case 27:
            mmf.call.pfn_v_w_l(self, wParam, lParam);
            break;
        case 28:
            // The flag tells whether lParam names this very window. The comparison uses the raw
            // widget, so it works even if no wrapper is found.
            mmf.call.pfn_v_b_W_W(self, reinterpret_cast<QWidget*>(l) == m_hWnd ? TRUE : FALSE, WindowOf(l),
                                 WindowOf(w));
            break;
        case 29:
            mmf.call.pfn_v_D(self, ContextOfPainter(w));
            break;
        case 30:
            mmf.call.pfn_v_M(self, nullptr);
            break;
        case 31:
            mmf.call.pfn_v_M_u_u(self, nullptr, LOWORD(l), HIWORD(l));
            break;
        case 32:
            mmf.call.pfn_v_W(self, WindowOf(w));
            break;
        case 33:
            // The same handler type as signature 32, but with the window taken from lParam.
            mmf.call.pfn_v_W(self, WindowOf(l));
            break;
        case 34:
            mmf.call.pfn_v_W_u_u(self, WindowOf(w), LOWORD(l), HIWORD(l));
            break;
        case 35:
            mmf.call.pfn_v_W_p(self, WindowOf(w), CPoint(lParam));
            break;
        case 36:
            mmf.call.pfn_v_W_l(self, WindowOf(w), lParam);
            break;
        case 37:
            lResult = mmf.call.pfn_l_v(self);
            break;
        case 38:
            mmf.call.pfn_v_u_W_b(self, LOWORD(w), WindowOf(l), static_cast<BOOL>(HIWORD(w)));
            break;
        case 39:
            mmf.call.pfn_v_i_i_W(self, LowShort(w), HighShort(w), WindowOf(l));
            break;
        case 40:
            mmf.call.pfn_v_i_i(self, LowShort(w), HighShort(w));
            break;
        case 41:
            mmf.call.pfn_pv(self, reinterpret_cast<void*>(l));
            break;
        case 48:
            mmf.call.pfn_v_WP(self, reinterpret_cast<WINDOWPOS*>(l));
            break;
        case 42:
        case 47:
            mmf.call.pfn_v_u_l(self, static_cast<UINT>(w), lParam);
            break;
        case 43:
            // The message selects the structure type behind lParam. The handlers return nothing,
            // so 1 is set below to tell the sender that the item was dealt with.
            if (pEntry->nMessage == WM_DRAWITEM)
                mmf.call.pfn_v_i_DIS(self, static_cast<int>(static_cast<UINT>(w)),
                                     reinterpret_cast<DRAWITEMSTRUCT*>(l));
            else if (pEntry->nMessage == WM_MEASUREITEM)
                mmf.call.pfn_v_i_MIS(self, static_cast<int>(static_cast<UINT>(w)),
                                     reinterpret_cast<MEASUREITEMSTRUCT*>(l));
            else if (pEntry->nMessage == WM_DELETEITEM)
                mmf.call.pfn_v_i_DELIS(self, static_cast<int>(static_cast<UINT>(w)),
                                       reinterpret_cast<DELETEITEMSTRUCT*>(l));
            else
                mmf.call.pfn_v_u_l(self, static_cast<UINT>(w), lParam);
            lResult = 1;
            break;
        case 51:
            // Called like signatures 42 and 47, but answered with 1 instead of 0.
            mmf.call.pfn_v_u_l(self, static_cast<UINT>(w), lParam);
            lResult = 1;
            break;
        case 44:
            lResult = IntResult(mmf.call.pfn_i_i_CIS(self, static_cast<int>(static_cast<UINT>(w)),
                                                     reinterpret_cast<COMPAREITEMSTRUCT*>(l)));
            break;
        case 45:
            lResult = UnsignedResult(mmf.call.pfn_u_p(self, CPoint(lParam)));
            break;
        case 46:
            lResult = UnsignedResult(mmf.call.pfn_u_v(self));
            break;
        case 49:
            mmf.call.pfn_v_u_u_l(self, LOWORD(w), HIWORD(w), lParam);
            break;
        case 50:
            mmf.call.pfn_v_u_p(self, static_cast<UINT>(w), CPoint(lParam));
            break;
        case 52: {
            const CPoint pt(static_cast<int>(LOWORD(l)), static_cast<int>(HIWORD(l)));
            // The high word is signed: 0xFF88 arrives as -120.
            lResult = IntResult(mmf.call.pfn_b_u_s_p(self, LOWORD(w), static_cast<short>(HIWORD(w)), pt));
            // A handler that returns 0 declines the message, and WindowProc then passes it to
            // DefWindowProc.
            if (lResult == 0)
                return FALSE;
            break;
        }
        case 65:
            lResult = mmf.call.pfn_l_v(self);
            // The reverse of the test above: here a nonzero answer means not handled.
            if (lResult != 0)
                return FALSE;
            break;
        default:
            // Command signatures (and unknown numbers) are not served here:
            // the message counts as handled with result 0.
            lResult = 0;
            break;
        }
    }

handled:
    // Callers that do not need the result may pass null.
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// A nonzero lParam names the control that sent the command; zero means it came without one. The
// low word of wParam is the id and the high word the code, so 0x000103E8 is id 1000 with code 1.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    const int nCode = HIWORD(wParam);
    if (lParam != 0) {
        CWnd* pControl = FromHandle(reinterpret_cast<QWidget*>(lParam));
        if (!pControl)
            return FALSE;
        // The control gets the first chance through reflection. Only if it declines does the
        // command go to this window's own handlers.
        if (pControl->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
        if (nID == 0)
            return FALSE;
        return OnCmdMsg(nID, nCode, nullptr, nullptr);
    }
    if (nID == 0)
        return FALSE;
    // Asks the update handler for the current state first, so a command whose user interface is
    // disabled cannot run by another route.
    CTestCmdUI state;
    state.m_nID = nID;
    // The return value is ignored; only the state object decides what happens next.
    OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // A disabled command is reported as handled, which stops it without calling its handler.
    if (!state.m_bEnabled)
        return TRUE;
    return OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    if (!pNMHDR)
        return FALSE;
    // Ids are compared as 16-bit values, so an id of -1 becomes 65535.
    const UINT nID = static_cast<UINT>(bv::GetDlgCtrlID(pNMHDR->hwndFrom)) & 0xFFFF;
    const int nCode = static_cast<int>(pNMHDR->code);
    if (OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    // Lives on the stack for this call only. A handler answers through its pResult pointer and
    // must not keep the structure.
    AFX_NOTIFY notify;
    notify.pResult = pResult;
    notify.pNMHDR = pNMHDR;
    // Packs the message into the high word and the low 16 bits of the code below it. With
    // WM_NOTIFY as 0x4E, code -2 gives 0x004EFFFE.
    return OnCmdMsg(nID, static_cast<int>((static_cast<UINT>(nCode) & 0xFFFF) | (WM_NOTIFY << 16)), &notify,
                    nullptr);
}

// Offers a message meant for the parent to the control that caused it. FALSE lets the caller go on
// with the parent's own handling.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
        // The offset keeps reflected messages apart from those addressed to the control directly,
        // so one map can hold handlers for both.
        return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_NOTIFY: {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        if (!pNMHDR)
            return FALSE;
        AFX_NOTIFY notify;
        notify.pResult = pResult;
        notify.pNMHDR = pNMHDR;
        // Reflected entries are looked up under id 0, since the control is handling its own
        // notification. The reflect marker in the high word separates them from the parent's
        // entries.
        return OnCmdMsg(0, static_cast<int>((WM_REFLECT_NOTIFY << 16) | (pNMHDR->code & 0xFFFF)), &notify, nullptr);
    }
    case WM_COMMAND:
        if (OnCmdMsg(0, static_cast<int>((WM_REFLECT_COMMAND << 16) | HIWORD(wParam)), nullptr, nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        AFX_CTLCOLOR ctl;
        ctl.hDC = reinterpret_cast<HDC>(wParam);
        // Turns the message into a zero-based type and relies on WM_CTLCOLORMSGBOX being the
        // lowest of the group: WM_CTLCOLORSTATIC, 0x138 less 0x132, gives 6.
        ctl.nCtlType = message - WM_CTLCOLORMSGBOX;
        // The answer is read back through the result, so one is needed.
        LRESULT lLocal = 0;
        LRESULT* pOut = pResult ? pResult : &lLocal;
        const BOOL bHandled = OnWndMsg(WM_REFLECT_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), pOut);
        // A null brush means that the control has no opinion, so the parent is asked even if a
        // handler ran.
        if (*pOut == 0)
            return FALSE;
        return bHandled;
    }
    default:
        return FALSE;
    }
}

// Sends to each child before that child's own children, and drops the results.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    // A handler may add or remove children: walk the ids and look each one
    // up again, so a removed child is never called.
    std::vector<int> ids;
    ids.reserve(m_mapChildren.size());
    for (const auto& entry : m_mapChildren)
        ids.push_back(entry.first);
    for (int nID : ids) {
        auto it = m_mapChildren.find(nID);
        if (it == m_mapChildren.end() || !it->second)
            continue;
        CWnd* pChild = it->second;
        pChild->WindowProc(message, wParam, lParam);
        // Descends only if the map still holds this child under the same id, because its handler
        // may have removed it or put another in its place.
        if (bDeep && GetChildId(pChild) == nID && m_mapChildren.count(nID) && m_mapChildren.at(nID) == pChild)
            pChild->SendMessageToDescendants(message, wParam, lParam, bDeep);
    }
}

} // namespace bv
