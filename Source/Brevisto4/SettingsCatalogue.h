// The application's settings: every numbered setting with its kind, whether
// its stored value is read back at start-up, and its default.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <functional>

namespace bv {

class IPropertiesOwner;

// Settings the application itself reads.
inline constexpr UINT kSettingLaunchCount = 146;
inline constexpr UINT kSettingScanOptions = 208;
// Bit of setting 208: the scanner's own interface is chosen.
inline constexpr DWORD kScanOptionOwnInterface = 0x8;
inline constexpr UINT kSettingSampleFolder = 269;
// The VST plug-in lists: the active plug-in and the instrument library.
inline constexpr UINT kSettingVstActivePlugins = 1824;
inline constexpr UINT kSettingVstLibrary = 8374;

// Creates the owner's settings set (writing every change to the profile at
// once) and registers every setting in order. Loaded settings take their
// stored value, the others start at their default on every run.
void RegisterSettings(IPropertiesOwner& owner);

// Start-up step: every run begins with the program's own scan interface.
void ClearScannerOwnInterfaceBit(IPropertiesOwner& owner);

// Registrations that belong to other modules, made at their place in the
// sequence. Each setter returns the hook it replaces; an empty function
// puts the built-in fallback back.
using SettingsRegistrationHook = std::function<void(IPropertiesOwner& owner)>;
// Palette tool states (8349). Fallback: RegisterLastUsedSetting, whose
// default holds the six tools of a fresh last-used bar.
SettingsRegistrationHook SetPaletteSettingsHook(SettingsRegistrationHook hook);
// Soundfont files (8363, 8379, 8381, 8383, 8392) and the synthesizer settings
// of each software device (8364, 8380, 8382, 8384), registered by the sound
// devices at start-up.
SettingsRegistrationHook SetSynthesizerSettingsHook(SettingsRegistrationHook hook);
// Defaults of the active VST plug-in list (1824) and the VST instrument
// library (8374). Fallback: both empty.
using VstSettingsDefaultsHook = std::function<void(CString& strActive, CString& strLibrary)>;
VstSettingsDefaultsHook SetVstSettingsDefaultsHook(VstSettingsDefaultsHook hook);

} // namespace bv
