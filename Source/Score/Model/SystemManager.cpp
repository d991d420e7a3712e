/*
 * Keeps a part's grid of staves and bars and holds it consistent through every kind of structural
 * change. Staves and bars sit in two owned lists, and each measure is reachable from both its
 * staff and its bar, so an edit has to update both sides. Neighbouring bars share one barline
 * object, the end of one being the beginning of the next. The primitives edit the grid directly,
 * then renumber it and bring the MIDI side into line. The undoable operations draw their ids first
 * and go through a recording transaction if there is one, or else call the primitives.
 */
#include "Score/Model/SystemManager.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <atomic>

namespace bv {

namespace managerimpl {

// Linear search by pointer; a missing entry gives kNoGridIndex.
template <class T> int IndexIn(const std::vector<T*>& list, const T* p)
{
    const auto it = std::find(list.begin(), list.end(), p);
    return it == list.end() ? kNoGridIndex : static_cast<int>(it - list.begin());
}

// The first track-name event of a measure, or null.
CMeasureChunk* FindNameEvent(CMeasure* pMeasure)
{
    if (!pMeasure)
        return nullptr;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() == EnfTag("meta") && pChunk->GetSubKind() == kMetaTrackName)
            return pChunk;
    }
    return nullptr;
}

// Rehangs a chunk from one measure to another. A null chunk is accepted, so callers can pass the
// result of FindNameEvent unchecked.
void MoveChunk(CMeasureChunk* pChunk, CMeasure* pFrom, CMeasure* pTo)
{
    if (!pChunk || !pFrom || !pTo)
        return;
    pChunk->DetachMeasure(pFrom, false, nullptr);
    pChunk->SetMeasure(pTo);
}

} // namespace managerimpl

CSystemManager::CSystemManager(UINT* pIdCounter) : m_pIdCounter(pIdCounter) {}

CSystemManager::~CSystemManager()
{
    // The lists are swapped out before anything is deleted, so code that reaches back into the
    // manager during a deletion finds them empty instead of holding dangling pointers.
    std::vector<CStaff*> staves;
    staves.swap(m_staves);
    CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr;
    for (CStaff* pStaff : staves) {
        // The score drops its colour entry while the staff still exists.
        if (pScore)
            pScore->ForgetStaffColour(pStaff);
        delete pStaff;
    }
    std::vector<CSystem*> bars;
    bars.swap(m_bars);
    for (CSystem* pBar : bars)
        delete pBar;
}

std::uint32_t CSystemManager::NewId()
{
    // A grid without a document counts on its own, so that its ids stay
    // distinct within the part.
    if (!m_pIdCounter)
        m_pIdCounter = &m_nOwnCounter;
    // Increments before returning: a counter at 41 hands out 42 and stays there. CreateStaff reads
    // an id of 0 as a request for a new one.
    return ++*m_pIdCounter;
}

// Turns any index outside the list into "append". The unsigned comparison catches negative values
// too: with a count of 3, index 1 stays 1, while -1, 3 and 7 all become 3.
int CSystemManager::RoomIndex(int nIndex, int nCount)
{
    return static_cast<unsigned>(nIndex) < static_cast<unsigned>(nCount) ? nIndex : nCount;
}

// To be called after each insertion into or removal from m_staves, since each staff stores its own
// position.
void CSystemManager::RenumberStaves()
{
    for (std::size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i])
            m_staves[i]->SetIndex(static_cast<int>(i));
    }
}

// --- virtual operations ------------------------------------------------------------------

void CSystemManager::SetChangedAll(bool bValue)
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->SetChanged(bValue);
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->SetChanged(bValue);
    }
}

// Deliberately has no early exit: UpdateChanged is called on each bar and staff, even after a
// change has been found.
bool CSystemManager::AnyChanged()
{
    bool bAny = false;
    for (CSystem* pBar : m_bars) {
        if (pBar && pBar->UpdateChanged())
            bAny = true;
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff && pStaff->UpdateChanged())
            bAny = true;
    }
    return bAny;
}

void CSystemManager::Gather(EnfObjectList& list)
{
    for (CSystem* pBar : m_bars) {
        if (!pBar)
            continue;
        pBar->Gather(list);
        // Only end barlines are gathered in this loop. The begin barline of a later bar is the end
        // barline of the bar before it and would be listed twice; the first bar's own one is added
        // at the end.
        if (CBarlineChunk* pEnd = pBar->GetEndBarline())
            pEnd->Gather(list);
    }
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->Gather(list);
    }
    if (CSystem* pFirst = GetFirstSystem()) {
        if (CBarlineChunk* pBegin = pFirst->GetBeginBarline())
            pBegin->Gather(list);
    }
}

// --- construction and reading -------------------------------------------------------------

