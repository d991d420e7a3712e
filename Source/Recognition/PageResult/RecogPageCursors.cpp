// The page result's cursor slots and the placement of items in bars and
// measures.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Score/Chunks/Chunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

namespace {

// Keeps, for each slot, a cursor of a system index and a stave index on the page, and maps
// horizontal places to the score's bars and measures. Callers move a slot with the Step or Seek
// methods; the lookups then read it, with -1 meaning nowhere. m_systemBars links the two sides,
// holding the first score bar of each page system by system index. Although named for measures,
// the second cursor counts the staves of the system, and SlotMeasureIn uses it to choose the shown
// measure of a bar.
bool IsCursorSlot(int nSlot)
{
    return nSlot >= 0 && nSlot < kCursorSlots;
}

} // namespace

void CRecogPageResult::ResetCursor(int nSlot)
{
    if (!IsCursorSlot(nSlot))
        return;
    m_cursorSystem[nSlot] = -1;
    m_cursorMeasure[nSlot] = -1;
}

void CRecogPageResult::ResetMeasureCursor(int nSlot)
{
    if (IsCursorSlot(nSlot))
        m_cursorMeasure[nSlot] = -1;
}

void CRecogPageResult::CopyCursor(int nFrom, int nTo)
{
    if (!IsCursorSlot(nFrom) || !IsCursorSlot(nTo))
        return;
    m_cursorSystem[nTo] = m_cursorSystem[nFrom];
    m_cursorMeasure[nTo] = m_cursorMeasure[nFrom];
}

int CRecogPageResult::SystemCount() const
{
    return m_pSystems ? m_pSystems->SystemCount() : 0;
}

// Moves to the system nValue, or to the next one for kCursorNext, and returns 1 on success. From a
// reset slot the next system is 0, so with three systems repeated steps visit 0, 1 and 2, then
// return 0 and leave the slot reset for another round.
int CRecogPageResult::StepSystem(int nSlot, int nValue)
{
    if (!IsCursorSlot(nSlot))
        return 0;
    int n = nValue;
    if (nValue == kCursorNext)
        n = m_cursorSystem[nSlot] + 1;
    if (n < 0 || n >= SystemCount()) {
        ResetCursor(nSlot);
        return 0;
    }
    m_cursorSystem[nSlot] = n;
    // The old stave index belongs to another system; clearing it makes the next StepMeasure start
    // at stave 0.
    m_cursorMeasure[nSlot] = -1;
    return 1;
}

int CRecogPageResult::StepMeasure(int nSlot, int nValue)
{
    if (!IsCursorSlot(nSlot) || !CurrentSystem(nSlot))
        return 0;
    int n = nValue;
    // Here -1 means one stave back, unlike in StepSystem, where it is out of range and resets the
    // slot.
    if (nValue == kCursorNext)
        n = m_cursorMeasure[nSlot] + 1;
    else if (nValue == -1)
        n = m_cursorMeasure[nSlot] - 1;
    if (n < 0 || n >= CurrentStaveCount(nSlot)) {
        // Running off either end clears the stave but keeps the system, so an outer loop over
        // systems can go on.
        m_cursorMeasure[nSlot] = -1;
        return 0;
    }
    m_cursorMeasure[nSlot] = n;
    return 1;
}

// Takes a stave number counted through the whole page and takes off each system's staves in turn:
// with systems of 2 and 3 staves, number 3 is stave 1 of system 1. On failure the cursor stays
// where it was, unlike with the Step methods.
bool CRecogPageResult::SeekMeasure(int nSlot, int n)
{
    if (!IsCursorSlot(nSlot) || !m_pSystems || n < 0)
        return false;
    for (int i = 0; i < m_pSystems->SystemCount(); ++i) {
        const int nCount = static_cast<int>(m_pSystems->GetSystem(i)->staves.size());
        if (n < nCount) {
            m_cursorSystem[nSlot] = i;
            m_cursorMeasure[nSlot] = n;
            return true;
        }
        n -= nCount;
    }
    return false;
}

bool CRecogPageResult::SeekMeasureNearY(int nSlot, int y)
{
    // A negative stave number from the lookup is turned down by SeekMeasure, so it needs no test
    // here.
    return m_pSystems && SeekMeasure(nSlot, m_pSystems->NearestStave(y));
}

bool CRecogPageResult::SeekMeasureAtY(int nSlot, int y)
{
    return m_pSystems && SeekMeasure(nSlot, m_pSystems->StaveAtY(y));
}

PageSystem* CRecogPageResult::CurrentSystem(int nSlot) const
{
    if (!IsCursorSlot(nSlot) || !m_pSystems)
        return nullptr;
    return m_pSystems->GetSystem(m_cursorSystem[nSlot]);
}

// The stave remains owned by its system; callers must not delete it.
PageStave* CRecogPageResult::CurrentMeasure(int nSlot) const
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    const int n = GetMeasureCursor(nSlot);
    if (!pSystem || n < 0 || n >= static_cast<int>(pSystem->staves.size()))
        return nullptr;
    return pSystem->staves[static_cast<std::size_t>(n)].get();
}

int CRecogPageResult::CurrentStaveCount(int nSlot) const
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    return pSystem ? static_cast<int>(pSystem->staves.size()) : 0;
}

int CRecogPageResult::GetMeasureCursor(int nSlot) const
{
    return IsCursorSlot(nSlot) ? m_cursorMeasure[nSlot] : -1;
}

int CRecogPageResult::GetSystemCursor(int nSlot) const
{
    return IsCursorSlot(nSlot) ? m_cursorSystem[nSlot] : -1;
}

