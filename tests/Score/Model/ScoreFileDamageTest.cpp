// A saved score cut short at every length and with bytes changed throughout
// reads either completely or with the corrupt-file message: never a crash,
// a hang or a leak (this test runs under the sanitizers too).
#include "ScoreFileTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Chunks/SignatureOperations.h"

#include <gtest/gtest.h>

namespace scorefiledamage {

using namespace bv;
using scorefiletest::Bytes;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

Bytes SavedScore()
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    AddNewTimeSignature(pManager->GetSystem(0), ++doc.Counter())->SetSignature(6, 8, false);
    AddNewTimeSignature(pManager->GetSystem(2), ++doc.Counter())->SetSignature(2, 2, true);
    AddNewKeySignature(pManager->GetStaff(0)->GetMeasure(1), ++doc.Counter())->ApplyKey(2, kKeyFlats, false);
    AddNewClef(pManager->GetStaff(2)->GetMeasure(0), 0, ++doc.Counter())->ApplyKind(kClefBass);
    auto* pJump = new CJumpChunk(++doc.Counter(), 2);
    pJump->AttachToBarline(pManager->GetSystem(0)->GetEndBarline());
    // Bar 1 of the first staff: four eighths, three beamed, a tie from the
    // third to the fourth, a triplet, a lyric and a pedal line.
    CMeasure* pMeasure = pManager->GetSystem(1)->GetMeasure(0);
    std::vector<CStemChunk*> stems;
    std::vector<CNoteChunk*> notes;
    for (int i = 0; i < 4; ++i) {
        CVerticalEventChunk* pEvent = InsertVerticalEvent(nullptr, pMeasure, 1000 + 6000 * i);
        int nSlot = -1;
        const std::uint32_t nId = ++doc.Counter();
        EXPECT_TRUE(pEvent->AddNewDurationChunk(nSlot, EnfTag("stem"), 5, nId));
        stems.push_back(dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId)));
        EXPECT_NE(stems.back(), nullptr);
        notes.push_back(stems.back()->CreateNote(++doc.Counter()));
        notes.back()->SetParam(kNoteParamPosition, 0x88004);
        if (i == 0)
            pEvent->SetLyric(MakeLyric("la", 0, 0), 0);
    }
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pManager->GetStaff(0));
    for (int i = 0; i < 3; ++i)
        pBeam->AddStem(stems[static_cast<std::size_t>(i)]);
    pBeam->Layout();
    doc.Transaction().Begin(0);
    EXPECT_NE(notes[2]->CreateTie(&doc.Transaction(), notes[3], false, false), nullptr);
    EXPECT_NE(CreateLongChunk(&doc.Transaction(), pMeasure, 999, pMeasure, 13001), nullptr);
    EXPECT_NE(InsertLongPedal(&doc.Transaction(), kLongPedalKindBracket, pMeasure, 500, pMeasure, 20000), nullptr);
    doc.Transaction().End();
    MakePart(doc, 1, 2);
    doc.Score().SetTitle("Damaged");
    for (int p = 0; p < doc.Score().GetPartCount(); ++p) {
        for (CStaff* pStaff : doc.Score().GetPart(p)->GetManager()->GetStaves())
            pStaff->UpdateNameEvent(nullptr);
    }
    return scorefiletest::SaveScore(doc.Score());
}

// Reads the bytes; a failed read must have said so and left no part.
void ReadDamaged(const Bytes& bytes, const std::string& what)
{
    scorefiletest::MessageCatcher catcher;
    TestScoreDocument doc;
    const bool bRead = scorefiletest::LoadScoreBytes(doc, bytes);
    if (bRead) {
        EXPECT_TRUE(catcher.texts.empty()) << what;
        for (int p = 0; p < doc.Score().GetPartCount(); ++p)
            EXPECT_NE(doc.Score().GetPart(p)->GetManager(), nullptr) << what;
        return;
    }
    EXPECT_EQ(doc.Score().GetPartCount(), 0) << what;
    // A foreign magic or version answers with its own message or none.
    EXPECT_LE(catcher.texts.size(), 1u) << what;
}

TEST(ScoreFileDamageTest, EveryTruncationReadsCleanly)
{
    const Bytes file = SavedScore();
    // The damage reaches every kind of record the score holds.
    const std::vector<std::string> tags = scorefiletest::RecordTags(file);
    for (const char* tag : {"vert", "stem", "note", "bea-", "tie-", "tup-", "ped-", "ped^"})
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    ASSERT_GT(file.size(), 200u);
    for (std::size_t n = 0; n < file.size(); ++n)
        ReadDamaged(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), "cut at " + std::to_string(n));
    // The whole file reads.
    TestScoreDocument doc;
    EXPECT_TRUE(scorefiletest::LoadScoreBytes(doc, file));
}

