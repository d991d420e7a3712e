// Unify Score on a real score: the editing context's model operations run
// through the dialog as one undo group that undo reverses byte for byte, the
// score view's command 32853, and option 530 after the steps that follow a
// recognition.
#include "Progress.h"
#include "UnifyScoreModel.h"

#include "ui_CUnifyScoreDlg.h"

#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Pagging/ScoreWindow/ScoreViewTestSupport.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/FrameOperations.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Operation.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace unifymodel_test {

using namespace bv;

// The cast is unchecked, so dlg must be a live Unify Score dialog. The callers here reach it from
// an answer hook, while the dialog's widget exists.
Ui::CUnifyScoreDlg* FormOfLive(CDialog& dlg)
{
    return static_cast<Ui::CUnifyScoreDlg*>(dlg.GetDialogWidget()->GetUI()->GetUi());
}

// Answers of the Unify Score dialog.
void AnswerOk(CDialog& dlg)
{
    FormOfLive(dlg)->buttonBox->button(QDialogButtonBox::Ok)->click();
}

// click() toggles a check box, so this turns the time signature job on as long as the dialog opens
// with the box unticked. OK has to come last because it ends the dialog.
void AnswerTimeSignaturesOk(CDialog& dlg)
{
    FormOfLive(dlg)->unifyTimeSignaturesCheckBox->click();
    AnswerOk(dlg);
}

