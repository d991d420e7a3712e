/*
 * Reads and writes single settings through the object GetGlobalApp returns. Without that object,
 * bools read as false, ints come from DefaultInt and writes are dropped, so callers need no null
 * check of their own.
 */
#include "MIDI/Playback/PlaybackSettings.h"

#include "Score/Model/Properties.h"

namespace bv {

namespace {

// Defaults of the int settings, for a program without its settings set.
int DefaultInt(PlaybackSetting setting)
{
    // A setting without a case here, such as kSettingMetronomePort, reads as 0.
    switch (setting) {
    case kSettingMetronomePrimaryKey:
    case kSettingMetronomeSecondaryKey:
        return 42;
    case kSettingMetronomePrimaryVelocity:
        return 120;
    case kSettingMetronomeSecondaryVelocity:
        return 90;
    case kSettingMetronomeChannel:
        return 9;
    case kSettingMetronomeLeadIn:
        return 2;
    default:
        return 0;
    }
}

} // namespace

bool GetPlaybackSettingBool(PlaybackSetting setting)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetSettingBool(setting);
}

void SetPlaybackSettingBool(PlaybackSetting setting, bool bValue)
{
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingBool(setting, bValue ? TRUE : FALSE);
}

int GetPlaybackSettingInt(PlaybackSetting setting)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetSettingInt(setting) : DefaultInt(setting);
}

void SetPlaybackSettingInt(PlaybackSetting setting, int nValue)
{
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingInt(setting, nValue);
}

int GetMetronomeLeadIn(int nMode)
{
    // Synchro start overrides the stored lead-in without changing it. With no application synchro
    // reads as false, so a mode other than kLeadInModeNone gets the default of 2.
    if (nMode == kLeadInModeNone || GetMetronomeSynchro())
        return 0;
    return GetPlaybackSettingInt(kSettingMetronomeLeadIn);
}

} // namespace bv
