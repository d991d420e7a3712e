// Systems engraved by outside engravers (tests/Recognition/RecogThread/engraved,
// made by tools/engravedpages/make.sh), recognised through the summary
// program as a user's page would be, with nothing of the recognizer set by
// the test: octave clefs in other fonts, at the stave start and as changes;
// an alto clef of thin bowls; staccato dots of a font with thin staff lines;
// running sixteenths of an old plate; a boxed bar number over a treble clef;
// two voices' stems in a narrow gap; pages of the evaluation set at a low
// resolution and with dust; dots beside the next head and a key's tightly
// set sharps at a low resolution; Petaluma's time-signature numbers,
// sixteenth rests and wide sharps; clef changes, heads beside ledger lines
// and a final barline at a small spacing; a tenor's stems reaching the
// alto's beams; ledger heads in a narrow gap.
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace engravedpagestest {

QJsonObject Recognize(const char* name)
{
    const QString page = bv::test::SourcePath("tests/Recognition/RecogThread/engraved/") + QString::fromUtf8(name);
    QProcess dump;
    dump.start(bv::test::BuildPath("tests/IO/Document/scoredump"), {"--recognize", "--workers", "1", page});
    EXPECT_TRUE(dump.waitForFinished(120000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

// Per staff, the clefs as "measure:name".
std::map<int, std::vector<std::string>> Clefs(const QJsonObject& root)
{
    std::map<int, std::vector<std::string>> out;
    for (const QJsonValue& part : root["parts"].toArray())
        for (const QJsonValue& staff : part.toObject()["staves"].toArray())
            for (const QJsonValue& clef : staff.toObject()["clefs"].toArray())
                out[staff.toObject()["index"].toInt()].push_back(
                    std::to_string(clef.toObject()["measure"].toInt()) + ":" +
                    clef.toObject()["clef"].toString().toStdString());
    return out;
}

// The events of one staff in one measure (from 1), in order.
std::vector<QJsonObject> StaffEvents(const QJsonObject& root, int nMeasure, int nStaff)
{
    std::vector<QJsonObject> out;
    const QJsonArray measures = root["measures"].toArray();
    if (nMeasure < 1 || nMeasure > measures.size())
        return out;
    for (const QJsonValue& e : measures[nMeasure - 1].toObject()["events"].toArray())
        if (e.toObject()["staff"].toInt() == nStaff)
            out.push_back(e.toObject());
    return out;
}

// The pitches of one staff in one measure (from 1), in order.
std::vector<std::string> Pitches(const QJsonObject& root, int nMeasure, int nStaff)
{
    std::vector<std::string> out;
    for (const QJsonObject& event : StaffEvents(root, nMeasure, nStaff))
        if (!event["rest"].toBool())
            for (const QJsonValue& p : event["pitches"].toArray())
                out.push_back(p.toString().toStdString());
    return out;
}

// The durations of one staff's notes and rests in one measure (from 1), in
// order, grace notes left out.
std::vector<std::string> Durations(const QJsonObject& root, int nMeasure, int nStaff)
{
    std::vector<std::string> out;
    for (const QJsonObject& event : StaffEvents(root, nMeasure, nStaff))
        if (!event["grace"].toBool())
            out.push_back(event["duration"].toString().toStdString());
    return out;
}

int Marks(const QJsonObject& root, const QString& name)
{
    int n = 0;
    for (const QJsonValue& m : root["measures"].toArray())
        for (const QJsonValue& mark : m.toObject()["marks"].toArray())
            n += mark.toObject()["name"].toString() == name;
    return n;
}

// Clef kinds by name: clef6 treble with an 8 over it, clef7 with an 8
// under it, clef8 bass with an 8 over it, clef9 with an 8 under it.
TEST(EngravedPages, OctaveClefsOfEveryFontAtTheStaveStartAndAsChanges)
{
    struct Case
    {
        const char* page;
        int staff;
        std::vector<std::string> clefs;
    };
    std::vector<Case> cases = {
        // abcm2ps: a tenor's treble clef whose tail touches the 8, on a stave
        // with lines thicker than an eighth of a space.
        {"abcm2ps-chorale.tif", 2, {"1:clef7"}},
        {"abcm2ps-chorale.tif", 3, {"1:bass"}},
    };
    // Verovio's Leland, Leipzig, Bravura and Gootville fonts: each octave
    // clef at the start, a plain clef inside bar 3 and the octave clef again
    // before bar 5. Leipzig sets the 8 under the bass clef in the stave's
    // lowest space and the 8 over it on the top line; Bravura runs the bass
    // clef's tail into the 8 under it; Gootville's 8 under the bass clef,
    // wider than high over the bottom line, is crossed by that line.
    for (const char* page : {"verovio-leland-octaves.tif", "verovio-leipzig-octaves.tif",
                             "verovio-bravura-octaves.tif", "verovio-gootville-octaves.tif"}) {
        cases.push_back({page, 0, {"1:clef7", "3:treble", "4:clef7"}});
        cases.push_back({page, 1, {"1:clef6", "3:treble", "4:clef6"}});
        cases.push_back({page, 2, {"1:clef9", "3:bass", "4:clef9"}});
        cases.push_back({page, 3, {"1:clef8", "3:bass", "4:clef8"}});
        cases.push_back({page, 4, {"1:treble", "3:clef7", "4:clef8"}});
    }
    std::map<std::string, QJsonObject> pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " staff " + std::to_string(c.staff));
        if (!pages.count(c.page))
            pages[c.page] = Recognize(c.page);
        EXPECT_EQ(Clefs(pages[c.page])[c.staff], c.clefs);
    }
    // The tenor sounds an octave under its written notes; the notes after
    // a change inside bar 3 sound where the new clef puts them.
    const QJsonObject& chorale = pages["abcm2ps-chorale.tif"];
    EXPECT_EQ(Pitches(chorale, 1, 2), (std::vector<std::string>{"B2", "D3", "D3", "E3"}));
    const QJsonObject& octaves = pages["verovio-leland-octaves.tif"];
    EXPECT_EQ(Pitches(octaves, 3, 1), (std::vector<std::string>{"C5", "D5", "E5", "F5"}));
    EXPECT_EQ(Pitches(octaves, 3, 2), (std::vector<std::string>{"C2", "D2", "E2", "F2"}));
}

// Petaluma in the evaluation set's style (thin lines, scale 36): a bass
// clef whose head and stroke stand apart over a thin arc, more than half a
// spacing of thin columns, and an 8 under it that the bottom line crosses.
TEST(EngravedPages, PetalumaBassClefsAndTheirOctavesAtTheStaveStart)
{
    const QJsonObject root = Recognize("verovio-petaluma-octaves.tif");
    const std::map<int, std::vector<std::string>> clefs = Clefs(root);
    const std::vector<std::string> first = {"1:clef7", "1:clef6", "1:clef9", "1:clef8", "1:treble"};
    for (int staff = 0; staff < 5; ++staff) {
        SCOPED_TRACE("staff " + std::to_string(staff));
        ASSERT_TRUE(clefs.count(staff));
        EXPECT_EQ(clefs.at(staff).front(), first[std::size_t(staff)]);
    }
    EXPECT_EQ(Pitches(root, 1, 2), (std::vector<std::string>{"C2", "D2", "E2", "F2"}));
}

// Petaluma: a bass clef changing back from a treble clef inside a bar, less
// than a spacing after a note's stem, which is no part of the clef.
TEST(EngravedPages, PetalumaClefChangesInsideABar)
{
    const QJsonObject root = Recognize("verovio-petaluma-changes.tif");
    EXPECT_EQ(Clefs(root)[1], (std::vector<std::string>{"1:bass", "2:treble", "3:bass"}));
    EXPECT_EQ(Pitches(root, 1, 1), (std::vector<std::string>{"C3", "D3", "E3", "F3"}));
    EXPECT_EQ(Pitches(root, 3, 1), (std::vector<std::string>{"E4", "F4", "G2", "A2", "B2"}));
}

// Verovio's default font: an alto clef whose bowls are drawn thinner than a
// third of the stave's middle half, and staccato dots larger than the staff
// lines' count allows, standing a spacing off the note.
TEST(EngravedPages, AThinAltoClefAndStaccatosOfAThinLinedFont)
{
    const QJsonObject root = Recognize("verovio-leipzig-alto.tif");
    EXPECT_EQ(Clefs(root)[0], std::vector<std::string>{"1:clef4"});
    EXPECT_EQ(Pitches(root, 1, 0), (std::vector<std::string>{"C4", "D4", "E4", "F4"}));
    EXPECT_EQ(Pitches(root, 3, 0), (std::vector<std::string>{"D4", "C4", "B3", "C4"}));
    // Five bars of each stave print 22 staccatos, 44 in all (the search of
    // the staff lines' count alone finds 4).
    const int found = Marks(root, "staccato");
    EXPECT_GE(found, 40);
    EXPECT_LE(found, 44);
}

// A violin part in the old-plate style (its first system at 300 dpi, the
// page at 200): small heads, beams of two lines a hair apart, thin staff and
// ledger lines that the worn plate breaks, and breaks across the beams where
// they lie on a staff line.
TEST(EngravedPages, RunningSixteenthsOfAnOldPlate)
{
    struct Case
    {
        const char* page;
        int measure;
        const char* why;
    };
    const Case cases[] = {
        // A break through the lower beam leaves the group's last stem a stub
        // a third of a head long (it was read as a quarter).
        {"oldplate-solo-300.tif", 1, "a beam broken before the last stem"},
        // A piece of a broken ledger line right of a head, and a piece of a
        // broken beam under another, were taken for dots.
        {"oldplate-solo-300.tif", 2, "pieces of broken lines beside the heads"},
        // At 200 dpi small solid heads of the beamed groups read as hollow
        // (halves).
        {"oldplate-solo-200.tif", 2, "small heads in beams"},
        {"oldplate-solo-200.tif", 8, "small heads in beams"},
    };
    const std::vector<std::string> sixteenths(16, "1/4");
    std::map<std::string, QJsonObject> pages;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " bar " + std::to_string(c.measure) + ": " + c.why);
        if (!pages.count(c.page))
            pages[c.page] = Recognize(c.page);
        EXPECT_EQ(Durations(pages[c.page], c.measure, 0), sixteenths);
    }
}

