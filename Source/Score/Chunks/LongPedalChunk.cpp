/*
 * Keeps one ordered list of steps per pedal line and derives everything else from it: what is
 * drawn in each bar, where the handles sit, and which MIDI controller events each step gives. A
 * step stores no role; its place in the sorted list decides it, so joining or leaving can change
 * the neighbours' events too. AttachChunk and DetachChunk therefore compare the roles before and
 * after and remake the events that differ. Loading works in two stages, ids in Read and pointers
 * in Link, and Layout then hands each piece the steps of its bar. Handle drags change the shared
 * line data or move the step, and copies in other staves answer through their home step.
 */
#include "Score/Chunks/LongPedalChunk.h"

#include "MIDI/MidiSystem.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace longpedal {

// Link and ForgetChunk compare the step tag before they cast to the step type or treat an object
// as a member, so the tag has to stay tied to that one class.
const std::uint32_t kTagData = EnfTag("ped-");
const std::uint32_t kTagPiece = EnfTag("ped~");
const std::uint32_t kTagStep = EnfTag("ped^");
const std::uint32_t kTagVisiting = EnfTag("lpv~");

// A null transaction counts as not recording, so callers take the direct path without a check of
// their own.
bool IsRecording(EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Bar, then position.
bool StepBefore(const CChunk* pA, const CChunk* pB)
{
    // The casts rely on the member list holding only steps. A step without a measure counts as bar
    // -1 and sorts ahead of those in real bars.
    const auto* a = static_cast<const CMeasureChunk*>(pA);
    const auto* b = static_cast<const CMeasureChunk*>(pB);
    const int nBarA = a->GetMeasure() ? a->GetMeasure()->GetIndex() : -1;
    const int nBarB = b->GetMeasure() ? b->GetMeasure()->GetIndex() : -1;
    // Position counts only within one bar: bar 2 at position 900 comes before bar 3 at position 0.
    if (nBarA != nBarB)
        return nBarA < nBarB;
    return a->GetPosition() < b->GetPosition();
}

// PedalStepRole is declared after CLongPedalChunkData in the header, so the role lists in that
// class carry plain ints.
int RoleCode(PedalStepRole role)
{
    return static_cast<int>(role);
}

// Callers add in 64 bits and narrow here, so a sum past the 32-bit range sticks at the limit
// instead of overflowing: 2147483647 + 10 gives 2147483647.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace longpedal

// --- CLongPedalChunkData -----------------------------------------------------------

CLongPedalChunkData::CLongPedalChunkData(std::uint32_t id, int nKind)
    : CLongChunkData(longpedal::kTagData, id), m_nKind(static_cast<std::uint16_t>(nKind))
{
}

// The steps outlive the line here, so each loses its pointer back to it. The call goes straight to
// CLongChunkEnd::SetData and not through SetPedalData, which would also remake the events while
// the line is being torn down.
CLongPedalChunkData::~CLongPedalChunkData()
{
    for (CLongPedalStepChunk* pStep : GetSteps())
        pStep->CLongChunkEnd::SetData(nullptr);
    m_members.clear();
}

// The order and widths of the fields must match WriteBody exactly.
void CLongPedalChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    m_nKind = reader.ReadU16();
    m_nBasePitch = reader.ReadI32();
    m_nHeight = reader.ReadI32();
    // Only ids are collected at this stage; Link turns them into members once the step objects are
    // there. A read error ends the loop, so a cut-off stream doesn't run through the full count.
    const int nCount = reader.ReadU16();
    for (int i = 0; i < nCount && !reader.HasError(); ++i)
        AddLinkMemberId(reader.ReadU32());
}

void CLongPedalChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    writer.WriteU16(m_nKind);
    writer.WriteI32(m_nBasePitch);
    writer.WriteI32(m_nHeight);
    const std::vector<CLongPedalStepChunk*> steps = GetSteps();
    // The count field has 16 bits. The same capped number drives the loop, so the count and the
    // ids that follow it agree even for more than 65535 steps.
    const std::size_t nCount = std::min<std::size_t>(steps.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i)
        writer.WriteU32(steps[i]->GetId());
}

void CLongPedalChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    // A step joins only when both sides agree: its own row 1 must name this line and row 2 of this
    // line must hold its id. A step that fails is dropped here and isn't passed on to the base
    // class.
    if (pObject->GetTag() == longpedal::kTagStep) {
        const auto& rows = GetLinkedIdRows();
        const auto& stepRows = pObject->GetLinkedIdRows();
        // A damaged file may list a step in two lines: only the line the
        // step names takes it, and only once.
        const bool bNamesThis = stepRows.size() > 1 && !stepRows[1].empty() && stepRows[1][0] == GetId();
        const bool bMember = std::find(GetMembers().begin(), GetMembers().end(), pObject) != GetMembers().end();
        if (bNamesThis && !bMember && rows.size() > 2
            && std::find(rows[2].begin(), rows[2].end(), pObject->GetId()) != rows[2].end()) {
            auto* pStep = static_cast<CLongPedalStepChunk*>(pObject);
            InsertMember(pStep);
            // Sets the pointer without remaking events. The order of the members is settled later,
            // by the sort in Layout or RebuildPieces.
            pStep->CLongChunkEnd::SetData(this);
        }
        return;
    }
    CLongChunkData::Link(pObject);
}

// The flag is worked out afresh on each call. A selected line marks its steps as changed along
// with itself; an unselected one clears only its own flag.
bool CLongPedalChunkData::UpdateChanged()
{
    m_bChanged = 0;
    if (IsSelected()) {
        for (CLongPedalStepChunk* pStep : GetSteps())
            pStep->SetChanged(true);
        m_bChanged = 1;
    }
    return IsChanged();
}

// The sort comes first, so the piece list is rebuilt from steps that are already in order.
void CLongPedalChunkData::RebuildPieces()
{
    SortSteps();
    RebuildPieceList();
}

// Shares the steps out among the pieces by measure. Each piece gets a whole new list, so pointers
// from an earlier layout don't linger.
void CLongPedalChunkData::Layout()
{
    LayoutPieceSums();
    SortSteps();
    const std::vector<CLongPedalStepChunk*> steps = GetSteps();
    for (CLongChunk* pPiece : m_pieces) {
        auto* pPedalPiece = static_cast<CLongPedalChunk*>(pPiece);
        std::vector<CLongPedalStepChunk*> own;
        // Without the null test, a step that has no measure would match a piece that has none.
        for (CLongPedalStepChunk* pStep : steps)
            if (pStep->GetMeasure() && pStep->GetMeasure() == pPiece->GetMeasure())
                own.push_back(pStep);
        pPedalPiece->SetPieceSteps(std::move(own));
    }
}

// One step alone has the role First, which presses the pedal; it takes a second one to have a Last
// that releases it.
bool CLongPedalChunkData::IsComplete() const
{
    return m_members.size() >= 2;
}

// Does nothing, because steps join through AttachChunk or Link.
void CLongPedalChunkData::AttachEnd(CLongChunkEnd*) {}

// Besides the member list, each piece holds raw pointers to its steps from the last Layout. Both
// must drop the chunk, or drawing would follow a dangling pointer.
void CLongPedalChunkData::ForgetChunk(CChunk* pChunk)
{
    CLongChunkData::ForgetChunk(pChunk);
    if (pChunk && pChunk->GetTag() == longpedal::kTagStep) {
        RemoveMember(pChunk);
        for (CLongChunk* pPiece : m_pieces) {
            auto* pPedalPiece = static_cast<CLongPedalChunk*>(pPiece);
            std::vector<CLongPedalStepChunk*> own = pPedalPiece->GetPieceSteps();
            own.erase(std::remove(own.begin(), own.end(), pChunk), own.end());
            pPedalPiece->SetPieceSteps(std::move(own));
        }
    }
}

