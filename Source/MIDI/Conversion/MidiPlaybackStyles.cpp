/*
 * Bends the played times and velocities of a bar's notes: one style swings beamed eighth pairs,
 * the other scatters starts and velocities at random. Both walk the bar voice by voice through its
 * vertical events and reach the MIDI notes through the heads. Queueing marks a bar for update,
 * with a neighbour when the edge events call for it; RenderBefore then changes the notes. The
 * swing style adopts the pieces of the notes it changes.
 */
#include "MIDI/Conversion/MidiPlaybackStyles.h"

#include "MIDI/Conversion/MidiTempoGroups.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace bv {

namespace styles {

constexpr int kEighth = 5;

CMeasure* ScoreMeasureOf(const CMidiMeasure* pMeasure)
{
    return pMeasure ? dynamic_cast<CMeasure*>(pMeasure->GetScoreMeasure()) : nullptr;
}

std::vector<CVerticalEventChunk*> EventsOf(const CMeasure* pMeasure)
{
    std::vector<CMeasureChunk*> chunks;
    if (pMeasure)
        pMeasure->CollectVerticalEvents(chunks);
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : chunks) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    }
    return events;
}


// The beam member next to the stem (-1 before, +1 after), or null.
const CChunk* BeamNeighbour(const CStemChunk* pStem, int nSide)
{
    const CLongChunkData* pBeam = pStem->GetBeam();
    if (!pBeam)
        return nullptr;
    const std::vector<CChunk*>& members = pBeam->GetMembers();
    const auto it = std::find(members.begin(), members.end(), pStem);
    if (it == members.end())
        return nullptr;
    // Signed arithmetic lets the step before the first member show as -1 and fail the range test;
    // with three members, index 2 and side 1 give 3, which fails as well.
    const auto nIndex = (it - members.begin()) + nSide;
    return nIndex >= 0 && nIndex < static_cast<std::ptrdiff_t>(members.size()) ? members[static_cast<size_t>(nIndex)]
                                                                              : nullptr;
}

// Whether some voice of the event holds a stem that passes the test.
template <typename Test>
bool AnyVoice(const CVerticalEventChunk* pEvent, Test test)
{
    for (int i = 0; pEvent && i < kVoiceSlots; ++i) {
        if (auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoiceChunk(i)); pStem && test(pStem))
            return true;
    }
    return false;
}

// Queues the measure and, when the test holds for the edge events, its
// neighbours.
template <typename Test>
void QueueWithNeighbours(CMidiMeasure* pMeasure, Test test)
{
    CMidiMeasure::QueueUpdate(pMeasure, false);
    const std::vector<CVerticalEventChunk*> events = EventsOf(ScoreMeasureOf(pMeasure));
    if (!pMeasure || events.empty())
        return;
    // Only the outermost events are tested: the first one, looking back, decides on the previous
    // bar and the last one, looking ahead, on the next.
    if (pMeasure->GetPrevious() && AnyVoice(events.front(), [&](const CStemChunk* p) { return test(p, -1); }))
        CMidiMeasure::QueueUpdate(pMeasure->GetPrevious(), false);
    if (pMeasure->GetNext() && AnyVoice(events.back(), [&](const CStemChunk* p) { return test(p, 1); }))
        CMidiMeasure::QueueUpdate(pMeasure->GetNext(), false);
}

} // namespace styles

// --- CMidiPieceStyle --------------------------------------------------------------------------

CMidiPieceStyle::~CMidiPieceStyle()
{
    DeleteAll(true);
}

void CMidiPieceStyle::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    Forget(pEvent, false);
}

// --- CStyleSwing ------------------------------------------------------------------------------

bool CStyleSwing::IsEligible(const CStemChunk* pStem)
{
    return pStem && pStem->GetDurationKind() == styles::kEighth && pStem->GetBeam() && !pStem->GetTuplet(0);
}

void CStyleSwing::QueueAffectedMeasures(CMidiMeasure* pMeasure)
{
    styles::QueueWithNeighbours(pMeasure, [](const CStemChunk* pStem, int nSide) {
        return IsEligible(pStem) && styles::BeamNeighbour(pStem, nSide);
    });
}

