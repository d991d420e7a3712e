// Old ENF files read into a score: the file layout, the bars, barlines and
// measures of the lines, the elements, saving the result as a current file,
// and damaged data.
#include "IO/LegacyEnf/LegacyEnfImporter.h"

#include "OldEnfWriter.h"

#include "IO/TextStyles.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/BreathChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/PedalChunks.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include "AfxGlobals.h"
#include "ResourceStrings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace bv;
using namespace oldenf;
using scoretest::TestScoreDocument;

namespace {

// At this resolution a pixel is one score unit.
constexpr int kUnitResolution = 9144;
// Staff height 40 at that resolution: line spacing 10.
constexpr int kSpacing = 10;

// Heights come after the body in the parameter list, so a record with heights but no body has to
// pass {} first. The record's count and flags keep their defaults; tests that need other values
// set them on the result, as the breath mark test does with flags = 2.
Record Rec(const char* tag, int x1, int x2, Bytes body = {}, int y1 = 0, int y2 = 0)
{
    Record r;
    r.tag = tag;
    r.x1 = x1;
    r.x2 = x2;
    r.y1 = y1;
    r.y2 = y2;
    r.body = std::move(body);
    return r;
}

// With this resolution the x and y of a test record equal score units, so expected widths and
// heights can be worked out from them directly. At another resolution they scale by 9144 /
// resolution: a width of 1200 at 600 becomes 18288.
Page UnitPage(std::vector<Line> lines)
{
    Page page;
    page.resolution = kUnitResolution;
    page.lines = std::move(lines);
    return page;
}

// The row's pool, size index and batch total stay at their defaults. Tests that need them reach
// into the finished file through parts[0].pages[0].lines[0].rows[0].
Line OneRow(std::vector<Record> records, int nStaff = 0, int y = 0)
{
    Row row;
    row.staff = nStaff;
    row.y = y;
    row.batch.records = std::move(records);
    return Line{{row}};
}

// Part, page and staves are built with default values, so a test changes only the field it is
// about, on the returned file. The two styles give text records a small list to refer to. The
// version must be the one passed to the body helpers, because their layouts depend on it.
File OnePart(int nVersion, std::vector<Line> lines, int nStaves = 1)
{
    File file;
    file.version = nVersion;
    file.styles = {{"S0"}, {"S1"}};
    Part part;
    part.staves.resize(static_cast<std::size_t>(nStaves));
    part.pages.push_back(UnitPage(std::move(lines)));
    file.parts.push_back(part);
    return file;
}

// "sbeg", a leading clef, "barl" at 500, an event with a rest in the
// second bar, "send": two bars of 500.
std::vector<Record> TwoBars(int v)
{
    // The order is relied on by index: tests replace [3] (the event) and [4] (its stem), insert at
    // begin() + 2 for the first bar, right after the clef, and at begin() + 5 for records that
    // belong to the stem. A new record in the middle would shift all of these. The second bar has
    // no leading symbol, so positions there count from the barline at 500.
    return {Rec("sbeg", 0, 0),
            Rec("clef", 10, 60, KindBody(1)),
            Rec("barl", 500, 510, BarlineBody(0)),
            Rec("vrte", 600, 610, EventBody(v)),
            Rec("stem", 600, 610, StemBody(v, 4, 0, 0, 0), 20, 20),
            Rec("send", 1000, 1000)};
}

// Replaces the message box handler for as long as the object lives, so a failing import cannot
// stop the test run with a dialog, and keeps the texts for comparison. The previous handler
// returns in the destructor, also when an ASSERT leaves the test early.
class MessageSilencer
{
public:
    // The old handler is fetched in the initialiser list, before the body installs the new one;
    // fetched later, the destructor would put the recording handler back. The list is cleared
    // because it is static and would still hold the texts of an earlier silencer.
    MessageSilencer() : m_old(AfxGetMessageBoxHandler())
    {
        Texts().clear();
        // The lambda captures nothing and reaches the texts through the static function. A null
        // text is stored as an empty string, since building a std::string from a null pointer is
        // undefined.
        AfxSetMessageBoxHandler([](LPCSTR text, UINT, UINT) {
            Texts().push_back(text ? text : "");
            return 1;
        });
    }
    ~MessageSilencer() { AfxSetMessageBoxHandler(m_old); }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

private:
    AfxMessageBoxHandler m_old;
};

// Gives each test the real importer behind the score's import hook and two ways to run it: Read
// goes through the score reader, linking included, while DirectImport stops after the importer, so
// its raw objects and ids can be examined.
class LegacyImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        // Setting an empty hook hands back the one installed so far. It must be saved before the
        // registration puts the importer in its place, or TearDown would have nothing of the
        // earlier state to restore.
        m_old = SetLegacyEnfImporter({});
        RegisterLegacyEnfImporter();
    }
    void TearDown() override { SetLegacyEnfImporter(m_old); }

    // The score reader's whole path for the bytes.
    static bool Read(TestScoreDocument& doc, const Bytes& bytes)
    {
        // The file header has to be read first, so that the score starts at the data behind it.
        // The result is passed on unchecked: tests for damaged data expect false here, the others
        // assert true before they look at the score.
        auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
        pReader->ReadFileHeader();
        return doc.Score().ReadEnf(*pReader, nullptr);
    }

    // Neither the part nor its manager is checked for null, so call this only after a successful
    // Read and with a part index that exists.
    static CSystemManager& Grid(TestScoreDocument& doc, int nPart = 0)
    {
        return *doc.Score().GetPart(nPart)->GetManager();
    }

    // The importer alone over the bytes, without the score reader's linking;
    // the objects it made go with it.
    struct DirectImport
    {
        // The members are initialised in the order of their declaration, not of this list: the
        // reader is opened first and the importer comes last, when the reader, the object list and
        // the ids it is given already exist.
        DirectImport(const Bytes& bytes, TestScoreDocument& doc)
            : reader(Opened(bytes)), importer(*reader, doc.Score(), objects, ids)
        {
        }
        // A destructor's body runs before its members are destroyed, so the imported objects are
        // deleted while the list, the reader and the importer still exist. Pointers taken from the
        // object list end with this struct.
        ~DirectImport() { objects.DeleteAll(); }
        static std::unique_ptr<EnfStreamReader> Opened(const Bytes& bytes)
        {
            auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
            pReader->ReadFileHeader();
            return pReader;
        }
        std::unique_ptr<EnfStreamReader> reader;
        EnfObjectList objects;
        std::vector<std::uint32_t> ids;
        // Keep this the last member. It is built from references to the three above, and being
        // last it is also the first to be destroyed.
        LegacyEnfImporter importer;
    };

    // Picks by dynamic type and keeps the order of the measure's list, so a test can compare
    // positions without sorting. Classes derived from T count too. The measure must not be null.
    template <class T> static std::vector<T*> ChunksOf(CMeasure* pMeasure)
    {
        std::vector<T*> found;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (auto* p = dynamic_cast<T*>(pChunk))
                found.push_back(p);
        }
        return found;
    }

    // The hook found at SetUp, put back by TearDown so that other tests in the same program see no
    // change.
    LegacyEnfImportHook m_old;
};

// Runs the same two bars through eight file versions, each with its own document. The expected
// values are the same for all of them, so a version whose record layout is misread shows up as a
// wrong bar, event or rest.
TEST_F(LegacyImportTest, EveryVersionBuildsTheBarsBarlinesMeasuresAndEventsOfALine)
{
    for (const int v : {266, 274, 284, 285, 291, 297, 298, 299}) {
        SCOPED_TRACE(v);
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoBars(v))}))));
        ASSERT_EQ(doc.Score().GetPartCount(), 1);
        CSystemManager& grid = Grid(doc);
        ASSERT_EQ(grid.GetSystems().size(), 2u);
        // The widths are the distances between the barlines: 500 - 0 and 1000 - 500. The "send" at
        // 1000 closes the second bar because an event stands between it and the "barl".
        EXPECT_EQ(grid.GetSystems()[0]->GetNominalWidth(), 500);
        EXPECT_EQ(grid.GetSystems()[1]->GetNominalWidth(), 500);
        // "sbeg" is the begin barline; "barl" is shared; "send" ends the line.
        EXPECT_EQ(grid.GetSystems()[0]->GetEndBarline(), grid.GetSystems()[1]->GetBeginBarline());
        EXPECT_EQ(grid.GetSystems()[0]->GetBeginBarline()->GetKind(), 1);

        CMeasure* pSecond = grid.GetSystems()[1]->GetMeasure(0);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_TRUE(pSecond->IsShown());
        const auto events = ChunksOf<CVerticalEventChunk>(pSecond);
        ASSERT_EQ(events.size(), 1u);
        // The event stands at 600, 100 units into a bar that starts at 500. 100 x 32768 / 500 is
        // 6553.6, and the fraction is cut off.
        EXPECT_EQ(events[0]->GetPosition(), 6553); // 100 of 500 units
        auto* pRest = dynamic_cast<CRestChunk*>(events[0]->GetVoiceChunk(0));
        ASSERT_NE(pRest, nullptr);
        // Staff positions count half line spacings downward from 32776 at the row's y. The stem's
        // y of 20 is four halves of 10 / 2, which gives 32772. The bit 0x80000 is set on top and
        // has to be part of the comparison.
        EXPECT_EQ(pRest->GetPosition(), 32772 | 0x80000);
    }
}

// The clef ends at 60, so in a first bar of 500 only 440 units are left to spread the positions
// over, and x is measured from 60. Most expected positions of first bars in these tests use this
// (x - 60) x 32768 / 440.
TEST_F(LegacyImportTest, LeadingSymbolsWidenTheRoomBeforeTheFirstPosition)
{
    const int v = 299;
    // Both pairs are inserted behind the clef, the later pair in front of the earlier one, which
    // leaves the events in the order 30, 280. begin() is asked for again each time because an
    // insert may move the vector's storage.
    std::vector<Record> records = TwoBars(v);
    // An event at 280 in the first bar, after the clef's room of 60.
    records.insert(records.begin() + 2, Rec("vrte", 280, 290, EventBody(v)));
    records.insert(records.begin() + 3, Rec("stem", 280, 290, StemBody(v, 4, 0, 0, 0), 20, 20));
    // An event left of the room gets a negative position.
    records.insert(records.begin() + 2, Rec("vrte", 30, 40, EventBody(v)));
    records.insert(records.begin() + 3, Rec("stem", 30, 40, StemBody(v, 4, 0, 0, 0), 20, 20));
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
    CMeasure* pFirst = Grid(doc).GetSystems()[0]->GetMeasure(0);
    std::vector<std::int32_t> positions;
    for (CVerticalEventChunk* pEvent : ChunksOf<CVerticalEventChunk>(pFirst))
        positions.push_back(pEvent->GetPosition());
    // (30 - 60) x 32768 / 440 and (280 - 60) x 32768 / 440, toward zero.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{-2234, 16384}));
}

