/*
 * Searches a page for slurs, ties, hairpins, endings and tuplets and writes the finds into the
 * page result. Recognize makes one stave current at a time, turns the long black runs of the band
 * around it into seeds and offers each seed to the searches, which work on this object. The finds
 * collect in arrays that own them, and a kept arc blocks later seeds inside its rectangle. Emit
 * then goes over the same arrays, and Reset frees them. The measures without a stave index read
 * m_params, so SetCurrentStave has to run before they are used.
 */
#include "Recognition/Recognizers/Lines/LineSymbols.h"

#include "Recognition/Recognizers/Beams/BeamRecords.h"
#include "Recognition/Recognizers/Lines/ArcTracing.h"
#include "Recognition/Recognizers/Lines/Ending.h"
#include "Recognition/Recognizers/Lines/Hairpins.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/Recognizers/Lines/Tuplet.h"
#include "Mac/MacMFC/SettingsServices.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/ThreadEditMode.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

CLocLineSymbols::CLocLineSymbols(CRleImage* pPage, CPageRecognizer* pRecognizer)
    : m_pPage(pPage), m_pRecognizer(pRecognizer)
{
}

CLocLineSymbols::~CLocLineSymbols()
{
    Reset();
}

// Frees the finds only. The stave list pointer, the stave count and the current measures stay
// until the next Recognize sets them.
void CLocLineSymbols::Reset()
{
    for (int i = 0; i < m_arcs.GetSize(); ++i)
        delete m_arcs[i];
    m_arcs.SetSize(0);
    for (int i = 0; i < m_tuplets.GetSize(); ++i)
        delete m_tuplets[i];
    m_tuplets.SetSize(0);
    // A removed tuplet is no longer in m_tuplets, so each one is deleted from just one of the two
    // arrays.
    for (int i = 0; i < m_removedTuplets.GetSize(); ++i)
        delete m_removedTuplets[i];
    m_removedTuplets.SetSize(0);
    for (int i = 0; i < m_endings.GetSize(); ++i)
        delete m_endings[i];
    m_endings.SetSize(0);
}

// --- stave measures ---

const StaveRecord* CLocLineSymbols::RecordOf(int a) const
{
    // Out-of-range indices give null, which lets StaveBand ask about the stave after a without a
    // test of its own.
    if (!m_pStaves || a < 0 || a >= m_nStaves || a >= kMaxStaves)
        return nullptr;
    return &m_pStaves->records[a];
}

// The index goes to the recognizer unchecked, so unlike RecordOf this needs a valid stave.
const CStaveParams& CLocLineSymbols::ParamsOf(int a) const
{
    return m_pRecognizer->GetStave(a).Params();
}

// m_params is a copy: a later change to the recognizer's parameters is not seen until the stave is
// made current again, and the fallback below does not touch the recognizer's own.
void CLocLineSymbols::SetCurrentStave(int a)
{
    m_nCurrent = a;
    m_params = ParamsOf(a);
    m_pLineRecord = RecordOf(a);
    // Without a record S() would be 0 and Recognize would pass the stave over.
    if (!m_params.m_pStave)
        m_params.m_pStave = m_pLineRecord;
}

int CLocLineSymbols::S() const
{
    return m_params.m_pStave ? m_params.m_pStave->w[kSwSpacing] : 0;
}

int CLocLineSymbols::T() const
{
    return m_params.m_pStave ? m_params.m_pStave->w[kSwColumnBlack] : 0;
}

int CLocLineSymbols::LineCount() const
{
    if (!m_params.m_pStave)
        return 1;
    return std::max(1, SampleLineCount(m_params.m_pStave->FirstSample()));
}

namespace {

int StaveTopYAt(const StaveRecord* pRecord, double dSlope, int x)
{
    if (!pRecord)
        return 0;
    // Follows the stave's slope from its left edge, starting at the top line of the first sample.
    // With a slope of 0.0125 and a first line at 500, a column 600 to the right gives 7.5, cut to
    // 7, so 507. The cast cuts towards zero for falling slopes too.
    return int(double(x - pRecord->w[kSwLeft]) * dSlope) + pRecord->FirstSample()[2];
}

} // namespace

int CLocLineSymbols::TopY(int x) const
{
    return StaveTopYAt(m_params.m_pStave, m_params.m_dSlope, x);
}

