// The MusicXML importer's notes: chords, rests, voices, durations, grace
// notes, pitches and accidentals, beams, tuplets, ties, slurs, stems and
// articulations, tablature and percussion, and notes a file gets wrong.
#include "MusicXmlTestSupport.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Model/ScoreServices.h"

#include <algorithm>
#include <tuple>

namespace {

using namespace musicxmltest;
using bv::CDurationChunk;
using bv::CNoteChunk;
using bv::CStemChunk;
using bv::CVerticalEventChunk;

// Flag for a head that sits in the same staff as its stem. Both flags lie above bit 15, the bit
// kBottomLine (0x8000) uses, so or-ing one with a line value keeps the two parts apart. One step
// up the staff adds 1 to the line value: G4 in treble clef is kOwn | (kBottomLine + 2).
constexpr std::uint32_t kOwn = 0x80000;
// Takes the place of kOwn when the head is drawn in the staff under the one that holds its stem.
// The line is then counted by that lower staff's clef.
constexpr std::uint32_t kBelow = 0x10000;
// The bottom line of a five-line staff.
constexpr std::uint32_t kBottomLine = 32768;

// Gives the head positions of one stem in ascending order, so that tests can compare a chord
// without depending on the order in which its notes are stored. Heads with the same flag come out
// from the lowest line to the highest.
std::vector<std::uint32_t> HeadPositions(const CStemChunk* pStem)
{
    std::vector<std::uint32_t> positions;
    for (const CNoteChunk* pNote : pStem->GetNotes())
        positions.push_back(pNote->GetPosition());
    std::sort(positions.begin(), positions.end());
    return positions;
}

using MusicXmlNotesTest = MusicXmlImportTest;

// --- chords, voices and durations -------------------------------------------------------------

TEST_F(MusicXmlNotesTest, AChordIsOneStemWithItsHeadsAndMovesTheTimeOnce)
{
    // This first bar only sets divisions and time signature. The importer keeps both for the bar
    // that PositionsAsImported adds next, which is why the stems are then read from Measure(0, 1).
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4)})));
    // An event sits at (time + 1) * unit - 1, where unit is 32768 divided by the divisions in a
    // bar. Here the unit is 32768 / 4 = 8192, so times 0 and 1 give 8191 and 16383. If the two
    // chord members moved the time as well, the C5 would start at time 3 and land on 32767.
    ASSERT_EQ(PositionsAsImported(Pitched("C", 4, 1) + Pitched("E", 4, 1, "<chord/>") +
                                  Pitched("G", 4, 1, "<chord/>") + Pitched("C", 5, 1)),
              (std::vector<std::int32_t>{8191, 16383}));
    const auto stems = Stems(Measure(0, 1));
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0]->GetNoteCount(), 3);
    EXPECT_EQ(stems[1]->GetNoteCount(), 1);
    // Treble clef: E4 on the bottom line, C4 and G4 two steps below and above.
    EXPECT_EQ(HeadPositions(stems[0]),
              (std::vector<std::uint32_t>{kOwn | (kBottomLine - 2), kOwn | kBottomLine, kOwn | (kBottomLine + 2)}));
}

// When the chord member is read, the time already stands at the end of the bar. The member has to
// go back to its chord's event instead of opening one at time 2, and the same holds for the
// dynamics it carries.
TEST_F(MusicXmlNotesTest, TheLastChordOfABarMakesNoEventPastTheBarEnd)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 2, 4)})));
    // Two divisions fill the bar, so the unit is 16384 and the events sit at 16383 and 32767. A
    // separate event for the G at time 2 would show up as a third position, 49151.
    EXPECT_EQ(PositionsAsImported(Pitched("C", 4, 1) + Pitched("E", 4, 1) +
                                  Pitched("G", 4, 1, "<chord/>", "<notations><dynamics><f/></dynamics></notations>")),
              (std::vector<std::int32_t>{16383, 32767}));
    EXPECT_EQ(Stems(Measure(0, 1))[1]->GetNoteCount(), 2);
    // Notation dynamics sit one unit before the chord's event.
    EXPECT_EQ(Positions(ChunksWithTag(Measure(0, 1), "dyns")), (std::vector<std::int32_t>{32766}));
}

// The kinds count from 2 for a whole note: 3 is a half, 4 a quarter, 5 an eighth. With divisions
// 2, a duration of 7 is 3.5 quarters, a half with two dots. "Quarter" with a capital is not taken
// as a type, so that note falls back on its duration of 1, an eighth.
TEST_F(MusicXmlNotesTest, TypeAndDotsWinOverTheDuration)
{
    struct Case
    {
        std::string note;
        int kind;
        int dots;
    } cases[] = {
        // divisions 2: duration 3 is a dotted quarter, unless "type" says otherwise.
        {Pitched("C", 4, 3, "", "<type>quarter</type>"), 4, 0},
        {Pitched("C", 4, 3), 4, 1},
        {Pitched("C", 4, 3, "", "<type>quarter</type><dot/>"), 4, 1},
        {Pitched("C", 4, 8, "", "<type>whole</type>"), 2, 0},
        {Pitched("C", 4, 7), 3, 2},
        // A dotted eighth by duration alone is a plain eighth.
        {Pitched("C", 4, 1, "", "<type>Quarter</type>"), 5, 0},
        {"<note><rest/><duration>6</duration></note>", 3, 1},
        {"<note><rest measure=\"yes\"/><duration>8</duration></note>", 2, 0},
    };
    for (const Case& c : cases) {
        // Each case is a fresh import whose first bar holds the attributes and the one note, so
        // nothing carries over from the case before.
        ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4) + c.note})));
        const CDurationChunk* pVoice = OnlyVoice(Measure(0, 0));
        ASSERT_NE(pVoice, nullptr) << c.note;
        EXPECT_EQ(pVoice->GetDurationKind(), c.kind) << c.note;
        EXPECT_EQ(pVoice->GetDots(), c.dots) << c.note;
        // The chunk has to be a rest exactly when the source text has a "<rest" element; the
        // comparison of two booleans checks both directions in one line.
        EXPECT_EQ(pVoice->GetTag() == bv::EnfTag("rest"), c.note.find("<rest") != std::string::npos) << c.note;
    }
}

