// The barline manager: ordered items, groups of rejected stem strokes split
// by system, and their emission through the page result.
#include "Recognition/Managers/LocMgrBarline.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Score/Chunks/FrameChunks.h"

#include <algorithm>

namespace bv {

RectXYWH UnionXYWH(const RectXYWH& a, const RectXYWH& b)
{
    const int x = std::min(a.left, b.left);
    const int y = std::min(a.top, b.top);
    const int right = std::max(a.left + a.width, b.left + b.width);
    const int bottom = std::max(a.top + a.height, b.top + b.height);
    return RectXYWH(x, y, right - x, bottom - y);
}

void BarlineGroup::AddRect(const RectXYWH& r, int nStave)
{
    // A stroke beyond the limit leaves bounds and firstStave alone as well, so both describe
    // stored members only.
    if (count >= kBarlineGroupMembers)
        return;
    members[count++] = r;
    firstStave = std::min<int>(firstStave, nStave);
    // Empty bounds are replaced, not united: a union with (0, 0, 0, 0) would stretch the group to
    // the page origin.
    bounds = bounds.width == 0 || bounds.height == 0 ? r : UnionXYWH(bounds, r);
}

// Sorts the members by top, merges overlapping row ranges and reports the gaps between them,
// clipped to [lo, hi] with both ends inclusive. For rows 100 to 140 and members covering [95, 110)
// and [120, 145), the only gap is {110, 119}. pOut needs room for kMaxUncoveredSpans entries.
int UncoveredSpans(int lo, int hi, const RectXYWH* pMembers, int nCount, std::pair<int, int>* pOut)
{
    // Without members, merged would be empty and its front() below invalid.
    if (nCount <= 0) {
        pOut[0] = {lo, hi};
        return 1;
    }
    std::vector<RectXYWH> sorted(pMembers, pMembers + nCount);
    std::stable_sort(sorted.begin(), sorted.end(), [](const RectXYWH& a, const RectXYWH& b) { return a.top < b.top; });
    // Merged row ranges [top, bottom).
    std::vector<std::pair<int, int>> merged;
    for (const RectXYWH& m : sorted) {
        const int top = m.top, bottom = m.top + m.height;
        // Ranges that merely touch stay separate; the gap between them then ends one row before it
        // starts, and report drops it.
        if (!merged.empty() && top < merged.back().second)
            merged.back().second = std::max(merged.back().second, bottom);
        else
            merged.emplace_back(top, bottom);
    }
    int n = 0;
    auto report = [&](int a, int b) {
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (a <= b && n < kMaxUncoveredSpans)
            pOut[n++] = {a, b};
    };
    report(lo, merged.front().first - 1);
    for (std::size_t k = 1; k < merged.size(); ++k)
        report(merged[k - 1].second, merged[k].first - 1);
    report(merged.back().second, hi);
    return n;
}

CLocMgrBarline::~CLocMgrBarline()
{
    // The base destructor does not delete records, so they must be freed here.
    CLocMgr::Clear();
}

void CLocMgrBarline::AddBarline(int nKey, const CRect& rect, std::uint8_t bSkip, int nType)
{
    auto* pItem = new TBarlineData(nKey, rect, nType, bSkip);
    const int n = m_items.GetSize();
    // After the last item not greater in (key, left): ascending order, and
    // equal items in arrival order.
    int at = 0;
    // The search runs from the end and relies on the items being in order already. With (0, 100),
    // (0, 300), (1, 50) stored, a new (0, 200) stops at the first item and gets index 1. If no
    // item qualifies, at stays 0. EmitAll later re-sorts with left edges descending, so this order
    // lasts only until then.
    for (int i = n - 1; i >= 0; --i) {
        const TLocMgrData& d = *m_items[i];
        if (d.key < nKey || (d.key == nKey && d.rect.left <= rect.left)) {
            at = i + 1;
            break;
        }
    }
    m_items.SetSize(n + 1, -1);
    // Shifting from the back keeps each pointer from being overwritten before it is moved.
    for (int i = n; i > at; --i)
        m_items[i] = m_items[i - 1];
    m_items[at] = pItem;
}

void CLocMgrBarline::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TBarlineData& item = Barline(i);
    if (item.skip)
        return;
    // The height stays -1 when the key names no stave of the recognizer; EmitAll passes the same
    // value for groups.
    int nHeight = -1;
    if (m_pRecognizer && item.key >= 0 && item.key < m_pRecognizer->StaveCount())
        nHeight = m_pRecognizer->GetStave(item.key).Params().m_nHeight;
    if (CBarlineChunk* pBarline = result.SplitBarAt(nSlot, item.rect.left, nHeight))
        pBarline->SetParameter(0, item.value);
}

