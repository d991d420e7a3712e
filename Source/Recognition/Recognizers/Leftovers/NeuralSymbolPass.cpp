/*
 * Labels leftover candidate boxes with the page's network and turns accepted ones into rests,
 * pedal marks and note accidentals. A run maps the staff line runs, erases items already
 * recognised into a bilevel copy, and sends the boxes through a chain of lists: inside the page,
 * clear of text, grown, of plausible size, confident enough. Growth works on the copy with staff
 * lines painted out, and puts back line runs only where a component meets them. Applying the
 * labels reads the accepted list, so collecting must come first; rejected boxes stay in lists of
 * their own.
 */
#include "Recognition/Recognizers/Leftovers/NeuralSymbolPass.h"

#include "Score/Model/Properties.h"
#include "Recognition/PageRecognizer/ComponentFinder.h"
#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaffLineMap.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// Position and size become exclusive edges: x 10 and width 5 give right 15, while the last column
// is 14. Code that needs the last column or row subtracts 1.
CRect ToCRect(const noveral::Rect& r) { return CRect(r.x, r.y, r.x + r.width, r.y + r.height); }

bool SameRect(const noveral::Rect& a, const noveral::Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The column goes in through w[0]; readers here find the top line at w[2] and the others after it.
// Without a record the rest of the array stays zero, so callers check the line count before using
// a row.
LinesAtX LinesOf(const CLocStave& stave, int x)
{
    LinesAtX lines{};
    lines.w[0] = x;
    if (const StaveRecord* pRecord = stave.Record())
        GetStaveLinesAt(lines, *pRecord);
    return lines;
}

// Gives 0 without a stave or record. In FilterBySize that rejects the box, since no height is both
// above 0 and below 0.
int SpacingOf(const CLocStave* pStave)
{
    const StaveRecord* pRecord = pStave ? pStave->Record() : nullptr;
    return pRecord ? pRecord->w[kSwSpacing] : 0;
}

// Middle of the inclusive columns, rounded down to the left for even widths: x 10 gives 12 for
// width 5 and 11 for width 4.
int CentreColumn(const noveral::Rect& r) { return (2 * r.x + r.width - 1) / 2; }

bool PedalsOn()
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp && pApp->GetSettingBool(kSettingRecognizePedals);
}

} // namespace

// Managers may be absent, hence the null tests. An unbound eraser yields an empty image, which
// RunNeuralSymbolPass turns into null page pointers, so candidates then go on without being grown.
void CPageRecognizer::EraseRecognizedItems(PageEraser& eraser, noveral::Image& out)
{
    CLocMgr* managers[] = {m_pTrash.get(),     m_pGuitar.get(),       m_pText.get(),  m_pBeams.get(),
                           m_pClefs.get(),     m_pKeySigns.get(),     m_pTimeSigns.get(), m_pBarlineItems.get(),
                           m_pRests.get(),     m_pTrills.get(),       m_pPedalPed.get(), m_pPedalStar.get()};
    for (CLocMgr* pMgr : managers)
        if (pMgr)
            pMgr->EraseItems(eraser);
    for (const auto& pDynamic : m_dynamics)
        if (pDynamic)
            pDynamic->EraseItems(eraser);
    out = eraser.IsBound() ? MakeBilevelImageArray(eraser.Bits(), PageWidth(), PageHeight()) : noveral::Image();
}

void RunNeuralSymbolPass(CPageRecognizer& rec, const std::vector<RectXYWH>& candidates)
{
    if (rec.StaveCount() == 0 || !rec.m_pNets || !rec.m_pNets->PageImage() || !rec.m_pEraser)
        return;
    CStaffLineMap map(rec);
    map.Build(rec.m_runPage);
    noveral::Image erased;
    rec.EraseRecognizedItems(*rec.m_pEraser, erased);
    // The pass holds plain pointers to map and erased; both are declared before it and so outlive
    // it.
    CNeuralSymbolPass pass(rec.m_pNets);
    pass.m_pMap = &map;
    pass.m_pNetImage = rec.m_pNets->PageImage().get();
    pass.m_pErasedPage = erased.IsEmpty() ? nullptr : &erased;
    // Work image and erased page are the same object, so GrowCandidates paints into erased
    // directly and makes no copy.
    pass.m_pErasedWork = erased.IsEmpty() ? nullptr : &erased;
    pass.m_pRecognizer = &rec;
    pass.CollectCandidates(candidates);
    pass.ApplyLabels();
}