// The half note moves the time to 2 and the backup takes it back to 0. The quarter of voice 2
// therefore shares the first event with the half note, and its rest makes a second event at time
// 1.
TEST_F(MusicXmlNotesTest, BackupGivesTheSecondVoiceItsOwnSlot)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 2, 4) + Pitched("C", 5, 2, "", "<voice>1</voice>") +
                                "<backup><duration>2</duration></backup>" +
                                Pitched("C", 4, 1, "", "<voice>2</voice>") +
                                "<note><rest/><duration>1</duration><voice>2</voice></note>"})));
    const auto events = Events(Measure(0, 0));
    // Two events, not three: a separate event for the second voice's quarter would mean that notes
    // starting together no longer share one. The count also guards the indexing below.
    ASSERT_EQ(events.size(), 2u);
    ASSERT_NE(events[0]->GetVoiceChunk(0), nullptr);
    ASSERT_NE(events[0]->GetVoiceChunk(1), nullptr);
    // Voice n of the file goes to slot n - 1: the half note of voice 1 is in slot 0 and the
    // quarter of voice 2 in slot 1.
    EXPECT_EQ(events[0]->GetVoiceChunk(0)->GetDurationKind(), 3);
    EXPECT_EQ(events[0]->GetVoiceChunk(1)->GetDurationKind(), 4);
    ASSERT_NE(events[1]->GetVoiceChunk(1), nullptr);
    EXPECT_EQ(events[1]->GetVoiceChunk(1)->GetTag(), bv::EnfTag("rest"));
}

// Per voice slot, what the measure plays: (time in quarters x 4, kind,
// hidden) of each stem or rest in event order.
std::vector<std::tuple<int, int, int, bool>> Played(CMeasure* pMeasure)
{
    std::vector<std::tuple<int, int, int, bool>> played;
    for (CVerticalEventChunk* pEvent : Events(pMeasure)) {
        // An event holds up to four voices. An empty slot gives a null pointer and is left out of
        // the result, so a voice that is silent at an event adds no entry.
        for (int nSlot = 0; nSlot < 4; ++nSlot) {
            // The offset is multiplied before it is divided, so the integer division keeps steps
            // of a sixteenth: a chunk that starts on the third quarter gets 8.
            if (CDurationChunk* pChunk = pEvent->GetVoiceChunk(nSlot))
                played.emplace_back(nSlot, pEvent->GetTimeOffset() * 4 / bv::kQuarterDuration,
                                    pChunk->GetDurationKind(), pChunk->IsHidden());
        }
    }
    // The loops collect by event first and slot second. Sorting the tuples puts the slot first and
    // the time next, so the expected lists below can be written voice by voice.
    std::stable_sort(played.begin(), played.end());
    return played;
}

// A slot must be filled from the start of the bar up to its first note. The rests made for that
// are hidden, since the file did not write them, while a forward that names its voice gives a rest
// that is shown.
TEST_F(MusicXmlNotesTest, AVoiceThatGoesOnLaterIsFilledWithHiddenRests)
{
    // A whole note in voice 1 followed by a backup over the full bar, so what comes after it
    // starts again at time 0.
    const std::string upper = Pitched("C", 5, 4, "", "<voice>1</voice>") + "<backup><duration>4</duration></backup>";
    struct Case
    {
        const char* name;
        std::string measure;
        std::vector<std::tuple<int, int, int, bool>> played; // slot, time x 4, kind, hidden
    };
    // In the third case the backup stops at time 3. The three empty quarters of slot 1 become a
    // hidden half at 0 and a hidden quarter at 8, not one dotted half. In the last case voice 6
    // lands in slot 1, as the voices are spread over four slots: (6 - 1) % 4 = 1.
    const Case cases[] = {
        {"a forward without a voice", upper + "<forward><duration>1</duration></forward>" +
                                          Pitched("E", 4, 1, "", "<voice>2</voice>") +
                                          Pitched("F", 4, 2, "", "<voice>2</voice>"),
         {{0, 0, 2, false}, {1, 0, 4, true}, {1, 4, 4, false}, {1, 8, 3, false}}},
        {"a forward with its voice: a rest you see", upper + Forward(1, 2) + Pitched("E", 4, 1, "", "<voice>2</voice>"),
         {{0, 0, 2, false}, {1, 0, 4, false}, {1, 4, 4, false}}},
        {"a backup that stops inside the bar", Pitched("C", 5, 4, "", "<voice>1</voice>") +
                                                   "<backup><duration>1</duration></backup>" +
                                                   Pitched("E", 4, 1, "", "<voice>2</voice>"),
         {{0, 0, 2, false}, {1, 0, 3, true}, {1, 8, 4, true}, {1, 12, 4, false}}},
        {"voice 6 shares the slot of voice 2", upper + Pitched("E", 4, 4, "", "<voice>6</voice>"),
         {{0, 0, 2, false}, {1, 0, 2, false}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + c.measure}))) << c.name;
        EXPECT_EQ(Played(Measure(0, 0)), c.played) << c.name;
    }
}

