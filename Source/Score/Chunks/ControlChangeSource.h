// Elements that drive MIDI controller events (pedal marks, their visiting
// copies and controller elements): the linked events in index order and the
// table of events the element drives. The score-to-MIDI conversion reads the
// table; the MIDI editor reaches the element through the linked events.
#pragma once

#include "MIDI/MidiEventLinks.h"

#include <cstdint>
#include <vector>

namespace bv {

class CMidiControlEvent;
class CMidiSystem;
class EditTransaction;

class CControlChangeSource : public IControlChange
{
public:
    CControlChangeSource() = default;
    CControlChangeSource(const CControlChangeSource&) = delete;
    CControlChangeSource& operator=(const CControlChangeSource&) = delete;
    // Every linked event forgets the element.
    ~CControlChangeSource() override;

    // Nothing when the event is linked already; else it is appended and
    // stores the element and its index.
    void AddLink(CMidiControlEvent* pEvent, int nIndex);
    // The others keep their order; the event forgets the element.
    void RemoveLink(CMidiControlEvent* pEvent);
    const std::vector<CMidiControlEvent*>& GetLinkedEvents() const { return m_links; }

    virtual int GetEventCount() const = 0;
    // 0-3 chooses the voice's instrument; another value keeps the event's.
    virtual int GetEventVoice(int nIndex) const = 0;
    virtual int GetController(int nIndex) const = 0;
    virtual int GetValue(int nIndex) const = 0;
    virtual void ChangeValue(EditTransaction* pTransaction, int nIndex, int nValue) = 0;
    // From the start of the bar (whole note 0x2A000).
    virtual std::int32_t GetEventTime(int nIndex) const = 0;
    virtual void MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int nIndex, std::int32_t nTime) = 0;

    // What the linked events call.
    void RegisterControlEvent(CMidiControlEvent* pEvent) override;
    void UnregisterControlEvent(CMidiControlEvent* pEvent) override;
    void ChangeEntryValue(EditTransaction* pTransaction, int nIndex, int nValue) override;
    void MoveEntry(EditTransaction* pTransaction, int nIndex, CMidiSystem* pSystem, int nScoreTime) override;
    int GetEntryChannel(int nIndex) override;

private:
    std::vector<CMidiControlEvent*> m_links;
};

} // namespace bv
