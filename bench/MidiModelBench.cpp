// Times the MIDI model on a large sequence: building 16 tracks of 2,000
// measures with 8 notes each, re-sorting every measure, and cutting notes at
// barlines and joining them again with CMidiTrack::SetNoteDuration.
#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// Together 16 x 2,000 x 8 = 256,000 notes.
constexpr int kTracks = 16;
constexpr int kMeasures = 2000;
constexpr int kNotesPerMeasure = 8;

// A document without views or undo: ids from a counter, one instrument list.
class BenchDocument : public IMidiDocument
{
public:
    BenchDocument() : m_instruments(this) {}
    CDocument* GetFrameworkDocument() override { return nullptr; }
    CMidi* GetMidi() override { return m_pMidi; }
    UINT* GetObjectIdCounter() override { return &m_nCounter; }
    EditTransaction* GetTransaction() override { return nullptr; }
    MidiInstrumentList* GetInstrumentList() override { return &m_instruments; }
    void UpdateMidiViews(int, CObject*) override {}
    bool HasTrackView() override { return false; }

    // Set and deleted by main; this class doesn't own the model.
    CMidi* m_pMidi = nullptr;
    UINT m_nCounter = 0;
    MidiInstrumentList m_instruments;
};

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main()
{
    BenchDocument doc;
    auto* pMidi = new CMidi;
    // Set before ResetForDocument, so that GetMidi already answers with the new model during the
    // reset.
    doc.m_pMidi = pMidi;
    pMidi->ResetForDocument(&doc);
    CMidiInstrument* pInstrument = doc.m_instruments.CreateInstrument();

    auto start = Clock::now();
    CMidiPart* pPart = pMidi->InsertNewPart(0);
    // Starts at 1 because the new part already has track 0, which the loops below fetch with
    // GetTrack(0).
    for (int t = 1; t < kTracks; ++t)
        pPart->InsertTrack(t, new CMidiTrack(pMidi->NextObjectId(), pPart, false));
    for (int m = 0; m < kMeasures; ++m)
        pPart->AppendNewSystem(true);
    // 480 / 8 = 60, so the notes of a measure start at 0, 60 and so on up to 420, and the last one
    // ends exactly at 480.
    const int nStep = 480 / kNotesPerMeasure;
    long nNotes = 0;
    for (int t = 0; t < kTracks; ++t) {
        CMidiTrack* pTrack = pPart->GetTrack(t);
        // One key per track, 40 to 55; the search for the last notes further down relies on the
        // same formula.
        int nKey = 40 + t;
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            // Added back to front so that every insertion has to find its place.
            for (int n = kNotesPerMeasure - 1; n >= 0; --n) {
                auto* pNote = new CMidiNote(pMidi->NextObjectId(), nKey, 90, n * nStep, nStep);
                pNote->SetInstrument(pInstrument);
                pMeasure->AddEvent(pNote);
                ++nNotes;
            }
        }
    }
    const double dBuild = Milliseconds(start);

    start = Clock::now();
    // Both calls fall into one figure, and the second leaves the model in order 0 for the steps
    // that follow.
    pMidi->SetEventOrder(1);
    pMidi->SetEventOrder(0);
    const double dSort = Milliseconds(start);

    // The last note of every measure is stretched over the next barline and
    // then shortened again.
    std::vector<std::pair<CMidiTrack*, CMidiNote*>> lastNotes;
    // The notes are collected before the clock starts, so the searches don't count towards the
    // duration figure.
    for (int t = 0; t < kTracks; ++t) {
        CMidiTrack* pTrack = pPart->GetTrack(t);
        // Stops before the last measure, which has no next barline to cross. That leaves up to 16
        // x 1,999 = 31,984 notes. The condition reads pMeasure without a null check, so a track
        // needs at least one measure.
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure->GetNext(); pMeasure = pMeasure->GetNext()) {
            CMidiNote* pLast = pMeasure->FindNote((kNotesPerMeasure - 1) * nStep, 40 + t);
            if (pLast)
                lastNotes.emplace_back(pTrack, pLast);
        }
    }
    start = Clock::now();
    // A note at 420 gets a duration of 60 + 240 = 300 and ends at 720, which is 240 past the
    // barline at 480.
    for (auto& [pTrack, pNote] : lastNotes)
        pTrack->SetNoteDuration(pNote, nStep + 240);
    // Uses the same note pointers again, so SetNoteDuration must keep the original note object
    // when it cuts it at the barline.
    for (auto& [pTrack, pNote] : lastNotes)
        pTrack->SetNoteDuration(pNote, nStep);
    const double dDuration = Milliseconds(start);

    long nEvents = 0;
    for (int t = 0; t < kTracks; ++t) {
        for (CMidiMeasure* pMeasure = pPart->GetTrack(t)->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            nEvents += pMeasure->GetEventCount();
    }

    start = Clock::now();
    // Deleted while doc and its instrument list still exist, since the notes were given an
    // instrument from that list.
    delete pMidi;
    doc.m_pMidi = nullptr;
    const double dDestroy = Milliseconds(start);

    std::printf("MIDI model: %d tracks x %d measures x %d notes (%ld notes, %ld events)\n", kTracks, kMeasures,
                kNotesPerMeasure, nNotes, nEvents);
    std::printf("build:           %10.1f ms\n", dBuild);
    std::printf("re-sort:         %10.1f ms (notated, then played order)\n", dSort);
    std::printf("SetNoteDuration: %10.1f ms (%zu notes lengthened over a barline, then shortened)\n", dDuration,
                lastNotes.size());
    std::printf("destroy:         %10.1f ms\n", dDestroy);
    // Two events are expected for each note, 512,000 in all. A piece left over from cutting and
    // joining would change the total and make the program fail.
    return nEvents == 2L * nNotes ? EXIT_SUCCESS : EXIT_FAILURE;
}
