/*
 * Builds one line of a score from whole bars, scales the bars to the line width, stacks a row per
 * shown staff and answers where rows and staves lie. Bars are added first; they decide the line
 * parameters and the shown staves, from which CreateRows makes the rows. The bar reserves are
 * computed from the rows' spacings, clefs and keys, so they come after the rows. The height is
 * cached, with 0 meaning that it must be summed again. Rows are owned and deleted here, bars and
 * page are merely pointed to, and snapshot records are borrowed by index from a pool passed in.
 */
#include "Score/Model/SystemLayout.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <limits>

namespace bv {

bool IsRepeatStartKind(int nKind)
{
    return nKind == 4 || nKind == 6 || nKind == 7 || nKind == 8;
}

namespace {

// A missing bar or barline yields kind 0, which IsRepeatStartKind rejects, so such a bar gets no
// extra room for a repeat sign.
int LineBeginBarlineKind(const CSystem* pBar)
{
    const CBarlineChunk* pBarline = pBar ? pBar->GetBeginBarline() : nullptr;
    return pBarline ? pBarline->GetKind() : 0;
}

// Sums are kept in 64 bits and narrowed here at the end, so an oversized layout sticks at the
// int32 limit instead of wrapping to the opposite sign.
std::int32_t LineClampInt32(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

SystemLayout::SystemLayout(StaffSnapshotPool* pSnapshotPool) : m_pSnapshotPool(pSnapshotPool)
{
    // Ten is just the initial capacity; both vectors grow past it.
    m_rows.reserve(10);
    m_bars.reserve(10);
}

SystemLayout::~SystemLayout()
{
    // Pool records hold pointers to this line and its rows, so they go back to the pool before the
    // rows are deleted.
    ReleaseStaffSnapshot();
    DeleteRows();
}

void SystemLayout::DeleteRows()
{
    for (StaffRowLayout* pRow : m_rows)
        delete pRow;
    m_rows.clear();
    m_nHeight = 0;
}

// --- building ---------------------------------------------------------------------------------------------

void SystemLayout::AddSystem(CSystem* pBar)
{
    if (!pBar)
        return;
    // The first bar added settles margins, indents, names offset and space above; the same
    // parameters on later bars are not read here.
    if (m_bars.empty()) {
        m_nLineMargin = pBar->GetParam(SYSPARAM_LINE_MARGIN);
        m_nLeftIndent = pBar->GetParam(SYSPARAM_LEFT_INDENT);
        m_nRightIndent = pBar->GetParam(SYSPARAM_RIGHT_INDENT);
        m_nNamesOffset = pBar->GetParam(SYSPARAM_NAMES_OFFSET);
        m_nSpaceAbove = pBar->GetParam(SYSPARAM_SPACE_ABOVE);
    }
    BarSlot slot;
    slot.bar = pBar;
    m_bars.push_back(slot);
    const int nStaves = pBar->GetMeasureCount();
    // The bars may differ in their number of staves, so the flags grow to the largest count. A
    // staff counts as shown as soon as one bar shows its measure, and no later bar can switch it
    // off.
    if (static_cast<int>(m_shownStaves.size()) < nStaves)
        m_shownStaves.resize(static_cast<std::size_t>(nStaves), false);
    for (int i = 0; i < nStaves; ++i) {
        const CMeasure* pMeasure = pBar->GetMeasure(i);
        if (pMeasure && pMeasure->IsShown())
            m_shownStaves[static_cast<std::size_t>(i)] = true;
    }
    m_nHeight = 0;
    m_nNominalSum += pBar->GetNominalWidth();
}

// Compares with a line width before justification. The sum uses the nominal widths as they were
// when each bar was added.
std::int64_t SystemLayout::GetUsedWidth() const
{
    return std::int64_t(m_nLeftIndent) + m_nRightIndent + m_nNominalSum;
}

bool SystemLayout::StartsNewPage() const
{
    const CSystem* pFirst = FirstSystem();
    return pFirst && pFirst->BeginsWithForcedBreak();
}

// Indents come off the line width and what remains is shared out in proportion to nominal width.
// With a line of 2000, indents of 100 in total and nominal widths adding up to 1520, the content
// is 1900 and each bar receives the factor 1.25. The widths are read from the bars again rather
// than taken from m_nNominalSum, so changes since AddSystem count. Without bars or with a sum of 0
// or less, the content width is still set but no factor is passed on.
void SystemLayout::Justify(std::int32_t nLineWidth)
{
    m_nContentWidth = LineClampInt32(std::int64_t(nLineWidth) - (std::int64_t(m_nRightIndent) + m_nLeftIndent));
    std::int64_t nSum = 0;
    for (const BarSlot& slot : m_bars)
        nSum += slot.bar->GetNominalWidth();
    if (m_bars.empty() || nSum <= 0)
        return;
    const double dFactor = static_cast<double>(m_nContentWidth) / static_cast<double>(nSum);
    for (BarSlot& slot : m_bars)
        slot.bar->SetJustifiedWidth(dFactor);
}

void SystemLayout::CreateRows(const RowPools& pools)
{
    // Old rows go first, so the method can be run again after the bars or flags have changed. The
    // first bar's measure count decides how many staves are considered.
    DeleteRows();
    CSystem* pFirst = FirstSystem();
    if (!pFirst)
        return;
    const int nStaves = pFirst->GetMeasureCount();
    if (static_cast<int>(m_shownStaves.size()) < nStaves)
        m_shownStaves.resize(static_cast<std::size_t>(nStaves), false);
    // The resize above guarantees that begin() + nStaves stays within the vector. Flags beyond the
    // first bar's staves are ignored, since no row could be made for them.
    const bool bAnyShown =
        std::any_of(m_shownStaves.begin(), m_shownStaves.begin() + nStaves, [](bool b) { return b; });
    if (!bAnyShown) {
        // A line must show something: the part's first regular staff.
        CSystemManager* pManager = pFirst->GetManager();
        CStaff* pRegular = pManager ? pManager->GetRegularStaff(0) : nullptr;
        const int nIndex = pRegular ? pManager->IndexOfStaff(pRegular) : -1;
        // The flag is stored in the member, so the staff chosen here also stays shown on later
        // calls.
        if (nIndex >= 0 && nIndex < nStaves)
            m_shownStaves[static_cast<std::size_t>(nIndex)] = true;
    }
    for (int i = 0; i < nStaves; ++i) {
        if (m_shownStaves[static_cast<std::size_t>(i)]) {
            CMeasure* pFirstMeasure = pFirst->GetMeasure(i);
            CStaff* pStaff = pFirstMeasure ? pFirstMeasure->GetStaff() : nullptr;
            auto* pRow = new StaffRowLayout(pStaff, this, pools);
            for (const BarSlot& slot : m_bars) {
                if (CMeasure* pMeasure = slot.bar->GetMeasure(i)) {
                    pRow->AddMeasure(pMeasure);
                    pMeasure->SetRowShown(true);
                }
            }
            // Runs once every measure of the row has been added, because the range concerns the
            // row as a whole.
            pRow->NormalizeLineRange();
            m_rows.push_back(pRow);
        } else {
            // Measures of a hidden staff are told so explicitly; otherwise they would keep a true
            // flag from an earlier layout.
            for (const BarSlot& slot : m_bars)
                if (CMeasure* pMeasure = slot.bar->GetMeasure(i))
                    pMeasure->SetRowShown(false);
        }
    }
    // A second pass is needed because a row's flags depend on the staff below it, whose row does
    // not exist yet while the rows are being created. The outermost rows get null for the missing
    // neighbour.
    const int nRows = GetRowCount();
    for (int r = 0; r < nRows; ++r) {
        const CStaff* pAbove = r > 0 ? m_rows[static_cast<std::size_t>(r - 1)]->GetStaff() : nullptr;
        const CStaff* pBelow = r + 1 < nRows ? m_rows[static_cast<std::size_t>(r + 1)]->GetStaff() : nullptr;
        m_rows[static_cast<std::size_t>(r)]->ResolveGroupFlags(pAbove, pBelow);
    }
    m_nHeight = 0;
}

// Without rows the result is 0. With a tablature staff of spacing 90 and a regular one of 60, the
// third makes the tablature count as 30 and the result is 60; without it the result is 90.
std::int32_t SystemLayout::LargestSpacing(bool bTablatureThird) const
{
    std::int32_t s = 0;
    for (const StaffRowLayout* pRow : m_rows) {
        std::int32_t n = pRow->GetSpacing();
        if (bTablatureThird && pRow->GetStaff() && pRow->GetStaff()->IsTablature())
            n /= 3;
        s = std::max(s, n);
    }
    return s;
}

// Each offset builds on the one before, and the widest row decides, so that notes begin at the
// same x on all staves. Take s = 60, a clef of 100, a key of 50 and a time signature of 80: the
// first bar gets 30, 130, 180, 260, 260. If it begins a repeat, the sign stands after the time
// signature and the last two become 320 and 440. In a later bar the repeat sign comes before the
// key instead, moving offset 1 from 30 to 120.
void SystemLayout::ComputeBarStartOffsets()
{
    const std::int32_t s = LargestSpacing(true);
    for (int b = 0; b < GetSystemCount(); ++b) {
        BarSlot& slot = m_bars[static_cast<std::size_t>(b)];
        auto& o = slot.offsets;
        const bool bRepeatStart = IsRepeatStartKind(LineBeginBarlineKind(slot.bar));
        o[0] = s / 2;
        if (b == 0) {
            std::int32_t nClef = 0;
            for (const StaffRowLayout* pRow : m_rows)
                nClef = std::max(nClef, pRow->GetClefWidth(0));
            o[1] = o[0] + nClef;
        } else {
            o[1] = bRepeatStart ? o[0] + s + s / 2 : o[0];
        }
        std::int32_t nKey = o[1];
        for (const StaffRowLayout* pRow : m_rows)
            nKey = std::max(nKey, o[1] + pRow->GetKeySignatureWidth(b));
        o[2] = nKey;
        o[3] = o[2] + slot.bar->GetTimeSignatureSpace(s);
        if (b == 0 && bRepeatStart) {
            o[3] += s;
            o[4] = o[3] + 2 * s;
        } else {
            o[4] = o[3];
        }
        slot.bar->SetStartReserve(o[4]);
    }
}

// Courtesy signatures announce a change in the bar that follows the line, so the last bar alone
// can get an end reserve; the others are set to 0, which also clears values from an earlier
// layout. With s = 60, a courtesy time signature gives 120, a courtesy key of 70 brings offset 6
// to 190, and the trailing half spacing makes 220. Without a courtesy key that trailing space is
// dropped.
void SystemLayout::ComputeBarEndOffsets()
{
    for (BarSlot& slot : m_bars)
        std::fill(slot.offsets.begin() + 5, slot.offsets.end(), 0);
    if (!m_bars.empty()) {
        BarSlot& last = m_bars.back();
        CSystem* pNext = last.bar->GetNext();
        if (pNext) {
            const std::int32_t s = LargestSpacing(false);
            auto& o = last.offsets;
            const CTimeSignatureChunk* pNextSignature = pNext->GetTimeSignature();
            // Signatures are compared by pointer: a next bar that shares the last bar's signature
            // object announces nothing.
            if (pNextSignature && pNextSignature != last.bar->GetTimeSignature() && pNextSignature->GetCourtesy())
                o[5] = 2 * s;
            std::int32_t nKey = o[5];
            const int nLastIndex = GetSystemCount() - 1;
            for (const StaffRowLayout* pRow : m_rows) {
                const CMeasure* pMeasure = pRow->GetMeasure(nLastIndex);
                const CMeasure* pNextMeasure = pMeasure ? pMeasure->GetNextMeasure() : nullptr;
                if (pNextMeasure)
                    nKey = std::max(nKey, o[5] + pNextMeasure->GetCourtesyKeyWidth(pRow->GetSpacing()));
            }
            o[6] = nKey;
            o[7] = o[6] == o[5] ? o[6] : o[6] + s / 2;
            o[8] = o[7];
        }
    }
    for (BarSlot& slot : m_bars)
        slot.bar->SetEndReserve(slot.offsets[8]);
}

void SystemLayout::ComputeBarOffsets()
{
    ComputeBarStartOffsets();
    ComputeBarEndOffsets();
}

void SystemLayout::ShrinkRowGaps(std::int32_t nExcess)
{
    std::int64_t nSum = 0;
    for (const StaffRowLayout* pRow : m_rows)
        nSum += std::int64_t(pRow->GetGapAbove()) + pRow->GetGapBelow();
    // When the gaps cannot absorb the whole excess, they stay untouched rather than being partly
    // shrunk.
    if (nSum < nExcess || nSum <= 0)
        return;
    // Truncation rounds positive gaps down, so the rows give up at least the excess. Gaps of 30
    // and 15 with an excess of 10 become 23 and 11, which frees 11. An excess equal to the sum
    // reduces every gap to 0.
    const double dFactor = 1.0 - static_cast<double>(nExcess) / static_cast<double>(nSum);
    for (StaffRowLayout* pRow : m_rows) {
        pRow->SetGapAboveValue(static_cast<std::int32_t>(pRow->GetGapAbove() * dFactor));
        pRow->SetGapBelowValue(static_cast<std::int32_t>(pRow->GetGapBelow() * dFactor));
    }
    m_nHeight = 0;
}

// The cache is filled from a const method, hence mutable. Whoever changes gaps or staff heights
// from outside must call InvalidateHeight, or the old value is returned.
std::int32_t SystemLayout::GetHeight() const
{
    if (m_nHeight != 0)
        return m_nHeight;
    std::int64_t nHeight = std::int64_t(m_nSpaceAbove) + 2 * std::int64_t(m_nLineMargin);
    for (const StaffRowLayout* pRow : m_rows)
        nHeight += std::int64_t(pRow->GetGapAbove()) + pRow->GetGapBelow() + pRow->GetStaffHeight();
    m_nHeight = LineClampInt32(nHeight);
    return m_nHeight;
}

std::int32_t SystemLayout::GetTop() const
{
    return m_pPage ? m_pPage->GetLineY(this) : 0;
}

std::int32_t SystemLayout::GetContentTop() const
{
    return GetTop() + m_nSpaceAbove;
}

// Gives the top of the row's staff, below its own gap above. With a line top of 500, space above
// 40, margin 20 and a gap of 30, the first row lies at 590. A row that is not in the line yields
// the y just below the last row.
std::int32_t SystemLayout::GetRowY(const StaffRowLayout* pRow) const
{
    std::int64_t y = std::int64_t(GetTop()) + m_nSpaceAbove + m_nLineMargin;
    for (const StaffRowLayout* pEach : m_rows) {
        if (pEach == pRow)
            return LineClampInt32(y + pEach->GetGapAbove());
        y += std::int64_t(pEach->GetGapAbove()) + pEach->GetStaffHeight() + pEach->GetGapBelow();
    }
    return LineClampInt32(y);
}

void SystemLayout::ReleaseStaffSnapshot()
{
    if (m_pSnapshotPool) {
        for (std::int32_t nIndex : m_snapshot) {
            if (StaffSnapshot* pRecord = m_pSnapshotPool->Get(nIndex))
                pRecord->pool = nullptr;
            m_pSnapshotPool->Free(nIndex);
        }
    }
    m_snapshot.clear();
}

// Must run after CreateRows and once the gaps are final, since the records copy row pointers and
// positions instead of following later changes.
void SystemLayout::BuildStaffSnapshot()
{
    ReleaseStaffSnapshot();
    const CSystem* pFirst = FirstSystem();
    if (!m_pSnapshotPool || !pFirst)
        return;
    CSystemManager* pManager = pFirst->GetManager();
    const int nStaves = pManager ? pManager->GetStaffCount() : pFirst->GetMeasureCount();
    std::vector<CStaff*> staves(static_cast<std::size_t>(nStaves), nullptr);
    for (int i = 0; i < nStaves; ++i) {
        staves[static_cast<std::size_t>(i)] = pManager ? pManager->GetStaff(i) : pFirst->GetStaffOfMeasure(i);
        const int nIndex = m_pSnapshotPool->Allocate();
        StaffSnapshot& record = (*m_pSnapshotPool)[nIndex];
        record.staff = staves[static_cast<std::size_t>(i)];
        record.line = this;
        record.row = nullptr;
        record.position = 0;
        m_snapshot.push_back(nIndex);
    }
    // Valid while m_snapshot still has one entry per staff in staff order, that is, until the
    // ossia entries are removed at the end.
    auto recordOf = [this](int i) -> StaffSnapshot& { return (*m_pSnapshotPool)[m_snapshot[static_cast<std::size_t>(i)]]; };

    // Rows: the middles of their staves below the top of the first staff.
    std::vector<bool> hasRow(static_cast<std::size_t>(nStaves), false);
    // The first row's gap above is left out, which puts 0 at the top of its staff. With heights of
    // 80, a gap below of 30 and a following gap above of 20, the middles lie at 40 and 170.
    std::int64_t nSum = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        StaffRowLayout* pRow = m_rows[r];
        if (r > 0)
            nSum += pRow->GetGapAbove();
        const std::int32_t nHeight = pRow->GetStaffHeight();
        nSum += nHeight / 2;
        const int nStaff = pRow->StaffIndex();
        if (nStaff >= 0 && nStaff < nStaves) {
            recordOf(nStaff).row = pRow;
            recordOf(nStaff).position = LineClampInt32(nSum);
            hasRow[static_cast<std::size_t>(nStaff)] = true;
        }
        nSum += std::int64_t(nHeight) + pRow->GetGapBelow() - nHeight / 2;
    }
    // Staves without a row lie between their neighbours with rows.
    int nAnchor = 0;
    std::int64_t nAnchorPosition = 0;
    if (!m_rows.empty())
        nAnchorPosition = -(m_rows.front()->GetStaffHeight() / 2) - std::int64_t(m_rows.front()->GetGapAbove());
    // Hidden staves are spread evenly between the nearest rows. With staff 1 at 40 and the next
    // row at staff 4 at 340, the step is 100, so staves 2 and 3 get 140 and 240. Before the first
    // row the anchor is the top of its gap above; after the last row the end is the total height,
    // counted as staff nStaves.
    for (int i = 0; i < nStaves; ++i) {
        if (hasRow[static_cast<std::size_t>(i)]) {
            nAnchor = i;
            nAnchorPosition = recordOf(i).position;
            continue;
        }
        int f = nStaves;
        std::int64_t g = nSum;
        for (int j = i + 1; j < nStaves; ++j) {
            if (hasRow[static_cast<std::size_t>(j)]) {
                f = j;
                g = recordOf(j).position;
                break;
            }
        }
        const std::int64_t nSpan = f - nAnchor;
        const std::int64_t nStep = nSpan != 0 ? (g - nAnchorPosition) / nSpan : 0;
        recordOf(i).position = LineClampInt32(nStep * (i - nAnchor) + nAnchorPosition);
    }
    // Ossia staves keep no record.
    std::vector<std::int32_t> kept;
    kept.reserve(m_snapshot.size());
    for (int i = 0; i < nStaves; ++i) {
        const std::int32_t nIndex = m_snapshot[static_cast<std::size_t>(i)];
        const CStaff* pStaff = staves[static_cast<std::size_t>(i)];
        if (pStaff && pStaff->IsOssia()) {
            (*m_pSnapshotPool)[nIndex].pool = nullptr;
            m_pSnapshotPool->Free(nIndex);
        } else {
            kept.push_back(nIndex);
        }
    }
    m_snapshot.swap(kept);
}

void SystemLayout::LayoutRows(bool bMeasuresOnly)
{
    // The reserves come first so that rects and display items are built against current bar
    // offsets.
    ComputeBarOffsets();
    for (StaffRowLayout* pRow : m_rows) {
        pRow->BuildHitRects(bMeasuresOnly);
        pRow->BuildDisplayItems();
    }
}

void SystemLayout::ReleaseRowItems()
{
    // This reads the bars and rows again, so both must still be alive when items are released.
    ComputeBarOffsets();
    for (StaffRowLayout* pRow : m_rows) {
        pRow->ReleaseHitRects(false);
        pRow->ReleaseDisplayItems();
        pRow->ReleaseVelocityRects();
        pRow->ReleaseTempoRects();
    }
}

// --- queries ---------------------------------------------------------------------------------------------------

CSystem* SystemLayout::FirstSystem() const
{
    return m_bars.empty() ? nullptr : m_bars.front().bar;
}

CSystem* SystemLayout::LastSystem() const
{
    return m_bars.empty() ? nullptr : m_bars.back().bar;
}

CSystem* SystemLayout::GetSystem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetSystemCount() ? m_bars[static_cast<std::size_t>(nIndex)].bar : nullptr;
}

StaffRowLayout* SystemLayout::FirstStaffRow() const
{
    return m_rows.empty() ? nullptr : m_rows.front();
}

StaffRowLayout* SystemLayout::LastStaffRow() const
{
    return m_rows.empty() ? nullptr : m_rows.back();
}

int SystemLayout::IndexOfStaffRow(const StaffRowLayout* pRow) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), pRow);
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

