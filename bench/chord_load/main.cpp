// Times the chord classes where loading spends its time: building a part of
// 2,000 bars x 4 staves x 8 chords of 3 notes, writing it, reading it back
// (object factory, linking, after-load) and one clef and accidental pass
// per measure.
#include "../BenchDocument.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/ScoreModelDocument.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include "Document/Document.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace bv;
using Clock = std::chrono::steady_clock;

// The product of these four, 192,000 notes, is what main expects to find after reading back.
constexpr int kBars = 2000;
constexpr int kStaves = 4;
constexpr int kChords = 8;
constexpr int kNotes = 3;

using benchsupport::BenchDocument;

// Fills the empty score of doc: staves first, then bars, then a clef and a key in the first
// measure of each staff, and last the chords. Ids for the part, clefs, keys, stems and notes come
// from the document's one counter, so they don't repeat within it.
void Generate(BenchDocument& doc)
{
    UINT& counter = doc.Counter();
    UINT ids[6];
    for (UINT& nId : ids)
        nId = ++counter;
    CPart* pPart = doc.Score().InsertPartWithIds(0, ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]);
    CSystemManager* pManager = pPart->GetManager();
    while (pManager->GetStaffCount() < kStaves)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < kBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    for (CStaff* pStaff : pManager->GetStaves()) {
        AddNewClef(pStaff->GetMeasure(0), 0, ++counter);
        AddNewKeySignature(pStaff->GetMeasure(0), ++counter)->ApplyKey(2, kKeySharps, false);
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            CMeasure* pMeasure = pStaff->GetMeasure(b);
            for (int c = 0; c < kChords; ++c) {
                // The eight chords stand at 100, 4100 and so on up to 28100.
                CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 100 + c * 4000);
                int nSlot = 0;
                const UINT nStemId = ++counter;
                if (!pEvent || !pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 5, nStemId))
                    continue;
                // AddNewDurationChunk leaves the slot it used in nSlot. The unchecked cast rests
                // on the "stem" tag passed to it above.
                auto* pStem = static_cast<CStemChunk*>(pEvent->GetVoiceChunk(nSlot));
                for (int n = 0; n < kNotes; ++n) {
                    // Chord 5, for example, gets 0x88001, 0x88003 and 0x88005: c % 4 shifts the
                    // whole chord and 2 * n spreads its notes. The pattern repeats after four
                    // chords.
                    const auto nPosition = static_cast<std::uint32_t>(0x88000 + c % 4 + 2 * n);
                    // Only the middle note of chords 0, 3 and 6 gets a sharp, so the bars mix
                    // notes with and without accidentals.
                    auto* pNote = new CNoteChunk(++counter, nPosition, n == 1 && c % 3 == 0 ? kAccidentalSharp : 0);
                    pNote->MoveToStem(pStem);
                }
            }
        }
    }
}

double Milliseconds(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the time at every step of the range the score reader opens:
// reading the records, placing the parts, linking, after-load, two empty
// steps, refreshing the staves and updating the bars. Steps of ranges
// nested in it are not counted.
class StepClock : public IScoreProgress
{
public:
    // Takes the caller's start time, so the first step also includes what the reader does before
    // it reports anything.
    explicit StepClock(Clock::time_point start) : m_last(start) {}
    void BeginSubRange(int) override { ++m_nDepth; }
    void Step(int) override
    {
        // Depth 1 is the outermost range. Time spent in nested ranges isn't lost: m_last stays
        // put, so it goes into the outer step that follows.
        if (m_nDepth != 1)
            return;
        const Clock::time_point now = Clock::now();
        steps.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    }
    void EndSubRange() override
    {
        // An end without a matching begin leaves the depth at 0 rather than making it negative,
        // which would stop later ranges from being timed.
        if (m_nDepth > 0)
            --m_nDepth;
    }
    bool IsCancelled() const override { return false; }

    std::vector<double> steps;

private:
    Clock::time_point m_last;
    int m_nDepth = 0;
};

} // namespace

