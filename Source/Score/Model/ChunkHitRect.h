// The pooled records of a laid-out part: hit rectangles of the elements of a
// staff row (also used for the velocity and tempo lanes), display items for
// shape handles, and the staff snapshot records of a line. The score owns one
// pool of each kind; rows and lines hold pool indices.
#pragma once

#include "AfxGeometry.h"
#include "Score/Model/RecordPool.h"

#include <cstdint>
#include <vector>

namespace bv {

class CChunk;
class CStaff;
class EditTransaction;
class ScoreDrawContext;
class StaffRowLayout;
class SystemLayout;
struct ChunkHitRect;
struct DisplayItem;
struct StaffSnapshot;

using HitRectPool = RecordPool<ChunkHitRect>;
using DisplayItemPool = RecordPool<DisplayItem>;
using StaffSnapshotPool = RecordPool<StaffSnapshot>;
// A row's list of pool indices.
using PoolIndexList = std::vector<std::int32_t>;

// List flags of a hit rectangle: neither flag means the main list.
constexpr std::int32_t kHitListLyric = 0x10;
constexpr std::int32_t kHitListSpanning = 0x20;
// Further flags of barline rectangles.
constexpr std::int32_t kHitAtLineStart = 0x4;
constexpr std::int32_t kHitAtLineEnd = 0x8;
constexpr std::int32_t kHitRepeatStart = 0x40;

// Drawing states handed to a chunk's Draw.
constexpr int kHitDrawSelected = 0x1;
constexpr int kHitDrawFlagged = 0x2;
constexpr int kHitDrawHidden = 0x10;

struct ChunkHitRect
{
    // Page units relative to the row's left edge (x); staff positions x 256
    // or lane values (y). Always normalised.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    StaffRowLayout* row = nullptr;
    CChunk* chunk = nullptr;
    HitRectPool* pool = nullptr; // null once released
    std::int32_t index = -1;
    std::int32_t value = 0;
    std::int32_t listFlags = 0;
    std::uint64_t extra = 0; // the chunk's own word

    void OnAllocate(HitRectPool* pPool, int nIndex);
    // The pool goes: the chunk forgets the rectangles it holds there.
    void OnPoolDestroyed();

    // Stores the chunk, the normalised rectangle and the value, and tells
    // the chunk which entry describes it.
    void Set(CChunk* pChunk, int x1, int y1, int x2, int y2, int nValue);
    void SetChunk(CChunk* pChunk);
    void SetRow(StaffRowLayout* pRow) { row = pRow; }
    // The chunk forgets the entry, the row drops the index from its list;
    // the caller frees the index.
    void Release();
    // clip: device rectangle or null.
    void Draw(ScoreDrawContext& context, int nState, const RECT* pClip, int nExtra);
    bool Accepts(int a, int b, int c);
    // Edges included.
    bool Overlaps(const CRect& rect) const;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool IsAbove(int y) const { return (top + bottom) / 2 < y; }
    // Sides clamped to 65535; 64-bit, since the product exceeds 32 bits.
    std::int64_t Area() const;
    void DescribeTo(DisplayItemPool& displayPool, PoolIndexList& displayList);
};

// One shape handle of an element, built by the element into the display
// pool of its row.
struct DisplayItem
{
    DisplayItemPool* pool = nullptr;
    std::int32_t index = -1;
    StaffRowLayout* owner = nullptr;
    // The hit rectangle the item belongs to; -1 for none (not drawn).
    std::int32_t ownerIndex = -1;
    std::int32_t key[3] = {0, 0, 0};
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    // The element the item shows (it lists the item's index), its kind, its
    // handle code and its extent.
    CChunk* chunk = nullptr;
    std::int32_t kind = 0;
    std::int32_t code = 0;
    std::int32_t extent = 0;
    // The linked item's index, -1 for none; links are always mutual.
    std::int32_t partner = -1;
    // kDisplayItemMovesDirectly: the element moves by its handle
    // (CChunk::MoveByHandle) with x measured from the row's start.
    std::int32_t flags = 0;
    // Where the handle was last drawn (device), for hit tests.
    std::int32_t deviceX = 0;
    std::int32_t deviceY = 0;

    void OnAllocate(DisplayItemPool* pPool, int nIndex);
    // The pool goes: the element forgets the items it holds there.
    void OnPoolDestroyed();
    // Fills the item for an element (x, value as anchor) and lets the element
    // list its index.
    void Assign(int x, int nValue, int nKind, CChunk* pChunk, int nCode);
    // Returns the item to its pool; the element forgets its index, the owner
    // row drops it from its list and a partner is left without one.
    void Free();

    // --- shape handles (the anchor is x and a fine position; kind is the
    // handle mode, code the handle number) ---
    // Makes this item and the item otherIndex partners; earlier partners of
    // either are unlinked first.
    void Link(int otherIndex);
    DisplayItem* GetPartner() const;
    // Element id, handle mode, handle number: how a rebuilt row finds the
    // item again.
    struct Key
    {
        std::int32_t elementId = 0;
        std::int32_t mode = 0;
        std::int32_t handle = 0;
        bool operator==(const Key&) const = default;
    };
    Key GetKey() const;
    // A handle drag begins: a long element stops relaying out meanwhile.
    void BeginDrag();
    // Whether the item moves with a dragged item of the same handle number
    // and mode (the element's answer; false without an element).
    bool CanGroupDrag();
    // Drags the handle to (x, fine position): the element moves the handle
    // itself, together with the other items of the owner row that share its
    // handle number and mode and take part in group drags; otherwise the
    // whole element moves.
    void DragTo(int x, int finePosition, EditTransaction* pTransaction);
    void DragBy(int dx, int dFine, EditTransaction* pTransaction);
    void MoveElement(int x, int finePosition, EditTransaction* pTransaction);
};

constexpr std::int32_t kDisplayItemMovesDirectly = 2;

// Where a staff of the part lies in a placed line, shown or not.
struct StaffSnapshot
{
    StaffSnapshotPool* pool = nullptr;
    std::int32_t index = -1;
    CStaff* staff = nullptr;
    SystemLayout* line = nullptr;
    StaffRowLayout* row = nullptr;
    // Middle of the staff below the top of the line's first staff.
    std::int32_t position = 0;
    CRect drawnRect;

    void OnAllocate(StaffSnapshotPool* pPool, int nIndex);
};

// The four element pools a row uses.
struct RowPools
{
    HitRectPool* hitRects = nullptr;
    DisplayItemPool* displayItems = nullptr;
    HitRectPool* velocityRects = nullptr;
    HitRectPool* tempoRects = nullptr;
};

// The score's five pools.
struct ScoreLayoutPools
{
    HitRectPool hitRects;
    DisplayItemPool displayItems;
    HitRectPool velocityRects;
    HitRectPool tempoRects;
    StaffSnapshotPool snapshots;

    RowPools ForRows() { return RowPools{&hitRects, &displayItems, &velocityRects, &tempoRects}; }
};

} // namespace bv
