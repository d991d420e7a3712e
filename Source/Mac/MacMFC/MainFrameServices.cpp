/*
 * Keeps two process-wide registrations, a menu table callback and a pointer to the main window's
 * services, and forwards framework requests to them. Each forwarding function tests its
 * registration first, so calls made before start-up has registered anything, or after the services
 * are removed, fall back to FALSE, null or no action. The registrations are plain variables
 * without locking.
 */
#include "MainFrameServices.h"

#include <utility>

namespace bv {

namespace mainframe_detail {

PopupMenuTableLoader& menuLoader()
{
    // Constructed on the first call, so registering a loader does not depend on the initialisation
    // order of other statics.
    static PopupMenuTableLoader s_loader;
    return s_loader;
}

MainFrameServices* g_pServices = nullptr;

} // namespace mainframe_detail

void SetPopupMenuTableLoader(PopupMenuTableLoader loader)
{
    mainframe_detail::menuLoader() = std::move(loader);
}

BOOL LoadPopupMenuTable(UINT nIDMenu, MenuResourceNode& description)
{
    const PopupMenuTableLoader& loader = mainframe_detail::menuLoader();
    if (!loader)
        return FALSE;
    return loader(nIDMenu, description) ? TRUE : FALSE;
}

MainFrameServices* SetMainFrameServices(MainFrameServices* pServices)
{
    // Returning the previous pointer lets a caller install services temporarily and put the old
    // ones back.
    return std::exchange(mainframe_detail::g_pServices, pServices);
}

MainFrameServices* GetMainFrameServices()
{
    return mainframe_detail::g_pServices;
}

void MainFrameSetMessageText(UINT nID)
{
    if (MainFrameServices* pServices = mainframe_detail::g_pServices)
        pServices->SetMessageText(nID);
}

BOOL LoadMainMenuBar(UINT nIDResource)
{
    if (MainFrameServices* pServices = mainframe_detail::g_pServices)
        pServices->LoadMenuBar(nIDResource);
    return TRUE;
}

} // namespace bv

namespace bv {

void MainFrameSetStatusBarWidget(QWidget* pStatusBar)
{
    if (MainFrameServices* pServices = mainframe_detail::g_pServices)
        pServices->SetStatusBarWidget(pStatusBar);
}

QAbstractItemModel* MainFrameGetToolSearchModel()
{
    MainFrameServices* pServices = mainframe_detail::g_pServices;
    return pServices ? pServices->GetToolSearchModel() : nullptr;
}

CView* MainFrameGetCurrentView()
{
    MainFrameServices* pServices = mainframe_detail::g_pServices;
    return pServices ? pServices->GetCurrentView() : nullptr;
}

} // namespace bv
