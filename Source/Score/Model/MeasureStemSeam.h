// The stem and note-head calls that a measure's timing, its inserts by
// duration code and its voice analysis need beyond the duration element.
// The stems register an implementation when they land. Until one is
// registered, notes cannot be inserted by duration code (the inserts answer
// null), tremolo and tie links do not restrict the voice order, and no MIDI
// velocity is refreshed.
#pragma once

#include <cstdint>

namespace bv {

class CChunk;
class CDurationChunk;
class CLongChunkData;
class CVerticalEventChunk;
class EditTransaction;

class IMeasureStemServices
{
public:
    virtual ~IMeasureStemServices() = default;

    // The stem (a tablature stem with bTablature) of the duration kind in the
    // event's voice slot, replacing a rest there; null when none can be made.
    virtual CDurationChunk* EnsureStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice,
                                       int nKind, bool bTablature) = 0;
    // A new note head on the stem with the pitch (a tablature note takes the
    // string value as its pitch); null when none was made.
    virtual CChunk* InsertNote(EditTransaction* pTransaction, CDurationChunk* pStem, std::int32_t nPitch,
                               bool bTablature) = 0;
    // The stem's two-note tremolo (its voice is the tremolo's GetVoice), or
    // null; whether the stem is the tremolo's first.
    virtual const CLongChunkData* GetTremolo(const CDurationChunk& stem) const = 0;
    virtual bool IsFirstInTremolo(const CDurationChunk& stem) const = 0;
    // The chunk that the stem's notes are tied from, or null; bTieGoesOn
    // tells whether that chunk's tie goes on to this stem.
    virtual const CDurationChunk* GetTiedFrom(const CDurationChunk& stem, bool& bTieGoesOn) const = 0;
    // The chunk refreshes the velocity data of its MIDI notes.
    virtual void RefreshMidiVelocity(CDurationChunk& chunk) = 0;
};

// Answers the services it replaces; null removes them.
IMeasureStemServices* SetMeasureStemServices(IMeasureStemServices* pServices);
IMeasureStemServices* GetMeasureStemServices();

} // namespace bv
