// Erasing in delete mode: what goes depends on the object under the mouse
// and on the current palette tool; with nothing under the mouse the click
// can still remove a measure's repeat-last or multi-measure rest symbol.
// Also the partner search of dynamics on a grand staff.
#include "ScoreEditingContext.h"

#include "PaletteToolManager.h"
#include "ScoreEditingTools.h"
#include "SelectionList.h"

#include "AfxGlobals.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"

#include <QDebug>

#include <map>

namespace bv {

namespace editingerase_detail {

constexpr int kEraUndoDeleteNotehead = 44008;
constexpr int kEraUndoDeleteNote = 44011;
constexpr int kEraUndoDeleteRest = 44015;
constexpr int kEraUndoDeleteArticulation = 44042;
constexpr int kEraUndoDeleteBarline = 44049;
constexpr int kEraUndoDeleteMultipleTie = 44053;
constexpr int kEraUndoDeleteRepeatLast = 44087;
constexpr int kEraUndoDeleteMultiRest = 44089;
constexpr int kEraUndoRemoveAltRepeat = 44123;
constexpr int kEraUndoDeleteFermata = 44161;
constexpr int kEraUndoDeleteTremolo = 44193;
constexpr int kEraUndoDeleteSelectedArticulations = 44199;
constexpr int kEraUndoDeleteMidiEvent = 44182;
constexpr int kEraMessageLineEndBarline = 54055;



// The stem's articulation byte a mark tool removes; -1 for other tools.
int eraArticulationByte()
{
    static constexpr struct
    {
        UINT first;
        UINT last;
        int byte;
    } kBytes[] = {{16434, 16434, 0}, {16435, 16435, 4}, {16437, 16437, 1}, {16438, 16438, 2},
                  {16441, 16441, 5}, {16442, 16442, 6}, {16443, 16446, 7}, {16548, 16548, 3},
                  {16549, 16550, 8}, {16516, 16517, 9}};
    for (const auto& entry : kBytes) {
        if (editingtools::RangeSelected(entry.first, entry.last))
            return entry.byte;
    }
    return -1;
}

// The symbol tools whose selection lets the generic deletion act.
bool eraSymbolToolSelected()
{
    return editingtools::RangeSelected(16508, 16515) || editingtools::Active(16558) || editingtools::RangeSelected(16554, 16555) || editingtools::RangeSelected(16518, 16528) ||
           editingtools::Active(16552) || editingtools::Active(16532) || editingtools::Active(16533) || editingtools::Active(16551) || editingtools::RangeSelected(16536, 16545) ||
           editingtools::Active(16577) || editingtools::Active(16436) || editingtools::RangeSelected(16504, 16507) || editingtools::RangeSelected(16546, 16547) ||
           editingtools::RangeSelected(16462, 16467) || editingtools::RangeSelected(16470, 16472) || editingtools::RangeSelected(16559, 16560) || editingtools::RangeSelected(16474, 16481) ||
           editingtools::Active(16497) || editingtools::RangeSelected(16482, 16496) || editingtools::RangeSelected(16447, 16455) || editingtools::Active(16578) ||
           editingtools::RangeSelected(16498, 16503) || editingtools::Active(16561) || editingtools::Active(16440) || editingtools::Active(16556) || editingtools::Active(16529) ||
           editingtools::Active(16534) || editingtools::Active(16535) || editingtools::Active(16562);
}

// The chunk's own deletion of the clicked item.
void eraDeleteAt(EditTransaction& transaction, CChunk* pChunk, const ChunkHitRect* pHit)
{
    if (auto* pNote = dynamic_cast<CNoteChunk*>(pChunk))
        pNote->DeleteAt(&transaction, pHit);
    else if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk))
        pStem->DeleteAt(&transaction, pHit);
    else if (auto* pRest = dynamic_cast<CRestChunk*>(pChunk))
        pRest->DeleteAt(&transaction, pHit);
    else if (auto* pTabNote = dynamic_cast<CTabulatureNoteChunk*>(pChunk))
        pTabNote->DeleteAt(&transaction, pHit);
    else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pChunk))
        pTabStem->DeleteAt(&transaction, pHit);
    else if (pChunk)
        pChunk->Delete(&transaction);
}

