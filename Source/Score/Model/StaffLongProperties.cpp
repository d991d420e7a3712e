// A property change handed to every long element of a kind, the beam
// toggle of the selected stems and the event column layout, in their
// staff, manager and part forms.
#include "Score/Model/Staff.h"

#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/SystemManager.h"
#include "Score/Model/VoiceColumns.h"

namespace bv {

namespace longproperties {

// Every long element of the staff with the tag that is of type Data; a
// copy of the list, since a change may rebuild it.
template <class Data, class Visit>
void ForEachOfKind(const CStaff* pStaff, const char* tag, Visit visit)
{
    // The text tag is turned into a number once, so the loop compares integers and not strings.
    const std::uint32_t nTag = EnfTag(tag);
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(pStaff->GetLongChunks())) {
        // The tag picks the elements and the cast below confirms their type. An element with the
        // right tag but another class is passed over silently, so the visitor always gets a valid
        // reference.
        if (pData->GetTag() != nTag)
            continue;
        if (auto* pTyped = dynamic_cast<Data*>(pData))
            visit(*pTyped);
    }
}

// Hairpins and crescendo lines: kind 1 or 2, and the element's own.
void ChangeDynamicLines(const CStaff* pStaff, const char* tag, EditTransaction* pTransaction, int nBegin, int nEnd,
                        int nKind)
{
    // Any other kind ends the call before the list is walked, so a wrong value changes nothing.
    if (nKind != 1 && nKind != 2)
        return;
    // Crescendo lines and hairpins share this data class, so the cast alone could not tell them
    // apart; the tag does that.
    ForEachOfKind<CDynamicCommonChunkData>(pStaff, tag, [&](CDynamicCommonChunkData& data) {
        // With nKind 2 and elements of kinds 1, 2 and 2, the last two take the new begin and end
        // and the first keeps its own.
        if (data.GetKind() == nKind)
            data.ChangeBeginEndPermill(pTransaction, nBegin, nEnd);
    });
}

} // namespace longproperties

// --- staff forms -------------------------------------------------------------------------------------

void CStaff::ChangeAccelerandos(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    // The kind has no range check here, unlike the dynamic lines: it is only compared, so a kind
    // that no element has leaves the staff as it was.
    longproperties::ForEachOfKind<CAccelerandoChunkData>(this, "acc-", [&](CAccelerandoChunkData& data) {
        if (data.GetKind() == nKind)
            data.ChangeBeginEndValues(pTransaction, nBegin, nEnd);
    });
}

// Differs from the hairpin form only in the tag it hands on; the kind check and the change itself
// are shared.
void CStaff::ChangeCrescendos(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    longproperties::ChangeDynamicLines(this, "cre-", pTransaction, nBegin, nEnd, nKind);
}

void CStaff::ChangeHairpins(EditTransaction* pTransaction, int nBegin, int nEnd, int nKind)
{
    longproperties::ChangeDynamicLines(this, "dyn-", pTransaction, nBegin, nEnd, nKind);
}

void CStaff::ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond)
{
    // The second number serves as a flag: 0 becomes false, and any other value, such as 2 or -1,
    // becomes true. No kind or selection narrows the change, so it reaches every slur of the
    // staff.
    longproperties::ForEachOfKind<CSlurChunkData>(
        this, "slu-", [&](CSlurChunkData& data) { data.ChangeExtension(pTransaction, nFirst, nSecond != 0); });
}

void CStaff::ChangeTrills(EditTransaction* pTransaction, int nValue)
{
    longproperties::ForEachOfKind<CTrillChunkData>(
        this, "tri-", [&](CTrillChunkData& data) { data.ChangeValue(pTransaction, nValue); });
}

void CStaff::ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText)
{
    longproperties::ForEachOfKind<CTupletChunkData>(this, "tup-", [&](CTupletChunkData& data) {
        // The two counts are a filter, not new values. For 3 and 2, a 3:2 tuplet gets the text and
        // a 5:4 one is left alone; the matching ratio is passed back unchanged, so strText is the
        // only new value.
        if (data.GetActualCount() == nActual && data.GetNormalCount() == nNormal)
            data.ChangeRatio(pTransaction, nActual, nNormal, strText);
    });
}

// --- manager forms -----------------------------------------------------------------------------------