int CLocLineSymbols::TopYOf(int a, int x) const
{
    if (a == m_nCurrent)
        return TopY(x);
    const CStaveParams& params = ParamsOf(a);
    // The same fallback as in SetCurrentStave, needed here because ParamsOf returns the
    // recognizer's parameters without it.
    return StaveTopYAt(params.m_pStave ? params.m_pStave : RecordOf(a), params.m_dSlope, x);
}

int CLocLineSymbols::BottomYOf(int a, int x) const
{
    if (a == m_nCurrent)
        return BottomY(x);
    return TopYOf(a, x) + ParamsOf(a).m_nHeight;
}

int CLocLineSymbols::StaffLinesAt(int x, int* pYs) const
{
    const StaveRecord* pRecord = m_pLineRecord ? m_pLineRecord : m_params.m_pStave;
    if (!pRecord)
        return 0;
    // Slot 0 takes the column asked for; the line ys come back from slot 2 on. The caller's array
    // must hold as many ys as the sample has lines.
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, *pRecord);
    const int n = SampleLineCount(lines.w);
    for (int k = 0; k < n; ++k)
        pYs[k] = lines.w[2 + k];
    return n;
}

int CLocLineSymbols::OwningStave(int a, int d, int x, int y) const
{
    int result = a;
    // The item moves to the stave above unless it lies about four times as far from that stave as
    // from its own. With the own top at 500 and the upper bottom at 300, y 450 gives 150 / 4 = 37
    // < 50 and moves, while y 470 gives 170 / 4 = 42 against 30 and stays.
    if (a > 0 && d > 0 && y < TopYOf(a, x)) {
        const int e = TopYOf(a, x) - y;
        if ((y - BottomYOf(a - 1, x)) / 4 < e)
            result = a - 1;
    } else if (a < m_nStaves - 1 && d < 0 && y > BottomYOf(a, x)) {
        const int f = y - BottomYOf(a, x);
        if ((TopYOf(a + 1, x) - y) / 4 < f)
            result = a + 1;
    }
    // The inner max keeps the upper bound at 0 for an empty page; std::clamp needs bounds in
    // order.
    return std::clamp(result, 0, std::max(0, m_nStaves - 1));
}

namespace {

// A stave set apart from its neighbours: an ossia stave.
bool IsSeparatedStave(const StaveRecord* pRecord)
{
    return pRecord && pRecord->w[kSwOssia] != 0;
}

} // namespace

// Between neighbours the band ends halfway across the gap: an upper stave ending at 300 and a top
// at 500 give 400. At the page's outer staves it reaches two stave heights out, cut to the page.
CRect CLocLineSymbols::StaveBand(int a) const
{
    const StaveRecord* pRecord = RecordOf(a);
    if (!pRecord)
        return CRect(0, 0, 0, 0);
    const int left = pRecord->w[kSwLeft];
    const int right = pRecord->w[kSwRight];
    const int top = TopYOf(a, left);
    const int h = a == m_nCurrent ? H() : ParamsOf(a).m_nHeight;
    int bandTop;
    if (a == 0 || IsSeparatedStave(pRecord))
        bandTop = std::max(0, top - 2 * h);
    else
        bandTop = (TopYOf(a - 1, left) + ParamsOf(a - 1).m_nHeight + top) / 2;
    int bandBottom;
    // Looks at the next stave's record, as the top looks at its own, so both bands at the gap
    // above a separated stave get the full two heights and may overlap there.
    if (a == m_nStaves - 1 || IsSeparatedStave(RecordOf(a + 1)))
        bandBottom = std::min(top + 3 * h, PageHeight());
    else
        bandBottom = (TopYOf(a + 1, left) + top + h) / 2;
    return CRect(left, bandTop, right, bandBottom);
}

bool CLocLineSymbols::TupletsOn() const
{
    return GetAppSettingBool(kSettingTupletRecognition) != FALSE;
}

int CLocLineSymbols::PageWidth() const
{
    return m_pPage ? m_pPage->Width() : 0;
}

int CLocLineSymbols::PageHeight() const
{
    return m_pPage ? m_pPage->Height() : 0;
}

bool CLocLineSymbols::IsBlack(int x, int y) const
{
    int top = 0, bottom = 0;
    return ColumnRunAt(x, y, top, bottom);
}

