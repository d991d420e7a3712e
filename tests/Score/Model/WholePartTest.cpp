/*
 * Builds small scores in memory, runs a whole-part or whole-staff operation on them and compares
 * the grid, the chunks and the undo history afterwards. Set-up calls take a null transaction, so
 * the preparation leaves no undo group behind. The operation under test runs with a null
 * transaction, with a DirectTransaction, which adds nothing to the document's history, or with the
 * document's own transaction, which can be undone. Two helpers replace global state, the
 * application pointer and the chunk value services, and restore it in their destructors, so their
 * scope decides how long the replacement holds.
 */
#include "MeasureTextBuilder.h"
#include "ScoreTestSupport.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkValueSeam.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

namespace wholepart_test {

using namespace bv;
using scoretest::MakePart;
using scoretest::TestScoreDocument;

// What recognition works with: a transaction that records nothing.
class DirectTransaction
{
public:
    // The document's counter is shared, so chunks created during the transaction go on from the
    // numbers the test has handed out itself with ++doc.Counter(). The transaction is open as soon
    // as the object exists.
    explicit DirectTransaction(TestScoreDocument& doc) : m_transaction(doc.Document(), nullptr, &doc.Counter())
    {
        m_transaction.SetScore(&doc.Score());
        m_transaction.Begin(0);
    }
    // The end of the scope closes the transaction. That is why the tests put the object and the
    // operation in a block of their own: the expectations after the block see the finished state.
    ~DirectTransaction() { m_transaction.End(); }
    // Lets a test write &t where an operation wants an EditTransaction*. As a consequence &t is
    // not the address of this wrapper; code that needed that would have to use std::addressof.
    EditTransaction* operator&() { return &m_transaction; }

private:
    EditTransaction m_transaction;
};

// The application setting that prefers percussion over four-line
// tablature, set for the scope.
class PreferPercussion
{
public:
    // The old application pointer is remembered before the private one goes in, and the option set
    // is created before the option is registered in it. GetGlobalApp returns a reference to the
    // pointer, which is what makes the assignment possible.
    PreferPercussion() : m_pOld(GetGlobalApp())
    {
        m_app.CreateOptionSet(false);
        m_app.RegisterInt(547, false, 1);
        GetGlobalApp() = &m_app;
    }
    // The pointer has to be put back here, because m_app is destroyed right after this body and
    // the global would otherwise point to a dead object. Nested instances must end in reverse
    // order for the first pointer to come back.
    ~PreferPercussion() { GetGlobalApp() = m_pOld; }

private:
    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOld;
};

// Bars added to a part start hidden; recognised bars are shown.
CPart* MakeShownPart(TestScoreDocument& doc, int nStaves, int nBars)
{
    CPart* pPart = MakePart(doc, nStaves, nBars);
    // Walks all bars and all their rows and changes the flag directly, without a transaction, so
    // the history of the document stays empty for the test that follows.
    for (CSystem* pBar : pPart->GetManager()->GetSystems()) {
        for (int s = 0; s < pBar->GetMeasureCount(); ++s)
            pBar->GetMeasure(s)->ApplyHidden(false);
    }
    return pPart;
}

// Sums the voices of the vertical events over all measures of the staff. The tag is what justifies
// the static_cast: chunks with another tag are skipped and never cast.
int CountVoiceChunks(const CStaff* pStaff)
{
    int n = 0;
    for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
        for (CMeasureChunk* pChunk : pStaff->GetMeasure(m)->GetChunks()) {
            if (pChunk->GetTag() == EnfTag("vert"))
                n += static_cast<CVerticalEventChunk*>(pChunk)->CountVoices(false);
        }
    }
    return n;
}

// --- the staff kind after recognition -------------------------------------------------------

enum class Kind { Standard, Percussion, Tablature };

TEST(CleanRecognizedGridTest, TheStaffKindFollowsTheLineCountsOfItsMeasures)
{
    struct Case
    {
        const char* name;
        std::vector<int> lines;
        bool percussionClefLater;
        bool preferPercussion;
        bool allHidden;
        Kind kind;
        // The line count expected in measure 0 after the clean-up, which also picks the expected
        // template of a tablature staff.
        int lineCount;
    };
    // The kind goes by the majority of the measures: {6, 5, 6} becomes a six-line tablature. Four
    // lines count as tablature unless the application prefers percussion. With all measures hidden
    // the staff stays standard, although the measures have six lines.
    const Case cases[] = {
        {"five lines", {5, 5, 5}, false, false, false, Kind::Standard, 5},
        {"percussion clef after no start clef", {5, 5, 5}, true, false, false, Kind::Percussion, 5},
        {"one line", {1, 1, 1}, false, false, false, Kind::Percussion, 1},
        {"six lines", {6, 6, 6}, false, false, false, Kind::Tablature, 6},
        {"mostly six lines", {6, 5, 6}, false, false, false, Kind::Tablature, 6},
        {"four lines", {4, 4, 4}, false, false, false, Kind::Tablature, 4},
        {"four lines, percussion preferred", {4, 4, 4}, false, true, false, Kind::Percussion, 4},
        {"nothing shown", {6, 6, 6}, false, false, true, Kind::Standard, 6},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, static_cast<int>(c.lines.size()));
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m) {
            pStaff->GetMeasure(m)->SetParam(MEASUREPARAM_LINE_COUNT, c.lines[static_cast<std::size_t>(m)]);
            pStaff->GetMeasure(m)->ApplyHidden(c.allHidden);
        }
        if (c.percussionClefLater) {
            // The clef at the start has to go first, so that the percussion clef in measure 1 is
            // the first clef of the staff. UpdateClefs then makes the measures refer to the clef
            // now in force.
            pStaff->GetMeasure(0)->DeleteChunksByTag(nullptr, EnfTag("clef"), true);
            AddNewClef(pStaff->GetMeasure(1), 0, ++doc.Counter())->ApplyKind(kClefPercussion);
            pStaff->UpdateClefs();
        }
        // Held by pointer because just one case wants the setting. It lives until the end of the
        // loop pass, so the next case sees the previous application again.
        std::unique_ptr<PreferPercussion> prefer;
        if (c.preferPercussion)
            prefer = std::make_unique<PreferPercussion>();
        {
            DirectTransaction t(doc);
            pPart->GetManager()->CleanRecognizedGrid(&t, nullptr);
        }
        // Tablature is asked first and percussion second; a staff that is neither counts as
        // standard.
        const Kind kind = pStaff->IsTablature() ? Kind::Tablature
                          : pStaff->IsPercussion() ? Kind::Percussion
                                                   : Kind::Standard;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_LINE_COUNT), c.lineCount) << c.name;
        if (c.kind == Kind::Tablature) {
            // Six lines lead to template 9 and four lines to template 13, the same pairs the
            // conversion to tablature is tested with below.
            EXPECT_EQ(pStaff->GetTemplateIndex(), c.lineCount == 6 ? 9 : 13) << c.name;
        }
        // The clean-up changed the staff, yet there is nothing to undo, since it ran in a
        // DirectTransaction.
        EXPECT_EQ(doc.History().Count(), 0) << c.name;
    }
}

TEST(CleanRecognizedGridTest, UnreadEndingNumbersCountOnFromThePreviousEnding)
{
    struct Ending
    {
        std::uint32_t bits;
        bool closes;
        std::uint32_t expected;
    };
    // 255 marks a number that was not read, and the results are bit masks: 1, 2 and 4 stand for
    // the first, second and third ending. An unread ending takes the bit after that of the bar
    // before, or 1 if that bar has none. Bars 1 to 3 thus become 1, 2 and 4. Bar 4 holds 0, which
    // is left alone, and bar 5 starts again at 1.
    const std::vector<Ending> endings = {
        {0, false, 0}, {255, false, 1}, {255, true, 2}, {255, true, 4}, {0, true, 0}, {255, true, 1},
    };
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, static_cast<int>(endings.size()));
    CSystemManager* pManager = pPart->GetManager();
    for (std::size_t i = 0; i < endings.size(); ++i) {
        CBarlineChunk* pEnd = pManager->GetSystem(static_cast<int>(i))->GetEndBarline();
        pEnd->SetAltEndings(endings[i].bits);
        pEnd->SetAltEnd(endings[i].closes);
    }
    {
        DirectTransaction t(doc);
        pManager->RepairEndingNumbers(&t);
    }
    for (std::size_t i = 0; i < endings.size(); ++i)
        EXPECT_EQ(pManager->GetSystem(static_cast<int>(i))->GetEndBarline()->GetAltEndings(), endings[i].expected)
            << "bar " << i;
}

