/*
 * Spaces one bar: the events of its staves are merged into columns keyed by time offset, each
 * column gets one position, and the chunks are then moved there. Run drives the steps in a fixed
 * order: Collect fills m_columns, ComputePositions gives the columns their positions, and
 * ApplyPositions moves chunks. The columns carry both the old position per staff and the new one,
 * and the later steps need that pair to carry clefs and other chunks along. Ossia staves neither
 * add to the columns nor get moved.
 */
#include "Score/Model/SystemSpacer.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace bv {

namespace systemspacer {

// Helpers of this file only: internal, so the compiler may inline them.
namespace {

const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagClef = EnfTag("clef");
constexpr std::int64_t kQuarterBar = 8192;
constexpr std::int32_t kMiddleOfBar = 16384;
// Each pass settles at least one more event when neighbours block each
// other; position tests that keep disagreeing stop after the bound.
constexpr std::size_t kExtraMovePasses = 4;

// Chunks that keep their place when the others are interpolated.
bool KeepsPlace(std::uint32_t tag)
{
    // vert and clef chunks are placed by the passes in ApplyPositions, so interpolating them too
    // would move them a second time. Chunks with the other tags listed here are not moved by the
    // spacer.
    static const std::uint32_t kept[] = {
        EnfTag("vert"), EnfTag("clef"), EnfTag("text"), EnfTag("acc["), EnfTag("acc]"), EnfTag("al8["),
        EnfTag("al8]"), EnfTag("cre["), EnfTag("cre]"), EnfTag("dyn["), EnfTag("dyn]"), EnfTag("slu["),
        EnfTag("slu]"), EnfTag("tri["), EnfTag("tri]"), EnfTag("tup["), EnfTag("tup]")};
    return std::find(std::begin(kept), std::end(kept), tag) != std::end(kept);
}

// The tag is tested before the cast; a null pointer or a chunk with another tag gives null, so
// callers can use the result as the test.
const CVerticalEventChunk* AsEvent(const CMeasureChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == kTagVert ? ChunkCast<const CVerticalEventChunk>(pChunk) : nullptr;
}

// Widths are summed and multiplied in 64 bits; a result beyond the 32-bit range saturates here
// instead of wrapping to the other sign.
std::int32_t ClampToInt(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

} // namespace systemspacer

// The last staff is capped at the last measure, so a bar without measures gives -1 and the loop in
// ApplyPositions does not run. A null bar is accepted and makes Run do nothing.
SystemSpacer::SystemSpacer(CSystem* pBar, EditTransaction* pTransaction, bool bMayWiden, int nFirstStaff,
                           int nLastStaff)
    : m_nFirstStaff(nFirstStaff), m_nLastStaff(nLastStaff), m_bMayWiden(bMayWiden), m_pBar(pBar),
      m_pTransaction(pTransaction)
{
    if (m_pBar)
        m_nLastStaff = std::min(m_nLastStaff, m_pBar->GetMeasureCount() - 1);
}

// Makes up to two attempts. When both fail, no chunk is moved, though the bar may already have
// been widened.
void SystemSpacer::Run()
{
    if (!m_pBar)
        return;
    Collect();
    if (!ComputePositions()) {
        // The needed width is still 0 when the first attempt failed because the bar has no length;
        // widening would not help then.
        if (m_nNeededWidth != 0 && m_bMayWiden) {
            m_nNeededWidth = std::max<std::int32_t>(m_nNeededWidth, kMeasureFullPosition);
            // The width grows by the overflow ratio plus a quarter: columns needing 1.5 times the
            // full measure give 1.5 x 1.25 = 1.875 times the nominal width. The maximum above
            // makes the factor at least 1.25, even when the columns fitted but left too little
            // free space.
            const double dWidth = std::ceil(static_cast<double>(m_nNeededWidth) / kMeasureFullPosition * 1.25
                                            * m_pBar->GetNominalWidth());
            m_pBar->SetWidthUndoable(m_pTransaction,
                                     static_cast<std::int32_t>(std::min(dWidth, static_cast<double>(INT32_MAX))));
        }
        // The columns are built anew because the head width is read again after the width change.
        // This attempt is also made without widening: with m_nNeededWidth set, ComputePositions no
        // longer insists on a quarter bar of free space.
        Collect();
        if (!ComputePositions())
            return;
    }
    ApplyPositions();
}

void SystemSpacer::Collect()
{
    m_columns.clear();
    for (int s = 0; s < m_pBar->GetMeasureCount(); ++s) {
        const CMeasure* pMeasure = m_pBar->GetMeasure(s);
        if (pMeasure && !pMeasure->IsOssiaStaff())
            CollectMeasure(pMeasure);
    }
}

// Only events that are not grace events become columns. Their space values count quarters of the
// head width u: with u = 400, a left space of 6 needs 400 x 6 / 4 = 600, and an event at time
// offset 0 gets 800 more, so 1400.
void SystemSpacer::CollectMeasure(const CMeasure* pMeasure)
{
    const std::int64_t u = pMeasure->HeadWidthInNominalUnits();
    const int nStaff = m_pBar ? m_pBar->IndexOfMeasure(pMeasure) : -1;
    const std::vector<CMeasureChunk*>& chunks = pMeasure->GetChunks();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const CVerticalEventChunk* pEvent = systemspacer::AsEvent(chunks[i]);
        if (!pEvent || pEvent->GetGraceKind() != 0)
            continue;
        std::int64_t nLeft = u * pEvent->GetMaxLeftSpace() / 4;
        // Room for the grace notes and clefs standing before the event.
        for (std::size_t j = i; j > 0; --j) {
            // The walk back ends at the previous ordinary event, so each grace note or clef is
            // charged to one event only. A clef at position 0 is not counted, as it is not moved
            // later either.
            const CMeasureChunk* pBefore = chunks[j - 1];
            if (const CVerticalEventChunk* pGrace = systemspacer::AsEvent(pBefore)) {
                if (pGrace->GetGraceKind() == 0)
                    break;
                nLeft += u * pGrace->GetMaxLeftSpace() / 4 + u * pGrace->GetMaxRightSpace() / 4;
            } else if (pBefore->GetTag() == systemspacer::kTagClef && pBefore->GetPosition() != 0) {
                nLeft += 3 * u;
            }
        }
        if (pEvent->GetTimeOffset() == 0)
            nLeft += 2 * u;
        std::int64_t nRight = u * pEvent->GetMaxRightSpace() / 4;
        // Only an event that is the very last chunk gets this extra head width before the end of
        // the bar.
        if (i + 1 == chunks.size())
            nRight += u;
        AddColumn(pEvent->GetTimeOffset(), systemspacer::ClampToInt(nLeft), systemspacer::ClampToInt(nRight), nStaff,
                  pEvent->GetPosition());
    }
}

// Events of several staves at the same time share one column, which must satisfy the widest of
// them: needs of 600/400 and 500/700 merge to 600/700.
void SystemSpacer::AddColumn(std::int32_t nKey, std::int32_t nLeft, std::int32_t nRight, int nStaff,
                             std::int32_t nPosition)
{
    const bool bStaffInRange = m_pBar && nStaff >= 0 && nStaff < m_pBar->GetMeasureCount();
    // The columns stand sorted by key, each key once.
    const auto place = std::lower_bound(m_columns.begin(), m_columns.end(), nKey,
                                        [](const SpacingColumn& c, std::int32_t key) { return c.key < key; });
    if (place != m_columns.end() && place->key == nKey) {
        SpacingColumn& column = *place;
        column.leftWidth = std::max(column.leftWidth, nLeft);
        column.rightWidth = std::max(column.rightWidth, nRight);
        // The first position noted for a staff wins; a second event of that staff at the same time
        // does not replace it.
        if (bStaffInRange && column.oldPositions[static_cast<std::size_t>(nStaff)] == kNoOldPosition)
            column.oldPositions[static_cast<std::size_t>(nStaff)] = nPosition;
        return;
    }
    SpacingColumn column;
    column.key = nKey;
    column.leftWidth = nLeft;
    column.rightWidth = nRight;
    // One slot per measure of the bar, ossia staves included, so the staff index can be used
    // directly. kNoOldPosition marks staves without an event at this time.
    column.oldPositions.assign(m_pBar ? static_cast<std::size_t>(m_pBar->GetMeasureCount()) : 0, kNoOldPosition);
    if (bStaffInRange)
        column.oldPositions[static_cast<std::size_t>(nStaff)] = nPosition;
    m_columns.insert(place, std::move(column));
}

// Shares out the space the columns do not need in proportion to time. Returns false when the bar
// has no length or the space is too small; in the latter case m_nNeededWidth keeps the sum of the
// widths for Run.
bool SystemSpacer::ComputePositions()
{
    std::int64_t nWidths = 0;
    for (const SpacingColumn& column : m_columns)
        nWidths += static_cast<std::int64_t>(column.leftWidth) + column.rightWidth;
    m_pBar->UpdateFilledLength();
    std::int64_t nLength = m_pBar->GetFilledLength();
    const CTimeSignatureChunk* pSignature = m_pBar->GetTimeSignature();
    // In a locked bar that is not yet full, the time signature's length is used, so the unfilled
    // time keeps its share of the space at the end.
    if (m_pBar->IsLockedToTimeSignature() && pSignature && pSignature->GetMeasureLength() >= nLength)
        nLength = pSignature->GetMeasureLength();
    if (nLength == 0)
        return false;
    const std::int64_t nFree = kMeasureFullPosition - nWidths;
    // The first attempt, recognised by a needed width of 0, must leave at least a quarter bar
    // free; the second accepts any arrangement that fits.
    if (nFree < 0 || (m_nNeededWidth == 0 && nFree < systemspacer::kQuarterBar)) {
        m_nNeededWidth = systemspacer::ClampToInt(nWidths);
        return false;
    }
    double t = 0.0;
    std::int64_t nPreviousKey = 0;
    for (SpacingColumn& column : m_columns) {
        // With 12000 free, a length of 1200, and columns at keys 0 and 300 that each need 1000
        // left and 500 right, the first stands at 1000. The second stands at 1500 + 300 x 12000 /
        // 1200 + 1000 = 5500.
        t += static_cast<double>(column.key - nPreviousKey) * static_cast<double>(nFree) / static_cast<double>(nLength)
            + column.leftWidth;
        column.position =
            static_cast<std::int32_t>(std::clamp(t, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
        t += column.rightWidth;
        nPreviousKey = column.key;
    }
    return true;
}

// Moves a chunk to x, or to the place CanMoveTo proposes when x is refused. The result tells
// whether the position really changed; the pass loop in ApplyPositions ends on that answer, so a
// move without effect must not count.
bool SystemSpacer::MoveChunk(CMeasureChunk* pChunk, std::int32_t x)
{
    const std::int32_t nCurrent = pChunk->GetPosition();
    if (nCurrent == x)
        return false;
    std::int32_t nTarget = x;
    std::int32_t nProposed = x;
    if (!pChunk->CanMoveTo(x, &nProposed))
        nTarget = nProposed;
    if (nTarget == nCurrent)
        return false;
    pChunk->SetPosition(m_pTransaction, nTarget);
    return pChunk->GetPosition() != nCurrent;
}

// Only the staves in the chosen range are moved, but the columns come from the whole bar, so the
// moved events still line up with the columns of the other staves.
void SystemSpacer::ApplyPositions()
{
    for (int s = std::max(m_nFirstStaff, 0); s <= m_nLastStaff; ++s) {
        CMeasure* pMeasure = m_pBar->GetMeasure(s);
        if (!pMeasure || pMeasure->IsOssiaStaff())
            continue;
        const CMeasure::LayoutHold hold(pMeasure);
        // A measure with 10 chunks gets at most 14 passes; the loop normally ends earlier, at the
        // first pass that moves nothing.
        const std::size_t nMaxPasses = pMeasure->GetChunks().size() + systemspacer::kExtraMovePasses;
        for (std::size_t nPass = 0; nPass < nMaxPasses; ++nPass) {
            bool bMoved = false;
            // The loop walks a copy of the list, so a change to the measure's own list during a
            // move cannot disturb it.
            const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
            for (CMeasureChunk* pChunk : chunks) {
                const CVerticalEventChunk* pEvent = systemspacer::AsEvent(pChunk);
                if (!pEvent || pEvent->GetGraceKind() != 0)
                    continue;
                // The columns stand sorted by their keys, each key once.
                const std::int32_t nKey = pEvent->GetTimeOffset();
                const auto column = std::lower_bound(
                    m_columns.begin(), m_columns.end(), nKey,
                    [](const SpacingColumn& c, std::int32_t key) { return c.key < key; });
                if (column != m_columns.end() && column->key == nKey && MoveChunk(pChunk, column->position))
                    bMoved = true;
            }
            if (PlaceGraceNotesAndClefs(pMeasure, s))
                bMoved = true;
            if (!bMoved)
                break;
        }
        // Runs once, after the passes: it reads each chunk's current position as the old one, so a
        // second run would shift the chunk again.
        InterpolateOthers(pMeasure, s);
        // Comes last because the passes put the rest's event on its column like any other event.
        if (CRestChunk* pRest = pMeasure->GetWholeMeasureRest()) {
            if (CVerticalEventChunk* pEvent = pRest->GetVerticalEvent())
                MoveChunk(pEvent, systemspacer::kMiddleOfBar);
        }
    }
}

// Grace events follow their neighbouring event and clefs follow the columns, so this runs after
// the ordinary events in each pass. True when something moved and another pass is needed.
bool SystemSpacer::PlaceGraceNotesAndClefs(CMeasure* pMeasure, int nStaff)
{
    bool bMoved = false;
    const std::int64_t u = pMeasure->HeadWidthInNominalUnits();
    // Grace events only keep their order here (their room comes from the
    // columns' left needs), so they are set straight to their place: the
    // editing margin of a moved event would keep them off their note.
    auto placeGrace = [this](CMeasureChunk* pChunk, std::int64_t x) {
        const std::int32_t nCurrent = pChunk->GetPosition();
        const std::int32_t nTarget = systemspacer::ClampToInt(x);
        if (nTarget == nCurrent)
            return false;
        pChunk->SetPosition(m_pTransaction, nTarget);
        return pChunk->GetPosition() != nCurrent;
    };
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    // Going backwards places the grace event nearest the note first, and the earlier ones line up
    // on it: before a note at 5000, two grace events land on 4999 and 4998.
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        CMeasureChunk* pChunk = *it;
        if (const CVerticalEventChunk* pEvent = systemspacer::AsEvent(pChunk)) {
            if (pEvent->GetGraceKind() == 0)
                continue;
            if (const CMeasureChunk* pNext = pMeasure->FindChunkAfter(pChunk, systemspacer::kTagVert)) {
                if (placeGrace(pChunk, static_cast<std::int64_t>(pNext->GetPosition()) - 1))
                    bMoved = true;
            } else if (const CMeasureChunk* pPrevious = pMeasure->FindChunkBefore(pChunk, systemspacer::kTagVert)) {
                if (placeGrace(pChunk, static_cast<std::int64_t>(pPrevious->GetPosition()) + 1))
                    bMoved = true;
            }
            continue;
        }
        if (pChunk->GetTag() != systemspacer::kTagClef || pChunk->GetPosition() == 0)
            continue;
        std::int64_t nNext = kMeasureFullPosition;
        std::int64_t nBefore = 0;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const std::vector<std::int32_t>& old = m_columns[c].oldPositions;
            const bool bHasOld = nStaff >= 0 && static_cast<std::size_t>(nStaff) < old.size();
            // Finds the first column whose old position in this staff is not before the clef.
            // Without one, the clef is set against the end of the bar.
            if (bHasOld && old[static_cast<std::size_t>(nStaff)] >= pChunk->GetPosition()) {
                nNext = m_columns[c].position;
                nBefore = c > 0 ? m_columns[c - 1].position : 0;
                break;
            }
            nBefore = m_columns[c].position;
        }
        // The clef stands two head widths before the next column but stays behind the previous
        // one. With u = 400 and the next column at 9000, it goes to 8200; if the previous column
        // is at 8500, it goes to 8501.
        if (MoveChunk(pChunk, systemspacer::ClampToInt(std::max(nBefore + 1, nNext - 2 * u))))
            bMoved = true;
    }
    return bMoved;
}

// Carries the remaining chunks along in proportion between the neighbouring events of their own
// staff, with the start and the end of the bar as outer brackets that do not move.
void SystemSpacer::InterpolateOthers(CMeasure* pMeasure, int nStaff)
{
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        CMeasureChunk* pChunk = *it;
        if (systemspacer::KeepsPlace(pChunk->GetTag()))
            continue;
        const std::int64_t a = pChunk->GetPosition();
        std::int64_t bn = kMeasureFullPosition, xn = kMeasureFullPosition;
        std::int64_t bp = 0, xp = 0;
        for (const SpacingColumn& column : m_columns) {
            if (nStaff < 0 || static_cast<std::size_t>(nStaff) >= column.oldPositions.size())
                break;
            const std::int32_t nOld = column.oldPositions[static_cast<std::size_t>(nStaff)];
            // Columns without an event in this staff give no bracket.
            if (nOld == kNoOldPosition)
                continue;
            if (nOld >= a) {
                bn = nOld;
                xn = column.position;
                break;
            }
            bp = nOld;
            xp = column.position;
        }
        // No interval to interpolate in: the chunk stays.
        if (bn == bp)
            continue;
        // If events moved from 4000 to 6000 and from 8000 to 12000, a chunk at 5000 goes to 6000 +
        // 6000 x 1000 / 4000 = 7500. The check above also prevents a division by zero, for
        // instance when chunk and event both stood at 0.
        const std::int64_t x = xp + (xn - xp) * (a - bp) / (bn - bp);
        if (x != a)
            MoveChunk(pChunk, systemspacer::ClampToInt(x));
    }
}

} // namespace bv