// Deletes the steps one at a time and then the line's own record. When recording, Begin and End
// enclose it all as one undo step.
bool CLongPedalChunkData::Delete(EditTransaction* pTransaction, int)
{
    const bool bRecording = longpedal::IsRecording(pTransaction);
    if (bRecording) {
        pTransaction->Begin(kUndoDeletePedal);
        // Recorded first, so that undoing restores them last.
        ChangeBasePitch(pTransaction, m_nBasePitch);
        ChangeProperty(pTransaction, m_nHeight);
    }
    // Each step takes itself out of m_members as it is deleted, so the front moves on by itself.
    // If the same pointer is still in front, the step did not leave, and the loop stops rather
    // than running forever. The pointer is only compared here, as the step may be gone.
    while (!m_members.empty()) {
        CChunk* pFirst = m_members.front();
        static_cast<CLongPedalStepChunk*>(pFirst)->Delete(pTransaction);
        if (!m_members.empty() && m_members.front() == pFirst)
            break;
    }
    bool bDone = true;
    if (bRecording) {
        // Either branch may destroy this object, so only the parameter and locals are used from
        // here on.
        bDone = pTransaction->Perform(new COpLongChunkDel(this));
        pTransaction->End();
    } else {
        bDone = DestroyLongChunkData(this);
    }
    return bDone;
}

void CLongPedalChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

bool CLongPedalChunkData::SpansMeasures() const
{
    return true;
}

bool CLongPedalChunkData::HasProperty() const
{
    return true;
}

// Makes a new line in the target staff and rebuilds the steps at their counterpart bars, instead
// of copying step objects. Without a fresh id nothing is pasted.
void CLongPedalChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations, std::int32_t nShift)
{
    if (!pStaff)
        return;
    UINT* pCounter = pStaff->GetIdCounter();
    std::uint32_t nId = 0;
    if (pTransaction)
        nId = pTransaction->NewObjectId();
    else if (pCounter)
        nId = ++*pCounter;
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, longpedal::kTagData, nId, GetKind());
    // The record is fetched by its id, which works the same whether or not the creation was
    // recorded.
    auto* pNew = dynamic_cast<CLongPedalChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pNew)
        return;
    associations.Register(GetId(), pNew);
    pNew->CopyFrom(pTransaction, this);
    for (CLongPedalStepChunk* pStep : GetSteps()) {
        if (!pStep->GetMeasure())
            continue;
        // A step whose bar has no counterpart in the paste is left out, so the new line can have
        // fewer steps than its source.
        CMeasure* pMeasure = associations.FindMeasure(pStep->GetMeasure()->GetId(), 0);
        if (!pMeasure)
            continue;
        std::int64_t n = std::int64_t(pStep->GetPosition()) + nShift;
        // Carries a shifted position into later bars. With a full bar of F, a step at 0.75F
        // shifted by 0.5F gives 1.25F and lands in the next bar at 0.25F. Exactly F stays in its
        // bar, and in the last bar the rest is kept as it is.
        while (n > kMeasureFullPosition && pMeasure->GetNextMeasure()) {
            pMeasure = pMeasure->GetNextMeasure();
            n -= kMeasureFullPosition;
        }
        InsertPedalStep(pTransaction, pMeasure, longpedal::ClampToInt(n), pNew);
    }
}

// Copies the base pitch and the height through the Change calls, which take the transaction. The
// kind isn't copied; PasteInto gives it when it creates the line.
void CLongPedalChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    if (!pOther)
        return;
    ChangeBasePitch(pTransaction, pOther->GetBasePitch());
    ChangeProperty(pTransaction, pOther->GetProperty0());
}

std::vector<std::pair<CLongPedalStepChunk*, int>> CLongPedalChunkData::Roles() const
{
    std::vector<std::pair<CLongPedalStepChunk*, int>> roles;
    for (CLongPedalStepChunk* pStep : GetSteps())
        roles.emplace_back(pStep, longpedal::RoleCode(pStep->GetRole()));
    return roles;
}

// Steps missing from the earlier list are skipped, since SetPedalData makes the events of a
// newcomer. If C joins after A and B, B goes from Last to Middle and is remade, while A stays
// First and is left alone.
void CLongPedalChunkData::ResyncChangedRoles(const std::vector<std::pair<CLongPedalStepChunk*, int>>& before)
{
    for (const auto& [pStep, nRole] : Roles()) {
        const auto it = std::find_if(before.begin(), before.end(),
                                     [pStep = pStep](const auto& entry) { return entry.first == pStep; });
        if (it != before.end() && it->second != nRole)
            pStep->ResyncEvents();
    }
}

