/*
 * Keeps the tracks and systems of one part in step as a grid: tracks are ordered by index, systems
 * by time, and each system has one measure slot per track. Systems sit both in a linked list,
 * which the walks use, and in a vector, which index and time lookups use, so an edit has to update
 * both. The undoable methods go through the score part when one is linked, otherwise through
 * operations run by the transaction. Changed measures are queued in system order and later synced,
 * and optionally rendered, in a flush. Structural edits first call StopForEdit on the owning
 * CMidi.
 */
#include "MIDI/MidiPart.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/Properties.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace bv {

namespace midipart {

// The kName numbers are passed to EditTransaction::Begin when an undoable step is opened.
constexpr int kNameCreateStaff = 44112;
constexpr int kNameAddTrack = 44170;
constexpr int kNameAddSystem = 44174;
constexpr int kNameInsertBarline = 44012;
constexpr int kNameChangeChannel = 44140;
// Unlike the numbers above, this one is read as a string resource through LoadText.
constexpr UINT kDrumTrackName = 24762;

// Chooses between a bare tick count and measure:beat:tick. FormatTime, FormatPosition and
// ParseTime all ask here, so text written in one form is read back in the same form as long as the
// setting stays put. Without a global app the answer is false, which gives measure:beat:tick.
bool PlainTicksShown()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetSettingInt(kSettingMidiTimeDisplay) == 1;
}

CString LoadText(UINT nId)
{
    CString strText;
    strText.LoadString(nId);
    return strText;
}

} // namespace midipart

CMidiPart::CMidiPart(int nId, CMidi* pMidi) : CMidiRangeSelectionObject(nId), m_pMidi(pMidi)
{
}

CMidiPart::~CMidiPart()
{
    // The part owns its tracks and systems, so both go while the part's own members still exist.
    DeleteAllTracksAndSystems();
    CMidiSyncObject::Detach();
}

// Walks a copy of the list, so fn may insert or remove tracks. The copy still holds a track that
// fn removes, so fn must not delete one whose turn is yet to come.
void CMidiPart::ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn)
{
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks) {
        if (pTrack)
            fn(pTrack);
    }
}

void CMidiPart::SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask)
{
    SetRangeForEnd(nStart, nEnd, GetEndTime());
    for (CMidiTrack* pTrack : m_tracks) {
        // Tracks get the range as SetRangeForEnd stored it, not the raw arguments, so part and
        // tracks work from the same bounds.
        if (pTrack)
            pTrack->SelectRange(m_nRangeStart, m_nRangeEnd, nChannelMask);
    }
}

// --- tracks --------------------------------------------------------------------

int CMidiPart::GetTrackCount(bool bExcludeConductor) const
{
    const int nCount = static_cast<int>(m_tracks.size());
    // Index 0 is taken as the conductor's place: with 4 tracks the count without it is 3. An empty
    // part gives 0, not -1.
    return bExcludeConductor && nCount > 0 && m_tracks.front() ? nCount - 1 : nCount;
}

CMidiTrack* CMidiPart::GetFirstTrack() const
{
    return m_tracks.empty() ? nullptr : m_tracks.front();
}

// Tries the index stored in the track first and accepts it only if that slot really holds the
// track. Otherwise it searches the list, so a stale index costs time but gives no wrong answer.
// Null or a track of another part gives -1.
int CMidiPart::GetTrackIndex(const CMidiTrack* pTrack) const
{
    if (!pTrack)
        return -1;
    const int nIndex = pTrack->GetIndex();
    if (nIndex >= 0 && nIndex < GetTrackCount() && m_tracks[static_cast<size_t>(nIndex)] == pTrack)
        return nIndex;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i] == pTrack)
            return static_cast<int>(i);
    }
    return -1;
}

CMidiTrack* CMidiPart::FindTrackById(int nId) const
{
    for (CMidiTrack* pTrack : m_tracks) {
        if (pTrack && pTrack->GetId() == nId)
            return pTrack;
    }
    return nullptr;
}

// Brings the stored indexes back in line with the vector from nFrom on. Needed after each insert
// or erase, since GetTrackIndex tries them first and system slots are addressed by the same
// numbers.
void CMidiPart::RenumberTracks(int nFrom)
{
    for (size_t i = static_cast<size_t>(std::max(0, nFrom)); i < m_tracks.size(); ++i)
        m_tracks[i]->SetIndex(static_cast<int>(i));
}

// Carries a running track total from this part through the parts after it. If this part starts at
// 5 and has 3 tracks, the next part starts at 8. Earlier parts are left alone, because their
// numbers do not depend on this one. Without a CMidi there is no chain of parts to walk.
void CMidiPart::RenumberFirstTrackNumbers()
{
    int nTotal = m_nFirstTrackNumber;
    if (!m_pMidi) {
        return;
    }
    for (CMidiPart* pPart = this; pPart; pPart = m_pMidi->GetNextPart(pPart)) {
        pPart->m_nFirstTrackNumber = nTotal;
        nTotal += pPart->GetTrackCount();
    }
}