TEST(CleanRecognizedGridTest, AClefOnlyBarBeforeARepeatStartJoinsTheNextBar)
{
    // The first kind is that of the barline at the start of the clef bar, the second what this
    // barline must become once it has taken over the repeat start from the clef bar's end.
    const std::pair<int, int> kinds[] = {{BARLINE_SINGLE, BARLINE_BEGIN_REPEAT},
                                         {BARLINE_DOUBLE, BARLINE_DOUBLE_BEGIN_REPEAT},
                                         {BARLINE_FINAL, BARLINE_FINAL_BEGIN_REPEAT},
                                         {BARLINE_END_REPEAT, BARLINE_END_BEGIN_REPEAT}};
    for (const auto& [before, after] : kinds) {
        TestScoreDocument doc;
        CPart* pPart = MakeShownPart(doc, 1, 4);
        CSystemManager* pManager = pPart->GetManager();
        // A rest in bars 0, 2 and 3 leaves bar 1 as the one bar without events. The last bar is
        // filled too, so the drop from four bars to three can come from bar 1 alone.
        for (int b : {0, 2, 3})
            pManager->GetSystem(b)->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 0);
        AddNewClef(pManager->GetSystem(1)->GetMeasure(0), 0, ++doc.Counter())->ApplyKind(kClefBass);
        CSystem* pClefBar = pManager->GetSystem(1);
        pClefBar->GetBeginBarline()->SetParameter(0, before);
        pClefBar->GetEndBarline()->SetParameter(0, BARLINE_BEGIN_REPEAT);
        {
            DirectTransaction t(doc);
            pManager->TidyBarlines(&t);
        }
        ASSERT_EQ(pManager->GetSystemCount(), 3) << before;
        // The clef bar's own object survives and takes in the contents of the bar after it. A
        // pointer to the following bar must not be used after the joining.
        EXPECT_EQ(pManager->GetSystem(1), pClefBar);
        EXPECT_EQ(pClefBar->GetBeginBarline()->GetKind(), after) << before;
        EXPECT_EQ(pClefBar->GetMeasure(0)->CountVerticalEvents(), 1) << "the next bar's notes";
        EXPECT_GRID_SOUND(pPart);
    }
}

// Three of the five bars have no events, but one of them disappears. Bar 2 joins bar 1, while bar
// 0 has no bar before it to join and bar 4 stays as the last one. That leaves four bars, with the
// old bar 3 at index 2.
TEST(CleanRecognizedGridTest, AKeyOnlyBarJoinsTheBarBeforeButTheFirstAndLastBarsStay)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 1, 5);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pStaff = pManager->GetStaff(0);
    // Bar 0 holds only a key; bar 2 only a key; bar 4 (the last) nothing.
    AddNewKeySignature(pStaff->GetMeasure(0), ++doc.Counter())->ApplyKey(1, 0, false);
    // This key differs from that of bar 0 in its count, 3 against 1, so the checks at the end can
    // tell which of the two is in force.
    AddNewKeySignature(pStaff->GetMeasure(2), ++doc.Counter())->ApplyKey(3, 1, false);
    pStaff->UpdateKeySignatures();
    for (int b : {1, 3})
        pStaff->GetMeasure(b)->InsertRestAt(nullptr, 0.0, 256, 0);
    CSystem* pKeyBar = pManager->GetSystem(2);
    pKeyBar->GetBeginBarline()->SetParameter(0, BARLINE_DOUBLE);
    // Fetched before the tidying, since pKeyBar itself is not to be relied on once its bar has
    // been joined to another.
    CBarlineChunk* pKeyBarEnd = pKeyBar->GetEndBarline();
    {
        DirectTransaction t(doc);
        pManager->TidyBarlines(&t);
    }
    ASSERT_EQ(pManager->GetSystemCount(), 4);
    EXPECT_EQ(pManager->GetSystem(0)->GetMeasure(0)->CountVerticalEvents(), 0) << "bar 0 is never merged back";
    // The joined bar ends with the key bar's end barline, not with the one that stood between the
    // two bars. The kind of that removed barline, a double one, is carried over to it.
    EXPECT_EQ(pManager->GetSystem(1)->GetEndBarline(), pKeyBarEnd);
    EXPECT_EQ(pKeyBarEnd->GetKind(), BARLINE_DOUBLE) << "the end takes the removed barline's kind";
    ASSERT_NE(pManager->GetSystem(1)->GetMeasure(0)->GetKeySignatureChunk(), nullptr);
    // The key change of the removed bar is not lost: the bar that followed it still has the key
    // with count 3.
    EXPECT_EQ(pManager->GetSystem(2)->GetMeasure(0)->GetKeySignatureChunk()->GetCount(), 3);
    EXPECT_GRID_SOUND(pPart);
}

// --- conversions ------------------------------------------------------------------------------

TEST(StaffConversionTest, ATablatureStaffBecomesStandardWithTheClefItsLinesAskForAndUndoes)
{
    // The clef depends on the number of strings the tablature had: six give a treble clef, four a
    // bass clef.
    for (const auto& [strings, clef] : {std::pair{6, kClefTreble}, std::pair{4, kClefBass}}) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 2);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        // Converted with a null transaction, so that the conversion back is the first and only
        // undo group in the history.
        pStaff->ConvertToTablature(nullptr, strings, nullptr, false, nullptr);
        ASSERT_TRUE(pStaff->IsTablature());
        // A staff with n lines has n - 1 spaces, and a standard staff has four. With six strings
        // 801 apart the height is 4005; as spaces are whole numbers, the nearest standard space is
        // 1001 and gives 4004. The tolerance of 4 in the check below allows for this rounding.
        const std::int32_t nHeight = (strings - 1) * pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE);
        ASSERT_NE(pStaff->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 0), nullptr);
        ASSERT_NE(pStaff->GetMeasure(1)->InsertRestAt(nullptr, 0.0, 256, 0), nullptr);
        ASSERT_EQ(CountVoiceChunks(pStaff), 2);

        pStaff->ConvertToStandard(&doc.Transaction(), nullptr);
        EXPECT_FALSE(pStaff->IsTablature());
        EXPECT_EQ(pStaff->GetMeasure(0)->GetClefChunk()->GetKind(), clef) << strings;
        EXPECT_EQ(pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_LINE_COUNT), 5);
        EXPECT_NEAR(4 * pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_STAFF_SPACE), nHeight, 4) << "same height";
        // The voices are dropped by the conversion, not carried over. The two rests are there to
        // show this, and to show that one Undo brings them back together with the strings.
        EXPECT_EQ(CountVoiceChunks(pStaff), 0);
        ASSERT_EQ(doc.History().Count(), 1);
        EXPECT_EQ(doc.History().GetGroup(0)->GetNameId(), 44070);

        ASSERT_TRUE(doc.History().Undo());
        EXPECT_TRUE(pStaff->IsTablature());
        EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_LINE_COUNT), strings);
        EXPECT_EQ(CountVoiceChunks(pStaff), 2);
        EXPECT_GRID_SOUND(pPart);
    }
}

