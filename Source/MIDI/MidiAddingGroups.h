// Groups that own what they generate: the mix-ins that keep the generated
// events or notes of a group (rebuilt on every render, never recorded for
// undo) and the two group bases built on them.
#pragma once

#include "MIDI/MidiNoteGroup.h"

#include <list>
#include <utility>
#include <vector>

namespace bv {

class CMidiTrackEvent;

// The owned list of generated objects with its busy flag. A "run" is the
// consecutive entries whose event lies in one measure.
class CMidiGeneratedList
{
public:
    using List = std::list<CMidiTrackEvent*>;

    const List& GetGenerated() const { return m_generated; }
    bool IsBusy() const { return m_bBusy; }

protected:
    CMidiGeneratedList() = default;
    ~CMidiGeneratedList() = default;
    CMidiGeneratedList(const CMidiGeneratedList&) = delete;
    CMidiGeneratedList& operator=(const CMidiGeneratedList&) = delete;

    // The first entry of the measure's run and the entry after its last one
    // (both the list end without a run).
    std::pair<List::iterator, List::iterator> FindRun(const CMidiMeasure* pMeasure);
    // Deletes the entries from first up to end (with their next pieces).
    void DeleteRun(List::iterator first, List::iterator end, bool bPieces);
    // Deletes every entry whose event lies outside the measures.
    void DeleteOutside(const std::vector<CMidiMeasure*>& measures, bool bPieces);
    // Deletes every entry whose event lies in the measure.
    void DeleteInMeasure(const CMidiMeasure* pMeasure, bool bPieces);
    void DeleteAll(bool bPieces);
    // Someone else destroys an event: its entries go (nothing while busy).
    void Forget(CMidiTrackEvent* pEvent, bool bNotesOnly);
    // Adds an entry unless the event is listed already.
    void Adopt(CMidiTrackEvent* pEvent);
    // Stable sort in system order.
    void SortGenerated();
    // Deletes the events (listed ones leave the list), with their next
    // pieces when asked.
    void DeleteEvents(std::vector<CMidiTrackEvent*> events, bool bPieces);

    List m_generated;
    bool m_bBusy = false;
};

// Owns generated events (tempo, controller).
class CMidiEventAddingGroup : public CMidiGeneratedList
{
};

// Owns generated notes.
class CMidiNoteAddingGroup : public CMidiGeneratedList
{
};

class CMidiNormalEventAddingGroup : public CMidiNoteGroup, public CMidiEventAddingGroup
{
public:
    CMidiNormalEventAddingGroup(int nKind, int nId) : CMidiNoteGroup(nKind, nId) {}
    ~CMidiNormalEventAddingGroup() override;
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;
};

class CMidiNormalNoteAddingGroup : public CMidiNoteGroup, public CMidiNoteAddingGroup
{
public:
    CMidiNormalNoteAddingGroup(int nKind, int nId) : CMidiNoteGroup(nKind, nId) {}
    ~CMidiNormalNoteAddingGroup() override;
    void OnEventDeleted(CMidiTrackEvent* pEvent) override;
};

} // namespace bv
