// The beam strokes at the ends of a stem and the grace note left of it.
#include "Recognition/Passes/GraceNotes.h"

#include "Recognition/Recognizers/Beams/SlantedBeamSearch.h"

#include "ImageEditor/ImageHolders.h"
#include "Recognition/Recognizers/Beams/BeamTracing.h"
#include "Recognition/Recognizers/ClefsKeysTimes/GlyphClassifier.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Passes/StemChecks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace gracenotes_detail {

// The longest stem a grace note has, in line spacings.
constexpr double kGraceStemSpacings = 3.1;

int GraceSpacingOf(const CStaveParams& params)
{
    return params.m_pStave ? params.m_pStave->w[kSwSpacing] : 0;
}

// Calls fn(start, end, black) for the runs of column x that meet [top,
// bottom), each clipped to it.
template <typename Fn>
void ForGraceColumnRuns(const CRleImage& page, int x, int top, int bottom, Fn fn)
{
    int y = std::max(top, 0);
    bottom = std::min(bottom, page.Height());
    while (y < bottom) {
        std::int16_t from = std::int16_t(y), end = 0;
        const bool black = page.ColumnRunAt(x, &from, &end) == 0;
        if (end <= y)
            break;
        fn(std::max<int>(from, y), std::min<int>(end, bottom), black);
        y = end;
    }
}

// The white rows in column x from the stem's end at row y to the beam
// beside it (towards the stem's other end), 0 when the beam is flush; the
// white rows beyond the end in *pClear.
int StemEndOverhang(const CRleImage& page, int x, int y, int nEnd, int* pClear)
{
    *pClear = 0;
    if (x < 0 || x >= page.Width() || y < 0 || y >= page.Height())
        return 0;
    std::int16_t from = std::int16_t(y), end = 0;
    if (page.ColumnRunAt(x, &from, &end) == 0)
        return 0;
    *pClear = nEnd == 0 ? y - from : end - 1 - y;
    return nEnd == 0 ? end - y : y - from + 1;
}

// A stem ends at its beam's outer edge: one that runs on past a traced beam
// by more than a quarter spacing and half the beam's thickness, and ends
// free there with no further beam beyond, crosses it (another voice's
// stem) and has no beam at that end.
bool StemCrossesTrace(const CLocStem& stem, const BeamLine& trace, int x, int y, int nEnd, const CStaveParams& params)
{
    const int s = GraceSpacingOf(params);
    if (!stem.m_pRecognizer || s <= 0)
        return false;
    const int nLimit = std::max((std::abs(trace.thickness) + 1) / 2, s / 4);
    const CRleImage& page = stem.m_pRecognizer->m_runPage;
    int nClear = 0;
    // Beyond the end the column is clear: no further beam of a stack.
    return StemEndOverhang(page, x, y, nEnd, &nClear) > nLimit && nClear >= s / 2 &&
           StemEndIsFree(page, stem.m_stemRect.left, stem.m_stemRect.right, y, nEnd == 0 ? 1 : -1,
                         std::max(s / 4, 2));
}

// Both traces from the stem's edges at row y towards the search rectangle's
// sides, combined into the end's record; true when the end has a stroke.
bool TraceStemEnd(CLocStem& stem, int nEnd, int y, int nLimitY, const CRect& search, CStaveParams& params)
{
    BeamLine left(stem.m_pRecognizer), right(stem.m_pRecognizer);
    int l = TraceBeam(left, stem.m_stemRect.left, y, search.left, nLimitY, params);
    int r = TraceBeam(right, stem.m_stemRect.right - 1, y, search.right, nLimitY, params);
    if (l && StemCrossesTrace(stem, left, stem.m_stemRect.left - 1, y, nEnd, params)) {
        left.Clear();
        l = 0;
    }
    if (r && StemCrossesTrace(stem, right, stem.m_stemRect.right, y, nEnd, params)) {
        right.Clear();
        r = 0;
    }
    BeamLine& record = stem.EndStroke(nEnd);
    record.pRecognizer = stem.m_pRecognizer;
    if (!l && !r) {
        record.Clear();
        return false;
    }
    return JoinBeamTraces(record, left, right) != 0;
}

// The index of the recognizer's stave holding these parameters, -1 when
// none does.
int GraceStaveIndexOf(const CPageRecognizer& rec, const CStaveParams& params)
{
    for (int i = 0; i < rec.StaveCount(); ++i)
        if (const CLocStave* pStave = rec.StavePtr(i); pStave && &pStave->Params() == &params)
            return i;
    return -1;
}