// A change of divisions has to reach both results taken from a duration: where the next event goes
// and which note value is written. The time signature stays 2/4 from the first bar.
TEST_F(MusicXmlNotesTest, DivisionsMayChangeInsideThePart)
{
    // The first bar runs on divisions 1. Were that value still used in the second bar, its
    // duration of 2 would read as a half note and fill the bar.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 2, 4) + Pitched("C", 4, 1) + Pitched("C", 4, 1)})));
    // Bar 2: units 4,096; an eighth at 0 and a dotted quarter at time 2.
    EXPECT_EQ(PositionsAsImported("<attributes><divisions>4</divisions></attributes>" + Pitched("C", 4, 2) +
                                  Pitched("C", 4, 6)),
              (std::vector<std::int32_t>{4095, 12287}));
    const auto stems = Stems(Measure(0, 1));
    ASSERT_EQ(stems.size(), 2u);
    // With divisions 4, a duration of 2 is half a quarter, an eighth (kind 5). The duration of 6
    // is one and a half quarters, a quarter with one dot.
    EXPECT_EQ(stems[0]->GetDurationKind(), 5);
    EXPECT_EQ(stems[1]->GetDurationKind(), 4);
    EXPECT_EQ(stems[1]->GetDots(), 1);
}

// --- grace notes, pitches, accidentals, stems -------------------------------------------------

TEST_F(MusicXmlNotesTest, GraceNotesLineUpJustAfterThePreviousDivision)
{
    // divisions 2 in 4/4 (units 4,096): two grace notes before the quarter at time 2.
    ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4)})));
    // The ordinary notes at times 0 and 2 sit at 1 * 4096 - 1 and 3 * 4096 - 1. The graces go just
    // past the division between them, at 2 * 4096 + 1 and + 2 in file order. They take no time, so
    // the F still starts at time 2.
    EXPECT_EQ(PositionsAsImported(Pitched("C", 4, 2) +
                                  "<note><grace slash=\"yes\"/><pitch><step>D</step><octave>4</octave></pitch>"
                                  "<voice>1</voice><type>eighth</type></note>"
                                  "<note><grace/><pitch><step>E</step><octave>4</octave></pitch><voice>1</voice>"
                                  "<type>eighth</type></note>" +
                                  Pitched("F", 4, 2)),
              (std::vector<std::int32_t>{4095, 8193, 8194, 12287}));
    const auto events = Events(Measure(0, 1));
    ASSERT_EQ(events.size(), 4u);
    // Kind 1 is a grace with a slash, kind 2 one without, and 0 marks an ordinary event.
    EXPECT_EQ(events[1]->GetGraceKind(), 1);
    EXPECT_EQ(events[2]->GetGraceKind(), 2);
    EXPECT_EQ(events[3]->GetGraceKind(), 0);
}

// The line of a head comes from step, octave and the clef of its staff, while the sign comes from
// "accidental" or, without that element, from "alter". Two staves with different clefs show that
// each staff uses its own.
TEST_F(MusicXmlNotesTest, PitchesFollowTheClefAndAccidentalsTheirElement)
{
    // The backup of 4 undoes the four quarters of the upper staff, so the G2 of staff 2 starts at
    // the beginning of the bar.
    ASSERT_TRUE(Import(OnePart({std::string("<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4"
                                "</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>") +
                                "<note><pitch><step>E</step><alter>1</alter><octave>4</octave></pitch>"
                                "<duration>1</duration><accidental>sharp</accidental></note>"
                                "<note><pitch><step>B</step><alter>-2</alter><octave>4</octave></pitch>"
                                "<duration>1</duration><accidental>flat-flat</accidental></note>" +
                                // "alter" alone: the sign that gives the pitch.
                                "<note><pitch><step>F</step><alter>1</alter><octave>4</octave></pitch>"
                                "<duration>1</duration></note>" +
                                Pitched("X", 4, 1, "", "<accidental>quarter-sharp</accidental>") +
                                "<backup><duration>4</duration></backup>" +
                                Pitched("G", 2, 1, "", "<staff>2</staff><accidental>natural</accidental>")})));
    const auto upper = Stems(Measure(0, 0));
    ASSERT_EQ(upper.size(), 4u);
    // Lines are counted from E4 at the bottom: B4 is four steps up and F4 one. The alteration has
    // no effect on the line.
    const std::uint32_t positions[] = {kOwn | kBottomLine, kOwn | (kBottomLine + 4), kOwn | (kBottomLine + 1),
                                       kOwn | (kBottomLine - 2)}; // an unknown step is C
    // 128 is the sharp, both for the written one and for the one that comes from "alter" alone; 48
    // is the double flat. The unknown "quarter-sharp" gives 0, no sign, and the note itself is
    // kept.
    const int accidentals[] = {128, 48, 128, 0};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        ASSERT_EQ(upper[i]->GetNoteCount(), 1) << i;
        EXPECT_EQ(upper[i]->GetFirstNote()->GetPosition(), positions[i]) << i;
        EXPECT_EQ(upper[i]->GetFirstNote()->GetAccidental(), accidentals[i]) << i;
    }
    const auto lower = Stems(Measure(1, 0));
    ASSERT_EQ(lower.size(), 1u);
    // G2 is the bottom line under the bass clef, so it gets the same position value as E4 in
    // treble clef.
    EXPECT_EQ(lower[0]->GetFirstNote()->GetPosition(), kOwn | kBottomLine);
    // 8 is the natural. It is written because the element asks for it, although the pitch has no
    // alteration.
    EXPECT_EQ(lower[0]->GetFirstNote()->GetAccidental(), 8);
}

