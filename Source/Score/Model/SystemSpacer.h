// Bar spacing: events that sound at the same time in different staves share
// one column; the columns are placed in proportion to the time between them
// with room for their symbols, and the events move there as undoable edits.
// A bar that is too narrow is widened once when the spacer may widen it.
#pragma once

#include <cstdint>
#include <vector>

namespace bv {

class CMeasure;
class CMeasureChunk;
class CSystem;
class EditTransaction;

// Old position of a staff without an event at the column's time.
constexpr std::int32_t kNoOldPosition = INT32_MIN;

struct SpacingColumn
{
    std::int32_t key = 0;
    std::int32_t leftWidth = 0;
    std::int32_t rightWidth = 0;
    std::int32_t position = 0;
    // Per staff of the bar.
    std::vector<std::int32_t> oldPositions;
};

class SystemSpacer
{
public:
    // nLastStaff is cut to the bar's last staff.
    SystemSpacer(CSystem* pBar, EditTransaction* pTransaction, bool bMayWiden, int nFirstStaff, int nLastStaff);

    void Run();
    void Collect();
    void CollectMeasure(const CMeasure* pMeasure);
    void AddColumn(std::int32_t nKey, std::int32_t nLeft, std::int32_t nRight, int nStaff, std::int32_t nPosition);
    // False when the columns do not fit (the needed width is remembered) or
    // the bar has no length.
    bool ComputePositions();
    void ApplyPositions();
    // Grace events just before the event after them, clefs just before the
    // column after them; true when something moved.
    bool PlaceGraceNotesAndClefs(CMeasure* pMeasure, int nStaff);
    // The other chunks keep their place between the columns around them.
    void InterpolateOthers(CMeasure* pMeasure, int nStaff);

    const std::vector<SpacingColumn>& GetColumns() const { return m_columns; }
    std::int32_t GetNeededWidth() const { return m_nNeededWidth; }

private:
    // Moves the chunk to x as far as its position test lets it; true when
    // it moved.
    bool MoveChunk(CMeasureChunk* pChunk, std::int32_t x);

    int m_nFirstStaff;
    int m_nLastStaff;
    bool m_bMayWiden;
    std::vector<SpacingColumn> m_columns;
    std::int32_t m_nNeededWidth = 0;
    CSystem* m_pBar;
    EditTransaction* m_pTransaction;
};

} // namespace bv
