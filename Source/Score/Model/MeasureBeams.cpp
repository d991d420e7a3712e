// The clean-up of beams left with at most one member, per measure, bar,
// part and score.
#include "Score/Chunks/BeamChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <vector>

namespace bv {

// Clears out beams with one member or none, going down from score to part to bar to measure. A
// measure first gathers the beams whose first piece is in its own chunk list, leaving out grace
// beams, so a beam drawn in several pieces is gathered once. It then deletes those the staff still
// knows under their id. Whether anything was deleted is passed back up. The bar offers two forms:
// one takes wholly selected measures, the other ignores the selection, and both pass over staves
// with a nonzero ossia kind.
bool CMeasure::RemoveDegenerateBeams(EditTransaction* pTransaction)
{
    // The beams are taken first: each deletion discards pieces of this list.
    std::vector<CBeamChunkData*> beams;
    for (CMeasureChunk* pChunk : m_chunks) {
        auto* pPiece = pChunk->GetTag() == EnfTag("bea~") ? dynamic_cast<CBeamChunk*>(pChunk) : nullptr;
        CBeamChunkData* pBeam = pPiece ? pPiece->GetBeamData() : nullptr;
        if (pBeam && pPiece->IsFirstPiece() && pBeam->GetMembers().size() <= 1 && !pBeam->IsGraceBeam())
            beams.push_back(pBeam);
    }
    bool bRemoved = false;
    for (CBeamChunkData* pBeam : beams) {
        CStaff* pStaff = pBeam->GetStaff();
        // An earlier deletion may have taken this one with it.
        if (pStaff && pStaff->FindLongChunkData(pBeam->GetId()) == pBeam)
            bRemoved = pBeam->Delete(pTransaction, 0) || bRemoved;
    }
    return bRemoved;
}

bool CSystem::RemoveDegenerateBeams(EditTransaction* pTransaction)
{
    bool bRemoved = false;
    for (CMeasure* pMeasure : m_measures) {
        // The call stands to the left of || so that it runs for each qualifying measure; with
        // bRemoved first, one success would short-circuit the rest.
        if (pMeasure && pMeasure->GetStaff() && pMeasure->GetStaff()->GetOssiaKind() == 0
            && pMeasure->IsWholeSelected())
            bRemoved = pMeasure->RemoveDegenerateBeams(pTransaction) || bRemoved;
    }
    return bRemoved;
}

void CSystem::RemoveAllDegenerateBeams(EditTransaction* pTransaction)
{
    // The selection plays no part here, and the measures' results are dropped.
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->GetStaff() && pMeasure->GetStaff()->GetOssiaKind() == 0)
            pMeasure->RemoveDegenerateBeams(pTransaction);
    }
}

bool CSystemManager::RemoveDegenerateBeams(EditTransaction* pTransaction)
{
    bool bRemoved = false;
    for (CSystem* pBar : m_bars) {
        if (pBar)
            bRemoved = pBar->RemoveDegenerateBeams(pTransaction) || bRemoved;
    }
    return bRemoved;
}

bool CScore::RemoveDegenerateBeams(EditTransaction* pTransaction)
{
    bool bRemoved = false;
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            bRemoved = pManager->RemoveDegenerateBeams(pTransaction) || bRemoved;
    }
    return bRemoved;
}

} // namespace bv
