// Notes as the file reader lays them out: each note's pieces fill their
// measures and the last one holds the note-off in its own measure, every
// measure's list is in played order, and setting each note's length again
// through the track (the general path) changes nothing.
#include "MidiTestSupport.h"
#include "SmfTestBytes.h"

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

using namespace bv;
using namespace smftest;

namespace {

// Division 480: a 4/4 bar is 1920 ticks.
constexpr int kDivision = 480;

Bytes On(unsigned delta, int nKey, int nVelocity = 90, int nChannel = 0)
{
    return Cat({VarLen(delta), {BYTE(0x90 | nChannel), BYTE(nKey), BYTE(nVelocity)}});
}

Bytes Off(unsigned delta, int nKey, int nChannel = 0)
{
    return Cat({VarLen(delta), {BYTE(0x80 | nChannel), BYTE(nKey), 0x40}});
}

Bytes Meter(unsigned delta, int nNumerator, int nDenominatorPower)
{
    return Meta(delta, 0x58, {BYTE(nNumerator), BYTE(nDenominatorPower), 24, 8});
}

struct SpanCase
{
    const char* name;
    Bytes file;
    // Start tick and length of every note, in any order.
    std::vector<std::pair<int, int>> spans;
};

std::vector<SpanCase> Cases()
{
    return {
        {"inBar", File(0, kDivision, {Cat({On(100, 60), Off(900, 60), EndOfTrack()})}), {{100, 900}}},
        {"toBarLine", File(0, kDivision, {Cat({On(0, 60), Off(1920, 60), EndOfTrack()})}), {{0, 1920}}},
        {"oneTickShort", File(0, kDivision, {Cat({On(0, 60), Off(1919, 60), EndOfTrack()})}), {{0, 1919}}},
        {"acrossBar", File(0, kDivision, {Cat({On(1800, 60), Off(300, 60), EndOfTrack()})}), {{1800, 300}}},
        {"overManyBars", File(0, kDivision, {Cat({On(100, 60), Off(20000, 60), EndOfTrack()})}), {{100, 20000}}},
        {"zeroLength", File(0, kDivision, {Cat({On(500, 60), Off(0, 60), EndOfTrack()})}), {{500, 0}}},
        // The later note-on of a key is ended first.
        {"sameKeyOverlap",
         File(0, kDivision, {Cat({On(0, 60), On(100, 60), Off(100, 60), Off(100, 60), EndOfTrack()})}),
         {{0, 300}, {100, 100}}},
        {"offsInOtherOrder",
         File(0, kDivision, {Cat({On(0, 60), On(10, 62), Off(10, 60), Off(10, 62), EndOfTrack()})}),
         {{0, 20}, {10, 20}}},
        // Running status, and note-ons of velocity 0 as note-offs.
        {"runningStatus",
         File(0, kDivision, {Cat({Bytes{0x00, 0x90, 60, 70, 0x00, 62, 71, 0x83, 0x60, 60, 0, 0x10, 62, 0}, EndOfTrack()})}),
         {{0, 480}, {0, 496}}},
        // Controller, note, note-off and an empty text, as in long files.
        {"withEmptyTexts",
         File(0, kDivision,
              {Cat({VarLen(0), Bytes{0xB0, 7, 100}, On(0, 60), Off(200, 60), Meta(40, 0x01, {}), On(0, 62), Off(200, 62),
                    Meta(40, 0x01, {}), On(0, 64), Off(1700, 64), EndOfTrack()})}),
         {{0, 200}, {240, 200}, {480, 1700}}},
        // The meter changes while notes of another track are open.
        {"meterChangeAcrossTracks",
         File(1, kDivision,
              {Cat({Meter(0, 3, 2), Meter(2880, 2, 2), EndOfTrack()}),
               Cat({On(1400, 60), Off(100, 60), On(1300, 62), Off(200, 62), On(0, 64), Off(900, 64), EndOfTrack()})}),
         {{1400, 100}, {2800, 200}, {3000, 900}}},
        // A meter change in the note's own track, past the middle of its bar.
        {"meterChangeSameTrack",
         File(0, kDivision, {Cat({On(1000, 60), Meter(200, 3, 2), Off(500, 60), On(0, 61), Off(2000, 61), EndOfTrack()})}),
         {{1000, 700}, {1700, 2000}}},
    };
}

// Measures of all tracks in order, with their index in the track.
std::vector<std::pair<CMidiMeasure*, int>> AllMeasures(CMidi& midi)
{
    std::vector<std::pair<CMidiMeasure*, int>> measures;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* pPart = midi.GetPart(p);
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            int n = 0;
            for (CMidiMeasure* m = pPart->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNext())
                measures.emplace_back(m, n++);
        }
    }
    return measures;
}