// True when the short stem in the window is a beamed stem of the stave that
// belongs to a regular note. A grace note is beamed to grace notes only, so
// a beam joining it to a stem longer than a grace note's makes it a note of
// that beam. Notes on ledger lines have stems that short too, but a beamed
// grace note has a smaller head and a thinner beam: a head of at least 3/4
// of a regular head's width, or a beam of at least 2/5 of a spacing and 3/4
// of the stave's beams, is a regular note's.
bool BeamedAsRegularNote(CPageRecognizer& rec, const CStaveParams& params, const CRect& window)
{
    const int k = GraceStaveIndexOf(rec, params);
    const int W = params.m_nHeadWidthB;
    const int S = GraceSpacingOf(params);
    if (k < 0 || !rec.m_pBeams || W <= 0 || S <= 0)
        return false;
    CLocStave& stave = rec.GetStave(k);
    for (int j = 0; j < stave.StemCount(); ++j) {
        const CLocStem& stem = stave.GetStem(j);
        const CRect& r = stem.m_stemRect;
        if (r.left >= window.right || window.left >= r.right || r.top >= window.bottom || window.top >= r.bottom)
            continue;
        bool bBeamed = false;
        for (int b = 0; b < rec.m_pBeams->BeamCount(); ++b) {
            const CLocBeamPage& beam = rec.m_pBeams->Beam(b);
            if (!beam.HasStem(k, j))
                continue;
            bBeamed = true;
            const int t = beam.m_head.thickness;
            if (5 * t >= 2 * S && 4 * t >= 3 * params.m_nBeamThickness)
                return true;
            for (int e = 0; e < beam.m_nStems; ++e) {
                const BeamStemEntry& entry = beam.m_stems[e];
                if (entry.stave < 0 || entry.stave >= rec.StaveCount())
                    continue;
                CLocStave& other = rec.GetStave(entry.stave);
                if (entry.stem < 0 || entry.stem >= other.StemCount() || (entry.stave == k && entry.stem == j))
                    continue;
                if (other.GetStem(entry.stem).m_stemRect.Height() > kGraceStemSpacings * S)
                    return true;
            }
        }
        for (int h = 0; bBeamed && h < stem.m_nNotes && h < kStemNotes; ++h)
            if (4 * stem.m_notes[h].headRect.Width() >= 3 * W)
                return true;
    }
    return false;
}

} // namespace gracenotes_detail

void CLocStem::FindThickBlobs(CPageRecognizer& rec, CStaveParams& params, BeamLine& top, BeamLine& bottom)
{
    ::bv::FindThickBlobs(*this, rec, params, top, bottom);
}

int ChooseEndStroke(const CLocStem& stem, const BeamLine& a, const BeamLine& b, int nEnd, CStaveParams& params)
{
    if (!a.valid)
        return b.valid ? 1 : -1;
    if (!b.valid)
        return 0;
    const int w = stem.m_stemRect.Width();
    const int aLeft = std::min(a.start.x, a.end.x), aRight = std::max(a.start.x, a.end.x);
    const int bLeft = std::min(b.start.x, b.end.x), bRight = std::max(b.start.x, b.end.x);
    if (std::abs(aLeft - bLeft) <= w && std::abs(aRight - bRight) <= w)
        return 0;
    if ((bRight - bLeft) - (aRight - aLeft) >= gracenotes_detail::GraceSpacingOf(params))
        return 1;
    if (!stem.m_pRecognizer)
        return 0;
    const CRleImage& page = stem.m_pRecognizer->m_runPage;
    // A's band moved outwards by its own thickness.
    const int t = std::abs(a.thickness);
    const bool bLeftFirst = a.start.x <= a.end.x;
    const CPoint p0 = bLeftFirst ? a.start : a.end, p1 = bLeftFirst ? a.end : a.start;
    const int dy = nEnd == 0 ? -t : t;
    const LineSegment band(p0.x, p0.y + dy, p1.x, p1.y + dy, t);
    if (t <= 0 || band.x0 < 0 || band.x1 >= page.Width() || std::min(band.y0, band.y1) < 0 ||
        std::max(band.y0, band.y1) + t > page.Height())
        return 0;
    const std::int32_t nBlack = page.SlopedBandProfile(band, nullptr);
    const std::int64_t nArea = std::int64_t(band.x1 - band.x0 + 1) * t;
    return nBlack > 0 && std::int64_t(nBlack) * 1000 > nArea * 400 ? 1 : 0;
}

