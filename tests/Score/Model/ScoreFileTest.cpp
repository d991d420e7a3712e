/*
 * Saves scores built in memory to bytes and reads those bytes back into fresh documents, so that
 * the writer and the reader check each other. The round-trip tests start from one richly filled
 * score and compare the files byte by byte, the order of the records, the values read and the ids
 * given out. Smaller tests look at writing without a document, at the end of the header and at the
 * text measuring that happens when the document has a view. The last group rewrites the part ids
 * inside a saved file and checks which parts a read keeps or refuses.
 */
#include "ScoreFileTestSupport.h"

#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "MIDI/DrumTrackStyleList.h"
#include "MIDI/MidiInstrument.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/EnfObjectFactory.h"
#include "UI/Drawing/ScoreDrawContext.h"
#include "View.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <set>

namespace scorefileround {

using namespace bv;
using scorefiletest::Bytes;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// A score of two parts: the first with two staves and an ossia staff above
// the first, five bars sharing one 3/4 time signature, a key change in bar
// 3, clefs, a jump symbol and measure settings, and page images (a found
// one, an empty slot and a missing one); the second part with one staff.
void BuildScore(TestScoreDocument& doc, const QString& strImage)
{
    UINT& counter = doc.Counter();
    CPart* pFirst = MakePart(doc, 2, 5);
    CSystemManager* pManager = pFirst->GetManager();
    // The ossia staff goes in at index 0 and moves the two ordinary staves to 1 and 2. That is why
    // the upper staff is fetched as 1 and the lower as 2 below; fetching them before this
    // insertion would need the old indices.
    pManager->InsertStaffUndoable(nullptr, OSSIA_ABOVE, 0);
    CSystem* pBar0 = pManager->GetSystem(0);
    CTimeSignatureChunk* pSignature = AddNewTimeSignature(pBar0, ++counter);
    pSignature->SetSignature(3, 4, false);
    CStaff* pUpper = pManager->GetStaff(1);
    CStaff* pLower = pManager->GetStaff(2);
    AddNewKeySignature(pUpper->GetMeasure(0), ++counter)->ApplyKey(1, kKeySharps, false);
    // Three flats in bar index 2; after reading, this is expected back as MIDI key -3 and as the
    // key in force up to the last bar.
    AddNewKeySignature(pUpper->GetMeasure(2), ++counter)->ApplyKey(3, kKeyFlats, true);
    AddNewClef(pUpper->GetMeasure(0), 0, ++counter);
    AddNewClef(pLower->GetMeasure(0), 0, ++counter)->ApplyKind(kClefBass);
    // The bass clef from bar 0 holds until this change in bar index 3, so bar 2 of the lower staff
    // must still report the bass clef after a read.
    AddNewClef(pLower->GetMeasure(3), 16384, ++counter)->ApplyKind(kClefTreble);
    auto* pJump = new CJumpChunk(++counter, 3);
    pJump->AttachToBarline(pManager->GetSystem(1)->GetEndBarline());
    pJump->SetPlacement(0x8800E40, 17);
    CMeasure* pMeasure = pLower->GetMeasure(4);
    // The four bytes all differ, so a byte lost or misplaced on one side of the round trip changes
    // the value read back.
    pMeasure->SetParam(MEASUREPARAM_VALUE3, 0x01020304);
    pMeasure->SetParam(MEASUREPARAM_SPACE_ABOVE, 3000);
    pMeasure->SetRecogRect(RecogRect(CRect(10, 20, 30, 40), 1));
    pMeasure->SetRepeatLast(true);
    pManager->GetSystem(3)->SetWidth(15000);
    pFirst->ApplyName("First");
    pFirst->ApplyParam(PARTPARAM_HEADING0, 1);
    pFirst->ApplyParam(PARTPARAM_HEADING_POS1, 4321);
    // Slots 0 and 2 are filled and slot 1 is skipped, so the list has three entries with a null
    // one in the middle. The gap has to survive saving, or the missing image would move to index
    // 1.
    pFirst->SetPageImage(0, CString(strImage), 1, CString());
    pFirst->SetPageImage(2, "/no/such/folder/Scan.tif", 2, CString());

    CPart* pSecond = MakePart(doc, 1, 3);
    pSecond->ApplyName("Second");
    CScore& score = doc.Score();
    score.SetTitle("Title");
    score.SetSubtitle("Sub");
    score.ApplyDefaultTempo(ScoreTempo{3, 1, 72});
    score.ApplyParam(0, 1);
    // The current part is the second one, so a reader that simply falls back to the first part is
    // noticed.
    score.SetCurrentPart(pSecond);
    // As every staff of a read score has it: its track-name event.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        // Without these events the first file would lack records that the file written after a
        // read contains, and EqualUpToIds would already stop at the comparison of the framing.
        for (CStaff* pStaff : score.GetPart(p)->GetManager()->GetStaves())
            pStaff->UpdateNameEvent(nullptr);
    }
}