// Checks two readings of a stem record without notes: as a rest, whose y decides the staff
// position, and as a long rest, which becomes a number on the bar and leaves no rest in the event.
TEST_F(LegacyImportTest, RestsSnapToTheMiddleLineAndLongRestsMakeMultiMeasureRests)
{
    struct Case
    {
        int y;
        std::int32_t position;
    };
    // The middle line is at y 20. Heights of 15 and 25 are half a spacing away and would be 32773
    // and 32771 by plain counting, but are expected on the middle line at 32772. A full spacing
    // away, at 10 and 30, the rest keeps its own 32774 or 32770.
    const Case cases[] = {{15, 32772}, {20, 32772}, {25, 32772}, {30, 32770}, {10, 32774}};
    for (const Case& c : cases) {
        const int v = 299;
        std::vector<Record> records = TwoBars(v);
        records[4] = Rec("stem", 600, 610, StemBody(v, 4, 0, 0, 0), c.y, c.y);
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
        const auto events = ChunksOf<CVerticalEventChunk>(Grid(doc).GetSystems()[1]->GetMeasure(0));
        ASSERT_EQ(events.size(), 1u) << c.y;
        auto* pRest = dynamic_cast<CRestChunk*>(events[0]->GetVoiceChunk(0));
        ASSERT_NE(pRest, nullptr) << c.y;
        EXPECT_EQ(pRest->GetPosition(), c.position | 0x80000) << c.y;
    }

    const int v = 299;
    std::vector<Record> records = TwoBars(v);
    // The only change from the plain rest is the 12 in place of the 4 in the stem's body. The bar
    // then reports 12 as its multi-measure rest, while the grid still holds it as one bar.
    records[4] = Rec("stem", 600, 610, StemBody(v, 12, 0, 0, 0), 20, 20);
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
    CSystem* pBar = Grid(doc).GetSystems()[1];
    EXPECT_EQ(pBar->GetMultiRest(), 12);
    // The event keeps no rest, so it has nothing to hold.
    for (CVerticalEventChunk* pEvent : ChunksOf<CVerticalEventChunk>(pBar->GetMeasure(0)))
        EXPECT_EQ(pEvent->GetVoiceChunk(0), nullptr);
}

// A note record carries no x of its own and belongs to the stem read before it. This test gives
// one stem two notes, a voice other than 0 and some marks, and checks that all of them end up on
// the same stem chunk.
TEST_F(LegacyImportTest, StemsTakeTheirNotesMarksAndDirection)
{
    const int v = 299;
    std::vector<Record> records = TwoBars(v);
    records[4] = Rec("stem", 600, 610, StemBody(v, 5, 1, 0x08, 1, 0xC0, 0x03), 0, 30);
    // The notes must follow their stem directly and stay in front of "send". Their stored values
    // 130 and 132 are expected as staff positions 32770 and 32772, which is 32640 more in each
    // case.
    records.insert(records.begin() + 5, Rec("not~", 0, 0, NoteBody(v, 130, 2)));
    records.insert(records.begin() + 6, Rec("not~", 0, 0, NoteBody(v, 132, 0)));
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
    const auto events = ChunksOf<CVerticalEventChunk>(Grid(doc).GetSystems()[1]->GetMeasure(0));
    ASSERT_EQ(events.size(), 1u);
    CVerticalEventChunk* pEvent = events[0];
    // The stem was stored with voice 1, so it is looked up in slot 1 of the event. A stem put into
    // slot 0 would make the cast give null here.
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(1));
    ASSERT_NE(pStem, nullptr);
    EXPECT_EQ(pStem->GetVoice(), 1);
    ASSERT_EQ(pStem->GetNoteCount(), 2);
    std::vector<std::uint32_t> positions;
    // Only the low 16 bits hold the staff position, so the bits above are masked off. The values
    // are sorted because the order of a stem's notes is not what this test is about.
    for (const CNoteChunk* pNote : pStem->GetNotes())
        positions.push_back(pNote->GetPosition() & 0xFFFF);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{32770, 32772}));
    EXPECT_EQ(pStem->GetMarks().bytes[0], 1);
    EXPECT_EQ(pStem->GetFermataValue(), 1);
}

TEST_F(LegacyImportTest, GraceEventsShortenTheirStemsAndUpStemsPointUp)
{
    struct Case
    {
        const char* eventTag;
        int flags;
        std::int32_t length;
        int grace;
    };
    const std::int32_t nFull = CStemChunk::kDefaultStemLength;
    // The stored flags give the sign: 0x08, a stem pointing down, expects a positive length and
    // 0x01, pointing up, a negative one. The event's tag gives the size: under "grcn" the stem has
    // three quarters of the default. The product is formed before the division, so rounding
    // happens once, and the up stem negates the same rounded value.
    const Case cases[] = {
        {"vrte", 0x08, nFull, 0},
        {"vrte", 0x01, -nFull, 0},
        {"grcn", 0x08, nFull * 3 / 4, 2},
        {"grcn", 0x01, -(nFull * 3 / 4), 2},
    };
    for (const Case& c : cases) {
        const int v = 299;
        std::vector<Record> records = TwoBars(v);
        // Only the tag differs between a normal and a grace event; body and place stay the same.
        // The change of length and of grace kind therefore comes from the tag alone.
        records[3] = Rec(c.eventTag, 600, 610, EventBody(v));
        records[4] = Rec("stem", 600, 610, StemBody(v, 5, 0, c.flags, 0), 0, 30);
        records.insert(records.begin() + 5, Rec("not~", 0, 0, NoteBody(v, 130, 0)));
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
        const auto events = ChunksOf<CVerticalEventChunk>(Grid(doc).GetSystems()[1]->GetMeasure(0));
        ASSERT_EQ(events.size(), 1u) << c.eventTag;
        EXPECT_EQ(events[0]->GetGraceKind(), c.grace) << c.eventTag;
        auto* pStem = dynamic_cast<CStemChunk*>(events[0]->GetVoiceChunk(0));
        ASSERT_NE(pStem, nullptr);
        EXPECT_EQ(pStem->GetStemLength(), c.length) << c.eventTag << " " << c.flags;
    }
}

// Two lines that both have a "sbeg" still share one barline where they meet: the begin barline of
// the second line is the object that ended the first, with the kind stored there.
TEST_F(LegacyImportTest, TheNextLineStartsWithTheLastBarlineOfTheLineBefore)
{
    const int v = 299;
    auto line = [v](int nBarline, int nKind) {
        return OneRow({Rec("sbeg", 0, 0), Rec("vrte", 100, 110, EventBody(v)),
                       Rec("stem", 100, 110, StemBody(v, 4, 0, 0, 0), 20, 20),
                       Rec("barl", nBarline, nBarline + 10, BarlineBody(nKind)), Rec("send", 1000, 1000)});
    };
    // The first line ends with "barl" of kind 132 (3); its "send" is ignored.
    const Line first = line(500, 132);
    // The second line ends at 400 instead of 500, so that the two widths can be told apart and a
    // width taken from the wrong line is noticed.
    const Line second = line(400, 0);
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {first, second}))));
    CSystemManager& grid = Grid(doc);
    // A count of two shows that neither "send" made a bar. Nothing stands between the "barl" and
    // the "send" here, unlike in TwoBars, where an event follows the last "barl" and the "send"
    // closes a bar of its own.
    ASSERT_EQ(grid.GetSystems().size(), 2u);
    CBarlineChunk* pShared = grid.GetSystems()[0]->GetEndBarline();
    EXPECT_EQ(pShared, grid.GetSystems()[1]->GetBeginBarline());
    EXPECT_EQ(pShared->GetKind(), 3);
    EXPECT_EQ(grid.GetSystems()[0]->GetNominalWidth(), 500);
    EXPECT_EQ(grid.GetSystems()[1]->GetNominalWidth(), 400);
}

// Covers lines whose first record is an event. Such a line must still open a bar, as the first
// line of the score as well as a later one, and must join the end barline of the line before it if
// there is one.
TEST_F(LegacyImportTest, ALineWithoutABeginBarlineContinuesFromTheBarlineBefore)
{
    const int v = 299;
    auto line = [v](bool bBegin) {
        std::vector<Record> records = {Rec("vrte", 100, 110, EventBody(v)),
                                       Rec("stem", 100, 110, StemBody(v, 4, 0, 0, 0), 20, 20),
                                       Rec("barl", 500, 510, BarlineBody(0)), Rec("send", 1000, 1000)};
        // The "sbeg" goes to the very front, because it has to be read before the event it opens
        // the bar for.
        if (bBegin)
            records.insert(records.begin(), Rec("sbeg", 0, 0));
        return OneRow(records);
    };
    for (const bool bFirstBegins : {true, false}) {
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {line(bFirstBegins), line(false)})))) << bFirstBegins;
        CSystemManager& grid = Grid(doc);
        // One bar per line: from the start (or the line's first record) to "barl".
        ASSERT_EQ(grid.GetSystems().size(), 2u);
        EXPECT_NE(grid.GetSystems()[0]->GetBeginBarline(), nullptr);
        EXPECT_EQ(grid.GetSystems()[0]->GetEndBarline(), grid.GetSystems()[1]->GetBeginBarline());
        // The width runs from 0 to the "barl" at 500. Measured from the event at 100 it would be
        // 400, so this value also tells where a bar without a "sbeg" begins.
        EXPECT_EQ(grid.GetSystems()[1]->GetNominalWidth(), 500);
    }
}

