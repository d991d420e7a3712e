// What belongs to the notes of a stem: accidentals left of the heads,
// augmentation dots right of them, articulation marks above and below, and
// the settling of claims on one symbol between stems and key signatures.

#include "Recognition/Recognizers/Notes/Accidentals.h"
#include "Recognition/Recognizers/Notes/Articulations.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Recognizers/Marks/MordentTracer.h"
#include "Recognition/Passes/NoteSearch.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RoundBlobs.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace {

// Right and bottom are exclusive, so equal edges already mean empty; the all-zero rectangle that
// stands for an absent dot or mark is covered by the same test.
bool SaEmpty(const CRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The comparisons are strict, so rectangles that only share an edge, such as columns 0 to 10 and
// 10 to 20, do not meet, and an empty one meets nothing.
bool SaMeets(const CRect& a, const CRect& b)
{
    return !SaEmpty(a) && !SaEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// An empty side is passed over, so a union begun from a zero rectangle, as in FindDots, is not
// stretched to the page origin.
CRect SaUnite(const CRect& a, const CRect& b)
{
    if (SaEmpty(b))
        return a;
    if (SaEmpty(a))
        return b;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

ShortRect SaShort(const CRect& r)
{
    return ShortRect{std::int16_t(r.left), std::int16_t(r.top), std::int16_t(r.right), std::int16_t(r.bottom)};
}

CRect SaRect(const ShortRect& r)
{
    return CRect(r.left, r.top, r.right, r.bottom);
}

int SaSpacing(const CStaveParams& params)
{
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

// The vertical band in which a note's dots are looked for: a note in a
// space its head, grown by half a head above (from nHighFrom up) or below
// (under 128); a note on a line one head height either side of the centre.
void SaNoteBand(const StemNote& note, int nHighFrom, int& nTop, int& nBottom)
{
    const int hh = note.headRect.bottom - note.headRect.top;
    // Odd positions are spaces, even ones lines. With a head from row 100 to 120 and nHighFrom
    // 135, position 135 gives 90 to 120, position 127 gives 100 to 130, position 129 just the
    // head, and position 130 gives 90 to 130 around the centre 110.
    if (note.position % 2 != 0) {
        nTop = note.headRect.top;
        nBottom = note.headRect.bottom;
        if (note.position >= nHighFrom)
            nTop -= hh / 2;
        if (note.position < 128)
            nBottom += hh / 2;
    } else {
        const int c = (note.headRect.top + note.headRect.bottom) / 2;
        nTop = c - hh;
        nBottom = c + hh;
    }
}

// True when the dot's centre column lies over or under the heads of another
// stem of the stave: a mark of that note (a staccato), not a dot of this one.
bool SaOverOtherHeads(const CLocStave* pStave, const CLocStem& self, const CRect& dot)
{
    const int cx = (dot.left + dot.right) / 2;
    for (int i = 0; pStave && i < pStave->m_nStems; ++i) {
        const CLocStem& other = pStave->m_stems[i];
        if (&other == &self || other.m_nNotes <= 0 || SaEmpty(other.m_headsRect))
            continue;
        if (other.m_headsRect.left <= cx && cx < other.m_headsRect.right &&
            (dot.bottom <= other.m_headsRect.top || dot.top >= other.m_headsRect.bottom))
            return true;
    }
    return false;
}

} // namespace

// --- accidentals --------------------------------------------------------------------

int CLocStem::FindAccidentals(CStaveParams& params, int nExtra)
{
    // The arrays run in parallel: boxes and codes carry the heads into FindChordAccidentals and
    // are read back as the accidentals found, where a code of 0 means none, and notes[i] leads
    // from an index back to its note.
    if (!m_pRecognizer || !params.m_pStave || m_nNotes <= 0)
        return 0;
    ShortRect boxes[kChordHeads];
    int codes[kChordHeads];
    StemNote* notes[kChordHeads];
    int n = 0;
    for (int k = 0; k < kStemNotes && n < kChordHeads; ++k) {
        StemNote* pNote = m_pOrdered[k];
        if (!pNote)
            break;
        CRect box = pNote->headRect;
        if (!pNote->headLeft)
            box.left = m_stemRect.left;
        boxes[n] = SaShort(box);
        codes[n] = pNote->position;
        notes[n++] = pNote;
    }
    if (n == 0)
        return 0;
    if (!FindChordAccidentals(*m_pRecognizer, boxes, codes, n, params.TransformBuffer(5), *params.m_pStave))
        return 0;
    int nFound = 0;
    for (int i = 0; i < n; ++i) {
        if (codes[i] == 0)
            continue;
        const CRect box = SaRect(boxes[i]);
        // The digits of a time signature just left of a head are no sign of it.
        if (CRect held = box; m_pRecognizer->HitsTimeSignature(held))
            continue;
        notes[i]->SetAccidental(codes[i], box, nExtra);
        m_searchRect.left = std::min<int>(m_searchRect.left, box.left);
        m_searchRect.top = std::min<int>(m_searchRect.top, box.top);
        m_searchRect.bottom = std::max<int>(m_searchRect.bottom, box.bottom);
        ++nFound;
    }
    return nFound;
}

// --- dots ---------------------------------------------------------------------------

void CLocStem::FindDots(CStaveParams& params)
{
    // Works through m_pOrdered up to its first null. nFloor carries the bottom of the last dots
    // over to the next note, so that two neighbouring notes do not claim the same dot; this helps
    // only while m_pOrdered runs from the top note down.
    if (!m_pRecognizer || !params.m_pStave)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    const int S = SaSpacing(params);
    const int W = m_nHasSolid ? params.m_nHeadWidthA : params.m_nHeadWidthB;
    const int nMin = W / 5, nMax = 3 * W / 5 + 1;
    const int nWidth = 3 * W / 2;
    if (W <= 0 || nWidth <= 0)
        return;
    // A speck of dust beside a head is no dot: a dot is larger than a staff
    // line is thick (a small head's fifth need not be).
    int nSpacing = 0, nLine = 0, nSide = 0;
    // Without these measures the line counts as 0 thick, and the size test further on then refuses
    // only blobs of a single pixel.
    if (!roundblob::DotMeasures(params, nSpacing, nLine, nSide))
        nLine = 0;
    int nFloor = m_headsRect.top - S;
    try {
        for (int k = 0; k < kStemNotes; ++k) {
            StemNote* pNote = m_pOrdered[k];
            if (!pNote)
                break;
            int nTop = 0, nBottom = 0;
            SaNoteBand(*pNote, 135, nTop, nBottom);
            nTop = std::max(nTop, nFloor);
            nBottom = std::max(nBottom, nFloor);
            if (nBottom <= nTop)
                continue;
            // Each note starts from the right edge of all the stem's heads and not from its own,
            // so a head set further right is not searched for dots.
            int x = m_headsRect.right + W / 5;
            CRect dots(0, 0, 0, 0);
            int nDots = 0;
            while (nDots < 3) {
                ShortRect box{std::int16_t(x), std::int16_t(nTop), std::int16_t(x + nWidth), std::int16_t(nBottom)};
                rec.m_runPage.ClipRect16(box);
                if (box.right <= box.left || box.bottom <= box.top)
                    break;
                ShortRect blob{};
                const int nAt = RoundBlobFind(rec, box, nullptr, nullptr, nMin, nMax, 0, blob);
                if (nAt == 0)
                    break;
                const RectXYWH r(blob.left, blob.top, blob.right - blob.left, blob.bottom - blob.top);
                // A refused blob ends the search for this note instead of being stepped over, so
                // nothing beyond it is counted. With nLine 3 a blob of 4 by 4 is refused, while
                // one of 5 by 4 goes on to IsDotAt.
                if (std::max(r.width, r.height) <= nLine + 1 || !rec.IsDotAt(r, params.m_nHeight))
                    break;
                dots = SaUnite(dots, SaRect(blob));
                ++nDots;
                x = nAt + 1;
            }
            if (nDots > 0) {
                pNote->SetDots(nDots, dots);
                nFloor = dots.bottom;
            }
        }
    } catch (const CLocExc&) {
        // The dots found so far stay.
    }
}

// Looks for one dot beside each head, starting at that head's own right edge and avoiding dots
// already given out. The note whose region shows the dot need not get it: the nearest undotted
// note of the stem does, so one round may serve a note handled in another.
void CLocStem::FindLooseDots(CStaveParams& params)
{
    if (!m_pRecognizer || !params.m_pStave)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    const int W = m_nHasSolid ? params.m_nHeadWidthA : params.m_nHeadWidthB;
    CLocStave* pStave = rec.StaveOfParams(&params);
    for (int k = 0; k < kStemNotes; ++k) {
        StemNote* pNote = m_pOrdered[k];
        if (!pNote)
            break;
        // 1. The region right of the head.
        int nTop = 0, nBottom = 0;
        SaNoteBand(*pNote, 135, nTop, nBottom);
        // For a note on a line the extra row makes the band even about the centre: with centre 110
        // and head height 20 it holds rows 90 to 130, twenty on either side.
        if (pNote->position % 2 == 0)
            nBottom += 1;
        // With W 20 the region starts one column right of the head's edge and is 35 columns wide.
        // With W 0 the width comes out as 0 and the note is skipped.
        const RectXYWH region(pNote->headRect.right + W / 10 - 1, nTop, (7 * W + 2) / 4, nBottom - nTop);
        if (region.width <= 0 || region.height <= 0)
            continue;
        // 2. Dots of the stave's notes in it.
        RectXYWH avoid[10];
        int nAvoid = 0;
        const CRect regionRect = region.ToCRect();
        for (int i = 0; pStave && i < pStave->m_nStems && nAvoid < 10; ++i) {
            const CLocStem& stem = pStave->m_stems[i];
            for (int j = 0; j < stem.m_nNotes && j < kStemNotes && nAvoid < 10; ++j) {
                const StemNote& other = stem.m_notes[j];
                if (other.dotCount > 0 && SaMeets(other.dotsRect, regionRect))
                    avoid[nAvoid++] = RectXYWH(other.dotsRect);
            }
        }
        for (int j = 0; j < m_nNotes && nAvoid < 10; ++j) {
            // This stem's own notes, when the stem is not held by the stave.
            const StemNote& other = m_notes[j];
            if (other.dotCount <= 0 || !SaMeets(other.dotsRect, regionRect))
                continue;
            bool bListed = false;
            for (int i = 0; i < nAvoid && !bListed; ++i)
                bListed = avoid[i].ToCRect() == other.dotsRect;
            if (!bListed)
                avoid[nAvoid++] = RectXYWH(other.dotsRect);
        }
        // 3. A dot there.
        RectXYWH found(0, 0, 0, 0);
        rec.FindDotInRect(found, region, avoid, nAvoid, params);
        if (found.width <= 0 || found.height <= 0)
            continue;
        const CRect dot = found.ToCRect();
        if (SaOverOtherHeads(pStave, *this, dot))
            continue;
        // 4. The nearest undotted note takes it, unless a dotted head holds it.
        bool bCancel = false;
        int nBest = -1;
        std::int64_t nBestDistance = 0;
        const int dx = (dot.left + dot.right) / 2, dy = (dot.top + dot.bottom) / 2;
        for (int j = 0; j < m_nNotes; ++j) {
            const StemNote& note = m_notes[j];
            // A dotted note is no candidate itself, but when the dot overlaps its head the whole
            // find is dropped and no neighbour gets it.
            if (note.dotCount > 0) {
                if (note.headRect.left < dot.right && dot.left < note.headRect.right &&
                    note.headRect.top < dot.bottom && dot.top < note.headRect.bottom)
                    bCancel = true;
                continue;
            }
            const std::int64_t hx = (note.headRect.left + note.headRect.right) / 2 - dx;
            const std::int64_t hy = (note.headRect.top + note.headRect.bottom) / 2 - dy;
            const std::int64_t d = hx * hx + hy * hy;
            // Squared distances are enough for comparing, so no root is taken. On equal distances
            // the note that comes first in m_notes wins.
            if (nBest < 0 || d < nBestDistance) {
                nBest = j;
                nBestDistance = d;
            }
        }
        if (!bCancel && nBest >= 0)
            m_notes[nBest].SetDots(1, dot);
    }
}

// The commonest dot count becomes the stem's, and on a tie the smaller one wins: two undotted
// notes and two with one dot give 0. In that case the right edge and the search area stay as they
// were; otherwise the search area can only grow.
void CLocStem::UpdateDotSummary()
{
    int tally[4] = {0, 0, 0, 0};
    for (int k = 0; k < m_nNotes && k < kStemNotes; ++k)
        ++tally[std::clamp<int>(m_notes[k].dotCount, 0, 3)];
    int nBest = 0;
    for (int c = 1; c < 4; ++c)
        if (tally[c] > tally[nBest])
            nBest = c;
    m_nDotCount = nBest;
    if (nBest == 0)
        return;
    int nRight = m_headsRect.right;
    for (int k = 0; k < m_nNotes && k < kStemNotes; ++k)
        if (m_notes[k].dotCount == nBest)
            nRight = std::max<int>(nRight, m_notes[k].dotsRect.right);
    m_nDotsRight = nRight;
    m_searchRect.right = std::max<int>(m_searchRect.right, nRight);
}

int CLocStem::DropDotsIn(const CRect& rect)
{
    // The summary must be up to date before this call: when the commonest count is 0 nothing is
    // dropped, even if a single note of the stem has dots.
    if (m_nDotCount == 0)
        return 0;
    bool bChanged = false;
    for (int k = 0; k < m_nNotes && k < kStemNotes; ++k) {
        StemNote& note = m_notes[k];
        if (note.dotCount <= 0 || !SaMeets(note.dotsRect, rect))
            continue;
        const CRect& d = note.dotsRect;
        const int nOverlap = std::min(d.right, rect.right) - std::max(d.left, rect.left);
        const int nWidth = d.right - d.left;
        // A lone dot goes at any overlap, a group only when more than about three quarters are
        // covered: for a width of 20 the limit is 15, so 16 columns drop the group and 15 leave it
        // to the cut below.
        if (note.dotCount == 1 || nOverlap > (3 * nWidth + 2) / 4) {
            note.SetDots(0, CRect(0, 0, 0, 0));
            bChanged = true;
            continue;
        }
        // The part outside the rectangle and the dots still fitting in it.
        CRect part = d;
        // If the rectangle begins inside the dots, the part left of it is kept, even when dots
        // also stick out on its right; otherwise the part right of it is kept.
        if (rect.left > d.left)
            part.right = std::min(d.right, rect.left);
        else
            part.left = std::max(d.left, rect.right);
        const int w = part.right - part.left, h = part.bottom - part.top;
        // Very narrow groups can arrive here fully covered: for a width of 2 the limit above is
        // also 2, so an overlap of 2 passes it and no columns are left over.
        if (w <= 0 || h <= 0) {
            note.SetDots(0, CRect(0, 0, 0, 0));
            bChanged = true;
            continue;
        }
        // Counts in half dot heights, two for a dot and one for a gap. With h 8, a part 20 wide
        // gives (2 + 20) / 4 = 5 and (5 + 2) / 3 = 2 dots, while 12 wide gives 1. The count is
        // only ever lowered; if enough dots fit, the note keeps its full rectangle.
        const int nFit = ((h / 4 + w) / std::max(1, (h + 1) / 2) + 2) / 3;
        if (nFit < note.dotCount) {
            note.SetDots(nFit, nFit > 0 ? part : CRect(0, 0, 0, 0));
            bChanged = true;
        }
    }
    if (!bChanged)
        return 0;
    UpdateDotSummary();
    return 1;
}

// --- articulation marks -------------------------------------------------------------

int CLocStem::FindMarks(CStaveParams& params)
{
    // Cleared before the checks, so a repeated call does not pile up old marks and an early return
    // leaves the stem with none.
    m_nAttachFlags = 0;
    for (CRect& r : m_attachments)
        r = CRect(0, 0, 0, 0);
    if (!m_pRecognizer || !params.m_pStave)
        return 0;
    CPageRecognizer& rec = *m_pRecognizer;
    // 1. The region and the stave's lines at its centre.
    const CRect region = SaUnite(m_stemRect, m_headsRect);
    const CPoint ref = params.TopLeft();
    const int cx = (region.left + region.right) / 2;
    // The top line is followed along the slope to the region's centre: from a corner at (100, 200)
    // with slope 0.02, column 610 gives 10.2, cut to 10, and so row 210.
    const int nTopLine = ref.y + int((cx - ref.x) * params.m_dSlope);
    const int nBottomLine = nTopLine + params.m_nHeight;

    // 2. The six searches.
    NoteMarkInput in;
    in.box = SaShort(region);
    in.T = params.m_pStave->w[kSwColumnBlack];
    in.n = params.m_nHeadWidthA;
    in.top = nTopLine;
    in.bottom = nBottomLine;
    in.pBuffer4 = params.TransformBuffer(4);
    in.pBuffer5 = params.TransformBuffer(5);
    ShortRect rects[kArticulationSlots] = {};
    const std::uint32_t bits = SearchNoteMarks(rec, in, RecogSettingOn(kSettingBowings), rects);
    for (int k = 0; k < kArticulationSlots; ++k) {
        if (bits & (1u << k)) {
            m_nAttachFlags |= std::int32_t(1u << k);
            m_attachments[k] = SaRect(rects[k]);
        }
    }

    // 3. A mark at the stem's end.
    MordentTracer tracer(&rec.m_runPage, &params);
    if (tracer.FindNearStem(m_stemRect, region, m_nDirection == 0 ? -1 : 1) &&
        tracer.m_nState != MordentTracer::kNothing) {
        // Slots 12 and 13 hold the plain mark above and below, 14 and 15 the one with a stroke.
        // Found with a stroke and below, it lands in slot 15 and sets the bit of the same number.
        int k = tracer.m_nState == MordentTracer::kFoundWithStroke ? 14 : 12;
        if (!tracer.m_bAbove)
            ++k;
        m_nAttachFlags |= std::int32_t(1u << k);
        m_attachments[k] = tracer.m_box;
    }
    return m_nAttachFlags != 0 ? 1 : 0;
}

int CLocStem::DropTenutosOn(const CRect& rect, const CStaveParams& params)
{
    constexpr int kAbove = 8, kBelow = 9;
    if (!(m_nAttachFlags & ((1 << kAbove) | (1 << kBelow))))
        return 0;
    CRect grown = rect;
    // The rectangle grows up and down only, by a tenth of the stave height, rounded: 4 rows for a
    // height of 40. A tenuto just above or below it is therefore hit as well.
    const int g = (params.m_nHeight + 5) / 10;
    grown.top -= g;
    grown.bottom += g;
    int nDropped = 0;
    for (const int k : {kBelow, kAbove}) {
        if ((m_nAttachFlags & (1 << k)) && SaMeets(m_attachments[k], grown)) {
            m_nAttachFlags &= ~(1 << k);
            m_attachments[k] = CRect(0, 0, 0, 0);
            nDropped = 1;
        }
    }
    return nDropped;
}

bool CLocStem::FermataCovers(const CRect& rect) const
{
    for (const int k : {2, 3}) {
        if (!(m_nAttachFlags & (1 << k)))
            continue;
        const CRect& f = m_attachments[k];
        // The area is the fermata doubled in both directions: 100 to 120 by 50 to 60 becomes 90 to
        // 130 by 45 to 65. Both corners of rect must lie in it, and a right edge of 130 already
        // falls outside.
        const int gx = (f.right - f.left) / 2, gy = (f.bottom - f.top) / 2;
        const CRect area(f.left - gx, f.top - gy, f.right + gx, f.bottom + gy);
        auto inside = [&](int x, int y) { return x >= area.left && x < area.right && y >= area.top && y < area.bottom; };
        if (inside(rect.left, rect.top) && inside(rect.right, rect.bottom))
            return true;
    }
    return false;
}

// --- claims between stems and key signatures ----------------------------------------

int ShareAccidentals(CLocStem& earlier, CLocStem& later, CStaveParams& params)
{
    const int H = params.m_nHeight;
    bool bLost = false;
    for (int b = 0; b < later.m_nNotes && b < kStemNotes; ++b) {
        const StemNote& nb = later.m_notes[b];
        if (nb.accidental == -1)
            continue;
        for (int a = 0; a < earlier.m_nNotes && a < kStemNotes; ++a) {
            StemNote& na = earlier.m_notes[a];
            if (na.accidental == -1)
                continue;
            const int w = std::min(na.accidentalRect.right, nb.accidentalRect.right) -
                          std::max(na.accidentalRect.left, nb.accidentalRect.left);
            const int h = std::min(na.accidentalRect.bottom, nb.accidentalRect.bottom) -
                          std::max(na.accidentalRect.top, nb.accidentalRect.top);
            // The later stem keeps the accidental and the earlier one loses it. For a height of 40
            // the overlap must be 5 wide and 10 high; the tests against 0 still demand a real
            // overlap when H / 8 or H / 4 comes out as 0.
            if (w > 0 && h > 0 && w >= H / 8 && h >= H / 4) {
                na.ClearAccidental();
                bLost = true;
            }
        }
    }
    if (bLost)
        earlier.UpdateBounds(true);
    return bLost ? 1 : 0;
}

int CheckAccidentalsAgainstKeySignature(CLocStem& stem, const CLocMgrKeySign& keys, int nItem, int& bRemoveItem)
{
    // The result 1 covers two outcomes, and bRemoveItem tells them apart: set, the accidental
    // stays and the caller has to remove the key item, since keys is const here; not set,
    // accidentals were cleared in favour of the key.
    bRemoveItem = 0;
    if (nItem < 0 || nItem >= keys.GetCount())
        return 0;
    const CLocMgrKeySign::TKeySignData& item = keys.KeyItem(nItem);
    bool bCleared = false;
    for (int k = 0; k < stem.m_nNotes && k < kStemNotes; ++k) {
        StemNote& note = stem.m_notes[k];
        if (note.accidental == -1 || !SaMeets(note.accidentalRect, item.rect))
            continue;
        const int nGap = note.headRect.left - note.accidentalRect.right;
        const int nHeadWidth = note.headRect.right - note.headRect.left;
        // Nearness decides: with a head 20 wide, a gap of 10 makes the sign the note's own, a gap
        // of 25 part of the key. A key of three or more signs from the global pass outweighs this
        // for a stem with a single note.
        const bool bFullKey =
            item.fromGlobalPass && item.accidentalCount + item.naturalCount > 2 && stem.m_nNotes < 2;
        if (nGap < nHeadWidth && !bFullKey) {
            bRemoveItem = 1;
            return 1;
        }
        // Part of the key signature.
        note.ClearAccidental();
        bCleared = true;
    }
    return bCleared ? 1 : 0;
}

} // namespace bv
