/*
 * Decides whether an ink component is a dynamic or pedal mark and files it with the matching
 * symbol. ClassifyComponent first drops boxes already examined or lying on a known mark, then
 * FitRegion adjusts the box to the surrounding ink. ComputeFeatures measures that region, and
 * AskSymbols lets the bound symbols compete for the smallest distance. BindStaves must have filled
 * the symbol list before this, and the profile buffer it takes is shared with the symbols.
 * Examined regions are indexed by column bands so that the repeated overlap and cover queries stay
 * short.
 */
#include "DynamicRecognizer.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/ShapeMoments.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Score/Model/Properties.h"

#include <algorithm>

namespace bv {

namespace {

// List positions.
enum : int
{
    // These index m_symbols and must agree with the order array in BindStaves, which fills
    // positions 0 to 12.
    kListPP = 2,
    kListP = 3,
    kListMP = 4,
    kListFP = 5,
    kListSFZ = 12,
    kListPed = 13,
    kListStar = 14,
};

// One run of equal colour along a row or column. It is half open: end is the first position of the
// next run, which is why FitRegion can pass it straight back in to read that run.
struct FitRun
{
    int colour = 1;
    int start = 0;
    int end = 0;
    bool White() const { return colour != 0; }
    bool Empty() const { return start == end; }
};

FitRun FitRowRun(const CRleImage& page, int y, int x)
{
    // The position goes in through s and the run's start comes back in it. Clamping keeps a large
    // value from wrapping: 40000 becomes 32767, not a negative number.
    std::int16_t s = std::int16_t(std::clamp(x, -1, 32767)), e = 0;
    FitRun run;
    run.colour = page.RowRunAt(&s, &e, y);
    run.start = s;
    run.end = e;
    return run;
}

FitRun FitColumnRun(const CRleImage& page, int x, int y)
{
    std::int16_t s = std::int16_t(std::clamp(y, -1, 32767)), e = 0;
    FitRun run;
    run.colour = page.ColumnRunAt(x, &s, &e);
    run.start = s;
    run.end = e;
    return run;
}

// The line ys of a stave at column x.
LinesAtX FitLinesAt(const StaveRecord& stave, int x)
{
    LinesAtX lines{};
    // The column goes in through w[0]; callers read the line ys from w[2] up to w[1 + n], n being
    // the sampled line count.
    lines.w[0] = x;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, stave);
    return lines;
}

// The examined regions' bands of columns: 64 pixels each, and none for a
// region reaching past the last column here.
constexpr int kBandShift = 6;
constexpr int kBandedRight = 1 << 16;

} // namespace

// The index has to go with the items. Index() notices a loss only when the count has fallen, so a
// list refilled to its old size would otherwise be answered from old bands.
void CExaminedRegions::Clear()
{
    CSymbol::Clear();
    m_bands.clear();
    m_nIndexed = 0;
    m_bWalkAll = false;
}

// Brings the bands up to date with items appended since the last query; a smaller count makes it
// start over. It relies on items already indexed staying unchanged in place.
void CExaminedRegions::Index() const
{
    const int n = GetCount();
    if (n < m_nIndexed) {
        m_bands.clear();
        m_nIndexed = 0;
        m_bWalkAll = false;
    }
    for (; m_nIndexed < n; ++m_nIndexed) {
        const TLocMgrData& item = GetItem(m_nIndexed);
        const CRect& r = item.rect;
        if (r.left < 0 || r.right > kBandedRight) {
            // One such region turns the bands off for every query until the index is rebuilt,
            // because a lookup by band would miss it.
            m_bWalkAll = true;
            continue;
        }
        // Without width it neither overlaps nor holds a region with width.
        if (r.right <= r.left)
            continue;
        // The right edge is exclusive. A region from column 60 to 130 goes into bands 0, 1 and 2,
        // as 129 >> 6 is 2.
        const std::size_t last = std::size_t(r.right - 1) >> kBandShift;
        if (m_bands.size() <= last)
            m_bands.resize(last + 1);
        for (std::size_t b = std::size_t(r.left) >> kBandShift; b <= last; ++b)
            m_bands[b].push_back({item.key, r});
    }
}

