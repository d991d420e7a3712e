// Building a score's parts: parts from a system template, deleting a part,
// cloning a score, joining recognised pages and finishing recognition; the
// score-wide settings that go with them.
#include "Score/Model/Score.h"

#include "GDI/Bitmap.h"
#include "MIDI/TempoConversion.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>

namespace bv {

namespace scorebuild {

// Works on the score as a whole by walking m_parts and handing the detail to each part or its
// system manager. Edits that may be recorded take an EditTransaction, and several of them finish
// with Repaginate, because page breaks depend on what the parts hold. Recognised pages arrive in
// two stages: MergeRecognizedPart takes over one page score's part at a time, then
// FinishRecognition runs over the joined parts, where tie halves from neighbouring lines can meet.
// CloneScore instead builds a separate score, whose parts and style lists are copies.
constexpr int kUndoInsertPart = 44121;
constexpr int kUndoDeletePart = 44124;
constexpr int kUndoRemoveUselessClefs = 44094;
// Styles 0 to 5 are outside both users of this limit: ScaleTextStyles keeps their size, and
// MergeRecognizedPart maps no page style below 6, so the map it builds has no entry for them.
constexpr int kFirstScaledStyle = 6;

// Any missing link on the way from note to bar gives null, so JoinTieHalves has a single result to
// test.
CSystem* BarOfNote(const CNoteChunk* pNote)
{
    const CVerticalEventChunk* pEvent = pNote ? pNote->GetVerticalEvent() : nullptr;
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetSystem() : nullptr;
}

// A page ends a tie at the end of a line with no second note and starts the
// next line's half with no first note. Where both halves stand on one staff,
// in neighbouring bars and on the same pitch, the first half takes the
// second's note and the second half goes.
void JoinTieHalves(EditTransaction* pTransaction, CStaff* pStaff)
{
    // Both lists are filled before any tie is deleted, so the staff's own list is not being walked
    // while halves leave it.
    std::vector<CTieChunkData*> ends;
    std::vector<CTieChunkData*> starts;
    for (CLongChunkData* pData : pStaff->GetLongChunks()) {
        auto* pTie = dynamic_cast<CTieChunkData*>(pData);
        // The two tests are equal for a tie with both notes and for one with none; only a tie with
        // exactly one note goes on.
        if (!pTie || (pTie->GetFirstNote() != nullptr) == (pTie->GetSecondNote() != nullptr))
            continue;
        (pTie->GetFirstNote() ? ends : starts).push_back(pTie);
    }
    for (CTieChunkData* pEnd : ends) {
        CNoteChunk* pFirst = pEnd->GetFirstNote();
        const CSystem* pBar = BarOfNote(pFirst);
        // Without a following bar there is no place for the second half to stand.
        if (!pBar || !pBar->GetNext())
            continue;
        // A reference to the list entry, so that a half once used can be set to null and is passed
        // over for the remaining ends.
        for (CTieChunkData*& pStart : starts) {
            CNoteChunk* pSecond = pStart ? pStart->GetSecondNote() : nullptr;
            // Being in the next bar at the same position is not enough: the note must also name
            // this very half as its incoming tie.
            if (!pSecond || BarOfNote(pSecond) != pBar->GetNext() || pSecond->GetPosition() != pFirst->GetPosition() ||
                pSecond->GetTie(kTieIncoming) != pStart)
                continue;
            // The second half goes before its note is given to the first, so two ties do not hold
            // the note at once. The note was fetched beforehand because pStart must not be read
            // after this.
            pStart->Delete(pTransaction, 0);
            pStart = nullptr;
            pEnd->SetNote(1, pSecond);
            pEnd->RebuildPieces();
            break;
        }
    }
}

} // namespace scorebuild

// Unit code 4 without a dot is the quarter here; only the number is converted, the stored tempo
// keeps its own beat unit.
ScoreTempo CScore::GetDefaultTempoInQuarters() const
{
    return ScoreTempo{4, 0, TempoToQuarterTempo(m_defaultTempo.beatUnit, m_defaultTempo.dotted, m_defaultTempo.bpm)};
}

// The beat unit and dot stay as they are. The quarter tempo is converted back to that unit, so
// just the number of beats per minute changes.
void CScore::SetDefaultTempoInQuarters(EditTransaction* pTransaction, int nQuarterBpm)
{
    ScoreTempo tempo = m_defaultTempo;
    tempo.bpm = QuarterTempoToTempo(nQuarterBpm, tempo.beatUnit, tempo.dotted);
    SetDefaultTempo(pTransaction, tempo);
}

void CScore::SetDefaultTempoFromTimeSignature(EditTransaction* pTransaction)
{
    CPart* pFirstPart = GetPart(0);
    CSystem* pFirst = pFirstPart && pFirstPart->GetManager() ? pFirstPart->GetManager()->GetFirstSystem() : nullptr;
    const CTimeSignatureChunk* pSignature = pFirst ? pFirst->GetTimeSignature() : nullptr;
    // Only the first bar of the first part counts. 2/2 passes, and so does a 2 over a stored
    // denominator of 0; 4/4 fails on the numerator and 2/4 on the denominator, and the tempo then
    // stays unchanged.
    if (!pSignature || pSignature->GetNumerator() != 2
        || (pSignature->GetDenominator() != 2 && pSignature->GetDenominator() != 0))
        return;
    SetDefaultTempo(pTransaction, ScoreTempo{3, 0, 60});
}

void CScore::ScaleTextStyles(EditTransaction* pTransaction, int nPercent)
{
    if (const CETextStyleMgr* pStyles = GetTextStyleMgr()) {
        // The scaling is done on a copy, so the score still holds the old list when a recorded
        // operation is performed.
        ScoreTextStyleList scaled(*pStyles);
        CETextStyleMgr& styles = scaled.Styles();
        // The product is formed in 64 bits, then divided and clamped. The sign of the height
        // survives: -24 at 150 percent gives -3600 / 100 = -36. Division cuts towards zero, so -15
        // at 50 percent gives -7.
        for (int i = scorebuild::kFirstScaledStyle; i < styles.GetSize(); ++i)
            styles[i].font.lfHeight = static_cast<decltype(styles[i].font.lfHeight)>(std::clamp<std::int64_t>(
                std::int64_t(styles[i].font.lfHeight) * nPercent / 100, INT32_MIN, INT32_MAX));
        if (pTransaction && pTransaction->IsRecording())
            pTransaction->Perform(new COpScoreTextStylesChange(this, &scaled));
        else
            m_pTextStyles = scaled.Clone();
    }
    // The parts are scaled even when the score has no text style list of its own.
    for (CPart* pPart : m_parts)
        pPart->Scale(pTransaction, nPercent);
}

// --- parts -------------------------------------------------------------------------------

CPart* CScore::InsertPartFromTemplate(int nIndex, EditTransaction* pTransaction, const PageFormat& format,
                                      const NewScoreChoices& choices, const SystemTemplate& systemTemplate,
                                      const PageFormatList& formats)
{
    if (!pTransaction)
        return nullptr;
    // All ids are drawn before anything is built. The recorded operation and the direct call thus
    // get the same set, and the new part can be found by its id afterwards.
    PartSkeletonIds ids;
    ids.index = nIndex;
    ids.part = pTransaction->NewObjectId();
    ids.staff = pTransaction->NewObjectId();
    ids.bar = pTransaction->NewObjectId();
    ids.measure = pTransaction->NewObjectId();
    ids.beginBarline = pTransaction->NewObjectId();
    ids.endBarline = pTransaction->NewObjectId();
    // Insertion and template both lie between this Begin and the End below, so they belong to one
    // edit.
    pTransaction->Begin(scorebuild::kUndoInsertPart);
    if (pTransaction->IsRecording()) {
        auto* pInsert = new COpPartIns(ids);
        pInsert->SetRoot(this);
        pTransaction->Perform(pInsert);
    } else {
        InsertPartWithIds(ids.index, ids.part, ids.staff, ids.bar, ids.measure, ids.beginBarline, ids.endBarline);
    }
    // Neither path hands back the part, so it is looked up by id. If it was not built, the edit is
    // still closed and null is returned.
    CPart* pPart = FindPart(ids.part);
    if (pPart) {
        // The part works from copies, so a change to the caller's objects during the call cannot
        // reach it.
        const PageFormat formatCopy = format;
        const SystemTemplate templateCopy = systemTemplate;
        const std::vector<SystemTemplateStaff> stavesCopy = choices.staves;
        const PageFormatList setupCopy(formats);
        pPart->ApplySystemTemplate(this, pTransaction, formatCopy, templateCopy, stavesCopy, setupCopy);
    }
    pTransaction->End();
    Repaginate(nullptr);
    return pPart;
}

void CScore::DeletePart(CPart* pPart, EditTransaction* pTransaction)
{
    // A part that is not in this score has a negative index and is left alone.
    if (!pPart || !pTransaction || IndexOfPart(pPart) < 0)
        return;
    pTransaction->Begin(scorebuild::kUndoDeletePart);
    pPart->Delete(pTransaction);
    RenumberParts();
    Repaginate(nullptr);
}

// Reads the flags as they stand and stops at the first part that has one set;
// CountPartsWithChanges calls UpdateChanged on each part instead.
CPart* CScore::GetPartWithChanges() const
{
    for (CPart* pPart : m_parts) {
        if (pPart->IsChanged())
            return pPart;
    }
    return nullptr;
}

int CScore::CountPartsWithChanges() const
{
    int nCount = 0;
    for (CPart* pPart : m_parts) {
        if (pPart->UpdateChanged())
            ++nCount;
    }
    return nCount;
}

void CScore::RenumberAll()
{
    for (CPart* pPart : m_parts)
        pPart->GetManager()->Renumber();
}

void CScore::RefreshMidiSystemLengths()
{
    for (CPart* pPart : m_parts) {
        CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
        // The null test sits in the loop condition, so a part without a manager simply has no bars
        // to go through.
        for (int i = 0; pGrid && i < pGrid->GetSystemCount(); ++i)
            if (CSystem* pBar = pGrid->GetSystem(i))
                pBar->SyncMidiSystem();
    }
}

void CScore::UpdateAllLayouts()
{
    for (CPart* pPart : m_parts)
        pPart->GetManager()->UpdateAllSystems();
}

void CScore::SetViewMode(int nMode)
{
    // Stored first, so that the repagination runs under the new mode.
    m_nViewMode = nMode;
    Repaginate(nullptr);
}

void CScore::ApplyPageTemplates(EditTransaction* pTransaction, const PageFormatList& setup, bool bKeepLines,
                                IScoreProgress* pProgress)
{
    if (pProgress)
        pProgress->BeginSubRange(GetPartCount());
    for (CPart* pPart : m_parts) {
        // Each part starts from its own list, or a default one. The page type, paper defaults and
        // template slots are overwritten from the setup; whatever else the part's list holds
        // stays.
        PageFormatList own;
        if (const PageFormatList* pOwn = pPart->GetPageFormatList())
            own = *pOwn;
        own.SetPageType(setup.GetPageType());
        own.SetDefaultPaperKind(setup.GetDefaultPaperKind());
        own.SetDefaultOrientation(setup.GetDefaultOrientation());
        for (int nSlot = 0; nSlot < PageFormatList::kTemplateCount; ++nSlot)
            own.SetTemplate(nSlot, setup.GetTemplate(nSlot));
        // The part gets no progress of its own, since this loop counts one step for each part.
        pPart->ApplyPageTemplates(pTransaction, own, bKeepLines, nullptr);
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();
}

// The result tells whether a bar had a selected measure; false means no bar was spaced.
bool CScore::AutoSpaceSelectedBars(EditTransaction* pTransaction)
{
    bool bSpaced = false;
    for (CPart* pPart : m_parts) {
        for (CSystem* pBar : pPart->GetManager()->GetSystems()) {
            if (!pBar->AnyMeasureSelected())
                continue;
            pBar->AutoSpace(pTransaction);
            bSpaced = true;
        }
    }
    return bSpaced;
}

void CScore::SyncLocksToMidi()
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->SyncLocksToMidi();
    }
}

