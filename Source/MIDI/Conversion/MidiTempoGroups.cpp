/*
 * Turns fermatas, velocity modifiers and tempo lines into MIDI events and keeps these in step with
 * the score. The first two share a performer base that binds a group to one duration chunk:
 * SetChunk links and registers, Render creates or moves the events, Unbind removes them. Tempo
 * events go into the track of the system's first measure, the conductor, while the control event
 * goes into the chunk's own track. Render takes up existing events again, so repeating it does not
 * pile up new ones. A fermata looks up its base tempo past all fermata events, a tempo line past
 * its own.
 */
#include "MIDI/Conversion/MidiTempoGroups.h"

#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Model/Measure.h"

#include <algorithm>

namespace bv {

namespace tempogroups {


bool IsFermataEvent(const CMidiTrackEvent* pEvent)
{
    const CMidiNoteGroup* pGroup = pEvent->GetGeneratingGroup();
    return pGroup && pGroup->GetKind() == MIDIGROUP_FERMATA;
}

// The tempo in force at the time, fermata tempos left out; with the own
// start event lying at the time, only tempos before it count.
CMidiTempo* TempoInForce(const CMidiTrack* pTrack, int nTime, const CMidiTempo* pOwnStart, CMidi* pMidi)
{
    const bool bStrict = pOwnStart && pOwnStart->GetMeasure() && pOwnStart->GetPlayTime() == nTime;
    CMidiTempo* pFound = nullptr;
    for (CMidiTempo* pTempo : TempoEventsOf(pTrack)) {
        const int t = pTempo->GetPlayTime();
        if (t > nTime || (bStrict && t == nTime))
            break;
        // With 120 at time 0 and a fermata's 60 at 480, a lookup at 960 gives 120, so one fermata
        // does not scale another's slowed tempo.
        if (!IsFermataEvent(pTempo))
            pFound = pTempo;
    }
    // With no earlier tempo in the track the sequence's own one applies, and the result may be
    // null: callers then fall back to 120.
    return pFound ? pFound : (pMidi ? pMidi->GetTempo() : nullptr);
}

} // namespace tempogroups

// Gives one entry per head, in head order, and null for a head without a MIDI note, so callers
// test each entry. A chunk that is neither kind of stem, or null, gives an empty list.
std::vector<CMidiNote*> HeadMidiNotes(const CDurationChunk* pChunk)
{
    std::vector<CMidiNote*> notes;
    if (const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk)) {
        for (const CNoteChunk* pHead : pStem->GetNotes())
            notes.push_back(pHead->GetMidiNote());
    } else if (const auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pChunk)) {
        for (const CTabulatureNoteChunk* pHead : pTab->GetNotes())
            notes.push_back(pHead->GetMidiNote());
    }
    return notes;
}

std::vector<CMidiTempo*> TempoEventsOf(const CMidiTrack* pTrack)
{
    std::vector<CMidiTempo*> events;
    for (CMidiMeasure* pMeasure = pTrack ? pTrack->GetFirstMeasure() : nullptr; pMeasure;
         pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                events.push_back(pTempo);
        }
    }
    return events;
}

// --- CMidiChunkPerformer ---------------------------------------------------------------------

