/*
 * Runs the stave and stem passes of the page recognizer, handing the detection work to a
 * replaceable table of function hooks. Thin strokes become stems, wide ones stay as strokes that
 * may be promoted, and later passes share stems between staves, attach notes, settle duplicates
 * and overlaps, and erase what was recognised from the page. The passes communicate through the
 * stems, strokes and head candidates kept in the staves, so each one works on what earlier ones
 * left there. Stems are kept with the rightmost first, which the pairwise loops rely on to stop
 * early. A pass whose main hook is unset does nothing, and a CLocExc thrown by a hook is caught
 * within most passes, at stem level or around the whole pass.
 */
#include "Recognition/SignPasses.h"

#include "Recognition/Barlines.h"
#include "Recognition/LocExc.h"
#include "Recognition/LocMgr.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogGeometry.h"
#include "Recognition/StaveParams.h"
#include "Recognition/Symbols.h"
#include "Mac/MacMFC/SettingsServices.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace bv {

namespace signpass_detail {

// Guards the table returned by table(). It is a function-local static, so it exists by the first
// use even if that happens during static initialisation.
std::mutex& tableMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// The returned reference is shared state: hold tableMutex() for as long as it is used, as the
// getter and setter below do.
SignPassHooks& table()
{
    static SignPassHooks s_hooks;
    return s_hooks;
}

// A sample holds its x in p[0] and the y of its lines from p[2] on, so the height is the last
// line's y less the first's. With lines at 100, 120, 140, 160 and 180 it is 80. A sample without
// lines gives 0.
int firstSampleHeight(const StaveRecord& stave)
{
    const std::int32_t* p = stave.FirstSample();
    const int n = SampleLineCount(p);
    return n > 0 ? std::int16_t(p[2 + n - 1] - p[2]) : 0;
}

} // namespace signpass_detail

// Installs the whole table at once and returns the one it replaces, so that a caller can put the
// old hooks back later.
SignPassHooks SetSignPassHooks(const SignPassHooks& hooks)
{
    std::lock_guard<std::mutex> lock(signpass_detail::tableMutex());
    return std::exchange(signpass_detail::table(), hooks);
}

// Returns a copy, so the lock is released before a hook runs and a hook may itself call these
// functions. A pass keeps the copy it took at its start; a table installed meanwhile takes effect
// from the next call.
SignPassHooks GetSignPassHooks()
{
    std::lock_guard<std::mutex> lock(signpass_detail::tableMutex());
    return signpass_detail::table();
}

// Lists the null hooks by field name, in the order of the checks below; an empty result means that
// each listed hook is set.
std::vector<std::string> UnsetSignPasses(const SignPassHooks& h)
{
    std::vector<std::string> names;
    auto check = [&names](const void* p, const char* name) {
        if (!p)
            names.emplace_back(name);
    };
// The field name is both read and turned into text, so the reported name cannot drift from the
// member. A hook added to the table needs its own line here to be reported.
#define BV_SIGN_PASS(field) check(reinterpret_cast<const void*>(h.field), #field)
    BV_SIGN_PASS(bilevelImage);
    BV_SIGN_PASS(analyseSystemStart);
    BV_SIGN_PASS(pageCandidateDispatch);
    BV_SIGN_PASS(findVerticalStrokes);
    BV_SIGN_PASS(takeFinderStrokes);
    BV_SIGN_PASS(refineStem);
    BV_SIGN_PASS(stemMiddleLabel);
    BV_SIGN_PASS(headAt);
    BV_SIGN_PASS(stemNoteSearch);
    BV_SIGN_PASS(stemNoteCompletion);
    BV_SIGN_PASS(beamConnects);
    BV_SIGN_PASS(graceNoteTest);
    BV_SIGN_PASS(recognizeKeySignatures);
    BV_SIGN_PASS(recognizeTimeSignatures);
    BV_SIGN_PASS(removeStemsInTimeSignatures);
    BV_SIGN_PASS(removeStemsInKeySignatures);
    BV_SIGN_PASS(checkStemsNearKeySignatures);
    BV_SIGN_PASS(splitStem);
    BV_SIGN_PASS(stemMergeRule);
    BV_SIGN_PASS(mergeStems);
    BV_SIGN_PASS(buildBeams);
    BV_SIGN_PASS(falseStem);
    BV_SIGN_PASS(eraseStem);
    BV_SIGN_PASS(finishStemNotes);
    BV_SIGN_PASS(dispatchCandidates);
    BV_SIGN_PASS(refineBarlines);
    BV_SIGN_PASS(lineSymbolPass);
    BV_SIGN_PASS(lineSymbolKindAt);
    BV_SIGN_PASS(neuralTextAreaPass);
    BV_SIGN_PASS(neuralSymbolPass);
    BV_SIGN_PASS(neuralMarksPass);
#undef BV_SIGN_PASS
    return names;
}

// Packs two head sizes into one word, lo in the low byte and hi in the high byte. lo must stay
// below 256, or it carries into hi.
std::uint16_t StaveHeadFactors(const StaveRecord& stave)
{
    const std::int32_t* p = stave.FirstSample();
    std::uint16_t lo, hi;
    if (SampleLineCount(p) >= 3) {
        const std::uint16_t H = std::uint16_t(signpass_detail::firstSampleHeight(stave));
        // Rounded shifts: about H/4 + H/32 for lo and H/4 + H/16 for hi. With H = 80, lo is 20 + 3
        // = 23 and hi is 20 + 5 = 25, packed as 23 + 256 * 25 = 6423.
        lo = std::uint16_t(((H + 2) >> 2) + ((H + 16) >> 5));
        hi = std::uint16_t(((H + 2) >> 2) + ((H + 8) >> 4));
    } else {
        // Fewer than three lines give no usable height, so the sizes come from the stave's spacing
        // instead.
        const int s = stave.w[kSwSpacing];
        lo = std::uint16_t(s + (s + 1) / 2);
        hi = std::uint16_t(s + (s + 2) / 4);
    }
    return std::uint16_t(lo + 256 * hi);
}