TEST(StaffConversionTest, ToTablatureTakesTheTemplateOfItsStringsAndClearsTheNames)
{
    for (const auto& [strings, templateIndex] : {std::pair{6, 9}, std::pair{4, 13}}) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 2);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        // Names, a key and a rest are set up so that their removal by the conversion can be seen;
        // on a bare staff the checks below would pass without any work being done.
        pStaff->SetNames(nullptr, "Violin", "Vl.");
        AddNewKeySignature(pStaff->GetMeasure(1), ++doc.Counter())->ApplyKey(2, 0, false);
        pStaff->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 0);
        const int tuning[6] = {64, 59, 55, 50, 45, 40};
        // The array has six entries for both runs. With four strings the string index ends at 3,
        // and the first entry, 64, still has to land on the last index.
        pStaff->ConvertToTablature(&doc.Transaction(), strings, tuning, false, nullptr);
        EXPECT_TRUE(pStaff->IsTablature());
        EXPECT_EQ(pStaff->GetTemplateIndex(), templateIndex);
        EXPECT_STREQ(pStaff->GetOwnName(), "");
        EXPECT_STREQ(pStaff->GetOwnShortName(), "");
        EXPECT_EQ(pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_LINE_COUNT), strings);
        // The first line moves with the number of strings, so that the fifth line from it, counted
        // downwards or upwards, is not assumed: six strings give 32767 and four give 32769.
        EXPECT_EQ(pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_FIRST_LINE), 32773 - strings);
        const CClefChunk* pClef = pStaff->GetMeasure(0)->GetClefChunk();
        EXPECT_EQ(pClef->GetTabStringPitch(strings - 1), 64) << "the first tuning entry is the highest string";
        EXPECT_EQ(pStaff->GetMeasure(0)->CountVerticalEvents(), 0) << "events left empty go";
        const CKeySignatureChunk* pKey = pStaff->GetMeasure(1)->GetKeySignatureChunk();
        // Both outcomes are accepted, no key chunk in force or one without accidentals; what must
        // not remain is the key with count 2.
        EXPECT_TRUE(!pKey || pKey->GetCount() == 0) << "no key on a tablature staff";
        for (int v = 0; v < 4; ++v)
            EXPECT_TRUE(pStaff->VoiceFollowsStaff(v)) << v;
        EXPECT_EQ(doc.History().Count(), 1);
        EXPECT_GRID_SOUND(pPart);
    }
}

TEST(StaffConversionTest, APercussionStaffConvertedToPercussionOpensNoGroup)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    pStaff->ConvertToPercussion(&doc.Transaction(), nullptr);
    ASSERT_TRUE(pStaff->IsPercussion());
    ASSERT_EQ(doc.History().Count(), 1);
    // Repeating the conversion on a staff that already is percussion must not add an empty group
    // to the history. The single Undo below confirms it: it reaches the first conversion at once.
    pStaff->ConvertToPercussion(&doc.Transaction(), nullptr);
    EXPECT_EQ(doc.History().Count(), 1);
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_FALSE(pStaff->IsPercussion());
}

// --- whole-part operations ---------------------------------------------------------------------

TEST(WholePartTest, UnifyingTimeSignaturesOfAPartWithoutAnyGivesEveryBarFourOverZero)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    // The loop runs over a copy of the bar list, so it does not depend on what the removal does to
    // the manager's own data.
    for (CSystem* pBar : std::vector<CSystem*>(pManager->GetSystems())) {
        if (CTimeSignatureChunk* pSignature = pBar->GetTimeSignature())
            if (pSignature->IsFirstSystem(pBar))
                RemoveTimeSignature(pBar);
    }
    ASSERT_EQ(pManager->GetSystem(2)->GetTimeSignature(), nullptr);
    doc.Transaction().Begin(0);
    // With no signature left to copy from, a single new one is created at bar 0 and governs the
    // remaining bars, which is why bar 2 must return the same pointer.
    pManager->UnifyTimeSignatures(&doc.Transaction());
    doc.Transaction().End();
    CTimeSignatureChunk* pSignature = pManager->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pSignature, nullptr);
    EXPECT_EQ(pSignature->GetNumerator(), 4);
    EXPECT_EQ(pSignature->GetDenominator(), 0);
    EXPECT_TRUE(pSignature->GetCourtesy());
    EXPECT_EQ(pManager->GetSystem(2)->GetTimeSignature(), pSignature);
}

TEST(WholePartTest, PianoBracketsBraceTwoRegularStavesAndTheOssiaBetweenThem)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    CSystemManager* pManager = pPart->GetManager();
    // The first insertion at index 1 pushes the second regular staff to index 2, and the next one
    // goes behind it. The staves are then regular, ossia, regular, ossia.
    pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 3);
    for (CStaff* pStaff : pManager->GetStaves())
        pStaff->ApplyBracketing(0x7777);
    doc.Transaction().Begin(0);
    pManager->SetPianoBrackets(&doc.Transaction());
    doc.Transaction().End();
    // Of 0x7777 the bits in 0x770 are replaced and 0x7007 is kept. The three braced staves share
    // 0x100, the first adds 0x200 and the last 0x400, so staff 0 ends as 0x7307 and staff 2 as
    // 0x7507. The ossia below the pair gets none of them and ends as 0x7007.
    const std::uint32_t expected[] = {0x300, 0x100, 0x500, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pManager->GetStaff(i)->GetGroupingFlags(), (0x7777u & ~0x770u) | expected[i]) << i;

    // Three regular staves: nothing changes.
    pManager->InsertStaffUndoable(nullptr, OSSIA_NONE, 4);
    // Staff 0 was changed above, so its flags are filled again to make an unwanted change visible.
    pManager->GetStaff(0)->ApplyBracketing(0x7777);
    pManager->SetPianoBrackets(nullptr);
    EXPECT_EQ(pManager->GetStaff(0)->GetGroupingFlags(), 0x7777u);
}

TEST(WholePartTest, OssiaStavesKeepTheirOssiaMeasuresAndGoWithoutAny)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pUsed = pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    CStaff* pUnused = pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 2);
    ASSERT_TRUE(pUsed && pUnused);
    for (CStaff* pStaff : {pUsed, pUnused}) {
        // Measures 0 and 1 are shown and measure 2 is hidden, the opposite of what should come out
        // for the staff in use. What decides is the oss~ chunk, not the visibility found.
        for (int m = 0; m < 3; ++m)
            pStaff->GetMeasure(m)->ApplyHidden(m == 2);
    }
    auto* pOssia = new CMeasureChunk(++doc.Counter(), EnfTag("oss~"));
    pUsed->GetMeasure(2)->AddChunk(pOssia);
    pUsed->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 0);
    {
        DirectTransaction t(doc);
        pManager->DeleteUnusedOssias(&t);
    }
    ASSERT_EQ(pManager->GetStaffCount(), 2);
    EXPECT_EQ(pManager->GetStaff(1), pUsed);
    // Measure 0 held a rest but no oss~ chunk, so it is emptied and hidden. Measure 2 has the
    // chunk and is shown.
    EXPECT_FALSE(pUsed->GetMeasure(0)->IsShown());
    EXPECT_EQ(pUsed->GetMeasure(0)->CountVerticalEvents(), 0);
    EXPECT_TRUE(pUsed->GetMeasure(2)->IsShown());
    EXPECT_TRUE(pManager->GetStaff(0)->TidyOssiaStaff(nullptr)) << "a regular staff";
    EXPECT_GRID_SOUND(pPart);
}

TEST(WholePartTest, OfTwoOssiaStavesInARowTheUpperHandsItsContentsDown)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 2);
    CSystemManager* pManager = pPart->GetManager();
    CStaff* pUpper = pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    CStaff* pLower = pManager->InsertStaffUndoable(nullptr, OSSIA_BELOW, 2);
    ASSERT_TRUE(pUpper && pLower && pUpper->IsOssia() && pLower->IsOssia());
    auto* pOssia = new CMeasureChunk(++doc.Counter(), EnfTag("oss~"));
    pUpper->GetMeasure(1)->AddChunk(pOssia);
    // A control: the regular staff stands directly above the upper ossia, and its chunk must not
    // be handed down, because the two staves are not a pair of ossias.
    auto* pRegular = new CMeasureChunk(++doc.Counter(), EnfTag("oss~"));
    pManager->GetStaff(0)->GetMeasure(1)->AddChunk(pRegular);
    pManager->MergeOssiaPairs();
    EXPECT_TRUE(pLower->GetMeasure(1)->HasChunkWithTag(EnfTag("oss~")));
    EXPECT_FALSE(pUpper->GetMeasure(1)->HasChunkWithTag(EnfTag("oss~")));
    EXPECT_TRUE(pManager->GetStaff(0)->GetMeasure(1)->HasChunkWithTag(EnfTag("oss~")))
        << "a regular staff keeps its own";
}

