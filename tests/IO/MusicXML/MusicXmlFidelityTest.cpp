// What the file says is what the score holds: pitches from step, alter and
// octave against the key and the accidentals before them, staves without a
// clef, tuplets given only by their ratio (and nested ones), files past the
// measure budget, extreme numbers and the open-tie index.
#include "MusicXmlTestSupport.h"

#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/TupletChunk.h"

#include <climits>

namespace {

using namespace musicxmltest;
using bv::CNoteChunk;

using MusicXmlFidelityTest = MusicXmlImportTest;

// A pitched note with its alter (none for an empty text) and its
// accidental (none for an empty text).
std::string Altered(const char* step, int nOctave, const char* alter, const char* accidental = "",
                    const std::string& extra = "", int nDuration = 1)
{
    return std::string("<note><pitch><step>") + step + "</step>" +
           (*alter ? std::string("<alter>") + alter + "</alter>" : std::string()) + "<octave>" +
           std::to_string(nOctave) + "</octave></pitch><duration>" + std::to_string(nDuration) + "</duration>" +
           (*accidental ? std::string("<accidental") + accidental + "</accidental>" : std::string()) + extra +
           "</note>";
}

std::string Key(int nFifths)
{
    return "<attributes><key><fifths>" + std::to_string(nFifths) + "</fifths></key></attributes>";
}

// The MIDI keys of the measure's heads, stem by stem in event order, each
// chord from the bottom.
std::vector<int> Pitches(CMeasure* pMeasure)
{
    std::vector<int> pitches;
    for (bv::CStemChunk* pStem : Stems(pMeasure)) {
        std::vector<int> chord;
        for (CNoteChunk* pNote : pStem->GetNotes())
            chord.push_back(pNote->GetPitch(true));
        std::sort(chord.begin(), chord.end());
        pitches.insert(pitches.end(), chord.begin(), chord.end());
    }
    return pitches;
}

TEST_F(MusicXmlFidelityTest, PitchesAreStepAlterAndOctaveWhateverIsPrinted)
{
    struct Case
    {
        const char* name;
        int fifths;
        std::string notes;
        std::vector<int> pitches;
    };
    const Case cases[] = {
        {"a flat without its sign, twice, then B again", 0,
         Altered("B", 4, "-1") + Altered("C", 5, "") + Altered("B", 4, "-1") + Altered("B", 4, "0"),
         {70, 72, 70, 71}},
        {"a printed sign against the alter", 0, Altered("E", 4, "-1", ">sharp") + Altered("E", 4, "-1"), {63, 63}},
        {"a whole number written as a decimal", 0, Altered("F", 4, "1.0") + Altered("F", 4, "+1"), {66, 66}},
        {"C without alter under seven flats", -7, Altered("C", 5, "") + Altered("B", 4, "-1") + Altered("C", 5, "-1"),
         {72, 70, 71}},
        {"the key's sharp after a natural of another voice", 1,
         Altered("A", 4, "") + Altered("F", 4, "1") + "<backup><duration>2</duration></backup>" +
             Altered("F", 4, "0", ">natural", "<voice>2</voice>") + Altered("D", 4, "", "", "<voice>2</voice>"),
         {69, 65, 66, 62}},
        {"F and F sharp in one chord", 0, Altered("F", 4, "0") + Altered("F", 4, "1", "", "<chord/>"), {65, 66}},
        {"a microtone keeps the printed sign's rule", 0,
         Altered("F", 4, "0.5") + Altered("G", 4, "-0.5", ">flat"), {65, 66}},
        {"an alter beyond a double sharp keeps the printed sign's rule", 2, Altered("F", 4, "3"), {66}},
        {"the key's own flat", -1, Altered("B", 4, "-1") + Altered("B", 3, "-1"), {70, 58}},
        {"double accidentals", 0, Altered("G", 4, "2") + Altered("D", 4, "-2"), {69, 60}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Key(c.fifths) + c.notes}))) << c.name;
        EXPECT_EQ(Pitches(Measure(0, 0)), c.pitches) << c.name;
    }
}

TEST_F(MusicXmlFidelityTest, APrintedSignThatAgreesIsKeptAndNoOtherIsAdded)
{
    // G major: a cautionary sharp stays; the key's sharp gets none; the
    // flat the alter asks for is the only sign added.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Key(1) +
                                Altered("F", 4, "1", " cautionary=\"yes\">sharp") + Altered("F", 5, "1") +
                                Altered("B", 4, "-1") + Altered("B", 4, "-1")})));
    std::vector<int> codes;
    for (bv::CStemChunk* pStem : Stems(Measure(0, 0)))
        codes.push_back(pStem->GetFirstNote()->GetAccidental());
    EXPECT_EQ(codes, (std::vector<int>{128, 0, 32, 0}));
    EXPECT_EQ(Pitches(Measure(0, 0)), (std::vector<int>{66, 78, 70, 70}));
}

TEST_F(MusicXmlFidelityTest, NotesALaterPercussionClefTakesOverKeepTheirOneSign)
{
    // The percussion clef of a later voice lands before the sharps: under it
    // no sign gives them their pitch, and each note gets its sign once.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Altered("F", 4, "1") + Altered("F", 4, "1") +
                                "<backup><duration>2</duration></backup><attributes><clef><sign>percussion</sign>"
                                "</clef></attributes>" +
                                Altered("C", 5, "", "", "<voice>2</voice>")})));
    std::vector<int> codes;
    for (bv::CStemChunk* pStem : Stems(Measure(0, 0)))
        codes.push_back(pStem->GetFirstNote()->GetAccidental());
    EXPECT_EQ(codes.size(), 3u);
}

// --- clefs ------------------------------------------------------------------------------------

std::vector<std::pair<std::int32_t, int>> Clefs(CMeasure* pMeasure)
{
    std::vector<std::pair<std::int32_t, int>> clefs;
    for (bv::CMeasureChunk* pChunk : ChunksWithTag(pMeasure, "clef"))
        clefs.emplace_back(pChunk->GetPosition(), static_cast<bv::CClefChunk*>(pChunk)->GetKind());
    return clefs;
}

TEST_F(MusicXmlFidelityTest, AStaffWithoutAClefReadsAsTreble)
{
    const std::string time = "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                             "</time>";
    const std::string notes = Pitched("C", 4, 1) + Pitched("E", 4, 1) + Pitched("G", 4, 1) + Pitched("C", 5, 1);
    struct Case
    {
        const char* name;
        std::string measure;
    };
    const Case cases[] = {
        {"no clef", time + "</attributes>" + notes},
        {"only a clef without a mapping", time + "<clef><sign>G</sign><line>1</line></clef></attributes>" + notes},
        {"the sign for no clef", time + "<clef><sign>none</sign></clef></attributes>" + notes},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({c.measure}))) << c.name;
        EXPECT_EQ(Clefs(Measure(0, 0)), (std::vector<std::pair<std::int32_t, int>>{{0, bv::kClefTreble}})) << c.name;
        EXPECT_EQ(Pitches(Measure(0, 0)), (std::vector<int>{60, 64, 67, 72})) << c.name;
    }

    // The lower staff of a part that names only the upper one's clef, and
    // a staff of rests.
    ASSERT_TRUE(Import(OnePart({time + "<staves>2</staves><clef number=\"1\"><sign>F</sign><line>4</line></clef>"
                                       "</attributes>" +
                                Pitched("C", 3, 4) + "<backup><duration>4</duration></backup>" +
                                Pitched("C", 5, 4, "", "<staff>2</staff>")})));
    EXPECT_EQ(Clefs(Measure(1, 0)), (std::vector<std::pair<std::int32_t, int>>{{0, bv::kClefTreble}}));
    EXPECT_EQ(Pitches(Measure(0, 0)), std::vector<int>{48});
    EXPECT_EQ(Pitches(Measure(1, 0)), std::vector<int>{72});
    ASSERT_TRUE(Import(OnePart({time + "</attributes><note><rest/><duration>4</duration></note>"})));
    EXPECT_EQ(Clefs(Measure(0, 0)), (std::vector<std::pair<std::int32_t, int>>{{0, bv::kClefTreble}}));
}

