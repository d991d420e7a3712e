#include "MIDI/Conversion/MidiPerformanceGroups.h"

#include "MIDI/Conversion/MidiArticulationGroups.h"
#include "MIDI/Conversion/MidiOrnamentGroups.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TrillChunk.h"

namespace bv {

void RegisterMidiPerformanceGroups()
{
    SetMidiArticulationFactory([](CStemChunk* pStem, const ArticulationGroupRequest& request) -> CMidiNoteGroup* {
        CMidiArticulationGroup* pGroup = nullptr;
        switch (request.groupClass) {
        case ArticulationGroupClass::kAccent:
            pGroup = new CMidiAccent(-1, request.variant);
            break;
        case ArticulationGroupClass::kStaccatoTenuto:
            // Request variant 0 is staccato (selector 1), 1 tenuto (selector 0).
            pGroup = new CMidiStaccatoTenuto(-1, request.variant == 0 ? 1 : 0);
            break;
        case ArticulationGroupClass::kMordent:
            pGroup = new CMidiMordent(-1, request.variant);
            break;
        case ArticulationGroupClass::kTurn:
            pGroup = new CMidiTurn(-1);
            break;
        default:
            // One-note tremolos are not played yet.
            return nullptr;
        }
        pGroup->SetChunk(pStem);
        return pGroup;
    });
    SetMidiCrescendoFactory([](CDynamicCommonChunkData*) -> CMidiNoteGroup* { return new CMidiCrescendo(-1); });
    SetMidiTrillFactory([](CTrillChunkData*) -> CMidiNoteGroup* { return new CMidiTrill(-1); });
}

} // namespace bv