// MusiXTeX prints the bar number of a system's first bar in a box over its
// treble clef: a framed 8 there is no octave of the clef, and the soprano
// and alto sound as printed.
TEST(EngravedPages, ABoxedBarNumberEightOverATrebleClefLeavesThePlainClef)
{
    const QJsonObject root = Recognize("musixtex-chorale2-3.tif");
    std::map<int, std::vector<std::string>> clefs = Clefs(root);
    EXPECT_EQ(clefs[0], std::vector<std::string>{"1:treble"});
    EXPECT_EQ(clefs[1], std::vector<std::string>{"1:bass"});
    std::vector<std::string> upper = Pitches(root, 1, 0);
    upper.resize(std::min<std::size_t>(upper.size(), 6));
    EXPECT_EQ(upper, (std::vector<std::string>{"E#5", "F#5", "F#5", "G#4", "F#4", "F#4"}));
}

// MusiXTeX sets a choir's two staves close: the alto's stems down and the
// tenor's stems up reach into the same narrow gap, each past the middle.
// A stem stays with the stave whose edge of the gap its head lies by.
TEST(EngravedPages, StemsOfTwoVoicesMeetingInANarrowGapStayWithTheirHeadsStave)
{
    const QJsonObject root = Recognize("musixtex-chorale2-3.tif");
    EXPECT_EQ(Pitches(root, 1, 0), (std::vector<std::string>{"E#5", "F#5", "F#5", "G#4", "F#4", "F#4"}));
    EXPECT_EQ(Pitches(root, 1, 1), (std::vector<std::string>{"E#4", "C#4", "B3", "C#3", "F#3", "B2"}));
    EXPECT_EQ(Pitches(root, 4, 1),
              (std::vector<std::string>{"B3", "C#4", "D#4", "D#4", "B2", "C#3", "C#3", "D#3", "D#3"}));
}