// The stems go against the usual direction for their pitches: C5 up and C4 down in treble clef. A
// result that ignored "stem" and chose by pitch would therefore fail here.
TEST_F(MusicXmlNotesTest, StemDirectionsAndArticulations)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Pitched("C", 5, 1, "", "<stem>up</stem>") +
                                Pitched("C", 4, 1, "", "<stem>down</stem>") +
                                Pitched("C", 4, 1, "",
                                        "<stem>none</stem><notations><articulations><staccato placement=\"below\"/>"
                                        "<strong-accent/></articulations></notations>"
                                        "<notations><articulations><tenuto placement=\"above\"/>"
                                        "</articulations></notations>")})));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 3u);
    // The sign of the length holds the direction: positive is up, negative is down.
    EXPECT_GT(stems[0]->GetStemLength(), 0);
    EXPECT_LT(stems[1]->GetStemLength(), 0);
    // Each articulation has its own byte: 1 means below the note, -1 above and 0 absent. The
    // strong accent names no placement and goes above. The marks of both "notations" elements
    // gather on the same stem, so a later element must not clear what an earlier one set.
    const bv::StemMarks& marks = stems[2]->GetMarks();
    EXPECT_EQ(marks.bytes[0], 1);  // staccato below
    EXPECT_EQ(marks.bytes[1], 0);  // no accent
    EXPECT_EQ(marks.bytes[2], -1); // strong accent above
    EXPECT_EQ(marks.bytes[4], -1); // tenuto from the second "notations"
    // A note without articulations keeps zero, so the marks of one stem do not spread to another.
    EXPECT_EQ(stems[0]->GetMarks().bytes[0], 0);
}

// --- beams, tuplets, ties, slurs ----------------------------------------------------------------

std::string Beamed(const char* step, const char* beam, const std::string& extra = "")
{
    // A note of duration 1 typed as an eighth, to be used with divisions 2. The extra text goes
    // between "type" and "beam", which lets a test add a staff element.
    return Pitched(step, 4, 1, "", std::string("<voice>1</voice><type>eighth</type>") + extra +
                                       "<beam number=\"1\">" + beam + "</beam>");
}

// A beam stays open from "begin" to "end" and collects the stems in between. The seven notes give
// two beams of three, C D E and F G A, and leave the B alone.
TEST_F(MusicXmlNotesTest, BeamsCollectTheirStemsPerVoice)
{
    ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4) + Beamed("C", "begin") + Beamed("D", "continue") +
                                Beamed("E", "end") + Beamed("F", "begin") +
                                // A second "begin" without an "end" keeps adding to the open beam.
                                Beamed("G", "begin") +
                                Pitched("A", 4, 1, "",
                                        "<voice>1</voice><type>16th</type><beam number=\"1\">end</beam>"
                                        "<beam number=\"2\">backward hook</beam>") +
                                // A lone beam never keeps one stem.
                                Beamed("B", "begin")})));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 7u);
    const auto beams = LongElements<bv::CBeamChunkData>(Grid()->GetStaff(0));
    // Three beams were begun and a fourth "begin" came while one was open, yet two remain: the G
    // joins the beam of the F, and the one opened by the last B has a single stem and is dropped.
    ASSERT_EQ(beams.size(), 2u);
    EXPECT_EQ(stems[0]->GetBeam(), stems[2]->GetBeam());
    EXPECT_EQ(stems[0]->GetBeam()->GetMembers().size(), 3u);
    EXPECT_EQ(stems[3]->GetBeam(), stems[5]->GetBeam());
    EXPECT_EQ(stems[3]->GetBeam()->GetMembers().size(), 3u);
    // The "end" on the E has to close the first beam for good, otherwise the F would join it and
    // both groups would share one object.
    EXPECT_NE(stems[0]->GetBeam(), stems[3]->GetBeam());
    // The hook belongs to the second beam level of the last stem in its group; the side stored for
    // "backward hook" is 0.
    EXPECT_EQ(stems[5]->GetHalfBeamSide(), 0);
    EXPECT_EQ(stems[6]->GetBeam(), nullptr);
}

// A note of the lower staff inside a beam begun in the upper staff is stored with that beam. Its
// stem belongs to the upper staff's measure, and the head's flag says that it is drawn in the
// staff below.
TEST_F(MusicXmlNotesTest, ABeamFromTheUpperStaffTakesTheLowerStaffsNote)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>2</divisions><time><beats>4</beats><beat-type>4"
                                "</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
                                Beamed("C", "begin", "<staff>1</staff>") +
                                Pitched("G", 2, 1, "",
                                        "<voice>1</voice><type>eighth</type><staff>2</staff>"
                                        "<beam number=\"1\">end</beam>")})));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 2u);
    // The lower staff must not get a stem of its own for the G, or the note would exist twice.
    EXPECT_TRUE(Stems(Measure(1, 0)).empty());
    EXPECT_EQ(stems[0]->GetBeam(), stems[1]->GetBeam());
    // Drawn in the staff below, under its bass clef: its bottom line.
    EXPECT_EQ(stems[1]->GetFirstNote()->GetPosition(), kBelow | kBottomLine);
}

// Without a beam, the outcome differs from the test above: chord members that name the other staff
// get a stem in that staff. They must take the chord's starting time, because the current time has
// already moved on when they are read.
TEST_F(MusicXmlNotesTest, AChordMemberOfTheOtherStaffIsWrittenInThatStaffAtTheChordsTime)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4"
                                "</beat-type></time><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
                                Pitched("C", 5, 1) + Pitched("E", 4, 1, "", "<staff>1</staff>") +
                                Pitched("G", 2, 1, "<chord/>", "<staff>2</staff>") +
                                Pitched("B", 2, 1, "<chord/>", "<staff>2</staff>")})));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 2u);
    // The upper stem keeps the E alone; the two members that went to the other staff leave no
    // heads behind.
    EXPECT_EQ(HeadPositions(stems[1]), std::vector<std::uint32_t>{kOwn | kBottomLine});
    // Both members of the lower staff on one stem there, under its bass
    // clef, in the event of the chord's time.
    const auto lower = Stems(Measure(1, 0));
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(HeadPositions(lower[0]), (std::vector<std::uint32_t>{kOwn | kBottomLine, kOwn | (kBottomLine + 2)}));
    EXPECT_EQ(lower[0]->GetVerticalEvent()->GetTimeOffset(), stems[1]->GetVerticalEvent()->GetTimeOffset());
    // The chord is the second quarter of the bar, so its time is one quarter. Members placed at
    // the current time would be at two quarters.
    EXPECT_EQ(lower[0]->GetVerticalEvent()->GetTimeOffset(), bv::kQuarterDuration);
}

