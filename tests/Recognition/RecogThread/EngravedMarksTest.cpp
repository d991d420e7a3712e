// Pages engraved by LilyPond and Verovio (tests/Recognition/RecogThread/pages,
// made as its README says, and engraved/, made by tools/engravedpages) recognised through the summary program, as a user
// would: nothing of the recognizer is set by the test.
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace engravedmarkstest {

QJsonObject Recognized(const char* page, bool bText)
{
    QStringList args{"--recognize"};
    if (bText)
        args << "--text";
    args << bv::test::SourcePath((std::string("tests/Recognition/RecogThread/") + page).c_str());
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), args);
    if (!dump.waitForFinished(120000) || dump.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

// The durations of a measure's notes and rests (not grace notes), sorted.
std::string Durations(const QJsonObject& measure)
{
    QStringList d;
    for (const QJsonValue& e : measure.value("events").toArray())
        if (!e.toObject().value("grace").toBool())
            d << e.toObject().value("duration").toString();
    d.sort();
    return d.join(' ').toStdString();
}

// Triplets marked only by a "3", without a bracket: over sixteenths beamed
// six together (the numbers under the second and fifth stems), and across
// the bottom or top staff line.
TEST(EngravedMarks, TripletsAreReadByTheirNumberAlone)
{
    struct Case
    {
        const char* page;
        int measure;
        const char* durations;
    };
    const Case cases[] = {
        {"lilypond-triplets.tif", 1, "1 1 1/3 1/3 1/3 1/3 1/3 1/3"},
        {"lilypond-triplets.tif", 4, "1 1/2 1/6 1/6 1/6 1/6 1/6 1/6 3/2"},
        // The "3" across the bottom line, under the beam.
        {"verovio-triplets.tif", 1, "1 1 1/3 1/3 1/3 1/3 1/3 1/3"},
        {"verovio-triplets.tif", 2, "1 1 1/3 1/3 1/3 1/3 1/3 1/3"},
        // Across the top line, over the beam.
        {"verovio-triplets.tif", 5, "1/3 1/3 1/3 1/3 1/3 1/3 2"},
    };
    for (bool bText : {false, true}) {
        const QJsonObject lily = Recognized("pages/lilypond-triplets.tif", bText);
        const QJsonObject verovio = Recognized("pages/verovio-triplets.tif", bText);
        ASSERT_FALSE(lily.isEmpty());
        ASSERT_FALSE(verovio.isEmpty());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.page) + " measure " + std::to_string(c.measure) +
                         (bText ? ", text recognition on" : ""));
            const QJsonArray measures =
                (std::string(c.page).rfind("lilypond", 0) == 0 ? lily : verovio).value("measures").toArray();
            ASSERT_GE(measures.size(), c.measure);
            EXPECT_EQ(Durations(measures[c.measure - 1].toObject()), c.durations);
        }
    }
}

// Verovio's sixteenth rests (Leipzig), two in each of four measures: its
// upper hook is 8 pixels wide at a line spacing of 21.
TEST(EngravedMarks, VerovioSixteenthRestsAreRead)
{
    const QJsonArray measures = Recognized("pages/verovio-sixteenth-rests.tif", false).value("measures").toArray();
    ASSERT_EQ(measures.size(), 4);
    for (int i = 0; i < 4; ++i) {
        int nRests = 0;
        for (const QJsonValue& e : measures[i].toObject().value("events").toArray())
            nRests += e.toObject().value("rest").toBool() && e.toObject().value("duration").toString() == "1/4";
        EXPECT_EQ(nRests, 2) << "measure " << i + 1;
    }
}

// The names of a measure's dynamics or marks, sorted.
std::string Names(const QJsonObject& measure, const char* key)
{
    QStringList names;
    for (const QJsonValue& v : measure.value(key).toArray())
        names << v.toObject().value("name").toString();
    names.sort();
    return names.join(' ').toStdString();
}

// The notation font's own "tr" (LilyPond draws the font the program's is
// built from) over four notes.
TEST(EngravedMarks, TrillsOfTheNotationFontAreRead)
{
    for (bool bText : {false, true}) {
        SCOPED_TRACE(bText ? "text recognition on" : "text recognition off");
        const QJsonArray measures = Recognized("pages/lilypond-trills.tif", bText).value("measures").toArray();
        ASSERT_EQ(measures.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Names(measures[i].toObject(), "marks"), "trill") << "measure " << i + 1;
    }
}

