// Ornaments that replace the played form of a written note with generated
// notes. The trill plays every note of its trill line.
#pragma once

#include "MIDI/MidiAddingGroups.h"

namespace bv {

class CMidiTrill : public CMidiNormalNoteAddingGroup
{
public:
    explicit CMidiTrill(int nId) : CMidiNormalNoteAddingGroup(MIDIGROUP_TRILL, nId) {}
    // Alternates the written note with its upper neighbour at the trill's
    // rate (notes per quarter); a rate of 0 leaves the notes as written.
    void Render(CMidiMeasure* pMeasure) override;
};

} // namespace bv
