// Pasting a clipboard part into a part: the grid's copy, the staff's copy
// and the clef repair around the pasted bars.
#include "Score/Model/SystemManager.h"

#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

namespace bv {

namespace gridpaste {

// The line parameters a pasted bar takes, in the order they are set.
constexpr int kLineParams[] = {SYSPARAM_LINE_MARGIN, SYSPARAM_NAMES_OFFSET, SYSPARAM_LEFT_INDENT,
                               SYSPARAM_RIGHT_INDENT};

void TakeWidthAndParams(CSystem* pTarget, const CSystem* pSource, EditTransaction* pTransaction)
{
    if (!pTarget || !pSource)
        return;
    pTarget->SetWidthUndoable(pTransaction, pSource->GetNominalWidth());
    for (int nKind : kLineParams)
        pTarget->ChangeParam(pTransaction, nKind, pSource->GetParam(nKind));
}

// A new bar at the index; a grid without bars gets its first one directly.
CSystem* AddBar(CSystemManager* pManager, EditTransaction* pTransaction, int nIndex)
{
    if (pManager->GetSystemCount() > 0)
        return pManager->AddSystem(pTransaction, nIndex, true);
    return pManager->InsertSystemWithWidth(nIndex, kDefaultBarWidth, BARLINE_SINGLE);
}

void CopyBarline(CBarlineChunk* pSource, CBarlineChunk* pTarget, EditTransaction* pTransaction)
{
    if (pSource && pTarget)
        pSource->CopyTo(pTarget, pTransaction);
}

} // namespace gridpaste

void CStaff::CopyInto(CStaff* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                      const PasteOptions* pOptions, IScoreProgress* pProgress, int nBarIndex, std::int32_t nValue,
                      bool bContentsOnly)
{
    if (!pTarget || pTarget == this)
        return;
    CSystemManager* pTargetManager = pTarget->GetManager();
    CMeasure* pFirstSource = GetFirstMeasure();
    CSystem* pSourceFirstBar = pFirstSource ? pFirstSource->GetSystem() : nullptr;
    if (pTargetManager && !pTarget->GetMeasure(nBarIndex)) {
        CSystem* pBar = gridpaste::AddBar(pTargetManager, pTransaction, nBarIndex);
        gridpaste::TakeWidthAndParams(pBar, pSourceFirstBar, pTransaction);
    }

    if (!bContentsOnly && pTargetManager) {
        if (CSystem* pTargetBar = pTargetManager->GetSystem(nBarIndex); pTargetBar && pSourceFirstBar)
            gridpaste::CopyBarline(pSourceFirstBar->GetBeginBarline(), pTargetBar->GetBeginBarline(), pTransaction);
        if (pProgress)
            pProgress->BeginSubRange(GetMeasureCount());
        const bool bResizeExisting = pOptions && pOptions->Has(PasteOptions::PASTE_EVERYTHING)
            && pOptions->Has(PasteOptions::RESIZE_EXISTING_BARS);
        int nBar = nBarIndex;
        for (CMeasure* pSource : std::vector<CMeasure*>(m_measures)) {
            CSystem* pSourceBar = pSource ? pSource->GetSystem() : nullptr;
            CSystem* pTargetBar = pTargetManager->GetSystem(nBar);
            if (pTargetBar && pTargetBar->GetNominalWidth() != 0) {
                if (bResizeExisting)
                    gridpaste::TakeWidthAndParams(pTargetBar, pSourceBar, pTransaction);
            } else {
                pTargetBar = gridpaste::AddBar(pTargetManager, pTransaction, nBar);
                gridpaste::TakeWidthAndParams(pTargetBar, pSourceBar, pTransaction);
            }
            if (pSource && pSourceBar && pTargetBar) {
                if (CMeasure* pTargetMeasure = pTargetBar->GetMeasure(pTarget->GetIndex()))
                    pSource->PasteInto(pTargetMeasure, pTransaction, associations, pOptions, nValue);
                if (pSourceBar->OwnsTimeSignature())
                    pSourceBar->GetTimeSignature()->PasteInto(pTargetBar, pTransaction, associations);
                pTargetBar->ChangeParam(pTransaction, SYSPARAM_LINE_MARGIN, pSourceBar->GetParam(SYSPARAM_LINE_MARGIN));
                gridpaste::CopyBarline(pSourceBar->GetEndBarline(), pTargetBar->GetEndBarline(), pTransaction);
            }
            if (pProgress)
                pProgress->Step(1);
            ++nBar;
        }
        if (pProgress)
            pProgress->EndSubRange();
    }

    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_longChunks))
        pData->PasteInto(pTarget, pTransaction, associations, nValue);
    for (int nVoice = 0; nVoice < kStaffVoiceCount; ++nVoice) {
        const CMidiInstrument* pSource = m_voiceInstruments[nVoice];
        CMidiInstrument* pInstrument = pSource ? pTarget->GetInstrument(nVoice, nullptr) : nullptr;
        if (pInstrument && pInstrument != pSource)
            pInstrument->CopySettingsFrom(*pSource);
    }
    if (!bContentsOnly) {
        pTarget->SetBracketing(pTransaction, m_nGroupingFlags);
        // The template (undoable when recording), then the name event.
        pTarget->ApplyTemplate(pTransaction, m_nTemplateIndex);
        pTarget->SetNames(pTransaction, GetName(), GetShortName());
    }
    associations.Register(GetId(), pTarget);
}

