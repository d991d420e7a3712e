/*
 * Decides in which order the chunks in an event's voice slots should stand so that the voices
 * carry on from a reference: the previous main event with the notes still sounding, or for a grace
 * event the one after it. ChooseVoiceOrder builds that reference as a CVoicesStruct, walks the
 * orders of the slots, drops those FitsAt refuses and keeps the cheapest by CostOf. DefaultOrder,
 * highest chunk first, is both the fallback and the baseline for the cost. An order lists for each
 * position the slot whose chunk goes there; the event itself is not changed.
 */
#include "Score/Model/VoiceArranger.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>

namespace bv {

namespace voicearranger {

const std::uint32_t kTagStem = EnfTag("stem");
// Far above a compared position: at rank 3 with opposite stems that costs 1 + 10 * (32 * 1000 +
// 999) = 329991. So the orders that set the most chunks against reference entries win first.
constexpr std::int64_t kMissingVoice = 10000000;
// Stays under the 1000 that one step of stem direction weighs in CostOf, so at a single position
// pitch distance cannot outweigh direction.
constexpr std::int64_t kGapCap = 999;

int StemDirection(const CDurationChunk* pChunk)
{
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    if (pChunk->GetTag() != kTagStem || pChunk->GetDurationKind() < 3 || (pEvent && pEvent->GetGraceKind() != 0))
        return 0;
    return pChunk->IsStemDown() ? 1 : -1;
}

// The squared distance between two pitch spans, capped.
std::int64_t Gap(const VoiceEntry& reference, const VoiceEntry& candidate)
{
    std::int64_t nDistance = 0;
    if (candidate.top < reference.bottom)
        nDistance = static_cast<std::int64_t>(reference.bottom) - candidate.top;
    else if (reference.top < candidate.bottom)
        nDistance = static_cast<std::int64_t>(candidate.bottom) - reference.top;
    // 32 squared is past the cap already; no square can overflow.
    return nDistance >= 32 ? kGapCap : std::min(nDistance * nDistance, kGapCap);
}

} // namespace voicearranger

// --- CVoicesStruct ---------------------------------------------------------------------------------

void CVoicesStruct::SetEntry(int k, const CDurationChunk* pChunk)
{
    // m_nCount follows the filled positions: a filled one is taken off before it is refilled, so
    // setting it twice counts once, and a null chunk only empties it.
    auto& entry = m_entries[static_cast<std::size_t>(k)];
    if (entry)
        --m_nCount;
    entry.reset();
    if (!pChunk)
        return;
    entry.emplace();
    entry->top = pChunk->GetTopPosition();
    entry->bottom = pChunk->GetBottomPosition();
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    entry->start = pEvent ? pEvent->GetTimeOffset() : 0;
    entry->end = static_cast<std::int32_t>(static_cast<std::int64_t>(entry->start) + pChunk->GetDuration(true));
    entry->stemDirection = voicearranger::StemDirection(pChunk);
    entry->chunk = pChunk;
    ++m_nCount;
}

void CVoicesStruct::SwapPositions(int a, int b)
{
    std::swap(m_entries[static_cast<std::size_t>(a)], m_entries[static_cast<std::size_t>(b)]);
    std::swap(m_order[static_cast<std::size_t>(a)], m_order[static_cast<std::size_t>(b)]);
}

// pOrder[k] names the slot whose chunk stands at position k; null keeps the slots as they are. A
// null event or a slot out of range leaves the position empty.
void CVoicesStruct::Build(const CVerticalEventChunk* pEvent, const int* pOrder)
{
    m_pEvent = pEvent;
    for (int k = 0; k < kVoiceSlots; ++k) {
        m_order[static_cast<std::size_t>(k)] = pOrder ? pOrder[k] : k;
        const int nSlot = m_order[static_cast<std::size_t>(k)];
        SetEntry(k, pEvent && nSlot >= 0 && nSlot < kVoiceSlots ? pEvent->GetVoiceChunk(nSlot) : nullptr);
    }
}

void CVoicesStruct::BuildFromSlots(const CVerticalEventChunk* pEvent, const int* pOrder,
                                   const std::array<std::optional<VoiceEntry>, kVoiceSlots>& slotEntries)
{
    m_pEvent = pEvent;
    m_nCount = 0;
    for (int k = 0; k < kVoiceSlots; ++k) {
        const int nSlot = pOrder[k];
        m_order[static_cast<std::size_t>(k)] = nSlot;
        auto& entry = m_entries[static_cast<std::size_t>(k)];
        if (nSlot >= 0 && nSlot < kVoiceSlots && slotEntries[static_cast<std::size_t>(nSlot)]) {
            entry = slotEntries[static_cast<std::size_t>(nSlot)];
            ++m_nCount;
        } else {
            entry.reset();
        }
    }
}

void CVoicesStruct::BuildFromPrevious(const CVerticalEventChunk* pEvent)
{
    Build(nullptr);
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    const CVerticalEventChunk* pPrevious = pMeasure ? pMeasure->FindPreviousMainEvent(pEvent) : nullptr;
    if (!pPrevious)
        return;
    const std::int64_t t = pPrevious->GetTimeOffset();
    Build(pPrevious);
    // Notes of earlier events that still sound at t fill the empty slots.
    for (const CVerticalEventChunk* pEarlier = pMeasure->FindPreviousMainEvent(pPrevious); pEarlier;
         pEarlier = pMeasure->FindPreviousMainEvent(pEarlier)) {
        // Going back in time and filling only empty slots, the latest sounding chunk wins. A chunk
        // that starts at 0 and lasts 960 still sounds at t = 480; one that ends exactly at t does
        // not count.
        for (int i = 0; i < kVoiceSlots; ++i) {
            if (m_entries[static_cast<std::size_t>(i)])
                continue;
            const CDurationChunk* pChunk = pEarlier->GetVoiceChunk(i);
            if (pChunk && t < static_cast<std::int64_t>(pEarlier->GetTimeOffset()) + pChunk->GetDuration(false))
                SetEntry(i, pChunk);
        }
    }
    RankByEnd(pEvent->CountVoices(false) - 1);
}

void CVoicesStruct::RankByEnd(int n)
{
    // The rank is the place among the sorted end times, less n and not below 0; CostOf favours
    // continuing low ranks. Ends 480 and 960 with two empty slots sort to -1, -1, 480, 960, so
    // their places are 2 and 3. For an event of two voices, n = 1, the ranks are 1 and 2; for one
    // of four both are 0. Equal ends share a rank.
    std::array<std::int64_t, kVoiceSlots> ends{};
    for (int k = 0; k < kVoiceSlots; ++k) {
        const auto& entry = m_entries[static_cast<std::size_t>(k)];
        ends[static_cast<std::size_t>(k)] = entry ? entry->end : -1;
    }
    std::array<std::int64_t, kVoiceSlots> sorted = ends;
    // Empty entries (-1) first, the others ascending.
    std::stable_sort(sorted.begin(), sorted.end(), [](std::int64_t a, std::int64_t b) {
        if ((a == -1) != (b == -1))
            return a == -1;
        return a < b;
    });
    for (int k = 0; k < kVoiceSlots; ++k) {
        auto& entry = m_entries[static_cast<std::size_t>(k)];
        if (!entry)
            continue;
        const auto nFirst = std::find(sorted.begin(), sorted.end(), ends[static_cast<std::size_t>(k)]) - sorted.begin();
        entry->rank = std::max(0, static_cast<int>(nFirst) - n);
    }
}

// --- VoiceArranger ---------------------------------------------------------------------------------

void VoiceArranger::DefaultOrder(const CVerticalEventChunk* pEvent, int out[kVoiceSlots])
{
    CVoicesStruct voices;
    voices.Build(pEvent);
    // Holds positions, not chunks: only slots that are empty or whose chunk has no permanent voice
    // are sorted, the fixed ones stay where they are.
    std::vector<int> free;
    for (int k = 0; k < kVoiceSlots; ++k) {
        const VoiceEntry* pEntry = voices.GetEntry(k);
        if (!pEntry || pEntry->chunk->GetPermanentVoice() == -1)
            free.push_back(k);
    }
    // Higher tops go first, then down stems at equal tops, empty positions last. Tops 5, none, 9,
    // none give the order 2, 0, 1, 3. Equal entries do not swap, so the passes below come to rest.
    auto movesBefore = [](const VoiceEntry* pLater, const VoiceEntry* pEarlier) {
        if (!pLater)
            return false;
        if (!pEarlier)
            return true;
        return pLater->top > pEarlier->top
            || (pLater->top == pEarlier->top && pLater->stemDirection == 1 && pEarlier->stemDirection != 1);
    };
    for (std::size_t nPass = 0; nPass < free.size(); ++nPass) {
        bool bMoved = false;
        for (std::size_t j = 1; j < free.size(); ++j) {
            if (movesBefore(voices.GetEntry(free[j]), voices.GetEntry(free[j - 1]))) {
                voices.SwapPositions(free[j - 1], free[j]);
                bMoved = true;
            }
        }
        if (!bMoved)
            break;
    }
    std::copy(voices.GetOrder(), voices.GetOrder() + kVoiceSlots, out);
}

bool VoiceArranger::FitsAt(const CDurationChunk* pChunk, int k, const IMeasureStemServices* pServices)
{
    // A chunk with a permanent voice fits only there. A beam member other than the first has to
    // stand in the beam's voice, and the same goes below for tremolos; a tie that goes on needs
    // the voice of the chunk it comes from. Without services the tremolo and tie rules do not
    // apply.
    bool bFits = pChunk->GetPermanentVoice() == -1 || pChunk->GetPermanentVoice() == k;
    if (const CLongChunkData* pBeam = pChunk->GetBeam()) {
        if (pBeam->GetFirstMember() != pChunk && pBeam->GetVoice() != k)
            bFits = false;
    }
    if (pServices && bFits) {
        const CLongChunkData* pTremolo = pServices->GetTremolo(*pChunk);
        if (pTremolo && !pServices->IsFirstInTremolo(*pChunk) && pTremolo->GetVoice() != k)
            bFits = false;
        bool bTieGoesOn = false;
        const CDurationChunk* pTiedFrom = pServices->GetTiedFrom(*pChunk, bTieGoesOn);
        if (pTiedFrom && bTieGoesOn && pTiedFrom->GetVoice() != k)
            bFits = false;
    }
    return bFits;
}

void VoiceArranger::TryOrder(const CVerticalEventChunk* pEvent, const int order[kVoiceSlots])
{
    auto pCandidate = std::make_unique<CVoicesStruct>();
    // The prepared entries hold only for the event CollectCandidates is working on; for another
    // one they are read from the event.
    if (pEvent && pEvent == m_pSlotEvent)
        pCandidate->BuildFromSlots(pEvent, order, m_slotEntries);
    else
        pCandidate->Build(pEvent, order);
    for (const auto& pAccepted : m_accepted) {
        bool bSame = true;
        for (int k = 0; k < kVoiceSlots && bSame; ++k) {
            const VoiceEntry* a = pAccepted->GetEntry(k);
            const VoiceEntry* b = pCandidate->GetEntry(k);
            bSame = (a ? a->chunk : nullptr) == (b ? b->chunk : nullptr);
        }
        if (bSame) {
            m_rejected.push_back(std::move(pCandidate));
            return;
        }
    }
    const IMeasureStemServices* pServices = GetMeasureStemServices();
    for (int k = 0; k < kVoiceSlots; ++k) {
        const VoiceEntry* pEntry = pCandidate->GetEntry(k);
        if (pEntry && !FitsAt(pEntry->chunk, k, pServices)) {
            m_rejected.push_back(std::move(pCandidate));
            return;
        }
    }
    m_accepted.push_back(std::move(pCandidate));
}

void VoiceArranger::CollectCandidates(const CVerticalEventChunk* pEvent)
{
    // Each slot's entry once: the 24 orders only rearrange them.
    CVoicesStruct built;
    built.Build(pEvent);
    for (int k = 0; k < kVoiceSlots; ++k)
        m_slotEntries[static_cast<std::size_t>(k)] = built.m_entries[static_cast<std::size_t>(k)];
    m_pSlotEvent = pEvent;
    int order[kVoiceSlots] = {0, 1, 2, 3};
    do {
        TryOrder(pEvent, order);
    } while (std::next_permutation(order, order + kVoiceSlots));
    // Dropped so that a later TryOrder reads the event again instead of these copies.
    m_pSlotEvent = nullptr;
}

std::int64_t VoiceArranger::Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate,
                                 const int defaultOrder[kVoiceSlots])
{
    const VoiceEntry* entries[kVoiceSlots];
    for (int k = 0; k < kVoiceSlots; ++k)
        entries[k] = candidate.GetEntry(k);
    return CostOf(reference, entries, candidate.GetOrder(), defaultOrder);
}