std::string Triplet(const char* step, const char* tuplet)
{
    // An empty tuplet argument leaves out the "notations" element. The middle note of a triplet
    // uses this: it has the 3:2 ratio but neither starts nor stops the bracket.
    return Pitched(step, 4, 1, "",
                   std::string("<type>eighth</type><time-modification><actual-notes>3</actual-notes>"
                               "<normal-notes>2</normal-notes></time-modification>") +
                       (*tuplet ? std::string("<notations><tuplet type=\"") + tuplet + "\"/></notations>" : ""));
}

// The bracket comes from the "tuplet" start and stop, the ratio from "time-modification". The
// quarter after the stop must stay outside.
TEST_F(MusicXmlNotesTest, ATripletSpansItsEventsWithItsRatio)
{
    // divisions 3 in 2/4: units 5,461.
    ASSERT_TRUE(Import(OnePart({Attributes(3, 2, 4)})));
    const auto positions =
        PositionsAsImported(Triplet("C", "start") + Triplet("D", "") + Triplet("E", "stop") + Pitched("F", 4, 3));
    // The unit is 32768 / 6 rounded down to 5461. Each triplet eighth takes one division, so the F
    // at time 3 sits at 4 * 5461 - 1 = 21843.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{5460, 10921, 16382, 21843}));
    const auto tuplets = LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0));
    ASSERT_EQ(tuplets.size(), 1u);
    const bv::CTupletChunkData* pTuplet = tuplets[0];
    EXPECT_EQ(pTuplet->GetActualCount(), 3);
    EXPECT_EQ(pTuplet->GetNormalCount(), 2);
    EXPECT_EQ(pTuplet->GetTupletText(), bv::CString("3"));
    // The check of the positions above does not stop the test when it fails, so the size is
    // asserted before elements are picked by index.
    ASSERT_EQ(positions.size(), 4u);
    // The anchors enclose the members by one unit on each side: 5459 before the C and 16383 after
    // the E.
    EXPECT_EQ(pTuplet->GetBeginAnchor()->GetPosition(), positions[0] - 1);
    EXPECT_EQ(pTuplet->GetEndAnchor()->GetPosition(), positions[2] + 1);
    EXPECT_EQ(pTuplet->GetMembers().size(), 3u);
}

// A stop joins a note to the open tie on its own line. The second G has both a stop and a start,
// so it ends one tie and begins the next, which makes a chain of three notes over two bars.
TEST_F(MusicXmlNotesTest, TiesChainNotesOfTheSameLine)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) +
                                // A stop without a start is ignored.
                                Pitched("C", 4, 1, "", "<tie type=\"stop\"/>") +
                                Pitched("G", 4, 1, "", "<tie type=\"start\"/>") +
                                Pitched("G", 4, 1, "", "<tie type=\"stop\"/><tie type=\"start\"/>") +
                                Pitched("A", 4, 1, "", "<tie type=\"stop\"/>"),
                                Pitched("G", 4, 4, "", "<tie type=\"stop\"/>")})));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 4u);
    CNoteChunk* pFirst = stems[1]->GetFirstNote();
    EXPECT_EQ(stems[0]->GetFirstNote()->GetTiedPrevious(), nullptr);
    EXPECT_EQ(pFirst->GetTiedNext(), stems[2]->GetFirstNote());
    // The chain goes on over the bar line; the A in between is not tied.
    const auto next = Stems(Measure(0, 1));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(stems[2]->GetFirstNote()->GetTiedNext(), next[0]->GetFirstNote());
    // The A has a stop, but the open tie is on the line of the G. The stop must neither tie the A
    // nor close that tie, which the next bar still needs.
    EXPECT_EQ(stems[3]->GetFirstNote()->GetTiedPrevious(), nullptr);
}

// A file may notate its ties only ("tied" under "notations"); a note's own
// "tie" elements, when it has any, say what sounds and win.
TEST_F(MusicXmlNotesTest, NotatedTiesTieWhenTheNoteHasNoTieElement)
{
    // Builds the notated form of a tie, which can stand alone or follow a "tie" element in the
    // same note.
    auto tied = [](const char* type) { return std::string("<notations><tied type=\"") + type + "\"/></notations>"; };
    const std::string sharp = "<pitch><step>C</step><alter>1</alter><octave>4</octave></pitch>";
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) +
                                    "<note>" + sharp + "<duration>2</duration><accidental>sharp</accidental>" +
                                    tied("start") + "</note>" + Pitched("G", 4, 1, "", tied("start")) +
                                    Pitched("G", 4, 1, "", "<tie type=\"start\"/>" + tied("stop")),
                                "<note>" + sharp + "<duration>2</duration>" + tied("stop") + "</note>" +
                                    Pitched("G", 4, 2, "", tied("stop"))})));
    const auto first = Stems(Measure(0, 0));
    const auto second = Stems(Measure(0, 1));
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 2u);
    // The C sharp over the bar line: tied, its sign not repeated.
    CNoteChunk* pTiedSharp = second[0]->GetFirstNote();
    EXPECT_EQ(first[0]->GetFirstNote()->GetTiedNext(), pTiedSharp);
    // The note has "alter" 1, which alone would call for a sharp sign. Being the end of a tie
    // takes that sign away.
    EXPECT_EQ(pTiedSharp->GetAccidental(), 0);
    // The second G has a "tie" start and no stop: its "tied" stop is not
    // taken, so the first G's tie stays open and reaches nothing.
    EXPECT_EQ(first[1]->GetFirstNote()->GetTiedNext(), nullptr);
    // The note in the second bar has no "tie" element, so its "tied" stop counts and ends the tie
    // begun by the "tie" start of the second G.
    EXPECT_EQ(first[2]->GetFirstNote()->GetTiedNext(), second[1]->GetFirstNote());
}

