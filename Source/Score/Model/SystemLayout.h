// SystemLayout: one line of music on a page: a run of whole bars with their
// start and end reserves, one row per shown staff, the line parameters of
// its first bar and the snapshot of where every staff of the part lies.
#pragma once

#include "AfxGeometry.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/StaffVoiceTable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bv {

class CBarlineChunk;
class CStaff;
class EditTransaction;
class CSystem;
class ISelectionRect;
class PageLayout;
class ScoreContext;
class ScoreDrawContext;
class StaffRowLayout;

// One bar of a line and its reserves: offset 0 half the largest staff
// spacing; 1-4 the start reserves (after the clef, the key signature, the
// time signature, start of the notes); 5-8 the end reserves (courtesy time
// signature, courtesy key signature, with trailing space, total).
struct BarSlot
{
    CSystem* bar = nullptr;
    std::array<std::int32_t, 9> offsets{};
};

// Barline kinds that begin a repeat.
bool IsRepeatStartKind(int nKind);

class SystemLayout
{
public:
    explicit SystemLayout(StaffSnapshotPool* pSnapshotPool);
    // Releases the snapshot, deletes the rows.
    ~SystemLayout();
    SystemLayout(const SystemLayout&) = delete;
    SystemLayout& operator=(const SystemLayout&) = delete;

    // --- building ---
    void AddSystem(CSystem* pBar);
    // Left indent + right indent + the nominal widths.
    std::int64_t GetUsedWidth() const;
    bool StartsNewPage() const;
    void Justify(std::int32_t nLineWidth);
    void CreateRows(const RowPools& pools);
    void ComputeBarStartOffsets();
    void ComputeBarEndOffsets();
    void ComputeBarOffsets();
    void ShrinkRowGaps(std::int32_t nExcess);
    std::int32_t GetHeight() const;
    void InvalidateHeight() { m_nHeight = 0; }
    std::int32_t GetRowY(const StaffRowLayout* pRow) const;
    void BuildStaffSnapshot();
    void ReleaseStaffSnapshot();
    void LayoutRows(bool bMeasuresOnly);
    void ReleaseRowItems();
    std::int32_t GetTop() const;
    std::int32_t GetContentTop() const;

