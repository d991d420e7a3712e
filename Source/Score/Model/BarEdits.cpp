// Edits of the bars of a part: splitting and merging bars, moving a bar's
// staves into another bar, handing on time signatures and settings, pasting
// clipboard bars, permuting staves, scaling and the small clean-ups that go
// with them.
#include "Score/Model/System.h"

#include "MIDI/MidiSystem.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace baredits {

// Staves a bar's contents may fill in a target part before the move gives up.
constexpr int kMaxTargetStaves = 4;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Sets the width through an operation when recording, directly otherwise. The edits below go
// through here so that both ways behave alike.
void Resize(CSystem* pBar, EditTransaction* pTransaction, std::int32_t nWidth)
{
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpSystemResize(pBar, nWidth));
    else
        pBar->SetWidth(nWidth);
}

// The time signature that the bar owns moves to the other bar when that
// bar owns none.
void HandOwnTimeSignature(CSystem* pBar, EditTransaction* pTransaction, CSystem* pOther)
{
    // Nothing moves when there is nothing to hand on, when the other bar would lose its own
    // signature, or when no manager can give the new id.
    if (!pBar->OwnsTimeSignature() || pOther->OwnsTimeSignature() || !pBar->GetManager())
        return;
    CTimeSignatureChunk* pSignature = pBar->GetTimeSignature();
    // Read before Delete, because the chunk may be gone afterwards; the other bar gets a new chunk
    // with a new id that is then set to these values.
    const int nNumerator = pSignature->GetNumerator();
    const int nDenominator = pSignature->GetDenominator();
    const bool bCourtesy = pSignature->GetCourtesy();
    pSignature->Delete(pTransaction);
    if (CTimeSignatureChunk* pMoved = InsertTimeSignature(pTransaction, pOther, pBar->GetManager()->NewId()))
        ChangeTimeSignature(pTransaction, pMoved, nNumerator, nDenominator, bCourtesy);
}

// COpSwapMeasures, or its direct form without a recording transaction.
void Swap(EditTransaction* pTransaction, CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB, CSystem* pBarB)
{
    if (IsRecording(pTransaction)) {
        pTransaction->Perform(new COpSwapMeasures(pStaffA, pBarA, pStaffB, pBarB));
        return;
    }
    // The direct form names the bars by index, so it needs the manager; a bar outside a part is
    // left as it is.
    if (CSystemManager* pManager = pBarA->GetManager())
        pManager->SwapMeasures(pStaffA, pBarA->GetIndex(), pStaffB, pBarB->GetIndex());
}

bool HasContents(const CSystem* pBar)
{
    // An owned time signature counts as contents even when all measures are empty.
    if (pBar->OwnsTimeSignature())
        return true;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pBar->GetMeasure(i);
        if (pMeasure && !pMeasure->IsEmpty())
            return true;
    }
    return false;
}

// The measure of the k-th staff with the template in the bar, or null.
CMeasure* FindMeasureOfTemplate(const CSystem* pBar, int nTemplate, int k)
{
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        // The test order matters: k counts down only on staves with the template. With templates
        // 0, 1, 1 and k = 1 the second staff lowers k to 0 and the third is returned.
        if (pStaff && pStaff->GetTemplateIndex() == nTemplate && k-- == 0)
            return pMeasure;
    }
    return nullptr;
}

std::size_t TemplateSlot(int nTemplate)
{
    // Clamped so that it can index the option arrays: a template of -1 uses slot 0, one past the
    // end uses the last slot.
    return static_cast<std::size_t>(std::clamp(nTemplate, 0, PasteOptions::kTemplateSlots - 1));
}

} // namespace baredits

