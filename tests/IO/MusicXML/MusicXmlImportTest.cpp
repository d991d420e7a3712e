// The MusicXML importer on small partwise documents: parts, staves and
// instruments; measure timing, attributes, barlines, print and directions;
// hostile input.
#include "MusicXmlTestSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Model/ScoreServices.h"

#include <regex>

namespace {

using namespace musicxmltest;
using bv::CStaff;

// --- document and parts ----------------------------------------------------------------------

TEST_F(MusicXmlImportTest, TwoPartsOfTwoStavesBecomeOnePartWithBracketedStaves)
{
    const std::string measure = "<measure>" + Attributes(1, 4, 4, "<staves>2</staves>") + "</measure>";
    ASSERT_TRUE(Import(Score(ScorePart("P1") + ScorePart("P2"), "<part id=\"P1\">" + measure +
                                                                   "</part><part id=\"P2\">" + measure +
                                                                   "</part>")));
    ASSERT_EQ(m_doc.Score().GetPartCount(), 1);
    ASSERT_EQ(Grid()->GetStaffCount(), 4);
    const std::uint32_t expected[] = {0x300, 0x500, 0x300, 0x500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Grid()->GetStaff(i)->GetGroupingFlags() & 0x700, expected[i]) << "staff " << i;
    // Lower staves carry the names of the part's first staff.
    EXPECT_EQ(Grid()->GetStaff(1)->GetName(), bv::CString("P1"));
    EXPECT_EQ(Grid()->GetStaff(3)->GetName(), bv::CString("P2"));
}

TEST_F(MusicXmlImportTest, StaffThreeCreatesTheStavesAboveItTopToBottom)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1") + ScorePart("P2"),
                             "<part id=\"P1\"><measure>" + Attributes(1, 4, 4) +
                                 "<forward><duration>1</duration><voice>1</voice><staff>3</staff></forward>"
                                 "</measure></part><part id=\"P2\"><measure/></part>")));
    ASSERT_EQ(Grid()->GetStaffCount(), 4);
    // P1 took staves 0-2 in order, P2 the last one.
    EXPECT_EQ(Grid()->GetStaff(0)->GetName(), bv::CString("P1"));
    EXPECT_EQ(Grid()->GetStaff(3)->GetName(), bv::CString("P2"));
    EXPECT_EQ(ChunksWithTag(Measure(2, 0), "vert").size(), 1u);
    EXPECT_TRUE(ChunksWithTag(Measure(0, 0), "vert").empty());
}

TEST_F(MusicXmlImportTest, ALaterPartWithMoreMeasuresAddsBarsForEveryStaff)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1") + ScorePart("P2"),
                             "<part id=\"P1\"><measure/></part>"
                             "<part id=\"P2\"><measure/><measure/><measure/></part>")));
    ASSERT_EQ(Grid()->GetSystemCount(), 3);
    EXPECT_TRUE(scoretest::GridProblems(Part()).empty());
    for (int nBar = 0; nBar < 3; ++nBar)
        EXPECT_NE(Measure(0, nBar), nullptr) << nBar;
}

TEST_F(MusicXmlImportTest, MidiInstrumentValuesAndTheirRanges)
{
    struct Case
    {
        const char* midi;
        int channel;
        int program;
        int volume;
        int pan;
    } cases[] = {
        {"<midi-program>1</midi-program>", 0, 0, 100, 64},
        {"<midi-channel>10</midi-channel><midi-program>41</midi-program>", 9, 40, 100, 64},
        {"<volume>80</volume>", 0, 0, 101, 64},
        {"<pan>-90</pan>", 0, 0, 100, 0},
        {"<pan>0</pan>", 0, 0, 100, 63},
        {"<pan>90</pan>", 0, 0, 100, 127},
        // Out of range: the defaults stay instead of wrapping into a byte.
        {"<midi-channel>17</midi-channel><midi-program>129</midi-program><volume>300</volume><pan>135</pan>", 0,
         0, 100, 64},
        {"<midi-channel>0</midi-channel><midi-program>0</midi-program><volume>-5</volume><pan>-2147483649</pan>",
         0, 0, 100, 64},
    };
    for (const Case& c : cases) {
        scoretest::TestScoreDocument doc;
        MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
        bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
        const std::string text =
            Score(ScorePart("P1", std::string("<score-instrument id=\"I1\"><instrument-name>Violin</instrument-name>"
                                              "</score-instrument><midi-instrument id=\"I1\">") +
                                      c.midi + "</midi-instrument>"),
                  "<part id=\"P1\"><measure/></part>");
        ASSERT_TRUE(importer.Import(transaction, bv::CString(Write(text).c_str()))) << c.midi;
        bv::CMidiInstrument* pInstrument = doc.Score().GetPart(0)->GetManager()->GetStaff(0)->GetVoiceInstrument(0);
        ASSERT_NE(pInstrument, nullptr) << c.midi;
        EXPECT_EQ(pInstrument->GetChannel(), c.channel) << c.midi;
        EXPECT_EQ(pInstrument->GetOwnProgram(), c.program) << c.midi;
        EXPECT_EQ(pInstrument->GetVolume(), c.volume) << c.midi;
        EXPECT_EQ(pInstrument->GetPan(), c.pan) << c.midi;
        EXPECT_EQ(pInstrument->GetOwnName(), bv::CString("Violin")) << c.midi;
    }
}