int CExaminedRegions::MaxOverlap(const RectXYWH& rect) const
{
    // This must come before m_bWalkAll is read, since indexing can set it.
    Index();
    const long long right = static_cast<long long>(rect.left) + rect.width;
    if (m_bWalkAll || rect.left < 0 || rect.width <= 0 || right > kBandedRight)
        return CSymbol::MaxOverlap(rect);
    int nMax = 0;
    const std::size_t end = std::min((std::size_t(right - 1) >> kBandShift) + 1, m_bands.size());
    for (std::size_t b = std::size_t(rect.left) >> kBandShift; b < end; ++b) {
        for (const Region& g : m_bands[b]) {
            const CRect& r = g.rect;
            // A region spanning several bands may be met more than once, which does no harm to a
            // maximum.
            nMax = std::max(nMax, IntersectionArea(rect, RectXYWH(r.left, r.top, r.right - r.left, r.bottom - r.top)));
        }
    }
    return nMax;
}

bool CExaminedRegions::Covers(int nStave, const CRect& r) const
{
    auto holds = [&](int nKey, const CRect& item) {
        return nKey == nStave && item.left <= r.left && item.top <= r.top && item.right >= r.right &&
               item.bottom >= r.bottom;
    };
    Index();
    // A rectangle without width takes the full walk, because regions without width are not in the
    // bands and could still hold it. A right edge past the banded range needs no test: a region
    // holding it would have set m_bWalkAll.
    if (m_bWalkAll || r.left < 0 || r.right <= r.left) {
        for (int i = 0; i < GetCount(); ++i) {
            const TLocMgrData& item = GetItem(i);
            if (holds(item.key, item.rect))
                return true;
        }
        return false;
    }
    // A region that holds r holds its first column.
    const std::size_t b = std::size_t(r.left) >> kBandShift;
    if (b >= m_bands.size())
        return false;
    for (const Region& g : m_bands[b]) {
        if (holds(g.key, g.rect))
            return true;
    }
    return false;
}

CDynamicRecognizer::CDynamicRecognizer(const CRleImage* pPage, void* pSecondPage, const StaveList* pStaves,
                                       std::int16_t* pProfile, int nProfileRoom, CPageRecognizer* pContext)
    : m_pPage(pPage), m_pSecondPage(pSecondPage), m_examined(pContext), m_pContext(pContext)
{
    BindStaves(pStaves, pProfile, nProfileRoom);
}

CDynamicRecognizer::~CDynamicRecognizer()
{
    m_examined.Clear();
}

// Points this object, its examined regions and the recognizer's symbols at the same staves and
// profile buffer, so these must outlive their use here. The pedal symbol stands for the whole set:
// once it exists, the dynamics and the star are used without a null check. Without it the list
// stays null and the matching loops skip it.
void CDynamicRecognizer::BindStaves(const StaveList* pStaves, std::int16_t* pProfile, int nProfileRoom)
{
    m_pStaves = pStaves;
    m_pProfile = pProfile;
    m_nProfileRoom = nProfileRoom;
    m_examined.m_pStaveList = pStaves;
    m_examined.m_pProfile = pProfile;
    m_examined.m_nProfileRoom = nProfileRoom;
    std::fill(std::begin(m_symbols), std::end(m_symbols), nullptr);
    if (m_pContext && m_pContext->m_pPedalPed) {
        CPageRecognizer& rec = *m_pContext;
        // One entry appears twice, which changes no result, since on equal distances AskSymbols
        // keeps the earlier position.
        const int order[] = {kDynPPPP, kDynPPP, kDynPP, kDynP, kDynMP, kDynFP, kDynMF,
                             kDynF,    kDynFF,  kDynFFF, kDynFFF, kDynSF, kDynSFZ};
        for (int k = 0; k < 13; ++k)
            m_symbols[k] = rec.m_dynamics[order[k]].get();
        m_symbols[kListPed] = rec.m_pPedalPed.get();
        m_symbols[kListStar] = rec.m_pPedalStar.get();
        auto bind = [&](CSymbol* p) {
            p->m_pStaveList = pStaves;
            p->m_pProfile = pProfile;
            p->m_nProfileRoom = nProfileRoom;
        };
        for (auto& p : rec.m_dynamics)
            bind(p.get());
        bind(rec.m_pPedalPed.get());
        bind(rec.m_pPedalStar.get());
    }
    m_nBestLimit = kBestLimit;
}