void CSystemManager::ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    // The manager takes the kind before the two values, while the staff takes it last. All three
    // are int, so the compiler would not notice a swap. The loop walks a copy of the staff list,
    // so its iterators stay valid even if m_staves changes meanwhile.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeAccelerandos(pTransaction, nBegin, nEnd, nKind);
}

void CSystemManager::ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeCrescendos(pTransaction, nBegin, nEnd, nKind);
}

void CSystemManager::ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeHairpins(pTransaction, nBegin, nEnd, nKind);
}

void CSystemManager::ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeSlurs(pTransaction, nFirst, nSecond);
}

void CSystemManager::ChangeTrills(EditTransaction* pTransaction, int nValue)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeTrills(pTransaction, nValue);
}

void CSystemManager::ChangeTupletTexts(EditTransaction* pTransaction, int nActual, int nNormal,
                                       const CString& strText)
{
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves))
        pStaff->ChangeTupletTexts(pTransaction, nActual, nNormal, strText);
}

void CSystemManager::ToggleBeamSelection(EditTransaction* pTransaction)
{
    const std::uint32_t tagStem = EnfTag("stem");
    const std::uint32_t tagTabStem = EnfTag("tstm");
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        // A staff with neither a selected stem nor a selected tab stem is skipped whole, including
        // the clean-up and refresh at the end of the loop.
        if (!pStaff->HasSelectedChunk(tagStem) && !pStaff->HasSelectedChunk(tagTabStem))
            continue;
        // This makes the toggle: unbeaming is tried first, and the stems are beamed only when it
        // returns false. The choice is made for each staff, so one call can unbeam one staff and
        // beam another.
        if (!pStaff->UnbeamSelectedStems(pTransaction)) {
            // Eight calls in all, voices 0 to 3 without grace and then the same four with it, so
            // each call handles a single voice and a single grace setting.
            for (bool bGrace : {false, true}) {
                for (int nVoice = 0; nVoice < 4; ++nVoice)
                    pStaff->BeamSelectedStems(pTransaction, nVoice, bGrace);
            }
        }
        // Both branches arrive here. The refresh comes last so that the long elements are updated
        // against the final beams, not those that are about to be removed.
        pStaff->RemoveSingleStemBeams(pTransaction);
        pStaff->RefreshLongChunks(pTransaction);
    }
}

void CSystemManager::LayOutEventColumns()
{
    const std::uint32_t tagVert = EnfTag("vert");
    for (CStaff* pStaff : m_staves) {
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
            CMeasure* pMeasure = pStaff->GetMeasure(m);
            if (!pMeasure)
                continue;
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                // The static cast has no run-time check and relies on the tag alone, so a chunk
                // tagged "vert" must be a CVerticalEventChunk.
                if (pChunk->GetTag() == tagVert)
                    VoiceColumnSolver::Run(*static_cast<CVerticalEventChunk*>(pChunk));
            }
        }
    }
}

// --- part forms --------------------------------------------------------------------------------------

void CPart::ChangeAccelerandos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    // A part without a manager ignores the call. The arguments already stand in the manager's
    // order; the swap happens one level down.
    if (m_pManager)
        m_pManager->ChangeAccelerandos(pTransaction, nKind, nBegin, nEnd);
}

void CPart::ChangeCrescendos(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    if (m_pManager)
        m_pManager->ChangeCrescendos(pTransaction, nKind, nBegin, nEnd);
}

void CPart::ChangeHairpins(EditTransaction* pTransaction, int nKind, int nBegin, int nEnd)
{
    if (m_pManager)
        m_pManager->ChangeHairpins(pTransaction, nKind, nBegin, nEnd);
}

void CPart::ChangeSlurs(EditTransaction* pTransaction, int nFirst, int nSecond)
{
    if (m_pManager)
        m_pManager->ChangeSlurs(pTransaction, nFirst, nSecond);
}

void CPart::ChangeTrills(EditTransaction* pTransaction, int nValue)
{
    if (m_pManager)
        m_pManager->ChangeTrills(pTransaction, nValue);
}

void CPart::ToggleBeamSelection(EditTransaction* pTransaction)
{
    if (!m_pManager)
        return;
    m_pManager->ToggleBeamSelection(pTransaction);
    // The selection is cleared only after the toggle, which reads it to find its stems. The
    // manager's own form leaves the selection in place.
    m_pManager->ClearSelection();
}

} // namespace bv
