// The whole model a MIDI file reads into, event by event in list order, for
// generated files that mix every kind of event, equal times across tracks,
// overlapping notes of one key, notes over many bars and meter changes. The
// digests were taken from the reader before its events were placed by the
// faster path, and again when sustain values at one time went before the
// other events of their rank and when the end of a note of several pieces
// kept its notated offset; any change in order, ids, times or links shows
// here.
#include "MidiTestSupport.h"
#include "SmfTestBytes.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <typeinfo>

using namespace bv;
using namespace smftest;

namespace {

// Events of one track: a random walk over every message kind the reader
// knows, on the given channels, with small deltas so many fall on one tick
// (dense: most deltas 0, so one tick holds long runs of events).
Bytes RandomTrack(std::mt19937& rng, int nEvents, int nFirstChannel, int nChannels, bool bDense)
{
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    Bytes body;
    std::vector<std::pair<int, int>> open; // (channel, key)
    for (int i = 0; i < nEvents; ++i) {
        const unsigned r = pick(100);
        unsigned delta = bDense ? (pick(12) == 0 ? pick(400) : 0)
                                : pick(4) == 0 ? 0 : pick(40) == 0 ? 500 + pick(3000) : pick(120);
        const BYTE ch = static_cast<BYTE>(nFirstChannel + pick(static_cast<unsigned>(nChannels)));
        Append(body, VarLen(delta));
        if (r < 35) {
            const int nKey = 48 + static_cast<int>(pick(6)); // few keys: same-key overlaps
            Append(body, {static_cast<BYTE>(0x90 | ch), static_cast<BYTE>(nKey), static_cast<BYTE>(1 + pick(127))});
            open.emplace_back(ch, nKey);
        } else if (r < 62 && !open.empty()) {
            const size_t n = pick(static_cast<unsigned>(open.size()));
            const auto [c, k] = open[n];
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(n));
            if (pick(2))
                Append(body, {static_cast<BYTE>(0x80 | c), static_cast<BYTE>(k), static_cast<BYTE>(pick(128))});
            else
                Append(body, {static_cast<BYTE>(0x90 | c), static_cast<BYTE>(k), 0});
        } else if (r < 72) {
            const BYTE nController = static_cast<BYTE>(pick(3) == 0 ? 7 : pick(3) == 0 ? 39 : pick(70));
            Append(body, {static_cast<BYTE>(0xB0 | ch), nController, static_cast<BYTE>(pick(128))});
            if (nController < 32 && pick(2))
                Append(body, {0x00, static_cast<BYTE>(0xB0 | ch), static_cast<BYTE>(nController + 32),
                              static_cast<BYTE>(pick(128))});
        } else if (r < 76) {
            Append(body, {static_cast<BYTE>(0xC0 | ch), static_cast<BYTE>(pick(4))});
        } else if (r < 80) {
            Append(body, {static_cast<BYTE>(0xE0 | ch), static_cast<BYTE>(pick(128)), static_cast<BYTE>(pick(128))});
        } else if (r < 82) {
            Append(body, {static_cast<BYTE>(0xA0 | ch), static_cast<BYTE>(pick(128)), static_cast<BYTE>(pick(128))});
        } else if (r < 84) {
            Append(body, {static_cast<BYTE>(0xD0 | ch), static_cast<BYTE>(pick(128))});
        } else if (r < 86) {
            Append(body, {0xF0, 0x03, 0x7E, static_cast<BYTE>(pick(128)), 0xF7});
        } else if (r < 88) {
            const unsigned nTempo = 300000 + pick(400000);
            Append(body, {0xFF, 0x51, 0x03, static_cast<BYTE>(nTempo >> 16), static_cast<BYTE>(nTempo >> 8),
                          static_cast<BYTE>(nTempo)});
        } else if (r < 90) {
            Append(body, {0xFF, 0x58, 0x04, static_cast<BYTE>(2 + pick(5)), static_cast<BYTE>(2 + pick(2)), 24, 8});
        } else if (r < 92) {
            Append(body, {0xFF, 0x59, 0x02, static_cast<BYTE>(pick(7)), static_cast<BYTE>(pick(2))});
        } else if (r < 95) {
            const Bytes text = Text("t" + std::to_string(i));
            Append(body, {0xFF, static_cast<BYTE>(1 + pick(7)), static_cast<BYTE>(text.size())});
            Append(body, text);
        } else if (r < 97) {
            Append(body, {0xFF, 0x20, 0x01, ch});
        } else {
            // Running status: a second note on the last channel byte.
            Append(body, {static_cast<BYTE>(0x90 | ch), 60, 70});
            Append(body, {0x10, 62, 71});
            open.emplace_back(ch, 60);
            open.emplace_back(ch, 62);
        }
    }
    Append(body, EndOfTrack(pick(2000)));
    return body;
}