bool CDynamicRecognizer::OverlapsRecognizedMark(CRect& r) const
{
    for (int k = 0; k <= kListSFZ; ++k) {
        if (m_symbols[k] && m_symbols[k]->OverlapsItem(r))
            return true;
    }
    if (m_symbols[kListStar] && m_symbols[kListStar]->HitItem(r))
        return true;
    return m_symbols[kListPed] && m_symbols[kListPed]->HitItem(r);
}

void CDynamicRecognizer::ComputeFeatures(const CRect& r)
{
    CShapeMoments moments(m_pPage);
    moments.Compute(r);
    const double values[6] = {moments.Invariant1(), moments.Invariant2(), moments.Invariant3(),
                              moments.Invariant4(), moments.Invariant5(), moments.Invariant6()};
    for (int k = 0; k < 6; ++k)
        m_features[k] = std::int32_t(values[k] * 1000.0);
    m_nBlack = moments.InkCount();
}

// pBest and nBest carry over between calls, so successive groups compete with each other. A
// negative distance means no match, and only a strictly smaller one replaces the best.
void CDynamicRecognizer::AskSymbols(int nFirst, int nLast, const CRect& q, int nStave,
                                    const CDynamicRecognizer& features, CSymbol*& pBest, int& nBest) const
{
    for (int k = nFirst; k <= nLast; ++k) {
        if (!m_symbols[k])
            continue;
        const int d = m_symbols[k]->MatchComponent(q, nStave, features);
        if (d >= 0 && d < nBest) {
            pBest = m_symbols[k];
            nBest = d;
        }
    }
}

bool CDynamicRecognizer::PedalsOn() const
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetSettingBool(kSettingRecognizePedals);
}

bool CDynamicRecognizer::PedalConfirmed(const CRect& q, const CSymbol* pBest) const
{
    // Without the nets a pedal mark is never confirmed.
    if (!m_pContext || !m_pContext->m_pNets)
        return false;
    const int w = q.right - q.left, h = q.bottom - q.top;
    const int t = std::max(w, h);
    int x = q.left, y = q.top;
    // The shorter side is padded equally on both sides to make a square, then an eighth is added
    // all round. A 40 by 24 box at (100, 200) becomes a 50 by 50 square at (95, 187).
    if (w > h)
        y = q.top - (w - h) / 2;
    else
        x = q.left - (h - w) / 2;
    const int g = t / 8;
    noveral::Rect square{x - g, y - g, t + 2 * g, t + 2 * g};
    noveral::SymbolData answer;
    m_pContext->m_pNets->ClassifyPedal(square, answer);
    // The net has to name the same mark the distances chose, so pBest must be one of the two pedal
    // symbols.
    const int nWanted = pBest == m_symbols[kListPed] ? 158 : 159;
    return answer.code == nWanted;
}

// Returns true only when a mark was handed to a symbol. The order matters: the cover test spares a
// repeated fit, and the overlap test runs again after fitting because the box may have grown onto
// a known mark.
bool CDynamicRecognizer::ClassifyComponent(CRect& r, int nStave)
{
    if (m_examined.Covers(nStave, r))
        return false;
    if (OverlapsRecognizedMark(r))
        return false;
    // A region that outgrew a mark's four spacings took in other ink (a
    // barline, a stem, a mark beside it): refused, only the component's own
    // box is known examined.
    CRect q = r;
    if (!FitRegion(q, nStave)) {
        const bool bStave = m_pStaves && nStave >= 0 && nStave < std::min(m_pStaves->count, kMaxStaves);
        const int L = bStave ? 4 * m_pStaves->records[nStave].w[kSwSpacing] : 0;
        m_examined.AddItemUnlessCovered(nStave, bStave && (q.right - q.left > L || q.bottom - q.top > L) ? r : q);
        return false;
    }
    if (OverlapsRecognizedMark(q))
        return false;
    // Noted before matching, so a region that matches nothing is not worked through again.
    m_examined.AddItemUnlessCovered(nStave, q);
    ComputeFeatures(q);

    CSymbol* pBest = nullptr;
    int nBest = m_nBestLimit;
    AskSymbols(0, kListP, q, nStave, *this, pBest, nBest);

    // A p may end a longer mark that starts its own width further left.
    if (pBest && pBest == m_symbols[kListP]) {
        CRect e = q;
        // A p at columns 100 to 120 is tried again from column 80. The fit's result is not tested;
        // the box is used as the fit leaves it.
        e.left -= q.right - q.left;
        FitRegion(e, nStave);
        CSymbol* pBest2 = nullptr;
        // Starts from the general limit, not from the p's distance, so a longer mark that matches
        // at all within it wins over the p.
        int nBest2 = kBestLimit;
        {
            // A separate object keeps this one's features on q, which the later AskSymbols calls
            // still need when no longer mark is found.
            CDynamicRecognizer wider(m_pPage, m_pSecondPage, m_pStaves, m_pProfile, m_nProfileRoom, m_pContext);
            wider.ComputeFeatures(e);
            const int extended[] = {kListPP, kListMP, kListFP};
            for (int k : extended) {
                if (!m_symbols[k])
                    continue;
                const int d = m_symbols[k]->MatchComponent(e, nStave, wider);
                if (d >= 0 && d < nBest2) {
                    pBest2 = m_symbols[k];
                    nBest2 = d;
                }
            }
        }
        if (pBest2) {
            pBest2->AddItemUnlessCovered(nStave, e);
            return true;
        }
    }

    // The best so far stays in the contest, so a symbol here must beat it.
    AskSymbols(kListMP, kListSFZ, q, nStave, *this, pBest, nBest);
    if (PedalsOn())
        AskSymbols(kListPed, kListPed, q, nStave, *this, pBest, nBest);
    if (PedalsOn())
        AskSymbols(kListStar, kListStar, q, nStave, *this, pBest, nBest);
    if (!pBest)
        return false;
    // A pedal refused by the net ends the attempt; the second best symbol is not tried.
    if ((pBest == m_symbols[kListPed] || pBest == m_symbols[kListStar]) && !PedalConfirmed(q, pBest))
        return false;
    pBest->AddItemUnlessCovered(nStave, q);
    return true;
}