TEST_F(MusicXmlFidelityTest, ALaterUnmappedClefKeepsTheClefInForce)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Pitched("C", 4, 4),
                                "<attributes><clef><sign>G</sign><line>1</line></clef></attributes>" +
                                    Pitched("E", 4, 4)})));
    EXPECT_TRUE(Clefs(Measure(0, 1)).empty());
    EXPECT_EQ(Pitches(Measure(0, 1)), std::vector<int>{64});
}

TEST_F(MusicXmlFidelityTest, AVoiceWrittenAfterAMidMeasureClefKeepsTheClefOfItsTime)
{
    // Voice 1 changes to the bass clef at beat 3; voice 2, written after it,
    // starts before the change.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + Pitched("C", 5, 2, "", "<voice>1</voice>") +
                                "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" +
                                Pitched("C", 3, 2, "", "<voice>1</voice>") +
                                "<backup><duration>4</duration></backup>" +
                                Pitched("E", 4, 1, "", "<voice>2</voice>") +
                                Pitched("D", 4, 1, "", "<voice>2</voice>") +
                                Pitched("G", 2, 2, "", "<voice>2</voice>")})));
    std::vector<int> pitches = Pitches(Measure(0, 0));
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int>{43, 48, 62, 64, 72}));
}

// --- tuplets ----------------------------------------------------------------------------------

std::string Ratio(int nActual, int nNormal, const std::string& extra = "")
{
    return "<time-modification><actual-notes>" + std::to_string(nActual) + "</actual-notes><normal-notes>" +
           std::to_string(nNormal) + "</normal-notes>" + extra + "</time-modification>";
}

// Duration of each stem or rest of the slot, in event order.
std::vector<std::int32_t> Durations(CMeasure* pMeasure, int nSlot)
{
    std::vector<std::int32_t> durations;
    for (bv::CVerticalEventChunk* pEvent : Events(pMeasure)) {
        if (bv::CDurationChunk* pChunk = pEvent->GetVoiceChunk(nSlot))
            durations.push_back(pChunk->GetDuration(true));
    }
    return durations;
}

constexpr std::int32_t kQuarter = bv::kQuarterDuration;

TEST_F(MusicXmlFidelityTest, RatiosWithoutATupletElementBecomeHiddenTupletsOfTheirLength)
{
    // Six triplet eighths make two groups; a quarter and an eighth in an
    // eighth triplet make one (its unit is "normal-type").
    std::string measure = Attributes(6, 3, 4);
    for (const char* step : {"C", "D", "E", "F", "G", "A"})
        measure += Pitched(step, 5, 2, "", "<type>eighth</type>" + Ratio(3, 2));
    measure += Pitched("B", 4, 4, "", "<type>quarter</type>" + Ratio(3, 2, "<normal-type>eighth</normal-type>"));
    measure += Pitched("C", 5, 2, "", "<type>eighth</type>" + Ratio(3, 2));
    ASSERT_TRUE(Import(OnePart({measure})));
    const auto tuplets = LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0));
    ASSERT_EQ(tuplets.size(), 3u);
    for (const bv::CTupletChunkData* pTuplet : tuplets) {
        EXPECT_TRUE(pTuplet->IsHidden());
        EXPECT_EQ(pTuplet->GetActualCount(), 3);
        EXPECT_EQ(pTuplet->GetNormalCount(), 2);
        EXPECT_EQ(pTuplet->GetVoice(), 0);
    }
    EXPECT_EQ(tuplets[0]->GetMembers().size(), 3u);
    EXPECT_EQ(tuplets[1]->GetMembers().size(), 3u);
    EXPECT_EQ(tuplets[2]->GetMembers().size(), 2u);
    const std::int32_t t = kQuarter / 3;
    EXPECT_EQ(Durations(Measure(0, 0), 0), (std::vector<std::int32_t>{t, t, t, t, t, t, 2 * t, t}));
}

