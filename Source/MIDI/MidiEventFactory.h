// Creation of a detached event by status and sub-type.
#pragma once

namespace bv {

class CMidiMetaEvent;
class CMidiTrackEvent;

// A new detached event of the class the status (and for 0xFF the meta
// type) selects; null for a status without a class (0x80 included).
CMidiTrackEvent* CreateMidiTrackEvent(int nId, int nStatus, int nSubType);
// The meta event of that type (what CreateMidiTrackEvent makes for 0xFF).
CMidiMetaEvent* CreateMidiMetaEvent(int nId, int nMetaType);

} // namespace bv