TEST(ScoreFileDamageTest, ChangedBytesReadCleanly)
{
    const Bytes file = SavedScore();
    const std::uint8_t masks[] = {0xFF, 0x01, 0x80, 0x10};
    for (std::size_t n = 6; n < file.size(); ++n) {
        for (const std::uint8_t mask : masks) {
            Bytes damaged = file;
            damaged[n] ^= mask;
            ReadDamaged(damaged, "byte " + std::to_string(n) + " ^ " + std::to_string(mask));
        }
    }
}

TEST(ScoreFileDamageTest, AZeroLengthRecordIsACorruptFile)
{
    Bytes file = SavedScore();
    const auto records = scorefiletest::Records(file);
    ASSERT_GT(records.size(), 3u);
    const std::size_t nAt = static_cast<std::size_t>(records[2].offset) + 4;
    file[nAt] = 0;
    file[nAt + 1] = 0;
    res::RegisterResourceStringTable();
    scorefiletest::MessageCatcher catcher;
    TestScoreDocument doc;
    EXPECT_FALSE(scorefiletest::LoadScoreBytes(doc, file));
    EXPECT_EQ(catcher.texts, (std::vector<std::string>{"File corrupted"}));
}

// Two pedal lines; the second one's record is made to list also the last
// step of the first. The step joins only the line it names, so the file
// reads with each line owning its own steps, and deleting the bars that
// hold them is clean (this test runs under the sanitizers too).
TEST(ScoreFileDamageTest, APedalStepListedByTwoLinesJoinsOnlyItsOwnLine)
{
    Bytes file;
    {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 3);
        CSystemManager* pManager = pPart->GetManager();
        doc.Transaction().Begin(0);
        ASSERT_NE(InsertLongPedal(&doc.Transaction(), kLongPedalKindBracket, pManager->GetSystem(0)->GetMeasure(0), 2000,
                                  pManager->GetSystem(1)->GetMeasure(0), 6000),
                  nullptr);
        ASSERT_NE(InsertLongPedal(&doc.Transaction(), kLongPedalKindWedge, pManager->GetSystem(2)->GetMeasure(0), 1000,
                                  pManager->GetSystem(2)->GetMeasure(0), 9000),
                  nullptr);
        doc.Transaction().End();
        file = scorefiletest::SaveScore(doc.Score());
    }
    std::vector<scorefiletest::Record> lines;
    for (const scorefiletest::Record& record : scorefiletest::Records(file)) {
        if (record.tag == EnfTag("ped-"))
            lines.push_back(record);
    }
    ASSERT_EQ(lines.size(), 2u);
    // Each record ends with its count of steps (16 bits) and their ids.
    auto end = [](const scorefiletest::Record& r) { return static_cast<std::size_t>(r.offset + r.length); };
    ASSERT_EQ((file[end(lines[0]) - 10] << 8) | file[end(lines[0]) - 9], 2);
    ASSERT_EQ((file[end(lines[1]) - 10] << 8) | file[end(lines[1]) - 9], 2);
    const Bytes shared(file.begin() + static_cast<std::ptrdiff_t>(end(lines[0]) - 4),
                       file.begin() + static_cast<std::ptrdiff_t>(end(lines[0])));
    Bytes damaged(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(end(lines[1])));
    damaged.insert(damaged.end(), shared.begin(), shared.end());
    damaged.insert(damaged.end(), file.begin() + static_cast<std::ptrdiff_t>(end(lines[1])), file.end());
    const std::size_t nAt = static_cast<std::size_t>(lines[1].offset);
    const int nLength = lines[1].length + 4;
    damaged[nAt + 4] = static_cast<std::uint8_t>(nLength >> 8);
    damaged[nAt + 5] = static_cast<std::uint8_t>(nLength);
    damaged[end(lines[1]) - 9] = 3;
    ASSERT_EQ(scorefiletest::Records(damaged).size(), scorefiletest::Records(file).size());

    scorefiletest::MessageCatcher catcher;
    TestScoreDocument doc;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(doc, damaged));
    CSystemManager* pManager = doc.Score().GetPart(0)->GetManager();
    std::vector<CLongPedalChunkData*> read;
    for (CLongChunkData* pData : pManager->GetStaff(0)->GetLongChunks()) {
        if (auto* pLine = dynamic_cast<CLongPedalChunkData*>(pData))
            read.push_back(pLine);
    }
    ASSERT_EQ(read.size(), 2u);
    for (CLongPedalChunkData* pLine : read) {
        EXPECT_EQ(pLine->GetSteps().size(), 2u);
        for (CLongPedalStepChunk* pStep : pLine->GetSteps())
            EXPECT_EQ(pStep->GetData(), pLine);
    }
    doc.Transaction().Begin(0);
    pManager->GetSystem(1)->Delete(&doc.Transaction());
    pManager->GetSystem(0)->Delete(&doc.Transaction());
    doc.Transaction().End();
    EXPECT_EQ(pManager->GetSystemCount(), 1);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pManager->GetSystemCount(), 3);
}

} // namespace scorefiledamage
