// The performance groups bound to one stem: the articulation base and the
// articulations that change how long or how loud the stem's notes play
// (accents, staccato and tenuto), and the crescendo of hairpins. The stem makes them through the
// articulation factory (MidiPerformanceGroups.h registers it).
#pragma once

#include "MIDI/MidiAddingGroups.h"

#include <vector>

namespace bv {

class CDurationChunk;
class CStemChunk;

class CMidiArticulationGroup : public CMidiNoteGroup
{
public:
    CMidiArticulationGroup(int nKind, int nId) : CMidiNoteGroup(nKind, nId) {}
    // The bound chunk drops the performer, the group leaves its measure.
    ~CMidiArticulationGroup() override;

    // Binds the chunk (the old one forgets the group, the new one lists it)
    // and takes the MIDI notes of its note heads again.
    virtual void SetChunk(CDurationChunk* pChunk);
    CDurationChunk* GetChunk() const { return m_pChunk; }

    // Members do not register measures: the bound chunk's measure is the
    // one the group renders in.
    bool AddNote(CMidiNote* pNote) override;
    bool RemoveNote(CMidiNote* pNote) override;
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void RegisterMeasures() override;
    int GetStartTime() const override;

protected:
    // The bound chunk forgets the group, the group its measure.
    void Unbind();
    // The bound chunk's MIDI measure, or null.
    CMidiMeasure* ChunkMeasure() const;
    // The bound chunk when it is a stem.
    CStemChunk* Stem() const;

    CDurationChunk* m_pChunk = nullptr;
};

class CMidiArticulationNoteAddingGroup : public CMidiArticulationGroup, public CMidiNoteAddingGroup
{
public:
    CMidiArticulationNoteAddingGroup(int nKind, int nId) : CMidiArticulationGroup(nKind, nId) {}
    ~CMidiArticulationNoteAddingGroup() override;
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;
};

// Accent kinds 4-7: raises the on-velocity of the stem's notes.
class CMidiAccent : public CMidiArticulationGroup
{
public:
    CMidiAccent(int nId, int nKind) : CMidiArticulationGroup(nKind, nId) {}
    void Render(CMidiMeasure* pMeasure) override;
};

// Selector 1 shortens (staccato, kind 8), 0 lengthens (tenuto, kind 9).
// Pieces a lengthened note gets in later measures belong to the group.
class CMidiStaccatoTenuto : public CMidiArticulationNoteAddingGroup
{
public:
    CMidiStaccatoTenuto(int nId, int nSelector) : CMidiArticulationNoteAddingGroup((nSelector ^ 1) + 8, nId) {}
    bool RemoveNote(CMidiNote* pNote) override;
    void Render(CMidiMeasure* pMeasure) override;
};

// Hairpins and written crescendos: velocities from the record's begin to
// its end velocity by the notes' starts; played and notated alike.
class CMidiCrescendo : public CMidiNoteGroup
{
public:
    explicit CMidiCrescendo(int nId) : CMidiNoteGroup(MIDIGROUP_CRESCENDO, nId) {}
    void Render(CMidiMeasure* pMeasure) override;
};

// Slurs (kind 10): every slurred note longer by the slur's extension
// percentage, never past the end of the slur's last note.
class CMidiSlur : public CMidiNormalNoteAddingGroup
{
public:
    explicit CMidiSlur(int nId) : CMidiNormalNoteAddingGroup(MIDIGROUP_SLUR, nId) {}
    // The pieces the group gave the note go with it.
    bool RemoveNote(CMidiNote* pNote) override;
    void Render(CMidiMeasure* pMeasure) override;
};

// Arpeggio (kind 11): the notes of a chord start one after another by key
// over the chunk's spread of the chord's length; the top arpeggio of a
// chain across staves plays the whole chain.
class CMidiArpeggio : public CMidiNoteGroup
{
public:
    explicit CMidiArpeggio(int nId) : CMidiNoteGroup(MIDIGROUP_ARPEGGIO, nId) {}
    // Over the notes of the whole chain.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void QueueMeasures() override;
    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override;
    void Render(CMidiMeasure* pMeasure) override;

private:
    std::vector<CMidiNote*> ChainNotes() const;
};

} // namespace bv
