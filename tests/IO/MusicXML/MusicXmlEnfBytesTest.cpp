// The score file written after importing each MusicXML fixture, and a
// generated quartet with beams, triplets and ties over every barline, is
// the same byte for byte as the one recorded, and so is the file written
// again after opening it: changes that only make the import or the reading
// faster must leave both alone.
#include "MusicXmlFileSupport.h"

#include "Score/Model/ScoreFileTestSupport.h"
#include "support/SourceTree.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace musicxmlbytes {

// 64-bit FNV-1a with the same constants as in EnfReadingTest.cpp, so digests of the same bytes can
// be compared between the two tables. Empty bytes give the start value, which is in no row, so a
// file that failed to reload cannot pass as a match.
std::uint64_t Fnv1a(const scorefiletest::Bytes& bytes)
{
    std::uint64_t nHash = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        nHash ^= b;
        nHash *= 1099511628211ull;
    }
    return nHash;
}

// Fourteen pitches from C4 to B5, then around again: n = 13 is B5 and n = 14 is C4. n must not be
// negative.
std::string Pitch(int n)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return "<pitch><step>" + std::string(steps[n % 7]) + "</step><octave>" + std::to_string(4 + (n / 7) % 2) +
           "</octave></pitch>";
}

// Eight beamed sixteenths, a bracketed triplet of eighths and a quarter tied
// into the next bar, in every bar of four parts. Plain: the same parts in
// unison, the triplet without a bracket and no slurs, as the import
// benchmark writes them.
std::string Quartet(int nMeasures, bool bPlain = false)
{
    std::string parts;
    std::string partList;
    for (int p = 1; p <= 4; ++p) {
        const std::string id = "P" + std::to_string(p);
        partList += musicxmltest::ScorePart(id);
        parts += "<part id=\"" + id + "\">\n";
        for (int m = 1; m <= nMeasures; ++m) {
            parts += "<measure number=\"" + std::to_string(m) + "\">";
            // At twelve divisions to a quarter the bar holds 48 units, which the notes below fill:
            // 8 * 3 for the sixteenths, 3 * 4 for the triplet and 12 for the quarter.
            if (m == 1)
                parts += "<attributes><divisions>12</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
            for (int i = 0; i < 8; ++i) {
                // Adding p sets each part one scale step above the one before; the plain form
                // leaves it out, so all four play the same notes.
                parts += "<note>" + Pitch(m + i + (bPlain ? 0 : p)) + "<duration>3</duration><voice>1</voice><type>16th</type>";
                // The first bar has no bar before it that could have started a tie.
                if (i == 0 && m > 1)
                    parts += "<tie type=\"stop\"/>";
                // Both beam levels share these states, so the eight sixteenths form a single
                // group.
                const char* beam = i == 0 ? "begin" : i == 7 ? "end" : "continue";
                parts += std::string("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam + "</beam>";
                if (i == 0 && m > 1)
                    parts += "<notations><tied type=\"stop\"/></notations>";
                parts += "</note>";
            }
            for (int i = 0; i < 3; ++i) {
                // No part number here, so the triplets are in unison in both forms. An eighth is 6
                // units, and three in the time of two makes it 4.
                parts += "<note>" + Pitch(m * 3 + i) +
                         "<duration>4</duration><voice>1</voice><type>eighth</type><time-modification>"
                         "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
                parts += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") +
                         "</beam>";
                // The plain form still marks the tuplet but does not ask for a bracket.
                if (i == 0)
                    parts += bPlain ? "<notations><tuplet type=\"start\"/></notations>"
                                    : "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>";
                if (i == 2)
                    parts += "<notations><tuplet type=\"stop\"/></notations>";
                parts += "</note>";
            }
            parts += "<note>" + Pitch(m + 8 + (bPlain ? 0 : p)) +
                     "<duration>12</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
                     "<notations><tied type=\"start\"/>" +
                     (bPlain ? "" : "<slur type=\"start\"/>") + "</notations></note>";
            parts += "</measure>\n";
        }
        parts += "</part>\n";
    }
    return musicxmltest::Score(partList, parts);
}

// The file written again after opening the bytes in a fresh document.
scorefiletest::Bytes ReloadedFile(const scorefiletest::Bytes& bytes)
{
    // A new document ensures that nothing of the import carries over: what is saved comes from the
    // bytes alone.
    scoretest::TestScoreDocument doc;
    if (!scorefiletest::LoadScoreBytes(doc, bytes))
        return {};
    return scorefiletest::SaveScore(doc.Score());
}

} // namespace musicxmlbytes