CSystem* CSystem::SplitAt(std::int32_t nWidth, EditTransaction* pTransaction)
{
    if (!m_pManager)
        return nullptr;
    // Saved first, because adding the bar and resizing may change it, while the new bar's width
    // and the multi-rest test below need the width before the split.
    const std::int32_t nJustified = m_nJustifiedWidth;
    // The new bar goes directly behind this one, which is why GetNext finds it on the next line.
    m_pManager->AddSystem(pTransaction, m_nIndex + 1, true);
    CSystem* pNew = GetNext();
    if (!pNew)
        return nullptr;
    // Only staves that both bars have are split.
    const int nCount = std::min(GetMeasureCount(), pNew->GetMeasureCount());
    for (int s = 0; s < nCount; ++s) {
        if (CMeasure* pMeasure = GetMeasure(s))
            pMeasure->SplitAt(nWidth, pNew->GetMeasure(s), pTransaction);
    }
    baredits::Resize(this, pTransaction, nWidth);
    // The two widths add up to the old one: a bar of 4000 split at 1500 gives 1500 and 2500.
    baredits::Resize(pNew, pTransaction, nJustified - nWidth);
    // The multi-rest goes to the new bar only when that is the larger part. In a bar of 1000 a
    // split at 400 moves it, a split at 500 leaves it here.
    if (m_nMultiRest != 0 && nWidth < nJustified / 2) {
        pNew->MakeMultiRest(pTransaction, m_nMultiRest);
        // The reset is grouped apart from MakeMultiRest. Begin and End must stay paired under the
        // same condition, while the recording test only chooses how the count is set.
        if (pTransaction)
            pTransaction->Begin(kUndoInsertMultiRest);
        if (baredits::IsRecording(pTransaction))
            pTransaction->Perform(new COpSystemSetMultiRest(this, 0));
        else
            SetMultiRest(0);
        if (pTransaction)
            pTransaction->End();
    }
    for (int s = 0; s < nCount; ++s) {
        if (CMeasure* pMeasure = GetMeasure(s))
            pMeasure->CopySettingsTo(pNew->GetMeasure(s), pTransaction, true, false);
    }
    // Runs over the parameter kinds by number, so a kind added between these two is copied as
    // well.
    for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_NAMES_OFFSET; ++nKind)
        pNew->ChangeParam(pTransaction, nKind, GetParam(nKind));
    return pNew;
}

void CSystem::MergeInto(CSystem* pNext, EditTransaction* pTransaction, bool bKeepPositions)
{
    // Joining a bar with itself is refused. The next bar is only emptied into this one measure by
    // measure; taking it out of the part is left to the caller.
    if (!pNext || pNext == this)
        return;
    const int nCount = std::min(GetMeasureCount(), pNext->GetMeasureCount());
    for (int s = 0; s < nCount; ++s) {
        CMeasure* pMeasure = GetMeasure(s);
        if (pMeasure && pNext->GetMeasure(s))
            pMeasure->JoinWith(pNext->GetMeasure(s), pTransaction, bKeepPositions);
    }
    // The longer rest wins: counts of 4 and 7 give 7. When neither bar has one, there is nothing
    // to renew.
    const std::int32_t c = std::max(m_nMultiRest, pNext->GetMultiRest());
    if (c == 0)
        return;
    // Counted after the joining, so events that came from the next bar are seen too. A single
    // event on one staff prevents the multi-rest.
    int nEvents = 0;
    for (const CMeasure* pMeasure : m_measures)
        nEvents += pMeasure ? pMeasure->CountVerticalEvents() : 0;
    if (nEvents == 0)
        MakeMultiRest(pTransaction, c);
}

