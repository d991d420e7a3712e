// The element core: CChunk, the base of every notation element; CMeasureChunk,
// an element held by one measure at a position in its bar; and the
// positioned symbols CMeasureSimplePosChunk and CSimpleMeasureChunk.
// The base answers of the element interface (hit rectangles, display items,
// drawing, dragging, palette tools) are here; the element classes give
// their own.
#pragma once

#include "AfxString.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/ScoreObject.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace bv {

class CDocument;
class CDurationChunk;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CPasteAssociationsMap;
struct PasteOptions;
class CStaff;
class IPropertiesOwner;
class StaffRowLayout;
class CStemChunk;
class CVeBaseChunk;
class CVerticalEventChunk;
class CVisitingVe;
class EditTransaction;
class EnfStreamReader;
class EnfStreamWriter;
class ScoreDrawContext;

// Released lists collect the addresses of objects just before they are
// deleted; holders compare them, never follow them.
using ReleasedList = std::vector<const void*>;

// Measure positions run from 0 to this value across the bar's usable width.
constexpr std::int32_t kMeasureFullPosition = 0x8000;

// Undo group names used by the element core.
constexpr int kUndoChangeChunkVisibility = 44115;
constexpr int kUndoDeleteSymbol = 44040;

// Edit-mode bits of the palette as CanApplyTool reads them.
constexpr std::uint32_t kToolModeInsert = 0x10;
constexpr std::uint32_t kToolModeDelete = 0x40;
constexpr std::uint32_t kToolModeSelect = 0x100;
constexpr std::uint32_t kToolModeHiddenShown = 0x10000;

// The palette's edit-mode word as the elements read it; the score editing
// layer registers the source, without one no mode bit is set.
using EditModeSource = std::function<std::uint32_t()>;
// Answers the source it replaces; an empty source removes it.
EditModeSource SetEditModeSource(EditModeSource source);
std::uint32_t GetEditMode();
constexpr std::uint32_t kToolModeProperties = 0x100000;

// What the score view hands to DragTo: the drag mode and the measures of the
// dragged layout row, in row order.
struct ChunkDragState
{
    // The code of the dragged display item: 1 horizontal move of a measure
    // element, 2 a barline at a line end, 4 a barline inside a line, 5 stem
    // end, 6 note head or rest, 7 free drag of a positioned element, 8
    // measure parameter.
    int mode = 0;
    std::vector<CMeasure*> rowMeasures;
    // The dragged display item's x and kind, and the row it lies in.
    std::int32_t itemX = 0;
    int itemKind = 0;
    StaffRowLayout* row = nullptr;
};
constexpr int kDragHorizontal = 1;
constexpr int kDragFree = 7;
constexpr int kDragMeasureParam = 8;

// Vertical events ("vert") as the time interpolation of the other elements
// sees them: the time offset from the start of the bar.
class IEventTimeOffset
{
public:
    virtual ~IEventTimeOffset() = default;
    virtual std::int32_t GetTimeOffset() const = 0;
};

class CChunk : public CScoreObject
{
public:
    CChunk(std::uint32_t tag, std::uint32_t id);
    ~CChunk() override;

    void Read(EnfStreamReader& reader) override;
    CChunk* AsChunk() override { return this; }

