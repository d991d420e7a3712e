// The application settings the recognition tests run with: a map of
// values put in place of the program's settings for the test's lifetime,
// staff linking off unless set.
#pragma once

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <map>

namespace recogtest {

class MapSettings : public bv::ISettingsOwner
{
public:
    int GetSettingInt(bv::UINT nId) override { return values.count(nId) ? values[nId] : -1; }
    void SetSettingInt(bv::UINT nId, int nValue) override { values[nId] = nValue; }
    bv::BOOL GetSettingBool(bv::UINT nId) override { return values.count(nId) && values[nId] != 0; }
    void SetSettingBool(bv::UINT nId, bv::BOOL bValue) override { values[nId] = bValue ? 1 : 0; }
    std::map<bv::UINT, int> values;
};

class ScopedSettings
{
public:
    ScopedSettings()
    {
        m_settings.values[bv::kSettingStaffLinking] = 0;
        m_previous = bv::SetSettingsOwnerProvider([this]() -> bv::ISettingsOwner* { return &m_settings; });
    }
    ~ScopedSettings() { bv::SetSettingsOwnerProvider(m_previous); }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

    MapSettings& Values() { return m_settings; }

private:
    MapSettings m_settings;
    bv::SettingsOwnerProvider m_previous;
};

} // namespace recogtest
