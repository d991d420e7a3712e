/*
 * Builds small score files byte by byte for a chosen format version and checks what the score
 * model makes of them. BuildFile is the common source: it writes one part, staff, bar and measure
 * with recognisable values, and adds or drops fields by version. The parameterised test reads such
 * a file on both sides of the version limits and expects either the written value or a default.
 * The other tests open the same bytes through the full path, covering refusals with their
 * messages, the importer for older files and progress reports. The last test leaves files aside
 * and checks the instrument templates a new score takes from the language setting.
 */
#include "EnfFileBuilder.h"
#include "ScoreFileTestSupport.h"

#include "IO/InstrumentTemplates.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EnfObjectFactory.h"

#include "support/ProfileAppFixture.h"
#include "WinApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace scoreheadergates {

using namespace bv;
using enfbuild::EnfFileBuilder;
using scoretest::TestScoreDocument;

// The records refer to one another by these ids, so they must differ from each other and agree
// between the lists and the records they name.
constexpr std::uint32_t kPart = 10;
constexpr std::uint32_t kStaff = 20;
constexpr std::uint32_t kBar = 30;
constexpr std::uint32_t kMeasure = 40;
constexpr std::uint32_t kBegin = 50;
constexpr std::uint32_t kEnd = 51;
// Two different marks, so that a test can tell whether the drum sets came from the score header or
// from the staff record.
constexpr std::uint8_t kHeaderDrumByte = 0x41;
constexpr std::uint8_t kStaffDrumByte = 0x42;

// A file of the version with one part of one staff and one bar, every field
// of every record as that version has it, each with a value of its own.
enfbuild::Bytes BuildFile(std::uint16_t nVersion, const char* pszMagic = "ENF ")
{
    // The builder knows the version, and AtLeast asks it. The order of the calls below is the
    // order of the bytes, so moving one changes the format under test.
    EnfFileBuilder b(nVersion);
    b.FileHeader(pszMagic);
    b.Begin("scor", 0);
    b.IdList({kPart});
    b.String("Gate title");
    b.String("Gate sub");
    // These three values are read back as the default tempo {3, 1, 72}.
    b.U16(3);
    b.U8(1);
    b.U16(72);
    // One instrument template.
    b.U16(1);
    b.I16(0);
    b.U16(0);
    b.FixedString("GateRow", kTemplateNameSize);
    b.FixedString("GR", kTemplateShortNameSize);
    b.I16(40);
    b.I16(-2);
    b.I32(123);
    // No text styles; the document's properties end at once.
    b.U32(0);
    b.U32(0);
    if (b.AtLeast(581)) {
        // An optional block that announces data.
        b.U8(1);
        b.U32(7);
        b.U32(2);
        b.U8(9);
        b.U8(9);
        b.U32(1);
        b.U16(0);
        b.U32(1);
        b.U8(1);
        b.U32(0);
        b.U32(0);
        b.U32(0);
    }
    // One drum-track style.
    b.U16(1);
    b.I32(0);
    b.I32(DrumTrackStyle::kOpenEnd);
    b.String("Swing");
    if (b.AtLeast(513))
        b.U32(kPart);
    // Versions before 576 hold one drum table of kPositionCount bytes in the score header. Later
    // ones hold a table of kByteCount bytes in each staff record instead, so exactly one of the
    // two blocks is written.
    if (!b.AtLeast(576)) {
        std::vector<std::uint8_t> sets(DrumSetTable::kPositionCount, 0);
        sets[0] = kHeaderDrumByte;
        b.Raw(sets);
    }
    if (b.AtLeast(528)) {
        for (int nPort = 0; nPort < 32; ++nPort) {
            // Left and right volumes differ for every port: port 5 gets 10 and 11, port 31 gets 62
            // and 63. A swapped side or a port off by one would show.
            b.U16(static_cast<std::uint16_t>(2 * nPort));
            b.U16(static_cast<std::uint16_t>(2 * nPort + 1));
        }
    }
    if (b.AtLeast(525)) {
        // Pan, then volume, of the percussion instrument, as the gate test reads them back.
        b.U32(77);
        b.U32(88);
    }
    if (b.AtLeast(516))
        b.U8(1);
    b.End();

    b.Begin("part", kPart);
    b.String("Gate part");
    b.U8(1);
    b.U8(0);
    if (b.AtLeast(523)) {
        b.U32(1234);
        b.U32(5678);
    }
    enfbuild::PageSetupFields(b);
    b.IdList({kStaff});
    b.IdList({kBar});
    b.U16(0);
    b.End();

    b.Begin("staf", kStaff);
    b.U32(kPart);
    b.I32(0);
    b.String("Gate staff");
    b.String("GS");
    b.U32(7);
    b.I32(0);
    b.U8(0);
    if (b.AtLeast(521)) {
        // Four voices follow one another without a count, so a wrong size for one voice shifts
        // everything after it in the record.
        for (int nVoice = 0; nVoice < 4; ++nVoice) {
            b.U32(3);
            b.U8(5);
            b.U8(1);
            b.I32(-7);
            b.U8(42);
            if (b.AtLeast(527)) {
                // From version 530 a further byte stands before the volume and pan. Both branches
                // write 90 and 30, so the test expects the same result whichever layout was read.
                if (!b.AtLeast(530)) {
                    b.U8(90);
                    b.U8(30);
                } else {
                    b.U8(3);
                    b.U8(90);
                    b.U8(30);
                }
                b.U8(1);
                b.U8(0);
            }
        }
    }
    if (b.AtLeast(576)) {
        // Here the mark is byte 0 of the full table, while the older header's mark ends up further
        // back in the staff's table.
        std::vector<std::uint8_t> sets(DrumSetTable::kByteCount, 0);
        sets[0] = kStaffDrumByte;
        b.Raw(sets);
    }
    b.IdList({kMeasure});
    b.IdList({});
    b.End();

    // The bar lies between two barlines: the first names it after a 0, the last before a 0. The
    // ids must match those given to BarRecord.
    enfbuild::BarlineRecord(b, kBegin, 0, kBar, kPart, 3);
    enfbuild::BarRecord(b, kBar, kPart, kBegin, kEnd, {kMeasure});
    enfbuild::MeasureRecord(b, kMeasure, kBar, kStaff, enfbuild::MeasureValues());
    enfbuild::BarlineRecord(b, kEnd, kBar, 0, kPart, 3);
    return b.Data();
}

