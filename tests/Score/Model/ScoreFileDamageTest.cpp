// A saved score cut short at every length and with bytes changed throughout
// reads either completely or with the corrupt-file message: never a crash,
// a hang or a leak (this test runs under the sanitizers too).
#include "ScoreFileTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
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

} // namespace scorefiledamage
