// Performance groups bound to one duration element that write events of
// their own: the fermata (a held tempo in the conductor track for the
// element's length) and velocity as modulation (one controller 1 event at
// the element's start); and the accelerando of tempo lines, a ramp of
// tempo events over the line.
#pragma once

#include "MIDI/MidiAddingGroups.h"

#include <vector>

namespace bv {

class CDurationChunk;
class CMidiControlEvent;
class CMidiTempo;

// A group bound to a duration element: it renders in the element's MIDI
// measure and in the first measure (conductor track) of that system; its
// notes are the MIDI notes of the element's note heads.
class CMidiChunkPerformer : public CMidiNoteGroup
{
public:
    CMidiChunkPerformer(int nKind, int nId) : CMidiNoteGroup(nKind, nId) {}

    // Binds the element (the old one forgets the group, the new one keeps
    // it), registers in its measures and takes its notes again.
    void SetChunk(CDurationChunk* pChunk);
    CDurationChunk* GetChunk() const { return m_pChunk; }

    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void RegisterMeasures() override;
    void QueueMeasures() override;
    // System start plus the element's offset; 0 without element.
    int GetStartTime() const override;

protected:
    // The derived destructor and a new element call it: events go, the
    // element forgets the group, the measures are left.
    void Unbind();
    // The element's own link to this group.
    virtual void LinkChunk(CDurationChunk* pChunk, bool bLink) = 0;
    // Deletes the group's events (busy).
    virtual void DeleteEvents() = 0;
    // The element's MIDI measure and the first measure of its system.
    CMidiMeasure* ChunkMeasure() const;
    CMidiMeasure* ConductorMeasure() const;
    void RefillNotes();
    // Deletes an owned event without hearing of it.
    void DeleteOwned(CMidiTrackEvent*& pEvent);

    CDurationChunk* m_pChunk = nullptr;
    bool m_bBusy = false;
};

// Kind 2: the tempo in force at the element's start times its fermata
// percentage, the tempo in force at its end restored after it.
class CMidiFermata : public CMidiChunkPerformer
{
public:
    explicit CMidiFermata(int nId) : CMidiChunkPerformer(MIDIGROUP_FERMATA, nId) {}
    ~CMidiFermata() override;

    void QueueAffectedMeasures(CMidiMeasure* pMeasure) override;
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;
    void Render(CMidiMeasure* pMeasure) override;

    // The held span (start and end tick) and the held tempo; false when the
    // element plays no fermata.
    bool HeldSpan(int& nStart, int& nEnd, int& nHeldBpm) const;
    CMidiTempo* GetStartEvent() const { return m_pStart; }
    CMidiTempo* GetEndEvent() const { return m_pEnd; }

private:
    void LinkChunk(CDurationChunk* pChunk, bool bLink) override;
    void DeleteEvents() override;
    // Places the slot's event at the time (an event another group made at
    // exactly that time takes the value instead).
    CMidiTempo* Place(CMidiTempo*& pSlot, int nTime, bool bEnd);

    CMidiTempo* m_pStart = nullptr;
    CMidiTempo* m_pEnd = nullptr;
};

// Kind 0: the average on-velocity of the element's notes as a modulation
// (controller 1) value at its start.
class CMidiVelocityAsMod : public CMidiChunkPerformer
{
public:
    explicit CMidiVelocityAsMod(int nId) : CMidiChunkPerformer(MIDIGROUP_VELOCITY_AS_MOD, nId) {}
    ~CMidiVelocityAsMod() override;

    // Someone else destroying the controller event: it is forgotten.
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;
    void Render(CMidiMeasure* pMeasure) override;
    CMidiControlEvent* GetControlEvent() const { return m_pControl; }

private:
    void LinkChunk(CDurationChunk* pChunk, bool bLink) override;
    void DeleteEvents() override;

    CMidiControlEvent* m_pControl = nullptr;
};

// Kind 1: tempo events every tenth of the line from its start to its end
// percentage of the tempo in force, the old tempo back at its end.
class CMidiAccelerando : public CMidiNormalEventAddingGroup
{
public:
    explicit CMidiAccelerando(int nId) : CMidiNormalEventAddingGroup(MIDIGROUP_ACCELERANDO, nId) {}
    // The members' measures, each followed by its system's first measure.
    void GetMeasures(std::vector<CMidiMeasure*>& measures) const override;
    void Render(CMidiMeasure* pMeasure) override;
};

// The MIDI notes of a stem's or tablature stem's note heads, in note order
// (null for a head without one).
std::vector<CMidiNote*> HeadMidiNotes(const CDurationChunk* pChunk);

// The tempo events of a track in time order.
std::vector<CMidiTempo*> TempoEventsOf(const CMidiTrack* pTrack);

} // namespace bv
