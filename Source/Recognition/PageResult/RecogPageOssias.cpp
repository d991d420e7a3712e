// The page result's ossia staves: short staves the ossia search found above
// a stave, each a staff of its own shown in its system.
#include "Recognition/PageResult/RecogPageResult.h"

#include "Recognition/PageStructure/StaveList.h"
#include "Score/Chunks/OssiaChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace {

// Limits a coordinate to what the 16-bit page rectangle holds, so that a large value stops at the
// limit and does not wrap.
std::int16_t OssiaClip16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

COssiaChunkData* CRecogPageResult::AddOssia(const StaveRecord& record, int nNumber, int nSlot)
{
    if (!m_pPart)
        return nullptr;
    // 1. The bars and the stave's measures at the record's ends.
    Placement start;
    Placement end;
    // Both ends must fall into bars before anything is changed. On failure the page's stave count
    // is therefore untouched, which is how AddOssias recognises a record it has to pass over.
    if (!Place(nSlot, ToUnits(record.w[kSwLeft]), start) || !Place(nSlot, ToUnits(record.w[kSwRight]), end))
        return nullptr;
    PageSystem* pSystem = CurrentSystem(nSlot);
    const int nSaved = m_cursorMeasure[nSlot];
    int nIndex = nSaved;
    const int nCount = static_cast<int>(pSystem->staves.size());
    // Passes ossias that already stand at the cursor, so the new entry comes after them and
    // directly before its stave.
    while (nIndex < nCount && pSystem->staves[static_cast<std::size_t>(nIndex)]->ossia)
        ++nIndex;

    // 2. The ossia's geometry entry above the stave.
    const std::int32_t* pFirst = record.FirstSample();
    const int L = SampleLineCount(pFirst);
    const std::int32_t nTop = pFirst[2];
    // Line positions start at word 2 of a sample, so five lines end at word 6. Without lines, top
    // and bottom are the same word.
    const std::int32_t nBottom = L > 0 ? pFirst[2 + L - 1] : pFirst[2];
    PageStave stave;
    stave.rect = {OssiaClip16(pFirst[0]), OssiaClip16(nTop), OssiaClip16(record.LastSample()[0]), OssiaClip16(nBottom)};
    // Takes the number of the entry it is inserted before; nNumber serves only when there is none.
    // AddOssias numbers the entries afresh as it walks on.
    stave.number = nIndex < nCount ? pSystem->staves[static_cast<std::size_t>(nIndex)]->number : nNumber;
    stave.ossia = 1;
    stave.lineCount = L;
    stave.lineSpacing = record.w[kSwSpacing];
    pSystem->InsertStave(nIndex, stave);

    // 3. The ossia staff directly above the start measure's staff.
    CSystemManager* pManager = m_pPart->GetManager();
    CStaff* pStaff = pManager->CreateStaff(NewId(), OSSIA_ABOVE, start.measure->GetStaff()->GetIndex());
    const int nStaff = pStaff->GetIndex();
    // The staff belongs to the whole part, so each of the part's bars gets a measure for it, those
    // of earlier pages included.
    for (CSystem* pBar : pManager->GetSystems())
        NewMeasure(pBar, nStaff);

    // 4. Shown in every bar of the system.
    const std::int32_t nSpace = ToUnits(stave.rect.bottom - stave.rect.top) / 4;
    if (CMeasure* pMeasure = start.bar->GetMeasure(nStaff))
        pMeasure->ApplyHidden(false);
    CSystem* pFirstBar = FirstBarOfSlot(nSlot);
    for (CSystem* pBar = pFirstBar; pBar; pBar = pBar->GetNext()) {
        // The walk ends at the bar that opens the next system. The first bar opens a system as
        // well and is exempted, or the loop would stop before doing anything.
        if (pBar != pFirstBar && IsFirstBarOfSystem(pBar))
            break;
        if (CMeasure* pMeasure = pBar->GetMeasure(nStaff)) {
            pMeasure->ApplyHidden(false);
            pMeasure->SetParam(MEASUREPARAM_STAFF_SPACE, nSpace);
        }
    }

    // 5. The range shown.
    CMeasure* pBegin = start.bar->GetMeasure(nStaff);
    CMeasure* pEnd = end.bar->GetMeasure(nStaff);
    COssiaChunkData* pOssia = nullptr;
    if (pBegin && pEnd) {
        // The offsets found by Place are turned into positions again, since start.position and
        // end.position were worked out for the stave's own measures and not for the ossia's.
        pOssia = InsertOssia(m_pTransaction.get(), pBegin, MeasurePosition(pBegin, start.offset), pEnd,
                             MeasurePosition(pEnd, end.offset));
    }

    // 6.
    m_cursorMeasure[nSlot] = nSaved;
    return pOssia;
}

// Walks the page's staves and the records side by side, with k as the record of the current entry.
// The systems must already have been added. It uses cursor slot 3 and resets it at the end.
void CRecogPageResult::AddOssias(const StaveList& staves)
{
    if (!m_pSystems)
        return;
    const int nCount = std::clamp(staves.count, 0, kMaxStaves);
    ResetCursor(3);
    int k = 0;
    while (StepSystem(3, kCursorNext)) {
        while (StepMeasure(3, kCursorNext)) {
            while (k < nCount && staves.records[k].w[kSwOssia] != 0) {
                const int nBefore = CurrentStaveCount(3);
                AddOssia(staves.records[k], k, 3);
                // The count has grown, so the cursor stands on the ossia, which takes number k
                // below. With an ossia in record 0 and its stave in record 1, this step numbers
                // the ossia 0 and the next step the stave 1.
                if (CurrentStaveCount(3) != nBefore)
                    break;
                // An ossia outside every bar: its record is passed over.
                ++k;
            }
            if (PageStave* pStave = CurrentMeasure(3))
                pStave->number = k;
            ++k;
        }
    }
    ResetCursor(3);
    // The ossias are now entries between the staves, so the gaps set by AddSystems have to be
    // shared out again.
    SetVerticalSpacing();
}

} // namespace bv
