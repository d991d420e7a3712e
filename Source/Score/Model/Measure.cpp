/*
 * Keeps the content of one staff in one bar: a list of chunks ordered by position, and links to
 * the clefs, dynamics and key signature in force, which may belong to other measures. Changes to
 * the list raise version counters, and the clef pass compares these to skip work while a layout
 * hold or memo is active. UpdateClefs and UpdateDynamics take what is in force at the start and
 * return what is in force at the end, so measures can be chained from left to right. Edits become
 * operations of a recording EditTransaction and are otherwise applied directly.
 */
#include "Score/Model/Measure.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/VisitingEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/MeasureEventList.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <utility>

namespace bv {

namespace measureimpl {

const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagClef = EnfTag("clef");
const std::uint32_t kTagMeta = EnfTag("meta");
const std::uint32_t kTagDyns = EnfTag("dyns");
const std::uint32_t kTagVisiting = EnfTag("vis~");

// The chunks whose order among themselves the held passes compare.
bool IsOrderedKind(const CMeasureChunk* pChunk)
{
    const std::uint32_t tag = pChunk->GetTag();
    return tag == kTagVert || tag == kTagClef || tag == kTagVisiting;
}

bool Matches(const CMeasureChunk* pChunk, std::uint32_t tag)
{
    // Tag 0 matches every chunk, so a search with 0 finds the nearest chunk of whatever kind.
    return tag == 0 || pChunk->GetTag() == tag;
}

} // namespace measureimpl

CMeasure::CMeasure(std::uint32_t id) : CScoreObject(EnfTag("meas"), id) {}

CMeasure::~CMeasure()
{
    std::vector<CMeasureChunk*> chunks;
    // The list is emptied before the deletes, so that code reading it meanwhile finds no chunk
    // instead of pointers to dead ones.
    chunks.swap(m_chunks);
    for (CMeasureChunk* pChunk : chunks)
        delete pChunk;
    SetClefChunk(nullptr);
    SetEndClefChunk(nullptr);
    if (CKeySignatureChunk* pKey = m_pKeySignature)
        pKey->RemoveMeasure(this, true, nullptr);
    SetDynamicChunk(nullptr);
    SetEndDynamicChunk(nullptr);
}

// --- life cycle ---------------------------------------------------------------------

void CMeasure::Attach(CSystem* pBar, CStaff* pStaff)
{
    if (!pBar || !pStaff)
        return;
    m_pStaff = pStaff;
    m_pSystem = pBar;
    // The measure is entered twice, in the bar by staff index and in the staff by bar index. Both
    // slots must name it for navigation in either direction, and Unlink clears both.
    pBar->SetMeasureSlot(pStaff->GetIndex(), this);
    pStaff->SetMeasureSlot(pBar->GetIndex(), this);
    m_bShown = false;
    // The bar to the left supplies the key signature and clef. A first bar, or one whose neighbour
    // has no measure on this staff, starts without these links.
    if (CSystem* pPrevious = pBar->GetPrevious()) {
        if (CMeasure* pBefore = pPrevious->GetMeasure(pStaff->GetIndex())) {
            if (CKeySignatureChunk* pKey = pBefore->GetKeySignatureChunk())
                pKey->AddMeasure(this);
            if (CClefChunk* pClef = pBefore->GetClefChunk()) {
                SetClefChunk(pClef);
                SetEndClefChunk(pClef);
            }
        }
    }
    // Ossia staves get no MIDI measure here, and neither does a staff without a MIDI track or a
    // bar without a MIDI system.
    if (!pStaff->IsOssia()) {
        CMidiSystem* pMidiSystem = pBar->GetMidiSystem();
        if (pMidiSystem && pStaff->GetMidiTrack())
            CreateMidiMeasure(pMidiSystem);
    }
}

void CMeasure::BindToSystem(CSystem* pBar, bool bShown)
{
    // Sets only the measure's own side of the link; unlike Attach, it enters no slot in the bar or
    // staff.
    m_pSystem = pBar;
    m_bShown = bShown;
}

void CMeasure::Unlink(ReleasedList* pReleased)
{
    if (m_pSystem && m_pStaff) {
        const int nStaffIndex = m_pStaff->GetIndex();
        const int nBarIndex = m_pSystem->GetIndex();
        // A slot is cleared only while it still names this measure, so that another measure put
        // there in the meantime keeps its place.
        if (m_pSystem->GetMeasure(nStaffIndex) == this)
            m_pSystem->SetMeasureSlot(nStaffIndex, nullptr);
        if (m_pStaff->GetMeasure(nBarIndex) == this)
            m_pStaff->SetMeasureSlot(nBarIndex, nullptr);
    }
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure()) {
        if (CMidiTrack* pTrack = pMidiMeasure->GetTrack())
            pTrack->RemoveMeasure(pMidiMeasure, false, true);
    }
    // The object ends in this call, so no member may be read after it.
    ReleaseFromBar(pReleased);
}

void CMeasure::ReleaseFromBar(ReleasedList* pReleased)
{
    if (m_pSystem) {
        // The index is negative when the bar no longer lists the measure, for instance after
        // Unlink has cleared its slot; there is then nothing to take out.
        const int nIndex = m_pSystem->IndexOfMeasure(this);
        if (nIndex >= 0)
            m_pSystem->TakeMeasure(nIndex);
    }
    SetClefChunk(nullptr);
    SetEndClefChunk(nullptr);
    if (CKeySignatureChunk* pKey = m_pKeySignature)
        pKey->RemoveMeasure(this, true, pReleased);
    // A MIDI measure in a track has to be taken out through that track; one without a track is
    // deleted directly.
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure()) {
        if (CMidiTrack* pTrack = pMidiMeasure->GetTrack())
            pTrack->RemoveMeasure(pMidiMeasure, false, true);
        else
            delete pMidiMeasure;
    }
    if (pReleased)
        pReleased->push_back(this);
    delete this;
}

