// The program preferences: the option set shown in the preferences dialog,
// with its pages, groups and the controls bound to every option.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <functional>
#include <vector>

namespace bv {

class IPropertiesOwner;

inline constexpr UINT kOptionShowTaskWindow = 67;
inline constexpr UINT kOptionAutosaveRule = 112;
inline constexpr UINT kOptionFirstDynamicVolume = 1031;
inline constexpr int kPreferencesTitleId = 54017;
inline constexpr int kSelectScannerCommand = 32868;

// Creates the owner's option set (writing every change to the profile at
// once), titles it and registers every page, option and control; every
// option takes its stored value. The score document's catalogue comes last.
void RegisterPreferences(IPropertiesOwner& owner);

// The factory playback volume of a dynamic-marking type.
BYTE DefaultDynamicVolume(BYTE nType);

// Names of the built-in instrument templates in table order, for the
// instrument combo boxes of the MIDI page. Fallback: no entries.
using InstrumentTemplateNamesHook = std::function<std::vector<CString>()>;
InstrumentTemplateNamesHook SetInstrumentTemplateNamesHook(InstrumentTemplateNamesHook hook);

// The score document's own property catalogue, registered into the same
// option set after the last page. Fallback: nothing is registered.
using DocumentPropertiesHook = std::function<void(IPropertiesOwner& owner)>;
DocumentPropertiesHook SetDocumentPropertiesHook(DocumentPropertiesHook hook);

} // namespace bv