TEST_F(MusicXmlImportTest, DuplicateAndUnpitchedScoreInstruments)
{
    // I0 is unpitched and never reaches a voice; of the two I2 the first
    // counts; the smallest remaining id (I1) is what every voice gets.
    ASSERT_TRUE(Import(Score(ScorePart("P1", "<score-instrument id=\"I2\"><instrument-name>First</instrument-name>"
                                             "</score-instrument>"
                                             "<score-instrument id=\"I2\"><instrument-name>Second</instrument-name>"
                                             "</score-instrument>"
                                             "<score-instrument id=\"I0\"><instrument-name>Snare</instrument-name>"
                                             "</score-instrument>"
                                             "<score-instrument id=\"I1\"><instrument-name>Flute</instrument-name>"
                                             "</score-instrument>"
                                             "<midi-instrument id=\"I0\"><midi-unpitched>39</midi-unpitched>"
                                             "<midi-program>5</midi-program></midi-instrument>"),
                             "<part id=\"P1\"><measure/></part>")));
    bv::MusicXmlPartInfo* pInfo = m_pImporter->GetPartInfo(0);
    ASSERT_NE(pInfo, nullptr);
    ASSERT_EQ(pInfo->instruments.size(), 2u);
    EXPECT_EQ(pInfo->instruments.at(bv::CString("I2")).name, bv::CString("First"));
    EXPECT_EQ(pInfo->instruments.count(bv::CString("I0")), 0u);
    EXPECT_EQ(pInfo->drumKeys.at(bv::CString("I0")), 39);
    for (int nVoice = 0; nVoice < 4; ++nVoice) {
        bv::CMidiInstrument* pInstrument = Grid()->GetStaff(0)->GetVoiceInstrument(nVoice);
        ASSERT_NE(pInstrument, nullptr);
        EXPECT_EQ(pInstrument->GetOwnName(), bv::CString("Flute"));
    }
    // The replaced default instruments left the document's list.
    EXPECT_EQ(m_doc.Instruments().GetCount(), 4);
}

TEST_F(MusicXmlImportTest, RootsThatAreNotAPartwiseScore)
{
    struct Case
    {
        const char* text;
        bool partCreated;
    } cases[] = {
        {"<score-timewise><part-list/><measure number=\"1\"><part id=\"P1\"/></measure></score-timewise>", true},
        {"<score-partwise/>", true},
        {"<score-partwise><part-list>", false}, // malformed
        {"", false},
    };
    for (const Case& c : cases) {
        scoretest::TestScoreDocument doc;
        MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
        bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
        EXPECT_FALSE(importer.Import(transaction, bv::CString(Write(c.text).c_str()))) << c.text;
        EXPECT_EQ(doc.Score().GetPartCount(), c.partCreated ? 1 : 0) << c.text;
        EXPECT_EQ(transaction.GetDepth(), 0) << c.text;
    }
}

TEST_F(MusicXmlImportTest, PartsWithoutAMatchingScorePartAreSkipped)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1") + "<score-part id=\"P9\"/>",
                             "<part id=\"P2\"><measure/><measure/></part><part><measure/></part>"
                             "<part id=\"P1\"><measure/></part>")));
    EXPECT_EQ(m_pImporter->GetPartInfoCount(), 1);
    EXPECT_EQ(Grid()->GetStaffCount(), 1);
    EXPECT_EQ(Grid()->GetSystemCount(), 1);
}

// --- measures --------------------------------------------------------------------------------

TEST_F(MusicXmlImportTest, UnitsPerDivisionFollowDivisionsAndTime)
{
    struct Case
    {
        int divisions, beats, beatType;
        int units;
    } cases[] = {{1, 4, 4, 8192}, {2, 3, 8, 10922}, {4, 4, 4, 2048}, {1, 1, 8, 8 /* a bar of 0 divisions */}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({Attributes(c.divisions, c.beats, c.beatType)})));
        EXPECT_EQ(m_pImporter->GetUnitsPerDivision(), c.units) << c.divisions << " " << c.beats << "/" << c.beatType;
    }
}