// The parameter is the file version to build and read.
class HeaderGateTest : public ::testing::TestWithParam<int>
{
};

TEST_P(HeaderGateTest, EveryFieldIsReadFromTheVersionThatBroughtIt)
{
    const int v = GetParam();
    const auto version = static_cast<std::uint16_t>(v);
    TestScoreDocument doc;
    const MidiInstrumentList fresh(nullptr);
    const enfbuild::Bytes file = BuildFile(version);
    auto pReader = EnfStreamReader::FromBytes(file.data(), static_cast<int>(file.size()));
    // ReadEnf starts behind the file header, so the header has to be read here first. OpenEnf is
    // not involved in this test.
    pReader->ReadFileHeader();
    CScore& score = doc.Score();
    // Fatal on purpose: the checks below would reach into parts and staves that a failed read did
    // not make.
    ASSERT_TRUE(score.ReadEnf(*pReader, nullptr)) << "version " << v;

    EXPECT_STREQ(score.GetTitle(), "Gate title");
    EXPECT_STREQ(score.GetSubtitle(), "Gate sub");
    EXPECT_EQ(score.GetDefaultTempo(), (ScoreTempo{3, 1, 72}));
    ASSERT_NE(score.GetTemplateTable(), nullptr);
    EXPECT_EQ(score.GetTemplateTable()->GetCount(), 1);
    EXPECT_STREQ(score.GetTemplateTable()->GetName(0), "GateRow");
    ASSERT_EQ(score.GetDrumTrackStyles().GetCount(), 1);
    EXPECT_STREQ(score.GetDrumTrackStyles().GetEntry(0).name, "Swing");
    ASSERT_EQ(score.GetPartCount(), 1);
    CPart* pPart = score.GetPart(0);
    EXPECT_EQ(score.GetCurrentPart(), v >= 513 ? pPart : nullptr);
    EXPECT_EQ(score.GetParam(0), v >= 516 ? 1 : 0);
    // A file before 528 has no port volumes, and 0xFFFF marks a port as unset. Otherwise the
    // expected values follow from the builder: 2 * 5 = 10 on the left, 2 * 31 + 1 = 63 on the
    // right.
    EXPECT_EQ(score.GetPortLeftVolume(5), v >= 528 ? 10 : 0xFFFF);
    EXPECT_EQ(score.GetPortRightVolume(31), v >= 528 ? 63 : 0xFFFF);
    CMidiInstrument* pPercussion = doc.Instruments().GetPercussionInstrument();
    ASSERT_NE(pPercussion, nullptr);
    // A fresh list supplies the expected pan and volume for files before 525, so the test does not
    // repeat the default numbers.
    MidiInstrumentList defaults(nullptr);
    EXPECT_EQ(pPercussion->GetPan(), v >= 525 ? 77 : defaults.GetPercussionInstrument()->GetPan());
    EXPECT_EQ(pPercussion->GetVolume(), v >= 525 ? 88 : defaults.GetPercussionInstrument()->GetVolume());

    EXPECT_STREQ(pPart->GetOwnName(), "Gate part");
    EXPECT_EQ(pPart->GetParam(PARTPARAM_HEADING_POS0), v >= 523 ? 1234 : 0);
    EXPECT_EQ(pPart->GetParam(PARTPARAM_HEADING_POS1), v >= 523 ? 5678 : 0);
    ASSERT_NE(pPart->GetPageFormatList(), nullptr);
    EXPECT_EQ(pPart->GetPageFormatList()->GetTemplate(3).width, 77727);

    CSystemManager* pManager = pPart->GetManager();
    ASSERT_EQ(pManager->GetStaffCount(), 1);
    ASSERT_EQ(pManager->GetSystemCount(), 1);
    CStaff* pStaff = pManager->GetStaff(0);
    EXPECT_STREQ(pStaff->GetOwnName(), "Gate staff");
    // The single table of an older header lands behind four blocks of kPositionCount bytes in the
    // staff's table, so its first byte is looked for there. From 576 on the staff's own byte 0 is
    // checked.
    EXPECT_EQ(pStaff->GetDrumSets().GetBytes()[v >= 576 ? 0 : 4 * DrumSetTable::kPositionCount],
              v >= 576 ? kStaffDrumByte : kHeaderDrumByte);
    CMidiInstrument* pVoice = pStaff->GetVoiceInstrument(0);
    if (v >= 521) {
        ASSERT_NE(pVoice, nullptr);
        EXPECT_EQ(pVoice->GetChannel(), 5);
        EXPECT_EQ(pVoice->GetProgram(), 42);
        if (v >= 527) {
            EXPECT_EQ(pVoice->GetVolume(), 90);
            EXPECT_EQ(pVoice->GetPan(), 30);
            EXPECT_TRUE(pVoice->IsMuted());
        }
    } else if (pVoice) {
        // Made afresh after reading, with nothing of the record.
        EXPECT_EQ(pVoice->GetChannel(), CMidiInstrument().GetChannel());
        EXPECT_FALSE(pVoice->HasOwnProgram());
    }

    CSystem* pBar = pManager->GetSystem(0);
    EXPECT_EQ(pBar->GetNominalWidth(), 12345);
    EXPECT_EQ(pBar->GetBeginBarline()->GetParameter(3), v >= 518 ? 3 : 2);
    CMeasure* pMeasure = pBar->GetMeasure(0);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 111);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE), 333);
    // Before 518 the value does not come through as 0x1234, and the measure must hold this fixed
    // number instead.
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_VALUE3), v >= 518 ? 0x1234 : 0x087FF900);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_FIRST_LINE), v >= 576 ? 0x7FFE : 0x8000);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_LINE_COUNT), v >= 576 ? 4 : 5);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_HIDDEN_LINES), v >= 580 ? 2 : 0);
    EXPECT_TRUE(pMeasure->IsShown());
    EXPECT_TRUE(pMeasure->IsRepeatLast());
}

