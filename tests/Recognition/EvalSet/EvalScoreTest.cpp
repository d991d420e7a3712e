// The scoring of the quality benchmark on small hand-made measures.
#include "EvalScore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace bv::evalset;

// "staff:onset:duration:pitch" items, onsets and durations in quarters as
// fractions; a trailing "g" marks a grace note.
Measure M(std::initializer_list<const char*> items)
{
    // Each text is split at its colons: "0:3/2:1/2:E4" gives staff 0, onset 3/2, duration 1/2 and
    // pitch E4. The first four fields are required, as they are indexed without a check; only the
    // fifth may be left out.
    Measure measure;
    for (const char* text : items) {
        const QStringList fields = QString::fromLatin1(text).split(':');
        Item item;
        item.staff = fields[0].toInt();
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in
        // functions returning void.
        EXPECT_TRUE(ParseQuarters(fields[1], item.onset));
        EXPECT_TRUE(ParseQuarters(fields[2], item.duration));
        item.pitch = fields[3].toStdString();
        item.grace = fields.size() > 4 && fields[4] == "g";
        measure.items.push_back(item);
    }
    return measure;
}

// Four quarters: a quarter, two eighths, a quarter rest and a chord on the last beat. Each head of
// the chord is an item of its own, which makes six items.
const Measure kBar = M({"0:0:1:C4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:rest", "0:3:1:G4", "0:3:1:B4"});

// The expected counts for one found measure. The number of correct items is not listed, since it
// follows from the sum checked at the end of the loop.
struct Case
{
    const char* name;
    Measure found;
    int pitch, duration, onset, missing, extra;
};