TEST_F(MusicXmlImportTest, EventsSitAtTheLastUnitOfTheirFirstDivision)
{
    // The chord member joins the second note's event; the time moves once.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4)})));
    EXPECT_EQ(PositionsAsImported(Note(1) + Note(1) + Note(1, "<chord/>") + Note(1) + Note(1)),
              (std::vector<std::int32_t>{8191, 16383, 24575, 32767}));
}

TEST_F(MusicXmlImportTest, BackupAndForwardMoveTheTime)
{
    // divisions 2 in 4/4: units 4,096. Negative and oversized backups never
    // take the time below the bar start.
    ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4)})));
    EXPECT_EQ(PositionsAsImported(Note(3) + "<backup><duration>3</duration></backup>" + Note(1) +
                                  "<forward><duration>2</duration></forward>" + Note(1) +
                                  "<backup><duration>50</duration></backup>" + Note(1) +
                                  "<backup><duration>-2147483648</duration></backup>" + Note(1) +
                                  "<backup><duration>2147483647</duration></backup>" + Note(1)),
              (std::vector<std::int32_t>{4095, 8191, 16383}));
    const auto events = Events(Measure(0, 1));
    // Four notes at the start, each in the next free voice slot.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->CountVoices(true), 4);
}

TEST_F(MusicXmlImportTest, ForwardWithAVoiceLeavesARestInAFreeSlot)
{
    ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4) + Forward(3) + "<backup><duration>3</duration></backup>" +
                                Forward(3, 1) + Forward(1, 0) + "<forward><duration>4</duration></forward>"})));
    const auto events = ChunksWithTag(Measure(0, 0), "vert");
    ASSERT_EQ(events.size(), 2u);
    // Two dotted quarters at the start, the second in the next free slot.
    auto* pFirst = dynamic_cast<bv::CVerticalEventChunk*>(events[0]);
    int nRests = 0;
    for (int nSlot = 0; nSlot < 4; ++nSlot) {
        if (bv::CDurationChunk* pChunk = pFirst->GetVoiceChunk(nSlot)) {
            ++nRests;
            EXPECT_EQ(pChunk->GetTag(), bv::EnfTag("rest"));
            EXPECT_EQ(pChunk->GetDurationKind(), 4);
            EXPECT_EQ(pChunk->GetDots(), 1);
        }
    }
    EXPECT_EQ(nRests, 2);
    auto* pSecond = dynamic_cast<bv::CVerticalEventChunk*>(events[1]);
    EXPECT_EQ(pSecond->CountVoices(false), 1);
}

TEST_F(MusicXmlImportTest, LargeDivisionsStillSpreadEventsOverTheBar)
{
    // 4 x 10,080 divisions do not fit 32,768 units: positions scale exactly.
    ASSERT_TRUE(Import(OnePart({Attributes(10080, 4, 4)})));
    EXPECT_EQ(PositionsAsImported(Note(10080) + Note(10080) + Note(10080) + Note(10080)),
              (std::vector<std::int32_t>{0, 8191, 16383, 24575}));
}

TEST_F(MusicXmlImportTest, DurationFromDivisionsTable)
{
    MusicXmlImporter importer(m_doc.Score(), m_doc.Document(), nullptr); // divisions 4
    struct Case
    {
        int duration, kind, dots;
    } cases[] = {{32, 1, 0}, {24, 2, 1}, {16, 2, 0}, {14, 3, 2}, {12, 3, 1}, {8, 3, 0}, {6, 4, 1},
                 {4, 4, 0},  {3, 5, 0},  {2, 5, 0},  {1, 6, 0},  {0, 9, 0}, {-4, 9, 0}};
    for (const Case& c : cases) {
        int nKind = -1, nDots = -1;
        importer.DurationFromDivisions(c.duration, nKind, nDots);
        EXPECT_EQ(nKind, c.kind) << c.duration;
        EXPECT_EQ(nDots, c.dots) << c.duration;
    }
    EXPECT_EQ(bv::NoteTypeToDurationKind("256th"), 9);
    EXPECT_EQ(bv::NoteTypeToDurationKind("Quarter"), 0);
}