// Petaluma's staccato is a drop higher than wide, more than half a spacing
// high, a spacing off the note: the same alto page in the Petaluma style.
TEST(EngravedPages, DropShapedStaccatosOfPetaluma)
{
    const QJsonObject root = Recognize("verovio-petaluma-alto.tif");
    EXPECT_EQ(Clefs(root)[0], std::vector<std::string>{"1:clef4"});
    // 44 printed; a dot of at most half a spacing finds none of them.
    const int found = Marks(root, "staccato");
    EXPECT_GE(found, 12);
    EXPECT_LE(found, 44);
}

int Staves(const QJsonObject& root)
{
    int n = 0;
    for (const QJsonValue& part : root["parts"].toArray())
        n += int(part.toObject()["staves"].toArray().size());
    return n;
}

// Petaluma's lines at 200 dpi are thinner than a pixel: where one falls
// between two pixel rows the 1-bit page loses it. Every stave of this piano
// page lost a line, an inner or an outer one; the staves are still built of
// five lines, so the systems hold together and the heads keep their pitches.
TEST(EngravedPages, StavesThatLostLinesAtALowResolution)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-piano.tif");
    EXPECT_EQ(root["measures"].toArray().size(), 15);
    EXPECT_EQ(Staves(root), 2);
    // System 1 (the treble lost its lowest line, the bass its top one) and
    // system 2 (the treble lost its top line, the bass its second).
    EXPECT_EQ(Pitches(root, 2, 0), (std::vector<std::string>{"C#5"}));
    EXPECT_EQ(Pitches(root, 2, 1), (std::vector<std::string>{"C#3"}));
    EXPECT_EQ(Pitches(root, 7, 0), (std::vector<std::string>{"F#4", "F#4", "E4", "F#4", "E4", "F#4", "E4"}));
    EXPECT_EQ(Pitches(root, 8, 1), (std::vector<std::string>{"G#2", "F#2", "G#2", "G#2", "A2"}));
}