TEST(EvalScore, EachKindOfErrorCountsOnceInItsBucket)
{
    // An item that differs in pitch, duration or onset still pairs with its truth and counts as
    // one error; one on another staff does not pair and counts as missing and extra. In the case
    // of the eighths read as quarters, E4 is both late and too long but counts only as a wrong
    // onset, and the rest has no partner and is missing.
    const Case cases[] = {
        {"exact", kBar, 0, 0, 0, 0, 0},
        {"missing chord head", M({"0:0:1:C4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:rest", "0:3:1:G4"}), 0, 0, 0, 1, 0},
        {"extra note", M({"0:0:1:C4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:rest", "0:3:1:G4", "0:3:1:B4", "0:3:1:D5"}),
         0, 0, 0, 0, 1},
        {"wrong pitch", M({"0:0:1:C#4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:rest", "0:3:1:G4", "0:3:1:B4"}), 1, 0, 0,
         0, 0},
        {"rest read as note", M({"0:0:1:C4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:F4", "0:3:1:G4", "0:3:1:B4"}), 1, 0,
         0, 0, 0},
        // Eighths read as quarters: the first keeps its onset, the second is late.
        {"wrong duration then shifted onset",
         M({"0:0:1:C4", "0:1:1:D4", "0:2:1:E4", "0:3:1:G4", "0:3:1:B4"}), 0, 1, 1, 1, 0},
        {"shifted onset", M({"0:0:1:C4", "0:1:1/2:D4", "0:7/4:1/2:E4", "0:2:1:rest", "0:3:1:G4", "0:3:1:B4"}), 0, 0, 1,
         0, 0},
        {"other staff", M({"1:0:1:C4", "0:1:1/2:D4", "0:3/2:1/2:E4", "0:2:1:rest", "0:3:1:G4", "0:3:1:B4"}), 0, 0, 0, 1,
         1},
        {"empty", Measure{}, 0, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Counts counts = ScoreMeasure(kBar, c.found);
        EXPECT_EQ(counts.truthItems, 6);
        EXPECT_EQ(counts.wrongPitch, c.pitch);
        EXPECT_EQ(counts.wrongDuration, c.duration);
        EXPECT_EQ(counts.wrongOnset, c.onset);
        EXPECT_EQ(counts.missing, c.missing);
        EXPECT_EQ(counts.extra, c.extra);
        // Each truth item lands in exactly one of these buckets; extra items have no truth item
        // and stay out of the sum. The eighths read as quarters give 3 correct + 0 pitch + 1
        // duration + 1 onset + 1 missing = 6.
        EXPECT_EQ(counts.correct + counts.wrongPitch + counts.wrongDuration + counts.wrongOnset + counts.missing, 6);
    }
}

TEST(EvalScore, GraceNotesPairOnlyWithGraceNotesAndKeepNoDuration)
{
    const Measure truth = M({"0:1:1/2:E4:g", "0:1:1:D4"});
    // The grace note is found with 1/4 in place of 1/2 and still counts as correct.
    Counts counts = ScoreMeasure(truth, M({"0:1:1/4:E4:g", "0:1:1:D4"}));
    EXPECT_EQ(counts.correct, 2);
    // Pitch, onset and duration all agree here and only the grace mark is lost. That alone keeps
    // the two E4 apart, so one is missing and the other extra.
    counts = ScoreMeasure(truth, M({"0:1:1/2:E4", "0:1:1:D4"}));
    EXPECT_EQ(counts.correct, 1);
    EXPECT_EQ(counts.missing, 1);
    EXPECT_EQ(counts.extra, 1);
}

// A page of distinct measures (the pitch names the bar).
std::vector<Measure> Page(std::initializer_list<const char*> pitches)
{
    std::vector<Measure> page;
    for (const char* pitch : pitches) {
        Measure m;
        // Four quarters of one pitch on staff 0, so a whole measure lost or added changes the
        // counts by four items.
        for (int beat = 0; beat < 4; ++beat)
            m.items.push_back(Item{0, beat * kTicksPerQuarter, kTicksPerQuarter, pitch, false});
        page.push_back(m);
    }
    return page;
}

TEST(EvalScore, PageAlignmentKeepsLaterMeasuresPairedAroundAMissingOrExtraMeasure)
{
    const std::vector<Measure> truth = Page({"C4", "D4", "E4", "F4", "G4", "A4"});

    // D4 is left out. Pairing by position would set E4 against D4 and spoil every later bar;
    // aligned, five bars pair, giving 5 * 4 = 20 correct items and 4 missing.
    Counts missing = ScorePage(truth, Page({"C4", "E4", "F4", "G4", "A4"}));
    EXPECT_EQ(missing.measuresPrinted, 6);
    EXPECT_EQ(missing.measuresFound, 5);
    EXPECT_EQ(missing.measuresPaired, 5);
    EXPECT_EQ(missing.truthItems, 24);
    EXPECT_EQ(missing.correct, 20);
    EXPECT_EQ(missing.missing, 4);
    EXPECT_EQ(missing.Errors(), 4);

    Counts extra = ScorePage(truth, Page({"C4", "D4", "B5", "E4", "F4", "G4", "A4"}));
    EXPECT_EQ(extra.correct, 24);
    EXPECT_EQ(extra.extra, 4);
    // The rate is taken over the 24 items of the truth, not the 28 found.
    EXPECT_DOUBLE_EQ(extra.ErrorRate(), 4.0 / 24.0);

    // With no measures found, all 24 items are missing and the rate is 24 / 24.
    Counts nothing = ScorePage(truth, {});
    EXPECT_EQ(nothing.missing, 24);
    EXPECT_DOUBLE_EQ(nothing.ErrorRate(), 1.0);
}

// One bar is written in the form of the truth and in the form of the dump. Both readers must
// arrive at the same items for the score to be free of errors.
TEST(EvalScore, ReadsTruthAndDumpWithPartsLaidOneUnderAnother)
{
    const QByteArray truthText = R"({"measures": [
        {"events": [{"staff": 0, "onset": "0", "duration": "2", "rest": false, "pitches": ["C4", "E4"], "grace": false},
                    {"staff": 1, "onset": "0", "duration": "2", "rest": true, "pitches": [], "grace": false}]}]})";
    // Two parts of one staff each: the second part's staff 0 is the page's staff 1.
    const QByteArray dumpText = R"({"parts": [{"staves": [{}]}, {"staves": [{}]}], "measures": [
        {"part": 0, "number": 1, "events": [{"staff": 0, "onset": "0", "duration": "2", "rest": false,
                                             "pitches": ["C4", "E4"], "grace": false}],
         "dynamics": [{"staff": 0, "position": 0, "name": "p"}],
         "marks": [{"staff": 0, "position": 0, "name": "staccato"}, {"staff": 0, "position": 0, "name": "trill"}]},
        {"part": 1, "number": 1, "events": [{"staff": 0, "onset": "0", "duration": "2", "rest": true,
                                             "pitches": [], "grace": false}], "dynamics": [],
         "marks": [{"staff": 0, "position": 0, "name": "fermata"}, {"staff": 0, "position": 0, "name": "accent"},
                   {"staff": 0, "position": 0, "name": "inverted mordent"}]}]})";
    std::vector<Measure> truth, found;
    std::string error;
    ASSERT_TRUE(TruthMeasures(QJsonDocument::fromJson(truthText).object(), truth, error)) << error;
    ASSERT_TRUE(DumpMeasures(QJsonDocument::fromJson(dumpText).object(), found, error)) << error;
    // The two entries of the dump carry the same number but belong to different parts, so they
    // join into one measure of the page.
    ASSERT_EQ(found.size(), 1u);
    const Counts counts = ScorePage(truth, found);
    // The chord of C4 and E4 gives two items and the rest, with no pitches, gives one.
    EXPECT_EQ(counts.truthItems, 3);
    EXPECT_EQ(counts.correct, 3);
    // Marks by kind: a trill, a fermata, a mordent (not an articulation:
    // the truth counts mordents apart), and the others articulations.
    const SymbolCounts symbols = DumpSymbols(QJsonDocument::fromJson(dumpText).object());
    // In order: dynamics, trills, articulations, fermatas, mordents. Staccato and accent make the
    // 2; the inverted mordent is the last 1.
    EXPECT_EQ(symbols, (SymbolCounts{1, 1, 2, 1, 1}));
    // A kind the truth does not name counts 0, as dynamics and articulations do here, and a name
    // without a counter, such as beams, changes nothing.
    const SymbolCounts printed = TruthSymbols(
        QJsonDocument::fromJson(R"({"symbols": {"trills": 2, "fermatas": 1, "mordents": 3, "beams": 4}})").object());
    EXPECT_EQ(printed, (SymbolCounts{0, 2, 0, 1, 3}));
}

