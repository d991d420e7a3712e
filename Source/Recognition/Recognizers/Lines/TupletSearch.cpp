// The tuplet searches of the line-symbol locator: numbers over beams,
// brackets from seeds, half brackets paired or found beside text numbers,
// one-sided completion, arcs with a number, and the clean-up, duplicate and
// emission rules.
#include "Recognition/Recognizers/Lines/Tuplet.h"

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Recognizers/Lines/TupletMeasures.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace bv {

using namespace tupletwork;

namespace tupletwork {

int MiddleRow(const LineSegment& seg)
{
    return (seg.y0 + seg.y1) / 2;
}

// The text area meeting the rectangle by at least nPerMille of the smaller
// area: its value and rectangle.
bool TextAreaAt(CPageRecognizer& rec, const CRect& r, int nPerMille, int& nValue, CRect& rect)
{
    // Without digit candidates there is nothing to match, and the outputs keep the caller's
    // values.
    if (!rec.m_pDigits)
        return false;
    // The first candidate in list order that passes wins, even when a later one overlaps more.
    for (const DigitCandidate& d : rec.m_pDigits->Digits()) {
        const CRect a = d.rect.ToCRect();
        const int nSmaller = std::min(Area(a), Area(r));
        // Measuring against the smaller area lets a small digit inside a wide search region count
        // in full: an area of 100 with 60 shared pixels gives 600, whatever the region's size. The
        // zero test comes first because it guards the division.
        if (nSmaller <= 0 || OverlapArea(a, r) * 1000 / nSmaller < nPerMille)
            continue;
        nValue = d.digit;
        rect = a;
        return true;
    }
    return false;
}

// The band of 2S beyond a small mark in region a (at most S high and 2.5 S
// wide, the first ink met from the beam's side, ending inside the region):
// false when the region holds no such mark. Rows inked across the region
// (a staff line) are passed over.
bool PastMark(const CRleImage& page, const CRect& a, int nDir, int S, int t, CRect& out)
{
    // Classifies a row as 0 for blank, 1 for partly inked and 2 for inked over the full width, and
    // returns the ink's extent in l and r, with r one past the last black pixel.
    auto inked = [&](int y, int& l, int& r) {
        l = a.right;
        r = a.left;
        int n = 0;
        for (int x = a.left; x < a.right; ++x)
            if (IsBlack(page, x, y)) {
                l = std::min(l, x);
                r = std::max(r, x + 1);
                ++n;
            }
        return n == 0 ? 0 : n < a.Width() ? 1 : 2;
    };
    // With nDir 1 the rows are walked downwards from the top, otherwise upwards from the last row,
    // so the scan starts at the beam in both cases.
    const int d = nDir == 1 ? 1 : -1;
    const int y0 = nDir == 1 ? a.top : a.bottom - 1;
    const int yEnd = nDir == 1 ? a.bottom : a.top - 1;
    int nFirst = -1, nLast = -1, l = 0, r = 0, nLeft = a.right, nRight = a.left;
    for (int y = y0; y != yEnd; y += d) {
        const int nInk = inked(y, l, r);
        // A fully inked row neither starts nor ends the mark, so a staff line running through an
        // accent does not split it in two.
        if (nInk == 2)
            continue;
        if (nInk == 1) {
            if (nFirst < 0)
                nFirst = y;
            nLast = y;
            nLeft = std::min(nLeft, l);
            nRight = std::max(nRight, r);
        } else if (nFirst >= 0) {
            // The first blank row after the mark closes it; ink further away may be the number
            // itself and must not be measured with the mark.
            break;
        }
    }
    // Ink in the last scanned row means the mark may go on outside the region, so its size is
    // unknown. With S = 10 a mark may be 10 rows high and 25 columns wide; 26 columns give 52 > 50
    // and fail.
    if (nFirst < 0 || nLast == yEnd - d || std::abs(nLast - nFirst) + 1 > S || 2 * (nRight - nLeft) > 5 * S)
        return false;
    // The columns of the region are kept and t rows are left free next to the mark. With nLast =
    // 40 and t = 2, the band starts at row 43 going down, or ends with row 37 going up.
    out = a;
    if (nDir == 1) {
        out.top = nLast + 1 + t;
        out.bottom = out.top + 2 * S;
    } else {
        out.bottom = nLast - t;
        out.top = out.bottom - 2 * S;
    }
    return true;
}

// Gives the band of 2S beyond the stem ends, over the columns of the region. It is empty when no
// stem has a stave.
CRect StemBand(CPageRecognizer& rec, const CLocBeamPage& beam, const CRect& region, int S)
{
    int nTop = 0, nBottom = 0;
    bool bAny = false;
    // The first pass takes the stems that share columns with the region; the second takes all
    // stems and runs if the first met none.
    for (int pass = 0; pass < 2 && !bAny; ++pass) {
        for (int i = 0; i < beam.m_nStems; ++i) {
            CLocStave* pStave = rec.StavePtr(beam.m_stems[i].stave);
            if (!pStave)
                continue;
            const CRect& s = pStave->GetStem(beam.m_stems[i].stem).m_stemRect;
            if (pass == 0 && (s.right <= region.left || s.left >= region.right))
                continue;
            nTop = bAny ? std::min<int>(nTop, s.top) : s.top;
            nBottom = bAny ? std::max<int>(nBottom, s.bottom) : s.bottom;
            bAny = true;
        }
    }
    if (!bAny || beam.m_nStems < 1)
        return CRect();
    // The last stem's end decides the side for the whole band: 1 puts it above the highest stem
    // top, any other value below the lowest stem bottom.
    const int g = beam.m_stems[beam.m_nStems - 1].end;
    if (g == 1)
        return CRect(region.left, nTop - 2 * S, region.right, nTop);
    return CRect(region.left, nBottom, region.right, nBottom + 2 * S);
}

// The region goes in as the search area and is used by the callers afterwards as the number's
// rectangle, so pass a copy if the search area is still needed. A negative result means no number.
int NumberOf(CLocLineSymbols& loc, int nStave, CRect& region)
{
    return ReadTupletNumber(*loc.m_pRecognizer, nStave, region, true);
}

} // namespace tupletwork

// Tries the regions in a fixed order and takes the first that yields a number; each later one runs
// only while nNumber is still negative. The tuplet t is written only after a number is found, so a
// caller can reuse the same object after a failed search.
bool BeamTupletSearch(CLocLineSymbols& loc, const LineSegment& seg, const CLocBeamPage& beam, CTuplet& t)
{
    CPageRecognizer& rec = *loc.m_pRecognizer;
    if (seg.x1 <= seg.x0 || seg.thickness < 0)
        return false;
    int nStave = -1, nLower = 0;
    // A beam whose dominant stave cannot be determined ends the search as a plain failure; the
    // exception does not reach the caller.
    try {
        beam.DominantStave(&nStave, &nLower);
    } catch (const CLocExc&) {
        return false;
    }
    if (nStave < 0)
        return false;
    // Direction 1 looks below the beam first, 0 above it.
    const int nDir = nLower ? 1 : 0;
    const auto m = MeasuresOf(rec, nStave);
    if (!m.ok)
        return false;
    const int S = m.S;
    const CRect segRect = seg.BoundingRect().ToCRect();

    // Stems crossing the segment.
    int nWidthSum = 0, nCount = 0;
    std::vector<CRect> stems;
    for (int i = 0; i < beam.m_nStems; ++i) {
        CLocStave* pStave = rec.StavePtr(beam.m_stems[i].stave);
        if (!pStave)
            continue;
        const CRect& s = pStave->GetStem(beam.m_stems[i].stem).m_stemRect;
        stems.push_back(s);
        nWidthSum += s.Width();
        ++nCount;
    }
    const int nMeanWidth = nCount ? nWidthSum / nCount : 0;
    int nCrossing = 0;
    for (const CRect& s : stems) {
        const bool bVertical = s.top < segRect.bottom && segRect.top < s.bottom;
        // The segment is widened by the mean stem width on both sides, so a stem standing just
        // outside the end of the beam line still counts.
        const bool bHorizontal = s.left < segRect.right + nMeanWidth && segRect.left - nMeanWidth < s.right;
        if (bVertical && bHorizontal)
            ++nCrossing;
    }
    // A segment touched by fewer than two stems joins no notes and cannot carry a tuplet. This
    // also guarantees that the stem list is not empty for region D.
    if (nCrossing < 2)
        return false;

    const int t0 = std::max(1, m.T / m.nLines);
    const int nMid = MiddleRow(seg);
    const int nQuarter = segRect.Width() / 4;
    const int nHalf = segRect.Width() / 2;
    // The number is expected near the centre, so the middle half is searched: a segment from 100
    // to 200 gives columns 125 to 175. The rows are replaced for each region.
    const CRect middle(segRect.left + nQuarter, segRect.top, segRect.left + nQuarter + nHalf, segRect.bottom);
    int nNumber = -1;
    CRect number;

    // Region A.
    CRect a = middle;
    // A band of 2S starting just off the beam. With nMid = 100, thickness 4, t0 = 2 and S = 10 it
    // covers rows 106 to 126 below, or 78 to 98 above.
    if (nDir == 1) {
        a.top = nMid + seg.thickness + t0;
        a.bottom = a.top + 2 * S;
    } else {
        a.bottom = nMid - t0;
        a.top = a.bottom - 2 * S;
    }
    if (InPage(rec, a)) {
        // The reader gets a copy, because region A is needed unchanged for the later attempt past
        // a mark.
        number = a;
        nNumber = ReadTupletNumber(rec, nStave, number, true);
    }
    // Region B.
    if (nNumber < 0) {
        const int cx = (segRect.left + segRect.right) / 2;
        CRect b = middle;
        bool bUse = false;
        // Applies when the beam lies within the stave's limit on the searched side. The band then
        // moves to S / 2 outside the stave, where staff lines do not cross the number.
        if (nDir == 1 && segRect.top < m.BottomY(cx)) {
            b.top = m.BottomY(cx) + S / 2;
            b.bottom = b.top + 2 * S;
            bUse = true;
        } else if (nDir == 0 && segRect.bottom > m.TopY(cx)) {
            b.bottom = m.TopY(cx) - S / 2;
            b.top = b.bottom - 2 * S;
            bUse = true;
        }
        if (bUse && InPage(rec, b)) {
            number = b;
            nNumber = ReadTupletNumber(rec, nStave, number, true);
        }
    }
    // Region C.
    if (nNumber < 0) {
        const int nIn = static_cast<int>(1.25 * m.Wa);
        CRect c(segRect.left + nIn, segRect.top, segRect.right - nIn, segRect.bottom);
        const int nMin = static_cast<int>(1.5 * S);
        // Short beams would leave too little after the inset, so the width is held at 1.5 S around
        // the centre. For columns 100 to 130 with Wa = 10 and S = 10, the inset leaves 112 to 118,
        // which becomes 108 to 123.
        if (c.Width() < nMin) {
            const int cx = (segRect.left + segRect.right) / 2;
            c.left = cx - nMin / 2;
            c.right = c.left + nMin;
        }
        // Only the rows come from the stem band; they follow the stem ends and not nDir, so this
        // region can lie on the side that A did not cover.
        const CRect band = StemBand(rec, beam, c, S);
        c.top = band.top;
        c.bottom = band.bottom;
        if (InPage(rec, c)) {
            number = c;
            nNumber = ReadTupletNumber(rec, nStave, number, true);
        }
    }
    // Region A past a mark: an accent or a staccato between the beam and
    // its number (abcm2ps sets the number over the articulation).
    if (nNumber < 0) {
        CRect e;
        if (InPage(rec, a) && PastMark(rec.m_runPage, a, nDir, S, t0, e) && InPage(rec, e)) {
            number = e;
            nNumber = ReadTupletNumber(rec, nStave, number, true);
        }
    }
    // Region D: text areas only.
    if (nNumber < 0) {
        // The last attempt reads no pixels and relies on the digit candidates. Its rows run from
        // the beam's middle to 2S beyond the far stem ends, on the opposite side from region A.
        CRect d = middle;
        if (nDir == 1)
            d.right += S / 3;
        else
            d.left -= S / 3;
        int nHigh = 0, nLow = 0;
        for (std::size_t i = 0; i < stems.size(); ++i) {
            nHigh = i ? std::min<int>(nHigh, stems[i].top) : stems[i].top;
            nLow = i ? std::max<int>(nLow, stems[i].bottom) : stems[i].bottom;
        }
        if (nDir == 1) {
            d.top = nHigh - 2 * S;
            d.bottom = nMid;
        } else {
            d.top = nMid;
            d.bottom = nLow + 2 * S;
        }
        int nValue;
        CRect r;
        // The order of the tests matters: nValue and r are set only when a text area was found. At
        // least 60 percent of the smaller area must overlap, and values outside 2 to 10 are
        // refused.
        if (!InPage(rec, d) || !TextAreaAt(rec, d, 600, nValue, r) || nValue < 2 || nValue > 10)
            return false;
        nNumber = nValue;
        number = r;
    }

    const int W = m.W;
    // The two parts fill the space between the beam's ends and the number, on the number's rows.
    // The end is widened by W / 2 on the left when searching above and on the right when searching
    // below.
    CRect left(seg.x0 - (nDir == 0 ? W / 2 : 0), number.top, number.left, number.bottom);
    CRect right(number.right, number.top, seg.x1 + (nDir == 1 ? W / 2 : 0), number.bottom);
    // A number reaching past the end of the beam would give an empty or reversed part. One column
    // is kept so that the part still counts as present.
    left.right = std::max(left.right, left.left + 1);
    right.right = std::max(right.right, right.left + 1);
    t.m_rect = CRect();
    t.SetLeftPart(left);
    t.SetRightPart(right);
    t.SetSide(nMid < (number.top + number.bottom) / 2 ? 1 : -1);
    t.SetStave(nStave);
    t.m_nKind = CTuplet::kBeam;
    t.SetNumber(nNumber);
    t.m_numberRect = number;
    return true;
}

namespace tupletwork {

// A beam over six or more stems, three by three (sixteenth triplets beamed
// in one group): each three's stretch of the main beam is searched for its
// own number, which stands under its middle stem rather than the beam's.
void FindTripletsUnderBeam(CLocLineSymbols& loc, const CLocBeamPage& beam)
{
    // The stems must divide evenly into threes, and a beam of exactly three is already covered by
    // the search over the whole beam.
    if (beam.m_nStems < 6 || beam.m_nStems % 3 != 0)
        return;
    BeamStemRun run(&beam, 0);
    if (run.AtEnd())
        return;
    LineSegment main;
    run.Segment(main);
    // A run without width has no slope, and rowAt divides by this width.
    if (main.x1 <= main.x0)
        return;
    std::vector<CRect> stems;
    for (int i = 0; i < beam.m_nStems; ++i) {
        CLocStave* pStave = loc.m_pRecognizer->StavePtr(beam.m_stems[i].stave);
        // One missing stem would shift the later groups of three, so the whole beam is given up
        // instead of skipping the stem.
        if (!pStave)
            return;
        stems.push_back(pStave->GetStem(beam.m_stems[i].stem).m_stemRect);
    }
    // Groups are formed from neighbours on the page, whatever order the beam stores its stems in.
    std::sort(stems.begin(), stems.end(), [](const CRect& a, const CRect& b) { return a.left < b.left; });
    // Interpolates the row along a slanted beam, in 64 bits so the product cannot overflow. For a
    // beam from (100, 50) to (200, 60), column 150 gives row 55.
    auto rowAt = [&main](int x) {
        return main.y0 + static_cast<int>(static_cast<long long>(x - main.x0) * (main.y1 - main.y0) / (main.x1 - main.x0));
    };
    for (std::size_t g = 0; g + 2 < stems.size(); g += 3) {
        LineSegment part = main;
        // The stretch runs from the first to the third stem of the group but never past the ends
        // of the main beam.
        part.x0 = std::max<int>(main.x0, stems[g].left);
        part.x1 = std::min<int>(main.x1, stems[g + 2].right);
        if (part.x1 <= part.x0)
            continue;
        part.y0 = rowAt(part.x0);
        part.y1 = rowAt(part.x1);
        // Each group gets its own tuplet. The list takes it over only when it is complete;
        // otherwise the smart pointer frees it.
        auto pTuplet = std::make_unique<CTuplet>(loc.m_pPage, loc.m_pRecognizer, &loc);
        if (BeamTupletSearch(loc, part, beam, *pTuplet) && pTuplet->Complete())
            loc.m_tuplets.Add(pTuplet.release());
    }
}

} // namespace tupletwork

// Adds at most one tuplet for the beam as a whole, and turns to the groups of three only when that
// search gives no complete tuplet.
void FindBeamTupletsOf(CLocLineSymbols& loc, const CLocBeamPage& beam)
{
    if (beam.m_nStems < 2)
        return;
    CTuplet* pTuplet = new CTuplet(loc.m_pPage, loc.m_pRecognizer, &loc);
    bool bFound = false;
    // Levels are tried from 5 down to 1, then from -5 to -1, and the first segment with a number
    // ends the search.
    for (int nLevel : {5, 4, 3, 2, 1, -5, -4, -3, -2, -1}) {
        for (BeamStemRun run(&beam, nLevel); !run.AtEnd() && !bFound; run.Next()) {
            LineSegment seg;
            run.Segment(seg);
            bFound = BeamTupletSearch(loc, seg, beam, *pTuplet);
        }
        if (bFound)
            break;
    }
    // Level 0 is the last resort, and only its first run is tried. The result can be ignored
    // because Complete decides below.
    if (!bFound) {
        BeamStemRun run(&beam, 0);
        if (!run.AtEnd()) {
            LineSegment seg;
            run.Segment(seg);
            BeamTupletSearch(loc, seg, beam, *pTuplet);
        }
    }
    if (pTuplet->Complete()) {
        // From here the list holds the pointer; it must not be deleted as on the failing path.
        loc.m_tuplets.Add(pTuplet);
        return;
    }
    delete pTuplet;
    FindTripletsUnderBeam(loc, beam);
}

void FindBeamTuplets(CLocLineSymbols& loc)
{
    CLocMgrBeam* pBeams = loc.m_pRecognizer ? loc.m_pRecognizer->m_pBeams.get() : nullptr;
    for (int i = 0; pBeams && i < pBeams->BeamCount(); ++i)
        FindBeamTupletsOf(loc, pBeams->Beam(i));
}

namespace tupletwork {

// The half bracket's part: the line e..f at row y with its hook rows.
CRect HookedLine(int e, int f, int y, const HookReach& hook)
{
    // The column f is inclusive, hence f + 1. With e = 10, f = 50, y = 100 and length 12, a
    // downward hook gives columns 10 to 51 and rows 100 to 113; an upward one gives rows 88 to
    // 101.
    if (hook.direction > 0)
        return CRect(e, y, f + 1, y + hook.length + 1);
    if (hook.direction < 0)
        return CRect(e, y - hook.length, f + 1, y + 1);
    return CRect(e, y, f + 1, y + 1);
}

} // namespace tupletwork

// Returns true when the seed has been used, either as a whole bracket or as a half passed on for
// pairing, and false when it is no bracket or a two-hooked one without a number.
bool TryTupletBracket(CLocLineSymbols& loc, const CRect& seed)
{
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const CRleImage& page = *loc.m_pPage;
    const int W = loc.W(), S = loc.S(), T = loc.T();
    if (seed.Width() < static_cast<int>(1.5 * W) || W <= 0 || S <= 0)
        return false;
    const int y = seed.top;
    int e = seed.left, f = seed.right - 1;
    // Both ends are passed by reference, so the seed may be a fragment of the line; the hooks are
    // measured at the ends that result.
    ExtendThinLine(page, e, f, y, T);
    const int x = static_cast<int>(0.3 * W);
    const HookReach hl = MeasureHook(page, e, e + x, y);
    const HookReach hr = MeasureHook(page, f - x, f, y);
    // Between the two hook zones the line must stay thin. With S = 20, a column whose vertical run
    // exceeds 12 rows shows that something other than a bracket line passes here.
    for (int c = e + x + 1; c < f - x; ++c) {
        int a, b;
        if (ColumnRun(page, c, y, a, b) && b - a > static_cast<int>(0.6 * S))
            return false;
    }
    const int nLarger = std::max(hl.length, hr.length);
    // The longer hook must be at least 9 rows, which keeps out ragged line ends, and at most 1.5
    // S, which keeps out stems and barlines.
    if (nLarger < 9 || nLarger > static_cast<int>(1.5 * S))
        return false;
    const int cy = (seed.top + seed.bottom) / 2;
    const int cx = (seed.left + seed.right) / 2;
    // One hook less than half as long as the other counts as absent. Lengths 20 and 8 make a left
    // half, since 16 < 20; lengths 20 and 10 go on as a full bracket.
    if (2 * hr.length < hl.length || 2 * hl.length < hr.length) {
        const bool bLeft = 2 * hr.length < hl.length;
        const HookReach& h = bLeft ? hl : hr;
        CTuplet half(loc.m_pPage, &rec, &loc);
        half.SetSide(h.direction > 0 ? -1 : 1);
        if (bLeft)
            half.SetLeftPart(HookedLine(e, f, y, h));
        else
            half.SetRightPart(HookedLine(e, f, y, h));
        half.SetStave(loc.OwningStave(loc.CurrentStave(), half.m_nSide, e, cy));
        PairHalfBracket(loc, half);
        return true;
    }
    // The hooks of a full bracket must both point the same way; opposite or missing directions
    // belong to some other shape.
    if (hl.direction != hr.direction || hl.direction == 0)
        return false;
    const int nSide = hl.direction > 0 ? -1 : 1;
    const int h = nLarger;
    const int lineCentre = (e + f) / 2;
    // The number is sought in a strip about W wide around the middle of the extended line, on the
    // side the hooks point to and up to twice the hook length away.
    CRect region(lineCentre - W / 2, 0, lineCentre + W / 2, 0);
    if (nSide < 0) {
        region.top = y + T / 5 + 2;
        region.bottom = y + 2 * h;
    } else {
        region.top = y - 2 * h;
        region.bottom = y - T / 5 + 2;
    }
    const int nNumber = NumberOf(loc, loc.CurrentStave(), region);
    if (nNumber < 0)
        return false;
    // Both parts take the longer hook, so a hook printed short on one side does not make the
    // tuplet's rectangle uneven.
    const HookReach hook{h, hl.direction};
    const CRect line = HookedLine(e, f, y, hook);
    CTuplet t(loc.m_pPage, &rec, &loc);
    t.SetSide(nSide);
    // The parts end where the number's rectangle begins and ends, and each keeps at least one
    // column even if the number covers the line's end.
    t.SetLeftPart(CRect(line.left, line.top, std::max<LONG>(region.left, line.left + 1), line.bottom));
    t.SetRightPart(CRect(std::min<LONG>(region.right, line.right - 1), line.top, line.right, line.bottom));
    const int a = loc.CurrentStave();
    int nStave = a;
    // A line above the current stave with upward hooks is given to the stave above, and one below
    // it with downward hooks to the stave below, if there is such a stave.
    if (nSide > 0 && y < loc.TopY(cx) && a > 0)
        nStave = a - 1;
    else if (nSide < 0 && y > loc.BottomY(cx) && a + 1 < loc.StaveCount())
        nStave = a + 1;
    t.SetStave(nStave);
    t.m_nKind = CTuplet::kBracket;
    t.SetNumber(nNumber);
    t.m_numberRect = region;
    loc.m_tuplets.Add(new CTuplet(t));
    return true;
}

// Joins the half p to a waiting opposite half if a number is read between them; otherwise p is
// added as it is, to be completed by a later half or by CompleteOneSided.
void PairHalfBracket(CLocLineSymbols& loc, const CTuplet& p)
{
    const auto m = MeasuresOf(*loc.m_pRecognizer, p.m_nStave);
    const int C = m.ok ? m.C : loc.C();
    const int W = m.ok ? m.W : loc.W();
    const int pc = (p.m_rect.top + p.m_rect.bottom) / 2;
    for (int i = 0; i < loc.m_tuplets.GetSize(); ++i) {
        CTuplet& q = *loc.m_tuplets[i];
        // A half overlapping a tuplet already listed is taken as found before and dropped. The
        // test runs entry by entry, so a partner earlier in the list still wins.
        if (q.Intersects(p.m_rect))
            return;
        const int qc = (q.m_rect.top + q.m_rect.bottom) / 2;
        // The horizontal gap, negative when the two overlap: 100 to 150 and 180 to 230 give 180 -
        // 150 = 30.
        const int nGap = std::max(p.m_rect.left, q.m_rect.left) - std::min(p.m_rect.right, q.m_rect.right);
        if (q.m_nSide != p.m_nSide || std::abs(qc - pc) >= 2 * C || nGap >= 3 * W)
            continue;
        // The halves must be complementary and in reading order: p has just a left part, q just a
        // right part, and p ends before q begins. The next test is the mirror case.
        const bool bLeftOfQ = q.m_leftPart.IsRectEmpty() && p.m_rightPart.IsRectEmpty() &&
                              !p.m_leftPart.IsRectEmpty() && p.m_rect.right <= q.m_rect.left;
        const bool bRightOfQ = q.m_rightPart.IsRectEmpty() && p.m_leftPart.IsRectEmpty() &&
                               !p.m_rightPart.IsRectEmpty() && q.m_rect.right <= p.m_rect.left;
        if (!bLeftOfQ && !bRightOfQ)
            continue;
        // Setting a part also changes the whole rectangle, so it is saved for the case that no
        // number turns up.
        const CRect kept = q.m_rect;
        if (bLeftOfQ)
            q.SetLeftPart(p.m_leftPart);
        else
            q.SetRightPart(p.m_rightPart);
        CRect region = q.NumberRegion(0);
        const int n = region.IsRectEmpty() ? -1 : NumberOf(loc, q.m_nStave, region);
        if (n >= 0) {
            q.SetNumber(n);
            q.m_numberRect = region;
            q.m_nKind = CTuplet::kBracket;
            return;
        }
        // Back to the half it was.
        q.m_rect = kept;
        (bLeftOfQ ? q.m_leftPart : q.m_rightPart) = CRect();
    }
    loc.m_tuplets.Add(new CTuplet(p));
}

namespace tupletwork {

// Half brackets on both sides of a number's rectangle.
void SearchBesideNumber(CLocLineSymbols& loc, const CRect& word, int nValue)
{
    // Only these values are searched, as text on a page holds many other numbers. Callers may pass
    // anything, including values from characters that are not digits.
    if (nValue != 3 && nValue != 5 && nValue != 6)
        return;
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const CRleImage& page = *loc.m_pPage;
    int nNearest = -1;
    if (!rec.NearestStave(word, &nNearest) || nNearest < 0)
        return;
    const auto m = MeasuresOf(rec, nNearest);
    if (!m.ok)
        return;
    const int w = word.Width();
    const int nCentre = (word.top + word.bottom) / 2;
    // The left side goes first, so its half is already listed when the right half looks for a
    // partner.
    for (int nDir = -1; nDir <= 1; nDir += 2) {
        bool bDone = false;
        // Word-sized windows at one and two widths from the number. For a word from 100 to 110 the
        // left windows are 90 to 100 and 80 to 90. If the first is off the page, the second would
        // be too.
        for (int k = 1; k <= 2 && !bDone; ++k) {
            CRect region = word;
            region.OffsetRect(nDir * k * w, 0);
            if (!InPage(rec, region))
                break;
            const int nEdge = nDir < 0 ? region.left : region.right - 1;
            for (int j = 0; j < region.Height() && !bDone; ++j) {
                // Rows are visited from the centre outwards, with offsets 0, 1, -1, 2, -2 and so
                // on, because a bracket line usually meets the number at mid-height.
                const int y = nCentre + ((j & 1) ? (j + 1) / 2 : -(j / 2));
                if (y < region.top || y >= region.bottom)
                    continue;
                int s, e;
                if (!RowRun(page, nEdge, y, s, e))
                    continue;
                int l = s, r = e - 1;
                ExtendThinLine(page, l, r, y, m.T);
                // Runs shorter than S after extension are letters or specks, so the next row is
                // tried.
                if (r - l + 1 < m.S)
                    continue;
                const int x = static_cast<int>(0.3 * m.W);
                // Only the outer end is measured, since the end facing the number has no hook.
                const HookReach hook = nDir < 0 ? MeasureHook(page, l, l + x, y) : MeasureHook(page, r - x, r, y);
                CTuplet half(loc.m_pPage, &rec, &loc);
                half.SetSide(hook.direction > 0 ? -1 : 1);
                if (nDir < 0)
                    half.SetLeftPart(HookedLine(l, r, y, hook));
                else
                    half.SetRightPart(HookedLine(l, r, y, hook));
                // The number is known beforehand, so the half is a bracket at once, even while its
                // other side is absent.
                half.m_numberRect = word;
                half.SetNumber(nValue);
                half.m_nKind = CTuplet::kBracket;
                half.SetStave(loc.OwningStave(nNearest, half.m_nSide, word.left, nCentre));
                PairHalfBracket(loc, half);
                bDone = true;
            }
        }
    }
}

} // namespace tupletwork

void FindTextNumberBrackets(CLocLineSymbols& loc)
{
    CPageRecognizer& rec = *loc.m_pRecognizer;
    if (rec.m_pDigits) {
        // The loop walks a copy, so a change to the digit list during the search cannot invalidate
        // it.
        const std::vector<DigitCandidate> areas = rec.m_pDigits->Digits();
        for (const DigitCandidate& d : areas)
            SearchBesideNumber(loc, d.rect.ToCRect(), d.digit);
    }
    if (rec.m_pOcr) {
        // The second source is the recognized text. Only the first character is valued, so "3:2"
        // counts as 3; a letter gives a value that SearchBesideNumber ignores.
        std::vector<std::pair<CRect, int>> words;
        for (const TextLineResult& line : rec.m_pOcr->GetLineResults())
            for (const CharacterResult& w : line.results)
                if (!w.Recognized.IsEmpty() && InPage(rec, w.rect))
                    words.emplace_back(w.rect, w.Recognized[0] - '0');
        for (const auto& [rect, value] : words)
            SearchBesideNumber(loc, rect, value);
    }
}

namespace tupletwork {

// The gaps part-number and number-run: accepted when five times the
// smaller is at least their sum's size, never with one of them 0 and the
// other over 2W.
bool BalancedGaps(int g1, int g2, int W)
{
    // A negative gap means that the number overlaps a part.
    if (g1 < 0 || g2 < 0)
        return false;
    if ((g1 == 0 && g2 > 2 * W) || (g2 == 0 && g1 > 2 * W))
        return false;
    // The larger gap may be at most four times the smaller: 4 and 16 pass with 20 >= 20, 4 and 17
    // fail. A gap of 0 passes only beside another 0.
    return 5 * std::min(g1, g2) >= std::abs(g1 + g2);
}

} // namespace tupletwork

// Looks outwards from the existing part for the missing line, row by row, and accepts it if a
// number stands fairly evenly between the two.
void CompleteOneSided(CLocLineSymbols& loc, CTuplet& t)
{
    if (t.Complete() || (t.m_leftPart.IsRectEmpty() && t.m_rightPart.IsRectEmpty()))
        return;
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const CRleImage& page = *loc.m_pPage;
    const auto m = MeasuresOf(rec, t.m_nStave);
    if (!m.ok || m.W <= 0)
        return;
    const int W = m.W;
    const bool bLeft = !t.m_leftPart.IsRectEmpty();
    const CRect part = bLeft ? t.m_leftPart : t.m_rightPart;
    for (int y = part.top; y < part.bottom; ++y) {
        // The first run longer than W within 10W of the part.
        int s = 0, e = 0;
        bool bRun = false;
        if (bLeft) {
            // Shorter runs are jumped over by continuing at b, the first column after the run, so
            // digits and specks do not stop the search for the line.
            for (int x = part.right; x < page.Width() && x <= part.right + 10 * W;) {
                int a, b;
                if (!RowRun(page, x, y, a, b)) {
                    ++x;
                    continue;
                }
                if (a > part.right + 10 * W)
                    break;
                if (b - a > W) {
                    s = a;
                    e = b;
                    bRun = true;
                    break;
                }
                x = b;
            }
        } else {
            // The mirror search to the left; a short run is left by stepping to the column before
            // its start.
            for (int x = part.left - 1; x >= 0 && x >= part.left - 1 - 10 * W;) {
                int a, b;
                if (!RowRun(page, x, y, a, b)) {
                    --x;
                    continue;
                }
                if (b - 1 < part.left - 1 - 10 * W)
                    break;
                if (b - a > W) {
                    s = a;
                    e = b;
                    bRun = true;
                    break;
                }
                x = a - 1;
            }
        }
        if (!bRun)
            continue;
        int l = s, r = e - 1;
        ExtendThinLine(page, l, r, y, m.T, 3, 5);
        // The free width between the part and the line found sizes the number region, with a
        // minimum of 1 when they touch.
        const int nWidth = bLeft ? l - (part.right + 1) : (part.left - 1) - r;
        CRect region = t.NumberRegion(std::max(nWidth, 1));
        const int n = region.IsRectEmpty() ? -1 : NumberOf(loc, t.m_nStave, region);
        // Without a number the next row may still meet another line, so the search goes on.
        if (n < 0)
            continue;
        // With the part ending at 100, the number from 112 to 122 and the line starting at 130,
        // the gaps are 12 and 8, which pass since 40 >= 20.
        const int g1 = bLeft ? region.left - part.right : part.left - region.right;
        const int g2 = bLeft ? l - region.right : region.left - (r + 1);
        if (BalancedGaps(g1, g2, W)) {
            // The new part takes its columns from the line but its rows from the existing part, so
            // both sides have the same height.
            if (bLeft)
                t.SetRightPart(CRect(l, part.top, r + 1, part.bottom));
            else
                t.SetLeftPart(CRect(l, part.top, r + 1, part.bottom));
            t.SetNumber(n);
            t.m_numberRect = region;
            if (t.m_nKind == CTuplet::kUnconfirmed)
                t.m_nKind = CTuplet::kBracket;
        }
        // The first row with a number settles the matter, even when its gaps were refused and the
        // tuplet stays one-sided.
        return;
    }
}

// True means that the arc belongs to a tuplet, either one already listed or a new one added here.
bool ArcIsTuplet(CLocLineSymbols& loc, const CArcheInfo& arc)
{
    if (!loc.TupletsOn())
        return false;
    CPageRecognizer& rec = *loc.m_pRecognizer;
    const auto am = MeasuresOf(rec, arc.m_nStave);
    const int W = am.ok ? am.W : loc.W();
    const CRect& body = arc.m_body;
    CTuplet t(loc.m_pPage, &rec, &loc);
    t.SetLeftPart(CRect(body.left - W, body.top, arc.m_rect.left, body.bottom));
    t.SetRightPart(CRect(arc.m_rect.right, body.top, body.right + W, body.bottom));
    for (int i = 0; i < loc.m_tuplets.GetSize(); ++i) {
        const CTuplet& q = *loc.m_tuplets[i];
        // The first complete tuplet touching the arc decides alone. The arc belongs to it when its
        // body lies within the tuplet's width, and no second tuplet is made.
        if (q.Complete() && q.Intersects(t.m_rect))
            return body.left >= q.m_rect.left && body.right <= q.m_rect.right;
    }
    const int S = loc.S();
    const int nBelow = arc.m_nBelow;
    CRect region(arc.m_rect.left, 0, arc.m_rect.right, 0);
    if (nBelow == 1) {
        region.bottom = arc.m_rect.top;
        region.top = region.bottom - 2 * S;
    } else {
        region.top = arc.m_rect.bottom;
        region.bottom = region.top + 2 * S;
    }
    const int nStave = loc.CurrentStave();
    int n = NumberOf(loc, nStave, region);
    if (n < 0) {
        // A number may also interrupt the arc, so the centre of the body is tried next: a quarter
        // of its width and half its height. A body from 100 to 180 and 40 high gives columns 130
        // to 150, with 10 rows cut off above and below.
        const int cx = (body.left + body.right) / 2;
        region = CRect(cx - body.Width() / 8, body.top + body.Height() / 4, cx + body.Width() / 8,
                       body.bottom - body.Height() / 4);
        n = region.IsRectEmpty() ? -1 : NumberOf(loc, nStave, region);
    }
    if (n < 0 || arc.m_nStave < 0 || arc.m_nStave >= loc.StaveCount())
        return false;
    t.SetSide(nBelow == 1 ? 1 : -1);
    t.SetStave(loc.OwningStave(arc.m_nStave, t.m_nSide, region.left, (region.top + region.bottom) / 2));
    t.m_nKind = CTuplet::kArc;
    t.SetNumber(n);
    t.m_numberRect = region;
    loc.m_tuplets.Add(new CTuplet(t));
    return true;
}

void DropArcsUnderBrackets(CLocLineSymbols& loc)
{
    CPageRecognizer& rec = *loc.m_pRecognizer;
    for (int i = 0; i < loc.m_tuplets.GetSize(); ++i) {
        const CTuplet& t = *loc.m_tuplets[i];
        if (!t.Complete() || t.m_nKind != CTuplet::kBracket)
            continue;
        // Copies are clipped to the page, leaving the tuplet's own parts as they are.
        CRect parts[2] = {t.m_leftPart, t.m_rightPart};
        for (CRect& p : parts)
            rec.ClipCRectToPage(p);
        // Walking backwards keeps the remaining indices valid when an arc is removed.
        for (int k = loc.m_arcs.GetSize() - 1; k >= 0; --k) {
            const CRect& r = loc.m_arcs[k]->m_rect;
            const long long nArea = static_cast<long long>(Area(r));
            if (nArea <= 0)
                continue;
            for (const CRect& p : parts) {
                // One part alone must cover half of the arc; the two overlaps are not added. For
                // an arc of area 200, 100 shared pixels are enough.
                if (static_cast<long long>(OverlapArea(p, r)) * 1000 / nArea >= 500) {
                    // The array holds bare pointers, so the arc is freed before its slot is
                    // removed. The loop must stop here, because r refers to the deleted arc.
                    delete loc.m_arcs[k];
                    loc.m_arcs.RemoveAt(k);
                    break;
                }
            }
        }
    }
}

// Decides whether entry i gives way to another tuplet of the same stave and side. Brackets yield
// to brackets, beams also to brackets and unconfirmed ones, and arcs to all of these and to beams.
bool IsTupletDuplicate(const CTupletArray& tuplets, int i)
{
    const CTuplet& a = *tuplets[i];
    const int k = a.m_nKind;
    if (k != CTuplet::kBracket && k != CTuplet::kBeam && k != CTuplet::kArc)
        return false;
    for (int j = 0; j < tuplets.GetSize(); ++j) {
        if (j == i)
            continue;
        const CTuplet& b = *tuplets[j];
        if (b.m_nStave != a.m_nStave || b.m_nSide != a.m_nSide)
            continue;
        const int kb = b.m_nKind;
        bool bConsider = false;
        // Among equals only an earlier entry counts. Without j < i, two copies would each rule out
        // the other and neither would be emitted.
        if (k == CTuplet::kBeam)
            bConsider = kb == CTuplet::kBracket || kb == CTuplet::kUnconfirmed || (kb == CTuplet::kBeam && j < i);
        else if (k == CTuplet::kBracket)
            bConsider = kb == CTuplet::kBracket && j < i;
        else
            bConsider = kb == CTuplet::kBracket || kb == CTuplet::kBeam || kb == CTuplet::kUnconfirmed ||
                        (kb == CTuplet::kArc && j < i);
        if (!bConsider)
            continue;
        // Two number rectangles are the better evidence, as neighbouring tuplets can overlap in
        // their outlines while their numbers stand apart. The whole rectangles are compared only
        // if a number rectangle is empty.
        if (a.m_numberRect.IsRectEmpty() || b.m_numberRect.IsRectEmpty()) {
            if (a.Intersects(b.m_rect))
                return true;
        } else if (OverlapArea(a.m_numberRect, b.m_numberRect) > 0) {
            return true;
        }
    }
    return false;
}

namespace tupletwork {

bool OnOctaveLine(CPageRecognizer& rec, const CTuplet& t)
{
    // An 8 lying on an octave line is the octave sign's own figure and not a tuplet number.
    return t.m_nNumber == 8 && rec.OverlapsOctaveLine(t.m_numberRect);
}

} // namespace tupletwork

bool IsTupletEmittable(CPageRecognizer& rec, const CTupletArray& tuplets, int i)
{
    const CTuplet& t = *tuplets[i];
    if (!t.Complete() || t.m_nKind == CTuplet::kUnconfirmed || OnOctaveLine(rec, t))
        return false;
    if (IsTupletDuplicate(tuplets, i))
        return false;
    // A tuplet that hits a long pedal is held back; without pedal data this test is passed.
    return !rec.m_pLongPedals || !rec.HitsLongPedal(t.m_rect);
}

void EmitTuplet(CPageRecognizer& rec, const CTuplet& t, CRecogPageResult& result, int nSlot)
{
    // A stave the cursor cannot reach would leave the tuplet on the stave before.
    if (OnOctaveLine(rec, t) || !result.SeekMeasure(nSlot, t.m_nStave))
        return;
    CRect r = t.m_rect;
    const auto m = MeasuresOf(rec, t.m_nStave);
    const int nHalf = m.H / 2;
    // The bottom edge moves by half of H: outwards for sides below 1, inwards for side 1. With H =
    // 10, a bottom of 200 becomes 205 or 195.
    if (t.m_nSide < 1) {
        r.bottom += nHalf;
    } else {
        // A reversed rectangle is put in order first, so that the lower edge is the one that
        // moves.
        if (r.top > r.bottom)
            std::swap(r.top, r.bottom);
        r.bottom -= nHalf;
    }
    result.AddTuplet(nSlot, r, t.m_nNumber);
}

} // namespace bv