TEST(WholePartTest, VoiceFlagsCoverTheFirstHundredStavesOnly)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 101, 1);
    CSystemManager* pManager = pPart->GetManager();
    // Voices 0 and 2 are filled on the first staff and on the one with index 100, leaving voice 1
    // and the staves between them empty for comparison.
    for (int s : {0, 100}) {
        pManager->GetStaff(s)->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 0);
        pManager->GetStaff(s)->GetMeasure(0)->InsertRestAt(nullptr, 0.0, 256, 2);
    }
    StaffVoiceTable table;
    pManager->GetVoiceFlags(table);
    ASSERT_EQ(table.size(), 101u) << "one entry per staff";
    EXPECT_EQ(table[0][0], 1);
    EXPECT_EQ(table[0][1], 0);
    EXPECT_EQ(table[0][2], 1);
    EXPECT_EQ(table[99][0], 0);
    EXPECT_EQ(table[100][0], 1);
    // A cleared flag removes that voice from its staff. On staff 0 voice 0 goes and voice 2 stays,
    // on staff 100 it is the other way round, so a mix-up of rows or voices would show. Reading
    // and applying both reach the row with index 100.
    table[0][0] = 0;
    table[100][2] = 0;
    {
        DirectTransaction t(doc);
        pManager->ApplyVoiceFlags(&t, table);
    }
    EXPECT_FALSE(pManager->GetStaff(0)->UsesVoice(0));
    EXPECT_TRUE(pManager->GetStaff(0)->UsesVoice(2));
    EXPECT_TRUE(pManager->GetStaff(100)->UsesVoice(0));
    EXPECT_FALSE(pManager->GetStaff(100)->UsesVoice(2)) << "beyond the hundredth staff";
}

TEST(WholePartTest, LeadingHiddenMeasuresTakeTheLayoutOfTheFirstShownOne)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 1, 3);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    pStaff->GetMeasure(0)->ApplyHidden(true);
    // The values are the space above, the space below and the staff space. Measure 2 gets
    // different ones, which shows that the source is the first shown measure and that later ones
    // keep their own.
    pStaff->GetMeasure(1)->SetLayoutValues(nullptr, 1111, 2222, 777);
    pStaff->GetMeasure(2)->SetLayoutValues(nullptr, 5, 6, 7);
    doc.Transaction().Begin(0);
    pPart->GetManager()->CopyFirstShownLayout(&doc.Transaction());
    doc.Transaction().End();
    EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 1111);
    EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_SPACE_BELOW), 2222);
    EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 777);
    EXPECT_EQ(pStaff->GetMeasure(2)->GetParam(MEASUREPARAM_STAFF_SPACE), 7);
}

TEST(WholePartTest, ADynamicOnOnePianoStaffGetsAHiddenCopyOnTheOther)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 3, 1);
    CSystemManager* pManager = pPart->GetManager();
    // Staves 0 and 1 form the braced pair. Staff 2 stands outside it, and its symbol must not add
    // a copy to staff 1.
    pManager->GetStaff(0)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_FIRST);
    pManager->GetStaff(1)->ApplyBracketing(STAFFGROUP_BRACE | STAFFGROUP_BRACE_LAST);
    pManager->GetStaff(2)->ApplyBracketing(0);
    CMeasure* pUpper = pManager->GetStaff(0)->GetMeasure(0);
    CDynaSymbolChunk* pSymbol = InsertDynamicSymbol(nullptr, pUpper, 3, 4000);
    ASSERT_NE(pSymbol, nullptr);
    // The height is set explicitly, so that the comparison below shows the copy taking it over
    // unchanged along with position and kind.
    pSymbol->StorePitch(0x8800000);
    // Placed above: the copy would go to the staff above, which is not there.
    CDynaSymbolChunk* pHigh = InsertDynamicSymbol(nullptr, pManager->GetStaff(2)->GetMeasure(0), 3, 100);
    ASSERT_NE(pHigh, nullptr);
    {
        DirectTransaction t(doc);
        pManager->RebuildGrandStaffDynamics(&t);
    }
    const CMeasure* pLower = pManager->GetStaff(1)->GetMeasure(0);
    const CMeasureChunk* pCopy = pLower->FindChunkByTag(EnfTag("dyns"));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetPosition(), 4000);
    EXPECT_EQ(pCopy->GetPitch(), 0x8800000);
    EXPECT_TRUE(pCopy->IsHidden());
    EXPECT_EQ(static_cast<const CDynaSymbolChunk*>(pCopy)->GetKind(), 3);
    // The first and the last dynamic of the measure are the same chunk, so there is exactly one.
    EXPECT_EQ(pManager->GetStaff(1)->GetMeasure(0)->FindLastChunkByTag(EnfTag("dyns")), pCopy) << "one copy only";
}

TEST(WholePartTest, DeletingTheSelectionDropsBarsWithoutAShownRow)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 1, 3);
    CSystemManager* pManager = pPart->GetManager();
    CMeasure* pMeasure = pManager->GetSystem(0)->GetMeasure(0);
    ASSERT_NE(pMeasure->InsertRestAt(nullptr, 0.0, 128, 0), nullptr);
    ASSERT_NE(pMeasure->InsertRestAt(nullptr, 0.5, 128, 0), nullptr);
    auto* pEvent = static_cast<CVerticalEventChunk*>(pMeasure->FindChunkByTag(EnfTag("vert")));
    // Selects the voice in the first of two rests. The event left empty has to go with it, which
    // brings the measure down from two events to one.
    pEvent->GetVoiceChunk(0)->Select();
    CSystem* pGone = pManager->GetSystem(1);
    // The part has one staff, so hiding this measure leaves the bar with no shown row. It is
    // dropped although nothing in it is selected.
    pGone->GetMeasure(0)->ApplyHidden(true);
    {
        DirectTransaction t(doc);
        pManager->DeleteSelection(&t);
    }
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 1);
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    // Compares the addresses alone; the removed bar must not be dereferenced here.
    EXPECT_NE(pManager->GetSystem(1), pGone);
    EXPECT_GRID_SOUND(pPart);
}


