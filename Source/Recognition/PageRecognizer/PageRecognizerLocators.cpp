// The locator part of the page recognizer: its life cycle, the stave slots
// and the page-geometry helpers.
#include "PageRecognizer.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/LocExc.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace bv {

// Builds the symbol locators for a recognizer, keeps a fixed array of stave slots and answers
// geometry questions about staves and page. CreateLocators must succeed before ResetPage has
// locators to clear or FindOctaveLines and LocatorDump can run; DestroyLocators undoes it. Stave
// slots fill on demand through GetStave, are read through StavePtr and the search methods, and are
// emptied together by ReleaseStaves. Stem insertion and removal go through the stave and also tell
// the beam manager, because it refers to stems by index.
void CPageRecognizer::CreateLocators(CRleImage* pRunPage, StaveList*** ppStaveLink, CPageRecognizer* pRecognizer)
{
    // unique_ptr members: a failure part way destroys the ones built.
    try {
        m_pTrash = std::make_unique<CLocMgrTrash>(pRecognizer);
        m_pGuitar = std::make_unique<CLocMgrGuitar>(pRecognizer);
        m_pGuitarChord = std::make_unique<CLocMgrGuitarChord>(pRecognizer);
        m_pText = std::make_unique<CLocMgrText>(pRecognizer);
        m_pBeams = std::make_unique<CLocMgrBeam>(pRecognizer);
        m_pClefs = std::make_unique<CLocMgrClef>(pRecognizer);
        m_pKeySigns = std::make_unique<CLocMgrKeySign>(pRecognizer);
        m_pTimeSigns = std::make_unique<CLocMgrTimeSign>(pRecognizer);
        m_pRests = std::make_unique<CLocMgrRest>(pRecognizer);
        m_pBarlineItems = std::make_unique<CLocMgrBarline>(pRecognizer);
        m_pJumps = std::make_unique<CLocMgrJumps>(pRecognizer);
        m_pMultiRests = std::make_unique<CLocMgrMultiMeasureRests>(pRecognizer);
        m_pGraceNotes = std::make_unique<CLocMgrGraceNotes>(pRecognizer);
        m_pOssia = std::make_unique<CLocMgrOssia>(pRecognizer);
        m_pMeasureRepeats = std::make_unique<CLocMgrMeasureRepeat>(pRecognizer);
        m_pTrills = std::make_unique<CLocMgrTrill>(pRecognizer);
        m_pFingerings = std::make_unique<CLocMgrFingering>(pRecognizer);
        m_pLongPedals = std::make_unique<CLocMgrLongPedal>(pRecognizer);
        m_pPedalPed = std::make_unique<CPedalPed>(pRecognizer);
        m_pPedalStar = std::make_unique<CPedalStar>(pRecognizer);
        m_dynamics[kDynPPPP] = std::make_unique<CDynamicPPPP>(pRecognizer);
        m_dynamics[kDynPPP] = std::make_unique<CDynamicPPP>(pRecognizer);
        m_dynamics[kDynPP] = std::make_unique<CDynamicPP>(pRecognizer);
        m_dynamics[kDynP] = std::make_unique<CDynamicP>(pRecognizer);
        m_dynamics[kDynMP] = std::make_unique<CDynamicMP>(pRecognizer);
        m_dynamics[kDynFP] = std::make_unique<CDynamicFP>(pRecognizer);
        m_dynamics[kDynMF] = std::make_unique<CDynamicMF>(pRecognizer);
        m_dynamics[kDynF] = std::make_unique<CDynamicF>(pRecognizer);
        m_dynamics[kDynFF] = std::make_unique<CDynamicFF>(pRecognizer);
        m_dynamics[kDynFFF] = std::make_unique<CDynamicFFF>(pRecognizer);
        m_dynamics[kDynFFFF] = std::make_unique<CDynamicFFFF>(pRecognizer);
        m_dynamics[kDynSF] = std::make_unique<CDynamicSF>(pRecognizer);
        m_dynamics[kDynSFZ] = std::make_unique<CDynamicSFZ>(pRecognizer);
        m_pDigits = std::make_unique<DigitCandidateList>(pRecognizer);
        m_pOctaveLines = std::make_unique<OctaveLineList>(pRunPage, pRecognizer);
        m_pEraser = std::make_unique<PageEraser>(pRunPage);
        // The two stroke finders get identical arguments but are separate objects, and ResetPage
        // resets each of them.
        m_pNarrowStrokes = std::make_unique<CStemCandidateFinder>(pRunPage, ppStaveLink, pRecognizer);
        m_pWideStrokes = std::make_unique<CStemCandidateFinder>(pRunPage, ppStaveLink, pRecognizer);
        m_pArpeggios = std::make_unique<ArpeggioCollector>(pRecognizer);
        m_pLineSymbols = std::make_unique<CLocLineSymbols>(pRunPage, pRecognizer);
    } catch (...) {
        // Rethrowing alone would not empty the members of an object that lives on. Resetting them
        // all leaves m_pTrash null, which is the state ResetPage tests for.
        DestroyLocators();
        throw;
    }
    // Reached only when every locator was built, so a failed call leaves the recognizer, page,
    // stave link and stave slots as they were.
    m_pRecognizer = pRecognizer;
    for (auto& slot : m_staves)
        slot.reset();
    m_pRunPage = pRunPage;
    m_ppStaveLink = ppStaveLink;
    ReleaseStaves();
    m_pSnapshot = nullptr;
}