void CSystemManager::SetOwnerAndSize(CPart* pPart, int nStaffCount, int nBarCount)
{
    m_pPart = pPart;
    m_staves.resize(static_cast<std::size_t>(std::max(nStaffCount, 0)), nullptr);
    m_bars.resize(static_cast<std::size_t>(std::max(nBarCount, 0)), nullptr);
}

void CSystemManager::PlaceStaff(int nIndex, CStaff* pStaff)
{
    if (nIndex < 0)
        return;
    // Grows the list when an object arrives beyond the prepared size. Placing index 5 into a list
    // of 3 resizes it to 6 and leaves slots 3 and 4 null.
    if (static_cast<std::size_t>(nIndex) >= m_staves.size())
        m_staves.resize(static_cast<std::size_t>(nIndex) + 1, nullptr);
    m_staves[static_cast<std::size_t>(nIndex)] = pStaff;
    if (pStaff) {
        pStaff->SetManager(this);
        pStaff->SetIndex(nIndex);
    }
}

void CSystemManager::PlaceSystem(int nIndex, CSystem* pBar)
{
    if (nIndex < 0)
        return;
    if (static_cast<std::size_t>(nIndex) >= m_bars.size())
        m_bars.resize(static_cast<std::size_t>(nIndex) + 1, nullptr);
    m_bars[static_cast<std::size_t>(nIndex)] = pBar;
    if (pBar) {
        pBar->SetManager(this);
        pBar->SetIndex(nIndex);
    }
}

// Builds the smallest usable grid, one regular staff and one bar of width 100, with fresh ids. The
// staff has to come first, because the bar is initialised from the staff list.
void CSystemManager::InitDefault(CPart* pPart)
{
    m_pPart = pPart;
    CreateStaff(NewId(), OSSIA_NONE, 0);
    InsertSystemWithWidth(0, 100, BARLINE_SINGLE);
    Renumber();
    for (CStaff* pStaff : m_staves)
        pStaff->UpdateClefs();
}

// Counterpart of InitDefault for a caller that supplies the ids, so that the same objects can be
// set up again under known ids.
void CSystemManager::InitWithIds(CPart* pPart, std::uint32_t nStaffId, std::uint32_t nBarId,
                                 std::uint32_t nMeasureId, std::uint32_t nBeginId, std::uint32_t nEndId)
{
    m_pPart = pPart;
    CreateStaff(nStaffId, OSSIA_NONE, 0);
    CreateFirstSystem(nBarId, nMeasureId, nBeginId, nEndId);
    Renumber();
    for (CStaff* pStaff : m_staves)
        pStaff->UpdateClefs();
}

CSystem* CSystemManager::CreateFirstSystem(std::uint32_t nBarId, std::uint32_t nMeasureId, std::uint32_t nBeginId,
                                           std::uint32_t nEndId)
{
    // Works only on a grid that has a staff but no bar yet; in other cases it returns null and
    // creates nothing.
    if (!m_bars.empty() || m_staves.empty())
        return nullptr;
    auto* pBar = new CSystem(nBarId, 0, this, 0);
    m_bars.push_back(pBar);
    pBar->InitForInsert(this, m_staves.front(), 0, kDefaultBarWidth, nMeasureId);
    (new CBarlineChunk(nBeginId, m_pPart, BARLINE_SINGLE))->AttachToSystem(pBar, true);
    (new CBarlineChunk(nEndId, m_pPart, BARLINE_SINGLE))->AttachToSystem(pBar, false);
    if (CMidiPart* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr)
        pBar->CreateMidiSystem(pMidiPart);
    Renumber();
    return pBar;
}

// --- queries ----------------------------------------------------------------------------------

CStaff* CSystemManager::GetStaff(int nIndex) const
{
    // Out-of-range indices give null, here and in GetSystem. The insertion code relies on this
    // when it asks for the neighbours at i - 1 and i + 1.
    return nIndex >= 0 && nIndex < GetStaffCount() ? m_staves[static_cast<std::size_t>(nIndex)] : nullptr;
}

CSystem* CSystemManager::GetSystem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetSystemCount() ? m_bars[static_cast<std::size_t>(nIndex)] : nullptr;
}

CSystem* CSystemManager::GetFirstSystem() const
{
    return m_bars.empty() ? nullptr : m_bars.front();
}

CSystem* CSystemManager::GetLastSystem() const
{
    return m_bars.empty() ? nullptr : m_bars.back();
}

int CSystemManager::IndexOfStaff(const CStaff* pStaff) const
{
    return pStaff ? managerimpl::IndexIn(m_staves, pStaff) : kNoGridIndex;
}

namespace {
std::atomic<long long> s_nIndexVisits{0};
}

long long CSystemManager::IndexVisitCount()
{
    return s_nIndexVisits.load(std::memory_order_relaxed);
}