std::string Slurred(const char* step, const std::string& slurs)
{
    return Pitched(step, 4, 1, "", "<voice>1</voice><notations>" + slurs + "</notations>");
}

// A slur is kept open by its number until the matching stop, across bars and staves. Numbers 1 and
// 2 give slurs here. Number 7 has both ends and number 3 only a stop, and neither leaves a slur.
TEST_F(MusicXmlNotesTest, SlursRunFromStartToStopAcrossBarsAndStaves)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><time><beats>2</beats><beat-type>4"
                                "</beat-type></time><staves>2</staves><clef><sign>G</sign><line>2</line></clef>"
                                "</attributes>"})));
    // Three bars are imported one after the other into the same part. The importer has to carry
    // its open slurs from this call to the next, as slur 2 begins here and stops in the following
    // bar.
    ASSERT_EQ(ImportOneMoreMeasure(
                  Slurred("C", "<slur number=\"1\" type=\"start\" placement=\"below\"/>"
                               "<slur number=\"7\" type=\"start\"/>") +
                  Slurred("D", "<slur number=\"1\" type=\"stop\"/><slur number=\"2\" type=\"start\"/>")),
              1);
    ASSERT_EQ(ImportOneMoreMeasure(
                  Slurred("E", "<slur number=\"7\" type=\"stop\"/><slur type=\"stop\" number=\"3\"/>") +
                  Pitched("F", 4, 1, "",
                          "<voice>1</voice><staff>2</staff><notations><slur number=\"2\" type=\"stop\"/>"
                          "</notations>")),
              2);
    const auto slurs = LongElements<bv::CSlurChunkData>(Grid()->GetStaff(0));
    ASSERT_EQ(slurs.size(), 2u);
    // A slur belongs to the staff where it starts, so slur 2 adds nothing to the lower staff
    // although its last note is there.
    EXPECT_TRUE(LongElements<bv::CSlurChunkData>(Grid()->GetStaff(1)).empty());
    const bv::CSlurChunkData* pFirst = slurs[0];
    EXPECT_EQ(pFirst->GetBeginAnchor()->GetMeasure(), Measure(0, 1));
    // With two divisions in the bar the unit is 16384, so the C sits at 16383 and the D at 32767.
    // The anchors stand one unit outside them, as they do for a tuplet.
    EXPECT_EQ(pFirst->GetBeginAnchor()->GetPosition(), 16383 - 1);
    EXPECT_EQ(pFirst->GetEndAnchor()->GetPosition(), 32767 + 1);
    EXPECT_EQ(pFirst->GetVoice(), 0);
    EXPECT_TRUE(pFirst->IsArcBelow());
    // Stopped by a note of the lower staff: drawn in the upper staff up to
    // the stopping note's bar.
    const bv::CSlurChunkData* pSecond = slurs[1];
    EXPECT_EQ(pSecond->GetBeginAnchor()->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(pSecond->GetBeginAnchor()->GetPosition(), 32767 - 1);
    EXPECT_EQ(pSecond->GetEndAnchor()->GetMeasure(), Measure(0, 2));
    // The slur's own rule: the end follows the last slurred stem of its staff.
    EXPECT_EQ(pSecond->GetEndAnchor()->GetPosition(), 16383 + 1);
    // The importer's own list has to agree with the staff: an unmatched start or stop must not
    // leave an entry in it.
    EXPECT_EQ(m_pImporter->GetCreatedSlurs().size(), 2u);
}

// --- tablature and percussion -----------------------------------------------------------------

TEST_F(MusicXmlNotesTest, TablatureNotesTakeStringAndFret)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4"
                                "</beat-type></time><clef><sign>TAB</sign><line>5</line></clef><staff-details>"
                                "<staff-lines>6</staff-lines></staff-details></attributes>" +
                                Pitched("E", 4, 1, "", "<notations><technical><string>1</string><fret>0</fret>"
                                                       "</technical></notations>") +
                                Pitched("C", 3, 1, "<chord/>", "<notations><technical><string>5</string><fret>3"
                                                               "</fret></technical></notations>")})));
    const auto events = Events(Measure(0, 0));
    ASSERT_EQ(events.size(), 1u);
    // A measure with a TAB clef holds tablature stems instead of ordinary ones. The cast gives
    // null for another chunk type or an empty slot, so it is checked before use.
    auto* pStem = dynamic_cast<bv::CTabulatureStemChunk*>(events[0]->GetVoiceChunk(0));
    ASSERT_NE(pStem, nullptr);
    std::vector<std::pair<int, int>> notes;
    for (bv::CTabulatureNoteChunk* pNote : pStem->GetNotes())
        notes.emplace_back(pNote->GetString(), pNote->GetFret());
    std::sort(notes.begin(), notes.end());
    // The file counts strings from 1 at the top, the chunk from 0 at the bottom: string s of 6 is
    // stored as 6 - s. String 1 becomes 5 with fret 0, and string 5 becomes 1 with fret 3.
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{1, 3}, {5, 0}}));
}

std::string Tuning(int nLine, const char* step, int nOctave)
{
    return "<staff-tuning line=\"" + std::to_string(nLine) + "\"><tuning-step>" + step +
           "</tuning-step><tuning-octave>" + std::to_string(nOctave) + "</tuning-octave></staff-tuning>";
}

