// The id lookups through which undo operations find MIDI objects.
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"

#include "Score/Model/Operation.h"

namespace bv {

namespace midilookup {

class MidiOpPathLookup : public IMidiOpPathLookup
{
public:
    UINT GetObjectId(CMidiObject* pObject) override
    {
        return pObject ? static_cast<UINT>(pObject->GetId()) : 0;
    }
    CMidiObject* FindPart(CMidi* pMidi, UINT nId) override
    {
        return pMidi ? pMidi->FindPartById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* FindSystem(CMidiObject* pPart, UINT nId) override
    {
        auto* p = dynamic_cast<CMidiPart*>(pPart);
        return p ? p->FindSystemById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* FindTrack(CMidiObject* pPart, UINT nId) override
    {
        auto* p = dynamic_cast<CMidiPart*>(pPart);
        return p ? p->FindTrackById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* FindSystemMeasure(CMidiObject* pSystem, UINT nId) override
    {
        auto* p = dynamic_cast<CMidiSystem*>(pSystem);
        return p ? p->FindMeasureById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* FindTrackMeasure(CMidiObject* pTrack, UINT nId) override
    {
        auto* p = dynamic_cast<CMidiTrack*>(pTrack);
        return p ? p->FindMeasureById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* FindEvent(CMidiObject* pMeasure, UINT nId) override
    {
        auto* p = dynamic_cast<CMidiMeasure*>(pMeasure);
        return p ? p->FindEventById(static_cast<int>(nId)) : nullptr;
    }
    CMidiObject* GetTrackPart(CMidiObject* pTrack) override
    {
        auto* p = dynamic_cast<CMidiTrack*>(pTrack);
        return p ? p->GetPart() : nullptr;
    }
    CMidiObject* GetSystemPart(CMidiObject* pSystem) override
    {
        auto* p = dynamic_cast<CMidiSystem*>(pSystem);
        return p ? p->GetPart() : nullptr;
    }
    CMidiObject* GetMeasureTrack(CMidiObject* pMeasure) override
    {
        auto* p = dynamic_cast<CMidiMeasure*>(pMeasure);
        return p ? p->GetTrack() : nullptr;
    }
    CMidiObject* GetMeasureSystem(CMidiObject* pMeasure) override
    {
        auto* p = dynamic_cast<CMidiMeasure*>(pMeasure);
        return p ? p->GetSystem() : nullptr;
    }
};

} // namespace midilookup

void EnsureMidiOpPathLookup()
{
    static midilookup::MidiOpPathLookup lookup;
    if (!GetMidiOpPathLookup())
        SetMidiOpPathLookup(&lookup);
}

} // namespace bv
