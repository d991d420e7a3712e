// Times the build of the MIDI model from a generated score of 100 pages (a
// piano part of two staves, 24 bars a page, four quarter notes or a chord
// per measure): the attach that mirrors every part, bar, staff, measure and
// note, then the flush of the pending updates. Prints milliseconds per pass.
#include "../BenchDocument.h"

#include "MIDI/Conversion/ScoreMidiSync.h"
#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <chrono>
#include <cstdio>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;
constexpr int kBarsPerPage = 24;
constexpr int kPasses = 3;
constexpr std::int32_t kMiddleLine = 0x80000 | 0x8004;

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Returns the number of notes really made. nId is the last id in use: the part takes the six after
// it, and the caller must pass the advanced value on to the document's counter.
int FillPart(CScore& score, std::uint32_t& nId)
{
    CPart* pPart = score.InsertPartWithIds(0, nId + 1, nId + 2, nId + 3, nId + 4, nId + 5, nId + 6);
    nId += 6;
    CSystemManager* pManager = pPart->GetManager();
    // Both loops top up to a target count, so they work for any number of staves and bars up to it
    // that the new part starts with.
    while (pManager->GetStaffCount() < 2)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < kPages * kBarsPerPage)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    int nNotes = 0;
    for (CSystem* pBar : pManager->GetSystems()) {
        for (int s = 0; s < 2; ++s) {
            CMeasure* pMeasure = pBar->GetMeasure(s);
            if (!pMeasure)
                continue;
            for (int q = 0; q < 4; ++q) {
                // Staff 0 gets one note a beat and staff 1 a chord of two, so a full bar holds 4 +
                // 8 = 12 notes and 2400 bars hold 28800.
                for (int k = 0; k < (s == 0 ? 1 : 2); ++k) {
                    auto* pNote = dynamic_cast<CNoteChunk*>(
                        pMeasure->InsertNoteAt(nullptr, kMiddleLine + k * 2, q * 0.25, 128, 0));
                    // The cast gives null if the insert returned null or another chunk type; such
                    // a note is neither pitched nor counted.
                    if (pNote) {
                        // Staff 0 runs from 72 to 75; staff 1 pairs 48 + q with 52 + q, so its
                        // last chord is 51 and 55.
                        pNote->SetToMidiPitch((s == 0 ? 72 : 48) + q + 4 * k, nullptr);
                        ++nNotes;
                    }
                }
            }
        }
    }
    return nNotes;
}

} // namespace

int main()
{
    RegisterScoreModelClasses();
    RegisterScoreMidiConversion();
    benchsupport::BenchDocument doc;
    std::uint32_t nId = 0;
    const int nNotes = FillPart(doc.Score(), nId);
    doc.Counter() = nId;
    std::printf("score: %d pages, %d bars, 2 staves, %d notes\n", kPages, kPages * kBarsPerPage, nNotes);
    for (int nPass = 0; nPass < kPasses; ++nPass) {
        // A new model for each pass, so the attach does not start from the one built before.
        CMidi midi;
        const Clock::time_point start = Clock::now();
        midi.AttachToScore(&doc.Score());
        midi.FlushPendingUpdates(true);
        // Taken before the events are counted, so that walk stays out of the figure.
        const double dMs = Milliseconds(start);
        int nEvents = 0;
        if (midi.GetPartCount() > 0) {
            CMidiPart* pPart = midi.GetPart(0);
            for (int t = 0; t < pPart->GetTrackCount(); ++t) {
                CMidiTrack* pTrack = pPart->GetTrack(t);
                for (int m = 0; m < pTrack->GetMeasureCount(); ++m)
                    nEvents += pTrack->GetMeasure(m)->GetEventCount();
            }
        }
        std::printf("attach + flush: %.1f ms (%d events)\n", dMs, nEvents);
        // The score outlives this pass's midi, so the two are unlinked before midi is destroyed at
        // the closing brace.
        midi.AttachToScore(nullptr);
        doc.Score().SetMidiPartner(nullptr);
    }
    return 0;
}
