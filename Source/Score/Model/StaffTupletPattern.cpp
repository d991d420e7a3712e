// Tuplets by rhythm pattern: runs of a voice whose rhythm codes match a
// pattern become tuplets.
#include "IO/RhythmCodes.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace tupletpattern {

// How a run must be beamed to become a tuplet: by one beam that covers just the run, by one beam
// that reaches beyond it, with at least one chunk beamed, or with no chunk beamed.
enum BeamTest : int { kOneBeamExactly = 0, kOneBeamNotExactly = 1, kSomeBeamed = 2, kNoneBeamed = 3 };

// The run must not be empty, because the one-beam modes read its first and last chunk. A mode
// outside the enum sets no condition and passes.
bool PassesBeamTest(const std::vector<CDurationChunk*>& run, int nMode)
{
    switch (nMode) {
    case kOneBeamExactly:
    case kOneBeamNotExactly: {
        const CLongChunkData* pBeam = run.front()->GetBeam();
        if (!pBeam)
            return false;
        for (const CDurationChunk* pChunk : run) {
            if (pChunk->GetBeam() != pBeam)
                return false;
        }
        // All chunks share the beam by now, so it covers just the run when its first and last
        // members are the run's two ends.
        const bool bExact = pBeam->GetFirstMember() == run.front() && pBeam->GetLastMember() == run.back();
        return nMode == kOneBeamExactly ? bExact : !bExact;
    }
    case kSomeBeamed:
        return std::any_of(run.begin(), run.end(), [](const CDurationChunk* p) { return p->GetBeam() != nullptr; });
    case kNoneBeamed:
        return std::none_of(run.begin(), run.end(), [](const CDurationChunk* p) { return p->GetBeam() != nullptr; });
    default:
        return true;
    }
}

// The chunk already stands in a tuplet of the voice (or of every voice).
bool InTupletOfVoice(const CDurationChunk* pChunk, int nVoice)
{
    // GetTuplet is asked for index 0, 1, 2 and so on until it returns null, so nested tuplets are
    // all looked at.
    for (int i = 0; const ITupletRatio* pTuplet = pChunk->GetTuplet(i); ++i) {
        const auto* pData = dynamic_cast<const CLongChunkData*>(pTuplet);
        if (pData && (pData->GetVoice() == nVoice || pData->GetVoice() == -1))
            return true;
    }
    return false;
}

// A chunk without a vertical event counts as position 0.
std::int32_t EventPosition(const CDurationChunk* pChunk)
{
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    return pEvent ? pEvent->GetPosition() : 0;
}

CMeasure* EventMeasure(const CDurationChunk* pChunk)
{
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    return pEvent ? pEvent->GetMeasure() : nullptr;
}

} // namespace tupletpattern

// Works on one voice of one measure: the voice's chunks are gathered in order with a string of
// their rhythm codes, the pattern is searched in that string, and each match that passes the tests
// gets a tuplet. An empty pattern is turned away because it has no length to step by.
void ApplyTupletPatternToMeasure(const TupletPatternSearch& search, CMeasure* pMeasure, int nVoice)
{
    const int nPatternLength = search.pattern.GetLength();
    if (!pMeasure || nPatternLength == 0 || nVoice < 0 || nVoice >= kVoiceSlots)
        return;
    std::vector<CDurationChunk*> chunks;
    CString codes;
    const std::uint32_t tagVert = EnfTag("vert");
    const std::uint32_t tagRest = EnfTag("rest");
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk->GetTag() != tagVert)
            continue;
        CDurationChunk* pVoice = static_cast<CVerticalEventChunk*>(pChunk)->GetVoiceChunk(nVoice);
        if (!pVoice)
            continue;
        // The list and the code string grow together, which is what lets a place in the string be
        // turned back into a chunk index below.
        chunks.push_back(pVoice);
        AppendRhythmCodeFor(codes, pVoice->GetTag() == tagRest, pVoice->GetDurationKind(), pVoice->GetDots());
    }
    if (chunks.empty())
        return;
    const int nCount = static_cast<int>(chunks.size());
    // The loop has no step of its own: each path through the body must move b forward, or the same
    // match would be found again without end.
    for (int b = codes.Find(search.pattern, 0); b >= 0; b = codes.Find(search.pattern, b)) {
        // Each chunk counts as two characters of the string. A match at 6 with a pattern of length
        // 6 gives c = 3 and e = 6, which is chunks 3 to 5. The clamps keep at least one chunk in
        // the run, so front() and back() are valid.
        const int c = std::clamp(b / 2, 0, nCount - 1);
        const int e = std::clamp(c + nPatternLength / 2, c + 1, nCount);
        const std::vector<CDurationChunk*> run(chunks.begin() + c, chunks.begin() + e);
        if (tupletpattern::InTupletOfVoice(run.front(), nVoice) ||
            !tupletpattern::PassesBeamTest(run, search.mode)) {
            b += 1;
            continue;
        }
        // The anchors go one position before the first event and one after the last, so the two
        // ends enclose the run.
        CLongChunkData* pData = CreateAnchoredLongChunk(
            search.transaction, EnfTag("tup-"), tupletpattern::EventMeasure(run.front()),
            tupletpattern::EventPosition(run.front()) - 1, tupletpattern::EventMeasure(run.back()),
            tupletpattern::EventPosition(run.back()) + 1);
        if (auto* pTuplet = dynamic_cast<CTupletChunkData*>(pData)) {
            pTuplet->ChangeRatio(search.transaction, search.actual, search.normal, search.text);
            pTuplet->ChangeVoice(search.transaction, nVoice);
        }
        // The search goes on behind the whole match, so the chunks just used do not start another
        // tuplet.
        b += nPatternLength;
    }
}

// Measures and voices are searched one at a time, so a match cannot run over a bar line or mix
// voices. Relinking and refreshing wait until all tuplets of the staff exist.
void CStaff::ApplyTupletPattern(const TupletPatternSearch& search)
{
    for (int m = 0; m < GetMeasureCount(); ++m) {
        CMeasure* pMeasure = GetMeasure(m);
        for (int nVoice = 0; pMeasure && nVoice < kVoiceSlots; ++nVoice)
            ApplyTupletPatternToMeasure(search, pMeasure, nVoice);
    }
    RelinkLongChunks();
    Refresh();
}

void CSystemManager::ApplyTupletPattern(const TupletPatternSearch& search)
{
    // The loop runs over a copy of the staff list, so a change to m_staves during the edits cannot
    // upset the iteration.
    for (CStaff* pStaff : std::vector<CStaff*>(m_staves)) {
        if (pStaff)
            pStaff->ApplyTupletPattern(search);
    }
}

void CPart::ApplyTupletPattern(const TupletPatternSearch& search)
{
    if (m_pManager)
        m_pManager->ApplyTupletPattern(search);
}

} // namespace bv