void NeuralSymbolPassOfPage(CPageRecognizer& rec, const BITMAPINFOHEADER* /*pErased*/, CTextOcr* /*pOcr*/)
{
    // The components the page's candidate dispatcher handed over.
    const std::vector<RectXYWH> rects = rec.m_dispatchRects;
    RunNeuralSymbolPass(rec, rects);
}

// --- stave and text lookups of the recognizer ---

CLocStave* CPageRecognizer::StaveForRect(const CRect& rect, int* pIndex) const
{
    // Picks the stave whose middle, halfway between its top and bottom line at the rectangle's
    // centre column, is nearest to the centre row. With lines from 100 to 140 the middle is 120; a
    // box from 150 to 161 has centre 155, distance 35. The index is -1 when nothing fits.
    const int n = StaveCount();
    const int y = (rect.top + rect.bottom - 1) / 2;
    const int x = (rect.left + rect.right - 1) / 2;
    CLocStave* pBest = nullptr;
    int nBest = 0;
    int nBestIndex = -1;
    for (int i = 0; i < n; ++i) {
        CLocStave* pStave = StavePtr(i);
        if (!pStave || !pStave->Record())
            continue;
        const LinesAtX lines = LinesOf(*pStave, x);
        const int c = SampleLineCount(lines.w);
        if (c == 0)
            continue;
        const int nTop = lines.w[2];
        const int H = lines.w[2 + c - 1] - nTop;
        const int d = std::abs(nTop + H / 2 - y);
        // Relies on staves being ordered down the page: once the distance rises, later staves are
        // taken to be farther still. On a tie the earlier stave stays.
        if (pBest && d > nBest)
            break;
        if (!pBest || d < nBest) {
            pBest = pStave;
            nBest = d;
            nBestIndex = i;
        }
    }
    if (pIndex)
        *pIndex = nBestIndex;
    return pBest;
}

bool CPageRecognizer::IsCoveredByText(const CRect& rect) const
{
    if (!m_pOcr)
        return false;
    const int h = rect.bottom - rect.top;
    if (const CLocStave* pStave = StaveForRect(rect)) {
        // The span holds the rows of the outer lines, both inclusive, hence the 1 added below.
        const CPoint span = pStave->LineSpanAt((rect.left + rect.right - 1) / 2);
        const int nInside = std::min(rect.bottom, span.y + 1) - std::max(rect.top, span.x);
        // A box with at least 60% of its height between the outer lines counts as music, whatever
        // the text recognition found there: 12 rows of 20 are enough.
        if (h > 0 && nInside > 0 && nInside * 10 >= h * 6)
            return false;
    }
    const long long nArea = (long long)(rect.right - rect.left) * h;
    for (const CharacterResult& symbol : m_pOcr->GetSymbolResults()) {
        const CRect& s = symbol.rect;
        const int w = std::min(rect.right, s.right) - std::max(rect.left, s.left);
        const int ih = std::min(rect.bottom, s.bottom) - std::max(rect.top, s.top);
        if (w <= 0 || ih <= 0)
            continue;
        const long long nShared = (long long)w * ih;
        const long long nSymbolArea = (long long)(s.right - s.left) * (s.bottom - s.top);
        // Either share may reach 40%, so a small letter inside a large box also counts. A 10 x 10
        // symbol within a 40 x 40 box covers about 6% of the box but 100% of itself. Symbols are
        // tested one by one; their shares are not added up.
        if (nShared * 10 >= nArea * 4 || nShared * 10 >= nSymbolArea * 4)
            return true;
    }
    return false;
}

// --- the pass ---

void CNeuralSymbolPass::CollectCandidates(const std::vector<RectXYWH>& rects)
{
    std::vector<Rect> list;
    list.reserve(rects.size());
    for (const RectXYWH& r : rects)
        list.push_back(Rect{r.left, r.top, r.width, r.height});
    CollectCandidates(list.data(), int(list.size()));
}