// Two verses of lyrics under a stave (up, happy, Pipe, play, people, ...)
// and a p and an f between the stave and the words: the words give no
// dynamic and no mark, whether their letters are read or not.
TEST(EngravedMarks, WordsUnderTheStaveGiveNoMarks)
{
    for (bool bText : {false, true}) {
        SCOPED_TRACE(bText ? "text recognition on" : "text recognition off");
        const QJsonArray measures = Recognized("pages/lilypond-lyrics.tif", bText).value("measures").toArray();
        ASSERT_EQ(measures.size(), 8);
        EXPECT_EQ(Names(measures[0].toObject(), "dynamics"), "p");
        EXPECT_EQ(Names(measures[2].toObject(), "dynamics"), "f");
        for (int i : {1, 3, 4, 6, 7})
            EXPECT_EQ(Names(measures[i].toObject(), "dynamics"), "") << "measure " << i + 1;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Names(measures[i].toObject(), "marks"), "") << "measure " << i + 1;
    }
}

// Each page's dynamics, per measure joined by '|', with text recognition off
// and on.
struct DynamicsCase
{
    const char* page;
    const char* dynamics;
};

void ExpectDynamicsPerMeasure(std::initializer_list<DynamicsCase> cases)
{
    for (bool bText : {false, true}) {
        SCOPED_TRACE(bText ? "text recognition on" : "text recognition off");
        for (const DynamicsCase& c : cases) {
            QStringList found;
            for (const QJsonValue& m : Recognized(c.page, bText).value("measures").toArray())
                found << QString::fromStdString(Names(m.toObject(), "dynamics"));
            EXPECT_EQ(found.join('|').toStdString(), c.dynamics) << c.page;
        }
    }
}

// Dynamics beside other ink, on the first systems of two piano pieces of the
// evaluation set: an mf whose column reaches a stem's end just above it, and
// a p just right of a barline drawn through the piano's staves (the
// barline's box, too tall for a mark, covers the p).
TEST(EngravedMarks, DynamicsBesideStemsHairpinsAndBarlinesAreRead)
{
    ExpectDynamicsPerMeasure({
        {"engraved/lilypond-mf-stem.tif", "mf||||||"},
        {"engraved/lilypond-p-barline.tif", "|p||mp|||"},
    });
}

// Dynamics of fonts whose letters are small beside the stave: the mf of
// abcm2ps (bold italic, its m's last stroke just past the mark's middle) and
// of MusiXTeX (the same, and an f whose heavy stroke is a quarter of a
// spacing wide), on the first systems of two pieces of the evaluation set;
// and Leland's ff, which the text engine reads as a word of its own ("j$P").
TEST(EngravedMarks, DynamicsOfOtherFontsAreRead)
{
    ExpectDynamicsPerMeasure({
        {"engraved/abcm2ps-mf-piano.tif", "mf||"},
        {"engraved/musixtex-mf-quartet.tif", "mf||"},
        {"engraved/verovio-leland-ff-piano.tif", "pp|||||ff"},
    });
}

// The "=" of the metronome mark over Verovio's first note (Bravura), a word
// over the stave, is no tenuto, whether text recognition is on or off.
TEST(EngravedMarks, WordsOverTheStaveGiveNoMarks)
{
    struct Case
    {
        const char* page;
        int measures;
    };
    const Case cases[] = {
        {"engraved/verovio-bravura-metronome-choir.tif", 4},
    };
    for (bool bText : {false, true}) {
        SCOPED_TRACE(bText ? "text recognition on" : "text recognition off");
        for (const Case& c : cases) {
            const QJsonArray measures = Recognized(c.page, bText).value("measures").toArray();
            ASSERT_EQ(measures.size(), c.measures) << c.page;
            for (int i = 0; i < c.measures; ++i)
                EXPECT_EQ(Names(measures[i].toObject(), "marks"), "") << c.page << " measure " << i + 1;
        }
    }
}

} // namespace engravedmarkstest