// Each bar caches its slot. The cached value is believed only if that slot really holds the bar,
// so insertions and removals need not update the caches. On a miss a single sweep refreshes the
// slots of all bars, which makes the lookups that follow direct again. A bar that is not in this
// grid still fails the check after the sweep and gives kNoGridIndex.
int CSystemManager::IndexOfSystem(const CSystem* pBar) const
{
    if (!pBar)
        return kNoGridIndex;
    const int nCount = GetSystemCount();
    const auto slotHolds = [&](int nSlot) {
        return nSlot >= 0 && nSlot < nCount && m_bars[static_cast<std::size_t>(nSlot)] == pBar;
    };
    // A hit counts as one visit and a miss adds the number of bars: with 50 bars that is 1 against
    // 51.
    s_nIndexVisits.fetch_add(1, std::memory_order_relaxed);
    if (slotHolds(pBar->GetGridSlot()))
        return pBar->GetGridSlot();
    s_nIndexVisits.fetch_add(nCount, std::memory_order_relaxed);
    for (int i = 0; i < nCount; ++i) {
        if (const CSystem* pOther = m_bars[static_cast<std::size_t>(i)])
            pOther->SetGridSlot(i);
    }
    return slotHolds(pBar->GetGridSlot()) ? pBar->GetGridSlot() : kNoGridIndex;
}

int CSystemManager::CountRegularStaves() const
{
    return static_cast<int>(
        std::count_if(m_staves.begin(), m_staves.end(), [](const CStaff* p) { return p && !p->IsOssia(); }));
}

CStaff* CSystemManager::GetRegularStaff(int n) const
{
    int nRegular = 0;
    for (CStaff* pStaff : m_staves) {
        // The counter is compared before it is incremented and moves for regular staves only. With
        // staves regular, ossia, regular, n = 1 finds the third one.
        if (pStaff && !pStaff->IsOssia() && nRegular++ == n)
            return pStaff;
    }
    return nullptr;
}

// Inverse of GetRegularStaff: counts the regular staves above the given one. Ossias and staves of
// another grid give kNoGridIndex.
int CSystemManager::GetRegularStaffIndex(const CStaff* pStaff) const
{
    if (!pStaff || pStaff->IsOssia())
        return kNoGridIndex;
    int nRegular = 0;
    for (const CStaff* pOther : m_staves) {
        if (pOther == pStaff)
            return nRegular;
        if (pOther && !pOther->IsOssia())
            ++nRegular;
    }
    return kNoGridIndex;
}

// Looks only in the first bar. With bShownOnly it returns the topmost measure whose row is shown,
// and null if all are hidden.
CMeasure* CSystemManager::GetFirstMeasure(bool bShownOnly) const
{
    CSystem* pFirst = GetFirstSystem();
    if (!pFirst)
        return nullptr;
    if (!bShownOnly)
        return pFirst->GetMeasure(0);
    for (int i = 0; i < pFirst->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pFirst->GetMeasure(i);
        if (pMeasure && pMeasure->IsRowShown())
            return pMeasure;
    }
    return nullptr;
}

int CSystemManager::GetFirstBarNumber() const
{
    CSystem* pFirst = GetFirstSystem();
    CBarlineChunk* pBegin = pFirst ? pFirst->GetBeginBarline() : nullptr;
    return pBegin ? pBegin->GetBarNumber() : 0;
}

// Reads the number on the closing barline, which Renumber sets after counting the last bar. Three
// plain bars starting from 1 therefore give 4.
int CSystemManager::GetLastBarNumber() const
{
    CSystem* pLast = GetLastSystem();
    CBarlineChunk* pEnd = pLast ? pLast->GetEndBarline() : nullptr;
    return pEnd ? pEnd->GetBarNumber() : 0;
}

bool CSystemManager::HasPercussionStaff() const
{
    return std::any_of(m_staves.begin(), m_staves.end(), [](CStaff* p) { return p && p->IsPercussion(); });
}

bool CSystemManager::HasFewerThanFourStaves() const
{
    return GetStaffCount() < 4;
}

bool CSystemManager::HasSeveralStaves() const
{
    return GetStaffCount() >= 2;
}

CLongChunkData* CSystemManager::FindLongChunkData(std::uint32_t nId) const
{
    for (CStaff* pStaff : m_staves) {
        if (CLongChunkData* pData = pStaff ? pStaff->FindLongChunkData(nId) : nullptr)
            return pData;
    }
    return nullptr;
}

IPropertiesOwner* CSystemManager::GetDocumentProperties() const
{
    return m_pPart ? m_pPart->GetDocumentProperties() : nullptr;
}

// --- structure primitives -----------------------------------------------------------------------