void CStyleSwing::RenderBefore(CMidiMeasure* pMeasure)
{
    CMeasure* pScore = styles::ScoreMeasureOf(pMeasure);
    if (!pScore || !pMeasure->GetSystem())
        return;
    const int nSystemStart = pMeasure->GetSystem()->GetStartTime();
    const std::vector<CVerticalEventChunk*> events = styles::EventsOf(pScore);
    const std::vector<CVerticalEventChunk*> previous = styles::EventsOf(pScore->GetPreviousMeasure());
    for (int i = 0; i < kVoiceSlots; ++i) {
        // An eighth ending the previous bar on this bar's start may pair
        // with the first one here.
        CStemChunk* pPending = nullptr;
        if (!previous.empty()) {
            auto* pLast = dynamic_cast<CStemChunk*>(previous.back()->GetVoiceChunk(i));
            const CNoteChunk* pHead = pLast ? pLast->GetFirstNote() : nullptr;
            const CMidiNote* pNote = pHead ? pHead->GetMidiNote() : nullptr;
            // Equal notated and played lengths mean the note has not been swung: as the first of a
            // pair it would play four thirds, as the second two thirds. Its end must also fall
            // exactly on this bar's start, so a gap between the two rules the pair out.
            if (IsEligible(pLast) && pNote && pNote->GetNotatedDuration() == pNote->GetPlayedDuration() &&
                pNote->GetPlayTime() + pNote->GetPlayedDuration() == nSystemStart)
                pPending = pLast;
        }
        for (CVerticalEventChunk* pEvent : events) {
            CDurationChunk* pChunk = pEvent->GetVoiceChunk(i);
            auto* pStem = dynamic_cast<CStemChunk*>(pChunk);
            if (!pStem)
                continue;
            // The two must also be direct neighbours in one beam. A used pair clears the
            // candidate, so four beamed eighths swing as 1-2 and 3-4, not as 2-3.
            if (pPending && IsEligible(pStem) && styles::BeamNeighbour(pStem, -1) == pPending) {
                SwingPair(pPending, pStem, nSystemStart);
                pPending = nullptr;
            } else {
                pPending = pStem->GetDurationKind() == styles::kEighth ? pStem : nullptr;
            }
        }
    }
    SortGenerated();
}

void CStyleSwing::SwingPair(CStemChunk* pFirst, CStemChunk* pSecond, int nSystemStart)
{
    const std::vector<CMidiNote*> first = HeadMidiNotes(pFirst);
    const std::vector<CMidiNote*> second = HeadMidiNotes(pSecond);
    for (const std::vector<CMidiNote*>* pNotes : {&first, &second}) {
        for (const CMidiNote* pNote : *pNotes) {
            // Checked for both chords before anything moves, so a pair with a note already split
            // into pieces is left as it is and not half swung.
            if (pNote && (pNote->GetPreviousPiece() || pNote->GetNextPiece()))
                return;
        }
    }
    int nShift = 0;
    for (CMidiNote* pNote : first) {
        CMidiTrack* pTrack = pNote && pNote->GetMeasure() ? pNote->GetMeasure()->GetTrack() : nullptr;
        if (!pTrack)
            continue;
        const int g = pNote->GetPlayedDuration();
        // With 240 ticks each, the first plays 4 * 240 / 3 = 320 and the shift is 80; the second
        // starts 80 later and plays 2 * 240 / 3 = 160, so the pair still fills 480.
        const int d = 4 * g / 3;
        SetPlayedLength(pTrack, pNote, d);
        nShift = d - g;
        AdoptPieces(pNote, this);
    }
    for (CMidiNote* pNote : second) {
        CMidiTrack* pTrack = pNote && pNote->GetMeasure() ? pNote->GetMeasure()->GetTrack() : nullptr;
        if (!pTrack)
            continue;
        // The played offset counts from the bar, so the system start turns it into sequence time.
        // The shift comes from the last head of the first chord that had a track, and is 0 if none
        // had.
        MovePlayedNote(pTrack, pNote, nSystemStart + pNote->GetPlayedOffset() + nShift,
                       2 * pNote->GetPlayedDuration() / 3);
        AdoptPieces(pNote, this);
    }
}

// --- CMidiRandomStyle -------------------------------------------------------------------------