bool CSystem::MoveContentsTo(CSystem* pTarget, EditTransaction* pTransaction)
{
    if (!pTarget || pTarget == this || !pTarget->GetManager())
        return false;
    CSystemManager* pTargetManager = pTarget->GetManager();
    // The last staff index that holds a shown measure: staves after it have
    // nothing to move.
    int nLastShown = -1;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (GetMeasure(i) && GetMeasure(i)->IsShown())
            nLastShown = i;
    }
    for (int i = 0; i <= nLastShown; ++i) {
        CMeasure* pMeasure = GetMeasure(i);
        if (!pMeasure)
            continue;
        // The first hidden measure after the target's last shown one.
        int nLastTargetShown = -1;
        // Searched anew in each round, because the swap of the round before may have put a shown
        // measure into the target. Measures then fill the staves behind it one after another.
        for (int t = 0; t < pTarget->GetMeasureCount(); ++t) {
            if (pTarget->GetMeasure(t) && pTarget->GetMeasure(t)->IsShown())
                nLastTargetShown = t;
        }
        CStaff* pTargetStaff = nullptr;
        // With shown measures up to staff 1 and three measures in the target, staff 2 is used;
        // with only two measures a staff has to be added.
        if (nLastTargetShown + 1 < pTarget->GetMeasureCount()) {
            pTargetStaff = pTarget->GetStaffOfMeasure(nLastTargetShown + 1);
        } else {
            // A target part that already has four staves gets no further one, and the move ends
            // before this bar is deleted.
            if (pTargetManager->GetStaffCount() >= baredits::kMaxTargetStaves)
                return false;
            pTargetStaff = pTargetManager->InsertStaffUndoable(pTransaction, OSSIA_NONE,
                                                               pTargetManager->GetStaffCount());
            if (!pTargetStaff)
                return false;
            // The added staff takes on bracketing and template of the source staff, so the moved
            // measure stands on a staff of its own sort.
            if (CStaff* pOwn = pMeasure->GetStaff()) {
                pTargetStaff->SetBracketing(pTransaction, pOwn->GetGroupingFlags());
                pTargetStaff->ApplyTemplate(pTransaction, pOwn->GetTemplateIndex());
            }
        }
        if (!pTargetStaff)
            return false;
        CStaff* pOwnStaff = pMeasure->GetStaff();
        baredits::Swap(pTransaction, pOwnStaff, this, pTargetStaff, pTarget);
    }
    // The conductor events are moved before Delete, while this bar still has its MIDI system.
    if (CMidiSystem* pMidi = GetMidiSystem())
        pMidi->MoveConductorEventsTo(pTarget->GetMidiSystem());
    // The bar may not be used after this; only a constant is returned.
    Delete(pTransaction);
    return true;
}

void CSystem::HandTimeSignatureTo(EditTransaction* pTransaction, CSystem* pOther)
{
    if (!pOther || pOther == this)
        return;
    baredits::HandOwnTimeSignature(this, pTransaction, pOther);
    // Key and clef are carried staff by staff, as far as both bars have a measure.
    const int nCount = std::min(GetMeasureCount(), pOther->GetMeasureCount());
    for (int s = 0; s < nCount; ++s) {
        CMeasure* pMeasure = GetMeasure(s);
        if (pMeasure && pOther->GetMeasure(s))
            pMeasure->CarryKeyAndClefTo(pTransaction, pOther->GetMeasure(s));
    }
}

void CSystem::CopyBarSettingsTo(CSystem* pOther, EditTransaction* pTransaction, bool bFirst, bool bSecond)
{
    if (!pOther || pOther == this)
        return;
    const int nCount = std::min(GetMeasureCount(), pOther->GetMeasureCount());
    for (int s = 0; s < nCount; ++s) {
        if (CMeasure* pMeasure = GetMeasure(s))
            pMeasure->CopySettingsTo(pOther->GetMeasure(s), pTransaction, bFirst, bSecond);
    }
    for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_NAMES_OFFSET; ++nKind)
        pOther->ChangeParam(pTransaction, nKind, GetParam(nKind));
    // With bFirst set the target keeps its own space above unless the loop covers that kind.
    if (!bFirst)
        pOther->ChangeParam(pTransaction, SYSPARAM_SPACE_ABOVE, GetParam(SYSPARAM_SPACE_ABOVE));
}