CMidiMeasure* CMidiChunkPerformer::ChunkMeasure() const
{
    CMeasure* pMeasure = m_pChunk ? m_pChunk->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

CMidiMeasure* CMidiChunkPerformer::ConductorMeasure() const
{
    CMidiMeasure* pMeasure = ChunkMeasure();
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pSystem ? pSystem->GetFirstMeasure() : nullptr;
}

void CMidiChunkPerformer::SetChunk(CDurationChunk* pChunk)
{
    // Binding the same chunk again only refreshes the notes. A new chunk, or null, first releases
    // the old one together with the events made for it.
    if (pChunk != m_pChunk) {
        Unbind();
        m_pChunk = pChunk;
        if (m_pChunk) {
            LinkChunk(m_pChunk, true);
            for (CMidiMeasure* pMeasure : {ChunkMeasure(), ConductorMeasure()}) {
                if (pMeasure)
                    AddMeasure(pMeasure);
            }
        }
    }
    RefillNotes();
}

void CMidiChunkPerformer::Unbind()
{
    DeleteEvents();
    if (!m_pChunk)
        return;
    // Both measures are found through m_pChunk, so they have to be fetched before it is cleared,
    // or there would be nothing left to detach from.
    CMidiMeasure* pMeasure = ChunkMeasure();
    CMidiMeasure* pConductor = ConductorMeasure();
    LinkChunk(m_pChunk, false);
    m_pChunk = nullptr;
    for (CMidiMeasure* p : {pMeasure, pConductor}) {
        if (p)
            DetachMeasure(p);
    }
}

void CMidiChunkPerformer::RefillNotes()
{
    RemoveAllNotes();
    for (CMidiNote* pNote : HeadMidiNotes(m_pChunk)) {
        if (pNote && pNote->GetMeasure())
            AddNote(pNote);
    }
}

void CMidiChunkPerformer::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    CMidiMeasure* pMeasure = ChunkMeasure();
    if (!pMeasure)
        return;
    measures.push_back(pMeasure);
    CMidiMeasure* pConductor = ConductorMeasure();
    if (pConductor && pConductor != pMeasure)
        measures.push_back(pConductor);
}

void CMidiChunkPerformer::RegisterMeasures()
{
    CMidiNoteGroup::RegisterMeasures();
    RefillNotes();
}

void CMidiChunkPerformer::QueueMeasures()
{
    if (CMidiMeasure* pMeasure = ChunkMeasure())
        CMidiMeasure::QueueUpdate(pMeasure, false);
}

int CMidiChunkPerformer::GetStartTime() const
{
    CMidiMeasure* pMeasure = ChunkMeasure();
    if (!pMeasure || !pMeasure->GetSystem())
        return 0;
    int nStart = 0;
    GetMidiTimes(m_pChunk, pMeasure, nStart);
    return pMeasure->GetSystem()->GetStartTime() + nStart;
}

void CMidiChunkPerformer::DeleteOwned(CMidiTrackEvent*& pEvent)
{
    // The caller's pointer is cleared before the event goes, and the busy flag makes
    // OnEventDeleted ignore a deletion this object started itself. The old flag is put back, so a
    // nested call does not end the busy state early.
    CMidiTrackEvent* p = pEvent;
    pEvent = nullptr;
    if (!p)
        return;
    const bool bWasBusy = m_bBusy;
    m_bBusy = true;
    if (CMidiMeasure* pMeasure = p->GetMeasure())
        pMeasure->RemoveEvent(p, true);
    else
        delete p;
    m_bBusy = bWasBusy;
}

// --- CMidiFermata -----------------------------------------------------------------------------

CMidiFermata::~CMidiFermata()
{
    // Has to run in this destructor: in the base's, the virtual LinkChunk and DeleteEvents would
    // no longer reach the fermata's versions.
    Unbind();
}

void CMidiFermata::LinkChunk(CDurationChunk* pChunk, bool bLink)
{
    // Unlinking clears the chunk's pointer only if it is still this group, so a successor already
    // set there stays.
    if (bLink)
        pChunk->SetMidiFermata(this);
    else if (pChunk->GetMidiFermata() == this)
        pChunk->SetMidiFermata(nullptr);
}

void CMidiFermata::DeleteEvents()
{
    for (CMidiTempo** ppSlot : {&m_pStart, &m_pEnd}) {
        CMidiTrackEvent* p = *ppSlot;
        *ppSlot = nullptr;
        DeleteOwned(p);
    }
}

void CMidiFermata::QueueAffectedMeasures(CMidiMeasure*)
{
    QueueMeasures();
}