    virtual bool IsHidden() const;
    // Stores the flag only; no layout or MIDI update.
    virtual void SetHidden(bool bHidden);
    // The element's undoable delete; false when the element has none.
    virtual bool Delete(EditTransaction* pTransaction);
    virtual bool HasContent() const;
    virtual int GetVoice() const;
    // The child with that object id (note heads of a stem, voices of a
    // vertical event); null here.
    virtual CChunk* FindChildById(std::uint32_t nId);
    virtual bool IsSimpleMeasureChunk() const;
    virtual bool IsMeasureChunk() const;
    // Writes the record (head, body, end) and then those of the dependents.
    virtual void WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly);
    virtual void WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly);
    // Exactly three linked-id rows; classes then size the rows they read.
    virtual void SizeLinkLists();
    virtual bool IsAnySelected() const;
    // End anchors of long elements.
    virtual bool IsLongEnd() const;
    // The beam a duration element belongs to; other elements have none.
    virtual CLongChunkData* GetBeam() const { return nullptr; }
    virtual void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly);

    // --- page layout ---
    // Appends the element's hit rectangles at x (page units in its staff
    // row) to the list; flags 1 line-start element, 2 element of a row's
    // first measure, 0x80 carried clef. The element classes add theirs.
    virtual void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags);
    // A rectangle of the pool describes the element (ChunkHitRect::Set).
    virtual void AddHitRect(HitRectPool* pPool, int nIndex);
    // The element lets go of a rectangle it holds; with bRelease the
    // rectangle leaves its row and goes back to the pool.
    virtual void RemoveHitRect(int nIndex, bool bRelease);
    // Whether the element takes part in a hit-test or selection with the
    // three selectors.
    virtual bool AcceptsHit(const ChunkHitRect& rect, int a, int b, int c);
    // Draws the element for one of its rectangles.
    virtual void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode);
    virtual void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect);

    // Releases every rectangle the element holds.
    void ReleaseHitRects();
    // A pool that goes: the element forgets the rectangles (the display
    // items) it holds there, without touching the pool.
    void ForgetHitRectPool(const HitRectPool* pPool);
    void ForgetDisplayItemPool(const DisplayItemPool* pPool);
    const PoolIndexList& GetHitRects() const { return m_hitRects; }

    // --- element interface ---
    // The items of a display list that show the element (DisplayItem::Assign).
    virtual void AddDisplayItem(DisplayItemPool* pItems, int nIndex);
    // Drops every occurrence of the index; with bFree the item also goes
    // back to its pool. An index the element does not list changes nothing.
    virtual void RemoveDisplayItem(int nIndex, bool bFree);
    // --- shape handles (DisplayItem) ---
    // The id by which a rebuilt row finds the element's handles again.
    virtual std::uint32_t GetDisplayKey() const;
    // Whether a moved handle places the element by a position in its own
    // measure rather than in the measure under the handle.
    virtual bool IsMeasureAnchored() const;
    // Moves one handle of the element and answers true when the element
    // handled it; with no transaction it only answers whether the item
    // moves together with a dragged item of the same handle number and mode.
    virtual bool DragHandle(DisplayItem& item, int x, int finePosition, EditTransaction* pTransaction);
    // Moves the whole element by a handle as an undoable edit; position is
    // the x from the row's start for items that move directly, else the
    // position in the measure (1/32768 of the bar).
    virtual void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction);
    // A long element stops (false) or resumes (true) its relayout around a
    // handle drag; the others have nothing to do.
    virtual void SetHandleRelayout(bool bRelayout);
    virtual void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction);
    // Forgets the rectangles without touching the pool.
    virtual void ClearHitRects();
    virtual void ChangeVoice(EditTransaction* pTransaction, int nVoice);
    // Whether the palette tool can be added to or removed from the element
    // clicked at the rectangle; nEditFlags is the palette's mode word, bForce
    // asks whether the element takes the click at all.
    virtual bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce);
    // The palette tools that reproduce the clicked part of the element; 0 none.
    virtual int GetKindTool(const ChunkHitRect* pRect);
    virtual int GetBeamTool(const ChunkHitRect* pRect);
    virtual int GetGraceTool(const ChunkHitRect* pRect);
    virtual int GetDotTool(const ChunkHitRect* pRect);
    virtual int GetHeadTool(const ChunkHitRect* pRect);

    // The first rectangle added, or null.
    ChunkHitRect* GetFirstHitRect() const;
    // The first rectangle of the row (any row for null), or null.
    ChunkHitRect* FindHitRect(const StaffRowLayout* pRow) const;
    // Draws the element for each rectangle, its row current in the context;
    // state bit 8 marks the rectangles of pRow (all for null).
    void DrawHitRects(ScoreDrawContext& context, const StaffRowLayout* pRow, int nState, int nMode);
    // The same for the rectangles of pRow only; bit 8 when pRow is pCurrent.
    void DrawRowHitRects(const StaffRowLayout* pRow, ScoreDrawContext& context, const StaffRowLayout* pCurrent,
                         int nState, int nMode);
    // Frees every display item the element holds.
    void ReleaseDisplayItems();
    const PoolIndexList& GetDisplayItems() const { return m_displayItems; }
    HitRectPool* GetHitRectPool() const { return m_pHitRectPool; }

    // WriteChunk of the record; the name the grid's writers use.
    void WriteEnf(EnfStreamWriter& writer, bool bSelectionOnly) { WriteChunk(writer, bSelectionOnly); }
    // The tag as four characters, most significant byte first.
    CString GetTagText() const;
    // The first entry of the first linked-id row (old-file conversion).
    void SetLinkedOwnerId(std::uint32_t nId);

    // The element as one of these kinds, else null: what dynamic_cast
    // answers, at the cost of one virtual call (ChunkCast below).
    CDurationChunk* CastToDuration() { return DurationSelf(); }
    CStemChunk* CastToStem() { return StemSelf(); }
    CVeBaseChunk* CastToEventBase() { return EventBaseSelf(); }
    CVerticalEventChunk* CastToVerticalEvent() { return VerticalEventSelf(); }
    CVisitingVe* CastToVisiting() { return VisitingSelf(); }
    CNoteChunk* CastToNote() { return NoteSelf(); }
    CMeasureChunk* CastToMeasureChunk() { return MeasureChunkSelf(); }

