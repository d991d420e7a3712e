// Transcription through the clipboard's private score: the same notation
// and MIDI model as writing straight into the score, one undo step, and
// the old notes' look handed on.
#include "IO/Clipboard/TranscriptionScratchScore.h"
#include "MIDI/Conversion/ConversionTestSupport.h"
#include "MIDI/Conversion/TranscriptionScratch.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Model/EnfStream.h"

#include <algorithm>
#include <sstream>
#include <string>

using namespace bv;

namespace {

// Offsets and durations are ticks. Prepare sets the division to 480 per quarter, so 240 is an
// eighth and 1440 the start of the fourth quarter. Prepare walks bars 0 and 1, so a note with
// another bar number would be dropped.
struct MidiNoteSpec
{
    int bar;
    int offset;
    int duration;
    int key;
    int velocity;
};

// Filled by position in kCases, so the field order matters: {0.0, 256, 72, 2560, 2, 77, 3} is a
// note of key 72 at the start of the bar with stem height 2560, display voice 2, fermata tempo 77
// and head shape 3.
struct OldNoteSpec
{
    double fraction;
    int code;
    int key;
    std::int32_t height; // 0 leaves the stem as made
    int displayVoice;
    int fermataTempo;
    int headShape;
};

// The two defaulted fields come last so that a case may leave them out. A new field belongs at the
// end with a default, or the existing rows shift.
struct ScratchCase
{
    // Becomes the test's name suffix, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest demands.
    const char* name;
    std::vector<OldNoteSpec> old;     // bar 0's notation before
    std::vector<MidiNoteSpec> midi;   // replaces the MIDI notes of bars 0 and 1
    bool chainOverBarline;            // the last note of bar 0 continues in bar 1's first
    int flats = 0;                    // bar 0's key signature
    bool tablature = false;           // staff 0 is a tablature staff
};

// One score with its sequence, transcribed either way.
class Scene : public convtest::ConversionTest
{
public:
    // GoogleTest's Test leaves TestBody pure. The empty body lets a test create scenes as plain
    // local objects and hold two at once.
    void TestBody() override {}
    // The framework runs SetUp for its own fixture but not for a Scene made by hand, so call this
    // before anything else on the scene.
    void Start() { SetUp(); }

    // Builds the notation first, then attaches the sequence and reshapes its MIDI notes, which
    // leaves notation and MIDI out of step until Transcribe runs. It returns void because the
    // ASSERT macros leave a function without a value.
    void Prepare(const ScratchCase& c)
    {
        if (c.tablature)
            MakeTablature(0);
        if (c.flats > 0) {
            T().Begin(0);
            Measure(0)->SetKeySignature(&T(), c.flats, 32, false);
            T().End();
        }
        for (const OldNoteSpec& n : c.old) {
            CNoteChunk* pNote = Note(0, n.fraction, n.code, n.key);
            ASSERT_NE(pNote, nullptr);
            auto* pStem = dynamic_cast<CStemChunk*>(pNote->GetStem());
            ASSERT_NE(pStem, nullptr);
            // This transaction ends before Transcribe opens its own, so a single Undo later takes
            // back the transcription and leaves these looks in place.
            T().Begin(0);
            if (n.height != 0)
                pStem->ChangeHeight(&T(), n.height);
            pStem->ChangeParameter(&T(), kParamDisplayVoice, n.displayVoice);
            pStem->ChangeParameter(&T(), kParamFermataTempo, n.fermataTempo);
            pNote->ChangeParameter(&T(), kNoteParamHeadShape, n.headShape);
            T().End();
        }
        CMidi& midi = Attach();
        midi.SetDivision(480);
        // The old notes keep their MIDI notes (and so their look) where a
        // note of their key is asked for in bar 0; the rest is replaced.
        for (int nBar = 0; nBar < 2; ++nBar) {
            CMidiMeasure* pMeasure = MidiMeasure(nBar);
            std::vector<CMidiNote*> kept;
            for (CMidiNote* pOld : Notes(pMeasure)) {
                bool bKeep = false;
                // The key alone decides, and only in bar 0. In MovedNoteKeepsItsLook both 72 and
                // 67 are asked for, so both survive; in EmptyBarsAreRests nothing is asked for and
                // key 60 goes.
                for (const MidiNoteSpec& n : c.midi)
                    bKeep = bKeep || (n.bar == nBar && n.key == pOld->GetKey() && nBar == 0);
                if (bKeep)
                    kept.push_back(pOld);
                else
                    pMeasure->RemoveEvent(pOld, true);
            }
            for (const MidiNoteSpec& n : c.midi) {
                if (n.bar != nBar)
                    continue;
                CMidiNote* pNote = nullptr;
                // Takes the first kept note of the key and strikes it from the list, so two specs
                // of one key can't share a note. The break must follow the erase, which
                // invalidates the iterator.
                for (auto it = kept.begin(); it != kept.end(); ++it) {
                    if ((*it)->GetKey() == n.key) {
                        pNote = *it;
                        kept.erase(it);
                        break;
                    }
                }
                if (pNote) {
                    // The object stays the same and only its times and velocity change. That is
                    // how the moved 72 remains tied to its old look while taking length 480 and
                    // velocity 100.
                    pNote->SetTimes(n.offset, n.offset);
                    pNote->SetDurations(n.duration, n.duration);
                    pNote->SetOnVelocity(n.velocity);
                } else {
                    pNote = new CMidiNote(midi.NextObjectId(), n.key, n.velocity, n.offset, n.duration);
                    pNote->SetVoice(0);
                    pMeasure->AddEvent(pNote);
                }
            }
        }
        // Links the latest note of bar 0 to the earliest of bar 1. In ChainedOverTheBarline the
        // first starts at 1440 and lasts 480, so it ends at 1920, where bar 1's note at offset 0
        // begins.
        if (c.chainOverBarline) {
            const auto first = Notes(MidiMeasure(0));
            const auto second = Notes(MidiMeasure(1));
            auto byOffset = [](const CMidiNote* a, const CMidiNote* b) {
                return a->GetPlayedOffset() < b->GetPlayedOffset();
            };
            // With an empty list max_element and min_element return the end iterator, which must
            // not be dereferenced.
            if (!first.empty() && !second.empty()) {
                (*std::max_element(first.begin(), first.end(), byOffset))
                    ->SetNextPiece(*std::min_element(second.begin(), second.end(), byOffset));
            }
        }
    }

