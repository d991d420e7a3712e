/*
 * Checks how whole scores and parts are made and changed: by cloning, from templates, from
 * recognised pages, and through score-wide settings and unification. The tests build small
 * documents with MakePart or PageScore, run an operation and read the result back through the
 * part's system manager, staves and measures. Operations that can be undone take the document's
 * EditTransaction, and its history shows what was recorded. CallRecorder and RecordingProgress
 * note the calls made along the way, while TestLibrary plays the template library and serves
 * either a score file's path or a piano record.
 */
#include "PanEventRecorder.h"
#include "ScoreFileTestSupport.h"

#include "IO/InstrumentTemplates.h"
#include "IO/TextStyles.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/GuitarChordChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TextChunk.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/SystemLayout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace scorebuildtest {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// Records the whole-part calls that a later subsystem fills.
class CallRecorder
{
public:
    CallRecorder()
    {
        // The lambda holds this object's address, and the former observer is kept for the
        // destructor to put back. Recorders whose lifetimes overlap must therefore end in reverse
        // order. Copying is ruled out because a copy would restore an observer a second time.
        m_old = SetForwardCallObserver([this](const char* pszName) { calls.push_back(pszName); });
    }
    ~CallRecorder() { SetForwardCallObserver(std::move(m_old)); }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    std::vector<std::string> calls;

private:
    ForwardCallObserver m_old;
};

// Collects the ids of the gathered objects and then those of the measures, which are reached
// through the bars of each part. The caller expects no id twice, so a measure that also turned up
// in the gathered list would make its uniqueness check fail.
std::vector<std::uint32_t> ObjectIds(CScore& score)
{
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
}

// --- cloning -------------------------------------------------------------------------------

TEST(CloneScoreTest, TheCopyKeepsTheStructureAndNumbersItsObjectsInOneRun)
{
    TestScoreDocument source;
    CPart* pFirst = MakePart(source, 2, 3);
    pFirst->ApplyName("Strings");
    pFirst->GetPageFormatList()->SetPageType(PAGETYPE_FACING);
    AddNewTimeSignature(pFirst->GetManager()->GetSystem(0), ++source.Counter())->SetSignature(6, 8, false);
    CPart* pSecond = MakePart(source, 1, 2);
    // Making the second part current lets the test tell a copied position from a default: the
    // clone has to point at its own part 1, not at the source's part.
    source.Score().SetCurrentPart(pSecond);
    source.Score().SetTitle("Original");
    source.Score().ApplyDefaultTempo(ScoreTempo{5, 0, 132});
    source.Score().GetTextStyleMgr()->AddRecognitionStyle(30, true);

    // The target is a document with its own counter, so the clone's ids can be checked against
    // that counter alone.
    TestScoreDocument target;
    std::unique_ptr<CScore> pClone(source.Score().CloneScore(target.Document(), nullptr));
    ASSERT_EQ(pClone->GetPartCount(), 2);
    EXPECT_EQ(pClone->GetDocument(), target.Document());
    CPart* pCopy = pClone->GetPart(0);
    EXPECT_GRID_SOUND(pCopy);
    EXPECT_GRID_SOUND(pClone->GetPart(1));
    EXPECT_STREQ(pCopy->GetOwnName(), "Strings");
    EXPECT_EQ(pCopy->GetPageFormatList()->GetPageType(), PAGETYPE_FACING);
    // The 6/8 was set on bar 0 only. Bar 2 answers with it because a bar reports the signature in
    // force there, so the clone must carry the signature on to its later bars.
    EXPECT_EQ(pCopy->GetManager()->GetSystem(2)->GetTimeSignature()->GetNumerator(), 6);
    EXPECT_EQ(pClone->GetCurrentPart(), pClone->GetPart(1));
    EXPECT_STREQ(pClone->GetTitle(), "Original");
    EXPECT_EQ(pClone->GetDefaultTempo(), (ScoreTempo{5, 0, 132}));
    EXPECT_EQ(pClone->GetTextStyleMgr()->GetSize(), source.Score().GetTextStyleMgr()->GetSize());

    // The new document's counter numbers the first part's objects, then
    // the second's: none twice, none from the source.
    const std::vector<std::uint32_t> ids = ObjectIds(*pClone);
    std::set<std::uint32_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    // The set is ordered, so its last element is the largest id. New ids are made with
    // ++Counter(), which leaves the counter at the last number given, and so the largest id may
    // equal it but not pass it.
    EXPECT_LE(*unique.rbegin(), target.Counter());
    std::uint32_t nFirstMax = 0;
    for (CSystem* pBar : pCopy->GetManager()->GetSystems())
        nFirstMax = std::max(nFirstMax, pBar->GetId());
    // Comparing the highest bar id of part 0 with the id of part 1 shows the order of numbering:
    // the first part's bars are numbered before the second part gets its own id.
    EXPECT_LT(nFirstMax, pClone->GetPart(1)->GetId());
    EXPECT_LT(pCopy->GetId(), pClone->GetPart(1)->GetId());
    pClone.reset();
}