TEST_F(MusicXmlImportTest, KeyStavesAndClefsOfOneAttributes)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><divisions>1</divisions><key><fifths>2</fifths><mode>major</mode>"
                                "</key><time><beats>3</beats><beat-type>4</beat-type></time><staves>2</staves>"
                                "<clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>",
                                "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"})));
    ASSERT_EQ(Grid()->GetStaffCount(), 2);
    for (int nStaff = 0; nStaff < 2; ++nStaff) {
        bv::CKeySignatureChunk* pKey = Measure(nStaff, 0)->GetKeySignatureChunk();
        ASSERT_NE(pKey, nullptr) << nStaff;
        EXPECT_TRUE(pKey->StartsIn(Measure(nStaff, 0)));
        EXPECT_EQ(pKey->GetCount(), 2);
        EXPECT_EQ(pKey->GetFamily(), bv::kKeySharps);
    }
    bv::CSystem* pBar = Grid()->GetSystem(0);
    ASSERT_NE(pBar->GetTimeSignature(), nullptr);
    EXPECT_EQ(pBar->GetTimeSignature()->GetNumerator(), 3);
    // Bar 1 repeats 3/4: it starts a signature of its own; the first one
    // still starts in bar 0.
    EXPECT_TRUE(pBar->GetTimeSignature()->IsFirstSystem(pBar));
    const auto clefs = ChunksWithTag(Measure(1, 0), "clef");
    ASSERT_EQ(clefs.size(), 1u);
    EXPECT_EQ(clefs[0]->GetPosition(), 0);
    EXPECT_EQ(static_cast<bv::CClefChunk*>(clefs[0])->GetKind(), bv::kClefBass);
}

TEST_F(MusicXmlImportTest, ClefsOfEverySignAndMidMeasureChanges)
{
    struct Case
    {
        const char* clef;
        int kind; // 0: nothing inserted
    } cases[] = {{"<sign>C</sign><line>1</line>", 12}, {"<sign>C</sign><line>2</line>", 3},
                 {"<sign>C</sign><line>3</line>", 4},  {"<sign>C</sign><line>4</line>", 5},
                 {"<sign>C</sign><line>5</line>", 0},  {"<sign>TAB</sign>", 11},
                 {"<sign>percussion</sign>", 10},      {"<sign>G</sign><line>1</line>", 0},
                 {"<sign>none</sign>", 0},             {"", 1}};
    for (const Case& c : cases) {
        // divisions 2 in 4/4: units 4,096; the change at time 2 lands at
        // 8,192: after the event of time 1 (8,191) and ahead of the note at
        // 12,287.
        ASSERT_TRUE(Import(OnePart({Attributes(2, 4, 4)})));
        EXPECT_EQ(PositionsAsImported(Forward(2) + "<attributes><clef number=\"-3\">" + c.clef +
                                      "</clef></attributes>" + Note(2)),
                  (std::vector<std::int32_t>{4095, 12287}));
        std::vector<std::pair<std::int32_t, int>> changes;
        for (bv::CMeasureChunk* pClef : ChunksWithTag(Measure(0, 1), "clef")) {
            if (pClef->GetPosition() != 0)
                changes.emplace_back(pClef->GetPosition(), static_cast<bv::CClefChunk*>(pClef)->GetKind());
        }
        if (c.kind == 0) {
            EXPECT_TRUE(changes.empty()) << c.clef;
            continue;
        }
        ASSERT_EQ(changes.size(), 1u) << c.clef;
        EXPECT_EQ(changes[0], std::make_pair(8192, c.kind)) << c.clef;
    }
}

TEST_F(MusicXmlImportTest, PrintSetsTheLineBreakOfTheStartBarline)
{
    struct Case
    {
        const char* print;
        int value;
    } cases[] = {{"<print new-page=\"yes\"/>", 1},    {"<print new-page=\"no\" new-system=\"no\"/>", 2},
                 {"<print new-system=\"yes\"/>", 0},  {"<print><system-layout/></print>", 0},
                 {"<print new-page=\"maybe\"/>", 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({"", c.print})));
        EXPECT_EQ(Grid()->GetSystem(1)->GetBeginBarline()->GetParameter(2), c.value) << c.print;
    }
}

TEST_F(MusicXmlImportTest, StaffDetailsHideStavesAndSetTheirLines)
{
    ASSERT_TRUE(Import(OnePart({"<attributes><staff-details print-object=\"no\"><staff-lines>1</staff-lines>"
                                "</staff-details></attributes>"})));
    EXPECT_FALSE(Measure(0, 0)->IsShown());
    EXPECT_EQ(Measure(0, 0)->GetParam(bv::MEASUREPARAM_LINE_COUNT), 1);
}

TEST_F(MusicXmlImportTest, TransposeReachesTheVoicesAndSurvivesThePartInstrument)
{
    ASSERT_TRUE(Import(Score(ScorePart("P1", "<score-instrument id=\"I1\"><instrument-name>Clarinet in B"
                                             "</instrument-name></score-instrument>"),
                             "<part id=\"P1\"><measure><attributes><transpose><diatonic>-1</diatonic>"
                             "<chromatic></chromatic><chromatic>-2</chromatic><chromatic>-9</chromatic>"
                             "</transpose></attributes></measure></part>")));
    for (int nVoice = 0; nVoice < 4; ++nVoice) {
        bv::CMidiInstrument* pInstrument = Grid()->GetStaff(0)->GetVoiceInstrument(nVoice);
        ASSERT_NE(pInstrument, nullptr);
        EXPECT_EQ(pInstrument->GetOwnName(), bv::CString("Clarinet in B"));
        EXPECT_EQ(pInstrument->GetOwnTransposition(), -2) << nVoice;
    }
}

