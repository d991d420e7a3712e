// Times the re-render of the performance groups of a generated score of 100
// pages (one staff, 24 bars a page, four quarter notes a bar): every stem
// carries an articulation or an ornament in turn (staccato, accent,
// mordent, turn, tenuto, tremolo). Prints milliseconds per pass
// of re-rendering every measure.
#include "../BenchDocument.h"

#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// 100 pages of 24 bars give 2400 bars and, with four notes in each, at most 9600 stems. The pages
// only set the number of bars; no page breaks are made.
constexpr int kPages = 100;
constexpr int kBarsPerPage = 24;
constexpr int kPasses = 3;
constexpr std::int32_t kMiddleLine = 0x80000 | 0x8004;
// Handed out in turn over the stems. With six marks and four stems a bar the pattern repeats every
// three bars: the second bar begins with tenuto, the third with mordent.
constexpr int kMarks[] = {kArticulationStaccato, kArticulationAccent,  kArticulationMordent,
                          kArticulationTurn,     kArticulationTenuto,  kArticulationTremolo1 + 1};

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds the only part of the score, one system for each bar, and returns how many stems received
// a mark. nId goes in as the last id used and comes back raised by the six ids given to the part.
int FillPart(CScore& score, std::uint32_t& nId)
{
    CPart* pPart = score.InsertPartWithIds(0, nId + 1, nId + 2, nId + 3, nId + 4, nId + 5, nId + 6);
    nId += 6;
    CSystemManager* pManager = pPart->GetManager();
    // Counts the systems already there, so the part ends with 2400 bars whatever number it was
    // created with.
    while (pManager->GetSystemCount() < kPages * kBarsPerPage)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    int nStems = 0;
    for (CSystem* pBar : pManager->GetSystems()) {
        CMeasure* pMeasure = pBar->GetMeasure(0);
        // A system without a measure is passed over by the loop condition. Positions are fractions
        // of a whole note: 0, 0.25, 0.5 and 0.75.
        for (int q = 0; pMeasure && q < 4; ++q) {
            // The cast gives null both when nothing was inserted and when the chunk is no note;
            // either way the beat stays without a mark.
            auto* pNote = dynamic_cast<CNoteChunk*>(pMeasure->InsertNoteAt(nullptr, kMiddleLine, q * 0.25, 128, 0));
            if (!pNote)
                continue;
            // All notes go in on the same line and get their pitch afterwards, 72 to 75 across the
            // bar.
            pNote->SetToMidiPitch(72 + q, nullptr);
            // nStems grows only when a stem is found, so it serves both as the index into the
            // marks and as the count returned, and a note without a stem does not skip a mark.
            if (auto* pStem = dynamic_cast<CStemChunk*>(pNote->GetStem()))
                pStem->SetArticulation(nullptr, kMarks[nStems++ % std::size(kMarks)], false);
        }
    }
    return nStems;
}

} // namespace

int main()
{
    // The registrations come before the document and the MIDI side are made, and stay outside the
    // measured time.
    RegisterScoreModelClasses();
    RegisterScoreMidiConversion();
    RegisterMidiPerformanceGroups();
    benchsupport::BenchDocument doc;
    std::uint32_t nId = 0;
    const int nStems = FillPart(doc.Score(), nId);
    // The document's id counter is brought level with the ids FillPart used, here 6.
    doc.Counter() = nId;
    CMidi midi;
    // This span covers attaching and the flush after it, so the first render is reported apart
    // from the passes below.
    const Clock::time_point attach = Clock::now();
    midi.AttachToScore(&doc.Score());
    midi.FlushPendingUpdates(true);
    std::printf("score: %d pages, %d bars, %d stems with marks; attach + first render %.1f ms\n", kPages,
                kPages * kBarsPerPage, nStems, Milliseconds(attach));
    for (int nPass = 0; nPass < kPasses; ++nPass) {
        const Clock::time_point start = Clock::now();
        // Only this call is timed; the walk over the events starts after dMs has been taken.
        midi.ReapplyGroups();
        const double dMs = Milliseconds(start);
        // Both counts start from zero in each pass. The score does not change between passes, so
        // totals that grow from one row to the next would mean that a pass leaves earlier
        // generated events in place.
        int nEvents = 0;
        int nGenerated = 0;
        for (int p = 0; p < midi.GetPartCount(); ++p) {
            CMidiPart* pPart = midi.GetPart(p);
            for (int t = 0; t < pPart->GetTrackCount(); ++t) {
                CMidiTrack* pTrack = pPart->GetTrack(t);
                for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
                    for (CMidiTrackEvent* pEvent : pTrack->GetMeasure(m)->GetEvents()) {
                        ++nEvents;
                        // An event counts as generated when it names the performance group that
                        // made it.
                        nGenerated += pEvent->GetGeneratingGroup() ? 1 : 0;
                    }
                }
            }
        }
        std::printf("re-render every measure: %.1f ms (%d events, %d generated)\n", dMs, nEvents, nGenerated);
    }
    // The MIDI object is declared after the document and so is destroyed before it. Both
    // directions of the link are cut first, so that the score does not keep a pointer to a partner
    // that is gone.
    midi.AttachToScore(nullptr);
    doc.Score().SetMidiPartner(nullptr);
    UnregisterMidiPerformanceGroups();
    return 0;
}