TEST(CloneScoreTest, AClonedPartIsDetachedWithoutPages)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 2);
    const UINT nBefore = doc.Counter();
    // The score is passed in, but the copy does not join it: GetScore() is null afterwards and the
    // caller owns the part, here through the unique_ptr.
    std::unique_ptr<CPart> pCopy(pPart->Clone(&doc.Score()));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetScore(), nullptr);
    EXPECT_TRUE(pCopy->GetPages().empty());
    EXPECT_EQ(pCopy->GetManager()->GetStaffCount(), 2);
    // The counter was read before cloning, so a larger id proves that the copy took a new number
    // and did not keep the original's.
    EXPECT_GT(pCopy->GetId(), nBefore);
    EXPECT_NE(pCopy->GetManager()->GetStaff(0)->GetId(), pPart->GetManager()->GetStaff(0)->GetId());
}

// --- templates ------------------------------------------------------------------------------

class TestLibrary : public ISystemTemplateLibrary
{
public:
    int GetEntryCount() const override { return static_cast<int>(names.size()); }
    // Returns the first exact match, or -1 when the name is not listed. The three-staff case below
    // depends on that -1 to make the creation fail.
    int FindByName(const CString& strName) const override
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (strName == names[i].c_str())
                return static_cast<int>(i);
        }
        return -1;
    }
    // An index outside the list, negative ones included, gives an empty path instead of reading
    // past the vector.
    CString GetTemplatePath(int nIndex) const override
    {
        return nIndex >= 0 && static_cast<std::size_t>(nIndex) < paths.size() ? CString(paths[static_cast<std::size_t>(nIndex)])
                                                                               : CString();
    }
    // Hands out the same piano record whatever the index, and notes the index and the number of
    // calls. Tests can thus tell whether a score came from a file (no fills) or from the record.
    // The counters are mutable because the interface method is const.
    void GetStaff(SystemTemplate& record, std::vector<SystemTemplateStaff>& staves, int nIndex, int) const override
    {
        ++fills;
        lastFilled = nIndex;
        record = piano;
        staves = pianoStaves;
    }

    std::vector<std::string> names;
    std::vector<std::string> paths;
    SystemTemplate piano;
    std::vector<SystemTemplateStaff> pianoStaves;
    mutable int fills = 0;
    mutable int lastFilled = -1;
};

// Describes two staves, treble over bass, both with key -2. Two lines of three bars give a part of
// six bars; a test that sets lineCount to 1 gets three.
SystemTemplate PianoTemplate()
{
    SystemTemplate piano;
    piano.kind = 1;
    piano.clefFlag = 1;
    piano.lineSpacing = 80;
    piano.name = "Piano";
    piano.heading0 = 1;
    piano.staffCount = 2;
    piano.lineCount = 2;
    piano.barsPerLine = 3;
    piano.staffGap = 100;
    piano.systemGap = 200;
    piano.clefs[0] = kClefTreble;
    piano.clefs[1] = kClefBass;
    piano.keys[0] = -2;
    piano.keys[1] = -2;
    return piano;
}

// Fixture for creating a score through the library. SetUp writes a real three-staff score file
// into a temporary directory and lets the library's three entries point at it, so the file route
// reads what the score writer produced. The googletest fixture is built anew for each test, which
// lets a test change names, paths or choices without affecting the others.
class CreateFromTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        res::RegisterResourceStringTable();
        ASSERT_TRUE(m_dir.isValid());
        // A template written by the score writer: one part of three staves.
        {
            TestScoreDocument author;
            CPart* pPart = MakePart(author, 3, 2);
            pPart->ApplyName("Trio");
            for (CStaff* pStaff : pPart->GetManager()->GetStaves())
                pStaff->UpdateNameEvent(nullptr);
            const auto bytes = scorefiletest::SaveScore(author.Score());
            // The file is a local of this block. QFile closes and flushes when it is destroyed at
            // the block's end, so the bytes are on disk before a test opens the path.
            QFile file(m_dir.filePath("trio.tpl"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        }
        m_library.names = {"IDR_ST_SYSTEM_SOLO_PART", "IDR_ST_SYSTEM_PIANO", "IDR_ST_SYSTEM_QUARTET"};
        const std::string strPath = m_dir.filePath("trio.tpl").toStdString();
        m_library.paths = {strPath, strPath, strPath};
        m_library.piano = PianoTemplate();
        // Each pair is a staff's template index and its grouping flags. The second one shows up
        // again in the built part as template index 1 with flags 0x500.
        m_library.pianoStaves = {{0, 0x300}, {1, 0x500}};
        m_choices.title = "New";
        m_choices.subtitle = "Opus";
        m_choices.tempoBeatUnit = 3;
        m_choices.tempoBpm = 80;
    }

    QTemporaryDir m_dir;
    TestLibrary m_library;
    NewScoreChoices m_choices;
    PageFormat m_format;
    PageFormatList m_formats;
};

TEST_F(CreateFromTemplateTest, ATemplateFileGivesTheScoreItsPartsWithTheChoicesTitleAndTempo)
{
    TestScoreDocument doc;
    SystemTemplate chosen;
    m_choices.templateIndex = 0;
    m_formats.SetPageType(PAGETYPE_FACING);
    // Index 0 leads to trio.tpl: the part name and the three staves come from the file, while
    // title, subtitle and tempo come from the choices and replace what the file holds.
    ASSERT_TRUE(doc.Score().CreateFromTemplate(doc.Document(), m_format, m_choices, chosen, m_formats, m_library));
    CScore& score = doc.Score();
    ASSERT_EQ(score.GetPartCount(), 1);
    EXPECT_STREQ(score.GetPart(0)->GetOwnName(), "Trio");
    EXPECT_EQ(score.GetPart(0)->GetManager()->GetStaffCount(), 3);
    EXPECT_STREQ(score.GetTitle(), "New");
    EXPECT_STREQ(score.GetSubtitle(), "Opus");
    EXPECT_EQ(score.GetDefaultTempo(), (ScoreTempo{3, 0, 80}));
    // Beat unit 3 is a half note, worth two quarters, so 80 beats a minute become 160 quarters.
    EXPECT_EQ(score.GetDefaultTempoInQuarters().bpm, 160);
    EXPECT_EQ(score.GetTemplateTable()->GetCount(), 69) << "the built-in table again";
    EXPECT_GRID_SOUND(score.GetPart(0));
    // No fill means that the file route did not ask the library for a system template.
    EXPECT_EQ(m_library.fills, 0);
}