void CLocMgrBarline::Clear()
{
    // The base call deletes the records. The page result and the table are not owned, only
    // forgotten: until they are set again RefineBarlines returns 0 and BuildGroups ends with no
    // groups.
    CLocMgr::Clear();
    m_candidates.clear();
    m_groups.clear();
    m_pPageResult = nullptr;
    m_pTable = nullptr;
}

int CLocMgrBarline::RefineBarlines()
{
    CPageRecognizer* pRec = m_pRecognizer;
    const StaveList* pStaves = pRec ? pRec->Staves() : nullptr;
    if (!pStaves || !m_pTable)
        return 0;
    // At least 1, so that the stem window [nLeft, nLeft + u) below is never empty.
    const int u = std::max(1, int(pRec->m_nSmallUnit));
    const int nStaves = std::min(pRec->StaveCount(), std::clamp(pStaves->count, 0, kMaxStaves));
    int nSettled = 0;
    for (int i = 0; i < GetCount(); ++i) {
        auto& item = static_cast<TBarlineData&>(GetItem(i));
        if (item.skip || item.key < 0 || item.key >= nStaves)
            continue;
        const int k = BarlineBlockOf(*pStaves, item.key);
        CLocStave* pStave = pRec->StavePtr(item.key);
        if (k < 0 || k >= kMaxStaves || !pStave)
            continue;
        // The stroke the table holds at the item's column.
        const BarlineEntry* pBlock = m_pTable + k * kBarlineEntriesPerStave;
        // The item's left edge is shifted by the first coordinate of the stave's first sample
        // before it is compared with the table's columns.
        const int x = item.rect.left + pStaves->records[item.key].FirstSample()[0];
        // Entry 0 of a block holds the number of entries that follow it, so the strokes start at
        // index 1; the clamp keeps the scan inside this stave's block.
        const int nEntries = std::clamp<int>(pBlock[0].v[0], 0, kBarlineEntriesPerStave - 1);
        int nLeft = -1;
        for (int e = 1; e <= nEntries && nLeft < 0; ++e)
            if (std::abs(pBlock[e].v[0] - x) <= u)
                nLeft = pBlock[e].v[0];
        if (nLeft < 0)
            continue;
        const int nRight = nLeft + u;
        // j advances only past stems outside the window. After a removal the same index is tried
        // again, since the next stem has moved into it.
        for (int j = 0; j < pStave->StemCount();) {
            const CLocStem& stem = pStave->GetStem(j);
            if (stem.m_stemRect.right <= nLeft || stem.m_stemRect.left >= nRight) {
                ++j;
                continue;
            }
            ++nSettled;
            // A stem with notes outranks the bar boundary: the item is silenced and the search
            // ends. Stems without notes that were removed before this one stay removed.
            if (stem.m_nNotes > 0) {
                item.skip = 1;
                break;
            }
            pRec->RemoveStem(item.key, j);
        }
    }
    return nSettled;
}

BarlineGroup* CLocMgrBarline::FindGroupAt(const RectXYWH& r)
{
    // Only columns are compared, so strokes far apart vertically share a group. A stroke at 100
    // with width 3 gives the range [98, 105): a group starting at 104 is met, one starting at 105
    // is not. The pointer returned goes stale once m_groups grows.
    const int lo = r.left - 2, hi = r.left + r.width + 2;
    for (BarlineGroup& g : m_groups) {
        if (g.bounds.left < hi && lo < g.bounds.left + g.bounds.width)
            return &g;
    }
    return nullptr;
}

