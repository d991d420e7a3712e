// The trained weight streams compiled into the program, against their
// manifest and on crops they never saw; and the crop generator the trainer
// and these checks share.
#include "NetCheck.h"
#include "NetSynth.h"
#include "NotationDraw.h"

#include "Recognition/Neural/EmbeddedStreams.h"
#include "Recognition/Neural/Noveral.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <set>

namespace {

using noveral::NetId;

// The nets in the owner's loading order.
const NetId kLoadOrder[] = {
    NetId::AllNet,           NetId::MusicalSymbolsNet,     NetId::NoteheadsNet,        NetId::DotNet,
    NetId::NetDigits,        NetId::TimeSignNumbersNet,    NetId::FlagNet,             NetId::TrillNet,
    NetId::RestsNet,         NetId::ShortTieNet,           NetId::SimileMarkNet,       NetId::SingleDigitsNet,
    NetId::SolidNoteheadsNet, NetId::StemMiddlesNet,       NetId::StemNotesLinesNet,   NetId::StemNotesSpacesNet,
    NetId::PedalsNet,        NetId::SemicircleTimeSignNet, NetId::WholeNotesOnLineNet, NetId::WholeNotesOnSpaceNet,
    NetId::WholeNotesNet,
};

std::string Manifest()
{
    QFile file(bv::test::SourcePath("Source/Recognition/Neural/Weights/MANIFEST.md"));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

QString StreamFile(NetId id)
{
    return bv::test::SourcePath("Source/Recognition/Neural/Weights/") + QString::fromUtf8(noveral::NetStreamName(id)) +
           QStringLiteral(".bin");
}

bool HasTrainedStream(NetId id)
{
    return noveral::EmbeddedWeightStream(int(id)).count != 0;
}

// The nets the manifest has a section for; each must have its stream.
std::vector<NetId> ManifestNets(const std::string& manifest)
{
    std::vector<NetId> nets;
    for (int i = 0; i < noveral::kNetCount; ++i) {
        const std::string section = "## Net " + std::string(noveral::NetStreamName(NetId(i))) + "\n";
        if (manifest.find(section) != std::string::npos)
            nets.push_back(NetId(i));
    }
    return nets;
}

// Runs an engraving script of tools/nettrain (lilypond) into the folder.
void Engrave(const char* script, const QString& folder)
{
    QProcess engrave;
    engrave.start(QStringLiteral("bash"), {bv::test::SourcePath(("tools/nettrain/" + std::string(script)).c_str()), folder});
    ASSERT_TRUE(engrave.waitForFinished(300000));
    ASSERT_EQ(engrave.exitCode(), 0) << engrave.readAllStandardError().toStdString();
}

// The faults a check found, one a line.
std::string Lines(const std::vector<std::string>& faults)
{
    std::string lines;
    for (const auto& f : faults)
        lines += f + "\n";
    return lines;
}

class NetWeightsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bv::RegisterNotationFonts()); }
    bvtest::ScopedGuiApp m_app;
};

// Every net of the manifest is compiled in: a build that lost one of the
// stream files fails here.
TEST_F(NetWeightsTest, EveryNetOfTheManifestHasItsEmbeddedStream)
{
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    const std::vector<NetId> nets = ManifestNets(manifest);
    EXPECT_EQ(nets.size(), std::size_t(noveral::kNetCount));
    for (NetId id : nets) {
        EXPECT_GT(noveral::EmbeddedWeightStream(int(id)).count, 0u) << noveral::NetStreamName(id);
        EXPECT_TRUE(QFile::exists(StreamFile(id))) << noveral::NetStreamName(id);
    }
}