void CLocStem::FindEndStrokes(CStaveParams& params, int bCompare)
{
    using namespace gracenotes_detail;
    if (!m_pRecognizer)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    const int h = m_stemRect.Height();
    m_beams[0].pRecognizer = m_beams[1].pRecognizer = m_pRecognizer;
    m_beams[0].Clear();
    m_beams[1].Clear();
    if (h <= 0 || m_stemRect.Width() <= 0)
        return;
    CRect search = m_stemRect;
    search.left = std::max(search.left - params.m_nHeadWidthA, 0);
    search.right = std::min(search.right + params.m_nHeadWidthA, rec.PageWidth());
    const int m = 3 * h / 4;
    bool bSettled = false;

    // Top end; the retry walks down the stem from its top.
    const int top = m_stemRect.top;
    if (TraceStemEnd(*this, 0, top, top + m, search, params)) {
        bSettled = true;
    } else {
        int gapStart = -1, gapEnd = -1;
        if (FindStemGap(*this, true, top, m_stemRect.bottom - 1, m_stemRect.left, m_stemRect.right, gapStart, gapEnd) &&
            gapEnd - top > 3 && gapEnd - top < h / 3 && TraceStemEnd(*this, 0, gapEnd, gapEnd + m, search, params)) {
            m_stemRect.top = gapEnd;
            bSettled = true;
        }
    }
    // Bottom end; the retry walks up from the bottom.
    const int bottom = m_stemRect.bottom - 1;
    if (TraceStemEnd(*this, 1, bottom, bottom - m, search, params)) {
        bSettled = true;
    } else {
        int gapStart = -1, gapEnd = -1;
        if (FindStemGap(*this, true, bottom, m_stemRect.top, m_stemRect.left, m_stemRect.right, gapStart, gapEnd) &&
            gapEnd >= 0 && bottom - gapEnd > 3 && bottom - gapEnd < h / 3 &&
            TraceStemEnd(*this, 1, gapEnd, gapEnd - m, search, params)) {
            m_stemRect.bottom = gapEnd;
            bSettled = true;
        }
    }
    if (bSettled)
        for (BeamLine& record : m_beams)
            if (record.valid)
                record.Normalize();

    if (!bCompare)
        return;
    BeamLine candidates[2] = {BeamLine(m_pRecognizer), BeamLine(m_pRecognizer)};
    FindThickBlobs(rec, params, candidates[0], candidates[1]);
    const bool bAny = m_beams[0].valid || m_beams[1].valid;
    for (int e = 0; e < 2; ++e) {
        if (bAny && !m_beams[e].valid)
            continue;
        if (ChooseEndStroke(*this, m_beams[e], candidates[e], e, params) == 1) {
            m_beams[e] = candidates[e];
            m_beams[e].pRecognizer = m_pRecognizer;
        }
    }
}

