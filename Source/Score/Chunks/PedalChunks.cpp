/*
 * Implements pedal marks that send controller events to four voices, and carries them to the other
 * staves of a brace group. The visible pedal owns one undrawn, unsaved visitor per other staff of
 * its group. Whenever its measure or stored position changes, it updates the visitors, destroying
 * those that no longer fit and creating those that are missing. A request to move a visitor goes
 * back to its home pedal.
 */
#include "Score/Chunks/PedalChunks.h"

#include "MIDI/MidiSystem.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace pedalchunks {

// A kind that is neither press nor release keeps the width it had.
int PedalWidth(int nKind, int nCurrent)
{
    if (nKind == kPedalKindPress)
        return 3;
    if (nKind == kPedalKindRelease)
        return 2;
    return nCurrent;
}

} // namespace pedalchunks

using pedalchunks::PedalWidth;

// A staff matches itself even without a brace, but two different staves match only if a walk
// through braced staves connects them. From the middle of three braced staves, the first loop
// checks the middle and the top, the second the middle and the bottom.
bool IsInSameBraceGroup(const CStaff* pStaff, const CStaff* pOther)
{
    if (!pStaff || !pOther)
        return false;
    if (pStaff == pOther)
        return true;
    // Upwards to the group's top, then downwards to its bottom.
    for (const CStaff* p = pStaff; p && (p->GetGroupingFlags() & STAFFGROUP_BRACE);) {
        if (p == pOther)
            return true;
        // Tested after the comparison, so the top staff itself still counts. Without this stop the
        // walk would run on into another brace group directly above.
        if (p->GetGroupingFlags() & STAFFGROUP_BRACE_FIRST)
            break;
        p = p->GetPreviousStaff();
    }
    for (const CStaff* p = pStaff; p && (p->GetGroupingFlags() & STAFFGROUP_BRACE);) {
        if (p == pOther)
            return true;
        if (p->GetGroupingFlags() & STAFFGROUP_BRACE_LAST)
            break;
        p = p->GetNextStaff();
    }
    return false;
}

// Only fills the two lists and changes no chunk. With the home on staff 2 of a brace over staves 1
// to 3 and visitors on staves 1 and 5, the visitor on 5 is stale and staff 3 is missing.
void PlanBraceVisitors(const CMeasure* pHome, const std::vector<CMeasureChunk*>& visiting,
                       std::vector<CMeasureChunk*>& stale, std::vector<CStaff*>& missing)
{
    CStaff* pStaff = pHome ? pHome->GetStaff() : nullptr;
    const CSystem* pBar = pHome ? pHome->GetSystem() : nullptr;
    std::vector<const CStaff*> covered;
    for (CMeasureChunk* pVisiting : visiting) {
        const CMeasure* pOther = pVisiting->GetMeasure();
        // A visitor is kept only in the home's own system, on a different staff of the same group.
        // Without a home staff this makes every visitor stale.
        if (!pStaff || !pOther || pOther->GetSystem() != pBar || pOther->GetStaff() == pStaff ||
            !IsInSameBraceGroup(pStaff, pOther->GetStaff()))
            stale.push_back(pVisiting);
        else
            covered.push_back(pOther->GetStaff());
    }
    if (!pStaff)
        return;
    // Both walks start at the home staff, which is skipped here. It is the only staff they share,
    // so no staff is listed twice.
    auto visit = [&](CStaff* p) {
        if (p != pStaff && std::find(covered.begin(), covered.end(), p) == covered.end())
            missing.push_back(p);
    };
    for (CStaff* p = pStaff; p && (p->GetGroupingFlags() & STAFFGROUP_BRACE); p = p->GetPreviousStaff()) {
        visit(p);
        if (p->GetGroupingFlags() & STAFFGROUP_BRACE_FIRST)
            break;
    }
    for (CStaff* p = pStaff; p && (p->GetGroupingFlags() & STAFFGROUP_BRACE); p = p->GetNextStaff()) {
        visit(p);
        if (p->GetGroupingFlags() & STAFFGROUP_BRACE_LAST)
            break;
    }
}

// --- CPedalBaseChunk -------------------------------------------------------------

