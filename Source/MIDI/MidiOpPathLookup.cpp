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

// The answer for an object of class TOwner; null for any other object.
template <class TOwner, class FAnswer>
CMidiObject* Ask(CMidiObject* pObject, FAnswer answer)
{
    // A dynamic_cast of null gives null, so a null object and one of the wrong class end alike.
    auto* pOwner = dynamic_cast<TOwner*>(pObject);
    // The callable may answer a pointer to a derived class; it becomes a CMidiObject pointer on
    // return, which needs the complete classes from the headers above.
    return pOwner ? answer(*pOwner) : nullptr;
}

// Operation paths hold ids as UINT, the model as int. An object that was never given an id has -1,
// which turns into 4294967295 on the way out and back into -1 here.
int Id(UINT nId)
{
    return static_cast<int>(nId);
}

// Holds no state, so one instance serves all callers. It lets path code work with CMidiObject
// alone: each method checks the class of the object it is given before asking it.
class MidiOpPathLookup : public IMidiOpPathLookup
{
public:
    UINT GetObjectId(CMidiObject* pObject) override
    {
        // 0 stands for no object; the operations read an id of 0 as a level that is not set.
        return pObject ? static_cast<UINT>(pObject->GetId()) : 0;
    }
    CMidiObject* FindPart(CMidi* pMidi, UINT nId) override
    {
        return pMidi ? pMidi->FindPartById(Id(nId)) : nullptr;
    }
    CMidiObject* FindSystem(CMidiObject* pPart, UINT nId) override
    {
        return Ask<CMidiPart>(pPart, [nId](CMidiPart& part) { return part.FindSystemById(Id(nId)); });
    }
    CMidiObject* FindTrack(CMidiObject* pPart, UINT nId) override
    {
        return Ask<CMidiPart>(pPart, [nId](CMidiPart& part) { return part.FindTrackById(Id(nId)); });
    }
    CMidiObject* FindSystemMeasure(CMidiObject* pSystem, UINT nId) override
    {
        return Ask<CMidiSystem>(pSystem, [nId](CMidiSystem& system) { return system.FindMeasureById(Id(nId)); });
    }
    // A measure can be reached from its system or from its track, so there is a lookup for either
    // parent.
    CMidiObject* FindTrackMeasure(CMidiObject* pTrack, UINT nId) override
    {
        return Ask<CMidiTrack>(pTrack, [nId](CMidiTrack& track) { return track.FindMeasureById(Id(nId)); });
    }
    CMidiObject* FindEvent(CMidiObject* pMeasure, UINT nId) override
    {
        return Ask<CMidiMeasure>(pMeasure, [nId](CMidiMeasure& measure) { return measure.FindEventById(Id(nId)); });
    }
    CMidiObject* GetTrackPart(CMidiObject* pTrack) override
    {
        return Ask<CMidiTrack>(pTrack, [](CMidiTrack& track) { return track.GetPart(); });
    }
    CMidiObject* GetSystemPart(CMidiObject* pSystem) override
    {
        return Ask<CMidiSystem>(pSystem, [](CMidiSystem& system) { return system.GetPart(); });
    }
    CMidiObject* GetMeasureTrack(CMidiObject* pMeasure) override
    {
        return Ask<CMidiMeasure>(pMeasure, [](CMidiMeasure& measure) { return measure.GetTrack(); });
    }
    CMidiObject* GetMeasureSystem(CMidiObject* pMeasure) override
    {
        return Ask<CMidiMeasure>(pMeasure, [](CMidiMeasure& measure) { return measure.GetSystem(); });
    }
};

} // namespace midilookup

void EnsureMidiOpPathLookup()
{
    // The static object outlives this call, so the registered pointer stays usable afterwards.
    static midilookup::MidiOpPathLookup lookup;
    // A lookup that is already installed is kept, which also makes repeated calls harmless.
    if (!GetMidiOpPathLookup())
        SetMidiOpPathLookup(&lookup);
}

} // namespace bv