    // --- queries ---
    const std::vector<StaffRowLayout*>& GetRows() const { return m_rows; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<BarSlot>& GetBarSlots() const { return m_bars; }
    int GetSystemCount() const { return static_cast<int>(m_bars.size()); }
    CSystem* FirstSystem() const;
    CSystem* LastSystem() const;
    CSystem* GetSystem(int nIndex) const;
    StaffRowLayout* FirstStaffRow() const;
    StaffRowLayout* LastStaffRow() const;
    int IndexOfStaffRow(const StaffRowLayout* pRow) const;
    StaffRowLayout* FindRowOfStaff(const CStaff* pStaff) const;
    bool ContainsStaff(const CStaff* pStaff) const;
    int CountNonOssiaRows() const;
    StaffRowLayout* GetRegularRow(int n) const;
    StaffRowLayout* FirstRegularRow() const;
    StaffSnapshot* FindStaffSnapshot(const CStaff* pStaff) const;
    const std::vector<std::int32_t>& GetSnapshot() const { return m_snapshot; }
    StaffSnapshotPool* GetSnapshotPool() const { return m_pSnapshotPool; }
    bool IsFirstOnPage() const;
    bool IsLastOnPage() const;
    bool IsFirstOfPart() const;
    PageLayout* GetPage() const { return m_pPage; }
    void SetPage(PageLayout* pPage) { m_pPage = pPage; }
    const std::vector<bool>& GetShownStaves() const { return m_shownStaves; }

    std::int32_t GetNominalWidthSum() const { return static_cast<std::int32_t>(m_nNominalSum); }
    std::int32_t GetContentWidth() const { return m_nContentWidth; }
    std::int32_t GetLeftIndent() const { return m_nLeftIndent; }
    std::int32_t GetRightIndent() const { return m_nRightIndent; }
    std::int32_t GetNamesOffset() const { return m_nNamesOffset; }
    std::int32_t GetLineMargin() const { return m_nLineMargin; }
    std::int32_t GetSpaceAbove() const { return m_nSpaceAbove; }

    // --- view ---
    void PlaceInView(ScoreDrawContext& context);
    void UpdateRowMetrics(ScoreDrawContext& context);
    void Draw(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip);
    void DrawLineFrame(ScoreDrawContext& context);
    void DrawLineBracket(ScoreDrawContext& context);
    // Squared distance (page units) of a point (x view page units, y device)
    // to the nearest row; the row out.
    std::uint32_t RowDistance(const CPoint& point, ScoreDrawContext& context, StaffRowLayout*& pRow) const;
    StaffRowLayout* FindRowAt(const CPoint& point, ScoreDrawContext& context) const;
    StaffSnapshot* FindStaffAtPoint(const CPoint& point) const;
    void CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context);
    void CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c);

    // --- edits through the layout (LayoutEdits.cpp) ---
    // The staff and its adjacent ossia staves lose their content in the
    // line's bars (with bToEnd to the end of the part) and are hidden.
    void ClearStaffWithOssias(EditTransaction* pTransaction, int nStaffIndex, bool bToEnd);
    void ShowStaff(EditTransaction* pTransaction, int nStaffIndex, bool bToEnd);
    // Kind 0 regular, 1 ossia above, 2 ossia below: a new staff beside the
    // row, or one that has no row in the line shown again; null when the
    // row is not in the line.
    CStaff* InsertStaff(EditTransaction* pTransaction, StaffRowLayout* pRow, bool bAfter, int nKind, int x);
    // One entry per staff up to the last the rows show: [staff][voice] is 1
    // when a row's measures use the voice.
    void GetStaffFlagTable(StaffVoiceTable& table) const;
    // Every voice whose entry is 0 is deleted from the row's measures.
    void ApplyStaffFlagTable(EditTransaction* pTransaction, const StaffVoiceTable& table, bool bToEnd);
    void SetLeftIndent(EditTransaction* pTransaction, std::int32_t nValue);
    void SetRightIndent(EditTransaction* pTransaction, std::int32_t nValue);
    void SetNamesOffset(EditTransaction* pTransaction, std::int32_t nValue);
    void SetLineMargin(EditTransaction* pTransaction, std::int32_t nValue, bool bToEnd);
    void SetSpaceAbove(EditTransaction* pTransaction, std::int32_t nValue);
    void SetSpaceAboveAll(EditTransaction* pTransaction, std::int32_t nValue);
    // The inner bars take the settings of the bar after the line (of the
    // line's first bar when there is none).
    void ResetInnerBarParams(EditTransaction* pTransaction);
    void CopyBarParamsFrom(EditTransaction* pTransaction, CSystem* pSource);
    void SetStaffMeasureParams(EditTransaction* pTransaction, int nRowIndex, std::int32_t nGapAbove,
                               std::int32_t nGapBelow, std::int32_t nSpacing, bool bToEnd);
    // The bars grow in proportion so that the line's content widens by the
    // delta.
    void ScaleBarWidths(EditTransaction* pTransaction, std::int32_t nDelta);
    void ApplyJustifiedWidths(EditTransaction* pTransaction);
    // The line starts anew at the barline; x in the line's content.
    void SplitAtBarline(EditTransaction* pTransaction, CBarlineChunk* pBarline, std::int32_t x);
    // False with message 61471 when the neighbouring line (across pages)
    // has another number of bars or there is none.
    bool CanMergeWithNext() const;
    bool CanMergeWithPrevious() const;
    bool MergeWithNext(EditTransaction* pTransaction);
    bool MergeWithPrevious(EditTransaction* pTransaction);
    void ApplyToBars(EditTransaction* pTransaction, const int* pOrder, int nCount, int nFlag);

private:
    void DeleteRows();
    // Largest staff spacing of the rows; tablature staves count with a third
    // of theirs when bTablatureThird.
    std::int32_t LargestSpacing(bool bTablatureThird) const;
    void DrawStaffNames(ScoreDrawContext& context);

    std::vector<StaffRowLayout*> m_rows;
    std::vector<BarSlot> m_bars;
    PageLayout* m_pPage = nullptr;
    StaffSnapshotPool* m_pSnapshotPool;
    std::vector<std::int32_t> m_snapshot;
    mutable std::int32_t m_nHeight = 0;
    std::int64_t m_nNominalSum = 0;
    std::int32_t m_nContentWidth = 0;
    std::int32_t m_nLeftIndent = 0;
    std::int32_t m_nRightIndent = 0;
    std::int32_t m_nNamesOffset = -100;
    std::int32_t m_nLineMargin = 0;
    std::int32_t m_nSpaceAbove = 0;
    std::vector<bool> m_shownStaves;
};

} // namespace bv