bool CLocLineSymbols::ColumnRunAt(int x, int y, int& nTop, int& nBottom) const
{
    // The bounds are tested before the narrowing to 16 bits below. On failure the two outputs are
    // left unchanged.
    if (!m_pPage || x < 0 || y < 0 || x >= PageWidth() || y >= PageHeight())
        return false;
    std::int16_t s = std::int16_t(y), e = 0;
    if (m_pPage->ColumnRunAt(x, &s, &e) != 0)
        return false;
    nTop = s;
    // The page gives an exclusive end, while callers work with inclusive rows.
    nBottom = e - 1;
    return true;
}

// --- band scan and seeds ---

std::vector<CLocLineSymbols::LineSeed> CLocLineSymbols::BandSeeds(const CRect& band) const
{
    std::vector<LineSeed> seeds;
    if (!m_pPage || band.right <= band.left || band.bottom <= band.top)
        return seeds;
    const int w = W();
    const int nRows = band.bottom - band.top;
    // Black pixels per row, counted once for both passes. A row holding no more than W of them
    // cannot contain a long enough run, so scanRow leaves it without walking its runs. A row
    // without a record counts as 0.
    std::vector<int> counts(std::size_t(nRows), 0);
    for (int i = 0; i < nRows; ++i)
        if (const std::int16_t* pRecord = m_pPage->RowRuns(band.top + i))
            counts[std::size_t(i)] = CRleImage::CountBlackInLine(band.left, band.right, pRecord);

    auto scanRow = [&](int y, bool bDownward) {
        if (counts[std::size_t(y - band.top)] <= w)
            return;
        int x = band.left;
        while (x < band.right) {
            std::int16_t s = std::int16_t(x), e = 0;
            const int colour = m_pPage->RowRunAt(&s, &e, y);
            // The walk goes on from e, so a run that does not advance would loop for ever.
            if (e <= x)
                break;
            // Colour 0 is black. The length must exceed W: with W = 20, a run from 100 to 121 is a
            // seed and one from 100 to 120 is not. The end is not cut to the band, so a seed may
            // reach past band.right.
            if (colour == 0 && e - s > w)
                seeds.push_back({CRect(s, y, e, y + 1), bDownward});
            x = e;
        }
    };
    for (int y = band.top; y < band.bottom; ++y)
        scanRow(y, true);
    // The same runs again from the bottom up, marked as the upward pass; the band's first row is
    // left to the downward pass.
    for (int y = band.bottom - 1; y > band.top; --y)
        scanRow(y, false);
    return seeds;
}

void CLocLineSymbols::ScanBand(const CRect& band)
{
    // The searches only read the page: the band's seeds stay as found.
    const int nHalf = W() / 2;
    // All seeds are gathered beforehand, but each is tested against the arcs only when its turn
    // comes, so an arc found from one seed holds back the later seeds it covers.
    for (const LineSeed& seed : BandSeeds(band)) {
        m_nSeedHalf = nHalf;
        ExamineSeed(seed.rect, seed.downward);
    }
}

bool CLocLineSymbols::SeedIsFree(const CRect& seed) const
{
    const int row = seed.top;
    const int cx = (seed.left + seed.right) / 2;
    int ys[kMaxSampleLines];
    const int nLines = StaffLinesAt(cx, ys);
    // At least 1 row even for very thin lines: T = 3 gives (0 + 2) / 2 = 1, and T = 10 gives (2 +
    // 2) / 2 = 2.
    const int nTolerance = (T() / 5 + 2) / 2;
    for (int k = 0; k < nLines; ++k)
        if (std::abs(row - ys[k]) <= nTolerance)
            return false;
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        const CRect& r = m_arcs[i]->m_rect;
        // Tests the arc's whole rectangle, edges included, not its curve, so a separate line
        // inside the rectangle is refused too.
        if (r.top <= row && row <= r.bottom && seed.left <= r.right && r.left <= seed.right)
            return false;
    }
    return true;
}

