/*
 * Forwards the Win32-style calls to whichever back end is current, falling back to dlopen when
 * none is set. The back end is looked up anew on each call, so a library should be closed under
 * the same back end that opened it.
 */
#include "WinApi/DynamicLibrary.h"

#include <QString>

#include <atomic>
#include <dlfcn.h>

namespace bv {

namespace dynlib_detail {

class DlopenBackend : public DynamicLibraryBackend
{
public:
    // RTLD_NOW resolves the symbols at once, so a missing one fails the load instead of a later
    // call.
    void* Open(const std::string& strPath) override { return dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL); }
    void* Symbol(void* pLibrary, const char* pszName) override { return dlsym(pLibrary, pszName); }
    bool Close(void* pLibrary) override { return dlclose(pLibrary) == 0; }
};

std::atomic<DynamicLibraryBackend*>& Current()
{
    static std::atomic<DynamicLibraryBackend*> s_pBackend{nullptr};
    return s_pBackend;
}

DynamicLibraryBackend& Backend()
{
    DynamicLibraryBackend* p = Current().load();
    return p ? *p : SystemDynamicLibraries();
}

} // namespace dynlib_detail

DynamicLibraryBackend& SystemDynamicLibraries()
{
    static dynlib_detail::DlopenBackend s_backend;
    return s_backend;
}

DynamicLibraryBackend* SetDynamicLibraryBackend(DynamicLibraryBackend* pBackend)
{
    // Only the pointer is swapped: the caller keeps ownership and must keep the back end alive
    // until it is replaced.
    return dynlib_detail::Current().exchange(pBackend);
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName)
        return nullptr;
    const std::string strPath = QString::fromWCharArray(lpLibFileName).toStdString();
    return static_cast<HMODULE>(dynlib_detail::Backend().Open(strPath));
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!hModule || !lpProcName)
        return nullptr;
    return reinterpret_cast<FARPROC>(dynlib_detail::Backend().Symbol(hModule, lpProcName));
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    if (!hLibModule)
        return FALSE;
    return dynlib_detail::Backend().Close(hLibModule) ? TRUE : FALSE;
}

} // namespace bv
