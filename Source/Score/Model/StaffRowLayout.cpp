/*
 * Lays out, draws and hit-tests the measures of one staff within one line of the score. Measures
 * are added first; the row then fills lists of indices into shared pools, with hit rectangles for
 * main, spanning and lyric elements, display items, velocity marks and tempo marks. Display items
 * and velocity marks are derived from the hit rectangle lists, so BuildHitRects has to run before
 * them, while tempo marks are read straight from the chunks of the line's rows. Horizontal
 * positions in the hit rectangles count from the row's start, so view coordinates have
 * m_extent.left subtracted first. DrawStaff builds missing hit rectangles and sets the extent that
 * later hit tests rely on.
 */
#include "Score/Model/StaffRowLayout.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/DisplayItemHandles.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/LayoutSeams.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace bv {

namespace {

constexpr std::uint32_t kRowTagVerticalEvent = EnfTag("vert");
constexpr std::uint32_t kRowTagOssiaPiece = EnfTag("oss~");
constexpr std::uint32_t kRowTagTempoMark = EnfTag("temk");
constexpr std::uint32_t kRowTagTempoWord = EnfTag("temp");
constexpr std::uint32_t kRowTagRubato = EnfTag("temr");
constexpr std::uint32_t kRowTagCrescendoPiece = EnfTag("cre~");
constexpr std::uint32_t kRowTagHairpinPiece = EnfTag("dyn~");

// Lane colours.
constexpr COLORREF kRowTempoLevelColour = 33023;
constexpr COLORREF kRowTempoChangeColour = 32914;

// Without a global application object the option reads as 0.
int RowAppOption(UINT nId)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionInt(nId) : 0;
}

// One velocity level is 44 lane units, counted from kLaneTop: level 10 lies at kLaneTop + 440.
int RowVelocityLaneY(int nLevel)
{
    return kLaneTop + 44 * nLevel;
}

// Keeps the two ends of each range and drops its ossia level, which the drawing context is not
// given.
StaffRangeList RowStaffRanges(const std::vector<OssiaRange>& ranges)
{
    StaffRangeList list;
    list.reserve(ranges.size());
    for (const OssiaRange& r : ranges)
        list.push_back(StaffRange{r.from, r.to});
    return list;
}

// Stable merge sort of a list of hit rectangle indices by area, ascending.
void RowSortByArea(PoolIndexList& list, const HitRectPool& pool)
{
    // Each rectangle's area once, not once per comparison.
    std::vector<std::pair<std::int64_t, std::int32_t>> keyed;
    keyed.reserve(list.size());
    for (const std::int32_t nIndex : list)
        keyed.emplace_back(pool[nIndex].Area(), nIndex);
    // HitTest returns the first match in the list, so ascending area lets a small rectangle win
    // over a larger one that surrounds it. Rectangles of equal area keep the order in which they
    // were built.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].second;
}

} // namespace

// A null staff is accepted. The barline flag is set for any staff, so ResolveGroupFlags always
// works out a start and an end for the barline family, even when the staff has no grouping flags.
StaffRowLayout::StaffRowLayout(CStaff* pStaff, SystemLayout* pLine, const RowPools& pools)
    : m_pools(pools), m_pStaff(pStaff), m_pLine(pLine),
      m_nGroupFlags((pStaff ? pStaff->GetGroupingFlags() : 0u) | STAFFGROUP_BARLINE)
{
}

// Hands the row's entries back to the pools, which therefore must still exist at this point. The
// measures are not deleted here.
StaffRowLayout::~StaffRowLayout()
{
    ReleaseHitRects(false);
    ReleaseDisplayItems();
    ReleaseVelocityRects();
    ReleaseTempoRects();
}

// --- building ----------------------------------------------------------------------------------------------------

void StaffRowLayout::AddMeasure(CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    // The left edge is computed before the measure joins the list, so the offset covers just the
    // measures ahead of it. After widths 300 and 250 a third measure starts at 550.
    pMeasure->SetLeftX(GetMeasureOffset(GetMeasureCount()));
    m_measures.push_back(pMeasure);
    const std::int32_t nLines = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
    const std::int32_t nBottom = pMeasure->GetParam(MEASUREPARAM_FIRST_LINE);
    // Positions count two per gap between lines: five lines with the lowest at position 4 put the
    // top line at 4 + 10 - 2 = 12.
    const std::int32_t nTop = nBottom + 2 * nLines - 2;
    // The first measure decides the row's spacing and gaps; later measures can merely widen the
    // line range. Spacing is held at 1 or more, so a staff space of -1 or 0 can't give the row a
    // zero or negative height.
    if (m_measures.size() == 1) {
        m_nSpacing = std::max<std::int32_t>(1, pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE));
        m_nGapAbove = pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE);
        m_nGapBelow = pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW);
        m_nTopLine = nTop;
        m_nBottomLine = nBottom;
    }
    // Each measure gets the row's spacing as its default, whatever staff space it carries itself.
    pMeasure->SetDefaultStaffSpace(m_nSpacing);
    m_nTopLine = std::max(m_nTopLine, nTop);
    m_nBottomLine = std::min(m_nBottomLine, nBottom);
}

// Call this once the measures are added, since AddMeasure goes on widening the range. A range of 4
// or less, meaning three lines or fewer, is replaced by the standard staff lines: three lines span
// 4 positions and are replaced, four lines span 6 and are kept.
void StaffRowLayout::NormalizeLineRange()
{
    if (std::int64_t(m_nTopLine) - m_nBottomLine <= 4) {
        m_nTopLine = kStaffTopLine;
        m_nBottomLine = kStaffBottomLine;
    }
}

