// Virtual-key codes and their Qt keys, and the key state of the modifier
// and Caps Lock keys.
#pragma once

#include "AfxTypes.h"

#include <map>

namespace bv {

constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_SHIFT = 16;
constexpr int VK_CONTROL = 17;
constexpr int VK_MENU = 18;
constexpr int VK_CAPITAL = 20;
constexpr int VK_ESCAPE = 27;
constexpr int VK_SPACE = 32;
constexpr int VK_PRIOR = 33;
constexpr int VK_NEXT = 34;
constexpr int VK_END = 35;
constexpr int VK_HOME = 36;
constexpr int VK_LEFT = 37;
constexpr int VK_UP = 38;
constexpr int VK_RIGHT = 39;
constexpr int VK_DOWN = 40;
constexpr int VK_INSERT = 45;
constexpr int VK_DELETE = 46;
constexpr int VK_NUMPAD0 = 96;
constexpr int VK_NUMPAD9 = 105;
constexpr int VK_MULTIPLY = 106;
constexpr int VK_ADD = 107;
constexpr int VK_SUBTRACT = 109;
constexpr int VK_F1 = 112;
constexpr int VK_F15 = 126;
constexpr int VK_NUMLOCK = 144;
constexpr int VK_OEM_1 = 186;
constexpr int VK_OEM_COMMA = 188;
constexpr int VK_OEM_PERIOD = 190;
constexpr int VK_OEM_2 = 191;
constexpr int VK_OEM_4 = 219;
constexpr int VK_OEM_5 = 220;
constexpr int VK_OEM_6 = 221;
constexpr int VK_OEM_7 = 222;

// Virtual-key code to Qt key (90 entries); filled on first use.
const std::map<BYTE, int>& VirtualKeyToQtKeyTable();
// Qt key to virtual-key code (83 entries); filled on first use.
const std::map<int, BYTE>& QtKeyToVirtualKeyTable();
// The virtual-key code of a Qt key; 0 for a key above 0x1FFFFFF or one
// that is not in the table.
BYTE VirtualKeyOfQtKey(int qtKey);

// 0x8000 while Shift (16) or Control (17) is held; for Caps Lock (20) 1
// while it is toggled on; 0 for every other key.
SHORT GetKeyState(int nVirtKey);
// The Caps Lock toggle. There is no platform query for it: it follows the
// Caps Lock presses the application sees, and can be set.
BOOL IsCapsLockOn();
void SetCapsLockOn(BOOL bOn);

} // namespace bv