// Every byte that differs between the two files lies in a four-byte id of
// the first file that the record mapping turns into the second's.
::testing::AssertionResult EqualUpToIds(const Bytes& first, const Bytes& second)
{
    const auto recordsA = scorefiletest::Records(first);
    const auto recordsB = scorefiletest::Records(second);
    // Two files without records count as a failure, not as equal. The equal sizes also allow the
    // byte loop below to index both files with one position.
    if (recordsA.empty() || recordsA.size() != recordsB.size() || first.size() != second.size())
        return ::testing::AssertionFailure() << "the record framing differs";
    std::map<std::uint32_t, std::uint32_t> ids;
    for (std::size_t i = 0; i < recordsA.size(); ++i) {
        if (recordsA[i].tag != recordsB[i].tag || recordsA[i].length != recordsB[i].length)
            return ::testing::AssertionFailure() << "record " << i << " differs in tag or length";
        // An id must name one record only, otherwise the mapping from the first file to the second
        // would be ambiguous.
        if (!ids.emplace(recordsA[i].id, recordsB[i].id).second)
            return ::testing::AssertionFailure() << "id " << recordsA[i].id << " is used twice";
    }
    // Zero must stay zero: this entry replaces whatever a record with id 0 would have put there,
    // so a zero field that became another number is reported as a difference.
    ids[0] = 0;
    for (std::size_t n = 0; n < first.size();) {
        if (first[n] == second[n]) {
            ++n;
            continue;
        }
        bool bMapped = false;
        // The first differing byte need not be the first byte of its id, since the leading bytes
        // may agree. So the four windows that contain byte n are tried, from n - 3 to n, cut off
        // at both ends of the file. For example, if id 5 at offset 100 became 9, the bytes first
        // differ at 103; the window at 100 maps 5 to 9 and the scan goes on at 104.
        for (std::size_t nStart = n >= 3 ? n - 3 : 0; nStart <= n && nStart + 4 <= first.size(); ++nStart) {
            const auto it = ids.find(scorefiletest::U32At(first, nStart));
            if (it != ids.end() && it->second == scorefiletest::U32At(second, nStart)) {
                // The window starts at n - 3 or later, so this moves at least one byte forward and
                // the loop ends.
                n = nStart + 4;
                bMapped = true;
                break;
            }
        }
        if (!bMapped)
            return ::testing::AssertionFailure() << "byte " << n << " differs outside an id";
    }
    return ::testing::AssertionSuccess();
}

// Holds the built score and its saved bytes for the round-trip tests. The temporary folder is a
// member because the page image in it must still exist when a test reads the file back, not just
// while the score is built.
class ScoreRoundTripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strImage = m_dir.filePath("Page.tif");
        // The image has to be on disk for entry 0 of the page images to be found after a read; the
        // path given for entry 2 is the one expected to be missing.
        ASSERT_TRUE(scorefiletest::WriteTiff(m_strImage, 1, 40, 30, 300, [](int x, int y, int) { return x == y; }));
        BuildScore(m_original, m_strImage);
        m_file1 = scorefiletest::SaveScore(m_original.Score());
        ASSERT_FALSE(m_file1.empty());
    }

    QTemporaryDir m_dir;
    QString m_strImage;
    scorefiletest::TiffLibrary m_library;
    TestScoreDocument m_original;
    Bytes m_file1;
};