void CLocMgrBarline::BuildGroups()
{
    m_groups.clear();
    std::vector<RectXYWH> aside;
    int staves[kStaveSlots];
    // 1. Strokes touching staves start or join groups.
    for (const RectXYWH& r : m_candidates) {
        const int n = m_pRecognizer ? m_pRecognizer->StavesCrossingRect(r, staves) : 0;
        // A stroke crossing no stave cannot start a group. It waits until all groups exist, so the
        // order of the candidates does not decide whether it finds one.
        if (n == 0) {
            aside.push_back(r);
            continue;
        }
        if (BarlineGroup* g = FindGroupAt(r)) {
            g->AddRect(r, staves[0]);
        } else {
            BarlineGroup group;
            group.members[0] = r;
            group.count = 1;
            group.firstStave = std::min(staves[0], kBarlineGroupNoStave);
            group.bounds = r;
            m_groups.push_back(group);
        }
    }
    // 2. The others join a group they meet; firstStave stays.
    for (const RectXYWH& r : aside) {
        BarlineGroup* g = FindGroupAt(r);
        if (!g || g->count >= kBarlineGroupMembers)
            continue;
        // Stored without AddRect, which would want a stave number this stroke does not have.
        g->members[g->count++] = r;
        g->bounds = g->bounds.width == 0 || g->bounds.height == 0 ? r : UnionXYWH(g->bounds, r);
    }
    // 3, 4.
    SplitGroupsBySystem();
    // Groups with the same first stave keep the order they were made in, and EmitAll writes them
    // in that order.
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const BarlineGroup& a, const BarlineGroup& b) { return a.firstStave < b.firstStave; });
}

void CLocMgrBarline::SplitGroupsBySystem()
{
    std::vector<BarlineGroup> made;
    CRecogPageResult* pResult = m_pPageResult;
    // Without the page result the systems are unknown, so no group can be confirmed and none is
    // kept.
    if (!pResult || !m_pRecognizer) {
        m_groups.clear();
        return;
    }
    CPageRecognizer& rec = *m_pRecognizer;
    const int nPageHeight = rec.m_pRunPage ? rec.PageHeight() : 0;
    const int nPageWidth = rec.m_pRunPage ? rec.PageWidth() : 0;
    std::pair<int, int> spans[kMaxUncoveredSpans];
    for (const BarlineGroup& g : m_groups) {
        const int cx = g.CenterX();
        int touched[kStaveSlots];
        const int nTouched = rec.StavesCrossingRect(g.bounds, touched);
        auto inS = [&](int k) { return std::find(touched, touched + nTouched, k) != touched + nTouched; };
        // 2. Runs: the systems all of whose staves g touches.
        std::vector<std::pair<int, int>> runs;
        pResult->ResetCursor(0);
        int j = 0;
        // j numbers the staves across all systems, so every measure is stepped through even after
        // one has failed. With systems of two and three staves and a group touching staves 0 to 3,
        // only the run (0, 1) is kept, because stave 4 is missing from the second.
        while (pResult->StepSystem(0, kCursorNext)) {
            const int first = j;
            bool all = true;
            while (pResult->StepMeasure(0, kCursorNext)) {
                all = all && inS(j);
                ++j;
            }
            if (j > first && all)
                runs.emplace_back(first, j - 1);
        }
        // 3. Every stave of a run covered.
        for (const auto& [l, h] : runs) {
            bool covered = true;
            for (int m = l; m <= h && covered; ++m) {
                const CLocStave& stave = rec.GetStave(m);
                const CPoint span = stave.LineSpanAt(cx);
                const StaveRecord* pRecord = stave.Record();
                // About a quarter of the line spacing, rounded: 16 gives 4, 18 gives 5. The span
                // is shortened by it at both ends, so a stroke may stop slightly short of the
                // outer lines.
                const int u = ((pRecord ? pRecord->w[kSwSpacing] : 0) + 2) / 4;
                const int lo = span.x + u, hi = span.y - u;
                const int n = UncoveredSpans(lo, hi, g.members, g.count, spans);
                if (n == 0)
                    continue;
                covered = false;
                // Two or more gaps fail the stave, and with it the whole run.
                if (n != 1)
                    break;
                const int a = spans[0].first, b = spans[0].second;
                // The gap must be shorter than the rest of the span. For rows 100 to 140 a gap
                // from 110 to 128 passes (18 < 22), one from 110 to 130 does not (20 < 20).
                if (!(b - a < (hi - lo) - (b - a)) || !rec.m_pRunPage)
                    break;
                // One short gap bridged by a nearly black column.
                for (int x = cx - 3; x <= cx + 3 && !covered; ++x) {
                    if (x < 0 || x >= nPageWidth || a < 0 || b >= nPageHeight)
                        continue;
                    std::int16_t nMin = 0, nMax = 0, nMean = 0, count = 0;
                    const ShortRect column{std::int16_t(x), std::int16_t(a), std::int16_t(x + 1), std::int16_t(b + 1)};
                    rec.m_pRunPage->ColumnProfile(column, &nMin, &nMax, &nMean, &count, rec.m_pRunPage->m_pColumnRuns,
                                                  nullptr);
                    // Strictly more than 900 per mille: in a gap of 10 rows a count of 10 passes
                    // and 9 fails. The first of the seven columns to pass settles the stave, and
                    // the loop over the run goes on.
                    covered = long(count) * 1000 / (b + 1 - a) > 900;
                }
            }
            if (!covered)
                continue;
            // 4.
            const int top = rec.GetStave(l).LineSpanAt(cx).x;
            const int bottom = rec.GetStave(h).LineSpanAt(cx).y;
            BarlineGroup group;
            // The strokes are replaced by one rectangle from the top line of the run's first stave
            // to the bottom line of its last, with + 1 because the line span includes its end row.
            // Left edge and width are kept, so CenterX stays the same. A group crossing several
            // complete systems yields one new group for each.
            group.members[0] = RectXYWH(g.bounds.left, top, g.bounds.width, bottom - top + 1);
            group.bounds = group.members[0];
            group.count = 1;
            group.type = 1;
            group.firstStave = std::min(l, kBarlineGroupNoStave);
            made.push_back(group);
        }
    }
    // Groups that covered no complete system disappear here, so their strokes are neither erased
    // nor counted by MaxOverlap as group members.
    m_groups = std::move(made);
}