// Releases in the reverse of the build order in CreateLocators. Resetting an empty unique_ptr does
// nothing, so this also works on a half-built set and when called twice. Staves, page images and
// the snapshot are not touched here.
void CPageRecognizer::DestroyLocators()
{
    m_pLineSymbols.reset();
    m_pArpeggios.reset();
    m_pWideStrokes.reset();
    m_pNarrowStrokes.reset();
    m_pEraser.reset();
    m_pOctaveLines.reset();
    m_pDigits.reset();
    for (int k = kDynamicSymbols - 1; k >= 0; --k)
        m_dynamics[k].reset();
    m_pPedalStar.reset();
    m_pPedalPed.reset();
    m_pLongPedals.reset();
    m_pFingerings.reset();
    m_pTrills.reset();
    m_pMeasureRepeats.reset();
    m_pOssia.reset();
    m_pGraceNotes.reset();
    m_pMultiRests.reset();
    m_pJumps.reset();
    m_pBarlineItems.reset();
    m_pRests.reset();
    m_pTimeSigns.reset();
    m_pKeySigns.reset();
    m_pClefs.reset();
    m_pBeams.reset();
    m_pText.reset();
    m_pGuitarChord.reset();
    m_pGuitar.reset();
    m_pTrash.reset();
}

// Gives index access to the common managers. Null means either an index out of range or a manager
// that is not built. The pedal marks and dynamics are not reachable this way.
CLocMgr* CPageRecognizer::Manager(int k) const
{
    // The position in this table is the index k, and LocatorDump pairs it with kManagerNames. Both
    // tables must keep the same order, or the dump labels items with the wrong name.
    CLocMgr* const managers[kManagers] = {
        m_pTrash.get(),     m_pGuitar.get(),      m_pGuitarChord.get(), m_pText.get(),        m_pBeams.get(),
        m_pClefs.get(),     m_pKeySigns.get(),    m_pTimeSigns.get(),   m_pRests.get(),       m_pBarlineItems.get(),
        m_pJumps.get(),     m_pMultiRests.get(),  m_pGraceNotes.get(),  m_pOssia.get(),       m_pMeasureRepeats.get(),
        m_pTrills.get(),    m_pFingerings.get(),  m_pLongPedals.get()};
    return k >= 0 && k < kManagers ? managers[k] : nullptr;
}

