// The rest manager (merging of rest candidates, fermatas and dots at
// emission), the grace-note manager and the long-pedal manager.
#include "Recognition/Managers/LocManagers.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Score/Chunks/RestChunk.h"

#include <algorithm>
#include <array>
#include "Recognition/Recognizers/Notes/Articulations.h"

#include <cstdint>

namespace bv {

namespace {

// The articulation searches' fermata search over a rest: the stave's line
// spacing as the unit, its mean solid-head width.
int RestFermatas(CPageRecognizer& rec, const CRect& region, int nTopLine, int nBottomLine, CStaveParams& params,
                 CRect& above, CRect& below)
{
    NoteMarkInput in;
    in.box = ShortRect{std::int16_t(region.left), std::int16_t(region.top), std::int16_t(region.right),
                       std::int16_t(region.bottom)};
    in.T = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    in.n = params.m_nHeadWidthA;
    in.top = nTopLine;
    in.bottom = nBottomLine;
    in.pBuffer4 = params.TransformBuffer(4);
    in.pBuffer5 = params.TransformBuffer(5);
    ShortRect rects[kArticulationSlots] = {};
    const std::uint32_t flags = SearchFermatas(rec, in, rects);
    auto toRect = [](const ShortRect& r) { return CRect(r.left, r.top, r.right, r.bottom); };
    // The output rectangles are written only for a mark that was found, so the caller has to
    // initialize both.
    if (flags & kArtFermataAbove)
        above = toRect(rects[2]);
    if (flags & kArtFermataBelow)
        below = toRect(rects[3]);
    return int(flags & (kArtFermataAbove | kArtFermataBelow));
}

RectXYWH XYWH(const CRect& r)
{
    return RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// [a, a + aw) and [b, b + bw): the later one starts before the other ends.
bool SpansOverlap(int a, int aw, int b, int bw)
{
    // Spans that only touch do not overlap: for [10, 20) and [20, 25) the test is 20 < 20.
    return a <= b ? b < a + aw : a < b + bw;
}

CRect Union(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

bool InFamily(int nLabel, int a, int b, int c)
{
    return nLabel == a || nLabel == b || nLabel == c;
}

bool PtIn(const CRect& r, int x, int y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

} // namespace

// --- rests -------------------------------------------------------------------------

void CLocMgrRest::AddRest(int nKey, const CRect& rect, int nValue, int nLabel)
{
    const StaveRecord* pRecord = m_pRecognizer ? m_pRecognizer->GetStave(nKey).Record() : nullptr;
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    // Half the line spacing, rounded up: 15 gives 8. Without a stave record both tolerances are 0.
    const int h = (s + 1) / 2;
    const RectXYWH n = XYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        TRestData* pE = Rest(i);
        if (!pE)
            continue;
        TRestData& e = *pE;
        const RectXYWH r = XYWH(e.rect);
        // 1. A whole or half rest from the rests block of the net.
        if ((nLabel == 112 || nLabel == 113) && (e.value == 2 || e.value == 3) &&
            SpansOverlap(r.top, r.height, n.top, n.height) && HorizontalGap(r, n) <= s) {
            // A stored piece no wider than half a space counts as a fragment and grows to take in
            // the new rectangle; a wider one is left as it is. In both cases the new candidate is
            // used up and not appended.
            if (r.width <= h)
                e.rect = Union(e.rect, rect);
            return;
        }
        // 2, 3. Pieces of one rest of the same family, one above the other.
        for (const auto& family : {std::array<int, 3>{197, 198, 114}, std::array<int, 3>{199, 200, 115}}) {
            if (InFamily(e.label, family[0], family[1], family[2]) &&
                InFamily(nLabel, family[0], family[1], family[2]) && SpansOverlap(r.left, r.width, n.left, n.width) &&
                VerticalGap(r, n) <= h) {
                e.rect = Union(e.rect, rect);
                // The stored label remains that of the first piece, so this count is what tells
                // EmitItem that a label 200 has found its other part.
                ++e.pieces;
                return;
            }
        }
        // 4. The same rest again.
        if (nValue == e.value && std::max(e.rect.left, rect.left) < std::min(e.rect.right, rect.right) &&
            std::max(e.rect.top, rect.top) < std::min(e.rect.bottom, rect.bottom))
            return;
    }
    auto* pItem = new TRestData;
    pItem->key = nKey;
    pItem->rect = rect;
    pItem->value = nValue;
    pItem->label = nLabel;
    AppendItem(pItem);
}

bool CLocMgrRest::HitsRect(const CRect& r) const
{
    for (int i = 0; i < GetCount(); ++i) {
        CRect common;
        // Rectangles sharing only an edge have an empty intersection and do not count, unlike in
        // FindTouching.
        if (common.IntersectRect(&r, &GetItem(i).rect))
            return true;
    }
    return false;
}

bool CLocMgrRest::IsNearFermata(const CRect& rect) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TRestData* pItem = Rest(i);
        if (!pItem)
            continue;
        const CRect& f = pItem->fermata;
        // A rest for which no fermata was stored has an empty rectangle here.
        if (f.right <= f.left || f.bottom <= f.top)
            continue;
        // Growing by half its size on each side doubles the fermata box: columns 100 to 120 and
        // rows 50 to 60 become 90 to 130 and 45 to 65. Both corners of rect must lie inside, and
        // since PtIn excludes the far edges, a right edge of 129 passes and 130 does not.
        const int dx = (f.right - f.left) / 2, dy = (f.bottom - f.top) / 2;
        const CRect grown(f.left - dx, f.top - dy, f.right + dx, f.bottom + dy);
        if (PtIn(grown, rect.left, rect.top) && PtIn(grown, rect.right, rect.bottom))
            return true;
    }
    return false;
}

void CLocMgrRest::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    TRestData* pItem = Rest(i);
    if (!pItem || !m_pRecognizer)
        return;
    TRestData& item = *pItem;
    // The lower part of a broken eighth rest alone, without the part with
    // its ball, is a thin stroke: a piece of a tie or slur, no rest.
    if (item.label == 200 && item.pieces == 1)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    const CRect r = item.rect;
    CLocStave& stave = rec.GetStave(item.key);
    CStaveParams& params = stave.Params();
    const StaveRecord* pRecord = stave.Record();
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    int f = 0, d = 0;
    bool bLookedNear = false;
    // 3. The second look for one dot close to the rest.
    auto lookNear = [&]() {
        // Set before the search starts, so that if the search itself throws, the handler below
        // does not run it a second time.
        bLookedNear = true;
        int x = r.right, y = r.top, w = 3 * s / 2, h = r.bottom - r.top;
        rec.ClipRectToPage(x, y, w, h);
        RectXYWH found;
        rec.FindDotInRect(found, RectXYWH(x, y, w, h), nullptr, 0, params);
        if (found.width != 0 && found.height != 0)
            d = 1;
    };
    // Holds the fermata result outside the try block, so a later failure in the dot search cannot
    // lose it.
    int fFound = 0;
    try {
        // Caught by the handler below: a rest on a stave without a record skips the fermata and
        // first dot searches but is still written.
        if (!pRecord)
            throw CLocExc_BadStaveParams();
        LinesAtX lines{};
        lines.w[0] = (r.left + r.right) / 2;
        GetStaveLinesAt(lines, *pRecord);
        const int n = SampleLineCount(lines.w);
        // The line rows start at index 2, so with five lines top is w[2] and bottom is w[6].
        // Without lines the rest's own box stands in.
        const int top = n > 0 ? lines.w[2] : r.top, bottom = n > 0 ? lines.w[2 + n - 1] : r.bottom;

        // 1. Fermatas above and below.
        CRect above(0, 0, 0, 0), below(0, 0, 0, 0);
        f = RestFermatas(rec, r, top, bottom, params, above, below) & 12;
        // A rectangle is stored only when exactly one side was found; IsNearFermata reads it
        // later. With both sides f is 12 and item.fermata keeps its value.
        if (f == 4)
            item.fermata = above;
        else if (f == 8)
            item.fermata = below;
        fFound = f;

        // 2. Up to three augmentation dots right of the rest.
        ShortRect window{std::int16_t(r.right + int(0.3 * s)), std::int16_t(r.top - int(0.3 * s)),
                         std::int16_t(r.right + int(1.2 * s)), std::int16_t(r.bottom)};
        // With a spacing of 20 the first window covers the columns from 6 to 24 right of the rest
        // and starts 6 rows above it. Each accepted dot moves the window on, and the first miss
        // ends the search.
        for (int k = 0; k < 3; ++k) {
            ShortRect blob{};
            const int x = RoundBlobFind(rec, window, params.TransformBuffer(5), params.TransformBuffer(4),
                                        int(0.2 * s), int(0.7 * s), 0, blob);
            if (x == 0)
                break;
            if (!rec.IsDotAt(RectXYWH(blob.left, blob.top, blob.right - blob.left, blob.bottom - blob.top),
                             params.m_nHeight))
                break;
            ++d;
            if (f == 0)
                f |= 1;
            // The next search begins at the column the last one returned and again reaches 1.2
            // spacings: 118 gives 118 to 142. The rows stay the same.
            window.left = std::int16_t(x);
            window.right = std::int16_t(x + int(1.2 * s));
        }
        if (d == 0)
            lookNear();
    } catch (const CLocExc&) {
        // A failing search never loses the rest.
        d = 0;
        // Dots counted before the failure are dropped, since the count may be incomplete, while
        // the fermata found earlier is kept. The near look then runs if it has not been tried yet.
        f = fFound;
        if (!bLookedNear) {
            try {
                lookNear();
            } catch (const CLocExc&) {
                d = 0;
            }
        }
    }

