// Slanted beam search at the ends of a stem.
#include "Recognition/Recognizers/Beams/SlantedBeamSearch.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace bv {

namespace {

// Tangents of 0, 2, 4 ... 38 degrees.
constexpr double kSlopes[20] = {0,     .0349, .0699, .1051, .1405,  .1763,    .2126,     .2493,    .2867, .3249,
                                .364,  .404,  .4452, .4877, .5317,  .57735,   .624869,   .6745085, .7265425,
                                .781285};

// The half is added with the value's own sign before int() cuts towards zero, so 2.5 gives 3 and
// -2.5 gives -3, and rising and falling lines round alike.
int RoundHalfAway(double v)
{
    return int(v < 0 ? v - 0.5 : v + 0.5);
}

// Both end columns belong to the segment: x0 = 10 and x1 = 19 make 10 columns.
int Columns(const LineSegment& s)
{
    return s.x1 - s.x0 + 1;
}

// The part of the segment's line over columns x0..x1.
LineSegment Part(const LineSegment& s, int x0, int x1, int thickness)
{
    return LineSegment(x0, SegmentYAt(s, x0), x1, SegmentYAt(s, x1), thickness);
}

// Moves the segment dx columns along its own line, then dy rows off it. Both ends get the same
// rounded rise, so the slope is kept exactly: (0, 0)-(10, 5) moved by 5 columns rises 2.5, rounded
// to 3, and becomes (5, 3)-(15, 8).
LineSegment Shifted(const LineSegment& s, int dx, int dy)
{
    const int rise = s.x1 != s.x0 ? RoundHalfAway(double(dx) * (s.y1 - s.y0) / double(s.x1 - s.x0)) : 0;
    return LineSegment(s.x0 + dx, s.y0 + rise + dy, s.x1 + dx, s.y1 + rise + dy, s.thickness);
}

} // namespace

// Columns outside x0..x1 are extrapolated along the same line; a one-column segment has no slope
// and gives its start row.
int SegmentYAt(const LineSegment& s, int x)
{
    if (s.x1 == s.x0)
        return s.y0;
    return s.y0 + RoundHalfAway(double(x - s.x0) * (s.y1 - s.y0) / double(s.x1 - s.x0));
}

// Stem, recognizer and parameters are kept by reference and must outlive the search. Without a
// stave the spacing stays 0, and FindAtEnd then finds nothing.
SlantedBeamSearch::SlantedBeamSearch(const CLocStem& stem, CPageRecognizer& rec, CStaveParams& params)
    : m_stem(stem), m_rec(rec), m_params(params)
{
    m_s = params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
    m_m = params.MinBeamRun();
    m_e = params.m_nLineMeasure;
}

int SlantedBeamSearch::Density(const LineSegment& s) const
{
    return DensityOf(s, [&] { return m_rec.m_runPage.SlopedBandProfile(s, nullptr); });
}

int SlantedBeamSearch::Density(const LineSegment& s, const ColumnBandCounts& counts) const
{
    // The window is only a shortcut: a segment it does not hold is measured on the page itself.
    if (!counts.Holds(s))
        return Density(s);
    return DensityOf(s, [&] { return counts.SlopedBandSum(s); });
}

// The checks run before bandSum is called, so no band is summed off the page. -1 means not
// measurable and differs from 0, a wholly white band. With 34 black pixels in 10 columns at
// thickness 4 the result is 34 * 1000 / 40 = 850.
template <typename BandSum>
int SlantedBeamSearch::DensityOf(const LineSegment& s, const BandSum& bandSum) const
{
    if (s.x1 < s.x0 || s.thickness <= 0)
        return -1;
    const RectXYWH box = s.BoundingRect();
    if (!m_rec.IsRectInPage(box.left, box.top, box.width, box.height))
        return -1;
    const std::int32_t sum = bandSum();
    if (sum < 0)
        return -1;
    return int(std::int64_t(sum) * 1000 / (std::int64_t(Columns(s)) * s.thickness));
}

