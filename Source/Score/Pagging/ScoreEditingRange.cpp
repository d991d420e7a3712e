// Range tools applied over the selection a rubber band gathered: slurs,
// hairpins, textual crescendo and decrescendo, tempo changes, trills,
// tuplets, pedal lines, ottavas and arpeggios. Each application is one
// undo step; too few chunks on the current staff change nothing.
#include "ScoreEditingContext.h"

#include "ChunkListManager.h"
#include "PaletteToolManager.h"
#include "ScoreEditingTools.h"
#include "SelectionList.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>

namespace bv {

namespace editingrange_detail {

// The tools that come in pairs have neighbouring ids, because ApplyRangeTools asks RangeSelected
// and FindSelectedTool about a span of ids. Moving one id of a pair away would pull foreign tools
// into that span.
constexpr UINT kRngToolLegato = 16436;
constexpr UINT kRngToolTrill = 16440;
constexpr UINT kRngToolCrescendoWords = 16504;
constexpr UINT kRngToolDecrescendoWords = 16505;
constexpr UINT kRngToolCrescendo = 16506;
constexpr UINT kRngToolDecrescendo = 16507;
constexpr UINT kRngToolRitenuto = 16526;
constexpr UINT kRngToolAccelerando = 16527;
// The three tempo ids are not contiguous, so ApplyRangeTools tests each of them on its own instead
// of as a range.
constexpr UINT kRngToolDecelerando = 16552;
// Pedal lines: 16534 makes kind 8, 16535 kind 7.
constexpr UINT kRngToolPedalLine = 16534;
constexpr UINT kRngToolPedalWedge = 16535;
constexpr UINT kRngToolOttavaAlto = 16546;
constexpr UINT kRngToolOttavaBasso = 16547;
// This id lies away from the other tuplet tools, which start at 16498, so it needs its own Active
// test beside the range test.
constexpr UINT kRngToolSeptuplet = 16561;

// These ids are handed to EditTransaction::Begin, one for each undo group. Hairpins and textual
// dynamics share the crescendo and decrescendo ids.
constexpr int kRngUndoInsertLegato = 44054;
constexpr int kRngUndoInsertRitenuto = 44056;
constexpr int kRngUndoInsertAccelerando = 44058;
constexpr int kRngUndoInsertDecelerando = 44060;
constexpr int kRngUndoInsertCrescendo = 44062;
constexpr int kRngUndoInsertDecrescendo = 44064;
constexpr int kRngUndoInsertOttavaAlto = 44072;
constexpr int kRngUndoInsertOttavaBasso = 44074;
constexpr int kRngUndoInsertTrill = 44076;
constexpr int kRngUndoInsertTuplet = 44081;
constexpr int kRngUndoInsertArpeggio = 44118;
constexpr int kRngUndoInsertPedal = 44131;

constexpr int kRngOwnStaffFine = 0x8000000;
// Six half-spaces below the bottom line and above the top line.
constexpr std::int32_t kRngLowestBelow = 0x87FFA00;
// One half-space is 256 units. The bottom line is therefore 0x87FFA00 + 0x600 = 0x8800000, and the
// top line is 0x8800E00 - 0x600 = 0x8800800, eight half-spaces higher.
constexpr std::int32_t kRngHighestAbove = 0x8800E00;
// Margins in the same units: 3 * 256 and 5 * 256.
constexpr std::int32_t kRngThreeHalfSpaces = 768;
constexpr std::int32_t kRngFiveHalfSpaces = 1280;

// Below the notes when the band was dragged upwards, else above them.
std::int32_t rngPlaceSpanner(bool bUpward, std::int32_t nLowest, std::int32_t nHighest, std::int32_t nMargin)
{
    // The margin is measured from the lowest note, but the result never comes closer to the staff
    // than the fixed limit. A lowest note on the bottom line, 0x8800000, with margin 0x300 gives
    // 0x87FFD00, which the limit lowers to 0x87FFA00. A note at 0x87FFC00 gives 0x87FF900, which
    // is already lower and stands. The sum is made in 64 bits so that an extreme position cannot
    // overflow before the comparison.
    if (bUpward)
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(nLowest) - nMargin, kRngLowestBelow));
    // The mirror case: a highest note at 0x8800C00 with margin 0x300 gives 0x8800F00, above the
    // limit, and is kept. A highest note inside the staff ends at 0x8800E00. Only nHighest is read
    // here, so the caller may pass anything for nLowest.
    return static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t(nHighest) + nMargin, kRngHighestAbove));
}