CStaff* CSystemManager::CreateStaff(std::uint32_t nId, int nOssiaKind, int nIndex)
{
    // An id of 0 stands for "none given".
    if (nId == 0)
        nId = NewId();
    const int i = RoomIndex(nIndex, GetStaffCount());
    auto* pStaff = new CStaff(nId);
    m_staves.insert(m_staves.begin() + i, pStaff);
    pStaff->InitForManager(this, i, GetSystemCount());
    pStaff->SetOssiaKind(nOssiaKind);
    RenumberStaves();
    // The bars keep their measures in staff order, so they have to follow the new staff list.
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->ReorderMeasures(m_staves);
    }
    // Ossia staves get no MIDI track of their own.
    if (nOssiaKind == OSSIA_NONE) {
        if (CMidiPart* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr)
            pStaff->CreateMidiTrack(pMidiPart);
    }
    return pStaff;
}

// Inserts a bar without measures: each staff gets a null slot at that place, which AddSystem fills
// afterwards. The grid must already hold a bar, because an existing barline is reused;
// CreateFirstSystem covers the empty case.
CSystem* CSystemManager::InsertSystem(std::uint32_t nBarId, std::uint32_t nBarlineId, int nIndex,
                                      bool bNewBarlineFirst)
{
    if (m_bars.empty())
        return nullptr;
    const int i = RoomIndex(nIndex, GetSystemCount());
    auto* pBar = new CSystem(nBarId, GetStaffCount(), this, -1);
    m_bars.insert(m_bars.begin() + i, pBar);
    for (CStaff* pStaff : m_staves)
        pStaff->InsertMeasure(i, nullptr);
    auto* pNew = new CBarlineChunk(nBarlineId, m_pPart, BARLINE_SINGLE);
    CSystem* pPrevious = GetSystem(i - 1);
    CSystem* pNext = GetSystem(i + 1);
    // The previous bar's end barline now opens the new bar, and the new barline closes it and
    // opens the next one.
    if (pPrevious && !bNewBarlineFirst) {
        pPrevious->GetEndBarline()->AttachToSystem(pBar, true);
        pNew->AttachToSystem(pBar, false);
        if (pNext)
            pNew->AttachToSystem(pNext, true);
    } else if (pNext) {
        // Mirror case, also used at the very front: the next bar's begin barline now closes the
        // new bar, and the new barline opens it.
        pNext->GetBeginBarline()->AttachToSystem(pBar, false);
        pNew->AttachToSystem(pBar, true);
        if (pPrevious)
            pNew->AttachToSystem(pPrevious, false);
    } else {
        // Appending with the new barline first. The former final barline moves on to close the new
        // bar, and the new one takes its place between the two. The previous bar exists here,
        // since the list was not empty on entry.
        pPrevious->GetEndBarline()->AttachToSystem(pBar, false);
        pNew->AttachToSystem(pBar, true);
        pNew->AttachToSystem(pPrevious, false);
    }
    Renumber();
    // The new bar joins the time signature of the bar before it. A bar inserted at the front has
    // none to join.
    if (pPrevious && pPrevious->GetTimeSignature())
        pPrevious->GetTimeSignature()->AddSystem(pBar, true);
    if (CMidiPart* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr)
        pBar->CreateMidiSystem(pMidiPart);
    return pBar;
}

// Unlike InsertSystem, this also works on an empty grid, initialises the bar from the staff list
// and draws its own ids. The end barline is always new; the begin barline is shared with the
// previous bar if that has one, and is created otherwise.
CSystem* CSystemManager::InsertSystemWithWidth(int nIndex, std::int32_t nWidth, int nBarlineKind)
{
    const int i = RoomIndex(nIndex, GetSystemCount());
    auto* pBar = new CSystem(NewId(), 0, this, i);
    m_bars.insert(m_bars.begin() + i, pBar);
    pBar->InitForInsert(this, m_staves, i, nWidth);
    CSystem* pPrevious = GetSystem(i - 1);
    if (pPrevious && pPrevious->GetEndBarline())
        pPrevious->GetEndBarline()->AttachToSystem(pBar, true);
    else
        (new CBarlineChunk(NewId(), m_pPart, nBarlineKind))->AttachToSystem(pBar, true);
    auto* pEnd = new CBarlineChunk(NewId(), m_pPart, nBarlineKind);
    pEnd->AttachToSystem(pBar, false);
    if (CSystem* pNext = GetSystem(i + 1))
        pEnd->AttachToSystem(pNext, true);
    if (pPrevious && pPrevious->GetTimeSignature())
        pPrevious->GetTimeSignature()->AddSystem(pBar, true);
    if (CMidiPart* pMidiPart = m_pPart ? m_pPart->GetMidiPart() : nullptr)
        pBar->CreateMidiSystem(pMidiPart);
    Renumber();
    return pBar;
}

void CSystemManager::RemoveStaff(CStaff* pStaff)
{
    const int nIndex = IndexOfStaff(pStaff);
    if (nIndex == kNoGridIndex)
        return;
    // The slot is cleared before the staff is taken apart, so a lookup made meanwhile cannot
    // return it. The entry itself is erased only after the deletion.
    m_staves[static_cast<std::size_t>(nIndex)] = nullptr;
    if (CMidiTrack* pTrack = pStaff->GetMidiTrack()) {
        if (CMidiPart* pMidiPart = pTrack->GetPart())
            pMidiPart->RemoveTrack(pTrack, true);
    }
    if (CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr)
        pScore->ForgetStaffColour(pStaff);
    delete pStaff;
    m_staves.erase(m_staves.begin() + nIndex);
    RenumberStaves();
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->ReorderMeasures(m_staves);
    }
}