// The score's delete: a wholly selected bar is cleared, hidden and
// deleted; a selected time signature goes; a partial selection deletes
// only the selected chunks. All of it undoes.
TEST(WholePartTest, DeletingTheSelectionClearsWhollySelectedBarsWithUndo)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    // Two rests per measure make a partial deletion, which leaves one, distinguishable from a
    // cleared measure, which has none, and from an untouched one.
    for (int b = 0; b < 3; ++b) {
        for (int s = 0; s < 2; ++s) {
            CMeasure* pMeasure = pManager->GetSystem(b)->GetMeasure(s);
            ASSERT_NE(pMeasure->InsertRestAt(nullptr, 0.0, 128, 0), nullptr);
            ASSERT_NE(pMeasure->InsertRestAt(nullptr, 0.5, 128, 0), nullptr);
        }
    }
    // Set without a transaction, so the later Undo goes back to a third bar that owns this
    // signature.
    pManager->GetSystem(2)->SetTimeSignature(nullptr, 3, 4);
    ASSERT_TRUE(pManager->GetSystem(2)->OwnsTimeSignature());
    CSystem* pMiddle = pManager->GetSystem(1);
    for (int s = 0; s < 2; ++s)
        pMiddle->GetMeasure(s)->SelectWhole();
    pManager->GetSystem(2)->GetTimeSignature()->Select();
    CMeasure* pPartial = pManager->GetSystem(0)->GetMeasure(1);
    auto* pEvent = static_cast<CVerticalEventChunk*>(pPartial->FindChunkByTag(EnfTag("vert")));
    pEvent->GetVoiceChunk(0)->Select();

    doc.Transaction().Begin(0);
    doc.Score().DeleteSelection(&doc.Transaction());
    doc.Transaction().End();

    // The middle bar is gone and the former bar 2 now has index 1, so the checks on that index
    // concern the signature that was selected in bar 2.
    ASSERT_EQ(pManager->GetSystemCount(), 2);
    EXPECT_EQ(pManager->GetSystem(0)->GetMeasure(1), pPartial);
    EXPECT_EQ(pPartial->CountVerticalEvents(), 1) << "only the selected rest";
    EXPECT_EQ(pManager->GetSystem(0)->GetMeasure(0)->CountVerticalEvents(), 2);
    EXPECT_FALSE(pManager->GetSystem(1)->OwnsTimeSignature()) << "the selected signature is deleted";
    EXPECT_EQ(pManager->GetSystem(1)->GetMeasure(0)->CountVerticalEvents(), 2);
    EXPECT_FALSE(pManager->GetSystem(1)->GetMeasure(0)->IsWholeSelected()) << "the selection is cleared";
    EXPECT_GRID_SOUND(pPart);

    // The clearing, the hiding, the removal of the bar and the loss of the signature all ran in
    // one transaction, so a single Undo has to reverse them together.
    ASSERT_TRUE(doc.History().Undo());
    ASSERT_EQ(pManager->GetSystemCount(), 3);
    EXPECT_TRUE(pManager->GetSystem(2)->OwnsTimeSignature());
    EXPECT_EQ(pPartial->CountVerticalEvents(), 2);
    for (int s = 0; s < 2; ++s) {
        EXPECT_TRUE(pManager->GetSystem(1)->GetMeasure(s)->IsShown()) << s;
        EXPECT_EQ(pManager->GetSystem(1)->GetMeasure(s)->CountVerticalEvents(), 2) << s;
    }
    EXPECT_GRID_SOUND(pPart);
}

// A wholly selected measure in a bar whose other rows stay shown is only
// emptied and hidden; the bar stays.
TEST(WholePartTest, AWhollySelectedMeasureBesideAShownRowIsClearedAndHidden)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    CMeasure* pMeasure = pManager->GetSystem(1)->GetMeasure(0);
    ASSERT_NE(pMeasure->InsertRestAt(nullptr, 0.0, 128, 0), nullptr);
    // Row 1 of the same bar stays shown, which is what keeps the bar: the measure object survives,
    // and the same pointer can be checked after the deletion and after the Undo.
    pMeasure->SelectWhole();
    doc.Transaction().Begin(0);
    doc.Score().DeleteSelection(&doc.Transaction());
    doc.Transaction().End();
    ASSERT_EQ(pManager->GetSystemCount(), 3);
    EXPECT_FALSE(pMeasure->IsShown());
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 0);
    EXPECT_TRUE(pManager->GetSystem(1)->GetMeasure(1)->IsShown());
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_TRUE(pMeasure->IsShown());
    EXPECT_EQ(pMeasure->CountVerticalEvents(), 1);
}

// --- measures shown and hidden, per-measure forms ----------------------------------------------

TEST(StaffMeasureFormsTest, ShowingARangeShowsOnlyHiddenSlotsInsideTheStaff)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    doc.Transaction().Begin(0);
    // The range runs far past the fourth measure and is cut to the staff. Measures that were
    // hidden come up with a whole-measure rest, while measure 0 was visible before and gets none.
    pStaff->ShowMeasureRange(&doc.Transaction(), 0, 99, true);
    doc.Transaction().End();
    for (int m = 0; m < 4; ++m)
        EXPECT_TRUE(pStaff->GetMeasure(m)->IsShown()) << m;
    EXPECT_EQ(pStaff->GetMeasure(0)->CountVerticalEvents(), 0) << "measure 0 was shown already";
    for (int m = 1; m < 4; ++m)
        EXPECT_NE(pStaff->GetMeasure(m)->GetWholeMeasureRest(), nullptr) << m;
    // Undoing hides the measures again and takes away the rests that showing them had added.
    ASSERT_TRUE(doc.History().Undo());
    EXPECT_FALSE(pStaff->GetMeasure(3)->IsShown());
    EXPECT_EQ(pStaff->GetMeasure(3)->CountVerticalEvents(), 0);

    pStaff->ShowAllMeasures(nullptr);
    EXPECT_TRUE(pStaff->GetMeasure(2)->IsShown());
    pStaff->HideAllMeasures(nullptr);
    EXPECT_EQ(pStaff->GetFirstShownMeasure(), nullptr);
    // Ranges reaching outside the staff are cut to it.
    pStaff->SetStaffLines(nullptr, 2, 7, 3, 0x8002, 1);
    pStaff->SetStaffSpace(nullptr, 500, -3, 1);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetParam(MEASUREPARAM_LINE_COUNT), 3);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetParam(MEASUREPARAM_FIRST_LINE), 0x8002);
    EXPECT_EQ(pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_LINE_COUNT), 5);
    EXPECT_EQ(pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE), 500);
    EXPECT_EQ(pStaff->GetMeasure(2)->GetParam(MEASUREPARAM_STAFF_SPACE), 609);
}

TEST(StaffMeasureFormsTest, AHiddenFirstMeasureTakesTheClefAndKeyBeforeTheFirstShownOne)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    // Measures 0 and 1 hidden, 2 shown, 3 hidden.
    pStaff->GetMeasure(0)->ApplyHidden(true);
    pStaff->GetMeasure(2)->ApplyHidden(false);
    CClefChunk* pClef = AddNewClef(pStaff->GetMeasure(1), 0, ++doc.Counter());
    pClef->ApplyKind(kClefBass);
    AddNewKeySignature(pStaff->GetMeasure(2), ++doc.Counter())->ApplyKey(3, 1, false);
    AddNewKeySignature(pStaff->GetMeasure(3), ++doc.Counter())->ApplyKey(5, 0, false);
    // These two calls let each measure refer to the clef and key in force there; without them the
    // getters used below would not reflect the chunks just added.
    pStaff->UpdateClefs();
    pStaff->UpdateKeySignatures();
    ASSERT_EQ(pStaff->GetMeasure(0)->GetKeySignatureChunk(), nullptr);
    {
        DirectTransaction t(doc);
        pStaff->MoveClefAndKeyToFirstMeasure(&t);
    }
    // The clef is moved, not copied: measure 0 now holds the very chunk that stood in measure 1,
    // where no leading clef remains.
    EXPECT_EQ(pStaff->GetMeasure(0)->FindLeadingClef(), pClef);
    ASSERT_NE(pStaff->GetMeasure(0)->GetClefChunk(), nullptr);
    EXPECT_EQ(pStaff->GetMeasure(0)->GetClefChunk()->GetKind(), kClefBass);
    EXPECT_EQ(pStaff->GetMeasure(1)->FindLeadingClef(), nullptr);
    const CKeySignatureChunk* pKey = pStaff->GetMeasure(0)->GetKeySignatureChunk();
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetCount(), 3);
    // Measure 2 refers to the same key chunk as measure 0, so the key has moved forward and now
    // governs the measures up to the change in measure 3.
    EXPECT_EQ(pStaff->GetMeasure(2)->GetKeySignatureChunk(), pKey);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetKeySignatureChunk()->GetCount(), 5) << "beyond the first shown measure";
    EXPECT_GRID_SOUND(pPart);
}

