// The score file written after importing each MusicXML fixture, and a
// generated quartet with beams, triplets and ties over every barline, is
// the same byte for byte as the one recorded: changes that only make the
// import faster must leave it alone.
#include "MusicXmlTestSupport.h"

#include "Score/Model/ScoreFileTestSupport.h"
#include "support/SourceTree.h"

#include <QDir>

#include <cstdint>
#include <iterator>

namespace musicxmlbytes {

std::uint64_t Fnv1a(const scorefiletest::Bytes& bytes)
{
    std::uint64_t nHash = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        nHash ^= b;
        nHash *= 1099511628211ull;
    }
    return nHash;
}

std::string Pitch(int n)
{
    static const char* const steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return "<pitch><step>" + std::string(steps[n % 7]) + "</step><octave>" + std::to_string(4 + (n / 7) % 2) +
           "</octave></pitch>";
}

// Eight beamed sixteenths, a bracketed triplet of eighths and a quarter tied
// into the next bar, in every bar of four parts.
std::string Quartet(int nMeasures)
{
    std::string parts;
    std::string partList;
    for (int p = 1; p <= 4; ++p) {
        const std::string id = "P" + std::to_string(p);
        partList += musicxmltest::ScorePart(id);
        parts += "<part id=\"" + id + "\">\n";
        for (int m = 1; m <= nMeasures; ++m) {
            parts += "<measure number=\"" + std::to_string(m) + "\">";
            if (m == 1)
                parts += "<attributes><divisions>12</divisions><key><fifths>-1</fifths></key><time><beats>4</beats>"
                         "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
            for (int i = 0; i < 8; ++i) {
                parts += "<note>" + Pitch(m + i + p) + "<duration>3</duration><voice>1</voice><type>16th</type>";
                if (i == 0 && m > 1)
                    parts += "<tie type=\"stop\"/>";
                const char* beam = i == 0 ? "begin" : i == 7 ? "end" : "continue";
                parts += std::string("<beam number=\"1\">") + beam + "</beam><beam number=\"2\">" + beam + "</beam>";
                if (i == 0 && m > 1)
                    parts += "<notations><tied type=\"stop\"/></notations>";
                parts += "</note>";
            }
            for (int i = 0; i < 3; ++i) {
                parts += "<note>" + Pitch(m * 3 + i) +
                         "<duration>4</duration><voice>1</voice><type>eighth</type><time-modification>"
                         "<actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
                parts += std::string("<beam number=\"1\">") + (i == 0 ? "begin" : i == 2 ? "end" : "continue") +
                         "</beam>";
                if (i == 0)
                    parts += "<notations><tuplet type=\"start\" bracket=\"yes\"/></notations>";
                if (i == 2)
                    parts += "<notations><tuplet type=\"stop\"/></notations>";
                parts += "</note>";
            }
            parts += "<note>" + Pitch(m + 8 + p) +
                     "<duration>12</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
                     "<notations><tied type=\"start\"/><slur type=\"start\"/></notations></note>";
            parts += "</measure>\n";
        }
        parts += "</part>\n";
    }
    return musicxmltest::Score(partList, parts);
}

// The digest of the score file written after importing the text into a
// fresh document; 0 when the import fails.
std::uint64_t ImportedFileDigest(const std::string& text)
{
    scoretest::TestScoreDocument doc;
    QTemporaryDir dir;
    const QString path = dir.filePath("score.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    bv::MusicXmlImporter importer(doc.Score(), doc.Document(), nullptr);
    bv::EditTransaction transaction(doc.Document(), nullptr, &doc.Counter());
    if (!importer.Import(transaction, bv::CString(path.toStdString().c_str())))
        return 0;
    return Fnv1a(scorefiletest::SaveScore(doc.Score()));
}

std::string FileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace musicxmlbytes

namespace {

TEST(MusicXmlEnfBytes, EveryFixtureWritesTheRecordedFile)
{
    struct Row
    {
        const char* name;
        std::uint64_t digest;
    };
    const Row rows[] = {
        {"alter_against_key.xml", 0xb2dbbdf689d7a2ccull},
        {"alter_other_voice.xml", 0x18081c32d98a6875ull},
        {"alter_without_accidental.xml", 0x4b0fcf19b564ce26ull},
        {"alter_without_accidental_utf16.xml", 0x4b0fcf19b564ce26ull},
        {"attributes.xml", 0x4582eac537b470acull},
        {"barlines.xml", 0xab10d9bcebeee291ull},
        {"beams.xml", 0x424fda834c44c6f1ull},
        {"chord_across_staves.xml", 0xe06f123ec3a84ae1ull},
        {"chords.xml", 0x6eb4049f1acef6feull},
        {"clef_mid_measure.xml", 0x936a24f574045456ull},
        {"cross_staff.xml", 0x9e907b6475822717ull},
        {"directions.xml", 0xe60e5f08a96ce05dull},
        {"forward_voice_two.xml", 0x9514b4f5f4cc0a48ull},
        {"grace.xml", 0x1131b96fedc817d9ull},
        {"huge_values.xml", 0xc5be5e56321c2a7aull},
        {"no_clef.xml", 0xeb32dfdc67cc3225ull},
        {"parts_instruments.xml", 0xf7a610f88002ac3eull},
        {"percussion.xml", 0xd05495b1137fc1c3ull},
        {"percussion_kit.xml", 0xd80d1c9477bcecb0ull},
        {"slurs.xml", 0xca0047d6f6762b98ull},
        {"tablature.xml", 0x67e775621254ab15ull},
        {"tablature_tuning.xml", 0x821660e1b590fee5ull},
        {"ties.xml", 0x9812c655b934429cull},
        {"triplets_without_bracket.xml", 0xface9545a99d81e5ull},
        {"tuplets.xml", 0xe1e54f0f5c7504ecull},
        {"tuplets_nested.xml", 0xec626413fede7643ull},
        {"two_voices.xml", 0xb113f23c683074a1ull},
        {"voice_visits_other_staff.xml", 0x6f7516d0da427854ull},
        {"quartet", 0x81a9b6c7c90ee562ull},
    };
    const QDir fixtures(bv::test::SourcePath("tests/IO/MusicXML/fixtures"));
    EXPECT_EQ(fixtures.entryList({"*.xml"}, QDir::Files).size() + 1, static_cast<int>(std::size(rows)))
        << "a fixture was added: record its digest";
    for (const Row& row : rows) {
        const std::string text = std::string(row.name) == "quartet"
                                     ? musicxmlbytes::Quartet(12)
                                     : musicxmlbytes::FileText(fixtures.filePath(row.name));
        ASSERT_FALSE(text.empty()) << row.name;
        EXPECT_EQ(musicxmlbytes::ImportedFileDigest(text), row.digest) << row.name;
    }
}

} // namespace