TEST_F(CreateFromTemplateTest, AnIndexBeyondTheLibraryIsChosenByTheStaffCount)
{
    struct Case
    {
        int staves;
        bool created;
    };
    // Index 2 has a readable path in the library, yet the three-staff case must fail. So the staff
    // count in the chosen template decides here, not the path of the entry itself. One and four
    // staves find a listed name and succeed.
    for (const Case c : {Case{1, true}, Case{4, true}, Case{3, false}}) {
        TestScoreDocument doc;
        SystemTemplate chosen;
        chosen.staffCount = c.staves;
        m_choices.templateIndex = 2;
        // Three staves name "IDR_ST_SYSTEM_VOCAL_PIANO", which the library lacks.
        EXPECT_EQ(doc.Score().CreateFromTemplate(doc.Document(), m_format, m_choices, chosen, m_formats, m_library),
                  c.created)
            << c.staves;
    }
    TestScoreDocument doc;
    SystemTemplate chosen;
    // Index 0 goes by its own path again, so a path without a file behind it must make the
    // creation return false.
    m_library.paths[0] = m_dir.filePath("missing.tpl").toStdString();
    m_choices.templateIndex = 0;
    scorefiletest::MessageCatcher catcher;
    EXPECT_FALSE(doc.Score().CreateFromTemplate(doc.Document(), m_format, m_choices, chosen, m_formats, m_library));
}

TEST_F(CreateFromTemplateTest, TemplateThirteenBuildsThePartFromTheSystemTemplate)
{
    // Growing the lists to 15 makes 13 a valid index. The added paths are empty, so there is no
    // file to load for it and the part has to come from the record that GetStaff fills in.
    m_library.names.resize(15, "other");
    m_library.paths.resize(15);
    scoretest::PanEventRecorder pans;
    TestScoreDocument doc;
    doc.EnableMidi();
    SystemTemplate chosen;
    m_choices.templateIndex = 13;
    ASSERT_TRUE(doc.Score().CreateFromTemplate(doc.Document(), m_format, m_choices, chosen, m_formats, m_library));
    EXPECT_EQ(m_library.lastFilled, 13);
    CScore& score = doc.Score();
    ASSERT_EQ(score.GetPartCount(), 1);
    CPart* pPart = score.GetPart(0);
    EXPECT_GRID_SOUND(pPart);
    EXPECT_STREQ(pPart->GetOwnName(), "Piano");
    EXPECT_EQ(pPart->GetParam(PARTPARAM_HEADING0), 1);
    CSystemManager* pManager = pPart->GetManager();
    ASSERT_EQ(pManager->GetStaffCount(), 2);
    // Two lines of three bars give six bars. Bars 0 and 3 therefore start the lines, which is why
    // the indents below are read there: only the first line is indented.
    EXPECT_EQ(pManager->GetSystemCount(), 6);
    EXPECT_EQ(pManager->GetSystem(0)->GetParam(SYSPARAM_LEFT_INDENT), 6705);
    EXPECT_EQ(pManager->GetSystem(3)->GetParam(SYSPARAM_LEFT_INDENT), 0);
    EXPECT_EQ(pManager->GetSystem(3)->GetParam(SYSPARAM_NAMES_OFFSET), -4572);
    // The margin is half the difference between system gap and staff gap, at 127 per unit: (200 -
    // 100) * 127 / 2 = 6350.
    EXPECT_EQ(pManager->GetSystem(5)->GetParam(SYSPARAM_LINE_MARGIN), (200 - 100) * 127 / 2);
    CTimeSignatureChunk* pSignature = pManager->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pSignature, nullptr);
    EXPECT_EQ(pSignature->GetNumerator(), 4);
    // The default signature is stored as 4 with denominator 0, not as 4/4. The cut-time test
    // further down likewise accepts 2 with 0 beside 2/2.
    EXPECT_EQ(pSignature->GetDenominator(), 0);
    // Compares pointers: the last bar refers to the very signature object of bar 0 and has no copy
    // of its own.
    EXPECT_EQ(pManager->GetSystem(5)->GetTimeSignature(), pSignature);
    CStaff* pLower = pManager->GetStaff(1);
    EXPECT_EQ(pLower->GetTemplateIndex(), 1);
    EXPECT_EQ(pLower->GetGroupingFlags(), 0x500u);
    EXPECT_EQ(pLower->GetMeasure(0)->GetClefChunk()->GetKind(), kClefBass);
    ASSERT_NE(pLower->GetMeasure(0)->GetKeySignatureChunk(), nullptr);
    EXPECT_EQ(pLower->GetMeasure(0)->GetKeySignatureChunk()->GetMidiKey(), -2);
    // Half the staff gap goes above the staff: 100 * 0.5 / 10 * 127 = 635. The staff space below
    // follows from the line spacing in the same way: 80 / 10 * 127 = 1016.
    EXPECT_EQ(pLower->GetMeasure(4)->GetParam(MEASUREPARAM_SPACE_ABOVE), static_cast<int>(100 * 0.5 / 10 * 127));
    EXPECT_EQ(pLower->GetMeasure(4)->GetParam(MEASUREPARAM_STAFF_SPACE), static_cast<int>(80 / 10.0 * 127));
    for (int b = 0; b < 6; ++b)
        EXPECT_TRUE(pLower->GetMeasure(b)->IsShown()) << b;
    // A piano template with two regular staves pans them, the lower staff to the right.
    EXPECT_EQ(pans.PansIn(pLower->GetMeasure(0)), std::vector<int>(4, 114));
    EXPECT_EQ(pans.PansIn(pManager->GetStaff(0)->GetMeasure(0)), std::vector<int>(4, 14));
}