// Unlike GetSystemCursor, gives -1 also when the stored index has no system behind it.
int CRecogPageResult::SystemIndexOfSlot(int nSlot) const
{
    return CurrentSystem(nSlot) ? m_cursorSystem[nSlot] : -1;
}

// Null also when the page has more systems than bars were recorded for.
CSystem* CRecogPageResult::FirstBarOfSlot(int nSlot) const
{
    const int n = SystemIndexOfSlot(nSlot);
    return n >= 0 && n < static_cast<int>(m_systemBars.size()) ? m_systemBars[static_cast<std::size_t>(n)] : nullptr;
}

CSystem* CRecogPageResult::NextSystemBar(int nSystem) const
{
    const int n = nSystem + 1;
    return n >= 0 && n < static_cast<int>(m_systemBars.size()) ? m_systemBars[static_cast<std::size_t>(n)] : nullptr;
}

bool CRecogPageResult::IsFirstBarOfSystem(const CSystem* pBar) const
{
    return pBar && std::find(m_systemBars.begin(), m_systemBars.end(), pBar) != m_systemBars.end();
}

// A bar ends its system if the score ends there or the next bar is recorded as opening one.
bool CRecogPageResult::IsLastBarOfSystem(const CSystem* pBar) const
{
    if (!pBar)
        return false;
    const CSystem* pNext = pBar->GetNext();
    return !pNext || IsFirstBarOfSystem(pNext);
}

// Walks the system's bars, adding up nominal widths, until x falls inside one. With bars 1000 and
// 800 wide, x = 1500 gives the second bar and offset 500. Beyond the last bar, x stays in it with
// an offset larger than its width; a negative x stays in the first with a negative offset. On null
// nOffset is not written.
CSystem* CRecogPageResult::BarAt(int nSlot, std::int32_t x, std::int32_t& nOffset) const
{
    CSystem* pBar = FirstBarOfSlot(nSlot);
    if (!pBar)
        return nullptr;
    const CSystem* pStop = NextSystemBar(m_cursorSystem[nSlot]);
    std::int64_t nSum = 0;
    while (x >= nSum + pBar->GetNominalWidth()) {
        CSystem* pNext = pBar->GetNext();
        // Without this stop a symbol past the right edge would land in a bar of the next system.
        if (!pNext || pNext == pStop || IsFirstBarOfSystem(pNext))
            break;
        nSum += pBar->GetNominalWidth();
        pBar = pNext;
    }
    nOffset = static_cast<std::int32_t>(x - nSum);
    return pBar;
}

CMeasure* CRecogPageResult::VisibleMeasure(const CSystem* pBar, int n)
{
    if (!pBar || n < 0)
        return nullptr;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        // Hidden measures do not use up the count, since n-- runs just for shown ones: with the
        // first of three hidden, n = 1 gives the third.
        if (pMeasure && pMeasure->IsShown() && n-- == 0)
            return pMeasure;
    }
    return nullptr;
}

CMeasure* CRecogPageResult::SlotMeasureIn(int nSlot, const CSystem* pBar) const
{
    return VisibleMeasure(pBar, GetMeasureCursor(nSlot));
}

CMeasure* CRecogPageResult::MeasureAt(int nSlot, std::int32_t x, std::int32_t& nOffset) const
{
    const PageSystem* pSystem = CurrentSystem(nSlot);
    if (!pSystem)
        return nullptr;
    const CSystem* pBar = BarAt(nSlot, x - ToUnits(pSystem->rect.left), nOffset);
    return SlotMeasureIn(nSlot, pBar);
}

// Scales the part of the bar after its leading width to 0x8000. With a leading width of 200 in a
// bar of 1000, offset 600 gives 16384, the middle, and offset 100 gives -4096, so results can be
// negative.
std::int32_t CRecogPageResult::MeasurePosition(const CMeasure* pMeasure, std::int32_t nOffset)
{
    if (!pMeasure || !pMeasure->GetSystem())
        return 0;
    const double L = pMeasure->GetLeadingWidth();
    const double W = pMeasure->GetSystem()->GetNominalWidth();
    // Nothing is left after the leading width, and the division below would be by zero.
    if (W == L)
        return 0;
    return static_cast<std::int32_t>((nOffset - L) * 32768.0 / (W - L));
}

// Appends to the list without clearing it, bar by bar and in the order of each measure's chunks.
// The chunks still belong to their measures.
void CRecogPageResult::CollectVerticalEvents(int nSlot, std::vector<CVerticalEventChunk*>& events) const
{
    const CSystem* pBar = FirstBarOfSlot(nSlot);
    if (!pBar)
        return;
    int nStaff = 0;
    // The staff index is settled once in the first bar and reused in the later ones, so the walk
    // stays on one staff even where other measures are hidden. It falls back to 0 if the slot has
    // no measure there.
    if (const CMeasure* pFirst = SlotMeasureIn(nSlot, pBar))
        nStaff = std::max(pBar->IndexOfMeasure(pFirst), 0);
    const CSystem* pStop = NextSystemBar(m_cursorSystem[nSlot]);
    for (; pBar && pBar != pStop; pBar = pBar->GetNext()) {
        // The first bar is itself recorded as opening a system, so without the exception the walk
        // would end at once.
        if (pBar != FirstBarOfSlot(nSlot) && IsFirstBarOfSystem(pBar))
            break;
        const CMeasure* pMeasure = pBar->GetMeasure(nStaff);
        if (!pMeasure)
            continue;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk && pChunk->GetTag() == EnfTag("vert"))
                events.push_back(static_cast<CVerticalEventChunk*>(pChunk));
        }
    }
}

} // namespace bv