CMidiMeasure* CMeasure::CreateMidiMeasure(CMidiSystem* pMidiSystem)
{
    // A measure mirrored already (its track was built with it) keeps its own.
    if (CMidiMeasure* pOwn = GetMidiMeasure())
        return pOwn;
    CMidiTrack* pTrack = m_pStaff ? m_pStaff->GetMidiTrack() : nullptr;
    if (!pTrack || !pMidiSystem || !m_pSystem)
        return nullptr;
    CMidi* pMidi = pTrack->GetMidi();
    // The position is limited to the end of the track: bar index 12 in a track of 8 measures gives
    // 8, which appends.
    const int nPosition = std::clamp(m_pSystem->GetIndex(), 0, pTrack->GetMeasureCount());
    // The track's unlinked measure of that system (a track built before its
    // staff's measures fills every system) is taken over.
    CMidiMeasure* pMidiMeasure = pTrack->GetMeasure(nPosition);
    // A new MIDI measure is needed when the track has none at this position, when the one there
    // belongs to another system, or when it is already the partner of a score measure.
    if (!pMidiMeasure || pMidiMeasure->GetSystem() != pMidiSystem || pMidiMeasure->GetScorePartner()) {
        pMidiMeasure = new CMidiMeasure(pMidi ? pMidi->NextObjectId() : 0);
        // A failed insertion leaves the new MIDI measure with no owner, so it is deleted before
        // the method gives up.
        if (!pTrack->InsertMeasure(nPosition, pMidiMeasure, pMidiSystem)) {
            delete pMidiMeasure;
            return nullptr;
        }
    }
    // The partner link is set before the flags, key and events are carried over, so that
    // GetMidiMeasure already answers it during the synchronisation.
    SetMidiPartner(pMidiMeasure);
    pMidiMeasure->SetRepeatLastFlag(m_bRepeatLast);
    if (m_pKeySignature)
        pMidiMeasure->SetKeySignature(m_pKeySignature->GetMidiKey(), 0);
    GetScoreToMidiConversion().SyncMeasure(this, pMidiMeasure);
    return pMidiMeasure;
}

// --- the chunk list -------------------------------------------------------------------

bool CMeasure::AddChunk(CMeasureChunk* pChunk)
{
    if (!pChunk)
        return false;
    // SetMeasure gets the first say. Only when it answers false does this method list the chunk,
    // sort and update the bar itself.
    if (!pChunk->SetMeasure(this)) {
        // A chunk already in the list is not entered twice, but the sort still runs, because its
        // position may have changed.
        if (std::find(m_chunks.begin(), m_chunks.end(), pChunk) == m_chunks.end()) {
            m_chunks.push_back(pChunk);
            ++m_nChunksVersion;
            ++m_nEventOrderVersion;
        }
        SortChunks();
        if (m_pSystem)
            m_pSystem->UpdateLayout();
    }
    return true;
}

bool CMeasure::RemoveChunk(CMeasureChunk* pChunk, bool bDeleteChunk, ReleasedList* pReleased)
{
    if (!pChunk)
        return false;
    // When the chunk's own detaching succeeds the work is done; the rest handles a chunk that
    // answers false but is still in the list.
    if (pChunk->DetachMeasure(this, bDeleteChunk, pReleased))
        return true;
    // Only a chunk of this list is taken out (and deleted).
    if (std::find(m_chunks.begin(), m_chunks.end(), pChunk) == m_chunks.end())
        return true;
    EraseChunk(pChunk);
    // The tag is read while the chunk still exists. A removed clef may have been in force in later
    // measures, so the staff carries its clefs anew.
    if (pChunk->GetTag() == measureimpl::kTagClef && m_pStaff)
        m_pStaff->CarryClefs();
    if (m_pSystem)
        m_pSystem->UpdateLayout();
    if (pReleased)
        pReleased->push_back(pChunk);
    if (bDeleteChunk)
        delete pChunk;
    return true;
}

void CMeasure::EraseChunk(CMeasureChunk* pChunk)
{
    // Takes the pointer out of the list and nothing more: the chunk is neither told nor deleted.
    // Both counters rise whatever its kind, so kept orders and the clef cache are checked again.
    m_chunks.erase(std::remove(m_chunks.begin(), m_chunks.end(), pChunk), m_chunks.end());
    ++m_nChunksVersion;
    ++m_nEventOrderVersion;
}

void CMeasure::SortChunks()
{
    const auto byPosition = [](const CMeasureChunk* a, const CMeasureChunk* b) {
        // The strict comparison leaves chunks at equal positions in the order in which they were
        // listed.
        return a->GetPosition() < b->GetPosition();
    };
    // A list already in order returns here without raising a counter, so what was remembered about
    // it stays valid.
    const auto firstOut = std::is_sorted_until(m_chunks.begin(), m_chunks.end(), byPosition);
    if (firstOut == m_chunks.end())
        return;
    // A stable order is unique: a bar's short list, mostly in order after
    // one move, takes an insertion sort without the merge sort's buffer.
    constexpr std::size_t kInsertionSortLimit = 64;
    bool bEventOrderChanged = false;
    if (m_chunks.size() <= kInsertionSortLimit) {
        // Everything before firstOut is in order, so the insertion starts there. With positions 0,
        // 480, 240 the 480 moves one place right and 240 fills the hole.
        for (auto it = firstOut; it != m_chunks.end(); ++it) {
            CMeasureChunk* pChunk = *it;
            const bool bOrdered = measureimpl::IsOrderedKind(pChunk);
            auto hole = it;
            for (; hole != m_chunks.begin() && byPosition(pChunk, *(hole - 1)); --hole) {
                // Two events, clefs or visiting events passing each other is what a later clef
                // pass would notice; another chunk passing them changes only the general version.
                if (bOrdered && !bEventOrderChanged && measureimpl::IsOrderedKind(*(hole - 1)))
                    bEventOrderChanged = true;
                *hole = *(hole - 1);
            }
            *hole = pChunk;
        }
    } else {
        std::stable_sort(m_chunks.begin(), m_chunks.end(), byPosition);
        // The library sort does not report which chunks passed each other, so a change is assumed.
        // At worst an order that still holds is compared once more.
        bEventOrderChanged = true;
    }
    ++m_nChunksVersion;
    if (bEventOrderChanged)
        ++m_nEventOrderVersion;
}

void CMeasure::HandChunksTo(CMeasure* pOther)
{
    if (!pOther || pOther == this)
        return;
    // The walk uses a copy, so a SetMeasure that edits m_chunks cannot disturb it.
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks)
        pChunk->SetMeasure(pOther);
    m_chunks.clear();
    ++m_nChunksVersion;
    ++m_nEventOrderVersion;
}

void CMeasure::CollectObjects(std::vector<CScoreObject*>& objects)
{
    for (CMeasureChunk* pChunk : m_chunks)
        objects.push_back(pChunk);
    objects.push_back(this);
}

void CMeasure::CollectVerticalEvents(std::vector<CMeasureChunk*>& events) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == measureimpl::kTagVert)
            events.push_back(pChunk);
    }
}

void CMeasure::CountChunkTags(std::map<std::uint32_t, int>& counts) const
{
    for (const CMeasureChunk* pChunk : m_chunks)
        ++counts[pChunk->GetTag()];
    // A key signature can serve many measures but is counted only where it starts, so one that
    // covers eight measures adds 1 to the total, not 8.
    if (m_pKeySignature && m_pKeySignature->StartsIn(this))
        ++counts[EnfTag("kysg")];
}

bool CMeasure::HasChunkWithTag(std::uint32_t tag) const
{
    return FindChunkByTag(tag) != nullptr;
}

int CMeasure::CountVerticalEvents() const
{
    return static_cast<int>(std::count_if(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* p) {
        return p->GetTag() == measureimpl::kTagVert;
    }));
}