TEST(ScorePartsTest, InsertingAndDeletingAPartAreUndoable)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    MakePart(doc, 1, 1);
    EditTransaction& transaction = doc.Transaction();
    SystemTemplate piano = PianoTemplate();
    // One line of three bars, hence the three bars expected below.
    piano.lineCount = 1;
    NewScoreChoices choices;
    choices.staves = {{0, 0x300}, {1, 0x500}};
    // The test opens no group itself. The insertion opens and closes its own, so exactly one
    // history entry appears. Index 0 puts the new part in front of the existing one.
    CPart* pNew = score.InsertPartFromTemplate(0, &transaction, PageFormat(), choices, piano, PageFormatList());
    ASSERT_NE(pNew, nullptr);
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(0), pNew);
    EXPECT_EQ(pNew->GetManager()->GetStaffCount(), 2);
    EXPECT_EQ(pNew->GetManager()->GetSystemCount(), 3);
    ASSERT_EQ(doc.History().Count(), 1);
    EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), 44121);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(score.GetPartCount(), 1);
    ASSERT_TRUE(doc.History().Redo());
    ASSERT_EQ(score.GetPartCount(), 2);
    // The part is fetched again after undo and redo, since the pointer from the insertion need not
    // name the object that now stands in the score.
    pNew = score.GetPart(0);
    EXPECT_EQ(pNew->GetManager()->GetStaffCount(), 2);

    // The id is saved before the deletion because pNew must not be relied on afterwards. After the
    // undo the part is looked up by this id.
    const UINT nPartId = pNew->GetId();
    score.SetCurrentPart(pNew);
    score.DeletePart(pNew, &transaction);
    EXPECT_EQ(transaction.GetDepth(), 0) << "the part closes the group its score opened";
    ASSERT_EQ(score.GetPartCount(), 1);
    // Deleting the current part leaves the score with no current part; it does not move on to the
    // remaining one.
    EXPECT_EQ(score.GetCurrentPart(), nullptr);
    EXPECT_EQ(doc.History().GetGroup(doc.History().Count() - 1)->GetNameId(), 44124);
    ASSERT_TRUE(doc.History().Undo());
    ASSERT_EQ(score.GetPartCount(), 2);
    CPart* pBack = score.FindPart(nPartId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(score.IndexOfPart(pBack), 0);
    EXPECT_GRID_SOUND(pBack);
}

TEST(ScoreSettingsTest, AFirstBarInCutTimeGivesHalfNoteSixtyAndOtherwiseNothingIsRecorded)
{
    struct Case
    {
        int numerator;
        int denominator;
        bool changes;
    };
    // Only a numerator of 2 with denominator 2 or 0 counts as cut time. 2/4 shares the numerator
    // and 4/4 is the plain case; both must leave the default tempo alone.
    for (const Case c : {Case{2, 2, true}, Case{2, 0, true}, Case{4, 4, false}, Case{2, 4, false}}) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 2);
        AddNewTimeSignature(pPart->GetManager()->GetSystem(0), ++doc.Counter())
            ->SetSignature(c.numerator, c.denominator, false);
        doc.Score().SetDefaultTempoFromTimeSignature(&doc.Transaction());
        EXPECT_EQ(doc.Score().GetDefaultTempo(), c.changes ? (ScoreTempo{3, 0, 60}) : ScoreTempo{})
            << c.numerator << "/" << c.denominator;
        // The call gets a transaction without an open group. It records one group when the tempo
        // changes and leaves no empty entry when it does not.
        EXPECT_EQ(doc.History().Count(), c.changes ? 1 : 0);
    }
}

TEST(ScoreSettingsTest, ScalingTextStylesLeavesTheFirstSixAndScalesTheParts)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CETextStyleMgr* pStyles = doc.Score().GetTextStyleMgr();
    ASSERT_NE(pStyles, nullptr);
    const int nSmall = pStyles->GetStyle(0).font.lfHeight;
    // Size 20 is stored as font height -20, the Windows form for a character height. Scaling by
    // 150 percent makes it -30, while style 0, one of the first six, keeps its value.
    const int nAdded = pStyles->AddRecognitionStyle(20, false);
    const std::int32_t nWidth = pPart->GetManager()->GetSystem(0)->GetNominalWidth();
    doc.Transaction().Begin(1);
    doc.Score().ScaleTextStyles(&doc.Transaction(), 150);
    doc.Transaction().End();
    // The style manager is fetched again after the scaling, and once more after the undo, so the
    // test does not rely on the earlier pointer still being the score's manager.
    pStyles = doc.Score().GetTextStyleMgr();
    EXPECT_EQ(pStyles->GetStyle(0).font.lfHeight, nSmall);
    EXPECT_EQ(pStyles->GetStyle(nAdded).font.lfHeight, -30);
    EXPECT_EQ(pPart->GetManager()->GetSystem(0)->GetNominalWidth(), nWidth * 150 / 100);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(doc.Score().GetTextStyleMgr()->GetStyle(nAdded).font.lfHeight, -20);
    // Styles and bar widths were changed within one group, so the single undo above has to bring
    // back both.
    EXPECT_EQ(pPart->GetManager()->GetSystem(0)->GetNominalWidth(), nWidth);
}