// Runs Unify Score on documents built in memory. The runner, the view hooks and the inline flag
// are shared state outside the fixture, so SetUp keeps the old values and TearDown puts them back
// for the tests that follow.
class UnifyScoreModelTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        // When the base fixture has not started, nothing is swapped here. TearDown tests the same
        // condition, so it never restores values that were not saved.
        if (!Started())
            return;
        // The recognition test sets this option and reads it back through m_props.
        m_props.RegisterBool(IDO_LAUNCH_UNIFY_AFTER_RECOGNITION, false, true);
        m_props.RegisterBool(kOptionShowRecognitionReport, false, false);
        m_props.RegisterBool(kOptionSaveAsAfterRecognition, false, false);
        m_props.RegisterInt(kOptionDisplayUnits, false, 0);
        m_props.RegisterDouble(kOptionZoomCalibration, false, 4.3);
        m_props.RegisterInt(kOptionInitialPanes, false, 0);
        m_props.RegisterInt(kOptionOpenMidiConsole, false, 0);
        // The tests look at the score and the history as soon as the call returns, with no wait
        // for a worker, so the job has to run inline.
        m_bOldInline = std::exchange(CProgressInterface::s_bRunInline, true);
        m_oldRunner = SetUnifyScoreRunner(&RunUnifyScoreOnContext);
        m_oldViewHooks = SetScoreViewHooks(ScoreViewHooks{});
    }
    void TearDown() override
    {
        if (Started()) {
            // The main window goes first, while the hooks and the runner the tests worked with are
            // still installed.
            m_pMain.reset();
            SetScoreViewHooks(m_oldViewHooks);
            SetUnifyScoreRunner(m_oldRunner);
            CProgressInterface::s_bRunInline = m_bOldInline;
        }
        scoredoctest::ScoreDocumentTest::TearDown();
    }

    // A one-staff score of three bars or more whose third bar repeats the
    // key of the first and brings its own time signature, laid out.
    std::unique_ptr<CBrevisto4Doc> UntidyScore()
    {
        std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
        if (!pDoc || !pDoc->GetScore())
            return nullptr;
        CPart* pPart = pDoc->GetScore()->GetPart(0);
        CSystemManager* pGrid = pPart ? pPart->GetManager() : nullptr;
        if (!pGrid)
            return nullptr;
        // A template with fewer than three bars gets three more, because the fixture's untidiness
        // sits in bar index 2. The count is checked again before that index is used.
        if (pGrid->GetSystemCount() < 3)
            pPart->AppendLines(nullptr, 1, 3);
        if (pGrid->GetSystemCount() < 3)
            return nullptr;
        UINT* pCounter = pDoc->GetScore()->GetIdCounter();
        // Bars 0 and 2 get the same key and bar 1 is skipped, which makes the key in bar 2 a
        // repetition that Unify Score can remove.
        for (int nBar : {0, 2}) {
            CMeasure* pMeasure = pGrid->GetSystem(nBar)->GetMeasure(0);
            CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
            // A measure can answer with a key chunk that began in an earlier bar. If bar 2 just
            // reports the key running on from bar 0, it needs a chunk of its own, or ChangeKey
            // would edit the shared one and nothing would be repeated.
            if (!pKey || !pKey->StartsIn(pMeasure))
                pKey = InsertKeySignature(nullptr, ++*pCounter, pMeasure);
            if (!pKey)
                return nullptr;
            pKey->ChangeKey(nullptr, 2, 0, false);
        }
        // The time signature hangs on the whole system, not on one measure as the key does. The id
        // counter is raised first, so the chunk gets a number not yet handed out.
        CTimeSignatureChunk* pTime = InsertTimeSignature(nullptr, pGrid->GetSystem(2), ++*pCounter);
        if (!pTime)
            return nullptr;
        ChangeTimeSignature(nullptr, pTime, 3, 0, false);
        // Layout comes after the edits, so the pages and lines an editing context works on match
        // the changed bars.
        pPart->Repaginate();
        return pDoc;
    }

    // Does no null checks, so it is meant for a document that UntidyScore returned, where part 0
    // and its manager are known to exist.
    static CSystemManager* Grid(CBrevisto4Doc& doc) { return doc.GetScore()->GetPart(0)->GetManager(); }

    // Having a key chunk is not enough: after the repeated key is removed, bar 2 can still report
    // the one running on from bar 0. StartsIn tells the two apart.
    static bool BarTwoKeyStartsThere(CBrevisto4Doc& doc)
    {
        CMeasure* pMeasure = Grid(doc)->GetSystem(2)->GetMeasure(0);
        CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk();
        return pKey && pKey->StartsIn(pMeasure);
    }

    // Compares chunk pointers, not values. When bar 0's time signature runs on, both systems
    // return the same chunk and the answer is false.
    static bool BarTwoHasItsOwnTime(CBrevisto4Doc& doc)
    {
        CTimeSignatureChunk* pTime = Grid(doc)->GetSystem(2)->GetTimeSignature();
        return pTime && pTime != Grid(doc)->GetSystem(0)->GetTimeSignature();
    }

    INT_PTR RunOnContext(ScoreEditingContext& context, DoModalAnswerHook answer)
    {
        // The hook stands in for the user while the modal dialog runs inside RunUnifyScore. The
        // previous hook is put back afterwards, so a later dialog does not get this answer.
        const DoModalAnswerHook previous = SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = context.RunUnifyScore();
        SetDoModalAnswerHook(previous);
        return result;
    }

    // The score pane of a new score window on the document.
    CBrevisto4View* OpenScorePane(CBrevisto4Doc* pDoc)
    {
        // Kept in a member because the frame and the returned pane must outlive this call. A test
        // resets it before its document goes out of scope.
        m_pMain = std::make_unique<bvtest::MainWindowScope>();
        CEMFFrame* pFrame = scoreviewtest::MakeScoreFrame(pDoc, *m_pMain);
        if (!pFrame)
            return nullptr;
        pFrame->InitialUpdateFrame(pDoc, TRUE);
        QCoreApplication::processEvents();
        CBrevisto4View* pView = scoreviewtest::ScorePane(pFrame, 1);
        // A pane without an editing context counts as a failure, so callers can use GetContext()
        // without a check of their own.
        return pView && pView->GetContext() ? pView : nullptr;
    }

    bool m_bOldInline = false;
    UnifyScoreRunner m_oldRunner;
    ScoreViewHooks m_oldViewHooks;
    std::unique_ptr<bvtest::MainWindowScope> m_pMain;
};