// The built score got its ids in the order of building, while a read gives out new ones, so the
// first file can match the second only up to ids. The second and third files both come from scores
// read into fresh documents, where the same records take the same ids, so these two must be equal
// byte for byte.
TEST_F(ScoreRoundTripTest, WritingWhatWasReadGivesTheSameFileAndTheFirstFileUpToIds)
{
    TestScoreDocument second;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(second, m_file1));
    const Bytes file2 = scorefiletest::SaveScore(second.Score());
    TestScoreDocument third;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(third, file2));
    const Bytes file3 = scorefiletest::SaveScore(third.Score());

    EXPECT_EQ(file2, file3);
    EXPECT_TRUE(EqualUpToIds(m_file1, file2));
    EXPECT_EQ(scorefiletest::RecordTags(m_file1).front(), "scor");
}

TEST_F(ScoreRoundTripTest, TheRecordsFollowTheOrderOfTheFormat)
{
    const std::vector<std::string> tags = scorefiletest::RecordTags(m_file1);
    // The second part: its record, its staff, the first begin barline, then
    // per bar the bar, its measure (with its elements) and its end barline.
    std::vector<std::string> tail(tags.end() - 13, tags.end());
    // The 13 records are three for the part, its staff and the begin barline, four for the first
    // bar and three for each of the other two bars: 3 + 4 + 2 * 3. The extra one in the first bar
    // is the "meta" record of the track-name event.
    EXPECT_EQ(tail, (std::vector<std::string>{"part", "staf", "brln", "syst", "meas", "meta", "brln", "syst",
                                              "meas", "brln", "syst", "meas", "brln"}));
    // The first part's first bar: the bar, three measures in staff order
    // with their elements, the bar's own time signature, its end barline.
    const auto first = std::find(tags.begin(), tags.end(), "syst");
    ASSERT_NE(first, tags.end());
    std::vector<std::string> bar0(first, first + 12);
    // The first "meas" is the ossia staff's and has no elements here, not even a "meta" record.
    // The last "syst" already belongs to the next bar and shows that nothing else follows the end
    // barline.
    EXPECT_EQ(bar0, (std::vector<std::string>{"syst", "meas", "meas", "clef", "meta", "kysg", "meas", "clef",
                                              "meta", "tmsg", "brln", "syst"}));
}

