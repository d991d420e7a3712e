/*
 * Translates between virtual-key codes and Qt keys, and answers key-state queries for Shift,
 * Control and Caps Lock. Two separately built tables serve the two directions; they are not exact
 * inverses, so a key taken there and back can change. Shift and Control are read live from Qt,
 * while Caps Lock is a shared atomic flag, off at start, that an application-wide event filter
 * flips and callers can overwrite. The filter goes in when the QCoreApplication is constructed, so
 * presses are followed from then on.
 */
#include "WinApi/Keyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

#include <atomic>

namespace bv {

namespace keyboard_detail {

// Several codes may share one Qt key: the digit code 51 ('3') and the keypad code 99 both give
// Qt::Key_3.
std::map<BYTE, int> BuildVirtualKeyTable()
{
    std::map<BYTE, int> table;
    for (int k = 0; k <= 9; ++k) {
        table[static_cast<BYTE>('0' + k)] = Qt::Key_0 + k;
        table[static_cast<BYTE>(VK_NUMPAD0 + k)] = Qt::Key_0 + k;
    }
    for (int k = 0; k < 26; ++k)
        table[static_cast<BYTE>('A' + k)] = Qt::Key_A + k;
    table[VK_ADD] = Qt::Key_Plus;
    table[VK_SUBTRACT] = Qt::Key_Minus;
    table[VK_NUMLOCK] = Qt::Key_NumLock;
    table[VK_BACK] = Qt::Key_Backspace;
    table[VK_TAB] = Qt::Key_Tab;
    // Qt uses Key_Enter for the keypad and Key_Return for the main key. This direction yields
    // Key_Enter alone, so comparing the result with Key_Return does not match.
    table[VK_RETURN] = Qt::Key_Enter;
    table[VK_ESCAPE] = Qt::Key_Escape;
    table[VK_SPACE] = Qt::Key_Space;
    table[VK_INSERT] = Qt::Key_Insert;
    table[VK_DELETE] = Qt::Key_Delete;
    table[VK_SHIFT] = Qt::Key_Shift;
    table[VK_CONTROL] = Qt::Key_Control;
    table[VK_CAPITAL] = Qt::Key_CapsLock;
    table[VK_PRIOR] = Qt::Key_PageUp;
    table[VK_NEXT] = Qt::Key_PageDown;
    table[VK_END] = Qt::Key_End;
    table[VK_HOME] = Qt::Key_Home;
    table[VK_LEFT] = Qt::Key_Left;
    table[VK_UP] = Qt::Key_Up;
    table[VK_RIGHT] = Qt::Key_Right;
    table[VK_DOWN] = Qt::Key_Down;
    // The bound is inclusive: 126 - 112 = 14, so k runs from 0 to 14 and covers F1 to F15.
    for (int k = 0; k <= VK_F15 - VK_F1; ++k)
        table[static_cast<BYTE>(VK_F1 + k)] = Qt::Key_F1 + k;
    table[VK_OEM_1] = Qt::Key_Semicolon;
    table[VK_OEM_COMMA] = Qt::Key_Comma;
    table[VK_OEM_PERIOD] = Qt::Key_Period;
    table[VK_OEM_2] = Qt::Key_Slash;
    table[VK_OEM_4] = Qt::Key_BracketLeft;
    table[VK_OEM_5] = Qt::Key_Backslash;
    table[VK_OEM_6] = Qt::Key_BracketRight;
    table[VK_OEM_7] = Qt::Key_QuoteLeft;
    return table;
}

std::map<int, BYTE> BuildQtKeyTable()
{
    std::map<int, BYTE> table;
    // Digits go back to the main-row codes only, so keypad code 99 becomes Qt::Key_3 and then 51.
    for (int k = 0; k <= 9; ++k)
        table[Qt::Key_0 + k] = static_cast<BYTE>('0' + k);
    for (int k = 0; k < 26; ++k)
        table[Qt::Key_A + k] = static_cast<BYTE>('A' + k);
    table[Qt::Key_Plus] = VK_ADD;
    table[Qt::Key_Minus] = VK_SUBTRACT;
    table[Qt::Key_Asterisk] = VK_MULTIPLY;
    table[Qt::Key_Equal] = 146;
    table[Qt::Key_NumLock] = VK_NUMLOCK;
    table[Qt::Key_Backspace] = VK_BACK;
    table[Qt::Key_Tab] = VK_TAB;
    table[Qt::Key_Enter] = VK_RETURN;
    table[Qt::Key_Return] = VK_RETURN;
    table[Qt::Key_Escape] = VK_ESCAPE;
    table[Qt::Key_Space] = VK_SPACE;
    table[Qt::Key_Insert] = VK_INSERT;
    table[Qt::Key_Delete] = VK_DELETE;
    table[Qt::Key_Shift] = VK_SHIFT;
    table[Qt::Key_Control] = VK_CONTROL;
    table[Qt::Key_CapsLock] = VK_CAPITAL;
    table[Qt::Key_PageUp] = VK_PRIOR;
    table[Qt::Key_PageDown] = VK_NEXT;
    table[Qt::Key_End] = VK_END;
    table[Qt::Key_Home] = VK_HOME;
    table[Qt::Key_Left] = VK_LEFT;
    table[Qt::Key_Up] = VK_UP;
    table[Qt::Key_Right] = VK_RIGHT;
    table[Qt::Key_Down] = VK_DOWN;
    for (int k = 0; k <= VK_F15 - VK_F1; ++k)
        table[Qt::Key_F1 + k] = static_cast<BYTE>(VK_F1 + k);
    table[Qt::Key_Semicolon] = VK_OEM_1;
    table[Qt::Key_Comma] = VK_OEM_COMMA;
    table[Qt::Key_Period] = VK_OEM_PERIOD;
    table[Qt::Key_Slash] = VK_OEM_2;
    table[Qt::Key_BraceLeft] = VK_OEM_4;
    table[Qt::Key_Backslash] = VK_OEM_5;
    table[Qt::Key_BraceRight] = VK_OEM_6;
    table[Qt::Key_QuoteLeft] = VK_OEM_7;
    return table;
}

// Holds the toggle as the program has followed it, not as the keyboard reports it; a Caps Lock
// already on at start is not known here.
std::atomic<bool> g_capsLockOn{false};

// Follows Caps Lock presses. One press can reach the filter several times
// (window, focus widget, parents); it is counted once, until its release.
class CapsLockWatcher : public QObject
{
public:
    explicit CapsLockWatcher(QObject* pParent) : QObject(pParent) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock) {
            // A later event object can sit at the same address, so the remembered one is dropped
            // on release; otherwise a new press with an equal time stamp would pass for a repeat
            // delivery.
            m_pLastEvent = nullptr;
        } else if (event->type() == QEvent::KeyPress) {
            auto* pKey = static_cast<QKeyEvent*>(event);
            // Address and time stamp together identify one press. The old pointer is only
            // compared, never dereferenced, because that event may be gone.
            if (pKey->key() == Qt::Key_CapsLock && !pKey->isAutoRepeat() &&
                (pKey != m_pLastEvent || pKey->timestamp() != m_lastTimestamp)) {
                m_pLastEvent = pKey;
                m_lastTimestamp = pKey->timestamp();
                g_capsLockOn.store(!g_capsLockOn.load());
            }
        }
        // The base class returns false, so the event still travels on to its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    const QKeyEvent* m_pLastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
};

} // namespace keyboard_detail