// Works out which rows begin and end the barline, bracket and brace groups. The two arguments are
// the staves of the neighbouring rows, null at the edge of the line. Flags are only added, so a
// start or end that the staff already has stays in place.
void StaffRowLayout::ResolveGroupFlags(const CStaff* pStaffAbove, const CStaff* pStaffBelow)
{
    // Each family lists its membership flag, its start flag and its end flag, in the order in
    // which m, s and e read them below.
    static constexpr std::uint32_t kFamilies[3][3] = {
        {STAFFGROUP_BARLINE, STAFFGROUP_BARLINE_FIRST, STAFFGROUP_BARLINE_LAST},
        {STAFFGROUP_BRACKET, STAFFGROUP_BRACKET_FIRST, STAFFGROUP_BRACKET_LAST},
        {STAFFGROUP_BRACE, STAFFGROUP_BRACE_FIRST, STAFFGROUP_BRACE_LAST},
    };
    CSystemManager* pManager = m_pStaff ? m_pStaff->GetManager() : nullptr;
    const int nOwn = StaffIndex();
    for (const auto& family : kFamilies) {
        const std::uint32_t m = family[0], s = family[1], e = family[2];
        if (!(m_nGroupFlags & m))
            continue;
        if (!(m_nGroupFlags & s)) {
            // With no row above, a group this staff belongs to has to start here.
            if (!pStaffAbove) {
                m_nGroupFlags |= s;
            } else {
                // A group starting on a staff without a row starts here.
                for (int i = nOwn;; --i) {
                    // The walk goes upwards from the row's own staff to the staff of the row
                    // above. If a group covers staves 1 to 3 and staff 1 has no row, the row of
                    // staff 2 meets the start flag on staff 1 and takes it over. A missing manager
                    // or an index below 0 gives null, which also sets the flag and keeps the loop
                    // finite.
                    const CStaff* pStaff = pManager && i >= 0 ? pManager->GetStaff(i) : nullptr;
                    if (pStaff == pStaffAbove)
                        break;
                    if (!pStaff || (pStaff->GetGroupingFlags() & s)) {
                        m_nGroupFlags |= s;
                        break;
                    }
                }
            }
        }
        if (!(m_nGroupFlags & e)) {
            if (!pStaffBelow) {
                m_nGroupFlags |= e;
            } else {
                // The same search downwards for the end flag. The staff count bounds it: running
                // past the last staff gives null, which closes the group on this row.
                const int nCount = pManager ? pManager->GetStaffCount() : 0;
                for (int i = nOwn;; ++i) {
                    const CStaff* pStaff = pManager && i >= 0 && i < nCount ? pManager->GetStaff(i) : nullptr;
                    if (pStaff == pStaffBelow)
                        break;
                    if (!pStaff || (pStaff->GetGroupingFlags() & e)) {
                        m_nGroupFlags |= e;
                        break;
                    }
                }
            }
        }
    }
}

// --- metrics and queries ----------------------------------------------------------------------------------

std::int32_t StaffRowLayout::GetStaffHeight() const
{
    // Two positions make one staff space, so a range of 8 at spacing 200 is 800 high. Multiplying
    // before halving keeps the half space of an odd range, and the 64-bit product avoids overflow.
    return static_cast<std::int32_t>((std::int64_t(m_nTopLine) - m_nBottomLine) * m_nSpacing / 2);
}

CMeasure* StaffRowLayout::GetMeasure(int nIndex) const
{
    // An index outside the row gives null, which the width queries below turn into 0.
    return nIndex >= 0 && nIndex < GetMeasureCount() ? m_measures[static_cast<std::size_t>(nIndex)] : nullptr;
}

std::int32_t StaffRowLayout::GetClefWidth(int i) const
{
    const CMeasure* pMeasure = GetMeasure(i);
    return pMeasure ? pMeasure->GetClefWidth(m_nSpacing) : 0;
}

std::int32_t StaffRowLayout::GetKeySignatureWidth(int i) const
{
    const CMeasure* pMeasure = GetMeasure(i);
    // The first measure of the row is flagged as such, so its key signature width can differ from
    // that of the same measure further along.
    return pMeasure ? pMeasure->GetKeySignatureWidth(m_nSpacing, i == 0) : 0;
}

// Sums the widths of the measures before i. An index beyond the count gives the full row width,
// and 0 or less gives 0; AddMeasure relies on the former when it asks for the position of the next
// measure.
std::int32_t StaffRowLayout::GetMeasureOffset(int i) const
{
    std::int64_t nSum = 0;
    for (int k = 0; k < i && k < GetMeasureCount(); ++k)
        nSum += m_measures[static_cast<std::size_t>(k)]->GetSystemWidth();
    return static_cast<std::int32_t>(nSum);
}

// Turns a view x into an offset inside the given measure. With the row starting at 100 and 300
// units of measures ahead, x = 450 gives 50. The offset is not limited to the measure's width and
// may be negative; if the measure isn't in the row, nOffset stays untouched.
bool StaffRowLayout::MeasureX(const CMeasure* pMeasure, int x, int& nOffset) const
{
    std::int64_t nBefore = 0;
    for (const CMeasure* pEach : m_measures) {
        if (pEach == pMeasure) {
            nOffset = static_cast<int>(std::int64_t(x) - m_extent.left - nBefore);
            return true;
        }
        nBefore += pEach->GetSystemWidth();
    }
    return false;
}

CMeasure* StaffRowLayout::FindMeasureAtX(int x, int& nOffset, bool bClamp) const
{
    const std::int64_t nX = std::int64_t(x) - m_extent.left;
    if (m_measures.empty())
        return nullptr;
    // Left of the row a clamped search answers with the first measure and a negative offset.
    if (nX < 0) {
        if (!bClamp)
            return nullptr;
        nOffset = static_cast<int>(nX);
        return m_measures.front();
    }
    std::int64_t nSum = 0;
    for (CMeasure* pMeasure : m_measures) {
        const std::int64_t nWidth = pMeasure->GetSystemWidth();
        // The right edge is excluded, so a shared boundary belongs to the following measure. With
        // the row starting at 100 and widths 300 and 250, x = 400 falls in the second measure at
        // offset 0. A measure of zero width is never hit here.
        if (nX >= nSum && nX < nSum + nWidth) {
            nOffset = static_cast<int>(nX - nSum);
            return pMeasure;
        }
        nSum += nWidth;
    }
    if (!bClamp)
        return nullptr;
    CMeasure* pLast = m_measures.back();
    // nSum is now the full row width, so nX - nSum is the distance past the end. With widths 300
    // and 250, nX = 600 gives the last measure the offset 250 + 50 = 300.
    nOffset = static_cast<int>(pLast->GetSystemWidth() + nX - nSum);
    return pLast;
}

bool StaffRowLayout::GetMeasureLinesAt(int x, int& bottomLine, int& lineCount) const
{
    int nOffset = 0;
    // Here x counts from the row's start, unlike the view x of FindMeasureAtX, so the left edge is
    // added for that call to subtract again. Outside the row the result is false and both outputs
    // keep their values.
    const CMeasure* pMeasure = FindMeasureAtX(static_cast<int>(std::int64_t(x) + m_extent.left), nOffset, false);
    if (!pMeasure)
        return false;
    bottomLine = pMeasure->GetParam(MEASUREPARAM_FIRST_LINE);
    lineCount = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
    return true;
}

bool StaffRowLayout::IsOssia() const
{
    return m_pStaff && m_pStaff->GetOssiaKind() != OSSIA_NONE;
}

int StaffRowLayout::StaffIndex() const
{
    if (!m_pStaff)
        return -1;
    const int nIndex = m_pStaff->GetIndex();
    // The grid's marker for a missing index is turned into -1, so callers have a single value to
    // test for.
    return nIndex == kNoGridIndex ? -1 : nIndex;
}

// Also -1 for an ossia staff, so a caller can't mistake it for a regular one.
int StaffRowLayout::RegularStaffIndex() const
{
    if (!m_pStaff || m_pStaff->IsOssia())
        return -1;
    const int nIndex = m_pStaff->GetRegularIndex();
    return nIndex == kNoGridIndex ? -1 : nIndex;
}

