// Beam lines, the beam records of the page and the runs of a beam's stems.
#include "Recognition/Recognizers/Beams/BeamRecords.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bv {

// --- beam line ---------------------------------------------------------------------

void BeamLine::Clear()
{
    valid = 0;
    start = CPoint(0, 0);
    end = CPoint(0, 0);
    thickness = 0;
    beamCount = 0;
    slope = 0.0;
    offset = 0.0;
}

// The height of the line through the point, rounded to a pixel by adding 0.5 before the cut to
// int. With point (100, 50) and slope 0.25, x 110 gives 2.5 + 0.5 = 3, so y is 53.
int LineYAt(int x, const CPoint& point, double dSlope)
{
    return point.y + int(double(x - point.x) * dSlope + 0.5);
}

// Measured straight down the column of p, not at right angles to the line. For the line through
// (100, 50) with slope 0.25, the point (110, 60) is |53 - 60| = 7 away.
int LineDistance(const CPoint& p, const CPoint& q, double dSlope)
{
    return std::abs(LineYAt(p.x, q, dSlope) - p.y);
}

// Uses start and slope only, so after an end has been moved by hand the slope must be updated
// before this is asked.
int BeamLine::YAt(int x) const
{
    return LineYAt(x, start, slope);
}

void BeamLine::SetSpan(int nX0, int nX1)
{
    // An end whose x stays the same keeps its own y, which need not lie exactly on the sloped
    // line. Both heights are worked out before start is overwritten, since YAt measures from
    // start.
    const int y0 = nX0 == start.x ? start.y : YAt(nX0);
    const int y1 = nX1 == end.x ? end.y : YAt(nX1);
    start = CPoint(nX0, y0);
    end = CPoint(nX1, y1);
}

void BeamLine::UpdateSlope()
{
    // A line without width keeps its old slope; dividing would fail.
    if (end.x != start.x)
        slope = double(end.y - start.y) / double(end.x - start.x);
}

void BeamLine::Normalize()
{
    // Swapping the ends leaves the slope valid, as both differences change sign.
    if (end.x < start.x)
        std::swap(start, end);
    // A negative thickness means the y values mark the lower edge. They move up to the top edge,
    // not past the page top: y 20 with thickness -6 becomes y 14 with thickness 6.
    if (thickness < 0) {
        const int t = -thickness;
        start.y = std::max<LONG>(start.y - t, 0);
        end.y = std::max<LONG>(end.y - t, 0);
        thickness = t;
    }
}

void BeamLine::RecountBeams(const CStaveParams& params)
{
    const int b = params.m_nBeamThickness;
    // Without a known beam thickness there is nothing to compare with.
    if (!valid || beamCount < 2 || thickness == 0 || b <= 0)
        return;
    // The thickness is the mean per beam, so this is the total ink. It is compared with what the
    // count would need at the stave's usual thickness b, with half a beam of tolerance. With b 8,
    // two beams of 5 give 10, and 10 + 4 < 16 makes it one beam; two of 11 give 22, and 22 - 4 >
    // 16 makes it three.
    const int t = beamCount * std::abs(thickness);
    int n = beamCount;
    if (t + b / 2 < beamCount * b)
        n = beamCount - 1;
    else if (t - b / 2 > beamCount * b)
        n = beamCount + 1;
    if (n == beamCount)
        return;
    beamCount = n;
    // Spreads the same total over the new count, rounded: 22 over three beams gives (22 + 1) / 3 =
    // 7. The count moves by one at most and started at 2 or more, so n is never 0.
    thickness = (t + n / 2) / n;
}