// Puts the track into the list, then lays its existing measures over the systems one by one,
// adding systems if the track is longer than the part. The index is clamped, so one that is too
// large appends. Styles are settled before the play engine and the views are told, so they see the
// finished track.
bool CMidiPart::InsertTrack(int nIndex, CMidiTrack* pTrack)
{
    if (!pTrack)
        return false;
    StopForEdit();
    nIndex = std::clamp(nIndex, 0, GetTrackCount());
    m_tracks.insert(m_tracks.begin() + nIndex, pTrack);
    pTrack->SetPart(this);
    RenumberTracks(nIndex);
    RenumberFirstTrackNumbers();

    CMidiMeasure* pMeasure = pTrack->GetFirstMeasure();
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->GetNext()) {
        // The slot is added even when the track has run out of measures, so that slot numbers keep
        // matching track indexes in every system.
        pSystem->InsertTrackSlot(nIndex);
        if (pMeasure) {
            pSystem->SetMeasureAt(nIndex, pMeasure);
            pMeasure->m_pSystem = pSystem;
            pMeasure = pMeasure->GetNext();
        }
    }
    // Measures left over need systems of their own. With 3 systems and a track of 5 measures, two
    // systems are appended here. They are created with bMeasuresForAll false, because this track
    // brings its own measures.
    for (; pMeasure; pMeasure = pMeasure->GetNext()) {
        CMidiSystem* pSystem = InsertNewSystem(m_pMidi ? m_pMidi->NextObjectId() : 0, m_nSystemCount, false);
        pSystem->SetMeasureAt(nIndex, pMeasure);
        pMeasure->m_pSystem = pSystem;
    }
    if (pTrack->IsConductor())
        pTrack->GetStyles().Clear();
    else
        pTrack->GetStyles().CopyStylesFrom(m_styles);
    if (m_pMidi) {
        if (IMidiPlayEngine* pEngine = m_pMidi->GetExistingPlayEngine())
            pEngine->OnTrackInserted(pTrack);
        if (IMidiDocument* pDoc = m_pMidi->GetDocument()) {
            CMidiTrackInsertHint hint(pTrack);
            pDoc->UpdateMidiViews(MIDIHINT_TRACK_INSERTED, &hint);
        }
    }
    return true;
}

bool CMidiPart::AppendTrack(CMidiTrack* pTrack)
{
    return InsertTrack(GetTrackCount(), pTrack);
}

// Takes the track out of the list, the systems' slots and the update queues. With bDelete false
// the caller gets the detached track and must take care of it. A null result means the track was
// not in this part, and apart from StopForEdit nothing has happened.
CMidiTrack* CMidiPart::RemoveTrack(CMidiTrack* pTrack, bool bDelete)
{
    StopForEdit();
    const int nIndex = GetTrackIndex(pTrack);
    if (nIndex < 0)
        return nullptr;
    IMidiDocument* pDoc = m_pMidi ? m_pMidi->GetDocument() : nullptr;
    const int nId = pTrack->GetId();
    // Views hear of the removal twice: here while the track is still in its place, and again after
    // it has left the part. In both cases the object is still alive, as deletion comes last.
    if (pDoc) {
        CMidiTrackRemoveHint hint(pTrack, nId);
        pDoc->UpdateMidiViews(MIDIHINT_TRACK_REMOVING, &hint);
    }
    if (m_pMidi) {
        if (IMidiPlayEngine* pEngine = m_pMidi->GetExistingPlayEngine())
            pEngine->OnTrackRemoved(pTrack);
    }
    if (m_pDrumTrack == pTrack)
        m_pDrumTrack = nullptr;
    m_tracks.erase(m_tracks.begin() + nIndex);
    RenumberTracks(nIndex);
    RenumberFirstTrackNumbers();
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->GetNext())
        pSystem->RemoveTrackSlot(nIndex);
    // The queues hold plain pointers, so the track's measures must leave them before the track can
    // be deleted.
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        ForgetMeasure(pMeasure);
    pTrack->SetIndex(-1);
    if (pDoc) {
        CMidiTrackRemoveHint hint(pTrack, nId);
        pDoc->UpdateMidiViews(MIDIHINT_TRACK_REMOVED, &hint);
    }
    if (bDelete) {
        delete pTrack;
        return pTrack; // gone: only tells the caller that it was removed
    }
    pTrack->SetPart(nullptr);
    return pTrack;
}

void CMidiPart::DeleteAllTracksAndSystems()
{
    // The queues and the drum track pointer refer to objects about to be deleted, so they are
    // emptied first. No view or play engine is told anything from here.
    m_unrendered.clear();
    m_pending.clear();
    m_pendingSet.clear();
    m_batch.clear();
    m_pDrumTrack = nullptr;
    while (!m_tracks.empty()) {
        CMidiTrack* pTrack = m_tracks.back();
        delete pTrack;
        m_tracks.pop_back();
    }
    CMidiSystem* pSystem = m_pFirstSystem;
    while (pSystem) {
        // The link has to be read before the system that holds it is deleted.
        CMidiSystem* pNext = pSystem->m_pNext;
        delete pSystem;
        pSystem = pNext;
    }
    m_pFirstSystem = m_pLastSystem = nullptr;
    m_systems.clear();
    m_nSystemCount = 0;
}

// Leaves the part with one fresh track at index 0. Clearing sends no hints of its own, so views
// hear only of the insertion done by InsertTrack.
void CMidiPart::Reset()
{
    StopForEdit();
    DeleteAllTracksAndSystems();
    RenumberFirstTrackNumbers();
    InsertTrack(0, new CMidiTrack(m_pMidi ? m_pMidi->NextObjectId() : 0, this, true));
}

