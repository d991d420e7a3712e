// Stands in for the score side of MIDI channel-event insertions and records
// the controller events asked for, by the score measure they go into.
#pragma once

#include "MIDI/MidiEventLinks.h"
#include "Score/Model/Measure.h"

#include <vector>

namespace scoretest {

// The constructor installs the recorder and the destructor puts the previous service back, so
// nested recorders must be destroyed in the reverse order of their making. The insert methods
// return null, as no event is made, and code run under a recorder has to cope with that.
class PanEventRecorder : public bv::IMidiScoreEventService
{
public:
    struct Event
    {
        // Kept only to be compared by address in PansIn; the recorder does not own the measure.
        const bv::IMidiScoreMeasure* measure;
        int kind;
        int slot;
        int controller;
        int value;
    };

    PanEventRecorder() { m_pOld = bv::SetMidiScoreEventService(this); }
    ~PanEventRecorder() override { bv::SetMidiScoreEventService(m_pOld); }
    // A copy would put the old service back a second time when destroyed, perhaps while this
    // recorder is still in use.
    PanEventRecorder(const PanEventRecorder&) = delete;
    PanEventRecorder& operator=(const PanEventRecorder&) = delete;

    bv::CMidiTrackEvent* InsertChannelEvent(bv::EditTransaction*, bv::IMidiScoreMeasure* pMeasure, int nKind, int,
                                            int, int nSlot, int nValue1, int nValue2) override
    {
        events.push_back({pMeasure, nKind, nSlot, nValue1, nValue2});
        return nullptr;
    }
    bv::CMidiTrackEvent* InsertSysExEvent(bv::EditTransaction*, bv::IMidiScoreMeasure*, int, int, int,
                                          const std::vector<bv::BYTE>&) override
    {
        return nullptr;
    }
    bv::CMidiTrackEvent* InsertMetaChunk(bv::EditTransaction*, bv::IMidiScoreMeasure*, int, int, int,
                                         const std::vector<bv::BYTE>&) override
    {
        return nullptr;
    }
    bv::CMidiTrackEvent* InsertTempoMark(bv::EditTransaction*, bv::IMidiScoreMeasure*, int, int, int) override
    {
        return nullptr;
    }
    bv::CMidiTrackEvent* InsertLyric(bv::EditTransaction*, bv::IMidiScoreMeasure*, int,
                                     const bv::LyricEntry&) override
    {
        return nullptr;
    }
    void DeleteTimeSignatureChunk(bv::EditTransaction*, bv::IMidiScoreSystem*) override {}
    void DeleteKeySignatureChunk(bv::EditTransaction*, bv::IMidiScoreMeasure*) override {}

    // The pan values asked for in the measure, one per voice slot in order.
    std::vector<int> PansIn(const bv::CMeasure* pMeasure) const
    {
        std::vector<int> pans;
        for (const Event& event : events) {
            // Controller 10 is pan in the MIDI standard. Values come out in order of insertion;
            // slot and kind are not tested, so two pan events for one slot give two values.
            if (event.measure == static_cast<const bv::IMidiScoreMeasure*>(pMeasure) && event.controller == 10)
                pans.push_back(event.value);
        }
        return pans;
    }

    std::vector<Event> events;

private:
    bv::IMidiScoreEventService* m_pOld = nullptr;
};

} // namespace scoretest