CSystem* CSystem::CopyInto(CSystemManager* pTarget, int& nBarIndex, EditTransaction* pTransaction,
                           CPasteAssociationsMap& associations, const PasteOptions* pOptions)
{
    if (!pTarget || !pOptions)
        return nullptr;
    // The counters are the caller's record; this bar's paste restarts them.
    auto& options = const_cast<PasteOptions&>(*pOptions);
    options.occurrences.fill(0);
    const bool bInsert = options.Has(PasteOptions::INSERT_NEW_BARS);
    const bool bBefore = options.Has(PasteOptions::BEFORE_BARLINE);
    const bool bEverything = options.Has(PasteOptions::PASTE_EVERYTHING);

    // Inserting makes a new bar each time. Otherwise the bar at the index is reused, and a new one
    // is added only when there is none.
    CSystem* pBar = bInsert ? nullptr : pTarget->GetSystem(nBarIndex);
    if (!pBar) {
        pBar = pTarget->AddSystem(pTransaction, nBarIndex, bInsert ? bBefore : true);
        if (!pBar)
            return nullptr;
        // Only an added bar takes the source's width; an existing bar keeps its own.
        baredits::Resize(pBar, pTransaction, m_nNominalWidth);
    }
    // The index belongs to the caller and moves on, so the next bar is pasted behind this one.
    ++nBarIndex;

    for (int i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* pSource = GetMeasure(i);
        CStaff* pSourceStaff = pSource ? pSource->GetStaff() : nullptr;
        if (!pSource || !pSourceStaff)
            continue;
        // Hidden source measures are left out unless one of the two options asks for them.
        if (!bEverything && !options.Has(PasteOptions::PASTE_HIDDEN_STAVES) && !pSource->IsShown())
            continue;
        const int m = options.templateMap[baredits::TemplateSlot(pSourceStaff->GetTemplateIndex())];
        // A reference into the options, so raising it below counts the staves already placed for
        // this template. Two source staves mapped to template 1 look for its occurrences 0 and 1;
        // if the bar has just one such staff, the second gets a new one.
        std::int32_t& nUsed = options.occurrences[baredits::TemplateSlot(m)];
        CMeasure* pMeasure = baredits::FindMeasureOfTemplate(pBar, m, nUsed);
        ++nUsed;
        if (!pMeasure) {
            CStaff* pNewStaff = pTarget->InsertStaffUndoable(pTransaction, OSSIA_NONE, pTarget->GetStaffCount());
            if (!pNewStaff)
                continue;
            pNewStaff->ApplyTemplate(pTransaction, m);
            pNewStaff->SetNames(pTransaction, pSourceStaff->GetName(), pSourceStaff->GetShortName());
            pNewStaff->SetBracketing(pTransaction, pSourceStaff->GetGroupingFlags());
            // The new staff's measure of this bar is found by the staff's index; without it the
            // source staff is skipped.
            pMeasure = pBar->GetMeasure(pNewStaff->GetIndex());
            if (!pMeasure)
                continue;
        }
        options.voiceUsed[baredits::TemplateSlot(m)] = 1;
        // The old chunks go before the paste, otherwise the deletion would take the pasted ones as
        // well.
        if (options.Has(PasteOptions::REPLACE_EXISTING_BARS))
            pMeasure->DeleteChunksInRange(pTransaction, 0, 0, 32768, false, false);
        pSource->PasteInto(pMeasure, pTransaction, associations, pOptions, 0);
    }

    // An existing bar keeps its time signature and layout values unless everything is pasted; for
    // inserted bars the option decides.
    if (bEverything || (bInsert && options.Has(PasteOptions::PASTE_TIME_SIGNATURES))) {
        if (OwnsTimeSignature()) {
            m_pTimeSignature->PasteInto(pBar, pTransaction, associations);
        } else {
            bool bInForce = false;
            // The source bar has no signature of its own, so the search goes back from the pasted
            // bar for one that already applies.
            for (CSystem* pBack = pBar; pBack && !bInForce; pBack = pBack->GetPrevious())
                bInForce = pBack->GetTimeSignature() != nullptr;
            if (!bInForce) {
                // With none before it, the first signature ahead is moved here. A bar inserted in
                // front of a first bar that owns 3/4 thus takes over the 3/4, and the old first
                // bar gives it up.
                for (CSystem* pAhead = pBar; pAhead; pAhead = pAhead->GetNext()) {
                    CTimeSignatureChunk* pSignature = pAhead->OwnsTimeSignature() ? pAhead->GetTimeSignature() : nullptr;
                    if (!pSignature)
                        continue;
                    // Pasted before the removal, because the paste reads from the signature that
                    // is then deleted.
                    pSignature->PasteInto(pBar, pTransaction, associations);
                    if (baredits::IsRecording(pTransaction))
                        pTransaction->Perform(new COpTimeSignatureDel(pSignature));
                    else
                        RemoveTimeSignature(pAhead);
                    // Only the nearest signature moves; later ones mark real changes and stay.
                    break;
                }
            }
        }
        pBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, GetParam(SYSPARAM_LINE_MARGIN));
        pBar->ChangeParam(pTransaction, SYSPARAM_NAMES_OFFSET, GetParam(SYSPARAM_NAMES_OFFSET));
        if (bEverything) {
            pBar->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, GetParam(SYSPARAM_LEFT_INDENT));
            pBar->ChangeParam(pTransaction, SYSPARAM_RIGHT_INDENT, GetParam(SYSPARAM_RIGHT_INDENT));
        } else if (CSystem* pNeighbour = pBar->GetNext() ? pBar->GetNext() : pBar->GetPrevious()) {
            pBar->ChangeParam(pTransaction, SYSPARAM_LEFT_INDENT, pNeighbour->GetParam(SYSPARAM_LEFT_INDENT));
            pBar->ChangeParam(pTransaction, SYSPARAM_RIGHT_INDENT, pNeighbour->GetParam(SYSPARAM_RIGHT_INDENT));
        }
    }

    if (!bEverything) {
        // Only the barline on the side of the insertion is copied: the begin barline when pasting
        // before a barline, else the end barline.
        if (bBefore) {
            if (m_pBeginBarline && pBar->GetBeginBarline())
                m_pBeginBarline->CopyTo(pBar->GetBeginBarline(), pTransaction);
        } else if (m_pEndBarline && pBar->GetEndBarline()) {
            m_pEndBarline->CopyTo(pBar->GetEndBarline(), pTransaction);
        }
    }
    pBar->MakeMultiRest(pTransaction, m_nMultiRest);
    return pBar;
}

