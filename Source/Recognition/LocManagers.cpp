/*
 * Turns the symbols found on a page into elements of the page result. A manager keeps items with a
 * key, a rectangle and a value, and its EmitItem passes one on in the form its kind needs.
 * Dynamics and pedal marks emit their whole list instead, sorting it and seeking once per run of
 * equal keys. Key and time signatures read at the stave starts are also stored here as items.
 */
#include "LocManagers.h"

#include "Recognition/PageEraser.h"
#include "Recognition/RecogGeometry.h"
#include "Recognition/RecogPageResult.h"

namespace bv {

namespace {

RectXYWH ToXYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// [a, a + aw) and [b, b + bw): the later one starts before the other ends.
bool SpansOverlap(int a, int aw, int b, int bw)
{
    // Spans that only touch do not overlap: [10, 15) and [15, 20) give 15 < 15, which is false.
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
        CRect r = item.rect;
        const auto code = static_cast<std::int8_t>(item.value & 0xFF);
        // Read as a signed byte, a code with bit 0x80 is negative and keeps its box: 0x01 passes,
        // 0x81 does not. A passing box 60 rows high grows by 10 at each end. Since r is a copy,
        // the item's own rectangle stays as found.
        if (code >= 0 && (code & 0x0F) == 1) {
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

// Judges the collected digits as a whole, so either all items stay or all go. Three each of 1, 2
// and 3 are kept; twenty 1s with two each of 2 to 5 are cleared. 0 and 6 to 9 are counted but
// cannot help.
void CLocMgrFingering::CheckDigits()
{
    int counts[10] = {};
    for (int i = 0; i < GetCount(); ++i) {
        const int d = GetItem(i).value;
        if (d >= 0 && d <= 9)
            ++counts[d];
    }
    int nFrequent = 0;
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
        // An item without area is skipped before the division below. The share is taken of the
        // item's area, not of rect's: 120 of 200 pixels give 600 and count, 119 give 595 and do
        // not.
        if (t.width <= 0 || t.height <= 0)
            continue;
        if (static_cast<long long>(IntersectionArea(r, t)) * 1000 / area >= 600)
            return true;
    }
    return false;
}

// --- symbols -----------------------------------------------------------------------

int CSymbol::MatchComponent(const CRect&, int, const CDynamicRecognizer&)
{
    return -1;
}

// Prototype values past the sixth are ignored, and missing ones keep the zero from the member's
// initialiser.
void CSymbol::Set(int nCode, std::initializer_list<int> prototype, int nLimit)
{
    m_nCode = nCode;
    int k = 0;
    for (int v : prototype) {
        if (k < 6)
            m_prototype[k++] = v;
    }
    m_nLimit = nLimit;
}

// An unlisted code gives 0, which EmitAll takes as nothing to add. A symbol whose constructor does
// not call Set keeps code 0 and ends here too.
int CDynamicSymbol::ChunkType() const
{
    switch (m_nCode) {
    case 16509:
        return 4;
    case 16510:
        return 5;
    case 16511:
        return 6;
    case 16512:
        return 7;
    case 16513:
        return 8;
    case 16514:
        return 9;
    case 16558:
        return 15;
    default:
        return 0;
    }
}

void CDynamicSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    CLocMgr::SelectionSort();
    const int nType = ChunkType();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        // Relies on the sort having put equal keys side by side, so that one seek serves a whole
        // run: keys 0, 0, 2 seek at the first and third items. A failed seek leaves bPlaced false
        // and the whole run is skipped.
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        if (bPlaced && nType != 0)
            result.AddDynamic(nSlot, m_items[i]->rect, nType);
    }
}

CDynamicPPPP::CDynamicPPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPPP::CDynamicPPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicPP::CDynamicPP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16509, {290, 163, 21, 8, 0, 1}, 60);
}
CDynamicP::CDynamicP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16510, {265, 136, 66, 21, 0, 7}, 60);
}
CDynamicMP::CDynamicMP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16511, {287, 178, 59, 12, 0, 1}, 50);
}
CDynamicFP::CDynamicFP(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16558, {257, 85, 64, 27, 1, 7}, 55);
}
CDynamicMF::CDynamicMF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16512, {253, 137, 88, 28, 1, 6}, 62);
}
CDynamicF::CDynamicF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16513, {297, 259, 23, 24, 0, 12}, 50);
}
// The second prototype of ff belongs to its matcher.
CDynamicFF::CDynamicFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16514, {265, 156, 11, 12, 0, 4}, 25);
}
CDynamicFFF::CDynamicFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicFFFF::CDynamicFFFF(CPageRecognizer* p) : CDynamicSymbol(p)
{
}
CDynamicSF::CDynamicSF(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16516, {262, 170, 59, 17, 0, 6}, 60);
}
CDynamicSFZ::CDynamicSFZ(CPageRecognizer* p) : CDynamicSymbol(p)
{
    Set(16517, {285, 158, 34, 11, 0, 2}, 20);
}

CPedalPed::CPedalPed(CPageRecognizer* p) : CPedalSymbol(p)
{
    Set(16532, {278, 167, 25, 13, 0, 5}, 45);
}

CPedalStar::CPedalStar(CPageRecognizer* p) : CPedalSymbol(p)
{
    Set(16533, {227, 8, 5, 2, 0, 0}, 35);
}

void CPedalSymbol::EmitAll(CRecogPageResult& result, int nSlot)
{
    CLocMgr::SelectionSort();
    bool bPlaced = false;
    for (int i = 0; i < GetCount(); ++i) {
        if (i == 0 || m_items[i]->key != m_items[i - 1]->key)
            bPlaced = result.SeekMeasure(nSlot, m_items[i]->key);
        // The flag is true for the pedal-down code 16532 and false for the star's 16533.
        if (bPlaced)
            result.AddPedal(nSlot, m_items[i]->rect, m_nCode == 16532);
    }
}

// --- key and time signatures from the stave starts ---------------------------------

void CLocMgrKeySign::AddKeySignature(int nStave, int nFlat, int nCount, const ShortRect* pBoxes)
{
    auto* pItem = new TKeySignData;
    pItem->key = nStave;
    pItem->isFlat = nFlat;
    // Boxes past the eighth are ignored. With a count of zero or less pBoxes is not read, and an
    // item with an empty rectangle is still added.
    const int n = nCount < 0 ? 0 : (nCount > 8 ? 8 : nCount);
    pItem->rect = CRect(0, 0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const CRect r(pBoxes[i].left, pBoxes[i].top, pBoxes[i].right, pBoxes[i].bottom);
        pItem->accidentals[i] = r;
        // The union starts from the first box, because joining it with the empty rectangle at the
        // origin would stretch the item to the page's corner.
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
    // A later stave of the system can only extend the last item, and only with the same meter: 4/4
    // on two staves gives one item with two parts under the first stave's key. A different meter
    // there is not stored.
    if (!bFirstOfSystem && GetCount() > 0) {
        // The cast needs the last item to have been appended by this method, which creates
        // TTimeSignData records.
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