    void Transcribe()
    {
        // One transaction around one call for both bars makes the whole transcription a single
        // undo step. The maker registered at this moment decides the path, so set it before
        // calling.
        T().Begin(0);
        TranscribeMeasures({MidiMeasure(0), MidiMeasure(1)}, &T());
        T().End();
    }

    // Bar 0 of each staff gets one note of its own, both bars in one call.
    void TranscribeFirstBarOfBothStaves()
    {
        CMidi& midi = Attach();
        midi.SetDivision(480);
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            CMidiMeasure* pMeasure = MidiMeasure(0, nStaff);
            for (CMidiNote* pOld : Notes(pMeasure))
                pMeasure->RemoveEvent(pOld, true);
            // Key and length differ between the staves (72 for 960 ticks, 48 for 1920), so notes
            // written to the wrong staff would show up in the notation text.
            auto* pNote = new CMidiNote(midi.NextObjectId(), nStaff == 0 ? 72 : 48, 90, 0, nStaff == 0 ? 960 : 1920);
            pNote->SetVoice(0);
            pMeasure->AddEvent(pNote);
        }
        T().Begin(0);
        TranscribeMeasures({MidiMeasure(0, 0), MidiMeasure(0, 1)}, &T());
        T().End();
    }

    // Every voice of a bar: notes with key, start, length, tie, tuplet,
    // stem height, display voice, fermata tempo, beam, staff position,
    // accidental, head shape and velocity;
    // rests; the bar's visibility.
    std::string Notation(int nBar, int nStaff = 0)
    {
        // The result is plain text so that two scenes can be compared with one EXPECT_EQ and a
        // failure shows both readings. A property left out here goes unchecked by these tests.
        std::ostringstream out;
        CMeasure* pMeasure = Measure(nBar, nStaff);
        out << (pMeasure->IsShown() ? "shown" : "hidden");
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            // The null test sits in the loop condition, so chunks that are not vertical events run
            // no pass at all.
            for (int v = 0; pEvent && v < 4; ++v) {
                CDurationChunk* pVoice = pEvent->GetVoiceChunk(v);
                if (!pVoice)
                    continue;
                out << " v" << v << "@" << pEvent->GetTimeOffset() << "/" << pVoice->GetDuration(true);
                if (pVoice->GetTuplet(0))
                    out << "(t)";
                // Tablature stems are handled before the cast to CStemChunk and leave through the
                // continue, as otherwise a failed cast would print them as rests. Only the first
                // note of the stem is written.
                if (auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pVoice)) {
                    if (CTabulatureNoteChunk* p = pTab->GetFirstNote())
                        out << ":tab" << p->GetPitch(true) << ",string" << p->GetString() << ",fret" << p->GetFret();
                    continue;
                }
                auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
                // A voice chunk that is no stem, or a stem without notes, counts as a rest.
                if (!pStem || pStem->GetNotes().empty()) {
                    out << ":r";
                    continue;
                }
                out << ":h" << pStem->GetStemLength() << ",d" << pStem->GetParam(kParamDisplayVoice) << ",f"
                    << pStem->GetParam(kParamFermataTempo) << (pStem->GetBeam() ? ",beamed" : "");
                for (CNoteChunk* pNote : pStem->GetNotes()) {
                    out << ":n" << pNote->GetPitch(true) << ",p" << pNote->GetPosition() << ",a"
                        << pNote->GetAccidental() << ",s" << pNote->GetParam(kNoteParamHeadShape) << ",vel"
                        << pNote->GetVelocity() << (pNote->GetTiedNext() ? "~" : "");
                }
            }
        }
        return out.str();
    }

    // The MIDI notes of both bars: key, times, velocity, chained.
    std::string Midi()
    {
        std::ostringstream out;
        // For ChainedOverTheBarline, Prepare leaves "| 60@1440/480v90>| 60@0/480v90": a bar opens
        // with "|" and ">" marks a note that has a next piece.
        for (int nBar = 0; nBar < 2; ++nBar) {
            out << "|";
            for (CMidiNote* p : Notes(MidiMeasure(nBar))) {
                out << " " << p->GetKey() << "@" << p->GetPlayedOffset() << "/" << p->GetPlayedDuration() << "v"
                    << p->GetOnVelocity() << (p->GetNextPiece() ? ">" : "");
            }
        }
        return out.str();
    }

    bool Undo() { return m_doc.History().Undo(); }
    bool Redo() { return m_doc.History().Redo(); }
};