TEST(StaffMeasureFormsTest, AShownFirstMeasureGetsBackTheClefAndKeyInForceAfterIt)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    for (int b = 0; b < 4; ++b)
        pStaff->GetMeasure(b)->ApplyHidden(false);
    // Clef and key both begin in measure 2, and measure 3 has a key of its own. Measure 0 is
    // therefore left without a key until the call below brings one forward.
    CClefChunk* pClef = AddNewClef(pStaff->GetMeasure(2), 0, ++doc.Counter());
    pClef->ApplyKind(kClefBass);
    AddNewKeySignature(pStaff->GetMeasure(2), ++doc.Counter())->ApplyKey(3, 1, false);
    AddNewKeySignature(pStaff->GetMeasure(3), ++doc.Counter())->ApplyKey(5, 0, false);
    pStaff->UpdateClefs();
    pStaff->UpdateKeySignatures();
    ASSERT_EQ(pStaff->GetMeasure(0)->GetKeySignatureChunk(), nullptr);

    // A hidden first measure is left to MoveClefAndKeyToFirstMeasure.
    pStaff->GetMeasure(0)->ApplyHidden(true);
    {
        DirectTransaction t(doc);
        pStaff->RestoreLeadingClefAndKey(&t);
    }
    EXPECT_EQ(pStaff->GetMeasure(0)->GetKeySignatureChunk(), nullptr);

    // The same call now acts, since measure 0 is shown again; the earlier pass left the key where
    // it was.
    pStaff->GetMeasure(0)->ApplyHidden(false);
    {
        DirectTransaction t(doc);
        pStaff->RestoreLeadingClefAndKey(&t);
    }
    EXPECT_EQ(pStaff->GetMeasure(0)->FindLeadingClef(), pClef);
    const CKeySignatureChunk* pKey = pStaff->GetMeasure(0)->GetKeySignatureChunk();
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->GetCount(), 3);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetKeySignatureChunk()->GetCount(), 5) << "later changes stay";
    EXPECT_GRID_SOUND(pPart);
}

TEST(StaffMeasureFormsTest, TheStaffSpaceRangeIsCutToTheStaffAndUndoes)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 4);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    const std::int32_t nOld = pStaff->GetMeasure(0)->GetParam(MEASUREPARAM_STAFF_SPACE);
    doc.Transaction().Begin(44113);
    // The value comes first, then the range. 2 to 9 is cut to measures 2 and 3; measure 1 shows
    // that the lower bound is kept.
    pStaff->SetMeasureParam2Range(&doc.Transaction(), 457, 2, 9);
    doc.Transaction().End();
    EXPECT_EQ(pStaff->GetMeasure(1)->GetParam(MEASUREPARAM_STAFF_SPACE), nOld);
    EXPECT_EQ(pStaff->GetMeasure(2)->GetParam(MEASUREPARAM_STAFF_SPACE), 457);
    EXPECT_EQ(pStaff->GetMeasure(3)->GetParam(MEASUREPARAM_STAFF_SPACE), 457);
    doc.History().Undo();
    EXPECT_EQ(pStaff->GetMeasure(3)->GetParam(MEASUREPARAM_STAFF_SPACE), nOld);
}

TEST(WholePartRoutingTest, BarAndStaffRowsReachEveryBarOrStaff)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 3);
    CSystemManager* pManager = pPart->GetManager();
    std::vector<CMeasure*> measures;
    // The arguments are the first bar, the last bar and the staff, with -1 leaving a limit open.
    // This call lists staff 1 in three bars, and the entries follow the order of the bars.
    pManager->ListMeasures(measures, -1, -1, 1);
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_EQ(measures[2], pManager->GetSystem(2)->GetMeasure(1));
    // Emptied first, so that the count below is that of the second call alone. Bars 1 to 9 are cut
    // to bars 1 and 2, and two staves make four measures.
    measures.clear();
    pManager->ListMeasures(measures, 1, 9, -1);
    EXPECT_EQ(measures.size(), 4u) << "bars 1 and 2, both staves";

    pManager->GetSystem(1)->SetWidth(1000);
    // The factor is a percentage: 1000 * 150 / 100 = 1500.
    pManager->ScaleWidths(150);
    EXPECT_EQ(pManager->GetSystem(1)->GetNominalWidth(), 1500);

    // The result tells whether anything was deleted: false in a part without such chunks, true
    // once one has been added.
    EXPECT_FALSE(pManager->DeleteRubatos(nullptr));
    auto* pRubato = new CMeasureChunk(++doc.Counter(), EnfTag("temr"));
    pManager->GetSystem(2)->GetMeasure(1)->AddChunk(pRubato);
    EXPECT_TRUE(pManager->DeleteRubatos(nullptr));
    EXPECT_FALSE(pManager->GetSystem(2)->GetMeasure(1)->HasChunkWithTag(EnfTag("temr")));

    CDynaSymbolChunk* pPiano = InsertDynamicSymbol(nullptr, pManager->GetSystem(0)->GetMeasure(0), 3, 100);
    CDynaSymbolChunk* pForte = InsertDynamicSymbol(nullptr, pManager->GetSystem(1)->GetMeasure(1), 5, 100);
    auto* pAllegro = new CTempoSymbolChunk(++doc.Counter(), 4);
    auto* pLento = new CTempoSymbolChunk(++doc.Counter(), 2);
    pManager->GetSystem(2)->GetMeasure(0)->AddChunk(pAllegro);
    pManager->GetSystem(2)->GetMeasure(1)->AddChunk(pLento);
    const int nLento = pLento->GetTempo();
    const int nForte = pForte->GetVolume();
    // The new values must differ from the old ones of the symbols that are to stay unchanged. If
    // they were equal, the checks for another kind would pass even after a wrong change.
    ASSERT_NE(nForte, 33);
    ASSERT_NE(nLento, 151);
    // The value comes before the kind: dynamics of kind 3 get volume 33, and in the next call
    // tempo words of kind 4 get tempo 151.
    pManager->ChangeDynamicVolumes(nullptr, 33, 3);
    pManager->ChangeTempoWords(nullptr, 151, 4);
    EXPECT_EQ(pPiano->GetVolume(), 33);
    EXPECT_EQ(pForte->GetVolume(), nForte) << "another kind";
    EXPECT_EQ(pAllegro->GetTempo(), 151);
    EXPECT_EQ(pLento->GetTempo(), nLento) << "another kind";

    // The list has three entries for two staves; the surplus 9 has no staff to go to.
    pManager->ApplyTemplateIndices(nullptr, {0, 13, 9});
    EXPECT_EQ(pManager->GetStaff(0)->GetTemplateIndex(), 0);
    EXPECT_EQ(pManager->GetStaff(1)->GetTemplateIndex(), 13);
}


// A test beam whose members leave it.
class DetachingBeam : public measuretext::TestBeam
{
public:
    using TestBeam::TestBeam;
    // Both sides of the link are undone, the member list here and the pointer in the stem, because
    // GetBeam answers from the stem's side. The dynamic_cast leaves chunks that are not test stems
    // alone.
    bool DetachChunk(CChunk* pChunk) override
    {
        RemoveMember(pChunk);
        if (auto* pStem = dynamic_cast<measuretext::TestStem*>(pChunk))
            pStem->beam = nullptr;
        return true;
    }
};

TEST(StaffStemsTest, UnbeamingTellsWhetherTheSelectedStemsStoodInOneBeam)
{
    struct Case
    {
        const char* name;
        // Beam of each of the four stems (0 none, 1 or 2) and whether it is selected.
        int beams[4];
        bool selected[4];
        bool oneBeam;
    };
    // The result is false as soon as the selected stems do not share one beam, whether they stand
    // in two beams or one of them has none. An empty selection contradicts nothing and gives true.
    const Case cases[] = {
        {"one beam", {1, 1, 1, 0}, {true, true, true, false}, true},
        {"none selected", {1, 1, 2, 2}, {false, false, false, false}, true},
        {"two beams", {1, 1, 2, 2}, {true, true, true, true}, false},
        {"a stem without beam", {1, 1, 0, 0}, {true, true, true, false}, false},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        measuretext::Built built = measuretext::BuildMeasure(
            pStaff->GetMeasure(0), "v0:e@0 v0:e@4000 v0:e@8000 v0:e@12000", doc.Counter());
        ASSERT_EQ(built.chunks.size(), 4u);
        DetachingBeam first(++doc.Counter());
        DetachingBeam second(++doc.Counter());
        for (int i = 0; i < 4; ++i) {
            auto* pStem = static_cast<measuretext::TestStem*>(built.chunks[static_cast<std::size_t>(i)]);
            if (c.beams[i] != 0)
                (c.beams[i] == 1 ? first : second).Join({pStem});
            if (c.selected[i])
                pStem->Select();
        }
        EXPECT_EQ(pStaff->UnbeamSelectedStems(nullptr), c.oneBeam) << c.name;
        for (int i = 0; i < 4; ++i) {
            // Unbeaming takes effect whatever the result: selected stems lose their beam, and the
            // others keep it even if their neighbours have left.
            const bool bStillBeamed = c.beams[i] != 0 && !c.selected[i];
            EXPECT_EQ(built.chunks[static_cast<std::size_t>(i)]->GetBeam() != nullptr, bStillBeamed)
                << c.name << " stem " << i;
        }
    }
}