// Takes a bar out and joins its neighbours at one of its two barlines. With bKeepEndBarline the
// end barline survives and becomes the end of the previous bar; otherwise the begin barline
// survives and opens the next bar. A bar that is not in this grid is ignored.
void CSystemManager::RemoveSystem(CSystem* pBar, bool bKeepEndBarline, std::vector<const void*>* pReleased)
{
    const int k = IndexOfSystem(pBar);
    if (k == kNoGridIndex)
        return;
    // Both neighbours are fetched first, while the bar still has its place in the list.
    CSystem* pPrevious = pBar->GetPrevious();
    CSystem* pNext = pBar->GetNext();
    if (bKeepEndBarline) {
        if (CBarlineChunk* pBegin = pBar->GetBeginBarline()) {
            if (pPrevious)
                pBegin->DetachFromSystem(pPrevious, pReleased);
            pBegin->DetachFromSystem(pBar, pReleased);
        }
        if (CBarlineChunk* pEnd = pBar->GetEndBarline()) {
            // Attached to the previous bar before it leaves this one, so the surviving barline is
            // never without a bar in between. The other branch keeps the same order for the begin
            // barline.
            if (pPrevious)
                pEnd->AttachToSystem(pPrevious, false);
            pEnd->DetachFromSystem(pBar, pReleased);
        }
    } else {
        if (CBarlineChunk* pEnd = pBar->GetEndBarline()) {
            if (pNext)
                pEnd->DetachFromSystem(pNext, pReleased);
            pEnd->DetachFromSystem(pBar, pReleased);
        }
        if (CBarlineChunk* pBegin = pBar->GetBeginBarline()) {
            if (pNext)
                pBegin->AttachToSystem(pNext, true);
            pBegin->DetachFromSystem(pBar, pReleased);
        }
    }
    m_bars[static_cast<std::size_t>(k)] = nullptr;
    // The staves give up their slot k as well, so that their measure lists stay in step with
    // m_bars.
    for (CStaff* pStaff : m_staves)
        pStaff->TakeMeasure(k, false);
    m_bars.erase(m_bars.begin() + k);
    Renumber();
    if (CMidiSystem* pMidiSystem = pBar->GetMidiSystem()) {
        if (CMidiPart* pMidiPart = pMidiSystem->GetPart())
            pMidiPart->RemoveSystem(pMidiSystem, true);
        delete pMidiSystem;
    }
}

// Exchanges two measures, which may lie in different staves and bars. Staff and bar each hold a
// slot for a measure, so both sides are rewritten. Nothing happens if a staff is null or a bar
// index is out of range.
void CSystemManager::SwapMeasures(CStaff* pStaff1, int nBar1, CStaff* pStaff2, int nBar2)
{
    CSystem* pBar1 = GetSystem(nBar1);
    CSystem* pBar2 = GetSystem(nBar2);
    if (!pStaff1 || !pStaff2 || !pBar1 || !pBar2)
        return;
    const int nStaff1 = pStaff1->GetIndex();
    const int nStaff2 = pStaff2->GetIndex();
    // Both measures are taken out before either is put back; otherwise the first store could
    // overwrite a measure not yet fetched.
    CMeasure* pMeasure1 = pStaff1->TakeMeasure(nBar1, true);
    CMeasure* pMeasure2 = pStaff2->TakeMeasure(nBar2, true);
    pStaff1->SetMeasureSlot(nBar1, pMeasure2);
    pStaff2->SetMeasureSlot(nBar2, pMeasure1);
    pBar1->TakeMeasure(nStaff1);
    pBar2->TakeMeasure(nStaff2);
    pBar1->SetMeasureSlot(nStaff1, pMeasure2);
    pBar2->SetMeasureSlot(nStaff2, pMeasure1);
    // The track-name events stay with their staves.
    CMeasureChunk* pName1 = managerimpl::FindNameEvent(pMeasure1);
    // Both name events are looked up before either is moved. Searching after the first move could
    // find the event that has just arrived.
    CMeasureChunk* pName2 = managerimpl::FindNameEvent(pMeasure2);
    managerimpl::MoveChunk(pName1, pMeasure1, pMeasure2);
    managerimpl::MoveChunk(pName2, pMeasure2, pMeasure1);
    // An ossia has no MIDI track, so the MIDI part below applies only to two regular staves.
    if (pStaff1->IsOssia() || pStaff2->IsOssia())
        return;
    // Ascending bar order, so that each new MIDI measure lands at its place
    // in the track's chain.
    CMeasure* moved[2] = {pMeasure2, pMeasure1};
    // pMeasure2 now stands in bar nBar1 and pMeasure1 in nBar2. For nBar1 = 5 and nBar2 = 2 the
    // pair is turned, so that the measure now in bar 2 comes first.
    if (nBar2 < nBar1)
        std::swap(moved[0], moved[1]);
    // Both old MIDI measures go before new ones are created in the next loop. One that belongs to
    // no track is deleted directly.
    for (CMeasure* pMeasure : moved) {
        if (!pMeasure)
            continue;
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
            if (CMidiTrack* pTrack = pMidiMeasure->GetTrack())
                pTrack->RemoveMeasure(pMidiMeasure, false, true);
            else
                delete pMidiMeasure;
        }
    }
    for (CMeasure* pMeasure : moved) {
        if (pMeasure && pMeasure->GetSystem() && pMeasure->GetSystem()->GetMidiSystem())
            pMeasure->CreateMidiMeasure(pMeasure->GetSystem()->GetMidiSystem());
    }
    for (CStaff* pStaff : {pStaff1, pStaff2}) {
        if (CMidiTrack* pTrack = pStaff->GetMidiTrack())
            pTrack->FlushPendingUpdates(true);
    }
}

