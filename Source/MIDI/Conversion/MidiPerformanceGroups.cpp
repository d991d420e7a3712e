/*
 * Connects score elements to the MIDI groups that perform them, by handing one lambda without
 * captured state per element kind to a setter. Articulations, arpeggios, fermatas and velocity
 * modifiers come back already tied to their chunk, while the long elements get a bare group. The
 * installed makers are shared state and stay in force until the unregister function sets the same
 * ten to null. The two style makers at the end stand apart from this and simply return a new
 * object.
 */
#include "MIDI/Conversion/MidiPerformanceGroups.h"

#include "MIDI/Conversion/MidiArticulationGroups.h"
#include "MIDI/Conversion/MidiOrnamentGroups.h"
#include "MIDI/Conversion/MidiPlaybackStyles.h"
#include "MIDI/Conversion/MidiTempoGroups.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/GlissandoChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TremoloChunk.h"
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
        case ArticulationGroupClass::kTremolo:
            pGroup = new CMidiTremolo(-1);
            break;
        case ArticulationGroupClass::kTurn:
            pGroup = new CMidiTurn(-1);
            break;
        }
        // A group class without a case leaves the pointer null; the caller then gets null and
        // nothing is bound to the stem.
        if (pGroup)
            pGroup->SetChunk(pStem);
        return pGroup;
    });
    // This maker and the next five ignore their argument, so no score partner is set here and the
    // link has to be made after the return.
    SetMidiCrescendoFactory([](CDynamicCommonChunkData*) -> CMidiNoteGroup* { return new CMidiCrescendo(-1); });
    SetMidiTrillFactory([](CTrillChunkData*) -> CMidiNoteGroup* { return new CMidiTrill(-1); });
    SetMidiAltTremoloFactory([](CLongTremoloChunkData*) -> CMidiNoteGroup* { return new CMidiAltTremolo(-1); });
    SetMidiGlissandoFactory([](CGlissChunkData*) -> CMidiNoteGroup* { return new CMidiGlissando(-1); });
    SetMidiSlurFactory([](CSlurChunkData*) -> CMidiNoteGroup* { return new CMidiSlur(-1); });
    SetMidiAccelerandoFactory([](CTempoChunkData*) -> CMidiNoteGroup* { return new CMidiAccelerando(-1); });
    // The arpeggio chunk keeps its group without linking it: the group
    // links itself.
    SetMidiArpeggioFactory([](CArpeggioChunk* pArpeggio) -> CMidiNoteGroup* {
        auto* pGroup = new CMidiArpeggio(-1);
        pGroup->SetScorePartner(pArpeggio);
        return pGroup;
    });
    // SetChunk also makes the fermata known to the chunk, so chunk and group already point at each
    // other when the maker returns.
    SetMidiFermataFactory([](CDurationChunk* pChunk) -> CMidiNoteGroup* {
        auto* pGroup = new CMidiFermata(-1);
        pGroup->SetChunk(pChunk);
        return pGroup;
    });
    SetMidiVelocityModifierFactory([](CDurationChunk* pChunk) -> CMidiNoteGroup* {
        auto* pGroup = new CMidiVelocityAsMod(-1);
        pGroup->SetChunk(pChunk);
        return pGroup;
    });
}

void UnregisterMidiPerformanceGroups()
{
    // A setter added to the registration needs its null counterpart here, or its maker outlives
    // the reset.
    SetMidiArticulationFactory(nullptr);
    SetMidiCrescendoFactory(nullptr);
    SetMidiTrillFactory(nullptr);
    SetMidiAltTremoloFactory(nullptr);
    SetMidiGlissandoFactory(nullptr);
    SetMidiSlurFactory(nullptr);
    SetMidiAccelerandoFactory(nullptr);
    SetMidiArpeggioFactory(nullptr);
    SetMidiFermataFactory(nullptr);
    SetMidiVelocityModifierFactory(nullptr);
}

CMidiStyle* NewSwingStyle()
{
    return new CStyleSwing();
}

CMidiStyle* NewRandomStyle(int nTimeAmount, int nVelocityAmount)
{
    return new CMidiRandomStyle(nTimeAmount, nVelocityAmount);
}

} // namespace bv