    // 4. The rest itself.
    CRestChunk* pRest = result.AddRest(nSlot, r.left, item.value, d, r);
    // AddRest may return null, and then there is nothing to mark. 255 is passed for a fermata
    // above alone, 1 for one below or for both.
    if (pRest && (f & 12))
        pRest->SetFermata((f & 12) == 4 ? 255 : 1);
}

// --- grace notes -------------------------------------------------------------------

CLocMgrGraceNotes::TGraceData::~TGraceData()
{
    // The record owns its stem, so deleting the record through the manager frees the stem as well.
    delete pStem;
}

CLocMgrGraceNotes::TGraceData* CLocMgrGraceNotes::AddGraceNote(int nKey, const CRect& rect)
{
    const RectXYWH n = XYWH(rect);
    const std::int64_t nArea = std::int64_t(n.width) * n.height;
    for (int i = 0; i < GetCount(); ++i) {
        const RectXYWH e = XYWH(GetItem(i).rect);
        const std::int64_t a = IntersectionArea(e, n);
        const std::int64_t smaller = std::min(std::int64_t(e.width) * e.height, nArea);
        // The overlap is measured against the smaller box, so a small note inside a large one is
        // recognized as a duplicate. For a new 10 x 10 box an overlap of 50 with a 20 x 20 item
        // gives 500 and is refused. The zero test avoids dividing by an empty area.
        if (smaller != 0 && a * 1000 / smaller >= 500)
            return nullptr;
    }
    auto* pItem = new TGraceData;
    pItem->key = nKey;
    pItem->rect = rect;
    AppendItem(pItem);
    // The manager keeps ownership; the pointer lets the caller fill in the record. Without a stem,
    // EmitItem writes nothing for it.
    return pItem;
}