// Entry k of pOrder is the new regular position of the k-th shown regular staff. The order becomes
// a list of moves, chained moves are rewritten, and the rest is carried out as swaps of measures
// together with their ossias.
void CSystem::PermuteStaves(const int* pOrder, int nCount, EditTransaction* pTransaction, int nMode)
{
    if (!m_pManager || (nCount > 0 && !pOrder))
        return;
    // The shown measures of regular staves, with their regular positions.
    std::vector<int> shownPositions;
    int nRegular = 0;
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CStaff* pStaff = GetStaffOfMeasure(i);
        if (!pStaff || pStaff->IsOssia())
            continue;
        if (GetMeasure(i) && GetMeasure(i)->IsShown())
            shownPositions.push_back(nRegular);
        // Hidden regular staves count too, ossias do not. Three regular staves with the middle one
        // hidden give the shown positions 0 and 2.
        ++nRegular;
    }
    // The order has to name each shown staff once; with another count nothing is changed.
    if (nCount != static_cast<int>(shownPositions.size()))
        return;
    struct Move
    {
        int source;
        int target;
        bool dropped;
    };
    std::vector<Move> moves;
    for (int k = 0; k < nCount; ++k) {
        // Staves that keep their place need no move.
        if (shownPositions[static_cast<std::size_t>(k)] != pOrder[k])
            moves.push_back({shownPositions[static_cast<std::size_t>(k)], pOrder[k], false});
    }
    std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.source < b.source; });
    auto isShownAt = [this](int nPosition) {
        // Moves speak of regular positions, while measures are stored by staff index, so the
        // position is translated through the staff.
        CStaff* pStaff = m_pManager->GetRegularStaff(nPosition);
        CMeasure* pMeasure = pStaff ? GetMeasure(pStaff->GetIndex()) : nullptr;
        return pMeasure && pMeasure->IsShown();
    };
    // Chaining: a move onto a shown staff takes over the moves out of it.
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].dropped || !isShownAt(moves[i].target))
            continue;
        // Source and target are copied, because push_back below may reallocate the list.
        const int s = moves[i].source;
        const int d = moves[i].target;
        // Fixed before the inner loop, so moves added in this round are not rewritten in the same
        // round. The outer loop reads the size anew and reaches them later.
        const std::size_t nKnown = moves.size();
        for (std::size_t j = 0; j < nKnown; ++j) {
            if (j != i && !moves[j].dropped && moves[j].source == d) {
                moves[j].dropped = true;
                // The follower now starts from this move's source, since the swap will have put
                // its contents there. Order 1, 0 on two shown staves starts as 0 to 1 and 1 to 0;
                // it becomes 0 to 0 and then 0 to 1, which leaves a single swap.
                moves.push_back({s, moves[j].target, false});
            }
        }
    }
    for (const Move& move : moves) {
        if (move.dropped)
            continue;
        CStaff* pA = m_pManager->GetRegularStaff(move.source);
        CStaff* pB = m_pManager->GetRegularStaff(move.target);
        // Chaining a closed circle leaves a move of a staff onto itself, which is dropped here.
        if (!pA || !pB || pA == pB)
            continue;
        baredits::Swap(pTransaction, pA, this, pB, this);
        // The ossias follow their staff, otherwise they would stay with the measure that took its
        // place.
        SwapOssiaMeasures(pTransaction, pA, this, pB, this);
    }
    // Mode 8 repeats the order on the following bars, one recursion each. A bar with another
    // number of shown regular staves returns early and so ends the chain.
    if (nMode == 8) {
        if (CSystem* pNext = GetNext())
            pNext->PermuteStaves(pOrder, nCount, pTransaction, nMode);
    }
}

