/*
 * Copies score objects by writing a part to an in-memory ENF stream and reading it back, then
 * pastes the resulting private part into a target either as whole bars or as single chunks. A copy
 * links the objects it has read, trims them and renumbers them, and leaves the clipboard empty if
 * nothing usable remains. Both pastes open an undo group, merge the clipboard's styles into the
 * target, copy the contents while noting which styles are used, and then cut the merged tables
 * back. The paste options, the style maps and the association map are members shared by these
 * steps, so the merge must come before the copying and the cutting back after it.
 */
#include "IO/Clipboard/ScoreClipboard.h"

#include "IO/Clipboard/DialogPaste.h"
#include "IO/Document/ScoreDocument.h"
#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreObject.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StructureOperations.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "WinApi/WindowFunctions.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace bv {

namespace scoreclip {

constexpr std::uint32_t kTagPart = EnfTag("part");
constexpr std::uint32_t kTagStaff = EnfTag("staf");
// Bars are CSystem objects in this model, so a list entry with this tag may be cast to CSystem.
constexpr std::uint32_t kTagBar = EnfTag("syst");
constexpr std::uint32_t kTagClef = EnfTag("clef");
constexpr std::uint32_t kTagMeta = EnfTag("meta");
// The paste-options byte that marks a bar paste; the bar paste of the model
// reads the same byte as "paste time signatures" when it inserts bars.
constexpr PasteOptions::Flag kBarPasteFlag = PasteOptions::PASTE_TIME_SIGNATURES;
// The largest position inside a bar.
constexpr std::int32_t kLastBarPosition = kClipboardBarLength - 1;

// Objects destroyed by a step over the list leave it.
void DropDestroyed(EnfObjectList& objects, const CScoreObjectWatch& watch)
{
    // The loop runs over a snapshot because Remove changes the list itself.
    const std::vector<CScoreObject*> all(objects.begin(), objects.end());
    for (CScoreObject* pObject : all) {
        if (watch.WasDestroyed(pObject))
            objects.Remove(pObject);
    }
}

// Runs the step on every object of the list still alive when its turn comes.
template <class Step>
void ForEachLiving(EnfObjectList& objects, CScoreObjectWatch& watch, Step step)
{
    // A step on one object may destroy others further down, so the pointers are taken first and
    // each is checked against the watch just before its turn. The watch has to exist before the
    // first step that can destroy anything.
    const std::vector<CScoreObject*> all(objects.begin(), objects.end());
    for (CScoreObject* pObject : all) {
        if (!watch.WasDestroyed(pObject))
            step(pObject);
    }
    // Afterwards the list holds no destroyed objects, so the next step over it can start from it
    // directly.
    DropDestroyed(objects, watch);
}

// Where a chunk stands along its staff: bar index, then position.
struct StaffPlace
{
    int nBar = 0;
    std::int32_t nPosition = 0;
    bool operator<(const StaffPlace& other) const
    {
        // Position decides only within one bar: bar 1 at 30000 comes before bar 2 at 0, and bar 2
        // at 100 before bar 2 at 200.
        return nBar != other.nBar ? nBar < other.nBar : nPosition < other.nPosition;
    }
};

// A chunk without a measure, or whose measure has no bar, is placed in bar 0.
StaffPlace PlaceOf(const CMeasureChunk* pChunk)
{
    const CMeasure* pMeasure = pChunk->GetMeasure();
    const CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
    return {pBar ? pBar->GetIndex() : 0, pChunk->GetPosition()};
}

// A staff's long elements with an anchor before its first vertical event
// or after its last one (every one when the staff holds no event) go.
void TrimLongElements(CStaff* pStaff, EditTransaction* pTransaction)
{
    const CMeasureChunk* pFirst = pStaff->FindNextVerticalEvent(nullptr);
    const CMeasureChunk* pLast = nullptr;
    // If there is a first event there is also a last one, so pLast is null only when pFirst is.
    for (const CMeasureChunk* p = pFirst; p; p = pStaff->FindNextVerticalEvent(p))
        pLast = p;
    std::vector<CLongChunkData*> outside;
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        const CMeasure* pMeasure = pStaff->GetMeasure(i);
        if (!pMeasure)
            continue;
        for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (!pChunk->IsLongEnd())
                continue;
            CLongChunkData* pData = static_cast<const CLongChunkEnd*>(pChunk)->GetData();
            const StaffPlace place = PlaceOf(pChunk);
            // The test for a missing first event must stand first: it ends the expression before
            // PlaceOf would read a null pFirst or pLast. An anchor exactly on the first or last
            // event counts as inside.
            const bool bOutside = !pFirst || place < PlaceOf(pFirst) || PlaceOf(pLast) < place;
            // Several anchors can lead to the same data, so each data object is listed once and
            // deleted once.
            if (pData && bOutside && std::find(outside.begin(), outside.end(), pData) == outside.end())
                outside.push_back(pData);
        }
    }
    // Deleting waits until the walk is over, so that no chunk list changes while it is being
    // iterated.
    for (CLongChunkData* pData : outside)
        pData->Delete(pTransaction, 0);
}