Bytes RandomFile(unsigned nSeed, int nFormat, int nTracks, int nEvents, bool bDense)
{
    std::mt19937 rng(nSeed);
    Bytes out = Header(nFormat, nTracks, 96 + static_cast<int>(rng() % 400));
    for (int t = 0; t < nTracks; ++t)
        Append(out, Chunk("MTrk", RandomTrack(rng, nEvents, nFormat == 0 ? 0 : t % 16, nFormat == 0 ? 16 : 2, bDense)));
    return out;
}

// One line per system and per event, with every link and value the model
// keeps; instruments are numbered as they are first met.
std::string Dump(CMidi& midi)
{
    std::ostringstream out;
    std::map<const CMidiInstrument*, int> instruments;
    auto instrumentNumber = [&instruments](const CMidiInstrument* p) {
        if (!p)
            return -1;
        auto [it, bNew] = instruments.emplace(p, static_cast<int>(instruments.size()));
        return it->second;
    };
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* pPart = midi.GetPart(p);
        out << "part " << p << " systems " << pPart->GetSystemCount() << "\n";
        for (CMidiSystem* s = pPart->GetFirstSystem(); s; s = s->GetNext()) {
            const MidiTimeSignatureRecord ts = s->GetTimeSignatureRecord();
            out << " sys " << s->GetStartTime() << "+" << s->GetLength() << " " << ts.numerator << "/"
                << ts.denominator << "\n";
        }
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            CMidiTrack* pTrack = pPart->GetTrack(t);
            out << " track " << t << "\n";
            int nMeasure = 0;
            for (CMidiMeasure* m = pTrack->GetFirstMeasure(); m; m = m->GetNext(), ++nMeasure) {
                for (CMidiTrackEvent* e : m->GetEvents()) {
                    out << "  " << nMeasure << " #" << e->GetId() << " " << typeid(*e).name() << " s"
                        << e->GetStatus() << "/" << e->GetSubType() << " @" << e->GetPlayedOffset() << "/"
                        << e->GetNotatedOffset();
                    for (int i = 0; i < e->GetMessageCount(); ++i)
                        out << " m" << e->GetShortMessage(i);
                    if (auto* pEvent = dynamic_cast<CMidiEvent*>(e))
                        out << " i" << instrumentNumber(pEvent->GetInstrument());
                    if (auto* pNote = dynamic_cast<CMidiNote*>(e)) {
                        out << " k" << pNote->GetKey() << " v" << pNote->GetOnVelocity() << "/"
                            << pNote->GetOffVelocity() << " d" << pNote->GetPlayedDuration() << "/"
                            << pNote->GetNotatedDuration() << " prev"
                            << (pNote->GetPreviousPiece() ? pNote->GetPreviousPiece()->GetId() : 0) << " next"
                            << (pNote->GetNextPiece() ? pNote->GetNextPiece()->GetId() : 0) << " end"
                            << (pNote->GetOwnEndEvent() ? pNote->GetOwnEndEvent()->GetId() : 0);
                    }
                    if (auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(e))
                        out << " of" << (pEnd->GetOwner() ? pEnd->GetOwner()->GetId() : 0);
                    out << " '" << e->GetText().GetString() << "'\n";
                }
            }
        }
    }
    return out.str();
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

struct ModelCase
{
    const char* name;
    unsigned nSeed;
    int nFormat;
    int nTracks;
    int nEvents;
    bool bDense;
    std::uint64_t nDigest;
};

class MidiFileReaderModelTest : public ::testing::TestWithParam<ModelCase>
{
protected:
    void SetUp() override { miditest::UseResourceStrings(); }
    miditest::TestMidiDocument doc;
};

} // namespace

TEST_P(MidiFileReaderModelTest, ReadsTheSameModelEventByEvent)
{
    const ModelCase& c = GetParam();
    MidiFileReader reader(RandomFile(c.nSeed, c.nFormat, c.nTracks, c.nEvents, c.bDense));
    reader.Read(doc.Midi());
    const std::string dump = Dump(doc.Midi());
    EXPECT_EQ(Fnv1a(dump), c.nDigest) << c.name << "\n" << dump.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileReaderModelTest,
                         ::testing::Values(ModelCase{"format0", 11, 0, 1, 1200, false, 17002383506972463483ull},
                                           ModelCase{"format1", 12, 1, 9, 800, false, 549882529990662126ull},
                                           ModelCase{"format2", 13, 2, 4, 600, false, 4959931812414438132ull},
                                           ModelCase{"format1many", 14, 1, 24, 300, false, 2340519518427891229ull},
                                           ModelCase{"format0dense", 15, 0, 1, 1500, true, 9014561736177608844ull},
                                           ModelCase{"format1dense", 16, 1, 5, 900, true, 13694137732518136939ull}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });
