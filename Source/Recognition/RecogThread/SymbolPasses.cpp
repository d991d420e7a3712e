// The program's own searches behind the hooks of the symbol driver, the
// note search and the candidate dispatcher.
#include "Recognition/RecogThread/RecogEngine.h"

#include "Recognition/ArcTracing.h"
#include "Recognition/BeamTracing.h"
#include "Recognition/CandidateDispatcher.h"
#include "Recognition/ComponentFinder.h"
#include "Recognition/GraceNotes.h"
#include "Recognition/Ending.h"
#include "Recognition/Hairpins.h"
#include "Recognition/KeySignaturePass.h"
#include "Recognition/LedgerSegments.h"
#include "Recognition/LineSymbols.h"
#include "Recognition/LocManagers.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/NeuralSymbolPass.h"
#include "Recognition/NoteHeads.h"
#include "Recognition/NoteSearch.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/SignPasses.h"
#include "Recognition/SlantedBeamSearch.h"
#include "Recognition/StemCandidates.h"
#include "Recognition/StemChecks.h"
#include "Recognition/StemFlags.h"
#include "Recognition/StemLists.h"
#include "Recognition/TimeSignaturePass.h"
#include "Recognition/Tuplet.h"
#include "Recognition/WholeNoteClassifier.h"

#include <vector>