// --- cloning and recognition ------------------------------------------------------------------

CScore* CScore::CloneScore(CDocument* pDoc, CPart* pPart) const
{
    // The new score belongs to the caller.
    auto* pNew = new CScore();
    pNew->SetDocument(pDoc);
    // A given part is cloned alone; null stands for all parts in their present order.
    std::vector<CPart*> sources;
    if (pPart)
        sources.push_back(pPart);
    else
        sources = m_parts;
    for (CPart* pSource : sources) {
        CPart* pCopy = pSource->Clone(pNew);
        if (!pCopy)
            continue;
        pNew->AddPart(pCopy);
        // The current part is carried over as its copy, not as the original, which belongs to this
        // score. If the current part is not among the sources, the clone gets none from here.
        if (pSource == m_pCurrentPart)
            pNew->m_pCurrentPart = pCopy;
    }
    // Both lists are cloned, so that later edits in one score do not show in the other; a missing
    // list stays missing.
    pNew->m_pTextStyles = m_pTextStyles ? m_pTextStyles->Clone() : nullptr;
    pNew->m_pTemplates = m_pTemplates ? m_pTemplates->Clone() : nullptr;
    pNew->m_drumTrackStyles = m_drumTrackStyles;
    pNew->m_defaultTempo = m_defaultTempo;
    pNew->m_strTitle = m_strTitle;
    pNew->m_strSubtitle = m_strSubtitle;
    pNew->m_bScoreFlag = m_bScoreFlag;
    pNew->Repaginate(nullptr);
    return pNew;
}