// The position of the measure's first chunk that counts for the anchor of
// an object paste (not a clef, meta event, long-element anchor or piece);
// one whole bar when there is none.
std::int32_t FirstAnchoringPosition(const CMeasure* pMeasure)
{
    // The first chunk that counts is returned without looking for a smaller position, so this
    // relies on the chunks standing in position order.
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        const std::uint32_t tag = pChunk->GetTag();
        if (tag == kTagClef || tag == kTagMeta || pChunk->IsLongEnd() || pChunk->IsLongPiece())
            continue;
        return pChunk->GetPosition();
    }
    return kClipboardBarLength;
}

// The shown measures of the bar, top to bottom.
std::vector<CMeasure*> ShownMeasures(const CSystem* pBar)
{
    std::vector<CMeasure*> shown;
    for (int i = 0; i < pBar->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pBar->GetMeasure(i);
        if (pMeasure && pMeasure->IsShown())
            shown.push_back(pMeasure);
    }
    return shown;
}

// nBarOffset is measured in bar positions, not in bars: two bars passed give 65536. It also grows
// when no anchor is found, so bFound has to be tested before the other values are used.
struct Anchor
{
    bool bFound = false;
    std::int32_t nPosition = 0;
    std::int32_t nBarOffset = 0;
};

// The bar of the clipboard whose earliest anchoring chunk comes first, the
// smallest such position, and the bars passed before it.
Anchor FindAnchor(const CSystemManager& clipboard)
{
    Anchor anchor;
    const CMeasure* pFirstMeasure = clipboard.GetFirstMeasure(true);
    if (!pFirstMeasure)
        return anchor;
    const std::vector<CMeasureChunk*>& firstChunks = pFirstMeasure->GetChunks();
    const std::int32_t nFirstChunk = firstChunks.empty() ? 0 : firstChunks.front()->GetPosition();
    for (const CSystem* pBar = pFirstMeasure->GetSystem(); pBar; pBar = pBar->GetNext()) {
        // One whole bar stands for "nothing found yet", as real positions are smaller. With one
        // staff, two empty bars and a note at 4096 in the third, the result is nBarOffset 65536
        // and nPosition 4096.
        std::int32_t nSmallest = kClipboardBarLength;
        for (const CMeasure* pMeasure : ShownMeasures(pBar)) {
            if (nFirstChunk >= nSmallest)
                break;
            nSmallest = std::min(nSmallest, FirstAnchoringPosition(pMeasure));
        }
        if (nSmallest < kClipboardBarLength) {
            anchor.bFound = true;
            anchor.nPosition = nSmallest;
            return anchor;
        }
        anchor.nBarOffset += kClipboardBarLength;
    }
    return anchor;
}

// The chunks of a clipboard measure that a replace makes room for: every
// chunk but the staff's MIDI meta events (the track name the staff keeps
// for itself) and the pieces of long elements (rebuilt from their data).
std::vector<const CMeasureChunk*> SpanChunks(const CMeasure* pMeasure)
{
    // A missing measure gives an empty list, which DeleteTargetSpan treats like a bar without
    // chunks.
    std::vector<const CMeasureChunk*> chunks;
    if (!pMeasure)
        return chunks;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() != kTagMeta && !pChunk->IsLongPiece())
            chunks.push_back(pChunk);
    }
    return chunks;
}