std::string Layout(CMidi& midi)
{
    std::ostringstream out;
    for (auto [pMeasure, nIndex] : AllMeasures(midi)) {
        for (CMidiTrackEvent* e : pMeasure->GetEvents()) {
            out << nIndex << " #" << e->GetId() << " s" << e->GetStatus() << " @" << e->GetPlayedOffset() << "/"
                << e->GetNotatedOffset();
            if (auto* pNote = dynamic_cast<CMidiNote*>(e)) {
                out << " d" << pNote->GetPlayedDuration() << "/" << pNote->GetNotatedDuration() << " next"
                    << (pNote->GetNextPiece() ? pNote->GetNextPiece()->GetId() : 0) << " end"
                    << (pNote->GetOwnEndEvent() ? pNote->GetOwnEndEvent()->GetId() : 0);
            }
            out << "\n";
        }
    }
    return out.str();
}

class MidiReadNoteSpanTest : public ::testing::TestWithParam<SpanCase>
{
protected:
    void SetUp() override { miditest::UseResourceStrings(); }
    miditest::TestMidiDocument doc;
};

} // namespace

TEST_P(MidiReadNoteSpanTest, NotesFillTheirMeasuresInOrder)
{
    const SpanCase& c = GetParam();
    MidiFileReader reader(c.file);
    ASSERT_TRUE(reader.Read(doc.Midi())) << reader.GetErrorText().GetString();

    std::vector<std::pair<int, int>> spans;
    for (auto [pMeasure, nIndex] : AllMeasures(doc.Midi())) {
        const MidiEventList& events = pMeasure->GetEvents();
        for (auto it = events.begin(); it != events.end(); ++it) {
            // A note's end may stand right behind it at its own time (a
            // note of no length).
            const CMidiTrackEvent* pBefore = it == events.begin() ? nullptr : *std::prev(it);
            auto* pNoteBefore = dynamic_cast<const CMidiNote*>(pBefore);
            if (pBefore && !(pNoteBefore && pNoteBefore->GetOwnEndEvent() == *it)) {
                EXPECT_FALSE(CompareEventsInMeasure(*it, pBefore) && !CompareEventsInMeasure(pBefore, *it))
                    << c.name << ": measure " << nIndex << " #" << (*it)->GetId() << " before #" << pBefore->GetId();
            }
            auto* pNote = dynamic_cast<CMidiNote*>(*it);
            if (!pNote || pNote->GetPreviousPiece())
                continue;
            int nTotal = 0;
            CMidiNote* pPiece = pNote;
            for (;; pPiece = pPiece->GetNextPiece()) {
                nTotal += pPiece->GetPlayedDuration();
                const int nRoom = pPiece->GetMeasure()->GetLength() - pPiece->GetPlayedOffset();
                if (!pPiece->GetNextPiece()) {
                    EXPECT_LE(pPiece->GetPlayedDuration(), nRoom) << c.name << ": note #" << pNote->GetId();
                    break;
                }
                EXPECT_EQ(pPiece->GetPlayedDuration(), nRoom) << c.name << ": piece #" << pPiece->GetId();
                EXPECT_EQ(pPiece->GetNextPiece()->GetMeasure(), pPiece->GetMeasure()->GetNext()) << c.name;
            }
            spans.emplace_back(pNote->GetPlayTime(), nTotal);
            const CMidiDurationEndEvent* pEnd = pPiece->GetOwnEndEvent();
            ASSERT_NE(pEnd, nullptr) << c.name << ": note #" << pNote->GetId();
            EXPECT_EQ(pEnd->GetMeasure(), pPiece->GetMeasure()) << c.name;
            EXPECT_EQ(pEnd->GetPlayedOffset(), pPiece->GetPlayedOffset() + pPiece->GetPlayedDuration()) << c.name;
        }
    }
    std::vector<std::pair<int, int>> expected = c.spans;
    std::sort(spans.begin(), spans.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(spans, expected) << c.name;

    // The general path, asked for the lengths the notes of one piece have,
    // finds nothing to change.
    const std::string before = Layout(doc.Midi());
    std::vector<std::pair<CMidiNote*, int>> heads;
    for (auto [pMeasure, nIndex] : AllMeasures(doc.Midi())) {
        for (CMidiTrackEvent* e : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(e);
            if (pNote && !pNote->GetPreviousPiece() && !pNote->GetNextPiece())
                heads.emplace_back(pNote, pNote->GetTotalDuration(MIDI_MODE_PLAYED));
        }
    }
    for (auto [pNote, nTotal] : heads)
        EXPECT_TRUE(pNote->GetTrack()->SetNoteDuration(pNote, nTotal)) << c.name;
    EXPECT_EQ(Layout(doc.Midi()), before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Files, MidiReadNoteSpanTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });
