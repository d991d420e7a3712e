// StaffRowLayout: one staff's row inside a laid-out line: that staff's
// measure of every bar of the line, the row's vertical metrics and group
// flags, and the pooled element lists (hit rectangles, display items,
// velocity and tempo rectangles) built on first use.
#pragma once

#include "AfxGeometry.h"
#include "Score/Model/ChunkHitRect.h"
#include "UI/Drawing/InsertionCursor.h"

#include <cstdint>
#include <vector>

namespace bv {

class CChunk;
class CMeasure;
class CMeasureChunk;
class CStaff;
class EditTransaction;
class ISelectionRect;
class ScoreContext;
class ScoreDrawContext;
class SystemLayout;
struct BarSlot;

// A stretch of an ossia row in which the ossia is shown (x relative to the
// row's left edge).
struct OssiaRange
{
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t level = 0;
};

// Staff positions: a five-line staff spans 32768 (bottom line) to 32776.
constexpr std::int32_t kStaffBottomLine = 32768;
constexpr std::int32_t kStaffTopLine = 32776;
constexpr std::int32_t kStaffMiddleLine = 32772;
// Staff positions x 256 in the lane space of a row: position 0.
constexpr std::int32_t kRowPositionZero = 0x8800000;

// One vertical event under a hairpin, for the interpolation.
struct HairpinEvent
{
    // The event's rectangle in the row's main list, -1 when it has none.
    int rectIndex = -1;
    // x position: its x in its measure plus the widths of the measures
    // passed since the first event.
    int x = 0;
    int ownVelocity = 0;
};

class StaffRowLayout : public IInsertionCursorRow
{
public:
    StaffRowLayout(CStaff* pStaff, SystemLayout* pLine, const RowPools& pools);
    // Releases every list.
    ~StaffRowLayout() override;
    StaffRowLayout(const StaffRowLayout&) = delete;
    StaffRowLayout& operator=(const StaffRowLayout&) = delete;

    // --- the note cursor ---
    LayoutKey GetLayoutKey() const override { return this; }
    // The first-line position and line count of the measure at x (page
    // units from the row's start).
    bool GetMeasureLinesAt(int x, int& bottomLine, int& lineCount) const override;

    // --- building ---
    void AddMeasure(CMeasure* pMeasure);
    // A staff of one to three lines gets the span of a five-line staff.
    void NormalizeLineRange();
    void ResolveGroupFlags(const CStaff* pStaffAbove, const CStaff* pStaffBelow);