// Two staves of one line each hold an arpeggio with link id 5. After reading, the upper one must
// name the lower and the lower one the upper, although they were read in separate rows.
TEST_F(LegacyImportTest, ArpeggiosWithOneLinkIdConnectAcrossStaves)
{
    const int v = 299;
    auto batch = [v](int nStyle) {
        return std::vector<Record>{Rec("sbeg", 0, 0), Rec("vrte", 100, 110, EventBody(v)),
                                   Rec("stem", 100, 110, StemBody(v, 4, 0, 0, 0), 20, 20),
                                   Rec("arpg", 90, 95, ArpeggioBody(v, 5, 1, nStyle), 0, 40),
                                   Rec("send", 1000, 1000)};
    };
    Line line;
    // Each staff gets its own row, and the second row stands 200 lower. The style value is 20 on
    // the upper and 21 on the lower staff, so the spread checked at the end shows that the two
    // were not mixed up. The arpeggio stands left of its event but follows it in the records, and
    // belongs to it.
    for (int s = 0; s < 2; ++s) {
        Row row;
        row.staff = s;
        row.y = 200 * s;
        row.batch.records = batch(20 + s);
        line.rows.push_back(row);
    }
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {line}, 2))));
    CSystem* pBar = Grid(doc).GetSystems()[0];
    const auto upperEvents = ChunksOf<CVerticalEventChunk>(pBar->GetMeasure(0));
    const auto lowerEvents = ChunksOf<CVerticalEventChunk>(pBar->GetMeasure(1));
    ASSERT_EQ(upperEvents.size(), 1u);
    ASSERT_EQ(lowerEvents.size(), 1u);
    CArpeggioChunk* pUpper = upperEvents[0]->GetArpeggio();
    CArpeggioChunk* pLower = lowerEvents[0]->GetArpeggio();
    ASSERT_NE(pUpper, nullptr);
    ASSERT_NE(pLower, nullptr);
    EXPECT_EQ(pUpper->GetLower(), pLower);
    EXPECT_EQ(pLower->GetUpper(), pUpper);
    EXPECT_EQ(pUpper->GetKind(), 1);
    EXPECT_EQ(pUpper->GetTop(), 32776 | 0x80000);
    // The arpeggio reaches from y 0 to 40. In half spacings of 5 that is 8 steps, written as 80 /
    // 10, so the bottom is 32768.
    EXPECT_EQ(pUpper->GetBottom(), (32776 - 80 / kSpacing) | 0x80000);
    EXPECT_EQ(pLower->GetSpread(), 21);
}

// Converts heights at two different line spacings. The value for y is 8390656 - y x 512 / spacing,
// so one line spacing is always worth 512 whatever the size of the staff.
TEST_F(LegacyImportTest, VerticalValuesUseTheRowsLineSpacingOrTheDefault)
{
    struct Case
    {
        int sizeIndex;
        int y;
        std::int32_t value;
        std::int32_t staffSpace;
    };
    // With index 0 the height of 40 gives a spacing of 10, and four spacings take 2048 off
    // 8390656. The other two rows cannot use their entry; with the spacing of 609, a y of 609 is
    // exactly one spacing and takes off 512.
    const Case cases[] = {
        {0, 0, 8390656, kSpacing}, {0, 4 * kSpacing, 8388608, kSpacing},
        // Height 3 is below 4 and index 7 is past the table: spacing 609.
        {1, 609, 8390656 - 512, 609}, {7, 609, 8390656 - 512, 609},
    };
    for (const Case& c : cases) {
        const int v = 299;
        std::vector<Record> records = TwoBars(v);
        Record breath = Rec("brth", 100, 110, ByteBody(1), 0, c.y);
        // Rec leaves the flags at their default, so the value is set by hand. The check that the
        // breath mark is hidden, at the end of the loop, depends on it.
        breath.flags = 2;
        records.insert(records.begin() + 2, breath);
        File file = OnePart(v, {OneRow(records)});
        // Table and index are set after the file is built because OnePart and OneRow know nothing
        // of staff sizes. The index 7 used by the last case is deliberately beyond these two
        // entries.
        file.staffSizes = {{0, 40}, {0, 3}};
        file.parts[0].pages[0].lines[0].rows[0].sizeIndex = c.sizeIndex;
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(file)));
        CMeasure* pMeasure = Grid(doc).GetSystems()[0]->GetMeasure(0);
        EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), c.staffSpace) << c.sizeIndex;
        const auto breaths = ChunksOf<CBreathChunk>(pMeasure);
        ASSERT_EQ(breaths.size(), 1u);
        EXPECT_EQ(breaths[0]->GetPitch(), c.value) << c.sizeIndex << " " << c.y;
        EXPECT_TRUE(breaths[0]->IsHidden());
    }
}

// Follows a text from its record into the row's byte pool. The letters have to come out the same
// in both versions, while the style index differs between 297 and 298.
TEST_F(LegacyImportTest, TextsTakeTheirTextAndTheShiftedStyle)
{
    const Bytes pool = {1, 2, 3, 4, 5, 6, 'L', 'a', 'r', 'g', 'o', 0, 12, 0, 2, 0};
    // Files below 298 have styles inserted into their list, so the style that 298 expects at 2 is
    // expected at 5 in version 297. The test of the style list shows the same shift: there "File2"
    // stands in slot 5.
    for (const auto& [v, nStyle] : {std::pair{297, 5}, std::pair{298, 2}}) {
        std::vector<Record> records = TwoBars(v);
        records.insert(records.begin() + 2, Rec("text", 100, 200, TextBody(4), 30, 0));
        File file = OnePart(v, {OneRow(records)});
        file.styles = {{"A"}, {"B"}, {"C"}};
        file.parts[0].pages[0].lines[0].rows[0].batch.pool = pool;
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(file)));
        const auto texts = ChunksOf<CTextChunk>(Grid(doc).GetSystems()[0]->GetMeasure(0));
        ASSERT_EQ(texts.size(), 1u) << v;
        EXPECT_EQ(TextData::ToUtf8(texts[0]->GetTextData().GetLine(0)), "Largo") << v;
        EXPECT_EQ(texts[0]->GetTextData().GetStyle(), nStyle) << v;
        // A text takes its height from y1, which is 30 here while y2 is 0: 8390656 - 1536 =
        // 8389120. The breath mark in the test before takes its height from y2.
        EXPECT_EQ(texts[0]->GetPitch(), 8390656 - 30 * 512 / kSpacing) << v;
    }
}

// Covers what is stored outside the music records: names, page formats and images, and the staves
// with their programs. The pages use resolutions other than kUnitResolution, so the scaling that
// the other tests leave out is checked here.
TEST_F(LegacyImportTest, PagesStavesAndThePartComeFromTheLayoutRecords)
{
    const int v = 299;
    File file = OnePart(v, {OneRow(TwoBars(v), 0, 600)});
    Part& part = file.parts[0];
    part.name = "Orchestra";
    part.pages[0].resolution = 600;
    part.pages[0].width = 1200;
    part.pages[0].image = "scans/page1.tif";
    Page second = UnitPage({OneRow(TwoBars(v))});
    // The second page has the same width as the first but a resolution of 0. Its expected width of
    // 36576 is 1200 x 9144 / 300, twice that of the first page at 600.
    second.resolution = 0;
    second.width = 1200;
    second.image = "page2.tif";
    part.pages.push_back(second);
    part.staves[0].programs[0] = 0;
    part.staves[0].programs[1] = 24;
    part.staves[0].programs[2] = 40;
    part.staves[0].programs[3] = 73;
    part.staves[0].bracket = 0x123;
    part.staves[0].name = "Flute";
    part.staves[0].abbreviation = "Fl.";
    // This staff names a template and has a name too. The name must not arrive as the staff's own,
    // which the empty string expected for the second staff checks.
    Staff templated;
    templated.templateIndex = 0;
    templated.name = "Dropped";
    part.staves.push_back(templated);

    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(file)));
    CPart* pPart = doc.Score().GetPart(0);
    EXPECT_STREQ(pPart->GetOwnName(), "Orchestra");
    EXPECT_STREQ(doc.Score().GetTitle(), "Old title");

    const PageFormatList* pFormats = pPart->GetPageFormatList();
    // Both pages have to be recognised, also the one with the resolution of 0, because the lines
    // below read both formats by index.
    ASSERT_EQ(pFormats->GetRecognizedCount(), 2);
    EXPECT_EQ(pFormats->GetRecognized(0).width, 18288);
    EXPECT_EQ(pFormats->GetRecognized(0).leftMargin, 2286);
    EXPECT_EQ(pFormats->GetRecognized(1).width, 36576); // a resolution of 0 reads as 300
    CString strPath;
    int nPage = 0;
    EXPECT_TRUE(pPart->GetPageImage(0, strPath, nPage));
    EXPECT_FALSE(pPart->GetPageImage(1, strPath, nPage));

    CSystemManager& grid = Grid(doc);
    ASSERT_EQ(grid.GetStaves().size(), 2u);
    CStaff* pStaff = grid.GetStaves()[0];
    for (int nVoice = 0; nVoice < 4; ++nVoice) {
        ASSERT_NE(pStaff->GetVoiceInstrument(nVoice), nullptr);
        // The four programs differ, so a program given to the wrong voice is noticed. The
        // instrument is checked for null first, since the line would otherwise dereference it.
        EXPECT_EQ(pStaff->GetVoiceInstrument(nVoice)->GetProgram(), part.staves[0].programs[nVoice]);
    }
    EXPECT_EQ(pStaff->GetGroupingFlags(), 0x123u);
    EXPECT_STREQ(pStaff->GetOwnName(), "Flute");
    EXPECT_STREQ(pStaff->GetOwnShortName(), "Fl.");
    EXPECT_STREQ(grid.GetStaves()[1]->GetOwnName(), "");

    // Every staff has a measure in every bar; only the rows' staves show.
    ASSERT_EQ(grid.GetSystems().size(), 4u);
    CMeasure* pRowMeasure = grid.GetSystems()[0]->GetMeasure(0);
    EXPECT_TRUE(pRowMeasure->IsShown());
    EXPECT_FALSE(grid.GetSystems()[0]->GetMeasure(1)->IsShown());
    // A spacing of 10 at resolution 600 is 10 x 9144 / 600 = 152.4 score units, stored as 152.
    EXPECT_EQ(pRowMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 152);
    EXPECT_EQ(pRowMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 0);
    EXPECT_EQ(pRowMeasure->GetParam(MEASUREPARAM_SPACE_BELOW), 4572);
    EXPECT_EQ(grid.GetSystems()[1]->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 4572);
}

// Three staves cover the three cases: an index inside the template table, one past its end, and
// none. A staff that refers to a template loses its stored name even if the index turns out to be
// unusable.
TEST_F(LegacyImportTest, TemplateIndexesSelectARowOfTheTableOrKeepTheStavesTemplate)
{
    const int v = 299;
    File file = OnePart(v, {OneRow(TwoBars(v))}, 3);
    file.templates = {"Flute", "Oboe"};
    std::vector<Staff>& staves = file.parts[0].staves;
    staves[0].templateIndex = 1;
    staves[0].name = "Dropped";
    staves[1].templateIndex = 2; // past the table's end
    staves[1].name = "Dropped too";
    staves[2].name = "Own";
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(file)));
    const std::vector<CStaff*>& read = Grid(doc).GetStaves();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->GetTemplateIndex(), 1);
    EXPECT_STREQ(read[0]->GetOwnName(), "");
    EXPECT_STREQ(read[0]->GetName(), "Oboe");
    // Compared with a newly made staff instead of a fixed number, so the test follows the default
    // if that changes.
    EXPECT_EQ(read[1]->GetTemplateIndex(), CStaff(0).GetTemplateIndex());
    EXPECT_STREQ(read[1]->GetOwnName(), "");
    EXPECT_STREQ(read[2]->GetOwnName(), "Own");
}