// Empties the per-page state but keeps the locator objects, so the next page can reuse them.
void CPageRecognizer::ResetPage()
{
    m_keyChangeNaturals.clear();
    m_dispatchRects.clear();
    m_pComponentFinder = nullptr;
    // m_pTrash stands for the whole set: it is built first, and a failed build resets everything.
    // Past this test the other locators are used without their own null checks.
    if (!m_pTrash)
        return;
    // Holds the same managers as the table in Manager, but clears the barlines first. A new
    // manager has to be added here as well as in CreateLocators, DestroyLocators and Manager, or
    // its items would survive into the next page.
    CLocMgr* const order[] = {m_pBarlineItems.get(), m_pTrash.get(),       m_pGuitar.get(),      m_pText.get(),
                              m_pBeams.get(),        m_pClefs.get(),       m_pGuitarChord.get(), m_pKeySigns.get(),
                              m_pTimeSigns.get(),    m_pRests.get(),       m_pTrills.get(),      m_pJumps.get(),
                              m_pMultiRests.get(),   m_pGraceNotes.get(),  m_pOssia.get(),       m_pMeasureRepeats.get(),
                              m_pFingerings.get(),   m_pLongPedals.get()};
    for (CLocMgr* pManager : order)
        pManager->Clear();
    m_pArpeggios->Reset();
    m_pPedalPed->Clear();
    m_pPedalStar->Clear();
    for (auto& pSymbol : m_dynamics)
        pSymbol->Clear();
    m_pNarrowStrokes->Reset();
    m_pWideStrokes->Reset();
    if (m_pLineSymbols)
        m_pLineSymbols->Reset();
    m_pDigits->Clear();
    m_textAreas.Clear();
    m_pOctaveLines->Clear();
    // The page's images go with the page.
    m_pageImages = OcrPageImages();
    m_pEraser->Unbind();
    ReleaseStaves();
    PageEraser::FreeCopy(m_pSnapshot);
    // Nulled so that the next reset does not hand an already freed copy to FreeCopy.
    m_pSnapshot = nullptr;
}

// Destroys the staves, so pointers and references obtained from GetStave, StavePtr or the search
// methods are dead afterwards. The factors return to 1 and 1 for all slots, filled or not.
void CPageRecognizer::ReleaseStaves()
{
    for (int i = 0; i < kStaveSlots; ++i) {
        m_staves[i].reset();
        m_staveFactors[i] = {1, 1};
    }
    m_nStaveCount = 0;
}

// Counts the unbroken run of filled slots from slot 0, not all filled ones. With slots 0, 1 and 3
// filled it returns 2, while m_nStaveCount is 3. Callers rely on this: each index below the result
// has a stave, so they dereference it without a check.
int CPageRecognizer::StaveCount() const
{
    int n = 0;
    while (n < kStaveSlots && m_staves[n])
        ++n;
    return n;
}

// Creates the stave on first use, so merely asking for an index can change StaveCount. Use
// StavePtr to look without creating.
CLocStave& CPageRecognizer::GetStave(int i)
{
    if (i < 0 || i >= kStaveSlots)
        throw CLocExc_BadNumStave(i);
    if (!m_staves[i]) {
        // Only running out of memory is translated; other exceptions from the constructor pass
        // through. Either way the slot stays empty.
        try {
            m_staves[i] = std::make_unique<CLocStave>(this, i);
        } catch (const std::bad_alloc&) {
            throw CLocExc_NoMemory();
        }
        // Counted only once construction has succeeded, so the counter matches the number of
        // filled slots.
        ++m_nStaveCount;
    }
    return *m_staves[i];
}

// Returns null for an empty slot but throws for an index outside the array. The stave stays owned
// by its slot.
CLocStave* CPageRecognizer::StavePtr(int i) const
{
    if (i < 0 || i >= kStaveSlots)
        throw CLocExc_BadNumStave(i);
    return m_staves[i].get();
}

// Here an empty slot counts as a bad stave number and throws, since a reference cannot express
// absence. The stem index is passed on to GetStem as it is.
CLocStem& CPageRecognizer::StemAt(int i, int j) const
{
    CLocStave* pStave = StavePtr(i);
    if (!pStave)
        throw CLocExc_BadNumStave(i);
    return pStave->GetStem(j);
}

