// Win32-style dynamic libraries over the system's loader: LoadLibraryW,
// GetProcAddress and FreeLibrary. The loader is a back end so tests can
// watch what is opened and freed.
#pragma once

#include "AfxTypes.h"

#include <string>

namespace bv {

using HMODULE = struct HMODULE__*;
using FARPROC = void (*)();

class DynamicLibraryBackend
{
public:
    virtual ~DynamicLibraryBackend() = default;
    // Null when the library cannot be loaded; the path is UTF-8.
    virtual void* Open(const std::string& strPath) = 0;
    // Null when the library has no such symbol.
    virtual void* Symbol(void* pLibrary, const char* pszName) = 0;
    virtual bool Close(void* pLibrary) = 0;
};

// The system loader (dlopen).
DynamicLibraryBackend& SystemDynamicLibraries();
// Puts a back end in place (null: the system loader); gives the former one.
DynamicLibraryBackend* SetDynamicLibraryBackend(DynamicLibraryBackend* pBackend);

HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

} // namespace bv