// The registered maker, counting the copies it made.
TranscriptionScratchMaker g_clipboardMaker = nullptr;
// CountingMaker has no state of its own, so the wrapped maker and the count are globals. The test
// sets both before it transcribes.
int g_nCopies = 0;
std::unique_ptr<ITranscriptionScratchScore> CountingMaker(CStaff* pStaff)
{
    std::unique_ptr<ITranscriptionScratchScore> pScratch = g_clipboardMaker(pStaff);
    // A null result is passed on but not counted, so the count tells how many copies were really
    // made.
    g_nCopies += pScratch ? 1 : 0;
    return pScratch;
}

class TranscriptionScratchScoreTest : public ::testing::TestWithParam<ScratchCase>
{
protected:
    // The maker is global to the process. Clearing it here, which also happens after a failed
    // ASSERT, keeps one test's choice from leaking into the next.
    void TearDown() override { SetTranscriptionScratchMaker(nullptr); }
};

// The numbers are picked to force one feature per row. A note at 240 lasting 480 crosses the beat
// at 480; three notes of 320 fill the 960 ticks of two quarters; under three flats key 63 is in
// the signature, while 61, 64 and 66 need accidentals.
const ScratchCase kCases[] = {
    {"OffBeatAndTiedAtTheBeat", {}, {{0, 240, 480, 64, 70}, {0, 1200, 600, 67, 80}}, false},
    {"TripletOfQuarters", {}, {{0, 0, 320, 60, 90}, {0, 320, 320, 62, 90}, {0, 640, 320, 64, 90}}, false},
    {"MovedNoteKeepsItsLook",
     {{0.0, 256, 72, 2560, 2, 77, 3}, {0.5, 256, 67, 0, 0, 0, 0}},
     {{0, 0, 480, 72, 100}, {0, 960, 960, 67, 90}},
     false},
    {"ChainedOverTheBarline", {}, {{0, 1440, 480, 60, 90}, {1, 0, 480, 60, 90}}, true},
    {"EmptyBarsAreRests", {{0.0, 512, 60, 0, 0, 0, 0}}, {}, false},
    {"BeamedEighthsAndAChord",
     {},
     {{0, 0, 240, 60, 90}, {0, 240, 240, 62, 90}, {0, 480, 240, 64, 90}, {0, 720, 240, 65, 90},
      {0, 960, 960, 67, 90}, {0, 960, 960, 71, 90}},
     false},
    {"SpelledByTheKey",
     {},
     {{0, 0, 480, 63, 90}, {0, 480, 480, 61, 90}, {0, 960, 480, 64, 90}, {0, 1440, 480, 66, 90}},
     false,
     3},
    {"OnATablatureStaff", {}, {{0, 0, 480, 64, 90}, {0, 480, 480, 57, 90}, {0, 960, 960, 45, 90}}, false, 0, true},
};