// True means only that the seed was free and handed on, not that a symbol was found.
bool CLocLineSymbols::ExamineSeed(const CRect& seed, bool bDownward)
{
    if (!SeedIsFree(seed))
        return false;
    const int row = seed.top;
    const int cx = (seed.left + seed.right) / 2;
    // Most runs come up in both passes; endings and brackets are tried in the downward one alone.
    // Their outcome is not looked at, so the seed still goes on to hairpins and arcs.
    if (bDownward) {
        EndingFromSeed(*this, seed);
        if (TupletsOn() && (row < TopY(cx) || row > BottomY(cx)))
            TryTupletBracket(*this, seed);
    }
    // The point on the right is tried only when the left one fails, and an arc is traced only when
    // neither gives a hairpin.
    const bool bHairpin = HairpinPointLeft(*this, seed) || HairpinPointRight(*this, seed);
    if (!bHairpin)
        TraceArcFromSeed(*this, seed, bDownward);
    return true;
}

// Adds to whatever the arrays already hold, so Reset has to come between pages.
void CLocLineSymbols::Recognize(StaveList* pStaves, void* pPageData)
{
    m_pPageData = pPageData;
    m_pStaves = pStaves;
    m_nStaves = 0;
    // An index below the smallest of the three is valid in the stave list, the fixed limit and the
    // recognizer alike.
    if (pStaves && m_pRecognizer)
        m_nStaves = std::min({int(pStaves->count), kMaxStaves, m_pRecognizer->StaveCount()});
    const bool bTuplets = TupletsOn();
    // Runs before this call has made any stave current.
    if (bTuplets)
        FindBeamTuplets(*this);
    for (int a = 0; a < m_nStaves; ++a) {
        SetCurrentStave(a);
        // A stave without measures has nothing to scale the search with.
        if (!m_params.m_nInitialised || H() <= 0 || S() <= 0 || W() <= 0)
            continue;
        ScanBand(StaveBand(a));
        FindTies();
    }
    if (bTuplets)
        FindTextNumberBrackets(*this);
    CleanUpArcs(*this);
    if (bTuplets) {
        for (int i = 0; i < m_tuplets.GetSize(); ++i)
            if (!m_tuplets[i]->Complete())
                CompleteOneSided(*this, *m_tuplets[i]);
    }
    // Comes last, once the arcs have been cleaned up and one-sided tuplets have been through their
    // completion.
    DropArcsUnderBrackets(*this);
}

// --- emission ---

namespace {

// The word the page result's adders see during the emission: these bits
// clear, the insert bit set.
constexpr std::uint32_t kEmitClearedModeBits = 0x30BF58;
constexpr std::uint32_t kEmitModeBits = 0x10;

bool RectWithin(const CRect& inner, const CRect& outer, int nMargin)
{
    return inner.left >= outer.left - nMargin && inner.right <= outer.right + nMargin &&
           inner.top >= outer.top - nMargin && inner.bottom <= outer.bottom + nMargin;
}

// Horizontal overlap of b with a, per mille of a's width.
int HorizontalOverlapPerMille(const CRect& a, const CRect& b)
{
    const int w = a.right - a.left;
    if (w <= 0)
        return 0;
    const int overlap = std::min(a.right, b.right) - std::max(a.left, b.left);
    // The product is formed in 64 bits so that wide rectangles cannot overflow. The share is
    // one-sided: 100..200 against 150..400 gives 500, the reverse 200.
    return overlap <= 0 ? 0 : int(std::int64_t(overlap) * 1000 / w);
}

} // namespace

bool HairpinCoveredByAnother(const CArray<CArcheInfo*>& arcs, int i)
{
    const CArcheInfo& arc = *arcs[i];
    const std::int64_t area = RectArea(arc.m_rect);
    for (int j = 0; j < arcs.GetSize(); ++j) {
        if (j == i || arcs[j]->m_nCode != arc.m_nCode)
            continue;
        const CRect& other = arcs[j]->m_rect;
        const std::int64_t common = RectOverlapArea(arc.m_rect, other);
        const std::int64_t otherArea = RectArea(other);
        // Doubling avoids halving odd areas. For areas 1000 and 1200, a common area of 600 covers
        // the smaller hairpin, but 599 does not, as 1198 < 1200.
        if (common <= 0 || 2 * common < area || 2 * common < otherArea || otherArea < area)
            continue;
        // Of two equal ones the first is kept.
        if (otherArea == area && j > i)
            continue;
        return true;
    }
    return false;
}