void CLocMgrBarline::RemoveGroupsCrossing(int nCount, const std::int16_t* pClusters)
{
    for (int k = 0; k < nCount; ++k) {
        const std::int16_t* c = pClusters + 4 * k;
        const int left = c[0], top = c[1], right = c[2], bottom = c[3];
        for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
            const RectXYWH& b = it->bounds;
            // The cluster's bottom is inclusive while the group's end is exclusive: a cluster on
            // rows 90 to 100 meets a group whose top is 100.
            const bool y = top < b.top ? bottom >= b.top : top < b.top + b.height;
            const bool x = left < b.left ? right >= b.left : left < b.left + b.width;
            if (x && y) {
                // erase invalidates the iterator, so the loop has to end here.
                m_groups.erase(it);
                break;
            }
        }
    }
}

void CLocMgrBarline::EmitAll(CRecogPageResult& result, int nSlot)
{
    CLocMgr::EmitAll(result, nSlot);
    std::vector<bool> used(m_groups.size(), false);
    // The base pass has moved the cursor, so the groups start again from the first system. j
    // counts staves just as SplitGroupsBySystem did, which is what makes firstStave comparable
    // with it.
    result.ResetCursor(nSlot);
    int j = 0;
    while (result.StepSystem(nSlot, kCursorNext)) {
        bool first = true;
        while (result.StepMeasure(nSlot, kCursorNext)) {
            for (std::size_t k = 0; k < m_groups.size(); ++k) {
                const BarlineGroup& g = m_groups[k];
                if (used[k] || g.firstStave != j)
                    continue;
                used[k] = true;
                // Only a group that begins at a system's first stave is written.
                if (!first)
                    continue;
                const PageStave* pStave = result.CurrentMeasure(nSlot);
                // Group rectangles are in page columns, while SplitBarAt is given a column counted
                // from the left edge of the stave: a centre of 640 on a stave starting at 100 is
                // passed as 540.
                const int left = pStave ? pStave->rect.left : 0;
                if (CBarlineChunk* pBarline = result.SplitBarAt(nSlot, g.CenterX() - left, -1))
                    pBarline->SetParameter(0, g.type);
            }
            first = false;
            ++j;
        }
    }
}

void CLocMgrBarline::EraseItems(PageEraser& eraser)
{
    CLocMgr::EraseItems(eraser);
    // Items marked skip are erased by the base call as well; the mark matters only for emission
    // and refinement.
    for (const BarlineGroup& g : m_groups)
        for (int k = 0; k < g.count; ++k)
            eraser.EraseRect(g.members[k].ToCRect());
}

int CLocMgrBarline::MaxOverlap(const RectXYWH& rect) const
{
    int nMax = CLocMgr::MaxOverlap(rect);
    for (const BarlineGroup& g : m_groups)
        for (int k = 0; k < g.count; ++k)
            nMax = std::max(nMax, IntersectionArea(rect, g.members[k]));
    return nMax;
}

} // namespace bv