// The stems of the selection on one staff, in time order, with the range
// they span: (first measure, t1 - 1) to (last measure, t2 + 1).
struct StemRange
{
    // Holds the stems themselves, because callers still need their lowest and highest positions
    // after the range is known.
    CStemListManager stems;
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    // Both times are positions within their own measure: nStart belongs to pFirst and nEnd to
    // pLast, so they can be compared directly only when the two measures are the same.
    std::int32_t nStart = 0;
    std::int32_t nEnd = 0;
};

// Fills the range and returns true only if at least nMinimum stems remain on the staff and both
// outer stems have an event and a measure. On false the range may be half filled and must not be
// used. Callers run this before Begin, so a selection that is too small opens no undo group.
bool rngGatherStems(const SelectionList& selection, const CStaff* pStaff, int nMinimum, StemRange& range)
{
    // The order matters: Collect fills the list and KeepStaff then narrows it, so the second count
    // covers this staff alone. Four stems spread as three and one over two staves pass a minimum
    // of two on the first staff and fail on the second.
    if (range.stems.Collect(selection.GetChunks()) < nMinimum || range.stems.KeepStaff(pStaff) < nMinimum)
        return false;
    // First and Last give the ends of the range only once the list is in time order.
    range.stems.SortByTime();
    const CVerticalEventChunk* pFirst = CChunkListManager::EventOf(range.stems.First());
    const CVerticalEventChunk* pLast = CChunkListManager::EventOf(range.stems.Last());
    if (!pFirst || !pLast || !pFirst->GetMeasure() || !pLast->GetMeasure())
        return false;
    range.pFirst = pFirst->GetMeasure();
    range.pLast = pLast->GetMeasure();
    // One unit is added on each side so that the outer stems lie strictly inside the range. Stems
    // at 480 and 960 give 479 to 961, and a single stem at 480 gives 479 to 481, so even one note
    // yields a range that is not empty.
    range.nStart = pFirst->GetPosition() - 1;
    range.nEnd = pLast->GetPosition() + 1;
    return true;
}

// True only if the second corner has the smaller y. Without a band, or with both corners at the
// same height, the answer is false, and rngPlaceSpanner then puts the element above the notes.
bool rngBandIsUpward(const SelectionList& selection)
{
    const CSelectionRect* pBand = selection.GetSelectionRect();
    return pBand && pBand->GetSecondCorner().y < pBand->GetFirstCorner().y;
}

