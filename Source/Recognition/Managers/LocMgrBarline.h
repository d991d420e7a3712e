// The barline manager: the page's barline items (raw per-stave detections,
// kept for erasing and overlap only, and the aligned system barlines that
// reach the score) and the barline groups built late in the page from
// vertical strokes the stem pass did not take as stems.
#pragma once

#include "Recognition/Managers/LocMgr.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

struct BarlineEntry;

constexpr int kBarlineGroupMembers = 100;
constexpr int kBarlineGroupNoStave = 9999;
constexpr int kMaxUncoveredSpans = 100;

// Strokes lying on one x, with the union of their rectangles.
struct BarlineGroup
{
    RectXYWH members[kBarlineGroupMembers];
    std::int32_t count = 0;
    std::int32_t type = 1;
    std::int32_t firstStave = kBarlineGroupNoStave;
    RectXYWH bounds{0, 0, 0, 0};

    // Nothing when the group is full.
    void AddRect(const RectXYWH& r, int nStave);
    // The group's middle column.
    int CenterX() const { return (2 * bounds.left + bounds.width - 1) / 2; }
};

// The union of two rectangles (no test for empty ones).
RectXYWH UnionXYWH(const RectXYWH& a, const RectXYWH& b);

// The parts of the rows [lo, hi] no member covers, in order, at most 100;
// their number.
int UncoveredSpans(int lo, int hi, const RectXYWH* pMembers, int nCount, std::pair<int, int>* pOut);

class CLocMgrBarline : public CLocMgr
{
public:
    // An item: its value is the barline type handed to the score.
    struct TBarlineData : TLocMgrData
    {
        TBarlineData(int nKey, const CRect& r, int nType, std::uint8_t bSkip) : TLocMgrData(nKey, r, nType), skip(bSkip)
        {
        }
        // 1: a raw detection, never emitted.
        std::uint8_t skip = 0;
    };

    using CLocMgr::CLocMgr;
    ~CLocMgrBarline() override;

    // Inserted so that the items stay in ascending (key, left) order; equal
    // (key, left) items keep their arrival order.
    void AddBarline(int nKey, const CRect& rect, std::uint8_t bSkip, int nType);
    // A vertical stroke the stem pass did not take as a stem.
    void AddCandidateStroke(const RectXYWH& r) { m_candidates.push_back(r); }
    // The page result whose systems the groups are split by; set by the
    // barline alignment of the page, cleared with the items.
    void SetPageResult(CRecogPageResult* pResult) { m_pPageResult = pResult; }
    // The page's barline table (a block per stave without the ossia
    // marker); handed over by the symbol driver with the page result.
    void SetBarlineTable(const BarlineEntry* pTable) { m_pTable = pTable; }
    // After the stem passes: a bar boundary whose stroke is the stem of a
    // note on its stave becomes a stroke, never emitted; a stem without
    // notes standing on a bar boundary's stroke is removed. Returns the
    // number of items and stems settled.
    int RefineBarlines();

    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // The items, the candidate strokes and the groups.
    void Clear() override;
    // The sort slot builds the groups.
    void Sort() override { BuildGroups(); }
    void EmitAll(CRecogPageResult& result, int nSlot) override;
    void EraseItems(PageEraser& eraser) override;
    int MaxOverlap(const RectXYWH& rect) const override;

    void BuildGroups();
    // The first group whose x-span meets [r.x - 2, r.x + r.width + 2);
    // null when none.
    BarlineGroup* FindGroupAt(const RectXYWH& r);
    // Clusters: nCount rectangles of four 16-bit values (left, top, right,
    // bottom, inclusive). Each removes the first group it meets.
    void RemoveGroupsCrossing(int nCount, const std::int16_t* pClusters);

    const TBarlineData& Barline(int i) const { return static_cast<const TBarlineData&>(GetItem(i)); }
    const std::vector<BarlineGroup>& Groups() const { return m_groups; }
    std::vector<BarlineGroup>& Groups() { return m_groups; }
    const std::vector<RectXYWH>& CandidateStrokes() const { return m_candidates; }

private:
    void SplitGroupsBySystem();

    std::vector<RectXYWH> m_candidates;
    std::vector<BarlineGroup> m_groups;
    CRecogPageResult* m_pPageResult = nullptr;
    const BarlineEntry* m_pTable = nullptr;
};

} // namespace bv