// Both ends of a range count as inside, and the first matching range wins. A position outside the
// ranges has level 0. The ranges are filled by BuildHitRects and count from the row's start.
std::int32_t StaffRowLayout::OssiaLevelAt(int x) const
{
    for (const OssiaRange& range : m_ossiaRanges)
        if (range.from <= x && x <= range.to)
            return range.level;
    return 0;
}

// --- forwarders -------------------------------------------------------------------------------------------------

void StaffRowLayout::SetGapAbove(EditTransaction* pTransaction, std::int32_t nValue)
{
    // SetLayoutValues takes all three values at once, so the two that stay are read back from each
    // measure separately; measures with differing values keep their differences. The row's own
    // m_nGapAbove is not touched and stays as AddMeasure read it. The next two setters work the
    // same way.
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetLayoutValues(pTransaction, nValue, pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW),
                                  pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE));
}

void StaffRowLayout::SetGapBelow(EditTransaction* pTransaction, std::int32_t nValue)
{
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetLayoutValues(pTransaction, pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), nValue,
                                  pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE));
}

void StaffRowLayout::SetSpacing(EditTransaction* pTransaction, std::int32_t nValue)
{
    for (CMeasure* pMeasure : m_measures)
        pMeasure->SetLayoutValues(pTransaction, pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE),
                                  pMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), nValue);
}

// --- element lists ------------------------------------------------------------------------------------------

ChunkHitRect* StaffRowLayout::GetHitRect(int nIndex) const
{
    return m_pools.hitRects ? m_pools.hitRects->Get(nIndex) : nullptr;
}

const std::vector<BarSlot>* StaffRowLayout::GetBarSlots() const
{
    return m_pLine ? &m_pLine->GetBarSlots() : nullptr;
}

void StaffRowLayout::ReleaseList(PoolIndexList& list, HitRectPool* pPool)
{
    // The row lets go first, so Release does not come back into the list.
    PoolIndexList indices;
    indices.swap(list);
    // Without a pool the indices are simply forgotten; the list is empty either way.
    if (!pPool)
        return;
    for (std::int32_t nIndex : indices) {
        ChunkHitRect* pRect = pPool->Get(nIndex);
        // An entry whose pool pointer is null counts as already released and must not be freed a
        // second time.
        if (!pRect || pRect->pool == nullptr)
            continue;
        // The link to the row is cut before Release, and the pool slot is freed last, because
        // Release still needs the entry.
        pRect->row = nullptr;
        pRect->Release();
        pPool->Free(nIndex);
    }
}

// With bMeasuresOnly the main and spanning lists and the built flag are kept, and just the lyric
// list is released.
void StaffRowLayout::ReleaseHitRects(bool bMeasuresOnly)
{
    if (!bMeasuresOnly) {
        ReleaseList(m_mainList, m_pools.hitRects);
        ReleaseList(m_spanningList, m_pools.hitRects);
    }
    ReleaseList(m_lyricList, m_pools.hitRects);
    if (!bMeasuresOnly)
        m_bHitRectsBuilt = false;
}

// Forgets the index without freeing the pool entry, so the caller stays responsible for that. The
// entry's flags pick the list, lyric before spanning, with the main list for anything else; an
// index in no list is ignored.
void StaffRowLayout::RemoveHitRect(int nIndex)
{
    const ChunkHitRect* pRect = GetHitRect(nIndex);
    const std::int32_t nFlags = pRect ? pRect->listFlags : 0;
    PoolIndexList& list = (nFlags & kHitListLyric) ? m_lyricList
                          : (nFlags & kHitListSpanning) ? m_spanningList
                                                        : m_mainList;
    const auto it = std::find(list.begin(), list.end(), nIndex);
    if (it != list.end())
        list.erase(it);
}

void StaffRowLayout::BuildHitRects(bool bMeasuresOnly)
{
    // The old entries go first; otherwise a rebuild would append to the lists and leave
    // duplicates.
    ReleaseHitRects(bMeasuresOnly);
    // Measure widths may have changed since AddMeasure, so the left edges are computed again
    // before rectangles are built.
    for (int i = 0; i < GetMeasureCount(); ++i)
        m_measures[static_cast<std::size_t>(i)]->SetLeftX(GetMeasureOffset(i));
    HitRectPool* pPool = m_pools.hitRects;
    const std::vector<BarSlot>* pSlots = GetBarSlots();
    // Returning here leaves the built flag false after a full release, so DrawStaff tries again
    // the next time.
    if (!pPool || !pSlots)
        return;
    const bool bLastRow = m_pLine && m_pLine->LastStaffRow() == this;
    const int nCount = GetMeasureCount();
    std::int64_t nSum = 0;
    for (int i = 0; i < nCount; ++i) {
        CMeasure* pMeasure = m_measures[static_cast<std::size_t>(i)];
        const std::int32_t nWidth = pMeasure->GetSystemWidth();
        if (bMeasuresOnly) {
            nSum += nWidth;
            continue;
        }
        static const BarSlot kNoSlot;
        // The line may have fewer bar slots than the row has measures; the extra measures use a
        // default slot instead of reading past the end.
        const BarSlot& slot = i < static_cast<int>(pSlots->size()) ? (*pSlots)[static_cast<std::size_t>(i)] : kNoSlot;
        const bool bFirst = i == 0;
        const bool bLast = i == nCount - 1;
        // Only the first measure builds an opening barline. Between measures, the closing barline
        // of the left one serves as the boundary.
        if (bFirst)
            pMeasure->BuildBarlineHitRects(*pPool, true, static_cast<int>(nSum), m_nSpacing, m_mainList,
                                           m_spanningList, bLastRow, true, false, slot);
        pMeasure->BuildHitRects(*pPool, static_cast<int>(nSum), m_nSpacing, m_mainList, m_lyricList, bFirst, bLast,
                                slot);
        // The sum moves past the measure before its closing barline is built, and offsets[7] then
        // steps back from the right edge. A first measure 300 wide with an offset of 20 gets its
        // closing barline at 280.
        nSum += nWidth;
        pMeasure->BuildBarlineHitRects(*pPool, false, static_cast<int>(nSum - slot.offsets[7]), m_nSpacing,
                                       m_mainList, m_spanningList, bLastRow, false, bLast, slot);
    }
    if (!bMeasuresOnly) {
        // Sorting has to wait until the last measure has added its rectangles. The spanning and
        // lyric lists keep their build order.
        RowSortByArea(m_mainList, *pPool);
        for (std::int32_t nIndex : m_mainList)
            (*pPool)[nIndex].row = this;
        for (std::int32_t nIndex : m_spanningList)
            (*pPool)[nIndex].row = this;
    }
    for (std::int32_t nIndex : m_lyricList)
        (*pPool)[nIndex].row = this;

    // An ossia row shows just the parts covered by its ossia pieces. The first loop collects the
    // ranges of those pieces, and the second drops main rectangles that touch none of them. Two
    // loops are needed because the list is sorted by area, so a piece may come after a rectangle
    // it covers.
    if (IsOssia()) {
        m_ossiaRanges.clear();
        for (std::int32_t nIndex : m_mainList) {
            const ChunkHitRect& rect = (*pPool)[nIndex];
            if (rect.chunk && rect.chunk->GetTag() == kRowTagOssiaPiece) {
                const auto* pPiece = dynamic_cast<const IOssiaPiece*>(rect.chunk);
                // A piece that doesn't offer the ossia interface still contributes its range, at
                // level 0.
                m_ossiaRanges.push_back(OssiaRange{rect.left, rect.right, pPiece ? pPiece->GetOssiaLevel() : 0});
            }
        }
        PoolIndexList kept;
        PoolIndexList dropped;
        for (std::int32_t nIndex : m_mainList) {
            const ChunkHitRect& rect = (*pPool)[nIndex];
            bool bKeep = rect.chunk && rect.chunk->GetTag() == kRowTagOssiaPiece;
            for (const OssiaRange& range : m_ossiaRanges) {
                // A rectangle stays if either edge lies in a range or if it spans the whole range.
                // For a range of 100 to 200, 190 to 230 and 50 to 250 are kept, while 201 to 230
                // is dropped.
                if ((rect.left >= range.from && rect.left <= range.to) ||
                    (rect.right >= range.from && rect.right <= range.to) ||
                    (rect.left <= range.from && rect.right >= range.to)) {
                    bKeep = true;
                    break;
                }
            }
            (bKeep ? kept : dropped).push_back(nIndex);
        }
        // The kept list is put in place before the others are released, so m_mainList no longer
        // holds an index whose pool slot is being freed. The kept entries are still in order of
        // area.
        m_mainList.swap(kept);
        ReleaseList(dropped, pPool);
    }
    if (!bMeasuresOnly)
        m_bHitRectsBuilt = true;
}