// Replace of an object paste: the target chunks inside the span that the
// clipboard staff's chunks cover once shifted go, bar by bar from the
// paired target measure. The span runs from the first chunk of the staff's
// first bar holding chunks to the last chunk of its last bar holding one
// (an empty last bar does not end it); both ends count from the start of
// the staff's first bar, which lands on the target measure.
void DeleteTargetSpan(const CStaff* pClipboardStaff, CMeasure* pTarget, EditTransaction* pTransaction,
                      std::int32_t nShift)
{
    // The span is computed in 64 bits, so that bar index times bar length plus shift cannot
    // overflow. Example: a first chunk at 8192 in bar 0, a last one at 4096 in bar 1 and a shift
    // of 16384 give a span from 24576 to 53248.
    const std::int64_t nBar = kClipboardBarLength;
    std::int64_t nStart = 0;
    std::int64_t nEnd = -1;
    bool bFound = false;
    for (int i = 0; i < pClipboardStaff->GetMeasureCount(); ++i) {
        const std::vector<const CMeasureChunk*> chunks = SpanChunks(pClipboardStaff->GetMeasure(i));
        if (chunks.empty())
            continue;
        if (!bFound)
            nStart = i * nBar + chunks.front()->GetPosition() + nShift;
        bFound = true;
        nEnd = i * nBar + chunks.back()->GetPosition() + nShift;
    }
    if (!bFound)
        return;
    // Both ends are made relative to the next bar after each pass, and the walk stops once the end
    // turns negative. The span 24576 to 53248 clears 24576 to 32768 in the target bar and 0 to
    // 20480 in the next; the end is then -12288 and the loop ends.
    for (CMeasure* pMeasure = pTarget; pMeasure && nEnd >= 0; pMeasure = pMeasure->GetNextMeasure()) {
        // A bar the span starts beyond keeps everything.
        if (nStart <= nBar) {
            // The start is negative in every bar after the one where the span begins, and also
            // when a negative shift reaches back before the target bar. Clamping makes the
            // deletion begin at the start of the bar, and bars before the target stay untouched.
            const auto nFrom = static_cast<std::int32_t>(std::clamp<std::int64_t>(nStart, 0, nBar));
            const auto nTo = static_cast<std::int32_t>(std::clamp<std::int64_t>(nEnd, 0, nBar));
            pMeasure->DeleteChunksInRange(pTransaction, 0, nFrom, nTo, false, false);
        }
        nStart -= nBar;
        nEnd -= nBar;
    }
}

// While the transaction records, the table is exchanged through an operation, so that it belongs
// to the undo group. Otherwise the score gets a clone directly, because the local list ends with
// this function.
void SetTextStyles(CScore* pScore, EditTransaction* pTransaction, const CETextStyleMgr& styles)
{
    const ScoreTextStyleList list(styles);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreTextStylesChange(pScore, &list));
    else
        pScore->SetTextStyles(list.Clone());
}

// Works like SetTextStyles, for the instrument templates: a recorded operation when possible, else
// a clone handed straight to the score.
void SetInstrumentTemplates(CScore* pScore, EditTransaction* pTransaction, const InstrumentTemplateTable& table)
{
    const ScoreTemplateTable list(table);
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpScoreVoicesChange(pScore, &list));
    else
        pScore->SetInstrumentTemplates(list.Clone());
}

// Accepts null, so callers can pass a part they have not checked and test only the score.
CScore* ScoreOf(CPart* pPart)
{
    return pPart ? pPart->GetScore() : nullptr;
}

// Empty bars leave the copy; their clef changes move on to the next bar.
void TrimEmptyBars(EnfObjectList& objects, CScoreObjectWatch& watch, UINT* pCounter)
{
    // Clef changes are carried on before the bar is tested, since a removed bar would take them
    // with it. Removing bars destroys objects of the list, hence the walk through ForEachLiving.
    ForEachLiving(objects, watch, [pCounter](CScoreObject* pObject) {
        if (pObject->GetTag() != kTagBar)
            return;
        auto* pBar = static_cast<CSystem*>(pObject);
        pBar->CarryClefChangesToNext(pCounter);
        ReleasedList released;
        pBar->RemoveIfEmpty(&released, true);
    });
}

} // namespace scoreclip