// Numbers the barlines from the document's first bar number, or from 0 without a document. The
// first begin barline gets the start value and each end barline the number after its bar. Starting
// at 1 with a plain bar, a multi-rest of 4 and a plain bar, the barlines read 1, 2, 6, 7. A null
// slot adds nothing to the count.
void CSystemManager::Renumber()
{
    if (m_bars.empty() || !m_bars.front())
        return;
    int n = 0;
    if (CScore* pScore = m_pPart ? m_pPart->GetScore() : nullptr) {
        if (IPropertiesOwner* pProperties = pScore->GetDocumentProperties())
            n = pProperties->GetOptionInt(kOptionFirstBarNumber);
    }
    if (CBarlineChunk* pBegin = m_bars.front()->GetBeginBarline())
        pBegin->SetBarNumber(n);
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        CSystem* pBar = m_bars[i];
        if (!pBar)
            continue;
        n += pBar->GetMultiRest() >= 2 ? pBar->GetMultiRest() : 1;
        if (CBarlineChunk* pEnd = pBar->GetEndBarline()) {
            pEnd->SetBarNumber(n);
            pBar->SetIndex(static_cast<int>(i));
        }
    }
}

// Lets each bar without a time signature join the latest one to its left. Bars before the first
// signature stay as they are.
void CSystemManager::PropagateTimeSignatures()
{
    CTimeSignatureChunk* pLast = nullptr;
    for (CSystem* pBar : m_bars) {
        if (!pBar)
            continue;
        if (CTimeSignatureChunk* pSignature = pBar->GetTimeSignature())
            pLast = pSignature;
        else if (pLast)
            pLast->AddSystem(pBar, true);
    }
}