// Reads the three hit rectangle lists, so it yields nothing useful before BuildHitRects. If a pool
// is missing, the row stays marked as not built.
void StaffRowLayout::BuildDisplayItems()
{
    ReleaseDisplayItems();
    HitRectPool* pPool = m_pools.hitRects;
    DisplayItemPool* pItems = m_pools.displayItems;
    if (!pPool || !pItems)
        return;
    for (const PoolIndexList* pList : {&m_mainList, &m_spanningList})
        for (std::int32_t nIndex : *pList)
            (*pPool)[nIndex].DescribeTo(*pItems, m_displayList);
    // Only the event of the first lyric rectangle is asked, and it is handed the row itself to
    // work on.
    if (!m_lyricList.empty()) {
        CChunk* pChunk = (*pPool)[m_lyricList.front()].chunk;
        if (auto* pEvent = dynamic_cast<IVerticalEventLayout*>(pChunk))
            pEvent->BuildLyricDisplayItems(*this);
    }
    // Ownership is set once the list is complete, which also covers items that the lyric step put
    // into it.
    for (std::int32_t nIndex : m_displayList)
        if (DisplayItem* pItem = pItems->Get(nIndex))
            pItem->owner = this;
    m_bDisplayItemsBuilt = true;
}

void StaffRowLayout::ReleaseDisplayItems()
{
    PoolIndexList indices;
    // Emptying the member list first means that a call to RemoveDisplayItem made while an item is
    // being freed finds nothing to erase and can't disturb this loop.
    indices.swap(m_displayList);
    if (m_pools.displayItems) {
        for (std::int32_t nIndex : indices) {
            DisplayItem* pItem = m_pools.displayItems->Get(nIndex);
            if (pItem && pItem->pool) {
                // The owner is cleared before Free, so the item no longer points at this row when
                // it is given back.
                pItem->owner = nullptr;
                pItem->Free();
            }
        }
    }
    m_bDisplayItemsBuilt = false;
}

// Drops the index from the row's list without freeing the item.
void StaffRowLayout::RemoveDisplayItem(int nIndex)
{
    const auto it = std::find(m_displayList.begin(), m_displayList.end(), nIndex);
    if (it != m_displayList.end())
        m_displayList.erase(it);
}

// Drags along the items that share the given code and kind, leaving out nExcept and those that
// refuse group dragging.
void StaffRowLayout::MoveDisplayItems(EditTransaction* pTransaction, int dx, int dy, int nKey, int nSubkey,
                                      int nExcept)
{
    DisplayItemPool* pPool = m_pools.displayItems;
    if (!pPool)
        return;
    // A copy: moving an element may rebuild the row's list.
    const PoolIndexList members = m_displayList;
    for (std::int32_t nIndex : members) {
        if (nIndex == nExcept)
            continue;
        DisplayItem* pItem = pPool->Get(nIndex);
        // Moving one item may free others, so each index from the copy is looked up again and
        // skipped if its entry is no longer in use.
        if (!pItem || !pItem->pool || pItem->code != nKey || pItem->kind != nSubkey || !pItem->CanGroupDrag())
            continue;
        pItem->DragBy(dx, dy, pTransaction);
    }
}

// Makes one narrow rectangle for each vertical event with at least one note. The events come from
// the main list, so BuildHitRects has to have run; on an empty list the result is marked as built,
// with no entries.
void StaffRowLayout::BuildVelocityRects()
{
    ReleaseVelocityRects();
    HitRectPool* pPool = m_pools.hitRects;
    HitRectPool* pVelocity = m_pools.velocityRects;
    if (!pPool || !pVelocity)
        return;
    for (std::int32_t nIndex : m_mainList) {
        const ChunkHitRect& rect = (*pPool)[nIndex];
        if (!rect.chunk || rect.chunk->GetTag() != kRowTagVerticalEvent)
            continue;
        const auto* pEvent = dynamic_cast<const IVerticalEventLayout*>(rect.chunk);
        if (!pEvent || pEvent->GetNoteCount() < 1)
            continue;
        const int x = rect.left;
        CChunk* pChunk = rect.chunk;
        const int nNew = pVelocity->Allocate();
        ChunkHitRect& record = (*pVelocity)[nNew];
        record.chunk = pChunk;
        // The rectangle is 4 units wide and ends at the event's left edge: an event at 120 gets
        // 116 to 120, with 116 stored as its value.
        record.left = x - 4;
        record.top = 0x87ff900;
        record.right = x;
        record.bottom = 0x8800f00;
        record.value = x - 4;
        m_velocityList.push_back(nNew);
    }
    for (std::int32_t nIndex : m_velocityList)
        (*pVelocity)[nIndex].row = this;
    m_bVelocityBuilt = true;
}

// Unlike ReleaseList, this clears the entries by hand and does not call Release on them. The
// pointers are reset before the slot goes back to the pool.
void StaffRowLayout::ReleaseVelocityRects()
{
    PoolIndexList indices;
    indices.swap(m_velocityList);
    if (m_pools.velocityRects) {
        for (std::int32_t nIndex : indices) {
            ChunkHitRect& record = (*m_pools.velocityRects)[nIndex];
            record.row = nullptr;
            record.chunk = nullptr;
            record.pool = nullptr;
            m_pools.velocityRects->Free(nIndex);
        }
    }
    m_bVelocityBuilt = false;
}