void CScore::MergeRecognizedPart(CScore* pPageScore, bool bAsNewPart, bool bMatchFromBottom)
{
    // Merging a score into itself would empty its own part list below.
    if (!pPageScore || pPageScore == this || pPageScore->GetPartCount() == 0)
        return;
    CPart* pTaken = pPageScore->m_parts.front();
    CETextStyleMgr* pStyles = GetTextStyleMgr();
    const CETextStyleMgr* pPageStyles = pPageScore->GetTextStyleMgr();
    if (pStyles && pPageStyles) {
        // Maps each page style number to the matching style of this score.
        std::map<std::int32_t, std::int32_t> styleMap;
        for (int i = scorebuild::kFirstScaledStyle; i < pPageStyles->GetSize(); ++i) {
            const tagETextStyle& style = (*pPageStyles)[i];
            // A negative lfHeight means character height in GDI, so -40 becomes size 40 for the
            // search.
            const int nSize = -style.font.lfHeight;
            const bool bItalic = style.font.lfItalic != 0;
            // A style of the same size and slant is used again; a new one is added only when the
            // search finds none.
            int nTarget = pStyles->FindRecognitionStyle(nSize, bItalic);
            if (nTarget < 0)
                nTarget = pStyles->AddRecognitionStyle(nSize, bItalic);
            styleMap[i] = nTarget;
        }
        // The texts must be renumbered before the part joins this score. After AppendPart they
        // could no longer be told from texts that already use this score's numbers.
        if (CSystemManager* pManager = pTaken->GetManager())
            pManager->RemapTexts(nullptr, styleMap);
    }
    // The page score lets go of its parts here, so it cannot delete the taken one with itself. The
    // page score object stays with the caller.
    pPageScore->m_parts.clear();
    if (pPageScore->m_pCurrentPart == pTaken)
        pPageScore->m_pCurrentPart = nullptr;
    // The first page becomes a part of its own even when appending was asked for, since there is
    // no last part to append to.
    if (bAsNewPart || m_parts.empty()) {
        pTaken->SetScore(this);
        // A page score may number from a counter of its own, which goes
        // with it.
        CSystemManager* pManager = pTaken->GetManager();
        if (pManager && GetIdCounter())
            pManager->SetIdCounter(GetIdCounter());
        m_parts.push_back(pTaken);
        RenumberParts();
    } else {
        m_parts.back()->AppendPart(pTaken, bMatchFromBottom);
        // AppendPart has moved the content across, and what is left of the page's part is deleted
        // here.
        delete pTaken;
    }
    // The rest of the page score's parts are not taken; they go with it.
    // (A page score holds one part.)
}