int main()
{
    BenchDocument source;
    auto start = Clock::now();
    Generate(source);
    const double dBuild = Milliseconds(start);

    EnfStreamWriter writer;
    start = Clock::now();
    const bool bWritten = source.Score().WriteEnf(writer);
    const double dWrite = Milliseconds(start);
    if (!bWritten) {
        std::fprintf(stderr, "the score could not be written\n");
        return 1;
    }

    // Registers itself in place of source, so the score model now asks this document. Building and
    // writing source therefore come before this line.
    BenchDocument target;
    auto pReader = EnfStreamReader::FromWriter(writer);
    // The header has to be taken off the stream before ReadEnf, and it is done outside the timed
    // part.
    pReader->ReadFileHeader();
    start = Clock::now();
    // Shares its start with dRead, so the steps and the total are measured from the same moment.
    StepClock clock(start);
    const bool bRead = target.Score().ReadEnf(*pReader, &clock);
    const double dRead = Milliseconds(start);
    if (!bRead || target.Score().GetPartCount() != 1) {
        std::fprintf(stderr, "the score could not be read back\n");
        return 1;
    }

    CSystemManager* pManager = target.Score().GetPart(0)->GetManager();
    long nNotes = 0;
    for (CStaff* pStaff : pManager->GetStaves()) {
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            for (CMeasureChunk* pChunk : pStaff->GetMeasure(b)->GetChunks()) {
                auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
                // For a chunk that isn't a vertical event pEvent is null and the loop ends at
                // once; slots without a stem are passed over.
                for (int v = 0; pEvent && v < kVoiceSlots; ++v) {
                    if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(v)))
                        nNotes += pStem->GetNoteCount();
                }
            }
        }
    }
    // A wrong count ends the program with 1 before any figures are printed, so timings of an
    // incomplete score are never shown.
    if (nNotes != static_cast<long>(kBars) * kStaves * kChords * kNotes) {
        std::fprintf(stderr, "%ld notes read back\n", nNotes);
        return 1;
    }
    long nMeasures = 0;
    // Started again after the counting above, so the figure holds only the 2,000 x 4 = 8,000
    // ApplyClefs calls.
    start = Clock::now();
    for (CStaff* pStaff : pManager->GetStaves()) {
        for (int b = 0; b < pStaff->GetMeasureCount(); ++b) {
            pStaff->GetMeasure(b)->ApplyClefs();
            ++nMeasures;
        }
    }
    const double dPass = Milliseconds(start);

    std::printf("chords: %d bars x %d staves x %d chords of %d notes\n", kBars, kStaves, kChords, kNotes);
    std::printf("bytes:             %d\n", writer.GetSize());
    std::printf("build:             %.1f ms\n", dBuild);
    std::printf("write:             %.1f ms\n", dWrite);
    std::printf("read, link, load:  %.1f ms\n", dRead);
    // The reader's steps in order; the last three are the score's own
    // refresh after the elements have loaded.
    static const char* const kStepNames[] = {"read records", "place parts", "link", "after-load",
                                             nullptr,        nullptr,       "refresh staves", "update bars"};
    // Eight, with the two null entries included: they keep the later names lined up with their
    // steps and are skipped when printing.
    constexpr std::size_t kStepCount = sizeof(kStepNames) / sizeof(kStepNames[0]);
    // The names fit by position only, so they are used just when the number of recorded steps is
    // the same.
    if (clock.steps.size() == kStepCount) {
        for (std::size_t i = 0; i < kStepCount; ++i) {
            if (kStepNames[i])
                std::printf("  %-16s %.1f ms\n", kStepNames[i], clock.steps[i]);
        }
    } else {
        // The reader's steps changed: show them unnamed.
        for (std::size_t i = 0; i < clock.steps.size(); ++i)
            std::printf("  step %-11zu %.1f ms\n", i + 1, clock.steps[i]);
    }
    // The check on nMeasures avoids dividing by zero when no measure was visited.
    std::printf("clef passes:       %.1f ms (%ld measures, %.4f ms each)\n", dPass, nMeasures,
                nMeasures ? dPass / nMeasures : 0.0);
    return 0;
}