// How the chunks under a new tuplet already lie in other tuplets: 0 one
// covers exactly them, 1 they share one, 2 some lie in one, 3 none does.
int rngClassifyTupletMembers(const std::list<CChunk*>& members, const ITupletRatio* pNew, const CStaff* pStaff)
{
    // Counts for each tuplet how many of the members lie in it. A member in nested tuplets adds to
    // each of them.
    std::map<const ITupletRatio*, int> counts;
    for (CChunk* pChunk : members) {
        auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk);
        // GetTuplet is read from index 0 until it returns null. The new tuplet is left out, since
        // it has already been inserted when this runs and would otherwise count as shared.
        for (int i = 0; pDuration && pDuration->GetTuplet(i); ++i) {
            if (pDuration->GetTuplet(i) != pNew)
                ++counts[pDuration->GetTuplet(i)];
        }
    }
    // Also the result for an empty member list.
    if (counts.empty())
        return 3;
    const int n = static_cast<int>(members.size());
    const ITupletRatio* pShared = nullptr;
    for (const auto& [pTuplet, nCount] : counts) {
        // Only a tuplet that holds each member reaches n. A member that is not a CDurationChunk
        // adds nothing, so it keeps the count below n and the result is 2 at best.
        if (nCount == n)
            pShared = pTuplet;
    }
    if (!pShared)
        return 2;
    // Whether the shared tuplet holds other chunks of the staff too.
    int nTotal = 0;
    // Walks the whole staff and counts the voice chunks lying in the shared tuplet. Without a
    // manager the total stays 0.
    CSystemManager* pManager = pStaff ? pStaff->GetManager() : nullptr;
    for (int i = 0; pManager && i < pManager->GetSystemCount(); ++i) {
        CSystem* pBar = pManager->GetSystem(i);
        for (int j = 0; pBar && j < pBar->GetMeasureCount(); ++j) {
            CMeasure* pMeasure = pBar->GetMeasure(j);
            if (!pMeasure || pMeasure->GetStaff() != pStaff)
                continue;
            for (CMeasureChunk* pEach : pMeasure->GetChunks()) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pEach);
                // An event can carry a chunk in each voice slot, so all slots are checked and not
                // only the voice of the selection.
                for (int s = 0; pEvent && s < kVoiceSlots; ++s) {
                    CDurationChunk* pVoice = pEvent->GetVoiceChunk(s);
                    for (int k = 0; pVoice && pVoice->GetTuplet(k); ++k)
                        nTotal += pVoice->GetTuplet(k) == pShared ? 1 : 0;
                }
            }
        }
    }
    // With a triplet of three notes, selecting all three gives n = 3 and a total of 3, hence 0.
    // Selecting two of them gives n = 2 and a total of 3, hence 1.
    return nTotal == n ? 0 : 1;
}

// The end of every range edit: the group closes, the staff's long
// elements are refreshed, the part is laid out again.
void rngFinishRangeEdit(ScoreEditingContext& context, EditTransaction& transaction, CStaff* pStaff)
{
    // The group is closed first, so the refresh and the new layout run outside the undo step.
    transaction.End();
    if (pStaff)
        pStaff->Refresh();
    if (CPart* pPart = context.GetCurrentPart())
        pPart->Repaginate();
    context.EnsureCursor();
}

} // namespace editingrange_detail

using namespace editingrange_detail;

// Runs the tools that are switched on, one after the other. The tests are independent rather than
// exclusive, so several active tools each make their own element and their own undo group over the
// same selection.
void ScoreEditingContext::ApplyRangeTools(SelectionList& selection)
{
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    if (!pTools)
        return;
    const bool bHidden = (pTools->GetMode() & kModeHiddenSymbols) != 0;
    const UINT nTool = pTools->GetCurrentTool();
    if (editingtools::Active(kRngToolLegato))
        InsertSlurOverSelection(selection, bHidden);
    if (editingtools::Active(kToolArpeggio))
        InsertArpeggiosOverSelection(selection);
    if (editingtools::RangeSelected(kRngToolCrescendoWords, kRngToolDecrescendoWords))
        InsertDynamicWords(selection, pTools->FindSelectedTool(kRngToolCrescendoWords, kRngToolDecrescendoWords), bHidden);
    if (editingtools::RangeSelected(kRngToolCrescendo, kRngToolDecrescendo))
        InsertHairpin(selection, pTools->FindSelectedTool(kRngToolCrescendo, kRngToolDecrescendo), bHidden);
    // Each active tempo tool is applied separately, so two of them give two lines and two undo
    // groups.
    for (UINT nTempo : {kRngToolRitenuto, kRngToolAccelerando, kRngToolDecelerando}) {
        if (editingtools::Active(nTempo))
            InsertTempoChange(selection, nTempo, bHidden);
    }
    if (editingtools::RangeSelected(16498, kToolCustomGroup) || editingtools::Active(kRngToolSeptuplet)) {
        // The custom values are passed along for every tuplet tool. InsertTuplet takes its ratio
        // from them only for kToolCustomGroup, but it compares them for all tools when it looks
        // for a repeated entry.
        const PaletteCustomValues& values = GetPaletteCustomValues();
        const UINT nTuplet = editingtools::Active(kRngToolSeptuplet) ? kRngToolSeptuplet
                                                                   : pTools->FindSelectedTool(16498, kToolCustomGroup);
        InsertTuplet(selection, nTuplet, values.nDivisions, values.nValue, bHidden);
    }
    if (editingtools::RangeSelected(kRngToolOttavaAlto, kRngToolOttavaBasso))
        InsertOttavaOverSelection(selection, pTools->FindSelectedTool(kRngToolOttavaAlto, kRngToolOttavaBasso), bHidden);
    if (editingtools::Active(kRngToolTrill))
        InsertTrillOverSelection(selection, bHidden);
    // The pedal tools are matched against the current tool, unlike the others, which ask whether a
    // tool is active.
    if (nTool == kRngToolPedalLine || nTool == kRngToolPedalWedge)
        InsertPedalLine(selection, nTool, bHidden);
}