bool CMeasure::HasClefChunk() const
{
    // The answer is cached. Adding or erasing a chunk raises the event order version, while a sort
    // that moves only other chunks leaves it alone and the cache stays usable.
    if (m_nClefCountSize != m_chunks.size() || m_nClefCountVersion != m_nEventOrderVersion) {
        m_bHasClefChunk = std::any_of(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* p) {
            return p->GetTag() == measureimpl::kTagClef;
        });
        m_nClefCountSize = m_chunks.size();
        m_nClefCountVersion = m_nEventOrderVersion;
    }
    return m_bHasClefChunk;
}

bool CMeasure::IsEmpty() const
{
    // A measure without chunks is empty, and so is one that holds only clefs, meta chunks and the
    // starts or ends of long elements.
    return std::all_of(m_chunks.begin(), m_chunks.end(), [](const CMeasureChunk* p) {
        return p->GetTag() == measureimpl::kTagClef || p->GetTag() == measureimpl::kTagMeta || p->IsLongStart()
            || p->IsLongEnd();
    });
}

// --- lookups ------------------------------------------------------------------------------

CChunk* CMeasure::FindChunkById(std::uint32_t nId) const
{
    // The key signature is tried first, although it is not in the chunk list and may have started
    // in an earlier measure.
    if (m_pKeySignature && m_pKeySignature->GetId() == nId)
        return m_pKeySignature;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetId() == nId)
            return pChunk;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindChunkByTag(std::uint32_t tag) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (measureimpl::Matches(pChunk, tag))
            return pChunk;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindLastChunkByTag(std::uint32_t tag) const
{
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
        if (measureimpl::Matches(*it, tag))
            return *it;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindChunkAfter(const CMeasureChunk* pChunk, std::uint32_t tag) const
{
    auto it = m_chunks.begin();
    // Null searches from the front. A chunk that is not in the list gives null instead of
    // restarting the search, and the given chunk itself is never the answer.
    if (pChunk) {
        it = std::find(m_chunks.begin(), m_chunks.end(), pChunk);
        if (it == m_chunks.end())
            return nullptr;
        ++it;
    }
    for (; it != m_chunks.end(); ++it) {
        if (measureimpl::Matches(*it, tag))
            return *it;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindChunkBefore(const CMeasureChunk* pChunk, std::uint32_t tag) const
{
    auto end = m_chunks.end();
    // Null searches from the back of the list; a chunk that is not in the list gives null.
    if (pChunk) {
        end = std::find(m_chunks.begin(), m_chunks.end(), pChunk);
        if (end == m_chunks.end())
            return nullptr;
    }
    for (auto it = end; it != m_chunks.begin();) {
        // The step back comes before the read, because the starting iterator is either the end of
        // the list or the excluded chunk.
        --it;
        if (measureimpl::Matches(*it, tag))
            return *it;
    }
    return nullptr;
}

CMeasureChunk* CMeasure::FindChunkByTagSkippingClefs(std::uint32_t tag) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        // With tag 0 this gives the first chunk that is not a clef; asked for the clef tag itself,
        // it finds nothing.
        if (pChunk->GetTag() != measureimpl::kTagClef && measureimpl::Matches(pChunk, tag))
            return pChunk;
    }
    return nullptr;
}

CClefChunk* CMeasure::FindLeadingClef() const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        // Of several clefs at position 0 the first is answered, whereas UpdateClefs links the last
        // of them as the start clef.
        if (pChunk->GetTag() == measureimpl::kTagClef && pChunk->GetPosition() == 0)
            return static_cast<CClefChunk*>(pChunk);
    }
    return nullptr;
}

CClefChunk* CMeasure::GetClefAt(std::int32_t nPosition) const
{
    CClefChunk* pClef = m_pClefAtStart;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == measureimpl::kTagClef)
            pClef = static_cast<CClefChunk*>(pChunk);
        if (pChunk->GetPosition() > nPosition)
            break;
    }
    return pClef;
}

// --- navigation ---------------------------------------------------------------------------

int CMeasure::GetStaffIndex() const
{
    if (m_pStaff)
        return m_pStaff->GetIndex();
    // Without a staff the bar is searched for the measure; -1 means that neither knows it, and the
    // navigation methods then answer null.
    return m_pSystem ? m_pSystem->IndexOfMeasure(this) : -1;
}

CMeasure* CMeasure::GetNextMeasure() const
{
    const int nIndex = GetStaffIndex();
    if (nIndex < 0 || !m_pSystem)
        return nullptr;
    CSystem* pNext = m_pSystem->GetNext();
    return pNext ? pNext->GetMeasure(nIndex) : nullptr;
}

CMeasure* CMeasure::GetPreviousMeasure() const
{
    const int nIndex = GetStaffIndex();
    if (nIndex < 0 || !m_pSystem)
        return nullptr;
    CSystem* pPrevious = m_pSystem->GetPrevious();
    return pPrevious ? pPrevious->GetMeasure(nIndex) : nullptr;
}

CMeasure* CMeasure::GetMeasureBelow(bool bSkipHidden) const
{
    return m_pSystem ? m_pSystem->GetMeasureBelow(this, bSkipHidden) : nullptr;
}

CMeasure* CMeasure::GetMeasureAbove(bool bSkipHidden) const
{
    return m_pSystem ? m_pSystem->GetMeasureAbove(this, bSkipHidden) : nullptr;
}

int CMeasure::GetIndex() const
{
    if (m_pStaff)
        return m_pStaff->IndexOfMeasure(this);
    return GetStaffIndex();
}

CScore* CMeasure::GetScore() const
{
    return m_pSystem ? m_pSystem->GetScore() : nullptr;
}

CSystemManager* CMeasure::GetSystemManager() const
{
    return m_pSystem ? m_pSystem->GetManager() : nullptr;
}

CTimeSignatureChunk* CMeasure::GetTimeSignature() const
{
    return m_pSystem ? m_pSystem->GetTimeSignature() : nullptr;
}

std::int32_t CMeasure::GetSystemWidth() const
{
    return m_pSystem ? m_pSystem->GetJustifiedWidth() : 0;
}