// --- barlines --------------------------------------------------------------------------------

TEST_F(MusicXmlImportTest, BarlineStylesAndRepeatsChangeTheKind)
{
    auto barline = [](const char* style, const char* repeat) {
        return std::string("<barline location=\"right\"><bar-style>") + style + "</bar-style>" + repeat +
               "</barline>";
    };
    const std::string backward = "<repeat direction=\"backward\"/>";
    const std::string forward = "<repeat direction=\"forward\" times=\"3\"/>";
    struct Case
    {
        std::string barlines;
        int kind;
        int repeatCount;
    } cases[] = {
        {barline("light-light", ""), 2, 2},
        {barline("heavy-heavy", backward.c_str()), 2, 2},
        {barline("light-heavy", ""), 3, 2},
        {barline("light-heavy", backward.c_str()), 5, 2},
        {barline("heavy-light", forward.c_str()), 4, 3},
        // A start repeat (4) meets a backward repeat; an end repeat (5) a forward one.
        {barline("heavy-light", forward.c_str()) + barline("light-heavy", backward.c_str()), 6, 3},
        {barline("light-heavy", backward.c_str()) + barline("heavy-light", forward.c_str()), 6, 3},
        {barline("light-light", "") + barline("heavy-light", forward.c_str()), 7, 3},
        {barline("light-heavy", "") + barline("heavy-light", forward.c_str()), 8, 3},
        {barline("heavy-light", "<repeat direction=\"forward\" times=\"0\"/>"), 4, 2},
        {barline("heavy-light", "<repeat direction=\"forward\" times=\"100000\"/>"), 4, 255},
        {barline("dashed", backward.c_str()), 1, 2},
        {"<barline location=\"middle\"><bar-style>light-light</bar-style></barline>", 1, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(OnePart({c.barlines, ""})));
        bv::CBarlineChunk* pBarline = Grid()->GetSystem(0)->GetEndBarline();
        EXPECT_EQ(pBarline->GetKind(), c.kind) << c.barlines;
        EXPECT_EQ(pBarline->GetParameter(3), c.repeatCount) << c.barlines;
    }
}

TEST_F(MusicXmlImportTest, ALeftBarlineActsOnTheBarlineBeforeTheBar)
{
    ASSERT_TRUE(Import(OnePart({"<barline><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>"
                                "</barline>",
                                "<barline location=\"left\"><bar-style>heavy-light</bar-style>"
                                "<repeat direction=\"forward\"/></barline>"})));
    EXPECT_EQ(Grid()->GetSystem(1)->GetBeginBarline(), Grid()->GetSystem(0)->GetEndBarline());
    EXPECT_EQ(Grid()->GetSystem(1)->GetBeginBarline()->GetKind(), bv::BARLINE_END_BEGIN_REPEAT);
}

// --- directions ------------------------------------------------------------------------------

TEST_F(MusicXmlImportTest, DynamicsSitTwoUnitsBeforeTheirTime)
{
    // The forward moves the time on without an event that the bar's layout
    // could move the dynamics with.
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) + "<forward><duration>1</duration></forward>" +
                                "<direction><direction-type><dynamics><mf/><sfz/><fff/></dynamics>"
                                "</direction-type><staff>0</staff></direction>"})));
    const auto dynamics = ChunksWithTag(Measure(0, 0), "dyns");
    ASSERT_EQ(dynamics.size(), 2u);
    EXPECT_EQ(Positions(dynamics), (std::vector<std::int32_t>{16382, 16382}));
    EXPECT_EQ(static_cast<bv::CDynaSymbolChunk*>(dynamics[0])->GetKind(), 7);
    EXPECT_EQ(static_cast<bv::CDynaSymbolChunk*>(dynamics[1])->GetKind(), 10);
}