void CSystemManager::CopyInto(CSystemManager* pTarget, int nFirstBarIndex, EditTransaction* pTransaction,
                              CPasteAssociationsMap& associations, const PasteOptions* pOptions)
{
    if (!pTarget || pTarget == this)
        return;
    int nBarIndex = nFirstBarIndex;
    CSystem* pFirst = nullptr;
    CSystem* pLast = nullptr;
    bool bFirst = true;
    for (CSystem* pBar : std::vector<CSystem*>(m_bars)) {
        if (!pBar)
            continue;
        CSystem* pPasted = pBar->CopyInto(pTarget, nBarIndex, pTransaction, associations, pOptions);
        if (bFirst)
            pFirst = pPasted;
        bFirst = false;
        pLast = pPasted;
    }
    if (pOptions && pOptions->Has(PasteOptions::INSERT_NEW_BARS))
        pTarget->RepairClefsAroundPaste(pTransaction, pFirst, pLast);
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        auto* pTargetStaff = pStaff ? dynamic_cast<CStaff*>(associations.Find(pStaff->GetId())) : nullptr;
        if (pTargetStaff)
            pStaff->CopyInto(pTargetStaff, pTransaction, associations, nullptr, nullptr, nFirstBarIndex, 0, true);
    }
    if (CPart* pTargetPart = pTarget->GetPart())
        pTargetPart->RelinkBracketGroups(pTransaction);
}

void CSystemManager::RepairClefsAroundPaste(EditTransaction* pTransaction, CSystem* pFirst, CSystem* pLast)
{
    if (!pFirst || !pLast)
        return;
    for (int s = 0; s < pFirst->GetMeasureCount(); ++s) {
        CMeasure* pA = pFirst->GetMeasure(s);
        CMeasure* pZ = pLast->GetMeasure(s);
        if (!pA || !pZ)
            continue;
        CMeasure* pP = pA->GetPreviousMeasure();
        CMeasure* pQ = pZ->GetNextMeasure();
        CClefChunk* pEndBefore = pP ? pP->GetEndClefChunk() : nullptr;
        // A pasted start clef that repeats the clef in force goes.
        CClefChunk* pStart = pA->GetClefChunk();
        if (pEndBefore && pStart && pStart != pEndBefore && pStart->GetKind() == pEndBefore->GetKind()
            && pStart->GetMeasure() == pA) {
            pStart->Delete(pTransaction);
            pA->SetClefChunk(pEndBefore);
        }
        // The music after the pasted bars keeps the clef it had before.
        CClefChunk* pAfter = pQ ? pQ->GetClefChunk() : nullptr;
        if (pEndBefore && pAfter && pAfter == pZ->GetEndClefChunk() && pAfter->GetKind() != pEndBefore->GetKind()) {
            const int nKind = pEndBefore->GetKind();
            if (CClefChunk* pClef = bv::InsertClef(pTransaction, pQ, 0, NewId())) {
                pClef->ChangeVisibility(pTransaction, false);
                pClef->ChangeClef(pTransaction, nKind);
            }
        }
    }
}

void CPart::CopyInto(CSystemManager* pTarget, int nFirstBarIndex, EditTransaction* pTransaction,
                     CPasteAssociationsMap& associations, const PasteOptions* pOptions)
{
    if (m_pManager)
        m_pManager->CopyInto(pTarget, nFirstBarIndex, pTransaction, associations, pOptions);
}

} // namespace bv