// Averages slope and offset weighted by length, leaving the ends alone. Lengths 30 and 10 give w
// 0.75, so slopes 0.2 and 0.4 blend to 0.25. A line of length 0 has no say; if both are 0 this
// line keeps its values. The return value is the summed length when both have one, otherwise the
// other line's length.
int BeamLine::BlendSlope(const BeamLine& other)
{
    const int L = std::abs(end.x - start.x);
    const int L2 = std::abs(other.end.x - other.start.x);
    double w;
    if (L2 == 0)
        w = 1.0;
    else if (L == 0)
        w = 0.0;
    else
        w = double(L) / double(L + L2);
    slope = w * slope + (1.0 - w) * other.slope;
    offset = w * offset + (1.0 - w) * other.offset;
    return L > 0 && L2 > 0 ? L + L2 : L2;
}

// --- beam record -------------------------------------------------------------------

CLocBeamPage::CLocBeamPage(CPageRecognizer* pRecognizer) : m_head(pRecognizer)
{
    Reset();
}

void CLocBeamPage::Reset()
{
    // The head line is not touched here; only the stems and the fields around them are reset.
    m_nStems = 0;
    m_nSavedStems = 0;
    m_nMark = -1;
    for (BeamStemEntry& e : m_stems)
        e = BeamStemEntry();
    // With both factors nonzero AddStem takes stems of any stave; setting one to 0 turns its stave
    // check on.
    m_staveFactors[0] = m_staveFactors[1] = 1;
    m_pChunk = nullptr;
}

void CLocBeamPage::Refit()
{
    m_head.UpdateSlope();
}

// Returns the new entry's index, or -1 when the record is full or the stave is refused. It does
// not look for duplicates; callers that need that ask HasStem first, as MergeStems does.
int CLocBeamPage::AddStem(int nStave, int nStem, int nEnd)
{
    if (m_nStems >= kBeamStems)
        return -1;
    if (m_nStems > 0 && (m_staveFactors[0] == 0 || m_staveFactors[1] == 0)) {
        // Finds the lowest and highest stave so far and one between them. Stems added on staves 1,
        // 2, 3 end with lo 1, mid 2, hi 3, and a stem on stave 4 is then refused as outside the
        // three.
        int lo = m_stems[0].stave, mid = lo, hi = lo;
        for (int i = 1; i < m_nStems; ++i) {
            const int v = m_stems[i].stave;
            if (v < lo) {
                lo = v;
            } else if (v > hi) {
                mid = hi;
                hi = v;
            } else if (lo < v && v < hi) {
                mid = v;
            }
        }
        if (lo < mid && mid < hi && (nStave < lo || nStave > hi))
            return -1;
        // A zero first factor is stricter: only stems of the middle stave may still join.
        if (nStave != mid && m_staveFactors[0] == 0)
            return -1;
    }
    BeamStemEntry& e = m_stems[m_nStems];
    e.stave = nStave;
    e.stem = nStem;
    e.end = nEnd;
    // The slot may have held a removed stem, and RemoveStemAt resets only its stave and stem
    // numbers.
    e.managerValue = 0;
    e.managerFlag = 0;
    return m_nStems++;
}

void CLocBeamPage::MergeStems(const CLocBeamPage& other)
{
    // Stops when the record is full. A stem already present keeps its own end, even if the other
    // beam has it with a different one.
    for (int i = 0; i < other.m_nStems && m_nStems < kBeamStems; ++i) {
        const BeamStemEntry& e = other.m_stems[i];
        if (!HasStem(e.stave, e.stem))
            AddStem(e.stave, e.stem, e.end);
    }
}

void CLocBeamPage::RemoveStemAt(int i)
{
    if (i < 0 || i >= m_nStems)
        throw CLocExc_BadNumStem(i);
    // Closing the gap keeps the order, but every later stem moves down one index. A loop that
    // removes while counting up must look at the same index again, and pointers from StemEntry
    // then show another stem.
    for (int k = i; k + 1 < m_nStems; ++k)
        m_stems[k] = m_stems[k + 1];
    --m_nStems;
    m_stems[m_nStems].stave = -1;
    m_stems[m_nStems].stem = -1;
}

BeamStemEntry* CLocBeamPage::StemEntry(int i)
{
    if (i < 0 || i >= m_nStems)
        throw CLocExc_BadNumStem(i);
    return &m_stems[i];
}