// An arc is left out when it lies in a complete tuplet's rectangle grown by 10 pixels, belongs to
// a fermata, or is a hairpin covered by another. Stems of all staves are asked, not just those of
// the arc's own.
bool CLocLineSymbols::SkipAtEmission(const CArcheInfo& arc) const
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        const CTuplet& t = *m_tuplets[i];
        if (t.Complete() && RectWithin(arc.m_body, t.m_rect, 10))
            return true;
    }
    if (m_pRecognizer) {
        CPageRecognizer& rec = *m_pRecognizer;
        if (rec.m_pRests && rec.m_pRests->IsNearFermata(arc.m_body))
            return true;
        const int nStaves = rec.StaveCount();
        for (int a = 0; a < nStaves; ++a) {
            const CLocStave& stave = rec.GetStave(a);
            for (int j = 0; j < stave.StemCount(); ++j)
                if (stave.m_stems[j].FermataCovers(arc.m_body))
                    return true;
        }
    }
    if (arc.IsHairpin()) {
        // Finds the index by address, so the argument must be the array's own element and not a
        // copy.
        for (int i = 0; i < m_arcs.GetSize(); ++i)
            if (m_arcs[i] == &arc)
                return HairpinCoveredByAnother(m_arcs, i);
    }
    return false;
}

void CLocLineSymbols::EmitArc(CArcheInfo& arc, CRecogPageResult& result, int nSlot, bool bSlursAllowed)
{
    // When no measure is found the arc stays unplaced, and the second pass tries it again.
    if (!result.SeekMeasure(nSlot, arc.m_nStave))
        return;
    if (arc.IsHairpin()) {
        CRect rect = arc.m_rect;
        result.AddHairpin(nSlot, rect, arc.m_nCode == kArcHairpinOpening);
        arc.m_nPlaced = 1;
        return;
    }
    if (!arc.IsCurve())
        return;
    std::vector<RecognisedCurve> competitors;
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        const CArcheInfo& other = *m_arcs[i];
        if (&other == &arc || other.m_nStave != arc.m_nStave)
            continue;
        // Other arcs of the stave compete when they span at least half of this arc's width.
        if (HorizontalOverlapPerMille(arc.m_body, other.m_body) >= 500) {
            RecognisedCurve curve;
            curve.first = other.m_leftEnd;
            curve.second = other.m_rightEnd;
            curve.bend = other.m_nBelow ? 1 : 0;
            competitors.push_back(curve);
        }
    }
    RecognisedArc item;
    item.start = arc.m_leftEnd;
    item.end = arc.m_rightEnd;
    item.rect = arc.m_rect;
    item.curve = arc.m_body;
    item.bendsDown = arc.m_nBelow != 0;
    int nCode = arc.m_nCode;
    // The adder may change the code. It is taken over only on success, so a refused arc enters the
    // second pass with its old code.
    if (result.AddTieOrSlur(nSlot, item, bSlursAllowed, nCode, competitors)) {
        arc.m_nCode = nCode;
        arc.m_nPlaced = 1;
    }
}

// The first pass offers every arc not skipped with slurs disallowed; the second takes up those
// still unplaced and may allow slurs. It reads tie codes the first pass may have set, so the first
// must have gone through the whole array.
void CLocLineSymbols::EmitArcs(CRecogPageResult& result, int nSlot, bool bSecondPass)
{
    for (int i = 0; i < m_arcs.GetSize(); ++i) {
        CArcheInfo& arc = *m_arcs[i];
        bool bSlurs = false;
        if (bSecondPass) {
            if (arc.m_nPlaced || (m_pRecognizer && m_pRecognizer->HitsLongPedal(arc.m_body)))
                continue;
            bool bTieAbove = false, bTieBelow = false;
            for (int j = 0; j < m_arcs.GetSize(); ++j) {
                const CArcheInfo& tie = *m_arcs[j];
                if (j == i || tie.m_nCode != kArcTie || tie.m_nStave != arc.m_nStave)
                    continue;
                if (tie.m_body.left > arc.m_body.right || arc.m_body.left > tie.m_body.right)
                    continue;
                // Slurs are barred only when ties overlapping the arc sideways reach past it both
                // above and below. For an arc of rows 100 to 130, a tie starting at 90 counts as
                // above and one ending at 140 as below; a single tie may be both.
                bTieAbove = bTieAbove || tie.m_rect.top < arc.m_rect.top;
                bTieBelow = bTieBelow || tie.m_rect.bottom > arc.m_rect.bottom;
            }
            bSlurs = !(bTieAbove && bTieBelow);
        }
        if (SkipAtEmission(arc))
            continue;
        EmitArc(arc, result, nSlot, bSlurs);
    }
}