void SlantedBeamSearch::FindBeams(BeamLine& upper, BeamLine& lower)
{
    upper.Clear();
    lower.Clear();
    const ScoredSegment found[2] = {FindAtEnd(0), FindAtEnd(1)};
    BeamLine* lines[2] = {&upper, &lower};
    for (int end = 0; end < 2; ++end)
        if (found[end].score >= 0)
            *lines[end] = BeamLine(found[end].segment, &m_rec);
    if (upper.valid && lower.valid) {
        if (Columns(found[0].segment) <= Columns(found[1].segment))
            upper.Clear();
        else
            lower.Clear();
    }
}

void FindThickBlobs(CLocStem& stem, CPageRecognizer& rec, CStaveParams& params, BeamLine& top, BeamLine& bottom)
{
    SlantedBeamSearch(stem, rec, params).FindBeams(top, bottom);
}

ScoredSegment SlantedBeamSearch::FindAtEnd(int nEnd)
{
    const int s = m_s, m = m_m;
    ScoredSegment best;
    if (s <= 0)
        return best;
    // Four thicknesses from about a third to two thirds of the spacing: spacing 12 with a minimum
    // run of 2 gives 4, 5, 7 and 8.
    int levels[4];
    levels[0] = std::max(s / 3, m);
    levels[3] = (4 * s + 3) / 6;
    levels[1] = levels[0] + (2 * (levels[3] - levels[0]) + 3) / 6;
    levels[2] = levels[0] + (4 * (levels[3] - levels[0]) + 3) / 6;
    bool bAny = false;
    for (int& t : levels) {
        // When the minimum run exceeds two thirds of the spacing, the upper levels come out below
        // it and are raised again here.
        t = std::max(t, m);
        const ScoredSegment start = FindStart(t, nEnd);
        if (start.score < 0)
            continue;
        const ScoredSegment sloped = FindSlope(start, nEnd);
        if (sloped.score < 800)
            continue;
        // The two ends grow independently, and the joined line takes its slope from their outer
        // ends. An extended piece may carry score -1, so the scores of left and right are not
        // consulted; Validate measures the joined line afresh.
        const ScoredSegment left = Extend(EndPiece(sloped.segment, -1), nEnd, -1);
        const ScoredSegment right = Extend(EndPiece(sloped.segment, 1), nEnd, 1);
        const LineSegment joined(left.segment.x0, left.segment.y0, right.segment.x1, right.segment.y1,
                                 (left.segment.thickness + right.segment.thickness) / 2);
        if (Columns(joined) < 2 * s)
            continue;
        const ScoredSegment p = Validate(joined, nEnd);
        if (p.score < 0)
            continue;
        if (!bAny) {
            best = p;
            bAny = true;
            continue;
        }
        // A lead of more than 100 per mille wins outright. Within 100, a line longer by more than
        // a spacing wins, and at roughly equal length the thicker one. With spacing 12, a
        // candidate of 850 over 75 columns replaces a best of 900 over 60.
        const int lp = p.segment.x1 - p.segment.x0, lr = best.segment.x1 - best.segment.x0;
        if (p.score > best.score + 100 ||
            (std::abs(p.score - best.score) <= 100 &&
             (lp > lr + s || (lp >= lr - s && p.segment.thickness > best.segment.thickness))))
            best = p;
    }
    return best;
}

ScoredSegment SlantedBeamSearch::FindStart(int t, int nEnd)
{
    const int s = m_s;
    const CRect& r = m_stem.m_stemRect;
    // y is the band's first row, so at the bottom end the thickness is subtracted to bring the
    // band's lower edge near the stem's end.
    const int from = nEnd == 0 ? r.top - s / 3 : r.bottom - t - s / 3 - 2;
    const int to = nEnd == 0 ? r.top + s / 3 : r.bottom - t + s / 3;
    ScoredSegment best;
    // Both tries of every row counted from one window.
    const ColumnBandCounts counts(m_rec.m_runPage, std::min<int>(r.right - s, r.left), from,
                                  std::max<int>(r.right, r.left + s), to + t);
    // One try runs left from the stem's last column, the other right from its first, so both
    // include the stem's own columns. On equal density the first one tried stays.
    for (int y = from; y <= to; y += 2) {
        const LineSegment tries[2] = {LineSegment(r.right - s, y, r.right - 1, y, t),
                                      LineSegment(r.left, y, r.left + s - 1, y, t)};
        for (const LineSegment& seg : tries) {
            const int d = Density(seg, counts);
            if (d > 799 && d > best.score) {
                best.segment = seg;
                best.score = d;
            }
        }
    }
    if (best.score < 0)
        return best;
    // A staff line alone does not make a beam.
    const RectXYWH box = best.segment.BoundingRect();
    const std::int64_t black = m_rec.m_runPage.ColumnProfileBetween(box, nullptr);
    // The band needs at least 1.6 times m_e in black pixels: with m_e = 30, 48 pass and 47 do not.
    if (m_e <= 0 || black * 1000 / m_e < 1600)
        return ScoredSegment();
    return best;
}

