/*
 * Keeps one process-wide pointer to the registered window without owning it; null until one is
 * set.
 */
#include "ScanViewWindow.h"

#include <utility>

namespace bv {

namespace {
IScanViewWindow* g_pScanViewWindow = nullptr;
}

IScanViewWindow* SetScanViewWindow(IScanViewWindow* pWindow)
{
    return std::exchange(g_pScanViewWindow, pWindow);
}

IScanViewWindow* GetScanViewWindow()
{
    return g_pScanViewWindow;
}

} // namespace bv