// Entry 0 is a header: v[0] holds the count read here and v[4] receives the resulting count. The
// block needs room for three entries, since entry 2 is written when the count is 0 or 1. Returns
// true when a closing entry was made.
bool SetClosingEntry(BarlineEntry* pBlock, const StaveRecord& stave, int nSmallUnit)
{
    const int nEnd = pBlock[0].v[0];
    pBlock[0].v[4] = std::int16_t(nEnd);
    if (nEnd > 1)
        return false;
    // The closing entry starts as a copy of entry 1, so the fields not set below carry over. Its
    // span is then put at the stave's right end: with a right edge of 2000 and a small unit of 5
    // it runs from 1990 to 2000.
    pBlock[2] = pBlock[1];
    pBlock[2].v[0] = std::int16_t(stave.w[kSwRight] - 2 * nSmallUnit);
    pBlock[2].v[2] = std::int16_t(stave.w[kSwRight]);
    pBlock[0].v[4] = std::int16_t(nEnd + 1);
    return true;
}

// Barline blocks are numbered over the staves that are not ossias. With stave 1 of three an ossia,
// staves 0 and 2 get blocks 0 and 1. An ossia or an index out of range gives -1.
int BarlineBlockOf(const StaveList& list, int d)
{
    const int n = std::clamp(list.count, 0, kMaxStaves);
    if (d < 0 || d >= n || list.records[d].w[kSwOssia])
        return -1;
    int k = 0;
    for (int i = 0; i < d; ++i)
        if (!list.records[i].w[kSwOssia])
            ++k;
    return k;
}

// Finds the neighbours of stave d and stores them together with d, using -1 where there is none.
// An index out of range leaves the list as it was.
void SetCurrentStave(StaveList& list, int d)
{
    const int n = std::clamp(list.count, 0, kMaxStaves);
    if (d < 0 || d >= n)
        return;
    auto split = [&list](int i) { return list.records[i].w[kSwSplit]; };
    int p = d - 1;
    while (p >= 0 && list.records[p].w[kSwOssia])
        --p;
    // When the nearest stave above has split bit 4, the search goes on past staves with bit 1 and
    // past ossias, stopping at the first stave that is neither. It may run off the top, which
    // leaves p at -1.
    if (p >= 0 && (split(p) & 4)) {
        while (p >= 0 && ((split(p) & 1) || list.records[p].w[kSwOssia]))
            --p;
    }
    int q = d + 1;
    while (q < n && list.records[q].w[kSwOssia])
        ++q;
    // The mirror of the upward search, with bits 0x20 and 0x10 in place of 4 and 1. Running off
    // the end leaves q at n, which is turned into -1 when stored.
    if (q < n && (split(q) & 0x20)) {
        while (q < n && ((split(q) & 0x10) || list.records[q].w[kSwOssia]))
            ++q;
    }
    list.previous = p;
    list.current = d;
    list.next = q < n ? q : -1;
    list.currentRecord = &list.records[d];
}

// False when there are fewer than half as many thin stems as wide ones: 10 against 30 gives 333
// and false, 20 against 30 gives 666 and true. Without staves or wide stems the answer is true,
// and the early test also keeps nWide = 0 out of the division.
bool ThinStemsWanted(int nStaves, int nThin, int nWide)
{
    return !(nStaves > 0 && nWide > 0 && nThin * 1000 / nWide < 500);
}

// ---------------------------------------------------------------------------
// The recognizer's stave and stem passes.

namespace signpass_detail {

// LineSpanAt returns a pair of heights, not a point: its x is the y of the stave's top at this
// column and its y that of the bottom.
int topAt(const CLocStave& stave, int x) { return stave.LineSpanAt(x).x; }
int bottomAt(const CLocStave& stave, int x) { return stave.LineSpanAt(x).y; }
int heightOf(const CLocStave& stave) { return stave.Params().m_nHeight; }

// A stave without a record counts as an ordinary stave here, has no split bits in splitOf, and
// holds no column in holdsX.
bool isOssia(const CLocStave& stave)
{
    const StaveRecord* p = stave.Record();
    return p && p->w[kSwOssia];
}
int splitOf(const CLocStave& stave)
{
    const StaveRecord* p = stave.Record();
    return p ? p->w[kSwSplit] : 0;
}
bool holdsX(const CLocStave& stave, int x)
{
    const StaveRecord* p = stave.Record();
    return p && x >= p->w[kSwLeft] && x <= p->w[kSwRight];
}

RectXYWH xywh(const CRect& r) { return RectXYWH(r); }

} // namespace signpass_detail

// Has to come before TakeStaveStems, which throws for a stave whose parameters are not marked as
// initialised.
void CPageRecognizer::InitStaveParams(int nStave, const StaveRecord& record, const RlePageInfo* pPage, int a, int b,
                                      int m)
{
    GetStave(nStave).Params().Init(&record, pPage, a, b, m);
}

