// Part, layout and structure commands of the editing context: removing a
// part moves the cursor to its neighbour, the stem direction falls back to
// the palette's natural direction, auto beaming without a selection asks
// for one, systems go but a part keeps its last bar, ossias need a measure,
// the rubato points of a tempo drag take one end of their range; the score
// header undoes in one step, Format Score converts its units and bounds its
// values; progress jobs restore the busy flag and the command refresh.
#include "ScoreEditingTestSupport.h"

#include "SelectionList.h"
#include "TextEditor.h"


#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "CheckedMessageBox.h"
#include "Dialog.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Operation.h"
#include "Score/Model/Properties.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/Staff.h"
#include "WinApi/WindowFunctions.h"

#include <string>

using namespace bv;
using namespace editingtest;

namespace {

// A view that records the job state it is given.
class JobView : public NullView
{
public:
    void SetJobRunning(bool bRunning) override
    {
        running = bRunning;
        calls.push_back(bRunning);
    }
    bool running = false;
    std::vector<bool> calls;
};

// A score text-style list that is only a number.
class NumberedStyles : public IScoreTextStyles
{
public:
    explicit NumberedStyles(int n) : value(n) {}
    std::unique_ptr<IScoreTextStyles> Clone() const override { return std::make_unique<NumberedStyles>(value); }
    int value;
};

int styleNumber(CScore& score)
{
    auto* pStyles = dynamic_cast<NumberedStyles*>(score.GetTextStyles());
    return pStyles ? pStyles->value : -1;
}

std::string& lastMessage()
{
    static std::string s_text;
    return s_text;
}

int& messageCount()
{
    static int s_count = 0;
    return s_count;
}

int recordMessage(LPCSTR text, UINT, UINT)
{
    ++messageCount();
    lastMessage() = text ? text : "";
    return IDOK;
}

std::string selectAllText()
{
    CString str;
    str.LoadString(44196);
    return static_cast<LPCSTR>(str);
}

class StructureTest : public EditingFixture
{
protected:
    CSystemManager* Grid() { return m_pPart->GetManager(); }
    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return Grid()->GetSystem(nBar)->GetMeasure(nStaff); }

    // The application's display unit.
    void SetUnit(int nUnit)
    {
        if (m_bAppSet) {
            m_app.SetOptionInt(kOptionDisplayUnits, nUnit);
            return;
        }
        m_app.CreateOptionSet(false);
        m_app.RegisterInt(kOptionDisplayUnits, false, nUnit);
        m_pOldApp = GetGlobalApp();
        m_bAppSet = true;
        GetGlobalApp() = &m_app;
    }

    void TearDown() override
    {
        if (m_bAppSet)
            GetGlobalApp() = m_pOldApp;
        m_bAppSet = false;
        EditingFixture::TearDown();
    }

    int CountLines()
    {
        int n = 0;
        m_pPart->ForEachLine([&](SystemLayout*) { ++n; });
        return n;
    }

    INT_PTR FormatWith(const std::function<void(FormatDialogValues&)>& choose)
    {
        ScoreEditDialogs dialogs;
        dialogs.format = [&](FormatDialogValues& values) {
            choose(values);
            return static_cast<INT_PTR>(IDOK);
        };
        DialogsScope scope(dialogs);
        return m_pContext->FormatScore(false);
    }

    std::vector<CVerticalEventChunk*> Events(int nBar)
    {
        std::vector<CVerticalEventChunk*> events;
        for (CMeasureChunk* pChunk : MeasureOf(nBar)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.push_back(pEvent);
        return events;
    }

    std::vector<std::int32_t> RubatoPositions(int nBar)
    {
        std::vector<std::int32_t> positions;
        for (CMeasureChunk* pChunk : MeasureOf(nBar)->GetChunks())
            if (pChunk->GetTag() == EnfTag("temr"))
                positions.push_back(pChunk->GetPosition());
        return positions;
    }

    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOldApp = nullptr;
    bool m_bAppSet = false;
};

} // namespace

