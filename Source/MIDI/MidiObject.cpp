/*
 * Passes selection, range and mark calls down a tree of objects through ForEachChild, whose base
 * version does nothing. Each object hands bSelf on unchanged, so false keeps these versions from
 * changing the flags of any object they reach. Selecting acts on the parent before its children;
 * deselecting, clearing and marking act on the children first.
 */
#include "MIDI/MidiObject.h"

namespace bv {

bool CMidiObject::MarkFromRange()
{
    m_bMarked = m_bInRange;
    return m_bMarked != 0;
}

void CMidiRangeSelectionObject::SelectAll(bool bSelf)
{
    if (bSelf)
        Select();
    ForEachChild([bSelf](CMidiRangeSelectionObject* pChild) { pChild->SelectAll(bSelf); });
}

void CMidiRangeSelectionObject::DeselectAll(bool bSelf)
{
    ForEachChild([bSelf](CMidiRangeSelectionObject* pChild) { pChild->DeselectAll(bSelf); });
    if (bSelf)
        Deselect();
}

// Both ends at -1 mean an open range. They are reset whatever bSelf says; only the in-range flag
// depends on it.
void CMidiRangeSelectionObject::SelectWholeRange(bool bSelf)
{
    m_nRangeStart = -1;
    m_nRangeEnd = -1;
    if (bSelf)
        SetInRange();
    ForEachChild([bSelf](CMidiRangeSelectionObject* pChild) { pChild->SelectWholeRange(bSelf); });
}

void CMidiRangeSelectionObject::ClearRange(bool bSelf)
{
    m_nRangeStart = -1;
    m_nRangeEnd = -1;
    ForEachChild([bSelf](CMidiRangeSelectionObject* pChild) { pChild->ClearRange(bSelf); });
    if (bSelf)
        ClearInRange();
}

void CMidiRangeSelectionObject::MarkAll(bool bValue, bool bSelf)
{
    ForEachChild([bValue, bSelf](CMidiRangeSelectionObject* pChild) { pChild->MarkAll(bValue, bSelf); });
    if (bSelf)
        SetMarked(bValue);
}

void CMidiRangeSelectionObject::MarkFromRangeAll(bool bSelf)
{
    ForEachChild([bSelf](CMidiRangeSelectionObject* pChild) { pChild->MarkFromRangeAll(bSelf); });
    if (bSelf)
        MarkFromRange();
}

// With nStart 480, an nEndTick of 400 opens the range to -1, -1, while 960 or -1 keeps 480. The
// object counts as in range in each case.
void CMidiRangeSelectionObject::SetRangeForEnd(int nStart, int nEnd, int nEndTick)
{
    if (nEndTick < 0 || nStart < nEndTick) {
        m_nRangeStart = nStart;
        m_nRangeEnd = nEnd;
    } else {
        m_nRangeStart = -1;
        m_nRangeEnd = -1;
    }
    SetInRange();
}

} // namespace bv