// Runs the importer alone over files that hold nothing but a version and styles, and looks at the
// document's style list afterwards. What happens to the list depends on the version and on whether
// the file has styles at all.
TEST_F(LegacyImportTest, OldTextStylesFillTheListAroundTheInsertedStyles)
{
    auto run = [](int v, int nCount, TestScoreDocument& doc) {
        File file;
        file.version = v;
        for (int i = 0; i < nCount; ++i)
            file.styles.push_back({"File" + std::to_string(i), 20 + i, 7});
        // The import object ends with the lambda and takes its objects with it. The styles remain,
        // because they were written into the document that the caller owns.
        DirectImport import(Write(file), doc);
        return import.importer.Run();
    };
    {
        TestScoreDocument doc;
        CETextStyleMgr& styles = *doc.Score().GetTextStyleMgr();
        styles.SetSize(5, -1);
        for (int i = 0; i < 5; ++i)
            std::snprintf(styles[i].name, sizeof styles[i].name, "Kept%d", i);
        ASSERT_TRUE(run(297, 4, doc));
        // Seven entries are the file's four plus three. Slots 0 and 1 take the built-in names, the
        // document's own entries remain in the middle, and the file's styles from index 2 on move
        // up by three: "File2" to 5 and "File3" to 6.
        ASSERT_EQ(styles.GetSize(), 7);
        EXPECT_STREQ(styles[0].name, "Default");
        EXPECT_STREQ(styles[1].name, "Lyric");
        EXPECT_STREQ(styles[2].name, "Kept2");
        EXPECT_STREQ(styles[4].name, "Kept4");
        EXPECT_STREQ(styles[5].name, "File2");
        EXPECT_STREQ(styles[6].name, "File3");
        // "File3" was stored with a size of 20 + 3 = 23. In a Windows LOGFONT a negative height
        // means the height of the characters, and a width of 0 lets the system choose a matching
        // one. The loop below asks for both forms in each entry, kept ones included.
        EXPECT_EQ(styles[6].font.lfHeight, -23);
        EXPECT_STREQ(styles[6].font.lfFaceName, "Serif");
        for (int i = 0; i < styles.GetSize(); ++i) {
            EXPECT_LE(styles[i].font.lfHeight, 0) << i;
            EXPECT_EQ(styles[i].font.lfWidth, 0) << i;
        }
    }
    {
        TestScoreDocument doc;
        ASSERT_TRUE(run(298, 4, doc));
        const CETextStyleMgr& styles = *doc.Score().GetTextStyleMgr();
        // From version 298 on, the file's list replaces the document's as it is, with no styles
        // inserted and no index moved.
        ASSERT_EQ(styles.GetSize(), 4);
        EXPECT_STREQ(styles[0].name, "File0");
        EXPECT_STREQ(styles[3].name, "File3");
    }
    {
        TestScoreDocument doc;
        const CETextStyleMgr& styles = *doc.Score().GetTextStyleMgr();
        // The size and the first name are taken before the import. The reference shows the list as
        // it is at each use, so it could not supply the old values afterwards. A file without
        // styles must leave both as they were.
        const int nBefore = styles.GetSize();
        const std::string strFirst = nBefore > 0 ? styles[0].name : "";
        ASSERT_TRUE(run(266, 0, doc));
        EXPECT_EQ(styles.GetSize(), nBefore);
        if (nBefore > 0) {
            EXPECT_EQ(std::string(styles[0].name), strFirst);
        }
    }
}

// Entries past the sixteenth are dropped but must still be read. If reading stopped at sixteen,
// the four left over would be taken for the data that follows, and the reader would not finish at
// the end of the file.
TEST_F(LegacyImportTest, AStaffSizeTableOfMoreThanSixteenEntriesKeepsSixteen)
{
    File file;
    file.version = 299;
    for (int i = 0; i < 20; ++i)
        file.staffSizes.push_back({i, 40 + i});
    TestScoreDocument doc;
    DirectImport import(Write(file), doc);
    EXPECT_TRUE(import.importer.Run());
    EXPECT_EQ(import.importer.GetStaffSizes().size(), 16u);
    EXPECT_EQ(import.reader->GetRemaining(), 0); // the rest of the file stayed aligned
}

// Inserts four kinds of records into the first bar and checks where each arrives: the time
// signature on the bar, the key on the measure, and the two "repe" records on the barline or the
// measure, depending on their kind.
TEST_F(LegacyImportTest, JumpsClefsKeysAndTimeSignaturesLandOnTheirBarsAndMeasures)
{
    const int v = 299;
    std::vector<Record> records = TwoBars(v);
    records.insert(records.begin() + 2, Rec("kysg", 60, 90, KeyBody(16, 2)));
    records.insert(records.begin() + 3, Rec("tmsg", 90, 120, TimeBody(3, 4)));
    // This one has kind 3 and stands close to the barline at 500, where it is expected as a jump
    // symbol. The next has kind 10 and becomes the measure's repeat mark, so it must not be
    // counted among the jumps of either barline.
    records.insert(records.begin() + 4, Rec("repe", 480, 490, KindBody(3)));
    records.insert(records.begin() + 5, Rec("repe", 0, 10, KindBody(10)));
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
    CSystem* pFirst = Grid(doc).GetSystems()[0];
    ASSERT_NE(pFirst->GetTimeSignature(), nullptr);
    EXPECT_EQ(pFirst->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(pFirst->GetTimeSignature()->GetDenominator(), 4);
    CKeySignatureChunk* pKey = pFirst->GetMeasure(0)->GetKeySignatureChunk();
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetCount(), 2);
    EXPECT_EQ(pKey->GetFamily(), kKeySharps);
    EXPECT_TRUE(pFirst->GetMeasure(0)->IsRepeatLast());
    ASSERT_EQ(pFirst->GetEndBarline()->GetJumpCount(), 1);
    EXPECT_EQ(pFirst->GetEndBarline()->GetJumpSymbol(0)->GetKind(), 3);
    EXPECT_EQ(pFirst->GetBeginBarline()->GetJumpCount(), 0);
}

// Two bars of 500 after a leading clef (room 60): a down stem (y 0 to 30)
// with one note at 120 in the first bar, an up stem with one note (or a
// rest) at 600 in the second; the given records follow each of them.
std::vector<Record> TwoNotes(int v, const std::vector<Record>& afterFirst, const std::vector<Record>& afterSecond,
                             bool bSecondRest = false)
{
    // The first list goes in right behind the first note, while that note, its stem and its event
    // are the current ones; records such as "beam", "tieb" and "tupl" attach to them. The second
    // list does the same for the second bar. Each bar has exactly one event, which the helpers of
    // LegacyLongElementTest count on.
    std::vector<Record> records = {Rec("sbeg", 0, 0), Rec("clef", 10, 60, KindBody(1)),
                                   Rec("vrte", 120, 130, EventBody(v)),
                                   Rec("stem", 120, 130, StemBody(v, 5, 0, 0x08, 0), 0, 30),
                                   Rec("not~", 0, 0, NoteBody(v, 130, 0))};
    records.insert(records.end(), afterFirst.begin(), afterFirst.end());
    records.push_back(Rec("barl", 500, 510, BarlineBody(0)));
    records.push_back(Rec("vrte", 600, 610, EventBody(v)));
    if (bSecondRest) {
        // A rest takes no "not~" record, so NoteIn gives null for this bar while VoiceIn still
        // gives the rest.
        records.push_back(Rec("stem", 600, 610, StemBody(v, 4, 0, 0, 0), 20, 20));
    } else {
        records.push_back(Rec("stem", 600, 610, StemBody(v, 5, 0, 0x01, 0), 0, 30));
        records.push_back(Rec("not~", 0, 0, NoteBody(v, 130, 0)));
    }
    records.insert(records.end(), afterSecond.begin(), afterSecond.end());
    records.push_back(Rec("send", 1000, 1000));
    return records;
}

// Set in the heights of long elements and or-ed into the expected values. Chunks that stand in a
// measure, such as breath and pedal marks, are compared without it.
constexpr std::int32_t kOwnStaff = 0x8000000;
// The height at y 0 of a row. Each line spacing further down takes off 512, so y 30 gives kTop -
// 1536.
constexpr std::int32_t kTop = 8390656;
// Positions of the two events.
constexpr std::int32_t kFirstEvent = 4468;  // (120 - 60) x 32768 / 440
// The second bar has no leading symbols, so its full width of 500 counts, against 440 in the first
// bar.
constexpr std::int32_t kSecondEvent = 6553; // 100 x 32768 / 500

// Adds lookups for elements that reach over several measures. Their data hangs on the staff, while
// their ends are anchors inside measures, so a test usually needs both sides. The lookups are
// written for files made with TwoNotes: the first staff, and one event in each bar.
class LegacyLongElementTest : public LegacyImportTest
{
protected:
    // Looks at the first event and at slot 0 only, and gives null if the bar has no event. The bar
    // index is not checked.
    static CDurationChunk* VoiceIn(TestScoreDocument& doc, int nBar, int nPart = 0)
    {
        const auto events = ChunksOf<CVerticalEventChunk>(Grid(doc, nPart).GetSystems()[nBar]->GetMeasure(0));
        return events.empty() ? nullptr : events[0]->GetVoiceChunk(0);
    }
    // Gives null for a rest, an empty slot, or a stem with more or less than one note, so a null
    // result can also mean that the stem took the wrong number of notes.
    static CNoteChunk* NoteIn(TestScoreDocument& doc, int nBar, int nPart = 0)
    {
        auto* pStem = dynamic_cast<CStemChunk*>(VoiceIn(doc, nBar, nPart));
        return pStem && pStem->GetNoteCount() == 1 ? pStem->GetNotes()[0] : nullptr;
    }
    // Searches the first staff of the part only. Elements on other staves have to be looked up
    // separately.
    template <class T> static std::vector<T*> LongOf(TestScoreDocument& doc, int nPart = 0)
    {
        std::vector<T*> found;
        for (CLongChunkData* pData : Grid(doc, nPart).GetStaves()[0]->GetLongChunks()) {
            if (auto* p = dynamic_cast<T*>(pData))
                found.push_back(p);
        }
        return found;
    }
    // Bar index and position of an anchor; (-1, 0) without one.
    static std::pair<int, std::int32_t> Where(TestScoreDocument& doc, const CLongChunkEnd* pAnchor, int nPart = 0)
    {
        if (!pAnchor || !pAnchor->GetMeasure())
            return {-1, 0};
        // Bars are compared by address to turn the anchor's bar into an index that a test can
        // write down. A bar that is not in the grid gives -1 as well, but keeps the position.
        const auto& bars = Grid(doc, nPart).GetSystems();
        const auto it = std::find(bars.begin(), bars.end(), pAnchor->GetMeasure()->GetSystem());
        return {it == bars.end() ? -1 : static_cast<int>(it - bars.begin()), pAnchor->GetPosition()};
    }
    // Tells whether the measure itself names the chunk, which is a different matter from the chunk
    // naming its measure; the tuplet test checks that both agree after a move.
    static bool Lists(CMeasure* pMeasure, const CMeasureChunk* pChunk)
    {
        const auto& chunks = pMeasure->GetChunks();
        return std::find(chunks.begin(), chunks.end(), pChunk) != chunks.end();
    }
};

