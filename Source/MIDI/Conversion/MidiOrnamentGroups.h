// Ornaments that replace the played form of a written note with generated
// notes. The trill plays every note of its trill line.
#pragma once

#include "MIDI/Conversion/MidiArticulationGroups.h"
#include "MIDI/MidiAddingGroups.h"

#include <vector>

namespace bv {

class CMidiTrill : public CMidiNormalNoteAddingGroup
{
public:
    explicit CMidiTrill(int nId) : CMidiNormalNoteAddingGroup(MIDIGROUP_TRILL, nId) {}
    // Alternates the written note with its upper neighbour at the trill's
    // rate (notes per quarter); a rate of 0 leaves the notes as written.
    void Render(CMidiMeasure* pMeasure) override;
};

// A stem ornament played on the stem's last note head: the written note is
// shortened and followed by generated notes.
class CMidiStemOrnament : public CMidiArticulationNoteAddingGroup
{
public:
    CMidiStemOrnament(int nKind, int nId) : CMidiArticulationNoteAddingGroup(nKind, nId) {}
    // A new chunk starts without the old chunk's generated notes.
    void SetChunk(CDurationChunk* pChunk) override;

protected:
    struct Slot
    {
        int offset; // from the written note's start
        int length;
        int key;
    };
    // The last note head's MIDI note when it lies in the measure and this
    // group plays it, with the head; null otherwise.
    CMidiNote* PlayedNote(CMidiMeasure* pMeasure, const CNoteChunk** ppHead) const;
    // The key of the head's neighbour a step above (+1) or below (-1) with
    // the accidental.
    static int NeighbourKey(const CNoteChunk* pHead, int nStep, int nAccidental);
    // Shortens the note to nFirst and plays the slots after it (reusing
    // the measure's run), the old next piece after the last slot; then the
    // unused run and everything outside the group's measures go. An empty
    // slot list only cleans up (the next piece stays cut).
    void PlaySequence(CMidiMeasure* pMeasure, CMidiNote* pNote, int nFirst, const std::vector<Slot>& sequence);
};

// Selector 0: upper mordent (kind 14); 1: inverted, lower (kind 15).
class CMidiMordent : public CMidiStemOrnament
{
public:
    CMidiMordent(int nId, int nSelector) : CMidiStemOrnament(nSelector ? MIDIGROUP_INVERTED_MORDENT : MIDIGROUP_MORDENT, nId),
                                            m_nSelector(nSelector) {}
    void Render(CMidiMeasure* pMeasure) override;

private:
    int m_nSelector;
};

// Written note, lower neighbour, written note, upper neighbour, written note.
class CMidiTurn : public CMidiStemOrnament
{
public:
    explicit CMidiTurn(int nId) : CMidiStemOrnament(MIDIGROUP_TURN, nId) {}
    void Render(CMidiMeasure* pMeasure) override;
};

} // namespace bv