TEST_F(UnifyScoreModelTest, OnARealScoreTheJobTidiesInOneGroupThatUndoRestoresByteForByte)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
    ASSERT_TRUE(pDoc);
    ASSERT_TRUE(BarTwoKeyStartsThere(*pDoc));
    ASSERT_TRUE(BarTwoHasItsOwnTime(*pDoc));
    const scorefiletest::Bytes before = scorefiletest::SaveScore(*pDoc->GetScore());
    ASSERT_FALSE(before.empty());
    OperationHistory& history = pDoc->GetHistory();
    // Serves twice: as the count before the job and, since groups are numbered from zero, as the
    // index of the group the job adds.
    const int nGroups = history.Count();

    ScoreEditingContext context(pDoc->GetScore(), pDoc->GetTransaction(), nullptr);
    EXPECT_EQ(RunOnContext(context, &AnswerTimeSignaturesOk), IDOK);

    // The answer clicked just the time signature box, yet the repeated key goes as well, so the
    // key job runs from the state the dialog opens in.
    EXPECT_FALSE(BarTwoKeyStartsThere(*pDoc)); // the repeated key went
    EXPECT_FALSE(BarTwoHasItsOwnTime(*pDoc));  // the first bar's time runs on
    EXPECT_NE(scorefiletest::SaveScore(*pDoc->GetScore()), before);
    // Two kinds of change were made, but the history grows by one, so a single undo takes back
    // both.
    ASSERT_EQ(history.Count(), nGroups + 1);
    EXPECT_EQ(history.GetGroup(nGroups)->GetNameId(), IDS_UNIFY_SCORE_GROUP);
    EXPECT_FALSE(pDoc->IsBusy());
    // The job laid the part out again: the context follows.
    EXPECT_TRUE(context.EnsureCursor());

    ASSERT_TRUE(history.Undo());
    // Undo is followed by a fresh layout before the bars are examined and the saved bytes are
    // compared with the first snapshot.
    pDoc->GetScore()->GetPart(0)->Repaginate();
    EXPECT_TRUE(BarTwoKeyStartsThere(*pDoc));
    EXPECT_TRUE(BarTwoHasItsOwnTime(*pDoc));
    EXPECT_EQ(scorefiletest::SaveScore(*pDoc->GetScore()), before);
}

TEST_F(UnifyScoreModelTest, CancelLeavesTheScoreAndTheHistoryAlone)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
    ASSERT_TRUE(pDoc);
    const scorefiletest::Bytes before = scorefiletest::SaveScore(*pDoc->GetScore());
    const int nGroups = pDoc->GetHistory().Count();
    ScoreEditingContext context(pDoc->GetScore(), pDoc->GetTransaction(), nullptr);
    EXPECT_EQ(RunOnContext(context, [](CDialog& dlg) {
                  FormOfLive(dlg)->buttonBox->button(QDialogButtonBox::Cancel)->click();
              }),
              IDCANCEL);
    EXPECT_EQ(pDoc->GetHistory().Count(), nGroups);
    EXPECT_EQ(scorefiletest::SaveScore(*pDoc->GetScore()), before);
}

TEST_F(UnifyScoreModelTest, TheAdapterAnswersForTheCursorAndRefusesWithoutOne)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
    ASSERT_TRUE(pDoc);
    ScoreEditingContext context(pDoc->GetScore(), pDoc->GetTransaction(), nullptr);
    CEditingContextUnifyModel model(context);
    EXPECT_EQ(model.GetPartCount(), 1);
    EXPECT_EQ(model.GetStaffCount(0), Grid(*pDoc)->GetStaffCount());
    // The score has one part, so index 5 is out of range and must give zero staves.
    EXPECT_EQ(model.GetStaffCount(5), 0);
    EXPECT_EQ(model.GetCurrentPart(), 0);
    EXPECT_EQ(model.GetTransaction(), pDoc->GetTransaction());
    // The cursor's line starts at the first bar of the part.
    EXPECT_EQ(model.GetCursorLineFirstSystem(0), 0);
    EXPECT_EQ(context.GetCursorLineFirstBar(), 0);

    // A context on a score without pages has no cursor and edits nothing.
    CScore empty;
    // This context receives a real transaction from the document, so the null that the adapter
    // returns below comes from having no cursor, not from a null passed in.
    ScoreEditingContext none(&empty, pDoc->GetTransaction(), nullptr);
    CEditingContextUnifyModel noModel(none);
    EXPECT_EQ(noModel.GetTransaction(), nullptr);
    // Without a cursor the adapter answers bar 0, a usable index, while the context itself answers
    // -1.
    EXPECT_EQ(noModel.GetCursorLineFirstSystem(0), 0);
    EXPECT_EQ(none.GetCursorLineFirstBar(), -1);
}