void CNeuralSymbolPass::CollectCandidates(const Rect* pRects, int nCount)
{
    // Clearing comes before the early return, so a repeated call cannot leave results of the last
    // run for ApplyLabels to use again.
    for (auto* pList : {&m_candidates, &m_inPage, &m_coveredByText, &m_toGrow, &m_grown, &m_grownCoveredByText,
                        &m_sizeRejected, &m_sizeAccepted})
        pList->clear();
    for (auto* pList : {&m_netRejected, &m_netAccepted, &m_noUse, &m_items})
        pList->clear();
    if (!m_pRecognizer || !m_pNetImage || m_pRecognizer->StaveCount() == 0)
        return;
    m_candidates.assign(pRects, pRects + std::max(0, nCount));

    const int nWidth = m_pNetImage->Width();
    const int nHeight = m_pNetImage->Height();
    for (const Rect& r : m_candidates) {
        // Edges are exclusive, so a box ending exactly at the page border is kept.
        if (r.x >= 0 && r.x + r.width <= nWidth && r.y >= 0 && r.y + r.height <= nHeight)
            m_inPage.push_back(r);
    }
    for (const Rect& r : m_inPage)
        (m_pRecognizer->IsCoveredByText(ToCRect(r)) ? m_coveredByText : m_toGrow).push_back(r);
    GrowCandidates();
    FilterBySize();
    ClassifyCandidates();
}

