// Note, rest and dot changes of existing duration elements, each one undo
// group followed by the automatic beaming and spacing the mode asks for.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditingTools.h"

#include <algorithm>

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemEdits.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

namespace bv {

namespace editingnotes_detail {

constexpr int kNteUndoAddNotehead = 44007;
constexpr int kNteUndoDeleteNote = 44011;
constexpr int kNteUndoFlipStems = 44092;
constexpr int kNteUndoChangeNote = 44158;
constexpr int kNteUndoChangeRest = 44159;
// Compared with the low 16 bits of a note position. The value itself counts as on the line, so a
// note at 0x8004 gets an upward stem and one at 0x8005 a downward stem.
constexpr int kNteMiddleLine = 0x8004;

// A null chunk, or one without a measure or a staff, is passed over, so callers can use this after
// an edit without testing again.
void nteRefreshStaff(CDurationChunk* pChunk)
{
    CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : nullptr;
    if (pMeasure && pMeasure->GetStaff())
        pMeasure->GetStaff()->Refresh();
}

} // namespace editingnotes_detail

using namespace editingnotes_detail;

// A delta of 0 leaves the dots alone but still opens the group and runs the automatic passes on
// the measure.
void ScoreEditingContext::ChangeDots(CDurationChunk* pChunk, int nDelta)
{
    if (!pChunk || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kUndoChangeDots);
    if (nDelta != 0)
        pChunk->SetDots(&transaction, nDelta, true);
    RunAutoPasses(transaction, pChunk->GetMeasure());
    transaction.End();
}

// Each property is compared first, so one that already has the wanted value adds no operation. The
// relayout comes before the automatic passes, which then work on the new layout, and all of it is
// undone as one step.
void ScoreEditingContext::ChangeRest(CRestChunk* pRest, int nKind, int nDots, bool bHidden)
{
    if (!pRest || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kNteUndoChangeRest);
    if (pRest->GetDurationKind() != nKind)
        pRest->ChangeParameter(&transaction, kParamDurationKind, nKind);
    if (pRest->GetDots() != nDots)
        pRest->SetDots(&transaction, nDots, false);
    if (pRest->IsHidden() != bHidden)
        pRest->ChangeDurationVisibility(&transaction, bHidden);
    CMeasure* pMeasure = pRest->GetMeasure();
    if (pMeasure)
        pMeasure->RelayoutWithoutNeighbours(&transaction);
    RunAutoPasses(transaction, pMeasure);
    transaction.End();
}

void ScoreEditingContext::ChangeNote(CDurationChunk* pStem, int nKind, int nDots)
{
    if (!pStem || !m_pTransaction)
        return;
    // The wanted dots are clamped before the comparison. A request for -1 dots on an undotted
    // element of the same kind therefore counts as no change: no undo group is opened and the
    // staff is just refreshed.
    if (pStem->GetDurationKind() != nKind || pStem->GetDots() != std::clamp(nDots, 0, kMaxDots)) {
        EditTransaction& transaction = *m_pTransaction;
        transaction.Begin(kNteUndoChangeNote);
        if (pStem->GetDurationKind() != nKind)
            pStem->ChangeDurationKind(&transaction, nKind);
        if (pStem->GetDots() != nDots)
            pStem->SetDots(&transaction, nDots, false);
        RunAutoPasses(transaction, pStem->GetMeasure());
        transaction.End();
    }
    nteRefreshStaff(pStem);
}

// One of three things happens: a flip, which ends early and ignores the other arguments, a new
// head on the existing stem, or a change of the stem itself. The last two share the closing
// automatic passes and the end of the group below, so each branch has to begin its own group.
void ScoreEditingContext::ChangeNoteOrAddHead(CStemChunk* pStem, int nKind, int nPosition, int nDots, bool bFlip,
                                              bool bHidden)
{
    if (!pStem || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    if (bFlip) {
        transaction.Begin(kNteUndoFlipStems);
        pStem->FlipStem(&transaction, true);
        transaction.End();
        nteRefreshStaff(pStem);
        return;
    }
    CMeasure* pMeasure = pStem->GetMeasure();
    // Builds the key for the head lookup from the low 16 bits of the position plus bit 0x80000.
    // Position 0x8004 becomes 0x88004.
    const std::uint32_t nOwn = static_cast<std::uint32_t>((nPosition & 0xFFFF) | 0x80000);
    // A head is added when the kind is the same and the position is still free. A click on an
    // existing head, or with another kind, changes the stem instead.
    if (pStem->GetDurationKind() == nKind && !pStem->FindNoteByPosition(nOwn)) {
        transaction.Begin(kNteUndoAddNotehead);
        AddNoteHead(pStem, nPosition);
    } else {
        transaction.Begin(kNteUndoChangeNote);
        // Kept because the tests on height and direction below need the kind from before the
        // change.
        const int nOldKind = pStem->GetDurationKind();
        if (nOldKind != nKind)
            pStem->ChangeDurationKind(&transaction, nKind);
        if (pStem->IsHidden() != bHidden)
            pStem->ChangeDurationVisibility(&transaction, bHidden);
        if (pStem->GetDots() != nDots)
            pStem->SetDots(&transaction, nDots, false);
        // Kinds up to 2 have stem length 0, so a stem coming from one of them needs a length: the
        // default for kinds above 2, otherwise 0 again.
        if (nOldKind <= 2) {
            const std::int32_t nLength = nKind > 2 ? CStemChunk::kDefaultStemLength : 0;
            pStem->ChangeHeight(&transaction, nLength);
        }
        if (auto* pBeam = dynamic_cast<CBeamChunkData*>(pStem->GetBeam())) {
            // Out of the beam: the members on both sides go to beams of
            // their own, then the stem's own beam goes.
            pBeam->SplitBefore(&transaction, pStem);
            pBeam->SplitAfter(&transaction, pStem);
            // The beam is fetched again because the two splits can leave the stem in another beam
            // than pBeam.
            if (auto* pOwn = dynamic_cast<CBeamChunkData*>(pStem->GetBeam()))
                pOwn->Delete(&transaction, 0);
        }
        if (nOldKind <= 2) {
            // Up on or below the middle line, down above it.
            const bool bDown = (nPosition & 0xFFFF) > kNteMiddleLine;
            if (pStem->IsStemDown() != bDown)
                pStem->FlipStem(&transaction, true);
        }
        if (pMeasure)
            pMeasure->Relayout(&transaction);
        const int nGrace = GetToolStateTable().IsActive(kStemToolAcciaccatura)
                               ? 1
                               : (GetToolStateTable().IsActive(kStemToolAppoggiatura) ? 2 : 0);
        CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        // An event that is already a grace is left as it is. A new grace gets half the default
        // stem length, positive for a down stem and negative for an up stem.
        if (nGrace != 0 && pEvent && pEvent->GetGraceKind() == 0) {
            pEvent->ChangeGrace(&transaction, nGrace);
            const std::int32_t nHalf = nKind > 2 ? CStemChunk::kDefaultStemLength / 2 : 0;
            pStem->ChangeHeight(&transaction, pStem->IsStemDown() ? nHalf : -nHalf);
        }
        ApplyBeamTool(transaction, pStem);
    }
    RunAutoPasses(transaction, pMeasure);
    transaction.End();
    nteRefreshStaff(pStem);
}

void ScoreEditingContext::DeleteNote(CDurationChunk* pStem)
{
    if (!pStem || !m_pTransaction)
        return;
    EditTransaction& transaction = *m_pTransaction;
    // Fetched before the deletion, so that nothing has to be read through pStem once DeleteVoice
    // has run.
    CMeasure* pMeasure = pStem->GetMeasure();
    transaction.Begin(kNteUndoDeleteNote);
    editingtools::DeleteVoice(transaction, pStem);
    if (pMeasure) {
        pMeasure->Relayout(&transaction);
        RunAutoPasses(transaction, pMeasure);
    }
    transaction.End();
}

} // namespace bv