// Appends the bars of another grid to this one. The staves are first paired up, from the top or
// from the bottom, and both grids get new staves where a partner is lacking. Then the bars change
// owner, and finally each pair of staves is joined. The other grid loses its bars but keeps its
// staves.
void CSystemManager::AppendManager(CSystemManager* pOther, bool bMatchFromBottom)
{
    if (!pOther || pOther == this)
        return;
    struct Entry
    {
        CStaff* mine = nullptr;
        CStaff* theirs = nullptr;
    };
    // Staves pair up only if they agree in ossia kind, percussion and tablature.
    auto compatible = [](CStaff* a, CStaff* b) {
        return a->GetOssiaKind() == b->GetOssiaKind() && a->IsPercussion() == b->IsPercussion()
            && a->IsTablature() == b->IsTablature();
    };
    std::vector<Entry> entries;
    const int nMine = GetStaffCount();
    const int nTheirs = pOther->GetStaffCount();
    if (!bMatchFromBottom) {
        int i = 0;
        int j = 0;
        for (; i < nMine && j < nTheirs; ++i, ++j) {
            CStaff* pMine = m_staves[static_cast<std::size_t>(i)];
            CStaff* pTheirs = pOther->m_staves[static_cast<std::size_t>(j)];
            if (compatible(pMine, pTheirs)) {
                entries.push_back({pMine, pTheirs});
            } else {
                entries.push_back({pMine, nullptr});
                entries.push_back({nullptr, pTheirs});
            }
        }
        for (; i < nMine; ++i)
            entries.push_back({m_staves[static_cast<std::size_t>(i)], nullptr});
        for (; j < nTheirs; ++j)
            entries.push_back({nullptr, pOther->m_staves[static_cast<std::size_t>(j)]});
    } else {
        // Collected bottom up, then turned: at a mismatch this grid's staff
        // ends up second.
        int i = nMine - 1;
        int j = nTheirs - 1;
        for (; i >= 0 && j >= 0; --i, --j) {
            CStaff* pMine = m_staves[static_cast<std::size_t>(i)];
            CStaff* pTheirs = pOther->m_staves[static_cast<std::size_t>(j)];
            if (compatible(pMine, pTheirs)) {
                entries.push_back({pMine, pTheirs});
            } else {
                entries.push_back({pMine, nullptr});
                entries.push_back({nullptr, pTheirs});
            }
        }
        for (; i >= 0; --i)
            entries.push_back({m_staves[static_cast<std::size_t>(i)], nullptr});
        for (; j >= 0; --j)
            entries.push_back({nullptr, pOther->m_staves[static_cast<std::size_t>(j)]});
        // With 2 staves here and 3 there, the pairs are (1, 2) and (0, 1), and their staff 0
        // remains alone. After the turn it stands at the top, so a new staff is created at index
        // 0.
        std::reverse(entries.begin(), entries.end());
    }
    // Ascending order matters: when entry j is reached, entries 0 to j - 1 already have their
    // staves, so j is the right insertion index. The second loop does the same for the other grid.
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!entries[j].mine) {
            entries[j].mine = CreateStaff(NewId(), entries[j].theirs->GetOssiaKind(), static_cast<int>(j));
            entries[j].mine->ResizeMeasureSlots();
        }
    }
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!entries[j].theirs) {
            entries[j].theirs =
                pOther->CreateStaff(pOther->NewId(), entries[j].mine->GetOssiaKind(), static_cast<int>(j));
            entries[j].theirs->ResizeMeasureSlots();
        }
    }
    if (!pOther->m_bars.empty()) {
        CSystem* pOtherFirst = pOther->m_bars.front();
        // Has to be read before the other bars are appended, as it is the bar where the two grids
        // meet.
        CSystem* pLast = GetLastSystem();
        if (pLast && pLast->GetEndBarline()) {
            CBarlineChunk* pJoin = pLast->GetEndBarline();
            // The joining barline takes over from the other grid's opening barline before
            // replacing it.
            if (CBarlineChunk* pOtherBegin = pOtherFirst->GetBeginBarline())
                pJoin->MergeWith(pOtherBegin);
            // The other begin barline belongs to no bar afterwards and goes.
            pJoin->AttachToSystem(pOtherFirst, true);
        }
        for (CSystem* pBar : pOther->m_bars) {
            pBar->SetManager(this);
            m_bars.push_back(pBar);
            if (CBarlineChunk* pEnd = pBar->GetEndBarline())
                pEnd->SetPart(m_pPart);
        }
        // Emptied so that the other manager's destructor does not delete bars that now belong
        // here.
        pOther->m_bars.clear();
    }
    for (CSystem* pBar : m_bars) {
        if (pBar && pBar->GetEndBarline())
            pBar->GetEndBarline()->SetPart(m_pPart);
    }
    Renumber();
    // By now each entry has a staff on both sides, so neither pointer is null.
    for (const Entry& entry : entries)
        entry.mine->AppendStaff(entry.theirs);
}

// --- structure operations with undo ------------------------------------------------------------

void CSystemManager::CreateMeasure(EditTransaction* pTransaction, CSystem* pBar, CStaff* pStaff, std::uint32_t nId)
{
    if (!pBar || !pStaff)
        return;
    // With a recording transaction the measure is created by an undoable operation, otherwise
    // directly.
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpMeasureCreate(pStaff, pBar, nId));
    else
        (new CMeasure(nId))->Attach(pBar, pStaff);
}

// Inserts a bar and then a measure for each staff. The ids are drawn beforehand, because the
// operation has to carry them and the new bar is found again by its id. Returns null if the bar
// cannot be found.
CSystem* CSystemManager::AddSystem(EditTransaction* pTransaction, int nIndex, bool bNewBarlineFirst)
{
    const std::uint32_t nBarId = NewId();
    const std::uint32_t nBarlineId = NewId();
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpSystemIns(m_pPart, nBarId, nBarlineId, nIndex, bNewBarlineFirst));
    else
        InsertSystem(nBarId, nBarlineId, nIndex, bNewBarlineFirst);
    CSystem* pBar = m_pPart ? m_pPart->FindSystemById(nBarId) : nullptr;
    if (!pBar)
        return nullptr;
    // Walks a copy of the staff list, so the loop stays valid even if an operation changes the
    // list.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        CreateMeasure(pTransaction, pBar, pStaff, NewId());
        pStaff->RelinkLongChunks();
    }
    return pBar;
}