// Spacing is copied from the first bar of the cursor's line ("active
// System") or from the part's first bar ("1st System").
TEST_F(UnifyScoreModelTest, SpacingComesFromTheCursorsLineOrTheFirstBar)
{
    if (!Started())
        return;
    const struct
    {
        bool bFirstSystem;
        std::int32_t nExpected;
    } cases[] = {{false, 7770}, {true, 1230}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bFirstSystem ? "first system" : "active system");
        std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
        ASSERT_TRUE(pDoc);
        CPart* pPart = pDoc->GetScore()->GetPart(0);
        CSystemManager* pGrid = Grid(*pDoc);
        // The count before appending is the index of the first appended bar. With 3 bars at first,
        // the new ones are 3 and 4 and the new line starts at 3.
        const int nLineStart = pGrid->GetSystemCount();
        pPart->AppendLines(nullptr, 1, 2);
        ASSERT_EQ(pGrid->GetSystemCount(), nLineStart + 2);
        // The two possible sources get different margins, so the value found in the bars
        // afterwards tells which one was copied.
        pGrid->GetSystem(0)->ChangeParam(nullptr, SYSPARAM_LINE_MARGIN, 1230);
        pGrid->GetSystem(nLineStart)->ChangeParam(nullptr, SYSPARAM_LINE_MARGIN, 7770);
        pPart->Repaginate();

        // The cursor goes to the line the appended bars start.
        ScoreEditingContext context(pDoc->GetScore(), pDoc->GetTransaction(), nullptr);
        bool bPlaced = false;
        const std::vector<PageLayout*>& pages = pPart->GetPages();
        // Page and line numbers depend on the layout, so the line is found by its first system.
        // bPlaced is in both loop conditions because a break would leave just the inner loop.
        for (int p = 0; p < static_cast<int>(pages.size()) && !bPlaced; ++p) {
            for (int l = 0; l < pages[static_cast<std::size_t>(p)]->GetLineCount() && !bPlaced; ++l) {
                if (pages[static_cast<std::size_t>(p)]->GetLines()[static_cast<std::size_t>(l)]->FirstSystem() ==
                    pGrid->GetSystem(nLineStart)) {
                    context.SetCursor(p, l, 0);
                    bPlaced = true;
                }
            }
        }
        ASSERT_TRUE(bPlaced);
        CEditingContextUnifyModel model(context);
        EXPECT_EQ(model.GetCursorLineFirstSystem(0), nLineStart);

        EXPECT_EQ(RunOnContext(context,
                               [&](CDialog& dlg) {
                                   FormOfLive(dlg)->unifySystemCheckBox->click();
                                   // The active system is the choice the dialog opens with, so the
                                   // other case clicks no radio button.
                                   if (c.bFirstSystem)
                                       FormOfLive(dlg)->firstSystemRadioButton->click();
                                   AnswerOk(dlg);
                               }),
                  IDOK);
        // Checks both lines. With 7770 bar 0 must lose its 1230, and with 1230 bar nLineStart must
        // lose its 7770; the second bar of each line was given no margin by the test.
        for (int nBar : {0, 1, nLineStart, nLineStart + 1})
            EXPECT_EQ(pGrid->GetSystem(nBar)->GetParam(SYSPARAM_LINE_MARGIN), c.nExpected) << "bar " << nBar;
    }
}