void CLocBeamPage::SetStem(int i, int nStave, int nStem, int nEnd)
{
    BeamStemEntry* e = StemEntry(i);
    e->stave = nStave;
    e->stem = nStem;
    e->end = nEnd;
}

void CLocBeamPage::GetStem(int i, int* pStave, int* pStem, int* pEnd) const
{
    if (i < 0 || i >= m_nStems)
        throw CLocExc_BadNumStem(i);
    *pStave = m_stems[i].stave;
    *pStem = m_stems[i].stem;
    *pEnd = m_stems[i].end;
}

CLocStem& CLocBeamPage::StemAt(int i) const
{
    // The index is not checked here, unlike in GetStem; it must be below m_nStems, and the head
    // must have a recognizer.
    return m_head.pRecognizer->StemAt(m_stems[i].stave, m_stems[i].stem);
}

int CLocBeamPage::FindStem(int nStave, int nStem, int nEnd) const
{
    for (int i = 0; i < m_nStems; ++i)
        if (m_stems[i].stave == nStave && m_stems[i].stem == nStem && m_stems[i].end == nEnd)
            return i;
    return -1;
}

// Ignores the end, so it asks whether the stem is in the beam at all; FindStem wants the same end
// too.
int CLocBeamPage::HasStem(int nStave, int nStem) const
{
    for (int i = 0; i < m_nStems; ++i)
        if (m_stems[i].stave == nStave && m_stems[i].stem == nStem)
            return 1;
    return 0;
}

void CLocBeamPage::SortStems()
{
    struct Key
    {
        int stave, stem, end;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(m_nStems));
    for (int i = 0; i < m_nStems; ++i)
        keys.push_back({m_stems[i].stave, m_stems[i].stem, m_stems[i].end});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // Staves ascend, but stem numbers descend within a stave: (1,3), (0,2), (1,7) becomes
        // (0,2), (1,7), (1,3).
        return a.stave != b.stave ? a.stave < b.stave : a.stem > b.stem;
    });
    for (int i = 0; i < m_nStems; ++i) {
        m_stems[i].stave = keys[std::size_t(i)].stave;
        m_stems[i].stem = keys[std::size_t(i)].stem;
        m_stems[i].end = keys[std::size_t(i)].end;
    }
}

void CLocBeamPage::DominantStave(int* pStave, int* pLower) const
{
    if (m_nStems <= 0)
        throw CLocExc_NoStemsInBeam();
    int nBest = m_stems[0].stave, nBestCount = 0, nLower = 0;
    for (int i = 0; i < m_nStems; ++i) {
        if (m_stems[i].end == 1)
            ++nLower;
        int c = 0;
        for (int k = 0; k < m_nStems; ++k)
            if (m_stems[k].stave == m_stems[i].stave)
                ++c;
        // Strictly greater, so in a tie the stave met first wins: staves 0, 1, 1, 0 give 0. The
        // lower flag is set when at least half of the stems have end 1, so two of four are enough.
        if (c > nBestCount) {
            nBestCount = c;
            nBest = m_stems[i].stave;
        }
    }
    *pStave = nBest;
    *pLower = 2 * nLower >= m_nStems ? 1 : 0;
}