TEST_F(ScoreRoundTripTest, TheReadScoreKeepsItsStructureAndValues)
{
    TestScoreDocument second;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(second, m_file1));
    CScore& score = second.Score();
    ASSERT_EQ(score.GetPartCount(), 2);
    CPart* pFirst = score.GetPart(0);
    CPart* pSecond = score.GetPart(1);
    EXPECT_GRID_SOUND(pFirst);
    EXPECT_GRID_SOUND(pSecond);
    EXPECT_EQ(score.GetCurrentPart(), pSecond);
    EXPECT_STREQ(score.GetTitle(), "Title");
    EXPECT_STREQ(score.GetSubtitle(), "Sub");
    EXPECT_EQ(score.GetDefaultTempo(), (ScoreTempo{3, 1, 72}));
    EXPECT_EQ(score.GetParam(0), 1);
    EXPECT_STREQ(pFirst->GetOwnName(), "First");
    EXPECT_EQ(pFirst->GetParam(PARTPARAM_HEADING0), 1);
    EXPECT_EQ(pFirst->GetParam(PARTPARAM_HEADING_POS1), 4321);
    EXPECT_EQ(pFirst->GetIndex(), 0);
    EXPECT_EQ(pSecond->GetIndex(), 1);

    CSystemManager* pManager = pFirst->GetManager();
    ASSERT_EQ(pManager->GetStaffCount(), 3);
    ASSERT_EQ(pManager->GetSystemCount(), 5);
    EXPECT_EQ(pManager->GetStaff(0)->GetOssiaKind(), OSSIA_ABOVE);
    CTimeSignatureChunk* pSignature = pManager->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pSignature, nullptr);
    EXPECT_EQ(pSignature->GetNumerator(), 3);
    EXPECT_EQ(pSignature->GetDenominator(), 4);
    // The pointers are compared, not the values: the bars must share one signature object after
    // the read, as they did before, and not hold equal copies.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(pManager->GetSystem(b)->GetTimeSignature(), pSignature) << "bar " << b;
    CStaff* pUpper = pManager->GetStaff(1);
    // Bar 1 has no key signature of its own, so this is the one from bar 0 carried forward. It
    // must be a different object from the change that starts in bar 2.
    CKeySignatureChunk* pFirstKey = pUpper->GetMeasure(1)->GetKeySignatureChunk();
    CKeySignatureChunk* pChange = pUpper->GetMeasure(2)->GetKeySignatureChunk();
    ASSERT_NE(pFirstKey, nullptr);
    ASSERT_NE(pChange, nullptr);
    EXPECT_NE(pFirstKey, pChange);
    EXPECT_TRUE(pChange->StartsIn(pUpper->GetMeasure(2)));
    EXPECT_EQ(pChange->GetMidiKey(), -3);
    EXPECT_EQ(pUpper->GetMeasure(4)->GetKeySignatureChunk(), pChange);
    CStaff* pLower = pManager->GetStaff(2);
    EXPECT_EQ(pLower->GetMeasure(2)->GetClefChunk()->GetKind(), kClefBass);
    CMeasure* pMeasure = pLower->GetMeasure(4);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_VALUE3), 0x01020304);
    EXPECT_EQ(pMeasure->GetParam(MEASUREPARAM_SPACE_ABOVE), 3000);
    EXPECT_EQ(pMeasure->GetRecogRect().rect, CRect(10, 20, 30, 40));
    EXPECT_TRUE(pMeasure->IsRepeatLast());
    EXPECT_EQ(pManager->GetSystem(3)->GetNominalWidth(), 15000);
    CBarlineChunk* pBarline = pManager->GetSystem(1)->GetEndBarline();
    ASSERT_EQ(pBarline->GetJumpCount(), 1);
    EXPECT_EQ(pBarline->GetJumpSymbol(0)->GetOffset(), 17);

    const PageImageList& images = pFirst->GetPageImages();
    ASSERT_EQ(images.GetCount(), 3);
    EXPECT_TRUE(images.GetEntry(0) && images.GetEntry(0)->IsFound());
    EXPECT_EQ(images.GetEntry(1), nullptr);
    EXPECT_TRUE(images.GetEntry(2) && !images.GetEntry(2)->IsFound());
    // One missing image is enough to make this false, even though entry 0 was found.
    EXPECT_FALSE(score.AllPageImagesFound());
}

TEST_F(ScoreRoundTripTest, TheObjectsReadTakeNewIdsFromTheReadingDocumentsCounter)
{
    // Ids of the objects of a read score, the measures included.
    auto idsOf = [](CScore& score) {
        // Gather does not deliver the measures, so they are added bar by bar below; without them
        // the count could not match the number of records.
        EnfObjectList objects;
        score.Gather(objects);
        std::vector<std::uint32_t> ids;
        for (CScoreObject* pObject : objects)
            ids.push_back(pObject->GetId());
        for (int p = 0; p < score.GetPartCount(); ++p) {
            for (CSystem* pBar : score.GetPart(p)->GetManager()->GetSystems()) {
                for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                    ids.push_back(pBar->GetMeasure(s)->GetId());
            }
        }
        return ids;
    };
    // One record is taken off for the score itself, whose id is not among those that idsOf
    // collects.
    const std::size_t nRecords = scorefiletest::Records(m_file1).size() - 1;
    TestScoreDocument reading;
    reading.Counter() = 1000;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(reading, m_file1));
    const UINT nAfterFirst = reading.Counter();
    // A lower bound only: the read must draw at least one id per object, and drawing more is no
    // error.
    EXPECT_GE(nAfterFirst, 1000 + nRecords);
    const std::vector<std::uint32_t> first = idsOf(reading.Score());
    EXPECT_EQ(first.size(), nRecords);
    // A set drops duplicates, so a smaller set means that two objects share an id.
    EXPECT_EQ(std::set<std::uint32_t>(first.begin(), first.end()).size(), first.size()) << "an id twice";
    for (const std::uint32_t nId : first) {
        EXPECT_GT(nId, 1000u);
        EXPECT_LE(nId, nAfterFirst);
    }
    // A second read with that counter continues from there.
    TestScoreDocument again;
    // Starting where the first read stopped must give ids above the whole range of that read, so
    // the objects of the two scores cannot collide.
    again.Counter() = nAfterFirst;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(again, m_file1));
    for (const std::uint32_t nId : idsOf(again.Score())) {
        EXPECT_GT(nId, nAfterFirst);
        EXPECT_LE(nId, again.Counter());
    }
}