// With a linked score part, the staff is created there and its track is returned. Otherwise an
// operation inserts the track, which is then given a measure in each system that lacks one. Either
// way the work is enclosed in one Begin and End pair. Without a transaction nothing is done.
CMidiTrack* CMidiPart::InsertTrackUndoable(EditTransaction* pTransaction, int nIndex, const CString& strName)
{
    if (!pTransaction)
        return nullptr;
    if (IMidiScorePart* pScorePart = GetScorePart()) {
        pTransaction->Begin(midipart::kNameCreateStaff);
        // The score wants the track to insert behind, not an index: nIndex 3 becomes track 2,
        // while nIndex 0 or an index beyond the end plus one becomes null.
        CMidiTrack* pAfter = nIndex - 1 >= 0 && nIndex - 1 < GetTrackCount() ? GetTrack(nIndex - 1) : nullptr;
        CMidiTrack* pTrack = pScorePart->CreateStaffAfter(pTransaction, pAfter, strName);
        if (pTrack) {
            if (IMidiScoreStaff* pStaff = pTrack->GetStaff())
                pStaff->SetNames(pTransaction, strName, strName);
        }
        pTransaction->End();
        return pTrack;
    }
    pTransaction->Begin(midipart::kNameAddTrack);
    // The id is drawn before the operation runs, since it is the only way to find the new track
    // afterwards: Perform hands back no track here.
    const UINT nId = pTransaction->NewObjectId();
    pTransaction->Perform(new COpMidiTrackIns(this, nId, nIndex, strName));
    CMidiTrack* pTrack = FindTrackById(static_cast<int>(nId));
    if (pTrack) {
        for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->GetNext()) {
            if (!pSystem->GetMeasureForTrack(pTrack))
                pTrack->AddMeasureUndoable(pTransaction, pSystem);
        }
    }
    pTransaction->End();
    return pTrack;
}

// With a score the drum track stays, and any other track may go only while more than one regular
// staff exists. Without a score the conductor and the track at index 0 are kept.
bool CMidiPart::CanDeleteTrack(const CMidiTrack* pTrack) const
{
    if (!pTrack)
        return false;
    if (IMidiScorePart* pScorePart = GetScorePart()) {
        if (pTrack == m_pDrumTrack)
            return false;
        return pScorePart->CountRegularStaves() > 1;
    }
    return !pTrack->IsConductor() && GetTrackIndex(pTrack) != 0;
}

// Returns the one drum track of the part, refreshed on each call, and builds it at the end of the
// list the first time.
CMidiTrack* CMidiPart::GetOrCreateDrumTrack()
{
    if (m_pDrumTrack) {
        m_pDrumTrack->RefreshDrumTrack(m_pFirstSystem);
        return m_pDrumTrack;
    }
    auto* pTrack = new CMidiTrack(m_pMidi ? m_pMidi->NextObjectId() : 0, this, false);
    InsertTrack(GetTrackCount(), pTrack);
    pTrack->SetName(midipart::LoadText(midipart::kDrumTrackName));
    pTrack->SetEditable(false);
    // InsertTrack has just copied the part's styles into the track, so clearing them any earlier
    // would have no effect.
    pTrack->GetStyles().Clear();
    // The track was inserted without measures, so it now gets one for each system, in system
    // order. Refreshing comes after that, when the measures are there.
    for (CMidiSystem* pSystem = m_pFirstSystem; pSystem; pSystem = pSystem->GetNext())
        pTrack->AppendMeasure(new CMidiMeasure(m_pMidi ? m_pMidi->NextObjectId() : 0), pSystem);
    m_pDrumTrack = pTrack;
    pTrack->RefreshDrumTrack(m_pFirstSystem);
    return pTrack;
}

void CMidiPart::RemoveDrumTrack()
{
    if (m_pDrumTrack)
        RemoveTrack(m_pDrumTrack, true);
}

// --- systems --------------------------------------------------------------------

CMidiSystem* CMidiPart::GetSystem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_systems.size()))
        return nullptr;
    return m_systems[static_cast<size_t>(nIndex)];
}

CMidiSystem* CMidiPart::FindSystemById(int nId) const
{
    for (CMidiSystem* pSystem : m_systems) {
        if (pSystem->GetId() == nId)
            return pSystem;
    }
    return nullptr;
}

// The index stored in the system counts only if the vector holds that very system there. A system
// taken out by RemoveSystem has index -1, so it gives -1 here as well.
int CMidiPart::GetSystemIndex(const CMidiSystem* pSystem) const
{
    if (!pSystem || pSystem->GetPart() != this)
        return -1;
    const int nIndex = pSystem->GetIndex();
    return GetSystem(nIndex) == pSystem ? nIndex : -1;
}

void CMidiPart::RenumberSystems(CMidiSystem* pFrom, int nIndex)
{
    for (CMidiSystem* pSystem = pFrom; pSystem; pSystem = pSystem->m_pNext)
        pSystem->m_nIndex = nIndex++;
}

// Links a new system into both the list and the vector, copies the signature, retimes it and then
// adds measures. An index that is negative or not below the system count appends. The new system
// starts with a measure count of 1.
CMidiSystem* CMidiPart::InsertNewSystem(int nId, int nIndex, bool bMeasuresForAll)
{
    StopForEdit();
    auto* pSystem = new CMidiSystem(nId, this);
    pSystem->SetMeasureCount(1);
    if (nIndex >= 0 && nIndex < m_nSystemCount) {
        CMidiSystem* pBefore = m_systems[static_cast<size_t>(nIndex)];
        pSystem->m_pNext = pBefore;
        pSystem->m_pPrevious = pBefore->m_pPrevious;
        if (pBefore->m_pPrevious)
            pBefore->m_pPrevious->m_pNext = pSystem;
        else
            m_pFirstSystem = pSystem;
        pBefore->m_pPrevious = pSystem;
    } else {
        nIndex = m_nSystemCount;
        pSystem->m_pPrevious = m_pLastSystem;
        if (m_pLastSystem)
            m_pLastSystem->m_pNext = pSystem;
        else
            m_pFirstSystem = pSystem;
        m_pLastSystem = pSystem;
    }
    ++m_nSystemCount;
    m_systems.insert(m_systems.begin() + nIndex, pSystem);
    // A new system carries on the signature of the one before it.
    if (pSystem->m_pPrevious) {
        const CMidiSystem* pPrevious = pSystem->m_pPrevious;
        pSystem->m_nNumerator = pPrevious->m_nNumerator;
        pSystem->m_nDenominator = pPrevious->m_nDenominator;
        pSystem->m_nClocksPerClick = pPrevious->m_nClocksPerClick;
        pSystem->m_nThirtySecondsPerQuarter = pPrevious->m_nThirtySecondsPerQuarter;
    }
    // Numbers and times are set before any measure is inserted, so the tracks receive a system
    // that already has its place.
    RenumberSystems(pSystem, nIndex);
    pSystem->Retime();
    const bool bLinked = GetScorePart() != nullptr;
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks) {
        // Even when measures are not wanted for all tracks, a linked part still gives them to
        // tracks without a staff, because the score does not supply measures for those.
        if (!bMeasuresForAll && !(bLinked && !pTrack->GetStaff()))
            continue;
        auto* pMeasure = new CMidiMeasure(m_pMidi ? m_pMidi->NextObjectId() : 0);
        // A track may have fewer measures than there are systems. For system 7 in a track of 4
        // measures the position becomes 4, which is its end.
        const int nPosition = std::min(nIndex, pTrack->GetMeasureCount());
        // If the track refuses the measure, nobody else owns it, so it is deleted here.
        if (!pTrack->InsertMeasure(nPosition, pMeasure, pSystem))
            delete pMeasure;
    }
    return pSystem;
}