// Turns the finder's strokes into the stave's stems, adds stems from the wide strokes and then
// refines them. An exception outside the refinement loop ends the work for this stave but keeps
// what was stored up to then.
void CPageRecognizer::TakeStaveStems(int nStave)
{
    const SignPassHooks h = GetSignPassHooks();
    try {
        CLocStave& stave = GetStave(nStave);
        std::vector<RectXYWH> thin, wide;
        if (h.takeFinderStrokes)
            h.takeFinderStrokes(*this, nStave, thin, wide);
        if (!stave.Params().m_nInitialised)
            throw CLocExc_BadStaveParams();
        // Wide strokes are stored before the stems are completed because AddStemMiddles reads
        // them. Empty rectangles are skipped, and strokes beyond kStaveStrokes are dropped without
        // an error.
        for (const RectXYWH& r : wide) {
            if (r.width > 0 && r.height > 0 && stave.m_nStrokes < kStaveStrokes)
                stave.m_strokes[stave.m_nStrokes++] = r;
        }
        for (const RectXYWH& r : thin) {
            if (r.width <= 0 || r.height <= 0)
                continue;
            // One slot is kept back here. Reaching the limit throws to the outer handler, so the
            // middles and the refinement are skipped as well.
            if (stave.m_nStems >= kStaveStems - 1)
                throw CLocExc_NoEmptyStem();
            CLocStem& stem = stave.m_stems[stave.m_nStems++];
            stem.Clear();
            stem.SetRecognizer(this);
            stem.m_stemRect = r.ToCRect();
            // The search rectangle starts out equal to the stem itself; the overlap passes later
            // compare search rectangles, not stem rectangles.
            stem.m_searchRect = stem.m_stemRect;
        }
        AddStemMiddles(stave);
        for (int j = 0; j < stave.StemCount(); ++j) {
            // Caught stem by stem, so one that cannot be refined does not stop the others. The
            // last argument is 0 in this first round and 1 in RefineAllStems.
            try {
                if (h.refineStem)
                    h.refineStem(*this, stave, stave.GetStem(j), 0);
            } catch (const CLocExc&) {
            }
        }
    } catch (const CLocExc&) {
    }
}

// Covered means that the overlap is at least half of the smaller area. A 4 x 100 stroke and a 3 x
// 120 stem have a smaller area of 360, so an overlap of 180 is enough. The products are taken in
// 64 bits, and an empty rectangle covers nothing.
bool StrokeCoveredByStem(const RectXYWH& c, const RectXYWH& stem)
{
    const long long a = std::min<long long>(1LL * c.width * c.height, 1LL * stem.width * stem.height);
    if (a <= 0)
        return false;
    return 1000LL * IntersectionArea(c, stem) / a >= 500;
}

// Promotes a wide stroke to a stem when no stem covers it and the hook gives the square around its
// middle the label 191. Stems inserted here count as covering for the strokes that follow, so two
// strokes on the same ink do not both become stems.
void CPageRecognizer::AddStemMiddles(CLocStave& stave)
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.stemMiddleLabel)
        return;
    const StaveRecord* pRecord = stave.Record();
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    for (int c = 0; c < stave.m_nStrokes; ++c) {
        const RectXYWH cand = stave.m_strokes[c];
        bool bCovered = false;
        for (int j = 0; j < stave.StemCount() && !bCovered; ++j)
            bCovered = StrokeCoveredByStem(cand, RectXYWH(stave.GetStem(j).m_stemRect));
        if (bCovered)
            continue;
        const int d = 3 * s;
        // The middle of the pixels covered: left 10 and width 5 cover 10 to 14, and (20 + 5 - 1) /
        // 2 gives 12. The square around it is three line spacings wide.
        const int cx = (2 * cand.left + cand.width - 1) / 2, cy = (2 * cand.top + cand.height - 1) / 2;
        if (h.stemMiddleLabel(*this, RectXYWH(cx - d / 2, cy - d / 2, d, d)) != 191)
            continue;
        if (stave.StemCount() >= kStaveStems)
            throw CLocExc_BadNumStem(stave.StemCount());
        CLocStem stem(this);
        stem.m_stemRect = cand.ToCRect();
        stem.m_searchRect = stem.m_stemRect;
        int p = 0;
        // Keeps the stems in descending order of their left edge; a newcomer goes after those with
        // the same edge.
        while (p < stave.StemCount() && stave.GetStem(p).m_stemRect.left >= stem.m_stemRect.left)
            ++p;
        stave.InsertStemAt(p, stem);
    }
}

// Stores and returns the median stem width. For an even count it takes the upper of the two middle
// values: 2, 3, 4 and 5 give 4. A stave without stems returns 0 and leaves the stored width alone.
int MedianStemWidth(CLocStave& stave)
{
    std::vector<int> widths;
    for (int j = 0; j < stave.StemCount(); ++j) {
        const CRect& r = stave.GetStem(j).m_stemRect;
        widths.push_back(r.right - r.left);
    }
    if (widths.empty())
        return 0;
    std::sort(widths.begin(), widths.end());
    stave.Params().m_nStemWidth = widths[widths.size() / 2];
    return stave.Params().m_nStemWidth;
}

void CPageRecognizer::MeasureStemWidths()
{
    for (int i = 0; i < StaveCount(); ++i)
        MedianStemWidth(*m_staves[i]);
}