// Matches by address, not by content: a copy of a stave's parameters finds nothing, and neither
// does null.
CLocStave* CPageRecognizer::StaveOfParams(const CStaveParams* pParams) const
{
    const int n = StaveCount();
    for (int i = 0; i < n; ++i) {
        if (&m_staves[i]->m_params == pParams)
            return m_staves[i].get();
    }
    return nullptr;
}

// Compares vertical centres only; horizontal position plays no part. It relies on the slots
// running in vertical order. With no staves it returns null and leaves pIndex unwritten; pIndex
// may also be null.
CLocStave* CPageRecognizer::NearestStave(const CRect& rect, int* pIndex) const
{
    const int n = StaveCount();
    if (n == 0)
        return nullptr;
    const int target = (rect.top + rect.bottom) / 2;
    // The last stave is the answer unless the distance starts to grow earlier.
    int nResult = n - 1;
    int dPrevious = 0;
    for (int k = 0; k < n; ++k) {
        const CStaveParams& params = m_staves[k]->m_params;
        const int centre = params.TopLeft().y + params.m_nHeight / 2;
        const int d = std::abs(centre - target);
        // In ordered staves the distance shrinks and then grows, so the first increase means the
        // previous stave was nearest. Centres 100, 300 and 500 with target 320 give 220, 20, 180:
        // the rise at index 2 selects index 1. A tie does not stop the walk, so of two equally
        // near staves the later one wins.
        if (k > 0 && d > dPrevious) {
            nResult = k - 1;
            break;
        }
        dPrevious = d;
    }
    if (pIndex)
        *pIndex = nResult;
    return m_staves[nResult].get();
}

// Writes ascending stave indices and returns how many are valid; the rest of the array is
// untouched. The caller's array needs room for as many entries as StaveCount can report, up to
// kStaveSlots.
int CPageRecognizer::StavesCrossingRect(const RectXYWH& rect, int* pIndices) const
{
    const int n = StaveCount();
    int nFound = 0;
    for (int k = 0; k < n && nFound < kStaveSlots; ++k) {
        if (m_staves[k]->CrossesRect(rect))
            pIndices[nFound++] = k;
    }
    return nFound;
}

// Finds the y halfway between the bottom line of stave i and the top line of the next one,
// measured at column x so that lines that are not level are followed.
int CPageRecognizer::GapBelowStave(int i, int x) const
{
    if (i < 0 || i >= kStaveSlots)
        throw CLocExc_BadNumStave(i);
    // The last stave has no neighbour below, so its space runs to the bottom pixel row.
    if (StaveCount() == i + 1)
        return PageHeight() - 1;
    if (i + 1 >= kStaveSlots)
        throw CLocExc_BadNumStave(i + 1);
    // Line positions come from the stave list, not from the slots, so the list must separately be
    // shown to hold a record for the next stave.
    const StaveList* pList = Staves();
    if (!pList || i + 1 >= pList->count || i + 1 >= kMaxStaves)
        throw CLocExc_BadNumStave(i + 1);
    LinesAtX upper{};
    LinesAtX lower{};
    // Word 0 carries the column in; the line positions are read back from word 2 onwards.
    upper.w[0] = x;
    lower.w[0] = x;
    GetStaveLinesAt(upper, pList->records[i]);
    GetStaveLinesAt(lower, pList->records[i + 1]);
    const int nUpper = SampleLineCount(upper.w);
    const int nLower = SampleLineCount(lower.w);
    // Without lines the index below would point in front of the first line position. The exception
    // names the stave that has none, the upper one if both do.
    if (nUpper == 0 || nLower == 0)
        throw CLocExc_BadNumStave(nUpper == 0 ? i : i + 1);
    // The last line sits at word 2 + nUpper - 1, so five lines end at word 6. If that is 140 and
    // the lower stave starts at 200, the result is 170.
    int yLow = upper.w[2 + nUpper - 1];
    // With fewer than four lines the edge is moved outwards by the sample's last word. One line at
    // 140 with a last word of 20 gives 160, and against 200 the result becomes 180.
    if (nUpper < 4)
        yLow += upper.w[kSampleWords - 1];
    int yHigh = lower.w[2];
    if (nLower < 4)
        yHigh -= lower.w[kSampleWords - 1];
    return (yLow + yHigh) / 2;
}