TEST(ScoreSettingsTest, PageTemplatesGoToEveryPartAndTheRecognisedFormatsStay)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 1, 2);
    CPart* pSecond = MakePart(doc, 1, 1);
    // Only the first part gets a recognised format. Its count must still be 1 after the set-up has
    // replaced the page type and the templates around it.
    pFirst->GetPageFormatList()->AddRecognizedPage(PageFormat());
    PageFormatList setup;
    setup.SetPageType(PAGETYPE_FACING_HEADER);
    PageFormat wide;
    wide.width = 90000;
    setup.SetTemplate(2, wide);
    scorefiletest::RecordingProgress progress;
    doc.Transaction().Begin(1);
    doc.Score().ApplyPageTemplates(&doc.Transaction(), setup, false, &progress);
    doc.Transaction().End();
    for (CPart* pPart : {pFirst, pSecond}) {
        EXPECT_EQ(pPart->GetPageFormatList()->GetPageType(), PAGETYPE_FACING_HEADER);
        EXPECT_EQ(pPart->GetPageFormatList()->GetTemplate(2).width, 90000);
    }
    EXPECT_EQ(pFirst->GetPageFormatList()->GetRecognizedCount(), 1);
    // The progress runs over the parts, not the pages or bars: two parts, so a begin with 2, two
    // steps and an end.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"begin 2", "step 1", "step 1", "end"}));
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pSecond->GetPageFormatList()->GetPageType(), PAGETYPE_LOOSE_LEAF);
    // Without an undo history the set-up has no path to change.
    EditTransaction direct(doc.Document(), nullptr, &doc.Counter());
    direct.Begin(0);
    doc.Score().ApplyPageTemplates(&direct, setup, false, nullptr);
    direct.End();
    EXPECT_EQ(pSecond->GetPageFormatList()->GetPageType(), PAGETYPE_LOOSE_LEAF);
}

TEST(PartLinesTest, BarsPerLineGiveEachLinesBarsAnEqualShareOfItsWidth)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 6);
    // Lines exist only after a layout, and the share of each bar is worked out from its line's
    // width, so the layout has to come first.
    pPart->Layout(false);
    ASSERT_FALSE(pPart->GetPages().empty());
    CSystemManager* pManager = pPart->GetManager();
    const SystemLayout* pLine = pPart->FindLineOfSystem(pManager->GetSystem(0));
    ASSERT_NE(pLine, nullptr);
    // The width is read before the change, because setting the bars per line lays the part out
    // anew and pLine may not outlive that.
    const std::int32_t nWidth = pLine->GetContentWidth();
    ASSERT_GT(nWidth, 0);
    doc.Transaction().Begin(1);
    // The range 0 to 99 reaches past the six bars; the bars that exist are changed and the surplus
    // is ignored.
    pPart->SetBarsPerLine(&doc.Transaction(), 0, 99, 2);
    doc.Transaction().End();
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(pManager->GetSystem(b)->GetNominalWidth(), nWidth / 2) << b;
    // Each line now holds two bars.
    EXPECT_EQ(pPart->FindLineOfSystem(pManager->GetSystem(1)), pPart->FindLineOfSystem(pManager->GetSystem(0)));
    // With two bars to a line, bars 0 and 1 share the first line and bar 2 opens the next.
    EXPECT_NE(pPart->FindLineOfSystem(pManager->GetSystem(2)), pPart->FindLineOfSystem(pManager->GetSystem(1)));
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(pManager->GetSystem(0)->GetNominalWidth(), kDefaultBarWidth);
    // Before any layout no line holds a bar: nothing changes.
    CPart* pFresh = MakePart(doc, 1, 2);
    // Drops any pages the new part may have, so that no line can be found for its bars. The null
    // transaction shows that this case needs no undo support.
    pFresh->DeletePages();
    pFresh->SetBarsPerLine(nullptr, 0, 1, 1);
    EXPECT_EQ(pFresh->GetManager()->GetSystem(0)->GetNominalWidth(), kDefaultBarWidth);
}

// --- recognition ------------------------------------------------------------------------------

// A page score as recognition makes it: one part with a page image.
std::unique_ptr<CScore> PageScore(TestScoreDocument& doc, int nStaves, int nBars, const char* pszImage)
{
    // Builds a score of its own, apart from the document's score, so that a test can merge it in
    // as a separate page.
    auto pPage = std::make_unique<CScore>();
    // Recognition numbers the page's objects from the document's counter.
    pPage->SetDocument(doc.Document());
    auto* pPart = new CPart(++doc.Counter());
    pPart->InitDefault(pPage.get());
    CSystemManager* pManager = pPart->GetManager();
    // InitDefault may already have made staves and bars, so the loops add only what is still
    // missing. A page asked for fewer than the default would keep the default number.
    while (pManager->GetStaffCount() < nStaves)
        pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, pManager->GetStaffCount());
    while (pManager->GetSystemCount() < nBars)
        pManager->AddSystem(nullptr, pManager->GetSystemCount(), true);
    pPart->SetPageImage(0, pszImage, 1, CString());
    pPage->AddPart(pPart);
    // This style gives the merge something to carry over; the test looks for it in the receiving
    // score.
    pPage->GetTextStyleMgr()->AddRecognitionStyle(40, true);
    return pPage;
}