int FindGraceStem(CPageRecognizer& rec, CRect& window, CStaveParams& params)
{
    using namespace gracenotes_detail;
    const CRleImage& page = rec.m_runPage;
    const int S = GraceSpacingOf(params);
    const int W = params.m_nHeadWidthB;
    CRect w = window;
    w.left = std::max<int>(w.left, 0);
    w.right = std::min<int>(w.right, page.Width());
    w.top = std::max<int>(w.top, 0);
    w.bottom = std::min<int>(w.bottom, page.Height());
    if (S <= 0 || W <= 0 || w.Width() <= 0 || w.Height() <= 0)
        return 0;

    // Ink of the window; a run reaching above the top raises it.
    std::int64_t nTotal = 0;
    for (int x = w.left; x < w.right; ++x) {
        std::int16_t start = std::int16_t(w.top), stop = 0;
        if (w.Height() < 8 * S && page.ColumnRunAt(x, &start, &stop) == 0 && start < w.top)
            w.top = start;
        ForGraceColumnRuns(page, x, w.top, w.bottom, [&](int from, int end, bool black) {
            if (black)
                nTotal += end - from;
        });
    }
    if (nTotal < std::int64_t(W) * W)
        return 0;

    // The fullest column and its longest run.
    std::vector<int> counts(std::size_t(w.Width()), 0);
    int nMax = 0;
    for (int x = w.left; x < w.right; ++x) {
        int& c = counts[std::size_t(x - w.left)];
        ForGraceColumnRuns(page, x, w.top, w.bottom, [&](int from, int end, bool black) {
            if (black)
                c += end - from;
        });
        nMax = std::max(nMax, c);
    }
    if (nMax < 1.6 * S)
        return 0;
    const int column = w.left + int(std::find(counts.begin(), counts.end(), nMax) - counts.begin());
    int runTop = 0, runBottom = 0;
    ForGraceColumnRuns(page, column, w.top, w.bottom, [&](int from, int end, bool black) {
        if (black && end - from > runBottom - runTop) {
            runTop = from;
            runBottom = end;
        }
    });
    const int nRun = runBottom - runTop;
    if (nRun < 1.5 * S || nRun > kGraceStemSpacings * S)
        return 0;
    CRect stem(column - W / 2, runTop, column + W / 2 + 1, runBottom);
    stem.left = std::max<int>(stem.left, 0);
    stem.right = std::min<int>(stem.right, page.Width());
    if (!page.TrimRect(stem, stem.Width() / 5) || stem.Height() > 3.5 * S)
        return 0;
    window = stem;
    return 1;
}

int CLocStem::FindGraceNote(CLocMgrGraceNotes& manager, CStaveParams& params)
{
    using namespace gracenotes_detail;
    if (!m_pRecognizer || !params.m_pStave)
        return 0;
    CPageRecognizer& rec = *m_pRecognizer;
    const int W = params.m_nHeadWidthB;
    if (W <= 0)
        return 0;
    CRect window(std::max(m_searchRect.left - W * 3 / 2, 0), m_searchRect.top, m_searchRect.left - 5,
                 m_searchRect.bottom);
    if (window.Width() <= 0)
        return 0;
    int nTopLine = 0, nBottomLine = 0;
    if (StaveEdgesAt(*params.m_pStave, (window.left + window.right) / 2, nTopLine, nBottomLine)) {
        window.top = std::min<int>(window.top, nTopLine);
        window.bottom = std::max<int>(window.bottom, nBottomLine + 1);
    }
    // A short stroke inside a clef, key or time signature is a clef's stem
    // or tail, a flat's stem or a digit's stroke.
    if (!FindGraceStem(rec, window, params) || BeamedAsRegularNote(rec, params, window) ||
        rec.InsideLeadingSymbol(window))
        return 0;

    // The window's ink as set bits (the page keeps paper as set bits).
    CImage picture(window.Width(), window.Height());
    if (!picture.image)
        return 0;
    picture.Fill(0);
    for (int x = window.left; x < window.right; ++x)
        ForGraceColumnRuns(rec.m_runPage, x, window.top, window.bottom, [&](int from, int end, bool black) {
            if (black)
                for (int y = from; y < end; ++y)
                    picture.SetPixel(x - window.left, y - window.top, 1);
        });
    GlyphClassifier classifier{GlyphClassifier::GraceNotes{}};
    if (classifier.Classify(picture) == '0')
        return 0;

    // The head at the foot of the short stem.
    CRect foot = window;
    foot.top = window.bottom - W / 2;
    const int nPosition = params.StaffPositionOfY(foot);
    CLocMgrGraceNotes::TGraceData* pItem = manager.AddGraceNote(GraceStaveIndexOf(rec, params), window);
    if (!pItem)
        return 0;
    auto* pStem = new CLocStem(m_pRecognizer);
    pStem->Reset();
    pStem->m_stemRect = pStem->m_searchRect = window;
    StemNote& note = pStem->m_notes[0];
    note.SetFound(nPosition, window);
    note.accidental = 255;
    note.staveOffset = 0;
    pStem->m_nNotes = 1;
    pStem->UpdateNoteRects();
    delete pItem->pStem;
    pItem->pStem = pStem;
    return 1;
}

void RefineStemEnds(CPageRecognizer&, CLocStave& stave, CLocStem& stem, int nFlag)
{
    stem.FindEndStrokes(stave.Params(), nFlag);
}

int GraceNoteBesideStem(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem)
{
    if (!rec.m_pGraceNotes)
        return 0;
    return stem.FindGraceNote(*rec.m_pGraceNotes, stave.Params());
}

} // namespace bv