void CSystem::SwapOssiaMeasures(EditTransaction* pTransaction, CStaff* pStaffA, CSystem* pBarA, CStaff* pStaffB,
                                CSystem* pBarB)
{
    if (!pStaffA || !pStaffB || !pBarA || !pBarB)
        return;
    auto swap = [&](CStaff* pA, CStaff* pB) {
        if (pA && pB)
            baredits::Swap(pTransaction, pA, pBarA, pB, pBarB);
    };
    // The larger count is used, so ossias without a counterpart move as well: with 2 above one
    // staff and none above the other, two pairs are swapped.
    const int nAbove = std::max(pStaffA->CountOssiasAbove(), pStaffB->CountOssiasAbove());
    for (int i = 0; i < nAbove; ++i) {
        // For each index below the larger count at least one side has the ossia; each call passes
        // the other side's ossia along when creating the missing one.
        CStaff* pB = pStaffB->GetOrCreateOssiaAbove(pTransaction, i, pStaffA->GetOssiaAbove(i));
        CStaff* pA = pStaffA->GetOrCreateOssiaAbove(pTransaction, i, pStaffB->GetOssiaAbove(i));
        swap(pA, pB);
    }
    const int nBelow = std::max(pStaffA->CountOssiasBelow(), pStaffB->CountOssiasBelow());
    for (int i = 0; i < nBelow; ++i) {
        CStaff* pB = pStaffB->GetOrCreateOssiaBelow(pTransaction, i, pStaffA->GetOssiaBelow(i));
        CStaff* pA = pStaffA->GetOrCreateOssiaBelow(pTransaction, i, pStaffB->GetOssiaBelow(i));
        swap(pA, pB);
    }
}

void CSystem::Scale(EditTransaction* pTransaction, int nPercent)
{
    // Multiplied before the integer division: 80 percent of 501 gives 40080 / 100 = 400, while
    // dividing first would give 0.
    for (int nKind = SYSPARAM_LINE_MARGIN; nKind <= SYSPARAM_SPACE_ABOVE; ++nKind)
        ChangeParam(pTransaction, nKind, nPercent * GetParam(nKind) / 100);
    baredits::Resize(this, pTransaction, nPercent * m_nNominalWidth / 100);
    // Runs over a copy of the list, so a change of m_measures during the edits does not upset the
    // loop.
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ScaleLayout(pTransaction, nPercent);
    }
}