CStaff* CSystemManager::InsertStaffUndoable(EditTransaction* pTransaction, int nOssiaKind, int nIndex)
{
    const std::uint32_t nId = NewId();
    // Resolved to a real position here, because the same index is used to fetch the new staff and
    // to test the bars for gaps.
    const int d = RoomIndex(nIndex, GetStaffCount());
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpStaffIns(m_pPart, d, nId, nOssiaKind));
    else if (m_pPart)
        m_pPart->InsertStaff(d, nId, nOssiaKind);
    else
        CreateStaff(nId, nOssiaKind, d);
    CStaff* pStaff = GetStaff(d);
    // Confirms that the staff in this position is the one just inserted before measures are
    // created for it.
    if (!pStaff || pStaff->GetId() != nId)
        return nullptr;
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        if (pBar && !pBar->GetMeasure(d))
            CreateMeasure(pTransaction, pBar, pStaff, NewId());
    }
    return pStaff;
}

// Gives an existing staff a measure in every bar, taking the settings from the model's measure in
// the same bar where there is one. The staff is looked up by id and null is returned if it is
// unknown. A null model just leaves the new measures with their defaults.
CStaff* CSystemManager::AddMeasuresForStaff(EditTransaction* pTransaction, std::uint32_t nStaffId, CStaff* pModel)
{
    CStaff* pStaff = m_pPart ? m_pPart->FindStaffById(nStaffId) : nullptr;
    if (!pStaff)
        return nullptr;
    for (int i = 0; i < GetSystemCount(); ++i) {
        CSystem* pBar = GetSystem(i);
        const std::uint32_t nId = NewId();
        CreateMeasure(pTransaction, pBar, pStaff, nId);
        CMeasure* pModelMeasure = pModel ? pModel->GetMeasure(i) : nullptr;
        CMeasure* pNew = pBar->FindMeasureById(nId);
        if (pModelMeasure && pNew)
            pModelMeasure->CopySettingsTo(pNew, pTransaction, true, false);
    }
    CMeasure* pModelFirst = pModel ? pModel->GetMeasure(0) : nullptr;
    CMeasure* pFirst = pStaff->GetMeasure(0);
    // The clef is carried over separately, and only from the model's first measure: a clef is
    // inserted at position 0 and then changed to the model's kind.
    if (pModelFirst && pFirst && pModelFirst->GetClefChunk()) {
        const int nKind = pModelFirst->GetClefChunk()->GetKind();
        if (CClefChunk* pClef = InsertClef(pTransaction, pFirst, 0, NewId()))
            pClef->ChangeClef(pTransaction, nKind);
    }
    return pStaff;
}

// Fills only the gaps in one staff, so a second call creates nothing more. Ids come from the given
// counter, incremented before use, or from NewId when it is null.
void CSystemManager::CreateMissingMeasures(int nStaffIndex, EditTransaction* pTransaction, UINT* pIdCounter)
{
    CStaff* pStaff = GetStaff(nStaffIndex);
    if (!pStaff)
        return;
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        if (!pBar || pBar->GetMeasure(nStaffIndex))
            continue;
        const std::uint32_t nId = pIdCounter ? ++*pIdCounter : NewId();
        CreateMeasure(pTransaction, pBar, pStaff, nId);
    }
}

// --- ENF writing ---------------------------------------------------------------------------------

void CSystemManager::WriteStaffIds(EnfStreamWriter& writer) const
{
    std::vector<std::uint32_t> ids;
    for (const CStaff* pStaff : m_staves)
        ids.push_back(pStaff ? pStaff->GetId() : 0);
    writer.WriteIdList(ids);
}

void CSystemManager::WriteSystemIds(EnfStreamWriter& writer) const
{
    std::vector<std::uint32_t> ids;
    for (const CSystem* pBar : m_bars)
        ids.push_back(pBar ? pBar->GetId() : 0);
    writer.WriteIdList(ids);
}

void CSystemManager::WriteStaves(EnfStreamWriter& writer, bool bChangedOnly)
{
    for (CStaff* pStaff : m_staves) {
        if (pStaff)
            pStaff->WriteEnf(writer, bChangedOnly);
    }
}

// Writes barlines in reading order: the first begin barline, then each bar followed by its end
// barline. Since neighbours share a barline, each one is written once.
void CSystemManager::WriteSystems(EnfStreamWriter& writer, bool bChangedOnly)
{
    CSystem* pFirst = GetFirstSystem();
    if (!pFirst)
        return;
    if (CBarlineChunk* pBegin = pFirst->GetBeginBarline())
        pBegin->WriteEnf(writer, bChangedOnly);
    for (CSystem* pBar : m_bars) {
        if (!pBar)
            continue;
        pBar->WriteEnf(writer, bChangedOnly);
        if (CBarlineChunk* pEnd = pBar->GetEndBarline())
            pEnd->WriteEnf(writer, bChangedOnly);
    }
}

// --- other -----------------------------------------------------------------------------------------

void CSystemManager::ClearSelection()
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->DeselectContents();
    }
}

void CSystemManager::MeasureTextExtents(ScoreDrawContext& context)
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->MeasureTextExtents(context);
    }
}

} // namespace bv
