// What a measure gathers for a selection, measures of its texts and its
// text-style passes, with their forms for a bar, a part and the score.
#include "Score/Model/Measure.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>

namespace bv {

namespace measuretexts {

// Gathers a measure's objects into selections, measures its texts and hands text-style passes down
// the score. CollectSelected falls back on CollectAll when the whole measure is selected, and
// MeasureTexts renews the lyric line count before it measures. A style pass called on the score
// goes to each part's manager, from there to the bars and on to their measures, where a helper
// does the work with the same transaction and style.
const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagText = EnfTag("text");
const std::uint32_t kTagFingering = EnfTag("fing");

CVerticalEventChunk* AsEvent(CMeasureChunk* pChunk)
{
    // The tag is compared first, so the dynamic cast is tried just for event chunks; null tells
    // the callers to treat the chunk as something else.
    return pChunk->GetTag() == kTagVert ? dynamic_cast<CVerticalEventChunk*>(pChunk) : nullptr;
}

} // namespace measuretexts

// The list gets a fixed order: the time signature, the chunks in list order, then the measure
// itself. An event is not added; its occupied voice slots stand in for it.
void CMeasure::CollectAll(std::vector<CScoreObject*>& selection) const
{
    if (CTimeSignatureChunk* pSignature = GetTimeSignature())
        selection.push_back(pSignature);
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = measuretexts::AsEvent(pChunk);
        if (!pEvent) {
            selection.push_back(pChunk);
            continue;
        }
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            if (CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot))
                selection.push_back(pVoice);
        }
    }
    // The list holds non-const pointers, so this const method has to cast its own constness away.
    selection.push_back(const_cast<CMeasure*>(this));
}

// A partly selected measure adds its selected objects but not itself; the measure enters the list
// through CollectAll.
void CMeasure::CollectSelected(std::vector<CScoreObject*>& selection) const
{
    if (IsWholeSelected()) {
        CollectAll(selection);
        return;
    }
    if (CTimeSignatureChunk* pSignature = GetTimeSignature(); pSignature && pSignature->IsSelected())
        selection.push_back(pSignature);
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = measuretexts::AsEvent(pChunk);
        if (!pEvent) {
            if (pChunk->IsSelected())
                selection.push_back(pChunk);
            continue;
        }
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            if (pVoice && pVoice->IsSelected())
                selection.push_back(pVoice);
        }
    }
}

void CMeasure::UpdateLyricLineCount()
{
    // Counting from zero lets the stored number fall again when lyrics go: events with 2, 0 and 3
    // lines give 3, and a measure without events gives 0.
    std::int32_t nLines = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (const CVerticalEventChunk* pEvent = measuretexts::AsEvent(pChunk))
            nLines = std::max<std::int32_t>(nLines, pEvent->GetLyricCount());
    }
    m_nLyricLines = nLines;
}

void CMeasure::MeasureTexts(ScoreDrawContext& context)
{
    UpdateLyricLineCount();
    for (CMeasureChunk* pChunk : m_chunks) {
        const std::uint32_t tag = pChunk->GetTag();
        // Both tags are measured the same way; a chunk that turns out to be no CTextChunk is
        // skipped.
        if (tag == measuretexts::kTagText || tag == measuretexts::kTagFingering) {
            if (auto* pText = dynamic_cast<CTextChunk*>(pChunk))
                pText->MeasureText(context);
        } else if (CVerticalEventChunk* pEvent = measuretexts::AsEvent(pChunk)) {
            pEvent->MeasureLyricWidths(context);
        }
    }
}

void CMeasure::ChangeTexts(EditTransaction* pTransaction, int nStyle)
{
    ResetTextStyleInMeasure(this, pTransaction, nStyle);
}

void CMeasure::ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle)
{
    ApplyTextStyleToSelection(this, pTransaction, nStyle);
}

void CSystem::ChangeTexts(EditTransaction* pTransaction, int nStyle)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ChangeTexts(pTransaction, nStyle);
    }
}

void CSystem::ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ChangeSelectedTexts(pTransaction, nStyle);
    }
}

void CSystemManager::ChangeTexts(EditTransaction* pTransaction, int nStyle)
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->ChangeTexts(pTransaction, nStyle);
    }
}

void CSystemManager::ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle)
{
    for (CSystem* pBar : m_bars) {
        if (pBar)
            pBar->ChangeSelectedTexts(pTransaction, nStyle);
    }
}

void CScore::ChangeTexts(EditTransaction* pTransaction, int nStyle)
{
    // A part without a manager is skipped, as are null bars and null measures further down.
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->ChangeTexts(pTransaction, nStyle);
    }
}

void CScore::ChangeSelectedTexts(EditTransaction* pTransaction, int nStyle)
{
    for (CPart* pPart : m_parts) {
        if (CSystemManager* pManager = pPart->GetManager())
            pManager->ChangeSelectedTexts(pTransaction, nStyle);
    }
}

} // namespace bv
