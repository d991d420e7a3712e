/*
 * Manages a list of generated events that the group itself owns: notes are reused or copied into
 * it, found by measure, and deleted from it. Deletion by run, by measure or of the whole list ends
 * in DeleteEvents, which unlinks entries before destroying them. While it works, m_bBusy makes
 * Forget ignore deletion notices, so the list is not edited twice. FindRun supplies the iterator
 * range that ReuseOrCopyNote consumes and DeleteRun accepts.
 */
#include "MIDI/MidiAddingGroups.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"

#include <algorithm>

namespace bv {

// Changes only how long the note sounds: the notated duration is saved first and written back, so
// the track call cannot alter what the score shows.
void SetPlayedLength(CMidiTrack* pTrack, CMidiNote* pNote, int nLength)
{
    const int nNotated = pNote->GetNotatedDuration();
    pTrack->SetNoteDuration(pNote, nLength);
    pNote->SetNotatedDuration(nNotated);
}

void MovePlayedNote(CMidiTrack* pTrack, CMidiNote* pNote, int nTime, int nLength)
{
    const int nOffset = pNote->GetNotatedOffset();
    const int nNotated = pNote->GetNotatedDuration();
    pTrack->MoveNote(pNote, nTime, nLength);
    pNote->SetNotatedOffset(nOffset);
    pNote->SetNotatedDuration(nNotated);
}

// Stops at the first entry of another measure, so entries of one measure must be adjacent; a
// later, separated run of the same measure is not found.
std::pair<CMidiGeneratedList::List::iterator, CMidiGeneratedList::List::iterator>
CMidiGeneratedList::FindRun(const CMidiMeasure* pMeasure)
{
    auto first = std::find_if(m_generated.begin(), m_generated.end(),
                              [pMeasure](const CMidiTrackEvent* p) { return p->GetMeasure() == pMeasure; });
    auto end = first;
    while (end != m_generated.end() && (*end)->GetMeasure() == pMeasure)
        ++end;
    return {first, end};
}

// Takes over the entry at next, which must be a note, and advances; once the run is used up it
// makes a new note. The new one is inserted before end while next stays equal to end, so further
// calls append in order. Entries still between next and end afterwards were not reused.
CMidiNote* CMidiNoteAddingGroup::ReuseOrCopyNote(List::iterator& next, List::iterator end, CMidiNote* pSource,
                                                 CMidi* pMidi, CMidiNoteGroup* pGroup)
{
    CMidiNote* pNote = nullptr;
    if (next != end) {
        pNote = static_cast<CMidiNote*>(*next);
        pNote->CopyFrom(*pSource);
        ++next;
    } else {
        pNote = new CMidiNote(pMidi->NextObjectId(), *pSource);
        pNote->SetInstrument(pSource->GetInstrument());
        m_generated.insert(end, pNote);
    }
    pNote->SetGeneratingGroup(pGroup);
    return pNote;
}

// The pieces are collected before the note is removed, because the chain is reached through the
// note. Pieces of other groups are skipped but the walk goes on past them.
bool CMidiNoteAddingGroup::RemoveNoteAndPieces(CMidiNoteGroup* pGroup, CMidiNote* pNote)
{
    std::vector<CMidiTrackEvent*> pieces;
    for (CMidiNote* p = pNote ? pNote->GetNextPiece() : nullptr; p; p = p->GetNextPiece()) {
        if (p->GetGeneratingGroup() == pGroup)
            pieces.push_back(p);
    }
    // The qualified call runs the base version even if a derived group overrides RemoveNote.
    const bool bResult = pGroup->CMidiNoteGroup::RemoveNote(pNote);
    if (!pieces.empty())
        DeleteEvents(std::move(pieces), false);
    return bResult;
}

void CMidiGeneratedList::DeleteEvents(std::vector<CMidiTrackEvent*> events, bool bPieces)
{
    if (bPieces) {
        // The vector grows inside the loop, so the count is fixed first and elements are reached
        // by index; push_back would invalidate iterators.
        const size_t nOwn = events.size();
        for (size_t i = 0; i < nOwn; ++i) {
            // Only generated pieces: a written note linked after an ornament
            // is the score's and stays.
            if (auto* pNote = dynamic_cast<CMidiNote*>(events[i])) {
                CMidiNoteGroup* pGroup = pNote->GetGeneratingGroup();
                for (CMidiNote* p = pNote->GetNextPiece(); p && pGroup && p->GetGeneratingGroup() == pGroup;
                     p = p->GetNextPiece())
                    events.push_back(p);
            }
        }
    }
    // A piece may be an entry of its own: every event goes once.
    std::vector<CMidiTrackEvent*> unique;
    for (CMidiTrackEvent* p : events) {
        if (std::find(unique.begin(), unique.end(), p) == unique.end())
            unique.push_back(p);
    }
    // Entries leave the list while their pointers are still valid, so it never holds a destroyed
    // event.
    m_generated.remove_if([&unique](CMidiTrackEvent* p) {
        return std::find(unique.begin(), unique.end(), p) != unique.end();
    });
    // The earlier value is restored rather than false, so a nested call does not end the busy
    // state of the outer one.
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    // Last pieces first, so no piece outlives its chain's end event owner.
    for (auto it = unique.rbegin(); it != unique.rend(); ++it) {
        CMidiTrackEvent* pEvent = *it;
        // An event in a measure is removed through that measure; one without a measure has to be
        // deleted directly.
        if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
            pMeasure->RemoveEvent(pEvent, true);
        else
            delete pEvent;
    }
    m_bBusy = bWasBusy;
}

void CMidiGeneratedList::DeleteRun(List::iterator first, List::iterator end, bool bPieces)
{
    DeleteEvents(std::vector<CMidiTrackEvent*>(first, end), bPieces);
}

void CMidiGeneratedList::DeleteOutside(const std::vector<CMidiMeasure*>& measures, bool bPieces)
{
    std::vector<CMidiTrackEvent*> events;
    for (CMidiTrackEvent* p : m_generated) {
        // An event without a measure also counts as outside, unless the list of measures holds a
        // null.
        if (std::find(measures.begin(), measures.end(), p->GetMeasure()) == measures.end())
            events.push_back(p);
    }
    if (!events.empty())
        DeleteEvents(std::move(events), bPieces);
}

void CMidiGeneratedList::DeleteAll(bool bPieces)
{
    if (!m_generated.empty())
        DeleteEvents(std::vector<CMidiTrackEvent*>(m_generated.begin(), m_generated.end()), bPieces);
}

void CMidiGeneratedList::Forget(CMidiTrackEvent* pEvent, bool bNotesOnly)
{
    if (m_bBusy || !pEvent)
        return;
    if (bNotesOnly && pEvent->GetStatus() != MIDI_STATUS_NOTE_ON)
        return;
    m_generated.remove(pEvent);
}

void CMidiGeneratedList::Adopt(CMidiTrackEvent* pEvent)
{
    if (pEvent && std::find(m_generated.begin(), m_generated.end(), pEvent) == m_generated.end())
        m_generated.push_back(pEvent);
}

void CMidiGeneratedList::AdoptPieces(CMidiNote* pNote, CMidiNoteGroup* pGroup)
{
    // Starts at the next piece, so the note itself is neither listed nor given the group here.
    for (CMidiNote* p = pNote->GetNextPiece(); p; p = p->GetNextPiece()) {
        p->SetGeneratingGroup(pGroup);
        Adopt(p);
    }
}

void CMidiGeneratedList::SortGenerated()
{
    m_generated.sort([](CMidiTrackEvent* a, CMidiTrackEvent* b) { return MidiEventSystemOrder(a, b); });
}

// The list's own destructor frees no events, so they must be deleted here, while the list base
// still exists.
CMidiNormalEventAddingGroup::~CMidiNormalEventAddingGroup()
{
    DeleteAll(true);
}

void CMidiNormalEventAddingGroup::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    Forget(pEvent, false);
}

CMidiNormalNoteAddingGroup::~CMidiNormalNoteAddingGroup()
{
    DeleteAll(true);
}

void CMidiNormalNoteAddingGroup::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    Forget(pEvent, true);
}

} // namespace bv