std::int32_t CMeasure::XToRelative(std::int32_t x) const
{
    const std::int64_t nWidth = GetSystemWidth();
    // A bar without width, or no bar at all, would otherwise cause a division by zero.
    if (nWidth == 0)
        return 0;
    // The bar's width counts as 0x8000 parts. With a width of 2000, a left edge of 500 and x =
    // 1500, 1000 * 32768 / 2000 gives 16384, the middle. The product needs 64 bits, and points
    // outside the bar give negative values or values above 0x8000.
    const std::int64_t n = (std::int64_t(x) - m_nDrawX) * 0x8000 / nWidth;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

std::int32_t CMeasure::GetSystemNominalWidth() const
{
    return m_pSystem ? m_pSystem->GetNominalWidth() : 0;
}

std::int32_t CMeasure::GetSystemLeftPadding() const
{
    return m_pSystem ? m_pSystem->GetStartReserve() : 0;
}

std::int32_t CMeasure::GetSystemUsableWidth() const
{
    // With a justified width of 2000, 300 reserved at the start and 100 at the end, 1600 remain.
    // Reserves larger than the width give a negative result.
    return m_pSystem ? m_pSystem->GetJustifiedWidth() - m_pSystem->GetStartReserve() - m_pSystem->GetEndReserve() : 0;
}

CBarlineChunk* CMeasure::GetBarline(bool bAtStart) const
{
    if (!m_pSystem)
        return nullptr;
    return bAtStart ? m_pSystem->GetBeginBarline() : m_pSystem->GetEndBarline();
}

CMidiMeasure* CMeasure::GetMidiMeasure() const
{
    return dynamic_cast<CMidiMeasure*>(GetMidiPartner());
}

UINT* CMeasure::GetIdCounter() const
{
    CSystemManager* pManager = GetSystemManager();
    return pManager ? pManager->GetIdCounter() : nullptr;
}

bool CMeasure::IsOssiaStaff() const
{
    return m_pStaff && m_pStaff->IsOssia();
}

bool CMeasure::IsTablatureStaff() const
{
    return m_pStaff && m_pStaff->IsTablature();
}

int CMeasure::CountOssiasAbove() const
{
    return m_pStaff ? m_pStaff->CountOssiasAbove() : 0;
}

int CMeasure::CountOssiasBelow() const
{
    return m_pStaff ? m_pStaff->CountOssiasBelow() : 0;
}

// --- clef, key signature and dynamic links -------------------------------------------------

void CMeasure::SetClefChunk(CClefChunk* pClef)
{
    // Setting the same clef again changes nothing, so the clef is not made to drop and re-enter
    // the measure.
    if (pClef == m_pClefAtStart)
        return;
    // The link has two sides: the old clef forgets the measure and the new one enters it. The
    // second argument is 0 for the start link and 1 for the end link, so one clef can hold the
    // measure in both roles.
    if (CClefChunk* pOld = m_pClefAtStart)
        pOld->RemoveMeasure(this, 0);
    m_pClefAtStart = pClef;
    if (pClef)
        pClef->AddMeasure(this, 0);
}

void CMeasure::SetEndClefChunk(CClefChunk* pClef)
{
    if (pClef == m_pClefAtEnd)
        return;
    if (CClefChunk* pOld = m_pClefAtEnd)
        pOld->RemoveMeasure(this, 1);
    m_pClefAtEnd = pClef;
    if (pClef)
        pClef->AddMeasure(this, 1);
}

void CMeasure::SetDynamicChunk(CDynaSymbolChunk* pDynamic)
{
    if (pDynamic == m_pDynamicAtStart)
        return;
    if (CDynaSymbolChunk* pOld = m_pDynamicAtStart)
        pOld->RemoveMeasure(this, 0);
    m_pDynamicAtStart = pDynamic;
    if (pDynamic)
        pDynamic->AddMeasure(this, 0);
}

void CMeasure::SetEndDynamicChunk(CDynaSymbolChunk* pDynamic)
{
    if (pDynamic == m_pDynamicAtEnd)
        return;
    if (CDynaSymbolChunk* pOld = m_pDynamicAtEnd)
        pOld->RemoveMeasure(this, 1);
    m_pDynamicAtEnd = pDynamic;
    if (pDynamic)
        pDynamic->AddMeasure(this, 1);
}

void CMeasure::SetKeySignatureChunk(CKeySignatureChunk* pKey)
{
    CKeySignatureChunk* pOld = m_pKeySignature;
    // Unlike the clef setter, this does not enter the measure in the new key, and null clears the
    // pointer without telling the old key. Code that links a measure to a key goes through the
    // key's AddMeasure, as Attach does.
    if (pOld && pKey && pOld != pKey)
        pOld->RemoveMeasure(this, false, nullptr);
    m_pKeySignature = pKey;
}

CClefChunk* CMeasure::UpdateClefs(CClefChunk* pStartClef)
{
    SetClefChunk(pStartClef);
    CClefChunk* pLast = pStartClef;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != measureimpl::kTagClef)
            continue;
        auto* pClef = static_cast<CClefChunk*>(pChunk);
        // A clef at the very start replaces the one carried in. With treble carried in, bass at 0
        // and alto at 480, the start link becomes bass and the end link alto.
        if (pClef->GetPosition() == 0)
            SetClefChunk(pClef);
        pLast = pClef;
    }
    if (pLast)
        SetEndClefChunk(pLast);
    // The pass runs after both links are set, so that it does not read a clef from before this
    // update.
    ApplyClefs();
    return m_pClefAtEnd;
}

CDynaSymbolChunk* CMeasure::UpdateDynamics(CDynaSymbolChunk* pStartDynamic)
{
    // The start link keeps the dynamic carried in even when the measure has its own symbol at
    // position 0; ApplyDynamics switches over when it meets that symbol.
    SetDynamicChunk(pStartDynamic);
    auto* pLast = static_cast<CDynaSymbolChunk*>(FindLastChunkByTag(measureimpl::kTagDyns));
    SetEndDynamicChunk(pLast ? pLast : pStartDynamic);
    ApplyDynamics();
    return m_pDynamicAtEnd;
}

namespace measureimpl {

// Raised whenever what a clef pass reads may have changed.
thread_local std::uint64_t t_nClefEpoch = 1;
// Counts nested pauses; the memos are used only at 0. Like the epoch it is kept per thread, so a
// pause on one thread does not affect another.
thread_local int t_nClefMemoPauses = 0;

} // namespace measureimpl

void CMeasure::ForgetClefPasses()
{
    // One increment makes the clef memos of all measures on this thread out of date without
    // visiting them.
    ++measureimpl::t_nClefEpoch;
}

void CMeasure::PauseClefMemos(bool bPause)
{
    // Calls must come in pairs: a pause that is never lifted keeps the memos unused on this thread
    // from then on.
    measureimpl::t_nClefMemoPauses += bPause ? 1 : -1;
}

void CMeasure::ApplyClefs()
{
    if (m_nLayoutHolds > 0) {
        // The order is compared first even when no pass has run yet, because the call also stores
        // it for the next comparison. A repeated pass over the same order is only noted, and the
        // end of the hold makes up for it.
        if (KeepHeldOrder(m_heldClefsOrder, true) && m_bHeldClefsRun) {
            m_bClefsSkipped = true;
            return;
        }
        m_bHeldClefsRun = true;
        m_bClefsSkipped = false;
        ++m_nHeldClefRuns;
    } else if (m_nClefMemos > 0 && measureimpl::t_nClefMemoPauses == 0) {
        // The same clefs, events and voices as the last pass of the layout
        // give the same result: only its MIDI updates are asked for again.
        const bool bSameOrder = KeepHeldOrder(m_memoClefsOrder, true);
        // The order was brought up to date above even if the epoch has moved on, so the next call
        // compares against the present list.
        if (bSameOrder && m_nClefMemoEpoch == measureimpl::t_nClefEpoch) {
            QueueMeasureAccidentalUpdates(*this);
            return;
        }
        // The epoch is stored before the pass runs. If it is raised during the pass, the memo
        // counts as out of date at the next call.
        m_nClefMemoEpoch = measureimpl::t_nClefEpoch;
    }
    ApplyMeasureAccidentals(*this);
}