// Offers a stem that reaches into a neighbouring stave to that stave too, trying upwards first and
// downwards only if the stem is not taken by then. BeamPass later decides which of two copies
// survives.
void CPageRecognizer::ShareCrossStaffStems()
{
    using namespace signpass_detail;
    const int n = StaveCount();
    for (int i = 0; i < n; ++i) {
        CLocStave& si = *m_staves[i];
        const int b = heightOf(si) / 2;
        for (int j = 0; j < si.StemCount(); ++j) {
            CLocStem& stem = si.GetStem(j);
            if (stem.m_nTaken)
                continue;
            const int x = stem.m_stemRect.left;
            // Upwards.
            int u = i - 1;
            // For an ordinary stave, a neighbour with split bit 4 leads the search on past the
            // staves with bit 1. For an ossia, the ossias directly above are skipped instead.
            if (!isOssia(si) && u >= 0 && (splitOf(*m_staves[u]) & 4)) {
                while (u >= 0 && (splitOf(*m_staves[u]) & 1))
                    --u;
            }
            if (isOssia(si)) {
                while (u >= 0 && isOssia(*m_staves[u]))
                    --u;
            }
            for (; u >= 0 && !stem.m_nTaken; --u) {
                CLocStave& su = *m_staves[u];
                // An ossia that does not extend to the stem's column is passed over, and the
                // search goes on to the stave beyond it.
                if (isOssia(su) && !holdsX(su, x))
                    continue;
                const int hh = bottomAt(su, x), d = topAt(si, x);
                // The stem must start above the middle of the gap, and either end above the middle
                // of its own stave or start less than half a stave height below the upper stave.
                // With the upper bottom at 200, the own top at 300 and a height of 80, a stem from
                // 240 to 330 passes: 240 < 250 and 330 < 340.
                if (stem.m_stemRect.top < (hh + d + 1) / 2 &&
                    (stem.m_stemRect.bottom < d + b || stem.m_stemRect.top < hh + heightOf(su) / 2)) {
                    su.AddStemSorted(stem);
                    break;
                }
                // An ordinary stave may try several ossias on its way but goes no further than the
                // first ordinary stave; an ossia stops at the first stave it tested.
                if (isOssia(si) || !isOssia(su))
                    break;
            }
            if (stem.m_nTaken)
                continue;
            // Downwards.
            int w = i + 1;
            if (isOssia(si)) {
                while (w < n && isOssia(*m_staves[w]))
                    ++w;
            }
            for (; w < n; ++w) {
                CLocStave& sw = *m_staves[w];
                if (isOssia(sw) && !holdsX(sw, x))
                    continue;
                // A stave with bit 0x20 is not offered the stem, but it still ends the search
                // below unless it is an ossia.
                if (!(splitOf(sw) & 0x20)) {
                    const int hh = bottomAt(si, x), e = topAt(sw, x);
                    // Downwards the stem must pass three tenths of the gap, rounded: with the own
                    // bottom at 300 and the lower top at 400 its bottom must lie below 330. It
                    // must also either start lower than half a stave height above the own bottom,
                    // or end lower than half a stave height above the lower stave.
                    if (hh + ((e - hh) * 3 + 5) / 10 < stem.m_stemRect.bottom &&
                        (hh - b < stem.m_stemRect.top || e - heightOf(sw) / 2 < stem.m_stemRect.bottom)) {
                        sw.AddStemSorted(stem);
                        break;
                    }
                }
                if (isOssia(si) || !isOssia(sw))
                    break;
            }
        }
    }
}

// pStartX holds one column per stave, the place where its content begins. Stems are visited from
// the last so that a removal does not shift those still to be tested.
void CPageRecognizer::DropStemsBeforeContent(const std::int32_t* pStartX, int nCount)
{
    for (int i = 0; i < std::min(nCount, StaveCount()); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            if (stave.GetStem(j).m_stemRect.left < pStartX[i])
                RemoveStem(i, j);
        }
    }
}

// The second refinement round, told apart by the flag 1. The inner handler confines a failure to
// its own stem.
void CPageRecognizer::RefineAllStems()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.refineStem)
        return;
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            for (int j = 0; j < stave.StemCount(); ++j) {
                try {
                    h.refineStem(*this, stave, stave.GetStem(j), 1);
                } catch (const CLocExc&) {
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// Slides a head-sized window along the stave positions and keeps the places where headAt accepts
// it. An exception that leaves the scan ends it for the staves that follow as well.
void CPageRecognizer::ScanAllHeadCandidates()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.headAt)
        return;
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            const StaveRecord* pRecord = stave.Record();
            // Heights are interpolated between neighbouring samples, so at least two are needed.
            if (!pRecord || pRecord->SampleCount() < 2)
                continue;
            const int s = pRecord->w[kSwSpacing];
            const int nLines = SampleLineCount(pRecord->FirstSample());
            // The window is an eighth wider than the stave's head width: a head width of 16 gives
            // 18, and so 9 columns to each side.
            const int w = stave.Params().m_nHeadWidthA * 9 / 8, half = (w + 1) / 2;
            stave.m_headCandidates.clear();
            for (int p = -(2 * nLines - 2); p <= 2 * (2 * nLines - 2) - 1; ++p) {
                for (int k = 0; k + 1 < pRecord->SampleCount(); ++k) {
                    const std::int32_t* a = pRecord->Sample(k);
                    const std::int32_t* c = pRecord->Sample(k + 1);
                    const int ya = StavePositionY(a, p), yc = StavePositionY(c, p);
                    const int span = c[0] - a[0] + 1;
                    for (int j = a[0]; j <= c[0] - 2 && span > 0; ++j) {
                        const int y = ya + (yc - ya) * (j - a[0] + 1) / span;
                        if (j < 0 || j >= PageWidth() || y < 0 || y >= PageHeight())
                            continue;
                        // ry goes in as the row to look up and comes back as the start of the run,
                        // with rend as its end. The page test above has to come first.
                        std::int16_t ry = std::int16_t(y), rend = 0;
                        if (m_runPage.ColumnRunAt(j, &ry, &rend) != 0)
                            continue;
                        const int t = rend - ry;
                        // A cheap filter before the hook: the black run through the point must be
                        // between half a spacing and ten spacings long. With s = 20 that is 10 to
                        // 200 rows; the generous upper end lets through heads that touch a stem.
                        if (t < int(0.5 * s) || t > 10 * s)
                            continue;
                        const CRect window(j - half, y - s / 2 + 1, j + half, y + s / 2 - 1);
                        if (!h.headAt(*this, stave, window))
                            continue;
                        const RectXYWH r(window);
                        if (!stave.m_headCandidates.empty()) {
                            RectXYWH& last = stave.m_headCandidates.back();
                            const long long a1 = 1LL * r.width * r.height, a2 = 1LL * last.width * last.height;
                            // Neighbouring columns tend to accept the same head, so a window on
                            // the same row that overlaps the last candidate by over 70% of the
                            // smaller area widens it instead of adding another. Comparing with the
                            // last one suffices because columns are scanned in order.
                            if (last.top == r.top && last.height == r.height &&
                                IntersectionArea(last, r) > 0.7 * double(std::min(a1, a2))) {
                                const int right = std::max(last.left + last.width, r.left + r.width);
                                last.left = std::min(last.left, r.left);
                                last.width = right - last.left;
                                continue;
                            }
                        }
                        stave.m_headCandidates.push_back(r);
                    }
                }
            }
            // MergeHeadCandidates stops a group at the first candidate starting beyond it, so the
            // list has to be in order of left edge by then.
            std::stable_sort(stave.m_headCandidates.begin(), stave.m_headCandidates.end(),
                             [](const RectXYWH& x, const RectXYWH& y) { return x.left < y.left; });
            MergeHeadCandidates(stave);
        }
    } catch (const CLocExc&) {
    }
}