ScoreClipboard::ScoreClipboard()
{
    // The defaults are pasting before the barline and a template map in which every slot stands
    // for itself.
    m_options.Set(PasteOptions::BEFORE_BARLINE, true);
    for (int i = 0; i < PasteOptions::kTemplateSlots; ++i)
        m_options.templateMap[static_cast<std::size_t>(i)] = i;
}

ScoreClipboard::~ScoreClipboard()
{
    Clear();
}

int ScoreClipboard::CountPartsWithSelection(CScore* pScore)
{
    return pScore ? pScore->CountPartsWithChanges() : 0;
}

// ---- copy -----------------------------------------------------------------------------------

void ScoreClipboard::EnsureClipboardScore()
{
    // The score is made first and then given to the document. From then on the document is
    // responsible for it, which is why Clear deletes only one of the two.
    if (!m_pScore)
        m_pScore = new CScore();
    if (!m_pDocument) {
        m_pDocument = new CBrevisto4Doc();
        m_pDocument->TakeScore(m_pScore);
    }
}

// Fills objects with the read-back copies and sets m_pPart. After a false result the caller has to
// call Clear, because a failed read returns before the previous clipboard part has been removed.
bool ScoreClipboard::CopyIntoClipboard(CPart* pSource, EnfObjectList& objects, bool bChangedOnly)
{
    using namespace scoreclip;
    if (!pSource)
        return false;
    EnfStreamWriter writer{CString()};
    pSource->WriteEnf(writer, bChangedOnly);
    // A writer error and an unusable stream both end as a null reader, so one test below covers
    // them together with a failed read. Whatever was read up to then is deleted.
    std::unique_ptr<EnfStreamReader> pReader =
        writer.HasError() ? nullptr : EnfStreamReader::FromWriter(writer, nullptr);
    if (!pReader || !EnfObjectFactory::ReadObjects(objects, *pReader)) {
        objects.DeleteAll();
        return false;
    }
    objects.SortByTypeOrder();

    EnsureClipboardScore();
    // The previous clipboard part goes with the score's part list.
    while (m_pScore->GetPartCount() > 0)
        m_pScore->DeletePartAt(m_pScore->GetPartCount() - 1);
    // The old part was just deleted with the part list. Without this reset the loop below would
    // take the stale pointer for a first part record and delete it again.
    m_pPart = nullptr;
    for (CScoreObject* pObject : std::vector<CScoreObject*>(objects.begin(), objects.end())) {
        if (pObject->GetTag() != kTagPart)
            continue;
        if (m_pPart) {
            // Only one part is written; a second record replaces the first.
            objects.Remove(m_pPart);
            delete m_pPart;
        }
        m_pPart = static_cast<CPart*>(pObject);
        m_pPart->AttachToScore(m_pScore);
    }
    if (!m_pPart) {
        objects.DeleteAll();
        return false;
    }
    // The part joins the list only after the loop, when it is settled which record stays.
    m_pScore->AddPart(m_pPart);
    if (CScore* pSourceScore = ScoreOf(pSource))
        m_pScore->CopyStylesFrom(*pSourceScore);

    // Linking goes in stages. The id map covers all objects before the first one resolves its ids,
    // so an object can refer to one further down the list. Bars are renumbered and staves
    // refreshed next, and AfterLoad comes last, when the references are in place.
    CScoreObjectWatch watch;
    EnfIdMap ids;
    objects.BuildIdMap(ids);
    ForEachLiving(objects, watch, [&ids](CScoreObject* pObject) { pObject->ResolveIds(ids); });
    m_pPart->GetManager()->Renumber();
    m_pPart->GetManager()->RefreshStaves();
    ForEachLiving(objects, watch, [](CScoreObject* pObject) { pObject->AfterLoad(); });
    return true;
}