int CLocBeamPage::StaveOfBeam() const
{
    const CPageRecognizer* pRec = m_head.pRecognizer;
    const int nStaves = pRec ? pRec->StaveCount() : 0;
    if (nStaves == 1)
        return 0;
    if (nStaves <= 0)
        return -1;
    // Starts from the head line; the + 1 gives even a level line a height of 1, as the right and
    // bottom edges are exclusive. The stems then widen the box.
    CRect r(std::min(m_head.start.x, m_head.end.x), std::min(m_head.start.y, m_head.end.y),
            std::max(m_head.start.x, m_head.end.x) + 1, std::max(m_head.start.y, m_head.end.y) + 1);
    for (int i = 0; i < m_nStems; ++i) {
        const CRect& s = StemAt(i).m_stemRect;
        r = CRect(std::min(r.left, s.left), std::min(r.top, s.top), std::max(r.right, s.right),
                  std::max(r.bottom, s.bottom));
    }
    const int nHeight = r.Height();
    if (nHeight <= 0 || r.Width() <= 0)
        return -1;
    const int cx = (r.left + r.right) / 2;
    for (int l = 0; l < nStaves; ++l) {
        const int y = pRec->GapBelowStave(l, cx);
        // The staves are tried from the top. A gap at or under the box's bottom puts the whole box
        // with stave l; one at or above its top means trying the next stave.
        if (y >= r.bottom)
            return l;
        if (y > r.top) {
            // The gap cuts the box, so the share above it decides, in thousandths. For a box from
            // 100 to 200, a gap at 170 gives 700 and stave l, one at 130 gives 300 and the stave
            // below, and one at 150 gives 500, too even to call, so -1. The 64-bit product cannot
            // overflow.
            const int nAbove = int(std::int64_t(y - r.top) * 1000 / nHeight);
            if (nAbove >= 650)
                return l;
            if (nAbove > 350)
                return -1;
            return l + 1;
        }
    }
    return -1;
}

// --- runs of a beam's stems --------------------------------------------------------

BeamStemRun::BeamStemRun(const CLocBeamPage* pBeam, int nSide)
    : m_pBeam(pBeam), m_nSide(nSide), m_pStems(std::make_shared<std::vector<const CLocStem*>>())
{
    // A beam with fewer than two stems has no runs: the list stays empty and the object stands at
    // its end at once.
    if (pBeam && pBeam->m_nStems >= 2 && pBeam->m_head.pRecognizer) {
        const CPageRecognizer& rec = *pBeam->m_head.pRecognizer;
        for (int i = 0; i < pBeam->m_nStems; ++i) {
            CLocStave* pStave = rec.StavePtr(pBeam->m_stems[i].stave);
            if (!pStave)
                continue;
            const CLocStem& stem = pStave->GetStem(pBeam->m_stems[i].stem);
            // The stem's middle is compared with the beam's height in that column. A positive side
            // keeps stems whose middle is on or under the beam, a negative one those above it, and
            // 0 keeps all. The list holds pointers, so the staves' stems must stay in place while
            // it is in use.
            const CPoint c = stem.m_stemRect.CenterPoint();
            const int y = pBeam->m_head.YAt(c.x);
            if (nSide == 0 || (nSide > 0 && c.y >= y) || (nSide < 0 && c.y < y))
                m_pStems->push_back(&stem);
        }
        std::stable_sort(m_pStems->begin(), m_pStems->end(), [](const CLocStem* a, const CLocStem* b) {
            return a->m_stemRect.left < b->m_stemRect.left;
        });
    }
    FindRun(0);
}

BeamStemRun::BeamStemRun(const BeamStemRun& other)
    : m_pBeam(other.m_pBeam), m_nSide(other.m_nSide), m_pStems(other.m_pStems)
{
    // A copy does not keep the position: it shares the stem list but stands past the last stem,
    // which makes it the end mark for a loop with != and Next.
    m_nFirst = m_nEnd = Size();
}

void BeamStemRun::Next()
{
    FindRun(m_nEnd);
}

bool BeamStemRun::operator!=(const BeamStemRun& other) const
{
    return !(m_pBeam == other.m_pBeam && m_nSide == other.m_nSide && m_nFirst == other.m_nFirst &&
             m_nEnd == other.m_nEnd);
}

// The sign of m_nSide picks the stems above or below the beam; its size is passed on to BeamSlot.
int BeamStemRun::Band(const CLocStem& stem, int nSlot, int nSide, int* pX, int* pTop, int* pBottom) const
{
    return stem.BeamSlot(nSlot, nSide, pX, pTop, pBottom, std::abs(m_nSide));
}