// The list holds each limit used in BuildFile together with the version just below it, such as 512
// and 513 or 575 and 576. A new limit needs both of its sides added here, or one branch goes
// untested.
INSTANTIATE_TEST_SUITE_P(Versions, HeaderGateTest,
                         ::testing::Values(512, 513, 515, 516, 517, 518, 520, 521, 522, 523, 524, 525, 526, 527, 528,
                                           529, 530, 575, 576, 577, 578, 579, 580, 581, 582, 583, 585, 586));

TEST(OpenScoreFileTest, TheMagicAndTheVersionDecideWhetherAFileOpens)
{
    struct Case
    {
        const char* magic;
        int version;
        bool opens;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"ENF ", 586, true, {}},
        {"EMNF", 586, true, {}},
        {"ENF ", 587, false, {"Incorrect file version"}},
        {"ENF ", 600, false, {"Incorrect file version"}},
        {"ENF ", 512, true, {}},
        // No importer of older files is registered.
        {"ENF ", 511, false, {"Incorrect file version"}},
        {"ENFX", 586, false, {}},
    };
    // 512 and 586 are the outermost versions that open, and 511 and 587 fail just outside them. A
    // wrong magic is refused without a message, a wrong version with one.
    for (const Case& c : cases) {
        // Made before the document, so it outlives it and also catches a message raised while the
        // document is destroyed.
        scorefiletest::MessageCatcher catcher;
        TestScoreDocument doc;
        const auto file = BuildFile(static_cast<std::uint16_t>(c.version), c.magic);
        EXPECT_EQ(scorefiletest::LoadScoreBytes(doc, file), c.opens) << c.magic << " " << c.version;
        EXPECT_EQ(catcher.texts, c.messages) << c.magic << " " << c.version;
        // The mask keeps the icon bits of the box type, and 0x10 is the Win32 error icon.
        for (const UINT nType : catcher.types)
            EXPECT_EQ(nType & 0xF0u, 0x10u) << "error icon";
        // A refused file must leave the score without parts, not half loaded.
        EXPECT_EQ(doc.Score().GetPartCount(), c.opens ? 1 : 0);
    }
}