void ScoreClipboard::FinishCopy(EnfObjectList& objects)
{
    using namespace scoreclip;
    CScoreObjectWatch watch;
    // Incomplete objects are gathered here and taken off the list before the renumbering, so they
    // receive no new ids.
    EnfObjectList dropped;
    ForEachLiving(objects, watch, [&dropped](CScoreObject* pObject) { pObject->DiscardIfIncomplete(&dropped); });
    for (CScoreObject* pObject : std::vector<CScoreObject*>(dropped.begin(), dropped.end()))
        objects.Remove(pObject);

    CSystemManager* pGrid = m_pPart ? m_pPart->GetManager() : nullptr;
    // The trimming may have removed every staff or bar. The clipboard is then emptied, so that
    // IsEmpty answers true instead of a paste meeting a part without contents.
    if (!pGrid || pGrid->GetStaffCount() < 1 || pGrid->GetSystemCount() < 1) {
        Clear();
        return;
    }
    UINT* pCounter = m_pDocument->GetObjectIdCounter();
    // Renumber works on a std::uint32_t copy of the document's UINT counter. Writing it back lets
    // ids given later continue after the ones used here.
    std::uint32_t nCounter = *pCounter;
    objects.Renumber(nCounter);
    *pCounter = nCounter;
}

// Trims in a fixed order: long elements, then bars, then staves, and at last incomplete objects,
// each step seeing what the one before it left.
void ScoreClipboard::Copy(CPart* pSource, bool bTrimEmptyBars, bool bDropEmptyStaves)
{
    using namespace scoreclip;
    EnfObjectList objects;
    if (!CopyIntoClipboard(pSource, objects)) {
        Clear();
        return;
    }
    CScoreObjectWatch watch;
    // This transaction belongs to the clipboard's hidden document and takes ids from its counter,
    // so trimming does not touch the transaction of the score being copied from.
    EditTransaction trim(m_pDocument, nullptr, m_pDocument->GetObjectIdCounter());
    ForEachLiving(objects, watch, [&trim](CScoreObject* pObject) {
        if (pObject->GetTag() == kTagStaff)
            TrimLongElements(static_cast<CStaff*>(pObject), &trim);
    });
    if (bTrimEmptyBars) {
        TrimEmptyBars(objects, watch, m_pDocument->GetObjectIdCounter());
    }
    if (bDropEmptyStaves) {
        ForEachLiving(objects, watch, [](CScoreObject* pObject) {
            if (pObject->GetTag() != kTagStaff)
                return;
            ReleasedList released;
            static_cast<CStaff*>(pObject)->DetachIfEmpty(&released);
        });
    }
    FinishCopy(objects);
}

// Copies the whole part and then detaches every staff but the wanted one. An index that no staff
// has detaches them all, and FinishCopy then empties the clipboard.
void ScoreClipboard::CopyStaff(CPart* pSource, bool bTrimEmptyBars, int nStaffIndex, bool bWhole)
{
    using namespace scoreclip;
    EnfObjectList objects;
    if (!CopyIntoClipboard(pSource, objects, !bWhole)) {
        Clear();
        return;
    }
    CScoreObjectWatch watch;
    if (bTrimEmptyBars) {
        TrimEmptyBars(objects, watch, m_pDocument->GetObjectIdCounter());
    }
    // The staves are met in list order, which is their order in the part.
    int nIndex = nStaffIndex;
    ForEachLiving(objects, watch, [&nIndex](CScoreObject* pObject) {
        if (pObject->GetTag() != kTagStaff)
            return;
        auto* pStaff = static_cast<CStaff*>(pObject);
        if (pStaff->GetIndex() == nIndex)
            return;
        // Detaching a staff above the wanted one moves the rest up by one, so the wanted index
        // follows; this is read before Detach changes it. For index 2 of four staves, two
        // detachments lower nIndex to 0, the third staff now has index 0 and stays, and the fourth
        // has index 1 and goes.
        if (pStaff->GetIndex() < nIndex)
            --nIndex;
        ReleasedList released;
        pStaff->Detach(&released);
    });
    FinishCopy(objects);
}

// May be called repeatedly: all pointers are null afterwards, and a second call does nothing.
// Failed copies and the destructor rely on this.
void ScoreClipboard::Clear()
{
    if (m_pScore) {
        while (m_pScore->GetPartCount() > 0)
            m_pScore->DeletePartAt(m_pScore->GetPartCount() - 1);
    }
    // The part went with the score's part list above, so the pointer is only reset, not deleted.
    m_pPart = nullptr;
    // The score is deleted directly only if no document has taken it over; deleting both would
    // free it twice.
    if (!m_pDocument)
        delete m_pScore;
    else
        delete m_pDocument;
    m_pDocument = nullptr;
    m_pScore = nullptr;
}