// Collects the tempo marks of the whole line, not just of this row, so a mark written on one staff
// appears in the tempo lane of the others too.
void StaffRowLayout::BuildTempoRects()
{
    ReleaseTempoRects();
    HitRectPool* pTempo = m_pools.tempoRects;
    if (!pTempo || !m_pLine)
        return;
    for (const StaffRowLayout* pRow : m_pLine->GetRows()) {
        // Each row of the line starts again at x = 0, which puts marks from different staves on
        // the same scale.
        std::int64_t nMeasureX = 0;
        for (const CMeasure* pMeasure : pRow->GetMeasures()) {
            const std::int64_t nWidth = pMeasure->GetSystemWidth();
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                const std::uint32_t tag = pChunk->GetTag();
                if (tag != kRowTagTempoMark && tag != kRowTagTempoWord && tag != kRowTagRubato)
                    continue;
                // Scales the chunk's position to the measure's width. Halfway through a measure
                // 300 wide that starts at 550, x is 550 + 150 = 700. The product is formed in 64
                // bits before the division, so no precision is lost to an early rounding.
                const int x = static_cast<int>(nMeasureX + nWidth * pChunk->GetPosition() / kMeasureFullPosition);
                // Tempo marks and tempo words keep 0 percent, so they bring the lane back to its
                // neutral level; only a rubato chunk supplies another value.
                int nPercent = 0;
                if (tag == kRowTagRubato)
                    if (const auto* pRubato = dynamic_cast<const IRubatoMark*>(pChunk))
                        nPercent = pRubato->GetRubatoPercent();
                const int y = RubatoPositionFromPercent(nPercent);
                const int nNew = pTempo->Allocate();
                ChunkHitRect& record = (*pTempo)[nNew];
                record.chunk = pChunk;
                record.left = x;
                record.top = y;
                record.right = x + 5;
                record.bottom = y;
                record.value = x;
                // Inserting before the first entry at or beyond x keeps the list in ascending
                // order, which DrawTempoLane needs for its left-to-right walk. Of several marks at
                // the same x, the one added last comes first.
                const auto at = std::find_if(m_tempoList.begin(), m_tempoList.end(),
                                             [pTempo, x](std::int32_t n) { return (*pTempo)[n].left >= x; });
                m_tempoList.insert(at, nNew);
            }
            nMeasureX += nWidth;
        }
    }
    for (std::int32_t nIndex : m_tempoList)
        (*pTempo)[nIndex].row = this;
    m_bTempoBuilt = true;
}

void StaffRowLayout::ReleaseTempoRects()
{
    PoolIndexList indices;
    indices.swap(m_tempoList);
    if (m_pools.tempoRects) {
        for (std::int32_t nIndex : indices) {
            ChunkHitRect& record = (*m_pools.tempoRects)[nIndex];
            record.row = nullptr;
            record.chunk = nullptr;
            record.pool = nullptr;
            m_pools.tempoRects->Free(nIndex);
        }
    }
    // The cached lane value is reset along with the list, so it can't outlive the entries released
    // here.
    m_nTempoLaneCache = -1;
    m_bTempoBuilt = false;
}

// The result is the index in the hit rectangle pool, not the position in the lyric list, and -1 if
// the chunk has no lyric rectangle.
int StaffRowLayout::IndexOfLyricRect(const CChunk* pChunk) const
{
    for (std::int32_t nIndex : m_lyricList) {
        const ChunkHitRect* pRect = GetHitRect(nIndex);
        if (pRect && pRect->chunk == pChunk)
            return nIndex;
    }
    return -1;
}

CMeasureChunk* StaffRowLayout::FirstVerticalEvent() const
{
    for (const CMeasure* pMeasure : m_measures)
        if (CMeasureChunk* pChunk = pMeasure->FindChunkByTag(kRowTagVerticalEvent))
            return pChunk;
    return nullptr;
}

// A null chunk starts the search at the beginning of the row. Otherwise the rest of the chunk's
// own measure is searched first, then the measures after it.
CMeasureChunk* StaffRowLayout::FindNextChunk(const CMeasureChunk* pChunk, std::uint32_t tag) const
{
    std::size_t nStart = 0;
    if (pChunk) {
        const auto it = std::find(m_measures.begin(), m_measures.end(), pChunk->GetMeasure());
        // A chunk from a measure outside this row has no successor here.
        if (it == m_measures.end())
            return nullptr;
        nStart = static_cast<std::size_t>(it - m_measures.begin());
        if (CMeasureChunk* pNext = (*it)->FindChunkAfter(pChunk, tag))
            return pNext;
        // The own measure has been searched already; starting there again could return a chunk
        // that lies before pChunk.
        ++nStart;
    }
    for (std::size_t i = nStart; i < m_measures.size(); ++i)
        if (CMeasureChunk* pFound = m_measures[i]->FindChunkByTag(tag))
            return pFound;
    return nullptr;
}

// --- view ----------------------------------------------------------------------------------------------------------

void StaffRowLayout::PlaceInView(ScoreDrawContext& context)
{
    // A row without a line registers as the single row, index 0 of 1, and so counts as both first
    // and last.
    const int nIndex = m_pLine ? m_pLine->IndexOfStaffRow(this) : 0;
    const int nRows = m_pLine ? m_pLine->GetRowCount() : 1;
    const bool bOssia = IsOssia();
    // The two negated flags say whether the barline runs on to the row above and to the row below.
    // They and the ossia ranges are passed as they stand, so ResolveGroupFlags and BuildHitRects
    // belong before this call.
    context.RegisterStaff(StaffIndex(), this, m_pLine ? m_pLine->GetLeftIndent() : 0, m_nGapAbove, m_nSpacing,
                          m_nGapBelow, nRows, !(m_nGroupFlags & STAFFGROUP_BARLINE_FIRST),
                          !(m_nGroupFlags & STAFFGROUP_BARLINE_LAST), nIndex == 0, nIndex == nRows - 1, bOssia,
                          RowStaffRanges(m_ossiaRanges), m_nTopLine, m_nBottomLine);
}