TEST_F(MusicXmlNotesTest, TablatureNotesSoundTheirStringsTuningOrTheirPitch)
{
    const std::string standard = Tuning(1, "E", 2) + Tuning(2, "A", 2) + Tuning(3, "D", 3) + Tuning(4, "G", 3) +
                                 Tuning(5, "B", 3) + Tuning(6, "E", 4);
    const std::string dropD = Tuning(1, "D", 2) + Tuning(2, "A", 2) + Tuning(3, "D", 3) + Tuning(4, "G", 3) +
                              Tuning(5, "B", 3) + Tuning(6, "E", 4);
    // A note with string and fret; an empty pitch text gives one whose sound has to be worked out
    // from the tuning.
    auto tab = [](int nString, int nFret, const std::string& pitch) {
        return "<note>" + pitch + "<duration>1</duration><notations><technical><string>" +
               std::to_string(nString) + "</string><fret>" + std::to_string(nFret) +
               "</fret></technical></notations></note>";
    };
    auto pitch = [](const char* step, int nOctave) {
        return std::string("<pitch><step>") + step + "</step><octave>" + std::to_string(nOctave) + "</octave></pitch>";
    };
    struct Case
    {
        const char* name;
        std::string tuning;
        std::string notes;
        std::vector<std::pair<int, int>> keysAndFrets; // per note in order
    };
    // Without a pitch, the key is the open string plus the fret: string 6 is E2 = 40, and fret 3
    // gives 43. With a pitch, the fret is worked out again: A2 = 45 on that string gives fret 5,
    // not 3. In the last case E3 at fret 0 sets the open string to 52, so fret 2 sounds 54. D3 =
    // 50 lies below that string, so the pitch is kept and the fret stays at 0.
    const Case cases[] = {
        {"standard tuning, no pitch", standard, tab(6, 3, "") + tab(1, 0, "") + tab(3, 2, ""),
         {{43, 3}, {64, 0}, {57, 2}}},
        {"no tuning, no pitch: the standard guitar", "", tab(6, 3, "") + tab(2, 1, ""), {{43, 3}, {60, 1}}},
        {"drop D", dropD, tab(6, 0, "") + tab(6, 5, ""), {{38, 0}, {43, 5}}},
        {"a pitch that agrees", standard, tab(5, 3, pitch("C", 3)), {{48, 3}}},
        {"the pitch wins over the fret", standard, tab(6, 3, pitch("A", 2)), {{45, 5}}},
        {"an untuned string learns from its first pitch", "",
         tab(6, 0, pitch("E", 3)) + tab(6, 2, "") + tab(6, 1, pitch("D", 3)), {{52, 0}, {54, 2}, {50, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4"
                                    "</beat-type></time><clef><sign>TAB</sign><line>5</line></clef><staff-details>"
                                    "<staff-lines>6</staff-lines>" +
                                    c.tuning + "</staff-details></attributes>" + c.notes})))
            << c.name;
        std::vector<std::pair<int, int>> found;
        for (CVerticalEventChunk* pEvent : Events(Measure(0, 0))) {
            auto* pStem = dynamic_cast<bv::CTabulatureStemChunk*>(pEvent->GetVoiceChunk(0));
            // A failed cast would leave nothing to read notes from, so the test stops here and
            // names the case.
            ASSERT_NE(pStem, nullptr) << c.name;
            for (bv::CTabulatureNoteChunk* pNote : pStem->GetNotes())
                found.emplace_back(pNote->GetPitch(true), pNote->GetFret());
        }
        EXPECT_EQ(found, c.keysAndFrets) << c.name;
    }
}

// The number on "staff-details" decides its reach. With a number, lines and tuning go to that
// staff; without one, they go to both staves of the part.
TEST_F(MusicXmlNotesTest, ANumberedStaffDetailsDescribesItsStaffAlone)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><staves>2</staves><clef number=\"2\"><sign>TAB"
                                "</sign></clef><staff-details number=\"2\"><staff-lines>6</staff-lines>" +
                                Tuning(1, "D", 2) + "</staff-details></attributes>" + Note(1),
                                "<attributes><staff-details><staff-lines>4</staff-lines></staff-details>"
                                "</attributes>" + Note(1)})));
    // The upper staff has no details of its own in this bar and keeps the usual five lines.
    EXPECT_EQ(Measure(0, 0)->GetVisibleLineCount(), 5);
    EXPECT_EQ(Measure(1, 0)->GetVisibleLineCount(), 6);
    EXPECT_EQ(Measure(1, 0)->GetStringPitch(0, 0), 38);
    // One without a number: every staff again.
    EXPECT_EQ(Measure(0, 1)->GetVisibleLineCount(), 4);
    EXPECT_EQ(Measure(1, 1)->GetVisibleLineCount(), 4);
}

// The line comes from the display step and octave, the sound from the instrument the note refers
// to by its id. E4 lands on the bottom line, as it would in treble clef.
TEST_F(MusicXmlNotesTest, PercussionNotesSitOnTheirDisplayLine)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1", "<score-instrument id=\"P1-X1\"><instrument-name>Snare"
                                             "</instrument-name></score-instrument><midi-instrument id=\"P1-X1\">"
                                             "<midi-unpitched>39</midi-unpitched></midi-instrument>"),
                             "<part id=\"P1\"><measure><attributes><divisions>1</divisions><clef><sign>percussion</sign>"
                             "</clef></attributes>"
                                 "<note><unpitched><display-step>E</display-step><display-octave>4"
                                 "</display-octave></unpitched><duration>1</duration><instrument id=\"P1-X1\"/>"
                                 "</note></measure></part>")));
    const auto stems = Stems(Measure(0, 0));
    ASSERT_EQ(stems.size(), 1u);
    const std::uint32_t nPosition = kOwn | kBottomLine;
    EXPECT_EQ(stems[0]->GetFirstNote()->GetPosition(), nPosition);
    // The drum set is looked up by the head's full position, flag included. "midi-unpitched"
    // counts from 1 and the stored key from 0, so 39 is read back as 38.
    EXPECT_EQ(Grid()->GetStaff(0)->GetDrumSets().GetNote(5, static_cast<int>(nPosition)), 38);
}