TEST(ScoreFileWriteTest, AScoreWithoutDocumentWritesNothing)
{
    TestScoreDocument doc;
    MakePart(doc, 1, 2);
    doc.Score().SetDocument(nullptr);
    EnfStreamWriter writer;
    EXPECT_FALSE(doc.Score().WriteEnf(writer));
    // The refusal has to come before anything is written, header included, so that no partial file
    // is left in the writer.
    EXPECT_EQ(writer.GetSize(), 0);
    // Gives the score its document back, so that the test object is whole again when it is
    // destroyed.
    doc.Score().SetDocument(doc.Document());
}

TEST(ScoreFileWriteTest, WithoutMidiThePortVolumesAreUnsetAndTheDrumTrackHasItsDefaults)
{
    TestScoreDocument doc;
    EnfStreamWriter writer;
    doc.Score().WriteHeader(writer);
    const Bytes header(writer.GetData(), writer.GetData() + writer.GetSize());
    // The header ends with 32 port pairs, pan, volume and the score flag.
    ASSERT_GE(header.size(), 128u + 9u);
    // Counted from the end, the score flag takes one byte, volume and pan four each, and the 32
    // port pairs four bytes each, 128 together. The size check above keeps this unsigned
    // subtraction from wrapping round on a short header.
    const std::size_t nPorts = header.size() - 9 - 128;
    EXPECT_TRUE(std::all_of(header.begin() + static_cast<std::ptrdiff_t>(nPorts), header.end() - 9,
                            [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(scorefiletest::U32At(header, header.size() - 9), 64u);
    EXPECT_EQ(scorefiletest::U32At(header, header.size() - 5), 100u);
    EXPECT_EQ(header.back(), 0);
}

// --- opening with a view ---------------------------------------------------------------------------

class PlainView : public CView
{
public:
    // Nothing is painted in these tests; the view only has to exist and be attached to the
    // document.
    void OnDraw(CDC*) override {}
};

// Every text block is 700 x 50.
class FixedMeasuring : public ScoreDrawContext
{
public:
    // A fixed size makes the expected width and height independent of the fonts on the machine,
    // and shows that this context did the measuring.
    CSize MeasureTextBlock(const std::vector<std::u32string>&, int, int) override { return CSize(700, 50); }
};

// Saves a score with a single text in its second bar, which the test then reads into documents
// with and without a view.
class OpenWithViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPart* pPart = MakePart(m_author, 1, 2);
        auto* pText = new CTextChunk(++m_author.Counter());
        pText->SetTextData(TextData(U"Allegro", 0));
        pPart->GetManager()->GetSystem(1)->GetMeasure(0)->AddChunk(pText);
        m_file = scorefiletest::SaveScore(m_author.Score());
        ASSERT_FALSE(m_file.empty());
    }
    static CTextChunk* TextOf(TestScoreDocument& doc)
    {
        CMeasure* pMeasure = doc.Score().GetPart(0)->GetManager()->GetSystem(1)->GetMeasure(0);
        // Gives null when the bar has no text chunk, so callers check the result before they use
        // it.
        return dynamic_cast<CTextChunk*>(pMeasure->FindChunkByTag(EnfTag("text")));
    }

    // Declared first, so the application object is there before the score document is built and
    // goes away after it.
    bvtest::ScopedGuiApp m_app;
    TestScoreDocument m_author;
    Bytes m_file;
};

TEST_F(OpenWithViewTest, TextsAreMeasuredOnTheViewsContextBeforeTheLayout)
{
    FixedMeasuring context;
    std::vector<CDocument*> asked;
    // Restores the source whatever happens.
    struct SourceScope
    {
        // Keeps the source that was installed before. The destructor puts it back even when a
        // failed ASSERT leaves the test early. The scope is declared after the context and the
        // list that the lambda refers to, so the lambda is uninstalled before they are destroyed.
        ScoreMeasuringContextSource old;
        ~SourceScope() { SetScoreMeasuringContextSource(std::move(old)); }
    } scope{SetScoreMeasuringContextSource([&](CDocument* pDoc) -> ScoreDrawContext* {
        asked.push_back(pDoc);
        return &context;
    })};

    // Without a view the score is neither measured nor laid out.
    TestScoreDocument plain;
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(plain, m_file));
    ASSERT_NE(TextOf(plain), nullptr);
    // A width of -1 marks a text that has not been measured yet.
    EXPECT_EQ(TextOf(plain)->GetTextWidth(), -1);
    EXPECT_EQ(plain.Score().GetPart(0)->GetPageCount(), 0);
    EXPECT_TRUE(asked.empty());

    TestScoreDocument viewed;
    // The view is declared after the document and so is destroyed first. With this flag set, an
    // MFC document deletes itself once its last view is gone, while the test object still refers
    // to it.
    viewed.Document()->m_bAutoDelete = FALSE;
    PlainView view;
    viewed.Document()->AddView(&view);
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(viewed, m_file));
    // The comparison with a one-element list also checks that the source is asked exactly once per
    // read.
    EXPECT_EQ(asked, std::vector<CDocument*>{viewed.Document()});
    ASSERT_NE(TextOf(viewed), nullptr);
    EXPECT_EQ(TextOf(viewed)->GetTextWidth(), 700);
    EXPECT_EQ(TextOf(viewed)->GetTextHeight(), 50);
    EXPECT_GT(viewed.Score().GetPart(0)->GetPageCount(), 0);
    EXPECT_GT(viewed.Score().GetLayoutCounter(), plain.Score().GetLayoutCounter());

    // A source that has no context for the document leaves the measuring
    // to the score's own deviceless context: the text is measured all the same.
    SetScoreMeasuringContextSource([](CDocument*) -> ScoreDrawContext* { return nullptr; });
    TestScoreDocument fallback;
    fallback.Document()->m_bAutoDelete = FALSE;
    PlainView fallbackView;
    fallback.Document()->AddView(&fallbackView);
    ASSERT_TRUE(scorefiletest::LoadScoreBytes(fallback, m_file));
    // The real width depends on the fonts, so the test asks only for a value other than the
    // unmeasured -1.
    EXPECT_GE(TextOf(fallback)->GetTextWidth(), 0);
}