TEST(StaffStemsTest, ADurationParameterReachesStemsOrRestsAsAsked)
{
    // The first voice of the upper staff is a stem and the second a rest, and the lower staff
    // holds one stem. The three runs show that the two switches work independently and that both
    // staves are reached.
    for (const auto& [bStems, bRests] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 2, 1);
        CSystemManager* pManager = pPart->GetManager();
        measuretext::Built upper = measuretext::BuildMeasure(pManager->GetStaff(0)->GetMeasure(0), "v0:q@0 v1:qr@0",
                                                             doc.Counter());
        measuretext::Built lower =
            measuretext::BuildMeasure(pManager->GetStaff(1)->GetMeasure(0), "v0:h@0", doc.Counter());
        pManager->ChangeDurationParameter(nullptr, kParamFermata, 1, bStems, bRests);
        EXPECT_EQ(upper.chunks[0]->GetParam(kParamFermata), bStems ? 1 : 0);
        EXPECT_EQ(lower.chunks[0]->GetParam(kParamFermata), bStems ? 1 : 0);
        EXPECT_EQ(upper.chunks[1]->GetParam(kParamFermata), bRests ? 1 : 0);
    }
}

TEST(StaffStemsTest, SelectedVoiceChunksGiveUpTheirPermanentVoiceUndoably)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    measuretext::Built built =
        measuretext::BuildMeasure(pStaff->GetMeasure(0), "v0:qp2@0 v0:qrp1@8000", doc.Counter());
    ASSERT_EQ(built.chunks.size(), 2u);
    // Just the rest is selected. It loses its fixed voice 1, shown as -1 afterwards, while the
    // stem before it keeps voice 2.
    built.chunks[1]->Select();
    doc.Transaction().Begin(0);
    pPart->GetManager()->ForEachSelectedChunk(&doc.Transaction());
    doc.Transaction().End();
    EXPECT_EQ(built.chunks[0]->GetPermanentVoice(), 2) << "not selected";
    EXPECT_EQ(built.chunks[1]->GetPermanentVoice(), -1);
}

TEST(StaffStemsTest, OneSelectedEventIsSpreadAndSeveralAreMerged)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<int> selected;
        // Voices per event with voices, in order.
        std::vector<int> voices;
    };
    // The selection decides the direction. Both chords of one event selected means spreading, so
    // {2, 1} becomes {1, 1, 1}. Chunks from two events selected means merging, so {1, 1, 1}
    // becomes {2, 1}. The indices count the chunks in the order of the text.
    const Case cases[] = {
        {"one event spreads", "v0:q@0 v1:q@0 v0:q@16000", {0, 1}, {1, 1, 1}},
        {"two events merge", "v0:q@0 v1:q@8000 v0:q@16000", {0, 1}, {2, 1}},
        {"nothing selected", "v0:q@0 v1:q@8000", {}, {1, 1}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 1, 1);
        CMeasure* pMeasure = pPart->GetManager()->GetStaff(0)->GetMeasure(0);
        measuretext::Built built = measuretext::BuildMeasure(pMeasure, c.text, doc.Counter());
        for (int i : c.selected)
            built.chunks[static_cast<std::size_t>(i)]->Select();
        {
            DirectTransaction t(doc);
            pPart->MergeOrSpreadEvents(&t);
        }
        std::vector<int> voices;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk->GetTag() != EnfTag("vert"))
                continue;
            const int n = static_cast<CVerticalEventChunk*>(pChunk)->CountVoices(false);
            // Events without a voice are left out of the comparison, so the test does not depend
            // on whether emptied events remain in the measure.
            if (n > 0)
                voices.push_back(n);
        }
        EXPECT_EQ(voices, c.voices) << c.name;
        EXPECT_FALSE(built.chunks[0]->IsSelected()) << c.name << ": the part clears the selection";
    }
}

TEST(WholePartTest, FinishingRecognitionCopiesDynamicsAcrossThePianoBrace)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 1);
    CSystemManager* pManager = pPart->GetManager();
    CDynaSymbolChunk* pSymbol = InsertDynamicSymbol(nullptr, pManager->GetStaff(0)->GetMeasure(0), 5, 2000);
    ASSERT_NE(pSymbol, nullptr);
    pSymbol->StorePitch(0x8800000);
    // No staff is braced by the test itself. The call has to brace the two staves first and copy
    // the dynamic afterwards, since the copying goes by the brace.
    doc.Score().FinishRecognition(nullptr);
    ASSERT_TRUE(pManager->GetStaff(1)->GetGroupingFlags() & STAFFGROUP_BRACE);
    const CMeasureChunk* pCopy = pManager->GetStaff(1)->GetMeasure(0)->FindChunkByTag(EnfTag("dyns"));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_TRUE(pCopy->IsHidden());
    EXPECT_EQ(pCopy->GetPosition(), 2000);
    EXPECT_EQ(doc.History().Count(), 0);
}

// A long element whose completeness a test sets and whose deletion it sees.
class CountingLongElement : public measuretext::TestBeam
{
public:
    using TestBeam::TestBeam;
    void RebuildPieces() override { ++rebuilds; }
    bool IsComplete() const override { return complete; }
    void UpdatePerformance() override { ++performanceUpdates; }
    bool Delete(EditTransaction*, int) override
    {
        // Takes the element off its staff and notes the call, but frees nothing: the tests create
        // these elements as locals. The staff can be missing, so it is checked first.
        CStaff* pStaff = GetStaff();
        if (pStaff)
            pStaff->RemoveLongChunkData(this);
        deleted = true;
        return true;
    }

    bool complete = true;
    bool deleted = false;
    int rebuilds = 0;
    int performanceUpdates = 0;
};

TEST(StaffLongElementsTest, RefreshingDropsIncompleteElementsAndUnmarkingClearsEveryMark)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    CStaff* pStaff = pPart->GetManager()->GetStaff(0);
    CountingLongElement whole(++doc.Counter());
    CountingLongElement broken(++doc.Counter());
    broken.complete = false;
    for (CountingLongElement* pElement : {&whole, &broken}) {
        ASSERT_TRUE(pStaff->AddLongChunkData(pElement));
        pElement->Mark();
    }
    pStaff->SyncLongChunksToMidi();
    EXPECT_EQ(whole.performanceUpdates, 1);
    pPart->GetManager()->RefreshBarlinesAndUnmark();
    EXPECT_FALSE(whole.IsMarked());
    EXPECT_FALSE(broken.IsMarked());
    // Both elements have their pieces rebuilt, and the incomplete one is then deleted, which takes
    // it out of the staff's list. The complete one stays as the sole entry.
    pStaff->RefreshLongChunks(nullptr);
    EXPECT_EQ(whole.rebuilds, 1);
    EXPECT_EQ(broken.rebuilds, 1);
    EXPECT_FALSE(whole.deleted);
    EXPECT_TRUE(broken.deleted);
    EXPECT_EQ(pStaff->GetLongChunks(), (std::vector<CLongChunkData*>{&whole}));
    // The element is destroyed before the document, being declared after it, so the staff must not
    // keep a pointer to it.
    pStaff->RemoveLongChunkData(&whole);
}

// Chunk values kept by the test, by chunk.
class TestChunkValues : public IChunkValueServices
{
public:
    // Registers itself as the service and keeps the previous one, which the destructor registers
    // again. Copying is ruled out because a second destructor would restore it a second time.
    TestChunkValues() { m_pOld = SetChunkValueServices(this); }
    ~TestChunkValues() override { SetChunkValueServices(m_pOld); }
    TestChunkValues(const TestChunkValues&) = delete;
    TestChunkValues& operator=(const TestChunkValues&) = delete;