TEST(OpenScoreFileTest, OlderFilesGoToTheRegisteredImporterWhichFillsTheObjectsAndPartIds)
{
    int nCalls = 0;
    // The importer builds one part from a version-512 file body.
    const auto body = BuildFile(512);
    // The hook holds references to nCalls and body, so it must be taken out before they end. The
    // former hook is kept for that.
    const LegacyEnfImportHook old = SetLegacyEnfImporter(
        [&nCalls, &body](EnfStreamReader& reader, CScore&, EnfObjectList& objects, std::vector<std::uint32_t>& ids) {
            ++nCalls;
            // The hook sees the reader of the outer 511 file, but builds its objects from the
            // separate 512 body.
            EXPECT_EQ(reader.GetVersion(), 511);
            auto pInner = EnfStreamReader::FromBytes(body.data(), static_cast<int>(body.size()));
            pInner->ReadFileHeader();
            // Steps over the ten-byte header of the score record: tag, length and id. The list of
            // part ids comes right after it.
            pInner->ReadU32();
            pInner->ReadU16();
            pInner->ReadU32();
            pInner->ReadIdList(ids);
            // The scratch score takes in the rest of the score record so that the reader stands at
            // the first part record. Its title and tempo are dropped with it.
            CScore scratch;
            scratch.ReadHeader(*pInner);
            return EnfObjectFactory::ReadObjects(objects, *pInner);
        });
    scorefiletest::MessageCatcher catcher;
    TestScoreDocument doc;
    EXPECT_TRUE(scorefiletest::LoadScoreBytes(doc, BuildFile(511)));
    EXPECT_EQ(nCalls, 1);
    EXPECT_TRUE(catcher.texts.empty());
    ASSERT_EQ(doc.Score().GetPartCount(), 1);
    EXPECT_STREQ(doc.Score().GetPart(0)->GetOwnName(), "Gate part");
    SetLegacyEnfImporter(old);
}