TEST_F(MusicXmlImportTest, MetronomeTempoWordsAndTheirErrorLines)
{
    auto metronome = [](const char* inner) {
        return std::string("<direction><direction-type><metronome>") + inner +
               "</metronome></direction-type></direction>";
    };
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4) +
                                metronome("<beat-unit>quarter</beat-unit><beat-unit-dot/><per-minute>20"
                                          "</per-minute>") +
                                "<forward><duration>1</duration></forward>" +
                                metronome("<beat-unit>half</beat-unit><per-minute>250</per-minute>") +
                                "<forward><duration>1</duration></forward>" +
                                metronome("<per-minute>ca. 96</per-minute>") +
                                "<direction><direction-type><words>Allegro</words></direction-type></direction>"
                                "<direction><direction-type><words>dolce</words></direction-type></direction>"})));
    std::vector<std::vector<int>> marks;
    std::vector<std::pair<std::int32_t, int>> words;
    for (bv::CMeasureChunk* pChunk : Measure(0, 0)->GetChunks()) {
        if (auto* pMark = dynamic_cast<bv::CTempoMarkChunk*>(pChunk)) {
            int nUnit = 0, nDots = 0, nTempo = 0;
            pMark->GetData(nUnit, nDots, nTempo);
            marks.push_back({pMark->GetPosition(), nUnit, nDots, nTempo});
        } else if (auto* pWord = dynamic_cast<bv::CTempoSymbolChunk*>(pChunk)) {
            words.emplace_back(pWord->GetPosition(), pWord->GetKind());
        }
    }
    EXPECT_EQ(marks, (std::vector<std::vector<int>>{{8191, 4, 1, 30}, {16383, 3, 0, 200}, {24575, 4, 0, 120}}));
    EXPECT_EQ(words, (std::vector<std::pair<std::int32_t, int>>{{24575, 5}}));
    const auto& log = m_pImporter->GetLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], bv::CString("MusicXml import: cannot convert ca. 96 to tempo value"));
    EXPECT_EQ(log[1], bv::CString("MusicXML import: invalid Tempo Symbol word dolce"));
}

std::vector<bv::CHairpinChunkData*> Hairpins(CStaff* pStaff)
{
    std::vector<bv::CHairpinChunkData*> hairpins;
    for (bv::CLongChunkData* pData : pStaff->GetLongChunks()) {
        if (auto* pHairpin = dynamic_cast<bv::CHairpinChunkData*>(pData))
            hairpins.push_back(pHairpin);
    }
    return hairpins;
}

TEST_F(MusicXmlImportTest, WedgesSpanFromStartToStop)
{
    auto wedge = [](const char* type, const char* number) {
        return std::string("<direction><direction-type><wedge type=\"") + type + "\"" + number +
               "/></direction-type><voice>2</voice></direction>";
    };
    // divisions 4 in 4/4: units 2,048.
    ASSERT_TRUE(Import(OnePart({Attributes(4, 4, 4) + wedge("stop", "") + wedge("crescendo", "") + Forward(4) +
                                    wedge("stop", "") + wedge("diminuendo", " number=\"6\"") +
                                    wedge("crescendo", " number=\"7\""),
                                Forward(2) + wedge("stop", " number=\"6\"")})));
    const auto hairpins = Hairpins(Grid()->GetStaff(0));
    ASSERT_EQ(hairpins.size(), 2u);
    const bv::CHairpinChunkData* pFirst = hairpins[0];
    EXPECT_EQ(pFirst->GetKind(), bv::kDynamicKindCrescendo);
    EXPECT_EQ(pFirst->GetVoice(), 1); // voice 2 is slot 1
    EXPECT_EQ(pFirst->GetBeginAnchor()->GetPosition(), 2046);
    EXPECT_EQ(pFirst->GetEndAnchor()->GetPosition(), 10240);
    EXPECT_EQ(pFirst->GetBeginAnchor()->GetMeasure(), Measure(0, 0));
    EXPECT_EQ(pFirst->GetEndAnchor()->GetMeasure(), Measure(0, 0));
    // A wedge across the bar line: diminuendo, ending in the next measure.
    const bv::CHairpinChunkData* pSecond = hairpins[1];
    EXPECT_EQ(pSecond->GetKind(), bv::kDynamicKindDecrescendo);
    EXPECT_EQ(pSecond->GetBeginAnchor()->GetMeasure(), Measure(0, 0));
    EXPECT_EQ(pSecond->GetEndAnchor()->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(pSecond->GetEndAnchor()->GetPosition(), 3 * 2048);
}

TEST_F(MusicXmlImportTest, AWedgeOfAnEarlierPartNeverEndsInALaterOne)
{
    // Slots outlive the part: P2's stop meets P1's crescendo on another staff.
    ASSERT_TRUE(Import(Score(ScorePart("P1") + ScorePart("P2"),
                             "<part id=\"P1\"><measure>" + Attributes(1, 4, 4) +
                                 "<direction><direction-type><wedge type=\"crescendo\"/></direction-type>"
                                 "</direction></measure></part><part id=\"P2\"><measure>"
                                 "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>"
                                 "</measure></part>")));
    EXPECT_TRUE(Hairpins(Grid()->GetStaff(0)).empty());
    EXPECT_TRUE(Hairpins(Grid()->GetStaff(1)).empty());
}

TEST_F(MusicXmlImportTest, PedalMarksNeedAType)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4)})));
    ASSERT_EQ(ImportOneMoreMeasure("<direction><direction-type><pedal type=\"start\"/></direction-type></direction>" +
                                   Forward(1) +
                                   "<direction><direction-type><pedal/></direction-type></direction>"
                                   "<direction><direction-type><pedal type=\"stop\"/></direction-type></direction>"),
              1);
    std::vector<std::pair<std::int32_t, int>> pedals;
    for (bv::CMeasureChunk* pChunk : ChunksWithTag(Measure(0, 1), "pedl"))
        pedals.emplace_back(pChunk->GetPosition(), static_cast<bv::CPedalChunk*>(pChunk)->GetKind());
    EXPECT_EQ(pedals, (std::vector<std::pair<std::int32_t, int>>{{8191, bv::kPedalKindPress},
                                                                 {16383, bv::kPedalKindRelease}}));
}