TEST_F(NetWeightsTest, CommittedStreamsHaveTheLayoutAndTheManifestChecksum)
{
    const std::string manifest = Manifest();
    for (NetId id : ManifestNets(manifest)) {
        SCOPED_TRACE(noveral::NetStreamName(id));
        ASSERT_TRUE(HasTrainedStream(id));
        const auto net = noveral::CreateNet(id);
        const noveral::WeightStream stream = noveral::EmbeddedWeightStream(int(id));
        ASSERT_EQ(stream.count, noveral::StreamFloats(net->ClassCount()));
        EXPECT_EQ(stream.count, 132830u + 101u * unsigned(net->ClassCount()));
        // Header values are exact integers and the terminators 0.
        const std::size_t headers[] = {0, 165, 7724, 132827};
        const std::vector<std::vector<float>> expected = {
            {6, 13, 13, 5, 5, 1, 29, 29, 0}, {50, 5, 5, 5, 5, 6, 13, 13, 0}, {100, 1250, 0}, {float(net->ClassCount()), 100, 0}};
        for (std::size_t h = 0; h < 4; ++h)
            for (std::size_t k = 0; k < expected[h].size(); ++k)
                EXPECT_EQ(stream.data[headers[h] + k], expected[h][k]) << "header " << h << " value " << k;
        // The compiled-in stream is the committed file, whose checksum the manifest records.
        QFile file(StreamFile(id));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_EQ(std::size_t(bytes.size()), stream.count * sizeof(float));
        EXPECT_EQ(std::memcmp(bytes.constData(), stream.data, std::size_t(bytes.size())), 0);
        const std::string sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        const std::string section = "## Net " + std::string(noveral::NetStreamName(id));
        const std::size_t at = manifest.find(section);
        ASSERT_NE(at, std::string::npos) << "no manifest section";
        const std::size_t end = manifest.find("## Net ", at + section.size());
        EXPECT_NE(manifest.substr(at, end == std::string::npos ? std::string::npos : end - at).find("- SHA-256: " + sha),
                  std::string::npos);
        EXPECT_TRUE(net->Load());
    }
}

TEST_F(NetWeightsTest, LoadNetsLoadsTheTrainedNetsInItsOrder)
{
    ASSERT_TRUE(HasTrainedStream(NetId::AllNet));
    noveral::Noveral owner;
    std::string stoppedAt;
    try {
        owner.LoadNets();
    } catch (const noveral::FileReadException& e) {
        stoppedAt = e.Stream();
    }
    // The first net without its stream stops the loading, and no net
    // without a stream counts as loaded.
    bool stopped = false;
    for (NetId id : kLoadOrder) {
        SCOPED_TRACE(noveral::NetStreamName(id));
        if (!stopped && !HasTrainedStream(id)) {
            EXPECT_EQ(stoppedAt, noveral::NetStreamName(id));
            stopped = true;
        }
        EXPECT_EQ(owner.Net(id).IsLoaded(), !stopped);
    }
    for (int i = 0; i < noveral::kNetCount; ++i)
        if (owner.Net(NetId(i)).IsLoaded()) {
            EXPECT_TRUE(HasTrainedStream(NetId(i))) << noveral::NetStreamName(NetId(i));
        }
    EXPECT_EQ(std::size(kLoadOrder), std::size_t(noveral::kNetCount));
}

// Held-out crops through the runtime: clean ones at or above the manifest's
// floor (the AllNet's in the family kept out of training).
TEST_F(NetWeightsTest, TrainedNetsStayAboveTheirFloorsOnHeldOutCrops)
{
    const std::string manifest = Manifest();
    for (NetId id : ManifestNets(manifest)) {
        const std::string name = noveral::NetStreamName(id);
        SCOPED_TRACE(name);
        ASSERT_TRUE(HasTrainedStream(id));
        const double floor = netsynth::ManifestFloor(manifest, name, "clean");
        ASSERT_GE(floor, 0.0) << "no floor in the manifest";
        ASSERT_TRUE(netsynth::MissingFaces(netsynth::FacesOf(id, true)).empty()) << "a font of the held-out crops is missing";
        auto net = noveral::CreateNet(id);
        ASSERT_TRUE(net->Load());
        // The small nets on as many crops as their manifest measure (a floor
        // of 98 % needs more than a few dozen), the two large ones on fewer.
        const auto crops = netsynth::HeldOutCrops(id, 4242, net->ClassCount() > 20 ? 12 : 60, 0.0);
        const netsynth::Report report = netsynth::Evaluate(*net, crops);
        EXPECT_GE(report.clean.Percent(), floor) << report.clean.total << " crops";
    }
}

TEST_F(NetWeightsTest, TextPassReadsLinesInTheHeldOutFamily)
{
    ASSERT_TRUE(HasTrainedStream(NetId::AllNet));
    const double floor = netsynth::ManifestFloor(Manifest(), "all", "text");
    ASSERT_GE(floor, 0.0) << "no text floor in the manifest";
    const netsynth::TextLineScore score = netsynth::ReadTextLines(77, 9);
    ASSERT_GT(score.letters, 0);
    EXPECT_GE(100.0 * score.foundFolded / score.letters, floor) << score.foundFolded << " of " << score.letters;
}

