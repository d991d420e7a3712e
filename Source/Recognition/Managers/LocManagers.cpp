/*
 * Turns the symbols a page's locator managers hold into entries of the page result, and answers
 * the overlap questions asked about them. Each EmitItem reads one stored item and passes its box,
 * with a slot number and mostly a value decoded from the item, to the result; guitar chords and
 * fingerings add nothing there. The signature adders work the other way, building items from
 * stave-start boxes. Clefs can also be wiped from the image, and fingerings can discard themselves
 * when too few digits repeat.
 */
#include "LocManagers.h"

#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"

namespace bv {

namespace {

RectXYWH ToXYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// [a, a + aw) and [b, b + bw): the later one starts before the other ends.
bool SpansOverlap(int a, int aw, int b, int bw)
{
    // Spans that only touch do not overlap: 0 with width 10 against a start of 10 gives 10 < 10,
    // false.
    return a <= b ? b < a + aw : a < b + bw;
}

} // namespace

void CLocMgrGuitarChord::EmitItem(int i, CRecogPageResult&, int)
{
    (void)GetItem(i);
}

void CLocMgrClef::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TLocMgrData& item = GetItem(i);
    result.AddClef(nSlot, item.rect, item.value);
}

void CLocMgrClef::EraseItems(PageEraser& eraser)
{
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetItem(i);
        // A copy, so the growth below widens only the erased area and leaves the item's box for
        // emission.
        CRect r = item.rect;
        // Read as a signed byte, a code with 0x80 set turns negative (0x81 becomes -127) and skips
        // the growth.
        const auto code = static_cast<std::int8_t>(item.value & 0xFF);
        if (code >= 0 && (code & 0x0F) == 1) {
            // A box 60 high grows by 10 at both top and bottom, so 80 rows are erased.
            const int d = (r.bottom - r.top) / 6;
            r.top -= d;
            r.bottom += d;
        }
        eraser.EraseRect(r);
    }
}

void CLocMgrJumps::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TLocMgrData& item = GetItem(i);
    // Any other value emits nothing.
    if (item.value == 'S')
        result.AddJump(nSlot, item.rect, 6);
    else if (item.value == 'C')
        result.AddJump(nSlot, item.rect, 8);
}

void CLocMgrMultiMeasureRests::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TLocMgrData& item = GetItem(i);
    result.AddMultiMeasureRest(nSlot, item.rect, item.value);
}

void CLocMgrMeasureRepeat::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TLocMgrData& item = GetItem(i);
    result.AddMeasureRepeat(nSlot, item.rect, (item.value & 0xFF) != 0);
}

void CLocMgrTrill::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    result.AddTrill(nSlot, GetItem(i).rect);
}

bool CLocMgrTrill::IntersectsAny(const CRect& rect) const
{
    const RectXYWH r = ToXYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        const RectXYWH t = ToXYWH(GetItem(i).rect);
        if (SpansOverlap(r.left, r.width, t.left, t.width) && SpansOverlap(r.top, r.height, t.top, t.height))
            return true;
    }
    return false;
}

void CLocMgrFingering::EmitItem(int i, CRecogPageResult&, int)
{
    (void)GetItem(i);
}

void CLocMgrFingering::CheckDigits()
{
    int counts[10] = {};
    for (int i = 0; i < GetCount(); ++i) {
        const int d = GetItem(i).value;
        if (d >= 0 && d <= 9)
            ++counts[d];
    }
    int nFrequent = 0;
    // Digits 0 and 6 to 9 are counted but have no vote. Three each of 1 and 2 with two 3s gives
    // nFrequent 2, and every item is dropped.
    for (int d = 1; d <= 5; ++d) {
        if (counts[d] >= 3)
            ++nFrequent;
    }
    if (nFrequent < 3)
        Clear();
}

bool CLocMgrFingering::CoversItem(const CRect& rect) const
{
    const RectXYWH r = ToXYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        const RectXYWH t = ToXYWH(GetItem(i).rect);
        const long long area = static_cast<long long>(t.width) * t.height;
        // Must precede the division, since an empty box has area 0.
        if (t.width <= 0 || t.height <= 0)
            continue;
        // For a 10 by 10 item, 60 covered pixels give 600 and count, 59 give 590 and do not. The
        // 64-bit product keeps the factor 1000 from overflowing on large boxes.
        if (static_cast<long long>(IntersectionArea(r, t)) * 1000 / area >= 600)
            return true;
    }
    return false;
}

// --- key and time signatures from the stave starts ---------------------------------

void CLocMgrKeySign::AddKeySignature(int nStave, int nFlat, int nCount, const ShortRect* pBoxes)
{
    auto* pItem = new TKeySignData;
    pItem->key = nStave;
    pItem->isFlat = nFlat;
    // Limited to the eight slots of accidentals; a negative count stores none.
    const int n = nCount < 0 ? 0 : (nCount > 8 ? 8 : nCount);
    pItem->rect = CRect(0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const CRect r(pBoxes[i].left, pBoxes[i].top, pBoxes[i].right, pBoxes[i].bottom);
        pItem->accidentals[i] = r;
        // The first box replaces the zero rectangle, which would otherwise stretch the union to
        // the page origin.
        pItem->rect = i == 0 ? r
                             : CRect(std::min(pItem->rect.left, r.left), std::min(pItem->rect.top, r.top),
                                     std::max(pItem->rect.right, r.right), std::max(pItem->rect.bottom, r.bottom));
    }
    pItem->accidentalCount = n;
    AppendItem(pItem);
}

void CLocMgrTimeSign::AddTimeSignature(bool bFirstOfSystem, int nStave, const CRect& rect, int nNumerator,
                                       int nDenominator)
{
    // With no item yet, even a later stave starts one.
    if (!bFirstOfSystem && GetCount() > 0) {
        // The cast is unchecked, so the last item must have been created as TTimeSignData.
        auto& last = static_cast<TTimeSignData&>(GetItem(GetCount() - 1));
        if (last.numerator == nNumerator && last.denominator == nDenominator) {
            last.parts.push_back({rect, 0});
            last.rect = CRect(std::min(last.rect.left, rect.left), std::min(last.rect.top, rect.top),
                              std::max(last.rect.right, rect.right), std::max(last.rect.bottom, rect.bottom));
        }
        return;
    }
    auto* pItem = new TTimeSignData;
    pItem->key = nStave;
    pItem->rect = rect;
    pItem->numerator = nNumerator;
    pItem->denominator = nDenominator;
    pItem->parts.push_back({rect, 0});
    AppendItem(pItem);
}

} // namespace bv