TEST(OpenScoreFileTest, AProgressRunnerRunsTheReadWithTheFileNameInItsText)
{
    // No MessageCatcher is used here, so the test registers the strings itself, or the progress
    // text could not be compared.
    res::RegisterResourceStringTable();
    struct Runner : IScoreProgressRunner
    {
        bool Run(const CString& strText, const ScoreProgressJob& job) override
        {
            text = strText.GetString();
            // The load happens inside job, so a runner that did not call it would load nothing.
            // Its result is passed on as the result of Run.
            return job(&progress);
        }
        std::string text;
        scorefiletest::RecordingProgress progress;
    } runner;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString strPath = dir.filePath("Song.enf");
    const auto file = BuildFile(586);
    QFile out(strPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    // Closed before loading, so that all bytes have reached the file.
    out.close();

    // Installed just around the load and put back afterwards, because the runner is local to this
    // test.
    IScoreProgressRunner* pOld = SetScoreProgressRunner(&runner);
    TestScoreDocument doc;
    EXPECT_TRUE(scorefiletest::LoadScoreFile(doc, CString(strPath)));
    SetScoreProgressRunner(pOld);
    // The text shows the bare file name, without the temporary directory.
    EXPECT_EQ(runner.text, "Loading file\nSong.enf\nplease wait...");
    // Eight steps inside one range.
    const auto& calls = runner.progress.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "begin 8");
    EXPECT_EQ(calls.back(), "end");
    // The number of single steps must match the 8 announced at the start, so that the range is
    // filled when it ends.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "step 1"), 8);
}

// --- built-in instrument templates -----------------------------------------------------------

class LanguageApp : public CWinApp
{
public:
    LanguageApp(int& argc, char** argv) : CWinApp("Brevisto Template Test", argc, argv) {}
};

class BuiltInTemplateTest : public bvtest::ProfileAppFixture<LanguageApp>
{
};

TEST_F(BuiltInTemplateTest, ANewScoreTakesTheBuiltInTableOfTheInterfaceLanguage)
{
    struct Case
    {
        const char* language;
        const char* name;
        const char* shortName;
    };
    // An empty setting counts as English. Row 3 is the same instrument in both languages, so just
    // the names differ between the cases.
    const Case cases[] = {
        {"Deutsch", "Cembalo", "Cemb"},
        {"English", "Harpsichord", "Harpsi"},
        {"", "Harpsichord", "Harpsi"},
    };
    for (const Case& c : cases) {
        // Written before the score is made, because the constructor already picks the table.
        ASSERT_TRUE(m_app->WriteProfileString("Language", "Language", c.language));
        CScore score;
        ASSERT_NE(score.GetTemplateTable(), nullptr);
        const InstrumentTemplateTable& table = *score.GetTemplateTable();
        EXPECT_EQ(table.GetCount(), 69) << c.language;
        EXPECT_STREQ(table.GetName(3), c.name);
        EXPECT_STREQ(table.GetShortName(3), c.shortName);
        ASSERT_NE(table.GetRow(3), nullptr);
        EXPECT_EQ(table.GetRow(3)->program, 6);
        EXPECT_EQ(table.GetRow(3)->transposition, 0);
        // 6250335 is 0x5F5F5F, a grey with 95 in each of its three colour bytes.
        EXPECT_EQ(table.GetRow(3)->colour, 6250335);
        // A reset parses the text of the language again.
        ASSERT_TRUE(m_app->WriteProfileString("Language", "Language", "Deutsch"));
        // For the two non-German cases this turns Harpsichord into Cembalo, which proves that the
        // setting is read anew. The table is fetched again afterwards, as the earlier reference
        // may no longer hold.
        EXPECT_TRUE(score.ResetInstrumentTemplates());
        EXPECT_STREQ(score.GetTemplateTable()->GetName(3), "Cembalo");
    }
}

} // namespace scoreheadergates