// ---- styles and templates -------------------------------------------------------------------

int ScoreClipboard::MergeTextStyles(CScore* pTarget, EditTransaction* pTransaction)
{
    m_textStyleMap.clear();
    const CETextStyleMgr* pOwn = pTarget->GetTextStyleMgr();
    if (!pOwn)
        return 0;
    // The count is read before the merge because the merge can change the table behind pOwn.
    // Indices from this count on are the merged styles.
    const int nOldCount = static_cast<int>(pOwn->GetSize());
    pTarget->ReplaceTextStyles(m_pScore, pTransaction, m_textStyleMap);
    return nOldCount;
}

void ScoreClipboard::KeepUsedTextStyles(CScore* pTarget, CPart* pTargetPart, EditTransaction* pTransaction,
                                        int nOldCount)
{
    const CETextStyleMgr* pMerged = pTarget->GetTextStyleMgr();
    // Without growth the merge appended nothing, so there is nothing to cut back and no text to
    // remap.
    if (!pMerged || static_cast<int>(pMerged->GetSize()) <= nOldCount)
        return;
    CETextStyleMgr kept;
    kept.SetSize(nOldCount);
    for (int i = 0; i < nOldCount; ++i)
        kept[i] = (*pMerged)[i];
    // With 5 old styles, 8 after the merge, and 6 and 7 in use, style 5 is dropped and the map
    // becomes 6 to 5 and 7 to 6. Its keys are never below nOldCount, so texts with the target's
    // earlier styles keep their index.
    std::map<std::int32_t, std::int32_t> moved;
    for (int k = nOldCount; k < static_cast<int>(pMerged->GetSize()); ++k) {
        if (m_usedTextStyles.count(k) == 0)
            continue;
        const int nNew = static_cast<int>(kept.Add((*pMerged)[k]));
        if (nNew != k)
            moved[k] = nNew;
    }
    if (pTargetPart && pTargetPart->GetManager())
        pTargetPart->GetManager()->RemapTexts(pTransaction, moved);
    scoreclip::SetTextStyles(pTarget, pTransaction, kept);
}

void ScoreClipboard::MergeInstrumentTemplates(CScore* pTarget, EditTransaction* pTransaction)
{
    // Every slot maps to itself first, which covers the slots that the mapping from ChangeVoices
    // does not reach.
    for (int i = 0; i < PasteOptions::kTemplateSlots; ++i)
        m_options.templateMap[static_cast<std::size_t>(i)] = i;
    m_options.voiceUsed.fill(0);
    std::vector<int> mapping;
    pTarget->ChangeVoices(m_pScore, pTransaction, mapping);
    // The bound is the shorter of the two lengths, and a negative entry becomes template 0. A
    // mapping of 3 and -1 sends slot 0 to 3 and slot 1 to 0, while slot 2 stays 2.
    for (std::size_t i = 0; i < mapping.size() && i < m_options.templateMap.size(); ++i)
        m_options.templateMap[i] = std::max(mapping[i], 0);
}

void ScoreClipboard::KeepUsedInstrumentTemplates(CScore* pTarget, CPart* pTargetPart, EditTransaction* pTransaction,
                                                 const InstrumentTemplateTable& before)
{
    const InstrumentTemplateTable* pMerged = pTarget->GetTemplateTable();
    const int nOldCount = before.GetCount();
    if (!pMerged || pMerged->GetCount() <= nOldCount)
        return;
    // The rows from before unchanged; of the merged rows only those that
    // pasted staves use, appended in order. A merged row equals no row
    // before it, so each of them is appended.
    InstrumentTemplateTable kept = before;
    std::map<int, int> moved;
    // The slot limit keeps k inside the voiceUsed marks. With 4 rows before, 7 after the merge and
    // only row 5 in use, row 5 is appended as row 4 and the map holds 5 to 4.
    for (int k = nOldCount; k < pMerged->GetCount() && k < PasteOptions::kTemplateSlots; ++k) {
        if (m_options.voiceUsed[static_cast<std::size_t>(k)] == 0)
            continue;
        const int nNew = kept.FindOrAdd(*pMerged, k);
        if (nNew >= 0)
            moved[k] = nNew;
    }
    if (pTargetPart && pTargetPart->GetManager()) {
        // All staves of the part are visited, but the map holds only merged rows, so staves on one
        // of the earlier templates do not change. A null staff is looked up as not found.
        for (CStaff* pStaff : pTargetPart->GetManager()->GetStaves()) {
            const auto it = pStaff ? moved.find(pStaff->GetTemplateIndex()) : moved.end();
            if (it != moved.end() && it->first != it->second)
                pStaff->ApplyTemplate(pTransaction, it->second);
        }
    }
    scoreclip::SetInstrumentTemplates(pTarget, pTransaction, kept);
}