std::int64_t VoiceArranger::CostOf(const CVoicesStruct& reference, const VoiceEntry* const entries[kVoiceSlots],
                                   const int order[kVoiceSlots], const int defaultOrder[kVoiceSlots])
{
    std::int64_t nCost = 0;
    for (int k = 0; k < kVoiceSlots; ++k) {
        const VoiceEntry* r = reference.GetEntry(k);
        const VoiceEntry* c = entries[k];
        // Departures from the default order add at most 4 in all while the other terms are
        // multiples of 10, so they decide only between otherwise equal costs.
        const std::int64_t nMoved = defaultOrder[k] != order[k] ? 1 : 0;
        if (r && c) {
            const std::int64_t nDirection = std::llabs(static_cast<std::int64_t>(r->stemDirection) - c->stemDirection);
            // One rank weighs ten steps of direction. With rank 1, opposite stems, a gap of 25 and
            // a moved slot: 1 + 10 * ((2 + 10) * 1000 + 25) = 120251.
            nCost += nMoved
                + 10 * ((nDirection + 10 * static_cast<std::int64_t>(r->rank)) * 1000 + voicearranger::Gap(*r, *c));
        } else if (c) {
            nCost += nMoved + voicearranger::kMissingVoice;
        } else {
            nCost += voicearranger::kMissingVoice;
        }
    }
    return nCost;
}