std::pair<int, int> CPageRecognizer::StaveFactors(int i) const
{
    if (i < 0 || i >= kStaveSlots)
        throw CLocExc_BadNumStave(i);
    return m_staveFactors[i];
}

// The slot need not hold a stave yet, and creating one later does not alter the factors. They last
// until ReleaseStaves.
void CPageRecognizer::SetStaveFactors(int i, int a, int b)
{
    if (i < 0 || i >= kStaveSlots)
        throw CLocExc_BadNumStave(i);
    m_staveFactors[i] = {a, b};
}

// Inserts after stem j, so j = 2 asks for position 3 and j = -1 for the front. GetStave creates
// the stave if the slot is empty. A CLocExc ends here and is not reported to the caller, unlike in
// RemoveStem.
void CPageRecognizer::InsertStem(int i, int j, const CLocStem& stem)
{
    try {
        GetStave(i).InsertStemAt(j + 1, stem);
        if (m_pBeams)
            m_pBeams->ShiftStemIndexes(i, j, true);
    } catch (const CLocExc&) {
    }
}

void CPageRecognizer::RemoveStem(int i, int j)
{
    CLocStave* pStave = StavePtr(i);
    if (!pStave)
        throw CLocExc_BadNumStave(i);
    // The beams are told first, while the stave still holds stem j under its old index.
    if (m_pBeams)
        m_pBeams->RemoveStem(i, j);
    pStave->RemoveStemAt(j);
}

void CPageRecognizer::FindOctaveLines(const StaveList* pStaves, IScoreProgress* pProgress)
{
    m_pOctaveLines->FindAll(pStaves, pProgress);
}

// Tests the last covered pixel, not the edge after it. On a page 100 wide, x = 90 with width 10
// ends at 99 and fits; width 11 ends at 100 and does not. Empty sizes are rejected.
bool CPageRecognizer::IsRectInPage(int x, int y, int nWidth, int nHeight) const
{
    return nWidth > 0 && nHeight > 0 && x >= 0 && x + nWidth - 1 < PageWidth() && y >= 0 &&
           y + nHeight - 1 < PageHeight();
}

void CPageRecognizer::ClipRectToPage(int& x, int& y, int& nWidth, int& nHeight) const
{
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (x + nWidth > PageWidth())
        nWidth = PageWidth() - x;
    if (y + nHeight > PageHeight())
        nHeight = PageHeight() - y;
    // A rectangle starting past the right or bottom edge gets a negative size above. With page
    // width 100, x = 120 gives width -20, and all four values become zero.
    if (nWidth <= 0 || nHeight <= 0)
        x = y = nWidth = nHeight = 0;
}

// Right and bottom are exclusive here, so they may equal the page width and height.
void CPageRecognizer::ClipCRectToPage(CRect& rect) const
{
    if (rect.left < 0)
        rect.left = 0;
    if (rect.top < 0)
        rect.top = 0;
    if (rect.right > PageWidth())
        rect.right = PageWidth();
    if (rect.bottom > PageHeight())
        rect.bottom = PageHeight();
    // A rectangle wholly outside ends up with crossed edges, for example left 120 against right
    // 100, and is replaced by the zero rectangle.
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        rect = CRect(0, 0, 0, 0);
}

} // namespace bv

namespace bv {

namespace {

void AppendRect(std::string& out, const CRect& r)
{
    out += std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.right) + ' ' +
           std::to_string(r.bottom);
}

// Writes a heading with name and count, then one indented line per item, such as "  3 [10 20 30
// 40] 7" for key, rectangle and value. An empty manager still gets its heading.
void AppendItems(std::string& out, const char* pName, const CLocMgr& manager)
{
    out += pName;
    out += ' ' + std::to_string(manager.GetCount()) + '\n';
    for (int i = 0; i < manager.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& item = manager.GetItem(i);
        out += "  " + std::to_string(item.key) + " [";
        AppendRect(out, item.rect);
        out += "] " + std::to_string(item.value) + '\n';
    }
}

} // namespace