bool CMeasure::AppliesClefsAlone() const
{
    // Answers true only when the clef pass depends on nothing beyond this measure. Active holds,
    // memos or a MIDI partner already rule that out, before the chunks are looked at.
    if (m_nLayoutHolds > 0 || m_nClefMemos > 0 || GetMidiMeasure())
        return false;
    // The pass reads the events of these two tags only.
    static const std::uint32_t kTagVisiting = EnfTag("vis~");
    for (CMeasureChunk* pChunk : m_chunks) {
        const std::uint32_t tag = pChunk->GetTag();
        if (tag == kTagVisiting)
            return false;
        if (tag != measureimpl::kTagVert)
            continue;
        const CVerticalEventChunk* pEvent = ChunkCast<CVerticalEventChunk>(pChunk);
        // A chunk tagged as a vertical event can be of another class. A visiting one ties the
        // measure to another staff; the rest are passed over.
        if (!pEvent) {
            if (ChunkCast<CVisitingVe>(pChunk))
                return false;
            continue;
        }
        if (pEvent->FindVisitingEvent(kStaffCodeAbove) || pEvent->FindVisitingEvent(kStaffCodeBelow))
            return false;
        for (int i = 0; i < kVoiceSlots; ++i) {
            const CStemChunk* pStem = ChunkCast<CStemChunk>(pEvent->GetVoiceChunk(i));
            // An empty voice slot, or one holding something other than a stem, has no notes to
            // check.
            if (!pStem)
                continue;
            for (const CNoteChunk* pNote : pStem->GetNotes()) {
                const std::int32_t nCode = pNote->GetStaffCode();
                // A single note placed on the staff above or below is enough to involve a
                // neighbouring measure.
                if (nCode == kStaffCodeAbove || nCode == kStaffCodeBelow)
                    return false;
            }
        }
    }
    return true;
}

bool CMeasure::KeepHeldOrder(HeldOrder& held, bool bClefs) const
{
    // Nothing was added, taken out or sorted since the order was kept.
    if (held.size == m_chunks.size() && held.version == m_nChunksVersion)
        return true;
    // Sorted anew without an event, clef or visiting event passing another:
    // the kept order still holds.
    if (held.size == m_chunks.size() && held.eventOrderVersion == m_nEventOrderVersion) {
        // The version is brought forward so that the next call already succeeds at the first,
        // cheaper test.
        held.version = m_nChunksVersion;
        return true;
    }
    // The counters cannot settle it, so the relevant chunks are compared one by one. The counters
    // are stored first, since whichever way this ends, the kept order matches the present list.
    held.size = m_chunks.size();
    held.version = m_nChunksVersion;
    held.eventOrderVersion = m_nEventOrderVersion;
    std::vector<CMeasureChunk*>& kept = held.chunks;
    const auto counts = [bClefs](const CMeasureChunk* pChunk) {
        const std::uint32_t tag = pChunk->GetTag();
        // Vertical events count in both uses of the method; clefs and visiting events count only
        // for the clef pass.
        return tag == measureimpl::kTagVert ||
               (bClefs && (tag == measureimpl::kTagClef || tag == measureimpl::kTagVisiting));
    };
    std::size_t n = 0;
    bool bSame = true;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (!counts(pChunk))
            continue;
        if (n >= kept.size() || kept[n] != pChunk)
            bSame = false;
        ++n;
    }
    // The count catches a kept list that is longer: with a, b, c kept and a, b present, each
    // comparison succeeds but 2 differs from 3.
    if (bSame && n == kept.size())
        return true;
    kept.clear();
    std::copy_if(m_chunks.begin(), m_chunks.end(), std::back_inserter(kept), counts);
    return false;
}

CMeasure::TimingHold::TimingHold(std::vector<CMeasure*> measures) : m_measures(std::move(measures))
{
    m_outer.reserve(m_measures.size());
    for (CMeasure* pMeasure : m_measures) {
        // Null measures also get an entry, so that m_outer and m_measures keep matching indices
        // for the destructor.
        m_outer.push_back(pMeasure ? pMeasure->m_pTimingHold : nullptr);
        if (pMeasure) {
            ++pMeasure->m_nTimingHolds;
            pMeasure->m_pTimingHold = this;
        }
    }
}

CMeasure::TimingHold::~TimingHold()
{
    // The pointers are restored from the back. If a measure was passed twice, its second entry
    // names this hold as the outer one, and only the first entry holds the true outer hold, so
    // that one must be written last.
    for (std::size_t i = m_measures.size(); i-- > 0;) {
        if (CMeasure* pMeasure = m_measures[i])
            pMeasure->m_pTimingHold = m_outer[i];
    }
    // A second loop, so that no measure still points to this dying hold when the first layout
    // update runs.
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure)
            continue;
        if (--pMeasure->m_nTimingHolds > 0) {
            // Still due under the hold outside this one.
            if (pMeasure->m_bTimingDue && pMeasure->m_pTimingHold)
                pMeasure->m_pTimingHold->m_due.push_back(pMeasure);
            continue;
        }
        if (!pMeasure->m_bTimingDue)
            continue;
        // The flag is cleared before the update, so that a request made during it is not wiped out
        // afterwards.
        pMeasure->m_bTimingDue = false;
        pMeasure->UpdateLayout(false);
    }
}

void CMeasure::TimingHold::RunDue()
{
    std::vector<CMeasure*> due;
    // The list is swapped out first, so that measures added while the updates run go into a fresh
    // list instead of disturbing this loop.
    due.swap(m_due);
    for (CMeasure* pMeasure : due) {
        // A measure may be listed more than once; the flag lets only its first entry run.
        if (!pMeasure->m_bTimingDue)
            continue;
        pMeasure->m_bTimingDue = false;
        // The hold count is set to 0 for the call, so that UpdateLayout finds no timing hold on
        // the measure, and is put back afterwards so that the outer holds still unwind correctly.
        const int nHolds = std::exchange(pMeasure->m_nTimingHolds, 0);
        pMeasure->UpdateLayout(false);
        pMeasure->m_nTimingHolds = nHolds;
    }
}

void CMeasure::TimingHold::Suspend(bool bSuspend)
{
    // Updates due so far run before the suspension starts; lifting it runs nothing.
    if (bSuspend)
        RunDue();
    m_bSuspended = bSuspend;
}

