// The application's numbered settings as the window layer sees them. The
// settings subsystem registers the owner of the application's settings set;
// until it does, reads answer "absent" and writes are dropped.
#pragma once

#include "AfxTypes.h"

#include <functional>

namespace bv {

class ISettingsOwner
{
public:
    virtual ~ISettingsOwner() = default;
    // -1 when the setting is absent.
    virtual int GetSettingInt(UINT nID) = 0;
    virtual void SetSettingInt(UINT nID, int nValue) = 0;
    // FALSE when the setting is absent.
    virtual BOOL GetSettingBool(UINT nID) = 0;
    virtual void SetSettingBool(UINT nID, BOOL bValue) = 0;
};

// Settings the window layer uses.
constexpr UINT BV_SETTING_MDI_TABBED = 8350;       // MDI tabbed view on or off
constexpr UINT BV_SETTING_MDI_ARRANGEMENT = 8376;  // 0 columns, 1 rows, 2 tile, 3 cascade

// Answers the application's settings set, or null when there is none yet.
using SettingsOwnerProvider = std::function<ISettingsOwner*()>;
// Registers (or with an empty function removes) the provider; returns the
// provider it replaces.
SettingsOwnerProvider SetSettingsOwnerProvider(SettingsOwnerProvider provider);
// The application's settings set, or null.
ISettingsOwner* GetAppSettings();

// Convenience wrappers over GetAppSettings: without a settings set an int
// reads -1, a bool FALSE, and writes do nothing.
int GetAppSettingInt(UINT nID);
BOOL GetAppSettingBool(UINT nID);
void SetAppSettingInt(UINT nID, int nValue);
void SetAppSettingBool(UINT nID, BOOL bValue);

} // namespace bv