// Renders the current state as text without changing it. The locators must exist, because the
// pedal marks and dynamics are dereferenced directly.
std::string CPageRecognizer::LocatorDump() const
{
    static const char* const kManagerNames[kManagers] = {
        "Trash", "Guitar",   "GuitarChord",      "Text",         "Beam",    "Clef",     "KeySign",
        "TimeSign", "Rest",  "Barline",          "Jumps",        "MultiMeasureRests", "GraceNotes", "Ossia",
        "MeasureRepeat",     "Trill",            "Fingering",    "LongPedal"};
    // Indexed by the same kDyn constants that CreateLocators uses, so the names must follow their
    // order.
    static const char* const kDynamicNames[kDynamicSymbols] = {"PPPP", "PPP", "PP",   "P",    "MP", "FP", "MF",
                                                               "F",    "FF",  "FFF", "FFFF", "SF", "SFZ"};
    std::string out = "staves " + std::to_string(StaveCount()) + " created " + std::to_string(m_nStaveCount) +
                      " thin " + std::to_string(m_bThinStems) + '\n';
    // Walks all slots instead of stopping at StaveCount, so a stave beyond an empty slot is still
    // listed.
    for (int i = 0; i < kStaveSlots; ++i) {
        const CLocStave* pStave = m_staves[i].get();
        // Comes before the empty-slot test, so factors set for a slot without a stave show up too.
        // The default pair is left out.
        if (m_staveFactors[i] != std::pair<std::int32_t, std::int32_t>(1, 1))
            out += "factors " + std::to_string(i) + ' ' + std::to_string(m_staveFactors[i].first) + ' ' +
                   std::to_string(m_staveFactors[i].second) + '\n';
        if (!pStave)
            continue;
        const CStaveParams& p = pStave->m_params;
        out += "stave " + std::to_string(i) + " stems " + std::to_string(pStave->m_nStems) + " strokes " +
               std::to_string(pStave->m_nStrokes) + " heads " + std::to_string(pStave->m_headCandidates.size()) + '\n';
        out += " params " + StaveParamsText(p) + '\n';
        for (int j = 0; j < pStave->m_nStems; ++j) {
            const CLocStem& stem = pStave->m_stems[j];
            out += "  stem " + std::to_string(j) + " [";
            AppendRect(out, stem.m_stemRect);
            out += "] notes " + std::to_string(stem.m_nNotes) + " emitted " + std::to_string(stem.m_nEmitted) + '\n';
            // The second bound limits how many notes are read, while the stem line above prints
            // m_nNotes unlimited.
            for (int n = 0; n < stem.m_nNotes && n < kStemNotes; ++n) {
                const NoteRecord& note = stem.m_notes[n];
                out += "   note " + std::to_string(note.position) + " [";
                AppendRect(out, note.headRect);
                out += "] filled " + std::to_string(note.solid) + " dots " + std::to_string(note.dotCount) + '\n';
            }
        }
        for (int k = 0; k < pStave->m_nStrokes; ++k) {
            const RectXYWH& r = pStave->m_strokes[k];
            out += "  stroke " + std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.width) +
                   ' ' + std::to_string(r.height) + '\n';
        }
    }
    for (int k = 0; k < kManagers; ++k) {
        if (const CLocMgr* pManager = Manager(k))
            AppendItems(out, kManagerNames[k], *pManager);
    }
    AppendItems(out, "PedalPed", *m_pPedalPed);
    AppendItems(out, "PedalStar", *m_pPedalStar);
    for (int k = 0; k < kDynamicSymbols; ++k)
        AppendItems(out, kDynamicNames[k], *m_dynamics[k]);
    return out;
}

} // namespace bv
