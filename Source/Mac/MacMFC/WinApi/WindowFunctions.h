// Win32-style window functions over Qt. A window handle is the QWidget
// itself; a widget's framework identity lives in its dynamic properties:
// "WPID" (control id and kind tag), "CPWS" / "CPES" (style words of child
// controls) and "CWnd" (the window object that owns it).
#pragma once

#include "AfxGeometry.h"
#include "AfxGlobals.h"
#include "AfxTypes.h"

#include <QMetaType>

#include <cstdint>
#include <functional>

class QObject;
class QWidget;
class QMessageBox;
class QMdiSubWindow;
class QPainter;

namespace bv {

class CWnd;

// Four-character kind tag as the big-endian value of its letters
// (KindTag("Edit") == 0x45646974).
constexpr std::uint32_t KindTag(const char (&tag)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3]));
}

// Kind tags of the control classes. 'View' marks a framework window.
namespace ControlKind {
inline constexpr std::uint32_t Edit = KindTag("Edit");
inline constexpr std::uint32_t Comb = KindTag("Comb");
inline constexpr std::uint32_t ComE = KindTag("ComE");
inline constexpr std::uint32_t CBox = KindTag("CBox");
inline constexpr std::uint32_t STTC = KindTag("STTC");
inline constexpr std::uint32_t StCr = KindTag("StCr");
inline constexpr std::uint32_t GBox = KindTag("GBox");
inline constexpr std::uint32_t Bton = KindTag("Bton");
inline constexpr std::uint32_t TCtr = KindTag("TCtr");
inline constexpr std::uint32_t LBox = KindTag("LBox");
inline constexpr std::uint32_t Spin = KindTag("Spin");
inline constexpr std::uint32_t SpiD = KindTag("SpiD");
inline constexpr std::uint32_t Scrl = KindTag("Scrl");
inline constexpr std::uint32_t Slid = KindTag("Slid");
inline constexpr std::uint32_t Tabs = KindTag("Tabs");
inline constexpr std::uint32_t RBut = KindTag("RBut");
inline constexpr std::uint32_t GBut = KindTag("GBut");
inline constexpr std::uint32_t Wdgt = KindTag("Wdgt");
inline constexpr std::uint32_t View = KindTag("View");
inline constexpr std::uint32_t PrBr = KindTag("PrBr");
inline constexpr std::uint32_t LCtr = KindTag("LCtr");
} // namespace ControlKind

// The control id and kind tag of a widget (dynamic property "WPID").
struct ControlID
{
    std::uint32_t id = 0;
    std::uint32_t kind = 0;

    friend bool operator==(const ControlID& a, const ControlID& b) { return a.id == b.id && a.kind == b.kind; }
    friend bool operator!=(const ControlID& a, const ControlID& b) { return !(a == b); }
};

// Dynamic property names.
inline constexpr const char kControlIDProperty[] = "WPID";
inline constexpr const char kStyleProperty[] = "CPWS";
inline constexpr const char kExStyleProperty[] = "CPES";
inline constexpr const char kWndProperty[] = "CWnd";

// Window-long indexes, GetWindow codes, styles.
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_CHILD = 0x40000000;

// Message-box types and results.
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_ABORTRETRYIGNORE = 0x02;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_RETRYCANCEL = 0x05;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;

// System parameters and colours.
constexpr UINT SPI_GETWORKAREA = 48;

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_3DLIGHT = 22;

using LPINT = int*;
using HINSTANCE = void*;
using HACCEL = void*;

// ---------------------------------------------------------------------------
// Identity and classification

// The insert-after values 0, 1, -1 and -2; they are never windows.
bool IsSpecialWindowHandle(const void* p);

// 0 when the widget carries a control id (copied to out), else 1.
int GetControlID(const QObject* pWidget, ControlID& out);
// Stores the id in "WPID"; returns 0.
int SetControlID(QObject* pWidget, const ControlID& id);

bool IsControlWidget(const QObject* pObject);
bool IsFrameworkWindow(const QObject* pObject);
BOOL IsWindow(const QObject* pObject);