TEST(EvalScore, MalformedInputIsRefusedWithAMessage)
{
    std::int64_t ticks = 0;
    // Empty, not a number, a zero denominator, a negative value, a second slash and a negative
    // denominator.
    for (const char* bad : {"", "x", "1/0", "-1", "1/2/3", "3/-4"})
        EXPECT_FALSE(ParseQuarters(bad, ticks)) << bad;
    EXPECT_TRUE(ParseQuarters("1/3", ticks));
    EXPECT_EQ(ticks, kTicksPerQuarter / 3);

    std::vector<Measure> measures;
    std::string error;
    // An object without measures is an error, not an empty page.
    EXPECT_FALSE(TruthMeasures(QJsonObject{}, measures, error));
    EXPECT_FALSE(error.empty());
    // The measure names part 2 while the list of parts is empty, so there is no place on the page
    // for its staves.
    const QByteArray unknownPart = R"({"parts": [], "measures": [{"part": 2, "number": 1, "events": []}]})";
    EXPECT_FALSE(DumpMeasures(QJsonDocument::fromJson(unknownPart).object(), measures, error));
    // The event has no onset. Reading must fail instead of setting the note at the start of the
    // bar.
    const QByteArray noOnset = R"({"measures": [{"events": [{"staff": 0, "duration": "1", "pitches": ["C4"]}]}]})";
    EXPECT_FALSE(TruthMeasures(QJsonDocument::fromJson(noOnset).object(), measures, error));
}

} // namespace