TEST_F(MusicXmlFidelityTest, ABracketedTupletOfOneVoiceLeavesTheOtherVoiceAlone)
{
    ASSERT_TRUE(Import(OnePart({Attributes(3, 2, 4) +
                                Pitched("C", 5, 1, "", "<voice>1</voice><type>eighth</type>" + Ratio(3, 2) +
                                                           "<notations><tuplet type=\"start\"/></notations>") +
                                Pitched("D", 5, 1, "", "<voice>1</voice><type>eighth</type>" + Ratio(3, 2)) +
                                Pitched("E", 5, 1, "", "<voice>1</voice><type>eighth</type>" + Ratio(3, 2) +
                                                           "<notations><tuplet type=\"stop\"/></notations>") +
                                Pitched("F", 5, 3, "", "<voice>1</voice><type>quarter</type>") +
                                "<backup><duration>6</duration></backup>" +
                                Pitched("C", 4, 3, "", "<voice>2</voice><type>quarter</type>") +
                                Pitched("D", 4, 3, "", "<voice>2</voice><type>quarter</type>")})));
    const auto tuplets = LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0));
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_FALSE(tuplets[0]->IsHidden());
    EXPECT_EQ(tuplets[0]->GetMembers().size(), 3u);
    EXPECT_EQ(Durations(Measure(0, 0), 1), (std::vector<std::int32_t>{kQuarter, kQuarter}));
}

TEST_F(MusicXmlFidelityTest, NestedRatiosAreDividedByTheOpenTuplets)
{
    // A triplet of eighths holding a septuplet of 32nds (21:8 in all),
    // bracketed or not, and a two-note tremolo.
    std::string measure = Pitched("G", 4, 7, "", "<type>eighth</type>" + Ratio(3, 2) +
                                                     "<notations><tuplet number=\"1\" type=\"start\"/></notations>");
    for (int i = 0; i < 7; ++i)
        measure += Pitched("C", 5, 1, "", "<type>32nd</type>" + Ratio(21, 8));
    measure += Pitched("A", 4, 7, "", "<type>eighth</type>" + Ratio(3, 2) +
                                          "<notations><tuplet number=\"1\" type=\"stop\"/></notations>");
    ASSERT_TRUE(Import(OnePart({Attributes(21, 1, 4) + measure,
                                "<attributes><divisions>2</divisions></attributes>" +
                                    Pitched("C", 5, 1, "", "<type>quarter</type>" + Ratio(2, 1)) +
                                    Pitched("E", 5, 1, "", "<type>quarter</type>" + Ratio(2, 1))})));
    const auto tuplets = LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0));
    ASSERT_EQ(tuplets.size(), 3u);
    EXPECT_EQ(std::make_pair(tuplets[0]->GetActualCount(), tuplets[0]->GetNormalCount()), std::make_pair(3, 2));
    EXPECT_FALSE(tuplets[0]->IsHidden());
    EXPECT_EQ(tuplets[0]->GetMembers().size(), 9u);
    EXPECT_EQ(std::make_pair(tuplets[1]->GetActualCount(), tuplets[1]->GetNormalCount()), std::make_pair(7, 4));
    EXPECT_TRUE(tuplets[1]->IsHidden());
    EXPECT_EQ(tuplets[1]->GetMembers().size(), 7u);
    EXPECT_EQ(std::make_pair(tuplets[2]->GetActualCount(), tuplets[2]->GetNormalCount()), std::make_pair(2, 1));
    const std::int32_t e = kQuarter / 3;
    const std::int32_t s = kQuarter / 21;
    EXPECT_EQ(Durations(Measure(0, 0), 0), (std::vector<std::int32_t>{e, s, s, s, s, s, s, s, e}));
    EXPECT_EQ(Durations(Measure(0, 1), 0), (std::vector<std::int32_t>{kQuarter / 2, kQuarter / 2}));
}