void CScore::FinishRecognition(IScoreProgress* pProgress)
{
    if (pProgress)
        pProgress->BeginSubRange(GetPartCount());
    for (CPart* pPart : m_parts) {
        pPart->CompleteRecognition(pProgress);
        if (pProgress)
            pProgress->Step(1);
    }
    if (pProgress)
        pProgress->EndSubRange();

    // The transaction draws on the score's id counter, so objects made below get ids that are new
    // to this score.
    EditTransaction transaction(m_pDocument, nullptr, GetIdCounter());
    transaction.SetScore(this);
    transaction.Begin(0);
    // Runs after the parts are completed and before layout, so the bars are laid out with whole
    // ties.
    for (CPart* pPart : m_parts) {
        for (CStaff* pStaff : pPart->GetManager()->GetStaves())
            scorebuild::JoinTieHalves(&transaction, pStaff);
    }
    for (CPart* pPart : m_parts)
        pPart->GetManager()->RebuildGrandStaffDynamics(&transaction);
    for (CPart* pPart : m_parts)
        pPart->GetManager()->UpdateAllSystems();
    // Pages are formed from the bar layouts just updated, and the inner bar parameters are reset
    // after that.
    Repaginate(nullptr);
    for (CPart* pPart : m_parts)
        pPart->ResetInnerBarParams(&transaction);
    // A nested step with its own undo id, closed by the first End; the Begin(0) above stays open
    // until the last line.
    transaction.Begin(scorebuild::kUndoRemoveUselessClefs);
    for (CPart* pPart : m_parts)
        pPart->GetManager()->RemoveRedundantClefs(&transaction, nullptr);
    transaction.End();
    for (CPart* pPart : m_parts)
        pPart->GetManager()->CopyFirstShownLayout(&transaction);
    SetDefaultTempoFromTimeSignature(&transaction);
    for (CPart* pPart : m_parts)
        pPart->GetManager()->AlignChunks(&transaction, EnfTag("guch"), false);
    transaction.End();
}