void CMeasure::TimingHold::DropDue()
{
    // Clearing the list alone is not enough, because the destructor goes by the flag and would
    // still run the update.
    for (CMeasure* pMeasure : m_due)
        pMeasure->m_bTimingDue = false;
    m_due.clear();
}

CMeasure::LayoutHold::LayoutHold(CMeasure* pMeasure) : m_pMeasure(pMeasure)
{
    if (m_pMeasure)
        ++m_pMeasure->m_nLayoutHolds;
}

CMeasure::LayoutHold::~LayoutHold()
{
    // Holds can be nested; only the last one to end clears the state and makes up for the skipped
    // passes.
    if (!m_pMeasure || --m_pMeasure->m_nLayoutHolds > 0)
        return;
    CMeasure& measure = *m_pMeasure;
    // The held state is forgotten, so that the next hold begins with a full pass instead of
    // relying on an order kept by this one.
    measure.m_bHeldClefsRun = false;
    measure.m_bHeldTimingRun = false;
    measure.m_heldClefsOrder.Forget();
    measure.m_heldTimingOrder.Forget();
    // The hold count is 0 by now, so this call is no longer skipped as held. Clefs come before
    // timing, and each flag is cleared before its pass.
    if (measure.m_bClefsSkipped) {
        measure.m_bClefsSkipped = false;
        measure.ApplyClefs();
    }
    if (measure.m_bTimingSkipped) {
        measure.m_bTimingSkipped = false;
        measure.UpdateLayout(false);
    }
}

void CMeasure::ApplyDynamics()
{
    const std::uint32_t tagVert = EnfTag("vert");
    // The walk relies on the list being in order. Events before the first dynamic symbol get the
    // dynamic carried in, which may be null, and later events get the last symbol passed.
    CDynaSymbolChunk* pRunning = m_pDynamicAtStart;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == measureimpl::kTagDyns) {
            if (auto* pSymbol = dynamic_cast<CDynaSymbolChunk*>(pChunk))
                pRunning = pSymbol;
        } else if (pChunk->GetTag() == tagVert) {
            // A vertical event answers without a cross cast.
            IDynamicInForce* pEvent = pChunk->CastToVerticalEvent();
            if (!pEvent)
                pEvent = dynamic_cast<IDynamicInForce*>(pChunk);
            if (pEvent)
                pEvent->SetDynamic(pRunning);
        }
    }
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        CMidiMeasure::QueueUpdate(pMidiMeasure, false);
}

CClefChunk* CMeasure::InsertClef(const CClefChunk* pTemplate, std::uint32_t nId)
{
    auto* pClef = new CClefChunk(nId);
    pClef->ApplyKind(pTemplate ? pTemplate->GetKind() : kClefTreble);
    // The position is set before the clef joins the measure, so it already stands at the start
    // when it is listed.
    pClef->StorePosition(0);
    pClef->SetMeasure(this);
    SetClefChunk(pClef);
    CClefChunk* pLast = pClef;
    // Clefs the measure already had are taken into account again: a later one becomes the end
    // clef, and another at position 0 can take over the start link.
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != measureimpl::kTagClef)
            continue;
        if (pChunk->GetPosition() == 0)
            SetClefChunk(static_cast<CClefChunk*>(pChunk));
        pLast = static_cast<CClefChunk*>(pChunk);
    }
    SetEndClefChunk(pLast);
    ApplyClefs();
    return pClef;
}

void CMeasure::RemoveRedundantClefs(EditTransaction* pTransaction)
{
    CMeasure* pPrevious = GetPreviousMeasure();
    CClefChunk* pReference = pPrevious ? pPrevious->GetEndClefChunk() : nullptr;
    std::size_t i = 0;
    // An index is used and the size read anew on each turn, because Delete shortens the list and
    // would invalidate iterators.
    while (i < m_chunks.size()) {
        CMeasureChunk* pChunk = m_chunks[i];
        if (pChunk->GetTag() != measureimpl::kTagClef) {
            ++i;
            continue;
        }
        auto* pClef = static_cast<CClefChunk*>(pChunk);
        // Only a clef at position 0 can be redundant. After a treble clef in the previous measure,
        // treble at 0 is deleted, while bass at 480 and a second bass at 960 both stay.
        if (pReference && pClef != pReference && pClef->GetKind() == pReference->GetKind()
            && pClef->GetPosition() == 0) {
            pClef->Delete(pTransaction);
            // The walk goes on after the deleted clef, which has left the list.
            if (i < m_chunks.size() && m_chunks[i] == pChunk)
                ++i;
            continue;
        }
        pReference = pClef;
        ++i;
    }
    m_pClefAtEnd = pReference;
}

// --- layout values, shown and repeat-last ---------------------------------------------------

std::int32_t CMeasure::GetParam(int nKind) const
{
    switch (nKind) {
    case MEASUREPARAM_SPACE_ABOVE:
        return m_nSpaceAbove;
    case MEASUREPARAM_SPACE_BELOW:
        return m_nSpaceBelow;
    case MEASUREPARAM_STAFF_SPACE:
        return m_nStaffSpace;
    case MEASUREPARAM_VALUE3:
        return m_nLayoutValue3;
    case MEASUREPARAM_LINE_COUNT:
        return m_nLineCount;
    case MEASUREPARAM_FIRST_LINE:
        return m_nFirstLinePosition;
    case MEASUREPARAM_HIDDEN_LINES:
        return static_cast<std::int32_t>(m_nHiddenLines);
    default:
        // An unknown kind reads as 0, and SetParam ignores it.
        return 0;
    }
}

void CMeasure::SetParam(int nKind, std::int32_t nValue)
{
    switch (nKind) {
    case MEASUREPARAM_SPACE_ABOVE:
        m_nSpaceAbove = nValue;
        break;
    case MEASUREPARAM_SPACE_BELOW:
        m_nSpaceBelow = nValue;
        break;
    case MEASUREPARAM_STAFF_SPACE:
        m_nStaffSpace = nValue;
        break;
    case MEASUREPARAM_VALUE3:
        m_nLayoutValue3 = nValue;
        break;
    case MEASUREPARAM_LINE_COUNT:
        m_nLineCount = nValue;
        break;
    case MEASUREPARAM_FIRST_LINE:
        m_nFirstLinePosition = nValue;
        break;
    case MEASUREPARAM_HIDDEN_LINES:
        m_nHiddenLines = static_cast<std::uint32_t>(nValue);
        break;
    default:
        break;
    }
}

void CMeasure::ChangeParam(EditTransaction* pTransaction, int nKind, std::int32_t nValue)
{
    // While recording, the value is changed only through the operation given to Perform; there is
    // no direct write in that branch. Without a recording transaction the change cannot be undone.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpMeasureParam(this, nKind, nValue));
    else
        SetParam(nKind, nValue);
}

