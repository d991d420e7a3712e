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
    // Plays the ornament's sequence on the stem's last head; without a stem
    // every generated note goes.
    void Render(CMidiMeasure* pMeasure) final;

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
    // With bJoinTest the old next piece is linked as a piece only when it
    // has the last slot's key and starts where that slot ends.
    void PlaySequence(CMidiMeasure* pMeasure, CMidiNote* pNote, int nFirst, const std::vector<Slot>& sequence,
                      bool bJoinTest = false);
    // The slots after the written note's first part and that part's length;
    // pNote (and pHead) null when the group does not play the head here.
    virtual int MakeSequence(CMidiMeasure* pMeasure, const CStemChunk* pStem, const CNoteChunk* pHead,
                             CMidiNote* pNote, std::vector<Slot>& sequence) const = 0;
    // Whether the old next piece is joined only with the last slot's key.
    virtual bool JoinsOnlyContiguousPieces() const { return false; }
};

// Selector 0: upper mordent (kind 14); 1: inverted, lower (kind 15).
class CMidiMordent : public CMidiStemOrnament
{
public:
    CMidiMordent(int nId, int nSelector) : CMidiStemOrnament(nSelector ? MIDIGROUP_INVERTED_MORDENT : MIDIGROUP_MORDENT, nId),
                                            m_nSelector(nSelector) {}

private:
    int MakeSequence(CMidiMeasure* pMeasure, const CStemChunk* pStem, const CNoteChunk* pHead, CMidiNote* pNote,
                     std::vector<Slot>& sequence) const override;
    int m_nSelector;
};

// Written note, lower neighbour, written note, upper neighbour, written note.
class CMidiTurn : public CMidiStemOrnament
{
public:
    explicit CMidiTurn(int nId) : CMidiStemOrnament(MIDIGROUP_TURN, nId) {}

private:
    int MakeSequence(CMidiMeasure* pMeasure, const CStemChunk* pStem, const CNoteChunk* pHead, CMidiNote* pNote,
                     std::vector<Slot>& sequence) const override;
};

// One-note tremolo (kind 16): the written note repeated in slots of a
// quarter divided by 2 to the power of the stem's stroke count.
class CMidiTremolo : public CMidiStemOrnament
{
public:
    explicit CMidiTremolo(int nId) : CMidiStemOrnament(MIDIGROUP_TREMOLO, nId) {}

private:
    int MakeSequence(CMidiMeasure* pMeasure, const CStemChunk* pStem, const CNoteChunk* pHead, CMidiNote* pNote,
                     std::vector<Slot>& sequence) const override;
    bool JoinsOnlyContiguousPieces() const override { return true; }
};

// The slot of a tremolo with the strokes at the division and the length of
// one repetition (two thirds of the slot, rounded).
struct TremoloSlot
{
    double slot = 0.0;
    int length = 0;
};
TremoloSlot TremoloSlotFor(int nStrokes, int nDivision);

// An ornament between two notes (two-note tremolo, glissando): it takes its
// generated notes from the start of its list, loses them all with either
// note, and renders all its measures when one of them changes.
class CMidiTwoNoteOrnament : public CMidiNormalNoteAddingGroup
{
public:
    CMidiTwoNoteOrnament(int nKind, int nId) : CMidiNormalNoteAddingGroup(nKind, nId) {}
    bool RemoveNote(CMidiNote* pNote) override;
    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override;

protected:
    // The entries from next on go, then every generated note outside the
    // group's measures.
    void DeleteUnused(List::iterator next);
};

// Two-note tremolo (kind 17): the two member notes alternate over their
// joint length.
class CMidiAltTremolo : public CMidiTwoNoteOrnament
{
public:
    explicit CMidiAltTremolo(int nId) : CMidiTwoNoteOrnament(MIDIGROUP_ALT_TREMOLO, nId) {}
    void Render(CMidiMeasure* pMeasure) override;
};

// Glissando (kind 12): the keys between the start and the end note, played
// in equal steps over the start note's time.
class CMidiGlissando : public CMidiTwoNoteOrnament
{
public:
    explicit CMidiGlissando(int nId) : CMidiTwoNoteOrnament(MIDIGROUP_GLISSANDO, nId) {}
    // The start of the start note's MIDI note.
    int GetStartTime() const override;
    void Render(CMidiMeasure* pMeasure) override;
};

} // namespace bv
