/*
 * Holds one replaceable provider function and routes reads and writes of numbered settings through
 * it, asking it again on each access.
 */
#include "SettingsServices.h"

#include <utility>

namespace bv {

namespace settings_services {
// A function-local static is constructed on first use, so registration also works during static
// initialization.
SettingsOwnerProvider& Provider()
{
    static SettingsOwnerProvider provider;
    return provider;
}
} // namespace settings_services

SettingsOwnerProvider SetSettingsOwnerProvider(SettingsOwnerProvider provider)
{
    // The previous provider is handed back, which lets a caller restore it later.
    return std::exchange(settings_services::Provider(), std::move(provider));
}

ISettingsOwner* GetAppSettings()
{
    const SettingsOwnerProvider& provider = settings_services::Provider();
    // Calling an empty std::function throws, hence the test.
    return provider ? provider() : nullptr;
}

int GetAppSettingInt(UINT nID)
{
    ISettingsOwner* pOwner = GetAppSettings();
    return pOwner ? pOwner->GetSettingInt(nID) : -1;
}

BOOL GetAppSettingBool(UINT nID)
{
    ISettingsOwner* pOwner = GetAppSettings();
    return pOwner ? pOwner->GetSettingBool(nID) : FALSE;
}

void SetAppSettingInt(UINT nID, int nValue)
{
    if (ISettingsOwner* pOwner = GetAppSettings())
        pOwner->SetSettingInt(nID, nValue);
}

void SetAppSettingBool(UINT nID, BOOL bValue)
{
    if (ISettingsOwner* pOwner = GetAppSettings())
        pOwner->SetSettingBool(nID, bValue);
}

} // namespace bv