// Works on r in place and leaves it changed even on false, which ClassifyComponent uses to see how
// far the region grew. The sides are fitted first, then top and bottom, as each row test spans the
// current width. A side growing past four spacings ends the fit.
bool CDynamicRecognizer::FitRegion(CRect& r, int nStave) const
{
    if (!m_pPage || !m_pStaves || nStave < 0 || nStave >= m_pStaves->count || nStave >= kMaxStaves)
        return false;
    const StaveRecord& stave = m_pStaves->records[nStave];
    const int m = stave.w[kSwSpacing];
    if (m <= 0)
        return false;
    const int L = 4 * m;
    const int c = (r.left + r.right) / 2;
    const CRleImage& page = *m_pPage;

    // Within four spacings of the page's staves.
    {
        const StaveRecord& first = m_pStaves->records[0];
        const int nLast = std::min(m_pStaves->count, kMaxStaves) - 1;
        const StaveRecord& last = m_pStaves->records[nLast];
        const LinesAtX top = FitLinesAt(first, c);
        const LinesAtX bottom = FitLinesAt(last, c);
        // At least one line is assumed, so the index below never falls short of w[2].
        const int nBottomLines = std::max(1, SampleLineCount(bottom.w));
        if (r.bottom < top.w[2] - 4 * first.w[kSwSpacing])
            return false;
        if (r.top > bottom.w[1 + nBottomLines] + 4 * last.w[kSwSpacing])
            return false;
    }

    // A stem's end above the region: a run no wider than two staff lines
    // whose column is ink for half a spacing up and ends within half a
    // spacing down, short of the region's own ink (a stem as wide as a
    // fifth of a spacing is common at 300 dpi; a note's own stem goes on
    // into its head).
    const int nLines = SampleLineCount(stave.FirstSample());
    // Black pixels per column divided by the line count give one line's thickness: 15 over 5 lines
    // makes a limit of 6.
    const int nStemWidth = nLines > 0 ? 2 * stave.w[kSwColumnBlack] / nLines : 0;
    auto stemEnd = [&](int x0, int x1, int y) {
        if (x1 - x0 > nStemWidth)
            return false;
        const FitRun column = FitColumnRun(page, (x0 + x1 - 1) / 2, y);
        return !column.White() && y - column.start >= m / 2 && column.end - y <= m / 2;
    };

    // A column (row) is white across when the gap at its start spans the
    // rectangle; an empty answer (off the page) stops the walk.
    auto columnAcross = [&](int x, bool& bEmpty) {
        const FitRun run = FitColumnRun(page, x, r.top);
        bEmpty = run.Empty();
        return run.White() && run.start <= r.top && run.end >= r.bottom;
    };
    auto rowAcross = [&](int y, bool& bEmpty) {
        const FitRun run = FitRowRun(page, y, r.left);
        bEmpty = run.Empty();
        return run.White() && run.start <= r.left && run.end >= r.right;
    };
    auto growRight = [&]() {
        for (;;) {
            bool bEmpty = false;
            if (columnAcross(r.right + 1, bEmpty) || bEmpty)
                return true;
            ++r.right;
            if (r.right - r.left > L)
                return false;
        }
    };
    auto growUp = [&]() {
        for (;;) {
            const int y = r.top - 1;
            bool bEmpty = false;
            if (rowAcross(y, bEmpty) || bEmpty)
                return true;
            FitRun run = FitRowRun(page, y, r.left);
            // A row with a single narrow ink run between white gaps also stops the growth, so a
            // thin stem does not draw the region up to its note. With a spacing of 20, runs under
            // 4 pixels qualify at once and wider ones must pass stemEnd.
            if (run.White()) {
                const FitRun ink = FitRowRun(page, y, run.end);
                if (!ink.White() && (ink.end - ink.start < 0.2 * m || stemEnd(ink.start, ink.end, y))) {
                    const FitRun after = FitRowRun(page, y, ink.end);
                    if (after.White() && after.end >= r.right)
                        return true;
                }
            }
            --r.top;
            if (r.bottom - r.top > L)
                return false;
        }
    };

    // Shrink and grow the sides.
    for (;;) {
        bool bEmpty = false;
        if (!columnAcross(r.left, bEmpty) || bEmpty)
            break;
        // Nothing but white columns: there is no mark to fit.
        if (++r.left >= r.right)
            return false;
    }
    if (!growRight())
        return false;
    for (;;) {
        bool bEmpty = false;
        if (columnAcross(r.left - 1, bEmpty) || bEmpty)
            break;
        --r.left;
        if (r.right - r.left > L)
            return false;
    }
    for (;;) {
        bool bEmpty = false;
        if (rowAcross(r.bottom + 1, bEmpty) || bEmpty)
            break;
        ++r.bottom;
        if (r.bottom - r.top > L)
            return false;
    }
    if (!growUp())
        return false;

    // Not across the stave's bottom line.
    {
        const LinesAtX lines = FitLinesAt(stave, c);
        const int n = SampleLineCount(lines.w);
        if (n > 0) {
            const int y = lines.w[1 + n];
            // Only a line strictly inside refuses the region; one on its top or bottom edge
            // passes.
            if (r.top < y && y < r.bottom)
                return false;
        }
    }

    // Drop what lies above an empty row of the upper half.
    const int h = r.bottom - r.top;
    // The buffer is shared and of fixed size, so a region taller than it skips this step.
    if (h > 0 && h <= m_nProfileRoom && m_pProfile) {
        std::fill(m_pProfile, m_pProfile + h, std::int16_t(0));
        std::int16_t lo = 0, hi = 0, mean = 0;
        const ShortRect sr{std::int16_t(r.left), std::int16_t(r.top), std::int16_t(r.right), std::int16_t(r.bottom)};
        page.RowProfile(sr, &lo, &hi, &mean, m_pProfile, page.m_pRowRuns);
        if (lo == 0) {
            int nLast = -1;
            for (int i = 0; i < h / 2; ++i) {
                if (m_pProfile[i] == 0)
                    nLast = i;
            }
            if (nLast > 0)
                r.top += nLast;
        }
    }

    // Trim white rows.
    for (;;) {
        bool bEmpty = false;
        // The crossing test comes first, so an entirely white region ends the loop instead of
        // running on.
        if (r.top >= r.bottom || !rowAcross(r.top, bEmpty) || bEmpty)
            break;
        ++r.top;
    }
    for (;;) {
        bool bEmpty = false;
        if (r.bottom <= r.top || !rowAcross(r.bottom, bEmpty) || bEmpty)
            break;
        --r.bottom;
    }
    // The changed top and bottom can alter which columns are white, so the right side is grown and
    // then trimmed again.
    if (!growRight())
        return false;
    for (;;) {
        bool bEmpty = false;
        if (!columnAcross(r.right, bEmpty) || bEmpty)
            break;
        if (--r.right <= r.left)
            return false;
    }
    // The width may have changed, so the upward test is repeated against the new columns.
    if (!growUp())
        return false;
    // A region lower than one spacing is refused, however well it fitted.
    return r.bottom - r.top >= m;
}

} // namespace bv