// Joins candidates that overlap in both directions into a union, then replaces the union by the
// heads that a stem search finds along its sides. A candidate that met no other passes through
// unchanged.
void CPageRecognizer::MergeHeadCandidates(CLocStave& stave)
{
    const SignPassHooks h = GetSignPassHooks();
    std::vector<RectXYWH>& list = stave.m_headCandidates;
    std::vector<RectXYWH> out, found;
    const StaveRecord* pRecord = stave.Record();
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    for (std::size_t a = 0; a < list.size();) {
        RectXYWH u = list[a];
        std::size_t b = a + 1;
        int nGroup = 1;
        // u grows as members join, so the group can reach candidates that did not touch its first
        // member.
        while (b < list.size() && list[b].left < u.left + u.width) {
            if (HorizontalOverlap(u, list[b]) > 0 && VerticalOverlap(u, list[b]) > 0) {
                CRect r = u.ToCRect();
                r |= list[b].ToCRect();
                u = RectXYWH(r);
                ++nGroup;
            } else {
                // Shares columns with the group but lies above or below it, as in a chord, so it
                // is kept as a candidate of its own.
                out.push_back(list[b]);
            }
            ++b;
        }
        a = b;
        if (nGroup == 1) {
            out.push_back(u);
            continue;
        }
        // Separate heads inside the union: a stem along each side.
        if (!h.stemNoteSearch)
            continue;
        // Runs the stem search with a temporary stem laid along one side of the union and collects
        // the heads of its notes. The stave's own stems are not touched. If the search throws,
        // this side adds no heads.
        auto searchAlong = [&](int x0, int x1) {
            CLocStem probe(this);
            probe.m_stemRect = CRect(x0, u.top, x1, u.top + u.height - 1);
            probe.m_searchRect = probe.m_stemRect;
            try {
                h.stemNoteSearch(*this, stave, probe);
            } catch (const CLocExc&) {
                return;
            }
            for (int k = 0; k < probe.m_nNotes; ++k)
                found.push_back(RectXYWH(probe.m_notes[k].headRect));
        };
        searchAlong(u.left, u.left + 2);
        // A union wider than 1.75 spacings may hold heads side by side, so its right edge is
        // searched too. With s = 20 this starts at a width of 36.
        if (u.width > 1.75 * s)
            searchAlong(u.left + u.width - 3, u.left + u.width - 1);
    }
    out.insert(out.end(), found.begin(), found.end());
    // The groups' results were appended at the end, so the order by left edge has to be restored.
    std::stable_sort(out.begin(), out.end(), [](const RectXYWH& x, const RectXYWH& y) { return x.left < y.left; });
    list = std::move(out);
}

// Removes head candidates that lie on a beam: those crossed by the beam's line, by the same line
// moved down by the thickness, or reported by the beamConnects hook. The hook is optional here and
// only adds to the two geometric tests.
void CPageRecognizer::DropBeamCoveredCandidates()
{
    const SignPassHooks h = GetSignPassHooks();
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        const StaveRecord* pRecord = stave.Record();
        const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
        for (int j = 0; j < stave.StemCount(); ++j) {
            CLocStem& stem = stave.GetStem(j);
            for (int e = 0; e < 2; ++e) {
                const BeamLine& beam = stem.m_beams[e];
                // Each stem has two beam lines, one per index e. Those shorter than two spacings,
                // counted with both end columns, are too short to rule out a head.
                if (!beam.valid || beam.end.x - beam.start.x + 1 < 2 * s)
                    continue;
                auto& list = stave.m_headCandidates;
                for (int c = int(list.size()) - 1; c >= 0; --c) {
                    const RectXYWH& r = list[std::size_t(c)];
                    if (RectIntersectsSegment(r, beam.start.x, beam.start.y, beam.end.x, beam.end.y) ||
                        RectIntersectsSegment(r, beam.start.x, beam.start.y + beam.thickness, beam.end.x,
                                              beam.end.y + beam.thickness) ||
                        (h.beamConnects && h.beamConnects(*this, stave, stem, e, r)))
                        list.erase(list.begin() + c);
                }
            }
        }
    }
}

// For whole widths the two tests exclude each other: up to 2 pixels is thin, 3 or more is wide.
void CPageRecognizer::TestThinStems()
{
    int nThin = 0, nWide = 0;
    const int n = StaveCount();
    for (int i = 0; i < n; ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            const CRect& r = stave.GetStem(j).m_stemRect;
            const int w = r.right - r.left;
            if (w < 3)
                ++nThin;
            if (w > 2)
                ++nWide;
        }
    }
    m_bThinStems = ThinStemsWanted(n, nThin, nWide) ? 1 : 0;
}

