// The program's own searches behind the hooks of the symbol driver, the
// note search and the candidate dispatcher.
#include "Recognition/RecogThread/RecogEngine.h"

#include "Recognition/ArcTracing.h"
#include "Recognition/BeamTracing.h"
#include "Recognition/CandidateDispatcher.h"
#include "Recognition/Ending.h"
#include "Recognition/Hairpins.h"
#include "Recognition/KeySignaturePass.h"
#include "Recognition/LedgerSegments.h"
#include "Recognition/LineSymbols.h"
#include "Recognition/LocManagers.h"
#include "Recognition/NeuralSymbolPass.h"
#include "Recognition/NoteHeads.h"
#include "Recognition/NoteSearch.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/SignPasses.h"
#include "Recognition/StemFlags.h"
#include "Recognition/StemLists.h"
#include "Recognition/Tuplet.h"
#include "Recognition/WholeNoteClassifier.h"

namespace bv {

namespace symbolpasses {

int HymnalFlags(CPageRecognizer& rec, const CRect& stemRect, int bFlagsAtTop, CRect& flagRect,
                const CStaveParams& params)
{
    return CountStemFlagBands(rec, stemRect, bFlagsAtTop, flagRect, params);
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

void StemNoteSearch(CPageRecognizer&, CLocStave& stave, CLocStem& stem)
{
    stem.PrepareNoteSearch(stave.Params());
}

void StemNoteCompletion(CPageRecognizer&, CLocStave& stave, CLocStem& stem)
{
    stem.SearchNotes(stave.Params());
}

void NeuralSymbols(CPageRecognizer& rec, const noveral::Image*, const BITMAPINFOHEADER* pErased, CTextOcr* pOcr)
{
    NeuralSymbolPassOfPage(rec, pErased, pOcr);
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
    const CTuplet* pTuplet = rec.m_pLineSymbols ? rec.m_pLineSymbols->FindTupletNumberAt(rect) : nullptr;
    if (!pTuplet)
        return 0;
    return pTuplet->m_nKind == CTuplet::kBeam ? 2 : 1;
}

void EmitLineSymbols(CPageRecognizer& rec, CRecogPageResult& result, int nSlot)
{
    if (rec.m_pLineSymbols)
        rec.m_pLineSymbols->Emit(result, nSlot, rec);
}

} // namespace symbolpasses

void InstallSymbolPasses()
{
    using namespace symbolpasses;
    SetHeadTest(&FindHeadBesideStem);
    SetLedgerSegmentFinder(&FindLedgerSegments);
    SetFlagCounters(&CountStemFlags, &HymnalFlags);

    SignPassHooks hooks = GetSignPassHooks();
    hooks.recognizeKeySignatures = &RecognizeKeySignatures;
    hooks.removeStemsInKeySignatures = &RemoveStemsInKeySignatures;
    hooks.checkStemsNearKeySignatures = &RemoveKeySignaturesOnStems;
    // The page pass of time signatures is not registered yet: on drawn
    // pages it still takes bars away.
    hooks.removeStemsInTimeSignatures = &StemsInTimeSignatures;
    hooks.beamConnects = &StemBeamConnectsToRect;
    hooks.pageCandidateDispatch = &PageCandidates;
    hooks.stemNoteSearch = &StemNoteSearch;
    hooks.stemNoteCompletion = &StemNoteCompletion;
    hooks.neuralSymbolPass = &NeuralSymbols;
    hooks.lineSymbolPass = &LineSymbols;
    hooks.lineSymbolKindAt = &LineSymbolKindAt;
    SetSignPassHooks(hooks);

    CPageRecognizer::Hooks recognizerHooks = CPageRecognizer::GetHooks();
    recognizerHooks.emitLineSymbols = &EmitLineSymbols;
    CPageRecognizer::SetHooks(recognizerHooks);

    CandidateDispatchHooks dispatch = GetCandidateDispatchHooks();
    dispatch.addWholeNotes = &WholeNotesFound;
    SetCandidateDispatchHooks(dispatch);

    InstallArcHooks();
    InstallHairpinHooks();
    InstallTupletHooks();
    InstallEndingHooks();
}

} // namespace bv
