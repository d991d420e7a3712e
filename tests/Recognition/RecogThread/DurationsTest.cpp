// Note values through the recognition job on a page the test draws:
// beamed eighths and sixteenths (one beam slanted), flags up and down,
// dotted notes, a staccato and an accent, a whole note and two stems that
// share a chord's heads. Nothing of the recognizer is set by the test.
#include "DrawnJob.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <string>
#include <vector>

namespace durationstest {

using namespace bv;
using drawnjob::kHeadW;
using drawnjob::kSpace;
using drawnjob::kStem;
using drawnjob::Y;
using omrkit::InkSpec;
using omrkit::GlyphSpec;
using notationdraw::Anchor;

// The shared notes with beams, dots and flags.
struct Notes : drawnjob::Notes
{
    double hollowW = notationdraw::GlyphPath(0x4F).boundingRect().width() * kSpace / 75.0;

    using drawnjob::Notes::Notes;
    void Beam(double x0, double x1, double y, double drop = 0)
    {
        InkSpec b{0, x0, y, x1 - x0, 10, false};
        b.drop = drop;
        s.ink.push_back(b);
    }
    void Dot(double x, double p) { s.ink.push_back(InkSpec{0, x, Y(p) - 3.5, 7, 7, true}); }
    // A quarter in the third space, its stem up.
    void Quarter(double x)
    {
        Head(x, 5);
        StemUp(x, 5, Y(-2));
    }
    // A solid head with its stem and flags (glyphs 0x46.. up, 0x54.. down),
    // the flags stretched across and along about the stem's end.
    void Flagged(double x, double p, bool up, int flags, double stretchX = 1, double stretchY = 1)
    {
        Head(x, p);
        if (up) {
            const double top = Y(p - 7);
            StemUp(x, p, top);
            s.glyphs.push_back(GlyphSpec{0x46 + flags - 1, 201 + flags, 0, x + kHeadW - kStem, top / (kSpace / 2), Anchor::Top});
        } else {
            const double bottom = Y(p + 7);
            StemDown(x, p, bottom);
            s.glyphs.push_back(GlyphSpec{0x54 + flags - 1, 201 + flags, 0, x, bottom / (kSpace / 2), Anchor::Bottom});
        }
        s.glyphs.back().stretchX = stretchX;
        s.glyphs.back().stretchY = stretchY;
    }
};

// Expected value of a stem chunk: its duration in sixteenths of a quarter.
struct Value
{
    const char* what;
    int sixteenths;
};

omrkit::PageSpec DurationsPage()
{
    omrkit::PageSpec page;
    page.name = "durations";
    page.height = 1300;

    Notes a(300);
    // Two beamed eighths, stems up.
    for (double x : {300.0, 420.0}) {
        a.Head(x, 5);
        a.StemUp(x, 5, -22);
    }
    a.Beam(300 + kHeadW - kStem, 420 + kHeadW, -22);
    // Four sixteenths under two beams.
    for (double x : {560.0, 650.0, 740.0, 830.0}) {
        a.Head(x, 5);
        a.StemUp(x, 5, -22);
    }
    a.Beam(560 + kHeadW - kStem, 830 + kHeadW, -22);
    a.Beam(560 + kHeadW - kStem, 830 + kHeadW, -5.5);
    // Two eighths under a rising beam.
    a.Head(950, 6);
    a.Head(1050, 2);
    a.StemUp(950, 6, -10);
    a.StemUp(1050, 2, -48);
    a.Beam(950 + kHeadW - kStem, 1050 + kHeadW, -11, -40);
    // Flags: eighth and sixteenth up, then down.
    a.Flagged(1250, 5, true, 1);
    a.Flagged(1400, 5, true, 2);
    a.Flagged(1550, 1, false, 1);
    a.Flagged(1700, 1, false, 2);
    // A dotted quarter and a dotted half.
    a.Head(1900, 5);
    a.StemUp(1900, 5, -22);
    a.Dot(1900 + kHeadW + 9, 5);
    a.s.glyphs.push_back(GlyphSpec{0x4F, 0, 0, 2100, 5, Anchor::Centre});
    a.StemUp(2100, 5, -22, a.hollowW);
    a.Dot(2100 + a.hollowW + 9, 5);
    a.s.barlines = {{1150, omrkit::BarKind::Single}, {1820, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);

    Notes b(800);
    // A staccato and the font's accent above heads in the top space, stems
    // down.
    b.Head(300, 1);
    b.StemDown(300, 1, Y(8));
    b.s.ink.push_back(InkSpec{0, 311, -17, 7, 7, true});
    b.Head(500, 1);
    b.StemDown(500, 1, Y(8));
    const double accentW = notationdraw::GlyphPath(0x53).boundingRect().width() * kSpace / 75.0;
    b.s.glyphs.push_back(GlyphSpec{0x53, 0, 0, 500 + (kHeadW - accentW) / 2, -2, Anchor::Centre});
    // A whole note.
    b.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 700, 5});
    // Two stems sharing a chord's heads: one up on the right, one down on
    // the left.
    b.Head(900, 5);
    b.Head(900, 3);
    b.StemUp(900, 5, -22);
    b.StemDown(900, 3, Y(10));
    // A plain quarter.
    b.Head(1100, 5);
    b.StemUp(1100, 5, -22);
    b.s.barlines = {{1250, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    page.systems.push_back(b.s);
    return page;
}

struct Stem
{
    int left = 0;
    int sixteenths = 0;
    int dots = 0;
    int notes = 0;
    bool grace = false;
    StemMarks marks;
};

// Every stem chunk of the score in score order.
std::vector<Stem> Stems(const CScore& score)
{
    constexpr std::int32_t kQuarter = kBreveDuration >> 3;
    std::vector<Stem> out;
    drawnjob::ForEachMeasureChunk(score, [&](const CMeasureChunk& chunk) {
        const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(&chunk);
        for (int nSlot = 0; pEvent && nSlot < 4; ++nSlot) {
            const auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoiceChunk(nSlot));
            if (!pStem)
                continue;
            Stem s;
            s.left = pStem->GetLeft();
            s.sixteenths = int(std::int64_t(pStem->GetDuration(true)) * 16 / kQuarter);
            s.grace = pStem->GetGraceKind() != 0;
            s.dots = pStem->GetDots();
            s.notes = pStem->GetNoteCount();
            s.marks = pStem->GetMarks();
            out.push_back(s);
        }
    });
    return out;
}

std::string Text(const std::vector<Stem>& stems)
{
    std::string text;
    for (const Stem& s : stems)
        text += s.grace ? std::string("g ")
                        : std::to_string(s.sixteenths) + (s.dots ? "." : "") + "x" + std::to_string(s.notes) + " ";
    return text;
}

class DurationsTest : public drawnjob::DrawnJobTest
{
protected:
    std::vector<Stem> Recognize(const omrkit::PageSpec& spec)
    {
        CScore score;
        DrawnJobTest::Recognize(spec, score);
        return Stems(score);
    }
};

// The stems in page order: 0-7 the beamed groups, 8-11 the flagged notes,
// 12 and 13 the dotted notes, 14 the staccato, 15 the accent, 16 the whole
// note, 17 and 18 the stems of the shared chord, 19 the plain quarter.
constexpr std::size_t kStemsOnPage = 20;

TEST_F(DurationsTest, BeamsDotsAStaccatoAndAWholeNoteGiveTheNoteValues)
{
    const std::vector<Stem> stems = Recognize(DurationsPage());
    ASSERT_EQ(stems.size(), kStemsOnPage) << Text(stems);
    const std::pair<std::size_t, Value> expected[] = {
        {0, {"beamed eighth", 8}},   {1, {"beamed eighth", 8}},      {2, {"sixteenth", 4}},
        {3, {"sixteenth", 4}},       {4, {"sixteenth", 4}},          {5, {"sixteenth", 4}},
        {6, {"slanted eighth", 8}},  {7, {"slanted eighth", 8}},     {12, {"dotted quarter", 24}},
        {13, {"dotted half", 48}},   {14, {"staccato quarter", 16}}, {15, {"accent quarter", 16}},
        {16, {"whole", 64}},         {19, {"plain quarter", 16}},
    };
    for (const auto& [i, value] : expected)
        EXPECT_EQ(stems[i].sixteenths, value.sixteenths) << value.what << " (stem " << i << "): " << Text(stems);
    EXPECT_EQ(stems[12].dots, 1);
    EXPECT_EQ(stems[13].dots, 1);
    EXPECT_EQ(stems[14].marks.bytes[0], -1) << "staccato above";
    EXPECT_EQ(stems[14].marks.bytes[1], 0);
    // Two stems claiming both heads of a chord: each keeps one head, both
    // quarters.
    EXPECT_EQ(stems[17].sixteenths, 16);
    EXPECT_EQ(stems[18].sixteenths, 16);
    EXPECT_EQ(stems[17].notes + stems[18].notes, 2) << Text(stems);
}

// Flags up and down counted; the end of an up flag's stroke beside the
// head is no dot.
TEST_F(DurationsTest, FlagsGiveTheNoteValues)
{
    const std::vector<Stem> stems = Recognize(DurationsPage());
    ASSERT_EQ(stems.size(), kStemsOnPage) << Text(stems);
    const std::pair<std::size_t, Value> expected[] = {
        {8, {"eighth flag up", 8}},
        {9, {"sixteenth flags up", 4}},
        {10, {"eighth flag down", 8}},
        {11, {"sixteenth flags down", 4}},
    };
    for (const auto& [i, value] : expected) {
        EXPECT_EQ(stems[i].sixteenths, value.sixteenths) << value.what << " (stem " << i << "): " << Text(stems);
        EXPECT_EQ(stems[i].dots, 0) << value.what;
    }
}

// Other engravers draw flags narrower, wider, shorter or longer than the
// notation font: the same counts.
TEST_F(DurationsTest, FlagsOfOtherProportionsGiveTheNoteValues)
{
    struct Case
    {
        const char* what;
        double stretchX, stretchY;
        bool up;
        int flags;
    };
    const Case cases[] = {
        {"narrow eighth up", 0.7, 1.0, true, 1},          {"narrow sixteenth up", 0.7, 1.0, true, 2},
        {"narrow eighth down", 0.7, 1.0, false, 1},       {"narrow sixteenth down", 0.7, 1.0, false, 2},
        {"small eighth up", 0.8, 0.8, true, 1},           {"small sixteenth up", 0.8, 0.8, true, 2},
        {"small eighth down", 0.8, 0.8, false, 1},        {"small sixteenth down", 0.8, 0.8, false, 2},
        {"wide, long eighth up", 1.2, 1.1, true, 1},      {"wide, long eighth down", 1.2, 1.1, false, 1},
    };
    omrkit::PageSpec page;
    page.name = "flags";
    page.height = 800;
    Notes a(300);
    double x = 300;
    for (const Case& c : cases) {
        a.Flagged(x, c.up ? 5 : 1, c.up, c.flags, c.stretchX, c.stretchY);
        x += 200;
    }
    a.s.barlines = {{1100, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);

    const std::vector<Stem> stems = Recognize(page);
    ASSERT_EQ(stems.size(), std::size(cases)) << Text(stems);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(stems[i].sixteenths, c.flags == 1 ? 8 : 4) << c.what << ": " << Text(stems);
    }
}

TEST_F(DurationsTest, TheAccentIsFound)
{
    const std::vector<Stem> stems = Recognize(DurationsPage());
    ASSERT_EQ(stems.size(), kStemsOnPage) << Text(stems);
    EXPECT_EQ(stems[15].marks.bytes[1], -1) << "accent above";
}

// Three eighths under one beam with a 3 above it, then two plain beamed
// eighths: the summary program recognises the page with the program's
// options, tuplets among them, so the three last a third of a quarter each.
omrkit::PageSpec TripletPage()
{
    omrkit::PageSpec page;
    page.name = "triplet";
    page.height = 800;
    Notes a(300);
    for (double x : {400.0, 500.0, 600.0}) {
        a.Head(x, 5);
        a.StemUp(x, 5, -22);
    }
    a.Beam(400 + kHeadW - kStem, 600 + kHeadW, -22);
    a.s.texts.push_back(omrkit::TextSpec{0, 505, -30, "3", 30, "DejaVu Serif", "Italic"});
    for (double x : {900.0, 1000.0}) {
        a.Head(x, 5);
        a.StemUp(x, 5, -22);
    }
    a.Beam(900 + kHeadW - kStem, 1000 + kHeadW, -22);
    a.s.barlines = {{800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);
    return page;
}

// Six eighths under one beam with a 6 above it: no fingering's digit, so the
// tuplet search reads it from the ink with a word reader.
omrkit::PageSpec SextupletPage()
{
    omrkit::PageSpec page;
    page.name = "sextuplet";
    page.height = 800;
    Notes a(300);
    for (double x : {330.0, 410.0, 490.0, 570.0, 650.0, 730.0}) {
        a.Head(x, 5);
        a.StemUp(x, 5, -22);
    }
    a.Beam(330 + kHeadW - kStem, 730 + kHeadW, -22);
    a.s.texts.push_back(omrkit::TextSpec{0, 535, -30, "6", 30, "DejaVu Serif", "Italic"});
    a.s.barlines = {{800, omrkit::BarKind::Single}, {2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);
    return page;
}

// The durations of the notes the summary program reads from the files, in
// one job with one worker.
std::vector<std::string> SummaryDurations(const QStringList& files)
{
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), QStringList{"--recognize", "--workers", "1"} + files);
    EXPECT_TRUE(dump.waitForFinished(120000));
    EXPECT_EQ(dump.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    std::vector<std::string> durations;
    const QJsonObject root = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    for (const QJsonValue& m : root["measures"].toArray())
        for (const QJsonValue& e : m.toObject()["events"].toArray())
            if (!e.toObject()["rest"].toBool())
                durations.push_back(e.toObject()["duration"].toString().toStdString());
    return durations;
}

TEST_F(DurationsTest, TheSummaryProgramReadsATripletWithTheProgramsOptions)
{
    const QString path = QString::fromStdString(Save(TripletPage()));
    EXPECT_EQ(SummaryDurations({path}), (std::vector<std::string>{"1/3", "1/3", "1/3", "1/2", "1/2"}));
}

// The 6 is no fingering's digit: the tuplet search reads it from the ink
// with the recognizer's word reader. Every page of a job reads it with that
// page's own nets (the reader made on the first page kept that page's nets
// after they were gone).
TEST_F(DurationsTest, EveryPageOfAJobReadsItsTupletNumberFromTheInk)
{
    const QString path = QString::fromStdString(Save(SextupletPage()));
    const std::vector<std::string> one = SummaryDurations({path});
    ASSERT_EQ(one.size(), 6u);
    std::vector<std::string> three = one;
    for (int k = 0; k < 2; ++k)
        three.insert(three.end(), one.begin(), one.end());
    EXPECT_EQ(SummaryDurations({path, path, path}), three);
}

// Two beamed eighths with their short stems, then a quarter close after
// them, whose grace-note search sees the short stem left of it: the second
// eighth on the first ledger line beamed to a note of full length, or both
// on ledger lines, their stems both short (as engravers shorten them
// there). The heads or the beam are a regular note's, so neither is a grace
// note; the table also draws the heads narrow, as the head search may
// measure them, beside a beam of full thickness.
TEST_F(DurationsTest, BeamedNotesWithShortStemsAreNoGraceNotes)
{
    struct Case
    {
        double first, second; // staff positions
        double run;           // spaces from the upper head to the beam
        double width;         // of a head's
    } const cases[] = {
        {5, -2, 2.4, 1},  {5, -2, 2.7, 1},  {5, -2, 3.0, 1},   {-2, -3, 2.4, 1},
        {-2, -3, 2.8, 1}, {-2, -3, 2.4, 0.8}, {-2, -3, 2.8, 0.8},
    };
    for (const Case& c : cases) {
        omrkit::PageSpec page;
        page.name = "beamedledger";
        page.height = 700;
        Notes a(300);
        const double x0 = 400, x1 = 470, quarter = 520, w = kHeadW * c.width;
        const double beamTop = Y(std::min(c.first, c.second)) + 10.5 - c.run * kSpace;
        for (const auto& [x, p] : {std::pair{x0, c.first}, std::pair{x1, c.second}}) {
            a.s.ink.push_back(InkSpec{0, x + kHeadW - w, Y(p) - drawnjob::kHeadH / 2, w, drawnjob::kHeadH, true});
            a.StemUp(x, p, beamTop);
        }
        const double ledgerFrom = c.first <= -2 ? x0 : x1;
        a.s.ink.push_back(InkSpec{0, ledgerFrom - 8, Y(-2) - 1.2, x1 - ledgerFrom + kHeadW + 16, 2.4, false});
        a.Beam(x0 + kHeadW - kStem, x1 + kHeadW, beamTop);
        a.Quarter(quarter);
        a.Quarter(700);
        a.s.barlines = {{2346, omrkit::BarKind::Single}};
        page.systems.push_back(a.s);

        const std::vector<Stem> stems = Recognize(page);
        const std::string what = "positions " + std::to_string(int(c.first)) + " " + std::to_string(int(c.second)) +
                                 ", run " + std::to_string(c.run) + ", width " + std::to_string(c.width);
        ASSERT_EQ(stems.size(), 4u) << what << ": " << Text(stems);
        EXPECT_EQ(stems[0].sixteenths, 8) << what << ": " << Text(stems);
        EXPECT_EQ(stems[1].sixteenths, 8) << what << ": " << Text(stems);
    }
}

// A grace note (the font's head and slashed flag at 3/4 size on a short
// stem) left of a whole note and one left of a quarter. Whole notes come
// from the candidate dispatcher, after the grace-note pass beside stems.
TEST_F(DurationsTest, AGraceNoteBeforeAWholeNote)
{
    omrkit::PageSpec page;
    page.name = "gracewhole";
    page.height = 700;
    Notes a(300);
    constexpr double kSize = 0.75, kLength = 55;
    // The grace note's stem at x (its right edge) rises from its head at
    // position 3, the head left of it.
    auto grace = [&](double x) {
        const double head = Y(3);
        a.s.ink.push_back(InkSpec{0, x - 2.5, head - kLength, 2.5, kLength, false});
        a.s.glyphs.push_back(GlyphSpec{0x4D, 0, 0, x - 1.265625 * kSpace * kSize, 3, Anchor::Centre, kSize});
        a.s.glyphs.push_back(GlyphSpec{0x3A, 0, 0, x - 2.5 - 0.56 * kSpace * kSize, (head - kLength) / (kSpace / 2),
                                       Anchor::Top, kSize});
    };
    grace(600);
    a.s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, 600 + 0.6 * kSpace, 4});
    grace(1176.5);
    a.Quarter(1200);
    a.s.barlines = {{2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);
    EXPECT_EQ(Text(Recognize(page)), "g 64x1 g 16x1 ");
}

// Still missing: two beamed grace notes (small heads, short stems, a thin
// beam) close left of a quarter are lost, grace notes and all: the grace
// search beside the quarter finds one short stem, and no pass reads a
// beamed group of them.
TEST_F(DurationsTest, DISABLED_ABeamedPairOfGraceNotes)
{
    omrkit::PageSpec page;
    page.name = "gracepair";
    page.height = 700;
    Notes a(300);
    const double w = kHeadW * 0.63, h = drawnjob::kHeadH * 0.63, run = 2.2 * kSpace;
    const double x0 = 600, x1 = x0 + 1.6 * w, main = x1 + w + 0.8 * kSpace;
    const double beamTop = Y(3) - run;
    for (const auto& [x, p] : {std::pair{x0, 5.0}, std::pair{x1, 4.0}}) {
        a.s.ink.push_back(InkSpec{0, x, Y(p) - h / 2, w, h, true});
        a.s.ink.push_back(InkSpec{0, x + w - 2.5, beamTop, 2.5, Y(p) - 3 - beamTop, false});
    }
    a.Beam(x0 + w - 2.5, x1 + w, beamTop);
    a.s.ink.back().height = 6.3;
    a.Quarter(main);
    a.Quarter(1200);
    a.s.barlines = {{2346, omrkit::BarKind::Single}};
    page.systems.push_back(a.s);
    EXPECT_EQ(Text(Recognize(page)), "g g 16x1 16x1 ");
}
} // namespace durationstest