ScoredSegment SlantedBeamSearch::FindSlope(const ScoredSegment& start, int nEnd)
{
    const LineSegment& st = start.segment;
    if (st.x1 <= st.x0)
        return start;
    const CRect& r = m_stem.m_stemRect;
    const int s = m_s, t = st.thickness;
    // Tells which of FindStart's tries won. The end at the stem stays on row y, and only the free
    // end is tilted.
    const bool bLeft = (st.x0 + st.x1) / 2 < (r.left + r.right) / 2;
    // The slopes are tested over twice the start's columns, where a wrong tilt leaves the ink
    // sooner than on the short start.
    const int length = 2 * Columns(st);
    const int reach = (2 * s + 3) / 6;
    const int from = nEnd == 0 ? r.top : r.bottom - t - reach;
    const int to = nEnd == 0 ? r.top + reach : r.bottom - t;
    // Every tried segment spans the same columns at the same thickness: the
    // columns are summed once, and each slope's line is traced once (the
    // trace of a line does not depend on its first row).
    constexpr int kTries = 2 * std::size(kSlopes);
    // Each entry is y1 - y0 of the tried segment on either side of the stem, so one trace per
    // entry serves both cases.
    int rises[kTries];
    int low = 0, high = 0;
    for (std::size_t i = 0; i < std::size(kSlopes); ++i) {
        for (const int sign : {-1, 1}) {
            const int d = int(double(length) * sign * kSlopes[i] + 0.5);
            rises[2 * i + (sign > 0)] = d;
            // Follows the free end's row relative to y, which is y - d on the left and y + d on
            // the right, so that the window below covers the steepest tries.
            low = std::min(low, bLeft ? -d : d);
            high = std::max(high, bLeft ? -d : d);
        }
    }
    const int left = bLeft ? st.x1 - length + 1 : st.x0;
    const ColumnBandCounts counts(m_rec.m_runPage, left, from + low, left + length, to + high + t);
    std::array<std::int32_t, 10000> offsets;
    std::int32_t* traces[kTries] = {};
    // Traces are used only when the window kept the requested columns and forty of them fit the
    // array, that is up to 250 columns. Otherwise they stay null and each try goes through
    // Density.
    if (counts.Valid() && counts.Left() == left && counts.Right() == left + length &&
        std::int64_t(kTries) * length <= std::int64_t(offsets.size())) {
        for (int k = 0; k < kTries; ++k) {
            traces[k] = offsets.data() + k * length;
            LineColumnTable(CPoint(0, 0), CPoint(length - 1, rises[k]), traces[k]);
        }
    }
    LineSegment winner;
    int nBest = -1;
    for (int y = from; y <= to; y += 2) {
        for (int k = 0; k < kTries; ++k) {
            const int d = rises[k];
            const LineSegment seg = bLeft ? LineSegment(st.x1 - length + 1, y - d, st.x1, y, t)
                                          : LineSegment(st.x0, y, st.x0 + length - 1, y + d, t);
            const int density =
                traces[k] ? DensityOf(seg, [&] { return counts.BandSum(seg.x0, seg.y0, traces[k], length, t); })
                          : Density(seg);
            // The strict comparison keeps the earlier try on a tie. Slopes are ordered from flat
            // to steep, so within a row the flatter line is preferred.
            if (density > nBest) {
                nBest = density;
                winner = seg;
            }
        }
    }
    if (nBest < 0)
        return start;
    ScoredSegment cut;
    // Only the slope is taken from the long winner; the result spans the start's columns again.
    // Its density is measured anew and may fall below 800 although the start passed, in which case
    // FindAtEnd drops this thickness.
    cut.segment = Part(winner, st.x0, st.x1, t);
    cut.score = Density(cut.segment);
    if (cut.score < 0)
        return start;
    return cut;
}