// --- page images ------------------------------------------------------------------------------

bool CScore::HasPageImages() const
{
    // False for a score without parts.
    return std::any_of(m_parts.begin(), m_parts.end(), [](const CPart* pPart) { return pPart->HasPageImages(); });
}

bool CScore::AllPageImagesFound() const
{
    // True for a score without parts, so the answer means something only together with
    // HasPageImages.
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const CPart* pPart) { return pPart->AllPageImagesFound(); });
}

void CScore::ListPageImages(const std::function<void(const CString& strPath, int nPageNumber, int nPageCount,
                                                     int nPartIndex, int nSlot)>& receiver) const
{
    for (const CPart* pPart : m_parts)
        pPart->ListPageImages(receiver);
}

void CScore::PreparePageImageCaches(std::vector<std::vector<std::unique_ptr<CBitmap>>>& caches) const
{
    // Entry i belongs to part i, so the caches match only while the order of the parts stays the
    // same.
    caches.resize(m_parts.size());
    for (std::size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->PreparePageImageCache(caches[i]);
}

void CScore::SetPageImage(int nPartIndex, int nPageIndex, const CString& strPath, int nPageNumber)
{
    // An index without a part is ignored.
    if (CPart* pPart = GetPart(nPartIndex))
        pPart->SetPageImage(nPageIndex, strPath, nPageNumber, CString());
}

} // namespace bv
