/*
 * Gives a dynamic symbol its volume, text and width, and keeps the lists of measures and vertical
 * events that point at it. The volume starts from an application option or the kind's table value,
 * and a change of volume queues the MIDI measures of the listed measures. Links run both ways, so
 * the destructor has to clear the far side of each one. Edits go through a recording transaction
 * as operations, or straight to the setters without one.
 */
#include "Score/Chunks/DynaSymbolChunk.h"

#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/SymbolValueOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Properties.h"
#include "Score/Model/System.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace bv {

namespace dynasymbol {

// Width by kind; 0 keeps the width the symbol has (kinds 0 to 2, 11, 12).
constexpr int kWidths[CDynaSymbolChunk::kKindCount] = {0, 0, 0, 3, 2, 1, 3, 3, 1, 2, 2, 0, 0, 4, 3, 2};
// Indexed by kind: kind 3 gives 40 and kind 10 gives 110, in steps of 10. Kinds 11 and 12 share
// kind 10's value, and kinds 13 to 15 are outside the series.
constexpr int kVolumes[CDynaSymbolChunk::kKindCount] = {0,   0,   0,   40,  50, 60,  70, 80,
                                                        90,  100, 110, 110, 110, 30, 120, 75};
// Several kinds share tool 16513 (0 to 2, 8, 11 and 12), so a tool id cannot be turned back into a
// kind with this table.
constexpr int kKindTools[CDynaSymbolChunk::kKindCount] = {16513, 16513, 16513, 16508, 16509, 16510, 16511, 16512,
                                                          16513, 16514, 16515, 16513, 16513, 16554, 16555, 16558};
constexpr int kFirstLetterTool = 16508;
constexpr int kLastLetterTool = 16515;

// A measure that is null or has no system gets the largest int, which sorts it behind every placed
// measure.
int BarIndexOf(const CMeasure* pMeasure)
{
    return pMeasure && pMeasure->GetSystem() ? pMeasure->GetSystem()->GetIndex() : std::numeric_limits<int>::max();
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Null measures and measures without a MIDI measure are skipped, so callers can pass their list
// entries unchecked.
void QueueMidiMeasure(const CMeasure* pMeasure)
{
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        CMidiMeasure::QueueUpdate(pMidiMeasure, false);
}

} // namespace dynasymbol

CDynaSymbolChunk::CDynaSymbolChunk(std::uint32_t id, int nKind)
    : CSimpleMeasureChunk(id, EnfTag("dyns"), kDefaultPitch, std::clamp(nKind, 0, kKindCount - 1))
{
    IPropertiesOwner* pApp = GetGlobalApp();
    // Uses the stored, clamped kind: kind 3 reads option 1034. A negative result means there is no
    // option and kind 3 falls back to 40, while an option of 0 is a real volume and is kept.
    const int nOption = pApp ? pApp->GetOptionInt(kFirstVolumeOption + m_nKind) : -1;
    m_nVolume = nOption >= 0 ? nOption : DefaultVolume(m_nKind);
    UpdateWidth();
}

CDynaSymbolChunk::~CDynaSymbolChunk()
{
    // The lists are copied and emptied first, so a measure that calls RemoveMeasure while its link
    // is cleared cannot disturb the loops below.
    const std::vector<CMeasure*> starting = m_starting;
    const std::vector<CMeasure*> ending = m_ending;
    m_starting.clear();
    m_ending.clear();
    for (CMeasure* pMeasure : starting) {
        // A measure that already names another symbol keeps it; only links to this one are
        // cleared.
        if (pMeasure->GetDynamicChunk() == this)
            pMeasure->SetDynamicChunk(nullptr);
    }
    for (CMeasure* pMeasure : ending) {
        if (pMeasure->GetEndDynamicChunk() == this)
            pMeasure->SetEndDynamicChunk(nullptr);
    }
    // An event normally takes itself off the list when told; one that does
    // not is taken off here, so the loop always ends.
    while (!m_events.empty()) {
        CChunk* pEvent = m_events.back();
        if (auto* pHolder = dynamic_cast<IDynamicInForce*>(pEvent))
            pHolder->SetDynamic(nullptr);
        // Does nothing when the event has already taken itself off in SetDynamic.
        RemoveVerticalEvent(pEvent);
    }
}

int CDynaSymbolChunk::DefaultVolume(int nKind)
{
    return nKind >= 0 && nKind < kKindCount ? dynasymbol::kVolumes[nKind] : 0;
}

void CDynaSymbolChunk::Read(EnfStreamReader& reader)
{
    CSimpleMeasureChunk::Read(reader);
    // Volume, then text, after the base fields: the same order as WriteBody. Changing one side
    // alone shifts everything that is read afterwards.
    m_nVolume = reader.ReadU16();
    reader.ReadString(m_strName);
}

void CDynaSymbolChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CSimpleMeasureChunk::WriteBody(writer, bSelectionOnly);
    // The field has 16 bits, so a volume must lie in 0 to 65535 to come back unchanged.
    writer.WriteU16(static_cast<std::uint16_t>(m_nVolume));
    writer.WriteString(m_strName);
}

void CDynaSymbolChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    if (IsSelected())
        nState |= kDrawSelected;
    // Must be matched by the PopColors(1) at the end, so do not return between the two.
    context.PushObjectColors(nState, GetVoice(), 0);
    if (!m_strName.IsEmpty())
        context.DrawDynamicSymbolText(rect.value, m_nPitch, m_strName);
    else if (m_nKind >= 3 && m_nKind < kKindCount)
        context.DrawDynamicSymbol(rect.value, m_nPitch, m_nKind);
    context.PopColors(1);
}

bool CDynaSymbolChunk::Delete(EditTransaction* pTransaction)
{
    // A symbol outside a measure cannot be deleted. With a recording transaction the changes come
    // before the deletion, because undo runs backwards: it first restores the symbol and then puts
    // the old values on it. Pitch and volume are "changed" to their present values just to get
    // them recorded.
    if (!m_pMeasure)
        return false;
    if (!dynasymbol::IsRecording(pTransaction))
        return CSimpleMeasureChunk::Delete(pTransaction);
    pTransaction->Begin(kUndoDeleteSymbol);
    ChangePitch(pTransaction, m_nPitch);
    ChangeVisibility(pTransaction, false);
    ChangeVolume(pTransaction, m_nVolume);
    ChangeUncommonName(pTransaction, CString());
    // After this only locals are used, since the symbol may be gone. The group is closed whether
    // or not the deletion worked.
    const bool bDone = pTransaction->Perform(new COpSimpleMeasureChunkDel(this));
    pTransaction->End();
    return bDone;
}

bool CDynaSymbolChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    // Select and properties modes accept the symbol whatever the tool. Delete and insert modes
    // also look at the tool id: 0, 16508 to 16515, or one of the three single ids below.
    if (bForce || (nEditFlags & (kToolModeSelect | kToolModeProperties)))
        return true;
    if (!(nEditFlags & (kToolModeDelete | kToolModeInsert)))
        return false;
    return nToolId == 0 || (nToolId >= dynasymbol::kFirstLetterTool && nToolId <= dynasymbol::kLastLetterTool) ||
           nToolId == 16550 || nToolId == 16551 || nToolId == 16554;
}

int CDynaSymbolChunk::GetKindTool(const ChunkHitRect*)
{
    return m_nKind < kKindCount ? dynasymbol::kKindTools[m_nKind] : 0;
}

void CDynaSymbolChunk::SetUncommonName(const CString& strName)
{
    m_strName = strName;
    UpdateWidth();
}

CString CDynaSymbolChunk::GetUncommonName() const
{
    return m_strName;
}

void CDynaSymbolChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                 CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    // Added in 64 bits and then clamped, so a large offset stops at the end of the range:
    // 2147483000 + 1000 gives 2147483647 and does not wrap.
    const std::int64_t nPosition = std::clamp<std::int64_t>(std::int64_t(m_nPosition) + nOffset, INT32_MIN, INT32_MAX);
    CDynaSymbolChunk* pCopy = InsertDynamicSymbol(pTransaction, pTarget, m_nKind, static_cast<std::int32_t>(nPosition));
    if (!pCopy)
        return;
    // Registered under the source's id, so that whatever is pasted with it can find the copy.
    associations.Register(GetId(), pCopy);
    pCopy->ChangePitch(pTransaction, m_nPitch);
    pCopy->ChangeUncommonName(pTransaction, m_strName);
    // Needed because a new symbol starts with its option's volume, not with the source's.
    pCopy->ChangeVolume(pTransaction, m_nVolume);
}

