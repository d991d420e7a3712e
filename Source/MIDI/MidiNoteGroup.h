// CMidiNoteGroup: base of the performance groups, the MIDI-side objects of
// score symbols that change how notes play. This base keeps the two-way
// membership of notes and the registration in measures; the concrete
// groups (ornaments, articulations, dynamics, styles) render.
#pragma once

#include "MIDI/MidiObject.h"

#include <list>
#include <vector>

namespace bv {

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

// Kind codes; lower kinds render first within a measure.
enum MidiNoteGroupKind : int {
    MIDIGROUP_VELOCITY_AS_MOD = 0,
    MIDIGROUP_ACCELERANDO = 1,
    MIDIGROUP_FERMATA = 2,
    MIDIGROUP_CRESCENDO = 3,
    MIDIGROUP_SFORZATO = 4,
    MIDIGROUP_SFORZANDO = 5,
    MIDIGROUP_SOFT_ACCENT = 6,
    MIDIGROUP_ACCENT = 7,
    MIDIGROUP_STACCATO = 8,
    MIDIGROUP_TENUTO = 9,
    MIDIGROUP_SLUR = 10,
    MIDIGROUP_ARPEGGIO = 11,
    MIDIGROUP_GLISSANDO = 12,
    MIDIGROUP_TRILL = 13,
    MIDIGROUP_MORDENT = 14,
    MIDIGROUP_INVERTED_MORDENT = 15,
    MIDIGROUP_TREMOLO = 16,
    MIDIGROUP_ALT_TREMOLO = 17,
    MIDIGROUP_TURN = 18,
    MIDIGROUP_STYLES = 19,
    MIDIGROUP_STYLE_SWING = 20,
    MIDIGROUP_STYLE_RANDOM = 21,
};

class CMidiNoteGroup : public CMidiObject
{
public:
    CMidiNoteGroup(int nKind, int nId);
    ~CMidiNoteGroup() override;

    // A group unlinks itself only (SetScorePartner(null)).
    CScoreSyncObject* Detach() override;

    virtual void GetMeasures(std::vector<CMidiMeasure*>& measures) const;
    virtual void RegisterMeasures();
    virtual bool AddNote(CMidiNote* pNote);
    virtual bool RemoveNote(CMidiNote* pNote);
    virtual void RemoveAllNotes();
    // An event this group generated is being destroyed by someone else.
    virtual void OnEventDeleted(CMidiTrackEvent* pEvent) {}
    virtual void Render(CMidiMeasure* pMeasure) = 0;
    virtual void QueueMeasures();
    virtual void QueueAffectedMeasures(CMidiMeasure* pMeasure);
    virtual int GetStartTime() const;

    bool AddMeasure(CMidiMeasure* pMeasure);
    bool DetachMeasure(CMidiMeasure* pMeasure);
    void PruneMeasures();
    bool HasMeasure(const CMidiMeasure* pMeasure) const;

    int GetKind() const { return m_nKind; }
    const std::list<CMidiNote*>& GetNotes() const { return m_notes; }
    const std::vector<CMidiMeasure*>& GetRegisteredMeasures() const { return m_measures; }

    // Precedence class of a kind code (0-5).
    static int PrecedenceClass(int nKind);

protected:
    std::list<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
    int m_nKind;
};

} // namespace bv