// --- the part-id list and damaged grids --------------------------------------------------------

// The file of a score with the given part ids in its score record.
Bytes WithPartIds(const Bytes& file, const std::vector<std::uint32_t>& partIds)
{
    const auto records = scorefiletest::Records(file);
    // Counted from the start of the score record, the two-byte length stands at 4 and the two-byte
    // count of part ids at 10, high byte first; the ids follow at 12, four bytes each.
    const std::size_t nCountAt = static_cast<std::size_t>(records.front().offset) + 10;
    const std::size_t nOld = (std::size_t(file[nCountAt]) << 8) | file[nCountAt + 1];
    Bytes patched(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nCountAt));
    patched.push_back(static_cast<std::uint8_t>(partIds.size() >> 8));
    patched.push_back(static_cast<std::uint8_t>(partIds.size()));
    for (const std::uint32_t nId : partIds) {
        // Writes the high byte first: 0x01020304 becomes 01 02 03 04.
        for (int nShift = 24; nShift >= 0; nShift -= 8)
            patched.push_back(static_cast<std::uint8_t>(nId >> nShift));
    }
    // Skips the old count and the old ids in the source, 2 + 4 * 2 = 10 bytes for two parts, and
    // copies the rest unchanged.
    patched.insert(patched.end(), file.begin() + static_cast<std::ptrdiff_t>(nCountAt + 2 + 4 * nOld), file.end());
    // The score record's length follows.
    const std::size_t nLengthAt = static_cast<std::size_t>(records.front().offset) + 4;
    // The length must change with the list, or the next record would be looked for in the wrong
    // place. Going from two ids to three adds 4 bytes, from two to one takes 4 away. The length
    // field lies before the count, so its position is the same in the patched file.
    const int nLength = records.front().length + static_cast<int>(4 * partIds.size()) - static_cast<int>(4 * nOld);
    patched[nLengthAt] = static_cast<std::uint8_t>(nLength >> 8);
    patched[nLengthAt + 1] = static_cast<std::uint8_t>(nLength);
    return patched;
}

class PartListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakePart(m_source, 1, 2)->ApplyName("A");
        MakePart(m_source, 2, 1)->ApplyName("B");
        m_file = scorefiletest::SaveScore(m_source.Score());
        // The ids are taken from the part records themselves, in file order, so index 0 is part A
        // and index 1 is part B.
        for (const auto& record : scorefiletest::Records(m_file)) {
            if (record.tag == EnfTag("part"))
                m_partIds.push_back(record.id);
        }
        ASSERT_EQ(m_partIds.size(), 2u);
    }

    // Reads the file with its list of part ids replaced and returns the part names in score order.
    // A failed read gives the single name "<failed>", which no expected list contains, so it shows
    // up in the comparison.
    std::vector<CString> NamesAfterReading(const std::vector<std::uint32_t>& ids)
    {
        TestScoreDocument doc;
        std::vector<CString> names;
        if (!scorefiletest::LoadScoreBytes(doc, WithPartIds(m_file, ids)))
            return {"<failed>"};
        for (int i = 0; i < doc.Score().GetPartCount(); ++i) {
            names.push_back(doc.Score().GetPart(i)->GetOwnName());
            // The index must follow the position in the score, also when the list reorders the
            // parts or some ids drop out.
            EXPECT_EQ(doc.Score().GetPart(i)->GetIndex(), i);
        }
        return names;
    }

    TestScoreDocument m_source;
    Bytes m_file;
    std::vector<std::uint32_t> m_partIds;
};

TEST_F(PartListTest, MissingIdsDropOutAndARepeatedIdIsKeptOnce)
{
    const std::uint32_t a = m_partIds[0];
    const std::uint32_t b = m_partIds[1];
    // The order of the parts comes from the list and not from the order of their records, so
    // swapping the ids swaps the parts.
    EXPECT_EQ(NamesAfterReading({b, a}), (std::vector<CString>{"B", "A"}));
    EXPECT_EQ(NamesAfterReading({a, 999999, b}), (std::vector<CString>{"A", "B"}));
    // The first mention of an id decides its place: a is kept at the front, its second and fourth
    // entries are dropped, and b comes next.
    EXPECT_EQ(NamesAfterReading({a, a, b, a}), (std::vector<CString>{"A", "B"}));
}

TEST_F(PartListTest, APartThatTheListLeavesOutMakesTheFileCorrupt)
{
    // Its staves and bars would belong to nobody.
    scorefiletest::MessageCatcher catcher;
    TestScoreDocument doc;
    // Part B keeps its records in the file but is no longer named in the list. The read fails as a
    // whole, and part A, though listed, does not stay in the score either.
    EXPECT_FALSE(scorefiletest::LoadScoreBytes(doc, WithPartIds(m_file, {m_partIds[0]})));
    EXPECT_EQ(catcher.texts, (std::vector<std::string>{"File corrupted"}));
    EXPECT_EQ(doc.Score().GetPartCount(), 0);
}

} // namespace scorefileround
