// Display items as shape handles: partner links, keys, and dragging a handle
// as an edit of its element.
#include "Score/Chunks/DisplayItemHandles.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/Measure.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace displayitems {

// (offset - left padding) / usable width x 32768, truncated; 0 for a bar
// without usable width.
int PositionInMeasure(const CMeasure& measure, int offset)
{
    // The usable width is read as a double, so the division below keeps its fraction.
    const double usable = measure.GetSystemUsableWidth();
    if (usable <= 0)
        return 0;
    // With a usable width of 400 and a left padding of 20, offset 120 gives 100 / 400 x 32768 =
    // 8192. An offset inside the left padding gives a negative position: offset 0 gives -1638.
    const double position = (static_cast<double>(offset) - measure.GetSystemLeftPadding()) / usable * 32768.0;
    // Clamped while still a double, because converting a value outside the int range is undefined.
    return static_cast<int>(std::clamp(std::trunc(position), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace displayitems

// --- links and keys ----------------------------------------------------------------------------

void DisplayItem::Link(int otherIndex)
{
    // An item without a pool cannot look up others, and a link to itself is ignored.
    if (!pool || otherIndex == index)
        return;
    DisplayItem* pOther = pool->Get(otherIndex);
    if (!pOther)
        return;
    // Earlier partners of either lose theirs.
    if (partner >= 0 && partner != otherIndex)
        if (DisplayItem* pOld = pool->Get(partner); pOld && pOld->partner == index)
            pOld->partner = -1;
    // An old partner is cleared only while it still points back, so a newer link of its own
    // survives. With 1-2 and 3-4 linked, linking 1 to 3 sets 2 and 4 to -1 before 1 and 3 name
    // each other.
    if (pOther->partner >= 0 && pOther->partner != index)
        if (DisplayItem* pOld = pool->Get(pOther->partner); pOld && pOld->partner == otherIndex)
            pOld->partner = -1;
    partner = otherIndex;
    pOther->partner = index;
}

DisplayItem* DisplayItem::GetPartner() const
{
    // A negative index means no partner.
    if (!pool || partner < 0)
        return nullptr;
    return pool->Get(partner);
}

DisplayItem::Key DisplayItem::GetKey() const
{
    // No pool index enters the key, so an item rebuilt at another index for the same element, kind
    // and code gets the same values. Without an element the id is 0.
    Key k;
    k.elementId = chunk ? static_cast<std::int32_t>(chunk->GetDisplayKey()) : 0;
    k.mode = kind;
    k.handle = code;
    return k;
}

// --- dragging ----------------------------------------------------------------------------------

void DisplayItem::BeginDrag()
{
    if (chunk)
        chunk->SetHandleRelayout(true);
}

bool DisplayItem::CanGroupDrag()
{
    // Asks the question DragTo asks, but with zero coordinates and no transaction, so a DragHandle
    // override has to cope with a null one.
    return chunk && chunk->DragHandle(*this, 0, 0, nullptr);
}

void DisplayItem::DragTo(int x, int finePosition, EditTransaction* pTransaction)
{
    CChunk* pChunk = chunk;
    if (!pChunk)
        return;
    // Everything the group needs is taken before the element moves: its
    // edits may rebuild the row and the pool.
    const int dx = x - anchorX;
    // The group moves by differences, not to a place: x 130 on an item anchored at 100 gives dx
    // 30.
    const int dFine = finePosition - anchorY;
    const int nSelf = index;
    const int nHandle = code;
    const int nMode = kind;
    StaffRowLayout* pOwner = owner;
    // After a true answer only the locals are used, since this item may no longer be in the pool.
    if (!pChunk->DragHandle(*this, x, finePosition, pTransaction)) {
        // This path still reads the item's own fields, so a DragHandle that answers false must
        // leave the pool as it was.
        MoveElement(x, finePosition, pTransaction);
        return;
    }
    if (pOwner)
        pOwner->MoveDisplayItems(pTransaction, dx, dFine, nHandle, nMode, nSelf);
}

void DisplayItem::DragBy(int dx, int dFine, EditTransaction* pTransaction)
{
    // Turns the offset back into absolute coordinates. DragHandle is not asked, so this starts no
    // group move of its own.
    MoveElement(dx + anchorX, dFine + anchorY, pTransaction);
}

void DisplayItem::MoveElement(int x, int finePosition, EditTransaction* pTransaction)
{
    CChunk* pChunk = chunk;
    if (!pChunk)
        return;
    // Relayout is off only during the move; no path returns before it is switched on again at the
    // end.
    pChunk->SetHandleRelayout(false);
    // These items take x relative to the left edge of the row, not as a measure position: x 250 in
    // a row starting at 40 passes 210.
    if (flags & kDisplayItemMovesDirectly) {
        const int nStart = owner ? owner->GetExtent().left : 0;
        pChunk->MoveByHandle(*this, x - nStart, finePosition, pTransaction);
    } else if (owner) {
        int nOffset = 0;
        CMeasure* pMeasure = nullptr;
        // A measure-anchored element stays in its own measure. If the row cannot place x in that
        // measure, nothing moves.
        if (pChunk->IsMeasureAnchored()) {
            if (auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk))
                pMeasure = pMeasureChunk->GetMeasure();
            if (pMeasure && !owner->MeasureX(pMeasure, x, nOffset))
                pMeasure = nullptr;
        } else {
            // Other elements take the measure under x, so a drag can carry them into a
            // neighbouring measure.
            pMeasure = owner->FindMeasureAtX(x, nOffset, false);
        }
        // Outside every measure of the row nothing changes.
        if (pMeasure)
            pChunk->MoveByHandle(*this, displayitems::PositionInMeasure(*pMeasure, nOffset), finePosition,
                                 pTransaction);
    }
    // Reached through the local pointer, because the move may have rebuilt the pool that holds
    // this item.
    pChunk->SetHandleRelayout(true);
}

// --- the element's base answers ----------------------------------------------------------------

std::uint32_t CChunk::GetDisplayKey() const
{
    return GetId();
}

bool CChunk::IsMeasureAnchored() const
{
    return false;
}

bool CChunk::DragHandle(DisplayItem&, int, int, EditTransaction*)
{
    // False sends DragTo down the MoveElement path for this element alone.
    return false;
}

// An element that does not override this stays where it is when its handle is dragged.
void CChunk::MoveByHandle(DisplayItem&, int, int, EditTransaction*) {}

void CChunk::SetHandleRelayout(bool) {}

void DragElementByItem(CChunk& chunk, DisplayItem& item, int x, int finePosition, EditTransaction* pTransaction)
{
    ChunkDragState drag;
    drag.mode = item.code;
    drag.itemX = item.anchorX;
    drag.itemKind = item.kind;
    drag.row = item.owner;
    // An item without a row passes a null row, and the measures keep their initial value.
    if (item.owner)
        drag.rowMeasures = item.owner->GetMeasures();
    chunk.DragTo(drag, x, finePosition, pTransaction);
}

// --- drawing -----------------------------------------------------------------------------------

void DrawDisplayItemHandle(ScoreDrawContext& context, DisplayItem& item)
{
    context.DrawDisplayItem(item);
    // Without a device context the item keeps the device position recorded earlier.
    if (context.GetDC() == nullptr)
        return;
    ShapeHandle handle;
    handle.x = item.anchorX;
    handle.finePosition = item.anchorY;
    context.DrawShapeHandle(handle);
    // Read only after DrawShapeHandle, which fills in the device position.
    item.deviceX = handle.deviceX;
    item.deviceY = handle.deviceY;
}

void DrawDisplayItemLink(ScoreDrawContext& context, const DisplayItem& item)
{
    const DisplayItem* pPartner = item.GetPartner();
    if (!pPartner)
        return;
    ShapeHandle from;
    from.x = item.anchorX;
    from.finePosition = item.anchorY;
    ShapeHandle to;
    to.x = pPartner->anchorX;
    to.finePosition = pPartner->anchorY;
    context.DrawHandleLink(from, &to);
}

} // namespace bv