    // --- metrics and queries ---
    std::int32_t GetStaffHeight() const;
    std::int32_t GetGapAbove() const { return m_nGapAbove; }
    std::int32_t GetGapBelow() const { return m_nGapBelow; }
    void SetGapAboveValue(std::int32_t n) { m_nGapAbove = n; }
    void SetGapBelowValue(std::int32_t n) { m_nGapBelow = n; }
    std::int32_t GetSpacing() const { return m_nSpacing; }
    std::int32_t GetTopLine() const { return m_nTopLine; }
    std::int32_t GetBottomLine() const { return m_nBottomLine; }
    std::uint32_t GetGroupFlags() const { return m_nGroupFlags; }
    const CRect& GetExtent() const { return m_extent; }
    void SetExtent(const CRect& rect) { m_extent = rect; }
    CStaff* GetStaff() const { return m_pStaff; }
    SystemLayout* GetLine() const { return m_pLine; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasure(int nIndex) const;
    const std::vector<OssiaRange>& GetOssiaRanges() const { return m_ossiaRanges; }
    const RowPools& GetPools() const { return m_pools; }

    // Width of the clef in force in measure i at the row's spacing, and of
    // its key signature (full for i = 0, else only where the key changes).
    std::int32_t GetClefWidth(int i) const;
    std::int32_t GetKeySignatureWidth(int i) const;
    // x (view page units) made relative to the measure; false when the
    // measure is not in the row.
    bool MeasureX(const CMeasure* pMeasure, int x, int& nOffset) const;
    // The measure under x (view page units) and the offset inside it.
    CMeasure* FindMeasureAtX(int x, int& nOffset, bool bClamp) const;
    // The x offset of a measure in the line (sum of the widths before it).
    std::int32_t GetMeasureOffset(int i) const;
    bool IsOssia() const;
    int StaffIndex() const;
    int RegularStaffIndex() const;
    std::int32_t OssiaLevelAt(int x) const;

    // --- forwarders over the measures ---
    void SetGapAbove(EditTransaction* pTransaction, std::int32_t nValue);
    void SetGapBelow(EditTransaction* pTransaction, std::int32_t nValue);
    void SetSpacing(EditTransaction* pTransaction, std::int32_t nValue);

    // --- edits through the layout (LayoutEdits.cpp) ---
    // Undo group "Delete staff": the row's content goes to the nearest
    // regular row, its ossias and itself are cleared and hidden.
    void DeleteStaff(EditTransaction* pTransaction);
    // Each measure's chunks go to the other row's measure of the same bar
    // (nothing unless both rows have as many measures).
    void HandOverTo(EditTransaction* pTransaction, const std::vector<CMeasure*>& others);
    void ApplyStaffChange(EditTransaction* pTransaction, int nVoice, bool bToEnd);

    // --- element lists ---
    void BuildHitRects(bool bMeasuresOnly);
    void ReleaseHitRects(bool bMeasuresOnly);
    void RemoveHitRect(int nIndex);
    void BuildDisplayItems();
    void ReleaseDisplayItems();
    void RemoveDisplayItem(int nIndex);
    // Every display item whose handle number is nKey, whose element lets it
    // move with a group and whose handle mode is nSubkey moves by (dx, dy);
    // the item nExcept (a dragged one) is left out.
    void MoveDisplayItems(EditTransaction* pTransaction, int dx, int dy, int nKey, int nSubkey, int nExcept = -1);
    void BuildVelocityRects();
    // The events of the velocity lane under the line from (x1, y1) to (x2,
    // y2) (lane values) take the level the line has at them; true when one
    // changed (StaffRowVelocities.cpp).
    bool SetVelocitiesAlongLine(EditTransaction* pTransaction, int x1, int y1, int x2, int y2);
    void ReleaseVelocityRects();
    void BuildTempoRects();
    void ReleaseTempoRects();
    int IndexOfLyricRect(const CChunk* pChunk) const;
    CMeasureChunk* FirstVerticalEvent() const;
    CMeasureChunk* FindNextChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const;
    bool AreHitRectsBuilt() const { return m_bHitRectsBuilt; }
    bool AreDisplayItemsBuilt() const { return m_bDisplayItemsBuilt; }
    bool AreVelocityRectsBuilt() const { return m_bVelocityBuilt; }
    bool AreTempoRectsBuilt() const { return m_bTempoBuilt; }
    const PoolIndexList& GetMainList() const { return m_mainList; }
    const PoolIndexList& GetSpanningList() const { return m_spanningList; }
    const PoolIndexList& GetLyricList() const { return m_lyricList; }
    const PoolIndexList& GetDisplayList() const { return m_displayList; }
    PoolIndexList& GetDisplayList() { return m_displayList; }
    const PoolIndexList& GetVelocityList() const { return m_velocityList; }
    const PoolIndexList& GetTempoList() const { return m_tempoList; }
    ChunkHitRect* GetHitRect(int nIndex) const;

    // --- view ---
    void PlaceInView(ScoreDrawContext& context);
    void UpdateMetrics(ScoreDrawContext& context);
    // The colour state of the row's elements.
    int ColourState(const ScoreContext* pEditing) const;
    void DrawStaff(ScoreDrawContext& context, ScoreContext* pEditing);
    void DrawChunks(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip);
    void DrawSpanningChunks(ScoreDrawContext& context, const RECT* pClip);
    void DrawLyricLinks(ScoreDrawContext& context);
    void DrawDisplayItems(ScoreDrawContext& context);
    // previous: the first regular row of the line before, or null.
    void DrawTempoLane(ScoreDrawContext& context, StaffRowLayout* pPreviousRow);
    void DrawVelocityGuides(ScoreDrawContext& context);
    // Levels of the events under a hairpin into the map (rectangle index ->
    // lane y).
    void InterpolateHairpinVelocities(const std::vector<HairpinEvent>& events, int nStartLevel,
                                      int nEndLevel, std::vector<std::pair<int, int>>& map) const;

    // --- hit-testing ---
    // x in view page units, y a staff position x 1 (flags included).
    ChunkHitRect* HitTest(int x, int nPosition, int a, int b, int c) const;
    DisplayItem* FindDisplayItemNear(const CPoint& point) const;
    DisplayItem* FindDisplayItem(int k0, int k1, int k2) const;
    DisplayItem* FindDisplayItemAt(int k0, int k1) const;
    void CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context);
    void CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c);

private:
    // The row's rectangle of a selection, or false without one.
    bool SelectionToRow(ISelectionRect& selection, ScoreDrawContext& context, CRect& rect) const;
    void ReleaseList(PoolIndexList& list, HitRectPool* pPool);
    void ComputeExtent(ScoreDrawContext& context);
    const std::vector<BarSlot>* GetBarSlots() const;

    std::vector<CMeasure*> m_measures;
    std::vector<OssiaRange> m_ossiaRanges;
    RowPools m_pools;
    CStaff* m_pStaff;
    std::int32_t m_nGapAbove = 0;
    std::int32_t m_nGapBelow = 0;
    std::int32_t m_nSpacing = 1;
    std::int32_t m_nTopLine = kStaffMiddleLine;
    std::int32_t m_nBottomLine = kStaffMiddleLine;
    CRect m_extent{0, 0, 1, 1};
    SystemLayout* m_pLine;
    std::uint32_t m_nGroupFlags;
    PoolIndexList m_velocityList;
    PoolIndexList m_tempoList;
    PoolIndexList m_mainList;
    PoolIndexList m_spanningList;
    PoolIndexList m_lyricList;
    PoolIndexList m_displayList;
    bool m_bHitRectsBuilt = false;
    bool m_bTempoBuilt = false;
    bool m_bVelocityBuilt = false;
    bool m_bDisplayItemsBuilt = false;
    std::int32_t m_nTempoLaneCache = -1;
};

} // namespace bv