bool CLongPedalChunkData::AttachChunk(CChunk* pChunk)
{
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pChunk);
    if (!pStep)
        return false;
    // The roles must be noted before the list changes, and the step must be inserted and sorted
    // before SetPedalData, because that call makes events from the role the step has at that
    // moment.
    const auto before = Roles();
    InsertMember(pStep);
    SortSteps();
    pStep->SetPedalData(this);
    ResyncChangedRoles(before);
    RebuildPieces();
    return true;
}

bool CLongPedalChunkData::DetachChunk(CChunk* pChunk)
{
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pChunk);
    if (!pStep || std::find(m_members.begin(), m_members.end(), pChunk) == m_members.end())
        return false;
    // Clearing the line first gives the step the role None and thus no events, so its old ones go.
    // It is still in the list when the roles are noted but not when they are compared. Removing C
    // from A, B, C turns B from Middle into Last.
    pStep->SetPedalData(nullptr);
    const auto before = Roles();
    RemoveMember(pStep);
    ResyncChangedRoles(before);
    RebuildPieces();
    return true;
}

CLongChunk* CLongPedalChunkData::CreatePiece(std::uint32_t nId)
{
    return new CLongPedalChunk(this, nId);
}

// Returns a copy, so a caller may change m_members while looping over the result. The cast holds
// because only steps are inserted.
std::vector<CLongPedalStepChunk*> CLongPedalChunkData::GetSteps() const
{
    std::vector<CLongPedalStepChunk*> steps;
    steps.reserve(m_members.size());
    for (CChunk* pChunk : m_members)
        steps.push_back(static_cast<CLongPedalStepChunk*>(pChunk));
    return steps;
}

// A stable sort keeps steps at the same bar and position in their present order, so their roles
// don't swap from one sort to the next.
void CLongPedalChunkData::SortSteps()
{
    std::stable_sort(m_members.begin(), m_members.end(), longpedal::StepBefore);
}

// --- CLongPedalChunk ----------------------------------------------------------------

CLongPedalChunk::CLongPedalChunk(CLongPedalChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(longpedal::kTagPiece, pData, nPieceId)
{
}

void CLongPedalChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int, int)
{
    CLongChunkData* pData = GetData();
    if (!pData)
        return;
    context.PushObjectColors(pData->IsSelected() ? kDrawSelected : 0, -1, 0);
    // rect.value is where the piece starts on the page, while m_nStartX and m_nEndX count from the
    // bar. With value 1100, start 100 and end 700, the right end is 1700. The two spans then
    // stretch the line beyond the piece on either side.
    const std::int32_t nLeft = rect.value;
    const std::int32_t nRight = longpedal::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX);
    const std::int32_t nStart = longpedal::ClampToInt(std::int64_t(nLeft) - m_nSpanBefore);
    const std::int32_t nEnd = longpedal::ClampToInt(std::int64_t(nRight) + m_nSpanAfter);
    const int y1 = pData->GetBasePitch();
    const int y2 = longpedal::ClampToInt(std::int64_t(y1) + pData->GetProperty0());
    if (pData->GetKind() == kLongPedalKindWedge) {
        context.DrawPedalBracket(nStart, nLeft, nRight, nEnd, y1, y2);
    } else {
        std::vector<int> changes;
        // Only middle steps make notches, given as distances from the start of the piece: a step
        // at 400 in a piece starting at 100 gives 300. The wedge kind is drawn without them.
        for (CLongPedalStepChunk* pStep : m_steps)
            if (pStep->GetRole() == PedalStepRole::Middle)
                changes.push_back(longpedal::ClampToInt(std::int64_t(pStep->GetAbsoluteX()) - m_nStartX));
        context.DrawPedalLine(nStart, nLeft, nRight, nEnd, y1, y2, changes);
    }
    context.PopColors(1);
}

// The tests run in order and the first that applies decides. Deleting accepts either pedal tool,
// whatever the kind of this line.
bool CLongPedalChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce ||
        ((nEditFlags & kToolModeDelete) && (nToolId == kToolLongPedalBracket || nToolId == kToolLongPedalWedge)))
        return true;
    // This answer is final: a wedge line, or a piece without data, is refused here even if the
    // select flag is also set.
    if ((nEditFlags & kToolModeInsert) && nToolId == kToolLongPedalBracket) {
        const CLongChunkData* pData = GetData();
        return pData && pData->GetKind() == kLongPedalKindBracket;
    }
    if (nEditFlags & kToolModeSelect)
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