CMidiSystem* CMidiPart::AppendNewSystem(bool bMeasuresForAll)
{
    return InsertNewSystem(m_pMidi ? m_pMidi->NextObjectId() : 0, m_nSystemCount, bMeasuresForAll);
}

// Takes the system out of the list and the vector and renumbers those behind it, but does not
// delete it. A null system, or one already removed, is ignored after StopForEdit. With
// bAllMeasures false, only a linked part loses measures, namely those without a score measure.
void CMidiPart::RemoveSystem(CMidiSystem* pSystem, bool bAllMeasures)
{
    StopForEdit();
    if (!pSystem || GetSystemIndex(pSystem) < 0)
        return;
    const int nIndex = pSystem->m_nIndex;
    // Kept aside because the system's own links are cleared below, while renumbering and retiming
    // still have to start from its successor.
    CMidiSystem* pNext = pSystem->m_pNext;
    if (pSystem->m_pPrevious)
        pSystem->m_pPrevious->m_pNext = pNext;
    else
        m_pFirstSystem = pNext;
    if (pNext)
        pNext->m_pPrevious = pSystem->m_pPrevious;
    else
        m_pLastSystem = pSystem->m_pPrevious;
    pSystem->m_pNext = pSystem->m_pPrevious = nullptr;
    --m_nSystemCount;
    m_systems.erase(m_systems.begin() + nIndex);
    RenumberSystems(pNext, nIndex);
    if (pNext)
        pNext->Retime();
    pSystem->m_nIndex = -1;
    const bool bLinked = GetScorePart() != nullptr;
    for (int i = 0; i < pSystem->GetSlotCount() && i < GetTrackCount(); ++i) {
        CMidiMeasure* pMeasure = pSystem->GetMeasureAt(i);
        if (!pMeasure)
            continue;
        if (!bAllMeasures && (!bLinked || pMeasure->GetScoreMeasure()))
            continue;
        if (CMidiTrack* pTrack = pMeasure->GetTrack())
            pTrack->RemoveMeasure(pMeasure, false, true);
    }
}

// Adds a system at nIndex, not only at the end. With a linked score part the score does all of it.
// Otherwise the system is inserted by an operation, takes the time signature record of its
// predecessor and gets a measure for each track that has none there.
CMidiSystem* CMidiPart::AppendSystemUndoable(EditTransaction* pTransaction, int nIndex)
{
    if (!pTransaction)
        return nullptr;
    if (IMidiScorePart* pScorePart = GetScorePart())
        return pScorePart->AddSystem(pTransaction, nIndex);
    pTransaction->Begin(midipart::kNameAddSystem);
    const UINT nId = pTransaction->NewObjectId();
    pTransaction->Perform(new COpMidiSystemIns(this, nId, nIndex));
    CMidiSystem* pSystem = FindSystemById(static_cast<int>(nId));
    if (pSystem) {
        if (CMidiSystem* pPrevious = pSystem->GetPrevious())
            pSystem->SetTimeSignatureRecord(pTransaction, pPrevious->GetTimeSignatureRecord());
        const std::vector<CMidiTrack*> tracks = m_tracks;
        for (CMidiTrack* pTrack : tracks) {
            if (!pSystem->GetMeasureForTrack(pTrack))
                pTrack->AddMeasureUndoable(pTransaction, pSystem);
        }
    }
    pTransaction->End();
    return pSystem;
}

int CMidiPart::GetEndTime() const
{
    return m_pLastSystem ? m_pLastSystem->GetStartTime() + m_pLastSystem->GetLength() : 0;
}

// Sums measure counts rather than systems, since a system can stand for several measures. With
// counts 1, 4 and 1, the third system has 5 measures before it, and GetLastSystemNumber gives 6. A
// system not in this part gives -1.
int CMidiPart::GetMeasuresBefore(const CMidiSystem* pSystem) const
{
    if (GetSystemIndex(pSystem) < 0)
        return -1;
    int nSum = 0;
    for (CMidiSystem* p = m_pFirstSystem; p && p != pSystem; p = p->m_pNext)
        nSum += p->GetMeasureCount();
    return nSum;
}

int CMidiPart::GetLastSystemNumber() const
{
    return m_pLastSystem ? 1 + GetMeasuresBefore(m_pLastSystem) : 0;
}

// Binary search over start times, so the vector must stay in time order. The tolerance pulls a
// time slightly past a boundary back: with starts 0 and 1920, time 1925 and tolerance 10 give
// limit 1915 and thus the first system. Times before the first system give the first, times past
// the end the last; null means there are no systems.
CMidiSystem* CMidiPart::FindSystemAt(int nTime, int nTolerance) const
{
    if (m_systems.empty())
        return nullptr;
    const int nLimit = nTime - nTolerance;
    // The last system whose start is at most the limit.
    auto it = std::upper_bound(m_systems.begin(), m_systems.end(), nLimit,
                               [](int nValue, const CMidiSystem* p) { return nValue < p->GetStartTime(); });
    if (it == m_systems.begin())
        return m_systems.front();
    return *std::prev(it);
}

