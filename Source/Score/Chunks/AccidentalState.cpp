/*
 * Works out which accidentals and clef apply to the events of a measure and queues the MIDI
 * measures that have to follow. The state starts from the key signature and is handed from event
 * to event in list order, so each one builds on what the earlier ones left. A visiting event also
 * brings in the measure of its home event, because that measure's playback is affected too. The
 * queueing can be asked for alone, without touching the notes.
 */
#include "Score/Chunks/AccidentalState.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/VisitingEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "MIDI/MidiMeasure.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace bv {

int AccidentalState::IndexOfStep(int nStep)
{
    if (nStep < 0)
        return -1;
    // Steps 77 apart share an entry: step 35 gives 0 + 7 x 5 = 35, while step 80 gives 3 + 7 x 0 =
    // 3, the same entry as step 3.
    return nStep % 7 + 7 * ((nStep / 7) % 11);
}

std::int32_t AccidentalState::Get(int nStep) const
{
    const int i = IndexOfStep(nStep);
    return i < 0 ? 0 : steps[static_cast<std::size_t>(i)];
}

void AccidentalState::Set(int nStep, std::int32_t nAlteration)
{
    const int i = IndexOfStep(nStep);
    // The value is narrowed to one byte, enough for -2 to +2.
    if (i >= 0)
        steps[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(nAlteration);
}

bool AccidentalCodeAlteration(int nCode, std::int32_t& nAlteration)
{
    // The whole code is compared, so a sharp in parentheses, 128 + 4 = 132, reaches the default
    // and leaves nAlteration untouched.
    switch (nCode) {
    case kAccidentalNatural:
        nAlteration = 0;
        return true;
    case kAccidentalFlat:
        nAlteration = -1;
        return true;
    case kAccidentalDoubleFlat:
        nAlteration = -2;
        return true;
    case kAccidentalSharp:
        nAlteration = 1;
        return true;
    case kAccidentalDoubleSharp:
        nAlteration = 2;
        return true;
    default:
        return false;
    }
}

namespace {

// The measure's MIDI measure and those of the homes of its visiting events
// play the accidentals anew.
void QueueMidiUpdates(CMeasure& measure, const std::vector<CMeasure*>& homes)
{
    // A measure without a MIDI measure is skipped. A home listed twice is queued twice.
    if (CMidiMeasure* pMidiMeasure = measure.GetMidiMeasure())
        CMidiMeasure::QueueUpdate(pMidiMeasure, false);
    for (CMeasure* pHome : homes) {
        if (CMidiMeasure* pMidiMeasure = pHome->GetMidiMeasure())
            CMidiMeasure::QueueUpdate(pMidiMeasure, false);
    }
}

} // namespace

void ApplyMeasureAccidentals(CMeasure& measure)
{
    constexpr std::uint32_t kTagClef = EnfTag("clef");
    constexpr std::uint32_t kTagVert = EnfTag("vert");
    constexpr std::uint32_t kTagVisiting = EnfTag("vis~");
    // The list may change while the events apply their notes (a note may
    // make a visiting event elsewhere); the walk runs over a copy.
    std::vector<CVeBaseChunk*> events;
    events.reserve(measure.GetChunks().size());
    CClefChunk* pStart = measure.GetClefChunk();
    CClefChunk* pCurrent = pStart;
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        const std::uint32_t tag = pChunk->GetTag();
        if (tag == kTagClef) {
            pCurrent = static_cast<CClefChunk*>(pChunk);
            continue;
        }
        if (tag != kTagVert && tag != kTagVisiting)
            continue;
        auto* pEvent = ChunkCast<CVeBaseChunk>(pChunk);
        if (!pEvent)
            continue;
        // Null stands for the measure's starting clef; only events after a clef change get a clef
        // pointer of their own.
        pEvent->SetClef(pCurrent == pStart ? nullptr : pCurrent);
        events.push_back(pEvent);
    }
    AccidentalState state;
    // Without a key signature the state stays at zero, so all steps start natural.
    if (const CKeySignatureChunk* pKey = measure.GetKeySignatureChunk()) {
        std::int32_t table[AccidentalState::kSize] = {};
        pKey->FillAccidentals(table);
        std::copy(std::begin(table), std::end(table), state.steps.begin());
    }
    std::vector<CMeasure*> homes;
    for (CVeBaseChunk* pEvent : events) {
        // One state object serves all events, so the order of the copied list decides which
        // accidentals a later event finds in force.
        pEvent->ApplyAccidentals(state);
        if (const auto* pVisiting = ChunkCast<const CVisitingVe>(pEvent)) {
            const CVerticalEventChunk* pHome = pVisiting->GetHome();
            if (pHome && pHome->GetMeasure())
                homes.push_back(pHome->GetMeasure());
        }
    }
    // Queued last, once all events have their accidentals.
    QueueMidiUpdates(measure, homes);
}

void QueueMeasureAccidentalUpdates(CMeasure& measure)
{
    constexpr std::uint32_t kTagVisiting = EnfTag("vis~");
    std::vector<CMeasure*> homes;
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetTag() != kTagVisiting)
            continue;
        // Only the homes are collected here; clefs, notes and accidental state stay as they are.
        const auto* pVisiting = ChunkCast<const CVisitingVe>(ChunkCast<CVeBaseChunk>(pChunk));
        const CVerticalEventChunk* pHome = pVisiting ? pVisiting->GetHome() : nullptr;
        if (pHome && pHome->GetMeasure())
            homes.push_back(pHome->GetMeasure());
    }
    QueueMidiUpdates(measure, homes);
}

} // namespace bv