protected:
    // Each kind answers itself.
    virtual CDurationChunk* DurationSelf() { return nullptr; }
    virtual CStemChunk* StemSelf() { return nullptr; }
    virtual CVeBaseChunk* EventBaseSelf() { return nullptr; }
    virtual CVerticalEventChunk* VerticalEventSelf() { return nullptr; }
    virtual CVisitingVe* VisitingSelf() { return nullptr; }
    virtual CNoteChunk* NoteSelf() { return nullptr; }
    virtual CMeasureChunk* MeasureChunkSelf() { return nullptr; }

    std::int32_t m_bHidden = 0;

private:
    PoolIndexList m_hitRects;
    HitRectPool* m_pHitRectPool = nullptr;
    PoolIndexList m_displayItems;
    DisplayItemPool* m_pDisplayItemPool = nullptr;
};

// dynamic_cast of an element to a duration element, stem, vertical event
// base, vertical event, visiting event, note or measure element (null stays
// null).
template <class To, class From>
To* ChunkCast(From* pChunk)
{
    static_assert(std::is_base_of_v<CChunk, std::remove_const_t<From>>, "an element");
    static_assert(std::is_const_v<To> || !std::is_const_v<From>, "keeps const");
    using Kind = std::remove_const_t<To>;
    if (!pChunk)
        return nullptr;
    CChunk* pBase = const_cast<CChunk*>(static_cast<const CChunk*>(pChunk));
    if constexpr (std::is_same_v<Kind, CDurationChunk>)
        return pBase->CastToDuration();
    else if constexpr (std::is_same_v<Kind, CStemChunk>)
        return pBase->CastToStem();
    else if constexpr (std::is_same_v<Kind, CVeBaseChunk>)
        return pBase->CastToEventBase();
    else if constexpr (std::is_same_v<Kind, CVerticalEventChunk>)
        return pBase->CastToVerticalEvent();
    else if constexpr (std::is_same_v<Kind, CVisitingVe>)
        return pBase->CastToVisiting();
    else if constexpr (std::is_same_v<Kind, CNoteChunk>)
        return pBase->CastToNote();
    else if constexpr (std::is_same_v<Kind, CMeasureChunk>)
        return pBase->CastToMeasureChunk();
    else
        static_assert(std::is_same_v<Kind, CDurationChunk>, "a kind CChunk answers");
}

class CMeasureChunk : public CChunk
{
public:
    CMeasureChunk(std::uint32_t id, std::uint32_t tag);
    ~CMeasureChunk() override;