// Same search, but walking from a known system, which is short when the times asked for lie close
// together. It goes forward while the next system starts at or before the limit, or backward while
// the previous one ends after it. Without a hint it falls back to FindSystemAt.
CMidiSystem* CMidiPart::FindSystemFrom(CMidiSystem* pHint, int nTime, int nTolerance) const
{
    if (!pHint)
        return FindSystemAt(nTime, nTolerance);
    const int nLimit = nTime - nTolerance;
    CMidiSystem* pSystem = pHint;
    if (pSystem->GetStartTime() <= nLimit) {
        while (pSystem->m_pNext && pSystem->m_pNext->GetStartTime() <= nLimit)
            pSystem = pSystem->m_pNext;
        return pSystem;
    }
    while (pSystem->m_pPrevious && pSystem->m_pPrevious->GetEndTime() > nLimit)
        pSystem = pSystem->m_pPrevious;
    return pSystem;
}

// Appends systems until one ends after the time. An end belongs to the next system: if the part
// ends at 1920, asking for 1920 with tolerance 0 appends one.
CMidiSystem* CMidiPart::GetOrAppendSystem(int nTime, int nTolerance)
{
    CMidiSystem* pSystem = FindSystemAt(nTime, nTolerance);
    if (pSystem && nTime - nTolerance < pSystem->GetEndTime())
        return pSystem;
    for (;;) {
        pSystem = AppendNewSystem(true);
        if (nTime - nTolerance < pSystem->GetEndTime())
            return pSystem;
        // A system without length would never reach the time.
        if (pSystem->GetLength() <= 0)
            return pSystem;
    }
}

// Undoable counterpart of GetOrAppendSystem. Without a transaction, or when a system can't be
// added, it returns the last system it reached, which may end before nTime or be null in an empty
// part.
CMidiSystem* CMidiPart::GetOrAppendSystemUndoable(EditTransaction* pTransaction, int nTime, int nTolerance)
{
    CMidiSystem* pSystem = FindSystemAt(nTime, nTolerance);
    if (pSystem && nTime - nTolerance < pSystem->GetEndTime())
        return pSystem;
    if (!pTransaction)
        return pSystem;
    IMidiScorePart* pScorePart = GetScorePart();
    for (;;) {
        CMidiSystem* pNew = nullptr;
        if (pScorePart) {
            pTransaction->Begin(midipart::kNameInsertBarline);
            pNew = pScorePart->AddSystem(pTransaction, m_nSystemCount);
            pTransaction->End();
        } else {
            pNew = AppendSystemUndoable(pTransaction, m_nSystemCount);
        }
        if (!pNew)
            return pSystem;
        pSystem = pNew;
        if (nTime - nTolerance < pSystem->GetEndTime() || pSystem->GetLength() <= 0)
            return pSystem;
    }
}

// Makes the range from nTime over nLength ready for events: systems are appended until one ends
// after the range, and multi-rests in the way are split. Returns the system in which the range
// starts, which changes when the split moves that start into a new system. Without a transaction
// it only looks the system up.
CMidiSystem* CMidiPart::PrepareRangeUndoable(EditTransaction* pTransaction, int nTime, int nLength)
{
    CMidiSystem* pSystem = GetOrAppendSystemUndoable(pTransaction, nTime, 0);
    CMidiSystem* pResult = pSystem;
    if (!pTransaction)
        return pResult;
    // A range ending exactly on a system's end goes on into the next system, since the comparison
    // includes equality.
    while (pSystem && (nTime + nLength >= pSystem->GetEndTime() || pSystem->IsMultiRest())) {
        const int nMeasureLength = pSystem->GetMeasureLength();
        // Keeps the divisions below from dividing by zero.
        if (nMeasureLength <= 0) {
            pSystem->ClearMultiRest(pTransaction);
        } else if (pSystem->IsMultiRest()) {
            // Both counts must be taken before the rest is changed, as that alters its end time. A
            // rest of 6 measures of 1920 ticks from time 0, with nTime 3840 and nLength 1920,
            // gives nBefore 2 and nAfter (11520 - 3840 - 1920) / 1920 = 3, leaving one measure
            // between the two rests.
            const int nBefore = (nTime - pSystem->GetStartTime()) / nMeasureLength;
            const int nAfter = (pSystem->GetEndTime() - nTime - nLength) / nMeasureLength;
            if (nBefore > 0) {
                pSystem->MakeMultiRest(pTransaction, nBefore);
                CMidiSystem* pNew = AppendSystemUndoable(pTransaction, pSystem->GetIndex() + 1);
                if (!pNew)
                    break;
                pSystem = pNew;
                // nTime now lies behind the shortened rest, so the result moves on to the system
                // just added.
                if (pResult && pResult->GetIndex() < pSystem->GetIndex())
                    pResult = pSystem;
            }
            pSystem->ClearMultiRest(pTransaction);
            if (nAfter > 0) {
                if (CMidiSystem* pAfter = AppendSystemUndoable(pTransaction, pSystem->GetIndex() + 1))
                    pAfter->MakeMultiRest(pTransaction, nAfter);
                break;
            }
        }
        CMidiSystem* pNext = pSystem->GetNext();
        if (!pNext) {
            if (nTime + nLength < pSystem->GetEndTime())
                break;
            pNext = AppendSystemUndoable(pTransaction, m_nSystemCount);
            if (!pNext || pNext == pSystem)
                break;
        }
        pSystem = pNext;
    }
    return pResult;
}

