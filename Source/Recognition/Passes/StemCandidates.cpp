/*
 * Finds narrow upright strokes on the run-length page around a stave and hands them over as stem
 * candidates and thick strokes. Run scans the three zones column by column from the right; a
 * possible left edge is grown into a stroke, measured for width, checked against the neighbouring
 * staves and cut free of guitar and clef items before it is merged into the sorted list. Stroke
 * edges are inclusive, unlike those of CRect. A narrow and a wide finder share the profile buffers
 * and so run one after the other, and strokes gather over several scans until the stave changes or
 * Reset is called.
 */
#include "StemCandidates.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocMgr.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace strokefind {

// The piece of column x holding row y: 0 with the black run [start, end),
// 1 with the white gap [start, end) (bounded by the page's edges).
int StrokeColumnPiece(const CRleImage& page, int x, int y, int& start, int& end)
{
    const int height = page.Height();
    const std::int16_t* record = page.ColumnRuns(x);
    if (!record) {
        start = 0;
        end = height;
        return 1;
    }
    // The first word is the record's length in 16-bit words, 8 of them header: a value of 12
    // leaves 4 words and so 2 runs of start and end.
    const int pairs = (std::uint16_t(record[0]) - 8) / 2;
    const std::int16_t* p = record + 8;
    int previousEnd = 0;
    for (int i = 0; i < pairs; ++i) {
        const int s = p[2 * i], e = std::min<int>(p[2 * i + 1], height);
        // This relies on runs sorted downwards. With runs 10 to 20 and 30 to 40, row 25 lies
        // before the second start and gets the gap 20 to 30, while row 35 gets the run itself.
        if (y < s) {
            start = previousEnd;
            end = s;
            return 1;
        }
        if (y < e) {
            start = s;
            end = e;
            return 0;
        }
        previousEnd = e;
    }
    start = previousEnd;
    end = height;
    return 1;
}

// Top and bottom line of a stave at column x; false without lines.
bool StrokeStaveLinesAt(const StaveRecord& stave, int x, int& top, int& bottom)
{
    return StaveEdgesAt(stave, x, top, bottom);
}

int StrokeHeight(const StrokeRect& s)
{
    return s.bottom - s.top + 1;
}

bool StrokesOverlap(const StrokeRect& a, const StrokeRect& b)
{
    // Edges are inclusive here, so two strokes that share just one column and one row already
    // overlap.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool StrokeInside(const StrokeRect& in, const StrokeRect& out)
{
    return in.left >= out.left && in.right <= out.right && in.top >= out.top && in.bottom <= out.bottom;
}

// Descending order by (left, top).
bool StrokeGreater(const StrokeRect& a, const StrokeRect& b)
{
    // This order puts the rightmost stroke first, which matches the right-to-left scan, so new
    // strokes mostly belong near the end of the list.
    return a.left != b.left ? a.left > b.left : a.top > b.top;
}

} // namespace strokefind
using namespace strokefind;

int NarrowStrokeWidth(int nLineThickness)
{
    // The floor of 6 holds for every thickness below 20: 15 gives int(5 * 1.3) = 6, 20 gives 7 and
    // 25 gives 9.
    return std::max(6, int((nLineThickness / 5 + 2) * 1.3));
}

CStemCandidateFinder::CStemCandidateFinder(CRleImage* pRunPage, StaveList*** ppStaveLink,
                                           CPageRecognizer* pRecognizer)
    : m_pRunPage(pRunPage), m_ppStaveLink(ppStaveLink), m_pRecognizer(pRecognizer)
{
}

void CStemCandidateFinder::SetStave(int nIndex)
{
    // The same index keeps the strokes, so a stave can be scanned in several calls that add to one
    // list; another index empties it.
    if (nIndex == m_nStave)
        return;
    m_nStave = std::int16_t(nIndex);
    m_nStrokes = 0;
}

void CStemCandidateFinder::SetItemLists(const CLocMgr* pGuitar, const CLocMgr* pClefs)
{
    m_pGuitar = pGuitar;
    m_pClefs = pClefs;
}

void CStemCandidateFinder::Reset()
{
    m_nStrokes = 0;
}