// Dust of the size of a staff line's thickness beside heads of a small
// stave (LilyPond at staff size 16) is no augmentation dot: the piece prints
// none, and bar 1 of the bass keeps its quarters and eighths.
TEST(EngravedPages, DustBesideSmallHeadsIsNoDot)
{
    const QJsonObject root = Recognize("lilypond-small-speckled-chorale.tif");
    int dotted = 0;
    for (const QJsonValue& m : root["measures"].toArray())
        for (const QJsonValue& e : m.toObject()["events"].toArray())
            dotted += e.toObject()["duration"].toString() == "3/2";
    EXPECT_EQ(dotted, 0);
    EXPECT_EQ(Durations(root, 1, 1), (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1/2", "1/2", "1"}));
}

// Verovio's alto clef of a string quartet: a stave's lines one pixel
// blacker keep the bowls' right columns under the C-clef scan's threshold,
// so the clef was read as a bass clef (or as none) and the viola sounded a
// sixth low. Both systems hold the alto clef and the viola's pitches.
TEST(EngravedPages, AltoClefsWhoseBowlsBarelyRiseOverTheColumnThreshold)
{
    const QJsonObject root = Recognize("verovio-quartetmvt-alto.tif");
    EXPECT_EQ(Clefs(root)[2], std::vector<std::string>{"1:clef4"});
    EXPECT_EQ(Pitches(root, 1, 2), (std::vector<std::string>{"A#3"}));
    EXPECT_EQ(Pitches(root, 2, 2), (std::vector<std::string>{"G#3", "A#3", "A#3"}));
    EXPECT_EQ(Pitches(root, 5, 2), (std::vector<std::string>{"G#3", "G#3", "A#3", "A#3", "B3"}));
}

// Bravura's italic 3 over a beamed triplet, standing on the top staff line,
// is what the rests net takes for an eighth rest; once the line symbols read
// it as the triplet's number it is no rest, and the three notes under it
// are the triplet.
TEST(EngravedPages, ATripletsNumberOverItsBeamIsNoRest)
{
    const QJsonObject root = Recognize("verovio-bravura-quartetmvt-triplets.tif");
    struct Case
    {
        int measure, staff;
        std::vector<std::string> durations;
    };
    const Case cases[] = {
        {2, 1, {"1/3", "1/3", "1/3", "1/2", "1/2"}},
        {3, 0, {"3/4", "1/4", "1/3", "1/3", "1/3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bar " + std::to_string(c.measure) + " staff " + std::to_string(c.staff));
        EXPECT_EQ(Durations(root, c.measure, c.staff), c.durations);
        for (const QJsonObject& event : StaffEvents(root, c.measure, c.staff))
            EXPECT_FALSE(event["rest"].toBool());
    }
}

// A piano's upper stave with a lower voice far under it (F#3 and E3 on and
// under the third ledger line), stems down into the gap towards the bass
// stave, the beam at their ends. The ledger lines run from the treble
// stave to the heads; the line the bass stave's view sees at the stems'
// end is the beam, which leads to no head: the notes stay on the treble
// stave (they were read as the bass stave's C#5).
TEST(EngravedPages, HeadsOnLedgerLinesInTheGapStayWithTheStaveTheLinesLeadFrom)
{
    const QJsonObject root = Recognize("abcm2ps-sonata-ledgers.tif");
    struct Case
    {
        int measure, staff;
        std::vector<std::string> pitches;
    };
    const Case cases[] = {
        {1, 0, {"D#5", "C#5", "F#3", "E3"}},
        {1, 1, {"B2"}},
        {2, 0, {"C#5", "F#3", "E3", "F#3"}},
        {2, 1, {"B2", "A#2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bar " + std::to_string(c.measure) + " staff " + std::to_string(c.staff));
        std::vector<std::string> found = Pitches(root, c.measure, c.staff);
        std::sort(found.begin(), found.end());
        std::vector<std::string> printed = c.pitches;
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(found, printed);
    }
}

// Petaluma at 200 dpi: the tenor of the first system and the bass of the
// second (the page's last stave) kept their top line and their two bottom
// lines only, the two runs a spacing apart with the third three spacings
// above them. Each is still a stave of five lines in its system.
TEST(EngravedPages, StavesLeftWithTwoLinesASpacingApartAndAThird)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-chorale.tif");
    EXPECT_EQ(root["measures"].toArray().size(), 8);
    EXPECT_EQ(Staves(root), 4);
    EXPECT_EQ(Pitches(root, 2, 2), (std::vector<std::string>{"Ab3", "Bb3", "Bb3"}));
    EXPECT_EQ(Pitches(root, 7, 2), (std::vector<std::string>{"Db4", "Db4", "Db4"}));
    EXPECT_EQ(Pitches(root, 7, 3), (std::vector<std::string>{"Gb2", "Gb2", "Db2"}));
}

// abcm2ps' time-signature digits: the 5/8 of a quartet is read as a time
// signature on every stave, and no digit of it is left over as a note (a
// whole note in the first violin's first bar when the numbers net knew the
// notation font's digits only).
TEST(EngravedPages, TimeSignatureDigitsOfAnotherFont)
{
    const QJsonObject root = Recognize("abcm2ps-quartet-time.tif");
    for (const QJsonValue& part : root["parts"].toArray())
        for (const QJsonValue& staff : part.toObject()["staves"].toArray()) {
            SCOPED_TRACE("staff " + std::to_string(staff.toObject()["index"].toInt()));
            const QJsonArray times = staff.toObject()["times"].toArray();
            ASSERT_FALSE(times.isEmpty());
            EXPECT_EQ(times[0].toObject()["time"].toString(), "5/8");
        }
    EXPECT_EQ(Staves(root), 4);
    EXPECT_EQ(Pitches(root, 1, 0), (std::vector<std::string>{"G4", "Ab4", "Bb4", "Cb5", "Cb5"}));
    EXPECT_EQ(Durations(root, 1, 0), (std::vector<std::string>{"1/2", "1/4", "1/4", "1/2", "3/2"}));
}

// Dots at 200 dpi a head's edge away from the next head (Verovio, the set's
// piano-3): a dot in a space is no piece of a broken staff line, which lies
// on a line, though the head's edge beside it runs on like one. The dotted
// quarters, eighths and the dotted rest keep their dots.
TEST(EngravedPages, DotsBesideTheNextHeadAtALowResolution)
{
    const QJsonObject root = Recognize("verovio-200-piano-dots.tif");
    ASSERT_EQ(root["measures"].toArray().size(), 6);
    EXPECT_EQ(Durations(root, 1, 0), (std::vector<std::string>{"3/2"}));
    EXPECT_EQ(Durations(root, 3, 0), (std::vector<std::string>{"1/2", "1/2", "1/2", "3/4", "1/4", "1/2"}));
    EXPECT_EQ(Durations(root, 4, 0), (std::vector<std::string>{"3/2", "3/4", "1/4", "1/2"}));
    EXPECT_EQ(Durations(root, 4, 1), (std::vector<std::string>{"3/4", "1/4", "1/2", "1", "1/2"}));
    EXPECT_EQ(Durations(root, 5, 0), (std::vector<std::string>{"1/2", "1/2", "1/2", "3/4", "1/4", "1/2"}));
}

// Keys of six sharps whose sharps do not stand apart as the key search
// expects, on both staves of the set's chorale2-1, its first system. By
// abcm2ps at 200 dpi each sharp stands over the next one's left stroke, and
// the bass staff's lower sharps are no less its own for it. In Petaluma at
// 400 dpi each sharp is wider than a space, so every step from one to the
// next is more than a quarter of the stave; that alone is no sign of a time
// signature after the key. Both staves read six sharps, and the bass notes of
// bar 1 keep theirs from the key (A#, G#, F#, C#).
TEST(EngravedPages, KeysOfSixSharpsSetTightlyOrWide)
{
    struct Case
    {
        const char* page;
        int measures; // -1: not checked
    };
    const Case cases[] = {{"abcm2ps-200-chorale-sharps.tif", 3}, {"verovio-petaluma-400-chorale-sharps.tif", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QJsonObject root = Recognize(c.page);
        if (c.measures >= 0)
            EXPECT_EQ(root["measures"].toArray().size(), c.measures);
        for (const QJsonValue& part : root["parts"].toArray())
            for (const QJsonValue& staff : part.toObject()["staves"].toArray()) {
                const QJsonArray keys = staff.toObject()["keys"].toArray();
                ASSERT_EQ(keys.size(), 1) << staff.toObject()["index"].toInt();
                EXPECT_EQ(keys[0].toObject()["fifths"].toInt(), 6) << staff.toObject()["index"].toInt();
            }
        const std::vector<std::string> bass = Pitches(root, 1, 1);
        EXPECT_EQ(bass.size(), 9u);
        for (const std::string& pitch : bass)
            EXPECT_NE(pitch.find('#'), std::string::npos) << pitch;
    }
}

// A beam read with stems on both sides of the gap between two systems (thin
// Petaluma lines at 200 dpi): heads may be drawn in the next staff of their
// own system only, so no event lands on a staff the piano does not have.
TEST(EngravedPages, ABeamAcrossTheGapBetweenSystemsLeavesEachHeadInItsSystem)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-sonata.tif");
    ASSERT_EQ(Staves(root), 2);
    const QJsonArray measures = root["measures"].toArray();
    ASSERT_GT(measures.size(), 8);
    for (qsizetype m = 0; m < measures.size(); ++m)
        for (const QJsonValue& e : measures[m].toObject()["events"].toArray()) {
            const int staff = e.toObject()["staff"].toInt(-1);
            EXPECT_TRUE(staff == 0 || staff == 1) << "measure " << m + 1 << " staff " << staff;
        }
}

// Turned pages, turned back before they are read: MusiXTeX's barlines are
// as thin as its staff lines (two or three pixels at 300 dpi), and an old
// plate's strokes are worn thin. Turned back by nearest-pixel shears they
// zigzag by a pixel and lose barlines (two bars read as one) and notes.
// Every bar found must be a bar printed: each staff's first voice lasts the
// time signature's bar.
int BarsFilled(const QJsonObject& root, int nBarQuarters)
{
    int filled = 0;
    for (const QJsonValue& m : root["measures"].toArray()) {
        std::map<int, int> units; // 96 a quarter, of each staff's first voice
        for (const QJsonValue& e : m.toObject()["events"].toArray()) {
            const QJsonObject event = e.toObject();
            if (event["grace"].toBool() || event["voice"].toInt() != 0)
                continue;
            const QStringList parts = event["duration"].toString().split('/');
            const int num = parts.value(0).toInt(), den = parts.size() > 1 ? parts[1].toInt() : 1;
            units[event["staff"].toInt()] += den > 0 ? 96 * num / den : 0;
        }
        filled += !units.empty() && std::all_of(units.begin(), units.end(), [&](const auto& v) {
            return v.second == 96 * nBarQuarters;
        });
    }
    return filled;
}

TEST(EngravedPages, TurnedPagesOfThinStrokesKeepTheirBarlines)
{
    struct Case
    {
        const char* page;
        int measures;
        int barQuarters;
        int filled; // at least
    };
    const Case cases[] = {
        // The set's chorale4-7 by MusiXTeX: four staves, eight bars of 2/2
        // (seven bars, one of them two bars long, before).
        {"musixtex-chorale4-turned.tif", 8, 4, 8},
        // The set's old-plate solo-1: sixteen bars of 4/4 (seventeen before,
        // seven of them full).
        {"oldplate-solo-turned.tif", 16, 4, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QJsonObject root = Recognize(c.page);
        EXPECT_EQ(root["measures"].toArray().size(), c.measures);
        EXPECT_GE(BarsFilled(root, c.barQuarters), c.filled);
    }
}

// Petaluma's time-signature numbers reach up to two spaces past the stave:
// the 8 of a 6/8 hangs 1.4 spaces below it, and the stem pass takes the left
// side of its lower loop for a stem. The set's quartet-1 reads its 6/8 on
// every stave.
TEST(EngravedPages, PetalumaTimeSignatureNumbersPastTheStave)
{
    const QJsonObject root = Recognize("verovio-petaluma-quartet-time.tif");
    EXPECT_EQ(Staves(root), 4);
    for (const QJsonValue& part : root["parts"].toArray())
        for (const QJsonValue& staff : part.toObject()["staves"].toArray()) {
            SCOPED_TRACE("staff " + std::to_string(staff.toObject()["index"].toInt()));
            const QJsonArray times = staff.toObject()["times"].toArray();
            ASSERT_FALSE(times.isEmpty());
            EXPECT_EQ(times[0].toObject()["time"].toString(), "6/8");
        }
}

// Petaluma's sixteenth rest: hooks nearly a spacing high, the stem starting
// beside the lower hook. The first violin's 3/4 bar 7 of the set's
// quartetmvt-7 keeps its sixteenth rest on the third beat.
TEST(EngravedPages, PetalumaSixteenthRests)
{
    const QJsonObject root = Recognize("verovio-petaluma-quartetmvt-rests.tif");
    EXPECT_EQ(Durations(root, 7, 0), (std::vector<std::string>{"1/2", "1/4", "1/4", "1/4", "1/4", "1/2", "1/4",
                                                                "1/4", "1/4", "1/4"}));
}

// LilyPond's small staff size at 200 dpi, a line spacing of 11 pixels
// (the set's piano-1, its second system): a small bass clef changing back
// from a treble clef inside a bar, its dots close to its body, and a final
// barline whose two strokes stand a third of a spacing apart, the staff
// lines between them, which is no whole note.
TEST(EngravedPages, SmallClefChangeAndFinalBarlineAtASmallSpacing)
{
    const QJsonObject root = Recognize("lilypond-small-200-piano-clefs.tif");
    ASSERT_EQ(root["measures"].toArray().size(), 8);
    EXPECT_EQ(Clefs(root)[1], (std::vector<std::string>{"1:bass", "2:treble", "3:bass"}));
    EXPECT_EQ(Pitches(root, 3, 1), (std::vector<std::string>{"C#4", "D#4", "B3", "A3"}));
    EXPECT_EQ(Pitches(root, 4, 1), (std::vector<std::string>{"D#3", "B3", "A3", "B3", "A3", "G#3"}));
    EXPECT_EQ(Durations(root, 8, 0), (std::vector<std::string>{"3"}));
    EXPECT_EQ(Durations(root, 8, 1), (std::vector<std::string>{"3"}));
}

// Heads between two ledger lines, or just outside the stave, at that
// spacing (the set's sonata-7, the third system of its first page, and
// piano-7, its first system): a head touching the line beside it fills the
// search boxes of that line and of the next one out as well as its own, and
// is read at its own place, as one head.
TEST(EngravedPages, HeadsBesideLedgerLinesAtASmallSpacing)
{
    struct Case
    {
        const char* page;
        int measure;
        int staff;
        std::vector<std::string> pitches;
    };
    const Case cases[] = {
        {"lilypond-small-200-sonata-ledgers.tif", 4, 0, {"E#6", "G#6", "F#6", "G#6", "F#6", "G#6", "F#6", "G#6"}},
        {"lilypond-small-200-sonata-ledgers.tif", 5, 0, {"F#6", "G#6", "F#6", "E#6", "D#6", "C#6", "B#5", "C#6"}},
        {"lilypond-small-200-piano-ledgers.tif", 2, 1, {"G2", "F2", "G2", "F2", "Eb2"}},
        {"lilypond-small-200-piano-ledgers.tif", 5, 1, {"Eb2", "F2", "G2", "F2", "G2"}},
        {"lilypond-small-200-piano-ledgers.tif", 6, 1, {"F2", "Eb2", "Db2", "C2"}},
    };
    std::map<std::string, QJsonObject> pages;
    for (const Case& c : cases) {
        if (!pages.count(c.page))
            pages[c.page] = Recognize(c.page);
        EXPECT_EQ(Pitches(pages[c.page], c.measure, c.staff), c.pitches) << c.page << " bar " << c.measure;
    }
}

} // namespace engravedpagestest

namespace engravedpagestest {

// abcm2ps at 400 dpi prints a system's first bar number in italics over the
// left edge of its treble clef (the set's chorale2-1, its third system): an 8
// there is no octave of the clef, and the soprano and alto sound as printed.
TEST(EngravedPages, AnItalicBarNumberEightOverATrebleClefsEdgeLeavesThePlainClef)
{
    const QJsonObject root = Recognize("abcm2ps-400-chorale-barnumber.tif");
    std::map<int, std::vector<std::string>> clefs = Clefs(root);
    EXPECT_EQ(clefs[0], std::vector<std::string>{"1:treble"});
    EXPECT_EQ(clefs[1], std::vector<std::string>{"1:bass"});
    EXPECT_EQ(Pitches(root, 2, 0), (std::vector<std::string>{"E#5", "F#5", "F#5", "F#5", "C#4", "C#4", "C#4", "C#4", "B3"}));
}

} // namespace engravedpagestest

namespace engravedpagestest {

// abcm2ps prints a beamed triplet's number alone, a small italic 3, over an
// accent that stands between it and the beam (the set's sonata-5, its second
// system, bar 7): the 3 is read and its notes last a third of a quarter,
// while a bar of plain eighths on the system keeps its eighths.
TEST(EngravedPages, ATripletsNumberOverAnAccentOverTheBeam)
{
    const QJsonObject root = Recognize("abcm2ps-sonata-triplets.tif");
    EXPECT_EQ(Durations(root, 4, 0), (std::vector<std::string>{"1/3", "1/3", "1/3", "1/2", "1/2", "3/4", "1/4", "1", "2"}));
    EXPECT_EQ(Durations(root, 2, 0), (std::vector<std::string>{"1/2", "1/2", "2"}));
}

} // namespace engravedpagestest

namespace engravedpagestest {

// abcm2ps at 200 dpi: the tenor's treble clef has its 8 apart under the tail,
// the 8's thin bottom stroke lost between pixel rows (the set's choir-3, its
// first system). It is still an 8: the tenor's clef is the treble clef an
// octave down and its notes sound an octave under the written ones.
TEST(EngravedPages, AnOctaveEightWhoseBottomStrokeBrokeAtALowResolution)
{
    const QJsonObject root = Recognize("abcm2ps-200-choir-tenor.tif");
    std::map<int, std::vector<std::string>> clefs = Clefs(root);
    EXPECT_EQ(clefs[0], std::vector<std::string>{"1:treble"});
    EXPECT_EQ(clefs[2], std::vector<std::string>{"1:clef7"});
    EXPECT_EQ(Pitches(root, 1, 2), (std::vector<std::string>{"A3", "B3", "B3"}));
    EXPECT_EQ(Pitches(root, 2, 2), (std::vector<std::string>{"C#4", "B3", "D4", "D4"}));
}

// Petaluma at 200 dpi (the set's piano-5, the whole page): the staves of the
// first two systems kept three of their lines, two lost inside each, and the
// treble of the short last system lost its top line. The lines put back have
// no ink to find at the stave's start, which is no gap for it: every stave
// keeps its left end, both staves their bars, and the last system's treble
// its pitches.
TEST(EngravedPages, StavesWithLinesPutBackKeepTheirStart)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-piano5.tif");
    EXPECT_EQ(root["measures"].toArray().size(), 14);
    EXPECT_EQ(Staves(root), 2);
    EXPECT_EQ(Pitches(root, 2, 1), (std::vector<std::string>{"F2"}));
    EXPECT_EQ(Pitches(root, 6, 1), (std::vector<std::string>{"C2", "C2", "D2"}));
    EXPECT_EQ(Pitches(root, 7, 1), (std::vector<std::string>{"C2", "D2", "C2", "D2"}));
    // Bar 12 holds two voices: its heads in any order.
    std::vector<std::string> bar12 = Pitches(root, 12, 0);
    std::sort(bar12.begin(), bar12.end());
    EXPECT_EQ(bar12, (std::vector<std::string>{"A5", "A5", "A5", "Bb4", "D5", "F5", "G5", "G5"}));
    EXPECT_EQ(Pitches(root, 14, 0), (std::vector<std::string>{"G5"}));
    EXPECT_EQ(Pitches(root, 14, 1), (std::vector<std::string>{"G3"}));
}

// Petaluma at 200 dpi (the set's quartetmvt-1, its first page): the cello of
// the first system lost its bottom line. Its barlines run down from the first
// violin to one spacing under its lowest line left, so they tell the side the
// line was on, though they cross every stave's lines on the way. The page
// keeps its four staves and fifteen bars, and the cello its first bars.
TEST(EngravedPages, ABarlineThroughTheSystemTellsTheSideOfALostLine)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-quartetmvt.tif");
    EXPECT_EQ(root["measures"].toArray().size(), 15);
    EXPECT_EQ(Staves(root), 4);
    EXPECT_EQ(Pitches(root, 1, 3), (std::vector<std::string>{"Bb2"}));
    EXPECT_EQ(Pitches(root, 2, 3), (std::vector<std::string>{"C3", "D3"}));
    EXPECT_EQ(Pitches(root, 4, 3), (std::vector<std::string>{"Bb2", "Eb3"}));
}

// Petaluma at 200 dpi (the set's sonata-7, its first page): the bass of the
// third system lost its middle line, and that row holds a scrap of ink three
// pixels long. The scrap is no line of the stave (its line ends set the
// stave's start in the middle of the page): the page keeps its two staves
// and twenty bars, the third system its notes.
TEST(EngravedPages, AScrapOfInkInALostLinesRowIsNoLine)
{
    const QJsonObject root = Recognize("verovio-petaluma-200-sonata7.tif");
    EXPECT_EQ(root["measures"].toArray().size(), 20);
    EXPECT_EQ(Staves(root), 2);
    auto sorted = [&root](int nMeasure, int nStaff) {
        std::vector<std::string> pitches = Pitches(root, nMeasure, nStaff);
        std::sort(pitches.begin(), pitches.end());
        return pitches;
    };
    EXPECT_EQ(sorted(11, 1), (std::vector<std::string>{"A#3", "A#3", "A#3", "A#3", "B#3", "G#3"}));
    EXPECT_EQ(sorted(15, 1), (std::vector<std::string>{"A#2", "A#3", "B#3", "C#3", "F#3", "G#3"}));
    EXPECT_EQ(sorted(14, 0), (std::vector<std::string>{"E#6", "F#6", "F#6", "F#6", "G#6", "G#6", "G#6", "G#6"}));
}

// The notes and rests of one staff in one measure (from 1) as
// "onset:pitches/duration" (a chord's pitches sorted, "r" a rest), sorted,
// grace notes left out: the measure's rhythm whatever the voices found.
std::vector<std::string> Events(const QJsonObject& root, int nMeasure, int nStaff)
{
    std::vector<std::string> out;
    for (const QJsonObject& event : StaffEvents(root, nMeasure, nStaff)) {
        if (event["grace"].toBool())
            continue;
        std::vector<std::string> pitches;
        for (const QJsonValue& p : event["pitches"].toArray())
            pitches.push_back(p.toString().toStdString());
        std::sort(pitches.begin(), pitches.end());
        std::string text = event["onset"].toString().toStdString() + ":";
        if (event["rest"].toBool())
            text += "r";
        for (std::size_t i = 0; i < pitches.size(); ++i)
            text += (i ? "+" : "") + pitches[i];
        out.push_back(text + "/" + event["duration"].toString().toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct StaffCase
{
    int measure, staff;
    std::vector<std::string> events;
};

void ExpectEvents(const QJsonObject& root, const std::vector<StaffCase>& cases)
{
    for (const StaffCase& c : cases) {
        SCOPED_TRACE("bar " + std::to_string(c.measure) + " staff " + std::to_string(c.staff));
        std::vector<std::string> printed = c.events;
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(Events(root, c.measure, c.staff), printed);
    }
}

// MusiXTeX's choir: the tenor's stems up are long enough to reach the alto's
// beams under the treble stave. In bar 1 the tenor's G3 stem runs through
// the beam of the alto's E4-F4 and on past it; in bar 2 the B3 stem ends in
// the beam of the alto's G4-A4, its head under the alto's G4. A stem ends at
// its own beam's outer edge, and a beam joins notes one after the other, not
// two heads in one column: the tenor's quarters keep their length, the
// alto's eighths their onsets (the tenor's G3 was an eighth of the alto's
// beam, the alto's F4 a half beat late).
TEST(EngravedPages, ATenorStemReachingTheAltosBeamIsNoStemOfIt)
{
    const QJsonObject root = Recognize("musixtex-chorale2-7.tif");
    ExpectEvents(root, {
                           {1, 0, {"0:C5/1", "0:E4/1/2", "1/2:F4/1/2", "1:C5/1", "1:E4/1", "2:C5/1", "2:F4/1", "3:C5/1", "3:F4/1"}},
                           {1, 1, {"0:G3/1", "0:C3/1", "1:G3/1", "1:C3/1", "2:A3/1", "2:F3/1", "3:A3/1", "3:F3/1/2", "7/2:E3/1/2"}},
                           {2, 0, {"0:D5/1", "0:G4/1", "1:D5/1", "1:G4/1/2", "3/2:A4/1/2", "2:D5/1", "2:G4/1", "3:D5/1", "3:G4/1"}},
                       });
}

// MusiXTeX sets a piano's staves close: the lower voice of the treble stave
// stands on two to four ledger lines under it, its stems down into the
// bass stave, where their beams lie. In bar 1 the heads are nearer the
// treble stave, in bars 5 and 6 nearer the bass one; the ledger lines run
// from the treble stave to them (the bass stave's would lie elsewhere), so
// they are the treble's A3 and G#3, E3, E#3 and F#3, not the bass's.
TEST(EngravedPages, LedgerHeadsInANarrowGapStayWithTheStaveTheirLedgersLeadFrom)
{
    const QJsonObject root = Recognize("musixtex-sonata-3.tif");
    ExpectEvents(root, {
                           {1, 0, {"0:E5/1/2", "0:A3/1/2", "1/2:F#5/1/2", "1/2:G#3/1/2"}},
                           {1, 1, {"0:A2/1"}},
                           {5, 0, {"0:C#5/1", "0:E3/1", "1:B4/1/2", "1:E#3/2", "3/2:A4+C#5/1/2", "2:C#5/1/2", "5/2:B4/1/4", "11/4:C#5/1/4"}},
                           {6, 0, {"0:D5/1", "0:F#3/2", "1:E5/1/4", "5/4:F#5/1/4", "3/2:G#5/1/4", "7/4:F#5/1/4", "2:B4+E5+G#4/1", "2:E3/1"}},
                           {6, 1, {"0:B2+D3+G#2/3"}},
                       });
}

} // namespace engravedpagestest