// ---- paste ----------------------------------------------------------------------------------

void ScoreClipboard::Paste(CSystemManager* pTarget, int nBarIndex, EditTransaction* pTransaction, int nReplace)
{
    if (!m_pPart || !pTarget)
        return;
    ClearAssociations();
    m_options.Set(scoreclip::kBarPasteFlag, true);
    // With nReplace 0 the insert and replace choices stay as the last paste or the dialog left
    // them.
    if (nReplace != 0) {
        m_options.Set(PasteOptions::INSERT_NEW_BARS, false);
        m_options.flags[PasteOptions::REPLACE_EXISTING_BARS] = static_cast<std::uint8_t>(nReplace);
    }
    IPropertiesOwner* pApp = GetGlobalApp();
    if (m_bShowOptions && pApp && pApp->GetOptionBool(kOptionShowPasteOptions)) {
        CDialogPaste dialog(*this);
        // The dialog has written its choices into m_options by now, so PasteBars needs no result
        // from it. Cancel returns before the undo group is opened.
        if (dialog.DoModal() != IDOK)
            return;
    }
    PasteBars(pTarget, nBarIndex, pTransaction);
}

void ScoreClipboard::PasteBars(CSystemManager* pTarget, int nBarIndex, EditTransaction* pTransaction)
{
    CPart* pTargetPart = pTarget->GetPart();
    CScore* pTargetScore = scoreclip::ScoreOf(pTargetPart);
    if (pTransaction)
        pTransaction->Begin(kUndoPaste);
    // This is a copy, not a pointer, because the merge changes the target's table. It stays empty
    // when the target has no score or no table, and the templates are then not cut back.
    std::optional<InstrumentTemplateTable> templatesBefore;
    if (const InstrumentTemplateTable* pTable = pTargetScore ? pTargetScore->GetTemplateTable() : nullptr)
        templatesBefore = *pTable;
    if (pTargetScore)
        MergeInstrumentTemplates(pTargetScore, pTransaction);
    const int nOldStyles = pTargetScore ? MergeTextStyles(pTargetScore, pTransaction) : 0;

    ClearAssociations();
    m_usedTextStyles.clear();
    // The maps are lent to the options for this paste only: the copying translates styles through
    // one and notes the used ones in the other. Both pointers are reset at the end.
    m_options.textStyleMap = &m_textStyleMap;
    m_options.usedTextStyles = &m_usedTextStyles;
    m_pPart->CopyInto(pTarget, nBarIndex, pTransaction, *this, &m_options);

    // Which merged entries are needed is known only after the bars are copied. The cutting back
    // still runs inside the undo group, so one undo covers it together with the paste.
    if (pTargetScore) {
        if (templatesBefore)
            KeepUsedInstrumentTemplates(pTargetScore, pTargetPart, pTransaction, *templatesBefore);
        KeepUsedTextStyles(pTargetScore, pTargetPart, pTransaction, nOldStyles);
    }
    m_options.textStyleMap = nullptr;
    m_options.usedTextStyles = nullptr;
    if (pTransaction)
        pTransaction->End();
}

void ScoreClipboard::PasteObjects(CMeasure* pTarget, std::int32_t nPosition, EditTransaction* pTransaction,
                                  int nReplace)
{
    if (!m_pPart || !pTarget)
        return;
    ClearAssociations();
    // Unlike in Paste, the flag is written even when it is 0, so a replace chosen for an earlier
    // bar paste does not act on an object paste.
    m_options.flags[PasteOptions::REPLACE_EXISTING_BARS] = static_cast<std::uint8_t>(nReplace);
    m_options.Set(scoreclip::kBarPasteFlag, false);
    PasteObjectsAt(pTarget, nPosition, pTransaction);
}