// A "beam" record opens a beam and takes the stem read before it; a later "bea~" with the same
// link id, here 1, adds the stem current at that point. Both directions are checked: the stems
// name the beam, and the beam lists the stems in order.
TEST_F(LegacyLongElementTest, BeamsTakeTheirStemsAndEndHeightsByLinkId)
{
    const int v = 299;
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoNotes(v, {Rec("beam", 120, 620, BeamBody(v, 1))},
                                                                 {Rec("bea~", 0, 0, BeamMemberBody(1))}))}))));
    CDurationChunk* pFirst = VoiceIn(doc, 0);
    CDurationChunk* pSecond = VoiceIn(doc, 1);
    const auto beams = LongOf<CBeamChunkData>(doc);
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(pFirst->GetBeam(), beams[0]);
    EXPECT_EQ(pSecond->GetBeam(), beams[0]);
    EXPECT_EQ(beams[0]->GetMembers(), (std::vector<CChunk*>{pFirst, pSecond}));
    // The down stem gives its top (y1 = 0), the up stem its bottom (y2 = 30).
    EXPECT_EQ(beams[0]->GetStartPosition(), kTop | kOwnStaff);
    // 30 x 512 / 10 = 1536 below kTop. The two ends use different edges of their stem records, so
    // equal start and end heights would mean that the stem directions were ignored.
    EXPECT_EQ(beams[0]->GetEndPosition(), (kTop - 30 * 512 / kSpacing) | kOwnStaff);
}

// The first bar opens a beam (1), a tuplet (4) and a tie (2). The second bar then refers to an
// unknown id, or to the right beam after a rest. Reading has to succeed each time, with the
// elements left as the first bar made them.
TEST_F(LegacyLongElementTest, MemberRecordsWithoutTheirElementOrStemAreDropped)
{
    struct Case
    {
        const char* name;
        std::vector<Record> afterSecond;
        bool bSecondRest;
    };
    const int v = 299;
    const Case cases[] = {
        {"unknown beam", {Rec("bea~", 0, 0, BeamMemberBody(9))}, false},
        {"beam after a rest", {Rec("bea~", 0, 0, BeamMemberBody(1))}, true},
        {"unknown tuplet", {Rec("tup~", 0, 0, TupletEndBody(9))}, false},
        {"unknown tie", {Rec("tie-", 600, 610, CurveBody(v, true, 9, {0, 0, 10, 5, 480, 5, 490, 0}, 0))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> afterFirst = {Rec("beam", 120, 620, BeamBody(v, 1)),
                                                Rec("tupl", 120, 620, TupletBody(v, 4, 3, 2)),
                                                Rec("tieb", 120, 620, CurveBody(v, true, 2, {0, 0, 10, 5, 480, 5, 490, 0}, 0))};
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoNotes(v, afterFirst, c.afterSecond, c.bSecondRest))}))));
        CDurationChunk* pSecond = VoiceIn(doc, 1);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_EQ(pSecond->GetBeam(), nullptr);
        // The beam may be gone or may have kept its first stem; what counts is that the second bar
        // added nothing to it.
        for (CBeamChunkData* pBeam : LongOf<CBeamChunkData>(doc))
            EXPECT_LE(pBeam->GetMembers().size(), 1u);
        // A tie that never got its second note goes after reading.
        EXPECT_TRUE(LongOf<CTieChunkData>(doc).empty());
        // In the case with a rest there is no second note, so the tie is checked only where a note
        // exists.
        if (CNoteChunk* pNote = NoteIn(doc, 1)) {
            EXPECT_EQ(pNote->GetTie(kTieIncoming), nullptr);
        }
        // The tuplet's end stays where "tupl" put it.
        const auto tuplets = LongOf<CTupletChunkData>(doc);
        ASSERT_EQ(tuplets.size(), 1u);
        // The "tupl" record itself already puts the end one position after its event: 4468 + 1.
        // Only a "tup~" with a matching id would move it into the second bar.
        EXPECT_EQ(Where(doc, tuplets[0]->GetEndAnchor()), std::make_pair(0, kFirstEvent + 1));
    }
}

// Found by the fuzz target: a second stem of the same voice in one event
// took the first one's slot; the first stayed in its beam and was freed
// with the beam still listing it.
TEST_F(LegacyLongElementTest, ASecondChunkOfAFilledSlotTakesAFreeOneOrIsDropped)
{
    const int v = 299;
    // One extra stem still finds a free slot. Four extra ones make five stems for four slots, so
    // one has to be dropped.
    for (int nExtra : {1, 4}) {
        SCOPED_TRACE(nExtra);
        std::vector<Record> afterFirst = {Rec("beam", 120, 620, BeamBody(v, 1))};
        for (int i = 0; i < nExtra; ++i) {
            // The extra stems use voice 0 like the first one, and each brings its own note, so the
            // note of a dropped stem has to be dealt with too.
            afterFirst.push_back(Rec("stem", 120, 130, StemBody(v, 5, 0, 0x08, 0), 0, 30));
            afterFirst.push_back(Rec("not~", 0, 0, NoteBody(v, 132, 0)));
        }
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoNotes(v, afterFirst, {Rec("bea~", 0, 0, BeamMemberBody(1))}))}))));
        for (CBeamChunkData* pBeam : LongOf<CBeamChunkData>(doc)) {
            for (CChunk* pMember : pBeam->GetMembers()) {
                auto* pStem = dynamic_cast<CDurationChunk*>(pMember);
                ASSERT_NE(pStem, nullptr);
                // A stem that was pushed out of its slot would have no event any more. Each stem a
                // beam lists must still belong to one.
                EXPECT_NE(pStem->GetVerticalEvent(), nullptr);
            }
        }
        // Four slots: the first stem and three more at most.
        int nFilled = 0;
        // Counts the filled slots over the whole first measure. One extra stem gives 1 + 1 = 2;
        // four extras give 5, limited to 4.
        for (CMeasureChunk* pChunk : Grid(doc).GetStaff(0)->GetMeasure(0)->GetChunks()) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
                for (int nSlot = 0; nSlot < 4; ++nSlot)
                    nFilled += pEvent->GetVoiceChunk(nSlot) ? 1 : 0;
            }
        }
        EXPECT_EQ(nFilled, std::min(1 + nExtra, 4));
    }
}

// "tieb" takes the note read just before it as its first note, and "tie-" with the same link id
// takes the current note of the second bar as its second. The notes must name the tie as well, on
// the outgoing and the incoming side.
TEST_F(LegacyLongElementTest, TiesJoinTheCurrentNotesOfTheirTwoRecordsAndBendAsStored)
{
    struct Case
    {
        int p1y;
        std::uint8_t below;
    };
    // P0 above P1 (y grows downward): the arc bends below.
    for (const Case& c : {Case{5, 1}, Case{-5, 0}}) {
        const int v = 299;
        // Four control points as pairs of x and y. Only the y of the two inner points changes
        // between the cases: 5 lies lower on the page than the ends at 0 and bends the arc below,
        // -5 bends it above.
        const int points[8] = {0, 0, 10, c.p1y, 480, c.p1y, 490, 0};
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoNotes(v, {Rec("tieb", 120, 620, CurveBody(v, true, 2, points, 0))},
                                                                     {Rec("tie-", 120, 620, CurveBody(v, true, 2, points, 0))}))}))));
        CNoteChunk* pFirst = NoteIn(doc, 0);
        CNoteChunk* pSecond = NoteIn(doc, 1);
        ASSERT_NE(pFirst, nullptr);
        ASSERT_NE(pSecond, nullptr);
        const auto ties = LongOf<CTieChunkData>(doc);
        ASSERT_EQ(ties.size(), 1u) << c.p1y;
        EXPECT_EQ(ties[0]->GetFirstNote(), pFirst);
        EXPECT_EQ(ties[0]->GetSecondNote(), pSecond);
        EXPECT_EQ(pFirst->GetTie(kTieOutgoing), ties[0]);
        EXPECT_EQ(pSecond->GetTie(kTieIncoming), ties[0]);
        EXPECT_EQ(ties[0]->IsBelow(), c.below != 0) << c.p1y;
    }
}

// Checks that a slur finds its two bars from x1 and x2, and that its four control points are
// turned from record coordinates into heights and offsets. Of the three cases, the first expects a
// stored voice of 5 as 1.
TEST_F(LegacyLongElementTest, SlursTakeTheirAnchorsVoiceAndShape)
{
    struct Case
    {
        int v;
        int storedVoice;
        int voice;
    };
    // Files below 291 store no voice: -1, all voices; -1 stays -1.
    for (const Case& c : {Case{299, 5, 1}, Case{299, -1, -1}, Case{290, 2, -1}}) {
        SCOPED_TRACE(c.v);
        const int points[8] = {0, 0, 10, -9, 480, -7, 490, 2};
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(c.v, {OneRow(TwoNotes(
                                                    c.v, {Rec("slur", 120, 620, CurveBody(c.v, false, 3, points, c.storedVoice))},
                                                    {}))}))));
        // No record in the second bar belongs to the slur: unlike beams and ties, it gets both
        // ends from the one record.
        const auto slurs = LongOf<CSlurChunkData>(doc);
        ASSERT_EQ(slurs.size(), 1u);
        CSlurChunkData* pSlur = slurs[0];
        EXPECT_EQ(pSlur->GetVoice(), c.voice);
        // The begin anchor stands one line spacing before x1.
        EXPECT_EQ(Where(doc, pSlur->GetBeginAnchor()), std::make_pair(0, (110 - 60) * 32768 / 440));
        EXPECT_EQ(Where(doc, pSlur->GetEndAnchor()).first, 1);
        // The own-staff bit is in both heights of a difference below and cancels out, which leaves
        // the plain distance between the two points.
        auto height = [](int y) { return (kTop - y * 512 / kSpacing) | kOwnStaff; };
        EXPECT_EQ(pSlur->GetControlPoint(0).y, height(0));
        // The inner points are offsets from the end point next to them, with x counted inward: 10
        // - 0 for the first and 490 - 480 for the second. In height, y -9 against 0 gives 9 x 512
        // / 10 = 460 after cutting the fraction.
        EXPECT_EQ(pSlur->GetControlPoint(1), CPoint(10, height(-9) - height(0)));
        EXPECT_EQ(pSlur->GetControlPoint(2), CPoint(10, height(-7) - height(2)));
        EXPECT_EQ(pSlur->GetControlPoint(3).y, height(2));
    }
}