// A piece without data reports the bracket tool.
int CLongPedalChunk::GetKindTool(const ChunkHitRect*)
{
    const CLongChunkData* pData = GetData();
    return pData && pData->GetKind() == kLongPedalKindWedge ? kToolLongPedalWedge : kToolLongPedalBracket;
}

// The area runs from the base pitch to the hook end and is widened on the right by the end
// handle's offset. The last argument keeps the true left edge, from which drawing and handle
// placement work back.
void CLongPedalChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const CLongChunkData* pData = GetData();
    const int nPitch = pData ? pData->GetBasePitch() : 0;
    const int nHeight = pData ? pData->GetProperty0() : 0;
    const std::int32_t nLeft = longpedal::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight =
        longpedal::ClampToInt(std::int64_t(x) + m_nEndX + EndHandleOffset(nSpacing));
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, nPitch, nRight, longpedal::ClampToInt(std::int64_t(nPitch) + nHeight), nLeft);
    list.push_back(nIndex);
}

void CLongPedalChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    // rect.value is the piece's start; the bar starts m_nStartX before it.
    const std::int64_t nBarX = std::int64_t(rect.value) - m_nStartX;
    // With rect.value 1100 and m_nStartX 100 the bar lies at 1000, so a step at 400 gets its
    // handles at 1400.
    for (CLongPedalStepChunk* pStep : m_steps)
        pStep->AddHandles(pool, list, rect.index, longpedal::ClampToInt(nBarX + pStep->GetAbsoluteX()));
}

// --- CLongPedalStepChunk ------------------------------------------------------------

CLongPedalStepChunk::CLongPedalStepChunk(std::uint32_t id) : CLongChunkEnd(id, longpedal::kTagStep) {}

// The copies point back to this step, so they must go before it does.
CLongPedalStepChunk::~CLongPedalStepChunk()
{
    DestroyAllVisiting();
}

// The step leaves the line while it is still in its measure, and the remaining steps take on their
// new roles then. The result is that of the removal from the measure.
bool CLongPedalStepChunk::Delete(EditTransaction* pTransaction)
{
    if (CLongChunkData* pData = GetData())
        pData->DetachMember(pTransaction, this);
    return CMeasureChunk::Delete(pTransaction);
}

// The copies follow the step's measure, so they are brought up to date after the base class has
// stored the new one, even when it reports no change.
bool CLongPedalStepChunk::SetMeasure(CMeasure* pMeasure)
{
    const bool bChanged = CMeasureChunk::SetMeasure(pMeasure);
    UpdateVisitingSteps();
    return bChanged;
}

bool CLongPedalStepChunk::DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased)
{
    // The copies go while m_pMeasure is still set. A call about some other measure leaves them
    // alone.
    if (pMeasure && pMeasure == m_pMeasure)
        DestroyAllVisiting();
    return CMeasureChunk::DetachMeasure(pMeasure, bDelete, pReleased);
}

void CLongPedalStepChunk::StorePosition(std::int32_t nPosition)
{
    CMeasureChunk::StorePosition(nPosition);
    UpdateVisitingSteps();
}

void CLongPedalStepChunk::AddHandles(DisplayItemPool& pool, PoolIndexList& list, int nOwnerIndex, int x)
{
    const CLongChunkData* pData = GetData();
    if (!pData)
        return;
    const int nPitch = pData->GetBasePitch();
    const int nHook = longpedal::ClampToInt(std::int64_t(nPitch) + pData->GetProperty0());
    // The code stored with each handle is the set of bits that DragHandle tests when the handle is
    // moved.
    auto handle = [&](int nPosition, int nKind, int nCode) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = nOwnerIndex;
        item.Assign(x, nPosition, nKind, this, nCode);
        item.flags |= kDisplayItemMovesDirectly;
        list.push_back(nIndex);
    };
    // A middle step has no hook, so its one handle moves only the place. At the default height of
    // 2304 it sits 1152 from the base pitch.
    if (GetRole() == PedalStepRole::Middle) {
        handle(longpedal::ClampToInt(std::int64_t(nPitch) + pData->GetProperty0() / 2), 2, 1);
        return;
    }
    // Code 3 is 2 + 1, base pitch and place; code 5 is 4 + 1, height and place.
    handle(nPitch, 3, 3);
    handle(nHook, 3, 5);
}

void CLongPedalStepChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    DragHandle(drag.mode, drag.row, x, y, pTransaction);
}

// Here position serves as the x and finePosition as the y of the drag.
void CLongPedalStepChunk::MoveByHandle(DisplayItem& item, int position, int finePosition,
                                       EditTransaction* pTransaction)
{
    DragHandle(item.code, item.owner, position, finePosition, pTransaction);
}

// Base pitch and height belong to the line, so dragging one step's handle changes them for the
// whole line; only bit 1 concerns this step alone.
void CLongPedalStepChunk::DragHandle(int nCode, StaffRowLayout* pRow, int x, int y, EditTransaction* pTransaction)
{
    CLongChunkData* pData = GetData();
    if (!pData)
        return;
    if (nCode & 2)
        pData->ChangeBasePitch(pTransaction, y);
    // The height is measured from the base pitch: with the base at 1000, dragging to 3304 gives
    // 2304, and dragging to the other side of the base gives a negative height.
    if (nCode & 4)
        pData->ChangeProperty(pTransaction, longpedal::ClampToInt(std::int64_t(y) - pData->GetBasePitch()));
    if (nCode & 1)
        MoveTo(x, pRow, pTransaction);
}

CLongPedalChunkData* CLongPedalStepChunk::GetPedalData() const
{
    return dynamic_cast<CLongPedalChunkData*>(GetData());
}

// Works the role out from the place in the member list on each call, so it is right only while
// that list is sorted. The front is tested before the back, which makes a lone step First. A step
// not in the list has no role.
PedalStepRole CLongPedalStepChunk::GetRole() const
{
    const CLongPedalChunkData* pData = GetPedalData();
    if (!pData)
        return PedalStepRole::None;
    const auto& members = pData->GetMembers();
    const auto it = std::find(members.begin(), members.end(), this);
    if (it == members.end())
        return PedalStepRole::None;
    if (it == members.begin())
        return PedalStepRole::First;
    if (it + 1 == members.end())
        return PedalStepRole::Last;
    return PedalStepRole::Middle;
}

// There are four voices, with two events each for a press, three for a change and one for a
// release. GetEventVoice and GetValue divide the index by the same group sizes, so the three must
// change together.
int CLongPedalStepChunk::GetEventCount() const
{
    switch (GetRole()) {
    case PedalStepRole::First:
        return 8;
    case PedalStepRole::Middle:
        return 12;
    case PedalStepRole::Last:
        return 4;
    default:
        return 0;
    }
}

// Events are grouped by voice: for a middle step, index 7 gives 7 / 3 = 2, so indexes 6 to 8
// belong to voice 2.
int CLongPedalStepChunk::GetEventVoice(int nIndex) const
{
    switch (GetRole()) {
    case PedalStepRole::First:
        return (nIndex / 2) % 4;
    case PedalStepRole::Middle:
        return (nIndex / 3) % 4;
    case PedalStepRole::Last:
        return nIndex % 4;
    default:
        return -1;
    }
}

int CLongPedalStepChunk::GetController(int) const
{
    return kSustainController;
}

// Within each voice a press sends 0, 127, a change sends 0, 0, 127 and a release sends 0. For a
// first step, index 5 is voice 2 with value 127, as 5 % 2 is 1.
int CLongPedalStepChunk::GetValue(int nIndex) const
{
    switch (GetRole()) {
    case PedalStepRole::First:
        return nIndex % 2 == 1 ? 127 : 0;
    case PedalStepRole::Middle:
        return nIndex % 3 == 2 ? 127 : 0;
    default:
        return 0;
    }
}

// Ignored, because the values follow from the step's role alone.
void CLongPedalStepChunk::ChangeValue(EditTransaction*, int, int) {}