// Reads the geometry of the context's current staff, so SetCurrentObject must have been called for
// this row. Without geometry, top and bottom are both 0.
void StaffRowLayout::ComputeExtent(ScoreDrawContext& context)
{
    const StaffGeometry* pGeometry = context.GetCurrentStaffGeometry();
    // A scale of 0 or less is treated as 100 percent, which avoids a division by zero below.
    const double dZoom = context.GetScale() > 0 ? context.GetScale() : 100.0;
    const double dTop = pGeometry ? pGeometry->topLineY : 0;
    const double dSpacing = pGeometry ? pGeometry->lineSpacing : 0;
    const std::int64_t nSpan = (std::int64_t(m_nTopLine) - m_nBottomLine) / 2;
    // Takes the zoom out again: at scale 200 a top line at 400 is stored as 200.
    m_extent.top = static_cast<int>(dTop * 100.0 / dZoom);
    m_extent.bottom = static_cast<int>((dTop + static_cast<double>(nSpan) * dSpacing) * 100.0 / dZoom);
    // The extent starts with zero width at the current origin. DrawStaff then widens it measure by
    // measure, while UpdateMetrics replaces both edges.
    m_extent.left = m_extent.right = context.GetXOrigin();
}

void StaffRowLayout::UpdateMetrics(ScoreDrawContext& context)
{
    context.SetCurrentObject(this);
    ComputeExtent(context);
    // The staff's horizontal start takes precedence over the origin set by ComputeExtent, and the
    // right edge is then computed from it.
    if (const StaffGeometry* pGeometry = context.GetCurrentStaffGeometry())
        m_extent.left = pGeometry->horizontalStart;
    std::int64_t nWidth = 0;
    for (const CMeasure* pMeasure : m_measures)
        nWidth += pMeasure->GetSystemWidth();
    m_extent.right = static_cast<int>(m_extent.left + nWidth);
}

int StaffRowLayout::ColourState(const ScoreContext* pEditing) const
{
    // For output, or without an editing context, the state depends solely on the print colour
    // option: 8 when it is on, 128 when it is off.
    if (!pEditing || pEditing->IsOutputState())
        return RowAppOption(kOptionPrintColours) != 0 ? 8 : 128;
    const bool bActive = pEditing->IsRowActive(this);
    // The state is a set of bits: 8 for an active row, 4096 for shape handle mode and 8192 for
    // shown hidden objects. An active row in shape handle mode gives 4096 + 8 = 4104.
    int nState = pEditing->IsShapeHandleMode() ? (bActive ? 4104 : 4096) : (bActive ? 8 : 0);
    if (pEditing->ShowsHiddenObjects())
        nState |= 8192;
    return nState;
}

void StaffRowLayout::DrawStaff(ScoreDrawContext& context, ScoreContext* pEditing)
{
    context.PushXOrigin();
    context.SetCurrentObject(this);
    // This must come before the ranges are read, because BuildHitRects is what fills
    // m_ossiaRanges.
    if (!m_bHitRectsBuilt)
        BuildHitRects(false);
    const StaffRangeList ranges = RowStaffRanges(m_ossiaRanges);
    context.SetStaffRanges(ranges);
    // Resets the right edge to the left one, so the widths added in the measure loop below don't
    // pile up over repeated draws.
    ComputeExtent(context);
    const bool bOssia = IsOssia();
    if (bOssia)
        context.ClipToStaffRanges(ranges);
    // Handles appear just on the current row in shape handle mode. The display items are built
    // after the hit rectangles above, from which they are derived.
    if (pEditing && pEditing->IsShapeHandleMode() && pEditing->GetCurrentRow() == this) {
        if (!m_bDisplayItemsBuilt)
            BuildDisplayItems();
        if (m_pools.displayItems) {
            // Two loops draw the handles first and the links to partners second, so links lie on
            // top of the handles.
            for (std::int32_t nIndex : m_displayList)
                if (DisplayItem* pItem = m_pools.displayItems->Get(nIndex); pItem && pItem->ownerIndex != -1)
                    DrawDisplayItemHandle(context, *pItem);
            for (std::int32_t nIndex : m_displayList)
                if (const DisplayItem* pItem = m_pools.displayItems->Get(nIndex); pItem && pItem->partner >= 0)
                    DrawDisplayItemLink(context, *pItem);
        }
    }
    const int nState = ColourState(pEditing);
    context.PushObjectColors(nState, -1, 0);
    // A second origin is pushed for the measure loop, so the pop after it returns to the row's
    // start. The first push, at the top, is undone only at the end.
    context.PushXOrigin();
    for (CMeasure* pMeasure : m_measures) {
        pMeasure->DrawStaff(context, nState, this, false);
        const std::int32_t nWidth = pMeasure->GetSystemWidth();
        // The origin moves on by one measure width at a time, so each measure draws from its own
        // left edge.
        context.SetXOrigin(context.GetXOrigin() + nWidth);
        m_extent.right += nWidth;
    }
    context.PopXOrigin();
    // The second layer (ledger lines) places itself by the anchors of the
    // row's hit rectangles, which count from the row's start: the origin
    // stays there.
    for (CMeasure* pMeasure : m_measures)
        pMeasure->DrawEventExtras(context);
    context.PopXOrigin();
    context.PopColors(1);
    if (bOssia)
        context.ResetClip();
}

void StaffRowLayout::DrawChunks(ScoreDrawContext& context, ScoreContext* pEditing, const RECT* pClip)
{
    context.SetCurrentObject(this);
    HitRectPool* pPool = m_pools.hitRects;
    if (!pPool)
        return;
    const int nState = ColourState(pEditing);
    // A chunk's drawing may not change the list; walk a copy.
    const PoolIndexList list = m_mainList;
    // An entry freed while the copy is being walked has no pool any more and is skipped. The same
    // check guards the spanning chunks.
    for (std::int32_t nIndex : list)
        if (ChunkHitRect* pRect = pPool->Get(nIndex); pRect && pRect->pool)
            pRect->Draw(context, nState, pClip, 0);
}

void StaffRowLayout::DrawSpanningChunks(ScoreDrawContext& context, const RECT* pClip)
{
    HitRectPool* pPool = m_pools.hitRects;
    if (!pPool)
        return;
    context.SetCurrentObject(this);
    const PoolIndexList list = m_spanningList;
    // No editing context is passed here, so the state follows from the clip rectangle alone: 8
    // with one, 128 without.
    for (std::int32_t nIndex : list)
        if (ChunkHitRect* pRect = pPool->Get(nIndex); pRect && pRect->pool)
            pRect->Draw(context, pClip ? 8 : 128, pClip, 0);
}

// Each lyric event receives its neighbours in the list. The lyric list is never sorted by area, so
// the neighbours follow build order, measure by measure.
void StaffRowLayout::DrawLyricLinks(ScoreDrawContext& context)
{
    HitRectPool* pPool = m_pools.hitRects;
    if (!pPool)
        return;
    context.SetCurrentObject(this);
    const std::size_t n = m_lyricList.size();
    for (std::size_t i = 0; i < n; ++i) {
        ChunkHitRect& rect = (*pPool)[m_lyricList[i]];
        if (!rect.chunk || rect.chunk->GetTag() != kRowTagVerticalEvent)
            continue;
        auto* pEvent = dynamic_cast<IVerticalEventLayout*>(rect.chunk);
        if (!pEvent)
            continue;
        // The neighbours are null at the ends of the row. They are passed whatever their tag, so
        // the callee can't assume that they are vertical events.
        const ChunkHitRect* pPrevious = i > 0 ? &(*pPool)[m_lyricList[i - 1]] : nullptr;
        const ChunkHitRect* pNext = i + 1 < n ? &(*pPool)[m_lyricList[i + 1]] : nullptr;
        pEvent->DrawLyricLinks(context, pPrevious, pNext);
    }
}