bool eraSameDynamic(const CDynaSymbolChunk& a, const CDynaSymbolChunk& b)
{
    return a.GetPosition() == b.GetPosition() && a.GetKind() == b.GetKind() &&
           (a.GetPitch() & 0xFFFFFF) == (b.GetPitch() & 0xFFFFFF) && a.GetVolume() == b.GetVolume();
}

CDynamicCommonChunkData* eraRangeData(CChunk* pChunk)
{
    auto* pLong = dynamic_cast<CLongChunk*>(pChunk);
    return pLong ? dynamic_cast<CDynamicCommonChunkData*>(pLong->GetData()) : nullptr;
}

bool eraSameRange(const CDynamicCommonChunkData& a, const CDynamicCommonChunkData& b)
{
    return &a != &b && a.GetKind() == b.GetKind() && a.GetBeginVelocity() == b.GetBeginVelocity() &&
           a.GetEndVelocity() == b.GetEndVelocity();
}

// The key signatures that start in the bar are set again to their own
// values, so that the group records them.
void eraRestateKeySignatures(EditTransaction& transaction, CSystem* pBar)
{
    for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
        CMeasure* pMeasure = pBar->GetMeasure(s);
        CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignatureChunk() : nullptr;
        if (pKey && pKey->StartsIn(pMeasure))
            pKey->ChangeKey(&transaction, pKey->GetCount(), pKey->GetFamily(), pKey->GetCourtesy());
    }
}

void eraRestateTimeSignature(EditTransaction& transaction, CSystem* pBar)
{
    if (CTimeSignatureChunk* pSignature = pBar->OwnsTimeSignature() ? pBar->GetTimeSignature() : nullptr)
        ChangeTimeSignature(&transaction, pSignature, pSignature->GetNumerator(), pSignature->GetDenominator(),
                            pSignature->GetCourtesy());
}

} // namespace editingerase_detail

using namespace editingerase_detail;

CChunk* FindGrandStaffPartner(CChunk* pChunk)
{
    auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk);
    CMeasure* pOwn = pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr;
    CSystem* pBar = pOwn ? pOwn->GetSystem() : nullptr;
    if (!pBar)
        return nullptr;
    const std::uint32_t tag = pChunk->GetTag();
    auto* pDynamic = dynamic_cast<CDynaSymbolChunk*>(pChunk);
    CDynamicCommonChunkData* pRange = pDynamic ? nullptr : eraRangeData(pChunk);
    if (!pDynamic && !pRange)
        return nullptr;
    CChunk* pPartner = nullptr;
    // Every staff of the bar in order; the last match wins.
    for (int s = 0; s < pBar->GetMeasureCount(); ++s) {
        CMeasure* pMeasure = pBar->GetMeasure(s);
        CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff || (pStaff->GetGroupingFlags() & STAFFGROUP_BRACE) == 0)
            continue;
        for (CMeasureChunk* pOther : pMeasure->GetChunks()) {
            if (pOther == pChunk || pOther->GetTag() != tag)
                continue;
            if (pDynamic) {
                auto* pOtherDynamic = dynamic_cast<CDynaSymbolChunk*>(pOther);
                if (pOtherDynamic && eraSameDynamic(*pDynamic, *pOtherDynamic)) {
                    pPartner = pOther;
                    break;
                }
            } else if (CDynamicCommonChunkData* pOtherRange = eraRangeData(pOther);
                       pOtherRange && eraSameRange(*pRange, *pOtherRange)) {
                pPartner = pOther;
                break;
            }
        }
    }
    return pPartner;
}