// Text takes precedence: kind 4 with a five-byte text is 5 wide, and 2 again once the text is
// cleared. Call it after each change of the text, as SetUncommonName does.
void CDynaSymbolChunk::UpdateWidth()
{
    if (!m_strName.IsEmpty()) {
        m_nWidth = m_strName.GetLength();
        return;
    }
    const int nWidth = m_nKind < kKindCount ? dynasymbol::kWidths[m_nKind] : 0;
    if (nWidth != 0)
        m_nWidth = nWidth;
}

void CDynaSymbolChunk::SetVolume(int nVolume)
{
    m_nVolume = nVolume;
    for (const CMeasure* pMeasure : m_starting)
        dynasymbol::QueueMidiMeasure(pMeasure);
    for (const CMeasure* pMeasure : m_ending)
        dynasymbol::QueueMidiMeasure(pMeasure);
}

void CDynaSymbolChunk::ChangeVolume(EditTransaction* pTransaction, int nVolume)
{
    if (!dynasymbol::IsRecording(pTransaction)) {
        SetVolume(nVolume);
        return;
    }
    // Delete calls this inside its own group, so these groups can be nested.
    pTransaction->Begin(kUndoDynamicSymbolProperties);
    pTransaction->Perform(new COpDynamicsSymbolVolume(this, nVolume));
    pTransaction->End();
}

void CDynaSymbolChunk::AddMeasure(CMeasure* pMeasure, int nRole)
{
    if (!pMeasure)
        return;
    // Every role other than 0 counts as the end role. Null and repeated measures are ignored, so a
    // measure is listed once per role.
    std::vector<CMeasure*>& list = nRole == 0 ? m_starting : m_ending;
    if (std::find(list.begin(), list.end(), pMeasure) != list.end())
        return;
    // Measures mostly arrive in bar order: only an earlier one needs a sort.
    const bool bInOrder = list.empty() || dynasymbol::BarIndexOf(list.back()) <= dynasymbol::BarIndexOf(pMeasure);
    list.push_back(pMeasure);
    if (!bInOrder)
        SortLists();
}

void CDynaSymbolChunk::RemoveMeasure(CMeasure* pMeasure, int nRole)
{
    // A measure that is not listed is no error; the destructor relies on this after emptying the
    // lists.
    std::vector<CMeasure*>& list = nRole == 0 ? m_starting : m_ending;
    // Removing keeps the order.
    list.erase(std::remove(list.begin(), list.end(), pMeasure), list.end());
}

void CDynaSymbolChunk::AddVerticalEvent(CChunk* pEvent)
{
    if (pEvent && std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        m_events.push_back(pEvent);
}

void CDynaSymbolChunk::RemoveVerticalEvent(CChunk* pEvent)
{
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
}

void CDynaSymbolChunk::SortLists()
{
    // Each bar index is looked up once (a lookup walks the part's bars).
    auto sortByBar = [](std::vector<CMeasure*>& list) {
        std::vector<std::pair<int, CMeasure*>> keyed;
        keyed.reserve(list.size());
        for (CMeasure* pMeasure : list)
            keyed.emplace_back(dynasymbol::BarIndexOf(pMeasure), pMeasure);
        // The sort is stable, so measures with equal bar indexes, such as those without a system,
        // stay in the order they were added.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            list[i] = keyed[i].second;
    };
    sortByBar(m_starting);
    sortByBar(m_ending);
}

CDynaSymbolChunk* InsertDynamicSymbol(EditTransaction* pTransaction, CMeasure* pMeasure, int nKind,
                                      std::int32_t nPosition)
{
    // The general insert function returns a base pointer; a failed insert or another class comes
    // out as null.
    return dynamic_cast<CDynaSymbolChunk*>(
        InsertSimpleMeasureChunk(pTransaction, pMeasure, EnfTag("dyns"), nKind, nPosition));
}

} // namespace bv