// --- staff numbers and hostile values ---------------------------------------------------------

TEST_F(MusicXmlImportTest, AbsurdStaffNumbersCreateNoStavesWithoutBound)
{
    ASSERT_TRUE(Import(OnePart({Attributes(1, 4, 4, "<staves>2147483647</staves>") +
                                "<forward><duration>1</duration><voice>1</voice><staff>1000000</staff></forward>"
                                "<attributes><clef number=\"99999\"><sign>F</sign><line>4</line></clef>"
                                "</attributes>"
                                "<direction><direction-type><dynamics><p/></dynamics></direction-type>"
                                "<staff>-7</staff></direction>"})));
    EXPECT_EQ(Grid()->GetStaffCount(), MusicXmlImporter::kMaxStavesPerPart);
    EXPECT_EQ(ChunksWithTag(Measure(0, 0), "dyns").size(), 1u);
    EXPECT_TRUE(scoretest::GridProblems(Part()).empty());
}

// Deleted, duplicated and swapped elements and extreme numbers: every
// variant is well-formed and imports without a crash.
TEST_F(MusicXmlImportTest, MutatedDocumentsImportWithoutCrashing)
{
    const std::vector<std::string> lines = {
        "<score-partwise version=\"4.0\">",
        "<part-list>",
        "<score-part id=\"P1\"><part-name>Piano</part-name><score-instrument id=\"I1\"><instrument-name>Piano"
        "</instrument-name></score-instrument><midi-instrument id=\"I1\"><midi-channel>1</midi-channel>"
        "<midi-program>1</midi-program><volume>80</volume><pan>0</pan></midi-instrument></score-part>",
        "<score-part id=\"P2\"><part-name>Drums</part-name></score-part>",
        "</part-list>",
        "<part id=\"P1\">",
        "<measure number=\"1\">",
        "<attributes><divisions>4</divisions><key><fifths>-3</fifths></key><time><beats>3</beats>"
        "<beat-type>4</beat-type></time><staves>2</staves><clef number=\"2\"><sign>F</sign><line>4</line></clef>"
        "<transpose><chromatic>-2</chromatic></transpose><staff-details><staff-lines>4</staff-lines>"
        "</staff-details></attributes>",
        "<direction><direction-type><wedge type=\"crescendo\" number=\"2\"/></direction-type><staff>2</staff>"
        "<voice>5</voice></direction>",
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice>"
        "<tie type=\"start\"/><notations><slur number=\"1\" type=\"start\"/></notations></note>",
        "<note><chord/><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration><voice>1</voice>"
        "<staff>2</staff></note>",
        "<note><grace slash=\"yes\"/><pitch><step>D</step><octave>5</octave></pitch><voice>1</voice>"
        "<type>eighth</type><beam number=\"1\">begin</beam></note>",
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice><type>16th"
        "</type><stem>up</stem><staff>1</staff><beam number=\"1\">begin</beam><beam number=\"2\">forward hook"
        "</beam><tie type=\"stop\"/><time-modification><actual-notes>3</actual-notes><normal-notes>2"
        "</normal-notes></time-modification><notations><tuplet number=\"1\" type=\"start\"/><articulations>"
        "<staccato placement=\"below\"/><accent/></articulations><dynamics><pp/></dynamics></notations></note>",
        "<note><rest/><duration>1</duration><voice>1</voice><type>16th</type><time-modification><actual-notes>3"
        "</actual-notes><normal-notes>2</normal-notes></time-modification></note>",
        "<note><pitch><step>B</step><octave>3</octave></pitch><duration>1</duration><voice>1</voice><type>16th"
        "</type><staff>2</staff><beam number=\"1\">end</beam><accidental>flat</accidental><notations>"
        "<tuplet number=\"1\" type=\"stop\"/><slur number=\"1\" type=\"stop\"/></notations></note>",
        "<forward><duration>4</duration><voice>2</voice><staff>2</staff></forward>",
        "<backup><duration>8</duration></backup>",
        "<direction><direction-type><metronome><beat-unit>eighth</beat-unit><per-minute>90</per-minute>"
        "</metronome></direction-type></direction>",
        "<direction><direction-type><pedal type=\"start\"/><dynamics><ff/></dynamics></direction-type></direction>",
        "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\" times=\"2\"/>"
        "</barline>",
        "</measure>",
        "<measure number=\"2\">",
        "<print new-page=\"yes\"/>",
        "<attributes><divisions>3</divisions><time><beats>5</beats><beat-type>8</beat-type></time>"
        "<clef><sign>C</sign><line>3</line></clef></attributes>",
        "<direction><direction-type><wedge type=\"stop\" number=\"2\"/></direction-type></direction>",
        "<forward><duration>5</duration><voice>1</voice></forward>",
        "<barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/></barline>",
        "</measure>",
        "</part>",
        "<part id=\"P2\">",
        "<measure><attributes><divisions>1</divisions><clef><sign>percussion</sign></clef></attributes>"
        "<forward><duration>3</duration><voice>1</voice></forward></measure>",
        "<measure><note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
        "<duration>1</duration><instrument id=\"X1\"/><voice>1</voice></note></measure>",
        "<measure><attributes><clef><sign>TAB</sign></clef><staff-details><staff-lines>6</staff-lines>"
        "</staff-details></attributes><note><pitch><step>E</step><octave>2</octave></pitch><duration>2"
        "</duration><voice>1</voice><notations><technical><string>6</string><fret>0</fret></technical>"
        "</notations></note></measure>",
        "</part>",
        "</score-partwise>",
    };
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& line : parts)
            text += line + "\n";
        return text;
    };
    // Lines holding one complete element can go, repeat or trade places.
    auto isComplete = [](const std::string& line) {
        return line.rfind("</", 0) != 0 && (line.find("</") != std::string::npos || line.find("/>") != std::string::npos);
    };
    std::vector<std::string> variants;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isComplete(lines[i]))
            continue;
        auto removed = lines;
        removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(i));
        variants.push_back(join(removed));
        auto doubled = lines;
        doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
        variants.push_back(join(doubled));
        if (i + 1 < lines.size() && isComplete(lines[i + 1])) {
            auto swapped = lines;
            std::swap(swapped[i], swapped[i + 1]);
            variants.push_back(join(swapped));
        }
    }
    const std::string text = join(lines);
    const std::regex number(">-?[0-9]+<|\"-?[0-9]+\"");
    const char* const extremes[] = {"0", "-1", "2147483647", "-2147483648", "99999999999999999999"};
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        const std::string match = it->str();
        for (const char* pszExtreme : extremes) {
            std::string variant = text;
            const std::string replacement = match.front() + std::string(pszExtreme) + match.back();
            variant.replace(static_cast<std::size_t>(it->position()), match.size(), replacement);
            variants.push_back(variant);
        }
    }
    ASSERT_GT(variants.size(), 50u);
    for (const std::string& variant : variants) {
        scoretest::TestScoreDocument doc;
        MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
        bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
        importer.Import(transaction, bv::CString(Write(variant).c_str()));
        ASSERT_EQ(doc.Score().GetPartCount(), 1);
        ASSERT_TRUE(scoretest::GridProblems(doc.Score().GetPart(0)).empty()) << variant;
    }
}

// --- through the score ------------------------------------------------------------------------

TEST_F(MusicXmlImportTest, TheScoreImportsThroughTheRegisteredImporter)
{
    const bv::MusicXmlImportHook previous = bv::GetMusicXmlImporter();
    std::vector<bv::CString> lines;
    bv::RegisterMusicXmlImporter([&lines](const bv::CString& strLine) { lines.push_back(strLine); });
    const std::string path =
        Write(OnePart({Attributes(1, 4, 4) +
                       "<direction><direction-type><words>Vivace</words></direction-type></direction>"}));
    const bool bImported = m_doc.Score().ImportMusicXml(m_doc.Document(), bv::CString(path.c_str()));
    bv::SetMusicXmlImporter(previous);
    ASSERT_TRUE(bImported);
    ASSERT_EQ(m_doc.Score().GetPartCount(), 1);
    EXPECT_FALSE(m_doc.Score().GetPart(0)->GetPages().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], bv::CString("MusicXML import: invalid Tempo Symbol word Vivace"));
    // Nothing of the import can be undone.
    EXPECT_EQ(m_doc.History().Count(), 0);
}

} // namespace