// The searches of a stave are finished before its completions start, so a completion can see the
// notes found for the neighbouring stems. A failed completion affects one stem, while a failed
// search ends the pass.
void CPageRecognizer::FindAllStemNotes()
{
    const SignPassHooks h = GetSignPassHooks();
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            if (h.stemNoteSearch) {
                for (int j = 0; j < stave.StemCount(); ++j)
                    h.stemNoteSearch(*this, stave, stave.GetStem(j));
            }
            if (h.stemNoteCompletion) {
                for (int j = 0; j < stave.StemCount(); ++j) {
                    try {
                        h.stemNoteCompletion(*this, stave, stave.GetStem(j));
                    } catch (const CLocExc&) {
                    }
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// When a stem tests as a grace note, the notes whose heads coincide with an item of m_pGraceNotes
// are taken off the ordinary stems, so that the same head is not held twice.
void CPageRecognizer::GraceNotePass()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.graceNoteTest || !m_pGraceNotes)
        return;
    try {
        for (int i = 0; i < StaveCount(); ++i) {
            CLocStave& stave = *m_staves[i];
            for (int j = 0; j < stave.StemCount(); ++j) {
                // The test gets a copy, so whatever it changes in the stem does not reach the one
                // stored in the stave.
                CLocStem copy(stave.GetStem(j));
                if (h.graceNoteTest(*this, stave, copy) != 1)
                    continue;
                // The items are gone through in full after each hit. The item's key is the index
                // of its stave, which need not be stave i.
                for (int g = 0; g < m_pGraceNotes->GetCount(); ++g) {
                    const CLocMgr::TLocMgrData& item = m_pGraceNotes->GetItem(g);
                    CLocStave* pA = StavePtr(item.key);
                    if (!pA)
                        continue;
                    const RectXYWH ir(item.rect);
                    for (int k = pA->StemCount() - 1; k >= 0; --k) {
                        CLocStem& st = pA->GetStem(k);
                        for (int nn = st.m_nNotes - 1; nn >= 0; --nn) {
                            const RectXYWH hr(st.m_notes[nn].headRect);
                            const long long a = std::min<long long>(1LL * hr.width * hr.height, 1LL * ir.width * ir.height);
                            // At least half of the smaller rectangle must be shared, the same
                            // threshold as in StrokeCoveredByStem. Notes are walked from the last
                            // because RemoveNote shortens the list.
                            if (a > 0 && 1000LL * IntersectionArea(hr, ir) / a > 499)
                                st.RemoveNote(nn, true);
                        }
                        // This may shorten the stave the outer loop is walking, which is why that
                        // loop reads StemCount() afresh at each step.
                        if (st.m_nNotes == 0)
                            RemoveStem(item.key, k);
                    }
                }
            }
        }
    } catch (const CLocExc&) {
    }
}

// ---------------------------------------------------------------------------
// Beam, erase and late passes.

void CPageRecognizer::DropNotelessStems()
{
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            try {
                CLocStem& stem = stave.GetStem(j);
                if (stem.m_nNotes > 0)
                    continue;
                // Copied out, because the rectangle is needed for the overlap tests and the
                // hand-over before the stem is removed.
                const RectXYWH r(stem.m_stemRect);
                bool bOverlaps = false;
                for (int a = 0; a < StaveCount() && !bOverlaps; ++a) {
                    CLocStave& sa = *m_staves[a];
                    for (int b = 0; b < sa.StemCount() && !bOverlaps; ++b) {
                        const CLocStem& other = sa.GetStem(b);
                        for (int n = 0; n < other.m_nNotes && !bOverlaps; ++n) {
                            const RectXYWH acc(other.m_notes[n].accidentalRect);
                            const RectXYWH head(other.m_notes[n].headRect);
                            bOverlaps = (HorizontalOverlap(r, acc) > 0 && VerticalOverlap(r, acc) > 0) ||
                                        (HorizontalOverlap(r, head) > 0 && VerticalOverlap(r, head) > 0);
                        }
                    }
                }
                if (!bOverlaps && m_pBarlineItems)
                    m_pBarlineItems->AddCandidateStroke(r);
                RemoveStem(i, j);
            } catch (const CLocExc&) {
            }
        }
    }
}

// Compares a stem of stave i with one of stave i2 and returns the stave whose copy should go, or
// -1 to leave both. The caller passes the next stave as i2, and the height tests at the end count
// on stave i being the upper one.
int CPageRecognizer::DecideSharedStem(int i, int j, int i2, int k)
{
    CLocStave& A = GetStave(i);
    CLocStave& B = GetStave(i2);
    CLocStem& S = A.GetStem(j);
    CLocStem& T = B.GetStem(k);
    if (!S.m_nTaken || !T.m_nTaken || S.m_stemRect == T.m_stemRect || S.m_nNotes != T.m_nNotes)
        return -1;
    // A single head that crosses a stave ties the stem to that stave, so the other stave's copy is
    // the one to go.
    if (S.m_nNotes == 1 && A.CrossesRect(RectXYWH(S.m_notes[0].headRect)))
        return i2;
    if (T.m_nNotes == 1 && B.CrossesRect(RectXYWH(T.m_notes[0].headRect)))
        return i;
    const RectXYWH D(S.m_markRect), E(T.m_markRect);
    if (D.width > 0 && D.height > 0 && E.width > 0 && E.height > 0) {
        // The marks vote crosswise: when S's mark lies on stave B while T's does not lie on A, the
        // stem belongs to B and A's copy goes. If both or neither cross, the vote is open and the
        // heads decide.
        const bool bD = B.CrossesRect(D), bE = A.CrossesRect(E);
        if (bD && !bE)
            return i;
        if (!bD && bE)
            return i2;
    }
    const int g = GapBelowStave(i, S.m_stemRect.left);
    if (S.m_nNotes == 0)
        return i;
    int nLower = 0, nUpper = 0;
    for (int n = 0; n < S.m_nNotes; ++n) {
        const RectXYWH hs(S.m_notes[n].headRect), ht(T.m_notes[n].headRect);
        const long long a = std::min<long long>(1LL * hs.width * hs.height, 1LL * ht.width * ht.height);
        // Heads that share less than three quarters of the smaller area are not the same notes, so
        // counting them would mean nothing. The copy whose mark is nearer to its own stave's lines
        // stays instead.
        if (a <= 0 || 1000LL * IntersectionArea(hs, ht) / a < 750)
            return B.GapToLines(E) < A.GapToLines(D) ? i : i2;
        if (g < hs.top + hs.height / 2)
            ++nLower;
        else
            ++nUpper;
    }
    // The stave on the side with more heads keeps the stem. With one head below g and two above,
    // i2 is returned and the upper stave keeps it; a tie returns i, so the lower stave keeps it.
    return nLower < nUpper ? i2 : i;
}