void ScoreEditingContext::InsertSlurOverSelection(SelectionList& selection, bool bHidden)
{
    // EnsureCursor has to come first, as m_pRow is read only after it has succeeded. The other
    // insert methods keep the same order.
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    StemRange range;
    // A slur needs two stems on the current staff; with one nothing is changed.
    if (!rngGatherStems(selection, m_pRow->GetStaff(), 2, range))
        return;
    m_pTransaction->Begin(kRngUndoInsertLegato);
    if (CSlurChunkData* pSlur = CreateSlur(m_pTransaction, range.pFirst, range.nStart, range.pLast, range.nEnd)) {
        pSlur->ChangeVoice(m_pTransaction, selection.CommonVoice());
        if (pSlur->IsHidden() != bHidden)
            pSlur->ChangeVisibility(m_pTransaction, bHidden);
        pSlur->PlaceAboveOrBelow(m_pTransaction, rngBandIsUpward(selection));
    }
    // The slur closes its group here instead of through rngFinishRangeEdit and so does without the
    // staff refresh.
    m_pTransaction->End();
    if (m_pPart)
        m_pPart->Repaginate();
    EnsureCursor();
}

namespace editingrange_detail {

// The common steps of hairpins and textual dynamics: over at least two
// stems of the current staff, placed by the band's direction with the
// margin, with a hidden copy on the grand staff's partner unless the
// document keeps dynamics on one staff.
template <typename Insert>
void rngInsertLongDynamic(ScoreEditingContext& context, SelectionList& selection, StaffRowLayout* pRow,
                          EditTransaction& transaction, CScore* pScore, int nUndo, bool bHidden, std::int32_t nMargin,
                          Insert insert)
{
    // The insert callback is called once, inside the open group, and makes the actual element from
    // the range. It may return null, in which case the settings and the copy are skipped but the
    // group is still closed and the part laid out.
    StemRange range;
    CStaff* pStaff = pRow->GetStaff();
    if (!rngGatherStems(selection, pStaff, 2, range))
        return;
    transaction.Begin(nUndo);
    if (CDynamicCommonChunkData* pDynamic = insert(range)) {
        pDynamic->ChangeVoice(&transaction, selection.CommonVoice());
        if (pDynamic->IsHidden() != bHidden)
            pDynamic->ChangeVisibility(&transaction, bHidden);
        pDynamic->ChangeBasePitch(&transaction, rngPlaceSpanner(rngBandIsUpward(selection), range.stems.LowestPosition(),
                                                                 range.stems.HighestPosition(), nMargin));
        // Without document properties the option counts as not set, so the copy is made. It comes
        // last, when the source already has its voice, visibility and pitch.
        IPropertiesOwner* pOptions = pScore ? pScore->GetDocumentProperties() : nullptr;
        if (!(pOptions && pOptions->GetOptionBool(kOptionDynamicsOnOneStaff)) && pDynamic->GetBeginAnchor())
            CopyLongDynamicToPartner(&transaction, pDynamic->GetBeginAnchor());
    }
    rngFinishRangeEdit(context, transaction, pStaff);
    // A zero timer fires only when control is back in the event loop, so the notice appears after
    // the edit and the code that called it have finished. The lambda captures nothing and so
    // depends on no object that might be gone by then.
    QTimer::singleShot(0, [] { ShowPianoDynamicsNotice(); });
}

} // namespace editingrange_detail