TEST_F(StructureTest, RemovingAPartMakesTheOneBeforeItOrTheNewFirstPartCurrent)
{
    MakeScore(1, 2);
    CPart* pSecond = scoretest::MakePart(m_doc, 1, 2);
    CPart* pThird = scoretest::MakePart(m_doc, 1, 2);
    m_doc.Score().Repaginate(nullptr);
    ASSERT_EQ(m_pContext->GetPartCount(), 3);

    ASSERT_TRUE(m_pContext->JumpTo(GoToRequest::kPart, 3));
    m_pContext->RemovePart();
    EXPECT_EQ(m_pContext->GetPartCount(), 2);
    EXPECT_EQ(m_pContext->GetCurrentPart(), pSecond);
    EXPECT_EQ(m_pContext->GetPageNumber(), 0);
    EXPECT_EQ(m_pContext->GetLineIndex(), 0);
    EXPECT_EQ(m_pContext->GetRowIndex(), 0);
    (void)pThird;

    ASSERT_TRUE(m_pContext->JumpTo(GoToRequest::kPart, 1));
    m_pContext->RemovePart();
    EXPECT_EQ(m_pContext->GetPartCount(), 1);
    EXPECT_EQ(m_pContext->GetCurrentPart(), pSecond);
    EXPECT_EQ(m_pContext->GetPartIndex(), 0);
    EXPECT_EQ(m_pContext->GetPageIndex(), 0);

    // The last part stays.
    m_pContext->RemovePart();
    EXPECT_EQ(m_pContext->GetPartCount(), 1);
}

TEST_F(StructureTest, StemDirectionWithoutASelectedStemTogglesTheNaturalDirection)
{
    MakeScore(1, 4);
    PaletteToolManager* pTools = PaletteToolManager::Instance();
    pTools->SetMode(kModeStemReverse | kModeStemCursor, kModeStemReverse);
    EXPECT_FALSE(m_pContext->FlipSelectedStems());
    EXPECT_EQ(pTools->GetMode() & 3u, kModeStemCursor);
    EXPECT_FALSE(m_pContext->FlipSelectedStems());
    EXPECT_EQ(pTools->GetMode() & 3u, kModeStemReverse);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
    pTools->SetMode(kModeStemReverse | kModeStemCursor, 0);
}

TEST_F(StructureTest, AutoBeamingAndSpacingWithNothingSelectedAskForASelectionAndLeaveNoUndoEntry)
{
    MakeScore(1, 4);
    const AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    AfxSetMessageBoxHandler(&recordMessage);
    messageCount() = 0;
    m_pContext->ApplyAutoBeams();
    EXPECT_EQ(messageCount(), 1);
    EXPECT_EQ(lastMessage(), selectAllText());
    m_pContext->ApplyAutoSpace();
    EXPECT_EQ(messageCount(), 2);
    EXPECT_EQ(lastMessage(), selectAllText());
    AfxSetMessageBoxHandler(previous);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    // With a selected measure the pass runs without asking.
    MeasureOf(1)->SelectWhole();
    AfxSetMessageBoxHandler(&recordMessage);
    m_pContext->ApplyAutoSpace();
    AfxSetMessageBoxHandler(previous);
    EXPECT_EQ(messageCount(), 2);
}

TEST_F(StructureTest, TheNormalisingCommandsUseTwentyToEightyPercent)
{
    struct Case
    {
        UINT nCommand;
        double dFactor;
    };
    for (const Case& c : {Case{33140, 0.2}, Case{33143, 0.8}, Case{33144, 0.2}, Case{33147, 0.8}, Case{33148, 0.0}})
        EXPECT_DOUBLE_EQ(ScoreEditingContext::NormalizeFactor(c.nCommand), c.dFactor) << c.nCommand;
}