TEST(RecognitionTest, PagesJoinAsNewPartsOrBehindTheLastPart)
{
    TestScoreDocument doc;
    CScore& score = doc.Score();
    auto pFirst = PageScore(doc, 2, 2, "/p1.tif");
    score.MergeRecognizedPart(pFirst.get(), false, false);
    // The part is moved, not copied: the page score is left without parts and the part now names
    // the receiving score as its own.
    EXPECT_EQ(pFirst->GetPartCount(), 0);
    ASSERT_EQ(score.GetPartCount(), 1);
    EXPECT_EQ(score.GetPart(0)->GetScore(), &score);
    EXPECT_GE(score.GetTextStyleMgr()->FindRecognitionStyle(40, true), 6) << "the page's style joins the score";

    auto pSecond = PageScore(doc, 2, 3, "/p2.tif");
    // The page numbers its styles in another order than the score: its
    // texts take the score's numbers.
    score.GetTextStyleMgr()->AddRecognitionStyle(30, false);
    pSecond->GetTextStyleMgr()->AddRecognitionStyle(60, false);
    // The score now holds its added styles in the order 40, 30 and the page in the order 40, 60,
    // 30. Size 30 thus has a different index in each, and a text that kept its page index would
    // point at the wrong style.
    const int nPageStyle = pSecond->GetTextStyleMgr()->AddRecognitionStyle(30, false);
    auto* pText = new CTextChunk(++doc.Counter());
    pText->SetTextData(TextData(U"x", nPageStyle));
    pSecond->GetPart(0)->GetManager()->GetSystem(1)->GetMeasure(0)->AddChunk(pText);
    score.MergeRecognizedPart(pSecond.get(), false, true);
    ASSERT_EQ(score.GetPartCount(), 1);
    CPart* pPart = score.GetPart(0);
    // Two bars of the first page and three of the second make five, and each page brings its own
    // image.
    EXPECT_EQ(pPart->GetManager()->GetSystemCount(), 5);
    EXPECT_EQ(pPart->GetPageImages().GetCount(), 2);
    EXPECT_GRID_SOUND(pPart);
    // The text is read through the pointer made before the merge, so the chunk itself has moved
    // into the score and had its style index rewritten in place.
    EXPECT_EQ(pText->GetTextData().GetStyle(), score.GetTextStyleMgr()->FindRecognitionStyle(30, false));
    EXPECT_NE(pText->GetTextData().GetStyle(), nPageStyle);

    auto pThird = PageScore(doc, 1, 1, "/p3.tif");
    // With the first flag set the page becomes a part of its own behind the existing one, even
    // though another part is there to extend.
    score.MergeRecognizedPart(pThird.get(), true, false);
    EXPECT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetPart(1)->GetIndex(), 1);
    // An empty page score changes nothing.
    CScore empty;
    score.MergeRecognizedPart(&empty, true, false);
    EXPECT_EQ(score.GetPartCount(), 2);
}

// Every pass of the clean-up is real now: none is handed to a seam.
const std::vector<std::string> kCleanUpSeams = {};

TEST(RecognitionTest, CompletingAPartFollowsTheCleanUpOrderAndChoosesTemplatesByStaffCount)
{
    res::RegisterResourceStringTable();
    {
        TestScoreDocument doc;
        doc.EnableMidi();
        CPart* pPart = MakePart(doc, 2, 1);
        CallRecorder recorder;
        scoretest::PanEventRecorder pans;
        pPart->CompleteRecognition(nullptr);
        EXPECT_EQ(recorder.calls, kCleanUpSeams);
        CSystemManager* pManager = pPart->GetManager();
        // Two staves are taken as a piano and get templates 0 and 1.
        EXPECT_EQ(pManager->GetStaff(0)->GetTemplateIndex(), 0);
        EXPECT_EQ(pManager->GetStaff(1)->GetTemplateIndex(), 1);
        // The piano pair: upper staff panned left, lower right, one brace.
        EXPECT_EQ(pans.PansIn(pManager->GetStaff(0)->GetMeasure(0)), std::vector<int>(4, 114));
        EXPECT_EQ(pans.PansIn(pManager->GetStaff(1)->GetMeasure(0)), std::vector<int>(4, 14));
        // The mask 0x770 keeps the bits under test and drops the other flags. What remains is the
        // same pair, 0x300 and 0x500, that the piano template in this file gives its staves.
        EXPECT_EQ(pManager->GetStaff(0)->GetGroupingFlags() & 0x770u, 0x300u);
        EXPECT_EQ(pManager->GetStaff(1)->GetGroupingFlags() & 0x770u, 0x500u);
        EXPECT_EQ(doc.History().Count(), 0) << "nothing of it is undoable";
    }
    {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 5, 1);
        CallRecorder recorder;
        pPart->CompleteRecognition(nullptr);
        EXPECT_EQ(recorder.calls, kCleanUpSeams);
        // Five staves get numbered names instead of a piano pair, counted from 1, so staff index 4
        // is "Part 5" and its short name "Prt5".
        EXPECT_STREQ(pPart->GetManager()->GetStaff(0)->GetName(), "Part 1");
        EXPECT_STREQ(pPart->GetManager()->GetStaff(4)->GetName(), "Part 5");
        EXPECT_STREQ(pPart->GetManager()->GetStaff(4)->GetShortName(), "Prt5");
        EXPECT_EQ(pPart->GetManager()->GetStaff(0)->GetGroupingFlags() & 0x770u, 0u) << "no piano brace";
    }
    {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 3, 1);
        pPart->CompleteRecognition(nullptr);
        // With three staves the lower two get 0 and 1, as the two-staff part did, and the one
        // above them gets template 24.
        const int expected[] = {24, 0, 1};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pPart->GetManager()->GetStaff(i)->GetTemplateIndex(), expected[i]);
    }
}

