/*
 * These tests put MIDI notes into a bar, have TranscribeMeasures turn them into notation, and read
 * the result back. Most results are compared as the short text that Voice makes of the bar's voice
 * 0; others look at the chunks or at the MIDI notes found in the measure afterwards. The fixture's
 * document, MIDI sequence and transaction are shared by the steps of a test. Attach must come
 * before Transcribe, which needs the document's MIDI, and a score note that should start with a
 * MIDI note of its own is placed before Attach.
 */
#include "ConversionTestSupport.h"

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/EnfStream.h"

#include <sstream>
#include <string>

using namespace bv;
using namespace convtest;

namespace {

// Score time units in a quarter. 43008 / 48 = 896, so the text's scale divides it evenly: a
// triplet quarter of 28672 units prints as 32.
constexpr std::int32_t kQuarter = 43008;

// Offset and duration are ticks from the bar's start, so their meaning depends on the division
// given to Transcribe: 240 is an eighth at 480 but a half at 120.
struct MidiNoteSpec
{
    int offset;
    int duration;
    int key;
};

class TranscriptionTest : public ConversionTest
{
protected:
    // Replaces bar 0's MIDI notes (voice 0) at the division and transcribes
    // the bar in one undo step.
    void Transcribe(int nDivision, const std::vector<MidiNoteSpec>& notes, int nBar = 0)
    {
        CMidi& midi = *m_doc.GetMidi();
        midi.SetDivision(nDivision);
        CMidiMeasure* pMidiMeasure = MidiMeasure(nBar);
        // The notes are swapped before the transaction begins, so the undo step covers the
        // transcription alone.
        pMidiMeasure->DeleteAllEvents(true);
        for (const MidiNoteSpec& n : notes) {
            auto* pNote = new CMidiNote(midi.NextObjectId(), n.key, 90, n.offset, n.duration);
            pNote->SetVoice(0);
            pMidiMeasure->AddEvent(pNote);
        }
        T().Begin(0);
        TranscribeMeasures({pMidiMeasure}, &T());
        T().End();
    }

    // Voice 0 of a bar as text: "n<key>@<start>/<length>" or
    // "r@<start>/<length>" in quarters of 48 (a sixteenth is 12), "~" after
    // a note tied to the next, "(3)" on tuplet members.
    std::string Voice(int nBar)
    {
        // Events without a voice 0 chunk are skipped, and a stem without notes reads as a rest.
        // For a chord only the first note is written, and "~" tells of that note's tie only.
        std::ostringstream out;
        for (CMeasureChunk* pChunk : Measure(nBar)->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            CDurationChunk* pVoice = pEvent ? pEvent->GetVoiceChunk(0) : nullptr;
            if (!pVoice)
                continue;
            // Widened before the multiplication so that a long bar cannot overflow 32 bits. The
            // division truncates, so a time off the 1/48 grid would print as the step below it.
            const std::int64_t nStart = std::int64_t(pEvent->GetTimeOffset()) * 48 / kQuarter;
            const std::int64_t nLength = std::int64_t(pVoice->GetDuration(true)) * 48 / kQuarter;
            auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
            if (!out.str().empty())
                out << " ";
            if (pStem && !pStem->GetNotes().empty()) {
                CNoteChunk* pNote = pStem->GetNotes().front();
                out << "n" << pNote->GetPitch(true) << "@" << nStart << "/" << nLength;
                if (pVoice->GetTuplet(0))
                    out << "(3)";
                if (pNote->GetTiedNext())
                    out << "~";
            } else {
                out << "r@" << nStart << "/" << nLength;
            }
        }
        return out.str();
    }

