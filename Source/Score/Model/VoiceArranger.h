// Voices of a measure: which voice slot each duration element of a vertical
// event should take so that the voices of the music around it continue.
#pragma once

#include "Score/Chunks/VerticalEventChunk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bv {

class CDurationChunk;
class IMeasureStemServices;

// One duration element as the voice analysis sees it.
struct VoiceEntry
{
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t rank = -1;
    // -1 stem up, 1 stem down (stems of a half note or shorter in a main
    // event); 0 otherwise.
    int stemDirection = 0;
    const CDurationChunk* chunk = nullptr;
};

// The elements of an event taken in a slot order: entry k describes the
// chunk of slot order[k].
class CVoicesStruct
{
public:
    CVoicesStruct() = default;
    virtual ~CVoicesStruct() = default;
    CVoicesStruct(const CVoicesStruct&) = delete;
    CVoicesStruct& operator=(const CVoicesStruct&) = delete;

    // Entries from the event's slots in the order (0, 1, 2, 3 for null); an
    // order value above 3 or an empty slot gives an empty entry.
    void Build(const CVerticalEventChunk* pEvent, const int* pOrder = nullptr);
    // The voices sounding just before the event in its measure, ranked.
    void BuildFromPrevious(const CVerticalEventChunk* pEvent);
    // Ranks the entries by their ends; n is the arranged event's voice
    // count minus 1.
    void RankByEnd(int n);

    const VoiceEntry* GetEntry(int k) const
    {
        const auto& entry = m_entries[static_cast<std::size_t>(k)];
        return entry ? &*entry : nullptr;
    }
    const int* GetOrder() const { return m_order.data(); }
    int GetCount() const { return m_nCount; }
    const CVerticalEventChunk* GetEvent() const { return m_pEvent; }

private:
    friend class VoiceArranger;
    void SetEntry(int k, const CDurationChunk* pChunk);
    // Build with the entries of the event's slots made before.
    void BuildFromSlots(const CVerticalEventChunk* pEvent, const int* pOrder,
                        const std::array<std::optional<VoiceEntry>, kVoiceSlots>& slotEntries);
    void SwapPositions(int a, int b);

    std::array<std::optional<VoiceEntry>, kVoiceSlots> m_entries;
    std::array<int, kVoiceSlots> m_order{0, 1, 2, 3};
    int m_nCount = 0;
    const CVerticalEventChunk* m_pEvent = nullptr;
};

// Tries the 24 slot orders of an event and picks the one nearest to the
// voices sounding before it.
class VoiceArranger
{
public:
    // The chosen order (new slot i takes old slot out[i]); always true. The
    // choice among the candidates CollectCandidates accepts, which it does
    // not keep.
    bool ChooseVoiceOrder(const CVerticalEventChunk* pEvent, int out[kVoiceSlots]);
    // TryOrder for the 24 orders in lexicographic order.
    void CollectCandidates(const CVerticalEventChunk* pEvent);
    // Files the candidate of the order as accepted or rejected.
    void TryOrder(const CVerticalEventChunk* pEvent, const int order[kVoiceSlots]);
    // The pitch-sorted order: fixed voices stay, the others sorted with the
    // highest top in the lowest slot.
    static void DefaultOrder(const CVerticalEventChunk* pEvent, int out[kVoiceSlots]);
    static std::int64_t Cost(const CVoicesStruct& reference, const CVoicesStruct& candidate,
                             const int defaultOrder[kVoiceSlots]);
    // Whether the chunk may stand in position k: its fixed voice, a beam,
    // tremolo or tie it continues.
    static bool FitsAt(const CDurationChunk* pChunk, int k, const IMeasureStemServices* pServices);

    const std::vector<std::unique_ptr<CVoicesStruct>>& GetAccepted() const { return m_accepted; }
    const std::vector<std::unique_ptr<CVoicesStruct>>& GetRejected() const { return m_rejected; }

private:
    // Cost of a candidate whose position k holds entries[k] from slot order[k].
    static std::int64_t CostOf(const CVoicesStruct& reference, const VoiceEntry* const entries[kVoiceSlots],
                               const int order[kVoiceSlots], const int defaultOrder[kVoiceSlots]);

    std::vector<std::unique_ptr<CVoicesStruct>> m_accepted;
    std::vector<std::unique_ptr<CVoicesStruct>> m_rejected;
    // While CollectCandidates runs: the entry of each slot of its event.
    const CVerticalEventChunk* m_pSlotEvent = nullptr;
    std::array<std::optional<VoiceEntry>, kVoiceSlots> m_slotEntries;
};

} // namespace bv