TEST_F(UnifyScoreModelTest, TheViewsCommandRunsTheDialogAndTheJob)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
    ASSERT_TRUE(pDoc);
    CBrevisto4View* pView = OpenScorePane(pDoc.get());
    ASSERT_NE(pView, nullptr);
    const int nGroups = pDoc->GetHistory().Count();
    int nDialogs = 0;
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dlg) {
        ++nDialogs;
        AnswerTimeSignaturesOk(dlg);
    });
    ASSERT_TRUE(scoreviewtest::RunScoreViewCommand(pView, kCmdUnifyScore));
    SetDoModalAnswerHook(previous);
    EXPECT_EQ(nDialogs, 1);
    ASSERT_EQ(pDoc->GetHistory().Count(), nGroups + 1);
    EXPECT_FALSE(BarTwoHasItsOwnTime(*pDoc));
    EXPECT_TRUE(pView->GetContext()->IsCursorValid());
    // The document is a local and dies before TearDown runs, so the window that shows it is closed
    // here.
    m_pMain.reset();
}

// After a recognition the step runs Unify Score when option 530 is on, and
// the dialog's "do not launch" box is stored back into the option.
TEST_F(UnifyScoreModelTest, AfterRecognitionOption530LaunchesTheJobAndTakesTheDialogsChoice)
{
    if (!Started())
        return;
    // The second row shows that ticking the box does not stop the current run: the job still adds
    // its group, and just the stored option turns off.
    const struct
    {
        bool bLaunch;
        bool bTickDoNotLaunch;
        int nDialogs;
        int nNewGroups;
        bool bLaunchAfter;
    } cases[] = {
        {true, false, 1, 1, true},
        {true, true, 1, 1, false},
        {false, false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "launch " << c.bLaunch << " tick " << c.bTickDoNotLaunch);
        std::unique_ptr<CBrevisto4Doc> pDoc = UntidyScore();
        ASSERT_TRUE(pDoc);
        CBrevisto4View* pView = OpenScorePane(pDoc.get());
        ASSERT_NE(pView, nullptr);
        m_props.SetOptionBool(IDO_LAUNCH_UNIFY_AFTER_RECOGNITION, c.bLaunch ? TRUE : FALSE);
        // No recognition runs here, so the mark that leads the timer step to the work after a
        // recognition is set by hand.
        pDoc->m_bMadeByRecognition = true;
        const int nGroups = pDoc->GetHistory().Count();
        int nDialogs = 0;
        const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dlg) {
            ++nDialogs;
            if (c.bTickDoNotLaunch)
                FormOfLive(dlg)->doNotLaunchCheckBox->click();
            AnswerOk(dlg);
        });
        pView->OnTimer(kTimerPostOpen);
        // If the second tick opened the dialog again, nDialogs would be 2 in the first two cases
        // instead of 1.
        pView->OnTimer(kTimerPostOpen); // once per document
        SetDoModalAnswerHook(previous);
        EXPECT_EQ(nDialogs, c.nDialogs);
        EXPECT_EQ(pDoc->GetHistory().Count(), nGroups + c.nNewGroups);
        // Index nGroups exists only if a group was added, so the name is not looked up in the case
        // that launches nothing.
        if (c.nNewGroups) {
            EXPECT_EQ(pDoc->GetHistory().GetGroup(nGroups)->GetNameId(), IDS_UNIFY_SCORE_GROUP);
        }
        EXPECT_EQ(m_props.GetOptionBool(IDO_LAUNCH_UNIFY_AFTER_RECOGNITION) != FALSE, c.bLaunchAfter);
        // Holds in the case without a launch too: the step counts as done for the document whether
        // or not the dialog was shown.
        EXPECT_TRUE(pDoc->m_bRecognitionReportDone);
        // Each round has its own document, so its window must close before pDoc is destroyed at
        // the end of the loop body.
        m_pMain.reset();
    }
}

} // namespace unifymodel_test
