// The note a recognised curve (a tie or slur end) belongs to: the nearest
// chord note of the measure, and of its neighbours when asked; a second
// curve landing on the same note shares the stem's notes with it.
#include "Score/Model/Measure.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/MeasureEventList.h"

#include <climits>
#include <cstddef>

namespace bv {

namespace nearestnote {

struct Found
{
    CNoteChunk* note = nullptr;
    std::int64_t distance = INT_MAX;

    // A strictly nearer note replaces the one found so far.
    void Offer(CNoteChunk* pNote, std::int64_t nDistance)
    {
        if (pNote && nDistance < distance) {
            note = pNote;
            distance = nDistance;
        }
    }
};

// Of the notes of the best note's stem, the pair (r before s) and the
// assignment of the curve and the competitor to them whose distances sum
// least; only pairs both curves hit count. The curve's side of the choice,
// or the best note unchanged when no pair qualifies.
Found ShareStem(const Found& best, const RecognisedCurve& curve, const RecognisedCurve& competitor, int nSide)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(best.note->GetStem());
    if (!pStem)
        return best;
    const std::vector<CNoteChunk*>& notes = pStem->GetNotes();
    Found chosen = best;
    bool bAny = false;
    std::int64_t nLeastSum = 0;
    auto consider = [&](CNoteChunk* pOwn, CNoteChunk* pOther) {
        std::int64_t nOwn = 0;
        std::int64_t nOther = 0;
        if (!pOwn->HitTest(curve, nSide, nOwn) || !pOther->HitTest(competitor, nSide, nOther))
            return;
        if (!bAny || nOwn + nOther < nLeastSum) {
            bAny = true;
            nLeastSum = nOwn + nOther;
            chosen.note = pOwn;
            chosen.distance = nOwn;
        }
    };
    for (std::size_t r = 0; r < notes.size(); ++r) {
        for (std::size_t s = r + 1; s < notes.size(); ++s) {
            consider(notes[r], notes[s]);
            consider(notes[s], notes[r]);
        }
    }
    return chosen;
}

} // namespace nearestnote

CNoteChunk* CMeasure::FindNearestNote(const RecognisedCurve& curve, int nSide, bool bSearchNeighbours,
                                      std::int64_t& nDistance, const std::vector<RecognisedCurve>& competitors) const
{
    nearestnote::Found best;
    if (bSearchNeighbours) {
        for (const CMeasure* pNeighbour : {GetNextMeasure(), GetPreviousMeasure()}) {
            if (!pNeighbour)
                continue;
            std::int64_t d = INT_MAX;
            CNoteChunk* pNote = pNeighbour->FindNearestNote(curve, nSide, false, d, {});
            best.Offer(pNote, d);
        }
    }
    for (const CVerticalEventChunk* pEvent : measureevents::Events(this)) {
        std::int64_t d = INT_MAX;
        CNoteChunk* pNote = pEvent->FindNearestNote(curve, nSide, d);
        best.Offer(pNote, d);
    }
    if (best.note && !competitors.empty()) {
        const RecognisedCurve* pRival = nullptr;
        int nRivals = 0;
        for (const RecognisedCurve& competitor : competitors) {
            std::int64_t d = INT_MAX;
            if (FindNearestNote(competitor, nSide, true, d, {}) == best.note) {
                pRival = &competitor;
                ++nRivals;
            }
        }
        if (nRivals == 1)
            best = nearestnote::ShareStem(best, curve, *pRival, nSide);
    }
    nDistance = best.distance;
    return best.note;
}

} // namespace bv