    // Counts the tuplet chunks themselves, while the "(3)" in Voice comes from the members; the
    // triplet test compares both sides.
    int CountTuplets(int nBar)
    {
        int n = 0;
        for (CMeasureChunk* pChunk : Measure(nBar)->GetChunks())
            n += pChunk->GetTag() == EnfTag("tup~") ? 1 : 0;
        return n;
    }
};

TEST_F(TranscriptionTest, NoteValuesFollowTheBeatsOfTheBar)
{
    Attach();
    struct Case
    {
        const char* what;
        std::vector<MidiNoteSpec> notes;
        const char* voice;
    };
    // At division 480 ten ticks make one unit of the text. The tied eighth runs from 240 to 840,
    // thus 24 to 84: it is cut at the beat on 48 into 24 and 36, and rests fill 84 to 192. The
    // plain off-beat quarter crosses the same beat uncut.
    const Case cases[] = {
        {"an off-beat quarter", {{240, 480, 60}}, "r@0/24 n60@24/48 r@72/24 r@96/96"},
        {"an eighth tied over the beat to a dotted eighth",
         {{240, 600, 60}},
         "r@0/24 n60@24/24~ n60@48/36 r@84/12 r@96/96"},
        {"a dotted quarter on the beat", {{0, 720, 62}}, "n62@0/72 r@72/24 r@96/96"},
        {"a quarter tied to a sixteenth", {{0, 600, 64}}, "n64@0/48~ n64@48/12 r@60/36 r@96/96"},
    };
    // The cases run on the same bar, so each one also has to replace the notation left by the case
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transcribe(480, c.notes);
        EXPECT_EQ(Voice(0), c.voice);
        EXPECT_TRUE(Measure(0)->IsShown());
    }
}

TEST_F(TranscriptionTest, TripletsBecomeATupletOnlyWhenTheGroupIsComplete)
{
    Attach();
    // 320 ticks are two thirds of a quarter, 32 in the text; three of them fill a half note, 96.
    Transcribe(480, {{0, 320, 60}, {320, 320, 62}, {640, 320, 64}});
    EXPECT_EQ(CountTuplets(0), 1);
    EXPECT_EQ(Voice(0).substr(0, 37), "n60@0/32(3) n62@32/32(3) n64@64/32(3)");
    // Without the third note the group does not fill its half, so the same times are written in
    // plain values: the first note starts as an eighth, 24, tied on.
    Transcribe(480, {{0, 320, 60}, {320, 320, 62}});
    EXPECT_EQ(CountTuplets(0), 0);
    const std::string voice = Voice(0);
    EXPECT_EQ(voice.find("(3)"), std::string::npos) << voice;
    EXPECT_NE(voice.find("n60@0/24~"), std::string::npos) << voice;
}

TEST_F(TranscriptionTest, GapsBecomeRestsCutAtTheCells)
{
    Attach();
    // The note starts at 720 ticks, 72 in the text, and one dotted quarter rest covers the gap.
    // The space ending the expected text makes sure the length is 72 and not just a number
    // beginning so.
    Transcribe(480, {{720, 1200, 60}});
    EXPECT_EQ(Voice(0).substr(0, 7), "r@0/72 ");
    // A gap of 600 ticks is 60, which no single rest fills here: it is cut at 48, leaving a
    // sixteenth of 12.
    Transcribe(480, {{600, 1320, 60}});
    EXPECT_EQ(Voice(0).substr(0, 14), "r@0/48 r@48/12");
    // An empty MIDI measure: a whole-measure rest, and the measure hides.
    Transcribe(480, {});
    EXPECT_EQ(Measure(0)->CountVerticalEvents(), 1);
    ASSERT_NE(Measure(0)->GetWholeMeasureRest(), nullptr);
    EXPECT_FALSE(Measure(0)->IsShown());
}

TEST_F(TranscriptionTest, InSixFourARestOverTheWholeNoteLineIsCut)
{
    Attach();
    CSystem* pBar = m_pPart->GetManager()->GetSystem(0);
    T().Begin(0);
    CTimeSignatureChunk* pSignature = InsertTimeSignature(&T(), pBar, T().NewObjectId());
    ChangeTimeSignature(&T(), pSignature, 6, 4, false);
    T().End();
    // Six quarters of 120 ticks: the MIDI bar has taken over the new signature before notes are
    // put in it.
    ASSERT_EQ(MidiMeasure(0)->GetLength(), 720);
    // Quarters on beats 1-3 and 6 at division 120: the rest runs from beat 4
    // to the end of beat 5.
    Transcribe(120, {{0, 120, 60}, {120, 120, 62}, {240, 120, 64}, {600, 120, 65}});
    // The gap from 144 to 240 is as long as a half rest, but the whole-note line at 4 * 48 = 192
    // lies inside it, hence two quarter rests.
    EXPECT_EQ(Voice(0), "n60@0/48 n62@48/48 n64@96/48 r@144/48 r@192/48 n65@240/48");
}