namespace bv {

namespace symbolpasses {

int HymnalFlags(CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                const CStaveParams& params)
{
    return CountStemFlagBands(rec, stemRect, bFlagsAtTop, flagRect, params);
}

// A null result skips the pass, because the recognizer takes the result by reference and has to
// have one to read.
void TimeSignatures(CPageRecognizer& rec, const CRecogPageResult* pResult)
{
    if (pResult)
        RecognizeTimeSignatures(rec, *pResult);
}

void StemsInTimeSignatures(CPageRecognizer& rec)
{
    if (rec.m_pTimeSigns)
        rec.m_pTimeSigns->RemoveStemsInTimeSignatures(rec);
}

void PageCandidates(CPageRecognizer& rec, IScoreProgress* pProgress)
{
    RunPageCandidateDispatch(rec, rec.m_pageInfo, rec.m_pStaveList, pProgress);
}

// The recognizer argument is unused; it is there because the hook passes it. This step only
// prepares the stem, and StemNoteCompletion runs the search itself through a second hook.
void StemNoteSearch(CPageRecognizer&, CLocStave& stave, CLocStem& stem)
{
    stem.PrepareNoteSearch(stave.Params());
}

void StemNoteCompletion(CPageRecognizer&, CLocStave& stave, CLocStem& stem)
{
    stem.SearchNotes(stave.Params());
}

// The page image handed in is ignored; the pass gets the recognizer, the erased bitmap header and
// the text reader.
void NeuralSymbols(CPageRecognizer& rec, const noveral::Image*, const BITMAPINFOHEADER* pErased, CTextOcr* pOcr)
{
    NeuralSymbolPassOfPage(rec, pErased, pOcr);
}

// Both stroke finders over one measure region of the current stave.
void FindVerticalStrokes(CPageRecognizer& rec, int nStave, const ZoneRecord& region, int nWideWidth)
{
    const StaveList* pList = rec.Staves();
    if (!pList || nStave < 0 || nStave >= pList->count)
        return;
    // The list's previous and next entries are relative to its current stave. For any other stave
    // they would name the wrong neighbours, so the scan then gets null for both. A negative index
    // means there is no neighbour on that side.
    const bool bCurrent = pList->current == nStave;
    const StaveRecord* pAbove = bCurrent && pList->previous >= 0 ? &pList->records[pList->previous] : nullptr;
    const StaveRecord* pBelow = bCurrent && pList->next >= 0 ? &pList->records[pList->next] : nullptr;
    // Scratch counts, one per page column; each recognizer runs on one thread.
    thread_local std::vector<std::int16_t> profile, profile2;
    // The buffers outlive the call, so the memory is reused from region to region. resize fills in
    // zeros only when it grows the vector; on later calls the counts of the previous scan are
    // still in it.
    profile.resize(kRleMaxLine);
    profile2.resize(kRleMaxLine);
    rec.ScanMeasureStrokes(nStave, pAbove, pList->records[nStave], pBelow, profile.data(), profile2.data(), region,
                           nWideWidth);
}

// Appends to both lists without clearing them. A finder keeps the strokes of one stave at a time,
// so one that is missing or stands on another stave adds nothing.
void TakeFinderStrokes(CPageRecognizer& rec, int nStave, std::vector<RectXYWH>& thin, std::vector<RectXYWH>& wide)
{
    auto take = [nStave](CStemCandidateFinder* pFinder, std::vector<RectXYWH>& out) {
        if (!pFinder || pFinder->StaveIndex() != nStave)
            return;
        // This must come before the loop: it can change the list of strokes that StrokeCount and
        // Stroke then read.
        pFinder->RemoveContained();
        for (int i = 0; i < pFinder->StrokeCount(); ++i) {
            const StrokeRect& s = pFinder->Stroke(i);
            // The stroke's edges are inclusive, hence the + 1: left 10 and right 12 give a width
            // of 3.
            out.push_back(RectXYWH{s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1});
        }
    };
    take(rec.m_pNarrowStrokes.get(), thin);
    take(rec.m_pWideStrokes.get(), wide);
}

// The head test in its net mode: a filled head in the window.
bool HeadAt(CPageRecognizer& rec, CLocStave& stave, const CRect& window)
{
    // A throwaway note takes the answer, so the stave and its stems get no note from this test.
    // The call must return 1 and the note must be both found and solid; a hollow head therefore
    // counts as no head.
    StemNote note(&rec);
    note.firstSearch = 1;
    return FindHeadBesideStem(note, 0, 0, window, stave.Params()) == 1 && note.found && note.solid;
}

// The provisional stem lists and the stem-group dispatcher over the page;
// the components nobody took are kept for the neural pass.
void DispatchPageCandidates(CPageRecognizer& rec, RecogPageRequest&, IScoreProgress* pProgress)
{
    StaveList* pStaves = rec.Staves();
    // Cleared before the early return, so a page without staves or page info leaves an empty list
    // and not the rectangles of the page before.
    rec.m_dispatchRects.clear();
    if (!pStaves || pStaves->count <= 0 || !rec.m_pPageInfo)
        return;
    // The lists and the dispatcher point at each other. The lists are built first with a null
    // dispatcher, and the pointer is filled in below, before Run starts.
    WholeNoteStemLists lists(nullptr, &rec);
    // A run page set from outside takes precedence over the recognizer's own. Without nets the
    // dispatcher gets a null image.
    CRleImage* pRle = rec.m_pRunPage ? rec.m_pRunPage : &rec.m_runPage;
    const noveral::Image* pImages = rec.m_pNets ? rec.m_pNets->PageImage().get() : nullptr;
    CLocCandidateDispatcher dispatcher(pRle, pImages, *rec.m_pPageInfo, pStaves, &rec, &lists);
    lists.m_pDispatcher = &dispatcher;
    dispatcher.Run(pProgress);
    // The export needs the finished run, and Commit comes last, once the dispatcher has nothing
    // more to add to the provisional lists.
    dispatcher.ExportRects(rec.m_dispatchRects);
    lists.Commit();
}

// Replaces the caller's list with a copy of what DispatchPageCandidates stored, so the dispatch
// has to run first.
void DispatchedRects(CPageRecognizer& rec, std::vector<RectXYWH>& out) { out = rec.m_dispatchRects; }

void SwapSnapshot(CPageRecognizer& rec) { rec.SwapSnapshot(); }

void MergeTouchingStems(CPageRecognizer& rec, int nStave) { rec.MergeTouchingStems(nStave); }

// Notes in order, measured, with their marks (the tenuto bits among them).
void CompleteNotes(CLocStem& stem, CStaveParams& params)
{
    stem.OrderNotes();
    stem.UpdateNoteRects();
    stem.UpdateDirection();
    stem.FindMarks(params);
}

bool TenutoBitsOf(CLocStem& stem, const CRect& box, CStaveParams& params)
{
    return stem.DropTenutosOn(box, params) != 0;
}

void WholeNotesFound(WholeNoteStemLists& lists, int nStave, const CWholeNoteClassifier& classifier)
{
    lists.AddFound(nStave, classifier);
}

void LineSymbols(CPageRecognizer& rec, RecogPageRequest& request)
{
    if (rec.m_pLineSymbols)
        rec.m_pLineSymbols->Recognize(rec.m_pStaveList, &request);
}

// 0 when no tuplet number claims the rectangle, 2 for a beam tuplet's, 1
// for any other.
int LineSymbolKindAt(CPageRecognizer& rec, const CRect& rect)
{
    // Without a line symbol pass there are no tuplets, so the answer is 0, the same as for a
    // rectangle that no number claims.
    const CTuplet* pTuplet = rec.m_pLineSymbols ? rec.m_pLineSymbols->FindTupletNumberAt(rect) : nullptr;
    if (!pTuplet)
        return 0;
    return pTuplet->m_nKind == CTuplet::kBeam ? 2 : 1;
}

// A fingering under a beam is a text area the beam's tuplet search may
// have taken for its number: that beam tuplet goes.
void OfferTupletNumber(CPageRecognizer& rec, const CRect& rect, int)
{
    if (rec.m_pLineSymbols)
        rec.m_pLineSymbols->RemoveBeamTupletAt(rect);
}

void EmitLineSymbols(CPageRecognizer& rec, CRecogPageResult& result, int nSlot)
{
    if (rec.m_pLineSymbols)
        rec.m_pLineSymbols->Emit(result, nSlot, rec);
}

} // namespace symbolpasses

// Has to run before a page is recognized, as the drivers reach these searches only through the
// hooks. Each table is fetched as a copy, changed and set again, so entries not named here keep
// the value they had. An entry changed in the copy has no effect until the matching Set call.
void InstallSymbolPasses()
{
    using namespace symbolpasses;
    InstallBeamManagerHooks();
    SetHeadTest(&FindHeadBesideStem);
    SetLedgerSegmentFinder(&FindLedgerSegments);
    SetFlagCounters(&CountStemFlags, &HymnalFlags);
    SetThickBlobFinder(&FindThickBlobs);

    SignPassHooks hooks = GetSignPassHooks();
    // Functions whose signature already fits the hook are entered directly; the others go through
    // the small adapters in symbolpasses, which check for null, drop unused arguments or fetch
    // members of the recognizer.
    hooks.recognizeKeySignatures = &RecognizeKeySignatures;
    hooks.removeStemsInKeySignatures = &RemoveStemsInKeySignatures;
    hooks.checkStemsNearKeySignatures = &RemoveKeySignaturesOnStems;
    hooks.recognizeTimeSignatures = &TimeSignatures;
    hooks.removeStemsInTimeSignatures = &StemsInTimeSignatures;
    hooks.beamConnects = &StemBeamConnectsToRect;
    // Not to be confused with dispatchCandidates below: this one runs the dispatch on the
    // recognizer's own page info and stave list, while the other builds provisional stem lists,
    // commits them and keeps the leftover rectangles.
    hooks.pageCandidateDispatch = &PageCandidates;
    hooks.stemNoteSearch = &StemNoteSearch;
    hooks.stemNoteCompletion = &StemNoteCompletion;
    hooks.neuralSymbolPass = &NeuralSymbols;
    hooks.findVerticalStrokes = &FindVerticalStrokes;
    hooks.takeFinderStrokes = &TakeFinderStrokes;
    hooks.headAt = &HeadAt;
    hooks.dispatchCandidates = &DispatchPageCandidates;
    hooks.refineStem = &RefineStemEnds;
    hooks.stemMiddleLabel = &StemMiddleLabel;
    hooks.graceNoteTest = &GraceNoteBesideStem;
    hooks.eraseStem = &EraseStemFromPage;
    hooks.splitStem = &SplitStemIfNeeded;
    hooks.stemMergeRule = &StemConflictRule;
    hooks.mergeStems = &ShareStemAccidentals;
    hooks.falseStem = &StemFailsFinalCheck;
    // The stem list table below has a hook of the same name with another function behind it: here
    // it is DropTenutosOnLedgers, there TenutoBitsOf, which tests one given box.
    hooks.checkFlagBits = &DropTenutosOnLedgers;
    hooks.mergeStemData = &MergeStemData;
    hooks.finishStemNotes = &FinishNotesOfStem;
    hooks.crossStaffPositions = &CrossStaffPositionPass;
    hooks.buildBeams = &BuildPageBeams;
    hooks.lineSymbolPass = &LineSymbols;
    hooks.lineSymbolKindAt = &LineSymbolKindAt;
    hooks.offerTupletNumber = &OfferTupletNumber;
    SetSignPassHooks(hooks);
    // Reads m_dispatchRects, which the dispatchCandidates hook fills, so the two entries belong
    // together.
    SetLeftoverRectsSource(&DispatchedRects);

    StemListHooks stemLists = GetStemListHooks();
    stemLists.swapSnapshot = &SwapSnapshot;
    stemLists.mergeTouchingStems = &MergeTouchingStems;
    stemLists.completeNotes = &CompleteNotes;
    stemLists.checkFlagBits = &TenutoBitsOf;
    SetStemListHooks(stemLists);

    CPageRecognizer::Hooks recognizerHooks = CPageRecognizer::GetHooks();
    recognizerHooks.emitLineSymbols = &EmitLineSymbols;
    CPageRecognizer::SetHooks(recognizerHooks);

    CandidateDispatchHooks dispatch = GetCandidateDispatchHooks();
    // The function takes a WholeNoteStemLists, the type DispatchPageCandidates hands to its
    // dispatcher; found whole notes go into those lists and not straight into the staves.
    dispatch.addWholeNotes = &WholeNotesFound;
    SetCandidateDispatchHooks(dispatch);

    InstallArcHooks();
    InstallHairpinHooks();
    InstallTupletHooks();
    InstallEndingHooks();
}

} // namespace bv