void StaffRowLayout::DrawDisplayItems(ScoreDrawContext& context)
{
    if (!m_pools.displayItems)
        return;
    // Draws a handle for each item, including those with an ownerIndex of -1 that DrawStaff leaves
    // out, and no links.
    for (std::int32_t nIndex : m_displayList)
        if (DisplayItem* pItem = m_pools.displayItems->Get(nIndex))
            DrawDisplayItemHandle(context, *pItem);
}

// Draws the tempo lane as steps: a level line up to each mark, then a vertical marker to the
// mark's own level. Ossia rows have no lane.
void StaffRowLayout::DrawTempoLane(ScoreDrawContext& context, StaffRowLayout* pPreviousRow)
{
    if (IsOssia())
        return;
    if (!m_bTempoBuilt)
        BuildTempoRects();
    HitRectPool* pTempo = m_pools.tempoRects;
    if (!pTempo)
        return;
    const std::vector<BarSlot>* pSlots = GetBarSlots();
    std::int64_t nRowEnd = 0;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        const std::int32_t nReserve =
            pSlots && i < static_cast<int>(pSlots->size()) ? (*pSlots)[static_cast<std::size_t>(i)].offsets[7] : 0;
        // Each measure counts without the space kept by offsets[7]: widths of 300 and 250 with 20
        // reserved each end the lane at 280 + 230 = 510.
        nRowEnd += std::int64_t(m_measures[static_cast<std::size_t>(i)]->GetSystemWidth()) - nReserve;
    }
    // The lane starts at the level of 0 percent, unless the previous row has marks; then the level
    // of its last mark carries over. That row's list is built first if necessary.
    int nLevel = RubatoPositionFromPercent(0);
    if (pPreviousRow) {
        if (!pPreviousRow->AreTempoRectsBuilt())
            pPreviousRow->BuildTempoRects();
        if (!pPreviousRow->GetTempoList().empty() && pPreviousRow->GetPools().tempoRects)
            nLevel = (*pPreviousRow->GetPools().tempoRects)[pPreviousRow->GetTempoList().back()].top;
    }
    int nPreviousX = 0;
    for (std::int32_t nIndex : m_tempoList) {
        const ChunkHitRect& rect = (*pTempo)[nIndex];
        const int x = rect.left;
        const int y = rect.top;
        context.DrawLaneSegment(nPreviousX, x, nLevel);
        context.DrawLaneMarker(x, nLevel, y, kRowTempoLevelColour);
        const std::uint32_t tag = rect.chunk ? rect.chunk->GetTag() : 0;
        // A tempo mark or tempo word also gets a marker from the lane's top to the 100 percent
        // level and its tempo as text. A chunk without the lane interface prints 0.
        if (tag == kRowTagTempoMark || tag == kRowTagTempoWord) {
            context.DrawLaneMarker(x, kLaneTop, RubatoPositionFromPercent(100), kRowTempoChangeColour);
            const auto* pChange = dynamic_cast<const ITempoLaneMark*>(rect.chunk);
            CString text;
            text.Format("BPM=%i", pChange ? pChange->GetBeatsPerMinute() : 0);
            context.DrawLaneText(x, kLaneBottom, text);
        }
        nLevel = y;
        nPreviousX = x;
    }
    // Carries the last level to the end of the row. With no marks at all, this one segment draws
    // the whole lane.
    context.DrawLaneSegment(nPreviousX, static_cast<int>(nRowEnd), nLevel);
}

void StaffRowLayout::DrawVelocityGuides(ScoreDrawContext& context)
{
    if (IsOssia())
        return;
    if (!m_bVelocityBuilt)
        BuildVelocityRects();
    HitRectPool* pPool = m_pools.hitRects;
    if (!pPool)
        return;
    // One level for each event, keyed by its hit rectangle index. The events' own averages go in
    // first, and the hairpin loop below then overwrites the events it covers, so the order of the
    // two loops matters.
    std::map<int, int> marks;
    for (std::int32_t nIndex : m_mainList) {
        const ChunkHitRect& rect = (*pPool)[nIndex];
        if (!rect.chunk || rect.chunk->GetTag() != kRowTagVerticalEvent)
            continue;
        const auto* pEvent = dynamic_cast<const IVerticalEventLayout*>(rect.chunk);
        if (pEvent && pEvent->GetNoteCount() > 0)
            marks[nIndex] = RowVelocityLaneY(pEvent->GetAverageVelocity());
    }
    for (std::int32_t nIndex : m_mainList) {
        const ChunkHitRect& rect = (*pPool)[nIndex];
        const std::uint32_t tag = rect.chunk ? rect.chunk->GetTag() : 0;
        if (tag != kRowTagCrescendoPiece && tag != kRowTagHairpinPiece)
            continue;
        const auto* pHairpin = dynamic_cast<const IHairpinVelocity*>(rect.chunk);
        if (!pHairpin)
            continue;
        std::vector<HairpinEvent> events;
        std::int64_t nCarry = 0;
        for (const IHairpinVelocity::CoveredEvent& covered : pHairpin->GetCoveredEvents()) {
            // A covered event's x counts from its own measure, so entering a new measure adds the
            // width of the one left behind. After a measure 300 wide, an event at 40 is placed at
            // 340.
            if (covered.newMeasure)
                nCarry += covered.previousMeasureWidth;
            HairpinEvent event;
            event.x = static_cast<int>(nCarry + covered.x);
            // An event without a rectangle in this row keeps the default index. It is still added
            // to the list, so it counts towards the hairpin's length.
            for (std::int32_t n : m_mainList)
                if ((*pPool)[n].chunk == covered.event) {
                    event.rectIndex = n;
                    break;
                }
            const auto* pEvent = dynamic_cast<const IVerticalEventLayout*>(covered.event);
            event.ownVelocity = pEvent ? pEvent->GetAverageVelocity() : 0;
            events.push_back(event);
        }
        std::vector<std::pair<int, int>> levels;
        InterpolateHairpinVelocities(events, pHairpin->GetBeginLevel(), pHairpin->GetEndLevel(), levels);
        for (const auto& [nRect, y] : levels)
            marks[nRect] = y;
    }
    // The mark sits 2 units left of the event, the middle of the 4-unit rectangle that
    // BuildVelocityRects makes.
    for (const auto& [nIndex, y] : marks)
        context.DrawVelocityMark((*pPool)[nIndex].left - 2, y);
}