// --- times and positions ----------------------------------------------------------------

void CMidiPart::TimeToPosition(int nTime, int& nMeasure, int& nBeat, int& nTick) const
{
    nMeasure = 0;
    nBeat = 0;
    nTick = 0;
    CMidiSystem* pSystem = m_pFirstSystem;
    if (!pSystem)
        return;
    while (nTime >= pSystem->GetEndTime() && pSystem->m_pNext) {
        nMeasure += pSystem->GetMeasureCount();
        pSystem = pSystem->m_pNext;
    }
    int nOffset = nTime - pSystem->GetStartTime();
    const int nLength = pSystem->GetMeasureLength();
    if (nLength > 0 && nOffset >= nLength) {
        nMeasure += nOffset / nLength;
        nOffset %= nLength;
    }
    nBeat = pSystem->OffsetToBeat(nOffset, nTick);
}

// Reverse of TimeToPosition, with zero-based input. Each system uses up measures at its own
// length. A beat beyond the signature then turns into further measures. Negative input or a part
// without systems gives 0.
int CMidiPart::PositionToTime(int nMeasure, int nBeat, int nTick) const
{
    if (nMeasure < 0 || nBeat < 0 || nTick < 0 || !m_pFirstSystem)
        return 0;
    const CMidiSystem* pSystem = m_pFirstSystem;
    int nLeft = pSystem->GetMeasureCount();
    int nLength = pSystem->GetMeasureLength();
    int nNumerator = pSystem->GetNumerator();
    int nSum = 0;
    while (nMeasure > 0) {
        while (nLeft > 0 && nMeasure > 0) {
            --nMeasure;
            --nLeft;
            nSum += nLength;
        }
        // Carries surplus beats over one measure at a time, because the next measure may have
        // another signature. With one-measure systems of 4 beats, 480 ticks each, measure 1, beat
        // 5, tick 10 becomes one more measure and beat 1: 3840 + 480 + 10 = 4330.
        if (nMeasure == 0 && nBeat >= nNumerator && nNumerator > 0) {
            nBeat -= nNumerator;
            nMeasure = 1;
        }
        if (nMeasure == 0 && nLeft > 0)
            break;
        // Also reached when the measures are used up exactly at a system's end. The position then
        // lies in the next system, whose beat length must apply to the remaining beats.
        if (pSystem->m_pNext) {
            pSystem = pSystem->m_pNext;
            nLeft = pSystem->GetMeasureCount();
            nLength = pSystem->GetMeasureLength();
            nNumerator = pSystem->GetNumerator();
            continue;
        }
        // Past the last system its measure length goes on.
        for (;;) {
            nSum += nLength * nMeasure;
            if (nNumerator <= 0 || nBeat < nNumerator)
                break;
            // Here the signature no longer changes, so all surplus beats convert at once: beat 9
            // in a 4-beat measure becomes 2 measures and beat 1.
            nMeasure = nBeat / nNumerator;
            nBeat %= nNumerator;
        }
        break;
    }
    int nResult = nSum + nTick;
    if (nBeat > 0)
        nResult += nBeat * pSystem->GetTicksPerBeat();
    return nResult;
}

CString CMidiPart::FormatTime(int nTime) const
{
    CString strText;
    if (midipart::PlainTicksShown()) {
        strText.Format("%lu", static_cast<unsigned long>(static_cast<unsigned>(nTime)));
        return strText;
    }
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    TimeToPosition(nTime, nMeasure, nBeat, nTick);
    // Measure and beat are shown from 1, the tick from 0, so time 0 reads 1:1:0000.
    strText.Format("%u:%u:%04u", static_cast<unsigned>(nMeasure + 1), static_cast<unsigned>(nBeat + 1),
                   static_cast<unsigned>(nTick));
    return strText;
}

CString CMidiPart::FormatPosition(int nMeasure, int nBeat, int nTick) const
{
    if (midipart::PlainTicksShown())
        return FormatTime(PositionToTime(nMeasure, nBeat, nTick));
    CString strText;
    strText.Format("%u:%u:%04u", static_cast<unsigned>(nMeasure + 1), static_cast<unsigned>(nBeat + 1),
                   static_cast<unsigned>(nTick));
    return strText;
}

// Returns -1 for text it can't use, so callers must check for that before treating the result as a
// time.
int CMidiPart::ParseTime(const CString& strText) const
{
    const char* psz = strText.GetString();
    if (midipart::PlainTicksShown()) {
        char* pEnd = nullptr;
        const long nValue = std::strtol(psz, &pEnd, 10);
        // strtol gives 0 both for a real zero and for text without digits. Only "0" standing alone
        // passes as zero; empty text or letters give -1.
        if (nValue == 0 && (pEnd == psz || *pEnd != '\0'))
            return -1;
        return static_cast<int>(nValue);
    }
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    // Fields not found keep their 0. A missing measure or beat thus drops to -1 below and is
    // refused, while a missing tick is fine: "3:2" is valid, "3" is not.
    std::sscanf(psz, "%d:%d:%d", &nMeasure, &nBeat, &nTick);
    --nMeasure;
    --nBeat;
    if (nMeasure < 0 || nBeat < 0 || nTick < 0)
        return -1;
    return PositionToTime(nMeasure, nBeat, nTick);
}

// --- score link and names -----------------------------------------------------------------

IMidiScorePart* CMidiPart::GetScorePart() const
{
    return dynamic_cast<IMidiScorePart*>(GetScorePartner());
}

void CMidiPart::RepaginateScorePart()
{
    if (IMidiScorePart* pScorePart = GetScorePart())
        pScorePart->Repaginate();
}

SystemPlayOrder* CMidiPart::BuildPlayOrder()
{
    IMidiScorePart* pScorePart = GetScorePart();
    return pScorePart ? pScorePart->BuildPlayOrder() : nullptr;
}