TEST_F(StructureTest, AnOssiaOutsideEveryMeasureDoesNothingAndInsideAddsAStaff)
{
    MakeScore(1, 4);
    const std::vector<std::uint8_t> before = Bytes();
    StaffRowLayout* pRow = Row(0);
    const int y = YAt(0, 0x8004);
    m_pContext->InsertOssia(CPoint(pRow->GetExtent().right + 2000, y), true);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    const int nStaves = Grid()->GetStaffCount();
    m_pContext->SetCursor(m_pContext->GetPageIndex(), 0, 0);
    m_pContext->InsertOssia(CPoint(XAt(0, 1, 0.5), YAt(0, 0x8004)), true);
    EXPECT_EQ(Grid()->GetStaffCount(), nStaves + 1);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(StructureTest, RemoveSystemDeletesTheLinesBars)
{
    MakeScore(1, 4);
    m_pPart->SetBarsPerLine(nullptr, 0, 3, 3);
    m_pPart->Repaginate();
    m_pContext->SetCursor(m_pContext->GetPageIndex(), 0, 0);
    ASSERT_TRUE(m_pContext->EnsureCursor());
    ASSERT_EQ(m_pContext->GetCurrentLine()->GetSystemCount(), 3);
    m_pContext->RemoveSystem();
    EXPECT_EQ(Grid()->GetSystemCount(), 1);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(Grid()->GetSystemCount(), 4);
}

TEST_F(StructureTest, RemoveSystemOnTheOnlyLineOfAOneBarPartEmptiesTheBar)
{
    MakeScore(1, 1);
    UseTool(16404);
    m_pContext->InsertToolSymbol(ClickAt(0, 0, 0.5, 0x8004), true);
    ASSERT_FALSE(Events(0).empty());
    m_pContext->RemoveSystem();
    EXPECT_EQ(Grid()->GetSystemCount(), 1);
    EXPECT_TRUE(Events(0).empty());
}

TEST_F(StructureTest, TempoPointsTakeTheEndOfTheirRangeButNotItsStart)
{
    MakeScore(1, 4);
    UseTool(16404);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.25, 0x8004), true);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.75, 0x8004), true);
    const std::vector<CVerticalEventChunk*> events = Events(1);
    ASSERT_EQ(events.size(), 2u);
    StaffRowLayout* pRow = Row(0);
    const int xA = events[0]->GetAbsoluteX() + pRow->GetMeasureOffset(1);
    const int xB = events[1]->GetAbsoluteX() + pRow->GetMeasureOffset(1);
    ASSERT_LT(xA, xB);
    EditTransaction& t = m_doc.Transaction();

    // From right to left: xA <= x < xB.
    t.Begin(63503);
    EXPECT_TRUE(m_pContext->SetTempoPointsInRange(xB, 0x8004, xA));
    t.End();
    EXPECT_EQ(RubatoPositions(1), (std::vector<std::int32_t>{events[0]->GetPosition()}));

    // From left to right: xA < x <= xB; the mark at xA stays.
    t.Begin(63503);
    EXPECT_TRUE(m_pContext->SetTempoPointsInRange(xA, 0x8006, xB));
    t.End();
    std::vector<std::int32_t> positions = RubatoPositions(1);
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<std::int32_t>{events[0]->GetPosition(), events[1]->GetPosition()}));
}