int GetDlgCtrlID(const QObject* pWidget);
// Stores the bytes as a QByteArray in the named dynamic property.
void SetWindowProperty(QObject* pWidget, const char* name, const void* data, int length);

LONG GetWindowLongA(HWND hWnd, int nIndex);
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG value);

// ---------------------------------------------------------------------------
// Finding controls

// The first descendant widget with exactly this id and kind; 0 found, 1 not.
int FindDlgItem(const QObject* pParent, const ControlID& id, QWidget*& out);
// The child control with the id, whatever its kind; null (and a
// not-implemented report) when there is none.
HWND GetDlgItem(const QObject* pParent, int nID);

// ---------------------------------------------------------------------------
// Relations and state

HWND GetActiveWindow();
HWND GetFocus();
HWND SetFocus(HWND hWnd);
HWND GetLastActivePopup(HWND hWnd);
BOOL BringWindowToTop(HWND hWnd);
QMdiSubWindow* FindMdiSubWindow(QWidget* pWidget);
HWND GetTopWindow(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT nCode);
// Same as GetWindow; the entry point the window objects use.
HWND GetNextWindow(HWND hWnd, UINT nCode);
HWND GetParent(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL DestroyWindow(HWND hWnd);
void ShowWidget(QWidget* pWidget);
void HideWidget(QWidget* pWidget);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL MoveWindow(HWND hWnd, LPCRECT lpRect);
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
BOOL ShowScrollBar(HWND hWnd, int nBar, BOOL bShow);
int GetScrollPos(HWND hWnd, int nBar);
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
BOOL ReleaseCapture();
// Posts wParam as a command id to the command registry; returns 1.
BOOL PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MessageBeep(UINT uType);

// ---------------------------------------------------------------------------
// Message box

// Modal message box; answers the pressed button's id (IDOK ...), 0 when the
// box closed without one. Callable from any thread: off the GUI thread the
// box is shown on the GUI thread and the caller waits for the answer.
int MessageBoxA(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// Answers a message box in place of the user: receives the fully built box
// (on the GUI thread) and returns the QMessageBox::StandardButton pressed.
// While set, no box is shown. An empty hook restores the real box.
using MessageBoxAnswerHook = std::function<int(QMessageBox& box)>;
// Returns the hook it replaces.
MessageBoxAnswerHook SetMessageBoxAnswerHook(MessageBoxAnswerHook hook);

// ---------------------------------------------------------------------------
// Present with the Win32 signature; they do nothing.

LRESULT DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, MSG* lpMsg);
BOOL TranslateMDISysAccel(HWND hWndClient, MSG* lpMsg);
BOOL IsDialogMessageA(HWND hDlg, MSG* lpMsg);
BOOL PostThreadMessageA(DWORD idThread, UINT msg, WPARAM wParam, LPARAM lParam);
int ScrollWindowEx(HWND hWnd, int dx, int dy, LPCRECT prcScroll, LPCRECT prcClip, void* hrgnUpdate,
                   LPRECT prcUpdate, UINT flags);
int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);

// ---------------------------------------------------------------------------
// System queries, strings and drawing helpers

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
DWORD GetSysColor(int nIndex);
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
// h is a drawing object's handle (its address); answers the previous one.
void* SelectObject(HDC hdc, void* h);
BOOL DeleteDC(HDC hdc);

// ---------------------------------------------------------------------------
// The window-function half of the runtime's window services; the window
// objects' half (WindowProc, PreTranslateMessage, widget lookups) is
// implemented by the class that derives from this one and registers itself.

class WindowFunctionServices : public AfxWindowServices
{
public:
    LONG GetWindowLong(HWND hWnd, int nIndex) override;
    LONG SetWindowLong(HWND hWnd, int nIndex, LONG value) override;
    BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT flags) override;
    int GetClassName(HWND hWnd, LPSTR buffer, int size) override;
};

} // namespace bv

Q_DECLARE_METATYPE(bv::ControlID)