void CMeasure::SetLayoutValues(EditTransaction* pTransaction, std::int32_t nAbove, std::int32_t nBelow,
                               std::int32_t nStaffSpace)
{
    ChangeParam(pTransaction, MEASUREPARAM_SPACE_ABOVE, nAbove);
    ChangeParam(pTransaction, MEASUREPARAM_SPACE_BELOW, nBelow);
    ChangeParam(pTransaction, MEASUREPARAM_STAFF_SPACE, nStaffSpace);
}

void CMeasure::SetStaffLines(int nLines)
{
    // Two lines are stored as three with a hidden-lines value of 2. The first line position is
    // therefore 32773 - 3 = 32770, whereas five lines give 32768.
    if (nLines == 2) {
        m_nLineCount = 3;
        m_nHiddenLines = 2;
    } else {
        m_nLineCount = nLines;
        m_nHiddenLines = 0;
    }
    m_nFirstLinePosition = 32773 - m_nLineCount;
}

void CMeasure::CopySettingsTo(CMeasure* pTarget, EditTransaction* pTransaction, bool bWithVisibility,
                              bool bLayoutOnly)
{
    if (!pTarget)
        return;
    std::int32_t a = m_nSpaceAbove;
    std::int32_t b = m_nSpaceBelow;
    std::int32_t s = m_nStaffSpace;
    const bool bSourceOssia = IsOssiaStaff();
    const bool bTargetOssia = pTarget->IsOssiaStaff();
    // An ossia staff uses three quarters of the staff space and a quarter of the distances: 100
    // and 200 become 75 and 50, and the way back restores them. Integer division can lose a
    // little, as 10 becomes 7 and then 9.
    if (bTargetOssia && !bSourceOssia) {
        s = s * 3 / 4;
        a = a / 4;
        b = b / 4;
    } else if (bSourceOssia && !bTargetOssia) {
        s = s * 4 / 3;
        a = a * 4;
        b = b * 4;
    }
    pTarget->SetLayoutValues(pTransaction, a, b, s);
    pTarget->ChangeParam(pTransaction, MEASUREPARAM_VALUE3, m_nLayoutValue3);
    if (bLayoutOnly)
        return;
    pTarget->ChangeParam(pTransaction, MEASUREPARAM_LINE_COUNT, m_nLineCount);
    pTarget->ChangeParam(pTransaction, MEASUREPARAM_FIRST_LINE, m_nFirstLinePosition);
    // Visibility and repeat-last are copied only with a transaction. Repeat-last is only ever
    // switched on, so a target that already has it keeps it when the source does not.
    if (bWithVisibility && pTransaction) {
        pTarget->SetShown(pTransaction, m_bShown);
        if (m_bRepeatLast)
            pTarget->MakeRepeatLast(pTransaction, true);
    }
}

void CMeasure::SetShown(EditTransaction* pTransaction, bool bShown)
{
    if (!pTransaction) {
        ApplyHidden(!bShown);
        return;
    }
    pTransaction->Begin(kUndoShowHideMeasure);
    // The operation stores the hidden state, hence the negation.
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpHideMeasure(this, !bShown));
    else
        ApplyHidden(!bShown);
    pTransaction->End();
}

void CMeasure::SetRepeatLast(bool bFlag)
{
    m_bRepeatLast = bFlag;
    // The MIDI partner holds its own copy of the flag, so changing m_bRepeatLast directly would
    // leave the two different.
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->SetRepeatLastFlag(bFlag);
}

void CMeasure::MakeRepeatLast(EditTransaction* pTransaction, bool bFlag)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpMeasureMakeRepeatLast(this, bFlag));
    else
        SetRepeatLast(bFlag);
}

// --- selection and marks ------------------------------------------------------------------

void CMeasure::SetChanged(bool bValue)
{
    CScoreObject::SetChanged(bValue);
    // Meta chunks are never marked as changed, even when the whole measure is.
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->SetChanged(pChunk->GetTag() == measureimpl::kTagMeta ? false : bValue);
    if (m_pKeySignature)
        m_pKeySignature->SetChanged(bValue);
}

bool CMeasure::UpdateChanged()
{
    m_bChanged = m_bWholeSelected ? 1 : 0;
    auto update = [this](CChunk* pChunk) {
        if (pChunk->GetTag() == measureimpl::kTagMeta) {
            pChunk->SetChanged(false);
            return;
        }
        // A selected measure marks all its chunks. Otherwise each chunk works out its own state
        // and one changed chunk marks the measure; the walk does not stop there, because the
        // remaining chunks must be refreshed too.
        if (m_bWholeSelected)
            pChunk->SetChanged(true);
        else if (pChunk->UpdateChanged())
            m_bChanged = 1;
    };
    for (CMeasureChunk* pChunk : m_chunks)
        update(pChunk);
    if (m_pKeySignature)
        update(m_pKeySignature);
    return IsChanged();
}

void CMeasure::DeselectAll()
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->Deselect();
    if (m_pKeySignature)
        m_pKeySignature->Deselect();
    DeselectWhole();
}

void CMeasure::UnmarkAll()
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->UnmarkAll();
    if (m_pKeySignature)
        m_pKeySignature->Unmark();
    UnmarkWhole();
}

void CMeasure::AfterLoad()
{
    // Sorting comes first, because the layout update should find the loaded chunks in position
    // order.
    SortChunks();
    UpdateLayout(false);
}

void CMeasure::Gather(EnfObjectList& list)
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->Gather(list);
    // Gathered only by the measure where it starts, so a key signature shared by several measures
    // enters the list once.
    if (m_pKeySignature && m_pKeySignature->StartsIn(this))
        m_pKeySignature->Gather(list);
}

// --- edits of the whole measure ----------------------------------------------------------

void CMeasure::ClearContent(EditTransaction* pTransaction, bool bHide)
{
    // The front chunk is taken anew on each turn, because deleting one chunk may also remove
    // others, such as the far end of a long element.
    while (!m_chunks.empty()) {
        CMeasureChunk* pFirst = m_chunks.front();
        pFirst->Delete(pTransaction);
        // A chunk whose delete left it in place goes without undo, so that
        // the measure ends empty.
        if (!m_chunks.empty() && m_chunks.front() == pFirst && !pFirst->DetachMeasure(this, true, nullptr)) {
            EraseChunk(pFirst);
            delete pFirst;
        }
    }
    if (m_bRepeatLast)
        MakeRepeatLast(pTransaction, false);
    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->ClearEvents(pTransaction);
    if (bHide)
        SetShown(pTransaction, false);
}

