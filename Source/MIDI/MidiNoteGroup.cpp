/*
 * Keeps a group linked both ways with its notes and with the measures those notes lie in. A link
 * is made from either end: AddNote and RemoveNote first ask the note, and when the note already
 * has or has already dropped the group they do the local part. The note list is kept in event
 * order, so the measure walks compare each note only with the one before it. The measure list
 * follows the notes: a measure enters with its first member and leaves with its last.
 */
#include "MIDI/MidiNoteGroup.h"

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"

#include <algorithm>

namespace bv {

CMidiNoteGroup::CMidiNoteGroup(int nKind, int nId) : CMidiObject(nId), m_nKind(nKind)
{
}

CMidiNoteGroup::~CMidiNoteGroup()
{
    while (!m_notes.empty())
        CMidiNoteGroup::RemoveNote(m_notes.front());
    while (!m_measures.empty()) {
        // Copied before the call, because RemoveGroup can erase the entry from m_measures and
        // shift the front.
        CMidiMeasure* pMeasure = m_measures.front();
        pMeasure->RemoveGroup(this);
        // A measure that did not list the group leaves the array here.
        if (!m_measures.empty() && m_measures.front() == pMeasure)
            m_measures.erase(m_measures.begin());
    }
}

CScoreSyncObject* CMidiNoteGroup::Detach()
{
    CScoreSyncObject* pFormer = GetScorePartner();
    SetScorePartner(nullptr);
    return pFormer;
}

// Lists the measures in note order. Only neighbours are compared, and a note without a measure
// resets the comparison: notes in A, none, A give A twice.
void CMidiNoteGroup::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    CMidiMeasure* pPrevious = nullptr;
    for (CMidiNote* pNote : m_notes) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        if (pMeasure && pMeasure != pPrevious)
            measures.push_back(pMeasure);
        pPrevious = pMeasure;
    }
}

void CMidiNoteGroup::RegisterMeasures()
{
    // Prunes first, so measures the notes have left are gone before the current ones are added.
    PruneMeasures();
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    for (CMidiMeasure* pMeasure : measures)
        pMeasure->AddGroup(this);
}

// Answers true only when the note took the group in this call. The nested call that stores the
// note ends in false, as do null, a duplicate and a note without a measure.
bool CMidiNoteGroup::AddNote(CMidiNote* pNote)
{
    if (!pNote)
        return false;
    if (pNote->AddGroup(this))
        return true;
    // The inner call: the note lists this group already.
    if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
        return false;
    CMidiMeasure* pMeasure = pNote->GetMeasure();
    if (!pMeasure)
        return false;
    // Asked before the note goes in; afterwards the note itself would pass the test and its
    // measure would never be told of the group.
    const bool bMeasureHadMember = std::any_of(m_notes.begin(), m_notes.end(),
                                               [pMeasure](CMidiNote* p) { return p->GetMeasure() == pMeasure; });
    m_notes.push_back(pNote);
    // GetStartTime reads the front of the list, so the order is restored after each insertion.
    m_notes.sort([](CMidiNote* a, CMidiNote* b) { return MidiEventSystemOrder(a, b); });
    if (!bMeasureHadMember)
        pMeasure->AddGroup(this);
    return false;
}

// Answers true on every path, null included, so the result does not tell whether the note was a
// member.
bool CMidiNoteGroup::RemoveNote(CMidiNote* pNote)
{
    if (!pNote)
        return true;
    if (pNote->RemoveGroup(this))
        return true;
    m_notes.remove(pNote);
    if (CMidiMeasure* pMeasure = pNote->GetMeasure()) {
        const bool bStillThere = std::any_of(m_notes.begin(), m_notes.end(),
                                             [pMeasure](CMidiNote* p) { return p->GetMeasure() == pMeasure; });
        if (!bStillThere)
            pMeasure->RemoveGroup(this);
    } else {
        // A note that has lost its measure cannot say which one to check, so all registered
        // measures are compared with the remaining notes.
        PruneMeasures();
    }
    return true;
}

void CMidiNoteGroup::RemoveAllNotes()
{
    while (!m_notes.empty()) {
        const size_t nBefore = m_notes.size();
        RemoveNote(m_notes.front());
        if (m_notes.size() >= nBefore) // never loop on a note that will not leave
            m_notes.pop_front();
    }
}

void CMidiNoteGroup::QueueMeasures()
{
    CMidiMeasure* pPrevious = nullptr;
    for (CMidiNote* pNote : m_notes) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        if (pMeasure && pMeasure != pPrevious)
            CMidiMeasure::QueueUpdate(pMeasure, false);
        pPrevious = pMeasure;
    }
}

void CMidiNoteGroup::QueueAffectedMeasures(CMidiMeasure* pMeasure)
{
    if (pMeasure)
        CMidiMeasure::QueueUpdate(pMeasure, false);
}

// An empty group answers 0, the same as a group that starts at 0.
int CMidiNoteGroup::GetStartTime() const
{
    return m_notes.empty() ? 0 : m_notes.front()->GetPlayTime();
}

bool CMidiNoteGroup::AddMeasure(CMidiMeasure* pMeasure)
{
    if (!pMeasure || HasMeasure(pMeasure))
        return false;
    m_measures.push_back(pMeasure);
    std::sort(m_measures.begin(), m_measures.end(),
              [](const CMidiMeasure* a, const CMidiMeasure* b) { return CompareMeasuresBySystem(a, b); });
    // Called once the entry is stored, so a call back into AddMeasure finds it and stops there.
    pMeasure->AddGroup(this);
    return true;
}

bool CMidiNoteGroup::DetachMeasure(CMidiMeasure* pMeasure)
{
    auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    if (it == m_measures.end())
        return false;
    // Erased before RemoveGroup, so a call back finds nothing and the mutual calls end.
    m_measures.erase(it);
    pMeasure->RemoveGroup(this);
    return true;
}

void CMidiNoteGroup::PruneMeasures()
{
    std::vector<CMidiMeasure*> current;
    GetMeasures(current);
    // A copy, since DetachMeasure erases from m_measures during the loop.
    const std::vector<CMidiMeasure*> registered = m_measures;
    for (CMidiMeasure* pMeasure : registered) {
        if (std::find(current.begin(), current.end(), pMeasure) == current.end())
            DetachMeasure(pMeasure);
    }
}

bool CMidiNoteGroup::HasMeasure(const CMidiMeasure* pMeasure) const
{
    return std::find(m_measures.begin(), m_measures.end(), pMeasure) != m_measures.end();
}

// The tests run upwards, so each needs only its upper bound: MIDIGROUP_ACCENT (7) falls through
// the first and gives 1, MIDIGROUP_STACCATO (8) gives 2.
int CMidiNoteGroup::PrecedenceClass(int nKind)
{
    if (nKind <= 2)
        return 0;
    if (nKind <= 7)
        return 1;
    if (nKind <= 10)
        return 2;
    if (nKind == 11)
        return 3;
    if (nKind <= 19)
        return 4;
    return 5;
}

} // namespace bv