CPedalBaseChunk::CPedalBaseChunk(std::uint32_t id, std::uint32_t tag, int nKind)
    : CSimpleMeasureChunk(id, tag, kDefaultPitch, nKind)
{
    m_nWidth = PedalWidth(nKind, m_nWidth);
}

int CPedalBaseChunk::GetEventCount() const
{
    // A press sends two events to each of four voices, a release one to each.
    return m_nKind == kPedalKindPress ? 8 : 4;
}

int CPedalBaseChunk::GetEventVoice(int nIndex) const
{
    // For a press, indexes 0 to 7 give voices 0, 0, 1, 1, 2, 2, 3, 3; for a release the index is
    // the voice.
    return m_nKind == kPedalKindPress ? (nIndex / 2) % 4 : nIndex % 4;
}

int CPedalBaseChunk::GetController(int) const
{
    return kSustainController;
}

int CPedalBaseChunk::GetValue(int nIndex) const
{
    // Within each voice's pair a press has 0 first and 127 second, so a pedal still held is lifted
    // before it goes down again. Index 5 is voice 2 with value 127.
    return (m_nKind == kPedalKindPress && (nIndex % 2) == 1) ? 127 : 0;
}

// Does nothing, since the values follow from the kind alone.
void CPedalBaseChunk::ChangeValue(EditTransaction*, int, int) {}

std::int32_t CPedalBaseChunk::GetEventTime(int) const
{
    // All events share one time, so only their index order puts the 0 of a press before its 127.
    return GetEventPosition();
}

// --- CPedalChunk -------------------------------------------------------------------

CPedalChunk::CPedalChunk(std::uint32_t id, int nKind) : CPedalBaseChunk(id, EnfTag("pedl"), nKind) {}

CPedalChunk::~CPedalChunk()
{
    // Visitors point back to this pedal and edit its list when they are destroyed, so they must go
    // while the list still exists.
    DestroyAllVisiting();
}

void CPedalChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsSelected())
        nState |= kDrawSelected;
    context.PushObjectColors(nState, GetVoice(), 0);
    context.DrawPedalSymbol(rect.value, m_nPitch, m_nKind);
    context.PopColors(1);
}

bool CPedalChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == kToolPedalPress || nToolId == kToolPedalRelease))
        return true;
    return (nEditFlags & kToolModeSelect) != 0;
}

int CPedalChunk::GetKindTool(const ChunkHitRect*)
{
    return m_nKind == kPedalKindPress ? kToolPedalPress : kToolPedalRelease;
}

bool CPedalChunk::SetMeasure(CMeasure* pMeasure)
{
    // The base call comes first because the update reads the new m_pMeasure.
    const bool bChanged = CMeasureChunk::SetMeasure(pMeasure);
    UpdateVisitingPedals();
    return bChanged;
}

bool CPedalChunk::DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased)
{
    // Visitors are dropped before the base call, while the pedal is still attached. Detaching from
    // a measure that is not its own leaves them alone.
    if (pMeasure && pMeasure == m_pMeasure)
        DestroyAllVisiting();
    return CMeasureChunk::DetachMeasure(pMeasure, bDelete, pReleased);
}

void CPedalChunk::StorePosition(std::int32_t nPosition)
{
    // Stored first, because the update passes m_nPosition on to the visitors.
    CSimpleMeasureChunk::StorePosition(nPosition);
    UpdateVisitingPedals();
}

void CPedalChunk::UpdateWidth()
{
    m_nWidth = PedalWidth(m_nKind, m_nWidth);
}

void CPedalChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int, std::int32_t nTime)
{
    CMeasure* pMeasure = m_pMeasure;
    if (!pMeasure)
        return;
    const CSystem* pOwnBar = pMeasure->GetSystem();
    // A different MIDI system means a move to another bar: the target is the measure with the same
    // staff index in that system's score partner. If there is none, the pedal stays as it was.
    if (pSystem && pOwnBar && pOwnBar->GetMidiSystem() && pOwnBar->GetMidiSystem() != pSystem) {
        const auto* pBar = dynamic_cast<const CSystem*>(pSystem->GetScorePartner());
        CMeasure* pTarget = pBar ? pBar->GetMeasure(pMeasure->GetStaffIndex()) : nullptr;
        if (!pTarget)
            return;
        ChangeMeasure(pTransaction, pTarget);
        // Read again after the change, because the time below has to be converted in the new
        // measure.
        pMeasure = m_pMeasure;
        if (!pMeasure)
            return;
    }
    std::int32_t nPosition = pMeasure->TimeToPosition(nTime);
    if (nPosition == m_nPosition)
        return;
    // Starts at the wanted position, so a refusal that names no nearer place still leaves a
    // defined value.
    std::int32_t nNearest = nPosition;
    if (!CanMoveTo(nPosition, &nNearest))
        nPosition = nNearest;
    SetPosition(pTransaction, nPosition);
}

