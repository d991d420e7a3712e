// CMidiObject: the common base of the MIDI model's objects (id and the
// selected, in-range and marked flags), and CMidiRangeSelectionObject, the
// recursive selection of the sequence, its parts, tracks and measures.
#pragma once

#include "Score/Model/ModelServices.h"

#include <cstdint>
#include <functional>

namespace bv {

class CMidiObject : public CMidiSyncObject
{
public:
    CMidiObject() = default;
    explicit CMidiObject(int nId) : m_nId(nId) {}
    ~CMidiObject() override = default;

    virtual bool IsSelected() const { return m_bSelected != 0; }
    virtual void Select() { m_bSelected = 1; }
    virtual void Deselect() { m_bSelected = 0; }
    virtual bool IsInRange() const { return m_bInRange != 0; }
    virtual void SetInRange() { m_bInRange = 1; }
    virtual void ClearInRange() { m_bInRange = 0; }
    virtual bool IsMarked() const { return m_bMarked != 0; }
    virtual void SetMarked(bool bMarked) { m_bMarked = bMarked ? 1 : 0; }
    // marked := in range; answers the new marked value.
    virtual bool MarkFromRange();

    int GetId() const { return m_nId; }
    void SetId(int nId) { m_nId = nId; }

    // Links this object with its score counterpart (both directions).
    void AttachScoreObject(CScoreSyncObject* pScoreObject) { SetScorePartner(pScoreObject); }

protected:
    std::int32_t m_nId = -1;
    std::uint8_t m_bSelected = 0;
    std::uint8_t m_bInRange = 0;
    std::uint8_t m_bMarked = 0;
};

// Channel mask with every channel.
constexpr std::uint32_t kMidiAllChannels = 0xFFFFFFFFu;

class CMidiRangeSelectionObject : public CMidiObject
{
public:
    using CMidiObject::CMidiObject;

    // The table of the recursive selection: containers pass each call to
    // their children (null children skipped); measures act on their events.
    virtual void SelectAll(bool bSelf);
    virtual void DeselectAll(bool bSelf);
    virtual void SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask) = 0;
    virtual void SelectWholeRange(bool bSelf);
    virtual void ClearRange(bool bSelf);
    virtual void MarkAll(bool bValue, bool bSelf);
    virtual void MarkFromRangeAll(bool bSelf);

    int GetRangeStart() const { return m_nRangeStart; }
    int GetRangeEnd() const { return m_nRangeEnd; }

protected:
    // Calls the function for every child in order (containers).
    virtual void ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn) {}
    // Sequence, part and track: range := (start, end) when start lies
    // before the end tick (no test when nEndTick is negative), else open;
    // then SetInRange.
    void SetRangeForEnd(int nStart, int nEnd, int nEndTick);

    std::int32_t m_nRangeStart = -1;
    std::int32_t m_nRangeEnd = -1;
};

} // namespace bv