// A note keeps its written value and lasts as long as its duration says,
// through a hidden tuplet of its own; a difference of less than a division
// is the file's rounding, and a bar's rest keeps to the bar.
TEST_F(MusicXmlFidelityTest, ANoteLastsItsDurationWhateverItsType)
{
    struct Case
    {
        int divisions;
        std::string note;
        int kind;
        int dots;
        std::int32_t duration;
        std::size_t tuplets;
    } cases[] = {
        {8, Pitched("C", 5, 1, "", "<type>16th</type>"), 6, 0, kQuarter / 8, 1},
        {8, Pitched("C", 5, 6, "", "<type>eighth</type>"), 5, 0, kQuarter * 3 / 4, 1},
        {2, Pitched("C", 5, 3, "", "<type>quarter</type>"), 4, 0, kQuarter * 3 / 2, 1},
        {2, Pitched("C", 5, 1, "", "<type>quarter</type><dot/>"), 4, 1, kQuarter / 2, 1},
        {4, "<note><rest/><duration>1</duration><type>eighth</type></note>", 5, 0, kQuarter / 4, 1},
        // A triplet as written, and one rounded to the divisions.
        {3, Pitched("C", 5, 1, "", "<type>eighth</type>" + Ratio(3, 2)), 5, 0, kQuarter / 3, 1},
        {4, Pitched("C", 5, 1, "", "<type>16th</type>" + Ratio(3, 2)), 6, 0, kQuarter / 6, 1},
        // A quintuplet sixteenth written an eighth long: 5:4, then 1:2
        // (each ratio truncates).
        {20, Pitched("C", 5, 8, "", "<type>16th</type>" + Ratio(5, 4)), 6, 0, kQuarter / 4 * 4 / 5 * 2, 2},
        {8, "<note><rest/><duration>24</duration><type>whole</type></note>", 2, 0, kQuarter * 4, 0},
        {8, "<note><rest measure=\"yes\"/><duration>24</duration><type>half</type></note>", 3, 0, kQuarter * 2, 0},
        {1, Pitched("C", 5, 0, "", "<type>quarter</type>"), 4, 0, kQuarter, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({Attributes(c.divisions, 4, 4) + c.note}))) << c.note;
        const bv::CDurationChunk* pVoice = OnlyVoice(Measure(0, 0));
        ASSERT_NE(pVoice, nullptr) << c.note;
        EXPECT_EQ(pVoice->GetDurationKind(), c.kind) << c.note;
        EXPECT_EQ(pVoice->GetDots(), c.dots) << c.note;
        EXPECT_EQ(pVoice->GetDuration(true), c.duration) << c.note;
        const auto tuplets = LongElements<bv::CTupletChunkData>(Grid()->GetStaff(0));
        EXPECT_EQ(tuplets.size(), c.tuplets) << c.note;
    }
}

// --- budget, numbers and ties -----------------------------------------------------------------

