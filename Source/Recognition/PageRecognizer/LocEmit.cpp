// The end of a page's symbol recognition: every manager and page object
// writes its items into the page result, in a fixed order.
#include "Recognition/Managers/LocMgr.h"

#include "Recognition/Recognizers/Lines/LineSymbols.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"

namespace bv {

// Writes the stems not yet emitted, stave by stave. The first empty slot ends the loop, so staves
// must fill the slots from 0 without gaps.
void EmitStaveStems(CPageRecognizer& rec, CRecogPageResult& result, int nSlot)
{
    for (int a = 0; a < kStaveSlots; ++a) {
        CLocStave* pStave = rec.StavePtr(a);
        if (!pStave)
            break;
        // A stave whose measure cannot be sought is skipped whole, leaving its stems unmarked by
        // this pass.
        if (!result.SeekMeasure(nSlot, a))
            continue;
        for (int i = 0; i < pStave->StemCount(); ++i) {
            CLocStem& stem = pStave->GetStem(i);
            if (stem.m_nEmitted != 0)
                continue;
            // Caught per stem, so one that throws CLocExc does not stop the stems after it.
            try {
                EmitStemAlone(stem, result, nSlot, pStave->Params());
            } catch (const CLocExc&) {
            }
        }
    }
}

// Apart from the arpeggios and line symbols, which may be null, each manager is used untested and
// must exist before the call. Stems come after the beams, and EmitStaveStems leaves out those
// already marked as emitted by then.
void EmitRecognizedItems(CPageRecognizer& rec, CRecogPageResult& result, int nSlot)
{
    rec.m_pBarlineItems->EmitAll(result, nSlot);
    rec.m_pKeySigns->EmitAll(result, nSlot);
    rec.m_pTimeSigns->EmitAll(result, nSlot);
    rec.m_pClefs->EmitAll(result, nSlot);
    rec.m_pBeams->EmitAll(result, nSlot);
    EmitStaveStems(rec, result, nSlot);
    rec.m_pRests->EmitAll(result, nSlot);
    if (rec.m_pArpeggios)
        rec.m_pArpeggios->Emit(result, nSlot);
    rec.m_pPedalPed->EmitAll(result, nSlot);
    rec.m_pPedalStar->EmitAll(result, nSlot);
    // The list fixes the order in which the dynamics are written, whatever the values of their
    // indices.
    for (int k : {kDynPP, kDynP, kDynMP, kDynFP, kDynMF, kDynF, kDynFF})
        rec.m_dynamics[k]->EmitAll(result, nSlot);
    if (rec.m_pLineSymbols)
        rec.m_pLineSymbols->Emit(result, nSlot, rec);
    rec.m_pJumps->EmitAll(result, nSlot);
    rec.m_pMultiRests->EmitAll(result, nSlot);
    rec.m_pGraceNotes->EmitAll(result, nSlot);
    rec.m_pMeasureRepeats->EmitAll(result, nSlot);
    rec.m_pLongPedals->EmitAll(result, nSlot);
    rec.m_pOctaveLines->Emit(result, nSlot);
    rec.m_pTrills->EmitAll(result, nSlot);
    rec.m_pFingerings->EmitAll(result, nSlot);
}

} // namespace bv
