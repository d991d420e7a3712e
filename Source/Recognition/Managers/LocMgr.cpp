/*
 * Keeps a list of heap-allocated records that the manager owns from AppendItem until Clear deletes
 * them or RemoveItemAt hands one back to its caller. Additions go to the end of the array, and the
 * overlap and touch queries scan it in that order, so "first" means first stored. EmitAll sorts
 * the array, moves the result's cursor to each stave key and calls the virtual EmitItem, which is
 * empty here and left to derived managers. Sorting and removal move records, so an index does not
 * survive them.
 */
#include "LocMgr.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <algorithm>

namespace bv {

CLocMgr::CLocMgr(CPageRecognizer* pRecognizer) : m_pRecognizer(pRecognizer)
{
    CLocMgr::Clear();
}

CLocMgr::~CLocMgr()
{
    m_items.SetSize(0);
}

int CLocMgr::CompareItems(int i, int j) const
{
    const TLocMgrData& a = *m_items[i];
    const TLocMgrData& b = *m_items[j];
    if (a.key < b.key)
        return -1;
    // With equal keys, left edges 300 and 120 give -1, so the item at 300 goes first; the reverse
    // gives 0, which SelectionSort treats as no reason to move.
    if (a.key == b.key)
        return a.rect.left > b.rect.left ? -1 : 0;
    return a.rect.left != b.rect.left ? 1 : 0;
}

void CLocMgr::SwapItems(int i, int j)
{
    std::swap(m_items[i], m_items[j]);
}

void CLocMgr::EmitItem(int, CRecogPageResult&, int)
{
}

void CLocMgr::Clear()
{
    for (int i = 0; i < m_items.GetSize(); ++i)
        delete m_items[i];
    m_items.SetSize(0);
}

void CLocMgr::Sort()
{
    SelectionSort();
}

void CLocMgr::SelectionSort()
{
    const int n = GetCount();
    for (int i = 0; i + 1 < n; ++i) {
        int nBest = i;
        for (int j = i + 1; j < n; ++j) {
            if (CompareItems(j, nBest) < 0)
                nBest = j;
        }
        if (nBest != i)
            SwapItems(nBest, i);
    }
}

void CLocMgr::EmitAll(CRecogPageResult& result, int nSlot)
{
    // The sort is called directly because a derived class may give the virtual Sort another job,
    // as the barline manager does. It also brings equal keys together, so one seek serves a whole
    // run of items.
    CLocMgr::SelectionSort();
    const int n = m_items.GetSize();
    bool bPlaced = false;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        // An item whose stave the page result does not know is not written
        // at another stave's cursor.
        if (bPlaced)
            EmitItem(i, result, nSlot);
    }
}

void CLocMgr::EraseItems(PageEraser& eraser)
{
    for (int i = 0; i < m_items.GetSize(); ++i)
        eraser.EraseRect(m_items[i]->rect);
}

int CLocMgr::MaxOverlap(const RectXYWH& rect) const
{
    int nMax = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
        const CRect& r = m_items[i]->rect;
        nMax = std::max(nMax, IntersectionArea(rect, RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top)));
    }
    return nMax;
}

bool CLocMgr::OverlapsPerMille(const RectXYWH& r, int nThreshold) const
{
    if (r.width == 0 || r.height == 0)
        return false;
    const long long nArea = static_cast<long long>(r.width) * r.height;
    // Multiplied in 64 bits before dividing, and rounded down: for a 40 x 10 rectangle an overlap
    // of 280 gives 700, one of 279 gives 697.
    return static_cast<long long>(MaxOverlap(r)) * 1000 / nArea >= nThreshold;
}

void CLocMgr::AppendItem(TLocMgrData* pItem)
{
    const int n = m_items.GetSize();
    m_items.SetSize(n + 1, -1);
    m_items[n] = pItem;
}

void CLocMgr::AddItem(int nKey, const CRect& rect, int nValue)
{
    AppendItem(new TLocMgrData(nKey, rect, nValue));
}

void CLocMgr::AddByteItem(int nKey, const CRect& rect, std::uint8_t ch)
{
    AppendItem(new TLocMgrData(nKey, rect, ch));
}

void CLocMgr::ThrowBadIndex(int i)
{
    throw CLocExc_BadNum(i);
}

int CLocMgr::FindTouching(CRect& r) const
{
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (RectsTouch(r, m_items[i]->rect)) {
            r = m_items[i]->rect;
            return i;
        }
    }
    return -1;
}

void CLocMgr::RemoveItemAt(int i)
{
    const int n = m_items.GetSize();
    if (i < 0 || i >= n)
        throw CLocExc_BadNum(i);
    for (int k = i; k + 1 < n; ++k)
        m_items[k] = m_items[k + 1];
    m_items.SetSize(n - 1, -1);
}

void CLocMgr::AddItemUnlessCovered(int nKey, const CRect& r)
{
    // MaxOverlap is the largest overlap with a single item, not a sum: two items covering 400 per
    // mille each do not keep r out. An empty r is added too.
    if (OverlapsPerMille(RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top), 700))
        return;
    AddItem(nKey, r, 0);
}

bool CLocMgr::OverlapsItem(CRect& r) const
{
    const int i = FindOverlappingItem(r);
    if (i < 0)
        return false;
    r = m_items[i]->rect;
    return true;
}

int CLocMgr::FindOverlappingItem(const CRect& r) const
{
    for (int i = 0; i < m_items.GetSize(); ++i) {
        if (RectsTouch(r, m_items[i]->rect))
            return i;
    }
    return -1;
}

} // namespace bv