TEST_F(TranscriptionTest, PitchesAreSpelledByTheKeyAndTheMirrorFollows)
{
    Attach();
    T().Begin(0);
    Measure(0)->SetKeySignature(&T(), 3, 32, false);
    T().End();
    Transcribe(120, {{0, 120, 63}, {120, 120, 61}, {240, 120, 64}, {360, 120, 66}});
    std::vector<int> keys;
    for (CMeasureChunk* pChunk : Measure(0)->GetChunks()) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
        if (pStem && !pStem->GetNotes().empty())
            keys.push_back(pStem->GetNotes().front()->GetPitch(true));
    }
    // Compares sounding keys, so whatever step and accidental a note is written with must still
    // give the key that came in.
    EXPECT_EQ(keys, (std::vector<int>{63, 61, 64, 66}));
    // The MIDI measure is rebuilt from the notation, linked to it.
    const auto notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 4u);
    for (CMidiNote* pNote : notes)
        EXPECT_NE(pNote->GetScorePartner(), nullptr);
    EXPECT_EQ(notes[2]->GetKey(), 64);
    EXPECT_EQ(notes[2]->GetPlayedOffset(), 240);
}

TEST_F(TranscriptionTest, UndoRestoresTheOldNotationAndItsMidiEvents)
{
    // Placed before Attach so that the MIDI measure begins with notes for them; code 256 is a
    // half, 96 in the text.
    Note(0, 0.0, 256, 60);
    Note(0, 0.5, 256, 67);
    Attach();
    const std::string before = Voice(0);
    ASSERT_EQ(before, "n60@0/96 n67@96/96");
    Transcribe(120, {{0, 120, 62}, {120, 360, 64}});
    EXPECT_EQ(Voice(0), "n62@0/48 n64@48/144");
    // One undo must bring back the halves and their MIDI notes, 240 ticks each at division 120,
    // although Transcribe deleted those notes outside the undo step.
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Voice(0), before);
    const auto notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetKey(), 60);
    EXPECT_EQ(notes[0]->GetPlayedDuration(), 240);
    EXPECT_EQ(notes[1]->GetKey(), 67);
    EXPECT_EQ(notes[1]->GetPlayedOffset(), 240);
}

// A note whose MIDI times change keeps its stem's height, display voice and
// fermata tempo and its head shape; one undo brings the old notation back.
TEST_F(TranscriptionTest, MovedNotesKeepTheLookOfTheirOldNotation)
{
    CNoteChunk* pOld = Note(0, 0.0, 256, 72);
    Note(0, 0.5, 256, 67);
    ASSERT_NE(pOld, nullptr);
    auto* pOldStem = dynamic_cast<CStemChunk*>(pOld->GetStem());
    ASSERT_NE(pOldStem, nullptr);
    const std::int32_t nHeight = 2560;
    // If the stem already had this height, the check after the transcription would prove nothing.
    ASSERT_NE(pOldStem->GetStemLength(), nHeight);
    T().Begin(0);
    pOldStem->ChangeHeight(&T(), nHeight);
    pOldStem->ChangeParameter(&T(), kParamDisplayVoice, 2);
    pOldStem->ChangeParameter(&T(), kParamFermataTempo, 77);
    pOld->ChangeParameter(&T(), kNoteParamHeadShape, 3);
    T().End();
    CMidi& midi = Attach();
    const auto old = Notes(MidiMeasure(0));
    ASSERT_EQ(old.size(), 2u);
    const int nQuarter = midi.GetDivision();
    // The MIDI note is shortened in place, not replaced as Transcribe does, so it is still the one
    // made from the old score note. The half becomes a quarter, and a rest fills 48 to 96.
    old[0]->SetDurations(nQuarter, nQuarter);
    T().Begin(0);
    TranscribeMeasures({MidiMeasure(0)}, &T());
    T().End();
    ASSERT_EQ(Voice(0), "n72@0/48 r@48/48 n67@96/96");

    // Found by its key, since pOld belongs to the notation that the transcription replaced.
    CNoteChunk* pNew = nullptr;
    for (CMeasureChunk* pChunk : Measure(0)->GetChunks()) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
        if (pStem && !pStem->GetNotes().empty() && pStem->GetNotes().front()->GetPitch(true) == 72)
            pNew = pStem->GetNotes().front();
    }
    ASSERT_NE(pNew, nullptr);
    auto* pNewStem = dynamic_cast<CStemChunk*>(pNew->GetStem());
    ASSERT_NE(pNewStem, nullptr);
    EXPECT_EQ(pNewStem->GetStemLength(), nHeight);
    EXPECT_EQ(pNewStem->GetParam(kParamDisplayVoice), 2);
    EXPECT_EQ(pNewStem->GetParam(kParamFermataTempo), 77);
    EXPECT_EQ(pNew->GetParam(kNoteParamHeadShape), 3);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Voice(0), "n72@0/96 n67@96/96");
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(Measure(0)->GetChunks().front());
    ASSERT_NE(pEvent, nullptr);
    auto* pBackStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0));
    ASSERT_NE(pBackStem, nullptr);
    EXPECT_EQ(pBackStem->GetStemLength(), nHeight);
    EXPECT_EQ(pBackStem->GetParam(kParamDisplayVoice), 2);
    const auto back = Notes(MidiMeasure(0));
    ASSERT_EQ(back.size(), 2u);
    // The shortening was made outside the transaction, yet the undo gives the note its full half
    // again.
    EXPECT_EQ(back[0]->GetPlayedDuration(), 2 * nQuarter);
}

// On a tablature staff each key lands on the first string where its fret
// fits and sounds the key.
TEST_F(TranscriptionTest, OnATablatureStaffNotesSoundTheirKeys)
{
    MakeTablature(0);
    ASSERT_TRUE(Measure(0)->IsTablatureStaff());
    Attach();
    // 480 + 480 + 960 = 1920 ticks fill the bar, so three notes are expected back with no rest
    // between them.
    Transcribe(480, {{0, 480, 64}, {480, 480, 57}, {960, 960, 45}});
    std::vector<int> keys;
    for (CMeasureChunk* pChunk : Measure(0)->GetChunks()) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        auto* pStem = pEvent ? dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoiceChunk(0)) : nullptr;
        // The pitch is that of the note as placed on its string, so a wrong string or fret would
        // show up as another key.
        if (pStem && pStem->GetFirstNote())
            keys.push_back(pStem->GetFirstNote()->GetPitch(true));
    }
    EXPECT_EQ(keys, (std::vector<int>{64, 57, 45}));
    const auto notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1]->GetKey(), 57);
    EXPECT_EQ(notes[2]->GetPlayedDuration(), 960);
}

TEST_F(TranscriptionTest, NotesChainedOverTheBarlineAreTied)
{
    CMidi& midi = Attach();
    CMidiMeasure* pFirst = MidiMeasure(0);
    CMidiMeasure* pSecond = MidiMeasure(1);
    // At 120 ticks a quarter the head covers 360 to 480, the last beat, and ends on the barline
    // where the tail starts at 0 in the next bar.
    auto* pHead = new CMidiNote(midi.NextObjectId(), 60, 90, 360, 120);
    auto* pTail = new CMidiNote(midi.NextObjectId(), 60, 90, 0, 120);
    pHead->SetVoice(0);
    pTail->SetVoice(0);
    pFirst->AddEvent(pHead);
    pSecond->AddEvent(pTail);
    pHead->SetNextPiece(pTail);
    std::vector<CMidiMeasure*> measures;
    // Starting from the tail still gives the head's bar first. Both bars then go into one
    // TranscribeMeasures call, which has to see both ends to tie them.
    CollectNoteChainMeasures(pTail, measures);
    ASSERT_EQ(measures, (std::vector<CMidiMeasure*>{pFirst, pSecond}));
    T().Begin(0);
    TranscribeMeasures(measures, &T());
    T().End();
    EXPECT_EQ(Voice(0), "r@0/144 n60@144/48~");
    EXPECT_EQ(Voice(1).substr(0, 8), "n60@0/48");
    const auto notes = Notes(MidiMeasure(0));
    ASSERT_EQ(notes.size(), 1u);
    // Read afresh from the measure, as the MIDI notes are rebuilt from the notation; the tie must
    // have become a chain across the barline again.
    ASSERT_NE(notes[0]->GetNextPiece(), nullptr);
    EXPECT_EQ(notes[0]->GetNextPiece()->GetMeasure(), MidiMeasure(1));
}

} // namespace