void StaffRowLayout::InterpolateHairpinVelocities(const std::vector<HairpinEvent>& events, int nStartLevel,
                                                  int nEndLevel, std::vector<std::pair<int, int>>& map) const
{
    // Equal levels add nothing, so the events keep the marks made from their own averages.
    if (nStartLevel == nEndLevel || events.empty())
        return;
    // The length runs from the first event to the last, so the events must come in ascending x
    // order.
    const std::int64_t nFirst = events.front().x;
    const std::int64_t nSpan = std::int64_t(events.back().x) - nFirst;
    const std::int64_t nRange = nEndLevel > nStartLevel ? nEndLevel - nStartLevel : nStartLevel - nEndLevel;
    const int nDirection = nEndLevel > nStartLevel ? 1 : -1;
    for (const HairpinEvent& event : events) {
        if (event.rectIndex < 0)
            continue;
        int nLevel = nStartLevel;
        // Integer interpolation by position: from level 40 to 100 over a length of 400, an event
        // at 100 gets 40 + 100 * 60 / 400 = 55. The range is kept positive and the direction
        // apart, so rounding goes towards the start level both ways. A length below 1, as with a
        // single event, stays at the start level.
        if (nSpan >= 1)
            nLevel = static_cast<int>(nStartLevel + nDirection * ((event.x - nFirst) * nRange / nSpan));
        // Only an event whose average velocity is exactly 85 takes the hairpin's level; with
        // another value it keeps its own.
        const int nTaken = event.ownVelocity == 85 ? nLevel : event.ownVelocity;
        map.emplace_back(event.rectIndex, RowVelocityLaneY(nTaken));
    }
}

// --- hit-testing -------------------------------------------------------------------------------------------------

ChunkHitRect* StaffRowLayout::HitTest(int x, int nPosition, int a, int b, int c) const
{
    HitRectPool* pPool = m_pools.hitRects;
    if (!pPool)
        return nullptr;
    // The rectangles count x from the row's start and hold 256 units per staff position, so
    // position 10 is compared as 2560. This needs an extent that is up to date.
    const std::int64_t nX = std::int64_t(x) - m_extent.left;
    const std::int64_t nY = std::int64_t(nPosition) * 256;
    // Main rectangles come before spanning ones. The main list is sorted by area, so the smallest
    // accepted rectangle wins there; among spanning ones it is the first built. Edges count as
    // hits, and the result points into the pool, so it is valid only until that entry is released.
    for (const PoolIndexList* pList : {&m_mainList, &m_spanningList}) {
        for (std::int32_t nIndex : *pList) {
            ChunkHitRect& rect = (*pPool)[nIndex];
            if (nX >= rect.left && nX <= rect.right && nY >= rect.top && nY <= rect.bottom && rect.Accepts(a, b, c))
                return &rect;
        }
    }
    return nullptr;
}

DisplayItem* StaffRowLayout::FindDisplayItemNear(const CPoint& point) const
{
    if (!m_pools.displayItems)
        return nullptr;
    for (std::int32_t nIndex : m_displayList) {
        DisplayItem* pItem = m_pools.displayItems->Get(nIndex);
        // Both distances must be 3 units or less. The first such item in the list is returned, not
        // the nearest one.
        if (pItem && std::abs(std::int64_t(pItem->anchorX) - point.x) < 4 &&
            std::abs(std::int64_t(pItem->anchorY) - point.y) < 4)
            return pItem;
    }
    return nullptr;
}

DisplayItem* StaffRowLayout::FindDisplayItem(int k0, int k1, int k2) const
{
    if (!m_pools.displayItems)
        return nullptr;
    for (std::int32_t nIndex : m_displayList) {
        DisplayItem* pItem = m_pools.displayItems->Get(nIndex);
        if (pItem && pItem->key[0] == k0 && pItem->key[1] == k1 && pItem->key[2] == k2)
            return pItem;
    }
    return nullptr;
}

// Compares two of the three keys, so several items can match and the first one in the list is
// returned.
DisplayItem* StaffRowLayout::FindDisplayItemAt(int k0, int k1) const
{
    if (!m_pools.displayItems)
        return nullptr;
    for (std::int32_t nIndex : m_displayList) {
        DisplayItem* pItem = m_pools.displayItems->Get(nIndex);
        if (pItem && pItem->key[0] == k0 && pItem->key[1] == k1)
            return pItem;
    }
    return nullptr;
}

// Converts a view selection to the units of the hit rectangles. False means that there is no
// selection rectangle, and rect is then left as it was.
bool StaffRowLayout::SelectionToRow(ISelectionRect& selection, ScoreDrawContext& context, CRect& rect) const
{
    if (!selection.HasRect())
        return false;
    // YToStaffPosition depends on the current staff, so the row has to be made current before the
    // two corners are converted.
    context.SetCurrentObject(this);
    const CPoint a = selection.GetFirstCorner();
    const CPoint b = selection.GetSecondCorner();
    const int y1 = context.YToStaffPosition(a.y, true, 0x80000) * 256;
    const int y2 = context.YToStaffPosition(b.y, true, 0x80000) * 256;
    // The corners may have been dragged in any direction, hence the minimum and maximum. With the
    // row starting at 100, corners at 500 and 250 give 150 to 400.
    rect.left = std::min(a.x, b.x) - m_extent.left;
    rect.right = std::max(a.x, b.x) - m_extent.left;
    rect.top = std::min(y1, y2);
    rect.bottom = std::max(y1, y2);
    return true;
}

void StaffRowLayout::CollectMeasuresInRect(ISelectionRect& selection, ScoreDrawContext& context)
{
    CRect rect;
    if (!SelectionToRow(selection, context, rect))
        return;
    std::int64_t nX = 0;
    for (CMeasure* pMeasure : m_measures) {
        const std::int64_t nWidth = pMeasure->GetSystemWidth();
        // A temporary rectangle stands in for the measure and never enters a pool. Its height of
        // 0x800 is 2048 / 256 = 8 positions, the same for a measure with any number of lines.
        ChunkHitRect span;
        span.left = static_cast<std::int32_t>(nX);
        span.right = static_cast<std::int32_t>(nX + nWidth);
        span.top = kRowPositionZero;
        span.bottom = kRowPositionZero + 0x800;
        if (span.Overlaps(rect))
            selection.AddMeasure(pMeasure);
        nX += nWidth;
    }
}

void StaffRowLayout::CollectChunksInRect(ISelectionRect& selection, ScoreDrawContext& context, int a, int b, int c)
{
    CRect rect;
    if (!SelectionToRow(selection, context, rect) || !m_pools.hitRects)
        return;
    // Walks a copy, so the loop stays valid if adding to the selection changes the row's list.
    // Spanning rectangles are not collected.
    const PoolIndexList list = m_mainList;
    for (std::int32_t nIndex : list) {
        ChunkHitRect& record = (*m_pools.hitRects)[nIndex];
        if (record.chunk && record.Accepts(a, b, c) && record.Overlaps(rect))
            selection.AddChunk(record.chunk, record);
    }
}

} // namespace bv