void CLocLineSymbols::Emit(CRecogPageResult& result, int nSlot, CPageRecognizer& rec)
{
    // The adders see the forced mode on this thread only; the palette's
    // own word is never written.
    ScopedThreadEditMode mode(kEmitClearedModeBits, kEmitModeBits);
    EmitArcs(result, nSlot, false);
    EmitArcs(result, nSlot, true);

    // Kinds go out in this fixed order, whatever their order in the array.
    for (const int kind : {int(CTuplet::kBracket), int(CTuplet::kBeam), int(CTuplet::kArc)}) {
        for (int i = 0; i < m_tuplets.GetSize(); ++i) {
            const CTuplet& t = *m_tuplets[i];
            if (t.m_nKind != kind || !TupletEmittable(i))
                continue;
            if (rec.HitsLongPedal(t.m_rect))
                continue;
            EmitTuplet(rec, t, result, nSlot);
        }
    }
    for (int i = 0; i < m_endings.GetSize(); ++i) {
        const CEnding& ending = *m_endings[i];
        CRect rect = ending.m_rect;
        if (!result.SeekMeasure(nSlot, ending.m_nStave) || rec.HitsGuitarItem(rect))
            continue;
        result.AddEnding(nSlot, ending.m_rect, ending.m_bLeftHook != 0, ending.m_bRightHook != 0, ending.m_nNumbers);
    }
}

// --- tuplet-number queries of the fingering passes ---

bool CLocLineSymbols::TupletEmittable(int i)
{
    return i >= 0 && i < m_tuplets.GetSize() && m_pRecognizer && IsTupletEmittable(*m_pRecognizer, m_tuplets, i);
}

// The tuplet stays owned by this object; the pointer holds until Reset.
CTuplet* CLocLineSymbols::FindTupletNumberAt(const CRect& rect)
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i)
        if (TupletEmittable(i) && NumberRectCovers(m_tuplets[i]->m_numberRect, rect))
            return m_tuplets[i];
    return nullptr;
}

void CLocLineSymbols::RemoveBeamTupletAt(const CRect& rect)
{
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        const CTuplet& t = *m_tuplets[i];
        if (t.m_nKind == CTuplet::kBeam && TupletEmittable(i) && NumberRectCovers(t.m_numberRect, rect)) {
            // Out of the array; kept until the reset so that it is freed.
            m_removedTuplets.Add(m_tuplets[i]);
            // Later elements move down, so the loop must not go on with its index; the return also
            // limits the removal to one tuplet.
            m_tuplets.RemoveAt(i);
            return;
        }
    }
}

bool CLocLineSymbols::IsTripletOfBeamAt(const CRect& rect, const CLocBeamPage& beam)
{
    if (beam.m_nStems < 6 || !m_pRecognizer)
        return false;
    for (int i = 0; i < m_tuplets.GetSize(); ++i) {
        const CTuplet& t = *m_tuplets[i];
        if (t.m_nKind != CTuplet::kBeam || t.m_nNumber != 3 || !NumberRectCovers(t.m_numberRect, rect))
            continue;
        int nUnder = 0;
        for (int k = 0; k < beam.m_nStems; ++k) {
            CLocStave* pStave = m_pRecognizer->StavePtr(beam.m_stems[k].stave);
            if (!pStave)
                continue;
            const CRect& s = pStave->GetStem(beam.m_stems[k].stem).m_stemRect;
            const int x = (s.left + s.right) / 2;
            // Counts stems whose middle lies in the tuplet, right edge excluded. With stems at
            // 100, 130, 160, 190, 220 and 250 and a tuplet from 95 to 170, three count and the
            // answer is true. Any other count moves on to the next tuplet.
            nUnder += x >= t.m_rect.left && x < t.m_rect.right ? 1 : 0;
        }
        if (nUnder == 3)
            return true;
    }
    return false;
}

} // namespace bv