StaffRowLayout* SystemLayout::FindRowOfStaff(const CStaff* pStaff) const
{
    for (StaffRowLayout* pRow : m_rows)
        if (pRow->GetStaff() == pStaff)
            return pRow;
    return nullptr;
}

bool SystemLayout::ContainsStaff(const CStaff* pStaff) const
{
    return FindRowOfStaff(pStaff) != nullptr;
}

int SystemLayout::CountNonOssiaRows() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const StaffRowLayout* pRow) {
        return !pRow->IsOssia();
    }));
}

StaffRowLayout* SystemLayout::GetRegularRow(int n) const
{
    for (StaffRowLayout* pRow : m_rows) {
        if (pRow->IsOssia())
            continue;
        // Only non-ossia rows use up the count: with an ossia on top, n = 0 gives the second row.
        // Null when there are too few.
        if (n-- == 0)
            return pRow;
    }
    return nullptr;
}

StaffRowLayout* SystemLayout::FirstRegularRow() const
{
    return GetRegularRow(0);
}

// The record stays owned by the pool and becomes invalid for the caller once the snapshot is
// released or rebuilt. Ossia staves give null.
StaffSnapshot* SystemLayout::FindStaffSnapshot(const CStaff* pStaff) const
{
    if (!m_pSnapshotPool)
        return nullptr;
    for (std::int32_t nIndex : m_snapshot) {
        StaffSnapshot* pRecord = m_pSnapshotPool->Get(nIndex);
        if (pRecord && pRecord->staff == pStaff)
            return pRecord;
    }
    return nullptr;
}

bool SystemLayout::IsFirstOnPage() const
{
    return m_pPage && m_pPage->IsFirstLine(this);
}

bool SystemLayout::IsLastOnPage() const
{
    return m_pPage && m_pPage->IsLastLine(this);
}

bool SystemLayout::IsFirstOfPart() const
{
    return m_pPage && m_pPage->IsFirstPage() && m_pPage->IsFirstLine(this);
}

} // namespace bv
