// The locator-manager base: a list of items (stave key, page rectangle,
// value) collected by the passes, asked by the occupancy queries, erased
// from the working page and, at the end of the page, sorted by stave and
// right to left and written through the page result. The concrete managers
// and the symbols derive from it.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"
#include "WinApi/TextEncoding.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
class CRecogPageResult;
class PageEraser;

class CLocMgr
{
public:
    // Managers with longer records derive from this; the base looks at these
    // three fields only.
    struct TLocMgrData
    {
        TLocMgrData() = default;
        TLocMgrData(int nKey, const CRect& r, int nValue) : key(nKey), rect(r), value(nValue) {}
        virtual ~TLocMgrData() = default;

        std::int32_t key = 0;
        CRect rect{0, 0, 0, 0};
        std::int32_t value = 0;
    };

    explicit CLocMgr(CPageRecognizer* pRecognizer);
    // Frees the array only; the items went with the last Clear.
    virtual ~CLocMgr();
    CLocMgr(const CLocMgr&) = delete;
    CLocMgr& operator=(const CLocMgr&) = delete;

    // By key ascending, then left edge descending; only the sign counts.
    virtual int CompareItems(int i, int j) const;
    virtual void SwapItems(int i, int j);
    virtual int GetCount() const { return m_items.GetSize(); }
    virtual void EmitItem(int i, CRecogPageResult& result, int nSlot);
    virtual void Clear();
    virtual void Sort();
    virtual void EmitAll(CRecogPageResult& result, int nSlot);
    virtual void EraseItems(PageEraser& eraser);
    virtual int MaxOverlap(const RectXYWH& rect) const;

    void AddItem(int nKey, const CRect& rect, int nValue);
    // Only the character is kept, as the item's value.
    void AddByteItem(int nKey, const CRect& rect, std::uint8_t ch);
    // Throws CLocExc_BadNum for an index outside the items.
    TLocMgrData& GetItem(int i) const
    {
        if (i < 0 || i >= m_items.GetSize())
            ThrowBadIndex(i);
        return *m_items[i];
    }
    void SelectionSort();
    // The first item touching r (shared edges count); r becomes its
    // rectangle. -1 when none.
    int FindTouching(CRect& r) const;
    // MaxOverlap x 1000 / area of r reaches the threshold; false for an
    // empty r.
    bool OverlapsPerMille(const RectXYWH& r, int nThreshold) const;
    // Takes the item out of the array without deleting it: the caller,
    // which read it with GetItem, takes the record over.
    void RemoveItemAt(int i);
    // Deletes every item whose rectangle the test accepts; their number.
    template <class Test>
    int DeleteItemsWhere(Test test)
    {
        int nDeleted = 0;
        for (int i = GetCount() - 1; i >= 0; --i) {
            TLocMgrData* pItem = &GetItem(i);
            if (!test(pItem->rect))
                continue;
            RemoveItemAt(i);
            delete pItem;
            ++nDeleted;
        }
        return nDeleted;
    }

    CPageRecognizer* Recognizer() const { return m_pRecognizer; }

    // --- dynamic and pedal marks ---
    // Appends (key, r) unless the items already cover 700 per mille of r.
    void AddItemUnlessCovered(int nKey, const CRect& r);
    // The first item meeting r (edges count); r becomes its rectangle.
    bool OverlapsItem(CRect& r) const;
    // The same test answering the item's index, or -1.
    int FindOverlappingItem(const CRect& r) const;

protected:
    // Appends a record made by a derived manager; the manager owns it.
    void AppendItem(TLocMgrData* pItem);

    CArray<TLocMgrData*, TLocMgrData*> m_items;
    CPageRecognizer* m_pRecognizer = nullptr;

private:
    [[noreturn]] static void ThrowBadIndex(int i);
};

// Touching test of r against an item rectangle: rectangles sharing only an
// edge count.
inline bool RectsTouch(const CRect& r, const CRect& i)
{
    return r.bottom >= i.top && i.bottom >= r.top && i.right >= r.left && r.right >= i.left;
}

// The recognized items of the page into the page result, in the fixed
// order of the managers; the last pass of symbol recognition.
void EmitRecognizedItems(CPageRecognizer& rec, CRecogPageResult& result, int nSlot);
// The stems of every filled stave not yet written, each on its own
// (EmitStemAlone).
void EmitStaveStems(CPageRecognizer& rec, CRecogPageResult& result, int nSlot);

} // namespace bv
