// Occupancy queries: whether something already recognised lies in a
// rectangle, asked before a recogniser claims it.
#include "PageRecognizer.h"

#include "Recognition/PageRecognizer/RecogGeometry.h"

#include <algorithm>

namespace bv {

bool CPageRecognizer::HitsClef(CRect& r) const
{
    // FindTouching answers an item index, so 0 is already a hit and a negative value means none.
    return m_pClefs->FindTouching(r) >= 0;
}

bool CPageRecognizer::HitsTimeSignature(CRect& r) const
{
    return m_pTimeSigns->FindTouching(r) >= 0;
}

bool CPageRecognizer::HitsGuitarItem(CRect& r) const
{
    // Items are tried in manager order and the first hit ends the search, even if a later item
    // overlaps r more.
    for (int i = 0; i < m_pGuitar->GetCount(); ++i) {
        const CRect& item = m_pGuitar->GetItem(i).rect;
        // Raising an item below moves its top edge alone, so one that ends above r cannot meet it
        // and is skipped early.
        if (item.bottom < r.top)
            continue;
        CRect raised = item;
        // The item is tested a sixth of its height taller: one with rows 100 to 160 counts from
        // row 90. The caller still gets the unraised rectangle.
        raised.top -= (item.bottom - item.top) / 6;
        if (RectsTouch(r, raised)) {
            r = item;
            return true;
        }
    }
    return false;
}

bool CPageRecognizer::HitsBeamBox(CRect& r, int nMinWidth) const
{
    return m_pBeams && m_pBeams->BoxHits(r, nMinWidth);
}

bool CPageRecognizer::OverlapsOctaveLine(const CRect& r) const
{
    return m_pOctaveLines && m_pOctaveLines->Overlaps(r);
}

bool CPageRecognizer::HitsLongPedal(const CRect& r) const
{
    for (int i = 0; i < m_pLongPedals->GetCount(); ++i) {
        CRect common;
        // IntersectRect succeeds for a non-empty common area only, so rectangles that merely share
        // an edge do not count.
        if (common.IntersectRect(&r, &m_pLongPedals->GetItem(i).rect))
            return true;
    }
    return false;
}

bool CPageRecognizer::OverlapsDynamicOrPedal(CRect& r) const
{
    if (m_pPedalPed->HitItem(r) || m_pPedalStar->HitItem(r))
        return true;
    // fp is not asked.
    for (int k = 0; k < kDynamicSymbols; ++k) {
        if (k != kDynFP && m_dynamics[k]->HitItem(r))
            return true;
    }
    return false;
}

bool CPageRecognizer::OverlapsDynamicOrPedal(const CRect& rect) const
{
    // The copy keeps the caller's rectangle unchanged and, being non-const, selects the other
    // overload; passing rect itself would call this function again without end.
    CRect copy = rect;
    return OverlapsDynamicOrPedal(copy);
}

bool CPageRecognizer::OverlapsFingering(const CRect& rect) const
{
    return m_pFingerings->CoversItem(rect);
}

bool CPageRecognizer::OverlapsTrill(const CRect& rect) const
{
    return m_pTrills->IntersectsAny(rect);
}

bool CPageRecognizer::HitsStemOrRest(const CRect& r) const
{
    const int n = StaveCount();
    for (int k = 0; k < n; ++k) {
        if (m_staves[k]->AnyStemHits(r))
            return true;
    }
    return m_pRests && m_pRests->HitsRect(r);
}

bool CPageRecognizer::MeetsHeadOf(const CLocStem& stem, const CRect& r)
{
    const long long area = (long long)r.Width() * r.Height();
    if (area <= 0)
        return false;
    // r lying mostly on the heads of a chord meets them, though no one head
    // holds half of it.
    long long onHeads = 0;
    // The bound by kStemNotes keeps the index within the limit even when the stem's count is
    // larger.
    for (int h = 0; h < stem.m_nNotes && h < kStemNotes; ++h) {
        const CRect& head = stem.m_notes[h].headRect;
        const long long w = std::min(r.right, head.right) - std::max(r.left, head.left);
        const long long v = std::min(r.bottom, head.bottom) - std::max(r.top, head.top);
        // Two negative extents would multiply to a positive area, so a head apart from r in either
        // direction is left out before the product.
        if (w <= 0 || v <= 0)
            continue;
        if (HalfOfEitherOn(r, head))
            return true;
        // With r of 100 pixels and two large heads covering 30 each, neither passes alone (60 <
        // 100), but together they do (120 >= 100). Heads that overlap each other are counted twice
        // where they do.
        onHeads += w * v;
    }
    return 2 * onHeads >= area;
}

bool CPageRecognizer::HalfOfEitherOn(const CRect& a, const CRect& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long v = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Half of either rectangle is reached first on the smaller one, so its area is the one to
    // compare with. A 4 x 4 square inside a 20 x 20 one shares 16 pixels, and 32 >= 16 holds.
    return w > 0 && v > 0 &&
           2 * w * v >= std::min((long long)a.Width() * a.Height(), (long long)b.Width() * b.Height());
}

bool CPageRecognizer::InsideLeadingSymbol(const CRect& r) const
{
    const int x = (r.left + r.right) / 2;
    // The casts to the common base give the braced list a single element type; a null manager is
    // passed over by the loop condition.
    for (const CLocMgr* pMgr : {static_cast<const CLocMgr*>(m_pClefs.get()),
                                static_cast<const CLocMgr*>(m_pKeySigns.get()),
                                static_cast<const CLocMgr*>(m_pTimeSigns.get())}) {
        for (int i = 0; pMgr && i < pMgr->GetCount(); ++i) {
            const CRect& c = pMgr->GetItem(i).rect;
            if (c.left <= x && x < c.right && r.top < c.bottom && c.top < r.bottom)
                return true;
        }
    }
    return false;
}

bool CPageRecognizer::InOpeningSignatures(const CRect& r, int nStave) const
{
    const StaveRecord* pStave = nStave >= 0 && nStave < StaveCount() ? m_staves[nStave]->Record() : nullptr;
    if (!pStave)
        return false;
    const int left = pStave->w[kSwLeft], s = pStave->w[kSwSpacing];
    if (r.left < left)
        return false;
    // The staves of the system: their opening signatures stand in one column.
    auto flags = [this](int k) {
        // A stave without a record yields 0, which has neither bit set and so ends the walks
        // below.
        const StaveRecord* p = m_staves[k]->Record();
        return p ? p->w[kSwSystem] : 0;
    };
    // From nStave the range grows upwards while a stave has bit 8 set and downwards while it has
    // bit 4 set, stopping at the first and last stave of the page.
    int first = nStave, last = nStave;
    while (first > 0 && (flags(first) & 8))
        --first;
    while (last + 1 < StaveCount() && (flags(last) & 4))
        ++last;
    for (const CLocMgr* pMgr :
         {static_cast<const CLocMgr*>(m_pKeySigns.get()), static_cast<const CLocMgr*>(m_pTimeSigns.get())}) {
        for (int i = 0; pMgr && i < pMgr->GetCount(); ++i) {
            // The item's key is compared as a stave index. With left at 100 and a spacing of 20, a
            // signature counts when it starts before column 260, and r then has to begin left of
            // that signature's right edge.
            const CLocMgr::TLocMgrData& item = pMgr->GetItem(i);
            // A clef is some three spacings wide: the signature that opens
            // the line begins within eight of its start. The music of every
            // stave begins after the widest of them.
            if (item.key >= first && item.key <= last && item.rect.left < left + 8 * s && r.left < item.rect.right)
                return true;
        }
    }
    return false;
}

bool CPageRecognizer::MeetsNoteHead(const CRect& r) const
{
    for (int k = 0; k < StaveCount(); ++k) {
        CLocStave& stave = *m_staves[k];
        for (int j = 0; j < stave.StemCount(); ++j)
            if (MeetsHeadOf(stave.GetStem(j), r))
                return true;
    }
    return false;
}

bool CPageRecognizer::RectJoinsBeam(const CRect& r, int nMinLength) const
{
    return m_pBeams && m_pBeams->JoinsRect(r, nMinLength);
}

bool CPageRecognizer::OverlapsTextLine(const RectXYWH& r) const
{
    if (!m_pOcr)
        return false;
    const TextLineResultList& lines = m_pOcr->GetLineResults();
    if (lines.empty())
        return false;
    // A rectangle lying in a stave's line band is no text.
    if (CLocStave* pStave = NearestStave(CRect(r.left, r.top, r.left + r.width, r.top + r.height))) {
        const CPoint span = pStave->LineSpanAt(r.left + (r.width - 1) / 2);
        // The span's two rows are both part of the band, hence the + 1: lines from row 100 to row
        // 180 make a band 81 rows high.
        const RectXYWH band(r.left, span.x, r.width, span.y - span.x + 1);
        if (float(VerticalOverlap(r, band)) >= 0.6f * float(r.height))
            return false;
    }
    for (const TextLineResult& line : lines) {
        const RectXYWH t(line.GetRect());
        const int a = IntersectionArea(r, t);
        if (a > 0) {
            const float fr = float(a) / float(r.width * r.height);
            const float ft = float(a) / float(t.width * t.height);
            // Taking the larger share lets a short rectangle match a long line and the reverse. A
            // 20 x 10 rectangle sharing 100 pixels with a 400 x 20 line has shares 0.5 and 0.0125,
            // and so counts as text.
            if (double(std::max(fr, ft)) >= 0.4)
                return true;
        }
    }
    return false;
}

} // namespace bv