void CPageRecognizer::SplitStems()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.splitStem)
        return;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                CLocStem added(this);
                if (h.splitStem(*this, stave, stave.GetStem(j), added)) {
                    // The new stem goes in at j and pushes the one just split to j + 1. The extra
                    // step passes over both, so neither part is split again.
                    InsertStem(i, j, added);
                    ++j;
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

// Makes the side marks of the page agree. Stems with a mark vote by m_nSide, and the marks of the
// minority are cleared: with five set and two zero, the two lose theirs. On a tie the stems with
// zero lose.
void CPageRecognizer::SideVote()
{
    int nSet = 0, nZero = 0;
    for (int i = 0; i < StaveCount(); ++i) {
        for (int j = 0; j < m_staves[i]->StemCount(); ++j) {
            const CLocStem& st = m_staves[i]->GetStem(j);
            if (st.m_nSideMark > 0)
                ++(st.m_nSide ? nSet : nZero);
        }
    }
    if (!nSet || !nZero)
        return;
    const int nLoser = nZero <= nSet ? 0 : 1;
    for (int i = 0; i < StaveCount(); ++i) {
        for (int j = 0; j < m_staves[i]->StemCount(); ++j) {
            CLocStem& st = m_staves[i]->GetStem(j);
            if (st.m_nSideMark > 0 && (st.m_nSide ? 1 : 0) == nLoser) {
                st.m_nSideMark = 0;
                st.m_sideMarkRect = CRect(0, 0, 0, 0);
            }
        }
    }
}

// Settles pairs of stems whose search rectangles overlap. stemMergeRule answers below 0 to merge
// them, 0 to drop the first and above 0 to drop the second; without that hook the pair is merged.
void CPageRecognizer::ResolveOverlappingStems()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.stemMergeRule && !h.mergeStems)
        return;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        const int H = stave.Params().m_nHeight;
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                for (int k = j + 1; k < stave.StemCount(); ++k) {
                    CLocStem& a = stave.GetStem(j);
                    CLocStem& b = stave.GetStem(k);
                    // Stems run from right to left, so once one ends more than a stave height to
                    // the left of a, the rest are taken to be out of reach too.
                    if (b.m_searchRect.right < a.m_searchRect.left - H)
                        break;
                    const RectXYWH ra(a.m_searchRect), rb(b.m_searchRect);
                    if (IntersectionArea(ra, rb) <= 0)
                        continue;
                    const int drop = h.stemMergeRule ? h.stemMergeRule(*this, stave, a, b) : -1;
                    if (drop < 0) {
                        if (h.mergeStems)
                            h.mergeStems(*this, stave, a, b);
                        continue;
                    }
                    if (drop == 0) {
                        RemoveStem(i, j);
                        // Index j now holds the next stem. Setting k back to j makes the loop go
                        // on at j + 1, so that stem is compared with its followers from the start.
                        k = j;
                        if (j >= stave.StemCount())
                            break;
                        continue;
                    }
                    RemoveStem(i, k);
                    // The stem after k has moved into its place, so the index steps back to avoid
                    // skipping it.
                    --k;
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

void CPageRecognizer::DropFalseStems()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.falseStem)
        return;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = stave.StemCount() - 1; j >= 0; --j) {
            try {
                if (h.falseStem(*this, stave, stave.GetStem(j)))
                    RemoveStem(i, j);
            } catch (const CLocExc&) {
            }
        }
    }
}

// The order matters: noteless stems go first so that they take no part in the comparisons, copies
// shared between neighbouring staves are settled before splitting and merging, and beams are built
// from the stems that remain. False stems are tested last.
void CPageRecognizer::BeamPass()
{
    const SignPassHooks h = GetSignPassHooks();
    DropNotelessStems();
    for (int i = 0; i + 1 < StaveCount(); ++i) {
        CLocStave& a = *m_staves[i];
        CLocStave& b = *m_staves[i + 1];
        for (int j = 0; j < a.StemCount(); ++j) {
            if (!a.GetStem(j).m_nTaken)
                continue;
            for (int k = 0; k < b.StemCount(); ++k) {
                const int d = DecideSharedStem(i, j, i + 1, k);
                if (d == i) {
                    RemoveStem(i, j);
                    // Stave a lost stem j, so the index steps back and the inner loop ends, since
                    // it was comparing the removed stem.
                    --j;
                    break;
                }
                if (d == i + 1) {
                    RemoveStem(i + 1, k);
                    --k;
                }
            }
        }
    }
    SplitStems();
    SideVote();
    ResolveOverlappingStems();
    if (h.buildBeams)
        h.buildBeams(*this);
    DropFalseStems();
}

// nFlag is passed through to the hook: 0 for the first round of ErasePass, 1 for the round after
// stems were merged.
void CPageRecognizer::EraseStems(PageEraser& eraser, int nFlag)
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.eraseStem)
        return;
    (void)eraser;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                h.eraseStem(*this, stave, stave.GetStem(j), nFlag);
            } catch (const CLocExc&) {
            }
        }
    }
}

// Adds up what the hook returns for each stem; ErasePass does its second round when the sum is
// above 0. A stem that throws adds nothing.
int CPageRecognizer::FinishStemNotes()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.finishStemNotes)
        return 0;
    int nSum = 0;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                nSum += h.finishStemNotes(*this, stave, stave.GetStem(j));
            } catch (const CLocExc&) {
            }
        }
    }
    return nSum;
}