bool VoiceArranger::ChooseVoiceOrder(const CVerticalEventChunk* pEvent, int out[kVoiceSlots])
{
    m_accepted.clear();
    m_rejected.clear();
    for (int k = 0; k < kVoiceSlots; ++k)
        out[k] = k;
    if (!pEvent)
        return true;
    // Every element fixed to the slot it stands in: an order that moves one
    // does not fit, and of the orders that keep them all the first one, this
    // one, counts (without any that fits, the default order keeps them too).
    bool bAllFixedInPlace = true;
    for (int k = 0; k < kVoiceSlots && bAllFixedInPlace; ++k) {
        const CDurationChunk* pChunk = pEvent->GetVoiceChunk(k);
        bAllFixedInPlace = !pChunk || pChunk->GetPermanentVoice() == k;
    }
    if (bAllFixedInPlace)
        return true;

    CVoicesStruct reference;
    // A grace event is measured against the event after it, a main event against what sounds
    // before it; when there is none, the default order is the answer.
    if (pEvent->GetGraceKind() != 0) {
        const CMeasure* pMeasure = pEvent->GetMeasure();
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        const CMeasureChunk* pNext = pStaff ? pStaff->FindNextVerticalEvent(pEvent)
                                            : (pMeasure ? pMeasure->FindNextVerticalEvent(pEvent) : nullptr);
        const auto* pNextEvent = dynamic_cast<const CVerticalEventChunk*>(pNext);
        if (!pNextEvent) {
            DefaultOrder(pEvent, out);
            return true;
        }
        reference.Build(pNextEvent);
    } else {
        const CMeasure* pMeasure = pEvent->GetMeasure();
        if (!pMeasure || !pMeasure->FindPreviousMainEvent(pEvent)) {
            DefaultOrder(pEvent, out);
            return true;
        }
        reference.BuildFromPrevious(pEvent);
    }

    // The candidates CollectCandidates would accept, in its order, without
    // keeping them: the first order of each placement of the chunks that
    // fits; the first of lowest cost wins, and without one the default
    // order stays.
    CVoicesStruct built;
    built.Build(pEvent);
    const VoiceEntry* inSlot[kVoiceSlots];
    for (int k = 0; k < kVoiceSlots; ++k)
        inSlot[k] = built.GetEntry(k);
    // out has to keep the default order during the search, since CostOf compares each order with
    // it; the winner is therefore held in best until the end.
    DefaultOrder(pEvent, out);
    const IMeasureStemServices* pServices = GetMeasureStemServices();
    // Per slot and position: 0 unknown, 1 fits, 2 does not.
    std::array<std::array<std::uint8_t, kVoiceSlots>, kVoiceSlots> fits{};
    // A placement: per position the slot it takes, or kVoiceSlots for none.
    constexpr std::size_t kPlacements = [] {
        std::size_t n = 1;
        for (int k = 0; k < kVoiceSlots; ++k)
            n *= kVoiceSlots + 1;
        return n;
    }();
    std::bitset<kPlacements> placed;
    int order[kVoiceSlots] = {0, 1, 2, 3};
    int best[kVoiceSlots] = {};
    bool bFound = false;
    std::int64_t nBest = 0;
    do {
        // An empty slot places nothing, whichever it is.
        std::size_t nKey = 0;
        // Reads the placement as a number in base 5, at most 624. With only slots 0 and 1 filled,
        // the order 0, 1, 2, 3 gives ((4 * 5 + 4) * 5 + 1) * 5 + 0 = 605, and so does 0, 1, 3, 2,
        // which is then skipped.
        for (int k = kVoiceSlots - 1; k >= 0; --k)
            nKey = nKey * (kVoiceSlots + 1) + std::size_t(inSlot[order[k]] ? order[k] : kVoiceSlots);
        // In a do loop continue goes to the condition, so the next order is still taken.
        if (placed[nKey])
            continue;
        placed[nKey] = true;
        const VoiceEntry* entries[kVoiceSlots];
        bool bFits = true;
        // Stops at the first misfit and leaves the later entries unset; the cost is worked out
        // only when all four are set.
        for (int k = 0; k < kVoiceSlots && bFits; ++k) {
            entries[k] = inSlot[order[k]];
            if (!entries[k])
                continue;
            std::uint8_t& known = fits[std::size_t(order[k])][std::size_t(k)];
            if (!known)
                known = FitsAt(entries[k]->chunk, k, pServices) ? 1 : 2;
            bFits = known == 1;
        }
        if (!bFits)
            continue;
        const std::int64_t nCost = CostOf(reference, entries, order, out);
        // Strictly less, so of equal costs the earliest order stays.
        if (!bFound || nCost < nBest) {
            std::copy(order, order + kVoiceSlots, best);
            nBest = nCost;
            bFound = true;
        }
    } while (std::next_permutation(order, order + kVoiceSlots));
    if (bFound)
        std::copy(best, best + kVoiceSlots, out);
    return true;
}

} // namespace bv