CMidiRandomStyle::CMidiRandomStyle(int nTimeAmount, int nVelocityAmount)
    : CMidiPieceStyle(MIDIGROUP_STYLE_RANDOM), m_nTimeAmount(nTimeAmount), m_nVelocityAmount(nVelocityAmount)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// Only stores the amounts; notes already rendered keep their values until their bars are rendered
// again.
void CMidiRandomStyle::SetPercentages(int nStartTime, int nVelocity)
{
    m_nTimeAmount = nStartTime;
    m_nVelocityAmount = nVelocity;
}

void CMidiRandomStyle::QueueAffectedMeasures(CMidiMeasure* pMeasure)
{
    styles::QueueWithNeighbours(pMeasure, [](const CStemChunk*, int) { return true; });
}

void CMidiRandomStyle::RenderBefore(CMidiMeasure* pMeasure)
{
    CMeasure* pScore = styles::ScoreMeasureOf(pMeasure);
    CMidiSystem* pSystem = pMeasure ? pMeasure->GetSystem() : nullptr;
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    if (!pScore || !pSystem || !pTrack)
        return;
    // The runtime generator's values 0-32767 mapped to [-1, 1).
    auto draw = []() { return 2.0 * (std::rand() & 0x7FFF) / 32768.0 - 1.0; };
    const std::vector<CVerticalEventChunk*> events = styles::EventsOf(pScore);
    for (int i = 0; i < kVoiceSlots; ++i) {
        for (CVerticalEventChunk* pEvent : events) {
            for (CMidiNote* pNote : HeadMidiNotes(pEvent->GetVoiceChunk(i))) {
                // Later pieces of a split note are skipped here because the loop below moves them
                // along with the first.
                if (!pNote || pNote->GetPreviousPiece())
                    continue;
                const double r1 = draw();
                const double r2 = draw();
                // Squaring with the sign kept makes small shifts likelier than large ones: with an
                // amount of 40, a draw of 0.5 moves by 10 ticks and -0.5 by -10.
                int nOffset = pNote->GetPlayedOffset() + static_cast<int>((r1 >= 0 ? 1 : -1) * r1 * r1 * m_nTimeAmount);
                // A shift to before the bar's start is mirrored back in: offset 4 moved by -10
                // becomes 6.
                nOffset = std::abs(nOffset);
                // A start pushed out of the bar is dropped, and the note keeps both its old time
                // and its old velocity.
                if (nOffset >= pSystem->GetLength())
                    continue;
                // Saved here and written back below, so that the notated values come out of the
                // placing and the velocity change as they went in.
                const int nNotatedOffset = pNote->GetNotatedOffset();
                const int nNotatedVelocity = pNote->GetNotatedOnVelocity();
                pTrack->PlaceEvent(pNote, pSystem->GetStartTime() + nOffset);
                // With an amount of 50 and a draw of 0.8 the change is 1.27 * 0.64 * 50 = 40.64,
                // cut to 40; a velocity of 100 would reach 140 and is held at 127.
                const int nVelocity = std::clamp(
                    pNote->GetOnVelocity() + static_cast<int>((r2 > 0 ? 1 : -1) * 1.27 * r2 * r2 * m_nVelocityAmount), 0,
                    127);
                pNote->SetOnVelocity(nVelocity);
                pNote->SetNotatedOffset(nNotatedOffset);
                pNote->SetNotatedOnVelocity(nNotatedVelocity);
                // The pieces follow on.
                CMidiNote* pBefore = pNote;
                // Each piece starts where the one before ends and takes the same velocity, so the
                // split note stays joined. A piece without a track ends the chain.
                for (CMidiNote* p = pNote->GetNextPiece(); p; pBefore = p, p = p->GetNextPiece()) {
                    CMidiTrack* pPieceTrack = p->GetMeasure() ? p->GetMeasure()->GetTrack() : nullptr;
                    if (!pPieceTrack)
                        break;
                    const int nPieceOffset = p->GetNotatedOffset();
                    const int nPieceVelocity = p->GetNotatedOnVelocity();
                    pPieceTrack->PlaceEvent(p, pBefore->GetPlayTime() + pBefore->GetPlayedDuration());
                    p->SetOnVelocity(nVelocity);
                    p->SetNotatedOffset(nPieceOffset);
                    p->SetNotatedOnVelocity(nPieceVelocity);
                }
            }
        }
    }
    SortGenerated();
}

} // namespace bv