// Merges overlapping stems without asking stemMergeRule, because by this stage no stem is to be
// dropped. The early stop is the one used in ResolveOverlappingStems.
void CPageRecognizer::MergeTouchingStems()
{
    const SignPassHooks h = GetSignPassHooks();
    if (!h.mergeStems)
        return;
    for (int i = 0; i < StaveCount(); ++i) {
        CLocStave& stave = *m_staves[i];
        const int H = stave.Params().m_nHeight;
        for (int j = 0; j < stave.StemCount(); ++j) {
            try {
                for (int k = j + 1; k < stave.StemCount(); ++k) {
                    CLocStem& a = stave.GetStem(j);
                    CLocStem& b = stave.GetStem(k);
                    if (b.m_searchRect.right < a.m_searchRect.left - H)
                        break;
                    if (IntersectionArea(RectXYWH(a.m_searchRect), RectXYWH(b.m_searchRect)) > 0)
                        h.mergeStems(*this, stave, a, b);
                }
            } catch (const CLocExc&) {
            }
        }
    }
}

// Erases the recognised symbols so that later steps see the ink that is left. Without an eraser,
// or when it cannot be bound to the page, nothing is changed and *ppKept stays as it was.
void CPageRecognizer::ErasePass(RecogPageRequest& request, const StaveList& staves, BITMAPINFOHEADER** ppKept)
{
    if (!m_pEraser || !m_pEraser->Bind(request, staves, 3))
        return;
    if (m_pSnapshot)
        PageEraser::FreeCopy(m_pSnapshot);
    // Taken before anything is erased, so it holds the page with its symbols; the copy from an
    // earlier run is released first.
    m_pSnapshot = m_pEraser->Snapshot();
    m_pEraser->SetEraseAll(true);
    PageEraser& eraser = *m_pEraser;
    EraseStems(eraser, 0);
    CLocMgr* managers[] = {m_pTrash.get(),    m_pGuitar.get(),   m_pText.get(),        m_pBeams.get(),
                           m_pClefs.get(),    m_pKeySigns.get(), m_pTimeSigns.get(),   m_pBarlineItems.get(),
                           m_pRests.get(),    m_pTrills.get(),   m_pPedalPed.get(),    m_pPedalStar.get(),
                           m_dynamics[kDynPP].get(), m_dynamics[kDynP].get(), m_dynamics[kDynMP].get(),
                           m_dynamics[kDynFP].get(), m_dynamics[kDynMF].get(), m_dynamics[kDynF].get(),
                           m_dynamics[kDynFF].get(), m_dynamics[kDynSF].get(), m_dynamics[kDynSFZ].get()};
    for (CLocMgr* p : managers)
        if (p)
            p->EraseItems(eraser);
    // The caller receives a copy made after the erasing but before the zones are repainted.
    // *ppKept must be null or an earlier copy on entry, since it is freed, and the caller has to
    // release the new one with PageEraser::FreeCopy.
    if (ppKept) {
        if (*ppKept)
            PageEraser::FreeCopy(*ppKept);
        *ppKept = eraser.Snapshot();
    }
    // The runs are rebuilt after the repainting, so that lookups by run match the changed image;
    // FinishStemNotes works on that state.
    eraser.RepaintZones();
    eraser.RebuildRuns();
    // Finishing the notes may make stems touch, so they are merged and erased again, and the zones
    // and runs are brought up to date a second time.
    if (FinishStemNotes() > 0) {
        MergeTouchingStems();
        EraseStems(eraser, 1);
        eraser.RepaintZones();
        eraser.RebuildRuns();
    }
}

// Turns the digits found in the text into fingerings on their nearest stave, unless the user's
// setting suppresses them.
void CPageRecognizer::FingeringsFromText()
{
    if (GetAppSettingBool(kSettingSuppressFingerings) || !m_pDigits || !m_pFingerings)
        return;
    const SignPassHooks h = GetSignPassHooks();
    for (const DigitCandidate& d : m_pDigits->Digits()) {
        const CRect r = d.rect.ToCRect();
        // Only kinds 0 and 2 go on to become fingerings. Without the hook the kind is 0, so no
        // digit is held back by this test.
        const int nKind = h.lineSymbolKindAt ? h.lineSymbolKindAt(*this, r) : 0;
        if (nKind != 0 && nKind != 2)
            continue;
        int nStave = -1;
        if (NearestStave(r, &nStave) && nStave >= 0)
            m_pFingerings->AddItem(nStave, r, d.digit);
    }
}

// Removes dynamic marks that are really letters inside a recognised word, such as a p found in a
// longer word. At most one mark per kind is removed for each word.
void CPageRecognizer::DropDynamicsInWords()
{
    if (!m_pOcr)
        return;
    for (const TextLineResult& line : m_pOcr->GetLineResults()) {
        for (const CharacterResult& word : line.results) {
            const int L = word.Recognized.GetLength();
            CRect r = word.rect;
            // Looks for a mark of one kind touching r and removes it. On a hit r takes over the
            // rectangle as FindTouching left it, so the kinds tested after it search with that
            // one.
            auto dropFrom = [&r, this](int nSlot) {
                CDynamicSymbol* p = m_dynamics[nSlot].get();
                if (!p)
                    return;
                CRect t = r;
                const int i = p->FindTouching(t);
                if (i < 0)
                    return;
                r = t;
                // The pointer is fetched before RemoveItemAt, since the index no longer refers to
                // this item afterwards, and the item is then deleted here.
                CLocMgr::TLocMgrData* pItem = &p->GetItem(i);
                p->RemoveItemAt(i);
                delete pItem;
            };
            // A kind is tested only when the word is longer than the mark itself, so a mark that
            // was read as a word is not removed by its own text. The word "mf" has length 2 and
            // tests p and f, but not mf. Longer marks are tried before shorter ones.
            if (L > 4) {
                dropFrom(kDynPPPP);
                dropFrom(kDynFFFF);
            }
            if (L > 3) {
                dropFrom(kDynPPP);
                dropFrom(kDynFFF);
                dropFrom(kDynSFZ);
            }
            if (L > 2) {
                dropFrom(kDynPP);
                dropFrom(kDynFF);
                dropFrom(kDynMF);
                dropFrom(kDynMP);
                dropFrom(kDynSF);
            }
            if (L > 1) {
                dropFrom(kDynP);
                dropFrom(kDynF);
            }
        }
    }
}

} // namespace bv