// Runs during construction of the application object through the macro below. The application is
// the watcher's parent and deletes it.
static void keyboardInstallCapsLockWatcher()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp)
        pApp->installEventFilter(new keyboard_detail::CapsLockWatcher(pApp));
}
Q_COREAPP_STARTUP_FUNCTION(keyboardInstallCapsLockWatcher)

const std::map<BYTE, int>& VirtualKeyToQtKeyTable()
{
    static const std::map<BYTE, int> s_table = keyboard_detail::BuildVirtualKeyTable();
    return s_table;
}

const std::map<int, BYTE>& QtKeyToVirtualKeyTable()
{
    static const std::map<int, BYTE> s_table = keyboard_detail::BuildQtKeyTable();
    return s_table;
}

BYTE VirtualKeyOfQtKey(int qtKey)
{
    // Keys combined with modifier bits land above the limit: Shift (0x02000000) with Key_A gives
    // 0x02000041 and returns 0, so callers pass the bare key.
    if (qtKey < 0 || qtKey > 0x1FFFFFF)
        return 0;
    const auto& table = QtKeyToVirtualKeyTable();
    const auto it = table.find(qtKey);
    return it == table.end() ? 0 : it->second;
}

SHORT GetKeyState(int nVirtKey)
{
    // Tested before the cast to BYTE below, which would turn 272 into 16 and answer for Shift.
    if (nVirtKey < 0 || nVirtKey > 222)
        return 0;
    const auto& table = VirtualKeyToQtKeyTable();
    const auto it = table.find(static_cast<BYTE>(nVirtKey));
    if (it == table.end() || it->second == 0)
        return 0;
    // The query needs a QGuiApplication. Without one the set stays empty, and Shift and Control
    // read as released.
    Qt::KeyboardModifiers modifiers;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        modifiers = QGuiApplication::queryKeyboardModifiers();
    switch (nVirtKey) {
    case VK_SHIFT:
        return static_cast<SHORT>((modifiers & Qt::ShiftModifier) ? 0x8000 : 0);
    case VK_CONTROL:
        return static_cast<SHORT>((modifiers & Qt::ControlModifier) ? 0x8000 : 0);
    case VK_CAPITAL:
        return IsCapsLockOn() ? 1 : 0;
    default:
        return 0;
    }
}

BOOL IsCapsLockOn()
{
    return keyboard_detail::g_capsLockOn.load() ? TRUE : FALSE;
}

void SetCapsLockOn(BOOL bOn)
{
    keyboard_detail::g_capsLockOn.store(bOn != 0);
}

} // namespace bv