TEST_F(StructureTest, UndoingChangeHeaderRestoresEveryHeaderFieldInOneStep)
{
    MakeScore(1, 2);
    CScore& score = m_doc.Score();
    score.SetTitle("Old title");
    score.SetSubtitle("Old composer");
    score.SetTextStyles(std::make_unique<NumberedStyles>(1));
    m_pPart->SetName(nullptr, "Old part");
    const CString strOldName = m_pPart->GetOwnName();
    const int nHeading0 = m_pPart->GetParam(PARTPARAM_HEADING0);
    const int nHeading1 = m_pPart->GetParam(PARTPARAM_HEADING1);
    ScoreEditDialogs dialogs;
    dialogs.header = [&](HeaderDialogValues& values) {
        EXPECT_EQ(values.strTitle, CString("Old title"));
        EXPECT_EQ(values.strComposer, CString("Old composer"));
        values.strTitle = "New title";
        values.strComposer = "New composer";
        values.strPartName = "New part";
        values.nHeading0 = nHeading0 + 1;
        values.nHeading1 = nHeading1 + 1;
        values.styles = std::make_shared<NumberedStyles>(2);
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    m_pContext->EditScoreHeader();
    EXPECT_EQ(score.GetTitle(), CString("New title"));
    EXPECT_EQ(score.GetSubtitle(), CString("New composer"));
    EXPECT_EQ(m_pPart->GetOwnName(), CString("New part"));
    EXPECT_EQ(styleNumber(score), 2);
    ASSERT_EQ(m_doc.History().UndoCount(), 1);

    ASSERT_TRUE(m_doc.History().Undo());
    EXPECT_EQ(score.GetTitle(), CString("Old title"));
    EXPECT_EQ(score.GetSubtitle(), CString("Old composer"));
    EXPECT_EQ(m_pPart->GetOwnName(), strOldName);
    EXPECT_EQ(m_pPart->GetParam(PARTPARAM_HEADING0), nHeading0);
    EXPECT_EQ(m_pPart->GetParam(PARTPARAM_HEADING1), nHeading1);
    EXPECT_EQ(styleNumber(score), 1);

    ASSERT_TRUE(m_doc.History().Redo());
    EXPECT_EQ(score.GetTitle(), CString("New title"));
    EXPECT_EQ(styleNumber(score), 2);
}

// Option 48: 0 inches, any other value centimetres.
TEST_F(StructureTest, AnIndentOfOneUnitIsStoredInTheUnitOfTheOption)
{
    struct Case
    {
        int nUnit;
        int nLabel;
        std::int32_t nStored;
    };
    const Case cases[] = {{0, 52000, 9144}, {1, 52001, 3600}, {2, 52001, 3600}};
    SetUnit(0);
    MakeScore(1, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nUnit);
        SetUnit(c.nUnit);
        const int nUndo = m_doc.History().UndoCount();
        int nLabel = 0;
        FormatWith([&](FormatDialogValues& values) {
            nLabel = values.nUnitLabelId;
            values.bIndent = true;
            values.dIndent = 1.0;
        });
        EXPECT_EQ(nLabel, c.nLabel);
        EXPECT_EQ(Grid()->GetSystem(0)->GetParam(SYSPARAM_LEFT_INDENT), c.nStored);
        EXPECT_EQ(Grid()->GetSystem(1)->GetParam(SYSPARAM_LEFT_INDENT), 0);
        EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
        ASSERT_TRUE(m_doc.History().Undo());
        m_pPart->Repaginate();
    }
}

TEST_F(StructureTest, BarsPerLineBelowOneCountAsOneAndATextScaleBelowTenAsTen)
{
    SetUnit(1);
    MakeScore(1, 4);
    Grid()->GetSystem(0)->SetParam(SYSPARAM_LINE_MARGIN, 1000);
    FormatWith([](FormatDialogValues& values) {
        values.bBarsPerLine = true;
        values.nBarsPerLine = 0;
        values.bTextScale = true;
        values.nTextScale = 5;
    });
    EXPECT_EQ(CountLines(), 4);
    EXPECT_EQ(Grid()->GetSystem(0)->GetParam(SYSPARAM_LINE_MARGIN), 100);
}