// Follows the end of a tuplet from the bar of "tupl" to the bar of "tup~". The move has to change
// the anchor's place and also both measures' lists, otherwise two measures would name the same
// end.
TEST_F(LegacyLongElementTest, TupletsStandAroundTheirEventsAndTheirEndMovesToALaterEvent)
{
    const int v = 299;
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(TwoNotes(v, {Rec("tupl", 120, 620, TupletBody(v, 4, 7, 4), -20, -20)},
                                                                 {Rec("tup~", 0, 0, TupletEndBody(4))}))}))));
    const auto tuplets = LongOf<CTupletChunkData>(doc);
    ASSERT_EQ(tuplets.size(), 1u);
    CTupletChunkData* pTuplet = tuplets[0];
    EXPECT_EQ(pTuplet->GetActualCount(), 7);
    EXPECT_EQ(pTuplet->GetNormalCount(), 4);
    EXPECT_STREQ(pTuplet->GetTupletText(), "7:4");
    EXPECT_EQ(pTuplet->GetVoice(), 0);
    EXPECT_EQ(pTuplet->GetLeftHeight(), (kTop + 20 * 512 / kSpacing) | kOwnStaff);
    EXPECT_EQ(pTuplet->GetRightHeight(), pTuplet->GetLeftHeight());
    // The anchors stand one position before the first event and one after the last, so that the
    // tuplet encloses both.
    EXPECT_EQ(Where(doc, pTuplet->GetBeginAnchor()), std::make_pair(0, kFirstEvent - 1));
    EXPECT_EQ(Where(doc, pTuplet->GetEndAnchor()), std::make_pair(1, kSecondEvent + 1));
    // Only the measure the end moved to lists it.
    CSystemManager& grid = Grid(doc);
    EXPECT_FALSE(Lists(grid.GetSystems()[0]->GetMeasure(0), pTuplet->GetEndAnchor()));
    EXPECT_TRUE(Lists(grid.GetSystems()[1]->GetMeasure(0), pTuplet->GetEndAnchor()));
    // Already in the ids the importer hands to the linking pass: exactly one
    // measure names the end anchor among its chunks (row 2).
    TestScoreDocument raw;
    // Runs the importer without the linking pass, which could hide an id that was left in the old
    // measure. The object lives to the end of the test, because the loops below use the chunks it
    // owns.
    DirectImport import(Write(OnePart(v, {OneRow(TwoNotes(v, {Rec("tupl", 120, 620, TupletBody(v, 4, 7, 4))},
                                                            {Rec("tup~", 0, 0, TupletEndBody(4))}))})),
                        raw);
    ASSERT_TRUE(import.importer.Run());
    // 0 stands for not found, and the test requires another value at the end. Without that check,
    // a missing end anchor would make the count of measures mean nothing.
    std::uint32_t nEnd = 0;
    for (CScoreObject* pObject : import.objects) {
        if (pObject->GetTag() == EnfTag("tup]"))
            nEnd = pObject->GetId();
    }
    int nListing = 0;
    for (CScoreObject* pObject : import.objects) {
        if (pObject->GetTag() == EnfTag("meas") && pObject->HasLinkedId(2, nEnd))
            ++nListing;
    }
    EXPECT_NE(nEnd, 0u);
    EXPECT_EQ(nListing, 1);

    // Without a current event "tupl" makes nothing.
    std::vector<Record> early = TwoNotes(v, {}, {});
    // Index 1 is right after "sbeg", before the first event has been read, so the record has
    // nothing to attach to.
    early.insert(early.begin() + 1, Rec("tupl", 0, 100, TupletBody(v, 4, 3, 2)));
    TestScoreDocument none;
    ASSERT_TRUE(Read(none, Write(OnePart(v, {OneRow(early)}))));
    EXPECT_TRUE(LongOf<CTupletChunkData>(none).empty());
}

// Each case stores voice 5. Versions from 291 on are expected to give 1, and version 290 gives -1
// for all voices, as with slurs. The accidental expected depends on the stored kind and may be 0
// for a trill without one.
TEST_F(LegacyLongElementTest, TrillsTakeAccidentalVoiceHeightAndAnchors)
{
    struct Case
    {
        int v;
        int kind;
        int accidental;
        int voice;
    };
    for (const Case& c : {Case{299, 2, 128, 1}, Case{292, 6, 8, 1}, Case{291, 4, 32, 1}, Case{290, 1, 0, -1},
                          Case{299, 3, 0, 1}}) {
        SCOPED_TRACE(c.v);
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(c.v, {OneRow(TwoNotes(
                                                    c.v, {Rec("tril", 130, 400, TrillBody(c.v, 7, c.kind, 5), 0, -10)}, {}))}))));
        const auto trills = LongOf<CTrillChunkData>(doc);
        ASSERT_EQ(trills.size(), 1u);
        EXPECT_EQ(trills[0]->GetAccidental(), c.accidental) << c.kind;
        EXPECT_EQ(trills[0]->GetVoice(), c.voice);
        // The height comes from y2, which is -10 and lies above the row: one line spacing up adds
        // 512 to kTop.
        EXPECT_EQ(trills[0]->GetBasePitch(), (kTop + 10 * 512 / kSpacing) | kOwnStaff);
        EXPECT_EQ(Where(doc, trills[0]->GetBeginAnchor()).first, 0);
        // Begin and end lie in the first bar, so both are measured from the clef's room: (400 -
        // 60) x 32768 / 440 = 25320.
        EXPECT_EQ(Where(doc, trills[0]->GetEndAnchor()), std::make_pair(0, (400 - 60) * 32768 / 440));
    }
}

// The five line records share one path of checks and differ in tag, kind and height. The layout of
// the body depends on the tag as well as on the version, so LineBody is given both.
TEST_F(LegacyLongElementTest, TempoOttavaAndDynamicLinesTakeKindVoiceHeightAndAnchors)
{
    struct Case
    {
        const char* tag;
        int v;
        int storedKind;
        int kind;
        int voice;
        std::uint32_t dataTag;
        int heightY; // the y the height comes from
    };
    // Each tag comes once in version 299 and once in an older one. The stored voice is 5
    // throughout; where the newer row expects 1, the older one expects -1. The stored kinds differ
    // as well, since the same kind may be written differently by an older file.
    const Case cases[] = {
        {"acct", 299, 4, 3, -1, EnfTag("acc-"), 30},  {"acct", 277, 1, 4, -1, EnfTag("acc-"), 30},
        {"ritt", 299, 4, 9, -1, EnfTag("acc-"), 30},  {"ritt", 296, 0, 9, -1, EnfTag("acc-"), 30},
        {"all8", 299, 4096, 5, 1, EnfTag("al8-"), 30}, {"all8", 290, 1, 6, -1, EnfTag("al8-"), 30},
        {"cres", 299, 1, 1, 1, EnfTag("cre-"), 30},   {"cres", 278, 2, 2, -1, EnfTag("cre-"), 30},
        {"dyna", 299, 1, 1, 1, EnfTag("dyn-"), 20},   {"dyna", 290, 3, 2, -1, EnfTag("dyn-"), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.v));
        // y1 = 10, y2 = 30: the hairpin takes the middle, the others y2.
        const Record line = Rec(c.tag, 130, 620, LineBody(c.v, c.tag, 3, c.storedKind, 5), 10, 30);
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(c.v, {OneRow(TwoNotes(c.v, {line}, {}))}))));
        const auto& data = Grid(doc).GetStaves()[0]->GetLongChunks();
        ASSERT_EQ(data.size(), 1u);
        CLongChunkData* pData = data[0];
        EXPECT_EQ(pData->GetTag(), c.dataTag);
        EXPECT_EQ(pData->GetKind(), c.kind);
        // The voice is compared only for the other tags; the -1 in the rows for "acct" and "ritt"
        // is not checked.
        if (c.dataTag != EnfTag("acc-")) {
            EXPECT_EQ(pData->GetVoice(), c.voice);
        }
        EXPECT_EQ(pData->GetBasePitch(), (kTop - c.heightY * 512 / kSpacing) | kOwnStaff);
        EXPECT_EQ(Where(doc, pData->GetBeginAnchor()), std::make_pair(0, (130 - 60) * 32768 / 440));
        EXPECT_EQ(Where(doc, pData->GetEndAnchor()).first, 1);
    }
}

// A pedal line makes its two end steps itself, from x1 and x2. A separate step record can add one
// in between if its link id, its index and the kind allow it.
TEST_F(LegacyLongElementTest, PedalLinesTakeTheirStepsByLinkIdUpToTheStepCount)
{
    struct Case
    {
        int v;
        int kind;         // of the line and its step records
        int stepIndex;
        int lineKind;
        std::size_t steps;
    };
    // Three steps announced: one middle step at most, and only on kind 16.
    const Case cases[] = {
        {299, 16, 0, 8, 3}, {299, 16, 1, 8, 3}, {274, 16, 0, 8, 3}, {299, 16, 2, 8, 2}, {299, 1, 0, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.stepIndex) + " " + std::to_string(c.kind));
        // Files below 275 store steps as "ped~" in the old layout; a step
        // of an unknown line (9) is dropped.
        const char* stepTag = c.v >= 275 ? "ped^" : "ped~";
        const std::vector<Record> records = {Rec("pedd", 700, 800, PedalBody(c.v, 5, 3, c.kind), 40, 50),
                                             Rec(stepTag, 0, 0, PedalStepBody(c.v, 5, c.stepIndex, c.kind, 20)),
                                             Rec(stepTag, 0, 0, PedalStepBody(c.v, 9, 0, 16, 20))};
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(OnePart(c.v, {OneRow(TwoNotes(c.v, {}, records))}))));
        const auto lines = LongOf<CLongPedalChunkData>(doc);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->GetKind(), c.lineKind);
        EXPECT_EQ(lines[0]->GetBasePitch(), (kTop - 50 * 512 / kSpacing) | kOwnStaff);
        // The distance between y1 and y2, 50 - 40, in the same measure as the heights: one line
        // spacing, 512.
        EXPECT_EQ(lines[0]->GetProperty0(), 10 * 512 / kSpacing);
        std::vector<std::int32_t> positions;
        for (const CLongPedalStepChunk* pStep : lines[0]->GetSteps()) {
            ASSERT_NE(pStep->GetMeasure(), nullptr);
            EXPECT_EQ(pStep->GetMeasure()->GetSystem(), Grid(doc).GetSystems()[1]);
            positions.push_back(pStep->GetPosition());
        }
        // Sorted, because the order in which a line keeps its steps is not part of what is tested.
        std::sort(positions.begin(), positions.end());
        // 700, 800 and the middle step at 700 + 20, in a bar of 500 from 500.
        std::vector<std::int32_t> expected = {13107, 19660};
        // The middle step is at 720, 220 units into the bar: 220 x 32768 / 500 = 14417.9, cut to
        // 14417. It is inserted between the ends to match the sorted list.
        if (c.steps == 3)
            expected.insert(expected.begin() + 1, 14417);
        EXPECT_EQ(positions, expected);
    }
}