// A linked score part's name takes precedence over the one stored here.
CString CMidiPart::GetName() const
{
    if (IMidiScorePart* pScorePart = GetScorePart())
        return pScorePart->GetName();
    return m_strName;
}

CString CMidiPart::GetDisplayName(bool bShort) const
{
    const CString strName = GetName();
    const unsigned nNumber = static_cast<unsigned>(m_nIndex + 1);
    CString strText;
    const bool bEmpty = strName.IsEmpty();
    // The format must match the arguments passed below: those for an empty name take only the
    // number, the others number and name.
    const CString strFormat = midipart::LoadText(bShort ? (bEmpty ? 24758 : 24759) : (bEmpty ? 24760 : 24761));
    if (bEmpty)
        strText.Format(strFormat.GetString(), nNumber);
    else
        strText.Format(strFormat.GetString(), nNumber, strName.GetString());
    return strText;
}

// --- instruments ------------------------------------------------------------------------------

CMidiProgramChange* CMidiPart::LastProgramChangeIn(const CMidiTrack* pTrack, int nTime, int nChannel,
                                                   int nPort) const
{
    if (!pTrack)
        return nullptr;
    for (CMidiTrackEvent* pEvent = pTrack->FindEventBefore(nTime + 1, MIDI_STATUS_PROGRAM, 0); pEvent;
         pEvent = pTrack->FindPreviousEvent(pEvent, MIDI_STATUS_PROGRAM, 0)) {
        auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
        CMidiInstrument* pInstrument = pProgram ? pProgram->GetInstrument() : nullptr;
        if (pInstrument && pInstrument->GetChannel() != nChannel && pInstrument->GetPort() != nPort)
            return pProgram;
    }
    return nullptr;
}

CMidiProgramChange* CMidiPart::FindProgramChangeBefore(int nTime, int nChannel, int nPort) const
{
    CMidiProgramChange* pBest = nullptr;
    for (CMidiTrack* pTrack : m_tracks) {
        CMidiProgramChange* pFound = LastProgramChangeIn(pTrack, nTime, nChannel, nPort);
        // The strict comparison keeps the track with the lower index when two program changes play
        // at the same time.
        if (pFound && (!pBest || pFound->GetPlayTime() > pBest->GetPlayTime()))
            pBest = pFound;
    }
    return pBest;
}

// The event's own track is asked first; only if it yields nothing does the search go over all
// tracks, so a program change in the same track wins even over a later one elsewhere.
CMidiInstrument* CMidiPart::FindInstrumentFor(const CMidiTrackEvent* pEvent, int nChannel, int nPort) const
{
    if (!pEvent)
        return nullptr;
    // An event outside any measure has no play time to ask for, so its played offset is used
    // instead.
    const int nTime = pEvent->GetMeasure() ? pEvent->GetPlayTime() : pEvent->GetPlayedOffset();
    CMidiProgramChange* pFound = nullptr;
    if (CMidiTrack* pTrack = pEvent->GetTrack())
        pFound = LastProgramChangeIn(pTrack, nTime, nChannel, nPort);
    if (!pFound)
        pFound = FindProgramChangeBefore(nTime, nChannel, nPort);
    return pFound ? pFound->GetInstrument() : nullptr;
}

// Replays all events of the part in time order and moves each channel event to the instrument of
// the latest program change for its port and channel. The event's own track is looked up first,
// then the whole part. Events with no earlier program change for their key keep their instrument.
void CMidiPart::ChangeChannel(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(midipart::kNameChangeChannel);
    struct Entry
    {
        CMidiTrackEvent* event;
        int time;
        size_t track;
    };
    // Events are gathered with their times before anything is changed, so the edits below do not
    // disturb the walk through the measures.
    std::vector<Entry> entries;
    for (size_t t = 0; t < m_tracks.size(); ++t) {
        for (CMidiMeasure* pMeasure = m_tracks[t]->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                entries.push_back({pEvent, pEvent->GetPlayTime(), t});
        }
    }
    // The stable sort keeps events of equal time in track order, and within a track in measure
    // order. A program change at the same time thus takes effect only for events gathered after
    // it.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    using Key = std::pair<int, int>;
    std::vector<std::map<Key, CMidiInstrument*>> trackTables(m_tracks.size());
    std::map<Key, CMidiInstrument*> partTable;
    for (const Entry& entry : entries) {
        auto* pChannelEvent = dynamic_cast<CMidiEvent*>(entry.event);
        CMidiInstrument* pOwn = pChannelEvent ? pChannelEvent->GetInstrument() : nullptr;
        if (!pOwn)
            continue;
        const Key key(pOwn->GetPort(), pOwn->GetChannel());
        if (entry.event->GetStatus() == MIDI_STATUS_PROGRAM) {
            // Both tables are updated: a program change on track 1 for port 0, channel 3 also
            // serves a later event on track 2 with that key, unless track 2 has had one of its
            // own.
            trackTables[entry.track][key] = pOwn;
            partTable[key] = pOwn;
            continue;
        }
        CMidiInstrument* pFound = nullptr;
        auto it = trackTables[entry.track].find(key);
        if (it != trackTables[entry.track].end()) {
            pFound = it->second;
        } else {
            auto partIt = partTable.find(key);
            if (partIt != partTable.end())
                pFound = partIt->second;
        }
        if (pFound && pFound != pOwn)
            pChannelEvent->ChangeInstrument(pTransaction, pFound);
    }
    pTransaction->End();
}

// --- styles and updates --------------------------------------------------------------------------

void CMidiPart::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    m_styles.AddStyle(pStyle);
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks)
        pTrack->AddStyle(pStyle);
}