void CMidiFermata::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    if (m_bBusy)
        return;
    if (pEvent == m_pStart)
        m_pStart = nullptr;
    if (pEvent == m_pEnd)
        m_pEnd = nullptr;
}

bool CMidiFermata::HeldSpan(int& nStart, int& nEnd, int& nHeldBpm) const
{
    if (!m_pChunk || m_pChunk->GetFermataValue() == 0 || m_pChunk->GetFermataTempo() <= 0 || !ChunkMeasure())
        return false;
    CMidiMeasure* pConductor = ConductorMeasure();
    CMidiSystem* pSystem = pConductor ? pConductor->GetSystem() : nullptr;
    if (!pSystem)
        return false;
    int nOffset = 0;
    const int nLength = GetMidiTimes(m_pChunk, pConductor, nOffset);
    if (nLength <= 0)
        return false;
    nStart = pSystem->GetStartTime() + nOffset;
    nEnd = nStart + nLength;
    const CMidiTempo* pT0 = tempogroups::TempoInForce(pConductor->GetTrack(), nStart, m_pStart, pConductor->GetMidi());
    const int nBpm = pT0 ? pT0->GetBpm() : 120;
    // The fermata tempo is a percentage, rounded to the nearest whole bpm: 75 percent of 90 is
    // 67.5 and gives 68. The floor of 1 keeps a tiny percentage from giving 0.
    nHeldBpm = std::max(1, static_cast<int>(m_pChunk->GetFermataTempo() * nBpm / 100.0 + 0.5));
    return true;
}

CMidiTempo* CMidiFermata::Place(CMidiTempo*& pSlot, int nTime, bool bEnd)
{
    // Used without a null test, so HeldSpan must have succeeded before this is called.
    CMidiMeasure* pConductor = ConductorMeasure();
    CMidiTrack* pTrack = pConductor->GetTrack();
    const bool bOwnThere = pSlot && pSlot->GetMeasure() && pSlot->GetPlayTime() == nTime;
    if (!bOwnThere) {
        for (CMidiTempo* pTempo : TempoEventsOf(pTrack)) {
            CMidiNoteGroup* pGroup = pTempo->GetGeneratingGroup();
            // Fermatas ending or starting together share one tempo event: if another group's event
            // is already at this time, the own one is deleted and the other returned, so Render
            // then writes its value into an event this fermata does not own.
            if (pTempo != pSlot && pTempo->GetPlayTime() == nTime && pGroup && pGroup != this) {
                CMidiTrackEvent* pOwn = pSlot;
                pSlot = nullptr;
                DeleteOwned(pOwn);
                return pTempo;
            }
        }
    }
    if (!pSlot) {
        pSlot = new CMidiTempo(pConductor->GetMidi()->NextObjectId());
        pSlot->SetGeneratingGroup(this);
    }
    pTrack->MoveEvent(pSlot, nTime, bEnd ? 1 : 0);
    return pSlot;
}