// Pedal marks stand in the measure and lyrics hang on the event, so both are looked up through the
// first measure. The lyric texts come from the row's pool, which the event refers to by an offset
// in its body.
TEST_F(LegacyLongElementTest, PedalMarksAndLyricsOfEvents)
{
    const int v = 299;
    // At 0: kind 12 "Hal", then kind 13 "lo"; at 14 the entry (distance 14).
    const Bytes pool = {0, 0, 0, 0, 0, 12, 'H', 'a', 'l', 4, 13, 'l', 'o', 0, 14, 0};
    std::vector<Record> records = TwoNotes(v, {Rec("pedl", 200, 210, ByteBody(2), 0, 40)}, {});
    // Index 2 is the first event in the list that TwoNotes builds. The second event keeps the
    // default offset and serves as the case without lyrics.
    records[2] = Rec("vrte", 120, 130, EventBody(v, 2));
    File file = OnePart(v, {OneRow(records)});
    file.parts[0].pages[0].lines[0].rows[0].batch.pool = pool;
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(file)));
    CMeasure* pFirst = Grid(doc).GetSystems()[0]->GetMeasure(0);
    const auto pedals = ChunksOf<CPedalChunk>(pFirst);
    ASSERT_EQ(pedals.size(), 1u);
    EXPECT_EQ(pedals[0]->GetKind(), 2);
    EXPECT_EQ(pedals[0]->GetPosition(), (200 - 60) * 32768 / 440);
    EXPECT_EQ(pedals[0]->GetPitch(), kTop - 40 * 512 / kSpacing);
    const auto events = ChunksOf<CVerticalEventChunk>(pFirst);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]->GetLyricCount(), 2);
    EXPECT_STREQ(events[0]->GetLyric(0).m_strText, "Hal");
    // The syllable of kind 12 is followed by another one and is marked with '-'. Kind 13 ends the
    // word and gives a blank.
    EXPECT_EQ(events[0]->GetLyric(0).m_chKind, '-');
    EXPECT_STREQ(events[0]->GetLyric(1).m_strText, "lo");
    EXPECT_EQ(events[0]->GetLyric(1).m_chKind, ' ');
    // The second event's offset of 0 gives none.
    EXPECT_EQ(ChunksOf<CVerticalEventChunk>(Grid(doc).GetSystems()[1]->GetMeasure(0))[0]->GetLyricCount(), 0);
}

// The second part refers to the same ids, 1, 2 and 4, that the first part opened but never
// completed. If ids were kept from part to part, elements of the first would take stems, notes and
// events of the second.
TEST_F(LegacyLongElementTest, LinkIdsDoNotReachIntoTheNextPart)
{
    const int v = 299;
    const int points[8] = {0, 0, 10, 5, 480, 5, 490, 0};
    File file = OnePart(v, {OneRow(TwoNotes(v, {Rec("beam", 120, 620, BeamBody(v, 1)),
                                                Rec("tupl", 120, 620, TupletBody(v, 4, 3, 2)),
                                                Rec("tieb", 120, 620, CurveBody(v, true, 2, points, 0))},
                                            {}))});
    Part second;
    second.staves.resize(1);
    second.pages.push_back(UnitPage({OneRow(TwoNotes(v, {Rec("bea~", 0, 0, BeamMemberBody(1)),
                                                         Rec("tie-", 120, 620, CurveBody(v, true, 2, points, 0)),
                                                         Rec("tup~", 0, 0, TupletEndBody(4))},
                                                     {}))}));
    file.parts.push_back(second);
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(file)));
    ASSERT_EQ(doc.Score().GetPartCount(), 2);
    EXPECT_EQ(VoiceIn(doc, 0, 1)->GetBeam(), nullptr);
    EXPECT_EQ(NoteIn(doc, 0, 1)->GetTie(kTieIncoming), nullptr);
    // The second part has only the records that continue an element, so nothing may have been
    // opened on its staff.
    EXPECT_TRUE(Grid(doc, 1).GetStaves()[0]->GetLongChunks().empty());
    const auto tuplets = LongOf<CTupletChunkData>(doc);
    ASSERT_EQ(tuplets.size(), 1u);
    EXPECT_EQ(Where(doc, tuplets[0]->GetEndAnchor()), std::make_pair(0, kFirstEvent + 1));
}

// Two parts, two lines, events with notes, texts, arpeggios, beams, ties,
// slurs and tuplets.
File CompleteFixture(int v)
{
    // One pool serves every row; each text record points to the same entry in it.
    const Bytes pool = {1, 2, 3, 4, 5, 6, 'D', 'o', 'l', 'c', 'e', 0, 12, 0, 0, 0};
    // Writes the same records for each staff of a line. The link ids for beam, tie, tuplet and
    // pedal repeat in every row, so they must be matched within their own row. The arpeggio's id
    // is shared on purpose by the two staves and joins them; the parameter keeps it different
    // between the lines of the first part.
    auto line = [v, &pool](int nBarKind, bool bSecondStaff, int nLink) {
        Line l;
        for (int s = 0; s < (bSecondStaff ? 2 : 1); ++s) {
            Row row;
            row.staff = s;
            row.y = 300 * s;
            row.batch.records = {Rec("sbeg", 0, 0),
                                 Rec("clef", 10, 60, KindBody(s == 0 ? 1 : 2)),
                                 Rec("tmsg", 60, 90, TimeBody(4, 4)),
                                 Rec("vrte", 120, 130, EventBody(v)),
                                 Rec("stem", 120, 130, StemBody(v, 5, 0, 0x08, 0), 0, 30),
                                 Rec("not~", 0, 0, NoteBody(v, 128, 0)),
                                 Rec("beam", 120, 620, BeamBody(v, 1)),
                                 Rec("bea~", 0, 0, BeamMemberBody(1)),
                                 Rec("tieb", 120, 620, CurveBody(v, true, 2, {0, 0, 10, -5, 480, -5, 490, 0}, 0)),
                                 Rec("slur", 120, 620, CurveBody(v, false, 3, {0, 0, 10, -9, 480, -9, 490, 0}, -1)),
                                 Rec("tupl", 120, 620, TupletBody(v, 4, 3, 2)),
                                 Rec("arpg", 110, 115, ArpeggioBody(v, nLink, 0, 8), 0, 30),
                                 Rec("text", 200, 300, TextBody(4), 50, 0),
                                 Rec("barl", 500, 510, BarlineBody(nBarKind, 0x11, 2)),
                                 Rec("vrte", 600, 610, EventBody(v)),
                                 Rec("stem", 600, 610, StemBody(v, 5, 0, 0x01, 0), 0, 30),
                                 Rec("not~", 0, 0, NoteBody(v, 128, 0)),
                                 Rec("bea~", 0, 0, BeamMemberBody(1)),
                                 Rec("tie-", 120, 620, CurveBody(v, true, 2, {0, 0, 10, -5, 480, -5, 490, 0}, 0)),
                                 Rec("tup~", 0, 0, TupletEndBody(4)),
                                 Rec("pedd", 700, 800, PedalBody(v, 5, 3, 16), 40, 50),
                                 Rec(v >= 275 ? "ped^" : "ped~", 0, 0, PedalStepBody(v, 5, 0, 16, 20)),
                                 Rec("brth", 900, 910, ByteBody(1), 0, 10),
                                 Rec("send", 1000, 1000)};
            row.batch.pool = pool;
            l.rows.push_back(row);
        }
        return l;
    };
    // The second line has a row for the first staff only, although the part has two staves. The
    // second part has one line and one staff, and uses the arpeggio id 3 again.
    File file = OnePart(v, {line(132, true, 3), line(0, false, 4)}, 2);
    Part second;
    second.name = "Second";
    second.staves.resize(1);
    second.pages.push_back(UnitPage({line(0, false, 3)}));
    file.parts.push_back(second);
    return file;
}

// Tags of every measure's chunks, bar by bar, and the bar widths.
std::vector<std::string> Describe(CScore& score)
{
    std::vector<std::string> lines;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* pGrid = score.GetPart(p)->GetManager();
        for (CSystem* pBar : pGrid->GetSystems()) {
            std::string text = std::to_string(pBar->GetNominalWidth()) + " "
                + std::to_string(pBar->GetBeginBarline()->GetKind()) + ":";
            for (int m = 0; m < pBar->GetMeasureCount(); ++m) {
                text += " [";
                for (CMeasureChunk* pChunk : pBar->GetMeasure(m)->GetChunks()) {
                    text += EnfTagToString(pChunk->GetTag()) + "@" + std::to_string(pChunk->GetPosition());
                    if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
                        for (int i = 0; i < 4; ++i) {
                            if (CDurationChunk* pVoice = pEvent->GetVoiceChunk(i))
                                text += "/" + EnfTagToString(pVoice->GetTag());
                        }
                        // Only an arpeggio with a lower partner is shown as linked. The lower one
                        // of a pair looks the same as one that stands alone.
                        if (CArpeggioChunk* pArpeggio = pEvent->GetArpeggio())
                            text += pArpeggio->GetLower() ? "/arp-linked" : "/arp";
                    }
                    text += " ";
                }
                text += "]";
            }
            lines.push_back(text);
        }
        // The long elements of every staff: members, notes and anchors by
        // bar and position.
        const std::vector<CSystem*>& bars = pGrid->GetSystems();
        // An anchor without a measure gives "-". The index of a bar that is not in the grid equals
        // the number of bars, so it still shows up as a difference in the text.
        auto where = [&bars](const CLongChunkEnd* pAnchor) {
            if (!pAnchor || !pAnchor->GetMeasure())
                return std::string("-");
            const auto it = std::find(bars.begin(), bars.end(), pAnchor->GetMeasure()->GetSystem());
            return std::to_string(it - bars.begin()) + "@" + std::to_string(pAnchor->GetPosition());
        };
        for (CStaff* pStaff : pGrid->GetStaves()) {
            std::string text = "staff:";
            for (CLongChunkData* pData : pStaff->GetLongChunks()) {
                text += " " + EnfTagToString(pData->GetTag()) + " v" + std::to_string(pData->GetVoice()) + " m"
                    + std::to_string(pData->GetMembers().size()) + " " + where(pData->GetBeginAnchor()) + " "
                    + where(pData->GetEndAnchor());
                if (auto* pTie = dynamic_cast<CTieChunkData*>(pData))
                    text += pTie->GetFirstNote() && pTie->GetSecondNote() ? " tied" : " loose";
            }
            lines.push_back(text);
        }
    }
    return lines;
}