// A page engraved by lilypond (tools/setup.sh installs it): rows of isolated
// accidentals and rests whose codes the engraving script lists.
TEST_F(NetWeightsTest, MusicalSymbolsOfAnEngravedPageAreClassified)
{
    ASSERT_TRUE(HasTrainedStream(NetId::MusicalSymbolsNet));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(Engrave("engrave_check_page.sh", dir.path()));
    const auto page = netsynth::LoadPage((dir.path() + QStringLiteral("/check.png")).toStdString());
    const auto rows = netsynth::ReadCodeRows((dir.path() + QStringLiteral("/check-codes.txt")).toStdString());
    ASSERT_TRUE(page);
    ASSERT_EQ(rows.size(), 7u);
    const netsynth::PageScore score = netsynth::ClassifyPage(*page, rows);
    const std::string faults = Lines(score.faults);
    EXPECT_GE(100.0 * score.right, 95.0 * score.symbols) << score.right << " of " << score.symbols << "\n" << faults;
}

// A page of dotted notes engraved by lilypond, heads and dots coloured so
// their boxes are known: the dot net's window around every augmentation dot
// reads a dot and around every head none; the head net tells solid from
// hollow heads.
TEST_F(NetWeightsTest, DotsAndHeadsOfAnEngravedPageAreClassified)
{
    ASSERT_TRUE(HasTrainedStream(NetId::DotNet));
    ASSERT_TRUE(HasTrainedStream(NetId::NoteheadsNet));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(Engrave("engrave_note_page.sh", dir.path()));
    // Staff size 20 at 300 dpi.
    const netsynth::NotePageScore score =
        netsynth::ClassifyNotePage((dir.path() + QStringLiteral("/notes.png")).toStdString(), 300.0 / 72.0 * 5.0);
    const std::string faults = Lines(score.faults);
    ASSERT_GE(score.dots, 30) << faults;
    ASSERT_GE(score.heads, 80) << faults;
    EXPECT_GE(100.0 * score.dotsRight, 95.0 * score.dots) << score.dotsRight << " of " << score.dots << "\n" << faults;
    EXPECT_GE(100.0 * score.headsNotDots, 95.0 * score.heads) << faults;
    EXPECT_GE(100.0 * score.headsRight, 95.0 * score.headWindows) << faults;
}

// A page of notes and rests engraved by lilypond, each rest value and the
// note heads in their own colours: the rests net's window around every rest
// reads a label of the rest's value, around every head none.
TEST_F(NetWeightsTest, RestsOfAnEngravedPageAreClassified)
{
    ASSERT_TRUE(HasTrainedStream(NetId::RestsNet));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(Engrave("engrave_rest_page.sh", dir.path()));
    // Staff size 20 at 300 dpi.
    const netsynth::RestPageScore score =
        netsynth::ClassifyRestPage((dir.path() + QStringLiteral("/rests.png")).toStdString(), 300.0 / 72.0 * 5.0);
    const std::string faults = Lines(score.faults);
    ASSERT_GE(score.rests, 60) << faults;
    ASSERT_GE(score.heads, 60) << faults;
    EXPECT_GE(100.0 * score.restsRight, 95.0 * score.rests) << score.restsRight << " of " << score.rests << "\n" << faults;
    EXPECT_GE(100.0 * score.headsNone, 95.0 * score.heads) << score.headsNone << " of " << score.heads << "\n" << faults;
}

// ---------------------------------------------------------------- generator

// The data tool refuses a net's crops when a face they are drawn in is
// missing (another would take its place unseen); here fontconfig sees only
// the DejaVu faces. Crops drawn in the notation font alone are made.
TEST_F(NetWeightsTest, TheDataToolRefusesCropsWhoseFaceIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                              "<cachedir>%1</cachedir></fontconfig>\n")
                   .arg(dir.filePath(QStringLiteral("cache")))
                   .toUtf8());
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), conf.fileName());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const struct
    {
        const char* net;
        bool heldOut, refused;
    } cases[] = {
        {"all", false, true},      {"digitRecognitionNet", true, true}, {"SingleDigitsNet", true, true},
        {"TrillNet", false, true}, {"pedalsNet", false, true},          {"restsNet", false, true},
        {"semicircleTimeSignNet", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.net);
        QStringList args = {QStringLiteral("generate"), QStringLiteral("--net"), QString::fromLatin1(c.net),
                            QStringLiteral("--per-class"), QStringLiteral("1"), QStringLiteral("--out"),
                            dir.filePath(QStringLiteral("crops.set"))};
        if (c.heldOut)
            args << QStringLiteral("--held-out");
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(bv::test::BuildPath("tests/Recognition/Neural/netsynth"), args);
        ASSERT_TRUE(tool.waitForFinished(120000));
        const std::string err = tool.readAllStandardError().toStdString();
        EXPECT_EQ(tool.exitCode() != 0, c.refused) << err;
        EXPECT_EQ(err.find("netsynth: missing font") != std::string::npos, c.refused) << err;
    }
}