int CStemCandidateFinder::Run(const StaveRecord* pAbove, const StaveRecord& stave, const StaveRecord* pBelow,
                              std::int16_t* pProfile, std::int16_t* pProfile2, const ZoneRecord& zones,
                              int nMaxWidth)
{
    // The staves and buffers are kept as bare pointers for the helpers, so they must stay valid
    // until the scan ends. Both buffers are overwritten.
    m_pAbove = pAbove;
    m_pCurrent = &stave;
    m_pBelow = pBelow;
    m_pProfile = pProfile;
    m_pProfile2 = pProfile2;
    m_zones = zones;
    const int a = stave.w[kSwSpacing];
    m_nRise = std::int16_t(int(0.4 * a));
    m_nGap = std::int16_t(int(0.3 * a));
    m_nExtraColumns = 4;
    m_nMaxWidth = std::int16_t(nMaxWidth == -1 ? NarrowStrokeWidth(stave.w[kSwColumnBlack]) : nMaxWidth);
    // StrokeAt follows a column beyond the zone's rows, so a stroke crossing from one zone into
    // the next can be met twice; AddStroke then merges the two finds.
    ScanZone(zones.upper);
    ScanZone(zones.stave);
    ScanZone(zones.lower);
    return 1;
}

void CStemCandidateFinder::ScanZone(const ShortRect& rawZone)
{
    ShortRect zone;
    if (!m_pRunPage || !ClipRectToPage16(m_pRunPage->Info(), zone, rawZone))
        return;
    std::int16_t lo, hi, mean;
    m_pRunPage->ColumnProfile(zone, &lo, &hi, &mean, m_pProfile, m_pRunPage->m_pColumnRuns, nullptr);
    // A start needs a column with more than m_nRise black rows, so a zone whose fullest column has
    // fewer holds none.
    if (hi < m_nRise)
        return;
    const int left = zone.left;
    auto P = [&](int x) { return int(m_pProfile[x - left]); };
    for (int x = zone.right - 1; x >= left; --x) {
        // A stroke starts where the black count jumps from one column to the next: with a rise of
        // 8, counts of 3 and 25 mark the second column. The zone's first two columns also pass on
        // their own count, because a stroke at the zone's edge has no emptier column before it.
        const bool start = (x > left && P(x) - P(x - 1) > m_nRise) || (x <= left + 1 && P(x) > m_nRise);
        if (!start)
            continue;
        int y = zone.top;
        while (y < zone.bottom)
            y = std::max(TakeStrokeAt(x, y, m_nGap), y + 1);
    }
}

// Returns the row to go on from, whether or not a stroke was stored. That row comes from the first
// column's extent, before the stroke is widened, and after a failed StrokeAt from its top value.
int CStemCandidateFinder::TakeStrokeAt(int x, int y, int nGap)
{
    int top = 0, bottom = 0;
    if (!StrokeAt(x, y, nGap, top, bottom))
        return std::max(top, y + 1);
    StrokeRect s{std::int16_t(x), std::int16_t(top), std::int16_t(x), std::int16_t(bottom)};
    const int next = bottom + 2;
    if (!ExtendAcross(s, nGap))
        return next;
    const int fit = FitWidth(s);
    if (fit < 0 && nGap > 0) {
        // Too wide: once more from the first extent without gap bridging.
        TakeStrokeAt(x, y, 0);
        return next;
    }
    if (fit <= 0)
        return next;
    if (!BelongsToStave(s))
        return next;
    if (!TrimByItems(s, m_pGuitar) || !TrimByItems(s, m_pClefs))
        return next;
    AddStroke(s);
    return next;
}

// Joins the black runs of one column over white gaps of up to nGap rows: runs 10 to 30 and 34 to
// 60 with a gap of 6 give rows 10 to 59, with a gap of 0 only 10 to 29. A gap that reaches the
// page's edge is never bridged. On failure nTop holds the row to continue from and nBottom is not
// set.
bool CStemCandidateFinder::StrokeAt(int x, int y, int nGap, int& nTop, int& nBottom) const
{
    const CRleImage& page = *m_pRunPage;
    const int height = page.Height();
    int s = 0, e = 0;
    const int kind = StrokeColumnPiece(page, x, y, s, e);
    if (kind == 1 && e - s > nGap) {
        nTop = e;
        return false;
    }
    int top = kind == 0 ? s : height, bottomEnd = kind == 0 ? e : 0;
    // Upwards over black runs and short gaps.
    for (int cur = s; cur > 0;) {
        int ps = 0, pe = 0;
        if (StrokeColumnPiece(page, x, cur - 1, ps, pe) == 0) {
            top = std::min(top, ps);
            bottomEnd = std::max(bottomEnd, pe);
        } else if (pe - ps > nGap || ps == 0) {
            break;
        }
        cur = ps;
    }
    // Downwards.
    for (int cur = e; cur < height;) {
        int ps = 0, pe = 0;
        if (StrokeColumnPiece(page, x, cur, ps, pe) == 0) {
            top = std::min(top, ps);
            bottomEnd = std::max(bottomEnd, pe);
        } else if (pe - ps > nGap || pe >= height) {
            break;
        }
        cur = pe;
    }
    if (bottomEnd <= top) {
        // Nothing there: stepped over by two rows.
        nTop = y + 2;
        return false;
    }
    nTop = top;
    nBottom = bottomEnd - 1;
    return true;
}