void CMidiFermata::Render(CMidiMeasure*)
{
    int nStart = 0;
    int nEnd = 0;
    int nHeld = 0;
    if (!HeldSpan(nStart, nEnd, nHeld)) {
        DeleteEvents();
        return;
    }
    CMidiMeasure* pConductor = ConductorMeasure();
    CMidi* pMidi = pConductor->GetMidi();
    const CMidiTempo* pT1 = tempogroups::TempoInForce(pConductor->GetTrack(), nEnd, m_pStart, pMidi);
    const int nEndBpm = pT1 ? pT1->GetBpm() : 120;
    int nRestore = pT1 ? pT1->GetMicrosecondsPerQuarter() : 500000;
    // A fermata still holding at the end keeps its (slower) tempo.
    CMidiSystem* pSystem = pConductor->GetSystem();
    // Finds the bar the end falls in; an end exactly on a bar line stays with the bar it closes.
    // In a bar from 0 to 1920, 1920 stays and 1921 moves on.
    while (pSystem && nEnd > pSystem->GetStartTime() + pSystem->GetLength())
        pSystem = pSystem->GetNext();
    CMidiMeasure* pEndConductor = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    int nLatestEnd = 0;
    int nOtherHeld = 0;
    for (CMidiNoteGroup* pGroup : pEndConductor ? pEndConductor->GetGroups() : std::list<CMidiNoteGroup*>()) {
        auto* pOther = dynamic_cast<CMidiFermata*>(pGroup);
        int s = 0;
        int e = 0;
        int h = 0;
        if (!pOther || pOther == this || !pOther->HeldSpan(s, e, h) || !(s < nEnd && nEnd < e))
            continue;
        if (!nOtherHeld || e > nLatestEnd) {
            nLatestEnd = e;
            nOtherHeld = h;
        }
    }
    // Only a held tempo slower than the normal one wins: 40 bpm against 100 gives 60000000 / 40 =
    // 1500000 microseconds per quarter.
    if (nOtherHeld > 0 && nOtherHeld < nEndBpm)
        nRestore = 60000000 / nOtherHeld;
    Place(m_pStart, nStart, false)->SetBpm(nHeld);
    // The restored tempo is written in microseconds, which avoids the rounding that a detour
    // through whole bpm would bring.
    Place(m_pEnd, nEnd, true)->SetValue(nRestore);
}

// --- CMidiVelocityAsMod -----------------------------------------------------------------------

CMidiVelocityAsMod::~CMidiVelocityAsMod()
{
    Unbind();
}

void CMidiVelocityAsMod::LinkChunk(CDurationChunk* pChunk, bool bLink)
{
    if (bLink)
        pChunk->SetVelocityModifier(this);
    else if (pChunk->GetVelocityModifier() == this)
        pChunk->SetVelocityModifier(nullptr);
}

void CMidiVelocityAsMod::DeleteEvents()
{
    CMidiTrackEvent* p = m_pControl;
    m_pControl = nullptr;
    DeleteOwned(p);
}

void CMidiVelocityAsMod::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    if (!m_bBusy && pEvent == m_pControl)
        m_pControl = nullptr;
}

void CMidiVelocityAsMod::Render(CMidiMeasure*)
{
    CMidiMeasure* pMeasure = ChunkMeasure();
    // Heads without a MIDI note are left out.
    int nSum = 0;
    int nCount = 0;
    CMidiNote* pFirst = nullptr;
    for (CMidiNote* pNote : HeadMidiNotes(m_pChunk)) {
        if (!pNote)
            continue;
        pFirst = pFirst ? pFirst : pNote;
        nSum += pNote->GetOnVelocity();
        ++nCount;
    }
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    if (!pMeasure || !pMeasure->GetSystem() || !pMeasure->GetTrack() || !pMidi || nCount == 0) {
        DeleteEvents();
        return;
    }
    int nStart = 0;
    GetMidiTimes(m_pChunk, pMeasure, nStart);
    if (!m_pControl) {
        m_pControl = new CMidiControlEvent(pMidi->NextObjectId());
        m_pControl->SetGeneratingGroup(this);
    }
    pMeasure->GetTrack()->MoveEvent(m_pControl, pMeasure->GetSystem()->GetStartTime() + nStart, 0);
    m_pControl->SetController(1);
    m_pControl->SetInstrument(pFirst->GetInstrument());
    // The average velocity is spread over the 14-bit range in whole numbers: 64 and 101 average
    // 82, giving 82 * 16383 / 128 = 10495. Velocity 127 gives 16255, just under the maximum of
    // 16383.
    m_pControl->SetControlValue(nSum / nCount * 0x3FFF / 128);
}

// --- CMidiAccelerando -------------------------------------------------------------------------