TEST_F(NetWeightsTest, CropsAreReproducibleBalancedAndLabelledInRange)
{
    ASSERT_TRUE(netsynth::MissingFaces(netsynth::TrainingFaces()).empty());
    struct Case
    {
        NetId id;
        int classes;
    };
    for (const Case& c : {Case{NetId::AllNet, 93},
                          Case{NetId::MusicalSymbolsNet, 70},
                          Case{NetId::NoteheadsNet, 3},
                          Case{NetId::DotNet, 2},
                          Case{NetId::NetDigits, 10},
                          Case{NetId::TimeSignNumbersNet, 10},
                          Case{NetId::FlagNet, 6},
                          Case{NetId::TrillNet, 2},
                          Case{NetId::RestsNet, 11},
                          Case{NetId::ShortTieNet, 3},
                          Case{NetId::SimileMarkNet, 2},
                          Case{NetId::SingleDigitsNet, 6},
                          Case{NetId::SolidNoteheadsNet, 3},
                          Case{NetId::StemMiddlesNet, 2},
                          Case{NetId::StemNotesLinesNet, 2},
                          Case{NetId::StemNotesSpacesNet, 2},
                          Case{NetId::PedalsNet, 3},
                          Case{NetId::SemicircleTimeSignNet, 3},
                          Case{NetId::WholeNotesOnLineNet, 2},
                          Case{NetId::WholeNotesOnSpaceNet, 2},
                          Case{NetId::WholeNotesNet, 2}}) {
        SCOPED_TRACE(noveral::NetStreamName(c.id));
        ASSERT_TRUE(netsynth::MakesCropsFor(c.id));
        netsynth::Options options;
        options.seed = 11;
        options.perClass = 2;
        const auto make = [&] { return netsynth::MakeNetCrops(c.id, options, false); };
        const auto first = make();
        const auto second = make();
        ASSERT_EQ(first.size(), second.size());
        std::vector<int> counts(std::size_t(c.classes), 0);
        bool same = true;
        for (std::size_t i = 0; i < first.size(); ++i) {
            same = same && first[i].label == second[i].label && first[i].pixels == second[i].pixels;
            ASSERT_LT(first[i].label, c.classes);
            ++counts[first[i].label];
        }
        EXPECT_TRUE(same) << "the same seed drew other crops";
        // The musical-symbols net's shape 96 also holds ink that is no
        // symbol, up to as many crops again.
        int junk = -1;
        if (c.id == NetId::MusicalSymbolsNet) {
            noveral::MusicalSymbolsNet net;
            for (int i = 0; i < net.ClassCount(); ++i)
                junk = net.LabelOf(i) == 96 ? i : junk;
        }
        for (int k = 0; k < c.classes; ++k) {
            if (k == junk) {
                EXPECT_GE(counts[std::size_t(k)], 3) << "class " << k;
                EXPECT_LE(counts[std::size_t(k)], 4) << "class " << k;
            } else {
                EXPECT_EQ(counts[std::size_t(k)], 2) << "class " << k;
            }
        }
        options.seed = 12;
        const auto other = make();
        EXPECT_FALSE(other.size() == first.size() && other[0].pixels == first[0].pixels);
    }
    // Every code of the MusicalSymbolsNet has a shape, 113 none.
    std::set<int> codes;
    for (const auto& shape : netsynth::MusicalSymbolShapes())
        codes.insert(shape.code);
    noveral::MusicalSymbolsNet musical;
    ASSERT_EQ(codes.size(), std::size_t(musical.ClassCount()));
    for (int i = 0; i < musical.ClassCount(); ++i)
        EXPECT_EQ(codes.count(musical.LabelOf(i)), 1u) << musical.LabelOf(i);
}