// The direct scene supplies the expected values. Both scenes get the same Prepare, so a difference
// can only come from the path the transcription took.
TEST_P(TranscriptionScratchScoreTest, MatchesTheDirectWriteAndUndoesInOneStep)
{
    const ScratchCase& c = GetParam();

    Scene direct;
    direct.Start();
    direct.Prepare(c);
    // With no maker set, the transcription writes straight into the score.
    SetTranscriptionScratchMaker(nullptr);
    direct.Transcribe();

    Scene scratch;
    scratch.Start();
    scratch.Prepare(c);
    const std::string before = scratch.Notation(0) + " / " + scratch.Notation(1);
    // Registering comes first because it installs the real maker, which is then fetched and
    // replaced by the counting wrapper around it.
    RegisterTranscriptionScratchScore();
    g_clipboardMaker = GetTranscriptionScratchMaker();
    ASSERT_NE(g_clipboardMaker, nullptr);
    SetTranscriptionScratchMaker(&CountingMaker);
    // The count survives from the previous parameter, so it has to start again at zero.
    g_nCopies = 0;
    scratch.Transcribe();
    // One copy must serve both bars. Zero would mean the scratch path was not taken and the
    // comparison below proved nothing.
    EXPECT_EQ(g_nCopies, 1);

    EXPECT_EQ(scratch.Notation(0), direct.Notation(0));
    EXPECT_EQ(scratch.Notation(1), direct.Notation(1));
    EXPECT_EQ(scratch.Midi(), direct.Midi());
    const std::string after = scratch.Notation(0) + " / " + scratch.Notation(1);
    // Equal texts alone could both lack the tablature notes, so this looks for the second note,
    // key 57, by its pitch.
    if (c.tablature) {
        EXPECT_NE(scratch.Notation(0).find(":tab57,"), std::string::npos) << scratch.Notation(0);
    }
    // Guards against a transcription that changes nothing, which would make the undo check below
    // pass for free.
    EXPECT_NE(after, before);

    // One undo step brings the old notation back, and the MIDI model with it.
    ASSERT_TRUE(scratch.Undo());
    // The direct scene is undone too, so that the MIDI texts are compared at the same point of
    // their histories.
    ASSERT_TRUE(direct.Undo());
    EXPECT_EQ(scratch.Notation(0) + " / " + scratch.Notation(1), before);
    EXPECT_EQ(scratch.Midi(), direct.Midi());
    // Redo writes the same notation again, as the direct write's redo does.
    ASSERT_TRUE(scratch.Redo());
    EXPECT_EQ(scratch.Notation(0) + " / " + scratch.Notation(1), after);
    ASSERT_TRUE(direct.Redo());
    EXPECT_EQ(direct.Notation(0) + " / " + direct.Notation(1), after);
}

// Bars of both staves in one call: each staff's bar gets its own notes,
// as when writing straight into the score.
TEST_F(TranscriptionScratchScoreTest, BarsOfTwoStavesMatchTheDirectWrite)
{
    // A TEST_F on this parameterised fixture has no parameter, so GetParam must not be called
    // here.
    Scene direct;
    direct.Start();
    SetTranscriptionScratchMaker(nullptr);
    direct.TranscribeFirstBarOfBothStaves();
    Scene scratch;
    scratch.Start();
    RegisterTranscriptionScratchScore();
    scratch.TranscribeFirstBarOfBothStaves();
    for (int nStaff = 0; nStaff < 2; ++nStaff) {
        SCOPED_TRACE(nStaff);
        EXPECT_EQ(scratch.Notation(0, nStaff), direct.Notation(0, nStaff));
        // Bar 1 was not part of the call; it is compared to show that both paths leave the same
        // notation beside the transcribed bar.
        EXPECT_EQ(scratch.Notation(1, nStaff), direct.Notation(1, nStaff));
    }
    // If both staves read alike, swapped staves would go unnoticed above.
    EXPECT_NE(direct.Notation(0, 0), direct.Notation(0, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptionScratchScoreTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScratchCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