// --- what files get wrong -----------------------------------------------------------------------

TEST_F(MusicXmlNotesTest, NotesAFileGetsWrongImportWithoutHarm)
{
    // The expected stem count shows what is kept from each damaged bar. The number is 1 where a
    // single note survives and 4 where the voice slots run out.
    struct Case
    {
        std::string notes;
        std::size_t stems;
    } cases[] = {
        // No pitch, no duration: C4 of one division.
        {"<note/>", 1},
        {"<note><chord/><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration></note>", 1},
        {Pitched("C", 4, -5, "", "<voice>-2147483648</voice>"), 1},
        {Pitched("C", 2147483647, 2147483647, "", "<voice>2147483647</voice><staff>2147483647</staff>"), 1},
        {Pitched("C", 4, 1, "", "<staff>0</staff><staff>-4</staff>"), 1},
        // Five voices at one event: the fifth finds no slot and is dropped.
        {Pitched("C", 4, 1, "", "<voice>1</voice>") + Pitched("D", 4, 1, "<chord/>") +
             "<backup><duration>1</duration></backup>" + Pitched("E", 4, 1, "", "<voice>1</voice>") +
             "<backup><duration>1</duration></backup>" + Pitched("F", 4, 1, "", "<voice>3</voice>") +
             "<backup><duration>1</duration></backup>" + Pitched("G", 4, 1, "", "<voice>3</voice>") +
             "<backup><duration>1</duration></backup>" + Pitched("A", 4, 1, "", "<voice>9</voice>"),
         4},
        {Pitched("C", 4, 1, "",
                 "<time-modification><actual-notes>0</actual-notes><normal-notes>-3</normal-notes>"
                 "</time-modification><notations><tuplet/></notations>"),
         1},
        {Pitched("C", 4, 1, "", "<beam number=\"-1\">end</beam><beam>continue</beam><beam>end</beam>"), 1},
        {Pitched("C", 4, 1, "", "<notations><slur number=\"0\" type=\"stop\"/><slur type=\"stop\"/></notations>"),
         1},
        {"<note><grace/><grace/><pitch><step>C</step><octave>4</octave></pitch></note>", 1},
    };
    for (const Case& c : cases) {
        // An ordinary bar follows the damaged one, so the import also has to get through what
        // comes after the error and still report success.
        ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + c.notes, Pitched("C", 4, 1)}))) << c.notes;
        EXPECT_EQ(Stems(Measure(0, 0)).size(), c.stems) << c.notes;
        // This holds for all cases: a "tuplet" without a type must not open a bracket, just as an
        // "end" or "continue" without a "begin" must not open a beam.
        EXPECT_TRUE(LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0)).empty()) << c.notes;
        EXPECT_TRUE(LongElements<bv::CBeamChunkData>(Grid()->GetStaff(0)).empty()) << c.notes;
        // The damaged input must not show in the structure of the finished part either. The notes
        // are printed on failure because the cases have no names.
        EXPECT_TRUE(scoretest::GridProblems(Part()).empty()) << c.notes;
    }
}

// --- through the score -------------------------------------------------------------------------

// Counts the steps of the job it runs.
class CountingRunner : public bv::IScoreProgressRunner, public bv::IScoreProgress
{
public:
    // The object is runner and progress in one: it hands itself to the job, runs it at once and
    // passes on its result, so a failed job is seen as failed.
    bool Run(const bv::CString&, const bv::ScoreProgressJob& job) override { return job(this); }
    // Goes up here and down in EndSubRange, so it is back at 0 when each range that was opened has
    // been closed.
    void BeginSubRange(int) override { ++depth; }
    // Counts the calls and ignores the amount, so the total does not depend on how the work is
    // weighted.
    void Step(int) override { ++steps; }
    void EndSubRange() override { --depth; }
    // Lets the job run to its end; a cancelled one would report fewer steps.
    bool IsCancelled() const override { return false; }

    int steps = 0;
    int depth = 0;
};

// Goes through the score's own import call instead of the fixture's helper, so it also covers the
// registered hook and the progress runner.
TEST_F(MusicXmlNotesTest, TheImportReportsToTheScoresProgress)
{
    // Hook and runner are global settings. The old values are kept so that tests that run later
    // find them unchanged.
    const bv::MusicXmlImportHook previous = bv::GetMusicXmlImporter();
    bv::RegisterMusicXmlImporter();
    CountingRunner runner;
    // The score now holds a pointer to a local object, so it has to be taken back before this
    // function returns.
    bv::IScoreProgressRunner* pOld = bv::SetScoreProgressRunner(&runner);
    const std::string path = Write(OnePart({Attributes(1, 4, 4) + Slurred("C", "<slur type=\"start\"/>") +
                                            Slurred("D", "<slur type=\"stop\"/>")}));
    const bool bImported = m_doc.Score().ImportMusicXml(m_doc.Document(), bv::CString(path.c_str()));
    // Both settings are restored before the result is asserted. ASSERT_TRUE leaves the function on
    // failure, and restoring after it would then leave a pointer to a destroyed runner behind.
    bv::SetScoreProgressRunner(pOld);
    bv::SetMusicXmlImporter(previous);
    ASSERT_TRUE(bImported);
    // Root children, the part's measure, the finishing steps and one per slur.
    EXPECT_GE(runner.steps, 8);
    // A range that was opened but not closed would leave a depth above 0.
    EXPECT_EQ(runner.depth, 0);
    EXPECT_EQ(Stems(m_doc.Score().GetPart(0)->GetManager()->GetStaff(0)->GetMeasure(0)).size(), 2u);
}

} // namespace