// All events of a step share its one time, whatever the index.
std::int32_t CLongPedalStepChunk::GetEventTime(int) const
{
    return GetEventPosition();
}

// Moves the whole step when one of its events is moved, so the index plays no part.
void CLongPedalStepChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int, std::int32_t nTime)
{
    CMeasure* pMeasure = m_pMeasure;
    if (!pMeasure)
        return;
    const CSystem* pOwnBar = pMeasure->GetSystem();
    // The event has gone to another bar, so the step moves to that bar's measure on its own staff.
    // If there is no such measure, nothing is changed.
    if (pSystem && pOwnBar && pOwnBar->GetMidiSystem() && pOwnBar->GetMidiSystem() != pSystem) {
        const auto* pBar = dynamic_cast<const CSystem*>(pSystem->GetScorePartner());
        CMeasure* pTarget = pBar ? pBar->GetMeasure(pMeasure->GetStaffIndex()) : nullptr;
        if (!pTarget)
            return;
        ChangeMeasure(pTransaction, pTarget);
        // ChangeMeasure alters m_pMeasure, and the time below must be converted in the new
        // measure.
        pMeasure = m_pMeasure;
        if (!pMeasure)
            return;
    }
    std::int32_t nPosition = pMeasure->TimeToPosition(nTime);
    if (nPosition == m_nPosition)
        return;
    // Starts as the wanted position, so that stays in force if CanMoveTo refuses without offering
    // another.
    std::int32_t nNearest = nPosition;
    if (!CanMoveTo(nPosition, &nNearest))
        nPosition = nNearest;
    SetPosition(pTransaction, nPosition);
}

void CLongPedalStepChunk::SetPedalData(CLongPedalChunkData* pData)
{
    // The line must be stored first, since the events made next depend on the role, which is
    // looked up through it.
    CLongChunkEnd::SetData(pData);
    ResyncEvents();
}

void CLongPedalStepChunk::ResyncEvents()
{
    auto resync = [](CMeasureChunk* pChunk) {
        CMeasure* pMeasure = pChunk->GetMeasure();
        CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
        if (!pMidiMeasure)
            return;
        // The old events are taken off before new ones are made; otherwise both sets would remain
        // after a change of role. Chunks without a MIDI measure are skipped.
        GetScoreToMidiConversion().DetachControlEvents(pChunk, true);
        GetScoreToMidiConversion().CreateMidiPartner(pChunk, pMidiMeasure, nullptr);
    };
    resync(this);
    for (CLongPedalStepVisitingChunk* pVisiting : m_visiting)
        resync(pVisiting);
}

void CLongPedalStepChunk::DestroyVisiting(CLongPedalStepVisitingChunk* pVisiting)
{
    // With the home pointer cleared, the copy's destructor leaves m_visiting alone while
    // ReleaseBraceVisitor is working on that list.
    pVisiting->m_pHome = nullptr;
    ReleaseBraceVisitor(m_visiting, pVisiting);
}

void CLongPedalStepChunk::DestroyAllVisiting()
{
    // Ends only because each release shortens the list.
    while (!m_visiting.empty())
        DestroyVisiting(m_visiting.back());
}

void CLongPedalStepChunk::UpdateVisitingSteps()
{
    SyncBraceVisitors(
        m_pMeasure, m_visiting, m_nPosition,
        [this](CLongPedalStepVisitingChunk* pVisiting) { DestroyVisiting(pVisiting); },
        [this](CStaff* pStaff) { CreateVisitingStep(pStaff); });
}

// The copy goes into the bar of the same index in the other staff. Its id comes straight from the
// counter and no transaction is involved, so copies are not undo steps of their own.
CLongPedalStepVisitingChunk* CLongPedalStepChunk::CreateVisitingStep(CStaff* pStaff)
{
    if (!pStaff || !m_pMeasure || !m_pMeasure->GetSystem())
        return nullptr;
    CMeasure* pTarget = pStaff->GetMeasure(m_pMeasure->GetSystem()->GetIndex());
    UINT* pCounter = m_pMeasure->GetIdCounter();
    if (!pTarget || !pCounter)
        return nullptr;
    auto* pVisiting = new CLongPedalStepVisitingChunk(++*pCounter, this);
    m_visiting.push_back(pVisiting);
    // The position is stored first, so the copy enters its measure already at the right place.
    pVisiting->StorePosition(m_nPosition);
    pVisiting->SetMeasure(pTarget);
    return pVisiting;
}