    void Read(EnfStreamReader& reader) override;
    void Link(CScoreObject* pObject) override;
    bool Delete(EditTransaction* pTransaction) override;
    void SizeLinkLists() override;
    bool IsMeasureChunk() const override;

protected:
    CMeasureChunk* MeasureChunkSelf() override { return this; }

public:
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    virtual bool IsLongPiece() const;
    // Starts of the long elements that a range delete keeps.
    virtual bool IsLongStart() const;
    virtual void UnmarkAll();
    // The free text that replaces the symbol's standard name; kept by
    // dynamic symbols, expressions and tempo words only.
    virtual void SetUncommonName(const CString& strName);
    virtual CString GetUncommonName() const;
    // Attach and detach are re-entrant with CMeasure::AddChunk and
    // CMeasure::RemoveChunk: each answers false when it has nothing to do.
    virtual bool SetMeasure(CMeasure* pMeasure);
    // With bDelete the chunk is deleted once, after it has left the
    // measure's list and the MIDI side: do not touch it after a true answer.
    virtual bool DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased);
    virtual bool CanMoveTo(std::int32_t nPosition, std::int32_t* pNearest) const;
    virtual std::int32_t GetPitch() const;
    // Stores the position only (no sorting, no layout).
    virtual void StorePosition(std::int32_t nPosition);
    // False when a clean-up pass should delete the chunk.
    virtual bool IsValid() const;
    // Pastes a copy of this clipboard chunk into the target measure at the
    // offset (1/32768 of a bar) and registers the copy in the associations.
    // The element classes that can be pasted override it; the base pastes
    // nothing.
    virtual void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           const PasteOptions* pOptions, std::int32_t nOffset);

    CMeasure* GetMeasure() const { return m_pMeasure; }
    std::int32_t GetPosition() const { return m_nPosition; }
    CStaff* GetStaff() const;
    // Bar index in the high 32 bits, the position sign-extended below.
    std::int64_t GetOrderKey() const;
    // The measure id while reading.
    std::uint32_t GetFirstLinkedId() const;
    // Undo group "Change chunk visibility" with COpHideChunk; the flag is
    // stored directly without a recording transaction.
    void ChangeVisibility(EditTransaction* pTransaction, bool bHidden);

    // --- position, measure and time ---
    // Mode 1 moves along the bar, mode 8 sets parameter 3 of the row's first
    // measure to y.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    // Without recording: stores, sorts, re-applies the clefs and lays the
    // measure out; else COpMeasureChunkMove.
    virtual bool SetPosition(EditTransaction* pTransaction, std::int32_t nPosition);
    // Direct form of COpMeasureChunkMove: stores, sorts, re-applies the
    // clefs and lays the measure out.
    void ApplyPosition(std::int32_t nPosition);
    virtual void MoveToMeasure(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition);
    virtual void ChangeMeasure(EditTransaction* pTransaction, CMeasure* pMeasure);
    virtual void ChangePitch(EditTransaction* pTransaction, std::int32_t nPitch);
    // Aligns this element and the other at a position both accept.
    virtual bool MoveToPositionOf(EditTransaction* pTransaction, CMeasureChunk* pOther);
    virtual void UpdateNoteRanges();
    virtual bool IsSelectedOfKind(std::uint32_t tag) const;
    // The document that owns the element's score, or null.
    virtual CDocument* GetDocument() const;
    // Ticks from the start of the bar, interpolated between the vertical
    // events around the element.
    virtual std::int32_t GetEventPosition() const;
    // x on the page: the bar's left inset + usable width x position / 32,768.
    std::int32_t GetAbsoluteX() const;
    // The options of the element's document, or null.
    IPropertiesOwner* GetDocumentProperties() const;

protected:
    CMeasure* m_pMeasure = nullptr;
    std::int32_t m_nPosition = 0;
};

// A measure element with a vertical staff position of its own: (32,768 +
// half spaces above the bottom line) x 256, with staff bits 0x2F000000.
class CMeasureSimplePosChunk : public CMeasureChunk
{
public:
    static constexpr std::int32_t kStaffBits = 0x2F000000;
    static constexpr std::int32_t kOwnStaff = 0x8000000;

    CMeasureSimplePosChunk(std::uint32_t id, std::uint32_t tag, std::int32_t nPitch);

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    std::int32_t GetPitch() const override;
    void StorePitch(std::int32_t nPitch) { m_nPitch = nPitch; }
    // Free drag (mode 7) across the measures of the row.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    bool Delete(EditTransaction* pTransaction) override;
    // COpMeasureChunkSimplePosPitch, or stores the pitch without recording.
    void ChangePitch(EditTransaction* pTransaction, std::int32_t nPitch) override;

protected:
    std::int32_t m_nPitch;
};

// A positioned single symbol with a kind and a width in symbol cells.
class CSimpleMeasureChunk : public CMeasureSimplePosChunk
{
public:
    CSimpleMeasureChunk(std::uint32_t id, std::uint32_t tag, std::int32_t nPitch, int nKind);

    void Read(EnfStreamReader& reader) override;
    void AfterLoad() override;
    bool IsSimpleMeasureChunk() const override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;

    // Sets the width from the uncommon name or the kind.
    virtual void UpdateWidth() = 0;
    // Staff steps the hit rectangle reaches above and below the pitch.
    virtual int GetUpperExtent() const;
    virtual int GetLowerExtent() const;
    bool Delete(EditTransaction* pTransaction) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // A copy at the position + offset (not carried into later measures) with
    // the pitch.
    void PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   const PasteOptions* pOptions, std::int32_t nOffset) override;

    // COpMeasureChunkSetUncommonName, or the setter without recording.
    void ChangeUncommonName(EditTransaction* pTransaction, const CString& strName);
    int GetKind() const { return m_nKind; }
    std::int32_t GetWidth() const { return m_nWidth; }

protected:
    std::int32_t m_nWidth = 2;
    std::uint16_t m_nKind;
};

} // namespace bv
