// What the application's program-wide services ask of the score, MIDI and
// instrument-template subsystems. Those subsystems register the real
// operations; until they do, each entry is empty and the service skips that
// step (there is no instrument list, MIDI model or score to update).
#pragma once

#include "AfxString.h"

#include <functional>
#include <vector>

namespace bv {

class CBrevisto4Doc;

struct AppCommandHooks
{
    // MidiInstrumentList::MarkAllChanged on the document's instrument list.
    std::function<void(CBrevisto4Doc* pDoc)> markAllInstrumentsChanged;
    // CMidi::SetFixedChannels(bVstOpen) when the document has a MIDI model.
    std::function<void(CBrevisto4Doc* pDoc, bool bVstOpen)> setFixedChannels;
    // CScore::UpdateAllLayouts when the document has a score.
    std::function<void(CBrevisto4Doc* pDoc)> updateAllLayouts;
    // Appends the names of the built-in instrument templates (the table of
    // the current interface language), in table order.
    std::function<void(std::vector<CString>& names)> instrumentTemplateNames;
};

// Returns the hooks it replaces. GUI thread only.
AppCommandHooks SetAppCommandHooks(AppCommandHooks hooks);
const AppCommandHooks& GetAppCommandHooks();

} // namespace bv