// --- CLongPedalStepVisitingChunk ----------------------------------------------------

CLongPedalStepVisitingChunk::CLongPedalStepVisitingChunk(std::uint32_t id, CLongPedalStepChunk* pHome)
    : CMeasureChunk(id, longpedal::kTagVisiting), m_pHome(pHome)
{
}

CLongPedalStepVisitingChunk::~CLongPedalStepVisitingChunk()
{
    // A copy destroyed by something other than its home still knows the home and takes itself off
    // the list.
    if (m_pHome) {
        auto& list = m_pHome->m_visiting;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void CLongPedalStepVisitingChunk::Read(EnfStreamReader&) {}

void CLongPedalStepVisitingChunk::Draw(ScoreDrawContext&, ChunkHitRect&, int, int) {}

void CLongPedalStepVisitingChunk::WriteChunk(EnfStreamWriter&, bool) {}

// Copies have as many events as their home's role gives. Without a home the count is 0, so there
// is no valid index for the other calls.
int CLongPedalStepVisitingChunk::GetEventCount() const
{
    return m_pHome ? m_pHome->GetEventCount() : 0;
}

int CLongPedalStepVisitingChunk::GetEventVoice(int nIndex) const
{
    return m_pHome ? m_pHome->GetEventVoice(nIndex) : 0;
}

int CLongPedalStepVisitingChunk::GetController(int nIndex) const
{
    return m_pHome ? m_pHome->GetController(nIndex) : 0;
}

int CLongPedalStepVisitingChunk::GetValue(int nIndex) const
{
    return m_pHome ? m_pHome->GetValue(nIndex) : 0;
}

void CLongPedalStepVisitingChunk::ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue)
{
    if (m_pHome)
        m_pHome->ChangeValue(pTransaction, nIndex, nValue);
}

std::int32_t CLongPedalStepVisitingChunk::GetEventTime(int nIndex) const
{
    return m_pHome ? m_pHome->GetEventTime(nIndex) : 0;
}

void CLongPedalStepVisitingChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex,
                                             std::int32_t nTime)
{
    // Moving an event of a copy moves the home step, which stays on its own staff and takes its
    // copies along.
    if (m_pHome)
        m_pHome->MoveToTime(pTransaction, pSystem, nIndex, nTime);
}

// --- insertion ----------------------------------------------------------------------

CLongPedalChunkData* InsertLongPedal(EditTransaction* pTransaction, int nKind, CMeasure* pStartMeasure,
                                     std::int32_t nStartPosition, CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    CStaff* pStaff = pStartMeasure ? pStartMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pStartMeasure);
    if (nId == 0)
        return nullptr;
    RecordLongChunkCreate(pTransaction, pStaff, longpedal::kTagData, nId, nKind);
    auto* pData = dynamic_cast<CLongPedalChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    // Roles follow place, not argument order: if the end position lies before the start, the
    // second step becomes First and the one made here turns into Last.
    InsertPedalStep(pTransaction, pStartMeasure, nStartPosition, pData);
    InsertPedalStep(pTransaction, pEndMeasure, nEndPosition, pData);
    return pData;
}

// The id is chosen before the step is made, so it can be found again by that id after either the
// recorded or the direct path.
CLongPedalStepChunk* InsertPedalStep(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition,
                                     CLongPedalChunkData* pData)
{
    if (!pMeasure || !pData)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
    if (nId == 0)
        return nullptr;
    if (longpedal::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, longpedal::kTagStep, nPosition, nId, 0));
    else
        CreateMeasureChunk(longpedal::kTagStep, nId, pMeasure, nPosition, 0);
    auto* pStep = dynamic_cast<CLongPedalStepChunk*>(pMeasure->FindChunkById(nId));
    if (!pStep)
        return nullptr;
    // Until it joins the line the step has no role and therefore no events.
    pData->AddMember(pTransaction, pStep);
    return pStep;
}

} // namespace bv