TEST_F(NetWeightsTest, SetFilesRoundTripAndRejectDamage)
{
    netsynth::Options options;
    options.perClass = 1;
    const auto crops = netsynth::MakeNotationCrops(options);
    const QString dir = QDir::tempPath() + QStringLiteral("/bv-netsynth-test");
    QDir().mkpath(dir);
    const std::string path = (dir + QStringLiteral("/crops.set")).toStdString();
    std::string error;
    ASSERT_TRUE(netsynth::WriteSet(path, 70, crops, &error)) << error;
    int classes = 0;
    std::vector<netsynth::Crop> back;
    ASSERT_TRUE(netsynth::ReadSet(path, classes, back, &error)) << error;
    EXPECT_EQ(classes, 70);
    ASSERT_EQ(back.size(), crops.size());
    EXPECT_TRUE(back.back().pixels == crops.back().pixels);

    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    struct Damage
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray badLabel = whole;
    badLabel[20] = char(200);
    const Damage damages[] = {
        {"truncated", whole.left(whole.size() - 5)},
        {"no header", whole.left(10)},
        {"label out of range", badLabel},
        {"not a set", QByteArray(40, 'x')},
    };
    for (const Damage& d : damages) {
        file.resize(0);
        file.seek(0);
        file.write(d.bytes);
        file.flush();
        EXPECT_FALSE(netsynth::ReadSet(path, classes, back, &error)) << d.what;
    }
    file.close();
    QDir(dir).removeRecursively();
}

// A music font's glyph file replaces the notation font's glyphs of its
// codes (also where a caller asks for a head or an accidental by the kit's
// code) and leaves the others; damaged files are refused whole.
TEST_F(NetWeightsTest, GlyphFilesOfOtherFontsReplaceTheirCodesAndRefuseDamage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName().toStdString();
    };
    const QRectF ownHead = notationdraw::GlyphPath(0x4D).boundingRect();
    const QRectF ownClef = notationdraw::GlyphPath(0x70).boundingRect();
    std::string error;
    notationdraw::GlyphFont font;
    ASSERT_TRUE(notationdraw::ReadGlyphFont(
        write("square.glyphs", "# a font of one head\n77 M 0 -10 L 30 -10 L 30 10 Q 15 20 0 10 Z M 40 0 C 41 0 42 1 40 0 Z\n"),
        font, &error))
        << error;
    notationdraw::UseGlyphFont(&font);
    const QRectF head = notationdraw::GlyphPath(0x4D).boundingRect();
    const QRectF kitHead = notationdraw::GlyphPath(0xE3).boundingRect();
    const QRectF clef = notationdraw::GlyphPath(0x70).boundingRect();
    notationdraw::UseGlyphFont(nullptr);
    EXPECT_DOUBLE_EQ(head.left(), 0);
    EXPECT_DOUBLE_EQ(head.top(), -10);
    EXPECT_NEAR(head.width(), 42, 1);
    EXPECT_EQ(kitHead, head);
    EXPECT_EQ(clef, ownClef);
    EXPECT_EQ(notationdraw::GlyphPath(0x4D).boundingRect(), ownHead);

    struct Damage
    {
        const char* what;
        QByteArray text;
    };
    const Damage damages[] = {
        {"empty", ""},
        {"comments only", "# nothing\n"},
        {"no code", "M 0 0 L 1 1 Z\n"},
        {"code out of range", "4096 M 0 0 L 1 1 Z\n"},
        {"code twice", "77 M 0 0 L 1 1 Z\n77 M 0 0 L 2 2 Z\n"},
        {"line before a move", "77 L 1 1 Z\n"},
        {"unknown segment", "77 M 0 0 A 1 1 Z\n"},
        {"coordinate missing", "77 M 0 0 C 1 1 2 2 3\n"},
        {"coordinate not a number", "77 M 0 0 L nan 1 Z\n"},
        {"coordinate out of range", "77 M 0 0 L 1e9 1 Z\n"},
        {"glyph without outline", "77\n"},
    };
    for (const Damage& d : damages) {
        notationdraw::GlyphFont damaged;
        error.clear();
        EXPECT_FALSE(notationdraw::ReadGlyphFont(write("damaged.glyphs", d.text), damaged, &error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
        EXPECT_TRUE(damaged.paths.empty()) << d.what;
    }
    EXPECT_FALSE(notationdraw::ReadGlyphFont(dir.filePath(QStringLiteral("none.glyphs")).toStdString(), font, &error));
}

} // namespace