void CSystem::CarryClefChangesToNext(UINT* pIdCounter)
{
    // Only a bar without a time signature of its own and, as tested next, without contents hands
    // its clefs on; any other bar leaves them in place.
    if (!pIdCounter || OwnsTimeSignature())
        return;
    if (std::any_of(m_measures.begin(), m_measures.end(), [](const CMeasure* p) { return p && !p->IsEmpty(); }))
        return;
    for (CMeasure* pMeasure : m_measures) {
        CClefChunk* pEnd = pMeasure ? pMeasure->GetEndClefChunk() : nullptr;
        CMeasure* pNext = pMeasure ? pMeasure->GetNextMeasure() : nullptr;
        if (!pEnd || !pNext)
            continue;
        const CMeasure* pPrevious = pMeasure->GetPreviousMeasure();
        const CClefChunk* pBefore = pPrevious ? pPrevious->GetEndClefChunk() : nullptr;
        // The clef before this bar is of the same kind, so no change happens here and the next
        // measure needs nothing. Without a previous clef the end clef counts as a change.
        if (pBefore && pBefore->GetKind() == pEnd->GetKind())
            continue;
        // Each inserted clef gets an id of its own from the caller's counter.
        pNext->InsertClef(pEnd, ++*pIdCounter);
    }
}

void CSystem::UnifyKeySignatures(EditTransaction* pTransaction)
{
    // The first shown measure sets the key for the bar; if all are hidden, the first measure does.
    CMeasure* pModel = GetFirstShownMeasure();
    if (!pModel)
        pModel = GetMeasure(0);
    if (!pModel)
        return;
    const CKeySignatureChunk* pModelKey = pModel->GetKeySignatureChunk();
    // A key that merely continues from an earlier bar does not count as given, so it is not
    // written into the other measures.
    const bool bGiven = pModelKey && pModelKey->StartsIn(pModel);
    const int nCount = bGiven ? pModelKey->GetCount() : 0;
    const int nFamily = bGiven ? pModelKey->GetFamily() : 0;
    const bool bThird = bGiven && pModelKey->GetCourtesy();
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (!pMeasure || pMeasure == pModel)
            continue;
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        // A key starting in this measure is changed to the model's, or deleted when the model
        // starts none. A measure without one gets a new key only if the model has one to give.
        if (pKey && pKey->StartsIn(pMeasure)) {
            if (bGiven)
                pKey->ChangeKey(pTransaction, nCount, nFamily, bThird);
            else
                pKey->Delete(pTransaction);
        } else if (bGiven) {
            if (CKeySignatureChunk* pNew =
                    InsertKeySignature(pTransaction, m_pManager ? m_pManager->NewId() : 0, pMeasure))
                pNew->ChangeKey(pTransaction, nCount, nFamily, bThird);
        }
    }
}

void CSystem::RemoveIfEmpty(ReleasedList* pReleased, bool bEndsOnly)
{
    if (!IsEmpty())
        return;
    // With bEndsOnly a bar between contents stays. If bars 1 and 3 have contents, an empty bar 2
    // is kept and an empty bar 4 is removed.
    if (bEndsOnly) {
        bool bContentAfter = false;
        // The search starts at this bar and stops at the first contents; the look backwards is
        // needed only if something follows.
        for (const CSystem* pBar = this; pBar && !bContentAfter; pBar = pBar->GetNext())
            bContentAfter = baredits::HasContents(pBar);
        if (bContentAfter) {
            bool bContentBefore = false;
            for (const CSystem* pBar = this; pBar && !bContentBefore; pBar = pBar->GetPrevious())
                bContentBefore = baredits::HasContents(pBar);
            if (bContentBefore)
                return;
        }
    }
    RemoveFromPart(0, pReleased);
}

void CSystem::CleanUpMeasures(EditTransaction* pTransaction)
{
    // A copy again, in case a clean-up changes the bar's list of measures.
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->CleanUp(pTransaction);
    }
}

void CSystem::ReplaceTextStyles(EditTransaction* pTransaction, const std::map<std::int32_t, std::int32_t>& styles)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ReplaceTextStyles(pTransaction, styles);
    }
}

} // namespace bv