ScoredSegment SlantedBeamSearch::EndPiece(const LineSegment& segment, int nDirection)
{
    // About two thirds of a spacing, 8 columns for spacing 12, but never more than the segment
    // has.
    const int w = std::min((4 * m_s + 3) / 6, Columns(segment));
    ScoredSegment piece;
    if (w <= 0 || segment.thickness <= 0)
        return piece;
    piece.segment = nDirection < 0 ? Part(segment, segment.x0, segment.x0 + w - 1, segment.thickness)
                                   : Part(segment, segment.x1 - w + 1, segment.x1, segment.thickness);
    piece.score = Density(piece.segment);
    return piece;
}

ScoredSegment SlantedBeamSearch::Extend(const ScoredSegment& piece, int nEnd, int nDirection)
{
    if (piece.score < 800)
        return piece;
    const int g = std::max((m_s + 5) / 10, 1);
    ScoredSegment current = piece;
    ScoredSegment final = piece;
    bool bMoved = false;
    // Each step moves at least one column; the page bounds the walk.
    for (int guard = 0; guard <= m_rec.PageWidth(); ++guard) {
        // Half a piece per step, so successive pieces overlap: 8 columns advance by 4. Shifting
        // keeps the column count, so the step stays the same.
        const int step = (Columns(current.segment) + 1) / 2;
        const LineSegment moved = Shifted(current.segment, nDirection * step, 0);
        // The moved piece and its shifts counted from one window.
        const ColumnBandCounts counts(m_rec.m_runPage, moved.x0, moved.MinY() - g, moved.x1 + 1,
                                      moved.MaxY() + g + moved.thickness);
        ScoredSegment chosen;
        chosen.segment = moved;
        chosen.score = Density(moved, counts);
        for (int k = 1; k <= g; ++k) {
            for (const int dy : {-k, k}) {
                const LineSegment shifted = Shifted(moved, 0, dy);
                const int d = Density(shifted, counts);
                if (d < 0)
                    continue;
                // Differences of up to 10 per mille count as equal, and then the outward row wins,
                // upwards at the top end and downwards at the bottom. At the top, 893 one row
                // higher replaces 900, which keeps the walk on the stack's outer beam edge.
                const bool bBetter = d > chosen.score + 10;
                const bool bClose = std::abs(d - chosen.score) <= 10;
                const bool bOutwards = nEnd == 1 ? shifted.MaxY() + shifted.thickness >
                                                       chosen.segment.MaxY() + chosen.segment.thickness
                                                 : shifted.MinY() < chosen.segment.MinY();
                if (bBetter || (bClose && bOutwards)) {
                    chosen.segment = shifted;
                    chosen.score = d;
                }
            }
        }
        if (chosen.score >= 800) {
            // The next step starts from the shifted row, so the walk can follow a line whose slope
            // was slightly off.
            current = chosen;
            bMoved = true;
            continue;
        }
        // Some ink remains, so the beam may end inside this piece. It is included whole, and
        // TrimExtension looks for the column where it fades; the score -1 marks the segment as
        // unmeasured. A white or off-page piece is left out.
        if (chosen.score > 0) {
            final.segment = nDirection > 0 ? LineSegment(current.segment.x0, current.segment.y0, chosen.segment.x1,
                                                         chosen.segment.y1, current.segment.thickness)
                                           : LineSegment(chosen.segment.x0, chosen.segment.y0, current.segment.x1,
                                                         current.segment.y1, current.segment.thickness);
            final.score = -1;
            bMoved = true;
        } else {
            final = current;
        }
        break;
    }
    if (!bMoved)
        return piece;
    return FinishExtension(piece, current, final, nDirection);
}