TEST(RecognitionTest, FinishingTheScoreRunsEveryPartThenTheScoreWideSteps)
{
    TestScoreDocument doc;
    CPart* pFirst = MakePart(doc, 1, 2);
    MakePart(doc, 1, 1);
    // The 2/2 in the first bar of the first part is what the score-wide tempo step looks for; it
    // leads to the tempo {3, 0, 60} checked below.
    AddNewTimeSignature(pFirst->GetManager()->GetSystem(0), ++doc.Counter())->SetSignature(2, 2, false);
    CallRecorder recorder;
    scorefiletest::RecordingProgress progress;
    doc.Score().FinishRecognition(&progress);
    // The clean-up runs once for each of the two parts, so the expected calls are the list twice
    // over. An entry added to kCleanUpSeams is thereby expected from both.
    std::vector<std::string> expected = kCleanUpSeams;
    expected.insert(expected.end(), kCleanUpSeams.begin(), kCleanUpSeams.end());
    EXPECT_EQ(recorder.calls, expected);
    // Each part's clean-up steps through its staves inside the part's step.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"begin 2", "begin 1", "step 1", "end", "step 1", "begin 1",
                                                        "step 1", "end", "step 1", "end"}));
    EXPECT_EQ(doc.Score().GetDefaultTempo(), (ScoreTempo{3, 0, 60}));
    // The tempo has changed, yet the history stays empty: finishing a recognition is not undoable.
    EXPECT_EQ(doc.History().Count(), 0);
}

// The score-wide steps make the guitar chords of a part equally high: the
// lowest one's height.
TEST(RecognitionTest, FinishingTheScoreMakesAPartsGuitarChordsEquallyHigh)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    for (CSystem* pBar : pManager->GetSystems())
        pBar->GetMeasure(0)->ApplyHidden(false);
    CGuitarChordChunk* pHigh = InsertGuitarChord(nullptr, pManager->GetSystem(0)->GetMeasure(0), 0);
    CGuitarChordChunk* pLow = InsertGuitarChord(nullptr, pManager->GetSystem(1)->GetMeasure(0), 0);
    // Both chords are dereferenced next, so the test stops here if either insertion gave none.
    ASSERT_TRUE(pHigh && pLow);
    pHigh->StorePitch(0x8801400);
    // The second chord has the smaller value and so the lower place. It must stay where it is
    // while the first comes down to it; an average or the higher value would fail the checks.
    pLow->StorePitch(0x8800A00);
    scorefiletest::RecordingProgress progress;
    doc.Score().FinishRecognition(&progress);
    EXPECT_EQ(pHigh->GetPitch(), 0x8800A00);
    EXPECT_EQ(pLow->GetPitch(), 0x8800A00);
}

// Another score's text styles merge into this score's undoably, with the
// map of the other score's indices; nothing new, nothing recorded.
TEST(ScoreTablesTest, ReplacingTextStylesMergesTheOtherScoresStylesWithUndo)
{
    TestScoreDocument other;
    const int nTheirs = other.Score().GetTextStyleMgr()->AddRecognitionStyle(30, true);
    TestScoreDocument doc;
    // The size before the merge is also the index that an appended style gets, since indices start
    // at 0. The map must therefore send the other score's index to this value.
    const auto nOwn = doc.Score().GetTextStyleMgr()->GetSize();
    std::map<std::int32_t, std::int32_t> map;
    doc.Transaction().Begin(0);
    EXPECT_TRUE(doc.Score().ReplaceTextStyles(&other.Score(), &doc.Transaction(), map));
    doc.Transaction().End();
    ASSERT_EQ(doc.Score().GetTextStyleMgr()->GetSize(), nOwn + 1);
    // The count is checked before the map is read, because operator[] would insert a missing key
    // with the value 0.
    ASSERT_EQ(map.count(nTheirs), 1u);
    EXPECT_EQ(map[nTheirs], static_cast<std::int32_t>(nOwn));
    // Once merged, merging again adds nothing.
    EXPECT_FALSE(doc.Score().ReplaceTextStyles(&other.Score(), nullptr, map));
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_EQ(doc.Score().GetTextStyleMgr()->GetSize(), nOwn);
    // Without another score there is nothing to merge, and the call reports false.
    EXPECT_FALSE(doc.Score().ReplaceTextStyles(nullptr, nullptr, map));
    std::vector<int> mapping;
    EXPECT_FALSE(doc.Score().ChangeVoices(&other.Score(), nullptr, mapping)) << "the same built-in table";
}