void CMeasure::DeleteSelected(EditTransaction* pTransaction)
{
    if (IsWholeSelected()) {
        ClearContent(pTransaction, true);
        return;
    }
    // A bar may merely inherit its time signature; it is deleted only where the bar owns it and it
    // is selected.
    if (m_pSystem && m_pSystem->OwnsTimeSignature() && m_pSystem->GetTimeSignature()->IsSelected())
        m_pSystem->GetTimeSignature()->Delete(pTransaction);
    // The walk uses a copy because deletes change the list, and each pointer is tested before use
    // because an earlier delete may already have removed that chunk.
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (!measureevents::StillIn(this, pChunk))
            continue;
        // A vertical event decides itself which of its parts go, so it is asked even when it is
        // not selected as a whole.
        if (pChunk->GetTag() == measureimpl::kTagVert)
            static_cast<CVerticalEventChunk*>(pChunk)->DeleteSelected(pTransaction);
        else if (pChunk->IsSelected())
            pChunk->Delete(pTransaction);
    }
}

void CMeasure::MarkVoices(const int* pVoices, int nCount, bool bClearOthers, int nFilter)
{
    // The old-style begin and end markers of long elements, by their stem.
    auto markerStem = [](std::uint32_t tag) -> std::string {
        const std::string text = EnfTagToString(tag);
        // Only four-character tags ending in a bracket are markers: "slu[" gives "slu", while
        // "vert" gives an empty stem.
        if (text.size() != 4 || (text[3] != '[' && text[3] != ']'))
            return {};
        return text.substr(0, 3);
    };
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() == measureimpl::kTagVert) {
            if (nFilter & 1)
                static_cast<CVerticalEventChunk*>(pChunk)->MarkVoices(pVoices, nCount, bClearOthers);
            continue;
        }
        const std::string stem = markerStem(pChunk->GetTag());
        // Chunks that are neither vertical events nor markers belong to no voice, so they are
        // marked whatever the filter says.
        if (stem.empty()) {
            pChunk->SetChanged(true);
            continue;
        }
        auto* pMarker = dynamic_cast<CLongChunkEnd*>(pChunk);
        if (!pMarker)
            continue;
        // Filter bit 2 covers tuplets as well as the other long elements, while bit 4 covers only
        // the others: a filter of 4 marks slurs but no tuplets.
        const bool bTuplet = stem == "tup" && (nFilter & 2);
        const bool bOther = (stem == "al8" || stem == "cre" || stem == "dyn" || stem == "slu") && (nFilter & 6);
        if (bTuplet || bOther)
            pMarker->MarkChangedForVoices(pVoices, nCount);
    }
    if (m_pKeySignature)
        m_pKeySignature->SetChanged(true);
}

void CMeasure::DetachContent(ReleasedList* pReleased, bool bHide)
{
    // Works without a transaction, so nothing here can be undone. Each turn removes the front
    // chunk, either through its own detaching or by erasing it.
    while (!m_chunks.empty()) {
        CMeasureChunk* pFirst = m_chunks.front();
        if (!pFirst->DetachMeasure(this, true, pReleased)) {
            // A chunk that does not name the measure any more is still ours.
            EraseChunk(pFirst);
            if (pReleased)
                pReleased->push_back(pFirst);
            delete pFirst;
        }
    }
    // The setter is used so that the MIDI partner drops the flag too.
    SetRepeatLast(false);
    if (bHide)
        m_bShown = false;
}

void CMeasure::DeleteVerticalEvents(EditTransaction* pTransaction)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() != measureimpl::kTagVert)
            continue;
        if (std::find(m_chunks.begin(), m_chunks.end(), pChunk) == m_chunks.end())
            continue;
        pChunk->Delete(pTransaction);
        // An event that its own Delete left in the list is detached without undo, so that no
        // vertical event stays behind.
        if (std::find(m_chunks.begin(), m_chunks.end(), pChunk) != m_chunks.end())
            pChunk->DetachMeasure(this, true, nullptr);
    }
}

void CMeasure::Delete(EditTransaction* pTransaction)
{
    const bool bRecording = pTransaction && pTransaction->IsRecording();
    // The neighbour is looked up first, because the lookup needs the measure's place in its bar
    // and staff, which may be gone later.
    CMeasure* pNext = GetNextMeasure();
    if (m_pKeySignature && m_pKeySignature->StartsIn(this)) {
        // The values are copied before the delete, since the key signature may no longer exist
        // when they are needed for the next measure.
        const int nCount = m_pKeySignature->GetCount();
        const int nFamily = m_pKeySignature->GetFamily();
        const bool bCourtesy = m_pKeySignature->GetCourtesy();
        m_pKeySignature->Delete(pTransaction);
        if (bRecording && pNext) {
            CKeySignatureChunk* pNextKey = pNext->GetKeySignatureChunk();
            // The following measures would lose their key with this one, so a new signature with
            // the same values is put at the next measure, unless a signature of its own starts
            // there.
            if (!pNextKey || !pNextKey->StartsIn(pNext)) {
                UINT* pCounter = GetIdCounter();
                // The part's counter is raised before use; without a system manager the
                // transaction supplies the id.
                const std::uint32_t nId = pCounter ? ++*pCounter : pTransaction->NewObjectId();
                if (CKeySignatureChunk* pKey = bv::InsertKeySignature(pTransaction, nId, pNext))
                    pKey->ChangeKey(pTransaction, nCount, nFamily, bCourtesy);
            }
        }
    }
    // A clef change inside this measure also governs the next one. If treble changes to bass here,
    // the next measure would lose its bass clef with the deletion, so a new one of the same kind
    // is inserted at its start.
    if (m_pClefAtEnd && m_pClefAtEnd != m_pClefAtStart && pNext && pNext->GetClefChunk() == m_pClefAtEnd) {
        const int nKind = m_pClefAtEnd->GetKind();
        UINT* pCounter = GetIdCounter();
        const std::uint32_t nId = pCounter ? ++*pCounter : (pTransaction ? pTransaction->NewObjectId() : 0);
        if (CClefChunk* pClef = bv::InsertClef(pTransaction, pNext, 0, nId))
            pClef->ChangeClef(pTransaction, nKind);
    }
    if (bRecording)
        pTransaction->Perform(new COpMeasureRecogRect(this, m_recogRect));
    ClearContent(pTransaction, true);
    if (bRecording) {
        // These operations write the values the measure already has. Nothing changes now, but the
        // transaction then holds them ahead of the deletion itself.
        SetLayoutValues(pTransaction, m_nSpaceAbove, m_nSpaceBelow, m_nStaffSpace);
        pTransaction->Perform(new COpMeasureParam(this, MEASUREPARAM_VALUE3, m_nLayoutValue3));
        pTransaction->Perform(new COpMeasureParam(this, MEASUREPARAM_FIRST_LINE, m_nFirstLinePosition));
        pTransaction->Perform(new COpMeasureParam(this, MEASUREPARAM_LINE_COUNT, m_nLineCount));
        pTransaction->Perform(new COpMeasureDel(this));
    } else {
        // Without recording the measure is destroyed at once, so the caller must not use it after
        // this.
        Unlink(nullptr);
    }
}

} // namespace bv