void CMidiPart::RemoveStyle(int nKind)
{
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks)
        pTrack->RemoveStyle(nKind);
    m_styles.RemoveStyle(nKind);
}

void CMidiPart::ReapplyGroups()
{
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks)
        pTrack->ReapplyGroups();
}

void CMidiPart::SortEventsBy(int nMode)
{
    for (CMidiTrack* pTrack : m_tracks)
        pTrack->SortEventsBy(nMode);
}

void CMidiPart::ChangeDivision(int nOldDivision)
{
    // Systems are retimed first, so that the tracks spread their events over system times that
    // already follow the new division.
    if (m_pFirstSystem)
        m_pFirstSystem->Retime();
    const std::vector<CMidiTrack*> tracks = m_tracks;
    for (CMidiTrack* pTrack : tracks)
        pTrack->RedistributeEvents(nOldDivision);
}

void CMidiPart::StopForEdit()
{
    if (m_pMidi)
        m_pMidi->StopForEdit();
}

bool CMidiPart::HasSelection() const
{
    if (IsInRange())
        return true;
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const CMidiTrack* p) { return p->HasSelection(); });
}

bool CMidiPart::IsQueued(const CMidiMeasure* pMeasure) const
{
    return m_pendingSet.count(pMeasure) != 0;
}

// Enters a measure in three places: the set for quick lookup, the ordered list that the flush
// works through, and the batch of measures that the flush has yet to expand. A measure already
// queued is ignored, which also lets the flush loop come to an end.
void CMidiPart::QueueMeasure(CMidiMeasure* pMeasure)
{
    if (!pMeasure || IsQueued(pMeasure))
        return;
    m_pendingSet.insert(pMeasure);
    m_batch.push_front(pMeasure);
    // Into the set at the place the system order gives it: behind every
    // measure that goes before it. The set stays ordered, so when its last
    // measure goes before the new one, all do.
    if (m_pending.empty() || CompareMeasuresBySystem(m_pending.back(), pMeasure)) {
        m_pending.push_back(pMeasure);
        return;
    }
    auto it = m_pending.begin();
    while (it != m_pending.end() && CompareMeasuresBySystem(*it, pMeasure))
        ++it;
    m_pending.insert(it, pMeasure);
}

// Must be called before a measure is deleted, as the queues hold plain pointers. The unrendered
// set is cleared of it first, because a measure can wait there without being queued.
void CMidiPart::ForgetMeasure(CMidiMeasure* pMeasure)
{
    m_unrendered.erase(pMeasure);
    if (!pMeasure || !IsQueued(pMeasure))
        return;
    m_pendingSet.erase(pMeasure);
    m_pending.remove(pMeasure);
    m_batch.remove(pMeasure);
}

// Brings all queued measures up to date in stages: widen the queue, rebuild the tempo, sync each
// measure from the score, then render or note down what still has to be rendered. Does nothing
// when the queue is empty.
void CMidiPart::FlushPendingUpdates(bool bRender)
{
    // The calls below can lead back here; a nested flush would clear the queues that the outer one
    // is still using.
    if (m_bFlushing)
        return;
    // A measure refreshed by an earlier flush without rendering still has
    // to render its groups.
    if (bRender && !m_unrendered.empty()) {
        std::vector<CMidiMeasure*> unrendered(m_unrendered.begin(), m_unrendered.end());
        m_unrendered.clear();
        for (CMidiMeasure* pMeasure : unrendered)
            QueueMeasure(pMeasure);
    }
    if (m_pending.empty())
        return;
    m_bFlushing = true;
    while (!m_batch.empty()) {
        std::list<CMidiMeasure*> batch;
        // Measures queued during this round land in the emptied m_batch and get a round of their
        // own. It ends when a round adds nothing new.
        batch.swap(m_batch);
        for (CMidiMeasure* pMeasure : batch) {
            // The local batch is out of ForgetMeasure's reach, so a measure dropped in the
            // meantime is recognised by its absence from the set.
            if (!IsQueued(pMeasure))
                continue;
            if (bRender)
                CMidiMeasure::QueueUpdate(pMeasure, true);
            // A change anywhere in a system also refreshes that system's first measure.
            if (CMidiSystem* pSystem = pMeasure->GetSystem())
                QueueMeasure(pSystem->GetFirstMeasure());
        }
    }
    if (m_pMidi)
        m_pMidi->RebuildTempo();
    // Works from a snapshot, as syncing may change the list. Each pointer is looked up in the set
    // before use, so a forgotten measure is not touched.
    const std::vector<CMidiMeasure*> measures(m_pending.begin(), m_pending.end());
    bool bRetimed = false;
    for (CMidiMeasure* pMeasure : measures) {
        if (!IsQueued(pMeasure))
            continue;
        CMidiSystem* pSystem = pMeasure->GetSystem();
        // Retimes at most once per flush. The measures come in system order, so this happens at
        // the earliest system that qualifies, before its measure is synced.
        if (!bRetimed && pSystem && !pSystem->IsLengthFromTimeSignature() && pSystem->GetScoreSystem()) {
            pSystem->Retime();
            bRetimed = true;
        }
        pMeasure->SyncFromScore(false);
    }
    // Rendering waits until every measure has been synced, so that no group is rendered beside a
    // measure that is still out of date.
    if (bRender) {
        for (CMidiMeasure* pMeasure : measures) {
            if (IsQueued(pMeasure))
                pMeasure->RenderGroups();
        }
    } else {
        for (CMidiMeasure* pMeasure : measures) {
            // Remembered so that the next flush with bRender queues the measure again, even if
            // nothing else has changed by then.
            if (IsQueued(pMeasure))
                m_unrendered.insert(pMeasure);
        }
    }
    m_pending.clear();
    m_pendingSet.clear();
    m_batch.clear();
    m_bFlushing = false;
}

} // namespace bv