void ScoreEditingContext::DeleteBarline(ChunkHitRect* pHit)
{
    auto* pBarline = pHit ? dynamic_cast<CBarlineChunk*>(pHit->chunk) : nullptr;
    if (!EnsureCursor() || !pBarline || !m_pTransaction)
        return;
    if (pHit->listFlags & (kHitAtLineStart | kHitAtLineEnd)) {
        CString strText;
        strText.LoadString(kEraMessageLineEndBarline);
        if (AfxMessageBox(strText, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
            return;
    }
    EditTransaction& transaction = *m_pTransaction;
    transaction.Begin(kEraUndoDeleteBarline);
    if (m_pLine)
        m_pLine->ApplyJustifiedWidths(&transaction);
    CSystem* pNext = pBarline->GetSystemAfter();
    CSystem* pBefore = pBarline->GetSystemBefore();
    const std::int32_t nNextWidth = pNext ? pNext->GetJustifiedWidth() : 0;
    CBarlineChunk* pClosing = pNext ? pNext->GetEndBarline() : nullptr;
    // A line-end bar that holds only signature changes: the merged bar keeps
    // its positions and takes the width the next bar had.
    bool bKeepSignatures = false;
    if ((pHit->listFlags & kHitAtLineEnd) && pNext && pBefore) {
        std::map<std::uint32_t, int> kinds;
        pBefore->CountChunkKinds(kinds);
        if (kinds.count(EnfTag("vert")) == 0 && (kinds.count(EnfTag("kysg")) != 0 || kinds.count(EnfTag("tmsg")) != 0)) {
            eraRestateKeySignatures(transaction, pNext);
            eraRestateKeySignatures(transaction, pBefore);
            eraRestateTimeSignature(transaction, pNext);
            eraRestateTimeSignature(transaction, pBefore);
            bKeepSignatures = true;
        }
    }
    pBarline->JoinBars(&transaction, bKeepSignatures);
    if (bKeepSignatures && pClosing && pClosing->GetSystemBefore())
        pClosing->GetSystemBefore()->SetWidthUndoable(&transaction, nNextWidth);
    transaction.End();
    RebuildSelectionFromBand(true, true);
}

void ScoreEditingContext::Erase(const ClickPoint& click)
{
    if (!EnsureCursor() || !m_pTransaction)
        return;
    if (m_pView && m_pView->IsFollowingPlayback())
        return;
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    EditTransaction& transaction = *m_pTransaction;
    const DWORD nMode = pTools ? pTools->GetMode() : 0;
    const UINT nTool = pTools ? pTools->GetCurrentTool() : 0;
    const bool bNoTool = nTool == 0;
    ChunkHitRect* pHot = m_pHotObject;
    CChunk* pChunk = pHot ? pHot->chunk : nullptr;
    if (pChunk && pChunk->CanApplyTool(pHot, nMode & kExclusiveModes, static_cast<int>(nTool), false)) {
        const std::uint32_t tag = pChunk->GetTag();
        const bool bItemFlags = (pHot->value & (kHitMarksAbove | kHitMarksBelow)) != 0;
        bool bDeleted = true;
        if (editingtools::RangeSelected(16416, 16420) && tag == EnfTag("note")) {
            static_cast<CNoteChunk*>(pChunk)->SetAccidental(&transaction, 0);
            bDeleted = false;
        } else if (editingtools::RangeSelected(16416, 16420) && tag == EnfTag("tri~")) {
            if (auto* pTrill = dynamic_cast<CTrillChunk*>(pChunk))
                pTrill->ChangeAccidental(&transaction, 0);
            bDeleted = false;
        } else if ((editingtools::RangeSelected(16400, 16408) || bNoTool) && tag == EnfTag("stem")) {
            if (bItemFlags && bNoTool) {
                eraDeleteAt(transaction, pChunk, pHot);
                bDeleted = !(pHot->value & (kHitMarksAbove | kHitMarksBelow));
            } else {
                DeleteNote(static_cast<CDurationChunk*>(pChunk));
            }
        } else if ((editingtools::RangeSelected(16400, 16408) || bNoTool) && tag == EnfTag("tstm")) {
            auto* pStem = static_cast<CDurationChunk*>(pChunk);
            CMeasure* pMeasure = pStem->GetMeasure();
            transaction.Begin(kEraUndoDeleteNote);
            editingtools::DeleteVoice(transaction, pStem);
            if ((nMode & kModeAutoSpacing) && pMeasure && pMeasure->GetSystem())
                pMeasure->GetSystem()->AutoSpace(&transaction);
            transaction.End();
        } else if ((editingtools::RangeSelected(16400, 16408) || bNoTool) && tag == EnfTag("tnot")) {
            eraDeleteAt(transaction, pChunk, pHot);
        } else if ((editingtools::RangeSelected(16422, 16430) || bNoTool) && tag == EnfTag("rest")) {
            if (bItemFlags && bNoTool) {
                eraDeleteAt(transaction, pChunk, pHot);
                bDeleted = false;
            } else {
                auto* pRest = static_cast<CDurationChunk*>(pChunk);
                CMeasure* pMeasure = pRest->GetMeasure();
                transaction.Begin(kEraUndoDeleteRest);
                editingtools::DeleteVoice(transaction, pRest);
                if (pMeasure) {
                    pMeasure->Relayout(&transaction);
                    RunAutoPasses(transaction, pMeasure);
                }
                transaction.End();
            }
        } else if (editingtools::Active(16409) && tag == EnfTag("note")) {
            auto* pNote = static_cast<CNoteChunk*>(pChunk);
            auto* pStem = dynamic_cast<CStemChunk*>(pNote->GetStem());
            CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
            transaction.Begin(kEraUndoDeleteNotehead);
            pNote->Delete(&transaction);
            if (pStem && pStem->GetNoteCount() == 0)
                DeleteNote(pStem);
            if ((nMode & kModeAutoSpacing) && pMeasure && pMeasure->GetSystem())
                pMeasure->GetSystem()->AutoSpace(&transaction);
            transaction.End();
        } else if (editingtools::Active(16409) && tag == EnfTag("tnot")) {
            eraDeleteAt(transaction, pChunk, pHot);
        } else if (tag == EnfTag("stem") && eraArticulationByte() >= 0) {
            auto* pStem = static_cast<CStemChunk*>(pChunk);
            if (pStem->IsSelected() && m_pPart) {
                // Every selected stem at once, as one step of its own name.
                transaction.Begin(kEraUndoDeleteSelectedArticulations);
                m_pPart->ApplyArticulations(&transaction);
                transaction.End();
            } else {
                transaction.Begin(kEraUndoDeleteArticulation);
                StemMarks marks = pStem->GetMarks();
                marks.bytes[static_cast<size_t>(eraArticulationByte())] = 0;
                if (marks.bytes != pStem->GetMarks().bytes)
                    transaction.Perform(new COpStemArticulationChg(pStem, marks));
                transaction.End();
            }
            bDeleted = false;
        } else if (tag == EnfTag("stem") && editingtools::RangeSelected(16564, 16567)) {
            auto* pStem = static_cast<CStemChunk*>(pChunk);
            if (CLongChunkData* pTremolo = pStem->GetTremolo()) {
                CMeasure* pMeasure = pStem->GetMeasure();
                transaction.Begin(kEraUndoDeleteTremolo);
                pTremolo->Delete(&transaction, 0);
                if ((nMode & kModeAutoSpacing) && pMeasure && pMeasure->GetSystem())
                    pMeasure->GetSystem()->AutoSpace(&transaction);
                transaction.End();
            }
            bDeleted = false;
        } else if (editingtools::Active(16439)) {
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk); pDuration && pDuration->GetParam(kParamFermata)) {
                transaction.Begin(kEraUndoDeleteFermata);
                pDuration->ChangeFlagParameter(&transaction, 0);
                transaction.End();
            }
            bDeleted = false;
        } else if (editingtools::Active(kToolDot)) {
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk))
                ChangeDots(pDuration, -1);
            bDeleted = false;
        } else if (editingtools::Active(kToolDoubleDot)) {
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk))
                ChangeDots(pDuration, -2);
            bDeleted = false;
        } else if (tag == EnfTag("guch")) {
            transaction.Begin(kUndoDeleteSymbol);
            pChunk->Delete(&transaction);
            transaction.End();
        } else if (tag == EnfTag("brln") && (editingtools::RangeSelected(16456, 16461) || bNoTool)) {
            DeleteBarline(pHot);
            EnsureCursor();
            bDeleted = false;
            pHot = nullptr;
        } else if (editingtools::Active(16468) || editingtools::Active(16469)) {
            if (auto* pBarline = dynamic_cast<CBarlineChunk*>(pChunk)) {
                transaction.Begin(kEraUndoRemoveAltRepeat);
                if (editingtools::Active(16468)) {
                    CBarlineChunk* pEnd = pBarline->FindAltEndingEnd();
                    pBarline->ChangeAltRepeatNumber(&transaction, 0);
                    if (pEnd)
                        pEnd->ChangeAltRepeatEnd(&transaction, false);
                } else {
                    pBarline->ChangeAltRepeatEnd(&transaction, false);
                }
                transaction.End();
                pChunk->Unmark();
            }
            bDeleted = false;
        } else if (editingtools::Active(16414) && tag == EnfTag("note")) {
            SetHighlight(pHot, false);
            static_cast<CNoteChunk*>(pChunk)->DeleteTie(&transaction);
            bDeleted = false;
        } else if (editingtools::Active(16557) && tag == EnfTag("note")) {
            static_cast<CNoteChunk*>(pChunk)->DeleteGlissando(&transaction);
            bDeleted = false;
        } else if (editingtools::Active(16415) && tag == EnfTag("stem")) {
            SetHighlight(pHot, false);
            transaction.Begin(kEraUndoDeleteMultipleTie);
            static_cast<CStemChunk*>(pChunk)->DeleteMultipleTie(&transaction);
            transaction.End();
            bDeleted = false;
        } else if (editingtools::Active(16576) && tag == EnfTag("pchg")) {
            if (m_pScore && m_pScore->GetMidi()) {
                transaction.Begin(kEraUndoDeleteMidiEvent);
                pChunk->Delete(&transaction);
                transaction.End();
            } else {
                bDeleted = false;
            }
        } else if (eraSymbolToolSelected() || bNoTool) {
            IPropertiesOwner* pDocOptions = m_pScore ? m_pScore->GetDocumentProperties() : nullptr;
            const bool bOneStaff = pDocOptions && pDocOptions->GetOptionBool(kOptionDynamicsOnOneStaff);
            transaction.Begin(kUndoDeleteSymbol);
            if (!bOneStaff && (tag == EnfTag("dyns") || tag == EnfTag("cre~") || tag == EnfTag("dyn~"))) {
                if (CChunk* pPartner = FindGrandStaffPartner(pChunk))
                    eraDeleteAt(transaction, pPartner, pPartner->GetFirstHitRect());
            }
            eraDeleteAt(transaction, pChunk, pHot);
            transaction.End();
            if (m_pPart)
                m_pPart->Repaginate();
            EnsureCursor();
        } else {
            bDeleted = false;
        }
        if (bDeleted)
            m_pHotObject = nullptr;
    }

    if (!m_pHotObject && m_pRow) {
        m_drawContext.SetCurrentObject(m_pRow);
        const int p = m_drawContext.YToStaffPosition(click.y, false, 0x80000) & 0xFFFF;
        int nOffset = 0;
        CMeasure* pMeasure = m_pRow->FindMeasureAtX(click.scoreX, nOffset, false);
        const bool bInStaff = [&] {
            if (!pMeasure)
                return false;
            const int b = pMeasure->GetParam(MEASUREPARAM_FIRST_LINE);
            const int n = pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
            return b - 1 <= p && p < b + 2 * n;
        }();
        if (bInStaff && (editingtools::Active(16473) || bNoTool) && pMeasure->IsRepeatLast()) {
            transaction.Begin(kEraUndoDeleteRepeatLast);
            pMeasure->MakeRepeatLast(&transaction, false);
            transaction.End();
        }
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        if (bInStaff && (editingtools::Active(16431) || bNoTool) && pBar && pBar->GetMultiRest() != 0) {
            transaction.Begin(kEraUndoDeleteMultiRest);
            pBar->MakeMultiRest(&transaction, 0);
            transaction.End();
        }
    }
    if (m_pPart)
        m_pPart->Repaginate();
    EnsureCursor();
}

} // namespace bv