// Gives the same slot as FindRun derives from the sign of m_nSide, but stem by stem, so it also
// works for side 0, where both kinds are mixed.
int BeamStemRun::SlotOf(const CLocStem& stem) const
{
    const CPoint c = stem.m_stemRect.CenterPoint();
    return c.y < m_pBeam->m_head.YAt(c.x) ? 1 : 0;
}

void BeamStemRun::FindRun(int a)
{
    const int n = Size();
    // Side 0 has a single run over all stems; any later start gives the empty run at the end.
    if (m_nSide == 0) {
        m_nFirst = a == 0 ? 0 : n;
        m_nEnd = n;
        return;
    }
    const int nSlot = m_nSide < 0 ? 1 : 0;
    int x, top, bottom;
    for (int i = std::max(a, 0); i < n; ++i) {
        const CLocStem& stem = *StemAt(i);
        // A run may start at a stem with a band on either side, but goes on only while the next
        // stem has one on side 0, its left. If stems 0 to 2 are joined and stem 3 has no left
        // band, the run is [0, 3), and the next search starts at 3.
        if (!Band(stem, nSlot, 1, &x, &top, &bottom) && !Band(stem, nSlot, 0, &x, &top, &bottom))
            continue;
        int j = i + 1;
        while (j < n && Band(*StemAt(j), nSlot, 0, &x, &top, &bottom))
            ++j;
        m_nFirst = i;
        m_nEnd = j;
        return;
    }
    m_nFirst = m_nEnd = n;
}

void BeamStemRun::Segment(LineSegment& out) const
{
    // Emptied first, so each early return below leaves an empty segment for the caller.
    out = LineSegment();
    if (!m_pBeam || m_nFirst >= m_nEnd || m_nEnd > Size() || !m_pBeam->m_head.pRecognizer)
        return;
    const CPageRecognizer& rec = *m_pBeam->m_head.pRecognizer;
    const BeamLine& line = m_pBeam->m_head;
    const BeamStemEntry& middle = m_pBeam->m_stems[m_pBeam->m_nStems / 2];
    const CLocStave* pStave = rec.StavePtr(middle.stave);
    const StaveRecord* pRecord = pStave ? pStave->Record() : nullptr;
    if (!pRecord)
        return;
    const int c = pRecord->w[kSwSpacing];

    int x0, top0, bottom0;
    const CLocStem& first = *StemAt(m_nFirst);
    // A band to the left of the first stem sticks out beyond it, so the segment is drawn one stave
    // spacing further left and follows the beam's slope: with slope 0.1 and spacing 20 both edges
    // rise by about 2. Without such a band it starts at the stem's right side.
    if (Band(first, SlotOf(first), 0, &x0, &top0, &bottom0)) {
        const int rise = line.YAt(x0 - c) - line.YAt(x0);
        x0 -= c;
        top0 += rise;
        bottom0 += rise;
    } else if (!Band(first, SlotOf(first), 1, &x0, &top0, &bottom0)) {
        return;
    }
    int x1, top1, bottom1;
    const CLocStem& last = *StemAt(m_nEnd - 1);
    // The mirror case at the last stem: a band on its right lengthens the segment by one spacing,
    // otherwise it ends at the stem's left side.
    if (Band(last, SlotOf(last), 1, &x1, &top1, &bottom1)) {
        const int rise = line.YAt(x1 + c) - line.YAt(x1);
        x1 += c;
        top1 += rise;
        bottom1 += rise;
    } else if (!Band(last, SlotOf(last), 0, &x1, &top1, &bottom1)) {
        return;
    }
    // The thickness is the mean of both ends: 6 and 8 give 7. A segment that runs backwards or
    // leaves the page is dropped, and out stays empty.
    const LineSegment seg(x0, top0, x1, top1, ((bottom0 - top0) + (bottom1 - top1)) / 2);
    const RectXYWH box = seg.BoundingRect();
    if (x0 <= x1 && seg.thickness >= 0 && rec.IsRectInPage(box.left, box.top, box.width, box.height))
        out = seg;
}

} // namespace bv