TEST_F(StructureTest, FormatScoresPageSetupAnswerGoesToTheView)
{
    MakeScore(1, 4);
    const std::vector<std::uint8_t> before = Bytes();
    ScoreEditDialogs dialogs;
    dialogs.format = [](FormatDialogValues&) { return static_cast<INT_PTR>(10); };
    DialogsScope scope(dialogs);
    EXPECT_EQ(m_pContext->FormatScore(false), 10);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(StructureTest, AJobRunsWithTheViewBusyAndRestoresItAlsoAfterAFrameworkException)
{
    MakeScore(1, 2);
    JobView view;
    ScoreEditingContext context(&m_doc.Score(), &m_doc.Transaction(), &view);
    bool bRunningInside = false;
    EXPECT_TRUE(context.RunProgressJob(CString(), [&](IScoreProgress*) {
        bRunningInside = view.running;
        return true;
    }));
    EXPECT_TRUE(bRunningInside);
    EXPECT_FALSE(view.running);

    view.calls.clear();
    EXPECT_FALSE(context.RunProgressJob(CString(), [&](IScoreProgress*) -> bool {
        throw new CFileException(CFileException::genericException);
    }));
    EXPECT_FALSE(view.running);
    EXPECT_EQ(view.calls, (std::vector<bool>{true, false}));
}

// A job that fails inside its undo group: the group is closed with what the
// job did, whether the exception reaches the context or the runner keeps it
// (as the progress dialog's worker does).
TEST_F(StructureTest, AJobStoppedByAFrameworkExceptionClosesItsGroup)
{
    class SwallowingRunner : public IScoreProgressRunner
    {
    public:
        bool Run(const CString&, const ScoreProgressJob& job) override
        {
            try {
                return job(nullptr);
            } catch (CException* pException) {
                pException->Delete();
                return false;
            }
        }
    } swallowing;
    MakeScore(1, 2);
    for (IScoreProgressRunner* pRunner : {static_cast<IScoreProgressRunner*>(nullptr),
                                          static_cast<IScoreProgressRunner*>(&swallowing)}) {
        SCOPED_TRACE(pRunner ? "runner keeps the exception" : "exception reaches the context");
        IScoreProgressRunner* pOld = SetScoreProgressRunner(pRunner);
        EditTransaction& t = m_doc.Transaction();
        const int nSteps = m_doc.History().UndoCount();
        const int nBefore = m_doc.Score().GetParam(0);
        const int nByJob = nBefore ? 0 : 1;
        EXPECT_FALSE(m_pContext->RunProgressJob(CString(), [&](IScoreProgress*) -> bool {
            t.Begin(44166);
            m_doc.Score().SetParam(&t, 0, nByJob);
            t.Begin(44166);
            throw new CFileException(CFileException::genericException);
        }));
        SetScoreProgressRunner(pOld);
        EXPECT_EQ(t.GetDepth(), 0);
        ASSERT_EQ(m_doc.History().UndoCount(), nSteps + 1);
        EXPECT_EQ(m_doc.Score().GetParam(0), nByJob);

        // The next edit is a group of its own.
        t.Begin(44003);
        m_doc.Score().SetParam(&t, 0, nBefore);
        t.End();
        ASSERT_EQ(m_doc.History().UndoCount(), nSteps + 2);
        ASSERT_TRUE(m_doc.History().Undo());
        EXPECT_EQ(m_doc.Score().GetParam(0), nByJob);
        ASSERT_TRUE(m_doc.History().Undo());
        EXPECT_EQ(m_doc.Score().GetParam(0), nBefore);
        ASSERT_TRUE(m_doc.History().Redo());
        ASSERT_TRUE(m_doc.History().Redo());
    }
}

// A job run from inside an open group ends back at that group's level.
TEST_F(StructureTest, AJobStartedInsideAGroupLeavesThatGroupOpen)
{
    MakeScore(1, 2);
    EditTransaction& t = m_doc.Transaction();
    t.Begin(44003);
    m_pContext->RunProgressJob(CString(), [&](IScoreProgress*) -> bool {
        t.Begin(44166);
        throw new CFileException(CFileException::genericException);
    });
    EXPECT_EQ(t.GetDepth(), 1);
    m_doc.Score().SetParam(&t, 0, m_doc.Score().GetParam(0) ? 0 : 1);
    t.End();
    EXPECT_EQ(t.GetDepth(), 0);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(StructureTest, TheIndentDragRunsAsAJobOfTheView)
{
    MakeScore(1, 2);
    JobView view;
    ScoreEditingContext context(&m_doc.Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_TRUE(context.ApplyRulerDrag(kMarkerLineLeft, 2000));
    EXPECT_EQ(view.calls, (std::vector<bool>{true, false}));
}

TEST_F(StructureTest, ThePointerPositionIsShownInTheUnitFromThePageOrigin)
{
    EXPECT_EQ(std::string(FormatPointerPosition(3600, -7200, 1)), " 1.0,2.0 cm");
    EXPECT_EQ(std::string(FormatPointerPosition(9144, 0, 0)), " 1.00,0.00 inches");
    EXPECT_EQ(std::string(FormatPointerPosition(9144, 0, 2)), "");
}

namespace {

// A view that records the zooms it is asked for.
class ZoomView : public NullView
{
public:
    void ZoomAboutPoint(CPoint pt, double dFactor) override
    {
        point = pt;
        factor = dFactor;
    }
    CPoint point;
    double factor = 0;
};

} // namespace

TEST_F(StructureTest, ARightPressWithTheTextEditorOpenDoesNothingAndItsReleaseInsideOpensTheStyles)
{
    MakeScore(1, 4);
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeSelect);
    m_pContext->BeginNewText(ClickAt(0, 1, 0.5, 0x800C), 1);
    ASSERT_TRUE(m_pContext->HasTextEditor());
    const CPoint inside = m_pContext->GetTextEditor()->GetBox().TopLeft() + CPoint(5, 5);
    m_pContext->OnRButtonDown(inside, 2);
    EXPECT_EQ(m_pContext->GetDragState(), 0);
    EXPECT_EQ(m_pContext->GetSelection(), nullptr);

    int nAsked = 0;
    ScoreEditDialogs dialogs;
    dialogs.textStyles = [&](CScore* pScore, EditTransaction* pTransaction, int nStyle, int nLyric) {
        ++nAsked;
        EXPECT_EQ(pScore, &m_doc.Score());
        EXPECT_EQ(pTransaction, &m_doc.Transaction());
        EXPECT_EQ(nStyle, 0);
        EXPECT_EQ(nLyric, 0);
        return 4;
    };
    DialogsScope scope(dialogs);
    m_pContext->OnRButtonUp(inside);
    EXPECT_EQ(nAsked, 1);
    ASSERT_TRUE(m_pContext->HasTextEditor());
    EXPECT_EQ(m_pContext->GetTextEditor()->GetText().GetStyle(), 4);

    // Outside the box the release commits the text.
    m_pContext->GetTextEditor()->InsertChar(U'A', false);
    m_pContext->OnRButtonUp(inside + CPoint(5000, 5000));
    EXPECT_EQ(nAsked, 1);
    EXPECT_FALSE(m_pContext->HasTextEditor());
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(StructureTest, TheRightButtonZoomsOutOneStepInZoomMode)
{
    MakeScore(1, 4);
    ZoomView view;
    ScoreEditingContext context(&m_doc.Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeZoom);
    const CPoint pt(XAt(0, 1, 0.5), YAt(0, 0x8004));
    context.OnRButtonDown(pt, 2);
    EXPECT_EQ(context.GetDragState(), 7);
    context.OnRButtonUp(pt);
    EXPECT_DOUBLE_EQ(view.factor, 0.7071067811865475);
    EXPECT_EQ(view.point, pt);
    EXPECT_EQ(context.GetDragState(), 0);
}

TEST_F(StructureTest, ARightPressInSelectModeSelectsTheMeasureUnderIt)
{
    MakeScore(1, 4);
    PaletteToolManager::Instance()->SetMode(kExclusiveModes, kModeSelect);
    const ClickPoint click = ClickAt(0, 2, 0.5, 0x8004);
    m_pContext->OnRButtonDown(CPoint(click.x, click.y), 2);
    EXPECT_EQ(m_pContext->GetDragState(), 3);
    m_pContext->OnRButtonUp(CPoint(click.x, click.y));
    ASSERT_NE(m_pContext->GetSelection(), nullptr);
    const std::list<CMeasure*>& measures = m_pContext->GetSelection()->GetMeasures();
    EXPECT_NE(std::find(measures.begin(), measures.end(), MeasureOf(2)), measures.end());
    EXPECT_EQ(m_pContext->GetDragState(), 0);
    EXPECT_EQ(m_pContext->GetRubberBand(), nullptr);
}

TEST_F(StructureTest, StaffPropertiesPresetTheTypeAndHideTheStaffAsOneJobAndOneUndoStep)
{
    MakeScore(2, 4);
    JobView view;
    ScoreEditingContext context(&m_doc.Score(), &m_doc.Transaction(), &view);
    context.SetZoom(100.0);
    ASSERT_TRUE(context.EnsureCursor());
    ASSERT_EQ(context.GetCurrentLine()->GetRowCount(), 2);
    StaffDialogValues seen;
    ScoreEditDialogs dialogs;
    dialogs.staff = [&](StaffDialogValues& values) {
        seen = values;
        values.nScope = 1;
        values.bVisibility = true;
        values.bShow = false;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    context.EditStaffProperties(context.GetCurrentLine()->GetRows()[1], true);
    EXPECT_TRUE(seen.bChangeType);
    EXPECT_EQ(seen.nTypeRow, 1);
    EXPECT_EQ(view.calls, (std::vector<bool>{true, false}));
    ASSERT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), 44151);
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetRowCount(), 1);
    ASSERT_TRUE(m_doc.History().Undo());
    m_pPart->Repaginate();
    ASSERT_TRUE(context.EnsureCursor());
    EXPECT_EQ(context.GetCurrentLine()->GetRowCount(), 2);
}

TEST_F(StructureTest, TheStaffDialogsSpacingAnswerPostsLineStaffSpacing)
{
    MakeScore(1, 2);
    const std::vector<std::uint8_t> before = Bytes();
    ScoreEditDialogs dialogs;
    dialogs.staff = [](StaffDialogValues&) { return static_cast<INT_PTR>(2014); };
    DialogsScope scope(dialogs);
    m_pContext->EditStaffProperties(Row(0), false);
    EXPECT_EQ(m_view.posted, (std::vector<UINT>{35025}));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(StructureTest, ANewPartBelowBecomesCurrentAndACancelledOneChangesNothing)
{
    MakeScore(1, 2);
    m_pContext->InsertPartBelow();
    EXPECT_EQ(m_pContext->GetPartCount(), 1);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    ScoreEditDialogs dialogs;
    dialogs.newPart = [](NewPartDialogValues& values) {
        values.choices.staves.resize(1);
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    m_pContext->InsertPartBelow();
    ASSERT_EQ(m_pContext->GetPartCount(), 2);
    EXPECT_EQ(m_pContext->GetPartIndex(), 1);
    EXPECT_NE(m_pContext->GetCurrentPart(), m_pPart);
    EXPECT_EQ(m_pContext->GetPageNumber(), 0);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(StructureTest, ARowGapIsSharedWithTheRowAboveAndTheFirstRowTakesItAlone)
{
    MakeScore(2, 2);
    StaffRowLayout* pTop = Row(0);
    StaffRowLayout* pBottom = Row(1);
    const int nBelow = pTop->GetGapBelow();
    EditTransaction& t = m_doc.Transaction();
    t.Begin(44134);
    m_pContext->SetRowGap(1, 400);
    t.End();
    m_pPart->Repaginate();
    EXPECT_EQ(Row(1)->GetGapAbove(), (nBelow + 400) / 2);
    EXPECT_EQ(Row(0)->GetGapBelow(), (nBelow + 400) / 2);
    (void)pBottom;

    t.Begin(44134);
    m_pContext->SetRowGap(0, -50);
    t.End();
    m_pPart->Repaginate();
    EXPECT_EQ(Row(0)->GetGapAbove(), 0);
}

TEST_F(StructureTest, AutoTupletsAskOnlyWhileTheOptionIsOnAndATickedBoxTurnsItOff)
{
    MakeScore(1, 2);
    m_doc.Properties().RegisterBool(8253, false, false);
    int nAsked = 0;
    CString strQuestion;
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog);
        ASSERT_NE(pBox, nullptr);
        ++nAsked;
        strQuestion = pBox->m_strText;
        pBox->m_nCheck = 1;
        dialog.EndDialog(IDNO);
    });
    m_pContext->OfferAutoTuplets("d0d0d0", 3, 2, 0, "3", 0);
    EXPECT_EQ(nAsked, 0);
    m_doc.Properties().SetOptionBool(8253, TRUE);
    m_pContext->OfferAutoTuplets("d0d0d0", 3, 2, 0, "3", 0);
    SetDoModalAnswerHook(previous);
    EXPECT_EQ(nAsked, 1);
    EXPECT_FALSE(m_doc.Properties().GetOptionBool(8253));
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
    // Three symbols in the group, where the string table is loaded.
    CString strFormat;
    if (strFormat.LoadString(25100) && !strFormat.IsEmpty())
        EXPECT_NE(std::string(strQuestion).find(" 3 "), std::string::npos) << strQuestion;
}

namespace {

TEST_F(StructureTest, FormatScoreShowsThreeDecimalsAndStoresTruncatedLengths)
{
    SetUnit(0);
    MakeScore(1, 4);
    for (CSystem* pBar : Grid()->GetSystems())
        pBar->SetParam(SYSPARAM_LINE_MARGIN, 1000);
    FormatWith([](FormatDialogValues& values) {
        EXPECT_DOUBLE_EQ(values.dLineSpacing, 0.109);
        // What the dialog's two-decimal field gives back.
        values.dLineSpacing = 0.11;
        values.dAbove = 0.5;
        values.dBelow = 0.5;
        values.bSpacing = true;
    });
    EXPECT_EQ(Grid()->GetSystem(0)->GetParam(SYSPARAM_LINE_MARGIN), 1005);
    EXPECT_EQ(MeasureOf(0)->GetParam(MEASUREPARAM_SPACE_ABOVE), 4572);
}

TEST_F(StructureTest, FitToPageScalesToTheOptimalPercentWithoutADialog)
{
    SetUnit(0);
    MakeScore(1, 4);
    ASSERT_GT(m_pPart->GetPageCount(), 0);
    std::int64_t w = 0;
    std::int64_t h = 0;
    for (int i = 0; i < m_pPart->GetPageCount(); ++i) {
        w = std::max<std::int64_t>(w, m_pPart->GetPage(i)->GetUsableWidth());
        h = std::max<std::int64_t>(h, m_pPart->GetPage(i)->GetUsableHeight());
    }
    const int nPercent = static_cast<int>(std::min(9144000 / h, 6840000 / w));
    ASSERT_NE(nPercent, 100);
    Grid()->GetSystem(0)->SetParam(SYSPARAM_LINE_MARGIN, 10000);
    int nShown = 0;
    ScoreEditDialogs dialogs;
    dialogs.format = [&nShown](FormatDialogValues& values) {
        ++nShown;
        return static_cast<INT_PTR>(IDOK);
    };
    DialogsScope scope(dialogs);
    m_pContext->FormatScore(true);
    EXPECT_EQ(nShown, 0);
    EXPECT_EQ(Grid()->GetSystem(0)->GetParam(SYSPARAM_LINE_MARGIN), 10000 * nPercent / 100);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(StructureTest, LetterPagesWithHalfInchMarginsGiveAnOptimalScaleOf99)
{
    SetUnit(0);
    MakeScore(1, 4);
    PageFormatList letter;
    for (int nSlot = 0; nSlot < PageFormatList::kTemplateCount; ++nSlot)
        letter.SetTemplate(nSlot, PageFormat()); // Letter, 4,572 all round
    letter.SetPageType(PAGETYPE_LOOSE_LEAF);
    EditTransaction& t = m_doc.Transaction();
    t.Begin(44135);
    m_pPart->ApplyPageTemplates(&t, letter, true, nullptr);
    t.End();
    m_pPart->Repaginate();
    ASSERT_GT(m_pPart->GetPageCount(), 0);
    ASSERT_EQ(m_pPart->GetPage(0)->GetUsableWidth(), 68580);
    int nOptimal = 0;
    FormatWith([&nOptimal](FormatDialogValues& values) { nOptimal = values.nOptimalPercent; });
    EXPECT_EQ(nOptimal, 99);
}

TEST_F(StructureTest, ScalingKeepsHugeLengthsInRange)
{
    SetUnit(0);
    MakeScore(1, 4);
    Grid()->GetSystem(0)->SetParam(SYSPARAM_LINE_MARGIN, 30000000);
    FormatWith([](FormatDialogValues& values) {
        EXPECT_GE(values.nLargestLength, 30000000);
        values.bTextScale = true;
        values.nTextScale = 200;
    });
    EXPECT_EQ(Grid()->GetSystem(0)->GetParam(SYSPARAM_LINE_MARGIN), 60000000);
}

} // namespace