void CLocMgrGraceNotes::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TGraceData* pItem = Grace(i);
    if (!pItem || !pItem->pStem)
        return;
    // The pitch position comes from the stem's first note, so a stem attached to a grace item must
    // hold at least one.
    result.AddGraceNote(nSlot, pItem->rect.left, pItem->pStem->GetNote(0).position);
}

// --- long pedals -------------------------------------------------------------------

void CLocMgrLongPedal::AddLongPedal(int nKey, const CRect& rect, const std::vector<int>& steps)
{
    auto* pItem = new TPedalData;
    pItem->key = nKey;
    pItem->rect = rect;
    pItem->steps = steps;
    AppendItem(pItem);
}

void CLocMgrLongPedal::MergeLongPedal(int nKey, const CRect& rect, const std::vector<int>& steps)
{
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetItem(i);
        CRect common;
        // Only the first item that intersects is merged. The joined rectangle is not compared with
        // the remaining items, even if it now reaches one.
        if (!common.IntersectRect(&item.rect, &rect))
            continue;
        const auto* pPedal = dynamic_cast<const TPedalData*>(&item);
        // Steps are joined without repeats, the stored ones first: {3, 7} and {7, 9} give {3, 7,
        // 9}. An item without the pedal record type contributes none.
        std::vector<int> merged = pPedal ? pPedal->steps : std::vector<int>();
        for (int x : steps)
            if (std::find(merged.begin(), merged.end(), x) == merged.end())
                merged.push_back(x);
        CRect joined;
        joined.UnionRect(&item.rect, &rect);
        // item refers to the record deleted below, so its key has to be copied first. The merged
        // pedal stays on the stave of the stored item, not on nKey, and moves to the end of the
        // list.
        const int nItemKey = item.key;
        RemoveItemAt(i);
        delete &item;
        AddLongPedal(nItemKey, joined, merged);
        return;
    }
    AddLongPedal(nKey, rect, steps);
}

void CLocMgrLongPedal::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    // Items of the base adders carry no steps.
    const TLocMgrData& item = GetItem(i);
    const auto* pPedal = dynamic_cast<const TPedalData*>(&item);
    result.AddLongPedal(nSlot, item.rect, pPedal ? pPedal->steps : std::vector<int>());
}

} // namespace bv