namespace {

TEST(MusicXmlEnfBytes, EveryFixtureWritesTheRecordedFile)
{
    // digest is for the file saved after the import, reloaded for the file saved again after
    // opening that one. The two differ in every row, so neither can stand in for the other.
    struct Row
    {
        const char* name;
        std::uint64_t digest;
        std::uint64_t reloaded;
    };
    // The row ending in utf16 has the same two digests as alter_without_accidental.xml, so both
    // fixtures must import to the same bytes.
    const Row rows[] = {
        {"alter_against_key.xml", 0xb2dbbdf689d7a2ccull, 0x723960d708a6b62dull},
        {"alter_other_voice.xml", 0x18081c32d98a6875ull, 0x6602516c7134d318ull},
        {"alter_without_accidental.xml", 0x4b0fcf19b564ce26ull, 0x039aa12992795529ull},
        {"alter_without_accidental_utf16.xml", 0x4b0fcf19b564ce26ull, 0x039aa12992795529ull},
        {"articulations.xml", 0xa516359155998f8bull, 0x21ef6af2111a7497ull},
        {"attributes.xml", 0x4582eac537b470acull, 0x80d1ef5581e4440full},
        {"barlines.xml", 0xab10d9bcebeee291ull, 0x89192b3b2177535aull},
        {"beams.xml", 0x424fda834c44c6f1ull, 0x8660d18ec6466e09ull},
        {"chord_across_staves.xml", 0xe06f123ec3a84ae1ull, 0x71ac694592c0aa5eull},
        {"chords.xml", 0x6eb4049f1acef6feull, 0xb3ef84c1f95c16c2ull},
        {"clef_mid_measure.xml", 0x936a24f574045456ull, 0xa0f420b3ff66d5f7ull},
        {"cross_staff.xml", 0x9e907b6475822717ull, 0xd2c915ac7f174900ull},
        {"directions.xml", 0xe60e5f08a96ce05dull, 0xf7200f8234ff2ea8ull},
        {"durations_against_types.xml", 0xb1894909e1e37a04ull, 0x73e1fa109137f6e5ull},
        {"forward_voice_two.xml", 0x9514b4f5f4cc0a48ull, 0x72cdd03d4facce4aull},
        {"grace.xml", 0x1131b96fedc817d9ull, 0xea0af8c14ce79287ull},
        {"huge_values.xml", 0xc5be5e56321c2a7aull, 0xe71afd1f0fa963adull},
        {"no_clef.xml", 0xeb32dfdc67cc3225ull, 0xb7227ef4f641981full},
        {"parts_instruments.xml", 0xf7a610f88002ac3eull, 0xd98ca9e461bc090aull},
        {"percussion.xml", 0xd05495b1137fc1c3ull, 0xf832a9055ae6e75aull},
        {"percussion_kit.xml", 0xd80d1c9477bcecb0ull, 0xc723d922ab57b146ull},
        {"slurs.xml", 0xca0047d6f6762b98ull, 0x9329e3f12a8b1521ull},
        {"tablature.xml", 0x67e775621254ab15ull, 0x26849356e9429fe0ull},
        {"tablature_tuning.xml", 0x821660e1b590fee5ull, 0x7656969f610374d7ull},
        {"ties.xml", 0x9812c655b934429cull, 0x9583533589fe50deull},
        {"triplets_without_bracket.xml", 0xface9545a99d81e5ull, 0x9a0428f36087ddbcull},
        {"tuplets.xml", 0xe1e54f0f5c7504ecull, 0xf95317b74afd62d8ull},
        {"tuplets_nested.xml", 0xec626413fede7643ull, 0xe5ad6b2c1851feeaull},
        {"two_voices.xml", 0xb113f23c683074a1ull, 0xf0c4eaf21909a8f9ull},
        {"voice_visits_other_staff.xml", 0x6f7516d0da427854ull, 0xef7c855929b2e566ull},
        {"quartet", 0x81a9b6c7c90ee562ull, 0x8cfadaae2b4e06acull},
        {"long quartet", 0xfe01f306ba6d99d4ull, 0xbe448b974c745cd6ull},
        {"plain quartet", 0x6f8278807cd56517ull, 0x13302baaea5cc49full},
    };
    // Gives an empty text for a name it does not generate, which tells the loop to read a fixture
    // instead. A new generated score needs a branch here, a row in the table and a higher count in
    // the check below.
    const auto generated = [](const std::string& name) -> std::string {
        if (name == "quartet")
            return musicxmlbytes::Quartet(12);
        if (name == "long quartet")
            return musicxmlbytes::Quartet(60);
        // Thirty bars of the plain form: unison parts, no bracket and no slurs.
        if (name == "plain quartet")
            return musicxmlbytes::Quartet(30, true);
        return {};
    };
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    // The 3 stands for the generated quartets. A fixture without a row, or a row too many, makes
    // the counts differ. The check does not stop the test, so the rows are compared all the same.
    EXPECT_EQ(fixtures.entryList({"*.xml"}, QDir::Files).size() + 3, static_cast<int>(std::size(rows)))
        << "a fixture was added: record its digest";
    for (const Row& row : rows) {
        std::string text = generated(row.name);
        if (text.empty())
            text = musicxmltest::FileText(fixtures.filePath(row.name));
        // Still empty after both sources means there is nothing to import, and the test stops
        // here.
        ASSERT_FALSE(text.empty()) << row.name;
        // Imported once, and the same bytes serve both checks: their own digest, then the digest
        // after opening and saving.
        const scorefiletest::Bytes imported = musicxmltest::ImportedFile(text);
        ASSERT_FALSE(imported.empty()) << row.name;
        EXPECT_EQ(musicxmlbytes::Fnv1a(imported), row.digest) << row.name;
        // If the file does not open, the bytes are empty and this check fails for the row, while
        // the loop goes on to the next.
        EXPECT_EQ(musicxmlbytes::Fnv1a(musicxmlbytes::ReloadedFile(imported)), row.reloaded) << row.name;
    }
}

} // namespace