void CPedalChunk::DestroyVisiting(CVisitingPedalChunk* pVisiting)
{
    // Cleared first so that the visitor's destructor does not erase from m_visiting while the
    // release is working on the same list.
    pVisiting->m_pHome = nullptr;
    ReleaseBraceVisitor(m_visiting, pVisiting);
}

void CPedalChunk::DestroyAllVisiting()
{
    // Ends only because each call takes its visitor out of the list. Taking the last entry afresh
    // each time avoids iterators that the removal would invalidate.
    while (!m_visiting.empty())
        DestroyVisiting(m_visiting.back());
}

void CPedalChunk::UpdateVisitingPedals()
{
    SyncBraceVisitors(
        m_pMeasure, m_visiting, m_nPosition, [this](CVisitingPedalChunk* pVisiting) { DestroyVisiting(pVisiting); },
        [this](CStaff* pStaff) { CreateVisitingPedal(pStaff); });
}

CVisitingPedalChunk* CPedalChunk::CreateVisitingPedal(CStaff* pStaff)
{
    if (!pStaff || !m_pMeasure || !m_pMeasure->GetSystem())
        return nullptr;
    // The visitor belongs in the measure of the same system index on the other staff. Target and
    // counter are both checked before the increment, so a failed attempt uses up no id.
    CMeasure* pTarget = pStaff->GetMeasure(m_pMeasure->GetSystem()->GetIndex());
    UINT* pCounter = m_pMeasure->GetIdCounter();
    if (!pTarget || !pCounter)
        return nullptr;
    auto* pVisiting = new CVisitingPedalChunk(++*pCounter, m_nKind, this);
    m_visiting.push_back(pVisiting);
    // The position is set before the measure, so the visitor joins its measure already at the
    // home's place.
    pVisiting->StorePosition(m_nPosition);
    pVisiting->SetMeasure(pTarget);
    return pVisiting;
}

// --- CVisitingPedalChunk -----------------------------------------------------------

CVisitingPedalChunk::CVisitingPedalChunk(std::uint32_t id, int nKind, CPedalChunk* pHome)
    : CPedalBaseChunk(id, EnfTag("pdv~"), nKind), m_pHome(pHome)
{
}

CVisitingPedalChunk::~CVisitingPedalChunk()
{
    // Applies when the visitor is deleted other than through DestroyVisiting, which clears
    // m_pHome. Without the erase, the home would keep a dangling pointer and release it a second
    // time.
    if (m_pHome) {
        auto& list = m_pHome->m_visiting;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void CVisitingPedalChunk::Read(EnfStreamReader&) {}

void CVisitingPedalChunk::Draw(ScoreDrawContext&, ChunkHitRect&, int, int) {}

// Writes nothing, as visitors are derived from the home pedal and can be created again from it.
void CVisitingPedalChunk::WriteChunk(EnfStreamWriter&, bool) {}

bool CVisitingPedalChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t, int, bool)
{
    return false;
}

// Leaves the width that the base constructor chose from the kind.
void CVisitingPedalChunk::UpdateWidth() {}

void CVisitingPedalChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex,
                                     std::int32_t nTime)
{
    // Moves the home pedal, whose updates bring its visitors along. A move to another system can
    // make this visitor stale and destroy it, so no member may be used after the call.
    if (m_pHome)
        m_pHome->MoveToTime(pTransaction, pSystem, nIndex, nTime);
}

CPedalChunk* InsertPedal(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind, std::int32_t nPosition)
{
    return dynamic_cast<CPedalChunk*>(
        InsertSimpleMeasureChunk(pTransaction, pMeasure, EnfTag("pedl"), nKind, nPosition));
}

} // namespace bv