// Takes the mean black of three adjacent columns in the original piece as the reference for
// trimming; columns of 5 black each give 15. Failures return the last accepted piece, because
// final may include the faded part.
ScoredSegment SlantedBeamSearch::FinishExtension(const ScoredSegment& piece, const ScoredSegment& lastAccepted,
                                                 const ScoredSegment& final, int nDirection)
{
    const LineSegment& p = piece.segment;
    const int n = Columns(p);
    if (n < 3 || n > 10000)
        return lastAccepted;
    // Work buffer 4 is overwritten here and again in TrimExtension, so the counts must be reduced
    // to the reference before that call.
    std::int16_t* pCounts = m_params.TransformBuffer(4);
    if (m_rec.m_runPage.SlopedBandProfile(p, pCounts) < 0)
        return lastAccepted;
    std::int64_t sum = 0;
    for (int i = 0; i + 2 < n; ++i)
        sum += pCounts[i] + pCounts[i + 1] + pCounts[i + 2];
    const int nReference = int(sum / (n - 2));
    if (nReference <= 0)
        return lastAccepted;
    return TrimExtension(final, nReference, nDirection);
}

// Slides a three-column window from the middle of the segment towards its grown end and cuts at
// the first window under 80 percent of the reference. With reference 15, a sum of 12 goes on and
// 11 stops. The other end is not moved.
ScoredSegment SlantedBeamSearch::TrimExtension(const ScoredSegment& final, int nReference, int nDirection)
{
    const LineSegment& f = final.segment;
    const int n = Columns(f);
    ScoredSegment out = final;
    out.score = -1;
    if (n < 3 || n > 10000 || nReference <= 0)
        return out;
    std::int16_t* pCounts = m_params.TransformBuffer(4);
    if (m_rec.m_runPage.SlopedBandProfile(f, pCounts) < 0)
        return out;
    const int centre = (f.x0 + f.x1) / 2;
    const int far = nDirection > 0 ? f.x1 : f.x0;
    // One column back, so that the first window is centred on the middle column.
    int c = centre - nDirection;
    for (;; c += nDirection) {
        const int last = c + 2 * nDirection;
        const bool bLastWindow = nDirection > 0 ? last >= far : last <= far;
        const int lo = std::min(c, last), hi = std::max(c, last);
        if (lo < f.x0 || hi > f.x1)
            break;
        const int black = pCounts[lo - f.x0] + pCounts[lo + 1 - f.x0] + pCounts[hi - f.x0];
        if (black * 1000 / nReference < 800 || bLastWindow)
            break;
    }
    // The cut falls on the window's middle column, so a segment dark to its end still loses its
    // last column.
    const int x = c + nDirection;
    if (nDirection > 0 && x >= f.x0 && x < f.x1) {
        out.segment.x1 = x;
        out.segment.y1 = SegmentYAt(f, x);
    } else if (nDirection < 0 && x <= f.x1 && x > f.x0) {
        out.segment.x0 = x;
        out.segment.y0 = SegmentYAt(f, x);
    }
    return out;
}

ScoredSegment SlantedBeamSearch::Validate(const LineSegment& segment, int nEnd)
{
    ScoredSegment none;
    const int score = Density(segment);
    if (score < 0)
        return none;
    const int t = segment.thickness;
    // The band one thickness further out, above a top beam and below a bottom one. If it leaves
    // the page the beam is refused, since its outer side cannot be checked.
    const LineSegment beside = Shifted(segment, 0, nEnd == 0 ? -t : t);
    const RectXYWH box = beside.BoundingRect();
    if (!m_rec.IsRectInPage(box.left, box.top, box.width, box.height))
        return none;
    const int centre = (beside.x0 + beside.x1) / 2;
    // The halves are judged apart so that ink along one half is not averaged away: 700 and 0 would
    // average 350 and pass, but the larger value, 700, is over the limit of 400.
    const int left = Density(Part(beside, beside.x0, centre, t));
    const int right = centre + 1 <= beside.x1 ? Density(Part(beside, centre + 1, beside.x1, t)) : 0;
    const int side = std::max(left, right);
    if (side > 400)
        return none;
    ScoredSegment out;
    out.segment = segment;
    out.score = score;
    out.side = side;
    return out;
}

} // namespace bv
