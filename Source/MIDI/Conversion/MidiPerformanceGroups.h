// The registration of the MIDI performance groups in the score elements'
// factories (stems, long elements, arpeggios, fermatas and the velocity
// modifier make their groups through them) and the makers of the playback
// styles the score document asks for.
#pragma once

namespace bv {

class CMidiStyle;

// Installs the factories; the application does it once at start.
void RegisterMidiPerformanceGroups();
// Empties them again (tests).
void UnregisterMidiPerformanceGroups();

// New styles for the score document's style hooks.
CMidiStyle* NewSwingStyle();
CMidiStyle* NewRandomStyle(int nTimeAmount, int nVelocityAmount);

} // namespace bv
