/*
 * Registers the program's settings with their owner, each under a numeric id with a starting
 * value. Three replaceable hooks let other code supply the palette entries, the synthesizer
 * entries and the starting values of the VST strings. The hooks are read while registration runs,
 * so they have to be set before it; a later change has no effect on what is already registered. A
 * separate function clears one bit of the scan options afterwards.
 */
#include "SettingsCatalogue.h"

#include "PaletteToolManager.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "Score/Model/Properties.h"
#include "WinApi/TextEncoding.h"

#include <utility>
#include <vector>

namespace bv {

namespace settingscat {

// The hook is a local static, created on first use, so it can be set during start-up whatever the
// order in which source files are initialised. The setter and RegisterSettings share this one
// object through the reference.
SettingsRegistrationHook& PaletteHook()
{
    static SettingsRegistrationHook s_hook;
    return s_hook;
}

SettingsRegistrationHook& SynthesizerHook()
{
    static SettingsRegistrationHook s_hook;
    return s_hook;
}

// Unlike the other two, this hook registers nothing itself: it fills two strings that
// RegisterSettings then registers.
VstSettingsDefaultsHook& VstDefaultsHook()
{
    static VstSettingsDefaultsHook s_hook;
    return s_hook;
}

} // namespace settingscat

// Returns the hook that was in place, so a caller can put it back later. Setting an empty hook
// brings back the built-in fallback.
SettingsRegistrationHook SetPaletteSettingsHook(SettingsRegistrationHook hook)
{
    return std::exchange(settingscat::PaletteHook(), std::move(hook));
}

// With an empty hook no synthesizer entries are registered, as there is no fallback for them.
SettingsRegistrationHook SetSynthesizerSettingsHook(SettingsRegistrationHook hook)
{
    return std::exchange(settingscat::SynthesizerHook(), std::move(hook));
}

VstSettingsDefaultsHook SetVstSettingsDefaultsHook(VstSettingsDefaultsHook hook)
{
    return std::exchange(settingscat::VstDefaultsHook(), std::move(hook));
}

// The setting set is created first, because the registrations that follow are meant to fill it.
// The ids are fixed numbers shared with the code that reads the settings, so changing one here
// breaks its readers.
void RegisterSettings(IPropertiesOwner& owner)
{
    owner.CreateSettingSet(true);

    CString strSampleFolderName;
    // The name of the samples folder comes from the string resources; if the resource cannot be
    // loaded, the name stays empty.
    strSampleFolderName.LoadString(63539);
    const CString strDocuments = GetStandardFolder(0);
    const CString strSamples = GetStandardFolderPath(strSampleFolderName, 0);

    owner.RegisterInt(146, true, 0);
    owner.RegisterString(147, true, CString(), false);
    owner.RegisterDword(160, true, 1);
    owner.RegisterInt(177, true, 0);
    owner.RegisterDword(178, true, 0);
    owner.RegisterBool(96, true, true);
    owner.RegisterInt(224, true, 0);
    owner.RegisterInt(225, true, 2);
    owner.RegisterInt(226, true, 3);
    owner.RegisterInt(230, true, 4);
    owner.RegisterInt(227, true, 317);
    owner.RegisterInt(228, true, 400);
    owner.RegisterInt(229, true, 50);
    owner.RegisterInt(193, true, 0);
    owner.RegisterInt(194, true, 1);
    owner.RegisterInt(195, true, 1);
    owner.RegisterDword(197, true, 0);
    owner.RegisterDword(196, true, 0xCC0020);
    // A bit mask: 0x196 sets bits 1, 2, 4, 7 and 8. ClearScannerOwnInterfaceBit works on this same
    // setting.
    owner.RegisterDword(kSettingScanOptions, true, 0x196);
    owner.RegisterString(8344, true, CString(), false);
    owner.RegisterString(8389, true, CString(), false);
    owner.RegisterString(8390, true, CString(), false);
    owner.RegisterInt(209, true, 300);
    owner.RegisterInt(210, true, -25);
    owner.RegisterInt(213, true, 0);
    owner.RegisterBool(214, true, true);
    owner.RegisterBool(215, true, true);
    owner.RegisterInt(216, true, 8);

    // Recognition options start at their default on every run.
    RegisterRecognitionSettings(owner);
    owner.RegisterBool(544, true, false);
    owner.RegisterBool(545, true, true);
    owner.RegisterBool(82, true, true);
    owner.RegisterBool(519, true, false);

    owner.RegisterInt(1027, true, 25);
    owner.RegisterInt(1047, true, 100);
    owner.RegisterInt(1048, true, 150);
    owner.RegisterInt(1049, true, 100);
    owner.RegisterInt(1050, true, 35);
    owner.RegisterInt(1030, true, 8);
    owner.RegisterInt(1051, true, 100);
    owner.RegisterInt(1052, true, 50);
    // Tempo of the tempo-marking types 1 to 8.
    static const int s_tempi[8] = {60, 70, 80, 90, 120, 110, 180, 210};
    // Type n is stored under id 1052 + n, so type 5 has id 1057 and starts at 120. The eight
    // entries take ids 1053 to 1060; a tenth entry would collide with 1062, which is registered
    // below.
    for (int i = 0; i < 8; ++i)
        owner.RegisterInt(1053 + i, true, s_tempi[i]);
    owner.RegisterInt(1067, true, 0);
    owner.RegisterInt(1062, true, 32);
    owner.RegisterInt(1068, true, 50);
    owner.RegisterInt(1064, true, 30);
    owner.RegisterInt(1065, true, 15);
    owner.RegisterInt(1066, true, 50);
    owner.RegisterInt(1280, true, 100);
    owner.RegisterInt(1281, true, 100);
    owner.RegisterInt(1282, true, 0);
    owner.RegisterInt(1283, true, 1);
    owner.RegisterBool(1429, true, true);
    owner.RegisterBool(1430, true, false);
    owner.RegisterBool(1431, true, true);
    owner.RegisterBool(1432, true, true);
    owner.RegisterBool(1433, true, true);
    owner.RegisterInt(1434, true, 42);
    owner.RegisterInt(1435, true, 42);
    owner.RegisterInt(1436, true, 120);
    owner.RegisterInt(1437, true, 90);
    owner.RegisterInt(1438, true, 0);
    owner.RegisterInt(1439, true, 9);
    owner.RegisterBool(1440, true, false);
    owner.RegisterInt(1441, true, 2);
    owner.RegisterBool(1444, true, false);
    owner.RegisterInt(784, true, 6);
    owner.RegisterInt(785, true, 1);
    owner.RegisterInt(786, true, 2);
    owner.RegisterInt(787, true, 0);
    owner.RegisterInt(788, true, 0);
    owner.RegisterInt(789, true, 0);
    owner.RegisterInt(1536, true, 0);
    owner.RegisterInt(1537, true, 0);

    owner.RegisterString(265, true, CString(), false);
    // These three settings start at the same folder but are stored apart, so changing one leaves
    // the others alone.
    owner.RegisterString(266, true, strDocuments, false);
    owner.RegisterString(267, true, strDocuments, false);
    owner.RegisterString(268, true, strDocuments, false);
    owner.RegisterString(kSettingSampleFolder, true, strSamples, false);
    owner.RegisterBool(1809, true, true);
    owner.RegisterBool(8345, true, true);
    owner.RegisterBinary(8346, true, {});
    owner.RegisterBool(8347, true, true);
    owner.RegisterBool(8348, true, true);
    // A hook that is set replaces the fallback rather than adding to it, so it must itself
    // register whatever the program still needs from RegisterLastUsedSetting.
    if (settingscat::PaletteHook())
        settingscat::PaletteHook()(owner);
    else
        RegisterLastUsedSetting(owner);
    owner.RegisterBool(8350, true, false);
    owner.RegisterInt(8376, true, 0);
    owner.RegisterBool(8360, true, true);
    owner.RegisterBinary(8361, true, {});
    owner.RegisterBool(8362, true, false);
    if (settingscat::SynthesizerHook())
        settingscat::SynthesizerHook()(owner);
    owner.RegisterBool(8365, true, true);
    owner.RegisterBinary(8378, true, {});

    // Both strings stay empty when no hook is set, and they are registered either way, so the ids
    // exist in both cases. The hook has to run first because its results are the starting values.
    CString strVstActive;
    CString strVstLibrary;
    if (settingscat::VstDefaultsHook())
        settingscat::VstDefaultsHook()(strVstActive, strVstLibrary);
    owner.RegisterString(kSettingVstActivePlugins, true, strVstActive, true);
    owner.RegisterString(kSettingVstLibrary, true, strVstLibrary, true);
    owner.RegisterBool(1825, true, false);
    owner.RegisterBool(1827, true, true);
}

// Reads a setting that RegisterSettings creates, so it belongs after that call.
void ClearScannerOwnInterfaceBit(IPropertiesOwner& owner)
{
    const DWORD dwOptions = owner.GetSettingDword(kSettingScanOptions);
    // Writes only when the bit is set, which avoids a needless change and makes repeated calls
    // harmless. The mask keeps the other scan options as they are.
    if (dwOptions & kScanOptionOwnInterface)
        owner.SetSettingDword(kSettingScanOptions, dwOptions & ~kScanOptionOwnInterface);
}

} // namespace bv