// Without a map or an erased page the boxes go on unchanged, in input order and with duplicates.
// Otherwise m_grown ends up sorted by x, then y.
void CNeuralSymbolPass::GrowCandidates()
{
    if (!m_pMap || !m_pErasedPage) {
        m_grown = m_toGrow;
        return;
    }
    noveral::Image copy;
    if (!m_pErasedWork)
        copy = *m_pErasedPage;
    noveral::Image& working = m_pErasedWork ? *m_pErasedWork : copy;
    // Staff lines are painted white first; left in, they would join a symbol to everything else
    // standing on the same line. Runs restored for one candidate are not painted out again, so the
    // order of candidates can matter.
    for (int s = 0; s < m_pMap->StaveCount(); ++s) {
        for (const auto& line : m_pMap->Lines(s))
            for (const auto& run : line)
                noveral::FillImageRect(working, run.x, run.y, run.width, run.height, 255);
    }
    CComponentFinder finder(working);
    for (const Rect& candidate : m_toGrow) {
        const Rect r = GrowWithoutStaffLines(candidate, working, finder);
        auto it = std::lower_bound(m_grown.begin(), m_grown.end(), r, [](const Rect& a, const Rect& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
        // Several candidates can be pieces of one symbol and grow to the same box, which should
        // reach the network once. Boxes sharing a corner but not a size are both kept. Failed
        // growths share the box of -1s, so one of them remains, and the size filter drops it.
        bool bDuplicate = false;
        for (auto k = it; k != m_grown.end() && k->x == r.x && k->y == r.y; ++k)
            bDuplicate = bDuplicate || SameRect(*k, r);
        if (!bDuplicate)
            m_grown.insert(it, r);
    }
}

CNeuralSymbolPass::Rect CNeuralSymbolPass::GrowWithoutStaffLines(const Rect& candidate, noveral::Image& working,
                                                                 CComponentFinder& finder)
{
    const Rect none{-1, -1, -1, -1};
    const ImagePoint seed = FindTopmostInk(working, candidate);
    if (seed.x < 0)
        return none;
    // No stave, no height to grow with: rejected like a size failure.
    const CLocStave* pStave = m_pRecognizer->StaveForRect(ToCRect(candidate));
    if (!pStave)
        return none;
    const CPoint span = pStave->LineSpanAt(CentreColumn(candidate));
    const int H = span.y - span.x;
    if (H <= 0)
        return none;
    finder.m_nMaxWidth = 0;
    finder.m_nMaxHeight = 0;
    const int x0 = std::max(0, seed.x - H / 2);
    // One stave height wide and two high, centred on the seed. With H 80 and seed (500, 300) it
    // covers columns 460 to 539 and rows 220 to 379. Near the left border it starts at 0 and keeps
    // its width; at the right it is cut.
    const Rect region{x0, seed.y - H, std::min(H, working.Width() - x0), 2 * H};
    Rect previous{};
    // Each round puts more ink back, so the box only grows inside the
    // region; the bound only guards against a map gone wrong.
    for (int round = 0; round < 1000; ++round) {
        const Rect r = finder.Grow(seed, region);
        // RestoreStaffLines also reports true when the runs it finds are back already, so an
        // unchanged box is what ends the loop in that case. Round 0 has no previous box to compare
        // with.
        if (round > 0 && SameRect(r, previous))
            return r;
        previous = r;
        if (!RestoreStaffLines(r, working))
            return r;
    }
    return previous;
}

bool CNeuralSymbolPass::RestoreStaffLines(const Rect& rect, noveral::Image& working) const
{
    if (!m_pMap)
        return false;
    std::vector<CStaffLineMap::RunSpan> spans;
    // One extra row above and below catches lines that merely touch the box: y 50 with height 10
    // searches rows 49 to 60.
    m_pMap->FindRunsInRect(Rect{rect.x, rect.y - 1, rect.width, rect.height + 2}, spans);
    if (spans.empty())
        return false;
    for (const auto& span : spans) {
        const auto& runs = m_pMap->Runs(span.stave, span.line);
        for (int k = span.first; k < span.end; ++k) {
            const auto& run = runs[std::size_t(k)];
            // A run is restored over its full height, even beyond the box, which is what lets the
            // next round grow across the line. Runs starting outside the box's columns stay out,
            // so the line does not lead sideways.
            if (run.x >= rect.x && run.x < rect.x + rect.width)
                noveral::FillImageRect(working, run.x, run.y, 1, run.height, 0);
        }
    }
    return true;
}

void CNeuralSymbolPass::FilterBySize()
{
    for (const Rect& r : m_grown) {
        // Text is tested a second time because growing may have carried the box into a word.
        if (m_pRecognizer->IsCoveredByText(ToCRect(r))) {
            m_grownCoveredByText.push_back(r);
            continue;
        }
        const int a = SpacingOf(m_pRecognizer->NearestStave(ToCRect(r)));
        const int c = int(float(a) * 0.5f);
        const int nMaxWidth = int(float(a) * 5.5f);
        // With a spacing of 16, c is 8 and nMaxWidth 88, so widths from 9 to 87 and heights from 9
        // to 159 pass.
        const bool bOk = r.height > c && r.width > c && r.width < nMaxWidth && r.height < 10 * a;
        (bOk ? m_sizeAccepted : m_sizeRejected).push_back(r);
    }
}

void CNeuralSymbolPass::ClassifyCandidates()
{
    if (!m_pNets)
        return;
    for (const Rect& r : m_sizeAccepted) {
        Result result = m_pNets->ClassifyMusicalSymbol(r);
        // A default result stands in for a missing one, so the lists hold no null pointers and
        // ApplyLabels can dereference them.
        if (!result)
            result = std::make_shared<noveral::SymbolData>();
        // The result takes the candidate's page box, from which the later steps compute position
        // and size.
        result->x = r.x;
        result->y = r.y;
        result->width = r.width;
        result->height = r.height;
        (result->confidence >= 0.5f ? m_netAccepted : m_netRejected).push_back(result);
    }
}

// Tells the two rests apart by position, not by the network's code: a half rest sits on the middle
// line, a whole rest hangs from the line above. Returns 3 for the first, 2 for the second and 0
// for neither.
int CNeuralSymbolPass::CheckWholeOrHalfRest(const noveral::SymbolData& s) const
{
    const CLocStave* pStave = m_pRecognizer->NearestStave(CRect(s.x, s.y, s.x + s.width, s.y + s.height));
    if (!pStave)
        return 0;
    const LinesAtX lines = LinesOf(*pStave, (2 * s.x + s.width - 1) / 2);
    if (SampleLineCount(lines.w) < 5)
        return 0;
    const int a = SpacingOf(pStave);
    const int y1 = lines.w[2 + 1];
    const int y2 = lines.w[2 + 2];
    if (y1 > y2)
        return 0;
    if (s.height > a || s.width > 2 * a || s.width <= s.height)
        return 0;
    const int nBottom = s.y + s.height - 1;
    // Rows shared with the space between the second and third line from the top, ends included; at
    // least 70% of the symbol must lie there.
    const int nShared = std::min(nBottom, y2) - std::max(s.y, y1) + 1;
    if (s.height <= 0 || double(std::max(0, nShared)) / double(s.height) < 0.7)
        return 0;
    // With lines at 110 and 120, a box on rows 114 to 119 is 1 from the lower and 4 from the upper
    // line, giving 3. Rows 111 to 115 are 5 and 1 away, giving 2. Equal gaps give 3.
    return y2 - nBottom <= s.y - y1 ? 3 : 2;
}

void CNeuralSymbolPass::ApplyLabels()
{
    if (!m_pRecognizer)
        return;
    CPageRecognizer& rec = *m_pRecognizer;
    // Accidentals are set aside here and attached after the loop, since they change a note of the
    // stave instead of adding an item to a manager.
    std::vector<Result> accidentals;
    for (const Result& p : m_netAccepted) {
        const noveral::SymbolData& s = *p;
        const CRect rect(s.x, s.y, s.x + s.width, s.y + s.height);
        int nIndex = -1;
        CLocStave* pStave = rec.NearestStave(rect, &nIndex);
        const int a = SpacingOf(pStave);
        int nRest = 0;
        bool bPedal = false;
        switch (s.code) {
        case 112:
        case 113:
            nRest = CheckWholeOrHalfRest(s);
            break;
        case 114:
            if (pStave && s.height > 1.5 * a && s.width > a / 2 && pStave->IsRectWithinLines(rect, a / 2))
                nRest = 4;
            break;
        case 115:
            if (pStave && s.height > 1.5 * a && pStave->IsRectWithinLines(rect, a / 2))
                nRest = 5;
            break;
        case 116:
            if (pStave && s.height > 2 * a && pStave->IsRectWithinLines(rect, a / 2))
                nRest = 6;
            break;
        case 117:
        case 118:
        case 119:
            // Codes 117, 118 and 119 become rest values 7, 8 and 9, continuing the 4, 5 and 6
            // above.
            if (pStave && pStave->IsRectWithinLines(rect, 0) && s.height > 2 * a)
                nRest = s.code - 110;
            break;
        case 120:
        case 121:
        case 122:
        case 123:
        case 124:
            accidentals.push_back(p);
            continue;
        case 158:
        case 159:
            if (PedalsOn() && pStave) {
                const CPoint span = pStave->LineSpanAt((2 * s.x + s.width - 1) / 2);
                const int H = span.y - span.x;
                // A pedal mark must start below the bottom line, be taller than one spacing, and
                // stay smaller than the stave's height both ways.
                bPedal = span.y < s.y && s.width < H && s.height < H && a < s.height;
            }
            break;
        default:
            break;
        }
        // A rest never lies on a note head the stems found: the net took
        // part of a whole note or of a chord for one.
        if (nRest != 0 && rec.MeetsNoteHead(rect))
            nRest = 0;
        if (nRest != 0 && pStave && rec.m_pRests) {
            rec.m_pRests->AddRest(nIndex, rect, nRest, 0);
            m_items.push_back(p);
        } else if (bPedal) {
            CLocMgr* pSymbol = s.code == 158 ? static_cast<CLocMgr*>(rec.m_pPedalPed.get())
                                             : static_cast<CLocMgr*>(rec.m_pPedalStar.get());
            if (pSymbol) {
                pSymbol->AddItemUnlessCovered(nIndex, rect);
                m_items.push_back(p);
            } else {
                m_noUse.push_back(p);
            }
        } else {
            m_noUse.push_back(p);
        }
    }
    AttachAccidentals(accidentals);
}

void CNeuralSymbolPass::AttachAccidentals(const std::vector<Result>& accidentals)
{
    CPageRecognizer& rec = *m_pRecognizer;
    for (const Result& p : accidentals) {
        const noveral::SymbolData& s = *p;
        const CRect rect(s.x, s.y, s.x + s.width, s.y + s.height);
        CLocStave* pStave = rec.NearestStave(rect);
        const int a = SpacingOf(pStave);
        // Half a spacing or narrower is too thin for an accidental; it may be a stem or a bar
        // fragment.
        if (!pStave || s.width <= a / 2) {
            m_noUse.push_back(p);
            continue;
        }
        int nCode = 0;
        bool bFlatLike = false;
        switch (s.code) {
        case 120: nCode = 128; break;
        case 121: nCode = 32; bFlatLike = true; break;
        case 122: nCode = 8; break;
        case 123: nCode = 48; bFlatLike = true; break;
        // Only 124 arrives here, as ApplyLabels passes on just 120 to 124.
        default: nCode = 192; break;
        }
        const int x = s.x + s.width - 1;
        // The note is sought from the symbol's right edge. Flat-like shapes have their bowl low,
        // so they aim two thirds down: y 100 and height 30 give row 119, where the plain centre is
        // 114.
        const int y = bFlatLike ? s.y - 1 + (2 * s.height) / 3 : (2 * s.y + s.height - 1) / 2;
        StemNote* pNote = pStave->FindNoteNear(x, y);
        // An accidental stands left of its note's head: a symbol reaching
        // the head's middle is a piece of the head.
        const bool bInHead = pNote && !pNote->headRect.IsRectEmpty() &&
                             x >= (pNote->headRect.left + pNote->headRect.right) / 2;
        // An accidental of -1 marks a note that has none yet, so the first symbol to reach a note
        // keeps it and later ones go unused.
        if (!pNote || pNote->accidental != -1 || bInHead) {
            m_noUse.push_back(p);
            continue;
        }
        pNote->accidental = nCode;
        pNote->accidentalRect = rect;
        pNote->accidentalExtra = 0;
        m_items.push_back(p);
    }
}

} // namespace bv
