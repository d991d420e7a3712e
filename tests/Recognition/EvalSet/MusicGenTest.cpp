// The generator of the evaluation set (tools/evalset/musicgen.py), its
// pieces written as make_set.py writes them: the pieces of several pages say what their pages
// print (every measure once, on its page and system, each voice filling its
// printed measure, the endings and the bar split at a repeat in place), and
// the pieces of one page stay as they were, byte for byte, since every
// figure of the benchmark is measured on them.
#include "EvalScore.h"
#include "support/SourceTree.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using bv::evalset::ParseQuarters;

// Runs the Python generator in a child process and reads back the files it wrote. Pieces takes the
// kinds and seeds from seeds.json, WritePieces fills a temporary folder, and Read fetches one file
// of one piece. SeveralPages divides the list between the two tests: one follows the measures,
// systems and voices through the truth, the other compares hashes with the table in OnePagePieces.
// Read finds nothing until WritePieces has succeeded, so both tests assert on that first.
struct Piece
{
    QString kind;
    int seed = 0;
};

// If seeds.json can't be opened the check fails and the list comes back empty; the counts at the
// end of both tests then fail as well.
std::vector<Piece> Pieces()
{
    QFile file(bv::test::SourcePath("tools/evalset/seeds.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<Piece> pieces;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).object().value("pieces").toArray())
        pieces.push_back({value.toObject().value("kind").toString(), value.toObject().value("seed").toInt()});
    return pieces;
}

// The MusicXML and truth of every piece of seeds.json, written into
// folder/pieces as make_set.py writes them.
bool WritePieces(const QTemporaryDir& folder)
{
    // The system's own Python is preferred where it exists; otherwise the name alone leaves the
    // search to the PATH.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // After -c the arguments start at sys.argv[1]: first the folder of the tools, put at the front
    // of the import path, then the output folder. makedirs raises if pieces is already there, so
    // the folder must be fresh. The script walks the same seeds.json that Pieces reads, so the
    // files and the list agree.
    const QString script = "import json, os, sys\n"
                           "sys.path.insert(0, sys.argv[1])\n"
                           "import make_set\n"
                           "os.makedirs(os.path.join(sys.argv[2], 'pieces'))\n"
                           "for p in json.load(open(os.path.join(sys.argv[1], 'seeds.json')))['pieces']:\n"
                           "    make_set.write_piece(p, sys.argv[2])\n";
    QProcess process;
    // -B keeps Python from writing bytecode files into the source tree when it imports make_set.
    process.start(python, {"-B", "-c", script, bv::test::SourcePath("tools/evalset"), folder.path()});
    // Waits up to five minutes. The wait also answers false when Python could not be started, and
    // the exit status is looked at before the exit code because the code means nothing after a
    // crash.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Python's error output goes into the failure, so an exception in the generator shows its
        // traceback in the test log.
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// The name is built from kind, seed and suffix: piano, 3 and ".truth.json" give
// pieces/piano-3.truth.json. When the file can't be opened, text is left as it was.
bool Read(const QTemporaryDir& folder, const Piece& piece, const char* suffix, QByteArray& text)
{
    QFile file(folder.filePath("pieces/" + piece.kind + "-" + QString::number(piece.seed) + suffix));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll();
    return true;
}

// Decides which test a piece belongs to. A new kind of several pages must be added here, or it
// goes to the hash test and fails there for want of an entry in the table.
bool SeveralPages(const QString& kind)
{
    return kind == "choir" || kind == "sonata" || kind == "quartetmvt";
}

// A value that can't be parsed is recorded as a failure but does not stop the test. A missing key
// reads as an empty string, which ParseQuarters refuses too.
qint64 Ticks(const QJsonValue& value)
{
    std::int64_t ticks = -1;
    EXPECT_TRUE(ParseQuarters(value.toString(), ticks)) << value.toString().toStdString();
    return ticks;
}

TEST(MusicGen, APieceOfSeveralPagesListsEveryMeasureOnceOnItsPageAndSystem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(WritePieces(folder));
    int nPieces = 0;
    for (const Piece& piece : Pieces()) {
        if (!SeveralPages(piece.kind))
            continue;
        SCOPED_TRACE(piece.kind.toStdString() + "-" + std::to_string(piece.seed));
        QByteArray text;
        ASSERT_TRUE(Read(folder, piece, ".truth.json", text));
        const QJsonObject truth = QJsonDocument::fromJson(text).object();
        const QJsonArray measures = truth.value("measures").toArray();
        const QJsonArray pages = truth.value("pages").toArray();
        EXPECT_GE(pages.size(), 2);
        EXPECT_LE(pages.size(), 4);
        // The measure expected next, counted through the whole piece and not reset at a page. If
        // the first page lists 0 to 11, the second must begin with 12; a gap or a repeated measure
        // fails at once.
        int next = 0;
        for (const QJsonValue& page : pages) {
            // Walks the same numbers a second time through the systems of the page. From 12,
            // systems of 4 and 5 measures must hold 12 to 15 and 16 to 20, and both counters must
            // then stand at 21.
            int inSystems = next;
            for (const QJsonValue& system : page.toObject().value("systems").toArray())
                for (const QJsonValue& bar : system.toArray())
                    EXPECT_EQ(bar.toInt(), inSystems++);
            for (const QJsonValue& bar : page.toObject().value("measures").toArray())
                EXPECT_EQ(bar.toInt(), next++);
            EXPECT_EQ(inSystems, next) << "the systems hold the page's measures";
        }
        // Catches measures at the end of the piece that no page lists.
        EXPECT_EQ(next, measures.size());
        // Each voice fills the measure as printed (a pickup, a bar split by
        // a repeat), note after note; a grace note takes no time.
        const qint64 full = Ticks(measures[measures.size() > 1 ? 1 : 0].toObject().value("length"));
        for (int m = 0; m < measures.size(); ++m) {
            const QJsonObject measure = measures[m].toObject();
            const qint64 length = Ticks(measure.value("length"));
            // The time filled so far, by staff and voice. A new entry starts at 0, so the first
            // note of a voice must begin at the start of the measure.
            std::map<std::pair<int, int>, qint64> filled;
            for (const QJsonValue& value : measure.value("events").toArray()) {
                const QJsonObject event = value.toObject();
                if (event.value("grace").toBool())
                    continue;
                qint64& at = filled[{event.value("staff").toInt(), event.value("voice").toInt()}];
                // Checked before the duration is added. For a quarter, a half and a quarter, the
                // time goes 0, 1, 3 and ends at 4 quarters; a gap or an overlap makes the next
                // onset differ.
                EXPECT_EQ(Ticks(event.value("onset")), at) << "measure " << m;
                at += Ticks(event.value("duration"));
            }
            // Only voices with at least one event that is not a grace note are in the map, so a
            // voice without any is not checked here.
            for (const auto& [voice, ticks] : filled)
                EXPECT_EQ(ticks, length) << "measure " << m << ", staff " << voice.first << ", voice " << voice.second;
            // A first ending ends with a repeat; the second follows it; a
            // bar split by a repeat's start makes a full bar of its two parts.
            if (measure.value("ending").toInt() == 1) {
                EXPECT_TRUE(measure.value("end_repeat").toBool());
                // Must stop the test when it fails, because the next line indexes the measure
                // after this one.
                ASSERT_LT(m + 1, measures.size());
                EXPECT_EQ(measures[m + 1].toObject().value("ending").toInt(), 2);
            }
            // The repeat may start inside a bar, which leaves two short measures, or at an
            // ordinary barline between two full ones.
            if (m + 1 < measures.size() && measures[m + 1].toObject().value("start_repeat").toBool()) {
                const qint64 after = Ticks(measures[m + 1].toObject().value("length"));
                // Only short measures have to add up. With a full bar of 4 quarters, parts of 3
                // and 1 give 4 and pass; two full bars would give 8 and are left alone.
                if (length < full || after < full)
                    EXPECT_EQ(length + after, full) << "measure " << m;
            }
        }
        ++nPieces;
    }
    // Keeps the test from passing with nothing examined, for instance when the list of pieces is
    // empty or a kind has been renamed.
    EXPECT_EQ(nPieces, 24) << "eight seeds of each of the three kinds";
}

// SHA-256 of the MusicXML and the truth of every piece of one page (kind,
// seed), as the benchmark's figures were measured on them.
const std::map<std::pair<QString, int>, std::pair<const char*, const char*>>& OnePagePieces();

// The hashes are taken over the raw bytes of both files, so even a change of spacing or of the
// order of keys in the output counts as a change.
TEST(MusicGen, PiecesOfOnePageStayByteForByteAsTheyWere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(WritePieces(folder));
    int nPieces = 0;
    for (const Piece& piece : Pieces()) {
        if (SeveralPages(piece.kind))
            continue;
        SCOPED_TRACE(piece.kind.toStdString() + "-" + std::to_string(piece.seed));
        const auto known = OnePagePieces().find({piece.kind, piece.seed});
        // Has to stop the test here, since the entry is read below. A piece added to seeds.json
        // without hashes ends at this line.
        ASSERT_NE(known, OnePagePieces().end()) << "a new piece of one page needs its hashes here";
        QByteArray xml, truth;
        ASSERT_TRUE(Read(folder, piece, ".xml", xml) && Read(folder, piece, ".truth.json", truth));
        // toHex gives 64 lower-case digits, so the table must hold its hashes in lower case too.
        EXPECT_EQ(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex().toStdString(),
                  known->second.first);
        EXPECT_EQ(QCryptographicHash::hash(truth, QCryptographicHash::Sha256).toHex().toStdString(),
                  known->second.second);
        ++nPieces;
    }
    // The loop finds pieces that the table lacks; this finds the reverse, an entry whose piece is
    // no longer in seeds.json.
    EXPECT_EQ(nPieces, static_cast<int>(OnePagePieces().size()));
}

} // namespace

namespace {

// This unnamed namespace is the same one as above within the translation unit, so this defines the
// function declared before the test. The long table can thus stand after the code that uses it.
const std::map<std::pair<QString, int>, std::pair<const char*, const char*>>& OnePagePieces()
{
    // Keyed by kind and seed, with the hash of the MusicXML first and that of the truth second.
    // The map is built on the first call. It keeps one entry for a key, so a pair entered twice
    // would not add to its size.
    static const std::map<std::pair<QString, int>, std::pair<const char*, const char*>> kPieces{
        {{"chorale2", 1},
         {"c2575fc3fce9c27d9aeea7c3e0d294129605a68b0f82add4b4eca5b576ff405d",
          "49e76201dd35b5599d2317e8767d327bfcffba79de9e33aa51d71a690bd71d1e"}},
        {{"chorale2", 2},
         {"d86ce949dd0d221a471a5a1d6b7377abab52bdf6fbad0c2453996d617dee1ab8",
          "fa1804ee43a4e9b7ee62dbab3809de01e5f125e03602af2782beb68ac9ad48ec"}},
        {{"chorale2", 3},
         {"79a950277e01be3ae59f4d69c813b34fe9fc448a0f16bce95ceed94cb50a06ea",
          "eb6cbe245ca8b0afe7a06c640dd48a0c51cf3a476d39b1e45ce2865b5f7f5e3c"}},
        {{"chorale2", 4},
         {"27404496ff8cf49d1b92d6fc250e35c5ae54cef8cdd094fcf0ff44b0376fb38d",
          "10b5c01704444e0d14b8666ddcb7ed43641fe69b9e244ce810274d71c0568cf6"}},
        {{"chorale2", 5},
         {"17c97122e6ac551419a54bdd0e48bb743aaf694b895a6a12b586aedf8a3c411f",
          "0af5485dcc2bec23c819d538996d0d74726ed41699bdd0ed30b512ae374d7673"}},
        {{"chorale2", 6},
         {"1931477299284e7f6242960dfe3bfb773e92f84c279d38c8c8ff235d8e985eca",
          "bece1a093a940281774b9848faa468cc99977ccc6a78373f1dd01372523e0db5"}},
        {{"chorale2", 7},
         {"c8cdae5f286cfdb6d5955df0fa49f63ef8d114887a9cc80823482729fac46134",
          "fbab1e9949c55f22566c81a23bfd915d05e9d5e543d1fd0827bf858d443d1ba0"}},
        {{"chorale2", 8},
         {"e60c4d6da7217a10f8d0b8030373a7630740bfe8d78163cddda0005ac3a93b3d",
          "d5bdb4735a5e58d3651648d3902cf1739c761e2fa638be70738407937671ebf2"}},
        {{"chorale4", 1},
         {"bb0086a327f4c89adac04bd5d36b6610c74a9679710d3d05b896a7ba2193fea3",
          "5f6372937bf6855ac381917001e1ee84631724a36e020e070208f66877d6e5ae"}},
        {{"chorale4", 2},
         {"4b31a52ceba8e3d8a096ff3a836718469f2c6bed98328e0c8683ac169ccc9d85",
          "e2a58beaf40f980c7b08196ea8c1ba9dc54f79d0f9b080d3ef24680a29fec3ac"}},
        {{"chorale4", 3},
         {"40be5cb4f717443ac9a2ee22d7f8dd74115f7805810a5b60a01c93f1c3ab2b2e",
          "3bfef13e9e23ced5860a57629d21b8aa68158addeb369ee04e3c2742433852b2"}},
        {{"chorale4", 4},
         {"d268c46e28fa3e9d4466be1713dd402ce0332ec785adae4b12b37cf9dae83dd1",
          "90984f875cd047d5416088c7ce1f25b01a849f8f12b6dd6f28931cff2cf0fb45"}},
        {{"chorale4", 5},
         {"cf143fc52b37dfa1375cbb0fed1385e71a12e2e080872afebf5652b60ff99f8f",
          "b896ea03cf0dd568a4b07a475f9b9ebb1d1306e7da54245c4d1ba15d77794f5c"}},
        {{"chorale4", 6},
         {"914dc7760514dfcb5cf4bd72051f00fec44be68d8eb860d2f74b4d8d34cc7c78",
          "4675d3dfba3ba10fa432f9a140b45ca34d61945277d91e105617c843167ea9de"}},
        {{"chorale4", 7},
         {"58c503c6c66830c146382519381067fea747927a00860ae162a2a73cb03fc52f",
          "47206db27e456c3253eff80a10677e7f5011d5c01c3113d8d40b10d29055c973"}},
        {{"chorale4", 8},
         {"ab1373345766f27157ee6a203bab516e320a43de7a975f25289ddfece57531bf",
          "a658f5c330f195d839bc34676208d8be38bb3c7eacd3ccee54798d8754d196a9"}},
        {{"piano", 1},
         {"14876934e8e34906bf2382bb78018818b021feb285778ec890af402ad4a9c750",
          "e7f81ee40d1558a615fa32d26ba5a2538bb55541cb88dd4865611fe2a8f2d191"}},
        {{"piano", 2},
         {"7c2fd586f71a7693d76c24283a7f4b7bbb72375c938d719da5f3383d9151b371",
          "c070d4672f298cfb638e0c8e8a2cfde83b907894a5bac4d927fb25811c3d1926"}},
        {{"piano", 3},
         {"36c7bc03e4c4b0a56dd565c5cf1e3720439aee9398a74ada363fdca7e272dc3f",
          "381e86a77ec23c97634f5bb48f5a112db56c1bf34aa59a9944fc49e362154893"}},
        {{"piano", 4},
         {"43ad8b07f45bd8bb35fd38dd7d971646963350403985f0a7f227532af9d608d9",
          "c3b1dc58490f653c758d5ccac30958ca59a27f24c5428fd39a059d898debaae2"}},
        {{"piano", 5},
         {"4375b4a7ab668d6dca72d860de1cd9b5ab55d61fba4eeb698165ebc73431d154",
          "d5f1984e6cc657ab4ce1530c2cda5da97315d02652c816247edd3a3dc651d42a"}},
        {{"piano", 6},
         {"6c8118db9f8a4880950acb6220878be628420f12f838a6e49cf42da6a4c7a08c",
          "c9af37edf8dd52a77eb379b99cb6c2a33acf198f52ff2174384079d2840f42f2"}},
        {{"piano", 7},
         {"febc77352c4223622b720992daa9862a8183e7a3156d2f22fb9a0ccbf4e9053a",
          "f5f94e430738b5b3f5ea80eb714fbf89099c420e5f6ef141b7a3e1cd54c8ea91"}},
        {{"piano", 8},
         {"be5115e65855e2016de264a61897e0fa08c8fd4ed60be421f69e2d15f3c5fbf6",
          "ff936e033e1bd480226b66f4e5dbf3ca0b29a301a175891431ce904104279d18"}},
        {{"quartet", 1},
         {"5f3c019ffe572aabe91cfba01595d378056b0999da8bc8dd3aa9f5c9566ebc71",
          "13000f74461bad7292d2de3a1b4c7be766a950a7bc5857ab436f6d4b01c46f53"}},
        {{"quartet", 2},
         {"6d746b95a1eb96531f6e4b49e4e34d6e558b3594ade5f88143fb1bbf4c70c90c",
          "fea953d9984f04d683d3ab4dfeb7ebd51e966a96accfc54b9b60cf373a1d866f"}},
        {{"quartet", 3},
         {"a391f061ca418a18fc10072669c0490ed42ae640dd854fa00d6eb38a21d7a899",
          "217bced889edee211413a5571e0e5e76a3ecc1e445169f5181dedf68330f410a"}},
        {{"quartet", 4},
         {"0a75adfeb4e089ae8a3a7607feb275d1102becc8ae486868c19aa1843ba2e3b9",
          "1d80214eb30e928d8d245c45a7e3c5b90511fa1cc8b4b447f4871d0662dc2ddb"}},
        {{"quartet", 5},
         {"577d001112296ee08c5d837547b58a20a29542adebc12894764c5fbb308480c7",
          "86cfdcc54d191581a4f77884f58d0ad309ac5023877648159e31d235c05fb8c6"}},
        {{"quartet", 6},
         {"6e569e09d70a9fe54cfe833b63f6d5765f06aee4687157db00f4b379e01351c2",
          "159e6ac3309d9c02313336cf0e05a3c4497bcbf6fb81b12a41f507b9e030df66"}},
        {{"quartet", 7},
         {"45a88b725243c2057ce8e29d2d58eb5b004aaaf0b396355faf53868a6eb82e2d",
          "4dda4299dfd608ab39ce3389b9db525e524d63e34b240ec27542ae80ba03747e"}},
        {{"quartet", 8},
         {"9f29b95b6ab55a418acd04f25b1061772463d2070210f8d6db3bd7aafa88d754",
          "2030e02ff122f6bcfa09552162368ae06ea1ce1179b46e0429f29c80e2743a5e"}},
        {{"study", 1},
         {"c91777b7f72087bf8b8a384bd8a6bf93d0d87d2aae1a801182a597bd2a20db9b",
          "03fd402f24e46c27dc956ad520047160fc9347e97ae4cd953d947fc8d337a35d"}},
        {{"study", 2},
         {"6dc15f5394bda98c2f9fd0223ca1e238e005988234ee47c7d27a3df9272dfa66",
          "a7ebc54267c9669ebdf244c1717bee89f8dcdad0d4c61822366ca1fe01b24971"}},
        {{"study", 3},
         {"b57ad7607ba36b912f4ed5485ed7d802e78eb1820ef9a80eb3f9e955b28aeeb3",
          "8dd95fde643e7df0f7387398ea9895c6569681d800f03fa0a5a0452f11a4ca1f"}},
        {{"study", 4},
         {"635c9a8ed5124c764b82d8512c2f66279b87f6ad99908073fd79c3dfe71c7b10",
          "e806b5572f4566b4d989eb84a6c1f20ad10c27c850705decc57f715f03f76180"}},
        {{"solo", 1},
         {"9e877b8f1e47dae8d58d27c9c2f7a6ebd1c1c1db065e3ea6d6477341ca900771",
          "756a882df7a668c39a1c21d1dc7271a12b8d1523ab7b4fc2f5b7bb49e8ba3572"}},
        {{"solo", 2},
         {"51b43bed9b5ff11b2c8679794a2745452f3942327835209752758829355fa084",
          "8e61e43df58f71df3070774406e7862e0dd5ee254c3e15d7b3cc77ac76478291"}},
        {{"solo", 3},
         {"5a2ba86199d8a453be303c5a2b7105aebfb1e26314cfa6fd756994a2d8db0287",
          "113a2703464cd820246a4f0d4de31f92b7643c0b6dd2a24153ce081b8226f763"}},
        {{"solo", 4},
         {"4e654c9e67ac58f5dcafeb933b2faf21a6e2faa245a39db09bec118b1a470d0b",
          "d8f3c7dbfeb7233f279d18b7c85cc92bb2743acc2df720eeb0b68b8637dcf8cb"}},
    };
    // Every call must answer the same map: the test compares an iterator found through one call
    // with the end() of another, which would be invalid between two copies.
    return kPieces;
}

} // namespace
