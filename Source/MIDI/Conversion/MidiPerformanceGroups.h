// The registration of the MIDI performance groups in the score elements'
// factories: stems make their articulation groups, trill lines their trill.
#pragma once

namespace bv {

// Installs the factories; the application does it once at start.
void RegisterMidiPerformanceGroups();

} // namespace bv
