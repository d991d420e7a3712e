/*
 * Finds key signatures on the page and keeps them as TKeySignData items in the manager's list.
 * Candidates from separate recognizers are collected into groups, thinned where they overlap on a
 * stave, then merged into the list as accidentals or attached as naturals. The other passes work
 * from that list: they drop stems lying on signatures, drop short signatures lying on stems,
 * report an item to the page result and erase the signs from the page. The list holds raw
 * pointers, so each removal here is paired with a delete.
 */
#include "KeySignaturePass.h"

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <algorithm>
#include <memory>

namespace bv {

namespace {

// Strict overlap on both axes (right and bottom exclusive).
bool KsRectsOverlap(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool KsIsEmpty(const CRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

CRect KsUnion(const CRect& a, const CRect& b)
{
    // An empty rectangle contributes nothing, so a union can be grown from an empty start without
    // pulling in that start's position.
    if (KsIsEmpty(a))
        return b;
    if (KsIsEmpty(b))
        return a;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

int KsHorizontalOverlapOf(const CRect& a, const CRect& b)
{
    // Rectangles that lie apart give a negative difference, which is raised to 0.
    return std::max<int>(0, std::min(a.right, b.right) - std::max(a.left, b.left));
}

// Horizontal overlap x 1000 / the narrower width; 0 when either is empty.
int KsOverlapPerMille(const CRect& a, const CRect& b)
{
    // Dividing by the narrower width lets a small box inside a wide one count as fully covered.
    // Widths 20 and 50 sharing 3 columns give 3 * 1000 / 20 = 150.
    const int w = std::min<int>(a.right - a.left, b.right - b.left);
    return w > 0 ? KsHorizontalOverlapOf(a, b) * 1000 / w : 0;
}

CRect KsToCRect(const RectXYWH& r)
{
    return CRect(r.left, r.top, r.left + r.width, r.top + r.height);
}

} // namespace

// Leaves scratch alone; RecognizeKeySignatures wipes that itself before each use.
void KeySignatureCandidateGroups::Clear()
{
    for (auto& group : candidates)
        std::fill(std::begin(group), std::end(group), KeySignatureCandidate{});
    std::fill(std::begin(counts), std::end(counts), 0);
}

// Adds behind what the group already holds and stops when the group is full. The return value is
// the number that fitted, which can be less than n.
int KeySignatureCandidateGroups::Append(int nGroup, const KeySignatureCandidate* pCandidates, int n)
{
    int nTaken = 0;
    for (int i = 0; i < n && counts[nGroup] < kKeySigGroupCandidates; ++i, ++nTaken)
        candidates[nGroup][counts[nGroup]++] = pCandidates[i];
    return nTaken;
}

// Compares each surviving candidate with those of all groups, its own included, and lets one of
// every conflicting pair on a stave go. Marking instead of deleting keeps the indices steady while
// the loops run.
void ResolveOverlappingCandidates(KeySignatureCandidateGroups& groups)
{
    // Removal by marking; the groups are compacted at the end.
    bool removed[kKeySigGroups][kKeySigGroupCandidates] = {};
    for (int gr = 0; gr < kKeySigGroups; ++gr) {
        for (int ir = 0; ir < groups.counts[gr]; ++ir) {
            const KeySignatureCandidate& r = groups.candidates[gr][ir];
            // Once r is lost its search ends, and lost candidates are skipped as p, so a candidate
            // can no longer knock out others after its own removal.
            for (int gp = 0; gp < kKeySigGroups && !removed[gr][ir]; ++gp) {
                for (int ip = 0; ip < groups.counts[gp]; ++ip) {
                    if ((gp == gr && ip == ir) || removed[gp][ip])
                        continue;
                    const KeySignatureCandidate& p = groups.candidates[gp][ip];
                    if (p.stave != r.stave)
                        continue;
                    const CRect a = KsToCRect(r.Bounds()), b = KsToCRect(p.Bounds());
                    // Only horizontal overlap counts, since both lie on the same stave. 150 is
                    // already a conflict, 149 is not.
                    if (KsOverlapPerMille(a, b) < 150)
                        continue;
                    // More signs win; with equal counts the one starting further left wins. If the
                    // left edges are equal too, r gives way, so exactly one of the two remains.
                    if (p.count > r.count || (p.count == r.count && a.left >= b.left)) {
                        removed[gr][ir] = true;
                        break;
                    }
                    removed[gp][ip] = true;
                }
            }
        }
    }
    // Survivors move forward in their old order, and the freed tail is reset so that no stale
    // candidate stays behind the new count.
    for (int g = 0; g < kKeySigGroups; ++g) {
        int n = 0;
        for (int i = 0; i < groups.counts[g]; ++i) {
            if (!removed[g][i])
                groups.candidates[g][n++] = groups.candidates[g][i];
        }
        for (int i = n; i < groups.counts[g]; ++i)
            groups.candidates[g][i] = KeySignatureCandidate{};
        groups.counts[g] = n;
    }
}

// --- the manager's pass ---------------------------------------------------------------

void CLocMgrKeySign::RecognizeKeySignatures()
{
    CPageRecognizer* pRec = Recognizer();
    if (!pRec)
        return;
    CPageRecognizer& rec = *pRec;
    auto groups = std::make_unique<KeySignatureCandidateGroups>();
    groups->Clear();
    {
        TrebleSharpSignatureRecognizer r(rec);
        groups->counts[0] = r.RecognizeAllStaves(groups->candidates[0]);
    }
    {
        TrebleFlatSignatureRecognizer r(rec);
        groups->counts[1] = r.RecognizeAllStaves(groups->candidates[1]);
    }
    {
        BassSharpSignatureRecognizer r(rec);
        groups->counts[2] = r.RecognizeAllStaves(groups->candidates[2]);
    }
    // The four clef runs share group 3. Each call writes from the start of its array, so the
    // results go through scratch and are appended; passing the group itself would overwrite the
    // previous clef's candidates.
    for (int nClef : {1, 2, 3, 5}) {
        FlatSignatureRecognizer r(rec, nClef);
        std::fill(std::begin(groups->scratch), std::end(groups->scratch), KeySignatureCandidate{});
        const int n = r.RecognizeAllStaves(groups->scratch);
        groups->Append(3, groups->scratch, n);
    }
    {
        CClefSharpSignatureRecognizer r(rec);
        groups->counts[4] = r.RecognizeAllStaves(groups->candidates[4]);
    }
    {
        NaturalSignatureRecognizer r(rec);
        groups->counts[5] = r.RecognizeAllStaves(groups->candidates[5]);
    }
    ResolveOverlappingCandidates(*groups);
    // The natural recognizer's group comes last, so the accidental items of this pass are already
    // in the list when AttachNaturals looks for one to join.
    for (int g = 0; g < kKeySigGroups; ++g) {
        for (int i = 0; i < groups->counts[g]; ++i) {
            const KeySignatureCandidate& c = groups->candidates[g][i];
            if (c.kind == kKeyAccNaturals) {
                AttachNaturals(c);
                continue;
            }
            CRect rects[kKeySigRects];
            const int n = std::clamp<int>(c.count, 0, kKeySigRects);
            for (int k = 0; k < n; ++k)
                rects[k] = KsToCRect(c.rects[k]);
            MergeAccidentalCandidate(c.stave, c.kind == kKeyAccFlats ? 1 : 0, n, rects);
        }
    }
}

// Adds the candidate as a new item unless an overlapping item on the stave is the better reading,
// in which case it returns false and the new item is freed. At most 8 accidentals are kept, and
// the item's rectangle is the union of those kept. An overlapping item of the other kind, or with
// fewer accidentals, is replaced.
bool CLocMgrKeySign::MergeAccidentalCandidate(int nStave, int nFlat, int nCount, const CRect* pRects)
{
    auto pItem = std::make_unique<TKeySignData>();
    pItem->key = nStave;
    pItem->isFlat = nFlat;
    pItem->fromGlobalPass = 1;
    const int n = std::clamp(nCount, 0, 8);
    for (int i = 0; i < n; ++i) {
        pItem->accidentals[i] = pRects[i];
        pItem->rect = KsUnion(pItem->rect, pRects[i]);
    }
    pItem->accidentalCount = n;
    // The index advances only past items that stay, because a removal brings the next item into
    // slot i.
    for (int i = 0; i < GetCount();) {
        auto& old = static_cast<TKeySignData&>(GetItem(i));
        if (old.key != nStave || !KsRectsOverlap(old.rect, pItem->rect)) {
            ++i;
            continue;
        }
        if (old.isFlat == nFlat && old.accidentalCount >= n) {
            // From here the old item can lose only if it has more accidentals than the new one and
            // the new one has at least 3, enough to give two gaps to compare.
            if (old.accidentalCount == n || n < 3)
                return false;
            // Gap j runs from accidental j to j + 1 of the old item.
            int nLargest = 0;
            for (int j = 0; j + 1 < n; ++j)
                nLargest = std::max<int>(nLargest, old.accidentals[j + 1].left - old.accidentals[j].right);
            // The old item's extra signs are doubted when the gap before them is more than twice
            // the largest gap among the first n. With gaps 4 and 6, a following gap of 15 replaces
            // the old item (12 < 15), while one of 12 keeps it.
            const int nAfter = old.accidentals[n].left - old.accidentals[n - 1].right;
            if (2 * nLargest >= nAfter)
                return false;
        }
        RemoveItemAt(i);
        delete &old;
    }
    AppendItem(pItem.release());
    return true;
}

// Joins the naturals to the first suitable item on their stave, or makes a new item holding
// naturals only. Returns false, changing nothing, when an item met before that already covers the
// same place.
bool CLocMgrKeySign::AttachNaturals(const KeySignatureCandidate& candidate)
{
    CPageRecognizer* pRec = Recognizer();
    const int n = std::clamp<int>(candidate.count, 0, kKeySigRects);
    const CRect naturals = KsToCRect(candidate.Bounds());
    int y0 = 0, y6 = 0;
    if (CLocStave* pStave = pRec ? pRec->StavePtr(candidate.stave) : nullptr) {
        KeyStaveView view(*pRec, *pStave);
        LinesAtX lines;
        // The right edge is exclusive, so right - 1 is the last column of the naturals. Without a
        // stave y0 and y6 both stay 0, which leaves no reach for joining an item to the right.
        view.LinesAt(naturals.right - 1, lines);
        y0 = KeyStaveView::Y(lines, 0);
        y6 = KeyStaveView::Y(lines, 6);
    }
    auto store = [&](TKeySignData& item) {
        for (int k = 0; k < n && item.naturalCount < 8; ++k) {
            const CRect r = KsToCRect(candidate.rects[k]);
            item.naturals[item.naturalCount++] = r;
            // The first sign of an item without accidentals sets the rectangle outright; later
            // ones widen it.
            item.rect = item.accidentalCount == 0 && item.naturalCount == 1 ? r : KsUnion(item.rect, r);
        }
    };
    for (int i = 0; i < GetCount(); ++i) {
        auto& item = static_cast<TKeySignData&>(GetItem(i));
        if (item.key != candidate.stave)
            continue;
        if (KsOverlapPerMille(naturals, item.rect) > 250)
            return false;
        // The item must not start left of the naturals and must follow within the height between
        // the two line positions. With naturals ending at 100 and an item starting at 110 the
        // distance is 110 - 99 + 1 = 12, which passes for a height of 40.
        if (item.rect.left >= naturals.left && item.rect.left - (naturals.right - 1) + 1 <= y6 - y0) {
            store(item);
            return true;
        }
    }
    auto pItem = std::make_unique<TKeySignData>();
    pItem->key = candidate.stave;
    // No accidentals are present to decide the kind, so a naturals-only item is filed as flat with
    // a count of 0.
    pItem->isFlat = 1;
    pItem->fromGlobalPass = 1;
    store(*pItem);
    AppendItem(pItem.release());
    return true;
}

void CLocMgrKeySign::RemoveStemsInKeySignatures()
{
    CPageRecognizer* pRec = Recognizer();
    if (!pRec)
        return;
    for (int i = 0; i < GetCount(); ++i) {
        const TKeySignData& item = KeyItem(i);
        CLocStave* pStave = pRec->StavePtr(item.key);
        if (!pStave)
            continue;
        const int nSigns = item.accidentalCount + item.naturalCount;
        for (int k = 0; k < nSigns; ++k) {
            // One index runs through both arrays: with 2 accidentals, k = 2 is the first natural.
            const CRect& r = k < item.accidentalCount ? item.accidentals[k] : item.naturals[k - item.accidentalCount];
            for (int j = 0; j < pStave->m_nStems;) {
                if (KsRectsOverlap(pStave->m_stems[j].m_stemRect, r)) {
                    // j stays put after a removal, so the loop relies on RemoveStem shortening the
                    // stave's stem list.
                    pRec->RemoveStem(item.key, j);
                    continue;
                }
                ++j;
            }
        }
    }
}

void CLocMgrKeySign::RemoveKeySignaturesOnStems()
{
    CPageRecognizer* pRec = Recognizer();
    if (!pRec)
        return;
    const int nStaves = pRec->StaveCount();
    for (int s = 0; s < nStaves; ++s) {
        CLocStave& stave = pRec->GetStave(s);
        const StaveRecord* pRecord = stave.Record();
        const int sp = pRecord ? pRecord->w[kSwSpacing] : 0;
        for (int j = 0; j < stave.m_nStems; ++j) {
            const CLocStem& stem = stave.m_stems[j];
            // The note heads belong to the reach, so a signature lying on a head is caught even if
            // it misses the stem line.
            const CRect reach = KsUnion(stem.m_stemRect, stem.m_headsRect);
            for (int i = 0; i < GetCount();) {
                auto& item = static_cast<TKeySignData&>(GetItem(i));
                // Only items made by the global pass with fewer than 3 signs, naturals included,
                // can be dropped; longer ones stand even when a stem crosses them.
                if (item.fromGlobalPass == 1 && item.accidentalCount + item.naturalCount < 3) {
                    CRect widened = item.rect;
                    // Widening by one spacing also catches a sign just left of a stem: a right
                    // edge of 100 and a spacing of 12 meet a stem starting at 108. Without a stave
                    // record the spacing is 0.
                    widened.right += sp;
                    if (KsRectsOverlap(reach, widened)) {
                        RemoveItemAt(i);
                        delete &item;
                        continue;
                    }
                }
                ++i;
            }
        }
    }
}

void CLocMgrKeySign::EmitItem(int i, CRecogPageResult& result, int nSlot)
{
    const TKeySignData& item = KeyItem(i);
    CRect rect = item.rect;
    // The reported rectangle starts past the first natural, and the count passed on covers
    // accidentals only.
    if (item.naturalCount > 0)
        rect.left = item.naturals[0].right + 5;
    result.AddKeySignature(nSlot, rect, item.isFlat == 1 ? 32 : 128, item.accidentalCount);
}

void CLocMgrKeySign::EraseItems(PageEraser& eraser)
{
    for (int i = 0; i < GetCount(); ++i) {
        const TKeySignData& item = KeyItem(i);
        // Signs are erased one by one, not by the item's whole rectangle, so whatever lies between
        // them stays on the page. The bound of 8 matches the most that the merging and attaching
        // code stores.
        for (int k = 0; k < item.accidentalCount && k < 8; ++k)
            eraser.EraseRect(item.accidentals[k]);
        for (int k = 0; k < item.naturalCount && k < 8; ++k)
            eraser.EraseRect(item.naturals[k]);
    }
}

// These free functions forward to the recognizer's key signature manager and do nothing when it
// has none.
void RecognizeKeySignatures(CPageRecognizer& rec)
{
    if (rec.m_pKeySigns)
        rec.m_pKeySigns->RecognizeKeySignatures();
}

void RemoveStemsInKeySignatures(CPageRecognizer& rec)
{
    if (rec.m_pKeySigns)
        rec.m_pKeySigns->RemoveStemsInKeySignatures();
}

void RemoveKeySignaturesOnStems(CPageRecognizer& rec)
{
    if (rec.m_pKeySigns)
        rec.m_pKeySigns->RemoveKeySignaturesOnStems();
}

} // namespace bv