TEST_F(MusicXmlFidelityTest, AScorePastTheMeasureBudgetIsRefusedBeforeAnythingIsBuilt)
{
    // 400 empty parts and 10,000 empty measures: 118 KB.
    std::string partList;
    for (int i = 0; i < 400; ++i)
        partList += ScorePart("P" + std::to_string(i));
    std::string measures;
    for (int i = 0; i < 10000; ++i)
        measures += "<measure/>";
    const std::string text = Score(partList, "<part id=\"P0\">" + measures + "</part>");
    scoretest::TestScoreDocument doc;
    MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    EXPECT_FALSE(importer.Import(transaction, bv::CString(Write(text).c_str())));
    EXPECT_TRUE(importer.IsOverBudget());
    EXPECT_EQ(doc.Score().GetPartCount(), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    EXPECT_EQ(importer.GetLog(), std::vector<bv::CString>{bv::CString("MusicXML import: the score has too many measures")});
}

TEST_F(MusicXmlFidelityTest, StavesAddedDuringTheImportCountAgainstTheBudget)
{
    // Under a budget of 1,000: one staff of 400 measures fits, 4 staves of
    // it do not.
    std::string measures = "<measure><attributes><staves>4</staves></attributes></measure>";
    for (int i = 1; i < 400; ++i)
        measures += "<measure/>";
    scoretest::TestScoreDocument doc;
    MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    importer.SetMeasureBudget(1000);
    bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    EXPECT_FALSE(importer.Import(transaction, bv::CString(Write(Score(ScorePart("P1"), "<part id=\"P1\">" +
                                                                                           measures + "</part>"))
                                                              .c_str())));
    EXPECT_TRUE(importer.IsOverBudget());
    ASSERT_EQ(doc.Score().GetPartCount(), 1);
    bv::CSystemManager* pManager = doc.Score().GetPart(0)->GetManager();
    EXPECT_LE(pManager->GetStaffCount() * pManager->GetSystemCount(), 1000);
    EXPECT_EQ(pManager->GetStaffCount(), 4);
    EXPECT_EQ(transaction.GetDepth(), 0);
}

TEST_F(MusicXmlFidelityTest, ExtremeBeatsDivisionsAndDurationsStayInsideTheBar)
{
    const std::string max = std::to_string(INT_MAX);
    const std::string min = std::to_string(INT_MIN);
    for (const auto& [beats, beatType, divisions] :
         {std::make_tuple(max, std::string("4"), max), std::make_tuple(max, max, max),
          std::make_tuple(min, std::string("1"), max), std::make_tuple(max, min, std::string("1"))}) {
        const std::string measure = "<attributes><divisions>" + divisions + "</divisions><time><beats>" + beats +
                                    "</beats><beat-type>" + beatType + "</beat-type></time></attributes>" +
                                    Pitched("C", 5, INT_MAX) + Pitched("D", 5, INT_MAX) +
                                    "<forward><duration>" + max + "</duration><voice>1</voice></forward>" +
                                    "<backup><duration>" + max + "</duration></backup>" + Pitched("E", 5, 1);
        ASSERT_TRUE(Import(OnePart({measure, measure}))) << beats << " " << beatType << " " << divisions;
        for (int nBar = 0; nBar < 2; ++nBar) {
            for (bv::CVerticalEventChunk* pEvent : Events(Measure(0, nBar))) {
                EXPECT_GE(pEvent->GetPosition(), 0);
                EXPECT_LE(pEvent->GetPosition(), 32768);
            }
        }
        EXPECT_TRUE(scoretest::GridProblems(Part()).empty());
    }
}

TEST_F(MusicXmlFidelityTest, AStopTiesTheLastOpenNoteOfItsLineAmongMany)
{
    // Many starts never stopped, on every line; the stops find theirs.
    std::string measure = Attributes(1, 4, 4);
    std::string second;
    for (int i = 0; i < 200; ++i)
        measure += Pitched(i % 2 ? "D" : "C", 4, 0, "<grace/>", "<tie type=\"start\"/>");
    measure += Pitched("G", 4, 2, "", "<tie type=\"start\"/>") + Pitched("G", 4, 2, "", "<tie type=\"start\"/>");
    ASSERT_TRUE(Import(OnePart({measure, Pitched("G", 4, 4, "", "<tie type=\"stop\"/>")})));
    const auto first = Stems(Measure(0, 0));
    const auto next = Stems(Measure(0, 1));
    ASSERT_EQ(next.size(), 1u);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(next[0]->GetFirstNote()->GetTiedPrevious(), first.back()->GetFirstNote());
    EXPECT_EQ(first[first.size() - 2]->GetFirstNote()->GetTiedNext(), nullptr);
    EXPECT_EQ(m_pImporter->GetOpenTieCount(), 201);
}

// Found by the fuzz target: a percussion staff given a pitched instrument
// (its "midi-instrument" names no unpitched key) lost the voice's own
// instrument still pointing at the staff, which outlived the staff.
TEST_F(MusicXmlFidelityTest, APercussionStaffsReplacedVoiceInstrumentsLeaveWithIt)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1", "<score-instrument id=\"X1\"><instrument-name>Snare</instrument-name>"
                                             "</score-instrument><midi-instrument iD=\"X1\"><midi-channel>10"
                                             "</midi-channel></midi-instrument>"),
                             "<part id=\"P1\"><measure><attributes><divisions>1</divisions><clef><sign>percussion"
                             "</sign></clef></attributes><note><unpitched><display-step>C</display-step>"
                             "<display-octave>5</display-octave></unpitched><duration>1</duration>"
                             "<instrument id=\"X1\"/></note></measure></part>")));
    bv::CStaff* pStaff = Grid()->GetStaff(0);
    for (int nVoice = 0; nVoice < 4; ++nVoice)
        EXPECT_NE(pStaff->GetVoiceInstrument(nVoice), nullptr) << nVoice;
    // Every instrument of the document that names the staff is one of its
    // voices'.
    for (bv::CMidiInstrument* pInstrument : m_doc.Instruments().GetInstruments()) {
        int nSlot = -1;
        if (pInstrument->GetStaff(&nSlot) == static_cast<bv::IMidiScoreStaff*>(pStaff))
            EXPECT_EQ(pStaff->GetVoiceInstrument(nSlot), pInstrument);
    }
}

} // namespace