bool CStemCandidateFinder::ExtendAcross(StrokeRect& s, int nGap) const
{
    const int a = m_pCurrent->w[kSwSpacing];
    int top = s.top, bottom = s.bottom;
    const int last = std::min(s.left + m_nExtraColumns, m_pRunPage->Width() - 1);
    for (int c = s.left; c <= last; ++c) {
        // The middle is taken anew from the extent so far, so a slightly leaning stroke can be
        // followed into the next columns.
        const int middle = (top + bottom) / 2;
        int t = 0, b = 0;
        if (!StrokeAt(c, middle, nGap, t, b))
            continue;
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
    s.top = std::int16_t(top);
    s.bottom = std::int16_t(bottom);
    // With inclusive edges the stroke needs at least a + 2 rows: for a spacing of 20, rows 10 to
    // 30 fail and 10 to 31 pass.
    return bottom - top > a;
}

int CStemCandidateFinder::FitWidth(StrokeRect& s) const
{
    const CRleImage& page = *m_pRunPage;
    const int zoneRight = std::min<int>(m_zones.stave.right, page.Width());
    int right = zoneRight - 1;
    if (s.left < zoneRight) {
        const ShortRect rows{s.left, s.top, std::int16_t(zoneRight), std::int16_t(s.bottom + 1)};
        // The column profile of the rows as ColumnProfile counts it, but
        // only up to the first fall: each column is counted when the search
        // reaches it. Rows the page does not hold count nothing (the buffer
        // still holds another stroke's counts then).
        const bool bCounted = page.HoldsRect(rows);
        int nCounted = 0;
        auto profile = [&](int c) {
            if (!bCounted)
                return 0;
            for (; nCounted <= c; ++nCounted)
                m_pProfile2[nCounted] = CRleImage::CountBlackInLine(
                    rows.top, rows.bottom, page.ColumnRuns(rows.left + nCounted, page.m_pColumnRuns));
            return int(m_pProfile2[c]);
        };
        const int n = zoneRight - s.left;
        // The right edge is the first column from which the count falls by the rise within m_nStep
        // columns. With a step of 1 and a rise of 8, counts 40, 41, 39, 4 put it at offset 2.
        // Without such a fall it stays at the zone's end.
        for (int c = 0; c + m_nStep < n; ++c) {
            if (profile(c) - profile(c + m_nStep) >= m_nRise) {
                right = s.left + c;
                break;
            }
        }
    }
    int left = s.left;
    while (left > 0) {
        int ps = 0, pe = 0;
        if (StrokeColumnPiece(page, left - 1, s.top, ps, pe) != 0 || ps > s.top || pe - 1 < s.bottom)
            break;
        --left;
    }
    s.left = std::int16_t(left);
    s.right = std::int16_t(right);
    // Both edges are columns of the stroke: a stem one pixel wide has
    // left == right.
    if (left > right)
        return 0;
    // A limit of 6 allows 6 columns, as the difference of inclusive edges is then 5. The result -1
    // means too wide and lets the caller try again without bridging.
    return right - left < m_nMaxWidth ? 1 : -1;
}

bool CStemCandidateFinder::BelongsToStave(const StrokeRect& s) const
{
    const int x = (s.left + s.right) / 2;
    int lineTop = 0, lineBottom = 0;
    if (!StrokeStaveLinesAt(*m_pCurrent, x, lineTop, lineBottom))
        return false;
    int b;
    if (s.bottom < lineTop) {
        b = lineTop - s.bottom;
    } else if (s.bottom > lineBottom) {
        b = s.top >= lineTop ? s.top - lineBottom : std::min(s.bottom - lineBottom, lineTop - s.top);
    } else {
        if (s.top >= lineTop)
            return true;
        b = lineTop - s.bottom;
    }
    int e = 1000, f = 1000;
    int t = 0, bt = 0;
    if (m_pAbove && StrokeStaveLinesAt(*m_pAbove, x, t, bt))
        e = s.top > t ? s.top - bt : t - s.top;
    if (m_pBelow && StrokeStaveLinesAt(*m_pBelow, x, t, bt))
        f = s.bottom < bt ? t - s.bottom : s.bottom - bt;
    // A tie goes to the current stave. With its top line at 100 and the upper stave's bottom line
    // at 60, rows 70 to 90 give 10 against 10 and stay; rows 68 to 88 give 8 against 12 and are
    // refused.
    return std::min(e, f) >= b;
}

bool CStemCandidateFinder::TrimByItems(StrokeRect& s, const CLocMgr* pItems) const
{
    const int a = m_pCurrent->w[kSwSpacing];
    // 1 trimmed, 0 skipped, -1 rejected; item edges inclusive.
    auto trim = [&s](int left, int top, int right, int bottom) {
        if (left <= s.left && s.right <= right && top <= s.top && s.bottom <= bottom)
            return -1;
        const bool coversLeft = left <= s.left && s.left <= right;
        const bool coversRight = left <= s.right && s.right <= right;
        if (!coversLeft && !coversRight)
            return 0;
        const bool bottomIn = top <= s.bottom && s.bottom <= bottom;
        const bool topIn = top <= s.top && s.top <= bottom;
        if (bottomIn) {
            s.bottom = std::int16_t(top - 1);
            return 1;
        }
        if (topIn) {
            s.top = std::int16_t(bottom + 1);
            return 1;
        }
        // An item across the middle leaves the longer piece, and the lower one if both are equal:
        // rows 50 to 120 with an item on 70 to 80 keep 81 to 120.
        if (s.top < top && s.bottom > bottom) {
            const int above = top - s.top, below = s.bottom - bottom;
            if (above > below)
                s.bottom = std::int16_t(top - 1);
            else
                s.top = std::int16_t(bottom + 1);
            return 1;
        }
        return 0;
    };
    bool done = false;
    const int count = pItems ? pItems->GetCount() : 0;
    // Only the first item that cuts the stroke counts, and the pedal and dynamics check is then
    // left out. The minus 1 turns the exclusive edges of CRect into inclusive ones.
    for (int i = 0; i < count && !done; ++i) {
        const CRect& r = pItems->GetItem(i).rect;
        const int k = trim(r.left, r.top, r.right - 1, r.bottom - 1);
        if (k < 0)
            return false;
        done = k > 0;
    }
    if (!done && m_pRecognizer && m_pRecognizer->m_pPedalPed) {
        CRect r(s.left, s.top, s.right + 1, s.bottom + 1);
        if (m_pRecognizer->OverlapsDynamicOrPedal(r) && trim(r.left, r.top, r.right - 1, r.bottom - 1) < 0)
            return false;
    }
    return s.bottom - s.top > a;
}

void CStemCandidateFinder::InsertAt(int i, const StrokeRect& s)
{
    std::copy_backward(m_strokes + i, m_strokes + m_nStrokes, m_strokes + m_nStrokes + 1);
    m_strokes[i] = s;
    ++m_nStrokes;
}

void CStemCandidateFinder::RemoveAt(int i)
{
    std::copy(m_strokes + i + 1, m_strokes + m_nStrokes, m_strokes + i);
    --m_nStrokes;
}

void CStemCandidateFinder::AddStroke(const StrokeRect& s)
{
    if (m_nStrokes >= kMaxStrokes)
        return;
    for (int i = m_nStrokes - 1; i >= 0; --i)
        if (MergeStroke(i, s))
            return;
    // Goes after the last stroke that is greater, or to the front if there is none: into lefts 90,
    // 70, 40 a stroke at 50 is placed at index 2.
    int at = 0;
    for (int i = m_nStrokes - 1; i >= 0; --i) {
        if (StrokeGreater(m_strokes[i], s)) {
            at = i + 1;
            break;
        }
    }
    InsertAt(at, s);
}

bool CStemCandidateFinder::MergeStroke(int i, const StrokeRect& n)
{
    StrokeRect& s = m_strokes[i];
    if (!StrokesOverlap(s, n))
        return false;
    // H is a double so that the quotients keep their fractions. Rows 10 to 109 and 15 to 115 have
    // H 101 and differ by 5 and 6, well under a fifth, so they merge into 10 to 115.
    const double H = std::max(StrokeHeight(s), StrokeHeight(n));
    if (std::abs(s.bottom - n.bottom) / H < 0.2 && std::abs(s.top - n.top) / H < 0.2) {
        const StrokeRect old = s;
        StrokeRect u{std::min(s.left, n.left), std::min(s.top, n.top), std::max(s.right, n.right),
                     std::max(s.bottom, n.bottom)};
        if (u.left == old.left) {
            s = u;
            return true;
        }
        // The left moved: placed again in the descending order.
        RemoveAt(i);
        int at = 0;
        for (int k = m_nStrokes - 1; k >= 0; --k) {
            if (StrokeGreater(m_strokes[k], u)) {
                at = k + 1;
                break;
            }
        }
        InsertAt(at, u);
        return true;
    }
    // Overlapping pieces of different height merge only if their columns agree to within one
    // pixel; the stored left and right then stay, which keeps the order by left.
    if (std::abs(s.left - n.left) <= 1 && std::abs(s.right - n.right) <= 1) {
        s.top = std::min(s.top, n.top);
        s.bottom = std::max(s.bottom, n.bottom);
        return true;
    }
    return false;
}

void CStemCandidateFinder::RemoveContained()
{
    int i = 0;
    while (i + 1 < m_nStrokes) {
        // Only neighbours in the list are compared, and i stays put after a removal so that the
        // new neighbour is tested too. Of two equal strokes the first one goes.
        if (StrokeInside(m_strokes[i], m_strokes[i + 1]))
            RemoveAt(i);
        else if (StrokeInside(m_strokes[i + 1], m_strokes[i]))
            RemoveAt(i + 1);
        else
            ++i;
    }
}

// The stave's share of both finders: the wide strokes become thick strokes,
// the narrow ones stem candidates.
void CLocStave::TakeStrokes(const CStemCandidateFinder& narrow, const CStemCandidateFinder& wide)
{
    if (!Record())
        throw CLocExc_BadStaveParams();
    for (int i = 0; i < wide.StrokeCount() && m_nStrokes < kStaveStrokes; ++i) {
        const StrokeRect& s = wide.Stroke(i);
        const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
        if (s.right - s.left > 0 && s.bottom - s.top > 0)
            m_strokes[m_nStrokes++] = RectXYWH{s.left, s.top, w, h};
    }
    for (int i = 0; i < narrow.StrokeCount(); ++i) {
        const StrokeRect& s = narrow.Stroke(i);
        if (s.right < s.left || s.bottom < s.top)
            continue;
        // Too many wide strokes are simply left out above, but too many stems throw; the stems
        // added before that stay in the stave.
        if (m_nStems >= kStaveStems - 1)
            throw CLocExc_NoEmptyStem();
        CLocStem stem(m_pRecognizer);
        stem.m_stemRect = CRect(s.left, s.top, s.right + 1, s.bottom + 1);
        AddStemSorted(stem);
    }
}

void CPageRecognizer::ScanMeasureStrokes(int i, const StaveRecord* pAbove, const StaveRecord& stave,
                                         const StaveRecord* pBelow, ColumnRunWork& work, const ZoneRecord& zones)
{
    ScanMeasureStrokes(i, pAbove, stave, pBelow, work.profile, work.itemProfile, zones,
                       NarrowStrokeWidth(stave.w[kSwColumnBlack]) + 2);
}

void CPageRecognizer::ScanMeasureStrokes(int i, const StaveRecord* pAbove, const StaveRecord& stave,
                                         const StaveRecord* pBelow, std::int16_t* pProfile, std::int16_t* pProfile2,
                                         const ZoneRecord& zones, int nWideWidth)
{
    if (!m_pNarrowStrokes || !m_pWideStrokes)
        return;
    // Stave and item lists have to be set before Run, which uses them while scanning. The narrow
    // finder gets -1 and so works out its own limit from the stave.
    m_pNarrowStrokes->SetStave(i);
    m_pNarrowStrokes->SetItemLists(m_pGuitar.get(), m_pClefs.get());
    m_pNarrowStrokes->Run(pAbove, stave, pBelow, pProfile, pProfile2, zones, -1);
    m_pWideStrokes->SetStave(i);
    m_pWideStrokes->SetItemLists(m_pGuitar.get(), m_pClefs.get());
    m_pWideStrokes->Run(pAbove, stave, pBelow, pProfile, pProfile2, zones, nWideWidth);
}

void CPageRecognizer::HandStrokesToStave(int i)
{
    if (!m_pNarrowStrokes || !m_pWideStrokes)
        return;
    // Done only at the handover, when the strokes of all scans are in the list. The finders keep
    // their strokes afterwards, so a second call without a new stave or Reset would add them
    // again.
    m_pNarrowStrokes->RemoveContained();
    m_pWideStrokes->RemoveContained();
    GetStave(i).TakeStrokes(*m_pNarrowStrokes, *m_pWideStrokes);
}

} // namespace bv
