// Basic Win32-style types of the framework. Widths follow Win32, not the
// host: DWORD and LONG are 32 bits, the pointer-sized types follow the host.
#pragma once

#include <cstddef>
#include <cstdint>

// Forward declarations are enough for the pointer aliases HWND and HDC, so including the basic
// types does not pull in the Qt widget headers.
class QWidget;
class QPainter;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace bv {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;
using CHAR = char;
using TCHAR = char;
using WCHAR = wchar_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using HANDLE = void*;
using HRESULT = LONG;

// Window handles are the widgets themselves; device contexts are painters.
using HWND = QWidget*;
using HDC = QPainter*;

// An empty type of its own makes POSITION a distinct pointer type that the compiler will not mix
// with other pointers.
struct __POSITION
{
};
using POSITION = __POSITION*;

constexpr int MAX_PATH = 260;
// All bits are set, so a null test does not catch this value; compare with it explicitly.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// 0x12345678 gives 0x5678 here and 0x1234 from HIWORD; bits above 31 are ignored. The result is
// unsigned, so a packed negative number needs a cast to SHORT.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(std::uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(std::uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// hi is widened first, because a WORD promotes to signed int and shifting it by 16 could reach the
// sign bit.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
// The DWORD is zero-extended on a 64-bit host: two halves of 0xFFFF give 4294967295, not -1.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }

} // namespace bv