    // A chunk that was never given a value counts as 0, so a test has to enter the values of the
    // chunks it wants compared.
    std::int32_t GetValue(const CMeasureChunk& chunk) const override
    {
        auto it = values.find(&chunk);
        return it == values.end() ? 0 : it->second;
    }
    // Writes to the map and ignores the transaction, so changes made through this service cannot
    // be undone; undo is covered by the test with real dynamics.
    void ChangeValue(EditTransaction*, CMeasureChunk& chunk, std::int32_t nValue) override { values[&chunk] = nValue; }

    std::map<const CMeasureChunk*, std::int32_t> values;

private:
    IChunkValueServices* m_pOld = nullptr;
};

TEST(WholePartTest, AligningGivesTheChunksOfATagTheirSmallestValue)
{
    struct Case
    {
        const char* name;
        int mode; // 0 all, 1 selected only, 2 to the selected
        bool result;
        // Values afterwards of the chords (30 sel., 10, 20 sel.) and of the text (5).
        std::vector<int> values;
    };
    // The three guch values are 30, 10 and 20, the first and last selected. Aligning all gives the
    // minimum 10. Selected only takes min(30, 20) = 20 and leaves the 10 alone. To the selected
    // uses the same 20 but writes it to the unselected chunk as well.
    const Case cases[] = {
        {"all", 0, true, {10, 10, 10, 5}},
        {"selected only", 1, true, {20, 10, 20, 5}},
        {"to the selected", 2, true, {20, 20, 20, 5}},
    };
    for (const Case& c : cases) {
        TestScoreDocument doc;
        CPart* pPart = MakePart(doc, 2, 2);
        CSystemManager* pManager = pPart->GetManager();
        TestChunkValues values;
        std::vector<CMeasureChunk*> chunks;
        // Bar, staff, tag, value and selection. The chunks are spread over bars and staves to show
        // that the whole part is searched. The text chunk is selected and has the smallest value
        // of all, so it would spoil the minimum if the tag were ignored.
        const std::tuple<int, int, const char*, int, bool> placed[] = {
            {0, 0, "guch", 30, true}, {1, 1, "guch", 10, false}, {1, 0, "guch", 20, true}, {0, 1, "text", 5, true}};
        for (const auto& [bar, staff, tag, value, selected] : placed) {
            auto* pChunk = new CMeasureChunk(++doc.Counter(), EnfTag(tag));
            pManager->GetSystem(bar)->GetMeasure(staff)->AddChunk(pChunk);
            values.values[pChunk] = value;
            if (selected)
                pChunk->Select();
            chunks.push_back(pChunk);
        }
        const bool bResult = c.mode == 2 ? pManager->AlignToSelected(nullptr, EnfTag("guch"))
                                         : pManager->AlignChunks(nullptr, EnfTag("guch"), c.mode == 1);
        EXPECT_EQ(bResult, c.result) << c.name;
        std::vector<int> after;
        for (CMeasureChunk* pChunk : chunks)
            after.push_back(values.GetValue(*pChunk));
        EXPECT_EQ(after, c.values) << c.name;
        EXPECT_FALSE(pManager->AlignChunks(nullptr, EnfTag("dyns"), false)) << "no chunk of the tag";
    }
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 1, 1);
    auto* pChunk = new CMeasureChunk(++doc.Counter(), EnfTag("guch"));
    pPart->GetManager()->GetSystem(0)->GetMeasure(0)->AddChunk(pChunk);
    TestChunkValues values;
    // Without a selected chunk there is no value to align to, so the call reports false even
    // though a chunk of the tag exists.
    EXPECT_FALSE(pPart->GetManager()->AlignToSelected(nullptr, EnfTag("guch"))) << "none selected";
}

// The registered values are the elements' heights: dynamics aligned to
// the selected one take its height, with undo; one placed on the staff
// above neither gives nor takes the value.
TEST(WholePartTest, AligningRealDynamicsToTheSelectedOneGivesThemItsHeight)
{
    TestScoreDocument doc;
    CPart* pPart = MakeShownPart(doc, 2, 2);
    CSystemManager* pManager = pPart->GetManager();
    const std::tuple<int, int, std::int32_t> placed[] = {
        {0, 0, 0x8800000}, {1, 0, 0x8801000}, {0, 1, 0x87FF000}, {1, 1, 0x207FE000}};
    std::vector<CDynaSymbolChunk*> symbols;
    for (const auto& [bar, staff, pitch] : placed) {
        CDynaSymbolChunk* pSymbol = InsertDynamicSymbol(nullptr, pManager->GetSystem(bar)->GetMeasure(staff), 3, 0);
        ASSERT_NE(pSymbol, nullptr);
        pSymbol->StorePitch(pitch);
        symbols.push_back(pSymbol);
    }
    // The selected symbol is neither the lowest nor the first, so a result of 0x8801000 can come
    // from the selection alone.
    symbols[1]->Select();
    doc.Transaction().Begin(0);
    EXPECT_TRUE(doc.Score().EqualizeChunkProperty(&doc.Transaction(), EnfTag("dyns")));
    doc.Transaction().End();
    std::vector<std::int32_t> after;
    for (CDynaSymbolChunk* pSymbol : symbols)
        after.push_back(pSymbol->GetPitch());
    EXPECT_EQ(after, (std::vector<std::int32_t>{0x8801000, 0x8801000, 0x8801000, 0x207FE000}));

    ASSERT_TRUE(doc.History().Undo());
    after.clear();
    for (CDynaSymbolChunk* pSymbol : symbols)
        after.push_back(pSymbol->GetPitch());
    EXPECT_EQ(after, (std::vector<std::int32_t>{0x8800000, 0x8801000, 0x87FF000, 0x207FE000}));

    // Aligning all of them gives the lowest own-staff height.
    EXPECT_TRUE(pManager->AlignChunks(nullptr, EnfTag("dyns"), false));
    EXPECT_EQ(symbols[0]->GetPitch(), 0x87FF000);
    EXPECT_EQ(symbols[1]->GetPitch(), 0x87FF000);
    EXPECT_EQ(symbols[3]->GetPitch(), 0x207FE000);
}

// Each bar's start tempo comes from the previous bar's last tempo mark by
// position, over all its staves, else from the previous bar's own start.
TEST(WholePartTest, TemposPassFromBarToBar)
{
    TestScoreDocument doc;
    CPart* pPart = MakePart(doc, 2, 4);
    CSystemManager* pManager = pPart->GetManager();
    CTempoMarkChunk* pMark = InsertTempoMark(nullptr, pManager->GetSystem(1)->GetMeasure(1), 9000, ++doc.Counter());
    ASSERT_NE(pMark, nullptr);
    pMark->SetData(4, 0, 80, true);
    // Earlier in the bar, on the upper staff: the later mark wins.
    CTempoMarkChunk* pEarlier = InsertTempoMark(nullptr, pManager->GetSystem(1)->GetMeasure(0), 100, ++doc.Counter());
    ASSERT_NE(pEarlier, nullptr);
    pEarlier->SetData(4, 0, 150, true);
    pManager->PropagateTempo();
    // Bar 0 starts at 120 and has no mark, so bar 1 starts at 120 as well. The marks in bar 1 take
    // effect from bar 2 on, where the one at 9000 wins with 80 over the one at 100 with 150. Bar 3
    // inherits the 80.
    const int expected[] = {120, 120, 80, 80};
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(pManager->GetSystem(b)->GetStartTempo(), expected[b]) << b;

    // The start tempo of bar 0 is an input and is passed on: bar 1 now gets 66. Behind the changed
    // mark the new 96 replaces the 80 left from the first pass, so a repeated call updates old
    // results.
    pManager->GetSystem(0)->SetStartTempo(66);
    pMark->SetData(4, 0, 96, true);
    pManager->PropagateTempo();
    EXPECT_EQ(pManager->GetSystem(1)->GetStartTempo(), 66);
    EXPECT_EQ(pManager->GetSystem(3)->GetStartTempo(), 96);
}

} // namespace wholepart_test