void ScoreEditingContext::InsertHairpin(SelectionList& selection, UINT nTool, bool bHidden)
{
    if ((nTool != kRngToolCrescendo && nTool != kRngToolDecrescendo) || !EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    const bool bCrescendo = nTool == kRngToolCrescendo;
    rngInsertLongDynamic(*this, selection, m_pRow, *m_pTransaction, m_pScore,
                         bCrescendo ? kRngUndoInsertCrescendo : kRngUndoInsertDecrescendo, bHidden, kRngThreeHalfSpaces,
                         [&](const StemRange& range) -> CDynamicCommonChunkData* {
                             // The bv:: is required: inside this method the plain name finds the
                             // member InsertHairpin, which hides the free function of the same
                             // name.
                             return bv::InsertHairpin(m_pTransaction, range.pFirst, range.nStart, range.pLast,
                                                      range.nEnd,
                                                      bCrescendo ? kDynamicKindCrescendo : kDynamicKindDecrescendo);
                         });
}

void ScoreEditingContext::InsertDynamicWords(SelectionList& selection, UINT nTool, bool bHidden)
{
    if ((nTool != kRngToolCrescendoWords && nTool != kRngToolDecrescendoWords) || !EnsureCursor() || !m_pRow ||
        !m_pTransaction)
        return;
    const bool bCrescendo = nTool == kRngToolCrescendoWords;
    // Takes the same path as the hairpin but with five half-spaces of margin instead of three, so
    // the words stand further from the notes. The lambda captures by reference, which holds
    // because rngInsertLongDynamic calls it before returning.
    rngInsertLongDynamic(*this, selection, m_pRow, *m_pTransaction, m_pScore,
                         bCrescendo ? kRngUndoInsertCrescendo : kRngUndoInsertDecrescendo, bHidden, kRngFiveHalfSpaces,
                         [&](const StemRange& range) -> CDynamicCommonChunkData* {
                             return InsertCrescendo(m_pTransaction, range.pFirst, range.nStart, range.pLast,
                                                    range.nEnd,
                                                    bCrescendo ? kDynamicKindCrescendo : kDynamicKindDecrescendo);
                         });
}

void ScoreEditingContext::InsertTempoChange(SelectionList& selection, UINT nTool, bool bHidden)
{
    int nUndo = 0;
    int nKind = 0;
    // Picks the undo id and the kind that InsertTempoLine receives. Any other tool returns before
    // the cursor or the score is touched.
    switch (nTool) {
    case kRngToolRitenuto: nUndo = kRngUndoInsertRitenuto, nKind = 9; break;
    case kRngToolAccelerando: nUndo = kRngUndoInsertAccelerando, nKind = 3; break;
    case kRngToolDecelerando: nUndo = kRngUndoInsertDecelerando, nKind = 4; break;
    default: return;
    }
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    CStaff* pStaff = m_pRow->GetStaff();
    // Gathers events rather than stems, and one is enough. The range is built here as in
    // rngGatherStems, with one unit added on each side, and no voice is set on the line.
    CVeListManager events;
    if (events.Collect(selection.GetChunks()) < 1 || events.KeepStaff(pStaff) < 1)
        return;
    events.SortByTime();
    CVerticalEventChunk* pFirst = CChunkListManager::EventOf(events.First());
    CVerticalEventChunk* pLast = CChunkListManager::EventOf(events.Last());
    if (!pFirst || !pLast || !pFirst->GetMeasure() || !pLast->GetMeasure())
        return;
    m_pTransaction->Begin(nUndo);
    if (CAccelerandoChunkData* pLine =
            InsertTempoLine(m_pTransaction, nKind, pFirst->GetMeasure(), pFirst->GetPosition() - 1,
                            pLast->GetMeasure(), pLast->GetPosition() + 1)) {
        pLine->ChangeBasePitch(m_pTransaction, rngPlaceSpanner(rngBandIsUpward(selection), events.LowestPosition(),
                                                            events.HighestPosition(), kRngThreeHalfSpaces));
        if (pLine->IsHidden() != bHidden)
            pLine->ChangeVisibility(m_pTransaction, bHidden);
    }
    rngFinishRangeEdit(*this, *m_pTransaction, pStaff);
}

void ScoreEditingContext::InsertTrillOverSelection(SelectionList& selection, bool bHidden)
{
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    StemRange range;
    CStaff* pStaff = m_pRow->GetStaff();
    if (!rngGatherStems(selection, pStaff, 1, range))
        return;
    // One stem is enough for a trill.
    m_pTransaction->Begin(kRngUndoInsertTrill);
    if (CTrillChunkData* pTrill = InsertTrill(m_pTransaction, range.pFirst, range.nStart, range.pLast, range.nEnd)) {
        pTrill->ChangeVoice(m_pTransaction, 0);
        if (pTrill->IsHidden() != bHidden)
            pTrill->ChangeVisibility(m_pTransaction, bHidden);
        // A trill goes above the notes whichever way the band was dragged. With false as the first
        // argument the lowest position is never read, so INT_MAX is only a filler.
        pTrill->ChangeBasePitch(m_pTransaction, rngPlaceSpanner(false, INT_MAX, range.stems.HighestPosition(),
                                                             kRngThreeHalfSpaces));
    }
    rngFinishRangeEdit(*this, *m_pTransaction, pStaff);
}

void ScoreEditingContext::InsertTuplet(SelectionList& selection, UINT nTool, int nFirst, int nSecond, bool bHidden)
{
    int nActual = 0;
    int nNormal = 0;
    CString strText;
    // Chooses nActual notes in the time of nNormal, for example 3 in the time of 2 for 16499. The
    // custom group takes both numbers from the caller and shows them as a ratio, such as "5:3".
    switch (nTool) {
    case 16498: nActual = 2, nNormal = 3; break;
    case 16499: nActual = 3, nNormal = 2; break;
    case 16500: nActual = 4, nNormal = 3; break;
    case 16501: nActual = 5, nNormal = 4; break;
    case 16502: nActual = 6, nNormal = 4; break;
    case kRngToolSeptuplet: nActual = 7, nNormal = 4; break;
    case kToolCustomGroup:
        nActual = nFirst, nNormal = nSecond;
        strText.Format("%i:%i", nFirst, nSecond);
        break;
    default: return;
    }
    // The text is still empty for the fixed ratios, which show only the first number: "3" for 3 in
    // the time of 2.
    if (strText.IsEmpty())
        strText.Format("%i", nActual);
    if (!EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    StemRange range;
    CStaff* pStaff = m_pRow->GetStaff();
    // A tuplet has to lie within one measure, so a selection that crosses a bar line changes
    // nothing.
    if (!rngGatherStems(selection, pStaff, 1, range) || range.pFirst != range.pLast)
        return;
    const int nVoice = selection.CommonVoice();
    CMeasure* pMeasure = range.pFirst;
    m_pTransaction->Begin(kRngUndoInsertTuplet);
    CTupletChunkData* pTuplet = CreateLongChunk(m_pTransaction, pMeasure, range.nStart, pMeasure, range.nEnd);
    if (pTuplet) {
        pTuplet->ChangeVoice(m_pTransaction, nVoice);
        if (pTuplet->IsHidden() != bHidden)
            pTuplet->ChangeVisibility(m_pTransaction, bHidden);
        pTuplet->ChangeBasePitch(m_pTransaction, rngPlaceSpanner(rngBandIsUpward(selection), range.stems.LowestPosition(),
                                                              range.stems.HighestPosition(), kRngThreeHalfSpaces));
        // The ratio is set before RunAutoPasses, so the passes over the measure already see it.
        // Both run inside the group and are undone together with the tuplet.
        pTuplet->ChangeRatio(m_pTransaction, nActual, nNormal, strText);
        RunAutoPasses(*m_pTransaction, pMeasure);
    }
    m_pTransaction->End();
    if (m_pPart)
        m_pPart->Repaginate();
    EnsureCursor();
    // The tuplet is already in the score at this point; only the remembering and the offer are
    // skipped. The voice test also guards the index into m_tuplets below.
    if (!pTuplet || nActual < 2 || nActual > 15 || nVoice < 0 || nVoice > 3)
        return;
    CString strNewText;
    pTuplet->GetText(strNewText);
    RememberedTuplet& last = m_tuplets[nVoice];
    // The offer comes only when the same tuplet is entered again in the same voice: text, tool and
    // both custom values must match the previous entry. The first entry is just stored. A change
    // of the custom values breaks the match even for a fixed ratio.
    if (strNewText == last.strText && nTool == last.nTool && nFirst == last.nFirst && nSecond == last.nSecond) {
        // The band is ended before the offer. From here on the code works with range.stems and no
        // longer with the selection.
        EndRubberBand(true);
        CString strCode;
        pTuplet->GetRhythmCode(strCode);
        const int nClass = rngClassifyTupletMembers(range.stems.GetChunks(), pTuplet, pStaff);
        OfferAutoTuplets(strCode, nActual, nNormal, nVoice, strNewText, nClass);
    }
    // Stored after the comparison; storing it earlier would make every entry look like a repeat.
    last.strText = strNewText;
    last.nTool = nTool;
    last.nFirst = nFirst;
    last.nSecond = nSecond;
}

// Takes its extent from the corners of the band and not from notes, so it also works where no stem
// is selected. Without a band there is nothing to measure and the score stays as it is.
void ScoreEditingContext::InsertPedalLine(SelectionList& selection, UINT nTool, bool bHidden)
{
    const CSelectionRect* pBand = selection.GetSelectionRect();
    if ((nTool != kRngToolPedalLine && nTool != kRngToolPedalWedge) || !pBand || !EnsureCursor() || !m_pRow ||
        !m_pTransaction)
        return;
    std::int32_t nStartTime = 0;
    std::int32_t nEndTime = 0;
    // The x of each corner gives a measure and a time in it. If either corner hits no measure, the
    // method returns before the group is opened.
    CMeasure* pStart = MeasureAndTimeAt(pBand->GetFirstCorner().scoreX, true, nStartTime);
    CMeasure* pEnd = MeasureAndTimeAt(pBand->GetSecondCorner().scoreX, true, nEndTime);
    if (!pStart || !pEnd)
        return;
    // The row must be set before the two conversions, since YToPosition is given no row of its
    // own.
    m_drawContext.SetCurrentObject(m_pRow);
    const int nFineA = m_drawContext.YToPosition(pBand->GetFirstCorner().y, false, kRngOwnStaffFine);
    const int nFineB = m_drawContext.YToPosition(pBand->GetSecondCorner().y, false, kRngOwnStaffFine);
    CStaff* pStaff = m_pRow->GetStaff();
    m_pTransaction->Begin(kRngUndoInsertPedal);
    if (CLongPedalChunkData* pPedal =
            InsertLongPedal(m_pTransaction, nTool == kRngToolPedalWedge ? kLongPedalKindWedge : kLongPedalKindBracket,
                            pStart, nStartTime, pEnd, nEndTime)) {
        if (pPedal->IsHidden() != bHidden)
            pPedal->ChangeVisibility(m_pTransaction, bHidden);
        // The lower corner becomes the base pitch and the distance between the corners the
        // property, so the vertical drag direction makes no difference. Corners at 0x8800000 and
        // 0x87FFA00 give a base of 0x87FFA00 and a property of 0x600, six half-spaces.
        pPedal->ChangeBasePitch(m_pTransaction, std::min(nFineA, nFineB));
        pPedal->ChangeProperty(m_pTransaction, std::abs(nFineB - nFineA));
    }
    rngFinishRangeEdit(*this, *m_pTransaction, pStaff);
}

void ScoreEditingContext::InsertOttavaOverSelection(SelectionList& selection, UINT nTool, bool bHidden)
{
    if ((nTool != kRngToolOttavaAlto && nTool != kRngToolOttavaBasso) || !EnsureCursor() || !m_pRow || !m_pTransaction)
        return;
    StemRange range;
    CStaff* pStaff = m_pRow->GetStaff();
    if (!rngGatherStems(selection, pStaff, 1, range))
        return;
    // The tool decides only the kind and the undo id. Whether the line goes above or below the
    // notes depends on the drag direction alone.
    const bool bAlto = nTool == kRngToolOttavaAlto;
    m_pTransaction->Begin(bAlto ? kRngUndoInsertOttavaAlto : kRngUndoInsertOttavaBasso);
    if (CAll8ChunkData* pOttava = InsertOttava(m_pTransaction, bAlto ? kOttavaAlta : kOttavaBassa, range.pFirst,
                                               range.nStart, range.pLast, range.nEnd)) {
        pOttava->ChangeVoice(m_pTransaction, selection.CommonVoice());
        // Dragged upwards: five half-spaces below the lowest note, else
        // three above the highest.
        const bool bUpward = rngBandIsUpward(selection);
        pOttava->ChangeBasePitch(m_pTransaction,
                                 rngPlaceSpanner(bUpward, range.stems.LowestPosition(), range.stems.HighestPosition(),
                                              bUpward ? kRngFiveHalfSpaces : kRngThreeHalfSpaces));
        if (pOttava->IsHidden() != bHidden)
            pOttava->ChangeVisibility(m_pTransaction, bHidden);
    }
    rngFinishRangeEdit(*this, *m_pTransaction, pStaff);
}

// Gives one chord on each of several neighbouring staves an arpeggio and links these from staff to
// staff. It works over all staves of the part, not just the current one, and therefore checks
// m_pPart instead of m_pRow.
void ScoreEditingContext::InsertArpeggiosOverSelection(SelectionList& selection)
{
    if (!EnsureCursor() || !m_pPart || !m_pTransaction)
        return;
    CSystemManager* pManager = m_pPart->GetManager();
    if (!pManager)
        return;
    // The first staff, in the part's order, holding selected note heads.
    int nFirstStaff = -1;
    for (int i = 0; i < pManager->GetStaffCount() && nFirstStaff < 0; ++i) {
        // The list is collected anew for each staff, because KeepStaff removes the notes of the
        // other staves.
        CNoteChunkListManager notes;
        notes.Collect(selection.GetChunks());
        if (notes.KeepStaff(pManager->GetStaff(i)) > 0)
            nFirstStaff = i;
    }
    if (nFirstStaff < 0)
        return;
    m_pTransaction->Begin(kRngUndoInsertArpeggio);
    const int nKind = rngBandIsUpward(selection) ? 0 : 1;
    CVerticalEventChunk* pPreviousEvent = nullptr;
    CArpeggioChunk* pPrevious = nullptr;
    for (int i = nFirstStaff; i < pManager->GetStaffCount(); ++i) {
        CNoteChunkListManager notes;
        notes.Collect(selection.GetChunks());
        // The chain runs over adjacent staves only. With notes selected on staves 0, 1 and 3 it
        // ends at staff 2, and staff 3 gets no arpeggio.
        if (notes.KeepStaff(pManager->GetStaff(i)) == 0)
            break;
        notes.SortByTime();
        CVerticalEventChunk* pEvent = CChunkListManager::EventOf(notes.First());
        // Reduces the list to the earliest selected chord of the staff. Later chords get no
        // arpeggio, and the pitch range below covers this chord's selected heads alone.
        if (!pEvent || notes.KeepEvent(pEvent) == 0)
            break;
        // A chord of another bar or time does not join the chain.
        if (pPreviousEvent &&
            (pPreviousEvent->GetMeasure()->GetSystem() != pEvent->GetMeasure()->GetSystem() ||
             pPreviousEvent->GetPosition() != pEvent->GetPosition()))
            break;
        CArpeggioChunk* pArpeggio = InsertArpeggio(m_pTransaction, pEvent, nKind);
        // Leaving the loop keeps the arpeggios made so far; they stay in the same undo group.
        if (!pArpeggio)
            break;
        std::int32_t nLowest = 0;
        std::int32_t nHighest = 0;
        notes.PositionRange(nLowest, nHighest);
        // The highest position is passed first, the reverse of the order in PositionRange.
        pArpeggio->ChangePitchRange(m_pTransaction, nHighest, nLowest);
        // Each arpeggio is connected to the one made on the next staff. Chords at the same time on
        // staves 0 and 1 give two arpeggios and one connection, while a single staff gives none.
        if (pPrevious)
            pPrevious->Connect(m_pTransaction, pArpeggio);
        pPrevious = pArpeggio;
        pPreviousEvent = pEvent;
    }
    m_pTransaction->End();
    m_pPart->Repaginate();
    EnsureCursor();
}

} // namespace bv