TEST(RecognitionTest, UnifyingRunsItsSixStagesByTheOptionsInOneGroup)
{
    // One set of options with the outcome expected from it; the flags say whether a stage took
    // effect, so the same checks serve all cases.
    struct Case
    {
        UnifyOptions options;
        bool timesUnified;
        bool clefsReset;
        bool barSettingsCopied;
        // The key of staff 1 in the last bar: its own (keys untouched), the
        // first bar's of its staff (per staff) or of staff 0 (per bar).
        int lowerKeyCount;
    };
    UnifyOptions all;
    all.keySignatures = 1;
    all.timeSignatures = 1;
    all.clefs = 1;
    all.barSettings = 1;
    all.clefChoice = 1;
    // Differs from the previous set in two ways: keys are taken along each staff instead of down
    // each bar, and the clef choice is 2 instead of 1. Both clef choices must end in a treble clef
    // here.
    UnifyOptions perStaff = all;
    perStaff.keysPerStaff = 1;
    perStaff.clefChoice = 2;
    // The lower staff has a key of 4 in bar 2 only. Untouched it stays 4; per bar it takes the 2
    // of staff 0; per staff it takes the 0 that its own first bar has.
    const Case cases[] = {
        {UnifyOptions(), false, false, false, 4},
        {all, true, true, true, 2},
        {perStaff, true, true, true, 0},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 2, 3);
        CSystemManager* pManager = pPart->GetManager();
        CStaff* pUpper = pManager->GetStaff(0);
        CStaff* pLower = pManager->GetStaff(1);
        // Staff 0: D major, repeated by a key of its own in bar 1.
        AddNewKeySignature(pUpper->GetMeasure(0), ++doc.Counter())->ApplyKey(2, 0, false);
        CKeySignatureChunk* pRepeated = AddNewKeySignature(pUpper->GetMeasure(1), ++doc.Counter());
        pRepeated->ApplyKey(2, 0, false);
        AddNewKeySignature(pLower->GetMeasure(2), ++doc.Counter())->ApplyKey(4, 0, false);
        // The updates run after the keys are placed, so that later measures refer to the key in
        // force before Unify looks at them. The clef added below needs the same for bar 2 to
        // report bass.
        pUpper->UpdateKeySignatures();
        pLower->UpdateKeySignatures();
        AddNewTimeSignature(pManager->GetSystem(1), ++doc.Counter())->SetSignature(3, 4, false);
        AddNewClef(pLower->GetMeasure(1), 0, ++doc.Counter())->ApplyKind(kClefBass);
        pLower->UpdateClefs();
        // Bar 0 is passed to Unify as the model bar. The unusual values 321 and 999 are set only
        // there, so finding them in bar 2 proves that they were copied.
        pManager->GetSystem(0)->SetParam(SYSPARAM_LINE_MARGIN, 321);
        pManager->GetSystem(0)->GetMeasure(1)->SetParam(MEASUREPARAM_SPACE_BELOW, 999);
        CallRecorder recorder;
        scorefiletest::RecordingProgress progress;
        pPart->Unify(&doc.Transaction(), &progress, c.options, pManager->GetSystem(0));
        EXPECT_TRUE(recorder.calls.empty());
        // Six steps are reported in every case, even with the default options: a stage that is
        // switched off still advances the progress.
        std::vector<std::string> steps = {"begin 6"};
        steps.insert(steps.end(), 6, "step 1");
        steps.push_back("end");
        EXPECT_EQ(progress.calls, steps);
        EXPECT_EQ(doc.Transaction().GetDepth(), 0);
        // Repeated keys go whatever the options.
        EXPECT_EQ(pUpper->GetMeasure(1)->GetKeySignatureChunk(), pUpper->GetMeasure(0)->GetKeySignatureChunk());
        ASSERT_NE(pLower->GetMeasure(2)->GetKeySignatureChunk(), nullptr);
        EXPECT_EQ(pLower->GetMeasure(2)->GetKeySignatureChunk()->GetCount(), c.lowerKeyCount);
        // Equal pointers mean that bar 1 has lost its own 3/4 and uses the signature of bar 0.
        EXPECT_EQ(pManager->GetSystem(1)->GetTimeSignature() == pManager->GetSystem(0)->GetTimeSignature(),
                  c.timesUnified);
        ASSERT_NE(pLower->GetMeasure(2)->GetClefChunk(), nullptr);
        EXPECT_EQ(pLower->GetMeasure(2)->GetClefChunk()->GetKind() == kClefTreble, c.clefsReset);
        EXPECT_EQ(pManager->GetSystem(2)->GetParam(SYSPARAM_LINE_MARGIN) == 321, c.barSettingsCopied);
        EXPECT_EQ(pManager->GetSystem(2)->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_BELOW) == 999,
                  c.barSettingsCopied);
        // One undo brings the part back.
        ASSERT_EQ(doc.History().Count(), 1);
        ASSERT_TRUE(doc.History().Undo());
        // These values hold in all three cases: the lower staff has its key of 4 and its bass clef
        // again, and bar 2 has the margin 0 it had before, whatever the options had changed.
        EXPECT_EQ(pLower->GetMeasure(2)->GetKeySignatureChunk()->GetCount(), 4);
        EXPECT_EQ(pLower->GetMeasure(2)->GetClefChunk()->GetKind(), kClefBass);
        EXPECT_EQ(pManager->GetSystem(2)->GetParam(SYSPARAM_LINE_MARGIN), 0);
    }
}

} // namespace scorebuildtest