void ScoreClipboard::PasteObjectsAt(CMeasure* pTarget, std::int32_t nPosition, EditTransaction* pTransaction)
{
    using namespace scoreclip;
    if (pTransaction)
        pTransaction->Begin(kUndoPaste);
    m_textStyleMap.clear();
    m_usedTextStyles.clear();
    m_options.textStyleMap = &m_textStyleMap;
    m_options.usedTextStyles = &m_usedTextStyles;

    // The anchor bar lands on the target measure: the target moves back one
    // bar for every clipboard bar before the anchor bar. Without enough
    // bars before it nothing is pasted (and nothing merged).
    const CSystemManager* pClipboard = m_pPart->GetManager();
    const Anchor anchor = FindAnchor(*pClipboard);
    CMeasure* pFirstTarget = anchor.bFound ? pTarget : nullptr;
    // An nBarOffset of 65536 means two steps back. If the staff begins sooner, the pointer becomes
    // null and the whole block below is skipped.
    for (std::int32_t n = anchor.nBarOffset; pFirstTarget && n >= kClipboardBarLength; n -= kClipboardBarLength)
        pFirstTarget = pFirstTarget->GetPreviousMeasure();

    CStaff* pTargetStaff = pFirstTarget ? pFirstTarget->GetStaff() : nullptr;
    CPart* pTargetPart = pTargetStaff ? pTargetStaff->GetPart() : nullptr;
    CScore* pTargetScore = ScoreOf(pTargetPart);
    if (pFirstTarget) {
        const int nOldStyles = pTargetScore ? MergeTextStyles(pTargetScore, pTransaction) : 0;
        // This shift moves the anchor chunk onto nPosition: position 16384 and an anchor at 4096
        // give 12288. It is negative when the target position lies before the anchor's.
        const std::int32_t nShift = nPosition - anchor.nPosition;
        const bool bReplace = m_options.Has(PasteOptions::REPLACE_EXISTING_BARS);
        const CMeasure* pClipboardRow = pClipboard->GetFirstMeasure(true);
        CMeasure* pTargetRow = pFirstTarget;
        // Clipboard and target staves are paired from the first row downward. The loop ends when
        // either side runs out, so surplus clipboard staves are not pasted.
        while (pClipboardRow && pTargetRow) {
            CStaff* pClipboardStaff = pClipboardRow->GetStaff();
            CStaff* pTargetRowStaff = pTargetRow->GetStaff();
            if (!pClipboardStaff || !pTargetRowStaff)
                break;
            // The room is made before this row is pasted; done afterwards, it would delete the new
            // chunks as well.
            if (bReplace)
                DeleteTargetSpan(pClipboardStaff, pTargetRow, pTransaction, nShift);
            // Each clipboard bar is pasted relative to the same target measure, with an offset
            // that grows by one bar length: a shift of 12288 gives bar 2 the offset 77824. The sum
            // is kept in 64 bits and clamped to the 32 bits that PasteInto is given.
            std::int64_t nOffset = nShift;
            for (int i = 0; i < pClipboardStaff->GetMeasureCount(); ++i, nOffset += kClipboardBarLength) {
                if (CMeasure* pMeasure = pClipboardStaff->GetMeasure(i)) {
                    const auto nClamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(
                        nOffset, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
                    pMeasure->PasteInto(pTargetRow, pTransaction, *this, &m_options, nClamped);
                }
            }
            const CSystem* pTargetBar = pTargetRow->GetSystem();
            pClipboardStaff->CopyInto(pTargetRowStaff, pTransaction, *this, &m_options, nullptr,
                                      pTargetBar ? pTargetBar->GetIndex() : 0, nShift, true);
            pClipboardRow = pClipboardRow->GetMeasureBelow(true);
            pTargetRow = pTargetRow->GetMeasureBelow(true);
        }
        if (pTargetScore)
            KeepUsedTextStyles(pTargetScore, pTargetPart, pTransaction, nOldStyles);
    }
    // This end is reached even when no anchor or target bar was found, so the pointers are reset
    // and the group opened above is closed in every case.
    m_options.textStyleMap = nullptr;
    m_options.usedTextStyles = nullptr;
    if (pTransaction)
        pTransaction->End();
}

} // namespace bv