void CMidiAccelerando::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    std::vector<CMidiMeasure*> base;
    CMidiNoteGroup::GetMeasures(base);
    measures.clear();
    for (CMidiMeasure* pMeasure : base) {
        measures.push_back(pMeasure);
        CMidiSystem* pSystem = pMeasure->GetSystem();
        CMidiMeasure* pConductor = pSystem ? pSystem->GetFirstMeasure() : nullptr;
        // The ramp's tempos lie in the conductor's track, so its measures have to be in the list,
        // or Render's last step would count its own events as outside.
        if (pConductor && pConductor != pMeasure)
            measures.push_back(pConductor);
    }
}

void CMidiAccelerando::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CTempoChunkData*>(GetScorePartner());
    if (!pData) {
        DeleteAll(true);
        return;
    }
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiMeasure* pConductor = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    CMidiTrack* pTrack = pConductor ? pConductor->GetTrack() : nullptr;
    CMidi* pMidi = pMeasure ? pMeasure->GetMidi() : nullptr;
    if (!pTrack || !pMidi)
        return;
    const int a = pData->GetStartTime();
    const int b = pData->GetEndTime();
    // The events an earlier render left in this bar are taken up in order; those the ramp no
    // longer needs are deleted after the loop.
    auto [next, end] = FindRun(pConductor);
    if (a < b) {
        // The tempo in force at the start, the ramp's own events left out.
        const CMidiTempo* pBase = pMidi->GetTempo();
        for (CMidiTempo* pTempo : TempoEventsOf(pTrack)) {
            if (pTempo->GetPlayTime() > a)
                break;
            if (pTempo->GetGeneratingGroup() != this)
                pBase = pTempo;
        }
        const int c0 = pBase ? pBase->GetBpm() : 120;
        const int nOld = pBase ? pBase->GetMicrosecondsPerQuarter() : 500000;
        // Begin and end are percentages of the tempo in force: at 120 bpm, 100 and 150 give a ramp
        // from 120 to 180.
        const int nStartBpm = c0 * pData->GetBeginValue() / 100;
        const int nEndBpm = c0 * pData->GetEndValue() / 100;
        const int d = nEndBpm - nStartBpm;
        const int nStep = (b - a) / 10;
        // A line shorter than 10 ticks, or one with equal ends, makes no ramp, and the bar's
        // earlier events are then deleted below.
        if (nStep > 0 && d != 0) {
            const int S = pSystem->GetStartTime();
            const int E = S + pSystem->GetLength();
            int g = a;
            // The grid is counted from the line's start, so bars rendered separately agree on it.
            // With a = 0, a step of 96 and a bar starting at 500, g becomes 480 and then 576; a
            // step exactly on the bar line belongs to the bar before.
            if (a < S)
                g = a + nStep * ((S - a) / nStep);
            const std::int64_t D = (b - a) - nStep;
            g += nStep;
            CMidiTempo* pLast = nullptr;
            for (; g <= b && g <= E; g += nStep) {
                CMidiTempo* pTempo = next != end ? dynamic_cast<CMidiTempo*>(*next) : nullptr;
                if (pTempo) {
                    ++next;
                } else {
                    pTempo = new CMidiTempo(pMidi->NextObjectId());
                    m_generated.insert(end, pTempo);
                }
                pTempo->SetGeneratingGroup(this);
                // Dividing by the length less one step reaches the full end tempo a step early:
                // with 120 to 180 over 960 ticks, D is 864 and tick 864 gives 180. The last step,
                // at 960, then gets the old tempo back.
                pTempo->SetBpm(static_cast<int>(nStartBpm + d * (g - a) / D));
                pTrack->MoveEvent(pTempo, g, 1);
                pLast = pTempo;
            }
            // The old tempo returns at the end.
            if (pLast && E >= b)
                pLast->SetValue(nOld);
        }
    }
    DeleteRun(next, end, false);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    DeleteOutside(measures, false);
}

} // namespace bv