// Reads the large file in each version, writes it with the current writer, reads that again and
// compares the two descriptions. The checks before saving make sure that the elements are there at
// all; two empty scores would also compare as equal.
TEST_F(LegacyImportTest, ACompleteOldFileSavesAsACurrentFileAndReopensTheSame)
{
    for (const int v : {266, 274, 284, 285, 291, 297, 298, 299}) {
        SCOPED_TRACE(v);
        TestScoreDocument doc;
        ASSERT_TRUE(Read(doc, Write(CompleteFixture(v))));
        ASSERT_EQ(doc.Score().GetPartCount(), 2);
        // The list holds the first part's bars at 0 to 3 and its staves at 4 and 5, then the
        // second part's bars at 6 and 7 and its staff at 8. The indexes used below follow from
        // this order.
        const std::vector<std::string> before = Describe(doc.Score());
        // Bars and staves: two lines of two bars and two staves, one line
        // of two bars and one staff.
        ASSERT_EQ(before.size(), 9u);
        for (const std::size_t nStaff : {4u, 5u}) {
            // In the first bar the time signature widens the room to 90, so the event is at (120 -
            // 90) x 32768 / 410 = 2397 and the tuplet begins at 2396. The second event is at 6553
            // and the tuplet ends at 6554.
            for (const char* tag : {"bea- v0 m2", "tie- ", " tied", "slu- v-1", "tup- v0 m2 0@2396 1@6554"})
                EXPECT_NE(before[nStaff].find(tag), std::string::npos) << tag << " in " << before[nStaff];
        }
        EXPECT_NE(before[0].find("/arp-linked"), std::string::npos) << before[0];
        // The records after the long elements stay aligned: the breath mark
        // near the end of every second bar arrives.
        for (const std::size_t b : {1u, 3u, 7u})
            EXPECT_NE(before[b].find("brth@"), std::string::npos) << before[b];

        EnfStreamWriter writer;
        ASSERT_TRUE(doc.Score().WriteEnf(writer));
        const Bytes saved(writer.GetData(), writer.GetData() + writer.GetSize());
        // The version stands in bytes 4 and 5, high byte first. This makes sure that the file was
        // written in the current format, so that reopening does not go through the importer for
        // old files.
        EXPECT_EQ((saved[4] << 8) | saved[5], 586);

        TestScoreDocument again;
        auto pReader = EnfStreamReader::FromBytes(saved.data(), static_cast<int>(saved.size()));
        pReader->ReadFileHeader();
        ASSERT_TRUE(again.Score().ReadEnf(*pReader, nullptr));
        EXPECT_EQ(Describe(again.Score()), before);
    }
}

// Uses OpenEnf instead of Read, because the message to the user is part of what is tested: exactly
// one text, and a score without parts after the failure.
TEST_F(LegacyImportTest, DataThatEndsEarlyFailsAsACorruptFile)
{
    const Bytes whole = Write(CompleteFixture(299));
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 40));
    // Has to exist before OpenEnf is called, so that the message goes into the list and not to a
    // dialog.
    MessageSilencer silencer;
    TestScoreDocument doc;
    auto pReader = EnfStreamReader::FromBytes(cut.data(), static_cast<int>(cut.size()));
    EXPECT_FALSE(doc.Score().OpenEnf(doc.Document(), *pReader));
    EXPECT_EQ(MessageSilencer::Texts(), (std::vector<std::string>{"File corrupted"}));
    EXPECT_EQ(doc.Score().GetPartCount(), 0);
}

TEST_F(LegacyImportTest, TrailingRecordsWithCountZeroEndAtTheEndOfTheData)
{
    const int v = 299;
    File file = OnePart(v, {OneRow(TwoBars(v))});
    Batch& batch = file.parts[0].pages[0].lines[0].rows[0].batch;
    // The counts of the records are added up until they reach this total. Records with a count of
    // 0 add nothing, so the total stays out of reach, and only the end of the data can stop the
    // reading.
    batch.total = 65535;
    Record zero = Rec("zzzz", 0, 0);
    zero.count = 0;
    batch.trailing = {zero, zero};
    TestScoreDocument doc;
    EXPECT_FALSE(Read(doc, Write(file)));
    EXPECT_EQ(doc.Score().GetPartCount(), 0);

    // A total below the sum up to "send": nothing trails.
    File exact = OnePart(v, {OneRow(TwoBars(v))});
    // The records up to "send" already add up to more than 1. Nothing must be read after them, and
    // the file is valid.
    exact.parts[0].pages[0].lines[0].rows[0].batch.total = 1;
    TestScoreDocument doc2;
    EXPECT_TRUE(Read(doc2, Write(exact)));
}

// Each symbol has its own x and y2, so a value taken from the wrong record is noticed. The tempo
// mark gets a document of its own in the second half.
TEST_F(LegacyImportTest, SymbolsTakeTheirKindsPositionsAndHeights)
{
    const int v = 299;
    std::vector<Record> records = TwoBars(v);
    const std::vector<Record> symbols = {
        Rec("dyns", 100, 110, KindBody(3), 0, 20),
        Rec("temp", 160, 170, TempoWordBody(v, 2), 0, 30),
        Rec("guch", 200, 300, ChordBody('C', "m"), 0, 10),
    };
    records.insert(records.begin() + 2, symbols.begin(), symbols.end());
    TestScoreDocument doc;
    ASSERT_TRUE(Read(doc, Write(OnePart(v, {OneRow(records)}))));
    CMeasure* pMeasure = Grid(doc).GetSystems()[0]->GetMeasure(0);
    // The clef's room of 60 comes before the positions: 440 units wide.
    auto position = [](int x) { return static_cast<std::int32_t>((x - 60) * 32768.0 / 440); };

    const auto dynamics = ChunksOf<CDynaSymbolChunk>(pMeasure);
    ASSERT_EQ(dynamics.size(), 1u);
    EXPECT_EQ(dynamics[0]->GetKind(), 3);
    EXPECT_EQ(dynamics[0]->GetPosition(), position(100));
    // 20 x 512 / 10 = 1024 below the value at y 0, taken from the record's y2. There is no
    // own-staff bit, as the symbol stands in the measure.
    EXPECT_EQ(dynamics[0]->GetPitch(), 8390656 - 20 * 512 / kSpacing);

    const auto words = ChunksOf<CTempoSymbolChunk>(pMeasure);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0]->GetKind(), 2);
    EXPECT_EQ(words[0]->GetPosition(), position(160));

    const auto chords = ChunksOf<CGuitarChordChunk>(pMeasure);
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0]->GetChord().root, 'C');
    EXPECT_STREQ(chords[0]->GetChord().quality, "m");
    EXPECT_EQ(chords[0]->GetChord().strings[0], 3);
    // A chord symbol is placed by the middle of its record, (200 + 300) / 2 = 250, while the
    // dynamic and the tempo word use their x1.
    EXPECT_EQ(chords[0]->GetPosition(), position(250));

    // A tempo mark of its own: beat unit, dots and tempo as stored.
    std::vector<Record> withMark = TwoBars(v);
    withMark.insert(withMark.begin() + 2, Rec("temk", 280, 290, TempoMarkBody(4, 1, 96), 0, 40));
    TestScoreDocument markDoc;
    ASSERT_TRUE(Read(markDoc, Write(OnePart(v, {OneRow(withMark)}))));
    const auto marks = ChunksOf<CTempoMarkChunk>(Grid(markDoc).GetSystems()[0]->GetMeasure(0));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->GetPosition(), position(280));
    // GetData returns its three values through these variables. They start at 0, which none of the
    // expected values is, so a value that was not set makes the test fail.
    int nUnit = 0, nDots = 0, nTempo = 0;
    marks[0]->GetData(nUnit, nDots, nTempo);
    EXPECT_EQ(nUnit, 4);
    EXPECT_EQ(nDots, 1);
    EXPECT_EQ(nTempo, 96);
    EXPECT_EQ(marks[0]->GetPitch(), 8390656 - 40 * 512 / kSpacing);
}

// A small file can ask for a very large score, since bars and staves multiply. The import has to
// refuse it and leave the score without parts.
TEST_F(LegacyImportTest, AGridTooLargeToBeRealIsRefusedBeforeItIsBuilt)
{
    const int v = 299;
    std::vector<Record> records = {Rec("sbeg", 0, 0)};
    // A thousand barlines make about a thousand bars. With the 600 staves below, that would be
    // some 600 000 measures, as every staff gets a measure in every bar.
    for (int i = 1; i <= 1000; ++i)
        records.push_back(Rec("barl", 10 * i, 10 * i, BarlineBody(0)));
    records.push_back(Rec("send", 20000, 20000));
    File file = OnePart(v, {OneRow(records)}, 600);
    // The line is wider than the one the batch has by default, so its right edge is moved out to
    // the "send" at 20000.
    file.parts[0].pages[0].lines[0].rows[0].batch.x2 = 20000;
    TestScoreDocument doc;
    EXPECT_FALSE(Read(doc, Write(file)));
    EXPECT_EQ(doc.Score().GetPartCount(), 0);
}

// Feeds damaged copies of a complete file to the reader. A cut file has to fail. A file with
// changed bytes may still be readable, so there only the return of the call counts.
TEST_F(LegacyImportTest, TruncationsAndByteFlipsEndCleanly)
{
    const Bytes whole = Write(CompleteFixture(285));
    {
        TestScoreDocument doc;
        // The undamaged file must be readable first; otherwise the failures below would prove
        // nothing about the cuts.
        ASSERT_TRUE(Read(doc, whole));
    }
    // Every cut in the records' area, and a sample before it.
    for (std::size_t n = 6; n < whole.size(); n += (n < whole.size() - 900 ? 13 : 1)) {
        // The cuts start at 6, so the header with the version is always whole. Until 900 bytes
        // before the end every 13th length is tried, to save time, and from there on every single
        // one. The size is unsigned, so this needs a file longer than 900 bytes.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        TestScoreDocument doc;
        EXPECT_FALSE(Read(doc, cut)) << n;
    }
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(44);
    for (int i = 0; i < 300; ++i) {
        Bytes flipped = whole;
        for (int k = 0; k < 3; ++k) {
            // The result lies between 6 and the last byte, which leaves the first six bytes
            // untouched; the file is still taken for an old one of version 285. The same place may
            // be drawn twice, so up to three bytes change.
            const std::size_t at = 6 + random() % (flipped.size() - 6);
            flipped[at] = static_cast<std::uint8_t>(random());
        }
        TestScoreDocument doc;
        Read(doc, flipped); // either result; no crash, no hang
    }
}

} // namespace
